// Text conversions at the byte boundaries of the master service: wide strings
// hold UTF-32 code points here, the wire and the UTF-16 stores hold UTF-16
// code units, pugixml and SQLite's UTF-8 API take UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace qsv {

std::string ToUtf8(std::wstring_view w);
std::wstring FromUtf8(std::string_view s);
std::u16string ToUtf16(std::wstring_view w);
std::wstring FromUtf16(std::u16string_view s);

// Case-insensitive comparison of ASCII letters (the keys and choices compared
// "ignoring case" in the service are ASCII).
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
std::wstring ToLowerAscii(std::wstring_view s);

// True when an XML text holds a character XML 1.0 does not allow, written
// as itself (control characters but tab, line feed and carriage return, a
// lone surrogate, U+FFFE, U+FFFF) or as a character reference ("&#1;",
// "&#x0;"). Such a text, once stored, would make every answer and message
// that carries it unreadable to a conforming parser.
bool HoldsForbiddenXmlChar(std::u16string_view text);

// The leading integer of a text as the C runtime's wtoi reads it: white space,
// one sign, decimal digits; 0 when there are none. Clamped to 32 bits.
int LeadingInt(std::wstring_view s);

} // namespace qsv
