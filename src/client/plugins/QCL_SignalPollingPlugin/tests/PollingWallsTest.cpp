// Polling lists on walls in process: the polling and replacement entries a
// drop on a window builds, the requests the fake master receives (one
// polling entry, one replacement, nothing when no dragged list is in the
// store, windows opened in dragged order), the wall view's callback taking
// only this plug-in's data, the rights of a user who is not the superuser,
// and the window type the polling agent gives an IP camera.
#include "PollingTestSupport.h"

#include "pane/SignalPollingDlg.h"
#include "walls/PollingWalls.h"

#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SignalCommon/SignalDrag.h>

#include <QSignalSpy>

using namespace polltest;
using namespace pollplugin;

namespace {

// Builds the drop record the tests share. With onWindow the record also gets a target window,
// handle 17, showing signal S1; without it the window stays default, as for a drop on free space,
// and the polling flag has no effect.
signalcommon::WALL_DROP_RECORD Record(bool onWindow, bool polling)
{
    signalcommon::WALL_DROP_RECORD r;
    r.wall.oid = L"RT_WALL.demo";
    r.wall.unitwidth = 1920;
    r.wall.unitheight = 1080;
    r.rect = {0, 0, 1920, 1080};
    r.windowType = 1;
    if (onWindow) {
        r.window.handle = 17;
        r.window.rect = {0, 0, 1920, 1080};
        WND_SPATH_NODE node;
        node.src.oid = L"S1";
        node.src.type = 3;
        r.window.spathroad.push_back(node);
        // The three strings are the signal's id, the interval in seconds as text and the list's
        // id. This single entry is what makes the window count as already polling.
        if (polling)
            r.window.pollingWndInfo.push_back({L"S1", L"3", L"RT_SIGNALPOLL.a"});
    }
    return r;
}

class PollingWalls : public PollingFixture {};

TEST_F(PollingWalls, APollingEntryPerDropAndTheStopFlagForAPollingWindow)
{
    // The dragged records carry only ids: empty names, interval 0 and no items. The intervals
    // expected further down, 5 and 3, can therefore only come from the stored lists that
    // FillPollings set up, looked up by id.
    const auto lists = FindDraggedPollings(
        {Polling(L"RT_SIGNALPOLL.z", L"", 0, {}), Polling(L"RT_SIGNALPOLL.gone", L"", 0, {}),
         Polling(L"RT_SIGNALPOLL.a", L"", 0, {})});
    ASSERT_EQ(lists.size(), 2u) << "a list no longer stored is left out";
    const auto start = BuildPollingParam(Record(true, false), lists);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->handle, 17);
    EXPECT_FALSE(start->pollingStop);
    ASSERT_EQ(start->pollingWndInfo.size(), 2u);
    // The signal is the window's own S1, as Zeta holds only S2. The interval is the list's 5, not
    // the 4 of its item.
    EXPECT_EQ(start->pollingWndInfo.front(), (WND_POLLING_INFO{L"S1", L"5", L"RT_SIGNALPOLL.z"}));
    EXPECT_EQ(start->pollingWndInfo.back(), (WND_POLLING_INFO{L"S1", L"3", L"RT_SIGNALPOLL.a"}));

    // The lists are the same as for the start; only the polling entry already on the window turns
    // the result into a stop.
    const auto stop = BuildPollingParam(Record(true, true), lists);
    ASSERT_TRUE(stop);
    EXPECT_TRUE(stop->pollingStop);
    EXPECT_TRUE(stop->pollingWndInfo.empty()) << "a stop carries no polling info, which would start it again";

    const auto replace = BuildPollingReplace(Record(true, false), {lists.back()});
    ASSERT_TRUE(replace);
    EXPECT_EQ(replace->handle, 17);
    EXPECT_EQ(replace->type, 1);
    ASSERT_EQ(replace->spathroad.size(), 1u);
    EXPECT_EQ(replace->spathroad.front().src.oid, L"S1") << "the first polled signal";
    EXPECT_EQ(replace->spathroad.front().src.type, 3);
    EXPECT_EQ(replace->pollingWndInfo.front().polingID, L"RT_SIGNALPOLL.a");

    // With no lists left after the lookup, both builders return an empty result instead of an
    // entry without polling info.
    EXPECT_FALSE(BuildPollingParam(Record(true, false), {}));
    EXPECT_FALSE(BuildPollingReplace(Record(true, false), {}));
}

TEST_F(PollingWalls, RequestsOnWindowsAndOnFreeSpace)
{
    struct Case {
        const char *what;
        std::vector<std::wstring> dragged;
        bool ctrl;
        std::uint32_t code;
        // Number of requests with this code that the single drop must add, 0 or 1.
        std::size_t sent;
    } cases[] = {
        {"polling", {L"RT_SIGNALPOLL.a"}, false, 0x3082, 1},
        {"Ctrl: replacement", {L"RT_SIGNALPOLL.a"}, true, 0x3010, 1},
        {"no list in the store", {L"RT_SIGNALPOLL.gone"}, false, 0x3082, 0},
    };
    for (const Case &c : cases) {
        ResourceVector dragged;
        for (const auto &id : c.dragged)
            dragged.push_back(Polling(id, L"", 0, {}));
        // The fake master keeps the requests of all cases, so each case is measured by the
        // difference. The third case shares 0x3082 with the first: the count is already 1 before
        // it and must still be 1 after it.
        const std::size_t before = RequestsWithCode(c.code).size();
        const WindowRequestResult r = ApplyPollingToWindow(Record(true, false), dragged, c.ctrl);
        EXPECT_EQ(r.sent, c.sent == 1) << c.what;
        EXPECT_EQ(RequestsWithCode(c.code).size() - before, c.sent) << c.what;
        // When nothing was sent, back() would pick up an earlier case's request or read an empty
        // vector.
        if (c.sent) {
            EXPECT_NE(RequestsWithCode(c.code).back().body.find(L"RT_SIGNALPOLL.a"), std::wstring::npos) << c.what;
        }
    }
    // The last 0x3082 request is still the first case's, since the Ctrl case went out as 0x3010
    // and the third sent none.
    EXPECT_NE(RequestsWithCode(0x3082).back().body.find(L"17"), std::wstring::npos) << "the window's handle";

    // Zeta is dragged before Alpha, so opening the windows sorted by name would reverse the two
    // positions compared in the body below.
    const WindowRequestResult open = OpenPollingWindows(
        Record(false, false), {0, 0, 1920, 1080},
        {Polling(L"RT_SIGNALPOLL.z", L"Zeta", 5, {}), Polling(L"RT_SIGNALPOLL.a", L"Alpha", 3, {})}, 1);
    EXPECT_TRUE(open.sent);
    const auto opens = RequestsWithCode(0x3001);
    ASSERT_FALSE(opens.empty());
    const std::wstring &body = opens.back().body;
    const auto z = body.find(L"RT_SIGNALPOLL.z"), a = body.find(L"RT_SIGNALPOLL.a");
    ASSERT_NE(z, std::wstring::npos);
    ASSERT_NE(a, std::wstring::npos);
    EXPECT_LT(z, a) << "in dragged order";
    EXPECT_FALSE(OpenPollingWindows(Record(false, false), {0, 0, 1, 1}, {Polling(L"P", L"", 0, {})}, 0).sent)
        << "window type 0 opens nothing";
}

TEST_F(PollingWalls, ThePollingAgentOpensIpCamerasAsNetworkWindows)
{
    signalcommon::CISignalWndAgent signalAgent(3);
    auto camera = Signal(L"C1", L"Camera", 3);
    struct Case {
        const char *what;
        signalcommon::CISignalWndAgent *agent;
        WINDOW_TYPE asked, expected;
    } cases[] = {
        {"polling agent, WT_LSP", &ViewMgr().Agent(), 1, 8},
        {"polling agent, another type", &ViewMgr().Agent(), 2, 2},
        {"signal agent keeps WT_LSP", &signalAgent, 1, 1},
    };
    for (const Case &c : cases) {
        // The type goes in as the one asked for and comes back as the one to open. The output
        // starts at 0, so reading 3 afterwards shows that the agent filled it in from the camera.
        WINDOW_TYPE type = c.asked;
        SIGNAL_OUTPUT output = 0;
        c.agent->GetWndTypeOfResource(camera.get(), &type, &output);
        EXPECT_EQ(type, c.expected) << c.what;
        EXPECT_EQ(output, 3) << c.what;
    }
    WINDOW_TYPE type = 1;
    // Output 17 gives type 6 even though type 1 is asked for, so the change from 1 to 8 does not
    // apply to every signal. The output pointer may be null.
    ViewMgr().Agent().GetWndTypeOfResource(Signal(L"B", L"B", 17).get(), &type, nullptr);
    EXPECT_EQ(type, 6) << "the signal agent's rules stay";
}

class PollingPaneDrops : public PollingFixture {
protected:
    void SetUp() override
    {
        PollingFixture::SetUp();
        pane = std::make_unique<CSignalPollingDlg>();
    }
    // The pane goes first, while the core and the explorer helper it was created on are still up.
    void TearDown() override
    {
        pane.reset();
        PollingFixture::TearDown();
    }
    std::unique_ptr<CSignalPollingDlg> pane;
};

TEST_F(PollingPaneDrops, TheCallbackTakesOnlyThisPluginsListsOfThisProcess)
{
    // The callback finds the module's pane; a pane of the test is not it:
    // nothing may be posted whatever the data.
    auto own = signalcommon::MakeSignalDragData(DragFormat(), 6, {Polling(L"RT_SIGNALPOLL.a", L"", 0, {})});
    WALL_RESOURCE wall;
    wall.oid = L"RT_WALL.demo";
    DISPALYWALLDROPINFO info;
    info.wall = &wall;
    QSignalSpy done(pane.get(), &CSignalPollingDlg::WallDropDone);
    PollingWallDropCallback(DragFormat(), own.get(), &info);
    // Signal data under the signals' own format, then an empty QMimeData under this plug-in's
    // format, then valid data with a null drop info: each call must return without posting a drop.
    auto signalsData = signalcommon::MakeSignalDragData(GetDragDropFormatFromHelper(signalcommon::kSignalDragKey), 3,
                                                        {Signal(L"S1", L"")});
    PollingWallDropCallback(GetDragDropFormatFromHelper(signalcommon::kSignalDragKey), signalsData.get(), &info);
    QMimeData foreign;
    PollingWallDropCallback(DragFormat(), &foreign, &info);
    PollingWallDropCallback(DragFormat(), own.get(), nullptr);
    // Runs whatever the calls may have queued; without it a wrongly posted drop would still be
    // pending and the zero counts would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(done.count(), 0);
    EXPECT_TRUE(RequestsWithCode(0x3001).empty());
}

TEST_F(PollingPaneDrops, AUserWhoseUnitsDoNotCoverTheWindowSendsNothing)
{
    // Replaces the admin login made by the fixture's SetUp, so that the rights checks apply.
    LoginAs(L"RT_USER.op");
    struct Case {
        const char *what;
        std::wstring windowUser;
        std::size_t told;
    } cases[] = {
        {"not operable: the three reasons", L"RT_USER.other", 1},
        {"operable but no units: silent", L"RT_USER.op", 0},
    };
    for (const Case &c : cases) {
        told.clear();
        std::vector<std::wstring> notOperable;
        // Set anew in each round because the lambda refers to that round's own vector.
        pane->tellNotOperable = [&](const std::wstring &text) { notOperable.push_back(text); };
        auto record = std::make_unique<signalcommon::WALL_DROP_RECORD>(Record(true, false));
        // The window's user decides the case: another user's window is not operable, while the
        // user's own passes that check and stops at the units.
        record->window.user = c.windowUser;
        QSignalSpy done(pane.get(), &CSignalPollingDlg::WallDropDone);
        pane->OnWallDrop({Polling(L"RT_SIGNALPOLL.a", L"", 0, {})}, std::move(record));
        // WallDropDone arrives even when nothing is sent, which is how the test knows the drop is
        // finished. The wait only sees a signal emitted after it starts, so it relies on
        // OnWallDrop completing through the event loop.
        ASSERT_TRUE(done.wait(10000)) << c.what;
        EXPECT_EQ(notOperable.size(), c.told) << c.what;
        if (!notOperable.empty()) {
            // Two line breaks make three lines, one for each reason.
            EXPECT_EQ(std::count(notOperable[0].begin(), notOperable[0].end(), L'\n'), 2) << c.what;
        }
    }
    EXPECT_TRUE(RequestsWithCode(0x3082).empty());
    EXPECT_TRUE(RequestsWithCode(0x3010).empty());
}

} // namespace
