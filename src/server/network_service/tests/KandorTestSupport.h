// Test support of the network service: a temporary folder, the real Kandor
// program run as a child process from a copy in that folder (its
// "config.ini", logs, lock and pipe stay there), and waiting for events.
#pragma once

#include <QSV_CommonHelper/ServiceAuth.h>
#include <devtest/children.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace kandortest {

namespace fs = std::filesystem;

inline bool WaitFor(const std::function<bool()> &done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

class TempDir {
public:
    TempDir()
    {
        static int n = 0;
        path_ = fs::temp_directory_path() /
                ("kandor-test-" + std::to_string(::getpid()) + "-" + std::to_string(n++) + "-" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 100000));
        fs::create_directories(path_);
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path &path() const { return path_; }

private:
    fs::path path_;
};

// Where log lines of the library go between tests (never beside the test
// program): one folder per test process, removed at its end.
inline const fs::path &TestLogFolder()
{
    static TempDir *dir = new TempDir; // kept to the end of the process
    static struct Remove {
        ~Remove()
        {
            std::error_code ec;
            fs::remove_all(dir->path(), ec);
        }
    } remove;
    return dir->path();
}

// The secret of the services that a service of `folder` made or read at its
// start (what the system's own clients present).
inline std::string ServiceSecret(const fs::path &folder)
{
    return serviceauth::ReadServiceSecret(folder.wstring() + L"/");
}

inline std::string ReadFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every day file of the service in `folder`, concatenated in name order.
inline std::string ReadDayLogs(const fs::path &folder)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto &e : fs::recursive_directory_iterator(folder, ec))
        if (e.path().extension() == ".log")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::string all;
    for (const auto &f : files)
        all += ReadFile(f);
    return all;
}

// The real program from a copy in its own folder.
class ChildService {
public:
    explicit ChildService(const std::string &config = "[KANDOR]\nShowConflictCaution=1\n[SEGMENT]\nNum=-1\n")
    {
        exe_ = dir_.path() / "Kandor";
        fs::copy_file(fs::path(PLEXA_RUNTIME_DIR) / "Kandor", exe_);
        if (!config.empty())
            std::ofstream(dir_.path() / "config.ini") << config;
    }
    ~ChildService() { Stop(); }

    const fs::path &Folder() const { return dir_.path(); }

    // Starts "Kandor <args>"; output goes to out.txt in the folder. The
    // program leads a process group the test owns (see Stop).
    void Start(const std::vector<std::string> &args = {"-d"})
    {
        pid_ = Spawn(args, dir_.path() / "out.txt", O_APPEND, {"INVOCATION_ID="});
    }
    // Starts and waits until the command port answers connections.
    bool StartAndWait(const std::vector<std::string> &args = {"-d"})
    {
        Start(args);
        return WaitFor([&] { return Log().find("CTVKServerIpRequest::Init") != std::string::npos || Exited(); },
                       15000) &&
               !Exited();
    }
    bool Exited()
    {
        if (pid_ <= 0)
            return true;
        if (!Reap(pid_, status_))
            return false;
        pid_ = -1;
        return true;
    }
    // Waits for the program to end by itself; its exit status, -1 on time-out.
    int WaitExit(int timeoutMs)
    {
        if (!WaitFor([&] { return Exited(); }, timeoutMs))
            return -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }
    // SIGTERM and wait; the exit status.
    int Stop()
    {
        if (pid_ > 0 && !Exited()) {
            ::kill(pid_, SIGTERM);
            if (WaitExit(20000) < 0) {
                devtest::EndGroup(pid_);
                WaitExit(5000);
            }
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }
    // Runs the same copy once more and waits (bounded) for it: exit status
    // and what it wrote.
    int RunAgain(const std::vector<std::string> &args, std::string &output)
    {
        const fs::path outFile = dir_.path() / "again.txt";
        const pid_t pid = Spawn(args, outFile, O_TRUNC, {"LANG=C", "LC_ALL=", "LC_MESSAGES="});
        int status = 0;
        if (pid <= 0)
            return -1;
        if (!WaitFor([&] { return Reap(pid, status); }, 15000)) {
            devtest::EndGroup(pid);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        output = ReadFile(outFile);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Log() const { return ReadDayLogs(dir_.path()); }
    std::string Output() const { return ReadFile(dir_.path() / "out.txt"); }

private:
    // The copy with args, in a process group of its own, output to out
    // (opened with openFlag besides O_WRONLY | O_CREAT), the runtime's
    // libraries found and the environment changed by change ("NAME=value"
    // sets, "NAME=" unsets); its id, -1 when it could not start.
    pid_t Spawn(const std::vector<std::string> &args, const fs::path &out, int openFlag,
                const std::vector<std::string> &change)
    {
        std::vector<std::string> set = change;
        set.push_back(std::string("LD_LIBRARY_PATH=") + PLEXA_RUNTIME_DIR);
        std::vector<std::string> envStore;
        for (char **e = environ; *e; ++e) {
            const std::string entry(*e);
            bool replaced = false;
            for (const std::string &c : set)
                replaced = replaced || entry.compare(0, c.find('=') + 1, c, 0, c.find('=') + 1) == 0;
            if (!replaced)
                envStore.push_back(entry);
        }
        for (const std::string &c : set)
            if (c.back() != '=')
                envStore.push_back(c);
        std::vector<char *> env;
        for (std::string &e : envStore)
            env.push_back(e.data());
        env.push_back(nullptr);
        std::vector<std::string> copy = args;
        std::string exe = exe_.string();
        std::vector<char *> argv{exe.data()};
        for (std::string &a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        devtest::ChildFiles files;
        files.Open(0, "/dev/null", O_RDONLY);
        files.Open(1, out.string(), O_WRONLY | O_CREAT | openFlag, 0600);
        files.Dup2(1, 2);
        pid_t pid = -1;
        return devtest::Spawn(&pid, exe, files, argv.data(), env.data()) == 0 ? pid : -1;
    }

    // True once pid ended, with its status; whatever it left in its group is
    // ended first, while the group's id is still its own.
    static bool Reap(pid_t pid, int &status)
    {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
            return false;
        devtest::EndGroup(pid);
        return ::waitpid(pid, &status, 0) == pid;
    }

    TempDir dir_;
    fs::path exe_;
    pid_t pid_ = -1;
    int status_ = 0;
};

// A hook of the service (a cube's departure) that a test holds back on the
// service's thread while `hold` is set; `holding` once it waits. The hook may
// outlive the test's body on that thread: its state is shared.
struct HookHold {
    std::mutex mu;
    std::condition_variable cv;
    bool hold = false, holding = false;
    // Sets `hold`; false lets a held hook go.
    void Set(bool on)
    {
        {
            std::lock_guard lk(mu);
            hold = on;
        }
        cv.notify_all();
    }
};

// Lets a held hook go at the end of the test's body, whatever its outcome.
struct HookRelease {
    std::shared_ptr<HookHold> state;
    ~HookRelease() { state->Set(false); }
};

} // namespace kandortest
