// Window-operation scopes: their usages and what the path finder's hooks
// write into them, the per-window steps of window changes, the delayed
// style change and the link side effects of closing a linked window pair.
#include "mdevice_wall.h"
#include "path_descriptors.h"
#include "wall_env.h"
#include "wall_scope.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_DriverInterface/ProcessorSDK.h>
#include <QSV_SeekPath/SeekPath.h>

#include <gtest/gtest.h>

#include <shared_mutex>

using namespace qsv;
using namespace walltest;

namespace {

using Table = WndScopeUsage::Table;
using walltest::codes::Code;

// The window is always a WT_DSP one of 100 by 100 at the origin and the scope is not quiet, so a
// test varies just the handle and the processor answers. The device list is moved into the
// result's status tree, the part that ClassifyOpenResult judges. Left empty, it stands for a
// window that no processor has answered for.
std::unique_ptr<WndScopedInner> Scope(uint32_t handle, std::list<OpStatTree> devices = {})
{
    auto s = NewWndScopedInner(Window(handle, WT_DSP, {0, 0, 100, 100}), false);
    s->result->statustree = std::move(devices);
    return s;
}

// One processor's answer for a scope's status tree. The oid is fixed because the cases built from
// it differ in their status alone.
OpStatTree Device(uint64_t status)
{
    OpStatTree t;
    t.oid = L"P1";
    t.status = status;
    return t;
}

// Keeps the order of the list, so a comparison also checks the order of the scopes. A scope
// without a window shows up as 0 instead of being skipped.
std::vector<uint32_t> Handles(const WndScopeList &list)
{
    std::vector<uint32_t> out;
    for (const auto &s : list)
        out.push_back(s->window ? s->window->handle : 0);
    return out;
}

} // namespace

// ---- usages ------------------------------------------------------------------------------

TEST(ScopeUsage, CommonEntriesLeaveBothSidesPortByPort)
{
    // A Table maps a device to its ports and each port to a set of values: {{L"m", {{1, {2, 3}}}}}
    // reads as device m, port 1, values 2 and 3. The want tables are what must remain on each side
    // after the call.
    struct Case {
        const char *name;
        Table a, b, wantA, wantB;
    };
    // In the overlap case port 1 holds {2, 3} against {3, 4}, so the shared 3 goes from both and
    // leaves 2 and 4. Port 5 holds {1} on both sides, runs empty and must vanish as a key. A
    // leftover empty port or device would make the tables unequal to the expected ones.
    const std::vector<Case> cases = {
        {"identical usages leave both empty", {{L"m", {{1, {2, 3}}}}}, {{L"m", {{1, {2, 3}}}}}, {}, {}},
        {"disjoint devices stay", {{L"m", {{1, {2}}}}}, {{L"n", {{1, {2}}}}}, {{L"m", {{1, {2}}}}},
         {{L"n", {{1, {2}}}}}},
        {"disjoint ports of one device stay", {{L"m", {{1, {2}}}}}, {{L"m", {{4, {2}}}}}, {{L"m", {{1, {2}}}}},
         {{L"m", {{4, {2}}}}}},
        {"only the overlap of a port goes",
         {{L"m", {{1, {2, 3}}, {5, {1}}}}},
         {{L"m", {{1, {3, 4}}, {5, {1}}}}},
         {{L"m", {{1, {2}}}}},
         {{L"m", {{1, {4}}}}}},
        {"a device emptied on one side only goes there", {{L"m", {{1, {2}}}}}, {{L"m", {{1, {2, 9}}}}}, {},
         {{L"m", {{1, {9}}}}}},
    };
    for (const auto &c : cases) {
        // DropCommonEntries shrinks both arguments in place, so it works on copies and the case
        // table stays as written.
        Table a = c.a, b = c.b;
        DropCommonEntries(a, b);
        EXPECT_EQ(a, c.wantA) << c.name;
        EXPECT_EQ(b, c.wantB) << c.name;
    }
}

TEST(ScopeUsage, AWindowMovedWithinItsPortsChangesNoPortButKeepsWhatIsNew)
{
    auto s = Scope(7);
    // Kinds 6, 1 and 2 and the further map are compared; kind 3 is not.
    for (int k : {5, 0, 1, 2}) {
        // The kinds named above count from one and the indexes from zero: kinds 6, 1 and 2 are
        // maps[5], maps[0] and maps[1], and kind 3 is maps[2]. Both sides start out equal in each
        // of them, so whatever is compared should cancel out.
        s->captureUse.maps[k] = {{L"m", {{1, {2}}}}};
        s->releaseUse.maps[k] = {{L"m", {{1, {2}}}}};
    }
    // Only the capture side gets this entry. When the shared entry of device m cancels, x with
    // port 3 and value 4 has to be all that is left in maps[0].
    s->captureUse.maps[0][L"x"][3] = {4};
    *s->captureUse.further = {{L"d", {{1, {1}}}}};
    *s->releaseUse.further = {{L"d", {{1, {1}}}}};
    s->DropCommonUse();
    EXPECT_TRUE(s->captureUse.maps[5].empty());
    EXPECT_TRUE(s->releaseUse.maps[5].empty());
    EXPECT_EQ(s->captureUse.maps[0], (Table{{L"x", {{3, {4}}}}})) << "the newly taken port stays";
    EXPECT_TRUE(s->releaseUse.maps[1].empty());
    EXPECT_EQ(s->captureUse.maps[2], (Table{{L"m", {{1, {2}}}}})) << "a kind not compared stays";
    EXPECT_TRUE(s->captureUse.further->empty());
    EXPECT_TRUE(s->releaseUse.further->empty());
}

TEST(ScopeUsage, TheFindersHooksWriteIntoTheScopesUsageAndAnUndoClearsItsKinds)
{
    auto s = Scope(7);
    // An owner is the handle through which the path finder's hooks reach a scope. Its id is the
    // window handle as decimal text, and the owner decides whether an entry lands in the capture
    // or in the release usage.
    SPathOwner capture = s->CaptureOwner();
    SPathOwner release = s->ReleaseOwner();
    ASSERT_NE(capture.id, nullptr);
    EXPECT_EQ(*capture.id, L"7");
    // Each hook has a map of its own: Table0 writes maps[5], Table1 maps[6], Table2 maps[0] and
    // the processor hook maps[1]. The two numbers after the name become port and value, so (L"mx",
    // 1, 2) is filed as mx, port 1, {2}.
    SPathHookTable0(L"mx", 1, 2, 1, capture);
    SPathHookTable1(L"mx", 3, 4, 1, capture);
    SPathHookTable2(L"bx", 4, 6, 1, capture);
    // The name joins two parts with a bar, and the usage is filed under the part after it: sys|p1
    // ends up as p1.
    SPathHookProcessor(L"sys|p1", 7, 0x0101, 1, release);
    EXPECT_EQ(s->captureUse.maps[5], (Table{{L"mx", {{1, {2}}}}}));
    EXPECT_EQ(s->captureUse.maps[6], (Table{{L"mx", {{3, {4}}}}}));
    EXPECT_EQ(s->captureUse.maps[0], (Table{{L"bx", {{4, {6}}}}}));
    EXPECT_EQ(s->releaseUse.maps[1], (Table{{L"p1", {{7, {0x0101}}}}}));
    EXPECT_TRUE(s->captureUse.maps[1].empty()) << "the release went to the release usage";

    // No hook above fills maps[4], so it is filled by hand. Without an entry there, the check that
    // the clearing spares this kind could not tell kept from never written.
    s->captureUse.maps[4] = {{L"k", {{1, {1}}}}};
    s->captureUse.maps[6] = {{L"k", {{1, {1}}}}};
    s->ClearCaptureUse();
    EXPECT_TRUE(s->captureUse.maps[5].empty());
    EXPECT_TRUE(s->captureUse.maps[0].empty());
    EXPECT_FALSE(s->captureUse.maps[4].empty()) << "the fifth kind is kept";
    EXPECT_FALSE(s->captureUse.maps[6].empty()) << "the seventh kind is kept";
    EXPECT_FALSE(s->releaseUse.maps[1].empty()) << "the release usage is untouched";
    s->ClearReleaseUse();
    EXPECT_TRUE(s->releaseUse.Empty());
}

// The second argument makes the scope quiet. Its result is complete from the start, with status 0
// and the handle taken from the window, so a close needs no processor answer to count as done.
TEST(Scopes, ACloseScopeAnswersSuccessForItsWindow)
{
    auto s = NewWndScopedInner(Window(42, WT_DSP, {}), true);
    ASSERT_TRUE(s->result);
    EXPECT_EQ(s->result->status, Code(0));
    EXPECT_EQ(s->result->handle, 42u);
    EXPECT_TRUE(s->quiet);
    EXPECT_EQ(s->style, 0x80000000u);
    // Without move parameters the scope has no outside road to point to, so road refers to its own
    // newRoad. That pointer is good only as long as the move object itself lives. The start
    // rectangle comes from the window.
    WndScopedMove move(nullptr, Window(1, WT_DSP, {5, 6, 7, 8}), nullptr);
    EXPECT_EQ(move.road, &move.newRoad);
    EXPECT_EQ(move.from, (TVK_RECT{5, 6, 7, 8}));
}

// ---- per-window steps -----------------------------------------------------------------------

TEST(ScopeSteps, AnOpenedScopeIsJudgedByItsProcessorsAnswers)
{
    // The flag ok tells which of the two lists must receive the scope. The flag released tells
    // whether its road must have been given back, which happens in the refused cases and not in
    // the accepted ones.
    struct Case {
        const char *name;
        std::list<OpStatTree> devices;
        bool offlineOpen;
        bool ok;
        bool released;
    };
    // A status other than 0 does not always mean refusal: 0x80000003 counts as opened. The answer
    // 0x1005 depends on the option, so the same device status appears twice with opposite
    // outcomes.
    const std::vector<Case> cases = {
        {"every processor answered", {Device(MakeDriverResult(0))}, false, true, false},
        {"a processor refused", {Device(MakeDriverResult(0x1007))}, false, false, true},
        {"the window was there already", {Device(MakeDriverResult(0x80000003u))}, false, true, false},
        {"offline without the option", {Device(MakeDriverResult(0x1005))}, false, false, true},
        {"offline with the option", {Device(MakeDriverResult(0x1005))}, true, true, false},
    };
    for (const auto &c : cases) {
        // New roads and lists for each case keep the release counter and the sizes from carrying
        // over, so the expected numbers are always 0 or 1.
        P1Roads roads;
        WndScopeList ok, failed;
        ClassifyOpenResult(Scope(1, c.devices), ok, failed, c.offlineOpen, roads);
        EXPECT_EQ(ok.size(), c.ok ? 1u : 0u) << c.name;
        EXPECT_EQ(failed.size(), c.ok ? 0u : 1u) << c.name;
        EXPECT_EQ(roads.released, c.released ? 1 : 0) << c.name;
        if (c.ok && !ok.empty()) {
            // An accepted scope ends with status 0 even where the processor answered 0x80000003 or
            // 0x1005, so later steps see a plain success.
            EXPECT_EQ(ok.front()->result->status, Code(0)) << c.name;
        }
    }
    // A window refused before any processor step stays refused.
    P1Roads roads;
    WndScopeList ok, failed;
    auto refused = Scope(2);
    // The status is set before the call and there are no device answers to judge. The offline
    // option is on as well, yet it must not turn this refusal into a success.
    refused->result->status = Code(0x3010);
    ClassifyOpenResult(std::move(refused), ok, failed, true, roads);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed.front()->result->status, Code(0x3010));
}

TEST(ScopeSteps, AStatusIsWrittenIntoTheScopeFiledOnTheList)
{
    WndScopeList answered;
    // The scope is handed over and ends up owned by the list, so the caller has to read the
    // written status through the list.
    SetScopeStatus(Scope(3), Code(0x3007), answered);
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered.front()->result->status, Code(0x3007));
}

TEST(ScopeSteps, MovesOntoAWindowStillToMoveWaitForIt)
{
    // A moves onto B's place, B moves away, C is elsewhere: B goes first.
    INNER_MOVE_WND_PARAM ra, rb, rc;
    // Rectangles are x, y, width and height. The target of a covers x from 100 to 199, exactly
    // where b stands now, so b has to leave first. Neither the place nor the target of c touches
    // the others, and it keeps its position at the end.
    ra.rect = {100, 0, 100, 100};
    rb.rect = {500, 0, 100, 100};
    rc.rect = {900, 900, 10, 10};
    WndScopedMove a(&ra, Window(1, WT_DSP, {0, 0, 100, 100}), nullptr);
    WndScopedMove b(&rb, Window(2, WT_DSP, {100, 0, 100, 100}), nullptr);
    WndScopedMove c(&rc, Window(3, WT_DSP, {800, 800, 10, 10}), nullptr);
    // The list holds plain pointers to the locals above. Ordering rearranges the pointers only,
    // and the move objects must outlive the list.
    std::list<WndScopedMove *> moves{&a, &b, &c};
    OrderMoveScopes(moves);
    EXPECT_EQ(moves, (std::list<WndScopedMove *>{&b, &a, &c}));

    // Two windows swapping places wait on each other: the order stays.
    INNER_MOVE_WND_PARAM sa, sb;
    sa.rect = {100, 0, 100, 100};
    sb.rect = {0, 0, 100, 100};
    // The target of x is the place of y and the other way round. No order satisfies both, so the
    // ordering must come to an end and hand the list back as it was.
    WndScopedMove x(&sa, Window(4, WT_DSP, {0, 0, 100, 100}), nullptr);
    WndScopedMove y(&sb, Window(5, WT_DSP, {100, 0, 100, 100}), nullptr);
    std::list<WndScopedMove *> swap{&x, &y};
    OrderMoveScopes(swap);
    EXPECT_EQ(swap, (std::list<WndScopedMove *>{&x, &y}));
}

TEST(ScopeSteps, WindowListRemovalsAndPollingSelections)
{
    CWallWndMgr mgr;
    // The manager does not protect its list by itself: the caller takes the lock, and this one
    // covers every call on mgr to the end of the test.
    std::unique_lock l(mgr.Lock());
    for (uint32_t h = 1; h <= 4; ++h) {
        // Windows 1 and 3 are WT_DSP, 2 and 4 are WT_LSP. Mode M1 holds 1 and 2, M2 holds 3 and 4.
        // Window 2 alone has no polling entry, and window 4 alone carries the preview mark.
        auto w = Window(h, h % 2 ? WT_DSP : WT_LSP, {});
        w->mode = h <= 2 ? L"M1" : L"M2";
        if (h != 2)
            w->pollingWndInfo.emplace_back();
        w->ModePreviewWinType = h == 4;
        mgr.AddWnd(w);
    }
    WndList polled;
    // Both calls append to the same list. The ids give window 1, since 2 has no polling and 9 does
    // not exist; the mode M2 then adds 3 and 4.
    mgr.CollectWndsInIdSet({1, 2, 9}, polled);
    mgr.CollectWndsOfModes({L"M2"}, polled);
    std::vector<uint32_t> ids;
    for (const auto &w : polled)
        ids.push_back(w->handle);
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 3, 4})) << "a window without polling is not selected";

    WndScopeList preview;
    // Window 4 leaves the manager here and comes back wrapped in a scope with status 0. The count
    // of 1 at the end depends on that removal.
    TakeModePreviewWnds(mgr, preview);
    EXPECT_EQ(Handles(preview), (std::vector<uint32_t>{4}));
    EXPECT_EQ(preview.front()->result->status, Code(0));

    std::vector<uint32_t> taken;
    // The callback receives each removed window in list order. With 1 and 3 gone now and 4 taken
    // before, only window 2 can remain.
    mgr.RemoveWndsOfTypes({WT_DSP}, [&](WndPtr w) { taken.push_back(w->handle); });
    EXPECT_EQ(taken, (std::vector<uint32_t>{1, 3}));
    ASSERT_EQ(mgr.Count(), 1u);
    EXPECT_EQ(mgr.Windows().front()->handle, 2u);
}

// ---- the delayed style change and linked windows --------------------------------------------

class LinkedWindows : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        // The walls keep a plain pointer to this fixture's roads. TearDown resets it, because the
        // member dies with the fixture while the setting would remain.
        SetWallRoads(&roads);
        auto w = Wall(L"W", 1, 1);
        Add({w});
        wall = walls->FindWall(L"W");
        ASSERT_TRUE(wall);
        mdev = std::make_unique<CMDeviceWall>(res.get(), walls.get());
        auto wallWnd = Window(5, WT_DSP, {0, 0, 100, 100});
        // The style contains the bit 0x200. Clearing that bit leaves 0x81, the value the tests
        // below expect once the link is gone.
        wallWnd->style = 0x281;
        {
            std::unique_lock l(wall->WndMgr().Lock());
            wall->WndMgr().AddWnd(wallWnd);
        }
        std::unique_lock l(mdev->WndMgr().Lock());
        mdev->WndMgr().AddWnd(Window(900, WT_MDEVICE, {0, 0, 10, 10}));
        // Ties multi-device window 900 to window 5 on wall W, the pair whose halves are closed one
        // at a time below.
        mdev->SetLink(900, L"MD1", MDeviceLink{5, L"W"});
    }
    void TearDown() override { SetWallRoads(nullptr); }
    // Takes the manager's lock itself, so it must not be called while the same thread holds that
    // lock exclusively; it would wait for itself.
    size_t MDeviceCount()
    {
        std::shared_lock l(mdev->WndMgr().Lock());
        return mdev->WndMgr().Count();
    }

    P1Roads roads;
    std::shared_ptr<CWall> wall;
    std::unique_ptr<CMDeviceWall> mdev;
};

TEST_F(LinkedWindows, AStyleChangeWaitsForTheEndOfTheOperationAndSkipsAClosedWindow)
{
    MessageCapture capture;
    {
        // The inner block matters: the style change is carried out when the delayed list is
        // destroyed at its closing brace. Queuing the action must not send anything yet.
        DelayedActions delayed;
        delayed.push_back(std::make_unique<CTVKDelayChangeStyle>(*walls, L"W", 5, ~kLinkedAudioStyle,
                                                                 kLinkedAudioStyle));
        EXPECT_TRUE(capture.Take().empty()) << "nothing before the list goes";
    }
    auto msgs = capture.Take();
    ASSERT_EQ(msgs.size(), 1u);
    auto *style = dynamic_cast<MSG_CHANGE_WND_STYLE *>(msgs.front().get());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->oid, L"W");
    EXPECT_EQ(style->handle, 5u);
    EXPECT_EQ(style->style, 0x81u);
    EXPECT_EQ(style->mask, 0x281u);
    // The message alone does not prove the change. FindWnd reads the window back from the wall, so
    // this checks the stored style too.
    TVK_WINDOW now;
    ASSERT_TRUE(walls->FindWnd(5, now));
    EXPECT_EQ(now.style, 0x81u);

    // The window closed in the meantime: nothing is told.
    {
        // No wall has a window 77. The action runs as the object is destroyed at the end of the
        // block, finds no window and has to stay silent.
        CTVKDelayChangeStyle gone(*walls, L"W", 77, ~kLinkedAudioStyle, kLinkedAudioStyle);
    }
    EXPECT_TRUE(capture.Take().empty());
}

TEST_F(LinkedWindows, ClosingTheMultiDeviceHalfDropsTheLinkAndLaterTheAudioBit)
{
    EXPECT_EQ(FindLinkedMDeviceWnd(*mdev, 5), 900u);
    MessageCapture capture;
    TVKMSG_LIST messages;
    {
        DelayedActions delayed;
        // Declared after the delayed list, so it is destroyed before it: the scope is already gone
        // when the queued style change runs.
        std::unique_ptr<WndScopedInner> scope;
        {
            std::unique_lock l(mdev->WndMgr().Lock());
            scope = NewWndScopedInner(mdev->WndMgr().RemoveWnd(900), false);
        }
        // The link is dropped inside this call, whereas the change to wall window 5 is only
        // queued. The close message goes into messages, while the later style message goes out by
        // the way that capture records.
        AddCloseWndMsg(*scope, CMDeviceWall::WallId(), messages, &delayed, *mdev, *walls);
        EXPECT_FALSE(mdev->LookupWindowEntry(900)) << "the link is gone at once";
        ASSERT_EQ(delayed.size(), 1u);
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(dynamic_cast<MSG_CLOSE_WND *>(messages.front().get()), nullptr);
    TVK_WINDOW now;
    ASSERT_TRUE(walls->FindWnd(5, now));
    EXPECT_EQ(now.style, 0x81u) << "the wall window lost its audio bit";
    EXPECT_EQ(capture.Take().size(), 1u);
}

TEST_F(LinkedWindows, ClosingTheWallHalfClosesTheMultiDeviceWindowAfterTheLocks)
{
    TVKMSG_LIST messages;
    {
        DelayedActions delayed;
        std::unique_ptr<WndScopedInner> scope;
        {
            std::unique_lock l(wall->WndMgr().Lock());
            scope = NewWndScopedInner(wall->WndMgr().RemoveWnd(5), true);
            // Unlike in the test before, the wall's window lock is still held here. The
            // multi-device window therefore cannot be closed on the spot and becomes a delayed
            // action that runs after the lock is released.
            AddCloseWndMsg(*scope, L"W", messages, &delayed, *mdev, *walls);
        }
        EXPECT_TRUE(messages.empty()) << "a quiet scope sends no close message";
        EXPECT_EQ(MDeviceCount(), 1u) << "nothing closes while the locks are held";
        ASSERT_EQ(delayed.size(), 1u);
    }
    EXPECT_EQ(MDeviceCount(), 0u);
    // 0xFFFFFFFF is the answer for a wall window that has no linked multi-device window.
    EXPECT_EQ(FindLinkedMDeviceWnd(*mdev, 5), 0xFFFFFFFFu);
    EXPECT_EQ(CloseLinkedMDeviceWnd(*mdev, INNER_ONLINE_USER_RESOURCE{1}, 5), 0u) << "nothing linked: 0";
}

TEST(WallAudio, AChangedAudioOutputClosesTheMultiDeviceWindowsLinkedToTheWall)
{
    WallFixture fx;
    P1Roads roads;
    SetWallRoads(&roads);
    auto audio = std::make_shared<MDEVICE_RESOURCE>();
    audio->oid = L"M1";
    audio->type = RT_MDEVICE;
    audio->name = L"M1";
    SPATH_INPUT_DYNAMIC port;
    // This number comes back at the end as the value stored for M1 in the wall's audioOutputs.
    port.logicno = 4;
    port.support = {19};
    audio->inport.push_back(port);
    fx.Add({audio});
    auto wall = fx.Build(Wall(L"W", 1, 1));

    // This is the process-wide instance, unlike the fixture's own one above. Windows and links put
    // into it would survive this test, hence the removal at the end.
    CMDeviceWall &mdev = CMDeviceWall::GetInstance();
    {
        std::unique_lock l(mdev.WndMgr().Lock());
        mdev.WndMgr().AddWnd(Window(901, WT_MDEVICE, {0, 0, 10, 10}));
        mdev.WndMgr().AddWnd(Window(902, WT_MDEVICE, {0, 0, 10, 10}));
    }
    mdev.SetLink(901, L"MD1", MDeviceLink{5, L"W"});
    // Linked to another wall, so this window must survive both calls of Init on W. It shows that
    // the closing goes by the wall id of the link.
    mdev.SetLink(902, L"MD2", MDeviceLink{6, L"X"});
    auto present = [&] {
        std::set<uint32_t> ids;
        std::shared_lock l(mdev.WndMgr().Lock());
        for (const auto &w : mdev.WndMgr().Windows())
            ids.insert(w->handle);
        return ids;
    };

    auto same = Wall(L"W", 1, 1);
    {
        std::unique_lock l(wall->Lock());
        wall->Init(same);
    }
    // No audio output before and after: the linked windows close all the
    // same (a wall without an output closes what played on it).
    EXPECT_EQ(present(), (std::set<uint32_t>{902}));

    {
        std::unique_lock l(mdev.WndMgr().Lock());
        mdev.WndMgr().AddWnd(Window(903, WT_MDEVICE, {0, 0, 10, 10}));
    }
    // Window 901 is already closed, so the second pass needs a fresh window linked to W to have
    // something to close.
    mdev.SetLink(903, L"MD3", MDeviceLink{7, L"W"});
    auto withAudio = Wall(L"W", 1, 1);
    withAudio->WallAudio = {{L"M1", L"Default"}};
    {
        std::unique_lock l(wall->Lock());
        wall->Init(withAudio);
    }
    EXPECT_EQ(present(), (std::set<uint32_t>{902})) << "the new output closes the wall's linked windows";
    EXPECT_EQ(wall->audioOutputs, (std::map<std::wstring, uint32_t>{{L"M1", 4}}));
    mdev.TakeLink(902);
    {
        std::unique_lock l(mdev.WndMgr().Lock());
        mdev.WndMgr().TakeAll();
    }
    SetWallRoads(nullptr);
}

TEST(WindowsOnASystem, AProcessorSystemsWindowsAreFoundAndTakenByRoadAndPreviewMark)
{
    WallFixture fx;
    fx.Add({Processor(L"P1", L"FAKE MODEL", 1, 2)});
    auto record = Wall(L"W", 1, 2);
    record->pro = {ProEntry(L"P1", {0, 0}, {1, 0})};
    record->pro.front().strsysid = L"1";
    auto wall = fx.Build(record);
    // Builds a window whose road ends at X and merely passes through the given device on the given
    // channel. It can be found on the processor by its hop alone, not by its destination.
    auto onHop = [](uint32_t h, const wchar_t *device, uint32_t channel, TVK_RECT rect) {
        auto w = Window(h, WT_DSP, rect);
        WND_SPATH_NODE n;
        n.dest.oid = L"X";
        WND_SPATH_ROUTE hop;
        hop.oid = device;
        hop.outport = channel;
        n.routing.push_back(hop);
        w->spathroad.push_back(n);
        return w;
    };
    // Window 2 is the opposite case: an empty rectangle, no hop, and P1 itself as the destination.
    auto w2 = Window(2, WT_DSP, {0, 0, 0, 0});
    w2->spathroad.emplace_back().dest.oid = L"P1";
    auto w3 = onHop(3, L"P1", 4, {0, 0, 10, 10});
    w3->ModePreviewWinType = true;
    auto w4 = Window(4, WT_DSP, {0, 0, 10, 10});
    w4->spathroad.emplace_back().dest.oid = L"P2";
    // The wall's lock is taken before that of its window manager, and both are held for all the
    // searches and removals below.
    std::shared_lock wallLock(wall->Lock());
    std::unique_lock l(wall->WndMgr().Lock());
    wall->WndMgr().AddWnds({onHop(1, L"P1", 3, {0, 0, 10, 10}), w2, w3, w4});

    // A null channel set accepts any channel. The result 0 means that no window was found.
    auto found = [&](const std::wstring &p, const std::wstring &sys, const std::set<uint32_t> *ch = nullptr) {
        auto w = wall->FindWndOnDevice(p, sys, ch);
        return w ? w->handle : 0u;
    };
    EXPECT_EQ(found(L"P1", L"1"), 1u);
    const std::set<uint32_t> four{4}, nine{9};
    EXPECT_EQ(found(L"P1", L"1", &four), 3u) << "a hop only on the channels asked for; no empty window";
    EXPECT_EQ(found(L"P1", L"1", &nine), 0u);
    EXPECT_EQ(found(L"P1", L"2"), 0u) << "another system of the processor";
    EXPECT_EQ(found(L"P9", L"1"), 0u) << "a processor the wall does not have";

    WndList taken;
    // With the last argument false the marked window 3 is passed over. Window 2 is taken despite
    // its empty rectangle, since its road ends at P1; window 4 leads to P2 and stays.
    wall->TakeWndsOnDevice(L"P1", L"1", taken, false);
    std::vector<uint32_t> ids;
    for (const auto &w : taken)
        ids.push_back(w->handle);
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2}));
    WndList preview;
    wall->TakeWndsOnDevice(L"P1", L"1", preview, true);
    ASSERT_EQ(preview.size(), 1u);
    EXPECT_EQ(preview.front()->handle, 3u);
    ASSERT_EQ(wall->WndMgr().Count(), 1u);
    EXPECT_EQ(wall->WndMgr().Windows().front()->handle, 4u);
}
