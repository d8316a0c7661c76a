// What the adjustment dialogs share.
#include "AdjustDlgBase.h"

#include "AdjustControls.h"
#include "LedAdjustVocabulary.h"

#include "../canvas/CanvasPrompts.h"

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/DarkLook.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUISlider.h>
#include <QCL_SoftwareUI/Types.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace wallview {

using namespace ledadj;

// Keeps the state and controls shared by the adjustment dialogs, while derived classes decide how
// an option is sent and what Enter does. Replies to the opening query enter through ApplyReplies,
// which fills fields, sliders, boxes and the stored levels. Picture-box changes leave through the
// derived Send, which reports an accepted level back through NoteSent. So m_levels and
// m_brightness hold what the dialog works with, while m_sent holds what is written to the colour
// file. The first done() writes that file and may ask the controller to keep its settings.
CLedAdjustDlgBase::CLedAdjustDlgBase(const std::wstring &wallId, const std::wstring &deviceId,
                                     std::list<std::wstring> queryKeys, bool serial, const wchar_t *workerName,
                                     QWidget *parent)
    : CSUIDialog(parent), m_wallId(wallId), m_deviceId(deviceId), m_keys(std::move(queryKeys)), m_serial(serial),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, workerName))
{
    // The skin's caption and ground, its plain fields and buttons dark.
    ui::UseDarkLookOn(Client());
    const ColourFile file = ReadColourFile(ColourFilePath());
    m_sent = {file.bright, file.red, file.green, file.blue};
}

// Sorts an accepted option into m_sent, whose slots are brightness, red, green, blue. Options with
// other keys, such as a test picture, leave it unchanged.
void CLedAdjustDlgBase::NoteSent(const DEVICE_OPTION_VALUE &option)
{
    const std::wstring &key = option.oid, &value = option.value;
    if (key == kBrightness) {
        m_sent[0] = value;
    } else if (key == kBrightnessR || key == kBrightnessG || key == kBrightnessB) {
        m_sent[key == kBrightnessR ? 1 : key == kBrightnessG ? 2 : 3] = value;
    } else if (key == kColorTempAll) {
        // One value for all three colours, so brightness in slot 0 stays.
        m_sent[1] = m_sent[2] = m_sent[3] = value;
    } else if (key == kSetRgbBr) {
        // "red,green,blue,brightness", as RgbBrOption writes it.
        std::array<std::wstring, 4> parts;
        std::size_t at = 0;
        // Cuts the text at its commas. "10,20,30,80" gives the parts 10, 20, 30, 80; "10,20,30"
        // runs out of commas at i = 2 and returns with m_sent untouched.
        for (std::size_t i = 0; i < 4; ++i) {
            const std::size_t comma = value.find(L',', at);
            parts[i] = value.substr(at, comma == std::wstring::npos ? std::wstring::npos : comma - at);
            if (comma == std::wstring::npos) {
                if (i != 3)
                    return; // not four values: nothing known of what the wall took
                break;
            }
            at = comma + 1;
        }
        // The option carries brightness last but m_sent keeps it first, so 10,20,30,80 is stored
        // as 80,10,20,30.
        m_sent = {parts[3], parts[0], parts[1], parts[2]};
    }
}

bool CLedAdjustDlgBase::OnInitDialog()
{
    // Qt sets WA_Resized once a size has been given explicitly, so a size chosen before the dialog
    // opens is kept.
    if (QLayout *layout = Client()->layout(); layout && !testAttribute(Qt::WA_Resized))
        resize(layout->sizeHint().expandedTo(layout->minimumSize()));
    return CSUIDialog::OnInitDialog();
}

// The derived dialog's own members are already destroyed when this runs, so work still on the
// worker must not rely on them.
CLedAdjustDlgBase::~CLedAdjustDlgBase() { m_worker->Stop(std::chrono::milliseconds(3000)); }

// Returns the new widgets through the two reference parameters. No slider range is set here, so
// Qt's default of 0 to 99 holds until the dialog sets another.
void CLedAdjustDlgBase::AddSliderRow(QGridLayout *grid, int row, const QString &caption, CSUISlider *&slider,
                                     QLineEdit *&edit)
{
    grid->addWidget(new QLabel(caption, this), row, 0);
    slider = new CSUISlider(this);
    slider->setOrientation(Qt::Horizontal);
    grid->addWidget(slider, row, 1);
    edit = new QLineEdit(this);
    grid->addWidget(edit, row, 2);
    // The lambda outlives this call, so it captures a copy of the pointer and not the reference
    // parameter `edit`. The link is one-way: typing in the field does not move the slider.
    QLineEdit *field = edit;
    connect(slider, &QSlider::valueChanged, field, [field](int v) { field->setText(QString::number(v)); });
}

void CLedAdjustDlgBase::AddBoxRow(QGridLayout *grid, int row, const QString &caption, CSUIComboBox *&box)
{
    grid->addWidget(new QLabel(caption, this), row, 0);
    box = new CSUIComboBox(this);
    grid->addWidget(box, row, 1, 1, 2);
}

// Only values that were reported change anything; the other controls and levels stay as they are.
// m_sent is not touched, because it follows sends and not replies.
void CLedAdjustDlgBase::ApplyReplies(const std::list<DEVICE_OPTION_ITEM> &devices)
{
    const QueryReplies r = ReadQueryReplies(devices);
    if (r.hasBrightness) {
        m_brightText->setText(QString::fromStdWString(r.brightness));
        m_brightness = WholeNumber(r.brightness);
        // Moved quietly because a valueChanged signal would overwrite the reply's text with the
        // slider's number, which Qt limits to the slider's range.
        SetSliderQuietly(m_bright, m_brightness);
    }
    const bool has[3] = {r.hasRed, r.hasGreen, r.hasBlue};
    const std::wstring *values[3] = {&r.red, &r.green, &r.blue};
    for (int c = 0; c < 3; ++c)
        if (has[c]) {
            m_colourTexts[c]->setText(QString::fromStdWString(*values[c]));
            m_levels[c] = WholeNumber(*values[c]);
            SetSliderQuietly(m_colourSliders[c], m_levels[c]);
        }
    // Positions outside a box leave it without a selection.
    if (r.testPattern >= 0 && r.testPattern < m_testPattern->count())
        m_testPattern->setCurrentIndex(r.testPattern);
    // blankIndex is already a box position, 0 or 1, worked out by ReadQueryReplies, so it needs no
    // check against the count.
    if (r.blankIndex >= 0)
        m_blank->setCurrentIndex(r.blankIndex);
    if (r.freeze >= 0 && r.freeze < m_freeze->count())
        m_freeze->setCurrentIndex(r.freeze);
}

// Changes the controls only; m_levels is left to the caller. `colour` must be 0 to 2.
void CLedAdjustDlgBase::ShowLevel(int colour, int value)
{
    SetSliderQuietly(m_colourSliders[colour], value);
    m_colourTexts[colour]->setText(QString::number(value));
}

void CLedAdjustDlgBase::ShowLevels(const std::array<int, 3> &values)
{
    for (int c = 0; c < 3; ++c) {
        m_levels[c] = values[c];
        ShowLevel(c, values[c]);
    }
}

std::optional<std::wstring> CLedAdjustDlgBase::ChosenPlanName()
{
    // An index below 0 is Qt's value for no selection.
    if (m_colorTemp->currentIndex() < 0) {
        Say(options::Text(L"IDS_NOSELECTSENDER_WARNNING_STR", L"Nothing is chosen."));
        return std::nullopt;
    }
    return m_colorTemp->currentText().toStdWString();
}

void CLedAdjustDlgBase::Say(const std::wstring &text) { CanvasPrompts::Instance().MessageBox(this, text, L"", ui::MB_OK); }

bool CLedAdjustDlgBase::PreTranslateMessage(QObject *target, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // OnEnter's result is not used: the key is consumed even when the dialog had no rule
            // for the focused widget. focusWidget() may be null.
            OnEnter(focusWidget());
            return true; // Enter never ends the dialog
        }
    }
    return CSUIDialog::PreTranslateMessage(target, event);
}

// Index -1 comes up when the box is cleared or its selection removed, as FillPictureBox does; the
// check keeps that from sending a command.
void CLedAdjustDlgBase::OnTestPatternChanged()
{
    if (m_testPattern->currentIndex() >= 0)
        Send(Option(kTestPattern, m_testPattern->currentData().toInt()));
}

void CLedAdjustDlgBase::OnFreezeChanged()
{
    if (m_freeze->currentIndex() >= 0)
        Send(Option(kSetFreeze, m_freeze->currentData().toInt()));
}

// Passes both the position and the item code, since BlankScreenValue picks between them by
// connection type. The stored m_brightness is what brings a blanked wall back to its level.
void CLedAdjustDlgBase::OnBlankScreenChanged()
{
    const int index = m_blank->currentIndex();
    if (index >= 0)
        Send(Option(kBlankScreen, BlankScreenValue(m_serial, index, m_blank->currentData().toInt(), m_brightness)));
}

// QDialog's accept and reject both end here, so cancelling also writes the file and sends the keep
// command.
void CLedAdjustDlgBase::done(int result)
{
    if (!m_closed) {
        // Set before the work below, so that a second done() arriving meanwhile does not repeat
        // it.
        m_closed = true;
        WriteColourFile(ColourFilePath(), {m_sent[0], m_sent[1], m_sent[2], m_sent[3]});
        // A controller without a "keep the settings" command keeps what it
        // was sent and is not asked; a refusal of one that has it is said.
        if (HasKeepCommand())
            Keep(Option(kSaveNova600Param, L""));
    }
    QDialog::done(result);
}

} // namespace wallview
