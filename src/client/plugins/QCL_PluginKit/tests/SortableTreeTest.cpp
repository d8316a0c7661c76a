// The sortable resource tree: the three sort modes and re-sorting one level.
#include "KitTestApp.h"

#include <QCL_PluginKit/SortableTreeCtrl.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <gtest/gtest.h>

namespace sortable_tree_test {

using namespace pluginkit;

// Builds a small tree of two levels without a store or an event loop and checks how its children
// are ordered after each change of sort mode. The fixture inserts records through the tree, and
// Names() reads back the texts of one item's direct children. SetSortMode stores one mode for the
// tree but sorts only the level under the given id, so each check looks at both levels.
class TestTree : public CSortableTreeCtrl {
public:
    int GetItemImage(const TVK_RESOURCE &) override { return 0; }
};

// An order of -1 is the default here; only "a mode" gets another, 3, which puts it among the
// ordered items.
std::shared_ptr<TVK_RESOURCE> Res(const std::wstring &id, int type, const std::wstring &name, int order = -1)
{
    auto r = std::make_shared<TVK_RESOURCE>(id, type, name, 0u);
    r->order = order;
    return r;
}

std::vector<std::wstring> Names(HTREEITEM parent)
{
    std::vector<std::wstring> out;
    for (int i = 0; i < parent->childCount(); ++i)
        out.push_back(parent->child(i)->text(0).toStdWString());
    return out;
}

class SortableTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        kittest::App();
        tree.SetResourceMgr(&manager);
        root = tree.InsertResourceItem(nullptr, Res(L"ROOT", RT_GROUP, L"root"), {});
        tree.InsertResourceItem(root, Res(L"M2", RT_MODE, L"b mode"), {});
        tree.InsertResourceItem(root, Res(L"G1", RT_GROUP, L"z group"), {});
        tree.InsertResourceItem(root, Res(L"M1", RT_MODE, L"a mode", 3), {});
        group = tree.FindItemByResource(L"G1");
        // Inserted as y, then x, so that a sort reaching this level by mistake would show.
        tree.InsertResourceItem(group, Res(L"M4", RT_MODE, L"y"), {});
        tree.InsertResourceItem(group, Res(L"M3", RT_MODE, L"x"), {});
    }
    // Members are built in declaration order, before SetUp runs, so the application must stand
    // above the tree widget.
    QApplication &app = kittest::App(); // before any widget
    CVPluginResourceMgrBase manager{CreateResourceFactory(RT_MODE)};
    TestTree tree;
    HTREEITEM root = nullptr, group = nullptr;
};

TEST_F(SortableTree, ModesSortOneLevel)
{
    EXPECT_EQ(tree.GetSortMode(), CSortableTreeCtrl::kByType);
    struct Case {
        int mode;
        std::vector<std::wstring> names;
    };
    // The cases build on each other: mode 7 keeps the order that the descending case left behind.
    const std::vector<Case> cases = {
        {CSortableTreeCtrl::kByType, {L"z group", L"a mode", L"b mode"}},           // groups first, order decides
        {CSortableTreeCtrl::kByNameAscending, {L"a mode", L"b mode", L"z group"}},  // ordered first, then names
        {CSortableTreeCtrl::kByNameDescending, {L"z group", L"b mode", L"a mode"}}, // the reverse
        {7, {L"z group", L"b mode", L"a mode"}},                                    // unknown: all equal, kept
    };
    for (const Case &c : cases) {
        tree.SetSortMode(L"ROOT", c.mode);
        EXPECT_EQ(tree.GetSortMode(), c.mode);
        EXPECT_EQ(Names(root), c.names) << "mode " << c.mode;
        EXPECT_EQ(Names(group), (std::vector<std::wstring>{L"y", L"x"})) << "the level below is not sorted";
    }
    tree.SetSortMode(L"G1", CSortableTreeCtrl::kByNameAscending);
    EXPECT_EQ(Names(group), (std::vector<std::wstring>{L"x", L"y"}));
    // Without a manager only the mode is stored.
    tree.SetResourceMgr(nullptr);
    tree.SetSortMode(L"G1", CSortableTreeCtrl::kByNameDescending);
    EXPECT_EQ(tree.GetSortMode(), CSortableTreeCtrl::kByNameDescending);
    // A descending sort would have given y, x; the unchanged order shows that none took place.
    EXPECT_EQ(Names(group), (std::vector<std::wstring>{L"x", L"y"}));
}

} // namespace sortable_tree_test
