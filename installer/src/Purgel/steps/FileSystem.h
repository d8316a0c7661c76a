// The file-system calls of the removal steps, behind a small interface that
// tests replace to fail chosen calls. No call follows a symbolic link: a
// link is seen, and removed, as a link.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace purgel {

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Something (a dangling link included) is at the path.
    virtual bool Exists(const std::filesystem::path &path);
    // The path itself is a folder (a link to a folder is not).
    virtual bool IsFolder(const std::filesystem::path &path);
    // Both in one look: nothing there, a folder, or anything else.
    enum class Kind { Missing, Folder, Other };
    virtual Kind Look(const std::filesystem::path &path);
    // Removes one file or link; an empty error on success.
    virtual std::error_code RemoveFile(const std::filesystem::path &path);
    // A folder reached without following any link on the way (the entries
    // of the file pass are removed relative to it): a descriptor, or -1
    // with the error in `error`. Closed with CloseFolder.
    virtual int OpenFolder(const std::filesystem::path &path, std::error_code &error);
    virtual void CloseFolder(int folder);
    // Removes the file or link `name` of the open folder (`path` is its
    // whole path, for messages); an empty error on success,
    // std::errc::is_a_directory for a folder, no_such_file_or_directory when
    // nothing is there.
    virtual std::error_code RemoveFileAt(int folder, const std::string &name, const std::filesystem::path &path);
    // Removes the entry `name` of the open folder with everything below it
    // (`path` is its whole path, for messages), each folder below reached
    // through the descriptor of its parent without following a link; the
    // number of entries removed, or the all-bits-set value with `error` set
    // (no_such_file_or_directory when nothing is there).
    virtual std::uintmax_t RemoveTreeAt(int folder, const std::string &name, const std::filesystem::path &path,
                                        std::error_code &error);

    // The real calls.
    static FileSystem &Real();
};

} // namespace purgel
