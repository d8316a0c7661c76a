// UTF-8 conversion, case-blind helpers and the natural-order comparison that
// backs the "StrCmpLogical" collation of every connection.
#include "Text_p.h"

#include <cwctype>

namespace resdb {

// Converts between wide strings and UTF-8 by hand, one code point per wchar_t, and compares text
// for look-ups and sorting. Both converters put U+FFFD in place of input they reject, so the
// caller gets text back and no error. The equality, prefix and substring tests fold only A to Z,
// whatever the locale, while the natural-order comparison folds with towlower and reads digit runs
// as numbers. No state is kept between calls.
std::string toUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<uint32_t>(wc);
        // UTF-8 has no form for surrogates or for values above 0x10FFFF. A negative wchar_t wraps
        // to a huge unsigned value and is caught here too.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes carry 4 + 6 + 6 bits: U+20AC becomes E2 82 AC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring fromUtf8(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        uint32_t c = 0xFFFD;
        size_t len = 1;
        if (b < 0x80) { c = b; }
        else if ((b & 0xE0) == 0xC0) { len = 2; c = b & 0x1F; }
        else if ((b & 0xF0) == 0xE0) { len = 3; c = b & 0x0F; }
        else if ((b & 0xF8) == 0xF0) { len = 4; c = b & 0x07; }
        else { out += wchar_t(0xFFFD); ++i; continue; }
        // A sequence cut off by the end of the text gives one U+FFFD and ends the conversion, so
        // the loop below cannot read past the end.
        if (i + len > text.size()) { out += wchar_t(0xFFFD); break; }
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            auto cb = static_cast<unsigned char>(text[i + k]);
            if ((cb & 0xC0) != 0x80) { ok = false; break; }
            c = (c << 6) | (cb & 0x3F);
        }
        // Only the lead byte is skipped, so the byte that broke the sequence is read again as a
        // start: E2 41 42 gives U+FFFD, "A", "B".
        if (!ok) { out += wchar_t(0xFFFD); ++i; continue; }
        out += static_cast<wchar_t>(c);
        i += len;
    }
    return out;
}

static wchar_t lowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c; }

bool iequals(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

bool istartsWith(std::wstring_view text, std::wstring_view prefix)
{
    return text.size() >= prefix.size() && iequals(text.substr(0, prefix.size()), prefix);
}

bool icontains(std::string_view text, std::string_view pattern)
{
    if (pattern.empty())
        return true;
    auto lo = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    // Adding to i, not subtracting the sizes, keeps a pattern longer than the text from wrapping
    // around; the loop then does not run.
    for (size_t i = 0; i + pattern.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < pattern.size() && lo(text[i + k]) == lo(pattern[k]))
            ++k;
        if (k == pattern.size())
            return true;
    }
    return false;
}

static bool isDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Returns -1, 0 or 1, and 0 only for identical text. "file2" sorts before "file10" because its
// digit run is shorter (1 against 2).
int naturalCompare(std::wstring_view a, std::wstring_view b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Compare the numbers without converting: skip leading zeros, then
            // the longer run is larger, else the first differing digit decides.
            size_t si = i, sj = j;
            while (si < a.size() && a[si] == L'0') ++si;
            while (sj < b.size() && b[sj] == L'0') ++sj;
            size_t ei = si, ej = sj;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            if (ei - si != ej - sj)
                return (ei - si) < (ej - sj) ? -1 : 1;
            for (size_t k = 0; k < ei - si; ++k)
                if (a[si + k] != b[sj + k])
                    return a[si + k] < b[sj + k] ? -1 : 1;
            // The numbers are equal, so both sides jump past their runs, which may differ in
            // length: "01" and "1" move i by 2 and j by 1.
            i = ei;
            j = ej;
            continue;
        }
        wchar_t ca = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(a[i])));
        wchar_t cb = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(b[j])));
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // One text ran out first with all before it equal, so the longer one sorts later.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    // Equal in natural order ("a1" and "a01", "A" and "a"): fall back to the
    // exact text so the order is total and paging never skips a row.
    return a.compare(b) < 0 ? -1 : (a.compare(b) > 0 ? 1 : 0);
}

} // namespace resdb
