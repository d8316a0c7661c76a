// Atomic whole-file writes under a lock file (see AtomicFile.h). The file's
// folder is held by handle and nothing in it is reached through a link.
#include <plexa_os/AtomicFile.h>
#include <plexa_os/FileLock.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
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

// The folder of a file, held open by handle: every step below names the
// file relative to it, so a link planted in place of the folder or of the
// file (by whoever may write the folder: a service's account, when root
// rewrites its settings) is never followed.
class Folder {
public:
    explicit Folder(const fs::path &file)
    {
        fs::path dir = file.parent_path();
        if (dir.empty())
            dir = ".";
        path_ = dir;
        name_ = file.filename().string();
        if (name_.empty() || name_ == "." || name_ == "..") {
            errno = EINVAL;
            return;
        }
        fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    }
    ~Folder()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    bool Open(std::string *error) const
    {
        if (fd_ >= 0)
            return true;
        return Fail(error, "cannot open the folder " + path_.string() + " (a link is not followed)");
    }
    int Fd() const { return fd_; }
    const std::string &Name() const { return name_; }
    fs::path File() const { return path_ / name_; }
    // Takes the exclusive lock on "<file>.lock" in the folder.
    bool Lock(FileLock &lock, std::string *error) const { return lock.LockAt(fd_, name_ + ".lock", true, error); }
    // The file as it is: not there (false, errno ENOENT), a regular file
    // (true, with its status), or anything else, a link above all (false).
    bool Stat(struct stat &st, bool &missing, std::string *error) const
    {
        missing = false;
        if (::fstatat(fd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            missing = errno == ENOENT;
            return missing ? false : Fail(error, "cannot read the status of " + File().string());
        }
        if (S_ISREG(st.st_mode))
            return true;
        errno = S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
        return Fail(error, File().string() + " is not a regular file (a link is not followed)");
    }

private:
    fs::path path_;
    std::string name_;
    int fd_ = -1;
};

// A new temporary name beside the file: "."<name>".tmp" and six random
// letters, made with O_EXCL (never over an entry, never through a link).
int CreateTemporary(const Folder &folder, std::string &tmp)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmp = "." + folder.Name() + ".tmp";
        for (int i = 0; i < 6; ++i)
            tmp += letters[random() % (sizeof letters - 1)];
        const int fd =
            ::openat(folder.Fd(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Called with the lock held.
bool WriteLocked(const Folder &folder, std::string_view data, std::string *error, unsigned mode, bool secret = false)
{
    const fs::path file = folder.File();
    // An existing file keeps its mode, owner and group: a settings file that a
    // service's user owns must stay readable by that user after root rewrote it.
    struct stat old {};
    bool missing = false;
    const bool existed = folder.Stat(old, missing, error);
    if (!existed && !missing)
        return false;
    if (existed)
        mode = old.st_mode & (secret ? 0700 : 07777);

    std::string tmp;
    int fd = CreateTemporary(folder, tmp);
    if (fd < 0)
        return Fail(error, "cannot create a temporary file beside " + file.string());
    auto cleanup = [&](const std::string &what) {
        int saved = errno;
        ::close(fd);
        ::unlinkat(folder.Fd(), tmp.c_str(), 0);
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
        ::unlinkat(folder.Fd(), tmp.c_str(), 0);
        errno = saved;
        return Fail(error, "cannot close " + tmp);
    }
    // Whatever stands at the name now (a link planted meanwhile included)
    // is replaced, never followed.
    if (::renameat(folder.Fd(), tmp.c_str(), folder.Fd(), folder.Name().c_str()) != 0) {
        int saved = errno;
        ::unlinkat(folder.Fd(), tmp.c_str(), 0);
        errno = saved;
        return Fail(error, "cannot rename over " + file.string());
    }
    // Make the rename itself durable.
    ::fsync(folder.Fd());
    return true;
}

// The current content of the folder's file, read without following a link:
// empty when missing, std::nullopt (with `error`) when it cannot be read.
std::optional<std::string> ReadLocked(const Folder &folder, std::string *error)
{
    const int fd = ::openat(folder.Fd(), folder.Name().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::string();
        Fail(error, "cannot read " + folder.File().string() + " (a link is not followed)");
        return std::nullopt;
    }
    struct stat st {};
    std::string out;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!ok) {
        if (error)
            *error = "cannot read " + folder.File().string();
        return std::nullopt;
    }
    return out;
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
    const Folder folder(file);
    FileLock lock;
    if (!folder.Open(error) || !folder.Lock(lock, error))
        return false;
    return WriteLocked(folder, data, error, mode);
}

bool WriteSecretFileAtomic(const fs::path &file, std::string_view data, std::string *error)
{
    const Folder folder(file);
    FileLock lock;
    if (!folder.Open(error) || !folder.Lock(lock, error))
        return false;
    return WriteLocked(folder, data, error, 0600, true);
}

bool UpdateFileAtomic(const fs::path &file,
                      const std::function<std::optional<std::string>(const std::string &old)> &update,
                      std::string *error, unsigned mode)
{
    const Folder folder(file);
    FileLock lock;
    if (!folder.Open(error) || !folder.Lock(lock, error))
        return false;
    std::optional<std::string> old = ReadLocked(folder, error);
    if (!old)
        return false;
    std::optional<std::string> next = update(*old);
    if (!next)
        return true;
    return WriteLocked(folder, *next, error, mode);
}

} // namespace plexa::os
