// The mode pre-edit dialog against the real master with the demo wall
// (1 x 2 units of 1920 x 1080 on the text-protocol simulator), logged in as
// the administrator: the demo signal dropped on the second unit, a mode
// added, saved (added, then changed once the master announced it), and
// applied, the simulator opening the window on the second output; a save
// while the master is stopped leaves the dialog usable and its rows as
// they were.
#include "CoreWallFixture.h"
#include "SecondClient.h"
#include "master_client.h"

#include "UiTestSupport.h"

#include "DemoDevices.h"

#include "core/WallMgrModule.h"
#include "core/WallResourceMgr.h"
#include "mode_edit/ModePreEditDlg.h"

#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace preedit_e2e {

using namespace wallmgr;

constexpr GUID kSignalKind = {0xE4274356, 0x8E7A, 0x40BC, {0x8B, 0x97, 0x4C, 0x95, 0x4E, 0x59, 0x4E, 0xFE}};
// The second output's rectangle as the simulator logs an open there.
const char *kRightHalf = ",5,0,0,0,0,32770,60928,32768,0,32773,56320,32769,42464>";

bool Spin(const std::function<bool()> &done, int timeoutMs = 15000) { return uitest::SpinUntil(done, timeoutMs); }

// The wall view's answer: the demo wall is shown.
void OnCurrentWall(MONITOR_EVENT *e, void *)
{
    if (e && e->out)
        *static_cast<std::wstring *>(e->out) = e2e::kE2eWall;
}

class ModePreEditE2E : public e2e::CoreWallE2E {
protected:
    void SetUp() override
    {
        uitest::App();
        InitTVKExplorerHelper();
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        master.seedSql += SeedSql();
        ASSERT_NO_FATAL_FAILURE(CoreWallE2E::SetUp());
        ASSERT_NO_FATAL_FAILURE(
            ProbeUntilPushesArrive(probes, [](const std::function<bool()> &done, int ms) { Spin(done, ms); }));
        RegisterMonitorEvent(&EVENT_GET_CURRENT_WALL, nullptr, &OnCurrentWall, nullptr);
        ASSERT_NO_FATAL_FAILURE(BeforeOpen());
    }
    virtual std::string SeedSql() const { return {}; }
    virtual void BeforeOpen() {}
    void TearDown() override
    {
        master.Signal(SIGCONT);
        dlg.reset();
        RemoveMonitorEvent(&EVENT_GET_CURRENT_WALL, &OnCurrentWall);
        CoreWallE2E::TearDown();
        UninitTVKExplorerHelper();
    }
    CModePreEditDlg &Open()
    {
        dlg = std::make_unique<CModePreEditDlg>(nullptr);
        dlg->message = [this](const std::wstring &key) { messages.push_back(key); };
        dlg->showResError = [this](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &) {
            resErrors.push_back(code);
        };
        dlg->showWndError = [this](std::uint64_t code, const std::list<WND_ERROR_INFO> &) {
            wndErrors.push_back(code);
        };
        dlg->resize(1000, 600);
        // The demo wall is driven by a processor: its windows are DSP windows.
        dlg->TypeCombo()->setCurrentIndex(1);
        dlg->show();
        EXPECT_TRUE(Spin([&] { return dlg->DrawnWall().width() > 0; }));
        return *dlg;
    }
    void DropDemoSignal()
    {
        auto s = std::make_shared<TVK_RESOURCE>();
        s->oid = e2e::kE2eSignal;
        s->type = RT_SIGNAL;
        CResourceDragData data(GetDragDropFormatFromHelper(kSignalKind), RT_SIGNAL,
                               std::make_shared<CResourceDragData::List>(CResourceDragData::List{s}));
        const QRect w = dlg->DrawnWall();
        const QSize c = dlg->CellSize();
        ASSERT_TRUE(dlg->OnDropSignals(w.topLeft() + QPoint(c.width() * 3 / 2, c.height() / 2), &data));
    }
    void SelectRow(int row)
    {
        dlg->ModeList()->clearSelection();
        dlg->ModeList()->SetItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
        QCoreApplication::processEvents();
    }
    std::size_t Opens(std::size_t from, const char *tail)
    {
        std::size_t n = 0;
        const auto commands = sim.Commands();
        for (std::size_t i = from; i < commands.size(); ++i)
            if (commands[i].rfind("<open,", 0) == 0 && commands[i].find(tail) != std::string::npos)
                ++n;
        return n;
    }

    std::vector<std::unique_ptr<qsvtest::MasterClient>> probes;
    std::unique_ptr<CModePreEditDlg> dlg;
    std::vector<std::wstring> messages;
    std::vector<std::uint64_t> resErrors, wndErrors;
};

TEST_F(ModePreEditE2E, ADroppedSignalBecomesAModeSavedAndApplied)
{
    Open();
    EXPECT_EQ(dlg->CurrentWall(), e2e::kE2eWall);
    ASSERT_EQ(dlg->Rows(), 1);
    ASSERT_EQ(dlg->Columns(), 2);
    ASSERT_NO_FATAL_FAILURE(DropDemoSignal());
    ASSERT_EQ(dlg->ModeWnds().size(), 1u);
    EXPECT_EQ(dlg->ModeWnds().front()->record.rect, (TVK_RECT{1920, 0, 1920, 1080}));
    EXPECT_EQ(dlg->ModeWnds().front()->Title(), demo::kSignalName);
    EXPECT_EQ(dlg->ModeWnds().front()->record.type, WT_DSP);

    ASSERT_TRUE(dlg->AddMode(L"M1"));
    ASSERT_EQ(dlg->ModeList()->GetItemCount(), 1);
    const std::wstring id = dlg->ModeOfRow(0)->oid;
    SelectRow(0);
    dlg->OnSaveMode();
    ASSERT_TRUE(Spin([&] { return !dlg->Busy(); }));
    EXPECT_TRUE(resErrors.empty());
    // The master's announcement reaches the local store.
    std::shared_ptr<TVK_RESOURCE> stored;
    ASSERT_TRUE(Spin([&] { return FindLocalResourceDetailByID(RT_MODE, id, stored) && stored; }));
    const auto *mode = dynamic_cast<const MODE_RESOURCE *>(stored.get());
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(mode->wallid, e2e::kE2eWall);
    ASSERT_EQ(mode->windows.window.size(), 1u);
    EXPECT_EQ(mode->windows.window.front().rect, (TVK_RECT{1920, 0, 1920, 1080}));
    EXPECT_EQ(mode->windows.window.front().zOrder, 1u);
    EXPECT_EQ(mode->windows.closedwndtype, (std::set<std::int32_t>{1, 2, 3, 4, 6, 8}));

    // The second save changes the stored mode: a second window on unit 0-0.
    const QRect w = dlg->DrawnWall();
    auto s = std::make_shared<TVK_RESOURCE>();
    s->oid = e2e::kE2eSignal;
    s->type = RT_SIGNAL;
    ASSERT_TRUE(dlg->CreateWndsForSignals(QRect(w.topLeft(), dlg->CellSize()), {s}));
    ASSERT_TRUE(dlg->AddMode(L"M1"));
    EXPECT_EQ(dlg->ModeList()->GetItemCount(), 1);
    SelectRow(0);
    dlg->OnSaveMode();
    ASSERT_TRUE(Spin([&] { return !dlg->Busy(); }));
    EXPECT_TRUE(resErrors.empty());
    ASSERT_TRUE(Spin([&] {
        std::shared_ptr<TVK_RESOURCE> now;
        const auto *m = FindLocalResourceDetailByID(RT_MODE, id, now) ? dynamic_cast<const MODE_RESOURCE *>(now.get())
                                                                      : nullptr;
        return m && m->windows.window.size() == 2;
    }));

    // Execute applies it; the simulator opens the window on the second output.
    const std::size_t before = sim.Commands().size();
    dlg->OnExecuteMode();
    ASSERT_TRUE(Spin([&] { return !dlg->Busy(); }));
    EXPECT_TRUE(wndErrors.empty()) << std::hex << (wndErrors.empty() ? 0 : wndErrors.front());
    EXPECT_TRUE(Spin([&] { return Opens(before, kRightHalf) >= 1; })) << [&] {
        std::string all;
        const auto commands = sim.Commands();
        for (std::size_t i = before; i < commands.size(); ++i)
            all += commands[i] + "\n";
        return all;
    }();
}

TEST_F(ModePreEditE2E, ASaveWhileTheMasterIsStoppedKeepsTheDialogUsable)
{
    Open();
    ASSERT_NO_FATAL_FAILURE(DropDemoSignal());
    ASSERT_TRUE(dlg->AddMode(L"M stopped"));
    SelectRow(0);
    ASSERT_TRUE(master.Stop()); // waits until every thread of the master is stopped
    dlg->OnSaveMode();
    EXPECT_TRUE(dlg->Busy());
    // The GUI thread goes on meanwhile.
    EXPECT_TRUE(dlg->AddMode(L"M later"));
    ASSERT_TRUE(Spin([&] { return !dlg->Busy(); }, 20000));
    master.Signal(SIGCONT);
    ASSERT_EQ(resErrors.size(), 1u);
    EXPECT_NE(std::uint32_t(resErrors.front()), 0u);
    EXPECT_EQ(dlg->ModeList()->GetItemCount(), 2);
    EXPECT_EQ(dlg->ModeList()->GetItemText(0, 1), L"M stopped");
    EXPECT_EQ(dlg->ModeOfRow(0)->windows.window.size(), 1u);
}

// An operator with a wall right on both units and mode option 0: Execute
// opens the mode's windows one by one with their whole roads.
class ModePreEditOperatorE2E : public ModePreEditE2E {
protected:
    std::string SeedSql() const override
    {
        return qsvtest::SeedUserSql("op", "pw-op", true) +
               "\nUPDATE RT_USER SET WALLOPTION = 1, MODEOPTION = 0 WHERE OID = 'RT_USER.op';\n";
    }
    void BeforeOpen() override
    {
        ASSERT_NO_FATAL_FAILURE(SetRight(L"RT_USER.op", {WALL_AREA{e2e::kE2eWall, 0, 0, 0, 0},
                                                         WALL_AREA{e2e::kE2eWall, 1, 0, 1, 0}}));
        ASSERT_NO_FATAL_FAILURE(LoginAs(L"op", L"pw-op"));
    }
};

TEST_F(ModePreEditOperatorE2E, ExecuteOpensTheWindowsOfTheMode)
{
    Open();
    ASSERT_FALSE(dlg->Admin());
    EXPECT_EQ(dlg->PermittedUnits(), (std::list<unsigned long>{0, 1}));
    ASSERT_NO_FATAL_FAILURE(DropDemoSignal());
    ASSERT_EQ(dlg->ModeWnds().size(), 1u);
    EXPECT_EQ(dlg->ModeWnds().front()->record.rect, (TVK_RECT{1920, 0, 1920, 1080}));
    ASSERT_TRUE(dlg->AddMode(L"Operator mode"));
    SelectRow(0);
    const std::size_t before = sim.Commands().size();
    dlg->OnExecuteMode();
    ASSERT_TRUE(Spin([&] { return !dlg->Busy(); }));
    EXPECT_TRUE(wndErrors.empty()) << std::hex << (wndErrors.empty() ? 0 : wndErrors.front());
    EXPECT_TRUE(Spin([&] { return Opens(before, kRightHalf) >= 1; }));
}

// An operator whose wall right leaves out unit 0-1: that cell is drawn
// darker and a drop on it makes nothing.
class ModePreEditNarrowE2E : public ModePreEditOperatorE2E {
protected:
    void BeforeOpen() override
    {
        ASSERT_NO_FATAL_FAILURE(SetRight(L"RT_USER.op", {WALL_AREA{e2e::kE2eWall, 0, 0, 0, 0}}));
        ASSERT_NO_FATAL_FAILURE(LoginAs(L"op", L"pw-op"));
    }
};

TEST_F(ModePreEditNarrowE2E, AForbiddenUnitTakesNoWindow)
{
    Open();
    ASSERT_FALSE(dlg->Admin());
    EXPECT_EQ(dlg->PermittedUnits(), (std::list<unsigned long>{0}));
    EXPECT_FALSE(dlg->IsUnitUsable(0, 1));
    ASSERT_NO_FATAL_FAILURE(DropDemoSignal()); // on 0-1
    EXPECT_TRUE(dlg->ModeWnds().empty());
    EXPECT_TRUE(messages.empty());
    const QImage shot = dlg->Canvas()->grab().toImage();
    const QRect w = dlg->DrawnWall();
    const QSize c = dlg->CellSize();
    EXPECT_TRUE(uitest::Near(shot.pixel(w.left() + c.width() + c.width() / 4, w.top() + c.height() / 4),
                             qRgb(52, 52, 52), 4));
    EXPECT_TRUE(uitest::Near(shot.pixel(w.left() + c.width() / 4, w.top() + c.height() / 4), qRgb(61, 61, 61), 4));
}

// The dialog opened by the wall manager's "openModePreEdit" with the plug-in
// started: walls another client adds, renames and deletes reach it through
// the manager's wall messages.
class ModePreEditMgrE2E : public ModePreEditE2E {
protected:
    void BeforeOpen() override
    {
        mainWnd = std::make_unique<QWidget>();
        EXPLORER_HOST_INFO host;
        host.mainWnd = mainWnd.get();
        ASSERT_EQ(Start(&host), 1);
        MONITOR_EVENT e;
        e.event = &EVENT_MAIN_WND_CREATED;
        e.sender = &CORE_SENDER_GUID;
        InvokeTVKEvent(&e);
        CWallResourceMgr::Instance()->Hooks().modePreEdit = &OpenModePreEditDialog;
    }
    void TearDown() override
    {
        Stop();
        mainWnd.reset();
        ModePreEditE2E::TearDown();
    }
    std::unique_ptr<QWidget> mainWnd;
};

TEST_F(ModePreEditMgrE2E, WallsChangedElsewhereFollowInTheDialog)
{
    CWallResourceMgr &mgr = *CWallResourceMgr::Instance();
    mgr.OpenModePreEdit();
    auto *d = qobject_cast<CModePreEditDlg *>(mgr.ModePreEditWindow());
    ASSERT_NE(d, nullptr);
    d->message = [this](const std::wstring &key) { messages.push_back(key); };
    ASSERT_TRUE(Spin([&] { return d->DrawnWall().width() > 0; }));
    mgr.OpenModePreEdit(); // a second command shows the same window
    EXPECT_EQ(mgr.ModePreEditWindow(), d);

    // A wall added by another client gets an entry.
    const std::wstring id = L"RT_WALL.e2e-pre";
    auto wall = demo::WallRecord(id, e2e::kE2eProcessor, L"Pre wall");
    ASSERT_TRUE(e2e::SendResourceFromSecond(*probes.back(), 0x2006, RT_WALL, wall));
    ASSERT_TRUE(Spin([&] { return d->WallCombo()->findText(QStringLiteral("Pre wall")) >= 0; }));
    d->SelectWall(id);
    ASSERT_EQ(d->CurrentWall(), id);
    auto s = std::make_shared<TVK_RESOURCE>();
    s->oid = e2e::kE2eSignal;
    s->type = RT_SIGNAL;
    ASSERT_TRUE(d->CreateWndsForSignals(QRect(d->DrawnWall().topLeft(), d->CellSize()), {s}));
    ASSERT_TRUE(d->AddMode(L"On the new wall"));
    ASSERT_EQ(d->ModeList()->GetItemCount(), 1);

    // Renamed: the entry shows the new name, the row and the window stay.
    wall->name = L"Pre renamed";
    ASSERT_TRUE(e2e::SendResourceFromSecond(*probes.back(), 0x2007, RT_WALL, wall));
    ASSERT_TRUE(Spin([&] { return d->WallCombo()->findText(QStringLiteral("Pre renamed")) >= 0; }));
    EXPECT_EQ(d->WallCombo()->findText(QStringLiteral("Pre wall")), -1);
    EXPECT_EQ(d->ModeList()->GetItemCount(), 1);
    EXPECT_TRUE(Spin([&] { return d->ModeList()->GetItemText(0, 2) == L"Pre renamed"; }));
    EXPECT_EQ(d->ModeWnds().size(), 1u);
    EXPECT_EQ(d->CurrentWall(), id);

    // Deleted: its entry, its row and its window go, the drawing clears.
    std::wstring end;
    ASSERT_EQ(RemoveResourceByIDSTL(RT_WALL, {id}, end, e2e::kE2eWaitMs), e2e::Master(0));
    ASSERT_TRUE(Spin([&] { return d->WallCombo()->findText(QStringLiteral("Pre renamed")) == -1; }));
    EXPECT_TRUE(Spin([&] { return d->ModeList()->GetItemCount() == 0 && d->ModeWnds().empty(); }));
    EXPECT_TRUE(d->CurrentWall().empty());
}

} // namespace preedit_e2e
