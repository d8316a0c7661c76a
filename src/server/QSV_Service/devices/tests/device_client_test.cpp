// The device handlers through the client library's exports against the real
// master: the client's request writers and answer readers meet the master's.
#include "MasterFixture.h"
#include "MatrixSimulator.h"

#include <QCL_PlexaProtocolHelper/DeviceRecords.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QSV_CommonHelper/EnumTables.h>

namespace e2e {
namespace {

// Drives the client library's device exports against a running master and compares each returned
// code with the status expected for that request. Tests log in through ConnectAndLogin first, then
// share one end string and often one result list across several calls. Reusing a filled list is
// deliberate: when it comes back empty, the export has cleared it. Most cases name devices that
// are not stored and so pin down failure statuses; PlatformMatrix alone goes on to a simulated
// device.
class DeviceRequests : public LongKeepAlive {};

DEVICE_OPTION_VALUE Option(const wchar_t *oid, const wchar_t *value)
{
    DEVICE_OPTION_VALUE v;
    v.oid = oid;
    v.value = value;
    return v;
}

TEST_F(DeviceRequests, PowerMatrixAndCentralControlAnswerTheirStatuses)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    std::wstring end;

    PROC_POWER_PARAM unit;
    unit.oid = L"127.0.0.1:1234"; // an address, not a stored unit
    unit.model = L"1";
    unit.action = PROC_POWER_ON;
    EXPECT_EQ(PDXPowerControl(&unit, 5000, &end), Master(0x2006));
    unit.action = PROC_POWER_NONE;
    // The address is still unknown but the answer changes from 0x2006 to 1, so the missing action
    // is refused before the unit is looked up.
    EXPECT_EQ(PDXPowerControl(&unit, 5000, &end), Master(1));
    unit.oid = L"RT_WALL.nowhere";
    unit.action = PROC_POWER_OFF;
    // Compared as the bare number, not through Master(): this status is expected without the
    // module part that Master() adds.
    EXPECT_EQ(PDXPowerControl(&unit, 5000, &end), 0x7001u);
    // The 7 is a marker: the list can only be empty below if the export clears it although the
    // read fails.
    std::list<int32_t> states{7};
    unit.oid = L"127.0.0.1:1234";
    EXPECT_EQ(GetPDXPowerState(&unit, &states, &end, 5000), Master(0x2006));
    EXPECT_TRUE(states.empty());

    // No controller serves the matrix: the switch reached nothing.
    std::list<MATRIX_SWITCH_PARAM> switches{{L"RT_MATRIX.a", 1, {3, 1}}, {L"RT_MATRIX.a", 1, {1, 2}}};
    // Both entries name input 1 of one matrix, with outputs {3, 1} and {1, 2} overlapping at 1.
    // The repeated output does not turn the answer into a bad-request status.
    EXPECT_EQ(SwitchMatrix(&switches, &end, 5000), Master(0x3008));

    CENTRAL_CONTROL_STATE state;
    state.oid = L"RT_CREATOR.none";
    state.light.push_back({L"l1", 1, L"light", 2, 0});
    EXPECT_EQ(SetCentralControlState(&state, 5000, &end), Master(1));
}

TEST_F(DeviceRequests, KvmBoxAndColourPlanExportsMeetTheMaster)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    std::wstring end;

    std::list<TVK_RESOURCE_PTR> boxes;
    EXPECT_EQ(EnumKvmBoxDevice(RT_NERK, L"RT_NERK.none", &boxes, &end, 5000), Master(0x3008));
    EXPECT_TRUE(boxes.empty());
    // An unknown box answers success with an empty list, so a caller has to look at the list, not
    // the status, to learn that nothing was refreshed.
    EXPECT_EQ(UpdateKvmboxProperty(RT_KVMBOX, L"RT_KVMBOX.none", L"", boxes, end, 5000, nullptr), Master(0));
    EXPECT_TRUE(boxes.empty());
    std::list<DEVICE_OPTION_VALUE> options{Option(L"SetOptionName", L"SaveConfiguration")};
    EXPECT_EQ(SetKvmDeviceOption(RT_KVMBOX, L"RT_KVMBOX.none", L"", options, end, 5000), Master(0x3008));
    options = {Option(L"SetOptionName", L"SaveCode")};
    // SaveCode without a function and code is refused as incomplete (0x1012), while the complete
    // SaveConfiguration above got as far as finding no controller (0x3008).
    EXPECT_EQ(SetKvmDeviceOption(RT_KVMBOX, L"RT_KVMBOX.none", L"", options, end, 5000), Master(0x1012));
    options = {Option(L"SetOptionName", L"GetKvmboxVersion")};
    EXPECT_EQ(GetKvmDeviceOption(RT_KVMBOX, L"RT_KVMBOX.none", L"", options, end, 5000), Master(0x3008));

    LED_COLORTEMPERATUE_PLAN plan;
    plan.targetOid = L"box3";
    plan.color_r = 5;
    plan.color_g = 6;
    plan.color_b = 7;
    // The plan is kept under the wall's id, though this test adds no such wall record; targetOid
    // is part of the plan and not its key.
    EXPECT_EQ(SetLedColorTempraturePlan(L"RT_WALL.led1", L"plan", &plan, &end, 5000), Master(0));
    std::list<LED_COLORTEMPERATUE_PLAN> plans;
    EXPECT_EQ(GetLedColorTempraturePlan(L"RT_WALL.led1", &plans, &end, 5000), Master(0));
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans.front().targetOid, L"box3");
    EXPECT_EQ(plans.front().color_g, 6u);
    // plans still holds the box3 entry here, so the empty check shows that a wall without a plan
    // clears the caller's list.
    EXPECT_EQ(GetLedColorTempraturePlan(L"RT_WALL.none", &plans, &end, 5000), Master(0));
    EXPECT_TRUE(plans.empty());
}

// The wall's side through QueryWallStatus and its switch through SwitchProc.
TEST_F(DeviceRequests, WallStatusAndSwitchExportsMeetTheMaster)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    std::wstring end;
    auto wall = std::make_shared<WALL_RESOURCE>();
    wall->type = RT_WALL;
    wall->oid = L"RT_WALL.s1";
    wall->name = L"s1";
    wall->row = 1;
    wall->column = 1;
    wall->unitwidth = 1920;
    wall->unitheight = 1080;
    const TVK_RES_TYPE wallType = RT_WALL;
    // The wall must be stored before it is queried: the unknown wall at the end of this test
    // yields no status entry.
    ASSERT_EQ(AddResourceSTL_s(&wallType, L"", {wall}, end, 5000), Master(0));

    std::list<std::wstring> ids{L"RT_WALL.s1"};
    std::list<WALL_STATUS> walls;
    EXPECT_EQ(QueryWallStatus(&ids, &walls, 5000, &end), Master(0));
    ASSERT_EQ(walls.size(), 1u);
    EXPECT_TRUE(walls.front().bMainWall);
    EXPECT_TRUE(walls.front().enable);

    std::list<SWITCH_PROC_PARAM> switches{{L"RT_WALL.s1", SWITCH_MAIN_TO_BAK, L"", L""}};
    std::list<int32_t> flags;
    EXPECT_EQ(SwitchProc(&switches, &flags, 5000, &end), Master(0));
    EXPECT_EQ(flags, std::list<int32_t>{1}); // no backup mode: applied as nothing
    EXPECT_EQ(QueryWallStatus(&ids, &walls, 5000, &end), Master(0));
    // Still one entry after a second query into the same list: the export replaces the contents
    // and does not append. The wall's side has changed even though it has no backup.
    ASSERT_EQ(walls.size(), 1u);
    EXPECT_FALSE(walls.front().bMainWall);

    // An unknown wall: no entry, and the switch answers that the wall is
    // unknown (it switched nothing).
    ids = {L"RT_WALL.none"};
    EXPECT_EQ(QueryWallStatus(&ids, &walls, 5000, &end), Master(0));
    EXPECT_TRUE(walls.empty());
    switches = {{L"RT_WALL.none", SWITCH_BAK_TO_MAIN, L"", L""}};
    // Cleared by hand because the earlier switch left a 1 in it; otherwise the empty check below
    // could not tell an old flag from a new one.
    flags.clear();
    EXPECT_EQ(SwitchProc(&switches, &flags, 5000, &end), Master(0x2011));
    EXPECT_TRUE(flags.empty());
}

// The video platform's matrix: a switch through the client library reaches
// the simulated matrix through the master and the matrix plug-in.
class PlatformMatrix : public LongKeepAlive {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(matrix.Start());
        fs::create_directories(master.dir.path() / "DevCtrlPlugins");
        fs::copy_file(fs::path(PLEXA_RUNTIME_DIR) / "DevCtrlPlugins" / "QSV_DigibirdMatrix.so",
                      master.dir.path() / "DevCtrlPlugins" / "QSV_DigibirdMatrix.so");
        std::ofstream(master.dir.path() / "config.ini") << "[VORLAROOT]\nHEARTBEAT=5000\n";
        // Runs last so that the plug-in and config.ini are already in the master's folder when the
        // base fixture sets up. The temporary stream above is closed at the end of its statement,
        // so the file is complete by then.
        LongKeepAlive::SetUp();
    }
    dbsim::MatrixSimulator matrix;
};

TEST_F(PlatformMatrix, SwitchMatrixReachesTheMatrix)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    // HostIp and Port in the extra list point the stored matrix at the simulator, whose port is
    // read at run time after SetUp started it.
    const std::wstring add =
        L"<request version=\"1\"><record><item type=\"RT_MATRIX\" detail=\"true\" groupid=\"\"><list>"
        L"<item type=\"RT_MATRIX\" oid=\"RT_MATRIX.dg\" name=\"dg\"><model>DIGIBIRD(ipvideo)*</model><extra>"
        L"<item><first>HostIp</first><second>127.0.0.1</second></item><item><first>Port</first><second>" +
        std::to_wstring(matrix.Port()) + L"</second></item></extra></item></list></item></record></request>";
    std::wstring reply;
    // Two results are checked: Request's own code for the exchange, then the status inside the
    // reply, which says whether the record was stored.
    ASSERT_EQ(Request(0x2006, add, 5000, &reply), MakeResult(kModuleProtocol, 0));
    ASSERT_EQ(ReplyStatus(reply), Master(0)) << std::string(reply.begin(), reply.end());
    std::wstring end;
    std::list<MATRIX_SWITCH_PARAM> switches{{L"RT_MATRIX.dg", 3, {2, 1}}};
    EXPECT_EQ(SwitchMatrix(&switches, &end, 5000), Master(0));
    // Input 3 to outputs {2, 1} arrives as input-output pairs in ascending output order: 3,1 then
    // 3,2. Waiting for the frame proves that the command reached the device, which the status
    // alone would not.
    EXPECT_TRUE(matrix.WaitFor("<SWCH,3,1,3,2>"));
}

} // namespace
} // namespace e2e
