// Number readers with the forgiving rules the system's texts rely on: leading
// blanks, an optional sign, digits up to the first other character, no digits
// give 0. Out-of-range values saturate instead of wrapping.
#pragma once

#include <climits>
#include <cstdint>
#include <cwchar>
#include <cwctype>

namespace qsv_detail {

inline bool isBlank(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// Signed 64-bit decimal, saturating.
inline std::int64_t wtoi64(const wchar_t *s)
{
    if (s == nullptr)
        return 0;
    while (isBlank(*s))
        ++s;
    bool negative = false;
    if (*s == L'+' || *s == L'-')
        negative = (*s++ == L'-');
    std::uint64_t v = 0;
    bool overflow = false;
    for (; *s >= L'0' && *s <= L'9'; ++s) {
        const unsigned d = unsigned(*s - L'0');
        if (v > (std::uint64_t(INT64_MAX) + 1 - d) / 10)
            overflow = true;
        else
            v = v * 10 + d;
    }
    if (negative)
        return (overflow || v > std::uint64_t(INT64_MAX) + 1) ? INT64_MIN : std::int64_t(0 - v);
    return (overflow || v > std::uint64_t(INT64_MAX)) ? INT64_MAX : std::int64_t(v);
}

inline int wtoi(const wchar_t *s)
{
    const std::int64_t v = wtoi64(s);
    return v > INT_MAX ? INT_MAX : (v < INT_MIN ? INT_MIN : int(v));
}

inline double wtof(const wchar_t *s)
{
    if (s == nullptr)
        return 0.0;
    return std::wcstod(s, nullptr);
}

} // namespace qsv_detail
