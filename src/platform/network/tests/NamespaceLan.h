// A "LAN of two namespaces" for tests of peers on fixed ports and of
// broadcasts: two network namespaces that the test makes, "lib" (the code
// under test) and "dev" (simulated devices), joined by a veth pair per
// network. The lib side has a default route over the first network, so a
// broadcast to 255.255.255.255 leaves through it and reaches the dev side.
// Nothing is added to the namespace the test runs in.
//
// Network n uses 10.77.n.0/24: the lib end is 10.77.n.1, the dev end
// 10.77.n.2, and further device addresses 10.77.n.3 ... on demand. These
// addresses exist only inside the two namespaces.
//
// Needs root (or CAP_NET_ADMIN) and the "ip" tool; ok() is false otherwise
// and the test should skip. Names are unique per instance.
//
// A socket belongs to the namespace of the thread that opens it, and a
// thread or child process to that of the thread that starts it: run code
// that opens sockets or starts threads through RunInLib / RunInDev.
#pragma once

#include "NamespaceSupport.h"

#include <atomic>
#include <string>
#include <vector>

namespace nettest {

class NamespaceLan {
public:
    // `networks`: veth pairs (1 or 2); `deviceAddresses`: addresses on the
    // dev end of each network (10.77.n.2 upward).
    explicit NamespaceLan(int networks = 1, int deviceAddresses = 1)
    {
        static std::atomic<unsigned> counter{0};
        const unsigned pid = static_cast<unsigned>(::getpid());
        const unsigned n = counter++;
        tag_ = std::to_string(pid % 100000) + "x" + std::to_string(n);
        lib_ = "plexa-lib-" + tag_;
        dev_ = "plexa-dev-" + tag_;
        ok_ = Run({"ip", "netns", "add", lib_});
        libMade_ = ok_;
        ok_ = ok_ && Run({"ip", "netns", "add", dev_});
        devMade_ = ok_;
        ok_ = ok_ && Run({"ip", "-n", lib_, "link", "set", "lo", "up"}) &&
              Run({"ip", "-n", dev_, "link", "set", "lo", "up"});
        for (int net = 0; ok_ && net < networks; ++net) {
            const std::string a = LibInterface(net), b = "vd" + std::to_string(net) + tag_;
            ok_ = Run({"ip", "-n", lib_, "link", "add", a, "type", "veth", "peer", "name", b, "netns", dev_}) &&
                  Run({"ip", "-n", lib_, "addr", "add", LibIp(net) + "/24", "dev", a}) &&
                  Run({"ip", "-n", lib_, "link", "set", a, "up"}) && Run({"ip", "-n", dev_, "link", "set", b, "up"});
            for (int host = 0; ok_ && host < deviceAddresses; ++host)
                ok_ = Run({"ip", "-n", dev_, "addr", "add", DevIp(net, host) + "/24", "dev", b});
            if (ok_ && net == 0)
                ok_ = Run({"ip", "-n", lib_, "route", "add", "default", "dev", a});
        }
    }
    ~NamespaceLan()
    {
        if (libMade_)
            Run({"ip", "netns", "del", lib_});
        if (devMade_)
            Run({"ip", "netns", "del", dev_});
    }
    NamespaceLan(const NamespaceLan &) = delete;
    NamespaceLan &operator=(const NamespaceLan &) = delete;

    bool ok() const { return ok_; }
    static std::string LibIp(int net = 0) { return "10.77." + std::to_string(net) + ".1"; }
    static std::string DevIp(int net = 0, int host = 0) { return "10.77." + std::to_string(net) + "." + std::to_string(2 + host); }
    std::string LibInterface(int net = 0) const { return "vl" + std::to_string(net) + tag_; }
    const std::string &LibName() const { return lib_; }
    const std::string &DevName() const { return dev_; }

    // Runs fn on a thread inside the namespace; false when it could not join.
    bool RunInLib(const std::function<void()> &fn) const { return RunIn(lib_, fn); }
    bool RunInDev(const std::function<void()> &fn) const { return RunIn(dev_, fn); }
    // Runs a command inside a namespace.
    bool InLib(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"ip", "netns", "exec", lib_});
        return Run(args);
    }

private:
    static bool RunIn(const std::string &name, const std::function<void()> &fn)
    {
        return RunInNamespace("/var/run/netns/" + name, fn);
    }

    std::string tag_, lib_, dev_;
    bool ok_ = false, libMade_ = false, devMade_ = false;
};

} // namespace nettest
