// The master's binding of the LED sending-box library, with recording
// stand-in modules in its place: which entry each device option reaches,
// the codes of an incomplete or refused library, the start and the stop,
// and the wall engine's device-option paths (0x4010, 0x4011) of an LED wall
// reaching the library with the wall id first.
#include "wall_env.h"

#include "led_interface.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ServiceCodecs/OptionRecords.h>

#include <plexa_os/Library.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace qsv;
using namespace walltest;

namespace {

namespace fs = std::filesystem;

fs::path StandIn(const char *name) { return fs::path(LED_STANDIN_DIR) / (std::string(name) + ".so"); }

// The calls a stand-in recorded (the binding and the test share its one copy).
class StandInLog {
public:
    explicit StandInLog(const char *name)
    {
        m_lib.Open(StandIn(name));
        m_calls = m_lib.Function<const std::vector<std::wstring> *(*)()>("LedStandInCalls");
        m_clear = m_lib.Function<void (*)()>("LedStandInClear");
        if (m_clear)
            m_clear();
    }
    std::vector<std::wstring> Calls() const { return m_calls ? *m_calls() : std::vector<std::wstring>{}; }
    std::size_t Count(const std::wstring &prefix) const
    {
        std::size_t n = 0;
        for (const auto &c : Calls())
            n += c.rfind(prefix, 0) == 0;
        return n;
    }

private:
    plexa::os::SharedLibrary m_lib;
    const std::vector<std::wstring> *(*m_calls)() = nullptr;
    void (*m_clear)() = nullptr;
};

DEVICE_OPTION_VALUE Option(const std::wstring &key, const std::wstring &value = L"")
{
    DEVICE_OPTION_VALUE o;
    o.oid = key;
    o.value = value;
    return o;
}

CUBE_RESOURCE Record(const std::wstring &id, int type)
{
    CUBE_RESOURCE cube;
    cube.oid = id;
    cube.type = type;
    return cube;
}

constexpr TVKRESULT Led(std::uint32_t status) { return (0xA0001ull << 32) | status; }

} // namespace

TEST(LedBinding, DeviceOptionsReachTheirEntries)
{
    StandInLog log("led_standin");
    CTAMSISDKDll led;
    ASSERT_TRUE(led.Bind(StandIn("led_standin")));
    EXPECT_TRUE(led.IsLoaded());
    EXPECT_EQ(log.Count(L"SDKInitialize"), 1u);
    std::list<::OpStatTree> results;

    // Two options, one of them the configuration: entry 69, not the configuration path.
    const CUBE_RESOURCE cube = Record(L"LED_C1", RT_CUBE);
    EXPECT_EQ(led.SetDeviceOption(L"W", &cube, {Option(L"SetWallConfiguration", L"<data/>"), Option(L"Brightnesspct")},
                                  results),
              Led(0));
    EXPECT_EQ(log.Count(L"SetDeviceOption W 4103 LED_C1 SetWallConfiguration,Brightnesspct"), 1u);
    EXPECT_EQ(log.Count(L"SaveLEDConfiguration"), 0u);

    // The configuration alone: entry 71.
    EXPECT_EQ(led.SetDeviceOption(L"W", &cube, {Option(L"SetWallConfiguration", L"<data><item Com=\"COM1\"/></data>")},
                                  results),
              Led(0));
    EXPECT_EQ(log.Count(L"SaveLEDConfiguration W 1"), 1u);
    EXPECT_EQ(log.Count(L"SetDeviceOption"), 1u);

    // A sending box keeps its type; every other type goes as a cube.
    for (const auto &[type, expected] : std::vector<std::pair<int, int>>{
             {RT_SENDBOX, RT_SENDBOX}, {RT_CUBE, RT_CUBE}, {RT_LEDCELL, RT_CUBE}, {RT_PROCESSOR, RT_CUBE}}) {
        const CUBE_RESOURCE d = Record(L"D" + std::to_wstring(type), type);
        led.SetDeviceOption(L"W", &d, {Option(L"CubePower", L"ON")}, results);
        EXPECT_EQ(log.Count(L"SetDeviceOption W " + std::to_wstring(expected) + L" " + d.oid + L" CubePower"), 1u)
            << type;
    }

    // Reading: entry 70 with the record's own type; no record answers {1, 0}.
    std::list<DEVICE_OPTION_RESULT> answers;
    const CUBE_RESOURCE box = Record(L"LEDBOX", RT_SENDBOX);
    EXPECT_EQ(led.GetDeviceOption(L"W", &box, {L"GetBrightnesspct"}, answers, results), Led(0));
    EXPECT_EQ(log.Count(L"GetDeviceOption W 4114 LEDBOX GetBrightnesspct"), 1u);
    EXPECT_EQ(led.GetDeviceOption(L"W", nullptr, {L"GetBrightnesspct"}, answers, results), TVKRESULT(1));
    EXPECT_EQ(log.Count(L"GetDeviceOption"), 1u);

    // The stop calls entry 1 once, and a second stop has nothing left to do.
    led.Unbind();
    led.Unbind();
    EXPECT_FALSE(led.IsLoaded());
    EXPECT_EQ(led.BoundEntries(), 0u);
    EXPECT_EQ(log.Count(L"SDKUninitialize"), 1u);
    EXPECT_EQ(led.SetDeviceOption(L"W", &cube, {Option(L"CubePower")}, results), MakeMasterResult(0x1018));
}

TEST(LedBinding, AnEntryTheLibraryLacksAnswersEntryMissing)
{
    StandInLog log("led_standin_noget");
    CTAMSISDKDll led;
    ASSERT_TRUE(led.Bind(StandIn("led_standin_noget")));
    std::list<DEVICE_OPTION_RESULT> answers;
    std::list<::OpStatTree> results;
    const CUBE_RESOURCE cube = Record(L"LED_C1", RT_CUBE);
    EXPECT_EQ(led.GetDeviceOption(L"W", &cube, {L"GetBrightnesspct"}, answers, results), Led(0xC));
    EXPECT_EQ(led.CheckEntry(CTAMSISDKDll::kSearchDevice), Led(0xC));
    // Entry 69 is there.
    EXPECT_EQ(led.SetDeviceOption(L"W", &cube, {Option(L"CubePower", L"ON")}, results), Led(0));
    led.Unbind();
}

TEST(LedBinding, AStartThatFailsOrAMissingFileLeavesNothingBoundWithOneLogLine)
{
    for (const fs::path &file : {StandIn("led_standin_start17"), StandIn("no_such_library")}) {
        CTAMSISDKDll led;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(led.Bind(file));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(led.IsLoaded()) << file;
        EXPECT_EQ(led.BoundEntries(), 0u) << file;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
        EXPECT_NE(out.find("CTAMSISDKDll::Bind"), std::string::npos) << out;
        std::list<std::wstring> ports;
        led.EnumLedComList(ports);
        EXPECT_TRUE(ports.empty());
        std::list<::OpStatTree> results;
        EXPECT_EQ(led.SetWallOption({Option(L"CreateWall")}, results), MakeMasterResult(0x1018));
    }
}

class LedWallOptions : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        Add({Cube(L"LED_C1"), Cube(L"LED_C2"), Cube(L"PLAIN")});
        auto w = Wall(L"LW", 1, 2);
        w->lsp.push_back({L"LED_C1", {0, 0}});
        w->lsp.push_back({L"LED_C2", {0, 1}});
        auto plain = Wall(L"PW", 1, 1);
        plain->lsp.push_back({L"PLAIN", {0, 0}});
        Add({w, plain});
        wall = walls->FindWall(L"LW");
        plainWall = walls->FindWall(L"PW");
        ASSERT_TRUE(wall && plainWall);
    }
    void TearDown() override { CTAMSISDKDll::GetInstance().Unbind(); }

    std::shared_ptr<CWall> wall, plainWall;
};

TEST_F(LedWallOptions, AnLedCabinetsOptionsReachTheLibraryWithTheWallIdFirst)
{
    ::DEVICE_OPTION_PARAM device;
    device.type = RT_CUBE;
    device.oid = L"LED_C2";
    std::list<svc::DEVICE_OPTION_SET> out;
    std::list<::OpStatTree> results;

    // Unbound: the landed answers.
    EXPECT_EQ(wall->GetDeviceOption(device, {L"GetBrightnesspct"}, out, results), MakeMasterResult(0x1018));

    StandInLog log("led_standin");
    ASSERT_TRUE(CTAMSISDKDll::GetInstance().Bind(StandIn("led_standin")));
    EXPECT_EQ(wall->GetDeviceOption(device, {L"GetBrightnesspct"}, out, results), Led(0));
    EXPECT_EQ(log.Count(L"GetDeviceOption LW 4103 LED_C2 GetBrightnesspct"), 1u);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front().oid, L"LED_C2");

    // Setting: the addressed cabinet; a whole-wall cube option takes the wall's first unit.
    EXPECT_EQ(wall->SetDeviceOption(device, {Option(L"CubePower", L"OFF")}, results), Led(0));
    EXPECT_EQ(log.Count(L"SetDeviceOption LW 4103 LED_C2 CubePower"), 1u);
    device.oid.clear();
    EXPECT_EQ(wall->SetDeviceOption(device, {Option(L"TestPattern", L"1")}, results), Led(0));
    EXPECT_EQ(log.Count(L"SetDeviceOption LW 4103 LED_C1 TestPattern"), 1u);

    // A wall of plain cubes is not the library's.
    device.oid = L"PLAIN";
    EXPECT_EQ(plainWall->GetDeviceOption(device, {L"GetBrightnesspct"}, out, results), MakeMasterResult(0x1012));
    // Nothing reaches a device: refused, never answered as done.
    EXPECT_EQ(plainWall->SetDeviceOption(device, {Option(L"CubePower", L"ON")}, results), MakeMasterResult(0x1012));
    EXPECT_EQ(log.Count(L"GetDeviceOption"), 1u);
    EXPECT_EQ(log.Count(L"SetDeviceOption"), 2u);
}
