// The skinned dialog base on real widgets (offscreen platform, Qt Test events).
#include <QCL_SoftwareUI/SUIDialog.h>

#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// Drives a real CSUIDialog with synthetic mouse and key events and with direct calls to its
// non-client handlers, then checks geometry, visibility and its own state flags. The dialog under
// test puts two edits into the client area and logs the reposition hook before passing it on.
// Button positions come from the shared draw manager, so clicks follow the painted layout. The
// tests start with uitest::App(), because Qt needs an application object before a widget can
// exist.
class TestDialog : public CSUIDialog {
public:
    explicit TestDialog(std::uint32_t style = ui::WS_CAPTION | ui::WS_SYSMENU) : CSUIDialog(nullptr, style)
    {
        resize(300, 200);
        // The edits are children of Client(), so their coordinates count from the client area, not
        // from the window corner, and Qt deletes them with it.
        edit = new QLineEdit(Client());
        edit->setGeometry(10, 10, 120, 24);
        multi = new QPlainTextEdit(Client());
        multi->setGeometry(10, 40, 120, 60);
    }
    void __ES__RepositionControls(bool init) override
    {
        // Logged before the base call, so the order of entries is the order in which the hook was
        // entered.
        calls.push_back(init);
        CSUIDialog::__ES__RepositionControls(init);
    }
    QLineEdit *edit;
    QPlainTextEdit *multi;
    std::vector<bool> calls;
};

// Gives a point in dialog coordinates, because the window rectangle starts at (0, 0).
// QTest::mouseClick takes it as it is, while OnNcHitTest needs it passed through mapToGlobal. It
// depends on the current width, so ask again after a resize.
QPoint CentreOf(const CSUIDialog &dlg, unsigned id)
{
    ui::CRect caption;
    const CSUIDialogDrawHelper &helper = CSUIDrawManager::Instance().Dialog();
    helper.GetCaptionRect(caption, ui::CRect(0, 0, dlg.width(), dlg.height()), dlg.Style());
    ui::CRect r;
    helper.GetSysButtonRect(r, caption, id);
    return r.toQRect().center();
}

void Settle() { QCoreApplication::processEvents(); }

TEST(SkinnedDialog, CloseButtonAloneHitsThreeAndClosesOnClick)
{
    uitest::App();
    TestDialog dlg;
    dlg.show();
    // Fatal on failure, since front() on an empty list would be undefined.
    ASSERT_EQ(dlg.SysButtons().size(), 1u);
    EXPECT_EQ(dlg.SysButtons().front().nID, ui::SC_CLOSE);
    const QPoint close = CentreOf(dlg, ui::SC_CLOSE);
    EXPECT_EQ(dlg.OnNcHitTest(dlg.mapToGlobal(close)), ui::HTSYSMENU);
    // y = 17 lies within the 35-pixel caption and x = 60 is far left of the close button, so the
    // bare caption is hit.
    EXPECT_EQ(dlg.OnNcHitTest(dlg.mapToGlobal(QPoint(60, 17))), ui::HTCAPTION);
    QTest::mouseClick(&dlg, Qt::LeftButton, {}, close);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

TEST(SkinnedDialog, EnterNeverClosesEscapeDoes)
{
    uitest::App();
    TestDialog dlg;
    dlg.show();
    // The casts give the list one element type. Return and Enter are separate keys in Qt, so both
    // are sent to both edits.
    for (QWidget *w : {static_cast<QWidget *>(dlg.edit), static_cast<QWidget *>(dlg.multi)}) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
        QTest::keyClick(w, Qt::Key_Enter);
        EXPECT_TRUE(dlg.isVisible());
    }
    EXPECT_EQ(dlg.multi->toPlainText(), QString()); // no Enter reached the multi-line edit
    dlg.multi->setProperty("plexaWantReturn", true);
    QTest::keyClick(dlg.multi, Qt::Key_Return);
    EXPECT_EQ(dlg.multi->toPlainText(), QStringLiteral("\n")); // a want-return edit takes it
    dlg.edit->setFocus();
    QTest::keyClick(dlg.edit, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
}

TEST(SkinnedDialog, MinimumSizeIsTheInitialSizeUntilChanged)
{
    uitest::App();
    TestDialog dlg;
    dlg.show();
    const QSize initial = dlg.size();
    EXPECT_EQ(initial, QSize(300 + 2, 200 + 35 + 1)); // client + borders + caption
    // 100 x 60 is below 302 x 236 in both directions, so the dialog keeps its initial size.
    dlg.resize(100, 60);
    EXPECT_EQ(dlg.size(), initial);
    dlg.SetMinWndSize(200, 100);
    // Exactly the new minimum, which shows that the limit itself is still allowed.
    dlg.resize(200, 100);
    EXPECT_EQ(dlg.size(), QSize(200, 100));
}

TEST(SkinnedDialog, OwnMaximiseUsesTheWorkAreaAndTogglesBack)
{
    uitest::App();
    TestDialog dlg(ui::WS_CAPTION | ui::WS_SYSMENU | ui::WS_MINIMIZEBOX | ui::WS_MAXIMIZEBOX);
    dlg.move(50, 60);
    dlg.show();
    Settle();
    const QRect before = dlg.geometry();
    QTest::mouseClick(&dlg, Qt::LeftButton, {}, CentreOf(dlg, ui::SC_MAXIMIZE));
    Settle();
    EXPECT_EQ(dlg.geometry(), dlg.WorkArea());
    // The dialog maximises by setting its geometry, so Qt's window state stays normal and only the
    // dialog's own flag tells the difference.
    EXPECT_FALSE(dlg.isMaximized());
    EXPECT_TRUE(dlg.IsOwnMaximized());
    // Restore takes the slot of maximise, but the window is now as wide as the work area, so the
    // point is computed afresh.
    QTest::mouseClick(&dlg, Qt::LeftButton, {}, CentreOf(dlg, ui::SC_RESTORE));
    Settle();
    EXPECT_EQ(dlg.geometry(), before);
    EXPECT_FALSE(dlg.IsOwnMaximized());
}

TEST(SkinnedDialog, CaptionDragRestoresUnderTheCursor)
{
    uitest::App();
    TestDialog dlg(ui::WS_CAPTION | ui::WS_SYSMENU | ui::WS_MAXIMIZEBOX);
    dlg.move(40, 40);
    dlg.show();
    Settle();
    const QSize normal = dlg.size();
    dlg.OnSysCommand(ui::SC_MAXIMIZE);
    Settle();
    const QRect maxed = dlg.geometry();
    const QPoint press = maxed.topLeft() + QPoint(maxed.width() * 3 / 4, 15);
    // The press only marks a restore as pending; the size changes with the first mouse move after
    // it.
    dlg.OnNcLButtonDown(ui::HTCAPTION, press);
    EXPECT_TRUE(dlg.IsDragRestorePending());
    const QPoint moved = press + QPoint(5, 0);
    dlg.OnNcMouseMove(ui::HTCAPTION, moved);
    Settle();
    EXPECT_EQ(dlg.size(), normal);
    // The cursor keeps its relative place across the caption. With a work area 800 wide at left 0
    // and a normal width of 302, the press is at 600 and the move at 605: 605 * 302 / 800 = 228,
    // so the left edge lands at 377.
    const int expectedLeft = moved.x() - (moved.x() - maxed.left()) * normal.width() / maxed.width();
    EXPECT_EQ(dlg.geometry().left(), expectedLeft);
    EXPECT_FALSE(dlg.IsOwnMaximized());
    EXPECT_FALSE(dlg.IsDragRestorePending());
}

TEST(SkinnedDialog, MinimiseThenRestoreEndsOwnMaximise)
{
    uitest::App();
    TestDialog dlg(ui::WS_CAPTION | ui::WS_SYSMENU | ui::WS_MINIMIZEBOX | ui::WS_MAXIMIZEBOX);
    dlg.show();
    Settle();
    dlg.OnSysCommand(ui::SC_MAXIMIZE);
    Settle();
    ASSERT_TRUE(dlg.IsOwnMaximized());
    dlg.OnSysCommand(ui::SC_MINIMIZE);
    dlg.OnSysCommand(ui::SC_RESTORE);
    Settle();
    EXPECT_FALSE(dlg.IsOwnMaximized());
    dlg.OnSysCommand(ui::SC_MAXIMIZE); // maximises again
    Settle();
    EXPECT_TRUE(dlg.IsOwnMaximized());
}

TEST(SkinnedDialog, LabelsDrawNoBoxOnTheDialogFill)
{
    uitest::App();
    TestDialog dlg;
    auto *label = new QLabel(QStringLiteral("Name"), dlg.Client());
    label->setGeometry(150, 10, 100, 24);
    dlg.show();
    const QImage shot = dlg.grab().toImage();
    // One pixel inside the label's corner, where a frame or a fill of its own would show. The next
    // check reads the bare dialog near its bottom edge for the same colour.
    const QPoint corner = dlg.Client()->geometry().topLeft() + label->geometry().topLeft() + QPoint(1, 1);
    EXPECT_EQ(shot.pixel(corner), qRgb(52, 52, 52));
    EXPECT_EQ(shot.pixel(dlg.width() / 2, dlg.height() - 5), qRgb(52, 52, 52));
}

TEST(SkinnedDialog, EasySizeHooksRunAtInitialisationAndOnEveryResize)
{
    uitest::App();
    TestDialog dlg;
    // Construction alone does not call the hook; the initial call, with true, comes with show().
    EXPECT_TRUE(dlg.calls.empty());
    dlg.show();
    ASSERT_GE(dlg.calls.size(), 2u);
    EXPECT_TRUE(dlg.calls[0]);
    EXPECT_FALSE(dlg.calls[1]);
    const std::size_t before = dlg.calls.size();
    dlg.resize(dlg.width() + 40, dlg.height() + 20);
    ASSERT_GT(dlg.calls.size(), before);
    EXPECT_FALSE(dlg.calls.back());
}

} // namespace
