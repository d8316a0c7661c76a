// The crash handler: a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT
// - an uncaught C++ exception ends in SIGABRT) writes a stack trace into
// "dmp/" beside the executable, calls the program's last callback and lets the
// process die of the same signal.
//
// File name: "<program>_[ver<version>_]<Y>_<M>_<D>_<h>_<m>_<s>_P<pid hex>_T<tid hex>.dmp"
// (UTC). Everything that allocates is done by InstallCrashHandler: the folder
// and the file-name prefix are built, old traces pruned (with 10 or more of
// this program, all of them go, so the folder holds at most 10) and
// backtrace() called once so its library is loaded. The handler itself uses
// only async-signal-safe calls.
#pragma once

#include <platform/export.h>

#include <filesystem>
#include <string>

namespace plexa::os {

struct CrashHandlerOptions {
    std::filesystem::path dumpDir; // empty: <executable folder>/dmp
    std::string version;           // file version for the name; may be empty
};

// Installs the handler on the first call; later calls only replace the
// callback. Returns false when the folder cannot be made (no handler then).
PLEXA_API bool InstallCrashHandler(void (*callback)() = nullptr, const CrashHandlerOptions &options = {});

} // namespace plexa::os
