// Applying a mode on a wall (see wall_mode.h). The application chooses the
// present windows the mode closes and turns the mode's windows into window
// creations, then hands both to the wall's own open (wall_open.cpp), so that
// a mode's windows get their roads, ids, processor windows and messages
// exactly as requested windows do, and a closing window that already shows
// a mode window in its place stays open for it ("EnableReuseWnd") instead of
// closing and opening again. The open decides which closes go before the
// new windows are created and which after, as for any open.
#include "wall_mode.h"
#include "wall_codes_p.h"

#include "device_controller_mgr.h"
#include "mdevice_wall.h"
#include "service_log.h"
#include "sys_opt_mgr.h"
#include "text_p.h"
#include "wall_mirror_items.h"
#include "wall_registry.h"
#include "wnd_checks.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace qsv {

namespace {

constexpr uint32_t kNoPreviewProcessor = 0x4005;
constexpr uint32_t kNotDisplayDevice = 0x2013;

bool StartsNoCase(const std::wstring &text, std::wstring_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    return EqualsNoCase(text.substr(0, prefix.size()), std::wstring(prefix));
}

// The order of two mode windows: true when a opens before b (see
// SortModeWindows).
bool OpensBefore(const MODE_WINDOW &a, const MODE_WINDOW &b)
{
    const bool aLast = a.cube == 1 && a.loop != 0, bLast = b.cube == 1 && b.loop != 0;
    if (aLast || bLast)
        return !aLast && bLast;
    if (a.loop == 0 && b.loop == 0)
        return a.zOrder < b.zOrder;
    return a.loop > b.loop;
}

bool Contains(const TVK_RECT &outer, const TVK_RECT &inner)
{
    return inner.left >= outer.left && inner.top >= outer.top &&
           int64_t(inner.left) + inner.width <= int64_t(outer.left) + outer.width &&
           int64_t(inner.top) + inner.height <= int64_t(outer.top) + outer.height;
}

// Centres closer than half the summed sizes on both axes (integer halving).
bool Overlaps(const TVK_RECT &wnd, const TVK_RECT &area)
{
    const int64_t dx = (int64_t(wnd.left) + wnd.width / 2) - (int64_t(area.left) + area.width / 2);
    const int64_t dy = (int64_t(wnd.top) + wnd.height / 2) - (int64_t(area.top) + area.height / 2);
    return std::abs(dx) < (int64_t(wnd.width) + area.width) / 2 &&
           std::abs(dy) < (int64_t(wnd.height) + area.height) / 2;
}

std::mutex g_deviceOptionLock;
WallDeviceOptionFn &DeviceOptionFn()
{
    static WallDeviceOptionFn fn;
    return fn;
}

// The option on each processor of the wall, with the wall's system id there.
TVKRESULT SetOptionOnProcessors(CWall &wall, const std::list<DEVICE_OPTION_VALUE> &options,
                                std::list<OpStatTree> &results, std::set<std::wstring> &poweredOff)
{
    if (!wall.enabled)
        return MakeMasterResult(0x1016);
    auto record = wall.Record();
    if (!record || record->pro.empty())
        return MakeMasterResult(kNotDisplayDevice);
    TVKRESULT result = MakeMasterResult(kStatusOk);
    bool off = false;
    for (const auto &o : options)
        if (EqualsNoCase(o.oid, L"CubePower") && EqualsNoCase(o.value, L"OFF"))
            off = true;
    for (const auto &p : record->pro) {
        PROC_OPTION_LIST list(options.begin(), options.end());
        DEVICE_OPTION_VALUE sys;
        sys.oid = L"systemId";
        sys.value = p.strsysid;
        list.push_back(sys);
        const TVKRESULT r = CProcessorMgr::GetInstance().SetDeviceOption(p.oid, L"", list, results);
        if (ResultFailed(r))
            result = r;
        if (off)
            poweredOff.insert(p.oid);
    }
    return result;
}

} // namespace

bool IsTVKDefault(const std::wstring &text) { return StartsNoCase(text, L"TVK_DEFAULT"); }

bool IsLastMode(const std::wstring &text) { return ToLowerAscii(text).find(L"last-") != std::wstring::npos; }

void SortModeWindows(std::list<MODE_WINDOW> &windows)
{
    // list::sort is stable.
    windows.sort(OpensBefore);
}

uint32_t ModeCloseScope(const MODE_RESOURCE &mode, const MODE_WINDOW_SET &set)
{
    const uint32_t desktop = mode.desktopmode ? 1u : 0u;
    if (set.closeDesktopWnd || mode.closeDesktopType != desktop)
        return 2;
    return desktop;
}

void SelectModeClosings(const CWallWndMgr &windows, const MODE_WINDOW_SET &set, uint32_t scope, bool preview,
                        std::set<uint32_t> &out)
{
    for (const auto &w : windows.Windows()) {
        if (w->ModePreviewWinType) {
            out.insert(w->handle);
            continue;
        }
        if (preview || (scope != 2 && w->WallDesktopmode != scope))
            continue;
        const int32_t type = w->type == WT_LNP ? WT_LSP : w->type;
        if (set.closedwndtype.count(type)) {
            out.insert(w->handle);
            continue;
        }
        for (const auto &area : set.cleararea)
            if (area.closeCrossingWnd ? Overlaps(w->rect, area.rect) : Contains(area.rect, w->rect)) {
                out.insert(w->handle);
                break;
            }
    }
}

std::shared_ptr<TVK_WND_OSD> ModeOsd(const std::wstring &osdText)
{
    auto osd = std::make_shared<TVK_WND_OSD>();
    if (!osdText.empty())
        osd->enable = EqualsNoCase(osdText, L"enable") ? L"enable default osd" : osdText;
    return osd;
}

WndCreateParmInner &ModeWndToCreateParam(std::list<WndCreateParmInner> &out, const MODE_WINDOW &w,
                                         const std::wstring &groupOverride, const std::wstring &modeId,
                                         const std::shared_ptr<TVK_WND_OSD> &osd, CTVKResourceMgr &resources)
{
    // Filled where it stays: a copied or moved creation keeps neither its
    // desktop mode, nor its OSD, nor its polling entry.
    WndCreateParmInner &p = out.emplace_back();
    p.paramfile = w.paramfile;
    p.groupid = groupOverride.empty() ? w.groupid : groupOverride;
    p.modeId = modeId;
    p.type = w.type;
    p.rect = w.rect;
    p.spathroad = w.spathroad;
    p.WallDesktopmode = w.WallDesktopmode;
    p.transparent = w.Transparent;
    p.osd = osd;
    if (!w.polingID.empty()) {
        WND_POLLING_INFO info;
        info.polingID = w.polingID;
        const std::wstring first = w.spathroad.empty() ? std::wstring() : w.spathroad.front().src.oid;
        info.polling_preID = first;
        auto poll = std::dynamic_pointer_cast<SIGNALPOLL_RESOURCE>(resources.FindResource(RT_SIGNALPOLL, w.polingID));
        if (poll && !poll->items.empty()) {
            if (EqualsNoCase(poll->items.front().signalId, first))
                info.polling_preID.clear();
            else
                info.polling_defaultTime = shared::DecimalText16(poll->interval);
        }
        p.pollingWndInfo.push_back(std::move(info));
    }
    return p;
}

void MakeCreateParamFromModeWnd(const MODE_WINDOW &w, const std::wstring &userText, const std::wstring &groupId,
                                const std::shared_ptr<TVK_WND_OSD> &osd, std::list<WndCreateParmInner> &out,
                                bool inputOnly, CTVKResourceMgr &resources)
{
    if (inputOnly && w.type != WT_DSP && w.type != WT_DNP)
        return;
    ModeWndToCreateParam(out, w, groupId, userText, osd, resources).flagByte = 1;
}

std::set<uint32_t> SelectModeMDeviceWnds(const MODE_WINDOW_SET &set, bool preview, CMDeviceWall *mdevices)
{
    CMDeviceWall &walls = mdevices ? *mdevices : CMDeviceWall::GetInstance();
    std::set<uint32_t> ids;
    std::shared_lock lock(walls.WndMgr().Lock());
    walls.WndMgr().SelectWndsBySourceKind(set.ModeMDeviceVideoClose, set.ModeMDeviceAudioClose, ids, preview);
    return ids;
}

TVKRESULT CloseModeMDeviceWnds(const INNER_ONLINE_USER_RESOURCE &user, const MODE_WINDOW_SET &set, bool preview,
                               std::list<WndOpResultTreePtr> &closed, CMDeviceWall *mdevices)
{
    CMDeviceWall &walls = mdevices ? *mdevices : CMDeviceWall::GetInstance();
    MDeviceCloseRequest request;
    request.quietMissing = true;
    request.what.ids = SelectModeMDeviceWnds(set, preview, &walls);
    if (request.what.ids.empty())
        return MakeMasterResult(kStatusOk);
    return walls.CloseWnd(user, request, closed);
}

bool ModeResultSucceeded(const MODE_RESULT &r, bool offlineOpen)
{
    auto window = [offlineOpen](const WndOpResultTreePtr &t) { return !t || IsWndOpSuccess(*t, true, offlineOpen); };
    // A device entry is judged by the same rule, as a result of its own.
    auto device = [offlineOpen](const OpStatTree &t) {
        WndOpResultTree judged;
        judged.status = t.status;
        judged.statustree = t.subroutine;
        return IsWndOpSuccess(judged, true, offlineOpen);
    };
    auto ok = [&](const auto &open, const auto &close, const std::list<OpStatTree> &tree) {
        return std::all_of(open.begin(), open.end(), window) && std::all_of(close.begin(), close.end(), window) &&
               std::all_of(tree.begin(), tree.end(), device);
    };
    if (!ok(r.open, r.close, r.statustree))
        return false;
    for (const auto &s : r.SubMode)
        if (!ok(s.open, s.close, s.statustree))
            return false;
    return true;
}

bool ModeResultSucceeded(const MODE_RESULT &r) { return ModeResultSucceeded(r, IsOfflineOpenOn()); }

// ---- CWall -------------------------------------------------------------------------

bool CWall::MayTouchWnd(const INNER_ONLINE_USER_RESOURCE &user, const INNER_TVK_WINDOW &wnd) const
{
    if (wnd.ModePreviewWinType || wnd.user.empty() || EqualsNoCase(wnd.user, user.name) ||
        EqualsNoCase(wnd.user, user.oid))
        return true;
    // Priorities compare unsigned, as the window holds them.
    const uint32_t mine = static_cast<uint32_t>(user.priority);
    if (mine != wnd.priority)
        return mine > wnd.priority;
    auto o = m_registry ? std::dynamic_pointer_cast<CBoolOption>(m_registry->Option(L"AllowOperSameLevelWnd")) : nullptr;
    return !o || o->IsEnabled();
}

namespace {

// A window of another user that a mode left alone: its result names it and
// says why (no right over it), and the mode's answer is a failure.
WndOpResultTreePtr LeftAloneResult(const INNER_TVK_WINDOW &wnd)
{
    auto r = std::make_unique<WndOpResultTree>();
    r->handle = wnd.handle;
    r->status = MakeMasterResult(kNoRight);
    r->window = std::make_shared<TVK_BASE_WINDOW>(static_cast<const TVK_BASE_WINDOW &>(wnd));
    OpStatTree &why = r->statustree.emplace_back();
    why.action = L"CloseWindow";
    why.detail = L"the window of " + wnd.user + L" outranks the user who applied the mode";
    why.status = r->status;
    return r;
}

} // namespace

// ---- the mode application's pass ---------------------------------------------------
// One application of a mode's window set on the wall: what its steps hand on
// to each other, and the steps, in the order CWall::ApplyModeInner runs them.
class WallModeApplier {
public:
    WallModeApplier(CWall &wall, const INNER_ONLINE_USER_RESOURCE &user, const MODE_RESOURCE &mode,
                    MODE_WINDOW_SET &set, bool preview, std::list<WndOpResultTreePtr> &opened,
                    std::list<WndOpResultTreePtr> &closed)
        : m_wall(wall), m_user(user), m_mode(mode), m_set(set), m_preview(preview), m_opened(opened), m_closed(closed)
    {}

    // The wall's record; {0x4005} for a preview on a wall none of whose
    // processors takes part in previews, {0x4006} while a preview shows,
    // else 0.
    TVKRESULT CheckWall();
    // Under the wall lock and the window list's, both shared: the mode's
    // windows become creations (ModeWndsToParams) and the present windows
    // it closes are chosen (ChooseClosings).
    void PlanWnds(const std::wstring &groupId, const std::wstring &osdText);
    // Each creation's place in the request and its marks.
    void NumberParams();
    // A mode window over a window left alone is not opened; its result
    // says why.
    void RefuseOverLeftAlone();
    // The closes and the creations in one open of the wall, with the mode's
    // multi-device and KVM windows; false when something failed.
    bool CloseAndOpen();
    // The set's desktop mode on the Noxa5000 processors; false when one
    // refused it.
    bool SetCubeDesktop(std::list<OpStatTree> &devices);
    // Another user's window was left as it was: the application failed.
    bool LeftAnyAlone() const { return !m_leftAlone.empty(); }

private:
    void ModeWndsToParams(const std::wstring &groupId, const std::shared_ptr<TVK_WND_OSD> &osd, uint32_t scope);
    // The window (of one of the replaced modes) a replacing mode's window
    // takes the place of, null when none; `blocked` when one it would take
    // was left alone.
    WndPtr ReplacedPlace(const MODE_WINDOW &w, uint32_t scope, bool &blocked);
    void ChooseClosings(uint32_t scope);

    CWall &m_wall;
    const INNER_ONLINE_USER_RESOURCE &m_user;
    const MODE_RESOURCE &m_mode;
    MODE_WINDOW_SET &m_set;
    const bool m_preview;
    std::list<WndOpResultTreePtr> &m_opened;
    std::list<WndOpResultTreePtr> &m_closed;

    std::shared_ptr<WALL_RESOURCE> m_record;
    std::list<WndCreateParmInner> m_params;
    std::set<uint32_t> m_closing;
    std::set<uint32_t> m_leftAlone; // other users' windows the mode may not touch
    std::list<TVK_RECT> m_leftAloneRects;
};

TVKRESULT WallModeApplier::CheckWall()
{
    {
        std::shared_lock wallLock(m_wall.m_lock);
        m_record = m_wall.m_record;
    }
    if (m_preview) {
        // Only a wall with a processor that takes part in mode previews.
        bool known = false;
        std::lock_guard lock(m_wall.m_systemsLock);
        if (m_record)
            for (const auto &p : m_record->pro)
                known = known || m_wall.processorSystems.count(p.oid) != 0;
        if (!known)
            return MakeMasterResult(kNoPreviewProcessor);
    }
    return m_wall.CheckModePreview();
}

void WallModeApplier::PlanWnds(const std::wstring &groupId, const std::wstring &osdText)
{
    SortModeWindows(m_set.window);
    const auto osd = ModeOsd(osdText);
    const uint32_t scope = ModeCloseScope(m_mode, m_set);
    std::shared_lock wallLock(m_wall.m_lock);
    std::shared_lock wndLock(m_wall.m_wndMgr.Lock());
    ModeWndsToParams(groupId, osd, scope);
    ChooseClosings(scope);
}

void WallModeApplier::ModeWndsToParams(const std::wstring &groupId, const std::shared_ptr<TVK_WND_OSD> &osd,
                                       uint32_t scope)
{
    const bool replacing = !m_mode.ReplaceModeId.empty();
    for (const auto &w : m_set.window) {
        if (m_preview && w.type != WT_DSP && w.type != WT_DNP)
            continue;
        if (replacing && w.rect.width != 0 && w.rect.height != 0) {
            bool blocked = false; // a window it would replace was left alone
            const WndPtr match = ReplacedPlace(w, scope, blocked);
            if (!match) {
                // Kept as a parameter only to be refused below over the
                // window left alone: its result names it and says why.
                if (blocked)
                    ModeWndToCreateParam(m_params, w, {}, m_mode.oid, osd, m_wall.Resources());
                continue;
            }
            ModeWndToCreateParam(m_params, w, {}, match->mode, osd, m_wall.Resources());
            continue;
        }
        ModeWndToCreateParam(m_params, w, groupId, m_mode.oid, osd, m_wall.Resources());
    }
}

WndPtr WallModeApplier::ReplacedPlace(const MODE_WINDOW &w, uint32_t scope, bool &blocked)
{
    // A replacing mode's window takes the place of the window (of one of
    // the replaced modes) around it, and nothing else.
    WndPtr match;
    for (const auto &present : m_wall.m_wndMgr.Windows()) {
        bool take = present->ModePreviewWinType;
        if (!m_preview && !take)
            take = (scope == 2 || present->WallDesktopmode == scope) && Contains(present->rect, w.rect) &&
                   m_mode.ReplaceModeId.count(present->mode) != 0;
        if (take && !m_wall.MayTouchWnd(m_user, *present)) {
            // Another user's window the user could not replace himself: it
            // stays, and the mode window for its place is not opened.
            if (!m_leftAlone.count(present->handle)) {
                m_leftAlone.insert(present->handle);
                m_closed.push_back(LeftAloneResult(*present));
                m_leftAloneRects.push_back(present->rect);
            }
            blocked = true;
            continue;
        }
        if (take) {
            m_closing.insert(present->handle);
            match = present;
        }
    }
    return match;
}

void WallModeApplier::ChooseClosings(uint32_t scope)
{
    if (m_mode.ReplaceModeId.empty())
        SelectModeClosings(m_wall.m_wndMgr, m_set, scope, m_preview, m_closing);
    // A split window closes whole, as a close naming one part does.
    WndSelection named;
    named.ids = std::move(m_closing);
    m_closing = m_wall.WithSplitParts(named).ids;
    // A mode closes or takes over only what its user's own operations may:
    // another user's window that outranks him stays as it is (a closing
    // window is also what a mode window may take over in place).
    for (auto it = m_closing.begin(); it != m_closing.end();) {
        const WndPtr w = m_wall.m_wndMgr.FindWnd(*it);
        if (w && !m_wall.MayTouchWnd(m_user, *w)) {
            if (m_leftAlone.insert(w->handle).second)
                m_closed.push_back(LeftAloneResult(*w));
            m_leftAloneRects.push_back(w->rect);
            it = m_closing.erase(it);
        } else {
            ++it;
        }
    }
}

void WallModeApplier::NumberParams()
{
    uint32_t index = 0;
    for (auto &p : m_params) {
        p.index = index++;
        p.flagByte = 1; // opened from a mode (a KVM seat takes its seat back)
        if (m_preview)
            p.flags[3] = 1;
    }
}

void WallModeApplier::RefuseOverLeftAlone()
{
    // A mode window over a window left alone would cover another user's
    // window as the user's own drop onto it may not.
    for (auto it = m_params.begin(); it != m_params.end();) {
        const bool covers = std::any_of(m_leftAloneRects.begin(), m_leftAloneRects.end(),
                                        [&](const TVK_RECT &r) { return Overlaps(it->rect, r); });
        if (!covers) {
            ++it;
            continue;
        }
        // The result carries the mode window's record (road, type, place,
        // group): the result window names its signal on its line.
        std::list<WndOpResultTreePtr> refused;
        MakeCreateWndOpResult(*it, MakeMasterResult(kNoRight), refused);
        OpStatTree &why = refused.back()->statustree.emplace_back();
        why.action = L"CreateWindow";
        why.detail = L"the place holds a window of another user who outranks the user who applied the mode";
        why.status = refused.back()->status;
        m_opened.splice(m_opened.end(), refused);
        it = m_params.erase(it);
    }
}

bool WallModeApplier::CloseAndOpen()
{
    bool failed = false;
    // The mode's multi-device and KVM windows close with the open, so that a
    // window the mode shows again on the same output takes it over. A
    // disabled wall opens nothing: they close at once.
    std::set<uint32_t> mdeviceClosing;
    if (m_mode.ReplaceModeId.empty()) {
        if (!m_wall.enabled) {
            if (ResultFailed(CloseModeMDeviceWnds(m_user, m_set, m_preview, m_closed, m_wall.m_mdevices)))
                failed = true;
        } else {
            mdeviceClosing = SelectModeMDeviceWnds(m_set, m_preview, m_wall.m_mdevices);
        }
    }
    if (!m_params.empty() || !m_closing.empty() || !mdeviceClosing.empty()) {
        WndSelection what;
        what.ids = std::move(m_closing);
        OpenWndOptions options;
        options.mdeviceClosing = std::move(mdeviceClosing);
        options.closingChosen = true; // the mode's rules chose them, no requester named them
        options.forceClose = true;
        options.showAll = m_wall.ShowAllOnApplyMode();
        options.closedResults = &m_closed;
        if (ResultFailed(m_wall.OpenWnd(m_user, m_params, what, m_opened, options)))
            failed = true;
    }
    return !failed;
}

bool WallModeApplier::SetCubeDesktop(std::list<OpStatTree> &devices)
{
    // The processors' desktop: only the Noxa5000 family has one.
    if (m_preview || m_set.CubeDesktop.empty() ||
        (static_cast<uint32_t>(m_set.CubeDesktop.front().desktop) & 0xFF0000u) != 0xFF0000u || !m_record)
        return true;
    bool failed = false;
    const std::wstring value =
        shared::DecimalText16(static_cast<uint32_t>(m_set.CubeDesktop.front().desktop) & 0xFFFFu);
    for (const auto &entry : m_record->pro) {
        std::shared_ptr<PROCESSOR_RESOURCE> proc;
        {
            std::shared_lock wallLock(m_wall.m_lock);
            proc = m_wall.GetProcessorRecord(entry.oid);
        }
        if (!proc || !IsNoxa5000(proc->model.c_str()))
            continue;
        // The wall's own device-option road: it adds the wall's system on
        // the processor and refuses on a disabled wall.
        ::DEVICE_OPTION_PARAM target;
        target.oid = proc->oid;
        target.type = RT_PROCESSOR;
        if (ResultFailed(m_wall.SetDeviceOption(target, {OptionValue(L"DesktopMode", value)}, devices)))
            failed = true;
    }
    return !failed;
}

// ---- CWall::ApplyModeInner ---------------------------------------------------------

TVKRESULT CWall::ApplyModeInner(const INNER_ONLINE_USER_RESOURCE &user, const MODE_RESOURCE &mode,
                                const std::wstring &groupId, const std::wstring &osdText, MODE_WINDOW_SET &set,
                                std::list<WndOpResultTreePtr> &opened, std::list<WndOpResultTreePtr> &closed,
                                std::list<OpStatTree> &devices, bool preview)
{
    WallModeApplier pass(*this, user, mode, set, preview, opened, closed);
    if (const TVKRESULT r = pass.CheckWall())
        return r;
    pass.PlanWnds(groupId, osdText);
    pass.NumberParams();
    pass.RefuseOverLeftAlone();
    bool failed = !pass.CloseAndOpen();
    if (!pass.SetCubeDesktop(devices))
        failed = true;
    if (pass.LeftAnyAlone())
        failed = true;
    return MakeMasterResult(failed ? kStatusAnyFailed : kStatusOk);
}

TVKRESULT CWall::ApplyMode(const INNER_ONLINE_USER_RESOURCE &user, const MODE_RESOURCE &mode,
                           const std::wstring &groupId, const std::wstring &osdText, MODE_WINDOW_SET &set,
                           MODE_RESULT &result, bool preview)
{
    if (!preview)
        SetCurrentMode(std::make_shared<const MODE_RESOURCE>(mode));
    const TVKRESULT r =
        ApplyModeInner(user, mode, groupId, osdText, set, result.open, result.close, result.statustree, preview);
    if (r == MakeMasterResult(kInPreview) || r == MakeMasterResult(kNoPreviewProcessor))
        return r;
    // The mode's device channel parameters ("DevParam"; a derived mode has none).
    if (!preview && !mode.DevParam.empty()) {
        const TVKRESULT set = CDeviceControllerMgr::GetInstance().SetDeviceChannelParams(mode.DevParam);
        if (ResultFailed(set)) {
            OpStatTree &rec = result.statustree.emplace_back();
            rec.action = L"SetDeviceChannelParam";
            rec.status = set;
        }
    }
    return MakeMasterResult(ModeResultSucceeded(result, OfflineOpen()) ? kStatusOk : kStatusAnyFailed);
}

// ---- built-in modes ----------------------------------------------------------------

void SetWallDeviceOptionFn(WallDeviceOptionFn fn)
{
    std::lock_guard lock(g_deviceOptionLock);
    DeviceOptionFn() = std::move(fn);
}

namespace {

TVKRESULT SetWallOption(CWall &wall, const std::list<DEVICE_OPTION_VALUE> &options, std::list<OpStatTree> &results,
                        std::set<std::wstring> &poweredOff)
{
    WallDeviceOptionFn fn;
    {
        std::lock_guard lock(g_deviceOptionLock);
        fn = DeviceOptionFn();
    }
    return fn ? fn(wall, options, results, poweredOff) : SetOptionOnProcessors(wall, options, results, poweredOff);
}

// The walls an id names: every wall for "TVK_DEFAULT...", else the one.
std::vector<std::shared_ptr<CWall>> WallsNamed(IWallRegistry &registry, const std::wstring &wallId)
{
    if (IsTVKDefault(wallId))
        return registry.AllWalls();
    if (auto wall = registry.FindWall(wallId))
        return {wall};
    return {};
}

} // namespace

void SetWallsDeviceOption(IWallRegistry &registry, const std::wstring &wallId,
                          const std::list<DEVICE_OPTION_VALUE> &options, std::list<OpStatTree> &results)
{
    std::set<std::wstring> poweredOff;
    for (const auto &wall : WallsNamed(registry, wallId))
        SetWallOption(*wall, options, results, poweredOff);
    // The windows on devices that went off close on every wall that shows them.
    CloseWndOnDevices(registry, poweredOff);
}

void CloseWndOnDevices(IWallRegistry &registry, const std::set<std::wstring> &devices)
{
    CloseWndOnDevices(registry, devices, ServiceUser());
}

void CloseWndOnDevices(IWallRegistry &registry, const std::set<std::wstring> &devices,
                       const INNER_ONLINE_USER_RESOURCE &user)
{
    if (devices.empty())
        return;
    for (const auto &wall : registry.AllWalls()) {
        WndSelection on;
        {
            std::shared_lock wallLock(wall->Lock());
            std::shared_lock wndLock(wall->WndMgr().Lock());
            for (const auto &w : wall->WndMgr().Windows()) {
                // A window whose road runs through a switched-off device, or
                // that lies wholly on switched-off display units (a processor
                // window's road ends on the processor, not on the units).
                if (wall->WndLiesOnDevices(*w, devices)) {
                    on.ids.insert(w->handle);
                    continue;
                }
                for (const auto &device : devices)
                    if (WndRoadUsesDevice(*w, device)) {
                        on.ids.insert(w->handle);
                        break;
                    }
            }
        }
        if (!on.Empty()) {
            std::list<WndOpResultTreePtr> closed;
            wall->CloseWnd(user, on, true, closed);
        }
    }
}

bool SetWallEnable(IWallRegistry &registry, const std::wstring &wallId, bool enable)
{
    auto wall = registry.FindWall(wallId);
    if (!wall)
        return false;
    wall->SetEnable(enable);
    return true;
}

void ClearWalls(IWallRegistry &registry, const std::wstring &wallId)
{
    if (IsTVKDefault(wallId)) {
        registry.ClearAllWalls();
        return;
    }
    if (auto wall = registry.FindWall(wallId)) {
        std::list<WndOpResultTreePtr> results;
        wall->ClearWnd(results);
    }
}

void RunDefaultMode(IWallRegistry &registry, const MODE_RESOURCE &mode, std::list<OpStatTree> &results)
{
    auto power = [&](const wchar_t *value) {
        DEVICE_OPTION_VALUE option;
        option.oid = L"CubePower";
        option.value = value;
        SetWallsDeviceOption(registry, mode.wallid, {option}, results);
    };
    if (EqualsNoCase(mode.oid, L"TVK_DEFAULT_POWERON"))
        power(L"ON");
    else if (EqualsNoCase(mode.oid, L"TVK_DEFAULT_POWEROFF"))
        power(L"OFF");
    else if (EqualsNoCase(mode.oid, L"TVK_DEFAULT_CLEARWALL"))
        ClearWalls(registry, mode.wallid);
}

TVKRESULT RunDefaultMode(IWallRegistry &registry, const INNER_ONLINE_USER_RESOURCE &user, const MODE_RESOURCE &mode,
                         std::list<OpStatTree> &results)
{
    constexpr uint32_t kNotAllowed = 0x1012;
    const bool on = EqualsNoCase(mode.oid, L"TVK_DEFAULT_POWERON");
    const bool off = EqualsNoCase(mode.oid, L"TVK_DEFAULT_POWEROFF");
    const bool clear = EqualsNoCase(mode.oid, L"TVK_DEFAULT_CLEARWALL");
    if (!on && !off && !clear)
        return MakeMasterResult(kStatusOk);
    bool acted = false;
    std::set<std::wstring> poweredOff;
    for (const auto &wall : WallsNamed(registry, mode.wallid)) {
        const std::shared_ptr<WALL_RESOURCE> record = wall->Record();
        if (!record || user.walloption == 2)
            continue;
        if (CanOperateDevice(user, *record, {})) {
            acted = true;
            if (clear) {
                std::list<WndOpResultTreePtr> cleared;
                wall->ClearWnd(cleared);
            } else {
                DEVICE_OPTION_VALUE option;
                option.oid = L"CubePower";
                option.value = on ? L"ON" : L"OFF";
                SetWallOption(*wall, {option}, results, poweredOff);
            }
            continue;
        }
        // Power switches whole devices: a wall the user may operate only in
        // part is not powered. A clear takes off what lies in the user's parts.
        if (!clear)
            continue;
        WndSelection mine;
        {
            std::shared_lock wallLock(wall->Lock());
            std::shared_lock wndLock(wall->WndMgr().Lock());
            for (const auto &w : wall->WndMgr().Windows())
                if (!w->ModePreviewWinType && CanOperateRect(user, wall->Id(), w->rect))
                    mine.ids.insert(w->handle);
        }
        if (user.walloption == 1 && user.wallAreas.count(wall->Id()))
            acted = true;
        if (!mine.Empty()) {
            std::list<WndOpResultTreePtr> closed;
            wall->CloseWnd(user, mine, false, closed);
        }
    }
    CloseWndOnDevices(registry, poweredOff, user);
    return MakeMasterResult(acted ? kStatusOk : kNotAllowed);
}

// ---- modes of other walls --------------------------------------------------------

std::shared_ptr<MODE_RESOURCE> ConvertModeToWall(IWallRegistry &registry, const MODE_RESOURCE &mode,
                                                 const std::wstring &toWall, const std::wstring &fromWall)
{
    const std::wstring source = fromWall.empty() ? mode.wallid : fromWall;
    std::shared_ptr<WALL_RESOURCE> a, b;
    if (!registry.GetWallResource(source, b) || !b)
        return nullptr;
    // The same wall named in another letter case is the source wall.
    if (EqualsNoCase(toWall, source))
        a = b;
    else if (!registry.GetWallResource(toWall, a) || !a)
        return nullptr;
    auto out = std::make_shared<MODE_RESOURCE>();
    static_cast<TVK_RESOURCE &>(*out) = static_cast<const TVK_RESOURCE &>(mode);
    out->wallid = toWall;
    out->desktopmode = mode.desktopmode;
    out->closeDesktopType = mode.closeDesktopType;
    const MODE_WINDOW_SET *set = &mode.windows;
    if (!fromWall.empty() && !EqualsNoCase(fromWall, mode.wallid))
        for (const auto &s : mode.slaveModes)
            if (EqualsNoCase(s.wallid, fromWall)) {
                set = &s.windows;
                break;
            }
    if (EqualsNoCase(toWall, source)) {
        out->windows.closedwndtype = set->closedwndtype;
        out->windows.cleararea = set->cleararea;
        out->windows.window = set->window;
        return out;
    }
    std::set<int> types;
    EunmProWndType(types);
    types.insert(WT_LSP);
    out->windows.closedwndtype.insert(types.begin(), types.end());
    const uint64_t fromWidth = uint64_t(b->column) * b->unitwidth, fromHeight = uint64_t(b->row) * b->unitheight;
    if (fromWidth == 0 || fromHeight == 0) {
        // Nothing can be scaled from a wall without a size.
        ServiceLog(LogLevel::Warn, "ConvertModeToWall",
                   "wall " + ToUtf8(source) + " has no size: the mode's windows are not copied");
        return out;
    }
    const double h = double(uint64_t(a->column) * a->unitwidth) / double(fromWidth);
    const double v = double(uint64_t(a->row) * a->unitheight) / double(fromHeight);
    for (const auto &w : set->window) {
        MODE_WINDOW copy = w;
        copy.rect.left = static_cast<int32_t>(w.rect.left * h);
        copy.rect.top = static_cast<int32_t>(w.rect.top * v);
        copy.rect.width = static_cast<uint32_t>(w.rect.width * h);
        copy.rect.height = static_cast<uint32_t>(w.rect.height * v);
        out->windows.window.push_back(std::move(copy));
    }
    return out;
}

// ---- split screens --------------------------------------------------------------------

std::wstring MakeSplitScreenModeId(const std::wstring &first, const std::wstring &second)
{
    return std::wstring(ResourceType2Str(RT_MODE)) + L"@" + first + L"@" + second;
}

std::shared_ptr<MODE_RESOURCE> SplitScreenToMode(const MODE_RESOURCE &splitScreen, const std::wstring &modeId,
                                                 const std::wstring &wallId)
{
    auto mode = std::make_shared<MODE_RESOURCE>();
    mode->oid = modeId;
    mode->type = RT_MODE;
    mode->name = splitScreen.name;
    // No wall named: the split screen's own wall.
    mode->wallid = wallId.empty() ? splitScreen.wallid : wallId;
    if (wallId.empty() || EqualsNoCase(wallId, splitScreen.wallid)) {
        mode->windows = splitScreen.windows;
    } else {
        mode->windows = splitScreen.windows;
        for (const auto &slave : splitScreen.slaveModes)
            if (EqualsNoCase(slave.wallid, wallId)) {
                mode->windows = slave.windows;
                break;
            }
        mode->windows.window.clear();
        mode->windows.CubeDesktop.clear();
    }
    if (mode->windows.closedwndtype.empty()) {
        std::set<int> types;
        EunmProWndType(types);
        types.insert(WT_LSP);
        mode->windows.closedwndtype.insert(types.begin(), types.end());
    }
    return mode;
}

// ---- the default mode at start-up ----------------------------------------------------

int DefaultModeDelayMs(const std::wstring &delay)
{
    if (delay.empty())
        return 3000;
    size_t i = 0;
    while (i < delay.size() && (delay[i] == L' ' || delay[i] == L'\t'))
        ++i;
    bool negative = false;
    if (i < delay.size() && (delay[i] == L'+' || delay[i] == L'-'))
        negative = delay[i++] == L'-';
    int64_t ms = 0;
    for (; i < delay.size() && delay[i] >= L'0' && delay[i] <= L'9' && ms < 86400000; ++i)
        ms = ms * 10 + (delay[i] - L'0');
    return negative ? 0 : static_cast<int>(std::min<int64_t>(ms, 86400000));
}

void ApplyDefaultMode(IWallRegistry &registry, const std::wstring &name, const std::wstring &delay,
                      const std::function<void(std::chrono::milliseconds)> &wait)
{
    if (name.empty())
        return;
    const std::chrono::milliseconds pause(DefaultModeDelayMs(delay));
    if (wait)
        wait(pause);
    else
        std::this_thread::sleep_for(pause);
    auto found = std::dynamic_pointer_cast<MODE_RESOURCE>(registry.Resources().FindResourceByName(RT_MODE, name));
    if (!found)
        return;
    auto wall = registry.FindWall(found->wallid);
    if (!wall)
        return;
    MODE_RESOURCE mode = *found; // the stored record is shared
    MODE_RESULT scratch;
    wall->ApplyMode(ServiceUser(), mode, {}, {}, mode.windows, scratch, false);
}

} // namespace qsv
