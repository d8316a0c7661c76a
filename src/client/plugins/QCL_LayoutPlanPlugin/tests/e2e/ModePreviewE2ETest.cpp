// The wall-mode preview against the real master loading the recording fake
// processor driver, whose model the master's setting
// "EnableProcessorModePreview" names: a wall of two units on that processor
// and a mode of two windows on it. The client core is logged in as the
// administrator; the fake driver writes its calls to a file the test reads.
#include "ConnectWatch.h"
#include "master_client.h"
#include "SecondClientWindows.h"
#include "CoreWallFixture.h"

#include "MasterFixture.h"
#include "e2e_demo_wall.h"

#include "DemoDevices.h"
#include "UiTestSupport.h"

#include "WallViewTestHost.h"

#include "execute/ModePlugin.h"
#include "pane/ModeDlg.h"
#include "pane/ModeModule.h"
#include "preview/WallModeDlg.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_SoftwareUI/ErrorDlg.h>

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/ProcessorDisplays.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTabBar>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace mode_e2e {
// The event loop run until done() holds (ModePaneE2ETest.cpp).
bool Spin(const std::function<bool()> &done, int timeoutMs);
} // namespace mode_e2e

namespace preview_e2e {

// Adds a default limit of 15 seconds to the shared helper. The result says whether the condition
// came to hold in time, so a test wraps the call in an assertion instead of carrying on after a
// timeout.
bool Spin(const std::function<bool()> &done, int timeoutMs = 15000) { return mode_e2e::Spin(done, timeoutMs); }

using namespace modeplugin;
namespace fs = std::filesystem;

// The ids under which SetUp stores the demo records. The tests look the records up again by the
// same ids, and the processor, wall, signals and mode refer to one another through them.
const wchar_t *kProc = L"RT_PROCESSOR.fake-1";
const wchar_t *kWall = L"RT_WALL.fake";
const wchar_t *kSignal = L"RT_SIGNAL.fake-in";
const wchar_t *kSecondSignal = L"RT_SIGNAL.fake-in2";
const wchar_t *kMode = L"RT_MODE.fake-m";

// Gives each test a master process of its own, a logged-in client core and a stored set of
// signals, processor, wall and mode. A test then opens the preview dialog, drives it, and compares
// two views of what happened: the dialog's own state and the lines the driver wrote to the call
// log. The two change in different processes, so each is waited for separately.
class ModePreviewE2E : public ::testing::Test, protected e2e::ConnectWatch {
protected:
    void SetUp() override
    {
        // By default a write to a socket whose other end has gone ends the whole process. With the
        // signal ignored the write fails with an error instead, so a master that dies makes one
        // test fail rather than stop the run.
        std::signal(SIGPIPE, SIG_IGN);
        uitest::App();
        InitTVKExplorerHelper();
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        // The path has to be in the environment before the master is started, because a process
        // takes over its environment at its start. Setting it later would leave the driver without
        // a log, and the waits on Calls() would run out.
        callLog = master.dir.path() / "driver_calls.txt";
        ::setenv("FAKE_DRIVER_CALL_LOG", callLog.c_str(), 1);
        // The processor description and the driver file copied next both use the base name
        // QSV_Fake, and both have to be in the master's directory before it starts.
        e2e::WriteProcessorXml(master.dir.path(), "QSV_Fake.dll");
        fs::copy_file(fs::path(FAKE_DRIVERS) / "fake_driver_full.so", master.dir.path() / "QSV_Fake.so",
                      fs::copy_options::overwrite_existing);
        // The preview setting lists one model, FAKE MODEL. The processor record below carries
        // exactly this text, and the last test depends on OTHER MODEL not being listed here.
        ASSERT_TRUE(master.Start("<item oid=\"ShowWndDelay\" value=\"100\"/>"
                                 "<item oid=\"EnableProcessorModePreview\"><device>"
                                 "<item oid=\"FAKE MODEL\" value=\"true\"/></device></item>"))
            << (master.service ? master.service->Output() : "");
        // The reset comes before the connection is set up, so that the wait below answers to this
        // connection and not to one left from an earlier test.
        ResetConnectStatus();
        InitConnection(&ConnectWatch::OnConnect, 0);
        // Only handed to the connect call; the assertion goes by the returned result and not by
        // this variable.
        unsigned status = 99;
        ASSERT_EQ(plexa::protocol::ResultStatus(Connect2Server(&status, L"127.0.0.1:" + std::to_wstring(master.port), 8989)),
                  0u);
        // A connect call that returned success is not taken as enough: the login is sent only once
        // the connect callback has come, for which 20 seconds are allowed.
        ASSERT_TRUE(WaitConnectCallback(20000));
        MASTER_SYSTEM_INFO reply;
        ASSERT_EQ(Login2Server(e2e::kAdmin, e2e::kAdminPwd, L"e2e", &reply), e2e::Master(0));
        // As the client program does once its main window exists.
        InitTVKSysOption();
        auto processor = demo::ProcessorRecord(kProc, kSignal, 1);
        // Must equal the model named in the master's setting, or IsSupportModePreview would not
        // hold for kWall and no live preview would start.
        processor->model = L"FAKE MODEL";
        processor->ctrlstring = L"tcp://127.0.0.1:1";
        // A second signal on input 6, dropped onto a previewed window.
        SPATH_INPUT_DYNAMIC second;
        // One past the input of the first signal, so the two signals do not share a logical number
        // on the processor.
        second.logicno = demo::kInput + 1;
        second.support = {demo::kSignalOutput};
        // Ties the input to the second signal by id. Without this link the processor record would
        // not say where that signal comes in.
        second.headwater.push_back(SPATH_HEADWATER{kSecondSignal, RT_SIGNAL, -1});
        processor->inport.push_back(second);
        const TVK_RES_TYPE signalType = RT_SIGNAL;
        std::wstring added;
        // The second signal is stored before the processor, whose new input already refers to it.
        ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {demo::SignalRecord(kSecondSignal, L"Second camera")}, added,
                                   e2e::kE2eWaitMs),
                  e2e::Master(0));
        ASSERT_EQ(e2e::AddWallDevices(demo::SignalRecord(kSignal), processor, demo::WallRecord(kWall, kProc)),
                  e2e::Master(0));
        const TVK_RES_TYPE type = RT_MODE;
        std::wstring end;
        // The mode goes in last, since it names both the wall and the signal stored above.
        ASSERT_EQ(AddResourceSTL_s(&type, L"", {demo::ModeRecord(kMode, kWall, kSignal, L"Previewed")}, end,
                                   e2e::kE2eWaitMs),
                  e2e::Master(0));
    }
    void TearDown() override
    {
        // The host exists only in tests that called StartPane. The module is stopped first because
        // it was given a raw pointer to the host as its main window; destroying the host first
        // would leave that pointer dangling.
        if (host) {
            CModeModule::Instance().Stop();
            host.reset();
        }
        // The master's output is printed for failed tests alone, while the process object that
        // holds it still exists.
        if (HasFailure() && master.service)
            std::printf("master output:\n%s\n", master.service->Output().c_str());
        ::unsetenv("FAKE_DRIVER_CALL_LOG");
        // Undoes SetUp in reverse: the connection is taken down before the helper library it was
        // set up on.
        UnitConnection();
        UninitTVKExplorerHelper();
    }
    // Reads the log from the start at each call, so a condition polled by Spin sees lines added
    // since the last look. Lines come back in file order, which makes back() the latest call and
    // size() a counter that only grows as the driver appends. A file that does not exist yet gives
    // an empty list.
    std::vector<std::string> Calls(const std::string &prefix) const
    {
        std::vector<std::string> out;
        std::ifstream in(callLog);
        // rfind with position 0 can match only at the start of the line, so a line that merely
        // mentions the prefix further on is not counted.
        for (std::string line; std::getline(in, line);)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
    // Gives null until the client's local store holds the mode. A successful add does not by
    // itself prove that, so the tests poll this before they hand the result to a dialog.
    std::shared_ptr<TVK_RESOURCE> StoredMode()
    {
        std::shared_ptr<TVK_RESOURCE> found;
        FindLocalResourceDetailByID(RT_MODE, kMode, found);
        return found;
    }
    // The plug-in started in process on the wall-view test host: its pane
    // routes the windows the master opens for a preview to the preview window.
    void StartPane()
    {
        // The host has to exist before the module starts, since its address goes into the start
        // information.
        host = std::make_unique<WallViewTestHost>();
        EXPLORER_HOST_INFO info;
        info.mainWnd = host.get();
        ASSERT_EQ(CModeModule::Instance().Start(&info), 1);
        MONITOR_EVENT e;
        e.event = &EVENT_MAIN_WND_CREATED;
        // The test raises the main-window event itself and then waits for the pane. Code that uses
        // Pane() must come after this wait, as the pointer may still be null before it.
        InvokeTVKEvent(&e);
        ASSERT_TRUE(Spin([&] { return CModeModule::Instance().Pane() != nullptr; }));
        host->show();
    }
    // The second signal as the signal tree drags it, once the store holds it.
    static std::unique_ptr<CResourceDragData> SecondSignalDrag()
    {
        const std::uint32_t format = GetDragDropFormatFromHelper(
            GUID{0xE4274356, 0x8E7A, 0x40BC, {0x8B, 0x97, 0x4C, 0x95, 0x4E, 0x59, 0x4E, 0xFE}});
        std::shared_ptr<TVK_RESOURCE> second;
        // A timeout gives a null result instead of an assertion, since this function returns a
        // value; the callers assert on the pointer.
        if (!Spin([&] { return FindLocalResourceByID(RT_SIGNAL, kSecondSignal, second) && second; }))
            return nullptr;
        // The payload carries the stored record itself in a one-element list, under the format
        // number obtained from the GUID above.
        return std::make_unique<CResourceDragData>(
            format, RT_SIGNAL, std::make_shared<const CResourceDragData::List>(CResourceDragData::List{second}));
    }
    // A point on the mode's second window, the one on the wall's second unit.
    static QPoint OnSecondWindow(const WallDrawing &d)
    {
        // One and a half cells to the right and half a cell down, the middle of the second cell in
        // the top row. With cells of 200 by 100 pixels that is the wall's corner plus (300, 50).
        return d.wall.topLeft() + QPoint(d.cellWidth + d.cellWidth / 2, d.cellHeight / 2);
    }
    // Declared first and therefore destroyed last, after the host and the log path that points
    // into its directory.
    e2e::MasterProcess master;
    fs::path callLog;
    std::unique_ptr<WallViewTestHost> host;
};

// Runs two previews one after the other, each in a block of its own so that the first dialog is
// destroyed before the second opens. Both endings reach the driver as a ModePreview call and
// differ in the bApply value: 1 after applying, 0 after cancelling.
TEST_F(ModePreviewE2E, ThePreviewStartsOnTheDriverAndIsAppliedOrCancelled)
{
    ASSERT_TRUE(Spin([&] { return StoredMode() != nullptr; }));
    ASSERT_TRUE(IsSupportModePreview(kWall)) << "the master answers the preview models";
    {
        CWallModeDlg dlg(StoredMode(), kMode, CWallModeDlg::kLivePreview, nullptr);
        dlg.SetShowProgress(false);
        dlg.show();
        // Being idle alone could also describe a dialog that has not begun, so the wait asks for a
        // running preview as well. One tab stands for the mode's single wall.
        ASSERT_TRUE(Spin([&] { return dlg.TabCount() == 1 && !dlg.Busy() && dlg.PreviewRunning(); }));
        EXPECT_TRUE(dlg.ApplyButton()->isEnabled());
        // The dialog's state and the driver's log change in different processes, so the first line
        // is waited for separately before back() is used; back() on an empty list would be
        // undefined.
        ASSERT_TRUE(Spin([&] { return !Calls("ModePreview").empty(); }));
        EXPECT_NE(Calls("ModePreview").back().find("winOperType=1"), std::string::npos) << Calls("ModePreview").back();
        // Taken before the request is sent. If the log holds one start line, before is 1, and only
        // a second line ends the wait, so back() then shows the apply and not the earlier start.
        const std::size_t before = Calls("ModePreview").size();
        dlg.ApplyPreview();
        ASSERT_TRUE(Spin([&] { return !dlg.Busy() && Calls("ModePreview").size() > before; }));
        EXPECT_NE(Calls("ModePreview").back().find("bApply=1"), std::string::npos) << Calls("ModePreview").back();
    }
    {
        CWallModeDlg dlg(StoredMode(), kMode, CWallModeDlg::kLivePreview, nullptr);
        dlg.SetShowProgress(false);
        dlg.show();
        ASSERT_TRUE(Spin([&] { return !dlg.Busy() && dlg.PreviewRunning(); }));
        const std::size_t before = Calls("ModePreview").size();
        dlg.CancelPreviewAndClose();
        // The dialog is a local object and outlives its closing, so its state can still be polled
        // while the cancel is on its way.
        ASSERT_TRUE(Spin([&] { return !dlg.Busy() && Calls("ModePreview").size() > before; }));
        EXPECT_NE(Calls("ModePreview").back().find("bApply=0"), std::string::npos) << Calls("ModePreview").back();
    }
}


// Counts the window error dialogs now on screen. Hidden ones are left out, so a dialog that exists
// but is not shown does not make a test fail.
int WindowResultBoxes()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        n += w->isVisible() && qobject_cast<CWndErrorDlg *>(w) ? 1 : 0;
    return n;
}

// Goes through the plug-in's pane instead of a dialog built by the test, because the window ids
// arrive as pushes and the pane is what passes them on. A drop is then made on a window whose id
// is known.
TEST_F(ModePreviewE2E, ThePushedPreviewWindowsGetTheirIdsAndADroppedSignalGoesToTheMaster)
{
    ASSERT_TRUE(Spin([&] { return StoredMode() != nullptr; }));
    // The preview's windows come as pushes: the message session first.
    std::vector<std::unique_ptr<qsvtest::MasterClient>> probes;
    // The vector keeps the probing clients until the test ends. The lambda fits Spin to the
    // expected signature by dropping its result.
    ASSERT_NO_FATAL_FAILURE(e2e::ProbeUntilPushesArrive(
        master.port, probes, [](const std::function<bool()> &done, int ms) { Spin(done, ms); }));
    ASSERT_NO_FATAL_FAILURE(StartPane());
    CModeModule::Instance().Pane()->OpenModePreview(StoredMode(), CWallModeDlg::kLivePreview);
    // The pane creates this dialog, so the test only borrows the pointer and never deletes it.
    CWallModeDlg *dlg = CModeDlg::CurrentPreview();
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(Spin([&] { return !dlg->Busy() && dlg->PreviewRunning(); }));
    // The master opens the preview's windows and pushes them; the pane hands
    // them to the preview, which matches them by rectangle.
    ASSERT_TRUE(Spin([&] {
        // An id of 0 means the window has not been matched with a pushed one yet. Both must have
        // one before the drop, and the check after this makes sure that they did not get the same
        // id.
        const auto &w = dlg->PreviewWindows();
        return w.size() == 2 && w[0].id != 0 && w[1].id != 0;
    })) << "both previewed windows get the ids the master gave them";
    EXPECT_NE(dlg->PreviewWindows()[0].id, dlg->PreviewWindows()[1].id);

    const std::unique_ptr<CResourceDragData> signal = SecondSignalDrag();
    ASSERT_TRUE(signal);
    // The processor is asked to show the new signal, in place or in a new
    // window that takes the old one's place.
    auto shows = [&] { return Calls("ReplaceProcessorWnd").size() + Calls("CreateProcessorWnd").size(); };
    const std::size_t showsBefore = shows();
    // The id and the call count are stored before the drop, as the checks below compare against
    // the state at this moment.
    const std::uint32_t previewedId = dlg->PreviewWindows()[1].id;
    // A true result means only that the drop was accepted. The replacement itself is finished
    // later, so its effect is waited for next.
    ASSERT_TRUE(dlg->DropSignal(signal.get(), OnSecondWindow(dlg->Drawing())));
    // The master takes the replacement of a window of the running preview:
    // no result box, and the window names the dropped signal.
    ASSERT_TRUE(Spin([&] { return !dlg->Busy() && dlg->PreviewWindows()[1].signalName == L"Second camera"; }))
        << "window results shown: " << WindowResultBoxes();
    EXPECT_EQ(WindowResultBoxes(), 0);
    EXPECT_GT(shows(), showsBefore);
    EXPECT_EQ(dlg->PreviewWindows()[1].id, previewedId) << "the window keeps its id";
    EXPECT_NE(dlg->PreviewWindows()[0].signalName, L"Second camera") << "the other window keeps its signal";
    // Replacing a signal must not end the preview, which the cancel below still needs.
    EXPECT_TRUE(dlg->PreviewRunning());

    const std::size_t before = Calls("ModePreview").size();
    dlg->CancelPreviewAndClose();
    ASSERT_TRUE(Spin([&] { return !dlg->Busy() && Calls("ModePreview").size() > before; }));
    EXPECT_NE(Calls("ModePreview").back().find("bApply=0"), std::string::npos) << Calls("ModePreview").back();
}

// Another operator's preview holds the wall: the master refuses this
// client's start (answering 1, its 0x4006 going to the user log only), so the
// dialog runs no preview and refuses drops, even onto a window the master
// opened for the other preview.
TEST_F(ModePreviewE2E, AStartRefusedForAnotherPreviewLeavesDropsRefused)
{
    ASSERT_TRUE(Spin([&] { return StoredMode() != nullptr; }));
    // A protocol client with its own session, separate from the client core logged in by SetUp.
    // The master therefore sees two operators.
    qsvtest::MasterClient second;
    ASSERT_TRUE(second.Connect(master.port));
    ASSERT_EQ(second.Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status, qsvtest::Master(0));
    const std::string mode = QString::fromWCharArray(kMode).toStdString();
    const std::string wall = QString::fromWCharArray(kWall).toStdString();
    // The start names the mode as oid and the wall, followed by a comma, as value: here
    // RT_MODE.fake-m and "RT_WALL.fake,".
    ASSERT_TRUE(e2e::SendRecordItemFromSecond(second, 0x3029, [&](pugi::xml_node item) {
        item.append_attribute("oid") = mode.c_str();
        item.append_attribute("value") = (wall + ",").c_str();
    })) << "the other client's preview starts";
    std::list<TVK_WINDOW> previewed;
    ASSERT_TRUE(Spin([&] {
        std::list<TVK_WINDOW> live;
        // Emptied on every poll. Without this, two polls that each found one window would add up
        // to two and end the wait too early.
        previewed.clear();
        // A failed listing counts as not ready and is tried again until the time runs out.
        if (EnumWallWndSTL(kWall, live, 0, e2e::kE2eWaitMs) != e2e::Master(0))
            return false;
        for (const TVK_WINDOW &w : live)
            if (w.ModePreviewWinType)
                previewed.push_back(w);
        return previewed.size() == 2;
    })) << "the master opens the other preview's two windows";
    // Already includes the other client's start, so any later growth would come from this client's
    // refused one.
    const std::size_t startsBefore = Calls("ModePreview").size();
    auto shows = [&] { return Calls("ReplaceProcessorWnd").size() + Calls("CreateProcessorWnd").size(); };
    const std::size_t showsBefore = shows();
    {
        CWallModeDlg dlg(StoredMode(), kMode, CWallModeDlg::kLivePreview, nullptr);
        dlg.SetShowProgress(false);
        dlg.show();
        ASSERT_EQ(dlg.TabCount(), 1);
        // The start goes out after the first paint, its windows listed first;
        // an idle worker then means its answer is in.
        ASSERT_TRUE(Spin([&] { return dlg.PreviewWindows().size() == 2 && !dlg.Busy(); }));
        EXPECT_FALSE(dlg.PreviewRunning()) << "the refused start runs no preview";
        EXPECT_EQ(Calls("ModePreview").size(), startsBefore) << "the refused start reaches no processor";
        // The other preview's windows as the pane hands pushed ones over: the
        // dialog's windows get ids, so only the refused start stops the drop.
        for (const TVK_WINDOW &w : previewed)
            dlg.OnModeWndOpenReplace(w);
        // Guards the meaning of the drop check: with an id of 0 the drop might be refused for the
        // missing id and not for the refused start.
        ASSERT_NE(dlg.PreviewWindows()[1].id, 0);

        const std::unique_ptr<CResourceDragData> signal = SecondSignalDrag();
        ASSERT_TRUE(signal);
        EXPECT_FALSE(dlg.DropSignal(signal.get(), OnSecondWindow(dlg.Drawing())));
        // Waits until the worker is idle, so that a request wrongly sent by the drop would have
        // been dealt with before the calls are counted.
        ASSERT_TRUE(Spin([&] { return !dlg.Busy(); }));
        EXPECT_EQ(shows(), showsBefore) << "no window replaced on the processor";
        EXPECT_EQ(WindowResultBoxes(), 0);
        EXPECT_NE(dlg.PreviewWindows()[1].signalName, L"Second camera");
    }
    // The other client's preview ends.
    const std::size_t ends = Calls("ModePreview").size();
    // The end request is keyed by the wall, not by the mode, and its value 0 shows up at the
    // driver as bApply=0.
    ASSERT_TRUE(e2e::SendRecordItemFromSecond(second, 0x3028, [&](pugi::xml_node item) {
        item.append_attribute("oid") = wall.c_str();
        item.append_attribute("value") = "0";
    }));
    ASSERT_TRUE(Spin([&] { return Calls("ModePreview").size() > ends; }));
    EXPECT_NE(Calls("ModePreview").back().find("bApply=0"), std::string::npos) << Calls("ModePreview").back();
}

// Uses one mode that spans two walls, which gives the dialog two tabs. Changing the tab has to end
// the preview on the first wall before the second one starts, and the order of the log lines shows
// it.
TEST_F(ModePreviewE2E, ATabChangeCancelsOnTheOldWallAndStartsOnTheNewOne)
{
    // The second wall sits on the same processor, so it supports the preview too and its calls
    // land in the same log.
    const wchar_t *kSecondWall = L"RT_WALL.fake2";
    const TVK_RES_TYPE wallType = RT_WALL, modeType = RT_MODE;
    std::wstring end;
    ASSERT_EQ(AddResourceSTL_s(&wallType, L"", {demo::WallRecord(kSecondWall, kProc, L"Second wall")}, end,
                               e2e::kE2eWaitMs),
              e2e::Master(0));
    auto mode = demo::ModeRecord(L"RT_MODE.fake-two", kWall, kSignal, L"Two walls");
    SLAVE_MODE slave;
    slave.wallid = kSecondWall;
    // The windows are taken from a throwaway record built for the second wall; its empty id is
    // never stored.
    slave.windows = demo::ModeRecord(L"", kSecondWall, kSignal)->windows;
    mode->slaveModes.push_back(slave);
    ASSERT_EQ(AddResourceSTL_s(&modeType, L"", {mode}, end, e2e::kE2eWaitMs), e2e::Master(0));
    std::shared_ptr<TVK_RESOURCE> stored;
    ASSERT_TRUE(Spin([&] { return FindLocalResourceDetailByID(RT_MODE, L"RT_MODE.fake-two", stored) && stored; }));
    CWallModeDlg dlg(stored, stored->oid, CWallModeDlg::kLivePreview, nullptr);
    dlg.SetShowProgress(false);
    dlg.show();
    ASSERT_EQ(dlg.TabCount(), 2);
    ASSERT_TRUE(Spin([&] { return !dlg.Busy() && dlg.PreviewRunning() && !Calls("ModePreview").empty(); }));
    const std::size_t before = Calls("ModePreview").size();
    dlg.Tabs()->setCurrentIndex(1);
    // Waits for two more lines, as the state after the cancel alone would be too early. With one
    // line logged before, calls[1] is the cancel and calls.back() the new start.
    ASSERT_TRUE(Spin([&] { return !dlg.Busy() && dlg.PreviewRunning() && Calls("ModePreview").size() >= before + 2; }))
        << "one cancel on the old wall, one start on the new";
    const auto calls = Calls("ModePreview");
    EXPECT_NE(calls[before].find("bApply=0"), std::string::npos) << calls[before];
    EXPECT_NE(calls.back().find("winOperType=1"), std::string::npos) << calls.back();
    const std::size_t last = Calls("ModePreview").size();
    dlg.CancelPreviewAndClose();
    ASSERT_TRUE(Spin([&] { return !dlg.Busy() && Calls("ModePreview").size() > last; }));
}

// The counterpart to the tests above: the dialog still opens and draws the wall, but starts
// nothing and offers neither apply nor cancel.
TEST_F(ModePreviewE2E, AWallOfAProcessorWithoutPreviewIsDrawnWithoutOne)
{
    // A processor of a model the master's setting does not name.
    auto other = demo::ProcessorRecord(L"RT_PROCESSOR.other", kSignal, 1, L"Other processor");
    other->model = L"OTHER MODEL";
    other->ctrlstring = L"tcp://127.0.0.1:1";
    const TVK_RES_TYPE processorType = RT_PROCESSOR, wallType = RT_WALL, modeType = RT_MODE;
    std::wstring end;
    ASSERT_EQ(AddResourceSTL_s(&processorType, L"", {other}, end, e2e::kE2eWaitMs), e2e::Master(0));
    ASSERT_EQ(AddResourceSTL_s(&wallType, L"", {demo::WallRecord(L"RT_WALL.other", L"RT_PROCESSOR.other", L"Other wall")},
                               end, e2e::kE2eWaitMs),
              e2e::Master(0));
    ASSERT_EQ(AddResourceSTL_s(&modeType, L"", {demo::ModeRecord(L"RT_MODE.other", L"RT_WALL.other", kSignal, L"O")},
                               end, e2e::kE2eWaitMs),
              e2e::Master(0));
    std::shared_ptr<TVK_RESOURCE> stored;
    ASSERT_TRUE(Spin([&] { return FindLocalResourceDetailByID(RT_MODE, L"RT_MODE.other", stored) && stored; }));
    std::shared_ptr<TVK_RESOURCE> wall;
    // The wall is awaited in the local store first, so that the false answer below concerns a
    // known wall and not one that has yet to arrive.
    ASSERT_TRUE(Spin([&] { return FindLocalResourceByID(RT_WALL, L"RT_WALL.other", wall) && wall; }));
    EXPECT_FALSE(IsSupportModePreview(L"RT_WALL.other"));
    const std::size_t before = Calls("ModePreview").size();
    CWallModeDlg dlg(stored, stored->oid, CWallModeDlg::kLivePreview, nullptr);
    dlg.SetShowProgress(false);
    dlg.show();
    ASSERT_EQ(dlg.TabCount(), 1);
    ASSERT_TRUE(Spin([&] { return !dlg.Busy(); }));
    EXPECT_FALSE(dlg.PreviewRunning());
    EXPECT_FALSE(dlg.ApplyButton()->isEnabled());
    EXPECT_FALSE(dlg.CancelButton()->isEnabled());
    // An empty drawing would also show no preview, so this makes sure that the dialog did lay out
    // the wall.
    EXPECT_FALSE(dlg.Drawing().wall.isEmpty()) << "the wall is drawn";
    EXPECT_EQ(Calls("ModePreview").size(), before) << "no preview started";
}

} // namespace preview_e2e
