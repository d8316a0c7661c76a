// Road services of the wall engine: the sources a window's road names
// (which the open and the move search a road from), the check of those
// sources before a window is opened, the windows whose roads pass the
// ports of a device whose inputs changed, and the partial roads of moved
// and replaced windows (the part of a road that stays, and the new part
// joined to it).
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
#include <vector>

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

// ---- roads of moved windows -----------------------------------------------------------
// A window that moves keeps what leads to the processor that takes its
// signal in (a processor of the source family, which lays the picture out
// itself): only the road from that processor's input to the new place is
// searched again, so the devices before it are not switched at all.

// Whether a hop is a processor of the source family (by the hop's model,
// else by the processor's record).
using SourceFamilyHop = std::function<bool(const WND_SPATH_ROUTE &hop)>;

struct MoveRoadSources {
    // A source of the new search and the routes found from it.
    struct Source {
        WallRoadSource at;
        std::list<WND_SPATH_NODE> routes;
    };
    // Ordered by id (shorter first), port (none last), then output before
    // input, as the finder orders its sources.
    struct Key {
        std::wstring id;
        uint32_t port = 0xFFFFFFFFu;
        bool inport = false;
        bool operator<(const Key &o) const;
    };
    std::map<Key, Source> sources;
    // Per node of the old road, in order: its sources in road order, each
    // with the hops the node keeps when that source serves it (those before
    // an input-port source, those up to and with an output-port source's
    // hop). The first source that found routes serves the node; a node
    // without sources stays as it is.
    struct Use {
        Key key;
        std::list<WND_SPATH_ROUTE> kept;
    };
    struct Node {
        std::list<Use> uses;
    };
    std::vector<Node> nodes;
    bool collected = false;
};

// Whether the wall holds the window's road in the finder. The record's
// first engine flag carries it: set when the record is made, cleared for a
// window that is back on the wall without its road.
inline bool RoadCaptured(const INNER_TVK_WINDOW &wnd) { return wnd.engineFlag1; }
inline void SetRoadCaptured(INNER_TVK_WINDOW &wnd, bool captured) { wnd.engineFlag1 = captured; }

// Collects the sources of a moved window's road, node by node and hop by
// hop: while the window's third index is set the hops up to a mark box (or
// a hop marked as the end of the kept part) are only kept; a source-family
// processor hop becomes a source at its input port, and the first such hop
// of a node whose output is EP a second one at its output port. A node
// whose hops hold an EP output and a PROCESSOR-NWnd hop takes its source at
// the PROCESSOR-NWnd hop only. {0x3003, 0x10001} when the road has no
// source (a whole new road is searched then), else {0, 0x10001}. With
// `capturedOnly` a window whose road is not captured gives
// {0x3012, 0x10001} and nothing is collected: the hops it would keep are
// held by nobody.
TVKRESULT CollectMoveSources(const INNER_TVK_WINDOW &wnd, const SourceFamilyHop &isSource, MoveRoadSources &out,
                             bool capturedOnly = false);

// The moved window's new road: a node with a source that found routes
// becomes one node per route (its "src", the hops it keeps, the route's
// hops, the route's "dest"); a node without a source stays as it was.
// False (nothing built) when a node with sources has no route from any of
// them, or no source was collected.
bool RebuildMovedRoad(const std::list<WND_SPATH_NODE> &old, const MoveRoadSources &sources,
                      std::list<WND_SPATH_NODE> &road);

// ---- roads of replaced windows --------------------------------------------------------
// A replaced window keeps the part of its road from the replace point to the
// wall and exchanges what comes before it: a cube interface, an output
// distributor, a processor that exchanges the stream itself, or (with the
// option "DVS_REPLACED") a codec box.

struct ReplacePoint {
    std::wstring id;
    uint32_t port = 0xFFFFFFFFu; // the input the part before it reaches
    int32_t type = 0;
    int32_t output = 0;
    std::wstring model;
    // The node of the old road, and the hops it keeps (the replace point's
    // hop and those after it; none when the point is the node's end).
    const WND_SPATH_NODE *node = nullptr;
    std::list<WND_SPATH_ROUTE> kept;
};

struct ReplaceContext {
    std::list<ReplacePoint> points;
    // The nodes that reach no replace point (a replace changes them not).
    size_t unreached = 0;
    // The signal output recorded at the IP-video processor end (0: none).
    int32_t ipVideoOutput = 0;
};

// Whether a processor exchanges a window's stream itself (its driver lists
// the window option "ReplaceIpVideoWnd").
using ReplacesStream = std::function<bool(const std::wstring &processorId)>;

// The replace points of a window's road, node by node: the first hop that
// is one; else, while no IP-video end was recorded, a node ending on such a
// processor receiving IPVIDEO or IPVIDEO-4K.
ReplaceContext CollectReplacePoints(const std::list<WND_SPATH_NODE> &road, bool dvsReplaced,
                                    const ReplacesStream &replaces);

// The replaced road: each node of `fresh` whose "dest" is a replace point
// (device and port) joins the kept part of every old node of that point:
// the new "src", the new hops, the kept hops, the old "dest". Nodes of
// `fresh` that reach no point are dropped.
std::list<WND_SPATH_NODE> SpliceReplacedRoad(const ReplaceContext &context, const std::list<WND_SPATH_NODE> &fresh);

} // namespace qsv
