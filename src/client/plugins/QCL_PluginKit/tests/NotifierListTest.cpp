// The resource-change notifier, the common resource order and the resource
// list of the small plug-ins, under the offscreen platform: which changes
// are queued, how a burst reaches the target in one drain, what happens to
// records while the target is gone, the order of resources, the row texts
// and the clipboard copy.
#include "KitTestApp.h"

#include <QCL_PluginKit/ResourceListBase.h>
#include <QCL_PluginKit/ResourceNotifier.h>

#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace notifier_list_test {

using namespace pluginkit;
using Record = CITVKNotifier::EventRecord;

// The predicate is tested before the clock, so a condition that already holds returns true without
// running an event. The result is false after 10 s, which is why callers wrap it in ASSERT_TRUE:
// going on would read records that never arrived.
bool SpinUntil(const std::function<bool()> &done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 10000)
            return false;
        // Delivery needs this call, because posted events reach their widgets when this thread's
        // event loop runs. The 20 ms bound brings control back to the predicate and the clock even
        // when events keep coming.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// An empty name falls back to the id, so Res(L"M1", RT_MODE) shows as "M1". The default order -1
// stands for no order: such a resource sorts behind one with order 0 or more of the same type.
std::shared_ptr<TVK_RESOURCE> Res(const std::wstring &id, int type, const std::wstring &name = L"", int order = -1)
{
    auto r = std::make_shared<TVK_RESOURCE>(id, type, name.empty() ? id : name, 0u);
    r->order = order;
    return r;
}

// The window a notifier posts to: drains on 0xC00 as every owner does.
class DrainTarget : public QWidget {
public:
    // Not owned, and dereferenced on each drain message, so it has to be set before the event loop
    // runs and must not be used after the notifier is gone.
    CITVKNotifier *notifier = nullptr;
    // Counts messages while drained counts records. A burst of three records in one message gives
    // drains 1 and drained.size() 3.
    int drains = 0;
    std::vector<Record> drained;

protected:
    bool event(QEvent *e) override
    {
        // The event type is checked first because the static_cast is unchecked: the message field
        // may be read only once the event is known to be a WindowMessageEvent.
        if (e->type() == ui::WindowMessageEvent::EventType() &&
            static_cast<ui::WindowMessageEvent *>(e)->message == CITVKNotifier::kDrainMessage) {
            ++drains;
            for (auto &r : notifier->TakeEvents())
                drained.push_back(r);
            return true;
        }
        return QWidget::event(e);
    }
};

class Notifier : public ::testing::Test {
protected:
    // Runs before the test body, so the application exists before a body constructs its
    // DrainTarget, which is a QWidget and needs one.
    void SetUp() override { kittest::App(); }
};

TEST_F(Notifier, QueuesAcceptedChangesAndBatchesUnfiltered)
{
    struct Case {
        const char *what;
        std::function<void(CITVKNotifier &)> call;
        // The other values are the record kinds: 1 add, 2 delete, 3 modify, 4 move.
        int kind; // 0: nothing queued
        // For a move, group is the destination and second the source: OnMove(L"OLD", L"NEW", ...)
        // must queue group NEW and second OLD. The other kinds leave second empty.
        std::wstring group, second;
        std::size_t resources;
    };
    const auto mode = Res(L"M", RT_MODE), group = Res(L"G", RT_GROUP), signal = Res(L"S", RT_SIGNAL);
    const std::vector<Case> cases = {
        {"move", [&](CITVKNotifier &n) { n.OnMove(L"OLD", L"NEW", mode); }, 4, L"NEW", L"OLD", 1},
        {"add", [&](CITVKNotifier &n) { n.OnAdd(L"G", mode); }, 1, L"G", L"", 1},
        {"delete", [&](CITVKNotifier &n) { n.OnDelete(L"G", mode); }, 2, L"G", L"", 1},
        {"modify", [&](CITVKNotifier &n) { n.OnModify(L"G", mode); }, 3, L"G", L"", 1},
        {"a group is accepted", [&](CITVKNotifier &n) { n.OnAdd(L"ROOT", group); }, 1, L"ROOT", L"", 1},
        {"delete of another type", [&](CITVKNotifier &n) { n.OnDelete(L"G", signal); }, 0, L"", L"", 0},
        {"move of another type", [&](CITVKNotifier &n) { n.OnMove(L"A", L"B", signal); }, 0, L"", L"", 0},
        {"modify of another type", [&](CITVKNotifier &n) { n.OnModify(L"G", signal); }, 0, L"", L"", 0},
        {"add of another type", [&](CITVKNotifier &n) { n.OnAdd(L"G", signal); }, 0, L"", L"", 0},
        {"null resource", [&](CITVKNotifier &n) { n.OnAdd(L"G", nullptr); }, 0, L"", L"", 0},
        {"batch, unfiltered", [&](CITVKNotifier &n) { n.OnMultiModify(L"G", {signal, mode}); }, 3, L"G", L"", 2},
    };
    for (const Case &c : cases) {
        // A new notifier per case keeps records from leaking into the next one. It has no target
        // and no events are processed here, so the record is still queued when TakeEvents fetches
        // it.
        CITVKNotifier n(RT_MODE);
        c.call(n);
        const auto queued = n.TakeEvents();
        if (c.kind == 0) {
            EXPECT_TRUE(queued.empty()) << c.what;
            continue;
        }
        // An ASSERT, since the front() calls below need a non-empty queue. A failure ends the
        // whole test, not just this case.
        ASSERT_EQ(queued.size(), 1u) << c.what;
        EXPECT_EQ(queued.front().kind, c.kind) << c.what;
        EXPECT_EQ(queued.front().group, c.group) << c.what;
        EXPECT_EQ(queued.front().second, c.second) << c.what;
        EXPECT_EQ(queued.front().resources.size(), c.resources) << c.what;
        EXPECT_EQ(n.GetResourceType(), RT_MODE);
    }
}

TEST_F(Notifier, ABurstFromTheStoreThreadReachesTheTargetInOneDrainInOrder)
{
    DrainTarget target;
    CITVKNotifier n(RT_MODE);
    target.notifier = &n;
    n.SetTargetWnd(&target);
    std::thread store([&] {
        n.OnAdd(L"G", Res(L"M1", RT_MODE));
        n.OnModify(L"G", Res(L"M2", RT_MODE));
        n.OnDelete(L"G", Res(L"M3", RT_MODE));
    });
    // Joining before any event is processed makes the count of one drain certain: all three
    // records are queued before the target can take the first.
    store.join();
    ASSERT_TRUE(SpinUntil([&] { return target.drained.size() == 3; }));
    EXPECT_EQ(target.drains, 1);
    EXPECT_EQ(n.Deliveries(), 1);
    EXPECT_EQ(target.drained[0].resources[0]->oid, L"M1");
    EXPECT_EQ(target.drained[1].resources[0]->oid, L"M2");
    EXPECT_EQ(target.drained[2].resources[0]->oid, L"M3");
    // The next change asks for a delivery of its own.
    n.OnAdd(L"G", Res(L"M4", RT_MODE));
    ASSERT_TRUE(SpinUntil([&] { return target.drained.size() == 4; }));
    EXPECT_EQ(target.drains, 2);
}

TEST_F(Notifier, RecordsWhileTheTargetIsGoneWaitForTheNextDeliveryOrGoWithTheNotifier)
{
    auto n = std::make_unique<CITVKNotifier>(RT_MODE);
    {
        // Destroyed at the end of this block while the notifier still has it as target, so the
        // adds below test that a deleted widget is not posted to.
        auto gone = std::make_unique<DrainTarget>();
        n->SetTargetWnd(gone.get());
    }
    n->OnAdd(L"G", Res(L"M1", RT_MODE));
    n->OnAdd(L"G", Res(L"M2", RT_MODE));
    // The delivery finds no target: the records stay.
    ASSERT_TRUE(SpinUntil([&] { return !n->DeliveryPending(); }));
    EXPECT_EQ(n->QueuedCount(), 2u);
    // A delivery that found no target does not count, although it is no longer pending.
    EXPECT_EQ(n->Deliveries(), 0);
    DrainTarget target;
    target.notifier = n.get();
    n->SetTargetWnd(&target);
    n->OnAdd(L"G", Res(L"M4", RT_MODE));
    // The test is >= so that a duplicated record ends the wait and fails the exact count below at
    // once instead of running into the time limit. Expected are M1 and M2 from before plus M4.
    ASSERT_TRUE(SpinUntil([&] { return target.drained.size() >= 3; }));
    EXPECT_EQ(target.drained.size(), 3u);
    EXPECT_EQ(target.drained.front().resources[0]->oid, L"M1") << "the kept records come first";
    EXPECT_EQ(target.drained.back().resources[0]->oid, L"M4");

    // Queued and never delivered: freed with the notifier (AddressSanitizer
    // reports a leak otherwise).
    n->SetTargetWnd(nullptr);
    n->OnAdd(L"G", Res(L"M5", RT_MODE));
    // With the target cleared, M5 stays queued and target, whose notifier pointer dangles after
    // the reset, is not asked to drain it.
    EXPECT_EQ(n->QueuedCount(), 1u);
    n.reset();
    QCoreApplication::processEvents(); // the relay's posted event went with it
}

TEST_F(Notifier, TheManagerMakesTheNotifierOfItsTypeAndDestroysIt)
{
    CVPluginResourceMgr manager(CreateResourceFactory(RT_MODE));
    DrainTarget target;
    CITVKNotifier *n = manager.CreateNotifier(&target);
    ASSERT_TRUE(n);
    EXPECT_EQ(manager.Notifier(), n);
    EXPECT_EQ(n->GetResourceType(), RT_MODE);
    EXPECT_EQ(n->TargetWnd(), &target);
    // The manager owns the notifier, so n dangles from here on and must not be read again.
    manager.DestroyNotifier();
    EXPECT_EQ(manager.Notifier(), nullptr);

    // Without a resource factory there is no type to pass on, and the notifier reports type 0.
    CVPluginResourceMgr bare;
    CITVKNotifier *typeless = bare.CreateNotifier(nullptr);
    EXPECT_EQ(typeless->GetResourceType(), 0);
    bare.DestroyNotifier();

    std::shared_ptr<TVK_RESOURCE> root;
    // An empty id asks for the root group of the manager's type; the result comes back through the
    // reference argument.
    manager.GetResourceByID(L"", root);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->oid, GetRootGroupID(RT_MODE));
}

TEST(ResourceOrder, OrdersThenNamesThenMissingLast)
{
    struct Case {
        std::shared_ptr<TVK_RESOURCE> a, b;
        int sign;
    };
    // Equal orders do not fall back to names: x against y, both with order 3, gives 1 although x
    // comes first. Without orders, names compare by the value of their digits and without regard
    // to case: "item 9" precedes "Item 10", where a plain character comparison would put "Item 10"
    // first. A null resource goes behind a real one.
    const std::vector<Case> cases = {
        {Res(L"a", 4, L"x", 2), Res(L"b", 4, L"y", 5), -1},
        {Res(L"a", 4, L"x", 5), Res(L"b", 4, L"y", 2), 1},
        {Res(L"a", 4, L"x", 3), Res(L"b", 4, L"y", 3), 1}, // equal orders: 1, not 0
        {Res(L"a", 4, L"z", 0), Res(L"b", 4, L"a", -1), -1},
        {Res(L"a", 4, L"a", -1), Res(L"b", 4, L"z", 0), 1},
        {Res(L"a", 4, L"Item 10"), Res(L"b", 4, L"Item 9"), 1},
        {Res(L"a", 4, L"item 9"), Res(L"b", 4, L"Item 10"), -1},
        {nullptr, Res(L"b", 4), 1},
        {Res(L"a", 4), nullptr, -1},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const int c = CompareResourceOrder(cases[i].a, cases[i].b);
        // Reduced to its sign, so the comparison may return any magnitude.
        EXPECT_EQ(c < 0 ? -1 : (c > 0 ? 1 : 0), cases[i].sign) << "case " << i;
    }
}

// ---- The list ---------------------------------------------------------------------------------

class TestList : public CResourceListBase {
public:
    int GetResourceImage(const std::shared_ptr<TVK_RESOURCE> &r) override { return r && r->type == RT_GROUP ? 1 : 2; }
    void InitImageList() override
    {
        // Slot 0 stays a null pixmap. GetResourceImage returns 1 or 2, so rows get a real picture,
        // which the RowPicture check relies on.
        Images().assign(3, QPixmap());
        Images()[1] = QPixmap(16, 16);
        Images()[2] = QPixmap(16, 16);
    }
};

class ResourceList : public ::testing::Test {
protected:
    void SetUp() override
    {
        kittest::App();
        list.SetResourceMgr(&manager);
        list.InitImageList();
        list.resize(300, 200);
    }
    std::vector<std::wstring> Texts() const
    {
        std::vector<std::wstring> out;
        for (int i = 0; i < list.GetItemCount(); ++i)
            out.push_back(list.GetItemText(i, 0));
        return out;
    }
    // The fixture is constructed before SetUp runs, and members are initialised in declaration
    // order. This member must stay above list, or the widget would be built without an
    // application. The manager likewise precedes the list, which is destroyed first.
    QApplication &app = kittest::App(); // before any widget
    CVPluginResourceMgr manager{CreateResourceFactory(RT_MODE)};
    TestList list;
};

TEST_F(ResourceList, LongNamesAreCutUnlessFullNamesAreAsked)
{
    // One character over the limit of 30: it is cut to 30 plus "...". A name of exactly 30
    // characters stays whole, as the last check shows.
    const std::wstring name31(31, L'n');
    list.InsertResources({Res(L"A", RT_MODE, name31)}, false, 0);
    list.InsertResources({Res(L"B", RT_MODE, name31 + L"b")}, true, 0);
    EXPECT_EQ(list.GetItemText(list.FindResourceItem(L"A"), 0), std::wstring(30, L'n') + L"...");
    EXPECT_EQ(list.GetItemText(list.FindResourceItem(L"B"), 0), name31 + L"b");
    EXPECT_EQ(CResourceListBase::RowText(*Res(L"C", RT_MODE, std::wstring(30, L'x')), false), std::wstring(30, L'x'));
}

TEST_F(ResourceList, DrainedRecordsInsertRemoveAndUpdateRowsInOrder)
{
    // M2 comes before M1 and the group comes last, so arrival order cannot produce the expected
    // rows. The group leads by type despite having no order; M1 with order 2 then precedes M2 with
    // order 5.
    list.ApplyEvents({Record{1, L"G", {Res(L"M2", RT_MODE, L"b", 5), Res(L"M1", RT_MODE, L"a", 2)}, L""},
                      Record{1, L"G", {Res(L"G1", RT_GROUP, L"z")}, L""}});
    EXPECT_EQ(Texts(), (std::vector<std::wstring>{L"z", L"a", L"b"})) << "type first, then order";
    EXPECT_FALSE(list.RowPicture(0).isNull());
    // M1 gets order 9 and falls behind M2 with 5, the move to H keeps M2's row, and G1 is removed.
    // Modifying or deleting an unknown id adds no row, and kind 7 is ignored. What remains is b,
    // a2.
    list.ApplyEvents({Record{3, L"G", {Res(L"M1", RT_MODE, L"a2", 9)}, L""},
                      Record{4, L"H", {Res(L"M2", RT_MODE, L"b", 5)}, L"G"},
                      Record{2, L"G", {Res(L"G1", RT_GROUP)}, L""},
                      Record{3, L"G", {Res(L"NOPE", RT_MODE)}, L""}, Record{2, L"G", {Res(L"NOPE", RT_MODE)}, L""},
                      Record{7, L"G", {Res(L"X", RT_MODE)}, L""}});
    EXPECT_EQ(Texts(), (std::vector<std::wstring>{L"b", L"a2"})) << "the modified one moved behind by its order";
    EXPECT_EQ(list.GetItemResource(list.FindResourceItem(L"M1"))->name, L"a2");
    EXPECT_EQ(list.GetItemResource(-1), nullptr);

    // Upsert: a known id is updated, a new one inserted.
    list.OnResourcesAdded({Res(L"M2", RT_MODE, L"b2", 5), Res(L"M3", RT_MODE, L"c", 1)}, false);
    // By order: c has 1, b2 has 5 and a2 has 9.
    EXPECT_EQ(Texts(), (std::vector<std::wstring>{L"c", L"b2", L"a2"}));

    // Without a manager nothing is inserted or updated, removal still works.
    list.SetResourceMgr(nullptr);
    list.InsertResources({Res(L"M9", RT_MODE)}, false, 0);
    list.OnResourcesModified({Res(L"M3", RT_MODE, L"changed", 1)}, false);
    list.OnResourcesRemoved({Res(L"M2", RT_MODE)});
    // M9 was not added and M3 still reads "c", but the row of M2 is gone.
    EXPECT_EQ(Texts(), (std::vector<std::wstring>{L"c", L"a2"}));
}

TEST_F(ResourceList, CtrlCCopiesIdsOrIdsAndNames)
{
    list.InsertResources({Res(L"M1", RT_MODE, L"one", 1), Res(L"M2", RT_MODE, L"two", 2)}, false, 0);
    list.show();
    // Clears the selected bit on all rows first, as the state left by the previous case would
    // otherwise add to the new selection. The third argument is the mask, so state 0 with
    // LVIS_SELECTED resets just that bit.
    auto selectOnly = [&](std::vector<int> rows) {
        for (int i = 0; i < list.GetItemCount(); ++i)
            list.SetItemState(i, 0, ui::LVIS_SELECTED);
        for (int r : rows)
            list.SetItemState(r, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    };
    struct Case {
        std::vector<int> rows;
        Qt::KeyboardModifiers modifiers;
        std::wstring text;
    };
    // One row with Ctrl copies the bare id. Shift, or a second selected row, switches to id, three
    // tabs and name, with CRLF between rows and none after the last.
    const std::vector<Case> cases = {
        {{0}, Qt::ControlModifier, L"M1"},
        {{0}, Qt::ControlModifier | Qt::ShiftModifier, L"M1\t\t\tone"},
        {{0, 1}, Qt::ControlModifier, L"M1\t\t\tone\r\nM2\t\t\ttwo"},
        {{}, Qt::ControlModifier, L""},
    };
    QClipboard *clipboard = QGuiApplication::clipboard();
    for (const Case &c : cases) {
        // Seeds a known text so that a key press that copies nothing shows up. With no row
        // selected the copy must still replace "before" with an empty text.
        clipboard->setText(QStringLiteral("before"));
        selectOnly(c.rows);
        QTest::keyClick(&list, Qt::Key_C, c.modifiers);
        EXPECT_EQ(clipboard->text().toStdWString(), c.text) << c.rows.size() << " rows";
    }
    selectOnly({1});
    EXPECT_EQ(list.GetSelectedResource()->oid, L"M2");
}

} // namespace notifier_list_test
