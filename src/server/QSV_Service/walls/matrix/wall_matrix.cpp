// Matrix switching and window parts on processor distributors (see
// wall_matrix.h).
#include "wall_matrix.h"

#include "result_codes.h"
#include "service_log.h"
#include "text_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceMgr/ResourceMgr.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace qsv {

// ---- matrix switching ------------------------------------------------------------

namespace {

constexpr int32_t kMatrixType = 4097; // RT_MATRIX
// The code of a device nothing can switch (the controllers' kNoController).
constexpr uint32_t kNoMatrixSwitcher = 0x3008;

using ChannelCall = TVKRESULT (CProcessorMgr::*)(const std::wstring &, uint32_t, const std::set<uint32_t> &,
                                                   OpStatTree &, PROC_OPTION_LIST &);

// Shared body of SwitchMatrix and ReleaseMatrix, which differ only in the record's action text and
// the CProcessorMgr method passed as `call`. It walks the map by device, then by input port, and
// makes one driver call per input with all its outputs.
void RunMatrix(const MatrixSwitchMap &map, std::list<OpStatTree> &ops, const IMatrixRegistry *registry,
               const wchar_t *action, ChannelCall call, MatrixRest rest)
{
    PROC_OPTION_LIST options;
    if (registry) {
        registry->AddIgnoreResponseParam(options);
    } else {
        DEVICE_OPTION_VALUE v;
        v.oid = L"IgnoreResponse";
        v.value = L"true";
        options.push_back(std::move(v));
    }
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    for (const auto &[device, ports] : map) {
        // A self-switching device is never looked up, so `held` stays false for it. The tests
        // below therefore check `selfSwitching` first, or it would be recorded as a device without
        // a switcher.
        const bool selfSwitching = IsSelfSwitchingMatrix(device);
        const bool held = !selfSwitching && processors.FindProcessor(device) != nullptr;
        // A device no processor driver holds is the controllers' when they
        // switch the rest: they record its answer (kNoController when no
        // plug-in serves it either).
        if (!selfSwitching && !held && rest == MatrixRest::ToControllers)
            continue;
        for (const auto &[port, outputs] : ports) {
            // The record is added before the outcome is known. A self-switching device leaves it
            // with its initial status, which stands for done.
            OpStatTree &op = ops.emplace_back();
            op.action = action;
            op.oid = device;
            op.type = kMatrixType;
            if (selfSwitching)
                continue;
            // With MatrixRest::ToControllers such a device was already skipped above, so this
            // failure is recorded only under MatrixRest::Nobody.
            if (!held) {
                op.status = MakeMasterResult(kNoMatrixSwitcher);
                continue;
            }
            // The record keeps its own command and type; it takes the
            // status the driver writes, or the manager's answer when the
            // driver was not reached.
            OpStatTree answer;
            const TVKRESULT r = (processors.*call)(device, port, outputs, answer, options);
            // The driver's own failure is more precise and wins over the manager's. If the call
            // fails but `answer` shows no failure, `r` is taken, or a driver that was never
            // reached would look like a success.
            op.status = ResultFailed(r) && !ResultFailed(answer.status) ? r : answer.status;
        }
    }
}

} // namespace

// The text may stand anywhere in the id and its case counts: "rack1-BX20N" matches, "bx20n" does
// not.
bool IsSelfSwitchingMatrix(const std::wstring &device) { return device.find(L"BX20N") != std::wstring::npos; }

void SwitchMatrix(const MatrixSwitchMap &map, std::list<OpStatTree> &ops, const IMatrixRegistry *registry,
                  MatrixRest rest)
{
    RunMatrix(map, ops, registry, L"SwitchMatrix", &CProcessorMgr::SwitchChannel, rest);
}

void ReleaseMatrix(const MatrixSwitchMap &map, std::list<OpStatTree> &ops, const IMatrixRegistry *registry,
                   MatrixRest rest)
{
    RunMatrix(map, ops, registry, L"ReleaseMatrix", &CProcessorMgr::ReleaseChannel, rest);
}

MatrixSwitchMap RoadMatrixSwitches(const std::list<WND_SPATH_NODE> &road)
{
    // A port of 0xFFFFFFFF counts as not set, and a hop needs both ports to be taken. Hops sharing
    // an input are merged: 3 to 5 and 3 to 7 on one matrix give input 3 with outputs {5, 7}, and
    // repeated hops collapse in the set.
    MatrixSwitchMap map;
    for (const auto &node : road)
        for (const auto &hop : node.routing)
            if (hop.type == kMatrixType && !hop.oid.empty() && hop.inport != 0xFFFFFFFFu &&
                hop.outport != 0xFFFFFFFFu)
                map[hop.oid][hop.inport].insert(hop.outport);
    return map;
}

// ---- processor distributors and NW20 outputs -------------------------------------

void SplitRectByPorts(const WallRect &rect, const std::set<uint32_t> &ports, std::list<RectPart> &parts)
{
    // A 3840 x 2160 window at (0, 0) with ports {1, 2, 3, 4} gives parts of 1920 x 1080, and port
    // 3 gets the one at (0, 1080). The set iterates in ascending order, which ties the lowest port
    // to the top left.
    const int32_t w = rect.width / 2;
    const int32_t h = rect.height / 2;
    auto port = ports.begin();
    if (ports.size() == 2) {
        parts.push_back({{rect.x, rect.y, w, rect.height}, *port++});
        parts.push_back({{rect.x + w, rect.y, w, rect.height}, *port});
    } else if (ports.size() == 4) {
        parts.push_back({{rect.x, rect.y, w, h}, *port++});
        parts.push_back({{rect.x + w, rect.y, w, h}, *port++});
        parts.push_back({{rect.x, rect.y + h, w, h}, *port++});
        parts.push_back({{rect.x + w, rect.y + h, w, h}, *port});
    }
}

void CollectOverlappingPorts(const std::list<RectPart> &parts, const WallRect &output, std::set<uint32_t> &ports)
{
    // Doubled centres keep the test in integers.
    auto overlaps = [](const WallRect &a, const WallRect &b) {
        // Twice the centre is 2 * x + width, so halves never need rounding. The 64-bit literals
        // keep the doubled coordinates from overflowing 32 bits.
        const int64_t dx = std::llabs((2LL * a.x + a.width) - (2LL * b.x + b.width));
        const int64_t dy = std::llabs((2LL * a.y + a.height) - (2LL * b.y + b.height));
        // The strict comparison leaves out parts that merely touch. With x 0 and x 100, both 100
        // wide, the doubled centres are 100 and 300: the distance 200 is not below the summed
        // widths of 200.
        return dx < int64_t(a.width) + b.width && dy < int64_t(a.height) + b.height;
    };
    for (const auto &[rect, port] : parts)
        if (overlaps(rect, output))
            ports.insert(port);
}

void CountNw20ExtraChannel(std::list<WND_SPATH_ROUTE> &routing, const WallRect &rect, const WallRect &output,
                           ExtraChannelCounts &counts, std::set<uint32_t> &counted)
{
    // Needed before `routing.back()` below, which is undefined on an empty list.
    if (routing.empty())
        return;
    // Right edge of the shared area minus its left edge. A window at x 0, 3840 wide, on an output
    // at x 1920, 3840 wide, shares 3840 - 1920 = 1920 pixels, which still fits one channel.
    // Exceeding the limit on one side is enough to go on.
    const int64_t width = std::min<int64_t>(int64_t(rect.x) + rect.width, int64_t(output.x) + output.width) -
                          std::max<int64_t>(rect.x, output.x);
    const int64_t height = std::min<int64_t>(int64_t(rect.y) + rect.height, int64_t(output.y) + output.height) -
                           std::max<int64_t>(rect.y, output.y);
    // One window channel of an NW20 output shows up to 1920 x 2160 pixels.
    if (width <= 1920 && height <= 2160)
        return;
    // A reference into the caller's road, so the mark set below stays on the hop. Only the last
    // hop is judged, and an NW20 earlier in the routing does not count.
    WND_SPATH_ROUTE &hop = routing.back();
    if (hop.type != RT_PROCDISPLAY || !EqualsNoCase(hop.model, L"NW20"))
        return;
    // The set belongs to the caller and carries over between calls: an input port already in it
    // neither marks this hop nor raises the count.
    if (!counted.insert(hop.inport).second)
        return;
    hop.last = 1;
    ++counts[hop.oid];
}

void DropKeptOutputs(MatrixSwitchMap &gone, const MatrixSwitchMap &kept)
{
    // Inputs are ignored on purpose. With `gone` {A: 1 to {5, 6}} and `kept` {A: 2 to {5}}, output
    // 5 is taken out although another input feeds it now, and {A: 1 to {6}} remains to be
    // released.
    for (const auto &[device, ports] : kept) {
        auto d = gone.find(device);
        if (d == gone.end())
            continue;
        for (const auto &[port, outputs] : ports)
            for (auto &[goneInput, goneOutputs] : d->second)
                for (uint32_t output : outputs)
                    goneOutputs.erase(output);
        // Emptied inputs are removed only after the loops, because erasing entries while they are
        // being walked would invalidate the iteration.
        std::erase_if(d->second, [](const auto &entry) { return entry.second.empty(); });
    }
    std::erase_if(gone, [](const auto &entry) { return entry.second.empty(); });
}

MatrixSwitchMap MissingSwitches(MatrixSwitchMap wanted, const MatrixSwitchMap &have)
{
    // Unlike DropKeptOutputs, the input has to match. With `wanted` {A: 1 to {5, 6}} and `have`
    // {A: 1 to {5}, 2 to {6}}, the result is {A: 1 to {6}}: output 6 is in use but fed from input
    // 2, so it must be switched. `wanted` is a copy, so the caller's map stays whole.
    for (auto &[device, ports] : wanted) {
        auto d = have.find(device);
        if (d == have.end())
            continue;
        for (auto &[port, outputs] : ports)
            if (auto p = d->second.find(port); p != d->second.end())
                for (uint32_t output : p->second)
                    outputs.erase(output);
        std::erase_if(ports, [](const auto &entry) { return entry.second.empty(); });
    }
    std::erase_if(wanted, [](const auto &entry) { return entry.second.empty(); });
    return wanted;
}

uint32_t CapSwitchWait(uint32_t delayMs)
{
    // The limit itself passes unlogged: 3000 comes back as 3000, while 3001 is logged and cut to
    // 3000.
    if (delayMs <= kMaxSwitchWaitMs)
        return delayMs;
    ServiceLog(LogLevel::Warn, "CapSwitchWait",
               "a device asked " + std::to_string(delayMs) + " ms to switch: waiting " +
                   std::to_string(kMaxSwitchWaitMs) + " ms");
    return kMaxSwitchWaitMs;
}

} // namespace qsv
