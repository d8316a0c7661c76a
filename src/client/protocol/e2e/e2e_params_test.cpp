// Channel parameters, window parameters, parameter files and device options
// end to end: the library's exports against the real master, its database
// and the text-protocol driver on the simulated processor, one table of
// failure cases per request and the answers that reach the processor.
#include "e2e_wall_fixture.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace e2e;

namespace {

class WallParamsE2E : public WallWithDevicesE2E {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WallWithDevicesE2E::SetUp());
        ASSERT_EQ(OpenOne({0, 0, 1920, 1080}, handle), Master(0));
        ASSERT_NE(handle, 0u);
    }

    struct Case {
        const char *what;
        std::function<std::uint64_t()> call;
        std::uint64_t status;
    };
    static void Check(const std::vector<Case> &cases)
    {
        for (const auto &c : cases) {
            const std::uint64_t r = c.call();
            EXPECT_EQ(r, c.status) << c.what << ": " << Hex(r);
        }
    }

    std::uint32_t handle = 0;
    std::wstring end;
};

const TVK_RES_TYPE kProcessor = RT_PROCESSOR;
const TVK_RES_TYPE kCube = RT_CUBE;
const TVK_RES_TYPE kMatrix = RT_MATRIX;
const wchar_t *kNoWall = L"RT_WALL.nowhere";

DEVICE_OPTION_VALUE Opt(const std::wstring &key, const std::wstring &value)
{
    DEVICE_OPTION_VALUE o;
    o.oid = key;
    o.value = value;
    return o;
}

} // namespace

// The channel handlers answer only success or {1}: the details stay in the
// user-operation log.
TEST_F(WallParamsE2E, FailuresOfTheChannelParameterRequests)
{
    const int h = static_cast<int>(handle);
    std::list<DEVICE_OPTION_VALUE> got;
    std::wstring xml;
    const std::list<DEVICE_OPTION_VALUE> values{Opt(L"Brightness", L"3")};
    Check({
        {"get, no window", [&] { return GetDevChannelParam(kE2eProcessor, kProcessor, 0, 999, {L"Brightness"}, got, end, kE2eWaitMs); }, Master(1)},
        {"get, no handle", [&] { return GetDevChannelParam(kE2eProcessor, kProcessor, 0, -1, {L"Brightness"}, got, end, kE2eWaitMs); }, Master(1)},
        {"get, a cube's channel", [&] { return GetDevChannelParam(kE2eProcessor, kCube, 0, h, {L"Brightness"}, got, end, kE2eWaitMs); }, Master(1)},
        {"get, a processor the window does not pass", [&] { return GetDevChannelParam(L"RT_PROCESSOR.other", kProcessor, 0, h, {L"Brightness"}, got, end, kE2eWaitMs); }, Master(1)},
        {"get, a device no controller serves", [&] { return GetDevChannelParam(L"RT_MATRIX.none", kMatrix, 0, -1, {L"Brightness"}, got, end, kE2eWaitMs); }, Master(1)},
        {"xml, no window", [&] { return GetDevChannelParamXmlUI(kE2eProcessor, kProcessor, 0, 999, xml, end, kE2eWaitMs); }, Master(1)},
        {"xml, a cube's channel", [&] { return GetDevChannelParamXmlUI(kE2eProcessor, kCube, 0, h, xml, end, kE2eWaitMs); }, Master(1)},
        {"xml, a device no controller serves", [&] { return GetDevChannelParamXmlUI(L"RT_MATRIX.none", kMatrix, 0, -1, xml, end, kE2eWaitMs); }, Master(1)},
        {"set, no window", [&] { return SetDevChannelParam(kE2eProcessor, kProcessor, 0, 999, values, end, kE2eWaitMs); }, Master(1)},
        {"set, a cube's channel", [&] { return SetDevChannelParam(kE2eProcessor, kCube, 0, h, values, end, kE2eWaitMs); }, Master(1)},
        {"set, a device no controller serves", [&] { return SetDevChannelParam(L"RT_MATRIX.none", kMatrix, 0, -1, values, end, kE2eWaitMs); }, Master(1)},
    });
    // A failed read still answers the one device entry, without options.
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(xml.empty());
}

TEST_F(WallParamsE2E, FailuresOfTheWindowParameterRequests)
{
    const int h = static_cast<int>(handle);
    std::list<DEVICE_OPTION_VALUE> got;
    std::wstring xml;
    const std::list<DEVICE_OPTION_VALUE> values{Opt(L"TailorLeft", L"8")};
    // A processor the window's road does not pass is taken as the road's own
    // processor: the query gets the answer the window's processor gives.
    const std::uint64_t own = GetWndParam(kE2eWall, L"", h, {L"TailorLeft"}, got, kE2eWaitMs);
    Check({
        {"get, no such wall", [&] { return GetWndParam(kNoWall, L"", h, {L"TailorLeft"}, got, kE2eWaitMs); }, Master(0x2011)},
        {"get, no such window", [&] { return GetWndParam(kE2eWall, L"", 999, {L"TailorLeft"}, got, kE2eWaitMs); }, Master(0x3001)},
        {"get, a processor the window does not pass", [&] { return GetWndParam(kE2eWall, L"RT_PROCESSOR.other", h, {L"TailorLeft"}, got, kE2eWaitMs); }, own},
        {"get, no wall named: a multi-device window only", [&] { return GetWndParam(L"", L"", h, {L"TailorLeft"}, got, kE2eWaitMs); }, Master(0x3001)},
        {"xml, no such wall", [&] { return GetWndParamXmlUI(kNoWall, L"", h, xml, kE2eWaitMs, end); }, Master(0x2011)},
        {"xml, no wall named", [&] { return GetWndParamXmlUI(L"", L"", h, xml, kE2eWaitMs, end); }, Master(0x2011)},
        {"xml, no such window", [&] { return GetWndParamXmlUI(kE2eWall, L"", 999, xml, kE2eWaitMs, end); }, Master(0x3001)},
        {"set, no such wall", [&] { return SetWndParam(kNoWall, L"", h, values, kE2eWaitMs); }, Master(0x2011)},
        {"set, no such window", [&] { return SetWndParam(kE2eWall, L"", 999, values, kE2eWaitMs); }, Master(0x3001)},
        {"set, no wall named: a multi-device window only", [&] { return SetWndParam(L"", L"", h, values, kE2eWaitMs); }, Master(0x3001)},
    });
}

TEST_F(WallParamsE2E, FailuresOfTheDeviceOptionRequests)
{
    std::set<std::wstring> names;
    std::list<DEVICE_OPTION_ITEM> items;
    std::wstring xml;
    const std::list<DEVICE_OPTION_VALUE> options{Opt(L"Brightnesspct", L"50")};
    Check({
        {"enumerate, no such wall", [&] { return EnumDeviceOption(kNoWall, kE2eProcessor, kProcessor, L"", L"", names, kE2eWaitMs, end, nullptr); }, Master(0x2011)},
        {"enumerate without a wall, no such device", [&] { return EnumDeviceOption(L"", L"RT_PROCESSOR.none", kProcessor, L"", L"", names, kE2eWaitMs, end, nullptr); }, Master(0x2013)},
        {"get, no such wall", [&] { return GetDeviceOption(kNoWall, kE2eProcessor, kProcessor, L"", {L"Power"}, items, end, kE2eWaitMs, nullptr); }, Master(0x2011)},
        {"get, a device the wall lacks", [&] { return GetDeviceOption(kE2eWall, L"RT_PROCESSOR.none", kProcessor, L"", {L"Power"}, items, end, kE2eWaitMs, nullptr); }, Master(0x1012)},
        {"get, no option named: nothing asked", [&] { return GetDeviceOption(kNoWall, kE2eProcessor, kProcessor, L"", {}, items, end, kE2eWaitMs, nullptr); }, Master(0)},
        {"several devices, no such wall", [&] { return Multi_SetDeviceOption(kNoWall, kCube, {}, options, end, kE2eWaitMs, nullptr); }, Master(0x2011)},
        {"several devices: no option path", [&] { return Multi_SetDeviceOption(kE2eWall, kCube, {}, options, end, kE2eWaitMs, nullptr); }, Master(0x1012)},
        {"xml, not a processor", [&] { return GetDeviceOptionXmlUI(kCube, L"RT_CUBE.c", L"", xml, L"", kE2eWaitMs, L"1", nullptr); }, Master(0x2015)},
        {"xml, a processor the master does not drive", [&] { return GetDeviceOptionXmlUI(kProcessor, L"RT_PROCESSOR.none", L"", xml, L"", kE2eWaitMs, L"1", nullptr); }, Master(0x1001)},
    });
    EXPECT_TRUE(xml.empty());

    // The wall itself answers its mode preview without asking a device.
    items.clear();
    const TVK_RES_TYPE wallType = RT_WALL;
    ASSERT_EQ(GetDeviceOption(kE2eWall, kE2eWall, wallType, L"", {L"ModePreview"}, items, end, kE2eWaitMs, nullptr),
              Master(0));
    ASSERT_EQ(items.size(), 1u);
    ASSERT_EQ(items.front().options.size(), 1u);
    EXPECT_EQ(items.front().options.front().oid, L"ModePreview");
    EXPECT_EQ(items.front().options.front().value, L"false");
}

TEST_F(WallParamsE2E, FailuresOfTheParameterFileRequests)
{
    Check({
        {"save, no such wall", [&] { return SaveParamFileEx(kNoWall, L"f", handle, {}, end, kE2eWaitMs); }, Master(0x2011)},
        {"save, no such window", [&] { return SaveParamFileEx(kE2eWall, L"f", 999, {}, end, kE2eWaitMs); }, Master(0x3001)},
        {"save, no file name", [&] { return SaveParamFileEx(kE2eWall, L"", handle, {}, end, kE2eWaitMs); }, Master(0x1012)},
        {"load, no such wall", [&] { return LoadParamFileEx(kNoWall, L"f", handle, end, 0, kE2eWaitMs); }, Master(0x2011)},
        {"load, no such window", [&] { return LoadParamFileEx(kE2eWall, L"f", 999, end, 0, kE2eWaitMs); }, Master(0x3001)},
        {"load, no file name", [&] { return LoadParamFileEx(kE2eWall, L"", handle, end, 0, kE2eWaitMs); }, Master(0x1012)},
    });
    // Nothing was stored by a refused save.
    std::list<std::wstring> files;
    EXPECT_EQ(EnumParamFile(kE2eWall, files, kE2eWaitMs, end) & 0xFFFFFFFFu, 0u);
    EXPECT_TRUE(files.empty());
}

// The text-protocol driver answers neither the signal's nor the window's
// parameters: the save reports the failed step, leaves the window's file as
// it was (no file of that name exists: nothing is announced, the window's
// record names none) and stores nothing over what the file held; a load then
// has nothing to set.
TEST_F(WallParamsE2E, AParameterFileTheProcessorCannotFillIsNotNamedAndStoresNothing)
{
    constexpr std::uint32_t kMsgUpdateWndParamFile = 0x10302;
    EXPECT_EQ(SaveParamFileEx(kE2eWall, L"evening", handle, {Opt(L"TailorLeft", L"")}, end, kE2eWaitMs), Master(1));
    // A window opened after the save: what the save announced came before
    // its announcement (the set-up's open came before both).
    std::uint32_t after = 0;
    ASSERT_EQ(OpenOne({1920, 0, 1920, 1080}, after), Master(0));
    const std::string afterHandle = "handle=\"" + std::to_string(after) + "\"";
    bool opened = false;
    while (!opened) {
        const std::optional<qsvtest::Reply> m = messages.ReadNext(kE2eWaitMs);
        ASSERT_TRUE(m) << "the later open was not announced";
        EXPECT_NE(m->code, kMsgUpdateWndParamFile) << "a refused save named the file: " << m->xml;
        opened = m->code == kMsgOpenWnd && m->xml.find(afterHandle) != std::string::npos;
    }
    std::list<TVK_WINDOW> windows;
    ASSERT_EQ(EnumWallWndSTL(kE2eWall, windows, 0, kE2eWaitMs), Master(0));
    const auto saved = std::find_if(windows.begin(), windows.end(), [&](const TVK_WINDOW &w) { return w.handle == handle; });
    ASSERT_NE(saved, windows.end());
    EXPECT_TRUE(saved->paramfile.empty()) << std::string(saved->paramfile.begin(), saved->paramfile.end());
    std::list<std::wstring> files;
    EXPECT_EQ(EnumParamFile(kE2eWall, files, kE2eWaitMs, end), 0x4000100000000ull);
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(LoadParamFileEx(kE2eWall, L"evening", handle, end, 0, kE2eWaitMs), Master(0));
}

// What reaches the driver comes back with the driver's module.
TEST_F(WallParamsE2E, RequestsOfTheWindowsProcessorReachItsDriver)
{
    constexpr std::uint64_t kDriverOk = 0x2000100000000ull;
    const int h = static_cast<int>(handle);
    std::wstring xml;
    EXPECT_EQ(GetWndParamXmlUI(kE2eWall, L"", h, xml, kE2eWaitMs, end), kDriverOk);
    std::set<std::wstring> names;
    EXPECT_EQ(EnumDeviceOption(kE2eWall, kE2eProcessor, kProcessor, L"", L"", names, kE2eWaitMs, end, nullptr),
              kDriverOk);
    // The wall's brightness is asked of its first processor, in its system:
    // the text protocol reads no single option, and the driver says so
    // instead of answering success with nothing read.
    constexpr std::uint64_t kDriverNotSupported = 0x2000180000000ull;
    std::list<DEVICE_OPTION_ITEM> items;
    EXPECT_EQ(GetDeviceOption(kE2eWall, kE2eProcessor, kProcessor, L"", {L"Brightnesspct"}, items, end, kE2eWaitMs,
                              nullptr),
              kDriverNotSupported);
    for (const DEVICE_OPTION_ITEM &item : items)
        EXPECT_EQ(item.oid, kE2eProcessor);
    std::wstring page;
    EXPECT_EQ(GetDeviceOptionXmlUI(kProcessor, kE2eProcessor, L"", page, L"", kE2eWaitMs, L"1", nullptr), kDriverOk);
}
