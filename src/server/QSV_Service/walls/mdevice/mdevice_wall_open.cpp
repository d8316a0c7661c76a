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
#include <QSV_Processors/ProcessorBatch.h>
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
        if (ResultFailed(d.status) && d.status != devctl::kNoReleaseCommand)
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

// One creation request's walk over its windows, the finder's and the list's
// locks held: each window checked, its road found and taken, the windows
// it takes its place from noted in the pass; then the device pass.
class CMDeviceWall::Opener {
public:
    Opener(CMDeviceWall &wall, const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &windows,
           std::list<WndOpResultTreePtr> &results, MDeviceCreateContext &context)
        : m_wall(wall), m_user(user), m_windows(windows), m_results(results), m_context(context),
          m_replaceable(context.replaceable), m_brought(context.replaceable), m_roads(WallRoads()),
          m_media(CMediaServerMgr::GetInstance()),
          // With windows of the caller to close, a window that finds no road
          // waits for a second try (once those windows gave their roads back)
          // instead of failing at once; the search's code is kept for its
          // answer.
          m_secondTry(!context.replaceable.empty())
    {
    }

    TVKRESULT Run(const MDeviceLink &link, TVKMSG_LIST &messages, DelayedActions &delayed);

private:
    using WndIt = std::list<WndCreateParmInner>::iterator;
    // What a window's checks leave for its road search.
    struct Request {
        std::list<WND_SPATH_NODE> hops;
        std::list<WallRoadSource> sources; // the first source in id order
        std::set<std::wstring> targets;    // the hops' outputs
        bool preview = false;
        uint32_t askedPort = kAnyPort;
        ResourceCache cache;
        bool roadAudio = false;
    };
    // The windows a new one takes its outputs from.
    struct Taken {
        WndPtr holder;               // the window that holds what the new one needs
        std::list<WndPtr> replaced;  // replaced outright: closed before the openings
        std::list<WndPtr> displaced; // the holder, or its group's members
    };

    void TryWindows(bool mayWait);
    // False when the windows after this one are left over.
    bool TryWindow(WndIt &it, bool mayWait);
    void Fail(WndIt &it, TVKRESULT code);
    TVKRESULT Check(WndCreateParmInner &p, Request &req);
    TVKRESULT Search(const Request &req, std::list<WND_SPATH_NODE> &out);
    void FindTaken(const WndCreateParmInner &p, const Request &req, TVKRESULT &found, std::list<WND_SPATH_NODE> &road,
                   Taken &taken);
    void Replace(const std::function<bool(const INNER_TVK_WINDOW &)> &match, Taken &taken);
    void PutBackReplaced(const Taken &taken);
    void Displace(Taken &taken);
    void GiveBackTaken(const Taken &taken);
    void AddOpened(WndCreateParmInner &p, const std::wstring &groupKey, const std::list<WND_SPATH_NODE> &road,
                   Taken &taken, bool retried);
    void UndoGroup(const std::wstring &groupId);
    void TryAgainAfterClosing();
    void FailLeftOver();

    CMDeviceWall &m_wall;
    const INNER_ONLINE_USER_RESOURCE &m_user;
    std::list<WndCreateParmInner> &m_windows;
    std::list<WndOpResultTreePtr> &m_results;
    MDeviceCreateContext &m_context;
    // The caller's windows that close anyway (their ids leave the set as
    // this open closes them), as the caller brought them.
    std::set<uint32_t> &m_replaceable;
    const std::set<uint32_t> m_brought;
    IWallRoads &m_roads;
    CMediaServerMgr &m_media;
    const bool m_secondTry;
    Pass m_pass;
    bool m_anyFailed = false;
    // Windows of one group opened by this request share one group record.
    std::map<std::wstring, std::shared_ptr<SubWndInfo>> m_groups;
    std::map<std::wstring, std::list<PendingMember>> m_pending;
    // Members of a group that a later member's failure took back: they are
    // not tried again in this pass (a group opens whole or not at all), but
    // for the second try.
    std::list<WndCreateParmInner> m_undone;
    std::map<const WndCreateParmInner *, TVKRESULT> m_waiting;
};

TVKRESULT CMDeviceWall::CreateCore(const INNER_ONLINE_USER_RESOURCE &user, std::list<WndCreateParmInner> &windows,
                                   std::list<WndOpResultTreePtr> &results, const MDeviceLink &link,
                                   MDeviceCreateContext &context, TVKMSG_LIST &messages, DelayedActions &delayed)
{
    Opener opener(*this, user, windows, results, context);
    return opener.Run(link, messages, delayed);
}

TVKRESULT CMDeviceWall::Opener::Run(const MDeviceLink &link, TVKMSG_LIST &messages, DelayedActions &delayed)
{
    TryWindows(m_secondTry);
    if (m_secondTry && !m_windows.empty())
        TryAgainAfterClosing();
    FailLeftOver();
    std::list<WndOpResultTreePtr> *closedResults = m_context.closedResults;
    const size_t closedBefore = closedResults ? closedResults->size() : 0;
    m_wall.ExecutePass(&m_user, m_pass, m_results, link, messages, delayed, closedResults);
    for (const auto &t : m_results)
        m_anyFailed = m_anyFailed || ResultFailed(t->status);
    if (closedResults)
        for (auto c = std::next(closedResults->begin(), static_cast<std::ptrdiff_t>(closedBefore));
             c != closedResults->end(); ++c)
            m_anyFailed = m_anyFailed || ResultFailed((*c)->status);
    return MakeMasterResult(m_anyFailed ? 1 : 0);
}

// Every window of the list in order; with `mayWait` one that finds no road
// stays in the list for the second try.
void CMDeviceWall::Opener::TryWindows(bool mayWait)
{
    auto it = m_windows.begin();
    while (it != m_windows.end())
        if (!TryWindow(it, mayWait))
            break; // the windows after it are left over
    m_windows.splice(m_windows.end(), m_undone);
}

void CMDeviceWall::Opener::Fail(WndIt &it, TVKRESULT code)
{
    MakeCreateWndOpResult(*it, code, m_results);
    m_anyFailed = true;
    it = m_windows.erase(it);
}

bool CMDeviceWall::Opener::TryWindow(WndIt &it, bool mayWait)
{
    WndCreateParmInner &p = *it;
    const std::wstring groupKey = GroupKey(p);
    Request req;
    if (const TVKRESULT checked = Check(p, req); ResultFailed(checked)) {
        Fail(it, checked);
        return true;
    }
    // A replace takes the window it names off first: its road is free for
    // the search, it closes before the opening, and the new window takes its
    // id. A window the user does not outrank stays, for the holder's check.
    Taken taken;
    if (m_context.replacing && p.handle >= 0)
        Replace(
            [&](const INNER_TVK_WINDOW &w) {
                return w.handle == static_cast<uint32_t>(p.handle) &&
                       static_cast<uint32_t>(m_user.priority) >= w.priority;
            },
            taken);
    std::list<WND_SPATH_NODE> road;
    TVKRESULT found = Search(req, road);
    FindTaken(p, req, found, road, taken);
    if (taken.holder) {
        // Priorities compare unsigned: -1 outranks everyone.
        if (static_cast<uint32_t>(m_user.priority) < taken.holder->priority) {
            PutBackReplaced(taken);
            Fail(it, MakeMasterResult(kOutranked));
            return false;
        }
        Displace(taken);
    }
    bool retried = false;
    if (ResultFailed(found) && !req.preview) {
        retried = true;
        road.clear();
        found = Search(req, road);
    }
    if (!ResultFailed(found) && !req.preview)
        found = m_roads.Capture(road);
    if (ResultFailed(found)) {
        // Everything back as it was, and the members of its group opened
        // before it are taken back.
        GiveBackTaken(taken);
        UndoGroup(groupKey);
        p.steps.push_back({found});
        if (mayWait) {
            m_waiting[&p] = found;
            ++it;
        } else {
            Fail(it, found);
        }
        return true;
    }
    if (req.preview) {
        m_roads.Capture(road);
        m_media.AddRoadRefs(road);
    }
    AddOpened(p, groupKey, road, taken, retried);
    it = m_windows.erase(it);
    return true;
}

// The checks before any search, in the order of their answers; `req` gets
// what the search needs.
TVKRESULT CMDeviceWall::Opener::Check(WndCreateParmInner &p, Request &req)
{
    if (p.type != WT_MDEVICE && p.type != WT_KVM)
        return MakeMasterResult(kTypeNotSupported);
    if (p.spathroad.empty())
        return MakeMasterResult(kNoHops);
    if (!MayUseOutput(m_user, p.spathroad.front().dest.oid))
        return MakeMasterResult(kNoRight);
    req.hops = p.spathroad;
    if (p.type == WT_KVM) {
        // A KVM seat's hops run from the seat to the device: turn them.
        for (auto &h : req.hops)
            if (h.src.type != RT_MDEVICE) {
                std::swap(h.src, h.dest);
                h.src.channel = 1;
                h.dest.channel = 0xFFFFFFFFu;
            }
    }
    if (const TVKRESULT checked = CheckMDeviceRoad(req.hops, req.cache, m_wall.Resources(), req.roadAudio);
        ResultFailed(checked))
        return checked;
    req.sources = RoadSources(req.hops);
    if (req.sources.size() > 1) {
        auto first = std::min_element(req.sources.begin(), req.sources.end(),
                                      [](const WallRoadSource &a, const WallRoadSource &b) { return a.id < b.id; });
        req.sources = {*first};
    }
    for (const auto &h : req.hops)
        if (!h.dest.oid.empty())
            req.targets.insert(h.dest.oid);
    bool disabled = false;
    for (const auto &s : req.sources)
        disabled = disabled || m_wall.IsDisabled(s.id);
    for (const auto &t : req.targets)
        disabled = disabled || m_wall.IsDisabled(t);
    if (disabled)
        return MakeMasterResult(kDisabled);
    // Sound of a multi-device needs a road that carries sound.
    if (!req.sources.empty() && SourceIsAudio(req.sources.front(), req.cache, m_wall.Resources()) && !req.roadAudio)
        return MakeMasterResult(kLeftOver);
    if (!m_roads.Ready())
        return MakeMasterResult(kFinderOff);
    if (req.sources.empty())
        return MakeMasterResult(kNoSource);
    req.preview = EqualsNoCase(req.sources.front().id, kAutoPreviewSource);
    // A window asked for on one channel of one device (a drop on that
    // channel) ends there when a road to that input port exists; else, and
    // for a window naming no channel, the finder picks the port.
    req.askedPort = req.preview || p.type != WT_MDEVICE || req.targets.size() != 1 ? kAnyPort : AskedPort(req.hops);
    return MakeMasterResult(0);
}

TVKRESULT CMDeviceWall::Opener::Search(const Request &req, std::list<WND_SPATH_NODE> &out)
{
    if (req.askedPort != kAnyPort) {
        std::list<WND_SPATH_NODE> atPort;
        if (!ResultFailed(m_roads.FindToInport(req.sources.front(), *req.targets.begin(), req.askedPort, atPort)) &&
            !atPort.empty()) {
            out = std::move(atPort);
            return MakeMasterResult(0);
        }
    }
    return m_roads.Find(req.sources, req.targets, out);
}

// Takes the windows `match` names out of the list and off their roads.
void CMDeviceWall::Opener::Replace(const std::function<bool(const INNER_TVK_WINDOW &)> &match, Taken &taken)
{
    std::list<WndPtr> hit;
    for (const auto &w : m_wall.m_wndMgr.Windows())
        if (match(*w))
            hit.push_back(w);
    for (const auto &w : hit) {
        if (m_roads.Ready())
            m_roads.Release(w->spathroad);
        m_wall.m_wndMgr.RemoveWnd(w->handle);
        taken.replaced.push_back(w);
    }
}

// The window that holds what the new one needs, and the windows the new one
// replaces outright; a preview's road takes its media server here.
void CMDeviceWall::Opener::FindTaken(const WndCreateParmInner &p, const Request &req, TVKRESULT &found,
                                     std::list<WND_SPATH_NODE> &road, Taken &taken)
{
    const WallRoadSource &source = req.sources.front();
    if (ResultFailed(found)) {
        if (!req.preview)
            taken.holder = source.inport ? m_wall.m_wndMgr.FindWndByEndpoint(source.id, source.port, p.type)
                                         : m_wall.m_wndMgr.FindWndByDevice(source.id, p.type);
        return;
    }
    if (req.preview) {
        found = m_media.AllocMediaServer(road);
        return;
    }
    if (road.empty())
        return;
    const WND_SPATH_PORT &in = road.front().src;
    const WND_SPATH_PORT &out = road.front().dest;
    bool is4K = false;
    if (IsProcKvm(out.channeloutput, &is4K) && FromSavedMode(p) && in.type == RT_MDEVICE) {
        // A KVM seat recalled from a mode takes its seat back from every
        // window that seat feeds.
        Replace(
            [&](const INNER_TVK_WINDOW &w) {
                for (const auto &h : w.spathroad)
                    if (EqualsNoCase(h.src.oid, in.oid) && h.src.channel == in.channel)
                        return true;
                return false;
            },
            taken);
    }
    if (out.channeloutput == kOutMultiAudio) {
        // An M-AUDIO output mixes the sound of several windows: it has no
        // holder; a replace takes the windows on that output.
        if (m_context.replacing)
            Replace(
                [&](const INNER_TVK_WINDOW &w) {
                    for (const auto &h : w.spathroad)
                        if (h.dest.oid == out.oid && h.dest.channel == out.channel)
                            return true;
                    return false;
                },
                taken);
    } else {
        taken.holder = m_wall.m_wndMgr.FindWndByEndpoint(out.oid, static_cast<int32_t>(out.channel), p.type);
    }
}

// The windows taken out for the new one go back as they were when it does
// not open.
void CMDeviceWall::Opener::PutBackReplaced(const Taken &taken)
{
    for (const auto &r : taken.replaced) {
        m_roads.Capture(r->spathroad);
        m_wall.m_wndMgr.AddWnd(r);
    }
}

// The holder (a group's holder with every member) gives its roads back.
void CMDeviceWall::Opener::Displace(Taken &taken)
{
    const WndPtr &holder = taken.holder;
    if (holder->subWndInfo) {
        for (uint32_t id : holder->subWndInfo->members)
            if (WndPtr member = m_wall.m_wndMgr.FindWnd(id))
                taken.displaced.push_back(member);
    } else {
        taken.displaced.push_back(holder);
    }
    for (const auto &d : taken.displaced)
        m_roads.Release(d->spathroad);
}

// A window that found no road gives back what it took; a window of the
// caller's does not come back: it closes anyway, after the openings.
void CMDeviceWall::Opener::GiveBackTaken(const Taken &taken)
{
    for (const auto &d : taken.displaced) {
        if (m_replaceable.erase(d->handle)) {
            m_wall.m_wndMgr.RemoveWnd(d->handle);
            m_pass.closeLater.push_back(MakeCloseChange(d));
        } else {
            m_roads.Capture(d->spathroad);
        }
    }
    for (const auto &r : taken.replaced) {
        if (m_replaceable.erase(r->handle)) {
            m_pass.closeLater.push_back(MakeCloseChange(r));
        } else {
            m_roads.Capture(r->spathroad);
            m_wall.m_wndMgr.AddWnd(r);
        }
    }
}

// The new window joins the pass with its id, its group's record and the
// closes of the windows it takes its place from.
void CMDeviceWall::Opener::AddOpened(WndCreateParmInner &p, const std::wstring &groupKey,
                                     const std::list<WND_SPATH_NODE> &road, Taken &taken, bool retried)
{
    CWallWndMgr &wnds = m_wall.m_wndMgr;
    auto wnd = std::make_shared<INNER_TVK_WINDOW>();
    InitWndFromCreateParam(p, *wnd);
    wnd->spathroad = road;
    if (p.handle >= 0 && !wnds.FindWnd(static_cast<uint32_t>(p.handle))) {
        wnd->handle = static_cast<uint32_t>(p.handle);
        CWndIDGenerator::GetInstance().MultiDevicePool().Hold(wnd->handle);
    } else {
        do
            wnd->handle = AllocMultiDeviceWndID();
        while (wnds.FindWnd(wnd->handle));
    }
    wnd->deviceWndId = static_cast<int32_t>(AllocDeviceWndID());
    if (!groupKey.empty()) {
        auto &info = m_groups[groupKey];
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
    m_pass.opened.push_back(std::move(change));
    for (const auto &r : taken.replaced) {
        m_replaceable.erase(r->handle);
        m_pass.closeFirst.push_back(MakeCloseChange(r));
    }
    for (const auto &d : taken.displaced) {
        wnds.RemoveWnd(d->handle);
        m_replaceable.erase(d->handle);
        (retried ? m_pass.closeFirst : m_pass.closeLater)
            .push_back(MakeCloseChange(d, retried && SkipsProcessorClose(*d)));
    }
    if (!groupKey.empty()) {
        PendingMember m{std::move(p), wnd, std::move(taken.displaced)};
        m.displaced.splice(m.displaced.end(), taken.replaced);
        m_pending[groupKey].push_back(std::move(m));
    }
}

// Takes back the openings of the group's members in this pass: their roads
// are given back, the windows they displaced return to the list with their
// roads, and they join the windows left over.
void CMDeviceWall::Opener::UndoGroup(const std::wstring &groupId)
{
    auto pit = m_pending.find(groupId);
    if (groupId.empty() || pit == m_pending.end())
        return;
    for (auto &m : pit->second) {
        DropChange(m_pass.opened, m.wnd);
        if (m_roads.Ready())
            m_roads.Release(m.wnd->spathroad);
        if (!m.wnd->spathroad.empty() && EqualsNoCase(m.wnd->spathroad.front().src.oid, kAutoPreviewSource))
            m_media.ReleaseRoadRefs(m.wnd->spathroad);
        for (const auto &d : m.displaced) {
            if (!DropChange(m_pass.closeFirst, d) && !DropChange(m_pass.closeLater, d))
                continue;
            if (m_roads.Ready())
                m_roads.Capture(d->spathroad);
            m_wall.m_wndMgr.AddWnd(d);
            if (m_brought.count(d->handle))
                m_replaceable.insert(d->handle);
        }
        m_undone.push_back(std::move(m.param));
    }
    m_pending.erase(pit);
    if (auto git = m_groups.find(groupId); git != m_groups.end()) {
        git->second->members.clear();
        m_groups.erase(git);
    }
}

// Windows are left: the caller's windows this user may close (his rights on
// their output, not locked) close first, their roads given back, and the
// windows left are tried once more.
void CMDeviceWall::Opener::TryAgainAfterClosing()
{
    std::list<WndPtr> further;
    for (const auto &w : m_wall.m_wndMgr.Windows())
        if (m_replaceable.count(w->handle) && m_wall.MayCloseWnd(m_user, *w) && !IsProtectedWnd(*w))
            further.push_back(w);
    if (further.empty())
        return;
    for (const auto &w : further) {
        if (m_roads.Ready())
            m_roads.Release(w->spathroad);
        m_wall.m_wndMgr.RemoveWnd(w->handle);
        m_replaceable.erase(w->handle);
        m_pass.closeFirst.push_back(MakeCloseChange(w));
    }
    m_waiting.clear();
    TryWindows(false);
}

// What is left was never tried, or waited in vain for its second try.
void CMDeviceWall::Opener::FailLeftOver()
{
    for (auto &p : m_windows) {
        auto w = m_waiting.find(&p);
        MakeCreateWndOpResult(p, w != m_waiting.end() ? w->second : MakeMasterResult(kLeftOver), m_results);
        m_anyFailed = true;
    }
    m_windows.clear();
}

// The device side of one creation's pass, in its order: the controlled
// devices of the new roads, the displaced windows' closes and the openings
// in one batch, the undoing of the refused openings, the closes after them,
// and the answers.
class CMDeviceWall::PassRun {
public:
    PassRun(CMDeviceWall &wall, Pass &pass, const MDeviceLink &link)
        : m_wall(wall), m_pass(pass), m_link(link), m_processors(CProcessorMgr::GetInstance()),
          m_controllers(wall.Controllers())
    {
    }

    void SwitchControlled();
    void CloseFirstAndOpen();
    void UndoRefused();
    void CloseLater();
    void SettleCloses(TVKMSG_LIST &messages, DelayedActions &delayed, std::list<WndOpResultTreePtr> &closed);
    void Answer(const INNER_ONLINE_USER_RESOURCE *user, TVKMSG_LIST &messages,
                std::list<WndOpResultTreePtr> &results);

private:
    const MDeviceRoadDevices &DevicesOf(const INNER_TVK_WINDOW &w);
    void CloseOnProcessor(MDeviceChange &c);
    void GiveBackInputs(MDeviceChange &c);
    void SettleClose(MDeviceChange &c, TVKMSG_LIST &messages, DelayedActions &delayed,
                     std::list<WndOpResultTreePtr> &closed);

    CMDeviceWall &m_wall;
    Pass &m_pass;
    const MDeviceLink &m_link;
    CProcessorMgr &m_processors;
    CDeviceControllerMgr &m_controllers;
    // What each road drives, worked out once per window.
    std::map<const INNER_TVK_WINDOW *, MDeviceRoadDevices> m_devices;
    // The openings after the processors answered.
    std::list<MDeviceChange> m_succeeded;
    std::list<MDeviceChange> m_failed;
};

void CMDeviceWall::ExecutePass(const INNER_ONLINE_USER_RESOURCE *user, Pass &pass,
                               std::list<WndOpResultTreePtr> &results, const MDeviceLink &link, TVKMSG_LIST &messages,
                               DelayedActions &delayed, std::list<WndOpResultTreePtr> *closedResults)
{
    PassRun run(*this, pass, link);
    run.SwitchControlled();
    run.CloseFirstAndOpen();
    run.UndoRefused();
    run.CloseLater();
    run.SettleCloses(messages, delayed, closedResults ? *closedResults : results);
    run.Answer(user, messages, results);
}

const MDeviceRoadDevices &CMDeviceWall::PassRun::DevicesOf(const INNER_TVK_WINDOW &w)
{
    auto it = m_devices.find(&w);
    if (it == m_devices.end())
        it = m_devices.emplace(&w, CollectRoadDevices(w.spathroad)).first;
    return it->second;
}

void CMDeviceWall::PassRun::CloseOnProcessor(MDeviceChange &c)
{
    if (c.skipProcessorClose)
        c.skipProcessorClose = false;
    else
        CloseMDeviceWndOnProcessor(*c.wnd, c.tree.get());
}

// A closing window's linked sources are looked up before its processor lets
// it go, so the link holds their records; the inputs it bound behind a
// marking box are given back.
void CMDeviceWall::PassRun::GiveBackInputs(MDeviceChange &c)
{
    if (MDeviceWndProcessor(c.wnd->spathroad).empty())
        return;
    m_wall.Resources().PreloadLinkResources(c.wnd->spathroad);
    m_wall.ReleaseBoundInports(*c.wnd);
}

// The controlled devices of the new roads switch first; they say how long
// that takes, and the pass waits once for the slowest.
void CMDeviceWall::PassRun::SwitchControlled()
{
    uint32_t delayMs = 0;
    CtrlBatch *batch = m_controllers.BeginBatch();
    for (auto &o : m_pass.opened)
        delayMs = std::max(delayMs, m_wall.SwitchControlledDevices(DevicesOf(*o.wnd), batch, o.tree->statustree));
    m_controllers.EndBatch(batch);
    if (delayMs == 0)
        return;
    if (m_wall.m_switchWait)
        m_wall.m_switchWait(delayMs);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
}

// Displaced windows give their devices back and close, then the new ones
// switch their matrices and open, in one batch; the openings are sorted by
// what the processors answered.
void CMDeviceWall::PassRun::CloseFirstAndOpen()
{
    CtrlBatch *batch = m_controllers.BeginBatch();
    CProcessorBatch processorBatch(m_processors);
    for (auto &c : m_pass.closeFirst) {
        m_wall.ReleaseRoadDevices(DevicesOf(*c.wnd), c.tree->statustree, batch);
        GiveBackInputs(c);
        CloseOnProcessor(c);
    }
    for (auto &o : m_pass.opened) {
        INNER_TVK_WINDOW &w = *o.wnd;
        m_wall.SwitchMatrices(DevicesOf(w), o.tree->statustree, batch);
        m_wall.OpenOnProcessors(w, *o.tree, m_link);
    }
    // A processor whose driver lost the batch neither closed nor opened:
    // judged as one that refused (a close it lost keeps its window).
    const CProcessorBatchEnd ended = processorBatch.End(0, 1);
    for (auto &c : m_pass.closeFirst)
        ended.FoldInto(c.tree->statustree);
    for (auto &o : m_pass.opened)
        ended.FoldInto(o.tree->statustree);
    m_controllers.EndBatch(batch);
    for (auto &o : m_pass.opened)
        (IsWndOpSuccess(*o.tree, true) ? m_succeeded : m_failed).push_back(std::move(o));
    m_pass.opened.clear();
}

// Openings a processor refused are undone.
void CMDeviceWall::PassRun::UndoRefused()
{
    if (m_failed.empty())
        return;
    IWallRoads &roads = WallRoads();
    CProcessorBatch processorBatch(m_processors);
    for (auto &f : m_failed) {
        if (roads.Ready())
            roads.Release(f.wnd->spathroad);
        if (!f.wnd->spathroad.empty() && EqualsNoCase(f.wnd->spathroad.front().src.oid, kAutoPreviewSource))
            CMediaServerMgr::GetInstance().ReleaseRoadRefs(f.wnd->spathroad);
        // What the devices answer to the release joins the refused window's
        // result.
        m_wall.ReleaseRoadDevices(DevicesOf(*f.wnd), f.tree->statustree, nullptr);
        CloseMDeviceWndOnProcessor(*f.wnd, nullptr);
        // A window refused in a sub-screen looks up its linked records
        // again, so the link keeps what its road still names.
        if (m_wall.ShowsInSubScreen(*f.wnd))
            m_wall.Resources().PreloadLinkResources(f.wnd->spathroad);
        if (auto &info = f.wnd->subWndInfo)
            info->members.erase(std::remove(info->members.begin(), info->members.end(), f.wnd->handle),
                                info->members.end());
    }
    // The openings are refused already; a processor that loses this undo
    // may still show a refused window, which its answer tells.
    const CProcessorBatchEnd ended = processorBatch.End(0, 1);
    for (auto &f : m_failed)
        ended.RecordRefused(MDeviceWndProcessor(f.wnd->spathroad), f.tree->statustree);
}

// The windows displaced to be closed after the openings, after a pause.
void CMDeviceWall::PassRun::CloseLater()
{
    if (m_pass.closeLater.empty())
        return;
    std::this_thread::sleep_for(std::chrono::milliseconds(kCloseLaterDelayMs));
    CtrlBatch *later = m_controllers.BeginBatch();
    CProcessorBatch processorBatch(m_processors);
    for (auto &c : m_pass.closeLater) {
        GiveBackInputs(c);
        CloseOnProcessor(c);
        m_wall.ReleaseRoadDevices(DevicesOf(*c.wnd), c.tree->statustree, later);
    }
    // A close lost with its batch keeps its window (SettleClose).
    const CProcessorBatchEnd ended = processorBatch.End(0, 1);
    for (auto &c : m_pass.closeLater)
        ended.FoldInto(c.tree->statustree);
    m_controllers.EndBatch(later);
}

// Closed windows leave for good; a window a processor kept comes back.
void CMDeviceWall::PassRun::SettleClose(MDeviceChange &c, TVKMSG_LIST &messages, DelayedActions &delayed,
                                        std::list<WndOpResultTreePtr> &closed)
{
    if (Failed(*c.tree) && !IsWndOpSuccess(*c.tree, true)) {
        c.tree->status = MakeMasterResult(1);
        m_wall.m_wndMgr.AddWnd(c.wnd);
    } else {
        c.tree->status = MakeMasterResult(0);
        AddCloseWndMsg(*c.wnd, false, m_wall.WallId(), messages);
        ReleaseWndIds(*c.wnd, CWndIDGenerator::GetInstance().MultiDevicePool());
        if (!c.wnd->spathroad.empty() && EqualsNoCase(c.wnd->spathroad.front().src.oid, kAutoPreviewSource))
            CMediaServerMgr::GetInstance().ReleaseRoadRefs(c.wnd->spathroad);
        DropMDeviceLink(m_wall, m_wall.WallRegistry(), c.wnd->handle, &delayed);
    }
    closed.push_back(std::move(c.tree));
}

void CMDeviceWall::PassRun::SettleCloses(TVKMSG_LIST &messages, DelayedActions &delayed,
                                         std::list<WndOpResultTreePtr> &closed)
{
    for (auto &c : m_pass.closeFirst)
        SettleClose(c, messages, delayed, closed);
    for (auto &c : m_pass.closeLater)
        SettleClose(c, messages, delayed, closed);
    m_pass.closeFirst.clear();
    m_pass.closeLater.clear();
}

// The opened windows join the list with their user's marks and announce
// themselves; every opening gets its result.
void CMDeviceWall::PassRun::Answer(const INNER_ONLINE_USER_RESOURCE *user, TVKMSG_LIST &messages,
                                   std::list<WndOpResultTreePtr> &results)
{
    for (auto &o : m_succeeded) {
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
        if (!m_link.wallId.empty() && !w.spathroad.empty())
            m_wall.SetLink(w.handle, w.spathroad.front().dest.oid, m_link);
        if (!IsHiddenSubWnd(w))
            messages.push_back(NewOpenWndMsg(w, m_wall.WallId()));
        m_wall.m_wndMgr.AddWnd(o.wnd);
        o.tree->status = MakeMasterResult(0);
        o.tree->window = MakeSharedWndCopy(w);
        results.push_back(std::move(o.tree));
    }
    for (auto &f : m_failed) {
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
