// The main frame with the probe plug-in (no master): the plug-in manager's
// calls in order with the host record, the splash texts, the status panes,
// the minimum size, status tips, the clipboard copy of pane 102, the
// keyboard filter's table, Stelk mode and the closing paths.
#include "CoreOnFakeMaster.h"
#include "ExplorerTestSupport.h"

#include "app/ExplorerApp.h"
#include "app/Timings.h"
#include "chrome/CaptionBar.h"
#include "chrome/StatusBar.h"
#include "frame/MainFrame.h"
#include "frame/PluginPanes.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_SoftwareUI/SUIAutoProgress.h>

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QSettings>
#include <QStatusTipEvent>

#include <mutex>
#include <vector>

namespace explorertest {
std::mutex g_traceLock;
std::vector<std::wstring> g_trace;

std::vector<std::wstring> PluginTraceEntries()
{
    std::lock_guard<std::mutex> g(g_traceLock);
    return g_trace;
}

void ClearPluginTrace()
{
    std::lock_guard<std::mutex> g(g_traceLock);
    g_trace.clear();
}
} // namespace explorertest

using explorertest::g_trace;
using explorertest::g_traceLock;

// Found by the probe plug-in on the test program.
extern "C" PLEXA_API void PluginTrace(const wchar_t *entry)
{
    std::lock_guard<std::mutex> g(g_traceLock);
    g_trace.emplace_back(entry);
}

namespace {

using explorertest::App;
using explorertest::IsolatedDirs;
using explorertest::MessageBoxAnswer;

std::vector<std::wstring> Trace()
{
    std::lock_guard<std::mutex> g(g_traceLock);
    return g_trace;
}

std::size_t IndexOf(const std::vector<std::wstring> &trace, const std::wstring &prefix)
{
    for (std::size_t i = 0; i < trace.size(); ++i)
        if (trace[i].rfind(prefix, 0) == 0)
            return i;
    return std::string::npos;
}

// The frame over a program folder holding the probe plug-in.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        explorer::GetTimings().splashPauseMs = 0;
        {
            std::lock_guard<std::mutex> g(g_traceLock);
            g_trace.clear();
        }
        const QString plugin = dirs.ProgramDir() + QStringLiteral("plugins/probe_plugin.so");
        ASSERT_TRUE(QFile::copy(QStringLiteral(PROBE_PLUGIN_FILE), plugin));
        QFile::setPermissions(plugin, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile list(dirs.ProgramDir() + QStringLiteral("plugin_load.xml"));
        ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
        list.write("<PlexaExplorer><Plugin><item dll=\"probe_plugin.so\" enable=\"true\" rights=\"user\" value=\"true\"/>"
                   "</Plugin></PlexaExplorer>");
        list.close();
        InitTVKExplorerHelper();
        InitConnection(&CPlexaExplorerApp::ConnectionEventEntry, 0);
        InitEventManager();
        ResetPluginManagerForTest(); // the plug-in lists of earlier cases are forgotten
        InitPluginManager();
        CMainFrame::SetSplashObserver([this](const std::wstring &text) { splash.push_back(text); });
    }
    void TearDown() override
    {
        CMainFrame::SetSplashObserver({});
        frame.reset();
        app.FreeAllResourceBeforeExit();
    }
    void CreateFrame()
    {
        frame = std::make_unique<CMainFrame>(L"secret");
        ASSERT_TRUE(frame->Create(dirs.ProgramDir().toStdWString()));
        frame->show();
    }
    // Closes with the logout question answered by `button`.
    bool CloseAnswering(int button, QString *question = nullptr)
    {
        MessageBoxAnswer answer(button);
        const bool closed = frame->close();
        if (question)
            *question = answer.Text();
        return closed;
    }

    IsolatedDirs dirs;
    CPlexaExplorerApp app;
    std::unique_ptr<CMainFrame> frame;
    std::vector<std::wstring> splash;
};

TEST_F(FrameTest, PluginsLoadInOrderBehindTheSplashWithTheFramesHostRecord)
{
    CreateFrame();
    const auto trace = Trace();
    const std::wstring wnd = std::to_wstring(reinterpret_cast<std::uintptr_t>(static_cast<QWidget *>(frame.get())));
    const std::size_t start = IndexOf(trace, L"start 6 0 " + wnd);
    const std::size_t create = IndexOf(trace, L"create " + wnd);
    const std::size_t finish = IndexOf(trace, L"finish");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(create, std::string::npos);
    ASSERT_NE(finish, std::string::npos);
    EXPECT_LT(start, create);
    EXPECT_LT(create, finish);
    ASSERT_GE(splash.size(), 3u);
    EXPECT_EQ(splash.front(), explorer::Text(L"IDP_STARTUP"));
    EXPECT_EQ(splash.back(), explorer::Text(L"IDP_COMPLETE"));
    EXPECT_NE(std::find_if(splash.begin(), splash.end(),
                           [](const std::wstring &t) { return t.find(L"probe") != std::wstring::npos; }),
              splash.end())
        << "the manager's progress texts name the plug-in";
    EXPECT_TRUE(frame->ArePluginsLoaded());
    EXPECT_EQ(frame->Splash(), nullptr) << "the splash is gone";
}

// The client program's splash plays the loading strip: it is on the splash
// while the plug-ins load, and each step of their progress moves it on.
TEST_F(FrameTest, TheSplashsLoadingStripMovesWhileThePluginsLoad)
{
    struct Seen {
        std::wstring text;
        int frame = -1, frames = 0;
        bool running = false;
    };
    std::vector<Seen> seen;
    QImage picture;
    CMainFrame::SetSplashObserver([&](const std::wstring &text) {
        auto *wnd = frame && frame->Splash() ? qobject_cast<CSUIAutoProgressWnd *>(frame->Splash()->GetWnd()) : nullptr;
        if (!wnd)
            return;
        seen.push_back({text, wnd->StripFrame(), wnd->StripFrameCount(), wnd->IsStripRunning()});
        if (text.find(L"probe") != std::wstring::npos && picture.isNull())
            picture = wnd->grab().toImage();
    });
    CreateFrame();
    ASSERT_GE(seen.size(), 3u) << "start-up, the probe plug-in, completion";
    EXPECT_EQ(seen.front().text, explorer::Text(L"IDP_STARTUP"));
    EXPECT_GT(seen.front().frames, 1) << "the skin's strip has its frames";
    for (std::size_t i = 0; i + 1 < seen.size(); ++i)
        EXPECT_TRUE(seen[i].running) << i;
    // Start-up shows the first frame; the plug-in's progress moved it on.
    const Seen &loading = seen[seen.size() - 2];
    EXPECT_NE(loading.frame, seen.front().frame);
    EXPECT_EQ(loading.frame, static_cast<int>(seen.size() - 2) % loading.frames);
    ASSERT_FALSE(picture.isNull());
    const QRect strip = CSUIAutoProgressWnd::StripRect();
    int ink = 0;
    for (int x = strip.left(); x <= strip.right(); ++x)
        ink += QColor(picture.pixel(x, strip.center().y())).lightness() > 40 ? 1 : 0;
    EXPECT_GT(ink, 10) << "the strip is drawn on the splash";
    QDir().mkpath(QStringLiteral(PLEXA_FRAME_ARTIFACT_DIR));
    EXPECT_TRUE(picture.save(QStringLiteral(PLEXA_FRAME_ARTIFACT_DIR "/splash_loading_plugins.png")));
}

TEST_F(FrameTest, TheUiThreadAnswersEventsWhileTheSplashPausesCentredInTheRestoreRectangle)
{
    explorer::GetTimings().splashPauseMs = 300;
    const QRect restore(100, 80, 1500, 950);
    bool answered = false;
    QRect splashAt;
    // The timer goes with the test: one that has not fired by its end (the
    // frame failed, or came up sooner) never runs on this test's variables.
    QObject timerOwner;
    QTimer::singleShot(100, &timerOwner, [&] {
        answered = true;
        if (frame && frame->Splash() && frame->Splash()->GetWnd())
            splashAt = frame->Splash()->GetWnd()->geometry();
    });
    frame = std::make_unique<CMainFrame>(L"secret", restore);
    ASSERT_TRUE(frame->Create(dirs.ProgramDir().toStdWString()));
    explorer::GetTimings().splashPauseMs = 0;
    EXPECT_TRUE(answered) << "a timer of the UI thread ran during the pause";
    ASSERT_FALSE(splashAt.isEmpty()) << "the splash was up then";
    EXPECT_EQ(splashAt.center(), restore.center());
    EXPECT_EQ(frame->geometry(), restore) << "the frame opens where it was";
}

TEST_F(FrameTest, StatusBarHasThreePanesAndOnlyTheFramesTexts)
{
    CreateFrame();
    CTVKStatusBar *bar = frame->StatusBar();
    EXPECT_EQ(bar->PaneCount(), 3);
    EXPECT_EQ(bar->GetItemID(0), CMainFrame::kPaneStatus);
    EXPECT_EQ(bar->GetItemID(1), CMainFrame::kPaneHost);
    EXPECT_EQ(bar->GetItemID(2), CMainFrame::kPaneUser);
    EXPECT_GE(bar->height(), 20);
    const QString host = bar->GetPaneText(1);
    EXPECT_TRUE(host.startsWith(explorer::QText(L"ID_INDICATOR_HOST") + QStringLiteral(" : "))) << host.toStdString();
    // Status tips and temporary messages change no pane.
    QStatusTipEvent tip(QStringLiteral("a menu prompt"));
    QCoreApplication::sendEvent(frame.get(), &tip);
    EXPECT_EQ(bar->GetPaneText(0), QStringLiteral(" "));
    EXPECT_EQ(bar->GetPaneText(1), host);
    // A left double click in pane 102 copies its shown text.
    frame->SetStatusText(QStringLiteral("shown text"));
    QTest::mouseDClick(bar->PaneLabel(0), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("shown text"));
}

TEST_F(FrameTest, TheHostPaneShowsTheLoginNumberFromOne)
{
    const QString label = explorer::QText(L"ID_INDICATOR_HOST");
    struct Case {
        std::int32_t number;
        QString shown;
    };
    const Case cases[] = {{0, QStringLiteral(" : 127.0.0.1:8989")},
                          {-1, QStringLiteral(" : 127.0.0.1:8989")},
                          {1, QStringLiteral(" : 127.0.0.1:8989/1")},
                          {2, QStringLiteral(" : 127.0.0.1:8989/2")}};
    for (const Case &c : cases) {
        LOGIN_INFO login;
        login.host = L"127.0.0.1";
        login.port = 8989;
        login.loginNumber = c.number;
        EXPECT_EQ(CMainFrame::HostPaneText(login), label + c.shown) << c.number;
    }
}

// The login number of the master's answer, as the frame's host pane shows
// it: a frame over a client core logged in to the fake master.
class FrameOnFakeMaster : public CoreOnFakeMaster {
protected:
    void SetUp() override
    {
        App();
        explorer::GetTimings().splashPauseMs = 0;
        InitTVKExplorerHelper();
        ASSERT_NO_FATAL_FAILURE(CoreOnFakeMaster::SetUp());
        InitEventManager();
        ResetPluginManagerForTest(); // the plug-in lists of earlier cases are forgotten
        InitPluginManager();
    }
    void TearDown() override
    {
        frame.reset();
        app.FreeAllResourceBeforeExit();
        CoreOnFakeMaster::TearDown();
    }

    IsolatedDirs dirs;
    CPlexaExplorerApp app;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(FrameOnFakeMaster, AnAnsweredLoginNumberShowsAfterThePortInTheHostPane)
{
    Answer(fake::Reply(0, L"<record><oid>RT_USER.op</oid><LoginNumber>2</LoginNumber></record>"));
    LOGIN_REPLY reply;
    ASSERT_EQ(Login2Server(L"op", L"pwd", L"test", &reply), 0u);
    Answer(fake::Reply(0));
    frame = std::make_unique<CMainFrame>(L"pwd");
    ASSERT_TRUE(frame->Create(dirs.ProgramDir().toStdWString()));
    frame->show();
    EXPECT_EQ(frame->StatusBar()->GetPaneText(1),
              explorer::QText(L"ID_INDICATOR_HOST") + QStringLiteral(" : 127.0.0.1:%1/2").arg(master->Port()));
}

TEST_F(FrameTest, TheMinimumSizeIsKept)
{
    CreateFrame();
    EXPECT_GE(frame->width(), CMainFrame::kMinWidth);
    EXPECT_GE(frame->height(), CMainFrame::kMinHeight);
    frame->resize(800, 600);
    EXPECT_GE(frame->width(), CMainFrame::kMinWidth);
    EXPECT_GE(frame->height(), CMainFrame::kMinHeight);
}

// A log-out starts the next process without a rectangle handed over: its
// frame comes back maximised, or where it was, as the last one closed.
TEST_F(FrameTest, TheNextFrameComesBackMaximisedOrWhereTheLastOneWas)
{
    // The offscreen screen is smaller than the frame's minimum size, which
    // would end the frame's own maximise at once: the minimum is lowered
    // for the test before anything is maximised.
    auto create = [&] {
        CreateFrame();
        frame->setMinimumSize(200, 200);
    };
    create();
    ASSERT_FALSE(frame->IsOwnMaximized());
    frame->setGeometry(QRect(40, 30, 600, 500));
    const QRect normal = frame->geometry();
    frame->OnSysCommand(ui::SC_MAXIMIZE);
    ASSERT_TRUE(frame->IsOwnMaximized());
    frame->SetQuitFlag(true);
    frame.reset();

    create();
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->IsOwnMaximized(); }, 5000)) << "maximised again";
    frame->OnSysCommand(ui::SC_MAXIMIZE); // back to normal
    ASSERT_FALSE(frame->IsOwnMaximized());
    frame->setGeometry(normal);
    frame->SetQuitFlag(true);
    frame.reset();

    create();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->IsOwnMaximized()) << "closed normal, comes back normal";
}

// A stop of the program (the demo's restart: SIGTERM, which ends the
// process once the profile's file holds what was changed, without closing
// the frame) keeps the layout: the profile's file in the test's own
// XDG_CONFIG_HOME holds the maximised frame, its normal rectangle and the
// docking layout while the frame is still open, as the next process reads
// them.
TEST_F(FrameTest, TheLayoutAndTheMaximisedFrameReachTheProfileFileWhileTheFrameIsOpen)
{
    ASSERT_TRUE(explorer::CExplorerProfile::FilePath().startsWith(dirs.ConfigHome())) << "the test's own folder";
    CreateFrame();
    frame->setMinimumSize(200, 200);
    frame->setGeometry(QRect(40, 30, 600, 500));
    const QRect normal = frame->geometry();
    frame->OnSysCommand(ui::SC_MAXIMIZE);
    ASSERT_TRUE(frame->IsOwnMaximized());
    // What a new process reads: the file itself.
    auto inFile = [](const QString &name) {
        explorer::CExplorerProfile::Flush();
        return QSettings(explorer::CExplorerProfile::FilePath(), QSettings::IniFormat)
            .value(QStringLiteral("Workspace/") + name);
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return inFile(QStringLiteral("FrameMaximized")).toBool(); }, 5000))
        << "the maximised frame is in the file before any close";
    EXPECT_EQ(inFile(QStringLiteral("FrameRect")).toRect(), normal) << "with its normal rectangle";
    EXPECT_TRUE(QTest::qWaitFor([&] { return inFile(QStringLiteral("DockState")).toByteArray() == frame->saveState(); },
                                5000))
        << "and the docking layout as it stands";
    frame->OnSysCommand(ui::SC_MAXIMIZE); // back to normal
    ASSERT_FALSE(frame->IsOwnMaximized());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QVariant maximised = inFile(QStringLiteral("FrameMaximized"));
            return maximised.isValid() && !maximised.toBool();
        },
        5000))
        << "a normal frame is in the file again";
    frame->SetQuitFlag(true);
}

TEST_F(FrameTest, CancelOnTheLogoutQuestionKeepsEverythingAndOkClosesInOrder)
{
    CreateFrame();
    QString question;
    EXPECT_FALSE(CloseAnswering(CMsgBoxDlg::kCancel, &question));
    EXPECT_EQ(question, explorer::QText(L"NOXA_TO_LOGOUT"));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(IndexOf(Trace(), L"stop"), std::string::npos);
    EXPECT_EQ(app.CleanupRuns(), 0);

    EXPECT_TRUE(CloseAnswering(CMsgBoxDlg::kOk));
    EXPECT_FALSE(frame->isVisible());
    const auto trace = Trace();
    const std::size_t destroy = IndexOf(trace, L"destroy");
    const std::size_t stop = IndexOf(trace, L"stop");
    ASSERT_NE(destroy, std::string::npos) << "windows handed back before the unload";
    ASSERT_NE(stop, std::string::npos);
    EXPECT_LT(destroy, stop);
    EXPECT_EQ(app.CleanupRuns(), 1);
    EXPECT_TRUE(CPlexaExplorerApp::IsExiting());
}

TEST_F(FrameTest, KeyboardFilterTable)
{
    CreateFrame();
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    frame->View()->setFocus();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const wchar_t *expected; // null: nothing called
    } cases[] = {
        {Qt::Key_F1, Qt::ControlModifier, L"hotkey 17 112"},
        {Qt::Key_F12, Qt::ShiftModifier, L"hotkey 16 123"},
        {Qt::Key_E, Qt::ControlModifier, L"hotkey 17 69"},
        {Qt::Key_Left, Qt::ControlModifier, L"hotkey 17 37"},
        {Qt::Key_5, Qt::ControlModifier | Qt::KeypadModifier, L"hotkey 17 101"},
        {Qt::Key_F1, Qt::NoModifier, nullptr},
        {Qt::Key_E, Qt::ShiftModifier, nullptr},
    };
    for (const auto &c : cases) {
        {
            std::lock_guard<std::mutex> g(g_traceLock);
            g_trace.clear();
        }
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : frame.get();
        QTest::keyPress(target, c.key, c.modifiers);
        const auto afterPress = Trace();
        QTest::keyRelease(target, c.key, c.modifiers);
        const auto afterRelease = Trace();
        if (c.expected) {
            EXPECT_EQ(afterPress, std::vector<std::wstring>{c.expected}) << QString::fromWCharArray(c.expected).toStdString();
        } else {
            EXPECT_TRUE(afterPress.empty()) << int(c.key);
        }
        EXPECT_EQ(afterRelease, afterPress) << "a release calls nothing";
    }
    // Another window active: nothing.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    {
        std::lock_guard<std::mutex> g(g_traceLock);
        g_trace.clear();
    }
    QTest::keyClick(&other, Qt::Key_F1, Qt::ControlModifier);
    EXPECT_TRUE(Trace().empty());
}

TEST_F(FrameTest, StelkModeHasNoMaximiseAndClosesWithoutAsking)
{
    app.SetStelk(true);
    CreateFrame();
    EXPECT_FALSE(frame->Style() & ui::WS_MAXIMIZEBOX);
    EXPECT_FALSE(frame->CaptionBar()->MaximizeButton()->isVisible());
    ASSERT_TRUE(ui::IsStelkMode());
    // A press on the caption bar's empty area starts no move of the window.
    QTest::mousePress(frame->CaptionBar(), Qt::LeftButton, {}, QPoint(400, 20));
    EXPECT_FALSE(frame->CaptionBar()->IsMovingFrame());
    QTest::mouseRelease(frame->CaptionBar(), Qt::LeftButton, {}, QPoint(400, 20));
    MessageBoxAnswer answer(CMsgBoxDlg::kCancel);
    EXPECT_TRUE(frame->close());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer.Answered());
    EXPECT_EQ(app.CleanupRuns(), 1);
}

} // namespace
