// The run-information window in process against the fake master: the tile
// runs it modally with the window tab selected and the close button shown
// (hidden with the device tab); the window tab lists the wall's windows
// from 0x3005 and follows the pushed opens, closes and replacements through
// the module's listeners; closing asks when "optconfig.xml" says so and
// sends one 0x3003 with the handles the operator may close; a locked window
// stays with only the locked text; a refused close shows the per-window
// result window; an operator of column 0 closes only there and reads the
// reasons; after the stop no event reaches the window.
#include "RunInfoTestSupport.h"
#include "WmStacking.h"

#include <QCL_PlexaExplorerHelper/ResultTexts.h>

#include "dialog/RunInfoModule.h"
#include "lists/DlgDevList.h"
#include "lists/DlgWndList.h"

#include <QCL_PlexaExplorerHelper/XmlUI.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/MFCListCtrl.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/TabCtrlStyle.h>
#include <MsgBoxCapture.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <plexa_os/AtomicFile.h>

#include <QFontMetrics>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <QLabel>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace runinfotest;
using namespace ommgr;

namespace {

std::vector<std::wstring> RowTexts(const CDlgWndList &list, int column)
{
    std::vector<std::wstring> out;
    for (int r = 0; r < list.List()->GetItemCount(); ++r)
        out.push_back(list.List()->GetItemText(r, column));
    return out;
}

// A pushed window message as the client core raises it: on a thread of its own.
void Raise(const GUID &event, TVKMSG_LIST list)
{
    std::thread t([&] { InvokeTVKEvent2(&event, &list, nullptr); });
    t.join();
}

std::shared_ptr<MSG_OPEN_WND> Opened(const std::wstring &wall, const std::shared_ptr<TVK_WINDOW> &w)
{
    auto m = std::make_shared<MSG_OPEN_WND>();
    m->oid = wall;
    m->window = w;
    return m;
}

std::shared_ptr<MSG_CLOSE_WND> Closed(const std::wstring &wall, std::uint32_t handle)
{
    auto m = std::make_shared<MSG_CLOSE_WND>();
    m->oid = wall;
    m->handle = handle;
    return m;
}

class RunInfoDialog : public RunInfoFixture {
protected:
    void SetUp() override
    {
        RunInfoFixture::SetUp();
        CRunInfoModule::Instance().State() = CRunInfoState{};
        SetWindows(kWall, {WallWindow(3, L"Camera 3", 0, 1920), WallWindow(1, L"Camera 1", 1920, 1920),
                           WallWindow(2, L"Locked", 0, 960, 0x40)});
        std::string pattern = (std::filesystem::temp_directory_path() / "runinfo-opt-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        CRunInfoModule::Instance().SetOpenDialog(nullptr);
        CRunInfoModule::Instance().Stop();
        shown.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        RunInfoFixture::TearDown();
    }
    // The window shown as the module's open one, its first rows read.
    // (It lives until the test's end, after the module forgot it.)
    CRunInfoMgrDlg *Open(int rows)
    {
        shown = std::make_unique<CRunInfoMgrDlg>(CRunInfoModule::Instance().State());
        CRunInfoMgrDlg *dialog = shown.get();
        CRunInfoModule::Instance().SetOpenDialog(dialog);
        dialog->show();
        EXPECT_TRUE(SpinUntil([&] { return !dialog->Busy() && dialog->WindowTab()->List()->GetItemCount() == rows; }));
        return dialog;
    }
    void Select(CRunInfoMgrDlg &dialog, std::initializer_list<std::uint32_t> handles)
    {
        CSUIListCtrl *list = dialog.WindowTab()->List();
        for (int r = 0; r < list->GetItemCount(); ++r) {
            const bool chosen = std::find(handles.begin(), handles.end(), list->GetItemData(r)) != handles.end();
            list->SetItemState(r, chosen ? ui::LVIS_SELECTED : 0, ui::LVIS_SELECTED);
        }
    }
    // "optconfig.xml" with the close-window tip on or off.
    std::function<bool()> OptConfig(bool ask)
    {
        const auto file = dir / "optconfig.xml";
        EXPECT_TRUE(plexa::os::WriteFileAtomic(
            file, std::string("<?xml version=\"1.0\"?><xml_ui><param><item oid=\"WALLBool_CloseWnd\" value=\"") +
                      (ask ? "true" : "false") + "\"/></param></xml_ui>"));
        return [file] { return GetCloseWindowTipFromFile(file); };
    }
    // Presses the close button and waits for the outcome.
    void PressClose(CRunInfoMgrDlg &dialog)
    {
        QSignalSpy done(&dialog, &CRunInfoMgrDlg::ClosingDone);
        dialog.CloseButton()->click();
        ASSERT_TRUE(SpinUntil([&] { return done.count() == 1 && !dialog.Busy(); }));
    }
    std::filesystem::path dir;
    std::unique_ptr<CRunInfoMgrDlg> shown;
};

TEST_F(RunInfoDialog, TheTileRunsItModallyWithTheWindowTabAndTheTabsSwitch)
{
    CRunInfoModule &module = CRunInfoModule::Instance();
    ASSERT_EQ(module.Start(nullptr), 1);
    bool checked = false;
    module.beforeRun = [&](CRunInfoMgrDlg &dialog) {
        QTimer::singleShot(0, &dialog, [&] {
            EXPECT_TRUE(dialog.isModal());
            EXPECT_EQ(module.OpenDialog(), &dialog);
            EXPECT_TRUE(SpinUntil([&] { return !dialog.Busy() && dialog.WindowTab()->List()->GetItemCount() == 3; }));
            CSUITabCtrlComplex *tabs = dialog.Tabs();
            EXPECT_EQ(tabs->GetNumberTabs(), 2);
            EXPECT_EQ(tabs->GetTabWindow(tabs->GetSelectedTab()), dialog.WindowTab()) << "the window tab first";
            EXPECT_TRUE(dialog.CloseButton()->isVisible());
            tabs->SelectTab(tabs->GetTabHandleByIndex(1));
            EXPECT_EQ(tabs->GetTabWindow(tabs->GetSelectedTab()), dialog.DeviceTab());
            EXPECT_FALSE(dialog.CloseButton()->isVisible()) << "the device tab hides the button";
            tabs->SelectTab(tabs->GetTabHandleByIndex(0));
            EXPECT_TRUE(dialog.CloseButton()->isVisible());
            EXPECT_EQ(RowTexts(*dialog.WindowTab(), 0), (std::vector<std::wstring>{L"1", L"2", L"3"})) << "by handle";
            // The tab lists the current wall's windows, and says so.
            EXPECT_EQ(dialog.WallLine()->text(),
                      QStringLiteral("The windows of the wall \"Demo wall\", the wall view's current wall."));
            EXPECT_TRUE(dialog.WallLine()->isVisible());
            tabs->SelectTab(tabs->GetTabHandleByIndex(1));
            EXPECT_FALSE(dialog.WallLine()->isVisible()) << "the device tab lists every device";
            tabs->SelectTab(tabs->GetTabHandleByIndex(0));
            checked = true;
            dialog.reject();
        });
    };
    std::int32_t state = 0;
    CRunInfoModule::OnTileClick(kRunInfoCommand, &state, 0);
    module.beforeRun = nullptr;
    EXPECT_TRUE(checked);
    EXPECT_EQ(module.OpenDialog(), nullptr) << "closed: events are dropped";
    EXPECT_EQ(RequestsWithCode(0x3005).size(), 1u);
}

TEST_F(RunInfoDialog, PushedWindowsChangeTheRowsOfTheCurrentWallOnly)
{
    ASSERT_EQ(CRunInfoModule::Instance().Start(nullptr), 1);
    CRunInfoMgrDlg *dialog = Open(3);
    auto opened = WallWindow(9, L"New", 0, 100);
    opened->user.clear();
    Raise(EVENT_WND_OPENED, {Opened(kWall, opened)});
    Raise(EVENT_WND_OPENED, {Opened(kOtherWall, WallWindow(10, L"Elsewhere", 0, 100))});
    auto preview = WallWindow(11, L"Preview", 0, 100);
    preview->ModePreviewWinType = true;
    Raise(EVENT_WND_OPENED, {Opened(kWall, preview)});
    ASSERT_TRUE(SpinUntil([&] { return dialog->WindowTab()->List()->GetItemCount() == 4; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(RowTexts(*dialog->WindowTab(), 0), (std::vector<std::wstring>{L"1", L"2", L"3", L"9"}))
        << "appended; another wall's and a preview window get no row";
    auto replacing = WallWindow(3, L"Replaced", 0, 1920);
    auto replaced = std::make_shared<MSG_REPLACED_WND>();
    replaced->oid = kWall;
    replaced->window = replacing;
    Raise(EVENT_WND_REPLACED, {replaced});
    ASSERT_TRUE(SpinUntil([&] { return RowTexts(*dialog->WindowTab(), 1)[2] == L"Replaced"; }));
    Raise(EVENT_WND_CLOSED, {Closed(kWall, 1)});
    ASSERT_TRUE(SpinUntil([&] { return dialog->WindowTab()->List()->GetItemCount() == 3; }));
    EXPECT_EQ(RowTexts(*dialog->WindowTab(), 0), (std::vector<std::wstring>{L"2", L"3", L"9"}));
    EXPECT_EQ(CRunInfoModule::Instance().State().cache.Build(kOtherWall).size(), 1u) << "kept for that wall";
    // A window of the other desktop state gets a row but no cache entry.
    auto desktop = WallWindow(12, L"Desktop", 0, 100);
    desktop->WallDesktopmode = 1;
    Raise(EVENT_WND_OPENED, {Opened(kWall, desktop)});
    ASSERT_TRUE(SpinUntil([&] { return dialog->WindowTab()->List()->GetItemCount() == 4; }));
    for (const auto &w : CRunInfoModule::Instance().State().cache.Build(kWall))
        EXPECT_NE(w->handle, 12u) << "not cached";
    // A change to an empty wall id changes nothing.
    const std::wstring none;
    MONITOR_EVENT empty;
    empty.event = &EVENT_CURRENT_WALL_CHANGED;
    empty.in = const_cast<wchar_t *>(none.c_str());
    InvokeTVKEvent(&empty);
    QCoreApplication::processEvents();
    EXPECT_EQ(CRunInfoModule::Instance().State().currentWall, kWall);
    EXPECT_EQ(RequestsWithCode(0x3005).size(), 1u);

    // The desktop flag's toggle and a changed wall ask the master again.
    InvokeTVKEvent2(&EVENT_WALL_STATE_TOGGLED, nullptr, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return RequestsWithCode(0x3005).size() == 2 && !dialog->Busy(); }));
    EXPECT_EQ(RowTexts(*dialog->WindowTab(), 0), (std::vector<std::wstring>{L"1", L"2", L"3"}))
        << "rebuilt: the desktop window's row is gone";
    SetWindows(kOtherWall, {WallWindow(20, L"Other", 0, 100)});
    const std::wstring other = kOtherWall;
    MONITOR_EVENT changed;
    changed.event = &EVENT_CURRENT_WALL_CHANGED;
    changed.in = const_cast<wchar_t *>(other.c_str());
    changed.inSize = static_cast<std::int32_t>(other.size());
    InvokeTVKEvent(&changed);
    ASSERT_TRUE(SpinUntil([&] { return RequestsWithCode(0x3005).size() == 3 && !dialog->Busy(); }));
    EXPECT_EQ(RowTexts(*dialog->WindowTab(), 0), (std::vector<std::wstring>{L"20"}));

    CRunInfoModule::Instance().Stop();
    Raise(EVENT_WND_CLOSED, {Closed(kOtherWall, 20)});
    InvokeTVKEvent2(&EVENT_WALL_STATE_TOGGLED, nullptr, nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->State().cache.Build(kOtherWall).size(), 1u) << "no listener left after the stop";
    EXPECT_EQ(RequestsWithCode(0x3005).size(), 3u);
}

TEST_F(RunInfoDialog, ClosingAsksThenSendsOneRequestWithBothHandlesAndTheRowsGoWithThePushes)
{
    ASSERT_EQ(CRunInfoModule::Instance().Start(nullptr), 1);
    CRunInfoMgrDlg *dialog = Open(3);
    dialog->closeTipEnabled = OptConfig(true);
    int asked = 0;
    bool answer = false;
    dialog->askCloseConfirmation = [&] {
        ++asked;
        return answer;
    };
    std::vector<std::wstring> told;
    dialog->tell = [&](const std::wstring &text) { told.push_back(text); };
    Select(*dialog, {1, 3});
    dialog->CloseButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(RequestsWithCode(0x3003).empty()) << "Cancel closes nothing";

    answer = true;
    ASSERT_NO_FATAL_FAILURE(PressClose(*dialog));
    EXPECT_EQ(asked, 2);
    const auto sent = RequestsWithCode(0x3003);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].body.find(L"<item oid=\"RT_WALL.demo\"><window><item>1</item><item>3</item></window>"),
              std::wstring::npos)
        << "both handles in one request";
    EXPECT_TRUE(told.empty()) << "every selected window could be closed";
    EXPECT_EQ(dialog->WindowTab()->List()->GetItemCount(), 3) << "the rows stay until the pushes";
    Raise(EVENT_WND_CLOSED, {Closed(kWall, 1), Closed(kWall, 3)});
    ASSERT_TRUE(SpinUntil([&] { return dialog->WindowTab()->List()->GetItemCount() == 1; }));
    EXPECT_EQ(RowTexts(*dialog->WindowTab(), 0), (std::vector<std::wstring>{L"2"}));

    // With the tip off in "optconfig.xml" nothing is asked.
    dialog->closeTipEnabled = OptConfig(false);
    Select(*dialog, {2});
    ASSERT_NO_FATAL_FAILURE(PressClose(*dialog));
    EXPECT_EQ(asked, 2);
}

TEST_F(RunInfoDialog, TheSignalAndTypeColumnsHoldTheirWholeTextsAfterAnOpenAndAReplace)
{
    ASSERT_EQ(CRunInfoModule::Instance().Start(nullptr), 1);
    CRunInfoMgrDlg *dialog = Open(3);
    CSUIListCtrl *list = dialog->WindowTab()->List();
    const QFontMetrics metrics(list->font());
    const auto fits = [&](int column) {
        for (int r = 0; r < list->GetItemCount(); ++r) {
            const QString text = QString::fromStdWString(list->GetItemText(r, column));
            if (metrics.horizontalAdvance(text) > list->GetColumnWidth(column))
                return testing::AssertionFailure() << "row " << r << " column " << column << ": "
                                                   << text.toStdString() << " is cut";
        }
        return testing::AssertionSuccess();
    };
    Raise(EVENT_WND_OPENED,
          {Opened(kWall, WallWindow(9, L"A signal whose name is far longer than a sixth of the list", 0, 100))});
    ASSERT_TRUE(SpinUntil([&] { return list->GetItemCount() == 4; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(fits(1));
    EXPECT_TRUE(fits(2));
    auto replaced = std::make_shared<MSG_REPLACED_WND>();
    replaced->oid = kWall;
    replaced->window = WallWindow(3, L"Another signal name, longer still than the one it replaces on the wall", 0, 1920);
    Raise(EVENT_WND_REPLACED, {replaced});
    ASSERT_TRUE(SpinUntil([&] { return RowTexts(*dialog->WindowTab(), 1)[2].starts_with(L"Another"); }));
    QCoreApplication::processEvents(); // the columns are fitted once the pushes were taken in
    EXPECT_TRUE(fits(1));
}

// The window tab's first column holds each window's number on the wall, and
// its caption says so ("Window No.", in the language files), whole.
TEST_F(RunInfoDialog, TheFirstColumnIsCaptionedAsTheWindowsNumber)
{
    ASSERT_EQ(CRunInfoModule::Instance().Start(nullptr), 1);
    CRunInfoMgrDlg *dialog = Open(3);
    CSUIListCtrl *list = dialog->WindowTab()->List();
    const QString caption = list->ListModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(caption, QStringLiteral("Window No."));
    EXPECT_LE(QFontMetrics(list->font()).horizontalAdvance(caption), list->GetColumnWidth(0)) << "the caption is cut";
    for (int r = 0; r < list->GetItemCount(); ++r)
        EXPECT_EQ(list->GetItemText(r, 0), std::to_wstring(list->GetItemData(r))) << "row " << r << ": the window's number";
}

TEST_F(RunInfoDialog, ALockedWindowStaysWithOnlyTheLockedText)
{
    CRunInfoMgrDlg *dialog = Open(3);
    dialog->closeTipEnabled = [] { return false; };
    std::vector<std::wstring> told;
    dialog->tell = [&](const std::wstring &text) { told.push_back(text); };
    Select(*dialog, {2});
    ASSERT_NO_FATAL_FAILURE(PressClose(*dialog));
    EXPECT_TRUE(RequestsWithCode(0x3003).empty()) << "only a locked window: nothing sent";
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], Text(L"IDS_ERROR_LOCKEDWNDCANNOTBECLOSE"));
    EXPECT_FALSE(told[0].empty());
    EXPECT_EQ(dialog->WindowTab()->List()->GetItemCount(), 3);
}

// A listed window the wall no longer holds (closed elsewhere, or its
// units taken from the user meanwhile) is not closed in silence: the user
// is told, nothing is sent, and the list is read again.
TEST_F(RunInfoDialog, AWindowNoLongerOnTheWallIsSaidAndTheListReadAgain)
{
    CRunInfoMgrDlg *dialog = Open(3);
    dialog->closeTipEnabled = [] { return false; };
    std::vector<std::wstring> told;
    dialog->tell = [&](const std::wstring &text) { told.push_back(text); };
    Select(*dialog, {3});
    // Gone from the wall without a push the window tab saw.
    SetWindows(kWall, {WallWindow(1, L"Camera 1", 1920, 1920)});
    ASSERT_NO_FATAL_FAILURE(PressClose(*dialog));
    EXPECT_TRUE(RequestsWithCode(0x3003).empty()) << "nothing to close: nothing sent";
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], Text(L"IDS_ERROR_CLOSEDWNDNOLONGERONWALL"));
    EXPECT_NE(told[0].find(L"no longer on the wall"), std::wstring::npos) << "the shipped English text";
    EXPECT_TRUE(SpinUntil([&] { return !dialog->Busy() && dialog->WindowTab()->List()->GetItemCount() == 1; }));
}

TEST_F(RunInfoDialog, ARefusedCloseShowsThePerWindowResults)
{
    SetCloseReply(fake::Reply(0x1005, L"", L"E.7"));
    CRunInfoMgrDlg *dialog = Open(3);
    dialog->closeTipEnabled = [] { return false; };
    std::vector<std::uint64_t> failures;
    dialog->showWndFailure = [&](std::uint64_t code, const std::list<WND_ERROR_INFO> &) { failures.push_back(code); };
    dialog->tell = [](const std::wstring &) { ADD_FAILURE() << "no reason box: all were permitted"; };
    Select(*dialog, {3});
    ASSERT_NO_FATAL_FAILURE(PressClose(*dialog));
    EXPECT_EQ(RequestsWithCode(0x3003).size(), 1u);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0] & 0xFFFFFFFFu, 0x1005u);
}

// Under a real window manager, the run information window modal over the
// main window, as its tile runs it: the per-window result window of a close
// the master refuses is mapped above it, where the operator sees it, not
// below the main window. Skipped without openbox or an X display (the
// program's _wm ctest entry has both).
TEST_F(RunInfoDialog, UnderAWindowManagerARefusedClosesResultWindowIsAboveTheDialog)
{
    if (const std::string why = uitest::WindowManagerRunning(); !why.empty())
        GTEST_SKIP() << why;
    SetCloseReply(fake::Reply(fake::MasterStatus(0x1005), L"", L"E.7")); // the device is off line
    QWidget mainWindow;
    ASSERT_NO_FATAL_FAILURE(uitest::ShowMainWindow(mainWindow));
    shown = std::make_unique<CRunInfoMgrDlg>(CRunInfoModule::Instance().State()); // its own result window
    CRunInfoMgrDlg *dialog = shown.get();
    CRunInfoModule::Instance().SetOpenDialog(dialog);
    dialog->closeTipEnabled = [] { return false; };
    dialog->tell = [](const std::wstring &) { ADD_FAILURE() << "no reason box: all were permitted"; };
    dialog->setWindowModality(Qt::ApplicationModal); // as exec() runs it
    dialog->show();
    ASSERT_TRUE(SpinUntil([&] { return !dialog->Busy() && dialog->WindowTab()->List()->GetItemCount() == 3; }));
    Select(*dialog, {3});
    QSignalSpy done(dialog, &CRunInfoMgrDlg::ClosingDone);
    uitest::ExpectResultWindowAbove<CErrorDlg>(
        dialog, &mainWindow, [&] { dialog->CloseButton()->click(); },
        QStringLiteral("run_information_refused_close.png"));
    EXPECT_TRUE(SpinUntil([&] { return done.count() == 1 && !dialog->Busy(); }));
    EXPECT_TRUE(dialog->isVisible()) << "a refusal keeps the window open";
}

TEST_F(RunInfoDialog, AnOperatorOfColumnZeroClosesOnlyThereAndReadsTheReasons)
{
    ASSERT_NO_FATAL_FAILURE(LoginAsOperatorOfColumn0());
    CRunInfoMgrDlg *dialog = Open(3);
    ASSERT_TRUE(SpinUntil([&] { return !dialog->State().operable.empty(); }));
    EXPECT_EQ(dialog->State().operable, (std::set<std::int32_t>{0}));
    dialog->closeTipEnabled = [] { return false; };
    std::vector<std::wstring> told;
    dialog->tell = [&](const std::wstring &text) { told.push_back(text); };
    Select(*dialog, {1, 2, 3}); // 3 in column 0, 1 over column 1, 2 locked in column 0
    ASSERT_NO_FATAL_FAILURE(PressClose(*dialog));
    const auto sent = RequestsWithCode(0x3003);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].body.find(L"<window><item>3</item></window>"), std::wstring::npos)
        << "only the window of column 0";
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], Text(L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON") + L"\n" +
                           Text(L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON_POS") + L"\n" +
                           Text(L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON_PRIORITY") + L"(3)" +
                           Text(L"IDS_ERROR_LOCKEDWNDCANNOTBECLOSE"));
}

// The operator's wall right the master could not read: closing his
// selected windows closes nothing and tells him why with the read's status
// (never the refusal of windows outside his units); his units are read
// again, and once they read the same press closes his window.
TEST_F(RunInfoDialog, AnOperatorWhoseRightsCannotBeReadClosesNothingAndIsToldTheReadsStatus)
{
    const std::uint64_t unread = (std::uint64_t(0x10001) << 32) | 0x25;
    {
        std::lock_guard<std::mutex> g(walls->lock);
        walls->rightStatus = unread;
    }
    ASSERT_NO_FATAL_FAILURE(LoginAsOperatorOfColumn0());
    CRunInfoMgrDlg *dialog = Open(3);
    ASSERT_TRUE(SpinUntil([&] { return dialog->State().operableUnread != 0; }));
    EXPECT_EQ(dialog->State().operableUnread, unread);
    EXPECT_TRUE(dialog->State().operable.empty());
    dialog->closeTipEnabled = [] { return false; };
    std::vector<std::wstring> told;
    dialog->tell = [&](const std::wstring &text) { told.push_back(text); };
    Select(*dialog, {3}); // in column 0: his once read
    {
        // The master reads again: the refused press asks it.
        std::lock_guard<std::mutex> g(walls->lock);
        walls->rightStatus = 0;
    }
    dialog->CloseButton()->click(); // refused there and then: no closing runs
    EXPECT_TRUE(RequestsWithCode(0x3003).empty()) << "nothing closed on a guess";
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], ReadFailureText(Text(L"IDS_RUNINFO_UNREAD_RIGHTS",
                                            L"Your rights on the wall could not be read from the master: %s"),
                                       unread));
    ASSERT_TRUE(SpinUntil([&] { return dialog->State().operableUnread == 0 && !dialog->State().operable.empty(); }))
        << "read again after the refused press";
    told.clear();
    Select(*dialog, {3});
    ASSERT_NO_FATAL_FAILURE(PressClose(*dialog));
    EXPECT_EQ(RequestsWithCode(0x3003).size(), 1u);
    EXPECT_TRUE(told.empty());
}

TEST_F(RunInfoDialog, ADeletedModeOrWallChangesTheCacheThroughTheNotifiers)
{
    auto modes = new store_double::TableAgent(RT_MODE); // owned by the store once registered
    auto mode = std::make_shared<MODE_RESOURCE>();
    mode->oid = L"RT_MODE.m1";
    mode->type = RT_MODE;
    mode->name = L"Morning";
    mode->wallid = kWall;
    modes->records.push_back(mode);
    RegisterLocalResourceAgent(modes);
    std::shared_ptr<TVK_RESOURCE> found;
    ASSERT_TRUE(FindLocalResourceByID(RT_MODE, mode->oid, found)); // held by the store from now on
    auto inMode = WallWindow(7, L"In the mode", 0, 100);
    inMode->mode = mode->oid;
    SetWindows(kWall, {inMode, WallWindow(8, L"Free", 0, 100)});
    ASSERT_EQ(CRunInfoModule::Instance().Start(nullptr), 1);
    CRunInfoMgrDlg *dialog = Open(2);
    auto push = [](const TVK_RESOURCE_PTR &record) {
        auto m = std::make_shared<MSG_RESOURCE_DELETE>();
        m->resource = record;
        Raise(EVENT_RESOURCE_DELETED, {m});
    };
    auto modeOf = [&](std::uint32_t handle) {
        for (const auto &w : dialog->State().cache.Build(kWall))
            if (w->handle == handle)
                return w->mode;
        return std::wstring(L"(none)");
    };
    ASSERT_EQ(modeOf(7), mode->oid);
    push(mode);
    ASSERT_TRUE(SpinUntil([&] { return modeOf(7).empty(); })) << "the mode's windows lose its id";
    EXPECT_EQ(dialog->WindowTab()->List()->GetItemCount(), 2);
    std::shared_ptr<TVK_RESOURCE> wall;
    ASSERT_TRUE(FindLocalResourceByID(RT_WALL, kWall, wall));
    push(wall);
    ASSERT_TRUE(SpinUntil([&] { return !dialog->State().cache.Has(kWall); })) << "the wall's entry goes";
    EXPECT_EQ(dialog->WindowTab()->List()->GetItemCount(), 0) << "the tab rebuilt";
}

TEST_F(RunInfoDialog, TheWindowStaysResponsiveWhileTheMasterDoesNotAnswer)
{
    master->SetHandler([](const fake::Received &) -> std::optional<std::wstring> { return std::nullopt; });
    shown = std::make_unique<CRunInfoMgrDlg>(CRunInfoModule::Instance().State());
    shown->show();
    ASSERT_TRUE(SpinUntil([&] { return shown->isVisible(); }));
    ASSERT_TRUE(shown->Busy());
    bool answered = false;
    QMetaObject::invokeMethod(shown.get(), [&] { answered = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(SpinUntil([&] { return answered; }));
    EXPECT_TRUE(shown->Busy()) << "answered while the requests still wait";
    CSUITabCtrlComplex *tabs = shown->Tabs();
    tabs->SelectTab(tabs->GetTabHandleByIndex(1));
    EXPECT_FALSE(shown->CloseButton()->isVisible()) << "the tabs switch meanwhile";
}

TEST_F(RunInfoDialog, NoCurrentWallListsNothingAndTheButtonDoesNothing)
{
    WallViewStandIn::Show(L"");
    CRunInfoModule::Instance().State() = CRunInfoState{};
    CRunInfoMgrDlg *dialog = Open(0);
    EXPECT_EQ(dialog->WallLine()->text(),
              QStringLiteral("No wall is open in the wall view: no windows are listed."));
    Select(*dialog, {});
    dialog->CloseButton()->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(RequestsWithCode(0x3005).empty());
    EXPECT_TRUE(RequestsWithCode(0x3003).empty());
}

// The window's own boxes, shown for real: the close question is captioned
// "Confirm", a reason "Information".
TEST_F(RunInfoDialog, TheCloseQuestionIsCaptionedConfirmAndAReasonInformation)
{
    CRunInfoMgrDlg *dialog = Open(3);
    const uitest::SeenBox asked =
        uitest::NextBox([&] { EXPECT_FALSE(dialog->askCloseConfirmation()) << "Cancel"; }, CMsgBoxDlg::kCancel);
    ASSERT_TRUE(asked.shown);
    EXPECT_EQ(asked.caption, L"Confirm");
    EXPECT_EQ(asked.text, Text(L"IDS_STR_CLOSEWND"));
    const uitest::SeenBox told = uitest::NextBox([&] { dialog->tell(L"Locked windows stay."); }, CMsgBoxDlg::kOk);
    ASSERT_TRUE(told.shown);
    EXPECT_EQ(told.caption, L"Information");
    EXPECT_EQ(told.text, L"Locked windows stay.");
}

} // namespace
