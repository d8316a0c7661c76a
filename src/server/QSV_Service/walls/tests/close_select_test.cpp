// The close selection over one window list (SelectWndsForClose): a table of
// requests over one fixed set of windows, each case with the windows taken,
// the results written and the ids left over.
#include "wnd_close_select.h"
#include "wall_env.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/WndRoad.h>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

using namespace qsv;
using walltest::codes::Code;

// Named: the test programs build in unity batches.
namespace closeselect_test {

// Looks for the first output value that IsProcKvm accepts, so the test needs no fixed number of
// its own. It gives -1 if none of 0 to 999 is accepted.
int KvmOutput()
{
    for (int v = 0; v < 1000; ++v)
        if (IsProcKvm(v, nullptr))
            return v;
    return -1;
}

WndPtr Wnd(uint32_t handle, int32_t type, TVK_RECT rect, uint32_t desktop, const std::wstring &source = {},
           const std::wstring &output = {})
{
    WndPtr w = walltest::Window(handle, type, rect);
    w->WallDesktopmode = desktop;
    // The output alone decides whether the window has a road; a source given without one is
    // dropped. Cases on output rights rely on windows that have no road.
    if (!output.empty()) {
        WND_SPATH_NODE n;
        n.src.oid = source;
        n.dest.oid = output;
        w->spathroad.push_back(n);
    }
    return w;
}

// The windows every case starts from, bottom first.
void Fill(CWallWndMgr &mgr)
{
    auto w1 = Wnd(1, WT_MDEVICE, {0, 0, 100, 100}, 0, L"S1", L"OUT1");
    w1->groupid = L"G1";
    w1->mode = L"M1";
    auto w2 = Wnd(2, WT_MDEVICE, {100, 0, 100, 100}, 1, L"S2", L"OUT2");
    // Begins with "G" as "G1" does, so the prefix "G" finds both windows while the exact group "G"
    // finds neither.
    w2->groupid = L"G2x";
    w2->subWindowType = L"sub";
    auto w3 = Wnd(3, WT_KVM, {200, 0, 100, 100}, 0, L"S3", L"KVM1");
    auto w4 = Wnd(4, WT_MDEVICE, {0, 100, 100, 100}, 0, L"S4", L"OUT4"); // locked
    w4->style = 0x40;
    // The same mirror id 7 as window 6, but with the master bit set. A request for 7 must find
    // both, so the bit has to be ignored in the comparison.
    w4->mirrorId = 7u | static_cast<uint32_t>(MASTER_MIRROR_ID);
    auto w5 = Wnd(5, WT_PREVIEW, {300, 0, 100, 100}, 1); // a marked preview
    w5->createFlags = {0, 1};
    auto w6 = Wnd(6, WT_MDEVICE, {100, 100, 100, 100}, 0, L"S6", L"OUT6"); // a mode preview's
    w6->ModePreviewWinType = true;
    // Carries the same style as the locked window 4, to show that the lock does not hold for a
    // mode preview's window.
    w6->style = 0x40;
    w6->mirrorId = 7;
    auto w7 = Wnd(7, WT_MDEVICE, {200, 100, 50, 50}, 0); // no road
    w7->mirrorId = 8;
    w7->createBlock = {0, 0, 50, 50};
    auto w8 = Wnd(8, WT_PREVIEW, {300, 100, 100, 100}, 1); // a marked, locked preview
    w8->createFlags = {0, 1};
    w8->style = 0x40;
    auto w9 = Wnd(9, WT_MDEVICE, {400, 100, 100, 100}, 0, L"S9", L"OUT9"); // on a processor's KVM output
    w9->spathroad.front().dest.channeloutput = KvmOutput();
    // The order of adding is the order of the list, and the expected handles of most cases follow
    // it.
    for (auto &w : {w1, w2, w3, w4, w5, w6, w7, w8, w9})
        mgr.AddWnd(w);
}

using Results = std::vector<std::pair<uint32_t, uint64_t>>;

struct Outcome {
    std::vector<uint32_t> taken;
    Results results;
    std::set<uint32_t> idsLeft;
};

// Runs one selection on a freshly filled list and checks what holds for all of them: a taken
// window has left the list, the count drops by exactly the number taken, and the return value is
// true just when something was taken. A locked window alone gives a result but returns false.
Outcome RunSelection(const std::function<bool(CWallWndMgr &, WndList &, std::list<WndOpResultTreePtr> &, std::set<uint32_t> &)>
                &select)
{
    CWallWndMgr mgr;
    // Held for the whole run, from filling the list to the last look into it.
    std::unique_lock lock(mgr.Lock());
    Fill(mgr);
    const size_t before = mgr.Count();
    WndList out;
    std::list<WndOpResultTreePtr> results;
    Outcome o;
    const bool any = select(mgr, out, results, o.idsLeft);
    for (const auto &w : out) {
        o.taken.push_back(w->handle);
        EXPECT_FALSE(mgr.FindWnd(w->handle)) << "a taken window leaves the list: " << w->handle;
    }
    EXPECT_EQ(any, !out.empty());
    EXPECT_EQ(mgr.Count(), before - out.size());
    for (const auto &r : results)
        o.results.emplace_back(r->handle, r->status);
    return o;
}

TEST(CloseSelect, TheRequestsSelectionsTakeTheWindowsTheUserMayCloseAndReportTheRest)
{
    struct Case {
        const char *what;
        std::function<void(CloseSelection &, INNER_ONLINE_USER_RESOURCE &)> setUp;
        std::vector<uint32_t> taken;
        Results results;
        std::set<uint32_t> idsLeft;
    };
    // A locked window and an unknown id are reported with different codes. A window the user has
    // no right to is reported as unknown, not as locked.
    const uint64_t locked = Code(0x3000);
    const uint64_t unknown = Code(0x3001);
    const std::vector<Case> cases = {
        {"ids: a known and an unknown one", [](auto &s, auto &) { s.ids = {1, 99}; }, {1}, {{99, unknown}}, {99}},
        {"ids, unknown ones quiet",
         [](auto &s, auto &) {
             // The quiet flag drops the result for 99, but the id is still left over for the
             // caller to see.
             s.ids = {1, 99};
             s.quietMissing = true;
         },
         {1},
         {},
         {99}},
        {"a locked window by id is reported and stays", [](auto &s, auto &) { s.ids = {4}; }, {}, {{4, locked}}, {}},
        {"a mode preview's window is never locked", [](auto &s, auto &) { s.ids = {6}; }, {6}, {}, {}},
        {"a listed sub-window type is not taken by id",
         [](auto &s, auto &) {
             // The types form a list parted by slashes, and window 2 has the type "sub". It is
             // passed over as if its id named no window.
             s.ids = {2};
             s.subWndTypes = L"x/sub";
         },
         {},
         {{2, unknown}},
         {2}},
        {"group prefixes",
         [](auto &s, auto &) {
             s.groupPrefixes = {L"G"};
         },
         {1, 2},
         {},
         {}},
        {"groups exact", [](auto &s, auto &) { s.groups = {L"G"}; }, {}, {}, {}},
        {"modes", [](auto &s, auto &) { s.modes = {L"M1"}; }, {1}, {}, {}},
        {"sources", [](auto &s, auto &) { s.sources = {L"S2"}; }, {2}, {}, {}},
        {"ids then groups, each window once",
         [](auto &s, auto &) {
             // Ids are worked off before groups, hence the order 2, 1. Window 2 has already left
             // the list when "G2x" is looked up, so it is not taken twice.
             s.ids = {2};
             s.groups = {L"G1", L"G2x"};
         },
         {2, 1},
         {},
         {}},
        {"no multi-device rights: only windows without a road",
         [](auto &s, auto &u) {
             // Window 1 has a road to an output and is refused under this option; window 7 has no
             // road, so there is no output to check.
             s.ids = {1, 7};
             u.mdeviceoption = 2;
         },
         {7},
         {{1, unknown}},
         {1}},
        {"the preview wall allows everything",
         [](auto &s, auto &u) {
             // Both options would restrict the user on an ordinary wall; with the preview wall's
             // id neither is applied.
             s.ids = {1};
             s.wallId = PREVIEW_ID;
             u.mdeviceoption = 2;
             u.walloption = 2;
         },
         {1},
         {},
         {}},
        {"another wall: the user's rights on the rectangle",
         [](auto &s, auto &u) {
             // The allowed area reaches from 0 to 150 on both axes. Window 1 ends at 100 and lies
             // inside, while window 2 runs from 100 to 200 and crosses the border.
             s.ids = {1, 2};
             s.wallId = L"W";
             u.walloption = 1;
             u.wallAreas[L"W"] = {TVK_RECT{0, 0, 150, 150}};
         },
         {1},
         {{2, unknown}},
         {2}},
        {"mirror ids without the master bit",
         [](auto &s, auto &) { s.mirrorIds = std::set<uint32_t>{7}; },
         {6},
         {{4, locked}},
         {}},
        {"mirror ids, then the area",
         [](auto &s, auto &) {
             // The mirror id takes window 7 first and the area then takes window 3, so the result
             // follows the order of the selectors and not that of the list. Window 3 is a KVM
             // window, which an area takes like any other.
             s.mirrorIds = std::set<uint32_t>{8};
             s.area = std::list<TVK_RECT>{{200, 0, 100, 100}};
         },
         {7, 3},
         {},
         {}},
        {"the area checks no rights",
         [](auto &s, auto &u) {
             // The area's centre is (200, 50). Windows 2 and 3 have theirs at x = 150 and 250, 50
             // away and closer than (100 + 100) / 2 = 100. Window 6 is 100 away on y, which is not
             // closer, so it stays.
             s.area = std::list<TVK_RECT>{{150, 0, 100, 100}};
             u.mdeviceoption = 2;
         },
         {2, 3},
         {},
         {}},
        {"the area within one desktop mode",
         [](auto &s, auto &) {
             // The same area as in the case before, but window 3 belongs to desktop mode 0 and
             // drops out.
             s.area = std::list<TVK_RECT>{{150, 0, 100, 100}};
             s.desktopMode = 1;
         },
         {2},
         {},
         {}},
        {"an area that only touches a window's edge",
         [](auto &s, auto &) { s.area = std::list<TVK_RECT>{{400, 0, 100, 100}}; },
         {},
         {},
         {}},
        {"every window: no KVM, no marked preview, no mode preview's",
         [](auto &, auto &) {},
         {1, 2, 7},
         {{4, locked}, {8, locked}},
         {}},
        {"every window with the include flag",
         [](auto &s, auto &) { s.include = true; },
         {1, 2, 3, 5, 7, 8, 9},
         {{4, locked}, {8, locked}},
         {}},
        {"every window of one desktop mode",
         [](auto &s, auto &) { s.desktopMode = 0; },
         {1, 7},
         {{4, locked}},
         {}},
        {"every window but the listed sub-window types",
         [](auto &s, auto &) { s.subWndTypes = L"sub"; },
         {1, 7},
         {{4, locked}, {8, locked}},
         {}},
        {"every window the user's output rights allow",
         [](auto &, auto &u) {
             // Rights are checked before the lock: locked window 4 leads to an output the user may
             // not use and is passed over in silence. Locked window 8 has no road, passes the
             // rights and is reported.
             u.mdeviceoption = 1;
             u.mdeviceRights = {L"OUT2"};
         },
         {2, 7},
         {{8, locked}},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Selection and user are new for each case, because the selection changes its own ids and
        // the cases change the user's rights.
        CloseSelection select;
        INNER_ONLINE_USER_RESOURCE user{1};
        c.setUp(select, user);
        Outcome o = RunSelection([&](CWallWndMgr &mgr, WndList &out, std::list<WndOpResultTreePtr> &results,
                                         std::set<uint32_t> &left) {
            const bool any = SelectWndsForClose(mgr, user, select, out, results);
            // The selection strikes out the ids it has dealt with, a locked window's among them.
            // What remains are the ids reported as unknown, or kept quiet.
            left = select.ids;
            return any;
        });
        // Compared as a sequence, so the order in which windows are taken counts as well.
        EXPECT_EQ(o.taken, c.taken);
        EXPECT_EQ(o.results, c.results);
        EXPECT_EQ(o.idsLeft, c.idsLeft);
    }
}

// Centres are (2 x start + size) / 2 in integers: a window left of the
// origin halves towards zero like the area that names it.
TEST(CloseSelect, AWindowLeftOfTheOriginHasItsCentreHalvedTowardsZero)
{
    CWallWndMgr mgr;
    std::unique_lock lock(mgr.Lock());
    // On x, 2 x -3 + 5 = -1, and -1 / 2 is 0 in C++. Rounding down would give -1, which is 3 away
    // from the area's centre at 2 and no longer closer than 3, so the window would be missed.
    mgr.AddWnd(Wnd(1, WT_MDEVICE, {-3, 0, 5, 10}, 0));
    std::set<uint32_t> out;
    // Centres 0 and 2 on x: closer than (5 + 1) / 2 = 3.
    mgr.SelectWndsOverlapping({{2, 0, 1, 10}}, true, 2, out);
    EXPECT_EQ(out, std::set<uint32_t>{1});
}

} // namespace closeselect_test
