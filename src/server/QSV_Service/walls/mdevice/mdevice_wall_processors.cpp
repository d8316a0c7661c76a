// A multi-device or KVM window whose road ends on a processor input is a
// window of that processor too (CMDeviceWall::OpenOnProcessors): the
// processor that plays its sound binds the audio input, each processor
// input the road reaches gets its input keys, the window is created on its
// own processor and, when it shows in the sub-screen of a processor output
// (a road over a marking box), the processors behind the mark bind the
// streams they show. The open and the reopen after a processor came back
// share it; both run it inside their processor and controller batches.
#include "mdevice_wall.h"
#include "wall_codes_p.h"

#include "multi_wall.h"
#include "wall_roads.h"
#include "wall_rules.h"
#include "wnd_descriptor.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_Processors/Processor.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <algorithm>

namespace qsv {

namespace {

constexpr uint32_t kNoProcessorRoad = 0x3007;
const std::wstring kRask41Model = L"Moravik RASK-41";
// How a descriptor begins in the "signal" text (wnd_descriptor.h).
const std::wstring kDescriptorStart = L"{signal_handle=";

bool IsIpVideoOutput(int32_t output) { return output == 3 || output == 129; }

// The number of signal descriptors the input keys carry: how many pictures
// the input shows.
int64_t DescriptorCount(const PROC_PARAM_MAP &map)
{
    auto it = map.find(L"signal");
    if (it == map.end())
        return 0;
    int64_t n = 0;
    for (size_t at = it->second.find(kDescriptorStart); at != std::wstring::npos;
         at = it->second.find(kDescriptorStart, at + 1))
        ++n;
    return n;
}

// A processor behind the mark binds the streams an IP video input shows.
bool BindsStreams(const WndProcInput &in, int64_t screens)
{
    return screens >= 1 && IsIpVideoOutput(in.signalOutput) && in.model != kRask41Model;
}

} // namespace

// Beside the other road readings of multi-device windows rather than in the
// manager's own unit, which so needs none of the wall rules (the marking-box
// split): the rules reach into the wall registry.
std::wstring MDeviceWndProcessor(const std::list<WND_SPATH_NODE> &road)
{
    if (road.empty())
        return {};
    // A road that crosses a marking box behind a processor shows on that
    // processor: what lies after the mark is the display's part.
    std::list<WND_SPATH_NODE> source, display;
    SplitRoadAtMarkBox(road, source, display, nullptr, CTVKResourceMgr::GetInstance());
    const auto &routing = (source.empty() ? road : source).front().routing;
    for (auto it = routing.rbegin(); it != routing.rend(); ++it)
        if (it->type == RT_PROCESSOR)
            return GetTavekDevID(it->oid);
    return {};
}

std::optional<MDeviceAudioEntry> FindRoadAudioEntry(const std::list<WND_SPATH_NODE> &road, bool inputEnd)
{
    for (const auto &hop : road)
        for (auto it = hop.routing.rbegin(); it != hop.routing.rend(); ++it)
            if ((inputEnd ? it->inportoutput : it->outportoutput) == kOutAudio)
                return MDeviceAudioEntry{GetTavekDevID(it->oid), inputEnd ? it->inport : it->outport, it->model};
    return std::nullopt;
}

CMultiWall &CMDeviceWall::Registry() const { return m_registry ? *m_registry : CMultiWall::GetInstance(); }

IWallRegistry &CMDeviceWall::WallRegistry() const { return Registry(); }

CWall &CMDeviceWall::NoWall()
{
    std::call_once(m_noWallOnce, [this] { m_noWall = std::make_unique<CWall>(nullptr, nullptr, &Registry()); });
    return *m_noWall;
}

void CMDeviceWall::OpenOnProcessors(INNER_TVK_WINDOW &w, WndOpResultTree &tree, const MDeviceLink &link)
{
    tree.status = MakeMasterResult(0);
    // Another copy of the window has it open on the processors already.
    if (w.useCount && *w.useCount > 0)
        return;
    CProcessorMgr &processors = CProcessorMgr::GetInstance();

    // The sound: a processor's audio input takes the signal's channels from
    // the odd channel of the pair the road enters (1-2 give 1, 3-4 give 3).
    if (auto audio = FindRoadAudioEntry(w.spathroad, true)) {
        const uint32_t channel = audio->channel % 2 == 0 && audio->channel > 0 ? audio->channel - 1 : audio->channel;
        if (auto signal = AudioSourceSignal(w)) {
            PROC_PARAM_MAP map{{L"AudioChannels", shared::DecimalText16(signal->SoundChannels)},
                               {L"CollectChannel", shared::DecimalText16(channel)}};
            // The driver's answer is its own: the window does not depend on it.
            OpStatTree detail;
            CProcessor *p = processors.FindProcessor(audio->deviceId);
            if (p && p->IsLoaded() && p->Api().BindAudioInport)
                p->Api().BindAudioInport(&audio->deviceId, &map, &detail);
        }
    }

    // The processor that shows the window, and whether it shows in the
    // sub-screen of one of its outputs (a road over a marking box).
    const std::wstring processor = MDeviceWndProcessor(w.spathroad);
    const bool inSubScreen = ShowsInSubScreen(w);

    // One entry per processor input the road reaches, with its input keys.
    CWall &rules = NoWall();
    std::list<WndProcInput> entries;
    rules.ResolveWndRoad(w.spathroad, entries, nullptr, true);
    struct Entry {
        const WndProcInput *input = nullptr;
        PROC_PARAM_MAP map;
        int64_t screens = 0; // pictures of the input; negative: refused
    };
    std::list<Entry> work;
    for (const auto &in : entries) {
        Entry &e = work.emplace_back();
        e.input = &in;
        std::map<std::wstring, PROC_PARAM_MAP> maps;
        const DescriptorResult r = rules.BuildCreateMaps(w.spathroad, {in.processorId}, maps);
        e.map = std::move(maps[in.processorId]);
        if (!inSubScreen)
            continue;
        if (r == DescriptorResult::Refused) {
            e.screens = -1;
            tree.status = MakeMasterResult(kNoProcessorRoad);
            continue;
        }
        e.screens = DescriptorCount(e.map);
        // Several pictures share the output in a 2 x 2 grid.
        const int cells = e.screens > 1 ? 2 : 1;
        e.map[L"row-screen"] = shared::DecimalText16(cells);
        e.map[L"column-screen"] = shared::DecimalText16(cells);
        e.map[L"oldstyle"] = shared::DecimalText16(w.style);
        Registry().SetIgnoreResponseParam(e.map);
    }

    // A road whose processor entry names it in another form still opens on it.
    if (!processor.empty() && std::none_of(work.begin(), work.end(), [&](const Entry &e) {
            return GetTavekDevID(e.input->processorId) == processor;
        })) {
        WndProcInput &own = entries.emplace_back();
        own.processorId = processor;
        own.deviceType = RT_PROCESSOR;
        work.emplace_back().input = &own;
    }
    for (auto &e : work) {
        const WndProcInput &in = *e.input;
        const bool own = !processor.empty() && GetTavekDevID(in.processorId) == processor;
        OpStatTree &detail = tree.statustree.emplace_back();
        detail.oid = own ? processor : in.processorId;
        detail.type = in.deviceType;
        if (own) {
            if (w.rect.width == 0 || w.rect.height == 0) {
                tree.statustree.pop_back();
                continue;
            }
            // The input's stored parameters go with the creation.
            if (!in.videoParams.empty()) {
                for (const auto &v : in.videoParams)
                    e.map[v.oid] = v.value;
                e.map[L"openwithparam"] = L"1";
            }
            e.map[L"oldstyle"] = shared::DecimalText16(w.style);
            if (!link.wallId.empty())
                e.map[L"videoWinID"] = shared::DecimalText16(link.wndId);
            detail.status = processors.CreateProcessorWnd(processor, 0, w.rect.left, w.rect.top, w.rect.width,
                                                          w.rect.height, w.style, w.deviceWndId, w.type, e.map,
                                                          detail);
            continue;
        }
        // A processor behind the mark shows the streams of the sub-screen.
        if (BindsStreams(in, e.screens))
            detail.status = processors.BindInport(in.processorId, e.map, detail);
        else
            tree.statustree.pop_back();
    }
}

bool CMDeviceWall::ShowsInSubScreen(const INNER_TVK_WINDOW &w) const
{
    std::list<WND_SPATH_NODE> source, display;
    TVK_RECT subScreen{};
    SplitRoadAtMarkBox(w.spathroad, source, display, &subScreen, Resources());
    return subScreen.width != 0 && subScreen.height != 0;
}

void CMDeviceWall::ReleaseBoundInports(INNER_TVK_WINDOW &w)
{
    if (!ShowsInSubScreen(w))
        return;
    // The same inputs the open bound: those of the processors behind the
    // mark whose descriptors carry at least one picture.
    const std::wstring processor = MDeviceWndProcessor(w.spathroad);
    CWall &rules = NoWall();
    std::list<WndProcInput> entries;
    rules.ResolveWndRoad(w.spathroad, entries, nullptr, true);
    std::map<std::wstring, std::map<std::wstring, uint32_t>> bound;
    for (const auto &in : entries) {
        if (in.inputNumbers.empty() || (!processor.empty() && GetTavekDevID(in.processorId) == processor))
            continue;
        std::map<std::wstring, PROC_PARAM_MAP> maps;
        if (rules.BuildCreateMaps(w.spathroad, {in.processorId}, maps) == DescriptorResult::Refused)
            continue;
        if (BindsStreams(in, DescriptorCount(maps[in.processorId])))
            bound[in.processorId].emplace(in.model, *in.inputNumbers.begin());
    }
    if (bound.empty())
        return;
    OpStatTree detail;
    CProcessorMgr::GetInstance().ReleaseInports(bound, detail);
}

} // namespace qsv
