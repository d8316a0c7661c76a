// The driver interface header on its own: it compiles alone, the table keeps
// its order, the shared records are the libraries' own, and the result codes
// split as the drivers and the master read them.
#include <QSV_DriverInterface/ProcessorSDK.h>
#include <QSV_DriverInterface/PowerControl.h>
#include <QSV_DriverInterface/PropertyRecords.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

namespace {

// Table order: first, the entries where the binding order differs, last.
static_assert(offsetof(PROCESSOR_SDKAPI, DllProcessorSDKInit) == 0);
static_assert(offsetof(PROCESSOR_SDKAPI, GetDeviceOptionXml) == 11 * sizeof(void *));
static_assert(offsetof(PROCESSOR_SDKAPI, ReplaceProcessorWnd) == 16 * sizeof(void *));
static_assert(offsetof(PROCESSOR_SDKAPI, GetDeviceAllOption) == 29 * sizeof(void *));
static_assert(offsetof(PROCESSOR_SDKAPI, SetEchoPosInfo) == 35 * sizeof(void *));
static_assert(offsetof(PROCESSOR_SDKAPI, DllIsProcOnline) == 36 * sizeof(void *));
static_assert(offsetof(PROCESSOR_SDKAPI, DeleteSeat) == 41 * sizeof(void *));

// One record each across the boundary.
static_assert(std::is_same_v<PARAM_CONTENT, ::DEVICE_OPTION_VALUE>);
static_assert(std::is_same_v<WorkspaceInfo, TConnection::TS_WORKSPACE_INFO>);
static_assert(std::is_same_v<DeviceNodeInfo, TConnection::TS_BOX_INFO>);
static_assert(std::is_base_of_v<CProOpenDAPWndMsg, CProOpenDVPWndMsg>);

// The kit's seat record as the drivers pass it on: a 32-bit id, a narrow
// name, six 32-bit values (the four of the mode, the master device, the
// point-to-point switch) and two lists.
static_assert(std::is_same_v<decltype(WorkspaceInfo::id), int32_t>);
static_assert(std::is_same_v<decltype(WorkspaceInfo::name), std::string>);
static_assert(sizeof(TConnection::TS_MODE_INFO) == 4 * sizeof(int32_t));
static_assert(std::is_same_v<decltype(WorkspaceInfo::master_dev), int32_t>);
static_assert(std::is_same_v<decltype(WorkspaceInfo::ptpEnable), int32_t>);
static_assert(std::is_same_v<decltype(WorkspaceInfo::screens), std::list<TConnection::TS_SEAT_SCREEN_INFO>>);
static_assert(std::is_same_v<decltype(WorkspaceInfo::presets), std::list<TConnection::TS_PRESET_INFO>>);
static_assert(std::is_base_of_v<CProWndMsg, CProCloseWndMsg>);

TEST(DriverInterface, ResultCodesSplitIntoStatusAndModule)
{
    const PROC_RESULT r = MakeDriverResult(kProcStatusNoProcessor);
    EXPECT_EQ(r, 0x0002000100001003ull);
    EXPECT_EQ(ProcResultStatus(r), 4099u);
    EXPECT_EQ(ProcResultModule(r), kDriverModule);
    EXPECT_EQ(MakeProcResult(0x1001, 0x10001), 0x0001000100001001ull);
}

TEST(DriverInterface, RequiredAndOptionalNamesAreDistinctAndComplete)
{
    std::set<std::string> names;
    for (const char *n : kRequiredDriverExports)
        names.insert(n);
    for (const char *n : kOptionalDriverExports)
        names.insert(n);
    EXPECT_EQ(names.size(), 42u);
    EXPECT_EQ(std::string(kRequiredDriverExports[11]), "GetDeviceOption");
    EXPECT_EQ(std::string(kRequiredDriverExports[13]), "GetDeviceOptionXml");
}

TEST(DriverInterface, NewRecordsHaveTheirDefaults)
{
    CProOpenWndMsg open(PRO_MSG_WND_OPENED);
    EXPECT_EQ(open.msgCode, 0x3000u);
    EXPECT_EQ(open.wndId, -1);
    CProChangeStyleMsg style;
    EXPECT_EQ(style.style, 0x80000000u);
    EXPECT_EQ(style.mask, 0u);
    CARD_INFO card;
    EXPECT_EQ(card.value, 1u);
    PROPERTY_ITEM item(L"oid", L"name", L"v", L"d", L"0", L"9", L"int", L"edit");
    EXPECT_EQ(item.oid, L"oid");
    EXPECT_EQ(item.max, L"9");
    EXPECT_TRUE(item.supportRelatedGroup);
    EXPECT_TRUE(item.url.empty());
}

} // namespace
