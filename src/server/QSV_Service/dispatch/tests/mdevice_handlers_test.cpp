// Multi-device windows through the real QSV_Service: an open whose entry
// names no wall reaches the multi-device manager, and a multi-device that a
// stand-in lower master locked through the sub-centre peer code refuses
// windows with 0x3008 until it unlocks it again.
#include "master_client.h"

#include <QSV_ResourceRecords/Redundancy.h>

#include <gtest/gtest.h>

#include <sstream>

using namespace qsvtest;

namespace {

constexpr std::uint32_t kMdevLock = 0x9010FFFF;
constexpr std::uint32_t kMdevUnlock = 0x9011FFFF;

// The multi-device and the signal its windows show (a window opens only from a stored source).
const std::string kMDeviceSql = "INSERT INTO RT_MDEVICE (OID, NAME, MODEL, CTRLSTRING, EXTRA, GROUPID, UINTID) "
                                "VALUES ('RT_MDEVICE.md1', 'md1', 'MATRIX', '', '', 'RT_MDEVICE.ROOT.ID', 91001);\n"
                                "INSERT INTO RT_SIGNAL (OID, NAME, OUTPUT, MODEL, EXTRA, GROUPID, UINTID) "
                                "VALUES ('RT_SIGNAL.s1', 's1', 'VGA', '', '', 'RT_SIGNAL.ROOT.ID', 91002);";

std::string OpenMDeviceBody(int32_t type, const std::wstring &device = L"RT_MDEVICE.md1")
{
    WALL_WND_CREATE_LIST list(1);
    list.front().oid = L""; // no wall: a multi-device window
    list.front().windows = std::make_shared<std::list<WndCreateParmInner>>(1);
    WndCreateParmInner &w = list.front().windows->front();
    w.type = type;
    WND_SPATH_NODE n;
    n.src.oid = L"RT_SIGNAL.s1";
    n.src.type = 3; // RT_SIGNAL
    n.dest.oid = device;
    n.dest.type = 0x1002;
    n.dest.channel = 1;
    w.spathroad.push_back(n);
    pugi::xml_document doc;
    auto root = doc.append_child("request");
    root.append_attribute("version") = 1;
    xml_write_wall_wnd_create_list(root.append_child("record"), list);
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

std::string LockBody()
{
    return "<request version=\"1\"><record><item type=\"RT_MDEVICE\"><name>md1</name></item></record></request>";
}

bool Holds(const Reply &r, std::uint64_t status) { return r.xml.find(std::to_string(status)) != std::string::npos; }

TEST(MDeviceHandlers, ALockedMultiDeviceRefusesWindowsUntilItIsUnlocked)
{
    MasterRun run;
    run.mgrItems = "<item oid=\"Sub-Center\" value=\"tcp://127.0.0.1:8989\"/>";
    run.seedSql = kMDeviceSql;
    ASSERT_TRUE(run.Start()) << run.service.Output();
    MasterClient admin;
    ASSERT_TRUE(admin.Connect(run.port));
    ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));

    // A wall window type reaching the manager is refused for its type.
    Reply wrongType = admin.Request(0x3001, OpenMDeviceBody(2));
    ASSERT_TRUE(wrongType.status);
    EXPECT_EQ(*wrongType.status, Master(1)) << wrongType.xml;
    EXPECT_TRUE(Holds(wrongType, Master(0x3004))) << wrongType.xml;

    // Before the lock the window gets as far as the road search.
    Reply before = admin.Request(0x3001, OpenMDeviceBody(5));
    ASSERT_TRUE(before.status);
    EXPECT_FALSE(Holds(before, Master(0x3008))) << before.xml;
    EXPECT_FALSE(Holds(before, Master(0x2011))) << before.xml;

    MasterClient lower; // the stand-in lower master: a configured peer, no login
    ASSERT_TRUE(lower.Connect(run.port));
    Reply locked = lower.Request(kMdevLock, LockBody());
    ASSERT_TRUE(locked.status);
    ASSERT_EQ(*locked.status, Master(0)) << locked.xml;

    Reply refused = admin.Request(0x3001, OpenMDeviceBody(5));
    ASSERT_TRUE(refused.status);
    EXPECT_EQ(*refused.status, Master(1)) << refused.xml;
    EXPECT_TRUE(Holds(refused, Master(0x3008))) << refused.xml;

    Reply unlocked = lower.Request(kMdevUnlock, "");
    ASSERT_TRUE(unlocked.status);
    ASSERT_EQ(*unlocked.status, Master(0)) << unlocked.xml;
    Reply after = admin.Request(0x3001, OpenMDeviceBody(5));
    ASSERT_TRUE(after.status);
    EXPECT_FALSE(Holds(after, Master(0x3008))) << after.xml;

    // The listing of the empty wall id answers the manager's windows.
    Reply listed = admin.Request(0x3005, "<request version=\"1\"><record><item oid=\"\" fullspath=\"0\" "
                                         "WallDesktopmode=\"2\"/></record></request>");
    ASSERT_TRUE(listed.status);
    EXPECT_EQ(*listed.status, Master(0)) << listed.xml;
}

// A multi-device window is found by its handle under the empty wall id
// only: an id no wall has looks in the preview wall, and the preview wall's
// listing never shows the multi-device windows.
TEST(MDeviceHandlers, WindowsOnNoWallAreFoundUnderTheEmptyIdOnly)
{
    MasterRun run;
    run.seedSql = kMDeviceSql;
    ASSERT_TRUE(run.Start()) << run.service.Output();
    MasterClient admin;
    ASSERT_TRUE(admin.Connect(run.port));
    ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));

    // A multi-device fed by the signal on its input 1.
    Reply added = admin.Request(
        0x2006, "<request version=\"1\"><record><item type=\"RT_MDEVICE\" detail=\"true\" groupid=\"\"><list>"
                "<item type=\"RT_MDEVICE\" oid=\"RT_MDEVICE.md2\" name=\"md2\"><inport><item logicno=\"1\">"
                "<headwater><item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.s1\"/></headwater></item></inport></item>"
                "</list></item></record></request>");
    ASSERT_TRUE(added.status);
    ASSERT_EQ(*added.status, Master(0)) << added.xml;
    Reply opened = admin.Request(0x3001, OpenMDeviceBody(5, L"RT_MDEVICE.md2"));
    ASSERT_TRUE(opened.status);
    ASSERT_EQ(*opened.status, Master(0)) << opened.xml;
    const auto at = opened.xml.find("handle=\"");
    ASSERT_NE(at, std::string::npos) << opened.xml;
    const std::string handle = opened.xml.substr(at + 8, opened.xml.find('"', at + 8) - at - 8);

    auto roads = [&](const std::string &wall) {
        return admin.Request(0x3006, "<request version=\"1\"><record><item oid=\"" + wall + "\"><window><item>" +
                                         handle + "</item></window></item></record></request>");
    };
    Reply onNoWall = roads("");
    ASSERT_TRUE(onNoWall.status);
    EXPECT_EQ(*onNoWall.status, Master(0)) << onNoWall.xml;
    EXPECT_NE(onNoWall.xml.find("RT_SIGNAL.s1"), std::string::npos) << onNoWall.xml;
    Reply inPreview = roads("RT_WALL.nowhere");
    ASSERT_TRUE(inPreview.status);
    EXPECT_EQ(*inPreview.status, Master(1)) << inPreview.xml;
    EXPECT_TRUE(Holds(inPreview, Master(0x3001))) << inPreview.xml;

    auto list = [&](const std::string &wall) {
        return admin.Request(0x3005, "<request version=\"1\"><record><item oid=\"" + wall +
                                         "\" fullspath=\"1\" WallDesktopmode=\"2\"/></record></request>");
    };
    Reply preview = list("PREVIEW_ID");
    ASSERT_TRUE(preview.status);
    EXPECT_EQ(*preview.status, Master(0)) << preview.xml;
    EXPECT_NE(preview.xml.find("PREVIEW_ID"), std::string::npos) << preview.xml;
    EXPECT_EQ(preview.xml.find("RT_MDEVICE.md2"), std::string::npos) << preview.xml;
    Reply noWall = list("");
    ASSERT_TRUE(noWall.status);
    EXPECT_NE(noWall.xml.find("RT_MDEVICE.md2"), std::string::npos) << noWall.xml;
}

} // namespace
