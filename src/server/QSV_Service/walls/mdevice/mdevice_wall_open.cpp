// Opening multi-device and KVM windows (CMDeviceWall::CreateWnd, ReplaceWnd):
// per window the checks, the road search from its source to its outputs,
// the take-over of an output from a window of a user who does not outrank
// this one, then one pass of device work for every window of the request
// (processor opens and closes in one batch) and one list of messages.
#include "mdevice_wall.h"

#include "device_controller_mgr.h"
#include "media_server_mgr.h"
#include "multi_wall.h"
#include "text_p.h"
#include "wall_rules.h"
#include "wall_scope.h"
#include "wnd_checks.h"
#include "wnd_id.h"
#include "wnd_messages.h"
#include "wnd_road_hops.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace qsv {

namespace {

constexpr uint32_t kTypeNotSupported = 0x3004;
constexpr uint32_t kNoHops = 0x3005;
constexpr uint32_t kNoRight = 0x1020;
constexpr uint32_t kOutranked = 0x3002;
constexpr uint32_t kLeftOver = 0x3007;
constexpr uint32_t kDisabled = 0x3008;
constexpr uint32_t kFinderOff = 0x1003;
constexpr uint32_t kNoSource = 0x1012;
// An output that mixes the sound of several windows.
constexpr int32_t kOutMultiAudio = 37;
const std::wstring kAutoPreviewSource = L"?AutoSelectSingalPreview?";

// The pause between the openings and the closes they displace (ms).
constexpr int kCloseLaterDelayMs = 100;

// Parameters built from a saved mode's windows carry the from-mode byte
// (flagByte) that the mode's window conversion sets.
bool FromSavedMode(const WndCreateParmInner &p) { return p.flagByte != 0; }

// The windows that open whole or not at all: a group, or the halves of a
// split window (keyed by their shared record); empty for a lone window.
std::wstring GroupKey(const WndCreateParmInner &p)
{
    if (!p.groupid.empty() || !p.subWndInfo)
        return p.groupid;
    return L"\x1split-" + shared::DecimalText16(reinterpret_cast<uintptr_t>(p.subWndInfo.get()));
}

bool Failed(const WndOpResultTree &tree)
{
    for (const auto &d : tree.statustree)
        if (ResultFailed(d.status))
            return true;
    return ResultFailed(tree.status);
}

} // namespace

// One creation's changes: the opened windows, the displaced ones closed
// before the openings and those closed after them.
struct CMDeviceWall::Pass {
    std::list<MDeviceChange> opened;
    std::list<MDeviceChange> closeFirst;
    std::list<MDeviceChange> closeLater;
};

void CMDeviceWall::WaitForClearingWalls()
{
    // Taking a wall's lock while the finder's is held would turn the wall
    // engine's order (wall, window list, finder) around: wait here first.
    CMultiWall &registry = m_registry ? *m_registry : CMultiWall::GetInstance();
    for (const auto &wall : registry.AllWalls()) {
        if (!wall->clearPending)
            continue;
        std::shared_lock wallLock(wall->Lock());
    }
}

TVKRESULT CMDeviceWall::CreateWnd(const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &windows,
                                  std::list<WndOpResultTreePtr> &results, const MDeviceLink &link)
{
    MDeviceCreateContext none;
    return CreateWnds(user, windows, results, link, none, true);
}

TVKRESULT CMDeviceWall::CreateWnd(const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &windows,
                                  std::list<WndOpResultTreePtr> &results, MDeviceCreateContext &context,
                                  const MDeviceLink &link)
{
    return CreateWnds(user, windows, results, link, context, false);
}

TVKRESULT CMDeviceWall::CreateWnds(const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &windows,
                                   std::list<WndOpResultTreePtr> &results, const MDeviceLink &link,
                                   MDeviceCreateContext &context, bool split)
{
    WaitForClearingWalls();
    // Run last, when the locks below are given back.
    DelayedActions delayed;
    TVKMSG_LIST messages;
    TVKRESULT r;
    {
        std::lock_guard finderLock(WallRoads().Lock());
        if (split) {
            // A KVM seat window over two input channels opens as two halves,
            // in its place; one source cache serves the request.
            std::map<std::wstring, TVK_RESOURCE_PTR> sources;
            for (auto it = windows.begin(); it != windows.end();) {
                std::list<WndCreateParmInner> halves;
                if (!NoWall().SplitKvmWnd(sources, *it, halves, false)) {
                    ++it;
                    continue;
                }
                windows.splice(it, halves);
                it = windows.erase(it);
            }
        }
        std::unique_lock wndLock(m_wndMgr.Lock());
        r = CreateCore(user, windows, results, link, context, messages, delayed);
    }
    BroadcastMessages(messages);
    CWall::ReleaseLinkResources(Resources());
    return r;
}

namespace {

// A window of a group opened in this pass, kept until the pass ends so that
// a member failing later can take the group's openings back.
struct PendingMember {
    WndCreateParmInner param;
    WndPtr wnd;
    std::list<WndPtr> displaced; // the windows it took its outputs from
};

// Takes the change of `w` out of `changes` (nothing when it is not there).
bool DropChange(std::list<MDeviceChange> &changes, const WndPtr &w)
{
    for (auto it = changes.begin(); it != changes.end(); ++it)
        if (it->wnd == w) {
            changes.erase(it);
            return true;
        }
    return false;
}

// Checks the road of the request: every source it names must be stored
// (the automatic preview's placeholder is no record and passes), else the
// window fails with the check's code before anything is searched or sent.
// `audio` tells whether the road carries sound: a signal source with audio
// attached, or one whose output is AUDIO. The records read are kept in
// `cache` for the source's own audio test.
TVKRESULT CheckMDeviceRoad(const std::list<WND_SPATH_NODE> &hops, ResourceCache &cache, CTVKResourceMgr &resources,
                           bool &audio)
{
    RoadSourceCheck check;
    std::list<WallRoadSource> sources;
    const TVKRESULT r = CheckRoadSources(check, hops, sources, resources);
    for (auto &[id, record] : check.cache)
        cache.emplace(id, record);
    audio = check.audio;
    if (ResultFailed(r))
        for (const auto &s : RoadSources(hops))
            if (EqualsNoCase(s.id, kAutoPreviewSource))
                return MakeMasterResult(0);
    return r;
}

// Whether the window's source is sound of a multi-device: an audio port of
// it, or (no port) a multi-device with an audio output or input.
bool SourceIsAudio(const WallRoadSource &source, ResourceCache &cache, CTVKResourceMgr &resources)
{
    if (!cache.count(source.id))
        if (TVK_RESOURCE_PTR r = resources.FindResource(RT_MDEVICE, source.id))
            cache[source.id] = r;
    if (source.inport)
        return source.port >= 0 && IsAudioMDevicePort(cache, source.id, static_cast<uint32_t>(source.port));
    return IsAudioMDevice(cache, source.id);
}

constexpr uint32_t kAnyPort = 0xFFFFFFFFu;

// The input port the request's road asks for on its output device: the
// channel of the first hop that names both (kAnyPort when none does).
uint32_t AskedPort(const std::list<WND_SPATH_NODE> &hops)
{
    for (const auto &h : hops)
        if (!h.dest.oid.empty() && h.dest.channel != kAnyPort)
            return h.dest.channel;
    return kAnyPort;
}

} // namespace

TVKRESULT CMDeviceWall::CreateCore(const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &windows,
                                   std::list<WndOpResultTreePtr> &results, const MDeviceLink &link,
                                   MDeviceCreateContext &context, TVKMSG_LIST &messages, DelayedActions &delayed)
{
    IWallRoads &roads = WallRoads();
    CMediaServerMgr &media = CMediaServerMgr::GetInstance();
    Pass pass;
    bool anyFailed = false;
    // Windows of one group opened by this request share one group record.
    std::map<std::wstring, std::shared_ptr<SubWndInfo>> groups;
    std::map<std::wstring, std::list<PendingMember>> pending;
    // Members of a group that a later member's failure took back: they are
    // not tried again in this pass (a group opens whole or not at all), but
    // for the second try below.
    std::list<WndCreateParmInner> undone;
    // The caller's windows that close anyway (their ids leave the set as
    // this open closes them), as the caller brought them.
    std::set<uint32_t> &replaceable = context.replaceable;
    const std::set<uint32_t> brought = replaceable;
    const bool replacing = context.replacing;
    // With windows of the caller to close, a window that finds no road waits
    // for a second try (once those windows gave their roads back) instead
    // of failing at once; the search's code is kept for its answer.
    const bool secondTry = !replaceable.empty();
    std::map<const WndCreateParmInner *, TVKRESULT> waiting;

    // Takes back the openings of the group's members in this pass: their
    // roads are given back, the windows they displaced return to the list
    // with their roads, and they join the windows left over.
    auto undoGroup = [&](const std::wstring &groupId) {
        auto pit = pending.find(groupId);
        if (groupId.empty() || pit == pending.end())
            return;
        for (auto &m : pit->second) {
            DropChange(pass.opened, m.wnd);
            if (roads.Ready())
                roads.Release(m.wnd->spathroad);
            if (!m.wnd->spathroad.empty() && EqualsNoCase(m.wnd->spathroad.front().src.oid, kAutoPreviewSource))
                media.ReleaseRoadRefs(m.wnd->spathroad);
            for (const auto &d : m.displaced) {
                if (!DropChange(pass.closeFirst, d) && !DropChange(pass.closeLater, d))
                    continue;
                if (roads.Ready())
                    roads.Capture(d->spathroad);
                m_wndMgr.AddWnd(d);
                if (brought.count(d->handle))
                    replaceable.insert(d->handle);
            }
            undone.push_back(std::move(m.param));
        }
        pending.erase(pit);
        if (auto git = groups.find(groupId); git != groups.end()) {
            git->second->members.clear();
            groups.erase(git);
        }
    };

    // Every window of the list in order; with `mayWait` one that finds no
    // road stays in the list for the second try.
    auto tryWindows = [&](bool mayWait) {
        auto it = windows.begin();
        while (it != windows.end()) {
            WndCreateParmInner &p = *it;
            const std::wstring groupKey = GroupKey(p);
            auto fail = [&](TVKRESULT code) {
                MakeCreateWndOpResult(p, code, results);
                anyFailed = true;
                it = windows.erase(it);
            };
            if (p.type != WT_MDEVICE && p.type != WT_KVM) {
                fail(MakeMasterResult(kTypeNotSupported));
                continue;
            }
            if (p.spathroad.empty()) {
                fail(MakeMasterResult(kNoHops));
                continue;
            }
            if (!MayUseOutput(user, p.spathroad.front().dest.oid)) {
                fail(MakeMasterResult(kNoRight));
                continue;
            }
            std::list<WND_SPATH_NODE> hops = p.spathroad;
            if (p.type == WT_KVM) {
                // A KVM seat's hops run from the seat to the device: turn them.
                for (auto &h : hops)
                    if (h.src.type != RT_MDEVICE) {
                        std::swap(h.src, h.dest);
                        h.src.channel = 1;
                        h.dest.channel = 0xFFFFFFFFu;
                    }
            }
            ResourceCache cache;
            bool roadAudio = false;
            if (const TVKRESULT checked = CheckMDeviceRoad(hops, cache, Resources(), roadAudio);
                ResultFailed(checked)) {
                fail(checked);
                continue;
            }
            // The first source in id order; the targets are the hops' outputs.
            std::list<WallRoadSource> sources = RoadSources(hops);
            if (sources.size() > 1) {
                auto first =
                    std::min_element(sources.begin(), sources.end(),
                                     [](const WallRoadSource &a, const WallRoadSource &b) { return a.id < b.id; });
                sources = {*first};
            }
            std::set<std::wstring> targets;
            for (const auto &h : hops)
                if (!h.dest.oid.empty())
                    targets.insert(h.dest.oid);
            bool disabled = false;
            for (const auto &s : sources)
                disabled = disabled || IsDisabled(s.id);
            for (const auto &t : targets)
                disabled = disabled || IsDisabled(t);
            if (disabled) {
                fail(MakeMasterResult(kDisabled));
                continue;
            }
            // Sound of a multi-device needs a road that carries sound.
            if (!sources.empty() && SourceIsAudio(sources.front(), cache, Resources()) && !roadAudio) {
                fail(MakeMasterResult(kLeftOver));
                continue;
            }
            if (!roads.Ready()) {
                fail(MakeMasterResult(kFinderOff));
                continue;
            }
            if (sources.empty()) {
                fail(MakeMasterResult(kNoSource));
                continue;
            }
            const WallRoadSource &source = sources.front();
            const bool preview = EqualsNoCase(source.id, kAutoPreviewSource);
            // A window asked for on one channel of one device (a drop on that
            // channel) ends there when a road to that input port exists; else,
            // and for a window naming no channel, the finder picks the port.
            const uint32_t askedPort =
                preview || p.type != WT_MDEVICE || targets.size() != 1 ? kAnyPort : AskedPort(hops);
            auto search = [&](std::list<WND_SPATH_NODE> &out) {
                if (askedPort != kAnyPort) {
                    std::list<WND_SPATH_NODE> atPort;
                    if (!ResultFailed(roads.FindToInport(source, *targets.begin(), askedPort, atPort)) &&
                        !atPort.empty()) {
                        out = std::move(atPort);
                        return MakeMasterResult(0);
                    }
                }
                return roads.Find(sources, targets, out);
            };
            // The window that holds what the new one needs, and the windows the
            // new one replaces outright (closed before the openings).
            WndPtr holder;
            std::list<WndPtr> replaced;
            auto replace = [&](const std::function<bool(const INNER_TVK_WINDOW &)> &match) {
                std::list<WndPtr> hit;
                for (const auto &w : m_wndMgr.Windows())
                    if (match(*w))
                        hit.push_back(w);
                for (const auto &w : hit) {
                    if (roads.Ready())
                        roads.Release(w->spathroad);
                    m_wndMgr.RemoveWnd(w->handle);
                    replaced.push_back(w);
                }
            };
            // A replace takes the window it names off first: its road is free
            // for the search, it closes before the opening, and the new window
            // takes its id. A window the user does not outrank stays, for the
            // holder's check below.
            if (replacing && p.handle >= 0)
                replace([&](const INNER_TVK_WINDOW &w) {
                    return w.handle == static_cast<uint32_t>(p.handle) &&
                           static_cast<uint32_t>(user.priority) >= w.priority;
                });
            std::list<WND_SPATH_NODE> road;
            TVKRESULT found = search(road);
            if (ResultFailed(found)) {
                if (!preview)
                    holder = source.inport ? m_wndMgr.FindWndByEndpoint(source.id, source.port, p.type)
                                           : m_wndMgr.FindWndByDevice(source.id, p.type);
            } else if (preview) {
                found = media.AllocMediaServer(road);
            } else if (!road.empty()) {
                const WND_SPATH_PORT &in = road.front().src;
                const WND_SPATH_PORT &out = road.front().dest;
                bool is4K = false;
                if (IsProcKvm(out.channeloutput, &is4K) && FromSavedMode(p) && in.type == RT_MDEVICE) {
                    // A KVM seat recalled from a mode takes its seat back from
                    // every window that seat feeds.
                    replace([&](const INNER_TVK_WINDOW &w) {
                        for (const auto &h : w.spathroad)
                            if (EqualsNoCase(h.src.oid, in.oid) && h.src.channel == in.channel)
                                return true;
                        return false;
                    });
                }
                if (out.channeloutput == kOutMultiAudio) {
                    // An M-AUDIO output mixes the sound of several windows: it
                    // has no holder; a replace takes the windows on that output.
                    if (replacing)
                        replace([&](const INNER_TVK_WINDOW &w) {
                            for (const auto &h : w.spathroad)
                                if (h.dest.oid == out.oid && h.dest.channel == out.channel)
                                    return true;
                            return false;
                        });
                } else {
                    holder = m_wndMgr.FindWndByEndpoint(out.oid, static_cast<int32_t>(out.channel), p.type);
                }
            }
            // The windows taken out for this one go back as they were when it
            // does not open.
            auto putBackReplaced = [&] {
                for (const auto &r : replaced) {
                    roads.Capture(r->spathroad);
                    m_wndMgr.AddWnd(r);
                }
            };
            std::list<WndPtr> displaced;
            if (holder) {
                // Priorities compare unsigned: -1 outranks everyone.
                if (static_cast<uint32_t>(user.priority) < holder->priority) {
                    putBackReplaced();
                    fail(MakeMasterResult(kOutranked));
                    break; // the windows after it are left over
                }
                if (holder->subWndInfo) {
                    for (uint32_t id : holder->subWndInfo->members)
                        if (WndPtr member = m_wndMgr.FindWnd(id))
                            displaced.push_back(member);
                } else {
                    displaced.push_back(holder);
                }
                for (const auto &d : displaced)
                    roads.Release(d->spathroad);
            }
            bool retried = false;
            if (ResultFailed(found) && !preview) {
                retried = true;
                road.clear();
                found = search(road);
            }
            if (!ResultFailed(found) && !preview)
                found = roads.Capture(road);
            if (ResultFailed(found)) {
                // Everything back as it was, and the members of its group opened
                // before it are taken back. A window of the caller's does not
                // come back: it closes anyway, after the openings.
                for (const auto &d : displaced) {
                    if (replaceable.erase(d->handle)) {
                        m_wndMgr.RemoveWnd(d->handle);
                        pass.closeLater.push_back(MakeCloseChange(d));
                    } else {
                        roads.Capture(d->spathroad);
                    }
                }
                for (const auto &r : replaced) {
                    if (replaceable.erase(r->handle)) {
                        pass.closeLater.push_back(MakeCloseChange(r));
                    } else {
                        roads.Capture(r->spathroad);
                        m_wndMgr.AddWnd(r);
                    }
                }
                undoGroup(groupKey);
                p.steps.push_back({found});
                if (mayWait) {
                    waiting[&p] = found;
                    ++it;
                    continue;
                }
                fail(found);
                continue;
            }
            if (preview) {
                roads.Capture(road);
                media.AddRoadRefs(road);
            }

            auto wnd = std::make_shared<INNER_TVK_WINDOW>();
            InitWndFromCreateParam(p, *wnd);
            wnd->spathroad = road;
            if (p.handle >= 0 && !m_wndMgr.FindWnd(static_cast<uint32_t>(p.handle))) {
                wnd->handle = static_cast<uint32_t>(p.handle);
                CWndIDGenerator::GetInstance().MultiDevicePool().Hold(wnd->handle);
            } else {
                do
                    wnd->handle = AllocMultiDeviceWndID();
                while (m_wndMgr.FindWnd(wnd->handle));
            }
            wnd->deviceWndId = static_cast<int32_t>(AllocDeviceWndID());
            if (!groupKey.empty()) {
                auto &info = groups[groupKey];
                if (!info) {
                    // The halves of a split window share the record of the split.
                    info = p.groupid.empty() ? p.subWndInfo : std::make_shared<SubWndInfo>();
                    if (!p.groupid.empty())
                        info->rect = p.rect;
                }
                info->members.push_back(wnd->handle);
                wnd->subWndInfo = info;
            }
            MDeviceChange change;
            change.wnd = wnd;
            change.tree = std::make_unique<WndOpResultTree>();
            change.tree->status = MakeMasterResult(0);
            change.tree->handle = wnd->handle;
            change.tree->index = p.index;
            pass.opened.push_back(std::move(change));
            for (const auto &r : replaced) {
                replaceable.erase(r->handle);
                pass.closeFirst.push_back(MakeCloseChange(r));
            }
            for (const auto &d : displaced) {
                m_wndMgr.RemoveWnd(d->handle);
                replaceable.erase(d->handle);
                (retried ? pass.closeFirst : pass.closeLater)
                    .push_back(MakeCloseChange(d, retried && SkipsProcessorClose(*d)));
            }
            if (!groupKey.empty()) {
                PendingMember m{std::move(p), wnd, std::move(displaced)};
                m.displaced.splice(m.displaced.end(), replaced);
                pending[groupKey].push_back(std::move(m));
            }
            it = windows.erase(it);
        }
        windows.splice(windows.end(), undone);
    };

    tryWindows(secondTry);
    if (secondTry && !windows.empty()) {
        // Windows are left: the caller's windows this user may close (his
        // rights on their output, not locked) close first, their roads
        // given back, and the windows left are tried once more.
        std::list<WndPtr> further;
        for (const auto &w : m_wndMgr.Windows())
            if (replaceable.count(w->handle) && MayCloseWnd(user, *w) && !IsProtectedWnd(*w))
                further.push_back(w);
        if (!further.empty()) {
            for (const auto &w : further) {
                if (roads.Ready())
                    roads.Release(w->spathroad);
                m_wndMgr.RemoveWnd(w->handle);
                replaceable.erase(w->handle);
                pass.closeFirst.push_back(MakeCloseChange(w));
            }
            waiting.clear();
            tryWindows(false);
        }
    }
    // What is left was never tried, or waited in vain for its second try.
    for (auto &p : windows) {
        auto w = waiting.find(&p);
        MakeCreateWndOpResult(p, w != waiting.end() ? w->second : MakeMasterResult(kLeftOver), results);
        anyFailed = true;
    }
    windows.clear();
    std::list<WndOpResultTreePtr> *closedResults = context.closedResults;
    const size_t closedBefore = closedResults ? closedResults->size() : 0;
    ExecutePass(&user, pass, results, link, messages, delayed, closedResults);
    for (const auto &t : results)
        anyFailed = anyFailed || ResultFailed(t->status);
    if (closedResults)
        for (auto c = std::next(closedResults->begin(), static_cast<std::ptrdiff_t>(closedBefore));
             c != closedResults->end(); ++c)
            anyFailed = anyFailed || ResultFailed((*c)->status);
    return MakeMasterResult(anyFailed ? 1 : 0);
}

void CMDeviceWall::ExecutePass(const INNER_ONLINE_USER_RESOURCE *user, Pass &pass,
                               std::list<WndOpResultTreePtr> &results, const MDeviceLink &link, TVKMSG_LIST &messages,
                               DelayedActions &delayed, std::list<WndOpResultTreePtr> *closedResults)
{
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    CDeviceControllerMgr &controllers = Controllers();
    auto closeOnProcessor = [&](MDeviceChange &c) {
        if (c.skipProcessorClose)
            c.skipProcessorClose = false;
        else
            CloseMDeviceWndOnProcessor(*c.wnd, c.tree.get());
    };
    // What each road drives, worked out once per window.
    std::map<const INNER_TVK_WINDOW *, MDeviceRoadDevices> devices;
    auto devicesOf = [&](const INNER_TVK_WINDOW &w) -> const MDeviceRoadDevices & {
        auto it = devices.find(&w);
        if (it == devices.end())
            it = devices.emplace(&w, CollectRoadDevices(w.spathroad)).first;
        return it->second;
    };

    // The controlled devices of the new roads switch first; they say how
    // long that takes, and the pass waits once for the slowest.
    uint32_t delayMs = 0;
    {
        CtrlBatch *batch = controllers.BeginBatch();
        for (auto &o : pass.opened)
            delayMs = std::max(delayMs, SwitchControlledDevices(devicesOf(*o.wnd), batch, o.tree->statustree));
        controllers.EndBatch(batch);
    }
    if (delayMs > 0) {
        if (m_switchWait)
            m_switchWait(delayMs);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    }

    // Displaced windows give their devices back and close, then the new
    // ones switch their matrices and open, in one batch.
    CtrlBatch *batch = controllers.BeginBatch();
    processors.BeginBatch();
    // A closing window's linked sources are looked up before its processor
    // lets it go, so the link holds their records; the inputs it bound
    // behind a marking box are given back.
    auto giveBackInputs = [&](MDeviceChange &c) {
        if (MDeviceWndProcessor(c.wnd->spathroad).empty())
            return;
        Resources().PreloadLinkResources(c.wnd->spathroad);
        ReleaseBoundInports(*c.wnd);
    };
    for (auto &c : pass.closeFirst) {
        ReleaseRoadDevices(devicesOf(*c.wnd), c.tree->statustree, batch);
        giveBackInputs(c);
        closeOnProcessor(c);
    }
    for (auto &o : pass.opened) {
        INNER_TVK_WINDOW &w = *o.wnd;
        SwitchMatrices(devicesOf(w), o.tree->statustree, batch);
        OpenOnProcessors(w, *o.tree, link);
    }
    processors.EndBatch(0, 1);
    controllers.EndBatch(batch);

    // Openings a processor refused are undone.
    std::list<MDeviceChange> succeeded;
    std::list<MDeviceChange> failed;
    for (auto &o : pass.opened)
        (IsWndOpSuccess(*o.tree, true) ? succeeded : failed).push_back(std::move(o));
    pass.opened.clear();
    IWallRoads &roads = WallRoads();
    if (!failed.empty()) {
        processors.BeginBatch();
        for (auto &f : failed) {
            if (roads.Ready())
                roads.Release(f.wnd->spathroad);
            if (!f.wnd->spathroad.empty() && EqualsNoCase(f.wnd->spathroad.front().src.oid, kAutoPreviewSource))
                CMediaServerMgr::GetInstance().ReleaseRoadRefs(f.wnd->spathroad);
            std::list<OpStatTree> scratch;
            ReleaseRoadDevices(devicesOf(*f.wnd), scratch, nullptr);
            CloseMDeviceWndOnProcessor(*f.wnd, nullptr);
            // A window refused in a sub-screen looks up its linked records
            // again, so the link keeps what its road still names.
            if (ShowsInSubScreen(*f.wnd))
                Resources().PreloadLinkResources(f.wnd->spathroad);
            if (auto &info = f.wnd->subWndInfo)
                info->members.erase(std::remove(info->members.begin(), info->members.end(), f.wnd->handle),
                                    info->members.end());
        }
        processors.EndBatch(0, 1);
    }
    if (!pass.closeLater.empty()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kCloseLaterDelayMs));
        CtrlBatch *later = controllers.BeginBatch();
        processors.BeginBatch();
        for (auto &c : pass.closeLater) {
            giveBackInputs(c);
            closeOnProcessor(c);
            ReleaseRoadDevices(devicesOf(*c.wnd), c.tree->statustree, later);
        }
        processors.EndBatch(0, 1);
        controllers.EndBatch(later);
    }

    // Closed windows leave for good; a window a processor kept comes back.
    auto settleClose = [&](MDeviceChange &c) {
        if (Failed(*c.tree) && !IsWndOpSuccess(*c.tree, true)) {
            c.tree->status = MakeMasterResult(1);
            m_wndMgr.AddWnd(c.wnd);
        } else {
            c.tree->status = MakeMasterResult(0);
            AddCloseWndMsg(*c.wnd, false, WallId(), messages);
            ReleaseWndIds(*c.wnd, CWndIDGenerator::GetInstance().MultiDevicePool());
            if (!c.wnd->spathroad.empty() && EqualsNoCase(c.wnd->spathroad.front().src.oid, kAutoPreviewSource))
                CMediaServerMgr::GetInstance().ReleaseRoadRefs(c.wnd->spathroad);
            DropMDeviceLink(*this, WallRegistry(), c.wnd->handle, &delayed);
        }
        (closedResults ? *closedResults : results).push_back(std::move(c.tree));
    };
    for (auto &c : pass.closeFirst)
        settleClose(c);
    for (auto &c : pass.closeLater)
        settleClose(c);
    pass.closeFirst.clear();
    pass.closeLater.clear();

    for (auto &o : succeeded) {
        INNER_TVK_WINDOW &w = *o.wnd;
        if (user) {
            w.priority = static_cast<uint32_t>(user->priority);
            w.user = user->name;
            w.ip = user->client;
            w.UserAgent = user->UserAgent;
            w.ownerSession = user->session;
            if (w.kvmId == -1)
                w.kvmId = static_cast<int32_t>(user->kvmID);
        }
        if (!link.wallId.empty() && !w.spathroad.empty())
            SetLink(w.handle, w.spathroad.front().dest.oid, link);
        if (!IsHiddenSubWnd(w))
            messages.push_back(NewOpenWndMsg(w, WallId()));
        m_wndMgr.AddWnd(o.wnd);
        o.tree->status = MakeMasterResult(0);
        o.tree->window = MakeSharedWndCopy(w);
        results.push_back(std::move(o.tree));
    }
    for (auto &f : failed) {
        if (!ResultFailed(f.tree->status))
            f.tree->status = MakeMasterResult(1);
        f.tree->window = MakeSharedWndCopy(*f.wnd);
        results.push_back(std::move(f.tree));
    }
}

TVKRESULT CMDeviceWall::ReplaceWnd(const INNER_ONLINE_USER_RESOURCE &user, std::list<INNER_REPLACED_WND_PARAM> &request,
                                   std::list<WndOpResultTreePtr> &results)
{
    if (request.empty())
        return MakeMasterResult(1);
    std::list<WndCreateParmInner> params;
    {
        std::shared_lock wndLock(m_wndMgr.Lock());
        uint32_t index = 0;
        for (auto it = request.begin(); it != request.end();) {
            const INNER_REPLACED_WND_PARAM &entry = *it;
            WndPtr old = entry.handle >= 0 ? m_wndMgr.FindWnd(static_cast<uint32_t>(entry.handle)) : nullptr;
            // A window of another system (none of ours, its output a linked
            // device) stays in the request for the inter-system link.
            if (!old && !entry.spathroad.empty() && IsLinkedId(entry.spathroad.front().dest.oid)) {
                ++it;
                continue;
            }
            // Built in place: a moved parameter keeps only some of its fields
            // (the desktop mode would be lost).
            WndCreateParmInner &p = params.emplace_back();
            p.index = index++;
            p.type = entry.type;
            p.spathroad = entry.spathroad;
            it = request.erase(it);
            if (old) {
                p.handle = static_cast<int32_t>(old->handle);
                p.groupid = old->groupid;
                p.modeId = old->mode;
                p.style = old->style;
                p.rect = old->rect;
                p.WallDesktopmode = old->WallDesktopmode;
                if (p.type == WT_NONE)
                    p.type = old->type;
            } else {
                const bool hasSource = !p.spathroad.empty() && !p.spathroad.front().src.oid.empty();
                const bool hasOutput = !p.spathroad.empty() && !p.spathroad.front().dest.oid.empty();
                if (!hasSource || !hasOutput)
                    params.pop_back(); // nothing to replace and nothing to open
            }
        }
    }
    if (params.empty())
        return MakeMasterResult(0);
    // The new window displaces the old one on its output.
    MDeviceCreateContext context;
    context.replacing = true;
    return CreateWnds(user, params, results, {}, context, false);
}

} // namespace qsv
