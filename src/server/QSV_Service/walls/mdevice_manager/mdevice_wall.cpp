// The multi-device window manager (see mdevice_wall.h): its life, the close
// selection and the prepared closes, the listing, the devices that are
// deleted or disabled, and the link table. Opening lives in
// mdevice_wall_open.cpp, the reopening after processor events in
// mdevice_wall_restore.cpp.
#include "mdevice_wall.h"
#include "wall_codes_p.h"
#include "wnd_id.h"

#include "media_server_mgr.h"
#include "sys_opt_mgr.h"
#include "sys_options.h"
#include "wall_registry.h"
#include "wall_scope.h"
#include "text_p.h"
#include "wnd_checks.h"
#include "wnd_close_select.h"
#include "wnd_messages.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_Processors/ProcessorBatch.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceRecords/MessageRecords.h>

#include "device_controller_mgr.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>

namespace qsv {

namespace {

constexpr int kMDeviceStep = 6;
const std::wstring kAutoPreviewSource = L"?AutoSelectSingalPreview?";

bool FirstSourceIsAutoPreview(const INNER_TVK_WINDOW &w)
{
    return !w.spathroad.empty() && EqualsNoCase(w.spathroad.front().src.oid, kAutoPreviewSource);
}

} // namespace

// ---- shared helpers ------------------------------------------------------------------

MDeviceChange MakeCloseChange(const WndPtr &wnd, bool skipProcessorClose)
{
    MDeviceChange c;
    c.wnd = wnd;
    c.tree = std::make_unique<WndOpResultTree>();
    c.tree->status = MakeMasterResult(0);
    c.tree->handle = wnd->handle;
    c.tree->window = MakeSharedWndCopy(*wnd);
    c.skipProcessorClose = skipProcessorClose;
    return c;
}

void CloseMDeviceWndOnProcessor(const INNER_TVK_WINDOW &wnd, WndOpResultTree *tree)
{
    const std::wstring processor = MDeviceWndProcessor(wnd.spathroad);
    if (processor.empty() || wnd.rect.width == 0 || wnd.rect.height == 0)
        return;
    OpStatTree detail;
    detail.oid = processor;
    detail.type = RT_PROCESSOR;
    PROC_PARAM_MAP map;
    detail.status =
        CProcessorMgr::GetInstance().CloseProcessorWnd(processor, static_cast<uint32_t>(wnd.deviceWndId), detail, map);
    if (tree)
        tree->statustree.push_back(std::move(detail));
}

bool SkipsProcessorClose(const INNER_TVK_WINDOW &wnd)
{
    for (const auto &hop : wnd.spathroad) {
        if (hop.routing.empty())
            continue;
        const auto &last = hop.routing.back();
        if (last.type != RT_PROCESSOR || (last.outport & 0xE0u) == 0)
            continue;
        if (IsDYRK3000(last.model.c_str()) || IsNoxa5000(last.model.c_str()))
            return true;
    }
    return false;
}

// ---- life ----------------------------------------------------------------------------

CMDeviceWall &CMDeviceWall::GetInstance()
{
    static CMDeviceWall instance;
    return instance;
}

CMDeviceWall::CMDeviceWall(CTVKResourceMgr *resources, CMultiWall *registry, CDeviceControllerMgr *controllers)
    : m_resources(resources), m_registry(registry), m_controllers(controllers)
{}

CMDeviceWall::~CMDeviceWall() = default;

const std::wstring &CMDeviceWall::WallId()
{
    static const std::wstring empty;
    return empty;
}

CTVKResourceMgr &CMDeviceWall::Resources() const { return m_resources ? *m_resources : CTVKResourceMgr::GetInstance(); }

TVKRESULT CMDeviceWall::Start()
{
    if (TVKRESULT injected = InjectedStartResult(kMDeviceStep); ResultFailed(injected))
        return injected;
    return Init();
}

void CMDeviceWall::Stop()
{
    // The probe points at this object: the resource manager asks no more.
    if (m_delegatesRegistered)
        Resources().SetMDeviceWindowProbe(nullptr);
}

TVKRESULT CMDeviceWall::Init()
{
    auto &res = Resources();
    if (!m_delegatesRegistered) {
        // The resource manager keeps its delegates for its life: once.
        m_delegatesRegistered = true;
        for (int type : {RT_MDEVICE, RT_CUBE, RT_PROCESSOR})
            res.AddResourceDelegate(
                DelegateKind::Deleted, type,
                std::make_unique<RESOURCEDELEGATE<CMDeviceWall>>(this, &CMDeviceWall::OnDevicesDeleted));
    }
    // Kept across Inits, so a value a client set survives a restart of the step.
    if (!m_recording)
        m_recording = std::make_shared<CBoolOption>(L"Recording2Zorq", L"false");
    CSysOptMgr::GetInstance().AddSysOpt(m_recording);
    res.SetMDeviceWindowProbe([this](const std::wstring &id) { return HasWndOnDevice(id); });
    return MakeMasterResult(0);
}

// ---- rights ---------------------------------------------------------------------------

bool CMDeviceWall::MayUseOutput(const INNER_ONLINE_USER_RESOURCE &user, const std::wstring &deviceId)
{
    return MayUseMDeviceOutput(user, deviceId);
}

bool CMDeviceWall::MayCloseWnd(const INNER_ONLINE_USER_RESOURCE &user, const INNER_TVK_WINDOW &wnd) const
{
    return MayCloseWndOn(user, WallId(), wnd);
}

// ---- closing ----------------------------------------------------------------------------

TVKRESULT CMDeviceWall::CloseWnd(const INNER_ONLINE_USER_RESOURCE &user, const MDeviceCloseRequest &request,
                                 std::list<WndOpResultTreePtr> &results)
{
    const WndSelection &what = request.what;
    CloseSelection select;
    select.groupPrefixes = what.groupPrefixes;
    (request.groupPrefix ? select.groupPrefixes : select.groups).insert(what.groups.begin(), what.groups.end());
    select.modes = what.modes;
    select.sources = what.signals;
    select.quietMissing = request.quietMissing;
    select.mirrorIds = request.mirrorIds;
    select.include = request.includeKvm;
    select.wallId = WallId();
    // These windows lie on no wall: no area and every desktop mode.
    select.desktopMode = 2;
    std::list<MDeviceChange> changes;
    {
        std::unique_lock wndLock(m_wndMgr.Lock());
        // A window of a group brings the whole group.
        for (uint32_t id : what.ids) {
            select.ids.insert(id);
            if (WndPtr w = m_wndMgr.FindWnd(id); w && w->subWndInfo)
                select.ids.insert(w->subWndInfo->members.begin(), w->subWndInfo->members.end());
        }
        WndList taken;
        SelectWndsForClose(m_wndMgr, user, select, taken, results);
        for (const auto &w : taken)
            changes.push_back(MakeCloseChange(w));
    }
    if (changes.empty())
        return MakeMasterResult(0);
    std::set<std::wstring> closedGroups;
    std::set<std::wstring> closedModes;
    const size_t before = results.size();
    ExecWndOps(request.pathLock, changes, &results, &closedGroups, &closedModes, request.wallStyles, true);
    CWall::ReleaseLinkResources(Resources());
    // A window that closed with a failed entry (a processor or a device that
    // did not let go) fails the close, as on a wall.
    bool failed = !select.ids.empty();
    for (auto it = std::next(results.begin(), static_cast<std::ptrdiff_t>(before)); it != results.end(); ++it)
        failed = failed || (*it && ResultFailed((*it)->status));
    for (const auto &g : what.groups)
        if (!request.groupPrefix && !closedGroups.count(g))
            failed = true;
    for (const auto &m : what.modes)
        if (!closedModes.count(m))
            failed = true;
    return MakeMasterResult(failed ? 1 : 0);
}

TVKRESULT CMDeviceWall::CloseWndByEndpoints(const INNER_ONLINE_USER_RESOURCE &user, int32_t type,
                                            const std::wstring &firstHopDevice, const std::wstring &lastEndpoint,
                                            std::list<WndOpResultTreePtr> &results)
{
    MDeviceCloseRequest request;
    {
        std::shared_lock wndLock(m_wndMgr.Lock());
        for (const auto &w : m_wndMgr.Windows()) {
            if (w->type != type || w->spathroad.empty())
                continue;
            const auto &first = w->spathroad.front();
            if (EqualsNoCase(first.src.oid, firstHopDevice) && EqualsNoCase(first.dest.oid, lastEndpoint))
                request.what.ids.insert(w->handle);
        }
    }
    if (request.what.ids.empty())
        return MakeMasterResult(kNoSuchWnd);
    request.includeKvm = true;
    return CloseWnd(user, request, results);
}

void CMDeviceWall::ExecWndOps(bool pathLock, std::list<MDeviceChange> &changes, std::list<WndOpResultTreePtr> *results,
                              std::set<std::wstring> *groups, std::set<std::wstring> *modes, bool wallStyles,
                              bool keepShown)
{
    if (changes.empty())
        return;
    // Run last, when every lock below is given back.
    DelayedActions delayed;
    TVKMSG_LIST messages;
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    CtrlBatch *batch = Controllers().BeginBatch();
    std::vector<WndOpResultTree *> answered;
    {
        IWallRoads &roads = WallRoads();
        std::unique_lock<std::mutex> finderLock;
        if (pathLock)
            finderLock = std::unique_lock(roads.Lock());
        // The processors' closes go in one batch first; its end tells which
        // processor lost them, and only then is each window judged.
        std::vector<char> closedOnProcessor;
        closedOnProcessor.reserve(changes.size());
        CProcessorBatch processorBatch(processors);
        for (auto &c : changes) {
            INNER_TVK_WINDOW &w = *c.wnd;
            // The window's linked sources are looked up before its
            // processor lets it go, so the link holds their records.
            if (!MDeviceWndProcessor(w.spathroad).empty())
                Resources().PreloadLinkResources(w.spathroad);
            CloseMDeviceWndOnProcessor(w, c.tree.get());
            const auto &entries = c.tree->statustree;
            closedOnProcessor.push_back(
                std::none_of(entries.begin(), entries.end(), [](const OpStatTree &d) { return ResultFailed(d.status); }));
        }
        const CProcessorBatchEnd ended = processorBatch.End(0, 1);
        std::vector<WndPtr> kept;
        size_t i = 0;
        for (auto it = changes.begin(); it != changes.end(); ++it, ++i) {
            MDeviceChange &c = *it;
            INNER_TVK_WINDOW &w = *c.wnd;
            const bool closed = ended.FoldInto(c.tree->statustree) == 0 && closedOnProcessor[i];
            // A window its processor still shows (the close refused, or lost
            // with the batch) stays in the list with its road and its
            // devices, as on a wall; its answer is the processor's failure.
            if (keepShown && !closed && !IsWndOpSuccess(*c.tree, true)) {
                kept.push_back(c.wnd);
                if (results)
                    results->push_back(std::move(c.tree));
                continue;
            }
            if (roads.Ready())
                roads.Release(w.spathroad);
            if (groups && !w.groupid.empty())
                groups->insert(w.groupid);
            if (modes && !w.mode.empty())
                modes->insert(w.mode);
            ReleaseRoadDevices(CollectRoadDevices(w.spathroad), c.tree->statustree, batch);
            if (FirstSourceIsAutoPreview(w))
                CMediaServerMgr::GetInstance().ReleaseRoadRefs(w.spathroad);
            DropMDeviceLink(*this, WallRegistry(), w.handle, wallStyles ? &delayed : nullptr);
            AddCloseWndMsg(w, false, WallId(), messages);
            ReleaseWndIds(w, CWndIDGenerator::GetInstance().MultiDevicePool());
            if (results) {
                answered.push_back(c.tree.get());
                results->push_back(std::move(c.tree));
            }
        }
        if (!kept.empty()) {
            std::unique_lock wndLock(m_wndMgr.Lock());
            for (const auto &w : kept)
                if (!m_wndMgr.FindWnd(w->handle))
                    m_wndMgr.AddWnd(w);
        }
    }
    // A window that left the processors with a device that did not let go
    // fails; a device without a release command kept its switch: that entry
    // fails nothing.
    for (WndOpResultTree *tree : answered) {
        tree->status = MakeMasterResult(0);
        for (const auto &d : tree->statustree)
            if (ResultFailed(d.status) && d.status != devctl::kNoReleaseCommand)
                tree->status = MakeMasterResult(1);
    }
    Controllers().EndBatch(batch);
    changes.clear();
    BroadcastMessages(messages);
}

// ---- listing ---------------------------------------------------------------------------

void CMDeviceWall::EnumWnd(const INNER_ONLINE_USER_RESOURCE *user, uint32_t desktopMode, std::list<TVK_WINDOW> &out,
                           bool fullRoad)
{
    std::shared_lock wndLock(m_wndMgr.Lock());
    for (const auto &w : m_wndMgr.Windows()) {
        if (desktopMode != 2 && w->WallDesktopmode != desktopMode)
            continue;
        if (IsHiddenSubWnd(*w))
            continue;
        const bool seesAll = !user || user->kvmServer || w->spathroad.empty();
        if (!seesAll && IsKvmLikeWnd(*w))
            continue;
        TVK_WINDOW copy = *MakeSharedWndCopy(*w);
        if (fullRoad)
            copy.spathroad = w->spathroad;
        out.push_back(std::move(copy));
    }
}

// ---- the saved layout --------------------------------------------------------------------

void CMDeviceWall::AddToSnapshot(MODE_RESOURCE &mode)
{
    SLAVE_MODE set; // the empty wall id: these windows lie on no wall
    {
        std::shared_lock wndLock(m_wndMgr.Lock());
        for (const auto &w : m_wndMgr.Windows()) {
            if (w->type == WT_DAP || w->type == WT_DVP || w->unknown)
                continue;
            // A window split in halves is kept whole (its first half with the
            // split's rectangle): bringing it back splits it again.
            const bool split = w->subWndInfo && w->subWndInfo->kind != 0;
            if (split && IsHiddenSubWnd(*w))
                continue;
            MODE_WINDOW m;
            static_cast<TVK_BASE_WINDOW &>(m) = static_cast<const TVK_BASE_WINDOW &>(*w);
            if (split)
                m.rect = w->subWndInfo->rect;
            set.windows.window.push_back(std::move(m));
        }
    }
    if (!set.windows.window.empty())
        mode.slaveModes.push_back(std::move(set));
}

std::optional<MODE_WINDOW_SET> CMDeviceWall::TakeSnapshotSet(MODE_RESOURCE &mode)
{
    for (auto it = mode.slaveModes.begin(); it != mode.slaveModes.end(); ++it)
        if (it->wallid.empty()) {
            MODE_WINDOW_SET set = std::move(it->windows);
            mode.slaveModes.erase(it);
            return set;
        }
    return std::nullopt;
}

TVKRESULT CMDeviceWall::RestoreSnapshot(const MODE_WINDOW_SET &set)
{
    std::list<WndCreateParmInner> params;
    uint32_t index = 0;
    for (const auto &w : set.window) {
        if (w.type != WT_MDEVICE && w.type != WT_KVM)
            continue;
        // Built in place: a moved parameter keeps only some of its fields.
        WndCreateParmInner &p = params.emplace_back();
        p.index = index++;
        p.type = w.type;
        p.rect = w.rect;
        p.groupid = w.groupid;
        p.paramfile = w.paramfile;
        p.spathroad = w.spathroad;
        p.WallDesktopmode = w.WallDesktopmode;
        p.transparent = w.Transparent;
        p.flagByte = 1; // recalled from a saved layout
    }
    if (params.empty())
        return MakeMasterResult(0);
    std::list<WndOpResultTreePtr> results;
    return CreateWnd(ServiceUser(), params, results);
}

// ---- devices ---------------------------------------------------------------------------

void CMDeviceWall::OnDevicesDeleted(const TVK_RESOURCE_LIST &records)
{
    std::set<std::wstring> ids;
    for (const auto &r : records)
        if (r)
            ids.insert(r->oid);
    CloseWndsUsing(ids);
}

void CMDeviceWall::CloseWndsUsing(const std::set<std::wstring> &deviceIds)
{
    std::list<MDeviceChange> changes;
    {
        std::unique_lock wndLock(m_wndMgr.Lock());
        for (const auto &id : deviceIds)
            TakeWndsOfDevice(m_wndMgr, id, id, [&](const WndPtr &w) { changes.push_back(MakeCloseChange(w)); });
    }
    // The list's lock is released before the finder's is taken.
    ExecWndOps(true, changes, nullptr);
}

namespace {

std::unique_ptr<TVKMSG> DeviceEvent(const std::wstring &id, bool enabled)
{
    auto event = std::make_unique<MSG_EVENT_INFO>();
    event->info = std::make_shared<STU_EVENT_INFO>();
    event->info->devid = id;
    event->info->type = RT_MDEVICE;
    event->info->code = enabled ? 2u : 0xFFFFFFFFu;
    event->info->desc = enabled ? L"enable" : L"disable";
    return event;
}

} // namespace

void CMDeviceWall::SetDevicesEnabled(const std::set<std::wstring> &deviceIds, bool enabled)
{
    TVKMSG_LIST events;
    {
        std::unique_lock lock(m_lock);
        for (const auto &id : deviceIds) {
            if (enabled)
                m_disabled.erase(id);
            else
                m_disabled.insert(id);
            events.push_back(DeviceEvent(id, enabled));
        }
    }
    BroadcastMessages(events);
}

bool CMDeviceWall::IsDisabled(const std::wstring &deviceId) const
{
    std::shared_lock lock(m_lock);
    return m_disabled.count(deviceId) != 0;
}

bool CMDeviceWall::HasWndOnDevice(const std::wstring &deviceId)
{
    std::shared_lock wndLock(m_wndMgr.Lock());
    for (const auto &w : m_wndMgr.Windows())
        if (WndRoadUsesDevice(*w, deviceId))
            return true;
    return false;
}

// ---- links -----------------------------------------------------------------------------

void CMDeviceWall::SetLink(uint32_t wndId, const std::wstring &deviceId, const MDeviceLink &link)
{
    std::unique_lock lock(m_lock);
    m_links[{wndId, deviceId}] = link;
}

std::optional<MDeviceLink> CMDeviceWall::LookupWindowEntry(uint32_t wndId) const
{
    std::shared_lock lock(m_lock);
    auto it = m_links.lower_bound({wndId, std::wstring()});
    if (it == m_links.end() || it->first.first != wndId)
        return std::nullopt;
    return it->second;
}

bool CMDeviceWall::HasOfflineBoard(uint32_t wndId) const
{
    std::shared_lock lock(m_lock);
    return m_offlineBoards.count(wndId) != 0;
}

std::optional<MDeviceLink> CMDeviceWall::TakeLink(uint32_t wndId)
{
    std::unique_lock lock(m_lock);
    m_offlineBoards.erase(wndId);
    auto it = m_links.lower_bound({wndId, std::wstring()});
    if (it == m_links.end() || it->first.first != wndId)
        return std::nullopt;
    MDeviceLink link = it->second;
    m_links.erase(it);
    return link;
}

// ---- links to wall windows: lookups and the side effects of a close ---------------

CTVKDelayCloseLinked::~CTVKDelayCloseLinked() { CloseLinkedMDeviceWnd(m_devices, ServiceUser(), m_wallWnd); }

namespace {

// Walks the multi-device windows' links (the list's lock, then the
// manager's own lock per look-up, as its lock order has it) until `visit`
// answers true; that window's id, else 0xFFFFFFFF.
uint32_t FindLink(CMDeviceWall &devices, const std::function<bool(uint32_t, const MDeviceLink &)> &visit)
{
    std::list<uint32_t> handles;
    {
        std::shared_lock lock(devices.WndMgr().Lock());
        for (const auto &w : devices.WndMgr().Windows())
            handles.push_back(w->handle);
    }
    for (uint32_t h : handles) {
        auto link = devices.LookupWindowEntry(h);
        if (link && !link->wallId.empty() && visit(h, *link))
            return h;
    }
    return 0xFFFFFFFFu;
}

} // namespace

uint32_t FindLinkedMDeviceWnd(CMDeviceWall &devices, uint32_t wallWnd)
{
    return FindLink(devices, [&](uint32_t, const MDeviceLink &link) { return link.wndId == wallWnd; });
}

void CollectLinkedMDeviceWnds(CMDeviceWall &devices, const std::wstring &wallId, std::set<uint32_t> &out)
{
    FindLink(devices, [&](uint32_t h, const MDeviceLink &link) {
        if (link.wallId == wallId)
            out.insert(h);
        return false;
    });
}

TVKRESULT CloseLinkedMDeviceWnd(CMDeviceWall &devices, const INNER_ONLINE_USER_RESOURCE &user, uint32_t wallWnd,
                                std::list<WndOpResultTreePtr> *results)
{
    const uint32_t linked = FindLinkedMDeviceWnd(devices, wallWnd);
    if (linked == 0xFFFFFFFFu)
        return 0;
    MDeviceCloseRequest request;
    request.what.ids.insert(linked);
    std::list<WndOpResultTreePtr> own;
    return devices.CloseWnd(user, request, results ? *results : own);
}

namespace {

// CWall::CloseWndsAsSystem on the process's manager.
void CloseMDeviceWndsAsSystem(const std::set<uint32_t> &ids)
{
    MDeviceCloseRequest request;
    request.what.ids = ids;
    request.quietMissing = true;
    // The wall calling this is being initialised under its lock.
    request.wallStyles = false;
    std::list<WndOpResultTreePtr> dropped;
    CMDeviceWall::GetInstance().CloseWnd(ServiceUser(), request, dropped);
}

// The walls below this manager reach the linked windows of the process's
// manager through these, installed as this unit loads.
[[maybe_unused]] const bool kLinkedMDeviceWndHooksInstalled = [] {
    LinkedMDeviceWndHooks hooks;
    hooks.collect = [](const std::wstring &wallId, std::set<uint32_t> &out) {
        CollectLinkedMDeviceWnds(CMDeviceWall::GetInstance(), wallId, out);
    };
    hooks.closeAsSystem = CloseMDeviceWndsAsSystem;
    InstallLinkedMDeviceWndHooks(hooks);
    return true;
}();

} // namespace

void AddCloseWndMsg(WndScopedInner &scope, const std::wstring &wallId, TVKMSG_LIST &messages, DelayedActions *delayed,
                    CMDeviceWall &devices, IWallRegistry &registry)
{
    if (!scope.window)
        return;
    const INNER_TVK_WINDOW &w = *scope.window;
    AddCloseWndMsg(w, scope.quiet, wallId, messages);
    // A wall window: its linked multi-device window goes with it.
    if (FindLinkedMDeviceWnd(devices, w.handle) != 0xFFFFFFFFu) {
        if (delayed)
            delayed->push_back(std::make_unique<CTVKDelayCloseLinked>(devices, w.handle));
        else
            CloseLinkedMDeviceWnd(devices, ServiceUser(), w.handle);
        return;
    }
    // A multi-device window: its link goes, and the wall window it played
    // audio for loses its audio bit once the operation is over.
    DropMDeviceLink(devices, registry, w.handle, delayed);
}

void DropMDeviceLink(CMDeviceWall &devices, IWallRegistry &registry, uint32_t handle, DelayedActions *delayed)
{
    auto link = devices.TakeLink(handle);
    if (link && !link->wallId.empty() && delayed)
        delayed->push_back(std::make_unique<CTVKDelayChangeStyle>(registry, link->wallId, link->wndId,
                                                                  ~kLinkedAudioStyle, kLinkedAudioStyle));
}

} // namespace qsv
