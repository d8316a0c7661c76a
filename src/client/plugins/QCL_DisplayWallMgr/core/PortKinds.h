// Which resource can serve a port of given signal-output kinds: the rule
// the resource selection list filters with and the signal-path rows choose
// their upstream devices by. Signals go by their output kind and audio
// flag, multi-port devices by their kind, matrices and processors by their
// output ports; nothing else serves a port.
#pragma once

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace wallmgr {

// Signal-output kinds the rules name.
enum OutKind : int {
    kOutIpVideo = 3,
    kOutDrgb = 6,
    kOutAudio = 19,
    kOutLoop = 20,
    kOutEp = 21,
    kOutHdmiLoop = 23,
    kOutSVideo = 33,
    kOutKvm = 35,
    kOutKvm4K = 38,
    kOutIpVideo4K = 129,
    kOutMix = 255,
};

// Kind k against a port's set of kinds S (audio: the signal carries sound).
bool KindFits(int k, const std::set<int32_t> &S, bool audio);
// The output ports of a matrix, cube or processor (null for other types).
const std::vector<SPATH_OUTPUT_STATIC> *OutputPorts(const TVK_RESOURCE &device);
// True when the device (signal, multi-port device, matrix or processor) has
// an output that fits a port of these kinds; desc is the port's description
// (a fiber port takes only fiber outputs of the EP kind).
bool CanFeed(const TVK_RESOURCE &device, const std::set<int32_t> &formats, const std::wstring &desc);
// The signal types the signal dialog's "Type" list offers
// (pluginkit::kSignalDialogOutputs) whose signals fit a port of these kinds by
// KindFits, in that list's order; empty when none does (a Dual-Link or SDI
// port). A signal carrying sound fits besides them when the kinds hold AUDIO.
std::vector<int> FeedingSignalKinds(const std::set<int32_t> &formats);

} // namespace wallmgr
