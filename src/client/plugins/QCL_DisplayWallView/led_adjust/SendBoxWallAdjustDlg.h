// The sending-box wall adjustment dialog (CSendBoxWallAdjustDlg): the
// picture of one LED sending box of a wall (brightness, red, green and blue
// alone or together, a colour-temperature plan, a test picture, freeze and
// blank screen), its store command, and the plan dialog that keeps the
// current levels on the master as the wall's warm, neutral or cool plan.
// Every option carries the box's occupied output ports, asked once when
// the dialog opens; the plans are the master's for the wall, then the
// box's own, else five fixed ones. Closing keeps the levels in the colour
// file and tells the box to keep its parameters.
//
// GUI thread; the device calls run on the dialog's worker while a local
// loop keeps the dialog painting with its inputs disabled.
#pragma once

#include "LedAdjustVocabulary.h"

#include <QDialog>

#include <array>
#include <list>
#include <memory>
#include <string>

class CSUIComboBox;
class CSUISlider;
class QCheckBox;
class QLabel;
class QLineEdit;

namespace pluginkit {
class RequestWorker;
}

namespace wallview {

class CSendBoxWallAdjustDlg : public QDialog {
    Q_OBJECT
public:
    CSendBoxWallAdjustDlg(const std::wstring &wallId, const std::wstring &deviceId, std::list<std::wstring> queryKeys,
                          bool serial, QWidget *parent = nullptr);
    ~CSendBoxWallAdjustDlg() override;

    // Handlers (the controls call them; tests too). `colour`: 0 red, 1 green, 2 blue.
    void OnBrightnessReleased();
    void OnColourReleased(int colour);
    bool OnEnter(QWidget *focus);
    void OnTestPatternChanged();
    void OnFreezeChanged();
    void OnBlankScreenChanged();
    void OnColorTempChanged();
    void OnSaveToDevice();
    void OnSaveColorTempPlan();
    void done(int result) override;

    bool IsSerial() const { return m_serial; }
    const std::wstring &PortList() const { return m_portList; }
    const std::list<ledadj::PlanEntry> &Plans() const { return m_plans; }
    int Brightness() const { return m_brightness; }
    int Level(int colour) const { return m_levels[colour]; }
    CSUISlider *BrightSlider() const { return m_bright; }
    CSUISlider *ColourSlider(int colour) const { return m_colourSliders[colour]; }
    QLineEdit *BrightText() const { return m_brightText; }
    QLineEdit *ColourText(int colour) const { return m_colourTexts[colour]; }
    CSUIComboBox *TestPatternBox() const { return m_testPattern; }
    CSUIComboBox *FreezeBox() const { return m_freeze; }
    CSUIComboBox *BlankScreenBox() const { return m_blank; }
    CSUIComboBox *ColorTempBox() const { return m_colorTemp; }
    QCheckBox *SyncBox() const { return m_sync; }
    QLabel *FirstConnectionLabel() const { return m_connLabels[0]; }
    QLineEdit *FirstConnection() const { return m_conn[0]; }
    QLineEdit *SecondConnection() const { return m_conn[1]; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool Send(DEVICE_OPTION_VALUE option);
    void LoadColorTempPlans();
    void FillPictureLists();
    void ShowLevel(int colour, int value);
    void Say(const std::wstring &text);

    std::wstring m_wallId, m_deviceId, m_portList;
    std::list<std::wstring> m_keys;
    bool m_serial = false, m_oneGroup = false, m_closed = false;
    int m_brightness = 0;
    std::array<int, 3> m_levels{};
    std::array<std::wstring, 3> m_planNames;
    std::list<ledadj::PlanEntry> m_plans;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    CSUISlider *m_bright = nullptr;
    std::array<CSUISlider *, 3> m_colourSliders{};
    QLineEdit *m_brightText = nullptr;
    std::array<QLineEdit *, 3> m_colourTexts{};
    std::array<QLabel *, 2> m_connLabels{};
    std::array<QLineEdit *, 2> m_conn{};
    CSUIComboBox *m_testPattern = nullptr, *m_freeze = nullptr, *m_blank = nullptr, *m_colorTemp = nullptr;
    QCheckBox *m_sync = nullptr;
};

} // namespace wallview
