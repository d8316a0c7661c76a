// Signal polling end to end: the real master with the demo wall on the
// text-protocol simulator and a second signal on its input 1, the client
// core logged in, the wall view, the signal plug-in and the polling
// plug-in started in the wall-view test host, a second client on the
// master's message port. A polling list is made in the properties dialog
// from the signal pane's own drag data, then dragged onto free wall space
// (a cycling window) and onto a window (polling started, stopped, and with
// Ctrl the window's signal replaced); a user whose units do not cover the
// window sends nothing; the list is deleted.
#include "CoreWallFixture.h"
#include "master_client.h"

#include "ViewWallMgr.h"
#include "DropHandlers.h"
#include "canvas/TVKWall.h"
#include "wall_window/TVKWnd.h"
#include "WallViewTestHost.h"
#include "UiTestSupport.h"

#include "module/SignalModule.h"
#include "pane/SignalDlg.h"
#include "trees/SignalTreeCtrl.h"

#include "PollingPlugin.h"
#include "dialogs/SignalPollingProperty.h"
#include "pane/PollingModule.h"
#include "pane/SignalPollingDlg.h"

#include <QCL_PlexaExplorerHelper/DefaultWndAgent.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SignalCommon/SignalDrag.h>
#include <QCL_SignalCommon/WallDrop.h>
#include <QCL_SoftwareUI/PropertyGridEx.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <devtest/own_config.h>

#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include <sqlite3.h>

// The panes save their settings into the client's settings file: this run's own.
DEVTEST_OWN_CONFIG_HOME();

namespace {

namespace fs = std::filesystem;
using pollplugin::CSignalPollingModule;

bool Spin(const std::function<bool()> &done, int ms = 15000) { return uitest::SpinUntil(done, ms); }

void SendDragAndDrop(QWidget *target, const QMimeData *data, QPoint p)
{
    QDragEnterEvent enter(p, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(p, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(p), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
}

QTreeWidgetItem *Child(QTreeWidgetItem *parent, const QString &name)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == name)
            return parent->child(i);
    return nullptr;
}

// A second connection to the master's resource database that makes the
// database itself refuse every deletion of a polling list's row while it
// lives: the master's delete then fails in its store, as one does on a
// damaged or full disk, and the master's rules stay as they are.
class RefusedPollingDeletes {
public:
    explicit RefusedPollingDeletes(const fs::path &file)
    {
        sqlite3 *db = nullptr;
        const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        m_db.reset(db);
        if (rc != SQLITE_OK) {
            m_error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            return;
        }
        sqlite3_busy_timeout(db, 20000); // behind a batch group the master holds open
        m_ok = Exec("CREATE TRIGGER e2e_refused_delete BEFORE DELETE ON RT_SIGNALPOLL "
                    "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;");
    }
    ~RefusedPollingDeletes() { Lift(); }
    bool Ok() const { return m_ok; }
    const std::string &Error() const { return m_error; }
    bool Lift()
    {
        if (!m_ok)
            return true;
        m_ok = false;
        return Exec("DROP TRIGGER e2e_refused_delete;");
    }

private:
    bool Exec(const char *sql)
    {
        char *message = nullptr;
        const bool ok = sqlite3_exec(m_db.get(), sql, nullptr, nullptr, &message) == SQLITE_OK;
        if (!ok)
            m_error = message ? message : sqlite3_errmsg(m_db.get());
        sqlite3_free(message);
        return ok;
    }
    struct Close {
        void operator()(sqlite3 *db) const { sqlite3_close(db); }
    };
    std::unique_ptr<sqlite3, Close> m_db;
    bool m_ok = false;
    std::string m_error;
};

constexpr const wchar_t *kSecondSignal = L"RT_SIGNAL.3.e2e-second";

// The requests whose successes the master writes to its user-operation log,
// so that the test counts what reached the master.
const char *kLoggedActions = "<item oid=\"UserLog\"><action><item>COMMAND_ADD_RESOURCE</item>"
                             "<item>COMMAND_CREATE_WINDOW</item><item>COMAMMD_WND_POLLING</item>"
                             "<item>COMMAND_REPLACED_WINDOW</item><item>COMMAND_DELETE_RESOURCE</item>"
                             "</action></item>";

// The input of a simulator open command "<open,a,b,input,...>"; -1 for others.
int OpenedInput(const std::string &command)
{
    if (command.rfind("<open,", 0) != 0)
        return -1;
    std::size_t at = 6;
    for (int field = 0; field < 2; ++field) {
        at = command.find(',', at);
        if (at == std::string::npos)
            return -1;
        ++at;
    }
    return std::atoi(command.c_str() + at);
}

class PollingE2E : public e2e::CoreWallE2E {
protected:
    void SetUp() override
    {
        uitest::App();
        SetSkinFolderForTest(PLEXA_RUNTIME_DIR L"/skin/");
        signalplugin::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        pollplugin::SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
        InitTVKExplorerHelper();
        // The window requests' own bound (3000 ms) is the product's; on a
        // loaded machine the master answered a drop later than that, the
        // drop reported a time-out and the test an error, though the master
        // did what was asked. No test here is about that bound.
        CITVKWndDefaultAgent::SetRequestTimeoutForTest(60000);
        master.seedSql += SeedSql();
        ASSERT_NO_FATAL_FAILURE(CoreWallE2E::SetUp());
        ASSERT_NO_FATAL_FAILURE(
            ProbeUntilPushesArrive(probes, [](const std::function<bool()> &done, int ms) { Spin(done, ms); }));
        ASSERT_EQ(e2e::AddSecondSignalOnInput1(sim, kSecondSignal, L"Second input"), qsvtest::Master(0));
        char pattern[] = "/tmp/polling-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        ASSERT_NO_FATAL_FAILURE(BeforeStart());
        wall().SetDataFolderForTest(folder);
        host = std::make_unique<WallViewTestHost>();
        host->resize(1200, 800);
        host->show();
        EXPLORER_HOST_INFO info;
        info.mainWnd = host.get();
        wall().Start(&info);
        ASSERT_EQ(signalplugin::Start(nullptr), 1);
        ASSERT_EQ(CSignalPollingModule::Instance().Start(&info), 1);
        signalcommon::ReplaceWndErrorWindow(
            [this](std::uint64_t code, const std::list<WND_ERROR_INFO> &) { errors.push_back(code); });
        pollplugin::ReplaceMessageBoxes([this](const std::wstring &text, const std::wstring &) {
            shown.push_back(text);
            return ui::IDYES;
        });
        pollplugin::ReplaceResourceErrorWindow([this](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &list) {
            ++resourceFailures;
            failureCode = code;
            failureErrors = list;
        });
        wall().OnMainWndCreate();
        ASSERT_EQ(signalplugin::OnMainWndCreate(), 1);
        CSignalPollingModule::Instance().OnMainWndCreated();
        ASSERT_NE(Polling(), nullptr);
        QObject::connect(Polling(), &pollplugin::CSignalPollingDlg::WallDropDone, host.get(),
                         [this] { ++dropsDone; });
        ASSERT_TRUE(Spin([&] { return host->TabCount() == 1; }));
        canvas = wall().Canvas(e2e::kE2eWall);
        ASSERT_NE(canvas, nullptr);
        ASSERT_TRUE(Spin([&] { return canvas->WindowsLoaded() && canvas->CellWidth() > 0; }));
    }
    void TearDown() override
    {
        SetKeyStateProvider({});
        signalcommon::ReplaceWndErrorWindow({});
        signalcommon::ReplaceDragRunner({});
        pollplugin::ReplaceMessageBoxes({});
        pollplugin::ReplaceResourceErrorWindow({});
        CSignalPollingModule::Instance().Stop();
        signalplugin::OnMainWndDestroy();
        signalplugin::Stop();
        wall().Stop();
        host.reset();
        fs::remove_all(folder);
        CoreWallE2E::TearDown();
        UninitTVKExplorerHelper();
        CITVKWndDefaultAgent::SetRequestTimeoutForTest(0);
    }
    std::string ExtraServerItems() const override { return CoreWallE2E::ExtraServerItems() + kLoggedActions; }
    virtual std::string SeedSql() const { return {}; }
    // The count once the log holds at least `expected` requests of the
    // command (or after 10 s).
    std::size_t LoggedAfter(const wchar_t *command, std::size_t expected)
    {
        Spin([&] { return Logged(command) >= expected; }, 10000);
        return Logged(command);
    }
    virtual void BeforeStart() {}
    static wallview::CViewWallMgr &wall() { return wallview::CViewWallMgr::GetInstance(); }
    static pollplugin::CSignalPollingDlg *Polling() { return CSignalPollingModule::Instance().Pane(); }
    signalplugin::CSignalTreeCtrlVer *Tree() { return signalplugin::Pane()->SignalTree(); }
    bool TreeHas(const QString &name)
    {
        return Spin([&] { return Tree()->RootItem() && Child(Tree()->RootItem(), name); });
    }
    // What the signal pane's drag start puts on the drag for these signals.
    std::unique_ptr<QMimeData> SignalDragOf(const std::vector<QString> &names)
    {
        std::unique_ptr<QMimeData> captured;
        signalcommon::ReplaceDragRunner([&](QDrag &drag) {
            const auto *d = CResourceDragData::FromMime(drag.mimeData(), signalplugin::DragFormat());
            if (d)
                captured = std::make_unique<CResourceDragData>(d->Format(), d->ResourceType(), d->Resources());
            return Qt::CopyAction;
        });
        Tree()->ClearSelection();
        for (const QString &n : names)
            Tree()->SelectItemsEx(Child(Tree()->RootItem(), n), false);
        signalplugin::Pane()->BeginDragFromTree(Tree(), Child(Tree()->RootItem(), names.front()));
        signalcommon::ReplaceDragRunner({});
        return captured;
    }
    // What the polling pane's drag start puts on the drag for a row.
    std::unique_ptr<QMimeData> PollingDragOf(const std::wstring &id)
    {
        std::unique_ptr<QMimeData> captured;
        signalcommon::ReplaceDragRunner([&](QDrag &drag) {
            const auto *d = CResourceDragData::FromMime(drag.mimeData(), pollplugin::DragFormat());
            if (d)
                captured = std::make_unique<CResourceDragData>(d->Format(), d->ResourceType(), d->Resources());
            return Qt::CopyAction;
        });
        auto *list = Polling()->List();
        list->clearSelection();
        list->SetItemState(list->FindResourceItem(id), ui::LVIS_SELECTED, ui::LVIS_SELECTED);
        Polling()->BeginDragList(list->FindResourceItem(id));
        signalcommon::ReplaceDragRunner({});
        return captured;
    }
    QPoint UnitCentre(int column) const
    {
        return canvas->GetGridOrigin(0) + QPoint(canvas->CellWidth() * column + canvas->CellWidth() / 2,
                                                 canvas->CellHeight() / 2);
    }
    std::size_t SimCount(const std::string &prefix)
    {
        std::size_t n = 0;
        for (const auto &c : sim.Commands())
            n += c.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }
    // How often the opened input changed between 5 and 1 in the commands
    // after `from`.
    std::size_t Switches(std::size_t from)
    {
        const auto commands = sim.Commands();
        int last = -1;
        std::size_t n = 0;
        for (std::size_t i = from; i < commands.size(); ++i) {
            const int input = OpenedInput(commands[i]);
            if (input != 1 && input != 5)
                continue;
            if (last >= 0 && input != last)
                ++n;
            last = input;
        }
        return n;
    }
    // Until the pane has applied the answer to the drop just made (its
    // request sent and answered, or refused before sending), however long the
    // master takes on a loaded machine.
    void WaitPollingIdle()
    {
        ASSERT_TRUE(Spin([&] { return dropsDone > dropsWaited; }, 60000)) << "the drop's answer within 60 s";
        dropsWaited = dropsDone;
        ASSERT_TRUE(Spin([&] { return !Polling()->Busy(); }, 60000));
    }
    // Until the signal pane has the answer to its window request: an error of
    // that request is then seen here, not during a later step.
    void WaitSignalPaneIdle()
    {
        ASSERT_TRUE(Spin([&] { return !signalplugin::Pane()->Worker().Busy(); }, 60000));
    }
    // The list's row selected alone and deleted with Ctrl held (no question).
    void DeleteWithCtrl(const std::wstring &id)
    {
        auto *list = Polling()->List();
        list->clearSelection();
        list->SetItemState(list->FindResourceItem(id), ui::LVIS_SELECTED, ui::LVIS_SELECTED);
        SetKeyStateProvider([](int key) -> short { return key == VK_CONTROL ? short(0x8000) : short(0); });
        Polling()->OnCommand(pollplugin::kCmdDelete);
        SetKeyStateProvider({});
    }
    // Makes the list "P" (default 3 s, both signals at 3 s) in the dialog.
    std::wstring MakeListP(bool byCombo = false)
    {
        EXPECT_TRUE(TreeHas(QStringLiteral("Second input")));
        Polling()->ShowPropertyDialog(1, L"", false);
        pollplugin::CSignalPollingProperty *d = Polling()->Property();
        EXPECT_NE(d, nullptr);
        if (!d)
            return {};
        d->NameEdit()->setText(QStringLiteral("P"));
        d->DefaultEdit()->setText(QStringLiteral("3"));
        if (byCombo) {
            // The add button and the name combo, once per signal.
            for (const QString &name : {QStringLiteral("Demo input 5"), QStringLiteral("Second input")}) {
                d->OnAddRow();
                const int index = d->Combo()->findText(name);
                EXPECT_GE(index, 0);
                d->Combo()->setCurrentIndex(index);
                emit d->Combo()->activated(index);
                d->Rows().back()->SetValue(QStringLiteral("3"));
            }
        } else {
            auto data = SignalDragOf({QStringLiteral("Demo input 5"), QStringLiteral("Second input")});
            EXPECT_NE(data, nullptr);
            if (!data)
                return {};
            SendDragAndDrop(d, data.get(), d->NameEdit()->geometry().center());
        }
        EXPECT_EQ(d->Rows().size(), 2u);
        const std::wstring id = d->Record().oid;
        d->OnOK();
        EXPECT_TRUE(Spin([&] { return Polling()->List()->FindResourceItem(id) >= 0; })) << "the push lists P";
        return id;
    }

    std::vector<std::unique_ptr<qsvtest::MasterClient>> probes;
    fs::path folder;
    std::unique_ptr<WallViewTestHost> host;
    wallview::CTVKWall *canvas = nullptr;
    std::vector<std::uint64_t> errors;
    std::vector<std::wstring> shown;
    int dropsDone = 0;   // answers to drops the polling pane applied
    int dropsWaited = 0; // of which WaitPollingIdle has seen
    int resourceFailures = 0;
    std::uint64_t failureCode = 0;
    std::list<RESOURCE_ERROR_INFO> failureErrors;
};

TEST_F(PollingE2E, AListMadeFromDroppedSignalsPollsOnTheWallStopsAndReplaces)
{
    const std::size_t adds = Logged(L"COMMAND_ADD_RESOURCE");
    const std::wstring id = MakeListP();
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(LoggedAfter(L"COMMAND_ADD_RESOURCE", adds + 1), adds + 1) << "one 0x2006";
    EXPECT_EQ(id.rfind(L"RT_SIGNALPOLL.", 0), 0u);
    std::shared_ptr<TVK_RESOURCE> stored;
    ASSERT_TRUE(FindLocalResourceDetailByID(RT_SIGNALPOLL, id, stored));
    const auto *p = dynamic_cast<const SIGNALPOLL_RESOURCE *>(stored.get());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->name, L"P");
    EXPECT_EQ(p->interval, 3u);
    ASSERT_EQ(p->items.size(), 2u);
    EXPECT_EQ(p->items.front().signalId, e2e::kE2eSignal) << "in row order";
    EXPECT_EQ(p->items.back().signalId, kSecondSignal);
    EXPECT_EQ(p->items.front().interval, 3u);

    // "P" on free space of unit 0-1: a window whose source is the list.
    const std::size_t opensBefore = SimCount("<open,");
    const std::size_t creates = Logged(L"COMMAND_CREATE_WINDOW");
    auto listDrag = PollingDragOf(id);
    ASSERT_NE(listDrag, nullptr);
    SendDragAndDrop(canvas, listDrag.get(), UnitCentre(1));
    ASSERT_NO_FATAL_FAILURE(WaitPollingIdle());
    ASSERT_TRUE(Spin([&] { return canvas->Windows().size() == 1 || !errors.empty(); }, 60000));
    EXPECT_TRUE(errors.empty()) << std::hex << (errors.empty() ? 0 : errors.front());
    EXPECT_GT(SimCount("<open,"), opensBefore) << "the simulator logged the open";
    ASSERT_EQ(canvas->Windows().size(), 1u);
    const TVK_WINDOW &cycling = canvas->Windows().front()->Record();
    EXPECT_EQ(cycling.rect, (TVK_RECT{1920, 0, 1920, 1080})) << "on unit 0-1";
    // Opened with the list as its source, the master shows the list's first
    // signal and polls the list there.
    ASSERT_FALSE(cycling.spathroad.empty());
    EXPECT_EQ(cycling.spathroad.front().src.oid, e2e::kE2eSignal);
    ASSERT_EQ(cycling.pollingWndInfo.size(), 1u);
    EXPECT_EQ(cycling.pollingWndInfo.front().polingID, id);
    EXPECT_EQ(LoggedAfter(L"COMMAND_CREATE_WINDOW", creates + 1), creates + 1) << "one 0x3001";

    // A window of "Demo input 5" on unit 0-0, opened from the signal pane.
    auto signalDrag = SignalDragOf({QStringLiteral("Demo input 5")});
    ASSERT_NE(signalDrag, nullptr);
    SendDragAndDrop(canvas, signalDrag.get(), UnitCentre(0));
    wallview::CTVKWnd *w = nullptr;
    ASSERT_TRUE(Spin([&] {
        for (wallview::CTVKWnd *c : canvas->Windows())
            if (c->Record().rect == (TVK_RECT{0, 0, 1920, 1080}))
                w = c;
        return w != nullptr;
    }, 60000));
    ASSERT_NO_FATAL_FAILURE(WaitSignalPaneIdle());
    EXPECT_TRUE(errors.empty()) << std::hex << (errors.empty() ? 0 : errors.front());
    const std::uint32_t handle = w->Record().handle;

    // "P" dropped on it: polling switches between inputs 5 and 1.
    const std::size_t from = sim.Commands().size();
    const std::size_t pollings = Logged(L"COMAMMD_WND_POLLING");
    listDrag = PollingDragOf(id);
    SendDragAndDrop(canvas, listDrag.get(), w->geometry().center());
    ASSERT_NO_FATAL_FAILURE(WaitPollingIdle());
    EXPECT_TRUE(errors.empty()) << std::hex << (errors.empty() ? 0 : errors.front());
    ASSERT_TRUE(Spin([&] { return Switches(from) >= 2; }, 10000)) << "two switches within 10 s";
    EXPECT_EQ(LoggedAfter(L"COMAMMD_WND_POLLING", pollings + 1), pollings + 1) << "one 0x3082";

    // Dropped again on the polling window: polling stops.
    ASSERT_TRUE(Spin([&] {
        wallview::CTVKWnd *now = canvas->FindWnd(handle);
        return now && !now->Record().pollingWndInfo.empty();
    })) << "the window knows it polls";
    listDrag = PollingDragOf(id);
    SendDragAndDrop(canvas, listDrag.get(), canvas->FindWnd(handle)->geometry().center());
    ASSERT_NO_FATAL_FAILURE(WaitPollingIdle());
    EXPECT_TRUE(errors.empty()) << std::hex << (errors.empty() ? 0 : errors.front());
    const std::size_t stopped = sim.Commands().size();
    uitest::ProcessEventsFor(7000);
    EXPECT_EQ(Switches(stopped), 0u) << "no switch in the 7 s after the stop";
    EXPECT_EQ(Logged(L"COMAMMD_WND_POLLING"), pollings + 2) << "the stop is one more 0x3082";

    // With Ctrl: the window's signal becomes the list's first one (input 5).
    SetKeyStateProvider([](int key) -> short { return key == VK_CONTROL ? short(0x8000) : short(0); });
    const std::size_t replaced = sim.Commands().size();
    const std::size_t replacements = Logged(L"COMMAND_REPLACED_WINDOW");
    listDrag = PollingDragOf(id);
    SendDragAndDrop(canvas, listDrag.get(), canvas->FindWnd(handle)->geometry().center());
    ASSERT_NO_FATAL_FAILURE(WaitPollingIdle());
    SetKeyStateProvider({});
    EXPECT_TRUE(errors.empty()) << std::hex << (errors.empty() ? 0 : errors.front());
    ASSERT_TRUE(Spin([&] {
        const auto commands = sim.Commands();
        for (std::size_t i = replaced; i < commands.size(); ++i)
            if (OpenedInput(commands[i]) == 5)
                return true;
        return false;
    })) << "the replacement reached the simulator";
    wallview::CTVKWnd *after = canvas->FindWnd(handle);
    ASSERT_NE(after, nullptr);
    ASSERT_FALSE(after->Record().spathroad.empty());
    EXPECT_EQ(after->Record().spathroad.front().src.oid, e2e::kE2eSignal);
    EXPECT_EQ(LoggedAfter(L"COMMAND_REPLACED_WINDOW", replacements + 1), replacements + 1) << "one 0x3010";
    EXPECT_EQ(Logged(L"COMAMMD_WND_POLLING"), pollings + 2) << "Ctrl sends no polling request";
}

TEST_F(PollingE2E, AListMadeWithTheComboIsDeletedWithCtrlWithoutAQuestion)
{
    const std::wstring id = MakeListP(true);
    ASSERT_FALSE(id.empty());
    std::shared_ptr<TVK_RESOURCE> stored;
    ASSERT_TRUE(FindLocalResourceDetailByID(RT_SIGNALPOLL, id, stored));
    const auto *p = dynamic_cast<const SIGNALPOLL_RESOURCE *>(stored.get());
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->items.size(), 2u);
    EXPECT_EQ(p->items.front().signalId, e2e::kE2eSignal);
    EXPECT_EQ(p->items.back().signalId, kSecondSignal);
    EXPECT_EQ(p->items.back().interval, 3u);
    shown.clear();
    auto *list = Polling()->List();
    const std::size_t deletes = Logged(L"COMMAND_DELETE_RESOURCE");
    DeleteWithCtrl(id);
    ASSERT_TRUE(Spin([&] { return list->FindResourceItem(id) < 0; })) << "the row goes when the push arrives";
    EXPECT_EQ(LoggedAfter(L"COMMAND_DELETE_RESOURCE", deletes + 1), deletes + 1) << "one delete request";
    EXPECT_TRUE(shown.empty()) << "nothing asked";
    EXPECT_EQ(resourceFailures, 0);

    // The stop leaves the wall view no handler of the plug-in.
    const std::uint32_t format = pollplugin::DragFormat();
    CSignalPollingModule::Instance().Stop();
    EXPECT_EQ(wallview::CDropHandlerRegistry::Instance().Find(format), nullptr);
}

TEST_F(PollingE2E, ADeletionTheMasterRefusesShowsThePerResourceResultsAndTheRowStays)
{
    const std::wstring id = MakeListP(true);
    ASSERT_FALSE(id.empty());
    const fs::path database = master.dir.path() / "VResource" / "VResource.db";
    ASSERT_TRUE(fs::exists(database));
    auto refused = std::make_unique<RefusedPollingDeletes>(database);
    ASSERT_TRUE(refused->Ok()) << refused->Error();

    auto *list = Polling()->List();
    const std::size_t deletes = Logged(L"COMMAND_DELETE_RESOURCE");
    DeleteWithCtrl(id);
    ASSERT_TRUE(Spin([&] { return resourceFailures > 0; })) << "the result window";
    EXPECT_EQ(resourceFailures, 1);
    EXPECT_NE(plexa::protocol::ResultStatus(failureCode), 0u);
    EXPECT_NE(plexa::protocol::ResultModule(failureCode), plexa::protocol::kModuleProtocol)
        << std::hex << failureCode << ": the master's failure, not the library's time-out";
    EXPECT_NE(plexa::protocol::ResultModule(failureCode), plexa::protocol::kModuleWaitError) << std::hex << failureCode;
    ASSERT_EQ(failureErrors.size(), 1u) << "one result per resource";
    EXPECT_EQ(failureErrors.front().resource.oid, id);
    EXPECT_NE(failureErrors.front().status & 0xFFFFFFFFu, 0u);

    // Pushes come in order: once a later change is listed, a deletion of
    // "P" would have been too. "P" stays, in the pane and in the store.
    ASSERT_TRUE(refused->Lift()) << refused->Error();
    auto q = std::make_shared<SIGNALPOLL_RESOURCE>();
    q->oid = L"RT_SIGNALPOLL.e2e-after";
    q->type = RT_SIGNALPOLL;
    q->name = L"Q";
    q->interval = 3;
    q->items = {SIGNALPOLL_ITEM{e2e::kE2eSignal, L"", 3}};
    std::wstring end;
    const TVK_RES_TYPE type = RT_SIGNALPOLL;
    ASSERT_EQ(AddResourceSTL_s(&type, L"", {q}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
    ASSERT_TRUE(Spin([&] { return list->FindResourceItem(q->oid) >= 0; }));
    EXPECT_GE(list->FindResourceItem(id), 0) << "the row stays";
    std::shared_ptr<TVK_RESOURCE> stored;
    EXPECT_TRUE(FindLocalResourceByID(RT_SIGNALPOLL, id, stored));
    EXPECT_EQ(LoggedAfter(L"COMMAND_DELETE_RESOURCE", deletes + 1), deletes + 1) << "one delete request reached the master";

    // With the database writable again the same deletion goes through.
    DeleteWithCtrl(id);
    ASSERT_TRUE(Spin([&] { return list->FindResourceItem(id) < 0; })) << "the row goes when the push arrives";
    EXPECT_EQ(resourceFailures, 1);
    EXPECT_FALSE(FindLocalResourceByID(RT_SIGNALPOLL, id, stored));
}

// "operator" (priority 1), whose wall right is unit 0-0 only, sees the wall
// whole; the administrator opened a window over unit 0-1 first.
class PollingRightsE2E : public PollingE2E {
protected:
    std::string SeedSql() const override
    {
        return qsvtest::SeedUserSql("operator", "pw-operator", true) +
               "\nUPDATE RT_USER SET WALLOPTION = 1 WHERE OID = 'RT_USER.operator';\n";
    }
    void BeforeStart() override
    {
        SetExplorerConfigFileForTest((folder / "explorer_config.xml").wstring());
        PushOidValue2XML(L"ForceGlobalView", L"true", L"DisplayWallView");
        adminWindow = e2e::OpenE2eWindow({1920, 0, 1920, 1080});
        ASSERT_NE(adminWindow, 0u);
        // The list, made as the administrator.
        auto list = std::make_shared<SIGNALPOLL_RESOURCE>();
        list->oid = L"RT_SIGNALPOLL.e2e";
        list->type = RT_SIGNALPOLL;
        list->name = L"P";
        list->interval = 3;
        list->items = {SIGNALPOLL_ITEM{e2e::kE2eSignal, L"", 3}, SIGNALPOLL_ITEM{kSecondSignal, L"", 3}};
        std::wstring end;
        const TVK_RES_TYPE type = RT_SIGNALPOLL;
        ASSERT_EQ(AddResourceSTL_s(&type, L"", {list}, end, e2e::kE2eWaitMs), qsvtest::Master(0));
        ASSERT_NO_FATAL_FAILURE(SetRight(L"RT_USER.operator", {WALL_AREA{e2e::kE2eWall, 0, 0, 0, 0}}));
        ASSERT_NO_FATAL_FAILURE(LoginAs(L"operator", L"pw-operator"));
    }
    void TearDown() override
    {
        PollingE2E::TearDown();
        SetExplorerConfigFileForTest(L"");
    }
    std::uint32_t adminWindow = 0;
};

TEST_F(PollingRightsE2E, ADropOnAWindowOverAUnitOutsideTheRightSendsNothing)
{
    ASSERT_FALSE(IsAdmin());
    ASSERT_TRUE(Spin([&] { return canvas->FindWnd(adminWindow) != nullptr; }));
    ASSERT_TRUE(Spin([&] { return Polling()->List()->FindResourceItem(L"RT_SIGNALPOLL.e2e") >= 0; }));
    WALL_DROP_HANDLER handler = wallview::CDropHandlerRegistry::Instance().Find(pollplugin::DragFormat());
    ASSERT_NE(handler, nullptr);
    std::shared_ptr<TVK_RESOURCE> wallRecord;
    ASSERT_TRUE(FindLocalResourceByID(RT_WALL, e2e::kE2eWall, wallRecord));
    TVK_WINDOW window = canvas->FindWnd(adminWindow)->Record();
    window.user = GetCurUerID(); // operable by priority: only the units decide
    DISPALYWALLDROPINFO info;
    info.wall = dynamic_cast<WALL_RESOURCE *>(wallRecord.get());
    info.window = &window;
    info.rect = window.rect;
    info.windowType = WT_DSP;
    auto data = PollingDragOf(L"RT_SIGNALPOLL.e2e");
    ASSERT_NE(data, nullptr);
    const std::size_t commands = sim.Commands().size();
    handler(pollplugin::DragFormat(), data.get(), &info);
    ASSERT_NO_FATAL_FAILURE(WaitPollingIdle());
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(sim.Commands().size(), commands) << "nothing reached the simulator";
    EXPECT_TRUE(canvas->FindWnd(adminWindow)->Record().pollingWndInfo.empty());
}

} // namespace
