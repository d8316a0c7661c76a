// Processes, modules, security and system information.
//
// Modules are the shared objects and the executable mapped into this process;
// a module handle is the address its file is mapped at. Programs are started
// directly with an argument list, never through a shell, and never left
// suspended. Security checks map to Linux users: "administrator" is root.
#pragma once

#include <QCL_CommonHelper/Lock.h>

#include <platform/export.h>

#include <string>

namespace shared {
namespace win32 {

using ModuleHandle = void *;
using ProcessId = int;

// ---- Modules ------------------------------------------------------------------

// The module holding this library's code.
PLEXA_API ModuleHandle GetCurrentModuleHandle();
// The module whose mapping holds address; null when none does.
PLEXA_API ModuleHandle GetModuleHandleFromAddress(const void *address);
PLEXA_API bool IsAddressInCurrentModule(const void *address);
// True for null and for the base address of a mapped module.
PLEXA_API bool IsModuleHandleValid(ModuleHandle module);
// Full path of the module's file (null: the program's file); empty on failure.
PLEXA_API std::wstring GetModulePathName(ModuleHandle module);
PLEXA_API std::wstring GetModuleDirectory(ModuleHandle module);
PLEXA_API std::wstring GetModuleName(ModuleHandle module);
PLEXA_API std::wstring GetCurrentModulePathName();
PLEXA_API std::wstring GetCurrentModuleDirectory();
PLEXA_API std::wstring GetCurrentModuleName();

// ---- Starting programs ----------------------------------------------------------
// command_line is split into arguments (blanks separate, double quotes group,
// \" is a quote); its first argument is the program's argv[0]. With a null
// application the first argument names the program and is searched in PATH.
// On success *process (when not null) receives the child's id and the caller
// must reap it with WaitForProcess; with a null process the child is reaped in
// the background. The child runs at once: it is never left suspended.

PLEXA_API bool RunApp(const wchar_t *application, ProcessId *process);
PLEXA_API bool RunAppWithCommand(const wchar_t *application, const wchar_t *command_line, ProcessId *process);
// Each handle that is not kInvalidHandleValue becomes the child's standard
// input, output or error; the others are inherited from this process.
PLEXA_API bool RunAppWithRedirection(const wchar_t *application, const wchar_t *command_line, NativeHandle input,
                                     NativeHandle output, NativeHandle error, ProcessId *process);
// Waits for a started child to end; exit_code (when not null) receives its exit
// status, or 128 + signal number when a signal ended it. False when the id is
// not a child of this process.
PLEXA_API bool WaitForProcess(ProcessId process, int *exit_code);

// ---- System and security ------------------------------------------------------------

// Returns memory the allocator holds but does not use to the system.
PLEXA_API bool MinimizeProcessWorkingSize();
// Programs carry no embedded resources here: always false.
PLEXA_API bool OpenResource(const wchar_t *name, const wchar_t *type, void *&data, unsigned long &size,
                            ModuleHandle module);
PLEXA_API std::wstring GetHostName();
PLEXA_API bool IsRunningOnVistaOrHigher();
// The effective user is root.
PLEXA_API bool IsUserAdmin();
// There is no filtered administrator token on Linux: always false.
PLEXA_API bool IsUserNonElevatedAdmin();

// Integrity levels as the rest of the system names them.
enum MandatoryLevel { kLevelUntrusted = 0, kLevelLow, kLevelMedium, kLevelHigh, kLevelSystem, kLevelProtected };
constexpr long kResultOk = 0;
constexpr long kResultFail = static_cast<long>(0x80004005L);
// 0 means the calling process. A process of root reads as high, any other as
// medium. kResultFail when there is no such process.
PLEXA_API long GetProcessIntegrityLevel(unsigned long process_id, int *level);

} // namespace win32

namespace assist_tools {
// Kernel version as major * 100 + minor ("6.1.0-18-amd64" gives 601), or -1.
PLEXA_API int GetOSVersion();
// System name and release, "Linux 6.1.0-18-amd64".
PLEXA_API std::wstring GetOSVersionString();
PLEXA_API bool IsWow64();
} // namespace assist_tools

} // namespace shared
