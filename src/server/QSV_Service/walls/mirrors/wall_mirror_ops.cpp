// The wall's side of the mirrors: mirror ids for the windows it opens, the
// posts of master windows' changes (after the operation's locks are given
// back, so a task may take the locks of any wall), and the operations the
// tasks call on a target wall, which find the copies by mirror id.
#include "wall.h"

#include "wall_mirror_mgr.h"
#include "wall_mirror_p.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <shared_mutex>

namespace qsv {

namespace {

// The inverse of BlockZone. The width and height come back unchanged from the round trip, which
// matters because the tasks find a zone by comparing rectangles for equality.
std::array<int32_t, 4> ZoneBlock(const TVK_RECT &r)
{
    return {r.left, r.top, static_cast<int32_t>(r.width), static_cast<int32_t>(r.height)};
}

// 0xFFFFFFFF is -1 stored unsigned, a window without a mirror id: it is no copy either.
bool IsCopy(const INNER_TVK_WINDOW &w) { return w.mirrorId != 0xFFFFFFFFu && !IsMasterMirrorId(w.mirrorId); }

MirrorUser UserCopy(const INNER_ONLINE_USER_RESOURCE &user)
{
    // The task may run later on the worker thread, when the caller's user record may be gone, so
    // it gets its own.
    return std::make_shared<INNER_ONLINE_USER_RESOURCE>(user);
}

} // namespace

// ---- engine side ----------------------------------------------------------------

MirrorItem CWall::MirrorItemOf(const INNER_TVK_WINDOW &wnd)
{
    // The zone is the one the window was opened in, not where it lies now, so a master moved out
    // of its zone is still matched to its copies.
    return {BlockZone(wnd.createBlock), static_cast<int32_t>(wnd.mirrorId)};
}

// Gives a new cube window its master id, if it lies in a mirrored zone; wnd.rect must be set by
// then. A parameter that already has an id is left alone. The copies arrive with theirs, so they
// do not become masters and two walls do not repeat each other's windows without end.
void CWall::AssignMirrorId(WndCreateParmInner &param, INNER_TVK_WINDOW &wnd)
{
    // A mode preview's windows are not the wall's own yet: they are not repeated.
    if (param.type != WT_LSP || param.mirrorId != -1 || param.flags[3] != 0)
        return;
    TVK_RECT zone;
    const int32_t id = CWallMirrorMgr::GetInstance().AllocMirrorID(Id(), wnd.rect, zone);
    if (id == -1)
        return;
    // Stored twice: the create task reads the id and zone from the parameter, while later moves,
    // replaces, options and closes read them from the window.
    param.mirrorId = id;
    param.block = ZoneBlock(zone);
    wnd.mirrorId = static_cast<uint32_t>(id);
    wnd.createBlock = param.block;
}

void CWall::PostMirrorOpen(const INNER_ONLINE_USER_RESOURCE &user,
                           std::shared_ptr<std::list<WndCreateParmInner>> masters, std::list<MirrorItem> closed,
                           bool forceClose)
{
    const bool open = masters && !masters->empty();
    if (!open && closed.empty())
        return;
    auto &mgr = CWallMirrorMgr::GetInstance();
    const MirrorUser u = UserCopy(user);
    // The copies of the master windows this open displaced go first, queued
    // like the create: the opening wall's locks are free by now.
    if (!closed.empty())
        mgr.PostCloseWndTask(u, Id(), std::move(closed), false, forceClose);
    if (open)
        mgr.PostCreateWndTask(u, Id(), std::move(masters));
}

void CWall::PostMirrorClose(const INNER_ONLINE_USER_RESOURCE &user, std::list<MirrorItem> closed, bool force)
{
    // An empty list must not be posted: a close task without items clears the copies in all target
    // zones the user may act on.
    if (!closed.empty())
        CWallMirrorMgr::GetInstance().PostCloseWndTask(UserCopy(user), Id(), std::move(closed), false, force);
}

void CWall::PostMirrorMoves(const INNER_ONLINE_USER_RESOURCE &user, const std::list<INNER_MOVE_WND_PARAM> &request)
{
    auto records = std::make_shared<std::list<MirrorMoveRecord>>();
    {
        // The place and signals are read from the window itself, not from the request. Negative,
        // repeated and unknown handles and windows that are no masters are skipped: handles 5, 5
        // and -1 give at most one record. The lock ends with this block, since posting may run the
        // task on this thread.
        std::shared_lock wndLock(m_wndMgr.Lock());
        std::set<uint32_t> seen;
        for (const auto &e : request) {
            if (e.handle < 0 || !seen.insert(static_cast<uint32_t>(e.handle)).second)
                continue;
            WndPtr w = m_wndMgr.FindWnd(static_cast<uint32_t>(e.handle));
            if (!w || !IsMasterMirrorId(w->mirrorId))
                continue;
            records->push_back({static_cast<int32_t>(w->handle), w->rect, w->spathroad,
                                static_cast<int32_t>(w->mirrorId), BlockZone(w->createBlock)});
        }
    }
    if (!records->empty())
        CWallMirrorMgr::GetInstance().PostMoveWndTask(UserCopy(user), Id(), records);
}

void CWall::AddMirrorReplace(const INNER_TVK_WINDOW &wnd, const std::list<WND_SPATH_NODE> &road,
                             std::list<MirrorReplaceRecord> &out)
{
    if (IsMasterMirrorId(wnd.mirrorId))
        out.push_back({static_cast<int32_t>(wnd.handle), road, static_cast<int32_t>(wnd.mirrorId),
                       BlockZone(wnd.createBlock)});
}

void CWall::PostMirrorReplaces(const INNER_ONLINE_USER_RESOURCE &user, std::list<MirrorReplaceRecord> records)
{
    if (records.empty())
        return;
    CWallMirrorMgr::GetInstance().PostReplacedWndTask(
        UserCopy(user), Id(), std::make_shared<const std::list<MirrorReplaceRecord>>(std::move(records)));
}

void CWall::PostMirrorOption(const INNER_ONLINE_USER_RESOURCE &user, const std::list<uint32_t> &ids,
                             const DEVICE_OPTION_VALUE &option)
{
    // An empty list needs no test here, because PostSetWndOptionTask drops it.
    std::list<MirrorItem> items;
    {
        std::shared_lock wndLock(m_wndMgr.Lock());
        std::set<uint32_t> seen;
        for (uint32_t id : ids)
            if (WndPtr w = m_wndMgr.FindWnd(id); w && seen.insert(id).second && IsMasterMirrorId(w->mirrorId))
                items.push_back(MirrorItemOf(*w));
    }
    CWallMirrorMgr::GetInstance().PostSetWndOptionTask(UserCopy(user), Id(), option, std::move(items));
}

// ---- target side ----------------------------------------------------------------

void CWall::OpenMirrorCopies(const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &params,
                             const std::set<uint32_t> &replacedMirrorIds)
{
    // The displaced copies are closed before the new ones open. A call may also bring replaced ids
    // alone, with nothing to open.
    if (!replacedMirrorIds.empty())
        CloseMirrorCopies(user, replacedMirrorIds, false);
    if (params.empty())
        return;
    std::list<WndOpResultTreePtr> results;
    OpenWnd(user, params, WndSelection{}, results);
}

void CWall::CloseMirrorCopies(const INNER_ONLINE_USER_RESOURCE &user, const std::set<uint32_t> &mirrorIds, bool force)
{
    // The handles are collected under the shared window lock, which is released before CloseWnd
    // runs. The ids are compared without a zone, so if the wall has two target zones, the copies
    // in both are closed.
    WndSelection s;
    {
        std::shared_lock wndLock(m_wndMgr.Lock());
        for (const auto &w : m_wndMgr.Windows())
            if (IsCopy(*w) && mirrorIds.count(w->mirrorId))
                s.ids.insert(w->handle);
    }
    if (s.Empty())
        return;
    std::list<WndOpResultTreePtr> results;
    CloseWnd(user, s, force, results);
}

void CWall::CloseMirrorCopiesIn(const INNER_ONLINE_USER_RESOURCE &user, const std::list<TVK_RECT> &zones, bool force)
{
    WndSelection s;
    {
        std::shared_lock wndLock(m_wndMgr.Lock());
        // Chosen by where the copy lies now: one that was moved out of the zones stays open.
        for (const auto &w : m_wndMgr.Windows())
            if (IsCopy(*w))
                for (const auto &z : zones)
                    if (InsideZone(z, w->rect))
                        s.ids.insert(w->handle);
    }
    if (s.Empty())
        return;
    std::list<WndOpResultTreePtr> results;
    CloseWnd(user, s, force, results);
}

namespace {

// The copy of a record: its mirror id (without the master bit) in its zone.
WndPtr FindCopy(const CWallWndMgr &mgr, int32_t mirrorId, const TVK_RECT &zone)
{
    // Both values are needed. When two zones of this wall repeat the same source, their copies
    // share one mirror id and differ in the zone alone. The caller holds the window lock during
    // the search.
    for (const auto &w : mgr.Windows())
        if (IsCopy(*w) && w->mirrorId == static_cast<uint32_t>(mirrorId) && BlockZone(w->createBlock) == zone)
            return w;
    return nullptr;
}

} // namespace

void CWall::MoveMirrorCopies(const INNER_ONLINE_USER_RESOURCE &user, const std::list<MirrorMoveRecord> &records)
{
    auto request = std::make_shared<std::list<INNER_MOVE_WND_PARAM>>();
    {
        std::shared_lock wndLock(m_wndMgr.Lock());
        // The record's zone and rectangle are already those of the target. A record whose copy is
        // gone adds nothing to the request.
        for (const auto &r : records)
            if (WndPtr w = FindCopy(m_wndMgr, r.mirrorId, r.zone)) {
                INNER_MOVE_WND_PARAM &m = request->emplace_back();
                m.handle = static_cast<int32_t>(w->handle);
                m.rect = r.rect;
            }
    }
    if (request->empty())
        return;
    std::list<WndOpResultTreePtr> results;
    MoveWnd(user, request, results, true);
}

void CWall::ReplaceMirrorCopies(const INNER_ONLINE_USER_RESOURCE &user, const std::list<MirrorReplaceRecord> &records)
{
    std::list<INNER_REPLACED_WND_PARAM> request;
    {
        std::shared_lock wndLock(m_wndMgr.Lock());
        for (const auto &r : records)
            if (WndPtr w = FindCopy(m_wndMgr, r.mirrorId, r.zone)) {
                INNER_REPLACED_WND_PARAM &p = request.emplace_back();
                p.handle = static_cast<int32_t>(w->handle);
                // The record carries no type, so it is taken from the copy.
                p.type = w->type;
                p.spathroad = r.spathroad;
            }
    }
    if (request.empty())
        return;
    std::list<WndOpResultTreePtr> results;
    ReplaceWnd(user, request, results, true);
}

void CWall::SetMirrorCopiesOption(const INNER_ONLINE_USER_RESOURCE &user, const std::set<uint32_t> &mirrorIds,
                                  const DEVICE_OPTION_VALUE &option)
{
    // As with the closes, the ids are gathered first and the lock is given back before the wall's
    // own operation is called.
    std::list<uint32_t> ids;
    {
        std::shared_lock wndLock(m_wndMgr.Lock());
        for (const auto &w : m_wndMgr.Windows())
            if (IsCopy(*w) && mirrorIds.count(w->mirrorId))
                ids.push_back(w->handle);
    }
    if (ids.empty())
        return;
    std::list<::OpStatTree> results;
    SetWndOption(user, ids, option, results);
}

} // namespace qsv
