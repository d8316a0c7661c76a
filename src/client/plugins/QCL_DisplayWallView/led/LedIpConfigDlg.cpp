// The LED card address dialog.
#include "LedIpConfigDlg.h"

#include "../canvas/CanvasPrompts.h"
#include "../options/AwaitWorker.h"
#include "../options/OptionTexts.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/Process.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/DarkLook.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <plexa_os/Paths.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

namespace wallview {

namespace {
using options::QText;
using options::Text;

// The endings of the keys this dialog builds. ReadLedCardAddresses looks for the same "type=M" and
// "type=S" inside a key, so a change here must be made there too, or added entries vanish from the
// lists.
constexpr wchar_t kCardType[] = L"/type=M", kSenderType[] = L"/type=S";

// Gives the "host:port" part of a row text from a key. KeyOfRow goes the other way, so the two
// have to stay in step for a row to be deletable.
std::wstring HostPort(const std::wstring &key)
{
    CCtrlString cs(key);
    std::wstring host;
    cs.GetHostName(host);
    return host + L":" + std::to_wstring(cs.GetPort(7));
}

// Four decimal numbers joined by dots, the form that CopyRow splits again and that Refuse compares
// with 0.0.0.0.
std::wstring IpText(const CSUIIpAddress *ip)
{
    std::uint8_t a = 0, b = 0, c = 0, d = 0;
    ip->GetAddress(a, b, c, d);
    return std::to_wstring(a) + L"." + std::to_wstring(b) + L"." + std::to_wstring(c) + L"." + std::to_wstring(d);
}

std::wstring Trimmed(const QLineEdit *e) { return e->text().trimmed().toStdWString(); }

QPushButton *Button(QWidget *parent, const wchar_t *key, const wchar_t *fallback, const char *name)
{
    auto *b = new QPushButton(QText(key, fallback), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}
} // namespace

// Sorts the keys by their type. A key for host:4196 with "type=M" and the value "1/2" becomes the
// card row "M-host:4196" with "1/2" beside it; one with "type=S" becomes an "S-" row without a
// second column.
LedCardRows ReadLedCardAddresses(const StringMap &extra)
{
    LedCardRows rows;
    for (const auto &[key, value] : extra) {
        const bool card = key.find(L"type=M") != std::wstring::npos;
        const bool sender = key.find(L"type=S") != std::wstring::npos;
        if (card) {
            // The stored value is kept as it is, even when empty; the "1" of the next line is for
            // display and does not get into the map by being shown.
            rows.kept[key] = value;
            rows.cards.emplace_back(L"M-" + HostPort(key), value.empty() ? L"1" : value);
        }
        if (sender) {
            // A sender has no device address, so a value found under its key is replaced by an
            // empty one.
            rows.kept[key] = std::wstring();
            rows.senders.push_back(L"S-" + HostPort(key));
        }
    }
    return rows;
}

CDlgLedIpConfig::CDlgLedIpConfig(const std::wstring &wallId, QWidget *parent)
    : QDialog(parent), m_wallId(wallId), m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"LedIpConfig"))
{
    setWindowTitle(QText(L"IDD_DIALEDIP_CONFIG", L"LED card addresses"));
    // Dark like the client's other windows: a plain dialog takes the desktop's light colours.
    ui::ApplyDarkLook(this);
    auto *cards = new QGroupBox(QText(L"IDC_SEL_POWER", L"Multifunction cards"), this);
    auto *left = new QGridLayout(cards);
    m_cardIp = new CSUIIpAddress(cards);
    m_cardPort = new QLineEdit(cards);
    m_cardPort->setObjectName(QStringLiteral("cardPort"));
    m_device = new QLineEdit(cards);
    m_device->setObjectName(QStringLiteral("device"));
    left->addWidget(new QLabel(QText(L"IDC_STATIC_MULCARDIP", L"IP address"), cards), 0, 0);
    left->addWidget(m_cardIp, 0, 1);
    left->addWidget(new QLabel(QText(L"IDC_STATIC_MULCARD_PORT", L"Port"), cards), 1, 0);
    left->addWidget(m_cardPort, 1, 1);
    left->addWidget(new QLabel(QText(L"IDC_STATIC_ADDRESS", L"Device address"), cards), 2, 0);
    left->addWidget(m_device, 2, 1);
    left->addWidget(new QLabel(QText(L"IDC_STATIC_ADDR_DESC", L"Separate several addresses with /"), cards), 3, 0, 1, 2);
    auto *addCard = Button(cards, L"IDC_ADD_BUTTON_MUL", L"Add", "addCard");
    auto *deleteCard = Button(cards, L"IDC_DELETE_BUTTON_MUL", L"Delete", "deleteCard");
    auto *tool = Button(cards, L"IDC_CONFIG_TOOL", L"Configuration tool", "tool");
    auto *cardButtons = new QHBoxLayout;
    cardButtons->addWidget(addCard);
    cardButtons->addWidget(deleteCard);
    cardButtons->addWidget(tool);
    left->addLayout(cardButtons, 4, 0, 1, 2);
    m_cards = new CSUIListCtrl(cards);
    m_cards->InsertColumn(0, Text(L"IDC_MULCARD_STR", L"Card").c_str(), ui::LVCFMT_LEFT, 160);
    m_cards->InsertColumn(1, Text(L"IDC_CONFIG_ID", L"Device address").c_str(), ui::LVCFMT_LEFT, 160);
    left->addWidget(m_cards, 5, 0, 1, 2);

    m_senderGroup = new QGroupBox(QText(L"IDC_SEL_SENDERS", L"发送器"), this);
    auto *right = new QGridLayout(m_senderGroup);
    m_senderIp = new CSUIIpAddress(m_senderGroup);
    m_senderPort = new QLineEdit(m_senderGroup);
    m_senderPort->setObjectName(QStringLiteral("senderPort"));
    right->addWidget(new QLabel(QText(L"IDC_STATIC_SEND_IP", L"IP address"), m_senderGroup), 0, 0);
    right->addWidget(m_senderIp, 0, 1);
    right->addWidget(new QLabel(QText(L"IDC_STATIC_SEND_PORT", L"Port"), m_senderGroup), 1, 0);
    right->addWidget(m_senderPort, 1, 1);
    auto *addSender = Button(m_senderGroup, L"IDC_ADD_BUTTON_SENDER", L"Add", "addSender");
    auto *deleteSender = Button(m_senderGroup, L"IDC_DELETE_BUTTON_SENDER", L"Delete", "deleteSender");
    auto *senderButtons = new QHBoxLayout;
    senderButtons->addWidget(addSender);
    senderButtons->addWidget(deleteSender);
    right->addLayout(senderButtons, 2, 0, 1, 2);
    m_senders = new CSUIListCtrl(m_senderGroup);
    m_senders->InsertColumn(0, Text(L"IDC_SEND_STR", L"Sending card").c_str(), ui::LVCFMT_CENTER, 240);
    right->addWidget(m_senders, 3, 0, 1, 2);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(cards);
    layout->addWidget(m_senderGroup);
    connect(addCard, &QPushButton::clicked, this, &CDlgLedIpConfig::OnAddCard);
    connect(deleteCard, &QPushButton::clicked, this, &CDlgLedIpConfig::OnDeleteCard);
    connect(addSender, &QPushButton::clicked, this, &CDlgLedIpConfig::OnAddSender);
    connect(deleteSender, &QPushButton::clicked, this, &CDlgLedIpConfig::OnDeleteSender);
    connect(tool, &QPushButton::clicked, this, &CDlgLedIpConfig::OnConfigTool);
    // A click on a row fills the entry fields from it, so an existing entry can serve as the start
    // of a new one. The sender list passes no device field, having no such column.
    connect(m_cards, &QAbstractItemView::clicked, this, [this] { CopyRow(m_cards, m_cardIp, m_cardPort, m_device); });
    connect(m_senders, &QAbstractItemView::clicked, this,
            [this] { CopyRow(m_senders, m_senderIp, m_senderPort, nullptr); });
    // Has to follow the creation of both lists, because it fills them, and precede the test below,
    // because it sets m_unit and m_firstUnitId.
    Load();
    // Without a unit the ports stay blank and both add methods return at once; Loaded() tells the
    // opener. Otherwise the ports start at 4196 for cards and 7 for senders.
    if (m_unit) {
        m_cardPort->setText(QStringLiteral("4196"));
        m_senderPort->setText(QStringLiteral("7"));
        // The kind of controller is judged by the id of the wall's first unit, not by its record.
        if (IsLedUsbType(m_firstUnitId.c_str()) || IsLedY6Type(m_firstUnitId.c_str()))
            m_senderGroup->hide();
    }
}

// The worker is stopped, with a bound of 3000 ms, before the other members and the child widgets
// are destroyed.
CDlgLedIpConfig::~CDlgLedIpConfig() { m_worker->Stop(std::chrono::milliseconds(3000)); }

// Finds the wall in the local store, then the first unit of its list, and rebuilds the map and the
// lists from that unit's extra map. It runs at the start and again after a failed write.
void CDlgLedIpConfig::Load()
{
    // Cleared first, so each early return below leaves the dialog without a unit and Loaded()
    // false.
    m_unit.reset();
    std::shared_ptr<TVK_RESOURCE> wall;
    if (m_wallId.empty() || !FindLocalResourceDetailByID(RT_WALL, m_wallId, wall))
        return;
    const auto *w = dynamic_cast<const WALL_RESOURCE *>(wall.get());
    // A wall without units is left here, before front() is called on an empty list.
    if (!w || w->lsp.empty())
        return;
    m_firstUnitId = w->lsp.front().oid;
    std::shared_ptr<TVK_RESOURCE> unit;
    // The cast is a check: m_unit is only set to a BASE_CUBE_RESOURCE, and the static_casts below
    // and in Save rely on it.
    if (!FindLocalResourceDetailByID(RT_CUBE, m_firstUnitId, unit) || !dynamic_cast<BASE_CUBE_RESOURCE *>(unit.get()))
        return;
    m_unit = unit;
    m_map = ReadLedCardAddresses(static_cast<const BASE_CUBE_RESOURCE &>(*m_unit).extra).kept;
    FillLists();
}

void CDlgLedIpConfig::FillLists()
{
    // Rebuilt from the map: the newest entry is not always at the top after a
    // reload, but the lists always show what the map holds.
    while (m_cards->GetItemCount() > 0)
        m_cards->DeleteItem(0);
    while (m_senders->GetItemCount() > 0)
        m_senders->DeleteItem(0);
    // The map is read through the same function as the unit's record, so a freshly added key gets
    // the same row text as one that was loaded.
    const LedCardRows rows = ReadLedCardAddresses(m_map);
    for (const auto &[text, device] : rows.cards) {
        // The row index the list returns is the one the device text must be set on.
        const int at = m_cards->InsertItem(m_cards->GetItemCount(), text.c_str());
        m_cards->SetItemText(at, 1, device.c_str());
    }
    for (const std::wstring &text : rows.senders)
        m_senders->InsertItem(m_senders->GetItemCount(), text.c_str());
}

// Returns true, after showing the message, when the input must not be used. Cards pass their
// device text, senders pass null and skip that test.
bool CDlgLedIpConfig::Refuse(const std::wstring &address, const std::wstring &port, const std::wstring *device)
{
    // An untouched address control reads 0.0.0.0: that is no card address.
    if (address != L"0.0.0.0" && !port.empty() && (!device || !device->empty()))
        return false;
    CanvasPrompts::Instance().MessageBox(this, Text(L"IDS_STR_EMPTYINPUT", L"The input is empty."), L"", ui::MB_OK);
    return true;
}

void CDlgLedIpConfig::OnAddCard()
{
    const std::wstring ip = IpText(m_cardIp), port = Trimmed(m_cardPort), device = m_device->text().toStdWString();
    // The unit is tested first, so without one nothing is said about the input either. Save needs
    // the unit for its record.
    if (!m_unit || Refuse(ip, port, &device))
        return;
    const std::wstring key = L"ZAD://" + ip + L":" + port + kCardType;
    // A card with the same address and port is already there: nothing is written, and its device
    // address stays as it was. To change it, the entry is deleted and added again.
    if (m_map.count(key))
        return;
    m_map[key] = device;
    // The lists show the new entry before the master has answered; Save loads the unit again if
    // the write fails.
    FillLists();
    Save();
}

void CDlgLedIpConfig::OnAddSender()
{
    const std::wstring ip = IpText(m_senderIp), port = Trimmed(m_senderPort);
    if (!m_unit || Refuse(ip, port, nullptr))
        return;
    // The type is part of the key, so a card and a sender may share one address and port without
    // replacing each other.
    const std::wstring key = L"ZAD://" + ip + L":" + port + kSenderType;
    if (m_map.count(key))
        return;
    m_map[key] = std::wstring();
    FillLists();
    Save();
}

namespace {
// The map key of a row text ("M-host:port" or "S-host:port").
std::wstring KeyOfRow(const std::wstring &row, const wchar_t *type)
{
    return row.size() > 2 ? L"ZAD://" + row.substr(2) + type : std::wstring();
}
} // namespace

void CDlgLedIpConfig::OnDeleteCard() { DeleteSelected(m_cards, kCardType); }

void CDlgLedIpConfig::OnDeleteSender() { DeleteSelected(m_senders, kSenderType); }

void CDlgLedIpConfig::DeleteSelected(CSUIListCtrl *list, const wchar_t *type)
{
    // Starting at -1 searches from the first row; a negative result means that no row is selected.
    const int row = list->GetNextItem(-1, ui::LVNI_SELECTED);
    // The rebuilt key must match the map's key exactly. When nothing was erased, nothing is
    // written to the master.
    if (row < 0 || m_map.erase(KeyOfRow(list->GetItemText(row, 0), type)) == 0)
        return;
    FillLists();
    Save();
}

void CDlgLedIpConfig::CopyRow(CSUIListCtrl *list, CSUIIpAddress *ip, QLineEdit *port, QLineEdit *device)
{
    const int row = list->GetNextItem(-1, ui::LVNI_SELECTED);
    if (row < 0)
        return;
    const QString text = QString::fromStdWString(list->GetItemText(row, 0));
    // Two characters are the mark alone, with no host behind it.
    if (text.size() < 3)
        return;
    const QString hostPort = text.mid(2);
    const QStringList parts = hostPort.section(QLatin1Char(':'), 0, 0).split(QLatin1Char('.'));
    // Only a dotted address of four parts goes into the control; for a host name the control keeps
    // what it showed. A part that is no number counts as 0.
    if (parts.size() == 4)
        ip->SetAddress(static_cast<std::uint8_t>(parts[0].toUInt()), static_cast<std::uint8_t>(parts[1].toUInt()),
                       static_cast<std::uint8_t>(parts[2].toUInt()), static_cast<std::uint8_t>(parts[3].toUInt()));
    // All text after the first colon, cut to 24 characters: "M-host:4196" gives "4196".
    port->setText(hostPort.section(QLatin1Char(':'), 1).left(24));
    if (device)
        device->setText(QString::fromStdWString(list->GetItemText(row, 1)));
}

// Writes the whole unit, with m_map as its extra map, and returns when the answer is there or the
// waiting has ended. The callers have already changed m_map and the lists, so a failure has to be
// undone here.
void CDlgLedIpConfig::Save()
{
    const auto &from = static_cast<const BASE_CUBE_RESOURCE &>(*m_unit);
    // A new record is filled instead of changing m_unit, which stays as the store gave it. A field
    // that is not copied here goes out with its default value.
    auto record = std::make_shared<CUBE_RESOURCE>();
    record->oid = from.oid;
    record->type = RT_CUBE;
    record->name = from.name;
    record->model = from.model;
    record->ctrlstring = from.ctrlstring;
    record->row = from.row;
    record->column = from.column;
    record->unitwidth = from.unitwidth;
    record->unitheight = from.unitheight;
    record->index = from.index;
    record->extra = m_map;
    // The record is captured as a shared pointer, so the worker's copy stays valid even if this
    // function has returned; the lambda uses nothing of the dialog.
    const auto result = options::AwaitOnWorker<std::uint64_t>(*m_worker, this, this, [record] {
        std::wstring end;
        const TVK_RES_TYPE type = RT_CUBE;
        return ModifyResourceSTLEx(&type, {record}, end, 3000);
    });
    // Only the low 32 bits decide: 0x100000000 counts as stored, 0x100000005 as an error. Without
    // a result no member is touched any more.
    if (!result || (*result & 0xFFFFFFFFu) == 0)
        return;
    // What the master did not store does not stay in the lists.
    CanvasPrompts::Instance().ShowError(*result);
    Load();
}

void CDlgLedIpConfig::OnConfigTool()
{
    const std::filesystem::path program = plexa::os::ExecutableDir() / "RemoteIO";
    std::error_code ec;
    // The error_code form does not throw, so a missing or unreadable path ends in the log line.
    // Neither failure here shows a message to the user.
    if (!std::filesystem::is_regular_file(program, ec)) {
        LogHelper::GetInstance()->Info(L"CDlgLedIpConfig::OnConfigTool", __LINE__, L"{} is not present", program.wstring());
        return;
    }
    const std::wstring path = program.wstring();
    // The path is quoted in the command line so that one with spaces stays a single argument.
    if (!shared::win32::RunAppWithCommand(path.c_str(), (L"\"" + path + L"\"").c_str(), nullptr))
        LogHelper::GetInstance()->Info(L"CDlgLedIpConfig::OnConfigTool", __LINE__, L"{} did not start", path);
}

} // namespace wallview
