// The power cabinet dialog.
#include "PowerParamDlg.h"

#include "AdjustControls.h"

#include "../canvas/CanvasPrompts.h"
#include "../led/PictureCommands.h"
#include "../options/AwaitWorker.h"
#include "../options/OptionTexts.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/MFCListCtrl.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QTreeWidget>

#include <algorithm>
#include <cwctype>

namespace wallview {

namespace {
using namespace ledadj;
using options::QText;
using options::Text;

// Shows the measured values, limits and warnings of a wall's power cabinets. The constructor reads
// the wall's configuration record and builds a tree with one root per cabinet; choosing an entry
// below a root asks the device for that part, and the parsed reply becomes the rows of the table.
// The item data under this role means two things: the unit address on a root, and the kind of
// query on its children. Device calls run on the worker while the dialog waits for them.
constexpr int kKindRole = Qt::UserRole;

// Tells a cabinet's root from its children by the first three letters, in either case: "com3_5" is
// a root, "Rectifier 2" is not. A child label must therefore not begin with these letters, in a
// translation either.
bool IsCabinetText(const QString &text) { return text.left(3).toUpper() == QStringLiteral("COM"); }
} // namespace

CPowerParamDlg::CPowerParamDlg(const std::wstring &deviceId, const std::wstring &wallId, QWidget *parent)
    : QDialog(parent), m_deviceId(deviceId), m_wallId(wallId),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"PowerParams"))
{
    setWindowTitle(QText(L"IDC_STR_HP_DLG_NAME", L"Power cabinet parameters"));
    ledadj::ApplyDarkLook(this);
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    auto *outer = new QVBoxLayout(this);
    // Why the table stays empty: a wall whose configuration names no power
    // cabinet has none to read.
    m_noCabinet = new QLabel(QText(L"IDS_STR_HP_NO_CABINET",
                                   L"No power cabinet is configured for this wall: give its rows a power unit in "
                                   L"\"Wall configuration\" first."),
                             this);
    m_noCabinet->setWordWrap(true);
    m_noCabinet->hide();
    outer->addWidget(m_noCabinet);
    auto *layout = new QHBoxLayout;
    outer->addLayout(layout, 1);
    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    m_tree->setFixedWidth(160); // the tree keeps its width, the list takes the rest
    // The skinned list draws its rows in the skin's colours.
    m_list = new CSUIListCtrl(this);
    layout->addWidget(m_tree);
    layout->addWidget(m_list, 1);
    resize(980, 460);
    const wchar_t *columns[] = {L"IDC_STR_NAME", L"IDC_STR_VALUE", L"IDC_STR_UNIT"};
    const wchar_t *fallbacks[] = {L"Name", L"Value", L"Unit"};
    // Three equal centred columns filling the list.
    for (int c = 0; c < 3; ++c) {
        m_list->InsertColumn(c, Text(columns[c], fallbacks[c]).c_str(), ui::LVCFMT_CENTER, 240);
        m_list->SetColumnWidthScale(c, 240, 1);
    }
    // A failed load and a record without cabinets end the same way here: an empty tree and the
    // note above it.
    if (LoadCabinetConfig())
        for (const POWER_CABINET_INFO &cabinet : m_cabinets) {
            // The text is more than a label: OnTreeSelChanged takes the port from the part before
            // the underscore.
            auto *root = new QTreeWidgetItem(m_tree, {QString::fromStdWString(cabinet.port + L"_" +
                                                                              std::to_wstring(cabinet.address))});
            root->setData(0, kKindRole, cabinet.address);
            auto child = [root](const std::wstring &text, int kind) {
                auto *item = new QTreeWidgetItem(root, {QString::fromStdWString(text)});
                item->setData(0, kKindRole, kind);
            };
            child(Text(L"IDC_STR_HP_DLG_AC", L"AC input"), kAc);
            int k = 0;
            // Rectifiers get kinds from 11 up by their place in the list, while the label shows
            // the configured number. Codes 2 and 5 give "Rectifier 2" with kind 11 and "Rectifier
            // 5" with kind 12.
            for (const std::int32_t number : cabinet.rectifiers)
                child(Text(L"IDC_STR_HP_DLG_RECTI_1", L"Rectifier ") + std::to_wstring(number), 10 + ++k);
            child(Text(L"IDC_STR_HP_DLG_NDC", L"DC output"), kDc);
        }
    m_noCabinet->setVisible(m_cabinets.empty());
    // Connected after the tree is filled, so building it starts no query.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { OnTreeSelChanged(); });
}

// The worker is stopped first, while the members of the dialog still exist.
CPowerParamDlg::~CPowerParamDlg() { m_worker->Stop(std::chrono::milliseconds(3000)); }

void CPowerParamDlg::Say(const std::wstring &text) { CanvasPrompts::Instance().MessageBox(this, text, L"", ui::MB_OK); }

bool CPowerParamDlg::LoadCabinetConfig()
{
    // AppendCabinets only adds, so a second load would otherwise list the cabinets twice.
    m_cabinets.clear();
    const std::wstring key = LedConfigId(m_wallId);
    const auto items = options::AwaitOnWorker<std::list<USER_CUSTOM_DATA>>(*m_worker, this, this, [key] {
        std::list<USER_CUSTOM_DATA> got;
        std::wstring end;
        LoadCustomData(kLedConfigCategory, {key}, &got, false, 3000, &end);
        return got;
    });
    if (items)
        for (const USER_CUSTOM_DATA &item : *items) {
            // A fresh record for each item keeps the entries of one from being counted again with
            // the next.
            LedWallConfig config;
            LoadLedConfigText(item.data, config);
            AppendCabinets(config, m_cabinets);
        }
    return !m_cabinets.empty();
}

void CPowerParamDlg::OnTreeSelChanged()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    // A click on the cabinet itself asks nothing; the query needs a child, which names the kind,
    // and its parent, which names port and address.
    if (!item || IsCabinetText(item->text(0)))
        return;
    QTreeWidgetItem *parent = item->parent();
    if (!parent || !IsCabinetText(parent->text(0)))
        return;
    const QString text = parent->text(0);
    // "COM3_5" gives "COM3". The address comes from the item's data and is not parsed from the
    // text.
    m_currentPort = text.left(text.indexOf(QLatin1Char('_'))).toStdWString();
    QueryPowerParams(m_currentPort, parent->data(0, kKindRole).toInt(), item->data(0, kKindRole).toInt());
}

// Asks for one part of a cabinet and fills the table from the reply. The kind selects the option:
// above 5 a rectifier, otherwise AC input or DC output, and anything else asks nothing. Each early
// return skips Show, so the table keeps its former content unless it is cleared explicitly.
void CPowerParamDlg::QueryPowerParams(const std::wstring &port, int address, int kind)
{
    m_rows.clear();
    int count = 0;
    std::list<std::int32_t> configured;
    bool first = true;
    for (const POWER_CABINET_INFO &c : m_cabinets)
        if (c.address == address) {
            if (first)
                count = c.rectifierCount;
            first = false;
            // Codes are gathered from each entry with this address, to be compared with the
            // numbers the device reports.
            configured.insert(configured.end(), c.rectifiers.begin(), c.rectifiers.end());
        }
    // Address 5 with three switch codes gives "addr5" and "num3".
    const std::wstring addressKey = L"addr" + std::to_wstring(address), countKey = L"num" + std::to_wstring(count);
    std::wstring option;
    std::list<std::wstring> keys;
    if (kind > 5) {
        option = L"GetRECTIParam";
        keys = {option, port, addressKey, countKey};
    } else if (kind == kAc) {
        option = L"GetACParam";
        keys = {option, port, addressKey};
    } else if (kind == kDc) {
        option = L"GetDCParam";
        keys = {option, port, addressKey};
    } else {
        return;
    }
    const std::wstring wall = m_wallId, device = m_deviceId;
    const auto got = options::AwaitOnWorker<std::list<DEVICE_OPTION_ITEM>>(*m_worker, this, this, [wall, device, keys] {
        std::list<DEVICE_OPTION_ITEM> devices;
        std::wstring end;
        GetDeviceOption(wall, device, RT_CUBE, L"", keys, devices, end, 30000, nullptr);
        return devices;
    });
    if (!got)
        return;
    if (got->empty() || got->front().options.empty()) {
        Say(Text(L"IDC_STR_NULL_WARN", L"The device answered nothing."));
        return;
    }
    const DEVICE_OPTION_VALUE &reply = got->front().options.front();
    // Only the first option of the first device is looked at, and a reply to some other option is
    // dropped without a message.
    if (reply.oid != option)
        return;
    const std::wstring closed = Text(L"IDC_STR_COM_CLOSED", L"The serial port is closed.");
    if (kind > 5) {
        const RECTI_PARAM_DATA data = ParseRectiParam(reply.value);
        // No reported rectifiers at all is taken as a closed port, before the comparison could
        // call it a mismatch.
        if (data.reportedCount == 0) {
            Say(closed);
            return;
        }
        // Order does not matter, but the number of entries does: 1, 2, 3 configured agrees with 3,
        // 1, 2 reported, and not with 1, 2.
        bool agree = data.reportedNumbers.size() == configured.size();
        for (const std::int32_t n : configured)
            agree = agree && std::find(data.reportedNumbers.begin(), data.reportedNumbers.end(), n) !=
                                 data.reportedNumbers.end();
        if (!agree) {
            std::wstring text = Text(L"IDC_STR_NOTEQU", L"The rectifiers reported differ from the configured ones");
            for (const std::int32_t n : data.reportedNumbers)
                text += L"," + std::to_wstring(n);
            Say(text);
            // The old rows go, so values of an earlier choice are not read as those of this
            // rectifier.
            m_list->DeleteAllItems();
            return;
        }
        // Undoes the offset given when the tree was built: kind 12 is position 2, counted from 1.
        const int position = kind - 10;
        AddRectifierValueRows(m_rows, position, data);
        AddRectifierWarningRows(m_rows, position, data);
        AddRectifierStateRows(m_rows, position, data);
    } else if (kind == kAc) {
        const AC_PARAM_DATA data = ParseAcParam(reply.value);
        // Either marker is enough to call the port closed for the AC input; the DC branch has one
        // marker to test.
        if (data.analogMarker == kPortClosed || data.warnMarker == kPortClosed) {
            Say(closed);
            return;
        }
        AddAcValueRows(m_rows, data);
        AddAcLimitRows(m_rows, data);
        AddAcWarningRows(m_rows, data);
    } else {
        const DC_PARAM_DATA data = ParseDcParam(reply.value);
        if (data.analogMarker == kPortClosed) {
            Say(closed);
            return;
        }
        AddDcValueRows(m_rows, data);
        AddDcLimitRows(m_rows, data);
        AddDcWarningRows(m_rows, data);
    }
    Show();
}

// Replaces the table's content with m_rows. With no rows it returns before clearing, so the former
// content stays.
void CPowerParamDlg::Show()
{
    if (m_rows.empty())
        return;
    m_list->DeleteAllItems();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const int row = m_list->InsertItem(static_cast<int>(i), m_rows[i].name.c_str());
        m_list->SetItemText(row, 1, m_rows[i].value.c_str());
        m_list->SetItemText(row, 2, m_rows[i].unit.c_str());
    }
}

} // namespace wallview
