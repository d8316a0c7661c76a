// The audio bar driven with Qt Test's events.
#include "AudioBarDriver.h"

#include "dialogs/AdjustAudioPropDlg.h"

#include <QCL_SoftwareUI/SUIButton.h>

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace audiobar {

std::uint32_t PlayBit() { return CAdjustAudioPropDlg::kPlayBit; }

namespace {
AudioValue_t Volume()
{
    AudioValue_t value;
    value.minimum = 0;
    value.maximum = 100;
    value.value = 40;
    return value;
}
} // namespace

Bar::Bar(const std::wstring &wallId, std::uint32_t windowId)
    : m_bar(std::make_unique<CAdjustAudioPropDlg>(static_cast<int>(windowId), Volume()))
{
    m_bar->Update(wallId, static_cast<int>(windowId), Volume(), 3, false);
    m_bar->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_bar.get()));
}

Bar::~Bar() = default;

bool Bar::Press()
{
    QSignalSpy settled(m_bar.get(), &CAdjustAudioPropDlg::PlaySettled);
    QTest::mouseClick(m_bar->PlayButton(), Qt::LeftButton);
    if (!settled.wait(20000)) {
        ADD_FAILURE() << "the play request never came back";
        return false;
    }
    // After a start the bar reads the window's audio again.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !m_bar->IsRequestRunning(); }, 20000));
    return settled.front().front().toBool();
}

bool Bar::Playing() const { return m_bar->IsPlaying(); }

std::wstring Bar::ButtonText() const { return m_bar->PlayButton()->text().toStdWString(); }

} // namespace audiobar
