// The LED wall configuration dialog.
#include "LedConfigurationDlg.h"

#include "AdjustControls.h"

#include "../canvas/CanvasPrompts.h"
#include "../led/PictureCommands.h"
#include "../options/AwaitWorker.h"
#include "../options/OptionRequests.h"
#include "../options/OptionTexts.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QCheckBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

namespace wallview {

namespace {
using namespace ledadj;
using options::QText;
using options::Text;

std::mutex g_sourceLock;
CLEDConfigurationDlg::PortSource g_source;

// The serial ports the master reaches: those of its serial relay at
// 127.0.0.1 and those its sending-box library drives directly, as the
// master names them. The host program's list is not asked: with no answer
// it offers "COM1" to "COM32", ports that need not exist, and a wall wired
// to one of them would switch nothing.
std::list<std::wstring> MasterSerialPorts()
{
    std::list<std::wstring> ports;
    std::wstring end;
    (void)EnumComPortList(&ports, L"127.0.0.1", 3000, &end); // a refusal lists no port, which is said
    return ports;
}

void Numbers(CSUIComboBox *box, int from, int to)
{
    for (int i = from; i <= to; ++i)
        box->addItem(QString::number(i), i);
}

int Data(const CSUIComboBox *box) { return box->currentIndex() < 0 ? 0 : box->currentData().toInt(); }

std::wstring SwitchText(const std::list<std::int32_t> &codes)
{
    std::wstring out;
    for (const std::int32_t c : codes)
        out += std::to_wstring(c) + L",";
    return out;
}
} // namespace

void CLEDConfigurationDlg::ReplacePortSource(PortSource source)
{
    std::lock_guard lock(g_sourceLock);
    g_source = std::move(source);
}

CLEDConfigurationDlg::CLEDConfigurationDlg(const std::wstring &wallId, const std::wstring &deviceId,
                                           LedWallConfig config, const std::wstring &displayModel, QWidget *parent)
    : QDialog(parent), m_wallId(wallId), m_deviceId(deviceId), m_displayModel(displayModel),
      m_config(std::move(config)), m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"LedConfiguration"))
{
    setWindowTitle(QText(L"IDD_DIALOG_LEDCONFIGURATION", L"LED wall configuration"));
    ledadj::ApplyDarkLook(this);
    auto *layout = new QVBoxLayout(this);
    auto *modes = new QHBoxLayout;
    m_wallMode = new QRadioButton(QText(L"IDC_WALL_SETTING_CFG", L"Display wall configuration"), this);
    m_switchMode = new QRadioButton(QText(L"IDC_WALL_POWER_CONF", L"Switch configuration"), this);
    m_efficient = new QCheckBox(QText(L"IDC_IS_EFFIEIENT_POWER", L"Efficient power management"), this);
    m_powerUnit = new CSUIComboBox(this);
    Numbers(m_powerUnit, 1, 12);
    m_powerUnit->setCurrentIndex(0);
    for (QWidget *w : std::initializer_list<QWidget *>{m_wallMode, m_switchMode, m_efficient, m_powerUnit})
        modes->addWidget(w);
    layout->addLayout(modes);

    auto *line = new QGridLayout;
    line->addWidget(new QLabel(QText(L"IDC_STATIC_COMLIST", L"Serial port"), this), 0, 0);
    m_com = new CSUIComboBox(this);
    line->addWidget(m_com, 0, 1);
    line->addWidget(new QLabel(QText(L"IDC_STATIC_DELAYTIME", L"Delay"), this), 0, 2);
    m_delay = new QLineEdit(this);
    line->addWidget(m_delay, 0, 3);
    line->addWidget(new QLabel(QText(L"IDC_STATIC_LEDCONFIGURATION_SEC", L"ms"), this), 0, 4);
    layout->addLayout(line);
    m_noPorts = new QLabel(this);
    m_noPorts->setWordWrap(true);
    m_noPorts->hide();
    layout->addWidget(m_noPorts);

    auto *conn = new QGroupBox(QText(L"IDC_STATIC_DEVICECONNCFG", L"Device connection"), this);
    auto *c = new QGridLayout(conn);
    m_senderLabel = new QLabel(QText(L"IDC_STATIC_LEDCONFIGURATION_SENDERINDEX", L"Sender"), conn);
    m_sender = new CSUIComboBox(conn);
    Numbers(m_sender, 0, 10);
    m_netPortLabel = new QLabel(QText(L"IDC_STATIC_LEDCONFIGURATION_NETPORT", L"Network port"), conn);
    m_netPort = new CSUIComboBox(conn);
    Numbers(m_netPort, 1, 8);
    c->addWidget(m_senderLabel, 0, 0);
    c->addWidget(m_sender, 0, 1);
    c->addWidget(m_netPortLabel, 0, 2);
    c->addWidget(m_netPort, 0, 3);
    layout->addWidget(conn);

    auto *sw = new QGroupBox(QText(L"IDC_STATIC_LEDCONFIGURATION_SWITCH", L"Power switches"), this);
    auto *s = new QGridLayout(sw);
    for (int i = 0; i < 8; ++i) {
        const std::wstring key = L"IDC_CHECK_LEDCONFIGURATION_POWER" + std::to_wstring(i + 1);
        m_switches[i] = new QCheckBox(QString::fromStdWString(Text(key.c_str(), (L"Switch " + std::to_wstring(i + 1)).c_str())), sw);
        s->addWidget(m_switches[i], i / 4, i % 4);
    }
    m_all = new QCheckBox(QText(L"IDC_CHECK_LEDCONFIGURATION_POWERALL", L"All"), sw);
    s->addWidget(m_all, 2, 0);
    m_broadcast = new QCheckBox(sw); // the broadcast switch: never offered
    m_broadcast->hide();
    layout->addWidget(sw);

    auto *info = new QGroupBox(QText(L"IDC_STATIC_LEDCONFIGURATION_INFO", L"Configuration"), this);
    auto *i = new QVBoxLayout(info);
    m_list = new CSUIListCtrl(info);
    i->addWidget(m_list);
    layout->addWidget(info);
    auto *buttons = new QHBoxLayout;
    auto *del = new QPushButton(QText(L"IDC_BUTTON_LEDCONFIGURATION_DELETE", L"Delete"), this);
    auto *add = new QPushButton(QText(L"IDC_BUTTON_LEDCONFIGURATION_CONTINUE", L"Add"), this);
    auto *save = new QPushButton(QText(L"IDC_BUTTON_LEDCONFIGURATION_SAVEEXIT", L"Save"), this);
    auto *cancel = new QPushButton(QText(L"IDC_BUTTON_LEDCONFIGURATION_CANCEL", L"Cancel"), this);
    for (QPushButton *b : {del, add, save, cancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);

    connect(m_wallMode, &QRadioButton::clicked, this, &CLEDConfigurationDlg::OnWallMode);
    connect(m_switchMode, &QRadioButton::clicked, this, &CLEDConfigurationDlg::OnSwitchMode);
    connect(m_efficient, &QCheckBox::clicked, this, &CLEDConfigurationDlg::OnEfficientPower);
    connect(m_all, &QCheckBox::clicked, this, &CLEDConfigurationDlg::OnTickAll);
    for (CSUIComboBox *b : {m_com, m_sender, m_netPort})
        connect(b, QOverload<int>::of(&QComboBox::activated), this, &CLEDConfigurationDlg::OnCombinationChanged);
    connect(add, &QPushButton::clicked, this, &CLEDConfigurationDlg::OnAdd);
    connect(del, &QPushButton::clicked, this, &CLEDConfigurationDlg::OnDelete);
    connect(save, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(cancel, &QPushButton::clicked, this, &CLEDConfigurationDlg::OnCancel);

    // Start: display-wall mode, the ports, the second sender and network port.
    m_wallMode->setChecked(true);
    PortSource source;
    {
        std::lock_guard lock(g_sourceLock);
        source = g_source;
    }
    if (!source)
        source = MasterSerialPorts;
    if (const auto ports = options::AwaitOnWorker<std::list<std::wstring>>(*m_worker, this, this, source))
        for (const std::wstring &p : *ports)
            m_com->addItem(QString::fromStdWString(p));
    m_com->setCurrentIndex(m_com->count() > 0 ? 0 : -1);
    if (m_com->count() == 0) {
        m_noPorts->setText(QText(L"IDS_STR_LEDCFG_NO_SERIAL_PORT",
                                 L"The master knows no serial port: no serial relay answered at 127.0.0.1 and its "
                                 L"sending-box library drives none directly."));
        m_noPorts->show();
    }
    m_sender->setCurrentIndex(1);
    m_netPort->setCurrentIndex(1);
    const wchar_t *columns[] = {L"IDS_STR_COM", L"IDS_STR_SENDERID", L"IDS_STR_SENDERPORT",
                                L"IDS_STR_SWITCHINDEX", L"IDS_STR_DELAYTIME", L"IDS_STR_SNCOM"};
    const wchar_t *fallbacks[] = {L"Serial port", L"Sender", L"Network port", L"Switches", L"Delay", L"Power unit"};
    // Six equal columns filling the list, each at least as wide as the
    // longest caption (the header centres a caption and cuts both its ends).
    int widest = 0;
    const QFontMetrics captions(m_list->header()->font());
    for (int col = 0; col < 6; ++col) {
        const std::wstring caption = Text(columns[col], fallbacks[col]);
        m_list->InsertColumn(col, caption.c_str(), ui::LVCFMT_LEFT, 100);
        m_list->SetColumnWidthScale(col, 100, 1);
        widest = std::max(widest, captions.horizontalAdvance(QString::fromStdWString(caption)));
    }
    m_list->setMinimumWidth(6 * (widest + 16) + 2 * m_list->frameWidth() + 4);
    m_delay->setText(QStringLiteral("1000"));
    m_list->DeleteAllItems();
    for (const LED_COM_CONFIG &entry : m_config)
        AddRows(entry);
    ApplyEnabling();
    m_powerUnit->hide();
}

CLEDConfigurationDlg::~CLEDConfigurationDlg() { m_worker->Stop(std::chrono::milliseconds(3000)); }

void CLEDConfigurationDlg::Say(const std::wstring &text)
{
    CanvasPrompts::Instance().MessageBox(this, text, L"", ui::MB_OK);
}

void CLEDConfigurationDlg::AddRows(const LED_COM_CONFIG &entry)
{
    // Each row of one entry goes where the one before it went: an entry's
    // rows show last network port first.
    int at = m_list->GetItemCount();
    for (const LED_SENDER_CONFIG &sender : entry.senders)
        for (const LED_PORT_CONFIG &port : sender.ports) {
            const int row = m_list->InsertItem(at, entry.Com.c_str());
            m_list->SetItemText(row, 1, std::to_wstring(sender.SenderID).c_str());
            m_list->SetItemText(row, 2, std::to_wstring(port.NetPort).c_str());
            m_list->SetItemText(row, 3, SwitchText(port.Switch).c_str());
            m_list->SetItemText(row, 4, std::to_wstring(entry.DelayTime).c_str());
            m_list->SetItemText(row, 5, std::to_wstring(port.SN).c_str());
            at = row;
        }
}

void CLEDConfigurationDlg::ApplyEnabling()
{
    for (int i = 0; i < 5; ++i)
        m_switches[i]->setEnabled(m_switchModeOn);
    m_all->setEnabled(m_switchModeOn);
    for (int i = 5; i < 8; ++i)
        m_switches[i]->setEnabled(m_switchModeOn && !m_efficientOn);
    for (QWidget *w : std::initializer_list<QWidget *>{m_senderLabel, m_sender, m_netPortLabel, m_netPort})
        w->setEnabled(!m_efficientOn);
    m_sender->setCurrentIndex(m_efficientOn ? 0 : 1);
    m_netPort->setCurrentIndex(m_efficientOn ? 0 : 1);
    m_efficient->setVisible(m_switchModeOn);
    m_broadcast->hide();
}

void CLEDConfigurationDlg::UntickSwitches()
{
    for (QCheckBox *b : m_switches)
        b->setChecked(false);
}

void CLEDConfigurationDlg::OnWallMode()
{
    m_wallMode->setChecked(true);
    m_switchModeOn = false;
    m_efficient->setChecked(false);
    m_efficientOn = false;
    ApplyEnabling();
    m_powerUnit->hide();
}

void CLEDConfigurationDlg::OnSwitchMode()
{
    m_switchMode->setChecked(true);
    m_switchModeOn = true;
    ApplyEnabling();
}

void CLEDConfigurationDlg::OnEfficientPower()
{
    m_efficientOn = m_efficient->isChecked();
    ApplyEnabling();
    OnTickAll();
    m_powerUnit->setVisible(m_efficientOn);
}

void CLEDConfigurationDlg::OnTickAll()
{
    const bool on = m_all->isChecked();
    for (int i = 0; i < 5; ++i)
        m_switches[i]->setChecked(on);
    for (int i = 5; i < 8; ++i)
        m_switches[i]->setChecked(on && !m_efficientOn);
}

void CLEDConfigurationDlg::OnCombinationChanged()
{
    if (m_com->currentIndex() < 0 || m_sender->currentIndex() < 0 || m_netPort->currentIndex() < 0)
        return;
    const std::wstring com = m_com->currentText().toStdWString();
    const int sender = m_sender->currentText().toInt(), netPort = m_netPort->currentText().toInt();
    for (const LED_COM_CONFIG &entry : m_config) {
        if (!IsSameTextNoCase(entry.Com, com))
            continue;
        for (const LED_SENDER_CONFIG &s : entry.senders) {
            if (s.SenderID != sender)
                continue;
            for (const LED_PORT_CONFIG &p : s.ports)
                if (p.NetPort == netPort) {
                    UntickSwitches();
                    for (const std::int32_t code : p.Switch)
                        if (code >= 1 && code <= 8)
                            m_switches[code - 1]->setChecked(true);
                    return;
                }
        }
    }
    UntickSwitches();
    m_all->setChecked(false);
}

void CLEDConfigurationDlg::OnAdd()
{
    if (m_com->currentIndex() < 0) {
        Say(Text(L"IDS_ERROR_NOTSELECTCOM", L"Choose a serial port."));
        m_com->setFocus();
        return;
    }
    if (m_delay->text().isEmpty()) {
        Say(Text(L"IDS_STR_EMPTYINPUT", L"Enter a value."));
        m_delay->setFocus();
        return;
    }
    LED_COM_CONFIG entry;
    entry.Com = m_com->currentText().toStdWString();
    entry.DelayTime = static_cast<std::uint32_t>(led::LeadingInt(m_delay->text().toStdWString()));
    entry.strSender = m_displayModel;
    LED_SENDER_CONFIG sender;
    sender.SenderID = Data(m_sender);
    LED_PORT_CONFIG port;
    port.NetPort = Data(m_netPort);
    port.SN = m_efficientOn ? static_cast<std::uint32_t>(Data(m_powerUnit)) : 0;
    for (int code = 1; code <= 8; ++code)
        if (m_switches[code - 1]->isChecked())
            port.Switch.push_back(code);
    if (m_broadcast->isChecked())
        port.Switch.push_back(0);
    sender.ports.push_back(port);
    entry.senders.push_back(sender);

    auto same = std::find_if(m_config.begin(), m_config.end(), [&](const LED_COM_CONFIG &e) { return e.Com == entry.Com; });
    if (same == m_config.end()) {
        m_config.push_back(entry);
    } else {
        auto s = std::find_if(same->senders.begin(), same->senders.end(),
                              [&](const LED_SENDER_CONFIG &e) { return e.SenderID == sender.SenderID; });
        if (s == same->senders.end()) {
            same->senders.push_back(sender);
        } else {
            for (const LED_PORT_CONFIG &p : s->ports)
                if (m_efficientOn ? p.SN == port.SN : p.NetPort == port.NetPort) {
                    Say(Text(L"IDS_ERROR_SENDERPORTCFGSETTED", L"This sender's network port is configured already."));
                    return;
                }
            s->ports.push_back(port);
        }
    }
    AddRows(entry);
    m_changed = true;
}

void CLEDConfigurationDlg::OnDelete()
{
    const int row = m_list->GetNextItem(-1, ui::LVNI_SELECTED);
    if (row < 0)
        return;
    const std::wstring com = m_list->GetItemText(row, 0), sender = m_list->GetItemText(row, 1),
                       netPort = m_list->GetItemText(row, 2);
    const int sn = led::LeadingInt(m_list->GetItemText(row, 5));
    // Entries are unique by serial port: adding merges by it.
    for (auto e = m_config.begin(); e != m_config.end();) {
        if (e->Com != com) {
            ++e;
            continue;
        }
        for (auto s = e->senders.begin(); s != e->senders.end();) {
            if (std::to_wstring(s->SenderID) == sender)
                s->ports.remove_if([&](const LED_PORT_CONFIG &p) {
                    return std::to_wstring(p.NetPort) == netPort && (sn == 0 || p.SN == static_cast<std::uint32_t>(sn));
                });
            s = s->ports.empty() ? e->senders.erase(s) : std::next(s);
        }
        e = e->senders.empty() ? m_config.erase(e) : std::next(e);
    }
    m_list->DeleteItem(row);
    m_changed = true;
}

std::uint64_t CLEDConfigurationDlg::OnSave()
{
    if (m_config.empty() &&
        CanvasPrompts::Instance().MessageBox(this, Text(L"IDS_STR_ASK_SAVE", L"Save an empty configuration?"), L"",
                                             ui::MB_OKCANCEL | ui::MB_ICONQUESTION) != ui::IDOK)
        return 0;
    const std::wstring text = SaveLedConfigXml(m_config);
    USER_CUSTOM_DATA item;
    item.oid = LedConfigId(m_wallId);
    item.data = text;
    const auto stored = options::AwaitOnWorker<std::uint64_t>(*m_worker, this, this, [item] {
        std::wstring end;
        return SaveCustomData(kLedConfigCategory, {item}, 3000, &end);
    });
    if (!stored)
        return 1;
    if (options::StatusOf(*stored) != 0) {
        CanvasPrompts::Instance().ShowError(*stored);
        return *stored;
    }
    struct Answer {
        std::uint64_t result = 0;
        std::wstring end;
    };
    const std::wstring wall = m_wallId, device = m_deviceId;
    const auto sent = options::AwaitOnWorker<Answer>(*m_worker, this, this, [wall, device, text] {
        Answer out;
        DEVICE_OPTION_VALUE o;
        o.oid = kSetWallConfiguration;
        o.value = text;
        out.result = SetDeviceOption(wall, device, RT_CUBE, L"", {o}, out.end, 0, nullptr);
        return out;
    });
    if (!sent)
        return 1;
    if (options::StatusOf(sent->result) != 0) {
        // The master keeps the new wiring while the controller keeps the old one.
        Say(Text(L"IDS_STR_LEDCFG_STORED_DEVICE_REFUSED",
                 L"The configuration was stored, but the LED controller refused it and keeps its previous one."));
        options::ShowDeviceFailure(*m_worker, this, sent->result, sent->end);
        return sent->result;
    }
    Say(Text(L"IDS_STR_ACTION_SUCCEED", L"Done."));
    m_changed = false;
    return 0;
}

void CLEDConfigurationDlg::OnCancel()
{
    if (m_changed &&
        CanvasPrompts::Instance().MessageBox(this, Text(L"IDS_STR_DATACHANGED", L"Discard the changes?"), L"",
                                             ui::MB_OKCANCEL | ui::MB_ICONQUESTION) != ui::IDOK)
        return;
    reject();
}

} // namespace wallview
