// The processes a test starts (see children.h).
#include <devtest/children.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <vector>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace devtest {

namespace {

// One entry of the watcher's list: a group's id and its leader's start
// time (the "starttime" of /proc/<pid>/stat, 0 when it could not be read).
// A group the test told ended comes as a negative id.
struct Record {
    std::int32_t group;
    std::int32_t unused;
    std::uint64_t start;
};

// The watcher's list, in the memory it is forked with: the watcher only
// reads, kills and exits (what a child of a threaded process may do).
constexpr std::size_t kMaxGroups = 4096;
Record g_groups[kMaxGroups];

std::mutex g_mutex;
int g_watcher = -1; // the test's end of the socket; closed only by the test's end
// The test's own copy of what it told the watcher: a watcher that was
// killed is replaced and told them all again.
std::vector<Record> g_live;

// The leader's start time, read without allocating (the watcher calls it);
// 0 when the process does not exist.
std::uint64_t StartTime(pid_t pid)
{
    char path[32] = "/proc/";
    char digits[12];
    int n = 0;
    for (unsigned v = static_cast<unsigned>(pid); v != 0 || n == 0; v /= 10)
        digits[n++] = static_cast<char>('0' + v % 10);
    std::size_t at = 6;
    while (n > 0)
        path[at++] = digits[--n];
    for (const char *tail = "/stat"; *tail != '\0';)
        path[at++] = *tail++;
    path[at] = '\0';
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[1024];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0)
        return 0;
    // The fields after the command's closing bracket: state is field 3,
    // starttime field 22.
    ssize_t i = got - 1;
    while (i >= 0 && text[i] != ')')
        --i;
    if (i < 0)
        return 0;
    int field = 2;
    std::uint64_t value = 0;
    for (++i; i < got; ++i) {
        if (text[i] == ' ') {
            if (field == 22)
                return value;
            ++field;
        } else if (field == 22 && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        }
    }
    return 0;
}

// Whether killing the group still reaches what the test started: its leader
// runs (or waits to be reaped) with the start time recorded, or it is gone
// and its id, held by the group's remaining members, cannot have been given
// to another process. An id given to a process started since (ids wrap
// within minutes on a busy machine) is that process's group, not the test's.
bool StillTheTests(const Record &r)
{
    const std::uint64_t now = StartTime(r.group);
    return now == 0 || (r.start != 0 && now == r.start);
}

[[noreturn]] void Watch(int in)
{
    // Nothing of the test's stays open here: its sockets and files are the
    // test's alone, and the socket must close when the test ends.
    if (in > 0)
        ::close_range(0, static_cast<unsigned>(in - 1), 0);
    ::close_range(static_cast<unsigned>(in + 1), ~0U, 0);
    // Signals to the test's process group (a terminal's ^C, timeout) leave
    // the watcher: it acts on the test's end.
    ::setpgid(0, 0);
    std::size_t count = 0;
    for (;;) {
        Record record{};
        const ssize_t n = ::read(in, &record, sizeof record);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != static_cast<ssize_t>(sizeof record))
            break; // the test ended
        if (record.group > 0) {
            if (count < kMaxGroups)
                g_groups[count++] = record;
        } else {
            for (std::size_t i = 0; i < count; ++i)
                if (g_groups[i].group == -record.group) {
                    g_groups[i] = g_groups[--count];
                    break;
                }
        }
    }
    for (std::size_t i = 0; i < count; ++i)
        if (StillTheTests(g_groups[i]))
            ::kill(-g_groups[i].group, SIGKILL);
    ::_exit(0);
}

// The socket to the watcher, forked on first use; -1 when none could be
// made. A socket, not a pipe: a send to a watcher that was killed fails
// without raising SIGPIPE, which would end the test program.
int Watcher()
{
    if (g_watcher >= 0)
        return g_watcher;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0)
        Watch(fds[0]);
    ::close(fds[0]);
    if (pid < 0) {
        ::close(fds[1]);
        return -1;
    }
    // Reaped by whoever reaps the test's children; a watcher gone early is
    // noticed on the next send.
    g_watcher = fds[1];
    return g_watcher;
}

bool SendRecord(int fd, const Record &record)
{
    ssize_t n;
    do
        n = ::send(fd, &record, sizeof record, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof record);
}

// Under g_mutex.
void Tell(const Record &record)
{
    if (record.group > 0) {
        g_live.push_back(record);
    } else {
        for (auto it = g_live.begin(); it != g_live.end(); ++it)
            if (it->group == -record.group) {
                g_live.erase(it);
                break;
            }
    }
    const int fd = Watcher();
    if (fd < 0 || SendRecord(fd, record))
        return;
    // The watcher was killed (a stray signal to a reused group id): a new
    // one gets every group still the test's.
    ::close(g_watcher);
    g_watcher = -1;
    const int again = Watcher();
    if (again < 0)
        return;
    for (const Record &r : g_live)
        if (!SendRecord(again, r))
            return;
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
    // The list of groups stays as it is: a QProcess may run this in a child
    // that shares the test's memory (vfork), where clearing it would clear
    // the test's.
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
    std::lock_guard lock(g_mutex);
    // A record of this id is of an earlier child whose group is gone (its id
    // was free to be given again): it goes, else it would stand for this one.
    if (std::any_of(g_live.begin(), g_live.end(), [&](const Record &r) { return r.group == pid; }))
        Tell(Record{-static_cast<std::int32_t>(pid), 0, 0});
    Tell(Record{static_cast<std::int32_t>(pid), 0, StartTime(pid)});
}

void EndGroup(pid_t pid)
{
    if (pid <= 0)
        return;
    std::lock_guard lock(g_mutex);
    const auto it = std::find_if(g_live.begin(), g_live.end(), [&](const Record &r) { return r.group == pid; });
    // A group ended before (or never the test's) is not signalled again: its
    // id may by now be another process's group.
    if (it == g_live.end())
        return;
    // A child of this process not yet reaped whose start time was not read
    // keeps its id: its group is the test's.
    siginfo_t info{};
    const bool unreaped = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0;
    if (StillTheTests(*it) || (unreaped && it->start == 0))
        ::kill(-pid, SIGKILL);
    Tell(Record{-static_cast<std::int32_t>(pid), 0, 0});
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
        {
            std::lock_guard lock(g_mutex);
            Tell(Record{-static_cast<std::int32_t>(child), 0, 0});
        }
        ::waitpid(child, nullptr, 0);
        return error != 0 ? error : ENOEXEC;
    }
    *pid = child;
    return 0;
}

} // namespace devtest
