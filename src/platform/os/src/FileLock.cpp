// flock-based lock files (see FileLock.h).
#include <plexa_os/FileLock.h>
#include <plexa_os/Paths.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace plexa::os {

// Holds an exclusive flock for as long as one descriptor stays open. Lock and LockAt open the lock
// file and store the descriptor in fd_ only once the lock is taken; a move hands that descriptor
// over, and Unlock or the destructor closes it. The file itself stays on disk.
FileLock::~FileLock() { Unlock(); }

FileLock::FileLock(FileLock &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock &FileLock::operator=(FileLock &&other) noexcept
{
    if (this != &other) {
        Unlock();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool FileLock::Lock(const std::filesystem::path &lockFile, bool wait, std::string *error)
{
    return LockAt(AT_FDCWD, lockFile.string(), wait, error);
}

bool FileLock::LockAt(int dirFd, const std::string &name, bool wait, std::string *error)
{
    // A lock already held is given up first, so a failed call leaves this object holding nothing.
    Unlock();
    int fd = ::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = "cannot open " + name + ": " + std::strerror(errno);
        return false;
    }
    int rc;
    do {
        // Without wait, flock returns at once with EWOULDBLOCK if the lock is taken; a signal
        // merely restarts the call.
        rc = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (error)
            *error = errno == EWOULDBLOCK ? "held by another process" : std::strerror(errno);
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void FileLock::Unlock()
{
    if (fd_ >= 0) {
        ::close(fd_); // closing the only descriptor releases the lock
        fd_ = -1;
    }
}

std::filesystem::path SingleInstance::DefaultLockFile(const std::string &name)
{
    return RuntimeDir() / (name + ".lock");
}

} // namespace plexa::os
