// Number <-> text conversions. One parsing procedure, instantiated per integer
// type, text type and base, saturates at the type's bounds instead of wrapping.
#include <QCL_CommonHelper/NumberConvert.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cwctype>
#include <limits>
#include <type_traits>

namespace shared {
namespace {

template <typename S, typename T> S toText(T value)
{
    using U = std::make_unsigned_t<T>;
    typename S::value_type buffer[24];
    size_t pos = sizeof(buffer) / sizeof(buffer[0]);
    const bool negative = value < 0;
    // Negate in the unsigned type so the most negative value converts exactly.
    U magnitude = negative ? static_cast<U>(U(0) - static_cast<U>(value)) : static_cast<U>(value);
    do {
        buffer[--pos] = static_cast<typename S::value_type>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        buffer[--pos] = '-';
    return S(buffer + pos, buffer + sizeof(buffer) / sizeof(buffer[0]));
}

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool isSpace(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }

template <typename C> int digitValue(C c, int base)
{
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0');
    if (base == 16) {
        if (c >= 'a' && c <= 'f')
            return static_cast<int>(c - 'a' + 10);
        if (c >= 'A' && c <= 'F')
            return static_cast<int>(c - 'A' + 10);
    }
    return -1;
}

// T is the accumulation type; its bounds are the saturation values.
template <typename T, typename S> bool parse(const S &text, int base, T *output)
{
    T dummy{};
    T &out = output ? *output : dummy;
    bool valid = true;
    size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    if (i > 0)
        valid = false;
    out = 0;
    if (i == text.size())
        return false;

    bool negative = false;
    if (text[i] == '-') {
        negative = true;
        ++i;
    } else if (text[i] == '+') {
        ++i;
    }
    if (i == text.size())
        return false;
    if (base == 16 && text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
        i += 2;

    constexpr T kMax = std::numeric_limits<T>::max();
    constexpr T kMin = std::numeric_limits<T>::min();
    const T tBase = static_cast<T>(base);
    T value = 0;
    bool first = true;
    for (; i < text.size(); ++i) {
        const int d = digitValue(text[i], base);
        if (d < 0)
            return false;
        const T digit = static_cast<T>(d);
        if (!negative) {
            if (!first && (value > kMax / tBase || (value == kMax / tBase && digit > kMax % tBase))) {
                out = kMax;
                return false;
            }
            value = static_cast<T>(value * tBase + digit);
        } else {
            if constexpr (std::is_signed_v<T>) {
                if (!first && (value < kMin / tBase || (value == kMin / tBase && digit > -(kMin % tBase)))) {
                    out = kMin;
                    return false;
                }
                value = static_cast<T>(value * tBase - digit);
            } else {
                // Unsigned: only "-0", "-00" ... are representable.
                if (digit != 0) {
                    out = 0;
                    return false;
                }
            }
        }
        first = false;
        out = value;
    }
    return valid;
}

template <typename S> bool parseDouble(const S &text, double *output);

template <> bool parseDouble(const std::string &text, double *output)
{
    if (text.empty() || !output)
        return false;
    return std::sscanf(text.c_str(), "%lf", output) == 1;
}

template <> bool parseDouble(const std::wstring &text, double *output)
{
    if (text.empty() || !output)
        return false;
    return std::swscanf(text.c_str(), L"%lf", output) == 1;
}

} // namespace

std::string IntToString(int value) { return toText<std::string>(value); }
std::wstring IntToString16(int value) { return toText<std::wstring>(value); }
std::string UintToString(unsigned value) { return toText<std::string>(value); }
std::wstring UintToString16(unsigned value) { return toText<std::wstring>(value); }
std::string Int64ToString(int64_t value) { return toText<std::string>(value); }
std::wstring Int64ToString16(int64_t value) { return toText<std::wstring>(value); }
std::string Uint64ToString(uint64_t value) { return toText<std::string>(value); }
std::wstring Uint64ToString16(uint64_t value) { return toText<std::wstring>(value); }

std::string DoubleToString(double value)
{
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof(buffer), "%lf", value);
    if (n < 0)
        return {};
    return std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof(buffer) - 1));
}

bool StringToInt(const std::string &t, int *o) { return parse<int>(t, 10, o); }
bool StringToInt(const std::wstring &t, int *o) { return parse<int>(t, 10, o); }
bool StringToUint(const std::string &t, unsigned *o) { return parse<unsigned>(t, 10, o); }
bool StringToUint(const std::wstring &t, unsigned *o) { return parse<unsigned>(t, 10, o); }
bool StringToSizeT(const std::string &t, size_t *o) { return parse<size_t>(t, 10, o); }
bool StringToSizeT(const std::wstring &t, size_t *o) { return parse<size_t>(t, 10, o); }
bool StringToInt64(const std::string &t, int64_t *o) { return parse<int64_t>(t, 10, o); }
bool StringToInt64(const std::wstring &t, int64_t *o) { return parse<int64_t>(t, 10, o); }
bool StringToUint64(const std::string &t, uint64_t *o) { return parse<uint64_t>(t, 10, o); }
bool StringToUint64(const std::wstring &t, uint64_t *o) { return parse<uint64_t>(t, 10, o); }

bool HexStringToInt(const std::string &text, int *output)
{
    // Positive texts accumulate in 32 unsigned bits (so 80000000-FFFFFFFF give
    // the negative int of the same bits); negative ones in int.
    size_t i = 0;
    while (i < text.size() && isSpace(text[i]))
        ++i;
    if (i < text.size() && text[i] == '-')
        return parse<int>(text, 16, output);
    uint32_t value = 0;
    const bool ok = parse<uint32_t>(text, 16, &value);
    if (output)
        *output = static_cast<int>(value);
    return ok;
}

bool StringToDouble(const std::string &text, double *output) { return parseDouble(text, output); }
bool StringToDouble(const std::wstring &text, double *output) { return parseDouble(text, output); }

} // namespace shared
