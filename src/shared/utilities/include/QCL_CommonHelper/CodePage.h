// The system's "ANSI" / "OEM" code page: one process-wide setting (default
// CP936, that is GBK) used where text crosses a device, a console or a file that
// speaks the legacy Chinese code page. Converted with iconv.
//
// Bytes the code page cannot decode become U+FFFD; characters it cannot encode
// become '?'. Nothing here throws.
#pragma once

#include <platform/export.h>

#include <cstddef>
#include <string>

namespace shared {

// Sets the code page by its iconv name ("CP936", "GBK", "BIG5", "UTF-8" ...).
// Returns false, and keeps the current setting, when iconv does not know it.
PLEXA_API bool SetAnsiCodePage(const std::string &name);
PLEXA_API std::string GetAnsiCodePage();

PLEXA_API std::wstring AnsiToUTF16(const char *text, size_t length);
PLEXA_API std::wstring AnsiToUTF16(const std::string &text);
PLEXA_API std::string UTF16ToAnsi(const wchar_t *text, size_t length);
PLEXA_API std::string UTF16ToAnsi(const std::wstring &text);

// Conversions with an explicit encoding named by the text itself (an XML
// declaration, a content type): any iconv name ("UTF-8", "CP936", "GB18030"
// ...). An encoding iconv does not know gives an empty result.
PLEXA_API std::wstring EncodingToUTF16(const char *text, size_t length, const std::string &encoding);
PLEXA_API std::string UTF16ToEncoding(const std::wstring &text, const std::string &encoding);

} // namespace shared
