// End to end: the real master (QSV_Service in a temporary runtime folder,
// with the real resource database) loads this driver from "processor.xml",
// connects a protocol-described processor of its database, and a window
// that a client opens on a wall of that processor appears in the
// simulator's window table (the master opens it inside a batch, which the
// driver sends when the batch ends); closing it removes it there. A window
// the processor refuses inside the batch is not reported opened.
#include "ProcessorSim.h"
#include "master_client.h"
#include "record_requests.h"

#include <QSV_NetworkHelper/VAsyncTypes.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/Redundancy.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <fstream>
#include <sstream>
#include <thread>

using namespace qsvtest;

namespace {

class SimEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(VSucceeded(DllInitVAsync())); }
    void TearDown() override { DllUninitVAsync(); }
};
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new SimEnvironment);

bool WaitLong(const std::function<bool()> &cond, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// An open request of one window per rectangle on the wall, each from the signal.
std::string OpenBody(const std::wstring &wall, const std::wstring &signal, const std::vector<TVK_RECT> &rects)
{
    return OpenWindowsBody(wall, signal, rects);
}

// A 1 x 1 wall of 1920 x 1080 shown by processor p1 (the simulator), fed
// by signal s1 on the processor's input 5.
std::string SeedSql(int simPort)
{
    return "INSERT INTO RT_PROCESSOR (OID, NAME, MODEL, CTRLSTRING, COMMVERSION, [ROW], [COLUMN], WIDTH, HEIGHT, "
           "BEGIN_X, BEGIN_Y, END_X, END_Y, GROUPID, SYSID) VALUES ('RT_PROCESSOR.p1', 'p1', 'SimProcessor', "
           "'SimProcessor://127.0.0.1:" +
           std::to_string(simPort) +
           "/SysId=1', '', 1, 1, 1920, 1080, 0, 0, 0, 0, 'RT_PROCESSOR.ROOT.ID', '1');\n"
           "INSERT INTO RT_WALL (OID, NAME, [ROW], [COLUMN], WIDTH, HEIGHT, GROUPID, WHOLEWIDTH, WHOLEHEIGHT, UINTID) "
           "VALUES ('RT_WALL.w1', 'w1', 1, 1, 1920, 1080, 'RT_WALL.ROOT.ID', 1920, 1080, 81001);\n"
           "INSERT INTO WALL_PROC_INFO (OID, PROC_ID, BEGIN_X, BEGIN_Y, END_X, END_Y, ISMAIN_PROC) "
           "VALUES ('RT_WALL.w1', 'RT_PROCESSOR.p1', 0, 0, 0, 0, 'true');\n"
           "INSERT INTO RT_SIGNAL (OID, NAME, OUTPUT, MODEL, GROUPID, UINTID) "
           "VALUES ('RT_SIGNAL.s1', 's1', 'HDMI', '', 'RT_SIGNAL.ROOT.ID', 91001);\n"
           "INSERT INTO INPORT (OID, CHANNEL, HEADWATER_OID, HEADWATER_TYPE, HEADWATER_CHANNEL, OUTPUT) "
           "VALUES ('RT_PROCESSOR.p1', 5, 'RT_SIGNAL.s1', 'RT_SIGNAL', -1, 'HDMI/');\n";
}

} // namespace

TEST(DescribedWallE2E, AWindowOpenedThroughTheMasterAppearsOnTheProcessor)
{
    psdk::sim::ProcessorSim sim;
    ASSERT_TRUE(sim.Start());
    MasterRun run;
    run.seedSql = SeedSql(sim.Port());
    std::ofstream(run.dir.path() / "processor.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<processorConfig><item>QSV_ProcessorSDK.dll</item>"
           "</processorConfig>\n";
    ASSERT_TRUE(run.Start()) << run.service.Output();
    // The master connects the processor of its database through the driver.
    ASSERT_TRUE(WaitLong([&] { return sim.device.inits.load() >= 1; })) << run.service.Output();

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
    run.seedSql = SeedSql(sim.Port());
    std::ofstream(run.dir.path() / "processor.xml")
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<processorConfig><item>QSV_ProcessorSDK.dll</item>"
           "</processorConfig>\n";
    ASSERT_TRUE(run.Start()) << run.service.Output();
    ASSERT_TRUE(WaitLong([&] { return sim.device.inits.load() >= 1; })) << run.service.Output();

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
