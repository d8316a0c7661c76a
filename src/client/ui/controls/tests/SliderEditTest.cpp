// The slider-edit popup: spin steps at the ends, decimal texts and scaling,
// the order of its parts and the default button.
#include "UiTestSupport.h"

#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIToolkitExtras.h>
#include <QCL_SoftwareUI/SliderEditCtrl.h>

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives a CSliderEditCtrl popup through its handlers and its edit, spin, slider and button parts,
// and checks that the value, the shown text and the owner callback agree. Make builds each popup
// for the fixture's host, with a callback that counts notifications in told. GoogleTest builds a
// new fixture for each test, so that count starts at 0. Decimal popups carry the value as an
// integer scaled by 1000000, so the text 2.25 is compared as 2250000.
class SliderEditTest : public ::testing::Test {
protected:
    CSliderEditCtrl *Make(int value, int lo, int hi, int def, bool decimal, bool all = false)
    {
        // The callback captures the fixture, so it may run only while the fixture is alive.
        auto *popup = new CSliderEditCtrl(value, lo, hi, def, [this] { ++told; }, QColor(Qt::white), all, decimal);
        // Set after construction but before Create, so that Create already sees both flags.
        popup->m_bShowSlider = popup->m_bShowSpin = all;
        popup->Create(QRect(0, 0, 200, 24), &host, 3);
        return popup;
    }
    // Must stay above host: members are initialised in declaration order, and a QWidget needs the
    // application first.
    bool appReady = (uitest::App(), true);
    QWidget host;
    int told = 0;
};

} // namespace

TEST_F(SliderEditTest, DecimalsAreScaledThroughTheirText)
{
    // Digits past the sixth decimal are cut, not rounded: 0.0000015 gives 1. Values that a double
    // cannot hold exactly, such as 2.3, must still come out as 2300000 and not one less.
    struct Case {
        double value;
        std::int64_t scaled;
    } values[] = {{0.3, 300000}, {2.3, 2300000}, {0.0000015, 1}, {0.5, 500000}, {2.5, 2500000},
                  {-2.5, -2500000}, {1e-7, 0}, {123456.7891239, 123456789123}};
    for (const Case &c : values)
        EXPECT_EQ(ui::ScaleDecimal(c.value), c.scaled) << c.value;
    // A plus sign, a missing leading zero and surrounding spaces are accepted, and text that is no
    // number gives 0.
    struct Text {
        std::wstring text;
        std::int64_t scaled;
    } texts[] = {{L"2.25", 2250000}, {L"+2.25", 2250000}, {L"-0.5", -500000}, {L".5", 500000},
                 {L"1.23456789", 1234567}, {L"abc", 0}, {L" 3 ", 3000000}, {L"1e-6", 1}};
    for (const Text &t : texts)
        EXPECT_EQ(ui::ScaleDecimalText(t.text), t.scaled) << QString::fromStdWString(t.text).toStdString();
}

TEST_F(SliderEditTest, SpinStepsStopAtTheEnds)
{
    CSliderEditCtrl *popup = Make(100, 0, 100, 50, false, true);
    popup->OnSpinDelta(1);
    EXPECT_EQ(popup->GetValue(), 100);
    // A step refused at the end is not reported; only the real change from 100 to 99 below brings
    // told to 1.
    EXPECT_EQ(told, 0);
    popup->OnSpinDelta(-1);
    EXPECT_EQ(popup->GetValue(), 99);
    EXPECT_EQ(popup->Edit()->text(), QString("99"));
    EXPECT_EQ(popup->Slider()->value(), 99);
    EXPECT_EQ(told, 1);
    popup->OnSpinDelta(1); // 99 reaches the maximum
    EXPECT_EQ(popup->GetValue(), 100);
    CSliderEditCtrl *low = Make(0, 0, 100, 50, false, true);
    low->OnSpinDelta(-1);
    EXPECT_EQ(low->GetValue(), 0);
}

TEST_F(SliderEditTest, DecimalModeShowsSixDecimalsAndStepsByATick)
{
    CSliderEditCtrl *popup = Make(1500000, 0, 10000000, 0, true, true);
    EXPECT_EQ(popup->Edit()->text(), QString("1.500000"));
    popup->Edit()->setText("2.25");
    // Called by hand in place of a real focus change; it turns the typed text into the scaled
    // value.
    popup->OnEditKillFocus();
    EXPECT_EQ(popup->GetValue(), 2250000);
    EXPECT_EQ(told, 0); // the owner hears of it when it checks the range
    // The range is 10000000 wide, so one step adds 100000.
    popup->OnSpinDelta(1); // a hundredth of the range
    EXPECT_EQ(popup->GetValue(), 2350000);
    EXPECT_EQ(popup->Edit()->text(), QString("2.350000"));
    // Starts at a value that neither check expects, which proves that RangeCheck wrote the 0 or 1.
    int inRange = -1;
    std::wstring message;
    popup->Edit()->setText("12");
    // The value comes back unclamped although 12000000 is above the maximum of 10000000; only
    // inRange tells the caller.
    EXPECT_EQ(popup->RangeCheck(inRange, message), 12000000);
    EXPECT_EQ(inRange, 0);
    popup->Edit()->setText("0.3");
    EXPECT_EQ(popup->RangeCheck(inRange, message), 300000);
    EXPECT_EQ(inRange, 1);
    EXPECT_TRUE(message.empty());
}

TEST_F(SliderEditTest, PartsSitRightToLeftAndTheDefaultButtonRestores)
{
    CSliderEditCtrl *popup = Make(10, 0, 100, 42, false, true);
    const QRect button = popup->Button()->geometry(), spin = popup->Spin()->geometry(),
                slider = popup->Slider()->geometry(), edit = popup->Edit()->geometry();
    // QRect::right() is left plus width minus 1, so 199 is the last column of the 200 pixel popup.
    EXPECT_EQ(button.right(), 199);
    EXPECT_LE(spin.right(), button.left());
    EXPECT_LE(slider.right(), spin.left());
    EXPECT_LE(edit.right(), slider.left());
    EXPECT_EQ(edit.left(), 0);
    EXPECT_GT(slider.width(), 0);
    QTest::mouseClick(popup->Button(), Qt::LeftButton);
    EXPECT_EQ(popup->GetValue(), 42);
    EXPECT_EQ(popup->Edit()->text(), QString("42"));
    EXPECT_EQ(popup->Slider()->value(), 42);
    EXPECT_EQ(told, 1);
    popup->Slider()->setSliderPosition(70);
    // One notification came from the button, so moving the slider and calling its handler must add
    // exactly one more.
    popup->OnSliderMoved(70);
    EXPECT_EQ(popup->Edit()->text(), QString("70"));
    EXPECT_EQ(told, 2);
}

TEST_F(SliderEditTest, WhileOpenThePopupHoldsTheMouse)
{
    host.resize(400, 100);
    host.show();
    CSliderEditCtrl *popup = Make(10, 0, 100, 42, false, true);
    int outside = 0;
    popup->outsideClick = [&] { ++outside; };
    popup->show();
    EXPECT_EQ(QWidget::mouseGrabber(), popup);
    // A press on the button reaches it through the popup.
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->Button()->geometry().center());
    EXPECT_EQ(popup->GetValue(), 42);
    // The point is in the popup's own coordinates and lies beyond its 200 by 24 area.
    QTest::mousePress(popup, Qt::LeftButton, {}, QPoint(300, 50));
    EXPECT_EQ(outside, 1);
    // Hiding has to give the grab back, or other widgets would get no mouse input.
    popup->hide();
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
}
