// The check made before any removal step runs: the install folder must be
// no folder of the system or of the user's own, and every path the install
// record names must lie inside the installed tree. One entry that fails, or
// a record that is missing or broken, and nothing at all is removed.
#pragma once

#include "record/InstallRecord.h"

#include <filesystem>
#include <string>
#include <vector>

namespace purgel {

// The user's folders the check and the steps need; Current() asks the
// environment ($HOME, the XDG variables) as the client program does.
struct UserFolders {
    std::filesystem::path home;
    std::filesystem::path desktop;
    std::filesystem::path applications;       // the user's applications folder
    std::filesystem::path systemApplications; // the one of all users
    std::filesystem::path settingsFile;       // the client's PlexaExplorer.ini
    // Folders no install folder may be (nor hold): the user's standard
    // folders and the system's program and data folders.
    std::vector<std::filesystem::path> protectedFolders;

    static UserFolders Current();
};

struct TreeVerdict {
    enum class Kind { Accepted, NoRecord, BrokenRecord, ProtectedFolder, OutsidePath };
    Kind kind = Kind::Accepted;
    std::wstring path; // the entry or folder refused
    bool accepted() const { return kind == Kind::Accepted; }
};

// True when `folder` may not be removed as an install folder: the root, a
// top folder ("/usr", "/etc", ...), the user's home or one of its ancestors,
// or one of `folders.protectedFolders` or an ancestor of one.
bool IsProtectedInstallFolder(const std::filesystem::path &folder, const UserFolders &folders);

// True when `inner` is `outer` or lies below it (both canonical).
bool IsWithin(const std::filesystem::path &inner, const std::filesystem::path &outer);

// The desktop entry's programs ("Exec", "TryExec") all lie inside
// `installDir`; false when it names none or cannot be read.
bool DesktopEntryRunsFrom(const std::filesystem::path &entry, const std::filesystem::path &installDir);

// Checks the whole record against the canonical install folder. Writes the
// refusal's trace line.
TreeVerdict CheckInstalledTree(const std::filesystem::path &installDir, const InstallRecord &record,
                               const UserFolders &folders);

} // namespace purgel
