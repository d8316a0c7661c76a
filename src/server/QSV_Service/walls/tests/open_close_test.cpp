// Opening and closing windows on a wall with the recording fake driver and a
// scripted road finder: the driver calls and results per window, the
// messages, the road given back, and the refusals (rectangle, type, rights,
// ids, preview, a driver that refuses).
#include "wall_env.h"
#include "wall_roads.h"
#include "wnd_checks.h"

#include "test_controllers.h"
#include "fake_driver_env.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <plexa_os/Library.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <set>

using namespace qsv;
using namespace walltest;
namespace fs = std::filesystem;

namespace {

using walltest::codes::Code;

class OpenClose : public ::testing::Test, public WallFixture {
protected:
    void SetUp() override
    {
        // The options at their defaults (no reuse of closing windows), the
        // shortest show delay.
        const std::string error =
            StartP1Wall(*this, m_lib, driver, roads, {Processor(L"P1", L"FAKE MODEL", 1, 2), P1Wall(L"W")}, L"W", wall);
        ASSERT_TRUE(error.empty()) << error;
        StoreSignals({L"S1", L"S2"});
        driver->Clear();
        user.name = L"op";
    }
    void TearDown() override { SetWallRoads(nullptr); }

    WndCreateParmInner Param(TVK_RECT rect, int32_t type = WT_DSP, const std::wstring &signal = L"S1")
    {
        WndCreateParmInner p;
        p.index = m_index++;
        p.type = type;
        p.rect = rect;
        WND_SPATH_NODE n;
        n.src.oid = signal;
        n.src.type = RT_SIGNAL;
        p.spathroad.push_back(n);
        return p;
    }
    // Opens the windows; the statuses of the results in request order.
    std::vector<uint64_t> Open(std::list<WndCreateParmInner> params, TVKRESULT *overall = nullptr,
                               std::list<WndOpResultTreePtr> *out = nullptr)
    {
        std::list<WndOpResultTreePtr> results;
        TVKRESULT r = wall->OpenWnd(user, params, WndSelection{}, results);
        if (overall)
            *overall = r;
        results.sort([](const WndOpResultTreePtr &a, const WndOpResultTreePtr &b) { return a->index < b->index; });
        std::vector<uint64_t> codes;
        for (auto &t : results)
            codes.push_back(t->status);
        if (out)
            *out = std::move(results);
        return codes;
    }
    // Closes every window of the wall (forced or not), for the next case.
    void CloseAll(bool force = false)
    {
        WndSelection all;
        {
            std::shared_lock l(wall->WndMgr().Lock());
            for (const auto &w : wall->WndMgr().Windows())
                all.ids.insert(w->handle);
        }
        std::list<WndOpResultTreePtr> closed;
        wall->CloseWnd(user, all, force, closed);
    }
    size_t CallCount(const std::wstring &prefix) { return driver->Count(prefix); }
    // The recorded calls holding `text` anywhere.
    size_t CallsWith(const std::wstring &text)
    {
        const auto calls = driver->Calls();
        return static_cast<size_t>(std::count_if(calls.begin(), calls.end(),
                                                 [&](const std::wstring &c) { return c.find(text) != std::wstring::npos; }));
    }

    P1Roads roads;
    FakeDriverState *driver = nullptr;
    std::shared_ptr<CWall> wall;
    INNER_ONLINE_USER_RESOURCE user{1};

private:
    plexa::os::SharedLibrary m_lib;
    uint32_t m_index = 0;
};

TEST_F(OpenClose, AWindowOpensOnItsProcessorAndClosesAgain)
{
    MessageCapture capture;
    std::list<WndOpResultTreePtr> results;
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 1920, 1080}));
    TVKRESULT overall = 0;
    EXPECT_EQ(Open(std::move(params), &overall, &results), std::vector<uint64_t>{Code(0)});
    EXPECT_EQ(overall, Code(0));
    ASSERT_EQ(results.size(), 1u);
    const uint32_t handle = results.front()->handle;
    const std::wstring create = driver->Find(L"CreateProcessorWnd key=P1");
    ASSERT_FALSE(create.empty());
    EXPECT_NE(create.find(L"CollectChannel=5"), std::wstring::npos) << create;
    EXPECT_EQ(roads.captured, 1);
    {
        std::shared_lock l(wall->WndMgr().Lock());
        ASSERT_EQ(wall->WndMgr().Count(), 1u);
        EXPECT_GE(wall->WndMgr().Windows().front()->deviceWndId, 10000);
    }
    auto msgs = capture.Take();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_NE(dynamic_cast<MSG_OPEN_WND *>(msgs.front().get()), nullptr);
    // Shown on its processor after it was created, without a hand-over.
    const std::wstring show = driver->Find(L"DllSetWndProperty key=P1");
    ASSERT_FALSE(show.empty());
    EXPECT_NE(show.find(L"ingnoreWndParam=1"), std::wstring::npos) << show;
    EXPECT_NE(show.find(L"IgnoreTopWnd=1"), std::wstring::npos) << show;
    auto calls = driver->Calls();
    EXPECT_LT(std::find_if(calls.begin(), calls.end(), [](auto &c) { return c.rfind(L"CreateProcessorWnd", 0) == 0; }),
              std::find_if(calls.begin(), calls.end(), [](auto &c) { return c.rfind(L"DllSetWndProperty", 0) == 0; }));

    CLOSE_WND_PARAM what;
    what.oid = L"W";
    what.window = {handle};
    std::list<WndOpResultTreePtr> closed;
    EXPECT_EQ(wall->CloseWnd(user, what, closed), Code(0));
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed.front()->status, Code(0));
    EXPECT_EQ(CallCount(L"CloseProcessorWnd key=P1"), 1u);
    EXPECT_EQ(roads.released, 1);
    msgs = capture.Take();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_NE(dynamic_cast<MSG_CLOSE_WND *>(msgs.front().get()), nullptr);
    std::shared_lock l(wall->WndMgr().Lock());
    EXPECT_EQ(wall->WndMgr().Count(), 0u);
}

namespace {

// P1's roads ending on a Noxa3 input (5 or 6), whose odd/even search after
// the show finds input 7.
class OddEvenRoads final : public IWallRoads {
public:
    explicit OddEvenRoads(P1Roads &inner) : m_inner(inner) {}
    bool Ready() override { return true; }
    std::mutex &Lock() override { return m_inner.Lock(); }
    TVKRESULT Find(const std::list<WallRoadSource> &sources, const std::set<std::wstring> &targets,
                   std::list<WND_SPATH_NODE> &road) override
    {
        const TVKRESULT r = m_inner.Find(sources, targets, road);
        for (auto &n : road)
            n.dest.model = MORAVIK_NOXA3_MODEL;
        return r;
    }
    TVKRESULT FindToInport(const WallRoadSource &source, const std::wstring &target, uint32_t,
                           std::list<WND_SPATH_NODE> &road) override
    {
        WND_SPATH_NODE n;
        n.src.oid = source.id;
        n.src.type = RT_SIGNAL;
        n.dest.oid = target;
        n.dest.type = RT_PROCESSOR;
        n.dest.channel = 7;
        n.dest.model = MORAVIK_NOXA3_MODEL;
        road.push_back(n);
        return MakeMasterResult(0);
    }
    TVKRESULT Capture(const std::list<WND_SPATH_NODE> &road) override { return m_inner.Capture(road); }
    TVKRESULT Release(std::list<WND_SPATH_NODE> &road) override { return m_inner.Release(road); }
    int DeviceRefCount(const std::wstring &id) override { return m_inner.DeviceRefCount(id); }

private:
    P1Roads &m_inner;
};

} // namespace

// The answers and open messages made while the show waits are made again
// when the odd/even search gives a window another input after the show:
// the answer and the message name the road the window has.
TEST_F(OpenClose, AWindowTheOddEvenSearchMovesAnswersAndIsAnnouncedOnItsNewInput)
{
    OddEvenRoads oddEven(roads);
    SetWallRoads(&oddEven);
    walls->Option(L"EnableOddEven")->ApplyValue(L"true");
    walls->Option(L"EnableReAllocWndChannel")->ApplyValue(L"true");
    MessageCapture capture;
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 960, 1080}));
    params.push_back(Param({960, 0, 960, 1080}, WT_DSP, L"S2"));
    std::list<WndOpResultTreePtr> results;
    const std::vector<uint64_t> codes = Open(std::move(params), nullptr, &results);
    walls->Option(L"EnableOddEven")->ApplyValue(L"false");
    EXPECT_EQ(codes, (std::vector<uint64_t>{Code(0), Code(0)}));
    ASSERT_EQ(results.size(), 2u);
    for (const auto &r : results) {
        ASSERT_TRUE(r->window);
        ASSERT_EQ(r->window->spathroad.size(), 1u);
        EXPECT_EQ(r->window->spathroad.front().dest.channel, 7u);
    }
    const auto msgs = capture.Take();
    ASSERT_EQ(msgs.size(), 2u);
    for (const auto &m : msgs) {
        const auto *open = dynamic_cast<const MSG_OPEN_WND *>(m.get());
        ASSERT_TRUE(open && open->window);
        ASSERT_EQ(open->window->spathroad.size(), 1u);
        EXPECT_EQ(open->window->spathroad.front().dest.channel, 7u);
    }
}

TEST_F(OpenClose, AStreamSourceIsDescribedToTheDriverAndAForgedOneRefused)
{
    auto clean = std::make_shared<SIGNAL_RESOURCE>();
    clean->type = RT_SIGNAL;
    clean->oid = L"S-cam";
    clean->name = L"cam";
    clean->model = L"RTSP";
    clean->output = 3;
    clean->extra = {{L"url", L"rtsp://10.0.0.1/live"}};
    auto forged = std::make_shared<SIGNAL_RESOURCE>(*clean);
    forged->oid = L"S-bad";
    forged->name = L"bad";
    forged->extra = {{L"url", L"rtsp://10.0.0.1/live,CollectChannel=1"}};
    Add({clean, forged});
    roads.output = 3;
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 100, 100}, WT_DNP, L"S-cam"));
    params.push_back(Param({0, 0, 100, 100}, WT_DNP, L"S-bad"));
    EXPECT_EQ(Open(std::move(params)), (std::vector<uint64_t>{Code(0), Code(0x3007)}));
    auto calls = driver->Calls();
    std::vector<std::wstring> creates;
    for (const auto &c : calls)
        if (c.rfind(L"CreateProcessorWnd", 0) == 0)
            creates.push_back(c);
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_NE(creates.front().find(L"{signal_handle=0,model=RTSP,url=rtsp://10.0.0.1/live,channel=0,};"),
              std::wstring::npos)
        << creates.front();
    EXPECT_NE(creates.front().find(L"CollectChannel=5"), std::wstring::npos) << creates.front();
    EXPECT_EQ(roads.captured - roads.released, 1); // the refused window gave its road back
}

// Every source of a window's road must be stored: a road from a signal the
// store does not hold is refused ({0x2006}) before anything is captured or
// sent, and a road that names no source at all answers {0x3003}; the other
// windows of the request open.
TEST_F(OpenClose, ARoadFromASignalThatIsNotStoredIsRefusedBeforeAnythingHappens)
{
    MessageCapture capture;
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 100, 100}, WT_DSP, L"S-unstored"));
    params.push_back(Param({100, 0, 100, 100}, WT_DSP, L""));
    params.push_back(Param({200, 0, 100, 100}));
    EXPECT_EQ(Open(std::move(params)), (std::vector<uint64_t>{Code(0x2006), Code(0x3003), Code(0)}));
    EXPECT_EQ(roads.captured, 1);
    EXPECT_EQ(CallCount(L"CreateProcessorWnd"), 1u);
    size_t opened = 0;
    for (const auto &m : capture.Take())
        opened += std::dynamic_pointer_cast<MSG_OPEN_WND>(m) ? 1 : 0;
    EXPECT_EQ(opened, 1u);
    std::shared_lock l(wall->WndMgr().Lock());
    EXPECT_EQ(wall->WndMgr().Count(), 1u);
}

TEST_F(OpenClose, RectanglesMustLieOnTheWall)
{
    struct Case {
        TVK_RECT rect;
        uint64_t status;
    };
    const std::vector<Case> cases = {
        {{0, 0, 3840, 1080}, Code(0)},      // last pixel at the right edge
        {{1, 0, 3840, 1080}, Code(0x3010)}, // one pixel past it
        {{-1, 0, 100, 100}, Code(0x3010)},  // left of the wall
        {{0, -5, 100, 100}, Code(0x3010)},  // above the wall
        {{0, 0, 100, 1081}, Code(0x3010)},  // below the wall
    };
    for (const auto &c : cases) {
        std::list<WndCreateParmInner> params;
        params.push_back(Param(c.rect));
        EXPECT_EQ(Open(std::move(params)), std::vector<uint64_t>{c.status})
            << c.rect.left << "," << c.rect.top << " " << c.rect.width << "x" << c.rect.height;
    }
}

TEST_F(OpenClose, UnsupportedTypesAreRefusedWhileTheOthersOpen)
{
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 100, 100}, WT_PREVIEW));
    params.push_back(Param({0, 0, 100, 100}, WT_DSP));
    params.push_back(Param({0, 0, 100, 100}, WT_NONE));
    TVKRESULT overall = 0;
    EXPECT_EQ(Open(std::move(params), &overall), (std::vector<uint64_t>{Code(0x3004), Code(0), Code(0x3004)}));
    EXPECT_EQ(overall, Code(1));
    EXPECT_EQ(CallCount(L"CreateProcessorWnd"), 1u);
}

TEST_F(OpenClose, AUserOpensOnlyInsideHisWallArea)
{
    user.walloption = 1;
    user.wallAreas[L"W"] = {TVK_RECT{0, 0, 1920, 1080}};
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 1920, 1080}));
    params.push_back(Param({1920, 0, 100, 100}));
    EXPECT_EQ(Open(std::move(params)), (std::vector<uint64_t>{Code(0), Code(0x3002)}));
    EXPECT_EQ(CallCount(L"CreateProcessorWnd"), 1u);
}

TEST_F(OpenClose, AUserClosesOnlyInsideHisWallArea)
{
    std::list<WndOpResultTreePtr> results;
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 100, 100}));
    params.push_back(Param({1920, 0, 100, 100}));
    Open(std::move(params), nullptr, &results);
    ASSERT_EQ(results.size(), 2u);
    INNER_ONLINE_USER_RESOURCE limited(2);
    limited.walloption = 1;
    limited.wallAreas[L"W"] = {TVK_RECT{0, 0, 1920, 1080}};
    CLOSE_WND_PARAM what;
    what.window = {results.front()->handle, results.back()->handle};
    std::list<WndOpResultTreePtr> closed;
    EXPECT_EQ(wall->CloseWnd(limited, what, closed), Code(1));
    std::map<uint32_t, uint64_t> byHandle;
    for (auto &t : closed)
        byHandle[t->handle] = t->status;
    EXPECT_EQ(byHandle[results.front()->handle], Code(0));
    EXPECT_EQ(byHandle[results.back()->handle], Code(0x3002));
    std::shared_lock l(wall->WndMgr().Lock());
    ASSERT_EQ(wall->WndMgr().Count(), 1u);
    EXPECT_EQ(wall->WndMgr().Windows().front()->handle, results.back()->handle);
}

TEST_F(OpenClose, ARequestedIdIsKeptButNeverShared)
{
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 100, 100}));
    params.back().handle = 777;
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(Open(std::move(params), nullptr, &results), std::vector<uint64_t>{Code(0)});
    EXPECT_EQ(results.front()->handle, 777u);

    std::list<WndCreateParmInner> again;
    again.push_back(Param({100, 0, 100, 100}));
    again.back().handle = 777;
    again.push_back(Param({200, 0, 100, 100}));
    EXPECT_EQ(Open(std::move(again)), (std::vector<uint64_t>{Code(0x3009), Code(0)}));
    std::shared_lock l(wall->WndMgr().Lock());
    EXPECT_EQ(wall->WndMgr().Count(), 2u);
}

TEST_F(OpenClose, AWindowTheDriverRefusesLeavesNothingBehind)
{
    driver->opResult = MakeDriverResult(0x2001);
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 100, 100}));
    const auto codes = Open(std::move(params));
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_TRUE(ResultFailed(codes.front()));
    EXPECT_EQ(roads.captured, 1);
    EXPECT_EQ(roads.released, 1);
    std::shared_lock l(wall->WndMgr().Lock());
    EXPECT_EQ(wall->WndMgr().Count(), 0u);
}

// A processor whose driver refuses the end of a batch did not take the
// commands in it: the open, the close and the move fail, each result names
// the processor with the driver's answer, and the master lists the window
// as the processor has it (not opened; still open; where it was).
TEST_F(OpenClose, ABatchEndTheDriverRefusesFailsTheOperationAndTheListKeepsWhatTheProcessorHas)
{
    const TVKRESULT lost = MakeDriverResult(0x1010);
    auto names = [&](const std::list<WndOpResultTreePtr> &results) {
        for (const auto &t : results)
            for (const auto &d : t->statustree)
                if (d.oid == L"P1" && d.type == RT_PROCESSOR && d.status == lost)
                    return true;
        return false;
    };
    auto windows = [&] {
        std::shared_lock l(wall->WndMgr().Lock());
        std::vector<TVK_RECT> out;
        for (const auto &w : wall->WndMgr().Windows())
            out.push_back(w->rect);
        return out;
    };
    // The open.
    driver->entryResults[L"EndBatch"] = lost;
    std::list<WndOpResultTreePtr> results;
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 100, 100}));
    const auto codes = Open(std::move(params), nullptr, &results);
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_TRUE(ResultFailed(codes.front()));
    EXPECT_TRUE(names(results));
    EXPECT_TRUE(windows().empty());
    EXPECT_EQ(roads.captured, roads.released) << "the refused window's road went back";
    driver->entryResults.erase(L"EndBatch");

    params.push_back(Param({0, 0, 100, 100}));
    results.clear();
    ASSERT_EQ(Open(std::move(params), nullptr, &results), std::vector<uint64_t>{Code(0)});
    const uint32_t handle = results.front()->handle;

    // The move.
    driver->entryResults[L"EndBatch"] = lost;
    auto move = std::make_shared<std::list<INNER_MOVE_WND_PARAM>>(1);
    move->front().handle = static_cast<int32_t>(handle);
    move->front().rect = {500, 100, 200, 200};
    std::list<WndOpResultTreePtr> moved;
    EXPECT_TRUE(ResultFailed(wall->MoveWnd(user, move, moved)));
    EXPECT_TRUE(names(moved));
    EXPECT_EQ(windows(), (std::vector<TVK_RECT>{{0, 0, 100, 100}}));

    // The close.
    WndSelection what;
    what.ids = {handle};
    std::list<WndOpResultTreePtr> closed;
    EXPECT_TRUE(ResultFailed(wall->CloseWnd(user, what, false, closed)));
    EXPECT_TRUE(names(closed));
    EXPECT_EQ(windows().size(), 1u);
    driver->entryResults.erase(L"EndBatch");
    closed.clear();
    EXPECT_EQ(wall->CloseWnd(user, what, false, closed), Code(0));
    EXPECT_TRUE(windows().empty());
}

TEST_F(OpenClose, AProcessorThatAlreadyShowsTheWindowCountsAsOpened)
{
    driver->opResult = MakeDriverResult(0x80000003u);
    driver->entryResults[L"EndBatch"] = MakeDriverResult(0); // the batches themselves go through
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 100, 100}));
    EXPECT_EQ(Open(std::move(params)), std::vector<uint64_t>{Code(0)});
    driver->entryResults.erase(L"EndBatch");
    EXPECT_EQ(roads.captured - roads.released, 1);
    std::shared_lock l(wall->WndMgr().Lock());
    EXPECT_EQ(wall->WndMgr().Count(), 1u);
}

TEST_F(OpenClose, AFailedCloseKeepsTheWindowInItsPlace)
{
    std::list<WndOpResultTreePtr> results;
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 100, 100}));
    params.push_back(Param({100, 0, 100, 100}));
    Open(std::move(params), nullptr, &results);
    const uint32_t bottom = results.front()->handle;
    driver->opResult = MakeDriverResult(0x2001);
    MessageCapture capture;
    CLOSE_WND_PARAM what;
    what.window = {bottom, 4242};
    std::list<WndOpResultTreePtr> closed;
    EXPECT_EQ(wall->CloseWnd(user, what, closed), Code(1));
    std::map<uint32_t, uint64_t> byHandle;
    for (auto &t : closed)
        byHandle[t->handle] = t->status;
    EXPECT_EQ(byHandle[4242], Code(0x3001));
    EXPECT_TRUE(ResultFailed(byHandle[bottom]));
    EXPECT_TRUE(capture.Take().empty());
    EXPECT_EQ(roads.captured - roads.released, 2); // both windows keep their roads
    std::shared_lock l(wall->WndMgr().Lock());
    ASSERT_EQ(wall->WndMgr().Count(), 2u);
    EXPECT_EQ(wall->WndMgr().Windows().front()->handle, bottom);
}

TEST_F(OpenClose, CloseByGroupModeAndSignal)
{
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 100, 100}));
    params.back().groupid = L"G";
    params.push_back(Param({0, 0, 100, 100}));
    params.back().modeId = L"M";
    params.push_back(Param({0, 0, 100, 100}));
    Open(std::move(params));
    CLOSE_WND_PARAM byGroup;
    byGroup.group = {L"G"};
    std::list<WndOpResultTreePtr> closed;
    EXPECT_EQ(wall->CloseWnd(user, byGroup, closed), Code(0));
    EXPECT_EQ(closed.size(), 1u);
    CLOSE_WND_PARAM byMode;
    byMode.mode = {L"M"};
    EXPECT_EQ(wall->CloseWnd(user, byMode, closed), Code(0));
    EXPECT_EQ(closed.size(), 2u);
    CLOSE_WND_PARAM bySignal;
    bySignal.signal = {L"S1"};
    EXPECT_EQ(wall->CloseWnd(user, bySignal, closed), Code(0));
    EXPECT_EQ(closed.size(), 3u);
    std::shared_lock l(wall->WndMgr().Lock());
    EXPECT_EQ(wall->WndMgr().Count(), 0u);
}

TEST_F(OpenClose, AnOpenClosesTheWindowsItNamesAndThoseOfAModePreview)
{
    std::list<WndOpResultTreePtr> first;
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 100, 100}));
    params.push_back(Param({100, 0, 100, 100}));
    params.back().groupid = L"G";
    params.push_back(Param({200, 0, 100, 100}));
    params.back().flags[3] = 1; // put there by a mode preview
    params.push_back(Param({300, 0, 100, 100}));
    Open(std::move(params), nullptr, &first);
    ASSERT_EQ(first.size(), 4u);
    std::vector<uint32_t> handles;
    for (auto &t : first)
        handles.push_back(t->handle);

    MessageCapture capture;
    WndSelection closing;
    closing.ids = {handles[0]};
    closing.groups = {L"G"};
    std::list<WndCreateParmInner> next;
    next.push_back(Param({0, 0, 100, 100}));
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(wall->OpenWnd(user, next, closing, results), Code(0));
    ASSERT_EQ(results.size(), 1u); // the closes are not the request's results
    size_t opens = 0, closes = 0;
    for (auto &m : capture.Take()) {
        opens += dynamic_cast<MSG_OPEN_WND *>(m.get()) != nullptr;
        closes += dynamic_cast<MSG_CLOSE_WND *>(m.get()) != nullptr;
    }
    EXPECT_EQ(opens, 1u);
    EXPECT_EQ(closes, 3u);
    std::shared_lock l(wall->WndMgr().Lock());
    std::set<uint32_t> left;
    for (const auto &w : wall->WndMgr().Windows())
        left.insert(w->handle);
    EXPECT_EQ(left, (std::set<uint32_t>{handles[3], results.front()->handle}));
}

TEST_F(OpenClose, AProcessorThatClosesAllAtOnceGetsOneCallOnlyWhenNothingElseIsOnIt)
{
    // P1's stored model is one that closes a whole system in one call.
    Modify(RT_PROCESSOR, {Processor(L"P1", MORAVIK_PYRN_MODEL, 1, 2)});
    wall = walls->FindWall(L"W");
    std::list<WndOpResultTreePtr> opened;
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 100, 100}));
    params.push_back(Param({100, 0, 100, 100}));
    params.push_back(Param({200, 0, 100, 100}));
    Open(std::move(params), nullptr, &opened);
    ASSERT_EQ(opened.size(), 3u);
    driver->Clear();

    // One of three: the others stay on P1, so the window closes alone.
    CLOSE_WND_PARAM one;
    one.window = {opened.front()->handle};
    std::list<WndOpResultTreePtr> closed;
    EXPECT_EQ(wall->CloseWnd(user, one, closed), Code(0));
    EXPECT_EQ(CallCount(L"CloseProcessorWnd"), 1u);
    EXPECT_EQ(CallCount(L"CloseAllProcessorWnd"), 0u);

    // The rest: one call for the processor, none per window.
    driver->Clear();
    CLOSE_WND_PARAM rest;
    rest.signal = {L"S1"};
    closed.clear();
    EXPECT_EQ(wall->CloseWnd(user, rest, closed), Code(0));
    EXPECT_EQ(closed.size(), 2u);
    EXPECT_EQ(CallCount(L"CloseProcessorWnd"), 0u);
    EXPECT_EQ(CallCount(L"CloseAllProcessorWnd"), 1u);
    EXPECT_NE(driver->Find(L"CloseAllProcessorWnd").find(L"bForceCloseWnd=0"), std::wstring::npos)
        << driver->Find(L"CloseAllProcessorWnd");
    std::shared_lock l(wall->WndMgr().Lock());
    EXPECT_EQ(wall->WndMgr().Count(), 0u);
}

// Another wall's window on the same processor keeps a road there: closing
// every window of this wall sends one close per window, never the close of
// all the processor's windows.
TEST_F(OpenClose, AProcessorAnotherWallStillUsesGetsNoCloseOfAllItsWindows)
{
    Modify(RT_PROCESSOR, {Processor(L"P1", MORAVIK_PYRN_MODEL, 1, 2)});
    Add({P1Wall(L"W2")});
    wall = walls->FindWall(L"W");
    auto other = walls->FindWall(L"W2");
    ASSERT_TRUE(wall && other);
    roads.countRefs = true; // the processor's reference count is the roads held
    std::list<WndCreateParmInner> mine;
    mine.push_back(Param({0, 0, 100, 100}));
    mine.push_back(Param({100, 0, 100, 100}));
    std::list<WndOpResultTreePtr> opened;
    EXPECT_EQ(Open(std::move(mine), nullptr, &opened), (std::vector<uint64_t>{Code(0), Code(0)}));
    std::list<WndCreateParmInner> theirs;
    theirs.push_back(Param({0, 0, 100, 100}));
    std::list<WndOpResultTreePtr> otherResults;
    ASSERT_EQ(other->OpenWnd(user, theirs, WndSelection{}, otherResults), Code(0));
    driver->Clear();

    CLOSE_WND_PARAM all;
    all.signal = {L"S1"};
    std::list<WndOpResultTreePtr> closed;
    EXPECT_EQ(wall->CloseWnd(user, all, closed), Code(0));
    EXPECT_EQ(closed.size(), 2u);
    EXPECT_EQ(CallCount(L"CloseAllProcessorWnd"), 0u);
    EXPECT_EQ(CallCount(L"CloseProcessorWnd"), 2u);
    EXPECT_EQ(roads.Held(), 1); // the other wall's window
    std::shared_lock l(other->WndMgr().Lock());
    EXPECT_EQ(other->WndMgr().Count(), 1u);
}

TEST_F(OpenClose, AWallInModePreviewOrDisabledOpensNothing)
{
    {
        std::lock_guard l(wall->SystemsLock());
        wall->processorSystems[L"P1"][L"1"] = true;
    }
    std::list<WndOpResultTreePtr> results;
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 100, 100}));
    EXPECT_EQ(wall->OpenWnd(user, params, WndSelection{}, results), Code(0x4006));
    {
        std::lock_guard l(wall->SystemsLock());
        wall->processorSystems.clear();
    }
    wall->enabled = false;
    EXPECT_EQ(wall->OpenWnd(user, params, WndSelection{}, results), Code(0));
    EXPECT_EQ(CallCount(L"CreateProcessorWnd"), 0u);
    std::shared_lock l(wall->WndMgr().Lock());
    EXPECT_EQ(wall->WndMgr().Count(), 0u);
}

TEST(CanOperateRect, TableOfRightsAndAreas)
{
    struct Case {
        const char *name;
        int32_t option;
        std::map<std::wstring, std::list<TVK_RECT>> areas;
        std::wstring wall;
        TVK_RECT rect;
        bool allowed;
    };
    const TVK_RECT r{100, 100, 200, 200};
    const std::vector<Case> cases = {
        {"no wall id", 2, {}, L"", r, true},
        {"option 2", 2, {}, L"W", r, false},
        {"option 0", 0, {{L"X", {}}}, L"W", r, true},
        {"option 1 without areas", 1, {}, L"W", r, true},
        {"option 1 other walls only", 1, {{L"X", {{0, 0, 1000, 1000}}}}, L"W", r, false},
        {"option 1 wall listed without rectangles", 1, {{L"W", {}}}, L"W", r, true},
        {"inside", 1, {{L"W", {{0, 0, 1000, 1000}}}}, L"W", r, true},
        {"touching right and bottom edges", 1, {{L"W", {{100, 100, 200, 200}}}}, L"W", r, true},
        {"one pixel past the right edge", 1, {{L"W", {{100, 100, 199, 200}}}}, L"W", r, false},
        {"left of the area", 1, {{L"W", {{101, 100, 500, 500}}}}, L"W", r, false},
        {"second area holds it", 1, {{L"W", {{0, 0, 10, 10}, {50, 50, 300, 300}}}}, L"W", r, true},
    };
    for (const auto &c : cases) {
        INNER_ONLINE_USER_RESOURCE u(1);
        u.walloption = c.option;
        u.wallAreas = c.areas;
        EXPECT_EQ(CanOperateRect(u, c.wall, c.rect), c.allowed) << c.name;
    }
}

} // namespace

TEST_F(OpenClose, ASplitWindowOpensWithAllItsPartsOrNone)
{
    auto split = std::make_shared<SubWndInfo>();
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 100, 100}));
    params.back().subWndInfo = split;
    params.push_back(Param({100, 0, 100, 100}, WT_DSP, L"X-no-road")); // finds no road
    params.back().subWndInfo = split;
    params.push_back(Param({200, 0, 100, 100})); // a window of its own
    MessageCapture capture;
    TVKRESULT overall = 0;
    const auto codes = Open(std::move(params), &overall);
    ASSERT_EQ(codes.size(), 3u);
    EXPECT_TRUE(ResultFailed(codes[0]));
    EXPECT_TRUE(ResultFailed(codes[1]));
    EXPECT_EQ(codes[2], Code(0));
    EXPECT_EQ(overall, Code(1));
    // The part that had opened closed again where it opened, its road given back.
    EXPECT_EQ(CallCount(L"CreateProcessorWnd key=P1"), 2u);
    EXPECT_EQ(CallCount(L"CloseProcessorWnd key=P1"), 1u);
    EXPECT_EQ(roads.captured - roads.released, 1);
    EXPECT_TRUE(split->members.empty());
    EXPECT_EQ(capture.Take().size(), 1u); // the one window of its own
    std::shared_lock l(wall->WndMgr().Lock());
    EXPECT_EQ(wall->WndMgr().Count(), 1u);
}

// Closing windows that already show a requested window in its place: kept
// and relabelled when "EnableReuseWnd" is on, else closed and opened anew.
TEST_F(OpenClose, AClosingWindowShowingTheSameSourceInPlaceIsReusedOnlyWhenTheOptionSaysSo)
{
    struct Case {
        const wchar_t *reuse;
        TVK_RECT rect;
        const wchar_t *signal;
        bool kept;
    } cases[] = {
        {L"true", {0, 0, 100, 100}, L"S1", true},
        {L"false", {0, 0, 100, 100}, L"S1", false},
        {L"true", {0, 0, 100, 101}, L"S1", false}, // another rectangle
        {L"true", {0, 0, 100, 100}, L"S2", false}, // another source
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.reuse << " " << c.rect.height << " " << c.signal);
        ASSERT_TRUE(walls->Option(L"EnableReuseWnd"));
        walls->Option(L"EnableReuseWnd")->ApplyValue(c.reuse);
        user.client = L"10.0.0.1:4000";
        user.UserAgent = L"console A";
        std::list<WndOpResultTreePtr> first;
        std::list<WndCreateParmInner> params;
        params.push_back(Param({0, 0, 100, 100}));
        Open(std::move(params), nullptr, &first);
        ASSERT_EQ(first.size(), 1u);
        const uint32_t old = first.front()->handle;
        driver->Clear();
        // The second open comes from another client of the user.
        user.client = L"10.0.0.2:4001";
        user.UserAgent = L"console B";
        MessageCapture capture;
        WndSelection closing;
        closing.ids = {old};
        std::list<WndCreateParmInner> next;
        next.push_back(Param(c.rect, WT_DSP, c.signal));
        next.back().groupid = L"new-group";
        std::list<WndOpResultTreePtr> results;
        EXPECT_EQ(wall->OpenWnd(user, next, closing, results), Code(0));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front()->status, Code(0));
        EXPECT_EQ(results.front()->handle == old, c.kept);
        EXPECT_EQ(CallCount(L"CreateProcessorWnd"), c.kept ? 0u : 1u);
        EXPECT_EQ(CallCount(L"CloseProcessorWnd"), c.kept ? 0u : 1u);
        EXPECT_EQ(capture.Take().size(), c.kept ? 0u : 2u);
        {
            std::shared_lock l(wall->WndMgr().Lock());
            ASSERT_EQ(wall->WndMgr().Count(), 1u);
            EXPECT_EQ(wall->WndMgr().Windows().front()->groupid, L"new-group");
            // Kept or new, the window is the second open's.
            EXPECT_EQ(wall->WndMgr().Windows().front()->ip, L"10.0.0.2:4001");
            EXPECT_EQ(wall->WndMgr().Windows().front()->UserAgent, L"console B");
        }
        WndSelection all;
        all.ids = {results.front()->handle};
        std::list<WndOpResultTreePtr> closed;
        ASSERT_EQ(wall->CloseWnd(user, all, false, closed), Code(0));
    }
}

// Reusing a closing window hands it to the user who opens: only inside the
// user's areas. Outside them the window is neither reused nor relabelled.
TEST_F(OpenClose, AClosingWindowIsReusedOnlyInsideTheUsersAreas)
{
    walls->Option(L"EnableReuseWnd")->ApplyValue(L"true");
    std::list<WndOpResultTreePtr> first;
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 100, 100}));
    params.back().groupid = L"admin-group";
    Open(std::move(params), nullptr, &first);
    ASSERT_EQ(first.size(), 1u);
    const uint32_t old = first.front()->handle;
    INNER_ONLINE_USER_RESOURCE outsider{2};
    outsider.name = L"outsider";
    outsider.walloption = 1;
    outsider.wallAreas[L"W"] = {TVK_RECT{1000, 0, 100, 100}};
    WndSelection closing;
    closing.ids = {old};
    std::list<WndCreateParmInner> next;
    next.push_back(Param({0, 0, 100, 100}));
    next.back().groupid = L"outsider-group";
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(wall->OpenWnd(outsider, next, closing, results), Code(1));
    for (const auto &r : results)
        EXPECT_EQ(r->status, Code(0x3002));
    std::shared_lock l(wall->WndMgr().Lock());
    ASSERT_EQ(wall->WndMgr().Count(), 1u);
    EXPECT_EQ(wall->WndMgr().Windows().front()->handle, old);
    EXPECT_EQ(wall->WndMgr().Windows().front()->groupid, L"admin-group");
}

TEST_F(OpenClose, TheDisplacedWindowsCloseAfterTheCloseDelay)
{
    std::list<WndOpResultTreePtr> first;
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 100, 100}));
    Open(std::move(params), nullptr, &first);
    ASSERT_EQ(first.size(), 1u);
    // A negative delay means the default of 100 ms. The new window (another
    // input) needs nothing of the old one, which closes after it.
    walls->Option(L"CloseWndDelay")->ApplyValue(L"-5");
    walls->Option(L"ShowWndDelay")->ApplyValue(L"0"); // reads as 100: the wait below is longer
    driver->Clear();
    WndSelection closing;
    closing.ids = {first.front()->handle};
    std::list<WndCreateParmInner> next;
    next.push_back(Param({100, 0, 100, 100}, WT_DSP, L"S2"));
    std::list<WndOpResultTreePtr> results;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(wall->OpenWnd(user, next, closing, results), Code(0));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200)); // show, then close delay
    auto calls = driver->Calls();
    auto at = [&](const wchar_t *prefix) {
        return std::find_if(calls.begin(), calls.end(), [&](auto &c) { return c.rfind(prefix, 0) == 0; });
    };
    ASSERT_NE(at(L"CloseProcessorWnd"), calls.end());
    EXPECT_LT(at(L"CreateProcessorWnd"), at(L"CloseProcessorWnd"));
}

TEST_F(OpenClose, AWindowOnTheSameInputClosesBeforeTheNewOneIsCreated)
{
    std::list<WndOpResultTreePtr> first;
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 100, 100}));
    params.push_back(Param({200, 0, 100, 100}, WT_DSP, L"S2"));
    Open(std::move(params), nullptr, &first);
    ASSERT_EQ(first.size(), 2u);
    driver->Clear();
    // The request closes both; the new window takes input 5 of the first,
    // so both close before it is created (once one must, all do).
    WndSelection closing;
    for (auto &t : first)
        closing.ids.insert(t->handle);
    std::list<WndCreateParmInner> next;
    next.push_back(Param({100, 0, 100, 100}));
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(wall->OpenWnd(user, next, closing, results), Code(0));
    auto calls = driver->Calls();
    auto create = std::find_if(calls.begin(), calls.end(), [](auto &c) { return c.rfind(L"CreateProcessorWnd", 0) == 0; });
    ASSERT_NE(create, calls.end());
    EXPECT_EQ(std::count_if(calls.begin(), create, [](auto &c) { return c.rfind(L"CloseProcessorWnd", 0) == 0; }), 2);
    std::shared_lock l(wall->WndMgr().Lock());
    EXPECT_EQ(wall->WndMgr().Count(), 1u);
}

TEST_F(OpenClose, AWindowWithoutARoadNamesItsSignalAndTheFindersStatusInItsResult)
{
    roads.exclusive = true;
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 100, 100}));
    ASSERT_EQ(Open(std::move(params)), std::vector<uint64_t>{Code(0)});
    std::list<WndOpResultTreePtr> results;
    std::list<WndCreateParmInner> blocked;
    blocked.push_back(Param({100, 0, 100, 100}));
    ASSERT_EQ(Open(std::move(blocked), nullptr, &results), std::vector<uint64_t>{Code(0x3007)});
    ASSERT_EQ(results.size(), 1u);
    // The client names the signal from its store and says why in words;
    // one that reads only the window's status is told the same code.
    const auto &tree = results.front()->statustree;
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree.front().oid, L"S1");
    EXPECT_EQ(tree.front().type, RT_SIGNAL);
    EXPECT_EQ(tree.front().action, L"FindSignalPath");
    EXPECT_EQ(tree.front().status, Code(0x3007));
}

TEST_F(OpenClose, TheWindowsAnOpenClosesFreeTheirInputsForTheNewWindows)
{
    roads.exclusive = true;
    std::list<WndOpResultTreePtr> first;
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 100, 100}));
    Open(std::move(params), nullptr, &first);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(first.front()->status, Code(0));

    // Without a close the input stays taken.
    std::list<WndCreateParmInner> blocked;
    blocked.push_back(Param({100, 0, 100, 100}));
    EXPECT_EQ(Open(std::move(blocked)), std::vector<uint64_t>{Code(0x3007)});

    // Closing the first window in the same request frees it; a window a mode
    // preview puts up in that request stays.
    MessageCapture capture;
    WndSelection closing;
    closing.ids = {first.front()->handle};
    std::list<WndCreateParmInner> next;
    next.push_back(Param({100, 0, 100, 100}));
    next.back().flags[3] = 1;
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(wall->OpenWnd(user, next, closing, results), Code(0));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front()->status, Code(0));
    EXPECT_EQ(roads.captured - roads.released, 1);
    std::shared_lock l(wall->WndMgr().Lock());
    ASSERT_EQ(wall->WndMgr().Count(), 1u);
    EXPECT_EQ(wall->WndMgr().Windows().front()->handle, results.front()->handle);
}

TEST_F(OpenClose, AnOpenedSplitWindowIsAnnouncedOnceAndCarriesItsUser)
{
    auto split = std::make_shared<SubWndInfo>();
    split->rect = {0, 0, 200, 100};
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 100, 100}));
    params.back().subWndInfo = split;
    params.push_back(Param({100, 0, 100, 100}));
    params.back().subWndInfo = split;
    user.priority = 7;
    user.UserAgent = L"console";
    MessageCapture capture;
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(Open(std::move(params), nullptr, &results), (std::vector<uint64_t>{Code(0), Code(0)}));
    ASSERT_EQ(split->members.size(), 2u);
    const auto msgs = capture.Take();
    ASSERT_EQ(msgs.size(), 1u);
    auto *open = dynamic_cast<MSG_OPEN_WND *>(msgs.front().get());
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(open->window);
    EXPECT_EQ(open->window->handle, split->members.front());
    std::shared_lock l(wall->WndMgr().Lock());
    ASSERT_EQ(wall->WndMgr().Count(), 2u);
    for (const auto &w : wall->WndMgr().Windows()) {
        EXPECT_EQ(w->user, L"op");
        EXPECT_EQ(w->priority, 7u);
        EXPECT_EQ(w->UserAgent, L"console");
    }
}

// Dual-Link roads: with "Open-Close-Dual-link" off every displaced window
// closes before the creation; with it on only those that must make room do.
TEST_F(OpenClose, DualLinkRoadsCloseFirstUnlessTheOptionLetsThemWait)
{
    roads.output = 9; // Dual-Link into the processor
    for (const wchar_t *option : {L"false", L"true"}) {
        SCOPED_TRACE(testing::Message() << "Open-Close-Dual-link " << option);
        walls->Option(L"Open-Close-Dual-link")->ApplyValue(option);
        std::list<WndOpResultTreePtr> first;
        std::list<WndCreateParmInner> params;
        params.push_back(Param({0, 0, 100, 100}));
        Open(std::move(params), nullptr, &first);
        ASSERT_EQ(first.size(), 1u);
        driver->Clear();
        WndSelection closing;
        closing.ids = {first.front()->handle};
        std::list<WndCreateParmInner> next;
        next.push_back(Param({100, 0, 100, 100}, WT_DSP, L"S2")); // another input
        std::list<WndOpResultTreePtr> results;
        EXPECT_EQ(wall->OpenWnd(user, next, closing, results), Code(0));
        auto calls = driver->Calls();
        auto at = [&](const wchar_t *prefix) {
            return std::find_if(calls.begin(), calls.end(), [&](auto &c) { return c.rfind(prefix, 0) == 0; });
        };
        ASSERT_NE(at(L"CloseProcessorWnd"), calls.end());
        ASSERT_NE(at(L"CreateProcessorWnd"), calls.end());
        EXPECT_EQ(at(L"CloseProcessorWnd") < at(L"CreateProcessorWnd"), option == std::wstring(L"false"));
        WndSelection all;
        all.ids = {results.front()->handle};
        std::list<WndOpResultTreePtr> closed;
        ASSERT_EQ(wall->CloseWnd(user, all, false, closed), Code(0));
    }
}

// Devices whose drivers take the pause set ("bPause" among their window
// options) pause while an open displaces windows, when nothing shows
// through them: the set goes before the closes and the creation, the
// resume set after the last close.
TEST_F(OpenClose, DevicesThatTakeThePauseSetPauseAroundTheClosesOfAnOpen)
{
    struct Case {
        const char *what;
        bool driverPauses;
        bool displacedIsPreview; // else a window shown through the device
        bool displace;
        bool paused;
        bool otherStays = false; // another window shows through the device and stays
    } cases[] = {
        {"a preview window displaced", true, true, true, true},
        {"the driver takes no pause set", false, true, true, false},
        // The windows that leave do not count: the device shows nothing
        // that stays while it pauses.
        {"the displaced window showed through the device", true, false, true, true},
        {"a window staying shows through the device", true, true, true, false, true},
        {"nothing displaced", true, false, false, false},
    };
    walls->Option(L"CloseWndDelay")->ApplyValue(L"-5");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        driver->optionNames = c.driverPauses ? std::list<std::wstring>{L"bPause"} : std::list<std::wstring>{};
        if (c.otherStays) {
            std::list<WndCreateParmInner> other;
            other.push_back(Param({400, 0, 100, 100}));
            Open(std::move(other));
        }
        std::list<WndOpResultTreePtr> first;
        std::list<WndCreateParmInner> params;
        params.push_back(Param({0, 0, 100, 100}));
        if (c.displacedIsPreview)
            params.back().flags[3] = 1;
        Open(std::move(params), nullptr, &first);
        ASSERT_EQ(first.size(), 1u);

        driver->Clear();
        WndSelection closing;
        if (c.displace)
            closing.ids = {first.front()->handle};
        std::list<WndCreateParmInner> next;
        next.push_back(Param({200, 0, 100, 100}, WT_DSP, L"S2"));
        std::list<WndOpResultTreePtr> results;
        EXPECT_EQ(wall->OpenWnd(user, next, closing, results), Code(0));
        auto calls = driver->Calls();
        auto at = [&](const std::wstring &part, bool last = false) {
            auto match = [&](const std::wstring &call) { return call.find(part) != std::wstring::npos; };
            if (!last)
                return std::find_if(calls.begin(), calls.end(), match) - calls.begin();
            auto it = std::find_if(calls.rbegin(), calls.rend(), match);
            return it == calls.rend() ? std::ptrdiff_t(-1) : calls.rend() - it - 1;
        };
        const auto end = static_cast<std::ptrdiff_t>(calls.size());
        // The wall's system id on P1 is empty here.
        const auto pause = at(L"id=4294967295 flags=0 type=0 params={} list=[bPause=1,bClose=1,bNoOperate=0,systemId=,");
        const auto resume = at(L"id=4294967295 flags=0 type=0 params={} list=[bPause=0,bClose=0,bNoOperate=1,systemId=,");
        EXPECT_EQ(pause != end, c.paused);
        EXPECT_EQ(resume != end, c.paused);
        EXPECT_EQ(CallCount(L"DllSetWndProperty key=P1 id=4294967295"), c.paused ? 2u : 0u);
        if (c.paused) {
            EXPECT_LT(pause, at(L"CloseProcessorWnd"));
            EXPECT_LT(pause, at(L"CreateProcessorWnd"));
            EXPECT_GT(resume, at(L"CloseProcessorWnd", true));
            EXPECT_GT(resume, at(L"CreateProcessorWnd", true));
            EXPECT_EQ(resume, at(L"DllSetWndProperty", true));
        }
        CloseAll(true); // the wall clear for the next case
    }
    driver->optionNames.clear();
}

namespace {

// P1's roads, changed by a test: Find hands the found road to Shape.
class ShapedP1Roads : public IWallRoads {
public:
    explicit ShapedP1Roads(P1Roads &inner) : m_inner(inner) {}
    bool Ready() override { return true; }
    std::mutex &Lock() override { return m_inner.Lock(); }
    TVKRESULT Find(const std::list<WallRoadSource> &sources, const std::set<std::wstring> &targets,
                   std::list<WND_SPATH_NODE> &road) override
    {
        const TVKRESULT r = m_inner.Find(sources, targets, road);
        if (!ResultFailed(r))
            Shape(road);
        return r;
    }
    TVKRESULT Capture(const std::list<WND_SPATH_NODE> &road) override { return m_inner.Capture(road); }
    TVKRESULT Release(std::list<WND_SPATH_NODE> &road) override { return m_inner.Release(road); }
    int DeviceRefCount(const std::wstring &id) override { return m_inner.DeviceRefCount(id); }

protected:
    virtual void Shape(std::list<WND_SPATH_NODE> &road) = 0;

private:
    P1Roads &m_inner;
};

// P1's roads through one more device before the processor: a matrix "M1"
// (input 2 to output 7) unless the test names another; input kSameInput
// is the processor input the road enters (signals of their own take
// inputs of their own).
constexpr uint32_t kSameInput = 0xFFFFFFFFu;

class ViaRoads final : public ShapedP1Roads {
public:
    explicit ViaRoads(P1Roads &inner, std::wstring id = L"M1", int32_t type = RT_MATRIX, uint32_t in = 2,
                      uint32_t out = 7)
        : ShapedP1Roads(inner), m_id(std::move(id)), m_type(type), m_in(in), m_out(out)
    {}

protected:
    void Shape(std::list<WND_SPATH_NODE> &road) override
    {
        for (auto &n : road) {
            WND_SPATH_ROUTE hop;
            hop.oid = m_id;
            hop.type = m_type;
            hop.inport = m_in == kSameInput ? n.dest.channel : m_in;
            hop.outport = m_out;
            n.routing.push_back(hop);
        }
    }

private:
    std::wstring m_id;
    int32_t m_type;
    uint32_t m_in;
    uint32_t m_out;
};

// P1's roads through device "D1" of the given type, to its output 2: S1 by
// input 98, which the test controller has no release command for, any other
// signal by input 5.
class D1InputRoads final : public ShapedP1Roads {
public:
    D1InputRoads(P1Roads &inner, int32_t type) : ShapedP1Roads(inner), m_type(type) {}

protected:
    void Shape(std::list<WND_SPATH_NODE> &road) override
    {
        for (auto &n : road) {
            WND_SPATH_ROUTE hop;
            hop.oid = L"D1";
            hop.type = m_type;
            hop.inport = n.src.oid == L"S1" ? 98 : 5;
            hop.outport = 2;
            n.routing.push_back(hop);
        }
    }

private:
    int32_t m_type;
};

// Mode "RT_MODE.m" of wall W closing its display windows and opening one at
// `rect` showing S2.
MODE_RESOURCE ModeShowingS2(const TVK_RECT &rect)
{
    MODE_RESOURCE mode;
    mode.oid = L"RT_MODE.m";
    mode.wallid = L"W";
    mode.windows.closedwndtype = {WT_DSP};
    MODE_WINDOW w;
    w.type = WT_DSP;
    w.rect = rect;
    WND_SPATH_NODE n;
    n.src.oid = L"S2";
    n.src.type = RT_SIGNAL;
    w.spathroad.push_back(n);
    mode.windows.window.push_back(w);
    return mode;
}

} // namespace

TEST_F(OpenClose, AMatrixOnTheRoadIsSwitchedBeforeTheWindowAndReleasedAfterItsClose)
{
    CProcessorMgr::GetInstance().AddProcessor(L"M1", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=2");
    ViaRoads matrixRoads(roads);
    SetWallRoads(&matrixRoads);
    driver->Clear();
    std::list<WndOpResultTreePtr> results;
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 100, 100}));
    ASSERT_EQ(Open(std::move(params), nullptr, &results), std::vector<uint64_t>{Code(0)});
    auto calls = driver->Calls();
    auto at = [&](const wchar_t *prefix) {
        return std::find_if(calls.begin(), calls.end(), [&](auto &c) { return c.rfind(prefix, 0) == 0; });
    };
    ASSERT_NE(at(L"DllSwitchChannel key=M1"), calls.end());
    EXPECT_NE(at(L"DllSwitchChannel key=M1")->find(L"IgnoreResponse"), std::wstring::npos) << *at(L"DllSwitchChannel");
    EXPECT_LT(at(L"DllSwitchChannel key=M1"), at(L"CreateProcessorWnd key=P1"));
    const auto &tree = results.front()->statustree;
    EXPECT_TRUE(std::any_of(tree.begin(), tree.end(), [](const OpStatTree &t) {
        return t.action == L"SwitchMatrix" && t.oid == L"M1" && t.type == RT_MATRIX;
    }));
    EXPECT_EQ(CallCount(L"DllReleaseChannel"), 0u);

    driver->Clear();
    WndSelection what;
    what.ids = {results.front()->handle};
    std::list<WndOpResultTreePtr> closed;
    ASSERT_EQ(wall->CloseWnd(user, what, false, closed), Code(0));
    calls = driver->Calls();
    ASSERT_NE(at(L"DllReleaseChannel key=M1"), calls.end());
    EXPECT_LT(at(L"CloseProcessorWnd key=P1"), at(L"DllReleaseChannel key=M1"));
    ASSERT_EQ(closed.size(), 1u);
    const auto &closeTree = closed.front()->statustree;
    EXPECT_TRUE(std::any_of(closeTree.begin(), closeTree.end(),
                            [](const OpStatTree &t) { return t.action == L"ReleaseMatrix" && t.oid == L"M1"; }));
}

// The finder's lock is every wall's. A close gives its road back under it,
// then lets go while the processor closes the window, so another wall's
// open is not held up by this wall's processor; a road through a matrix or
// another processor keeps it until that device is released too (another
// road could take its output or channel over first).
TEST_F(OpenClose, AClosingProcessorHoldsUpOtherWallsOnlyForARoadThroughAnotherDevice)
{
    CProcessorMgr::GetInstance().AddProcessor(L"M1", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=2");
    CProcessorMgr::GetInstance().AddProcessor(L"P9", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=3");
    ViaRoads matrixRoads(roads);
    ViaRoads processorRoads(roads, L"P9", RT_PROCESSOR, 3, 4);
    struct Case {
        const char *what;
        IWallRoads *finder;
        bool held;
    } cases[] = {{"a road into the processor", &roads, false},
                 {"a road through a matrix", &matrixRoads, true},
                 {"a road through another processor", &processorRoads, true}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        SetWallRoads(k.finder);
        std::list<WndOpResultTreePtr> results;
        std::list<WndCreateParmInner> params;
        params.push_back(Param({0, 0, 100, 100}));
        ASSERT_EQ(Open(std::move(params), nullptr, &results), std::vector<uint64_t>{Code(0)});
        {
            std::lock_guard l(driver->lock);
            driver->gatedEntry = L"CloseProcessorWnd";
            driver->gateOpen = false;
        }
        auto closing = std::async(std::launch::async, [&] {
            WndSelection what;
            what.ids = {results.front()->handle};
            std::list<WndOpResultTreePtr> closed;
            return wall->CloseWnd(user, what, false, closed);
        });
        const bool inClose = driver->AwaitGated(10000);
        bool taken = false;
        if (inClose) {
            taken = !k.finder->Lock().try_lock();
            if (!taken)
                k.finder->Lock().unlock();
        }
        driver->OpenGate();
        EXPECT_EQ(closing.get(), Code(0));
        {
            std::lock_guard l(driver->lock);
            driver->gatedEntry.clear();
        }
        ASSERT_TRUE(inClose);
        EXPECT_EQ(taken, k.held);
    }
}

namespace {

// P1's roads ending on its output slot 1 channel 1 through an NW20 display
// output (input 9), and the finder's answer to the extra window channels.
class Nw20Roads final : public ShapedP1Roads {
public:
    using ShapedP1Roads::ShapedP1Roads;
    TVKRESULT Release(std::list<WND_SPATH_NODE> &road) override
    {
        for (const auto &n : road)
            for (const auto &hop : n.routing)
                releasedMarks += hop.last;
        return ShapedP1Roads::Release(road);
    }
    bool AddExtraWndChannel(const std::wstring &id, unsigned count) override
    {
        added[id] += count;
        return exhausted;
    }
    std::map<std::wstring, unsigned> added;
    bool exhausted = false;
    int releasedMarks = 0;

protected:
    void Shape(std::list<WND_SPATH_NODE> &road) override
    {
        for (auto &n : road) {
            n.dest.channel = static_cast<uint32_t>(EncodeDSPChannel(1, 1));
            WND_SPATH_ROUTE hop;
            hop.oid = L"D1";
            hop.type = RT_PROCDISPLAY;
            hop.inport = 9;
            hop.model = L"NW20";
            n.routing.push_back(hop);
        }
    }
};

} // namespace

// A window wider than 1920 pixels on one NW20 output takes an extra window
// channel of it; when the device has none left the window is refused and
// its road (with the marked hop, which gives the channel back) released.
TEST_F(OpenClose, AWideWindowOnAnNw20OutputNeedsAFreeWindowChannel)
{
    auto record = Wall(L"W4K", 1, 1, 3840, 2160);
    WALL_PROCESSOR entry = ProEntry(L"P1", {0, 0}, {0, 0});
    entry.display = {Output(1, 1, {0, 0})};
    record->pro = {entry};
    Add({record});
    auto wide = walls->FindWall(L"W4K");
    ASSERT_TRUE(wide);
    Nw20Roads nw20(roads);
    SetWallRoads(&nw20);
    struct Case {
        const char *what;
        TVK_RECT rect;
        bool exhausted;
        uint64_t status;
        unsigned added;
    } cases[] = {
        {"one output of 1920 x 2160: no extra channel", {0, 0, 1920, 2160}, true, Code(0), 0},
        {"3840 wide, a channel left", {0, 0, 3840, 2160}, false, Code(0), 1},
        {"3840 wide, no channel left", {0, 0, 3840, 2160}, true, Code(0x3007), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        nw20.added.clear();
        nw20.exhausted = c.exhausted;
        nw20.releasedMarks = 0;
        driver->Clear();
        const int held = roads.Held();
        std::list<WndCreateParmInner> params;
        params.push_back(Param(c.rect));
        std::list<WndOpResultTreePtr> results;
        wide->OpenWnd(user, params, WndSelection{}, results);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front()->status, c.status);
        EXPECT_EQ(nw20.added[L"D1"], c.added);
        const bool opened = c.status == Code(0);
        EXPECT_EQ(CallCount(L"CreateProcessorWnd"), opened ? 1u : 0u);
        EXPECT_EQ(roads.Held(), held + (opened ? 1 : 0));
        if (!opened) {
            EXPECT_EQ(nw20.releasedMarks, 1) << "the released road carries the channel's mark";
        }
        if (opened) {
            WndSelection what;
            what.ids = {results.front()->handle};
            std::list<WndOpResultTreePtr> closed;
            EXPECT_EQ(wide->CloseWnd(user, what, false, closed), Code(0));
            EXPECT_EQ(nw20.releasedMarks, static_cast<int>(c.added));
        }
    }
}

namespace {

// P1's roads through a distributor X1: port 1 to output slot 1 channel 1
// (left cell), port 2 to channel 2 (right cell).
class DistributorRoads final : public ShapedP1Roads {
public:
    using ShapedP1Roads::ShapedP1Roads;
    TVKRESULT Release(std::list<WND_SPATH_NODE> &road) override
    {
        for (const auto &n : road)
            releasedPorts.push_back(n.routing.back().outport);
        return ShapedP1Roads::Release(road);
    }
    std::vector<uint32_t> releasedPorts;

protected:
    void Shape(std::list<WND_SPATH_NODE> &road) override
    {
        std::list<WND_SPATH_NODE> one;
        one.swap(road);
        for (uint32_t port : {1u, 2u}) {
            WND_SPATH_NODE n = one.front();
            n.dest.channel = static_cast<uint32_t>(EncodeDSPChannel(1, static_cast<int>(port)));
            WND_SPATH_ROUTE hop;
            hop.oid = L"X1";
            hop.type = RT_PROCDISTRIBUTOR;
            hop.inport = 0;
            hop.outport = port;
            n.routing.push_back(hop);
            road.push_back(n);
        }
    }
};

} // namespace

// A window on a distributor's outputs keeps the roads whose port's part of
// it falls on their output and gives the others back at once.
TEST_F(OpenClose, RoadsADistributedWindowDoesNotNeedAreGivenBack)
{
    auto record = Wall(L"WD", 1, 2);
    WALL_PROCESSOR entry = ProEntry(L"P1", {0, 0}, {1, 0});
    entry.display = {Output(1, 1, {0, 0}), Output(1, 2, {1, 0})};
    record->pro = {entry};
    Add({record});
    auto spread = walls->FindWall(L"WD");
    ASSERT_TRUE(spread);
    DistributorRoads distributor(roads);
    SetWallRoads(&distributor);
    struct Case {
        const char *what;
        TVK_RECT rect;
        std::vector<uint32_t> releasedAtOpen;
        size_t nodesKept;
    } cases[] = {
        {"the left cell: the right output's road is not needed", {0, 0, 1920, 1080}, {2}, 1},
        {"both cells: each half on its output", {0, 0, 3840, 1080}, {}, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        distributor.releasedPorts.clear();
        std::list<WndCreateParmInner> params;
        params.push_back(Param(c.rect));
        std::list<WndOpResultTreePtr> results;
        spread->OpenWnd(user, params, WndSelection{}, results);
        ASSERT_EQ(results.size(), 1u);
        ASSERT_EQ(results.front()->status, Code(0));
        EXPECT_EQ(distributor.releasedPorts, c.releasedAtOpen);
        {
            std::shared_lock l(spread->WndMgr().Lock());
            auto wnd = spread->WndMgr().FindWnd(results.front()->handle);
            ASSERT_TRUE(wnd);
            EXPECT_EQ(wnd->spathroad.size(), c.nodesKept);
        }
        distributor.releasedPorts.clear();
        WndSelection what;
        what.ids = {results.front()->handle};
        std::list<WndOpResultTreePtr> closed;
        EXPECT_EQ(spread->CloseWnd(user, what, false, closed), Code(0));
        // The close gives back only what the window still held.
        EXPECT_EQ(distributor.releasedPorts.size(), c.nodesKept);
    }
}

// Under the displacement rule a closing window that shares no road end with
// a new one closes after it, unless its road reaches a Pyrn processor (and
// no Zylo one): that processor is cleared first.
TEST_F(OpenClose, AWindowOnAPyrnProcessorClosesBeforeTheNewWindowsAreCreated)
{
    struct Case {
        std::wstring model;
        bool closesFirst;
    } cases[] = {
        {L"FAKE MODEL", false},
        {MORAVIK_PYRN_MODEL, true},
        {MORAVIK_ZYLO_MODEL, false},
    };
    walls->Option(L"CloseWndDelay")->ApplyValue(L"0");
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.model.begin(), c.model.end()));
        Modify(RT_PROCESSOR, {Processor(L"P1", c.model, 1, 2)});
        wall = walls->FindWall(L"W");
        std::list<WndOpResultTreePtr> first;
        std::list<WndCreateParmInner> params;
        params.push_back(Param({0, 0, 100, 100}, WT_DSP, L"S2")); // input 6
        Open(std::move(params), nullptr, &first);
        ASSERT_EQ(first.size(), 1u);
        driver->Clear();
        WndSelection closing;
        closing.ids = {first.front()->handle};
        std::list<WndCreateParmInner> next;
        next.push_back(Param({100, 0, 100, 100})); // input 5
        std::list<WndOpResultTreePtr> results;
        EXPECT_EQ(wall->OpenWnd(user, next, closing, results), Code(0));
        auto calls = driver->Calls();
        auto at = [&](const wchar_t *prefix) {
            return std::find_if(calls.begin(), calls.end(), [&](auto &call) { return call.rfind(prefix, 0) == 0; });
        };
        ASSERT_NE(at(L"Close"), calls.end());
        ASSERT_NE(at(L"CreateProcessorWnd"), calls.end());
        EXPECT_EQ(at(L"Close") < at(L"CreateProcessorWnd"), c.closesFirst);
        WndSelection all;
        all.ids = {results.front()->handle};
        std::list<WndOpResultTreePtr> closed;
        ASSERT_EQ(wall->CloseWnd(user, all, false, closed), Code(0));
    }
}

// A new application window in the very place of a closing one takes it
// over when the processor can replace an application in a window it shows:
// the processor window stays (its internal id, and the old window id when
// the request gave none) and the show step hands the top over.
TEST_F(OpenClose, ANewApplicationWindowTakesOverAClosingOneInPlaceWhereTheProcessorCan)
{
    roads.output = 18; // APP
    // A processor family whose outputs show desktops and applications.
    wall = AddP1ApplicationWall();
    ASSERT_TRUE(wall);
    struct Case {
        const char *what;
        bool driverCan;
        TVK_RECT rect;
        bool takenOver;
    } cases[] = {
        {"the processor replaces applications", true, {0, 0, 400, 300}, true},
        {"the processor cannot", false, {0, 0, 400, 300}, false},
        {"another rectangle", true, {0, 0, 400, 301}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        driver->optionNames = c.driverCan ? std::list<std::wstring>{L"ReplaceAppWnd"} : std::list<std::wstring>{};
        std::list<WndOpResultTreePtr> first;
        std::list<WndCreateParmInner> params;
        params.push_back(Param({0, 0, 400, 300}, WT_DAP));
        Open(std::move(params), nullptr, &first);
        ASSERT_EQ(first.size(), 1u);
        ASSERT_EQ(first.front()->status, Code(0));
        const uint32_t old = first.front()->handle;
        int32_t oldInternal = 0;
        {
            std::shared_lock l(wall->WndMgr().Lock());
            oldInternal = wall->WndMgr().FindWnd(old)->deviceWndId;
        }
        driver->Clear();
        MessageCapture capture;
        WndSelection closing;
        closing.ids = {old};
        std::list<WndCreateParmInner> next;
        next.push_back(Param(c.rect, WT_DAP, L"S2"));
        std::list<WndOpResultTreePtr> results;
        EXPECT_EQ(wall->OpenWnd(user, next, closing, results), Code(0));
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front()->status, Code(0));
        EXPECT_EQ(CallCount(L"ReplaceProcessorWnd key=P1"), c.takenOver ? 1u : 0u);
        EXPECT_EQ(CallCount(L"CreateProcessorWnd"), c.takenOver ? 0u : 1u);
        EXPECT_EQ(CallCount(L"CloseProcessorWnd"), c.takenOver ? 0u : 1u);
        EXPECT_EQ(results.front()->handle == old, c.takenOver);
        if (c.takenOver) {
            EXPECT_NE(driver->Find(L"ReplaceProcessorWnd").find(L"id=" + std::to_wstring(oldInternal)),
                      std::wstring::npos)
                << driver->Find(L"ReplaceProcessorWnd");
        }
        const std::wstring show = driver->Find(L"DllSetWndProperty key=P1");
        EXPECT_EQ(show.find(L"IgnoreTopWnd=1") == std::wstring::npos, c.takenOver) << show;
        size_t opens = 0, closes = 0;
        for (auto &m : capture.Take()) {
            opens += dynamic_cast<MSG_OPEN_WND *>(m.get()) != nullptr;
            closes += dynamic_cast<MSG_CLOSE_WND *>(m.get()) != nullptr;
        }
        EXPECT_EQ(opens, 1u);
        EXPECT_EQ(closes, c.takenOver ? 0u : 1u);
        WndSelection all;
        {
            std::shared_lock l(wall->WndMgr().Lock());
            ASSERT_EQ(wall->WndMgr().Count(), 1u);
            EXPECT_EQ(wall->WndMgr().Windows().front()->type, WT_DAP);
            all.ids = {wall->WndMgr().Windows().front()->handle};
        }
        std::list<WndOpResultTreePtr> closed;
        ASSERT_EQ(wall->CloseWnd(user, all, false, closed), Code(0));
    }
    driver->optionNames.clear();
}

// A window taken over in place keeps the matrix switch its successor's road
// uses too: switched again for the new window, never released under it.
TEST_F(OpenClose, ATakenOverWindowsMatrixSwitchStaysForItsSuccessor)
{
    CProcessorMgr::GetInstance().AddProcessor(L"M1", L"FAKE MODEL", L"FAKE MODEL://127.0.0.1:9/SysId=2");
    ViaRoads matrixRoads(roads);
    SetWallRoads(&matrixRoads);
    roads.output = 18; // APP
    wall = AddP1ApplicationWall();
    ASSERT_TRUE(wall);
    driver->optionNames = {L"ReplaceAppWnd"};
    std::list<WndOpResultTreePtr> first;
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 400, 300}, WT_DAP));
    Open(std::move(params), nullptr, &first);
    ASSERT_EQ(first.size(), 1u);
    driver->Clear();
    WndSelection closing;
    closing.ids = {first.front()->handle};
    std::list<WndCreateParmInner> next;
    next.push_back(Param({0, 0, 400, 300}, WT_DAP, L"S2"));
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(wall->OpenWnd(user, next, closing, results), Code(0));
    EXPECT_EQ(CallCount(L"ReplaceProcessorWnd key=P1"), 1u);
    EXPECT_EQ(CallCount(L"DllSwitchChannel key=M1"), 1u);
    EXPECT_EQ(CallCount(L"DllReleaseChannel"), 0u);
    driver->optionNames.clear();
}

namespace {

// Roads into P1 where each input takes one road at a time: "S2" enters
// input 6; "S1" input 5 (or 7, when the second input is on: the first
// free), and input 7 only when its source names port 7.
class InputRoads final : public IWallRoads {
public:
    bool Ready() override { return true; }
    std::mutex &Lock() override { return m_lock; }
    TVKRESULT Find(const std::list<WallRoadSource> &sources, const std::set<std::wstring> &targets,
                   std::list<WND_SPATH_NODE> &road) override
    {
        if (sources.empty() || !targets.count(L"P1"))
            return MakeMasterResult(0x3007);
        std::vector<uint32_t> inputs{5};
        if (sources.front().id == L"S2")
            inputs = {6};
        else if (sources.front().port == 7)
            inputs = {7};
        else if (secondInput)
            inputs = {5, 7};
        for (uint32_t input : inputs) {
            if (held[input] > 0)
                continue;
            WND_SPATH_NODE n;
            n.src.oid = sources.front().id;
            n.src.type = RT_SIGNAL;
            n.dest.oid = L"P1";
            n.dest.type = RT_PROCESSOR;
            n.dest.channel = input;
            n.dest.channeloutput = 1;
            road.push_back(n);
            return MakeMasterResult(0);
        }
        return MakeMasterResult(0x3007);
    }
    TVKRESULT Capture(const std::list<WND_SPATH_NODE> &road) override
    {
        for (const auto &n : road)
            ++held[n.dest.channel];
        return MakeMasterResult(0);
    }
    TVKRESULT Release(std::list<WND_SPATH_NODE> &road) override
    {
        for (const auto &n : road)
            --held[n.dest.channel];
        return MakeMasterResult(0);
    }
    int DeviceRefCount(const std::wstring &) override { return 0; }
    std::map<uint32_t, int> held;
    bool secondInput = false;

private:
    std::mutex m_lock;
};

} // namespace

// With "PREEMPTIVE" a window whose source finds no free road takes the road
// of a window showing the same source: that window closes for it. Windows of
// other sources, and those outside the user's wall areas, stay.
TEST_F(OpenClose, APreemptiveWallGivesANewWindowTheRoadOfOneShowingItsSource)
{
    struct Case {
        const char *what;
        bool preemptive;
        bool limitedUser; // the user may not operate the first window's place
        bool opens;
    } cases[] = {
        {"the option off", false, false, false},
        {"the option on", true, false, true},
        {"the window in the way lies outside the user's area", true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        InputRoads inputs;
        SetWallRoads(&inputs);
        walls->Option(L"PREEMPTIVE")->ApplyValue(c.preemptive ? L"true" : L"false");
        std::list<WndOpResultTreePtr> first;
        std::list<WndCreateParmInner> params;
        params.push_back(Param({0, 0, 100, 100}, WT_DSP, L"S1"));
        params.push_back(Param({1920, 0, 100, 100}, WT_DSP, L"S2"));
        ASSERT_EQ(Open(std::move(params), nullptr, &first), (std::vector<uint64_t>{Code(0), Code(0)}));
        const uint32_t s1 = first.front()->handle, s2 = first.back()->handle;
        int32_t s1Internal = 0;
        {
            std::shared_lock l(wall->WndMgr().Lock());
            s1Internal = wall->WndMgr().FindWnd(s1)->deviceWndId;
        }
        driver->Clear();
        MessageCapture capture;
        INNER_ONLINE_USER_RESOURCE opener(3);
        if (c.limitedUser) {
            opener.walloption = 1;
            opener.wallAreas[L"W"] = {TVK_RECT{200, 0, 1720, 1080}, TVK_RECT{1920, 0, 1920, 1080}};
        }
        std::list<WndCreateParmInner> next;
        next.push_back(Param({400, 0, 100, 100}, WT_DSP, L"S1"));
        std::list<WndOpResultTreePtr> results;
        wall->OpenWnd(opener, next, WndSelection{}, results);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results.front()->status, c.opens ? Code(0) : Code(0x3007));
        EXPECT_EQ(CallCount(L"CloseProcessorWnd key=P1 id=" + std::to_wstring(s1Internal)), c.opens ? 1u : 0u);
        size_t opens = 0, closes = 0;
        for (auto &m : capture.Take()) {
            opens += dynamic_cast<MSG_OPEN_WND *>(m.get()) != nullptr;
            closes += dynamic_cast<MSG_CLOSE_WND *>(m.get()) != nullptr;
        }
        EXPECT_EQ(opens, c.opens ? 1u : 0u);
        EXPECT_EQ(closes, c.opens ? 1u : 0u);
        std::set<uint32_t> left;
        {
            std::shared_lock l(wall->WndMgr().Lock());
            for (const auto &w : wall->WndMgr().Windows())
                left.insert(w->handle);
        }
        std::set<uint32_t> expected{s2};
        expected.insert(c.opens ? results.front()->handle : s1);
        EXPECT_EQ(left, expected);
        // Every window left holds its one road; none is held twice.
        EXPECT_EQ(inputs.held[5], 1);
        EXPECT_EQ(inputs.held[6], 1);

        WndSelection all;
        all.ids = left;
        std::list<WndOpResultTreePtr> closed;
        wall->CloseWnd(user, all, true, closed);
        SetWallRoads(&roads);
    }
}

// Windows give their roads up one at a time until the new window has one;
// a window given up whose road the new window does not meet shows on with
// its road again.
TEST_F(OpenClose, APreemptedWindowTheNewOnesDoNotNeedKeepsItsRoad)
{
    InputRoads inputs;
    inputs.secondInput = true;
    SetWallRoads(&inputs);
    walls->Option(L"PREEMPTIVE")->ApplyValue(L"true");
    std::list<WndOpResultTreePtr> first;
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 100, 100}, WT_DSP, L"S1"));   // input 5
    params.push_back(Param({200, 0, 100, 100}, WT_DSP, L"S1")); // input 7
    ASSERT_EQ(Open(std::move(params), nullptr, &first), (std::vector<uint64_t>{Code(0), Code(0)}));
    driver->Clear();
    std::list<WndCreateParmInner> next;
    next.push_back(Param({400, 0, 100, 100}, WT_DSP, L"S1"));
    next.back().spathroad.front().src.channel = 7; // needs the second window's input
    EXPECT_EQ(Open(std::move(next)), std::vector<uint64_t>{Code(0)});
    // The first window gave its input up in vain and has it back; the
    // second closed for the new one.
    EXPECT_EQ(CallCount(L"CloseProcessorWnd"), 1u);
    EXPECT_EQ(inputs.held[5], 1);
    EXPECT_EQ(inputs.held[7], 1);
    std::shared_lock l(wall->WndMgr().Lock());
    EXPECT_EQ(wall->WndMgr().Count(), 2u);
    EXPECT_TRUE(wall->WndMgr().FindWnd(first.front()->handle));
    EXPECT_FALSE(wall->WndMgr().FindWnd(first.back()->handle));
    SetWallRoads(&roads);
}

// Several windows opened together are shown together: a processor the show
// step reached whose driver shows all its windows at once gets each new
// window's image brought to the top and then one show-all; a single window
// gets neither.
TEST_F(OpenClose, WindowsOpenedTogetherAreShownTogether)
{
    {
        std::lock_guard l(driver->lock);
        driver->optionNames = {L"ShowAllWin"};
    }
    std::list<WndCreateParmInner> one;
    one.push_back(Param({0, 0, 100, 100}));
    EXPECT_EQ(Open(std::move(one)), std::vector<uint64_t>{Code(0)});
    EXPECT_EQ(CallCount(L"DllSetMore"), 0u);
    EXPECT_EQ(CallsWith(L"WinImageSetTop"), 0u);
    driver->Clear();
    std::list<WndCreateParmInner> two;
    two.push_back(Param({200, 0, 100, 100}));
    two.push_back(Param({400, 0, 100, 100}));
    EXPECT_EQ(Open(std::move(two)), (std::vector<uint64_t>{Code(0), Code(0)}));
    // Each window's image on top, hidden (bit 0 clear, 0x80 set) until all show.
    EXPECT_EQ(CallsWith(L"WinImageSetTop"), 2u);
    for (const auto &c : driver->Calls()) {
        if (c.find(L"WinImageSetTop") != std::wstring::npos) {
            EXPECT_NE(c.find(L" flags=160 "), std::wstring::npos) << c;
        }
    }
    ASSERT_EQ(CallCount(L"DllSetMore key=P1"), 1u);
    EXPECT_NE(driver->Find(L"DllSetMore").find(L"ShowAllWin="), std::wstring::npos) << driver->Find(L"DllSetMore");
    EXPECT_NE(driver->Find(L"DllSetMore").find(L"systemId="), std::wstring::npos) << driver->Find(L"DllSetMore");
    auto calls = driver->Calls();
    auto at = [&](const std::wstring &prefix, bool last) {
        auto match = [&](const std::wstring &c) { return c.rfind(prefix, 0) == 0; };
        return last ? calls.rend() - std::find_if(calls.rbegin(), calls.rend(), match) - 1
                    : std::find_if(calls.begin(), calls.end(), match) - calls.begin();
    };
    EXPECT_GT(at(L"DllSetMore", false), at(L"DllSetWndProperty", true)); // after the windows were shown

    // A driver that cannot show all at once starts each window's image
    // itself (one that can stop images is told), and gets no show-all.
    {
        std::lock_guard l(driver->lock);
        driver->optionNames = {L"WinImageStop"};
    }
    driver->Clear();
    std::list<WndCreateParmInner> more;
    more.push_back(Param({600, 0, 100, 100}));
    more.push_back(Param({800, 0, 100, 100}));
    EXPECT_EQ(Open(std::move(more)), (std::vector<uint64_t>{Code(0), Code(0)}));
    EXPECT_EQ(CallCount(L"DllSetMore"), 0u);
    EXPECT_EQ(CallsWith(L"WinImageSetTop"), 0u);
    size_t started = 0;
    for (const auto &c : driver->Calls())
        if (c.rfind(L"DllSetWndProperty", 0) == 0 && c.find(L"CollectChannel=") != std::wstring::npos)
            ++started;
    EXPECT_EQ(started, 2u);
    {
        std::lock_guard l(driver->lock);
        driver->optionNames.clear();
    }
}

// After the show delay every new window is shown in the order the windows
// were created, each under its own processor-window id, and then brought
// to the top (a driver that shows all at once, before its one show-all) or
// started (one that cannot): the show step reads the windows' roads while
// the delay runs and must keep each window with its own.
TEST_F(OpenClose, TheShowStepNamesEachNewWindowInItsCreationOrder)
{
    auto idOf = [](const std::wstring &call) {
        const size_t at = call.find(L" id=");
        return at == std::wstring::npos ? std::wstring() : call.substr(at + 4, call.find(L' ', at + 4) - at - 4);
    };
    struct Case {
        const wchar_t *option;
        size_t showAll;
    } cases[] = {{L"ShowAllWin", 1}, {L"WinImageStop", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "driver option " << c.option);
        {
            std::lock_guard l(driver->lock);
            driver->optionNames = {c.option};
        }
        driver->Clear();
        std::list<WndCreateParmInner> three;
        for (int32_t left : {0, 300, 600})
            three.push_back(Param({left, 0, 100, 100}));
        EXPECT_EQ(Open(std::move(three)), (std::vector<uint64_t>{Code(0), Code(0), Code(0)}));
        std::vector<std::wstring> created, shown;
        size_t showAllAt = 0, lastShown = 0, index = 0;
        for (const auto &call : driver->Calls()) {
            ++index;
            if (call.rfind(L"CreateProcessorWnd", 0) == 0) {
                EXPECT_TRUE(shown.empty()) << "a window shown before the last creation: " << call;
                created.push_back(idOf(call));
            } else if (call.rfind(L"DllSetWndProperty", 0) == 0) {
                shown.push_back(idOf(call));
                lastShown = index;
            } else if (call.rfind(L"DllSetMore", 0) == 0 && call.find(L"ShowAllWin=") != std::wstring::npos) {
                showAllAt = index;
            }
        }
        ASSERT_EQ(created.size(), 3u);
        EXPECT_EQ(std::set<std::wstring>(created.begin(), created.end()).size(), 3u) << "one id each";
        std::vector<std::wstring> twice = created;
        twice.insert(twice.end(), created.begin(), created.end());
        EXPECT_EQ(shown, twice) << "each shown, then each on top or started, in creation order";
        EXPECT_EQ(showAllAt != 0, c.showAll == 1);
        if (showAllAt) {
            EXPECT_GT(showAllAt, lastShown) << "the show-all after every window's own step";
        }
    }
    std::lock_guard l(driver->lock);
    driver->optionNames.clear();
}

// A request whose first window asks for it waits "IPVideoOpenWndDelay"
// before its windows are created; others do not.
TEST_F(OpenClose, TheFirstWindowsFlagWaitsTheIpVideoDelayBeforeTheCreation)
{
    walls->Option(L"IPVideoOpenWndDelay")->ApplyValue(L"1500");
    for (bool flag : {true, false}) {
        SCOPED_TRACE(flag ? "flag set" : "flag not set");
        std::list<WndCreateParmInner> params;
        params.push_back(Param({flag ? 0 : 200, 0, 100, 100}));
        params.back().firstWndFlag = flag;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Open(std::move(params)), std::vector<uint64_t>{Code(0)});
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // The show delay (100 ms) passes either way.
        if (flag)
            EXPECT_GE(ms, 1500);
        else
            EXPECT_LT(ms, 1500);
    }
}

// A mode preview's windows open on processors that show the preview: the
// processors taking part in previews are switched to it first.
TEST_F(OpenClose, AModePreviewsWindowsStartThePreviewOnTheProcessorsFirst)
{
    {
        // The wall's system id on P1 is empty here.
        std::lock_guard l(wall->SystemsLock());
        wall->processorSystems[L"P1"][L""] = false;
    }
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 100, 100}));
    params.back().flags[3] = 1;
    EXPECT_EQ(Open(std::move(params)), std::vector<uint64_t>{Code(0)});
    const std::wstring preview = driver->Find(L"ModePreview key=P1");
    ASSERT_FALSE(preview.empty());
    EXPECT_NE(preview.find(L"winOperType=1"), std::wstring::npos) << preview;
    auto calls = driver->Calls();
    auto at = [&](const std::wstring &prefix) {
        return std::find_if(calls.begin(), calls.end(),
                            [&](const std::wstring &c) { return c.rfind(prefix, 0) == 0; }) -
               calls.begin();
    };
    EXPECT_LT(at(L"ModePreview"), at(L"CreateProcessorWnd"));
    EXPECT_TRUE(wall->InModePreview());
    std::lock_guard l(wall->SystemsLock());
    wall->processorSystems.clear();
}

// Application windows go on the cells of processors that show
// applications (DOVA here); a WT_DAP window of another signal needs desktop
// cells, which such a wall has none of; a full-screen application fills
// the wall.
TEST_F(OpenClose, AnApplicationWindowIsPlacedOnTheProcessorsApplicationCells)
{
    Modify(RT_PROCESSOR, {Processor(L"P1", MORAVIK_DOVA_MODEL, 1, 2)});
    auto record = Wall(L"WD", 1, 2);
    record->pro = {ProEntry(L"P1", {0, 0}, {1, 0})};
    Add({record});
    wall = walls->FindWall(L"WD");
    ASSERT_TRUE(wall);
    auto app = std::make_shared<SIGNAL_RESOURCE>();
    app->type = RT_SIGNAL;
    app->oid = L"S-app";
    app->name = L"app";
    app->output = 18;
    app->extra = {{L"command", L"viewer"}};
    auto full = std::make_shared<SIGNAL_RESOURCE>(*app);
    full->oid = L"S-full";
    full->name = L"full";
    full->fullScreen = true;
    auto desktop = std::make_shared<SIGNAL_RESOURCE>(*app);
    desktop->oid = L"S-desk";
    desktop->name = L"desk";
    desktop->output = 1;
    Add({app, full, desktop});
    std::list<WndOpResultTreePtr> results;
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 400, 300}, WT_DAP, L"S-app"));
    params.push_back(Param({0, 0, 400, 300}, WT_DAP, L"S-desk"));
    params.push_back(Param({1920, 0, 400, 300}, WT_DAP, L"S-full"));
    EXPECT_EQ(Open(std::move(params), nullptr, &results), (std::vector<uint64_t>{Code(0), Code(0x3011), Code(0)}));
    std::shared_lock l(wall->WndMgr().Lock());
    ASSERT_EQ(wall->WndMgr().Count(), 2u);
    const auto fullWnd = wall->WndMgr().FindWnd(results.back()->handle);
    ASSERT_TRUE(fullWnd);
    EXPECT_EQ(fullWnd->rect.left, 0);
    EXPECT_EQ(fullWnd->rect.width, 3840u);
    EXPECT_EQ(fullWnd->rect.height, 1080u);
}

// A device on a window's road that switches through a controller of its own
// is set up before the window is created and given back when the window
// closes for a new one or its creation fails, unless another window still
// uses that switch.
TEST_F(OpenClose, RoadDevicesWithControllersSwitchForTheWindowAndAreGivenBack)
{
    TestControllers controllers;
    ASSERT_EQ(controllers.Start({L"D1"}), devctl::kOk);
    auto &probe = controllers.probe;
    wall->SetDeviceControllers(&controllers.mgr);
    // "S1" passes D1 from input 5, "S2" from input 6, both to output 2.
    ViaRoads controlled(roads, L"D1", RT_MDEVICE, kSameInput, 2);
    SetWallRoads(&controlled);

    std::list<WndOpResultTreePtr> first;
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 100, 100}));
    EXPECT_EQ(Open(std::move(params), nullptr, &first), std::vector<uint64_t>{Code(0)});
    auto switches = probe.Lines(L"Switch:");
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_NE(switches.front().find(L"Switch:D1:"), std::wstring::npos) << switches.front();
    EXPECT_NE(switches.front().find(L":5=2;"), std::wstring::npos) << switches.front();
    EXPECT_TRUE(probe.Lines(L"Control:").empty());

    // The new window closes the first: its switch is given back, the new
    // window's set up.
    WndSelection closing;
    closing.ids = {first.front()->handle};
    std::list<WndCreateParmInner> next;
    next.push_back(Param({200, 0, 100, 100}, WT_DSP, L"S2"));
    std::list<WndOpResultTreePtr> results;
    EXPECT_EQ(wall->OpenWnd(user, next, closing, results), Code(0));
    EXPECT_EQ(probe.Lines(L"Switch:").size(), 2u);
    ASSERT_EQ(probe.Lines(L"Control:").size(), 1u);
    EXPECT_EQ(probe.Lines(L"Control:").front().rfind(L"Control:D1:", 0), 0u);
    EXPECT_EQ(probe.Lines(L"Control:").front().substr(probe.Lines(L"Control:").front().rfind(L':')), L":0");

    // A refused window gives its switch back, but not one the open window
    // of its source still uses.
    driver->opResult = MakeDriverResult(0x2001);
    std::list<WndCreateParmInner> shared;
    shared.push_back(Param({400, 0, 100, 100}, WT_DSP, L"S2"));
    auto codes = Open(std::move(shared));
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_TRUE(ResultFailed(codes.front()));
    EXPECT_EQ(probe.Lines(L"Switch:").size(), 3u);
    EXPECT_EQ(probe.Lines(L"Control:").size(), 1u);
    std::list<WndCreateParmInner> alone;
    alone.push_back(Param({600, 0, 100, 100}, WT_DSP, L"S1"));
    codes = Open(std::move(alone));
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_TRUE(ResultFailed(codes.front()));
    EXPECT_EQ(probe.Lines(L"Switch:").size(), 4u);
    EXPECT_EQ(probe.Lines(L"Control:").size(), 2u);
    driver->opResult = MakeDriverResult(0);

    // A plain close gives the closed window's switch back.
    CLOSE_WND_PARAM what;
    what.oid = L"W";
    what.window = {results.front()->handle};
    std::list<WndOpResultTreePtr> closed;
    EXPECT_EQ(wall->CloseWnd(user, what, closed), Code(0));
    ASSERT_EQ(probe.Lines(L"Control:").size(), 3u);
    EXPECT_EQ(probe.Lines(L"Control:").back().rfind(L"Control:D1:", 0), 0u);

    wall->SetDeviceControllers(nullptr);
    SetWallRoads(&roads);
}

// The controllers' answers to a close's releases are the closed window's
// result entries: a release the device refused fails the close (the window
// still leaves the wall: its processors closed it), one the device has no
// command for is recorded and fails nothing; a matrix a processor driver
// holds is released by that driver, its answer the only entry. A controlled
// device no plug-in serves, and a matrix neither a plug-in nor a processor
// driver switches, fail the open with their code.
TEST_F(OpenClose, AClosesReleasesAreTheWindowsResultEntries)
{
    TestControllers controllers;
    ASSERT_EQ(controllers.Start({L"D1"}), devctl::kOk);
    wall->SetDeviceControllers(&controllers.mgr);
    const FakeDriverMatrices matrices({L"M1"});
    struct Case {
        const char *what;
        const wchar_t *device;
        int32_t type;
        uint32_t input;
        uint64_t closed;                  // the close's answer
        std::vector<std::wstring> entries; // "action:device:status" of the controllers' entries
    };
    const auto text = [](uint64_t status) { return std::to_wstring(status & 0xFFFFFFFFu); };
    const Case cases[] = {
        {"released", L"D1", RT_MDEVICE, 5, Code(0), {L"ReleaseDevice:D1:0"}},
        {"no release command", L"D1", RT_MATRIX, 98, Code(0), {L"ReleaseDevice:D1:" + text(devctl::kNoReleaseCommand)}},
        {"refused", L"D1", RT_MDEVICE, 96, Code(1), {L"ReleaseDevice:D1:" + text(0x1006)}},
        {"a matrix of the processor drivers", L"M1", RT_MATRIX, 2, Code(0), {L"ReleaseMatrix:M1:0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ViaRoads via(roads, c.device, c.type, c.input, 2);
        SetWallRoads(&via);
        std::list<WndOpResultTreePtr> opened;
        std::list<WndCreateParmInner> params;
        params.push_back(Param({0, 0, 100, 100}));
        ASSERT_EQ(Open(std::move(params), nullptr, &opened), std::vector<uint64_t>{Code(0)});
        controllers.probe.Reset();
        CLOSE_WND_PARAM what;
        what.oid = L"W";
        what.window = {opened.front()->handle};
        std::list<WndOpResultTreePtr> closed;
        EXPECT_EQ(wall->CloseWnd(user, what, closed), c.closed);
        ASSERT_EQ(closed.size(), 1u);
        EXPECT_EQ(closed.front()->status, c.closed);
        std::vector<std::wstring> entries;
        for (const auto &t : closed.front()->statustree)
            if (t.action == L"ReleaseDevice" || t.action == L"ControlDevice" || t.action == L"ReleaseMatrix")
                entries.push_back(t.action + L":" + t.oid + L":" + text(t.status));
        EXPECT_EQ(entries, c.entries);
        EXPECT_EQ(controllers.probe.Lines(L"Control:D1:").size(), c.device == std::wstring(L"D1") ? 1u : 0u);
        std::shared_lock l(wall->WndMgr().Lock());
        EXPECT_EQ(wall->WndMgr().Count(), 0u) << "the window left the wall";
    }

    // A controlled device no plug-in serves, a switch the controller took
    // into its batch and lost when the batch ended (input 97), and a matrix
    // nothing switches, fail the open with their codes: nothing is reported
    // switched.
    struct Failing {
        const wchar_t *device;
        int32_t type;
        uint32_t input;
        uint64_t code;
        const wchar_t *action;
    };
    const Failing failing[] = {{L"D7", RT_MDEVICE, 5, devctl::kNoController, L"SwitchDevice"},
                               {L"D1", RT_MDEVICE, 97, devctl::MakeResult(0x1010), L"SwitchDevice"},
                               {L"M9", RT_MATRIX, 2, devctl::kNoController, L"SwitchMatrix"}};
    for (const auto &f : failing) {
        SCOPED_TRACE(f.code);
        const auto code = f.code;
        ViaRoads via(roads, f.device, f.type, f.input, 2);
        SetWallRoads(&via);
        std::list<WndOpResultTreePtr> results;
        std::list<WndCreateParmInner> params;
        params.push_back(Param({0, 0, 100, 100}));
        EXPECT_EQ(Open(std::move(params), nullptr, &results), std::vector<uint64_t>{code});
        ASSERT_EQ(results.size(), 1u);
        const auto &tree = results.front()->statustree;
        EXPECT_TRUE(std::any_of(tree.begin(), tree.end(), [&](const OpStatTree &t) {
            return t.action == f.action && t.oid == f.device && t.status == code;
        }));
        // Nothing reads as switched there.
        for (const auto &t : tree) {
            if (t.oid == f.device && t.action == f.action) {
                EXPECT_TRUE(ResultFailed(t.status));
            }
        }
        std::shared_lock l(wall->WndMgr().Lock());
        EXPECT_EQ(wall->WndMgr().Count(), 0u);
    }

    wall->SetDeviceControllers(nullptr);
    SetWallRoads(&roads);
}

// A window leaving a device that has no release command (the test
// controller's input 98) by a replace or by a mode's close: the device keeps
// its switch, the entry {0x3014} is recorded on the result, and the replace
// or the mode apply succeeds (that entry fails no window operation).
TEST_F(OpenClose, AReleaseTheDeviceHasNoCommandForIsRecordedAndFailsNoReplaceOrMode)
{
    TestControllers controllers;
    ASSERT_EQ(controllers.Start({L"D1"}), devctl::kOk);
    wall->SetDeviceControllers(&controllers.mgr);
    // S1 comes through input 98 of D1, S2 through input 5.
    D1InputRoads via(roads, RT_MDEVICE);
    SetWallRoads(&via);
    auto noRelease = [](const std::list<WndOpResultTreePtr> &trees) {
        for (const auto &t : trees)
            for (const auto &d : t->statustree)
                if (d.oid == L"D1" && d.status == devctl::kNoReleaseCommand)
                    return true;
        return false;
    };
    for (const bool byMode : {false, true}) {
        SCOPED_TRACE(byMode ? "mode" : "replace");
        std::list<WndOpResultTreePtr> opened;
        std::list<WndCreateParmInner> params;
        params.push_back(Param({0, 0, 100, 100}));
        ASSERT_EQ(Open(std::move(params), nullptr, &opened), std::vector<uint64_t>{Code(0)});
        controllers.probe.Reset();
        std::list<WndOpResultTreePtr> results;
        if (byMode) {
            MODE_RESOURCE mode = ModeShowingS2({2000, 0, 800, 400});
            MODE_WND_OPRESULT<WndOpResultTreePtr> result;
            EXPECT_EQ(wall->ApplyMode(user, mode, L"", L"", mode.windows, result, false), Code(0));
            for (auto *list : {&result.close, &result.open})
                for (auto &t : *list) {
                    EXPECT_EQ(t->status, Code(0));
                    results.push_back(std::move(t));
                }
        } else {
            std::list<INNER_REPLACED_WND_PARAM> request(1);
            request.front().handle = static_cast<int32_t>(opened.front()->handle);
            request.front().type = WT_DSP;
            WND_SPATH_NODE n;
            n.src.oid = L"S2";
            n.src.type = RT_SIGNAL;
            request.front().spathroad.push_back(n);
            EXPECT_EQ(wall->ReplaceWnd(user, request, results), Code(0));
            ASSERT_FALSE(results.empty());
            EXPECT_EQ(results.front()->status, Code(0));
        }
        EXPECT_TRUE(noRelease(results)) << "the kept switch is not on the result";
        EXPECT_EQ(controllers.probe.Lines(L"Control:D1:").size(), 1u) << "the release was sent";
        {
            std::shared_lock l(wall->WndMgr().Lock());
            ASSERT_EQ(wall->WndMgr().Count(), 1u);
            EXPECT_EQ(wall->WndMgr().Windows().front()->spathroad.front().src.oid, L"S2");
        }
        CloseAll();
    }
    wall->SetDeviceControllers(nullptr);
    SetWallRoads(&roads);
}

// A mode's window that a matrix input replaced, closed by the mode applied
// again: the device keeps its switch (no release command), so the client
// shows the close's line, and the close result carries the window's record
// (type, place, road through the matrix input) for that line to name the
// signal; a window closed with nothing to tell carries its record too.
TEST_F(OpenClose, AModesCloseOfAWindowAMatrixInputReplacedCarriesItsRecord)
{
    TestControllers controllers;
    ASSERT_EQ(controllers.Start({L"D1"}), devctl::kOk);
    wall->SetDeviceControllers(&controllers.mgr);
    // S1 comes through input 98 of the matrix D1 (no release command), S2
    // through input 5.
    D1InputRoads via(roads, RT_MATRIX);
    SetWallRoads(&via);
    MODE_RESOURCE mode = ModeShowingS2({0, 0, 800, 400});
    auto apply = [&] {
        MODE_WND_OPRESULT<WndOpResultTreePtr> result;
        EXPECT_EQ(wall->ApplyMode(user, mode, L"", L"", mode.windows, result, false), Code(0));
        return result;
    };
    auto present = [&] {
        std::shared_lock l(wall->WndMgr().Lock());
        EXPECT_EQ(wall->WndMgr().Count(), 1u);
        return wall->WndMgr().Windows().empty()
                   ? nullptr
                   : std::make_shared<TVK_WINDOW>(static_cast<const TVK_WINDOW &>(*wall->WndMgr().Windows().front()));
    };
    struct Case {
        const char *what;
        bool replaced;         // a matrix input replaced the mode's window
        const wchar_t *signal; // the closed window's signal
        uint32_t input;        // the matrix input its road enters by
        bool kept;             // the matrix kept its switch
    };
    // First a window of the user's own that the mode closes with nothing to
    // tell, then the mode's window that a matrix input replaced.
    const Case cases[] = {
        {"a window closed with nothing to tell", false, L"S2", 5, false},
        {"the mode's window a matrix input replaced", true, L"S1", 98, true},
    };
    std::list<WndCreateParmInner> own;
    own.push_back(Param({0, 0, 100, 100}, WT_DSP, L"S2"));
    ASSERT_EQ(Open(std::move(own)), std::vector<uint64_t>{Code(0)});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.replaced) {
            const auto opened = present();
            ASSERT_TRUE(opened);
            std::list<INNER_REPLACED_WND_PARAM> request(1);
            request.front().handle = static_cast<int32_t>(opened->handle);
            request.front().type = WT_DSP;
            WND_SPATH_NODE s1;
            s1.src.oid = L"S1";
            s1.src.type = RT_SIGNAL;
            request.front().spathroad.push_back(s1);
            std::list<WndOpResultTreePtr> replaced;
            ASSERT_EQ(wall->ReplaceWnd(user, request, replaced), Code(0));
        }
        const auto before = present();
        ASSERT_TRUE(before);
        ASSERT_EQ(before->spathroad.front().src.oid, c.signal);
        auto result = apply();
        ASSERT_EQ(result.open.size(), 1u);
        ASSERT_EQ(result.close.size(), 1u);
        const WndOpResultTree &closed = *result.close.front();
        EXPECT_EQ(closed.handle, before->handle);
        EXPECT_EQ(closed.status, Code(0));
        const bool kept = std::any_of(closed.statustree.begin(), closed.statustree.end(), [](const OpStatTree &t) {
            return t.oid == L"D1" && t.status == devctl::kNoReleaseCommand;
        });
        EXPECT_EQ(kept, c.kept);
        if (!closed.window) {
            ADD_FAILURE() << "the closed window's record is not on its result";
            continue;
        }
        EXPECT_EQ(closed.window->type, WT_DSP);
        EXPECT_TRUE(closed.window->rect == before->rect);
        ASSERT_EQ(closed.window->spathroad.size(), 1u);
        const WND_SPATH_NODE &hop = closed.window->spathroad.front();
        EXPECT_EQ(hop.src.oid, c.signal);
        ASSERT_EQ(hop.routing.size(), 1u);
        EXPECT_EQ(hop.routing.front().oid, L"D1");
        EXPECT_EQ(hop.routing.front().type, RT_MATRIX);
        EXPECT_EQ(hop.routing.front().inport, c.input);
    }
    CloseAll();
    wall->SetDeviceControllers(nullptr);
    SetWallRoads(&roads);
}

// A device on the road whose controller did not switch fails the window:
// its result carries the device's answer, and nothing of the window stays
// on the wall.
TEST_F(OpenClose, ARoadDeviceThatDidNotSwitchFailsTheWindow)
{
    TestControllers controllers;
    ASSERT_EQ(controllers.Start({L"D9"}), devctl::kOk);
    wall->SetDeviceControllers(&controllers.mgr);
    ViaRoads controlled(roads, L"D9", RT_MDEVICE, 99, 2); // the test controller refuses input 99
    SetWallRoads(&controlled);

    std::list<WndOpResultTreePtr> results;
    std::list<WndCreateParmInner> params;
    params.push_back(Param({0, 0, 100, 100}));
    const auto codes = Open(std::move(params), nullptr, &results);
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes.front(), devctl::MakeResult(0x1012));
    ASSERT_EQ(results.size(), 1u);
    const auto &tree = results.front()->statustree;
    auto rec = std::find_if(tree.begin(), tree.end(), [](const OpStatTree &t) { return t.action == L"SwitchDevice"; });
    ASSERT_NE(rec, tree.end());
    EXPECT_EQ(rec->oid, L"D9");
    EXPECT_EQ(rec->type, RT_MDEVICE);
    EXPECT_EQ(rec->status, devctl::MakeResult(0x1012));
    {
        std::shared_lock l(wall->WndMgr().Lock());
        EXPECT_EQ(wall->WndMgr().Count(), 0u);
    }

    wall->SetDeviceControllers(nullptr);
    SetWallRoads(&roads);
}
