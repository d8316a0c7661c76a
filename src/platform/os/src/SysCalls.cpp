// The plain OS calls of the shared utility library (see SysCalls.h).
#include <plexa_os/SysCalls.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <ctime>
#include <vector>
#include <fcntl.h>
#include <semaphore.h>
#include <malloc.h>
#include <pwd.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Wraps Linux and glibc calls for files, shared memory, semaphores, processes and the heap in
// plain functions that report failure by their result instead of throwing for it. Folder work
// starts from a descriptor, such as the one OpenFolderNoFollow returns, which LookAt, ListFolder
// and RemoveTreeAt then use, so a renamed path cannot redirect them. Both spawn functions go
// through Spawn, and the id they return is what the wait, stop and reap functions take. A started
// child must be waited for or reaped once, or it stays a zombie. The state kept here is small: the
// heap limit last set and the page size.
extern char **environ;

namespace plexa::os {

// Follows links, so a link to a folder reads as a folder. A dangling link, an empty path and a
// path that may not be looked at all give the default result.
PathStatus StatPath(const std::string &path)
{
    PathStatus out;
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return out;
    out.exists = true;
    out.directory = S_ISDIR(info.st_mode);
    out.size = static_cast<std::int64_t>(info.st_size);
    return out;
}

// Makes the folder, or takes one already there if it passes the checks that follow. The parent
// must exist, since mkdir makes one level. `error` is written only on failure and may be null.
bool EnsurePrivateDirectory(const std::string &path, std::string *error)
{
    auto fail = [error](const char *why) {
        if (error)
            *error = why;
        return false;
    };
    if (path.empty())
        return fail("no folder");
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return fail("cannot be made");
    struct stat info {};
    // lstat looks at the name itself. The link test has to come before chmod below, because chmod
    // follows links and would change the mode of the link's target.
    if (::lstat(path.c_str(), &info) != 0)
        return fail("cannot be read");
    if (S_ISLNK(info.st_mode))
        return fail("is a symbolic link");
    if (!S_ISDIR(info.st_mode))
        return fail("is not a folder");
    if (info.st_uid != ::geteuid())
        return fail("belongs to another user");
    // An existing folder with a wider mode, such as 0755, is narrowed to 0700. The mask 07777
    // takes in the setuid, setgid and sticky bits, so 01700 is reset too.
    if ((info.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0)
        return fail("its mode cannot be set");
    return true;
}

// The process's umask cuts the 0777: with umask 077 the folder gets 0700. AlreadyThere says only
// that the name is taken, which may be by a file.
MakeDirResult MakeDirectory(const std::string &path)
{
    if (::mkdir(path.c_str(), 0777) == 0)
        return MakeDirResult::Made;
    return errno == EEXIST ? MakeDirResult::AlreadyThere : MakeDirResult::Failed;
}

bool UnlinkFile(const std::string &path) { return ::unlink(path.c_str()) == 0; }

// Reads the account database for the real user id and does not look at HOME. Empty when the
// account has no entry there.
std::string AccountHomeDir()
{
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return {};
}

// O_EXCL lets exactly one caller make the object, and that caller gets `created` set and is the
// one to fill it. The others open what exists, at the size it has: `size` is not applied to it.
int SharedMemoryCreate(const std::string &name, std::size_t size, bool &created)
{
    created = false;
    int fd = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    if (fd >= 0) {
        if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
            ::close(fd);
            // Without its size the object is useless, and leaving the name would make later
            // callers open it as an existing one.
            shm_unlink(name.c_str());
            return -1;
        }
        created = true;
        return fd;
    }
    if (errno == EEXIST)
        return shm_open(name.c_str(), O_RDWR, 0);
    return -1;
}

int SharedMemoryOpen(const std::string &name) { return shm_open(name.c_str(), O_RDWR, 0); }

void SharedMemoryUnlink(const std::string &name) { shm_unlink(name.c_str()); }

void *MapSharedView(int descriptor, std::size_t size)
{
    void *view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
    // mmap reports failure as MAP_FAILED, which is not null, so it is translated for callers that
    // test the pointer. The view stays valid after the descriptor is closed.
    return view == MAP_FAILED ? nullptr : view;
}

void UnmapSharedView(void *view, std::size_t size) { munmap(view, size); }

// True only for an object of this process's effective user with mode exactly 0600; 0640 and 0400
// both fail. `size` is filled in whenever fstat works, even if the answer is false.
bool DescriptorIsPrivate(int descriptor, std::uint64_t *size)
{
    struct stat st {};
    if (descriptor < 0 || fstat(descriptor, &st) != 0)
        return false;
    if (size)
        *size = static_cast<std::uint64_t>(st.st_size);
    return st.st_uid == geteuid() && (st.st_mode & 07777) == 0600;
}

// Loops because one read may deliver less than asked. An end of file before `bytes` is a failure,
// and the buffer may then already hold the first part.
bool ReadDescriptor(int descriptor, void *buffer, std::size_t bytes)
{
    auto *at = static_cast<char *>(buffer);
    while (bytes > 0) {
        const ssize_t n = ::read(descriptor, at, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteDescriptor(int descriptor, const void *data, std::size_t bytes)
{
    const auto *at = static_cast<const char *>(data);
    while (bytes > 0) {
        const ssize_t n = ::write(descriptor, at, bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        bytes -= static_cast<std::size_t>(n);
    }
    return true;
}

// With dir "/tmp", prefix "a-" and suffix ".txt" the template is "/tmp/a-XXXXXX.txt". An empty dir
// puts the file in the current folder. The caller owns the descriptor and removes the file.
int CreatePrivateTempFile(const std::string &dir, const std::string &prefix, const std::string &suffix,
                          std::string *path)
{
    std::string name = dir;
    if (!name.empty() && name.back() != '/')
        name += '/';
    name += prefix + "XXXXXX" + suffix;
    // mkostemps writes the chosen letters over the six X in place, so it needs a writable,
    // terminated buffer; the final name is read back from it.
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    const int fd = mkostemps(buffer.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0)
        return -1;
    // The umask can take bits off the mode at creation; this makes it 0600 whatever the umask is.
    if (fchmod(fd, 0600) != 0) {
        ::close(fd);
        ::unlink(buffer.data());
        return -1;
    }
    if (path)
        *path = buffer.data();
    return fd;
}

// O_NOFOLLOW covers the last part of the path only: links in the folders above it are still
// followed.
int OpenFileNoFollow(const std::string &path) { return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); }

// Reads the whole file or nothing: a file longer than `maxBytes` is a failure, not a shortened
// text. `text` must not be null and is empty whenever the result is false.
bool ReadFileNoFollow(const std::string &path, std::size_t maxBytes, std::string *text)
{
    text->clear();
    // Non-blocking, so that a pipe put in the file's place cannot hold the
    // open; only a regular file is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    char buffer[4096];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        // The text never grows past maxBytes, so the subtraction cannot wrap. With maxBytes 5000 a
        // first read of 4096 leaves 904, and a next read of 905 or more fails.
        if (static_cast<std::size_t>(n) > maxBytes - text->size()) {
            ok = false;
            break;
        }
        text->append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!ok)
        text->clear();
    return ok;
}

// Walks an absolute path one part at a time, so a link at any level stops it, not just at the last
// one. The result is an O_PATH descriptor: good for the *at calls, not for reading. The caller
// closes it; on -1 errno tells why.
int OpenFolderNoFollow(const std::string &path)
{
    if (path.empty() || path.front() != '/') {
        errno = EINVAL;
        return -1;
    }
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::size_t start = 1;
    while (fd >= 0 && start < path.size()) {
        // For "/var/lib/" the parts are "var" (start becomes 5) and "lib" (start becomes 9, the
        // length), which ends the loop. For "/" the loop does not run and the root itself is
        // returned.
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        const std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() && start >= path.size())
            break; // one trailing separator
        // "/var//lib" and "/var/../lib" are refused instead of being tidied up; ".." would step
        // back out of the folder just opened.
        if (part.empty() || part == "." || part == "..") {
            ::close(fd);
            errno = EINVAL;
            return -1;
        }
        const int next = ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // close may change errno, and the caller should see why openat failed.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        fd = next;
    }
    return fd;
}

// Describes the entry itself, without following a link. A missing entry is an answer, so `error`
// stays 0 for it; Unknown comes with the errno value.
EntryType LookAt(int folder, const std::string &name, int *error)
{
    if (error)
        *error = 0;
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT)
            return EntryType::Missing;
        if (error)
            *error = errno;
        return EntryType::Unknown;
    }
    if (S_ISDIR(info.st_mode))
        return EntryType::Folder;
    return S_ISLNK(info.st_mode) ? EntryType::Link : EntryType::Other;
}

bool ListFolder(int folder, std::vector<std::pair<std::string, EntryType>> *entries)
{
    entries->clear();
    // A descriptor of its own that can be read (the folder's may be a path
    // descriptor); the listing closes it.
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // must be 0 before each call.
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        EntryType type = EntryType::Other;
        switch (entry->d_type) {
        case DT_DIR: type = EntryType::Folder; break;
        case DT_LNK: type = EntryType::Link; break;
        // Some file systems do not fill in d_type, so the entry is looked at separately. It can
        // come back as Missing if it was removed meanwhile.
        case DT_UNKNOWN: type = LookAt(folder, name); break;
        default: break;
        }
        entries->emplace_back(name, type);
        // LookAt or an allocation in this round may have set errno, which would make a normal end
        // of the listing look like an error.
        errno = 0;
    }
    const bool ok = errno == 0;
    ::closedir(dir);
    if (!ok)
        entries->clear();
    return ok;
}

int RemoveFileAt(int folder, const std::string &name) { return ::unlinkat(folder, name.c_str(), 0) == 0 ? 0 : errno; }

// Removes a file, a link or a folder with its contents, and returns 0 or an errno value. A link is
// removed, not followed. `removed` counts what is gone even when the call fails halfway. A missing
// `name` itself gives ENOENT; only entries that vanish inside the tree are forgiven.
int RemoveTreeAt(int folder, const std::string &name, std::uintmax_t *removed, int maxDepth)
{
    std::uintmax_t count = 0;
    // A lambda cannot call itself by name, so it receives itself as `self`. Contents go first and
    // the folder last, as a folder must be empty to be removed.
    const auto step = [&](auto &self, int parent, const std::string &entry, int depth) -> int {
        struct stat info {};
        if (::fstatat(parent, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno;
        if (!S_ISDIR(info.st_mode)) {
            if (::unlinkat(parent, entry.c_str(), 0) != 0)
                return errno;
            ++count;
            return 0;
        }
        // `name` is at depth 0, so maxDepth 1 allows that folder with files in it but fails on a
        // folder inside it. Each level holds one descriptor open, so this bounds those as well.
        if (depth >= maxDepth)
            return ELOOP;
        const int fd = ::openat(parent, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return errno;
        std::vector<std::pair<std::string, EntryType>> entries;
        // The EIO stands in when errno was left at 0, so a failed listing is never taken for
        // success.
        int error = ListFolder(fd, &entries) ? 0 : (errno ? errno : EIO);
        for (std::size_t i = 0; !error && i < entries.size(); ++i) {
            error = self(self, fd, entries[i].first, depth + 1);
            if (error == ENOENT)
                error = 0; // gone meanwhile
        }
        ::close(fd);
        if (error)
            return error;
        if (::unlinkat(parent, entry.c_str(), AT_REMOVEDIR) != 0)
            return errno;
        ++count;
        return 0;
    };
    // Only a single name below `folder` is accepted; a separator or ".." would reach outside it.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return EINVAL;
    const int error = step(step, folder, name, 0);
    if (removed)
        *removed = count;
    return error;
}

// Fails when the name is already taken, so the initial value is known to apply. Use
// NamedSemaphoreOpen to join an existing one.
void *NamedSemaphoreCreate(const std::string &name, unsigned initialValue)
{
    if (initialValue > NamedSemaphoreMaxValue())
        return nullptr;
    sem_t *s = sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, initialValue);
    return s == SEM_FAILED ? nullptr : s;
}

void *NamedSemaphoreOpen(const std::string &name)
{
    sem_t *s = sem_open(name.c_str(), 0);
    return s == SEM_FAILED ? nullptr : s;
}

bool NamedSemaphorePost(void *semaphore) { return semaphore && sem_post(static_cast<sem_t *>(semaphore)) == 0; }

long NamedSemaphoreValue(void *semaphore)
{
    int value = 0;
    if (!semaphore || sem_getvalue(static_cast<sem_t *>(semaphore), &value) != 0)
        return -1;
    return value;
}

unsigned NamedSemaphoreMaxValue() { return static_cast<unsigned>(SEM_VALUE_MAX); }

// A timeout of zero or less tries once without waiting. False means timed out as well as failed.
bool NamedSemaphoreWait(void *semaphore, long long timeoutMs)
{
    if (!semaphore)
        return false;
    auto *s = static_cast<sem_t *>(semaphore);
    if (timeoutMs <= 0)
        return sem_trywait(s) == 0;
    // The monotonic clock: a change of the wall clock neither ends the wait
    // early nor stretches it.
    timespec until {};
    clock_gettime(CLOCK_MONOTONIC, &until);
    // Milliseconds can carry over into seconds: 2500 ms from 700000000 ns gives ns = 1200000000,
    // so 2 + 1 seconds are added and 200000000 ns remain.
    const long long ns = until.tv_nsec + (timeoutMs % 1000) * 1000000LL;
    until.tv_sec += static_cast<time_t>(timeoutMs / 1000 + ns / 1000000000LL);
    until.tv_nsec = static_cast<long>(ns % 1000000000LL);
    for (;;) {
        // The deadline is a fixed point in time, so going round again after a signal does not
        // lengthen the wait.
        if (sem_clockwait(s, CLOCK_MONOTONIC, &until) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool NamedSemaphoreWaitForever(void *semaphore)
{
    if (!semaphore)
        return false;
    for (;;) {
        if (sem_wait(static_cast<sem_t *>(semaphore)) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

void NamedSemaphoreClose(void *semaphore)
{
    if (semaphore)
        sem_close(static_cast<sem_t *>(semaphore));
}

void NamedSemaphoreUnlink(const std::string &name) { sem_unlink(name.c_str()); }

std::size_t PageSize()
{
    static const std::size_t size = [] {
        const long v = ::sysconf(_SC_PAGESIZE);
        return v > 0 ? static_cast<std::size_t>(v) : std::size_t(4096);
    }();
    return size;
}

// Returns zeroed whole pages, or null for zero bytes, a size too large to round or a failed
// mapping. Release them with FreePages.
void *AllocPages(std::size_t bytes, std::size_t *rounded)
{
    if (bytes == 0)
        return nullptr;
    const std::size_t page = PageSize();
    // Keeps the rounding below from overflowing to a tiny size.
    if (bytes > SIZE_MAX - page)
        return nullptr;
    // With 4096-byte pages, 5000 bytes become (5000 + 4095) / 4096 = 2 pages, so 8192.
    const std::size_t size = (bytes + page - 1) / page * page;
    void *p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    if (rounded)
        *rounded = size;
    return p;
}

void FreePages(void *block, std::size_t bytes)
{
    if (block && bytes)
        ::munmap(block, bytes);
}

void CloseDescriptor(int descriptor) { ::close(descriptor); }

std::string SelfExecutablePath()
{
    std::string buffer(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink cuts a long path silently, so a completely filled buffer may hold half a path and
    // counts as a failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size())
        return {};
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

namespace {

// Frees the action list on every way out of Spawn, which returns early in several places. Not
// copyable, as two owners would destroy the same list twice.
class FileActions {
public:
    FileActions() { posix_spawn_file_actions_init(&actions_); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions &) = delete;
    FileActions &operator=(const FileActions &) = delete;
    posix_spawn_file_actions_t *get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

} // namespace

namespace {

class SpawnAttributes {
public:
    SpawnAttributes() { posix_spawnattr_init(&attributes_); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes &) = delete;
    SpawnAttributes &operator=(const SpawnAttributes &) = delete;
    posix_spawnattr_t *get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

long Spawn(const std::string &program, bool searchPath, const std::vector<std::string> &args, const int stdio[3],
           const std::string &workingDir, int *error, bool leadGroup);

} // namespace

long SpawnProcess(const std::string &program, bool searchPath, const std::vector<std::string> &args, const int stdio[3],
                  const std::string &workingDir, int *error)
{
    return Spawn(program, searchPath, args, stdio, workingDir, error, false);
}

long SpawnProcessGroupLeader(const std::string &program, const std::vector<std::string> &args, const int stdio[3],
                             int *error)
{
    return Spawn(program, false, args, stdio, {}, error, true);
}

// The minus sign addresses the whole group. Zero is refused because it would signal the caller's
// own group, and a negative number because it would become a single process.
bool StopProcessGroup(long group) { return group > 0 && ::kill(-static_cast<pid_t>(group), SIGTERM) == 0; }

bool KillProcessGroup(long group) { return group > 0 && ::kill(-static_cast<pid_t>(group), SIGKILL) == 0; }

// While this is on, a descendant whose parent ends becomes a child of this process, which the
// group waits below need in order to reap it.
bool AdoptOrphanedDescendants(bool adopt) { return ::prctl(PR_SET_CHILD_SUBREAPER, adopt ? 1 : 0, 0, 0, 0) == 0; }

// Reaps first and then probes, since an unreaped zombie still counts as a group member. The
// statuses are dropped, so WaitProcess on the leader fails afterwards. A timeout of zero checks
// once.
bool WaitProcessGroupGone(long group, long long timeoutMs)
{
    if (group <= 0)
        return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The group's members that are this process's children (adopted
        // ones included) are reaped; the others are left to their parents.
        int status = 0;
        while (::waitpid(-static_cast<pid_t>(group), &status, WNOHANG) > 0) {
        }
        // Signal 0 sends nothing and only asks whether the group exists. Any error but ESRCH, such
        // as EPERM, means someone is still there.
        if (::kill(-static_cast<pid_t>(group), 0) != 0 && errno == ESRCH)
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

namespace {

// Returns the child's pid, or -1 with the error number in `error`. args[0] is the child's argv[0],
// so args may not be empty; with searchPath it is also the name looked up in PATH.
long Spawn(const std::string &program, bool searchPath, const std::vector<std::string> &args, const int stdio[3],
           const std::string &workingDir, int *error, bool leadGroup)
{
    int unused = 0;
    int &rc = error ? *error : unused;
    rc = 0;
    if (args.empty()) {
        rc = EINVAL;
        return -1;
    }
    std::vector<std::string> copy = args;
    std::vector<char *> argv;
    for (auto &a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    FileActions actions;
    for (int target = 0; target < 3; ++target) {
        // A null `stdio` or an entry of -1 leaves that stream as inherited. Actions run in the
        // order added, so these copies must precede the closing of everything from 3 up, which
        // would close their sources.
        if (stdio && stdio[target] != -1 &&
            (rc = posix_spawn_file_actions_adddup2(actions.get(), stdio[target], target)) != 0)
            return -1;
    }
    // The child keeps its three standard streams only: sockets, database
    // files and lock files of this process never leak into it.
    if ((rc = posix_spawn_file_actions_addclosefrom_np(actions.get(), 3)) != 0)
        return -1;
    if (!workingDir.empty() && (rc = posix_spawn_file_actions_addchdir_np(actions.get(), workingDir.c_str())) != 0)
        return -1;
    SpawnAttributes attributes;
    // Group 0 means a new group numbered like the child's pid, so the pid returned can be passed
    // to the process group functions as it is.
    if (leadGroup && ((rc = posix_spawnattr_setpgroup(attributes.get(), 0)) != 0 ||
                      (rc = posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETPGROUP)) != 0))
        return -1;
    pid_t pid = 0;
    // glibc reports a failed file action (the folder change) or exec as the
    // spawn's result, so success means the child runs the program.
    rc = searchPath ? posix_spawnp(&pid, argv[0], actions.get(), attributes.get(), argv.data(), environ)
                    : posix_spawn(&pid, program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    return rc == 0 ? static_cast<long>(pid) : -1;
}

} // namespace

bool WaitProcess(long pid, int *exitCode)
{
    if (pid <= 0)
        return false;
    int status = 0;
    pid_t rc = 0;
    do {
        rc = waitpid(static_cast<pid_t>(pid), &status, 0);
    } while (rc < 0 && errno == EINTR);
    if (rc != static_cast<pid_t>(pid))
        return false;
    // A normal exit gives its own code; a death by signal gives 128 plus its number, as in a
    // shell: SIGTERM (15) reads as 143.
    if (exitCode)
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

bool StopProcess(long pid)
{
    return pid > 0 && ::kill(static_cast<pid_t>(pid), SIGTERM) == 0;
}

// A detached thread waits, so the caller does not block and no zombie stays. Nobody else should
// wait for this pid, and it must be a positive one.
void ReapProcessLater(long pid)
{
    std::thread([pid] {
        int status = 0;
        while (waitpid(static_cast<pid_t>(pid), &status, 0) < 0 && errno == EINTR) {}
    }).detach();
}

// True means only that the waiting has begun. Children left behind by a member are covered only
// while AdoptOrphanedDescendants is on.
bool ReapProcessGroupLater(long group)
{
    if (group <= 0)
        return false;
    // A process that ends hands its children to the adopting process before
    // it is reported ended: once one is reaped, its successor is already a
    // child here, and the wait goes on for it. The wait ends when none of
    // the group is a child (ECHILD).
    std::thread([group] {
        for (;;) {
            int status = 0;
            if (::waitpid(-static_cast<pid_t>(group), &status, 0) < 0 && errno != EINTR)
                return;
        }
    }).detach();
    return true;
}

namespace {

// The canonical path of a file, or empty.
std::string CanonicalPath(const std::string &path)
{
    if (path.empty())
        return {};
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return {};
    std::string out(resolved);
    std::free(resolved);
    return out;
}

// True when /proc/<pid> belongs to this user and its program is `canonical`.
// A program replaced on disk while it runs reads "<path> (deleted)": that is
// no longer the file asked about.
bool ProcessRunsProgram(long pid, const std::string &canonical)
{
    const std::string dir = "/proc/" + std::to_string(pid);
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0 || info.st_uid != ::getuid())
        return false;
    std::string link(4096, '\0');
    const ssize_t n = ::readlink((dir + "/exe").c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size())
        return false;
    link.resize(static_cast<std::size_t>(n));
    return link == canonical;
}

} // namespace

// Lists this user's processes that run the file, without the calling one, in ascending order. The
// list is a snapshot: a process may end, or its number pass to another, right after.
std::vector<long> FindUserProcessesByExecutable(const std::string &executable)
{
    std::vector<long> out;
    const std::string canonical = CanonicalPath(executable);
    if (canonical.empty())
        return out;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return out;
    const long self = static_cast<long>(::getpid());
    while (const dirent *entry = ::readdir(proc)) {
        const char *name = entry->d_name;
        if (*name < '1' || *name > '9')
            continue;
        char *end = nullptr;
        const long pid = std::strtol(name, &end, 10);
        // Skips names that only begin with a digit.
        if (*end != '\0' || pid == self)
            continue;
        if (ProcessRunsProgram(pid, canonical))
            out.push_back(pid);
    }
    ::closedir(proc);
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

bool SignalUserProcess(long pid, const std::string &executable, int signal)
{
    const std::string canonical = CanonicalPath(executable);
    // Checked again right before the signal, because the pid may have come from an earlier listing
    // and belong to another program by now.
    if (pid <= 0 || canonical.empty() || !ProcessRunsProgram(pid, canonical))
        return false;
    return ::kill(static_cast<pid_t>(pid), signal) == 0;
}

} // namespace

bool EndUserProcess(long pid, const std::string &executable) { return SignalUserProcess(pid, executable, SIGTERM); }

bool KillUserProcess(long pid, const std::string &executable) { return SignalUserProcess(pid, executable, SIGKILL); }

bool KernelNameAndRelease(std::string &name, std::string &release)
{
    utsname info{};
    if (uname(&info) != 0)
        return false;
    name = info.sysname;
    release = info.release;
    return true;
}

void TrimHeap() { malloc_trim(0); }

void KeepFreedHeap(std::size_t mapAbove, std::size_t keep, std::size_t growBy)
{
    // mallopt takes an int, so a size such as 3 GiB is capped at 2147483647 instead of turning
    // negative.
    constexpr std::size_t kMost = 0x7FFFFFFF;
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(std::min(mapAbove, kMost)));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::min(keep, kMost)));
    mallopt(M_TOP_PAD, static_cast<int>(std::min(growBy, kMost)));
}

// Switches off the allocator's fast bins, where small freed blocks wait unmerged.
void MergeSmallFreedBlocks() { mallopt(M_MXFAST, 0); }

namespace {
std::atomic<int> g_heapLimit{0};
}

void LimitHeaps(int most)
{
    // Zero would not mean "none" to the allocator but its own default, so the least is 1.
    most = most < 1 ? 1 : most;
    mallopt(M_ARENA_MAX, most);
    g_heapLimit.store(most, std::memory_order_relaxed);
}

int HeapLimit() { return g_heapLimit.load(std::memory_order_relaxed); }

int UsableCpuCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Counts the CPUs this thread may run on, which can be fewer than the machine has. If the call
    // fails, the library's count is used, and its 0 for "unknown" becomes 1.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return n;
    }
    const unsigned hw = std::thread::hardware_concurrency();
    return hw == 0 ? 1 : static_cast<int>(hw);
}

std::size_t HeapBlockBytes(void *block) { return block ? malloc_usable_size(block) : 0; }

void AdviseHugePages(void *address, std::size_t bytes)
{
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(address);
    // Only whole 2 MiB pieces can be huge pages, so the start is rounded up and the end down. A
    // block from 3 MiB to 8 MiB is advised from 4 to 8; one holding no whole piece is left alone.
    const std::uintptr_t begin = (start + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t end = (start + bytes) & ~(kHuge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace plexa::os
