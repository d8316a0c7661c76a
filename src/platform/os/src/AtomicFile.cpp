// Atomic whole-file writes under a lock file (see AtomicFile.h).
#include <plexa_os/AtomicFile.h>
#include <plexa_os/FileLock.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace plexa::os {
namespace {

bool Fail(std::string *error, const std::string &what)
{
    if (error)
        *error = what + ": " + std::strerror(errno);
    return false;
}

fs::path LockPathOf(const fs::path &file)
{
    fs::path p = file;
    p += ".lock";
    return p;
}

// Called with the lock held.
bool WriteLocked(const fs::path &file, std::string_view data, std::string *error, unsigned mode, bool secret = false)
{
    fs::path dir = file.parent_path();
    if (dir.empty())
        dir = ".";
    // An existing file keeps its mode, owner and group: a settings file that a
    // service's user owns must stay readable by that user after root rewrote it.
    struct stat old {};
    const bool existed = ::stat(file.c_str(), &old) == 0;
    if (existed)
        mode = old.st_mode & (secret ? 0700 : 07777);

    std::string tmp = (dir / ("." + file.filename().string() + ".tmpXXXXXX")).string();
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return Fail(error, "cannot create a temporary file beside " + file.string());
    auto cleanup = [&](const std::string &what) {
        int saved = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        errno = saved;
        return Fail(error, what);
    };
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return cleanup("cannot write " + tmp);
        }
        done += static_cast<size_t>(n);
    }
    // Only root may give the new file away; another writer that cannot keep
    // the owner writes as itself, as before.
    if (existed && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0 && ::geteuid() == 0)
        return cleanup("cannot keep the owner of " + file.string());
    if (::fchmod(fd, mode) != 0)
        return cleanup("cannot set the mode of " + tmp);
    if (::fsync(fd) != 0)
        return cleanup("cannot flush " + tmp);
    if (::close(fd) != 0) {
        int saved = errno;
        ::unlink(tmp.c_str());
        errno = saved;
        return Fail(error, "cannot close " + tmp);
    }
    if (::rename(tmp.c_str(), file.c_str()) != 0) {
        int saved = errno;
        ::unlink(tmp.c_str());
        errno = saved;
        return Fail(error, "cannot rename over " + file.string());
    }
    // Make the rename itself durable.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

} // namespace

std::optional<std::string> ReadWholeFile(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return ss.str();
}

bool WriteFileAtomic(const fs::path &file, std::string_view data, std::string *error, unsigned mode)
{
    FileLock lock;
    if (!lock.Lock(LockPathOf(file), true, error))
        return false;
    return WriteLocked(file, data, error, mode);
}

bool WriteSecretFileAtomic(const fs::path &file, std::string_view data, std::string *error)
{
    FileLock lock;
    if (!lock.Lock(LockPathOf(file), true, error))
        return false;
    return WriteLocked(file, data, error, 0600, true);
}

bool UpdateFileAtomic(const fs::path &file,
                      const std::function<std::optional<std::string>(const std::string &old)> &update,
                      std::string *error, unsigned mode)
{
    FileLock lock;
    if (!lock.Lock(LockPathOf(file), true, error))
        return false;
    std::string old;
    std::error_code ec;
    if (fs::exists(file, ec)) {
        auto content = ReadWholeFile(file);
        if (!content) {
            if (error)
                *error = "cannot read " + file.string();
            return false;
        }
        old = std::move(*content);
    }
    std::optional<std::string> next = update(old);
    if (!next)
        return true;
    return WriteLocked(file, *next, error, mode);
}

} // namespace plexa::os
