// The signal-path sheet's page base (see SPathSheet.h): a device type's page
// with its device list and rows of channels, their editing and the upstream
// choice, written back to the working store.
#include "signal_paths/SPathSheet.h"
#include "signal_paths/SPathSheet_p.h"

#include "core/ResourceSelectDlg.h"
#include "core/WallMgrModule.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ProcessorDisplays.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResImageList.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIInplaceItem.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/TabCtrlStyle.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_CommonHelper/WndRoad.h>

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QCursor>
#include <QMouseEvent>
#include <QResizeEvent>

#include <algorithm>

namespace wallmgr::spath {
// ---- Page base ----------------------------------------------------------------------------------

CSPathPageBase::CSPathPageBase(CSPathConfigSheet *sheet, int deviceType, const wchar_t *titleKey, QWidget *parent)
    : CSUIPropertyPage(Q(Text(titleKey)), parent), m_sheet(sheet), m_type(deviceType)
{
    // Each type-dependent text here tests only for RT_PROCESSOR, so any other device type gets the
    // matrix wording.
    setWindowTitle(Q(TextOr(titleKey, deviceType == RT_PROCESSOR ? L"Processor" : L"Matrix")));
    m_deviceLabel = new QLabel(Q(Text(deviceType == RT_PROCESSOR ? L"IDC_STATIC_DEVICE" : L"IDC_STATIC_MATRIX")), this);
    m_rowsLabel = new QLabel(Q(Text(L"IDC_STATIC_CHANNEL_DEVICE")), this);
    m_status = new QLabel(this);
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_status->setObjectName(QStringLiteral("status"));
    m_devices = new QListWidget(this);
    m_devices->setObjectName(QStringLiteral("devices"));
    // The list box in the colours of the skinned lists beside it.
    m_devices->setStyleSheet(QStringLiteral("QListWidget{background:rgb(50,50,50);color:rgb(200,200,200);"
                                            "border:1px solid black;}"
                                            "QListWidget::item:selected{background:rgb(65,65,65);color:white;}"));
    m_list = new pluginkit::CMultiSelListCtrl(this);
    m_list->setObjectName(QStringLiteral("channels"));
    ui::SetCtrlId(m_list, 4045);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    const wchar_t *titles[] = {L"IDS_STR_CHANNELNO", L"IDS_STR_CHANNELFORMAT", L"IDS_STR_CONNECTTYPE",
                               L"IDS_STR_CONNNECTDEVICE", L"IDS_STR_CONNNECTCHANNEL"};
    // Wide enough for "IPVIDEO/DRGB" and the type box's "Please select".
    const int widths[] = {60, 130, 115, 190, 120};
    // The first four widths add up to 495, and Relayout subtracts the same four figures to find
    // what is left for the last column; a change here has to be made there too.
    for (int c = 0; c < 5; ++c)
        m_list->InsertColumn(c, Text(titles[c]).c_str(), ui::LVCFMT_LEFT, widths[c]);
    // Editors 0 to 2 serve columns 2 to 4, the connection's type, device and channel. The channel
    // number and the formats get no editor because they describe the port itself.
    for (int c = 0; c < 3; ++c) {
        m_editors[c] = new CSUIInplaceCombo();
        m_list->SetColInplaceEdit(c + 2, m_editors[c]);
    }
    m_list->MultiSelectColumns() = {2, 3, 4};
    // A click into an editable column keeps the rows selected before it.
    m_list->SetRememberedRows(&m_selection);
    m_list->SetReadOnly(sheet && sheet->ReadOnly());
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("hint"));
    m_hint->setWordWrap(true);
    m_hint->setText(HintText());
    // Filling the list moves its current row as well, so LoadDevices raises m_loading around that
    // work. Without the guard a device would be selected while m_ids is still incomplete.
    connect(m_devices, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_loading)
            SelectDevice(row);
    });
    // A double-click with Shift or Ctrl held is part of extending the selection, so it does not
    // open the picker.
    connect(m_list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (!(QGuiApplication::keyboardModifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
            PickUpstream(index.row(), index.column());
    });
    // The picker is a replaceable callable and this is its default. It answers false both when the
    // dialog is cancelled and when nothing was chosen, and PickUpstream then leaves the row as it
    // was.
    pick = [this](int type, const std::set<int32_t> &formats, const std::wstring &desc, bool multi,
                  std::list<std::shared_ptr<TVK_RESOURCE>> &picked, std::wstring &group) {
        CDlgResourceSelect dlg(CurrentId(), type, !multi, std::set<int>(formats.begin(), formats.end()), desc, this);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        std::shared_ptr<TVK_RESOURCE> first;
        return dlg.GetSelection(group, first, &picked) && !picked.empty();
    };
}

CSPathPageBase::~CSPathPageBase() = default;

// Just one sentence is shown: the first failed read in the order below wins, and the read-only or
// how-to text appears only when none of those types is listed as unread.
QString CSPathPageBase::HintText() const
{
    const bool readOnly = m_sheet && m_sheet->ReadOnly();
    if (m_sheet) {
        const auto &unread = m_sheet->Catalog().unread;
        // The page's own devices first, then the signals its rows name, then
        // the walls that say which devices an operator reaches and his wall
        // right that names them (kept under RT_USER).
        for (int type : {m_type, static_cast<int>(RT_SIGNAL), static_cast<int>(RT_WALL), static_cast<int>(RT_USER)}) {
            const auto it = unread.find(type);
            if (it == unread.end())
                continue;
            const std::wstring sentence =
                type == RT_USER   ? TextOr(L"IDS_STR_UNREAD_WALLRIGHT",
                                           L"Your rights on the walls could not be read from the master: %s")
                : type == RT_WALL ? TextOr(L"IDS_STR_UNREAD_WALL", L"The walls could not be read from the master: %s")
                : type == RT_SIGNAL
                    ? TextOr(L"IDS_STR_SPATH_UNREAD_SIGNAL", L"The signals could not be read from the master: %s")
                : type == RT_PROCESSOR
                    ? TextOr(L"IDS_STR_SPATH_UNREAD_PROCESSOR", L"The processors could not be read from the master: %s")
                    : TextOr(L"IDS_STR_SPATH_UNREAD_MATRIX", L"The matrices could not be read from the master: %s");
            return Q(ReadFailureText(sentence, it->second));
        }
    }
    return readOnly ? Q(TextOr(L"IDS_STR_SPATH_READONLY", L"Read-only: only an administrator changes the signal paths."))
                    : Q(TextOr(L"IDS_STR_SPATH_HINT", L"To tie an input: click its Type cell and choose what feeds it, "
                                                      L"then double-click its Device cell and choose the signal."));
}

// Empty while no device is shown, which the other methods use as their test for "no rows to write
// back".
std::wstring CSPathPageBase::CurrentId() const { return m_shown; }

// The pointer leads into the catalog's own record, so a change through it is a change of the
// working data. WriteBack replaces the vector's contents, so references to single ports must not
// be kept across it.
std::vector<SPATH_INPUT_DYNAMIC> *CSPathPageBase::Ports(const std::wstring &id)
{
    auto device = m_sheet->Catalog().Find(m_type, id);
    return device ? InputPorts(*device) : nullptr;
}

// Sorts a copy of the list, so the catalog keeps its own order; the records themselves are shared,
// not copied. An absent type gives an empty list.
std::list<std::shared_ptr<TVK_RESOURCE>> CSPathPageBase::ListedDevices() const
{
    auto it = m_sheet->Catalog().byType.find(m_type);
    std::list<std::shared_ptr<TVK_RESOURCE>> out;
    if (it != m_sheet->Catalog().byType.end())
        out = it->second;
    out.sort([](const auto &a, const auto &b) { return NaturalLess()(a->name, b->name); });
    return out;
}

// The rows are written back first, while m_shown still names the device they belong to. After that
// the list and m_ids are filled in step, so that row n of the list is always m_ids[n].
void CSPathPageBase::LoadDevices()
{
    m_hint->setText(HintText());
    WriteBack();
    m_loading = true;
    m_devices->clear();
    m_ids.clear();
    for (const auto &d : ListedDevices()) {
        m_devices->addItem(Q(d->name));
        m_ids.push_back(d->oid);
    }
    m_loading = false;
    // With no current row and no shown device, the SelectDevice(0) below cannot mistake row 0 for
    // the one already displayed and return early.
    m_current = -1;
    m_shown.clear();
    ClearRows();
    if (!m_ids.empty()) {
        // The row is set with the handler muted and SelectDevice is then called directly, so the
        // first device is built once whether or not the list reports a change of row.
        m_loading = true;
        m_devices->setCurrentRow(0);
        m_loading = false;
        SelectDevice(0);
    }
}

// Leaving a device runs in a fixed order: its rows go back to the record, the record is compared
// with the stored ports, and only then does the subclass hear of it through LeftDevice. An index
// outside m_ids leaves the page empty.
void CSPathPageBase::SelectDevice(int index)
{
    // The same row is built again only if nothing is shown for it, as after a look-up that found
    // no device.
    if (index == m_current && !m_shown.empty())
        return;
    WriteBack();
    if (!m_shown.empty()) {
        NoteDeviceChanged(m_shown, false);
        LeftDevice(m_shown);
    }
    m_current = index;
    // m_shown is emptied before the rows go. WriteBack rebuilds a device's ports from the rows, so
    // a shown device with a cleared list would be written back with no ports at all.
    m_shown.clear();
    ClearRows();
    if (index < 0 || index >= static_cast<int>(m_ids.size()))
        return;
    auto device = m_sheet->Catalog().Find(m_type, m_ids[index]);
    if (!device)
        return;
    m_shown = device->oid;
    // The rows are built again: so are the fiber inputs' registrations.
    m_model.ForgetDevice(m_shown);
    ShowDevice(device);
}

// Removes only the list's rows; the records they point to belong to m_model. The remembered
// selection holds row numbers, which mean nothing once the rows are gone.
void CSPathPageBase::ClearRows()
{
    m_list->DeleteAllItems();
    m_selection.clear();
}

// Sorts the device's own ports in place by channel number. The order matters for fiber inputs, as
// the first member to reach BuildRows supplies the connection its shared row shows.
void CSPathPageBase::ShowDevice(const std::shared_ptr<TVK_RESOURCE> &device)
{
    auto *ports = InputPorts(*device);
    if (!ports)
        return;
    std::stable_sort(ports->begin(), ports->end(), [](const auto &a, const auto &b) { return a.logicno < b.logicno; });
    for (const auto &p : *ports)
        BuildRows(device->oid, p, false);
}

// Each row carries the address of its model record as item data. The result is null for a row out
// of range or one without data, so callers have to check it.
CHANNEL_DATA *CSPathPageBase::RowRecord(int row) const
{
    if (row < 0 || row >= m_list->GetItemCount())
        return nullptr;
    return reinterpret_cast<CHANNEL_DATA *>(m_list->GetItemData(row));
}

// Channel -1 stands for "none chosen" and gives an empty text. For a processor the channel must be
// among its outputs, otherwise the text is empty too; for other types the number is formatted
// without such a check.
std::wstring CSPathPageBase::ConnChannelText(int type, const std::wstring &device, int channel) const
{
    if (channel == -1)
        return L"";
    auto up = m_sheet->Catalog().Find(type, device);
    if (type == RT_PROCESSOR) {
        if (!up)
            return L"";
        for (const auto &o : *OutputPorts(*up))
            if (static_cast<int>(o.logicno) == channel) {
                // The word "encoder" has seven letters, so containing it at a length of seven
                // means the description is exactly that word in any letter case; "encoder 1" does
                // not count.
                std::wstring t = FormatChannelNumber(up.get(), channel, ContainsNoCase(o.desc, L"encoder") &&
                                                                            o.desc.size() == 7);
                if (!o.desc.empty())
                    t += L"(" + o.desc + L")";
                return t;
            }
        return L"";
    }
    return FormatChannelNumber(up.get(), channel, false);
}

// Appends one row per connection of the port at the end of the list. A port with three connections
// gives three rows with the same channel number, which WriteBack gathers into one port again.
void CSPathPageBase::BuildRows(const std::wstring &id, const SPATH_INPUT_DYNAMIC &input, bool)
{
    // Fiber inputs of one encoded channel share one row, shown under that
    // channel; the first member's first connection is shown for them all.
    SPATH_INPUT_DYNAMIC port = input;
    int encoded = 0;
    // Only the local copy is renumbered to the encoded channel. The members keep their own channel
    // numbers in the model, where WriteBack fetches them by this encoded number. A member that
    // RegisterFiber turns down adds no row.
    if (FiberChannel(input, encoded)) {
        if (!m_model.RegisterFiber(id, encoded, input))
            return;
        port.logicno = static_cast<std::uint32_t>(encoded);
        if (!port.headwater.empty()) {
            SPATH_HEADWATER &h = port.headwater.front();
            h.channel = FiberRowChannel(m_sheet->Catalog().Find(h.type, h.oid).get(), h.channel);
        }
    }
    const bool many = port.headwater.size() >= 2;
    if (many)
        m_model.RemoveRow(id, port.logicno, nullptr);
    std::vector<SPATH_HEADWATER> conns(port.headwater.begin(), port.headwater.end());
    // A port without connections still needs a row to be edited in, so it gets a blank one: type
    // 0, no device, channel -1. WriteBack stores no connection for it unless the record's split is
    // 1.
    if (conns.empty())
        conns.push_back(SPATH_HEADWATER{L"", 0, -1});
    bool is4K = false;
    std::set<int> kinds(port.support.begin(), port.support.end());
    const bool kvm = IsProcKvmEx(kinds, &is4K);
    bool first = true;
    for (const auto &h : conns) {
        CHANNEL_DATA *rec = m_model.AddRow(id, port.logicno, port.outputCount, many);
        rec->description = port.desc;
        rec->formats = port.support;
        rec->connType = h.type;
        rec->connDevice = h.oid;
        rec->connChannel = h.channel;
        const int row = m_list->InsertItem(m_list->GetItemCount(),
                                           RowChannelText(port.logicno, port.outputCount, port.desc,
                                                          m_type != RT_PROCESSOR, m_showCounts)
                                               .c_str());
        m_list->SetItemText(row, kColFormat, FormatChannelFormats(port.support).c_str());
        if (h.type)
            m_list->SetItemText(row, kColType, DeviceType2LocalStr(h.type).c_str());
        // A device the catalog does not know leaves the cell blank, but the record keeps its id,
        // so the connection survives the next write-back.
        auto up = m_sheet->Catalog().Find(h.type, h.oid);
        m_list->SetItemText(row, kColDevice, up ? up->name.c_str() : L"");
        m_list->SetItemText(row, kColConnChannel, ConnChannelText(h.type, h.oid, h.channel).c_str());
        m_list->SetItemData(row, reinterpret_cast<std::uintptr_t>(rec));
        // A KVM port may have several rows; only its first is marked here. PickUpstream asks the
        // list for this mark before it opens the picker.
        if (first && kvm)
            m_list->EnableEditRow(row, 0);
        first = false;
        // A record that is already built keeps its earlier baseline. Taking a new one whenever the
        // device is shown again would turn unsaved edits into the state that later changes are
        // measured against.
        if (!rec->built)
            rec->Baseline();
    }
}

// Rebuilds the shown device's ports from the rows. The new ports are collected in a separate
// vector and put in place in one step at the end; with no device shown, or one without input
// ports, nothing is touched.
void CSPathPageBase::WriteBack()
{
    if (m_shown.empty())
        return;
    auto device = m_sheet->Catalog().Find(m_type, m_shown);
    auto *ports = device ? InputPorts(*device) : nullptr;
    if (!ports)
        return;
    std::vector<SPATH_INPUT_DYNAMIC> out;
    for (int r = 0; r < m_list->GetItemCount(); ++r) {
        CHANNEL_DATA *rec = RowRecord(r);
        if (!rec)
            continue;
        // One fiber row stands for several ports, so its single connection is spread over the
        // members registered under the encoded channel instead of becoming a port of its own.
        if (IsFiberDescription(rec->description)) {
            auto members = m_model.FiberMembers(m_shown, static_cast<int>(rec->channel));
            auto up = m_sheet->Catalog().Find(rec->connType, rec->connDevice);
            for (auto &m : WriteBackFiber(std::move(members), rec->connType, rec->connDevice, rec->connChannel,
                                          up.get()))
                out.push_back(std::move(m));
            continue;
        }
        // Rows of one channel merge into one port. If channel 3 has a row for device A and one for
        // device B, the first creates port 3 and the second finds it, leaving one port with two
        // connections in row order.
        auto it = std::find_if(out.begin(), out.end(), [&](const auto &p) { return p.logicno == rec->channel; });
        if (it == out.end()) {
            out.emplace_back();
            it = std::prev(out.end());
        }
        it->logicno = rec->channel;
        it->outputCount = rec->outputCount;
        it->support = rec->formats;
        it->desc = rec->description;
        // A connection whose device is not in the lists is kept as stored:
        // the lists may simply not know it, and dropping it would lose it.
        if ((rec->connType && !rec->connDevice.empty()) || rec->split == 1)
            it->headwater.push_back(SPATH_HEADWATER{rec->connDevice, rec->connType, rec->connChannel});
    }
    // Ports the rows do not show (hidden kinds) are kept by the subclass.
    *ports = std::move(out);
    // Called after the ports are replaced, because whatever the subclass adds before that would be
    // overwritten.
    AfterWriteBack(*device);
}

// With force the device is marked without a comparison. Otherwise its ports are compared with the
// stored ones, so an edit that was undone takes the device off the list again unless its id is in
// m_forced. A device with no stored entry counts as changed.
void CSPathPageBase::NoteDeviceChanged(const std::wstring &id, bool force)
{
    if (force) {
        m_changed.insert(id);
        m_model.MarkChanged(id);
        return;
    }
    auto device = m_sheet->Catalog().Find(m_type, id);
    auto *ports = device ? InputPorts(*device) : nullptr;
    auto stored = m_sheet->Catalog().stored.find(id);
    const bool same = ports && stored != m_sheet->Catalog().stored.end() && SamePorts(*ports, stored->second);
    if (same && !m_forced.count(id))
        m_changed.erase(id);
    else if (ports)
        m_changed.insert(id);
}

// The shown device's edits may exist only in its rows, so they are written back and compared
// before the answer is put together.
std::vector<std::wstring> CSPathPageBase::ChangedDevices()
{
    WriteBack();
    if (!m_shown.empty())
        NoteDeviceChanged(m_shown, false);
    return {m_changed.begin(), m_changed.end()};
}

// The catalog's stored ports are not updated here. NoteDeviceChanged compares against them, so
// they have to hold the saved state by the time it next runs, or the device is marked as changed
// again.
void CSPathPageBase::Saved()
{
    m_changed.clear();
    m_forced.clear();
    m_modified = false;
    if (!m_shown.empty())
        m_model.Baseline(m_shown);
}

bool CSPathPageBase::OnSetActive()
{
    CSUIPropertyPage::OnSetActive();
    return true;
}

// Edits reach the catalog as soon as the page is left, so whatever reads the shared records next
// finds them there. Leaving is never refused.
bool CSPathPageBase::OnKillActive()
{
    WriteBack();
    if (!m_shown.empty())
        NoteDeviceChanged(m_shown, false);
    return true;
}

// ---- Editing ------------------------------------------------------------------------------------

std::intptr_t CSPathPageBase::OnBeginEdit(CSUIInplaceItem *editor)
{
    // The result goes back to the list as the message's answer: 0 once the combo is filled, -1
    // when there is no record, no combo or nothing to choose from.
    const int row = editor ? editor->GetRow() : -1;
    CHANNEL_DATA *rec = RowRecord(row);
    auto *combo = editor ? qobject_cast<QComboBox *>(editor->GetInplaceWnd()) : nullptr;
    if (!rec || !combo)
        return -1;
    // The selection is recorded now because OnCellChanged hands it to AutoConfig after the edit.
    // The edited row is added in any case, since it need not be among the selected ones.
    m_selection.clear();
    for (const QModelIndex &i : m_list->selectionModel()->selectedRows())
        m_selection.insert(i.row());
    m_selection.insert(row);
    combo->clear();
    switch (editor->GetColumn()) {
    case kColType:
        // Item data 0 means "no type". A stored type that is not offered makes findData return -1,
        // which the max turns into this first entry.
        combo->addItem(Q(Text(L"IDS_STR_PLEASESELECT")), 0);
        for (int t : ConnectTypes())
            combo->addItem(Q(DeviceType2LocalStr(t)), t);
        combo->setCurrentIndex(std::max(0, combo->findData(rec->connType)));
        return 0;
    // There is no "please select" entry here: a stored channel that is not among the outputs shows
    // the first output, while the record keeps its old value until the cell changes. Signals have
    // no outputs to list, so their cell does not open.
    case kColConnChannel: {
        auto up = m_sheet->Catalog().Find(rec->connType, rec->connDevice);
        ChannelLabels labels;
        if (up && rec->connType != RT_SIGNAL)
            ListUpstreamOutputs(*up, rec->formats, rec->description, labels);
        if (labels.empty()) {
            combo->hide();
            return -1;
        }
        for (const auto &[text, code] : labels)
            combo->addItem(Q(text), code);
        combo->setCurrentIndex(std::max(0, combo->findData(rec->connChannel)));
        return 0;
    }
    case kColDevice: {
        // Only cube rows reach here (the may-edit step refuses the others,
        // whose devices come from the picker): the cubes that can feed the row.
        combo->addItem(Q(Text(L"IDS_STR_PLEASESELECT")), QString());
        // Cubes are read from the local cache only (nothing asks the master,
        // and no request runs while a cell is edited).
        std::list<std::shared_ptr<TVK_RESOURCE>> devices;
        m_sheet->GetSPathMgr().EnumResources(rec->connType, devices);
        FilterFeeders(rec->formats, rec->description, devices);
        // The item data is the device's id, not its name, so two cubes of the same name stay
        // distinct when OnCellChanged reads the choice.
        for (const auto &d : devices)
            combo->addItem(Q(d->name), Q(d->oid));
        combo->setCurrentIndex(std::max(0, combo->findData(Q(rec->connDevice))));
        return 0;
    }
    default: return -1;
    }
}

// A change makes everything to its right invalid: a new type clears device and channel, a new
// device clears the channel. AutoConfig then carries the edit on to the remembered rows.
std::intptr_t CSPathPageBase::OnCellChanged(CSUIInplaceItem *editor)
{
    const int row = editor ? editor->GetRow() : -1;
    CHANNEL_DATA *rec = RowRecord(row);
    auto *combo = editor ? qobject_cast<QComboBox *>(editor->GetInplaceWnd()) : nullptr;
    if (!rec)
        return 0;
    const int column = editor->GetColumn();
    const int value = combo && combo->currentIndex() >= 0 ? combo->currentData().toInt() : 0;
    if (column == kColType) {
        rec->connType = value;
        rec->connDevice.clear();
        rec->connChannel = -1;
        if (!value)
            m_list->SetItemText(row, kColType, L"");
        m_list->SetItemText(row, kColDevice, L"");
        m_list->SetItemText(row, kColConnChannel, L"");
    } else if (column == kColDevice) {
        // Index 0 is the "please select" entry, so only a higher index names a device; choosing
        // entry 0 disconnects the row.
        const bool chosen = combo && combo->currentIndex() > 0;
        rec->connDevice = chosen ? combo->currentData().toString().toStdWString() : std::wstring();
        rec->connChannel = -1;
        m_list->SetItemText(row, kColDevice, chosen ? combo->currentText().toStdWString().c_str() : L"");
        m_list->SetItemText(row, kColConnChannel, L"");
    } else if (column == kColConnChannel) {
        rec->connChannel = value;
    }
    // Entry n is the record of list row n, null entries included. None may be left out, because
    // the edited row and m_selection are passed as list row numbers.
    std::vector<CHANNEL_DATA *> rows;
    for (int r = 0; r < m_list->GetItemCount(); ++r)
        rows.push_back(RowRecord(r));
    // AutoConfig reaches the catalog and the list through these callbacks. They read only what the
    // catalog already holds, so a type that is absent gives an empty list and nothing is requested
    // from the master.
    AutoConfigSource src;
    src.findDevice = [this](int type, const std::wstring &id) { return m_sheet->Catalog().Find(type, id); };
    src.enumResources = [this](const std::wstring &, int type) {
        auto it = m_sheet->Catalog().byType.find(type);
        return it == m_sheet->Catalog().byType.end() ? std::list<std::shared_ptr<TVK_RESOURCE>>{} : it->second;
    };
    src.typeName = [](int type) { return DeviceType2LocalStr(type); };
    src.setCell = [this](int r, int c, const std::wstring &t) { m_list->SetItemText(r, c, t.c_str()); };
    AutoConfig(rows, row, column, m_selection, L"", src);
    // An IP video row counts as modified even if the model sees no difference.
    if (m_model.AnyChange() || rec->formats.count(kOutIpVideo))
        m_modified = true;
    return 0;
}

// The list asks in steps: whether the cell may be edited, then for the editor's contents, and
// afterwards it reports the change. Each answer travels back in the message's result, and lParam
// carries the editor.
bool CSPathPageBase::event(QEvent *event)
{
    if (event->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(event);
        auto *editor = reinterpret_cast<CSUIInplaceItem *>(m->lParam);
        if (m->message == ui::WM_SUILIST_BEGINEDIT) {
            CHANNEL_DATA *rec = editor ? RowRecord(editor->GetRow()) : nullptr;
            // The answer is 0 to allow and 1 to refuse. A device cell opens in place only for
            // cubes; devices of other types are chosen by double-click in PickUpstream.
            const bool open = rec && !m_sheet->ReadOnly() &&
                              (editor->GetColumn() != kColDevice || rec->connType == RT_CUBE);
            m->result = open ? 0 : 1;
            return true;
        }
        if (m->message == ui::WM_SUILIST_EDITSTARTED) {
            m->result = OnBeginEdit(editor);
            return true;
        }
        if (m->message == ui::WM_SUILIST_CELLCHANGED) {
            m->result = OnCellChanged(editor);
            return true;
        }
    }
    return CSUIPropertyPage::event(event);
}

// Handles the device cells that the in-place editor refuses. A row needs a type first, since the
// type decides what the picker offers.
void CSPathPageBase::PickUpstream(int row, int column)
{
    CHANNEL_DATA *rec = RowRecord(row);
    if (m_sheet->ReadOnly() || !rec || column != kColDevice || m_list->IsEnableEditRow(row) ||
        rec->connType == 0 || rec->connType == RT_CUBE || !pick)
        return;
    m_selection.clear();
    for (const QModelIndex &i : m_list->selectionModel()->selectedRows())
        m_selection.insert(i.row());
    m_selection.insert(row);
    const bool multi = m_selection.size() > 1;
    std::list<std::shared_ptr<TVK_RESOURCE>> picked;
    m_pickGroup.clear();
    if (!pick(rec->connType, rec->formats, rec->description, multi, picked, m_pickGroup) || picked.empty())
        return;
    // With several rows selected, the first picked device goes to the clicked row and AutoConfig
    // continues from there over the selection, within the picked group. Otherwise everything
    // picked goes to the clicked row's channel.
    if (multi && picked.front()->oid != rec->connDevice) {
        ApplyPicked(row, {picked.front()});
        std::vector<CHANNEL_DATA *> rows;
        for (int r = 0; r < m_list->GetItemCount(); ++r)
            rows.push_back(RowRecord(r));
        AutoConfigSource src;
        src.findDevice = [this](int type, const std::wstring &id) { return m_sheet->Catalog().Find(type, id); };
        src.enumResources = [this](const std::wstring &, int type) {
            auto it = m_sheet->Catalog().byType.find(type);
            return it == m_sheet->Catalog().byType.end() ? std::list<std::shared_ptr<TVK_RESOURCE>>{}
                                                          : it->second;
        };
        src.setCell = [this](int r, int c, const std::wstring &t) { m_list->SetItemText(r, c, t.c_str()); };
        AutoConfig(rows, row, kColDevice, m_selection, m_pickGroup, src);
    } else {
        ApplyPicked(row, picked);
    }
    AfterDeviceChosen();
    if (rec->formats.count(kOutIpVideo))
        m_model.MarkChanged(m_shown);
    if (m_model.AnyChange() || rec->formats.count(kOutIpVideo))
        m_modified = true;
}

// One device overwrites the row in place. Several devices become several connections of the same
// channel, which changes the number of rows, so those rows are built anew.
void CSPathPageBase::ApplyPicked(int row, const std::list<std::shared_ptr<TVK_RESOURCE>> &picked)
{
    CHANNEL_DATA *rec = RowRecord(row);
    if (!rec || picked.empty())
        return;
    // Finds the upstream channel for a device. A single fitting output is taken at once: if only
    // output 4 fits, the result is 4. With none or several the fallback stands, where -1 leaves
    // the cell empty. A signal has no channel.
    auto fits = [&](const TVK_RESOURCE &d, int fallback) {
        if (d.type == RT_SIGNAL)
            return std::pair<int, std::wstring>{-1, L""};
        ChannelLabels labels;
        ListUpstreamOutputs(d, rec->formats, rec->description, labels);
        if (labels.size() == 1)
            return std::pair<int, std::wstring>{labels.begin()->second, labels.begin()->first};
        return std::pair<int, std::wstring>{fallback, fallback == -1 ? L"" : ConnChannelText(d.type, d.oid, fallback)};
    };
    if (picked.size() == 1) {
        const auto &d = *picked.front();
        rec->connDevice = d.oid;
        m_list->SetItemText(row, kColDevice, d.name.c_str());
        const auto [ch, text] = fits(d, -1);
        rec->connChannel = ch;
        m_list->SetItemText(row, kColConnChannel, text.c_str());
        return;
    }
    // Several devices: the channel's rows are built again, one per device.
    const std::uint32_t channel = rec->channel;
    const int type = rec->connType;
    // Remembers each device's channel from the old rows. If A was tied on channel 2 and the new
    // choice is A and C, A falls back to 2 and C to -1, unless just one output fits.
    std::map<std::wstring, int> usedBefore;
    // Everything needed from the record is copied out first, because BuildRows replaces the
    // channel's records.
    SPATH_INPUT_DYNAMIC port;
    port.logicno = channel;
    port.outputCount = rec->outputCount;
    port.support = rec->formats;
    port.desc = rec->description;
    int last = row;
    for (int r = 0; r < m_list->GetItemCount(); ++r)
        if (CHANNEL_DATA *x = RowRecord(r); x && x->channel == channel) {
            usedBefore[x->connDevice] = x->connChannel;
            last = r;
        }
    for (const auto &d : picked) {
        auto before = usedBefore.find(d->oid);
        const auto [ch, text] = fits(*d, before == usedBefore.end() ? -1 : before->second);
        port.headwater.push_back(SPATH_HEADWATER{d->oid, type, ch});
    }
    int at = last;
    // Runs from the bottom up so that a deletion does not shift rows still to be visited. The last
    // one deleted is the topmost: with rows 4 and 5, `at` ends as 4.
    for (int r = m_list->GetItemCount() - 1; r >= 0; --r)
        if (CHANNEL_DATA *x = RowRecord(r); x && x->channel == channel) {
            m_list->DeleteItem(r);
            at = r;
        }
    // Taken after the deletions, so it is also the index of the first row that BuildRows appends.
    const int before = m_list->GetItemCount();
    BuildRows(m_shown, port, false);
    // BuildRows appends: move the new rows to where the old ones were.
    std::vector<std::vector<std::wstring>> texts;
    std::vector<std::uintptr_t> data;
    // Only cell texts and record addresses are moved; the records stay where they are in the
    // model.
    for (int r = before; r < m_list->GetItemCount(); ++r) {
        std::vector<std::wstring> t;
        for (int c = 0; c < 5; ++c)
            t.push_back(m_list->GetItemText(r, c));
        texts.push_back(std::move(t));
        data.push_back(m_list->GetItemData(r));
    }
    while (m_list->GetItemCount() > before)
        m_list->DeleteItem(m_list->GetItemCount() - 1);
    // In a list of ten, replacing rows 4 and 5 by three leaves eight, so the new rows are built at
    // 8 to 10 and inserted again at 4, 5 and 6.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const int r = m_list->InsertItem(at + static_cast<int>(i), texts[i][0].c_str());
        for (int c = 1; c < 5; ++c)
            m_list->SetItemText(r, c, texts[i][c].c_str());
        m_list->SetItemData(r, data[i]);
    }
}

void CSPathPageBase::resizeEvent(QResizeEvent *event)
{
    CSUIPropertyPage::resizeEvent(event);
    Relayout();
}

// The minimum sizes keep every control at a usable, positive size in a very small window, where
// the differences would go below zero.
void CSPathPageBase::Relayout()
{
    const int w = width(), h = height();
    const int listW = 170, gap = 10, label = 20, bottom = 44;
    m_deviceLabel->setGeometry(gap, gap, listW, label);
    m_devices->setGeometry(gap, gap + label, listW, std::max(40, h - 2 * gap - label));
    const int x = 2 * gap + listW;
    m_rowsLabel->setGeometry(x, gap, 200, label);
    m_status->setGeometry(std::max(x, w - gap - 300), gap, 300, label);
    m_list->setGeometry(x, gap + label, std::max(100, w - x - gap), std::max(40, h - gap - label - bottom));
    // Beside the processor page's refresh button (220 wide at the right).
    const int hintRight = m_type == RT_PROCESSOR ? m_list->geometry().right() - 228 : m_list->geometry().right();
    // The hint starts 4 pixels below the list and is 38 high, which fits the 44 kept free at the
    // bottom.
    m_hint->setGeometry(x, m_list->geometry().bottom() + 4, std::max(40, hintRight - x), bottom - 6);
    // In a page 800 wide the list starts at 190 and is 600 wide, so the last column gets 600 - 495
    // = 105. With 40 or less to spare it keeps its present width.
    const int rest = m_list->width() - (60 + 130 + 115 + 190);
    if (m_list->GetHeaderItemCount() == 5 && rest > 40)
        m_list->SetColumnWidth(kColConnChannel, rest);
}

} // namespace wallmgr::spath
