// The USB LED controller manager with stand-ins of the two vendor
// libraries, each test copying the variant it needs into a host folder of
// its own.
#include "LanFixture.h"
#include "LedModes.h"
#include "LedXml.h"
#include "UsbLedManager.h"
#include "ZadCommon.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <plexa_os/Library.h>
#include <plexa_os/Paths.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

using namespace ledsdk;
using ledtest::Eventually;
using ledtest::Opt;
namespace fs = std::filesystem;

namespace {

// The copy of a stand-in in the test's host folder, opened by the test too
// to script it and read its call log.
class StandIn {
public:
    // The host folder must exist already. Only the file from the variant's subfolder is copied,
    // under the platform's library file name, so "full" and "lacking" land at the same path and a
    // test picks one by name.
    StandIn(const fs::path &hostFolder, const char *variant, const char *baseName)
    {
        const auto name = plexa::os::LibraryFileName(baseName);
        file_ = hostFolder / name;
        fs::copy_file(fs::path(USB_STANDIN_DIR) / variant / name, file_, fs::copy_options::overwrite_existing);
        // Sets mode 0755 outright, so that loading and later deleting the copy do not depend on
        // the permission bits of the source.
        fs::permissions(file_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        // A process gets one instance of a library file however often it is opened, so values set
        // through this handle are seen by the manager once it loads the same path.
        EXPECT_TRUE(lib_.Open(file_));
        lib_.Function<void (*)()>("UsbStandIn_Reset")();
    }
    // The value is a double because one entry point scripts switches, counts and fractions alike,
    // such as 0, 2 and 0.456.
    void Set(const char *name, double value) { lib_.Function<void (*)(const char *, double)>("UsbStandIn_Set")(name, value); }
    std::string Log() const
    {
        // Asked twice: with a null buffer the function returns the size needed, counting the final
        // zero byte, then it fills a buffer of that size. The resize drops that byte. An empty log
        // must therefore still report 1, or the subtraction would wrap.
        auto fn = lib_.Function<int (*)(char *, int)>("UsbStandIn_Log");
        std::string text(static_cast<std::size_t>(fn(nullptr, 0)), '\0');
        fn(text.data(), static_cast<int>(text.size()));
        text.resize(text.size() - 1);
        return text;
    }
    void Hold(int ms) { lib_.Function<void (*)(int)>("UsbStandIn_Hold")(ms); }
    int Overlaps() const { return lib_.Function<int (*)()>("UsbStandIn_Overlaps")(); }
    // Counts plain substring matches, so the text passed decides how strict the count is:
    // "LED_SaveParam(" takes in the calls for every card, "LED_GetRealTimeBright(1)" only those
    // with that argument.
    int Count(const std::string &call) const
    {
        const std::string log = Log();
        int n = 0;
        for (std::size_t at = log.find(call); at != std::string::npos; at = log.find(call, at + 1))
            ++n;
        return n;
    }

private:
    fs::path file_;
    plexa::os::SharedLibrary lib_;
};


// The manager is a singleton that outlives a test, while the host folder and the libraries in it
// are new for each one. SetUp does not call Init, because a test first has to choose which
// libraries lie in the folder.
class UsbLedFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        host_ = std::make_unique<ledtest::HostFolder>("");
        cube_.oid = L"CUBE-U";
        Waits().pollMs = 20; // only the test of the poll keeps the real one
    }
    void TearDown() override
    {
        // Stop comes first, so the poller is gone before its wait is changed and before the
        // libraries and their folder go. It also runs after tests that never called Init or have
        // stopped the manager themselves, and has to bear both.
        CLEDUsbManager::GetInstance().Stop();
        Waits().pollMs = 1000;
        driver_.reset();
        state_.reset();
        // Last, because the two library handles refer to files inside this folder, and some
        // platforms refuse to delete a loaded library.
        host_.reset();
    }
    // Call this before Init, which does the binding: DriverBound is checked straight after it.
    void ShipFull()
    {
        driver_ = std::make_unique<StandIn>(host_->Path(), "full", kUsbDriverLibrary);
        state_ = std::make_unique<StandIn>(host_->Path(), "full", kUsbStateLibrary);
    }
    // The keys form a flat list in which a key that takes an argument is followed by it, as in
    // "LED_GetInputType", "0".
    TVKRESULT Get(const std::list<std::wstring> &keys, std::list<DEVICE_OPTION_VALUE> &values, std::list<OpStatTree> &results)
    {
        return CLEDUsbManager::GetInstance().GetOption(keys, &cube_, values, results);
    }
    // The result list is expected to start afresh on each call: tests pass the same list again
    // without clearing it and still check its exact size.
    TVKRESULT Set(const std::list<DEVICE_OPTION_VALUE> &options, std::list<OpStatTree> &results)
    {
        return CLEDUsbManager::GetInstance().SetOption(options, &cube_, results);
    }

    std::unique_ptr<ledtest::HostFolder> host_;
    std::unique_ptr<StandIn> driver_, state_;
    BASE_CUBE_RESOURCE cube_;
};


} // namespace

TEST_F(UsbLedFixture, WithoutTheLibrariesOneSendingCardAndSettingsNotSupported)
{
    auto &m = CLEDUsbManager::GetInstance();
    // The same result as with both libraries in place, so only DriverBound tells the two cases
    // apart.
    EXPECT_EQ(m.Init(), Result(0, 0x10001));
    EXPECT_FALSE(m.DriverBound());
    std::list<DEVICE_OPTION_VALUE> values;
    std::list<OpStatTree> results;
    EXPECT_EQ(Get({L"LED_GetSendCardCount"}, values, results), Result(0));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.front().value, L"USB-1");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front().oid, L"CUBE-U");
    EXPECT_EQ(results.front().type, RT_CUBE);
    // No setting reaches a controller without the library: each is refused
    // as not supported, never taken as done.
    const TVKRESULT refused = Result(kStatusNoVendorLibrary);
    for (const auto &option :
         {Opt(L"LEDUsbBrightness", L"60-6500"), Opt(L"LED_SetBrightColorTempSingle", L"0-60-6500"),
          Opt(L"LED_SetInputTypeSingleSC", L"0-2"), Opt(L"LED_SetInputType", L"2"), Opt(L"LED_SetOutputEnable", L"1"),
          Opt(L"LED_SetTestingMode", L"0-3"), Opt(L"LED_SetTestingModeAll", L"3"),
          Opt(L"LED_SetCalibStateSingleSC", L"0-1"), Opt(L"LED_SetCalibrationStateFull", L"1")}) {
        SCOPED_TRACE(testing::Message() << option.oid);
        EXPECT_EQ(Set({option}, results), refused);
        // One entry for the refused option, then the summary that closes the list.
        ASSERT_EQ(results.size(), 2u);
        EXPECT_EQ(results.front().status, refused);
        EXPECT_EQ(results.front().oid, L"CUBE-U");
    }
    // Beside a setting that failed otherwise the answer is the failure.
    fs::create_directories(ColorTempModeFilePath() / "x");
    // A folder with something in it now stands where the mode file belongs, so saving the custom
    // data fails with 51. The overall answer is then 1 and not the refusal, while each option
    // keeps its own status in the order given.
    EXPECT_EQ(Set({Opt(L"LED_SetTestingModeAll", L"3"), Opt(L"LED_SetCustomData", L"z")}, results), Result(1));
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results.front().status, refused);
    EXPECT_EQ(std::next(results.begin())->status, Result(51));
    fs::remove_all(ColorTempModeFilePath());
}

TEST_F(UsbLedFixture, ACountOfZeroFailsTheKeyAndThePollerInitialisesAgainWithinASecond)
{
    ShipFull();
    Waits().pollMs = 1000; // this test checks the poll itself
    auto &m = CLEDUsbManager::GetInstance();
    EXPECT_EQ(m.Init(), Result(0, 0x10001));
    EXPECT_TRUE(m.DriverBound());
    EXPECT_EQ(driver_->Count("LED_Init()"), 1);
    driver_->Set("LED_GetSendCardCount", 0);
    std::list<DEVICE_OPTION_VALUE> values;
    std::list<OpStatTree> results;
    // The count is asked from the driver at query time, so a zero scripted after Init takes
    // effect. The value "USB-0" is still handed out, and the failure 50 sits one level down, in
    // the subroutine list of the key's result.
    EXPECT_EQ(Get({L"LED_GetSendCardCount"}, values, results), Result(2));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.front().value, L"USB-0");
    ASSERT_EQ(results.front().subroutine.size(), 1u);
    EXPECT_EQ(results.front().subroutine.front().status, Result(50));
    // The failed count takes back the initialised state, which is what makes the poller call
    // LED_Init again.
    EXPECT_FALSE(m.Initialised());
    const auto t0 = std::chrono::steady_clock::now();
    // The wait of 3000 ms is longer than the bound checked next, so a slow poll shows up as a
    // measured time. The bound of 1500 ms is one poll of 1000 ms plus half a second of slack.
    ASSERT_TRUE(Eventually([&] { return driver_->Count("LED_Init()") == 2; }, 3000));
    EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count(), 1500);
    // True although the count is still scripted as zero: initialising again does not depend on it.
    EXPECT_TRUE(m.Initialised());
}

TEST_F(UsbLedFixture, ADisconnectedControllerIsInitialisedOnEveryPoll)
{
    ShipFull();
    state_->Set("LED_IsUsbConnected", 0);
    CLEDUsbManager::GetInstance().Init();
    // Init itself makes the first LED_Init call, so a count of three needs at least two polls that
    // each found the controller disconnected.
    ASSERT_TRUE(Eventually([&] { return driver_->Count("LED_Init()") >= 3; }));
    state_->Set("LED_IsUsbConnected", 1);
}

TEST_F(UsbLedFixture, VendorCallsOfThePollerAndOfHostThreadsNeverOverlap)
{
    ShipFull();
    // A controller that reads as disconnected: the poller initialises the
    // driver on every poll while two host threads read and write options.
    state_->Set("LED_IsUsbConnected", 0);
    // Stretches the vendor calls, so that two threads inside the library at once would be likely
    // to show.
    driver_->Hold(2);
    auto &m = CLEDUsbManager::GetInstance();
    m.Init();
    std::atomic<bool> stop{false};
    // Each thread has its own lists, which leaves the manager and the driver as what the threads
    // contend for.
    auto host = [&] {
        while (!stop) {
            std::list<DEVICE_OPTION_VALUE> values;
            std::list<OpStatTree> results;
            Get({L"LED_GetSendCardCount", L"LED_GetInputType", L"0"}, values, results);
            Set({Opt(L"LED_SetOutputEnable", L"1")}, results);
        }
    };
    std::thread a(host), b(host);
    // Kept in a variable and asserted only after the joins: a failing ASSERT returns at once, and
    // destroying a thread that is still joinable ends the whole program.
    const bool polled = Eventually([&] { return driver_->Count("LED_Init()") >= 6; });
    stop = true;
    a.join();
    b.join();
    ASSERT_TRUE(polled);
    // Shows that the host threads did get through to the driver; without such calls, zero overlaps
    // would prove little.
    EXPECT_GT(driver_->Count("LED_SetOutputEnable(1)"), 2);
    EXPECT_EQ(driver_->Overlaps(), 0);
    driver_->Hold(0);
    state_->Set("LED_IsUsbConnected", 1);
}

TEST_F(UsbLedFixture, RealTimeBrightnessNeedsAReadyDriver)
{
    ShipFull();
    // The library binds but its initialisation fails, so the driver is bound and yet not ready.
    driver_->Set("LED_Init", 0);
    auto &m = CLEDUsbManager::GetInstance();
    m.Init();
    EXPECT_FALSE(m.DriverReady());
    std::list<DEVICE_OPTION_VALUE> values;
    std::list<OpStatTree> results;
    EXPECT_EQ(Get({L"LED_GetRealTimeBright", L"0"}, values, results), Result(2));
    // No argument in the search text, so a call for whichever card would be counted.
    EXPECT_EQ(driver_->Count("LED_GetRealTimeBright"), 0);
    EXPECT_TRUE(values.empty());

    driver_->Set("LED_Init", 1);
    // Init is not called again; the poller's own retry makes the driver ready.
    ASSERT_TRUE(Eventually([&] { return m.DriverReady(); }));
    driver_->Set("LED_GetRealTimeBright.value", 0.456);
    values.clear();
    results.clear();
    // Four list entries are two keys with their arguments, hence two values. The driver's 0.456 is
    // 45.6 percent and comes back rounded as "46".
    EXPECT_EQ(Get({L"LED_GetRealTimeBright", L"1", L"LED_GetInputType", L"3"}, values, results), Result(0));
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values.front().value, L"46");
    EXPECT_EQ(values.back().value, L"1-0-0");
    EXPECT_EQ(driver_->Count("LED_GetRealTimeBright(1)"), 1);
    // A key taking an argument as the last key ends the walk.
    values.clear();
    EXPECT_EQ(Get({L"LED_GetNetPortCount"}, values, results), Result(0));
    EXPECT_TRUE(values.empty());
}

TEST_F(UsbLedFixture, BrightnessForAllCardsIsSavedOnEachCard)
{
    ShipFull();
    auto &m = CLEDUsbManager::GetInstance();
    m.Init();
    driver_->Set("LED_GetSendCardCount", 2);
    std::list<DEVICE_OPTION_VALUE> values;
    std::list<OpStatTree> results;
    // Queried after the count is set to 2 and before the brightness is, so the saves below are
    // expected for cards 0 and 1.
    Get({L"LED_GetSendCardCount"}, values, results);
    EXPECT_EQ(values.front().value, L"USB-2");
    // "60-6500" splits at the dash: 60 percent reaches the driver as 0.60, and 6500 unchanged.
    EXPECT_EQ(Set({Opt(L"LEDUsbBrightness", L"60-6500")}, results), Result(0));
    const std::string log = driver_->Log();
    const auto all = log.find("LED_SetBrightColorTempAll(0.60,6500)");
    const auto save0 = log.find("LED_SaveParam(0,0.60,6500)");
    const auto save1 = log.find("LED_SaveParam(1,0.60,6500)");
    // These checks must come before the comparisons: npos is the largest size_t, so a save that
    // was not logged would still count as later than the call for all cards.
    ASSERT_NE(all, std::string::npos) << log;
    ASSERT_NE(save0, std::string::npos) << log;
    ASSERT_NE(save1, std::string::npos) << log;
    EXPECT_LT(all, save0);
    EXPECT_LT(save0, save1);

    // A setter that fails: 51 for it, 1 at the end, and a new initialisation.
    driver_->Set("LED_SetInputType", 0);
    // A failure does not end the walk. The third option still reaches the driver, and since it
    // succeeds it adds no entry of its own.
    EXPECT_EQ(Set({Opt(L"LED_SetInputType", L"2"), Opt(L"Unknown", L""), Opt(L"LED_SetOutputEnable", L"1")}, results),
              Result(1));
    ASSERT_EQ(results.size(), 3u); // the failure, the unknown key after it, the summary
    EXPECT_EQ(results.front().status, Result(51));
    EXPECT_EQ(results.front().oid, L"CUBE-U");
    EXPECT_EQ(driver_->Count("LED_SetOutputEnable(1)"), 1);
}

// A brightness the cards did not save is not done (it is gone after a power
// cycle), and a key the controller does not have fails even after a setting
// that succeeded.
TEST_F(UsbLedFixture, AnUnsavedBrightnessAndAnUnknownKeyFail)
{
    ShipFull();
    auto &m = CLEDUsbManager::GetInstance();
    m.Init();
    ASSERT_TRUE(Eventually([&] { return m.DriverReady(); }));
    driver_->Set("LED_GetSendCardCount", 2);
    std::list<DEVICE_OPTION_VALUE> values;
    std::list<OpStatTree> results;
    Get({L"LED_GetSendCardCount"}, values, results);
    driver_->Set("LED_SaveParam", 0);
    EXPECT_EQ(Set({Opt(L"LEDUsbBrightness", L"60-6500")}, results), Result(1));
    // Both cards fail to save, yet the option gets a single failure entry, followed by the
    // summary.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results.front().status, Result(51));
    EXPECT_EQ(driver_->Count("LED_SaveParam("), 2) << "every card is still asked";
    driver_->Set("LED_SaveParam", 1);

    // A failed setter leads to a new initialisation, so wait for a ready driver; the failure below
    // then comes from the unknown key alone.
    ASSERT_TRUE(Eventually([&] { return m.DriverReady(); }));
    results.clear();
    EXPECT_EQ(Set({Opt(L"LED_SetOutputEnable", L"1"), Opt(L"NoSuchKey", L"1")}, results), Result(1));
    ASSERT_EQ(results.size(), 2u); // the unknown key, the summary
    EXPECT_EQ(results.front().status, Result(51));
    EXPECT_EQ(results.front().oid, L"CUBE-U");
    results.clear();
    EXPECT_EQ(Set({Opt(L"NoSuchKey", L"1")}, results), Result(1));
}

TEST_F(UsbLedFixture, ASecondInitWhileThePollerRunsIsRefused)
{
    ShipFull();
    auto &m = CLEDUsbManager::GetInstance();
    EXPECT_EQ(m.Init(), Result(0, 0x10001));
    // The refused call leaves the running poller as it was.
    EXPECT_EQ(m.Init(), Result(1, 0x10001));
    EXPECT_TRUE(m.PollerRunning());
    m.Stop();
    EXPECT_FALSE(m.PollerRunning());
    // Stop has unbound the driver by now, but the test's own handle keeps the library loaded, so
    // its log can still be read.
    EXPECT_EQ(driver_->Count("LED_Clean()"), 1);
    EXPECT_FALSE(m.DriverBound());
}

TEST_F(UsbLedFixture, ALibraryLackingOneFunctionBindsNothing)
{
    driver_ = std::make_unique<StandIn>(host_->Path(), "lacking", kUsbDriverLibrary);
    auto &m = CLEDUsbManager::GetInstance();
    m.Init();
    EXPECT_FALSE(m.DriverBound());
    std::list<DEVICE_OPTION_VALUE> values;
    std::list<OpStatTree> results;
    // A partly usable library counts as none: the answer is the single card given without
    // libraries, and the empty log shows that not even LED_Init was called.
    EXPECT_EQ(Get({L"LED_GetSendCardCount"}, values, results), Result(0));
    EXPECT_EQ(values.front().value, L"USB-1");
    EXPECT_EQ(driver_->Log(), "");
}

TEST_F(UsbLedFixture, CustomDataIsSavedOrTheOptionFails)
{
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the query. Neither library nor Init is needed for the mode file.
    std::ofstream(ColorTempModeFilePath())
        << "<VResource version=\"1\"><VData><item strModeType=\"LIGHTMODE_CUSTOM\" curValue=\"1\"/></VData></VResource>";
    std::list<DEVICE_OPTION_VALUE> values;
    std::list<OpStatTree> results;
    Get({L"LED_GetColorTempInfo"}, values, results);
    EXPECT_EQ(Set({Opt(L"LED_SetCustomData", L"x<y")}, results), Result(0));
    std::list<LED_MODE_VALUE> read;
    // The "<" has to be escaped when written, or the XML would not parse; reading the file back
    // checks both directions.
    ParseModeValueList(LoadXmlFileText(ColorTempModeFilePath().wstring()), read);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read.front().curValue, L"x<y");
    // The file has to go first, since a folder cannot be created where a file of that name stands.
    fs::remove(ColorTempModeFilePath());
    fs::create_directories(ColorTempModeFilePath() / "x");
    EXPECT_EQ(Set({Opt(L"LED_SetCustomData", L"z")}, results), Result(1));
    EXPECT_EQ(results.front().status, Result(51));
}

// In an installation the programs' folder is not the services' account's to
// write: the custom mode is stored in the state folder ("var"), whose
// "LEDSDK_XML" is made on first use; until then a copy beside the programs
// is read.
TEST_F(UsbLedFixture, TheCustomModeIsStoredInTheStateFolder)
{
    const auto ReadAll = [](const fs::path &file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const fs::path program = host_->Path();
    const fs::path state = program / plexa::os::kStateFolderName;
    // Only the state folder is made here, not the "LEDSDK_XML" inside it, so the test can tell
    // that reading leaves it absent and the first save creates it.
    fs::create_directory(state);
    fs::create_directories(program / "LEDSDK_XML");
    std::ofstream(program / kColorTempModeFile)
        << "<VResource version=\"1\"><VData><item strModeType=\"LIGHTMODE_CUSTOM\" curValue=\"shipped\"/></VData>"
           "</VResource>";
    const std::string shippedText = ReadAll(program / kColorTempModeFile);
    std::list<DEVICE_OPTION_VALUE> values;
    std::list<OpStatTree> results;
    Get({L"LED_GetColorTempInfo"}, values, results);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_NE(values.front().value.find(L"shipped"), std::wstring::npos) << "the copy beside the programs is read";
    EXPECT_FALSE(fs::exists(state / "LEDSDK_XML"));

    EXPECT_EQ(Set({Opt(L"LED_SetCustomData", L"mine")}, results), Result(0));
    EXPECT_EQ(ColorTempModeFilePath(), state / kColorTempModeFile);
    std::list<LED_MODE_VALUE> read;
    // Read straight from the disk and not through the manager, whose answer could come from
    // memory.
    ParseModeValueList(LoadXmlFileText((state / kColorTempModeFile).wstring()), read);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read.front().curValue, L"mine");
    // The mask keeps the nine access bits, and they must equal 0700: group and others get nothing.
    EXPECT_EQ((fs::status(state / "LEDSDK_XML").permissions() & fs::perms::all), fs::perms::owner_all);
    EXPECT_EQ(ReadAll(program / kColorTempModeFile), shippedText) << "the programs' folder is not written";
    values.clear();
    Get({L"LED_GetColorTempInfo"}, values, results);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_NE(values.front().value.find(L"mine"), std::wstring::npos) << "the stored modes are read from then on";
}
