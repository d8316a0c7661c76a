// The multi-selection tree and the resource list, driven with Qt Test under
// the offscreen platform: clicks with and without Ctrl and Shift, deferred
// selections and drags, the drag switch, collapsing, the slow second click
// and the double click, multi-selection off, the frame, and the list's
// pictures.
#include <QCL_PluginKit/MyListCtrl.h>
#include <QCL_PluginKit/TreeCtrlEx.h>

#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include "KitTestApp.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace tree_ex_test {

using pluginkit::CTreeCtrlEx;

QApplication &App() { return kittest::App(); }

// The parent: counts the tree's notifications.
class Owner : public QWidget {
public:
    // Every window message ends here with true, so QWidget sees only ordinary events. For
    // WM_NOTIFY the lParam is the address of the notification, read during the call. The code and
    // the new item are pushed together, so both vectors stay the same length and their last
    // entries belong to the same notification.
    bool event(QEvent *e) override
    {
        if (e->type() == ui::WindowMessageEvent::EventType()) {
            auto *m = static_cast<ui::WindowMessageEvent *>(e);
            if (m->message == ui::WM_NOTIFY) {
                const auto *nm = reinterpret_cast<const NMTREEVIEW *>(m->lParam);
                codes.push_back(nm->code);
                newItems.push_back(nm->itemNew.hItem);
            }
            return true;
        }
        return QWidget::event(e);
    }
    std::vector<int> codes;
    std::vector<QTreeWidgetItem *> newItems;
    int Count(int code) const { return static_cast<int>(std::count(codes.begin(), codes.end(), code)); }
};

// Each test gets a fresh fixture: a tree in an Owner, with "group" holding items 0 to 4 and
// "other" after it. Owner is the only owning pointer. The tree is its Qt child and the items
// belong to the tree, so the raw pointers need no delete.
class TreeEx : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A QApplication must exist before the first widget is constructed.
        App();
        owner = std::make_unique<Owner>();
        owner->resize(300, 400);
        tree = new CTreeCtrlEx(owner.get());
        tree->setGeometry(0, 0, 300, 400);
        group = new QTreeWidgetItem(tree, QStringList{QStringLiteral("group")});
        for (int i = 0; i < 5; ++i)
            items.push_back(new QTreeWidgetItem(group, QStringList{QStringLiteral("item %1").arg(i)}));
        other = new QTreeWidgetItem(tree, QStringList{QStringLiteral("other")});
        // Items under a collapsed parent have no visual rectangle, and At() needs one for each
        // item it aims at.
        tree->expandAll();
        owner->show();
    }
    // Gives a point in viewport coordinates: 10 pixels into the item's rectangle, which starts
    // after the indentation, so a click hits the label and not the branch arrow.
    QPoint At(QTreeWidgetItem *item) const
    {
        const QRect r = tree->visualItemRect(item);
        return QPoint(r.left() + 10, r.center().y());
    }
    // Sends press and release together, so a click that the tree defers at the press is also
    // finished here. The tests of deferral send the two halves separately.
    void Click(QTreeWidgetItem *item, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, keys, At(item));
    }
    // Asks the tree's own IsItemSelected rather than the view's selection model. The result holds
    // item numbers in ascending order whatever the click order was, and "group" and "other" are
    // not reported.
    std::vector<int> Selected() const
    {
        std::vector<int> out;
        for (int i = 0; i < static_cast<int>(items.size()); ++i)
            if (tree->IsItemSelected(items[static_cast<std::size_t>(i)]))
                out.push_back(i);
        return out;
    }
    std::unique_ptr<Owner> owner;
    CTreeCtrlEx *tree = nullptr;
    QTreeWidgetItem *group = nullptr, *other = nullptr;
    std::vector<QTreeWidgetItem *> items;
};

TEST_F(TreeEx, ClicksWithAndWithoutCtrlAndShift)
{
    Click(items[1]);
    EXPECT_EQ(Selected(), (std::vector<int>{1}));
    EXPECT_EQ(tree->Anchor(), items[1]);
    // One plain click must give exactly one notification, not one for each internal step.
    EXPECT_EQ(owner->Count(ui::TVN_SELCHANGED), 1);
    EXPECT_EQ(owner->newItems.back(), items[1]);
    EXPECT_EQ(tree->currentItem(), items[1]) << "the caret (the focus frame, the arrow keys' start) follows the click";
    EXPECT_TRUE(tree->selectionModel()->selectedIndexes().isEmpty()) << "without entering the view's own selection";

    Click(items[3], Qt::ControlModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 3}));
    EXPECT_EQ(tree->currentItem(), items[3]);
    // Ctrl on the anchor: the anchor moves to the next selected item below.
    Click(items[1], Qt::ControlModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{3}));
    EXPECT_EQ(tree->Anchor(), items[3]);

    // Shift with the anchor below: the range between, nothing else.
    Click(items[0], Qt::ControlModifier);
    // Item 0 was added with Ctrl just before. This plain click reduces the selection to item 3 and
    // makes it the anchor, so the Shift click that follows has a known starting point.
    Click(items[3]);
    Click(items[1], Qt::ShiftModifier);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(tree->Anchor(), items[3]) << "the anchor stays";
    // Shift on the anchor: deselected, no anchor.
    Click(items[3], Qt::ShiftModifier);
    EXPECT_FALSE(tree->IsItemSelected(items[3]));
    EXPECT_EQ(tree->Anchor(), nullptr);
}

TEST_F(TreeEx, PressingASelectedItemDefersTheClickUnlessADragStarts)
{
    int drags = 0;
    QObject::connect(tree, &CTreeCtrlEx::BeginDrag, [&](QTreeWidgetItem *pressed, QPoint) {
        ++drags;
        EXPECT_EQ(pressed, items[2]);
    });
    Click(items[1]);
    // The range from anchor 1 to item 3 selects three items, with the later press landing on the
    // middle one.
    Click(items[3], Qt::ShiftModifier);
    ASSERT_EQ(Selected(), (std::vector<int>{1, 2, 3}));
    // Press on a selected item and move beyond the drag distance.
    const QPoint start = At(items[2]);
    QTest::mousePress(tree->viewport(), Qt::LeftButton, Qt::NoModifier, start);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3})) << "nothing changes at the press";
    // Three pixels more than the drag threshold, so a distance of 10 gives 13 and the move counts
    // as a drag.
    const int far = QApplication::startDragDistance() + 3;
    // A move event names no causing button but lists the left one as held. That held state is what
    // tells a drag from plain hovering.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(far, 0)), tree->viewport()->mapToGlobal(QPointF(start + QPoint(far, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &move);
    // The same move again: a drag that has begun must not begin a second time, which the count of
    // 1 below checks.
    QApplication::sendEvent(tree->viewport(), &move);
    // This release ends a drag, so it must not carry out the click deferred at the press.
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, start + QPoint(far, 0));
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(owner->Count(ui::TVN_BEGINDRAG), 1);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2, 3})) << "the drag keeps the selection";
    // Releasing without moving reduces the selection to the item.
    Click(items[2]);
    EXPECT_EQ(Selected(), (std::vector<int>{2}));

    // With the drag switch off no drag starts, but the deferred click is dropped.
    tree->SetTreeStyle(ui::TVS_DISABLEDRAGDROP);
    // The selection was {2}, so adding item 4 gives two selected items to press on.
    Click(items[4], Qt::ControlModifier);
    ASSERT_EQ(Selected(), (std::vector<int>{2, 4}));
    const QPoint p4 = At(items[4]);
    QTest::mousePress(tree->viewport(), Qt::LeftButton, Qt::NoModifier, p4);
    // This move goes down instead of sideways, over the same distance that started a drag before.
    QMouseEvent move4(QEvent::MouseMove, QPointF(p4 + QPoint(0, far)), tree->viewport()->mapToGlobal(QPointF(p4 + QPoint(0, far))),
                      Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &move4);
    QTest::mouseRelease(tree->viewport(), Qt::LeftButton, Qt::NoModifier, p4 + QPoint(0, far));
    // Still the one drag from the first half of the test.
    EXPECT_EQ(drags, 1);
    // Had the deferred click been carried out at the release, only item 4 would be left.
    EXPECT_EQ(Selected(), (std::vector<int>{2, 4}));
}

TEST_F(TreeEx, CollapsingClearsHiddenSelections)
{
    Click(items[0]);
    Click(items[4], Qt::ShiftModifier);
    ASSERT_EQ(Selected().size(), 5u);
    tree->collapseItem(group);
    EXPECT_TRUE(Selected().empty());
    tree->expandItem(group);
    // Expanding again must leave a usable tree, so two separate items are selected before
    // ClearSelection is tried on them.
    Click(items[0]);
    Click(items[2], Qt::ControlModifier);
    tree->ClearSelection();
    EXPECT_TRUE(Selected().empty());
}

TEST_F(TreeEx, ASlowSecondClickEditsTheLabelAndADoubleClickCancels)
{
    tree->SetTreeStyle(ui::TVS_EDITLABELS);
    // Makes the item the caret beforehand, so the single click below counts as the second one on
    // it.
    tree->setCurrentItem(items[1]);
    Click(items[1]);
    EXPECT_TRUE(tree->LabelEditPending());
    QElapsedTimer t;
    t.start();
    // The loop keeps the event loop running so the pending edit can fire, and gives up after 5
    // seconds instead of hanging.
    while (tree->LabelEditPending() && t.elapsed() < 5000)
        QTest::qWait(20);
    // The clock starts after the click, so it can read slightly less than the real wait. The 50 ms
    // allow for that: with an interval of 400 ms, 350 are enough.
    EXPECT_GE(t.elapsed(), QApplication::doubleClickInterval() - 50);
    EXPECT_TRUE(tree->findChild<QLineEdit *>()) << "the label is being edited";
    tree->closePersistentEditor(items[1], 0);
    // Lets the events queued by closing the editor run before the second half begins.
    QApplication::processEvents();

    // A double click in between cancels.
    tree->setFocus();
    tree->setCurrentItem(items[2]);
    Click(items[2]);
    ASSERT_TRUE(tree->LabelEditPending());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, At(items[2]));
    EXPECT_FALSE(tree->LabelEditPending());
    EXPECT_EQ(Selected(), (std::vector<int>{2}));
}

TEST_F(TreeEx, WithMultiSelectionOffAPlainTree)
{
    tree->SetMultiSelect(false);
    Click(items[1]);
    Click(items[3], Qt::ControlModifier);
    EXPECT_TRUE(Selected().empty()) << "no selection of its own";
    // The Ctrl click moves the caret from item 1 to item 3 like any other click.
    EXPECT_EQ(tree->currentItem(), items[3]) << "the plain tree's caret follows";
}

TEST_F(TreeEx, TheFrameIsDrawnOnePixelInside)
{
    const QImage shot = tree->grab().toImage();
    // The samples lie one pixel inside the left, top and right edges, away from the corners. The
    // last column is width - 1, so the right one is read at width - 2, which is 298 for a width of
    // 300.
    EXPECT_EQ(QColor(shot.pixel(1, 100)), QColor(29, 29, 29));
    EXPECT_EQ(QColor(shot.pixel(150, 1)), QColor(29, 29, 29));
    EXPECT_EQ(QColor(shot.pixel(shot.width() - 2, 100)), QColor(29, 29, 29));
}

// A list whose rows are signals.
class SignalList : public pluginkit::CMyListCtrl {
public:
    // Derives the picture key from the record. The cast gives null for a record that is not a
    // signal, and such a row gets output 0 and no audio.
    void GetItemImageInfo(const TVK_RESOURCE *resource, int &type, int &output, bool &withAudio) override
    {
        type = resource->type;
        const auto *s = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(resource);
        output = s ? s->output : 0;
        withAudio = s && s->AttachAudo;
    }
};

TEST(MyList, EachRowShowsItsPicture)
{
    App();
    SignalList list;
    EXPECT_EQ(list.GetResourceImage(nullptr), 0) << "no cache yet";
    list.InitImageList();
    std::vector<std::tuple<int, int, bool>> asked;
    // Replaces the picture loader with one that notes each requested key and returns a plain
    // coloured square, so the test needs no picture files and can recognise the icon by its
    // colour.
    list.ImageCache()->loaders.typePicture = [&](int type, int output, bool audio, bool) {
        asked.emplace_back(type, output, audio);
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(QColor(200, 30, 30));
        return picture;
    };
    list.InsertColumn(0, L"Name", ui::LVCFMT_LEFT, 200);
    SIGNAL_RESOURCE a, b;
    a.type = b.type = RT_SIGNAL;
    a.name = L"camera";
    a.output = 3;
    b.name = L"player";
    // Both records share type and output. Audio is the only part of the key that differs, so
    // exactly two loads are expected.
    b.output = 3;
    b.AttachAudo = true;
    for (auto *r : {&a, &b}) {
        const int row = list.InsertItem(list.GetItemCount(), r->name.c_str());
        // The row stores the address of the record, not a copy of it.
        list.SetItemData(row, reinterpret_cast<std::uintptr_t>(r));
    }
    list.resize(240, 120);
    list.show();
    const QImage shot = list.grab().toImage();
    for (int row = 0; row < 2; ++row) {
        const QRect r = list.visualRect(list.model()->index(row, 0));
        // The row's rectangle is in viewport coordinates while the screenshot covers the whole
        // list, hence the mapping. Nine pixels in from the left falls inside a 16 pixel icon.
        const QPoint icon = list.viewport()->mapTo(&list, QPoint(r.left() + 9, r.center().y()));
        EXPECT_EQ(QColor(shot.pixel(icon)), QColor(200, 30, 30)) << row;
    }
    // The count is taken after the list has been painted, so repeated painting must be served from
    // the cache.
    EXPECT_EQ(asked.size(), 2u) << "one load per key: with and without audio";
    EXPECT_EQ(QColor(shot.pixel(1, 60)), QColor(29, 29, 29));
}

} // namespace tree_ex_test
