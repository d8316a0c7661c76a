// FifoSignal over mkfifo and poll.
#include <plexa_os/Fifo.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plexa::os {

namespace {

// Blocks a thread on a named pipe until another process writes to it. Create makes the FIFO and a
// private cancel pipe beside it, Wait polls both, and Cancel wakes Wait from another thread.
// Remove closes the descriptors and unlinks the path; Create, its failure paths and the destructor
// call it, so it has to cope with a half-built state.
bool FailWith(std::string *error, const std::string &what)
{
    if (error)
        *error = what + ": " + std::strerror(errno);
    return false;
}

} // namespace

FifoSignal::~FifoSignal() { Remove(); }

bool FifoSignal::Create(const std::filesystem::path &path, std::string *error)
{
    Remove();
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISFIFO(st.st_mode)) {
            errno = EEXIST;
            return FailWith(error, "not a FIFO: " + path.string());
        }
        ::unlink(path.c_str());
    }
    if (::mkfifo(path.c_str(), 0600) != 0)
        return FailWith(error, "mkfifo " + path.string());
    ::chmod(path.c_str(), 0600); // whatever the umask
    path_ = path;
    // Non-blocking, so the open returns at once though no writer exists yet. The reader must come
    // first: a non-blocking open for writing fails with ENXIO while nobody reads.
    readFd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (readFd_ < 0) {
        // The message is built before Remove, whose system calls may overwrite errno.
        bool r = FailWith(error, "open " + path.string());
        Remove();
        return r;
    }
    // A writer of our own keeps the FIFO from hanging up when the last outside writer closes;
    // otherwise poll would return at once each time and Wait would spin.
    keepFd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (keepFd_ < 0 || ::pipe2(cancelFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        bool r = FailWith(error, "open " + path.string());
        Remove();
        return r;
    }
    return true;
}

bool FifoSignal::Wait(std::string *data, std::size_t maxBytes)
{
    if (readFd_ < 0 || cancelFds_[0] < 0)
        return false;
    for (;;) {
        pollfd fds[2] = {{readFd_, POLLIN, 0}, {cancelFds_[0], POLLIN, 0}};
        int n = ::poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (fds[1].revents)
            return false;
        if (fds[0].revents & POLLIN) {
            char buf[4096];
            ssize_t got = ::read(readFd_, buf, sizeof buf);
            if (got > 0) {
                // Bytes of this read beyond maxBytes are dropped, not kept for the next call.
                if (data)
                    data->assign(buf,
                                 static_cast<std::size_t>(got) < maxBytes ? static_cast<std::size_t>(got) : maxBytes);
                return true;
            }
            if (got < 0 && errno != EAGAIN && errno != EINTR)
                return false;
        } else if (fds[0].revents & (POLLERR | POLLNVAL)) {
            return false;
        }
    }
}

// The byte is never read back, so a cancel sticks: later Wait calls also return false until Create
// builds a new pipe.
void FifoSignal::Cancel()
{
    if (cancelFds_[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] ssize_t w = ::write(cancelFds_[1], &b, 1);
    }
}

void FifoSignal::Remove()
{
    for (int *fd : {&readFd_, &keepFd_, &cancelFds_[0], &cancelFds_[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
}

} // namespace plexa::os
