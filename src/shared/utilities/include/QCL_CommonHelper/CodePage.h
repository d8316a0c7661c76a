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

} // namespace shared
