// The window audio bar with its two master requests replaced by the test:
// Update's locks, play/stop changing the state only when the master
// accepted, volume and mute raised as EVENT_AUDIO_CONTROL_CHANGED, style
// changes and closes of its window (others ignored), and the bar the frame
// makes on the first audio export.
#include "ExplorerTestSupport.h"

#include "app/ExplorerApp.h"
#include "app/Timings.h"
#include "dialogs/AdjustAudioPropDlg.h"
#include "dialogs/AudioRequests.h"
#include "frame/EventDispatcher.h"
#include "frame/MainFrame.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUISlider.h>
#include <plexa_os/Library.h>

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <mutex>

namespace {

using explorer::WindowAudioState;

// The exports' types (HostBridges.h's; that header's audio record is another
// name for the control's, so this file does not include it).
using SetWndAudioValueFn = void (*)(const std::wstring &, std::uint32_t, const std::wstring &, bool, std::int32_t,
                                    std::int32_t, std::int32_t, std::int32_t, std::int32_t, bool);
using GetWndAudioPropFn = void (*)(bool &out);

// Guards g_seen between the handler and the test bodies. std::mutex is not recursive and
// OnAudioChange takes it too, so a test must not hold it while doing something that raises the
// event.
std::mutex g_seenLock;
std::vector<AUDIO_CONTROL_CHANGE> g_seen;

// The event carries its data as an untyped pointer and a size, so both are checked before the
// cast. An event of another size is dropped and shows up in a test as a missing entry. The record
// is copied, so it can be read after the event call has ended.
void OnAudioChange(MONITOR_EVENT *e, void *)
{
    if (!e->in || e->inSize != static_cast<std::int32_t>(sizeof(AUDIO_CONTROL_CHANGE)))
        return;
    std::lock_guard<std::mutex> g(g_seenLock);
    g_seen.push_back(*static_cast<const AUDIO_CONTROL_CHANGE *>(e->in));
}

AudioValue_t Value(int current)
{
    AudioValue_t v;
    v.reserved = 50;
    v.minimum = 0;
    v.maximum = 100;
    v.value = current;
    return v;
}

// mask says which bits the message speaks about and style gives their new values. With style 0x200
// and mask 0x001 the set bit lies outside the mask, so nothing is to change; with style 0x000 and
// mask 0x200 the bit is switched off.
std::shared_ptr<TVKMSG> StyleChange(std::uint32_t window, std::uint32_t style, std::uint32_t mask)
{
    auto m = std::make_shared<MSG_CHANGE_WND_STYLE>();
    m->oid = L"wall1";
    m->handle = window;
    m->style = style;
    m->mask = mask;
    return m;
}

// Each test gets a fresh bar for window 7. Its master requests end in this fixture: a start or
// stop is noted in sent and answered with accept, and a read of the window's audio is answered
// with read.
class AudioBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        explorertest::App();
        InitEventManager();
        RegisterMonitorEvent(&EVENT_AUDIO_CONTROL_CHANGED, nullptr, &OnAudioChange, nullptr);
        {
            // g_seen is global and outlives the fixture, so entries of the test before would
            // otherwise be counted in this one.
            std::lock_guard<std::mutex> g(g_seenLock);
            g_seen.clear();
        }
        // Both functions hold this and look at accept and read when they are called, so a test can
        // change the answers between two presses. TearDown must take them out again before the
        // fixture is destroyed.
        explorer::ReplaceAudioRequests(
            [this](const std::wstring &wall, unsigned window, bool start) {
                sent.push_back(wall + L" " + std::to_wstring(window) + (start ? L" 1" : L" 0"));
                return accept;
            },
            [this](const std::wstring &, unsigned) { return read; });
        bar = std::make_unique<CAdjustAudioPropDlg>(7, Value(10));
        bar->resize(800, 70);
        bar->show();
    }
    void TearDown() override
    {
        // The bar goes first, while its requests are still replaced, so that none of its calls can
        // reach the real master.
        bar.reset();
        explorer::ReplaceAudioRequests({}, {});
        RemoveMonitorEvent(&EVENT_AUDIO_CONTROL_CHANGED, &OnAudioChange);
    }
    // isEnabled is also false when a parent widget is disabled, so these helpers report what the
    // user can really operate, not just the control's own flag.
    bool SliderUnlocked() const { return bar->AudioCtrl()->Slider()->isEnabled(); }
    bool SpinUnlocked() const { return bar->AudioCtrl()->Spin()->isEnabled(); }
    bool MuteEnabled() const { return bar->AudioCtrl()->Button()->isEnabled(); }
    QString PlayText() const { return bar->PlayButton()->text(); }
    // Presses play/stop and waits for the master's answer.
    void Press()
    {
        // wait counts only signals that arrive after it has started. PlaySettled therefore has to
        // come through the event loop within 5 s; one emitted during the click itself would end in
        // a timeout.
        QSignalSpy settled(bar.get(), &CAdjustAudioPropDlg::PlaySettled);
        QTest::mouseClick(bar->PlayButton(), Qt::LeftButton);
        ASSERT_TRUE(settled.wait(5000));
    }

    std::unique_ptr<CAdjustAudioPropDlg> bar;
    std::vector<std::wstring> sent;
    bool accept = true;
    WindowAudioState read;
};

} // namespace

TEST_F(AudioBar, UpdateLocksByPlayStateAndMuteIndex)
{
    // Mute indexes 0 and 3 leave the volume open, 1 and 2 lock it, and a stopped window locks it
    // whatever the index: {3, true} is unlocked but {3, false} is not. The mute button follows
    // play alone, so with {1, true} it is enabled beside a locked slider.
    struct Case {
        int mute;
        bool play;
        bool unlocked;
    } cases[] = {
        {0, true, true}, {3, true, true}, {1, true, false}, {2, true, false}, {0, false, false}, {3, false, false},
    };
    for (const Case &c : cases) {
        bar->Update(L"wall1", 7, Value(20), c.mute, c.play);
        EXPECT_EQ(SliderUnlocked(), c.unlocked) << c.mute << " " << c.play;
        EXPECT_EQ(SpinUnlocked(), c.unlocked) << c.mute << " " << c.play;
        EXPECT_EQ(MuteEnabled(), c.play) << c.mute << " " << c.play;
        EXPECT_EQ(bar->IsPlaying(), c.play);
        EXPECT_EQ(PlayText(), explorer::QText(c.play ? L"IDS_CLOSE" : L"IDS_OPEN"));
    }
    EXPECT_EQ(bar->WallId(), L"wall1");
    EXPECT_EQ(bar->WindowId(), 7);
    EXPECT_DOUBLE_EQ(bar->windowOpacity(), 220.0 / 255.0);
}

TEST_F(AudioBar, PlayAndStopChangeTheStateOnlyWhenTheMasterAccepts)
{
    // Mute index 1 is chosen on purpose. It would keep the slider locked even while playing, so
    // the unlocking after the accepted start proves that the index came from read.mute, which is
    // 0.
    bar->Update(L"wall1", 7, Value(20), 1, false);
    // A refused start: button and controls as they were.
    accept = false;
    // An ASSERT inside Press leaves only Press, so the wrapper is needed to end the test as well.
    ASSERT_NO_FATAL_FAILURE(Press());
    EXPECT_FALSE(bar->IsPlaying());
    EXPECT_EQ(PlayText(), explorer::QText(L"IDS_OPEN"));
    EXPECT_FALSE(SliderUnlocked());
    EXPECT_FALSE(MuteEnabled());

    // An accepted start reads the window's audio and unlocks.
    accept = true;
    read.read = true;
    // 66 differs from the 10 of the constructor and the 20 of Update, so finding it in the control
    // shows that it came from the read.
    read.volume = 66;
    read.maxVolume = 100;
    read.mute = 0;
    read.play = true;
    ASSERT_NO_FATAL_FAILURE(Press());
    EXPECT_TRUE(bar->IsPlaying());
    EXPECT_EQ(PlayText(), explorer::QText(L"IDS_CLOSE"));
    EXPECT_TRUE(SliderUnlocked());
    EXPECT_TRUE(MuteEnabled());
    AudioValue_t shown;
    bar->AudioCtrl()->getAudioValue(shown);
    EXPECT_EQ(shown.value, 66);

    // An accepted stop: 0 shown and locked.
    ASSERT_NO_FATAL_FAILURE(Press());
    EXPECT_FALSE(bar->IsPlaying());
    // read still holds 66 here, so the 0 belongs to the stop itself and is not a value read again.
    EXPECT_EQ(bar->AudioCtrl()->Text()->Text(), L"0");
    EXPECT_EQ(bar->AudioCtrl()->Slider()->value(), 0);
    EXPECT_FALSE(SliderUnlocked());
    EXPECT_FALSE(MuteEnabled());
    // The refused press is in the list too. It left the bar stopped, so the second press asks for
    // a start again, and only the third asks for a stop.
    EXPECT_EQ(sent, (std::vector<std::wstring>{L"wall1 7 1", L"wall1 7 1", L"wall1 7 0"}));
}

TEST_F(AudioBar, MuteChangesReachTheWallViewAsAnEvent)
{
    bar->Update(L"wall1", 7, Value(20), 0, true);
    // Nothing waits between the click and the check, so the event must have been raised by the
    // time the click returns. Mute index 0 becomes 1, and no volume event may come with it.
    QTest::mouseClick(bar->AudioCtrl()->Button(), Qt::LeftButton);
    std::lock_guard<std::mutex> g(g_seenLock);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].wallId, L"wall1");
    EXPECT_EQ(g_seen[0].windowId, 7);
    EXPECT_EQ(g_seen[0].kind, AUDIO_CONTROL_CHANGE::kMuteButton);
    EXPECT_EQ(g_seen[0].value, 1);
}

TEST_F(AudioBar, VolumeChangesReachTheWallViewAsAnEventWithTheValue)
{
    // The slider's own mouse handling reads positions beyond its edge, which
    // QTest's window-routed events would hand to another widget.
    auto mouse = [](QWidget *w, QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    struct Case {
        const char *what;
        std::function<void()> act;
        int value;
    } cases[] = {
        {"spin up",
         [this] {
             // Two pixels below the top edge is the up half of the spin: 20 becomes 21. The next
             // case clicks two pixels above the bottom edge and gets 19.
             QTest::mouseClick(bar->AudioCtrl()->Spin(), Qt::LeftButton, {},
                               QPoint(bar->AudioCtrl()->Spin()->width() / 2, 2));
         },
         21},
        {"spin down",
         [this] {
             CSUISpinBtnCtrl *spin = bar->AudioCtrl()->Spin();
             QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(spin->width() / 2, spin->height() - 2));
         },
         19},
        {"slider released past its end",
         [this, mouse] {
             CColorSlider *s = bar->AudioCtrl()->Slider();
             const int y = s->height() / 2;
             mouse(s, QEvent::MouseButtonPress, QPoint(s->width() / 2, y), Qt::LeftButton);
             // The drag ends 80 pixels past the right edge, and the value stops at the maximum of
             // 100. Press, move and release together may raise only one event.
             mouse(s, QEvent::MouseMove, QPoint(s->width() + 80, y), Qt::LeftButton);
             mouse(s, QEvent::MouseButtonRelease, QPoint(s->width() + 80, y), Qt::NoButton);
         },
         100},
        {"slider released at its start",
         [this, mouse] {
             CColorSlider *s = bar->AudioCtrl()->Slider();
             const int y = s->height() / 2;
             mouse(s, QEvent::MouseButtonPress, QPoint(-40, y), Qt::LeftButton);
             mouse(s, QEvent::MouseButtonRelease, QPoint(-40, y), Qt::NoButton);
         },
         0},
    };
    for (const Case &c : cases) {
        // Puts the value back to 20, so that a case does not build on the result of the one
        // before.
        bar->Update(L"wall1", 7, Value(20), 0, true);
        ASSERT_TRUE(SliderUnlocked() && SpinUnlocked()) << c.what;
        {
            // Cleared after Update and before the action, so that only events of the action are
            // counted.
            std::lock_guard<std::mutex> g(g_seenLock);
            g_seen.clear();
        }
        c.act();
        // Taken only after the action, because the handler needs the same lock while the action
        // runs.
        std::lock_guard<std::mutex> g(g_seenLock);
        ASSERT_EQ(g_seen.size(), 1u) << c.what;
        EXPECT_EQ(g_seen[0].wallId, L"wall1") << c.what;
        EXPECT_EQ(g_seen[0].windowId, 7) << c.what;
        EXPECT_EQ(g_seen[0].kind, AUDIO_CONTROL_CHANGE::kVolume) << c.what;
        EXPECT_EQ(g_seen[0].value, c.value) << c.what;
    }
    // A volume change asks the master nothing itself: the wall view sends it.
    EXPECT_TRUE(sent.empty());
}

TEST_F(AudioBar, StyleChangesOfItsWindowOnlyAndClosing)
{
    bar->Update(L"wall1", 7, Value(20), 0, false);
    // The cases run on one bar and build on each other. 0x200 is the play bit and 0x800 the mute
    // bit: "mute on" sends 0xA00 with mask 0x800, which locks the slider while play stays on, and
    // "mute off" clears only 0x800 and unlocks it again.
    struct Case {
        const char *what;
        std::uint32_t window, style, mask;
        bool playing, unlocked;
    } cases[] = {
        {"neither bit", 7, 0x200, 0x001, false, false},
        {"another window", 8, 0x200, 0x200, false, false},
        {"play on", 7, 0x200, 0x200, true, true},
        {"mute on", 7, 0xA00, 0x800, true, false},
        {"mute off", 7, 0x200, 0x800, true, true},
        {"play off", 7, 0x000, 0x200, false, false},
    };
    for (const Case &c : cases) {
        bar->PostWndStyleChanged(TVKMSG_LIST{StyleChange(c.window, c.style, c.mask)});
        // The change is posted, so the queue has to run before the bar is looked at. OnWndClosed
        // below is checked without this step.
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->IsPlaying(), c.playing) << c.what;
        EXPECT_EQ(SliderUnlocked(), c.unlocked) << c.what;
        EXPECT_EQ(MuteEnabled(), c.playing) << c.what;
    }
    bar->PostWndStyleChanged(TVKMSG_LIST{});

    auto closed = std::make_shared<MSG_CLOSE_WND>();
    closed->handle = 8;
    bar->OnWndClosed(TVKMSG_LIST{closed});
    EXPECT_TRUE(bar->isVisible()) << "another window closed";
    closed->handle = 7;
    bar->OnWndClosed(TVKMSG_LIST{closed});
    EXPECT_FALSE(bar->isVisible());
    // Closing hides the bar but does not destroy it; it stays readable and belongs to no window.
    EXPECT_EQ(bar->WindowId(), -1);
}

TEST(AudioBarOfTheFrame, MadeOnTheFirstRequestAndFollowingTheWindowEvents)
{
    explorertest::App();
    explorertest::IsolatedDirs dirs;
    explorer::GetTimings().splashPauseMs = 0;
    CPlexaExplorerApp app;
    InitTVKExplorerHelper();
    InitConnection(&CPlexaExplorerApp::ConnectionEventEntry, 0);
    InitEventManager();
    ResetPluginManagerForTest(); // the plug-in lists of earlier cases are forgotten
    InitPluginManager();
    {
        // The inner block destroys the frame before the application frees its resources at the
        // end.
        CMainFrame frame(L"secret");
        ASSERT_TRUE(frame.Create(dirs.ProgramDir().toStdWString()));
        // The export is found by name, so the compiler cannot check the cast: the function type
        // above must match the real signature exactly.
        auto setValue = reinterpret_cast<SetWndAudioValueFn>(plexa::os::FindHostSymbol("SetWndAudioValue"));
        auto shown = reinterpret_cast<GetWndAudioPropFn>(plexa::os::FindHostSymbol("GetWndAudioProp"));
        ASSERT_NE(setValue, nullptr);
        ASSERT_NE(shown, nullptr);
        // Starts as true so that the false below proves the export wrote its answer. Asking must
        // not create the bar either.
        bool visible = true;
        shown(visible);
        EXPECT_FALSE(visible) << "no bar yet";
        EXPECT_EQ(frame.AudioPanel(), nullptr);

        setValue(L"wall1", 7, L"Window 7", true, 20, 0, 100, 50, 0, true);
        CAdjustAudioPropDlg *bar = frame.AudioPanel();
        ASSERT_NE(bar, nullptr);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The bar takes the middle half of the screen: on one 1920 wide it starts 480 from the
        // left edge and is 960 wide.
        EXPECT_EQ(bar->geometry().x(), screen.x() + screen.width() / 4);
        EXPECT_EQ(bar->geometry().width(), screen.width() / 2);
        EXPECT_EQ(bar->geometry().height(), 70);
        EXPECT_DOUBLE_EQ(bar->windowOpacity(), 220.0 / 255.0);
        EXPECT_EQ(bar->windowTitle(), QStringLiteral("Window 7"));
        shown(visible);
        EXPECT_TRUE(visible);

        // The same bar again; a title that differs only in case stays.
        setValue(L"wall1", 7, L"WINDOW 7", true, 30, 0, 100, 50, 0, true);
        EXPECT_EQ(frame.AudioPanel(), bar);
        EXPECT_EQ(bar->windowTitle(), QStringLiteral("Window 7"));
        setValue(L"wall1", 7, L"Window 8", true, 30, 0, 100, 50, 0, true);
        EXPECT_EQ(bar->windowTitle(), QStringLiteral("Window 8"));

        // The frame's window events reach the bar.
        auto change = StyleChange(7, 0x000, 0x200);
        TVKMSG_LIST styles{change};
        explorer::CEventBlock styleBlock;
        styleBlock.event = EVENT_WND_STYLE_CHANGED;
        // The block holds only a pointer, so the list must stay alive while the event is handled.
        styleBlock.in = &styles;
        EXPECT_EQ(frame.HandleExplorerEvent(styleBlock), 0);
        QCoreApplication::processEvents();
        EXPECT_FALSE(bar->IsPlaying());
        auto closed = std::make_shared<MSG_CLOSE_WND>();
        closed->handle = 7;
        TVKMSG_LIST closes{closed};
        explorer::CEventBlock closeBlock;
        closeBlock.event = EVENT_WND_CLOSED;
        closeBlock.in = &closes;
        EXPECT_EQ(frame.HandleExplorerEvent(closeBlock), 0);
        EXPECT_FALSE(bar->isVisible());
        shown(visible);
        EXPECT_FALSE(visible);
        frame.SetQuitFlag(true);
    }
    app.FreeAllResourceBeforeExit();
}
