// Loading drivers from "processor.xml": refusals and their debug-log
// entries, the optional entries, a second Init, a failing driver init, the
// file checks and the configuration's item names.
#include "driver_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace qsv;
using namespace proctest;

namespace {

// Init answers this for a missing file, a file the checked loader turns away and a library without
// a required export. Operations on such a driver are then checked against kNotLoaded, so the tests
// keep the two answers apart.
constexpr TVKRESULT kInitFailed = 0x00010001FFFFFFFFull;

// Reads the struct as an array of pointers, so an entry added later is covered without touching
// this helper. It works only while PROCESSOR_SDKAPI holds nothing but pointer-sized members: three
// 8-byte entries give 24 / 8 = 3 slots.
bool TableIsEmpty(const PROCESSOR_SDKAPI &api)
{
    const auto *p = reinterpret_cast<void *const *>(&api);
    for (size_t i = 0; i < sizeof(api) / sizeof(void *); ++i)
        if (p[i])
            return false;
    return true;
}

TEST(ProcessorLoader, DriverMissingARequiredExportIsFreedAndNamed)
{
    DriverRuntime rt;
    rt.AddDriver("fake_driver_no_seatlist", "QSV_NoSeat");
    rt.WriteProcessorXml({"QSV_NoSeat.dll"});
    CProcessorMgr mgr;
    ASSERT_EQ(mgr.Drivers().size(), 1u);
    CProcessor &driver = *mgr.Drivers().front();
    // The path is settled before Init: the configured "QSV_NoSeat.dll" becomes the runtime folder
    // plus "/QSV_NoSeat.so".
    EXPECT_EQ(driver.Path(), rt.path().wstring() + L"/QSV_NoSeat.so");

    DebugLogCapture log;
    EXPECT_EQ(driver.Init(), kInitFailed);
    EXPECT_FALSE(driver.IsLoaded());
    // Entries looked up successfully before the missing one must be cleared too, or the table
    // would offer functions of a driver that counts as not loaded.
    EXPECT_TRUE(TableIsEmpty(driver.Api()));
    EXPECT_EQ(log.Text(), L"\nthe function QuerySeatList not exist.(CProcessor::Init).");
    ProcessorModelPairs models;
    EXPECT_EQ(driver.EnumProcessorModel(models), kNotLoaded);
    EXPECT_TRUE(models.empty());
}

TEST(ProcessorLoader, DriverWithoutOptionalEntriesLoadsAndTheirOperationsAnswerSuccess)
{
    StartedDriver d("fake_driver_no_optional");
    CProcessor &driver = *d.mgr->Drivers().front();
    ASSERT_TRUE(driver.IsLoaded());
    const PROCESSOR_SDKAPI &api = driver.Api();
    EXPECT_EQ(api.ReleaseInport, nullptr);
    EXPECT_EQ(api.BindInport, nullptr);
    EXPECT_EQ(api.BindAudioInport, nullptr);
    EXPECT_EQ(api.ReplaceProcessorWnd, nullptr);
    EXPECT_EQ(api.GetProcessorExtraInfo, nullptr);
    EXPECT_EQ(api.ModePreview, nullptr);
    EXPECT_EQ(api.SetEchoPosInfo, nullptr);
    // A required entry that is present shows that the table was filled, so the nulls above come
    // from absent exports and not from a failed load.
    EXPECT_NE(api.DeleteSeat, nullptr);

    // Drops the calls recorded while the driver started, so that the final check on an empty call
    // list covers just the operations below.
    d.state->Clear();
    OpStatTree detail;
    // Without the "signal" key BindInport succeeds before it looks for a driver entry, and the
    // missing export would not be tested.
    PROC_PARAM_MAP params{{L"signal", L"s1"}};
    EXPECT_EQ(d.mgr->BindInport(L"p1", params, detail), kOk);
    PROC_PARAM_MAP extra;
    EXPECT_EQ(d.mgr->GetProcessorExtraInfo(L"p1", {}, extra), 0u);
    std::wstring echo;
    EXPECT_EQ(d.mgr->SetEchoPosInfo(L"p1", 1, {L"p1"}, echo, detail), kOk);
    EXPECT_EQ(d.mgr->ReleaseInports({{L"p1", {{L"m", 3}}}}, detail), kOk);
    // The driver would report the option, yet the answer must be false because the entry that does
    // the work is absent. The empty call list shows that the driver is not even asked for its
    // options.
    d.state->optionNames = {L"ReplaceIpVideoWnd"};
    EXPECT_FALSE(d.mgr->SupportsReplaceIpVideoWnd(L"p1"));
    EXPECT_TRUE(d.state->Calls().empty()) << "no optional entry may be called";
}

TEST(ProcessorLoader, SecondInitReturnsAtOnceAndLogsNothing)
{
    DriverRuntime rt;
    rt.AddDriver("fake_driver_full", "QSV_Fake");
    rt.WriteProcessorXml({"QSV_Fake"});
    CProcessorMgr mgr;
    CProcessor &driver = *mgr.Drivers().front();
    {
        DebugLogCapture log;
        EXPECT_EQ(driver.Init(), kOk);
        const std::wstring text = log.Text();
        // The elapsed time varies from run to run, so only the text around it is compared; rfind
        // with position 0 is a starts-with test.
        EXPECT_EQ(text.rfind(L"\nprocessor sdk initialize elapsed time=", 0), 0u) << text;
        EXPECT_NE(text.find(L"s.  status=0x0\n"), std::wstring::npos) << text;
    }
    // The first capture ended with its block, so this one sees nothing but the second Init.
    DebugLogCapture log;
    EXPECT_EQ(driver.Init(), kOk);
    EXPECT_EQ(log.Text(), L"");
    EXPECT_EQ(rt.State("QSV_Fake").Calls(), std::vector<std::wstring>{L"DllProcessorSDKInit"});
}

TEST(ProcessorLoader, DriverInitErrorIsLoggedAndLeavesTheLibraryLoaded)
{
    DriverRuntime rt;
    rt.AddDriver("fake_driver_full", "QSV_Fake");
    rt.WriteProcessorXml({"QSV_Fake.dll"});
    rt.State("QSV_Fake").initResult = MakeDriverResult(0x80000000u);
    CProcessorMgr mgr;
    DebugLogCapture log;
    // A failing SDK init does not fail the load: Init still answers kOk, and the driver's error
    // shows up in the log alone.
    EXPECT_EQ(mgr.Drivers().front()->Init(), kOk);
    EXPECT_TRUE(mgr.Drivers().front()->IsLoaded());
    // The driver's code 0x80000000 fills the low 32 bits and MakeDriverResult puts 0x20001 above
    // them, which prints as 0x2000180000000.
    EXPECT_NE(log.Text().find(L"status=0x2000180000000\n"), std::wstring::npos);
}

TEST(ProcessorLoader, GroupWritableLibraryIsRefusedThroughTheCheckedLoader)
{
    DriverRuntime rt;
    const auto file = rt.AddDriver("fake_driver_full", "QSV_Fake");
    // The add option keeps the existing permission bits. Replacing them would take away read
    // access as well, and the load could then fail for another reason.
    std::filesystem::permissions(file, std::filesystem::perms::group_write, std::filesystem::perm_options::add);
    rt.WriteProcessorXml({"QSV_Fake.dll"});
    CProcessorMgr mgr;
    resmgrtest::LogCapture osLog;
    DebugLogCapture log;
    EXPECT_EQ(mgr.Drivers().front()->Init(), kInitFailed);
    EXPECT_TRUE(osLog.Contains("writable")) << "the loader's own refusal line";
    EXPECT_EQ(log.Text(), L"\n" + file.wstring() + L" load failed.(CProcessor::Init).");
}

TEST(ProcessorLoader, MissingFileIsALoadFailure)
{
    DriverRuntime rt;
    rt.WriteProcessorXml({"QSV_Absent.dll"});
    CProcessorMgr mgr;
    DebugLogCapture log;
    // A configured name without a file still gets its CProcessor object; the failure appears only
    // when Init tries to load it.
    EXPECT_EQ(mgr.Drivers().front()->Init(), kInitFailed);
    EXPECT_NE(log.Text().find(L"QSV_Absent.so load failed.(CProcessor::Init)."), std::wstring::npos);
}

TEST(ProcessorLoader, ConfigurationItemsStayInsideTheServiceFolder)
{
    DriverRuntime rt;
    rt.WriteProcessorXml(
        {"QSV_A.dll", "sub/QSV_B.DLL", "QSV_C", "/usr/lib/evil.dll", "../evil.dll", "sub/../../x.so", "", "QSV_D.so"});
    // Four of the eight items survive, in file order. An extension in any case becomes ".so" and a
    // bare name gets one. The absolute path, the two paths that climb out of the folder and the
    // empty item are dropped.
    const std::list<std::wstring> expected{L"QSV_A.so", L"sub/QSV_B.so", L"QSV_C.so", L"QSV_D.so"};
    EXPECT_EQ(ReadProcessorConfig(rt.path().wstring() + L"/"), expected);
}

TEST(ProcessorLoader, MissingOrBrokenOrEmptyConfigurationGivesNoDrivers)
{
    DriverRuntime rt;
    EXPECT_TRUE(ReadProcessorConfig(rt.path().wstring() + L"/").empty());
    // The temporary stream is destroyed at the end of the statement, so the truncated file is
    // flushed and closed before the next read.
    std::ofstream(rt.path() / "processor.xml") << "<processorConfig><item>x";
    EXPECT_TRUE(ReadProcessorConfig(rt.path().wstring() + L"/").empty());
    rt.WriteProcessorXml({});
    CProcessorMgr mgr;
    EXPECT_TRUE(mgr.Drivers().empty());
}

TEST(ProcessorLoader, DriversGetWindowIdsFromTheDeviceWindowPool)
{
    StartedDriver d;
    ASSERT_NE(d.state->allocWndId, nullptr);
    ASSERT_NE(d.state->onMessage, nullptr);
    const uint32_t first = d.state->allocWndId();
    const uint32_t second = d.state->allocWndId();
    // Both ends belong to the range: an id may be 10000 and may be 0x1FFFFE (2097150).
    EXPECT_GE(first, 10000u);
    EXPECT_LE(first, 0x1FFFFEu);
    EXPECT_NE(first, second);
}

TEST(ProcessorLoader, UnloadFreesAndCallsNothing)
{
    StartedDriver d;
    d.state->Clear();
    CProcessor &driver = *d.mgr->Drivers().front();
    EXPECT_EQ(driver.Unload(), kOk);
    EXPECT_FALSE(driver.IsLoaded());
    EXPECT_TRUE(d.state->Calls().empty());
    OpStatTree detail;
    PROC_PARAM_MAP params;
    // The processor is still registered after the unload, so this answer comes from its driver no
    // longer being loaded and not from a failed lookup.
    EXPECT_EQ(d.mgr->CloseProcessorWnd(L"p1", 1, detail, params), kNotLoaded);
}

} // namespace
