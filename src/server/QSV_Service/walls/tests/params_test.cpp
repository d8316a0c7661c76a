// Window and channel parameters and device options of a wall, with the
// recording fake driver: a wall of two cells, P1 (system 1) under the left
// and a Noxa5000 P2 (system 2) under the right one, and windows put on the
// wall with a road of their own (the signal S1 entering P1 at input 5).
#include "wall_env.h"

#include "fake_driver_env.h"
#include "wall_matrix.h"
#include "handlers/resource_group_handlers.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ServiceCodecs/OptionRecords.h>

#include <plexa_os/Library.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace qsv;
using namespace walltest;

namespace {

using walltest::codes::Code;

class WallParams : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        const std::string error = StartFakeProcessorP1(dir, m_lib, driver);
        ASSERT_TRUE(error.empty()) << error;
        CProcessorMgr::GetInstance().AddProcessor(L"P2", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=2");
        auto w = Wall(L"W", 1, 2);
        w->pro = {ProEntry(L"P1", {0, 0}, {0, 0}), ProEntry(L"P2", {1, 0}, {1, 0})};
        w->pro.front().strsysid = L"1";
        w->pro.back().strsysid = L"2";
        Add({Processor(L"P1", L"FAKE MODEL", 1, 1), Processor(L"P2", MORAVIK_NOXA5000_MODEL, 1, 1), w});
        wall = walls->FindWall(L"W");
        ASSERT_TRUE(wall);
        user.name = L"op";
    }

    // A window on the wall whose signal S1 enters `processor` at input 5;
    // `hops` come before the processor on the road.
    WndPtr Put(uint32_t handle, int32_t type, TVK_RECT rect, const std::wstring &processor = L"P1",
               std::list<WND_SPATH_ROUTE> hops = {})
    {
        WndPtr w = Window(handle, type, rect);
        w->deviceWndId = static_cast<int32_t>(handle + 100);
        w->rowScreen = 1;
        w->columnScreen = 1;
        WND_SPATH_NODE n = SignalNode(L"S1", processor, RT_PROCESSOR, 5);
        n.dest.channeloutput = 1;
        n.routing = std::move(hops);
        w->spathroad.push_back(n);
        std::unique_lock l(wall->WndMgr().Lock());
        wall->WndMgr().AddWnd(w);
        return w;
    }
    std::vector<std::wstring> CallsStarting(const std::wstring &prefix)
    {
        std::vector<std::wstring> out;
        for (const auto &c : driver->Calls())
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }
    static bool Has(const std::wstring &text, const std::wstring &part) { return text.find(part) != std::wstring::npos; }
    INNER_ONLINE_USER_RESOURCE Restricted() const
    {
        INNER_ONLINE_USER_RESOURCE who = user;
        who.walloption = 1;
        who.wallAreas[L"W"] = {TVK_RECT{0, 0, 1920, 1080}};
        return who;
    }

    FakeDriverState *driver = nullptr;
    std::shared_ptr<CWall> wall;
    INNER_ONLINE_USER_RESOURCE user{1};

private:
    plexa::os::SharedLibrary m_lib;
};

// ---- channel parameters ---------------------------------------------------------

TEST_F(WallParams, ChannelParametersReachTheProcessorInputOfTheWindow)
{
    Put(10, WT_DSP, {0, 0, 400, 400});
    {
        std::lock_guard l(driver->lock);
        driver->values[L"Contrast"] = L"7";
    }
    std::shared_lock wallLock(wall->Lock());
    std::list<DEVICE_OPTION_VALUE> got;
    ::OpStatTree op;
    EXPECT_EQ(wall->GetDeviceChannelOption(RT_PROCESSOR, L"P1", 0, 10, {L"Contrast"}, got, op), MakeDriverResult(0));
    EXPECT_EQ(op.action, L"GetDeviceChannelOption");
    EXPECT_EQ(op.oid, L"P1");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got.front().value, L"7");
    auto read = CallsStarting(L"DllGetSignalProperty key=P1");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(Has(read[0], L"CollectChannel=")) << read[0];

    ::OpStatTree set;
    EXPECT_EQ(wall->SetDeviceChannelParam(user, RT_PROCESSOR, L"P1", 0, 10, {OptionValue(L"Contrast", L"9")},
                                          set),
              MakeDriverResult(0));
    auto written = CallsStarting(L"DllSetSignalProperty key=P1");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(Has(written[0], L"row-screen=1")) << written[0];
    EXPECT_TRUE(Has(written[0], L"column-screen=1")) << written[0];
    EXPECT_TRUE(Has(written[0], L"Contrast=9")) << written[0];

    std::wstring xml;
    ::OpStatTree described;
    EXPECT_EQ(wall->GetDeviceChannelParamStr(RT_PROCESSOR, L"P1", 0, 10, xml, described), MakeDriverResult(0));
    EXPECT_EQ(xml, L"<xml_ui/>");
    EXPECT_EQ(described.action, L"GetDeviceChannelParamStr");
}

TEST_F(WallParams, FailuresOfChannelParameters)
{
    Put(10, WT_DSP, {0, 0, 400, 400});
    Put(11, WT_DSP, {1920, 0, 400, 400});
    Put(12, WT_DSP, {0, 500, 400, 400})->unknown = true;
    struct Case {
        const char *what;
        int32_t type;
        std::wstring processor;
        uint32_t handle;
        bool restricted;
        uint64_t status;
    } cases[] = {
        {"a cube's channel", RT_CUBE, L"P1", 10, false, Code(0x2008)},
        {"no such window", RT_PROCESSOR, L"P1", 999, false, Code(0x3001)},
        {"a processor the road does not enter", RT_PROCESSOR, L"P2", 10, false, Code(0x2013)},
        {"a window being built", RT_PROCESSOR, L"P1", 12, false, Code(0)},
        {"outside the user's wall area (set only)", RT_PROCESSOR, L"P1", 11, true, Code(0x3002)},
    };
    std::shared_lock wallLock(wall->Lock());
    for (const auto &c : cases) {
        driver->Clear();
        const INNER_ONLINE_USER_RESOURCE who = c.restricted ? Restricted() : user;
        ::OpStatTree op;
        EXPECT_EQ(wall->SetDeviceChannelParam(who, c.type, c.processor, 0, c.handle,
                                              {OptionValue(L"Contrast", L"1")}, op),
                  c.status)
            << c.what;
        EXPECT_EQ(op.status, c.status) << c.what;
        EXPECT_TRUE(driver->Calls().empty()) << c.what;
        if (c.restricted)
            continue;
        std::list<DEVICE_OPTION_VALUE> got;
        ::OpStatTree read;
        EXPECT_EQ(wall->GetDeviceChannelOption(c.type, c.processor, 0, c.handle, {L"Contrast"}, got, read), c.status)
            << c.what;
        std::wstring xml;
        EXPECT_EQ(wall->GetDeviceChannelParamStr(c.type, c.processor, 0, c.handle, xml, read), c.status) << c.what;
        EXPECT_TRUE(driver->Calls().empty()) << c.what;
    }
}

// The channel a request names picks the processor input of the window's road
// whose keys the driver gets: each routing entry into the processor by its
// port, the road's end on it otherwise; -1 takes the first entry.
TEST_F(WallParams, AChannelRequestReachesTheNamedChannelOfTheWindowsProcessor)
{
    auto stream = resmgrtest::Signal(L"S1", L"camera");
    stream->output = 3;
    stream->model = L"RTSP";
    stream->extra = {{L"url", L"rtsp://10.0.0.9/s1"}};
    Add({stream});
    // Input 0x0F000007 (sub-channel 7 of input 7) takes the stream, input 6
    // an HDMI signal, and the road ends on input 5 (VIDEO).
    Put(10, WT_DSP, {0, 0, 400, 400}, L"P1",
        {RouteHop(L"P1", RT_PROCESSOR, 0x0F000007u, 3, 1, L"1", L"FAKE MODEL"), RouteHop(L"P1", RT_PROCESSOR, 6, 7)});
    Put(11, WT_DSP, {1920, 0, 400, 400}, L"P2",
        {RouteHop(L"P2", RT_PROCESSOR, 0x0F000004u, 7, 1, L"1", MORAVIK_NOXA5000_MODEL)});
    Put(12, WT_DSP, {0, 500, 400, 400}, L"P1",
        {RouteHop(L"P1", RT_PROCESSOR, 0x0F000003u, 7, 1, L"1", MORAVIK_NOXA700_MODEL)});
    struct Case {
        const char *what;
        std::wstring processor;
        uint32_t handle;
        uint32_t channel;
        std::vector<const wchar_t *> has;
        std::vector<const wchar_t *> hasNot;
    } cases[] = {
        {"an HDMI input by its port", L"P1", 10, 6, {L"type=HDMI", L"CollectType=HDMI", L"CollectChannel=6"}, {L"signal"}},
        {"any channel: the first entry", L"P1", 10, 0xFFFFFFFFu, {L"type=IPVIDEO", L"CollectChannel=251658247"}, {}},
        {"the road's end", L"P1", 10, 5, {L"type=VIDEO", L"CollectChannel=5"}, {L"signal"}},
        // A stream is described by the end that feeds it; a coded port
        // matches by its low 16 bits and goes whole.
        {"a stream input", L"P1", 10, 7,
         {L"type=IPVIDEO", L"CollectChannel=251658247", L"signal={signal_handle=0,model=RTSP,url=rtsp://10.0.0.9/s1,"},
         {L"subChannel"}},
        // A Noxa5000 takes the sub-channel of a coded port.
        {"a Noxa5000's sub-channel", L"P2", 11, 4, {L"CollectChannel=251658244", L"subChannel=4"}, {}},
        {"a DYRK3000's sub-channel", L"P1", 12, 3, {L"CollectChannel=251658243", L"subChannel=3"}, {}},
    };
    std::shared_lock wallLock(wall->Lock());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        driver->Clear();
        std::list<DEVICE_OPTION_VALUE> got;
        ::OpStatTree op;
        EXPECT_EQ(wall->GetDeviceChannelOption(RT_PROCESSOR, c.processor, c.channel, c.handle, {L"Contrast"}, got, op),
                  MakeDriverResult(0));
        auto read = CallsStarting(L"DllGetSignalProperty key=" + c.processor);
        ASSERT_EQ(read.size(), 1u);
        for (const wchar_t *entry : c.has)
            EXPECT_TRUE(Has(read[0], std::wstring(L"{") + entry) || Has(read[0], std::wstring(L",") + entry))
                << entry << " in " << read[0];
        for (const wchar_t *key : c.hasNot)
            EXPECT_FALSE(Has(read[0], std::wstring(L"{") + key + L"=") || Has(read[0], std::wstring(L",") + key + L"="))
                << key << " in " << read[0];
        // The set and the description go to the same channel.
        driver->Clear();
        EXPECT_EQ(wall->SetDeviceChannelParam(user, RT_PROCESSOR, c.processor, c.channel, c.handle,
                                              {OptionValue(L"Contrast", L"2")}, op),
                  MakeDriverResult(0));
        auto written = CallsStarting(L"DllSetSignalProperty key=" + c.processor);
        ASSERT_EQ(written.size(), 1u);
        EXPECT_TRUE(Has(written[0], c.has.back())) << written[0];
        driver->Clear();
        std::wstring xml;
        EXPECT_EQ(wall->GetDeviceChannelParamStr(RT_PROCESSOR, c.processor, c.channel, c.handle, xml, op),
                  MakeDriverResult(0));
        auto described = CallsStarting(L"DllGetSignalPropertyXml key=" + c.processor);
        ASSERT_EQ(described.size(), 1u);
        EXPECT_TRUE(Has(described[0], c.has.back())) << described[0];
    }
}

// ---- window parameters ----------------------------------------------------------------

TEST_F(WallParams, WindowParametersAreReadAndSetOnTheWindowsProcessor)
{
    Put(10, WT_DSP, {0, 0, 400, 400});
    {
        std::lock_guard l(driver->lock);
        driver->values[L"Crop"] = L"4";
    }
    std::shared_lock wallLock(wall->Lock());
    std::list<DEVICE_OPTION_VALUE> got;
    ::OpStatTree op;
    // No device named: the window's first processor.
    EXPECT_EQ(wall->GetWndParam(L"", 10, {L"Crop"}, got, op), MakeDriverResult(0));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got.front().value, L"4");
    auto read = CallsStarting(L"DllGetWndProperty key=P1 id=110");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(Has(read[0], L"CollectChannel=")) << read[0];

    // "AUDIO" (exact) asks without the road's keys, "audio" is a plain key.
    driver->Clear();
    got.clear();
    wall->GetWndParam(L"P1", 10, {L"AUDIO"}, got, op);
    read = CallsStarting(L"DllGetWndProperty");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_FALSE(Has(read[0], L"CollectChannel=")) << read[0];
    driver->Clear();
    wall->GetWndParam(L"P1", 10, {L"audio"}, got, op);
    read = CallsStarting(L"DllGetWndProperty");
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(Has(read[0], L"CollectChannel=")) << read[0];

    std::wstring xml;
    EXPECT_EQ(wall->GetWndParamStr(L"P1", 10, xml, op), MakeDriverResult(0));
    EXPECT_EQ(xml, L"<xml_ui/>");
    EXPECT_EQ(CallsStarting(L"DllGetWndPropertyXml key=P1 id=110").size(), 1u);

    // A processor the window's road does not name reads from the one the
    // road enters.
    driver->Clear();
    got.clear();
    EXPECT_EQ(wall->GetWndParam(L"P2", 10, {L"Crop"}, got, op), MakeDriverResult(0));
    EXPECT_EQ(op.oid, L"P1");
    EXPECT_EQ(CallsStarting(L"DllGetWndProperty key=P1 id=110").size(), 1u);
    EXPECT_TRUE(CallsStarting(L"DllGetWndProperty key=P2").empty());
    driver->Clear();
    EXPECT_EQ(wall->GetWndParamStr(L"P2", 10, xml, op), MakeDriverResult(0));
    EXPECT_EQ(CallsStarting(L"DllGetWndPropertyXml key=P1 id=110").size(), 1u);

    driver->Clear();
    ::OpStatTree set;
    EXPECT_EQ(wall->SetWndParam(user, 10, {OptionValue(L"Crop", L"8")}, set), Code(0));
    auto written = CallsStarting(L"DllSetWndProperty");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(Has(written[0], L"key=P1 id=110 flags=2147483648")) << written[0];
    // The type of the processor's input (this model lays out no systems).
    EXPECT_TRUE(Has(written[0], L"params={type=VIDEO}")) << written[0];
    EXPECT_TRUE(Has(written[0], L"Crop=8")) << written[0];
    EXPECT_EQ(set.action, L"SetWndParam");
    ASSERT_EQ(set.subroutine.size(), 1u);
    EXPECT_EQ(set.subroutine.front().oid, L"P1");
}

TEST_F(WallParams, TheWholeWallsParametersReachOnlyItsNoxa5000Processors)
{
    std::shared_lock wallLock(wall->Lock());
    ::OpStatTree op;
    EXPECT_EQ(wall->SetWndParam(user, 0, {OptionValue(L"Gamma", L"2")}, op), MakeDriverResult(0));
    auto written = CallsStarting(L"DllSetWndProperty");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(Has(written[0], L"key=P2 id=0 flags=2147483648 type=0")) << written[0];
    EXPECT_TRUE(Has(written[0], L"systemId=2")) << written[0];
    // It changes the whole wall: a user limited to a part may not.
    driver->Clear();
    EXPECT_EQ(wall->SetWndParam(Restricted(), 0, {OptionValue(L"Gamma", L"2")}, op), Code(0x3002));
    EXPECT_TRUE(driver->Calls().empty());
}

TEST_F(WallParams, FailuresOfWindowParameters)
{
    Put(10, WT_DSP, {0, 0, 400, 400});
    Put(11, WT_DSP, {1920, 0, 400, 400});
    Put(12, WT_DVP, {0, 500, 400, 400}); // its processor is no Pyrn
    // A road whose node ends on no processor and passes none.
    WndPtr lost = Put(13, WT_DSP, {500, 0, 400, 400});
    lost->spathroad.front().dest.type = RT_MATRIX;
    struct Case {
        const char *what;
        uint32_t handle;
        bool restricted;
        uint64_t read;  // GetWndParam and GetWndParamStr
        uint64_t write; // SetWndParam
    } cases[] = {
        {"no such window", 999, false, Code(0x3001), Code(0x3001)},
        {"a video window on another processor than a Pyrn", 12, false, Code(0x3004), Code(0x4004)},
        {"a road without a processor", 13, false, Code(0x2013), Code(0x4004)},
        {"outside the user's wall area", 11, true, MakeDriverResult(0), Code(0x3002)},
    };
    std::shared_lock wallLock(wall->Lock());
    for (const auto &c : cases) {
        const INNER_ONLINE_USER_RESOURCE who = c.restricted ? Restricted() : user;
        driver->Clear();
        ::OpStatTree op;
        EXPECT_EQ(wall->SetWndParam(who, c.handle, {OptionValue(L"Crop", L"1")}, op), c.write) << c.what;
        EXPECT_TRUE(CallsStarting(L"DllSetWndProperty").empty()) << c.what;
        std::list<DEVICE_OPTION_VALUE> got;
        EXPECT_EQ(wall->GetWndParam(L"", c.handle, {L"Crop"}, got, op), c.read) << c.what;
        std::wstring xml;
        EXPECT_EQ(wall->GetWndParamStr(L"", c.handle, xml, op), c.read) << c.what;
    }
}

// ---- adjustable parameters ------------------------------------------------------------

TEST_F(WallParams, TheAdjustableParametersDescribeEachDeviceOfTheRoadOnce)
{
    WND_SPATH_ROUTE matrix;
    matrix.oid = L"M1";
    matrix.type = RT_MATRIX;
    matrix.inport = 2;
    matrix.inportoutput = 1;
    WND_SPATH_ROUTE ep = matrix;
    ep.oid = L"E1";
    ep.inportoutput = 21; // an EP link describes nothing
    WND_SPATH_ROUTE silent = matrix;
    silent.oid = L"X1";
    silent.type = 0xF004;
    Put(10, WT_DSP, {0, 0, 400, 400}, L"P1", {matrix, ep, silent, matrix});

    std::shared_lock wallLock(wall->Lock());
    std::list<std::shared_ptr<svc::AdjustableParamXMLUI>> entries;
    EXPECT_FALSE(wall->GetAdjustableWndParamXmlUI(999, entries));
    ASSERT_TRUE(wall->GetAdjustableWndParamXmlUI(10, entries));
    std::vector<std::wstring> ids;
    for (const auto &e : entries)
        ids.push_back(e->devid);
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"M1", L"P1", L"S1"}));
    auto processor = std::find_if(entries.begin(), entries.end(), [](const auto &e) { return e->devid == L"P1"; });
    EXPECT_EQ((*processor)->type, RT_PROCESSOR);
    EXPECT_EQ((*processor)->inport, 5u);
    EXPECT_EQ((*processor)->xml_ui, L"<xml_ui/>");
}

// ---- device options, reading ------------------------------------------------------------

TEST_F(WallParams, DeviceOptionsAreReadFromTheirDevices)
{
    ::DEVICE_OPTION_PARAM device;
    std::list<svc::DEVICE_OPTION_SET> out;
    std::list<::OpStatTree> results;

    driver->Clear();
    device.type = RT_WALL;
    device.oid = L"W";
    EXPECT_EQ(wall->GetDeviceOption(device, {L"ModePreview"}, out, results), Code(0));
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out.front().option.size(), 1u);
    EXPECT_EQ(out.front().option.front().oid, L"ModePreview");
    EXPECT_EQ(out.front().option.front().value, L"false");
    EXPECT_TRUE(driver->Calls().empty());

    // The wall's brightness is its first processor's, whatever device is named.
    out.clear();
    device.type = RT_PROCESSOR;
    device.oid = L"P2";
    EXPECT_EQ(wall->GetDeviceOption(device, {L"Brightnesspct"}, out, results), MakeDriverResult(0));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front().oid, L"P1");
    auto calls = CallsStarting(L"GetDeviceOption key=");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(Has(calls[0], L"key=P1")) << calls[0];
    EXPECT_TRUE(Has(calls[0], L"systemId=1")) << calls[0];

    // Another case of the key: the named device.
    driver->Clear();
    out.clear();
    EXPECT_EQ(wall->GetDeviceOption(device, {L"brightnesspct"}, out, results), MakeDriverResult(0));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out.front().oid, L"P2");
    EXPECT_TRUE(Has(driver->Find(L"GetDeviceOption key="), L"key=P2"));

    driver->Clear();
    out.clear();
    device.oid = L"P9";
    EXPECT_EQ(wall->GetDeviceOption(device, {L"Power"}, out, results), Code(0x1012));
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(driver->Calls().empty());

    std::set<std::wstring> off{L"C1"};
    EXPECT_EQ(wall->SetSendBoxOption(&off), Code(0x1012));
    EXPECT_TRUE(off.empty());
}

// ---- a parameter file saved and loaded through the real database ---------------------

// The wall's resource manager is bound to the real QSV_Database plug-in in a
// runtime folder of its own, so the file's rows go into a real SQLite file.
class ParamFileOnSqlite : public WallParams {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WallParams::SetUp());
        namespace fs = std::filesystem;
        const fs::path bin = PLEXA_RUNTIME_DIR;
        fs::copy_file(bin / "ResDB" / "QSV_Database.so", sqliteDir.path() / "ResDB" / "QSV_Database.so");
        if (fs::exists(bin / "QSV_Database.sql"))
            fs::copy_file(bin / "QSV_Database.sql", sqliteDir.path() / "QSV_Database.sql");
        const std::string dbPath = (sqliteDir.path() / "VResource" / "VResource.db").string();
        ASSERT_EQ(sqliteRes.Init(sqliteDir.path(), dbPath.c_str()), ResCode(kResOk));
        ASSERT_TRUE(sqliteRes.MainResDB());
        OPRESULT_LIST results;
        TVKMSG_LIST messages;
        sqliteRes.AddResource(L"RT_USER.admin", GetRootGroupID(RT_PROCESSOR), {Processor(L"P1", L"FAKE MODEL", 1, 1)},
                              results, messages);
        sqliteWalls = std::make_unique<CMultiWall>(&sqliteRes);
        wall = std::make_shared<CWall>(nullptr, nullptr, sqliteWalls.get());
        auto record = std::make_shared<WALL_RESOURCE>(*walls->FindWall(L"W")->Record());
        std::unique_lock l(wall->Lock());
        wall->Init(record);
    }
    // The wall refers to the registry declared after it.
    void TearDown() override { wall.reset(); }
    svc::WND_PARAM_FILE_INFO Info(uint32_t handle, const std::wstring &name, bool apply)
    {
        svc::WND_PARAM_FILE_INFO info;
        info.wallid = L"W";
        info.handle = handle;
        info.name = name;
        info.autoset = apply;
        return info;
    }
    void SetValue(const std::wstring &key, const std::wstring &value)
    {
        std::lock_guard l(driver->lock);
        driver->values[key] = value;
    }

    resmgrtest::RuntimeDir sqliteDir;
    CTVKResourceMgr sqliteRes;
    std::unique_ptr<CMultiWall> sqliteWalls;
};

TEST_F(ParamFileOnSqlite, ASavedFileComesBackFromTheDatabaseOntoTheProcessor)
{
    Put(10, WT_DSP, {0, 0, 400, 400});
    SetValue(L"Brightness", L"40");
    svc::WND_PARAM_FILE_INFO save = Info(10, L"evening", true);
    save.params.push_back(OptionValue(L"Brightness"));
    std::list<::OpStatTree> results;
    std::shared_lock wallLock(wall->Lock());
    ASSERT_EQ(wall->SaveWndParamFile(user, save, results), Code(0));
    std::list<std::wstring> files;
    sqliteRes.EnumParamFile(files);
    EXPECT_EQ(files, std::list<std::wstring>{L"evening"});

    // The processor's value changes; the file keeps the saved one, also
    // through a save the processor did not answer.
    SetValue(L"Brightness", L"99");
    driver->opResult = MakeDriverResult(0x1234);
    svc::WND_PARAM_FILE_INFO failed = Info(10, L"evening", true);
    failed.params.push_back(OptionValue(L"Brightness"));
    results.clear();
    EXPECT_EQ(wall->SaveWndParamFile(user, failed, results), Code(1));
    driver->opResult = MakeDriverResult(0);
    svc::WND_PARAM_FILE_INFO peek = Info(10, L"evening", false);
    results.clear();
    ASSERT_EQ(wall->LoadWndParamFile(user, peek, results), Code(0));
    ASSERT_EQ(peek.params.size(), 2u); // the channel's row and the window's
    for (const auto &p : peek.params) {
        EXPECT_EQ(p.oid, L"Brightness");
        EXPECT_EQ(p.value, L"40");
    }

    driver->Clear();
    svc::WND_PARAM_FILE_INFO apply = Info(10, L"evening", true);
    results.clear();
    ASSERT_EQ(wall->LoadWndParamFile(user, apply, results), Code(0));
    auto channel = CallsStarting(L"DllSetSignalProperty key=P1");
    ASSERT_EQ(channel.size(), 1u);
    EXPECT_TRUE(Has(channel[0], L"Brightness=40")) << channel[0];
    auto window = CallsStarting(L"DllSetWndProperty key=P1 id=110");
    ASSERT_EQ(window.size(), 1u);
    EXPECT_TRUE(Has(window[0], L"Brightness=40")) << window[0];

    // A file that was never saved sets nothing.
    driver->Clear();
    svc::WND_PARAM_FILE_INFO unknown = Info(10, L"night", true);
    results.clear();
    EXPECT_EQ(wall->LoadWndParamFile(user, unknown, results), Code(0));
    EXPECT_TRUE(CallsStarting(L"DllSet").empty());
}

// A load that names a stored text style sends the style's items with the
// file's parameters (the channel, the window and the key map), but not its
// text or its own "tvk_" entries; a load of another type ignores the style.
TEST_F(ParamFileOnSqlite, ALoadNamingATextStyleSendsTheStylesItems)
{
    Put(10, WT_DSP, {0, 0, 400, 400});
    auto style = std::make_shared<TEXT_STYLE_RESOURCE>();
    style->oid = L"RT_TEXT_STYLE.1";
    style->name = L"caption";
    style->type = RT_TEXT_STYLE;
    style->extra = {{L"FontSize", L"24"}, {L"Tirvo_StrText", L"hello"}, {L"tvk_owner", L"x"}};
    OPRESULT_LIST added;
    TVKMSG_LIST messages;
    sqliteRes.AddResource(L"RT_USER.admin", GetRootGroupID(RT_TEXT_STYLE), {style}, added, messages);
    ASSERT_EQ(added.size(), 1u);
    ASSERT_FALSE(ResultFailed(added.front()->Code()));

    std::shared_lock wallLock(wall->Lock());
    for (int32_t type : {static_cast<int32_t>(RT_TEXT_STYLE), static_cast<int32_t>(RT_PROCESSOR)}) {
        driver->Clear();
        svc::WND_PARAM_FILE_INFO apply = Info(10, L"caption", true);
        apply.type = type;
        std::list<::OpStatTree> results;
        ASSERT_EQ(wall->LoadWndParamFile(user, apply, results), Code(0)) << type;
        auto channel = CallsStarting(L"DllSetSignalProperty key=P1");
        auto window = CallsStarting(L"DllSetWndProperty key=P1 id=110");
        if (type != RT_TEXT_STYLE) {
            EXPECT_TRUE(channel.empty());
            EXPECT_TRUE(window.empty());
            continue;
        }
        ASSERT_EQ(channel.size(), 1u);
        ASSERT_EQ(window.size(), 1u);
        for (const auto &call : {channel[0], window[0]}) {
            EXPECT_TRUE(Has(call, L"FontSize=24")) << call;
            EXPECT_FALSE(Has(call, L"Tirvo_StrText")) << call;
            EXPECT_FALSE(Has(call, L"tvk_owner")) << call;
        }
    }
}

// A camera's stream address carries its login: the master builds it from
// the stored record (a request carries the password masked) and hands it to
// each processor input the camera feeds, when the processor's inputs are
// stored and when the camera is; inputs fed by other signals get nothing.
TEST_F(WallParams, ACamerasStreamAddressIsBuiltFromTheStoredLoginAndHandedToItsInputs)
{
    auto camera = resmgrtest::Signal(L"CAM", L"cam");
    camera->output = 3;
    camera->extra = {{L"company", L"20001"},
                     {L"username", L"viewer"},
                     {L"passwd", L"p@ss word"},
                     {L"HostIp", L"127.0.0.9"},
                     {L"Port", L"554"}};
    Add({camera, resmgrtest::Signal(L"PLAIN", L"plain")});
    auto p1 = Processor(L"P1", L"FAKE MODEL", 1, 1);
    p1->inport.resize(2);
    p1->inport[0].logicno = 7;
    p1->inport[0].headwater = {SPATH_HEADWATER{L"CAM", RT_SIGNAL, 1}};
    p1->inport[1].logicno = 8;
    p1->inport[1].headwater = {SPATH_HEADWATER{L"PLAIN", RT_SIGNAL, 1}};
    Modify(RT_PROCESSOR, {p1});
    const std::wstring address = L"url=rtsp://viewer:p%40ss%20word@127.0.0.9:554/h264/ch1/sub/av_stream";

    // The handlers read the store through the service's own manager: here
    // one over this test's folder (rebuilt after the test).
    ASSERT_EQ(CTVKResourceMgr::GetInstance().Init(dir.path()), ResCode(kResOk));

    driver->Clear();
    handlers::UpdateProcessorInputUrls({p1});
    auto calls = CallsStarting(L"DllSetMore key=P1");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(Has(calls[0], address)) << calls[0];
    EXPECT_TRUE(Has(calls[0], L"channel=7")) << calls[0];

    // The camera as a request names it, its password masked: the stored
    // login goes out.
    auto masked = std::make_shared<SIGNAL_RESOURCE>(*camera);
    masked->extra[L"passwd"] = L"******";
    driver->Clear();
    handlers::UpdateUrlToProcessors({masked});
    calls = CallsStarting(L"DllSetMore key=P1");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(Has(calls[0], address)) << calls[0];
}

} // namespace
