// The window list of one wall (and later of the multi-device and preview
// walls): the open windows in stacking order, the last one on top, with one
// reader/writer lock.
//
// The manager does not take its lock itself: callers hold Lock() shared to
// read and exclusive to change, as each operation says. Lock order: wall
// lock, then this lock, then a window's own lock (its watch operations).
// Windows are held in shared ownership: a copy handed out stays valid after
// the window left the list.
#pragma once

#include <QSV_ResourceRecords/WindowRecords.h>

#include <plexa_os/RwLock.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The windows of one sub-window group share this: the group's rectangle and
// its members' ids; the first member speaks for the group in messages.
struct SubWndInfo {
    TVK_RECT rect;
    std::vector<uint32_t> members;
    // Moving the group: how it is split (2: two halves side by side, the
    // members in display order) and the rectangle being applied.
    uint32_t kind = 0;
    TVK_RECT applied;
};

namespace qsv {

using WndPtr = std::shared_ptr<INNER_TVK_WINDOW>;
using WndList = std::list<WndPtr>;

class CWallWndMgr {
public:
    plexa::os::WriterPreferringLock &Lock() { return m_lock; }

    // The wall the windows belong to (set by the wall's initialisation).
    const std::wstring &WallId() const { return m_wallId; }
    void SetWallId(const std::wstring &id) { m_wallId = id; }

    // ---- exclusive -------------------------------------------------------------
    // Appends on top of the stacking order; the list owns the window from now.
    void AddWnd(WndPtr wnd);
    void AddWnds(const WndList &wnds);
    // Takes the first window with that id out of the list (null when none).
    WndPtr RemoveWnd(uint32_t handle);
    WndPtr RemoveWndByProcWndId(int32_t procWndId);
    // Moves the window to the top of the stacking order; false when missing.
    bool BringToTop(uint32_t handle);
    // Takes every window out, in list order.
    WndList TakeAll();

    // ---- shared ----------------------------------------------------------------
    WndPtr FindWnd(uint32_t handle) const;
    // The window by the id the processors know it by (the device-window id).
    WndPtr FindWndByProcWndId(int32_t procWndId) const;
    // The first window of the type with a road node whose "dest" is the
    // device (exact) at the port; port -1 matches any port.
    WndPtr FindWndByEndpoint(const std::wstring &deviceId, int32_t port, int32_t type) const;
    // The first window of the type whose road passes the device: a node's
    // "dest" id or a routing hop's id equal to it.
    WndPtr FindWndByDevice(const std::wstring &deviceId, int32_t type) const;
    // Copies of the windows whose "WallDesktopmode" equals the filter (2:
    // every window); with oneSubWndPerGroup, a sub-window group is listed
    // once, by its first member, with the group's rectangle.
    void ListWnds(std::list<TVK_WINDOW> &out, uint32_t desktopFilter, bool oneSubWndPerGroup) const;
    size_t CountWndsOfTypes(const std::set<int32_t> &types) const;
    // Ids of the windows that overlap one of the rectangles (a window whose
    // corners both lie inside it, or with centreTest, whose centre, (2 x
    // start + size) / 2 per axis, lies closer than half the summed sizes:
    // touching edges do not overlap), filtered by desktop mode (2: any).
    // The area selection of a close (wnd_close_select.h) uses the centre test.
    void SelectWndsOverlapping(const std::list<TVK_RECT> &rects, bool centreTest, uint32_t desktopFilter,
                               std::set<uint32_t> &out) const;
    // Windows to close when a mode is applied: with previewOnly, the mode
    // preview windows; otherwise those and every window of the desktop mode
    // (2: any) whose type (WT_LNP counted as WT_LSP) is not in `keepTypes`.
    void SelectWndsNotOfTypes(const std::set<int32_t> &keepTypes, uint32_t desktopFilter, std::set<uint32_t> &out,
                              bool previewOnly) const;
    // The mode preview windows and (without previewOnly) the windows of the
    // desktop mode whose rectangle holds `rect` entirely and whose "mode" is
    // in `modes`; the last one selected is returned (null when none).
    WndPtr SelectWndsAroundRect(const std::set<std::wstring> &modes, const TVK_RECT &rect, uint32_t desktopFilter,
                                std::set<uint32_t> &out, bool previewOnly) const;
    // The windows not in `excluded` (may be null) and not marked by the
    // second creation option byte: other users' windows first (top first),
    // then the user's own.
    void ListWndsUserLast(const std::wstring &user, std::list<WndPtr> &out, const std::set<uint32_t> *excluded) const;
    // Every window, in stacking order (bottom first).
    const WndList &Windows() const { return m_windows; }
    size_t Count() const { return m_windows.size(); }

    // ---- removals and selections of window changes (exclusive where a window leaves) ----
    // Takes out every window whose type is in the set, handing each (in list
    // order) to the callback.
    void RemoveWndsOfTypes(const std::set<int32_t> &types, const std::function<void(WndPtr)> &take);
    // Moves every window the test accepts to the end of `out`.
    void TakeMatchingWnds(const std::function<bool(const INNER_TVK_WINDOW &)> &test, WndList &out);
    // Shared: the windows with a polling list whose id is in the set, or
    // whose opening mode is.
    void CollectWndsInIdSet(const std::set<uint32_t> &ids, WndList &out) const;
    void CollectWndsOfModes(const std::set<std::wstring> &modes, WndList &out) const;
    // Shared: the first window with a size whose road passes the device (a
    // node's "dest" or a hop; with `channels`, a hop only on one of them).
    WndPtr FindWndOnDevice(const std::wstring &deviceId, const std::set<uint32_t> *channels = nullptr) const;
    // Exclusive: takes out every window whose road passes the device and
    // whose mode-preview mark equals `preview`, appending it to `out`.
    void TakeWndsOnDevice(const std::wstring &deviceId, WndList &out, bool preview);

    // ---- off-line sources of the windows and the restore when they return ----
    // Each window notes which of its sources are off line: keys "P|processor",
    // "B|board device" and "I|processor|board". The notes belong to the window
    // object, not to its id: a closed window's notes never reach a later
    // window that gets the same id. They have a lock of their own (the
    // windows' own critical section), taken after Lock().
    // Shared: every window the test accepts notes the key.
    void MarkOffline(const std::function<bool(const INNER_TVK_WINDOW &)> &uses, const std::wstring &key);
    // Exclusive: the key comes back on line. Every window clears its note of
    // it; a window that noted it, or that the test accepts, and that has no
    // other source off line is taken out of the list (in list order) to be
    // shown again. Windows still waiting for another source stay.
    WndList TakeWndsToRestore(const std::function<bool(const INNER_TVK_WINDOW &)> &uses, const std::wstring &key);
    // Shared: the processor's connection came back without it going off
    // line; every window drops its note of the processor ("P|" + id).
    void ClearProcessorOffline(const std::wstring &processorId);
    // Shared: the sources a window notes off line (empty for a window not
    // in the list).
    std::set<std::wstring> OfflineSources(uint32_t handle) const;

    // ---- selections of a mode application over multi-device windows (shared) ----
    // The mode preview windows; without previewOnly also, when `audioClose`
    // holds -1, the windows whose last road node carries sound (its source's
    // signal output is AUDIO, 19), and when `videoClose` holds -1, the
    // windows whose last road node carries anything else and does not end
    // on a preview device. A window without a road is taken only as a
    // preview window.
    void SelectWndsBySourceKind(const std::set<uint32_t> &videoClose, const std::set<uint32_t> &audioClose,
                                std::set<uint32_t> &out, bool previewOnly) const;

    // ---- the end of a mode preview on one processor (exclusive) ----
    // The preview windows whose road passes the device become ordinary
    // windows: the mark is cleared, `registerProxy` runs for each (the
    // stream proxy of its decoder is registered again) and the window is
    // appended to `out`.
    void EndPreviewOnDevice(const std::wstring &deviceId, const std::function<void(INNER_TVK_WINDOW &)> &registerProxy,
                            WndList &out);

private:
    plexa::os::WriterPreferringLock m_lock;
    WndList m_windows;
    std::wstring m_wallId;
    // Off-line notes by window object (owner_less: identity of the window,
    // never confused with a later one even after it is gone).
    mutable std::mutex m_offlineLock;
    std::map<std::weak_ptr<INNER_TVK_WINDOW>, std::set<std::wstring>, std::owner_less<>> m_offline;
};

// The off-line note of a processor.
inline std::wstring OfflineProcessorKey(const std::wstring &processorId) { return L"P|" + processorId; }
// Whether a road node's "dest" or one of its hops is the device (exact id;
// with `channels`, a hop only on one of those output channels).
bool RoadPassesDevice(const INNER_TVK_WINDOW &w, const std::wstring &deviceId, const std::set<uint32_t> *channels);
// Whether the window's road passes the processor as its off-line state
// reaches it: a node's "dest" that is a processor, its display or an audio
// device of it, or a hop through the processor (or its "Audio|" device);
// device parts compared ignoring case.
bool RoadOnProcessor(const INNER_TVK_WINDOW &wnd, const std::wstring &processorId);
// True when the window is in a sub-window group but does not speak for it.
bool IsHiddenSubWnd(const INNER_TVK_WINDOW &wnd);
// The rectangle that stands for the window: its group's when it has one.
const TVK_RECT &ShownRect(const INNER_TVK_WINDOW &wnd);

} // namespace qsv
