// CWall: window options. An option (a key and a value) goes to every
// processor that shows the window; a key of the window-style table then
// changes the window's style flags on the wall too (locked, on top, image
// shown, transparent ...), announced to the clients. The audio keys play a
// window's sound on the wall's audio output through a linked multi-device
// window instead.
#include "wall.h"
#include "wall_codes_p.h"

#include "mdevice_wall.h"
#include "multi_wall.h"
#include "text_p.h"
#include "wnd_checks.h"
#include "wnd_messages.h"
#include "wnd_options.h"
#include "wnd_road_hops.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/ProcessorBatch.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <algorithm>
#include <cwchar>
#include <mutex>
#include <optional>
#include <shared_mutex>

namespace qsv {

namespace {


// Style bits that mean "no value" in a style command.
constexpr uint32_t kNoStyleValue = 0x80000000u;

std::mutex &StyleTableLock()
{
    static std::mutex lock;
    return lock;
}

std::map<std::wstring, WndStyleCommand> &StyleTable()
{
    static std::map<std::wstring, WndStyleCommand> table = [] {
        std::map<std::wstring, WndStyleCommand> t;
        t.emplace(L"WinImageActive", WndStyleCommand{32, 32});
        t.emplace(L"WinImageStop", WndStyleCommand{0, 32});
        t.emplace(L"WinImageShow", WndStyleCommand{1, 1});
        t.emplace(L"WinImageHide", WndStyleCommand{0, 1});
        t.emplace(L"WinImageSetTop", WndStyleCommand{128, 128});
        t.emplace(L"WinLock", WndStyleCommand{64, 64});
        t.emplace(L"WinUnock", WndStyleCommand{0, 64});
        t.emplace(L"Transparent", WndStyleCommand{4096, 4096});
        t.emplace(L"UnTransparent", WndStyleCommand{0, 4096});
        return t;
    }();
    return table;
}

bool IsProWndType(int32_t type)
{
    return type == WT_DSP || type == WT_DNP || type == WT_DAP || type == WT_DVP || type == WT_LNP;
}

// Style bits of a window's sound: played on the wall's audio output, muted.
constexpr uint32_t kAudioPlaying = 0x200u;
constexpr uint32_t kAudioMuted = 0x800u;
// The signal output kind of a sound.
constexpr int32_t kAudioSignal = 19;
// FindLinkedMDeviceWnd's answer for a window without an audio window.
constexpr uint32_t kNoLinkedWnd = 0xFFFFFFFFu;

// The multi-device window that plays a wall window's sound opens from the
// window's source to the wall's audio output.
WndCreateParmInner AudioWndParam(const WND_SPATH_PORT &source, const std::wstring &deviceId, uint32_t port,
                                 const TVK_RECT &rect)
{
    WndCreateParmInner p;
    p.type = WT_MDEVICE;
    p.rect = rect;
    WND_SPATH_NODE n;
    n.src = source;
    n.dest.oid = deviceId;
    n.dest.type = RT_MDEVICE;
    n.dest.channel = port;
    n.dest.channeloutput = kAudioSignal;
    p.spathroad.push_back(std::move(n));
    return p;
}

// The first failure among a multi-device operation's window results.
TVKRESULT FirstFailure(const std::list<WndOpResultTreePtr> &results)
{
    for (const auto &r : results)
        if (r && ResultFailed(r->status))
            return r->status;
    return MakeMasterResult(kStatusOk);
}

} // namespace

const WndStyleCommand *FindWndStyleCommand(const std::wstring &key)
{
    std::lock_guard lock(StyleTableLock());
    auto &table = StyleTable();
    auto it = table.find(key);
    return it == table.end() ? nullptr : &it->second;
}

void AddWndStyleCommand(const std::wstring &key, uint32_t value, uint32_t mask)
{
    std::lock_guard lock(StyleTableLock());
    StyleTable().emplace(key, WndStyleCommand{value, mask});
}

TVKRESULT CWall::SetWndOption(const INNER_ONLINE_USER_RESOURCE &user, const std::list<uint32_t> &ids,
                              const DEVICE_OPTION_VALUE &option, std::list<::OpStatTree> &results)
{
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    std::list<uint32_t> work = ids;
    std::set<uint32_t> seen;
    TVKRESULT last = MakeMasterResult(kStatusOk);
    // A window named but missing or outside the user's areas changes
    // nothing: a request none of whose windows changed answers a failure,
    // not only in the windows' entries.
    bool refused = false, anyAccepted = false;
    // Windows whose processors took the option: their style follows.
    std::list<uint32_t> succeeded;
    // Audio keys on windows that can play sound: carried out once the
    // wall's locks are given back, as the multi-device manager takes the
    // walls' locks itself.
    std::list<AudioOption> audioWork;
    std::shared_lock wallLock(m_lock);
    for (auto it = work.begin(); it != work.end(); ++it) {
        const uint32_t id = *it;
        if (!seen.insert(id).second)
            continue;
        ::OpStatTree &tree = results.emplace_back();
        tree.action = L"SetWndOption";
        tree.oid = Id();
        std::shared_lock wndLock(m_wndMgr.Lock());
        WndPtr w = m_wndMgr.FindWnd(id);
        if (!w) {
            tree.status = MakeMasterResult(kNoSuchWnd);
            refused = true;
            continue;
        }
        // The user's rights on the window's area, as for a move: without
        // them nothing reaches its processors and its style stays.
        if (!CanOperateRect(user, Id(), w->rect)) {
            tree.status = MakeMasterResult(kNoRight);
            refused = true;
            continue;
        }
        // The first member of a split window brings the others along.
        if (w->subWndInfo && !w->subWndInfo->members.empty() && w->subWndInfo->members.front() == id)
            for (uint32_t member : w->subWndInfo->members)
                if (member != id)
                    work.push_back(member);
        tree.status = MakeMasterResult(kStatusOk);
        anyAccepted = true;
        if (!IsProWndType(w->type))
            continue;
        // Audio options need the multi-device wall's audio windows: without
        // them they change nothing.
        const bool audio = EqualsNoCase(option.oid, L"AudioPlay") || EqualsNoCase(option.oid, L"AudioOutSilence");
        if (audio) {
            if (auto plan = PlanAudioOption(*w)) {
                plan->tree = &tree;
                audioWork.push_back(std::move(*plan));
            }
        } else {
            WallRect place = ToWallRect(w->rect);
            TVKRESULT placed;
            const auto keys = WndProcessorKeys(w->type, place, placed);
            CProcessorBatch batch(processors);
            for (const auto &p : RoadProcessors(w->spathroad)) {
                ::OpStatTree detail;
                detail.oid = p;
                detail.type = RT_PROCESSOR;
                auto key = keys.find(p);
                PROC_PARAM_MAP map = key == keys.end() ? PROC_PARAM_MAP{} : SystemIdMap(key->second);
                detail.status =
                    processors.SetWindowOption(p, static_cast<uint32_t>(w->deviceWndId), option, detail, map);
                tree.subroutine.push_back(std::move(detail));
            }
            batch.End(0, 1).FoldInto(tree.subroutine);
        }
        if (w->spathroad.empty())
            continue;
        for (const auto &child : tree.subroutine)
            if (ResultFailed(child.status)) {
                tree.status = child.status;
                break;
            }
        last = tree.status;
        if (!ResultFailed(tree.status))
            succeeded.push_back(id);
    }

    const WndStyleCommand *style = FindWndStyleCommand(option.oid);
    if (style && style->value != kNoStyleValue && style->mask != 0 && !succeeded.empty()) {
        std::unique_lock wndLock(m_wndMgr.Lock());
        for (uint32_t id : succeeded)
            if (WndPtr w = m_wndMgr.FindWnd(id))
                ChangeWndStyle(w->deviceWndId, style->value, style->mask);
    }
    wallLock.unlock();
    for (const auto &step : audioWork) {
        step.tree->status = ApplyAudioOption(user, option, step);
        last = step.tree->status;
    }
    if (anyAccepted)
        PostMirrorOption(user, ids, option);
    if (refused && !anyAccepted && !ResultFailed(last))
        last = MakeMasterResult(kStatusAnyFailed);
    return last;
}

std::optional<CWall::AudioOption> CWall::PlanAudioOption(const INNER_TVK_WINDOW &w) const
{
    if (w.spathroad.empty() || w.spathroad.front().src.oid.empty() || audioOutputs.empty())
        return std::nullopt;
    const CMultiWall &registry = m_registry ? *m_registry : CMultiWall::GetInstance();
    const std::set<std::wstring> &models = registry.SupportAudio();
    std::list<WndProcInput> inputs;
    ResolveWndRoad(w.spathroad, inputs);
    if (std::none_of(inputs.begin(), inputs.end(), [&](const WndProcInput &in) { return models.count(in.model); }))
        return std::nullopt;
    AudioOption work;
    work.wndId = w.handle;
    work.source = w.spathroad.front().src;
    work.outputId = audioOutputs.begin()->first;
    work.outputPort = audioOutputs.begin()->second;
    work.rect = w.rect;
    return work;
}

TVKRESULT CWall::ApplyAudioOption(const INNER_ONLINE_USER_RESOURCE &user, const DEVICE_OPTION_VALUE &option,
                                  const AudioOption &work)
{
    using ParamList = std::list<std::pair<std::wstring, std::wstring>>;
    CMDeviceWall &devices = m_mdevices ? *m_mdevices : CMDeviceWall::GetInstance();
    uint32_t linked = FindLinkedMDeviceWnd(devices, work.wndId);
    if (EqualsNoCase(option.oid, L"AudioOutSilence")) {
        if (linked == kNoLinkedWnd)
            return MakeMasterResult(kStatusOk);
        ParamList params{{L"AudioOutSilence", option.value}};
        std::list<::OpStatTree> details;
        const TVKRESULT r = devices.WndParam(linked, {}, params, details, false, false);
        work.tree->subroutine.splice(work.tree->subroutine.end(), details);
        return ResultFailed(r) ? r : MakeMasterResult(kStatusOk);
    }

    TVKRESULT status = MakeMasterResult(kStatusOk);
    bool playing = false;
    std::optional<bool> muted;
    std::optional<uint32_t> volume;
    if (option.value == L"1") {
        // A window plays its sound once: a second "1" leaves the audio
        // window it has.
        if (linked == kNoLinkedWnd) {
            std::list<WndCreateParmInner> request;
            request.push_back(AudioWndParam(work.source, work.outputId, work.outputPort, work.rect));
            std::list<WndOpResultTreePtr> results;
            const TVKRESULT r = devices.CreateWnd(user, request, results, MDeviceLink{work.wndId, Id()});
            status = FirstFailure(results);
            if (!ResultFailed(status) && (ResultFailed(r) || results.empty()))
                status = MakeMasterResult(kStatusAnyFailed);
            linked = FindLinkedMDeviceWnd(devices, work.wndId);
        }
        playing = !ResultFailed(status);
        if (playing && linked != kNoLinkedWnd) {
            ParamList params;
            std::list<::OpStatTree> details;
            if (!ResultFailed(devices.WndParam(linked, {L"AudioOutSilence", L"AudioOutVolume"}, params, details,
                                               true, true)))
                for (const auto &[key, value] : params) {
                    if (EqualsNoCase(key, L"AudioOutSilence") && !muted)
                        muted = value != L"0";
                    else if (EqualsNoCase(key, L"AudioOutVolume") && !volume)
                        volume = static_cast<uint32_t>(std::wcstoul(value.c_str(), nullptr, 10) & 0xFFFFu);
                }
        }
    } else {
        if (linked != kNoLinkedWnd) {
            MDeviceCloseRequest request;
            request.what.ids = {linked};
            // This call sets the window's style itself, below.
            request.wallStyles = false;
            std::list<WndOpResultTreePtr> results;
            const TVKRESULT r = devices.CloseWnd(user, request, results);
            status = FirstFailure(results);
            if (!ResultFailed(status) && ResultFailed(r))
                status = MakeMasterResult(kStatusAnyFailed);
        }
        playing = ResultFailed(status);
        if (!playing)
            volume = 0;
    }

    bool found = false;
    uint32_t style = 0, mask = 0;
    {
        std::shared_lock wallLock(m_lock);
        std::unique_lock wndLock(m_wndMgr.Lock());
        if (WndPtr w = m_wndMgr.FindWnd(work.wndId)) {
            const uint32_t old = w->style;
            style = playing ? (old | kAudioPlaying) : (old & ~kAudioPlaying);
            mask = old | kAudioPlaying;
            if (muted) {
                style = *muted ? (style | kAudioMuted) : (style & ~kAudioMuted);
                mask |= kAudioMuted;
            }
            w->style = style;
            found = true;
        }
    }
    if (volume)
        BroadcastAudioVolume(work.wndId, *volume, Id());
    if (found)
        BroadcastWndStyle(Id(), work.wndId, style, mask);
    return status;
}

TVKRESULT CWall::SetEcho(bool hd, ::OpStatTree &op)
{
    std::shared_lock wallLock(m_lock);
    UpdateEchoUrls(hd ? 1 : 0, op);
    op.status = MakeMasterResult(kStatusOk);
    for (const auto &child : op.subroutine)
        if (ResultFailed(child.status))
            op.status = child.status;
    return op.status;
}

} // namespace qsv
