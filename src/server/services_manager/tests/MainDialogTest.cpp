// The main window with stand-in services: what the user sees and what runs
// when they start all, stop all, use a row's button or exit. The services
// move when the manager's commands run; the time the sequences wait on is a
// clock the test drives, each pause followed by one polling pass, so the
// waits here are for events (a state shown, a box asked, the quit).
#include "Fakes.h"
#include "UiTestMain.h"

#include "app/MainDialog.h"
#include "pages/StatusPage.h"

#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIImage.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/SUITabCtrl.h>
#include <QCL_SoftwareUI/TabCtrlStyle.h>
#include <QCL_SoftwareUI/Types.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTest>

#include <future>
#include <set>

using namespace svcmgr;
using namespace svcmgr::test;

namespace {

using Cmds = std::vector<std::pair<Service, Command>>;

// Each test builds a Rig, whose window posts three install commands, waits for the rows to settle,
// acts as the user would and compares the recorded commands, row states and message boxes.
// Commands run on the controller's worker, where onRun changes the fake sources; the clock's next
// sleep then polls the controller, which brings the new state to the window. The test thread has
// to process events, mostly through WaitFor, for that state to show. At the end polling is
// switched off before the window goes.
struct Box {
    std::wstring text;
    std::wstring caption;
    unsigned type;
};

// Services that follow the commands at once: "-install" makes a stopped unit,
// "-start" a running one whose init status is 1 (unless held back), "-stop"
// a stopped one (unless slow), "-delete" removes the unit.
struct Rig {
    FakeStateSource source;
    FakeInitStatus init;
    FakeClock clock;
    // The runner stamps each command with the time of this clock, so the clock is declared ahead
    // of it.
    RecordingRunner runner{&clock};
    std::unique_ptr<CQSVServiceMgrDlg> dlg;
    std::vector<Box> boxes;
    // Given to each message box until a test changes it, so a test that wants Cancel must set it
    // before the box comes.
    int answer = ui::IDOK;
    bool quit = false;
    // Services whose step is held back: the command still runs and is recorded, but the state it
    // should lead to is not reached.
    std::set<Service> neverInitialised, neverStop, cannotInstall;
    std::mutex mutex;
    // Guards dlg and polling, which the test thread sets and the worker reads during its sleeps.
    std::mutex pollMutex;
    bool polling = false;

    // before runs ahead of the window (and so of its install commands).
    explicit Rig(const std::function<void(Rig &)> &before = {})
    {
        // The user interface has to be running before a window can be made.
        StartUi();
        if (before)
            before(*this);
        // Set before the window is made, because the window's constructor already posts the
        // install commands.
        runner.onRun = [this](Service s, Command c) {
            // The state and the init status change together under both locks, so a reader cannot
            // see the service active while this handler is still setting its init status. The
            // fakes' own methods take just one of the two, so the pair cannot deadlock with them.
            std::lock_guard<std::mutex> l1(source.mutex);
            std::lock_guard<std::mutex> l2(init.mutex);
            switch (c) {
            case Command::Install:
                if (!cannotInstall.count(s)) {
                    source.installed[s] = true;
                    source.active[s] = "inactive";
                }
                break;
            case Command::Start:
                // A start without an installed unit changes nothing, so the service stays at 9 and
                // a start sequence waiting for it runs into its limit.
                if (source.installed[s]) {
                    source.active[s] = "active";
                    // "0" keeps the running service at state 4; "1" takes it to 8.
                    init.values[s] = neverInitialised.count(s) ? L"0" : L"1";
                }
                break;
            case Command::Stop:
                // A service in neverStop goes to "deactivating" instead, which shows as state 3,
                // and stays there.
                if (source.installed[s] && !neverStop.count(s))
                    source.active[s] = "inactive";
                else if (source.installed[s])
                    source.active[s] = "deactivating";
                break;
            case Command::Delete: source.installed[s] = false; break;
            }
        };
        // The worker sleeps after every command, the install ones the window
        // posts at once included, which may still run when a short test ends:
        // the poll is made only while the window lives (the destructor waits
        // for a running one).
        clock.onSleep = [this](std::int64_t) {
            std::lock_guard<std::mutex> lock(pollMutex);
            if (polling)
                dlg->Controller().PollOnce();
        };
        {
            // Made without holding the lock: a worker that sleeps meanwhile finds polling false
            // and goes on without using dlg, which is not set yet.
            auto made = std::make_unique<CQSVServiceMgrDlg>(ControlDeps{source, init, runner, clock});
            std::lock_guard<std::mutex> lock(pollMutex);
            dlg = std::move(made);
            polling = true;
        }
        dlg->SetPollInterval(std::chrono::milliseconds(0));
        // Records the box and answers at once, so no modal window waits for a user and a test can
        // look at boxes right after the call that raised one.
        dlg->SetMessageBox([this](const std::wstring &text, const std::wstring &caption, unsigned type) {
            boxes.push_back({text, caption, type});
            return answer;
        });
        dlg->SetOnQuit([this] { quit = true; });
        dlg->show();
    }
    ~Rig()
    {
        {
            // Waits for a poll in progress, and later sleeps then leave the window alone.
            std::lock_guard<std::mutex> lock(pollMutex);
            polling = false;
        }
        // Outside the lock, so that a worker still in a sleep can take pollMutex, see polling
        // false and finish while the window is destroyed.
        dlg.reset();
    }

    // Processes events until the condition holds, for at most 20 seconds of real time. The limits
    // of the sequences run on the fake clock, so even a timeout is reached quickly.
    bool WaitFor(const std::function<bool()> &pred) { return QTest::qWaitFor(pred, 20000); }
    // Compares the codes shown for master, preview and GB28181, in this order. In these tests 9 is
    // not installed, 1 stopped, 3 stopping, 4 running but not initialised and 8 running and
    // initialised.
    bool RowsAre(int a, int b, int c)
    {
        CManagerSrvPage *p = dlg->StatusPage();
        return p->State(Service::Master) == a && p->State(Service::Preview) == b && p->State(Service::GB28181) == c;
    }
    // The controller may be idle before the window has taken notice, so the button must be enabled
    // again as well.
    bool Idle() { return dlg->Controller().BusyState() == Busy::Idle && dlg->StartAllButton()->isEnabled(); }
    // Drops the three install commands at the front; min keeps the erase in range when fewer have
    // been recorded.
    Cmds CommandsAfterInstall()
    {
        Cmds all = runner.Commands();
        all.erase(all.begin(), all.begin() + std::min<size_t>(3, all.size()));
        return all;
    }
    // Waits until the three installs have shown in the rows. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    void Stopped()
    {
        ASSERT_TRUE(WaitFor([&] { return RowsAre(1, 1, 1); }));
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(MainDialog, InstallsAtStartAndShowsTheStrip)
{
    Rig rig;
    rig.Stopped();
    EXPECT_EQ(rig.runner.Commands(), (Cmds{{Service::Master, Command::Install},
                                           {Service::Preview, Command::Install},
                                           {Service::GB28181, Command::Install}}));
    for (Service s : kAllServices) {
        EXPECT_EQ(rig.dlg->StripLabel(s)->GetWindowText(), Text(Info(s).nameKey) + L":");
        EXPECT_EQ(rig.dlg->StripImageText(s), CQSVServiceMgrDlg::kImageStopped);
    }
    ASSERT_EQ(rig.dlg->Tabs()->GetNumberTabs(), 4);
    const wchar_t *tabKeys[] = {L"IDD_MANAGER_SRV_PAGE", L"IDD_MASTER_SRV_PAGE", L"IDD_PREVIEW_SRV_PAGE",
                                L"IDD_GB28181PLATFORM_SRV_PAGE"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rig.dlg->Tabs()->GetTabText(rig.dlg->Tabs()->GetTabHandleByIndex(i)).toStdWString(), Text(tabKeys[i]));
    // Each caption is drawn whole in its tab at the window's fixed size (the
    // tab draws its text inside its padding, cut to an ellipsis otherwise).
    const QFont *tabFont = ui::GlobalManager::GetFont(101410);
    // The font is dereferenced below, so the test stops here without it.
    ASSERT_NE(tabFont, nullptr);
    const ui::CRect pad = rig.dlg->Tabs()->GetTabPadding();
    for (int i = 0; i < 4; ++i) {
        const auto tab = rig.dlg->Tabs()->GetTabHandleByIndex(i);
        const QString caption = rig.dlg->Tabs()->GetTabText(tab);
        // The width left for the text: a tab 100 wide with a padding of 8 on each side leaves 84.
        const int room = rig.dlg->Tabs()->GetTabRect(tab).Width() - pad.left - pad.right;
        // elidedText returns the text unchanged when it fits, so equal strings mean that the
        // caption is not cut.
        EXPECT_EQ(QFontMetrics(*tabFont).elidedText(caption, Qt::ElideRight, room).toStdString(), caption.toStdString())
            << "room " << room;
    }
    EXPECT_EQ(rig.dlg->windowTitle().toStdWString(), Text(L"IDD_QSV_SERVICEMGR_DIALOG"));
    EXPECT_TRUE(rig.boxes.empty());
}

TEST(MainDialog, BeforeTheInstallTheRowsAndStripShowNotInstalled)
{
    Rig rig([](Rig &r) {
        for (Service s : kAllServices)
            r.cannotInstall.insert(s);
    });
    // The installs ran (each pause polled) and installed nothing.
    ASSERT_TRUE(rig.WaitFor([&] { return rig.runner.Commands().size() == 3; }));
    // One more pass, so that the rows reflect the state after the last install.
    rig.dlg->Controller().PollOnce();
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.RowsAre(9, 9, 9));
    for (Service s : kAllServices) {
        EXPECT_EQ(rig.dlg->StatusPage()->StateText(s)->GetText(), Text(L"IDS_STR_UNINSTALL"));
        EXPECT_FALSE(rig.dlg->StatusPage()->Button(s)->isEnabled());
    }
    for (Service s : kAllServices)
        EXPECT_EQ(rig.dlg->StripImageText(s), CQSVServiceMgrDlg::kImageNotInstalled);
}

TEST(MainDialog, StartAllWithEverythingStoppedAsksNothingAndStartsInOrder)
{
    Rig rig;
    rig.Stopped();
    rig.dlg->OnStartAll();
    // Checked before events are processed: the button and the tabs are locked by the time
    // OnStartAll returns, which leaves no gap for a second click.
    EXPECT_FALSE(rig.dlg->StartAllButton()->isEnabled());
    EXPECT_FALSE(rig.dlg->Tabs()->isEnabled());
    ASSERT_TRUE(rig.WaitFor([&] { return rig.RowsAre(8, 8, 8) && rig.Idle(); }));
    EXPECT_TRUE(rig.boxes.empty());
    EXPECT_EQ(rig.CommandsAfterInstall(), (Cmds{{Service::Master, Command::Start},
                                                {Service::Preview, Command::Start},
                                                {Service::GB28181, Command::Start}}));
    for (Service s : kAllServices) {
        EXPECT_EQ(rig.dlg->StripImageText(s), CQSVServiceMgrDlg::kImageRunning);
        EXPECT_EQ(rig.dlg->StatusPage()->StateText(s)->GetText(), Text(L"IDS_STR_INITED_RUNNING"));
    }
    EXPECT_TRUE(rig.dlg->Tabs()->isEnabled());
}

TEST(MainDialog, StopAllStopsTheDependantsFirstAndEndsWithEverythingStopped)
{
    Rig rig;
    rig.Stopped();
    rig.dlg->OnStartAll();
    ASSERT_TRUE(rig.WaitFor([&] { return rig.RowsAre(8, 8, 8) && rig.Idle(); }));
    // Cleared while the controller is idle, so the list below holds the stop commands alone.
    rig.runner.issued.clear();
    rig.dlg->OnStopAll();
    ASSERT_TRUE(rig.WaitFor([&] { return rig.RowsAre(1, 1, 1) && rig.Idle(); }));
    // The master goes last because the other two depend on it.
    EXPECT_EQ(rig.runner.Commands(), (Cmds{{Service::Preview, Command::Stop},
                                           {Service::GB28181, Command::Stop},
                                           {Service::Master, Command::Stop}}));
    EXPECT_TRUE(rig.boxes.empty());
    // Everything stopped: still the master's stop, once, and success.
    rig.runner.issued.clear();
    rig.dlg->OnStopAll();
    ASSERT_TRUE(rig.WaitFor([&] { return rig.Idle(); }));
    EXPECT_EQ(rig.runner.Commands(), (Cmds{{Service::Master, Command::Stop}}));
    EXPECT_TRUE(rig.boxes.empty());
}

TEST(MainDialog, StartAllWithTheMasterRunningAsksAndRestartsAllThree)
{
    Rig rig;
    rig.Stopped();
    // Starts the master alone, through the request message instead of the start-all button.
    ui::SendMessage(rig.dlg.get(), WM_SRVMGR_START_MASTER, 0, 0);
    ASSERT_TRUE(rig.WaitFor([&] { return rig.RowsAre(8, 1, 1); }));
    rig.dlg->OnStartAll();
    ASSERT_EQ(rig.boxes.size(), 1u);
    EXPECT_EQ(rig.boxes[0].text, Text(L"IDD_MASTER_SRV_PAGE") + Text(L"IDC_STR_SATUS_NOT_STOPED"));
    EXPECT_EQ(rig.boxes[0].caption, L"Confirm") << "a question";
    EXPECT_EQ(rig.boxes[0].type, ui::MB_OKCANCEL | ui::MB_ICONWARNING);
    ASSERT_TRUE(rig.WaitFor([&] { return rig.RowsAre(8, 8, 8) && rig.Idle(); }));
    // The first start is the one requested above. The answer OK then leads to a stop of the master
    // and a start of all three in the usual order.
    EXPECT_EQ(rig.CommandsAfterInstall(), (Cmds{{Service::Master, Command::Start},
                                                {Service::Master, Command::Stop},
                                                {Service::Master, Command::Start},
                                                {Service::Preview, Command::Start},
                                                {Service::GB28181, Command::Start}}));
    EXPECT_EQ(rig.boxes.size(), 1u);
}

TEST(MainDialog, StartAllWithAServiceNotInstalled)
{
    // The preview: asked with OK and Cancel; on OK the start runs into its
    // limit and names the preview.
    {
        Rig rig([](Rig &r) { r.cannotInstall.insert(Service::Preview); });
        ASSERT_TRUE(rig.WaitFor([&] { return rig.RowsAre(1, 9, 1); }));
        // Read before the start, so that the difference below is the time the sequence waited on
        // the fake clock.
        const std::int64_t begin = rig.clock.now;
        rig.dlg->OnStartAll();
        ASSERT_EQ(rig.boxes.size(), 1u);
        EXPECT_EQ(rig.boxes[0].text, Text(L"IDD_PREVIEW_SRV_PAGE") + Text(L"IDS_STR_UNINSTALL_RESTART"));
        EXPECT_EQ(rig.boxes[0].type, ui::MB_OKCANCEL | ui::MB_ICONWARNING);
        ASSERT_TRUE(rig.WaitFor([&] { return rig.boxes.size() == 2 && rig.Idle(); }));
        // The sequence gives up only after its whole limit has passed on the clock.
        EXPECT_GT(rig.clock.now - begin, kStartAllLimitMs);
        EXPECT_EQ(rig.boxes[1].text, Text(L"IDD_PREVIEW_SRV_PAGE") + Text(L"IDC_STR_START_TIMEOUT"));
        EXPECT_EQ(rig.boxes[1].type, ui::MB_OK | ui::MB_ICONWARNING);
    }
    // The master: OK only, nothing starts.
    {
        Rig rig([](Rig &r) { r.cannotInstall.insert(Service::Master); });
        ASSERT_TRUE(rig.WaitFor([&] { return rig.RowsAre(9, 1, 1); }));
        rig.dlg->OnStartAll();
        ASSERT_EQ(rig.boxes.size(), 1u);
        EXPECT_EQ(rig.boxes[0].text, Text(L"IDD_MASTER_SRV_PAGE") + Text(L"IDS_STR_UNINSTALL_RESTART"));
        EXPECT_EQ(rig.boxes[0].type, ui::MB_OK | ui::MB_ICONWARNING);
        // Checked without waiting: after the refusal no sequence was begun.
        EXPECT_TRUE(rig.Idle());
        EXPECT_TRUE(rig.CommandsAfterInstall().empty());
    }
}

TEST(MainDialog, AServiceThatNeverInitialisesStaysStartingUpAndTimesOut)
{
    Rig rig;
    rig.neverInitialised.insert(Service::GB28181);
    rig.Stopped();
    rig.dlg->OnStartAll();
    ASSERT_TRUE(rig.WaitFor([&] { return rig.boxes.size() == 1 && rig.Idle(); }));
    EXPECT_EQ(rig.boxes[0].text, Text(L"IDD_GB28181PLATFORM_SRV_PAGE") + Text(L"IDC_STR_START_TIMEOUT"));
    // The timeout is only reported. The two initialised services stay up, and GB28181 is left
    // running with init status "0".
    EXPECT_TRUE(rig.RowsAre(8, 8, 4));
    EXPECT_EQ(rig.dlg->StatusPage()->StateText(Service::GB28181)->GetText(), Text(L"IDS_STR_RUN_INITING"));
}

TEST(MainDialog, AStopThatNeverEndsTimesOutNamingTheFirstServiceStillUp)
{
    Rig rig;
    rig.Stopped();
    rig.dlg->OnStartAll();
    ASSERT_TRUE(rig.WaitFor([&] { return rig.RowsAre(8, 8, 8) && rig.Idle(); }));
    // Added only after the start has finished, so the services are up when the stop begins.
    rig.neverStop.insert(Service::Preview);
    rig.dlg->OnStopAll();
    ASSERT_TRUE(rig.WaitFor([&] { return rig.boxes.size() == 1 && rig.Idle(); }));
    // The master was never stopped before its dependant: it is named.
    EXPECT_EQ(rig.boxes[0].text, Text(L"IDD_MASTER_SRV_PAGE") + Text(L"IDC_STR_STOP_TIMEOUT"));
    // GB28181 has stopped, the preview hangs in stopping, and the master is still at 8 because its
    // stop waits for both.
    EXPECT_TRUE(rig.RowsAre(8, 3, 1));
}

TEST(MainDialog, StatusPageRequests)
{
    Rig rig;
    rig.Stopped();
    // The preview while the master only runs (4): refused with a message.
    rig.neverInitialised.insert(Service::Master);
    ui::SendMessage(rig.dlg.get(), WM_SRVMGR_START_MASTER, 0, 0);
    ASSERT_TRUE(rig.WaitFor([&] { return rig.RowsAre(4, 1, 1); }));
    rig.runner.issued.clear();
    QTest::mouseClick(rig.dlg->StatusPage()->Button(Service::Preview), Qt::LeftButton);
    ASSERT_EQ(rig.boxes.size(), 1u);
    EXPECT_EQ(rig.boxes[0].text, Text(L"IDS_STR_MASTER_NOT_RUN"));
    EXPECT_EQ(rig.boxes[0].type, ui::MB_OK | ui::MB_ICONWARNING);
    // Gives a wrongly queued start the chance to be posted before the list is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.runner.Commands().empty());

    // With the master initialised both dependants start from their rows; the
    // master's button then stops both dependants, then the master.
    {
        std::lock_guard<std::mutex> lock(rig.init.mutex);
        // Changes the init status by hand, as if the master had finished initialising; the poll
        // below makes the window see it.
        rig.init.values[Service::Master] = L"1";
    }
    rig.dlg->Controller().PollOnce();
    ASSERT_TRUE(rig.WaitFor([&] { return rig.RowsAre(8, 1, 1); }));
    QTest::mouseClick(rig.dlg->StatusPage()->Button(Service::Preview), Qt::LeftButton);
    QTest::mouseClick(rig.dlg->StatusPage()->Button(Service::GB28181), Qt::LeftButton);
    ASSERT_TRUE(rig.WaitFor([&] { return rig.RowsAre(8, 8, 8); }));
    QTest::mouseClick(rig.dlg->StatusPage()->Button(Service::Master), Qt::LeftButton);
    ASSERT_TRUE(rig.WaitFor([&] { return rig.RowsAre(1, 1, 1); }));
    // The list was cleared after the master's own start, so it begins with the two dependants. The
    // single click on the master's button gives the last three commands.
    EXPECT_EQ(rig.runner.Commands(), (Cmds{{Service::Preview, Command::Start},
                                           {Service::GB28181, Command::Start},
                                           {Service::Preview, Command::Stop},
                                           {Service::GB28181, Command::Stop},
                                           {Service::Master, Command::Stop}}));
}

TEST(MainDialog, ExitWithServicesRunningAsksOnceStopsThemAndRemovesTheUnits)
{
    Rig rig;
    rig.Stopped();
    rig.dlg->OnStartAll();
    ASSERT_TRUE(rig.WaitFor([&] { return rig.RowsAre(8, 8, 8) && rig.Idle(); }));
    rig.runner.issued.clear();
    // The first stop is held so that a second exit arrives during it.
    std::promise<void> inStop, goOn;
    auto go = goOn.get_future().share();
    bool held = false;
    // The rig's own handler is kept and called after the hold, so the fake services still follow
    // the commands.
    auto follow = rig.runner.onRun;
    rig.runner.onRun = [&](Service s, Command c) {
        // Only the first command is held; the later ones pass straight through.
        if (!held) {
            held = true;
            inStop.set_value();
            // The runner holds its mutex during this wait, so the test must not call Commands()
            // before goOn is set, or both threads would wait for each other.
            go.wait();
        }
        follow(s, c);
    };
    rig.dlg->OnClose();
    ASSERT_EQ(rig.boxes.size(), 1u);
    EXPECT_EQ(rig.boxes[0].text, Text(L"IDC_STR_EXIT_QUEST"));
    EXPECT_EQ(rig.boxes[0].type, ui::MB_OKCANCEL | ui::MB_ICONWARNING);
    // Returns once the worker is inside the first stop, so the steps below surely fall into the
    // running exit.
    inStop.get_future().wait();
    // The stop's first command is held on the worker: the GUI thread still
    // answers a call queued to it.
    bool answered = false;
    QMetaObject::invokeMethod(rig.dlg.get(), [&] { answered = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(rig.WaitFor([&] { return answered; }));
    rig.dlg->close(); // during the stop: ignored
    rig.dlg->OnClose();
    // Still the one question: neither the close nor the second OnClose asked again or hid the
    // window.
    EXPECT_EQ(rig.boxes.size(), 1u);
    EXPECT_TRUE(rig.dlg->isVisible());
    goOn.set_value();
    ASSERT_TRUE(rig.WaitFor([&] { return rig.quit; }));
    EXPECT_FALSE(rig.dlg->isVisible());
    EXPECT_EQ(rig.boxes.size(), 1u);
    // All stops come before the first delete, and the master is last in both parts.
    EXPECT_EQ(rig.runner.Commands(), (Cmds{{Service::Preview, Command::Stop},
                                           {Service::GB28181, Command::Stop},
                                           {Service::Master, Command::Stop},
                                           {Service::GB28181, Command::Delete},
                                           {Service::Preview, Command::Delete},
                                           {Service::Master, Command::Delete}}));
}

TEST(MainDialog, ExitWithEverythingStoppedRemovesAtOnceAndCancelKeepsRunning)
{
    Rig rig;
    rig.Stopped();
    rig.answer = ui::IDCANCEL;
    rig.dlg->OnClose();
    EXPECT_EQ(rig.boxes.size(), 1u);
    EXPECT_TRUE(rig.dlg->isVisible());
    // Cancel must leave no trace of the exit, or the second OnClose below would be ignored as a
    // repeated one.
    EXPECT_FALSE(rig.dlg->Removing());
    rig.answer = ui::IDOK;
    rig.dlg->OnClose();
    // The window is gone as soon as OnClose returns, while the removal of the units may still be
    // running; quit comes after it.
    EXPECT_FALSE(rig.dlg->isVisible());
    ASSERT_TRUE(rig.WaitFor([&] { return rig.quit; }));
    // No stop is among the commands, since nothing was running.
    EXPECT_EQ(rig.CommandsAfterInstall(), (Cmds{{Service::GB28181, Command::Delete},
                                                {Service::Preview, Command::Delete},
                                                {Service::Master, Command::Delete}}));
}

TEST(MainDialog, WithoutATrayMinimiseMinimisesInsteadOfHiding)
{
    Rig rig;
    ASSERT_FALSE(CQSVServiceMgrDlg::TrayAvailable()) << "the offscreen platform has no tray";
    rig.dlg->showMinimized();
    QCoreApplication::processEvents();
    // A second pass takes up events that were posted while the first ones were handled.
    QCoreApplication::processEvents();
    // Qt counts a minimised window as visible and a hidden one as not, which tells the two
    // outcomes apart.
    EXPECT_TRUE(rig.dlg->isVisible());
}

TEST(TrayIcon, ActivationsReachTheListenerAndTheTipIsCut)
{
    StartUi();
    struct Listener : tavek::ITrayIconDelegate {
        std::vector<std::string> seen;
        void OnLButtonUp() override { seen.push_back("up"); }
        void OnLButtonDblClk() override { seen.push_back("double"); }
        void OnRButtonUp() override { seen.push_back("right"); }
    } listener;
    tavek::TrayIcon tray;
    ASSERT_TRUE(tray.Create(&listener, L"QSV_ServiceMgrIcon"));
    tray.Activate(QSystemTrayIcon::Trigger);
    tray.Activate(QSystemTrayIcon::DoubleClick);
    tray.Activate(QSystemTrayIcon::Context);
    // A middle click has no listener method, so it must leave no entry: four activations give
    // three.
    tray.Activate(QSystemTrayIcon::MiddleClick);
    EXPECT_EQ(listener.seen, (std::vector<std::string>{"up", "double", "right"}));
    // 200 characters are more than a tip may have, so the stored tip must be cut to exactly
    // kMaxTip.
    tray.SetIcon(QIcon(), std::wstring(200, L'x'));
    EXPECT_EQ(tray.Tip().size(), tavek::TrayIcon::kMaxTip);
}

TEST(MainDialog, TheTrayMenuOpensTheWindowAndItsExitAsksLikeTheCloseBox)
{
    Rig rig;
    rig.Stopped();
    rig.dlg->hide();
    rig.dlg->OnLButtonDblClk();
    EXPECT_TRUE(rig.dlg->isVisible());

    // The menu: "Open" first and the default item, then "Exit"; choosing
    // Exit asks the exit question.
    rig.answer = ui::IDCANCEL;
    std::vector<QString> texts;
    bool openIsDefault = false;
    // Queued before the menu is opened, because the menu may run its own event loop inside
    // OnRButtonUp; the timer then fires while the menu is up.
    QTimer::singleShot(0, rig.dlg.get(), [&] {
        QMenu *menu = rig.dlg->LastTrayMenu()->Menu();
        for (QAction *a : menu->actions())
            texts.push_back(a->text());
        openIsDefault = !menu->actions().isEmpty() && menu->defaultAction() == menu->actions().first();
        // at(1) needs a second entry; with another count the comparison of the texts below fails
        // instead.
        if (menu->actions().size() == 2) {
            menu->setActiveAction(menu->actions().at(1));
            QTest::keyClick(menu, Qt::Key_Return); // chosen as a user chooses it
        }
        // Closes a menu that the key did not close, so that its loop ends and the test can report
        // the failure instead of hanging.
        if (menu->isVisible())
            menu->close();
    });
    rig.dlg->OnRButtonUp();
    ASSERT_TRUE(rig.WaitFor([&] { return !rig.boxes.empty(); }));
    EXPECT_EQ(texts, (std::vector<QString>{QText(L"IDC_TRAY_MENU_OPEN"), QText(L"IDC_TRAY_MENU_EXIT")}));
    EXPECT_TRUE(openIsDefault);
    EXPECT_EQ(rig.boxes[0].text, Text(L"IDC_STR_EXIT_QUEST"));
    EXPECT_TRUE(rig.dlg->isVisible()); // answered Cancel

    // The tray's commands as window messages.
    rig.dlg->hide();
    // The command message must do the same as the double click on the icon.
    ui::SendMessage(rig.dlg.get(), ui::WM_COMMAND, CQSVServiceMgrDlg::kTrayOpen, 0);
    EXPECT_TRUE(rig.dlg->isVisible());
    ui::SendMessage(rig.dlg.get(), ui::WM_COMMAND, CQSVServiceMgrDlg::kTrayExit, 0);
    // The first box came from the menu's Exit and the second from this message; both were answered
    // with Cancel.
    EXPECT_EQ(rig.boxes.size(), 2u);
}
