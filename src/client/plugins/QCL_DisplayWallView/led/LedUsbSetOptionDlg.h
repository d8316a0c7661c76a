// The USB sending-box options dialog (CDlgLedUSBSetOption): brightness, the
// colour-temperature mode, a custom colour temperature, a built-in test
// pattern and the calibration switch of one sending
// card chosen by number, or of all of them, read back live for the chosen
// card. Every setting is one device option to the wall's controller
// through the master. The last brightness and colour temperature are kept
// per wall as "LED-USB-CFG-" + wall id.
//
// GUI thread; requests run on the dialog's worker while a local loop keeps
// the dialog painting.
#pragma once

#include "LedRecords.h"
#include "PictureCommands.h"

#include <QDialog>

#include <map>
#include <memory>
#include <string>

class CSUIComboBox;
class CSUISlider;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct DEVICE_OPTION_VALUE;

namespace pluginkit {
class RequestWorker;
}

namespace wallview {

class CDlgLedUSBSetOption : public QDialog {
    Q_OBJECT
public:
    CDlgLedUSBSetOption(const std::wstring &wallId, const std::wstring &controllerId, QWidget *parent = nullptr);
    ~CDlgLedUSBSetOption() override;

    // The brightness option: all cards "LEDUsbBrightness" "b-k", one card
    // "LED_SetBrightColorTempSingle" "sender-b-k"; `value` is the colour
    // temperature or the mode's value text.
    static DEVICE_OPTION_VALUE BrightnessOption(bool all, const std::wstring &sender, int brightness,
                                                const std::wstring &value);
    // The test pattern: all cards "LED_SetTestingModeAll" code, one card
    // "LED_SetTestingMode" "sender-code".
    static DEVICE_OPTION_VALUE PatternOption(bool all, const std::wstring &sender, const std::wstring &code);
    // Calibration: all cards "LED_SetCalibrationStateFull", one card
    // "LED_SetCalibStateSingleSC" "sender-" and "1" on, "0" off.
    static DEVICE_OPTION_VALUE CalibrationOption(bool all, const std::wstring &sender, bool on);
    // The count of an "LED_GetSendCardCount" answer ("USB-" + count); 0 for none.
    static int SenderCount(const std::wstring &answer);

    void OnBrightnessReleased();
    void OnModeChanged();
    void OnCustomSet();
    void OnSenderChanged();
    void OnPatternChanged();
    void OnCalibration(bool on);
    void done(int result) override;

    CSUIComboBox *SenderBox() const { return m_senders; }
    QCheckBox *AllBox() const { return m_all; }
    CSUISlider *Slider() const { return m_slider; }
    QLineEdit *BrightnessText() const { return m_brightText; }
    CSUIComboBox *ModeBox() const { return m_modes; }
    QLineEdit *CustomEdit() const { return m_custom; }
    CSUIComboBox *PatternBox() const { return m_patterns; }
    QRadioButton *CalibrationOn() const { return m_calibOn; }
    QRadioButton *CalibrationOff() const { return m_calibOff; }
    int Brightness() const { return m_brightness; }
    int ColorTemp() const { return m_colorTemp; }

    void setVisible(bool visible) override;

private:
    bool Send(const DEVICE_OPTION_VALUE &option, unsigned timeoutMs);
    // False (with the message) when one card is meant and none is chosen.
    bool SenderReady(std::wstring &sender);
    void LoadRemembered();
    bool m_queried = false;
    void QuerySenders();
    void SetCustomEnabled(bool on);

    std::wstring m_wallId, m_controllerId;
    int m_brightness = -1, m_colorTemp = -1;
    led::LightModes m_lightModes;
    std::wstring m_modeValue;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    CSUIComboBox *m_senders = nullptr, *m_modes = nullptr, *m_patterns = nullptr;
    QRadioButton *m_calibOn = nullptr, *m_calibOff = nullptr;
    QCheckBox *m_all = nullptr;
    CSUISlider *m_slider = nullptr;
    QLineEdit *m_brightText = nullptr, *m_custom = nullptr;
    QPushButton *m_customSet = nullptr;
};

} // namespace wallview
