// The end-to-end tests' fixture: the real master in a temporary runtime
// folder on free loopback ports (it can be stopped, killed and started again
// on the same ports), the library initialised with its two receivers, and
// small helpers over the raw request export. Shared by the test files of
// this folder; the receivers' record is Seen.h's.
#pragma once

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResultCodes.h>
#include <QCL_PlexaProtocolHelper/Transport.h>

#include "Seen.h"
#include "master_client.h"
#include "service_process.h"
#include "test_support.h"
#include "wire_client.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using plexa::protocol::kModuleProtocol;
using plexa::protocol::MakeResult;
using qsvtest::Master;

inline const wchar_t *kAdmin = L"admin";
inline const wchar_t *kAdminPwd = L"482957"; // the seeded administrator's (see the master's tests)

inline constexpr std::uint64_t kLost = MakeResult(kModuleProtocol, plexa::protocol::kStatusConnectionLost);

// How long a test waits for an answer or an event, in ms.
inline constexpr unsigned kWaitMs = 10000;

// Window messages the master pushes: opened, moved, closed.
inline constexpr std::uint32_t kMsgOpenWnd = 0x10201;
inline constexpr std::uint32_t kMsgMoveWnd = 0x10202;
inline constexpr std::uint32_t kMsgCloseWnd = 0x10203;

inline std::string Narrow(const std::wstring &w) { return pugi::as_utf8(w); }

// A resource record of that type, id and name.
template <class T> std::shared_ptr<T> Make(int type, const std::wstring &oid, const std::wstring &name)
{
    auto r = std::make_shared<T>();
    r->type = type;
    r->oid = oid;
    r->name = name;
    return r;
}

// The resource of that id in a list; null when it holds none.
inline const TVK_RESOURCE *Find(const TVK_RESOURCE_LIST &list, const std::wstring &oid)
{
    for (const auto &r : list)
        if (r && r->oid == oid)
            return r.get();
    return nullptr;
}

inline void OnConnectEvent(unsigned status, unsigned module, const char *, int)
{
    std::lock_guard<std::mutex> g(g_seen.lock);
    g_seen.connects.push_back({status, module});
    g_seen.changed.notify_all();
}

template <class Pred> bool WaitSeen(Pred pred, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> g(g_seen.lock);
    return g_seen.changed.wait_for(g, timeout, [&] { return pred(); });
}

// Waits until the library reported a connection failure (a non-zero status).
inline bool WaitConnectFailure(std::chrono::milliseconds timeout)
{
    return WaitSeen(
        [] {
            for (const auto &e : g_seen.connects)
                if (e.status != 0)
                    return true;
            return false;
        },
        timeout);
}

// The callbacks' record as text, for failure messages (call with the lock held).
inline std::string Describe()
{
    std::string out = "connect events:";
    for (const auto &e : g_seen.connects)
        out += " " + std::to_string(e.status) + "/" + std::to_string(e.module);
    out += "; pushed codes:";
    for (const auto &p : g_seen.pushed)
        out += " " + std::to_string(p.code);
    return out + "\n";
}

inline std::vector<ConnectEvent> Failures()
{
    std::lock_guard<std::mutex> g(g_seen.lock);
    std::vector<ConnectEvent> out;
    for (const auto &e : g_seen.connects)
        if (e.status != 0)
            out.push_back(e);
    return out;
}

// The master in a temporary runtime folder; it can be stopped, killed and
// started again in the same folder on the same ports.
class MasterProcess {
public:
    bool Start(const std::string &extraServerItems)
    {
        qsvtest::ServiceProcess::PrepareRuntime(dir, withLedLibrary);
        for (const auto &lib : extraResDB) {
            std::error_code ec;
            if (!fs::copy_file(lib, dir.path() / "ResDB" / lib.filename(), fs::copy_options::overwrite_existing, ec))
                return false;
        }
        // As the master tests seed: statements appended to the schema script,
        // run when the first start creates the resource database.
        if (!seedSql.empty()) {
            std::ofstream schema(dir.path() / "QSV_Database.sql", std::ios::app | std::ios::binary);
            schema << "\n" << seedSql << "\n";
            if (!schema)
                return false;
        }
        // Another program (a master of a test running alongside) can bind a
        // port chosen free before this master does: such a master is
        // replaced on new ports, so the test never talks to the other.
        port = qsvtest::LaunchOnFreePorts([&](int p) -> qsvtest::ServiceProcess * {
            qsvtest::ServiceProcess::WriteConfig(dir, p, extraServerItems, mgrItems);
            return Launch() ? service.get() : nullptr;
        });
        return port != 0;
    }
    bool Launch()
    {
        service = std::make_unique<qsvtest::ServiceProcess>(dir, "service" + std::to_string(++runs));
        return service->Start() && service->WaitForOutput("Press q or Q to exit.", 30000);
    }
    // SIGKILL and reaped (the helper's destructor).
    void Kill() { service.reset(); }
    // The id of the process started from this folder's executable.
    pid_t Pid() const
    {
        const fs::path exe = dir.path() / "QSV_Service";
        std::error_code ec;
        for (const auto &e : fs::directory_iterator("/proc", ec)) {
            const std::string name = e.path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::error_code ec2;
            if (fs::read_symlink(e.path() / "exe", ec2) == exe)
                return pid_t(std::stol(name));
        }
        return -1;
    }
    bool Signal(int sig) const
    {
        const pid_t pid = Pid();
        return pid > 0 && ::kill(pid, sig) == 0;
    }
    // SIGSTOP, then wait until every thread of the master shows as stopped:
    // a thread still running could yet answer a request sent after the signal.
    bool Stop() const
    {
        const pid_t pid = Pid();
        if (pid <= 0 || ::kill(pid, SIGSTOP) != 0)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            bool all = true;
            std::error_code ec;
            for (const auto &t : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
                const std::string stat = qsvtest::ReadFile(t.path() / "stat");
                const auto paren = stat.rfind(')');
                if (paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] != 'T')
                    all = false;
            }
            if (all && !ec)
                return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    ~MasterProcess()
    {
        if (service) {
            Signal(SIGCONT);
            service->Type("q");
            service->WaitExit(20000);
        }
    }

    qsvtest::TempDir dir;
    int port = 0;
    std::unique_ptr<qsvtest::ServiceProcess> service;
    // SQL run after the schema when the master creates its database (set
    // before Start): walls, users and records a test needs up front.
    std::string seedSql;
    // Items added to ServiceMgrConfig.xml (set before Start): the settings of
    // the services that run beside the master in its folder.
    std::string mgrItems;
    // The LED sending-box library and its type list beside the master (set
    // before Start): the master binds it at its start.
    bool withLedLibrary = false;
    // Further resource-database libraries copied into ResDB/ (set before
    // Start), such as the inter-system link.
    std::vector<fs::path> extraResDB;

private:
    int runs = 0;
};

// The master closes sessions silent for 4 s and checks every 500 ms: only
// the library's keep-alive keeps a session longer.
inline const char *kShortKeepAlive =
    "<item oid=\"KEEPALIVE_TIMER\" value=\"500\"/><item oid=\"KEEPALIVE_MASTER\" value=\"4\"/>";

class MasterSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Typing "q" into a master that has already ended writes into a
        // closed pipe: that must fail the write, not end the test program.
        std::signal(SIGPIPE, SIG_IGN);
        {
            std::lock_guard<std::mutex> g(g_seen.lock);
            g_seen.connects.clear();
            g_seen.pushed.clear();
        }
        master.seedSql = SeedSql();
        ASSERT_TRUE(master.Start(KeepAliveItems() + ExtraServerItems()))
            << (master.service ? master.service->Output() : "");
        ASSERT_EQ(plexa::protocol::ResultStatus(DllInit()), 0u);
        ASSERT_EQ(SetConnectEventReceiver(&OnConnectEvent), MakeResult(kModuleProtocol, 0));
        ASSERT_EQ(SetTVKMsgReceiver(&OnMessage), MakeResult(kModuleProtocol, 0));
    }
    void TearDown() override
    {
        DllUninit();
        if (HasFailure())
            std::printf("%smaster output:\n%s\n", Describe().c_str(),
                        master.service ? master.service->Output().c_str() : "");
    }
    // The master's keep-alive items: short periods by default. Tests that log
    // out, or that must not meet the master's keep-alive check, use the
    // master's own long periods (see LongKeepAlive below).
    virtual std::string KeepAliveItems() const { return kShortKeepAlive; }
    // Configuration items a test class adds to the master's SERVERCONFIG.xml.
    virtual std::string ExtraServerItems() const { return {}; }
    // Statements seeding the master's database before its first start.
    virtual std::string SeedSql() const { return {}; }

    void Connect() { ASSERT_EQ(plexa::protocol::ResultStatus(ConnectToTVK("127.0.0.1", master.port, 5000)), 0u); }
    void ConnectAndLogin()
    {
        ASSERT_NO_FATAL_FAILURE(Connect());
        MASTER_SYSTEM_INFO info;
        ASSERT_EQ(QSV_Login(kAdmin, kAdminPwd, L"e2e", info), Master(0));
    }
    // The online users through the raw request export: the transport's
    // result is the call's, the master's "status" is read from the reply.
    static std::uint64_t OnlineUsers(std::wstring *reply) { return RawCall(0x1004, 4000, reply); }
    // A raw call hands over the library's own answer document when the
    // connection went (or the call was cancelled) and returns success.
    static std::uint64_t RawCall(int code, int timeoutMs, std::wstring *reply)
    {
        const std::uint64_t r = Request(code, L"", timeoutMs, reply);
        if (r != MakeResult(kModuleProtocol, 0))
            return r;
        return ReplyStatus(*reply);
    }
    static std::uint64_t ReplyStatus(const std::wstring &reply)
    {
        const auto open = reply.find(L"<status>");
        const auto close = reply.find(L"</status>");
        if (open == std::wstring::npos || close == std::wstring::npos)
            return ~0ull;
        return std::stoull(reply.substr(open + 8, close - open - 8));
    }

    MasterProcess master;
};

// The master's own keep-alive periods (a check every 10 s, sessions silent for
// an hour closed). The master's check also closes the message connection of
// a client whose command session is not logged in (after a log-out, or while
// a log-in's password check runs), and the library then closes the request
// connection: tests that log out, or that need no short periods, use this.
class LongKeepAlive : public MasterSession {
protected:
    std::string KeepAliveItems() const override { return {}; }
};

} // namespace e2e
