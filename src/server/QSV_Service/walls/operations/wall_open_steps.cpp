// CWall: the steps an open runs beside its pass (wall_open.cpp): the new
// windows' show, the close of the windows it took over, the switches of the
// devices with controllers of their own on the roads, the device pause set,
// the reuse of closing windows, the choice of what closes first, and the
// pre-emption of roads.
#include "wall.h"
#include "wall_codes_p.h"
#include "wall_create_p.h"
#include "wall_open_p.h"

#include "device_controller_mgr.h"
#include "mdevice_wall.h"
#include "multi_wall.h"
#include "wall_matrix.h"
#include "wall_mode.h"
#include "sys_options.h"
#include "wall_roads.h"
#include "wall_scope.h"
#include "model_lists.h"
#include "wall_wnd_polling.h"
#include "wnd_checks.h"
#include "wnd_descriptor.h"
#include "wnd_id.h"
#include "service_log.h"
#include "text_p.h"
#include "wnd_messages.h"
#include "wnd_road_hops.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_Processors/ProcessorBatch.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_SeekPath/SeekPath.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <system_error>
#include <thread>

namespace qsv {

void CWall::StampOpener(INNER_TVK_WINDOW &wnd, const INNER_ONLINE_USER_RESOURCE &user)
{
    wnd.priority = static_cast<uint32_t>(user.priority);
    wnd.user = user.name;
    wnd.ip = user.client;
    wnd.UserAgent = user.UserAgent;
    wnd.ownerSession = user.session;
    if (wnd.kvmId == -1)
        wnd.kvmId = static_cast<int32_t>(user.kvmID);
}

bool CWall::AnnouncedOpen(const INNER_TVK_WINDOW &wnd)
{
    // A split window is announced once, by its first part.
    return !wnd.subWndInfo || wnd.subWndInfo->members.empty() || wnd.subWndInfo->members.front() == wnd.handle;
}

void CWall::FinishOpenWnd(const WndPtr &wnd, TVKMSG_LIST &messages)
{
    if (AnnouncedOpen(*wnd))
        messages.push_back(NewOpenWndMsg(*wnd, Id()));
    m_wndMgr.AddWnd(wnd);
}

void CWall::FlushResourceNotices() { ReleaseLinkResources(Resources()); }

std::map<std::wstring, TVKRESULT> CWall::ShowNewWnds(const std::list<WndPtr> &wnds, bool noHandOver, bool showAll,
                                                     const std::function<void()> &duringDelay)
{
    const int delayMs = m_registry ? m_registry->GetShowWndDelay() : 100;
    const auto shown = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
    if (duringDelay)
        duringDelay();
    // The roads' processor inputs are read while the delay runs: the pass
    // holds the wall's locks, so the roads and the wall's processors stay as
    // they are, and after the delay the show reads no more than the inputs'
    // stored parameters (SendInputParams) before it sends.
    std::vector<std::list<WndProcInput>> inputsOf;
    inputsOf.reserve(wnds.size());
    for (const auto &wnd : wnds)
        ResolveWndRoad(wnd->spathroad, inputsOf.emplace_back());
    std::this_thread::sleep_until(shown);
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    CProcessorBatch batch(processors);
    std::set<std::wstring> shownOn, sentInputs;
    auto inputs = inputsOf.begin();
    for (const auto &wnd : wnds)
        for (auto &in : *inputs++) {
            const std::wstring &processor = in.processorId;
            std::wstring sysId;
            if (!GetProcessorRecord(processor, &sysId))
                continue; // not one of this wall's processors
            shownOn.insert(processor);
            SendInputParams(*wnd, in, &sentInputs);
            PROC_PARAM_MAP params;
            if (!sysId.empty())
                params[L"systemId"] = sysId;
            params[L"ingnoreWndParam"] = L"1";
            if (m_registry)
                m_registry->SetIgnoreResponseParam(params);
            if (noHandOver)
                params[L"IgnoreTopWnd"] = L"1";
            uint32_t flags = wnd->style;
            PROC_OPTION_LIST properties;
            OpStatTree detail;
            // The window is open already: what the driver answers here
            // (some answer "not supported") never fails it.
            processors.SetWndProperty(processor, static_cast<uint32_t>(wnd->deviceWndId), &flags, wnd->type, params,
                                      properties, detail, false);
        }
    // Several windows opened together appear at once.
    if (showAll)
        ShowWndsTogether(wnds, inputsOf, shownOn);
    const CProcessorBatchEnd ended = batch.End(0, 0);
    std::map<std::wstring, TVKRESULT> refused;
    if (ended.AnyRefused())
        for (const auto &processor : shownOn)
            if (const TVKRESULT r = ended.ResultOf(processor); ResultFailed(r))
                refused.emplace(processor, r);
    return refused;
}

void CWall::ShowWndsTogether(const std::list<WndPtr> &wnds, const std::vector<std::list<WndProcInput>> &inputsOf,
                             const std::set<std::wstring> &shownOn)
{
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    std::set<std::wstring> showAllOn;
    auto inputs = inputsOf.begin();
    for (const auto &wnd : wnds) {
        for (const auto &in : *inputs++) {
            if (!shownOn.count(in.processorId))
                continue;
            // The window is shown: an unset word, or one shown already, is
            // the default shown style; new windows go on top.
            uint32_t flags = wnd->style;
            if (flags == 0x80000000u || (flags & 1u))
                flags = (flags & ~0x80000000u) | 0x21u;
            else
                flags |= 1u;
            flags |= 0x80u;
            std::wstring sysId;
            GetProcessorRecord(in.processorId, &sysId);
            PROC_PARAM_MAP params;
            if (!sysId.empty())
                params[L"systemId"] = sysId;
            const uint32_t wndId = static_cast<uint32_t>(wnd->deviceWndId);
            OpStatTree detail;
            // Answers change nothing here: the window is open already.
            if (!processors.HasWindowOption(in.processorId, L"ShowAllWin")) {
                // A processor that cannot show all at once starts each image.
                const uint32_t channel = in.inputNumbers.empty() ? 0 : *in.inputNumbers.begin();
                processors.SetWndImagePlay(in.processorId, wndId, wnd->style, wnd->type, channel, true,
                                           in.signalOutput, &flags, detail, params, false);
                continue;
            }
            // One that can gets every image on top, hidden, then shows all.
            showAllOn.insert(in.processorId);
            const bool shown = (flags & 1u) != 0;
            flags &= ~1u;
            processors.SetWndImageTop(in.processorId, wndId, wnd->style, &flags, wnd->type, in.signalOutput, detail);
            if (shown)
                flags |= 1u;
        }
    }
    for (const auto &processor : showAllOn)
        ShowAllWindows(processor);
}

void CWall::ShowAllWindows(const std::wstring &processorId)
{
    std::wstring sysId;
    GetProcessorRecord(processorId, &sysId);
    PROC_PARAM_MAP params{{L"ShowAllWin", L""}, {L"systemId", sysId}};
    // Like the show step's own calls, the answer fails nothing (a processor
    // without a loaded driver answers that it has none).
    CProcessorMgr::GetInstance().SetMore(processorId, params);
}

void CWall::CloseTakenScopes(WndScopeList &scopes, TVKMSG_LIST &messages, DelayedActions &delayed,
                             std::list<WndPtr> &stayed, std::list<WndOpResultTreePtr> *results)
{
    if (scopes.empty())
        return;
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    // Their roads were given back under their scopes and the open gave their
    // controllers' switches back with the others it displaced.
    OffWallPass pass(messages);
    pass.delayed = &delayed;
    pass.controllersDone = true;
    OffWallStep step;
    step.roadReleased = true;
    // The closes go in one batch; each window is judged once its end told
    // which processor lost them (one that still shows the window keeps it).
    std::vector<char> closedOnProcessors;
    closedOnProcessors.reserve(scopes.size());
    CProcessorBatch batch(processors);
    for (auto &scope : scopes)
        closedOnProcessors.push_back(scope->window ? CloseOffWallOnProcessors(*scope, step) : true);
    const CProcessorBatchEnd ended = batch.End(0, 0);
    auto closedOn = closedOnProcessors.begin();
    for (auto &scope : scopes) {
        const WndPtr w = scope->window;
        const bool closed = *closedOn++;
        if (!w)
            continue;
        if (!FinishOffWall(pass, *scope, step, closed && ended.FoldInto(scope->result->statustree) == 0)) {
            // Still shown: back on the wall, with its road taken again.
            m_wndMgr.AddWnd(w);
            stayed.push_back(w);
        }
        if (results && scope->result) {
            // Named in its result as every closed window is, for the
            // result window's line to say which signal it showed.
            if (!scope->result->window)
                scope->result->window = MakeSharedWndCopy(*w);
            results->push_back(std::move(scope->result));
        }
    }
    EndOffWall(pass);
    scopes.clear();
}

// ---- devices with controllers of their own on window roads ------------------------

CDeviceControllerMgr &CWall::Controllers() const
{
    return m_controllers ? *m_controllers : CDeviceControllerMgr::GetInstance();
}

namespace {

// Drops from `devices` the switches that `kept` makes too: its devices'
// crosspoints, and its matrices' (same input and output).
void DropKeptSwitches(MDeviceRoadDevices &devices, const MDeviceRoadDevices &kept)
{
    auto dropKept = [](devctl::MatrixSwitchMap &mine, const devctl::MatrixSwitchMap &keep) {
        for (const auto &[input, outputs] : keep)
            if (auto it = mine.find(input); it != mine.end()) {
                for (uint32_t output : outputs)
                    it->second.erase(output);
                if (it->second.empty())
                    mine.erase(it);
            }
    };
    for (const auto &k : kept.controlled)
        for (auto &mine : devices.controlled)
            if (mine.deviceId == k.deviceId)
                dropKept(mine.data, k.data);
    std::erase_if(devices.controlled, [](const DeviceSwitchItem &item) { return item.data.empty(); });
    for (const auto &[id, data] : kept.matrices)
        if (auto it = devices.matrices.find(id); it != devices.matrices.end()) {
            dropKept(it->second, data);
            if (it->second.empty())
                devices.matrices.erase(it);
        }
}

} // namespace

uint32_t CWall::SwitchRoadControllers(const std::list<WND_SPATH_NODE> &road, CtrlBatch *batch,
                                      std::list<OpStatTree> &records, const std::list<WND_SPATH_NODE> *made)
{
    // Processors working as matrices are switched by the window's own
    // creation (SwitchMatrix); what has a controller of its own is switched
    // here, matrices with the window's source (a decoder matrix plays that
    // source on its output).
    MDeviceRoadDevices devices = CollectRoadDevices(road);
    // What the old road switches with the same source stays as it is.
    if (made && made != &road && !made->empty() && !road.empty() &&
        made->front().src.oid == road.front().src.oid)
        DropKeptSwitches(devices, CollectRoadDevices(*made));
    const uint32_t delayMs = SwitchRoadDevices(Controllers(), devices, nullptr, batch, records);
    SwitchRoadMatrices(Controllers(), devices, batch, records, true);
    return delayMs;
}

TVKRESULT CWall::ReleaseRoadControllers(const std::list<WND_SPATH_NODE> &road, CtrlBatch *batch,
                                        const RoadList &keep, std::list<OpStatTree> &records)
{
    MDeviceRoadDevices devices = CollectRoadDevices(road);
    // The crosspoints another kept road still uses stay.
    for (const auto *other : keep) {
        if (devices.controlled.empty() && devices.matrices.empty())
            return MakeMasterResult(kStatusOk);
        if (!other || other == &road)
            continue;
        DropKeptSwitches(devices, CollectRoadDevices(*other));
    }
    // The controlled devices get no source, the matrices the window's.
    return GiveBackRoadDevices(Controllers(), devices, false, batch, &records, true);
}

TVKRESULT CWall::SwitchReplacedRoadControllers(const std::list<WND_SPATH_NODE> *oldRoad, const RoadList &keep,
                                               const RoadList &newRoads, std::list<OpStatTree> &records)
{
    CtrlBatch *batch = Controllers().BeginBatch();
    if (oldRoad)
        (void)ReleaseRoadControllers(*oldRoad, batch, keep, records); // each failure is in its record
    uint32_t delayMs = 0;
    // The new roads' records are judged alone, as an open judges them: a
    // refused or unreached switch fails the replace.
    std::list<OpStatTree> switched;
    for (const auto *road : newRoads)
        if (road)
            delayMs = std::max(delayMs, SwitchRoadControllers(*road, batch, switched));
    Controllers().EndBatch(batch);
    WndOpResultTree judged;
    judged.status = MakeMasterResult(kStatusOk);
    judged.statustree = switched;
    records.splice(records.end(), switched);
    if (IsWndOpSuccess(judged, true, OfflineOpen())) {
        WaitForSwitch(delayMs);
        return MakeMasterResult(kStatusOk);
    }
    // The window keeps its old signal.
    RoadList kept;
    for (const auto *road : keep)
        if (std::find(newRoads.begin(), newRoads.end(), road) == newRoads.end())
            kept.push_back(road);
    if (oldRoad)
        kept.push_back(oldRoad);
    TakeBackRoadControllers(oldRoad, kept, newRoads);
    return judged.status;
}

void CWall::TakeBackRoadControllers(const std::list<WND_SPATH_NODE> *oldRoad, const RoadList &keep,
                                    const RoadList &newRoads)
{
    std::list<OpStatTree> undone;
    CtrlBatch *batch = Controllers().BeginBatch();
    for (const auto *road : newRoads)
        if (road)
            (void)ReleaseRoadControllers(*road, batch, keep, undone); // logged below
    if (oldRoad)
        (void)SwitchRoadControllers(*oldRoad, batch, undone);
    Controllers().EndBatch(batch);
    // Its answers are not the replace's, which failed already: a device
    // that refuses them too is logged.
    for (const auto &r : undone)
        if (ResultFailed(r.status) && r.status != devctl::kNoReleaseCommand)
            ServiceLog(LogLevel::Warn, __func__,
                       "a refused replace on wall " + ToUtf8(Id()) + ": taking back " + ToUtf8(r.action) + " of " +
                           ToUtf8(r.oid) + " failed too" + (r.reason.empty() ? "" : ": " + ToUtf8(r.reason)));
}

// ---- the device pause set ----------------------------------------------------

std::set<std::wstring> CWallGrid::PauseDevices() const
{
    // The driver knows its model and firmware: it lists "bPause" among its
    // window options when the device takes the set.
    std::set<std::wstring> devices;
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    for (const auto &[id, dev] : processorDevices)
        if (processors.HasWindowOption(id, L"bPause"))
            devices.insert(id);
    return devices;
}

bool CWallGrid::ShownThroughPauseDevice(const INNER_TVK_WINDOW &w, const std::set<std::wstring> &devices) const
{
    if ((w.type != WT_DSP && w.type != WT_DNP) || w.ModePreviewWinType)
        return false;
    return RoadThroughDevices(w.spathroad, devices);
}

bool CWallGrid::RoadThroughDevices(const std::list<WND_SPATH_NODE> &road, const std::set<std::wstring> &devices) const
{
    for (const auto &p : RoadProcessors(road))
        if (devices.count(p))
            return true;
    return false;
}

bool CWallGrid::HasListOneOutput() const
{
    if (!m_record)
        return false;
    for (const auto &cell : m_record->lsp)
        if (IsKXLModel(ModelOf(GetDisplayDev(cell.oid))))
            return true;
    return false;
}

void CWall::SendDevicePauseSet(const std::set<std::wstring> &devices, PauseSet which)
{
    const bool pause = which != PauseSet::Resume;
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    CProcessorBatch batch(processors);
    for (const auto &id : devices) {
        std::wstring sysId;
        GetProcessorRecord(id, &sysId);
        PROC_OPTION_LIST set;
        auto add = [&](const wchar_t *key, const std::wstring &value) {
            DEVICE_OPTION_VALUE v;
            v.oid = key;
            v.value = value;
            set.push_back(std::move(v));
        };
        add(L"bPause", pause ? L"1" : L"0");
        add(L"bClose", which == PauseSet::Pause ? L"1" : L"0");
        add(L"bNoOperate", pause ? L"0" : L"1");
        add(L"systemId", sysId);
        PROC_PARAM_MAP params;
        if (!sysId.empty())
            params[L"systemId"] = sysId;
        uint32_t flags = 0;
        OpStatTree detail;
        detail.oid = id;
        detail.type = RT_PROCESSOR;
        // What the device answers changes nothing of the open.
        processors.SetWndProperty(id, 0xFFFFFFFFu, &flags, 0, params, set, detail, false);
    }
    const CProcessorBatchEnd ended = batch.End(0, 0);
    for (const auto &id : devices)
        if (ResultFailed(ended.ResultOf(id)))
            ServiceLog(LogLevel::Error, __func__,
                       "device " + ToUtf8(id) + " did not take the pause set " + std::to_string(int(which)) +
                           " of wall " + ToUtf8(Id()));
}

bool CWallGrid::RectOnWall(const TVK_RECT &rect) const
{
    if (!m_record || m_record->unitwidth == 0 || m_record->unitheight == 0 || rect.width == 0 || rect.height == 0)
        return false;
    if (rect.left < 0 || rect.top < 0)
        return false;
    const uint64_t lastColumn = (uint64_t(rect.left) + rect.width - 1) / m_record->unitwidth;
    const uint64_t lastRow = (uint64_t(rect.top) + rect.height - 1) / m_record->unitheight;
    return lastColumn < m_record->column && lastRow < m_record->row;
}

bool CWall::OfflineOpen() const { return m_registry && m_registry->IsOfflineOpenWnd(); }

bool CWall::InModePreview()
{
    std::lock_guard lock(m_systemsLock);
    for (const auto &[processor, systems] : processorSystems)
        for (const auto &[system, on] : systems)
            if (on)
                return true;
    return false;
}

namespace {

// The road ends a window shows: each node's source (device or signal, port).
std::set<std::pair<std::wstring, uint32_t>> SourceEnds(const std::list<WND_SPATH_NODE> &road)
{
    std::set<std::pair<std::wstring, uint32_t>> out;
    for (const auto &n : road)
        if (!n.src.oid.empty())
            out.insert({n.src.oid, n.src.channel});
    return out;
}

} // namespace

bool CWall::ReuseEnabled() const
{
    // Reuse is on when the option is missing (a registry without options).
    auto o = m_registry ? std::dynamic_pointer_cast<CBoolOption>(m_registry->Option(L"EnableReuseWnd")) : nullptr;
    return !o || o->IsEnabled();
}

bool CWall::ShowAllOnApplyMode() const
{
    auto o =
        m_registry ? std::dynamic_pointer_cast<CBoolOption>(m_registry->Option(L"ShowAllWndWhenApplyMode")) : nullptr;
    return !o || o->IsEnabled();
}

int CWall::CloseDelayMs(bool appOpened) const
{
    int delay = 100;
    if (appOpened && m_record) {
        const int perCell = m_registry ? m_registry->GetAppCloseWndDelay() : 15;
        delay = static_cast<int>(std::min<int64_t>(int64_t(m_record->row) * m_record->column * (perCell < 0 ? 15 : perCell),
                                                   60000));
    } else if (m_registry) {
        delay = m_registry->GetCloseWndDelay();
    }
    return delay < 0 ? 100 : delay;
}

bool CWall::ReuseClosingWnd(const INNER_ONLINE_USER_RESOURCE &user, WndCreateParmInner &param,
                            const std::set<uint32_t> &candidates, std::set<uint32_t> &kept,
                            std::list<WndOpResultTreePtr> &results)
{
    const auto wanted = SourceEnds(param.spathroad);
    // The user takes the window over as a new one: only in the user's areas.
    if (wanted.empty() || !CanOperateRect(user, Id(), param.rect))
        return false;
    for (const auto &w : m_wndMgr.Windows()) {
        if (!candidates.count(w->handle) || kept.count(w->handle) || w->spathroad.empty() ||
            !SameRect(w->rect, param.rect))
            continue;
        const auto has = SourceEnds(w->spathroad);
        if (!std::includes(has.begin(), has.end(), wanted.begin(), wanted.end()))
            continue;
        // The window stays open and is relabelled for the new request.
        w->mode = param.modeId;
        w->groupid = param.groupid;
        w->user = user.name;
        w->ip = user.client;
        w->UserAgent = user.UserAgent;
        w->priority = static_cast<uint32_t>(user.priority);
        w->ModePreviewWinType = false;
        kept.insert(w->handle);
        auto tree = std::make_unique<WndOpResultTree>();
        tree->index = param.index;
        tree->status = MakeMasterResult(kStatusOk);
        tree->handle = w->handle;
        tree->window = MakeSharedWndCopy(*w);
        results.push_back(std::move(tree));
        return true;
    }
    return false;
}

namespace {

const std::wstring kBarvoS3Model = L"Moravik Barvo(S3)";

// Whether a road carries a Dual-Link (9) or DP (8) signal: at its first
// node's source, or into a processor.
bool CarriesDualLinkOrDp(const std::list<WND_SPATH_NODE> &road)
{
    auto dl = [](int32_t output) { return output == 8 || output == 9; };
    if (!road.empty() && dl(road.front().src.channeloutput))
        return true;
    for (const auto &n : road) {
        if (n.dest.type == RT_PROCESSOR && dl(n.dest.channeloutput))
            return true;
        for (const auto &hop : n.routing)
            if (hop.type == RT_PROCESSOR && dl(hop.inportoutput))
                return true;
    }
    return false;
}

} // namespace

std::set<uint32_t> CWall::ChooseCloseFirst(const WndSelection &named, const std::set<uint32_t> &closingIds,
                                           size_t newCount,
                                           const std::function<void(const std::function<void(const INNER_TVK_WINDOW &)> &)> &newWnds) const
{
    std::list<const INNER_TVK_WINDOW *> closing;
    for (const auto &w : m_wndMgr.Windows())
        if (closingIds.count(w->handle))
            closing.push_back(w.get());
    return ChooseCloseFirstOf(named, closing, newCount, newWnds);
}

std::set<uint32_t> CWall::ChooseCloseFirstOf(
    const WndSelection &named, const std::list<const INNER_TVK_WINDOW *> &closing, size_t newCount,
    const std::function<void(const std::function<void(const INNER_TVK_WINDOW &)> &)> &newWnds) const
{
    std::set<uint32_t> first;
    if (closing.empty())
        return first;
    bool handlesGiven = false;
    for (const auto *w : closing)
        handlesGiven = handlesGiven || Selected(*w, named);
    // Options a registry without options lacks count as on.
    auto on = [&](const wchar_t *key) {
        auto o = m_registry ? std::dynamic_pointer_cast<CBoolOption>(m_registry->Option(key)) : nullptr;
        return !o || o->IsEnabled();
    };
    bool dualLink = false;
    for (const auto *w : closing)
        dualLink = dualLink || CarriesDualLinkOrDp(w->spathroad);
    newWnds([&](const INNER_TVK_WINDOW &n) { dualLink = dualLink || CarriesDualLinkOrDp(n.spathroad); });
    // Windows making room for the new ones: unless Dual-Link or DP roads
    // take part and "Open-Close-Dual-link" is off.
    if (newCount > 0 && (handlesGiven || on(L"Proc-Open-Close")) && (on(L"Open-Close-Dual-link") || !dualLink)) {
        // Windows sharing a road end with a new window (application and
        // linked-signal windows take none) make room for it.
        newWnds([&](const INNER_TVK_WINDOW &n) {
            if (n.type == WT_DAP || n.type == WT_DVP)
                return;
            for (const auto *w : closing)
                if (SharesRoadEnd(w->spathroad, n.spathroad))
                    first.insert(w->handle);
        });
        // A Pyrn processor must be cleared before it takes new windows
        // (Zylo processors, of the same family, need not). The models are
        // the stored ones: a processor's change does not rebuild the wall.
        for (const auto *w : closing) {
            bool pyrn = false, zylo = false;
            for (const auto &p : RoadProcessors(w->spathroad)) {
                if (!processorDevices.count(p))
                    continue;
                auto record = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(Resources().FindResource(RT_PROCESSOR, p));
                if (!record)
                    continue;
                zylo = zylo || ModelContains(record->model, MORAVIK_ZYLO_MODEL);
                pyrn = pyrn || ModelContains(record->model, MORAVIK_PYRN_MODEL);
            }
            if (pyrn && !zylo)
                first.insert(w->handle);
        }
    } else {
        for (const auto *w : closing)
            if (!w->spathroad.empty() && !EqualsNoCase(w->spathroad.front().src.model, kBarvoS3Model))
                first.insert(w->handle);
    }
    // Once some close first, all do.
    if (!first.empty())
        for (const auto *w : closing)
            first.insert(w->handle);
    return first;
}

// ---- pre-emption -------------------------------------------------------------------

bool CWall::PreemptEnabled() const
{
    // Off unless the option is there and on.
    auto o = m_registry ? std::dynamic_pointer_cast<CBoolOption>(m_registry->Option(L"PREEMPTIVE")) : nullptr;
    return o && o->IsEnabled();
}

std::set<uint32_t> CWall::PreemptSameSourceWnds(const INNER_ONLINE_USER_RESOURCE &user,
                                                const std::set<std::wstring> &sources,
                                                const std::set<uint32_t> &leaveOut,
                                                const std::function<bool(std::list<WndPtr> &made)> &retry)
{
    std::set<uint32_t> taken;
    if (sources.empty() || !PreemptEnabled())
        return taken;
    // The windows showing one of the sources whose roads are captured; a
    // window the user may not operate is never given up for him.
    std::list<WndPtr> showing;
    for (const auto &w : m_wndMgr.Windows()) {
        if (leaveOut.count(w->handle) || w->spathroad.empty() || !CanOperateRect(user, Id(), w->rect))
            continue;
        if (std::any_of(w->spathroad.begin(), w->spathroad.end(),
                        [&](const WND_SPATH_NODE &n) { return sources.count(n.src.oid) != 0; }))
            showing.push_back(w);
    }
    std::list<WndPtr> made;
    auto again = [&](RoadList &found) {
        const bool remain = retry(made);
        found.clear();
        for (const auto &n : made)
            found.push_back(&n->spathroad);
        return remain;
    };
    for (const auto &scope : PreemptRoads(showing, false, again))
        taken.insert(scope->window->handle);
    return taken;
}

WndScopeList CWall::PreemptRoads(const std::list<WndPtr> &candidates, bool finderHeld,
                                 const std::function<bool(RoadList &found)> &retry)
{
    IWallRoads &roads = WallRoads();
    auto finderLock = [&] {
        std::unique_lock lock(roads.Lock(), std::defer_lock);
        if (!finderHeld)
            lock.lock();
        return lock;
    };
    // Each window given up is a close scope: the finder reports what its
    // road frees (and takes again, for one no new road needs) into it.
    WndScopeList given;
    RoadList found;
    bool remain = true;
    for (const auto &w : candidates) {
        if (!remain)
            break;
        {
            auto lock = finderLock();
            if (!roads.Ready())
                break;
            WndScopedInner &scope = AppendWndScopedInner(given, w);
            const SPathOwner owner = scope.ReleaseOwner();
            roads.ReleaseFor(w->spathroad, &owner);
        }
        remain = retry(found);
    }
    // A new road takes over the given-up windows it meets; the others show
    // on as before.
    WndScopeList taken;
    for (const auto *road : found)
        for (auto it = given.begin(); it != given.end();) {
            if (SharesRoadEnd(*road, (*it)->window->spathroad))
                taken.splice(taken.end(), given, it++);
            else
                ++it;
        }
    if (!given.empty()) {
        auto lock = finderLock();
        if (roads.Ready())
            for (auto &scope : given) {
                const SPathOwner owner = scope->CaptureOwner();
                roads.CaptureFor(scope->window->spathroad, &owner);
                scope->DropCommonUse();
            }
    }
    return taken;
}

} // namespace qsv
