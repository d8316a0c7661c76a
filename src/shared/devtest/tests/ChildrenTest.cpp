// The processes a test starts end with it: by its own hand (EndGroup) and,
// should the test process itself be killed, by the watcher.
#include <devtest/children.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <cerrno>
#include <poll.h>
#include <sched.h>
#include <ctime>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace fs = std::filesystem;

namespace {

constexpr int kWaitMs = 30000; // never reached when things work

// Waits until `done`, woken by what arrives on `fd` (a pidfd, or an inotify
// watch, whose events are read and dropped); false at the bound.
bool WaitOn(int fd, const std::function<bool()> &done, int timeoutMs = kWaitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0 || fd < 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) > 0 && (p.revents & POLLIN)) {
            char events[4096];
            (void)::read(fd, events, sizeof events); // inotify: drained; a pidfd reads nothing
        }
    }
    return true;
}

// Until `done`, woken by every file written, created or renamed in `folder`.
bool WaitInFolder(const fs::path &folder, const std::function<bool()> &done)
{
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd >= 0)
        ::inotify_add_watch(fd, folder.c_str(), IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_MOVED_TO);
    const bool ok = WaitOn(fd, done);
    if (fd >= 0)
        ::close(fd);
    return ok;
}

bool Gone(pid_t pid);

// Until the process has ended, woken by its pidfd (readable once it ends).
bool WaitGone(pid_t pid)
{
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return errno == ESRCH || Gone(pid);
    const bool ok = WaitOn(fd, [pid] { return Gone(pid); });
    ::close(fd);
    return ok;
}

// Ended: gone, or a zombie nobody reaps yet (it runs no more).
bool Gone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z' || line[close + 2] == 'X';
}

std::vector<pid_t> ReadPids(const fs::path &file)
{
    std::ifstream in(file);
    std::vector<pid_t> pids;
    for (long p = 0; in >> p;)
        pids.push_back(static_cast<pid_t>(p));
    return pids;
}

class TempFolder {
public:
    TempFolder()
    {
        char name[] = "/tmp/devtest-children-XXXXXX";
        path_ = ::mkdtemp(name) ? name : "";
    }
    ~TempFolder()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

std::vector<char *> Argv(std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return argv;
}

// "sh -c script" as an owned child, output to out; its id.
pid_t StartShell(const std::string &script, const fs::path &out)
{
    std::vector<std::string> args{"sh", "-c", script};
    std::vector<char *> argv = Argv(args);
    devtest::ChildFiles files;
    files.Open(0, "/dev/null", O_RDONLY);
    files.Open(1, out.string(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    files.CloseFrom3();
    pid_t pid = -1;
    EXPECT_EQ(devtest::Spawn(&pid, "sh", files, argv.data(), environ, true), 0);
    return pid;
}

// A script whose child and grandchild sleep in its group; it writes its id
// and theirs when both run, then waits. Its notes go into folder.
std::string Tree(const fs::path &folder)
{
    const std::string inner = "'" + (folder / "inner").string() + "'";
    return "sleep 1000 & a=$!; sh -c 'sleep 1000 & echo $!; wait' > " + inner + " & while [ ! -s " + inner +
           " ]; do sleep 0.01; done; echo $$ $a $(cat " + inner + "); wait";
}

// Runs this program's helper test `name` (of ChildrenHelper) as a process of
// its own with `folder` named in its environment, its output in
// folder/helper.out; its id, or -1.
pid_t SpawnHelper(const fs::path &folder, const std::string &name)
{
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args{self, "--gtest_filter=ChildrenHelper." + name};
    std::vector<char *> argv = Argv(args);
    std::vector<std::string> envStore{"DEVTEST_CHILDREN_FOLDER=" + folder.string(), "PATH=/usr/bin:/bin"};
    std::vector<char *> env = Argv(envStore);
    devtest::ChildFiles files;
    files.Open(1, (folder / "helper.out").string(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    files.Dup2(1, 2);
    files.CloseFrom3();
    pid_t helper = -1;
    return devtest::Spawn(&helper, self, files, argv.data(), env.data()) == 0 ? helper : -1;
}

// Kills the helper as a test run is killed from outside and expects each of
// `pids`, started by it, to end with it; kills what is left.
void KillAndExpectChildrenGone(pid_t helper, const std::vector<pid_t> &pids)
{
    ASSERT_EQ(::kill(helper, SIGKILL), 0);
    ASSERT_EQ(::waitpid(helper, nullptr, 0), helper);
    for (pid_t p : pids)
        EXPECT_TRUE(WaitGone(p)) << "process " << p << " outlived the test that started it";
    for (pid_t p : pids)
        if (!Gone(p))
            ::kill(p, SIGKILL);
    devtest::EndGroup(helper);
}

} // namespace

// Run by the next test as a program of its own (a test process to kill):
// starts the tree and waits to be killed.
TEST(ChildrenHelper, StartsATreeAndWaits)
{
    const char *folder = std::getenv("DEVTEST_CHILDREN_FOLDER");
    if (!folder)
        GTEST_SKIP() << "run by TestProcessKilled";
    const pid_t pid = StartShell(Tree(folder), fs::path(folder) / "tree.tmp");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitInFolder(folder, [&] { return ReadPids(fs::path(folder) / "tree.tmp").size() == 3; }));
    fs::rename(fs::path(folder) / "tree.tmp", fs::path(folder) / "tree");
    for (;;)
        ::pause();
}

TEST(Children, WhatATestStartedEndsWhenTheTestProcessIsKilled)
{
    TempFolder dir;
    ASSERT_FALSE(dir.path().empty());
    const pid_t helper = SpawnHelper(dir.path(), "StartsATreeAndWaits");
    ASSERT_GT(helper, 0);
    const fs::path tree = dir.path() / "tree";
    const bool started = WaitInFolder(dir.path(), [&] { return fs::exists(tree); });
    if (!started)
        devtest::EndGroup(helper);
    ASSERT_TRUE(started) << std::ifstream(dir.path() / "helper.out").rdbuf();
    const std::vector<pid_t> pids = ReadPids(tree);
    ASSERT_EQ(pids.size(), 3u);
    for (pid_t p : pids)
        EXPECT_FALSE(Gone(p)) << p;

    // Killed as a test run is killed from outside: nothing of it runs on.
    KillAndExpectChildrenGone(helper, pids);
}

// The test's own children that run this program without an exec: the
// watcher (a fork of the test).
std::vector<pid_t> ForkedChildren()
{
    const fs::path self = fs::read_symlink("/proc/self/exe");
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto &task : fs::directory_iterator("/proc/self/task", ec)) {
        std::ifstream children(task.path() / "children");
        for (long p = 0; children >> p;) {
            std::error_code none;
            if (fs::read_symlink("/proc/" + std::to_string(p) + "/exe", none) == self)
                found.push_back(static_cast<pid_t>(p));
        }
    }
    return found;
}

// Run by the next test as a program of its own: starts a child, loses its
// watcher to a stray SIGKILL (as a signal sent to a reused group id would
// do), starts another child, writes both ids and waits to be killed.
TEST(ChildrenHelper, LosesItsWatcherAndStartsMore)
{
    const char *folder = std::getenv("DEVTEST_CHILDREN_FOLDER");
    if (!folder)
        GTEST_SKIP() << "run by AWatcherKilledFromOutsideIsReplacedAndEndsEveryGroup";
    const pid_t first = StartShell("exec sleep 1000", fs::path(folder) / "first.out");
    ASSERT_GT(first, 0);
    const std::vector<pid_t> watchers = ForkedChildren();
    ASSERT_EQ(watchers.size(), 1u);
    ASSERT_EQ(::kill(watchers.front(), SIGKILL), 0);
    ASSERT_EQ(::waitpid(watchers.front(), nullptr, 0), watchers.front());
    // Telling a watcher that is gone must not end this program (SIGPIPE).
    const pid_t second = StartShell("exec sleep 1000", fs::path(folder) / "second.out");
    ASSERT_GT(second, 0);
    {
        std::ofstream out(fs::path(folder) / "pids.tmp");
        out << first << " " << second << "\n";
    }
    fs::rename(fs::path(folder) / "pids.tmp", fs::path(folder) / "pids");
    for (;;)
        ::pause();
}

TEST(Children, AWatcherKilledFromOutsideIsReplacedAndEndsEveryGroup)
{
    TempFolder dir;
    ASSERT_FALSE(dir.path().empty());
    const pid_t helper = SpawnHelper(dir.path(), "LosesItsWatcherAndStartsMore");
    ASSERT_GT(helper, 0);
    const fs::path pidsFile = dir.path() / "pids";
    const bool started = WaitInFolder(dir.path(), [&] { return fs::exists(pidsFile) || Gone(helper); });
    int status = 0;
    if (Gone(helper)) {
        ::waitpid(helper, &status, 0);
        devtest::EndGroup(helper);
        FAIL() << "the helper ended" << (WIFSIGNALED(status) ? " on signal " + std::to_string(WTERMSIG(status)) : "")
               << ": " << std::ifstream(dir.path() / "helper.out").rdbuf();
    }
    ASSERT_TRUE(started);
    const std::vector<pid_t> pids = ReadPids(pidsFile);
    ASSERT_EQ(pids.size(), 2u);
    for (pid_t p : pids)
        EXPECT_FALSE(Gone(p)) << p;

    // The helper killed as a test run is: the new watcher ends both groups,
    // the one started before the old watcher was lost too.
    KillAndExpectChildrenGone(helper, pids);
}

// The process's start time in clock ticks after boot ("starttime" of
// /proc/<pid>/stat), 0 when it cannot be read.
std::uint64_t StartTicks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    return field.empty() ? 0 : std::stoull(field);
}

// Whether a SIGKILL reached the process: it is gone or a zombie, the signal
// waits in its pending sets, or its exit has begun (a kill() has marked all
// of this by the time it returns).
bool Signalled(pid_t pid)
{
    if (Gone(pid))
        return true;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::uint64_t killBit = std::uint64_t(1) << (SIGKILL - 1);
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
            if (std::stoull(line.substr(7), nullptr, 16) & killBit)
                return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return true;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 9 && fields >> field; ++i) {
    }
    constexpr unsigned long kExiting = 0x4; // PF_EXITING
    return !field.empty() && (std::stoul(field) & kExiting) != 0;
}

// A child's id given, once it was reaped, to another program's group: an
// EndGroup of the old child leaves that group alone. The other program is a
// process made here with that very id (clone3's set_tid, open to root).
TEST(Children, AnEndGroupLeavesAGroupThatTookTheEndedChildsId)
{
    TempFolder dir;
    ASSERT_FALSE(dir.path().empty());
    const pid_t old = StartShell("exec sleep 1000", dir.path() / "out");
    ASSERT_GT(old, 0);
    const std::uint64_t oldStart = StartTicks(old);
    ASSERT_NE(oldStart, 0u);
    ASSERT_EQ(::kill(old, SIGKILL), 0);
    ASSERT_EQ(::waitpid(old, nullptr, 0), old); // reaped before its EndGroup
    // Start times count clock ticks: the newcomer starts on a later one, as
    // a process given a reused id minutes later does.
    const long tick = ::sysconf(_SC_CLK_TCK);
    for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_BOOTTIME, &now);
        if (static_cast<std::uint64_t>(now.tv_sec) * tick + static_cast<std::uint64_t>(now.tv_nsec) / (1000000000 / tick) >
            oldStart)
            break;
        ::sched_yield();
    }

    struct CloneArgs {
        std::uint64_t flags, pidfd, child_tid, parent_tid, exit_signal, stack, stack_size, tls, set_tid,
            set_tid_size, cgroup;
    } args{};
    std::int64_t wanted = old;
    args.exit_signal = SIGCHLD;
    args.set_tid = reinterpret_cast<std::uintptr_t>(&wanted);
    args.set_tid_size = 1;
    const long other = ::syscall(SYS_clone3, &args, sizeof args);
    if (other == 0) {
        ::setpgid(0, 0);
        for (;;)
            ::pause();
    }
    if (other < 0)
        GTEST_SKIP() << "the id was taken meanwhile or clone3 refused it: " << std::strerror(errno);
    ASSERT_EQ(other, old);
    ::setpgid(static_cast<pid_t>(other), static_cast<pid_t>(other)); // the group exists before the EndGroup

    devtest::EndGroup(old);
    const bool spared = !Signalled(static_cast<pid_t>(other));
    ::kill(static_cast<pid_t>(other), SIGKILL);
    ::waitpid(static_cast<pid_t>(other), nullptr, 0);
    EXPECT_TRUE(spared) << "EndGroup killed the group that took the ended child's id";
}

// A child reaped without an EndGroup, its id then given to a new child of
// the test: an EndGroup of the new child ends it (the old record does not
// stand for it).
TEST(Children, AChildGivenTheIdOfAnEarlierOneIsEndedByItsEndGroup)
{
    TempFolder dir;
    ASSERT_FALSE(dir.path().empty());
    const pid_t old = StartShell("exec sleep 1000", dir.path() / "out");
    ASSERT_GT(old, 0);
    const std::uint64_t oldStart = StartTicks(old);
    ASSERT_EQ(::kill(old, SIGKILL), 0);
    ASSERT_EQ(::waitpid(old, nullptr, 0), old); // no EndGroup: its record stays
    const long tick = ::sysconf(_SC_CLK_TCK);
    for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_BOOTTIME, &now);
        if (static_cast<std::uint64_t>(now.tv_sec) * tick + static_cast<std::uint64_t>(now.tv_nsec) / (1000000000 / tick) >
            oldStart)
            break;
        ::sched_yield();
    }
    struct CloneArgs {
        std::uint64_t flags, pidfd, child_tid, parent_tid, exit_signal, stack, stack_size, tls, set_tid,
            set_tid_size, cgroup;
    } args{};
    std::int64_t wanted = old;
    args.exit_signal = SIGCHLD;
    args.set_tid = reinterpret_cast<std::uintptr_t>(&wanted);
    args.set_tid_size = 1;
    const long again = ::syscall(SYS_clone3, &args, sizeof args);
    if (again == 0) {
        devtest::InChild();
        for (;;)
            ::pause();
    }
    if (again < 0)
        GTEST_SKIP() << "the id was taken meanwhile or clone3 refused it: " << std::strerror(errno);
    devtest::Own(static_cast<pid_t>(again));
    devtest::EndGroup(static_cast<pid_t>(again));
    const bool ended = Signalled(static_cast<pid_t>(again));
    if (!ended)
        ::kill(static_cast<pid_t>(again), SIGKILL);
    ::waitpid(static_cast<pid_t>(again), nullptr, 0);
    EXPECT_TRUE(ended) << "the new child outlived its EndGroup";
}

TEST(Children, EndGroupEndsTheChildAndAllItStarted)
{
    TempFolder dir;
    ASSERT_FALSE(dir.path().empty());
    const pid_t pid = StartShell(Tree(dir.path()), dir.path() / "tree");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitInFolder(dir.path(), [&] { return ReadPids(dir.path() / "tree").size() == 3; }));
    const std::vector<pid_t> pids = ReadPids(dir.path() / "tree");
    EXPECT_EQ(pids[0], pid);
    devtest::EndGroup(pid);
    int status = 0;
    const bool ended = WaitGone(pid) && ::waitpid(pid, &status, 0) == pid;
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended) << "the child outlived EndGroup";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    for (pid_t p : pids)
        EXPECT_TRUE(WaitGone(p)) << "process " << p << " outlived EndGroup";
    for (pid_t p : pids)
        if (!Gone(p))
            ::kill(p, SIGKILL);
}

TEST(Children, SpawnAppliesTheFileActionsAndAnswersWhatFailed)
{
    TempFolder dir;
    ASSERT_FALSE(dir.path().empty());
    // A descriptor of the test's that the child must not get.
    const int held = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(held, 3);
    const fs::path out = dir.path() / "out";
    const pid_t pid = StartShell("echo started", out);
    ASSERT_GT(pid, 0);
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    devtest::EndGroup(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    EXPECT_EQ(text.str(), "started\n");

    // Descriptors from 3 up stay the test's.
    std::vector<std::string> args{"sh", "-c", "ls /proc/self/fd"};
    std::vector<char *> argv = Argv(args);
    devtest::ChildFiles files;
    files.Open(1, out.string(), O_WRONLY | O_TRUNC);
    files.CloseFrom3();
    pid_t lister = -1;
    ASSERT_EQ(devtest::Spawn(&lister, "sh", files, argv.data(), environ, true), 0);
    ASSERT_EQ(::waitpid(lister, &status, 0), lister);
    devtest::EndGroup(lister);
    std::ifstream listing(out);
    std::vector<int> fds;
    for (int fd = 0; listing >> fd;)
        fds.push_back(fd);
    for (int fd : fds)
        EXPECT_TRUE(fd <= 3) << "descriptor " << fd << " reached the child"; // 3: ls's own listing
    ::close(held);

    // A program that is not there, or a file that cannot be opened: the
    // error, and no child left.
    pid_t none = -1;
    EXPECT_EQ(devtest::Spawn(&none, (dir.path() / "missing").string(), {}, argv.data(), environ), ENOENT);
    EXPECT_EQ(none, -1);
    EXPECT_EQ(devtest::Spawn(&none, "no-such-program-anywhere", {}, argv.data(), environ, true), ENOENT);
    devtest::ChildFiles bad;
    bad.Open(1, (dir.path() / "no" / "folder").string(), O_WRONLY);
    EXPECT_EQ(devtest::Spawn(&none, "sh", bad, argv.data(), environ, true), ENOENT);
    EXPECT_EQ(none, -1);
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), 0) << "a child that never ran was left unreaped";
}
