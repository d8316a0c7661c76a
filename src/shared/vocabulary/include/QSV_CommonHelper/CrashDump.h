// The crash handler programs install first thing at start-up, and the file
// version their names and dumps carry.
//
// A fatal signal (a fault, an abort, an uncaught C++ exception) writes a stack
// trace into "dmp/" beside the executable, named
// "<program>_ver<version>_<Y>_<M>_<D>_<h>_<m>_<s>_P<pid hex>_T<tid hex>.dmp"
// (UTC; characters not allowed in file names become "_"), keeps at most ten
// traces of the program there, calls the program's last callback and lets
// the process die of the same signal. Everything that allocates is done when
// the handler is installed; when it fires it uses only async-signal-safe calls,
// so the callback must keep to those too (write(), _exit() ...).
#pragma once

#include <platform/export.h>

#include <string>

// Stores the callback (null: none), replacing an earlier one; the first
// successful call installs the handler. Call it before other threads start.
// False when the dump folder cannot be made: nothing is installed then, and a
// crash writes no trace and calls no callback.
PLEXA_API bool SetToplevelException(void (*callback)());

// The file version of this system's programs and libraries (the project's
// version, set by the build, e.g. "6.0.0"). Never empty.
PLEXA_API const wchar_t *GetModuleFileVersion();
PLEXA_API bool GetModuleFileVersion(std::wstring &out);
