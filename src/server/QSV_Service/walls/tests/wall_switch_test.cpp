// Switching a wall between its main and backup processors with the recording
// fake driver and a scripted road finder: the processor windows leave the
// wall (one clear message, roads given back), the side's processors are
// cleared before anything opens again, windows of neither named mode
// reopen, the side's mode is applied, and the flag answers as told.
#include "wall_env.h"
#include "wall_mode.h"
#include "wall_roads.h"

#include "fake_driver_env.h"
#include "wnd_id.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <plexa_os/Library.h>

#include <gtest/gtest.h>

using namespace qsv;
using namespace walltest;

namespace {

using walltest::codes::Code;

class WallSwitch : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        roads.countRefs = true; // the switch reads how many roads a processor holds
        const std::string error = InstallFakeDriver(dir, m_lib, driver);
        ASSERT_TRUE(error.empty()) << error;
        CProcessorMgr::GetInstance().Startup();
        CProcessorMgr::GetInstance().DeleteProcessor(L"P1");
        CProcessorMgr::GetInstance().AddProcessor(L"P1", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=1");
        SetWallRoads(&roads);
        auto w = P1Wall(L"W");
        w->pro.front().strsysid = L"7";
        Add({Processor(L"P1", L"FAKE MODEL", 1, 2), w});
        StoreSignals({L"S1", L"S9"});
        wall = walls->FindWall(L"W");
        ASSERT_TRUE(wall);
        user.oid = L"RT_USER.admin";
        user.name = L"admin";
    }
    void TearDown() override { SetWallRoads(nullptr); }

    uint32_t Open(TVK_RECT rect, const std::wstring &mode, const std::wstring &signal = L"S9")
    {
        std::list<WndCreateParmInner> params;
        WndCreateParmInner p;
        p.type = WT_DSP;
        p.rect = rect;
        p.modeId = mode;
        WND_SPATH_NODE n;
        n.src.oid = signal;
        n.src.type = RT_SIGNAL;
        p.spathroad.push_back(n);
        params.push_back(std::move(p));
        std::list<WndOpResultTreePtr> results;
        EXPECT_EQ(wall->OpenWnd(user, params, WndSelection{}, results), Code(0));
        return results.empty() ? 0 : results.front()->handle;
    }
    std::vector<std::wstring> Windows()
    {
        std::vector<std::wstring> out;
        std::shared_lock l(wall->WndMgr().Lock());
        for (const auto &w : wall->WndMgr().Windows())
            out.push_back(w->mode + L"@" + std::to_wstring(w->rect.left));
        return out;
    }
    // The driver calls that clear or create, in order.
    std::vector<std::wstring> ClearsAndCreates()
    {
        std::vector<std::wstring> out;
        for (const auto &c : driver->Calls())
            if (c.rfind(L"CloseAllProcessorWnd", 0) == 0 || c.rfind(L"CreateProcessorWnd", 0) == 0)
                out.push_back(c);
        return out;
    }
    void StoreMode(const std::wstring &id, int32_t left)
    {
        auto m = std::make_shared<MODE_RESOURCE>();
        m->oid = id;
        m->wallid = L"W";
        MODE_WINDOW w;
        w.type = WT_DSP;
        w.rect = {left, 0, 100, 100};
        WND_SPATH_NODE n;
        n.src.oid = L"S1";
        n.src.type = RT_SIGNAL;
        w.spathroad.push_back(n);
        m->windows.window.push_back(w);
        Add({m});
    }

    P1Roads roads;
    FakeDriverState *driver = nullptr;
    std::shared_ptr<CWall> wall;
    INNER_ONLINE_USER_RESOURCE user{1};

private:
    plexa::os::SharedLibrary m_lib;
};

TEST_F(WallSwitch, BackToMainClearsTheSideThenReopensOtherWindowsAndAppliesTheMainMode)
{
    StoreMode(L"RT_MODE.main", 1000);
    Open({0, 0, 100, 100}, L"");               // neither mode: reopens
    Open({200, 0, 100, 100}, L"rt_mode.MAIN"); // the main mode's (any case): not reopened
    Open({400, 0, 100, 100}, L"RT_MODE.bak");  // the backup mode's: not reopened
    ASSERT_EQ(roads.Held(), 3);
    driver->Clear();
    MessageCapture capture;

    bool switched = true;
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(wall->SwitchMainBackup(user, 2, L"RT_MODE.main", L"RT_MODE.bak", switched, results), Code(0));
    EXPECT_FALSE(switched) << "the reopen did not fail";
    EXPECT_TRUE(wall->masterProcessor);
    EXPECT_EQ(Windows(), (std::vector<std::wstring>{L"@0", L"RT_MODE.main@1000"}));
    EXPECT_EQ(roads.Held(), 2) << "the taken windows gave their roads back";

    // The main processor is cleared (with its system id of the wall) before
    // the reopened and the mode's windows are created on it.
    const auto calls = ClearsAndCreates();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], L"CloseAllProcessorWnd key=P1 params={systemId=7}");
    EXPECT_EQ(calls[1].rfind(L"CreateProcessorWnd", 0), 0u);
    EXPECT_EQ(calls[2].rfind(L"CreateProcessorWnd", 0), 0u);

    // One clear of the processor window types comes first.
    auto msgs = capture.Take();
    ASSERT_FALSE(msgs.empty());
    auto *clear = dynamic_cast<MSG_CLEAR_WND *>(msgs.front().get());
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->oid, L"W");
    EXPECT_EQ(clear->types, (std::set<int32_t>{WT_DSP, WT_DNP, WT_DAP, WT_DVP, WT_LNP}));
}

TEST_F(WallSwitch, ToBackupReportsTheModeAndAnUnknownActionKeepsTheSide)
{
    Open({0, 0, 100, 100}, L"");
    driver->Clear();
    bool switched = false;
    std::list<WndOpResultTreePtr> results;
    // The wall has no backup processor: the window cannot reopen, the
    // missing backup mode counts as applied, no processor is cleared.
    EXPECT_EQ(wall->SwitchMainBackup(user, 1, L"RT_MODE.main", L"RT_MODE.bak", switched, results), Code(0));
    EXPECT_TRUE(switched);
    EXPECT_FALSE(wall->masterProcessor);
    EXPECT_TRUE(Windows().empty());
    EXPECT_EQ(roads.Held(), 0);
    EXPECT_TRUE(ClearsAndCreates().empty());

    MessageCapture capture;
    EXPECT_EQ(wall->SwitchMainBackup(user, 0, L"", L"", switched, results), Code(0));
    EXPECT_FALSE(wall->masterProcessor) << "action 0 keeps the side";
    // A wall without processor windows still announces the clear.
    auto msgs = capture.Take();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_NE(dynamic_cast<MSG_CLEAR_WND *>(msgs.front().get()), nullptr);
}

TEST_F(WallSwitch, WithoutNamedModesOnlyWindowsWithoutRoadStayClosedAndCubeWindowsStay)
{
    Open({0, 0, 100, 100}, L"");
    // The handles come from the process's pool, as every window's does: a
    // fixed number the pool never handed out may be the very one it gives
    // the reopened window (other tests move the pool's counter back).
    CWndIDPool &handles = CWndIDGenerator::GetInstance().WindowPool();
    const uint32_t withoutRoad = handles.AllocID();
    const uint32_t cube = handles.AllocID();
    {
        // A processor window whose road is gone, and a cube window.
        std::unique_lock l(wall->WndMgr().Lock());
        wall->WndMgr().AddWnd(Window(withoutRoad, WT_DNP, {300, 0, 10, 10}));
        wall->WndMgr().AddWnd(Window(cube, WT_LSP, {500, 0, 10, 10}));
    }
    bool switched = false;
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(wall->SwitchMainBackup(user, 2, L"", L"", switched, results), Code(0));
    std::shared_lock l(wall->WndMgr().Lock());
    // No mode named: the window without a mode opens again.
    EXPECT_EQ(wall->WndMgr().Count(), 2u);
    EXPECT_TRUE(wall->WndMgr().FindWnd(cube)) << "a cube window is not a processor window";
    EXPECT_FALSE(wall->WndMgr().FindWnd(withoutRoad)) << "a window without road is not reopened";
    for (const auto &w : wall->WndMgr().Windows())
        EXPECT_NE(w->type, WT_DNP);
}

// The Noxa5000 family is recognised by the wall's own processor record
// (the family's names, letter case ignored).
TEST_F(WallSwitch, Noxa5000ProcessorsAreListedWithTheirSystemIdOfTheWall)
{
    auto w = Wall(L"K", 1, 2);
    w->pro = {ProEntry(L"N1", {0, 0}, {0, 0}), ProEntry(L"P1", {1, 0}, {1, 0}), ProEntry(L"X1", {1, 0}, {1, 0}),
              ProEntry(L"N2", {1, 0}, {1, 0})};
    auto it = w->pro.begin();
    (it++)->strsysid = L"a";
    (it++)->strsysid = L"p";
    (it++)->strsysid = L"x";
    it->strsysid = L"b";
    Add({Processor(L"N1", L"Moravik Noxa5400", 1, 1), Processor(L"X1", L"Moravik Noxa5400 v2", 1, 1),
         Processor(L"N2", L"MORAVIK NOXA5000", 1, 1), w});
    auto k = walls->FindWall(L"K");
    ASSERT_TRUE(k);
    using Pairs = std::vector<std::pair<std::wstring, std::wstring>>;
    EXPECT_EQ(k->Noxa5000Processors(), (Pairs{{L"N1", L"a"}, {L"N2", L"b"}}));
    std::shared_lock l(k->Lock());
    EXPECT_TRUE(k->IsNoxa5000Processor(L"N2"));
    EXPECT_FALSE(k->IsNoxa5000Processor(L"X1"));
    EXPECT_FALSE(k->IsNoxa5000Processor(L"P1"));
    EXPECT_FALSE(k->IsNoxa5000Processor(L"none"));
}

} // namespace
