// The run-information window end to end: the real master with the demo
// wall on the text-protocol simulator, the wall view in its test host
// showing that wall, the client core logged in, a second client opening and
// closing windows, and the plug-in's module started on the host: its tile
// runs the real window modally, and each test drives that window from a
// call queued before its exec (the module's beforeRun), as an operator
// would: the window tab lists the wall's windows and follows the pushes the
// module's listeners hand it; the close button asks (the close tip is on
// in "optconfig.xml" beside the program) and the test answers the real
// message box; the permitted handles go in one request, the reasons and
// the result window show as the operator sees them; the device tab lists
// the demo processor and a codec box with the master's states, "unknown"
// when the master stops answering.
#include "e2e/WallViewE2EFixture.h"

#include "SecondClient.h"
#include "RoadFailures.h"
#include "SecondClientWindows.h"

#include "dialog/RunInfoModule.h"
#include "dialog/RunInfoPlugin.h"
#include "lists/DlgDevList.h"
#include "lists/DlgWndList.h"
#include "lists/RunInfoRules.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PlexaExplorerHelper/XmlUI.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUITreeCtrl.h>
#include <QCL_SoftwareUI/TabCtrlStyle.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ParamRecords.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>


namespace runinfo_e2e {

using namespace wallview_e2e;
using namespace ommgr;

constexpr const wchar_t *kSecondSignal = L"RT_SIGNAL.3.e2e-second";

// The closes the master writes to its user-operation log, so that the test
// counts the close requests that reached it.
const char *kLoggedCloses = "<item oid=\"UserLog\"><action><item>COMMAND_CLOSE_WINDOW</item></action></item>";

// What a press of the close button showed: the questions and the reason
// boxes (their texts), whether the close was answered, and, at that moment,
// whether the watched rows were still listed and a pushed close had
// already reached the window.
struct Pressed {
    std::vector<std::wstring> questions, told;
    bool done = false;
    bool rowsListedAtAnswer = false;
    int closesSeenAtAnswer = 0;
};

class RunInfoE2E : public WallViewE2E {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WallViewE2E::SetUp());
        SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        // A second signal on the processor's input 1, for replacements.
        ASSERT_EQ(e2e::AddSecondSignalOnInput1(sim, kSecondSignal, L"Second input"), qsvtest::Master(0));
        ASSERT_NO_FATAL_FAILURE(BeforeWallView());
        canvas = StartDemoWall();
        ASSERT_NE(canvas, nullptr);
        CRunInfoModule &m = module();
        m.State() = CRunInfoState{};
        EXPLORER_HOST_INFO hostInfo;
        hostInfo.mainWnd = host.get();
        ASSERT_EQ(m.Start(&hostInfo), 1);
        m.SetImageFolderForTest(L"" PLEXA_RUNTIME_DIR);
        m.AnnounceTile();
        for (std::size_t i = 0; i < host->ToolbarButtons().size(); ++i)
            if (host->ToolbarButtons()[i].module == kPluginFile)
                tile = static_cast<int>(i);
        ASSERT_GE(tile, 0) << "the module's tile on the host";
    }
    void TearDown() override
    {
        module().beforeRun = nullptr;
        module().Stop();
        WallViewE2E::TearDown();
    }
    std::string ExtraServerItems() const override { return WallViewE2E::ExtraServerItems() + kLoggedCloses; }
    // What a test class does before the wall view shows the wall.
    virtual void BeforeWallView() {}
    static CRunInfoModule &module() { return CRunInfoModule::Instance(); }

    // The tile pressed: the window runs modally; `body` runs inside its exec
    // (with `idle`, once the first requests were answered), `before` just
    // before the exec; the window is closed after the body.
    void RunWindow(const std::function<void(CRunInfoMgrDlg &)> &body, bool idle = true,
                   const std::function<void(CRunInfoMgrDlg &)> &before = {})
    {
        bool ran = false;
        module().beforeRun = [&](CRunInfoMgrDlg &d) {
            dialog = &d;
            reads = fills = closedMessages = openedMessages = 0;
            QObject::connect(&d, &CRunInfoMgrDlg::WallWindowsRead, [this] { ++reads; });
            QObject::connect(d.DeviceTab(), &CDlgDevList::Filled, [this] { ++fills; });
            d.installEventFilter(&closedCounter);
            d.installEventFilter(&openedCounter);
            if (before)
                before(d);
            QTimer::singleShot(0, &d, [&] {
                EXPECT_TRUE(d.isModal() && d.isVisible());
                EXPECT_EQ(module().OpenDialog(), &d);
                if (!idle || Spin([&] { return !d.Busy(); }))
                    body(d);
                else
                    ADD_FAILURE() << "the window's first requests were not answered";
                ran = true;
                d.reject();
            });
        };
        host->ClickToolbarButton(tile);
        module().beforeRun = nullptr;
        dialog = nullptr;
        EXPECT_TRUE(ran) << "the tile ran the window";
        EXPECT_EQ(module().OpenDialog(), nullptr);
    }
    // Waits until a read of the wall's windows after `before` reads was
    // applied and nothing else is pending.
    bool Reread(int before) { return Spin([&] { return reads > before && !dialog->Busy(); }); }

    CSUIListCtrl *Rows() const { return dialog->WindowTab()->List(); }
    int RowOf(std::uint32_t handle) const
    {
        for (int r = 0; r < Rows()->GetItemCount(); ++r)
            if (Rows()->GetItemText(r, 0) == std::to_wstring(handle))
                return r;
        return -1;
    }
    std::vector<std::wstring> Row(std::uint32_t handle) const
    {
        std::vector<std::wstring> out;
        const int r = RowOf(handle);
        for (int c = 0; r >= 0 && c < 6; ++c)
            out.push_back(Rows()->GetItemText(r, c));
        return out;
    }
    std::vector<std::uint32_t> Handles() const
    {
        std::vector<std::uint32_t> out;
        for (int r = 0; r < Rows()->GetItemCount(); ++r)
            out.push_back(static_cast<std::uint32_t>(std::stoul(Rows()->GetItemText(r, 0))));
        return out;
    }
    void Select(const std::vector<std::uint32_t> &handles)
    {
        for (int r = 0; r < Rows()->GetItemCount(); ++r)
            Rows()->SetItemState(r, 0, ui::LVIS_SELECTED);
        for (std::uint32_t h : handles)
            Rows()->SetItemState(RowOf(h), ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    }
    // The close button pressed: every message box the window shows is read
    // and answered (the question with OK or Cancel, a reason box with OK).
    // With `answered`, waits for the close's outcome; `watched` are the rows
    // looked at when it comes.
    Pressed PressClose(bool ok, bool answered, const std::vector<std::uint32_t> &watched = {})
    {
        Pressed p;
        int done = 0;
        CRunInfoMgrDlg &d = *dialog;
        const auto c = QObject::connect(&d, &CRunInfoMgrDlg::ClosingDone, [&] {
            ++done;
            p.closesSeenAtAnswer = closedMessages;
            p.rowsListedAtAnswer = true;
            for (std::uint32_t h : watched)
                p.rowsListedAtAnswer = p.rowsListedAtAnswer && RowOf(h) >= 0;
        });
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *box = dynamic_cast<CMsgBoxDlg *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            CSUIButton *cancel = box->Button(CMsgBoxDlg::kCancel);
            const bool question = cancel && cancel->isVisible();
            // The box breaks long lines with "\r\n" in place of the blank
            // between two words; the text's own breaks are "\n".
            std::wstring text = box->ShownText();
            for (std::size_t at; (at = text.find(L"\r\n")) != std::wstring::npos;)
                text.replace(at, 2, L" ");
            (question ? p.questions : p.told).push_back(text);
            QTest::mouseClick(question && !ok ? cancel : box->Button(CMsgBoxDlg::kOk), Qt::LeftButton);
        });
        poll.start();
        QTest::mouseClick(d.CloseButton(), Qt::LeftButton);
        if (answered)
            p.done = Spin([&] { return done == 1 && !d.Busy(); });
        else
            QCoreApplication::processEvents();
        poll.stop();
        QObject::disconnect(c);
        return p;
    }
    // The handles the master holds on the demo wall.
    static std::set<std::uint32_t> MasterHandles(const std::wstring &wall = e2e::kE2eWall)
    {
        std::list<TVK_WINDOW> listed;
        EXPECT_EQ(static_cast<std::uint32_t>(QuickEnumWallWndSTL(wall, listed, 0, e2e::kE2eWaitMs)), 0u);
        std::set<std::uint32_t> out;
        for (const auto &w : listed)
            out.insert(w.handle);
        return out;
    }
    // Windows opened by the second client; their handles once their rows came.
    std::vector<std::uint32_t> OpenBySecond(const std::list<TVK_RECT> &rects)
    {
        const std::set<std::uint32_t> before = MasterHandles();
        EXPECT_TRUE(e2e::OpenFromSecond(Second(), rects));
        std::vector<std::uint32_t> opened;
        for (std::uint32_t h : MasterHandles())
            if (!before.count(h))
                opened.push_back(h);
        EXPECT_EQ(opened.size(), rects.size());
        EXPECT_TRUE(Spin([&] {
            for (std::uint32_t h : opened)
                if (RowOf(h) < 0)
                    return false;
            return true;
        })) << "the pushed opens add rows";
        return opened;
    }
    std::uint64_t Lock(std::uint32_t handle)
    {
        DEVICE_OPTION_VALUE lock;
        lock.oid = L"WinLock";
        lock.value = L"1";
        return SetWindowOptionSTL(e2e::kE2eWall, static_cast<int>(handle), lock, e2e::kE2eWaitMs);
    }
    // Until the wall view knows the window (as locked: style 0x40): the
    // window decides the closing on the windows the wall view knows.
    static bool WallViewKnows(std::uint32_t handle, bool locked = false)
    {
        return Spin([&] {
            std::list<std::shared_ptr<TVK_WINDOW>> known;
            EnumWallWndFromHelper(e2e::kE2eWall, known, 2);
            for (const auto &w : known)
                if (w && w->handle == handle)
                    return !locked || (w->style & 0x40) != 0;
            return false;
        });
    }
    // The count once the master's log holds at least `expected` closes (or after 10 s).
    std::size_t ClosesLoggedAfter(std::size_t expected)
    {
        Spin([&] { return Logged(L"COMMAND_CLOSE_WINDOW") >= expected; }, 10000);
        return Logged(L"COMMAND_CLOSE_WINDOW");
    }
    static std::wstring Reasons()
    {
        return Text(L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON") + L"\n" + Text(L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON_POS") +
               L"\n" + Text(L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON_PRIORITY");
    }

    // Counts the pushed messages of one kind the module posts to the window.
    class MessageCounter : public QObject {
    public:
        MessageCounter(int &count, unsigned message) : m_count(count), m_message(message) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == ui::WindowMessageEvent::EventType())
                if (auto *m = dynamic_cast<CRunInfoMessage *>(e); m && m->message == m_message)
                    ++m_count;
            return false;
        }

    private:
        int &m_count;
        unsigned m_message;
    };

    wallview::CTVKWall *canvas = nullptr;
    int tile = -1;
    CRunInfoMgrDlg *dialog = nullptr; // while it runs
    int reads = 0, fills = 0, closedMessages = 0, openedMessages = 0;
    MessageCounter closedCounter{closedMessages, WM_RUNINFO_WND_CLOSED};
    MessageCounter openedCounter{openedMessages, WM_RUNINFO_WND_OPENED};
};

TEST_F(RunInfoE2E, TheWindowTabFollowsTheWallsWindows)
{
    RunWindow([&](CRunInfoMgrDlg &d) {
        EXPECT_EQ(d.State().currentWall, e2e::kE2eWall) << "the wall the wall view shows";
        const std::wstring signalName = demo::kSignalName;
        ASSERT_EQ(Rows()->GetItemCount(), 0) << "the demo wall starts empty";
        const auto opened = OpenBySecond({{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}});
        ASSERT_EQ(opened.size(), 2u);
        const std::wstring typeText = WndType2LocalStr(2);
        // A pushed open: handle, signal and type; the user columns wait for a rebuild.
        EXPECT_EQ(Row(opened[0]),
                  (std::vector<std::wstring>{std::to_wstring(opened[0]), signalName, typeText, L"", L"", L""}));

        // The desktop flag toggled twice: each toggle rebuilds the list from
        // the master's enumeration, now with the openers' columns.
        for (int toggle = 0; toggle < 2; ++toggle) {
            const int before = reads;
            canvas->ToggleDesktopMode();
            ASSERT_TRUE(Reread(before)) << "EVENT_WALL_STATE_TOGGLED rebuilds";
        }
        ASSERT_EQ(Handles(),
                  (std::vector<std::uint32_t>{std::min(opened[0], opened[1]), std::max(opened[0], opened[1])}))
            << "by handle";
        const std::vector<std::wstring> full = Row(opened[0]);
        ASSERT_EQ(full.size(), 6u);
        EXPECT_EQ(full[1], signalName) << "the signal's name from the store";
        EXPECT_EQ(full[2], typeText);
        // The opener's address as the master keeps it (with the client's
        // port) and its client text ("test": the second client's login).
        EXPECT_EQ(full[4].rfind(L"127.0.0.1:", 0), 0u) << e2e::Narrow(full[4]);
        EXPECT_EQ(full[5], L"test");
        // The master names the opener by his login name; the list shows it.
        for (const auto &w : d.State().cache.Build(e2e::kE2eWall))
            EXPECT_EQ(w->user, L"admin");
        EXPECT_EQ(full[3], L"admin");

        // A replacement changes the signal; the type column is the pushed
        // record's (this master keeps a replaced window's own type).
        std::list<REPLACED_WND_PARAM> entries(1);
        entries.front().handle = static_cast<std::int32_t>(opened[1]);
        entries.front().type = 1;
        entries.front().spathroad = e2e::E2eWindow({0, 0, 100, 100}, 1, kSecondSignal).spathroad;
        std::list<WndOpResult> results;
        std::wstring end;
        ASSERT_EQ(static_cast<std::uint32_t>(
                      ReplacedMultiWndSTL(e2e::kE2eWall, entries, results, end, e2e::kE2eWaitMs)),
                  0u);
        ASSERT_TRUE(Spin([&] {
            const auto r = Row(opened[1]);
            return r.size() == 6 && r[1] == L"Second input";
        })) << "the replaced window's signal";
        std::list<TVK_WINDOW> listed;
        ASSERT_EQ(static_cast<std::uint32_t>(EnumWallWndSTL(e2e::kE2eWall, listed, 0, e2e::kE2eWaitMs)), 0u);
        for (const auto &w : listed)
            if (w.handle == opened[1]) {
                EXPECT_EQ(Row(opened[1])[2], WndType2LocalStr(w.type)) << "the type the master now reports";
            }

        // One closed by the second client disappears.
        ASSERT_TRUE(e2e::CloseFromSecond(Second(), e2e::kE2eWall, {opened[0]}));
        ASSERT_TRUE(Spin([&] { return RowOf(opened[0]) < 0; })) << "the pushed close removes its row";
        EXPECT_GE(RowOf(opened[1]), 0);

        // Another wall added: the wall view makes it current and the list is
        // rebuilt from its (no) windows; the demo wall made current again.
        int before = reads;
        auto second = AddSecondWall();
        ASSERT_NE(second, nullptr);
        ASSERT_TRUE(Spin([&] { return host->TabCount() == 2; }));
        ASSERT_TRUE(Spin([&] { return d.State().currentWall == second->oid; })) << "EVENT_CURRENT_WALL_CHANGED";
        ASSERT_TRUE(Reread(before));
        EXPECT_EQ(Rows()->GetItemCount(), 0);
        before = reads;
        host->Tabs()->setCurrentIndex(0);
        ASSERT_TRUE(Spin([&] { return d.State().currentWall == e2e::kE2eWall; }));
        ASSERT_TRUE(Reread(before)) << "a changed current wall rebuilds";
        EXPECT_EQ(Handles(), (std::vector<std::uint32_t>{opened[1]}));

        // A window on the other wall adds no row here.
        const std::uint32_t elsewhere = Open({0, 0, 1920, 1080}, second->oid);
        ASSERT_NE(elsewhere, 0u);
        ASSERT_TRUE(Spin([&] { return d.State().cache.Build(second->oid).size() == 1; }))
            << "the push reached the window";
        EXPECT_EQ(Handles(), (std::vector<std::uint32_t>{opened[1]})) << "no row for another wall's window";
        before = reads;
        host->Tabs()->setCurrentIndex(1);
        ASSERT_TRUE(Spin([&] { return d.State().currentWall == second->oid; }));
        ASSERT_TRUE(Reread(before));
        EXPECT_EQ(Handles(), (std::vector<std::uint32_t>{elsewhere}));
    });
}

TEST_F(RunInfoE2E, TheAdministratorClosesTwoSelectedWindowsInOneRequestALockedOneStays)
{
    ASSERT_TRUE(GetCloseWindowTipFromOptConfigFile()) << "the close tip on in optconfig.xml";
    RunWindow([&](CRunInfoMgrDlg &) {
        const auto opened = OpenBySecond({{0, 0, 960, 540}, {960, 0, 960, 540}, {1920, 0, 1920, 1080}});
        ASSERT_EQ(opened.size(), 3u);
        for (std::uint32_t h : opened)
            ASSERT_TRUE(WallViewKnows(h));
        const std::size_t closes = Logged(L"COMMAND_CLOSE_WINDOW");
        Select({opened[0], opened[1]});

        // Cancel closes nothing.
        const Pressed cancelled = PressClose(false, false);
        EXPECT_EQ(cancelled.questions, (std::vector<std::wstring>{Text(L"IDS_STR_CLOSEWND")}));
        EXPECT_TRUE(cancelled.told.empty());
        EXPECT_EQ(MasterHandles(), (std::set<std::uint32_t>(opened.begin(), opened.end())));

        // OK: one close request with both handles; the rows go with the pushes.
        const Pressed p = PressClose(true, true, {opened[0], opened[1]});
        ASSERT_TRUE(p.done);
        EXPECT_EQ(p.questions.size(), 1u);
        EXPECT_TRUE(p.told.empty()) << "both could be closed";
        EXPECT_EQ(ClosesLoggedAfter(closes + 1), closes + 1) << "one 0x3003";
        EXPECT_EQ(MasterHandles(), (std::set<std::uint32_t>{opened[2]})) << "both closed by it";
        if (p.closesSeenAtAnswer == 0) {
            EXPECT_TRUE(p.rowsListedAtAnswer) << "rows stay until the pushes come";
        }
        ASSERT_TRUE(Spin([&] { return RowOf(opened[0]) < 0 && RowOf(opened[1]) < 0; }));
        EXPECT_GE(RowOf(opened[2]), 0);

        // Locked (style 0x40): the administrator's close leaves it, and says only that.
        ASSERT_EQ(Lock(opened[2]), qsvtest::Master(0));
        ASSERT_TRUE(WallViewKnows(opened[2], true)) << "the wall view learns the lock";
        Select({opened[2]});
        const Pressed locked = PressClose(true, true);
        ASSERT_TRUE(locked.done);
        EXPECT_EQ(locked.told, (std::vector<std::wstring>{Text(L"IDS_ERROR_LOCKEDWNDCANNOTBECLOSE")}));
        EXPECT_FALSE(locked.told.front().empty());
        EXPECT_EQ(Logged(L"COMMAND_CLOSE_WINDOW"), closes + 1) << "nothing sent";
        EXPECT_EQ(MasterHandles(), (std::set<std::uint32_t>{opened[2]}));
        EXPECT_GE(RowOf(opened[2]), 0);
    });
}

// The result windows shown (not yet closed).
std::vector<CErrorDlg *> ResultWindows()
{
    std::vector<CErrorDlg *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dlg = dynamic_cast<CErrorDlg *>(w); dlg && dlg->isVisible())
            found.push_back(dlg);
    return found;
}

// The master refuses a close the window permits: the processor cannot be
// reached, so the window stays on the wall; the master's details name it and
// the processor, the per-window result window shows them, and its row stays.
TEST_F(RunInfoE2E, ARefusedCloseShowsThePerWindowResultWindow)
{
    std::shared_ptr<TVK_RESOURCE> wallRecord;
    ASSERT_TRUE(FindLocalResourceByID(RT_WALL, e2e::kE2eWall, wallRecord) && wallRecord);
    RunWindow([&](CRunInfoMgrDlg &d) {
        const auto opened = OpenBySecond({{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}});
        ASSERT_EQ(opened.size(), 2u);
        for (std::uint32_t h : opened)
            ASSERT_TRUE(WallViewKnows(h));
        const std::uint32_t refused = opened[0];
        struct Shown {
            std::uint64_t code;
            std::list<WND_ERROR_INFO> errors;
        };
        std::vector<Shown> shown;
        d.showWndFailure = [&shown, real = d.showWndFailure](std::uint64_t code, const std::list<WND_ERROR_INFO> &list) {
            shown.push_back({code, list});
            real(code, list); // the real result window
        };
        Select({refused});
        // The processor gone: its close cannot be sent.
        ASSERT_TRUE(StopProcessorAndWaitForTheDrop()) << "the driver never saw the simulator go";
        const Pressed p = PressClose(true, true, {refused});
        ASSERT_TRUE(p.done);
        EXPECT_EQ(p.questions.size(), 1u);
        EXPECT_TRUE(p.told.empty()) << "permitted and unlocked: no reason box";
        ASSERT_EQ(shown.size(), 1u) << "the master refused the close";
        EXPECT_NE(shown[0].code & 0xFFFFFFFFu, 0u);
        // The master's details: the demo wall, one failed window, the refused one.
        ASSERT_EQ(shown[0].errors.size(), 1u);
        EXPECT_EQ(shown[0].errors.front().oid, e2e::kE2eWall);
        std::vector<std::uint32_t> named;
        for (const WndOpResultTree &w : shown[0].errors.front().window) {
            named.push_back(w.handle);
            EXPECT_NE(w.status & 0xFFFFFFFFu, 0u);
            // (The master leaves the processor's id out of this detail.)
            std::vector<std::int32_t> devices;
            for (const OpStatTree &t : w.statustree)
                devices.push_back(static_cast<std::int32_t>(t.type));
            EXPECT_EQ(devices, std::vector<std::int32_t>{RT_PROCESSOR}) << "a processor failed it";
        }
        EXPECT_EQ(named, (std::vector<std::uint32_t>{refused}));

        // The per-window result window as the operator sees it: the wall's
        // line, under it the window's line with its signal's name.
        const std::vector<CErrorDlg *> windows = ResultWindows();
        ASSERT_EQ(windows.size(), 1u);
        CErrorDlg *result = windows.front();
        EXPECT_NE(dynamic_cast<CWndErrorDlg *>(result), nullptr) << "the per-window result window";
        QTreeWidgetItem *root = result->Tree()->topLevelItem(0);
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->childCount(), 1) << "one wall";
        QTreeWidgetItem *wallLine = root->child(0);
        EXPECT_NE(wallLine->text(0).toStdWString().find(wallRecord->name), std::wstring::npos)
            << wallLine->text(0).toStdString();
        ASSERT_EQ(wallLine->childCount(), 1) << "one window";
        EXPECT_EQ(wallLine->child(0)->childCount(), 1) << "under the window, the processor that failed it";
        result->close();

        // The window stays on the master and keeps its row.
        EXPECT_EQ(MasterHandles(), (std::set<std::uint32_t>(opened.begin(), opened.end())));
        EXPECT_GE(RowOf(refused), 0);
        EXPECT_GE(RowOf(opened[1]), 0);
    });
}

// Every line of a result window's tree, depth first.
std::vector<std::wstring> TreeLines(CErrorDlg *dlg)
{
    std::vector<std::wstring> lines;
    std::function<void(QTreeWidgetItem *)> walk = [&](QTreeWidgetItem *item) {
        lines.push_back(item->text(0).toStdWString());
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < dlg->Tree()->topLevelItemCount(); ++i)
        walk(dlg->Tree()->topLevelItem(i));
    return lines;
}

// The processor failing a close. Gone: the result window gives the
// reason in the language chosen, with the wall's, the window's (naming its
// signal) and the processor's lines; the user log keeps the failed close; the window stays
// on the master and keeps its row. Answering an error, or taking the
// command and answering nothing, is not seen: the demo processor's window
// commands have no answer (its protocol acknowledges none), so the close
// succeeds, and its command reached the processor.
struct CloseDeviceFault {
    const char *name;
    // The fault; none: the simulator stopped, once the driver has seen its
    // link go (StopProcessorAndWaitForTheDrop).
    void (*make)(orvsim::Simulator &);
    bool reported;
    const wchar_t *language; // of the code texts the client shows
    const wchar_t *reason;   // the processor's reason, the window's top line
    const wchar_t *master;   // the master's status of the wall
    const wchar_t *module;   // the processor driver's name in the status texts
};

const CloseDeviceFault kCloseDeviceFaults[] = {
    {"Gone", nullptr, true, L"en", L"The processor is not connected",
     L"Master service(0x1000100000001)-->Some of the items could not be carried out; the lines below say why for each.",
     L"Processor driver"},
    {"GoneInChinese", nullptr, true, L"chs", L"处理器未连接",
     L"主控服务(0x1000100000001)-->部分项目未能执行，下面逐项说明原因。", L"处理器驱动"},
    {"AnsweringErrors", [](orvsim::Simulator &s) { s.SetErrorReplies(true); }, false, L"en", L"", L"", L""},
    {"Silent", [](orvsim::Simulator &s) { s.SetSilent(true); }, false, L"en", L"", L"", L""},
};

class RunInfoCloseFaultE2E : public RunInfoE2E, public ::testing::WithParamInterface<CloseDeviceFault> {};

TEST_P(RunInfoCloseFaultE2E, TheResultWindowSaysWhyTheLogKeepsItAndTheWindowStays)
{
    const CloseDeviceFault &c = GetParam();
    LoadCodeTexts(PLEXA_RUNTIME_DIR L"/errorcode", PLEXA_RUNTIME_DIR L"/warncode", c.language);
    struct Reset {
        ~Reset() { LoadCodeTextsForUILanguage(); } // as the other tests find them
    } reset;
    const std::size_t failedBefore = FailedLogRows().size();
    RunWindow([&](CRunInfoMgrDlg &) {
        const auto opened = OpenBySecond({{0, 0, 1920, 1080}});
        ASSERT_EQ(opened.size(), 1u);
        ASSERT_TRUE(WallViewKnows(opened[0]));
        Select({opened[0]});
        sim.ClearCommands();
        if (c.make)
            c.make(sim);
        else
            ASSERT_TRUE(StopProcessorAndWaitForTheDrop()) << "the driver never saw the simulator go";
        const Pressed p = PressClose(true, true, {opened[0]});
        ASSERT_TRUE(p.done);
        const std::vector<CErrorDlg *> windows = ResultWindows();
        if (!c.reported) {
            EXPECT_TRUE(windows.empty());
            EXPECT_TRUE(MasterHandles().empty()) << "the window closed";
            bool shut = false;
            for (const std::string &command : sim.Commands())
                shut = shut || command.rfind("<shut,", 0) == 0;
            EXPECT_TRUE(shut) << "the close reached the processor";
            return;
        }
        ASSERT_EQ(windows.size(), 1u) << "the result window";
        EXPECT_EQ(windows.front()->SummaryText(), c.reason);
        const std::wstring status = std::wstring(c.module) + L"(0x2000100001005)-->" + c.reason;
        EXPECT_EQ(TreeLines(windows.front()),
                  (std::vector<std::wstring>{L"Window operation", std::wstring(L"Wall: Demo wall Status: ") + c.master,
                                             L"Demo input 5  Status: " + status,
                                             L"Device: Demo ORV 600T  Operation status: " + status}));
        windows.front()->close();
        EXPECT_EQ(MasterHandles(), (std::set<std::uint32_t>{opened[0]})) << "the window stays";
        EXPECT_GE(RowOf(opened[0]), 0) << "and keeps its row";
        EXPECT_TRUE(sim.Commands().empty()) << "nothing reached the processor";
    });
    const std::vector<std::string> failed = FailedLogRows();
    if (!c.reported) {
        EXPECT_EQ(failed.size(), failedBefore);
        return;
    }
    ASSERT_EQ(failed.size(), failedBefore + 1);
    EXPECT_EQ(failed.back().rfind("COMMAND_CLOSE_WINDOW ", 0), 0u) << failed.back();
}

INSTANTIATE_TEST_SUITE_P(Processor, RunInfoCloseFaultE2E, ::testing::ValuesIn(kCloseDeviceFaults),
                         [](const ::testing::TestParamInfo<CloseDeviceFault> &i) { return std::string(i.param.name); });

// The store refusing the wall's window list the master writes after each
// request (what a restart reopens): the close is done on the wall and its
// row goes, with no result window and no failed row; the master's log says
// the wall's windows were not saved, and the next request stores the list
// once the store takes it again.
TEST_F(RunInfoE2E, ACloseWhoseWindowListTheStoreRefusesIsDoneAndStoredByTheNextRequest)
{
    const std::string wall = e2e::Narrow(e2e::kE2eWall);
    RunWindow([&](CRunInfoMgrDlg &) {
        const auto opened = OpenBySecond({{0, 0, 1920, 1080}});
        ASSERT_EQ(opened.size(), 1u);
        ASSERT_TRUE(WallViewKnows(opened[0]));
        uitest::StoreRefusal refusal(uitest::ResourceDb(master.dir.path()), "BEFORE DELETE ON RT_TEMP_WINDOWS");
        ASSERT_TRUE(refusal.Ok()) << refusal.Error();
        ASSERT_TRUE(Spin([&] { return uitest::StoredRowsWhere(master.dir.path(), "RT_TEMP_WINDOWS", "WALL_ID", e2e::kE2eWall) == 1; })) << "the open was stored";
        const std::size_t failedBefore = FailedLogRows().size();
        Select({opened[0]});
        const Pressed p = PressClose(true, true);
        ASSERT_TRUE(p.done);
        EXPECT_TRUE(ResultWindows().empty());
        EXPECT_TRUE(Spin([&] { return RowOf(opened[0]) < 0; })) << "its row goes";
        EXPECT_TRUE(MasterHandles().empty()) << "the window closed";
        EXPECT_EQ(FailedLogRows().size(), failedBefore);
        EXPECT_EQ(uitest::StoredRowsWhere(master.dir.path(), "RT_TEMP_WINDOWS", "WALL_ID", e2e::kE2eWall), 1) << "the stored list still holds it";
        EXPECT_TRUE(Spin([&] {
            return master.service->Output().find("the windows of wall " + wall + " were not saved") != std::string::npos;
        })) << master.service->Output();
        ASSERT_TRUE(refusal.Lift()) << refusal.Error();
        MasterHandles(); // the next request
        EXPECT_TRUE(Spin([&] { return uitest::StoredRowsWhere(master.dir.path(), "RT_TEMP_WINDOWS", "WALL_ID", e2e::kE2eWall) == 0; })) << "stored after the next request";
    });
}

// The demo processor's model takes part in mode previews: a mode of the demo
// wall previewed by the second client opens its windows as preview windows.
class RunInfoPreviewE2E : public RunInfoE2E {
protected:
    std::string ExtraServerItems() const override
    {
        return RunInfoE2E::ExtraServerItems() + "<item oid=\"EnableProcessorModePreview\"><device><item oid=\"" +
               e2e::Narrow(demo::ProcessorRecord(e2e::kE2eProcessor, e2e::kE2eSignal, 1)->model) +
               "\" value=\"true\"/></device></item>";
    }
};

TEST_F(RunInfoPreviewE2E, AModePreviewWindowNeverGetsARow)
{
    const wchar_t *kMode = L"RT_MODE.e2e-preview";
    const TVK_RES_TYPE type = RT_MODE;
    std::wstring end;
    ASSERT_EQ(AddResourceSTL_s(&type, L"", {demo::ModeRecord(kMode, e2e::kE2eWall, e2e::kE2eSignal, L"Previewed")},
                               end, e2e::kE2eWaitMs),
              qsvtest::Master(0));
    RunWindow([&](CRunInfoMgrDlg &d) {
        ASSERT_EQ(Rows()->GetItemCount(), 0);
        const int opensBefore = openedMessages;
        const std::string mode = e2e::Narrow(kMode), wall = e2e::Narrow(e2e::kE2eWall);
        ASSERT_TRUE(e2e::SendRecordItemFromSecond(Second(), 0x3029, [&](pugi::xml_node item) {
            item.append_attribute("oid") = mode.c_str();
            item.append_attribute("value") = (wall + ",").c_str();
        })) << "the second client's preview starts";
        std::list<TVK_WINDOW> listed;
        ASSERT_EQ(static_cast<std::uint32_t>(EnumWallWndSTL(e2e::kE2eWall, listed, 0, e2e::kE2eWaitMs)), 0u);
        std::size_t previewed = 0;
        for (const TVK_WINDOW &w : listed)
            previewed += w.ModePreviewWinType ? 1 : 0;
        ASSERT_EQ(previewed, 2u) << "the master holds the mode's two windows as preview windows";
        ASSERT_TRUE(Spin([&] { return openedMessages > opensBefore && !d.Busy(); })) << "the pushed opens came";
        EXPECT_EQ(Rows()->GetItemCount(), 0) << "a pushed preview window adds no row";

        // Rebuilt from the master's enumeration, which names them: still none.
        for (int toggle = 0; toggle < 2; ++toggle) {
            const int before = reads;
            canvas->ToggleDesktopMode();
            ASSERT_TRUE(Reread(before));
        }
        std::size_t cached = 0;
        for (const auto &w : d.State().cache.Build(e2e::kE2eWall))
            cached += w && w->ModePreviewWinType ? 1 : 0;
        EXPECT_EQ(cached, 2u) << "the enumeration held them";
        EXPECT_EQ(Rows()->GetItemCount(), 0) << "a rebuild lists no preview window";
    });
}

// An operator whose wall right covers column 0 only; the windows opened by
// a user of lower priority, one in each column.
class RunInfoOperatorE2E : public RunInfoE2E {
protected:
    std::string SeedSql() const override
    {
        return qsvtest::SeedUserSql("operator", "pw-operator", true) + qsvtest::SeedUserSql("low", "pw-low", true) +
               "\nUPDATE RT_USER SET WALLOPTION = 1 WHERE OID = 'RT_USER.operator';"
               "\nUPDATE RT_USER SET PRIORITY = 0 WHERE OID = 'RT_USER.low';\n";
    }
    void BeforeWallView() override
    {
        ASSERT_NO_FATAL_FAILURE(SetRight(L"RT_USER.operator", {WALL_AREA{e2e::kE2eWall, 0, 0, 0, 0}}));
        ASSERT_NO_FATAL_FAILURE(LoginAs(L"low", L"pw-low"));
        for (const TVK_RECT &r : {TVK_RECT{0, 0, 960, 1080}, TVK_RECT{960, 0, 960, 1080}, TVK_RECT{1920, 0, 1920, 1080}})
            windows.push_back(e2e::OpenE2eWindow(r));
        ASSERT_EQ(Lock(windows[1]), qsvtest::Master(0));
        ASSERT_NO_FATAL_FAILURE(LoginAs(L"operator", L"pw-operator"));
    }
    std::vector<std::uint32_t> windows; // column 0, column 0 locked, column 1
};

TEST_F(RunInfoOperatorE2E, AnOperatorClosesOnlyWhatHisUnitsCover)
{
    ASSERT_EQ(windows.size(), 3u);
    RunWindow([&](CRunInfoMgrDlg &d) {
        ASSERT_TRUE(Spin([&] { return Rows()->GetItemCount() == 3; })) << "the wall's three windows listed";
        EXPECT_EQ(d.State().operable, (std::set<std::int32_t>{0})) << "column 0 of row 0";
        ASSERT_TRUE(WallViewKnows(windows[1], true));

        Select({windows[0], windows[2]});
        const Pressed p = PressClose(true, true);
        ASSERT_TRUE(p.done);
        EXPECT_EQ(p.questions.size(), 1u);
        EXPECT_EQ(p.told, (std::vector<std::wstring>{Reasons()})) << "not the one over column 1";
        ASSERT_TRUE(Spin([&] { return RowOf(windows[0]) < 0; }));
        EXPECT_EQ(MasterHandles(), (std::set<std::uint32_t>{windows[1], windows[2]}));

        // The locked one in column 0 selected with the one over column 1:
        // the reasons, "(3)" and the locked text; nothing sent.
        Select({windows[1], windows[2]});
        const Pressed both = PressClose(true, true);
        ASSERT_TRUE(both.done);
        EXPECT_EQ(both.told, (std::vector<std::wstring>{Reasons() + L"(3)" + Text(L"IDS_ERROR_LOCKEDWNDCANNOTBECLOSE")}));
        EXPECT_EQ(MasterHandles(), (std::set<std::uint32_t>{windows[1], windows[2]}));
        EXPECT_GE(RowOf(windows[1]), 0);
        EXPECT_GE(RowOf(windows[2]), 0);
    });
}

// ---- The device tab ---------------------------------------------------------------------------------

// The operator holds no device administration right: the master refuses
// the state request, the rows keep "unknown" and the note line says why.
TEST_F(RunInfoOperatorE2E, TheDeviceTabTellsAnOperatorWhyTheStatesAreUnknown)
{
    RunWindow([&](CRunInfoMgrDlg &d) {
        CSUITabCtrlComplex *tabs = d.Tabs();
        tabs->SelectTab(tabs->GetTabHandleByIndex(1));
        CSUIListCtrl *list = d.DeviceTab()->List();
        ASSERT_GE(list->GetItemCount(), 1) << "the processor";
        for (int r = 0; r < list->GetItemCount(); ++r)
            EXPECT_EQ(list->GetItemText(r, 4), Text(L"IDS_STR_DEV_UNKNOWN")) << r;
        const QLabel *note = d.DeviceTab()->Note();
        EXPECT_FALSE(note->isHidden());
        EXPECT_EQ(note->text().toStdWString(), Text(L"IDS_STR_DEV_STATES_RIGHT"));
        EXPECT_FALSE(Text(L"IDS_STR_DEV_STATES_RIGHT").empty());
        EXPECT_GE(note->geometry().top(), list->geometry().bottom()) << "under the list";
        if (const char *out = std::getenv("RUNINFO_SHOT_DIR"))
            d.grab().save(QString::fromUtf8(out) + QStringLiteral("/runinfo_devices_operator.png"));
    });
}

std::vector<std::vector<std::wstring>> AllRows(CSUIListCtrl *list)
{
    std::vector<std::vector<std::wstring>> out;
    for (int r = 0; r < list->GetItemCount(); ++r) {
        std::vector<std::wstring> row;
        for (int c = 0; c < 6; ++c)
            row.push_back(list->GetItemText(r, c));
        out.push_back(row);
    }
    return out;
}

// The state text of the master's 0xA0B1 answer for one device.
std::wstring MasterState(const std::wstring &id, int type)
{
    BASE_DEVICE_RESOURCE d;
    d.oid = id;
    d.type = type;
    std::list<BASE_DEVICE_RESOURCE> asked{d};
    std::list<DEVICE_ONLINESTATUS> out;
    std::wstring end;
    GetDeviceOnlineStatusEx(&asked, &out, &end, 3000);
    const StateTexts texts{Text(L"IDS_STR_DEV_UNKNOWN"), Text(L"IDS_STR_DEV_OFFLINE"), Text(L"IDS_STR_DEV_ONLINE")};
    return out.empty() ? texts.unknown : DeviceStateText(out.front().status, texts);
}

TEST_F(RunInfoE2E, TheDeviceTabListsTheProcessorAndACodecBoxWithTheMastersStates)
{
    auto box = std::make_shared<DVS_RESOURCE>();
    box->type = RT_DVS;
    box->oid = L"RT_DVS.e2e-box";
    box->name = L"Box";
    box->ctrlstring = L"127.0.0.9:1020";
    box->model = L"4";
    ASSERT_TRUE(e2e::SendResourceFromSecond(Second(), 0x2006, RT_DVS, box));

    const std::wstring boxBefore = MasterState(box->oid, RT_DVS);
    const std::wstring procBefore = MasterState(e2e::kE2eProcessor, RT_PROCESSOR);
    const std::wstring unknownText = Text(L"IDS_STR_DEV_UNKNOWN");
    ASSERT_FALSE(unknownText.empty());
    RunWindow([&](CRunInfoMgrDlg &d) {
        EXPECT_EQ(fills, 1) << "filled once at the opening";
        const std::wstring boxAfter = MasterState(box->oid, RT_DVS);
        const std::wstring procAfter = MasterState(e2e::kE2eProcessor, RT_PROCESSOR);
        CSUITabCtrlComplex *tabs = d.Tabs();
        tabs->SelectTab(tabs->GetTabHandleByIndex(1));
        EXPECT_EQ(tabs->GetTabWindow(tabs->GetSelectedTab()), d.DeviceTab());
        EXPECT_FALSE(d.CloseButton()->isVisible()) << "the device tab hides the close button";
        const auto rows = AllRows(d.DeviceTab()->List());
        ASSERT_EQ(rows.size(), 2u) << "the codec box and the processor";
        // Codec boxes come before processors.
        EXPECT_EQ(rows[0][0], L"1");
        EXPECT_EQ(rows[0][1], DeviceType2LocalStr(RT_DVS));
        EXPECT_EQ(rows[0][2], L"RF") << "the family of port 1020";
        EXPECT_EQ(rows[0][3], L"127.0.0.9:1020");
        EXPECT_EQ(rows[1][0], L"2");
        EXPECT_EQ(rows[1][1], DeviceType2LocalStr(RT_PROCESSOR));
        EXPECT_EQ(rows[1][2], L"ORV 600T");
        EXPECT_EQ(rows[1][3], demo::ProcessorRecord(e2e::kE2eProcessor, e2e::kE2eSignal, sim.Port())->ctrlstring);
        // The states the master's 0xA0B1 gives (asked again around the
        // opening: the master's own check may change them in between).
        if (boxBefore == boxAfter) {
            EXPECT_EQ(rows[0][4], boxBefore);
        }
        if (procBefore == procAfter) {
            EXPECT_EQ(rows[1][4], procBefore);
        }
        for (const auto &r : rows)
            EXPECT_NE(r[4], unknownText);
        EXPECT_TRUE(d.DeviceTab()->Note()->isHidden()) << "the states were read";
    });

    // Opened again, the master stopping before the states are asked: the
    // tabs answer meanwhile and the rows read "unknown".
    const auto stopBeforeStates = [this](CRunInfoMgrDlg &d) {
        const auto ask = d.DeviceTab()->askStates;
        d.DeviceTab()->askStates = [this, ask](const std::list<BASE_DEVICE_RESOURCE> &devices,
                                               std::list<DEVICE_ONLINESTATUS> &states) {
            master.Stop();
            return ask(devices, states);
        };
    };
    RunWindow(
        [&](CRunInfoMgrDlg &d) {
            ASSERT_TRUE(d.Busy());
            bool answered = false;
            QTimer::singleShot(0, &d, [&] { answered = d.DeviceTab()->Busy(); });
            ASSERT_TRUE(Spin([&] { return answered; }, 5000)) << "a call queued while the request waits runs";
            CSUITabCtrlComplex *tabs = d.Tabs();
            tabs->SelectTab(tabs->GetTabHandleByIndex(1));
            EXPECT_FALSE(d.CloseButton()->isVisible()) << "the tabs switch meanwhile";
            tabs->SelectTab(tabs->GetTabHandleByIndex(0));
            EXPECT_TRUE(d.CloseButton()->isVisible());
            ASSERT_TRUE(Spin([&] { return fills == 1 && !d.DeviceTab()->Busy(); }, 30000));
            const auto unknown = AllRows(d.DeviceTab()->List());
            ASSERT_EQ(unknown.size(), 2u);
            for (const auto &r : unknown)
                EXPECT_EQ(r[4], unknownText);
            // The note line says the states were not read, and why.
            const std::wstring unread = Text(L"IDS_STR_DEV_STATES_UNREAD");
            ASSERT_NE(unread.find(L"%s"), std::wstring::npos);
            EXPECT_FALSE(d.DeviceTab()->Note()->isHidden());
            const std::wstring note = d.DeviceTab()->Note()->text().toStdWString();
            EXPECT_EQ(note.substr(0, unread.find(L"%s")), unread.substr(0, unread.find(L"%s"))) << note;
            EXPECT_GT(note.size(), unread.size()) << "a reason follows";
        },
        false, stopBeforeStates);
    master.Signal(SIGCONT);
}

} // namespace runinfo_e2e

