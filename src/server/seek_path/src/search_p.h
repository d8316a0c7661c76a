// The state one road search carries from level to level (see search.cpp).
#pragma once

#include "queries_p.h"

namespace seekpath {

struct SearchContext {
    // The road ends at the search source (a signal, or an output of
    // source_node) or, for a start at an input port, at end_node's port.
    const SPathSource* source = nullptr;
    std::shared_ptr<CSPathDevice> source_node;
    const CSPathDevice* end_node = nullptr;
    int end_port = -1;

    // Shared by the whole search; membership tests only.
    std::set<const CSPathDevice*> dead;
    std::set<std::pair<const CSPathDevice*, int>> used;
    std::set<std::pair<const CSPathDevice*, int>> tried;
    std::set<const CSPathDevice*> reached;
    std::set<const CSPathDevice*> on_road;

    // Bounds: a level deeper than depth_limit, or more than step_budget
    // levels in one search, ends the search with 0x1003.
    int depth_limit = 64;
    long step_budget = 200000;
    long steps = 0;
    bool exhausted = false;

    // The first step of the road being explored: its device, the input the
    // road enters it by and the signal carried there (for further channels).
    std::shared_ptr<CSPathDevice> first_device;
    int first_inport = -1;
    int first_signal = 0;

    bool Spend(int depth);
    bool IsEnd(const link_device& p, const CSPathDevice* d) const;
    void Log(const wchar_t* what) const;
};

using HeldHops = std::list<std::unique_ptr<SPATH_ROAD_PIECE>>;

// roads: the road found up to this level; extra: the further roads made
// where one input feeds several outputs (handed up with the held hops).
SPATHRESULT SeekRoadUpstream(SearchContext& ctx, const link_device& p, std::list<WND_SPATH_NODE>& roads,
                             std::list<WND_SPATH_NODE>& extra, HeldHops& held, int depth);
// The roads into one input (or any, -1) of a target, the further roads
// appended after them. excluded: inputs of the target not to use.
SPATHRESULT ExpandDevice(SearchContext& ctx, const std::shared_ptr<CSPathDevice>& target, int inport,
                         std::list<WND_SPATH_NODE>& roads, HeldHops& held, const std::set<int>* excluded = nullptr,
                         int depth = 0);

} // namespace seekpath
