// The wall side's start-up and shutdown with the recording fake driver: the
// driver initialised once and released at shutdown, every wall option
// registered with its default and read back as clients read it, the
// "ShowWndDelay" floor, "DisableClearCubeWall", and the online-status
// poller running between the two.
#include "driver_env.h"
#include "multi_wall.h"
#include "online_status.h"
#include "sub_center.h"
#include "wall_env.h"
#include "wnd_id.h"
#include "sys_opt_mgr.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using namespace qsv;
using namespace proctest;

namespace {

// A recorded call is either the bare name or the name, a space and more text. The added space
// keeps a longer name that merely begins the same from being counted; rfind with position 0 tests
// the beginning only.
size_t Count(const std::vector<std::wstring> &calls, const std::wstring &name)
{
    return static_cast<size_t>(std::count_if(
        calls.begin(), calls.end(), [&](const std::wstring &c) { return c == name || c.rfind(name + L" ", 0) == 0; }));
}

class WallStartup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The driver must exist and be listed in the processor file before Init, which loads what
        // it finds there. The list names the driver with its dll ending, while State asks for it
        // without.
        rt.AddDriver("fake_driver_full", "QSV_Fake");
        rt.WriteProcessorXml({"QSV_Fake.dll"});
    }
    // Replaces the whole configuration file. The options are read from it when the wall side
    // starts, so a test has to call this before Init or InitSysOpts.
    void Config(const std::string &items)
    {
        std::ofstream(rt.path() / "SERVERCONFIG.xml") << "<result><config>" << items << "</config></result>";
    }
    // Reads through the option manager as a client does, not through the getters of the walls. The
    // two can differ: a getter may apply a limit that the client's value does not show.
    std::map<std::wstring, std::wstring> ReadAsClient(const std::list<std::wstring> &keys)
    {
        std::list<qsv::DEVICE_OPTION_VALUE> values;
        std::list<qsv::OpStatTree> results;
        CSysOptMgr::GetInstance().GetSysOptValueForClient(keys, values, results);
        std::map<std::wstring, std::wstring> out;
        for (auto &v : values)
            out[v.oid] = v.value;
        return out;
    }
    DriverRuntime rt;
};

TEST_F(WallStartup, InitBringsTheWallSideUpAndUninitTakesItDown)
{
    // W1 and w1 are the same wall, because names are compared without regard to case. The three
    // entries therefore count as 2, and asking for w2 finds W2.
    Config("<item oid=\"ShowWndDelay\" value=\"50\"/>"
           "<item oid=\"DisableClearCubeWall\"><wall>W1</wall><wall>w1</wall><wall>W2</wall></item>");
    auto &walls = CMultiWall::GetInstance();
    ASSERT_EQ(walls.Init(), MakeMasterResult(0));
    FakeDriverState &driver = rt.State("QSV_Fake");
    EXPECT_EQ(Count(driver.Calls(), L"DllProcessorSDKInit"), 1u);
    EXPECT_EQ(Count(driver.Calls(), L"DllProcessorSDKUninit"), 0u);
    EXPECT_TRUE(CSignalOnlineStatusBroadcaster::GetInstance().Running());
    // The stored 50 lies below the floor, so the walls use 100. The table below still expects a
    // client to read 50: the floor applies on use and leaves the stored value alone.
    EXPECT_EQ(walls.GetShowWndDelay(), 100);
    EXPECT_EQ(walls.DisabledClearCubeWallCount(), 2u);
    EXPECT_TRUE(walls.IsClearCubeDisabled(L"w2"));

    const std::vector<std::pair<std::wstring, std::wstring>> defaults = {
        {L"ShowAllWndWhenApplyMode", L"true"},
        {L"ShowAllWndWhenOpenMultiWnd", L"true"},
        {L"AllowBreloUseManyProc", L"false"},
        {L"WEBCONFIG", L"127.0.0.1:80"},
        {L"EnableInterconnection", L"true"},
        {L"DVS_REPLACED", L"true"},
        {L"EnableMergeEcho", L"false"},
        {L"MATRIX_REPLACED", L"false"},
        {L"Open-Close-Dual-link", L"false"},
        {L"Proc-Open-Close", L"false"},
        {L"IpVideo-Prior-Replace", L"false"},
        {L"Replaced-Open-Close", L"true"},
        {L"AllowOperSameLevelWnd", L"true"},
        {L"SP-As-BILX", L"false"},
        {L"EnableOddEven", L"false"},
        {L"EnableReAllocWndChannel", L"true"},
        {L"DOVA-Share-Protocol", L"DOVA"},
        {L"Zad_M_S_Mode", L"Zad_M_Mode"},
        {L"EnableReuseIpVideo", L"false"},
        {L"EnableReuseChannel", L"false"},
        {L"EnableOfflineOpenWnd", L"false"},
        {L"CloseWndDelay", L"100"},
        {L"AppCloseWndDelay", L"15"},
        {L"IPVideoOpenWndDelay", L"0"},
        {L"ShowWndDelay", L"50"},
        {L"EnableWallMirror", L"false"},
        {L"DefaultModeName", L""},
        {L"KVM-COMM", L"UDP"},
        {L"isAutoUpdateMode", L"false"},
        {L"isAutoUpdateSplitScreenMode", L"false"},
        {L"JobResumed", L"true"},
        {L"IgnoreResponse", L"false"},
        {L"BILX-JobResumed", L"true"},
        {L"EnableWholeWallCloseExtraWnd", L"false"},
        {L"EnableOpenCubeBatchWindow", L"false"},
        {L"EnableReuseWnd", L"false"},
        {L"WALLECHOORV600TIMGCOMPRESS", L"0.5"},
    };
    std::list<std::wstring> keys;
    for (auto &[k, v] : defaults)
        keys.push_back(k);
    auto read = ReadAsClient(keys);
    for (auto &[k, v] : defaults) {
        SCOPED_TRACE(std::string(k.begin(), k.end()));
        // This has to come before the comparison, because operator[] would add a missing key to
        // the map instead of reporting it.
        ASSERT_EQ(read.count(k), 1u);
        EXPECT_EQ(read[k], v);
    }
    std::shared_ptr<ISysOptValue> hidden;
    EXPECT_FALSE(CSysOptMgr::GetInstance().FindValueOpt(L"PREEMPTIVE", hidden));
    EXPECT_FALSE(CSysOptMgr::GetInstance().FindValueOpt(L"PPARAM.MAX", hidden));
    EXPECT_TRUE(walls.KvmComm()->IsUdp());
    EXPECT_EQ(walls.GetCloseWndDelay(), 100);

    EXPECT_EQ(walls.Uninit(), MakeMasterResult(0));
    EXPECT_EQ(Count(driver.Calls(), L"DllProcessorSDKUninit"), 1u);
    // Still 1 after the shutdown: the start and the end of the driver each happened once, as a
    // pair.
    EXPECT_EQ(Count(driver.Calls(), L"DllProcessorSDKInit"), 1u);
    EXPECT_FALSE(CSignalOnlineStatusBroadcaster::GetInstance().Running());
    // The option objects are let go at shutdown, so code that asks for them after Uninit has to
    // expect null.
    EXPECT_EQ(walls.DovaShareProtocol(), nullptr);
    EXPECT_EQ(walls.ZadMSMode(), nullptr);
    // The option manager is one object for the whole process. Without this reset, the options
    // registered here would reach the next test.
    CSysOptMgr::GetInstance().ResetForTest();
}

// The path-finder options are one object each: what a client writes through
// the option manager reaches the object the walls and the finder read, after
// a restart of the wall side too.
TEST_F(WallStartup, PathFinderOptionsAreOneObjectEach)
{
    Config("");
    auto &walls = CMultiWall::GetInstance();
    auto &mgr = CSysOptMgr::GetInstance();
    // The first pass writes kopa and the second writes dova. The second result thus differs from
    // the first and cannot be a leftover of it.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        ASSERT_EQ(walls.Init(), MakeMasterResult(0));
        for (const wchar_t *key : {L"EnableOddEven", L"SP-As-BILX", L"DOVA-Share-Protocol"}) {
            std::shared_ptr<ISysOptValue> o;
            EXPECT_TRUE(mgr.FindValueOpt(key, o));
        }
        const auto dova = walls.DovaShareProtocol();
        ASSERT_TRUE(dova);
        std::shared_ptr<ISysOptValue> registered;
        ASSERT_TRUE(mgr.FindValueOpt(L"DOVA-Share-Protocol", registered));
        // Compares addresses, not values: two objects with equal content would pass a value check,
        // yet a client's write would reach only one of them.
        EXPECT_EQ(dynamic_cast<CDOVAShareProtocol *>(registered.get()), dova.get());
        {
            std::list<qsv::OpStatTree> results;
            qsv::DEVICE_OPTION_VALUE value;
            value.oid = L"DOVA-Share-Protocol";
            value.value = start ? L"dova" : L"kopa";
            // SetSysOptValue is called with the manager's lock already held by the caller. The
            // block ends before Uninit, so the shutdown does not run under this lock.
            auto lock = mgr.SharedLock();
            EXPECT_EQ(mgr.SetSysOptValue(value, results),
                      MakeMasterResult(0));
        }
        // Reads through the pointer fetched before the write, which shows that the write changed
        // the existing object and did not put a new one in its place.
        EXPECT_EQ(dova->IsKopa(), start == 0);
        EXPECT_EQ(walls.Uninit(), MakeMasterResult(0));
    }
    CSysOptMgr::GetInstance().ResetForTest();
}

TEST_F(WallStartup, ModelsOfTheDriversWithTheirAliases)
{
    rt.AddDriver("fake_driver_full", "QSV_Later");
    // The order in this list decides who is the later driver, and with it who gets a model that
    // both report.
    rt.WriteProcessorXml({"QSV_Fake.dll", "QSV_Later.dll"});
    Config("");
    FakeDriverState &first = rt.State("QSV_Fake");
    FakeDriverState &later = rt.State("QSV_Later");
    // The lists are filled before Init so that the start-up already finds them. SHARED is in both
    // on purpose, while FIRST ONLY and moravik noxa3000 each identify one driver for the lookups
    // below.
    first.models = {L"Moravik Noxa3300BILX", L"SHARED", L"FIRST ONLY"};
    later.models = {L"moravik noxa3000", L"SHARED", L"Moravik ZYlo"};
    auto &walls = CMultiWall::GetInstance();
    ASSERT_EQ(walls.Init(), MakeMasterResult(0));
    auto &mgr = CProcessorMgr::GetInstance();
    auto *a = mgr.FindDriverOfModel(L"FIRST ONLY");
    auto *b = mgr.FindDriverOfModel(L"moravik noxa3000");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(mgr.FindDriverOfModel(L"SHARED"), b); // a model reported twice belongs to the later driver
    // The Noxa3000 driver serves both aliases, even one an earlier driver
    // reported itself; the Zylo driver serves the virtual Zylo.
    EXPECT_EQ(mgr.FindDriverOfModel(MORAVIK_NOXA3300BILX_MODEL), b);
    EXPECT_EQ(mgr.FindDriverOfModel(MORAVIK_NOXA_WIRT3000_MODEL), b);
    EXPECT_EQ(mgr.FindDriverOfModel(MORAVIK_ZYLOVIRTUAL_MODEL), b);
    walls.Uninit();
    CSysOptMgr::GetInstance().ResetForTest();
}

TEST_F(WallStartup, OptionValuesFromTheStoreAndTheirFallbacks)
{
    Config("<item oid=\"ShowWndDelay\" value=\"250\"/><item oid=\"KVM-COMM\" value=\"tcp\"/>"
           "<item oid=\"DOVA-Share-Protocol\" value=\"kopa\"/>"
           "<item oid=\"EnableProcessorModePreview\"><device><item oid=\"Moravik Pyrn\" value=\"true\"/>"
           "<item oid=\"Brightnesspct\" value=\"5\" color_r=\"1\" color_g=\"2\" color_b=\"3\"/><other/></device></item>"
           "<item oid=\"Signal-Param-Adjust\"><device><item><model><item><first>Noxa</first><second>x</second></item>"
           "</model><output><item output=\"DVI\"/></output></item><x/></device></item>");
    // A local object instead of the process-wide one, and Init is never called on it. This makes
    // the state before InitSysOpts visible, when no option object exists.
    CMultiWall walls;
    // No option objects yet: the fall-backs.
    EXPECT_EQ(walls.GetShowWndDelay(), 100);
    EXPECT_EQ(walls.GetCloseWndDelay(), 100);
    EXPECT_EQ(walls.GetAppCloseWndDelay(), 15);
    std::map<std::wstring, std::wstring> params;
    walls.SetIgnoreResponseParam(params);
    // The fall-back here is true, while the option registered by InitSysOpts gives false further
    // down. The value therefore changes once the options exist.
    EXPECT_EQ(params[L"IgnoreResponse"], L"true");
    walls.InitSysOpts();
    // 250 is above the floor of 100 and comes through unchanged.
    EXPECT_EQ(walls.GetShowWndDelay(), 250);
    EXPECT_FALSE(walls.KvmComm()->IsUdp());
    EXPECT_TRUE(walls.DovaShareProtocol()->IsKopa());
    std::list<::DEVICE_OPTION_VALUE> ignore;
    walls.AddIgnoreResponseParam(ignore);
    ASSERT_EQ(ignore.size(), 1u);
    EXPECT_EQ(ignore.front().value, L"false");
    // Three children give three entries, read from the first "item" on.
    ASSERT_EQ(walls.ModePreviewList().size(), 3u);
    EXPECT_EQ(walls.ModePreviewList().front().oid, L"Moravik Pyrn");
    EXPECT_EQ(std::next(walls.ModePreviewList().begin())->color_b, L"3");
    // The wall keeps a reference to the local walls object. Being declared later, it is destroyed
    // first and never outlives what it refers to.
    auto wall = std::make_shared<CWall>(nullptr, nullptr, &walls);
    CSysOptMgr::GetInstance().ResetForTest();
}

TEST_F(WallStartup, LowerLayersAskTheRegistryAboutWallsAndWindows)
{
    Config("");
    resmgrtest::RuntimeDir resDir;
    resDir.AddPlugin("fake_main");
    auto &res = CTVKResourceMgr::GetInstance();
    // The resource manager has to run before the walls start, because walls and cubes are added
    // through it.
    ASSERT_EQ(res.Init(resDir.path()), ResCode(kResOk));
    auto &walls = CMultiWall::GetInstance();
    ASSERT_EQ(walls.Init(), MakeMasterResult(0));
    FakeState &db = resDir.State("fake_main");
    {
        std::lock_guard l(db.lock);
        // Tells the fake database which type of resource each group holds, so that the additions
        // below are accepted into G.CUBE and G.WALL.
        db.leaf[L"G.CUBE"] = RT_CUBE;
        db.leaf[L"G.WALL"] = RT_WALL;
    }
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    // The cube goes in first, because the wall added next names C1 in its lsp list.
    res.AddResource(L"RT_USER.admin", L"G.CUBE", {walltest::Cube(L"C1")}, results, messages);
    auto wall = walltest::Wall(L"W", 1, 1);
    wall->lsp = {{L"C1", {0, 0}}};
    res.AddResource(L"RT_USER.admin", L"G.WALL", {wall}, results, messages);
    ASSERT_TRUE(walls.HasWall(L"W"));

    // Created once and asked before and after the shutdown. The changed answer at the end shows
    // that it queries the registry each time and keeps no copy.
    auto devices = MakeResourceDevices();
    EXPECT_TRUE(devices->HasWall(L"W"));
    EXPECT_FALSE(devices->HasWall(L"X"));
    EXPECT_EQ(devices->WallDevices(L"W"), (std::set<std::wstring>{L"C1"}));

    walls.Uninit();
    EXPECT_FALSE(devices->HasWall(L"W"));
    // The reverse of the start: the walls are down before the resource manager they were built on
    // stops.
    res.Stop();
    CSysOptMgr::GetInstance().ResetForTest();
}

} // namespace
