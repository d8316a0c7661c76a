// A network namespace made by a test, holding a peer reached over a veth
// pair: for peers that must stop answering, which loopback cannot show.
// Needs root (or CAP_NET_ADMIN) and the "ip" tool; tests skip without them.
#pragma once

#include <devtest/children.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace nettest {

inline bool Run(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    devtest::ChildFiles files;
    files.Open(1, "/dev/null", O_WRONLY);
    files.Open(2, "/dev/null", O_WRONLY);
    pid_t pid = 0;
    if (devtest::Spawn(&pid, args[0], files, argv.data(), environ, true) != 0)
        return false;
    int status = 0;
    const bool reaped = waitpid(pid, &status, 0) == pid;
    devtest::EndGroup(pid);
    if (!reaped)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs fn on a new thread that joined the network namespace at `path`
// (/var/run/netns/<name>) and waits for it; false when it could not join.
inline bool RunInNamespace(const std::string &path, const std::function<void()> &fn)
{
    bool joined = false;
    std::thread inside([&] {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        joined = ::setns(fd, CLONE_NEWNET) == 0;
        ::close(fd);
        if (joined)
            fn();
    });
    inside.join();
    return joined;
}

// A veth pair: this side in the test's namespace, the peer in a namespace of
// its own. Names and the /30 subnet derive from the process id.
class PeerNamespace {
public:
    PeerNamespace()
    {
        const unsigned pid = static_cast<unsigned>(::getpid());
        name_ = "plexa-icmp-" + std::to_string(pid);
        hostIf_ = "pxa" + std::to_string(pid % 1000000);
        peerIf_ = "pxb" + std::to_string(pid % 1000000);
        const std::string net = "10.213." + std::to_string((pid >> 6) % 250) + ".";
        hostIp_ = net + std::to_string((pid % 64) * 4 + 1);
        peerIp_ = net + std::to_string((pid % 64) * 4 + 2);
        ok_ = Run({"ip", "netns", "add", name_}) &&
              Run({"ip", "link", "add", hostIf_, "type", "veth", "peer", "name", peerIf_}) &&
              Run({"ip", "link", "set", peerIf_, "netns", name_}) &&
              Run({"ip", "addr", "add", hostIp_ + "/30", "dev", hostIf_}) &&
              Run({"ip", "link", "set", hostIf_, "up"}) &&
              InNs({"ip", "addr", "add", peerIp_ + "/30", "dev", peerIf_}) &&
              InNs({"ip", "link", "set", peerIf_, "up"}) && InNs({"ip", "link", "set", "lo", "up"});
    }
    ~PeerNamespace()
    {
        Run({"ip", "link", "del", hostIf_});
        Run({"ip", "netns", "del", name_});
    }

    bool ok() const { return ok_; }
    const std::string &peerIp() const { return peerIp_; }
    const std::string &hostIp() const { return hostIp_; }
    const std::string &peerInterface() const { return peerIf_; }
    bool InNs(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"ip", "netns", "exec", name_});
        return Run(args);
    }
    bool Sysctl(const std::string &path, const std::string &value) const
    {
        return InNs({"sh", "-c", "echo '" + value + "' > /proc/sys/net/ipv4/" + path});
    }
    std::string Path() const { return "/var/run/netns/" + name_; }

    // Runs fn on a thread that joined the namespace; false when it could not join.
    bool RunInside(const std::function<void()> &fn) const { return RunInNamespace(Path(), fn); }

private:
    std::string name_, hostIf_, peerIf_, hostIp_, peerIp_;
    bool ok_ = false;
};

} // namespace nettest
