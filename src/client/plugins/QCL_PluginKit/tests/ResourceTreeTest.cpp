// The resource trees over the real local store (an agent of the test answers
// its misses by group), driven under the offscreen platform: lazy listing,
// groups-only trees, empty groups asked again, rights, live additions,
// sorting, the clipboard copy, the drop tests and the group at a point.
#include "KitTestApp.h"
#include "StoreAgentDouble.h"

#include <QCL_PluginKit/ResourceTree.h>

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

namespace resource_tree_test {

using namespace pluginkit;

bool SpinUntil(const std::function<bool()> &done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}


class TestTree : public CResourceTreeBaseEx {
public:
    int GetItemImage(const TVK_RESOURCE &) override { return 0; }
    std::vector<int> attached; // the size of each ItemsAttached call

protected:
    void ItemsAttached(HTREEITEM, const QList<QTreeWidgetItem *> &items) override
    {
        attached.push_back(static_cast<int>(items.size()));
    }
};

std::shared_ptr<TVK_RESOURCE> Group(const std::wstring &id, const std::wstring &name)
{
    return std::make_shared<TVK_RESOURCE>(id, RT_GROUP, name, 0u);
}

std::shared_ptr<TVK_RESOURCE> Signal(const std::wstring &id, const std::wstring &name, int output = 3)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = id;
    s->type = RT_SIGNAL;
    s->name = name;
    s->output = output;
    return s;
}

class ResourceTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        kittest::App();
        InitTVKExplorerHelper();
        agent = new store_double::TableAgent(RT_SIGNAL); // owned by the store once registered
        agent->byGroup[L"RT_SIGNAL.ROOT.ID"] = {Signal(L"S10", L"cam 10"), Group(L"G1", L"group one"),
                                                Signal(L"S9", L"cam 9"), Group(L"G2", L"empty")};
        agent->byGroup[L"G1"] = {Signal(L"S1", L"inner"), Group(L"G3", L"deeper")};
        RegisterLocalResourceAgent(agent);
        manager = std::make_unique<CVPluginResourceMgrBase>(CreateResourceFactory(RT_SIGNAL));
        tree = std::make_unique<TestTree>();
        tree->resize(300, 400);
        tree->SetResourceMgr(manager.get());
        tree->InitImageList();
    }
    void TearDown() override
    {
        tree.reset();
        UninitTVKExplorerHelper();
    }
    void Reload()
    {
        tree->ReloadResources();
        ASSERT_TRUE(SpinUntil([&] { return !tree->Loading() && tree->RootItem(); }));
    }
    void Expand(HTREEITEM item)
    {
        item->setExpanded(true);
        ASSERT_TRUE(SpinUntil([&] { return !tree->Loading(); }));
    }
    static std::vector<std::wstring> Names(HTREEITEM parent)
    {
        std::vector<std::wstring> out;
        for (int i = 0; i < parent->childCount(); ++i)
            out.push_back(parent->child(i)->text(0).toStdWString());
        return out;
    }
    store_double::TableAgent *agent = nullptr;
    std::unique_ptr<CVPluginResourceMgrBase> manager;
    std::unique_ptr<TestTree> tree;
};

TEST_F(ResourceTree, ListsTheRootLazilyInOrderAndGroupsOnlyTreesShowOnlyGroups)
{
    Reload();
    HTREEITEM root = tree->RootItem();
    EXPECT_EQ(tree->Anchor(), root);
    EXPECT_EQ(Names(root), (std::vector<std::wstring>{L"empty", L"group one", L"cam 9", L"cam 10"}))
        << "groups (type 1) first, then natural order";
    HTREEITEM g1 = tree->FindItemByResource(L"G1");
    ASSERT_TRUE(g1);
    EXPECT_EQ(g1->childCount(), 0) << "listed at its first expansion";
    EXPECT_EQ(g1->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    Expand(g1);
    EXPECT_EQ(Names(g1), (std::vector<std::wstring>{L"deeper", L"inner"}));

    tree->SetGroupsOnly(true);
    Reload();
    EXPECT_EQ(Names(tree->RootItem()), (std::vector<std::wstring>{L"empty", L"group one"}));
}

TEST_F(ResourceTree, AnEmptyGroupKeepsItsIndicatorAndIsAskedAgainAfterACollapse)
{
    Reload();
    HTREEITEM empty = tree->FindItemByResource(L"G2");
    ASSERT_TRUE(empty);
    Expand(empty);
    EXPECT_EQ(empty->childCount(), 0);
    EXPECT_EQ(empty->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_TRUE(tree->IsGroupLoaded(empty));
    empty->setExpanded(false);
    EXPECT_FALSE(tree->IsGroupLoaded(empty)) << "asked again at the next expansion";
    empty->setExpanded(true);
    EXPECT_TRUE(tree->Loading());
    ASSERT_TRUE(SpinUntil([&] { return !tree->Loading(); }));
}

TEST_F(ResourceTree, RightsThatWereNotAnsweredAreAskedAgainAndGateLiveAdditions)
{
    Reload(); // nobody logged in: no rights answer
    const RESOURCE_ITEM_DATA *root = CResourceTreeBase::ItemData(tree->RootItem());
    ASSERT_TRUE(root);
    EXPECT_EQ(root->rightsFetched, 0) << "a failed rights request marks nothing fetched";
    EXPECT_EQ(root->fullRight, 0);
    // Without full right (and not the administrator) a new resource waits for a reload.
    tree->OnResourcesAdded(L"RT_SIGNAL.ROOT.ID", {Signal(L"S11", L"cam 11")});
    EXPECT_FALSE(tree->FindItemByResource(L"S11"));
    // Under a group with full right it is inserted at once, in order.
    HTREEITEM g1 = tree->FindItemByResource(L"G1");
    Expand(g1);
    CResourceTreeBase::ItemData(g1)->fullRight = 1;
    tree->OnResourcesAdded(L"G1", {Signal(L"S0", L"a first")});
    ASSERT_TRUE(tree->FindItemByResource(L"S0"));
    EXPECT_EQ(Names(g1), (std::vector<std::wstring>{L"deeper", L"a first", L"inner"}));
    // Changes and removals in place.
    tree->OnResourcesModified(L"G1", {Signal(L"S0", L"z last")});
    EXPECT_EQ(Names(g1), (std::vector<std::wstring>{L"deeper", L"inner", L"z last"}));
    tree->OnResourcesRemoved(L"G1", {Signal(L"S0", L"")});
    EXPECT_FALSE(tree->FindItemByResource(L"S0"));
    tree->OnResourceMoved(L"G1", {Signal(L"S9", L"cam 9")}, L"RT_SIGNAL.ROOT.ID");
    EXPECT_EQ(tree->FindItemByResource(L"S9")->parent(), g1);
}

// A removed item lets go of its resource at once, and the record a later
// item is given carries nothing of the removed one's.
TEST_F(ResourceTree, ARemovedItemsRecordLetsGoOfItsResourceAndHandsNothingOn)
{
    Reload(); // nobody logged in: no right on the root
    HTREEITEM root = tree->RootItem();
    auto first = Signal(L"S20", L"first");
    HTREEITEM item = tree->InsertResourceItem(root, first, {});
    ASSERT_TRUE(item);
    RESOURCE_ITEM_DATA *data = CResourceTreeBase::ItemData(item);
    ASSERT_TRUE(data);
    data->fullRight = 1;
    data->rightsFetched = 1;
    const long held = first.use_count();
    tree->OnResourcesRemoved(L"RT_SIGNAL.ROOT.ID", {first});
    EXPECT_FALSE(tree->FindItemByResource(L"S20"));
    EXPECT_EQ(first.use_count(), held - 1) << "the removed item's record holds the resource no longer";
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        auto next = Signal(L"S2" + std::to_wstring(i), L"next " + std::to_wstring(i));
        const RESOURCE_ITEM_DATA *d = CResourceTreeBase::ItemData(tree->InsertResourceItem(root, next, {}));
        ASSERT_TRUE(d);
        EXPECT_EQ(d->resource, next);
        EXPECT_EQ(d->fullRight, 0);
        EXPECT_EQ(d->rightsFetched, 0);
    }
}

// Additions pushed while a group's listing is on the worker: the listing's
// answer is only applied by the event loop, so they come first. One the
// listing names again is shown once; one it does not name (a listing taken
// before the change) stays.
TEST_F(ResourceTree, AdditionsPushedWhileAGroupIsListedAreShownOnce)
{
    Reload();
    HTREEITEM g1 = tree->FindItemByResource(L"G1");
    ASSERT_TRUE(g1);
    CResourceTreeBase::ItemData(g1)->fullRight = 1;
    g1->setExpanded(true);
    ASSERT_TRUE(tree->Loading()) << "the listing is on the worker";
    tree->OnResourcesAdded(L"G1", {Signal(L"S1", L"inner"), Signal(L"S0", L"a first")});
    EXPECT_EQ(Names(g1), (std::vector<std::wstring>{L"a first", L"inner"})) << "shown at once";
    ASSERT_TRUE(SpinUntil([&] { return !tree->Loading(); }));
    EXPECT_EQ(Names(g1), (std::vector<std::wstring>{L"deeper", L"a first", L"inner"}));
}

// A move whose new group was listed before the push reached the tree: the
// listing, taken from the store after the move, already shows the signal in
// its new group, while the tree still shows it in the old one. The push then
// takes the old group's item away and leaves the new group's one alone.
TEST_F(ResourceTree, AMoveAppliedAfterTheNewGroupsListingLeavesOneItemInTheNewGroupOnly)
{
    Reload();
    HTREEITEM root = tree->RootItem();
    HTREEITEM g1 = tree->FindItemByResource(L"G1");
    ASSERT_TRUE(g1);
    agent->byGroup[L"G1"].push_back(Signal(L"S9", L"cam 9")); // the store after the move
    Expand(g1);
    ASSERT_EQ(Names(g1), (std::vector<std::wstring>{L"deeper", L"cam 9", L"inner"}));
    ASSERT_EQ(Names(root), (std::vector<std::wstring>{L"empty", L"group one", L"cam 9", L"cam 10"}));
    tree->OnResourceMoved(L"G1", {Signal(L"S9", L"cam 9")}, L"RT_SIGNAL.ROOT.ID");
    EXPECT_EQ(Names(root), (std::vector<std::wstring>{L"empty", L"group one", L"cam 10"})) << "gone from the root";
    EXPECT_EQ(Names(g1), (std::vector<std::wstring>{L"deeper", L"cam 9", L"inner"})) << "once in its new group";
    ASSERT_TRUE(tree->FindItemByResource(L"S9"));
    EXPECT_EQ(tree->FindItemByResource(L"S9")->parent(), g1);
}

// The two other orders of a move: into a listed group the signal takes its
// sorted place there; into a group not listed yet it only leaves the old one
// (the group's first listing brings it).
TEST_F(ResourceTree, AMoveIntoAListedGroupIsSortedAndIntoAnUnlistedOneOnlyLeavesTheOldGroup)
{
    Reload();
    HTREEITEM root = tree->RootItem();
    HTREEITEM g1 = tree->FindItemByResource(L"G1");
    Expand(g1);
    tree->OnResourceMoved(L"G1", {Signal(L"S9", L"cam 9")}, L"RT_SIGNAL.ROOT.ID");
    EXPECT_EQ(Names(g1), (std::vector<std::wstring>{L"deeper", L"cam 9", L"inner"}));
    HTREEITEM g2 = tree->FindItemByResource(L"G2");
    ASSERT_FALSE(tree->IsGroupLoaded(g2));
    tree->OnResourceMoved(L"G2", {Signal(L"S10", L"cam 10")}, L"RT_SIGNAL.ROOT.ID");
    EXPECT_EQ(Names(root), (std::vector<std::wstring>{L"empty", L"group one"}));
    EXPECT_EQ(g2->childCount(), 0);
    EXPECT_FALSE(tree->FindItemByResource(L"S10"));
}

TEST_F(ResourceTree, DescendingOrderPutsTheHigherTypeFirst)
{
    Reload();
    HTREEITEM root = tree->RootItem();
    while (root->childCount())
        delete root->child(0);
    auto mode = std::make_shared<TVK_RESOURCE>(L"M", RT_MODE, L"a mode", 0u);
    tree->InsertResourceItem(root, Signal(L"X", L"b signal"), {});
    tree->InsertResourceItem(root, mode, {});
    tree->SortItems(root, false);
    EXPECT_EQ(Names(root), (std::vector<std::wstring>{L"a mode", L"b signal"}));
    tree->SortItems(root, true);
    EXPECT_EQ(Names(root), (std::vector<std::wstring>{L"b signal", L"a mode"}));
}

TEST_F(ResourceTree, CtrlCCopiesNamesAndIds)
{
    Reload();
    tree->show();
    HTREEITEM s9 = tree->FindItemByResource(L"S9"), s10 = tree->FindItemByResource(L"S10");
    tree->ClearSelection();
    tree->SelectItemsEx(s9, true);
    QClipboard *clipboard = QGuiApplication::clipboard();
    QTest::keyClick(tree.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text().toStdWString(), L"cam 9");
    QTest::keyClick(tree.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(clipboard->text().toStdWString(), L"cam 9\t\t\tS9");
    tree->SelectItemsEx(s10, false);
    QTest::keyClick(tree.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text().toStdWString(), L"cam 9\t\t\tS9\r\ncam 10\t\t\tS10");
}

TEST_F(ResourceTree, DropTestsAndTheGroupAtAPoint)
{
    Reload();
    HTREEITEM g1 = tree->FindItemByResource(L"G1");
    Expand(g1);
    HTREEITEM g3 = tree->FindItemByResource(L"G3");
    ASSERT_TRUE(g3);
    EXPECT_FALSE(tree->CanDropResources({L"G1"}, g3)) << "a group onto its own descendant";
    EXPECT_FALSE(tree->CanDropResources({L"RT_SIGNAL.ROOT.ID"}, tree->FindItemByResource(L"G2"))) << "the root";
    EXPECT_TRUE(tree->CanDropResources({L"S9"}, g3));
    EXPECT_TRUE(tree->IsRootItem(tree->RootItem()));

    tree->show();
    std::shared_ptr<TVK_RESOURCE> at;
    const QPoint empty = tree->viewport()->mapToGlobal(QPoint(50, tree->viewport()->height() - 5));
    tree->GetResourceAtPoint(at, empty.x(), empty.y());
    ASSERT_TRUE(at);
    EXPECT_EQ(at->oid, L"RT_SIGNAL.ROOT.ID");
    const QPoint onInner = tree->viewport()->mapToGlobal(tree->visualItemRect(tree->FindItemByResource(L"S1")).center());
    tree->GetResourceAtPoint(at, onInner.x(), onInner.y());
    EXPECT_EQ(at->oid, L"G1") << "a resource's own group";
    std::shared_ptr<TVK_RESOURCE> parent;
    tree->GetParentResourceByID(parent, L"G3");
    EXPECT_EQ(parent->oid, L"G1");
}

} // namespace resource_tree_test

namespace resource_tree_test {

TEST_F(ResourceTree, ABatchJoinsTheTreeInOneInsertionInItsOrder)
{
    Reload();
    HTREEITEM root = tree->RootItem();
    const int before = root->childCount();
    std::vector<int> inserts; // rows of each insertion the view is told of
    QObject::connect(tree->model(), &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex &, int first, int last) { inserts.push_back(last - first + 1); });
    tree->attached.clear();
    HTREEITEM other = tree->FindItemByResource(L"G2");
    ASSERT_TRUE(other);
    tree->InsertBatch(root, [&] {
        for (int i = 0; i < 3; ++i) {
            HTREEITEM item = tree->InsertResourceItem(root, Signal(L"B" + std::to_wstring(i), L"b" + std::to_wstring(i)), {});
            ASSERT_TRUE(item);
            EXPECT_EQ(item->parent(), nullptr) << "not in the tree until the batch ends";
        }
        // Another parent's item joins at once.
        HTREEITEM elsewhere = tree->InsertResourceItem(other, Signal(L"B9", L"b9"), {});
        ASSERT_TRUE(elsewhere);
        EXPECT_EQ(elsewhere->parent(), other);
    });
    EXPECT_EQ(inserts, (std::vector<int>{1, 3})) << "the other parent's item at once, the batch's three together";
    ASSERT_EQ(root->childCount(), before + 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(root->child(before + i)->text(0).toStdWString(), L"b" + std::to_wstring(i));
    EXPECT_EQ(tree->attached, (std::vector<int>{1, 3})) << "the other parent's item first, then the batch";
    EXPECT_EQ(tree->FindItemByResource(L"B1"), root->child(before + 1));
    tree->InsertBatch(root, [] {});
    EXPECT_EQ(tree->attached.size(), 2u) << "an empty batch attaches nothing";
}

} // namespace resource_tree_test

namespace resource_tree_test {

TEST_F(ResourceTree, ABatchInsideABatchJoinsTheOuterOne)
{
    Reload();
    HTREEITEM root = tree->RootItem();
    const int before = root->childCount();
    tree->attached.clear();
    tree->InsertBatch(root, [&] {
        ASSERT_TRUE(tree->InsertResourceItem(root, Signal(L"N0", L"n0"), {}));
        tree->InsertBatch(root, [&] { ASSERT_TRUE(tree->InsertResourceItem(root, Signal(L"N1", L"n1"), {})); });
        EXPECT_EQ(root->childCount(), before) << "the inner batch's item waits for the outer batch";
    });
    EXPECT_EQ(tree->attached, (std::vector<int>{2})) << "one insertion for both";
    ASSERT_EQ(root->childCount(), before + 2);
    EXPECT_EQ(root->child(before)->text(0).toStdWString(), L"n0");
    EXPECT_EQ(root->child(before + 1)->text(0).toStdWString(), L"n1");
}

} // namespace resource_tree_test
