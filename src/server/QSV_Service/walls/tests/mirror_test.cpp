// Wall mirrors: zone rectangles and scaling, mirror ids, the relation built
// from stored mirrors (add, switch off and on), and windows opened, moved,
// re-signalled and closed on one wall repeated on the other by the worker
// and on the zone's multi-device outputs, with two walls that mirror each
// other changing windows at the same time.
#include "mdevice_wall.h"
#include "wall_env.h"
#include "wall_mirror_mdevice.h"
#include "wall_mirror_mgr.h"
#include "wall_roads.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace qsv;
using namespace walltest;

namespace {

// The bit that tells a master's mirror id from its copies' id. Both share the remaining bits: a
// master with 0x40000005 has copies with 5, so clearing this bit leads from a master to its
// copies.
constexpr uint32_t kMaster = 0x40000000u;

// A zone names its first column and row and then its last ones, both included. Here a screen is
// 7680 / 4 = 1920 wide and 2160 / 2 = 1080 high, so the right half, columns 2 to 3, starts at 2 *
// 1920 = 3840 and is (3 - 2 + 1) * 1920 = 3840 wide. An end beyond the wall is cut to the last
// screen, while a start beyond it, or an end before the start, makes the zone unusable.
TEST(MirrorGeometry, ZoneRectangles)
{
    BASE_WALL_RESOURCE w;
    w.row = 2;
    w.column = 4;
    w.wallwidth = 7680;
    w.wallheight = 2160;
    struct Case {
        const char *name;
        WALL_AREA area;
        bool usable;
        TVK_RECT rect;
    };
    const std::vector<Case> cases = {
        {"right half", {L"W", 2, 0, 3, 1}, true, {3840, 0, 3840, 2160}},
        {"whole wall", {L"W", 0, 0, 3, 1}, true, {0, 0, 7680, 2160}},
        {"larger than the wall", {L"W", 0, 0, 9, 5}, true, {0, 0, 7680, 2160}},
        {"one screen", {L"W", 1, 1, 1, 1}, true, {1920, 1080, 1920, 1080}},
        {"clipped at the right edge", {L"W", 3, 0, 5, 0}, true, {5760, 0, 1920, 1080}},
        {"empty: end one before start", {L"W", 2, 0, 1, 1}, false, {}},
        {"reversed by more than one", {L"W", 3, 0, 0, 1}, false, {}},
        {"starts beyond the wall", {L"W", 4, 0, 4, 0}, false, {}},
    };
    for (const auto &c : cases) {
        TVK_RECT r;
        EXPECT_EQ(MirrorZoneToRect(c.area, w, r), c.usable) << c.name;
        // The rectangle has a meaning only when the call answers true, so it is not compared for
        // the refused zones.
        if (c.usable) {
            EXPECT_EQ(r, c.rect) << c.name;
        }
    }
    // A wall record without columns, rows or pixels makes every zone unusable.
    for (auto broken : {&BASE_WALL_RESOURCE::column, &BASE_WALL_RESOURCE::row, &BASE_WALL_RESOURCE::wallwidth}) {
        // A fresh copy for each round, so that exactly one field is zero at a time.
        BASE_WALL_RESOURCE b = w;
        b.*broken = 0;
        TVK_RECT r;
        EXPECT_FALSE(MirrorZoneToRect({L"W", 0, 0, 1, 1}, b, r));
    }
}

TEST(MirrorGeometry, ScalingAndContainment)
{
    TVK_RECT out;
    // The source zone is twice the target zone in both directions. Left becomes 3840 + 960 / 2 =
    // 4320, top 540 / 2 = 270, and the size 960 x 540.
    ASSERT_TRUE(ScaleIntoZone({0, 0, 3840, 2160}, {3840, 0, 1920, 1080}, {960, 540, 1920, 1080}, out));
    EXPECT_EQ(out, (TVK_RECT{4320, 270, 960, 540}));
    ASSERT_TRUE(ScaleIntoZone({0, 0, 3840, 2160}, {3840, 0, 1920, 1080}, {0, 0, 3840, 2160}, out));
    EXPECT_EQ(out, (TVK_RECT{3840, 0, 1920, 1080}));
    // A source zone without width gives no scale, so the call answers false.
    EXPECT_FALSE(ScaleIntoZone({0, 0, 0, 2160}, {0, 0, 100, 100}, {0, 0, 10, 10}, out));

    // The right edge lies at 100 + 1000 = 1100 and still counts as inside: 1100 + 0 passes, 100 +
    // 1001 does not.
    const TVK_RECT z{100, 100, 1000, 500};
    EXPECT_TRUE(InsideZone(z, {1100, 100, 0, 10}));   // on the right edge, no width
    EXPECT_TRUE(InsideZone(z, {100, 100, 1000, 500})); // exactly the zone
    EXPECT_FALSE(InsideZone(z, {100, 100, 1001, 500})); // one pixel wider
    EXPECT_FALSE(InsideZone(z, {99, 100, 10, 10}));
}

// One road per search: from the first source to the first target (a cube).
class CubeRoads final : public IWallRoads {
public:
    // The roads can be used from the start, so no test has to wait for a road search to be set up.
    bool Ready() override { return true; }
    std::mutex &Lock() override { return m_lock; }
    TVKRESULT Find(const std::list<WallRoadSource> &sources, const std::set<std::wstring> &targets,
                   std::list<WND_SPATH_NODE> &road) override
    {
        // A search without a source fails with its own status and leaves the road as it was.
        if (sources.empty())
            return MakeMasterResult(0x3007);
        WND_SPATH_NODE n;
        n.src.oid = sources.front().id;
        n.src.type = RT_SIGNAL;
        // The targets are an ordered set, so the first one is the smallest id and the same search
        // gives the same road each time. Without targets the road ends on a fixed unit.
        n.dest.oid = targets.empty() ? L"CUBE" : *targets.begin();
        // The "MD" targets are multi-device outputs (port 1).
        const bool output = n.dest.oid.starts_with(L"MD");
        n.dest.type = output ? RT_MDEVICE : RT_CUBE;
        if (output)
            n.dest.channel = 1;
        // The node is appended; what the caller already has in the list stays.
        road.push_back(n);
        return MakeMasterResult(0);
    }
    TVKRESULT Capture(const std::list<WND_SPATH_NODE> &road) override
    {
        // The counts have a mutex of their own. The one handed out by Lock may be held by a caller
        // while it captures or releases, and a std::mutex must not be locked twice by the same
        // thread.
        std::lock_guard lock(m_countLock);
        for (const auto &n : road)
            ++held[n.dest.oid];
        return MakeMasterResult(0);
    }
    TVKRESULT Release(std::list<WND_SPATH_NODE> &road) override
    {
        // The exact reverse of Capture. A road given back twice drives the count below zero, so
        // Held shows a surplus release as well as a road that was kept.
        std::lock_guard lock(m_countLock);
        for (const auto &n : road)
            --held[n.dest.oid];
        return MakeMasterResult(0);
    }
    int DeviceRefCount(const std::wstring &) override { return 0; }
    int Held(const std::wstring &unit)
    {
        // A unit never captured reads as 0, since the map creates the missing entry.
        std::lock_guard lock(m_countLock);
        return held[unit];
    }

private:
    std::mutex m_countLock;
    // Guarded by m_countLock; the tests read it through Held.
    std::map<std::wstring, int> held; // captured roads per unit
    std::mutex m_lock;
};

// The first zone lists the multi-device outputs.
std::shared_ptr<WALL_MIRROR_RESOURCE> Mirror(const std::wstring &id, std::list<WALL_AREA> zones, bool enable = true,
                                             bool use = true, std::list<std::wstring> outputs = {})
{
    auto m = std::make_shared<WALL_MIRROR_RESOURCE>();
    m->oid = id;
    m->type = RT_WALLMIRROR;
    m->name = L"mirror " + id;
    m->enable = enable;
    m->UseWallMirror = use;
    for (auto &z : zones) {
        MIRROR_TARGET t;
        t.MirrorZone = z;
        // Tested before the push below, so it is true only for the first zone, which alone gets
        // the outputs.
        if (m->targets.empty())
            t.device = outputs;
        // The set of walls follows from the zones, so a mirror made here cannot list a wall it has
        // no zone on.
        m->walls.insert(z.wallid);
        m->targets.push_back(std::move(t));
    }
    return m;
}

// The source gets a channel and a model derived from its id, so a test can tell whether the whole
// source was carried over or just its id. The destination type is left at its default and must be
// set by the tests that need it.
WND_SPATH_NODE Hop(const std::wstring &src, int32_t type, const std::wstring &dest = {})
{
    WND_SPATH_NODE n;
    n.src.oid = src;
    n.src.type = type;
    n.src.channel = 4;
    n.src.model = L"model of " + src;
    n.dest.oid = dest;
    return n;
}

// Walls A and B, each 1 x 2 screens of 1920 x 1080 with one cube over both,
// and a multi-device manager of the test's own.
class Mirrors : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        // The walls get the fake roads before anything is added, so no wall looks for a road
        // without them.
        SetWallRoads(&roads);
        walls->InitSysOpts();
        walls->Option(L"ShowWndDelay")->ApplyValue(L"100");
        for (const wchar_t *id : {L"A", L"B"}) {
            auto w = Wall(id, 1, 2);
            // Both places of the wall, column 0 and column 1, name the same cube. A window
            // therefore ends on the same display unit wherever it lies on the wall.
            w->lsp = {{std::wstring(L"U") + id, {0, 0}}, {std::wstring(L"U") + id, {1, 0}}};
            Add({Cube(std::wstring(L"U") + id, 1, 2), w});
        }
        // The walls exist only after the records were added. If one is missing the assertion ends
        // the set-up and the test body does not run.
        a = walls->FindWall(L"A");
        b = walls->FindWall(L"B");
        ASSERT_TRUE(a && b);
        StoreSignals({L"S1", L"S2", L"S5"});
        // The multi-device manager is made and published before the mirror manager starts, so the
        // mirror manager finds the outputs from its first task on.
        mdev = std::make_unique<CMDeviceWall>(res.get(), walls.get());
        mdev->Init();
        SetMirrorMDeviceWall(mdev.get());
        // The mirror manager is a single instance shared by the tests of this process, so each
        // test starts it here and stops it in TearDown.
        ASSERT_FALSE(ResultFailed(CWallMirrorMgr::GetInstance().Start(walls.get(), res.get())));
    }
    void TearDown() override
    {
        // The mirror manager stops first, because its worker repeats windows on the walls and on
        // the outputs. Only then is the multi-device manager withdrawn, stopped and destroyed. The
        // roads go last, as closing windows may still give roads back.
        CWallMirrorMgr::GetInstance().Stop();
        SetMirrorMDeviceWall(nullptr);
        mdev->Stop();
        mdev.reset();
        SetWallRoads(nullptr);
    }
    CWallMirrorMgr &Mgr() { return CWallMirrorMgr::GetInstance(); }
    // Columns 0 to 1 of row 0 are the whole wall, 3840 x 1080, on both sides. The zones are equal
    // in size, so a copy has the same rectangle as its master.
    void AddMirror(bool use = true) { Add({Mirror(L"M", {{L"A", 0, 0, 1, 0}, {L"B", 0, 0, 1, 0}}, true, use)}); }
    // A mirror of the first screens of A and B; A's zone lists MD1 and MD2.
    void AddOutputMirror(bool use = true)
    {
        // Here the zones are one screen, 1920 x 1080, so a window has to have exactly that
        // rectangle at 0, 0 to fill its zone.
        Add({Mirror(L"M", {{L"A", 0, 0, 0, 0}, {L"B", 0, 0, 0, 0}}, true, use, {L"MD1", L"MD2"})});
    }

    uint32_t OpenOn(CWall &wall, TVK_RECT rect, const std::wstring &signal = L"S1", bool preview = false)
    {
        // Opens a single window and answers its handle, or 0xFFFFFFFF when it was not opened.
        // Several tests use the handle right away to move or close the window, so check it first.
        std::list<WndCreateParmInner> params(1);
        auto &p = params.front();
        p.type = WT_LSP;
        p.flags[3] = preview ? 1 : 0;
        p.rect = rect;
        WND_SPATH_NODE n;
        n.src.oid = signal;
        n.src.type = RT_SIGNAL;
        p.spathroad.push_back(n);
        std::list<WndOpResultTreePtr> results;
        wall.OpenWnd(user, params, WndSelection{}, results);
        // Exactly one result is expected for one parameter. On a failure its status is kept for
        // the test's message; 0 there means that no result came back at all.
        if (results.size() != 1 || ResultFailed(results.front()->status)) {
            lastStatus = results.empty() ? 0 : results.front()->status;
            return 0xFFFFFFFFu;
        }
        return results.front()->handle;
    }
    static std::vector<WndPtr> Windows(CWallWndMgr &mgr)
    {
        // The list is copied under the manager's lock, which is released once the return value is
        // built. The vector is a snapshot of which windows exist, so take a new one after each
        // change.
        std::shared_lock lock(mgr.Lock());
        return {mgr.Windows().begin(), mgr.Windows().end()};
    }
    static std::vector<WndPtr> Windows(CWall &wall) { return Windows(wall.WndMgr()); }
    // Changes reach the other wall through a worker, so a test that looks there must wait first.
    // The answer is false when the queue did not empty in time, which is why it is asserted.
    bool Settle() { return Mgr().WaitIdle(10000); }

    // Written by OpenOn on a failure only; after a success it still holds the earlier value.
    uint64_t lastStatus = 0;
    CubeRoads roads;
    // Shared by the test's calls. A test that narrows the rights changes this object, and later
    // calls see that.
    INNER_ONLINE_USER_RESOURCE user{1};
    std::shared_ptr<CWall> a, b;
    std::unique_ptr<CMDeviceWall> mdev;
};

TEST_F(Mirrors, RelationFromAnAddedMirror)
{
    AddMirror();
    WallMirrorEntry e = Mgr().GetWallMirror(L"A");
    ASSERT_TRUE(e.list);
    EXPECT_TRUE(e.useWallMirror);
    ASSERT_EQ(e.list->size(), 1u);
    EXPECT_EQ(e.list->front().zone, (TVK_RECT{0, 0, 3840, 1080}));
    // The entry of A lists B alone: a wall is not a target of its own zone.
    ASSERT_EQ(e.list->front().targets.size(), 1u);
    EXPECT_EQ(e.list->front().targets.front().wallId, L"B");

    // Mirror ids: the first after a start, none outside every zone.
    TVK_RECT zone;
    // Left 3840 with no width ends exactly on the zone's right edge and is still inside. The call
    // also hands back the zone that took the window.
    const int32_t id = Mgr().AllocMirrorID(L"A", {3840, 0, 0, 100}, zone);
    EXPECT_EQ(static_cast<uint32_t>(id) & kMaster, kMaster);
    EXPECT_EQ(zone, (TVK_RECT{0, 0, 3840, 1080}));
    // 3841 is one pixel more than the zone, and wall C has no mirror; both answer -1.
    EXPECT_EQ(Mgr().AllocMirrorID(L"A", {0, 0, 3841, 100}, zone), -1);
    EXPECT_EQ(Mgr().AllocMirrorID(L"C", {0, 0, 10, 10}, zone), -1);
}

TEST_F(Mirrors, SwitchedOffAndOnAgain)
{
    AddMirror();
    ASSERT_TRUE(Mgr().GetWallMirror(L"B").list);

    // One switch removes the entries of both walls, as the relation is kept per wall while the
    // flag belongs to the mirror.
    EXPECT_FALSE(ResultFailed(Mgr().EnableWallMirror(L"M", false)));
    EXPECT_FALSE(Mgr().GetWallMirror(L"A").list);
    EXPECT_FALSE(Mgr().GetWallMirror(L"B").list);
    // Read back from the store, so that the flag is checked where it is kept and not in a record
    // the test holds.
    auto stored = std::dynamic_pointer_cast<WALL_MIRROR_RESOURCE>(res->FindResource(RT_WALLMIRROR, L"M"));
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->enable); // stays switched off in the store

    EXPECT_FALSE(ResultFailed(Mgr().EnableWallMirror(L"M", true)));
    EXPECT_TRUE(Mgr().GetWallMirror(L"A").list);
    stored = std::dynamic_pointer_cast<WALL_MIRROR_RESOURCE>(res->FindResource(RT_WALLMIRROR, L"M"));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->enable);

    // Deleted: its walls lose their entries.
    Delete({stored});
    EXPECT_FALSE(Mgr().GetWallMirror(L"A").list);
}

// A switch whose flag the store refuses answers the failure and leaves the
// mirror as the store still has it.
TEST_F(Mirrors, ASwitchTheStoreRefusesAnswersItAndChangesNothing)
{
    AddMirror();
    ASSERT_TRUE(Mgr().GetWallMirror(L"B").list);
    // Changes the row inside the fake store directly, under its lock, without a change notice to
    // the mirror manager. The relation seen below is thus affected by the switch alone.
    auto poison = [&](bool refuse) {
        FakeState &state = dir.State("fake_main");
        std::lock_guard l(state.lock);
        state.rows[L"M"].record->name = refuse ? L"fail" : L"M"; // "fail": the fake refuses the write
    };
    poison(true);
    EXPECT_TRUE(ResultFailed(Mgr().EnableWallMirror(L"M", false)));
    EXPECT_TRUE(Mgr().GetWallMirror(L"A").list) << "still applied, as the store still has it on";
    EXPECT_TRUE(Mgr().GetWallMirror(L"B").list);

    // The way back needs a mirror that is really off, so the store accepts writes again for this
    // one switch before it is made to refuse the next.
    poison(false);
    ASSERT_FALSE(ResultFailed(Mgr().EnableWallMirror(L"M", false)));
    ASSERT_FALSE(Mgr().GetWallMirror(L"A").list);
    poison(true);
    EXPECT_TRUE(ResultFailed(Mgr().EnableWallMirror(L"M", true)));
    EXPECT_FALSE(Mgr().GetWallMirror(L"A").list) << "not applied while the store has it off";
    // An id that no mirror has is no failure.
    EXPECT_FALSE(ResultFailed(Mgr().EnableWallMirror(L"no-such-mirror", true)));
}

// An applied mirror modified to off stays applied and its flag is stored on
// again by the change listener; a store refusing that is logged.
TEST_F(Mirrors, AReappliedMirrorsRefusedFlagIsLogged)
{
    AddMirror();
    FakeState &state = dir.State("fake_main");
    int batches = 0;
    // The hook runs before each batch the store writes. Batch 1 is the modification itself and
    // passes; batch 2 is the listener storing the flag again. The row is erased under the fake's
    // lock, as the store's state is shared.
    state.beforeBatch = [&] {
        if (++batches == 2) { // the listener's write: its row is gone, so the fake refuses it
            std::lock_guard l(state.lock);
            state.rows.erase(L"M");
        }
    };
    // Captured only around the modification, so the searched text cannot come from the set-up.
    testing::internal::CaptureStdout();
    Modify(RT_WALLMIRROR, {Mirror(L"M", {{L"A", 0, 0, 1, 0}, {L"B", 0, 0, 1, 0}}, false)});
    const std::string out = testing::internal::GetCapturedStdout();
    // The hook refers to locals of this test and must be gone before they are.
    state.beforeBatch = {};
    EXPECT_EQ(batches, 2);
    EXPECT_NE(out.find("the applied mirror's flag was not stored"), std::string::npos) << out;
    EXPECT_TRUE(Mgr().GetWallMirror(L"A").list);
}

TEST_F(Mirrors, ZoneOnAWallWithoutSizeIsLeftOut)
{
    // A wall of 0 x 0 screens gives no zone rectangle. A keeps its entry, with no target in it,
    // and C gets no entry at all.
    auto c = Wall(L"C", 0, 0);
    Add({c});
    Add({Mirror(L"M", {{L"A", 0, 0, 1, 0}, {L"C", 0, 0, 1, 0}})});
    WallMirrorEntry e = Mgr().GetWallMirror(L"A");
    ASSERT_TRUE(e.list);
    EXPECT_TRUE(e.list->front().targets.empty());
    EXPECT_FALSE(Mgr().GetWallMirror(L"C").list);
}

TEST_F(Mirrors, WindowChangesRepeatedOnTheOtherWall)
{
    AddMirror();
    const uint32_t h = OpenOn(*a, {100, 0, 1000, 500});
    ASSERT_NE(h, 0xFFFFFFFFu);
    // The copy on B is made by the worker, so B is read only after the queue is empty.
    ASSERT_TRUE(Settle());
    auto masters = Windows(*a);
    ASSERT_EQ(masters.size(), 1u);
    const uint32_t id = masters.front()->mirrorId;
    EXPECT_EQ(id & kMaster, kMaster);
    auto copies = Windows(*b);
    ASSERT_EQ(copies.size(), 1u);
    // Master and copy are tied by the id alone. The copy has the same number without the master
    // bit, and its handle is B's own.
    EXPECT_EQ(copies.front()->mirrorId, id & ~kMaster);
    EXPECT_EQ(copies.front()->rect, (TVK_RECT{100, 0, 1000, 500}));
    const uint32_t copyHandle = copies.front()->handle;
    EXPECT_NE(copyHandle, h);

    // A move repeats through the target wall's own move.
    auto move = std::make_shared<std::list<INNER_MOVE_WND_PARAM>>(1);
    // The caller names only the master's handle on A; the copy's handle never appears in the
    // request.
    move->front().handle = static_cast<int32_t>(h);
    move->front().rect = {200, 100, 800, 400};
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(a->MoveWnd(user, move, results), MakeMasterResult(0));
    ASSERT_TRUE(Settle());
    copies = Windows(*b);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies.front()->rect, (TVK_RECT{200, 100, 800, 400}));

    // A new signal.
    std::list<INNER_REPLACED_WND_PARAM> replace(1);
    replace.front().handle = static_cast<int32_t>(h);
    replace.front().type = WT_LSP;
    WND_SPATH_NODE n;
    n.src.oid = L"S2";
    n.src.type = RT_SIGNAL;
    replace.front().spathroad.push_back(n);
    results.clear();
    a->ReplaceWnd(user, replace, results);
    ASSERT_TRUE(Settle());
    masters = Windows(*a);
    ASSERT_EQ(masters.size(), 1u);
    EXPECT_EQ(masters.front()->mirrorId, id); // the replace keeps the id and the zone
    copies = Windows(*b);
    ASSERT_EQ(copies.size(), 1u);
    ASSERT_FALSE(copies.front()->spathroad.empty());
    // The copy shows the new signal as well, and there is still one copy: the old one was replaced
    // and not joined by a second.
    EXPECT_EQ(copies.front()->spathroad.front().src.oid, L"S2");

    // Closed.
    WndSelection close;
    close.ids = {h};
    results.clear();
    a->CloseWnd(user, close, false, results);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Windows(*a).empty());
    EXPECT_TRUE(Windows(*b).empty());
}

// A move that fails on the master's wall is not repeated on the other wall:
// the copy stays where the master stays, even where the user could move it.
TEST_F(Mirrors, AFailedMoveIsNotRepeatedOnTheOtherWall)
{
    AddMirror();
    const uint32_t h = OpenOn(*a, {100, 0, 1000, 500});
    ASSERT_NE(h, 0xFFFFFFFFu);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Windows(*b).size(), 1u);

    // The user may operate all of B but only a corner of A.
    user.walloption = 1;
    user.wallAreas[L"A"] = {TVK_RECT{3000, 0, 10, 10}};
    user.wallAreas[L"B"] = {TVK_RECT{0, 0, 3840, 1080}};
    auto move = std::make_shared<std::list<INNER_MOVE_WND_PARAM>>(1);
    move->front().handle = static_cast<int32_t>(h);
    move->front().rect = {200, 100, 800, 400};
    std::list<WndOpResultTreePtr> results;
    // Created after the open has settled, so it holds only what the refused move causes.
    MessageCapture capture;
    EXPECT_TRUE(ResultFailed(a->MoveWnd(user, move, results)));
    // Waiting matters here too: without it a wrongly repeated move could still be in the queue
    // when B is read.
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Windows(*a).front()->rect, (TVK_RECT{100, 0, 1000, 500}));
    auto copies = Windows(*b);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies.front()->rect, (TVK_RECT{100, 0, 1000, 500}));
    // Nothing moved on either wall: no move is announced.
    for (const auto &m : capture.Take())
        EXPECT_FALSE(std::dynamic_pointer_cast<MSG_MOVE_WND>(m)) << "a move announced on a wall";
}

// A cube window has no processor: its road ends on the display unit of its
// place. It moves again and again, each move giving back the road it had.
TEST_F(Mirrors, ACubeWindowMovesAgainAndAgain)
{
    const uint32_t h = OpenOn(*a, {100, 0, 1000, 500});
    ASSERT_NE(h, 0xFFFFFFFFu) << std::hex << lastStatus;
    ASSERT_FALSE(Windows(*a).front()->spathroad.empty());
    // The unit is remembered from the first road and compared after each move. No mirror is added
    // in this test, so the count is for this one window.
    const std::wstring unit = Windows(*a).front()->spathroad.front().dest.oid;
    ASSERT_EQ(roads.Held(unit), 1);
    // The second place lies on the other screen, from 2000 on, and the third is the starting place
    // again. All of them are on the same cube, so the unit must not change.
    for (const TVK_RECT to : {TVK_RECT{200, 100, 800, 400}, TVK_RECT{2000, 0, 1000, 500}, TVK_RECT{100, 0, 1000, 500}}) {
        auto move = std::make_shared<std::list<INNER_MOVE_WND_PARAM>>(1);
        move->front().handle = static_cast<int32_t>(h);
        move->front().rect = to;
        std::list<WndOpResultTreePtr> results;
        EXPECT_EQ(a->MoveWnd(user, move, results), MakeMasterResult(0)) << to.left;
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front()->status, MakeMasterResult(0)) << std::hex << results.front()->status;
        auto windows = Windows(*a);
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows.front()->rect, to);
        ASSERT_FALSE(windows.front()->spathroad.empty());
        EXPECT_EQ(windows.front()->spathroad.front().dest.oid, unit);
        // Each move takes the new road and gives the old one back, so the count returns to 1. A
        // road that was not given back would make it 2 after the first move.
        EXPECT_EQ(roads.Held(unit), 1) << to.left;
    }
    // Off the wall it stays where it was, its road held.
    auto off = std::make_shared<std::list<INNER_MOVE_WND_PARAM>>(1);
    off->front().handle = static_cast<int32_t>(h);
    // Left 4000 is beyond the wall's 3840 pixels. The refusal shows in the window's own result,
    // and neither the rectangle nor the road count may change.
    off->front().rect = {4000, 0, 100, 100};
    std::list<WndOpResultTreePtr> results;
    a->MoveWnd(user, off, results);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front()->status, MakeMasterResult(0x3010));
    EXPECT_EQ(Windows(*a).front()->rect, (TVK_RECT{100, 0, 1000, 500}));
    EXPECT_EQ(roads.Held(unit), 1);
}

TEST_F(Mirrors, CopiesDoNotPostAgainAndClosingACopyLeavesTheMaster)
{
    AddMirror();
    ASSERT_NE(OpenOn(*a, {0, 0, 1920, 1080}), 0xFFFFFFFFu) << std::hex << lastStatus;
    ASSERT_TRUE(Settle());
    auto copies = Windows(*b);
    ASSERT_EQ(copies.size(), 1u);
    // The copy opened on B was not repeated back onto A.
    EXPECT_EQ(Windows(*a).size(), 1u);
    // Closing works in one direction: a master takes its copies with it, a copy goes alone.
    WndSelection close;
    close.ids = {copies.front()->handle};
    std::list<WndOpResultTreePtr> results;
    b->CloseWnd(user, close, false, results);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Windows(*a).size(), 1u);
}

// A mode applied on a master wall repeats its change on the mirror wall: the
// copy of the window it closes goes, its new window gets a copy.
TEST_F(Mirrors, AModesClosesAndOpensAreRepeatedOnTheOtherWall)
{
    AddMirror();
    ASSERT_NE(OpenOn(*a, {100, 0, 1000, 500}), 0xFFFFFFFFu) << std::hex << lastStatus;
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Windows(*b).size(), 1u);

    MODE_RESOURCE mode;
    mode.oid = L"RT_MODE.mirrored";
    mode.wallid = L"A";
    // The mode closes windows of type WT_LSP, which is what OpenOn made, and then opens its own
    // window at 2000, 0 with another signal.
    mode.windows.closedwndtype = {WT_LSP};
    MODE_WINDOW w;
    w.type = WT_LSP;
    w.rect = {2000, 0, 800, 400};
    WND_SPATH_NODE n;
    n.src.oid = L"S2";
    n.src.type = RT_SIGNAL;
    w.spathroad.push_back(n);
    mode.windows.window.push_back(w);
    MODE_WND_OPRESULT<WndOpResultTreePtr> result;
    EXPECT_EQ(a->ApplyMode(user, mode, L"", L"", mode.windows, result, false), MakeMasterResult(0));
    EXPECT_EQ(result.close.size(), 1u);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Windows(*a).size(), 1u);
    auto copies = Windows(*b);
    // One window on B means that both halves were repeated. With the close missing there would be
    // two, and with the open missing the old rectangle or none.
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies.front()->rect, (TVK_RECT{2000, 0, 800, 400}));
    ASSERT_FALSE(copies.front()->spathroad.empty());
    EXPECT_EQ(copies.front()->spathroad.front().src.oid, L"S2");
}

TEST_F(Mirrors, WithoutUseWallMirrorNothingIsRepeated)
{
    AddMirror(false);
    // The mirror is applied but does not use the other wall. The master still gets its id from the
    // zone; only the copy is left out.
    ASSERT_NE(OpenOn(*a, {100, 0, 1000, 500}), 0xFFFFFFFFu);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Windows(*a).front()->mirrorId & kMaster, kMaster);
    EXPECT_TRUE(Windows(*b).empty());
}

TEST_F(Mirrors, AModePreviewsWindowIsNotRepeated)
{
    AddMirror();
    // The last argument sets flags[3], which marks the window as a mode's preview.
    ASSERT_NE(OpenOn(*a, {100, 0, 1000, 500}, L"S1", true), 0xFFFFFFFFu) << std::hex << lastStatus;
    ASSERT_TRUE(Settle());
    ASSERT_EQ(Windows(*a).size(), 1u);
    // The whole value is compared, because the value for no mirror id also has the master bit set.
    EXPECT_EQ(Windows(*a).front()->mirrorId, 0xFFFFFFFFu);
    EXPECT_TRUE(Windows(*b).empty());
}

TEST_F(Mirrors, ZoneCloseTakesOnlyCopies)
{
    // B's own window, opened before the mirror exists, has no mirror id.
    ASSERT_NE(OpenOn(*b, {2000, 0, 500, 500}), 0xFFFFFFFFu) << std::hex << lastStatus;
    AddMirror();
    ASSERT_NE(OpenOn(*a, {100, 0, 1000, 500}), 0xFFFFFFFFu);
    ASSERT_TRUE(Settle());
    // B now has its own window at 2000 and the copy at 100.
    ASSERT_EQ(Windows(*b).size(), 2u);

    // Names no windows, only the wall whose mirror is closed. The test reads B straight afterwards
    // without Settle, so it relies on the copies being closed when this call returns.
    Mgr().PostCloseWndTask(std::make_shared<INNER_ONLINE_USER_RESOURCE>(user), L"A", {}, true, false);
    auto left = Windows(*b);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front()->mirrorId, 0xFFFFFFFFu);
    EXPECT_EQ(left.front()->rect.left, 2000);
}

TEST_F(Mirrors, OptionPostWithoutItemsQueuesNothing)
{
    AddMirror();
    DEVICE_OPTION_VALUE option;
    Mgr().PostSetWndOptionTask(std::make_shared<INNER_ONLINE_USER_RESOURCE>(user), L"A", option, {});
    // A limit of 0 does not wait, so this is true only when nothing was queued.
    EXPECT_TRUE(Mgr().WaitIdle(0));
}

TEST_F(Mirrors, TwoWallsMirroringEachOtherChangeWindowsAtTheSameTime)
{
    AddMirror();
    // Each wall works on its own stretch: A from 0, B from 2000, with windows at most 500 wide.
    // The copies land on the same stretch of the other wall, 0 to 500 and 2000 to 2500, and so
    // never overlap that wall's own windows.
    auto work = [&](CWall &wall, int32_t x) {
        for (int i = 0; i < 25; ++i) {
            const uint32_t h = OpenOn(wall, {x, 0, 500, 500});
            // A round whose open fails has nothing to move or close and is skipped. The final
            // checks still hold, as only opened windows must go.
            if (h == 0xFFFFFFFFu)
                continue;
            auto move = std::make_shared<std::list<INNER_MOVE_WND_PARAM>>(1);
            move->front().handle = static_cast<int32_t>(h);
            move->front().rect = {x + 100, 100, 400, 400};
            std::list<WndOpResultTreePtr> results;
            wall.MoveWnd(user, move, results);
            WndSelection close;
            close.ids = {h};
            wall.CloseWnd(user, close, false, results);
        }
    };
    // The async policy is needed: with the default one the work may be deferred, and wait_for
    // would then never answer ready.
    auto one = std::async(std::launch::async, [&] { work(*a, 0); });
    auto two = std::async(std::launch::async, [&] { work(*b, 2000); });
    ASSERT_EQ(one.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    ASSERT_EQ(two.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // Both callers are done, but their last closes may still be queued for the other wall.
    ASSERT_TRUE(Settle());
    // Every master closed, so every copy went with it.
    EXPECT_TRUE(Windows(*a).empty());
    EXPECT_TRUE(Windows(*b).empty());
}

TEST(MirrorOutputParams, OneHopPerSignalToTheOutput)
{
    // Four nodes give two: the processor node is not a signal, and the second S1 is a repetition.
    // The destination X of the first is replaced by the output.
    std::list<WND_SPATH_NODE> road{Hop(L"S1", RT_SIGNAL, L"X"), Hop(L"P1", RT_PROCESSOR), Hop(L"S2", RT_SIGNAL),
                                   Hop(L"S1", RT_SIGNAL)};
    WndCreateParmInner p;
    // The parameter starts with leftovers of a wall window. Handle and steps must be reset, or the
    // output's window would be taken for the existing window 12 with a result already recorded.
    p.handle = 12;
    p.rect = {1, 2, 3, 4};
    p.groupid = L"g";
    p.steps.push_back({MakeMasterResult(5)});
    MakeMDeviceWndParam(road, 0x17, L"MD1", p);
    EXPECT_EQ(p.handle, -1);
    EXPECT_TRUE(p.steps.empty());
    EXPECT_EQ(p.type, WT_MDEVICE);
    EXPECT_EQ(p.mirrorId, 0x17);
    ASSERT_EQ(p.spathroad.size(), 2u);
    EXPECT_EQ(p.spathroad.front().src, road.front().src); // id, numbers and name kept
    EXPECT_EQ(p.spathroad.front().dest.oid, L"MD1");
    EXPECT_EQ(p.spathroad.front().dest.type, RT_MDEVICE);
    EXPECT_EQ(p.spathroad.back().src.oid, L"S2");
}

TEST(MirrorOutputParams, OnlyAWindowFillingItsZoneAndOnlyOutputsTheUserMayUse)
{
    // Two conditions are checked: the rectangle must equal the zone exactly, so 1079 instead of
    // 1080 gives no output, and the user's rights then choose among the zone's outputs. Mode 0
    // ignores the rights list, mode 1 keeps the outputs in it, and mode 2 gives none even when
    // both are listed.
    MIRROR_RECT_AND_MDEVICE zone;
    zone.zone = {0, 0, 3840, 1080};
    zone.mdevices = {L"MD1", L"MD2"};
    const std::list<WND_SPATH_NODE> road{Hop(L"S1", RT_SIGNAL)};
    struct Case {
        const char *what;
        int32_t rightsMode;
        std::set<std::wstring> rights;
        TVK_RECT rect;
        std::vector<std::wstring> outputs;
    };
    for (const Case &c : std::vector<Case>{
             {"fills the zone, every output", 0, {}, {0, 0, 3840, 1080}, {L"MD1", L"MD2"}},
             {"one pixel short", 0, {}, {0, 0, 3840, 1079}, {}},
             {"shifted", 0, {}, {1, 0, 3840, 1080}, {}},
             {"rights mode 1: his outputs only", 1, {L"MD2"}, {0, 0, 3840, 1080}, {L"MD2"}},
             {"rights mode 2: none", 2, {L"MD1", L"MD2"}, {0, 0, 3840, 1080}, {}},
         }) {
        INNER_ONLINE_USER_RESOURCE user{1};
        user.mdeviceoption = c.rightsMode;
        user.mdeviceRights = c.rights;
        std::list<WndCreateParmInner> out;
        AddMirrorMDeviceParams(user, zone, 3, c.rect, road, out);
        // Each parameter opens a window on one output, so its first node names that output. The
        // order is that of the zone's list.
        std::vector<std::wstring> outputs;
        for (const auto &p : out)
            outputs.push_back(p.spathroad.front().dest.oid);
        EXPECT_EQ(outputs, c.outputs) << c.what;
    }
}

TEST_F(Mirrors, AWindowFillingItsZoneOpensAndClosesOnTheOutputs)
{
    AddOutputMirror();
    const uint32_t h = OpenOn(*a, {0, 0, 1920, 1080});
    ASSERT_NE(h, 0xFFFFFFFFu) << std::hex << lastStatus;
    ASSERT_TRUE(Settle());
    auto masters = Windows(*a);
    ASSERT_EQ(masters.size(), 1u);
    // The outputs' windows carry the same id as the copy on B, so one master id finds them all
    // when it closes.
    const uint32_t copyId = masters.front()->mirrorId & ~kMaster;
    EXPECT_EQ(Windows(*b).size(), 1u);
    auto outputs = Windows(mdev->WndMgr());
    ASSERT_EQ(outputs.size(), 2u);
    std::set<std::wstring> devices;
    for (const auto &w : outputs) {
        EXPECT_EQ(w->type, WT_MDEVICE);
        EXPECT_EQ(w->mirrorId, copyId);
        ASSERT_FALSE(w->spathroad.empty());
        EXPECT_EQ(w->spathroad.front().src.oid, L"S1");
        // Collected in a set, so the order in which the outputs were opened does not matter.
        devices.insert(w->spathroad.front().dest.oid);
    }
    EXPECT_EQ(devices, (std::set<std::wstring>{L"MD1", L"MD2"}));

    // A window of the outputs' own, without a mirror id, stays when the master closes.
    std::list<WndCreateParmInner> own(1);
    own.front().type = WT_MDEVICE;
    own.front().spathroad.push_back(Hop(L"S5", RT_SIGNAL, L"MD3"));
    // Hop leaves the destination type unset, and an output window needs it to be a multi-device.
    own.front().spathroad.front().dest.type = RT_MDEVICE;
    std::list<WndOpResultTreePtr> results;
    // Opened directly on the multi-device manager, without a wall or a mirror, so it has no id
    // that ties it to the master.
    ASSERT_FALSE(ResultFailed(mdev->CreateWnd(user, own, results)));

    WndSelection close;
    close.ids = {h};
    results.clear();
    a->CloseWnd(user, close, false, results);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Windows(*b).empty());
    // Of three output windows the two copies are gone; the one with S5 remains.
    outputs = Windows(mdev->WndMgr());
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs.front()->spathroad.front().src.oid, L"S5");
}

TEST_F(Mirrors, OutputsServedWithoutUseWallMirrorAndNotForSmallerWindows)
{
    AddOutputMirror(false);
    // A quarter of the zone: it lies inside and is mirrored by id, but does not fill the zone, so
    // no output shows it.
    ASSERT_NE(OpenOn(*a, {0, 0, 960, 540}), 0xFFFFFFFFu);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Windows(mdev->WndMgr()).empty());

    ASSERT_NE(OpenOn(*a, {0, 0, 1920, 1080}), 0xFFFFFFFFu);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(Windows(*b).empty()); // the other wall is not used
    // One window for each of MD1 and MD2. The flag that keeps B empty has no say over the outputs.
    EXPECT_EQ(Windows(mdev->WndMgr()).size(), 2u);
}

} // namespace
