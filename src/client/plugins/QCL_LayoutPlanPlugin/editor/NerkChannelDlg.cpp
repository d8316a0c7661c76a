// The central-control channel functions of a mode (see NerkChannelDlg.h).
#include "editor/NerkChannelDlg.h"
#include "execute/ModePlugin.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace modeplugin {

namespace {

QString NerkQ(const std::wstring &s) { return QString::fromStdWString(s); }

// A language text, or the fallback when the key has none.
QString NerkText(const wchar_t *key, const wchar_t *fallback) { return NerkQ(Text(key, fallback)); }

} // namespace

// Number and key must both match, and the first match wins. The result points into the device's
// own list, so it is valid only while that device lives and its list keeps the node.
const NERK_DEVICE_INFO *FindNerkChannel(const NERK_RESOURCE &device, bool input, const std::wstring &number,
                                        const std::wstring &key)
{
    const std::list<NERK_DEVICE_INFO> &channels = input ? device.input : device.output;
    for (const NERK_DEVICE_INFO &c : channels)
        if (c.channel == number && c.type == key)
            return &c;
    return nullptr;
}

// ---- The add dialog --------------------------------------------------------------------------------

CAddChannelFuncDlg::CAddChannelFuncDlg(int direction, int deviceType, QWidget *parent)
    : CSUIDialog(parent), m_direction(direction), m_deviceType(deviceType)
{
    setWindowTitle(NerkText(L"IDC_BUTTON_NERK", L"中控主机"));
    resize(380, 170);
    const struct {
        unsigned id;
        const wchar_t *key, *fallback;
        // The address of the member is stored so that the loop below can create each combo and
        // assign it in one step.
        QComboBox **combo;
    } rows[] = {{6086, L"IDS_CHANNEL_DEVICE", L"Device", &m_devices},
                {1004, L"IDS_CHANNEL_NAME", L"Channel", &m_channels},
                {1005, L"IDS_FUNC_NAME", L"Function", &m_functions}};
    const unsigned combos[] = {1013, 1014, 1015};
    for (int i = 0; i < 3; ++i) {
        auto *label = new QLabel(NerkText(rows[i].key, rows[i].fallback), Client());
        ui::SetCtrlId(label, static_cast<int>(rows[i].id));
        label->setGeometry(12, 14 + i * 34, 90, 24);
        *rows[i].combo = new QComboBox(Client());
        ui::SetCtrlId(*rows[i].combo, static_cast<int>(combos[i]));
        (*rows[i].combo)->setGeometry(106, 14 + i * 34, 262, 24);
    }
    auto *ok = new QPushButton(NerkText(L"IDOK", L"OK"), Client());
    ui::SetCtrlId(ok, 1);
    ok->setGeometry(192, 126, 84, 28);
    auto *cancel = new QPushButton(NerkText(L"IDCANCEL", L"Cancel"), Client());
    ui::SetCtrlId(cancel, 2);
    cancel->setGeometry(284, 126, 84, 28);
    connect(ok, &QPushButton::clicked, this, &CAddChannelFuncDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    std::list<std::shared_ptr<TVK_RESOURCE>> cached;
    // Devices that could not be read are said where they would be listed,
    // never an empty list of devices.
    if (const std::uint64_t read = EnumLocalResourceByType(m_deviceType, cached); (read & 0xFFFFFFFFu) != 0)
        m_devices->setPlaceholderText(NerkQ(ReadFailureText(
            Text(L"IDS_STR_UNREAD_NERK", L"The central control hosts could not be read from the master: %s"), read)));
    // Both containers are filled under the same condition, so a combo index is also an index into
    // m_deviceList. Skipping or sorting in only one of them would make the dialog use the wrong
    // device.
    for (const auto &r : cached)
        if (r && r->type == m_deviceType) {
            m_deviceList.push_back(r);
            m_devices->addItem(NerkQ(r->name));
        }
    // Connected after the filling, so adding devices doesn't load their details one by one. The
    // explicit OnDeviceChanged() below therefore loads the first device; with no devices it leaves
    // the other two combos empty.
    connect(m_devices, &QComboBox::currentIndexChanged, this, &CAddChannelFuncDlg::OnDeviceChanged);
    connect(m_channels, &QComboBox::currentIndexChanged, this, &CAddChannelFuncDlg::OnChannelChanged);
    if (m_devices->count() > 0)
        m_devices->setCurrentIndex(0);
    OnDeviceChanged();
}

void CAddChannelFuncDlg::OnDeviceChanged()
{
    // Clearing the combo and adding its first item would each emit currentIndexChanged and refill
    // the functions halfway through. The blocker lasts to the end of the method, which is why
    // OnChannelChanged() is called by hand as the last step.
    const QSignalBlocker quiet(m_channels);
    m_channels->clear();
    // Dropped before the new lookup, so a device whose details are not found, or are of another
    // type, shows no channels instead of those of the device chosen before.
    m_detail.reset();
    const int index = m_devices->currentIndex();
    if (index >= 0 && index < static_cast<int>(m_deviceList.size())) {
        std::shared_ptr<TVK_RESOURCE> found;
        FindLocalResourceDetailByID(m_deviceType, m_deviceList[index]->oid, found);
        m_detail = std::dynamic_pointer_cast<NERK_RESOURCE>(found);
    }
    // Items are added in list order without skipping any; SelectedChannel() relies on this to turn
    // the combo index back into a list position.
    if (m_detail)
        for (const NERK_DEVICE_INFO &c : m_direction == 1 ? m_detail->input : m_detail->output)
            m_channels->addItem(NerkQ(c.name));
    m_channels->setCurrentIndex(m_channels->count() > 0 ? 0 : -1);
    OnChannelChanged();
}

// Reads the same directional list that filled the combo and steps to the chosen position. The
// pointer goes into m_detail, so don't keep it across a device change, which releases that record.
const NERK_DEVICE_INFO *CAddChannelFuncDlg::SelectedChannel() const
{
    if (!m_detail)
        return nullptr;
    const std::list<NERK_DEVICE_INFO> &channels = m_direction == 1 ? m_detail->input : m_detail->output;
    const int index = m_channels->currentIndex();
    if (index < 0 || index >= static_cast<int>(channels.size()))
        return nullptr;
    return &*std::next(channels.begin(), index);
}

void CAddChannelFuncDlg::OnChannelChanged()
{
    // The combo is cleared first and refilled only if a channel is selected. With no channel or no
    // functions the index ends at -1, which OnOK treats as a missing choice.
    m_functions->clear();
    if (const NERK_DEVICE_INFO *channel = SelectedChannel())
        for (const DEVICE_FUNC_INFO &f : channel->func)
            m_functions->addItem(NerkQ(f.funcname));
    m_functions->setCurrentIndex(m_functions->count() > 0 ? 0 : -1);
}

void CAddChannelFuncDlg::OnOK()
{
    const NERK_DEVICE_INFO *channel = SelectedChannel();
    const int device = m_devices->currentIndex(), function = m_functions->currentIndex();
    // All three choices are checked before any result is written, so a cancelled dialog leaves
    // Device() and Entry() as they were.
    if (!channel || device < 0 || device >= static_cast<int>(m_deviceList.size()) || function < 0 ||
        function >= static_cast<int>(channel->func.size())) {
        reject();
        return;
    }
    m_device = m_deviceList[device];
    // Resetting the entry first keeps it to exactly one channel with one function, the shape
    // CModeNERKChannelDlg::OnAdd reads through front().
    m_entry = {};
    m_entry.deviceid = m_device->oid;
    m_entry.type = m_device->type;
    NERK_CHANNEL_PARAM &c = m_entry.params.emplace_back();
    c.isInput = m_direction == 1;
    c.channel = channel->channel;
    c.channelType = channel->type;
    // The function combo follows the order of channel->func, so its index leads to the id. The
    // entry stores this id, not the displayed name; AppendRow looks the name up again.
    c.value.emplace_back().oid = std::next(channel->func.begin(), function)->funcid;
    accept();
}

// ---- The channel functions of a mode ---------------------------------------------------------------

CModeNERKChannelDlg::CModeNERKChannelDlg(const std::list<NERK_DEVICE_CHANNEL_PARAM> &entries, bool editable,
                                         QWidget *parent)
    : CSUIDialog(parent), m_entries(entries), m_editable(editable)
{
    // The default opens the real dialog; being a public function object, it can be exchanged. Both
    // output arguments are written only on acceptance.
    askChannel = [](QWidget *owner, int direction, int type, std::shared_ptr<TVK_RESOURCE> &device,
                    NERK_DEVICE_CHANNEL_PARAM &entry) {
        CAddChannelFuncDlg dlg(direction, type, owner);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        device = dlg.Device();
        entry = dlg.Entry();
        return true;
    };
    setWindowTitle(NerkText(L"IDC_BUTTON_NERK", L"中控主机"));
    resize(1060, 500);
    m_outputRadio = new QRadioButton(NerkText(L"IDC_RADIO_OUTPUT", L"输出通道"), Client());
    ui::SetCtrlId(m_outputRadio, kOutput);
    m_outputRadio->setGeometry(12, 10, 160, 24);
    m_inputRadio = new QRadioButton(NerkText(L"IDC_RADIO_INPUT", L"输入通道"), Client());
    ui::SetCtrlId(m_inputRadio, kInput);
    m_inputRadio->setGeometry(180, 10, 160, 24);
    m_outputRadio->setChecked(true);
    // Uses clicked, which Qt emits for user action but not for setChecked(). SetDirection can thus
    // update the radio buttons itself without being called again.
    connect(m_outputRadio, &QRadioButton::clicked, this, [this] { SetDirection(0); });
    connect(m_inputRadio, &QRadioButton::clicked, this, [this] { SetDirection(1); });

    m_list = new CSUIListCtrl(Client());
    ui::SetCtrlId(m_list, kList);
    m_list->setGeometry(12, 42, 1036, 392);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->SetRowHeight(25);
    m_list->InsertColumn(0, Text(L"IDS_CHANNEL_DEVICE", L"Device").c_str(), ui::LVCFMT_LEFT, 200);
    m_list->InsertColumn(1, Text(L"IDS_CHANNEL_NUM", L"Channel number").c_str(), ui::LVCFMT_LEFT, 100);
    m_list->InsertColumn(2, Text(L"IDS_CHANNEL_NAME", L"Channel").c_str(), ui::LVCFMT_LEFT, 200);
    m_list->InsertColumn(3, Text(L"IDS_FUNC_NAME", L"Function").c_str(), ui::LVCFMT_LEFT, 200);

    const struct {
        unsigned id;
        const wchar_t *key, *fallback;
        int x;
        // A null slot marks the button that just closes the dialog; the loop below connects it to
        // reject().
        void (CModeNERKChannelDlg::*slot)();
    } buttons[] = {{kAdd, L"IDC_ADD_CHANNEL_BTN", L"增加通道", 12, &CModeNERKChannelDlg::OnAdd},
                   {kDelete, L"IDC_DEL_CHANNEL_BTN", L"删除通道", 104, &CModeNERKChannelDlg::OnDelete},
                   {kOk, L"IDOK", L"确定", 872, &CModeNERKChannelDlg::OnOK},
                   {kCancel, L"IDCANCEL", L"取消", 964, nullptr}};
    for (const auto &b : buttons) {
        auto *button = new QPushButton(NerkText(b.key, b.fallback), Client());
        ui::SetCtrlId(button, static_cast<int>(b.id));
        // Button() finds a control by this property, so it must be set on every button before the
        // lookups after the loop, which use the result without a null check.
        button->setProperty("plexaCtrlId", b.id);
        button->setGeometry(b.x, 452, 84, 28);
        if (b.slot)
            connect(button, &QPushButton::clicked, this, b.slot);
        else
            connect(button, &QPushButton::clicked, this, &QDialog::reject);
        m_buttons.push_back(button);
    }
    Button(kAdd)->setEnabled(m_editable);
    Button(kDelete)->setEnabled(m_editable);
    Button(kOk)->setVisible(m_editable);

    // The ids are passed as pointers to the strings inside m_entries, so the entries must not
    // change during this call. m_devices must be filled before BuildRows(), because AppendRow
    // shows no row for a device it can't find there.
    if (!m_entries.empty()) {
        std::list<const std::wstring *> ids;
        for (const NERK_DEVICE_CHANNEL_PARAM &d : m_entries)
            ids.push_back(&d.deviceid);
        FindLocalMultiResourceDetailByIDEx(RT_NERK, ids, m_devices);
    }
    BuildRows();
}

QPushButton *CModeNERKChannelDlg::Button(unsigned id) const
{
    for (QPushButton *b : m_buttons)
        if (b->property("plexaCtrlId").toUInt() == id)
            return b;
    return nullptr;
}

void CModeNERKChannelDlg::SetDirection(int direction)
{
    // Any value other than 1 counts as output, so the comparisons with 1 elsewhere always see 0 or
    // 1.
    m_direction = direction == 1 ? 1 : 0;
    m_inputRadio->setChecked(m_direction == 1);
    m_outputRadio->setChecked(m_direction == 0);
    BuildRows();
}

void CModeNERKChannelDlg::AppendRow(NERK_DEVICE_CHANNEL_PARAM &device, NERK_CHANNEL_PARAM &channel,
                                    DEVICE_OPTION_VALUE &function)
{
    // Without a device record there is no name to show, so neither a list row nor an m_rows
    // element is made. The entry itself stays in m_entries and is kept on OK.
    const auto found = m_devices.find(device.deviceid);
    if (found == m_devices.end() || !found->second)
        return;
    // The function id stands in for the name until a match is found. If the device no longer lists
    // the channel, the row still appears, with an empty channel name and the raw id, and so can
    // still be deleted.
    std::wstring channelName, functionName = function.oid;
    if (const auto *nerk = dynamic_cast<const NERK_RESOURCE *>(found->second.get()))
        if (const NERK_DEVICE_INFO *c = FindNerkChannel(*nerk, m_direction == 1, channel.channel, channel.channelType)) {
            channelName = c->name;
            for (const DEVICE_FUNC_INFO &f : c->func)
                if (f.funcid == function.oid) {
                    functionName = f.funcname;
                    break;
                }
        }
    // The row goes to the end of the list and its pointers to the end of m_rows, so row n of the
    // list is always m_rows[n]. Inserting elsewhere or sorting the list alone would break OnAdd
    // and OnDelete.
    const int row = m_list->InsertItem(m_list->GetItemCount(), found->second->name.c_str());
    m_list->SetItemText(row, 1, channel.channel.c_str());
    m_list->SetItemText(row, 2, channelName.c_str());
    m_list->SetItemText(row, 3, functionName.c_str());
    // These pointers lead into m_entries. They survive adding or removing other elements, because
    // the containers are std::list, whose nodes don't move; a vector in their place would leave
    // them dangling.
    m_rows.push_back({&device, &channel, &function});
}

void CModeNERKChannelDlg::AppendRows(NERK_DEVICE_CHANNEL_PARAM &device)
{
    // Rows follow the nesting of the data: channels of the shown direction, then each of their
    // functions. Channels of the other direction get no row but remain in the entry.
    for (NERK_CHANNEL_PARAM &channel : device.params)
        if (channel.isInput == (m_direction == 1))
            for (DEVICE_OPTION_VALUE &function : channel.value)
                AppendRow(device, channel, function);
}

void CModeNERKChannelDlg::BuildRows()
{
    m_list->DeleteAllItems();
    m_rows.clear();
    for (NERK_DEVICE_CHANNEL_PARAM &device : m_entries)
        AppendRows(device);
    // Selecting the first row gives Delete a target right after opening or switching direction.
    if (m_list->GetItemCount() > 0)
        m_list->SetItemState(0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
}

void CModeNERKChannelDlg::OnAdd()
{
    if (!m_editable || !askChannel)
        return;
    std::shared_ptr<TVK_RESOURCE> device;
    NERK_DEVICE_CHANNEL_PARAM entry;
    // A handler that reports success must still supply a device, a channel and a function; front()
    // below would be undefined on an empty list.
    if (!askChannel(this, m_direction, RT_NERK, device, entry) || !device || entry.params.empty() ||
        entry.params.front().value.empty())
        return;
    // Must precede AppendRow, which looks the device up here. emplace leaves a record already held
    // under this id in place.
    m_devices.emplace(entry.deviceid, device);
    const NERK_CHANNEL_PARAM &newChannel = entry.params.front();
    const DEVICE_OPTION_VALUE &newFunction = newChannel.value.front();
    NERK_DEVICE_CHANNEL_PARAM *sameDevice = nullptr;
    NERK_CHANNEL_PARAM *sameChannel = nullptr;
    // One pass finds both a duplicate and the best place to insert, so nothing is added until all
    // rows are checked. With rows A/1/f1 and A/1/f2, adding A/1/f1 notes the device and channel at
    // row 1, then meets the duplicate at row 0 and only scrolls there. Adding A/1/f3 finds no
    // duplicate and extends channel 1.
    for (int row = static_cast<int>(m_rows.size()) - 1; row >= 0; --row) {
        const Row &r = m_rows[row];
        if (r.device->deviceid != entry.deviceid)
            continue;
        sameDevice = sameDevice ? sameDevice : r.device;
        if (r.channel->channel != newChannel.channel || r.channel->channelType != newChannel.channelType)
            continue;
        sameChannel = sameChannel ? sameChannel : r.channel;
        if (r.function->oid == newFunction.oid) {
            m_list->EnsureVisible(row);
            return;
        }
    }
    // sameChannel is set only after sameDevice, so both can be dereferenced here. Each branch
    // shows the copy just stored in the lists, not the local entry, whose address would be invalid
    // after this method returns.
    if (sameChannel) {
        sameChannel->value.push_back(newFunction);
        AppendRow(*sameDevice, *sameChannel, sameChannel->value.back());
    } else if (sameDevice) {
        sameDevice->params.push_back(newChannel);
        NERK_CHANNEL_PARAM &added = sameDevice->params.back();
        AppendRow(*sameDevice, added, added.value.back());
    } else {
        m_entries.push_back(entry);
        AppendRows(m_entries.back());
    }
}

void CModeNERKChannelDlg::OnDelete()
{
    if (!m_editable)
        return;
    const int row = m_list->GetNextItem(-1, ui::LVNI_SELECTED);
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    // Copied, since the element in m_rows is erased below.
    const Row r = m_rows[row];
    // Elements are compared by address, so only the node behind this row goes, even if another
    // holds equal values. The order runs from inside out: function, then channel, then device,
    // each removed only when the step before has emptied it. Deleting the last function of a
    // device's only channel thus removes the whole entry.
    r.channel->value.remove_if([&](const DEVICE_OPTION_VALUE &f) { return &f == r.function; });
    if (r.channel->value.empty())
        r.device->params.remove_if([&](const NERK_CHANNEL_PARAM &c) { return &c == r.channel; });
    if (r.device->params.empty())
        m_entries.remove_if([&](const NERK_DEVICE_CHANNEL_PARAM &d) { return &d == r.device; });
    // Both sides lose the same index, which keeps later rows aligned with their pointers.
    m_rows.erase(m_rows.begin() + row);
    m_list->DeleteItem(row);
}

void CModeNERKChannelDlg::OnOK()
{
    // The rows point into m_entries, which the caller may change through the non-const Entries()
    // after the dialog closes, so they are dropped first.
    m_rows.clear();
    m_list->DeleteAllItems();
    accept();
}

} // namespace modeplugin
