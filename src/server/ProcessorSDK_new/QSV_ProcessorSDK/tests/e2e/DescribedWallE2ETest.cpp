// End to end: the real master (QSV_Service in a temporary runtime folder,
// with the real resource database) loads this driver from "processor.xml",
// connects a protocol-described processor of its database, and a window
// that a client opens on a wall of that processor appears in the
// simulator's window table (the master opens it inside a batch, which the
// driver sends when the batch ends); closing it removes it there. A window
// the processor refuses inside the batch is not reported opened.
#include "E2ESupport.h"
#include "ProcessorSim.h"
#include "master_client.h"
#include "record_requests.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/Redundancy.h>
#include <plexa_sqlite/CppSQLite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <map>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

using namespace qsvtest;
using namespace psdke2e;

namespace {

// An open request of one window per rectangle on the wall, each from the signal.
std::string OpenBody(const std::wstring &wall, const std::wstring &signal, const std::vector<TVK_RECT> &rects)
{
    return OpenWindowsBody(wall, signal, rects);
}

} // namespace

TEST(DescribedWallE2E, AWindowOpenedThroughTheMasterAppearsOnTheProcessor)
{
    psdk::sim::ProcessorSim sim;
    ASSERT_TRUE(sim.Start());
    MasterRun run;
    run.seedSql = SimWallSeedSql(sim.Port());
    // The master connects the processor of its database through the driver.
    ASSERT_TRUE(StartMasterOnSim(run, sim));

    MasterClient admin;
    ASSERT_TRUE(admin.Connect(run.port));
    ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));
    Reply open = admin.Request(0x3001, OpenBody(L"RT_WALL.w1", L"RT_SIGNAL.s1", {{0, 0, 960, 540}}));
    ASSERT_TRUE(open.status);
    EXPECT_EQ(*open.status, Master(0)) << open.xml;
    auto windows = sim.Windows();
    ASSERT_EQ(windows.size(), 1u) << open.xml;
    EXPECT_EQ(windows.begin()->second.w, 960);
    EXPECT_EQ(windows.begin()->second.h, 540);
    // The window id the master gave the processor's window is one of its device-window pool.
    EXPECT_GE(windows.begin()->second.requestedId, 10000u);

    // Closing it through the master closes it on the processor.
    const auto at = open.xml.find("handle=\"");
    ASSERT_NE(at, std::string::npos) << open.xml;
    const std::string handle = open.xml.substr(at + 8, open.xml.find('"', at + 8) - at - 8);
    Reply close = admin.Request(0x3003, "<request version=\"1\"><record><item oid=\"RT_WALL.w1\"><window><item>" +
                                            handle + "</item></window></item></record></request>");
    ASSERT_TRUE(close.status);
    EXPECT_EQ(*close.status, Master(0)) << close.xml;
    EXPECT_TRUE(sim.Windows().empty()) << close.xml;
}

// The processor takes a batch's creations and refuses one of them when the
// batch is sent: the open's entry for that window carries the processor's
// refusal and no handle, the window is neither kept nor announced; the other
// window of the request opens. (That the refused window's road is given
// back is held with the recording driver, which counts the finder's roads:
// DevicesWall.AWindowItsDriverRefusesWhenTheBatchEndsIsNotOpened.)
TEST(DescribedWallE2E, AWindowTheProcessorRefusesInItsBatchIsNotOpened)
{
    psdk::sim::ProcessorSim sim;
    ASSERT_TRUE(sim.Start());
    MasterRun run;
    run.seedSql = SimWallSeedSql(sim.Port());
    ASSERT_TRUE(StartMasterOnSim(run, sim));

    MasterClient admin;
    ASSERT_TRUE(admin.Connect(run.port));
    ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));
    MessageClient watcher;
    ASSERT_TRUE(watcher.Connect(run.port + 1));
    ASSERT_EQ(*watcher.Login(kAdminName, kAdminPassword).status, Master(0));

    sim.device.refuseWidth = 480;
    Reply open = admin.Request(0x3001, OpenBody(L"RT_WALL.w1", L"RT_SIGNAL.s1", {{0, 0, 960, 540}, {960, 0, 480, 270}}));
    ASSERT_TRUE(open.status);
    EXPECT_EQ(*open.status, Master(1)) << open.xml;
    pugi::xml_document reply;
    ASSERT_TRUE(reply.load_string(open.xml.c_str())) << open.xml;
    std::map<int, std::pair<std::string, std::uint64_t>> entries; // index -> handle, status
    for (const pugi::xpath_node &item : reply.select_nodes("//window/item"))
        entries[item.node().attribute("index").as_int(0)] = {item.node().attribute("handle").value(),
                                                             item.node().attribute("status").as_ullong()};
    ASSERT_EQ(entries.size(), 2u) << open.xml;
    EXPECT_EQ(entries[0].second, Master(0)) << open.xml;
    // The processor's own status, in the module its description gives
    // device statuses (0x20000 + "DeviceErrCode" 5).
    EXPECT_EQ(entries[1].second, (std::uint64_t{0x20005} << 32) | 5u) << open.xml;
    EXPECT_EQ(entries[1].first, "4294967295") << "a refused window has no handle: " << open.xml;
    auto windows = sim.Windows();
    ASSERT_EQ(windows.size(), 1u) << open.xml;
    EXPECT_EQ(windows.begin()->second.w, 960);
    sim.device.refuseWidth = 0;

    // The window that opened closes; nothing of the refused one is left on
    // the processor.
    Reply close = admin.Request(0x3003, "<request version=\"1\"><record><item oid=\"RT_WALL.w1\"><window><item>" +
                                            entries[0].first + "</item></window></item></record></request>");
    ASSERT_TRUE(close.status);
    EXPECT_EQ(*close.status, Master(0)) << close.xml;
    EXPECT_TRUE(sim.Windows().empty());

    // One window was announced: every message up to the close's.
    const std::vector<Reply> pushed = watcher.ReadUntil(0x10203, 10000);
    ASSERT_FALSE(pushed.empty());
    EXPECT_EQ(pushed.back().code, 0x10203u) << "the close's message";
    size_t opened = 0;
    for (const Reply &m : pushed)
        opened += m.code == 0x10201u ? 1 : 0;
    EXPECT_EQ(opened, 1u);
}

namespace {

// What a client knows of one of its windows: the rectangle its last
// acknowledged open or move gave it, a move or close whose answer never
// came (the master was killed), and whether a close was acknowledged.
struct KnownWnd {
    std::string owner;
    TVK_RECT rect{};
    std::optional<TVK_RECT> movePending;
    bool closePending = false;
    bool closed = false;
};

std::string MoveBody(const std::string &handle, const TVK_RECT &r)
{
    return "<request version=\"1\"><record><item oid=\"RT_WALL.w1\"><window><item handle=\"" + handle +
           "\"><left>" + std::to_string(r.left) + "</left><top>" + std::to_string(r.top) + "</top><width>" +
           std::to_string(r.width) + "</width><height>" + std::to_string(r.height) +
           "</height></item></window></item></record></request>";
}

std::string CloseBody(const std::string &handle)
{
    return "<request version=\"1\"><record><item oid=\"RT_WALL.w1\"><window><item>" + handle +
           "</item></window></item></record></request>";
}

// The handle of an open's only window when it was acknowledged, else empty.
std::string AcknowledgedHandle(const Reply &open)
{
    if (!open.status || *open.status != Master(0))
        return {};
    pugi::xml_document doc;
    if (!doc.load_string(open.xml.c_str()))
        return {};
    pugi::xpath_node item = doc.select_node("//window/item");
    if (!item || item.node().attribute("status").as_ullong() != Master(0))
        return {};
    return item.node().attribute("handle").value();
}

} // namespace

// Eight operators open, move and close windows at once; the master is
// killed (SIGKILL, nothing flushed) in the middle of it and started again
// on the same folder: every window whose open was acknowledged and whose
// close was not is listed again under its handle and owner, at the
// rectangle of its last acknowledged open or move (or the move in flight);
// none whose close was acknowledged is listed; the database is whole.
TEST(DescribedWallE2E, AcknowledgedWindowsOutliveAKillOfTheMaster)
{
    constexpr int kClients = 8;
    psdk::sim::ProcessorSim sim;
    ASSERT_TRUE(sim.Start());
    MasterRun run;
    run.seedSql = SimWallSeedSql(sim.Port());
    for (int i = 0; i < kClients; ++i)
        run.seedSql += SeedUserSql("op" + std::to_string(i), "pw-op" + std::to_string(i), true) + "\n";
    run.seedSql += "UPDATE RT_USER SET WALLOPTION = 0, SIGNALOPTION = 0, MODEOPTION = 0, PLANOPTION = 0, "
                   "MDEVICEOPTION = 0 WHERE OID LIKE 'RT_USER.op%';\n";
    ASSERT_TRUE(StartMasterOnSim(run, sim));

    std::vector<std::unique_ptr<MasterClient>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<MasterClient>());
        ASSERT_TRUE(clients.back()->Connect(run.port));
        Reply in = clients.back()->Login("op" + std::to_string(i), "pw-op" + std::to_string(i));
        ASSERT_TRUE(in.status);
        ASSERT_EQ(*in.status, Master(0)) << in.xml;
    }

    std::mutex lock;
    std::condition_variable progress;
    int acknowledged = 0; // changes answered with success, all clients
    int moved = 0, closed = 0; // of them moves and closes
    std::string refusal;  // the first open a client saw refused
    std::vector<std::map<std::string, KnownWnd>> known(kClients);
    auto acknowledge = [&] {
        std::lock_guard g(lock);
        ++acknowledged;
        progress.notify_all();
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < kClients; ++i) {
        workers.emplace_back([&, i] {
            MasterClient &c = *clients[i];
            std::mt19937 random(static_cast<unsigned>(i + 1));
            auto rect = [&] {
                // Even numbers: the wall keeps them as they are.
                const int x = static_cast<int>(random() % 800) * 2, y = static_cast<int>(random() % 400) * 2;
                return TVK_RECT{x, y, static_cast<uint32_t>(160 + random() % 80 * 2),
                                static_cast<uint32_t>(90 + random() % 45 * 2)};
            };
            std::vector<std::string> open; // this client's windows, not closed
            const std::string owner = "op" + std::to_string(i);
            for (int step = 0; step < 100000; ++step) {
                const unsigned what = open.size() < 3 ? 0 : random() % 3;
                if (what == 0) {
                    const TVK_RECT r = rect();
                    Reply reply = c.Request(0x3001, OpenWindowsBody(L"RT_WALL.w1", L"RT_SIGNAL.s1", {r}), 60000);
                    if (!reply.received)
                        return; // in flight at the kill: its window may or may not be kept
                    const std::string handle = AcknowledgedHandle(reply);
                    if (handle.empty()) {
                        // The wall has room for every window: a refusal
                        // ends the run.
                        std::lock_guard g(lock);
                        if (refusal.empty())
                            refusal = reply.xml.empty() ? "no status" : reply.xml;
                        progress.notify_all();
                        return;
                    }
                    {
                        std::lock_guard g(lock);
                        known[i][handle] = KnownWnd{owner, r, {}, false, false};
                    }
                    open.push_back(handle);
                    acknowledge();
                } else if (what == 1) {
                    const std::string handle = open[random() % open.size()];
                    const TVK_RECT r = rect();
                    {
                        std::lock_guard g(lock);
                        known[i][handle].movePending = r;
                    }
                    Reply reply = c.Request(0x3002, MoveBody(handle, r), 60000);
                    if (!reply.received)
                        return;
                    std::lock_guard g(lock);
                    KnownWnd &w = known[i][handle];
                    w.movePending.reset();
                    if (reply.status && *reply.status == Master(0)) {
                        w.rect = r;
                        ++moved;
                        ++acknowledged;
                        progress.notify_all();
                    }
                } else {
                    const size_t at = random() % open.size();
                    const std::string handle = open[at];
                    {
                        std::lock_guard g(lock);
                        known[i][handle].closePending = true;
                    }
                    Reply reply = c.Request(0x3003, CloseBody(handle), 60000);
                    if (!reply.received)
                        return;
                    std::lock_guard g(lock);
                    KnownWnd &w = known[i][handle];
                    w.closePending = false;
                    if (reply.status && *reply.status == Master(0)) {
                        w.closed = true;
                        open.erase(open.begin() + static_cast<long>(at));
                        ++closed;
                        ++acknowledged;
                        progress.notify_all();
                    }
                }
            }
        });
    }
    // The kill falls in the middle of the run, once the clients have had
    // a good number of changes acknowledged.
    {
        std::unique_lock g(lock);
        const bool reached =
            progress.wait_for(g, std::chrono::seconds(120),
                              [&] {
                                  return (acknowledged >= 6 * kClients && moved > 0 && closed > 0) ||
                                         !refusal.empty();
                              }) &&
            refusal.empty();
        g.unlock();
        ASSERT_TRUE(run.service.Kill(SIGKILL));
        for (auto &w : workers)
            w.join();
        ASSERT_TRUE(reached) << "changes acknowledged: " << acknowledged << ", refused: " << refusal;
    }
    run.service.WaitExit(30000);

    ASSERT_TRUE(run.service.Start()) << run.service.Output();
    ASSERT_TRUE(run.service.WaitForOutput("Press q or Q to exit.", 60000)) << run.service.Output();
    MasterClient admin;
    ASSERT_TRUE(admin.Connect(run.port));
    ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));
    Reply listed = admin.Request(0x3005, "<request version=\"1\"><record><item oid=\"RT_WALL.w1\"/></record></request>");
    ASSERT_TRUE(listed.status);
    ASSERT_EQ(*listed.status, Master(0)) << listed.xml;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(listed.xml.c_str())) << listed.xml;
    struct ListedWnd {
        std::string owner;
        TVK_RECT rect{};
    };
    std::map<std::string, ListedWnd> windows;
    for (const pugi::xpath_node &item : doc.select_nodes("//window/item")) {
        const pugi::xml_node n = item.node();
        ListedWnd w;
        const pugi::xml_node r = n.child("wndrect");
        w.owner = n.child("user").text().get();
        w.rect = TVK_RECT{r.child("left").text().as_int(), r.child("top").text().as_int(),
                          r.child("width").text().as_uint(), r.child("height").text().as_uint()};
        windows[n.attribute("handle").value()] = w;
    }

    int kept = 0;
    std::lock_guard g(lock);
    for (int i = 0; i < kClients; ++i) {
        for (const auto &[handle, w] : known[i]) {
            auto it = windows.find(handle);
            if (w.closed) {
                EXPECT_EQ(it, windows.end()) << "window " << handle << " was closed";
                continue;
            }
            if (w.closePending)
                continue; // closed or not: the answer never came
            ASSERT_NE(it, windows.end()) << "window " << handle << " of " << w.owner << " was acknowledged";
            ++kept;
            EXPECT_EQ(it->second.owner, w.owner) << "window " << handle;
            const bool atAcknowledged = it->second.rect == w.rect;
            const bool atPending = w.movePending && it->second.rect == *w.movePending;
            EXPECT_TRUE(atAcknowledged || atPending)
                << "window " << handle << " at " << it->second.rect.left << "," << it->second.rect.top << " "
                << it->second.rect.width << "x" << it->second.rect.height << ", acknowledged at " << w.rect.left
                << "," << w.rect.top << " " << w.rect.width << "x" << w.rect.height;
        }
    }
    EXPECT_GT(kept, 0);

    // The database file passes SQLite's own check, read while the master
    // runs (its write-ahead log included).
    CppSQLite3DB db;
    db.open((run.dir.path() / "VResource" / "VResource.db").string().c_str());
    auto q = db.execQuery("PRAGMA integrity_check;");
    ASSERT_FALSE(q.eof());
    EXPECT_STREQ(q.getStringField(0), "ok");
    db.close();
}
