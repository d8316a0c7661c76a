// Wall mirrors: zones of screens on several walls that repeat each other.
// While a mirror is applied, a cube window opened in one of its zones gets a
// mirror id (the master window carries MASTER_MIRROR_ID, its copies in the
// other zones the same counter without it), and every open, move, signal
// replace, option and close of such a master window is repeated on the
// copies by a task that the manager's one worker thread runs after the
// operation on the source wall has released its locks.
//
// Locks: the relation lock guards the counter and both maps and is a leaf
// (nothing else is taken under it: the wall records an apply needs are read
// before it is taken); the queue lock only appends or takes the queue. No
// lock of the manager is held while a task runs, and a task takes one target
// wall's locks at a time, through that wall's own operations, so two walls
// that mirror each other cannot wait on each other.
#pragma once

#include "my_thread.h"
#include "result_codes.h"
#include "wall_mirror_items.h"

#include <QSV_ResourceRecords/OnlineUser.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace qsv {

class CMultiWall;
class CTVKResourceMgr;

// Another zone of the same mirror: its wall and its rectangle there.
struct MirrorTargetZone {
    std::wstring wallId;
    TVK_RECT rect;
};

// One source zone of a wall: where it lies, the zones that repeat it and the
// multi-device outputs listed with it.
struct MIRROR_RECT_AND_MDEVICE {
    TVK_RECT zone;
    std::list<MirrorTargetZone> targets;
    std::list<std::wstring> mdevices;
};
using MirrorRectList = std::list<MIRROR_RECT_AND_MDEVICE>;

// The relation of one source wall. A list handed out is never changed.
struct WallMirrorEntry {
    bool useWallMirror = false;
    std::shared_ptr<const MirrorRectList> list;
};

using MirrorUser = std::shared_ptr<const INNER_ONLINE_USER_RESOURCE>;

class IMirrorTask {
public:
    virtual ~IMirrorTask() = default;
    virtual void Run() = 0;
};

// Scales a window of zone `zone` into zone `target` (truncating); false when
// the source zone has no size.
bool ScaleIntoZone(const TVK_RECT &zone, const TVK_RECT &target, const TVK_RECT &wnd, TVK_RECT &out);
// The rectangle of screens of `area` on a wall of the record's geometry;
// false when the zone is empty, reversed, off the wall or the wall has no
// size (such a zone takes no part in the mirror).
bool MirrorZoneToRect(const WALL_AREA &area, const BASE_WALL_RESOURCE &wall, TVK_RECT &out);
// Whether the window lies inside the zone, edges included.
bool InsideZone(const TVK_RECT &zone, const TVK_RECT &wnd);

class CWallMirrorMgr {
public:
    static CWallMirrorMgr &GetInstance();
    ~CWallMirrorMgr();
    CWallMirrorMgr(const CWallMirrorMgr &) = delete;
    CWallMirrorMgr &operator=(const CWallMirrorMgr &) = delete;

    // Start step of the master: registers the mirror delegates with the
    // resource manager (once per manager) and starts the worker. Stored
    // mirrors are not applied: a mirror takes effect once it is enabled,
    // added or modified. registry/resources: null means the process's.
    TVKRESULT Start(CMultiWall *registry = nullptr, CTVKResourceMgr *resources = nullptr);
    // Stops the worker, drops the queued tasks unrun and forgets the relation.
    void Stop();

    // The relation of a wall ({false, null} without one).
    WallMirrorEntry GetWallMirror(const std::wstring &wallId);
    // The mirror id of a window opened at `rect` on the wall (-1 outside every
    // zone) and the zone it lies in.
    int32_t AllocMirrorID(const std::wstring &wallId, const TVK_RECT &rect, TVK_RECT &zone);
    // The switch of a client (0x3021): the stored flag follows the request
    // and the mirror is applied or removed. A flag the store refused is the
    // answer, and the mirror is left as it was; an id that names no mirror
    // answers success.
    [[nodiscard]] TVKRESULT EnableWallMirror(const std::wstring &mirrorId, bool enable);

    // ---- repeats of a change on a source wall (queued; run-now runs at once
    // on the caller's thread, which must then hold no wall lock) ----------------
    void PostCreateWndTask(const MirrorUser &user, const std::wstring &wallId,
                           const std::shared_ptr<const std::list<WndCreateParmInner>> &windows,
                           std::list<MirrorItem> replaced = {});
    void PostCloseWndTask(const MirrorUser &user, const std::wstring &wallId, std::list<MirrorItem> closed,
                          bool runNow, bool force);
    void PostMoveWndTask(const MirrorUser &user, const std::wstring &wallId,
                         const std::shared_ptr<const std::list<MirrorMoveRecord>> &records);
    void PostReplacedWndTask(const MirrorUser &user, const std::wstring &wallId,
                             const std::shared_ptr<const std::list<MirrorReplaceRecord>> &records);
    void PostSetWndOptionTask(const MirrorUser &user, const std::wstring &wallId, const DEVICE_OPTION_VALUE &option,
                              std::list<MirrorItem> items);

    // Tests: waits until every task posted so far has run (false on time-out).
    bool WaitIdle(int timeoutMs);
    // The registry the tasks and the relation look walls up in.
    CMultiWall &Registry();

private:
    CWallMirrorMgr();
    void ApplyWallMirror(const std::shared_ptr<WALL_MIRROR_RESOURCE> &mirror);
    void RemoveWallMirror(const std::wstring &id, bool *wasEnabled = nullptr);
    void OnMirrorAdded(const TVK_RESOURCE_LIST &list);
    void OnMirrorModified(const TVK_RESOURCE_LIST &list);
    void OnMirrorDeleted(const TVK_RESOURCE_LIST &list);
    CTVKResourceMgr &Resources();
    void PostTask(std::unique_ptr<IMirrorTask> task, bool runNow);
    void RunQueue();

    class Worker;
    std::unique_ptr<Worker> m_worker;

    std::mutex m_relationLock;
    uint32_t m_counter = 0;
    std::map<std::wstring, WallMirrorEntry> m_walls;
    std::map<std::wstring, std::shared_ptr<WALL_MIRROR_RESOURCE>> m_applied;

    std::mutex m_queueLock;
    std::condition_variable m_idle;
    std::list<std::unique_ptr<IMirrorTask>> m_queue;
    int m_running = 0;
    bool m_threadUp = false;

    std::mutex m_setupLock;
    CMultiWall *m_registry = nullptr;
    CTVKResourceMgr *m_resources = nullptr;
    CTVKResourceMgr *m_delegatesOn = nullptr;
};

} // namespace qsv
