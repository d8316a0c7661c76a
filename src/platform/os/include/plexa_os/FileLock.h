// Advisory locks on lock files (flock): the single-instance guard of a service
// and the lock under which configuration files are rewritten.
//
// A lock belongs to the open file: it ends when the object is destroyed or the
// process ends, however it ends, so a crashed service never leaves a stale lock.
#pragma once

#include <platform/export.h>

#include <filesystem>
#include <string>

namespace plexa::os {

class PLEXA_API FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(FileLock &&other) noexcept;
    FileLock &operator=(FileLock &&other) noexcept;
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    // Creates the lock file when missing (mode 0600) and takes an exclusive
    // lock: `wait` false fails at once when another holder has it.
    bool Lock(const std::filesystem::path &lockFile, bool wait, std::string *error = nullptr);
    // The same for the lock file `name` in the folder open as `dirFd` (no
    // link followed), for writers that hold the folder by handle.
    bool LockAt(int dirFd, const std::string &name, bool wait, std::string *error = nullptr);
    void Unlock();
    bool IsLocked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The single-instance guard: true when this process is the only holder of
// `lockFile` (held while the object lives).
class PLEXA_API SingleInstance {
public:
    bool Acquire(const std::filesystem::path &lockFile, std::string *error = nullptr)
    {
        return lock_.Lock(lockFile, false, error);
    }
    bool IsAcquired() const { return lock_.IsLocked(); }

    // <RuntimeDir()>/<name>.lock
    static std::filesystem::path DefaultLockFile(const std::string &name);

private:
    FileLock lock_;
};

} // namespace plexa::os
