// CWall: replacing the signal of open windows. The steps, in this order:
// a multi-picture decoder window exchanges the stream of one picture; where
// every processor of a window is fed an IP stream and can exchange it, the
// window keeps its processor windows and only its input changes (in place),
// first only with "MATRIX_REPLACED", "IpVideo-Prior-Replace" or an entry
// asking for it; then the open's road step gives each remaining new form a
// road of its own and creates it beside the old window; what found no road
// is tried in place again (the new signal may reach only the inputs the
// window holds; a cube window starts here); the windows with a new form
// close and give their place (id, rectangle, stacking position) to it, the
// others close first when their new form finds a road once they are gone;
// what is left keeps its old signal and answers why: the finder's answer
// when the new signal has no road even with the old window gone, else
// {0x3007}. No window is lost to a failed replace. A KVM seat over two
// input channels turns the window into two halves. The entry's OSD text
// goes to the processors with the new signal, and with "isAutoUpdateMode"
// the windows that came from a mode are written back into it. The in-place
// ways themselves are in wall_replace_in_place.cpp.
#include "wall_replacer_p.h"
#include "wall_codes_p.h"
#include "wnd_id.h"

#include "device_controller_mgr.h"
#include "multi_wall.h"
#include "service_log.h"
#include "sys_options.h"
#include "text_p.h"
#include "wall_mode.h"
#include "wall_roads.h"
#include "wall_scope.h"
#include "wall_wnd_polling.h"
#include "wnd_checks.h"
#include "wnd_messages.h"
#include "wnd_options.h"
#include "wnd_road_hops.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_Processors/ProcessorBatch.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_SeekPath/SeekPath.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>

namespace qsv {

namespace {

constexpr uint32_t kImageHidden = 0x3013;
constexpr uint32_t kPreviewKind = 0x4005;

bool SameRect(const TVK_RECT &a, const TVK_RECT &b)
{
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

// Fills the creation parameter that opens the window again: the window's
// own place, group, mode, style (without the audio bits) and id; the road.
// Filled where it stays: a copied or moved parameter keeps neither its
// desktop mode, nor its OSD, nor its polling entry.
void FillReopenParam(WndCreateParmInner &p, const INNER_TVK_WINDOW &w, const std::list<WND_SPATH_NODE> &road)
{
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
    // A mode preview's window stays one when it shows another signal.
    p.flags[3] = w.ModePreviewWinType ? 1 : 0;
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

// A window's copy as its mode stores it: the mode's own stacking and loop
// fields stay, everything a window shows comes from the replaced window.
void PutIntoMode(MODE_WINDOW &stored, const TVK_WINDOW &w)
{
    static_cast<TVK_BASE_WINDOW &>(stored) = static_cast<const TVK_BASE_WINDOW &>(w);
}

} // namespace

// ---- the replace's pass (wall_replacer_p.h) -------------------------------------------

WndPtr WallReplacer::WndOfEntry(const INNER_REPLACED_WND_PARAM &entry) const
{
    CWallWndMgr &mgr = m_wall.m_wndMgr;
    if (entry.handle >= 0)
        return mgr.FindWnd(static_cast<uint32_t>(entry.handle));
    if (!entry.groupid.empty()) {
        for (const auto &c : mgr.Windows())
            if (EqualsNoCase(c->groupid, entry.groupid))
                return c;
    } else if (entry.rect.width != 0 && entry.rect.height != 0) {
        const WndList &all = mgr.Windows();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (SameRect((*it)->rect, entry.rect))
                return *it;
    }
    return nullptr;
}

// An entry that names no window but has a rectangle (and is no preview's)
// opens a new window there with its signal; any other answers 0x3001.
void WallReplacer::OpenWhereNoWnd(const INNER_REPLACED_WND_PARAM &entry, WndOpResultTree &tree)
{
    if (!entry.flag && entry.handle < 0 && entry.rect.width != 0 && entry.rect.height != 0) {
        WndCreateParmInner p;
        p.type = entry.type;
        p.rect = entry.rect;
        p.groupid = entry.groupid;
        p.WallDesktopmode = entry.WallDesktopmode;
        p.spathroad = entry.spathroad;
        WndPtr opened;
        const TVKRESULT r = m_wall.OpenOne(m_user, p, opened, tree);
        if (ResultFailed(r) || !opened) {
            tree.status = ResultFailed(r) ? r : MakeMasterResult(kStatusAnyFailed);
            // The window it did not open answers with its record: the
            // result names its signal.
            std::list<WndOpResultTreePtr> made;
            MakeCreateWndOpResult(p, tree.status, made);
            tree.window = std::move(made.front()->window);
            m_status = tree.status;
        } else {
            CWall::StampOpener(*opened, m_user);
            m_wall.m_wndMgr.AddWnd(opened);
            m_messages.push_back(NewOpenWndMsg(*opened, m_wall.Id()));
            tree.status = MakeMasterResult(kStatusOk);
            tree.handle = opened->handle;
            tree.window = MakeSharedWndCopy(*opened);
        }
        return;
    }
    tree.handle = entry.handle >= 0 ? static_cast<uint32_t>(entry.handle) : 0xFFFFFFFFu;
    tree.status = MakeMasterResult(kNoSuchWnd);
    m_refused = true;
}

// Each entry is judged by itself: one refusal does not refuse the entries
// after it. An entry for a preview window names one, any other entry a
// window of the wall's own (0x4005); then the user's wall areas (0x3002),
// a locked window (0x3000) and a hidden image (0x3013), the last two only
// outside a preview. The new road's sources must be stored, whichever step
// replaces the window: as in an open, a signal that does not exist is
// refused before anything is captured or sent.
TVKRESULT WallReplacer::Refusal(const INNER_REPLACED_WND_PARAM &entry, const INNER_TVK_WINDOW &w)
{
    uint32_t refusal = 0;
    if (w.ModePreviewWinType != entry.flag)
        refusal = kPreviewKind;
    else if (!CanOperateRect(m_user, m_wall.Id(), w.rect))
        refusal = kNoRight;
    else if (!entry.flag && IsProtectedWnd(w))
        refusal = kLocked;
    else if (!entry.flag && w.style != kStyleUnset && !(w.style & 1u))
        refusal = kImageHidden;
    if (refusal)
        return MakeMasterResult(refusal);
    RoadSourceCheck check;
    std::list<WallRoadSource> sources;
    return CheckRoadSources(check, entry.spathroad, sources, m_wall.Resources());
}

// An accepted entry takes the window's id (the KVM classification finds the
// window by it) and gets the creation parameters of its close and reopen:
// one, or the two halves of a KVM seat over two input channels (the first
// keeps the window's id and mirror index). A replace that does not carry
// the window's polling on ends it (the polling's own switches carry it).
void WallReplacer::TakeEntry(ReplaceItem &item, const WndPtr &w)
{
    INNER_REPLACED_WND_PARAM &entry = *item.entry;
    item.keepPolling = !entry.pollingWndInfo.empty();
    if (!w->pollingWndInfo.empty() && !item.keepPolling)
        CWallWndPolling::GetInstance().StopWndPolling(m_wall.PollingKey(w->handle));

    item.w = w;
    item.done = false;
    ++m_pending;
    item.tree->handle = w->handle;
    entry.handle = static_cast<int32_t>(w->handle);
    // "Enable": the wall's default OSD.
    auto osd = entry.enableOsd.empty() ? nullptr : ModeOsd(entry.enableOsd);
    const int kind = m_wall.KvmReplaceKind(m_kvmSources, entry);
    if (kind == 3) {
        WndCreateParmInner whole;
        FillReopenParam(whole, *w, entry.spathroad);
        if (m_wall.SplitKvmWnd(m_kvmSources, whole, item.params, true)) {
            for (auto it = item.params.begin(); it != item.params.end(); ++it) {
                it->osd = osd;
                it->WallDesktopmode = w->WallDesktopmode;
                it->pollingWndInfo = w->pollingWndInfo;
                if (it != item.params.begin()) {
                    it->handle = -1;
                    it->mirrorId = -1;
                }
            }
            return;
        }
    }
    WndCreateParmInner &param = item.params.emplace_back();
    FillReopenParam(param, *w, entry.spathroad);
    param.osd = osd;
    if (kind == 1) {
        // A part of a split window that now shows a KVM seat of its own
        // leaves its group.
        param.subWndInfo = std::make_shared<SubWndInfo>();
        param.subWndInfo->rect = w->rect;
    }
}

// Every entry, in request order, finds its window, is judged, and becomes
// an item the later steps replace.
void WallReplacer::FindWnds()
{
    for (auto &entry : m_request) {
        ReplaceItem &item = m_items.emplace_back();
        item.entry = &entry;
        item.tree = std::make_unique<WndOpResultTree>();
        item.done = true;
        const WndPtr w = WndOfEntry(entry);
        if (!w) {
            OpenWhereNoWnd(entry, *item.tree);
            continue;
        }
        const TVKRESULT refusedWith = Refusal(entry, *w);
        if (ResultFailed(refusedWith)) {
            std::list<WndOpResultTreePtr> one;
            AddWndResult(one, refusedWith, *w);
            item.tree = std::move(one.front());
            m_refused = true;
            continue;
        }
        TakeEntry(item, w);
    }
}

// The windows a mode preview left on the wall end with a replace (not with a
// preview's own): they leave the list and give their roads back now.
void WallReplacer::TakePreviewWnds()
{
    if (!m_pending || m_previewRequest)
        return;
    TakeModePreviewWnds(m_wall.m_wndMgr, m_previews);
    IWallRoads &roads = Roads();
    std::lock_guard finderLock(roads.Lock());
    ReleaseScopeRoads(roads, m_previews);
}

// A window that keeps its processor windows and shows the new signal: it
// answers with its record, is announced and mirrored, shows the entry's
// OSD, and is noted for its mode.
void WallReplacer::ReplacedInPlace(ReplaceItem &item, WndOpResultTree &inPlace)
{
    INNER_TVK_WINDOW &w = *item.w;
    const INNER_REPLACED_WND_PARAM &entry = *item.entry;
    if (!item.keepPolling)
        w.pollingWndInfo.clear();
    // The same window, showing what the replacing session put there.
    w.user = m_user.name;
    w.ip = m_user.client;
    w.UserAgent = m_user.UserAgent;
    WndOpResultTree &tree = *item.tree;
    tree.statustree = std::move(inPlace.statustree);
    tree.status = MakeMasterResult(kStatusOk);
    tree.handle = w.handle;
    tree.window = MakeSharedWndCopy(w);
    AddReplacedWndMsg(w, m_wall.Id(), m_messages);
    if (m_mirrorOn)
        m_wall.AddMirrorReplace(w, entry.spathroad, m_mirrorReplaced);
    if (!entry.enableOsd.empty())
        SendOsd(w, *ModeOsd(entry.enableOsd));
    if (!w.mode.empty())
        m_fromModes.push_back({w.rect, MakeSharedWndCopy(w)});
    item.done = true;
}

// A device of the new road refused its switch: the window keeps its old
// signal and the entry answers why (no other way is tried, it would meet
// the same device).
void WallReplacer::RefusedInPlace(ReplaceItem &item, WndOpResultTree &inPlace)
{
    WndOpResultTree &tree = *item.tree;
    tree.statustree = std::move(inPlace.statustree);
    tree.status = ResultFailed(inPlace.status) ? inPlace.status : MakeMasterResult(kStatusAnyFailed);
    tree.handle = item.w->handle;
    m_status = tree.status;
    item.done = true;
}

// Multi-picture decoder windows exchange one picture's stream.
void WallReplacer::ReplacePictures()
{
    for (auto &item : m_items) {
        WndOpResultTree none;
        if (!item.done && ReplaceIpVideoPicture(*item.w, *item.entry))
            ReplacedInPlace(item, none);
    }
}

// In place first where the options ("MATRIX_REPLACED",
// "IpVideo-Prior-Replace") or the entry ask for it.
void WallReplacer::ReplaceInPlaceFirst()
{
    for (auto &item : m_items) {
        WndOpResultTree inPlace;
        if (item.done || item.params.size() != 1 || !InPlaceFirst(m_wall.m_registry, *item.entry))
            continue;
        const InPlace r = ReplaceInPlace(*item.w, item.entry->spathroad, inPlace);
        if (r == InPlace::Replaced)
            ReplacedInPlace(item, inPlace);
        else if (r == InPlace::Refused)
            RefusedInPlace(item, inPlace);
    }
}

// Opens the new forms of an entry (all or none): the open's road step and
// the creation on the processors. A processor's refusal is returned; a form
// without a road returns success and opens nothing.
TVKRESULT WallReplacer::OpenForms(ReplaceItem &item)
{
    TVKRESULT refusedBy = MakeMasterResult(kStatusOk);
    for (auto &param : item.params) {
        WndOpResultTree created;
        WndPtr wnd;
        const TVKRESULT r = m_wall.OpenOne(m_user, param, wnd, created);
        if (ResultFailed(r) || !wnd) {
            if (!created.statustree.empty()) {
                refusedBy = ResultFailed(r) ? r : MakeMasterResult(kStatusAnyFailed);
                item.tree->statustree = std::move(created.statustree);
            }
            item.opened.push_back(nullptr);
            break;
        }
        item.opened.push_back(wnd);
    }
    if (!item.opened.empty() && item.opened.back())
        return refusedBy;
    for (auto &wnd : item.opened)
        if (wnd)
            DropNewWnd(*wnd);
    item.opened.clear();
    return refusedBy;
}

// The open's road step for the processor windows left: each new form gets a
// road of its own while the old window still holds its own road, and is
// created on its processors beside it.
void WallReplacer::OpenBesideOld()
{
    for (auto &item : m_items) {
        if (item.done || !IsProWndType(item.w->type))
            continue;
        const TVKRESULT refusedBy = OpenForms(item);
        if (ResultFailed(refusedBy)) {
            item.tree->status = refusedBy;
            m_status = refusedBy;
            item.done = true;
        }
    }
}

// In place for what found no road of its own (the new signal may reach only
// the inputs the window holds); a cube window's first step.
void WallReplacer::ReplaceInPlaceRest()
{
    for (auto &item : m_items) {
        WndOpResultTree inPlace;
        if (item.done || !item.opened.empty())
            continue;
        InPlace r = InPlace::NotThisWay;
        if (IsCubeWndType(item.w->type))
            r = ReplaceCubeInPlace(item.w, item.entry->spathroad) ? InPlace::Replaced : InPlace::NotThisWay;
        else if (item.params.size() == 1)
            r = ReplaceInPlace(*item.w, item.entry->spathroad, inPlace);
        if (r == InPlace::Replaced)
            ReplacedInPlace(item, inPlace);
        else if (r == InPlace::Refused)
            RefusedInPlace(item, inPlace);
    }
}

// With the old window's road given back, whether every new form finds a
// place and a road: the open's targets are the processors of the place,
// else its display units.
bool WallReplacer::RoomAfterClose(ReplaceItem &item)
{
    IWallRoads &roads = Roads();
    for (auto &param : item.params) {
        int32_t type = param.type;
        WallRect place = ToWallRect(param.rect);
        WallDevIdSet devices;
        const TVKRESULT placed = m_wall.PlaceWnd(false, type, place, devices, nullptr, false);
        std::set<std::wstring> targets;
        for (const auto &key : devices)
            if (auto p = m_wall.GetProcessorRecord(key))
                targets.insert(p->oid);
        if (targets.empty())
            targets.insert(devices.begin(), devices.end());
        std::list<WND_SPATH_NODE> road;
        std::lock_guard finderLock(roads.Lock());
        if (ResultFailed(placed) || targets.empty() || !roads.Ready())
            return false;
        if (const TVKRESULT found = roads.Find(RoadSources(param.spathroad), targets, road); ResultFailed(found)) {
            item.unreached = found;
            return false;
        }
    }
    return true;
}

// The successors of a replaced window take its style, polling and pause
// flag; the first answers for the entry (announced as a replace, mirrored,
// noted for its mode), the others are announced as new windows; all show
// the entry's OSD.
void WallReplacer::AnswerReopened(ReplaceItem &item)
{
    INNER_TVK_WINDOW &w = *item.w;
    WndOpResultTree &tree = *item.tree;
    const bool replaced = !ResultFailed(tree.status);
    bool first = true;
    for (auto &shown : item.opened) {
        shown->style = w.style;
        shown->pollingWndInfo = item.keepPolling ? w.pollingWndInfo : std::list<WND_POLLING_INFO>{};
        shown->enablePause = w.enablePause;
        if (!replaced) {
            // The old signal back: still the old opener's window.
            shown->user = w.user;
            shown->ip = w.ip;
            shown->UserAgent = w.UserAgent;
            shown->ownerSession = w.ownerSession;
            shown->priority = w.priority;
            break;
        }
        // A successor is opened by the session that replaced the window.
        CWall::StampOpener(*shown, m_user);
        if (first) {
            tree.status = MakeMasterResult(kStatusOk);
            tree.handle = shown->handle;
            tree.window = MakeSharedWndCopy(*shown);
            AddReplacedWndMsg(*shown, m_wall.Id(), m_messages);
            if (m_mirrorOn)
                m_wall.AddMirrorReplace(*shown, item.entry->spathroad, m_mirrorReplaced);
            if (!shown->mode.empty())
                m_fromModes.push_back({w.rect, MakeSharedWndCopy(*shown)});
        } else {
            m_messages.push_back(NewOpenWndMsg(*shown, m_wall.Id()));
        }
        if (item.params.front().osd)
            SendOsd(*shown, *item.params.front().osd);
        first = false;
    }
}

// The old window leaves the wall. What its successors use stays theirs:
// their matrix outputs, controller switches, polling (carried on under the
// same id) and mirror copies (replaced).
void WallReplacer::TakeOldOffWall(ReplaceItem &item, WndScopedInner &closing, bool besideOld, bool goneForGood)
{
    OffWallPass pass(m_messages);
    pass.quiet = !goneForGood;
    CWall::RoadList keep;
    MatrixSwitchMap keptOutputs;
    for (const auto &other : m_wall.m_wndMgr.Windows())
        if (other != item.w)
            keep.push_back(&other->spathroad);
    for (const auto &shown : item.opened)
        if (shown) {
            keep.push_back(&shown->spathroad);
            for (auto &[device, ports] : RoadMatrixSwitches(shown->spathroad))
                for (auto &[port, outputs] : ports)
                    keptOutputs[device][port].insert(outputs.begin(), outputs.end());
        }
    pass.keep = &keep;
    OffWallStep step;
    step.closeOnProcessors = false;
    step.roadReleased = !besideOld;
    step.keepMatrix = &keptOutputs;
    step.keepMirrors = !goneForGood;
    if (item.keepPolling && !item.opened.empty())
        item.w->pollingWndInfo.clear();
    closing.quiet = !goneForGood;
    m_wall.TakeOffWall(pass, closing, step);
    m_wall.EndOffWall(pass);
    for (auto &detail : closing.result->statustree)
        item.tree->statustree.push_back(detail);
}

// The devices with controllers of their own on the successors' roads are
// switched as an open switches them and judged as the open judges them; a
// refusal gives back what they switched (but what `keep` uses).
TVKRESULT WallReplacer::SwitchSuccessorControllers(ReplaceItem &item, const CWall::RoadList &keep)
{
    CWall::RoadList successors;
    for (const auto &shown : item.opened)
        if (shown)
            successors.push_back(&shown->spathroad);
    return m_wall.SwitchReplacedRoadControllers(nullptr, keep, successors, item.tree->statustree);
}

bool WallReplacer::BringOldBack(ReplaceItem &item)
{
    WndCreateParmInner old;
    FillReopenParam(old, *item.w, item.w->spathroad);
    WndOpResultTree again;
    WndPtr restored;
    m_wall.OpenOne(m_user, old, restored, again);
    if (!restored)
        return false;
    item.opened.push_back(restored);
    return true;
}

// The roads of the wall's other windows: a switch one of them uses stays.
CWall::RoadList WallReplacer::OtherRoads(const ReplaceItem &item) const
{
    CWall::RoadList keep;
    for (const auto &other : m_wall.m_wndMgr.Windows())
        if (other != item.w)
            keep.push_back(&other->spathroad);
    return keep;
}

// Close and reopen of one window: the old window closes on its processors
// and gives its road back, and the new form takes its place (id,
// rectangle, stacking position). A form that found no road beside the old
// window looks again once the old window is gone; when it still cannot be
// shown, the old signal comes back. A window no step could place stays
// untouched; one whose processors keep showing it stays, and its new forms
// go again. A device with a controller of its own that refuses the new
// road's switch (a decoder's play) fails the entry as it fails an open: the
// new forms go and the old window comes back with its old signal (the
// switches wait for the old window's to be given back, as a successor may
// take the very output the old window used).
void WallReplacer::ReopenOne(ReplaceItem &item)
{
    INNER_TVK_WINDOW &w = *item.w;
    WndOpResultTree &tree = *item.tree;
    IWallRoads &roads = Roads();
    auto closing = NewWndScopedInner(item.w, true);
    SPathOwner releasing = closing->ReleaseOwner(), capturing = closing->CaptureOwner();
    auto oldRoad = [&](bool release) {
        std::lock_guard finderLock(roads.Lock());
        if (roads.Ready())
            release ? roads.ReleaseFor(w.spathroad, &releasing) : roads.CaptureFor(w.spathroad, &capturing);
    };
    auto fail = [&](TVKRESULT status) {
        tree.status = ResultFailed(status) ? status : MakeMasterResult(kStatusAnyFailed);
        m_status = tree.status;
    };
    const bool besideOld = !item.opened.empty();
    if (!besideOld) {
        // Nothing found a road yet: the old window must go first to make room.
        oldRoad(true);
        if (!RoomAfterClose(item)) {
            oldRoad(false);
            return; // unplaced
        }
    }
    item.done = true;
    WndOpResultTree closed;
    const bool closedEverywhere = m_wall.CloseOnProcessors(w, closed);
    // Judged by the processors' answers: the tree's own status starts as
    // success, so a refusal is what the entry answers.
    closed.status = MakeMasterResult(kStatusOk);
    if (!closedEverywhere && !IsWndOpSuccess(closed, true, m_wall.OfflineOpen())) {
        for (auto &wnd : item.opened)
            DropNewWnd(*wnd);
        if (!besideOld)
            oldRoad(false);
        tree.statustree = std::move(closed.statustree);
        fail(closed.status);
        return;
    }
    tree.status = MakeMasterResult(kStatusOk);
    bool goneForGood = false; // neither a new form nor the old signal shows
    const TVKRESULT refusedBy = besideOld ? MakeMasterResult(kStatusOk) : OpenForms(item);
    if (!besideOld && item.opened.empty()) {
        // The new signal cannot be shown: the old one comes back.
        goneForGood = !BringOldBack(item);
        fail(ResultFailed(refusedBy) ? refusedBy : MakeMasterResult(kNotPlaced));
    }
    size_t position = 0;
    for (const auto &c : m_wall.m_wndMgr.Windows()) {
        if (c == item.w)
            break;
        ++position;
    }
    // The way off the wall empties the old window's polling list, which its
    // successors (or the old window brought back) carry on.
    const std::list<WND_POLLING_INFO> polling = w.pollingWndInfo;
    TakeOldOffWall(item, *closing, besideOld, goneForGood);
    w.pollingWndInfo = polling;
    if (ResultFailed(tree.status)) {
        // The old signal back: its devices are switched again (a refusal is
        // logged; the entry failed already).
        for (const auto &shown : item.opened)
            m_wall.TakeBackRoadControllers(&shown->spathroad, {}, {});
    } else if (const TVKRESULT switched = SwitchSuccessorControllers(item, OtherRoads(item)); ResultFailed(switched)) {
        // What the new road switched is given back already; its windows go
        // and the old one opens again where it was.
        for (auto &shown : item.opened)
            DropNewWnd(*shown);
        item.opened.clear();
        fail(switched);
        if (BringOldBack(item)) {
            m_wall.TakeBackRoadControllers(&item.opened.back()->spathroad, {}, {});
        } else {
            ServiceLog(LogLevel::Error, __func__,
                       "window " + std::to_string(w.handle) + " of wall " + ToUtf8(m_wall.Id()) +
                           " could not be opened again with its old signal after a refused replace");
            AddCloseWndMsg(w, false, m_wall.Id(), m_messages);
        }
    }
    AnswerReopened(item);
    // Back into the old place of the stacking order.
    WndList all = m_wall.m_wndMgr.TakeAll();
    auto at = all.begin();
    std::advance(at, std::min(position, all.size()));
    all.insert(at, item.opened.begin(), item.opened.end());
    m_wall.m_wndMgr.AddWnds(all);
}

// The processor and cube windows no earlier step replaced close and reopen.
void WallReplacer::CloseAndReopen()
{
    for (auto &item : m_items)
        if (!item.done && (IsProWndType(item.w->type) || IsCubeWndType(item.w->type)))
            ReopenOne(item);
}

// What no step could place keeps its old signal; every entry's result joins
// the answer in request order. When the new signal found no road even with
// the old window gone, the finder's answer is the reason, and the result
// names the signals it was asked for (as an open on a free place does):
// closing a window would not help. Else {0x3007}.
void WallReplacer::AnswerUnplaced()
{
    WndScopeList unplaced;
    for (auto &item : m_items)
        if (!item.done) {
            item.done = true;
            const bool unreached = ResultFailed(item.unreached);
            auto scope = std::make_unique<WndScopedInner>(item.w, std::move(item.tree));
            SetScopeStatus(std::move(scope), unreached ? item.unreached : MakeMasterResult(kNotPlaced), unplaced);
            item.tree = std::move(unplaced.back()->result);
            if (unreached)
                for (const auto &node : item.entry->spathroad) {
                    if (node.src.oid.empty())
                        continue;
                    OpStatTree &step = item.tree->statustree.emplace_back();
                    step.action = L"FindSignalPath";
                    step.status = item.unreached;
                    step.oid = node.src.oid;
                    step.type = node.src.type;
                }
            m_status = item.tree->status;
        }
    for (auto &item : m_items) {
        // A window whose new signal was not shown answers with its record
        // carrying the road asked for, as a failed open does: the result
        // window names on the window's line the signal that failed.
        if (item.tree && !item.tree->window && item.w && item.entry && ResultFailed(item.tree->status)) {
            auto asked = MakeSharedWndCopy(*item.w);
            asked->spathroad = item.entry->spathroad;
            item.tree->window = std::move(asked);
        }
        m_results.push_back(std::move(item.tree));
    }
}

// The preview windows leave the processors and the wall for good.
void WallReplacer::ClosePreviewWnds()
{
    if (m_previews.empty())
        return;
    CProcessorBatch batch(CProcessorMgr::GetInstance());
    std::list<OpStatTree> closes;
    for (auto &p : m_previews) {
        WndOpResultTree tree;
        m_wall.CloseOnProcessors(*p->window, tree);
        closes.splice(closes.end(), tree.statustree);
        AddCloseWndMsg(*p->window, false, m_wall.Id(), m_messages);
    }
    // A preview window is the operator's look at the replaced signal, not a
    // window of the answer: it leaves the wall whatever its processors said;
    // a close one lost is logged.
    if (batch.End(0, 1).FoldInto(closes) > 0)
        ServiceLog(LogLevel::Warn, __func__, "a processor did not take the close of a preview window of wall " +
                                                 ToUtf8(m_wall.Id()));
}

// After the locks: the messages go out, the mirrors follow, the
// split-screen copy of the current mode follows, and with
// "isAutoUpdateMode" on the modes the replaced windows came from take their
// new signals. 1 when an entry was refused and the others succeeded.
TVKRESULT WallReplacer::Finish()
{
    m_wall.Announce(m_messages);
    m_wall.PostMirrorReplaces(m_user, std::move(m_mirrorReplaced));
    m_wall.UpdateSplitScreenMode(m_results);
    if (!ResultFailed(m_status) && m_mirrorOn && !m_fromModes.empty() && m_wall.m_registry) {
        if (OptionOn(m_wall.m_registry, L"isAutoUpdateMode"))
            UpdateModesAfterReplace(m_fromModes);
    }
    if (!ResultFailed(m_status) && m_refused)
        return MakeMasterResult(kStatusAnyFailed);
    return m_status;
}

TVKRESULT CWall::ReplaceWnd(const INNER_ONLINE_USER_RESOURCE &user, std::list<INNER_REPLACED_WND_PARAM> &request,
                            std::list<WndOpResultTreePtr> &results, bool noMirror)
{
    if (!enabled || request.empty())
        return MakeMasterResult(kStatusOk);
    // A request for the windows of a running mode preview (its first entry
    // decides) is what a preview allows; any other waits for its end. A
    // preview's windows are no mirror's and belong to no stored mode.
    const bool previewRequest = request.front().flag;
    if (!previewRequest)
        if (const TVKRESULT r = CheckModePreview())
            return r;
    WallReplacer pass(*this, user, request, results, !noMirror && !previewRequest, previewRequest);
    {
        std::shared_lock wallLock(m_lock);
        std::unique_lock wndLock(m_wndMgr.Lock());
        ReadWallProcessorsAhead();
        // The new roads are searched; the old ones are given back.
        std::vector<const std::list<WND_SPATH_NODE> *> searched, old;
        for (const auto &item : request) {
            searched.push_back(&item.spathroad);
            if (auto w = m_wndMgr.FindWnd(static_cast<uint32_t>(item.handle)))
                old.push_back(&w->spathroad);
        }
        ReadRoadRecordsAhead(searched, true);
        ReadRoadRecordsAhead(old);
        pass.FindWnds();
        pass.TakePreviewWnds();
        // The replace's ways, lightest first: a picture's stream, in place,
        // a new form beside the old window, in place again, close and reopen.
        pass.ReplacePictures();
        pass.ReplaceInPlaceFirst();
        pass.OpenBesideOld();
        pass.ReplaceInPlaceRest();
        pass.CloseAndReopen();
        pass.AnswerUnplaced();
        pass.ClosePreviewWnds();
    }
    return pass.Finish();
}

void WallReplacer::DropNewWnd(INNER_TVK_WINDOW &wnd)
{
    WndOpResultTree ignored;
    m_wall.CloseOnProcessors(wnd, ignored);
    ReleaseWndIds(wnd, CWndIDGenerator::GetInstance().WindowPool());
    IWallRoads &roads = WallRoads();
    std::lock_guard finderLock(roads.Lock());
    if (roads.Ready())
        roads.Release(wnd.spathroad);
}

void WallReplacer::SendOsd(const INNER_TVK_WINDOW &wnd, const TVK_WND_OSD &osd)
{
    if (wnd.spathroad.empty())
        return;
    std::wstring model, name = wnd.spathroad.front().src.oid;
    int32_t output = wnd.spathroad.front().src.channeloutput;
    if (auto signal = std::dynamic_pointer_cast<BASE_SIGNAL_RESOURCE>(
            m_wall.Resources().GetResource(RT_SIGNAL, wnd.spathroad.front().src.oid))) {
        model = signal->model;
        output = signal->output;
        if (!signal->name.empty())
            name = signal->name;
    }
    WndOptionList list;
    SetWndOsdOptions(output, model, &osd, m_wall.osdParams, list, wnd.paramfile, name);
    if (list.empty())
        return;
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    for (const auto &processor : m_wall.RoadProcessors(wnd.spathroad)) {
        std::wstring sysId;
        if (!m_wall.GetProcessorRecord(processor, &sysId))
            continue;
        PROC_PARAM_MAP params;
        if (!sysId.empty())
            params[L"systemId"] = sysId;
        if (m_wall.m_registry)
            m_wall.m_registry->SetIgnoreResponseParam(params);
        uint32_t flags = wnd.style;
        PROC_OPTION_LIST properties = list;
        OpStatTree detail;
        // The window shows its new signal already: a driver that keeps no
        // on-screen text does not fail the replace.
        processors.SetWndProperty(processor, static_cast<uint32_t>(wnd.deviceWndId), &flags, wnd.type, params,
                                  properties, detail, false);
    }
}

void WallReplacer::UpdateModesAfterReplace(const std::list<std::pair<TVK_RECT, std::shared_ptr<TVK_WINDOW>>> &replaced)
{
    std::map<std::wstring, std::list<const std::pair<TVK_RECT, std::shared_ptr<TVK_WINDOW>> *>> byMode;
    for (const auto &r : replaced)
        byMode[r.second->mode].push_back(&r);
    CTVKResourceMgr &resources = m_wall.Resources();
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
    m_wall.Announce(messages);
}

} // namespace qsv
