// Rectangle mapping, the mode time estimate, and control strings to key maps
// and back with the clash check against the local store.
#include "StoreTestSupport.h"

#include <QCL_PlexaExplorerHelper/Conversions.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <gtest/gtest.h>

using namespace store_test;

namespace {

// Each rectangle is left, top, width, height. With back false it is scaled from w1 x h1 to w2 x
// h2, and with back true from w2 x h2 to w1 x h1, so 10 becomes 10 * 960 / 1920 = 5 forwards, and
// 5 becomes 10 again backwards.
struct MapCase {
    const char *what;
    TVK_RECT in;
    std::uint32_t w1, h1, w2, h2;
    bool back;
    TVK_RECT out;
};

TEST(RectMapping, ForwardBackEvenAndZeroSizes)
{
    // Backwards, equal sizes still change odd numbers: 3 becomes 4 for the position and 5 becomes
    // 4 for the size. Forwards, odd results stay and halves go up: 1 / 2 gives 1 and 3 / 2 gives
    // 2. A zero in either size leaves the rectangle as it came in, which also keeps the division
    // from failing.
    const MapCase cases[] = {
        {"forward", {10, 10, 100, 50}, 1920, 1080, 960, 540, false, {5, 5, 50, 25}},
        {"back", {5, 5, 50, 25}, 1920, 1080, 960, 540, true, {10, 10, 100, 50}},
        {"back forces even", {3, 3, 5, 5}, 100, 100, 100, 100, true, {4, 4, 4, 4}},
        {"half rounds up", {1, 3, 1, 3}, 2, 2, 1, 1, false, {1, 2, 1, 2}},
        {"zero size", {3, 3, 5, 5}, 0, 100, 100, 100, true, {3, 3, 5, 5}},
        {"zero destination", {3, 3, 5, 5}, 100, 100, 100, 0, false, {3, 3, 5, 5}},
    };
    for (const MapCase &c : cases) {
        TVK_RECT r = c.in;
        MapTVKRect(&r, c.w1, c.h1, c.w2, c.h2, c.back);
        EXPECT_EQ(r, c.out) << c.what;
    }
    // QRect built from two points includes both of them, so this one is 101 wide and 51 high. The
    // backward mapping's even rule then brings it to 100 x 50.
    QRect edges(QPoint(0, 0), QPoint(100, 50)); // right and bottom edges 101, 51
    MapTVKCRect(&edges, 100, 100, 100, 100, true);
    EXPECT_EQ(edges, QRect(0, 0, 100, 50));

    // Column 2, row 1 of a partitioned wall: the rectangle is halved first to 5, 5, 50, 25 and
    // then shifted by whole cells of the first size, 2 * 1920 and 1 * 1080. The shift itself is
    // not scaled.
    TVK_RECT p{10, 10, 100, 50};
    MapTVKRectByPatition(2, 1, &p, 1920, 1080, 960, 540, false);
    EXPECT_EQ(p, (TVK_RECT{2 * 1920 + 5, 1080 + 5, 50, 25}));
    // The message variant scales first and then takes the cell offset away, counted in cells of
    // the second size: 3845 doubles to 7690, less 2 * 1920 leaves 3850, and 1085 doubles to 2170,
    // less 1080 leaves 1090. It is not the inverse of the call above, which started from 10, 10.
    TVK_RECT m{3845, 1085, 50, 25};
    MapTVKRectByPatitionOnMsg(2, 1, &m, 960, 540, 1920, 1080, false);
    EXPECT_EQ(m, (TVK_RECT{7690 - 3840, 2170 - 1080, 100, 50}));
}

class StoreBacked : public ::testing::Test {
protected:
    // Agents are registered in storage that outlives a single test, so it is emptied here;
    // otherwise the next test would be answered by this one's devices.
    void TearDown() override { store::ClearResourceStorages(); }
};

TEST_F(StoreBacked, ModeTimeGrowsWithTheModesWindows)
{
    ResetSysOptionsForTest();
    auto modes = new CountingAgent(RT_MODE);
    auto mode = std::make_shared<MODE_RESOURCE>();
    mode->oid = L"RT_MODE.1";
    mode->type = RT_MODE;
    mode->name = L"m";
    // Only the number of windows matters here, so the twelve entries stay default-constructed.
    mode->windows.window.resize(12);
    modes->typeAnswer = {mode};
    RegisterLocalResourceAgent(modes);
    // An id the agent does not list gets the bare 30000. The known mode gets 46200, so the test
    // fails if the lookup misses or the windows are not counted.
    EXPECT_EQ(EvaluateModeTime(L"RT_MODE.none"), 30000);
    EXPECT_EQ(EvaluateModeTime(L"RT_MODE.1"), 30000 + 15000 + 1200);
}

TEST(CtrlStrings, ToMapAndBack)
{
    // One control string, the map it must give and the string that map must give back. The back
    // field is set only where the round trip normalises the text.
    struct Case {
        const wchar_t *ctrl;
        int type;
        CtrlStringMap map;
        const wchar_t *back; // null: the same control string
    };
    const std::wstring soip = SOIP_PREFIX + L"box7";
    // The rows pin the normalising rules. COM=3 and COM=COM4 both give a port name with the COM
    // prefix, and writing back drops it. A missing setting becomes an empty M.BauRate, which is
    // written back as an empty setting. A lower-case udp scheme returns in capitals. The last two
    // rows hold the same string: the type alone decides between the preview keys and the plain
    // ones.
    const Case cases[] = {
        {L"HAlvo://192.168.0.5/COM=3&setting=9600,n,8,1",
         0,
         {{L"M.CtrlMode", L"M.SerialPortCtrl"},
          {L"M.SerialPort", L"COM3"},
          {L"M.IPAddr", L"192.168.0.5"},
          {L"M.BauRate", L"9600,n,8,1"}},
         nullptr},
        {L"HAlvo://10.0.0.1/COM=COM4",
         0,
         {{L"M.CtrlMode", L"M.SerialPortCtrl"},
          {L"M.SerialPort", L"COM4"},
          {L"M.IPAddr", L"10.0.0.1"},
          {L"M.BauRate", L""}},
         L"HAlvo://10.0.0.1/COM=4&setting="},
        {L"TCP://10.0.0.2:5000",
         0,
         {{L"M.CtrlMode", L"M.TCPCtrl"}, {L"M.IPAddr", L"10.0.0.2"}, {L"M.NetPort", L"5000"}},
         nullptr},
        {L"udp://10.0.0.3:7",
         0,
         {{L"M.CtrlMode", L"M.UDPCtrl"}, {L"M.IPAddr", L"10.0.0.3"}, {L"M.NetPort", L"7"}},
         L"UDP://10.0.0.3:7"},
        {L"Model-X://10.0.0.4:81", RT_PREVIEW, {{L"M.PreviewIPAddr", L"10.0.0.4"}, {L"M.PreviewPort", L"81"}}, nullptr},
        {L"Model-X://10.0.0.4:81", RT_CUBE, {{L"M.IPAddr", L"10.0.0.4"}, {L"M.NetPort", L"81"}}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ctrl);
        CtrlStringMap map;
        CtrlStringToMapEx(c.type, L"Model-X", c.ctrl, map);
        EXPECT_EQ(map, c.map);
        std::wstring back;
        // The map just parsed is the input here, so a parsing error shows up in both checks. The
        // false flag differs from the last call of this test, where true takes the used key out of
        // the map.
        MapToCtrlStringEx(c.type, L"Model-X", map, false, back);
        EXPECT_EQ(back, c.back ? c.back : c.ctrl);
    }

    // The plain variant adds to the map it is given: "keep" survives, and neither the control mode
    // nor the address is written. A port that starts with SOIP_PREFIX is stored whole, without a
    // COM prefix.
    CtrlStringMap map{{L"keep", L"1"}};
    CtrlStringToMap(L"", L"HAlvo://1.2.3.4/COM=" + soip + L"&setting=115200", map);
    EXPECT_EQ(map, (CtrlStringMap{{L"keep", L"1"}, {L"M.SerialPort", soip}, {L"M.BauRate", L"115200"}}));
    map[L"M.CtrlMode"] = L"m.serialportctrl";
    std::wstring back;
    MapToCtrlString(L"", map, false, back);
    EXPECT_EQ(back, L"HAlvo://0.0.0.0/COM=" + soip + L"&setting=115200");

    // A string without a host and one without a scheme both leave the map empty. Writing an empty
    // map must also overwrite the text that back still holds from the step before.
    CtrlStringMap empty;
    CtrlStringToMapEx(RT_CUBE, L"M", L"Model-X://:81", empty);
    CtrlStringToMap(L"M", L"no scheme", empty);
    EXPECT_TRUE(empty.empty());
    MapToCtrlString(L"M", empty, false, back);
    EXPECT_EQ(back, L"");
    // With the flag true, M.IPAddr is used and removed, while the preview keys are neither used
    // nor touched. The missing port leaves the colon at the end.
    CtrlStringMap hostOnly{{L"M.IPAddr", L"h"}, {L"M.PreviewIPAddr", L"p"}, {L"M.PreviewPort", L"1"}};
    MapToCtrlString(L"M", hostOnly, true, back);
    EXPECT_EQ(back, L"M://h:");
    EXPECT_EQ(hostOnly, (CtrlStringMap{{L"M.PreviewIPAddr", L"p"}, {L"M.PreviewPort", L"1"}}));
}

// Builds a cube record for RT_CUBE and a processor record for any other type. The name equals the
// id, so the expected lists can be written with ids.
std::shared_ptr<BASE_DEVICE_RESOURCE> Device(int type, const std::wstring &id, const std::wstring &ctrl)
{
    std::shared_ptr<BASE_DEVICE_RESOURCE> d;
    if (type == RT_CUBE)
        d = std::make_shared<BASE_CUBE_RESOURCE>();
    else
        d = std::make_shared<BASE_PROCESSOR_RESOURCE>();
    d->oid = id;
    d->type = type;
    d->name = id;
    d->ctrlstring = ctrl;
    return d;
}

// Devices of a type that could not be read: a clash among the others is
// still found; without one, whether the address is free is not known (-1,
// with the read's failure), never "free".
TEST_F(StoreBacked, AnAddressIsNotKnownFreeWhenADeviceTypeCannotBeRead)
{
    // These two types answer with empty lists, so the processors' failure is the only thing that
    // leaves the check undecided.
    for (int type : {RT_MATRIX, RT_NDECOLLATOR})
        RegisterLocalResourceAgent(new CountingAgent(type));
    auto cubes = new CountingAgent(RT_CUBE);
    cubes->typeAnswer = {Device(RT_CUBE, L"c3", L"HAlvo://10.0.0.7/COM=3")};
    RegisterLocalResourceAgent(cubes);
    auto processors = new CountingAgent(RT_PROCESSOR);
    // Both halves of the 64-bit status are non-zero, so a check that passed on only one half would
    // not match.
    const std::uint64_t failed = (std::uint64_t(0x10001) << 32) | 0x25;
    processors->typeStatus = failed;
    RegisterLocalResourceAgent(processors);
    std::wstring host;
    int value = 0;
    std::list<TVK_RESOURCE_PTR> found;
    std::uint64_t unread = 0;
    EXPECT_EQ(CheckCtrlString(L"TCP://10.0.0.10:5000", host, value, found, {}, &unread), -1);
    EXPECT_EQ(unread, failed);
    EXPECT_TRUE(found.empty());
    // The processors still fail here, but the clash with c3 decides the result. The serial setting
    // plays no part in the comparison, and unread must go back to 0 from the earlier failure.
    EXPECT_EQ(CheckCtrlString(L"HAlvo://10.0.0.7/COM=3&setting=x", host, value, found, {}, &unread), 2);
    EXPECT_EQ(unread, 0u);
    EXPECT_EQ(Names(found), (std::vector<std::wstring>{L"c3"}));
}

TEST_F(StoreBacked, ClashingPortsSystemsAndAddressesAreFound)
{
    // Every type the check reads answers its list (matrices and decoders:
    // none); a type that cannot be read is the case at the end.
    for (int type : {RT_MATRIX, RT_NDECOLLATOR})
        RegisterLocalResourceAgent(new CountingAgent(type));
    auto cubes = new CountingAgent(RT_CUBE);
    cubes->typeAnswer = {Device(RT_CUBE, L"c1", L"TCP://10.0.0.9:5000"), Device(RT_CUBE, L"c2", L"UDP://10.0.0.9:5000"),
                         Device(RT_CUBE, L"c3", L"HAlvo://10.0.0.7/COM=3")};
    RegisterLocalResourceAgent(cubes);
    auto processors = new CountingAgent(RT_PROCESSOR);
    processors->typeAnswer = {Device(RT_PROCESSOR, L"p1", L"Kandor://10.0.0.8:5800/SysID=4"),
                              Device(RT_PROCESSOR, L"p2", L"TCP://10.0.0.9:5000")};
    RegisterLocalResourceAgent(processors);

    std::wstring host;
    int value = 0;
    std::list<TVK_RESOURCE_PTR> found;
    // The result tells the kind of clash: 3 for a network address and port, 2 for a serial port, 1
    // for a system id. Host and value return the parsed parts.
    EXPECT_EQ(CheckCtrlString(L"TCP://10.0.0.9:5000", host, value, found, {}), 3);
    EXPECT_EQ(host, L"10.0.0.9");
    EXPECT_EQ(value, 5000);
    EXPECT_EQ(Names(found), (std::vector<std::wstring>{L"c1", L"p2"})); // the cube scan stops at its first
    found.clear();
    // The last list names devices to leave out. With all three devices at this address excluded,
    // it counts as free.
    EXPECT_EQ(CheckCtrlString(L"TCP://10.0.0.9:5000", host, value, found, {L"c1", L"c2", L"p2"}), 0);
    EXPECT_EQ(CheckCtrlString(L"HAlvo://10.0.0.7/COM=3&setting=x", host, value, found, {}), 2);
    EXPECT_EQ(Names(found), (std::vector<std::wstring>{L"c3"}));
    found.clear();
    // The port differs from p1's 5800, yet the equal system id on the same host is a clash, and
    // value then carries that id, not the port.
    EXPECT_EQ(CheckCtrlString(L"Kandor://10.0.0.8:1/SysID=4", host, value, found, {}), 1);
    EXPECT_EQ(value, 4);
    found.clear();
    EXPECT_EQ(CheckCtrlString(L"TCP://10.0.0.10:5000", host, value, found, {}), 0);
    host = L"kept";
    // Neither a SOIP_PREFIX port on c3's host nor an empty control string is reported as a clash.
    EXPECT_EQ(CheckCtrlString(L"HAlvo://10.0.0.7/COM=" + SOIP_PREFIX + L"x", host, value, found, {}), 0);
    EXPECT_EQ(CheckCtrlString(L"", host, value, found, {}), 0);

}

} // namespace
