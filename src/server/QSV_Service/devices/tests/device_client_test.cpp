// The device handlers through the client library's exports against the real
// master: the client's request writers and answer readers meet the master's.
#include "MasterFixture.h"

#include <QCL_PlexaProtocolHelper/DeviceRecords.h>

namespace e2e {
namespace {

class DeviceRequests : public LongKeepAlive {};

TEST_F(DeviceRequests, PowerMatrixAndCentralControlAnswerTheirStatuses)
{
    ASSERT_NO_FATAL_FAILURE(ConnectAndLogin());
    std::wstring end;

    PROC_POWER_PARAM unit;
    unit.oid = L"127.0.0.1:1234"; // no unit family on that port
    unit.model = L"1";
    unit.action = PROC_POWER_ON;
    EXPECT_EQ(PDXPowerControl(&unit, 5000, &end), Master(1));
    unit.action = PROC_POWER_NONE;
    EXPECT_EQ(PDXPowerControl(&unit, 5000, &end), Master(1));
    unit.oid = L"RT_WALL.nowhere";
    unit.action = PROC_POWER_OFF;
    EXPECT_EQ(PDXPowerControl(&unit, 5000, &end), 0x7001u);
    std::list<int32_t> states{7};
    unit.oid = L"127.0.0.1:1234";
    EXPECT_EQ(GetPDXPowerState(&unit, &states, &end, 5000), 1u);
    EXPECT_TRUE(states.empty());

    std::list<MATRIX_SWITCH_PARAM> switches{{L"RT_MATRIX.a", 1, {3, 1}}, {L"RT_MATRIX.a", 1, {1, 2}}};
    EXPECT_EQ(SwitchMatrix(&switches, &end, 5000), Master(0));

    CENTRAL_CONTROL_STATE state;
    state.oid = L"RT_CREATOR.none";
    state.light.push_back({L"l1", 1, L"light", 2, 0});
    EXPECT_EQ(SetCentralControlState(&state, 5000, &end), Master(1));
}

} // namespace
} // namespace e2e
