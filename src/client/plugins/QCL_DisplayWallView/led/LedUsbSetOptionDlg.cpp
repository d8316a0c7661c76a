// The USB sending-box options dialog.
#include "LedUsbSetOptionDlg.h"

#include "../canvas/CanvasPrompts.h"
#include "../options/AwaitWorker.h"
#include "../options/OptionRequests.h"
#include "../options/OptionTexts.h"
#include "PictureCommands.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/DarkLook.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUISlider.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cwctype>

namespace wallview {

namespace {
using options::QText;
using options::Text;

// The library's time-out of a device option.
constexpr unsigned kDefaultSetMs = 4000;

int ToInt(const std::wstring &text) { return led::LeadingInt(text); }

// Every non-empty answer of every device, keys compared without case.
template <class F> void ForEachAnswer(const std::list<DEVICE_OPTION_ITEM> &devices, F &&f)
{
    for (const auto &d : devices)
        for (const auto &o : d.options)
            if (!o.value.empty())
                f(o.oid, o.value);
}
} // namespace

// Brightness and colour value travel in one option, so a caller that changes one of them passes
// the other along as it stands. Brightness 60 with the value "6500" gives "60-6500" for all cards
// and "2-60-6500" for card "2". `sender` is not used when `all` is set, so it may be empty then.
DEVICE_OPTION_VALUE CDlgLedUSBSetOption::BrightnessOption(bool all, const std::wstring &sender, int brightness,
                                                         const std::wstring &value)
{
    DEVICE_OPTION_VALUE o;
    if (all) {
        o.oid = L"LEDUsbBrightness";
        o.value = std::to_wstring(brightness) + L"-" + value;
    } else {
        o.oid = L"LED_SetBrightColorTempSingle";
        o.value = sender + L"-" + std::to_wstring(brightness) + L"-" + value;
    }
    return o;
}

// The first four characters are skipped without being checked and the rest is read as a number:
// "USB-16" leaves "16" and gives 16. The length is tested first because substr(4) throws
// std::out_of_range on a shorter text.
int CDlgLedUSBSetOption::SenderCount(const std::wstring &answer)
{
    return answer.size() < 4 ? 0 : ToInt(answer.substr(4));
}

// Builds and connects the widgets and shows the remembered values. No setting is sent and no card
// is read here, as the first query waits for setVisible(). The worker is made in the initialiser
// list because LoadRemembered() already needs it in the body.
CDlgLedUSBSetOption::CDlgLedUSBSetOption(const std::wstring &wallId, const std::wstring &controllerId, QWidget *parent)
    : QDialog(parent), m_wallId(wallId), m_controllerId(controllerId),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"LedUsbOptions"))
{
    setWindowTitle(QText(L"IDD_DIALOG_LEDUSB_OPTIONSET", L"USB sending box"));
    // Dark like the client's other windows: a plain dialog takes the desktop's light colours.
    ui::ApplyDarkLook(this);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QText(L"IDC_STATIC_SENDERLIST", L"Sending card"), this), 0, 0);
    m_senders = new CSUIComboBox(this);
    grid->addWidget(m_senders, 0, 1);
    m_all = new QCheckBox(QText(L"IDC_CHECK_ALLSENDER", L"All sending cards"), this);
    grid->addWidget(m_all, 0, 2);
    auto *readable = new QGroupBox(QText(L"IDC_ZAD_PARAM_AJUST", L"Read and set"), this);
    auto *r = new QGridLayout(readable);
    r->addWidget(new QLabel(QText(L"IDC_STATIC_BRIGHTNESS", L"Brightness"), readable), 0, 0);
    m_slider = new CSUISlider(readable);
    m_slider->setOrientation(Qt::Horizontal);
    m_slider->setRange(0, 100);
    r->addWidget(m_slider, 0, 1);
    m_brightText = new QLineEdit(readable);
    m_brightText->setReadOnly(true);
    r->addWidget(m_brightText, 0, 2);
    auto *setOnly = new QGroupBox(QText(L"IDC_STATIC_ADJUST_PARAMS_ONLYSET", L"Set only"), this);
    auto *s = new QGridLayout(setOnly);
    s->addWidget(new QLabel(QText(L"IDC_STATIC_KTEMPSET", L"Colour temperature mode"), setOnly), 0, 0);
    m_modes = new CSUIComboBox(setOnly);
    s->addWidget(m_modes, 0, 1, 1, 2);
    s->addWidget(new QLabel(QText(L"IDC_STATIC_COLORTEMPERATURE_VALUE", L"Colour temperature"), setOnly), 1, 0);
    m_custom = new QLineEdit(setOnly);
    s->addWidget(m_custom, 1, 1);
    m_customSet = new QPushButton(QText(L"IDC_BUTTON_SAVE_DATA", L"Set"), setOnly);
    s->addWidget(m_customSet, 1, 2);
    s->addWidget(new QLabel(QText(L"IDC_STATIC_TESTINGE_SET", L"Test pattern"), setOnly), 2, 0);
    m_patterns = new CSUIComboBox(setOnly);
    m_patterns->setObjectName(QStringLiteral("patterns"));
    s->addWidget(m_patterns, 2, 1, 1, 2);
    s->addWidget(new QLabel(QText(L"IDC_STATIC_INPUT_SWITCH2", L"Calibration"), setOnly), 3, 0);
    m_calibOn = new QRadioButton(QText(L"IDC_RADIO_ADJUST_ENABLE", L"On"), setOnly);
    m_calibOff = new QRadioButton(QText(L"IDC_RADIO_ADJUST_DISABLE", L"Off"), setOnly);
    s->addWidget(m_calibOn, 3, 1);
    s->addWidget(m_calibOff, 3, 2);
    {
        // The box shows the patterns sorted by their texts.
        QStringList texts;
        for (const auto &p : led::TestPatterns())
            texts << QString::fromStdWString(led::TestPatternText(p.second));
        texts.sort();
        m_patterns->addItems(texts);
        // Filling an empty combo box selects its first entry. The selection is taken back so that
        // the box does not show a pattern nobody chose.
        m_patterns->setCurrentIndex(-1);
    }
    auto *exit = new QPushButton(QText(L"IDC_BUTTON_CANCEL", L"Exit"), this);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(readable);
    layout->addWidget(setOnly);
    layout->addWidget(exit, 0, Qt::AlignRight);
    SetCustomEnabled(false);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    // Commands hang on sliderReleased, so a drag sends one option at its end, while valueChanged
    // keeps the number beside the slider in step. The combo boxes use activated and the radio
    // buttons clicked, which Qt emits for the user's action and not for setCurrentIndex() or
    // setChecked(), so setting them from code sends nothing.
    connect(m_slider, &QSlider::sliderReleased, this, &CDlgLedUSBSetOption::OnBrightnessReleased);
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) { m_brightText->setText(QString::number(v)); });
    connect(m_modes, QOverload<int>::of(&QComboBox::activated), this, &CDlgLedUSBSetOption::OnModeChanged);
    connect(m_customSet, &QPushButton::clicked, this, &CDlgLedUSBSetOption::OnCustomSet);
    connect(m_senders, QOverload<int>::of(&QComboBox::activated), this, &CDlgLedUSBSetOption::OnSenderChanged);
    connect(m_patterns, QOverload<int>::of(&QComboBox::activated), this, &CDlgLedUSBSetOption::OnPatternChanged);
    connect(m_calibOn, &QRadioButton::clicked, this, [this] { OnCalibration(true); });
    connect(m_calibOff, &QRadioButton::clicked, this, [this] { OnCalibration(false); });

    LoadRemembered();
    m_brightText->setText(QString::number(m_brightness));
    {
        // Unblocked, valueChanged would replace the text just set with the slider's clamped value.
        // With nothing remembered m_brightness is -1: the field keeps "-1" while the slider,
        // limited to 0..100, stands at 0.
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(m_brightness);
    }
    m_custom->setText(QString::number(m_colorTemp));
    m_all->setChecked(true);
    m_calibOn->setChecked(true);
}

// The card query runs once in the dialog's life, at its first show. Hiding and showing it again
// does not repeat the query, which also keeps QuerySenders() from appending the card numbers a
// second time.
void CDlgLedUSBSetOption::setVisible(bool visible)
{
    const bool first = visible && !m_queried;
    QDialog::setVisible(visible);
    // Read once the dialog shows, not when it is made: a refused read's
    // result window is then this (modal) dialog's and shows above it.
    if (first) {
        // Set before the call: QuerySenders() waits in a local event loop, and another
        // setVisible(true) arriving there must not start a second query.
        m_queried = true;
        QuerySenders();
    }
}

// Stopped in the destructor's body, while the members still exist, with 3000 ms as the limit
// passed for it.
CDlgLedUSBSetOption::~CDlgLedUSBSetOption() { m_worker->Stop(std::chrono::milliseconds(3000)); }

void CDlgLedUSBSetOption::SetCustomEnabled(bool on)
{
    m_custom->setEnabled(on);
    m_customSet->setEnabled(on);
}

// Without a stored record both numbers keep their initial -1.
void CDlgLedUSBSetOption::LoadRemembered()
{
    if (const auto last = led::LoadRememberedBrightKTemp(*m_worker, this, m_wallId)) {
        m_colorTemp = ToInt(last->strKTemp);
        m_brightness = ToInt(last->strBright);
    }
}

// The job works on copies of the ids and hands its answer back by value, so it touches no member
// from the worker thread. An empty result ends the method before the dialog is used further, a
// refused read shows the failure, and a count of 0 or less leaves the card box empty.
void CDlgLedUSBSetOption::QuerySenders()
{
    struct Answer {
        std::uint64_t result = 0;
        std::wstring end;
        std::list<DEVICE_OPTION_ITEM> devices;
    };
    const std::wstring wall = m_wallId, unit = m_controllerId;
    const auto a = options::AwaitOnWorker<Answer>(*m_worker, this, this, [wall, unit] {
        Answer out;
        out.result = GetDeviceOption(wall, unit, RT_CUBE, L"", {L"LED_GetSendCardCount"}, out.devices, out.end,
                                     led::kLedAnswerWaitMs, nullptr);
        return out;
    });
    if (!a)
        return;
    // The low 32 bits alone decide: a result of 0x100000000 would pass as success.
    if ((a->result & 0xFFFFFFFFu) != 0) {
        options::ShowDeviceFailure(*m_worker, this, a->result, a->end);
        return;
    }
    int count = 0;
    ForEachAnswer(a->devices, [&](const std::wstring &key, const std::wstring &value) {
        if (IsSameTextNoCase(key, L"LED_GetSendCardCount"))
            count = SenderCount(value);
    });
    if (count <= 0)
        return;
    QStringList names;
    // Card numbers start at 0, so a count of 12 gives "0" to "11". Sorted as text, "10" and "11"
    // stand before "2": a row's index is not its card number, which is why the handlers read the
    // box's text.
    for (int i = 0; i < count; ++i)
        names << QString::number(i);
    names.sort(); // the box lists its card numbers as text
    m_senders->addItems(names);
    m_senders->setCurrentIndex(names.indexOf(QStringLiteral("0")));
    // setCurrentIndex() does not emit activated, so the values of card 0 are asked for by a direct
    // call.
    OnSenderChanged();
}

// Asks for brightness and colour modes in one request; in the flat parameter list each key is
// followed by the card number it is meant for. The result code is not looked at: without a
// matching answer the widgets stay as they are and no message appears.
void CDlgLedUSBSetOption::OnSenderChanged()
{
    const std::wstring sender = m_senders->currentText().toStdWString();
    if (sender.empty())
        return;
    struct Answer {
        std::list<DEVICE_OPTION_ITEM> devices;
    };
    const std::wstring wall = m_wallId, unit = m_controllerId;
    const auto a = options::AwaitOnWorker<Answer>(*m_worker, this, this, [wall, unit, sender] {
        Answer out;
        std::wstring end;
        GetDeviceOption(wall, unit, RT_CUBE, L"", {L"LED_GetRealTimeBright", sender, L"LED_GetColorTempInfo", sender},
                        out.devices, end, led::kLedAnswerWaitMs, nullptr);
        return out;
    });
    if (!a)
        return;
    ForEachAnswer(a->devices, [&](const std::wstring &key, const std::wstring &value) {
        if (IsSameTextNoCase(key, L"LED_GetRealTimeBright")) {
            // setValue() clamps to 0..100 and emits valueChanged only on a real change. An answer
            // of 0 with the slider already at 0 would leave an initial "-1" in the field, so the
            // text is set here too. sliderReleased is not emitted, so a value that was read is not
            // sent back.
            m_slider->setValue(ToInt(value));
            m_brightText->setText(QString::number(m_slider->value()));
        } else if (IsSameTextNoCase(key, L"LED_GetColorTempInfo")) {
            // The custom field opens when Fill() succeeds and also hands back a custom value. An
            // empty value blanks the field instead of showing a number.
            std::optional<std::wstring> custom;
            if (m_lightModes.Fill(value, m_modes, custom) && custom) {
                m_custom->setText(custom->empty() ? QString() : QString::number(ToInt(*custom)));
                SetCustomEnabled(true);
            }
        }
    });
}

// `sender` is filled from the box even when all cards are meant, and may then be empty although
// the result is true; the option builders do not use it in that case. On false the message has
// been shown and the caller just returns.
bool CDlgLedUSBSetOption::SenderReady(std::wstring &sender)
{
    sender = m_senders->currentText().toStdWString();
    if (m_all->isChecked() || !sender.empty())
        return true;
    CanvasPrompts::Instance().MessageBox(this, Text(L"IDS_NOSELECTSENDER_WARNNING_STR", L"No sending card is chosen."),
                                         L"", ui::MB_OK);
    return false;
}

bool CDlgLedUSBSetOption::Send(const DEVICE_OPTION_VALUE &option, unsigned timeoutMs)
{
    return led::SendLedOption(*m_worker, this, m_wallId, m_controllerId, option, timeoutMs);
}

// Card "2" with code "5" gives "2-5". For all cards the value is "5" alone and the other key names
// the target.
DEVICE_OPTION_VALUE CDlgLedUSBSetOption::PatternOption(bool all, const std::wstring &sender, const std::wstring &code)
{
    DEVICE_OPTION_VALUE o;
    o.oid = all ? L"LED_SetTestingModeAll" : L"LED_SetTestingMode";
    o.value = all ? code : sender + L"-" + code;
    return o;
}

DEVICE_OPTION_VALUE CDlgLedUSBSetOption::CalibrationOption(bool all, const std::wstring &sender, bool on)
{
    DEVICE_OPTION_VALUE o;
    const std::wstring state = on ? L"1" : L"0";
    o.oid = all ? L"LED_SetCalibrationStateFull" : L"LED_SetCalibStateSingleSC";
    o.value = all ? state : sender + L"-" + state;
    return o;
}

// The box is sorted by text, so its index says nothing about a pattern's place in
// led::TestPatterns(). The shown text is turned back into the code instead.
void CDlgLedUSBSetOption::OnPatternChanged()
{
    const std::wstring text = m_patterns->currentText().toStdWString();
    if (text.empty())
        return;
    std::wstring sender;
    if (!SenderReady(sender))
        return;
    Send(PatternOption(m_all->isChecked(), sender, led::TestPatternCode(text)), kDefaultSetMs);
}

void CDlgLedUSBSetOption::OnCalibration(bool on)
{
    std::wstring sender;
    if (!SenderReady(sender))
        return;
    Send(CalibrationOption(m_all->isChecked(), sender, on), kDefaultSetMs);
}

// The value is stored before the card check, so a release refused for want of a card still sets
// the brightness that the next mode or custom command sends. m_colorTemp goes along because the
// option carries both.
void CDlgLedUSBSetOption::OnBrightnessReleased()
{
    m_brightness = m_slider->value();
    std::wstring sender;
    if (!SenderReady(sender))
        return;
    Send(BrightnessOption(m_all->isChecked(), sender, m_brightness, std::to_wstring(m_colorTemp)), led::kLedAnswerWaitMs);
}

// The mode's value text is sent as it is, while its number goes into m_colorTemp for later
// brightness commands. Both are stored before the card check, so they hold even if nothing is
// sent.
void CDlgLedUSBSetOption::OnModeChanged()
{
    if (m_modes->currentIndex() < 0) {
        CanvasPrompts::Instance().MessageBox(
            this, Text(L"IDS_NOSELECTSENDER_WARNNING_STR", L"No sending card is chosen."), L"", ui::MB_OK);
        return;
    }
    bool isCustom = false;
    m_modeValue = m_lightModes.ValueOf(m_modes, isCustom);
    SetCustomEnabled(isCustom);
    m_colorTemp = ToInt(m_modeValue);
    m_custom->setText(QString::number(m_colorTemp));
    std::wstring sender;
    if (!SenderReady(sender))
        return;
    Send(BrightnessOption(m_all->isChecked(), sender, m_brightness, m_modeValue), led::kLedAnswerWaitMs);
}

void CDlgLedUSBSetOption::OnCustomSet()
{
    const auto accepted = m_lightModes.TypedCustom(this, m_modes, m_custom, {1000, 3000});
    if (!accepted)
        return;
    const std::wstring typed = *accepted;
    // The sender is checked before anything is sent, so a refused command
    // sends nothing at all.
    std::wstring sender;
    if (!SenderReady(sender))
        return;
    // The order matters: LED_SetCustomData carries the new value without a card number, then the
    // brightness option takes it to the chosen card or to all of them. The second goes out
    // whatever the first returned.
    m_lightModes.SetCustomValue(typed);
    DEVICE_OPTION_VALUE custom;
    custom.oid = L"LED_SetCustomData";
    custom.value = typed;
    Send(custom, led::kLedAnswerWaitMs);
    Send(BrightnessOption(m_all->isChecked(), sender, m_brightness, typed), led::kLedAnswerWaitMs);
}

// The Exit button comes here through reject(). Saving precedes QDialog::done(), which hides the
// window; the visibility test keeps a call on a hidden dialog from saving. The fields' texts are
// stored, so a brightness read from a card is remembered even if the slider was not moved.
void CDlgLedUSBSetOption::done(int result)
{
    if (isVisible()) {
        led::LED_BRIGHT_KTEMP last;
        last.strBright = m_brightText->text().toStdWString();
        last.strKTemp = m_custom->text().toStdWString();
        led::SaveRememberedBrightKTemp(*m_worker, this, m_wallId, last);
    }
    QDialog::done(result);
}

} // namespace wallview
