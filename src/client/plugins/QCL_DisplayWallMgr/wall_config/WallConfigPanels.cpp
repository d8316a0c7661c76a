// The wall configuration dialog's side panels: multi-device layouts and audio
// devices dropped on the four panels, the drags out of the second list, and
// processor outputs dragged onto cells; also the seat and LED offset buttons.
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
#include <QScreen>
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

// ---- Side panels, layouts and audio devices ------------------------------------------------------

CMDeviceLayoutWndBase *CWallConfigDlg::MakePanel(int side, const std::shared_ptr<TVK_RESOURCE> &layout,
                                                 const QRect &rect)
{
    // Stores the new panel under its side without deleting one already there, so a caller
    // replacing a panel has to run RemovePanel first. A null layout still gives a panel, untitled
    // and hidden, which can later serve as a drop target.
    auto *panel = new CMDeviceLayoutWndBase(m_virtualWall, layout, this);
    panel->setGeometry(rect);
    panel->setWindowTitle(layout ? QString::fromStdWString(layout->name) : QString());
    panel->setVisible(bool(layout));
    m_panels[side] = panel;
    return panel;
}

void CWallConfigDlg::CreatePanels()
{
    // The wall's docked layouts show in every edit state: a wall taken into
    // editing after it was shown must save the layouts it has, not none.
    for (const WALL_MDEVICE_LAYOUT &entry : m_wall->mdevicelayout) {
        // An entry is skipped when its layout is unknown, its position lies outside 1 to 4, or its
        // side is already taken. Of two entries docked at side 2, the first one in the wall's list
        // wins.
        auto it = m_layouts.find(entry.oid);
        if (it == m_layouts.end() || entry.position < 1 || entry.position > 4 || m_panels.count(entry.position))
            continue;
        // The panel gets its own copy, so inserting devices into it leaves the record in m_layouts
        // as it was. The cast is unchecked and relies on m_layouts holding nothing but layout
        // records.
        auto copy = std::make_shared<MDEVICE_LAYOUT_RESOURCE>(
            static_cast<const MDEVICE_LAYOUT_RESOURCE &>(*it->second));
        MakePanel(entry.position, copy, QRect());
    }
    // After this loop each of the four sides has a panel, empty ones included.
    for (int side = 1; side <= 4; ++side)
        if (!m_panels.count(side))
            MakePanel(side, nullptr, QRect());
}

void CWallConfigDlg::RemovePanel(int side)
{
    // Deletes the widget at once and erases its map entry. Any pointer to the panel, reference to
    // its map key or iterator to its entry is dead afterwards, so callers copy the side and the
    // geometry they still need beforehand.
    auto it = m_panels.find(side);
    if (it == m_panels.end())
        return;
    delete it->second;
    m_panels.erase(it);
}

int CWallConfigDlg::PanelSideAt(const QPoint &canvasPoint) const
{
    // Translates each panel's rectangle into canvas coordinates, because the point comes from a
    // canvas event. Visibility plays no part here, so a caller that needs a bound layout has to
    // test for it. Sides run from 1 to 4, which leaves 0 free to mean no panel was hit.
    for (int side = 1; side <= 4; ++side)
        if (CMDeviceLayoutWndBase *panel = Panel(side))
            if (QRect(panel->mapTo(m_canvas, QPoint()), panel->size()).contains(canvasPoint))
                return side;
    return 0;
}

void CWallConfigDlg::ShowPanelsForDrag()
{
    // A dragged layout may land on an empty side, so with kind 0 the empty panels appear as
    // targets too. An audio device needs a layout to go into, so with another kind the panels
    // without one are hidden.
    for (auto &[side, panel] : m_panels)
        panel->setVisible(m_secondKind == 0 || panel->CheckMDeviceLayoutWndBindRes());
}

void CWallConfigDlg::StartSecondListDrag()
{
    // Without rows and columns there is no grid to dock anything around.
    if (m_grid.rows <= 0 || m_grid.columns <= 0)
        return;
    std::shared_ptr<TVK_RESOURCE> copy;
    // One record is dragged at a time: each selected row of the matching type overwrites the copy,
    // so with several selected the last one is taken.
    for (int r = m_second->GetNextItem(-1, ui::LVNI_SELECTED); r >= 0; r = m_second->GetNextItem(r, ui::LVNI_SELECTED)) {
        const auto *raw = reinterpret_cast<const TVK_RESOURCE *>(m_second->GetItemData(r));
        if (m_secondKind == 1) {
            // An audio device can be dropped only into a docked layout. With none docked the user
            // is told so here, before a drag starts that could not succeed.
            const bool anyLayout = std::any_of(m_panels.begin(), m_panels.end(), [](const auto &p) {
                return p.second->CheckMDeviceLayoutWndBindRes();
            });
            if (!anyLayout) {
                Ask(T(L"IDS_ERROR_WALL_NOMDEVICELAYOUT"), ui::MB_OK);
                return;
            }
            if (const auto *device = dynamic_cast<const MDEVICE_RESOURCE *>(raw))
                copy = std::make_shared<MDEVICE_RESOURCE>(*device);
        } else if (const auto *layout = dynamic_cast<const MDEVICE_LAYOUT_RESOURCE *>(raw)) {
            copy = std::make_shared<MDEVICE_LAYOUT_RESOURCE>(*layout);
        }
    }
    if (!copy)
        return;
    // The flag covers the whole drag, because exec below does not return until the drag has ended.
    // The canvas's drop handler, and with it DropLayout or DropAudio, therefore runs while
    // m_dragging is still true.
    m_dragging = true;
    m_dragged = copy;
    ShowPanelsForDrag();
    auto list = std::make_shared<CResourceDragData::List>(CResourceDragData::List{copy});
    auto *data = new CResourceDragData(DragFormat1(), copy->type, list);
    // The drag object takes ownership of the mime data, and Qt disposes of the drag object itself
    // once the operation is over, so neither is deleted here.
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction | Qt::MoveAction);
    m_dragging = false;
}

void wallcfg::WallCanvas::dragMoveEvent(QDragMoveEvent *e)
{
    // Over the grid's placeholder the drop is offered, elsewhere refused.
    if ((CResourceDragData::FromMime(e->mimeData(), DragFormat1()) || ProOutputDragData::From(e->mimeData())) &&
        m_dlg->Control(kPlaceholder)->geometry().contains(e->position().toPoint()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void wallcfg::WallCanvas::dropEvent(QDropEvent *e)
{
    // Processor outputs travel in a payload type of their own and are tried first; what remains
    // must be a resource list in the dialog's drag format.
    if (const ProOutputDragData *output = ProOutputDragData::From(e->mimeData())) {
        m_dlg->DropProcessorOutput(output->processorId, &output->device, &output->sysId, e->position().toPoint());
        e->acceptProposedAction();
        return;
    }
    const CResourceDragData *data = CResourceDragData::FromMime(e->mimeData(), DragFormat1());
    if (!data || data->Resources()->empty())
        return;
    // StartSecondListDrag puts a single copy in the list, so the last element is the dragged
    // record. Its dynamic type, not the current list kind, decides between docking a layout and
    // inserting a device.
    const auto &resource = data->Resources()->back();
    const QPoint p = e->position().toPoint();
    if (auto layout = std::dynamic_pointer_cast<MDEVICE_LAYOUT_RESOURCE>(resource))
        m_dlg->DropLayout(layout, m_dlg->PanelSideAt(p));
    else if (auto device = std::dynamic_pointer_cast<MDEVICE_RESOURCE>(resource))
        m_dlg->DropAudio(device, p);
    e->acceptProposedAction();
}

bool CWallConfigDlg::DropLayout(const std::shared_ptr<MDEVICE_LAYOUT_RESOURCE> &layout, int side)
{
    // Undoes ShowPanelsForDrag by hiding the empty panels again. It comes before the early return
    // so that a layout dropped beside all panels, with side 0, still clears them away.
    for (auto &[s, panel] : m_panels)
        if (s != side && !panel->CheckMDeviceLayoutWndBindRes())
            panel->hide();
    if (side == 0 || !layout)
        return false;
    CMDeviceLayoutWndBase *old = Panel(side);
    const QRect rect = old ? old->geometry() : QRect();
    // A side holds one layout, so docking onto an occupied one needs consent. Answering No leaves
    // the old panel in place.
    if (old && old->CheckMDeviceLayoutWndBindRes()) {
        if (Ask(T(L"IDS_ERROR_REPLACEMDEVICELAYOUTWND"), ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDNO) {
            Repaint();
            return false;
        }
        // The id is copied as a string because RemovePanel destroys the old panel further down.
        // The replaced layout goes back into the second list only while that list shows layouts,
        // and the row comes from the record in m_layouts, not from the panel's edited copy.
        const std::wstring oldId = old->GetMDeviceLayoutResource()->oid;
        if (auto it = m_layouts.find(oldId); it != m_layouts.end() && m_secondKind == 0)
            AppendLayoutRow(it->second);
    }
    RemovePanel(side);
    MakePanel(side, layout, rect)->show();
    LayoutGrid();
    // A docked layout must not be offered a second time. Its row is found by the name in column 1,
    // ignoring case, and the loop stops at the first match because deleting shifts the rows behind
    // it.
    for (int r = 0; r < m_second->GetItemCount(); ++r)
        if (SameNoCase(m_second->GetItemText(r, 1), layout->name)) {
            m_second->DeleteItem(r);
            break;
        }
    // Column 0 holds a running number from 1. Removing the second of three rows leaves 1 and 3,
    // which this turns into 1 and 2.
    for (int r = 0; r < m_second->GetItemCount(); ++r)
        m_second->SetItemText(r, 0, std::to_wstring(r + 1).c_str());
    Repaint();
    return true;
}

bool CWallConfigDlg::DropAudio(const std::shared_ptr<MDEVICE_RESOURCE> &device, const QPoint &canvasPoint)
{
    if (!device)
        return false;
    // A device may sit in one docked layout at most, so all four sides are searched and not just
    // the one under the cursor.
    for (auto &[side, panel] : m_panels)
        if (panel->CheckMDeviceLayoutWndBindRes() && panel->CheckMDeviceExistInLayout(device->oid)) {
            Ask(T(L"IDS_ERROR_MDEVICEEXISTINANYLAYOUT"), ui::MB_OK);
            return false;
        }
    CMDeviceLayoutWndBase *panel = Panel(PanelSideAt(canvasPoint));
    if (!panel || !panel->CheckMDeviceLayoutWndBindRes())
        return false;
    // The panel's geometry is relative to the virtual wall while the drop point is relative to the
    // canvas. Both must be in the same coordinates before the cell is looked up.
    const QPoint inParent = m_virtualWall->mapFrom(m_canvas, canvasPoint);
    const WALL_CUBE_INDEX cell = panel->FindMDeviceIndexByPoint(inParent, panel->geometry());
    if (!panel->InsertMDeviceToLayout(device->oid, cell))
        return false;
    panel->update();
    return true;
}

void CWallConfigDlg::ReleaseLayout(const std::wstring &layoutId)
{
    // Swaps the panel showing this layout for an empty one at the same place and offers the layout
    // in the second list again, provided that list is visible and shows layouts. An id that no
    // panel shows changes nothing.
    for (auto &[side, panel] : m_panels) {
        if (!panel->CheckMDeviceLayoutWndBindRes() || panel->GetMDeviceLayoutResource()->oid != layoutId)
            continue;
        // side refers to the key inside the map entry that RemovePanel erases, so its value is
        // copied first. For the same reason the method returns after the first match: the loop's
        // iterator is no longer valid.
        const int s = side;
        const QRect rect = panel->geometry();
        RemovePanel(s);
        MakePanel(s, nullptr, rect);
        LayoutGrid();
        if (m_secondKind == 0 && m_second->isVisible())
            if (auto it = m_layouts.find(layoutId); it != m_layouts.end())
                AppendLayoutRow(it->second);
        Repaint();
        return;
    }
}

bool CWallConfigDlg::event(QEvent *e)
{
    if (e->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(e);
        // The message counts as handled even when the event is not of the release type; it is then
        // swallowed without effect.
        if (m->message == WM_MDEVICE_LAYOUT_RELEASE) {
            if (auto *release = dynamic_cast<MDeviceLayoutReleaseEvent *>(m))
                ReleaseLayout(release->LayoutId());
            return true;
        }
    }
    return CSUIDialog::event(e);
}

int CWallConfigDlg::CollectLayoutsAndAudio(std::list<std::shared_ptr<TVK_RESOURCE>> &copies)
{
    // Rebuilds the wall's layout and audio lists from the panels, and adds to copies one layout
    // record per docked panel. The result is 1 when the default audio device is in use, 2 when it
    // is not but the wall's first processor supports audio adjustment, and 0 otherwise.
    m_wall->mdevicelayout.clear();
    m_wall->WallAudio.clear();
    std::vector<std::wstring> noted;
    const auto noteAudio = [&](const std::wstring &id) {
        // Ids without an audio record are left out of WallAudio, though their positions still go
        // into the layout copy.
        auto it = m_audio.find(id);
        if (it == m_audio.end())
            return;
        m_wall->WallAudio.push_back({id, it->second->name == m_defaultAudioName ? L"Default" : L""});
        noted.push_back(it->second->name);
    };
    for (int side = 1; side <= 4; ++side) {
        CMDeviceLayoutWndBase *panel = Panel(side);
        if (!panel || !panel->CheckMDeviceLayoutWndBindRes())
            continue;
        const MDEVICE_LAYOUT_RESOURCE &layout = *panel->GetMDeviceLayoutResource();
        // The side number is stored as the position, which CreatePanels reads back to dock the
        // layout at the same side.
        m_wall->mdevicelayout.push_back({layout.oid, static_cast<std::uint16_t>(side)});
        auto copy = std::make_shared<MDEVICE_LAYOUT_RESOURCE>(layout);
        copy->device.clear();
        std::list<MDEVICE_POSITION> unsaved;
        panel->GetUnSavedMDevicePos(unsaved);
        for (const MDEVICE_POSITION &pos : unsaved) {
            noteAudio(pos.oid);
            copy->device.push_back(pos);
        }
        // Saved cells follow, except where an unsaved position has the same begin and end index.
        // If device A is saved on a cell range and B was just dropped on that exact range, the
        // copy holds B alone.
        for (const MDEVICE_CELL &cell : layout.device) {
            const bool isUnsaved = std::any_of(unsaved.begin(), unsaved.end(), [&](const MDEVICE_POSITION &p) {
                return p.beginindex == cell.beginindex && p.endindex == cell.endindex;
            });
            if (isUnsaved)
                continue;
            noteAudio(cell.oid);
            copy->device.push_back(cell);
        }
        copies.push_back(copy);
    }
    const auto firstCanAdjust = [&] {
        if (m_wall->pro.empty())
            return 0;
        std::shared_ptr<TVK_RESOURCE> record;
        if (auto it = m_processors.find(m_wall->pro.front().oid); it != m_processors.end())
            record = it->second;
        const auto *proc = dynamic_cast<BASE_PROCESSOR_RESOURCE *>(record.get());
        return proc && IsSupportAudioAdjust(proc->model.c_str()) ? 2 : 0;
    };
    // Devices placed in layouts take precedence; the fallback to the default device below applies
    // only when none was noted.
    if (!noted.empty()) {
        if (std::any_of(noted.begin(), noted.end(), [&](const std::wstring &n) { return SameNoCase(n, m_defaultAudioName); }))
            return 1;
        return firstCanAdjust();
    }
    // The first record bearing the default name is added to the wall, so that the default device
    // is used although no layout contains one. The result is 1 even if no record matches.
    if (!m_defaultAudioName.empty()) {
        for (const auto &[id, device] : m_audio)
            if (SameNoCase(device->name, m_defaultAudioName)) {
                m_wall->WallAudio.push_back({id, device->name == m_defaultAudioName ? L"Default" : L""});
                break;
            }
        return 1;
    }
    if (m_second->GetItemCount() == 0 && m_audio.empty())
        return 0;
    return firstCanAdjust();
}
// ---- Processor outputs dragged onto cells --------------------------------------------------------

void CWallConfigDlg::OnDeviceRowDoubleClick(int row)
{
    if (m_kind != CfgKind::Processor)
        return;
    // A row can stand for several processor ids; the first one represents them all here.
    const ProEntry *entry = ProRow(row);
    if (!entry || entry->ids.empty())
        return;
    const BASE_PROCESSOR_RESOURCE *processor = FindProcessor(*entry->ids.begin());
    if (!processor)
        return;
    if (SameNoCase(processor->model, MORAVIK_MODEL) || ContainsNoCase(processor->model, MORAVIK_PYRN_MODEL) ||
        ContainsNoCase(processor->model, MORAVIK_ZYLO_MODEL))
        return;
    // The window is created on first use and then kept, so the callback is set once. It handles
    // outputs released where no drop target took them, and passes the same canvas coordinates as a
    // regular drop would.
    if (!m_proDevDlg) {
        m_proDevDlg = new CProDisplayDevDlg(this);
        m_proDevDlg->releasedUntaken = [this](const ProOutputDragData &payload, const QPoint &globalPos) {
            // Only a release over this dialog's wall, not over a window above it.
            QWidget *under = QApplication::widgetAt(globalPos);
            if (!under || under->window() != this)
                return;
            const QPoint p = m_canvas->mapFromGlobal(globalPos);
            if (Control(kPlaceholder)->geometry().contains(p))
                DropProcessorOutput(payload.processorId, &payload.device, &payload.sysId, p);
        };
    }
    // Visibility has to be read before show, after which it would be true in any case. Thus the
    // window is placed when it opens, while a double click on another row refills it where the
    // user has moved it.
    const bool first = !m_proDevDlg->isVisible();
    m_proDevDlg->show();
    m_proDevDlg->Fill(processor, entry->config.sysId,
                      entry->config.host.empty() ? std::wstring()
                                                 : entry->config.host + L":" + std::to_wstring(entry->config.port));
    if (first)
        PlaceDisplayDevDialog();
    m_proDevDlg->raise();
}

QRect DisplayDevicesPlace(const QRect &dialog, const QSize &window, const QRect &room)
{
    constexpr int kGap = 8;
    // QRect's right() is the last pixel inside, hence the extra 1. A dialog at x 100 and 800 wide
    // ends at 899, so the window starts at 908, leaving 8 free pixels between them.
    const QRect right(QPoint(dialog.right() + 1 + kGap, dialog.top()), window);
    const QRect left(QPoint(dialog.left() - kGap - window.width(), dialog.top()), window);
    // Without room on the right, left of the dialog as far as the screen
    // lets it: what it then covers is the walls list and the wall's left
    // margin, never the devices table on the right.
    const QRect place0 = room.isValid() && !room.contains(right) ? left : right;
    QRect place = place0;
    if (room.isValid()) {
        // Right and bottom are corrected first and the top left corner last, so a window larger
        // than the room keeps its title bar on screen. With the dialog at x 100 and a window 300
        // wide, the left place starts at -208 and is pushed to 0, overlapping the dialog. An
        // invalid room skips all of this.
        if (place.right() > room.right())
            place.moveRight(room.right());
        if (place.bottom() > room.bottom())
            place.moveBottom(room.bottom());
        place.moveTopLeft(QPoint(std::max(place.left(), room.left()), std::max(place.top(), room.top())));
    }
    return place;
}

void CWallConfigDlg::PlaceDisplayDevDialog()
{
    // Runs after the window is shown, when its frame size includes the window decorations. Without
    // a screen the empty rectangle makes DisplayDevicesPlace skip its limits.
    const QScreen *screen = this->screen();
    m_proDevDlg->move(DisplayDevicesPlace(frameGeometry(), m_proDevDlg->frameGeometry().size(),
                                          screen ? screen->availableGeometry() : QRect())
                          .topLeft());
}

void CWallConfigDlg::DropProcessorOutput(const std::wstring &processorId, const PRO_DISPLAY_DEVICE *device,
                                         const std::wstring *sysId, const QPoint &canvasPoint)
{
    if (!device || m_kind != CfgKind::Processor)
        return;
    WALL_CUBE_INDEX cell;
    // The placeholder's rectangle was just a coarse test; a point that hits no cell binds nothing.
    if (!m_grid.HitTest(canvasPoint, cell))
        return;
    DISPLAY_OUTPUT binding;
    binding.ip = device->name;
    binding.cube = {std::uint32_t(cell.x), std::uint32_t(cell.y)};
    binding.slot = std::uint32_t(device->slot);
    binding.channel = std::uint32_t(device->channel);
    auto it = std::find_if(m_wall->pro.begin(), m_wall->pro.end(),
                           [&](const WALL_PROCESSOR &p) { return p.oid == processorId; });
    // The first output of a processor new to this wall creates its entry, covering the whole grid:
    // 4 columns and 3 rows give 0,0 to 3,2. The lower limit of 0 keeps an empty grid from turning
    // -1 into a huge unsigned index.
    if (it == m_wall->pro.end()) {
        WALL_PROCESSOR entry;
        entry.oid = processorId;
        entry.beginindex = {0, 0};
        entry.endindex = {std::uint32_t(std::max(m_columns - 1, 0)), std::uint32_t(std::max(m_rows - 1, 0))};
        entry.master = true;
        entry.strsysid = sysId ? *sysId : std::wstring();
        entry.display.push_back(binding);
        m_wall->pro.push_back(std::move(entry));
        Repaint();
        return;
    }
    WALL_PROCESSOR &entry = *it;
    const auto cx = std::uint32_t(cell.x), cy = std::uint32_t(cell.y);
    if (entry.beginindex.x > cx || entry.beginindex.y > cy)
        entry.beginindex = {cx, cy};
    if (entry.endindex.x < cx || entry.endindex.y < cy)
        entry.endindex = {cx, cy};
    // A barvo processor may show one output on several cells and several
    // outputs on one cell: only the very same binding is replaced. Any other
    // processor shows an output once and a cell once. Outputs of one name and
    // channel differ by their slot (the text processors name every output by
    // the processor's address).
    const bool barvo = ContainsNoCase(processorId, L"barvo");
    // Old bindings go before the new one is added, or it would remove itself. Say X is on cell 0,0
    // and Y on 1,0, and X is dropped on 1,0. Normally both old bindings go, the first for its
    // output and the second for its cell, leaving X on 1,0. For barvo both stay and X is shown
    // twice.
    entry.display.remove_if([&](const DISPLAY_OUTPUT &o) {
        const bool sameOutput = o.ip == binding.ip && o.channel == binding.channel && o.slot == binding.slot;
        const bool sameCell = o.cube.x == cx && o.cube.y == cy;
        return barvo ? sameOutput && sameCell : sameOutput || sameCell;
    });
    entry.display.push_back(binding);
    Repaint();
}

void CWallConfigDlg::OnSeatConfig()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    const ProEntry *row = ProRow(rows.front());
    if (!row)
        return;
    // The row carries a configuration rather than a record, so the processor is found by comparing
    // model, host and port, the latter two parsed from each record's control string. The first
    // match is used.
    for (const auto &[id, resource] : m_processors) {
        const auto *base = dynamic_cast<const BASE_PROCESSOR_RESOURCE *>(resource.get());
        if (!base)
            continue;
        const CCtrlString ctrl(base->ctrlstring);
        std::wstring host;
        ctrl.GetHostName(host);
        if (!IsSameTextNoCase(base->model, row->config.model) || !IsSameTextNoCase(host, row->config.host) ||
            ctrl.GetPort(0) != row->config.port)
            continue;
        // The callback gets a copy of its own, typed as the full processor record. If the stored
        // object is just the base type, its base part is copied and the remaining fields keep
        // their initial values.
        auto copy = std::make_shared<PROCESSOR_RESOURCE>();
        if (const auto *full = dynamic_cast<const PROCESSOR_RESOURCE *>(base))
            *copy = *full;
        else
            static_cast<BASE_PROCESSOR_RESOURCE &>(*copy) = *base;
        if (openSeats)
            openSeats(copy);
        return;
    }
}

void CWallConfigDlg::OnLedOffset()
{
    int width = 0, height = 0;
    const std::vector<int> rows = SelectedRows();
    // The size handed to the dialog is that of the whole selected cube arrangement: units 500 wide
    // in 4 columns give 2000. With no row selected both values stay 0.
    if (!rows.empty())
        if (const CubeEntry *e = CubeRow(rows.front())) {
            width = e->config.unitWidth * e->config.columns;
            height = e->config.unitHeight * e->config.rows;
        }
    if (m_offsetDlg)
        m_offsetDlg->close();
    // The dialog works on a copy, so cancelling leaves the wall untouched. The handler below
    // captures the same shared pointer, which keeps the copy alive until the result has been read.
    auto copy = std::make_shared<WALL_RESOURCE>(*m_wall);
    m_offsetDlg = new CLEDWallOffsetDlg(width, height, copy, this);
    m_offsetDlg->setAttribute(Qt::WA_DeleteOnClose);
    // Only the two sizes and the two offsets are taken over, so other changes made to the wall in
    // the meantime survive. The size counts as set when neither dimension is 0.
    connect(m_offsetDlg, &QDialog::accepted, this, [this, copy] {
        m_wall->wallwidth = copy->wallwidth;
        m_wall->wallheight = copy->wallheight;
        m_wall->offset_x = copy->offset_x;
        m_wall->offset_y = copy->offset_y;
        m_wallSizeSet = m_wall->wallwidth != 0 && m_wall->wallheight != 0;
    });
    // open returns immediately, so the results arrive through the accepted handler, which has to
    // be connected by now.
    m_offsetDlg->open();
}

bool CWallConfigDlg::RavondTest(const CUBE_CONFIG *config) const
{
    // Answers whether a Kandor configuration's host belongs to a unit whose control string
    // contains the RaVondType marker. Other control types are refused straight away.
    if (!config || !SameNoCase(config->ctrlType, L"Kandor") || m_cubeConfigs.empty())
        return false;
    for (const auto &[key, e] : m_cubeConfigs) {
        if (!SameNoCase(e.config.host, config->host) || e.ids.empty())
            continue;
        // The first id stands for the whole entry. A unit without the marker does not end the
        // search, since another entry may share the host.
        auto it = m_cubes.find(*e.ids.begin());
        const auto *unit = it == m_cubes.end() ? nullptr : dynamic_cast<BASE_DEVICE_RESOURCE *>(it->second.get());
        if (!unit)
            return false;
        if (ContainsNoCase(unit->ctrlstring, L"RaVondType"))
            return true;
    }
    return false;
}

} // namespace wallmgr
