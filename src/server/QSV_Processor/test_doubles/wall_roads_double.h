// Support of the end-to-end tests of the drivers through the wall engine: a
// scripted road finder (every search that asks for processor `processor`
// gives one road from the first source into input `input` of it) and the
// opening and closing of one window. Header only; the test adds
// src/server/QSV_Service/walls to its include path.
#pragma once

#include "wall.h"
#include "wall_roads.h"

namespace drivertest {

class ScriptedWallRoads final : public qsv::IWallRoads {
public:
    ScriptedWallRoads(std::wstring processor, uint32_t input) : m_processor(std::move(processor)), m_input(input) {}
    bool Ready() override { return true; }
    std::mutex &Lock() override { return m_lock; }
    TVKRESULT Find(const std::list<qsv::WallRoadSource> &sources, const std::set<std::wstring> &targets,
                   std::list<WND_SPATH_NODE> &road) override
    {
        if (sources.empty() || !targets.count(m_processor))
            return MakeMasterResult(0x3007);
        WND_SPATH_NODE n;
        n.src.oid = sources.front().id;
        n.src.type = RT_SIGNAL;
        n.dest.oid = m_processor;
        n.dest.type = RT_PROCESSOR;
        n.dest.channel = m_input;
        n.dest.channeloutput = 1;
        road.push_back(n);
        return MakeMasterResult(0);
    }
    TVKRESULT Capture(const std::list<WND_SPATH_NODE> &) override { return MakeMasterResult(0); }
    TVKRESULT Release(std::list<WND_SPATH_NODE> &) override { return MakeMasterResult(0); }
    int DeviceRefCount(const std::wstring &) override { return 0; }

private:
    const std::wstring m_processor;
    const uint32_t m_input;
    std::mutex m_lock;
};

struct OpenedWindow {
    TVKRESULT overall = 0;
    TVKRESULT status = 0; // of the one window's result
    uint32_t handle = 0;
    uint32_t deviceWndId = 0;
};

// Opens one DSP window of signal "S1" at `rect` (left, top, width, height).
inline OpenedWindow OpenOneWindow(qsv::CWall &wall, const INNER_ONLINE_USER_RESOURCE &user, TVK_RECT rect)
{
    std::list<WndCreateParmInner> params(1);
    params.front().type = WT_DSP;
    params.front().rect = rect;
    WND_SPATH_NODE source;
    source.src.oid = L"S1";
    source.src.type = RT_SIGNAL;
    params.front().spathroad.push_back(source);
    std::list<WndOpResultTreePtr> results;
    OpenedWindow opened;
    opened.overall = wall.OpenWnd(user, params, qsv::WndSelection{}, results);
    if (results.size() == 1) {
        opened.status = results.front()->status;
        opened.handle = results.front()->handle;
    }
    std::shared_lock l(wall.WndMgr().Lock());
    if (wall.WndMgr().Count() == 1)
        opened.deviceWndId = wall.WndMgr().Windows().front()->deviceWndId;
    return opened;
}

inline TVKRESULT CloseWindow(qsv::CWall &wall, const INNER_ONLINE_USER_RESOURCE &user, const std::wstring &wallId,
                             uint32_t handle)
{
    CLOSE_WND_PARAM what;
    what.oid = wallId;
    what.window = {handle};
    std::list<WndOpResultTreePtr> closed;
    return wall.CloseWnd(user, what, closed);
}

} // namespace drivertest
