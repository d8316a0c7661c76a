// CUBE_CONFIG's control strings, unit keys and parsers (see CubeConfig.h).
#include "CubeConfig.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cwctype>

namespace {

std::wstring Lower(std::wstring s)
{
    for (auto &c : s)
        c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

bool SameText(const std::wstring &a, const wchar_t *b) { return Lower(a) == Lower(b); }

// Leading decimal digits (0 without any).
int LeadingNumber(const std::wstring &s, std::size_t from)
{
    // A 64-bit accumulator lets the loop run one digit past the int range, and the return then
    // clamps. "COM12A" read from index 3 gives 12; twelve nines give 2147483647.
    long long value = 0;
    for (std::size_t i = from; i < s.size() && std::iswdigit(s[i]) && value < 0x7FFFFFFF; ++i)
        value = value * 10 + (s[i] - L'0');
    return static_cast<int>(value > 0x7FFFFFFF ? 0x7FFFFFFF : value);
}

} // namespace

void CUBE_CONFIG::MakeCtrlStr(std::wstring &out) const
{
    if (SameText(ctrlType, L"halvo")) {
        std::int32_t com = -1;
        // The port name is reduced to its number, so "COM3" and "com3" both write "COM=3". A name
        // without an 'M' writes "COM=-1".
        GetComNumber(com);
        out = fmt::format(L"HAlvo://{}:{}/COM={}&setting={}", host, port, com, serialSetting);
    } else if (SameText(ctrlType, L"kandor")) {
        out = fmt::format(L"Kandor://{}:{}/SysID={}&&MsgPort=", host, port, sysId);
    } else if (SameText(ctrlType, L"tcp")) {
        out = fmt::format(L"TCP://{}:{}", host, port);
    } else if (SameText(ctrlType, L"udp")) {
        out = fmt::format(L"UDP://{}:{}", host, port);
    }
}

void CUBE_CONFIG::MakeRavondCtrlStr(std::wstring &out) const
{
    out = fmt::format(L"Kandor://{}:{}/SysID={}&&MsgPort=&&RaVondType=", host, port, sysId);
}

std::wstring CUBE_CONFIG::MakeCubeKey(int column, int row) const
{
    // Serial units are told apart by their COM port, the other kinds by sysId. The parameters come
    // column first but the key holds the row first: column 2, row 1 gives "1x2".
    const std::wstring &line = SameText(ctrlType, L"halvo") ? comPort : sysId;
    std::wstring key = fmt::format(L"{}.{}.{}.{}x{}.{}", Lower(ctrlType), host, line, row, column, model);
    // The replacement runs over the finished key, so host, line and model are covered as well as
    // the type. The dots between the fields are not escaped.
    for (auto &c : key)
        if (std::wstring_view(L"/\\*:?<>| ").find(c) != std::wstring_view::npos)
            c = L'.';
    return key;
}

void CUBE_CONFIG::GetComNumber(std::int32_t &out) const
{
    out = -1;
    std::wstring upper = comPort;
    for (auto &c : upper)
        c = static_cast<wchar_t>(std::towupper(c));
    // In "COM3" the 'M' is at index 2, so the digits are read from index 3.
    const std::size_t m = upper.find(L'M');
    if (m != std::wstring::npos)
        out = LeadingNumber(upper, m + 1);
}

std::vector<std::wstring> CUBE_CONFIG::SplitLines() const
{
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    while (start < engineAddresses.size()) {
        std::size_t end = engineAddresses.find(L'\n', start);
        if (end == std::wstring::npos)
            end = engineAddresses.size();
        std::wstring piece = engineAddresses.substr(start, end - start);
        if (!piece.empty()) {
            if (const std::size_t cr = piece.find(L'\r'); cr != std::wstring::npos)
                piece.resize(cr);
            lines.push_back(std::move(piece));
        }
        // After the last line end equals the text's size, so start moves past it and the loop
        // ends.
        start = end + 1;
    }
    return lines;
}
