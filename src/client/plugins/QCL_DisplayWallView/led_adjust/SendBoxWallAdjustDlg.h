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

#include "AdjustDlgBase.h"
#include "LedAdjustVocabulary.h"

#include <array>
#include <list>
#include <string>

class QLabel;

namespace wallview {

class CSendBoxWallAdjustDlg : public CLedAdjustDlgBase {
    Q_OBJECT
public:
    CSendBoxWallAdjustDlg(const std::wstring &wallId, const std::wstring &deviceId, std::list<std::wstring> queryKeys,
                          bool serial, QWidget *parent = nullptr);
    ~CSendBoxWallAdjustDlg() override;

    // Handlers (the controls call them; tests too). `colour`: 0 red, 1 green, 2 blue.
    void OnBrightnessReleased();
    void OnColourReleased(int colour);
    bool OnEnter(QWidget *focus) override;
    void OnColorTempChanged();
    void OnSaveToDevice();
    void OnSaveColorTempPlan();

    const std::wstring &PortList() const { return m_portList; }
    const std::list<ledadj::PlanEntry> &Plans() const { return m_plans; }
    QLabel *FirstConnectionLabel() const { return m_connLabels[0]; }
    QLineEdit *FirstConnection() const { return m_conn[0]; }
    QLineEdit *SecondConnection() const { return m_conn[1]; }

protected:
    // Every option carries the output-port list.
    bool Send(const DEVICE_OPTION_VALUE &option) override;
    bool Keep(const DEVICE_OPTION_VALUE &option) override;
    // A sending box is asked to keep its settings whatever its kind; one
    // without the command closes silently (led::KeepLedSettings).
    bool HasKeepCommand() const override { return true; }

private:
    void LoadColorTempPlans();
    void FillPictureLists();

    std::wstring m_portList;
    bool m_oneGroup = false;
    std::array<std::wstring, 3> m_planNames;
    std::list<ledadj::PlanEntry> m_plans;
    std::array<QLabel *, 2> m_connLabels{};
    std::array<QLineEdit *, 2> m_conn{};
};

} // namespace wallview
