// The audio volume row: slider drag and release, spin offers, the button's
// texts and the layout of a narrow row.
#include "UiTestSupport.h"

#include <QCL_SoftwareUI/AudioCtrl.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUISlider.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives the volume row with synthetic mouse input and compares what it shows with what its
// callback hears. The fixture hands Listen and a Heard to the control; Listen records each offer
// and returns Heard::answer, so a test chooses acceptance or refusal before it acts. Offers of
// kind 0 carry a volume, those of kind 1 a button state. The tests start from the value 40 and
// button text 0 set in SetUp.
struct Heard {
    std::vector<std::pair<int, int>> offers; // kind, value
    bool answer = true;
};

// user is the pointer given to the control's constructor and must point to a Heard. The offer is
// stored before the answer is given, so refused offers are counted too.
bool Listen(void *user, int kind, int value)
{
    auto *h = static_cast<Heard *>(user);
    h->offers.push_back({kind, value});
    return h->answer;
}

// The event is delivered synchronously and p may lie outside the widget, as a drag past the end
// needs. buttons is the state after the event: left for a press or move, none for a release.
void AudioMouse(QWidget *w, QEvent::Type type, QPoint p, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

class AudioCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::App();
        ctrl = std::make_unique<CAudioCtrl>(AudioValue_t{0, 0, 100, 40}, 0, 0x343434, &Listen, &heard);
        ctrl->resize(300, 26);
        ctrl->RefreshAudioValue(AudioValue_t{0, 0, 100, 40}, 0, true);
        ctrl->show();
    }
    CSUIAutoChangeInstance libraryTexts;
    // Declared before ctrl and so destroyed after it, because the control is given this object's
    // address.
    Heard heard;
    std::unique_ptr<CAudioCtrl> ctrl;
};

} // namespace

TEST_F(AudioCtrlTest, DraggingPastTheChannelShowsHundredAndTheCallbackHearsItOnRelease)
{
    CColorSlider *s = ctrl->Slider();
    const int y = s->height() / 2;
    AudioMouse(s, QEvent::MouseButtonPress, QPoint(s->width() / 2, y), Qt::LeftButton);
    // The pointer goes 80 pixels beyond the right edge, where the value is held at 100. Text and
    // slider follow at once, but nothing is offered until the release.
    AudioMouse(s, QEvent::MouseMove, QPoint(s->width() + 80, y), Qt::LeftButton);
    EXPECT_EQ(ctrl->Text()->Text(), L"100");
    EXPECT_EQ(s->value(), 100);
    EXPECT_TRUE(heard.offers.empty());
    AudioMouse(s, QEvent::MouseButtonRelease, QPoint(s->width() + 80, y), Qt::NoButton);
    ASSERT_EQ(heard.offers.size(), 1u);
    EXPECT_EQ(heard.offers[0], std::make_pair(0, 100));
    AudioValue_t v;
    ctrl->getAudioValue(v);
    EXPECT_EQ(v.value, 100);
}

TEST_F(AudioCtrlTest, ARefusedReleasePutsTheStoredValueBack)
{
    heard.answer = false;
    CColorSlider *s = ctrl->Slider();
    const int y = s->height() / 2;
    AudioMouse(s, QEvent::MouseButtonPress, QPoint(2, y), Qt::LeftButton);
    AudioMouse(s, QEvent::MouseButtonRelease, QPoint(2, y), Qt::NoButton);
    ASSERT_EQ(heard.offers.size(), 1u);
    // A refusal must reset all three views: text, slider and spin.
    EXPECT_EQ(ctrl->Text()->Text(), L"40");
    EXPECT_EQ(s->value(), 40);
    EXPECT_EQ(ctrl->Spin()->GetPos(), 40);
}

TEST_F(AudioCtrlTest, ARefusedSpinOfferKeepsFortyAndTheNextClickOffersTheSpinsValue)
{
    heard.answer = false;
    CSUISpinBtnCtrl *spin = ctrl->Spin();
    // Two pixels from the top is the spin's upper half: 40 + 1 offers 41.
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(spin->width() / 2, 2));
    ASSERT_EQ(heard.offers.size(), 1u);
    EXPECT_EQ(heard.offers[0], std::make_pair(0, 41));
    EXPECT_EQ(ctrl->Text()->Text(), L"40");
    // Unlike after a refused slider release, the spin keeps the refused position while the text
    // stays at 40.
    EXPECT_EQ(spin->GetPos(), 41);
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(spin->width() / 2, 2));
    ASSERT_EQ(heard.offers.size(), 2u);
    // The offer is the 41 the spin already held, not 42.
    EXPECT_EQ(heard.offers[1], std::make_pair(0, 41));
    heard.answer = true;
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(spin->width() / 2, spin->height() - 2));
    // This click is on the lower half, yet the offer is 42, above the stored 40; once accepted it
    // becomes the text.
    EXPECT_EQ(heard.offers.back(), std::make_pair(0, 42));
    EXPECT_EQ(ctrl->Text()->Text(), L"42");
}

TEST_F(AudioCtrlTest, ButtonTextsAndTheirStates)
{
    ASSERT_EQ(ctrl->ButtonTexts().size(), 2u);
    EXPECT_EQ(ctrl->Button()->text(), QStringLiteral("Quiet")); // index 0
    ctrl->ResfreshAudioText(1);
    EXPECT_EQ(ctrl->Button()->text(), QStringLiteral("Sound"));
    // Index 2 disables the button but leaves it visible; index 3 hides it.
    ctrl->ResfreshAudioText(2);
    EXPECT_FALSE(ctrl->Button()->isEnabled());
    EXPECT_TRUE(ctrl->Button()->isVisible());
    ctrl->ResfreshAudioText(3);
    EXPECT_FALSE(ctrl->Button()->isVisible());
    // A click offers the next state; the answer decides.
    ctrl->Button()->show();
    ctrl->ResfreshAudioText(0);
    heard.answer = false;
    QTest::mouseClick(ctrl->Button(), Qt::LeftButton);
    EXPECT_EQ(heard.offers.back(), std::make_pair(1, 1));
    EXPECT_EQ(ctrl->Button()->text(), QStringLiteral("Quiet"));
}

TEST_F(AudioCtrlTest, ANarrowRowHasNoGapsAndTheSliderKeepsEighteen)
{
    ctrl->resize(40, 26);
    const QRect t = ctrl->Text()->geometry(), s = ctrl->Slider()->geometry(), p = ctrl->Spin()->geometry(),
                b = ctrl->Button()->geometry();
    // At 40 pixels the parts do not fit, so the gaps drop to 0 and the slider stops at its
    // minimum. QRect::right() is the last pixel inside, so touching parts differ by 1.
    EXPECT_EQ(s.width(), 18);
    EXPECT_EQ(s.left(), t.right() + 1);
    EXPECT_EQ(p.left(), s.right() + 1);
    EXPECT_EQ(b.left(), p.right() + 1);
    ctrl->resize(400, 26);
    EXPECT_GT(ctrl->Slider()->width(), 18);
    EXPECT_EQ(ctrl->Slider()->geometry().left(), ctrl->Text()->geometry().right() + 1 + 3);
    // The mute button holds either caption with room to spare, whichever it shows.
    const QFontMetrics m(ctrl->font());
    // Both captions are measured in both states, so a width fitted to the shown caption alone
    // would fail.
    for (int state : {0, 1}) {
        ctrl->ResfreshAudioText(state);
        for (const auto &caption : ctrl->ButtonTexts())
            EXPECT_GE(ctrl->Button()->width(), m.horizontalAdvance(QString::fromStdWString(caption)) + 12)
                << QString::fromStdWString(caption).toStdString();
    }
}
