// The skinned property sheet and its pages (offscreen platform).
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIPropertySheet.h>

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

// A two-page sheet, built and shown by its constructor, so uitest::App() has to run before one is
// declared: Qt widgets need the application object. Page a gets index 0 and page b index 1, in the
// order they are added.
struct Sheet {
    CSUIPropertySheet sheet{QStringLiteral("Settings")};
    CSUIPropertyPage *a = new CSUIPropertyPage(QStringLiteral("General"));
    CSUIPropertyPage *b = new CSUIPropertyPage(QStringLiteral("Network"));
    Sheet()
    {
        sheet.AddPage(a);
        sheet.AddPage(b);
        sheet.show();
    }
};

// Expresses a widget's rectangle in the sheet's own coordinates, so widgets with different parents
// can be compared. QWidget::mapTo needs the sheet to be an ancestor of w.
QRect InSheet(const CSUIPropertySheet &s, const QWidget *w) { return QRect(w->mapTo(&s, QPoint(0, 0)), w->size()); }

TEST(PropertySheet, EnlargingMovesTheButtonsAndStretchesTabsAndPages)
{
    uitest::App();
    Sheet s;
    const QSize start = s.sheet.size();
    const QRect ok = InSheet(s.sheet, s.sheet.Button(CSUIPropertySheet::kOk));
    const QRect cancel = InSheet(s.sheet, s.sheet.Button(CSUIPropertySheet::kCancel));
    const QRect apply = InSheet(s.sheet, s.sheet.Button(CSUIPropertySheet::kApply));
    const QRect tabs = InSheet(s.sheet, s.sheet.TabControl());
    // Page a is measured because it is the one in front after the sheet is shown.
    const QRect page = InSheet(s.sheet, s.a);
    EXPECT_LT(ok.right(), cancel.left());
    EXPECT_LT(cancel.right(), apply.left());
    s.sheet.resize(start + QSize(100, 50));
    // Lets pending layout work run before the new geometry is read.
    QCoreApplication::processEvents();
    // translated() moves a rectangle and keeps its size, so this also checks that the button did
    // not grow.
    EXPECT_EQ(InSheet(s.sheet, s.sheet.Button(CSUIPropertySheet::kOk)), ok.translated(100, 50));
    EXPECT_EQ(InSheet(s.sheet, s.sheet.Button(CSUIPropertySheet::kCancel)), cancel.translated(100, 50));
    EXPECT_EQ(InSheet(s.sheet, s.sheet.Button(CSUIPropertySheet::kApply)), apply.translated(100, 50));
    const QRect tabsAfter = InSheet(s.sheet, s.sheet.TabControl());
    EXPECT_EQ(tabsAfter.topLeft(), tabs.topLeft());
    EXPECT_EQ(tabsAfter.size(), tabs.size() + QSize(100, 50));
    const QRect pageAfter = InSheet(s.sheet, s.a);
    EXPECT_EQ(pageAfter.topLeft(), page.topLeft());
    EXPECT_EQ(pageAfter.size(), page.size() + QSize(100, 50));

    // Never smaller than at initialisation.
    s.sheet.resize(start - QSize(80, 60));
    EXPECT_EQ(s.sheet.size(), start);
    // QWidget bounds a resize by minimumSize, which is how the request 80 by 60 smaller ends at
    // the starting size.
    EXPECT_EQ(s.sheet.minimumSize(), start);
}

TEST(PropertySheet, AnActivatedPageGivesTheSheetItsTitle)
{
    uitest::App();
    Sheet s;
    EXPECT_EQ(s.sheet.windowTitle(), QStringLiteral("General"));
    s.sheet.SetActivePage(1);
    EXPECT_EQ(s.sheet.windowTitle(), QStringLiteral("Network"));
    EXPECT_EQ(s.sheet.GetActivePage(), s.b);
    EXPECT_EQ(s.sheet.GetPageCount(), 2);
    // Two pages make 0 and 1 the valid indexes; 2 is one past the end and is refused.
    EXPECT_FALSE(s.sheet.SetActivePage(2));
}

TEST(PropertySheet, ApplyAndCancelReachEveryPage)
{
    uitest::App();
    struct Page : CSUIPropertyPage {
        using CSUIPropertyPage::CSUIPropertyPage;
        int applied = 0, cancelled = 0;
        bool refuse = false;
        // Counts before it answers, so a refused apply is counted as well.
        bool OnApply() override { ++applied; return !refuse; }
        void OnCancel() override { ++cancelled; }
    };
    CSUIPropertySheet sheet(QStringLiteral("x"));
    auto *p1 = new Page(QStringLiteral("1")), *p2 = new Page(QStringLiteral("2"));
    sheet.AddPage(p1);
    sheet.AddPage(p2);
    sheet.show();
    QTest::mouseClick(sheet.Button(CSUIPropertySheet::kApply), Qt::LeftButton);
    EXPECT_EQ(p1->applied + p2->applied, 2);
    p2->refuse = true;
    // OK asks the pages to apply too. The refusal comes from the second page while the first is in
    // front, so a page the user does not see can also keep the sheet open.
    QTest::mouseClick(sheet.Button(CSUIPropertySheet::kOk), Qt::LeftButton);
    EXPECT_TRUE(sheet.isVisible()); // a refusing page keeps the sheet open
    // refuse is still set here: it holds back OK but not Cancel.
    QTest::mouseClick(sheet.Button(CSUIPropertySheet::kCancel), Qt::LeftButton);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(p1->cancelled + p2->cancelled, 2);
}

TEST(PropertySheet, WizardShowsNoTabsAndStepsThroughPages)
{
    uitest::App();
    CSUIPropertySheet sheet(QStringLiteral("wizard"));
    sheet.AddPage(new CSUIPropertyPage(QStringLiteral("Step 1")));
    sheet.AddPage(new CSUIPropertyPage(QStringLiteral("Step 2")));
    sheet.SetWizardMode();
    sheet.show();
    // isVisible() is false for every child of a hidden window, so the checks for hidden controls
    // mean something only after show().
    EXPECT_FALSE(sheet.TabControl()->tabBar()->isVisible());
    EXPECT_FALSE(sheet.Button(CSUIPropertySheet::kApply)->isVisible());
    EXPECT_FALSE(sheet.Button(CSUIPropertySheet::kBack)->isEnabled());
    // With two pages one step reaches the last, index 1, where Finish takes the place of Next.
    QTest::mouseClick(sheet.Button(CSUIPropertySheet::kNext), Qt::LeftButton);
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    EXPECT_TRUE(sheet.Button(CSUIPropertySheet::kFinish)->isVisible());
    EXPECT_FALSE(sheet.Button(CSUIPropertySheet::kNext)->isVisible());
    QTest::mouseClick(sheet.Button(CSUIPropertySheet::kFinish), Qt::LeftButton);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

TEST(PropertySheet, CaptionDragOfTheMaximisedSheetRestoresUnderTheCursor)
{
    uitest::App();
    Sheet s;
    const QRect before = s.sheet.geometry();
    s.sheet.OnSysCommand(ui::SC_MAXIMIZE);
    const QRect max = s.sheet.geometry();
    // An assertion that stops the test, because the grip and the expected left edge are both
    // worked out from this rectangle.
    ASSERT_EQ(max, s.sheet.WorkArea());
    const QPoint grip(max.left() + max.width() / 3, max.top() + 15);
    QTest::mousePress(&s.sheet, Qt::LeftButton, {}, s.sheet.mapFromGlobal(grip));
    // The move goes to the very point of the press: the first move event restores the sheet, with
    // no distance needed.
    QTest::mouseMove(&s.sheet, s.sheet.mapFromGlobal(grip));
    EXPECT_EQ(s.sheet.size(), before.size());
    // The cursor keeps its relative place across the width. With a maximised sheet at left 0, 900
    // wide, and a restored width of 300, the grip is at 300 and the left edge at 300 - 300 * 300 /
    // 900 = 200: the cursor is 100 into 300, still a third.
    EXPECT_EQ(s.sheet.geometry().left(), grip.x() - (grip.x() - max.left()) * before.width() / max.width());
    // The sheet has moved since the press, so the global grip is mapped to local coordinates
    // again.
    QTest::mouseRelease(&s.sheet, Qt::LeftButton, {}, s.sheet.mapFromGlobal(grip));
}

} // namespace
