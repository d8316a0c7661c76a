// End to end: the real master (QSV_Service in a temporary runtime folder,
// with the real resource database) loads this driver from "processor.xml",
// connects a protocol-described processor of its database, and a window
// that a client opens on a wall of that processor appears in the
// simulator's window table (the master opens it inside a batch, which the
// driver sends when the batch ends); closing it removes it there.
#include "ProcessorSim.h"
#include "master_client.h"

#include <QSV_NetworkHelper/VAsyncTypes.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/Redundancy.h>

#include <gtest/gtest.h>

#include <chrono>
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

std::string OpenBody(const std::wstring &wall, const std::wstring &signal, TVK_RECT rect)
{
    WALL_WND_CREATE_LIST list(1);
    list.front().oid = wall;
    list.front().windows = std::make_shared<std::list<WndCreateParmInner>>(1);
    WndCreateParmInner &w = list.front().windows->front();
    w.type = 2; // WT_DSP
    w.rect = rect;
    WND_SPATH_NODE n;
    n.src.oid = signal;
    n.src.type = RT_SIGNAL;
    w.spathroad.push_back(n);
    pugi::xml_document doc;
    auto root = doc.append_child("request");
    root.append_attribute("version") = 1;
    xml_write_wall_wnd_create_list(root.append_child("record"), list);
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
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
    Reply open = admin.Request(0x3001, OpenBody(L"RT_WALL.w1", L"RT_SIGNAL.s1", {0, 0, 960, 540}));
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
