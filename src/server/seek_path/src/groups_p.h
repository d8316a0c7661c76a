// The search layers between a road query and the road expansion of one
// target (see groups.cpp). Each appends whole roads to `roads` and answers
// a result code; a failure empties `roads`.
#pragma once

#include "search_p.h"

namespace seekpath {

// Targets of one group, ordered by device id.
using TargetGroup = std::map<std::wstring, std::shared_ptr<CSPathDevice>>;

// Sorts device targets into cube parts, processor parts and the others;
// false (and every group empty) when a target is not in the graph.
bool GroupTargets(const std::set<SPATH_DEVICE_KEY> &targets, TargetGroup &cube, TargetGroup &processors,
                  TargetGroup &other, std::set<std::wstring> &cubeKeys, std::set<std::wstring> &processorKeys);

SPATHRESULT FindRoadsToDevices(SearchContext &ctx, const std::set<SPATH_DEVICE_KEY> &targets,
                               std::list<WND_SPATH_NODE> &roads, HeldHops &held);
// Pairs (device, port) of targets whose search failed in one query.
using FailedTargets = std::set<std::pair<const CSPathDevice *, int>>;

// The roads into each (device, input) target; a target whose search fails
// joins `failed` when given.
SPATHRESULT FindRoadsToInports(SearchContext &ctx, const std::set<SPATH_PORT_KEY> &targets,
                               std::list<WND_SPATH_NODE> &roads, HeldHops &held, FailedTargets *failed = nullptr);
// The roads to each (device, port) target begun at that port (EnterRoad),
// each target's channels held while later ones are searched; all or none.
// An empty target set answers 0x1003; a target not in the graph, or one
// that failed before in the same query, 0x1001; a failing target joins
// `failed`. Held hops reach `held` only on success.
SPATHRESULT FindRoadsFromPorts(SearchContext &ctx, const std::set<SPATH_PORT_KEY> &targets,
                               std::list<WND_SPATH_NODE> &roads, HeldHops &held, FailedTargets &failed);
SPATHRESULT FindCubePartRoads(SearchContext &ctx, const TargetGroup &group, const std::set<std::wstring> &keys,
                              std::list<WND_SPATH_NODE> &roads, HeldHops &held);
SPATHRESULT FindRoadsForEachTarget(SearchContext &ctx, const TargetGroup &group, std::list<WND_SPATH_NODE> &roads,
                                   HeldHops &held);
// retry: set when the group may be searched target by target instead.
SPATHRESULT FindProcessorTargetRoads(SearchContext &ctx, TargetGroup group, std::list<WND_SPATH_NODE> &roads,
                                     HeldHops &held, bool &retry);
// count more roads from `down` up to (upId, upPort), each by an input not
// in `filter` and not used by an earlier one; all or none.
SPATHRESULT SeekFurtherRoads(SearchContext &outer, const std::wstring &upId, int upPort, int count,
                             const std::shared_ptr<CSPathDevice> &down, std::list<WND_SPATH_NODE> &roads,
                             HeldHops &held, std::set<int> filter);
// The signal count of a cube interface's input; 1 for anything else.
int GetCubePortSignalCount(const std::wstring &id, int port);

} // namespace seekpath
