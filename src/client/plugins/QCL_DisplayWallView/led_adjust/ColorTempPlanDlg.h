// The colour-temperature plan dialog (CSendBoxWallSaveColorTempraturepalnDlg):
// stores a red, green and blue level triple on the master as the wall's
// warm, neutral or cool plan ("WarmTones", "NeutralTones", "CoolTones").
// The levels start as the opener's; a slider's release or Enter in a field
// changes them; saving may be repeated under another plan; a refused save
// shows the generic result window.
//
// GUI thread; the save runs on the dialog's worker while a local loop keeps
// the dialog painting, inputs disabled.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class CSUISlider;
class QLineEdit;
class QRadioButton;

namespace pluginkit {
class RequestWorker;
}

namespace wallview {

class CSendBoxWallSaveColorTempraturepalnDlg : public QDialog {
    Q_OBJECT
public:
    CSendBoxWallSaveColorTempraturepalnDlg(const std::wstring &wallId, int red, int green, int blue,
                                           QWidget *parent = nullptr);
    ~CSendBoxWallSaveColorTempraturepalnDlg() override;

    // `colour`: 0 red, 1 green, 2 blue.
    void OnReleased(int colour);
    bool OnEnter(QWidget *focus);
    // The save's result.
    std::uint64_t OnSavePlan();

    int Level(int colour) const { return m_levels[colour]; }
    CSUISlider *Slider(int colour) const { return m_sliders[colour]; }
    QLineEdit *Field(int colour) const { return m_fields[colour]; }
    QRadioButton *PlanButton(int plan) const { return m_plans[plan]; } // 0 warm, 1 neutral, 2 cool

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::wstring m_wallId;
    std::array<int, 3> m_levels{};
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    std::array<CSUISlider *, 3> m_sliders{};
    std::array<QLineEdit *, 3> m_fields{};
    std::array<QRadioButton *, 3> m_plans{};
};

} // namespace wallview
