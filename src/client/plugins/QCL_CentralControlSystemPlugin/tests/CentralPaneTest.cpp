// The central-control pane in process: the host list loaded from the store
// (names cut, 60-pixel rows), the context menu by selection, the store's
// changes by kind, the pushed states handed to the open switching view of
// the same host only, view/modify on a copy the store never sees, and the
// deletion asked first and sent on the worker.
#include "CentralTestSupport.h"

#include "pane/CentralControlSystemDlg.h"

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceNotifier.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QSV_ResourceRecords/MessageRecords.h>

#include <QDialog>
#include <QMenu>
#include <QTimer>

#include <gtest/gtest.h>

using namespace centraltest;
using namespace centralctl;

namespace {

// Matches on the command id kept in the action's data, not on the translated text. A separator is
// skipped because its unset data would read as 0. Null means the menu has no such command.
QAction *FindAction(QMenu *menu, unsigned id)
{
    for (QAction *a : menu->actions())
        if (a->data().toUInt() == id && !a->isSeparator())
            return a;
    return nullptr;
}

// What the switching view is told while it runs.
class StandInView : public QDialog {
public:
    using QDialog::QDialog;
    // Shared pointers in order of arrival, so a record stays readable after the event that brought
    // it is gone.
    std::vector<std::shared_ptr<const CENTRAL_RESOURCE>> states;

protected:
    bool event(QEvent *e) override
    {
        // The type is tested before the cast, since only an event of that type may be treated as a
        // WindowMessageEvent; the message number then picks out the state pushes.
        if (e->type() == ui::WindowMessageEvent::EventType() &&
            static_cast<ui::WindowMessageEvent *>(e)->message == kMsgCentralState) {
            if (auto *state = dynamic_cast<CCentralStateEvent *>(e))
                states.push_back(state->host);
            // Reported as handled even when the cast above gave null, so QDialog never sees a
            // message with this number.
            return true;
        }
        return QDialog::event(e);
    }
};

// Takes the base record type, so a test can push a plain TVK_RESOURCE as well as a full
// CENTRAL_RESOURCE.
std::shared_ptr<const TVKMSG> Pushed(std::shared_ptr<TVK_RESOURCE> resource)
{
    auto m = std::make_shared<MSG_RESOURCE>(0x1010A);
    m->resource = std::move(resource);
    return m;
}

// Each test gets a shown pane over two hosts. The pane's question and failure hooks are replaced
// by counters, so no message box can block the run, and a test steers the question through
// answerYes.
class CentralPane : public CentralFixture {
protected:
    // The hosts go in before the pane is built, because the pane fills its list from the store. If
    // the final wait fails, the test body does not run.
    void SetUp() override
    {
        CentralFixture::SetUp();
        room = Host(L"RT_CREATOR.room1", L"Room 1");
        room->light.resize(2);
        room->light[0].oid = L"L1";
        // Both items get the same channel, a value that numbering by position would not give. The
        // view/modify test can therefore tell a renumbered copy from the untouched store record.
        room->light[0].channel = 9;
        room->light[1].oid = L"L2";
        room->light[1].channel = 9;
        // 31 characters is one more than the 30 the list keeps, the shortest name that gets cut.
        SetHosts({room, Host(L"RT_CREATOR.long", std::wstring(31, L'h'))});
        pane = std::make_unique<CCentralControlSystemDlg>();
        // answerYes is read at the moment of the question, so a test may change it between two
        // deletions.
        pane->askDelete = [this](QWidget *) {
            ++asked;
            return answerYes;
        };
        pane->showResourceFailure = [this](std::uint64_t, const std::list<RESOURCE_ERROR_INFO> &) { ++failures; };
        pane->resize(300, 400);
        pane->show();
        // The view lays its rows out on its next turn of the event loop.
        ASSERT_TRUE(SpinUntil([&] { return pane->List()->HitTest(RowPoint(L"RT_CREATOR.room1")) >= 0; }));
    }
    void TearDown() override
    {
        // The pane goes first, while everything the base fixture set up is still there for its
        // destructor.
        pane.reset();
        CentralFixture::TearDown();
    }
    int Row(const std::wstring &id) const { return pane->List()->FindResourceItem(id); }
    // Clearing first leaves exactly one row selected, whatever the test selected before.
    void Select(const std::wstring &id)
    {
        pane->List()->clearSelection();
        pane->List()->SetItemState(Row(id), ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    }
    QPoint RowPoint(const std::wstring &id) const
    {
        QRect rect;
        pane->List()->GetItemRect(Row(id), &rect);
        return rect.center();
    }
    // Filters by code, since the master may have received other requests as well. The result is a
    // copy; call again to see later arrivals.
    std::vector<fake::Received> RequestsWithCode(std::uint32_t code)
    {
        std::vector<fake::Received> out;
        for (const auto &r : master->Requests())
            if (r.header.code == code)
                out.push_back(r);
        return out;
    }
    std::shared_ptr<CENTRAL_RESOURCE> room;
    std::unique_ptr<CCentralControlSystemDlg> pane;
    int asked = 0, failures = 0;
    bool answerYes = true;
};

TEST_F(CentralPane, ListsTheStoresHostsWithCutNamesInSixtyPixelRows)
{
    ASSERT_EQ(pane->List()->GetItemCount(), 2);
    EXPECT_EQ(pane->List()->GetItemText(Row(L"RT_CREATOR.room1"), 0), L"Room 1");
    EXPECT_EQ(pane->List()->GetItemText(Row(L"RT_CREATOR.long"), 0), std::wstring(30, L'h') + L"...");
    EXPECT_EQ(pane->List()->RowHeightNow(), 60);
    // For the 300 by 400 pane this is a 290 by 390 list at (5, 5).
    EXPECT_EQ(pane->List()->geometry(), pane->rect().adjusted(5, 5, -5, -5));
    EXPECT_FALSE(pane->List()->TipText().empty()) << "the hover tooltip is on";
}

TEST_F(CentralPane, TheMenuEnablesByWhatTheClickHit)
{
    struct Case {
        const char *what;
        std::optional<QPoint> point;
        bool menu, rowCommands;
    };
    QRect last;
    ASSERT_TRUE(pane->List()->GetItemRect(pane->List()->GetItemCount() - 1, &last));
    // Ten pixels below the last row. The two assertions that follow make sure the point is inside
    // the viewport and hits no row; otherwise the empty-space case would test something else.
    const QPoint empty(20, last.bottom() + 10);
    ASSERT_LT(empty.y(), pane->List()->viewport()->height());
    ASSERT_EQ(pane->List()->HitTest(empty), -1);
    const Case cases[] = {
        {"a row", RowPoint(L"RT_CREATOR.room1"), true, true},
        {"empty space", empty, true, false},
        {"the menu key", std::nullopt, false, false},
    };
    for (const Case &c : cases) {
        // Every case starts with the other host selected, so the empty-space case shows that the
        // click clears a selection and not merely that none was there.
        Select(L"RT_CREATOR.long");
        std::unique_ptr<CSUIMenu> menu = pane->BuildContextMenu(c.point);
        ASSERT_EQ(menu != nullptr, c.menu) << c.what;
        if (!menu)
            continue;
        EXPECT_TRUE(FindAction(menu->Menu(), kCmdAdd)->isEnabled()) << c.what;
        for (unsigned id : {kCmdViewOrModify, kCmdDelete, kCmdControl})
            EXPECT_EQ(FindAction(menu->Menu(), id)->isEnabled(), c.rowCommands) << c.what << " " << id;
        EXPECT_EQ(pane->List()->GetSelectedResource() != nullptr, c.rowCommands) << c.what << ": the selection";
    }
    // The last case left the long host selected, so finding room1 here proves the click moved the
    // selection. The menu itself is discarded at once.
    pane->BuildContextMenu(RowPoint(L"RT_CREATOR.room1"));
    ASSERT_TRUE(pane->List()->GetSelectedResource());
    EXPECT_EQ(pane->List()->GetSelectedResource()->oid, L"RT_CREATOR.room1") << "the row clicked is selected";
}

TEST_F(CentralPane, StoreChangesByKind)
{
    pluginkit::CITVKNotifier *notifier = CentralMgr().Notifier();
    ASSERT_NE(notifier, nullptr);
    ASSERT_EQ(notifier->TargetWnd(), pane.get());
    struct Case {
        const char *what;
        std::function<void()> change;
        std::vector<std::wstring> texts;
    };
    const std::wstring cut = std::wstring(30, L'h') + L"...";
    // The cases build on each other and must keep this order: the host added first is the one
    // deleted last. A move leaves the shown name alone, so "Room 9" stays and "Moved" never
    // appears. The deletion's record has an empty name, so the row has to be found by id.
    const Case cases[] = {
        {"added", [&] { notifier->OnAdd(L"", Host(L"RT_CREATOR.new", std::wstring(31, L'n'))); },
         {std::wstring(30, L'n') + L"...", cut, L"Room 1"}},
        {"modified", [&] { notifier->OnModify(L"", Host(L"RT_CREATOR.room1", L"Room 9")); },
         {std::wstring(30, L'n') + L"...", cut, L"Room 9"}},
        {"moved", [&] { notifier->OnMove(L"a", L"b", Host(L"RT_CREATOR.room1", L"Moved")); },
         {std::wstring(30, L'n') + L"...", cut, L"Room 9"}},
        {"deleted", [&] { notifier->OnDelete(L"", Host(L"RT_CREATOR.new", L"")); }, {cut, L"Room 9"}},
    };
    for (const Case &c : cases) {
        // Taken before the change, so an earlier case's delivery cannot satisfy the wait below.
        const int drains = notifier->Deliveries();
        c.change();
        ASSERT_TRUE(SpinUntil([&] { return notifier->Deliveries() > drains && notifier->QueuedCount() == 0; }))
            << c.what;
        std::vector<std::wstring> texts;
        for (int i = 0; i < pane->List()->GetItemCount(); ++i)
            texts.push_back(pane->List()->GetItemText(i, 0));
        // Both sides are sorted, so the check covers which names are listed and not their row
        // order.
        std::sort(texts.begin(), texts.end());
        std::vector<std::wstring> want = c.texts;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(texts, want) << c.what;
    }
}

TEST_F(CentralPane, PushedStatesReachTheOpenViewOfTheSameHostInOrder)
{
    // Becomes null by itself when the view is destroyed, which the check after the menu command
    // relies on.
    QPointer<StandInView> view;
    std::vector<std::shared_ptr<const CENTRAL_RESOURCE>> seen;
    pane->makeControlView = [&](QWidget *owner, const std::shared_ptr<const CENTRAL_RESOURCE> &host) {
        EXPECT_EQ(host->oid, L"RT_CREATOR.room1");
        view = new StandInView(owner);
        return view.data();
    };
    auto first = Host(L"RT_CREATOR.room1", L"first");
    auto second = Host(L"RT_CREATOR.room1", L"second");
    // Queued before OnMenuControl, which does not return until the view closes; the lambda runs
    // inside the view's own event loop.
    QTimer::singleShot(0, pane.get(), [&] {
        ASSERT_TRUE(view);
        EXPECT_EQ(pane->ControlDialog(), view.data());
        // Five pushes, two of which may arrive: "first" and "second". The others fail on a
        // different id, on an id differing only in case, and on a record with the right id but the
        // plain base type.
        pane->OnCentralControlState({Pushed(first), Pushed(Host(L"RT_CREATOR.other", L"x")),
                                     Pushed(Host(L"RT_CREATOR.ROOM1", L"case")), Pushed(second),
                                     Pushed(std::make_shared<TVK_RESOURCE>(L"RT_CREATOR.room1", RT_CREATOR, L"plain",
                                                                           0u))});
        // Copied out before accept, because the view and its list are gone once the menu command
        // returns.
        seen = view->states;
        view->accept();
    });
    Select(L"RT_CREATOR.room1");
    pane->OnMenuControl();
    ASSERT_EQ(seen.size(), 2u) << "the same host only, id compared exactly, full records only";
    EXPECT_EQ(seen[0]->name, L"first");
    EXPECT_EQ(seen[1]->name, L"second");
    EXPECT_FALSE(view) << "the view is destroyed when it returns";
    EXPECT_EQ(pane->ControlDialog(), nullptr);
    // No view open: a push changes nothing.
    pane->OnCentralControlState({Pushed(first)});
}

// The row keeps the record its last change brought (a modification's
// short record carries no items); the switching view opens on the store's
// detailed record.
TEST_F(CentralPane, SwitchingOpensOnTheStoresRecordNotTheRowsShortOne)
{
    auto changed = Host(L"RT_CREATOR.room1", L"Room 1"); // as a modification's record: no items
    pane->List()->OnResourcesModified({changed}, true);
    // Confirms that the row really holds the short record; without this the test could pass with
    // the row and the store sharing one object.
    ASSERT_EQ(pane->List()->GetItemResource(Row(L"RT_CREATOR.room1")).get(), changed.get());
    std::shared_ptr<TVK_RESOURCE> stored;
    ASSERT_TRUE(FindLocalResourceDetailByID(RT_CREATOR, L"RT_CREATOR.room1", stored));
    std::shared_ptr<const CENTRAL_RESOURCE> opened;
    pane->makeControlView = [&](QWidget *owner, const std::shared_ptr<const CENTRAL_RESOURCE> &host) -> QDialog * {
        opened = host;
        auto *d = new QDialog(owner);
        // Closes the dialog as soon as its event loop runs, so OnMenuControl returns.
        QTimer::singleShot(0, d, [d] { d->reject(); });
        return d;
    };
    Select(L"RT_CREATOR.room1");
    pane->OnMenuControl();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened.get(), stored.get()) << "the store's record, read only";
    EXPECT_EQ(opened->light.size(), 2u);
}

TEST_F(CentralPane, ViewOrModifyEditsACopyTheStoreNeverSees)
{
    std::shared_ptr<CENTRAL_RESOURCE> given;
    int mode = 0;
    // Stands in for the dialog and changes a plain field, a list and a map, so a copy that shared
    // any of them with the store would show up below.
    pane->runHostDialog = [&](int m, const std::shared_ptr<CENTRAL_RESOURCE> &host) {
        mode = m;
        given = host;
        host->name = L"edited";
        host->light.clear();
        host->extra[L"M.IPAddr"] = L"10.0.0.1";
    };
    Select(L"RT_CREATOR.room1");
    pane->OnMenuViewOrModify();
    ASSERT_TRUE(given);
    EXPECT_EQ(mode, kHostModify);
    std::shared_ptr<TVK_RESOURCE> stored;
    ASSERT_TRUE(FindLocalResourceDetailByID(RT_CREATOR, L"RT_CREATOR.room1", stored));
    const auto *storedHost = dynamic_cast<const CENTRAL_RESOURCE *>(stored.get());
    ASSERT_TRUE(storedHost);
    EXPECT_NE(storedHost, given.get());
    EXPECT_EQ(storedHost->name, L"Room 1");
    ASSERT_EQ(storedHost->light.size(), 2u);
    EXPECT_EQ(storedHost->light[1].channel, 9) << "the store's items are not renumbered";
    EXPECT_TRUE(storedHost->extra.empty());

    // The copy's items were numbered by position before the dialog opened.
    pane->runHostDialog = [&](int, const std::shared_ptr<CENTRAL_RESOURCE> &host) { given = host; };
    // The new hook only keeps the host, so the items are seen as the dialog would receive them.
    pane->OnMenuViewOrModify();
    ASSERT_EQ(given->light.size(), 2u);
    // Numbering is 65536 plus the one-based position: index 0 gives 65537 and index 1 gives 65538,
    // replacing the 9 set for both.
    EXPECT_EQ(given->light[0].channel, 65537);
    EXPECT_EQ(given->light[1].channel, 65538);

    // The same hook serves adding. It overwrites given, which until now held room1's copy with its
    // id, so an empty id can only come from this call.
    pane->OnMenuAdd();
    EXPECT_TRUE(given->oid.empty()) << "add starts from an empty host";
}

TEST_F(CentralPane, DeleteAsksThenSendsTheSelectedHostsOnTheWorker)
{
    Select(L"RT_CREATOR.room1");
    answerYes = false;
    pane->OnMenuDelete();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(pane->Busy());
    EXPECT_TRUE(RequestsWithCode(0x2008).empty()) << "No sends nothing";

    answerYes = true;
    pane->OnMenuDelete();
    // Waits for both conditions: the master can have the request while the pane is still busy with
    // the reply.
    ASSERT_TRUE(SpinUntil([&] { return !pane->Busy() && RequestsWithCode(0x2008).size() == 1; }));
    EXPECT_NE(RequestsWithCode(0x2008)[0].body.find(L"RT_CREATOR.room1"), std::wstring::npos);
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(pane->List()->GetItemCount(), 2) << "rows go with the master's push only";

    // Makes the master answer the next deletion with a failure, which has to reach the failure
    // hook once and leave both rows in place.
    Answer(fake::Reply(1));
    pane->OnMenuDelete();
    ASSERT_TRUE(SpinUntil([&] { return failures == 1; }));
    EXPECT_EQ(pane->List()->GetItemCount(), 2);
}

} // namespace
