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

#include "../led/LedRecords.h"

#include <QDialog>

#include <array>
#include <list>
#include <memory>
#include <string>

class CSUIComboBox;
class CSUISlider;
class QCheckBox;
class QLineEdit;
class QPushButton;
struct DEVICE_OPTION_ITEM;
struct DEVICE_OPTION_VALUE;

namespace pluginkit {
class RequestWorker;
}

namespace wallview {

class CLEDWallAdjustDlg : public QDialog {
    Q_OBJECT
public:
    CLEDWallAdjustDlg(const std::wstring &wallId, const std::wstring &deviceId, std::list<std::wstring> queryKeys,
                      bool serial, QWidget *parent = nullptr);
    ~CLEDWallAdjustDlg() override;

    // Handlers (the controls call them; tests too). `colour`: 0 red, 1
    // green, 2 blue.
    void OnBrightnessReleased();
    void OnColourReleased(int colour);
    // Enter with `focus` holding the focus; true when the key was consumed.
    bool OnEnter(QWidget *focus);
    void OnTestPatternChanged();
    void OnFreezeChanged();
    void OnBlankScreenChanged();
    void OnColorTempChanged();
    void done(int result) override;

    bool IsW5() const { return m_w5; }
    bool IsNova4In1() const { return m_nova; }
    int Brightness() const { return m_brightness; }
    int Level(int colour) const { return m_levels[colour]; }
    int PreviousLevel(int colour) const { return m_previous[colour]; }
    const std::list<led::LED_COLORTEMP_RGB> &Plans() const { return m_plans; }
    CSUISlider *BrightSlider() const { return m_bright; }
    CSUISlider *ColourSlider(int colour) const { return m_colourSliders[colour]; }
    QLineEdit *BrightText() const { return m_brightText; }
    QLineEdit *ColourText(int colour) const { return m_colourTexts[colour]; }
    CSUIComboBox *TestPatternBox() const { return m_testPattern; }
    CSUIComboBox *FreezeBox() const { return m_freeze; }
    CSUIComboBox *BlankScreenBox() const { return m_blank; }
    CSUIComboBox *ColorTempBox() const { return m_colorTemp; }
    QCheckBox *SyncBox() const { return m_sync; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool Send(const DEVICE_OPTION_VALUE &option);
    void CommonSend();
    void LoadPlans();
    void PrepareControls();
    void ApplyReplies(const std::list<DEVICE_OPTION_ITEM> &devices);
    void ShowLevel(int colour, int value);
    void SyncChange(int colour);
    void Say(const std::wstring &text);

    std::wstring m_wallId, m_deviceId;
    std::list<std::wstring> m_keys;
    bool m_serial = false, m_nova = false, m_w5 = false, m_closed = false;
    int m_brightness = 0, m_previousBrightness = 0;
    std::array<int, 3> m_levels{}, m_previous{};
    std::list<led::LED_COLORTEMP_RGB> m_plans;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    CSUISlider *m_bright = nullptr;
    std::array<CSUISlider *, 3> m_colourSliders{};
    QLineEdit *m_brightText = nullptr;
    std::array<QLineEdit *, 3> m_colourTexts{};
    CSUIComboBox *m_testPattern = nullptr, *m_freeze = nullptr, *m_blank = nullptr, *m_colorTemp = nullptr;
    QCheckBox *m_sync = nullptr;
};

} // namespace wallview
