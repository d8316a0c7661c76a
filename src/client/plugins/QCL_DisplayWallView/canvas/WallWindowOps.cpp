// The wall canvas: closing, moving, tiling and maximising windows, the Ctrl
// shortcuts (exchange, zoom-region copy and close, sound on) and the
// per-unit filter (see TVKWall.h).
//
// Questions are asked before a request is queued; requests run on the
// wall's worker and their failures show the per-window result window on
// the GUI thread. The canvas never changes its windows here: the master's
// pushes do.
#include "TVKWall.h"

#include "../wall_window/TVKWnd.h"
#include "CanvasPrompts.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/HostBridges.h>
#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PlexaExplorerHelper/WindowAudio.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/ModelPredicates.h>

#include <algorithm>
#include <map>

namespace wallview {

namespace {
// Gives the value that a window's WallDesktopmode is compared with: 1 while the canvas is in
// desktop mode, otherwise 0.
unsigned CurrentLayer(bool desktop) { return desktop ? 1u : 0u; }
} // namespace

// ---- Closing -----------------------------------------------------------------------------------

// ---- Owner walls -------------------------------------------------------------------------

void CTVKWall::LoadOwnerWall()
{
    m_isExWindowOwnerWall = false;
    std::shared_ptr<TVK_RESOURCE> hold;
    const BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (!wall)
        return;
    std::wstring list;
    GetOidValueFromXML(L"ExWindowOwnerWallList", list, L"DisplayWallView");
    std::size_t from = 0;
    while (from <= list.size() && !m_isExWindowOwnerWall) {
        // With "A; B" the first piece ends at 1 and the second starts at 2. No further semicolon
        // is found there, so `end` becomes the length 4, `from` becomes 5 and the loop stops.
        const std::size_t end = std::min(list.find(L';', from), list.size());
        std::wstring piece = list.substr(from, end - from);
        const wchar_t *blank = L" \t\r\n";
        // A piece made of blanks is handled as well: the first erase gets npos and removes the
        // whole text, and the second gets npos + 1, which is 0, on a text that is already empty.
        piece.erase(0, piece.find_first_not_of(blank));
        piece.erase(piece.find_last_not_of(blank) + 1);
        m_isExWindowOwnerWall = !piece.empty() && piece == wall->name;
        from = end + 1;
    }
    // On a wall with a single column, the last column is the whole wall, so nothing is restricted
    // there. OwnerCopyRect refuses such a wall too.
    if (!m_isExWindowOwnerWall || wall->column <= 1)
        return;
    // The record may be the client's shared one: the canvas restricts its
    // own copy.
    auto area = m_restrictedArea ? std::make_shared<WallRestrictedArea>(*m_restrictedArea)
                                 : std::make_shared<WallRestrictedArea>();
    if (!m_restrictedArea)
        area->name = m_wallId;
    RESTRICTED_RECT last;
    // Columns count from 0 and the ends are included: on a wall of 4 columns and 2 rows, this is
    // column 3, rows 0 to 1.
    last.begin_x = last.end_x = wall->column - 1;
    last.begin_y = 0;
    last.end_y = wall->row > 0 ? wall->row - 1 : 0;
    area->area.push_back(last);
    m_restrictedArea = std::move(area);
}

// Shrinks a window into the bottom unit of the last column, which shows the rest of the wall in
// small. With 5 columns and 2 rows of 1920 x 1080, the factors are 4 and 2: a window at (3840, 0)
// of 1920 x 1080 gets a copy at 3840 / 4 + 7680 = 8640 and 0 / 2 + 1080 = 1080, of 480 x 540.
// False leaves `copy` untouched.
bool CTVKWall::OwnerCopyRect(const TVK_RECT &r, TVK_RECT &copy) const
{
    const auto *wall = dynamic_cast<const BASE_WALL_RESOURCE *>(m_wall.get());
    if (!m_isExWindowOwnerWall || !wall || wall->column <= 1 || wall->row == 0)
        return false;
    const long long U = wall->unitwidth, V = wall->unitheight;
    const long long C = wall->column - 1, R = wall->row;
    // A window may end exactly where the last column starts. One that reaches a pixel further has
    // no copy.
    if (U * C < r.left + static_cast<long long>(r.width))
        return false;
    copy.left = static_cast<std::int32_t>(r.left / C + U * C);
    copy.top = static_cast<std::int32_t>(r.top / R + (R - 1) * V);
    copy.width = static_cast<std::uint32_t>(r.width / C);
    copy.height = static_cast<std::uint32_t>(r.height / R);
    return true;
}

// An empty list stands for the windows of the current layer. The result is -1 when nothing was
// sent (locked windows, a "no" from the user, no wall, unread rights), otherwise the number of
// windows the user had no right to close. Zero or more does not mean that windows are closed: the
// request is just queued.
int CTVKWall::CloseWindows(std::list<TVK_WINDOW> windows, bool interactive)
{
    // The length asked for is kept because an empty list means "all" further down. A list that
    // held nothing but locked windows has to stop here, or it would turn into a request for the
    // whole layer.
    const std::size_t n = windows.size();
    windows.remove_if([](const TVK_WINDOW &w) { return (w.style & WS_LOCKED) != 0; });
    const std::size_t k = windows.size();
    const std::wstring notice = TextOr(L"IDS_STR_INFORMATION", L"Information");
    if (n > 0 && k == 0) {
        if (interactive)
            MsgBox(TextOr(L"IDS_ERROR_LOCKEDWNDCANNOTBECLOSE", L"Locked windows cannot be closed."), notice,
                   ui::MB_ICONWARNING);
        return -1;
    }
    std::wstring message;
    if (k != n)
        message = TextOr(L"IDS_ERROR_LOCKEDWNDCANNOTBECLOSE", L"Locked windows cannot be closed.");
    if (Options().GetBool(L"WALLBool_CloseWnd")) {
        message += k == n ? TextOr(L"IDS_STR_CLOSEWND", L"Are you sure to close the window(s)?")
                          : TextOr(L"IDS_STR_CLOSEOTHERWND", L"Close the other windows?");
        if (interactive &&
            MsgBox(message, TextOr(L"IDS_CONFIRM", L"Confirm"), ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDNO)
            return -1;
    } else if (k != n && interactive) {
        MsgBox(message, notice, ui::MB_OK);
    }
    std::shared_ptr<TVK_RESOURCE> hold;
    if (!GetWall(hold))
        return -1;
    int refused = 0;
    const unsigned layer = CurrentLayer(m_desktopMode);
    if (!m_isAdmin) {
        const std::wstring user = GetCurUerID();
        std::uint64_t unread = 0;
        // A window needs the user's priority, and, if the canvas knows it, a place inside the
        // user's area as well. A status other than 0 means that the area could not be read; it is
        // put into `unread`, so that this false is not counted as a real refusal in the end.
        auto mayClose = [&](const TVK_WINDOW &w) {
            const CTVKWnd *wnd = FindWnd(w.handle);
            std::uint64_t status = 0;
            const bool mine =
                CheckWndOperableByUserPriority(user, &w) && (!wnd || IsWndInUserArea(w.rect, wnd, &status));
            if (status != 0)
                unread = status;
            return mine;
        };
        if (n > 0) {
            windows.remove_if([&](const TVK_WINDOW &w) {
                if (w.WallDesktopmode != layer || mayClose(w))
                    return false;
                ++refused;
                return true;
            });
        } else {
            if (m_windows.empty())
                return 0;
            for (CTVKWnd *w : m_windows)
                if (w->Record().WallDesktopmode == layer) {
                    if (mayClose(w->Record()))
                        windows.push_back(w->Record());
                    else
                        ++refused;
                }
        }
        // Windows whose user area could not be read are neither closed nor
        // taken for refused: the whole request waits for a read.
        if (unread != 0) {
            ReportRightsUnread(L"CTVKWall::CloseWindows", unread, interactive);
            return -1;
        }
    } else if (n == 0) {
        // The master closes only the windows a request names (an empty list
        // clears leftovers there): "all" names every unlocked window of the layer.
        for (CTVKWnd *w : m_windows)
            if (w->Record().WallDesktopmode == layer && !(w->Record().style & WS_LOCKED))
                windows.push_back(w->Record());
        if (windows.empty())
            return 0;
    }
    // A list emptied by refusals is not sent, because an empty list has a meaning of its own for
    // the master.
    if (n > 0 && windows.empty())
        return refused;
    // The miniature copies of the windows closed on an owner wall.
    std::list<TVK_WINDOW> copies;
    if (m_isExWindowOwnerWall)
        for (const TVK_WINDOW &w : windows)
            if (auto c = m_ownerWndCopies.find(w.handle); c != m_ownerWndCopies.end()) {
                // The copy's entry is the original's record with the handle replaced, as the copy
                // is a window in its own right with its own handle.
                copies.push_back(w);
                copies.back().handle = c->second;
            }
    const std::wstring wallId = m_wallId;
    PostWndRequest([wallId, windows, layer, copies](std::wstring &end) {
        std::map<unsigned, unsigned long long> results;
        const std::uint64_t code = CloseMultiWallWndFromHelper(wallId, windows, layer, results, end);
        // The copies go after their originals, and only if that request succeeded, so a failed
        // close does not leave windows without their miniatures. A failure with the copies is
        // logged and does not change the code that is returned.
        if ((code & 0xFFFFFFFFu) == 0 && !copies.empty()) {
            std::map<unsigned, unsigned long long> copyResults;
            std::wstring copyEnd;
            const std::uint64_t c = CloseMultiWallWndFromHelper(wallId, copies, layer, copyResults, copyEnd);
            if ((c & 0xFFFFFFFFu) != 0)
                LogHelper::GetInstance()->Info(L"CTVKWall::CloseWindows", __LINE__,
                                               L"closing the owner-wall copies on {} failed: {:x}", wallId, c);
        }
        return code;
    }, interactive);
    return refused;
}

int CTVKWall::CloseAllWindows()
{
    // Every window of the wall goes at once, for every operator watching it:
    // asked first (nothing to ask about on an empty wall).
    if (!m_windows.empty() &&
        MsgBox(TextOr(L"IDS_STR_CLOSEALL_ASK", L"Close every window of this wall?"), TextOr(L"IDS_CONFIRM", L"Confirm"),
               ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
        return 0;
    // The active window is let go before the request is queued, since it is among the windows that
    // may go.
    SetActiveWnd(nullptr);
    const int r = CloseWindows({}, true);
    if (!m_isAdmin && r > 0)
        MsgBox(WndRefusalText(), TextOr(L"IDS_STR_INFORMATION", L"Information"), ui::MB_ICONWARNING);
    return r;
}

int CTVKWall::CloseOtherWindows()
{
    std::list<TVK_WINDOW> list;
    const unsigned layer = CurrentLayer(m_desktopMode);
    for (CTVKWnd *w : m_windows)
        if (!w->Selected() && (w->Record().WallDesktopmode == layer || w->Record().WallDesktopmode == 2))
            list.push_back(w->Record());
    const int r = CloseWindows(list, true);
    // The refusal has been told to the user here, so the caller gets 0. CloseAllWindows and
    // CloseWindow return the count instead.
    if (!m_isAdmin && r > 0) {
        MsgBox(WndRefusalText(), TextOr(L"IDS_STR_INFORMATION", L"Information"), ui::MB_ICONWARNING);
        return 0;
    }
    return r;
}

int CTVKWall::CloseWindow(const TVK_WINDOW &window, bool interactive)
{
    std::list<TVK_WINDOW> list;
    const CTVKWnd *wnd = FindWnd(window.handle);
    // A window that is part of the selection stands for the whole selection; one outside it is
    // closed alone, and the selected windows stay.
    if (wnd && wnd->Selected())
        for (CTVKWnd *w : CollectSelectedWnds())
            list.push_back(w->Record());
    else
        list.push_back(window);
    const int r = CloseWindows(list, interactive);
    if (r > 0 && interactive)
        MsgBox(WndRefusalText(), TextOr(L"IDS_STR_INFORMATION", L"Information"), ui::MB_ICONWARNING);
    else
        update();
    return r;
}

// ---- Moving ------------------------------------------------------------------------------------

int CTVKWall::MoveWindows(std::list<MOVE_WND_PARAM> items)
{
    std::shared_ptr<TVK_RESOURCE> hold;
    if (!GetWall(hold) || items.empty())
        return -1;
    const std::wstring wallId = m_wallId;
    // The miniature copies follow the windows that stay left of the last
    // column; a window moved into that column leaves its copy where it is.
    std::map<std::int32_t, MOVE_WND_PARAM> copies; // window id -> the copy's move
    if (m_isExWindowOwnerWall)
        for (const MOVE_WND_PARAM &item : items) {
            auto c = m_ownerWndCopies.find(static_cast<unsigned>(item.handle));
            MOVE_WND_PARAM copy = item;
            // OwnerCopyRect writes the small rectangle straight into `copy`, which already carries
            // the other values of the original move. The entry is stored under the original's id,
            // so the result of that move can be looked up later.
            if (c != m_ownerWndCopies.end() && OwnerCopyRect(item.rect, copy.rect)) {
                copy.handle = static_cast<std::int32_t>(c->second);
                copies.emplace(item.handle, std::move(copy));
            }
        }
    // A time-out is not shown: the master may still move the window and its
    // push decides where it is.
    PostWndRequest([wallId, items, copies](std::wstring &end) {
        std::list<WndOpResult> results;
        const std::uint64_t code = MoveMultiWallWndFromHelper(wallId, items, results, end);
        if ((code & 0xFFFFFFFFu) != 0 || copies.empty())
            return code;
        std::list<MOVE_WND_PARAM> follow;
        for (const auto &[id, copy] : copies) {
            // The request can succeed as a whole while single windows fail, so the results are
            // searched by window. A copy stays behind when its original has a failed result; an
            // original without a result counts as moved.
            const bool failed = std::any_of(results.begin(), results.end(), [id = id](const WndOpResult &r) {
                return static_cast<std::int32_t>(r.handle) == id && (r.status & 0xFFFFFFFFu) != 0;
            });
            if (!failed)
                follow.push_back(copy);
        }
        std::list<WndOpResult> copyResults;
        std::wstring copyEnd;
        if (!follow.empty())
            if (const std::uint64_t c = MoveMultiWallWndFromHelper(wallId, follow, copyResults, copyEnd);
                (c & 0xFFFFFFFFu) != 0)
                LogHelper::GetInstance()->Info(L"CTVKWall::MoveWindows", __LINE__,
                                               L"moving the owner-wall copies on {} failed: {:x}", wallId, c);
        return code;
    }, false);
    return 0;
}

int CTVKWall::MoveWindowTo(const TVK_WINDOW &window, int x, int y, int w, int h)
{
    MOVE_WND_PARAM item;
    item.handle = static_cast<std::int32_t>(window.handle);
    // Negative sizes are raised to 0 before the cast, which would otherwise turn -1 into
    // 4294967295.
    item.rect = {x, y, static_cast<std::uint32_t>(std::max(0, w)), static_cast<std::uint32_t>(std::max(0, h))};
    item.spathroad = window.spathroad;
    ClampWallRect(item.rect);
    return MoveWindows({item});
}

// Checks the user's right to the window itself and then the units under the new place.
// IsRectOperable counts in canvas cells, so a rectangle in wall pixels is converted first. It is
// called with false because the rectangle is already measured from the grid and has no origin to
// take off.
bool CTVKWall::CanPlaceWindow(const TVK_WINDOW &window, QRect rect, bool fromWall)
{
    if (!m_isAdmin && !CheckWndOperableByUserPriority(GetCurUerID(), &window))
        return false;
    if (fromWall) {
        TVK_RECT t{rect.left(), rect.top(), static_cast<std::uint32_t>(rect.width()),
                   static_cast<std::uint32_t>(rect.height())};
        MapWallRect(t, false);
        rect = QRect(t.left, t.top, static_cast<int>(t.width), static_cast<int>(t.height));
    }
    return IsRectOperable(rect, false);
}

// Takes windows that lie wholly inside the rectangle; shared edges count as inside. The right and
// bottom edges are added up in 64 bits, as a 32-bit sum could overflow. Results are appended, so
// `out` keeps what it held before.
void CTVKWall::CollectWndsInRect(const TVK_RECT &rect, std::vector<CTVKWnd *> &out) const
{
    const std::wstring user = m_isAdmin ? std::wstring() : GetCurUerID();
    for (CTVKWnd *w : m_windows) {
        const TVK_RECT &r = w->Record().rect;
        const bool inside = r.left >= rect.left && r.top >= rect.top &&
                            static_cast<long long>(r.left) + r.width <= static_cast<long long>(rect.left) + rect.width &&
                            static_cast<long long>(r.top) + r.height <= static_cast<long long>(rect.top) + rect.height;
        if (inside && (m_isAdmin || CheckWndOperableByUserPriority(user, &w->Record())))
            out.push_back(w);
    }
}

void CTVKWall::ClampWallRect(TVK_RECT &r) const
{
    if (m_isLedWall) {
        ClampLedRect(r);
        return;
    }
    const auto *wall = dynamic_cast<const BASE_WALL_RESOURCE *>(m_wall.get());
    if (!wall)
        return;
    const long long W = static_cast<long long>(wall->unitwidth) * wall->column;
    const long long band = 0; // no masked top band on these walls
    const long long B = band + static_cast<long long>(wall->unitheight) * wall->row;
    // Moves the rectangle without changing its size. On a wall 3840 wide, a window at 3500 with
    // width 800 goes to 3040. A rectangle wider than the wall ends at the wall's right edge and so
    // gets a negative left: width 5000 gives -1160.
    long long x = std::max<long long>(r.left, 0), y = std::max<long long>(r.top, band);
    // This matters for a rectangle without width: at 5000 on a wall 3840 wide it ends at 3839, as
    // the width test below has nothing left to correct.
    if (x > W)
        x = W - 1;
    if (y > B)
        y = B - 1;
    if (x + r.width > W)
        x = W - r.width;
    if (y + r.height > B)
        y = B - r.height;
    r.left = static_cast<std::int32_t>(x);
    r.top = static_cast<std::int32_t>(y);
}

void CTVKWall::ClampLedRect(TVK_RECT &r) const
{
    const auto *wall = dynamic_cast<const BASE_WALL_RESOURCE *>(m_wall.get());
    if (!wall)
        return;
    const long long W = wall->wallwidth, H = wall->wallheight, band = 0;
    // Here the size is cut to the wall before the position is set, unlike in ClampWallRect. W -
    // r.width then cannot fall below 0, and a window of width 5000 on a wall 3840 wide ends at 0
    // with width 3840.
    r.width = static_cast<std::uint32_t>(std::min<long long>(r.width, W));
    r.height = static_cast<std::uint32_t>(std::min<long long>(r.height, H));
    long long x = r.left, y = r.top;
    if (x < 0)
        x = 0;
    else if (x + r.width > W)
        x = W - r.width;
    if (y < band)
        y = band;
    else if (y + r.height > band + H)
        y = band + H - r.height;
    r.left = static_cast<std::int32_t>(x);
    r.top = static_cast<std::int32_t>(y);
}

// ---- Tiling ------------------------------------------------------------------------------------

std::list<MOVE_WND_PARAM> CTVKWall::TileCells(const std::list<std::pair<TVK_RECT, std::vector<CTVKWnd *>>> &cells)
{
    std::list<MOVE_WND_PARAM> items;
    for (const auto &[unit, wnds] : cells) {
        const int n = static_cast<int>(wnds.size());
        if (n == 0)
            continue;
        // At least 1, because the next line divides by it.
        const int g = std::max(1, GetSquareNum(n));
        const int cw = static_cast<int>(unit.width) / g, ch = static_cast<int>(unit.height) / g;
        for (int m = 0; m < n; ++m) {
            MOVE_WND_PARAM item;
            item.handle = static_cast<std::int32_t>(wnds[static_cast<std::size_t>(m)]->Id());
            item.rect = {unit.left + (m % g) * cw, unit.top + (m / g) * ch, static_cast<std::uint32_t>(cw),
                         static_cast<std::uint32_t>(ch)};
            item.spathroad = wnds[static_cast<std::size_t>(m)]->Record().spathroad;
            items.push_back(item);
        }
    }
    return items;
}

std::list<MOVE_WND_PARAM> CTVKWall::PrepareTile()
{
    std::shared_ptr<TVK_RESOURCE> hold;
    if (!GetWall(hold) || m_unitWidth <= 0 || m_unitHeight <= 0)
        return {};
    const std::vector<CTVKWnd *> wnds = FilterOneUnitWnds(CollectSelectedWnds(), true);
    if (wnds.empty())
        return {};
    std::map<int, std::vector<CTVKWnd *>> byUnit;
    // Keeps the units in the order in which their first window turned up; the map alone would give
    // them sorted by code.
    std::vector<int> order;
    for (CTVKWnd *w : wnds) {
        const TVK_RECT &r = w->Record().rect;
        // FilterOneUnitWnds has left windows of a single unit, so the top left corner is enough to
        // name it. Row 1, column 2 becomes 102 and is split again by / 100 and % 100 below, which
        // holds while columns stay below 100.
        const int code = (r.top / m_unitHeight) * 100 + r.left / m_unitWidth;
        if (!byUnit.count(code))
            order.push_back(code);
        byUnit[code].push_back(w);
    }
    std::list<std::pair<TVK_RECT, std::vector<CTVKWnd *>>> cells;
    for (int code : order) {
        const int row = code / 100, column = code % 100;
        cells.emplace_back(TVK_RECT{column * m_unitWidth, row * m_unitHeight, static_cast<std::uint32_t>(m_unitWidth),
                                    static_cast<std::uint32_t>(m_unitHeight)},
                           byUnit[code]);
    }
    // The question comes after the filter, so the user is not asked about a selection in which
    // nothing can be tiled.
    if (Options().GetBool(L"WALLBool_TileWnd") &&
        MsgBox(TextOr(L"IDS_STR_TITLEWND", L"Tile the selected windows?"), TextOr(L"IDS_CONFIRM", L"Confirm"),
               ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDNO)
        return {};
    std::list<MOVE_WND_PARAM> items = TileCells(cells);
    MoveWindows(items);
    return items;
}

std::vector<CTVKWnd *> CTVKWall::FilterOneUnitWnds(const std::vector<CTVKWnd *> &wnds, bool interactive)
{
    std::vector<CTVKWnd *> out;
    const std::wstring user = GetCurUerID();
    const unsigned layer = CurrentLayer(m_desktopMode);
    for (CTVKWnd *w : wnds) {
        const TVK_WINDOW &r = w->Record();
        if (!IsMovableWnd(r) || r.WallDesktopmode != layer || m_unitWidth <= 0 || m_unitHeight <= 0)
            continue;
        // A window on more than one unit is not a window of one unit.
        const long long x = r.rect.left, y = r.rect.top, w2 = r.rect.width, h2 = r.rect.height;
        // The last pixel is x + w2 - 1. With units of 100 pixels, a window at 100 with width 100
        // ends on pixel 199 and stays in unit 1; width 101 reaches pixel 200 and unit 2. Empty
        // windows are dropped first, since their last pixel would lie before their first.
        if (w2 == 0 || h2 == 0 || x / m_unitWidth != (x + w2 - 1) / m_unitWidth ||
            y / m_unitHeight != (y + h2 - 1) / m_unitHeight)
            continue;
        std::uint64_t unread = 0;
        if (!m_isAdmin && !(CheckWndOperableByUserPriority(user, &r) && IsWndInUserArea(r.rect, w, &unread))) {
            if (unread != 0) {
                // Nothing is tiled on a guess of which windows are his.
                ReportRightsUnread(L"CTVKWall::FilterOneUnitWnds", unread, interactive);
                return {};
            }
            continue;
        }
        out.push_back(w);
    }
    // Whatever was dropped, a non-administrator is told once.
    if (out.size() < wnds.size() && interactive && !m_isAdmin)
        MsgBox(WndRefusalText(), TextOr(L"IDS_STR_INFORMATION", L"Information"), ui::MB_ICONWARNING);
    return out;
}

// ---- Maximise and back ---------------------------------------------------------------------------

int CTVKWall::ToggleWindowMaximize(CTVKWnd *wnd)
{
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (!wnd || !wall || !IsMovableWnd(wnd->Record()) || m_unitWidth <= 0 || m_unitHeight <= 0)
        return -1;
    const TVK_RECT rec = wnd->Record().rect;
    const long long x = rec.left, y = rec.top, w = rec.width, h = rec.height;
    const long long c0 = x / m_unitWidth, r0 = y / m_unitHeight;
    const long long c1 = (x + w - 1) / m_unitWidth, r1 = (y + h - 1) / m_unitHeight;
    TVK_RECT max{static_cast<std::int32_t>(c0 * m_unitWidth), static_cast<std::int32_t>(r0 * m_unitHeight),
                 static_cast<std::uint32_t>((c1 - c0 + 1) * m_unitWidth),
                 static_cast<std::uint32_t>((r1 - r0 + 1) * m_unitHeight)};
    const TVK_RECT &saved = wnd->m_restoreRect;
    // A saved rectangle counts while its top left corner lies in the present block. If the window
    // has since been moved to other units, going back would throw it across the wall; then it
    // keeps its current rectangle.
    const bool savedInside = saved.width > 0 && saved.left >= max.left && saved.top >= max.top &&
                             saved.left < max.left + static_cast<long long>(max.width) &&
                             saved.top < max.top + static_cast<long long>(max.height);
    // `saved` is a reference to m_restoreRect, which is overwritten below. The values needed are
    // copied here, before that happens.
    const TVK_RECT restore = savedInside ? saved : rec;
    const TVK_RECT target = rec == max ? restore : max;
    // Tested before m_restoreRect or the flag is changed, so a refused call leaves the window's
    // state as it was. The check holds for administrators too.
    if (IntersectsRestrictedArea(target.left, target.top, static_cast<int>(target.width), static_cast<int>(target.height)))
        return -1;
    if (!(rec == max))
        wnd->m_restoreRect = rec; // the rectangle to come back to
    TVK_RECT t = target;
    if (m_isLedWall) {
        t.width = std::min<std::uint32_t>(t.width, wall->wallwidth);
        t.height = std::min<std::uint32_t>(t.height, wall->wallheight);
    }
    // MaximizeWindow has set this flag and stored the rectangle to return to, so that rectangle is
    // used instead of the target worked out above. The flag is used up here, and the next call
    // goes by the block of units again.
    if (m_maxRectUsed) {
        m_maxRectUsed = false;
        const TVK_RECT back = wnd->m_restoreRect;
        return MoveWindowTo(wnd->Record(), back.left, back.top, static_cast<int>(back.width),
                            static_cast<int>(back.height));
    }
    wnd->m_savedRect = t;
    return MoveWindowTo(wnd->Record(), t.left, t.top, static_cast<int>(t.width), static_cast<int>(t.height));
}

int CTVKWall::MaximizeWindow(std::uint32_t id)
{
    std::shared_ptr<TVK_RESOURCE> hold;
    CTVKWnd *wnd = FindWnd(id);
    if (!GetWall(hold) || !wnd || !IsMovableWnd(wnd->Record()))
        return -1;
    if (MsgBox(TextOr(L"IDS_STR_FULLSCREENWND", L"Are maximize the window?"), TextOr(L"IDS_CONFIRM", L"Confirm"),
               ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDNO)
        return -1;
    TVK_RECT block;
    if (!GetWndWallRect(wnd->geometry(), block))
        return -1;
    // The flag and the rectangle are set after the last early return: a "no" or a window without a
    // block must not make the next ToggleWindowMaximize jump back.
    m_maxRectUsed = true;
    wnd->m_restoreRect = wnd->Record().rect; // the rectangle a double click gives back
    MOVE_WND_PARAM item;
    item.handle = static_cast<std::int32_t>(id);
    item.rect = block;
    item.spathroad = wnd->Record().spathroad;
    return MoveWindows({item});
}

// Applies one style keyword to the window, or to the whole selection if the window is part of it,
// and returns how many windows were sent. Windows the keyword does not suit, or to which the user
// has no right, are left out, and a non-administrator is told when some were.
int CTVKWall::SetStyleOptionForSelection(const TVK_WINDOW &window, const std::wstring &keyword)
{
    std::shared_ptr<TVK_RESOURCE> hold;
    if (!GetWall(hold))
        return -1;
    std::vector<TVK_WINDOW> candidates;
    const CTVKWnd *own = FindWnd(window.handle);
    if (own && own->Selected())
        for (CTVKWnd *w : CollectSelectedWnds())
            candidates.push_back(w->Record());
    else
        candidates.push_back(window);
    const std::wstring user = GetCurUerID();
    std::list<TVK_WINDOW> kept;
    for (const TVK_WINDOW &c : candidates) {
        const bool shown = (c.style & WS_SHOW) != 0, locked = (c.style & WS_LOCKED) != 0;
        // Locking and unlocking need a shown window, showing and hiding an unlocked one, starting
        // and stopping the image both. Another keyword passes without a test of the style. The
        // spellings are compared literally and handed on unchanged, so they have to match what the
        // callers send.
        if ((keyword == L"WinLock" || keyword == L"WinUnock") && !shown)
            continue;
        if ((keyword == L"WinImageShow" || keyword == L"WinImageHide") && locked)
            continue;
        if ((keyword == L"WinImageActive" || keyword == L"WinImageStop") && (!shown || locked))
            continue;
        // Besides the priority, the user needs either the units under the window or to be the one
        // recorded as its user.
        if (!m_isAdmin && !(CheckWndOperableByUserPriority(user, &c) && (IsWndOperable(c) || c.user == user)))
            continue;
        kept.push_back(c);
    }
    if (kept.empty())
        return 0;
    const std::wstring wallId = m_wallId;
    m_worker->Post([wallId, kept, keyword]() mutable {
        // The helper wants pointers, so the list is built inside the job, where `kept` is the
        // job's own copy. Addresses taken before would point into the local list, which is gone
        // when this method returns.
        std::list<TVK_WINDOW *> pointers;
        for (TVK_WINDOW &w : kept)
            pointers.push_back(&w);
        SetWndStyleOptionFromHelper(wallId, pointers, keyword);
    });
    if (!m_isAdmin && kept.size() < candidates.size())
        MsgBox(WndRefusalText(), TextOr(L"IDS_STR_INFORMATION", L"Information"), ui::MB_ICONWARNING);
    return static_cast<int>(kept.size());
}

// ---- The Ctrl shortcuts ------------------------------------------------------------------------

void CTVKWall::HandleHotKey(std::uint32_t modifier, std::uint32_t key)
{
    if (modifier != 0x11)
        return;
    switch (key) {
    case 0x45:
    case 0x65:
        ExchangeSelectedSignals();
        break;
    case 0x25:
        OpenActiveAtZoomRect();
        break;
    case 0x27:
        CloseAtZoomRect();
        break;
    case 0x54:
    case 0x74:
        SwitchActiveAudioOn();
        break;
    default:
        break;
    }
}

int CTVKWall::ExchangeSelectedSignals()
{
    std::vector<CTVKWnd *> wnds;
    for (CTVKWnd *w : m_windows)
        if (w->Selected())
            wnds.push_back(w);
    // Pairs follow reading order, top to bottom and then left to right, and not the order of
    // selection. Of three selected windows the first two are exchanged, and the third is left
    // alone.
    std::stable_sort(wnds.begin(), wnds.end(), [](const CTVKWnd *a, const CTVKWnd *b) {
        const TVK_RECT &ra = a->Record().rect, &rb = b->Record().rect;
        return ra.top != rb.top ? ra.top < rb.top : ra.left < rb.left;
    });
    std::list<REPLACED_WND_PARAM> items;
    for (std::size_t i = 0; i + 1 < wnds.size(); i += 2) {
        const TVK_WINDOW &a = wnds[i]->Record(), &b = wnds[i + 1]->Record();
        if (a.spathroad.empty() || b.spathroad.empty() || a.spathroad.front().src.oid == b.spathroad.front().src.oid)
            continue;
        // A pair yields two items, one for each direction: the window keeps its handle and type
        // and takes the other's path and signal. The return value counts these items, so one
        // exchanged pair gives 2.
        for (const auto &[to, from] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
            REPLACED_WND_PARAM p;
            p.handle = static_cast<std::int32_t>(to->handle);
            p.type = to->type;
            p.spathroad = from->spathroad;
            p.signal = from->spathroad.front().src.oid;
            items.push_back(p);
        }
    }
    if (items.empty())
        return -1;
    const std::wstring wallId = m_wallId;
    // The exchange reports nothing: the pushed replacements show it.
    m_worker->Post([wallId, items] {
        for (const auto &item : items) {
            std::list<WndOpResult> results;
            std::wstring end;
            ReplaceMultiWallWndFromHelper(wallId, {item}, results, end);
        }
    });
    return static_cast<int>(items.size());
}

// Opens a second window with the active one's type, style and layer at the zoom rectangle, taking
// over just the first entry of its path. Returns -1 without an active window or with an empty
// rectangle, and 0 once the request is queued.
int CTVKWall::OpenActiveAtZoomRect()
{
    CTVKWnd *active = ActiveWnd();
    if (!active || m_zoomRect.width == 0 || m_zoomRect.height == 0)
        return -1;
    CREATE_WALL_WND_PARAM p;
    p.oid = m_wallId;
    CREATE_WND_PARAM w;
    w.type = active->Record().type;
    w.WallDesktopmode = active->Record().WallDesktopmode;
    w.style = active->Record().style;
    if (!active->Record().spathroad.empty())
        w.spathroad = {active->Record().spathroad.front()};
    w.rect = m_zoomRect;
    p.window = {w};
    PostWndRequest([p](std::wstring &end) {
        std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
        return CreateMultiWndSTL({p}, out, end, 3000);
    });
    return 0;
}

int CTVKWall::CloseAtZoomRect()
{
    for (CTVKWnd *w : m_windows)
        if (w->Record().rect == m_zoomRect) {
            const std::wstring wallId = m_wallId;
            const std::uint32_t handle = w->Id();
            PostWndRequest([wallId, handle](std::wstring &end) {
                std::map<std::uint32_t, std::uint64_t> closed;
                return CloseMultiWndSTL(wallId, {handle}, 2, closed, end, 3000, false, nullptr);
            });
            return 0;
        }
    return -1;
}

int CTVKWall::SwitchActiveAudioOn()
{
    // The window can be closed while its audio state is being read, so it is held by a guarded
    // pointer and tested again when the answer comes.
    QPointer<CTVKWnd> active(ActiveWnd());
    if (!active)
        return -1;
    const std::wstring wallId = m_wallId;
    RefreshWndAudio(active, [this, active, wallId](bool ok) {
        if (!ok || !active)
            return;
        ApplyWndAudio(active, true);
        // The state just read says that it plays already, so no request is sent.
        if (AudioParam(active->Id(), L"Playing") == L"true")
            return;
        // The strip's button follows when the master pushes the new style.
        const unsigned handle = active->Id();
        m_worker->Post([wallId, handle] { SendWndAudio(wallId, handle, L"AudioPlay", L"1"); });
    });
    return 0;
}

CTVKWall::WndAudioRead CTVKWall::ReadWndAudio(const std::wstring &wallId, unsigned handle)
{
    WndAudioRead r;
    AudioValue_t v;
    r.ok = getAudioParam(wallId, handle, r.hadAudio, r.canPlay, r.canSilence, r.playing, r.stateIndex, v);
    // The order is default, minimum, maximum, current volume. HandAudioToFrame builds its
    // AudioValue_t from four such numbers by position, so changing the order in one place mixes up
    // the values in the other.
    r.value = {v.defaultVolume, v.minVolume, v.maxVolume, v.volume};
    return r;
}

void CTVKWall::HandAudioToFrame(std::uint32_t id, const std::wstring &signal, bool show,
                                const std::array<int, 4> &volume, int stateIndex, bool playing, bool canSilence)
{
    const AudioValue_t v{volume[0], volume[1], volume[2], volume[3]};
    SetWndAudioValue(m_wallId, id, signal, show, v, stateIndex, playing);
    SetAudioExtraProp(m_wallId, id, canSilence);
}

// The option's name travels as the oid of the item and its setting as text, as in "AudioPlay" with
// "1" from SwitchActiveAudioOn.
bool CTVKWall::SendWndAudio(const std::wstring &wallId, unsigned handle, const std::wstring &key,
                            const std::wstring &value)
{
    DEVICE_OPTION_VALUE item;
    item.oid = key;
    item.value = value;
    return setAudioParam(wallId, handle, item);
}

} // namespace wallview
