// Runs the real executable for the integration tests (see service_process.h).
#include "service_process.h"
#include "wire_client.h"

#include <devtest/children.h>
#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cerrno>
#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace fs = std::filesystem;

namespace qsvtest {

void ServiceProcess::PrepareRuntime(const TempDir &dir, bool withLedLibrary)
{
    const fs::path bin = PLEXA_RUNTIME_DIR;
    fs::copy_file(bin / "QSV_Service", dir.path() / "QSV_Service", fs::copy_options::overwrite_existing);
    // Shared libraries, and the database's schema script (a first start
    // creates the resource database from the script beside the program).
    for (const auto &e : fs::directory_iterator(bin)) {
        const std::string name = e.path().filename().string();
        if (!withLedLibrary && name == "QSV_SendingBoxSDK.so")
            continue;
        if (e.is_regular_file() && (name.find(".so") != std::string::npos || e.path().extension() == ".sql"))
            fs::copy_file(e.path(), dir.path() / name, fs::copy_options::overwrite_existing);
    }
    if (withLedLibrary && fs::exists(bin / "LEDSDK_XML"))
        fs::copy(bin / "LEDSDK_XML", dir.path() / "LEDSDK_XML",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The resource manager's start needs its database plug-in beside the program.
    fs::copy(bin / "ResDB", dir.path() / "ResDB", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The inter-system link only where a test asks for it (MasterRun::extraResDB):
    // it would stand beside the tests' own "INTERTVK." plug-in.
    std::error_code noLink;
    fs::remove(dir.path() / "ResDB" / "QSV_InterPlexa.so", noLink);
    // The protocol descriptions the described-processor driver reads beside itself.
    if (fs::exists(bin / "ProcessorProtocol"))
        fs::copy(bin / "ProcessorProtocol", dir.path() / "ProcessorProtocol",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

namespace {

// The shipped configuration files, beside this folder in the source tree.
fs::path ShippedConfigDir() { return fs::path(__FILE__).parent_path().parent_path() / "config"; }

} // namespace

void ServiceProcess::PrepareDefaultRuntime(const TempDir &dir)
{
    PrepareRuntime(dir, true);
    const fs::path bin = PLEXA_RUNTIME_DIR;
    for (const char *folder : {"DevCtrlPlugins", "PTZControl"})
        if (fs::exists(bin / folder))
            fs::copy(bin / folder, dir.path() / folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const fs::path config = ShippedConfigDir();
    for (const char *file : {"SERVERCONFIG.xml", "processor.xml", "config.ini"})
        fs::copy_file(config / file, dir.path() / file, fs::copy_options::overwrite_existing);
}

void ServiceProcess::WriteDefaultConfig(const TempDir &dir, int port)
{
    std::string text = ReadFile(ShippedConfigDir() / "ServiceMgrConfig.xml");
    const std::string shipped = "tcp://0.0.0.0:8989";
    const std::size_t at = text.find(shipped);
    if (at != std::string::npos)
        text.replace(at, shipped.size(), "tcp://127.0.0.1:" + std::to_string(port));
    WriteFile(dir.path() / "ServiceMgrConfig.xml", text);
}

void ServiceProcess::CopyExecutable(const TempDir &dir, const std::string &executable)
{
    const fs::path bin = PLEXA_RUNTIME_DIR;
    fs::copy_file(bin / executable, dir.path() / executable, fs::copy_options::overwrite_existing);
}

void ServiceProcess::WriteConfig(const TempDir &dir, int port, const std::string &extraServerItems,
                                 const std::string &extraMgrItems)
{
    WriteFile(dir.path() / "ServiceMgrConfig.xml",
              "<?xml version=\"1.0\"?><result><config><item oid=\"MASTER_SRV_INIT_STATUS\" value=\"x\"/>"
              "<item oid=\"SERVERIP\"><serverip><item>tcp://127.0.0.1:" +
                  std::to_string(port) + "</item></serverip></item>" + extraMgrItems + "</config></result>");
    WriteFile(dir.path() / "SERVERCONFIG.xml",
              "<?xml version=\"1.0\"?><result><config><item oid=\"LastRunStatus\" value=\"0\"/>" + extraServerItems +
                  "</config></result>");
}

ServiceProcess::ServiceProcess(const TempDir &dir, const std::string &name, const std::string &executable)
    : m_dir(dir), m_outFile((dir.path() / (name + ".out")).string()), m_executable(executable)
{}

ServiceProcess::~ServiceProcess()
{
    if (m_pid > 0) {
        // The service and whatever it started.
        devtest::EndGroup(m_pid);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_stdin >= 0)
        ::close(m_stdin);
}

bool ServiceProcess::Start(const std::string &extraArg)
{
    std::vector<std::string> args;
    if (!extraArg.empty())
        args.push_back(extraArg);
    return StartWith(args);
}

bool ServiceProcess::StartWith(const std::vector<std::string> &args, const std::vector<std::string> &extraEnv)
{
    if (m_stdin >= 0) { // a restart after the previous run ended
        ::close(m_stdin);
        m_stdin = -1;
    }
    if (m_pid > 0) {
        // An earlier run nobody reaped (it failed on its ports, never wrote
        // its banner, or was killed without a wait): it and what it started
        // go now, never left behind when m_pid names the new run.
        devtest::EndGroup(m_pid);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    m_signalled = false; // a signal sent to an earlier run says nothing of this one
    if (const std::string refused = TestSystemRefusal(args, extraEnv); !refused.empty()) {
        WriteFile(m_outFile, refused + "\n");
        return false;
    }
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return false;
    devtest::ChildFiles files;
    files.Dup2(pipeFds[0], 0);
    files.Close(pipeFds[1]);
    files.Open(1, m_outFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    files.Dup2(1, 2);
    // The child inherits none of the test's sockets: a simulator's listener
    // held open by a service process could not be opened again by the test.
    files.CloseFrom3();
    const std::string exe = (m_dir.path() / m_executable).string();
    std::vector<char *> argv = {const_cast<char *>(exe.c_str())};
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // Not started by systemd: make sure the child does not think so. An
    // entry of extraEnv replaces the inherited one of its name (a program
    // reads the first of two names alike, the inherited one).
    std::vector<std::string> replaced = {"INVOCATION_ID=", "XDG_DATA_HOME="};
    for (const std::string &e : extraEnv)
        replaced.push_back(e.substr(0, e.find('=') + 1));
    std::vector<std::string> envStore;
    std::vector<char *> env;
    for (char **e = environ; *e; ++e) {
        const std::string entry(*e);
        if (std::none_of(replaced.begin(), replaced.end(),
                         [&](const std::string &name) { return entry.rfind(name, 0) == 0; }))
            env.push_back(*e);
    }
    // The service's log files go into the test's folder.
    envStore.reserve(extraEnv.size() + 1);
    envStore.push_back("XDG_DATA_HOME=" + m_dir.path().string());
    for (const std::string &e : extraEnv)
        envStore.push_back(e);
    for (std::string &e : envStore)
        env.push_back(e.data());
    env.push_back(nullptr);
    // Its own process group, ended with the test should this object never be.
    const int rc = devtest::Spawn(&m_pid, exe, files, argv.data(), env.data());
    ::close(pipeFds[0]);
    m_stdin = pipeFds[1];
    return rc == 0;
}

std::string ServiceProcess::Output() const { return ReadFile(m_outFile); }

bool ServiceProcess::WaitForOutput(const std::string &text, int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Output().find(text) != std::string::npos)
            return true;
        // A service that ended writes nothing more.
        if (Ended())
            return Output().find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool ServiceProcess::Ended() const
{
    if (m_pid <= 0)
        return true;
    // Asked without reaping it: WaitExit still reads its exit code.
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

bool ServiceProcess::WaitEnded(int timeoutMs) const
{
    if (Ended())
        return true;
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, m_pid, 0));
    if (fd < 0)
        return Ended();
    pollfd p{fd, POLLIN, 0};
    // The pidfd turns readable when the process ends.
    while (::poll(&p, 1, timeoutMs) < 0 && errno == EINTR) {
    }
    ::close(fd);
    return Ended();
}

bool ServiceProcess::Type(const std::string &keys)
{
    if (m_stdin < 0)
        return false;
    // A service that ended closed its end of the pipe: the write would raise
    // SIGPIPE and end the whole test program. The signal is held back on this
    // thread for the write and taken off again if the write raised it.
    sigset_t pipeOnly, before;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeOnly, &before);
    const bool wasPending = [&] {
        sigset_t pending;
        return ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }();
    const ssize_t n = ::write(m_stdin, keys.data(), keys.size());
    if (n < 0 && errno == EPIPE && !wasPending) {
        const timespec none{0, 0};
        ::sigtimedwait(&pipeOnly, nullptr, &none);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return n == static_cast<ssize_t>(keys.size());
}

bool ServiceProcess::Kill(int signal)
{
    if (m_pid <= 0 || ::kill(m_pid, signal) != 0)
        return false;
    m_signalled = true;
    return true;
}

int ServiceProcess::UnaskedEndSignal() const
{
    if (m_pid <= 0 || m_signalled)
        return 0;
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == 0)
        return 0;
    return info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED ? info.si_status : 0;
}

int ServiceProcess::WaitExit(int timeoutMs)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_pid > 0 && std::chrono::steady_clock::now() < deadline) {
        if (Ended()) {
            // What it left running goes with it, while its group id is still its own.
            devtest::EndGroup(m_pid);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1000;
}

namespace {

// The socket inodes of the listening TCP sockets (IPv4 and IPv6) on port, as
// the process sees them: its own tables, since a service may run in a network
// namespace of the test's (/proc/net is the test's main thread's namespace).
std::set<std::string> ListeningInodes(pid_t pid, int port)
{
    std::set<std::string> inodes;
    const std::string net = "/proc/" + std::to_string(pid) + "/net/";
    for (const char *table : {"tcp", "tcp6"}) {
        std::ifstream in(net + table);
        std::string line;
        std::getline(in, line); // the header
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
                  inode))
                continue;
            const auto colon = local.rfind(':');
            if (state != "0A" || colon == std::string::npos)
                continue;
            if (std::strtol(local.c_str() + colon + 1, nullptr, 16) == port)
                inodes.insert(inode);
        }
    }
    return inodes;
}

bool HoldsListener(pid_t pid, int port)
{
    const std::set<std::string> inodes = ListeningInodes(pid, port);
    if (inodes.empty())
        return false;
    std::error_code ec;
    for (const auto &fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code ec2;
        const std::string target = fs::read_symlink(fd.path(), ec2).string();
        if (target.rfind("socket:[", 0) == 0 && inodes.count(target.substr(8, target.size() - 9)))
            return true;
    }
    return false;
}

} // namespace

bool ServiceProcess::WaitListening(const std::vector<int> &ports, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!Ended()) {
        bool all = true;
        for (int port : ports)
            all = all && HoldsListener(m_pid, port);
        if (all)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

int LaunchOnFreePorts(const std::function<ServiceProcess *(int port)> &launch)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = FreePortPair();
        if (port == 0)
            return 0;
        // A master that could not open its listeners on these ports (another
        // program took one) ends without its banner: the next try gets new
        // ports.
        ServiceProcess *service = launch(port);
        if (!service)
            continue;
        if (service->WaitListening({port, port + 1}, 10000))
            return port;
        service->Kill(SIGKILL);
        service->WaitExit(20000);
    }
    return 0;
}

std::string ConfigValue(const fs::path &file, const std::string &key)
{
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str()))
        return "<unreadable>";
    for (pugi::xml_node item : doc.child("result").child("config").children("item"))
        if (key == item.attribute("oid").value())
            return item.attribute("value").value();
    return "<missing>";
}

} // namespace qsvtest
