// The network sending-box options dialog (see LedY6SetOptionDlg.h).
#include "LedY6SetOptionDlg.h"

#include "../canvas/CanvasPrompts.h"
#include "../options/AwaitWorker.h"
#include "../options/DlgReadingParam.h"
#include "../options/OptionRequests.h"
#include "../options/OptionTexts.h"
#include "SenderConfigDlg.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/DarkLook.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIInplaceItem.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUISlider.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <plexa_os/Ini.h>
#include <plexa_os/Paths.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <set>

namespace wallview {

using options::QText;
using options::Text;

namespace led {

std::optional<std::uint32_t> SenderAddressNumber(const std::wstring &sender)
{
    std::uint32_t number = 0;
    int parts = 0;
    std::size_t at = 0;
    while (true) {
        std::size_t digits = 0;
        unsigned part = 0;
        // Up to four digits are taken so that a part that is too long shows itself as digits > 3.
        // The limit also keeps `part` at 9999 or less, so it cannot overflow on a long run of
        // digits.
        while (at + digits < sender.size() && sender[at + digits] >= L'0' && sender[at + digits] <= L'9' && digits < 4) {
            part = part * 10 + static_cast<unsigned>(sender[at + digits] - L'0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || part > 255)
            return std::nullopt;
        number = (number << 8) | part;
        ++parts;
        at += digits;
        // The fourth part must end the text. Each pass either returns here or below, or steps over
        // one dot, so the loop ends after at most four parts.
        if (parts == 4)
            return at == sender.size() ? std::optional<std::uint32_t>(number) : std::nullopt;
        if (at >= sender.size() || sender[at] != L'.')
            return std::nullopt;
        ++at;
    }
}

// Gives 1 for a text that is not a whole address. A caller that must tell this from a real number
// uses SenderAddressNumber().
std::uint32_t IpStringToNumber(const std::wstring &sender) { return SenderAddressNumber(sender).value_or(1); }

DEVICE_OPTION_VALUE PictureOption(PictureCommand command, int target, const std::wstring &sender,
                                  const std::wstring &setting)
{
    struct Keys {
        const wchar_t *one, *all, *main, *backup;
    };
    // The command's number is the row index, so the rows must stay in the order of PictureCommand.
    // The input type has no key for main or backup senders; its null entries end at the `if (key)`
    // test below.
    static const Keys table[] = {
        {L"LED_SetBrightColorTempSingle", L"LEDUsbBrightness", L"Zad_M_Bright_Set", L"Zad_S_Bright_Set"},
        {L"LED_SetColorTemperatureSingle", L"LED_SetColorTemperatureAll", L"Zad_M_Temp_Set", L"Zad_S_Temp_Set"},
        {L"LED_SetTestingMode", L"LED_SetTestingModeAll", L"Zad_M_Testing_Set", L"Zad_S_Testing_Set"},
        {L"LED_SetInputTypeSingleSC", L"LED_SetInputType", nullptr, nullptr},
    };
    const Keys &k = table[static_cast<int>(command)];
    // Brightness takes "one sender still to be chosen" as the chosen one;
    // the other commands have no key for it.
    if (target == kOneSender && command == PictureCommand::Brightness)
        target = kChosenSender;
    DEVICE_OPTION_VALUE o;
    const wchar_t *key = nullptr;
    switch (target) {
    case kChosenSender:
        o.oid = k.one;
        o.value = (command == PictureCommand::InputType ? std::to_wstring(IpStringToNumber(sender)) : sender) + L"-" +
                  setting;
        return o;
    case kAllSenders: key = k.all; break;
    case kMainSenders: key = k.main; break;
    case kBackupSenders: key = k.backup; break;
    default: break;
    }
    if (key) {
        o.oid = key;
        o.value = setting;
    }
    return o;
}

bool CompareSenderAddress(const std::wstring &a, const std::wstring &b)
{
    if (a.empty() || b.empty())
        return a.empty() && !b.empty();
    auto tail = [](const std::wstring &s) {
        const std::size_t dot = s.rfind(L'.');
        return dot == std::wstring::npos ? s : s.substr(dot + 1);
    };
    const std::wstring ta = tail(a), tb = tail(b);
    if (ta.empty())
        return !tb.empty();
    if (tb.empty())
        return false;
    return LeadingInt(ta) < LeadingInt(tb);
}

// Cuts the text at its dashes, taking `text` by value because it is used up on the way. With count
// 3, "a-b-c" yields "a" and "b", and at the second dash, number count - 1, the rest "c" is added
// whole. Dashes after that point stay inside the last entry. A text without a dash yields nothing,
// so a single address is handled by the caller.
std::vector<std::wstring> SplitSenderAddresses(int count, std::wstring text)
{
    std::vector<std::wstring> out;
    int i = 0;
    for (std::size_t p = text.find(L'-'); p != std::wstring::npos; p = text.find(L'-')) {
        ++i;
        out.push_back(text.substr(0, p));
        text = text.substr(p + 1);
        if (i == count - 1) {
            out.push_back(text);
            break;
        }
    }
    return out;
}

std::vector<std::wstring> SearchedSenders(const std::wstring &value)
{
    std::vector<std::wstring> found;
    if (value.size() < 4)
        return found;
    const std::wstring rest = value.substr(4);
    const std::size_t dash = rest.find(L'-');
    const int count = dash == std::wstring::npos ? 0 : LeadingInt(rest.substr(0, dash));
    const std::wstring addresses = dash == std::wstring::npos ? std::wstring() : rest.substr(dash + 1);
    if (count == 1)
        found.push_back(addresses);
    else if (count > 1 && !addresses.empty())
        found = SplitSenderAddresses(count, addresses);
    // Equal last numbers keep their order.
    std::stable_sort(found.begin(), found.end(), CompareSenderAddress);
    return found;
}

// A missing or unloadable file and an absent or empty entry give 6000 ms. The error_code form of
// exists() keeps file system errors from throwing.
int SenderSearchTimeoutMs(const std::filesystem::path &configIni)
{
    plexa::os::IniFile ini;
    std::error_code ec;
    if (!std::filesystem::exists(configIni, ec) || !ini.Load(configIni))
        return 6000;
    const std::string v = ini.GetString("COBSENDERAUTOSEARCH", "timeout", "");
    if (v.empty())
        return 6000;
    // std::stoi reads the leading number, so "8000ms" gives 8000. A text that does not start with
    // a number, or one too large for an int, throws and becomes 0. A negative number passes
    // through and is raised to 0 in OnSearch().
    try {
        return std::stoi(v);
    } catch (const std::exception &) {
        return 0;
    }
}

// Pairs of text key and mode value. The value serves twice: it is what the options send and
// receive, and the fallback label if the key has no text. Filling the box and reading it back must
// therefore build the label from the same pair.
const std::vector<std::pair<std::wstring, std::wstring>> &SystemModes()
{
    static const std::vector<std::pair<std::wstring, std::wstring>> modes = {
        {L"IDS_MODE_SYS_M", L"Zad_M_Mode"}, {L"IDS_MODE_SYS_S", L"Zad_S_Mode"}, {L"IDS_MODE_SYS_A", L"Zad_A_Mode"}};
    return modes;
}

} // namespace led

namespace {

// The one shared path, handed out by reference so that SetConfigIniForTest() can assign to it.
// While it is empty, ConfigIni() uses Config.ini beside the executable.
std::filesystem::path &ConfigIniForTest()
{
    static std::filesystem::path file;
    return file;
}

std::filesystem::path ConfigIni()
{
    return ConfigIniForTest().empty() ? plexa::os::ExecutableDir() / "Config.ini" : ConfigIniForTest();
}

// A box that keeps its entries sorted by text.
void AddSorted(CSUIComboBox *box, const QString &text)
{
    int at = 0;
    while (at < box->count() && box->itemText(at) < text)
        ++at;
    box->insertItem(at, text);
}

// Both arrays are indexed by LED_SENDER_INFO::nMSMode: 0 none, 1 main, 2 backup. They must keep
// the same length and order, and RoleText() checks the index against 3.
const wchar_t *kRoleKeys[] = {L"IDS_MODE_MS_NONE", L"IDS_MODE_MS_M", L"IDS_MODE_MS_S"};
const wchar_t *kRoleFallbacks[] = {L"None", L"M", L"S"};

} // namespace

// Takes effect for dialogs made afterwards, because the constructor reads the search time-out
// once.
void CDlgLedY6SetOption::SetConfigIniForTest(std::filesystem::path file) { ConfigIniForTest() = std::move(file); }

// Builds and connects the widgets, then loads the data with waits on the worker, so the
// constructor returns when the opening reads are over. The worker is made in the initialiser list
// for that reason, and the wall is copied so that the dialog does not depend on the caller's
// object.
CDlgLedY6SetOption::CDlgLedY6SetOption(const std::wstring &wallId, const std::wstring &deviceId,
                                       const WALL_RESOURCE &wall, QWidget *parent)
    : QDialog(parent), m_wallId(wallId), m_deviceId(deviceId), m_wall(std::make_shared<WALL_RESOURCE>(wall)),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"LedY6Options"))
{
    // Dark like the client's other windows: a plain dialog takes the desktop's light colours.
    ui::ApplyDarkLook(this);
    // Reads go to the wall's first unit and settings to m_deviceId. Without units m_firstUnit
    // stays empty.
    if (!m_wall->lsp.empty())
        m_firstUnit = m_wall->lsp.front().oid;
    setWindowTitle(QText(L"IDD_DIALOG_LEDY6NET_OPTION", L"Network sending boxes"));
    // Sender parameters.
    auto *params = new QGroupBox(QText(L"IDC_ZAD_PARAM_AJUST1", L"Sender parameters"), this);
    auto *p = new QGridLayout(params);
    p->addWidget(new QLabel(QText(L"IDC_STATIC_SENDERLIST1", L"Sender"), params), 0, 0);
    m_senders = new CSUIComboBox(params);
    m_senders->setObjectName(QStringLiteral("senders"));
    p->addWidget(m_senders, 0, 1);
    auto *targets = new QHBoxLayout;
    m_single = new QRadioButton(QText(L"IDC_RADIO_SINGLE", L"One"), params);
    m_all = new QRadioButton(QText(L"IDC_RADIO_ALL", L"All"), params);
    m_main = new QRadioButton(QText(L"IDC_RADIO_MAIN", L"Main"), params);
    m_backup = new QRadioButton(QText(L"IDC_RADIO_SLAVE", L"Backup"), params);
    // The four buttons share one parent, which makes them exclusive among themselves in Qt.
    // OnSenderChosen() has to switch this off for a moment.
    for (QRadioButton *r : {m_single, m_all, m_main, m_backup})
        targets->addWidget(r);
    p->addLayout(targets, 0, 2, 1, 2);
    auto slider = [&](int row, const wchar_t *key, const wchar_t *fallback, int low, int high, CSUISlider *&s,
                      QLineEdit *&text) {
        p->addWidget(new QLabel(QText(key, fallback), params), row, 0);
        s = new CSUISlider(params);
        s->setOrientation(Qt::Horizontal);
        s->setRange(low, high);
        p->addWidget(s, row, 1, 1, 2);
        text = new QLineEdit(params);
        text->setReadOnly(true);
        p->addWidget(text, row, 3);
    };
    slider(1, L"IDC_STATIC_BRIGHTNESS1", L"Brightness", 0, 100, m_bright, m_brightText);
    slider(2, L"IDC_STATIC_KTEMPSET1", L"Colour temperature", 2000, 10000, m_temp, m_tempText);
    p->addWidget(new QLabel(QText(L"IDC_STATIC_TESTINGE_SET1", L"Test pattern"), params), 3, 0);
    m_patterns = new CSUIComboBox(params);
    m_patterns->setObjectName(QStringLiteral("patterns"));
    p->addWidget(m_patterns, 3, 1, 1, 3);
    p->addWidget(new QLabel(QText(L"IDC_STATIC_KTEMPSET", L"Light mode"), params), 4, 0);
    m_modes = new CSUIComboBox(params);
    p->addWidget(m_modes, 4, 1, 1, 3);
    p->addWidget(new QLabel(QText(L"IDC_STATIC_COLORTEMPERATURE_VALUE", L"Custom value"), params), 5, 0);
    m_custom = new QLineEdit(params);
    p->addWidget(m_custom, 5, 1);
    m_customSet = new QPushButton(QText(L"IDC_BUTTON_SAVE_TEMPDATA", L"Set"), params);
    p->addWidget(m_customSet, 5, 2);
    auto *saveAll = new QPushButton(QText(L"IDC_BUTTON_SAVECOBPARAM", L"Keep all parameters"), params);
    p->addWidget(saveAll, 5, 3);
    auto *search = new QPushButton(QText(L"IDC_BUTTON_GETSENDERLIST", L"Search senders"), params);
    auto *manual = new QPushButton(QText(L"IDC_BUTTON_GETSENDERLIST_MANUAL", L"Enter senders"), params);
    p->addWidget(search, 6, 1);
    p->addWidget(manual, 6, 2);
    // The input type: its switch, read button, size labels and edits are
    // hidden, as the dialog has them; the type text shows what a read found.
    auto *inputRow = new QHBoxLayout;
    auto *inputSwitch = new QLabel(QText(L"IDC_STATIC_INPUT_SWITCH1", L"Input type"), params);
    auto *dvi = new QPushButton(QText(L"IDC_BUTTON_DVI_SET1", L"DVI"), params);
    auto *hdmi = new QPushButton(QText(L"IDC_BUTTON_HDMI_SET1", L"HDMI"), params);
    m_inputRead = new QPushButton(QText(L"IDC_BUTTON_SIGANLI_GETHW1", L"Read"), params);
    auto *widthLabel = new QLabel(QText(L"IDC_STATIC_INPUT_WIDTH1", L"Width"), params);
    auto *heightLabel = new QLabel(QText(L"IDC_STATIC_INPUT_HEIGHT1", L"Height"), params);
    m_inputWidth = new QLineEdit(params);
    m_inputHeight = new QLineEdit(params);
    const std::pair<QWidget *, int> hiddenInputs[] = {{inputSwitch, 5213}, {dvi, 5214},          {hdmi, 5215},
                                                      {m_inputRead, 5212}, {widthLabel, 5208},   {m_inputWidth, 5209},
                                                      {heightLabel, 5210}, {m_inputHeight, 5211}};
    // Hidden explicitly, so showing the dialog does not bring them back. The widgets still exist
    // and stay connected: the slots can be triggered and OnReadInputType() can write into the size
    // fields.
    for (const auto &[w, id] : hiddenInputs) {
        ui::SetCtrlId(w, id);
        inputRow->addWidget(w);
        w->hide();
    }
    m_inputWidth->setReadOnly(true);
    m_inputHeight->setReadOnly(true);
    m_inputType = new QLabel(params);
    ui::SetCtrlId(m_inputType, 5110);
    inputRow->addWidget(m_inputType, 1);
    p->addLayout(inputRow, 7, 0, 1, 4);
    connect(dvi, &QPushButton::clicked, this, [this] { OnInputType(true); });
    connect(hdmi, &QPushButton::clicked, this, [this] { OnInputType(false); });
    connect(m_inputRead, &QPushButton::clicked, this, &CDlgLedY6SetOption::OnReadInputType);
    // Main/backup assignment.
    auto *assign = new QGroupBox(QText(L"IDC_STATIC_MSMODE_OPTION", L"Main and backup senders"), this);
    auto *a = new QVBoxLayout(assign);
    m_list = new CSUIListCtrl(assign);
    m_list->setObjectName(QStringLiteral("senderList"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    a->addWidget(m_list);
    auto *assignButtons = new QHBoxLayout;
    auto *save = new QPushButton(QText(L"IDC_BUTTON_SAVEDATA1", L"Save"), assign);
    auto *clear = new QPushButton(QText(L"IDC_BUTTON_CLEARDATA1", L"Clear"), assign);
    assignButtons->addWidget(save);
    assignButtons->addWidget(clear);
    a->addLayout(assignButtons);
    auto *sys = new QGroupBox(QText(L"IDC_STATIC_ZAD_MSSYS_SWITCH", L"System switch"), this);
    auto *sl = new QHBoxLayout(sys);
    sl->addWidget(new QLabel(QText(L"IDC_STATIC_MSSYSTEM_SWITCH", L"System"), sys));
    m_switch = new CSUIComboBox(sys);
    m_switch->setObjectName(QStringLiteral("systemSwitch"));
    sl->addWidget(m_switch);
    auto *layout = new QHBoxLayout(this);
    auto *right = new QVBoxLayout;
    right->addWidget(assign);
    right->addWidget(sys);
    layout->addWidget(params);
    layout->addLayout(right);
    SetCustomEnabled(false);

    connect(m_single, &QRadioButton::clicked, this, [this] { OnTarget(led::kOneSender); });
    connect(m_all, &QRadioButton::clicked, this, [this] { OnTarget(led::kAllSenders); });
    connect(m_main, &QRadioButton::clicked, this, [this] { OnTarget(led::kMainSenders); });
    connect(m_backup, &QRadioButton::clicked, this, [this] { OnTarget(led::kBackupSenders); });
    connect(m_senders, QOverload<int>::of(&QComboBox::activated), this, &CDlgLedY6SetOption::OnSenderChosen);
    connect(m_bright, &QSlider::sliderReleased, this, &CDlgLedY6SetOption::OnBrightnessReleased);
    connect(m_temp, &QSlider::sliderReleased, this, &CDlgLedY6SetOption::OnColorTempReleased);
    // sliderMoved comes while the user drags, not from a plain setValue(). Code that moves a
    // slider must therefore set the text beside it as well, as the opening and
    // QueryRealTimeBright() do.
    connect(m_bright, &QSlider::sliderMoved, this, [this](int v) { m_brightText->setText(QString::number(v)); });
    connect(m_temp, &QSlider::sliderMoved, this, [this](int v) { m_tempText->setText(QString::number(v)); });
    connect(m_patterns, QOverload<int>::of(&QComboBox::activated), this, &CDlgLedY6SetOption::OnPatternChanged);
    connect(m_modes, QOverload<int>::of(&QComboBox::activated), this, &CDlgLedY6SetOption::OnModeChanged);
    connect(m_customSet, &QPushButton::clicked, this, &CDlgLedY6SetOption::OnCustomSet);
    connect(saveAll, &QPushButton::clicked, this, &CDlgLedY6SetOption::OnSaveAllParams);
    connect(search, &QPushButton::clicked, this, &CDlgLedY6SetOption::OnSearch);
    connect(manual, &QPushButton::clicked, this, &CDlgLedY6SetOption::OnManualSenders);
    connect(save, &QPushButton::clicked, this, &CDlgLedY6SetOption::OnSaveAssignment);
    connect(clear, &QPushButton::clicked, this, &CDlgLedY6SetOption::OnClearAssignment);
    connect(m_switch, QOverload<int>::of(&QComboBox::activated), this, &CDlgLedY6SetOption::OnSystemSwitch);

    // Opening: the walls of the system, the search time-out, the light
    // modes, the sender list, the system switch, the test patterns, the
    // remembered values, the senders of this wall.
    if (auto walls = options::AwaitOnWorker<TVK_RESOURCE_LIST>(*m_worker, this, this, [] {
            TVK_RESOURCE_LIST out;
            std::wstring end;
            const TVK_RES_TYPE type = RT_WALL;
            EnumResourceByTypeSTL(&type, out, false, 3000, end);
            return out;
        }))
        m_walls = std::move(*walls);
    // Read once and kept for each search of this dialog.
    m_searchTimeoutMs = led::SenderSearchTimeoutMs(ConfigIni());
    QueryColorTempInfo();
    const int w = 80;
    m_list->InsertColumn(0, Text(L"IDS_SENDERNAME_STR", L"Sender").c_str(), ui::LVCFMT_LEFT, w);
    m_list->InsertColumn(1, Text(L"IDS_SENDERINDEX_STR", L"Address").c_str(), ui::LVCFMT_LEFT, w);
    m_list->InsertColumn(2, Text(L"IDS_SENDERMODE_STR", L"Role").c_str(), ui::LVCFMT_LEFT, w);
    m_list->InsertColumn(3, Text(L"IDS_STR_SENDER_WALLNAME", L"Wall").c_str(), ui::LVCFMT_LEFT, 2 * w);
    for (int c = 1; c <= 3; ++c)
        m_list->SetColumnWidthScale(c, c == 3 ? 2 * w : w, 3);
    // The roles and wall names are edited in the list itself as texts. OnSaveAssignment() compares
    // with the same RoleText() results and wall names to get back to mode numbers and wall ids.
    auto *roles = new CSUIInplaceCombo();
    for (int i = 0; i < 3; ++i)
        roles->AddOption(RoleText(i).c_str());
    m_list->SetColInplaceEdit(2, roles);
    auto *wallNames = new CSUIInplaceCombo();
    for (const auto &wr : m_walls)
        if (wr)
            wallNames->AddOption(wr->name.c_str());
    m_list->SetColInplaceEdit(3, wallNames);
    // The order matters: ShowRecords() needs the records and, for the wall names, m_walls loaded
    // above, and the sender box below is filled from the records it has sorted.
    LoadSenderList();
    ShowRecords();
    LoadSystemSwitch();
    for (const auto &pattern : led::TestPatterns())
        AddSorted(m_patterns, QString::fromStdWString(led::TestPatternText(pattern.second)));
    m_patterns->setCurrentIndex(-1);
    if (const auto last = led::LoadRememberedBrightKTemp(*m_worker, this, m_wallId)) {
        // The texts are shown as stored, while setValue() clamps to the slider's range: a stored
        // temperature of 1500 would put the slider at 2000 and leave "1500" in the field.
        m_brightText->setText(QString::fromStdWString(last->strBright));
        m_bright->setValue(led::LeadingInt(last->strBright));
        m_tempText->setText(QString::fromStdWString(last->strKTemp));
        m_temp->setValue(led::LeadingInt(last->strKTemp));
    }
    m_senders->clear();
    for (const led::LED_SENDER_INFO &r : m_records)
        if (r.WallID == m_wallId) // exactly this wall's id
            AddSorted(m_senders, QString::fromStdWString(r.senderIP));
    // Inserting into an empty box selects the first entry. Taken back, ChosenSender() reports none
    // until one is picked.
    m_senders->setCurrentIndex(-1);
    m_all->setChecked(true);
    // setChecked() does not emit clicked, so the target and the state of the sender box are set by
    // a direct call.
    OnTarget(led::kAllSenders);
}

// Stopped here while the members still exist, with 3000 ms as the limit passed for it.
CDlgLedY6SetOption::~CDlgLedY6SetOption() { m_worker->Stop(std::chrono::milliseconds(3000)); }

// Saves before QDialog::done() hides the window, and not for a dialog that is already hidden. The
// two read-only texts are stored, not the slider positions, so a text that was loaded and left
// untouched is written back unchanged.
void CDlgLedY6SetOption::done(int result)
{
    if (isVisible()) {
        led::LED_BRIGHT_KTEMP last;
        last.strBright = m_brightText->text().toStdWString();
        last.strKTemp = m_tempText->text().toStdWString();
        led::SaveRememberedBrightKTemp(*m_worker, this, m_wallId, last);
    }
    QDialog::done(result);
}

void CDlgLedY6SetOption::SetCustomEnabled(bool on)
{
    m_custom->setEnabled(on);
    m_customSet->setEnabled(on);
}

// A mode outside 0..2, such as the -1 that OnSaveAssignment() uses for an unknown role, shows as
// an empty text.
std::wstring CDlgLedY6SetOption::RoleText(int mode) const
{
    return mode >= 0 && mode < 3 ? Text(kRoleKeys[mode], kRoleFallbacks[mode]) : std::wstring();
}

// The id is compared without case and the first match wins. An id that is not among the loaded
// walls gives an empty name.
std::wstring CDlgLedY6SetOption::WallName(const std::wstring &id) const
{
    for (const auto &w : m_walls)
        if (w && IsSameTextNoCase(w->oid, id))
            return w->name;
    return {};
}

// ---- Send target and sender ------------------------------------------------------------------------

void CDlgLedY6SetOption::OnTarget(int target)
{
    // "One" opens the sender box but names no sender yet; picking one there moves the target on
    // from kOneSender to kChosenSender. The group targets lock the box.
    m_target = target;
    m_senders->setEnabled(target == led::kOneSender);
}

// Runs when the user picks an entry, not when code selects one. The chosen sender's values are
// read and the target then becomes this sender, which SendPicture() checks again at sending time.
void CDlgLedY6SetOption::OnSenderChosen()
{
    for (QRadioButton *r : {m_all, m_main, m_backup}) {
        // A checked button of an exclusive group cannot be unchecked from code, so the
        // exclusiveness is lifted around setChecked(false) and then restored.
        r->setAutoExclusive(false);
        r->setChecked(false);
        r->setAutoExclusive(true);
    }
    QueryRealTimeBright();
    m_target = led::kChosenSender;
}

void CDlgLedY6SetOption::NoSender()
{
    CanvasPrompts::Instance().MessageBox(this, Text(L"IDS_NOSELECTSENDER_WARNNING_STR", L"No sender is chosen."), L"",
                                         ui::MB_OK);
}

bool CDlgLedY6SetOption::ChosenSender(std::wstring &sender)
{
    // The index is tested as well, so a box without a selection yields an empty sender whatever
    // text it holds.
    sender = m_senders->currentIndex() < 0 ? std::wstring() : m_senders->currentText().toStdWString();
    return !sender.empty();
}

void CDlgLedY6SetOption::SendPicture(led::PictureCommand command, const std::wstring &setting)
{
    std::wstring sender;
    // This condition mirrors PictureOption(), which treats brightness for kOneSender as meant for
    // the chosen sender; the two must change together. For the group targets `sender` stays empty,
    // as the option does not use it.
    const bool oneSender = m_target == led::kChosenSender ||
                           (m_target == led::kOneSender && command == led::PictureCommand::Brightness);
    if (oneSender && !ChosenSender(sender)) {
        NoSender();
        return;
    }
    led::SendLedOption(*m_worker, this, m_wallId, m_deviceId, led::PictureOption(command, m_target, sender, setting),
                       led::kLedAnswerWaitMs);
}

// ---- Picture commands ------------------------------------------------------------------------------

void CDlgLedY6SetOption::OnBrightnessReleased()
{
    // Sent at the end of a drag, so moving the slider does not send one command per step.
    SendPicture(led::PictureCommand::Brightness, std::to_wstring(m_bright->value()));
}

void CDlgLedY6SetOption::OnColorTempReleased()
{
    SendPicture(led::PictureCommand::ColorTemp, std::to_wstring(m_temp->value()));
}

void CDlgLedY6SetOption::OnPatternChanged()
{
    // The box is sorted by text, so the code is found from the text and not from the index.
    const std::wstring text = m_patterns->currentText().toStdWString();
    if (!text.empty())
        SendPicture(led::PictureCommand::TestPattern, led::TestPatternCode(text));
}

void CDlgLedY6SetOption::OnModeChanged()
{
    if (m_modes->currentIndex() < 0) {
        NoSender();
        return;
    }
    // The mode's value text goes out under the same key as the temperature slider, while the field
    // shows just its leading number. The field can be edited only in the custom mode.
    bool isCustom = false;
    const std::wstring value = m_lightModes.ValueOf(m_modes, isCustom);
    SetCustomEnabled(isCustom);
    m_custom->setText(QString::number(led::LeadingInt(value)));
    SendPicture(led::PictureCommand::ColorTemp, value);
}

void CDlgLedY6SetOption::OnCustomSet()
{
    // 2000 and 10000 are also the ends of the temperature slider.
    const auto accepted = m_lightModes.TypedCustom(this, m_modes, m_custom, {2000, 10000});
    if (!accepted)
        return;
    const std::wstring typed = *accepted;
    // The sender is checked before anything is sent.
    std::wstring sender;
    // SendPicture() makes this test too, but by then the custom value would already be on its way.
    // Testing here keeps a refused command from sending half of the pair.
    if (m_target == led::kChosenSender && !ChosenSender(sender)) {
        NoSender();
        return;
    }
    // The custom value is stored with its own option first, then sent as the colour temperature to
    // the current target. The second goes out whatever the first returned.
    m_lightModes.SetCustomValue(typed);
    DEVICE_OPTION_VALUE custom;
    custom.oid = L"LED_SetCustomData";
    custom.value = typed;
    led::SendLedOption(*m_worker, this, m_wallId, m_deviceId, custom, led::kLedAnswerWaitMs);
    SendPicture(led::PictureCommand::ColorTemp, typed);
}

void CDlgLedY6SetOption::OnSaveAllParams()
{
    // Carries no value and no sender: it goes to the device whatever target is selected.
    DEVICE_OPTION_VALUE keep;
    keep.oid = L"LED_Save_All_Param";
    led::SendLedOption(*m_worker, this, m_wallId, m_deviceId, keep, led::kLedAnswerWaitMs);
}

void CDlgLedY6SetOption::OnInputType(bool dvi)
{
    // The codes sent are not those read back: here "1" is DVI and "0" HDMI, while
    // OnReadInputType() gets 1 for DVI, 2 for HDMI and 0 for no signal.
    SendPicture(led::PictureCommand::InputType, dvi ? L"1" : L"0");
}

void CDlgLedY6SetOption::OnReadInputType()
{
    // Reading needs a picked sender whatever the target is, and its address goes out as a number,
    // as in the command that sets the type.
    std::wstring sender;
    if (!ChosenSender(sender)) {
        NoSender();
        return;
    }
    const auto devices = led::ReadLedOptions(*m_worker, this, m_wallId, m_firstUnit,
                                             {L"LED_GetInputType", std::to_wstring(led::IpStringToNumber(sender))},
                                             led::kLedAnswerWaitMs);
    if (!devices)
        return;
    const auto value = led::AnswerOf(*devices, L"LED_GetInputType");
    if (!value)
        return;
    int type = 0, width = 0, height = 0;
    // "1-1920-1080" gives type 1, width 1920 and height 1080. A minus sign may follow the
    // separating dash, so "-1--1--1" reads as three times -1, the form the error case below looks
    // for.
    if (std::swscanf(value->c_str(), L"%d-%d-%d", &type, &width, &height) != 3)
        return; // no "type-width-height": nothing to show
    const auto say = [this](const wchar_t *key, const wchar_t *fallback) {
        CanvasPrompts::Instance().MessageBox(this, Text(key, fallback), L"", ui::MB_OK | ui::MB_ICONWARNING);
    };
    // The sizes choose the message and the type chooses the label, independently of each other. A
    // mixed pair such as 0 and 1080 shows no message and leaves the size fields as they were.
    if (width == -1 && height == -1) {
        say(L"IDS_SENDERINPUT_TYPE_ERROR", L"The input type cannot be read.");
    } else if (width == 0 && height == 0) {
        say(L"IDS_SENDERINPUT_TYPE_NOSIGANL", L"No input signal.");
    } else if (width > 0 && height > 0) {
        m_inputWidth->setText(QString::number(width));
        m_inputHeight->setText(QString::number(height));
    }
    static const std::pair<int, std::pair<const wchar_t *, const wchar_t *>> kTypeTexts[] = {
        {-1, {L"IDS_SENDERINPUT_TYPE_ERROR", L"The input type cannot be read."}},
        {0, {L"IDS_SENDERINPUT_TYPE_NOSIGANL", L"No input signal."}},
        {1, {L"IDS_SENDERINPUT_TYPE_DVI", L"DVI"}},
        {2, {L"IDS_SENDERINPUT_TYPE_HDMI", L"HDMI"}},
    };
    // A code that is not in the table leaves the label with its earlier text.
    for (const auto &[code, text] : kTypeTexts)
        if (code == type)
            m_inputType->setText(QString::fromStdWString(Text(text.first, text.second)));
}

void CDlgLedY6SetOption::QueryColorTempInfo()
{
    // The opening's read: a failure shows nothing and leaves the box empty.
    struct Answer {
        std::list<DEVICE_OPTION_ITEM> devices;
    };
    const auto a = options::AwaitOnWorker<Answer>(*m_worker, this, this, [wall = m_wallId, unit = m_firstUnit] {
        Answer out;
        std::wstring end;
        GetDeviceOption(wall, unit, RT_CUBE, L"", {L"LED_GetColorTempInfo"}, out.devices, end, led::kLedAnswerWaitMs,
                        nullptr);
        return out;
    });
    if (!a || a->devices.empty())
        return;
    // Only the first reply group is read.
    const std::list<DEVICE_OPTION_ITEM> first{a->devices.front()};
    // AnswerOf() takes a list, hence the copy of one group. front() is valid because an empty
    // answer has returned above.
    const auto value = led::AnswerOf(first, L"LED_GetColorTempInfo");
    if (!value)
        return;
    std::optional<std::wstring> custom;
    // The custom field opens when Fill() succeeds and also hands back a custom value; an empty one
    // blanks the field.
    if (m_lightModes.Fill(*value, m_modes, custom) && custom) {
        m_custom->setText(custom->empty() ? QString() : QString::number(led::LeadingInt(*custom)));
        SetCustomEnabled(true);
    }
}

// Moves both sliders to what the chosen sender reports. Without a chosen sender it returns
// silently, since its callers act on the box and not on a command; a missing answer leaves the
// sliders alone.
void CDlgLedY6SetOption::QueryRealTimeBright()
{
    std::wstring sender;
    if (!ChosenSender(sender))
        return;
    const auto devices =
        led::ReadLedOptions(*m_worker, this, m_wallId, m_firstUnit, {L"LED_GetRealTimeBright", sender},
                            led::kLedAnswerWaitMs);
    if (!devices)
        return;
    const auto value = led::AnswerOf(*devices, L"LED_GetRealTimeBright");
    if (!value)
        return;
    // "60-6500" gives brightness 60 and temperature 6500. Without a dash the whole text is the
    // brightness, as substr(0, npos) takes everything, and the temperature stays. The fields are
    // filled from the sliders after clamping, so a temperature of 1500 shows as 2000.
    const std::size_t dash = value->find(L'-');
    m_bright->setValue(led::LeadingInt(value->substr(0, dash)));
    m_brightText->setText(QString::number(m_bright->value()));
    if (dash != std::wstring::npos) {
        m_temp->setValue(led::LeadingInt(value->substr(dash + 1)));
        m_tempText->setText(QString::number(m_temp->value()));
    }
}

// ---- Senders ------------------------------------------------------------------------------------------

void CDlgLedY6SetOption::LoadSenderList()
{
    // Two levels of optional: the outer one is empty if the wait brought no result, the inner one
    // if the load failed. In both cases m_records is kept.
    const auto items = options::AwaitOnWorker<std::optional<std::list<USER_CUSTOM_DATA>>>(*m_worker, this, this, [] {
        std::list<USER_CUSTOM_DATA> got;
        const std::uint64_t r = LoadCustomData(led::kCustomDataSection, {led::kSenderListKey}, &got, true, 3000, nullptr);
        return options::StatusOf(r) == 0 ? std::optional<std::list<USER_CUSTOM_DATA>>(std::move(got)) : std::nullopt;
    });
    if (!items || !*items)
        return;
    // Cleared first because LoadSenderInfoList() leaves the list as it was when the text does not
    // parse, and old records would then pass for loaded ones.
    m_records.clear();
    for (const USER_CUSTOM_DATA &item : **items)
        if (IsSameTextNoCase(item.oid, led::kSenderListKey)) {
            led::LoadSenderInfoList(item.data, m_records);
            break;
        }
}

// Sorts m_records itself and not just the view, so that record and row order agree. The names
// "Sender 1", "Sender 2" come from the row and are not stored.
void CDlgLedY6SetOption::ShowRecords()
{
    m_list->DeleteAllItems();
    // std::stable_sort needs random access, which std::list does not offer, so the records are
    // sorted in a vector and copied back.
    std::vector<led::LED_SENDER_INFO> sorted(m_records.begin(), m_records.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
        return led::CompareSenderAddress(a.senderIP, b.senderIP);
    });
    m_records.assign(sorted.begin(), sorted.end());
    int row = 0;
    for (const led::LED_SENDER_INFO &r : m_records) {
        m_list->InsertItem(row, (L"Sender " + std::to_wstring(row + 1)).c_str());
        m_list->SetItemText(row, 1, r.senderIP.c_str());
        m_list->SetItemText(row, 2, RoleText(r.nMSMode).c_str());
        m_list->SetItemText(row, 3, WallName(r.WallID).c_str());
        ++row;
    }
}

// Adds the addresses to the sender box and, while there are no records, shows them in the list
// too. The box is not cleared here: OnSearch() does that beforehand, while typed addresses join
// what the box already holds. An empty vector changes nothing.
void CDlgLedY6SetOption::TakeSenders(const std::vector<std::wstring> &addresses)
{
    if (addresses.empty())
        return;
    for (const std::wstring &a : addresses)
        AddSorted(m_senders, QString::fromStdWString(a));
    // Selecting from code does not emit activated, so OnSenderChosen() does not run and m_target
    // stays; the first sender's values are read by a direct call.
    m_senders->setCurrentIndex(0);
    QueryRealTimeBright();
    if (!m_records.empty())
        return;
    // Without stored records the list shows the senders found, in text order.
    m_list->DeleteAllItems();
    // The set drops repeated addresses from the list, while the sender box shows each one it was
    // given. Rows start with role "none" and no wall, and m_records stays empty until the
    // assignment is saved.
    const std::set<std::wstring> distinct(addresses.begin(), addresses.end());
    int row = 0;
    for (const std::wstring &a : distinct) {
        m_list->InsertItem(row, (L"Sender " + std::to_wstring(row + 1)).c_str());
        m_list->SetItemText(row, 1, a.c_str());
        m_list->SetItemText(row, 2, RoleText(0).c_str());
        ++row;
    }
}

void CDlgLedY6SetOption::OnSearch()
{
    // The worker owns what it writes until its end flag is set; the window
    // below stays until then, and only then is the result taken and a
    // failure shown.
    struct Slot {
        std::uint64_t result = 0;
        std::list<DEVICE_OPTION_ITEM> devices;
        std::list<OPERATION_ERROR_INFO> details;
        std::atomic<bool> ended{false};
    };
    // Shared by this method, the job and the progress window's test, so the slot lives as long as
    // one of them needs it, even if the dialog goes away first.
    auto slot = std::make_shared<Slot>();
    // Cleared before the search starts, so the box stays empty if the search fails or finds
    // nothing.
    m_senders->clear();
    // The time-out is raised to at least 0 before the cast; a negative number would become a huge
    // unsigned one. The error details are fetched in the same job, so the GUI thread does not have
    // to wait for them later.
    const bool posted = m_worker->Post(
        [slot, wall = m_wallId, unit = m_firstUnit, timeout = static_cast<unsigned>(std::max(m_searchTimeoutMs, 0))] {
            std::wstring end;
            slot->result =
                GetDeviceOption(wall, unit, RT_CUBE, L"", {L"LED_GetSendCardCount"}, slot->devices, end, timeout, nullptr);
            if (options::StatusOf(slot->result) != 0 && !end.empty())
                GetErrorInfoSTL(end, slot->details, 3000, nullptr);
            // Must be the job's last write. The release here pairs with the acquire loads below:
            // once the flag reads true, the result, devices and details are complete and visible
            // to the GUI thread.
            slot->ended.store(true, std::memory_order_release);
        });
    if (!posted)
        return;
    // exec() runs an event loop in which the dialog may be deleted, so `self` is tested before a
    // member is used. The flag is tested again because the window may have closed before the job
    // ended.
    QPointer<CDlgLedY6SetOption> self(this);
    {
        CDlgProgress progress([slot] { return slot->ended.load(std::memory_order_acquire); }, this);
        progress.exec();
    }
    if (!self || !slot->ended.load(std::memory_order_acquire))
        return;
    if (options::StatusOf(slot->result) != 0) {
        CanvasPrompts::Instance().ShowDeviceErrors(slot->result, slot->details);
        return;
    }
    std::vector<std::wstring> found;
    for (const DEVICE_OPTION_ITEM &group : slot->devices)
        if (const auto value = led::AnswerOf({group}, L"LED_GetSendCardCount")) {
            const auto part = led::SearchedSenders(*value);
            found.insert(found.end(), part.begin(), part.end());
        }
    // Each group came sorted, but joined groups are not: last numbers 3 and 12 from one and 7 from
    // another need a second sort to give 3, 7, 12.
    std::stable_sort(found.begin(), found.end(), led::CompareSenderAddress);
    TakeSenders(found);
}

void CDlgLedY6SetOption::OnManualSenders()
{
    CSenderConfigDlg dlg(this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // The typed addresses join the senders as found ones do.
    std::vector<std::wstring> typed(dlg.Addresses().begin(), dlg.Addresses().end());
    // Sorted as in OnSearch(), although TakeSenders() orders its box and list by text.
    std::stable_sort(typed.begin(), typed.end(), led::CompareSenderAddress);
    TakeSenders(typed);
}

void CDlgLedY6SetOption::OnSaveAssignment()
{
    // The list on screen is the source: the records are rebuilt from its cells, because edits made
    // in place are held there. They are replaced before the save, so they match the screen even if
    // it fails.
    m_records.clear();
    auto same = [](const std::wstring &a, const std::wstring &b) { return IsSameTextNoCase(a, b); };
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        led::LED_SENDER_INFO r;
        r.senderIP = m_list->GetItemText(row, 1);
        const std::wstring role = m_list->GetItemText(row, 2);
        // Roles come back by their shown text, ignoring case. An empty or unknown text becomes -1,
        // which RoleText() shows as empty again.
        r.nMSMode = same(role, RoleText(2)) ? 2 : same(role, RoleText(1)) ? 1 : same(role, RoleText(0)) ? 0 : -1;
        const std::wstring wallName = m_list->GetItemText(row, 3);
        // The first wall with this name supplies the id. An empty or unknown name leaves WallID
        // empty, and such a record does not appear in a wall's sender box at the next opening.
        if (!wallName.empty())
            for (const auto &w : m_walls)
                if (w && same(w->name, wallName)) {
                    r.WallID = w->oid;
                    break;
                }
        m_records.push_back(r);
    }
    USER_CUSTOM_DATA item;
    item.oid = led::kSenderListKey;
    item.data = led::SaveSenderInfoList(m_records);
    // The job holds its own copy of the item. No result means the wait ended early, and then
    // neither success nor failure is reported.
    const auto saved = options::AwaitOnWorker<std::uint64_t>(
        *m_worker, this, this, [item] { return SaveCustomData(led::kCustomDataSection, {item}, 3000, nullptr); });
    if (!saved)
        return;
    if (options::StatusOf(*saved) == 0)
        CanvasPrompts::Instance().MessageBox(this, Text(L"IDS_STR_ACTION_SUCCEED", L"Done."), L"", ui::MB_OK);
    else
        CanvasPrompts::Instance().ShowError(*saved);
}

void CDlgLedY6SetOption::OnClearAssignment()
{
    // Clears memory and view; the stored document stays as it is until Save is pressed. With no
    // records left, the next search fills the list with the senders it finds.
    m_records.clear();
    m_list->DeleteAllItems();
}

void CDlgLedY6SetOption::LoadSystemSwitch()
{
    // Shows the mode the system reports. Selecting it from code does not emit activated, so
    // opening the dialog does not send a switch.
    m_switch->clear();
    for (const auto &[key, value] : led::SystemModes())
        AddSorted(m_switch, QText(key.c_str(), value.c_str()));
    m_switch->setCurrentIndex(-1);
    const auto reply = options::AwaitOnWorker<std::list<DEVICE_OPTION_VALUE>>(*m_worker, this, this, [] {
        std::list<DEVICE_OPTION_VALUE> out;
        std::wstring end;
        GetSysOption({L"Zad_M_S_Mode"}, out, end, 3000);
        return out;
    });
    if (!reply || reply->empty())
        return;
    // Only the first returned option is read, compared without case. A value outside the table
    // leaves the box blank.
    for (const auto &[key, value] : led::SystemModes())
        if (IsSameTextNoCase(reply->front().value, value)) {
            m_switch->setCurrentIndex(m_switch->findText(QText(key.c_str(), value.c_str())));
            return;
        }
}

void CDlgLedY6SetOption::OnSystemSwitch()
{
    const QString text = m_switch->currentText();
    if (text.isEmpty())
        return;
    // The box is sorted by label, so the value is found by building the labels again from
    // SystemModes(). No match means nothing is sent.
    std::wstring value;
    for (const auto &[key, v] : led::SystemModes())
        if (QText(key.c_str(), v.c_str()) == text)
            value = v;
    if (value.empty())
        return;
    DEVICE_OPTION_VALUE option;
    option.oid = L"Zad_M_S_Mode";
    option.value = value;
    // The same value goes out twice, first as the system option and then as the device option
    // under another key. The wait is needed so that a refusal is shown before the second one is
    // sent.
    const auto set = options::AwaitOnWorker<std::uint64_t>(*m_worker, this, this, [option] {
        std::wstring end;
        return SetSysOption({option}, end, 3000); // awaited: a refusal is shown below
    });
    if (set && options::StatusOf(*set) != 0)
        CanvasPrompts::Instance().ShowError(*set);
    // The device option goes out whatever the system option's result.
    DEVICE_OPTION_VALUE device;
    device.oid = L"ZAD_MSMode_Set";
    device.value = value;
    led::SendLedOption(*m_worker, this, m_wallId, m_deviceId, device, led::kLedAnswerWaitMs);
}

} // namespace wallview
