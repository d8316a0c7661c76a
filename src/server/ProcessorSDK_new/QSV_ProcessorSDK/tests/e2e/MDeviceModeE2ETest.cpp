// End to end: a mode whose window is a multi-device window, applied again
// through the real master while its own multi-device window is open. The
// window's road passes the simulated processor, which shows it: the new
// window takes the output over, so the processor gets the new window's
// open before the old window's close, and one multi-device window is left.
#include "E2ESupport.h"
#include "ProcessorSim.h"
#include "master_client.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sstream>

using namespace qsvtest;
using namespace psdke2e;

namespace {

constexpr std::uint16_t kOpenWindow = 0x45;
constexpr std::uint16_t kCloseWindow = 0x49;

// The stored road of the mode's window: signal s1 to the multi-device's
// input 1 (the finder picks the way, through the processor).
std::string ModeRoadText()
{
    WND_SPATH_NODE n;
    n.src.oid = L"RT_SIGNAL.s1";
    n.src.type = RT_SIGNAL;
    n.dest.oid = L"RT_MDEVICE.md1";
    n.dest.type = RT_MDEVICE;
    n.dest.channel = 1;
    pugi::xml_document doc;
    xml_write_spathroad(doc.append_child("VResource").append_child("VData"), {n});
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    std::string text = out.str();
    // A text of SQL: single quotes doubled.
    for (size_t at = text.find('\''); at != std::string::npos; at = text.find('\'', at + 2))
        text.insert(at, 1, '\'');
    return text;
}

// Processor p1 (the simulator) shows wall w1 and takes signal s1 on its
// input 5; its output 1 feeds input 1 of multi-device md1. Mode m shows one
// multi-device window of s1 on md1 and closes every multi-device video
// window when applied.
std::string SeedSql(int simPort)
{
    return SimWallSeedSql(simPort) +
           "INSERT INTO OUTPORT (OID, CHANNEL, OUTPUT) VALUES ('RT_PROCESSOR.p1', 1, 'HDMI/');\n"
           "INSERT INTO RT_MDEVICE (OID, NAME, MODEL, CTRLSTRING, EXTRA, GROUPID, UINTID) "
           "VALUES ('RT_MDEVICE.md1', 'md1', 'MATRIX', '', '', 'RT_MDEVICE.ROOT.ID', 91002);\n"
           "INSERT INTO INPORT (OID, CHANNEL, HEADWATER_OID, HEADWATER_TYPE, HEADWATER_CHANNEL, OUTPUT) "
           "VALUES ('RT_MDEVICE.md1', 1, 'RT_PROCESSOR.p1', 'RT_PROCESSOR', 1, 'HDMI/');\n"
           "INSERT INTO RT_MODE (OID, NAME, WALL_ID, GROUPID, MDEVICE_VIDEO_CLOSE) "
           "VALUES ('RT_MODE.m', 'm', 'RT_WALL.w1', 'RT_MODE.ROOT.ID', '4294967295');\n"
           "INSERT INTO MODE_WINDOW (OID, WINDOW_TYPE, [LEFT], TOP, WIDTH, HEIGHT, SPATH_ROAD, SEQ) VALUES "
           "('RT_MODE.m', 'WT_MDEVICE', 0, 0, 640, 480, '" +
           ModeRoadText() + "', 0);\n";
}

// The window commands the processor received, in order.
std::vector<std::uint16_t> WindowCommands(psdk::sim::ProcessorSim &sim)
{
    std::vector<std::uint16_t> out;
    for (const auto &packet : sim.PacketLog()) {
        if (packet.size() < 16)
            continue;
        const psdk::sim::Header h = psdk::sim::DecodeHeader(packet.data());
        if (h.cmd == kOpenWindow || h.cmd == kCloseWindow)
            out.push_back(h.cmd);
    }
    return out;
}

// The handles of the windows an answer lists.
std::vector<std::string> Handles(const std::string &answer)
{
    std::vector<std::string> out;
    pugi::xml_document doc;
    if (!doc.load_string(answer.c_str()))
        return out;
    for (const pugi::xpath_node &n : doc.select_nodes("//*[@handle]"))
        out.push_back(n.node().attribute("handle").value());
    return out;
}

TEST(MDeviceModeE2E, AModeAppliedAgainTakesItsOwnMultiDeviceWindowsOutputOver)
{
    psdk::sim::ProcessorSim sim;
    ASSERT_TRUE(sim.Start());
    MasterRun run;
    run.seedSql = SeedSql(sim.Port());
    ASSERT_TRUE(StartMasterOnSim(run, sim));

    MasterClient admin;
    ASSERT_TRUE(admin.Connect(run.port));
    ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));
    const std::string apply = "<request version=\"1\"><record><item>RT_MODE.m</item></record></request>";
    // The multi-device windows: those listed under the empty wall id.
    auto listed = [&] {
        Reply r = admin.Request(0x3005, "<request version=\"1\"><record><item oid=\"\" fullspath=\"0\" "
                                        "WallDesktopmode=\"2\"/></record></request>");
        EXPECT_TRUE(r.status && *r.status == Master(0)) << r.xml;
        return Handles(r.xml);
    };

    Reply first = admin.Request(0x3009, apply);
    ASSERT_TRUE(first.status);
    ASSERT_EQ(*first.status, Master(0)) << first.xml;
    ASSERT_EQ(WindowCommands(sim), std::vector<std::uint16_t>{kOpenWindow}) << first.xml;
    const auto shown = sim.Windows();
    ASSERT_EQ(shown.size(), 1u);
    const std::vector<std::string> before = listed();
    ASSERT_EQ(before.size(), 1u);

    sim.ClearLogs();
    Reply again = admin.Request(0x3009, apply);
    ASSERT_TRUE(again.status);
    EXPECT_EQ(*again.status, Master(0)) << again.xml;
    EXPECT_EQ(WindowCommands(sim), (std::vector<std::uint16_t>{kOpenWindow, kCloseWindow}))
        << "the output is taken over: the new window opens before the old one closes";
    // The processor shows the new window only; the master lists it alone.
    const auto now = sim.Windows();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now.begin()->first, shown.begin()->first);
    const std::vector<std::string> after = listed();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after.front(), before.front()) << "a new window in the old one's place";
}

} // namespace
