// The matrix's text protocol (see DigibirdProtocol.h).
#include "DigibirdProtocol.h"

#include <QSV_CommonHelper/TVKHelper.h>

#include <cstring>
#include <cwctype>

namespace digibird {

namespace {

const char kStart[] = "<RISC,";
// Six characters: the array's closing zero is not counted.
constexpr std::size_t kStartLen = sizeof kStart - 1;

// Removes only the space character at both ends, not tabs or line ends: "  a b " becomes "a b",
// and a text of spaces alone becomes empty.
std::wstring TrimSpaces(const std::wstring &s)
{
    const auto b = s.find_first_not_of(L' ');
    if (b == std::wstring::npos)
        return {};
    return s.substr(b, s.find_last_not_of(L' ') - b + 1);
}

bool EqualsNoCase(const std::wstring &a, const wchar_t *b)
{
    const std::size_t n = std::wcslen(b);
    // The length test also keeps the loop below within both strings.
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

// Searches by length, not up to a zero byte, since received data may contain zeros and has no
// terminator.
const char *Find(const char *begin, const char *end, const char *what, std::size_t n)
{
    if (static_cast<std::size_t>(end - begin) < n)
        return nullptr;
    for (const char *p = begin; p + n <= end; ++p)
        if (std::memcmp(p, what, n) == 0)
            return p;
    return nullptr;
}

} // namespace

// Writes one input and output pair after another: input 1 to outputs 2 and 3 gives
// "<SWCH,1,2,1,3>". ProcessCmd turns away an empty map before calling this.
std::string BuildSwitch(const devctl::MatrixSwitchMap &map)
{
    std::string text = "<SWCH";
    for (const auto &[input, outputs] : map)
        for (std::uint32_t output : outputs) {
            // Appended piece by piece: GCC 12 warns falsely on a literal
            // prepended to a temporary string.
            text += ',';
            text += std::to_string(input);
            text += ',';
            text += std::to_string(output);
        }
    return text + ">";
}

// Cuts the complete messages out of the received bytes and returns how many bytes are done with.
// From "x<RISC,A>yy<RI" it takes the body "A" and returns 11 of 14, leaving "<RI" as a possible
// beginning. Bytes outside a message are skipped.
std::size_t CutMessages(const char *data, std::size_t size, std::vector<std::string> &bodies, bool &dropped)
{
    dropped = false;
    const char *end = data + size;
    const char *at = data;
    for (;;) {
        const char *start = Find(at, end, kStart, kStartLen);
        if (!start) {
            // Keep a tail that may be the beginning of "<RISC,".
            std::size_t keep = 0;
            // Tries the longest tail first, at most five bytes, since all six would have been
            // found as a start.
            for (std::size_t k = std::min<std::size_t>(kStartLen - 1, end - at); k > 0; --k)
                if (std::memcmp(end - k, kStart, k) == 0) {
                    keep = k;
                    break;
                }
            at = end - keep;
            break;
        }
        const char *bodyStart = start + kStartLen;
        const char *close = static_cast<const char *>(std::memchr(bodyStart, '>', end - bodyStart));
        // A message that starts again before its ">" was cut off: drop it.
        const char *again = Find(bodyStart, close ? close : end, kStart, kStartLen);
        // "<RISC,A<RISC,B>" therefore yields only "B".
        if (again) {
            at = again;
            continue;
        }
        if (!close) {
            // No end yet: the message stays unconsumed from its start, so it can be cut whole once
            // the rest is there.
            at = start;
            break;
        }
        bodies.emplace_back(bodyStart, close);
        at = close + 1;
    }
    std::size_t consumed = static_cast<std::size_t>(at - data);
    // Bounds what an endless message can hold back. Everything is then given up, though bodies
    // already cut are still returned; later bytes of that message are skipped as text without a
    // start.
    if (size - consumed > kMaxPendingBytes) {
        dropped = true;
        consumed = size;
    }
    return consumed;
}

// Splits the body at its commas; the first field names the type and decides how the others are
// read. An unknown type leaves the kind at its initial value.
PushedMessage ParseMessage(const std::string &body)
{
    PushedMessage m;
    if (body.empty())
        return m;
    // Up to the first zero byte, as text of the code page.
    const std::size_t n = std::min(body.size(), std::strlen(body.c_str()));
    std::wstring text;
    if (n)
        s2w(body.data(), static_cast<int>(n), text);
    std::vector<std::wstring> fields;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = text.find(L',', from);
        fields.push_back(text.substr(from, comma == std::wstring::npos ? std::wstring::npos : comma - from));
        if (comma == std::wstring::npos)
            break;
        from = comma + 1;
    }
    // The loop above stores at least one field, even for an empty text, so fields[0] exists.
    const std::wstring type = TrimSpaces(fields[0]);
    if (EqualsNoCase(type, L"StatusChanged") || EqualsNoCase(type, L"NameChanged")) {
        const bool status = EqualsNoCase(type, L"StatusChanged");
        m.kind = status ? PushedMessage::StatusChanged : PushedMessage::NameChanged;
        // The fields come in pairs of id and value: "StatusChanged,12,ONLINE,13,LOST" sets 12 to
        // ON and 13 to OFF, as every value but ONLINE counts as OFF. An id at the end without a
        // value is ignored.
        for (std::size_t i = 1; i + 1 < fields.size(); i += 2) {
            const std::wstring id = TrimSpaces(fields[i]);
            const std::wstring value = TrimSpaces(fields[i + 1]);
            if (status)
                m.params[id].emplace_back(L"online", EqualsNoCase(value, L"ONLINE") ? L"ON" : L"OFF");
            else
                m.params[id].emplace_back(L"name", value);
        }
    } else if (EqualsNoCase(type, L"DeptChange")) {
        m.kind = PushedMessage::DeptChange;
    } else if (EqualsNoCase(type, L"SignalChange")) {
        m.kind = PushedMessage::SignalChange;
        for (std::size_t i = 1; i < fields.size(); ++i)
            m.ids.insert(fields[i]);
    }
    return m;
}

} // namespace digibird
