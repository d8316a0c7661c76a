// The state one road search carries from level to level (see search.cpp).
#pragma once

#include "queries_p.h"

namespace seekpath {

struct SearchContext {
    // The road ends at the search source (a signal, or an output of
    // source_node) or, for a start at an input port, at end_node's port.
    const SPathSource *source = nullptr;
    std::shared_ptr<CSPathDevice> source_node;
    const CSPathDevice *end_node = nullptr;
    int end_port = -1;

    // Where roads end besides the source or end_node: at a source box (a
    // mark box or a switching box) or at a decoder input that can take the
    // wanted windows; pairs in end_excluded never end a road.
    enum class End { Source, SourceBox, DecoderInput };
    End end_kind = End::Source;
    std::set<std::pair<const CSPathDevice *, int>> end_excluded;
    unsigned windows = 1;
    std::set<std::wstring> window_texts;
    std::set<std::pair<const CSPathDevice *, unsigned>> used_inputs;

    // Shared by the whole search; membership tests only.
    std::set<const CSPathDevice *> dead;
    std::set<std::pair<const CSPathDevice *, int>> used;
    std::set<std::pair<const CSPathDevice *, int>> tried;
    std::set<const CSPathDevice *> reached;
    std::set<const CSPathDevice *> on_road;
    // Devices the target group shares upstream (tried first); may be empty.
    // A search is restricted to them (the upstream flag) exactly when the
    // set is not empty: every caller that gives the flag gives it so.
    std::set<const CSPathDevice *> upstream;
    // Devices no road of the first step's candidate being explored may use
    // (the DVS devices of a path whose further channels failed; each
    // candidate of a first step starts without any), the DVS devices on the
    // current path, and the input chosen at each paired-input device
    // (dwez310x) on the current path.
    std::set<const CSPathDevice *> excluded;
    std::set<const CSPathDevice *> dvs_on_road;
    std::map<const CSPathDevice *, int> paired;
    // Per processor, the lowest input a "BILX" join may enter (the roads
    // spread from several processor entries must not cross each other).
    const std::map<const CSPathDevice *, unsigned> *bilx_floor = nullptr;
    // An input whose signal occupies several outputs is not expanded into
    // further channels.
    bool no_further = false;
    // Set while the further channels of an input on this step's roads are
    // served: a level that fails clears it, a step starts each pass without
    // it. While it is set, the levels explored next collect encoder outputs
    // whatever signal kinds their class takes.
    bool channels_served = false;
    // Handed from a level to the level above it: whether the output the road
    // leaves the level below by is a special IP channel (the inputs of the
    // level above with a special IP channel then take part, as in a relaxed
    // pass), and the model sets of the level below's rule (what the IP-video
    // switch node collects with).
    bool port_flag = false;
    const std::set<std::wstring> *models = nullptr;
    const std::set<std::wstring> *second_models = nullptr;

    // How the road is collected: the candidate mode (0 for an ordinary road,
    // 1 or 2 for a road ending at a preview node, 2 when the preview is the
    // second one), whether inputs with a special IP channel take part (the
    // relaxed passes), and whether only outputs numbered like the input where
    // the source enters their device are taken (the preferring passes).
    int preview_mode = 0;
    bool preview_second = false;
    bool relax = false;
    bool prefer_same_port = false;
    // A signal source whose road may pass one mark box upstream; the path
    // already passed one.
    bool source_flag = false;
    bool mark_box_passed = false;
    // The search was begun at a port by an entry (EnterRoad): further
    // channels are searched from that port, not through a target's inputs.
    bool from_entry = false;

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
    bool Restrict() const { return !upstream.empty(); }
    // Whether a mark box upstream of the current port may lie on the road.
    bool MarkBoxesAllowed() const;
    // The device where the road must end (the source's device, or the device
    // of a wanted port); null when the road ends at a signal or at any source
    // box or decoder input. A level never makes it dead, and candidates
    // straight from it are taken before any other.
    const CSPathDevice *EndDevice() const;
    // The source record the road reaches, when the road ends at a source.
    const SPathSource *ReportedEnd() const { return end_node ? nullptr : source; }
    // input: the input a decoder-input end chose (-1 for none), with the
    // signal output it carries.
    bool IsEnd(const link_device &p, const CSPathDevice *d, int &input, int &inputSignal) const;
    void Log(const wchar_t *what) const;
};

using HeldHops = std::list<std::unique_ptr<SPATH_ROAD_PIECE>>;

// roads: the road found up to this level; extra: the further roads made
// where one input feeds several outputs (handed up with the held hops).
SPATHRESULT SeekRoadUpstream(SearchContext &ctx, const link_device &p, std::list<WND_SPATH_NODE> &roads,
                             std::list<WND_SPATH_NODE> &extra, HeldHops &held, int depth);
// The roads into one input (or any, -1) of a target, the further roads
// appended after them (or handed out in extraOut when given). excluded:
// inputs of the target not to use.
SPATHRESULT ExpandDevice(SearchContext &ctx, const std::shared_ptr<CSPathDevice> &target, int inport,
                         std::list<WND_SPATH_NODE> &roads, HeldHops &held, const std::set<int> *excluded = nullptr,
                         int depth = 0, std::list<WND_SPATH_NODE> *extraOut = nullptr);
// A search begun at one output port of a device (the port is the road's
// first step), tried once more with relaxed candidates when it fails (a
// preview node is tried once, relaxed). The roads, then the further roads,
// are appended to `roads`; nothing is appended on failure.
SPATHRESULT EnterRoad(SearchContext &ctx, const std::shared_ptr<CSPathDevice> &start, int port,
                      std::list<WND_SPATH_NODE> &roads, HeldHops &held, int depth = 0);

} // namespace seekpath
