// Natural-order comparison shared by the wide, UTF-16 and UTF-8 forms.
#include <plexa_os/NaturalCompare.h>

#include <clocale>
#include <cstdint>
#include <cwctype>
#include <locale.h>

namespace plexa::os {
namespace {

// Case folding must not depend on the locale the program happens to run in:
// use the built-in C.UTF-8 locale's tables when the C library has them.
locale_t FoldLocale()
{
    static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return loc;
}

char32_t FoldWide(char32_t u)
{
    if (locale_t loc = FoldLocale())
        return static_cast<char32_t>(towlower_l(static_cast<wint_t>(u), loc));
    return static_cast<char32_t>(std::towlower(static_cast<wint_t>(u)));
}

template <class Ch> bool IsDigit(Ch c) { return c >= Ch('0') && c <= Ch('9'); }

template <class Ch> char32_t Fold(Ch c)
{
    char32_t u = static_cast<char32_t>(static_cast<std::make_unsigned_t<Ch>>(c));
    if (u >= U'A' && u <= U'Z')
        return u + (U'a' - U'A');
    if (u < 0x80)
        return u;
    if constexpr (sizeof(Ch) == 1) {
        return u; // a UTF-8 byte: compare as is
    } else {
        // Surrogate halves are not characters; keep them as units.
        if (u >= 0xD800 && u <= 0xDFFF)
            return u;
        return FoldWide(u);
    }
}

template <class Ch> int Compare(std::basic_string_view<Ch> a, std::basic_string_view<Ch> b)
{
    size_t i = 0, j = 0;
    int zeroTie = 0; // decides only when everything else is equal
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            size_t zi = i, zj = j;
            while (zi < a.size() && a[zi] == Ch('0'))
                ++zi;
            while (zj < b.size() && b[zj] == Ch('0'))
                ++zj;
            size_t ei = zi, ej = zj;
            while (ei < a.size() && IsDigit(a[ei]))
                ++ei;
            while (ej < b.size() && IsDigit(b[ej]))
                ++ej;
            // Significant digits: a longer run is the larger number.
            if (ei - zi != ej - zj)
                return (ei - zi) < (ej - zj) ? -1 : 1;
            for (size_t k = 0; k < ei - zi; ++k)
                if (a[zi + k] != b[zj + k])
                    return a[zi + k] < b[zj + k] ? -1 : 1;
            if (zeroTie == 0 && (zi - i) != (zj - j))
                zeroTie = (zi - i) > (zj - j) ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        char32_t ca = Fold(a[i]), cb = Fold(b[j]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return zeroTie;
}

} // namespace

// Each character becomes its folded UTF-16 unit, two bytes high first. A run
// of digits becomes the unit '0' (any digit compares the same against any
// other character, since no other character lies between '0' and '9'), the
// count of its significant digits (four bytes) and those digits. The leading
// zeros, which decide only between otherwise equal texts, follow after two
// zero bytes (below any unit that could continue a longer text), one word per
// run, more zeros first.
std::string LogicalSortKey(std::u16string_view s)
{
    std::string key, ties;
    auto put16 = [&](char32_t u) {
        key.push_back(static_cast<char>((u >> 8) & 0xFF));
        key.push_back(static_cast<char>(u & 0xFF));
    };
    auto put32 = [](std::string &out, uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<char>((v >> shift) & 0xFF));
    };
    size_t i = 0;
    while (i < s.size()) {
        if (!IsDigit(s[i])) {
            put16(Fold(s[i]));
            ++i;
            continue;
        }
        size_t z = i;
        while (z < s.size() && s[z] == u'0')
            ++z;
        size_t e = z;
        while (e < s.size() && IsDigit(s[e]))
            ++e;
        put16(U'0');
        put32(key, static_cast<uint32_t>(e - z));
        for (size_t k = z; k < e; ++k)
            key.push_back(static_cast<char>(s[k]));
        put32(ties, 0xFFFFFFFFu - static_cast<uint32_t>(z - i));
        i = e;
    }
    if (!ties.empty()) {
        key.push_back('\0');
        key.push_back('\0');
        key += ties;
    }
    return key;
}

int CompareLogical(std::wstring_view a, std::wstring_view b) { return Compare(a, b); }
int CompareLogical(std::u16string_view a, std::u16string_view b) { return Compare(a, b); }
int CompareLogical(std::string_view a, std::string_view b) { return Compare(a, b); }

int StrCmpLogicalW(const wchar_t *a, const wchar_t *b)
{
    if (!a || !b)
        return (a == b) ? 0 : (a ? 1 : -1);
    return Compare(std::wstring_view(a), std::wstring_view(b));
}

} // namespace plexa::os
