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

std::string OpenMDeviceBody(int32_t type)
{
    WALL_WND_CREATE_LIST list(1);
    list.front().oid = L""; // no wall: a multi-device window
    list.front().windows = std::make_shared<std::list<WndCreateParmInner>>(1);
    WndCreateParmInner &w = list.front().windows->front();
    w.type = type;
    WND_SPATH_NODE n;
    n.src.oid = L"RT_SIGNAL.s1";
    n.src.type = 3; // RT_SIGNAL
    n.dest.oid = L"RT_MDEVICE.md1";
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

} // namespace
