// The notice pop-up (on its own with a clock of the test's, and as the
// frame shows the notices) and the waiting panel.
#include "PanesFixture.h"

#include "chrome/Tips.h"

#include <QCheckBox>
#include <QPromise>
#include <QScreen>
#include <QToolButton>

namespace {

// Fixture for the pop-up on its own. The pop-up reads the time from `now`, so a test moves the
// clock by adding milliseconds and then calls OnTimer() itself, instead of waiting for real
// seconds.
class BubbleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        App(); // before any widget
        bubble = std::make_unique<CBubbleTipsDlg>();
        bubble->SetClock([this] { return now; });
        bubble->SetTimerPeriod(50);
    }
    // Runs the three steps of a notice in order: queue the text, place the pop-up, show it. The
    // tests use it for repeated and empty texts too.
    void ShowTip(const QString &text)
    {
        bubble->AddTip(text);
        bubble->Popup();
        bubble->show();
    }
    std::int64_t now = 1000;
    // Declared after `now`, so it is destroyed first and its clock never reads a dead member.
    std::unique_ptr<CBubbleTipsDlg> bubble;
};

TEST_F(BubbleTest, EachTipShowsOnceUntilThePopupIsClosed)
{
    ShowTip(QStringLiteral("Disk low"));
    ShowTip(QStringLiteral("Disk low"));
    ShowTip(QStringLiteral("Plan run"));
    EXPECT_EQ(bubble->Text(), QStringLiteral("Disk low\nPlan run"));
    // An empty text adds no line, not even a blank one.
    ShowTip(QString());
    EXPECT_EQ(bubble->Text(), QStringLiteral("Disk low\nPlan run"));
    // Closing clears the collected text, which is why the same tip counts as new below.
    QTest::mouseClick(bubble->CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(bubble->isVisible());
    EXPECT_TRUE(bubble->Text().isEmpty());
    ShowTip(QStringLiteral("Disk low"));
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_EQ(bubble->Text(), QStringLiteral("Disk low")) << "shown again after the close";
}

TEST_F(BubbleTest, SitsAtTheBottomRightAndSlidesOutTenSecondsAfterTheLastTip)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    ShowTip(QStringLiteral("First"));
    // QRect::bottom() is the last row inside the area, hence the + 1: with a bottom() of 1039 and
    // a pop-up 100 high, y is 940.
    const QPoint placed(screen->geometry().width() - bubble->width() - 2,
                        screen->availableGeometry().bottom() + 1 - bubble->height());
    EXPECT_EQ(bubble->pos(), placed);
    EXPECT_TRUE(bubble->IsSliding());
    now += 9000;
    bubble->OnTimer();
    EXPECT_EQ(bubble->pos(), placed);
    ShowTip(QStringLiteral("Second")); // restarts the wait
    now += 9000;
    bubble->OnTimer();
    EXPECT_EQ(bubble->pos(), placed) << "18 s after the first tip, 9 s after the second";
    // The clock is now 20001 and the second tip came at 10000, so 10001 ms have passed and this
    // tick makes the first step down.
    now += 1001;
    bubble->OnTimer();
    EXPECT_EQ(bubble->pos(), placed + QPoint(0, CBubbleTipsDlg::kSlideStepPx));
    // It slides on until it has left the screen, then stops and hides.
    for (int i = 0; i < 2000 && bubble->IsSliding(); ++i)
        bubble->OnTimer();
    // The loop also ends after 2000 ticks, so this tells a finished slide from one that never
    // stops.
    EXPECT_FALSE(bubble->IsSliding());
    EXPECT_FALSE(bubble->isVisible());
    EXPECT_GT(bubble->y(), screen->geometry().bottom());
    // The next tip puts it back.
    ShowTip(QStringLiteral("Third"));
    EXPECT_EQ(bubble->pos(), placed);
    EXPECT_TRUE(bubble->isVisible());
}

class NoticeTest : public PanesTest {};

TEST_F(NoticeTest, NoticesShowInThePopupUntilTheOperatorTurnsThemOff)
{
    CreateFrame();
    Raise(EVENT_DISK_SPACE_LOW, nullptr, 0);
    CBubbleTipsDlg *bubble = frame->BubbleTips();
    ASSERT_NE(bubble, nullptr);
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_EQ(bubble->Text(), explorer::QText(L"IDP_DISKNOENOUGH"));
    EXPECT_EQ(bubble->parentWidget(), nullptr);
    // The pointer argument carries the number 25 itself, not an address, so the size is 0.
    Raise(EVENT_WARN_COUNT_OVERFLOW, reinterpret_cast<void *>(std::intptr_t(25)), 0);
    EXPECT_TRUE(bubble->Text().contains(QStringLiteral("25")));
    // Ticking the box hides nothing at once; closing it and the next notice
    // shows no pop-up in this run.
    QTest::mouseClick(bubble->OffBox(), Qt::LeftButton, {}, QPoint(8, bubble->OffBox()->height() / 2));
    EXPECT_TRUE(bubble->OffBox()->isChecked());
    EXPECT_TRUE(bubble->isVisible());
    bubble->reject();
    Raise(EVENT_DISK_SPACE_LOW, nullptr, 0);
    EXPECT_FALSE(bubble->isVisible());
    EXPECT_TRUE(bubble->Text().isEmpty());
    // The notice is still recorded without a pop-up. The one before it was the count warning, so
    // this text can only come from the last Raise.
    EXPECT_EQ(frame->LastNotice(), explorer::QText(L"IDP_DISKNOENOUGH"));
}

// ---- Waiting panel --------------------------------------------------------------------------

class WaitingTest : public ::testing::Test {
protected:
    void SetUp() override { App(); }
};

TEST_F(WaitingTest, ClosesWhenItsWorkCompletesAndNotBefore)
{
    QWidget owner;
    owner.setGeometry(100, 100, 800, 600);
    // Declared after its parent, so it is destroyed first and the owner does not delete an object
    // on the stack.
    CWaitingTipsDlg panel(&owner);
    QPromise<void> work;
    // The future has to be running, not finished, when the panel starts to wait for it.
    work.start();
    panel.WaitFor(work.future());
    panel.ShowCentred();
    EXPECT_EQ(panel.Text(), explorer::QText(L"IDS_STR_WAITINGTIPS"));
    EXPECT_TRUE(panel.isVisible());
    // Runs the event loop for a while, so that a panel closing too early would be caught.
    QTest::qWait(100);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(panel.close()) << "the close command is refused";
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_TRUE(panel.isVisible());
    work.finish();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.isVisible(); }, 5000));
}

TEST_F(WaitingTest, WithoutWorkItStaysUntilItsOwnerEndsIt)
{
    QWidget owner;
    owner.setGeometry(100, 100, 800, 600);
    CWaitingTipsDlg panel(&owner);
    panel.ShowCentred();
    // The owner spans x 100 to 899, so both centres should be at 499.
    EXPECT_EQ(panel.frameGeometry().center().x(), owner.frameGeometry().center().x());
    QTest::qWait(400);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(panel.close());
    // Done() ends the panel although close() was refused just before.
    panel.Done();
    EXPECT_FALSE(panel.isVisible());
}

} // namespace
