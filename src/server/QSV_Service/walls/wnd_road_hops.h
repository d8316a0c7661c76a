// How a window's road meets the wall's processors: the sources a request
// names, the processor inputs a road enters, and the option maps that create
// a window on those processors. The open and the move of a window share
// them, so a window moved onto another processor is created there exactly
// as an open would have created it.
#pragma once

#include "wnd_descriptor.h"

#include <QSV_ResourceRecords/WindowRecords.h>

#include "wall_roads.h"

#include <list>
#include <map>
#include <string>

namespace qsv {

class CTVKResourceMgr;

// The road sources of a request: each node's source end (a signal, or a
// device output port).
std::list<WallRoadSource> RoadSources(const std::list<WND_SPATH_NODE> &nodes);

// One processor input a window's road enters.
struct ProcHop {
    std::wstring processor;
    uint32_t inport = 0xFFFFFFFFu;
    int32_t output = 0;
    // The end that feeds the input (the hop before it, or the node's source).
    std::wstring sourceId;
    int32_t sourceType = 0;
    uint32_t sourcePort = 0xFFFFFFFFu;
};

// The processor inputs of a road: routing hops of processors, and a node
// that ends on a processor at its input.
std::list<ProcHop> ProcessorHops(const std::list<WND_SPATH_NODE> &road);

// The processors (record ids) a road enters, in road order, once each.
std::list<std::wstring> RoadProcessors(const std::list<WND_SPATH_NODE> &road);

// The input keys of a window on each processor of `order` that the road
// enters: "type", "CollectType", "CollectChannel" and the descriptors of the
// streams the processor decodes itself (web application values merged in).
// Refused when a descriptor would carry a character of its syntax.
DescriptorResult BuildCreateMaps(const std::list<WND_SPATH_NODE> &road, const std::list<ProcHop> &hops,
                                 const std::list<std::wstring> &order,
                                 std::map<std::wstring, ParamMap> &maps, CTVKResourceMgr &resources);

} // namespace qsv
