// The scroll-value editor of the grid's scroll-bar rows, with a test row.
#include "UiTestSupport.h"

#include <QCL_SoftwareUI/HsrollbarCtrl.h>
#include <QCL_SoftwareUI/PropertyGrid.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIScrollBar.h>
#include <QCL_SoftwareUI/SkinScrollBar.h>

#include <QTest>

#include <gtest/gtest.h>

namespace {

// A row that takes the editor's value, as the grid's scroll-bar row does.
class ScrollTestRow : public CMFCPropertyGridProperty {
public:
    ScrollTestRow() : CMFCPropertyGridProperty(L"Level", QVariant(0)) {}
    // Make sets this before Create runs, because OnUpdateValue reads the value through it.
    CHsrollbarCtrl *editor = nullptr;
    std::vector<int> told;
    // Records the value the editor holds at the moment it tells the row, so a test can check both
    // how often the row was told and with what.
    bool OnUpdateValue() override
    {
        told.push_back(editor->GetValue());
        return true;
    }
};

class HsrollbarCtrlTest : public ::testing::Test {
protected:
    // Builds an editor 360 by 28 pixels inside host and makes it the row's current one. The layout
    // checks in the last test depend on that width.
    CHsrollbarCtrl *Make(int value, int min, int max, int def)
    {
        auto *e = new CHsrollbarCtrl(value, min, max, def, &row);
        row.editor = e;
        e->Create(QRect(0, 0, 360, 28), &host, 3);
        return e;
    }
    bool appReady = (uitest::App(), true);
    QWidget host;
    ScrollTestRow row;
};

} // namespace

TEST_F(HsrollbarCtrlTest, StepFactorAndScrollRangeFollowTheRange)
{
    struct Case {
        int min, max;
        double step;
        int range;
    } cases[] = {{0, 100, 1, 100}, {0, 1000, 10, 1000}, {5, 5, 1, 0}, {-50, 50, 1, 100}};
    for (const Case &c : cases) {
        CHsrollbarCtrl *e = Make(c.min, c.min, c.max, c.min);
        // A span of 1000 gives a step of 10 and a span of 100 a step of 1. Equal ends have a span
        // of 0 but still keep a step of 1.
        EXPECT_DOUBLE_EQ(e->StepFactor(), c.step) << c.min << ".." << c.max;
        EXPECT_EQ(e->ScrollBar()->Range(), c.range);
        delete e;
    }
}

TEST_F(HsrollbarCtrlTest, TheThumbTracksTheValueBetweenTheEnds)
{
    host.resize(400, 60);
    host.show();
    CHsrollbarCtrl *e = Make(150, 100, 200, 120);
    CSUIScrollBar *bar = e->ScrollBar();
    // 150 lies halfway between 100 and 200, so the middle of the thumb should lie in the middle of
    // the bar, give or take two pixels.
    const int middle = bar->ThumbOffset() + bar->ThumbLength() / 2;
    EXPECT_NEAR(middle, bar->width() / 2, 2);
    // The low word carries the scroll code 5 and the high word the thumb position. The position
    // counts from the minimum, so 100 means 100 + 100 = 200 and 0 means 100.
    ui::SendMessage(e, ui::WM_HSCROLL, 5 | (100 << 16), 0); // dragged to the right end
    EXPECT_EQ(e->GetValue(), 200);
    ui::SendMessage(e, ui::WM_HSCROLL, 5 | (0 << 16), 0); // to the left end
    EXPECT_EQ(e->GetValue(), 100);
    EXPECT_EQ(row.told, (std::vector<int>{200, 100}));
    // Codes: line steps, ends, and a page step that moves by the unreported page (0).
    e->OnHScroll(1, 0);
    EXPECT_EQ(e->GetValue(), 101);
    e->OnHScroll(7, 0);
    EXPECT_EQ(e->GetValue(), 200);
    e->OnHScroll(1, 0);
    EXPECT_EQ(e->GetValue(), 200); // clamped
    e->OnHScroll(3, 0);
    EXPECT_EQ(e->GetValue(), 200);
    e->OnHScroll(6, 0);
    EXPECT_EQ(e->GetValue(), 100);
    EXPECT_EQ(e->Edit()->GetWindowTextW(), L"100");
    // The bar's own right arrow steps by one.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 4, bar->height() / 2));
    EXPECT_EQ(e->GetValue(), 101);
}

TEST_F(HsrollbarCtrlTest, EqualEndsAcceptOnlyThatValue)
{
    // With both ends at 5, the values 6 and 4 and a line step to 6 are all refused, and a refused
    // value does not reach the row.
    CHsrollbarCtrl *e = Make(5, 5, 5, 5);
    e->SetValue(6);
    e->SetValue(4);
    e->OnHScroll(1, 0);
    EXPECT_EQ(e->GetValue(), 5);
    EXPECT_TRUE(row.told.empty());
}

TEST_F(HsrollbarCtrlTest, TheFieldTakesDigitsAndShowsTheKeptValueAfterARefusal)
{
    host.show();
    struct Case {
        int min, max;
        const char *typed;
        // An empty field counts as 0: accepted in 0..10, but outside 5..10, so the old 7 stays.
        // "-1a2" loses all but its digits and gives 12. 500 exceeds 100 and is refused rather than
        // cut down to the limit.
        int value;
    } cases[] = {{0, 10, "", 0}, {5, 10, "", 7}, {0, 100, "-1a2", 12}, {0, 100, "500", 7}};
    for (const Case &c : cases) {
        row.told.clear();
        CHsrollbarCtrl *e = Make(7, c.min, c.max, c.min);
        e->Edit()->setFocus();
        e->Edit()->selectAll();
        QTest::keyClick(e->Edit(), Qt::Key_Backspace);
        QTest::keyClicks(e->Edit(), QString::fromLatin1(c.typed));
        // Typing alone does not settle the value; leaving the field does, and it also rewrites the
        // text, so field and value agree even after a refusal.
        e->OnEditKillFocus();
        EXPECT_EQ(e->GetValue(), c.value) << c.typed;
        EXPECT_EQ(e->Edit()->GetWindowTextW(), std::to_wstring(c.value)) << c.typed;
        delete e;
    }
}

TEST_F(HsrollbarCtrlTest, TheButtonSetsTheDefaultWhenItIsInRange)
{
    host.show();
    CHsrollbarCtrl *e = Make(10, 0, 50, 25);
    QTest::mouseClick(e->Button(), Qt::LeftButton);
    EXPECT_EQ(e->GetValue(), 25);
    delete e;
    // A default of 99 lies outside 0..50, so the button leaves the value at 10 instead of clamping
    // to 50.
    CHsrollbarCtrl *out = Make(10, 0, 50, 99);
    QTest::mouseClick(out->Button(), Qt::LeftButton);
    EXPECT_EQ(out->GetValue(), 10);
    // The button sits at the right, the bar between the field and the button.
    EXPECT_EQ(out->Button()->geometry().right(), 359);
    EXPECT_EQ(out->ScrollBar()->geometry().left(), out->Edit()->geometry().right() + 1);
    // right() is the last pixel inside, so a difference of 2 leaves one free pixel between bar and
    // button, while the field and the bar touch.
    EXPECT_EQ(out->ScrollBar()->geometry().right() + 2, out->Button()->geometry().left());
}
