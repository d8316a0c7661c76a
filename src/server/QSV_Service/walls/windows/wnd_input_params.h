// The input keys a processor driver is given for each processor input a
// window uses: which input and collect channels ("collect", "CollectType",
// "CollectChannel", "InportCount"), which signal ("signal" descriptors,
// "AudioSignal"), the output ports of a BILX input ("output-count",
// "outport", "terminal", "outport-type"), the sub-channel kept from the
// input's earlier opening ("subChannel", "subRowCol") and the grid of split
// inputs. The builders here are pure: what they need of the
// resources comes through InputParamEnv, so each processor family's rules
// are tested on their own. The open feeds BuildInputParams (creation) and
// BuildWindowInputParams (the binds of a window's pictures and extra inputs)
// from the wall's data; the channel-parameter requests use
// BuildChannelParams and the window-parameter queries start with
// AddRoadInputTypeParams.
#pragma once

#include "wnd_descriptor.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qsv {

// One processor input of a window as the input keys describe it.
struct ProcInputRecord {
    // A source the input shows (a stream it decodes itself): resource id and
    // type, the source's channel (-1: none) and the "Inter" value asked of
    // DYRK3000 and Noxa5000 sources.
    struct Source {
        std::wstring id;
        int32_t type = 0;
        int32_t channel = -1;
        uint32_t inter = 0;
    };
    // Output ports that go with the input (a BILX terminal's return ports).
    struct PortGroup {
        int32_t count = 0;
        std::set<uint32_t> ports;
    };
    std::wstring processorId;
    std::wstring model;   // the processor's model
    std::wstring version; // the processor's firmware version
    std::wstring collect; // how the processor names the input
    std::wstring terminal; // the terminal the input belongs to (BILX)
    int32_t signalOutput = 0;  // of the input
    int32_t outSideOutput = 0; // of its output side
    std::vector<int32_t> collectChannels; // ascending; -1 first: none
    bool notCollected = false;
    std::wstring sourceSignalId;
    std::vector<Source> sources;
    std::vector<PortGroup> outputGroups;
    // The map the input was last opened with.
    ParamMap kept;
    bool split = false;
    int32_t splitCount = 0;
};

// What the builders ask of the system.
struct InputParamEnv {
    // Appends the descriptor of one source, with the handle, for a
    // processor of the model (AppendSignalDescriptor's answers).
    std::function<DescriptorResult(const ProcInputRecord::Source &source, uint32_t handle,
                                   const std::wstring &targetModel, std::wstring &text, ParamMap &web)>
        describe;
    // The stored signal of an id (null: none).
    std::function<std::shared_ptr<const BASE_SIGNAL_RESOURCE>(const std::wstring &id)> findSignal;
    // Whether the wall adjusts the signal parameters of the model's inputs
    // of the signal output.
    std::function<bool(const std::wstring &model, int32_t output)> adjustsSignalParams;
    // Asks for the source's model text (and so "AudioSignal").
    bool wantSourceModel = false;
    // Out: the names of the sources whose parameters are adjusted ('/'
    // between them), the source's model, and whether a descriptor was
    // refused (a stored value holds the descriptor's syntax).
    std::wstring sourceNames;
    std::wstring sourceModel;
    bool refused = false;
};

// A Noxa5000 whose firmware reads as three numbers above 3.1.1.
bool IsNoxa5000AboveV311(const std::wstring &model, const std::wstring &version);
// Whether the processor takes several collect channels of a window as
// sub-channels: the DYRK3000 family, and Noxa5000 firmware above 3.1.1.
bool IsSubChannelInput(const std::wstring &model, const std::wstring &version);

// The descriptors of the sources under "signal" (a web application's values
// go into the map itself); the number written. With no source: 0.
int32_t AppendInputDescriptors(const std::vector<ProcInputRecord::Source> &sources, const std::wstring &targetModel,
                               ParamMap &map, InputParamEnv &env, uint32_t firstHandle = 0);

// The input keys of one input of a window. `windowInputs` are all inputs
// of the window (the input itself may be among them). The map's earlier
// content counts as the input's earlier parameters. Answers the number of
// descriptors written, or 1 when the map was taken over from another input
// of the window.
int32_t BuildInputParams(const ProcInputRecord &input, const std::vector<const ProcInputRecord *> &windowInputs,
                         ParamMap &map, InputParamEnv &env);

// "subChannel" of a DYRK3000 or Noxa5000 port code whose bits 24-27 are set
// and 16-23 clear: its low 8 bits.
void AddSubChannelParam(ParamMap &map, const std::wstring &model, uint32_t code);

// The keys of one picture of a split input (index 1.. of the road's nodes,
// `count` pictures): grid, descriptor without channels, and the collect
// channel of the node's UJ81 decoder. False when the index is out of the road.
bool BuildSplitInputParams(const std::list<WND_SPATH_NODE> &road, const ProcInputRecord &input, int32_t index,
                           const ProcInputRecord::Source &source, int32_t count, ParamMap &map, InputParamEnv &env);

// The keys of one input of a window being opened: the split form, one
// descriptor for a source that is one of the input's own, or
// BuildInputParams. `splitOut` is set for a split input.
int32_t BuildWindowInputParams(const std::list<WND_SPATH_NODE> &road, const ProcInputRecord &input,
                               const std::vector<const ProcInputRecord *> &windowInputs,
                               const ProcInputRecord::Source &source, uint32_t handle, int32_t index, int32_t count,
                               ParamMap &map, InputParamEnv &env, bool &splitOut);

// The keys of a source's channel on the road (the channel-parameter form):
// false when the road does not carry the source there.
bool BuildChannelParams(const std::wstring &sourceId, const std::list<WND_SPATH_NODE> &road, int32_t channel,
                        ParamMap &map, InputParamEnv &env);

// The start of a window-parameter query: "type" and "CollectType" of the
// road's processor input, the processor id corrected to one on the road,
// and the road's destination ids up to where both are settled.
void AddRoadInputTypeParams(const std::list<WND_SPATH_NODE> &road, std::wstring &processorId, ParamMap &map,
                            std::set<std::wstring> &destinations);

} // namespace qsv
