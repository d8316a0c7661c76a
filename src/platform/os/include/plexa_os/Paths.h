// Where the running program and its per-user data live.
//
// Stands in for the module-file-name and known-folder calls: programs find
// their configuration, plug-in folders and "dmp/" beside the executable, and
// per-user data under the local application-data folder.
#pragma once

#include <platform/export.h>

#include <filesystem>
#include <string>

namespace plexa::os {

// Full path of the running executable (/proc/self/exe); empty on failure.
PLEXA_API std::filesystem::path ExecutablePath();

// Folder of the running executable; empty on failure.
PLEXA_API std::filesystem::path ExecutableDir();

// The folder a service keeps what it writes: the settings it rewrites (a new
// file renamed over the old one, under "<file>.lock"), its single-instance
// lock, keys, databases, its own logs and crash reports. An installation has
// one of its own, "var" inside the program folder (made by the install, the
// services' account's alone, so nothing the account can write lies on the
// path of a program or library). Without it, as in the build tree and
// `make run`, it is the program folder itself. The folder is found, never
// made, and a link named "var" is not taken.
PLEXA_API std::filesystem::path StateDir();
// The same for the programs of `programFolder`.
PLEXA_API std::filesystem::path StateDirOf(const std::filesystem::path &programFolder);
inline constexpr const char *kStateFolderName = "var";

// Folder of the loaded module (executable or shared library) that holds
// `address`; empty when no module holds it. A library installed beside the
// executable finds its companion folders here also when it was loaded from
// somewhere else.
PLEXA_API std::filesystem::path ModuleDir(const void *address);
// Where the loaded module that holds `address` is mapped (the same for every
// address of one module), null when no module holds it: tells whether two
// addresses (a function, an object's class table) come from one library.
PLEXA_API const void *ModuleBase(const void *address);

// The local application-data folder: $XDG_DATA_HOME when it is an absolute
// path, otherwise ~/.local/share (home from $HOME, else the password entry).
PLEXA_API std::filesystem::path LocalAppDataDir();

// A per-user folder for runtime files such as lock files: $XDG_RUNTIME_DIR when
// set and absolute, otherwise the system's temporary folder.
PLEXA_API std::filesystem::path RuntimeDir();

// True when `name` is usable as one file name inside a folder: not empty, no
// '/', no NUL, not "." or "..". Use before joining outside text to a folder.
PLEXA_API bool IsPlainFileName(std::string_view name);

} // namespace plexa::os
