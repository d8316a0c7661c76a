// CWallWindows: the wall's windows as CWall (wall.h) holds them: the wall
// lock, the window manager with its list, the windows a restore has out of
// the list, the count of announced window changes and what the database
// holds of them, the marks the KVM system puts on windows, and where an
// operation collects its closed master windows for the mirrors. CWall derives
// from it; callers name all of it through CWall.
//
// Locks: Lock() is the wall lock, taken by callers (shared to read the
// tables and windows, exclusive to rebuild them); the window manager has its
// own lock, taken after the wall lock; the KVM marks' lock comes after the
// window manager's.
#pragma once

#include "wall_mirror_items.h"
#include "wall_wnd_mgr.h"

#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/MessageRecords.h>

#include <plexa_os/RwLock.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace qsv {

class CWallWindows {
public:
    CWallWindows(const CWallWindows &) = delete;
    CWallWindows &operator=(const CWallWindows &) = delete;

    plexa::os::WriterPreferringLock &Lock() { return m_lock; }
    CWallWndMgr &WndMgr() { return m_wndMgr; }

    // ---- KVM windows (wall_kvm.cpp) ----
    struct KvmWndEntry {
        uint32_t handle = 0;
        int32_t kvmId = -1;
        uint32_t source = 0;
        TVK_RECT rect;
    };
    struct KvmRegion {
        uint32_t kvmId = 0; // 0: any
        int32_t x = 0, y = 0, width = 0, height = 0;
        uint8_t flags = 0; // bit 0: overlapping (else wholly inside); bit 1: desktop-mode windows too
    };
    // The road each window would return to when the KVM system lets it go:
    // its saved road when the KVM system switched it already, else its own.
    std::map<uint32_t, std::list<WND_SPATH_NODE>> KvmRestoreRoads();
    // Marks a window the KVM system opened or switched; false when the wall
    // no longer holds it. Takes the window manager's lock exclusive.
    bool MarkKvmWnd(uint32_t handle, int32_t kvmId, uint32_t source, std::list<WND_SPATH_NODE> saved);
    // The window shows its own signal again: no longer a KVM window.
    void ReleaseKvmWnd(uint32_t handle);
    // The window a KVM close names: by id (then nothing to restore), else
    // the first KVM window in list order when it is a group's first member
    // or lies exactly on `rect`. False when there is none.
    bool FindKvmCloseTarget(int32_t requestedId, const TVK_RECT &rect, uint32_t &handle, int32_t &type,
                            std::list<WND_SPATH_NODE> &saved);
    // The windows of a KVM region query, in list order; with listAll, a
    // query without kvmID lists every window.
    std::vector<KvmWndEntry> SelectKvmRegionWnds(const KvmRegion &region, bool listAll);

    // Closed master windows are collected here while an open or a close runs
    // (set and read under the window manager's lock held exclusive).
    std::list<MirrorItem> *mirrorClosedSink = nullptr;
    struct MirrorSink {
        MirrorSink(CWallWindows &wall, std::list<MirrorItem> &items) : wall(wall) { wall.mirrorClosedSink = &items; }
        ~MirrorSink() { wall.mirrorClosedSink = nullptr; }
        CWallWindows &wall;
    };

    // Window changes were announced since the wall's windows were last
    // stored (CWall::NoteWndsChanged counts them).
    bool WndsUnstored() const { return m_wndChanges.load() > m_wndStoredUpTo.load(); }

protected:
    CWallWindows() = default;
    ~CWallWindows() = default;

    // The windows the KVM system opened or switched (by handle): the KVM
    // number of the signal shown and the road to go back to on a close.
    // Guarded by m_kvmLock, taken after the window manager's lock; entries
    // of windows that left the wall are dropped at the next KVM search.
    struct KvmWndState {
        uint32_t source = 0;
        std::list<WND_SPATH_NODE> saved;
    };
    std::mutex m_kvmLock;
    std::map<uint32_t, KvmWndState> m_kvmWnds;
    void PruneKvmWnds(); // window manager's lock held, m_kvmLock held

    plexa::os::WriterPreferringLock m_lock;
    CWallWndMgr m_wndMgr;
    // The windows a restore took out of the list to reopen them on their
    // processor, which came back (TakeWndsToRestore to the restore's end),
    // and those of them that a close named meanwhile: the close answered
    // done, and they close on the processor when the restore ends instead of
    // coming back. Window manager's lock.
    std::map<uint32_t, WndPtr> m_restoring;
    std::set<uint32_t> m_closeWhenRestored;
    // The count of announced window changes and the part of it the last
    // store covered (the registry's store batches run one at a time).
    mutable std::atomic<uint64_t> m_wndChanges{0};
    std::atomic<uint64_t> m_wndStoredUpTo{0};
    // What the database holds for the wall: the record the last write that
    // succeeded stored, and the writes of it under way (a batch's, or a
    // list written ahead of a request's end). Raising m_wndStoredUpTo, and
    // choosing to write, take m_storedLock (wall_mode_temp.cpp).
    std::mutex m_storedLock;
    std::shared_ptr<const MODE_RESOURCE> m_stored;
    int m_storesUnderWay = 0;
};

} // namespace qsv
