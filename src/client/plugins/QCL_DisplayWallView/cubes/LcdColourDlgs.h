// The colour trims of one LCD cube: CDialogColorAjust (the 08 family: red,
// green and blue gain and offset, black brightness), CDialogSetWhiteBlance
// (LBO cubes: the three gains) and CDialogSet08BackLight (the back light of
// an 08 or LBO cube). Each channel has an
// edit, a plus and a minus button; a step or Enter in the edit sends the
// new value at once (no OK). Steps stop at the channel's bounds; a typed
// value is sent only when it is a number within them, else the warning box
// shows and nothing is sent. A set the cube refuses shows the per-device
// result window; the shown value stays.
//
// Requests run on the dialog's worker while its event loop keeps running.
// Modal. GUI thread.
#pragma once

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/SUIDialog.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;

namespace wallview::cubes {

// The colour dialog, the white balance, and the back-light dialog of the 08
// family (its black-brightness channel alone) and of LBO cubes.
enum class LcdTrim { Colour, WhiteBalance, BackLight08, BackLightLbo };

// The channels in the table's order: red, green, blue gain; red, green,
// blue offset; black brightness (colour dialog only).
enum LcdChannel { RedGain, GreenGain, BlueGain, RedOffset, GreenOffset, BlueOffset, BlackBright, kLcdChannels };

const wchar_t *LcdItemKey(LcdChannel c);
// The channel's upper bound (0 for a channel the dialog does not have).
int LcdUpperBound(LcdTrim trim, LcdChannel c);
// One step of a channel: the value text to send and the new value, or
// nothing at the bound (the value is then held at the bound).
std::optional<std::wstring> LcdStepText(LcdTrim trim, LcdChannel c, int &value, bool plus);
// A typed value: the value text and the new value, or nothing when the text
// is not a whole number within the channel's bounds.
std::optional<std::wstring> LcdTypedText(LcdTrim trim, LcdChannel c, const std::wstring &typed, int &value);
// Read-backs: the colour dialog's "%d_%d_%d_%d_%d_%d" and the white
// balance's "%d-%d-%d-%d-%d-%d" (gains, then offsets); numbers missing
// leave their channels as they are.
void LcdReadSix(LcdTrim trim, const std::wstring &text, std::array<int, kLcdChannels> &values);

class CLcdTrimDlg : public CSUIDialog {
    Q_OBJECT
public:
    CLcdTrimDlg(LcdTrim trim, std::wstring cubeId, std::wstring wallId, QWidget *parent = nullptr);
    ~CLcdTrimDlg() override;
    QLineEdit *Edit(LcdChannel c) const { return m_edit[c]; }
    QPushButton *Plus(LcdChannel c) const { return m_plus[c]; }
    QPushButton *Minus(LcdChannel c) const { return m_minus[c]; }
    int Value(LcdChannel c) const { return m_value[c]; }

protected:
    bool OnInitDialog() override;

private:
    bool Has(LcdChannel c) const { return LcdUpperBound(m_trim, c) > 0; }
    void Step(LcdChannel c, bool plus);
    void Typed(LcdChannel c);
    void Send(const std::wstring &valueText);

    LcdTrim m_trim;
    std::wstring m_cubeId, m_wallId;
    std::array<int, kLcdChannels> m_value{};
    std::array<QLineEdit *, kLcdChannels> m_edit{};
    std::array<QPushButton *, kLcdChannels> m_plus{}, m_minus{};
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

} // namespace wallview::cubes
