// CWall: replacing the signal of open windows. Where every processor of a
// window is fed an IP stream and can exchange it, the window keeps its
// processor windows and only its input changes (in place): at once with
// "MATRIX_REPLACED", "IpVideo-Prior-Replace" or an entry asking for it,
// else only when the new signal finds no road of its own. Otherwise the
// window is closed on its processors and opened again with the new road,
// under its own id, in its own place and stacking position; when the new
// signal cannot be shown the window is opened again with its old road, so
// no window is lost to a failed replace. The entry's OSD text goes to the
// processors with the new signal, and with "isAutoUpdateMode" the windows
// that came from a mode are written back into it.
#include "wall.h"

#include "multi_wall.h"
#include "sys_options.h"
#include "text_p.h"
#include "wall_mode.h"
#include "wall_roads.h"
#include "wall_wnd_polling.h"
#include "wnd_checks.h"
#include "wnd_messages.h"
#include "wnd_options.h"
#include "wnd_road_hops.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceMgr/ResourceMgr.h>

#include <mutex>
#include <shared_mutex>

namespace qsv {

namespace {

constexpr uint32_t kLocked = 0x3000;
constexpr uint32_t kNoSuchWnd = 0x3001;
constexpr uint32_t kNoRight = 0x3002;
constexpr uint32_t kImageHidden = 0x3013;
constexpr uint32_t kNotPlaced = 0x3007;
constexpr uint32_t kPreviewKind = 0x4005;
constexpr uint32_t kInPreview = 0x4006;
constexpr uint32_t kStyleUnset = 0x80000000u;
constexpr int32_t kOutIpVideo = 3;
constexpr int32_t kOutIpVideo4K = 129;

bool SameRect(const TVK_RECT &a, const TVK_RECT &b)
{
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

// The creation parameter that opens the window again: the window's own
// place, group, mode, style (without the audio bits) and id; the entry's
// road.
WndCreateParmInner ReopenParam(const INNER_TVK_WINDOW &w, const std::list<WND_SPATH_NODE> &road)
{
    WndCreateParmInner p;
    p.type = w.type;
    p.rect = w.rect;
    p.groupid = w.groupid;
    p.modeId = w.mode;
    p.paramfile = w.paramfile;
    p.style = w.style == kStyleUnset ? w.style : (w.style & ~0xe00u);
    p.WallDesktopmode = w.WallDesktopmode;
    p.mirrorId = static_cast<int32_t>(w.mirrorId);
    p.block = w.createBlock;
    p.handle = static_cast<int32_t>(w.handle);
    p.pollingWndInfo = w.pollingWndInfo;
    p.spathroad = road;
    return p;
}

bool OptionOn(CMultiWall *registry, const wchar_t *name)
{
    if (!registry)
        return false;
    auto option = std::dynamic_pointer_cast<CBoolOption>(registry->Option(name));
    return option && option->IsEnabled();
}

// Whether the input is exchanged in place before a new road is looked for:
// with "MATRIX_REPLACED", with "IpVideo-Prior-Replace", or when the entry
// asks for it. (Only a window on IP streams is replaced in place at all.)
bool InPlaceFirst(CMultiWall *registry, const INNER_REPLACED_WND_PARAM &entry)
{
    return entry.ipvideoPriorReplace || OptionOn(registry, L"MATRIX_REPLACED") ||
           OptionOn(registry, L"IpVideo-Prior-Replace");
}

// Otherwise the in-place exchange is the fall-back of a signal that finds no
// road of its own to the window's processors while the window still holds
// its inputs (typically an IP stream that can only reach the decoder the
// window already uses).
bool FreshRoadFound(const CWall &wall, const INNER_TVK_WINDOW &w, const std::list<WND_SPATH_NODE> &request)
{
    WallRect place = ToWallRect(w.rect);
    TVKRESULT placed = MakeMasterResult(kStatusOk);
    const std::map<std::wstring, std::wstring> keys = wall.WndProcessorKeys(w.type, place, placed);
    if (ResultFailed(placed) || keys.empty())
        return true; // the reopen answers for itself
    std::set<std::wstring> targets;
    for (const auto &[id, key] : keys)
        targets.insert(id);
    IWallRoads &roads = WallRoads();
    std::lock_guard finderLock(roads.Lock());
    if (!roads.Ready())
        return true;
    std::list<WND_SPATH_NODE> road;
    return !ResultFailed(roads.Find(RoadSources(request), targets, road));
}

// A window's copy as its mode stores it: the mode's own stacking and loop
// fields stay, everything a window shows comes from the replaced window.
void PutIntoMode(MODE_WINDOW &stored, const TVK_WINDOW &w)
{
    static_cast<TVK_BASE_WINDOW &>(stored) = static_cast<const TVK_BASE_WINDOW &>(w);
}

} // namespace

TVKRESULT CWall::ReplaceWnd(const INNER_ONLINE_USER_RESOURCE &user, std::list<INNER_REPLACED_WND_PARAM> &request,
                            std::list<WndOpResultTreePtr> &results, bool noMirror)
{
    // A mirror's replay (noMirror) hands nothing on and writes no mode back.
    if (!enabled || request.empty())
        return MakeMasterResult(kStatusOk);
    if (InModePreview())
        return MakeMasterResult(kInPreview);

    TVKRESULT status = MakeMasterResult(kStatusOk);
    bool refused = false;
    TVKMSG_LIST messages;
    std::list<MirrorReplaceRecord> mirrorReplaced;
    // Replaced windows that came from a mode: their old rectangle and new form.
    std::list<std::pair<TVK_RECT, std::shared_ptr<TVK_WINDOW>>> fromModes;
    {
        std::shared_lock wallLock(m_lock);
        std::unique_lock wndLock(m_wndMgr.Lock());
        for (auto &entry : request) {
            WndPtr w;
            if (entry.handle >= 0)
                w = m_wndMgr.FindWnd(static_cast<uint32_t>(entry.handle));
            else if (!entry.groupid.empty()) {
                for (const auto &c : m_wndMgr.Windows())
                    if (EqualsNoCase(c->groupid, entry.groupid)) {
                        w = c;
                        break;
                    }
            } else if (entry.rect.width != 0 && entry.rect.height != 0) {
                const WndList &all = m_wndMgr.Windows();
                for (auto it = all.rbegin(); it != all.rend() && !w; ++it)
                    if (SameRect((*it)->rect, entry.rect))
                        w = *it;
            }

            auto tree = std::make_unique<WndOpResultTree>();
            if (!w) {
                if (entry.handle < 0 && entry.rect.width != 0 && entry.rect.height != 0) {
                    // No window there: the signal opens one.
                    WndCreateParmInner p;
                    p.type = entry.type;
                    p.rect = entry.rect;
                    p.groupid = entry.groupid;
                    p.WallDesktopmode = entry.WallDesktopmode;
                    p.spathroad = entry.spathroad;
                    WndPtr opened;
                    const TVKRESULT r = OpenOne(user, p, opened, *tree);
                    if (ResultFailed(r) || !opened) {
                        tree->status = ResultFailed(r) ? r : MakeMasterResult(kStatusAnyFailed);
                        status = tree->status;
                    } else {
                        m_wndMgr.AddWnd(opened);
                        messages.push_back(NewOpenWndMsg(*opened, Id()));
                        tree->status = MakeMasterResult(kStatusOk);
                        tree->handle = opened->handle;
                        tree->window = MakeSharedWndCopy(*opened);
                    }
                    results.push_back(std::move(tree));
                    continue;
                }
                AddResultTree(entry.handle >= 0 ? static_cast<uint32_t>(entry.handle) : 0xFFFFFFFFu,
                              MakeMasterResult(kNoSuchWnd), results);
                refused = true;
                continue;
            }
            // Each entry is judged by itself: one refusal does not refuse
            // the entries after it.
            uint32_t refusal = 0;
            if (w->ModePreviewWinType)
                refusal = kPreviewKind;
            else if (!CanOperateRect(user, Id(), w->rect))
                refusal = kNoRight;
            else if (w->style != kStyleUnset && (w->style & 0x40u))
                refusal = kLocked;
            else if (w->style != kStyleUnset && !(w->style & 1u))
                refusal = kImageHidden;
            if (refusal) {
                AddWndResult(results, MakeMasterResult(refusal), *w);
                refused = true;
                continue;
            }

            // A replace that does not carry the window's polling on ends it
            // (the polling's own switches carry it).
            const bool keepPolling = !entry.pollingWndInfo.empty();
            if (!w->pollingWndInfo.empty() && !keepPolling)
                CWallWndPolling::GetInstance().StopWndPolling(PollingKey(w->handle));

            // In place where the processors can exchange the input of the
            // window they show (first, or when the signal has no road of its
            // own); otherwise by close and reopen.
            WndOpResultTree inPlace;
            const bool tryInPlace =
                InPlaceFirst(m_registry, entry) || !FreshRoadFound(*this, *w, entry.spathroad);
            if (tryInPlace && ReplaceInPlace(*w, entry.spathroad, inPlace)) {
                w->pollingWndInfo = keepPolling ? w->pollingWndInfo : std::list<WND_POLLING_INFO>{};
                tree->statustree = std::move(inPlace.statustree);
                tree->status = MakeMasterResult(kStatusOk);
                tree->handle = w->handle;
                tree->window = MakeSharedWndCopy(*w);
                AddReplacedWndMsg(*w, Id(), messages);
                if (!entry.enableOsd.empty())
                    SendOsd(*w, *ModeOsd(entry.enableOsd));
                if (!w->mode.empty())
                    fromModes.push_back({w->rect, MakeSharedWndCopy(*w)});
                results.push_back(std::move(tree));
                continue;
            }

            // Close the old form, keeping its place in the stacking order.
            const WndList before = m_wndMgr.Windows();
            size_t position = 0;
            for (const auto &c : before) {
                if (c == w)
                    break;
                ++position;
            }
            WndOpResultTree closed;
            if (!CloseOnProcessors(*w, closed) && !IsWndOpSuccess(closed, true, OfflineOpen())) {
                closed.handle = w->handle;
                closed.status = closed.status ? closed.status : MakeMasterResult(kStatusAnyFailed);
                status = closed.status;
                AddWndResult(results, status, *w);
                continue;
            }
            {
                std::lock_guard finderLock(WallRoads().Lock());
                if (WallRoads().Ready())
                    WallRoads().Release(w->spathroad);
            }
            m_wndMgr.RemoveWnd(w->handle);

            WndCreateParmInner param = ReopenParam(*w, entry.spathroad);
            if (!entry.enableOsd.empty())
                param.osd = ModeOsd(entry.enableOsd); // "Enable": the wall's default OSD
            WndPtr replaced;
            TVKRESULT r = OpenOne(user, param, replaced, *tree);
            if (ResultFailed(r) || !replaced) {
                // The new signal cannot be shown: the old one comes back.
                WndCreateParmInner old = ReopenParam(*w, w->spathroad);
                WndOpResultTree again;
                WndPtr restored;
                OpenOne(user, old, restored, again);
                if (restored) {
                    restored->style = w->style;
                    replaced = restored;
                } else {
                    AddCloseWndMsg(*w, false, Id(), messages);
                }
                // A signal the wall cannot place (no road, no room) leaves
                // the entry unplaced; a processor's refusal keeps its answer.
                tree->status = !ResultFailed(r)              ? MakeMasterResult(kStatusAnyFailed)
                               : tree->statustree.empty() ? MakeMasterResult(kNotPlaced)
                                                          : r;
                tree->handle = w->handle;
                status = tree->status;
            } else {
                replaced->style = w->style;
                tree->status = MakeMasterResult(kStatusOk);
                tree->handle = replaced->handle;
                tree->window = MakeSharedWndCopy(*replaced);
                AddReplacedWndMsg(*replaced, Id(), messages);
                if (!noMirror)
                    AddMirrorReplace(*replaced, entry.spathroad, mirrorReplaced);
                if (param.osd)
                    SendOsd(*replaced, *param.osd);
                if (!replaced->mode.empty())
                    fromModes.push_back({w->rect, MakeSharedWndCopy(*replaced)});
            }
            if (replaced) {
                replaced->pollingWndInfo = keepPolling ? w->pollingWndInfo : std::list<WND_POLLING_INFO>{};
                replaced->enablePause = w->enablePause;
                // Back into its old place of the stacking order.
                WndList all = m_wndMgr.TakeAll();
                auto at = all.begin();
                std::advance(at, std::min(position, all.size()));
                all.insert(at, replaced);
                m_wndMgr.AddWnds(all);
            }
            results.push_back(std::move(tree));
        }
    }
    Announce(messages);
    PostMirrorReplaces(user, std::move(mirrorReplaced));
    UpdateSplitScreenMode(results);
    if (!ResultFailed(status) && !noMirror && !fromModes.empty() && m_registry) {
        if (OptionOn(m_registry, L"isAutoUpdateMode"))
            UpdateModesAfterReplace(fromModes);
    }
    if (!ResultFailed(status) && refused)
        return MakeMasterResult(kStatusAnyFailed);
    return status;
}

void CWall::SendOsd(const INNER_TVK_WINDOW &wnd, const TVK_WND_OSD &osd)
{
    if (wnd.spathroad.empty())
        return;
    std::wstring model, name = wnd.spathroad.front().src.oid;
    int32_t output = wnd.spathroad.front().src.channeloutput;
    if (auto signal = std::dynamic_pointer_cast<BASE_SIGNAL_RESOURCE>(
            Resources().GetResource(RT_SIGNAL, wnd.spathroad.front().src.oid))) {
        model = signal->model;
        output = signal->output;
        if (!signal->name.empty())
            name = signal->name;
    }
    WndOptionList list;
    SetWndOsdOptions(output, model, &osd, osdParams, list, wnd.paramfile, name);
    if (list.empty())
        return;
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    for (const auto &processor : RoadProcessors(wnd.spathroad)) {
        std::wstring sysId;
        if (!GetProcessorRecord(processor, &sysId))
            continue;
        PROC_PARAM_MAP params;
        if (!sysId.empty())
            params[L"systemId"] = sysId;
        if (m_registry)
            m_registry->SetIgnoreResponseParam(params);
        uint32_t flags = wnd.style;
        PROC_OPTION_LIST properties = list;
        OpStatTree detail;
        // The window shows its new signal already: a driver that keeps no
        // on-screen text does not fail the replace.
        processors.SetWndProperty(processor, static_cast<uint32_t>(wnd.deviceWndId), &flags, wnd.type, params,
                                  properties, detail, false);
    }
}

void CWall::UpdateModesAfterReplace(
    const std::list<std::pair<TVK_RECT, std::shared_ptr<TVK_WINDOW>>> &replaced)
{
    std::map<std::wstring, std::list<const std::pair<TVK_RECT, std::shared_ptr<TVK_WINDOW>> *>> byMode;
    for (const auto &r : replaced)
        byMode[r.second->mode].push_back(&r);
    CTVKResourceMgr &resources = Resources();
    TVKMSG_LIST messages;
    for (const auto &[modeId, windows] : byMode) {
        auto stored = std::dynamic_pointer_cast<MODE_RESOURCE>(resources.GetResource(RT_MODE, modeId));
        if (!stored)
            continue; // the mode is gone: nothing to write back
        auto mode = std::make_shared<MODE_RESOURCE>(*stored);
        bool changed = false;
        for (auto &mw : mode->windows.window)
            for (const auto *r : windows)
                if (SameRect(mw.rect, r->first)) {
                    PutIntoMode(mw, *r->second);
                    changed = true;
                }
        if (!changed)
            continue;
        OPRESULT_LIST results;
        resources.ModifyResource(RT_MODE, {mode}, results, messages);
    }
    Announce(messages);
}

bool CWall::ReplaceInPlace(INNER_TVK_WINDOW &w, const std::list<WND_SPATH_NODE> &request, WndOpResultTree &tree)
{
    if (w.type == WT_DAP || w.type == WT_DVP || !IsProWndType(w.type) || w.subWndInfo || request.empty())
        return false;
    // Only processors fed an IP stream exchange the stream of a window in
    // place, and only those whose driver says it can.
    std::set<std::pair<std::wstring, uint32_t>> oldInputs;
    for (const auto &n : w.spathroad)
        if (n.dest.type == RT_PROCESSOR) {
            if (n.dest.channeloutput != kOutIpVideo && n.dest.channeloutput != kOutIpVideo4K)
                return false;
            oldInputs.insert({n.dest.oid, n.dest.channel});
        }
    const std::vector<std::wstring> processors = RoadProcessors(w.spathroad);
    CProcessorMgr &mgr = CProcessorMgr::GetInstance();
    if (processors.empty() || oldInputs.empty())
        return false;
    for (const auto &p : processors)
        if (!mgr.SupportsReplaceIpVideoWnd(p))
            return false;

    IWallRoads &roads = WallRoads();
    std::lock_guard finderLock(roads.Lock());
    if (!roads.Ready())
        return false;
    // The new signal must reach the very inputs the window shows.
    std::list<WND_SPATH_NODE> road;
    std::list<WND_SPATH_NODE> old = w.spathroad;
    roads.Release(old);
    TVKRESULT r = roads.Find(RoadSources(request), {processors.begin(), processors.end()}, road);
    std::set<std::pair<std::wstring, uint32_t>> newInputs;
    for (const auto &n : road)
        if (n.dest.type == RT_PROCESSOR)
            newInputs.insert({n.dest.oid, n.dest.channel});
    if (ResultFailed(r) || newInputs != oldInputs || ResultFailed(roads.Capture(road))) {
        roads.Capture(w.spathroad);
        return false;
    }
    auto giveBack = [&] {
        roads.Release(road);
        roads.Capture(w.spathroad);
    };
    std::map<std::wstring, PROC_PARAM_MAP> maps;
    if (BuildCreateMaps(road, {processors.begin(), processors.end()}, maps) == DescriptorResult::Refused) {
        giveBack();
        return false;
    }
    WallRect place = ToWallRect(w.rect);
    TVKRESULT placed = MakeMasterResult(kStatusOk);
    std::map<std::wstring, std::wstring> keys = WndProcessorKeys(w.type, place, placed);
    bool ok = true;
    mgr.BeginBatch();
    for (const auto &p : processors) {
        PROC_PARAM_MAP &map = maps[p];
        std::wstring sysId;
        WallRect device;
        WallRect wallRect = ToWallRect(w.rect);
        WallToDevice(keys.count(p) ? keys[p] : p, wallRect, device, &sysId);
        if (!sysId.empty())
            map[L"systemId"] = sysId;
        OpStatTree detail;
        detail.oid = p;
        detail.type = RT_PROCESSOR;
        detail.status = mgr.ReplaceProcessorWnd(p, device.x, device.y, device.width, device.height, w.style,
                                                static_cast<uint32_t>(w.deviceWndId), w.type, map, detail);
        ok = ok && !ResultFailed(detail.status);
        tree.statustree.push_back(std::move(detail));
    }
    mgr.EndBatch(0, 0);
    if (!ok) {
        // The close and reopen that follows puts every processor right.
        giveBack();
        tree.statustree.clear();
        return false;
    }
    w.spathroad = std::move(road);
    return true;
}

} // namespace qsv
