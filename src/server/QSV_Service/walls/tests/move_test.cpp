// Changing open windows with the recording fake driver and a scripted road
// finder, on a wall of two cells, each shown by a processor of its own:
// moves (the driver calls of a move on one processor and across processors,
// the split window and its image switch-over, the refusals of the plan and
// the restore when a road or a processor fails) and window options (the
// processors reached, the style flags kept in step), replaced signals and
// the polling of windows on the wall; device options of the wall.
#include "manual_clock.h"
#include "wall_env.h"
#include "wall_roads.h"
#include "wnd_checks.h"
#include "wnd_road_hops.h"
#include "wnd_options.h"
#include "wall_wnd_polling.h"
#include "device_wait_gate.h"
#include "test_controllers.h"

#include <QSV_ServiceCodecs/OptionRecords.h>
#include <QSV_ServiceCodecs/WindowRequests.h>

#include "fake_driver_env.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/ProcessorMgr.h>
#include "sys_opt_mgr.h"

#include <QSV_SeekPath/SeekPath.h>

#include <plexa_os/Library.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>

using namespace qsv;
using namespace walltest;
namespace fs = std::filesystem;

namespace {

using walltest::codes::Code;

// A road node from a signal to a device's input.
WND_SPATH_NODE SignalNode(const std::wstring &signal, const std::wstring &device, int32_t deviceType, uint32_t input)
{
    WND_SPATH_NODE n;
    n.src.oid = signal;
    n.src.type = RT_SIGNAL;
    n.dest.oid = device;
    n.dest.type = deviceType;
    n.dest.channel = input;
    return n;
}

// Answers a search with one node per target processor (input 5), unless
// the target is blocked; keeps the balance of captures and releases.
class ScriptedRoads final : public IWallRoads {
public:
    bool Ready() override { return true; }
    std::mutex &Lock() override { return m_lock; }
    TVKRESULT Find(const std::list<WallRoadSource> &sources, const std::set<std::wstring> &targets,
                   std::list<WND_SPATH_NODE> &road) override
    {
        ++finds;
        if (sources.empty())
            return Code(0x3003);
        for (const auto &src : sources)
            askedFrom.push_back(src.id + L":" + std::to_wstring(src.port) + (src.inport ? L":in" : L":out"));
        if (blockedSources.count(sources.front().id))
            return Code(0x3007);
        if (auto u = unreachable.find(sources.front().id); u != unreachable.end())
            return u->second;
        for (const auto &t : targets) {
            if (blocked.count(t) || (exclusive && held[t] > 0))
                return Code(0x3007);
            WND_SPATH_NODE n;
            n.src.oid = sources.front().id;
            n.src.type = RT_SIGNAL;
            n.dest.oid = t;
            n.dest.type = RT_PROCESSOR;
            auto other = inputOf.find(sources.front().id);
            n.dest.channel = other == inputOf.end() ? 5 : other->second;
            n.dest.channeloutput = output;
            const auto &hops = sources.front().inport ? viaFromInport : via;
            if (auto v = hops.find(t); v != hops.end())
                n.routing.insert(n.routing.end(), v->second.begin(), v->second.end());
            road.push_back(n);
        }
        return Code(0);
    }
    TVKRESULT Capture(const std::list<WND_SPATH_NODE> &road) override
    {
        for (const auto &n : road)
            ++held[n.dest.oid];
        return Code(0);
    }
    TVKRESULT Release(std::list<WND_SPATH_NODE> &road) override
    {
        for (const auto &n : road)
            --held[n.dest.oid];
        return Code(0);
    }
    int DeviceRefCount(const std::wstring &id) override { return held[id]; }
    TVKRESULT CaptureFor(const std::list<WND_SPATH_NODE> &road, const SPathOwner *owner) override
    {
        if (owner && owner->id)
            owners.insert(*owner->id);
        return Capture(road);
    }
    TVKRESULT ReleaseFor(std::list<WND_SPATH_NODE> &road, const SPathOwner *owner) override
    {
        if (owner && owner->id)
            owners.insert(*owner->id);
        return Release(road);
    }
    // A road from the source to the input port asked for.
    TVKRESULT FindToInport(const WallRoadSource &source, const std::wstring &target, uint32_t port,
                           std::list<WND_SPATH_NODE> &road) override
    {
        if (blockedSources.count(source.id))
            return Code(0x3007);
        askedInports.insert({target, port});
        road.push_back(SignalNode(source.id, target, RT_CUBE, port));
        if (auto v = viaToInport.find(target); v != viaToInport.end())
            road.back().routing = v->second;
        return Code(0);
    }
    TVKRESULT ReplaceIpVideoPicture(const std::wstring &url, const std::wstring &picture, uint32_t channel,
                                    const std::wstring &proxy) override
    {
        pictures.push_back(url + L"|" + picture + L"|" + std::to_wstring(channel) + L"|" + proxy);
        return pictureResult;
    }
    std::set<std::wstring> owners; // the scopes' owners named with captures and releases
    std::set<std::pair<std::wstring, uint32_t>> askedInports;
    std::vector<std::wstring> pictures; // picture exchanges asked for: "url|picture|channel|proxy"
    TVKRESULT pictureResult = Code(0);
    std::set<std::wstring> blocked;
    std::set<std::wstring> blockedSources;
    // Sources no road leads from, with the finder's answer.
    std::map<std::wstring, TVKRESULT> unreachable;
    bool exclusive = false; // a processor a held road enters takes no second one
    std::map<std::wstring, int> held; // captured roads per processor
    int finds = 0;
    int32_t output = 1; // the signal output of the processors' inputs
    std::map<std::wstring, uint32_t> inputOf; // sources on another input than 5
    std::map<std::wstring, std::list<WND_SPATH_ROUTE>> via; // hops of the roads found to a processor
    // The same for a search from a device's input port (a moved road's
    // source), and the sources asked for: "id:port:in|out".
    std::map<std::wstring, std::list<WND_SPATH_ROUTE>> viaFromInport;
    std::vector<std::wstring> askedFrom;
    // The hops of the roads found to a device's input port, by device.
    std::map<std::wstring, std::list<WND_SPATH_ROUTE>> viaToInport;

private:
    std::mutex m_lock;
};

class Move : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        const std::string error = StartFakeProcessorP1(dir, m_lib, driver);
        ASSERT_TRUE(error.empty()) << error;
        CProcessorMgr::GetInstance().AddProcessor(L"P2", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=1");
        SetWallRoads(&roads);

        auto w = Wall(L"W", 1, 2);
        w->pro = {ProEntry(L"P1", {0, 0}, {0, 0}), ProEntry(L"P2", {1, 0}, {1, 0})};
        Add({Processor(L"P1", L"FAKE MODEL", 1, 1), Processor(L"P2", L"FAKE MODEL", 1, 1), w});
        // "S-none" is stored, but the finder finds no road for it.
        StoreSignals({L"S1", L"S2", L"S3", L"S4", L"S-other", L"S-none"});
        wall = walls->FindWall(L"W");
        ASSERT_TRUE(wall);
        user.name = L"op";
    }
    void TearDown() override { SetWallRoads(nullptr); }

    // Opens a window from the signal; its id.
    uint32_t Open(TVK_RECT rect, uint32_t style = 0x80000000u)
    {
        std::list<WndCreateParmInner> params(1);
        WndCreateParmInner &p = params.back();
        p.type = WT_DSP;
        p.rect = rect;
        p.style = style;
        WND_SPATH_NODE n;
        n.src.oid = L"S1";
        n.src.type = RT_SIGNAL;
        p.spathroad.push_back(n);
        std::list<WndOpResultTreePtr> results;
        wall->OpenWnd(user, params, WndSelection{}, results);
        EXPECT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front()->status, Code(0));
        return results.front()->handle;
    }
    static INNER_MOVE_WND_PARAM Entry(int32_t handle, TVK_RECT rect)
    {
        INNER_MOVE_WND_PARAM e;
        e.handle = handle;
        e.rect = rect;
        return e;
    }
    // Moves; the statuses by window id (the answers themselves in trees).
    std::map<uint32_t, uint64_t> MoveWnds(std::list<INNER_MOVE_WND_PARAM> entries, TVKRESULT *overall = nullptr,
                                          std::list<WndOpResultTreePtr> *trees = nullptr)
    {
        auto request = std::make_shared<std::list<INNER_MOVE_WND_PARAM>>(std::move(entries));
        std::list<WndOpResultTreePtr> results;
        TVKRESULT r = wall->MoveWnd(user, request, results);
        if (overall)
            *overall = r;
        std::map<uint32_t, uint64_t> out;
        for (auto &t : results)
            out[t->handle] = t->status;
        lastRequest = request;
        if (trees)
            *trees = std::move(results);
        return out;
    }
    // A replace request of one entry: the window gets the signal.
    static std::list<INNER_REPLACED_WND_PARAM> ReplaceBy(uint32_t id, const std::wstring &signal)
    {
        std::list<INNER_REPLACED_WND_PARAM> request(1);
        request.back().handle = static_cast<int32_t>(id);
        WND_SPATH_NODE n;
        n.src.oid = signal;
        n.src.type = RT_SIGNAL;
        request.back().spathroad.push_back(n);
        return request;
    }
    WndPtr Find(uint32_t id)
    {
        std::shared_lock l(wall->WndMgr().Lock());
        return wall->WndMgr().FindWnd(id);
    }
    std::vector<std::wstring> CallsStarting(const std::wstring &prefix)
    {
        std::vector<std::wstring> out;
        for (const auto &c : driver->Calls())
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }
    template <class M> static size_t CountOf(const std::vector<std::shared_ptr<TVKMSG>> &msgs)
    {
        return std::count_if(msgs.begin(), msgs.end(), [](const auto &m) { return dynamic_cast<M *>(m.get()); });
    }

    ScriptedRoads roads;
    FakeDriverState *driver = nullptr;
    std::shared_ptr<CWall> wall;
    INNER_ONLINE_USER_RESOURCE user{1};
    std::shared_ptr<std::list<INNER_MOVE_WND_PARAM>> lastRequest;

private:
    plexa::os::SharedLibrary m_lib;
};

bool SameRect(const TVK_RECT &a, const TVK_RECT &b)
{
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

TEST_F(Move, AMoveOnItsProcessorMovesTheWindowThereAndAnnouncesIt)
{
    const uint32_t id = Open({0, 0, 960, 540});
    const int32_t procId = Find(id)->deviceWndId;
    driver->Clear();
    MessageCapture capture;
    TVKRESULT overall = 0;
    EXPECT_EQ(MoveWnds({Entry(id, {100, 100, 800, 400})}, &overall), (std::map<uint32_t, uint64_t>{{id, Code(0)}}));
    EXPECT_EQ(overall, Code(0));
    auto moves = CallsStarting(L"MoveProcessorWnd key=P1");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_NE(moves.front().find(L"id=" + std::to_wstring(procId)), std::wstring::npos) << moves.front();
    EXPECT_NE(moves.front().find(L"rect=100,100,900,500"), std::wstring::npos) << moves.front();
    // The processor keeps showing the window's input.
    EXPECT_NE(moves.front().find(L"CollectChannel=5"), std::wstring::npos) << moves.front();
    EXPECT_TRUE(CallsStarting(L"CloseProcessorWnd").empty());
    EXPECT_TRUE(CallsStarting(L"CreateProcessorWnd").empty());
    // Not a split window: no image switch-over.
    EXPECT_TRUE(CallsStarting(L"SetWindowOption").empty());
    EXPECT_TRUE(SameRect(Find(id)->rect, {100, 100, 800, 400}));
    EXPECT_EQ(roads.held[L"P1"], 1);
    auto msgs = capture.Take();
    ASSERT_EQ(msgs.size(), 1u);
    auto *move = dynamic_cast<MSG_MOVE_WND *>(msgs.front().get());
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->handle, id);
    EXPECT_TRUE(SameRect(move->wndrect, {100, 100, 800, 400}));
}

// The finder's lock is every wall's. A move finds and takes its new road
// under it, then lets go while its processor moves the window when neither
// road has a routing hop, so another wall is not held up by this wall's
// processor; a road through a matrix keeps it (another road could take the
// matrix's output over first). A processor
// that refuses the move gets the old road taken again under it.
TEST_F(Move, AMovingProcessorHoldsUpOtherWallsOnlyForARoadThroughAnotherDevice)
{
    CProcessorMgr::GetInstance().AddProcessor(L"M1", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=1");
    const TVKRESULT refusal = MakeDriverResult(0x4009);
    struct Case {
        const char *what;
        std::list<WND_SPATH_ROUTE> via; // the hops of both roads
        bool refused;
        bool held;
    } cases[] = {
        {"a road into the processor", {}, false, false},
        {"a road into the processor, the move refused", {}, true, false},
        {"a road through a matrix", {RouteHop(L"M1", RT_MATRIX, 1, 1, 7)}, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        roads.via[L"P1"] = c.via;
        const uint32_t id = Open({0, 0, 960, 540});
        {
            std::lock_guard l(driver->lock);
            driver->gatedEntry = L"MoveProcessorWnd";
            if (c.refused)
                driver->nextResults[L"MoveProcessorWnd"] = {refusal};
        }
        {
            std::lock_guard g(driver->gateLock);
            driver->gateOpen = false;
        }
        auto moving = std::async(std::launch::async, [&] { return MoveWnds({Entry(id, {100, 0, 800, 500})}); });
        const bool inMove = driver->AwaitGated(10000);
        bool taken = false;
        if (inMove) {
            taken = !roads.Lock().try_lock();
            if (!taken)
                roads.Lock().unlock();
        }
        driver->OpenGate();
        const auto statuses = moving.get();
        {
            std::lock_guard l(driver->lock);
            driver->gatedEntry.clear();
            driver->nextResults.clear();
        }
        ASSERT_TRUE(inMove);
        EXPECT_EQ(taken, c.held);
        ASSERT_EQ(statuses.size(), 1u);
        EXPECT_EQ(statuses.begin()->second == Code(0), !c.refused);
        const WndPtr w = Find(id);
        ASSERT_TRUE(w);
        EXPECT_TRUE(SameRect(w->rect, c.refused ? TVK_RECT{0, 0, 960, 540} : TVK_RECT{100, 0, 800, 500}));
        EXPECT_EQ(roads.held[L"P1"], 1) << "one road, the new one or the old one taken again";
        std::list<WndOpResultTreePtr> closed;
        wall->CloseWnd(user, WndSelection{{id}}, true, closed);
    }
    roads.via.clear();
}

TEST_F(Move, AMoveToAnotherProcessorClosesItOnTheFirstAndCreatesItOnTheSecond)
{
    const uint32_t id = Open({0, 0, 960, 540});
    const int32_t procId = Find(id)->deviceWndId;
    driver->Clear();
    EXPECT_EQ(MoveWnds({Entry(id, {1920, 0, 960, 540})}), (std::map<uint32_t, uint64_t>{{id, Code(0)}}));
    auto closes = CallsStarting(L"CloseProcessorWnd");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_NE(closes.front().find(L"key=P1 id=" + std::to_wstring(procId)), std::wstring::npos) << closes.front();
    auto creates = CallsStarting(L"CreateProcessorWnd");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_NE(creates.front().find(L"key=P2"), std::wstring::npos) << creates.front();
    EXPECT_NE(creates.front().find(L"id=" + std::to_wstring(procId)), std::wstring::npos) << creates.front();
    EXPECT_NE(creates.front().find(L"CollectChannel=5"), std::wstring::npos) << creates.front();
    EXPECT_TRUE(CallsStarting(L"MoveProcessorWnd").empty());
    EXPECT_EQ(roads.held[L"P1"], 0);
    EXPECT_EQ(roads.held[L"P2"], 1);
    EXPECT_EQ(Find(id)->spathroad.front().dest.oid, L"P2");
}

// A window taken in by a processor of the source family (here N1, between
// matrix M1 and the wall's processors) keeps what leads to it when it
// moves: the road is searched again only from N1's input, so M1 is neither
// switched nor released. Without such a processor the whole road is
// searched from the signal, and the new matrix connection switches.
TEST_F(Move, AMovedWindowKeepsTheRoadUpToItsSourceFamilyProcessor)
{
    CProcessorMgr::GetInstance().AddProcessor(L"N1", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=1");
    CProcessorMgr::GetInstance().AddProcessor(L"M1", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=1");
    struct Case {
        const char *what;
        const wchar_t *model; // of the processor hop
        std::vector<std::wstring> asked;
        std::vector<std::wstring> newHops; // "id:in>out"
        bool matrixSwitched;
    } cases[] = {
        {"a source-family processor", L"Moravik Noxa1 X8", {L"N1:3:in"}, {L"M1:1>2", L"N1:3>4"}, false},
        {"another processor", L"Other", {L"S1:-1:out"}, {L"M1:1>7", L"N1:3>4"}, true},
    };
    for (const auto &c : cases) {
        roads.via[L"P2"] = {RouteHop(L"M1", RT_MATRIX, 1, 1, 7), RouteHop(L"N1", RT_PROCESSOR, 3, 1, 4, L"", c.model)};
        roads.viaFromInport[L"P2"] = {RouteHop(L"N1", RT_PROCESSOR, 3, 1, 4, L"", c.model)};
        const uint32_t id = Open({0, 0, 960, 540});
        {
            std::unique_lock l(wall->WndMgr().Lock());
            wall->WndMgr().FindWnd(id)->spathroad.front().routing = {
                RouteHop(L"M1", RT_MATRIX, 1, 1, 2), RouteHop(L"N1", RT_PROCESSOR, 3, 1, 2, L"", c.model)};
        }
        driver->Clear();
        roads.askedFrom.clear();
        EXPECT_EQ(MoveWnds({Entry(id, {1920, 0, 960, 540})}), (std::map<uint32_t, uint64_t>{{id, Code(0)}}))
            << c.what;
        EXPECT_EQ(roads.askedFrom, c.asked) << c.what;
        const WndPtr w = Find(id);
        ASSERT_TRUE(w) << c.what;
        ASSERT_EQ(w->spathroad.size(), 1u) << c.what;
        const WND_SPATH_NODE &n = w->spathroad.front();
        EXPECT_EQ(n.src.oid, L"S1") << c.what << ": the node keeps its signal";
        EXPECT_EQ(n.dest.oid, L"P2") << c.what;
        std::vector<std::wstring> hops;
        for (const auto &h : n.routing)
            hops.push_back(h.oid + L":" + std::to_wstring(h.inport) + L">" + std::to_wstring(h.outport));
        EXPECT_EQ(hops, c.newHops) << c.what;
        EXPECT_EQ(CallsStarting(L"CreateProcessorWnd key=P2").size(), 1u) << c.what;
        EXPECT_EQ(CallsStarting(L"CloseProcessorWnd key=P1").size(), 1u) << c.what;
        EXPECT_EQ(CallsStarting(L"DllSwitchChannel key=M1").size(), c.matrixSwitched ? 1u : 0u) << c.what;
        EXPECT_EQ(CallsStarting(L"DllReleaseChannel key=M1").size(), c.matrixSwitched ? 1u : 0u) << c.what;
        EXPECT_EQ(roads.held[L"P2"], 1) << c.what;
        std::list<WndOpResultTreePtr> closed;
        wall->CloseWnd(user, WndSelection{{id}}, true, closed);
    }
    roads.via.clear();
    roads.viaFromInport.clear();
}

// A move's last batch carries the old road's matrix releases: a driver
// that refuses its end fails the answer of the window it served, though the
// window is not split, and the release's record names the lost batch.
TEST_F(Move, ALastBatchTheDriverRefusesFailsTheMoveOfAWindowThatIsNotSplit)
{
    CProcessorMgr::GetInstance().AddProcessor(L"N1", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=1");
    CProcessorMgr::GetInstance().AddProcessor(L"M1", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=1");
    roads.via[L"P2"] = {RouteHop(L"M1", RT_MATRIX, 1, 1, 7), RouteHop(L"N1", RT_PROCESSOR, 3, 1, 4, L"", L"Other")};
    const PROC_RESULT lost = MakeDriverResult(0x1010);
    // Opens a window whose road switched M1 to output 2 and moves it onto
    // P2, whose road takes output 7: output 2 is released in the last batch.
    auto move = [&](std::list<WndOpResultTreePtr> &results, std::list<PROC_RESULT> batchEnds) {
        const uint32_t id = Open({0, 0, 960, 540});
        {
            std::unique_lock l(wall->WndMgr().Lock());
            wall->WndMgr().FindWnd(id)->spathroad.front().routing = {
                RouteHop(L"M1", RT_MATRIX, 1, 1, 2), RouteHop(L"N1", RT_PROCESSOR, 3, 1, 2, L"", L"Other")};
        }
        driver->Clear();
        driver->nextResults[L"EndBatch"] = std::move(batchEnds);
        auto request = std::make_shared<std::list<INNER_MOVE_WND_PARAM>>();
        request->push_back(Entry(static_cast<int32_t>(id), {1920, 0, 960, 540}));
        const TVKRESULT overall = wall->MoveWnd(user, request, results);
        EXPECT_FALSE(Find(id) == nullptr);
        return overall;
    };
    // Which batch of the move carries the release: after it the window is
    // on P2, and nothing of it is left to send.
    std::list<WndOpResultTreePtr> results;
    ASSERT_EQ(move(results, {}), Code(0));
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(results.front()->status, Code(0));
    const auto calls = driver->Calls();
    auto isEnd = [](const std::wstring &c) { return c.rfind(L"EndBatch", 0) == 0; };
    auto release = std::find_if(calls.begin(), calls.end(),
                                [](const auto &c) { return c.rfind(L"DllReleaseChannel key=M1 in=1 out=2", 0) == 0; });
    ASSERT_NE(release, calls.end());
    const auto endsBefore = std::count_if(calls.begin(), release, isEnd);
    const auto moveCall = std::find_if(release, calls.end(), [](const auto &c) {
        return c.rfind(L"CreateProcessorWnd", 0) == 0 || c.rfind(L"MoveProcessorWnd", 0) == 0 ||
               c.rfind(L"CloseProcessorWnd", 0) == 0;
    });
    EXPECT_EQ(moveCall, calls.end()) << "the window's own commands went in earlier batches";
    std::list<WndOpResultTreePtr> closed;
    wall->CloseWnd(user, WndSelection{{results.front()->handle}}, true, closed);

    // The same move with that last batch's end refused.
    std::list<PROC_RESULT> answers(static_cast<size_t>(endsBefore), MakeDriverResult(0));
    answers.push_back(lost);
    results.clear();
    // The window did move (the request's own code says so); its answer,
    // which fails the client's reply, says what the batch lost.
    EXPECT_EQ(move(results, answers), Code(0));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front()->status, Code(kStatusAnyFailed));
    const auto &tree = results.front()->statustree;
    EXPECT_TRUE(std::any_of(tree.begin(), tree.end(), [&](const OpStatTree &t) {
        return t.action == L"ReleaseMatrix" && t.oid == L"M1" && t.status == lost && !t.subroutine.empty() &&
               t.subroutine.back().action == L"EndBatch";
    }));
    driver->nextResults.clear();
    closed.clear();
    wall->CloseWnd(user, WndSelection{{results.front()->handle}}, true, closed);
    roads.via.clear();
}

TEST_F(Move, AMoveWithoutARoadRestoresEveryWindowAndAnnouncesNothing)
{
    const uint32_t a = Open({0, 0, 960, 540});
    const uint32_t b = Open({960, 540, 400, 400});
    driver->Clear();
    roads.blocked = {L"P2"};
    MessageCapture capture;
    TVKRESULT overall = 0;
    // a finds its road first; b cannot reach P2: both go back.
    std::list<WndOpResultTreePtr> answers;
    auto got = MoveWnds({Entry(a, {100, 0, 400, 400}), Entry(b, {1920, 0, 400, 400})}, &overall, &answers);
    EXPECT_EQ(overall, Code(0x3009));
    EXPECT_EQ(got, (std::map<uint32_t, uint64_t>{{a, Code(0x3009)}, {b, Code(0x3007)}}));
    // Each answer's line names its window as it stays (its place and its
    // signal), as the client's result window reads it.
    const std::map<uint32_t, TVK_RECT> stays{{a, {0, 0, 960, 540}}, {b, {960, 540, 400, 400}}};
    ASSERT_EQ(answers.size(), 2u);
    for (const auto &t : answers) {
        ASSERT_TRUE(t && t->window) << "window " << (t ? t->handle : 0) << " answered without its record";
        EXPECT_TRUE(SameRect(t->window->rect, stays.at(t->handle))) << t->handle;
        ASSERT_FALSE(t->window->spathroad.empty()) << t->handle;
        EXPECT_EQ(t->window->spathroad.front().src.oid, L"S1") << t->handle;
    }
    EXPECT_TRUE(driver->Calls().empty());
    EXPECT_EQ(capture.Take().size(), 0u);
    EXPECT_TRUE(SameRect(Find(a)->rect, {0, 0, 960, 540}));
    EXPECT_TRUE(SameRect(Find(b)->rect, {960, 540, 400, 400}));
    EXPECT_EQ(roads.held[L"P1"], 2);
    EXPECT_EQ(roads.held[L"P2"], 0);
}

TEST_F(Move, AProcessorThatRefusesPutsTheWindowsBack)
{
    const uint32_t id = Open({0, 0, 960, 540});
    driver->Clear();
    driver->opResult = MakeDriverResult(0x2001);
    MessageCapture capture;
    TVKRESULT overall = 0;
    EXPECT_EQ(MoveWnds({Entry(id, {1920, 0, 960, 540})}, &overall), (std::map<uint32_t, uint64_t>{{id, Code(0x3009)}}));
    EXPECT_EQ(overall, Code(0x3009));
    driver->opResult = MakeDriverResult(0);
    EXPECT_EQ(capture.Take().size(), 0u);
    auto w = Find(id);
    ASSERT_TRUE(w);
    EXPECT_TRUE(SameRect(w->rect, {0, 0, 960, 540}));
    EXPECT_EQ(w->spathroad.front().dest.oid, L"P1");
    EXPECT_EQ(roads.held[L"P1"], 1);
    EXPECT_EQ(roads.held[L"P2"], 0);
}

TEST_F(Move, TheUndoOfAPartlyDoneMoveReachesTheProcessorsThatDidTheirPart)
{
    // The close on P1 succeeds; the create on P2 fails: P1 shows the window
    // again at its old place.
    const uint32_t id = Open({0, 0, 960, 540});
    driver->Clear();
    CProcessorMgr::GetInstance().DeleteProcessor(L"P2");
    TVKRESULT overall = 0;
    EXPECT_EQ(MoveWnds({Entry(id, {1920, 0, 960, 540})}, &overall), (std::map<uint32_t, uint64_t>{{id, Code(0x3009)}}));
    auto calls = driver->Calls();
    ASSERT_EQ(CallsStarting(L"CloseProcessorWnd key=P1").size(), 1u);
    auto creates = CallsStarting(L"CreateProcessorWnd key=P1");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_NE(creates.front().find(L"rect=0,0,960,540"), std::wstring::npos) << creates.front();
}

TEST_F(Move, AWindowWhoseRoadIsNotCapturedIsRefusedAndReachesNoProcessor)
{
    const uint32_t kept = Open({0, 0, 960, 540});
    const uint32_t loose = Open({960, 540, 400, 400});
    const int32_t keptProc = Find(kept)->deviceWndId;
    const int32_t looseProc = Find(loose)->deviceWndId;
    SetRoadCaptured(*Find(loose), false);
    driver->Clear();
    const int findsBefore = roads.finds;
    EXPECT_EQ(MoveWnds({Entry(kept, {100, 0, 400, 400}), Entry(loose, {1920, 0, 400, 400})}),
              (std::map<uint32_t, uint64_t>{{kept, Code(0)}, {loose, Code(0x3012)}}));
    // Only the captured window moved; the other's road was neither given
    // back nor searched, and no processor heard of it.
    const auto calls = driver->Calls();
    ASSERT_EQ(CallsStarting(L"MoveProcessorWnd key=P1").size(), 1u);
    EXPECT_NE(CallsStarting(L"MoveProcessorWnd key=P1").front().find(L"id=" + std::to_wstring(keptProc)),
              std::wstring::npos);
    for (const auto &call : calls)
        EXPECT_EQ(call.find(L"id=" + std::to_wstring(looseProc)), std::wstring::npos) << call;
    EXPECT_TRUE(CallsStarting(L"CreateProcessorWnd").empty());
    EXPECT_EQ(roads.finds - findsBefore, 1);
    EXPECT_EQ(roads.held[L"P1"], 2);
    EXPECT_EQ(roads.held[L"P2"], 0);
    EXPECT_TRUE(SameRect(Find(loose)->rect, {960, 540, 400, 400}));
    EXPECT_TRUE(SameRect(Find(kept)->rect, {100, 0, 400, 400}));
}

TEST_F(Move, ThePlanRefusesWindowsThatMayNotMove)
{
    const uint32_t a = Open({0, 0, 400, 400});
    const uint32_t locked = Open({400, 0, 400, 400}, 0x40);
    driver->Clear();
    // A locked window refuses the whole request.
    TVKRESULT overall = 0;
    EXPECT_EQ(MoveWnds({Entry(a, {0, 100, 400, 400}), Entry(locked, {400, 100, 400, 400})}, &overall),
              (std::map<uint32_t, uint64_t>{{a, Code(0x3009)}, {locked, Code(0x3000)}}));
    EXPECT_EQ(overall, Code(1));
    // An unknown id too.
    EXPECT_EQ(MoveWnds({Entry(a, {0, 100, 400, 400}), Entry(777, {0, 0, 10, 10})}),
              (std::map<uint32_t, uint64_t>{{a, Code(0x3009)}, {777, Code(0x3001)}}));
    EXPECT_TRUE(driver->Calls().empty());
    EXPECT_TRUE(SameRect(Find(a)->rect, {0, 0, 400, 400}));
    // A place off the wall.
    EXPECT_EQ(MoveWnds({Entry(a, {3600, 0, 400, 400})}), (std::map<uint32_t, uint64_t>{{a, Code(0x3010)}}));
    EXPECT_NE(Find(a), nullptr);
}

TEST_F(Move, AUserMovesOnlyInsideHisWallArea)
{
    const uint32_t a = Open({0, 0, 400, 400});
    user.walloption = 1;
    user.wallAreas[L"W"] = {TVK_RECT{0, 0, 1920, 1080}};
    driver->Clear();
    EXPECT_EQ(MoveWnds({Entry(a, {1920, 0, 400, 400})}), (std::map<uint32_t, uint64_t>{{a, Code(0x3002)}}));
    EXPECT_TRUE(driver->Calls().empty());
    EXPECT_EQ(MoveWnds({Entry(a, {100, 0, 400, 400})}), (std::map<uint32_t, uint64_t>{{a, Code(0)}}));
}

TEST_F(Move, ASplitWindowMovesItsHalvesAndOnlyTheFirstIsAnnounced)
{
    const uint32_t a = Open({0, 0, 400, 300});
    const uint32_t b = Open({400, 0, 400, 300});
    auto split = std::make_shared<SubWndInfo>();
    split->kind = 2;
    split->members = {a, b};
    split->rect = {0, 0, 800, 300};
    Find(a)->subWndInfo = split;
    Find(b)->subWndInfo = split;
    driver->Clear();
    MessageCapture capture;
    EXPECT_EQ(MoveWnds({Entry(a, {100, 50, 801, 300})}), (std::map<uint32_t, uint64_t>{{a, Code(0)}, {b, Code(0)}}));
    ASSERT_EQ(lastRequest->size(), 2u);
    EXPECT_TRUE(SameRect(Find(a)->rect, {100, 50, 400, 300}));
    EXPECT_TRUE(SameRect(Find(b)->rect, {500, 50, 400, 300}));
    EXPECT_TRUE(SameRect(split->rect, {100, 50, 801, 300}));
    EXPECT_TRUE(SameRect(split->applied, {100, 50, 801, 300}));
    auto msgs = capture.Take();
    ASSERT_EQ(msgs.size(), 1u);
    auto *move = dynamic_cast<MSG_MOVE_WND *>(msgs.front().get());
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->handle, a);
    EXPECT_TRUE(SameRect(move->wndrect, {100, 50, 801, 300}));
    auto options = CallsStarting(L"SetWindowOption");
    ASSERT_EQ(options.size(), 4u); // hide and show, each half once on P1
    EXPECT_NE(options[0].find(L"WinImageHide"), std::wstring::npos) << options[0];
    EXPECT_NE(options[1].find(L"WinImageHide"), std::wstring::npos) << options[1];
    EXPECT_NE(options[2].find(L"WinImageShow"), std::wstring::npos) << options[2];
    EXPECT_NE(options[2].find(L"enable-batch=1"), std::wstring::npos) << options[2];
}

TEST_F(Move, ADisabledWallAnswersZeroWithoutResultsAndAParvoWallRefuses)
{
    const uint32_t a = Open({0, 0, 400, 400});
    wall->enabled = false;
    TVKRESULT overall = 1;
    EXPECT_TRUE(MoveWnds({Entry(a, {100, 0, 400, 400})}, &overall).empty());
    EXPECT_EQ(overall, Code(0));
    wall->enabled = true;
    EXPECT_EQ(wall->MoveWnd(user, nullptr, *std::make_unique<std::list<WndOpResultTreePtr>>()), Code(1));

    auto cube = Cube(L"C1");
    cube->model = PARVO_345;
    auto parvo = Wall(L"PW", 1, 1);
    parvo->lsp = {WALL_CELL_ENTRY{L"C1", {0, 0}}};
    Add({cube, parvo});
    auto pw = walls->FindWall(L"PW");
    ASSERT_TRUE(pw);
    EXPECT_TRUE(pw->HasParvoOutput());
    EXPECT_FALSE(wall->HasParvoOutput());
}

TEST_F(Move, AWholeWallMoveClosesTheOtherWindowsWhenTheOptionIsOn)
{
    std::ofstream(dir.path() / "SERVERCONFIG.xml")
        << "<result><config><item oid=\"EnableWholeWallCloseExtraWnd\" value=\"true\"/></config></result>";
    walls->InitSysOpts();
    ASSERT_TRUE(walls->IsWholeWallCloseExtraWnd());
    // A wall one processor shows whole.
    CProcessorMgr::GetInstance().AddProcessor(L"P3", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=1");
    auto w2 = Wall(L"W2", 1, 2);
    w2->pro = {ProEntry(L"P3", {0, 0}, {1, 0})};
    Add({Processor(L"P3", L"FAKE MODEL", 1, 2), w2});
    wall = walls->FindWall(L"W2");
    ASSERT_TRUE(wall);
    const uint32_t a = Open({0, 0, 400, 400});
    const uint32_t b = Open({400, 0, 400, 400});
    const uint32_t c = Open({1920, 0, 400, 400});
    // Not the whole wall: nothing else closes.
    EXPECT_EQ(MoveWnds({Entry(a, {0, 0, 3840, 1000})}), (std::map<uint32_t, uint64_t>{{a, Code(0)}}));
    EXPECT_NE(Find(b), nullptr);
    // A whole-wall move that is refused (the window is locked) stretched
    // nothing: the other windows stay.
    {
        std::unique_lock l(wall->WndMgr().Lock());
        wall->WndMgr().FindWnd(a)->style |= 0x40u;
    }
    auto refused = MoveWnds({Entry(a, {0, 0, 3840, 1080})});
    EXPECT_EQ(refused[a], Code(0x3000));
    EXPECT_NE(Find(b), nullptr);
    EXPECT_NE(Find(c), nullptr);
    {
        std::unique_lock l(wall->WndMgr().Lock());
        wall->WndMgr().FindWnd(a)->style &= ~0x40u;
    }
    auto got = MoveWnds({Entry(a, {0, 0, 3840, 1080})});
    EXPECT_EQ(got[a], Code(0));
    EXPECT_EQ(got[b], Code(0));
    EXPECT_EQ(got[c], Code(0));
    EXPECT_NE(Find(a), nullptr);
    EXPECT_EQ(Find(b), nullptr);
    EXPECT_EQ(Find(c), nullptr);
    CSysOptMgr::GetInstance().ResetForTest();
}

// ---- window options ------------------------------------------------------------

// Application and desktop windows belong to their device: a move keeps
// their road (no search) and fits the rectangle into the device.
TEST_F(Move, AnApplicationWindowMovesInsideItsDeviceWithItsOwnRoad)
{
    struct Case {
        const char *what;
        int32_t type;
        const wchar_t *device;
        TVK_RECT target;
        uint64_t status;
        TVK_RECT after;
    } cases[] = {
        {"shifted back into the device", WT_DAP, L"P1", {1500, 100, 800, 600}, Code(0), {1120, 100, 800, 600}},
        {"no larger than the device", WT_DVP, L"P2", {0, -50, 3000, 2000}, Code(0), {1920, 0, 1920, 1080}},
        {"a device the wall lacks", WT_DAP, L"P9", {0, 0, 100, 100}, Code(0x3010), {0, 0, 400, 400}},
    };
    uint32_t handle = 900;
    for (const auto &c : cases) {
        auto w = Window(++handle, c.type, {0, 0, 400, 400});
        w->deviceWndId = 77;
        WND_SPATH_NODE n;
        n.src.oid = L"S1";
        n.src.type = RT_SIGNAL;
        n.dest.oid = c.device;
        n.dest.type = RT_PROCESSOR;
        n.dest.channel = 5;
        w->spathroad.push_back(n);
        {
            std::unique_lock l(wall->WndMgr().Lock());
            wall->WndMgr().AddWnd(w);
        }
        driver->Clear();
        roads.finds = 0;
        const auto got = MoveWnds({Entry(static_cast<int32_t>(handle), c.target)});
        EXPECT_EQ(got, (std::map<uint32_t, uint64_t>{{handle, c.status}})) << c.what;
        EXPECT_EQ(roads.finds, 0) << c.what;
        auto moved = Find(handle);
        ASSERT_TRUE(moved) << c.what;
        EXPECT_TRUE(SameRect(moved->rect, c.after)) << c.what << ": " << moved->rect.left << "," << moved->rect.top
                                                   << "," << moved->rect.width << "," << moved->rect.height;
        EXPECT_EQ(moved->spathroad.size(), 1u) << c.what;
        const auto calls = CallsStarting(L"MoveProcessorWnd key=");
        if (c.status == Code(0)) {
            ASSERT_EQ(calls.size(), 1u) << c.what;
            EXPECT_EQ(calls.front().rfind(std::wstring(L"MoveProcessorWnd key=") + c.device, 0), 0u) << calls.front();
            EXPECT_NE(calls.front().find(L"id=77"), std::wstring::npos) << calls.front();
        } else {
            EXPECT_TRUE(driver->Calls().empty()) << c.what;
        }
        std::unique_lock l(wall->WndMgr().Lock());
        wall->WndMgr().RemoveWnd(handle);
    }
}

TEST_F(Move, ARectangleIsClampedIntoTheCellsOfItsDevice)
{
    WallRect r{-10, 500, 400, 400};
    EXPECT_TRUE(wall->ClampRectToDevice(L"p2", r)) << "ids ignore case";
    EXPECT_EQ(r, (WallRect{1920, 500, 400, 400}));
    r = {3000, 900, 400, 400};
    EXPECT_TRUE(wall->ClampRectToDevice(L"P1", r));
    EXPECT_EQ(r, (WallRect{1520, 680, 400, 400}));
    EXPECT_FALSE(wall->ClampRectToDevice(L"P9", r));
    r = {0, 0, 0, 400};
    EXPECT_FALSE(wall->ClampRectToDevice(L"P1", r)) << "an empty rectangle has no place";
}

// The devices with controllers of their own on the new roads switch first;
// the processors move the windows only after the longest delay those
// devices asked for (the test controller asks 100 ms per input it
// switches), and a move whose devices ask for none does not wait.
TEST_F(Move, TheProcessorsMoveTheWindowsOnlyAfterTheSlowestDeviceHasSwitched)
{
    TestControllers controllers;
    ASSERT_EQ(controllers.Start({L"D1"}), devctl::kOk);
    wall->SetDeviceControllers(&controllers.mgr);
    auto &probe = controllers.probe;
    // What the simulators had received when the move waited.
    struct Wait {
        uint32_t ms = 0;
        size_t switches = 0;
        size_t processorCalls = 0;
    };
    std::vector<Wait> waits;
    wall->SetSwitchWait([&](uint32_t ms) {
        waits.push_back({ms, probe.Lines(L"Switch:D1:").size(),
                         CallsStarting(L"MoveProcessorWnd").size() + CallsStarting(L"CreateProcessorWnd").size() +
                             CallsStarting(L"CloseProcessorWnd").size()});
    });

    const uint32_t a = Open({0, 0, 960, 540});
    const uint32_t b = Open({960, 540, 400, 400});
    probe.Reset();
    driver->Clear();
    auto hop = [](uint32_t input) {
        WND_SPATH_ROUTE h;
        h.oid = L"D1";
        h.type = RT_MDEVICE;
        h.inport = input;
        h.outport = 7;
        return h;
    };
    // A road to P1 switches one input of D1 (100 ms), one to P2 two
    // (200 ms): a stays on P1, b moves to P2, and the move waits once, for
    // the longer.
    roads.via[L"P1"] = {hop(2)};
    roads.via[L"P2"] = {hop(3), hop(4)};
    EXPECT_EQ(MoveWnds({Entry(a, {100, 0, 800, 500}), Entry(b, {1920, 540, 400, 400})}),
              (std::map<uint32_t, uint64_t>{{a, Code(0)}, {b, Code(0)}}));
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].ms, 200u);
    EXPECT_EQ(waits[0].switches, 2u) << "the devices switched before the wait";
    EXPECT_EQ(waits[0].processorCalls, 0u) << "no processor was told before the wait";
    EXPECT_EQ(CallsStarting(L"MoveProcessorWnd").size(), 1u);
    EXPECT_EQ(CallsStarting(L"CreateProcessorWnd").size(), 1u);
    EXPECT_EQ(CallsStarting(L"CloseProcessorWnd").size(), 1u);

    // Roads through no such device: no wait.
    roads.via.clear();
    EXPECT_EQ(MoveWnds({Entry(a, {0, 0, 960, 540})}), (std::map<uint32_t, uint64_t>{{a, Code(0)}}));
    EXPECT_EQ(waits.size(), 1u);

    wall->SetSwitchWait(nullptr);
    wall->SetDeviceControllers(nullptr);
}

// A request entry names its window by id, else by mirror relation (the
// mirror id without MASTER_MIRROR_ID), else by name; an id or a name that
// names no window refuses the whole request, a relation without a window
// here does not.
TEST_F(Move, EntriesNameTheirWindowsByIdByMirrorRelationOrByName)
{
    const TVK_RECT place{10, 10, 300, 200};
    struct Named {
        int32_t handle; // 0, 1, 2: the windows a, b, c; -1 none; 99 no window
        int32_t internalId;
        std::wstring name;
    };
    struct Case {
        const char *what;
        std::vector<Named> entries;
        std::set<int> moved;              // of a, b, c
        std::map<int, uint32_t> statuses; // window (99: the unknown id) -> status
    };
    const uint32_t relation = 5;
    // An id no window has: window ids only grow within the process, so a
    // small one is taken by a window of an earlier test when tests repeat.
    const int32_t kNoWindow = 0x7FFFFFF0;
    const std::vector<Case> cases = {
        {"by id", {{1, -1, L""}}, {1}, {{1, 0}}},
        {"by relation", {{-1, 5, L""}}, {0}, {{0, 0}}},
        {"by name, every window of it", {{-1, -1, L"G"}}, {1, 2}, {{1, 0}, {2, 0}}},
        {"the id before the relation and the name", {{2, 5, L"G"}}, {2}, {{2, 0}}},
        {"an unknown id", {{99, -1, L""}, {0, -1, L""}}, {}, {{99, 0x3001}, {0, 0x3009}}},
        {"an unknown name", {{-1, -1, L"nobody"}, {0, -1, L""}}, {}, {{0, 0x3009}}},
        {"an unknown relation", {{-1, 7, L""}, {1, -1, L""}}, {1}, {{1, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> ids = {Open({0, 0, 100, 100}), Open({200, 0, 100, 100}), Open({400, 0, 100, 100})};
        Find(ids[0])->mirrorId = relation | static_cast<uint32_t>(MASTER_MIRROR_ID);
        Find(ids[1])->groupid = L"G";
        Find(ids[2])->groupid = L"G";
        std::vector<TVK_RECT> before;
        for (uint32_t id : ids)
            before.push_back(Find(id)->rect);
        std::list<INNER_MOVE_WND_PARAM> entries;
        for (const auto &n : c.entries) {
            INNER_MOVE_WND_PARAM e = Entry(n.handle < 0    ? n.handle
                                           : n.handle == 99 ? kNoWindow
                                                            : static_cast<int32_t>(ids[n.handle]),
                                           place);
            e.internalId = n.internalId;
            e.groupid = n.name;
            entries.push_back(e);
        }
        std::map<uint32_t, uint64_t> want;
        for (const auto &[which, status] : c.statuses)
            want[which == 99 ? static_cast<uint32_t>(kNoWindow) : ids[which]] = Code(status);
        EXPECT_EQ(MoveWnds(entries), want);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(SameRect(Find(ids[i])->rect, c.moved.count(i) ? place : before[i])) << "window " << i;
        if (c.moved.count(0)) {
            EXPECT_EQ(lastRequest->front().value0, static_cast<int32_t>(Find(ids[0])->mirrorId))
                << "the planner notes the mirror id";
        }
        std::list<WndOpResultTreePtr> closed;
        WndSelection all;
        all.ids.insert(ids.begin(), ids.end());
        wall->CloseWnd(user, all, true, closed);
    }
}

// With "PREEMPTIVE" a move whose new place finds no free road takes the
// road of a window in its way: that window closes on its processor before
// the moved one arrives, and is announced closed after the move. Off, or
// with the window in the way outside the user's area, or an application
// window there, the move is refused and every window stays.
TEST_F(Move, APreemptiveMoveClosesTheWindowWhoseRoadItTakes)
{
    struct Case {
        const char *what;
        bool preemptive;
        bool limitedUser; // the user may not operate the window in the way
        int32_t typeInTheWay;
        bool moves;
    } cases[] = {
        {"the option off", false, false, WT_DSP, false},
        {"the option on", true, false, WT_DSP, true},
        {"the window in the way outside the user's area", true, true, WT_DSP, false},
        {"an application window in the way", true, false, WT_DAP, false},
    };
    walls->InitSysOpts();
    roads.exclusive = true; // a processor shows one road
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        walls->Option(L"PREEMPTIVE")->ApplyValue(c.preemptive ? L"true" : L"false");
        const uint32_t inTheWay = Open({0, 0, 960, 540});
        const uint32_t moving = Open({1920, 0, 960, 540});
        Find(inTheWay)->type = c.typeInTheWay;
        const int32_t inTheWayId = Find(inTheWay)->deviceWndId;
        driver->Clear();
        MessageCapture capture;
        INNER_ONLINE_USER_RESOURCE mover(3);
        if (c.limitedUser) {
            mover.walloption = 1;
            mover.wallAreas[L"W"] = {TVK_RECT{1000, 0, 920, 1080}, TVK_RECT{1920, 0, 1920, 1080}};
        }
        auto request = std::make_shared<std::list<INNER_MOVE_WND_PARAM>>();
        request->push_back(Entry(static_cast<int32_t>(moving), {1000, 0, 800, 500}));
        std::list<WndOpResultTreePtr> results;
        const TVKRESULT overall = wall->MoveWnd(mover, request, results);
        std::map<uint32_t, uint64_t> statuses;
        for (auto &t : results)
            statuses[t->handle] = t->status;
        if (c.moves) {
            EXPECT_EQ(overall, Code(0));
            EXPECT_EQ(statuses, (std::map<uint32_t, uint64_t>{{moving, Code(0)}, {inTheWay, Code(0)}}));
            // The window in the way leaves P1 before the moved one arrives.
            const auto calls = driver->Calls();
            auto at = [&](const std::wstring &prefix) {
                return std::find_if(calls.begin(), calls.end(),
                                    [&](const std::wstring &l) { return l.rfind(prefix, 0) == 0; }) -
                       calls.begin();
            };
            const auto closed = at(L"CloseProcessorWnd key=P1 id=" + std::to_wstring(inTheWayId));
            ASSERT_LT(closed, static_cast<long>(calls.size()));
            EXPECT_LT(closed, at(L"CreateProcessorWnd key=P1"));
            EXPECT_FALSE(Find(inTheWay));
            EXPECT_EQ(Find(moving)->spathroad.front().dest.oid, L"P1");
            std::vector<std::string> kinds;
            for (auto &m : capture.Take()) {
                if (dynamic_cast<MSG_MOVE_WND *>(m.get()))
                    kinds.push_back("move");
                if (auto *close = dynamic_cast<MSG_CLOSE_WND *>(m.get()); close && close->handle == inTheWay)
                    kinds.push_back("close");
            }
            EXPECT_EQ(kinds, (std::vector<std::string>{"move", "close"}));
        } else {
            EXPECT_EQ(overall, Code(0x3009));
            EXPECT_EQ(statuses, (std::map<uint32_t, uint64_t>{{moving, Code(0x3007)}}));
            EXPECT_TRUE(CallsStarting(L"CloseProcessorWnd").empty());
            EXPECT_TRUE(Find(inTheWay));
            EXPECT_EQ(Find(moving)->spathroad.front().dest.oid, L"P2");
            EXPECT_TRUE(capture.Take().empty());
        }
        // Every window left holds its one road; none is held twice.
        EXPECT_EQ(roads.held[L"P1"], 1);
        EXPECT_EQ(roads.held[L"P2"], c.moves ? 0 : 1);

        WndSelection all;
        all.ids = {inTheWay, moving};
        std::list<WndOpResultTreePtr> closed;
        wall->CloseWnd(user, all, true, closed);
    }
    walls->Option(L"PREEMPTIVE")->ApplyValue(L"false");
}

class WndOption : public Move {
protected:
    TVKRESULT Set(std::list<uint32_t> ids, const std::wstring &key, std::list<::OpStatTree> *out = nullptr)
    {
        DEVICE_OPTION_VALUE option;
        option.oid = key;
        option.value = L"1";
        std::list<::OpStatTree> results;
        TVKRESULT r = wall->SetWndOption(user, ids, option, results);
        if (out)
            *out = std::move(results);
        return r;
    }
    uint32_t Style(uint32_t id) { return Find(id)->style; }
};

TEST_F(WndOption, SetTopReachesTheProcessorsAndPutsTheWindowOnTop)
{
    const uint32_t a = Open({0, 0, 400, 400}, 0x21);
    const uint32_t b = Open({400, 0, 400, 400}, 0x21);
    driver->Clear();
    MessageCapture capture;
    EXPECT_EQ(Set({a}, L"WinImageSetTop"), Code(0));
    auto calls = CallsStarting(L"SetWindowOption key=P1");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls.front().find(L"option=WinImageSetTop=1"), std::wstring::npos) << calls.front();
    EXPECT_EQ(Style(a), 0x21u | 0x80u);
    {
        std::shared_lock l(wall->WndMgr().Lock());
        EXPECT_EQ(wall->WndMgr().Windows().back()->handle, a);
    }
    auto msgs = capture.Take();
    ASSERT_EQ(msgs.size(), 1u);
    auto *style = dynamic_cast<MSG_CHANGE_WND_STYLE *>(msgs.front().get());
    ASSERT_NE(style, nullptr);
    EXPECT_EQ(style->handle, a);
    EXPECT_EQ(style->mask, 0x80u);
    // The table is exact: another letter case reaches the processors only.
    driver->Clear();
    EXPECT_EQ(Set({b}, L"winimagesettop"), Code(0));
    EXPECT_EQ(CallsStarting(L"SetWindowOption").size(), 1u);
    EXPECT_EQ(Style(b), 0x21u);
    EXPECT_TRUE(capture.Take().empty());
}

TEST_F(WndOption, StyleKeysChangeTheirBitsAndOtherKeysNone)
{
    const uint32_t a = Open({0, 0, 400, 400}, 0x61);
    struct Case {
        const wchar_t *key;
        uint32_t style;
    } cases[] = {
        {L"WinUnock", 0x21}, {L"WinLock", 0x61}, {L"Transparent", 0x1061}, {L"UnTransparent", 0x61},
        {L"WinImageHide", 0x60}, {L"WinImageShow", 0x61}, {L"SomethingElse", 0x61},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Set({a}, c.key), Code(0)) << c.key;
        EXPECT_EQ(Style(a), c.style) << c.key;
    }
}

TEST_F(WndOption, AMissingSecondWindowKeepsItsOwnResult)
{
    const uint32_t a = Open({0, 0, 400, 400}, 0x21);
    // One past the only window opened: the wall has no such window.
    const uint32_t missing = a + 1;
    {
        std::unique_lock l(wall->WndMgr().Lock());
        ASSERT_EQ(wall->WndMgr().FindWnd(missing), nullptr);
    }
    std::list<::OpStatTree> results;
    EXPECT_EQ(Set({a, missing}, L"WinLock", &results), Code(0));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results.front().status, Code(0));
    EXPECT_EQ(results.front().action, L"SetWndOption");
    EXPECT_EQ(results.front().subroutine.size(), 1u);
    EXPECT_EQ(results.back().status, Code(0x3001));
    EXPECT_EQ(Style(a), 0x61u);
}

TEST_F(WndOption, AProcessorFailureIsTheWindowsResultAndChangesNoStyle)
{
    const uint32_t a = Open({0, 0, 400, 400}, 0x21);
    driver->opResult = MakeDriverResult(0x2001);
    std::list<::OpStatTree> results;
    EXPECT_EQ(Set({a}, L"WinLock", &results), MakeDriverResult(0x2001));
    driver->opResult = MakeDriverResult(0);
    EXPECT_EQ(results.front().status, MakeDriverResult(0x2001));
    EXPECT_EQ(Style(a), 0x21u);
}

TEST_F(WndOption, AUserSetsOptionsOnlyInsideHisWallArea)
{
    const uint32_t a = Open({1920, 0, 400, 400}, 0x61);
    user.walloption = 1;
    user.wallAreas[L"W"] = {TVK_RECT{0, 0, 1920, 1080}};
    driver->Clear();
    std::list<::OpStatTree> results;
    Set({a}, L"WinUnock", &results);
    EXPECT_EQ(results.front().status, Code(0x3002));
    EXPECT_TRUE(driver->Calls().empty());
    EXPECT_EQ(Style(a), 0x61u);
}

TEST(WndStyleTable, AKeyKeepsItsFirstRow)
{
    AddWndStyleCommand(L"WinLock", 1, 1);
    ASSERT_NE(FindWndStyleCommand(L"WinLock"), nullptr);
    EXPECT_EQ(FindWndStyleCommand(L"WinLock")->value, 64u);
    EXPECT_EQ(FindWndStyleCommand(L"winlock"), nullptr);
}

// ---- replacing signals ----------------------------------------------------------

TEST_F(Move, ReplaceAnswersEachEntryByItself)
{
    struct Case {
        const char *what;
        uint32_t style;
        bool preview;
        bool outsideArea;
        const wchar_t *signal;
        uint64_t status;
        const wchar_t *sourceAfter; // the window's signal afterwards
    } cases[] = {
        {"replaced by close and reopen", 0x21, false, false, L"S2", Code(0), L"S2"},
        {"locked", 0x61, false, false, L"S2", Code(0x3000), L"S1"},
        {"image hidden", 0x20, false, false, L"S2", Code(0x3013), L"S1"},
        {"a mode preview's window", 0x21, true, false, L"S2", Code(0x4005), L"S1"},
        {"outside the user's area", 0x21, false, true, L"S2", Code(0x3002), L"S1"},
        {"a signal without a road keeps the old one", 0x21, false, false, L"S-none", Code(0x3007), L"S1"},
        // Refused before any step, in place or not, captures or sends anything.
        {"a signal that is not stored", 0x21, false, false, L"S-gone", Code(0x2006), L"S1"},
    };
    roads.blockedSources = {L"S-none"};
    for (const auto &c : cases) {
        const uint32_t id = Open({0, 0, 400, 400}, c.style);
        const uint32_t other = Open({400, 0, 400, 400}, 0x21);
        Find(id)->ModePreviewWinType = c.preview;
        user.walloption = c.outsideArea ? 1 : 0;
        user.wallAreas[L"W"] = {TVK_RECT{1000, 0, 100, 100}};
        driver->Clear();
        MessageCapture capture;
        std::list<INNER_REPLACED_WND_PARAM> request(1);
        request.back().handle = static_cast<int32_t>(id);
        WND_SPATH_NODE n;
        n.src.oid = c.signal;
        n.src.type = RT_SIGNAL;
        request.back().spathroad.push_back(n);
        std::list<WndOpResultTreePtr> results;
        const TVKRESULT r = wall->ReplaceWnd(user, request, results);
        ASSERT_EQ(results.size(), 1u) << c.what;
        EXPECT_EQ(results.front()->status, c.status) << c.what;
        EXPECT_EQ(r, c.status == Code(0) ? Code(0) : (ResultFailed(c.status) && c.status != Code(0x3007) ? Code(1) : c.status))
            << c.what;
        auto w = Find(id);
        ASSERT_TRUE(w) << c.what;
        EXPECT_EQ(w->spathroad.front().src.oid, c.sourceAfter) << c.what;
        EXPECT_TRUE(SameRect(w->rect, {0, 0, 400, 400})) << c.what;
        {
            // The window keeps its place below the other one.
            std::shared_lock l(wall->WndMgr().Lock());
            EXPECT_EQ(wall->WndMgr().Windows().back()->handle, other) << c.what;
        }
        if (c.status == Code(0)) {
            EXPECT_EQ(CallsStarting(L"CloseProcessorWnd key=P1").size(), 1u) << c.what;
            EXPECT_EQ(CallsStarting(L"CreateProcessorWnd key=P1").size(), 1u) << c.what;
            auto msgs = capture.Take();
            EXPECT_EQ(CountOf<MSG_REPLACED_WND>(msgs), 1u) << c.what;
            EXPECT_EQ(w->style, c.style) << c.what;
        } else if (c.status != Code(0x3007)) {
            EXPECT_TRUE(driver->Calls().empty()) << c.what;
        } else {
            // A window no step can place is never closed.
            EXPECT_TRUE(CallsStarting(L"CloseProcessorWnd").empty()) << c.what;
            EXPECT_TRUE(CallsStarting(L"CreateProcessorWnd").empty()) << c.what;
        }
        std::list<WndOpResultTreePtr> closed;
        user.walloption = 0;
        Find(id)->ModePreviewWinType = false;
        Find(id)->style &= ~0x40u; // a locked window does not close
        wall->CloseWnd(user, WndSelection{{id, other}}, true, closed);
    }
    EXPECT_EQ(roads.held[L"P1"], 0);
}

// A signal no road leads from, dropped onto a window, gets the finder's
// reason as it does on a free place, with the signal named in the result;
// the window keeps its old signal and is not closed.
TEST_F(Move, ASignalWithoutARoadDroppedOntoAWindowGetsTheFindersReasonWithItsName)
{
    constexpr uint64_t kSeekNoRoad = (uint64_t{0x80001} << 32) | 0x1003;
    roads.unreachable[L"S-none"] = kSeekNoRoad;
    auto namesTheSignal = [&](const WndOpResultTree &tree) {
        return std::any_of(tree.statustree.begin(), tree.statustree.end(), [&](const OpStatTree &t) {
            return t.action == L"FindSignalPath" && t.oid == L"S-none" && t.type == RT_SIGNAL &&
                   t.status == kSeekNoRoad;
        });
    };
    // On a free place.
    {
        std::list<WndCreateParmInner> params(1);
        params.back().type = WT_DSP;
        params.back().rect = {1000, 0, 400, 400};
        params.back().style = 0x21;
        WND_SPATH_NODE n;
        n.src.oid = L"S-none";
        n.src.type = RT_SIGNAL;
        params.back().spathroad.push_back(n);
        std::list<WndOpResultTreePtr> results;
        wall->OpenWnd(user, params, WndSelection{}, results);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front()->status, kSeekNoRoad);
        EXPECT_TRUE(namesTheSignal(*results.front()));
    }
    // Onto a window.
    const uint32_t id = Open({0, 0, 400, 400}, 0x21);
    driver->Clear();
    auto request = ReplaceBy(id, L"S-none");
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(wall->ReplaceWnd(user, request, results), kSeekNoRoad);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front()->status, kSeekNoRoad);
    EXPECT_TRUE(namesTheSignal(*results.front()));
    const WndPtr w = Find(id);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->spathroad.front().src.oid, L"S1");
    EXPECT_TRUE(CallsStarting(L"CloseProcessorWnd").empty());
    EXPECT_TRUE(CallsStarting(L"CreateProcessorWnd").empty());
    std::list<WndOpResultTreePtr> closed;
    wall->CloseWnd(user, WndSelection{{id}}, true, closed);
    EXPECT_EQ(roads.held[L"P1"], 0);
}

// A replace that closes and reopens a window switches the devices with
// controllers of their own on the new road as an open does (a decoder
// matrix plays the new source), after the old window gave its switches back.
TEST_F(Move, AReplaceSwitchesTheNewRoadsControlledDevicesAfterTheOldGaveTheirsBack)
{
    TestControllers controllers;
    ASSERT_EQ(controllers.Start({L"D1"}), devctl::kOk);
    wall->SetDeviceControllers(&controllers.mgr);
    auto &probe = controllers.probe;
    auto hop = [](uint32_t input) {
        WND_SPATH_ROUTE h;
        h.oid = L"D1";
        h.type = RT_MDEVICE;
        h.inport = input;
        h.outport = 7;
        return h;
    };
    roads.via[L"P1"] = {hop(2)};
    const uint32_t id = Open({0, 0, 400, 400}, 0x21);
    ASSERT_EQ(probe.Lines(L"Switch:D1:").size(), 1u);
    probe.Reset();
    roads.via[L"P1"] = {hop(3)};
    std::list<INNER_REPLACED_WND_PARAM> request(1);
    request.back().handle = static_cast<int32_t>(id);
    WND_SPATH_NODE n;
    n.src.oid = L"S2";
    n.src.type = RT_SIGNAL;
    request.back().spathroad.push_back(n);
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(wall->ReplaceWnd(user, request, results), Code(0));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front()->status, Code(0));
    ASSERT_TRUE(Find(id));
    EXPECT_EQ(Find(id)->spathroad.front().src.oid, L"S2");
    // What D1 got, in order: the old switch given back, the new one set up.
    std::vector<std::wstring> got;
    for (const auto &line : probe.Lines(L""))
        if (line.rfind(L"Switch:D1:", 0) == 0 || line.rfind(L"Control:D1:", 0) == 0)
            got.push_back(line.substr(0, line.find(L':')));
    EXPECT_EQ(got, (std::vector<std::wstring>{L"Control", L"Switch"}));
    const auto switches = probe.Lines(L"Switch:D1:");
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_NE(switches.front().find(L":3=7;"), std::wstring::npos) << switches.front();

    std::list<WndOpResultTreePtr> closed;
    wall->CloseWnd(user, WndSelection{{id}}, true, closed);
    wall->SetDeviceControllers(nullptr);
    roads.via.clear();
}

// A replace that keeps the window on its processors does the same: where
// the processor exchanges the IP stream and where the road is replaced at
// a codec box, the old road's controlled devices give their switches back
// first and the new road's are switched (the decoder matrix plays the new
// source on the output the old one used).
TEST_F(Move, AnInPlaceReplaceSwitchesTheNewRoadsControlledDevicesAfterTheOldGaveTheirsBack)
{
    TestControllers controllers;
    // The codec box has its controller too, as on a road an open took (a
    // device of the new road that no controller serves fails the replace).
    ASSERT_EQ(controllers.Start({L"D1", L"B1"}), devctl::kOk);
    wall->SetDeviceControllers(&controllers.mgr);
    std::vector<uint32_t> waits;
    wall->SetSwitchWait([&](uint32_t ms) { waits.push_back(ms); });
    auto &probe = controllers.probe;
    auto hop = [](uint32_t input) {
        WND_SPATH_ROUTE h;
        h.oid = L"D1";
        h.type = RT_MDEVICE;
        h.inport = input;
        h.outport = 7;
        return h;
    };
    walls->InitSysOpts();
    walls->Option(L"MATRIX_REPLACED")->ApplyValue(L"true");
    const WND_SPATH_ROUTE box = RouteHop(L"B1", RT_DVS, 2, 1, 1);
    struct Case {
        const char *what;
        bool atBox; // else the processor exchanges the IP stream
    } cases[] = {{"the processor exchanges the IP stream", false}, {"at a codec box", true}};
    for (const auto &c : cases) {
        walls->Option(L"DVS_REPLACED")->ApplyValue(c.atBox ? L"true" : L"false");
        roads.output = c.atBox ? 1 : 3;
        driver->optionNames = c.atBox ? std::list<std::wstring>{} : std::list<std::wstring>{L"ReplaceIpVideoWnd"};
        roads.via[L"P1"] = {hop(2)};
        probe.Reset();
        const uint32_t id = Open({0, 0, 400, 400}, 0x21);
        ASSERT_EQ(probe.Lines(L"Switch:D1:").size(), 1u) << c.what;
        if (c.atBox) {
            // The box sits behind the decoder matrix, as the stored roads have it.
            std::unique_lock l(wall->WndMgr().Lock());
            wall->WndMgr().FindWnd(id)->spathroad.front().routing.push_back(box);
        }
        const int32_t procId = Find(id)->deviceWndId;
        probe.Reset();
        driver->Clear();
        waits.clear();
        roads.via[L"P1"] = {hop(3)};
        roads.viaToInport[L"B1"] = {hop(3)};
        auto request = ReplaceBy(id, L"S2");
        std::list<WndOpResultTreePtr> results;
        EXPECT_EQ(wall->ReplaceWnd(user, request, results), Code(0)) << c.what;
        ASSERT_EQ(results.size(), 1u) << c.what;
        EXPECT_EQ(results.front()->status, Code(0)) << c.what;
        const WndPtr w = Find(id);
        ASSERT_TRUE(w) << c.what;
        EXPECT_EQ(w->spathroad.front().src.oid, L"S2") << c.what;
        // In place: the processor kept its window.
        EXPECT_EQ(w->deviceWndId, procId) << c.what;
        EXPECT_TRUE(CallsStarting(L"CloseProcessorWnd").empty()) << c.what;
        EXPECT_EQ(CallsStarting(L"ReplaceProcessorWnd key=P1").size(), c.atBox ? 0u : 1u) << c.what;
        // What D1 got, in order: the old switch given back, the new one set up.
        std::vector<std::wstring> got;
        for (const auto &line : probe.Lines(L""))
            if (line.rfind(L"Switch:D1:", 0) == 0 || line.rfind(L"Control:D1:", 0) == 0)
                got.push_back(line.substr(0, line.find(L':')));
        EXPECT_EQ(got, (std::vector<std::wstring>{L"Control", L"Switch"})) << c.what;
        const auto switches = probe.Lines(L"Switch:D1:");
        ASSERT_EQ(switches.size(), 1u) << c.what;
        EXPECT_NE(switches.front().find(L":3=7;"), std::wstring::npos) << switches.front();
        // The switching time D1 asked for is waited once.
        EXPECT_EQ(waits, std::vector<uint32_t>{100}) << c.what;

        std::list<WndOpResultTreePtr> closed;
        wall->CloseWnd(user, WndSelection{{id}}, true, closed);
        EXPECT_EQ(roads.held[L"P1"], 0) << c.what;
    }
    wall->SetSwitchWait(nullptr);
    wall->SetDeviceControllers(nullptr);
    driver->optionNames.clear();
    roads.via.clear();
    roads.viaToInport.clear();
    roads.output = 1;
}

// A replace whose new road's device with a controller of its own refuses
// its switch (a decoder matrix whose play fails) fails as an open does,
// whichever way it went: the entry answers the device's status with its
// record, the window keeps its old signal (one road held, the old one) and
// the old road's switch is made again; nothing is announced as replaced.
TEST_F(Move, AReplaceWhoseNewRoadsDeviceRefusesItsSwitchKeepsTheOldSignal)
{
    TestControllers controllers;
    ASSERT_EQ(controllers.Start({L"D1", L"B1"}), devctl::kOk);
    wall->SetDeviceControllers(&controllers.mgr);
    wall->SetSwitchWait([](uint32_t) {});
    // The devices are stored: the old window opens again from its road's
    // last hop.
    auto device = [](const wchar_t *id, int32_t type) {
        auto d = std::make_shared<MATRIX_RESOURCE>();
        d->oid = id;
        d->type = type;
        d->name = id;
        return d;
    };
    Add({device(L"D1", RT_MDEVICE), device(L"B1", RT_DVS)});
    auto &probe = controllers.probe;
    auto hop = [](uint32_t input) {
        WND_SPATH_ROUTE h;
        h.oid = L"D1";
        h.type = RT_MDEVICE;
        h.inport = input;
        h.outport = 7;
        return h;
    };
    walls->InitSysOpts();
    const WND_SPATH_ROUTE box = RouteHop(L"B1", RT_DVS, 2, 1, 1);
    enum class Way { CloseAndReopen, ProcessorExchange, AtCodecBox };
    struct Case {
        const char *what;
        Way way;
    } cases[] = {{"close and reopen", Way::CloseAndReopen},
                 {"the processor exchanges the IP stream", Way::ProcessorExchange},
                 {"at a codec box", Way::AtCodecBox}};
    for (const auto &c : cases) {
        const bool inPlace = c.way != Way::CloseAndReopen;
        walls->Option(L"MATRIX_REPLACED")->ApplyValue(inPlace ? L"true" : L"false");
        walls->Option(L"DVS_REPLACED")->ApplyValue(c.way == Way::AtCodecBox ? L"true" : L"false");
        roads.output = c.way == Way::AtCodecBox ? 1 : (c.way == Way::ProcessorExchange ? 3 : 1);
        driver->optionNames = c.way == Way::ProcessorExchange ? std::list<std::wstring>{L"ReplaceIpVideoWnd"}
                                                              : std::list<std::wstring>{};
        roads.via[L"P1"] = {hop(2)};
        const uint32_t id = Open({0, 0, 400, 400}, 0x21);
        ASSERT_NE(id, 0u) << c.what;
        if (c.way == Way::AtCodecBox) {
            std::unique_lock l(wall->WndMgr().Lock());
            wall->WndMgr().FindWnd(id)->spathroad.front().routing.push_back(box);
        }
        const std::list<WND_SPATH_NODE> oldRoad = Find(id)->spathroad;
        probe.Reset();
        driver->Clear();
        roads.via[L"P1"] = {hop(3)};
        roads.viaToInport[L"B1"] = {hop(3)};
        probe.RefuseSwitches(L"D1", 1); // the new road's switch
        MessageCapture capture;
        auto request = ReplaceBy(id, L"S2");
        std::list<WndOpResultTreePtr> results;
        const TVKRESULT r = wall->ReplaceWnd(user, request, results);
        EXPECT_TRUE(ResultFailed(r)) << c.what;
        ASSERT_EQ(results.size(), 1u) << c.what;
        EXPECT_TRUE(ResultFailed(results.front()->status)) << c.what;
        EXPECT_TRUE(std::any_of(results.front()->statustree.begin(), results.front()->statustree.end(),
                                [](const OpStatTree &t) { return t.oid == L"D1" && ResultFailed(t.status); }))
            << c.what << ": the refusing device's record";
        const WndPtr w = Find(id);
        ASSERT_TRUE(w) << c.what;
        EXPECT_EQ(w->spathroad.front().src.oid, L"S1") << c.what;
        // In place the old road stays as it was; a window closed and opened
        // again takes the road the finder gives its old signal.
        if (inPlace) {
            EXPECT_EQ(w->spathroad, oldRoad) << c.what;
        }
        EXPECT_EQ(roads.held[L"P1"], 1) << c.what << ": one road held, the old signal's";
        EXPECT_EQ(CountOf<MSG_REPLACED_WND>(capture.Take()), 0u) << c.what;
        // D1 was asked for the new switch, then for the old signal's again.
        ASSERT_FALSE(w->spathroad.front().routing.empty()) << c.what;
        const std::wstring oldSwitch = L":" + std::to_wstring(w->spathroad.front().routing.front().inport) + L"=7;";
        const auto switches = probe.Lines(L"Switch:D1:");
        ASSERT_GE(switches.size(), 2u) << c.what;
        EXPECT_NE(switches.front().find(L":3=7;"), std::wstring::npos) << switches.front();
        EXPECT_NE(switches.back().find(oldSwitch), std::wstring::npos) << switches.back();

        std::list<WndOpResultTreePtr> closed;
        wall->CloseWnd(user, WndSelection{{id}}, true, closed);
        EXPECT_EQ(roads.held[L"P1"], 0) << c.what;
    }
    wall->SetSwitchWait(nullptr);
    wall->SetDeviceControllers(nullptr);
    driver->optionNames.clear();
    roads.via.clear();
    roads.viaToInport.clear();
    roads.output = 1;
}

TEST_F(Move, AReplaceOfSeveralEntriesRefusesOnlyTheRefusedOnes)
{
    const uint32_t locked = Open({0, 0, 400, 400}, 0x61);
    const uint32_t free = Open({400, 0, 400, 400}, 0x21);
    std::list<INNER_REPLACED_WND_PARAM> request(3);
    auto it = request.begin();
    it->handle = static_cast<int32_t>(locked);
    (++it)->handle = static_cast<int32_t>(free);
    (++it)->handle = 4242; // no such window
    for (auto &e : request) {
        WND_SPATH_NODE n;
        n.src.oid = L"S2";
        n.src.type = RT_SIGNAL;
        e.spathroad.push_back(n);
    }
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(wall->ReplaceWnd(user, request, results), Code(1));
    std::map<uint32_t, uint64_t> got;
    for (auto &t : results)
        got[t->handle] = t->status;
    EXPECT_EQ(got, (std::map<uint32_t, uint64_t>{{locked, Code(0x3000)}, {free, Code(0)}, {4242, Code(0x3001)}}));
    EXPECT_EQ(Find(free)->spathroad.front().src.oid, L"S2");
}

// Processors fed an IP stream whose driver can exchange it replace the
// window's input in place: the window keeps its processor window and id.
// Any other window is closed and opened again.
TEST_F(Move, AWindowOnAnIpStreamIsReplacedInPlaceWhereTheProcessorCan)
{
    // How the in-place exchange comes first: a system option, the entry, or
    // no road of its own for the new signal (the window holds the inputs).
    enum Gate { kNone, kMatrixReplaced, kIpVideoPrior, kEntry, kNoFreshRoad };
    struct Case {
        const char *what;
        int32_t output;
        bool driverCan;
        bool inPlace;
        Gate gate = kNoFreshRoad;
        const wchar_t *signal = L"S2";
    } cases[] = {
        {"an IP stream the driver can exchange", 3, true, true},
        {"a 4K IP stream", 129, true, true},
        {"\"MATRIX_REPLACED\"", 3, true, true, kMatrixReplaced},
        {"\"IpVideo-Prior-Replace\"", 3, true, true, kIpVideoPrior},
        {"the entry asks for it", 3, true, true, kEntry},
        {"a road of its own comes first", 3, true, false, kNone},
        {"a driver that cannot", 3, false, false},
        {"not an IP stream", 1, true, false},
        {"the new signal on another input", 3, true, false, kMatrixReplaced, L"S-other"},
    };
    walls->InitSysOpts();
    roads.inputOf[L"S-other"] = 6;
    for (const auto &c : cases) {
        roads.output = c.output;
        roads.exclusive = c.gate == kNoFreshRoad;
        walls->Option(L"MATRIX_REPLACED")->ApplyValue(c.gate == kMatrixReplaced ? L"true" : L"false");
        walls->Option(L"IpVideo-Prior-Replace")->ApplyValue(c.gate == kIpVideoPrior ? L"true" : L"false");
        driver->optionNames = c.driverCan ? std::list<std::wstring>{L"ReplaceIpVideoWnd"} : std::list<std::wstring>{};
        const uint32_t id = Open({0, 0, 400, 400}, 0x21);
        const int32_t procId = Find(id)->deviceWndId;
        driver->Clear();
        MessageCapture capture;
        auto request = ReplaceBy(id, c.signal);
        request.front().ipvideoPriorReplace = c.gate == kEntry;
        std::list<WndOpResultTreePtr> results;
        ASSERT_EQ(wall->ReplaceWnd(user, request, results), Code(0)) << c.what;
        ASSERT_EQ(results.size(), 1u) << c.what;
        EXPECT_EQ(results.front()->status, Code(0)) << c.what;
        auto w = Find(id);
        ASSERT_TRUE(w) << c.what;
        EXPECT_EQ(w->spathroad.front().src.oid, c.signal) << c.what;
        const auto replaced = CallsStarting(L"ReplaceProcessorWnd key=P1");
        if (c.inPlace) {
            ASSERT_EQ(replaced.size(), 1u) << c.what;
            EXPECT_NE(replaced.front().find(L"id=" + std::to_wstring(procId)), std::wstring::npos) << replaced.front();
            EXPECT_TRUE(CallsStarting(L"CloseProcessorWnd").empty()) << c.what;
            EXPECT_TRUE(CallsStarting(L"CreateProcessorWnd").empty()) << c.what;
            EXPECT_EQ(w->deviceWndId, procId) << c.what;
        } else {
            EXPECT_TRUE(replaced.empty()) << c.what;
            EXPECT_EQ(CallsStarting(L"CloseProcessorWnd key=P1").size(), 1u) << c.what;
            EXPECT_EQ(CallsStarting(L"CreateProcessorWnd key=P1").size(), 1u) << c.what;
        }
        EXPECT_EQ(CountOf<MSG_REPLACED_WND>(capture.Take()), 1u) << c.what;
        EXPECT_EQ(roads.held[L"P1"], 1) << c.what << ": one road held, the new one";
        std::list<WndOpResultTreePtr> closed;
        wall->CloseWnd(user, WndSelection{{id}}, true, closed);
        EXPECT_EQ(roads.held[L"P1"], 0) << c.what;
    }
    driver->optionNames.clear();
    roads.exclusive = false;
}

// A window whose road passes a codec box is replaced at the box when
// "DVS_REPLACED" is on: the new signal is routed to the box's input, the
// hops from the box to the wall stay, and the processor keeps its window
// and input untouched; the matrix only the old part used is released.
// With the option off, or with a node of the road that passes no replace
// point (it would keep the old signal), the window closes and opens again.
TEST_F(Move, AWindowBehindACodecBoxIsReplacedAtTheBoxWithDvsReplaced)
{
    CProcessorMgr::GetInstance().AddProcessor(L"M1", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=1");
    // The box has its controller, as on a road an open took (a device of the
    // new road that no controller serves fails the replace).
    TestControllers controllers;
    ASSERT_EQ(controllers.Start({L"D1"}), devctl::kOk);
    wall->SetDeviceControllers(&controllers.mgr);
    walls->InitSysOpts();
    walls->Option(L"MATRIX_REPLACED")->ApplyValue(L"true");
    struct Case {
        const char *what;
        bool dvsReplaced;
        bool secondNode; // a node straight from the signal to the processor
        bool atBox;
    } cases[] = {
        {"\"DVS_REPLACED\" on", true, false, true},
        {"\"DVS_REPLACED\" off", false, false, false},
        {"a node that passes no replace point", true, true, false},
    };
    const WND_SPATH_ROUTE box = RouteHop(L"D1", RT_DVS, 2, 1, 1);
    for (const auto &c : cases) {
        walls->Option(L"DVS_REPLACED")->ApplyValue(c.dvsReplaced ? L"true" : L"false");
        const uint32_t id = Open({0, 0, 400, 400}, 0x21);
        const int32_t procId = Find(id)->deviceWndId;
        {
            std::unique_lock l(wall->WndMgr().Lock());
            auto &road = wall->WndMgr().FindWnd(id)->spathroad;
            road.front().routing = {RouteHop(L"M1", RT_MATRIX, 1, 1, 2), box};
            if (c.secondNode) {
                road.push_back(SignalNode(L"S1", L"P1", RT_PROCESSOR, 6));
                roads.Capture({road.back()});
            }
        }
        driver->Clear();
        roads.askedInports.clear();
        MessageCapture capture;
        auto request = ReplaceBy(id, L"S2");
        std::list<WndOpResultTreePtr> results;
        ASSERT_EQ(wall->ReplaceWnd(user, request, results), Code(0)) << c.what;
        ASSERT_EQ(results.size(), 1u) << c.what;
        EXPECT_EQ(results.front()->status, Code(0)) << c.what;
        const WndPtr w = Find(id);
        ASSERT_TRUE(w) << c.what;
        ASSERT_EQ(w->spathroad.size(), 1u) << c.what;
        EXPECT_EQ(w->spathroad.front().src.oid, L"S2") << c.what;
        EXPECT_EQ(w->spathroad.front().dest.oid, L"P1") << c.what;
        if (c.atBox) {
            EXPECT_EQ(roads.askedInports, (std::set<std::pair<std::wstring, uint32_t>>{{L"D1", 2}})) << c.what;
            EXPECT_EQ(w->spathroad.front().routing, std::list<WND_SPATH_ROUTE>{box}) << c.what;
            EXPECT_EQ(w->spathroad.front().dest.channel, 5u) << c.what;
            EXPECT_EQ(w->deviceWndId, procId) << c.what;
            EXPECT_TRUE(CallsStarting(L"CloseProcessorWnd").empty()) << c.what;
            EXPECT_TRUE(CallsStarting(L"CreateProcessorWnd").empty()) << c.what;
            EXPECT_TRUE(CallsStarting(L"ReplaceProcessorWnd").empty()) << c.what;
            EXPECT_EQ(CallsStarting(L"DllReleaseChannel key=M1 in=1 out=2").size(), 1u) << c.what;
        } else {
            EXPECT_TRUE(roads.askedInports.empty()) << c.what;
            EXPECT_EQ(CallsStarting(L"CloseProcessorWnd key=P1").size(), 1u) << c.what;
            EXPECT_EQ(CallsStarting(L"CreateProcessorWnd key=P1").size(), 1u) << c.what;
        }
        EXPECT_EQ(CountOf<MSG_REPLACED_WND>(capture.Take()), 1u) << c.what;
        EXPECT_EQ(roads.held[L"P1"], 1) << c.what << ": one road held, the new one";
        std::list<WndOpResultTreePtr> closed;
        wall->CloseWnd(user, WndSelection{{id}}, true, closed);
        EXPECT_EQ(roads.held[L"P1"], 0) << c.what;
    }
    wall->SetDeviceControllers(nullptr);
}

// A signal that is not stored is refused before the in-place step too: the
// processor's input is never exchanged for it and the window keeps its road.
TEST_F(Move, AnUnstoredSignalIsNotReplacedInPlace)
{
    walls->InitSysOpts();
    roads.output = 3;
    roads.exclusive = true; // no road of its own: the in-place step would take it
    driver->optionNames = {L"ReplaceIpVideoWnd"};
    const uint32_t id = Open({0, 0, 400, 400}, 0x21);
    driver->Clear();
    MessageCapture capture;
    auto request = ReplaceBy(id, L"S-gone");
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(wall->ReplaceWnd(user, request, results), Code(1));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front()->status, Code(0x2006));
    EXPECT_EQ(Find(id)->spathroad.front().src.oid, L"S1");
    EXPECT_TRUE(driver->Calls().empty());
    EXPECT_EQ(CountOf<MSG_REPLACED_WND>(capture.Take()), 0u);
    EXPECT_EQ(roads.held[L"P1"], 1) << "the window keeps its one road";
    std::list<WndOpResultTreePtr> closed;
    wall->CloseWnd(user, WndSelection{{id}}, true, closed);
    driver->optionNames.clear();
    roads.exclusive = false;
}

// An entry's OSD text goes to the processors with the replaced window;
// "Enable" (any case) stands for the wall's default text, the signal's name.
TEST_F(Move, AReplacedWindowShowsTheEntrysOsdText)
{
    struct Case {
        const wchar_t *osd;
        const wchar_t *expected; // the start of the property list sent; null: none sent
    } cases[] = {
        {L"Enable", L"[Visibility=true,OSDString=S2,"},
        {L"ENABLE", L"[Visibility=true,OSDString=S2,"},
        {L"disable", L"[OSDString=,Visibility=0,"},
        {L"", nullptr},
    };
    for (const auto &c : cases) {
        const uint32_t id = Open({0, 0, 400, 400}, 0x21);
        driver->Clear();
        auto request = ReplaceBy(id, L"S2");
        request.back().enableOsd = c.osd;
        std::list<WndOpResultTreePtr> results;
        ASSERT_EQ(wall->ReplaceWnd(user, request, results), Code(0));
        const auto sent = CallsStarting(L"DllSetWndProperty key=P1");
        if (!c.expected) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u) << c.osd;
            EXPECT_NE(sent.front().find(std::wstring(L"list=") + c.expected), std::wstring::npos) << sent.front();
            EXPECT_NE(sent.front().find(L"id=" + std::to_wstring(Find(id)->deviceWndId)), std::wstring::npos)
                << sent.front();
        }
        std::list<WndOpResultTreePtr> closed;
        wall->CloseWnd(user, WndSelection{{id}}, true, closed);
    }
}

// With "isAutoUpdateMode" on, a replaced window that came from a mode is
// written back into it (the mode window in the same rectangle takes the new
// signal); off (the default), or for a mirror's replay, the mode stays.
TEST_F(Move, AReplaceWritesTheModeBackOnlyWhenAutoUpdateIsOn)
{
    auto mode = std::make_shared<MODE_RESOURCE>();
    mode->type = RT_MODE;
    mode->oid = L"RT_MODE.m";
    mode->wallid = L"W";
    for (TVK_RECT r : {TVK_RECT{0, 0, 400, 400}, TVK_RECT{400, 0, 400, 400}}) {
        MODE_WINDOW w;
        w.type = WT_DSP;
        w.rect = r;
        w.zOrder = 7;
        WND_SPATH_NODE n;
        n.src.oid = L"S1";
        n.src.type = RT_SIGNAL;
        w.spathroad.push_back(n);
        mode->windows.window.push_back(w);
    }
    Add({mode});
    auto modeSignals = [&] {
        std::vector<std::wstring> out;
        auto m = std::dynamic_pointer_cast<MODE_RESOURCE>(res->GetResource(RT_MODE, L"RT_MODE.m"));
        EXPECT_TRUE(m);
        if (m)
            for (const auto &w : m->windows.window) {
                out.push_back(w.spathroad.front().src.oid);
                EXPECT_EQ(w.zOrder, 7u);
            }
        return out;
    };
    struct Case {
        const char *what;
        const wchar_t *option;
        bool mirrorReplay;
        std::vector<std::wstring> after;
    } cases[] = {
        {"the default", nullptr, false, {L"S1", L"S1"}},
        {"on, a mirror's replay", L"true", true, {L"S1", L"S1"}},
        {"on", L"true", false, {L"S2", L"S1"}},
    };
    walls->InitSysOpts();
    for (const auto &c : cases) {
        if (c.option)
            walls->Option(L"isAutoUpdateMode")->ApplyValue(c.option);
        const uint32_t id = Open({0, 0, 400, 400}, 0x21);
        Find(id)->mode = L"RT_MODE.m";
        auto request = ReplaceBy(id, L"S2");
        std::list<WndOpResultTreePtr> results;
        MessageCapture capture;
        ASSERT_EQ(wall->ReplaceWnd(user, request, results, c.mirrorReplay), Code(0)) << c.what;
        EXPECT_EQ(Find(id)->mode, L"RT_MODE.m") << c.what;
        EXPECT_EQ(modeSignals(), c.after) << c.what;
        std::list<WndOpResultTreePtr> closed;
        wall->CloseWnd(user, WndSelection{{id}}, true, closed);
    }
}

// ---- polling windows on the wall -------------------------------------------------

class WallPolling : public Move {
protected:
    void SetUp() override
    {
        Move::SetUp();
        Add({resmgrtest::Signal(L"SA", L"a"), resmgrtest::Signal(L"SB", L"b")});
        StoreSignals({L"S9"});
        static INNER_ONLINE_USER_RESOURCE service(~uint64_t(0));
        polling.SetPollingUser(std::shared_ptr<const INNER_ONLINE_USER_RESOURCE>(&service, [](auto *) {}));
        polling.SetClock(&clock);
        polling.StartWorker();
    }
    void TearDown() override
    {
        polling.StopAllWndPolling();
        polling.Stop();
        polling.SetClock(nullptr);
        Move::TearDown();
    }
    static svc::INNER_SET_WND_POLLING_PARAM Entry(uint32_t handle, bool withList, bool pause = false,
                                                  bool stop = false)
    {
        svc::INNER_SET_WND_POLLING_PARAM e;
        e.handle = handle;
        e.enablePause = pause;
        e.pollingStop = stop;
        if (withList) {
            WND_POLLING_INFO a, b;
            a.polling_preID = L"SA";
            a.polling_defaultTime = L"2";
            b.polling_preID = L"SB";
            b.polling_defaultTime = L"3";
            e.pollingWndInfo = {a, b};
        }
        return e;
    }
    bool Polled(uint32_t id)
    {
        std::shared_ptr<CPollingResProcess> group;
        return polling.FindWndPolling(wall->PollingKey(id), group);
    }
    // Waits (up to two seconds) until the window shows the signal.
    bool Shows(uint32_t id, const std::wstring &signal)
    {
        for (int i = 0; i < 200; ++i) {
            {
                std::shared_lock l(wall->WndMgr().Lock());
                auto w = wall->WndMgr().FindWnd(id);
                if (w && !w->spathroad.empty() && w->spathroad.front().src.oid == signal)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    CWallWndPolling &polling = CWallWndPolling::GetInstance();
    ManualClock clock;
};

TEST_F(WallPolling, AWindowPollsPausesResumesAndStopsWithAReplaceOrAClose)
{
    const uint32_t a = Open({0, 0, 400, 400}, 0x21);
    EXPECT_EQ(wall->SetWndPolling({Entry(a, true)}), Code(0));
    ASSERT_TRUE(Polled(a));
    EXPECT_EQ(clock.NextIn(), 3000); // the last item's time before the first
    clock.Advance(3000);
    EXPECT_TRUE(Shows(a, L"SA"));
    EXPECT_TRUE(Polled(a)); // its own switch keeps the polling
    EXPECT_EQ(clock.WaitNextIn(2000), 2000); // armed by the worker after the switch

    // Paused: no timer; resumed: the current item's time again.
    wall->SetWndPolling({Entry(a, false, true)});
    EXPECT_EQ(clock.NextIn(), -1);
    wall->SetWndPolling({Entry(a, false)});
    EXPECT_EQ(clock.NextIn(), 3000);

    // A replace that does not carry the polling on ends it.
    std::list<INNER_REPLACED_WND_PARAM> request(1);
    request.back().handle = static_cast<int32_t>(a);
    WND_SPATH_NODE n;
    n.src.oid = L"S9";
    n.src.type = RT_SIGNAL;
    request.back().spathroad.push_back(n);
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(wall->ReplaceWnd(user, request, results), Code(0));
    EXPECT_FALSE(Polled(a));
    EXPECT_TRUE(Find(a)->pollingWndInfo.empty());

    // Started again, then closed: the close ends it.
    wall->SetWndPolling({Entry(a, true)});
    ASSERT_TRUE(Polled(a));
    std::list<WndOpResultTreePtr> closed;
    wall->CloseWnd(user, WndSelection{{a}}, false, closed);
    EXPECT_FALSE(Polled(a));
    // A stop with an empty list on a window without polling changes nothing.
    EXPECT_EQ(wall->SetWndPolling({Entry(777, false, false, true)}), Code(0));
}

// ---- device options of the wall ------------------------------------------------

TEST_F(Move, DeviceOptionsReachTheirDevices)
{
    auto w = Wall(L"DW", 1, 2);
    w->pro = {ProEntry(L"P1", {0, 0}, {0, 0}), ProEntry(L"P2", {1, 0}, {1, 0})};
    w->pro.front().strsysid = L"1";
    w->pro.back().strsysid = L"2";
    w->lsp = {WALL_CELL_ENTRY{L"C1", {0, 0}}};
    Add({Cube(L"C1"), w});
    auto dw = walls->FindWall(L"DW");
    ASSERT_TRUE(dw);
    auto option = [](const std::wstring &key, const std::wstring &value) {
        DEVICE_OPTION_VALUE v;
        v.oid = key;
        v.value = value;
        return std::list<DEVICE_OPTION_VALUE>{v};
    };
    ::DEVICE_OPTION_PARAM device;
    device.type = RT_PROCESSOR;
    device.oid = L"P2";
    std::list<::OpStatTree> results;

    // The wall's brightness: every processor, each with its own system only.
    driver->Clear();
    EXPECT_EQ(dw->SetDeviceOption(device, option(L"Brightnesspct", L"50"), results), MakeDriverResult(0));
    auto calls = CallsStarting(L"SetDeviceOption");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_NE(calls[0].find(L"key=P1"), std::wstring::npos) << calls[0];
    EXPECT_NE(calls[0].find(L"systemId=1"), std::wstring::npos) << calls[0];
    EXPECT_NE(calls[1].find(L"key=P2"), std::wstring::npos) << calls[1];
    EXPECT_NE(calls[1].find(L"systemId=2"), std::wstring::npos) << calls[1];
    EXPECT_EQ(calls[1].find(L"systemId=1"), std::wstring::npos) << calls[1];

    // Another letter case is not the wall-wide key: the addressed device.
    driver->Clear();
    EXPECT_EQ(dw->SetDeviceOption(device, option(L"brightnesspct", L"50"), results), MakeDriverResult(0));
    calls = CallsStarting(L"SetDeviceOption");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find(L"key=P2"), std::wstring::npos) << calls[0];

    device.oid = L"P9";
    EXPECT_EQ(dw->SetDeviceOption(device, option(L"Power", L"1"), results), Code(0x2013));

    // The synchronisation master of a cube is stored in the wall record.
    device.type = RT_CUBE;
    device.oid = L"C1";
    std::set<std::wstring> off;
    EXPECT_EQ(dw->SetDeviceOption(device, option(L"KXL3_SynchronizeMode", L"02-05"), results, &off), Code(0));
    auto stored = walls->FindWall(L"DW")->Record();
    EXPECT_EQ(stored->syncStartIndex.x, 5u);
    EXPECT_EQ(stored->syncStartIndex.y, 2u);
    EXPECT_EQ(walls->FindWall(L"DW")->SetDeviceOption(device, option(L"kxl3_synchronizemode", L""), results), Code(0));
    stored = walls->FindWall(L"DW")->Record();
    EXPECT_EQ(stored->syncStartIndex.x, 0xFFFFFFFFu);
    EXPECT_EQ(stored->syncStartIndex.y, 0xFFFFFFFFu);
    EXPECT_TRUE(off.empty());
    // Any other option of a plain cube has no device to go to: refused, and
    // a power-off closes none of its windows since nothing was switched.
    driver->Clear();
    EXPECT_EQ(walls->FindWall(L"DW")->SetDeviceOption(device, option(L"CubePower", L"off"), results, &off),
              Code(0x1012));
    EXPECT_TRUE(off.empty());
    EXPECT_TRUE(CallsStarting(L"SetDeviceOption").empty());

    auto disabled = walls->FindWall(L"DW");
    disabled->enabled = false;
    EXPECT_EQ(disabled->SetDeviceOption(device, option(L"Brightnesspct", L"5"), results), Code(0x1016));
}


// The synchronisation master the wall record store refuses is the answer,
// never "done", and the wall keeps the master it had.
TEST_F(Move, ASynchronisationMasterTheStoreRefusesIsTheAnswer)
{
    auto w = Wall(L"DW", 1, 1);
    w->lsp = {WALL_CELL_ENTRY{L"C1", {0, 0}}};
    Add({Cube(L"C1"), w});
    auto dw = walls->FindWall(L"DW");
    ASSERT_TRUE(dw);
    {
        FakeState &state = dir.State("fake_main");
        std::lock_guard l(state.lock);
        state.rows.erase(L"DW"); // the fake refuses a modify of a row it lacks
    }
    DEVICE_OPTION_VALUE v;
    v.oid = L"KXL3_SynchronizeMode";
    v.value = L"02-05";
    ::DEVICE_OPTION_PARAM device;
    device.type = RT_CUBE;
    device.oid = L"C1";
    std::list<::OpStatTree> results;
    EXPECT_TRUE(ResultFailed(dw->SetDeviceOption(device, {v}, results)));
    EXPECT_NE(walls->FindWall(L"DW")->Record()->syncStartIndex.x, 5u);
}

// An empty device id stands for the whole wall only on an LED wall (its
// first unit); on another wall it is refused with a status of its own, apart
// from a device the wall lacks, and nothing is sent.
TEST_F(Move, AnEmptyDeviceIdIsTheWholeWallOnlyOnAnLedWall)
{
    auto led = Wall(L"LW", 1, 1);
    led->lsp = {WALL_CELL_ENTRY{L"LED-1", {0, 0}}};
    auto plain = Wall(L"PW", 1, 1);
    plain->pro = {ProEntry(L"P1", {0, 0}, {0, 0})};
    plain->lsp = {WALL_CELL_ENTRY{L"C1", {0, 0}}};
    Add({Cube(L"LED-1"), Cube(L"C1"), led, plain});
    DEVICE_OPTION_VALUE power;
    power.oid = L"CubePower";
    power.value = L"OFF";
    struct Case {
        const char *what;
        const wchar_t *wall;
        int32_t type;
        uint64_t status;
        std::set<std::wstring> off;
    } cases[] = {
        // Its first unit goes to the sending-box library, not bound here.
        {"an LED wall: its first unit", L"LW", RT_CUBE, Code(0x1018), {L"LED-1"}},
        {"another wall", L"PW", RT_CUBE, Code(0x2008), {}},
        {"another wall, as a processor", L"PW", RT_PROCESSOR, Code(0x2008), {}},
    };
    for (const auto &c : cases) {
        auto w = walls->FindWall(c.wall);
        ASSERT_TRUE(w) << c.what;
        ::DEVICE_OPTION_PARAM device;
        device.type = c.type;
        std::list<::OpStatTree> results;
        std::set<std::wstring> off;
        driver->Clear();
        EXPECT_EQ(w->SetDeviceOption(device, {power}, results, &off), c.status) << c.what;
        EXPECT_EQ(off, c.off) << c.what;
        EXPECT_TRUE(CallsStarting(L"SetDeviceOption").empty()) << c.what;
    }
}

// A brightness named for an LED cabinet is that controller's level: it goes
// to the sending-box library (not bound here), not to the wall's
// processors; named for a processor, or for no device, it stays the wall's.
TEST_F(Move, AnLedCabinetsBrightnessIsItsOwn)
{
    auto led = Wall(L"LW", 1, 1);
    led->pro = {ProEntry(L"P1", {0, 0}, {0, 0})};
    led->lsp = {WALL_CELL_ENTRY{L"LED-NOVA4IN1.1", {0, 0}}};
    Add({Cube(L"LED-NOVA4IN1.1"), led});
    auto w = walls->FindWall(L"LW");
    ASSERT_TRUE(w);
    DEVICE_OPTION_VALUE bright;
    bright.oid = L"Brightnesspct";
    bright.value = L"80";
    struct Case {
        const char *what;
        int32_t type;
        const wchar_t *device;
        uint64_t status;
        std::size_t processorCalls;
    } cases[] = {
        {"the LED cabinet", RT_CUBE, L"LED-NOVA4IN1.1", Code(0x1018), 0},
        {"the processor", RT_PROCESSOR, L"P1", MakeDriverResult(0), 1},
        {"no device", RT_CUBE, L"", MakeDriverResult(0), 1},
    };
    for (const auto &c : cases) {
        ::DEVICE_OPTION_PARAM device;
        device.type = c.type;
        device.oid = c.device;
        std::list<::OpStatTree> results;
        driver->Clear();
        EXPECT_EQ(w->SetDeviceOption(device, {bright}, results), c.status) << c.what;
        EXPECT_EQ(CallsStarting(L"SetDeviceOption").size(), c.processorCalls) << c.what;
    }
}

// A processor that let a device option time out is refused at once (as a
// time-out) until a probe gets through; reading and setting options of it
// hold no command thread each while it stays silent.
TEST_F(Move, DeviceOptionsToAProcessorThatTimedOutAreRefusedAtOnce)
{
    CDeviceWaitGate::GetInstance().Reset({2, std::chrono::minutes(10)});
    auto w = Wall(L"DW", 1, 1);
    w->pro = {ProEntry(L"P1", {0, 0}, {0, 0})};
    Add({w});
    auto dw = walls->FindWall(L"DW");
    ASSERT_TRUE(dw);
    ::DEVICE_OPTION_PARAM device;
    device.type = RT_PROCESSOR;
    device.oid = L"P1";
    DEVICE_OPTION_VALUE power;
    power.oid = L"Power";
    power.value = L"1";
    std::list<::OpStatTree> results;
    const TVKRESULT timedOut = MakeDriverResult(kProcStatusTimeout);
    driver->nextResults[L"SetDeviceOption"] = {timedOut};
    driver->Clear();
    EXPECT_EQ(dw->SetDeviceOption(device, {power}, results), timedOut);
    EXPECT_TRUE(CDeviceWaitGate::GetInstance().IsUnresponsive("processor:P1"));
    EXPECT_EQ(dw->SetDeviceOption(device, {power}, results), timedOut);
    std::list<svc::DEVICE_OPTION_SET> out;
    EXPECT_EQ(dw->GetDeviceOption(device, {L"Power"}, out, results), timedOut);
    EXPECT_EQ(CallsStarting(L"SetDeviceOption").size(), 1u);
    EXPECT_TRUE(CallsStarting(L"GetDeviceOption").empty());
    EXPECT_EQ(CDeviceWaitGate::GetInstance().Waiting("processor:P1"), 0);

    // Once it may be probed again and answers, it is asked as before.
    CDeviceWaitGate::GetInstance().Reset({2, std::chrono::milliseconds(0)});
    EXPECT_EQ(dw->SetDeviceOption(device, {power}, results), MakeDriverResult(0));
    EXPECT_EQ(dw->GetDeviceOption(device, {L"Power"}, out, results), MakeDriverResult(0));
    EXPECT_EQ(CallsStarting(L"SetDeviceOption").size(), 2u);
    EXPECT_EQ(CallsStarting(L"GetDeviceOption").size(), 1u);
    CDeviceWaitGate::GetInstance().Reset({});
}


// ---- window parameter files ----------------------------------------------------

class WndParamFile : public Move {
protected:
    svc::WND_PARAM_FILE_INFO Info(uint32_t handle, const std::wstring &name, bool apply)
    {
        svc::WND_PARAM_FILE_INFO info;
        info.wallid = L"W";
        info.handle = handle;
        info.name = name;
        info.autoset = apply;
        return info;
    }
};

TEST_F(WndParamFile, ASavedFileIsLoadedBackOntoTheProcessors)
{
    const uint32_t a = Open({0, 0, 400, 400}, 0x21);
    {
        std::lock_guard l(driver->lock);
        driver->values[L"Brightness"] = L"40";
    }
    MessageCapture capture;
    svc::WND_PARAM_FILE_INFO save = Info(a, L"evening", true);
    save.params.push_back(DEVICE_OPTION_VALUE{L"Brightness"});
    std::list<::OpStatTree> results;
    {
        std::shared_lock l(wall->Lock());
        EXPECT_EQ(wall->SaveWndParamFile(user, save, results), Code(0));
    }
    EXPECT_EQ(Find(a)->paramfile, L"evening");
    auto msgs = capture.Take();
    ASSERT_EQ(CountOf<MSG_UPDATE_WND_PARAM_FILE>(msgs), 1u);
    MSG_UPDATE_WND_PARAM_FILE *named = nullptr;
    for (const auto &m : msgs)
        if (auto *u = dynamic_cast<MSG_UPDATE_WND_PARAM_FILE *>(m.get()))
            named = u;
    EXPECT_EQ(named->handle, a);
    EXPECT_EQ(named->paramfile, L"evening");

    // Read only: the first processor's parameters come back in the request.
    svc::WND_PARAM_FILE_INFO peek = Info(a, L"evening", false);
    results.clear();
    driver->Clear();
    {
        std::shared_lock l(wall->Lock());
        EXPECT_EQ(wall->LoadWndParamFile(user, peek, results), Code(0));
    }
    EXPECT_TRUE(driver->Calls().empty());
    ASSERT_EQ(peek.params.size(), 2u); // the channel's and the window's
    EXPECT_EQ(peek.params.front().oid, L"Brightness");
    EXPECT_EQ(peek.params.front().value, L"40");

    // Applied: both kinds are set on the processor.
    svc::WND_PARAM_FILE_INFO apply = Info(a, L"evening", true);
    results.clear();
    {
        std::shared_lock l(wall->Lock());
        EXPECT_EQ(wall->LoadWndParamFile(user, apply, results), Code(0));
    }
    auto channel = CallsStarting(L"DllSetSignalProperty key=P1");
    ASSERT_EQ(channel.size(), 1u);
    EXPECT_NE(channel.front().find(L"Brightness=40"), std::wstring::npos) << channel.front();
    EXPECT_NE(channel.front().find(L"row-screen=1"), std::wstring::npos) << channel.front();
    auto window = CallsStarting(L"DllSetWndProperty key=P1");
    ASSERT_EQ(window.size(), 1u);
    EXPECT_NE(window.front().find(L"Brightness=40"), std::wstring::npos) << window.front();
    EXPECT_NE(window.front().find(L"flags=2147483648"), std::wstring::npos) << window.front();
}

// A save the processor refused names no file on the window: neither in the
// master's list, nor in the stored window list, nor in an announcement.
TEST_F(WndParamFile, ARefusedSaveLeavesTheWindowsFileAsItWas)
{
    {
        FakeState &state = dir.State("fake_main");
        std::lock_guard l(state.lock);
        state.leaf[L"RT_TEMP_WINDOWS.ROOT.ID"] = RT_TEMP_WINDOWS;
    }
    const uint32_t a = Open({0, 0, 400, 400}, 0x21);
    svc::WND_PARAM_FILE_INFO save = Info(a, L"evening", true);
    save.params.push_back(DEVICE_OPTION_VALUE{L"Brightness"});
    std::list<::OpStatTree> results;
    {
        std::shared_lock l(wall->Lock());
        ASSERT_EQ(wall->SaveWndParamFile(user, save, results), Code(0));
    }
    ASSERT_EQ(Find(a)->paramfile, L"evening");

    for (const wchar_t *refused : {L"DllGetWndProperty", L"DllGetSignalProperty"}) {
        MessageCapture capture;
        driver->nextResults[refused] = {MakeDriverResult(0x1234)};
        svc::WND_PARAM_FILE_INFO night = Info(a, L"night", true);
        night.params.push_back(DEVICE_OPTION_VALUE{L"Brightness"});
        results.clear();
        {
            std::shared_lock l(wall->Lock());
            EXPECT_TRUE(ResultFailed(wall->SaveWndParamFile(user, night, results)));
        }
        EXPECT_EQ(Find(a)->paramfile, L"evening") << refused;
        EXPECT_EQ(CountOf<MSG_UPDATE_WND_PARAM_FILE>(capture.Take()), 0u) << refused;
        // Each processor's row of the result, the driver's own included,
        // names the processor asked: the client prints no empty device name.
        size_t processorRows = 0;
        std::function<void(const std::list<::OpStatTree> &)> named = [&](const std::list<::OpStatTree> &rows) {
            for (const auto &row : rows) {
                if (row.type == RT_PROCESSOR) {
                    ++processorRows;
                    EXPECT_EQ(row.oid, L"P1") << refused << " " << std::string(row.action.begin(), row.action.end());
                }
                named(row.subroutine);
            }
        };
        named(results);
        EXPECT_GE(processorRows, 4u) << "the channel's and the window's reads, each with the driver's row";
        walls->SaveTempWindows();
        auto stored = std::dynamic_pointer_cast<MODE_RESOURCE>(res->FindResource(RT_TEMP_WINDOWS, L"RT_TEMP_WINDOWS.W"));
        ASSERT_TRUE(stored);
        ASSERT_EQ(stored->windows.window.size(), 1u);
        EXPECT_EQ(stored->windows.window.front().paramfile, L"evening") << refused;
    }
}

TEST_F(WndParamFile, FailuresOfSaveAndLoad)
{
    const uint32_t a = Open({0, 0, 400, 400}, 0x21);
    const uint32_t right = Open({1920, 0, 400, 400}, 0x21);
    const uint32_t dvp = Open({0, 500, 400, 400}, 0x21);
    {
        std::unique_lock l(wall->WndMgr().Lock());
        wall->WndMgr().FindWnd(dvp)->type = WT_DVP; // its processor is no Pyrn
    }
    // One past the highest window opened: the wall has no such window.
    const uint32_t missing = std::max({a, right, dvp}) + 1;
    {
        std::unique_lock l(wall->WndMgr().Lock());
        ASSERT_EQ(wall->WndMgr().FindWnd(missing), nullptr);
    }
    struct Case {
        const char *what;
        uint32_t handle;
        std::wstring name;
        bool apply;
        bool restricted;
        uint64_t status;
    } cases[] = {
        {"no such window", missing, L"f", true, false, Code(0x3001)},
        {"no file name", a, L"", true, false, Code(0x1012)},
        {"outside the user's wall area", right, L"f", true, true, Code(0x3002)},
        {"parameters not adjustable", dvp, L"f", true, false, Code(0x3004)},
    };
    for (const auto &c : cases) {
        INNER_ONLINE_USER_RESOURCE who = user;
        if (c.restricted) {
            who.walloption = 1;
            who.wallAreas[L"W"] = {TVK_RECT{0, 0, 1920, 1080}};
        }
        for (bool save : {true, false}) {
            svc::WND_PARAM_FILE_INFO info = Info(c.handle, c.name, c.apply);
            std::list<::OpStatTree> results;
            driver->Clear();
            std::shared_lock l(wall->Lock());
            const TVKRESULT r = save ? wall->SaveWndParamFile(who, info, results) : wall->LoadWndParamFile(who, info, results);
            EXPECT_EQ(r, c.status) << c.what << (save ? " (save)" : " (load)");
            EXPECT_TRUE(CallsStarting(L"DllSet").empty()) << c.what;
        }
    }
}

// ---- the order of moves, preview windows and the road owners ---------------------

// A window does not move onto one that has not moved away yet, and the
// parts of split windows move last.
TEST_F(Move, MovesRunSoThatNoWindowLandsOnOneThatHasNotMovedAwayYet)
{
    const uint32_t a = Open({0, 0, 400, 400});
    const uint32_t b = Open({400, 0, 400, 400});
    const std::wstring ida = L"id=" + std::to_wstring(Find(a)->deviceWndId) + L" ";
    const std::wstring idb = L"id=" + std::to_wstring(Find(b)->deviceWndId) + L" ";
    driver->Clear();
    roads.owners.clear();
    // a goes where b stands: b moves first.
    EXPECT_EQ(MoveWnds({Entry(a, {400, 0, 400, 400}), Entry(b, {800, 0, 400, 400})}),
              (std::map<uint32_t, uint64_t>{{a, Code(0)}, {b, Code(0)}}));
    auto moves = CallsStarting(L"MoveProcessorWnd key=P1");
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_NE(moves[0].find(idb), std::wstring::npos) << moves[0];
    EXPECT_NE(moves[1].find(ida), std::wstring::npos) << moves[1];
    // The finder heard of each window's road steps on its behalf.
    EXPECT_TRUE(roads.owners.count(std::to_wstring(a)));
    EXPECT_TRUE(roads.owners.count(std::to_wstring(b)));

    // A split window's parts go after the plain window named after them.
    const uint32_t c = Open({0, 600, 200, 200});
    auto split = std::make_shared<SubWndInfo>();
    split->kind = 2;
    split->members = {a, b};
    split->rect = {400, 0, 800, 400};
    Find(a)->subWndInfo = split;
    Find(b)->subWndInfo = split;
    const std::wstring idc = L"id=" + std::to_wstring(Find(c)->deviceWndId) + L" ";
    driver->Clear();
    EXPECT_EQ(MoveWnds({Entry(a, {400, 500, 800, 400}), Entry(c, {0, 0, 200, 200})}),
              (std::map<uint32_t, uint64_t>{{a, Code(0)}, {b, Code(0)}, {c, Code(0)}}));
    moves = CallsStarting(L"MoveProcessorWnd key=P1");
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_NE(moves[0].find(idc), std::wstring::npos) << moves[0];
}

// The windows a mode preview put on the wall give their roads back while a
// move runs; a move that fails puts them back with their roads, one that
// succeeds closes them.
TEST_F(Move, AModePreviewsWindowsCloseOnlyWithASuccessfulMove)
{
    const uint32_t a = Open({0, 0, 400, 400});
    const uint32_t preview = Open({400, 400, 400, 400});
    const std::wstring previewId = L"id=" + std::to_wstring(Find(preview)->deviceWndId) + L" ";
    Find(preview)->ModePreviewWinType = true;
    roads.blocked = {L"P2"};
    driver->Clear();
    TVKRESULT overall = 0;
    EXPECT_EQ(MoveWnds({Entry(a, {1920, 0, 400, 400})}, &overall), (std::map<uint32_t, uint64_t>{{a, Code(0x3007)}}));
    EXPECT_EQ(overall, Code(0x3009));
    ASSERT_NE(Find(preview), nullptr);
    EXPECT_EQ(roads.held[L"P1"], 2);
    EXPECT_TRUE(CallsStarting(L"CloseProcessorWnd").empty());

    roads.blocked.clear();
    MessageCapture capture;
    EXPECT_EQ(MoveWnds({Entry(a, {100, 0, 400, 400})}), (std::map<uint32_t, uint64_t>{{a, Code(0)}}));
    EXPECT_EQ(Find(preview), nullptr);
    EXPECT_EQ(roads.held[L"P1"], 1);
    const auto closes = CallsStarting(L"CloseProcessorWnd key=P1");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_NE(closes.front().find(previewId), std::wstring::npos) << closes.front();
    const auto msgs = capture.Take();
    EXPECT_EQ(CountOf<MSG_CLOSE_WND>(msgs), 1u);
    EXPECT_EQ(CountOf<MSG_MOVE_WND>(msgs), 1u);
}

// ---- the steps of a replace ---------------------------------------------------------

// A new form with a road of its own is created beside the old window, which
// closes afterwards; one that finds room only once the old window's road is
// given back is created after the close.
TEST_F(Move, AReplaceCreatesTheNewFormBesideTheOldWindowWhenThereIsRoom)
{
    struct Case {
        const char *what;
        bool exclusive; // the processor takes one road at a time
        bool createFirst;
    } cases[] = {{"room beside the old window", false, true}, {"room only after the close", true, false}};
    for (const auto &c : cases) {
        const uint32_t id = Open({0, 0, 400, 400}, 0x21);
        roads.exclusive = c.exclusive;
        driver->Clear();
        roads.owners.clear();
        auto request = ReplaceBy(id, L"S2");
        std::list<WndOpResultTreePtr> results;
        ASSERT_EQ(wall->ReplaceWnd(user, request, results), Code(0)) << c.what;
        roads.exclusive = false;
        std::vector<std::wstring> order;
        for (const auto &call : driver->Calls())
            if (call.rfind(L"CreateProcessorWnd", 0) == 0 || call.rfind(L"CloseProcessorWnd", 0) == 0)
                order.push_back(call.substr(0, 6));
        EXPECT_EQ(order, (c.createFirst ? std::vector<std::wstring>{L"Create", L"CloseP"}
                                        : std::vector<std::wstring>{L"CloseP", L"Create"}))
            << c.what;
        EXPECT_EQ(Find(id)->spathroad.front().src.oid, L"S2") << c.what;
        EXPECT_EQ(roads.held[L"P1"], 1) << c.what;
        EXPECT_TRUE(roads.owners.count(std::to_wstring(id))) << c.what << ": the old road released for the window";
        std::list<WndOpResultTreePtr> closed;
        wall->CloseWnd(user, WndSelection{{id}}, true, closed);
    }
}

// The two ways a replace fails once it has begun: the processor refuses to
// close the old window (the old window stays; the new form already created
// beside it is taken off the processor again), or it refuses the new form
// once the old window closed (the old signal comes back under the window's
// id). Either way the window keeps its id, place and signal, the processor
// holds one road, and the request answers the processor's refusal.
TEST_F(Move, AReplaceThatFailsOnTheProcessorKeepsTheOldWindow)
{
    const TVKRESULT refusal = MakeDriverResult(0x4009);
    struct Case {
        const char *what;
        bool exclusive; // the new form finds room only once the old window closed
        const wchar_t *refusedEntry;
        std::vector<std::wstring> calls; // creations and closes on P1, in order (a refused
                                         // creation is closed again where it may have opened)
    } cases[] = {
        {"the old window's close is refused", false, L"CloseProcessorWnd",
         {L"Create", L"CloseP", L"CloseP"}},
        {"the new form is refused after the close", true, L"CreateProcessorWnd",
         {L"CloseP", L"Create", L"CloseP", L"Create"}},
    };
    for (const auto &c : cases) {
        const uint32_t id = Open({0, 0, 400, 400}, 0x21);
        roads.exclusive = c.exclusive;
        driver->nextResults[c.refusedEntry] = {refusal};
        driver->Clear();
        MessageCapture capture;
        auto request = ReplaceBy(id, L"S2");
        std::list<WndOpResultTreePtr> results;
        const TVKRESULT r = wall->ReplaceWnd(user, request, results);
        roads.exclusive = false;
        driver->nextResults.clear();
        EXPECT_EQ(r, refusal) << c.what;
        ASSERT_EQ(results.size(), 1u) << c.what;
        EXPECT_EQ(results.front()->status, refusal) << c.what;
        std::vector<std::wstring> order;
        for (const auto &call : driver->Calls())
            if (call.rfind(L"CreateProcessorWnd", 0) == 0 || call.rfind(L"CloseProcessorWnd", 0) == 0)
                order.push_back(call.substr(0, 6));
        EXPECT_EQ(order, c.calls) << c.what;
        auto w = Find(id);
        ASSERT_TRUE(w) << c.what;
        EXPECT_EQ(w->spathroad.front().src.oid, L"S1") << c.what;
        EXPECT_TRUE(SameRect(w->rect, {0, 0, 400, 400})) << c.what;
        EXPECT_EQ(roads.held[L"P1"], 1) << c.what;
        {
            std::shared_lock l(wall->WndMgr().Lock());
            EXPECT_EQ(wall->WndMgr().Count(), 1u) << c.what;
        }
        auto msgs = capture.Take();
        EXPECT_EQ(CountOf<MSG_REPLACED_WND>(msgs), 0u) << c.what;
        EXPECT_EQ(CountOf<MSG_CLOSE_WND>(msgs), 0u) << c.what;
        std::list<WndOpResultTreePtr> closed;
        wall->CloseWnd(user, WndSelection{{id}}, true, closed);
    }
    EXPECT_EQ(roads.held[L"P1"], 0);
}

// A replaced window is the replacing session's: its user, address and
// client (what "Run information" lists for it) are that session's, in the
// wall's window and in the replace message, whichever way the replace went
// (a new form beside the old window, after its close, the same window in
// place); a replace that brings the old signal back keeps the old opener.
TEST_F(Move, AReplacedWindowCarriesTheReplacingSessionsUserAndAddress)
{
    struct Case {
        const char *what;
        bool exclusive;
        int32_t output;
        bool refuseCreate;
        bool replacer; // the window ends the replacing session's
    } cases[] = {
        {"a new form beside the old window", false, 1, false, true},
        {"a new form after the old window closed", true, 1, false, true},
        {"the same window in place (an IP stream)", true, 3, false, true},
        {"the old signal back after a refused form", true, 1, true, false},
    };
    walls->InitSysOpts();
    walls->Option(L"MATRIX_REPLACED")->ApplyValue(L"false");
    walls->Option(L"IpVideo-Prior-Replace")->ApplyValue(L"false");
    driver->optionNames = {L"ReplaceIpVideoWnd"};
    user.client = L"10.0.0.1:4000";
    user.UserAgent = L"console A";
    user.priority = 3;
    INNER_ONLINE_USER_RESOURCE other{2};
    other.name = L"op2";
    other.client = L"10.0.0.2:4001";
    other.UserAgent = L"console B";
    other.priority = 5;
    for (const auto &c : cases) {
        roads.output = c.output;
        const uint32_t id = Open({0, 0, 400, 400}, 0x21);
        roads.exclusive = c.exclusive;
        if (c.refuseCreate)
            driver->nextResults[L"CreateProcessorWnd"] = {MakeDriverResult(0x4009)};
        MessageCapture capture;
        auto request = ReplaceBy(id, L"S2");
        std::list<WndOpResultTreePtr> results;
        (void)wall->ReplaceWnd(other, request, results);
        roads.exclusive = false;
        driver->nextResults.clear();
        auto w = Find(id);
        ASSERT_TRUE(w) << c.what;
        EXPECT_EQ(w->spathroad.front().src.oid, c.replacer ? L"S2" : L"S1") << c.what;
        const INNER_ONLINE_USER_RESOURCE &by = c.replacer ? other : user;
        EXPECT_EQ(w->user, by.name) << c.what;
        EXPECT_EQ(w->ip, by.client) << c.what;
        EXPECT_EQ(w->UserAgent, by.UserAgent) << c.what;
        for (const auto &m : capture.Take())
            if (auto *replaced = dynamic_cast<MSG_REPLACED_WND *>(m.get())) {
                ASSERT_TRUE(replaced->window) << c.what;
                EXPECT_EQ(replaced->window->user, other.name) << c.what;
                EXPECT_EQ(replaced->window->ip, other.client) << c.what;
            }
        std::list<WndOpResultTreePtr> closed;
        wall->CloseWnd(user, WndSelection{{id}}, true, closed);
    }
    driver->optionNames.clear();
    roads.output = 1;
}

// A decoder window of several pictures exchanges the stream of the picture
// showing the replaced signal through the finder; nothing else changes.
TEST_F(Move, AMultiPictureWindowExchangesTheStreamOfOnePicture)
{
    auto camera = resmgrtest::Signal(L"S9", L"cam");
    camera->output = 3;
    camera->extra[L"url"] = L"rtsp://cam/9";
    camera->extra[L"proxyserver"] = L"10.0.0.9";
    auto plain = resmgrtest::Signal(L"S8", L"plain");
    Add({camera, plain});
    struct Case {
        const char *what;
        int32_t rows;
        const wchar_t *signal;
        TVKRESULT finder;
        bool exchanged;
    } cases[] = {
        {"one picture of four", 2, L"S9", Code(0), true},
        {"a single picture", 1, L"S9", Code(0), false},
        {"not an IP stream", 2, L"S8", Code(0), false},
        {"the finder cannot", 2, L"S9", Code(0x3004), false},
    };
    uint32_t handle = 950;
    for (const auto &c : cases) {
        auto w = Window(++handle, WT_DNP, {0, 0, 400, 400});
        w->rowScreen = c.rows;
        w->columnScreen = c.rows;
        w->style = 0x21;
        for (uint32_t i = 0; i < 4; ++i)
            w->spathroad.push_back(SignalNode(L"S" + std::to_wstring(i + 1), L"P1", RT_PROCESSOR, 5 + i));
        {
            std::unique_lock l(wall->WndMgr().Lock());
            wall->WndMgr().AddWnd(w);
        }
        roads.pictures.clear();
        roads.pictureResult = c.finder;
        roads.blockedSources = {c.signal}; // the other steps find no road
        driver->Clear();
        MessageCapture capture;
        auto request = ReplaceBy(handle, c.signal);
        request.front().replacedid = L"S3";
        std::list<WndOpResultTreePtr> results;
        const TVKRESULT r = wall->ReplaceWnd(user, request, results);
        roads.blockedSources.clear();
        auto after = Find(handle);
        ASSERT_TRUE(after) << c.what;
        std::vector<std::wstring> sources;
        for (const auto &n : after->spathroad)
            sources.push_back(n.src.oid);
        if (c.exchanged) {
            EXPECT_EQ(r, Code(0)) << c.what;
            EXPECT_EQ(roads.pictures, std::vector<std::wstring>{L"rtsp://cam/9|2|7|10.0.0.9"}) << c.what;
            EXPECT_EQ(sources, (std::vector<std::wstring>{L"S1", L"S2", L"S9", L"S4"})) << c.what;
            EXPECT_TRUE(driver->Calls().empty()) << c.what;
            EXPECT_EQ(CountOf<MSG_REPLACED_WND>(capture.Take()), 1u) << c.what;
        } else {
            EXPECT_EQ(r, Code(0x3007)) << c.what;
            EXPECT_EQ(roads.pictures.size(), c.finder == Code(0) ? 0u : 1u) << c.what;
            EXPECT_EQ(sources, (std::vector<std::wstring>{L"S1", L"S2", L"S3", L"S4"})) << c.what;
        }
        std::unique_lock l(wall->WndMgr().Lock());
        wall->WndMgr().RemoveWnd(handle);
    }
    roads.pictureResult = Code(0);
}

// A cube window keeps its display-unit inputs: the new signal is routed to
// them, or the window keeps its old signal.
TEST_F(Move, ACubeWindowIsReplacedOnTheInputsItHolds)
{
    auto cubeWall = Wall(L"WC", 1, 1);
    cubeWall->lsp = {WALL_CELL_ENTRY{L"C1", {0, 0}}};
    Add({Cube(L"C1"), cubeWall});
    auto wc = walls->FindWall(L"WC");
    ASSERT_TRUE(wc);
    auto w = Window(970, WT_LSP, {0, 0, 400, 400});
    w->style = 0x21;
    w->spathroad.push_back(SignalNode(L"S1", L"C1", RT_CUBE, 2));
    {
        std::unique_lock l(wc->WndMgr().Lock());
        wc->WndMgr().AddWnd(w);
    }
    roads.held[L"C1"] = 1;
    driver->Clear();
    struct Case {
        const wchar_t *signal;
        TVKRESULT status;
        const wchar_t *after;
    } cases[] = {{L"S-none", Code(0x3007), L"S1"}, {L"S2", Code(0), L"S2"}};
    roads.blockedSources = {L"S-none"};
    for (const auto &c : cases) {
        MessageCapture capture;
        auto request = ReplaceBy(970, c.signal);
        std::list<WndOpResultTreePtr> results;
        EXPECT_EQ(wc->ReplaceWnd(user, request, results), c.status) << c.signal;
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front()->status, c.status) << c.signal;
        EXPECT_EQ(w->spathroad.size(), 1u);
        EXPECT_EQ(w->spathroad.front().src.oid, c.after) << c.signal;
        EXPECT_EQ(w->spathroad.front().dest.channel, 2u) << c.signal;
        EXPECT_EQ(roads.held[L"C1"], 1) << c.signal << ": one road on the unit";
        EXPECT_EQ(CountOf<MSG_REPLACED_WND>(capture.Take()), c.status == Code(0) ? 1u : 0u) << c.signal;
    }
    EXPECT_EQ(roads.askedInports, (std::set<std::pair<std::wstring, uint32_t>>{{L"C1", 2}}));
    EXPECT_TRUE(driver->Calls().empty());
    roads.blockedSources.clear();
}

// A window given a KVM seat over two input channels of a wall processor
// becomes two halves: the first keeps the window's id and is announced as
// replaced, the second is a new window.
TEST_F(Move, AWindowGivenATwoChannelKvmSeatBecomesTwoHalves)
{
    CProcessorMgr::GetInstance().AddProcessor(L"P3", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=1");
    auto proc = Processor(L"P3", L"FAKE MODEL", 1, 1);
    SPATH_INPUT_DYNAMIC input;
    input.logicno = 1;
    input.support = {38};
    input.headwater.push_back({L"SEAT", RT_SIGNAL, 1});
    proc->inport.push_back(input);
    auto seat = resmgrtest::Signal(L"SEAT", L"seat");
    seat->output = 38;
    seat->extra[L"channelDesc"] = L"1,2";
    seat->extra[L"ownProcResID"] = L"P3";
    seat->extra[L"InputSlotID"] = L"3";
    seat->extra[L"InputChannelID"] = L"2";
    auto record = Wall(L"WK", 1, 1);
    record->pro = {ProEntry(L"P3", {0, 0}, {0, 0})};
    Add({proc, seat, record});
    wall = walls->FindWall(L"WK");
    ASSERT_TRUE(wall);
    const uint32_t id = Open({0, 0, 400, 400}, 0x21);
    driver->Clear();
    MessageCapture capture;
    auto request = ReplaceBy(id, L"SEAT");
    std::list<WndOpResultTreePtr> results;
    ASSERT_EQ(wall->ReplaceWnd(user, request, results), Code(0));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front()->handle, id);
    std::vector<std::pair<uint32_t, TVK_RECT>> shown;
    {
        std::shared_lock l(wall->WndMgr().Lock());
        for (const auto &w : wall->WndMgr().Windows())
            shown.emplace_back(w->handle, w->rect);
    }
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].first, id);
    EXPECT_NE(shown[1].first, id);
    EXPECT_TRUE(SameRect(shown[0].second, {0, 0, 200, 400}));
    EXPECT_TRUE(SameRect(shown[1].second, {200, 0, 200, 400}));
    auto first = Find(id);
    ASSERT_TRUE(first && first->subWndInfo);
    EXPECT_EQ(first->subWndInfo->members, (std::vector<uint32_t>{id, shown[1].first}));
    EXPECT_EQ(CallsStarting(L"CreateProcessorWnd key=P3").size(), 2u);
    EXPECT_EQ(CallsStarting(L"CloseProcessorWnd key=P3").size(), 1u);
    const auto msgs = capture.Take();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(CountOf<MSG_REPLACED_WND>(msgs), 1u); // the first half
    EXPECT_EQ(CountOf<MSG_OPEN_WND>(msgs), 2u);     // a replaced message is an open message too
}

} // namespace
