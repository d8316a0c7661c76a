// Conversions between the wide text the code uses (std::wstring, UTF-32 on
// Linux) and the UTF-8 that pugixml keeps in memory. Invalid code points
// become U+FFFD rather than failing: XML readers never report errors.
#pragma once

#include <platform/export.h>

#include <string>
#include <string_view>

namespace wire {

PLEXA_API std::string WideToUtf8(std::wstring_view text);
PLEXA_API std::wstring Utf8ToWide(std::string_view text);

// UTF-16 (packet bodies, lengths in code units) <-> wide text. Surrogate pairs
// become one code point and back; a lone surrogate becomes U+FFFD.
PLEXA_API std::wstring Utf16ToWide(std::u16string_view text);
PLEXA_API std::u16string WideToUtf16(std::wstring_view text);

}  // namespace wire
