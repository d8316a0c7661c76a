// The processes a test starts (see children.h).
#include <devtest/children.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace devtest {

namespace {

// The watcher's list, in the memory it is forked with: the watcher only
// reads, kills and exits (what a child of a threaded process may do).
constexpr std::size_t kMaxGroups = 4096;
std::int32_t g_groups[kMaxGroups];

std::mutex g_mutex;
int g_watcher = -1; // the test's end of the pipe; closed only by the test's end

[[noreturn]] void Watch(int in)
{
    // Nothing of the test's stays open here: its sockets and files are the
    // test's alone, and the pipe must close when the test ends.
    if (in > 0)
        ::close_range(0, static_cast<unsigned>(in - 1), 0);
    ::close_range(static_cast<unsigned>(in + 1), ~0U, 0);
    // Signals to the test's process group (a terminal's ^C, timeout) leave
    // the watcher: it acts on the test's end.
    ::setpgid(0, 0);
    std::size_t count = 0;
    for (;;) {
        std::int32_t record = 0;
        const ssize_t n = ::read(in, &record, sizeof record);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != static_cast<ssize_t>(sizeof record))
            break; // the test ended
        if (record > 0) {
            if (count < kMaxGroups)
                g_groups[count++] = record;
        } else {
            for (std::size_t i = 0; i < count; ++i)
                if (g_groups[i] == -record) {
                    g_groups[i] = g_groups[--count];
                    break;
                }
        }
    }
    for (std::size_t i = 0; i < count; ++i)
        ::kill(-g_groups[i], SIGKILL);
    ::_exit(0);
}

// The pipe to the watcher, forked on first use; -1 when none could be made.
int Watcher()
{
    if (g_watcher >= 0)
        return g_watcher;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0)
        Watch(fds[0]);
    ::close(fds[0]);
    if (pid < 0) {
        ::close(fds[1]);
        return -1;
    }
    g_watcher = fds[1];
    return g_watcher;
}

void Tell(std::int32_t record)
{
    std::lock_guard lock(g_mutex);
    const int fd = Watcher();
    if (fd < 0)
        return;
    ssize_t n;
    do
        n = ::write(fd, &record, sizeof record);
    while (n < 0 && errno == EINTR);
}

// The program file as execvp would find it, looked up before the fork.
std::string Resolve(const std::string &path, bool search)
{
    if (!search || path.find('/') != std::string::npos)
        return path;
    const char *env = std::getenv("PATH");
    std::string dirs = env ? env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string dir = dirs.substr(start, end - start);
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + path;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return path;
}

[[noreturn]] void Fail(int report)
{
    const int e = errno;
    ssize_t n;
    do
        n = ::write(report, &e, sizeof e);
    while (n < 0 && errno == EINTR);
    ::_exit(127);
}

} // namespace

void InChild() noexcept
{
    ::setpgid(0, 0);
    // A child that runs on without exec must not hold the test's pipe open
    // (the watcher would wait for it); should it start children itself,
    // they get a watcher of its own.
    if (g_watcher >= 0) {
        ::close(g_watcher);
        g_watcher = -1;
    }
}

void DieWithParent() noexcept
{
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) // it ended before the signal was armed
        ::_exit(127);
}

void Own(pid_t pid)
{
    if (pid <= 0)
        return;
    // The child does the same; whichever runs first makes the group, so it
    // exists before the watcher hears of it.
    ::setpgid(pid, pid);
    Tell(static_cast<std::int32_t>(pid));
}

void EndGroup(pid_t pid)
{
    if (pid <= 0)
        return;
    // The leader is not reaped yet, so the group's id is still this group's.
    ::kill(-pid, SIGKILL);
    Tell(-static_cast<std::int32_t>(pid));
}

std::function<void()> ChildSetup()
{
    return [] { InChild(); };
}

int Spawn(pid_t *pid, const std::string &path, const ChildFiles &files, char *const argv[], char *const envp[],
          bool search)
{
    const std::string program = Resolve(path, search);
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return errno;
    // The watcher exists before the fork: the child must not be the one to make it.
    {
        std::lock_guard lock(g_mutex);
        Watcher();
    }
    const pid_t child = ::fork();
    if (child < 0) {
        const int e = errno;
        ::close(report[0]);
        ::close(report[1]);
        return e;
    }
    if (child == 0) {
        InChild();
        for (const ChildFiles::Action &a : files.actions_) {
            switch (a.kind) {
            case ChildFiles::Kind::Dup2:
                if (::dup2(a.from, a.to) < 0)
                    Fail(report[1]);
                break;
            case ChildFiles::Kind::Close:
                ::close(a.from);
                break;
            case ChildFiles::Kind::Open: {
                const int fd = ::open(a.path.c_str(), a.flags, a.mode);
                if (fd < 0)
                    Fail(report[1]);
                if (fd != a.to) {
                    if (::dup2(fd, a.to) < 0)
                        Fail(report[1]);
                    ::close(fd);
                }
                break;
            }
            }
        }
        // Marked rather than closed: the report pipe must stay open until exec.
        if (files.closeFrom3_)
            ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        ::execve(program.c_str(), argv, envp);
        Fail(report[1]);
    }
    ::close(report[1]);
    Own(child);
    int error = 0;
    ssize_t n;
    do
        n = ::read(report[0], &error, sizeof error);
    while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == static_cast<ssize_t>(sizeof error)) { // it never ran the program
        ::waitpid(child, nullptr, 0);
        Tell(-static_cast<std::int32_t>(child));
        return error != 0 ? error : ENOEXEC;
    }
    *pid = child;
    return 0;
}

} // namespace devtest
