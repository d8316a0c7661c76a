// The LED wall adjustment dialog.
#include "LedWallAdjustDlg.h"

#include "AdjustControls.h"
#include "LedAdjustVocabulary.h"

#include "../canvas/CanvasPrompts.h"
#include "../led/PictureCommands.h"
#include "../options/AwaitWorker.h"
#include "../options/OptionTexts.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUISlider.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace wallview {

namespace {
using namespace ledadj;
using options::QText;
using options::Text;

// Builds the adjustment dialog, fills it from the controller or the colour file, and turns each
// slider release, Enter or box choice into a device option. The constructor runs in a fixed order:
// plans, opening query, control ranges, replies, then the note on what was not reported. The flags
// m_w5 and m_nova decide the slider ranges and the form of the options sent. The current values
// are m_levels and m_brightness, while m_previous and m_previousBrightness hold the baseline for
// moving colours together and for undoing a refused entry. The dialog's own options go out through
// Send.
const wchar_t *const kLedColourKeys[3] = {kBrightnessR, kBrightnessG, kBrightnessB};

} // namespace

// The whole opening exchange happens in here, so the dialog is filled when the constructor
// returns. For a W5 that includes a first Send of the stored levels, made by PrepareControls
// before the operator has touched anything.
CLEDWallAdjustDlg::CLEDWallAdjustDlg(const std::wstring &wallId, const std::wstring &deviceId,
                                     std::list<std::wstring> queryKeys, bool serial, QWidget *parent)
    : CLedAdjustDlgBase(wallId, deviceId, std::move(queryKeys), serial, L"LedWallAdjust", parent),
      m_nova(IsLedNova4In1Type(deviceId.c_str())), m_w5(IsLedZadW5strModel(deviceId.c_str()))
{
    setWindowTitle(QText(L"IDD_DIALOG_LEDWALLADJUSTMENT", L"LED wall adjustment"));
    auto *grid = new QGridLayout(Client());
    auto row = [&](int r, const wchar_t *key, const wchar_t *fallback, CSUISlider *&slider, QLineEdit *&edit) {
        AddSliderRow(grid, r, QText(key, fallback), slider, edit);
    };
    row(0, L"IDC_STATIC_BRIGHTNESS", L"Brightness", m_bright, m_brightText);
    auto box = [&](int r, const wchar_t *key, const wchar_t *fallback, CSUIComboBox *&combo) {
        AddBoxRow(grid, r, key ? QText(key, fallback) : QString::fromWCharArray(fallback), combo);
    };
    box(1, L"IDC_STATIC_LEDADJUSTMENT_TESTPIC", L"Test picture", m_testPattern);
    box(2, L"IDC_STATIC_LEDADJUSTMENT_TESTPIC2", L"Freeze", m_freeze);
    box(3, L"IDC_STATIC_LEDADJUSTMENT_TESTPIC3", L"Blank screen", m_blank);
    box(4, L"IDC_STATIC_LEDADJUSTMENT_COLORTEMP", L"Colour temperature", m_colorTemp);
    row(5, L"IDC_STATIC_RED", L"Red", m_colourSliders[0], m_colourTexts[0]);
    row(6, L"IDC_STATIC_GREEN", L"Green", m_colourSliders[1], m_colourTexts[1]);
    row(7, L"IDC_STATIC_BLUE", L"Blue", m_colourSliders[2], m_colourTexts[2]);
    m_sync = new QCheckBox(QText(L"IDC_SYN_CHANGE", L"Adjust together"), this);
    grid->addWidget(m_sync, 8, 0, 1, 2);
    auto *exit = new QPushButton(QText(L"IDC_BUTTON_LEDWALLADJUST_CANCEL", L"Exit"), this);
    // A push button in a QDialog is an auto-default button unless told otherwise, and Enter typed
    // in a field could then press Exit and close the dialog instead of applying the value.
    exit->setAutoDefault(false);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    // Only the mouse's release sends: moving by keyboard or wheel updates
    // the field alone.
    connect(m_bright, &QSlider::sliderReleased, this, &CLEDWallAdjustDlg::OnBrightnessReleased);
    // The lambda copies c: the loop variable is gone by the time a slider is released.
    for (int c = 0; c < 3; ++c)
        connect(m_colourSliders[c], &QSlider::sliderReleased, this, [this, c] { OnColourReleased(c); });
    // QComboBox emits activated for a choice by the user and not for setCurrentIndex, so filling
    // the boxes or resetting them in code sends nothing to the controller.
    connect(m_testPattern, QOverload<int>::of(&QComboBox::activated), this, &CLedAdjustDlgBase::OnTestPatternChanged);
    connect(m_freeze, QOverload<int>::of(&QComboBox::activated), this, &CLedAdjustDlgBase::OnFreezeChanged);
    connect(m_blank, QOverload<int>::of(&QComboBox::activated), this, &CLedAdjustDlgBase::OnBlankScreenChanged);
    connect(m_colorTemp, QOverload<int>::of(&QComboBox::activated), this, &CLEDWallAdjustDlg::OnColorTempChanged);

    m_note = new QLabel(this);
    m_note->setWordWrap(true);
    m_note->hide();
    grid->addWidget(m_note, 9, 0, 1, 3);
    // The dialog's own button below the values and the note, as the sending
    // box adjustment has its buttons: beside "Adjust together" it read as
    // one more row of values.
    grid->setRowStretch(10, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(exit);
    grid->addLayout(buttons, 11, 0, 1, 3);

    LoadPlans();
    std::list<DEVICE_OPTION_ITEM> replies;
    // Taken before m_keys is replaced for a Nova: an empty list from the caller means no question
    // at all, and then no note about missing values either.
    const bool asked = !m_keys.empty();
    if (asked) {
        if (m_nova)
            m_keys = ColourQueryKeys();
        // A query without a result leaves replies empty, and the dialog still opens.
        if (auto got = led::ReadLedOptions(*m_worker, this, m_wallId, m_deviceId, m_keys, led::kLedAnswerWaitMs))
            replies = std::move(*got);
    }
    // Ranges and box entries must be in place before the replies are applied, because a slider
    // clamps whatever it is given to its current range.
    PrepareControls();
    ApplyReplies(replies);
    // A W5 is left out because PrepareControls has already filled its fields from the colour file,
    // so a missing reply says nothing about them.
    if (!m_w5)
        ShowUnreported(asked, ReadQueryReplies(replies));
}

void CLEDWallAdjustDlg::ShowUnreported(bool asked, const QueryReplies &r)
{
    // A controller that does not report its colour levels (neither class,
    // not serial): the levels a controller last took from this dialog, kept
    // in the colour file, shown without being sent again.
    if (!m_nova && !m_serial) {
        const ColourFile file = ReadColourFile(ColourFilePath());
        const std::wstring *texts[3] = {&file.red, &file.green, &file.blue};
        // An empty text leaves both the level and its field as they are, and the empty field is
        // what marks the colour as unset further down.
        for (int c = 0; c < 3; ++c)
            if (!texts[c]->empty()) {
                m_levels[c] = WholeNumber(*texts[c]);
                ShowLevel(c, m_levels[c]);
            }
        // The baseline follows the levels just shown, so the first joint move starts from what the
        // operator sees.
        m_previous = m_levels;
    }
    if (!asked)
        return;
    // What the controller did not report stays empty and is said so, never
    // shown as a level of 0: a Nova's colour levels it did not answer, or
    // another controller's that were never set here.
    bool coloursMissing = m_nova && !(r.hasRed && r.hasGreen && r.hasBlue);
    // The fields are tested and not m_levels, since a level of 0 is a real value and only an empty
    // text tells that none was ever set.
    if (!m_nova && !m_serial)
        for (const QLineEdit *field : m_colourTexts)
            coloursMissing = coloursMissing || field->text().isEmpty();
    // PrepareControls has written m_brightness into the field, which would read as a reported
    // value if it stayed.
    if (!r.hasBrightness)
        m_brightText->clear();
    if (!r.hasBrightness || coloursMissing) {
        m_note->setText(QText(L"IDS_STR_LEDADJUST_STATE_UNREAD",
                              L"Some values were not reported by the LED controller: a field left empty holds no "
                              L"value until one is set here."));
        m_note->show();
    }
}

CLEDWallAdjustDlg::~CLEDWallAdjustDlg() = default;

// Fills m_plans, on which two other steps depend: PrepareControls offers these names instead of
// the fixed ones, and OnColorTempChanged looks the chosen name up among them. It must therefore
// run before PrepareControls.
void CLEDWallAdjustDlg::LoadPlans()
{
    // The controller's own plans; a failed or empty answer leaves the fixed names.
    const std::wstring wall = m_wallId, device = m_deviceId;
    // The ids are captured by value because the lambda runs on the worker's thread.
    const auto got = options::AwaitOnWorker<std::list<DEVICE_OPTION_ITEM>>(*m_worker, this, this, [wall, device] {
        std::list<DEVICE_OPTION_ITEM> devices;
        std::wstring end;
        GetDeviceOption(wall, device, RT_CUBE, L"", {kGetColorTempXml}, devices, end, led::kLedAnswerWaitMs, nullptr);
        return devices;
    });
    if (!got)
        return;
    // Several replies may match the key; the first alone is parsed.
    const auto texts = RepliesNoCase(*got, kGetColorTempXml);
    if (!texts.empty())
        led::LoadColorTempRgbList(texts.front(), m_plans);
}

// Sets ranges, start values and entries by controller kind. A W5 has 0 to 100 on all four sliders,
// a Nova 0 to 255 on all four, and the others 0 to 255 for brightness and 0 to 100 for the
// colours. BrightnessInRange reads its limits back from the slider, so a range changed here also
// changes what may be typed.
void CLEDWallAdjustDlg::PrepareControls()
{
    if (m_w5) {
        m_testPattern->setEnabled(false);
        m_freeze->setEnabled(false);
        m_blank->setEnabled(false);
        // The range comes before the position: a stored level beyond the slider's old maximum
        // would otherwise be cut down to it.
        for (CSUISlider *s : {m_bright, m_colourSliders[0], m_colourSliders[1], m_colourSliders[2]})
            s->setRange(0, 100);
        const ColourFile file = ReadColourFile(ColourFilePath());
        // Brightness sits at index 0, so colour c is found at c + 1: blue, colour 2, is texts[3].
        const std::wstring *texts[4] = {&file.bright, &file.red, &file.green, &file.blue};
        m_brightText->setText(QString::fromStdWString(file.bright));
        m_brightness = WholeNumber(file.bright);
        SetSliderQuietly(m_bright, m_brightness);
        for (int c = 0; c < 3; ++c) {
            m_colourTexts[c]->setText(QString::fromStdWString(*texts[c + 1]));
            m_levels[c] = WholeNumber(*texts[c + 1]);
            SetSliderQuietly(m_colourSliders[c], m_levels[c]);
        }
        // The W5 gets the stored brightness and colours in one option, which brings the wall in
        // line with what the fields show. The baselines are set from the same values afterwards.
        Send(RgbBrOption(m_levels[0], m_levels[1], m_levels[2], m_brightness));
        m_previousBrightness = m_brightness;
        m_previous = m_levels;
    } else {
        m_bright->setRange(0, 255);
        m_brightText->setText(QString::number(m_brightness));
        SetSliderQuietly(m_bright, m_brightness);
        // On a serial controller the colour rows are switched off here and keep their range; the
        // else belongs to this if, not to the loop.
        if (m_serial)
            for (int c = 0; c < 3; ++c) {
                m_colourSliders[c]->setEnabled(false);
                m_colourTexts[c]->setEnabled(false);
            }
        else
            for (CSUISlider *s : m_colourSliders)
                s->setRange(0, 100);
    }
    FillPictureBox(m_testPattern, TestPictures(m_serial));
    FillPictureBox(m_freeze, FreezeEntries());
    FillPictureBox(m_blank, BlankScreenEntries());
    // Runs after the general branch on purpose: the 0 to 255 set here replaces the 0 to 100 given
    // to the colour sliders above.
    if (m_nova) {
        m_testPattern->setEnabled(false);
        m_freeze->setEnabled(false);
        m_blank->setEnabled(false);
        for (CSUISlider *s : {m_bright, m_colourSliders[0], m_colourSliders[1], m_colourSliders[2]})
            s->setRange(0, 255);
        m_colorTemp->clear();
        // The entries are the plans' own names, because the choice is later matched by name and
        // not by index.
        if (m_plans.empty())
            for (const FixedPlan &p : FixedPlans())
                m_colorTemp->addItem(QString::fromWCharArray(p.name));
        else
            for (const auto &p : m_plans)
                m_colorTemp->addItem(QString::fromStdWString(p.strModeType));
        // Adding the first item to an empty combo box selects it; clearing the selection keeps the
        // box from showing a plan nobody has chosen.
        m_colorTemp->setCurrentIndex(-1);
    } else {
        m_colorTemp->setEnabled(false);
    }
}

bool CLEDWallAdjustDlg::Send(const DEVICE_OPTION_VALUE &option)
{
    const bool taken = led::SendLedOption(*m_worker, this, m_wallId, m_deviceId, option, led::kLedAnswerWaitMs);
    // An option that was refused is not noted, so NoteSent sees just the values the controller
    // took.
    if (taken)
        NoteSent(option);
    return taken;
}

bool CLEDWallAdjustDlg::Keep(const DEVICE_OPTION_VALUE &option)
{
    return led::KeepLedSettings(*m_worker, this, m_wallId, m_deviceId, option, RT_CUBE);
}

// Sends what the two non-Nova kinds need after any change: a W5 takes all four values in one
// option, the others their brightness. A Nova takes one option per value, so its callers send that
// themselves and this does nothing.
void CLEDWallAdjustDlg::CommonSend()
{
    if (m_nova)
        return;
    if (m_w5)
        Send(RgbBrOption(m_levels[0], m_levels[1], m_levels[2], m_brightness));
    else
        Send(Option(kBrightness, m_brightness));
}

// Moves the two other colours along with the one just changed. The caller must have stored the new
// level in m_levels[colour] first, while m_previous still holds the levels before the change, and
// must set m_previous to m_levels afterwards.
void CLEDWallAdjustDlg::SyncChange(int colour)
{
    std::array<int, 3> levels = m_levels;
    SynchronisedChange(levels, m_previous, colour);
    // The changed colour is skipped, so it stays exactly as the operator set it, whatever the
    // calculation on the copy gave.
    for (int c = 0; c < 3; ++c)
        if (c != colour) {
            m_levels[c] = levels[c];
            ShowLevel(c, levels[c]);
        }
}

// Sends the brightness once for each kind of controller: CommonSend returns at once for a Nova,
// and the option below it is sent for a Nova alone.
void CLEDWallAdjustDlg::OnBrightnessReleased()
{
    // A slider position is within range by nature, so it also becomes the value a refused entry
    // falls back to.
    m_brightness = m_previousBrightness = m_bright->value();
    m_brightText->setText(QString::number(m_brightness));
    CommonSend();
    if (m_nova)
        Send(Option(kBrightness, m_brightness));
}

void CLEDWallAdjustDlg::OnColourReleased(int colour)
{
    if (colour < 0 || colour > 2)
        return;
    const int position = m_colourSliders[colour]->value();
    m_colourTexts[colour]->setText(QString::number(position));
    m_levels[colour] = position;
    const bool sync = m_sync->isChecked();
    if (sync)
        SyncChange(colour);
    // After SyncChange, not before: SyncChange needs the old levels to see how far the colour has
    // moved.
    m_previous = m_levels;
    CommonSend();
    if (!m_nova)
        return;
    // Moved together, a Nova gets one option with the released position for all colours, and the
    // two other rows show that position too. Green released at 120 shows red and blue at 120 and
    // sends kColorTempAll with 120.
    if (sync) {
        for (int c = 0; c < 3; ++c)
            if (c != colour)
                ShowLevel(c, position);
        Send(Option(kColorTempAll, position));
    } else {
        Send(Option(kLedColourKeys[colour], position));
    }
}

// The typed brightness within the slider's range, the box's own: what the
// slider cannot show is refused in the field, never sent.
bool CLEDWallAdjustDlg::BrightnessInRange()
{
    const int brightness = WholeNumber(m_brightText->text().toStdWString());
    // With a range of 0 to 255, a typed 300 brings up the message with both limits, puts the
    // cursor back in the field and returns false, and the caller stops before sending.
    const int lower = m_bright->minimum(), upper = m_bright->maximum();
    if (brightness >= lower && brightness <= upper)
        return true;
    Say(options::Format(Text(L"IDC_ERROR_OVERRANGE", L"The value must lie between %d and %d."), lower, upper));
    m_brightText->setFocus();
    return false;
}

// Applies the field in which Enter was pressed, then goes through a common end that applies the
// brightness and calls CommonSend. False is returned only when a W5 entry outside 0 to 100 was
// refused and an earlier value put back; an empty field or a brightness outside the slider's range
// returns true without reaching CommonSend.
bool CLEDWallAdjustDlg::OnEnter(QWidget *focus)
{
    const auto outOfRange = Text(L"IDS_STR_OUTOFRANGE", L"The value is out of range.");
    const auto empty = Text(L"IDS_STR_EMPTYINPUT", L"Enter a value.");
    int colour = -1;
    for (int c = 0; c < 3; ++c)
        if (focus && focus == m_colourTexts[c])
            colour = c;
    if (focus && focus == m_brightText) {
        const QString typed = m_brightText->text();
        // With 80 accepted last, a typed 130 is refused and both m_brightness and the field return
        // to 80. An empty field is left to the next test, which has its own message.
        if (m_w5 && !typed.isEmpty()) {
            const int v = WholeNumber(typed.toStdWString());
            if (v < 0 || v > 100) {
                Say(outOfRange);
                m_brightness = m_previousBrightness;
                m_brightText->setText(QString::number(m_brightness));
                return false;
            }
        }
        if (typed.isEmpty()) {
            Say(empty);
            m_brightText->setFocus();
            return true;
        }
        if (m_nova) {
            if (!BrightnessInRange())
                return true;
            Send(Option(kBrightness, typed.toStdWString()));
        }
    } else if (colour >= 0 && m_nova) {
        Send(Option(kLedColourKeys[colour], m_colourTexts[colour]->text().toStdWString()));
    }
    // A W5 colour is only stored here. It reaches the controller through CommonSend at the end,
    // whose option carries all three colours and the brightness.
    if (m_w5 && colour >= 0) {
        const QString typed = m_colourTexts[colour]->text();
        if (typed.isEmpty()) {
            Say(empty);
            m_colourTexts[colour]->setFocus();
            return true;
        }
        const int v = WholeNumber(typed.toStdWString());
        if (v < 0 || v > 100) {
            Say(outOfRange);
            m_levels[colour] = m_previous[colour];
            m_colourTexts[colour]->setText(QString::number(m_levels[colour]));
            return false;
        }
        m_levels[colour] = v;
        if (m_sync->isChecked()) {
            // The typed level is already in m_levels at this point, as SyncChange requires.
            SyncChange(colour);
            m_previous = m_levels;
        }
        SetSliderQuietly(m_colourSliders[colour], v);
    }
    // Reached after a colour entry too, so the brightness field is read again whichever field had
    // the focus.
    const int brightness = WholeNumber(m_brightText->text().toStdWString());
    if (!m_w5 && !BrightnessInRange())
        return true;
    m_brightness = m_previousBrightness = brightness;
    SetSliderQuietly(m_bright, brightness);
    CommonSend();
    return true;
}

// Sends the chosen plan by name. With no loaded plans there are no levels to look up, and nothing
// is shown or sent.
void CLEDWallAdjustDlg::OnColorTempChanged()
{
    const std::optional<std::wstring> text = ChosenPlanName();
    if (!text || text->empty() || m_plans.empty())
        return;
    for (const auto &p : m_plans)
        if (IsSameTextNoCase(p.strModeType, *text)) {
            // The plan's levels are only displayed; the controller is given the plan's name and
            // not the three numbers.
            ShowLevels({p.R, p.G, p.B});
            Send(Option(kSetColorTemperature, p.strModeType));
            return;
        }
    Send(Option(kSetColorTemperature, L""));
}

} // namespace wallview
