// A KVM seat window opened on a wall: a window showing a 4K processor-KVM
// signal over two input channels opens as two halves on the processor
// (the recording fake driver, a scripted road finder), one sub-window
// group, the requested id on the first half.
#include "wall_env.h"
#include "wall_roads.h"

#include "fake_driver_env.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <plexa_os/Library.h>

#include <gtest/gtest.h>

#include <algorithm>

using namespace qsv;
using namespace walltest;

namespace {

class KvmSplitOpen : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        const std::string error = StartP1Wall(*this, m_lib, driver, roads,
                                              {Processor(L"P1", L"FAKE MODEL", 1, 2), P1Wall(L"W"),
                                               SeatSignal(L"S.seat", 41, L"1,2", L"P1"),
                                               SeatSignal(L"S.three", 42, L"1,2,3", L"P1")},
                                              L"W", wall);
        ASSERT_TRUE(error.empty()) << error;
        StoreSignals({L"S1"});
        driver->Clear();
        user.name = L"op";
    }
    void TearDown() override { SetWallRoads(nullptr); }

    // Appends a window to the request in place (a copy of the record keeps
    // only the engine's fields).
    static void Param(std::list<WndCreateParmInner> &params, const std::wstring &source, TVK_RECT rect,
                      int32_t handle = -1)
    {
        WndCreateParmInner &p = params.emplace_back();
        p.type = WT_DSP;
        p.rect = rect;
        p.handle = handle;
        p.WallDesktopmode = 1;
        WND_SPATH_NODE n;
        n.src.oid = source;
        n.src.type = RT_SIGNAL;
        n.src.channel = 4;
        p.spathroad.push_back(n);
    }
    std::vector<std::wstring> CreateRects()
    {
        std::vector<std::wstring> out;
        for (const auto &c : driver->Calls())
            if (c.rfind(L"CreateProcessorWnd", 0) == 0) {
                const size_t at = c.find(L"rect=");
                out.push_back(c.substr(at + 5, c.find(L' ', at) - at - 5));
            }
        return out;
    }
    WndList Windows()
    {
        std::shared_lock l(wall->WndMgr().Lock());
        return wall->WndMgr().Windows();
    }

    P1Roads roads;
    FakeDriverState *driver = nullptr;
    std::shared_ptr<CWall> wall;
    INNER_ONLINE_USER_RESOURCE user{1};

private:
    plexa::os::SharedLibrary m_lib;
};

} // namespace

// A seat window with a requested id: two halves of a rectangle made even
// (x 7 -> 8, width 1001 -> 1004), both on the processor, the first with
// the requested id, one group listed once with its rectangle. A second
// window of the request names the signal by its KVM number, which the
// request's source cache knows by then.
TEST_F(KvmSplitOpen, ASeatWindowOpensAsTwoHalvesOnTheProcessor)
{
    std::list<WndCreateParmInner> params;
    Param(params, L"S.seat", {7, 0, 1001, 500}, 40);
    Param(params, L"41", {1920, 0, 1000, 500});
    std::list<WndOpResultTreePtr> results;
    ASSERT_EQ(wall->OpenWnd(user, params, WndSelection{}, results), MakeMasterResult(0));
    ASSERT_EQ(results.size(), 4u);
    for (const auto &r : results)
        EXPECT_EQ(r->status, MakeMasterResult(0));
    EXPECT_EQ(CreateRects(),
              (std::vector<std::wstring>{L"8,0,510,500", L"510,0,1012,500", L"1920,0,2420,500", L"2420,0,2920,500"}));

    const WndList wnds = Windows();
    ASSERT_EQ(wnds.size(), 4u);
    const WndPtr first = wnds.front();
    const WndPtr second = *std::next(wnds.begin());
    EXPECT_EQ(first->handle, 40u);
    EXPECT_NE(second->handle, 40u);
    ASSERT_TRUE(first->subWndInfo);
    EXPECT_EQ(first->subWndInfo, second->subWndInfo);
    EXPECT_EQ(first->subWndInfo->members, (std::vector<uint32_t>{40u, second->handle}));
    EXPECT_NE(wnds.back()->subWndInfo, first->subWndInfo);
    for (const auto &w : wnds) {
        EXPECT_EQ(w->spathroad.front().src.oid, L"S.seat") << "the number resolved to the signal";
        EXPECT_EQ(w->WallDesktopmode, 1u) << "the request's desktop layer went with the half";
    }

    std::list<TVK_WINDOW> listed;
    {
        std::shared_lock l(wall->WndMgr().Lock());
        wall->WndMgr().ListWnds(listed, 2, true);
    }
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed.front().handle, 40u);
    EXPECT_EQ(listed.front().rect, (TVK_RECT{8, 0, 1004, 500}));
}

// Windows the split leaves alone open as they were asked: a seat signal
// over three channels, and an ordinary signal beside it in one request.
TEST_F(KvmSplitOpen, OtherWindowsOfTheRequestOpenWhole)
{
    std::list<WndCreateParmInner> params;
    Param(params, L"S.three", {0, 0, 1001, 500});
    Param(params, L"S1", {1920, 0, 960, 540});
    std::list<WndOpResultTreePtr> results;
    ASSERT_EQ(wall->OpenWnd(user, params, WndSelection{}, results), MakeMasterResult(0));
    EXPECT_EQ(results.size(), 2u);
    EXPECT_EQ(CreateRects(), (std::vector<std::wstring>{L"0,0,1000,500", L"1920,0,2880,540"}));
    for (const auto &w : Windows())
        EXPECT_FALSE(w->subWndInfo);
}

// Moving a seat window moves both halves: the group's new rectangle split
// in two, each half to its place.
TEST_F(KvmSplitOpen, MovingASeatWindowMovesBothHalves)
{
    std::list<WndCreateParmInner> params;
    Param(params, L"S.seat", {8, 0, 1004, 500}, 40);
    std::list<WndOpResultTreePtr> results;
    ASSERT_EQ(wall->OpenWnd(user, params, WndSelection{}, results), MakeMasterResult(0));
    ASSERT_EQ(Windows().size(), 2u);

    auto request = std::make_shared<std::list<INNER_MOVE_WND_PARAM>>(1);
    request->front().handle = 40;
    request->front().rect = {100, 100, 1000, 400};
    std::list<WndOpResultTreePtr> moved;
    EXPECT_EQ(wall->MoveWnd(user, request, moved), MakeMasterResult(0));
    WndList wnds = Windows();
    ASSERT_EQ(wnds.size(), 2u);
    if (wnds.front()->handle != 40u)
        wnds.reverse();
    EXPECT_EQ(wnds.front()->rect, (TVK_RECT{100, 100, 500, 400})) << "the requested id is the left half";
    EXPECT_EQ(wnds.back()->rect, (TVK_RECT{600, 100, 500, 400}));
    EXPECT_EQ(wnds.front()->subWndInfo->rect, (TVK_RECT{100, 100, 1000, 400}));
}
