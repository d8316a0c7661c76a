// The polling plug-in's life and its pane in process: the main window's
// event (one pane, the button each time), the tool-bar events of other
// plug-ins, texts or no input, the stop that leaves no listener, agent,
// notifier or drop handler; the list of the store's polling lists, the
// selection (event first, then the agent, each row its own record), the
// store's removals, the menu, the properties dialog kept single, 0xBD0 for
// a row gone, the deletion and the drags the pane takes.
#include "PollingTestSupport.h"

#include "dialogs/SignalPollingProperty.h"
#include "pane/PollingModule.h"
#include "pane/SignalPollingDlg.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SignalCommon/SignalDrag.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/PropertyGrid.h>
#include <QCL_SoftwareUI/SUIMenu.h>

#include <QDragEnterEvent>
#include <QMenu>

using namespace polltest;
using namespace pollplugin;

namespace {

// Drives the module and the pane through what reaches them in the client: raised monitor events,
// notifier records, commands, posted messages and drag events. The first test takes the module
// through start, events and stop; the `PollingPane` tests build the dialog directly over the
// fixture's two polling lists. Work that finishes in the event loop or on a worker is awaited with
// `SpinUntil` before its result is read. The agent's selection outlives a pane, so it is cleared
// before and after each of those tests.
void RaiseMainWndCreated()
{
    MONITOR_EVENT e;
    e.event = &EVENT_MAIN_WND_CREATED;
    InvokeTVKEvent(&e);
}

// Without input the event carries a null `in` and size 0, so a listener has to look at the input
// before it reads the plug-in id or the text.
void RaiseButton(const GUID &event, const std::wstring &pluginId, const std::wstring &text, bool withInput = true)
{
    TOOLBAR_BUTTON_INFO info;
    info.pluginId = pluginId;
    info.text = text;
    MONITOR_EVENT e;
    e.event = &event;
    e.in = withInput ? &info : nullptr;
    e.inSize = withInput ? static_cast<std::int32_t>(sizeof(info)) : 0;
    InvokeTVKEvent(&e);
}

std::wstring Mine()
{
    std::wstring text;
    ConvertUuidToTString(kPollingPluginGuid, text);
    return text;
}

// Listens to the polling selection event and notes what the agent held then.
struct SelectionListener {
    // Runs while the event is being raised, so the agent is read at that very moment and not after
    // the selection has settled. `raised` is replaced with each event while `events` adds up.
    // `context` must be the listener given at registration.
    static void OnEvent(MONITOR_EVENT *event, void *context)
    {
        auto *self = static_cast<SelectionListener *>(context);
        const auto *data = static_cast<const SELECTED_RESOURCES_EVENT_DATA *>(event->in);
        self->raised.clear();
        for (const auto &r : data->resources)
            self->raised.push_back(r->oid);
        std::list<std::shared_ptr<TVK_RESOURCE>> held;
        ViewMgr().Agent().GetSelectedResources(held);
        self->agentAtEvent = held.size();
        ++self->events;
    }
    std::vector<std::wstring> raised;
    // Starts at a value the test does not expect, so an event that never came cannot pass for an
    // agent that held 0 records.
    std::size_t agentAtEvent = 99;
    int events = 0;
};
using uitest::FindAction;

// Names this listener at registration; the removal goes by the event and the function instead.
const GUID kListenerGuid = {0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 9}};

class PollingModuleInProcess : public PollingFixture {};

TEST_F(PollingModuleInProcess, OnePaneTheButtonEachTimeAndNothingLeftAfterTheStop)
{
    CSignalPollingModule &module = CSignalPollingModule::Instance();
    ASSERT_EQ(module.Start(nullptr), 1);
    EXPECT_TRUE(module.AgentRegistered());
    // The later checks compare with these counts, so they hold whatever the module had counted
    // before this test.
    const int buttons = module.ButtonsAdded(), panes = module.PanesAdded();
    RaiseMainWndCreated();
    ASSERT_NE(module.Pane(), nullptr);
    RaiseMainWndCreated();
    EXPECT_EQ(module.PanesAdded(), panes + 1) << "no second pane";
    EXPECT_EQ(module.ButtonsAdded(), buttons + 2) << "the button announced again";
    EXPECT_TRUE(module.Pane()->DropHandlerGiven());
    EXPECT_NE(PollingMgr().Notifier(), nullptr);

    // Other plug-ins, other texts, no input: nothing.
    const std::wstring caption = Text(L"IDS_STR_SIGNALPOLLING", L"信号轮询");
    // Differs from the plug-in's own id in letter case alone and still has to count as another
    // plug-in's: the id is compared exactly.
    const std::wstring lower = QString::fromStdWString(Mine()).toLower().toStdWString();
    RaiseButton(EVENT_TOOLBAR_BUTTON_DOWN, lower, caption);
    RaiseButton(EVENT_TOOLBAR_BUTTON_DOWN, Mine(), caption + L"x");
    RaiseButton(EVENT_TOOLBAR_BUTTON_DOWN, Mine(), caption, false);
    EXPECT_EQ(module.ButtonsAdded(), buttons + 2);
    RaiseButton(EVENT_TOOLBAR_BUTTON_DOWN, Mine(), caption);
    EXPECT_EQ(module.ButtonsAdded(), buttons + 3) << "its own press announces the button again";

    module.Stop();
    EXPECT_EQ(module.Pane(), nullptr);
    EXPECT_FALSE(module.AgentRegistered());
    EXPECT_EQ(PollingMgr().Notifier(), nullptr) << "the notifier is unregistered and gone";
    // Both events are raised again after the stop, and the queue is drained, so that a listener
    // still registered would show itself as a new pane or a fourth button announcement.
    RaiseMainWndCreated();
    RaiseButton(EVENT_TOOLBAR_BUTTON_DOWN, Mine(), caption);
    QCoreApplication::processEvents();
    EXPECT_EQ(module.Pane(), nullptr) << "no listener is left";
    EXPECT_EQ(module.ButtonsAdded(), buttons + 3);
}

class PollingPane : public PollingFixture {
protected:
    void SetUp() override
    {
        PollingFixture::SetUp();
        pane = std::make_unique<CSignalPollingDlg>();
        pane->resize(300, 200);
        pane->show();
        // The rows come in while the event loop runs. The tests address rows 0 and 1 directly, so
        // none may begin before both are there.
        ASSERT_TRUE(SpinUntil([&] { return pane->List()->GetItemCount() == 2; }));
        ViewMgr().Agent().ClearSelection();
    }
    // The pane goes first, while the store and the notifier it uses still stand. The agent is
    // cleared after that, so nothing the pane did on its way out is carried into the next test.
    void TearDown() override
    {
        pane.reset();
        ViewMgr().Agent().ClearSelection();
        PollingFixture::TearDown();
    }
    int Row(const std::wstring &id) const { return pane->List()->FindResourceItem(id); }
    // Clears first, so exactly `rows` end up selected. The rows are selected one by one: {0, 1}
    // passes through a selection of row 0 alone before both are held.
    void Select(std::initializer_list<int> rows)
    {
        pane->List()->clearSelection();
        for (int row : rows)
            pane->List()->SetItemState(row, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    }
    // The ids of what the agent holds now, in the agent's own order.
    std::vector<std::wstring> AgentIds()
    {
        std::list<std::shared_ptr<TVK_RESOURCE>> held;
        ViewMgr().Agent().GetSelectedResources(held);
        std::vector<std::wstring> ids;
        for (const auto &r : held)
            ids.push_back(r->oid);
        return ids;
    }
    std::unique_ptr<CSignalPollingDlg> pane;
};

TEST_F(PollingPane, RowsAreSortedAndEachRowCarriesItsOwnList)
{
    // The store holds Zeta first; the rows show Alpha first.
    ASSERT_EQ(Row(L"RT_SIGNALPOLL.a"), 0);
    ASSERT_EQ(Row(L"RT_SIGNALPOLL.z"), 1);
    EXPECT_EQ(pane->List()->GetItemText(1, 0), L"Zeta " + std::wstring(40, L'z')) << "whole names";
    SelectionListener listener;
    RegisterMonitorEvent(&EVENT_SIGNALPOLL_SELECTION_CHANGED, &kListenerGuid, &SelectionListener::OnEvent, &listener);
    // Set to another type beforehand, so the 6 read further down can come only from the selection.
    SetWallWndSignalType(3);
    // Row 1 shows Zeta, which the store holds at position 0. Taking the row number as a position
    // in the store would give Alpha's list here.
    Select({1});
    // One event and not two: clearing a list in which nothing is selected raises none.
    EXPECT_EQ(listener.events, 1);
    EXPECT_EQ(listener.raised, std::vector<std::wstring>{L"RT_SIGNALPOLL.z"}) << "the chosen row's list";
    EXPECT_EQ(listener.agentAtEvent, 0u) << "the event comes before the agent stores the selection";
    EXPECT_EQ(AgentIds(), std::vector<std::wstring>{L"RT_SIGNALPOLL.z"});
    EXPECT_EQ(GetWallWndSignalType(), 6) << "polling lists are the source of new windows";
    EXPECT_EQ(pane->List()->SelectedRecords().front()->oid, L"RT_SIGNALPOLL.z") << "and the drag takes it";
    // The listener is a local of this test and must be unregistered before it goes out of scope,
    // or a later selection would write through a dangling pointer.
    RemoveMonitorEvent(&EVENT_SIGNALPOLL_SELECTION_CHANGED, &SelectionListener::OnEvent);
}

TEST_F(PollingPane, ARemovalDeletesItsOwnRowAndLeavesTheAgentsSelection)
{
    Select({0, 1});
    ASSERT_EQ(AgentIds().size(), 2u);
    pluginkit::CITVKNotifier::EventRecord removed;
    removed.kind = pluginkit::CITVKNotifier::kDeleted;
    // A new record with a shorter name than the listed one. The id is what it shares with the row,
    // so the removal has to find the row by id.
    removed.resources = {Polling(L"RT_SIGNALPOLL.z", L"Zeta", 5, {})};
    PollingMgr().Notifier()->PostEvent(removed);
    ASSERT_TRUE(SpinUntil([&] { return pane->List()->GetItemCount() == 1; }));
    EXPECT_EQ(Row(L"RT_SIGNALPOLL.a"), 0) << "the removed list's row went, not another";
    EXPECT_EQ(AgentIds(), std::vector<std::wstring>{L"RT_SIGNALPOLL.a"});
    // A list not listed removes nothing.
    removed.resources = {Polling(L"RT_SIGNALPOLL.other", L"Other", 5, {})};
    PollingMgr().Notifier()->PostEvent(removed);
    // An unchanged list proves something only after the record has been handled: first the
    // notifier's queue has to empty, then the pane gets a turn of the event loop.
    ASSERT_TRUE(SpinUntil([&] { return PollingMgr().Notifier()->QueuedCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->List()->GetItemCount(), 1);
}

TEST_F(PollingPane, TheMenuGreysWhatNeedsASelection)
{
    pane->List()->clearSelection();
    QRect empty;
    pane->List()->GetItemRect(1, &empty);
    // Row 1 is the last one, so a point 40 pixels below its bottom edge hits no row and the menu
    // is built without a selection.
    auto menu = pane->BuildContextMenu(QPoint(empty.center().x(), empty.bottom() + 40));
    ASSERT_TRUE(menu);
    struct Case {
        unsigned id;
        bool enabled;
    } cases[] = {{kCmdView, false}, {kCmdAdd, true}, {kCmdModify, false}, {kCmdDelete, false}, {kCmdRefresh, true}};
    // View, modify and delete need a list to work on and are grey here; add and refresh do not and
    // stay enabled.
    for (const Case &c : cases) {
        QAction *a = FindAction(menu->Menu(), c.id);
        ASSERT_NE(a, nullptr) << c.id;
        EXPECT_EQ(a->isEnabled(), c.enabled) << c.id;
    }
    QRect row;
    pane->List()->GetItemRect(0, &row);
    // Nothing is selected at this point, so the enabled modify entry shows that building the menu
    // over row 0 selected that row first.
    menu = pane->BuildContextMenu(row.center());
    ASSERT_TRUE(menu);
    EXPECT_TRUE(FindAction(menu->Menu(), kCmdModify)->isEnabled()) << "a hit row is selected";
}

TEST_F(PollingPane, ViewDisablesEditingAndASecondAddReplacesTheDialogUnsaved)
{
    Select({0});
    pane->OnCommand(kCmdView);
    CSignalPollingProperty *view = pane->Property();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Mode(), 0);
    // View mode locks whatever could change the list: both fields, OK, and the four buttons that
    // add, move or remove rows. The rows themselves are checked below.
    for (QWidget *w : std::initializer_list<QWidget *>{view->NameEdit(), view->DefaultEdit(), view->Button(kIdOk),
                                                       view->Button(kIdAdd), view->Button(kIdUp),
                                                       view->Button(kIdDown), view->Button(kIdRemove)})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    for (CMFCPropertyGridProperty *row : view->Rows())
        EXPECT_FALSE(row->IsEnabled());

    pane->OnCommand(kCmdAdd);
    // A QPointer becomes null when its object is destroyed, so the replaced dialog can be checked
    // without touching freed memory.
    QPointer<CSignalPollingProperty> first = pane->Property();
    ASSERT_TRUE(first);
    first->NameEdit()->setText(QStringLiteral("unsaved"));
    pane->OnCommand(kCmdAdd);
    EXPECT_FALSE(first) << "the earlier dialog is gone";
    ASSERT_NE(pane->Property(), nullptr);
    EXPECT_TRUE(pane->Property()->NameEdit()->text().isEmpty());
    // 0x2006 is the request that saves a new list; none may go out for the text typed into the
    // replaced dialog.
    EXPECT_TRUE(RequestsWithCode(0x2006).empty()) << "nothing was saved";
}

TEST_F(PollingPane, ModifyMessageOfARowGoneDoesNothing)
{
    QCoreApplication::postEvent(pane.get(), new CPollingIdEvent(L"RT_SIGNALPOLL.gone"));
    // An empty id matches no row and is treated like the id of a row that has gone.
    QCoreApplication::postEvent(pane.get(), new CPollingIdEvent(L""));
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->Property(), nullptr);
    // The same message with a listed id opens the dialog in mode 2, so the silence above was not a
    // message that failed to arrive.
    QCoreApplication::postEvent(pane.get(), new CPollingIdEvent(L"RT_SIGNALPOLL.z"));
    ASSERT_TRUE(SpinUntil([&] { return pane->Property() != nullptr; }));
    EXPECT_EQ(pane->Property()->Mode(), 2);
    EXPECT_EQ(pane->Property()->Record().oid, L"RT_SIGNALPOLL.z");
}

TEST_F(PollingPane, DeletionAsksUnlessCtrlIsHeldAndSendsNothingWithoutASelection)
{
    // `asked` is the number of questions shown and `sent` the number of 0x2008 requests that go
    // out. In the Ctrl case the answer is set to No, yet one request is expected: had the question
    // been put, nothing would have been sent.
    struct Case {
        const char *what;
        bool ctrl;
        int answer;
        bool select;
        std::size_t asked, sent;
    } cases[] = {
        {"asked, No", false, ui::IDNO, true, 1, 0},
        {"asked, Yes", false, ui::IDYES, true, 1, 1},
        {"Ctrl held: not asked", true, ui::IDNO, true, 0, 1},
        {"no selection", true, ui::IDYES, false, 0, 0},
    };
    for (const Case &c : cases) {
        told.clear();
        answer = c.answer;
        HoldCtrl(c.ctrl);
        if (c.select)
            Select({1});
        else
            pane->List()->clearSelection();
        // Requests pile up over the cases, so each one is judged by the difference from this
        // count.
        const std::size_t before = RequestsWithCode(0x2008).size();
        pane->OnCommand(kCmdDelete);
        // The deletion is finished when the pane is no longer busy; counting earlier could miss a
        // request still on its way.
        ASSERT_TRUE(SpinUntil([&] { return !pane->Busy(); })) << c.what;
        EXPECT_EQ(told.size(), c.asked) << c.what;
        if (!told.empty()) { // the question captioned with what it asks
            EXPECT_EQ(captions.back(), L"Delete") << c.what;
        }
        EXPECT_EQ(RequestsWithCode(0x2008).size() - before, c.sent) << c.what;
    }
    HoldCtrl(false);
    EXPECT_EQ(pane->List()->GetItemCount(), 2) << "rows go only when the store reports the deletion";
    // A refusal shows the per-resource result window.
    Answer(fake::Reply(0x30005));
    Select({1});
    HoldCtrl(true);
    pane->OnCommand(kCmdDelete);
    // The refusal arrives later than the command returns, so the result window is waited for. Ctrl
    // is held to keep the question out of the way.
    ASSERT_TRUE(SpinUntil([&] { return resourceFailures == 1; }));
    HoldCtrl(false);
}

TEST_F(PollingPane, ThePaneTakesItsOwnDragsOnly)
{
    struct Case {
        const char *what;
        std::uint32_t format;
        bool accepted;
    } cases[] = {
        {"its own lists", DragFormat(), true},
        {"the signal plug-in's signals", GetDragDropFormatFromHelper(signalcommon::kSignalDragKey), false},
    };
    for (const Case &c : cases) {
        // Both cases carry the same record and the same type 6 and differ in format alone, so the
        // format is what decides.
        auto data = signalcommon::MakeSignalDragData(c.format, 6, {Polling(L"P", L"P", 3, {})});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        // Qt builds a drag event as not accepted, so `isAccepted` turns true only if the pane
        // accepts it.
        QCoreApplication::sendEvent(pane.get(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted) << c.what;
    }
    QMimeData foreign;
    foreign.setData(QStringLiteral("application/x-other"), "x");
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &foreign, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pane.get(), &enter);
    EXPECT_FALSE(enter.isAccepted()) << "foreign data";
}

} // namespace
