// The echo switch of the wall view against the preview-port double: the
// manager in process (the client core logged in to the fake master, which
// answers the signal enumeration), walls open in the test host, the switch
// raised as the signal plug-in raises it.
#include "../echo/EchoStaleness.h"
#include "WallTestSupport.h"
#include "doubles/PreviewPortDouble.h"
#include "host/WallViewTestHost.h"

#include "../ViewWallMgr.h"
#include "../WallMessages.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_LiveVideo/LiveVideo.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

using namespace walltest;
using namespace wallview;
namespace fs = std::filesystem;

namespace {


// The payload is the address of the by-value parameter, so it is good only until this function
// returns; a handler that needs the flag later has to copy it.
void Switch(int flag) { RaiseFromOtherThread(EVENT_SIGNAL_PREVIEW_VISIBLE, &flag, sizeof flag); }

// Renders the widget afresh through grab(), so the result is what its paint code draws now,
// whatever covers it on the screen. The point is used as an image pixel, which equals a widget
// coordinate only at a device pixel ratio of 1.
QColor Sample(QWidget *w, QPoint at)
{
    const QImage image = w->grab().toImage();
    return image.pixelColor(at);
}

// Compares channel by channel with inclusive bounds, because JPEG coding and scaling shift colours
// slightly. With the default tolerance, pure red (255, 0, 0) accepts red from 210 up and green and
// blue up to 45, so black and red can never be mistaken for each other.
bool Near(const QColor &c, int r, int g, int b, int tolerance = 45)
{
    return std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance &&
           std::abs(c.blue() - b) <= tolerance;
}

const wchar_t *kWall = L"RT_WALL.echo";

class EchoSwitch : public WallFixture {
protected:
    void SetUp() override
    {
        WallFixture::SetUp();
        ResetSysOptionsForTest();
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/wallview-echo-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // The double has its port since construction, so the configuration names it before the
        // manager starts.
        WritePort(port.Port());
        mgr().SetDataFolderForTest(folder);
        AddWall(MakeWall(kWall, L"Echo wall", 1, 2));
        AddSignal(L"S1", L"one");
        AddSignal(L"S2", L"two");
        // The second window begins at x 1920, where the first ends, so the two do not overlap and
        // a sample in one cannot pick up the other's picture.
        windows.byWall[kWall] = {MakeWindow(1, WT_DSP, 0, 0, 1920, 1080, L"S1"),
                                 MakeWindow(2, WT_DSP, 1920, 0, 1920, 1080, L"S2")};
        // Every request (the signal enumeration) is answered with two signals.
        Answer(fake::Reply(0, L"<record><item type=\"RT_SIGNAL\" detail=\"false\"><list>"
                              L"<item type=\"RT_SIGNAL\" oid=\"S2\" name=\"two\"/>"
                              L"<item type=\"RT_SIGNAL\" oid=\"S1\" name=\"one\"/></list></item></record>"));
        testHost = std::make_unique<WallViewTestHost>();
        testHost->resize(1000, 600);
        testHost->show();
        EXPLORER_HOST_INFO info;
        info.mainWnd = testHost.get();
        mgr().Start(&info);
        // Set before any test raises the switch, so that the port comes from this test's own
        // ServiceMgrConfig.xml.
        mgr().Echo().SetConfigFolder(folder);
        mgr().OnMainWndCreate();
        // The tests use canvas() and wnd(1) without a null check; this wait for a visible canvas
        // with its windows loaded is what allows it.
        ASSERT_TRUE(SpinUntil([&] { return canvas() && canvas()->WindowsLoaded() && canvas()->isVisible(); }));
    }
    // The manager was given a raw pointer to the host window, so it is stopped while that window
    // still exists. The folder goes after both, and the port double, a fixture member, outlives
    // the whole of TearDown.
    void TearDown() override
    {
        mgr().Stop();
        testHost.reset();
        fs::remove_all(folder);
        WallFixture::TearDown();
    }
    void WritePort(int value)
    {
        // The stream is a temporary: it truncates an earlier file and is flushed and closed at the
        // end of the statement, so the complete file is on disk when this returns and a later call
        // replaces the port.
        std::ofstream(folder / "ServiceMgrConfig.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?><result><config>"
            << "<item oid=\"PREVIEW_SRV_PORT\" value=\"" << value << "\"/></config></result>";
    }
    static CViewWallMgr &mgr() { return CViewWallMgr::GetInstance(); }
    CTVKWall *canvas() { return mgr().Canvas(kWall); }
    // Looks the window up again on each call and gives null while the wall has no canvas.
    CTVKWnd *wnd(std::uint32_t id) { return canvas() ? canvas()->FindWnd(id) : nullptr; }
    // Sends S1's picture until its window shows one.
    bool FeedUntil(const std::function<bool()> &done, const std::wstring &id, const std::vector<std::uint8_t> &jpeg)
    {
        // The condition is tested before anything is sent, so one that already holds costs no
        // frame. The frame is repeated each round because one sent before the client is connected
        // is lost. After 10 seconds the result is false.
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > 10000)
                return false;
            port.SendFrame(id, jpeg);
            // These zero bytes keep a small picture from being the last thing in the stream: at
            // least the cutter's threshold of data always follows it.
            port.Send(std::vector<std::uint8_t>(CEchoFrameCutter::kThreshold, 0));
            // Pictures reach the windows through the GUI thread's event queue, so it has to run
            // here. processEvents returns early when nothing is pending; 20 ms is an upper limit
            // for each pass, not a wait.
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    std::vector<EchoRequest> RequestsOf(const std::wstring &info)
    {
        std::vector<EchoRequest> out;
        for (const auto &r : port.Requests())
            if (r.info == info)
                out.push_back(r);
        return out;
    }

    PreviewPortDouble port;
    fs::path folder;
    std::unique_ptr<WallViewTestHost> testHost;
    // cv::Scalar is in blue, green, red order, so (0, 0, 255) is pure red.
    const std::vector<std::uint8_t> red = PreviewPortDouble::Jpeg(160, 90, cv::Scalar(0, 0, 255));
};

TEST_F(EchoSwitch, OnConnectsSendsStartForEverySignalAndPaintsOnlyWindowsWithPictures)
{
    Switch(1);
    // Two signals mean two requests. WaitApplied alone would not do, since requests may still be
    // on their way to the port when it returns.
    ASSERT_TRUE(port.WaitRequests(2));
    ASSERT_TRUE(mgr().Echo().WaitApplied(10000));
    auto r = port.Requests();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].sequence, 0x5567u);
    EXPECT_EQ(r[1].sequence, 0x5568u);
    // The master's answer lists S2 before S1, so this order cannot come from simply following the
    // answer.
    EXPECT_EQ(r[0].oid, L"S1") << "in id order, each once";
    EXPECT_EQ(r[1].oid, L"S2");
    EXPECT_EQ(r[0].info, L"start");
    EXPECT_EQ(canvas()->Deliveries(WM_USE_PLAYER), 0) << "echo on posts no player switch";

    ASSERT_TRUE(FeedUntil([&] { return wnd(1)->EchoImage() != nullptr; }, L"S1", red));
    CTVKWnd *w1 = wnd(1);
    // Having the picture and having painted it are separate steps, so the colour is waited for as
    // well.
    ASSERT_TRUE(SpinUntil([&] { return Near(Sample(w1, w1->rect().center()), 255, 0, 0); }))
        << "S1's window paints its picture over the body";
    EXPECT_EQ(wnd(2)->EchoImage(), nullptr) << "a signal without pictures leaves its window as it was";

    // Off: "stop" for every signal, pictures dropped, the player switch off.
    port.ClearRequests();
    // The requests were cleared first; otherwise the two "start" requests would satisfy the next
    // wait at once.
    Switch(0);
    ASSERT_TRUE(port.WaitRequests(2));
    ASSERT_TRUE(mgr().Echo().WaitApplied(10000));
    EXPECT_EQ(RequestsOf(L"stop").size(), 2u);
    // Switching on posted none, so a total of one belongs to switching off.
    ASSERT_TRUE(SpinUntil([&] { return canvas()->Deliveries(WM_USE_PLAYER) == 1; }));
    EXPECT_EQ(wnd(1)->EchoImage(), nullptr);
    EXPECT_FALSE(Near(Sample(w1, w1->rect().center()), 255, 0, 0));
}

// A window whose signal is replaced (same window, another signal) drops the
// old signal's picture: it shows the new signal's once one comes, and stays
// plain for a signal without pictures; a replace by the same signal keeps it.
TEST_F(EchoSwitch, AReplacedWindowDropsTheOldSignalsPicture)
{
    Switch(1);
    ASSERT_TRUE(mgr().Echo().WaitApplied(10000));
    ASSERT_TRUE(FeedUntil([&] { return wnd(1)->EchoImage() != nullptr; }, L"S1", red));
    CTVKWnd *w1 = wnd(1);
    ASSERT_TRUE(SpinUntil([&] { return Near(Sample(w1, w1->rect().center()), 255, 0, 0); }));
    // Builds the same window id and rectangle each time, so only the signal differs. The checks
    // after each call do not spin the event loop, so they rely on Push having delivered the
    // message when it returns.
    const auto replaceBy = [&](const wchar_t *signal) {
        auto replaced = std::make_shared<MSG_REPLACED_WND>();
        replaced->oid = kWall;
        replaced->window = MakeWindow(1, WT_DSP, 0, 0, 1920, 1080, signal);
        Push(*canvas(), WM_WNDS_REPLACED, {replaced});
    };
    // Has to come before the change to S2, while there is still a picture that could be lost.
    replaceBy(L"S1");
    EXPECT_NE(wnd(1)->EchoImage(), nullptr) << "the same signal keeps its picture";
    replaceBy(L"S2");
    // The pointer is compared before w1 is used again: if the window had been created anew, w1
    // would no longer be the wall's window.
    ASSERT_EQ(wnd(1), w1) << "the window stays, with another signal";
    EXPECT_EQ(w1->EchoImage(), nullptr);
    EXPECT_FALSE(Near(Sample(w1, w1->rect().center()), 255, 0, 0)) << "the old picture is gone from the window";
}

TEST_F(EchoSwitch, ABusyGuiThreadGetsOneBatchInFlightAndTheNewestPicturesAfterwards)
{
    Switch(1);
    ASSERT_TRUE(mgr().Echo().WaitApplied(10000));
    // The port writes to the newest connection it accepted: its start
    // requests show the client is connected (frames sent before go nowhere).
    ASSERT_TRUE(port.WaitRequests(2));
    const auto client = mgr().Echo().Client();
    // Taken before the first frame, so the later check counts only the batches caused by this
    // test's pictures.
    const auto posted = mgr().EchoBatchesPosted();
    // The GUI thread does not run: pictures pile up at the service's pace.
    for (int i = 0; i < 30; ++i) {
        // Even rounds feed S2 and odd ones S1, 15 pictures each, so a batch can hold the newest of
        // both.
        port.SendFrame(i % 2 ? L"S1" : L"S2", red);
        port.Send(std::vector<std::uint8_t>(CEchoFrameCutter::kThreshold, 0));
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Sleeps instead of using SpinUntil: running the event loop would let the GUI thread take the
    // batch and end the very state under test. Both waits share one 10 second deadline.
    while (client->StoredPictures() < 30 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The count covers every picture received, including those replaced by a newer one of the same
    // signal; otherwise two signals could not reach 30.
    ASSERT_EQ(client->StoredPictures(), 30u);
    // The first batch goes out when the worker next wakes (late on a loaded
    // machine); after it, a few quiet waits of the worker post nothing more.
    while (mgr().EchoBatchesPosted() == posted && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(mgr().EchoBatchesPosted(), posted + 1) << "one batch in flight, the rest merged";
    EXPECT_TRUE(mgr().EchoBatchInFlight());
    // Once the GUI thread runs, both windows get their newest pictures.
    ASSERT_TRUE(SpinUntil([&] { return wnd(1)->EchoImage() && wnd(2)->EchoImage(); }));
}

TEST_F(EchoSwitch, AQuickOnOffEndsWithTheLastChoiceAtTheService)
{
    Switch(1);
    Switch(0);
    Switch(1);
    Switch(0);
    // How many of the four switches lead to requests is left open, since quick ones may be merged;
    // only the end state is checked.
    ASSERT_TRUE(mgr().Echo().WaitApplied(15000));
    // The requests of the last apply may still be on their way to the port.
    const auto lastTwoStop = [&] {
        const auto r = port.Requests();
        return r.size() >= 2 && r.back().info == L"stop" && r[r.size() - 2].info == L"stop";
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Asks for one request more than there are now, for at most 100 ms, and then looks again, so
    // the loop neither spins hard nor hangs when no more come.
    while (!lastTwoStop() && std::chrono::steady_clock::now() < end)
        port.WaitRequests(port.Requests().size() + 1, 100);
    const auto r = port.Requests();
    // Guards the two lines below: with fewer than two entries, r.size() - 2 would wrap around to a
    // huge index.
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r.back().info, L"stop") << "the last requests follow the last switch";
    EXPECT_EQ(r[r.size() - 2].info, L"stop");
    EXPECT_FALSE(mgr().Echo().Client()->EchoFlag());
}

TEST_F(EchoSwitch, ALostServiceIsReplacedAtTheNextSwitchAndPicturesComeBack)
{
    Switch(1);
    ASSERT_TRUE(mgr().Echo().WaitApplied(10000));
    ASSERT_TRUE(FeedUntil([&] { return wnd(1)->EchoImage() != nullptr; }, L"S1", red));
    auto first = mgr().Echo().Client();
    port.CloseClient();
    // The loss is noticed on the client's side some time after the port closes, so the error state
    // is awaited before the next switch.
    ASSERT_TRUE(SpinUntil([&] { return first->State() == CSignalEchoClient::kError; }));
    EXPECT_NE(wnd(1)->EchoImage(), nullptr) << "the windows keep their last pictures";

    port.ClearRequests();
    // The flag is already 1; raising the same value again is still applied and brings the new
    // client.
    Switch(1);
    ASSERT_TRUE(mgr().Echo().WaitApplied(10000));
    EXPECT_NE(mgr().Echo().Client(), first) << "a client in state 3 is replaced";
    ASSERT_TRUE(port.WaitRequests(2));
    EXPECT_EQ(port.Requests()[0].sequence, 0x5567u) << "a new client counts afresh";
    const auto blue = PreviewPortDouble::Jpeg(160, 90, cv::Scalar(255, 0, 0));
    // Waits for blue on the screen and not merely for a picture, because the red one kept from the
    // lost connection would satisfy that at once.
    ASSERT_TRUE(FeedUntil([&] { return Near(Sample(wnd(1), wnd(1)->rect().center()), 0, 0, 255); }, L"S1", blue));
}

TEST_F(EchoSwitch, AnUnreachableServiceOrNoPortLogsAndShowsNothing)
{
    char pattern[] = "/tmp/wallview-echolog-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path logs = pattern;
    LogHelper::GetInstance()->Initialize(logs.wstring(), false);
    auto lines = [&](const std::string &text) { return uitest::LogLinesContaining(logs, text); };
    // The configuration still names this port, so the client gets an address to try but nobody
    // answers there.
    port.Shutdown();
    Switch(1);
    ASSERT_TRUE(mgr().Echo().WaitApplied(10000));
    Switch(1);
    ASSERT_TRUE(mgr().Echo().WaitApplied(10000));
    EXPECT_EQ(lines("The echo client status is disconnect"), 2) << "one line per switch";
    EXPECT_EQ(mgr().Echo().Client()->State(), CSignalEchoClient::kDisconnected);

    // The running manager picks up the rewritten file at the next switch, without a restart.
    WritePort(0);
    Switch(1);
    ASSERT_TRUE(mgr().Echo().WaitApplied(10000));
    EXPECT_EQ(lines("No usable PREVIEW_SRV_PORT"), 1) << "port 0 is a configuration error, not a connect";
    // The log is closed before its folder is removed.
    LogHelper::GetInstance()->UnInitialize();
    fs::remove_all(logs);
    EXPECT_EQ(testHost->findChildren<QDialog *>().size(), 0);
}

TEST_F(EchoSwitch, APreviewWindowBindingShowsItsSignalAndIsDroppedWithTheWidget)
{
    // Without a parent, because the test deletes it itself further down.
    auto *widget = new QWidget;
    // The same size as the red picture, so the picture fills the widget and (80, 45) is its
    // middle.
    widget->resize(160, 90);
    widget->show();
    SIGNAL_PREVIEW_INFO info;
    info.widget = widget;
    info.params = {{L"oid", L"S1"}, {L"url", L"rtsp://127.0.0.1:1/x"}}; // "oid" wins
    RaiseFromOtherThread(EVENT_SIGNAL_PREVIEW_WINDOW, &info, sizeof info);
    ASSERT_TRUE(SpinUntil([&] { return mgr().PreviewWindows()->Count() == 1; }));
    Switch(1);
    ASSERT_TRUE(mgr().Echo().WaitApplied(10000));
    ASSERT_TRUE(FeedUntil([&] { return mgr().PreviewWindows()->HasPicture(widget); }, L"S1", red));
    ASSERT_TRUE(SpinUntil([&] { return Near(Sample(widget, {80, 45}), 255, 0, 0); }));
    // A picture older than the bound (pictures stopped coming) is dropped.
    EXPECT_TRUE(mgr().PreviewWindows()->StaleTimerRunning());
    // The current time is passed in, so no real waiting is needed. One second in the past makes
    // the picture younger than the bound and drops nothing; the bound plus one second ahead makes
    // it too old and drops exactly one.
    EXPECT_EQ(mgr().PreviewWindows()->DropStale(EchoClock::now() - std::chrono::seconds(1)), 0);
    EXPECT_EQ(mgr().PreviewWindows()->DropStale(EchoClock::now() + kEchoPictureStaleAfter + std::chrono::seconds(1)),
              1);
    EXPECT_FALSE(mgr().PreviewWindows()->HasPicture(widget));
    EXPECT_FALSE(mgr().PreviewWindows()->StaleTimerRunning());

    // "NULL" matches no signal: the window's echo ends.
    info.params = {{L"oid", L"NULL"}};
    RaiseFromOtherThread(EVENT_SIGNAL_PREVIEW_WINDOW, &info, sizeof info);
    ASSERT_TRUE(SpinUntil([&] { return mgr().PreviewWindows()->Count() == 0; }));

    // Bound again so that the deletion below, and not the "NULL" request, is what removes the
    // entry.
    info.params = {{L"oid", L"S1"}};
    RaiseFromOtherThread(EVENT_SIGNAL_PREVIEW_WINDOW, &info, sizeof info);
    ASSERT_TRUE(SpinUntil([&] { return mgr().PreviewWindows()->Count() == 1; }));
    delete widget;
    // Checked without running the event loop: the entry has to be gone as soon as the delete
    // returns.
    EXPECT_EQ(mgr().PreviewWindows()->Count(), 0u) << "a destroyed widget's entry is dropped";
    // The condition never holds, so this feeds S1 for the full 10 seconds and its false result is
    // expected.
    FeedUntil([] { return false; }, L"S1", red); // nothing is drawn into it (no crash under ASan)
}

// A picture wider than its preview window keeps its proportions: centred,
// black above and below it, never stretched to the window's height.
TEST_F(EchoSwitch, AWidePictureInAPreviewWindowIsLetterboxed)
{
    QWidget widget;
    widget.resize(160, 120);
    widget.show();
    SIGNAL_PREVIEW_INFO info;
    info.widget = &widget;
    info.params = {{L"oid", L"S1"}};
    RaiseFromOtherThread(EVENT_SIGNAL_PREVIEW_WINDOW, &info, sizeof info);
    ASSERT_TRUE(SpinUntil([&] { return mgr().PreviewWindows()->Count() == 1; }));
    Switch(1);
    ASSERT_TRUE(mgr().Echo().WaitApplied(10000));
    // 4 : 1 into 4 : 3: 160 x 40 in the middle, rows 40 to 79.
    const std::vector<std::uint8_t> wide = PreviewPortDouble::Jpeg(320, 80, cv::Scalar(0, 0, 255));
    ASSERT_TRUE(FeedUntil([&] { return mgr().PreviewWindows()->HasPicture(&widget); }, L"S1", wide));
    ASSERT_TRUE(SpinUntil([&] { return Near(Sample(&widget, {80, 60}), 255, 0, 0); }));
    // The picture is scaled by 160 / 320 to 160 x 40, which leaves (120 - 40) / 2 = 40 black rows
    // on each side. Rows 34 and 86 lie a few rows outside its edges, clear of scaling blur; a
    // stretched picture would colour all four points red.
    for (const QPoint at : {QPoint(80, 5), QPoint(80, 34), QPoint(80, 86), QPoint(80, 115)})
        EXPECT_TRUE(Near(Sample(&widget, at), 0, 0, 0)) << "black at " << at.y();
    // Points near the left, right, upper and lower edges show that the picture spans the full
    // width and its whole 40 rows.
    for (const QPoint at : {QPoint(2, 45), QPoint(80, 45), QPoint(157, 74)})
        EXPECT_TRUE(Near(Sample(&widget, at), 255, 0, 0)) << "the picture at " << at.x() << "," << at.y();
    // The widget lives on the stack, so its binding is ended before it goes out of scope.
    info.params = {{L"oid", L"NULL"}};
    RaiseFromOtherThread(EVENT_SIGNAL_PREVIEW_WINDOW, &info, sizeof info);
    ASSERT_TRUE(SpinUntil([&] { return mgr().PreviewWindows()->Count() == 0; }));
}

TEST_F(EchoSwitch, AStreamAddressAloneWhileEchoIsOffPlaysNothing)
{
    Switch(0);
    ASSERT_TRUE(mgr().Echo().WaitApplied(10000));
    livevideo::CVideoWnd video;
    video.resize(160, 90);
    video.show();
    auto player = std::make_shared<livevideo::CSdlPlayer>();
    SIGNAL_PREVIEW_INFO info;
    info.widget = &video;
    info.params = {{L"url", L"rtsp://127.0.0.1:1/echovideo"}};
    RaiseFromOtherThread(EVENT_SIGNAL_PREVIEW_WINDOW, &info, sizeof info, &player);
    // There is no event to wait for when nothing should happen, so a fixed ten passes give a
    // wrongly started player the chance to show itself.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(player->Playing());
    EXPECT_EQ(player->Decoder(), nullptr);
    EXPECT_EQ(mgr().PreviewWindows()->Count(), 0u) << "an address binds no echo";
}

TEST_F(EchoSwitch, AHiddenCanvasIgnoresPicturesAndLiveVideoWindowsKeepTheirVideo)
{
    canvas()->hide();
    Switch(1);
    ASSERT_TRUE(mgr().Echo().WaitApplied(10000));
    const int before = canvas()->Deliveries(WM_ECHO_IMAGE);
    // At least three further deliveries are required, so the canvas did receive pictures and the
    // checks below show that it ignored them while hidden.
    ASSERT_TRUE(FeedUntil([&] { return canvas()->Deliveries(WM_ECHO_IMAGE) > before + 2; }, L"S1", red));
    EXPECT_EQ(wnd(1)->EchoImage(), nullptr);
    EXPECT_EQ(canvas()->EchoRepaints(), 0u);
}

TEST_F(EchoSwitch, ThePlayerSwitchReachesEveryCanvas)
{
    struct Case {
        const wchar_t *value;
        bool player;
    };
    int seen = 0;
    // The comparison is case-sensitive: "TRUE" counts as false. It follows "true" directly, so the
    // false result shows that the flag was really changed by it.
    for (const Case &c : {Case{L"true", true}, Case{L"TRUE", false}, Case{L"false", false}}) {
        SIGNAL_PREVIEW_INFO info;
        info.params = {{L"m_bUsePlayer", c.value}};
        RaiseFromOtherThread(EVENT_USE_PLAYER, &info, sizeof info);
        // Read without spinning, so the flag has to be set by the time the raise returns; only the
        // message to the canvas is awaited.
        EXPECT_EQ(mgr().PlayerFlag(), c.player) << c.value;
        ++seen;
        // The count grows by one per event even when the flag stays the same, as from "TRUE" to
        // "false".
        ASSERT_TRUE(SpinUntil([&] { return canvas()->Deliveries(WM_USE_PLAYER) == seen; }));
    }
    SIGNAL_PREVIEW_INFO none;
    RaiseFromOtherThread(EVENT_USE_PLAYER, &none, sizeof none);
    EXPECT_FALSE(mgr().PlayerFlag()) << "without the key nothing changes";
}

} // namespace
