/*
 * Carries out the removal steps' look-ups and deletions, reporting failures as values and not as
 * exceptions of std::filesystem. The path-based calls work alone, while the "At" calls need a
 * descriptor from OpenFolder, which the caller gives back through CloseFolder.
 */
#include "steps/FileSystem.h"

#include <plexa_os/SysCalls.h>

#include <cerrno>

namespace purgel {

namespace fs = std::filesystem;

bool FileSystem::Exists(const fs::path &path)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    // A failed look, for example in a folder that may not be searched, also answers false.
    return !ec && status.type() != fs::file_type::not_found;
}

bool FileSystem::IsFolder(const fs::path &path)
{
    std::error_code ec;
    return fs::symlink_status(path, ec).type() == fs::file_type::directory && !ec;
}

FileSystem::Kind FileSystem::Look(const fs::path &path)
{
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(path, ec).type();
    // A look that fails outright counts as Missing, in line with Exists.
    if (type == fs::file_type::not_found || (ec && type == fs::file_type::none))
        return Kind::Missing;
    return type == fs::file_type::directory ? Kind::Folder : Kind::Other;
}

std::error_code FileSystem::RemoveFile(const fs::path &path)
{
    std::error_code ec;
    // The library returns false without an error when nothing was there; this makes it an error,
    // so that an empty one means something was removed.
    if (!fs::remove(path, ec) && !ec)
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
    return ec;
}

int FileSystem::OpenFolder(const fs::path &path, std::error_code &error)
{
    error.clear();
    const int fd = plexa::os::OpenFolderNoFollow(path.string());
    // errno must be read before any other call can change it.
    if (fd < 0)
        error.assign(errno, std::generic_category());
    return fd;
}

void FileSystem::CloseFolder(int folder)
{
    // Lets a caller pass on the -1 of a failed OpenFolder.
    if (folder >= 0)
        plexa::os::CloseDescriptor(folder);
}

std::error_code FileSystem::RemoveFileAt(int folder, const std::string &name, const fs::path &)
{
    const int error = plexa::os::RemoveFileAt(folder, name);
    // The generic category lets callers compare the result with std::errc values.
    return error ? std::error_code(error, std::generic_category()) : std::error_code();
}

std::uintmax_t FileSystem::RemoveTreeAt(int folder, const std::string &name, const fs::path &, std::error_code &error)
{
    error.clear();
    std::uintmax_t removed = 0;
    if (const int code = plexa::os::RemoveTreeAt(folder, name, &removed)) {
        error.assign(code, std::generic_category());
        // The count so far is dropped, so entries may be gone although no number is reported.
        return static_cast<std::uintmax_t>(-1);
    }
    return removed;
}

FileSystem &FileSystem::Real()
{
    static FileSystem real;
    return real;
}

} // namespace purgel
