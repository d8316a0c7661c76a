// Crash handler installation and the file version (see CrashDump.h). The
// handler itself is the OS layer's; this file gives it the program's version.
#include <QSV_CommonHelper/CrashDump.h>

#include <plexa_os/CrashHandler.h>

#ifndef PLEXA_FILE_VERSION
#error "PLEXA_FILE_VERSION must be set by the build"
#endif

#define PLEXA_WIDEN2(x) L##x
#define PLEXA_WIDEN(x) PLEXA_WIDEN2(x)

bool SetToplevelException(void (*callback)())
{
    plexa::os::CrashHandlerOptions options;
    options.version = PLEXA_FILE_VERSION;
    return plexa::os::InstallCrashHandler(callback, options);
}

const wchar_t *GetModuleFileVersion() { return PLEXA_WIDEN(PLEXA_FILE_VERSION); }

bool GetModuleFileVersion(std::wstring &out)
{
    out = GetModuleFileVersion();
    return !out.empty();
}
