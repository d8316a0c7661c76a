// The texts of the codes the log browser shows and exports: a device's
// resource type, a logged operation's command name and its result, looked up
// in the operator's language (getLangDesc) in the given module (the program's
// own module, ProgramModuleName(), unless a caller files them elsewhere).
// Any thread may call once the module's texts are loaded.
#pragma once

#include <platform/export.h>

#include <cstdint>
#include <string>

namespace logbrowser {

// The module the program's log texts are filed under (the program's name).
PLEXA_API const std::wstring &ProgramTextModule();

// "IDS_RESOURCETYPE_<name>" of the types 1..7 and 0x1001..0x1008, else the
// text of "IDS_RESOURCETYPE_UNKNOWN".
PLEXA_API std::wstring GetResourceTypeText(int type, const std::wstring &module = ProgramTextModule());
// The text filed under the command name (compared without case) for the
// 63 operations that have one; empty for any other name.
PLEXA_API std::wstring GetActionText(const std::wstring &command, const std::wstring &module = ProgramTextModule());
// Empty for 0 (no look-up), "ERR_32CODE_SUCCESS_ERROR" for 1,
// "ERR_32CODE_ERROR" for any other status word.
PLEXA_API std::wstring GetActionResultText(std::uint32_t status, const std::wstring &module = ProgramTextModule());

// The 63 command names with an action text, in upper case.
PLEXA_API const wchar_t *const *ActionTextNames(std::size_t &count);

} // namespace logbrowser
