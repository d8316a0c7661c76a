// The client core against the real master: connect and log in through
// Connect2Server and Login2Server with the host's connection callback, and
// resource changes made by a second client reaching the event bus in order.
#include "MasterFixture.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/MessageDispatch.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace e2e;
using plexa::protocol::ResultStatus;

namespace {

struct HostSeen {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<unsigned, std::wstring>> connects;
    std::vector<std::string> events; // "added RT_SIGNAL.x" ...
} g_host;

void OnHostConnect(unsigned status, unsigned, const wchar_t *host, std::uintptr_t context)
{
    EXPECT_EQ(context, 77u);
    std::lock_guard<std::mutex> g(g_host.lock);
    g_host.connects.push_back({status, host ? host : L""});
    g_host.changed.notify_all();
}

template <const char *Name> void OnResource(MONITOR_EVENT *e, void *)
{
    auto *list = static_cast<TVKMSG_LIST *>(e->in);
    for (const auto &m : *list) {
        auto *r = dynamic_cast<MSG_RESOURCE *>(m.get());
        if (!r || !r->resource)
            continue;
        std::lock_guard<std::mutex> g(g_host.lock);
        g_host.events.push_back(std::string(Name) + " " + pugi::as_utf8(r->resource->oid));
        g_host.changed.notify_all();
    }
}
constexpr char kAdded[] = "added", kModified[] = "modified", kMoved[] = "moved", kDeleted[] = "deleted";

template <class Pred> bool Wait(Pred pred, int ms = 10000)
{
    std::unique_lock<std::mutex> g(g_host.lock);
    return g_host.changed.wait_for(g, std::chrono::milliseconds(ms), pred);
}

// The store's notifications for signals, as text.
class SignalNotifier : public CIResourceNotifier {
public:
    void OnDelete(const std::wstring &g, const TVK_RESOURCE_PTR &r) override { Add("delete", g, r); }
    void OnMove(const std::wstring &from, const std::wstring &to, const TVK_RESOURCE_PTR &r) override
    {
        Add("move " + pugi::as_utf8(from) + " ->", to, r);
    }
    void OnModify(const std::wstring &g, const TVK_RESOURCE_PTR &r) override { Add("modify", g, r); }
    void OnAdd(const std::wstring &g, const TVK_RESOURCE_PTR &r) override { Add("add", g, r); }
    TVK_RES_TYPE GetResourceType() override { return RT_SIGNAL; }
    std::vector<std::string> seen;

private:
    void Add(const std::string &what, const std::wstring &g, const TVK_RESOURCE_PTR &r)
    {
        std::lock_guard<std::mutex> lock(g_host.lock);
        seen.push_back(what + " " + pugi::as_utf8(g) + " " + pugi::as_utf8(r->oid) + " " + pugi::as_utf8(r->name));
        g_host.changed.notify_all();
    }
};

std::string Req(const std::string &items) { return "<request version=\"1\"><record>" + items + "</record></request>"; }

class ConnectionE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::signal(SIGPIPE, SIG_IGN);
        {
            // What the host saw belongs to one case.
            std::lock_guard<std::mutex> g(g_host.lock);
            g_host.connects.clear();
            g_host.events.clear();
        }
        ASSERT_TRUE(master.Start("")) << (master.service ? master.service->Output() : "");
        InitConnection(&OnHostConnect, 77);
    }
    void TearDown() override
    {
        EnableEventManager(0);
        UnInitEventManager();
        UnitConnection();
    }
    MasterProcess master;
};

TEST_F(ConnectionE2E, ConnectLoginAndPushedChangesReachTheBus)
{
    unsigned status = 99;
    // No connection yet: the login sends nothing and says why.
    MASTER_SYSTEM_INFO reply;
    EXPECT_EQ(Login2Server(kAdmin, kAdminPwd, L"e2e", &reply), MakeResult(kModuleProtocol, 0x1006));
    EXPECT_EQ(Connect2Server(&status, L"192.168.1", 8989), 0u);
    EXPECT_EQ(status, unsigned(kBadAddress));
    EXPECT_EQ(Connect2Server(&status, L"1.2..3", 8989), 0u);
    EXPECT_EQ(status, unsigned(kBadAddress));

    const std::wstring address = L"Kandor://127.0.0.1:" + std::to_wstring(master.port) + L"/MsgPort=0";
    ASSERT_EQ(ResultStatus(Connect2Server(&status, address, 8989)), 0u);
    EXPECT_EQ(status, unsigned(kConnecting));
    ASSERT_TRUE(Wait([] { return !g_host.connects.empty(); }));
    {
        std::lock_guard<std::mutex> g(g_host.lock);
        EXPECT_EQ(g_host.connects.front().first, 0u);
        EXPECT_EQ(g_host.connects.front().second, L"127.0.0.1");
    }
    EXPECT_EQ(Connect2Server(&status, L"127.0.0.1:5", 8989), 0u);
    EXPECT_EQ(status, unsigned(kAlreadyConnected));

    // A wrong password: refused, and the record holds no password.
    EXPECT_NE(ResultStatus(Login2Server(kAdmin, L"wrong", L"e2e", &reply)), 0u);
    LOGIN_INFO info;
    GetLoginInfo(&info);
    EXPECT_TRUE(info.password.empty());
    EXPECT_TRUE(info.userName.empty());
    EXPECT_EQ(info.host, L"127.0.0.1");
    EXPECT_EQ(info.port, unsigned(master.port));

    ASSERT_EQ(Login2Server(kAdmin, kAdminPwd, L"e2e", &reply), Master(0));
    GetLoginInfo(&info);
    EXPECT_EQ(info.userName, kAdmin);
    EXPECT_EQ(info.userId, L"RT_USER.admin");
    EXPECT_EQ(IsAdmin(), 1);
    EXPECT_FALSE(info.serverVersion.empty());
    EXPECT_EQ(info.password, kAdminPwd);
    // A failed login after a good one keeps no password either.
    EXPECT_NE(ResultStatus(Login2Server(kAdmin, L"wrong", L"e2e", &reply)), 0u);
    GetLoginInfo(&info);
    EXPECT_TRUE(info.password.empty());
    EXPECT_EQ(IsAdmin(), 1); // the user's id stays until another login replaces it
    ASSERT_EQ(Login2Server(kAdmin, kAdminPwd, L"e2e", &reply), Master(0));
    std::wstring echo = L"Kandor://localhost:5800/MsgPort=5801";
    VerifyLoginAddr(echo);
    EXPECT_EQ(echo, L"Kandor://127.0.0.1:5800/MsgPort=5801");

    // The store fills from the master: a listing of the type, a miss through the agent.
    InitTVKExplorerHelper();
    SignalNotifier notifier;
    RegisterLocalResourceINotifier(&notifier);
    TVK_RESOURCE_LIST signalList;
    EnumLocalResourceByType(RT_SIGNAL, signalList);
    const std::size_t builtIn = signalList.size();
    TVK_RESOURCE_PTR me;
    ASSERT_TRUE(FindLocalResourceByName(RT_USER, L"ADMIN", me));
    EXPECT_EQ(me->oid, L"RT_USER.admin");

    // A second client changes a signal; the bus sees each change once, in order.
    RegisterMonitorEvent(&EVENT_RESOURCE_ADDED, nullptr, &OnResource<kAdded>, nullptr);
    RegisterMonitorEvent(&EVENT_RESOURCE_MODIFIED, nullptr, &OnResource<kModified>, nullptr);
    RegisterMonitorEvent(&EVENT_RESOURCE_MOVED, nullptr, &OnResource<kMoved>, nullptr);
    RegisterMonitorEvent(&EVENT_RESOURCE_DELETED, nullptr, &OnResource<kDeleted>, nullptr);
    qsvtest::MasterClient other;
    ASSERT_TRUE(other.Connect(master.port));
    ASSERT_EQ(*other.Login("admin", pugi::as_utf8(kAdminPwd)).status, Master(0));
    auto change = [&](std::uint32_t code, const std::string &items) {
        auto r = other.Request(code, Req(items));
        ASSERT_TRUE(r.status) << r.xml;
        EXPECT_EQ(*r.status, Master(0)) << r.xml;
    };
    // The message connection logs in on its own after the login's answer,
    // and a change made before it is in reaches it not: plan groups are
    // added until one is heard, and only then the signals change.
    bool heard = false;
    for (int probe = 0; probe < 40 && !heard; ++probe) {
        const std::string oid = "RT_GROUP.probe" + std::to_string(probe);
        change(0x2006, "<item type=\"RT_PLAN\" detail=\"false\" groupid=\"\"><group><item type=\"RT_GROUP\" oid=\"" +
                           oid + "\" name=\"probe" + std::to_string(probe) + "\"/></group></item>");
        heard = Wait([&] { return !g_host.events.empty(); }, 250);
    }
    ASSERT_TRUE(heard) << "no change pushed to the message connection";
    {
        std::lock_guard<std::mutex> g(g_host.lock);
        g_host.events.clear();
    }
    change(0x2006, "<item type=\"RT_SIGNAL\" detail=\"false\" groupid=\"\"><group><item type=\"RT_GROUP\" "
                   "oid=\"RT_GROUP.g1\" name=\"g1\"/></group></item>");
    change(0x2006, "<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list><item type=\"RT_SIGNAL\" "
                   "oid=\"RT_SIGNAL.cam1\" name=\"cam1\"/></list></item>");
    change(0x2007, "<item type=\"RT_SIGNAL\" detail=\"true\"><list><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.cam1\" "
                   "name=\"renamed\"/></list></item>");
    change(0x2009, "<item groupid=\"RT_GROUP.g1\"><oid_list><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.cam1\"/>"
                   "</oid_list></item>");
    change(0x2008, "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.cam1\"/>");
    const std::vector<std::string> expected = {"added RT_GROUP.g1", "added RT_SIGNAL.cam1", "modified RT_SIGNAL.cam1",
                                               "moved RT_SIGNAL.cam1", "deleted RT_SIGNAL.cam1"};
    EXPECT_TRUE(Wait([&] { return g_host.events.size() >= expected.size(); }));
    {
        std::lock_guard<std::mutex> g(g_host.lock);
        EXPECT_EQ(g_host.events, expected);
    }

    // The store followed, and its notifier heard each change in order.
    EXPECT_TRUE(Wait([&] { return notifier.seen.size() >= 5; }));
    {
        std::lock_guard<std::mutex> g(g_host.lock);
        const std::vector<std::string> notes = {"add RT_SIGNAL.ROOT.ID RT_GROUP.g1 g1",
                                                "add RT_SIGNAL.ROOT.ID RT_SIGNAL.cam1 cam1",
                                                "modify RT_SIGNAL.ROOT.ID RT_SIGNAL.cam1 renamed",
                                                "move RT_SIGNAL.ROOT.ID -> RT_GROUP.g1 RT_SIGNAL.cam1 renamed",
                                                "delete RT_GROUP.g1 RT_SIGNAL.cam1 renamed"};
        EXPECT_EQ(notifier.seen, notes);
    }
    EnumLocalResourceByType(RT_SIGNAL, signalList);
    EXPECT_EQ(signalList.size(), builtIn);
    UnRegisterLocalResourceINotifier(&notifier);

    // The user-right cache keeps the master's answer until it is dropped.
    const std::wstring adminId = L"RT_USER.admin";
    auto wall = std::make_shared<WALL_RIGHT>();
    wall->type = RT_WALL;
    wall->areas.push_back(WALL_AREA{L"RT_WALL.w1", 1, 0, 2, 0});
    std::list<USER_RIGHT_PTR> add{wall}, none;
    ASSERT_EQ(SetUserRight(&adminId, RT_WALL, &add, &none, 3000), Master(0));
    USER_RIGHT_PTR right;
    ASSERT_EQ(LookUpLocalUserRightByID(adminId, RT_WALL, L"", right), LocalLookup::kFound);
    // The wall the right's one area names.
    auto wallOf = [&] {
        auto w = std::dynamic_pointer_cast<WALL_RIGHT>(right);
        return w && w->areas.size() == 1 ? w->areas.front().wallid : std::wstring(L"?");
    };
    EXPECT_EQ(wallOf(), L"RT_WALL.w1");
    // The master keeps one wall right per user: a new one takes its place.
    auto second = std::make_shared<WALL_RIGHT>();
    second->type = RT_WALL;
    second->areas.push_back(WALL_AREA{L"RT_WALL.w2", 0, 0, 0, 0});
    add = {second};
    ASSERT_EQ(SetUserRight(&adminId, RT_WALL, &add, &none, 3000), Master(0));
    ASSERT_EQ(LookUpLocalUserRightByID(adminId, RT_WALL, L"", right), LocalLookup::kFound);
    EXPECT_EQ(wallOf(), L"RT_WALL.w1"); // served from the cache
    EXPECT_TRUE(DeleteLocalUserRightByID(adminId, RT_WALL, L""));
    ASSERT_EQ(LookUpLocalUserRightByID(adminId, RT_WALL, L"", right), LocalLookup::kFound);
    EXPECT_EQ(wallOf(), L"RT_WALL.w2"); // the master's right now
    UninitTVKExplorerHelper();

    // Logout clears the session fields and the password; the connection stays.
    LogoutServer(L"done");
    GetLoginInfo(&info);
    EXPECT_TRUE(info.userName.empty());
    EXPECT_TRUE(info.password.empty());
    EXPECT_EQ(info.host, L"127.0.0.1");
    DisconnectServer();
    GetLoginInfo(&info);
    EXPECT_TRUE(info.host.empty());
}

// With server messages switched off (as the host does before it logs out) the
// host hears no connection event, yet the controller still sees the loss: the
// next connect to the same master starts a new connection instead of
// answering "already connected" over the closed one.
TEST_F(ConnectionE2E, ALossWhileMessagesAreOffLeavesTheControllerDisconnected)
{
    unsigned status = 99;
    const std::wstring address = L"127.0.0.1:" + std::to_wstring(master.port);
    ASSERT_EQ(ResultStatus(Connect2Server(&status, address, 8989)), 0u);
    ASSERT_TRUE(Wait([] { return !g_host.connects.empty(); }));
    MASTER_SYSTEM_INFO reply;
    ASSERT_EQ(Login2Server(kAdmin, kAdminPwd, L"e2e", &reply), Master(0));

    EnableServerMsg(0);
    master.Kill(); // both connections close from the master's side
    // The loss arrives on a network thread: wait until the controller has it.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    do {
        status = 99;
        Connect2Server(&status, address, 8989);
        if (status != unsigned(kAlreadyConnected))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < limit);
    EXPECT_EQ(status, unsigned(kConnecting)) << "the closed connection still counts as connected";
    EXPECT_EQ(Login2Server(kAdmin, kAdminPwd, L"e2e", &reply), MakeResult(kModuleProtocol, 0x1006));
    std::lock_guard<std::mutex> g(g_host.lock);
    EXPECT_EQ(g_host.connects.size(), 1u) << "the host heard an event while messages were off";
}

} // namespace
