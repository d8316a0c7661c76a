// Text tools shared by every deliverable: Unicode conversions, byte-stream
// validators, printf-style formatting, replace/split/tokenise/trim, ASCII case
// mapping and hexadecimal dumps.
//
// On Linux wchar_t is 32 bits: a std::wstring holds one code point per unit.
// The "UTF16" functions keep their names and work on such wide strings; the
// std::u16string forms (UTF8ToU16String, WideToU16String ...) are what crosses
// the wire and UTF-16 files, where lengths are counted in 16-bit units.
//
// Conversions report failure only by an empty result: one malformed sequence
// anywhere empties the whole result. Nothing here throws on bad input.
#pragma once

#include <platform/export.h>

#include <cstdarg>
#include <cstddef>
#include <list>
#include <string>
#include <vector>

namespace shared {

// One code point per 32-bit int.
using UTF32String = std::basic_string<int>;

// ---- Unicode conversions ---------------------------------------------------

PLEXA_API std::wstring UTF8ToUTF16(const char *utf8, size_t length);
PLEXA_API std::wstring UTF8ToUTF16(const std::string &utf8);
PLEXA_API std::string UTF16ToUTF8(const wchar_t *text, size_t length);
PLEXA_API std::string UTF16ToUTF8(const std::wstring &text);
PLEXA_API UTF32String UTF8ToUTF32(const char *utf8, size_t length);
PLEXA_API UTF32String UTF8ToUTF32(const std::string &utf8);
PLEXA_API std::string UTF32ToUTF8(const int *utf32, size_t length);
PLEXA_API std::string UTF32ToUTF8(const UTF32String &utf32);
PLEXA_API UTF32String UTF16ToUTF32(const wchar_t *text, size_t length);
PLEXA_API UTF32String UTF16ToUTF32(const std::wstring &text);
PLEXA_API std::wstring UTF32ToUTF16(const int *utf32, size_t length);
PLEXA_API std::wstring UTF32ToUTF16(const UTF32String &utf32);

// Real UTF-16 (16-bit units, surrogate pairs) for the wire and UTF-16 files.
PLEXA_API std::u16string UTF8ToU16String(const std::string &utf8);
PLEXA_API std::string UTF16ToUTF8(const char16_t *text, size_t length);
PLEXA_API std::string UTF16ToUTF8(const std::u16string &text);
// Code points to UTF-16 units: above U+FFFF a surrogate pair; a surrogate code
// point or a value above U+10FFFF becomes U+FFFD.
PLEXA_API std::u16string WideToU16String(const std::wstring &text);
// UTF-16 units to code points: pairs are joined; a high surrogate as the last
// unit empties the result; other lone surrogates are carried over as values.
PLEXA_API std::wstring U16StringToWide(const char16_t *text, size_t length);
PLEXA_API std::wstring U16StringToWide(const std::u16string &text);

// ---- Stream validators -----------------------------------------------------

// Structural UTF-8 check (lead byte and count of continuation bytes).
PLEXA_API bool ValidateUTF8Stream(const void *data, size_t length);
PLEXA_API bool ValidateGB2312Stream(const void *data, size_t length);
PLEXA_API bool ValidateGBKStream(const void *data, size_t length);
PLEXA_API bool ValidateBIG5Stream(const void *data, size_t length);
// Sequence length per lead byte: 1, 0 (continuation or invalid), 2, 3 or 4.
PLEXA_API void UTF8CreateLengthTable(unsigned table[256]);

// ---- printf-style formatting -----------------------------------------------
// The formatted text is kept when it has at most 65,534 characters; a longer
// text, or a format the C library refuses, appends nothing.

PLEXA_API std::string StringPrintf(const char *format, ...) __attribute__((format(printf, 1, 2)));
PLEXA_API std::wstring StringPrintf(const wchar_t *format, ...);
PLEXA_API const std::string &StringPrintf(std::string &output, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
PLEXA_API const std::wstring &StringPrintf(std::wstring &output, const wchar_t *format, ...);
PLEXA_API void StringPrintfV(std::string &output, const char *format, va_list ap);
PLEXA_API void StringPrintfV(std::wstring &output, const wchar_t *format, va_list ap);
PLEXA_API void StringAppendF(std::string &output, const char *format, ...) __attribute__((format(printf, 2, 3)));
PLEXA_API void StringAppendF(std::wstring &output, const wchar_t *format, ...);
PLEXA_API void StringAppendV(std::string &output, const char *format, va_list ap);
PLEXA_API void StringAppendV(std::wstring &output, const wchar_t *format, va_list ap);

// ---- Replace, split, tokenise ----------------------------------------------

// Non-overlapping, left to right; returns the number of replacements.
PLEXA_API unsigned StringReplaceAll(const std::string &find, const std::string &replace, std::string &output);
PLEXA_API unsigned StringReplaceAll(const std::wstring &find, const std::wstring &replace, std::wstring &output);

// Tokens are maximal runs of characters outside the delimiter set; no empty tokens.
PLEXA_API std::list<std::string> StringSplit(const std::string &input, const std::string &delimiters);
PLEXA_API std::list<std::wstring> StringSplit(const std::wstring &input, const std::wstring &delimiters);
// Pieces between occurrences of the whole delimiter string; empty pieces dropped.
PLEXA_API void StringSplit(const std::string &input, const std::string &delimiter, std::vector<std::string> &output);
PLEXA_API void StringSplit(const std::wstring &input, const std::wstring &delimiter, std::vector<std::wstring> &output);

PLEXA_API std::list<std::string> StringTokenize(const char *input, const char *delimiters);
PLEXA_API std::list<std::wstring> StringTokenize(const wchar_t *input, const wchar_t *delimiters);
// With an empty delimiter set the whole input is one token. Returns the count.
PLEXA_API int StringTokenize(const std::string &input, const std::string &delimiters, std::list<std::string> &output);
PLEXA_API int StringTokenize(const std::wstring &input, const std::wstring &delimiters,
                             std::list<std::wstring> &output);

// ---- Trimming: removes the space and every value 0x00-0x1D -----------------

PLEXA_API std::string StringTrim(const char *input);
PLEXA_API std::wstring StringTrim(const wchar_t *input);
PLEXA_API std::string StringTrimLeft(const char *input);
PLEXA_API std::wstring StringTrimLeft(const wchar_t *input);
PLEXA_API std::string StringTrimRight(const char *input);
PLEXA_API std::wstring StringTrimRight(const wchar_t *input);
PLEXA_API std::string &StringTrim(std::string &input);
PLEXA_API std::wstring &StringTrim(std::wstring &input);
PLEXA_API std::string &StringTrimLeft(std::string &input);
PLEXA_API std::wstring &StringTrimLeft(std::wstring &input);
PLEXA_API std::string &StringTrimRight(std::string &input);
PLEXA_API std::wstring &StringTrimRight(std::wstring &input);

// ---- ASCII case mapping (other characters unchanged) -----------------------

PLEXA_API void LowerString(std::string &text);
PLEXA_API void LowerString(std::wstring &text);
PLEXA_API void UpperString(std::string &text);
PLEXA_API void UpperString(std::wstring &text);
PLEXA_API std::string MakeLowerString(const std::string &text);
PLEXA_API std::wstring MakeLowerString(const std::wstring &text);
PLEXA_API std::string MakeUpperString(const std::string &text);
PLEXA_API std::wstring MakeUpperString(const std::wstring &text);

// ---- Hexadecimal -----------------------------------------------------------

// Two lowercase digits per byte, high nibble first.
PLEXA_API std::string BinaryToHexString(const void *data, size_t length);
PLEXA_API std::string BinaryToHexString(const std::string &data);
PLEXA_API void BinaryToHexString(const void *data, size_t length, std::string &output);
// Converts digit pairs from the start, stops at the first pair holding a non-digit;
// a trailing odd digit is ignored. Returns the number of bytes produced.
PLEXA_API int HexStringToBinary(const char *text, size_t length, std::string &output);
PLEXA_API std::string HexStringToBinary(const std::string &text);
// 0-15 for a hexadecimal digit, 0xFF for anything else.
PLEXA_API char HexCharToInt8(char c);

} // namespace shared
