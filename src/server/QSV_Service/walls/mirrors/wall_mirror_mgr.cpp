// The wall mirror relation (which zones repeat which), the mirror ids of
// master windows and the queue of repeat tasks with its worker thread. The
// task bodies are in wall_mirror_tasks.cpp, the wall side of the repeats in
// wall_mirror_ops.cpp.
#include "wall_mirror_mgr.h"

#include "least_manager.h"
#include "multi_wall.h"
#include "service_log.h"
#include "text_p.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceMgr/ResourceMgr.h>

#include <fmt/format.h>

#include <shared_mutex>

namespace qsv {

// ---- geometry ----------------------------------------------------------------

bool InsideZone(const TVK_RECT &z, const TVK_RECT &r)
{
    // The sums are taken in 64 bits, so left plus width cannot wrap. In a zone at 0 of width 1920,
    // a window at 960 of width 960 ends at 1920 and is inside; one of width 961 is not.
    const int64_t zl = z.left, zt = z.top, zr = zl + z.width, zb = zt + z.height;
    const int64_t rl = r.left, rt = r.top, rr = rl + r.width, rb = rt + r.height;
    return zl <= rl && rl <= zr && zt <= rt && rt <= zb && zl <= rr && rr <= zr && zt <= rb && rb <= zb;
}

bool MirrorZoneToRect(const WALL_AREA &a, const BASE_WALL_RESOURCE &w, TVK_RECT &r)
{
    // A reversed zone would wrap to a huge size and cover the whole wall; a
    // wall without rows, columns or pixels gives no usable rectangle.
    if (a.endcol < a.startcol || a.endrow < a.startrow || w.column == 0 || w.row == 0 || w.wallwidth == 0 ||
        w.wallheight == 0)
        return false;
    // The end column and row belong to the zone, so columns 1 to 2 make two columns.
    const uint64_t cols = uint64_t(a.endcol) - a.startcol + 1, rows = uint64_t(a.endrow) - a.startrow + 1;
    // A zone with at least as many columns and rows as the wall is the whole wall, whatever column
    // and row it starts at.
    if (w.column <= cols && w.row <= rows) {
        r = {0, 0, w.wallwidth, w.wallheight};
        return true;
    }
    // On a wall of 3840 pixels and 4 columns, columns 1 to 2 start at 3840 * 1 / 4 = 960 and are 2
    // * 3840 / 4 = 1920 wide.
    const uint64_t x = uint64_t(w.wallwidth) * a.startcol / w.column;
    const uint64_t y = uint64_t(w.wallheight) * a.startrow / w.row;
    if (x >= w.wallwidth || y >= w.wallheight)
        return false;
    uint64_t width = cols * w.wallwidth / w.column, height = rows * w.wallheight / w.row;
    // A zone that runs over the far edge is cut there: columns 3 to 4 of that wall start at 2880
    // with width 1920, so 960 remain. The start was checked to be on the wall, so the subtraction
    // cannot go below zero.
    if (y + height > w.wallheight)
        height = w.wallheight - y;
    if (x + width > w.wallwidth)
        width = w.wallwidth - x;
    // The division gives zero when the zone covers less than one pixel, as 1 * 3 / 4 does.
    if (width == 0 || height == 0)
        return false;
    r = {static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<uint32_t>(width),
         static_cast<uint32_t>(height)};
    return true;
}

bool ScaleIntoZone(const TVK_RECT &z, const TVK_RECT &t, const TVK_RECT &w, TVK_RECT &out)
{
    if (z.width == 0 || z.height == 0)
        return false;
    // Offsets inside the zone are never negative for a window the zone holds.
    const int64_t dx = int64_t(w.left) - z.left, dy = int64_t(w.top) - z.top;
    // The offset inside the zone is scaled, then moved to the target's origin. From a zone at 1920
    // of width 1920 to a target at 0 of width 960, a window at 2400 of width 960 has offset 480
    // and lands at 240 with width 480.
    out.left = static_cast<int32_t>(dx * int64_t(t.width) / int64_t(z.width) + t.left);
    out.top = static_cast<int32_t>(dy * int64_t(t.height) / int64_t(z.height) + t.top);
    out.width = static_cast<uint32_t>(uint64_t(w.width) * t.width / z.width);
    out.height = static_cast<uint32_t>(uint64_t(w.height) * t.height / z.height);
    return true;
}

// ---- the manager ----------------------------------------------------------------

class CWallMirrorMgr::Worker final : public CMyThread {
public:
    explicit Worker(CWallMirrorMgr &mgr) : m_mgr(mgr) {}
    // Stopped while the object is still a Worker, since the thread calls its OnWake.
    ~Worker() override { Stop(); }

protected:
    void OnWake() override { m_mgr.RunQueue(); }

private:
    CWallMirrorMgr &m_mgr;
};

// The members declared after m_worker are not built yet at this point. The worker merely stores
// the reference; its thread is started in Start.
CWallMirrorMgr::CWallMirrorMgr() : m_worker(std::make_unique<Worker>(*this)) {}

// m_worker is declared first and so destroyed last, after the locks and the queue that RunQueue
// uses. The thread is therefore stopped here, before the members go.
CWallMirrorMgr::~CWallMirrorMgr() { m_worker->Stop(std::chrono::milliseconds(60000)); }

CWallMirrorMgr &CWallMirrorMgr::GetInstance()
{
    static CWallMirrorMgr instance;
    return instance;
}

CMultiWall &CWallMirrorMgr::Registry()
{
    std::lock_guard lock(m_setupLock);
    return m_registry ? *m_registry : CMultiWall::GetInstance();
}

CTVKResourceMgr &CWallMirrorMgr::Resources()
{
    std::lock_guard lock(m_setupLock);
    return m_resources ? *m_resources : CTVKResourceMgr::GetInstance();
}

TVKRESULT CWallMirrorMgr::Start(CMultiWall *registry, CTVKResourceMgr *resources)
{
    if (TVKRESULT r = InjectedStartResult(9); ResultFailed(r))
        return r;
    CTVKResourceMgr *res = nullptr;
    {
        // m_delegatesOn remembers which resource manager already has the delegates. A second Start
        // with the same one sets res to null and adds none; the adding itself is done after the
        // setup lock is released.
        std::lock_guard lock(m_setupLock);
        m_registry = registry;
        m_resources = resources;
        res = resources ? resources : &CTVKResourceMgr::GetInstance();
        if (m_delegatesOn == res)
            res = nullptr;
        else
            m_delegatesOn = res;
    }
    if (res) {
        res->AddResourceDelegate(DelegateKind::Added, RT_WALLMIRROR,
                                 std::make_unique<RESOURCEDELEGATE<CWallMirrorMgr>>(this, &CWallMirrorMgr::OnMirrorAdded));
        res->AddResourceDelegate(
            DelegateKind::Modified, RT_WALLMIRROR,
            std::make_unique<RESOURCEDELEGATE<CWallMirrorMgr>>(this, &CWallMirrorMgr::OnMirrorModified));
        res->AddResourceDelegate(
            DelegateKind::Deleted, RT_WALLMIRROR,
            std::make_unique<RESOURCEDELEGATE<CWallMirrorMgr>>(this, &CWallMirrorMgr::OnMirrorDeleted));
    }
    // A repeated Start stops the earlier thread before it sets the period and starts again.
    m_worker->Stop();
    m_worker->SetPeriod(50);
    const bool up = m_worker->StartThread();
    {
        std::lock_guard lock(m_queueLock);
        m_threadUp = up;
    }
    if (!up)
        ServiceLog(LogLevel::Error, "CWallMirrorMgr::Init", "no worker thread: mirror tasks run on their callers");
    return MakeMasterResult(kStatusOk);
}

void CWallMirrorMgr::Stop()
{
    // The worker is stopped before the queue and the relation are emptied. Once m_threadUp is
    // false, new tasks run on their callers. The dropped tasks are destroyed outside the queue
    // lock, and threads in WaitIdle are woken because the queue is now empty.
    m_worker->Stop();
    std::list<std::unique_ptr<IMirrorTask>> dropped;
    {
        std::lock_guard lock(m_queueLock);
        m_threadUp = false;
        dropped.swap(m_queue);
    }
    m_idle.notify_all();
    dropped.clear();
    {
        std::lock_guard lock(m_relationLock);
        m_walls.clear();
        m_applied.clear();
    }
    std::lock_guard lock(m_setupLock);
    m_registry = nullptr;
    m_resources = nullptr;
    // A test's resource manager goes away with its delegates.
    if (m_delegatesOn != &CTVKResourceMgr::GetInstance())
        m_delegatesOn = nullptr;
}

WallMirrorEntry CWallMirrorMgr::GetWallMirror(const std::wstring &wallId)
{
    std::lock_guard lock(m_relationLock);
    auto it = m_walls.find(wallId);
    return it == m_walls.end() ? WallMirrorEntry{} : it->second;
}

int32_t CWallMirrorMgr::AllocMirrorID(const std::wstring &wallId, const TVK_RECT &rect, TVK_RECT &zone)
{
    std::lock_guard lock(m_relationLock);
    auto it = m_walls.find(wallId);
    if (it == m_walls.end() || !it->second.list)
        return -1;
    // Where zones overlap, the first in list order that holds the window gives the zone.
    for (const auto &r : *it->second.list) {
        if (!InsideZone(r.zone, rect))
            continue;
        // The counter part runs from 1 to 0x3FFFFFFF: after that last value the counter returns to
        // 0 and the next window gets 1 again, so 0 is not handed out.
        const uint32_t id = ++m_counter;
        if (m_counter >= 0x3FFFFFFFu)
            m_counter = 0;
        zone = r.zone;
        return static_cast<int32_t>(id | static_cast<uint32_t>(MASTER_MIRROR_ID));
    }
    return -1;
}

void CWallMirrorMgr::ApplyWallMirror(const std::shared_ptr<WALL_MIRROR_RESOURCE> &m)
{
    // The wall records first, outside the relation lock: the registry's
    // lookups take its lock and the walls' locks, and window closes under
    // those locks post tasks that take the relation lock.
    std::map<std::wstring, std::shared_ptr<WALL_RESOURCE>> records;
    for (const auto &z : m->targets) {
        if (records.count(z.MirrorZone.wallid))
            continue;
        if (auto wall = Registry().FindWall(z.MirrorZone.wallid)) {
            std::shared_lock wallLock(wall->Lock());
            if (auto rec = wall->Record())
                records[rec->oid] = rec;
        }
    }
    auto usable = [&](const MIRROR_TARGET &z, TVK_RECT &rect) {
        auto it = records.find(z.MirrorZone.wallid);
        return it != records.end() && MirrorZoneToRect(z.MirrorZone, *it->second, rect);
    };
    for (const auto &z : m->targets) {
        TVK_RECT rect;
        if (records.count(z.MirrorZone.wallid) && !usable(z, rect))
            ServiceLog(LogLevel::Warn, "CWallMirrorMgr::ApplyWallMirror",
                       fmt::format("mirror {}: a zone on wall {} has no size on that wall and is left out",
                                   ToUtf8(m->oid), ToUtf8(z.MirrorZone.wallid)));
    }

    std::map<std::wstring, std::shared_ptr<MirrorRectList>> lists;
    std::map<std::wstring, bool> flags;
    // Every usable zone becomes a source whose targets are the other usable zones, those on its
    // own wall included. With zones A and B on wall 1 and C on wall 2, wall 1 lists A (to B and C)
    // and B (to A and C), and wall 2 lists C (to A and B).
    for (auto z = m->targets.begin(); z != m->targets.end(); ++z) {
        MIRROR_RECT_AND_MDEVICE rec;
        if (!usable(*z, rec.zone))
            continue;
        rec.mdevices = z->device;
        for (auto y = m->targets.begin(); y != m->targets.end(); ++y) {
            MirrorTargetZone t;
            if (y != z && usable(*y, t.rect)) {
                t.wallId = y->MirrorZone.wallid;
                rec.targets.push_back(std::move(t));
            }
        }
        auto &list = lists[z->MirrorZone.wallid];
        if (!list)
            list = std::make_shared<MirrorRectList>();
        list->push_back(std::move(rec));
    }

    // The finished lists go in under one hold of the lock, so a reader sees the old or the new
    // relation of these walls. Old entries are replaced, not edited: a queued task still holds the
    // list it captured. A wall left without a usable zone ends with no entry.
    std::lock_guard lock(m_relationLock);
    m_applied[m->oid] = m;
    for (const auto &z : m->targets)
        m_walls.erase(z.MirrorZone.wallid);
    for (auto &[wallId, list] : lists)
        m_walls[wallId] = WallMirrorEntry{m->UseWallMirror, std::move(list)};
}

void CWallMirrorMgr::RemoveWallMirror(const std::wstring &id, bool *wasEnabled)
{
    std::lock_guard lock(m_relationLock);
    auto it = m_applied.find(id);
    if (it == m_applied.end())
        return;
    for (const auto &z : it->second->targets)
        m_walls.erase(z.MirrorZone.wallid);
    // Written only for a mirror that was applied, and taken from the applied copy, not from the
    // changed record. Callers set their flag to false beforehand.
    if (wasEnabled)
        *wasEnabled = it->second->enable;
    m_applied.erase(it);
}

TVKRESULT CWallMirrorMgr::EnableWallMirror(const std::wstring &id, bool enable)
{
    auto found = std::dynamic_pointer_cast<WALL_MIRROR_RESOURCE>(Resources().FindResource(RT_WALLMIRROR, id));
    if (!found)
        return MakeMasterResult(kStatusOk);
    // The stored record is shared with the cache: change a copy.
    auto mirror = std::make_shared<WALL_MIRROR_RESOURCE>(*found);
    if (!enable) {
        // Removed before the flag is stored, so the modify delegate does not
        // find it applied and store it as enabled again.
        bool wasApplied = false;
        RemoveWallMirror(id, &wasApplied);
        if (mirror->enable) {
            mirror->enable = false;
            if (const TVKRESULT stored = Resources().ModifySingleResource(mirror); ResultFailed(stored)) {
                // Still enabled in the store: applied again as it was.
                if (wasApplied)
                    ApplyWallMirror(std::make_shared<WALL_MIRROR_RESOURCE>(*found));
                return stored;
            }
        }
        return MakeMasterResult(kStatusOk);
    }
    if (!mirror->enable) {
        mirror->enable = true;
        if (const TVKRESULT stored = Resources().ModifySingleResource(mirror); ResultFailed(stored))
            return stored; // still off in the store: not applied
    }
    // Reached also when the stored flag was already on: Start applies no stored mirrors, so this
    // request is what makes such a mirror take effect.
    ApplyWallMirror(mirror);
    return MakeMasterResult(kStatusOk);
}

void CWallMirrorMgr::OnMirrorAdded(const TVK_RESOURCE_LIST &list)
{
    for (const auto &r : list)
        if (auto m = std::dynamic_pointer_cast<WALL_MIRROR_RESOURCE>(r); m && m->enable)
            ApplyWallMirror(std::make_shared<WALL_MIRROR_RESOURCE>(*m));
}

void CWallMirrorMgr::OnMirrorModified(const TVK_RESOURCE_LIST &list)
{
    // All changed mirrors are removed before one is applied again. If mirror A takes over a wall
    // that B gives up in the same list, applying A before removing B would let B's removal erase
    // A's new entry for that wall.
    std::list<std::shared_ptr<WALL_MIRROR_RESOURCE>> kept;
    for (const auto &r : list) {
        if (!r)
            continue;
        bool wasEnabled = false;
        RemoveWallMirror(r->oid, &wasEnabled);
        if (auto m = std::dynamic_pointer_cast<WALL_MIRROR_RESOURCE>(r); m && wasEnabled)
            kept.push_back(std::make_shared<WALL_MIRROR_RESOURCE>(*m));
    }
    // A mirror that was applied stays applied with its new zones.
    for (auto &m : kept) {
        if (!m->enable) {
            // The mirror is not in m_applied while its flag is stored, so a modify event raised by
            // this store finds nothing to keep and does not repeat the work.
            m->enable = true;
            // A change listener has no one to answer: a refused flag is
            // logged (the mirror stays applied; a restart reads it as off).
            if (const TVKRESULT stored = Resources().ModifySingleResource(m); ResultFailed(stored))
                ServiceLog(LogLevel::Error, "CWallMirrorMgr::OnMirrorModified",
                           "the applied mirror's flag was not stored: " + FormatHex(stored));
        }
        ApplyWallMirror(m);
    }
}

void CWallMirrorMgr::OnMirrorDeleted(const TVK_RESOURCE_LIST &list)
{
    for (const auto &r : list)
        if (r)
            RemoveWallMirror(r->oid);
}

// ---- the queue ------------------------------------------------------------------

void CWallMirrorMgr::PostTask(std::unique_ptr<IMirrorTask> task, bool runNow)
{
    if (!task)
        return;
    {
        // The thread flag is tested and the task appended under one lock. The lock is free again
        // before the worker is woken, and before a task runs on the caller, because a task takes
        // wall locks.
        std::unique_lock lock(m_queueLock);
        if (!runNow && m_threadUp) {
            m_queue.push_back(std::move(task));
            lock.unlock();
            m_worker->Wake();
            return;
        }
    }
    try {
        task->Run();
    } catch (const std::exception &e) {
        ServiceLog(LogLevel::Error, "CWallMirrorMgr::PostTask", e.what());
    }
}

void CWallMirrorMgr::RunQueue()
{
    std::list<std::unique_ptr<IMirrorTask>> taken;
    {
        // The whole queue is taken at once and run in posting order. m_running rises under the
        // same lock, so WaitIdle cannot see an empty queue and take the tasks in hand for
        // finished.
        std::lock_guard lock(m_queueLock);
        taken.swap(m_queue);
        ++m_running;
    }
    for (auto &task : taken) {
        try {
            task->Run();
        } catch (const std::exception &e) {
            ServiceLog(LogLevel::Error, "CWallMirrorMgr::RunQueue", e.what());
        }
    }
    // The tasks are destroyed before the count drops, so when WaitIdle returns true what they held
    // has been released too.
    taken.clear();
    {
        std::lock_guard lock(m_queueLock);
        --m_running;
    }
    m_idle.notify_all();
}

bool CWallMirrorMgr::WaitIdle(int timeoutMs)
{
    std::unique_lock lock(m_queueLock);
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_queue.empty() && m_running == 0; });
}

} // namespace qsv
