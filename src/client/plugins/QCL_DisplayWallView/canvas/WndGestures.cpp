// The wall canvas: selecting windows and the mouse gestures on them (press,
// drag to move or resize with the other selected windows, double click to
// maximise), snapping, and the moves they send (see TVKWall.h).
//
// A drag is tracked from the canvas's own mouse events with the UI library's
// rectangle tracker, clamped to the drag area: no nested loop, no pointer
// grab. A push that moves windows during a drag drops the outline first.
#include "TVKWall.h"

#include "../wall_window/TVKWnd.h"
#include "CanvasPrompts.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/HostBridges.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/SUIRectTracker.h>
#include <QCL_CommonHelper/LogHelper.h>

#include <algorithm>

namespace wallview {

namespace {
// Inclusive limit in canvas pixels: a gap of 0 to 20 snaps. SnapWindowRect starts its best gaps at
// this value plus one, 21, to mean that no neighbour has been found yet.
constexpr int kSnapPixels = 20;

} // namespace

// The bring-to-top request of one press. The press's move waits for its
// answer: a move released earlier is kept here and sent only on success.
struct CTVKWall::TopRequest {
    // Cleared by OnTopAnswer, whether the request succeeded or failed. FinishWndDrag reads it to
    // choose between sending the move at once and parking it in deferredMove.
    bool pending = true;
    // Stays empty unless the mouse was released while the answer was still outstanding.
    std::function<void()> deferredMove;
};

struct CTVKWall::TopAnswer {
    // The low 32 bits decide: zero there means success, whatever the high bits hold.
    std::uint64_t result = 0;
    std::list<OPERATION_ERROR_INFO> details; // of a failure
};

// One press on a window: the tracker and what the release needs.
struct CTVKWall::WndDrag {
    // Turns null if the window is destroyed during the drag, so the release has to test it before
    // use.
    QPointer<CTVKWnd> wnd;
    // Shared with the callback that waits for the answer, so the request outlives the drag when
    // the mouse is released first.
    std::shared_ptr<TopRequest> top; // null when the window was already on top
    CSUIRectTracker tracker;
    QRect start; // the window's canvas rectangle before the drag
    // The range allowed for the mouse point, not for the windows. A drag of the whole group
    // narrows it so that the group's outer edges stay inside the grid.
    QRect clip;
    std::wstring action;
    QMargins thresholds;
};

// ---- Playback-time query (R held) -----------------------------------------------------------

bool ParsePlaybackId(const std::wstring &id, std::wstring &first, std::wstring &second, std::int64_t &t1,
                     std::int64_t &t2)
{
    // Expects "first~second", optionally followed by two times, each behind a U+2237 sign.
    // "a~b∷5000∷9000" gives a, b, 5 and 9, the times being divided by 1000. Without both signs the
    // times stay 0 and the result can still be true, because only the two names are required.
    first.clear();
    second.clear();
    t1 = t2 = 0;
    const std::size_t tilde = id.find(L'~');
    if (tilde == std::wstring::npos)
        return false;
    first = id.substr(0, tilde);
    const std::size_t s1 = id.find(L'\u2237', tilde + 1);
    second = id.substr(tilde + 1, s1 == std::wstring::npos ? std::wstring::npos : s1 - tilde - 1);
    if (s1 != std::wstring::npos) {
        const std::size_t s2 = id.find(L'\u2237', s1 + 1);
        if (s2 != std::wstring::npos) {
            // std::stoll throws on text that does not start with a number and on overflow; either
            // case becomes 0 instead of leaving the function.
            auto number = [](const std::wstring &t) {
                try {
                    std::size_t used = 0;
                    const long long v = std::stoll(t, &used, 10);
                    return static_cast<std::int64_t>(v);
                } catch (...) {
                    return std::int64_t(0);
                }
            };
            t1 = number(id.substr(s1 + 1, s2 - s1 - 1)) / 1000;
            t2 = number(id.substr(s2 + 1)) / 1000;
        }
    }
    return !first.empty() && !second.empty();
}

// ---- Selection ---------------------------------------------------------------------------------

void CTVKWall::SelectWnd(CTVKWnd *wnd, bool selected, bool exclusive)
{
    // Runs before the null test, so a null window with exclusive set clears the whole selection.
    if (exclusive)
        for (CTVKWnd *w : m_windows)
            if (w != wnd)
                w->SetSelected(false);
    if (!wnd)
        return;
    // Only a window that was not selected gets a new serial. Selecting it again keeps its place in
    // the order CollectSelectedWnds returns.
    if (selected && !wnd->Selected())
        wnd->m_selectionSerial = ++m_selectionSerial;
    wnd->SetSelected(selected);
}

// Returns the selected windows in the order they were selected, not in the order of m_windows. An
// id of -1 takes them all; another value keeps only the window with that id.
std::vector<CTVKWnd *> CTVKWall::CollectSelectedWnds(int id) const
{
    std::vector<CTVKWnd *> out;
    for (CTVKWnd *w : m_windows)
        if (w->Selected() && (id == -1 || w->Id() == static_cast<std::uint32_t>(id)))
            out.push_back(w);
    std::stable_sort(out.begin(), out.end(),
                     [](const CTVKWnd *a, const CTVKWnd *b) { return a->m_selectionSerial < b->m_selectionSerial; });
    return out;
}

// ---- The press on a window -------------------------------------------------------------------

void CTVKWall::OnWndLButtonDown(CTVKWnd *wnd, QPoint wndPoint, const std::wstring &action)
{
    if (!wnd)
        return;
    if (IsKeyDown('R')) {
        // The playback time of a recorded signal; never a selection or a move.
        const std::wstring id = wnd->Record().spathroad.empty() ? std::wstring() : wnd->Record().spathroad.front().src.oid;
        std::wstring a, b;
        std::int64_t t1 = 0, t2 = 0;
        if (ParsePlaybackId(id, a, b, t1, t2))
            QMetaObject::invokeMethod(this, [a, b, t1, t2] {
                // The call is queued, so it runs after this mouse handler has returned, and Qt
                // drops it if the canvas is destroyed first. The captures are const, hence the
                // local copies whose addresses are passed.
                std::int64_t x = t1, y = t2;
                GetPlayBackTime(a, b, &x, &y);
            }, Qt::QueuedConnection);
        return;
    }
    // A plain press on a window that is already selected keeps the others selected, so the group
    // can be dragged. If nothing moved, FinishWndDrag reduces the selection to this window at
    // release.
    if (action == L"MULTI_SELECT")
        SelectWnd(wnd, !wnd->Selected(), false);
    else
        SelectWnd(wnd, true, !wnd->Selected());
    wnd->update();

    // Has to be worked out before SetActiveWnd, which would otherwise make the pressed window look
    // active from the start.
    const bool frontAlready = ActiveWnd() && ActiveWnd()->Id() == wnd->Id() && (wnd->Record().style & WS_BRING_TO_FRONT);
    SetActiveWnd(wnd);
    std::shared_ptr<TopRequest> top;
    if (!frontAlready) {
        top = std::make_shared<TopRequest>();
        // The wall id and the record are copied so that the posted work touches neither the canvas
        // nor the window, which may change or be gone by the time it runs.
        const std::wstring wallId = m_wallId;
        const TVK_WINDOW record = wnd->Record();
        const bool posted = m_worker->Post<TopAnswer>(
            [wallId, record] {
                TopAnswer a;
                std::wstring end; // the key of the answer's details
                a.result = TopWndFromHelper(wallId, &record, end);
                if ((a.result & 0xFFFFFFFFu) != 0) {
                    LogHelper::GetInstance()->Info(L"CTVKWall::OnWndLButtonDown", __LINE__,
                                                   L"bringing window {} to the front failed: {:#x}", record.handle,
                                                   a.result);
                    GetErrorInfoSTL(end, a.details, 3000, nullptr);
                }
                return a;
            },
            [this, top](TopAnswer a) { OnTopAnswer(top, a); });
        // With top null, the release sends its move directly instead of waiting for an answer that
        // cannot arrive.
        if (!posted)
            top.reset(); // a stopping canvas: nothing to wait for
    }
    // Tested only here, so a window that cannot be moved is still selected, made active and
    // brought to the top.
    if (!IsMovableWnd(wnd->Record()))
        return;

    auto drag = std::make_unique<WndDrag>();
    drag->wnd = wnd;
    drag->top = top;
    drag->action = action;
    drag->start = wnd->geometry();
    drag->tracker.m_nStyle =
        CSUIRectTracker::solidLine | CSUIRectTracker::resizeInside | CSUIRectTracker::resizeEdges;
    drag->tracker.SetMinWH(m_cellWidth / 2, m_cellHeight / 2);
    std::vector<ui::CRect> companions;
    // Grows to the rectangle around the pressed window and its unlocked companions; the clip below
    // is derived from it.
    QRect bound = drag->start;
    for (CTVKWnd *w : CollectSelectedWnds())
        if (w != wnd && !(w->Record().style & WS_LOCKED)) {
            companions.emplace_back(w->geometry());
            bound = bound.united(w->geometry());
        }
    drag->tracker.SetDrawRect(ui::CRect(drag->start), companions);
    // The tracker, the window geometries and the clip all use canvas coordinates, so the point is
    // converted from the window's own.
    const QPoint p = wnd->mapTo(this, wndPoint);
    QRect clip = GridClientRect();
    // With the grid spanning x 0 to 999, the group 200 to 599 and the press at 300, the mouse may
    // go from 100 to 700. At 100 the group has moved by -200 and its left edge is at 0; at 700 it
    // has moved by 400 and its right edge is at 999. When an edge is dragged instead, the clip
    // stays the plain grid.
    if (drag->tracker.HitTestHandles(p) == CSUIRectTracker::hitMiddle) {
        // The whole group stays inside the drag area.
        clip.setLeft(clip.left() + p.x() - bound.left());
        clip.setTop(clip.top() + p.y() - bound.top());
        clip.setRight(clip.right() + p.x() - bound.right());
        clip.setBottom(clip.bottom() + p.y() - bound.bottom());
    }
    drag->clip = clip;
    drag->thresholds = m_isLedWall ? QMargins(1, 1, 1, 1) : QMargins();
    if (!drag->tracker.BeginTrack(this, p, 1, this))
        return;
    // Stored only once tracking has begun, so a non-null m_wndDrag tells WndTracking that a drag
    // is running.
    m_wndDrag = std::move(drag);
}

bool CTVKWall::WndTracking() const { return m_wndDrag != nullptr; }

void CTVKWall::OnTopAnswer(const std::shared_ptr<TopRequest> &top, const TopAnswer &answer)
{
    const std::uint64_t result = answer.result;
    top->pending = false;
    // Taken out of the request first, so the move can run once at most and is discarded on the
    // failure path.
    std::function<void()> move = std::move(top->deferredMove);
    if ((result & 0xFFFFFFFFu) == 0) {
        if (move)
            move();
        return;
    }
    // The press ends: its drag, if still tracked, is cancelled, and a move
    // released before this answer is dropped.
    if (m_wndDrag && m_wndDrag->top == top) {
        // The comparison of requests matters because a late answer to an earlier press must not
        // cancel the drag of a newer one.
        std::unique_ptr<WndDrag> drag = std::move(m_wndDrag);
        drag->tracker.CancelTrack();
    }
    CanvasPrompts::Instance().ShowDeviceErrors(result, answer.details);
}

namespace {
QPoint Clamped(QPoint p, const QRect &clip)
{
    // std::clamp is undefined when the lower bound exceeds the upper, so an invalid clip leaves
    // the point as it is.
    if (!clip.isValid())
        return p;
    return QPoint(std::clamp(p.x(), clip.left(), std::max(clip.left(), clip.right())),
                  std::clamp(p.y(), clip.top(), std::max(clip.top(), clip.bottom())));
}
} // namespace

void CTVKWall::TrackWndDrag(QPoint at)
{
    if (m_wndDrag)
        m_wndDrag->tracker.TrackTo(Clamped(at, m_wndDrag->clip));
}

void CTVKWall::ForgetWndDrag()
{
    if (m_wndDrag)
        m_wndDrag->tracker.ForgetTrack();
}

void CTVKWall::FinishWndDrag(QPoint at, bool cancelled)
{
    // Ownership leaves the member first, so every return below ends the drag and WndTracking is
    // already false while the move is sent.
    std::unique_ptr<WndDrag> drag = std::move(m_wndDrag);
    if (!drag)
        return;
    if (cancelled) {
        drag->tracker.CancelTrack();
        return;
    }
    const int changed = drag->tracker.EndTrack(Clamped(at, drag->clip), drag->thresholds);
    CTVKWnd *wnd = drag->wnd.data();
    if (!wnd)
        return;
    if (!changed) {
        if (drag->action != L"MULTI_SELECT")
            SelectWnd(wnd, true, true);
        return;
    }
    QRect r = drag->tracker.m_rect.toQRect().normalized();
    const QRect s = drag->start;
    // A is read at release, not at the press. Snapping changes the rectangle, so the four edge
    // changes are computed again afterwards.
    if (IsKeyDown('A'))
        r = SnapWindowRect(wnd->Record(), r, r.left() - s.left(), r.top() - s.top(),
                           (r.left() + r.width()) - (s.left() + s.width()), (r.top() + r.height()) - (s.top() + s.height()));
    // Only these differences are passed on, and they apply to each selected window. Moving by 50
    // gives dl = dr = 50; pulling just the right edge by 50 gives dl = 0 and dr = 50. Left plus
    // width is used because QRect::right() is one pixel less.
    const int dl = r.left() - s.left(), dt = r.top() - s.top();
    const int dr = (r.left() + r.width()) - (s.left() + s.width()), db = (r.top() + r.height()) - (s.top() + s.height());
    if (!m_isAdmin) {
        const QRect check = ToWholeWallRect(r);
        // Checked before the move can be deferred, so a refused rectangle is never queued.
        if (!IsRectOperable(check, true))
            return; // the windows stay where they were
    }
    if (drag->top && drag->top->pending) {
        // Sent once the window is known to be on top (OnTopAnswer).
        QPointer<CTVKWnd> moving = drag->wnd;
        // The edge changes are fixed now, but MoveSelectedWindows collects the selected windows
        // when this runs. The guarded pointer covers a window destroyed in the meantime.
        drag->top->deferredMove = [this, moving, dl, dt, dr, db] {
            if (moving)
                MoveSelectedWindows(moving->Record(), dl, dt, dr, db, nullptr);
        };
        return;
    }
    MoveSelectedWindows(wnd->Record(), dl, dt, dr, db, nullptr);
}

void CTVKWall::CanvasDoubleClick(QPoint p)
{
    CTVKWnd *wnd = WndAtPoint(p);
    if (!wnd)
        return;
    SelectWnd(wnd, true, true);
    if (wnd->Record().style & WS_LOCKED)
        return;
    // An administrator skips the rights checks. Other users need both the priority over the window
    // and its rectangle inside their area; if that check fails with an unread code, the code is
    // reported.
    if (m_isAdmin) {
        ToggleWindowMaximize(wnd);
        return;
    }
    if (!CheckWndOperableByUserPriority(GetCurUerID(), &wnd->Record()))
        return;
    std::uint64_t unread = 0;
    if (IsWndInUserArea(wnd->Record().rect, wnd, &unread))
        ToggleWindowMaximize(wnd);
    else if (unread != 0)
        ReportRightsUnread(L"CTVKWall::CanvasDoubleClick", unread);
}

// ---- Snapping ------------------------------------------------------------------------------------

QRect CTVKWall::SnapWindowRect(const TVK_WINDOW &moving, QRect P, int dl, int dt, int dr, int db) const
{
    // Edges as the classic rectangle has them: right and bottom exclusive.
    const int pl = P.left(), pt = P.top(), pr = P.left() + P.width(), pb = P.top() + P.height();
    // Equal changes on opposite edges mean a pure move, which shifts the rectangle and keeps its
    // size. Anything else is a resize, where edges snap one by one.
    const bool resizing = !(dl == dr && dt == db);
    int dx = 0, dy = 0, gapX = kSnapPixels + 1, gapY = kSnapPixels + 1;
    int left = pl, top = pt, right = pr, bottom = pb;
    int bestBelow = kSnapPixels + 1, bestAbove = kSnapPixels + 1, bestLeft = kSnapPixels + 1, bestRight = kSnapPixels + 1;
    for (const CTVKWnd *w : m_windows) {
        if (w->Id() == moving.handle || !w->isVisible())
            continue;
        const QRect R = w->geometry();
        const int rl = R.left(), rt = R.top(), rr = R.left() + R.width(), rb = R.top() + R.height();
        // Gaps are positive when the windows are apart and negative when they overlap on that
        // axis. With the right edge at 490 and a neighbour starting at 500, toRight is 10.
        const int below = rt - pb, above = pt - rb, toRight = rl - pr, toLeft = pl - rr;
        const bool hOverlap = toRight < 0 && toLeft < 0, vOverlap = above < 0 && below < 0;
        if (!resizing) {
            int cy = 0, gy = -1;
            if (hOverlap && below >= 0 && below <= kSnapPixels)
                cy = below, gy = below;
            else if (hOverlap && above >= 0 && above <= kSnapPixels)
                cy = -above, gy = above;
            // The first neighbour in reach sets the direction; a later one replaces it only in the
            // same direction and with a smaller gap. After 15 downwards, a gap of 8 below wins,
            // while 5 above is ignored.
            if (gy >= 0 && (gapY > kSnapPixels || ((cy > 0) == (dy > 0) && gy < gapY)))
                dy = cy, gapY = gy;
            int cx = 0, gx = -1;
            if (vOverlap && toLeft >= 0 && toLeft <= kSnapPixels)
                cx = -toLeft, gx = toLeft;
            else if (vOverlap && toRight >= 0 && toRight <= kSnapPixels)
                cx = toRight, gx = toRight;
            if (gx >= 0 && (gapX > kSnapPixels || ((cx > 0) == (dx > 0) && gx < gapX)))
                dx = cx, gapX = gx;
            continue;
        }
        // Only an edge that was dragged may snap, and the nearest neighbour wins for each edge.
        // Since gaps are never negative here, snapping a resize can enlarge the rectangle but not
        // shrink it.
        if (db != 0 && hOverlap && below >= 0 && below <= kSnapPixels && below < bestBelow)
            bestBelow = below, bottom = pb + below;
        else if (dt != 0 && hOverlap && above >= 0 && above <= kSnapPixels && above < bestAbove)
            bestAbove = above, top = pt - above;
        if (dl != 0 && vOverlap && toLeft >= 0 && toLeft <= kSnapPixels && toLeft < bestLeft)
            bestLeft = toLeft, left = pl - toLeft;
        else if (dr != 0 && vOverlap && toRight >= 0 && toRight <= kSnapPixels && toRight < bestRight)
            bestRight = toRight, right = pr + toRight;
    }
    if (!resizing)
        return P.translated(dx, dy);
    return QRect(left, top, right - left, bottom - top);
}

// ---- Moving the selection --------------------------------------------------------------------------

int CTVKWall::MoveSelectedWindows(const TVK_WINDOW &, int dl, int dt, int dr, int db, bool *several)
{
    std::list<MOVE_WND_PARAM> items;
    const bool global = IsGlobalView();
    const QPoint origin = GetGridOrigin(global ? 0 : 1);
    // The edge changes in wall pixels: on the whole-wall view each window's
    // own record moves by them, so edges that did not move keep their exact
    // wall values (a round trip through canvas pixels would shift them).
    auto toWall = [](int d, int unit, int cell) {
        return cell > 0 ? static_cast<int>(static_cast<long long>(d) * unit / cell) : 0;
    };
    // With 1920 wall pixels to a 240 pixel cell, a drag of 10 becomes 80. A pure move gives equal
    // values for opposite edges, so the window's wall size is unchanged. Fractions are cut towards
    // zero.
    const int wl = toWall(dl, m_unitWidth, m_cellWidth), wt = toWall(dt, m_unitHeight, m_cellHeight);
    const int wr = toWall(dr, m_unitWidth, m_cellWidth), wb = toWall(db, m_unitHeight, m_cellHeight);
    for (CTVKWnd *w : CollectSelectedWnds()) {
        if (!IsMovableWnd(w->Record()))
            continue;
        const QRect g = w->geometry().translated(-origin);
        // QRect's second corner is inclusive, hence the -1. A small companion can be turned inside
        // out by a large resize, which normalized() puts right.
        QRect r(QPoint(g.left() + dl, g.top() + dt),
                QPoint(g.left() + g.width() + dr - 1, g.top() + g.height() + db - 1));
        r = r.normalized();
        if (!global) {
            const QPoint a = MapGridPoint(r.topLeft(), true);
            const QPoint b = MapGridPoint(QPoint(r.left() + r.width(), r.top() + r.height()), true);
            r = QRect(a, QSize(b.x() - a.x(), b.y() - a.y()));
        }
        // A window that fails a check is left out on its own; the rest of the selection still
        // moves.
        if (!CanPlaceWindow(w->Record(), r, false))
            continue;
        TVK_RECT t{r.left(), r.top(), static_cast<std::uint32_t>(r.width()), static_cast<std::uint32_t>(r.height())};
        MapWallRect(t, true);
        if (global) {
            const TVK_RECT &own = w->Record().rect;
            long long l = own.left + wl, tp = own.top + wt;
            // The cast keeps the sum signed: left -100 plus an unsigned width of 50 would
            // otherwise wrap to a huge number instead of giving -50.
            long long rt = own.left + static_cast<long long>(own.width) + wr;
            long long bt = own.top + static_cast<long long>(own.height) + wb;
            if (l > rt)
                std::swap(l, rt);
            if (tp > bt)
                std::swap(tp, bt);
            t = {static_cast<std::int32_t>(l), static_cast<std::int32_t>(tp), static_cast<std::uint32_t>(rt - l),
                 static_cast<std::uint32_t>(bt - tp)};
        }
        ClampWallRect(t);
        // Tested after clamping, because the clamped rectangle is the one that is sent.
        if (IntersectsRestrictedArea(t.left, t.top, static_cast<int>(t.width), static_cast<int>(t.height)))
            continue;
        MOVE_WND_PARAM item;
        item.handle = static_cast<std::int32_t>(w->Id());
        item.rect = t;
        item.spathroad = w->Record().spathroad;
        items.push_back(item);
        // The saved rectangle follows the new position only while m_maxRectUsed is false;
        // otherwise the earlier one is kept.
        if (!m_maxRectUsed)
            w->m_savedRect = t;
    }
    if (several)
        *several = items.size() > 1;
    // Nothing is sent when no window passed the checks; -1 tells the caller so, and several has
    // already been set to false.
    if (items.empty())
        return -1;
    return MoveWindows(std::move(items));
}

} // namespace wallview
