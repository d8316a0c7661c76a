// The sending-box library as its host sees it: loaded by name through the
// checked loader from a temporary runtime folder, bound through the forms of
// the interface header, started and stopped, searching a simulated sender
// and multifunction card across the namespace LAN, and carrying wall
// operations to them.
//
// This program is the host: it exports IsOffLineDebug and GetDataFromResDB
// in the master's forms, and PlexaHostProgramDir, which points the library
// at the temporary runtime folder.
#include "LedSimulator.h"
#include "NamespaceLan.h"
#include "RivuVezeSims.h"
#include "ZadTcpSims.h"

#include <QSV_LedInterface/CardApi.h>
#include <QSV_LedInterface/SendingBoxApi.h>
#include <QSV_NetworkHelper/BlockingSocket.h>
#include <plexa_os/Library.h>
#include <plexa_os/PortOwner.h>

#include <devtest/children.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/wait.h>
#include <thread>

namespace fs = std::filesystem;
using namespace ledsdk;

// ---- the host's exports ----------------------------------------------------------------

namespace {
std::string g_hostDir;
}

PLEXA_EXTERN_C const char *PlexaHostProgramDir() { return g_hostDir.c_str(); }
PLEXA_EXTERN_C bool IsOffLineDebug() { return false; }
// The library's ZAD waits (discovery answers, relay settling, retries) that
// these tests do not check, in milliseconds; the master exports no such
// function and keeps the devices' own.
PLEXA_EXTERN_C int PlexaLedSdkTestWaitMs() { return 20; }
PLEXA_EXTERN_C TVKRESULT GetDataFromResDB(const std::wstring &, const std::wstring &, std::wstring &value)
{
    value.clear();
    return Result(0);
}

namespace {

// Waits until `done` holds, checked every few milliseconds (for what only a
// peer sees, such as a connection the library opens); false after the time-out.
bool WaitUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// What the discovery callback saw.
struct Discovered {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<LED_DEVICE_INFO> records;
    std::vector<std::thread::id> threads;
};
Discovered g_found;

void OnDiscovered(LED_DEVICE_INFO info)
{
    std::lock_guard lock(g_found.mu);
    g_found.records.push_back(info);
    g_found.threads.push_back(std::this_thread::get_id());
    g_found.cv.notify_all();
}

bool WaitForRecords(std::size_t count, int timeoutMs)
{
    std::unique_lock lock(g_found.mu);
    return g_found.cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return g_found.records.size() >= count; });
}

// The library bound through the interface header's forms.
struct Sdk {
    std::unique_ptr<plexa::os::SharedLibrary> library;
    SDKInitializeFn initialize = nullptr;
    SDKUninitializeFn uninitialize = nullptr;
    SetCallBackFuncFn setCallbacks = nullptr;
    SearchDeviceFn search = nullptr;
    ConnectDeviceFn connect = nullptr;
    EnumLEDTypeListFn types = nullptr;
    SetWallOptionFn setWallOption = nullptr;
    EnumLedComListFn comList = nullptr;
};

class HostFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("led-runtime-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "LEDSDK_XML");
        g_hostDir = dir_.string();
        // The library of the runtime tree; its files are those of the temporary folder.
        ASSERT_EQ(fs::path(SDK_LIBRARY).filename(), plexa::os::LibraryFileName("QSV_SendingBoxSDK"));
        // Each test loads a copy of its own: a library once loaded keeps its
        // state (the device list, the managers) in the process after it is
        // closed, and a test must not see what an earlier one left there.
        // The build's own library stays open for the whole process so that
        // the copies find the libraries it needs (they are named beside it).
        static plexa::os::SharedLibrary dependencies;
        if (!dependencies.IsOpen()) {
            ASSERT_TRUE(dependencies.Open(SDK_LIBRARY));
        }
        const fs::path copy = dir_ / "lib" / fs::path(SDK_LIBRARY).filename();
        fs::create_directories(copy.parent_path());
        fs::copy_file(SDK_LIBRARY, copy);
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        auto loaded =
            plexa::os::LoadCheckedLibrary(copy, {kSDKInitialize, kSDKUninitialize, kSearchDevice, kConnectDevice,
                                                 kEnumLEDTypeList, kSetWallOption, kEnumLedComList, kSetCallBackFunc});
        ASSERT_TRUE(loaded.library) << plexa::os::LoadRefusalText(loaded.refusal) << " " << loaded.detail;
        sdk_.library = std::move(loaded.library);
        auto &l = *sdk_.library;
        sdk_.initialize = l.Function<SDKInitializeFn>(kSDKInitialize);
        sdk_.uninitialize = l.Function<SDKUninitializeFn>(kSDKUninitialize);
        sdk_.setCallbacks = l.Function<SetCallBackFuncFn>(kSetCallBackFunc);
        sdk_.search = l.Function<SearchDeviceFn>(kSearchDevice);
        sdk_.connect = l.Function<ConnectDeviceFn>(kConnectDevice);
        sdk_.types = l.Function<EnumLEDTypeListFn>(kEnumLEDTypeList);
        sdk_.setWallOption = l.Function<SetWallOptionFn>(kSetWallOption);
        sdk_.comList = l.Function<EnumLedComListFn>(kEnumLedComList);
        std::lock_guard lock(g_found.mu);
        g_found.records.clear();
        g_found.threads.clear();
    }
    void TearDown() override
    {
        sdk_.library.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void WriteFile(const fs::path &relative, const std::string &text) { std::ofstream(dir_ / relative) << text; }
    std::string ReadFile(const fs::path &relative) const
    {
        std::ifstream in(dir_ / relative);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void ShipDefaultTypeList() { fs::copy_file(SDK_TYPE_LIST, dir_ / "LEDSDK_XML/LEDTypeList.xml"); }

    fs::path dir_;
    Sdk sdk_;
};

} // namespace

// ---------------------------------------------------------------- the frame

TEST_F(HostFixture, AFirstStartWritesTheSettingsFileAndTheDefaultTypesAreListed)
{
    ShipDefaultTypeList();
    nettest::NamespaceLan lan;
    if (!lan.ok())
        GTEST_SKIP() << "network namespaces cannot be made here";
    ledsim::LedSimulator sim;
    ASSERT_TRUE(lan.RunInDev([&] {
        ledsim::DeviceConfig c;
        c.ip = nettest::NamespaceLan::DevIp();
        c.id = "S-1";
        ASSERT_TRUE(sim.AddDevice(c));
        ASSERT_TRUE(sim.StartSearchResponder());
    }));
    ASSERT_TRUE(lan.RunInLib([&] { EXPECT_EQ(sdk_.initialize(), Result(0)); }));
    const std::string ini = ReadFile("TAMSISDK.ini");
    for (const char *line :
         {"logoption=0", "onlyprocessor=0", "switchInterval=800", "senderTimeout=15000", "defaultBaudrate=9600,N,8,1"})
        EXPECT_NE(ini.find(line), std::string::npos) << ini;

    // Every type the shipped file names is listed.
    std::list<LED_TYPE_INFO> types;
    EXPECT_EQ(sdk_.types(&types), Result(0));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(SDK_TYPE_LIST));
    std::set<std::string> named;
    for (pugi::xml_node item : doc.first_child().child("list").children("item"))
        named.insert(std::string(item.attribute("name").value()) + "_" + item.attribute("type").value());
    std::set<std::string> listed;
    for (const auto &t : types)
        listed.insert(std::string(t.name.begin(), t.name.end()) + "_" + std::string(t.type.begin(), t.type.end()));
    EXPECT_EQ(listed, named);
    EXPECT_FALSE(named.empty());

    EXPECT_EQ(sdk_.uninitialize(), Result(0));
    // No LED device configured: nothing went to the device side, nothing was logged.
    EXPECT_TRUE(sim.Frames().empty());
    EXPECT_EQ(ReadFile("TAMSISDK.log"), "");
}

TEST_F(HostFixture, TheTypeListAndTheDirectPorts)
{
    // No type list: 17, and the stop still succeeds.
    EXPECT_EQ(sdk_.initialize(), Result(17));
    EXPECT_EQ(sdk_.uninitialize(), Result(0));

    WriteFile("LEDSDK_XML/LEDTypeList.xml",
              "<LEDTypeList version=\"1\"><list><item name=\"A\" type=\"T\" controlextraUSB=\"TRUE\"><width>1</width></item>"
              "<item name=\"A\" type=\"T\"><width>2</width></item><other name=\"B\" type=\"T\"/></list></LEDTypeList>");
    WriteFile("TAMSISDK.ini",
              "[OPTION]\nEnableCanHigher=TRUE\n[CanHigher]\n3 = 192.168.1.20:5000\nCOM4=1.2.3.4:0\n");
    EXPECT_EQ(sdk_.initialize(), Result(0));
    std::list<LED_TYPE_INFO> types;
    EXPECT_EQ(sdk_.types(&types), Result(0));
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types.front().name, L"A");
    EXPECT_EQ(types.front().width, 2); // the later item of one name and type
    EXPECT_FALSE(types.front().controlextraUSB);
    EXPECT_EQ(types.back().name, L"B");
    std::list<std::wstring> ports{L"kept"};
    sdk_.comList(ports);
    EXPECT_EQ(ports, (std::list<std::wstring>{L"kept", L"COM3"}));
    EXPECT_EQ(sdk_.uninitialize(), Result(0));

    WriteFile("TAMSISDK.ini", "[OPTION]\nEnableCanHigher=yes\n[CanHigher]\n3 = 192.168.1.20:5000\n");
    EXPECT_EQ(sdk_.initialize(), Result(0));
    ports.clear();
    sdk_.comList(ports);
    EXPECT_TRUE(ports.empty());
    EXPECT_EQ(sdk_.uninitialize(), Result(0));
}

TEST_F(HostFixture, ALogPastTwentyMebibytesStartsAgain)
{
    ShipDefaultTypeList();
    WriteFile("TAMSISDK.ini", "[OPTION]\nlogoption=1\n");
    {
        std::ofstream big(dir_ / "TAMSISDK.log", std::ios::binary);
        big << std::string(20971520 + 1, 'x');
    }
    EXPECT_EQ(sdk_.initialize(), Result(0));
    std::map<std::wstring, std::uint32_t> results;
    std::list<OpStatTree> log;
    DEVICE_OPTION_VALUE open;
    open.oid = L"OpenWall";
    open.value = L"41";
    // An unknown wall writes one line; the log was past its limit, so it starts again.
    EXPECT_EQ(sdk_.setWallOption({open}, results, log), Result(2));
    EXPECT_EQ(results[L"OpenWall"], 4u);
    open.value = L"42";
    EXPECT_EQ(sdk_.setWallOption({open}, results, log), Result(2));
    EXPECT_EQ(sdk_.uninitialize(), Result(0));
    const std::string text = ReadFile("TAMSISDK.log");
    EXPECT_EQ(text.find('x'), std::string::npos);
    EXPECT_NE(text.find("\tnot found wall, wall id:42\n"), std::string::npos) << text;
    EXPECT_LT(text.size(), 200u);
}

// ---------------------------------------------------------------- discovery and walls

TEST_F(HostFixture, ASearchFindsTheSenderAndTheCardAndTheWallsReachThem)
{
    ShipDefaultTypeList();
    nettest::NamespaceLan lan(1, 2);
    if (!lan.ok())
        GTEST_SKIP() << "network namespaces cannot be made here";
    const std::string senderIp = nettest::NamespaceLan::DevIp(0, 0), cardIp = nettest::NamespaceLan::DevIp(0, 1);
    ledsim::LedSimulator sim;
    ASSERT_TRUE(lan.RunInDev([&] {
        ledsim::DeviceConfig sender;
        sender.ip = senderIp;
        sender.id = "11111111-S";
        ASSERT_TRUE(sim.AddDevice(sender));
        ledsim::DeviceConfig card;
        card.kind = 3;
        card.ip = cardIp;
        card.id = "MF-1";
        ASSERT_TRUE(sim.AddDevice(card));
        ASSERT_TRUE(sim.StartSearchResponder());
    }));
    ASSERT_EQ(sdk_.setCallbacks(&OnDiscovered, nullptr), Result(0));

    std::thread::id caller;
    ASSERT_TRUE(lan.RunInLib([&] {
        caller = std::this_thread::get_id();
        ASSERT_EQ(sdk_.initialize(), Result(0));
        // A reply one byte short in its second length is ignored.
        sim.SetSearchLengthDelta(-1);
        std::list<LED_DEVICE_INFO> list(1);
        EXPECT_EQ(sdk_.search(&list), Result(0));
        EXPECT_TRUE(list.empty()); // the devices come through the callback
        // Its (broken) replies have gone out before the next search.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (sim.SearchRepliesSent() < 2 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(sim.SearchRepliesSent(), 2);
        sim.SetSearchLengthDelta(0);
        EXPECT_EQ(sdk_.search(&list), Result(0));
    }));
    ASSERT_TRUE(WaitForRecords(2, 10000));
    {
        std::lock_guard lock(g_found.mu);
        EXPECT_EQ(g_found.records.size(), 2u); // the first search's replies changed nothing
        for (auto id : g_found.threads)
            EXPECT_NE(id, caller);
        bool sender = false, card = false;
        for (const auto &r : g_found.records) {
            sender = sender || (r.type == 1 && r.senderId == L"11111111-S" && r.ip == L"10.77.0.2");
            card = card || (r.type == 3 && r.mfcardId == L"MF-1" && r.ip == L"10.77.0.3");
        }
        EXPECT_TRUE(sender);
        EXPECT_TRUE(card);
    }
    // Both were connected; the sender was asked its type and, a main box, its walls.
    EXPECT_TRUE(sim.WaitForAccepted(senderIp, 1, 5000));
    EXPECT_TRUE(sim.WaitForAccepted(cardIp, 1, 5000));
    EXPECT_EQ(sim.FramesWithCode(317).size(), 1u);
    EXPECT_EQ(sim.FramesWithCode(300).size(), 1u);

    // A wall created through the export reaches the sender in its byte form,
    // and the box answers the wall query from it.
    const std::wstring wall =
        L"<VResource version=\"1\"><data><number>6</number><name>hall</name><mfcard><mfcardid><id>MF-1</id>"
        L"</mfcardid><ip>10.77.0.3</ip></mfcard><scale><row>1</row><col>1</col></scale><resol><width>64</width>"
        L"<height>32</height></resol><lstRecvcard><item><recvcardid><id>77</id></recvcardid><location><row>0</row>"
        L"<col>0</col></location><mainSender><senderId><id>11111111-S</id></senderId><ip>10.77.0.2</ip>"
        L"<commChannel>0</commChannel></mainSender></item></lstRecvcard></data></VResource>";
    std::map<std::wstring, std::uint32_t> results;
    std::list<OpStatTree> log;
    DEVICE_OPTION_VALUE create, open, close;
    create.oid = L"CreateWall";
    create.value = wall;
    open.oid = L"OpenWall";
    open.value = L"6";
    close.oid = L"CloseWall";
    close.value = L"6";
    ASSERT_TRUE(lan.RunInLib([&] {
        EXPECT_EQ(sdk_.setWallOption({create, open, close}, results, log), Result(0));
    }));
    EXPECT_EQ(results.size(), 3u);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log.front().action, L"CreateWall");
    const auto created = sim.FramesWithCode(20);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].payload.size(), 4u + 24 + 64 + 4 + 8 + 4 + 148);
    EXPECT_EQ(ledsim::LedSimulator::U32(created[0].payload, 0), 6u);
    EXPECT_EQ(sim.Walls(senderIp).count(6), 1u);

    DEVICE_OPTION_VALUE del;
    del.oid = L"DeleteWall";
    del.value = L"6";
    ASSERT_TRUE(lan.RunInLib([&] {
        EXPECT_EQ(sdk_.setWallOption({del}, results, log), Result(0));
        EXPECT_EQ(sdk_.uninitialize(), Result(0));
    }));
    EXPECT_TRUE(sim.Walls(senderIp).empty());
}

TEST_F(HostFixture, APortHeldByAnotherProcessIsReportedBesideTheHost)
{
    ShipDefaultTypeList();
    nettest::NamespaceLan lan;
    if (!lan.ok())
        GTEST_SKIP() << "network namespaces cannot be made here";
    pid_t child = 0;
    ASSERT_TRUE(lan.RunInLib([&] {
        // The simulator program takes UDP 5005 in the library's namespace.
        const std::string program = SIM_PROGRAM;
        char *argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>("--sender"),
                        const_cast<char *>("127.0.0.1"), nullptr};
        devtest::ChildFiles files;
        files.Open(1, "/dev/null", O_WRONLY);
        ASSERT_EQ(devtest::Spawn(&child, program, files, argv, environ), 0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (plexa::os::FindPortHolders(5005, true, false).empty() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(sdk_.initialize(), Result(0));
        std::list<LED_DEVICE_INFO> list;
        EXPECT_EQ(sdk_.search(&list), Result(25));
        EXPECT_EQ(sdk_.uninitialize(), Result(0));
    }));
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    devtest::EndGroup(child);
    const std::string report = ReadFile("LEDPortOccupy.txt");
    EXPECT_NE(report.find("pid " + std::to_string(child)), std::string::npos) << report;
    EXPECT_NE(report.find("led_sender_sim"), std::string::npos) << report;
}

// ---------------------------------------------------------------- card exports

TEST_F(HostFixture, CardExportsThroughTheLoader)
{
    ShipDefaultTypeList();
    WriteFile("TAMSISDK.ini", "[OPTION]\nonlyprocessor=1\n");
    nettest::NamespaceLan lan(1, 2);
    if (!lan.ok())
        GTEST_SKIP() << "network namespaces cannot be made here";
    const std::string senderIp = nettest::NamespaceLan::DevIp(0, 0);
    const std::wstring senderAddress(senderIp.begin(), senderIp.end());
    ledsim::LedSimulator sim;
    ASSERT_TRUE(lan.RunInDev([&] {
        ledsim::DeviceConfig sender;
        sender.ip = senderIp;
        sender.id = "22222222-S";
        ASSERT_TRUE(sim.AddDevice(sender));
        ASSERT_TRUE(sim.StartSearchResponder());
    }));
    sim.AddCard(senderIp, 7);
    sim.SetCardData(senderIp, 7, 501, {55, 0});
    sim.RefuseCard(senderIp, 7, 0);
    ASSERT_EQ(sdk_.setCallbacks(&OnDiscovered, nullptr), Result(0));
    auto &l = *sdk_.library;
    // The search listener by the thread name the library gives it
    // ("led-search"): a count of every thread also counts any other thread
    // that happens to run at the check.
    auto listeners = [] {
        std::size_t n = 0;
        for (const auto &e : fs::directory_iterator("/proc/self/task")) {
            std::ifstream comm(e.path() / "comm");
            std::string name;
            if (std::getline(comm, name) && name == "led-search")
                ++n;
        }
        return n;
    };

    ASSERT_TRUE(lan.RunInLib([&] {
        ASSERT_EQ(sdk_.initialize(), Result(0));
        // A search that fails (the port is held) in processor-only mode answers 0 and starts no listener.
        {
            vasync::BlockingUdpSocket holder;
            ASSERT_TRUE(holder.Open() && holder.Bind("", 5005));
            ASSERT_EQ(listeners(), 0u);
            std::list<LED_DEVICE_INFO> list;
            EXPECT_EQ(sdk_.search(&list), Result(0));
            EXPECT_EQ(listeners(), 0u);
        }
        // A later search that succeeds starts it: the sender comes through the callback.
        std::list<LED_DEVICE_INFO> list;
        EXPECT_EQ(sdk_.search(&list), Result(0));
        EXPECT_EQ(listeners(), 1u);
    }));
    ASSERT_TRUE(WaitForRecords(1, 10000));
    ASSERT_TRUE(sim.WaitForAccepted(senderIp, 1, 5000));

    const LED_DEVICE_KEY key{L"22222222-S", L""};
    ASSERT_TRUE(lan.RunInLib([&] {
        // Device options through a wall: an unknown kind does nothing.
        auto getOption = l.Function<GetLEDDeviceOptionFn>("GetLEDDeviceOption");
        auto setOption = l.Function<SetLEDDeviceOptionFn>("SetLEDDeviceOption");
        ASSERT_TRUE(getOption && setOption);
        std::list<DEVICE_OPTION_VALUE> params;
        std::list<OpStatTree> results;
        DEVICE_OPTION_VALUE item;
        item.oid = L"GetVersion";
        EXPECT_EQ(getOption(key, 0, senderAddress, 2, {item}, params, results, L""), Result(0));
        EXPECT_TRUE(results.empty());
        EXPECT_TRUE(params.empty());

        // Three items of which one fails (no value): 1, three results with the address.
        DEVICE_OPTION_VALUE ok1, ok2, bad;
        ok1.oid = L"SetSenderDefault";
        ok2.oid = L"SetOutputMode";
        ok2.value = L"1";
        bad.oid = L"SetImageFF";
        EXPECT_EQ(setOption(L"", key, 0, L"", 1, {ok1, bad, ok2}, results), Result(1));
        ASSERT_EQ(results.size(), 3u);
        for (const auto &r : results)
            EXPECT_EQ(r.oid, senderAddress);
        EXPECT_EQ(sim.FramesWithCode(117).size(), 1u);

        // Receiving-card options of no item: one parent with status 0.
        auto getCard = l.Function<GetRecvcardOptionFn>("GetRecvcardOption");
        ASSERT_TRUE(getCard);
        RECVCARD_CONN card;
        std::list<DEVICE_OPTION_VALUE> answers;
        results.clear();
        EXPECT_EQ(getCard(card, {}, answers, results), Result(0));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front().status, Result(0));
        EXPECT_TRUE(results.front().subroutine.empty());

        // A retrying reader: refused on channel 0, read on channel 1.
        auto brightness = l.Function<Multi_GetBrightnesspctFn>("Multi_GetBrightnesspct");
        ASSERT_TRUE(brightness);
        std::list<RECVCARD_VALUE<std::uint16_t>> values;
        EXPECT_EQ(brightness(LED_SENDER_MODE{L"22222222-s", 0, L""}, {7}, values), Result(0));
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(values.front().recvcardid, 7u);
        EXPECT_EQ(values.front().value, 55u);
        const auto reads = sim.FramesWithCode(501);
        ASSERT_EQ(reads.size(), 2u);
        EXPECT_EQ(ledsim::LedSimulator::U32(reads[1].payload, 40), 1u);
        // A box the device list does not hold: nothing is read.
        values.clear();
        EXPECT_EQ(brightness(LED_SENDER_MODE{L"33333333-X", 0, L""}, {7}, values), Result(1));
        EXPECT_TRUE(values.empty());

        // Empty target lists.
        auto clip = l.Function<Multi_SetRecvcardClipFn>("Multi_SetRecvcardClip");
        auto groups = l.Function<Multi_SetDataGpConfFn>("Multi_SetDataGpConf");
        auto savePic = l.Function<Multi_SetSavePicFn>("Multi_SetSavePic");
        ASSERT_TRUE(clip && groups && savePic);
        std::list<RECVCARD_VALUE<LED_REPLY>> replies;
        std::list<OpStatTree> failures;
        EXPECT_EQ(clip({}, replies, failures), Result(0));
        EXPECT_EQ(groups({}, {}), Result(1));
        EXPECT_EQ(savePic({}, 1), Result(1));

        // The entries that do nothing: they touch nothing and say that they
        // are not there.
        auto senderLog = l.Function<DoNothingFn>("GetSenderLog");
        ASSERT_TRUE(senderLog);
        std::list<OpStatTree> untouched{OpStatTree{}};
        const std::size_t frames = sim.Frames().size();
        EXPECT_EQ(senderLog(7, &untouched, senderAddress.c_str()), Result(0xC));
        EXPECT_EQ(untouched.size(), 1u);
        EXPECT_EQ(sim.Frames().size(), frames);
        EXPECT_EQ(sdk_.uninitialize(), Result(0));
    }));
}

// ---------------------------------------------------------------- ZAD box connections of LED devices

TEST_F(HostFixture, ZadDevicesOpenShareAndCloseTheirBoxConnections)
{
    ShipDefaultTypeList();
    auto &l = *sdk_.library;
    auto add = l.Function<AddLEDDeviceOptionFn>(kAddLEDDeviceOption);
    auto modify = l.Function<ModifyLEDDeviceOptionFn>(kModifyLEDDeviceOption);
    auto del = l.Function<DelLEDDeviceOptionFn>(kDelLEDDeviceOption);
    ASSERT_TRUE(add && modify && del);
    ASSERT_EQ(sdk_.initialize(), Result(0));

    ledsim::ZadBoxSim boxA, boxB;
    auto device = [](const std::wstring &id, const std::wstring &connection) {
        auto d = std::make_shared<BASE_CUBE_RESOURCE>();
        d->oid = id;
        d->model = L"P15II";
        d->extra[connection] = L"";
        return d;
    };
    const std::wstring atA = L"127.0.0.1:" + std::to_wstring(boxA.Port()) + L"/type=S";
    auto first = device(L"LED-W5-1", atA), second = device(L"LED-W5-2", atA);
    const auto waitOpen = [](ledsim::ZadBoxSim &box, int n) {
        for (int i = 0; i < 2000 && box.Device().OpenConnections() != n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return box.Device().OpenConnections() == n;
    };

    // Two devices naming one host share one connection.
    EXPECT_EQ(add(TVK_RESOURCE_LIST{first}), Result(0));
    EXPECT_EQ(add(TVK_RESOURCE_LIST{second}), Result(0));
    ASSERT_TRUE(waitOpen(boxA, 1));
    EXPECT_EQ(boxA.Device().Accepted(), 1);

    // It belongs to the device that opened it: deleting that one closes it.
    EXPECT_EQ(del(TVK_RESOURCE_LIST{first}), Result(0));
    EXPECT_TRUE(waitOpen(boxA, 0));

    // A changed device moves to its new host.
    EXPECT_EQ(modify(TVK_RESOURCE_LIST{device(L"LED-W5-2", L"localhost:" + std::to_wstring(boxB.Port()) + L"/type=S")}),
              Result(0));
    EXPECT_TRUE(waitOpen(boxB, 1));
    EXPECT_EQ(modify(TVK_RESOURCE_LIST{}), Result(1));

    // The stop closes what is left.
    EXPECT_EQ(sdk_.uninitialize(), Result(0));
    EXPECT_TRUE(waitOpen(boxB, 0));
}

// A ZAD device's box and relay connections and their options through the
// loaded library: the relay string without a port goes to port 7 (bound in
// the test's own namespace), "SetRGBBR" travels brightness first and twice,
// "CubePower" switches each channel of its text and stops at a failure.
TEST_F(HostFixture, ZadBoxAndRelayOptionsThroughTheDeviceOptionExports)
{
    ShipDefaultTypeList();
    nettest::NamespaceLan lan;
    if (!lan.ok())
        GTEST_SKIP() << "network namespaces cannot be made here";
    auto &l = *sdk_.library;
    auto get = l.Function<GetDeviceOptionFn>(kGetDeviceOption);
    auto set = l.Function<SetDeviceOptionFn>(kSetDeviceOption);
    auto add = l.Function<AddLEDDeviceOptionFn>(kAddLEDDeviceOption);
    auto del = l.Function<DelLEDDeviceOptionFn>(kDelLEDDeviceOption);
    ASSERT_TRUE(get && set && add && del);

    ASSERT_TRUE(lan.RunInLib([&] {
        ASSERT_EQ(sdk_.initialize(), Result(0));
        ledsim::ZadBoxSim box;
        ledsim::ZadRelaySim relay(7);
        ASSERT_TRUE(relay.Device().Listening());
        auto zad = std::make_shared<BASE_CUBE_RESOURCE>();
        zad->oid = L"LED-W5-1";
        zad->type = 0x1007;
        zad->model = L"P15II";
        zad->extra[L"127.0.0.1:" + std::to_wstring(box.Port()) + L"/type=S"] = L"";
        zad->extra[L"127.0.0.1:0/type=M"] = L"1/3";
        auto item = [](const std::wstring &key, const std::wstring &value) {
            DEVICE_OPTION_VALUE v;
            v.oid = key;
            v.value = value;
            return v;
        };
        std::list<OpStatTree> results;

        EXPECT_EQ(add(TVK_RESOURCE_LIST{zad}), Result(0));
        ASSERT_TRUE(WaitUntil([&] { return relay.Device().Accepted() == 1; })) << "nothing came to port 7";
        ASSERT_TRUE(WaitUntil([&] { return box.Device().OpenConnections() == 1; }));

        // An answered echo request shows that the library has its connection.
        box.RequestEcho(0, 0, 0);
        ASSERT_TRUE(WaitUntil([&] { return box.GoodEchoes() == 1; }));
        EXPECT_EQ(set(L"W1", 0x1007, zad.get(), {item(L"SetRGBBR", L"10,20,30,40")}, results), Result(0));
        ASSERT_TRUE(WaitUntil([&] { return box.ColourFrames().size() == 2; }));
        for (const auto &frame : box.ColourFrames()) {
            // Brightness 40 with gains 10, 20, 30: levels 10, 20 and 30.
            EXPECT_EQ(frame[26], 10);
            EXPECT_EQ(frame[25], 20);
            EXPECT_EQ(frame[24], 30);
        }
        EXPECT_EQ(StatusOf(set(L"W1", 0x1007, zad.get(), {item(L"SetRGBBR", L"10,20,30,140")}, results)), 1u);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front().subroutine.size(), 1u);
        EXPECT_EQ(box.ColourFrames().size(), 2u);

        std::list<DEVICE_OPTION_RESULT> answers;
        EXPECT_EQ(get(L"W1", 0x1007, zad.get(), {L"GetRGBBR"}, answers, results), Result(0));
        ASSERT_EQ(answers.size(), 1u);
        ASSERT_EQ(answers.front().option.size(), 1u);
        EXPECT_EQ(answers.front().option.front().value, L"0");

        // Refused, with nothing sent, until the library sees the relay's
        // connection (the relay answers nothing by itself).
        ASSERT_TRUE(WaitUntil(
            [&] { return set(L"W1", 0x1007, zad.get(), {item(L"CubePower", L"ON")}, results) == Result(0); }));
        ASSERT_TRUE(WaitUntil([&] { return relay.Switches().size() == 2; }));
        EXPECT_EQ(relay.Switches()[0], (std::pair<std::uint8_t, bool>{1, true}));
        EXPECT_EQ(relay.Switches()[1], (std::pair<std::uint8_t, bool>{3, true}));

        // Deleting the device closes both of its connections.
        EXPECT_EQ(del(TVK_RESOURCE_LIST{zad}), Result(0));
        EXPECT_TRUE(WaitUntil([&] { return relay.Device().OpenConnections() == 0; }));
        EXPECT_TRUE(WaitUntil([&] { return box.Device().OpenConnections() == 0; }));
        results.clear();
        EXPECT_EQ(StatusOf(set(L"W1", 0x1007, zad.get(), {item(L"SetRGBBR", L"1,2,3,4")}, results)), 29u);
        EXPECT_EQ(set(L"W1", 0x1007, zad.get(), {item(L"CubePower", L"OFF")}, results), Result(0));
        EXPECT_EQ(relay.Switches().size(), 2u);
        EXPECT_EQ(sdk_.uninitialize(), Result(0));
    }));
}

// Every family of LED device through GetDeviceOption / SetDeviceOption of
// the loaded library, and the saved configurations and wall power exports:
// network wall, ZAD box, Y6 box, USB controller, relay wall, sending box.
TEST_F(HostFixture, EveryFamilyThroughTheDeviceOptionExports)
{
    ShipDefaultTypeList();
    nettest::NamespaceLan lan(1, 2);
    if (!lan.ok())
        GTEST_SKIP() << "network namespaces cannot be made here";
    auto &l = *sdk_.library;
    auto get = l.Function<GetDeviceOptionFn>(kGetDeviceOption);
    auto set = l.Function<SetDeviceOptionFn>(kSetDeviceOption);
    auto save = l.Function<SaveLEDConfigurationFn>(kSaveLEDConfiguration);
    auto power = l.Function<LEDWallPowerControlFn>(kLEDWallPowerControl);
    auto add = l.Function<AddLEDDeviceOptionFn>(kAddLEDDeviceOption);
    ASSERT_TRUE(get && set && save && power && add);

    ASSERT_TRUE(lan.RunInLib([&] {
        ledsim::RivuVezeController controller;
        ledsim::UdpSerialServer server(controller);
        ASSERT_NE(server.Port(), 0);
        WriteFile("TAMSISDK.ini",
                  "[OPTION]\nEnableCanHigher=TRUE\n[CanHigher]\n3=127.0.0.1:" + std::to_string(server.Port()) + "\n");
        ASSERT_EQ(sdk_.initialize(), Result(0));
        auto cube = [](const std::wstring &id, const std::wstring &model, const std::wstring &ctrl) {
            BASE_CUBE_RESOURCE d;
            d.oid = id;
            d.type = 0x1007;
            d.model = model;
            d.dispModel = model;
            d.ctrlstring = ctrl;
            return d;
        };
        auto item = [](const std::wstring &key, const std::wstring &value) {
            DEVICE_OPTION_VALUE v;
            v.oid = key;
            v.value = value;
            v.portlink = L"0";
            return v;
        };
        std::list<DEVICE_OPTION_RESULT> answers;
        std::list<OpStatTree> results;

        // Network wall nobody knows: 4.
        const auto wall = cube(L"LED-N", L"M", L"LEDNET://x/WallID=5&a=1");
        EXPECT_EQ(get(L"W5", 0x1007, &wall, {L"GetBrightnesspct"}, answers, results), Result(4));
        EXPECT_EQ(set(L"W5", 0x1007, &wall, {item(L"Brightnesspct", L"5")}, results), Result(4));

        // ZAD box behind its connection (opened for its W5 identifier): a
        // panel model's read goes to the box reader, which answers "GetRGBBR".
        ledsim::ZadBoxSim box;
        auto zad = std::make_shared<BASE_CUBE_RESOURCE>(cube(L"LED-W5-1", L"P15II", L""));
        zad->extra[L"127.0.0.1:" + std::to_wstring(box.Port()) + L"/type=S"] = L"";
        EXPECT_EQ(add(TVK_RESOURCE_LIST{zad}), Result(0));
        answers.clear();
        EXPECT_EQ(get(L"W1", 0x1007, zad.get(), {L"GetRGBBR"}, answers, results), Result(0));
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers.front().option.front().oid, L"GetRGBBR");

        // Y6 box: nothing discovered and no stored sender list: 49.
        const auto y6 = cube(L"LED-Y6-1", L"P15II", L"");
        results.clear();
        EXPECT_EQ(StatusOf(set(L"W1", 0x1007, &y6, {item(L"LEDUsbBrightness", L"50")}, results)), 49u);
        EXPECT_EQ(set(L"W1", 0x1007, &y6, {}, results), Result(0));

        // USB controller without its vendor libraries: one sending card.
        const auto usb = cube(L"LED-Y4-1", L"U", L"");
        answers.clear();
        EXPECT_EQ(get(L"W1", 0x1007, &usb, {L"LED_GetSendCardCount"}, answers, results), Result(0));
        ASSERT_EQ(answers.size(), 1u);
        ASSERT_FALSE(answers.front().option.empty());
        EXPECT_EQ(answers.front().option.front().value, L"USB-1");

        // Relay wall: 21 until its configuration is saved.
        const auto relay = cube(L"LED-R", L"M", L"HAlvo://127.0.0.1:5962/COM=3&setting=115200,n,8,1");
        results.clear();
        EXPECT_EQ(get(L"W7", 0x1007, &relay, {L"GetBrightnesspct", L"GetFreeze"}, answers, results), Result(21));
        EXPECT_EQ(results.back().action, L"GetBrightnesspct\\GetFreeze");
        EXPECT_EQ(save({}), Result(1));
        LED_WALL_CONFIG config;
        config.senders.emplace_back();
        config.senders.back().com = L"COM3";
        config.senders.back().senderIds.emplace_back();
        config.senders.back().senderIds.back().senderId = 1;
        config.senders.back().senderIds.back().portSwitches.emplace_back();
        config.senders.back().senderIds.back().portSwitches.back().netPort = 1;
        EXPECT_EQ(save({{L"W7", config}}), Result(0));
        controller.SetValue(0x02000001, 66);
        answers.clear();
        EXPECT_EQ(get(L"W7", 0x1007, &relay, {L"GetBrightnesspct"}, answers, results), Result(0));
        ASSERT_EQ(answers.size(), 1u);
        ASSERT_EQ(answers.front().option.size(), 1u);
        EXPECT_EQ(answers.front().option.front().value, L"66");
        EXPECT_EQ(set(L"W7", 0x1007, &relay, {item(L"SetFreeze", L"1")}, results), Result(0));
        EXPECT_TRUE(server.WaitData(2, 5000));

        // Sending box (1600) on the same port.
        auto sendBox = cube(L"SB-1", L"LED-NOVA1600", L"HAlvo://127.0.0.1:5962/COM=3&setting=115200,n,8,1");
        sendBox.type = 0x1012;
        answers.clear();
        EXPECT_EQ(get(L"W7", 0x1012, &sendBox, {L"GetBrightnesspct"}, answers, results), Result(0));
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers.front().type, 0x1012);
        ASSERT_EQ(answers.front().option.size(), 1u);
        EXPECT_EQ(answers.front().option.front().value, L"66");

        // Wall power: a 4-in-1 target on COM 3 is switched; a 1600 one has no power.
        LED_POWER_TARGET target;
        target.com = 3;
        target.kind = 3;
        target.setting = L"115200,n,8,1";
        target.netPort = 1;
        target.switches = L"1";
        EXPECT_EQ(power({target}, 1), Result(0));
        target.kind = 5;
        EXPECT_EQ(power({target}, 1), Result(1));
        EXPECT_EQ(sdk_.uninitialize(), Result(0));
    }));
}

// The entries the library exports without carrying them out answer that
// they are not there, never a success for nothing done.
TEST_F(HostFixture, EntriesThatDoNothingAnswerThatTheyAreMissing)
{
    using AnyFn = TVKRESULT (*)(...);
    for (const char *name : {"ClearMfCardLog", "ClearSenderLog", "GetMfCardLog", "GetMfCardLogMod", "GetMfCardLogPages",
                             "GetSenderLog", "GetSenderLogMod", "GetSenderLogPages", "LEDWallParamSet"}) {
        auto fn = sdk_.library->Function<AnyFn>(name);
        ASSERT_NE(fn, nullptr) << name;
        EXPECT_EQ(fn(), Result(0xC)) << name;
    }
}
