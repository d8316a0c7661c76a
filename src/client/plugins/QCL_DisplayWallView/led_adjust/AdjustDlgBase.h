// What the LED wall and the sending-box adjustment dialogs share: the
// brightness and colour sliders with their fields, the picture boxes (test
// picture, freeze, blank screen) and the plan box, the synchronised-
// adjustment tick, the stored levels, the opening query's replies put into
// the controls, Enter handed to the dialog's own rule, and the closing
// (the colour file written with the levels the device took, the device told
// to keep its parameters).
// Each dialog lays the controls out on the skinned dialog's client (a layout
// of Client()) and says how an option is sent.
//
// GUI thread; the device calls run on the dialog's worker.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>

#include <array>
#include <list>
#include <memory>
#include <optional>
#include <string>

class CSUIComboBox;
class CSUISlider;
class QCheckBox;
class QGridLayout;
class QLineEdit;
class QWidget;
struct DEVICE_OPTION_ITEM;
struct DEVICE_OPTION_VALUE;

namespace pluginkit {
class RequestWorker;
}

namespace wallview {

class CLedAdjustDlgBase : public CSUIDialog {
    Q_OBJECT
public:
    ~CLedAdjustDlgBase() override;

    // Enter with `focus` holding the focus; true when the key was consumed.
    virtual bool OnEnter(QWidget *focus) = 0;
    void OnTestPatternChanged();
    void OnFreezeChanged();
    void OnBlankScreenChanged();
    void done(int result) override;

    bool IsSerial() const { return m_serial; }
    const std::wstring &WallId() const { return m_wallId; }
    const std::wstring &DeviceId() const { return m_deviceId; }
    int Brightness() const { return m_brightness; }
    int Level(int colour) const { return m_levels[colour]; } // 0 red, 1 green, 2 blue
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
    CLedAdjustDlgBase(const std::wstring &wallId, const std::wstring &deviceId, std::list<std::wstring> queryKeys,
                      bool serial, const wchar_t *workerName, QWidget *parent);

    // One option to the device; false (the failure shown) when refused.
    virtual bool Send(const DEVICE_OPTION_VALUE &option) = 0;
    // The closing "keep the settings" command (led::KeepLedSettings).
    virtual bool Keep(const DEVICE_OPTION_VALUE &option) = 0;
    // Whether the controller has that command; asking one that has none
    // wrote a failed row the operator never asked for.
    virtual bool HasKeepCommand() const = 0;
    // A level option the device took (each Send calls it on success): its
    // value is what the wall now has.
    void NoteSent(const DEVICE_OPTION_VALUE &option);
    // A slider and its field in row `row` of `grid` (the field follows the
    // slider while it moves); a combo box over two columns.
    void AddSliderRow(QGridLayout *grid, int row, const QString &caption, CSUISlider *&slider, QLineEdit *&edit);
    void AddBoxRow(QGridLayout *grid, int row, const QString &caption, CSUIComboBox *&box);
    // The replies of the opening query put into the fields, sliders, levels and boxes.
    void ApplyReplies(const std::list<DEVICE_OPTION_ITEM> &devices);
    void ShowLevel(int colour, int value);
    // A chosen plan's levels kept and shown.
    void ShowLevels(const std::array<int, 3> &values);
    // The plan box's chosen text; nothing, and the operator told so, when
    // no entry is chosen.
    std::optional<std::wstring> ChosenPlanName();
    void Say(const std::wstring &text);
    // Enter goes to OnEnter, never to the dialog's end.
    bool PreTranslateMessage(QObject *target, QEvent *event) override;
    // The client's layout gives the first size, unless one was set.
    bool OnInitDialog() override;

    std::wstring m_wallId, m_deviceId;
    std::list<std::wstring> m_keys;
    bool m_serial = false;
    int m_brightness = 0;
    std::array<int, 3> m_levels{};
    // What the wall last took of brightness, red, green and blue: the colour
    // file's at the opening, then each level a send carried that the device
    // took. Closing writes these, never a field's text that was not sent (a
    // level typed and left, or one a controller has no command for): the
    // next opening shows no value as the wall's that it never had.
    std::array<std::wstring, 4> m_sent;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    CSUISlider *m_bright = nullptr;
    std::array<CSUISlider *, 3> m_colourSliders{};
    QLineEdit *m_brightText = nullptr;
    std::array<QLineEdit *, 3> m_colourTexts{};
    CSUIComboBox *m_testPattern = nullptr, *m_freeze = nullptr, *m_blank = nullptr, *m_colorTemp = nullptr;
    QCheckBox *m_sync = nullptr;

private:
    bool m_closed = false;
};

} // namespace wallview
