// The preview wall without a preview platform (every opening refused with
// 0x1016, closes through the close selection), the wall echo source decision and the road
// overlap predicate of the wall engine.
#include "preview_wall.h"
#include "wall_env.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ServiceCodecs/DeviceRequests.h>
#include <QSV_ServiceCodecs/HardwareRecords.h>
#include <QSV_ServiceCodecs/WindowResults.h>
#include <QSV_ResourceRecords/MessageRecords.h>

#include <gtest/gtest.h>

#include <mutex>
#include <shared_mutex>

using namespace qsv;
using namespace walltest;

namespace {

using walltest::codes::Code;

// One window whose road is a single node starting at the signal. The index comes back in the
// window's result, which lets a caller match results to windows.
WndCreateParmInner SignalParam(const std::wstring &signal, uint32_t index = 0)
{
    WndCreateParmInner p;
    p.index = index;
    p.type = WT_DSP;
    p.rect = {0, 0, 100, 100};
    WND_SPATH_NODE n;
    n.src.oid = signal;
    n.src.type = RT_SIGNAL;
    p.spathroad.push_back(n);
    return p;
}

std::shared_ptr<SIGNAL_RESOURCE> Signal(const std::wstring &id, const std::wstring &model,
                                        const std::wstring &wallName = {})
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = id;
    s->type = RT_SIGNAL;
    s->name = id;
    s->model = model;
    // Without a wall name the key is left out altogether, so a lookup meets a missing entry and
    // not an empty text.
    if (!wallName.empty())
        s->extra[OID_IPVIDEO_WALLNAME] = wallName;
    return s;
}

// Keeps the order of the results, so comparing with a vector also checks which window got which
// status.
std::vector<uint64_t> Statuses(const std::list<WndOpResultTreePtr> &results)
{
    std::vector<uint64_t> out;
    for (const auto &r : results)
        out.push_back(r->status);
    return out;
}

INNER_ONLINE_USER_RESOURCE User()
{
    INNER_ONLINE_USER_RESOURCE u{1};
    u.name = L"op";
    return u;
}

} // namespace

TEST(PreviewWall, EveryOpeningIsRefusedPerWindowAndNothingIsKept)
{
    // The one shared instance, also used by the next test; both rely on no window being left in
    // it.
    CPreviewWall &pw = CPreviewWall::GetInstance();
    EXPECT_EQ(pw.WndMgr().WallId(), PREVIEW_ID);

    // Two windows: one result each, in order; a window that carries a step
    // result already keeps it.
    std::list<WndCreateParmInner> params;
    params.push_back(SignalParam(L"S1", 0));
    params.push_back(SignalParam(L"S2", 1));
    // Only the second window carries an earlier step result, so its status is 0x3007 while the
    // first gets 0x1016.
    params.back().steps.push_back({Code(0x3007)});
    std::list<WndOpResultTreePtr> results;
    std::list<svc::PREVIEW_URL> urls;
    // The call as a whole answers 0x1016 even though one window reports a different code.
    EXPECT_EQ(pw.CreateWnd(User(), params, results, &urls), Code(0x1016));
    EXPECT_EQ(Statuses(results), (std::vector<uint64_t>{Code(0x1016), Code(0x3007)}));
    EXPECT_EQ(results.back()->index, 1u);
    // A refused window is still described in its result, with the road it was asked for.
    ASSERT_TRUE(results.front()->window);
    EXPECT_EQ(results.front()->window->spathroad.front().src.oid, L"S1");
    EXPECT_TRUE(urls.empty());

    // Previews: a signal named twice makes one window.
    std::list<svc::PREVIEW_ENTRY> items(3);
    // The entries are S1 with group g, S1 without a group, and S2. Two windows come out, and the
    // first has group g, so the first entry of a repeated signal is the one that counts.
    auto it = items.begin();
    it->oid = L"S1";
    it->groupid = L"g";
    (++it)->oid = L"S1";
    (++it)->oid = L"S2";
    std::list<WndOpResultTreePtr> scratch;
    EXPECT_EQ(pw.OpenPreview(User(), items, urls, scratch), Code(0x1016));
    ASSERT_EQ(scratch.size(), 2u);
    EXPECT_EQ(scratch.front()->window->type, WT_PREVIEW);
    EXPECT_EQ(scratch.front()->window->groupid, L"g");
    // The entries set no type here; the window's source is a signal all the same.
    EXPECT_EQ(scratch.front()->window->spathroad.front().src.type, RT_SIGNAL);
    EXPECT_EQ(scratch.back()->window->spathroad.front().src.oid, L"S2");
    EXPECT_TRUE(urls.empty());

    // Replace: no records is a failure of its own; records are openings.
    std::list<WndOpResultTreePtr> replaced;
    EXPECT_EQ(pw.ReplaceWnd(User(), {}, replaced), Code(1));
    EXPECT_TRUE(replaced.empty());
    INNER_REPLACED_WND_PARAM record;
    record.handle = 7;
    record.groupid = L"g2";
    // Reads the first window's road again, so the list given to CreateWnd must still hold its
    // windows after that call.
    record.spathroad = params.front().spathroad;
    EXPECT_EQ(pw.ReplaceWnd(User(), {record}, replaced), Code(0x1016));
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced.front()->status, Code(0x1016));
    EXPECT_EQ(replaced.front()->window->groupid, L"g2");

    // Every opening above was refused, so the manager must hold no window; the count is read under
    // its lock.
    std::shared_lock lock(pw.WndMgr().Lock());
    EXPECT_EQ(pw.WndMgr().Count(), 0u);
}

TEST(PreviewWall, ClosesFindNothingAndAnEchoStartIsLoggedAsRefused)
{
    CPreviewWall &pw = CPreviewWall::GetInstance();
    WndSelection what;
    // Two ids and a group are named but only two results come back: an unknown id is answered with
    // 0x3001, a group without windows with nothing.
    what.ids = {5, 9};
    what.groups = {L"g"};
    std::list<WndOpResultTreePtr> results;
    // The call answers 0 though neither id was found; the failures show only in the results of the
    // single windows.
    EXPECT_EQ(pw.CloseWnd(User(), what, false, results), Code(0));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(Statuses(results), (std::vector<uint64_t>{Code(0x3001), Code(0x3001)}));
    EXPECT_EQ(results.front()->handle, 5u);
    // A close of every wall names ids the other walls held: passed over.
    results.clear();
    EXPECT_EQ(pw.CloseWnd(User(), what, true, results, true), Code(0));
    EXPECT_TRUE(results.empty());

    svc::ECHO_START_ENTRY item;
    item.type = RT_SIGNAL;
    item.oid = L"S1";
    svc::ECHO_INFO echo;
    ::OpStatTree log;
    // The log record is filled in on a refusal too, while the echo information stays empty.
    EXPECT_EQ(pw.StartEcho(User(), item, echo, log), Code(0x1016));
    EXPECT_EQ(log.action, L"StartEcho");
    EXPECT_EQ(log.type, RT_SIGNAL);
    EXPECT_EQ(log.oid, L"S1");
    EXPECT_EQ(log.status, Code(0x1016));
    EXPECT_TRUE(echo.wallid.empty());
    EXPECT_TRUE(echo.list.empty());

    TVK_WINDOW found;
    EXPECT_FALSE(pw.FindWnd(5, found));
}

// Preview windows close for any user (the preview wall's own rights): a
// locked one is reported and stays, a taken one answers {0} and is
// announced on PREVIEW_ID; a close naming nothing leaves the marked
// preview windows alone.
TEST(PreviewWall, ItsWindowsCloseForAnyUserThroughTheCloseSelection)
{
    // Window 1 is plain, window 2 is the locked one (style 0x40) and window 3 the marked preview
    // (createFlags). The exclusive lock covers all three additions and ends with the lambda,
    // before the close is called.
    auto fill = [](CPreviewWall &pw) {
        std::unique_lock lock(pw.WndMgr().Lock());
        for (uint32_t id : {1u, 2u, 3u}) {
            auto w = std::make_shared<INNER_TVK_WINDOW>();
            w->handle = id;
            w->type = WT_PREVIEW;
            w->rect = {0, 0, 100, 100};
            WND_SPATH_NODE n;
            n.src.oid = L"S" + std::to_wstring(id);
            n.dest.oid = L"DEC";
            w->spathroad.push_back(n);
            if (id == 2)
                w->style = 0x40;
            if (id == 3)
                w->createFlags = {0, 1};
            pw.WndMgr().AddWnd(w);
        }
    };
    INNER_ONLINE_USER_RESOURCE nobody{3};
    nobody.walloption = 2;
    nobody.mdeviceoption = 2;
    // The results are pairs of handle and status in the order they are answered; closed lists the
    // handles in the order they are announced.
    struct Case {
        const char *what;
        WndSelection select;
        std::vector<std::pair<uint32_t, uint64_t>> results;
        std::vector<uint32_t> closed;
    };
    // Windows that stay or are not found are answered ahead of the closed ones: ids 1 and 9 give 9
    // and then 1. With an empty selection window 2 is reported as locked, window 1 closes, and
    // window 3 gets no result at all.
    const std::vector<Case> cases = {
        {"by id, with an unknown id", WndSelection{{1, 9}}, {{9, Code(0x3001)}, {1, Code(0)}}, {1}},
        {"a locked window stays", WndSelection{{2}}, {{2, Code(0x3000)}}, {}},
        {"everything but the marked previews", WndSelection{}, {{2, Code(0x3000)}, {1, Code(0)}}, {1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A wall of its own for each case, not the shared instance: the windows that stay open
        // must not reach the next case or the tests that expect an empty wall.
        CPreviewWall pw;
        fill(pw);
        MessageCapture capture;
        std::list<WndOpResultTreePtr> results;
        // The answer is 0 even when a locked window stays; the refusal is in that window's result.
        EXPECT_EQ(pw.CloseWnd(nobody, c.select, false, results), Code(0));
        std::vector<std::pair<uint32_t, uint64_t>> got;
        for (const auto &r : results)
            got.emplace_back(r->handle, r->status);
        EXPECT_EQ(got, c.results);
        std::vector<uint32_t> announced;
        for (const auto &m : capture.Take())
            if (auto close = std::dynamic_pointer_cast<MSG_CLOSE_WND>(m)) {
                EXPECT_EQ(close->oid, PREVIEW_ID);
                announced.push_back(close->handle);
            }
        EXPECT_EQ(announced, c.closed);
        std::shared_lock lock(pw.WndMgr().Lock());
        // What was not announced as closed must still be there: 3 - 1 = 2 windows after closing
        // window 1, and 3 when the locked one was the only one named.
        EXPECT_EQ(pw.WndMgr().Count(), 3u - c.closed.size());
    }
}

class WallEchoSource : public ::testing::Test, public WallFixture {};

TEST_F(WallEchoSource, TheFirstHopsSignalDecides)
{
    // An echo signal carries the name of its wall and the answer is the wall's id, so "name of W"
    // has to come back as W. The differing case of the model names is deliberate.
    Add({Wall(L"W", 1, 1), Signal(L"plain", L"HDMI"), Signal(L"echoW", L"moravik SPOLL", L"name of W"),
         Signal(L"echoGone", L"Moravik Spoll", L"no such wall"), Signal(L"echoBare", L"Moravik Spoll")});
    struct Case {
        const char *what;
        std::wstring signal;
        bool echo;
        std::wstring wall;
    };
    for (const Case &c : std::vector<Case>{
             {"an ordinary signal", L"plain", false, L""},
             {"an echo of an existing wall (model in any case)", L"echoW", true, L"W"},
             {"an echo naming no wall", L"echoGone", true, L""},
             {"an echo without a wall name", L"echoBare", true, L""},
             {"no such signal", L"missing", false, L""},
         }) {
        std::list<WndCreateParmInner> params;
        params.push_back(SignalParam(c.signal));
        // An echo signal in every case: if later windows counted, the ordinary and the missing
        // signal would answer true as well.
        params.push_back(SignalParam(L"echoW")); // only the first window counts
        // Filled beforehand to show that the call empties the id whenever it finds no wall, also
        // when it answers false.
        std::wstring wall = L"left over";
        EXPECT_EQ(IsWallEchoSource(params, wall, *res), c.echo) << c.what;
        EXPECT_EQ(wall, c.wall) << c.what;
    }
    // An empty list leaves the wall id alone.
    std::list<WndCreateParmInner> none;
    std::wstring wall = L"kept";
    EXPECT_FALSE(IsWallEchoSource(none, wall, *res));
    EXPECT_EQ(wall, L"kept");
}

TEST_F(WallEchoSource, ASecondCallTakesTheSignalFromTheParametersCache)
{
    Add({Wall(L"W", 1, 1), Signal(L"echoW", L"Moravik Spoll", L"name of W")});
    std::list<WndCreateParmInner> params;
    params.push_back(SignalParam(L"echoW"));
    std::wstring wall;
    ASSERT_TRUE(IsWallEchoSource(params, wall, *res));
    EXPECT_EQ(wall, L"W");
    // The first call leaves the signal it looked up in the parameter's own cache, under the
    // signal's id.
    ASSERT_EQ(ResourceCacheOf(params.front()).count(L"echoW"), 1u);

    // The manager no longer knows the signal; the cached record still answers.
    Delete({Signal(L"echoW", L"Moravik Spoll")});
    // Makes sure the manager cannot answer any more; otherwise the next call would pass without
    // using the cache.
    ASSERT_FALSE(res->GetResource(RT_SIGNAL, L"echoW"));
    // Emptied so that the W checked below comes from the second call. The wall itself was not
    // deleted, so its name can still be resolved.
    wall.clear();
    EXPECT_TRUE(IsWallEchoSource(params, wall, *res));
    EXPECT_EQ(wall, L"W");
    // A fresh parameter asks the manager again.
    std::list<WndCreateParmInner> fresh;
    // The same signal id, but this parameter has no cached record, and the manager's lookup now
    // finds nothing.
    fresh.push_back(SignalParam(L"echoW"));
    EXPECT_FALSE(IsWallEchoSource(fresh, wall, *res));
}

TEST(WndRoadOverlap, CandidatesMeetingTheRoadMoveToAffected)
{
    // A road of one node from the same source S, so the roads differ only in the processor and the
    // channel they end on.
    auto road = [](const std::wstring &dest, uint32_t channel) {
        WND_SPATH_NODE n;
        n.src.oid = L"S";
        n.dest.oid = dest;
        n.dest.type = RT_PROCESSOR;
        n.dest.channel = channel;
        return std::list<WND_SPATH_NODE>{n};
    };
    INNER_TVK_WINDOW wnd;
    wnd.type = WT_DSP;
    wnd.spathroad = road(L"P1", 5);
    auto candidate = [&](uint32_t handle, const std::wstring &dest, uint32_t channel) {
        auto w = std::make_shared<INNER_TVK_WINDOW>();
        w->handle = handle;
        w->type = WT_DSP;
        w->spathroad = road(dest, channel);
        return w;
    };

    // Both candidates end on channel 5, but only the first does so on P1. Window 1 is taken and
    // window 2 stays: the same channel number on another processor is no overlap.
    WndList candidates{candidate(1, L"P1", 5), candidate(2, L"P2", 5)};
    WndList affected;
    EXPECT_FALSE(WndRoadTakesAllCandidates(wnd, candidates, affected));
    ASSERT_EQ(affected.size(), 1u);
    EXPECT_EQ(affected.front()->handle, 1u);
    // The taken window has left the candidates, so it is in one list only. The answer is false
    // because a candidate remains.
    ASSERT_EQ(candidates.size(), 1u);

    WndList all{candidate(3, L"P1", 5)};
    affected.clear();
    // True once the last candidate has been taken and the list is empty.
    EXPECT_TRUE(WndRoadTakesAllCandidates(wnd, all, affected));
    EXPECT_EQ(affected.size(), 1u);

    // The processor window types WT_DAP and WT_DVP take nothing.
    for (int32_t type : {WT_DAP, WT_DVP}) {
        wnd.type = type;
        // The same processor and channel as the window's road, which was taken above for WT_DSP,
        // so the window's type alone decides here.
        WndList some{candidate(4, L"P1", 5)};
        affected.clear();
        EXPECT_FALSE(WndRoadTakesAllCandidates(wnd, some, affected));
        EXPECT_TRUE(affected.empty());
        EXPECT_EQ(some.size(), 1u);
    }
}
