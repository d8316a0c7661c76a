// A scripted road finder for end-to-end tests of the drivers through the
// wall engine: every search that asks for processor `processor` gives one
// road from the first source into input `input` of it. Header only; the
// test adds src/server/QSV_Service/walls to its include path.
#pragma once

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

} // namespace drivertest
