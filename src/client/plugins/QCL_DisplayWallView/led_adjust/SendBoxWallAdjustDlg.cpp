// The sending-box wall adjustment dialog.
#include "SendBoxWallAdjustDlg.h"

#include "AdjustControls.h"
#include "ColorTempPlanDlg.h"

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
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <chrono>
#include <thread>

namespace wallview {

namespace {
using namespace ledadj;
using options::QText;
using options::Text;

// Lets the user adjust a sending box of an LED wall: brightness, the three colours, test picture,
// freeze, blank screen and colour plans. The constructor builds the controls, then asks the box
// for its output ports, its colour plans and its current settings, in that order, before filling
// the controls. After that each handler turns a control's state into one option and passes it to
// Send, which adds the port list learned at the start. The plan list and the three stored levels
// are shared state: plans chosen by name come from the first, and the dialog for storing a plan is
// opened with the second.
const wchar_t *const kBoxColourKeys[3] = {kBrightnessR, kBrightnessG, kBrightnessB};

// When this holds, the constructor replaces the caller's query keys with ColourQueryKeys(), so
// that the colours are asked for as well.
bool ReportsColours(const std::wstring &id)
{
    const wchar_t *t = id.c_str();
    return IsLedNova4In1Type(t) || IsLedNova660Type(t) || IsLedNova1600Type(t) || IsLedNova1260Type(t);
}
} // namespace

CSendBoxWallAdjustDlg::CSendBoxWallAdjustDlg(const std::wstring &wallId, const std::wstring &deviceId,
                                             std::list<std::wstring> queryKeys, bool serial, QWidget *parent)
    : CLedAdjustDlgBase(wallId, deviceId, std::move(queryKeys), serial, L"SendBoxAdjust", parent)
{
    // The model is the part of the id before the first dot. Without a dot, find gives npos and
    // substr keeps the whole id.
    const std::wstring model = deviceId.substr(0, deviceId.find(L'.'));
    // Both flags must be set before the rest of the constructor runs: m_oneGroup selects the keys
    // of the port question, and m_serial the test pictures offered by FillPictureLists.
    if (IsLedNova660Type(model.c_str())) {
        m_oneGroup = true;
        m_serial = true;
    } else if (IsLedNova1600Type(model.c_str()) || IsLedNova1260Type(model.c_str())) {
        m_serial = true;
    }

    setWindowTitle(QText(L"IDD_DIALOG_SENDBOXWALLADJUSTMENT", L"+"));
    auto *layout = new QVBoxLayout(Client());
    auto *device = new QGroupBox(QText(L"IDC_STATIC_SENDBOX_DEVICE", L"Connected device"), this);
    auto *d = new QHBoxLayout(device);
    for (int i = 0; i < 2; ++i) {
        m_connLabels[i] = new QLabel(i == 0 ? QText(L"IDC_STATIC_SENDBOX_DE_COM", L"Serial port:")
                                            : QText(L"IDC_STATIC_SENDBOX_DE_BRATE", L"Baud rate:"),
                                     device);
        m_conn[i] = new QLineEdit(device);
        m_conn[i]->setReadOnly(true);
        d->addWidget(m_connLabels[i]);
        d->addWidget(m_conn[i]);
    }
    layout->addWidget(device);
    auto *frame = new QGroupBox(this);
    auto *grid = new QGridLayout(frame);
    // The control pointers are passed by reference because AddSliderRow and AddBoxRow create the
    // controls. The members are therefore usable only after their row has been added, and the
    // connects below depend on that.
    auto row = [&](int r, const wchar_t *key, const wchar_t *text, CSUISlider *&slider, QLineEdit *&edit) {
        AddSliderRow(grid, r, QText(key, text), slider, edit);
        slider->setRange(0, 255);
        // The validator still lets a field be left empty, which is why OnEnter checks for that
        // itself.
        edit->setValidator(new QIntValidator(0, 99999999, edit)); // digits only
    };
    auto box = [&](int r, const wchar_t *key, const wchar_t *text, CSUIComboBox *&combo) {
        AddBoxRow(grid, r, QText(key, text), combo);
    };
    row(0, L"IDC_STATIC_SENDBOX_BRIGHTNESS", L"Brightness", m_bright, m_brightText);
    box(1, L"IDC_STATIC_SENDBOXADJUSTMENT_TESTPIC", L"Test picture", m_testPattern);
    box(2, L"IDC_STATIC_SENDBOXADJUSTMENT_TESTPIC2", L"Freeze", m_freeze);
    box(3, L"IDC_STATIC_SENDBOXADJUSTMENT_TESTPIC3", L"Blank screen", m_blank);
    row(4, L"IDC_STATIC_SENDBOX_RED", L"Red", m_colourSliders[0], m_colourTexts[0]);
    row(5, L"IDC_STATIC_SENDBOX_GREEN", L"Green", m_colourSliders[1], m_colourTexts[1]);
    row(6, L"IDC_STATIC_SENDBOX_BLUE", L"Blue", m_colourSliders[2], m_colourTexts[2]);
    m_sync = new QCheckBox(QText(L"IDC_SYN_SENDBOX_CHANGE", L"Adjust together"), frame);
    grid->addWidget(m_sync, 7, 0, 1, 3);
    box(8, L"IDC_STATIC_SENDBOX600KTEMPSET", L"Colour plan", m_colorTemp);
    layout->addWidget(frame);
    auto *buttons = new QHBoxLayout;
    auto *plan = new QPushButton(QText(L"IDC_BTN_SENDBOX_TEMP_PLAN", L"Store colour plan"), this);
    auto *store = new QPushButton(QText(L"IDC_BUTTON_SENDBOXWALLADJUST_SAVEDEVICE", L"Store in the box"), this);
    auto *exit = new QPushButton(QText(L"IDC_BUTTON_SENDBOXWALLADJUST_CANCEL", L"Exit"), this);
    for (QPushButton *b : {plan, store, exit}) {
        // In a QDialog an auto-default button is pressed by Enter. Enter belongs to the number
        // fields here, see OnEnter, so it must not trigger a store or close the dialog.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(plan, &QPushButton::clicked, this, &CSendBoxWallAdjustDlg::OnSaveColorTempPlan);
    connect(store, &QPushButton::clicked, this, &CSendBoxWallAdjustDlg::OnSaveToDevice);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    // Released, not value changed: a drag sends one command at its end instead of one for each
    // step, and moving the slider from code sends nothing.
    connect(m_bright, &QSlider::sliderReleased, this, &CSendBoxWallAdjustDlg::OnBrightnessReleased);
    for (int c = 0; c < 3; ++c)
        connect(m_colourSliders[c], &QSlider::sliderReleased, this, [this, c] { OnColourReleased(c); });
    // activated fires only for a choice made by the user, so refilling or resetting a list does
    // not send a command to the box.
    connect(m_testPattern, QOverload<int>::of(&QComboBox::activated), this, &CLedAdjustDlgBase::OnTestPatternChanged);
    connect(m_freeze, QOverload<int>::of(&QComboBox::activated), this, &CLedAdjustDlgBase::OnFreezeChanged);
    connect(m_blank, QOverload<int>::of(&QComboBox::activated), this, &CLedAdjustDlgBase::OnBlankScreenChanged);
    connect(m_colorTemp, QOverload<int>::of(&QComboBox::activated), this, &CSendBoxWallAdjustDlg::OnColorTempChanged);

    m_planNames = {Text(L"IDC_RADIO_SENDBOX_SAVE_TEMP_WARM_PLAN", L"Warm plan"),
                   Text(L"IDC_RADIO_SENDBOX_SAVE_TEMP_NEUTRAL_PLAN", L"Neutral plan"),
                   Text(L"IDC_RADIO_SENDBOX_SAVE_TEMP_COOL_PLAN", L"Cool plan")};
    // The output ports (the answer's status is not looked at: no answer, no ports).
    {
        // The job gets copies of the ids and keys, so it does not read the dialog's members from
        // the worker thread.
        const std::wstring wall = m_wallId, id = m_deviceId;
        const auto keys = PortGroupKeys(m_oneGroup);
        const auto got = options::AwaitOnWorker<std::list<DEVICE_OPTION_ITEM>>(*m_worker, this, this, [wall, id, keys] {
            std::list<DEVICE_OPTION_ITEM> devices;
            std::wstring end;
            GetDeviceOption(wall, id, RT_SENDBOX, L"", keys, devices, end, led::kLedAnswerWaitMs, nullptr);
            // The box needs a moment after the port question.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return devices;
        });
        // Without a result m_portList is left as it was, and later commands go out with that list.
        if (got)
            m_portList = PortListFromReplies(*got);
    }
    // Has to come before FillPictureLists, which falls back to the fixed plans when it finds
    // m_plans empty.
    LoadColorTempPlans();
    std::list<DEVICE_OPTION_ITEM> replies;
    // A caller that passes no keys wants no query, so the colour keys replace a given list but
    // never start a query of their own. Without an answer `replies` stays empty and the dialog
    // still opens.
    if (!m_keys.empty()) {
        if (ReportsColours(m_deviceId))
            m_keys = ColourQueryKeys();
        if (auto got =
                led::ReadLedOptions(*m_worker, this, m_wallId, m_deviceId, m_keys, led::kLedAnswerWaitMs, RT_SENDBOX))
            replies = std::move(*got);
    }
    // The same two fields serve both kinds of connection: serial port and baud rate, or network
    // port and address. The labels set when the fields were created are corrected here.
    const ConnectionTexts conn = ConnectionOf(m_deviceId);
    m_connLabels[0]->setText(conn.serial ? QText(L"IDC_STATIC_SENDBOX_DE_COM", L"Serial port:")
                                         : QText(L"IDC_STATIC_SENDBOX_DE_PORT", L"Port:"));
    m_connLabels[1]->setText(conn.serial ? QText(L"IDC_STATIC_SENDBOX_DE_BRATE", L"Baud rate:")
                                         : QText(L"IDC_STATIC_SENDBOX_DE_SOCKET", L"Address:"));
    m_conn[0]->setText(QString::fromStdWString(conn.first));
    m_conn[1]->setText(QString::fromStdWString(conn.second));
    FillPictureLists();
    // Comes last because FillPictureLists rebuilds the lists and writes m_brightness into its
    // controls, which would undo values applied earlier.
    ApplyReplies(replies);
}

CSendBoxWallAdjustDlg::~CSendBoxWallAdjustDlg() = default;

// Gets the wall's stored plans and the box's own colour values in one worker job and lets
// SendBoxPlans merge them with the three plan names. m_plans is emptied first, so a job without a
// result leaves no old plans behind, and FillPictureLists then offers the fixed ones.
void CSendBoxWallAdjustDlg::LoadColorTempPlans()
{
    struct Answer {
        std::list<LED_COLORTEMPERATUE_PLAN> master;
        std::list<DEVICE_OPTION_ITEM> devices;
    };
    const std::wstring wall = m_wallId, id = m_deviceId;
    const auto got = options::AwaitOnWorker<Answer>(*m_worker, this, this, [wall, id] {
        Answer out;
        std::wstring end;
        GetLedColorTempraturePlan(wall, &out.master, &end, 3000);
        GetDeviceOption(wall, id, RT_SENDBOX, L"", {kGetColorTempXml}, out.devices, end, led::kLedAnswerWaitMs,
                        nullptr);
        return out;
    });
    m_plans.clear();
    if (!got)
        return;
    std::list<led::LED_COLORTEMP_RGB> device;
    // More than one reply may carry this key; all of them are read into the same list before the
    // merge.
    for (const std::wstring &text : RepliesNoCase(got->devices, kGetColorTempXml))
        led::LoadColorTempRgbList(text, device);
    m_plans = SendBoxPlans(got->master, device, m_planNames);
}

void CSendBoxWallAdjustDlg::FillPictureLists()
{
    m_brightText->setText(QString::number(m_brightness));
    SetSliderQuietly(m_bright, m_brightness);
    FillPictureBox(m_testPattern, TestPictures(m_serial, true));
    FillPictureBox(m_freeze, FreezeEntries(true));
    FillPictureBox(m_blank, BlankScreenEntries(true));
    // For this model the three picture lists are filled but cannot be used.
    if (IsLedNova4In1Type(m_deviceId.c_str()))
        for (CSUIComboBox *b : {m_testPattern, m_freeze, m_blank})
            b->setEnabled(false);
    m_colorTemp->clear();
    // The fixed plans go into m_plans itself, not just into the box, because OnColorTempChanged
    // looks the chosen name up there.
    if (m_plans.empty())
        for (const FixedPlan &p : FixedPlans())
            m_plans.push_back({p.name, p.red, p.green, p.blue});
    for (const PlanEntry &p : m_plans)
        m_colorTemp->addItem(QString::fromStdWString(p.name));
    // A QComboBox selects the first item added to it when empty. Clearing the selection avoids
    // showing a plan that nobody has chosen.
    m_colorTemp->setCurrentIndex(-1);
}

// Adds the output ports to a copy of the option. NoteSent gets the option as the handler built it,
// without the ports, and only once the command was taken.
bool CSendBoxWallAdjustDlg::Send(const DEVICE_OPTION_VALUE &option)
{
    DEVICE_OPTION_VALUE withPorts = option;
    withPorts.portlink = m_portList;
    const bool taken =
        led::SendLedOption(*m_worker, this, m_wallId, m_deviceId, withPorts, led::kLedAnswerWaitMs, RT_SENDBOX);
    if (taken)
        NoteSent(option);
    return taken;
}

// Adds the ports as Send does, but hands the option to KeepLedSettings and does not call NoteSent.
bool CSendBoxWallAdjustDlg::Keep(const DEVICE_OPTION_VALUE &option)
{
    DEVICE_OPTION_VALUE withPorts = option;
    withPorts.portlink = m_portList;
    return led::KeepLedSettings(*m_worker, this, m_wallId, m_deviceId, withPorts, RT_SENDBOX);
}

// The member and the text take the new value before the command goes out and keep it even if Send
// returns false.
void CSendBoxWallAdjustDlg::OnBrightnessReleased()
{
    m_brightness = m_bright->value();
    m_brightText->setText(QString::number(m_brightness));
    Send(Option(kBrightness, m_brightness));
}

void CSendBoxWallAdjustDlg::OnColourReleased(int colour)
{
    if (colour < 0 || colour > 2)
        return;
    const int position = m_colourSliders[colour]->value();
    m_colourTexts[colour]->setText(QString::number(position));
    m_levels[colour] = position;
    if (!m_sync->isChecked()) {
        Send(Option(kBoxColourKeys[colour], position));
        return;
    }
    // The other two show the value; their stored levels stay.
    for (int c = 0; c < 3; ++c)
        if (c != colour)
            ShowLevel(c, position);
    // One command covers all three colours. Releasing red at 180 with the box ticked shows 180
    // three times, stores it for red alone and sends 180 once under kColorTempAll.
    Send(Option(kColorTempAll, position));
}

// Sends the text of the number field that has the focus. An empty field brings the message, gets
// the focus back and sends nothing. False is returned only when there is no focus widget; any
// other widget counts as handled, even if it is not one of the fields.
bool CSendBoxWallAdjustDlg::OnEnter(QWidget *focus)
{
    if (!focus)
        return false;
    const std::wstring empty = Text(L"IDS_STR_EMPTYINPUT", L"Enter a value.");
    if (focus == m_brightText) {
        if (m_brightText->text().isEmpty()) {
            Say(empty);
            m_brightText->setFocus();
            return true;
        }
        Send(Option(kBrightness, m_brightText->text().toStdWString()));
    }
    for (int c = 0; c < 3; ++c)
        if (focus == m_colourTexts[c]) {
            // An empty level is refused as an empty brightness is.
            if (m_colourTexts[c]->text().isEmpty()) {
                Say(empty);
                m_colourTexts[c]->setFocus();
                return true;
            }
            // Typed levels go out under the key of their own colour, whether or not m_sync is
            // ticked.
            Send(Option(kBoxColourKeys[c], m_colourTexts[c]->text().toStdWString()));
        }
    // Reached after any accepted Enter, also from a colour field, so that the slider follows the
    // brightness text.
    m_brightness = WholeNumber(m_brightText->text().toStdWString());
    SetSliderQuietly(m_bright, m_brightness);
    return true;
}

// Looks the plan up by name without regard to case, and the first match wins: with "Warm" and
// "WARM" in the list, either choice applies the first. The levels are shown before the command is
// sent and stay if it is not taken.
void CSendBoxWallAdjustDlg::OnColorTempChanged()
{
    const std::optional<std::wstring> text = ChosenPlanName();
    if (!text || text->empty() || m_plans.empty())
        return;
    for (const PlanEntry &p : m_plans)
        if (IsSameTextNoCase(p.name, *text)) {
            ShowLevels({p.red, p.green, p.blue});
            Send(PlanOption(p, m_planNames));
            return;
        }
}

// Goes through Send like a level change, so it carries the same output ports.
void CSendBoxWallAdjustDlg::OnSaveToDevice() { Send(Option(kSaveNovaParamToDevice, L"")); }

void CSendBoxWallAdjustDlg::OnSaveColorTempPlan()
{
    // The plan starts from the stored levels, not from the slider positions; the two can differ
    // after the colours were moved together.
    CSendBoxWallSaveColorTempraturepalnDlg dlg(m_wallId, m_levels[0], m_levels[1], m_levels[2], this);
    dlg.exec();
}

} // namespace wallview
