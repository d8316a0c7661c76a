// The processes a test starts, owned by the test whatever becomes of it.
//
// Each child leads a process group of its own, which holds whatever the
// child starts in turn. The groups are registered with a watcher: a small
// process forked on first use that waits on a pipe only the test holds and,
// when the pipe closes (the test ended: normally, by a failed assertion, an
// exception, abort, or SIGKILL from outside), kills every group still
// registered. A fixture ends its child's group itself with EndGroup on every
// path (its destructor), which also takes the group off the watcher's list.
//
//   pid_t pid;  devtest::ChildFiles files;  files.Open(1, out, O_WRONLY | O_CREAT, 0600);
//   devtest::Spawn(&pid, exe, files, argv, envp);   // instead of posix_spawn
//   ...
//   devtest::EndGroup(pid);  waitpid(pid, nullptr, 0);
//
// A child started by fork calls devtest::InChild() first, its parent
// devtest::Own(pid) after; a QProcess is started with devtest::StartOwned.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace devtest {

// What a spawned child does to its descriptors before the program runs, in
// the order given (as the posix_spawn file actions).
class ChildFiles {
public:
    void Dup2(int from, int to) { actions_.push_back({Kind::Dup2, from, to, {}, 0, 0}); }
    void Open(int fd, std::string path, int flags, mode_t mode = 0)
    {
        actions_.push_back({Kind::Open, -1, fd, std::move(path), flags, mode});
    }
    void Close(int fd) { actions_.push_back({Kind::Close, fd, -1, {}, 0, 0}); }
    // Descriptors from 3 up are not handed on (the test's sockets stay the
    // test's: a listener held by a child could not be opened again).
    void CloseFrom3() { closeFrom3_ = true; }

private:
    friend int Spawn(pid_t *, const std::string &, const ChildFiles &, char *const[], char *const[], bool);
    enum class Kind { Dup2, Open, Close };
    struct Action {
        Kind kind;
        int from, to;
        std::string path;
        int flags;
        mode_t mode;
    };
    std::vector<Action> actions_;
    bool closeFrom3_ = false;
};

// Starts path (looked up on PATH when search) as an owned child; 0 or the
// errno of what failed (the program not found, not executable ...), as
// posix_spawn answers. *pid is the child's id, also its group's.
int Spawn(pid_t *pid, const std::string &path, const ChildFiles &files, char *const argv[], char *const envp[],
          bool search = false);

// In a child just forked (async-signal-safe), before exec or before the
// test's code it runs: leads a group of its own. (No parent-death signal: it would follow the starting thread,
// not the test, and a child started from a worker thread would end with it.)
void InChild() noexcept;

// The parent-death signal SIGKILL, for a program whose children are started
// from its main thread (a stand-in daemon): they end when it ends.
void DieWithParent() noexcept;

// In the parent once the child runs: the child's group is ended with the test.
void Own(pid_t pid);

// Kills the child's group (the child and all it started) and takes it off
// the watcher's list; the caller still reaps the child. A group ended before,
// or whose id another process took since the child was reaped (ids wrap
// within minutes on a busy machine), is not signalled; neither does the
// watcher signal such a group when the test ends.
void EndGroup(pid_t pid);

// The child modifier of a QProcess (InChild).
std::function<void()> ChildSetup();

// Starts a QProcess as an owned child: start(args...), waited for up to
// timeoutMs, then Own. Its id (kept by the caller for EndGroup: a QProcess
// forgets it once the child ended), 0 when it did not start.
template <class Process, class... Args>
pid_t StartOwned(Process &process, int timeoutMs, Args &&...args)
{
    process.setChildProcessModifier(ChildSetup());
    process.start(std::forward<Args>(args)...);
    if (!process.waitForStarted(timeoutMs))
        return 0;
    const auto pid = static_cast<pid_t>(process.processId());
    Own(pid);
    return pid;
}

} // namespace devtest
