// The LED wall adjustment dialog (CLEDWallAdjustDlg): brightness, the red,
// green and blue levels (alone or moved together), a colour-temperature
// plan, a test picture, freeze and blank screen of one LED wall's
// controller. Every change goes to the controller at once as a device
// option (a slider when it is released, a field when Enter is pressed);
// closing keeps the levels in the colour file and tells the controller to
// keep its parameters.
//
// GUI thread; the device calls run on the dialog's worker while a local
// loop keeps the dialog painting with its inputs disabled.
#pragma once

#include "AdjustDlgBase.h"

#include "LedAdjustVocabulary.h"

#include "../led/LedRecords.h"

#include <array>
#include <list>
#include <string>

class QLabel;

namespace wallview {

class CLEDWallAdjustDlg : public CLedAdjustDlgBase {
    Q_OBJECT
public:
    CLEDWallAdjustDlg(const std::wstring &wallId, const std::wstring &deviceId, std::list<std::wstring> queryKeys,
                      bool serial, QWidget *parent = nullptr);
    ~CLEDWallAdjustDlg() override;

    // Handlers (the controls call them; tests too). `colour`: 0 red, 1
    // green, 2 blue.
    void OnBrightnessReleased();
    void OnColourReleased(int colour);
    bool OnEnter(QWidget *focus) override;
    void OnColorTempChanged();

    bool IsW5() const { return m_w5; }
    bool IsNova4In1() const { return m_nova; }
    int PreviousLevel(int colour) const { return m_previous[colour]; }
    const std::list<led::LED_COLORTEMP_RGB> &Plans() const { return m_plans; }
    // The line saying the controller did not report its state (hidden when it did).
    QLabel *StateNote() const { return m_note; }

protected:
    bool Send(const DEVICE_OPTION_VALUE &option) override;
    bool Keep(const DEVICE_OPTION_VALUE &option) override;
    // Only the serial sending boxes (a Nova 4-in-1 among them) keep settings
    // on command; the LED walls' other controllers apply each value as sent.
    bool HasKeepCommand() const override { return m_nova || IsSerial(); }

private:
    void CommonSend();
    bool BrightnessInRange();
    void LoadPlans();
    void PrepareControls();
    void SyncChange(int colour);
    // After the opening query: the levels last set where the controller
    // reports none, and what it did not report left empty and said so.
    void ShowUnreported(bool asked, const ledadj::QueryReplies &replies);

    bool m_nova = false, m_w5 = false;
    int m_previousBrightness = 0;
    std::array<int, 3> m_previous{};
    std::list<led::LED_COLORTEMP_RGB> m_plans;
    QLabel *m_note = nullptr;
};

} // namespace wallview
