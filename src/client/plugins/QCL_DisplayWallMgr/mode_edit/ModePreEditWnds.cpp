// The mode pre-edit dialog's drawn windows (see ModePreEditDlg.h): made from
// records or dropped signals, selected, moved and closed, and the mouse's
// rubber bands and drags on the canvas.
#include "ModePreEditDlg.h"

#include "core/WallMgrModule.h"
#include "core/WallResourceMgr.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/Conversions.h>
#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/ResImageCache.h>
#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_SoftwareUI/DialogUnits.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIRectTracker.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/WndRoad.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <set>

namespace wallmgr {

namespace {

// Turns signals, saved records and mouse gestures into CModeWnd widgets on the canvas and keeps
// their selection and geometry in step. Drops and signal bands meet in CreateWndsForSignals, which
// calls CreateModeWnd; closing goes through RemoveWnd. A press picks a Drag mode, moves feed the
// band or the tracker, and the release applies the result, so the three mouse handlers rely on
// m_drag, m_pressed and m_confine being set in that order. Window geometry is in canvas pixels
// while record.rect is in wall pixels, with ToDrawn and ToWall converting between them.
bool DownKey(int vk) { return IsKeyDown(vk); }

} // namespace

// ---------------------------------------------------------------------------
// Drawn windows

void CModePreEditDlg::MakeActive(CModeWnd *wnd)
{
    // Without this early return, re-activating the same window would raise and repaint it again
    // for nothing.
    if (m_active == wnd)
        return;
    CModeWnd *old = m_active;
    // Set before the repaints are requested, because paintEvent picks the title colour by
    // comparing itself with the active window. A null wnd leaves no window active.
    m_active = wnd;
    if (old)
        old->update();
    if (wnd) {
        wnd->raise();
        wnd->update();
    }
}

// The canvas becomes the widget's Qt parent, while m_wnds is the list that selection, moving and
// closing walk. The new window ends up active and on top; when several are made in a row, the last
// one does.
CModeWnd *CModePreEditDlg::CreateModeWnd(const TVK_WINDOW &record)
{
    auto *wnd = new CModeWnd(this, m_canvas, record, m_wallId);
    wnd->setGeometry(ToDrawn(record.rect));
    wnd->show();
    m_wnds.push_back(wnd);
    MakeActive(wnd);
    return wnd;
}

// Takes a rectangle in canvas pixels and answers false, making nothing, when the list is empty or
// the rectangle is unusable. With Alt down all signals share one window as successive path nodes;
// otherwise the rectangle is split into a grid with one window per signal.
bool CModePreEditDlg::CreateWndsForSignals(QRect rect, const std::vector<std::shared_ptr<TVK_RESOURCE>> &resources)
{
    if (resources.empty())
        return false;
    // Preset to 0, so the desktop flag stays 0 if the event leaves the value untouched.
    std::int32_t state = 0;
    std::wstring wall = m_wallId;
    InvokeTVKEvent2(&EVENT_QUERY_WALL_STATE, &wall, &state);
    const std::uint32_t desktop = state != 0 ? 1u : 0u;
    const int chosenType = m_typeCombo->currentIndex() == 1 ? WT_DSP : WT_LSP;
    // IsRectUsable is given coordinates relative to the drawn wall's corner, whereas ToWall below
    // takes the canvas rectangle as it is.
    const QRect relative = rect.translated(-m_drawnWall.topLeft());
    if (!IsRectUsable(relative))
        return false;
    const TVK_RECT wallRect = ToWall(rect);
    int rows = 1, columns = 1;
    GetSquareRowCol(int(resources.size()), &rows, &columns);
    // Both counts are divisors below, so neither may be zero.
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    // Integer division drops the remainder: a rectangle 1000 wide in 3 columns gives windows of
    // 333, and the last wall pixel column stays uncovered.
    const std::uint32_t w = wallRect.width / std::uint32_t(columns), h = wallRect.height / std::uint32_t(rows);
    auto node = [](const TVK_RESOURCE &r, std::int32_t output) {
        WND_SPATH_NODE n;
        n.src.oid = r.oid;
        n.src.type = r.type;
        n.src.channeloutput = output;
        return n;
    };
    if (DownKey(VK_MENU)) {
        TVK_WINDOW win;
        win.handle = NextModeWndHandle();
        win.type = chosenType;
        win.rect = wallRect;
        win.WallDesktopmode = desktop;
        for (const auto &r : resources) {
            if (!r)
                continue;
            std::int32_t output = 0;
            // The adjusted type is fed back in, so the outcome for one signal is the starting
            // point for the next. In the grid below every signal starts again from chosenType.
            win.type = AdjustWndTypeBySignal(*r, win.type, &output);
            win.spathroad.push_back(node(*r, output));
        }
        CreateModeWnd(win);
        return true;
    }
    int i = 0;
    for (const auto &r : resources) {
        // The index advances for a null entry too, so its grid cell is left empty and later
        // signals keep their places.
        if (!r) {
            ++i;
            continue;
        }
        TVK_WINDOW win;
        win.handle = NextModeWndHandle();
        std::int32_t output = 0;
        win.type = AdjustWndTypeBySignal(*r, chosenType, &output);
        // Cells fill row by row: with 3 columns, index 4 lands in column 1 of row 1, that is at
        // left + w, top + h.
        win.rect = TVK_RECT{wallRect.left + std::int32_t((i % columns) * int(w)),
                            wallRect.top + std::int32_t((i / columns) * int(h)), w, h};
        win.WallDesktopmode = desktop;
        win.spathroad.push_back(node(*r, output));
        CreateModeWnd(win);
        ++i;
    }
    return true;
}

// The result says whether the drop was handled, not whether windows were made: false means a point
// off the drawn wall or cells without a size, and the size check also protects the divisions
// below.
bool CModePreEditDlg::OnDropSignals(QPoint point, const QMimeData *data)
{
    if (!m_drawnWall.contains(point) || m_cellW <= 0 || m_cellH <= 0)
        return false;
    const CResourceDragData *payload = CResourceDragData::FromMime(data, m_dragFormat);
    if (!payload)
        return true; // unreadable data: answered, nothing made
    // The list is held in shared ownership: it outlives whatever the drag
    // source does while the windows are made.
    const std::shared_ptr<const CResourceDragData::List> list = payload->Resources();
    // Snaps the point to the corner of its cell, counted from the wall's edge: with the wall at 10
    // and cells 50 wide, x = 137 gives 127 / 50 = 2 and so x0 = 110.
    const int x0 = m_drawnWall.left() + ((point.x() - m_drawnWall.left()) / m_cellW) * m_cellW;
    const int y0 = m_drawnWall.top() + ((point.y() - m_drawnWall.top()) / m_cellH) * m_cellH;
    // The first entry's type decides for the whole list. A null first entry takes the message
    // branch.
    if (list && !list->empty() && list->front() && list->front()->type == RT_SIGNAL)
        CreateWndsForSignals(QRect(x0, y0, m_cellW, m_cellH), *list);
    else
        ShowMessage(L"IDS_ERROR_UNKNOWNSIGNAL");
    return true;
}

// Every pointer that could lead back to the window is dealt with before it goes. The widget itself
// lives until control returns to the event loop, so this may be called from one of the window's
// own handlers.
void CModePreEditDlg::RemoveWnd(CModeWnd *wnd)
{
    if (m_active == wnd)
        m_active = nullptr;
    // With the drag ended, OnLButtonUp returns before it would use m_pressed, which still points
    // at the removed window.
    if (m_pressed == wnd)
        m_drag = Drag::None;
    m_wnds.erase(std::remove(m_wnds.begin(), m_wnds.end(), wnd), m_wnds.end());
    wnd->hide();
    wnd->deleteLater();
}

void CModePreEditDlg::CloseModeWnds(const std::list<TVK_WINDOW> &targets)
{
    for (const TVK_WINDOW &t : targets) {
        // The targets are copies of records, so windows are found by handle, not by address. A
        // handle that matches nothing is skipped.
        auto it = std::find_if(m_wnds.begin(), m_wnds.end(), [&](CModeWnd *w) { return w->record.handle == t.handle; });
        if (it != m_wnds.end())
            RemoveWnd(*it);
    }
    m_canvas->update(m_drawnWall);
}

void CModePreEditDlg::CloseAllModeWnds()
{
    // Gathered first because RemoveWnd erases from m_wnds, which would invalidate an iteration
    // over it. Windows of other walls stay.
    std::vector<CModeWnd *> gone;
    for (CModeWnd *w : m_wnds)
        if (w->wallId == m_wallId)
            gone.push_back(w);
    for (CModeWnd *w : gone)
        RemoveWnd(w);
    if (!gone.empty())
        m_canvas->update(m_drawnWall);
}

// Appends to out without clearing it. The result tells whether the window with the given handle is
// selected, not whether the list has entries. Windows of all walls are included, so callers that
// work on one wall must check wallId themselves.
bool CModePreEditDlg::CollectSelectedWnds(std::vector<CModeWnd *> &out, std::uint32_t handle) const
{
    bool found = false;
    for (CModeWnd *w : m_wnds)
        if (w->selected) {
            out.push_back(w);
            found = found || w->record.handle == handle;
        }
    return found;
}

// A null wnd clears the whole selection. A window that is already selected keeps its group unless
// single is set; in the other cases it becomes the sole selection.
void CModePreEditDlg::SelectModeWnd(CModeWnd *wnd, bool single)
{
    std::vector<CModeWnd *> selected;
    const bool among = wnd && CollectSelectedWnds(selected, wnd->record.handle);
    if (!wnd) {
        for (CModeWnd *w : m_wnds)
            if (w->selected) {
                w->selected = false;
                w->update();
            }
        return;
    }
    if (!among || single)
        for (CModeWnd *w : selected)
            if (w != wnd) {
                w->selected = false;
                w->update();
            }
    if (!wnd->selected) {
        wnd->selected = true;
        wnd->update();
    }
}

// The four deltas apply to the edges separately, so one routine serves moves and resizes: 10 on
// both left and right shifts a window, 10 on right alone widens it. Each selected window of the
// current wall gets the same deltas.
void CModePreEditDlg::MoveSelectedByDelta(int dl, int dt, int dr, int db)
{
    std::vector<CModeWnd *> selected;
    CollectSelectedWnds(selected, 0);
    // One repaint of the canvas after the group has moved instead of two
    // dirty rectangles per window, each mapped up to the dialog.
    QRect dirty;
    // If updates are already off, they are left alone, so an outer caller's state is not switched
    // back on here.
    const bool batch = selected.size() > 1 && m_canvas->updatesEnabled();
    if (batch)
        m_canvas->setUpdatesEnabled(false);
    for (CModeWnd *w : selected) {
        if (w->wallId != m_wallId)
            continue;
        const QRect g = w->geometry();
        QRect moved(QPoint(g.left() + dl, g.top() + dt), QPoint(g.right() + dr, g.bottom() + db));
        // Rounding wall pixels to drawn ones can put a window's far edge one
        // pixel past the drawn wall; that pixel is not another unit.
        if (moved.right() == m_drawnWall.right() + 1)
            moved.setRight(m_drawnWall.right());
        if (moved.bottom() == m_drawnWall.bottom() + 1)
            moved.setBottom(m_drawnWall.bottom());
        if (moved.width() <= 0 || moved.height() <= 0 || !IsRectUsable(moved.translated(-m_drawnWall.topLeft())))
            continue; // this window stays; the others of the group move
        dirty |= w->geometry() | moved;
        w->setGeometry(moved);
        w->record.rect = ToWall(moved);
        // The new place also becomes the one that a later double click returns to.
        w->saved = w->record.rect;
    }
    if (batch) {
        m_canvas->setUpdatesEnabled(true);
        m_canvas->update(dirty);
    }
}

// ---------------------------------------------------------------------------
// Mouse

bool CModePreEditDlg::Dragging() const { return m_drag != Drag::None; }

// Chooses the drag mode. On a window it is always a group drag, or none if tracking fails; on the
// empty wall, Shift or Ctrl alone starts a band for new signal windows, and neither or both start
// a selection band.
void CModePreEditDlg::OnLButtonDown(QPoint point, CModeWnd *under)
{
    if (!m_drawnWall.contains(point))
        return;
    const bool shift = DownKey(VK_SHIFT), ctrl = DownKey(VK_CONTROL);
    m_pressAt = point;
    if (shift != ctrl && !under) {
        m_drag = Drag::BandSignals;
    } else if (under) {
        m_pressed = under;
        m_toggled = shift && ctrl;
        if (m_toggled) {
            under->selected = !under->selected;
            under->update();
        } else {
            // Pressing an unselected window replaces the selection, while pressing a selected one
            // keeps the group so that it can be dragged. If no drag follows, OnLButtonUp reduces
            // the group to this window.
            SelectModeWnd(under, !under->selected);
        }
        // The group: the pressed window's frame with the other selected ones
        // as companions, the confinement narrowed so the group's bounding
        // rectangle stays on the drawn wall.
        std::vector<CModeWnd *> selected;
        CollectSelectedWnds(selected, under->record.handle);
        QRect bounds = under->geometry();
        std::vector<ui::CRect> others;
        for (CModeWnd *w : selected)
            if (w != under && w->wallId == m_wallId) {
                others.push_back(ui::CRect(w->geometry()));
                bounds |= w->geometry();
            }
        m_tracker = std::make_unique<CSUIRectTracker>(ui::CRect(under->geometry()), CSUIRectTracker::resizeInside);
        m_tracker->SetDrawRect(ui::CRect(under->geometry()), others);
        // Kept so that the release can work out edge deltas against the starting frame.
        m_trackStart = m_tracker->m_rect;
        m_confine = m_drawnWall;
        const int hit = m_tracker->HitTestHandles(point);
        // These limits apply to the pointer, not the frame. With the wall at 0..799, the group at
        // 100..299 and the press at 150, x may run from 50 to 650: 100 left puts the group at 0,
        // 500 right puts its edge at 799. On a resize handle the whole wall remains the limit.
        if (hit == CSUIRectTracker::hitMiddle || hit == CSUIRectTracker::hitNothing)
            m_confine = QRect(QPoint(m_drawnWall.left() + point.x() - bounds.left(),
                                     m_drawnWall.top() + point.y() - bounds.top()),
                              QPoint(m_drawnWall.right() + point.x() - bounds.right(),
                                     m_drawnWall.bottom() + point.y() - bounds.bottom()));
        if (m_tracker->BeginTrack(m_canvas, point, 1, m_canvas))
            m_drag = Drag::Group;
        else
            m_drag = Drag::None;
        // OnLButtonUp does nothing when no drag is on, so the call it would make at the end of a
        // group drag is made here.
        if (m_drag == Drag::None) {
            std::wstring end;
            TopWndFromHelper(m_wallId, &under->record, end);
        }
        return;
    } else {
        m_drag = Drag::BandSelect;
    }
    // A QRect built from one point twice is one pixel in size, so a click without movement still
    // leaves a valid band.
    m_bandRect = QRect(point, point);
    m_band->setGeometry(m_bandRect.normalized());
    m_band->show();
    m_band->raise();
}

void CModePreEditDlg::OnMouseMove(QPoint point)
{
    if (m_drag == Drag::None)
        return;
    if (m_drag == Drag::Group) {
        // A group larger than the wall can leave m_confine with right below left. The inner max
        // then pins the pointer to the left or top limit, since std::clamp is undefined when its
        // bounds are reversed.
        const QPoint at(std::clamp(point.x(), m_confine.left(), std::max(m_confine.left(), m_confine.right())),
                        std::clamp(point.y(), m_confine.top(), std::max(m_confine.top(), m_confine.bottom())));
        m_tracker->TrackTo(at);
        return;
    }
    const QPoint at(std::clamp(point.x(), m_drawnWall.left(), m_drawnWall.right()),
                    std::clamp(point.y(), m_drawnWall.top(), m_drawnWall.bottom()));
    // Normalized because the pointer may be left of or above the press point.
    m_bandRect = QRect(m_pressAt, at).normalized();
    m_band->setGeometry(m_bandRect);
    m_lastBand = m_bandRect;
}

void CModePreEditDlg::OnLButtonUp(QPoint point)
{
    const Drag drag = m_drag;
    // Reset before the work starts, so Dragging() is already false during whatever runs below.
    m_drag = Drag::None;
    if (drag == Drag::None)
        return;
    if (drag == Drag::Group) {
        const QPoint at(std::clamp(point.x(), m_confine.left(), std::max(m_confine.left(), m_confine.right())),
                        std::clamp(point.y(), m_confine.top(), std::max(m_confine.top(), m_confine.bottom())));
        const int changed = m_tracker->EndTrack(at);
        CModeWnd *wnd = m_pressed;
        if (changed) {
            ui::CRect r = m_tracker->m_rect;
            // A handle pulled past the opposite edge leaves the rectangle reversed. Starting from
            // 100..200, a left edge dragged to 250 gives 250..200, swapped to 200..250, hence
            // deltas of 100 and 50.
            if (r.left > r.right)
                std::swap(r.left, r.right);
            if (r.top > r.bottom)
                std::swap(r.top, r.bottom);
            MoveSelectedByDelta(r.left - m_trackStart.left, r.top - m_trackStart.top, r.right - m_trackStart.right,
                                r.bottom - m_trackStart.bottom);
        } else if (wnd && !m_toggled) {
            SelectModeWnd(wnd, true);
        }
        m_tracker.reset();
        if (wnd) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            std::wstring end;
            TopWndFromHelper(m_wallId, &wnd->record, end);
            QGuiApplication::restoreOverrideCursor();
            wnd->update();
        }
        return;
    }
    OnMouseMove(point);
    m_band->hide();
    const QRect band = m_bandRect.normalized();
    m_lastBand = band;
    if (drag == Drag::BandSignals) {
        const auto *mgr = CWallResourceMgr::Instance();
        std::vector<std::shared_ptr<TVK_RESOURCE>> resources;
        // Copies the shared pointers, so the signals stay alive here even if the manager's
        // selection changes. Without a manager the list is empty and the message is shown.
        if (mgr)
            resources.assign(mgr->SelectedResources().begin(), mgr->SelectedResources().end());
        if (resources.empty())
            ShowMessage(L"IDS_ERROR_NOSIGNAL");
        else
            CreateWndsForSignals(band, resources);
        return;
    }
    // Touching the band is enough; a window need not lie inside it. The band adds to the selection
    // and deselects nothing.
    for (CModeWnd *w : m_wnds)
        if (w->wallId == m_wallId && w->geometry().intersects(band) && !w->selected) {
            w->selected = true;
            w->update();
        }
}

} // namespace wallmgr
