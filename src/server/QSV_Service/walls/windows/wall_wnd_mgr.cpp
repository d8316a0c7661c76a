// The window list of a wall (see wall_wnd_mgr.h).
#include "wall_wnd_mgr.h"

#include "text_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>

#include <algorithm>

namespace qsv {

// Holds the windows of one wall in m_windows, whose order is the stacking order with the top
// window at the end. Changes append, remove or splice entries, while lookups walk the list from
// the bottom and hand out shared pointers, handles or copies. Beside the list, m_offline notes
// which sources of a window are off line, and TakeWndsToRestore uses these notes to decide which
// windows come out for reopening. Only the notes are locked here, by m_offlineLock; for the list
// itself the caller must hold exclusive access for changes and shared access for lookups.
bool IsHiddenSubWnd(const INNER_TVK_WINDOW &wnd)
{
    // The first member stands for its group, so with members {7, 8, 9} windows 8 and 9 are hidden
    // and 7 is not. A group without members hides nothing.
    return wnd.subWndInfo && !wnd.subWndInfo->members.empty() && wnd.subWndInfo->members.front() != wnd.handle;
}

const TVK_RECT &ShownRect(const INNER_TVK_WINDOW &wnd) { return wnd.subWndInfo ? wnd.subWndInfo->rect : wnd.rect; }

// ---- changes (exclusive) -------------------------------------------------------

void CWallWndMgr::AddWnd(WndPtr wnd)
{
    // Null is dropped here because every search and selection dereferences the entries without a
    // test.
    if (wnd)
        m_windows.push_back(std::move(wnd));
}

void CWallWndMgr::AddWnds(const WndList &wnds)
{
    for (const auto &w : wnds)
        AddWnd(w);
}

namespace {
// Takes the lowest window in the stacking order that matches, or returns null and leaves the list
// alone. Further matches stay.
template <class Pred> WndPtr TakeFirst(WndList &list, Pred pred)
{
    auto it = std::find_if(list.begin(), list.end(), [&](const WndPtr &w) { return pred(*w); });
    if (it == list.end())
        return nullptr;
    // The pointer is copied out before the erase, which destroys the list node holding it.
    WndPtr w = *it;
    list.erase(it);
    return w;
}
template <class Pred> WndPtr FindFirst(const WndList &list, Pred pred)
{
    auto it = std::find_if(list.begin(), list.end(), [&](const WndPtr &w) { return pred(*w); });
    return it == list.end() ? nullptr : *it;
}
} // namespace

WndPtr CWallWndMgr::RemoveWnd(uint32_t handle)
{
    return TakeFirst(m_windows, [&](const INNER_TVK_WINDOW &w) { return w.handle == handle; });
}

WndPtr CWallWndMgr::RemoveWndByProcWndId(int32_t procWndId)
{
    return TakeFirst(m_windows, [&](const INNER_TVK_WINDOW &w) { return w.deviceWndId == procWndId; });
}

// Moves the window to the end of the list, keeping the same object, so pointers held elsewhere and
// its off-line notes stay valid. An unknown handle changes nothing.
bool CWallWndMgr::BringToTop(uint32_t handle)
{
    WndPtr w = RemoveWnd(handle);
    if (!w)
        return false;
    m_windows.push_back(std::move(w));
    return true;
}

WndList CWallWndMgr::TakeAll()
{
    WndList out;
    out.swap(m_windows);
    return out;
}

// ---- lookups (shared) ----------------------------------------------------------

WndPtr CWallWndMgr::FindWnd(uint32_t handle) const
{
    return FindFirst(m_windows, [&](const INNER_TVK_WINDOW &w) { return w.handle == handle; });
}

WndPtr CWallWndMgr::FindWndByProcWndId(int32_t procWndId) const
{
    return FindFirst(m_windows, [&](const INNER_TVK_WINDOW &w) { return w.deviceWndId == procWndId; });
}

// Compares only the destination of each road node, not the hops on the way; a port of -1 accepts
// any channel. Ids must match in case.
WndPtr CWallWndMgr::FindWndByEndpoint(const std::wstring &deviceId, int32_t port, int32_t type) const
{
    return FindFirst(m_windows, [&](const INNER_TVK_WINDOW &w) {
        if (w.type != type)
            return false;
        for (const auto &node : w.spathroad)
            if (node.dest.oid == deviceId && (port == -1 || node.dest.channel == static_cast<uint32_t>(port)))
                return true;
        return false;
    });
}

// The channel set narrows only the hops, by their output port. A node that ends on the device
// counts whatever the set holds, and a null set accepts every hop.
bool RoadPassesDevice(const INNER_TVK_WINDOW &w, const std::wstring &deviceId, const std::set<uint32_t> *channels)
{
    for (const auto &node : w.spathroad) {
        if (node.dest.oid == deviceId)
            return true;
        for (const auto &hop : node.routing)
            if (hop.oid == deviceId && (!channels || channels->count(hop.outport)))
                return true;
    }
    return false;
}

// Unlike RoadPassesDevice, this compares only the device part of an id and ignores case, so an end
// on a part of the processor counts as well.
bool RoadOnProcessor(const INNER_TVK_WINDOW &wnd, const std::wstring &processorId)
{
    // A node the processor's state reaches: a processor (or its display) or
    // an audio device whose device part is the processor.
    auto onProcessor = [&](const WND_SPATH_PORT &end) {
        return SpathEndQualifies(end) && EqualsNoCase(GetTavekDevID(end.oid), processorId);
    };
    for (const auto &n : wnd.spathroad) {
        if (onProcessor(n.dest))
            return true;
        // A hop whose device part matches still needs to be of processor type or to carry "Audio|"
        // in its id; other hops are passed over.
        for (const auto &hop : n.routing)
            if (EqualsNoCase(GetTavekDevID(hop.oid), processorId) &&
                (hop.type == RT_PROCESSOR || hop.oid.find(L"Audio|") != std::wstring::npos))
                return true;
    }
    return false;
}

WndPtr CWallWndMgr::FindWndByDevice(const std::wstring &deviceId, int32_t type) const
{
    return FindFirst(m_windows,
                     [&](const INNER_TVK_WINDOW &w) { return w.type == type && RoadPassesDevice(w, deviceId, nullptr); });
}

// Replaces the content of out, where the Select functions add to theirs. A desktop filter of 2
// means every desktop, here and in the selections below.
void CWallWndMgr::ListWnds(std::list<TVK_WINDOW> &out, uint32_t desktopFilter, bool oneSubWndPerGroup) const
{
    out.clear();
    for (const auto &w : m_windows) {
        if (desktopFilter != 2 && w->WallDesktopmode != desktopFilter)
            continue;
        if (oneSubWndPerGroup && IsHiddenSubWnd(*w))
            continue;
        // Copies only the TVK_WINDOW part, so the caller can alter the entry without touching the
        // wall's window.
        out.push_back(static_cast<const TVK_WINDOW &>(*w));
        // The one window listed for a group reports the rectangle of the whole group rather than
        // its own.
        if (oneSubWndPerGroup && w->subWndInfo)
            out.back().rect = w->subWndInfo->rect;
    }
}

size_t CWallWndMgr::CountWndsOfTypes(const std::set<int32_t> &types) const
{
    return static_cast<size_t>(
        std::count_if(m_windows.begin(), m_windows.end(), [&](const WndPtr &w) { return types.count(w->type) != 0; }));
}

namespace {
// With centreTest the two rectangles must share some area; without it the window must start and
// end inside the area, edges included. The 64-bit copies keep the sums from overflowing.
bool Overlaps(const TVK_RECT &wnd, const TVK_RECT &area, bool centreTest)
{
    const int64_t wx = wnd.left, wy = wnd.top, ww = wnd.width, wh = wnd.height;
    const int64_t ax = area.left, ay = area.top, aw = area.width, ah = area.height;
    if (centreTest) {
        // Centres as (2 x start + size) / 2: a window left of the origin
        // halves the same way as the close requests that name it.
        const int64_t dx = (2 * wx + ww) / 2 - (2 * ax + aw) / 2;
        // For top -3 and height 3 this halves -3 to -1, whereas -3 + 3 / 2 would give -2.
        const int64_t dy = (2 * wy + wh) / 2 - (2 * ay + ah) / 2;
        // The comparison is strict, so rectangles that only touch do not count: spans 0 to 100 and
        // 100 to 200 have centres 100 apart, and 100 < 100 fails.
        return std::abs(dx) < (ww + aw) / 2 && std::abs(dy) < (wh + ah) / 2;
    }
    auto inside = [&](int64_t px, int64_t py) { return px >= ax && px <= ax + aw && py >= ay && py <= ay + ah; };
    return inside(wx, wy) && inside(wx + ww, wy + wh);
}
} // namespace

void CWallWndMgr::SelectWndsOverlapping(const std::list<TVK_RECT> &rects, bool centreTest, uint32_t desktopFilter,
                                        std::set<uint32_t> &out) const
{
    for (const auto &w : m_windows) {
        if (desktopFilter != 2 && w->WallDesktopmode != desktopFilter)
            continue;
        for (const auto &r : rects)
            if (Overlaps(w->rect, r, centreTest)) {
                out.insert(w->handle);
                break;
            }
    }
}

// ---- selections (shared) --------------------------------------------------------

namespace {
bool DesktopMatches(const INNER_TVK_WINDOW &w, uint32_t filter) { return filter == 2 || w.WallDesktopmode == filter; }
// Shared edges count as held. The sums are widened so that a large position plus size cannot
// overflow 32 bits.
bool Holds(const TVK_RECT &outer, const TVK_RECT &inner)
{
    return inner.left >= outer.left && inner.top >= outer.top &&
           int64_t(inner.left) + inner.width <= int64_t(outer.left) + outer.width &&
           int64_t(inner.top) + inner.height <= int64_t(outer.top) + outer.height;
}
} // namespace

void CWallWndMgr::SelectWndsNotOfTypes(const std::set<int32_t> &keepTypes, uint32_t desktopFilter,
                                       std::set<uint32_t> &out, bool previewOnly) const
{
    for (const auto &w : m_windows) {
        // Windows of a mode preview are selected whatever their desktop or type; with previewOnly
        // nothing else is.
        if (w->ModePreviewWinType) {
            out.insert(w->handle);
            continue;
        }
        // WT_LNP is looked up as WT_LSP, so a keep set with WT_LSP spares windows of both types.
        const int32_t type = w->type == WT_LNP ? WT_LSP : w->type;
        if (!previewOnly && DesktopMatches(*w, desktopFilter) && keepTypes.count(type) == 0)
            out.insert(w->handle);
    }
}

// Selects windows of the given modes that enclose the rectangle, plus every mode preview window,
// and returns the topmost of those selected, or null if there is none.
WndPtr CWallWndMgr::SelectWndsAroundRect(const std::set<std::wstring> &modes, const TVK_RECT &rect,
                                         uint32_t desktopFilter, std::set<uint32_t> &out, bool previewOnly) const
{
    WndPtr last;
    for (const auto &w : m_windows) {
        const bool take = w->ModePreviewWinType || (!previewOnly && DesktopMatches(*w, desktopFilter) &&
                                                    Holds(w->rect, rect) && modes.count(w->mode) != 0);
        if (take) {
            out.insert(w->handle);
            last = w;
        }
    }
    return last;
}

// Puts the user's own windows behind everyone else's. The others are pushed to the front, so they
// come out topmost first, while the user's keep their stacking order. With A and C of others and B
// and D of the user, stacked A, B, C, D, an empty out becomes C, A, B, D.
void CWallWndMgr::ListWndsUserLast(const std::wstring &user, std::list<WndPtr> &out,
                                   const std::set<uint32_t> *excluded) const
{
    std::list<WndPtr> own;
    for (const auto &w : m_windows) {
        if ((excluded && excluded->count(w->handle)) || w->createFlags[1] != 0)
            continue;
        if (w->user == user)
            own.push_back(w);
        else
            out.push_front(w);
    }
    out.splice(out.end(), own);
}

// ---- removals and selections of window changes ------------------------------------------

void CWallWndMgr::RemoveWndsOfTypes(const std::set<int32_t> &types, const std::function<void(WndPtr)> &take)
{
    // All matches leave the list before the first callback runs, so a callback that changes the
    // list cannot upset the walk.
    WndList taken;
    TakeMatchingWnds([&](const INNER_TVK_WINDOW &w) { return types.count(w.type) != 0; }, taken);
    for (auto &w : taken)
        take(std::move(w));
}

void CWallWndMgr::TakeMatchingWnds(const std::function<bool(const INNER_TVK_WINDOW &)> &test, WndList &out)
{
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        // The iterator steps on before its node moves; afterwards it would walk on in out.
        // Splicing moves the nodes themselves and keeps their order, so out must be another list
        // than m_windows.
        if (test(**it))
            out.splice(out.end(), m_windows, it++);
        else
            ++it;
    }
}

// Only windows that carry polling information are collected; a handle without it is passed over
// silently.
void CWallWndMgr::CollectWndsInIdSet(const std::set<uint32_t> &ids, WndList &out) const
{
    for (const auto &w : m_windows)
        if (ids.count(w->handle) && !w->pollingWndInfo.empty())
            out.push_back(w);
}

void CWallWndMgr::CollectWndsOfModes(const std::set<std::wstring> &modes, WndList &out) const
{
    for (const auto &w : m_windows)
        if (modes.count(w->mode) && !w->pollingWndInfo.empty())
            out.push_back(w);
}

WndPtr CWallWndMgr::FindWndOnDevice(const std::wstring &deviceId, const std::set<uint32_t> *channels) const
{
    return FindFirst(m_windows, [&](const INNER_TVK_WINDOW &w) {
        // A window with no width or no height is never reported as being on the device.
        return w.rect.width != 0 && w.rect.height != 0 && RoadPassesDevice(w, deviceId, channels);
    });
}

void CWallWndMgr::TakeWndsOnDevice(const std::wstring &deviceId, WndList &out, bool preview)
{
    TakeMatchingWnds(
        [&](const INNER_TVK_WINDOW &w) {
            // The preview flag must be equal, so one call takes either the preview windows or the
            // ordinary ones, never both.
            return w.ModePreviewWinType == preview && RoadPassesDevice(w, deviceId, nullptr);
        },
        out);
}

// ---- off-line sources and the restore --------------------------------------------

namespace {
constexpr int32_t kAudioOutput = 19;
constexpr uint32_t kAllWnds = 0xFFFFFFFFu; // -1 in a mode's close list
} // namespace

// Adds the key to the notes of each window that uses the source, leaving the window in the list.
// Keys form a set, so marking the same source twice needs only one restore.
void CWallWndMgr::MarkOffline(const std::function<bool(const INNER_TVK_WINDOW &)> &uses, const std::wstring &key)
{
    std::lock_guard lock(m_offlineLock);
    for (const auto &w : m_windows)
        if (uses(*w))
            m_offline[w].insert(key);
}

// Clears the key from the notes and takes out the windows that can be reopened: those noted or in
// use by the test, provided no other key remains. With notes {A, B}, the return of A leaves {B}
// and the window stays; the return of B empties the notes and the window is taken. A window
// without notes is taken if the test accepts it.
WndList CWallWndMgr::TakeWndsToRestore(const std::function<bool(const INNER_TVK_WINDOW &)> &uses,
                                       const std::wstring &key)
{
    std::lock_guard lock(m_offlineLock);
    // Notes of windows that are gone go with them.
    std::erase_if(m_offline, [](const auto &e) { return e.first.expired(); });
    WndList taken;
    for (auto it = m_windows.begin(); it != m_windows.end();) {
        auto notes = m_offline.find(*it);
        // The erase does the clearing as well as the test, so it must run even where the test
        // function would accept the window anyway.
        const bool noted = notes != m_offline.end() && notes->second.erase(key) != 0;
        if (!noted && !uses(**it)) {
            ++it;
            continue;
        }
        if (notes != m_offline.end()) {
            if (!notes->second.empty()) {
                ++it; // another source of the window is still off line
                continue;
            }
            // Dropped before the splice, so a window that is put back later starts without notes.
            m_offline.erase(notes);
        }
        taken.splice(taken.end(), m_windows, it++);
    }
    return taken;
}

// Forgets that the processor was off line for every window, without taking any window out. Notes
// left empty, and those of windows that are gone, are removed on the way.
void CWallWndMgr::ClearProcessorOffline(const std::wstring &processorId)
{
    const std::wstring key = OfflineProcessorKey(processorId);
    std::lock_guard lock(m_offlineLock);
    for (auto it = m_offline.begin(); it != m_offline.end();) {
        it->second.erase(key);
        it = it->second.empty() || it->first.expired() ? m_offline.erase(it) : std::next(it);
    }
}

std::set<std::wstring> CWallWndMgr::OfflineSources(uint32_t handle) const
{
    const WndPtr w = FindWnd(handle);
    if (!w)
        return {};
    std::lock_guard lock(m_offlineLock);
    auto it = m_offline.find(w);
    // The set is copied while the lock is still held, so the caller gets a snapshot that later
    // marks do not change.
    return it == m_offline.end() ? std::set<std::wstring>{} : it->second;
}

// ---- selections of a mode application over multi-device windows --------------------

void CWallWndMgr::SelectWndsBySourceKind(const std::set<uint32_t> &videoClose, const std::set<uint32_t> &audioClose,
                                         std::set<uint32_t> &out, bool previewOnly) const
{
    // Of the two close sets only the entry for all windows counts here; single handles in them add
    // nothing to out.
    const bool allAudio = !previewOnly && audioClose.count(kAllWnds) != 0;
    const bool allVideo = !previewOnly && videoClose.count(kAllWnds) != 0;
    for (const auto &w : m_windows) {
        if (w->ModePreviewWinType) {
            out.insert(w->handle);
            continue;
        }
        if (w->spathroad.empty())
            continue;
        // The last road node decides the kind: source output 19 makes it an audio window, anything
        // else a video window. A video window whose road ends on a preview resource is spared.
        const WND_SPATH_NODE &last = w->spathroad.back();
        const bool audio = last.src.channeloutput == kAudioOutput;
        if ((audio && allAudio) || (!audio && allVideo && last.dest.type != RT_PREVIEW))
            out.insert(w->handle);
    }
}

// ---- the end of a mode preview on one processor --------------------------------------

void CWallWndMgr::EndPreviewOnDevice(const std::wstring &deviceId,
                                     const std::function<void(INNER_TVK_WINDOW &)> &registerProxy, WndList &out)
{
    for (const auto &w : m_windows) {
        if (!w->ModePreviewWinType || !RoadPassesDevice(*w, deviceId, nullptr))
            continue;
        // Cleared before the callback, which thus sees an ordinary window. The window stays in the
        // list, and out shares the same object.
        w->ModePreviewWinType = false;
        if (registerProxy)
            registerProxy(*w);
        out.push_back(w);
    }
}

} // namespace qsv
