// The sources a window's road names (see wnd_road_hops.h).
#include "wnd_road_hops.h"

namespace qsv {

std::list<WallRoadSource> RoadSources(const std::list<WND_SPATH_NODE> &nodes)
{
    std::list<WallRoadSource> out;
    for (const auto &n : nodes) {
        if (n.src.oid.empty())
            continue;
        WallRoadSource s;
        s.id = n.src.oid;
        s.port = n.src.channel == 0xFFFFFFFFu ? -1 : static_cast<int>(n.src.channel);
        out.push_back(std::move(s));
    }
    return out;
}

} // namespace qsv
