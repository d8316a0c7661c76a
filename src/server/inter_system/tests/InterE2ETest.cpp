// Two real masters: A with the link in its ResDB/, B joined to A through an
// entry that names B's link account. A's clients see B's resources under
// "INTERTVK." identifiers and B's changes live.
#include "master_client.h"
#include "record_requests.h"
#include "test_support.h"

#include "DemoDevices.h"
#include "OrvSimulator.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/Redundancy.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <gtest/gtest.h>

#include <plexa_sqlite/CppSQLite3.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>
#include <tuple>

using namespace qsvtest;

namespace {

std::string Req(const std::string &items) { return "<request version=\"1\"><record>" + items + "</record></request>"; }

const std::string kWallSql =
    "INSERT INTO RT_WALL (OID, NAME, [ROW], [COLUMN], WIDTH, HEIGHT, GROUPID, WHOLEWIDTH, WHOLEHEIGHT, UINTID) "
    "VALUES ('RT_WALL.bw1', 'bw1', 1, 2, 1920, 1080, 'RT_WALL.ROOT.ID', 3840, 1080, 81501);";
const std::string kSignalSql =
    "INSERT INTO RT_SIGNAL (OID, NAME, GROUPID, UINTID) VALUES ('RT_SIGNAL.bsig1', 'bsig1', 'RT_SIGNAL.ROOT.ID', 91501);"
    "INSERT INTO RT_SIGNAL (OID, NAME, GROUPID, UINTID, EXTRA) VALUES ('RT_SIGNAL.bcam', 'bcam', 'RT_SIGNAL.ROOT.ID', "
    "91502, '<VResource version=\"1\"><VData><item><first>Password</first><second>cam-secret-7</second></item>"
    "</VData></VResource>');";

std::string OpenBody(const std::wstring &wall, const std::wstring &signal) { return OpenWindowBody(wall, signal); }

std::string AddBody(const TVK_RESOURCE_PTR &record) { return AddRecordBody(record); }

// The add request of a joined-system entry for B, as a client of A writes it.
std::string EntryAdd(int port, const std::string &user, const std::string &password,
                     const std::wstring &id = L"INTERTVK.B")
{
    auto e = std::make_shared<V3RD_RESOURCE_SERVER>();
    e->oid = id;
    e->type = RT_3RDRESOURCESERVER;
    e->name = L"B";
    e->model = L"INTERTVK.";
    e->extra[L"HostIp"] = L"127.0.0.1";
    e->extra[L"Port"] = std::to_wstring(port);
    e->extra[L"Username"] = std::wstring(user.begin(), user.end());
    e->extra[L"Password"] = std::wstring(password.begin(), password.end());
    return AddBody(e);
}

// Pushed messages until one of `code` whose text holds `what` arrived.
bool SeesMessage(MessageClient &watcher, std::uint32_t code, const std::string &what, int timeoutMs,
                 std::string *xml = nullptr)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        for (const auto &m : watcher.ReadUntil(0, 200))
            if (m.code == code && m.xml.find(what) != std::string::npos) {
                if (xml)
                    *xml = m.xml;
                return true;
            }
    }
    return false;
}

// The first page of walls, with or without the joined systems' walls, as
// the client library pages through a type.
std::string PageOfWalls(bool joinedSystems)
{
    return Req(std::string("<item type=\"RT_WALL\" detail=\"false\" begin=\"\" count=\"2000\" lower=\"false\" "
                           "InterSignal=\"") +
               (joinedSystems ? "true" : "false") + "\"/>");
}

// Asks A for the entry's group until the link is logged in to B.
Reply EnumerateEntry(MasterClient &client, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Reply r;
    while (std::chrono::steady_clock::now() < until) {
        r = client.Request(0x2003, Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"INTERTVK.B\"/>"));
        if (r.xml.find("INTERTVK.RT_SIGNAL.bsig1") != std::string::npos)
            return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return r;
}

class TwoMasters : public ::testing::Test {
protected:
    void StartB(const std::vector<std::string> &rights)
    {
        b.seedSql = SeedUserSql("link", "pw-link", true, rights) + "\n" + kWallSql + "\n" + kSignalSql;
        ASSERT_TRUE(b.Start(bServerItems)) << b.service.Output();
        ASSERT_TRUE(bAdmin.Connect(b.port)) << b.service.Output();
        ASSERT_EQ(*bAdmin.Login(kAdminName, kAdminPassword).status, Master(0));
    }
    // A starts with the entry for B in its database (the master hands it to
    // the link at its start), or without when `entry` is false.
    void StartA(bool entry = true, const std::string &user = "link")
    {
        a.extraResDB = {INTERPLEXA_PATH};
        if (entry)
            a.seedSql += "\nINSERT INTO RT_3RDRESOURCESERVER (OID, NAME, MODEL, EXTRA, GROUPID) VALUES ('INTERTVK.B', "
                        "'B', 'INTERTVK.', '<VResource version=\"1\"><VData>"
                        "<item><first>HostIp</first><second>127.0.0.1</second></item>"
                        "<item><first>Port</first><second>" +
                        std::to_string(b.port) +
                        "</second></item>"
                        "<item><first>Username</first><second>" +
                        user +
                        "</second></item>"
                        "<item><first>Password</first><second>pw-link</second></item>"
                        "</VData></VResource>', 'RT_SIGNAL.ROOT.ID');";
        ASSERT_TRUE(a.Start()) << a.service.Output();
        ASSERT_TRUE(aAdmin.Connect(a.port)) << a.service.Output();
        ASSERT_EQ(*aAdmin.Login(kAdminName, kAdminPassword).status, Master(0));
        ASSERT_TRUE(aWatcher.Connect(a.port + 1));
        ASSERT_EQ(*aWatcher.Login(kAdminName, kAdminPassword).status, Master(0));
        aWatcher.ReadUntil(0, 200);
    }
    MasterRun b, a;
    MasterClient bAdmin, aAdmin;
    MessageClient aWatcher;
    std::string bServerItems; // B's own server items (before StartB)
};

TEST_F(TwoMasters, JoinedResourcesAndChangesReachTheClientsOfA)
{
    StartB({"inter-system-link", "device-secrets"});
    StartA(false);
    // The entry form of the link's model.
    Reply ui = aAdmin.Request(0x2002, Req("<item type=\"RT_3RDRESOURCESERVER\" model=\"INTERTVK.\"/>"));
    EXPECT_NE(ui.xml.find("HostIp"), std::string::npos) << ui.xml;
    EXPECT_NE(ui.xml.find("max "), std::string::npos) << ui.xml;
    // A's client adds the entry for B; one naming A itself (its address and
    // its own command port) is refused.
    Reply self = aAdmin.Request(0x2006, EntryAdd(a.port, "link", "pw-link", L"INTERTVK.self"));
    ASSERT_TRUE(self.status);
    EXPECT_EQ(*self.status, Master(0x2015)) << self.xml;
    Reply added = aAdmin.Request(0x2006, EntryAdd(b.port, "link", "pw-link"));
    ASSERT_TRUE(added.status);
    ASSERT_EQ(*added.status, Master(0)) << added.xml;
    // The entry's group lists B's signals with the link's prefix.
    Reply listed = EnumerateEntry(aAdmin, 30000);
    EXPECT_NE(listed.xml.find("INTERTVK.RT_SIGNAL.bsig1"), std::string::npos) << listed.xml;
    // A signal added on B reaches A's clients, passed on once.
    Reply addOnB = bAdmin.Request(0x2006, Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>"
                                              "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.bnew\" name=\"bnew\"/>"
                                              "</list></item>"));
    ASSERT_TRUE(addOnB.status);
    ASSERT_EQ(*addOnB.status, Master(0)) << addOnB.xml;
    std::string pushed;
    ASSERT_TRUE(SeesMessage(aWatcher, 0x10101, "INTERTVK.RT_SIGNAL.bnew", 10000, &pushed));
    EXPECT_NE(pushed.find("MsgSendLevel=\"1\""), std::string::npos) << pushed;
    EXPECT_NE(pushed.find("INTERTVK.B"), std::string::npos) << pushed; // under the entry
}

// B's walls reach A's clients as pushed messages under A's wall root: they
// go when B stops (the alive check) and come back when B runs again.
TEST_F(TwoMasters, StoppingBWithdrawsItsWallsAndRestartingBringsThemBack)
{
    StartB({"inter-system-link", "device-secrets"});
    StartA();
    ASSERT_NE(EnumerateEntry(aAdmin, 30000).xml.find("INTERTVK.RT_SIGNAL.bsig1"), std::string::npos);
    b.service.Type("q");
    ASSERT_GE(b.service.WaitExit(20000), 0);
    std::string gone;
    EXPECT_TRUE(SeesMessage(aWatcher, 0x10103, "INTERTVK.RT_WALL.bw1", 30000, &gone)) << a.service.Output();
    EXPECT_NE(gone.find("RT_WALL.ROOT.ID"), std::string::npos) << gone;
    ASSERT_TRUE(b.service.Start()) << b.service.Output();
    ASSERT_TRUE(b.service.WaitForOutput("Press q or Q to exit.", 30000));
    std::string back;
    EXPECT_TRUE(SeesMessage(aWatcher, 0x10101, "INTERTVK.RT_WALL.bw1", 30000, &back)) << a.service.Output();
    EXPECT_NE(back.find("RT_WALL.ROOT.ID"), std::string::npos) << back;
}

// The joined-system entry naming the master on `port`, as SQL.
std::string EntrySql(const std::string &id, int port)
{
    return "INSERT INTO RT_3RDRESOURCESERVER (OID, NAME, MODEL, EXTRA, GROUPID) VALUES ('" + id + "', '" + id +
           "', 'INTERTVK.', '<VResource version=\"1\"><VData><item><first>HostIp</first><second>127.0.0.1</second>"
           "</item><item><first>Port</first><second>" +
           std::to_string(port) +
           "</second></item><item><first>Username</first><second>link</second></item>"
           "<item><first>Password</first><second>pw-link</second></item></VData></VResource>', 'RT_SIGNAL.ROOT.ID');";
}

// A and B joined to each other: a change made on B reaches A's clients once
// and never comes back to B's clients through A's link.
TEST_F(TwoMasters, MastersJoinedBothWaysPassAChangeOnce)
{
    b.extraResDB = {INTERPLEXA_PATH};
    StartB({"inter-system-link", "device-secrets"});
    a.seedSql = SeedUserSql("link", "pw-link", true, {"inter-system-link", "device-secrets"});
    StartA();
    ASSERT_NE(EnumerateEntry(aAdmin, 30000).xml.find("INTERTVK.RT_SIGNAL.bsig1"), std::string::npos);
    // B learns of A: its entry goes into B's database while B is stopped.
    b.service.Type("q");
    ASSERT_GE(b.service.WaitExit(20000), 0);
    {
        CppSQLite3DB db;
        db.open((b.dir.path() / "VResource" / "VResource.db").string().c_str());
        db.execDML(EntrySql("INTERTVK.A", a.port).c_str());
        db.close();
    }
    ASSERT_TRUE(b.service.Start());
    ASSERT_TRUE(b.service.WaitForOutput("Press q or Q to exit.", 30000)) << b.service.Output();
    MasterClient bClient;
    ASSERT_TRUE(bClient.Connect(b.port));
    ASSERT_EQ(*bClient.Login(kAdminName, kAdminPassword).status, Master(0));
    MessageClient bWatcher;
    ASSERT_TRUE(bWatcher.Connect(b.port + 1));
    ASSERT_EQ(*bWatcher.Login(kAdminName, kAdminPassword).status, Master(0));
    // Both links are up: each lists the other's root group.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        Reply r = bClient.Request(0x2003, Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"INTERTVK.A\"/>"));
        if (r.status && *r.status == Master(0) && r.xml.find("<list/>") == std::string::npos)
            break;
        ASSERT_LT(std::chrono::steady_clock::now(), until) << r.xml;
        // A's root group holds only the entry; add a signal so the list is not empty.
        aAdmin.Request(0x2006, Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>"
                                   "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.aone\" name=\"aone\"/></list></item>"));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_NE(EnumerateEntry(aAdmin, 30000).xml.find("INTERTVK.RT_SIGNAL.bsig1"), std::string::npos);
    aWatcher.ReadUntil(0, 300);
    bWatcher.ReadUntil(0, 300);
    ASSERT_EQ(*bClient.Request(0x2006, Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>"
                                           "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.ring\" name=\"ring\"/>"
                                           "</list></item>"))
                   .status,
              Master(0));
    ASSERT_TRUE(SeesMessage(aWatcher, 0x10101, "INTERTVK.RT_SIGNAL.ring", 15000));
    // A marker made on A afterwards reaches B's clients through B's link;
    // an echo of the first change would have come before it.
    ASSERT_EQ(*aAdmin.Request(0x2006, Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>"
                                          "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.marker\" name=\"marker\"/>"
                                          "</list></item>"))
                   .status,
              Master(0));
    bool echoed = false, marked = false;
    const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!marked && std::chrono::steady_clock::now() < stop)
        for (const auto &m : bWatcher.ReadUntil(0, 200)) {
            if (m.xml.find("INTERTVK.RT_SIGNAL.ring") != std::string::npos ||
                m.xml.find("INTERTVK.INTERTVK.") != std::string::npos)
                echoed = true;
            if (m.xml.find("INTERTVK.RT_SIGNAL.marker") != std::string::npos)
                marked = true;
        }
    EXPECT_TRUE(marked);
    EXPECT_FALSE(echoed);
}

// A window opened by A's client on B's wall goes through the link to B's
// 0xA003; an account of B without the link's right lists B's resources but
// its windows are refused there, and A's client hears {0x1012, 0x10001}.
TEST_F(TwoMasters, WindowsOnBsWallGoThroughTheLink)
{
    StartB({"inter-system-link", "device-secrets"});
    StartA();
    ASSERT_NE(EnumerateEntry(aAdmin, 30000).xml.find("INTERTVK.RT_SIGNAL.bsig1"), std::string::npos);
    Reply open = aAdmin.Request(0x3001, OpenBody(L"INTERTVK.RT_WALL.bw1", L"INTERTVK.RT_SIGNAL.bsig1"));
    ASSERT_TRUE(open.status);
    EXPECT_EQ(open.xml.find(std::to_string(Master(0x1012))), std::string::npos) << open.xml;
    // B's wall has no processor: B's own answer for the window comes back
    // (0x3011), not the link's "not connected" nor a refusal.
    EXPECT_NE(open.xml.find("status=\"" + std::to_string(Master(0x3011)) + "\""), std::string::npos) << open.xml;
}

// 0x2006 of a multi-device fed by `signal` on its input 1.
std::string AddMDeviceBody(const std::string &id, const std::string &signal)
{
    return Req("<item type=\"RT_MDEVICE\" detail=\"true\" groupid=\"\"><list><item type=\"RT_MDEVICE\" oid=\"" + id +
               "\" name=\"" + id + "\"><inport><item logicno=\"1\"><headwater><item type=\"RT_SIGNAL\" oid=\"" +
               signal + "\"/></headwater></item></inport></item></list></item>");
}

// The multi-device windows a master lists (the empty wall id).
std::string MDeviceWindows(MasterClient &client)
{
    return client
        .Request(0x3005, "<request version=\"1\"><record><item oid=\"\" fullspath=\"1\" WallDesktopmode=\"2\"/>"
                         "</record></request>")
        .xml;
}

// A request that names no wall holds a window on a multi-device of B and
// one on A's own: B opens the first on its multi-device (its share arrives
// through the link), A the second; neither master opens the other's.
TEST_F(TwoMasters, MultiDeviceWindowsOnBsDevicesOpenOnB)
{
    StartB({"inter-system-link", "device-secrets"});
    Reply onB = bAdmin.Request(0x2006, AddMDeviceBody("RT_MDEVICE.bmd", "RT_SIGNAL.bsig1"));
    ASSERT_TRUE(onB.status);
    ASSERT_EQ(*onB.status, Master(0)) << onB.xml;
    StartA();
    ASSERT_TRUE(aAdmin
                    .Request(0x2006, Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>"
                                         "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.asig\" name=\"asig\"/>"
                                         "</list></item>"))
                    .status);
    Reply onA = aAdmin.Request(0x2006, AddMDeviceBody("RT_MDEVICE.amd", "RT_SIGNAL.asig"));
    ASSERT_TRUE(onA.status);
    ASSERT_EQ(*onA.status, Master(0)) << onA.xml;
    ASSERT_NE(EnumerateEntry(aAdmin, 30000).xml.find("INTERTVK.RT_SIGNAL.bsig1"), std::string::npos);
    // A's client pages through the multi-devices with the joined systems'
    // (the link learns B's then).
    Reply devices = aAdmin.Request(0x2010, Req("<item type=\"RT_MDEVICE\" detail=\"false\" begin=\"\" count=\"2000\" "
                                               "lower=\"false\" InterSignal=\"true\"/>"));
    ASSERT_NE(devices.xml.find("INTERTVK.RT_MDEVICE.bmd"), std::string::npos) << devices.xml;

    Reply open = aAdmin.Request(0x3001,
                                OpenMDeviceWindowsBody({{L"INTERTVK.RT_SIGNAL.bsig1", L"INTERTVK.RT_MDEVICE.bmd"},
                                                        {L"RT_SIGNAL.asig", L"RT_MDEVICE.amd"}}),
                                20000);
    ASSERT_TRUE(open.status);
    EXPECT_EQ(*open.status, Master(0)) << open.xml << b.service.Output();
    const std::string bWindows = MDeviceWindows(bAdmin);
    // B's own ids: the link sent B's signal as B's, not as a record of A's.
    EXPECT_NE(bWindows.find("\"RT_MDEVICE.bmd\""), std::string::npos) << bWindows;
    EXPECT_NE(bWindows.find("\"RT_SIGNAL.bsig1\""), std::string::npos) << bWindows;
    EXPECT_EQ(bWindows.find("RT_MDEVICE.amd"), std::string::npos) << bWindows;
    const std::string aWindows = MDeviceWindows(aAdmin);
    EXPECT_NE(aWindows.find("\"RT_MDEVICE.amd\""), std::string::npos) << aWindows;
    EXPECT_EQ(aWindows.find("\"RT_MDEVICE.bmd\""), std::string::npos) << "B's window opened on A: " << aWindows;

    // A linked device no joined system holds: the link passes the window
    // over, and the open fails instead of answering nothing as a success.
    Reply nowhere = aAdmin.Request(
        0x3001, OpenMDeviceWindowsBody({{L"INTERTVK.RT_SIGNAL.bsig1", L"INTERTVK.RT_MDEVICE.nowhere"}}), 20000);
    ASSERT_TRUE(nowhere.status);
    EXPECT_EQ(*nowhere.status, Master(1)) << nowhere.xml;
}

// B with the demo's wall on the simulated text-protocol processor, A joined
// to B, and A's client told of B's wall.
class TwoMastersOnBsProcessor : public TwoMasters {
protected:
    TwoMastersOnBsProcessor() : sim(demo::SimulatorConfig()) {}
    ~TwoMastersOnBsProcessor() override { sim.Stop(); }
    static bool WaitFor(const std::function<bool()> &done, int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return done();
    }
    // How many commands starting so the simulated processor received.
    std::size_t SimCount(const std::string &prefix)
    {
        std::size_t n = 0;
        for (const auto &c : sim.Commands())
            n += c.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    // The processor's window number of the last "<open," the simulator
    // received (its second field), -1 when none.
    int LastOpenedWindow()
    {
        int n = -1;
        for (const auto &c : sim.Commands())
            if (c.rfind("<open,", 0) == 0) {
                const auto comma = c.find(',', 6);
                n = comma == std::string::npos ? -1 : std::atoi(c.c_str() + comma + 1);
            }
        return n;
    }
    // Whether the simulator received exactly this command.
    bool SimGot(const std::string &command)
    {
        const auto c = sim.Commands();
        return std::find(c.begin(), c.end(), command) != c.end();
    }
    // Waits until the simulated processor received more than `before` commands starting so.
    bool SimGotMore(const std::string &prefix, std::size_t before, int ms = 15000)
    {
        return WaitFor([&] { return SimCount(prefix) > before; }, ms);
    }
    // `beforeA` runs on B before A starts.
    void StartBoth(const std::function<void()> &beforeA = {})
    {
        ASSERT_TRUE(sim.Start());
        b.prepared = [&] {
            WriteFile(b.dir.path() / "processor.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<processorConfig>\n"
                                                      "  <item>QSV_Orv600Processor.dll</item>\n</processorConfig>\n");
        };
        StartB({"inter-system-link", "device-secrets"});
        for (const TVK_RESOURCE_PTR &r :
             {TVK_RESOURCE_PTR(demo::SignalRecord(L"RT_SIGNAL.e2e-in5")),
              TVK_RESOURCE_PTR(demo::ProcessorRecord(L"RT_PROCESSOR.e2e-orv", L"RT_SIGNAL.e2e-in5", sim.Port())),
              TVK_RESOURCE_PTR(demo::WallRecord(L"RT_WALL.e2e", L"RT_PROCESSOR.e2e-orv"))}) {
            Reply added = bAdmin.Request(0x2006, AddBody(r));
            ASSERT_TRUE(added.status);
            ASSERT_EQ(*added.status, Master(0)) << added.xml;
        }
        ASSERT_TRUE(WaitFor([&] { return sim.Sessions() > 0 && SimCount("<vonf>") > 0; }, 15000)) << b.service.Output();
        ASSERT_TRUE(bWatcher.Connect(b.port + 1));
        ASSERT_EQ(*bWatcher.Login(kAdminName, kAdminPassword).status, Master(0));
        if (beforeA)
            beforeA();
        if (HasFatalFailure())
            return;
        StartA();
        ASSERT_NE(EnumerateEntry(aAdmin, 30000).xml.find("INTERTVK.RT_SIGNAL.bsig1"), std::string::npos);
        bWatcher.ReadUntil(0, 200);
    }
    // Opens one window through A on B's wall; its handle as A's client got it.
    std::string OpenOnBsWall()
    {
        Reply open = aAdmin.Request(0x3001, OpenBody(L"INTERTVK.RT_WALL.e2e", L"INTERTVK.RT_SIGNAL.e2e-in5"), 20000);
        EXPECT_TRUE(open.status);
        EXPECT_EQ(open.status.value_or(~0ull), Master(0)) << open.xml << b.service.Output();
        return FirstHandle(open.xml);
    }
    // The handle of the first window of an open request's answer.
    static std::string FirstHandle(const std::string &xml)
    {
        pugi::xml_document answer;
        if (!answer.load_string(xml.c_str()))
            return {};
        return answer.select_node("//record/item/window/item").node().attribute("handle").value();
    }
    orvsim::Simulator sim;
    MessageClient bWatcher;
};

// A window opened by A's client on B's wall opens on B's processor, both
// masters' clients hear of it, and its close through A closes it there.
TEST_F(TwoMastersOnBsProcessor, AWindowOpenedThroughALandsOnBsSimulatedProcessor)
{
    StartBoth();
    if (HasFatalFailure())
        return;
    // A's client learns of B's wall as a client pages through the walls: a
    // page that asks for joined systems holds B's walls (the link caches
    // them); one that does not is A's own walls only, and A has none.
    Reply own = aAdmin.Request(0x2010, PageOfWalls(false));
    ASSERT_TRUE(own.status);
    EXPECT_EQ(*own.status, Master(0)) << own.xml;
    EXPECT_EQ(own.xml.find("RT_WALL.e2e"), std::string::npos) << own.xml;
    Reply walls = aAdmin.Request(0x2010, PageOfWalls(true));
    ASSERT_NE(walls.xml.find("oid=\"INTERTVK.RT_WALL.e2e\""), std::string::npos) << walls.xml;
    // The link knows the wall now: the first open goes through.
    const std::string handle = OpenOnBsWall();
    ASSERT_FALSE(handle.empty());
    EXPECT_TRUE(SimGotMore("<open,", 0));
    std::string onA, onB;
    EXPECT_TRUE(SeesMessage(aWatcher, 0x10201, "INTERTVK.RT_WALL.e2e", 15000, &onA));
    EXPECT_TRUE(SeesMessage(bWatcher, 0x10201, "RT_WALL.e2e", 15000, &onB));
    // The handle A's client was given closes the window on B's processor.
    Reply close = aAdmin.Request(0x3003, Req("<item oid=\"INTERTVK.RT_WALL.e2e\"><window><item>" + handle +
                                            "</item></window></item>"),
                                 20000);
    ASSERT_TRUE(close.status);
    EXPECT_EQ(*close.status, Master(0)) << close.xml;
    EXPECT_TRUE(SimGotMore("<shut,", 0));
    EXPECT_TRUE(SeesMessage(aWatcher, 0x10203, "INTERTVK.RT_WALL.e2e", 15000));
}

// A close of a window group through A closes that group's windows on B's
// processor and leaves B's other windows open: the close reaches B with its
// groups, not as a close of the whole wall.
TEST_F(TwoMastersOnBsProcessor, AGroupClosedThroughAClosesOnlyThatGroupOnB)
{
    StartBoth();
    if (HasFatalFailure())
        return;
    ASSERT_NE(aAdmin.Request(0x2010, PageOfWalls(true)).xml.find("oid=\"INTERTVK.RT_WALL.e2e\""), std::string::npos);
    // The processor's window number of each group's window.
    int leftWindow = -1, rightWindow = -1;
    for (auto [group, left, number] :
         {std::tuple{L"G.left", 0, &leftWindow}, std::tuple{L"G.right", 960, &rightWindow}}) {
        const std::size_t opens = SimCount("<open,");
        Reply open = aAdmin.Request(
            0x3001,
            OpenWindowBody(L"INTERTVK.RT_WALL.e2e", L"INTERTVK.RT_SIGNAL.e2e-in5", {left, 0, 960, 1080}, group),
            20000);
        ASSERT_TRUE(open.status);
        ASSERT_EQ(*open.status, Master(0)) << open.xml << b.service.Output();
        ASSERT_TRUE(SimGotMore("<open,", opens));
        *number = LastOpenedWindow();
    }
    ASSERT_NE(leftWindow, rightWindow);

    const std::size_t shuts = SimCount("<shut,");
    Reply close = aAdmin.Request(
        0x3003, Req("<item oid=\"INTERTVK.RT_WALL.e2e\"><group><item>G.left</item></group></item>"), 20000);
    ASSERT_TRUE(close.status);
    EXPECT_EQ(*close.status, Master(0)) << close.xml << b.service.Output();
    EXPECT_TRUE(SimGotMore("<shut,", shuts)) << b.service.Output();
    EXPECT_TRUE(SimGot("<shut," + std::to_string(leftWindow) + ">"));
    EXPECT_FALSE(SimGot("<shut," + std::to_string(rightWindow) + ">")) << "the other group stays";
    // B's own list: the right group's window only.
    Reply listed = bAdmin.Request(0x3005, Req("<item oid=\"RT_WALL.e2e\"/>"));
    ASSERT_TRUE(listed.status);
    EXPECT_NE(listed.xml.find("G.right"), std::string::npos) << listed.xml;
    EXPECT_EQ(listed.xml.find("G.left"), std::string::npos) << listed.xml;
}

// The replace, window-option, mode and echo requests of A's client on B's
// wall go through the link to B: the first three reach B's processor, and
// B's refusal of the echo (B has no preview platform) reaches A's client as
// a failure carrying B's status.
TEST_F(TwoMastersOnBsProcessor, ReplaceOptionModeAndEchoOnBsWallGoThroughTheLink)
{
    // Before A joins, B's own client opens a window and closes it: B's next
    // window takes the next id, A draws its first id for it, so A's ids of
    // B's windows differ from B's and a handle passed on untranslated would
    // name no window of B.
    StartBoth([&] {
        Reply own = bAdmin.Request(0x3001, OpenBody(L"RT_WALL.e2e", L"RT_SIGNAL.e2e-in5"), 20000);
        ASSERT_TRUE(own.status);
        ASSERT_EQ(*own.status, Master(0)) << own.xml;
        const std::string ownHandle = FirstHandle(own.xml);
        ASSERT_FALSE(ownHandle.empty()) << own.xml;
        ASSERT_TRUE(SimGotMore("<open,", 0));
        Reply shut = bAdmin.Request(
            0x3003, Req("<item oid=\"RT_WALL.e2e\"><window><item>" + ownHandle + "</item></window></item>"), 20000);
        ASSERT_TRUE(shut.status);
        ASSERT_EQ(*shut.status, Master(0)) << shut.xml;
        ASSERT_TRUE(SimGotMore("<shut,", 0));
    });
    if (HasFatalFailure())
        return;
    const std::string handle = OpenOnBsWall();
    ASSERT_FALSE(handle.empty());
    ASSERT_TRUE(SimGotMore("<open,", 1));
    const int opened = LastOpenedWindow();
    ASSERT_TRUE(SeesMessage(aWatcher, 0x10201, "INTERTVK.RT_WALL.e2e", 15000));

    // Replace: B opens the replacement on its processor and shuts the window it replaces.
    std::size_t opens = SimCount("<open,");
    const std::size_t shuts = SimCount("<shut,");
    {
        pugi::xml_document doc;
        auto root = doc.append_child("request");
        root.append_attribute("version") = 1;
        auto item = root.append_child("record").append_child("item");
        item.append_attribute("oid") = "INTERTVK.RT_WALL.e2e";
        auto w = item.append_child("window").append_child("item");
        w.append_attribute("handle") = handle.c_str();
        WND_SPATH_NODE hop;
        hop.src.oid = L"INTERTVK.RT_SIGNAL.e2e-in5";
        hop.src.type = RT_SIGNAL;
        xml_write_spathroad(rr::Out(w.append_child("spathroad")), {hop});
        Reply replaced = aAdmin.Request(0x3010, SaveRequest(doc), 20000);
        ASSERT_TRUE(replaced.status);
        EXPECT_EQ(*replaced.status, Master(0)) << replaced.xml << b.service.Output();
    }
    EXPECT_TRUE(SimGotMore("<open,", opens)) << b.service.Output();
    EXPECT_TRUE(SimGotMore("<shut,", shuts)) << b.service.Output();
    EXPECT_TRUE(SimGot("<shut," + std::to_string(opened) + ">")) << "the window opened through A is the one replaced";
    const int replacement = LastOpenedWindow();

    // A window option: the window is set on top on B's processor.
    const std::size_t tops = SimCount("<Torb,");
    Reply option = aAdmin.Request(0x3011,
                                  "<request version=\"1\"><record wallid=\"INTERTVK.RT_WALL.e2e\" handle=\"" + handle +
                                      "\"><list/><option oid=\"WinImageSetTop\" value=\"1\"/></record></request>",
                                  20000);
    ASSERT_TRUE(option.status);
    EXPECT_EQ(*option.status, Master(0)) << option.xml << b.service.Output();
    EXPECT_TRUE(SimGotMore("<Torb,", tops)) << b.service.Output();
    EXPECT_TRUE(SimGot("<Torb," + std::to_string(replacement) + ",1>")) << "the option is set on the replacement";
    // One for a window B does not have: B's refusal is A's client's.
    Reply unknown = aAdmin.Request(0x3011,
                                   "<request version=\"1\"><record wallid=\"INTERTVK.RT_WALL.e2e\" handle=\"4242\">"
                                   "<list/><option oid=\"WinImageSetTop\" value=\"1\"/></record></request>",
                                   20000);
    ASSERT_TRUE(unknown.status);
    EXPECT_EQ(*unknown.status, Master(1)) << unknown.xml;

    // A mode of A on B's wall: B opens its window on the processor.
    Reply added = aAdmin.Request(0x2006, AddModeBody(L"RT_MODE.onb", L"INTERTVK.RT_WALL.e2e",
                                                     L"INTERTVK.RT_SIGNAL.e2e-in5"));
    ASSERT_TRUE(added.status);
    ASSERT_EQ(*added.status, Master(0)) << added.xml;
    // A preview of it: another system's wall cannot show a preview, so the
    // mode fails with {0x4005} and nothing goes to B.
    Reply previewed = aAdmin.Request(0x3023, Req("<item>RT_MODE.onb</item>"), 20000);
    ASSERT_TRUE(previewed.status);
    EXPECT_EQ(*previewed.status, Master(1)) << previewed.xml;
    {
        Reply aLog = aAdmin.Request(0x5004, Req(""));
        ASSERT_TRUE(aLog.status);
        const std::size_t at = aLog.xml.find("<action>COMMAND_MODEPREVIW_START</action>");
        ASSERT_NE(at, std::string::npos) << aLog.xml;
        const std::size_t from = aLog.xml.find("<endtime>", at), to = aLog.xml.find("</endtime>", at);
        ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << aLog.xml.substr(at);
        const std::string endTime = aLog.xml.substr(from + 9, to - from - 9);
        Reply detail = aAdmin.Request(0x5006, Req(endTime));
        ASSERT_TRUE(detail.status);
        EXPECT_NE(detail.xml.find(std::to_string(Master(0x4005))), std::string::npos) << detail.xml;
    }
    opens = SimCount("<open,");
    Reply applied = aAdmin.Request(0x3009, Req("<item>RT_MODE.onb</item>"), 20000);
    ASSERT_TRUE(applied.status);
    EXPECT_EQ(*applied.status, Master(0)) << applied.xml << b.service.Output();
    EXPECT_TRUE(SimGotMore("<open,", opens)) << b.service.Output();

    // An echo of B's wall: B refuses it, and A's client hears B's status.
    Reply echo = aAdmin.Request(
        0x1013, Req("<item type=\"RT_WALL\" oid=\"INTERTVK.RT_WALL.e2e\" high-resolution=\"false\"/>"), 20000);
    ASSERT_TRUE(echo.status);
    EXPECT_EQ(*echo.status, Master(1)) << echo.xml;
    // B refused it itself: B's log holds the link account's failed echo.
    Reply log = bAdmin.Request(0x5004, Req(""));
    ASSERT_TRUE(log.status);
    EXPECT_NE(log.xml.find("<item user=\"RT_USER.link\"><action>COMMAND_START_ECHO</action><status>" + std::to_string(Master(1))),
              std::string::npos)
        << log.xml;
}

// B slower to apply a mode than the link's ordinary bound (4 s): B shows its
// windows only after 6 s. A's client is told B's own answer, the mode
// applied, not a time-out after which B applied it all the same (before
// the link awaited B's work it got {0x1004, 0x50001} for B's wall and B's
// window reached the processor afterwards).
TEST_F(TwoMastersOnBsProcessor, AModeBAppliesAfterTheLinksOrdinaryBoundIsReportedAsApplied)
{
    bServerItems = "<item oid=\"ShowWndDelay\" value=\"6000\"/>";
    StartBoth();
    if (HasFatalFailure())
        return;
    Reply added = aAdmin.Request(0x2006, AddModeBody(L"RT_MODE.slow", L"INTERTVK.RT_WALL.e2e",
                                                     L"INTERTVK.RT_SIGNAL.e2e-in5"));
    ASSERT_TRUE(added.status);
    ASSERT_EQ(*added.status, Master(0)) << added.xml;
    const std::size_t opens = SimCount("<open,");
    const auto start = std::chrono::steady_clock::now();
    Reply applied = aAdmin.Request(0x3009, Req("<item>RT_MODE.slow</item>"), 60000);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(applied.status);
    EXPECT_EQ(*applied.status, Master(0)) << applied.xml << b.service.Output();
    EXPECT_EQ(applied.xml.find(std::to_string(0x0005000100001004ull)), std::string::npos)
        << "the link's time-out: " << applied.xml;
    EXPECT_GE(took, std::chrono::milliseconds(6000)) << "B's show delay did not hold the mode back";
    // B applied it, on its processor.
    EXPECT_GT(SimCount("<open,"), opens) << b.service.Output();
}

TEST_F(TwoMasters, AnAccountWithoutTheLinkRightListsButItsWindowsAreRefused)
{
    StartB({"device-secrets"});
    StartA();
    Reply listed = EnumerateEntry(aAdmin, 30000);
    ASSERT_NE(listed.xml.find("INTERTVK.RT_SIGNAL.bsig1"), std::string::npos) << listed.xml;
    Reply open = aAdmin.Request(0x3001, OpenBody(L"INTERTVK.RT_WALL.bw1", L"INTERTVK.RT_SIGNAL.bsig1"));
    ASSERT_TRUE(open.status);
    EXPECT_NE(open.xml.find(std::to_string(Master(0x1012))), std::string::npos) << open.xml;
}

// B's camera password: A's sessions holding "device-secrets" themselves get
// it, A's administrator and operators the mask; through an account of B
// without the right, every one of them gets the mask.
TEST_F(TwoMasters, DeviceSecretsFollowBothAccounts)
{
    for (bool linkMaySee : {true, false}) {
        SCOPED_TRACE(linkMaySee);
        MasterRun bRun, aRun;
        bRun.seedSql = SeedUserSql("link", "pw-link", true,
                                   linkMaySee ? std::vector<std::string>{"inter-system-link", "device-secrets"}
                                              : std::vector<std::string>{"inter-system-link"}) +
                       "\n" + kSignalSql;
        ASSERT_TRUE(bRun.Start()) << bRun.service.Output();
        aRun.extraResDB = {INTERPLEXA_PATH};
        aRun.seedSql = SeedUserSql("operator1", "pw-op", true, {}) + "\n" +
                       SeedUserSql("svc", "pw-svc", true, {"device-secrets"}) + "\n" +
                       "INSERT INTO RT_3RDRESOURCESERVER (OID, NAME, MODEL, EXTRA, GROUPID) VALUES ('INTERTVK.B', "
                       "'B', 'INTERTVK.', '<VResource version=\"1\"><VData>"
                       "<item><first>HostIp</first><second>127.0.0.1</second></item>"
                       "<item><first>Port</first><second>" +
                       std::to_string(bRun.port) +
                       "</second></item><item><first>Username</first><second>link</second></item>"
                       "<item><first>Password</first><second>pw-link</second></item></VData></VResource>', "
                       "'RT_SIGNAL.ROOT.ID');";
        ASSERT_TRUE(aRun.Start()) << aRun.service.Output();
        MasterClient admin, op, svc;
        ASSERT_TRUE(admin.Connect(aRun.port));
        ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));
        ASSERT_TRUE(op.Connect(aRun.port));
        ASSERT_EQ(*op.Login("operator1", "pw-op").status, Master(0));
        ASSERT_TRUE(svc.Connect(aRun.port));
        ASSERT_EQ(*svc.Login("svc", "pw-svc").status, Master(0));
        Reply bySvc = EnumerateEntry(svc, 30000);
        ASSERT_NE(bySvc.xml.find("INTERTVK.RT_SIGNAL.bcam"), std::string::npos) << bySvc.xml;
        EXPECT_EQ(bySvc.xml.find("cam-secret-7") != std::string::npos, linkMaySee) << bySvc.xml;
        Reply byAdmin = EnumerateEntry(admin, 30000);
        ASSERT_NE(byAdmin.xml.find("INTERTVK.RT_SIGNAL.bcam"), std::string::npos) << byAdmin.xml;
        EXPECT_EQ(byAdmin.xml.find("cam-secret-7"), std::string::npos) << byAdmin.xml;
        Reply byOperator = op.Request(0x2003, Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"INTERTVK.B\"/>"));
        EXPECT_EQ(byOperator.xml.find("cam-secret-7"), std::string::npos) << byOperator.xml;
    }
}

// An entry whose account logs in with the password the entry form fills in
// (setting "InterLinkDefaultPassword") is named in a warning at every start
// of the master, as the administrator's initial password is; an entry with
// a password of its own is not, and no warning shows a password.
TEST(InterLinkDefaultPassword, EveryStartWarnsOfALinkThatLogsInWithTheDefault)
{
    MasterRun aRun;
    aRun.extraResDB = {INTERPLEXA_PATH};
    auto entry = [](const std::string &id, const std::string &password) {
        return "INSERT INTO RT_3RDRESOURCESERVER (OID, NAME, MODEL, EXTRA, GROUPID) VALUES ('" + id + "', '" + id +
               "', 'INTERTVK.', '<VResource version=\"1\"><VData>"
               "<item><first>HostIp</first><second>127.0.0.1</second></item>"
               "<item><first>Port</first><second>9</second></item>"
               "<item><first>Username</first><second>link</second></item>"
               "<item><first>Password</first><second>" +
               password + "</second></item></VData></VResource>', 'RT_SIGNAL.ROOT.ID');\n";
    };
    aRun.seedSql = entry("INTERTVK.D", "link-Default-7") + entry("INTERTVK.OWN", "own-Secret-9");
    ASSERT_TRUE(aRun.Start("<item oid=\"InterLinkDefaultPassword\" value=\"link-Default-7\"/>"))
        << aRun.service.Output();
    const std::string warning = "the inter-system link \"INTERTVK.D\" still has the initial password";
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        if (start > 0) {
            ASSERT_TRUE(aRun.service.Type("q"));
            ASSERT_EQ(aRun.service.WaitExit(30000), 0) << aRun.service.Output();
            ASSERT_TRUE(aRun.service.Start()) << aRun.service.Output();
            ASSERT_TRUE(aRun.service.WaitForOutput("Press q or Q to exit.", 30000)) << aRun.service.Output();
        }
        EXPECT_TRUE(aRun.service.WaitForOutput(warning, 30000)) << aRun.service.Output();
        const std::string out = aRun.service.Output();
        EXPECT_NE(out.find("\"InterLinkDefaultPassword\""), std::string::npos) << out;
        EXPECT_EQ(out.find("INTERTVK.OWN\" still"), std::string::npos) << out;
        EXPECT_EQ(out.find("link-Default-7"), std::string::npos) << out;
        EXPECT_EQ(out.find("own-Secret-9"), std::string::npos) << out;
    }
}

} // namespace
