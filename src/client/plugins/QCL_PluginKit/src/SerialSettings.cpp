// The check of serial line settings (see SerialSettings.h).
#include <QCL_PluginKit/SerialSettings.h>

#include <cwctype>
#include <vector>

namespace pluginkit {

namespace {

// Answers yes or no on whether a text describes serial line settings, in either of two forms.
// IsValidSerialSettings trims and lower-cases the text first, so the value checks need to know
// lower-case letters only. Without an equals sign the text is a comma list read by position,
// otherwise it is key=value tokens parted by blanks. Both forms end in the same four value checks.
std::wstring Lower(std::wstring s)
{
    for (wchar_t &c : s)
        c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

std::vector<std::wstring> Split(const std::wstring &text, wchar_t sep)
{
    // One empty part to start with, so n separators give n + 1 parts and out.back() always exists.
    std::vector<std::wstring> out(1);
    for (wchar_t c : text) {
        if (c == sep)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

std::wstring Trim(const std::wstring &s)
{
    const auto first = s.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    return s.substr(first, s.find_last_not_of(L" \t") - first + 1);
}

bool Digits(const std::wstring &s)
{
    // Seven digits fit a long, so std::stol in Rate neither overflows nor meets an empty text.
    if (s.empty() || s.size() > 7)
        return false;
    for (wchar_t c : s)
        if (c < L'0' || c > L'9')
            return false;
    return true;
}

bool Rate(const std::wstring &s) { return Digits(s) && std::stol(s) >= 110 && std::stol(s) <= 921600; }
bool Parity(const std::wstring &s) { return s.size() == 1 && std::wstring(L"neoms").find(s[0]) != std::wstring::npos; }
bool DataBits(const std::wstring &s) { return s.size() == 1 && s[0] >= L'5' && s[0] <= L'8'; }
bool StopBits(const std::wstring &s) { return s == L"1" || s == L"1.5" || s == L"2"; }

} // namespace

bool IsValidSerialSettings(const std::wstring &input)
{
    const std::wstring text = Lower(Trim(input));
    if (text.empty())
        return false;
    if (text.find(L'=') == std::wstring::npos) {
        const std::vector<std::wstring> parts = Split(text, L',');
        if (parts.size() > 4)
            return false;
        // The index is the position, held below 4 by the size test above. Trailing parts may be
        // left out: "9600,n" passes, but "9600,,8" fails because Parity gets an empty part.
        bool (*const checks[])(const std::wstring &) = {Rate, Parity, DataBits, StopBits};
        for (std::size_t i = 0; i < parts.size(); ++i)
            if (!checks[i](Trim(parts[i])))
                return false;
        return true;
    }
    bool any = false;
    for (const std::wstring &raw : Split(text, L' ')) {
        const std::wstring token = Trim(raw);
        // Two blanks in a row give an empty token, which is not an error.
        if (token.empty())
            continue;
        const auto eq = token.find(L'=');
        if (eq == std::wstring::npos)
            return false;
        const std::wstring key = token.substr(0, eq), value = token.substr(eq + 1);
        const bool ok = key == L"baud" ? Rate(value) : key == L"parity" ? Parity(value)
                        : key == L"data" ? DataBits(value) : key == L"stop" ? StopBits(value) : false;
        if (!ok)
            return false;
        any = true;
    }
    return any;
}

} // namespace pluginkit
