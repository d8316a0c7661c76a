// Switching steps that a window's road asks of the devices on it, beyond
// the window itself: processors working as matrices connect an input to
// outputs while a window needs it (SwitchMatrix, ReleaseMatrix, which the
// wall's and the multi-device walls' window passes run; the processor driver
// that holds a matrix switches it, the device controllers any other); a
// window spread over the outputs of a processor distributor is divided among the distributor's ports, and a
// wide window on an NW20 output costs the output an extra window channel
// (the helpers of CWall::SplitWindowOnDistributors, in wall_place.cpp).
//
// None of these takes a lock: the callers hold the wall lock (and the
// finder's lock where they change roads).
#pragma once

#include "wall_display.h"

#include <QSV_ResourceRecords/WindowRecords.h>

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace qsv {

class CTVKResourceMgr;

// ---- matrix switching ------------------------------------------------------
// Device id -> input port -> the outputs the input goes to (the driver's
// own item, handed on unchanged).
using MatrixSwitchMap = std::map<std::wstring, std::map<uint32_t, std::set<uint32_t>>>;

// What the matrix switching asks of the wall registry: the response option
// a switching request carries. The registry (CMultiWall) implements it and
// hands itself in, so the matrix code never includes the registry.
class IMatrixRegistry {
public:
    virtual void AddIgnoreResponseParam(std::list<::DEVICE_OPTION_VALUE> &list) const = 0;

protected:
    ~IMatrixRegistry() = default;
};

// Who switches a matrix no processor driver holds: nobody (its record fails
// with 0x3008), or the device controllers' pass of the same operation
// (CWall::SwitchRoadControllers / ReleaseRoadControllers on a plain wall),
// which records the plug-in's answer and kNoController where none serves it.
enum class MatrixRest { Nobody, ToControllers };

// One "SwitchMatrix" (or "ReleaseMatrix") record per (device, port), in
// key order, appended to `ops`, for each device a processor driver holds: its
// status is what the driver wrote, or the manager's answer when the driver
// was not reached (a driver without the command answers 0x80000000). A
// "BX20N" device switches by itself when the window is made: recorded as done,
// nothing asked. Any other device gets a record {0x3008, 0x10001}, or none
// with MatrixRest::ToControllers. The drivers get the registry's response
// option ("IgnoreResponse"; "true" without a registry).
void SwitchMatrix(const MatrixSwitchMap &map, std::list<OpStatTree> &ops, const IMatrixRegistry *registry,
                  MatrixRest rest = MatrixRest::Nobody);
void ReleaseMatrix(const MatrixSwitchMap &map, std::list<OpStatTree> &ops, const IMatrixRegistry *registry,
                   MatrixRest rest = MatrixRest::Nobody);
// Whether the device switches by itself when a window is made ("BX20N").
bool IsSelfSwitchingMatrix(const std::wstring &device);
// The matrix hops of a window's road (RT_MATRIX with both ports): each
// matrix's input and the outputs the road takes from it.
MatrixSwitchMap RoadMatrixSwitches(const std::list<WND_SPATH_NODE> &road);
// A device may ask for a switching time before the window shows; the
// operation waits it with the wall's window list held, so it is bounded:
// a longer request waits kMaxSwitchWaitMs (logged).
constexpr uint32_t kMaxSwitchWaitMs = 3000;
uint32_t CapSwitchWait(uint32_t delayMs);
// Takes out of `gone` every output that `kept` switches too (whatever its
// input), so a window leaving does not cut what its successor shows; ports
// and devices left empty go.
void DropKeptOutputs(MatrixSwitchMap &gone, const MatrixSwitchMap &kept);
// The connections of `wanted` that `have` does not make (same device,
// input and output): what a window's new road must switch.
MatrixSwitchMap MissingSwitches(MatrixSwitchMap wanted, const MatrixSwitchMap &have);

// ---- processor distributors and NW20 outputs -----------------------------------
// A road node the window does not need: the node, its output end and its
// processor hops from the output backwards.
struct UnneededRoad {
    WND_SPATH_NODE node;
    WND_SPATH_PORT dest;
    std::list<WND_SPATH_ROUTE> hops;
};
using RectPart = std::pair<WallRect, uint32_t>; // a part and its port
// Device id -> extra window channels.
using ExtraChannelCounts = std::map<std::wstring, uint32_t>;

// Two ports: left and right halves (lower port left); four ports: the
// quarters row by row in port order; any other count: no parts.
void SplitRectByPorts(const WallRect &rect, const std::set<uint32_t> &ports, std::list<RectPart> &parts);
// Adds the port of every part overlapping the output (both centre
// distances below half the summed sizes).
void CollectOverlappingPorts(const std::list<RectPart> &parts, const WallRect &output, std::set<uint32_t> &ports);
// When the window shows more than 1920 x 2160 pixels of the output and the
// routing ends on an NW20 display output, the output's input channel is
// counted once (the hop is marked: `last` = 1).
void CountNw20ExtraChannel(std::list<WND_SPATH_ROUTE> &routing, const WallRect &rect, const WallRect &output,
                           ExtraChannelCounts &counts, std::set<uint32_t> &counted);

} // namespace qsv
