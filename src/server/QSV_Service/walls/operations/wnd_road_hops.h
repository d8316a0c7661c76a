// Road services of the wall engine: the sources a window's road names
// (which the open and the move search a road from), the check of those
// sources before a window is opened, and the windows whose roads pass the
// ports of a device whose inputs changed.
#pragma once

#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include "result_codes.h"
#include "wall_roads.h"
#include "wall_wnd_mgr.h"

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace qsv {

class CTVKResourceMgr;

// The road sources of a request: each node's source end (a signal, or a
// device output port).
std::list<WallRoadSource> RoadSources(const std::list<WND_SPATH_NODE> &nodes);

// What CheckRoadSources learns of a road. The cache (id -> record) may be
// shared by the windows of one request; the rest is output.
struct RoadSourceCheck {
    std::map<std::wstring, TVK_RESOURCE_PTR> cache;
    bool ipVideo = false; // a signal source of output 3 or 129
    bool audio = false;   // an AUDIO signal, or one carrying audio
    std::map<std::wstring, TVK_RESOURCE_PTR> resources;
    // (destination, port) of the nodes whose end names a port, when given;
    // the other ends' ids go to destIds.
    std::set<std::pair<std::wstring, uint32_t>> *destPorts = nullptr;
    std::set<std::wstring> destIds;
};

// Checks the road source by source: every source must exist as a resource
// (processor distributors are not read). A node's source is its last
// routing entry with a type and a port (its output port when it has one,
// else its input port), else its "src". {0x2006, 0x10001} for a source that
// cannot be read (`sources` then empty), {0x3003, 0x10001} for a road
// without a source, else {0, 0x10001}.
TVKRESULT CheckRoadSources(RoadSourceCheck &check, const std::list<WND_SPATH_NODE> &road,
                           std::list<WallRoadSource> &sources, CTVKResourceMgr &resources);

// The (device, channel) ends a window holds through roads of its own; the
// changes on them do not count for it. Null: none.
using HeldRoadEnds = std::function<std::set<std::pair<std::wstring, uint32_t>>(const INNER_TVK_WINDOW &)>;

// Moves from `candidates` to `affected` every window whose road meets one
// of the changed nodes: the same output device (and channel, by the
// device's family), or a routing entry of the same device and output port
// fed from another input.
void CollectWndsOnChangedNodes(const std::list<WND_SPATH_NODE> &changed, WndList &candidates, WndList &affected,
                               const HeldRoadEnds &held = {});

} // namespace qsv
