// The wall configuration dialog's lists: the device kinds and their lists,
// the modes and the start unit, typed rows and columns.
#include "WallConfigDlg_p.h"

#include "core/WallMgrModule.h"
#include "device_dialogs/ProConfigDlg.h"
#include "core/WallResourceMgr.h"
#include "seats/SeatBindPage.h"

#include <QCL_MDeviceLayout/MDeviceLayoutWnd.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_SoftwareUI/DialogUnits.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QFontMetrics>
#include <QListWidget>
#include <QStyle>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QRubberBand>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cwctype>

namespace wallmgr {

using namespace wallcfg;

namespace {
// The id given to the placeholder mode that heads both mode lists. SaveModesAndSync writes this id
// to the wall when the placeholder is chosen, and FillModes matches it again on the next fill.
constexpr wchar_t kAnyMode[] = L"AnyMode";
} // namespace

// ---- Kinds and lists ------------------------------------------------------------------------------

void CWallConfigDlg::SelectKind(CfgKind kind)
{
    // Brings back what ShowSecondList hides. A return from the layouts or audio list to the same
    // kind runs only the part above the early return, so everything that list hid has to be shown
    // again up here, the LED offset included.
    m_devices->show();
    m_second->hide();
    m_addDevice->show();
    m_delDevice->show();
    if (kind == CfgKind::Led)
        m_ledOffset->show();
    // Compared before m_kind is overwritten; one line later the two would be equal and the list
    // would not be refilled.
    const bool changed = m_kind != kind;
    m_kind = kind;
    m_processorKind = kind == CfgKind::Processor;
    switch (kind) {
    case CfgKind::Processor: m_radioPro->setChecked(true); break;
    case CfgKind::SendBox: m_radioSendBox->setChecked(true); break;
    case CfgKind::Cube: m_radioCube->setChecked(true); break;
    case CfgKind::Led: m_radioLed->setChecked(true); break;
    }
    // Choosing the same kind again keeps the rows and their selection.
    if (!changed)
        return;
    switch (kind) {
    case CfgKind::Processor:
        // m_zoom comes from the first zoom entry in ApplyLoad and is zero when that text is "0" or
        // no number. FillModes is also what shows the main and backup checks and enables them
        // again after the cube kind has disabled them.
        if (m_zoom != 0)
            FillModes();
        Control(kLblSync)->hide();
        m_sync->hide();
        m_ledOffset->hide();
        // Several processors can be selected at once; each of the other kinds allows a single row.
        m_devices->setSelectionMode(QAbstractItemView::ExtendedSelection);
        break;
    case CfgKind::SendBox:
        if (m_editState == 0)
            m_sync->hide();
        m_devices->setSelectionMode(QAbstractItemView::SingleSelection);
        m_ledOffset->hide();
        break;
    case CfgKind::Cube:
        // Edit state 0 is the new wall set up by OnNewWall. In the other states the start unit
        // controls stay as they are.
        if (m_editState == 0) {
            Control(kLblSync)->show();
            m_sync->show();
        }
        m_chkMain->setEnabled(false);
        m_chkBackup->setEnabled(false);
        m_ledOffset->hide();
        m_devices->setSelectionMode(QAbstractItemView::SingleSelection);
        break;
    case CfgKind::Led:
        if (m_editState == 0) {
            Control(kLblSync)->hide();
            m_sync->hide();
        }
        m_devices->setSelectionMode(QAbstractItemView::SingleSelection);
        break;
    }
    // m_kind has to be the new kind by now: FillDeviceList picks the map by it, and AddDeviceRow,
    // ProRow and CubeRow cast the row data by it. Rows of the former kind must not be read between
    // the change of m_kind and this refill.
    FillDeviceList();
    if (kind == CfgKind::SendBox)
        m_sync->hide();
    Repaint();
}

void CWallConfigDlg::ShowSecondList(int kind)
{
    // The device list is only hidden: its rows and m_kind stay, so SelectKind can show it again
    // without a refill.
    m_devices->hide();
    m_second->show();
    m_addDevice->hide();
    m_delDevice->hide();
    m_ledOffset->hide();
    // 0 stands for the layouts and 1 for the audio devices; FillSecondList reads it to choose its
    // source.
    m_secondKind = kind;
    (kind == 0 ? m_radioLayouts : m_radioAudio)->setChecked(true);
    // The two kinds need different columns: the name is column 1 for layouts but column 2 for
    // audio devices, where column 0 holds the mark. SetDefaultAudio relies on that position.
    m_second->DeleteAllColumn();
    if (kind == 0) {
        m_second->InsertColumn(0, T(L"IDS_STR_INDEX").c_str(), ui::LVCFMT_LEFT, 40);
        m_second->InsertColumn(1, T(L"IDC_STATIC_NAME").c_str(), ui::LVCFMT_LEFT, 300);
    } else {
        m_second->InsertColumn(0, T(L"IDS_STR_DEFAULTAUDIO").c_str(), ui::LVCFMT_LEFT, 60);
        m_second->InsertColumn(1, T(L"IDS_STR_INDEX").c_str(), ui::LVCFMT_LEFT, 40);
        m_second->InsertColumn(2, T(L"IDC_STATIC_NAME").c_str(), ui::LVCFMT_LEFT, 240);
    }
    FillSecondList();
}

void CWallConfigDlg::FillSecondList()
{
    // The row data are plain pointers to records that m_audio and m_layouts own, so they hold only
    // as long as the maps keep those records.
    m_second->DeleteAllItems();
    // The marks are kept by row number, not by device, and mean nothing once the rows are gone.
    m_audioChecked.clear();
    if (m_secondKind == 1) {
        for (const auto &[id, device] : m_audio) {
            const int row = m_second->InsertItem(m_second->GetItemCount(), L"");
            m_second->SetItemText(row, 1, std::to_wstring(row + 1).c_str());
            m_second->SetItemText(row, 2, device->name.c_str());
            m_second->SetItemData(row, reinterpret_cast<std::uintptr_t>(device.get()));
            // The default is known by name only, so two devices of the same name are both marked.
            // The case has to match here, while SetDefaultAudio ignores it.
            if (device->name == m_defaultAudioName) {
                m_audioChecked.insert(row);
                m_second->SetItemText(row, 0, L"\u2611");
            } else {
                m_second->SetItemText(row, 0, L"\u2610");
            }
        }
        return;
    }
    // Layouts docked on a panel are not offered again.
    for (const auto &[id, layout] : m_layouts) {
        bool docked = false;
        for (const auto &[side, panel] : m_panels)
            if (panel->CheckMDeviceLayoutWndBindRes() && panel->GetMDeviceLayoutResource()->oid == id)
                docked = true;
        if (!docked)
            AppendLayoutRow(layout);
    }
}

void CWallConfigDlg::AppendLayoutRow(const std::shared_ptr<TVK_RESOURCE> &layout)
{
    // The number counts the rows offered, not the layouts that exist: with three rows present the
    // new one gets index 3 and the text "4", and a docked layout leaves no gap.
    const int row = m_second->InsertItem(m_second->GetItemCount(), std::to_wstring(m_second->GetItemCount() + 1).c_str());
    m_second->SetItemText(row, 1, layout->name.c_str());
    m_second->SetItemData(row, reinterpret_cast<std::uintptr_t>(layout.get()));
}

bool CWallConfigDlg::AudioChecked(int row) const { return m_audioChecked.count(row) > 0; }

void CWallConfigDlg::SetDefaultAudio(int row, bool checked)
{
    if (row < 0 || row >= m_second->GetItemCount())
        return;
    // Set before the loop below, which compares each row with it. Unchecking leaves an empty name,
    // so the other rows that have a name lose their marks too.
    m_defaultAudioName = checked ? m_second->GetItemText(row, 2) : std::wstring();
    if (checked)
        m_audioChecked.insert(row);
    else
        m_audioChecked.erase(row);
    // Rows of another name lose their mark; rows of the same name keep theirs.
    for (int r = 0; r < m_second->GetItemCount(); ++r) {
        if (r != row && !SameNoCase(m_second->GetItemText(r, 2), m_defaultAudioName))
            m_audioChecked.erase(r);
        m_second->SetItemText(r, 0, m_audioChecked.count(r) ? L"\u2611" : L"\u2610");
    }
}

const ProEntry *CWallConfigDlg::ProRow(int row) const
{
    // The row data point to a ProEntry only while the processors are listed; for another kind, for
    // -1 or for a row past the end the answer is null. The pointer leads into m_proConfigs and
    // ends with its entry there.
    if (m_kind != CfgKind::Processor || row < 0 || row >= m_devices->GetItemCount())
        return nullptr;
    return reinterpret_cast<const ProEntry *>(m_devices->GetItemData(row));
}

const CubeEntry *CWallConfigDlg::CubeRow(int row) const
{
    // Cubes, send boxes and LED units all use CubeEntry, so the processors are the one kind turned
    // away here.
    if (m_kind == CfgKind::Processor || row < 0 || row >= m_devices->GetItemCount())
        return nullptr;
    return reinterpret_cast<const CubeEntry *>(m_devices->GetItemData(row));
}

std::vector<int> CWallConfigDlg::SelectedRows() const
{
    std::vector<int> rows;
    // The search starts after the row it is given, so -1 begins at the top, and a negative result
    // ends it. The rows come out in ascending order.
    for (int r = m_devices->GetNextItem(-1, ui::LVNI_SELECTED); r >= 0; r = m_devices->GetNextItem(r, ui::LVNI_SELECTED))
        rows.push_back(r);
    return rows;
}

void CWallConfigDlg::SelectDeviceRows(const std::vector<int> &rows)
{
    m_devices->clearSelection();
    for (int r : rows)
        m_devices->SetItemState(r, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    Repaint();
}

bool CWallConfigDlg::IsLedRecord(const CUBE_CONFIG &config) const
{
    // An empty model is never LED, even if the model list should hold an entry without a name.
    // FillDeviceList uses this answer to divide m_cubeConfigs between the Cube and Led kinds.
    if (config.model.empty())
        return false;
    return std::any_of(m_ledModels.begin(), m_ledModels.end(),
                       [&](const DEVICE_MODEL_INFO &m) { return m.model == config.model; });
}

void CWallConfigDlg::AddDeviceRow(int number, std::uintptr_t data)
{
    // The number is only the text shown, while data carries the pointer that ProRow and CubeRow
    // hand back. It must match m_kind: a ProEntry for processors, a CubeEntry otherwise.
    const int row = m_devices->InsertItem(m_devices->GetItemCount(), std::to_wstring(number).c_str());
    m_devices->SetItemData(row, data);
    if (m_kind == CfgKind::Processor) {
        const auto *e = reinterpret_cast<const ProEntry *>(data);
        std::wstring pix, info;
        e->config.GetPixInfo(pix);
        e->config.MakeInfo(info);
        m_devices->SetItemText(row, 1, e->config.model.c_str());
        m_devices->SetItemText(row, 2, pix.c_str());
        m_devices->SetItemText(row, 3, info.c_str());
        return;
    }
    const CUBE_CONFIG &c = reinterpret_cast<const CubeEntry *>(data)->config;
    m_devices->SetItemText(row, 1, (c.dispModel.empty() ? c.model : c.dispModel).c_str());
    m_devices->SetItemText(row, 2, fmt::format(L"{} x {}", c.unitWidth, c.unitHeight).c_str());
    std::wstring info;
    // For kandor the sysid stands in place of the serial settings. A kandor cube of 2 rows and 3
    // columns reads "2x3, kandor(host), sysid"; a send box leaves out the size and shows the port
    // after the host.
    const bool kandor = SameNoCase(c.ctrlType, L"kandor");
    if (m_kind == CfgKind::SendBox)
        info = kandor ? fmt::format(L"{}({}:{}), {}", c.ctrlType, c.host, c.port, c.sysId)
                      : fmt::format(L"{}({}:{}), ({}:{})", c.ctrlType, c.comPort, c.serialSetting, c.host, c.port);
    else
        info = kandor ? fmt::format(L"{}x{}, {}({}), {}", c.rows, c.columns, c.ctrlType, c.host, c.sysId)
                      : fmt::format(L"{}x{}, {}({}), {}, {}", c.rows, c.columns, c.ctrlType, c.host, c.comPort,
                                    c.serialSetting);
    m_devices->SetItemText(row, 3, info.c_str());
}

void CWallConfigDlg::FitDeviceColumns()
{
    // The same headings in the same order as the columns that OnInitDialog inserts; the widths are
    // measured from these texts.
    static const wchar_t *const kHeaders[] = {L"IDS_STR_INDEX", L"IDS_STR_TYPE", L"IDS_STR_RESOLUTION",
                                              L"IDS_STR_CONTROLINFO"};
    const QFontMetrics metrics(m_devices->font());
    constexpr int kPadding = 18;
    int used = 0;
    for (int col = 0; col < 4; ++col) {
        int width = metrics.horizontalAdvance(QString::fromStdWString(T(kHeaders[col])));
        for (int row = 0; row < m_devices->GetItemCount(); ++row)
            width = std::max(width, metrics.horizontalAdvance(QString::fromStdWString(m_devices->GetItemText(row, col))));
        width += kPadding;
        // The last column takes what the others leave (at least its
        // heading): a longer text ends in "…" and its tooltip holds it.
        if (col == 3) {
            // With a viewport of 500 and 200 used by the first three columns the room is 300: a
            // text needing 420 gets 300, one needing 120 keeps 120. If the room is only 40 and the
            // heading with its padding needs 78, the column gets 78 and passes the edge.
            const int room = m_devices->viewport()->width() - used;
            width = std::max(std::min(width, room), metrics.horizontalAdvance(QString::fromStdWString(T(kHeaders[col]))) + kPadding);
        }
        m_devices->SetColumnWidth(col, width);
        used += width;
    }
}

void CWallConfigDlg::FillDeviceList()
{
    // However the rows end, the columns fit them.
    struct FitOnExit {
        // The destructor also runs at the early return of the processor branch, so both ways out
        // end with fitted columns.
        CWallConfigDlg *dlg;
        ~FitOnExit() { dlg->FitDeviceColumns(); }
    } fit{this};
    m_devices->DeleteAllItems();
    int n = 0;
    if (m_kind == CfgKind::Processor) {
        // Pointers to the map's own entries, not copies, because the row data have to lead back to
        // these entries later.
        std::vector<const ProEntry *> rows;
        for (const auto &[key, e] : m_proConfigs)
            rows.push_back(&e);
        std::stable_sort(rows.begin(), rows.end(), [](const ProEntry *a, const ProEntry *b) {
            if (!IsSameTextNoCase(a->config.model, b->config.model))
                return __tstricmp(a->config.model, b->config.model);
            std::wstring pa, pb;
            a->config.GetPixInfo(pa);
            b->config.GetPixInfo(pb);
            if (pa != pb)
                return pa < pb;
            if (!IsSameTextNoCase(a->config.sysId, b->config.sysId))
                return __tstricmp(a->config.sysId, b->config.sysId);
            std::wstring ka, kb;
            a->config.MakeProKey(ka);
            b->config.MakeProKey(kb);
            return __tstricmp(ka, kb);
        });
        // Numbered after the sort, so the index shown follows the order on screen and starts at 1.
        for (const ProEntry *e : rows)
            AddDeviceRow(++n, reinterpret_cast<std::uintptr_t>(e));
        return;
    }
    // Cubes and LED units share m_cubeConfigs; only the filter below tells them apart.
    const auto &map = m_kind == CfgKind::SendBox ? m_sendBoxConfigs : m_cubeConfigs;
    std::vector<const CubeEntry *> rows;
    for (const auto &[key, e] : map) {
        // Send boxes all pass. For Cube the right side is false, so LED units are skipped; for Led
        // it is true, so everything else is skipped.
        if (m_kind != CfgKind::SendBox && IsLedRecord(e.config) != (m_kind == CfgKind::Led))
            continue;
        rows.push_back(&e);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const CubeEntry *a, const CubeEntry *b) {
        // The sizes are compared as text, not as numbers: "1024 x 768" comes before "800 x 600"
        // because '1' is less than '8'.
        const std::wstring sa = fmt::format(L"{} x {}", a->config.unitWidth, a->config.unitHeight);
        const std::wstring sb = fmt::format(L"{} x {}", b->config.unitWidth, b->config.unitHeight);
        if (sa != sb)
            return sa < sb;
        if (!IsSameTextNoCase(a->config.model, b->config.model))
            return __tstricmp(a->config.model, b->config.model);
        return __tstricmp(a->config.CtrlStr(), b->config.CtrlStr());
    });
    for (const CubeEntry *e : rows)
        AddDeviceRow(++n, reinterpret_cast<std::uintptr_t>(e));
}

bool CWallConfigDlg::IsSelected(const std::wstring &resourceId, const std::wstring &sysId)
{
    // An entry stands for every resource with the same configuration, so the test is whether its
    // id set holds the resource, not whether the row equals it.
    for (int r : SelectedRows()) {
        if (m_kind == CfgKind::Processor) {
            const ProEntry *e = ProRow(r);
            if (!e || !e->ids.count(resourceId))
                continue;
            if (!e->config.sysId.empty() && !sysId.empty())
                return SameNoCase(e->config.sysId, sysId);
            // Reached when the row or the caller names no sysid; the resource id alone then
            // decides.
            return true;
        }
        const CubeEntry *e = CubeRow(r);
        if (e && e->ids.count(resourceId))
            return true;
    }
    return false;
}

BASE_PROCESSOR_RESOURCE *CWallConfigDlg::FindProcessor(const std::wstring &id) const
{
    // Null both for an unknown id and for a record that is not a processor. Processors that
    // LoadConfigurations left in m_allProcessors only are not found here. The map keeps ownership
    // of the result.
    auto it = m_processors.find(id);
    return it == m_processors.end() ? nullptr : dynamic_cast<BASE_PROCESSOR_RESOURCE *>(it->second.get());
}

void CWallConfigDlg::KeepProcessor(const std::shared_ptr<TVK_RESOURCE> &processor)
{
    // Both maps share the one record, which must not be null. The device rows are built from
    // m_proConfigs and do not change through this call.
    m_processors[processor->oid] = processor;
    m_allProcessors[processor->oid] = processor;
    Seen(processor); // as stored: the next save is laid over it
}

void CWallConfigDlg::ForgetProcessor(const std::wstring &id)
{
    // The remembered state goes along with the record, so a later save is not laid over a
    // processor that is gone. id is still read in the last line, so it must not refer to text that
    // the first two erasures free.
    m_processors.erase(id);
    m_allProcessors.erase(id);
    m_seen.erase({RT_PROCESSOR, id});
}

// ---- Modes and the start unit --------------------------------------------------------------------

void CWallConfigDlg::FillModes()
{
    // This part runs for a new wall too: it gets the two checks, but no mode lists.
    m_chkMain->setEnabled(true);
    m_chkBackup->setEnabled(true);
    m_chkMain->show();
    m_chkBackup->show();
    m_mainModes->clear();
    m_bakModes->clear();
    // The maps are keyed by the position in the combo box, so they have to be emptied together
    // with the boxes.
    m_mainModeMap.clear();
    m_bakModeMap.clear();
    // A new wall stops here with empty maps, and SaveModesAndSync then finds no entry and writes
    // no mode.
    if (m_editState == 0)
        return;
    for (int id : {kLblMainMode, kLblBakMode, kCmbMainMode, kCmbBakMode})
        Control(id)->show();
    // Main is open unless backup is checked; backup is open only when it is checked alone. With
    // both checked both lists are closed, with neither the main list is open.
    m_mainModes->setEnabled(m_main && !m_backup ? true : !m_backup);
    m_bakModes->setEnabled(m_backup && !m_main);
    auto placeholder = std::make_shared<TVK_RESOURCE>(kAnyMode, RT_MODE, T(L"IDS_STR_SELECTMODE"), 0);
    for (auto [combo, map, current] : {std::tuple{m_mainModes, &m_mainModeMap, &m_wall->wallMainMode},
                                       std::tuple{m_bakModes, &m_bakModeMap, &m_wall->wallBakMode}}) {
        combo->addItem(QString::fromStdWString(placeholder->name));
        (*map)[0] = placeholder;
        // The placeholder holds position 0, so the modes start at 1.
        for (const auto &mode : m_modes) {
            combo->addItem(QString::fromStdWString(mode->name));
            (*map)[combo->count() - 1] = mode;
        }
        if (current->empty()) {
            combo->setCurrentIndex(0);
        } else {
            // Starting from -1 leaves nothing selected when the stored mode is no longer listed.
            // SaveModesAndSync finds no entry for -1 and so keeps the stored id instead of
            // replacing it with the placeholder.
            combo->setCurrentIndex(-1);
            for (const auto &[index, mode] : *map)
                if (SameNoCase(mode->oid, *current))
                    combo->setCurrentIndex(index);
        }
    }
}

void CWallConfigDlg::FillSyncList()
{
    // Position 0 is the broadcast entry and the units follow row by row: on a wall of 2 rows and 3
    // columns, row 1, column 2 is "01-02" at position 1 + 1 * 3 + 2 = 6.
    m_sync->clear();
    m_sync->addItem(QString::fromStdWString(m_broadcast));
    int selected = 0;
    for (std::uint32_t r = 0; r < m_wall->row; ++r)
        for (std::uint32_t c = 0; c < m_wall->column; ++c) {
            m_sync->addItem(QString::asprintf("%02d-%02d", r, c));
            // x is the column and y the row. If no unit matches, as with the 0xFFFFFFFF pair or a
            // unit cut off by a smaller size, the broadcast entry stays selected.
            if (m_wall->syncStartIndex.y == r && m_wall->syncStartIndex.x == c)
                selected = m_sync->count() - 1;
        }
    m_sync->setCurrentIndex(selected);
}

void CWallConfigDlg::SaveModesAndSync()
{
    // This pair means no single start unit. It stays for the broadcast entry, for an empty list
    // and for a text that cannot be read.
    m_wall->syncStartIndex = {0xFFFFFFFFu, 0xFFFFFFFFu};
    if (const int index = m_sync->currentIndex(); index > 0) {
        int r = 0, c = 0;
        // The text names the row first, but the index is stored as x, y: "01-02" becomes x = 2, y
        // = 1.
        if (std::swscanf(m_sync->currentText().toStdWString().c_str(), CUBE_INDEX_STR_FORMAT, &r, &c) == 2)
            m_wall->syncStartIndex = {static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r)};
    }
    // With nothing selected, or lists that were not filled, the stored modes stay as they are.
    if (auto it = m_mainModeMap.find(m_mainModes->currentIndex()); it != m_mainModeMap.end())
        m_wall->wallMainMode = it->second->oid;
    if (auto it = m_bakModeMap.find(m_bakModes->currentIndex()); it != m_bakModeMap.end())
        m_wall->wallBakMode = it->second->oid;
}

void CWallConfigDlg::ReadChecks()
{
    // Takes the boxes as they stand, so both or neither may be set here, whereas
    // SelectProcessorGroup leaves exactly one set. FillModes copes with all four pairs.
    m_main = m_chkMain->isChecked();
    m_backup = m_chkBackup->isChecked();
}

void CWallConfigDlg::OnMainProcessor() { SelectProcessorGroup(true); }

void CWallConfigDlg::OnBackupProcessor() { SelectProcessorGroup(false); }

void CWallConfigDlg::SelectProcessorGroup(bool main)
{
    m_chkMain->setChecked(main);
    m_chkBackup->setChecked(!main);
    m_main = main;
    m_backup = !main;
    m_mainModes->setEnabled(main);
    m_bakModes->setEnabled(!main);
    Repaint();
}

// ---- Rows and columns ----------------------------------------------------------------------------

void CWallConfigDlg::OnRowsTyped() { OnSizeTyped(m_rowsEdit, m_rows); }

void CWallConfigDlg::OnColumnsTyped() { OnSizeTyped(m_colsEdit, m_columns); }

void CWallConfigDlg::OnSizeTyped(QLineEdit *edit, int &value)
{
    // The dialog raises this flag while it fills the edits itself, so that its own text is not
    // taken for typing.
    if (m_syncingEdits)
        return;
    // An empty or unreadable text gives 0, which leaves the grid as it was until a number is
    // typed.
    value = static_cast<int>(std::wcstol(edit->text().toStdWString().c_str(), nullptr, 10));
    // The cast turns a negative number into a very large one, so one test catches both ends. 150
    // is cut to "15", and "-5" to "-", which reads as 0.
    if (static_cast<unsigned>(value) > 100) {
        // Above the limit the last digit goes; the grid follows the corrected value.
        QString t = QString::number(value);
        t.chop(1);
        edit->setText(t);
        edit->setCursorPosition(t.size());
        return;
    }
    // Only the picture of the grid follows the typing; the wall record keeps its size until
    // CommitSize.
    if (m_rows > 0 && m_columns > 0) {
        m_grid.Layout(m_rows, m_columns);
        Repaint();
    }
}

void CWallConfigDlg::CommitSize()
{
    // The same range test as for typing: 0 passes, a negative number does not.
    if (static_cast<unsigned>(m_rows) > 100 || static_cast<unsigned>(m_columns) > 100)
        return;
    // An unchanged size must leave the wall's contents and the chosen start unit alone.
    if (m_wall->row == static_cast<std::uint32_t>(m_rows) && m_wall->column == static_cast<std::uint32_t>(m_columns))
        return;
    TrimWall(*m_wall, static_cast<std::uint32_t>(m_rows), static_cast<std::uint32_t>(m_columns));
    if (m_rows > 0 && m_columns > 0)
        m_grid.Layout(m_rows, m_columns);
    // FillSyncList reads the size from the wall, not from the typed values, so it has to come
    // after TrimWall.
    FillSyncList();
    Repaint();
}

} // namespace wallmgr
