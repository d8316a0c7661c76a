// The sliders' buddy, wheel and temperature text, and the spin button.
#include "UiTestSupport.h"

#include <QCL_SoftwareUI/SUISlider.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

// Checks CSUISlider, CSUISliderCustom2 and CSUISpinBtnCtrl with line edits as buddies, synthetic
// wheel and mouse events, and the pixels of a painted slider. Values travel both ways between
// slider and buddy: GetValFromBuddy pulls the text in and corrects it to the range, while SetPos
// pushes the value out only when the event loop runs. That is why two tests call processEvents
// between their steps. SetUp makes sure of the application before a test body creates widgets.
class SliderTest : public ::testing::Test {
protected:
    void SetUp() override { uitest::App(); }
};

// Sends one wheel notch, an angle delta of -120, straight to the slider and returns the change in
// value. Callers can compare direction and size without knowing the step.
int WheelDown(CSUISlider &s)
{
    const int before = s.value();
    QWheelEvent e(QPointF(50, 10), QPointF(50, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&s, &e);
    return s.value() - before;
}

} // namespace

TEST_F(SliderTest, TemperatureSetterShowsTheSignAndTheSuffix)
{
    CSUISliderCustom2 s;
    s.setRange(-20, 40);
    s.setValue(-5);
    // The escape is the degree Celsius sign; fromUtf8 needs the literal to be encoded as UTF-8.
    EXPECT_EQ(s.ValueText(), QString::fromUtf8("-5\u2103"));
    EXPECT_EQ(s.GetiFont(), 101410);
    EXPECT_EQ(s.GetLineCount(30), 11);
}

TEST_F(SliderTest, BuddyReadsNumbersAndANonNumberAsZero)
{
    QWidget parent;
    CSUISlider s(&parent);
    auto *buddy = new QLineEdit(&parent);
    s.setRange(0, 100);
    s.setValue(40);
    // Runs whatever setValue may have queued before the buddy is attached, so that nothing
    // overwrites its text later.
    QApplication::processEvents();
    s.SetBuddy(buddy);
    buddy->setText(QStringLiteral("abc"));
    s.GetValFromBuddy();
    // The slider stood at 40, so 0 shows that the text was really read and not ignored.
    EXPECT_EQ(s.value(), 0);
    buddy->setText(QStringLiteral("250")); // above the range: the buddy shows the maximum
    s.GetValFromBuddy();
    EXPECT_EQ(s.value(), 100);
    EXPECT_EQ(buddy->text(), QStringLiteral("100"));
    // Below the range the minimum is written back, just as 250 became 100 above.
    buddy->setText(QStringLiteral("-3"));
    s.GetValFromBuddy();
    EXPECT_EQ(buddy->text(), QStringLiteral("0"));
}

TEST_F(SliderTest, SetPosReachesTheBuddyThroughTheQueuedCall)
{
    QWidget parent;
    CSUISlider s(&parent);
    auto *buddy = new QLineEdit(&parent);
    s.setRange(0, 100);
    s.SetBuddy(buddy);
    buddy->setText(QStringLiteral("0"));
    s.SetPos(30);
    EXPECT_EQ(buddy->text(), QStringLiteral("0")); // not at once
    QApplication::processEvents();
    EXPECT_EQ(buddy->text(), QStringLiteral("30"));
    // A user's click writes it at once.
    parent.resize(200, 30);
    s.setGeometry(0, 0, 200, 30);
    parent.show();
    // A press two pixels from the right end jumps to the maximum, and the buddy is checked with no
    // processEvents in between.
    QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(s.width() - 2, 15));
    EXPECT_EQ(buddy->text(), QStringLiteral("100"));
    QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(s.width() - 2, 15));
}

TEST_F(SliderTest, ReversedWheelMovesTheOtherWay)
{
    CSUISlider plain, reversed;
    for (CSUISlider *s : {&plain, &reversed}) {
        s->setRange(0, 100);
        // Starting in the middle keeps both sliders clear of the ends, where a step could be cut
        // short.
        s->setValue(50);
    }
    reversed.SetScrollDirection(true);
    const int a = WheelDown(plain), b = WheelDown(reversed);
    // Without this check two sliders that ignore the wheel would pass, since 0 equals -0.
    EXPECT_NE(a, 0);
    EXPECT_EQ(a, -b);
}

TEST_F(SliderTest, SpinButtonStepsItsBuddyAndSitsRightOfIt)
{
    QWidget parent;
    auto *buddy = new QLineEdit(&parent);
    buddy->setGeometry(10, 10, 60, 24);
    buddy->setText(QStringLiteral("7"));
    auto *spin = new CSUISpinBtnCtrl(&parent);
    // The buddy already has its geometry here, and the spin button places itself by it: x is 10 +
    // 60 = 70, with the same top and height.
    spin->SetBuddy(buddy);
    spin->SetRange(0, 8);
    EXPECT_EQ(spin->geometry(), QRect(70, 10, 16, 24));
    // The button is 24 pixels high, so y 4 falls in the upper half and steps up; y 20 further down
    // falls in the lower half and steps down.
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(8, 4));
    EXPECT_EQ(buddy->text(), QStringLiteral("8"));
    EXPECT_EQ(spin->PressedPart(), 3);
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(8, 4)); // the top of the range
    EXPECT_EQ(buddy->text(), QStringLiteral("8"));
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(8, 20));
    EXPECT_EQ(buddy->text(), QStringLiteral("7"));
}

TEST_F(SliderTest, SkinPicturesAreReadAtTheFirstPaint)
{
    uitest::OwnSkin skin;
    QWidget owner;
    owner.resize(200, 60);
    auto *slider = new CSUISlider(&owner);
    slider->CreateSlider(QRect(0, 0, 200, 40), &owner, 20, ui::WS_CHILD | ui::WS_VISIBLE);
    slider->setRange(0, 100);
    slider->setValue(50);
    // Written after the slider was made: its first paint reads them.
    ASSERT_TRUE(skin.Write(QStringLiteral("Skin/common/sliderChannel.png"), QSize(200, 4), Qt::blue));
    ASSERT_TRUE(skin.Write(QStringLiteral("Skin/common/sliderChannelLight.png"), QSize(2, 4), Qt::blue));
    ASSERT_TRUE(skin.Write(QStringLiteral("Skin/common/sliderThumb.png"), QSize(22, 20), Qt::green));
    owner.show();
    const QImage shot = slider->grab().toImage();
    // Taken 20 pixels from the right end, well away from the thumb in the middle.
    EXPECT_EQ(shot.pixelColor(slider->width() - 20, slider->height() / 2), QColor(Qt::blue)); // the channel
    // Value 50 of 0 to 100 puts the thumb at half the width, where its green covers the blue
    // channel.
    EXPECT_EQ(shot.pixelColor(slider->width() / 2, slider->height() / 2), QColor(Qt::green)); // the thumb
}
