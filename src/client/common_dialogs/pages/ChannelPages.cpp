// The channel pages (see ChannelPages.h).
#include "ChannelPages.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/XmlUI.h>
#include <QCL_PluginKit/ResImageList.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIInplaceItem.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QComboBox>

#include <algorithm>
#include <cwchar>
#include <map>

namespace commontip {

namespace {

// Shows a record's ports as editable rows and writes the edits straight back into the record.
// Activation brings the port vector to the record's count, fills the list and stores each port's
// address as its row's item data. The list's edit messages arrive through event(), and
// OnCellChanged writes the new value to that port before UpdateSelectedRows carries it to the
// other selected rows. The rows hold raw addresses, so adding or erasing ports must be followed by
// a refill before the next edit. Next and Finish check the signals through the same rows, so the
// checks must run while the list is still filled.
constexpr int kIpVideo = 3, kAudio = 19, kMix = 255;

// An empty kind matches none of the device names, which is how the pages leave the IP-video rules
// switched off.
bool NoCase(const std::wstring &a, const wchar_t *b)
{
    return QString::fromStdWString(a).compare(QString::fromWCharArray(b), Qt::CaseInsensitive) == 0;
}

template <class Port> bool HasIpVideo(const std::vector<Port> &ports)
{
    return std::any_of(ports.begin(), ports.end(), [](const Port &p) { return p.support.count(kIpVideo) != 0; });
}

// A port goes as soon as IP video is among its codes, even beside others. The rest keep their
// order and numbers; the port count is left to the caller.
template <class Port> void RemoveIpVideo(std::vector<Port> &ports)
{
    ports.erase(std::remove_if(ports.begin(), ports.end(), [](const Port &p) { return p.support.count(kIpVideo) != 0; }),
                ports.end());
}

// A new IP-video port numbered one past the highest channel (1 when none).
template <class Port> void AppendIpVideo(std::vector<Port> &ports)
{
    // Gaps are not filled: channels 1, 2 and 7 give the new port 8, not 3.
    std::uint32_t highest = 0;
    for (const Port &p : ports)
        highest = std::max(highest, p.logicno);
    Port &port = ports.emplace_back();
    port.logicno = highest + 1;
    port.support.insert(kIpVideo);
}

// The IP-video port of encoders and decoders on one side of a device: the
// kind that streams on this side gets one IP-video port (counted), the other
// kind loses them (the list refilled to the count); the count is written
// into the record's parameters and the list refilled when it changed.
template <class Port, class Refill>
void ApplyIpVideoRule(const std::wstring &kind, const wchar_t *gains, const wchar_t *loses, std::vector<Port> &ports,
                      std::uint32_t &count, std::wstring &countText, Refill refill)
{
    // Kept to see at the end whether the count grew. The refill reads the same record field that
    // `count` refers to, so it works with the raised value.
    const std::uint32_t before = count;
    if (NoCase(kind, gains)) {
        // An existing IP-video port is enough; without this test every activation would add
        // another one.
        if (!HasIpVideo(ports)) {
            // Count and vector must grow together, or the refill's Resize would cut the new port
            // off again. With 4 ports and none for IP video, the count becomes 5, port 5 is
            // appended and Resize finds nothing to do.
            ++count;
            AppendIpVideo(ports);
        }
    } else if (NoCase(kind, loses) && !ports.empty()) {
        // The count stays, so the refill replaces what was removed: with a count of 4 and one port
        // erased, Resize appends one with the default signal. The refill is also needed because
        // the rows still point at the old places in the vector.
        RemoveIpVideo(ports);
        refill();
    }
    // Written even when the count is unchanged, so that the text parameter agrees with the number.
    countText = std::to_wstring(count);
    if (count != before)
        refill();
}

// The vector brought to `count` records: surplus dropped at the end, new
// records numbered on from the highest channel at or above `start`.
template <class Port> void Resize(std::vector<Port> &ports, std::uint32_t count, int start, int defaultSignal)
{
    // Ports are dropped from the end whatever their channel number, so the kept rows hold on to
    // their edits.
    if (ports.size() > count) {
        ports.resize(count);
        return;
    }
    if (ports.size() == count)
        return;
    // Signed 64 bits take both the int start and one past the largest 32-bit channel without
    // wrapping. Start 1 with channels 1, 2, 7 and a count of 5 adds 8 and 9; start 0 with no ports
    // and a count of 3 gives 0, 1, 2.
    std::int64_t next = start;
    for (const Port &p : ports)
        if (static_cast<std::int64_t>(p.logicno) >= next)
            next = static_cast<std::int64_t>(p.logicno) + 1;
    // Made in place: the port records declare a destructor, so a moved
    // record would be copied (its set allocated twice).
    ports.reserve(count);
    while (ports.size() < count) {
        Port &port = ports.emplace_back();
        port.logicno = static_cast<std::uint32_t>(next++);
        port.support.insert(defaultSignal);
    }
}

// Gives an empty text for a property that is missing as well as for one that is empty; the callers
// take both as "not set".
std::wstring PropertyValue(CResourceSheetHost *sheet, const wchar_t *key)
{
    std::wstring value;
    if (!sheet->GetPropertyValue(key, value))
        value.clear();
    return value;
}

// Returns true when the count is too large, after telling the user. The limit itself is still
// allowed. The fills ask this before Resize, so an excessive count never leads to an allocation.
bool RefuseCount(QWidget *owner, std::uint32_t count)
{
    if (count <= kMaxPortCount)
        return false;
    MessageBox(owner, ui::FormatLangText(Text(L"IDS_ERROR_PORTCOUNT"), {static_cast<long long>(kMaxPortCount)}), {},
               ui::MB_ICONINFORMATION);
    return true;
}

// A port number as decimal text, without the locale machinery of
// std::to_wstring (a fill writes two of them per row).
std::wstring Decimal(std::uint64_t v)
{
    // The largest 64-bit value has 20 digits, so 24 characters are enough. Digits are written from
    // the end backwards, and the do-while gives "0" for zero.
    wchar_t buf[24];
    wchar_t *end = buf + 24, *p = end;
    do {
        *--p = static_cast<wchar_t>(L'0' + v % 10);
        v /= 10;
    } while (v != 0);
    return std::wstring(p, end);
}

// The signal cell of a port; the one-code sets most ports have are looked
// up once per fill.
class SignalCells {
public:
    // The result is a reference. Text for a one-code set stays valid as long as this object, but
    // text for other sets is overwritten by the next such call, so use it before asking again.
    const std::wstring &Of(const std::set<int32_t> &codes)
    {
        if (codes.size() != 1)
            return m_other = Blank(SignalText(codes));
        // One lookup both finds and reserves the entry; the text is built only when the code is
        // new to this fill.
        auto [it, added] = m_single.try_emplace(*codes.begin());
        if (added)
            it->second = Blank(SignalText(codes));
        return it->second;
    }

private:
    // A row shows "MIX" as an empty cell.
    static std::wstring Blank(std::wstring text) { return text == L"MIX" ? std::wstring() : text; }
    std::map<int32_t, std::wstring> m_single;
    std::wstring m_other;
};

} // namespace

// ---- The shared list ---------------------------------------------------------------------

CChannelPageBase::CChannelPageBase(CResourceSheetHost *sheet, int idd, int listId, const wchar_t *captionKey,
                                   QWidget *parent)
    : CDevResPageBase(sheet, idd, parent), m_captionKey(captionKey)
{
    // The size must be set before the list takes its geometry from rect().
    resize(kPageWidth, kPageHeight);
    m_list = new pluginkit::CMultiSelListCtrl(this);
    m_list->setObjectName(QStringLiteral("channels"));
    ui::SetCtrlId(m_list, listId);
    m_list->setGeometry(rect());
    // The list gets the address of the page's own set, the one UpdateSelectedRows reads to find
    // the rows an edit is carried to.
    m_list->SetRememberedRows(&m_selection);
}

bool CChannelPageBase::OnInitDialog()
{
    setWindowTitle(QString::fromStdWString(Text(m_captionKey)));
    // Columns and editors are set up once here; the fills replace only the rows.
    InitChannelList(m_list, Headings());
    return true;
}

void CChannelPageBase::InitChannelList(pluginkit::CMultiSelListCtrl *list, const ChannelHeadings &headings)
{
    if (!list)
        return;
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->SetRowHeight(18);
    const std::wstring *texts[] = {&headings.physical, &headings.logical, &headings.signal, &headings.code,
                                   &headings.remark};
    const int widths[] = {30, 30, 30, 150, 150}, shares[] = {2, 2, 4, 3, 3};
    for (int c = 0; c < 5; ++c)
        list->InsertColumn(c, texts[c]->c_str());
    for (int c = 0; c < 5; ++c)
        list->SetColumnWidthScale(c, widths[c], shares[c]);
    // Column 0 gets no editor: its number is just the row's position plus one and is stored
    // nowhere in the record.
    list->SetColInplaceEdit(1, new CSUIInplaceItem(list));
    // The combo starts without entries of its own here; OnBeginEdit fills it each time a signal
    // cell is opened.
    list->SetColInplaceEdit(2, new CSUIInplaceCombo());
    list->SetColInplaceEdit(3, new CSUIInplaceItem(list));
    list->SetColInplaceEdit(4, new CSUIInplaceItem(list));
    list->MultiSelectColumns() = {1, 2, 3, 4};
}

template <class Port>
void CChannelPageBase::ShowRows(pluginkit::CMultiSelListCtrl *list, std::vector<Port> &ports,
                                const std::wstring *description)
{
    // Painting is held back until all rows are in; the matching call at the end must be reached.
    list->setUpdatesEnabled(false);
    list->DeleteAllItems();
    SignalCells cells;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        Port &p = ports[i];
        const int row = list->InsertItem(static_cast<int>(i), Decimal(i + 1).c_str());
        list->SetItemText(row, 1, Decimal(p.logicno).c_str());
        list->SetItemText(row, 2, cells.Of(p.support).c_str());
        list->SetItemText(row, 3, p.code.c_str());
        // The merge changes the record, not just the cell, and the fill runs on every activation,
        // so a remark that already contains the description is left alone. "Door" with description
        // "Hall" becomes "Door,Hall", and the next fill adds nothing.
        if (description && !description->empty() && p.desc.find(*description) == std::wstring::npos) {
            if (!p.desc.empty())
                p.desc += L',';
            p.desc += *description;
        }
        list->SetItemText(row, 4, p.desc.c_str());
        // The cast to the base class comes first because the readers turn the number back into a
        // SPATH_BASE_CHANNEL pointer, whatever the port type was. The address holds only until the
        // vector reallocates or erases.
        list->SetItemData(row, reinterpret_cast<std::uintptr_t>(static_cast<SPATH_BASE_CHANNEL *>(&p)));
    }
    list->setUpdatesEnabled(true);
}

void CChannelPageBase::FillChannelList(pluginkit::CMultiSelListCtrl *list, std::vector<SPATH_INPUT_DYNAMIC> &ports,
                                       int defaultSignal, std::uint32_t count, int start,
                                       const std::wstring *description)
{
    if (!list)
        return;
    // A refused count only skips the resize; the ports already there are still shown.
    if (!RefuseCount(this, count))
        Resize(ports, count, start, defaultSignal);
    ShowRows(list, ports, description);
}

void CChannelPageBase::FillChannelList(pluginkit::CMultiSelListCtrl *list, std::vector<SPATH_OUTPUT_STATIC> &ports,
                                       int defaultSignal, std::uint32_t count, int forcedLast,
                                       const std::wstring *description)
{
    if (!list)
        return;
    if (!RefuseCount(this, count))
        Resize(ports, count, 1, defaultSignal);
    // Done after the resize, so that it reaches the port that is last at the final count. It
    // replaces the port's whole signal set.
    if (forcedLast != 0 && !ports.empty())
        ports.back().support = {forcedLast};
    ShowRows(list, ports, description);
}

void CChannelPageBase::UpdateSelectedRows(pluginkit::CMultiSelListCtrl *list, SPATH_BASE_CHANNEL *record, int row,
                                          int column)
{
    if (!list || !record)
        return;
    // A copy, so that taking out the edited row leaves the page's selection as it is.
    std::set<int> rows = m_selection;
    rows.erase(row);
    // Numbers run on from the edited port in ascending row order, wherever that port stands. With
    // rows 0, 2 and 3 selected and 10 typed in row 2, row 0 gets 11 and row 3 gets 12.
    std::uint32_t counter = record->logicno;
    for (int r : rows) {
        auto *other = reinterpret_cast<SPATH_BASE_CHANNEL *>(list->GetItemData(r));
        // A row without a port is passed over and uses up no number.
        if (!other)
            continue;
        if (column == 1) {
            other->logicno = ++counter;
            list->SetItemText(r, 1, std::to_wstring(counter).c_str());
        } else if (column == 2) {
            other->support = record->support;
            list->SetItemText(r, 2, SignalText(other->support).c_str());
        }
        // Code and remark stay each port's own: these cells are written again from the other
        // port's record, not from the edited one.
        list->SetItemText(r, 3, other->code.c_str());
        list->SetItemText(r, 4, other->desc.c_str());
    }
}

std::intptr_t CChannelPageBase::OnBeginEdit(CSUIInplaceItem *editor)
{
    if (!editor || editor->GetRow() < 0 || editor->GetRow() >= m_list->GetItemCount())
        return -1;
    if (editor->GetColumn() == 2) {
        auto *combo = qobject_cast<QComboBox *>(editor->GetInplaceWnd());
        if (combo) {
            // The cell text is read before the combo is refilled and then used to preselect its
            // entry. If none starts with that text the index is -1, which OnCellChanged takes as
            // no choice.
            const QString cell = QString::fromStdWString(m_list->GetItemText(editor->GetRow(), 2));
            m_sheet->FillSignalOutputCombo(combo, true);
            combo->setCurrentIndex(combo->findText(cell, Qt::MatchStartsWith));
        }
    }
    return 0;
}

std::intptr_t CChannelPageBase::OnCellChanged(CSUIInplaceItem *editor)
{
    if (!editor || editor->GetRow() < 0 || editor->GetRow() >= m_list->GetItemCount())
        return -1;
    const int row = editor->GetRow(), column = editor->GetColumn();
    auto *record = reinterpret_cast<SPATH_BASE_CHANNEL *>(m_list->GetItemData(row));
    if (!record)
        return 0;
    // The list already holds the new text when this message comes; the record is brought into line
    // with it.
    const std::wstring text = m_list->GetItemText(row, column);
    switch (column) {
    // Base 10 is given so that "010" means 10 and not an octal number. Text that starts with no
    // number gives 0.
    case 1: record->logicno = static_cast<std::uint32_t>(std::wcstol(text.c_str(), nullptr, 10)); break;
    case 2:
        // Without the index test an empty choice would be stored as signal code 0. A valid choice
        // replaces all the codes the port had.
        if (auto *combo = qobject_cast<QComboBox *>(editor->GetInplaceWnd()); combo && combo->currentIndex() >= 0)
            record->support = {combo->currentData().toInt()};
        break;
    case 3: record->code = text; break;
    case 4: record->desc = text; break;
    default: break;
    }
    // Must come after the switch, because the new values are copied from the record.
    UpdateSelectedRows(m_list, record, row, column);
    return 0;
}

bool CChannelPageBase::event(QEvent *event)
{
    if (event->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(event);
        // Only the two edit messages carry an editor here, so the pointer is used in their
        // branches alone. Other window messages also end here, with their result untouched.
        auto *editor = reinterpret_cast<CSUIInplaceItem *>(m->lParam);
        if (m->message == ui::WM_SUILIST_EDITSTARTED)
            m->result = OnBeginEdit(editor);
        else if (m->message == ui::WM_SUILIST_CELLCHANGED)
            m->result = OnCellChanged(editor);
        return true;
    }
    return CDevResPageBase::event(event);
}

void CChannelPageBase::resizeEvent(QResizeEvent *event)
{
    CDevResPageBase::resizeEvent(event);
    if (m_list)
        m_list->setGeometry(0, 0, width(), height());
}

bool CChannelPageBase::OnKillActive()
{
    // The order matters: the editor is closed while its row still exists, since OnCellChanged
    // turns away a row beyond the list's end. The selection is cleared last because its row
    // numbers mean nothing for the next fill.
    m_list->EndEditItem(true, true);
    m_list->DeleteAllItems();
    m_selection.clear();
    return CDevResPageBase::OnKillActive();
}

bool CChannelPageBase::CheckSignalTypes()
{
    for (int r = 0; r < m_list->GetItemCount(); ++r) {
        auto *p = reinterpret_cast<SPATH_BASE_CHANNEL *>(m_list->GetItemData(r));
        // The set is sorted, so its first code is the smallest: {255} is refused, while {3, 255}
        // passes because it starts with 3. The first bad row ends the check, so one message
        // appears at most.
        if (p && (p->support.empty() || *p->support.begin() == kMix)) {
            MessageBox(this, Text(L"IDS_ERROR_SIGNALTYPEISEMPTY"), {}, ui::MB_ICONINFORMATION);
            return false;
        }
    }
    return true;
}

// ---- Input page ----------------------------------------------------------------------------

CDevInputPage::CDevInputPage(CResourceSheetHost *sheet, QWidget *parent)
    : CChannelPageBase(sheet, kIdd, kListId, L"IDD_PROPPAGE_CHANNEL_INPUT", parent)
{
    setObjectName(QStringLiteral("DevInputPage"));
}

bool CDevInputPage::OnSetActive()
{
    setEnabled(true);
    m_list->SetReadOnly(m_sheet->m_mode == kModeView);
    auto *device = dynamic_cast<MDEVICE_RESOURCE *>(m_sheet->m_resource.get());
    if (!device)
        return CChannelPageBase::OnSetActive();
    const std::wstring autoIp = PropertyValue(m_sheet, L"AutoIpChannel");
    std::wstring kind;
    // The kind is read only when the property is set; otherwise it stays empty and no IP-video
    // rule below applies.
    if (!autoIp.empty())
        if (auto it = device->extra.find(L"deviceType"); it != device->extra.end())
            kind = it->second;
    // Done before the fill, so that the fill itself tops the list up to the count again.
    if (NoCase(kind, L"Encoder"))
        RemoveIpVideo(device->inport);
    const std::wstring desc = PropertyValue(m_sheet, L"InChannelDesc");
    const std::wstring *description = desc.empty() ? nullptr : &desc;
    // For these two types a new list is numbered 0, 1, 2; for others it starts at 1.
    const int start = device->type == RT_DVS || device->type == RT_PREVIEW ? 0 : 1;
    FillChannelList(m_list, device->inport, device->output, device->inportcount, start, description);
    // The rule runs after the fill because it numbers its port from the ports already present. On
    // the input side the decoder gains the port and the encoder loses it; the output page passes
    // the names the other way round.
    if (!autoIp.empty() && !kind.empty())
        ApplyIpVideoRule(kind, L"Decoder", L"Encoder", device->inport, device->inportcount, device->extra[CHANNELINPUTS],
                         [&] { FillChannelList(m_list, device->inport, device->output, device->inportcount, start,
                                               description); });
    return CChannelPageBase::OnSetActive();
}

long CDevInputPage::OnWizardNext()
{
    // Checked before the base class moves on, as leaving the page empties the rows that the check
    // reads. -1 keeps the user here.
    if (dynamic_cast<MDEVICE_RESOURCE *>(m_sheet->m_resource.get()) && m_list->GetItemCount() > 0 &&
        !CheckSignalTypes())
        return -1;
    return CChannelPageBase::OnWizardNext();
}

int CDevInputPage::OnFinish()
{
    // Nothing is sent in view mode: there is nothing to check either.
    if (m_sheet->m_mode == kModeView)
        return m_sheet->Commit();
    auto *device = dynamic_cast<MDEVICE_RESOURCE *>(m_sheet->m_resource.get());
    // A refusal returns before Commit, so nothing is sent while a port lacks its signal.
    if (device && device->inportcount > 0 && !CheckSignalTypes())
        return kFinishRefused;
    return m_sheet->Commit();
}

// ---- Output page ---------------------------------------------------------------------------

CDevOutputPage::CDevOutputPage(CResourceSheetHost *sheet, QWidget *parent)
    : CChannelPageBase(sheet, kIdd, kListId, L"IDD_PROPPAGE_CHANNEL_OUTPUT", parent)
{
    setObjectName(QStringLiteral("DevOutputPage"));
}

bool CDevOutputPage::OnSetActive()
{
    setEnabled(true);
    m_list->SetReadOnly(m_sheet->m_mode == kModeView);
    auto *matrix = dynamic_cast<MATRIX_RESOURCE *>(m_sheet->m_resource.get());
    if (!matrix)
        return CChannelPageBase::OnSetActive();
    // The first that applies wins: IP video for RT_DVS, then the sheet's default if it is not 0,
    // then the record's own output.
    const int defaultSignal = matrix->type == RT_DVS ? kIpVideo
                              : m_sheet->m_defaultOutput != 0 ? m_sheet->m_defaultOutput
                                                              : matrix->output;
    int forcedLast = 0;
    if (matrix->model == MORAVIK_RASK01_MODEL && matrix->type == RT_MATRIX) {
        if (auto it = matrix->extra.find(L"N-Screen"); it != matrix->extra.end()) {
            // Text that is no number gives 0 and an overflowing one gives the largest value, so
            // the range test below catches both. "12" sets the output count to 12; "abc" leaves it
            // as it was and logs a warning.
            const long long screens = std::wcstoll(it->second.c_str(), nullptr, 10);
            if (screens > 0 && screens <= static_cast<long long>(kMaxPortCount))
                matrix->outportcount = static_cast<std::uint32_t>(screens);
            else
                LogHelper::GetInstance()->Warn(L"CDevOutputPage::OnSetActive", __LINE__,
                                               L"N-Screen \"{}\" is no usable count: the output count stays {}",
                                               it->second, matrix->outportcount);
        }
        // Takes the editor off the logical channel column, so those numbers cannot be typed over
        // for this model.
        m_list->DeleteInPlaceEdit(1);
        forcedLast = kAudio;
    }
    const std::wstring desc = PropertyValue(m_sheet, L"OutChannelDesc");
    const std::wstring *description = desc.empty() ? nullptr : &desc;
    // The screen count must be in the record by now, since the fill resizes the vector to it.
    FillChannelList(m_list, matrix->outport, defaultSignal, matrix->outportcount, forcedLast, description);
    const std::wstring autoIp = PropertyValue(m_sheet, L"AutoIpChannel");
    auto kindIt = matrix->extra.find(L"deviceType");
    if (!autoIp.empty() && kindIt != matrix->extra.end()) {
        const std::wstring kind = kindIt->second;
        ApplyIpVideoRule(kind, L"Encoder", L"Decoder", matrix->outport, matrix->outportcount,
                         matrix->extra[CHANNELOUTPUTS], [&] {
                             FillChannelList(m_list, matrix->outport, defaultSignal, matrix->outportcount, forcedLast,
                                             description);
                         });
    }
    return CChannelPageBase::OnSetActive();
}

int CDevOutputPage::OnFinish()
{
    if (m_sheet->m_mode == kModeView)
        return m_sheet->Commit();
    // The signals are checked through the rows, and only a clean pass reaches Commit.
    if (dynamic_cast<MATRIX_RESOURCE *>(m_sheet->m_resource.get()) && m_list->GetItemCount() > 0 &&
        !CheckSignalTypes())
        return kFinishRefused;
    return m_sheet->Commit();
}

} // namespace commontip
