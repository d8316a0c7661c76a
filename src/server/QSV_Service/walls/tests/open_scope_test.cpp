// The open on window scopes, with the recording fake driver and a finder
// double that counts the uses of every device port as the finder does (a
// release of a port no road holds counts nothing): each new window's road is
// captured under its scope's owner, a refused creation gives its road back
// once, the windows of a mode preview close as scopes of their own, and a
// closing window its processor keeps holds its road while the new window
// that would have shared it fails.
#include "wall_env.h"
#include "wall_roads.h"
#include "wall_scope.h"

#include "fake_driver_env.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_SeekPath/SeekPath.h>

#include <plexa_os/Library.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <shared_mutex>
#include <vector>

using namespace qsv;
using namespace walltest;

namespace {

using walltest::codes::Code;

// P1's roads (signal S1 into input 5, S2 into input 6). Every port a road
// holds is counted; with `exclusive` an input takes one road at a time.
class CountingRoads final : public IWallRoads {
public:
    using Port = std::pair<std::wstring, uint32_t>;
    bool Ready() override { return true; }
    std::mutex &Lock() override { return m_lock; }
    TVKRESULT Find(const std::list<WallRoadSource> &sources, const std::set<std::wstring> &targets,
                   std::list<WND_SPATH_NODE> &road) override
    {
        std::list<WND_SPATH_NODE> found;
        const TVKRESULT r = p1.Find(sources, targets, found);
        if (ResultFailed(r))
            return r;
        if (exclusive && Uses(L"P1", found.back().dest.channel) > 0)
            return MakeMasterResult(0x3007);
        road.splice(road.end(), found);
        return r;
    }
    TVKRESULT Capture(const std::list<WND_SPATH_NODE> &road) override
    {
        captureOwners.push_back(L"-");
        for (const auto &n : road)
            ++uses[{n.dest.oid, n.dest.channel}];
        return MakeMasterResult(0);
    }
    TVKRESULT Release(std::list<WND_SPATH_NODE> &road) override
    {
        releaseOwners.push_back(L"-");
        for (const auto &n : road)
            if (int &u = uses[{n.dest.oid, n.dest.channel}]; u > 0)
                --u;
        return MakeMasterResult(0);
    }
    TVKRESULT CaptureFor(const std::list<WND_SPATH_NODE> &road, const SPathOwner *owner) override
    {
        Capture(road);
        captureOwners.back() = Name(owner);
        return MakeMasterResult(0);
    }
    TVKRESULT ReleaseFor(std::list<WND_SPATH_NODE> &road, const SPathOwner *owner) override
    {
        Release(road);
        releaseOwners.back() = Name(owner);
        return MakeMasterResult(0);
    }
    int DeviceRefCount(const std::wstring &) override { return 0; }

    int Uses(const std::wstring &device, uint32_t port) const
    {
        auto it = uses.find({device, port});
        return it == uses.end() ? 0 : it->second;
    }
    bool AllFree() const
    {
        return std::all_of(uses.begin(), uses.end(), [](const auto &u) { return u.second == 0; });
    }

    P1Roads p1; // its roads (and their signal output), not its counts
    std::map<Port, int> uses;
    bool exclusive = false;
    // Per capture and release, in order: the owner's window id, "-" without one.
    std::vector<std::wstring> captureOwners;
    std::vector<std::wstring> releaseOwners;

private:
    static std::wstring Name(const SPathOwner *owner)
    {
        return owner && owner->id && owner->collector ? *owner->id : L"-";
    }
    std::mutex m_lock;
};

class OpenScopes : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        const std::string error =
            StartP1Wall(*this, m_lib, driver, roads, {Processor(L"P1", L"FAKE MODEL", 1, 2), P1Wall(L"W")}, L"W", wall);
        ASSERT_TRUE(error.empty()) << error;
        walls->Option(L"CloseWndDelay")->ApplyValue(L"0");
        StoreSignals({L"S1", L"S2"});
        driver->Clear();
        user.name = L"op";
    }
    void TearDown() override
    {
        driver->entryResults.clear();
        driver->optionNames.clear();
        SetWallRoads(nullptr);
    }

    WndCreateParmInner Param(TVK_RECT rect, const std::wstring &signal, bool preview = false)
    {
        WndCreateParmInner p;
        p.index = m_index++;
        p.type = WT_DSP;
        p.rect = rect;
        p.flags[3] = preview ? 1 : 0;
        WND_SPATH_NODE n;
        n.src.oid = signal;
        n.src.type = RT_SIGNAL;
        p.spathroad.push_back(n);
        return p;
    }
    // Opens one window; its result (status and id).
    WndOpResultTreePtr Open(WndCreateParmInner param, const WndSelection &closing = {})
    {
        std::list<WndCreateParmInner> params{std::move(param)};
        std::list<WndOpResultTreePtr> results;
        wall->OpenWnd(user, params, closing, results);
        EXPECT_EQ(results.size(), 1u);
        return results.empty() ? std::make_unique<WndOpResultTree>() : std::move(results.front());
    }
    std::set<uint32_t> OnWall()
    {
        std::set<uint32_t> ids;
        std::shared_lock l(wall->WndMgr().Lock());
        for (const auto &w : wall->WndMgr().Windows())
            ids.insert(w->handle);
        return ids;
    }
    void CloseAll()
    {
        WndSelection all;
        all.ids = OnWall();
        std::list<WndOpResultTreePtr> closed;
        wall->CloseWnd(user, all, true, closed);
    }
    size_t CallCount(const std::wstring &prefix) { return driver->Count(prefix); }

    CountingRoads roads;
    FakeDriverState *driver = nullptr;
    std::shared_ptr<CWall> wall;
    INNER_ONLINE_USER_RESOURCE user{1};

private:
    plexa::os::SharedLibrary m_lib;
    uint32_t m_index = 0;
};

} // namespace

// A window the processor refuses gives its road back once: the window that
// shares its input keeps its use, and when that one closes too every use is
// back at 0.
TEST_F(OpenScopes, AFailedCreationLeavesEveryUseCountAtZero)
{
    const auto first = Open(Param({0, 0, 100, 100}, L"S1"));
    ASSERT_EQ(first->status, Code(0));
    EXPECT_EQ(roads.Uses(L"P1", 5), 1);
    // The new window's road was captured under its scope (made before the
    // window has its id).
    ASSERT_EQ(roads.captureOwners.size(), 1u);
    EXPECT_NE(roads.captureOwners.front(), L"-");

    driver->entryResults[L"CreateProcessorWnd"] = MakeDriverResult(0x2001);
    const auto refused = Open(Param({200, 0, 100, 100}, L"S1"));
    EXPECT_TRUE(ResultFailed(refused->status));
    EXPECT_EQ(roads.captureOwners.size(), 2u);
    EXPECT_EQ(roads.releaseOwners.size(), 1u) << "the refused road is given back once";
    EXPECT_EQ(roads.Uses(L"P1", 5), 1) << "the open window keeps its use";
    EXPECT_EQ(OnWall(), std::set<uint32_t>{first->handle});

    driver->entryResults.clear();
    CloseAll();
    EXPECT_TRUE(OnWall().empty());
    EXPECT_TRUE(roads.AllFree());
    EXPECT_EQ(roads.captureOwners.size(), roads.releaseOwners.size());
}

// The windows a mode preview left close as scopes of their own: the road is
// given back under the window's owner and the window is announced closed;
// one its processor keeps goes back on the wall with its road, and the new
// window that would share that road fails without being created.
TEST_F(OpenScopes, TheWindowsOfAModePreviewCloseAsScopesOfTheirOwn)
{
    const auto preview = Open(Param({0, 0, 100, 100}, L"S2", true));
    ASSERT_EQ(preview->status, Code(0));
    roads.releaseOwners.clear();
    {
        MessageCapture capture;
        const auto opened = Open(Param({200, 0, 100, 100}, L"S1"));
        EXPECT_EQ(opened->status, Code(0));
        EXPECT_EQ(roads.releaseOwners, std::vector<std::wstring>{std::to_wstring(preview->handle)});
        size_t closes = 0;
        for (auto &m : capture.Take())
            if (auto *c = dynamic_cast<MSG_CLOSE_WND *>(m.get()))
                closes += c->handle == preview->handle;
        EXPECT_EQ(closes, 1u);
        EXPECT_EQ(OnWall(), std::set<uint32_t>{opened->handle});
        EXPECT_EQ(roads.Uses(L"P1", 6), 0);
    }
    CloseAll();

    // The processor keeps the preview window.
    const auto kept = Open(Param({0, 0, 100, 100}, L"S2", true));
    ASSERT_EQ(kept->status, Code(0));
    driver->Clear();
    driver->entryResults[L"CloseProcessorWnd"] = MakeDriverResult(0x2001);
    MessageCapture capture;
    const auto blocked = Open(Param({200, 0, 100, 100}, L"S2"));
    EXPECT_EQ(blocked->status, Code(0x3007));
    EXPECT_EQ(CallCount(L"CreateProcessorWnd"), 0u);
    EXPECT_EQ(OnWall(), std::set<uint32_t>{kept->handle});
    EXPECT_EQ(roads.Uses(L"P1", 6), 1) << "the kept window holds its road, nobody else";
    EXPECT_TRUE(capture.Take().empty());
}

// A mode preview's window whose close the processor lost with the batch's
// end is still shown there: like one whose close was refused, it goes back
// on the wall with its road, nothing announces it closed, and the new
// window that would share that road fails without being created.
TEST_F(OpenScopes, APreviewWindowWhoseCloseTheBatchLostStaysOnTheWall)
{
    const auto kept = Open(Param({0, 0, 100, 100}, L"S2", true));
    ASSERT_EQ(kept->status, Code(0));
    driver->Clear();
    driver->entryResults[L"EndBatch"] = MakeDriverResult(0x1010);
    MessageCapture capture;
    const auto blocked = Open(Param({200, 0, 100, 100}, L"S2"));
    EXPECT_EQ(blocked->status, Code(0x3007));
    EXPECT_EQ(CallCount(L"CloseProcessorWnd"), 1u);
    EXPECT_EQ(CallCount(L"CreateProcessorWnd"), 0u);
    EXPECT_EQ(OnWall(), std::set<uint32_t>{kept->handle});
    EXPECT_EQ(roads.Uses(L"P1", 6), 1) << "the kept window holds its road, nobody else";
    EXPECT_TRUE(capture.Take().empty());
    driver->entryResults.clear();
}

// A window taken over by pre-emption that its processor does not close stays
// on the wall with its road; the new window that took that road fails
// before it is created, so no input is held twice.
TEST_F(OpenScopes, ATakenOverWindowThatStaysKeepsItsRoadAndTheNewWindowFails)
{
    roads.exclusive = true;
    walls->Option(L"PREEMPTIVE")->ApplyValue(L"true");
    const auto first = Open(Param({0, 0, 100, 100}, L"S1"));
    ASSERT_EQ(first->status, Code(0));
    driver->Clear();
    driver->entryResults[L"CloseProcessorWnd"] = MakeDriverResult(0x2001);
    const auto next = Open(Param({400, 0, 100, 100}, L"S1"));
    EXPECT_EQ(next->status, Code(0x3007));
    EXPECT_EQ(CallCount(L"CloseProcessorWnd"), 1u);
    EXPECT_EQ(CallCount(L"CreateProcessorWnd"), 0u);
    EXPECT_EQ(OnWall(), std::set<uint32_t>{first->handle});
    EXPECT_EQ(roads.Uses(L"P1", 5), 1);
    // The window given up released its road under a scope of its own, and
    // every capture and release was made for some window's scope.
    const std::wstring firstId = std::to_wstring(first->handle);
    EXPECT_NE(std::find(roads.releaseOwners.begin(), roads.releaseOwners.end(), firstId), roads.releaseOwners.end());
    EXPECT_EQ(std::count(roads.releaseOwners.begin(), roads.releaseOwners.end(), L"-"), 0);
    EXPECT_EQ(std::count(roads.captureOwners.begin(), roads.captureOwners.end(), L"-"), 0);

    // Once the processor lets the window go, the new one takes its place.
    driver->entryResults.clear();
    const auto again = Open(Param({400, 0, 100, 100}, L"S1"));
    EXPECT_EQ(again->status, Code(0));
    EXPECT_EQ(OnWall(), std::set<uint32_t>{again->handle});
    EXPECT_EQ(roads.Uses(L"P1", 5), 1);
}

// Windows closed by pre-emption displace like those a request closes: the
// devices that take the pause set pause around the close and the creation.
TEST_F(OpenScopes, AWindowClosedByPreemptionPausesTheDevices)
{
    roads.exclusive = true;
    walls->Option(L"PREEMPTIVE")->ApplyValue(L"true");
    driver->optionNames = {L"bPause"};
    ASSERT_EQ(Open(Param({0, 0, 100, 100}, L"S1"))->status, Code(0));
    driver->Clear();
    EXPECT_EQ(Open(Param({400, 0, 100, 100}, L"S1"))->status, Code(0));
    auto calls = driver->Calls();
    auto at = [&](const std::wstring &part) {
        return std::find_if(calls.begin(), calls.end(),
                            [&](const std::wstring &c) { return c.find(part) != std::wstring::npos; }) -
               calls.begin();
    };
    const auto end = static_cast<std::ptrdiff_t>(calls.size());
    const auto pause = at(L"list=[bPause=1,bClose=1,bNoOperate=0,");
    const auto resume = at(L"list=[bPause=0,bClose=0,bNoOperate=1,");
    ASSERT_NE(pause, end);
    ASSERT_NE(resume, end);
    EXPECT_LT(pause, at(L"CloseProcessorWnd"));
    EXPECT_LT(pause, at(L"CreateProcessorWnd"));
    EXPECT_GT(resume, at(L"CreateProcessorWnd"));
}

// A new application window the processor refuses to show in the window it
// was to take over gives its road back once; the old window closes after
// all, and every use is back at 0.
TEST_F(OpenScopes, ARefusedTakeOverGivesItsRoadBackOnceAndTheOldWindowCloses)
{
    roads.p1.output = 18; // APP
    wall = AddP1ApplicationWall();
    ASSERT_TRUE(wall);
    driver->optionNames = {L"ReplaceAppWnd"};
    auto app = [&](const std::wstring &signal) {
        auto p = Param({0, 0, 400, 300}, signal);
        p.type = WT_DAP;
        return p;
    };
    const auto old = Open(app(L"S1"));
    ASSERT_EQ(old->status, Code(0));
    driver->Clear();
    driver->entryResults[L"ReplaceProcessorWnd"] = MakeDriverResult(0x2001);
    WndSelection closing;
    closing.ids = {old->handle};
    const auto refused = Open(app(L"S2"), closing);
    EXPECT_TRUE(ResultFailed(refused->status));
    EXPECT_EQ(CallCount(L"ReplaceProcessorWnd"), 1u);
    EXPECT_EQ(CallCount(L"CloseProcessorWnd"), 1u) << "the old window closes after all";
    EXPECT_TRUE(OnWall().empty());
    EXPECT_TRUE(roads.AllFree());
    EXPECT_EQ(roads.releaseOwners.size(), roads.captureOwners.size()) << "each road given back once";
}

// The judgement of an opened scope gives a failed window's road back under
// the scope's owner; a scope whose window the creation dropped (its road
// given back there) fails and gives nothing back again.
TEST(OpenScopeSteps, AFailedScopeGivesItsRoadBackOnlyWhileItHoldsItsWindow)
{
    auto make = [](bool window) {
        auto tree = std::make_unique<WndOpResultTree>();
        tree->status = Code(0);
        OpStatTree refused;
        refused.status = MakeDriverResult(0x1007);
        tree->statustree.push_back(refused);
        WndPtr w;
        if (window) {
            w = std::make_shared<INNER_TVK_WINDOW>();
            w->handle = 41;
            w->spathroad.emplace_back();
        }
        return std::make_unique<WndScopedNew>(w, std::move(tree));
    };
    for (bool window : {true, false}) {
        SCOPED_TRACE(window ? "holding its window" : "window dropped");
        CountingRoads roads;
        WndScopeList ok, failed;
        ClassifyOpenResult(make(window), ok, failed, false, roads);
        EXPECT_TRUE(ok.empty());
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_TRUE(ResultFailed(failed.front()->result->status));
        EXPECT_EQ(roads.releaseOwners, window ? std::vector<std::wstring>{L"41"} : std::vector<std::wstring>{});
    }
    // A dropped window is never a success, whatever its answers say.
    CountingRoads roads;
    WndScopeList ok, failed;
    auto offline = std::make_unique<WndScopedNew>(nullptr, std::make_unique<WndOpResultTree>());
    ClassifyOpenResult(std::move(offline), ok, failed, true, roads);
    EXPECT_TRUE(ok.empty());
    EXPECT_EQ(failed.size(), 1u);
}

// An application window handed over in place on a device that takes the
// pause set keeps its processor window there: the device pauses without
// closing its windows ("bClose" 0), then the displaced window on it closes,
// the hand-over runs and the device resumes. A device that takes no pause
// set hears none of it.
TEST_F(OpenScopes, AHandOverOnAPausedDevicePausesItWithoutItsClose)
{
    roads.p1.output = 18; // APP
    wall = AddP1ApplicationWall();
    ASSERT_TRUE(wall);
    auto app = [&](const std::wstring &signal, TVK_RECT rect) {
        auto p = Param(rect, signal);
        p.type = WT_DAP;
        return p;
    };
    for (const bool pauses : {true, false}) {
        SCOPED_TRACE(pauses ? "the driver takes the pause set" : "it takes none");
        driver->optionNames = {L"ReplaceAppWnd"};
        if (pauses)
            driver->optionNames.push_back(L"bPause");
        const auto old = Open(app(L"S1", {0, 0, 400, 300}));
        const auto other = Open(app(L"S2", {1920, 0, 400, 300}));
        ASSERT_EQ(old->status, Code(0));
        ASSERT_EQ(other->status, Code(0));
        driver->Clear();
        WndSelection closing;
        closing.ids = {old->handle, other->handle};
        const auto handed = Open(app(L"S2", {0, 0, 400, 300}), closing);
        ASSERT_EQ(handed->status, Code(0));
        EXPECT_EQ(handed->handle, old->handle) << "taken over in place";
        EXPECT_EQ(OnWall(), std::set<uint32_t>{old->handle});

        const auto calls = driver->Calls();
        std::vector<std::wstring> sets;
        for (const auto &c : calls)
            if (c.rfind(L"DllSetWndProperty key=P1 id=4294967295", 0) == 0)
                sets.push_back(c.substr(c.find(L"list=[")));
        auto at = [&](const std::wstring &part) {
            return std::find_if(calls.begin(), calls.end(),
                                [&](const std::wstring &c) { return c.find(part) != std::wstring::npos; }) -
                   calls.begin();
        };
        if (!pauses) {
            EXPECT_TRUE(sets.empty());
            CloseAll();
            continue;
        }
        ASSERT_EQ(sets.size(), 2u);
        EXPECT_EQ(sets[0].rfind(L"list=[bPause=1,bClose=0,bNoOperate=0,systemId=,", 0), 0u) << sets[0];
        EXPECT_EQ(sets[1].rfind(L"list=[bPause=0,bClose=0,bNoOperate=1,systemId=,", 0), 0u) << sets[1];
        const auto pause = at(L"list=[bPause=1,bClose=0,");
        const auto resume = at(L"list=[bPause=0,bClose=0,bNoOperate=1,");
        EXPECT_LT(pause, at(L"CloseProcessorWnd"));
        EXPECT_LT(pause, at(L"ReplaceProcessorWnd"));
        EXPECT_GT(resume, at(L"ReplaceProcessorWnd"));
        EXPECT_GT(resume, at(L"CloseProcessorWnd"));
        CloseAll();
    }
}

// On a wall whose first display unit is driven through a Parvo protocol
// the windows that would make room close only after the new ones are
// created; elsewhere they close before. Either way they leave the wall.
TEST_F(OpenScopes, AParvoWallCreatesBeforeItClosesTheWindowsInTheWay)
{
    auto cube = Cube(L"C1");
    cube->model = PARVO_345;
    auto record = P1Wall(L"PW");
    record->lsp = {WALL_CELL_ENTRY{L"C1", {0, 0}}};
    Add({cube, record});
    for (const bool parvo : {false, true}) {
        SCOPED_TRACE(parvo ? "Parvo wall" : "plain wall");
        wall = walls->FindWall(parvo ? L"PW" : L"W");
        ASSERT_TRUE(wall);
        ASSERT_EQ(wall->HasParvoOutput(), parvo);
        const auto old = Open(Param({0, 0, 100, 100}, L"S1"));
        ASSERT_EQ(old->status, Code(0));
        driver->Clear();
        WndSelection closing;
        closing.ids = {old->handle};
        // The same input: the old window is in the new one's way.
        const auto next = Open(Param({0, 0, 100, 100}, L"S1"), closing);
        ASSERT_EQ(next->status, Code(0));
        EXPECT_EQ(OnWall(), std::set<uint32_t>{next->handle});
        EXPECT_EQ(CallCount(L"CloseProcessorWnd"), 1u);
        const auto calls = driver->Calls();
        auto at = [&](const wchar_t *prefix) {
            return std::find_if(calls.begin(), calls.end(), [&](const auto &c) { return c.rfind(prefix, 0) == 0; });
        };
        ASSERT_NE(at(L"CreateProcessorWnd"), calls.end());
        EXPECT_EQ(at(L"CreateProcessorWnd") < at(L"CloseProcessorWnd"), parvo);
        CloseAll();
    }
}

// A wall has a list-one output when one of its display units (any, not
// only the first) is of a KXL-family model; the test is a case-sensitive
// part of the model text.
TEST_F(OpenScopes, AWallHasAListOneOutputWhenAUnitIsOfTheKxlFamily)
{
    struct Case {
        const char *id;
        std::vector<std::wstring> models;
        bool listOne;
    } cases[] = {
        {"LA", {}, false},
        {"LB", {L"CUBE-MODEL"}, false},
        {"LC", {L"KXL-X2DL+II(21)"}, true},
        {"LD", {L"CUBE-MODEL", L"L-ZR4603(KXL2)"}, true},
        {"LE", {L"maker KXL-H2DL rev 2"}, true},
        {"LF", {L"kxl-x2"}, false},
        {"LG", {L"L-ZR4603"}, false},
        {"LH", {PARVO_345}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        const std::wstring id(c.id, c.id + std::strlen(c.id));
        auto record = Wall(id, 1, static_cast<uint32_t>(std::max<size_t>(c.models.size(), 1)));
        TVK_RESOURCE_LIST records;
        uint32_t x = 0;
        for (const auto &model : c.models) {
            auto cube = Cube(id + L"C" + std::to_wstring(x));
            cube->model = model;
            record->lsp.push_back(WALL_CELL_ENTRY{cube->oid, {x++, 0}});
            records.push_back(cube);
        }
        records.push_back(record);
        Add(records);
        auto w = walls->FindWall(id);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->HasListOneOutput(), c.listOne);
    }
}
