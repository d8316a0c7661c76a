// Connection strings and number texts of the framework drivers.
#include <QSV_DriverFramework/ConnectionString.h>

#include <QSV_CommonHelper/Constants.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <cwctype>
#include <vector>

namespace drvfw {

namespace {

// Pieces between whole-delimiter matches, empty pieces dropped.
std::vector<std::wstring> Split(const std::wstring &text, const std::wstring &delimiter)
{
    std::vector<std::wstring> pieces;
    shared::StringSplit(text, delimiter, pieces);
    return pieces;
}

} // namespace

uint32_t ParseNumberText(const std::wstring &text)
{
    // A bare "0x" fails the length test and is read as decimal, giving 0.
    if (text.size() >= 3 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
        uint32_t v = 0;
        for (size_t i = 2; i < text.size() && std::iswxdigit(text[i]); ++i) {
            const wchar_t c = static_cast<wchar_t>(std::towlower(text[i]));
            // Lower-casing first lets one subtraction serve both cases: "0x1F" is 1 * 16 + 15 =
            // 31.
            v = v * 16 + static_cast<uint32_t>(c <= L'9' ? c - L'0' : c - L'a' + 10);
        }
        return v;
    }
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+'))
        negative = text[i++] == L'-';
    uint64_t v = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
        v = v * 10 + static_cast<uint64_t>(text[i] - L'0');
    // Keeps the low 32 bits, so "-1" becomes 4294967295.
    return static_cast<uint32_t>(negative ? 0 - v : v);
}

bool ParseConnectionString(const std::wstring &text, ConnectionString &out)
{
    std::wstring s = text;
    if (s.empty() || s.back() != L'/')
        s += L'/';
    // Split drops empty pieces, so a text with nothing before or after "://" yields one half and
    // is refused.
    const auto halves = Split(s, L"://");
    if (halves.size() != 2)
        return false;
    ConnectionString c;
    c.model = halves[0];
    // The client's login form "host:port&Username=u&Password=p" puts the
    // options straight after the port: read it as "host:port/Username=...".
    std::wstring rest = halves[1];
    // Only an '&' ahead of the first '/' is changed; in "h:80/a=1&b=2" it separates options and
    // has to stay.
    if (const auto amp = rest.find(L'&'); amp != std::wstring::npos && amp < rest.find(L'/'))
        rest[amp] = L'/';
    const auto segments = Split(rest, L"/");
    if (segments.empty())
        return false;
    const auto hostPort = Split(segments[0], L":");
    if (!hostPort.empty())
        c.host = hostPort[0];
    if (hostPort.size() > 1)
        c.port = static_cast<uint16_t>(ParseNumberText(hostPort[1]));
    // Stops one short of the end, because the last segment belongs to the options.
    for (size_t i = 1; i + 1 < segments.size(); ++i) {
        const auto nv = Split(segments[i], L"=");
        DEVICE_OPTION_VALUE pair;
        pair.oid = nv.empty() ? std::wstring() : nv[0];
        pair.value = nv.size() > 1 ? nv[1] : std::wstring();
        c.pairs.push_back(pair);
    }
    if (segments.size() >= 2) {
        for (const std::wstring &piece : Split(segments.back(), L"&")) {
            const auto kv = Split(piece, L"=");
            if (kv.empty())
                continue;
            // A piece ending in "=" has an empty value; one without "=" is its own value.
            const bool endsWithEquals = piece.back() == L'=';
            const std::wstring value = endsWithEquals ? std::wstring() : kv.back();
            // Emplace leaves an earlier value of the same key in place.
            c.options.emplace(kv.front(), value);
        }
    }
    if (auto it = c.options.find(PROC_USERNAME); it != c.options.end())
        c.userName = it->second;
    if (auto it = c.options.find(PROC_PASSWORD); it != c.options.end())
        c.password = it->second;
    // Written only on success, so a refused text leaves the caller's record as it was.
    out = std::move(c);
    return true;
}

} // namespace drvfw
