// The wall's layout as mode windows (see wall_mode.h): the windows a mode
// or a snapshot keeps of what the wall shows (each window's distinct
// sources, which the mode's open searches from again), the snapshots of
// every wall written into one mode, and a snapshot applied back. Beside the
// mode application (wall_mode.cpp), which applies what these collect.
#include "wall_mode.h"
#include "wall_codes_p.h"

#include "wall_registry.h"
#include "wnd_checks.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/WndRoad.h>

#include <mutex>
#include <shared_mutex>

namespace qsv {

// ---- the wall's layout as mode windows -------------------------------------------------

namespace {

WndRoadEndpoint ToEndpoint(const WND_SPATH_PORT &end)
{
    WndRoadEndpoint e;
    e.devId = end.oid;
    e.type = end.type;
    e.port = end.channel == 0xFFFFFFFFu ? -1 : static_cast<int>(end.channel);
    e.signalOutput = end.channeloutput;
    e.name = end.model;
    return e;
}

WND_SPATH_PORT FromEndpoint(const WndRoadEndpoint &e)
{
    WND_SPATH_PORT end;
    end.oid = e.devId;
    end.type = e.type;
    end.channel = e.port < 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(e.port);
    end.channeloutput = e.signalOutput;
    end.model = e.name;
    return end;
}

WndRoadJoin ToJoin(const WND_SPATH_ROUTE &hop)
{
    WndRoadJoin j;
    j.devId = hop.oid;
    j.type = hop.type;
    j.port = static_cast<int>(hop.inport);
    j.param0 = hop.inportoutput;
    j.channel = static_cast<int>(hop.outport);
    j.param1 = hop.outportoutput;
    j.text0 = hop.model;
    j.flag = hop.enableMark;
    return j;
}

WND_SPATH_ROUTE FromJoin(const WndRoadJoin &j)
{
    WND_SPATH_ROUTE hop;
    hop.oid = j.devId;
    hop.type = j.type;
    hop.inport = static_cast<uint32_t>(j.port);
    hop.inportoutput = j.param0;
    hop.outport = static_cast<uint32_t>(j.channel);
    hop.outportoutput = j.param1;
    hop.model = j.text0;
    hop.enableMark = j.flag;
    return hop;
}

// The road a mode keeps of a window: its distinct sources (for the window
// types outside the cube and processor ones, with their ends), which the
// mode's open searches from again.
std::list<WND_SPATH_NODE> SimpleRoad(int32_t type, const std::list<WND_SPATH_NODE> &road)
{
    std::list<WndRoadParam> full, simple;
    for (const auto &n : road) {
        WndRoadParam &p = full.emplace_back();
        p.first = ToEndpoint(n.src);
        p.second = ToEndpoint(n.dest);
        for (const auto &hop : n.routing)
            p.joins.push_back(ToJoin(hop));
    }
    toSimpleRoadEx(type, full, simple, nullptr, nullptr);
    std::list<WND_SPATH_NODE> out;
    for (const auto &p : simple) {
        WND_SPATH_NODE &n = out.emplace_back();
        if (p.first.type != 0 || !p.first.devId.empty())
            n.src = FromEndpoint(p.first);
        if (p.second.type != 0 || !p.second.devId.empty())
            n.dest = FromEndpoint(p.second);
        for (const auto &j : p.joins)
            n.routing.push_back(FromJoin(j));
    }
    return out;
}

} // namespace

void CWall::CollectWndsForMode(std::list<MODE_WINDOW> &out)
{
    const std::shared_ptr<WALL_RESOURCE> record = m_record;
    if (!record)
        return;
    const int64_t wallWidth = int64_t(record->unitwidth) * record->column;
    const int64_t wallHeight = int64_t(record->unitheight) * record->row;
    std::shared_lock wndLock(m_wndMgr.Lock());
    for (const auto &w : m_wndMgr.Windows()) {
        if (w->ModePreviewWinType)
            continue; // a preview is not the wall's content
        if (IsHiddenSubWnd(*w))
            continue; // the group comes back from its first member
        if (w->mirrorId != 0xFFFFFFFFu && !IsMasterMirrorId(w->mirrorId))
            continue; // a mirror wall's copy comes back with its master
        if (w->type == WT_DAP || w->type == WT_DVP) {
            const TVK_RECT &r = w->rect;
            if (w->spathroad.empty() || w->spathroad.front().src.oid.empty() || r.left < 0 || r.top < 0 ||
                int64_t(r.left) + r.width > wallWidth || int64_t(r.top) + r.height > wallHeight)
                continue;
        }
        MODE_WINDOW m;
        static_cast<TVK_BASE_WINDOW &>(m) = static_cast<const TVK_BASE_WINDOW &>(*w);
        // A split window reopens whole: the open splits it again.
        m.rect = ShownRect(*w);
        m.spathroad = SimpleRoad(w->type, w->spathroad);
        out.push_back(std::move(m));
    }
}

// ---- snapshots -----------------------------------------------------------------------

void FillModeWndSet(CWall &wall, MODE_WINDOW_SET &set)
{
    {
        std::shared_lock wallLock(wall.Lock());
        wall.CollectWndsForMode(set.window);
    }
    std::set<int> types;
    types.insert(WT_LSP);
    EunmProWndType(types);
    set.closedwndtype.insert(types.begin(), types.end());
}

void SaveWallsToMode(IWallRegistry &registry, MODE_RESOURCE &mode)
{
    auto walls = registry.AllWalls();
    if (walls.empty())
        return;
    bool first = true;
    for (const auto &wall : walls) {
        auto record = wall->Record();
        const std::wstring id = record ? record->oid : std::wstring();
        if (first) {
            mode.wallid = id;
            FillModeWndSet(*wall, mode.windows);
            first = false;
            continue;
        }
        SLAVE_MODE slave;
        slave.wallid = id;
        FillModeWndSet(*wall, slave.windows);
        mode.slaveModes.push_back(std::move(slave));
    }
}

namespace {

void ApplyModeSetToWall(IWallRegistry &registry, const std::wstring &wallId, const MODE_RESOURCE &mode,
                        const MODE_WINDOW_SET &set)
{
    auto wall = registry.FindWall(wallId);
    if (!wall) {
        auto all = registry.AllWalls();
        if (all.empty())
            return;
        wall = all.front();
    }
    MODE_WINDOW_SET windows = set;
    MODE_RESULT scratch;
    wall->ApplyMode(ServiceUser(), mode, {}, {}, windows, scratch, false);
}

} // namespace

void ApplySnapshotMode(IWallRegistry &registry, const MODE_RESOURCE &mode)
{
    ApplyModeSetToWall(registry, mode.wallid, mode, mode.windows);
    for (const auto &slave : mode.slaveModes)
        ApplyModeSetToWall(registry, slave.wallid, mode, slave.windows);
}

} // namespace qsv
