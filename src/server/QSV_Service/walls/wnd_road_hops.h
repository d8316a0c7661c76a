// The sources a window's road names, which the open and the move both
// search a road from.
#pragma once

#include <QSV_ResourceRecords/WindowRecords.h>

#include "wall_roads.h"

#include <list>
#include <map>
#include <string>

namespace qsv {

// The road sources of a request: each node's source end (a signal, or a
// device output port).
std::list<WallRoadSource> RoadSources(const std::list<WND_SPATH_NODE> &nodes);

} // namespace qsv
