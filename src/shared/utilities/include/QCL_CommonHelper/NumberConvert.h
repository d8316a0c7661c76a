// Numbers to decimal text and decimal/hexadecimal text to numbers, narrow and
// wide. The parsers report through their result whether the whole text was a
// number, and always leave a value in the output: 0, the value read before the
// first bad character, or the type's bound when the text overflows (saturation).
#pragma once

#include <platform/export.h>

#include <cstdint>
#include <string>
#include <type_traits>

namespace shared {

PLEXA_API std::string IntToString(int value);
PLEXA_API std::wstring IntToString16(int value);
PLEXA_API std::string UintToString(unsigned value);
PLEXA_API std::wstring UintToString16(unsigned value);
PLEXA_API std::string Int64ToString(int64_t value);
PLEXA_API std::wstring Int64ToString16(int64_t value);
PLEXA_API std::string Uint64ToString(uint64_t value);
PLEXA_API std::wstring Uint64ToString16(uint64_t value);
// Any integer (bool, characters and enums' underlying types included) as
// std::to_wstring writes it, without the C library's formatted output,
// which takes a process-wide lock on every call.
template <typename T, std::enable_if_t<std::is_integral_v<T>, int> = 0> std::wstring DecimalText16(T value)
{
    if constexpr (std::is_signed_v<T>)
        return Int64ToString16(static_cast<int64_t>(value));
    else
        return Uint64ToString16(static_cast<uint64_t>(value));
}
// printf "%lf" (six decimals), at most 63 characters.
PLEXA_API std::string DoubleToString(double value);

// Decimal with an optional sign. Leading white space is skipped but makes the
// result false.
PLEXA_API bool StringToInt(const std::string &text, int *output);
PLEXA_API bool StringToInt(const std::wstring &text, int *output);
PLEXA_API bool StringToUint(const std::string &text, unsigned *output);
PLEXA_API bool StringToUint(const std::wstring &text, unsigned *output);
PLEXA_API bool StringToSizeT(const std::string &text, size_t *output);
PLEXA_API bool StringToSizeT(const std::wstring &text, size_t *output);
PLEXA_API bool StringToInt64(const std::string &text, int64_t *output);
PLEXA_API bool StringToInt64(const std::wstring &text, int64_t *output);
PLEXA_API bool StringToUint64(const std::string &text, uint64_t *output);
PLEXA_API bool StringToUint64(const std::wstring &text, uint64_t *output);
// Hexadecimal with optional sign and "0x"/"0X"; accumulates in 32 unsigned bits,
// so "FFFFFFFF" gives -1 and true.
PLEXA_API bool HexStringToInt(const std::string &text, int *output);
// scanf "%lf": white space before and text after the number are accepted.
PLEXA_API bool StringToDouble(const std::string &text, double *output);
PLEXA_API bool StringToDouble(const std::wstring &text, double *output);

} // namespace shared
