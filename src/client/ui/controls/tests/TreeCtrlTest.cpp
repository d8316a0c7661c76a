// The skinned tree's own multiple selection, walks and right click.
#include "UiTestSupport.h"

#include <QCL_SoftwareUI/SUITreeCtrl.h>
#include <QCL_SoftwareUI/SkinScrollBar.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Builds a CSUITreeCtrl of seven items for each test and checks its multiple selection, its
// clicks, its walks and its scroll bars. SetUp expands and shows the tree, so the visible order
// starts as a, b, b1, b2, c, d, e; tests that need hidden children collapse b themselves. Each
// item carries a distinct number, stored with SetItemData, by which ItemFromData finds it. The
// tree owns its items, so the pointers kept here are valid only until an item is deleted or the
// tree is cleared.
class TreeCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::App();
        tree.resize(300, 300);
        // a, b (with b1, b2), c, d; e under d is the last item.
        a = Add(nullptr, "a", 1);
        b = Add(nullptr, "b", 2);
        b1 = Add(b, "b1", 21);
        b2 = Add(b, "b2", 22);
        c = Add(nullptr, "c", 3);
        d = Add(nullptr, "d", 4);
        e = Add(d, "e", 41);
        tree.expandAll();
        tree.show();
    }
    // A null parent makes a top-level item. The constructors append, so the order of the calls is
    // the order in the tree.
    QTreeWidgetItem *Add(QTreeWidgetItem *parent, const char *text, std::uintptr_t data)
    {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(&tree);
        item->setText(0, QString::fromLatin1(text));
        CSUITreeCtrl::SetItemData(item, data);
        return item;
    }
    // visualItemRect gives viewport coordinates, so the click goes to the viewport. The item must
    // be visible, as a hidden one has no rectangle to hit.
    void RightClick(QTreeWidgetItem *item)
    {
        const QPoint p = tree.visualItemRect(item).center();
        QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, p);
    }
    // SetUp runs only after all members are constructed, which is too late for a widget member, so
    // this one makes the call from its constructor and has to stay above tree.
    struct AppFirst {
        AppFirst() { uitest::App(); }
    } app; // the application before the tree
    CSUITreeCtrl tree;
    QTreeWidgetItem *a, *b, *b1, *b2, *c, *d, *e;
};

} // namespace

TEST_F(TreeCtrlTest, SelectItemsBackwardsSelectsTheRangeAndMovesTheCaret)
{
    b->setExpanded(false); // visible: a, b, c, d, e
    // Selected beforehand to show that SelectItems drops what lies outside its range.
    tree.SelectItemsEx(d, false);
    ASSERT_TRUE(tree.SelectItems(c, a));
    EXPECT_TRUE(tree.IsItemSelected(a));
    EXPECT_TRUE(tree.IsItemSelected(b));
    EXPECT_TRUE(tree.IsItemSelected(c));
    EXPECT_FALSE(tree.IsItemSelected(d));
    EXPECT_EQ(tree.currentItem(), a);
    EXPECT_EQ(tree.GetSelectedCount(), 3u);
    EXPECT_EQ(tree.GetFirstSelectedItem(), a);
    EXPECT_EQ(tree.GetNextSelectedItem(a), b);
    EXPECT_EQ(tree.GetPrevSelectedItem(c), b);
    // Neither end visible: nothing happens.
    EXPECT_FALSE(tree.SelectItems(b1, b2));
}

TEST_F(TreeCtrlTest, CollapsingABranchDropsItsSelectedChildren)
{
    tree.SelectItemsEx(b1, false);
    tree.SelectItemsEx(b2, false);
    tree.SelectItemsEx(c, true);
    EXPECT_EQ(tree.GetSelectedCount(), 3u);
    tree.collapseItem(b);
    // Only c is left, since b1 and b2 went with the collapse.
    EXPECT_EQ(tree.GetSelectedCount(), 1u);
    tree.expandItem(b);
    EXPECT_EQ(tree.GetSelectedCount(), 1u); // they stay deselected
}

TEST_F(TreeCtrlTest, RightClickSelectsAnUnselectedItemAloneAndKeepsASelection)
{
    tree.SelectItemsEx(a, false);
    tree.SelectItemsEx(c, false);
    // b1 is not part of the selection, so the click gives up a and c.
    RightClick(b1);
    EXPECT_EQ(tree.GetSelectedCount(), 1u);
    EXPECT_TRUE(tree.IsItemSelected(b1));
    EXPECT_EQ(tree.GetSelectedItemEx(), b1);

    // d joins b1, and the right click on it must then leave both selected.
    tree.SelectItemsEx(d, false);
    RightClick(d);
    EXPECT_EQ(tree.GetSelectedCount(), 2u);
    EXPECT_EQ(tree.GetSelectedItemEx(), d);
}

TEST_F(TreeCtrlTest, DepthFirstSuccessor)
{
    EXPECT_EQ(tree.GetNextItem(e, ui::TVGN_NEXTDEEP), nullptr);     // the last item
    EXPECT_EQ(tree.GetNextItem(b2, ui::TVGN_NEXTDEEP), c);          // a leaf: the parent's next sibling
    EXPECT_EQ(tree.GetNextItem(b, ui::TVGN_NEXTDEEP), b1);          // first the child
    EXPECT_EQ(tree.GetNextItem(b1, ui::TVGN_NEXTDEEP), b2);
    b->setExpanded(false);
    EXPECT_EQ(tree.GetNextItem(b, ui::TVGN_NEXTDEEP), b1); // collapsed or not
}

TEST_F(TreeCtrlTest, ItemFromDataWalksOnPastTheStartAndVisitsEverythingForAbsentData)
{
    // The start b1 lies before e, so the search has to leave the branch of b and go on through c
    // and d.
    EXPECT_EQ(tree.ItemFromData(41, b1), e);
    EXPECT_EQ(tree.ItemFromData(12345), nullptr);
    // The count equals the number of items, so a failed search visits each one once and then ends.
    EXPECT_EQ(tree.LastDataWalkVisits(), 7);
}

TEST_F(TreeCtrlTest, ShiftAndCtrlClickSelection)
{
    std::vector<std::pair<QTreeWidgetItem *, QTreeWidgetItem *>> notes;
    QObject::connect(&tree, &CSUITreeCtrl::SelChanged, &tree,
                     [&](QTreeWidgetItem *o, QTreeWidgetItem *n) { notes.push_back({o, n}); });
    // The clicked item is set before SelectMultiple, here and for the shift click, as the two
    // calls belong together.
    tree.SetClickedItem(a);
    tree.SelectMultiple(a, 0, {});
    EXPECT_EQ(tree.GetSelectedCount(), 1u);
    tree.SetClickedItem(c);
    tree.SelectMultiple(c, ui::MK_SHIFT, {});
    EXPECT_EQ(tree.GetSelectedCount(), 5u); // a, b, b1, b2, c
    // b1 is already selected, so a control click takes it out and leaves the others.
    tree.SelectMultiple(b1, ui::MK_CONTROL, {});
    EXPECT_FALSE(tree.IsItemSelected(b1));
    EXPECT_EQ(tree.GetSelectedItemEx(), b); // the first selected item above
    tree.SelectMultiple(d, 0, {});
    EXPECT_EQ(tree.GetSelectedCount(), 1u);
    // One note for each of the four SelectMultiple calls; the size has to hold before notes is
    // indexed.
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ(notes[1].first, a);
    EXPECT_EQ(notes[1].second, c);
}

TEST_F(TreeCtrlTest, DeletedItemsLeaveTheSelection)
{
    tree.SelectItemsEx(b1, true);
    tree.SelectItemsEx(c, false);
    // Deleting a QTreeWidgetItem also deletes its children, so b, b1 and b2 must not be used after
    // this line.
    delete b; // b1 with it
    EXPECT_EQ(tree.GetSelectedCount(), 1u);
    // Null although c is still selected, so a null result here does not mean an empty selection.
    EXPECT_EQ(tree.GetSelectedItemEx(), nullptr);
    tree.clear();
    EXPECT_EQ(tree.GetSelectedCount(), 0u);
}

TEST_F(TreeCtrlTest, TheTreeWearsSkinnedBars)
{
    EXPECT_TRUE(SkinSB_IsValid(&tree));
    // The cast gives null for a plain QScrollBar, so this proves that the bar itself was replaced.
    EXPECT_NE(qobject_cast<ui::SkinScrollBar *>(tree.verticalScrollBar()), nullptr);
}
