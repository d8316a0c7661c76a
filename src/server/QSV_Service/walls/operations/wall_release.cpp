// CWall: a window leaving the wall, on the processors that show a part of
// it. Besides closing the processor windows, some processor families hold
// channels for a window that a close alone does not give back: the audio
// inputs of a RASK-41 (named by the window id), the cut channels of a
// DYRK3000 or Noxa5000 input, and the KVM inputs of those families. Each is
// released with one DllReleaseChannel per processor.
//
// Locks: the caller holds the wall lock and the window manager's lock, and
// runs the calls inside its processor batch. Nothing here takes the
// registry lock (it comes before the wall lock).
#include "wall.h"
#include "wall_codes_p.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <algorithm>

namespace qsv {

namespace {

// The answer for a window kind that has no processor part. (Files of this
// folder share unity batches: the names here are this file's own.)
constexpr uint32_t kReleaseKindNotSupported = 0x3004;
constexpr int32_t kReleaseKvmOutput = 35; // PROCESSOR-KVM
// Bits of a hop's output port that mark an input cut into channels.
constexpr uint32_t kReleaseCutBits = 0xE0;

// One processor's channel release.
struct ChannelRelease {
    uint32_t flags = 0;
    std::set<uint32_t> channels;
    PROC_OPTION_LIST options;
};

void SetReleaseOption(PROC_OPTION_LIST &options, const std::wstring &key, const std::wstring &value)
{
    for (auto &o : options)
        if (o.oid == key) {
            o.value = value;
            return;
        }
    DEVICE_OPTION_VALUE v;
    v.oid = key;
    v.value = value;
    options.push_back(std::move(v));
}

bool WndHasSize(const INNER_TVK_WINDOW &wnd) { return wnd.rect.width != 0 && wnd.rect.height != 0; }

bool IsCutOrKvmFamily(const std::wstring &model)
{
    return IsDYRK3000(model.c_str()) || IsNoxa5000(model.c_str());
}

OpStatTree &NewProcessorRecord(WndOpResultTree &tree, const std::wstring &processor)
{
    OpStatTree &detail = tree.statustree.emplace_back();
    detail.oid = processor;
    detail.type = RT_PROCESSOR;
    return detail;
}

} // namespace

bool CWall::ReleaseWndOnProcessors(const INNER_TVK_WINDOW &wnd, WndOpResultTree &tree, ProcessorReleaseSets &sets,
                                   bool close, bool cube, const std::set<std::wstring> &skip)
{
    if (IsCubeWndType(wnd.type)) {
        if (cube)
            tree.statustree.emplace_back();
        return true;
    }
    if (IsProWndType(wnd.type))
        return close ? BuildProcessorRelease(true, wnd, tree, sets, skip) : true;
    tree.statustree.emplace_back().status = MakeMasterResult(kReleaseKindNotSupported);
    return true;
}

bool CWall::BuildProcessorRelease(bool close, const INNER_TVK_WINDOW &wnd, WndOpResultTree &tree,
                                  ProcessorReleaseSets &sets, const std::set<std::wstring> &skip)
{
    std::set<std::wstring> first, second;
    std::map<std::wstring, ChannelRelease> releases;
    const bool sized = WndHasSize(wnd);
    const bool kvmWindow = wnd.type == WT_MDEVICE || wnd.type == WT_KVM;
    bool secondRule = wnd.engineIndex2 != -1;
    for (const auto &node : wnd.spathroad) {
        if (skip.count(node.dest.oid))
            continue;
        if (node.dest.type == RT_PROCESSOR && !node.dest.oid.empty()) {
            if (sized)
                sets.closeByWnd.insert(node.dest.oid);
            first.insert(node.dest.oid);
        }
        for (const auto &hop : node.routing) {
            // A mark box (or a hop marked for one) shows the window by its
            // internal id from here on.
            if (hop.type == RT_MARK_BOX || hop.enableMark)
                secondRule = false;
            if (hop.type != RT_PROCESSOR || hop.oid.empty() || skip.count(hop.oid))
                continue;
            const int32_t output = hop.inportoutput;
            if (output == kOutAudio && IsGROB01(hop.model.c_str())) {
                ChannelRelease &e = releases[hop.oid];
                if (hop.inport != kNoPort)
                    e.channels.insert(hop.inport);
                e.flags |= kReleaseWndIdOption;
                SetReleaseOption(e.options, L"WinID", shared::DecimalText16(wnd.handle));
            }
            if (IsCutOrKvmFamily(hop.model) && output != kOutBilx && (hop.outport & kReleaseCutBits) != 0 &&
                hop.outport != kNoPort) {
                if (auto cut = sets.cutChannels.find(hop.oid); cut != sets.cutChannels.end()) {
                    ChannelRelease &e = releases[hop.oid];
                    e.channels.insert(hop.inport);
                    e.flags |= kReleaseCutChannel;
                    cut->second.erase(hop.inport);
                }
            }
            if (IsCutOrKvmFamily(hop.model) && IsProcKvm(output, nullptr) && kvmWindow) {
                ChannelRelease &e = releases[hop.oid];
                const wchar_t *kvm = SignalOutput2Str(kReleaseKvmOutput);
                SetReleaseOption(e.options, L"type", kvm ? kvm : L"PROCESSOR-KVM");
                e.channels.insert(static_cast<uint32_t>(parseKvmDevId(node.dest.oid)));
                e.flags |= kReleaseKvmType;
            }
            if (secondRule)
                second.insert(hop.oid);
            else if (!m_record || WndOverlapsProcessor(wnd, hop.oid))
                first.insert(hop.oid);
        }
    }

    bool closed = true;
    if (close && sized)
        closed = CloseWndOnProcessors(wnd, tree, first, second);

    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    for (auto &[processor, e] : releases) {
        OpStatTree &detail = NewProcessorRecord(tree, processor);
        detail.status = processors.ReleaseChannel(processor, e.flags, e.channels, detail, e.options);
    }
    return closed;
}

bool CWall::CloseWndOnProcessors(const INNER_TVK_WINDOW &wnd, WndOpResultTree &tree,
                                 const std::set<std::wstring> &first, const std::set<std::wstring> &second)
{
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    bool ok = true;
    auto closeWith = [&](const std::wstring &processor, int32_t handle) {
        if (ResultFailed(CloseOneOnProcessor(processors, processor, handle, tree)))
            ok = false;
    };
    for (const auto &processor : first)
        closeWith(processor, wnd.deviceWndId);
    for (const auto &processor : second)
        closeWith(processor, wnd.engineIndex2);
    return ok;
}

bool CWallGrid::WndOverlapsProcessor(const INNER_TVK_WINDOW &wnd, const std::wstring &processorId) const
{
    auto it = processorDevices.find(processorId);
    if (it == processorDevices.end() || !it->second)
        return false;
    const WallDisplayDev &d = *it->second;
    const int64_t left = std::max<int64_t>(wnd.rect.left, d.originX);
    const int64_t top = std::max<int64_t>(wnd.rect.top, d.originY);
    const int64_t right = std::min<int64_t>(int64_t(wnd.rect.left) + wnd.rect.width, int64_t(d.originX) + d.width);
    const int64_t bottom = std::min<int64_t>(int64_t(wnd.rect.top) + wnd.rect.height, int64_t(d.originY) + d.height);
    return right > left && bottom > top;
}

} // namespace qsv
