// The five repeat tasks of the wall mirrors and the Post operations that
// build them. A task works only on what it captured when it was posted (the
// source wall's zone list, which is never changed, and the changed windows):
// it finds each window's zone, derives the window in every other zone of the
// mirror and hands them, grouped per target wall (ascending wall id, then
// target index), to that wall's own operations. A window that fills its
// zone is also opened on the zone's multi-device outputs (whatever the
// mirror's use flag). Failures are dropped: the target walls and the
// multi-device manager announce what they did themselves.
#include "wall_mirror_mgr.h"
#include "wall_mirror_p.h"

#include "multi_wall.h"
#include "wall.h"
#include "wall_mirror_mdevice.h"
#include "wnd_checks.h"

#include <QSV_CommonHelper/Constants.h>

namespace qsv {

namespace {

uint32_t CopyMirrorId(int32_t mirrorId)
{
    return static_cast<uint32_t>(mirrorId) & ~static_cast<uint32_t>(MASTER_MIRROR_ID);
}

// The record of the item's zone (the first whose rectangle equals it), else null.
const MIRROR_RECT_AND_MDEVICE *Match(const MirrorRectList &list, int32_t mirrorId, const TVK_RECT &zone)
{
    if (mirrorId == -1)
        return nullptr;
    for (const auto &r : list)
        if (r.zone == zone)
            return &r;
    return nullptr;
}

// Work of one task per target wall and target index (two zones of one wall
// get separate calls).
template <class T> using PerTarget = std::map<std::wstring, std::map<size_t, T>>;

template <class T, class Fn> void ForEachWall(const PerTarget<T> &groups, Fn &&call)
{
    for (const auto &[wallId, byIndex] : groups) {
        auto wall = CWallMirrorMgr::GetInstance().Registry().FindWall(wallId);
        if (!wall)
            continue; // deleted since the mirror was applied
        for (const auto &[index, work] : byIndex)
            call(*wall, work);
    }
}

// The copies' mirror ids of the items, per target wall and index of the
// zone each item lies in (items in no zone of the relation are left out).
PerTarget<std::set<uint32_t>> CopyIdsPerTarget(const MirrorRectList &list, const std::list<MirrorItem> &items)
{
    PerTarget<std::set<uint32_t>> groups;
    for (const auto &item : items) {
        const auto *r = Match(list, item.mirrorId, item.zone);
        if (!r)
            continue;
        size_t index = 0;
        for (const auto &t : r->targets)
            groups[t.wallId][++index].insert(CopyMirrorId(item.mirrorId));
    }
    return groups;
}

class MirrorTaskBase : public IMirrorTask {
protected:
    MirrorTaskBase(MirrorUser user, const WallMirrorEntry &entry)
        : m_user(std::move(user)), m_list(entry.list), m_use(entry.useWallMirror)
    {
    }
    MirrorUser m_user;
    std::shared_ptr<const MirrorRectList> m_list;
    bool m_use = false;
};

class CCreateWndTask final : public MirrorTaskBase {
public:
    CCreateWndTask(MirrorUser user, const WallMirrorEntry &entry,
                   std::shared_ptr<const std::list<WndCreateParmInner>> windows, std::list<MirrorItem> replaced)
        : MirrorTaskBase(std::move(user), entry), m_windows(std::move(windows)), m_replaced(std::move(replaced))
    {
    }
    void Run() override
    {
        if (!m_user || !m_list || !m_windows)
            return;
        struct Group {
            std::list<WndCreateParmInner> params;
            std::set<uint32_t> replaced;
        };
        std::map<std::wstring, Group> groups;
        std::list<WndCreateParmInner> devices;
        for (const auto &w : *m_windows) {
            const TVK_RECT zone = BlockZone(w.block);
            const MIRROR_RECT_AND_MDEVICE *r = Match(*m_list, w.mirrorId, zone);
            if (!r)
                continue;
            AddMirrorMDeviceParams(*m_user, *r, static_cast<int32_t>(CopyMirrorId(w.mirrorId)), w.rect, w.spathroad,
                                   devices);
            if (!m_use)
                continue;
            for (const auto &t : r->targets) {
                TVK_RECT scaled;
                if (!ScaleIntoZone(zone, t.rect, w.rect, scaled) || !CanOperateRect(*m_user, t.wallId, scaled))
                    continue;
                // The copy keeps type, style, group and signals; it gets a
                // window id of the target wall and belongs to no split window.
                auto &c = groups[t.wallId].params.emplace_back(w);
                c.handle = -1;
                c.subWndInfo.reset();
                c.steps.clear();
                c.rect = scaled;
                c.mirrorId = static_cast<int32_t>(CopyMirrorId(w.mirrorId));
                c.block = {t.rect.left, t.rect.top, static_cast<int32_t>(t.rect.width),
                           static_cast<int32_t>(t.rect.height)};
            }
        }
        m_windows.reset();
        for (const auto &item : m_replaced)
            if (const auto *r = Match(*m_list, item.mirrorId, item.zone); r && m_use)
                for (const auto &t : r->targets)
                    groups[t.wallId].replaced.insert(CopyMirrorId(item.mirrorId));
        m_replaced.clear();
        for (auto &[wallId, g] : groups)
            if (auto wall = CWallMirrorMgr::GetInstance().Registry().FindWall(wallId))
                wall->OpenMirrorCopies(*m_user, g.params, g.replaced);
        OpenMirrorMDeviceWnds(*m_user, devices);
    }

private:
    std::shared_ptr<const std::list<WndCreateParmInner>> m_windows;
    std::list<MirrorItem> m_replaced;
};

class CCloseWndTask final : public MirrorTaskBase {
public:
    CCloseWndTask(MirrorUser user, const WallMirrorEntry &entry, std::list<MirrorItem> closed, bool force)
        : MirrorTaskBase(std::move(user), entry), m_force(force), m_closed(std::move(closed))
    {
    }
    void Run() override
    {
        if (!m_user || !m_list)
            return;
        if (!m_closed.empty())
            CloseByIds();
        else
            CloseZones();
    }

private:
    void CloseByIds()
    {
        const auto groups = CopyIdsPerTarget(*m_list, m_closed);
        // The copies on the zones' multi-device outputs go whatever the use flag.
        std::set<uint32_t> all;
        for (const auto &item : m_closed)
            if (Match(*m_list, item.mirrorId, item.zone))
                all.insert(CopyMirrorId(item.mirrorId));
        m_closed.clear();
        if (m_use)
            ForEachWall(groups, [&](CWall &wall, const std::set<uint32_t> &ids) {
                wall.CloseMirrorCopies(*m_user, ids, m_force);
            });
        CloseMirrorMDeviceWnds(*m_user, all);
    }
    // A close without items clears the copies in every target zone the user
    // may act on; windows of the target walls' own stay.
    void CloseZones()
    {
        PerTarget<std::list<TVK_RECT>> groups;
        for (const auto &r : *m_list)
            for (const auto &t : r.targets)
                if (CanOperateRect(*m_user, t.wallId, t.rect))
                    groups[t.wallId][0].push_back(t.rect);
        ForEachWall(groups, [&](CWall &wall, const std::list<TVK_RECT> &rects) {
            wall.CloseMirrorCopiesIn(*m_user, rects, m_force);
        });
    }

    bool m_force = false;
    std::list<MirrorItem> m_closed;
};

class CMoveWndTask final : public MirrorTaskBase {
public:
    CMoveWndTask(MirrorUser user, const WallMirrorEntry &entry,
                 std::shared_ptr<const std::list<MirrorMoveRecord>> records)
        : MirrorTaskBase(std::move(user), entry), m_records(std::move(records))
    {
    }
    void Run() override
    {
        if (!m_user || !m_list || !m_records)
            return;
        PerTarget<std::list<MirrorMoveRecord>> groups;
        std::list<WndCreateParmInner> devices;
        for (const auto &m : *m_records) {
            // A window moved out of its zone changes nothing elsewhere.
            if (m.mirrorId == -1 || !InsideZone(m.zone, m.rect))
                continue;
            const auto *r = Match(*m_list, m.mirrorId, m.zone);
            if (!r)
                continue;
            // Moved so that it fills its zone: shown on the zone's outputs.
            AddMirrorMDeviceParams(*m_user, *r, static_cast<int32_t>(CopyMirrorId(m.mirrorId)), m.rect, m.spathroad,
                                   devices);
            size_t index = 0;
            for (const auto &t : r->targets) {
                ++index;
                TVK_RECT scaled;
                if (!ScaleIntoZone(m.zone, t.rect, m.rect, scaled) || !CanOperateRect(*m_user, t.wallId, scaled))
                    continue;
                MirrorMoveRecord c = m;
                c.handle = -1;
                c.rect = scaled;
                c.zone = t.rect;
                c.mirrorId = static_cast<int32_t>(CopyMirrorId(m.mirrorId));
                groups[t.wallId][index].push_back(std::move(c));
            }
        }
        m_records.reset();
        if (m_use)
            ForEachWall(groups, [&](CWall &wall, const std::list<MirrorMoveRecord> &records) {
                wall.MoveMirrorCopies(*m_user, records);
            });
        OpenMirrorMDeviceWnds(*m_user, devices);
    }

private:
    std::shared_ptr<const std::list<MirrorMoveRecord>> m_records;
};

class CReplacedWndTask final : public MirrorTaskBase {
public:
    CReplacedWndTask(MirrorUser user, const WallMirrorEntry &entry,
                     std::shared_ptr<const std::list<MirrorReplaceRecord>> records)
        : MirrorTaskBase(std::move(user), entry), m_records(std::move(records))
    {
    }
    void Run() override
    {
        if (!m_user || !m_list || !m_records)
            return;
        // The copies keep their places and take the new signal.
        PerTarget<std::list<MirrorReplaceRecord>> groups;
        std::list<WndCreateParmInner> devices;
        for (const auto &p : *m_records) {
            const auto *r = Match(*m_list, p.mirrorId, p.zone);
            if (!r)
                continue;
            // The zone's outputs take the new signal when the window (as a
            // wall holds it now) fills its zone.
            TVK_WINDOW shown;
            if (p.handle >= 0 &&
                CWallMirrorMgr::GetInstance().Registry().FindWnd(static_cast<uint32_t>(p.handle), shown))
                AddMirrorMDeviceParams(*m_user, *r, static_cast<int32_t>(CopyMirrorId(p.mirrorId)), shown.rect,
                                       p.spathroad, devices);
            size_t index = 0;
            for (const auto &t : r->targets) {
                MirrorReplaceRecord c = p;
                c.handle = -1;
                c.zone = t.rect;
                c.mirrorId = static_cast<int32_t>(CopyMirrorId(p.mirrorId));
                groups[t.wallId][++index].push_back(std::move(c));
            }
        }
        m_records.reset();
        if (m_use)
            ForEachWall(groups, [&](CWall &wall, const std::list<MirrorReplaceRecord> &records) {
                wall.ReplaceMirrorCopies(*m_user, records);
            });
        OpenMirrorMDeviceWnds(*m_user, devices);
    }

private:
    std::shared_ptr<const std::list<MirrorReplaceRecord>> m_records;
};

class CSetWndOptionTask final : public MirrorTaskBase {
public:
    CSetWndOptionTask(MirrorUser user, const WallMirrorEntry &entry, const DEVICE_OPTION_VALUE &option,
                      std::list<MirrorItem> items)
        : MirrorTaskBase(std::move(user), entry), m_option(option), m_items(std::move(items))
    {
    }
    void Run() override
    {
        if (!m_user || !m_list || m_items.empty())
            return;
        const auto groups = CopyIdsPerTarget(*m_list, m_items);
        m_items.clear();
        if (m_use)
            ForEachWall(groups, [&](CWall &wall, const std::set<uint32_t> &ids) {
                wall.SetMirrorCopiesOption(*m_user, ids, m_option);
            });
    }

private:
    DEVICE_OPTION_VALUE m_option;
    std::list<MirrorItem> m_items;
};

} // namespace

// ---- Post operations ------------------------------------------------------------

void CWallMirrorMgr::PostCreateWndTask(const MirrorUser &user, const std::wstring &wallId,
                                       const std::shared_ptr<const std::list<WndCreateParmInner>> &windows,
                                       std::list<MirrorItem> replaced)
{
    PostTask(std::make_unique<CCreateWndTask>(user, GetWallMirror(wallId), windows, std::move(replaced)), false);
}

void CWallMirrorMgr::PostCloseWndTask(const MirrorUser &user, const std::wstring &wallId,
                                      std::list<MirrorItem> closed, bool runNow, bool force)
{
    PostTask(std::make_unique<CCloseWndTask>(user, GetWallMirror(wallId), std::move(closed), force), runNow);
}

void CWallMirrorMgr::PostMoveWndTask(const MirrorUser &user, const std::wstring &wallId,
                                     const std::shared_ptr<const std::list<MirrorMoveRecord>> &records)
{
    PostTask(std::make_unique<CMoveWndTask>(user, GetWallMirror(wallId), records), false);
}

void CWallMirrorMgr::PostReplacedWndTask(const MirrorUser &user, const std::wstring &wallId,
                                         const std::shared_ptr<const std::list<MirrorReplaceRecord>> &records)
{
    PostTask(std::make_unique<CReplacedWndTask>(user, GetWallMirror(wallId), records), false);
}

void CWallMirrorMgr::PostSetWndOptionTask(const MirrorUser &user, const std::wstring &wallId,
                                          const DEVICE_OPTION_VALUE &option, std::list<MirrorItem> items)
{
    if (items.empty())
        return;
    PostTask(std::make_unique<CSetWndOptionTask>(user, GetWallMirror(wallId), option, std::move(items)), false);
}

} // namespace qsv
