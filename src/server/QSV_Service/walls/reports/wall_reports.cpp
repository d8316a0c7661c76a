// Processor reports on walls. A driver reports, on its own thread, windows
// opened, moved, restyled or closed on the processor's panel, and boards or
// the whole processor going off and on line. The hooks the registry fills
// copy the report and hand it to one ordered report worker; the worker runs
// the per-wall handlers (each wall's lock shared) and the multi-device
// manager's follow-ups. Handling calls the drivers again (re-creating,
// moving and closing windows), which must never happen inside a driver's
// own callback.
#include "multi_wall.h"
#include "mdevice_wall.h"
#include "wall.h"
#include "wall_codes_p.h"
#include "wall_reports_p.h"
#include "wall_mode.h"
#include "wall_roads.h"
#include "wall_scope.h"
#include "wnd_checks.h"
#include "wnd_messages.h"
#include "wall_wnd_polling.h"

#include "device_controller_mgr.h"
#include "my_thread.h"
#include "service_log.h"
#include "text_p.h"
#include "wnd_id.h"
#include "user_log.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_DriverInterface/ProSdkMsg.h>
#include <QSV_Processors/ProcessorBatch.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_ServiceCodecs/WindowResults.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <stdexcept>
#include <utility>

namespace qsv {

// ---- the report worker ---------------------------------------------------------------

class CMultiWall::ReportWorker final : public CMyThread {
public:
    ~ReportWorker() override { Stop(); }

    void Post(std::function<void()> task)
    {
        {
            std::lock_guard lock(m_lock);
            if (m_stopped)
                return;
            m_queue.push_back(std::move(task));
            if (!m_started) {
                m_started = true;
                SetPeriod(1000);
                if (!StartThread()) {
                    m_started = false;
                    m_queue.clear();
                    ServiceLog(LogLevel::Error, "CMultiWall::PostReport", "no report worker: the report is dropped");
                    return;
                }
            }
        }
        Wake();
    }
    bool WaitIdle(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_lock);
        return m_idle.wait_for(lock, timeout, [this] { return m_queue.empty() && !m_busy; });
    }
    void Shut()
    {
        {
            std::lock_guard lock(m_lock);
            m_stopped = true;
            m_queue.clear();
        }
        Stop();
        m_idle.notify_all();
    }

protected:
    void OnWake() override { RunQueue(); }
    void OnTimeout(int) override { RunQueue(); }

private:
    void RunQueue()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard lock(m_lock);
                if (m_queue.empty() || m_stopped) {
                    m_busy = false;
                    m_idle.notify_all();
                    return;
                }
                task = std::move(m_queue.front());
                m_queue.pop_front();
                m_busy = true;
            }
            try {
                task();
            } catch (const std::exception &e) {
                ServiceLog(LogLevel::Error, "CMultiWall::ReportWorker", e.what());
            } catch (...) {
                ServiceLog(LogLevel::Error, "CMultiWall::ReportWorker", "a report task failed");
            }
        }
    }

    std::mutex m_lock;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_queue;
    bool m_started = false;
    bool m_stopped = false;
    bool m_busy = false;
};

void CMultiWall::PostReport(std::function<void()> task)
{
    std::shared_ptr<ReportWorker> worker;
    {
        std::lock_guard lock(m_reportSetup);
        if (!m_reportWorker)
            m_reportWorker = std::make_shared<ReportWorker>();
        worker = m_reportWorker;
    }
    worker->Post(std::move(task));
}

bool CMultiWall::WaitReportsIdle(std::chrono::milliseconds timeout)
{
    std::shared_ptr<ReportWorker> worker;
    {
        std::lock_guard lock(m_reportSetup);
        worker = m_reportWorker;
    }
    return !worker || worker->WaitIdle(timeout);
}

void CMultiWall::StopReports()
{
    std::shared_ptr<ReportWorker> worker;
    {
        std::lock_guard lock(m_reportSetup);
        if (!m_reportWorker)
            m_reportWorker = std::make_shared<ReportWorker>();
        worker = m_reportWorker;
    }
    worker->Shut();
}

void CMultiWall::ForEachWallOfProcessor(const std::wstring &processorId, const std::function<void(CWall &)> &fn)
{
    std::list<std::shared_ptr<CWall>> walls;
    CollectWallsOfDevice(processorId, walls);
    for (const auto &wall : walls) {
        std::shared_lock lock(wall->Lock());
        fn(*wall);
    }
}

void CMultiWall::InstallReportHooks(CMDeviceWall *mdevices)
{
    // A fresh worker: one a stop ended takes no more reports. The old one
    // ends outside the lock.
    std::shared_ptr<ReportWorker> old = std::make_shared<ReportWorker>();
    {
        std::lock_guard lock(m_reportSetup);
        m_reportWorker.swap(old);
    }
    old.reset();
    auto manager = [mdevices]() -> CMDeviceWall & { return mdevices ? *mdevices : CMDeviceWall::GetInstance(); };
    auto slotOf = [](const CProSdkMsg &msg) {
        const auto *event = dynamic_cast<const CProEventMsg *>(&msg);
        return event ? event->slotId : -1;
    };
    CProReportTable::Hooks &hooks = m_reports.GetHooks();
    hooks.forwardToWalls = [this](const std::wstring &processorId, CProSdkMsg &msg) {
        std::shared_ptr<CProSdkMsg> copy = CopyProSdkMsg(msg);
        PostReport([this, processorId, copy] {
            ForEachWallOfProcessor(processorId, [&](CWall &wall) { wall.OnProReport(processorId, *copy); });
        });
    };
    hooks.boardOnline = [this, manager, slotOf](const std::wstring &processorId, CProSdkMsg &msg) {
        const int32_t slot = slotOf(msg);
        PostReport([manager, processorId, slot] { manager().OnBoardOnline(processorId, slot); });
    };
    hooks.boardOffline = [this, manager, slotOf](const std::wstring &processorId, CProSdkMsg &msg) {
        const int32_t slot = slotOf(msg);
        PostReport([manager, processorId, slot] { manager().OnBoardOffline(processorId, slot); });
    };
    hooks.restoreWindows = [this, manager](const std::wstring &processorId) {
        PostReport([manager, processorId] { manager().OnProcessorOnline(processorId); });
    };
    hooks.markOffline = [this, manager](const std::wstring &processorId) {
        PostReport([manager, processorId] { manager().OnProcessorOffline(processorId); });
    };
}

// ---- per-wall dispatch ---------------------------------------------------------------

namespace {

constexpr int32_t kKindInput = 2;
constexpr int32_t kKindDecoder = 3;
constexpr int32_t kKindApp = 4;
constexpr int32_t kKindLinkedApp = 6;

std::wstring AppTextOf(const CProOpenWndMsg &msg)
{
    if (const auto *app = dynamic_cast<const CProOpenDAPWndMsg *>(&msg); app && !app->command.empty())
        return app->command;
    return msg.name;
}

// Whether the application is one the system closes or ignores.
bool IsListedProgram(CTVKResourceMgr &res, const std::wstring &text)
{
    return CompareProgramFileName(text, res.IncompatibleApps()) || CompareProgramFileName(text, res.IgnoredAppWindows());
}

// Whether every wanted value is one of the record's parameter values (a
// signal's or a codec box's; other records have none).
bool MatchResourceParams(const TVK_RESOURCE_PTR &record, const std::set<std::wstring> &wanted)
{
    std::set<std::wstring> values;
    if (auto signal = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(record))
        for (const auto &[k, v] : signal->extra)
            values.insert(v);
    else if (auto box = std::dynamic_pointer_cast<DVS_RESOURCE>(record))
        for (const auto &[k, v] : box->extra)
            values.insert(v);
    else
        return false;
    for (const auto &w : wanted)
        if (!values.count(w))
            return false;
    return !wanted.empty();
}

} // namespace

void CWall::OnProReport(const std::wstring &processorId, const CProSdkMsg &msg)
{
    switch (msg.msgCode) {
    case PRO_MSG_SCREEN_BOARD_ONLINE:
    case PRO_MSG_SCREEN_BOARD_OFFLINE:
    case PRO_MSG_INPUT_BOARD_ONLINE:
    case PRO_MSG_INPUT_BOARD_OFFLINE:
    case PRO_MSG_PROCESSOR_ONLINE:
    case PRO_MSG_PROCESSOR_OFFLINE:
    case PRO_MSG_PROCESSOR_RELINK:
        if (const auto *event = dynamic_cast<const CProEventMsg *>(&msg))
            OnBoardEvent(processorId, *event);
        return;
    case PRO_MSG_WND_OPENED:
        if (const auto *open = dynamic_cast<const CProOpenWndMsg *>(&msg))
            OnProWndOpened(processorId, *open);
        return;
    case PRO_MSG_WND_CHANGED:
        if (const auto *open = dynamic_cast<const CProOpenWndMsg *>(&msg))
            OnProWndChanged(processorId, *open);
        return;
    case PRO_MSG_WND_STYLE:
        if (const auto *style = dynamic_cast<const CProChangeStyleMsg *>(&msg))
            OnProWndStyle(*style);
        return;
    case PRO_MSG_WND_CLOSED:
        if (const auto *close = dynamic_cast<const CProWndMsg *>(&msg))
            OnProWndClosed(processorId, close->wndId);
        return;
    case PRO_MSG_WND_AUDIO_VOLUME:
        if (const auto *volume = dynamic_cast<const CProAduioVolumeChangeMsg *>(&msg))
            OnProAudioVolume(*volume);
        return;
    case PRO_MSG_WND_OPENED_SEQ:
        if (const auto *seq = dynamic_cast<const CProOpenWndSeqMsg *>(&msg))
            for (const auto &w : seq->windows)
                if (w)
                    OnProWndOpened(processorId, *w);
        return;
    case PRO_MSG_WND_MOVED_SEQ:
        if (const auto *seq = dynamic_cast<const CProMoveWndSeqMsg *>(&msg))
            for (const auto &w : seq->windows)
                if (w)
                    OnProWndChanged(processorId, *w);
        return;
    case PRO_MSG_WND_STYLE_SEQ:
        if (const auto *seq = dynamic_cast<const CProChangeWndStyleSeqMsg *>(&msg))
            for (const auto &e : seq->windows) {
                CProChangeStyleMsg one;
                one.wndId = e.wndId;
                one.style = e.style;
                one.mask = e.mask;
                OnProWndStyle(one);
            }
        return;
    case PRO_MSG_WND_CLOSED_SEQ:
        if (const auto *seq = dynamic_cast<const CProCloseWndSeqMsg *>(&msg))
            for (int32_t id : seq->wndIds)
                OnProWndClosed(processorId, id);
        return;
    case PRO_MSG_MODE_PREVIEW:
        // The states the processor keeps per system (it reports them when
        // it starts); systems the wall does not use on it change nothing.
        if (const auto *preview = dynamic_cast<const CProModePreviewMsg *>(&msg))
            OnProModePreviewMsg(processorId, preview->states);
        return;
    default: return;
    }
}

// ---- windows reported by the processor -----------------------------------------------

bool CWallGrid::DeviceToWall(const std::wstring &processorId, const WallRect &device, WallRect &wall) const
{
    auto it = processorDevices.find(processorId);
    if (it == processorDevices.end())
        return false;
    const WallDisplayDev &p = *it->second;
    auto scale = [](int64_t v, uint32_t real, int32_t size) -> int64_t {
        if (real == 0 || size == 0)
            return v;
        return v * size / int64_t(real);
    };
    wall.x = static_cast<int32_t>(scale(device.x, p.realWidth, p.width) + p.originX);
    wall.y = static_cast<int32_t>(scale(device.y, p.realHeight, p.height) + p.originY);
    wall.width = static_cast<int32_t>(scale(device.width, p.realWidth, p.width));
    wall.height = static_cast<int32_t>(scale(device.height, p.realHeight, p.height));
    return true;
}

void CWall::OnProWndOpened(const std::wstring &processorId, const CProOpenWndMsg &msg)
{
    if (msg.right <= 0 || msg.bottom <= 0)
        return;
    if (msg.wndType == kKindApp) {
        if (IsListedProgram(Resources(), AppTextOf(msg))) {
            OnProWndClosed(processorId, msg.wndId);
            return;
        }
    }
    {
        std::unique_lock wndLock(m_wndMgr.Lock());
        if (WndPtr known = m_wndMgr.FindWndByProcWndId(msg.wndId)) {
            if (msg.reserved != 0)
                ChangeWndStyle(msg.wndId, msg.attributes, msg.reserved);
            return;
        }
    }
    ImportProWnd(processorId, msg);
}

void CWall::OnProWndChanged(const std::wstring &processorId, const CProOpenWndMsg &msg)
{
    if (msg.right <= 0 || msg.bottom <= 0)
        return;
    if (msg.wndType == kKindApp) {
        if (IsListedProgram(Resources(), AppTextOf(msg)))
            return;
    }
    const WallRect device{msg.left, msg.top, msg.right - msg.left, msg.bottom - msg.top};
    std::unique_lock wndLock(m_wndMgr.Lock());
    WndPtr wnd = m_wndMgr.RemoveWndByProcWndId(msg.wndId);
    if (!wnd) {
        wndLock.unlock();
        ImportProWnd(processorId, msg);
        return;
    }
    if (wnd->type == WT_DAP && !wnd->spathroad.empty()) {
        bool multiApp = false;
        if (Resources().IsAppSignal(wnd->spathroad.front().src.oid, &multiApp, nullptr, nullptr) && multiApp) {
            m_wndMgr.AddWnd(wnd); // the processor placed it: only its stacking changes
            return;
        }
    }
    MoveProWnd(processorId, device, wnd);
}

void CWall::MoveProWnd(const std::wstring &processorId, const WallRect &device, const WndPtr &wnd)
{
    std::list<WND_SPATH_NODE> kept, others;
    for (const auto &n : wnd->spathroad)
        (EqualsNoCase(GetTavekDevID(n.dest.oid), processorId) ? kept : others).push_back(n);
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    if (kept.empty()) {
        // Nothing of the window is on this processor: take it off there.
        CProcessorBatch batch(processors);
        OpStatTree detail;
        PROC_PARAM_MAP map;
        std::wstring sysId;
        if (GetProcessorRecord(processorId, &sysId) && !sysId.empty())
            map[L"systemId"] = sysId;
        TVKRESULT r = processors.CloseProcessorWnd(processorId, static_cast<uint32_t>(wnd->deviceWndId), detail, map);
        KeepFirstFailure(r, batch.End(0, 1).ResultOf(processorId));
        if (ResultFailed(r))
            ServiceLog(LogLevel::Warn, __func__,
                       "processor " + ToUtf8(processorId) + " kept window " + std::to_string(wnd->handle) +
                           " that it reported moved off its outputs");
        m_wndMgr.AddWnd(wnd);
        return;
    }
    WallRect rect;
    if (!DeviceToWall(processorId, device, rect)) {
        m_wndMgr.AddWnd(wnd);
        return;
    }
    if (!others.empty()) {
        std::lock_guard finderLock(WallRoads().Lock());
        if (WallRoads().Ready())
            WallRoads().Release(others);
    }
    // The processor moved the window itself: only the other processors of
    // its road (none once the road is cut to this one) would need a call.
    wnd->rect = ToTvkRect(rect);
    wnd->spathroad = std::move(kept);
    TVKMSG_LIST messages;
    AddMoveWndMsg(*wnd, Id(), messages);
    m_wndMgr.AddWnd(wnd);
    Announce(messages);
}

void CWall::OnProWndStyle(const CProChangeStyleMsg &msg)
{
    if (msg.style == kNoStyle || msg.mask == 0)
        return;
    std::unique_lock wndLock(m_wndMgr.Lock());
    ChangeWndStyle(msg.wndId, msg.style, msg.mask);
}

void CWall::OnProWndClosed(const std::wstring &processorId, int32_t procWndId)
{
    TVKMSG_LIST messages;
    std::list<MirrorItem> mirrorClosed;
    DelayedActions delayed; // link side effects, after the window list
    {
        std::unique_lock wndLock(m_wndMgr.Lock());
        std::list<WndPtr> closing;
        if (procWndId == -1) {
            for (const auto &w : m_wndMgr.Windows())
                if (RoadOnProcessor(*w, processorId))
                    closing.push_back(w);
        } else if (WndPtr w = m_wndMgr.FindWndByProcWndId(procWndId)) {
            bool onProcessor = false;
            for (const auto &n : w->spathroad)
                onProcessor = onProcessor || EqualsNoCase(GetTavekDevID(n.dest.oid), processorId);
            if (onProcessor)
                closing.push_back(w);
        }
        if (closing.empty())
            return;
        // Closed on the reporting processor already; the other processors
        // of its road follow, and the window gives back what it held.
        CProcessorMgr &processors = CProcessorMgr::GetInstance();
        CProcessorBatch batch(processors);
        OffWallPass pass(messages);
        pass.delayed = &delayed;
        pass.mirrorClosed = &mirrorClosed;
        OffWallStep step;
        step.skip = {processorId};
        for (const auto &w : closing) {
            auto scope = NewWndScopedInner(w, false);
            if (!TakeOffWall(pass, *scope, step)) {
                // The processor that showed it closed it: it leaves the wall
                // even when another processor of its road refused.
                OffWallStep again = step;
                again.closeOnProcessors = false;
                TakeOffWall(pass, *scope, again);
            }
        }
        EndOffWall(pass);
        // The window left the processor that reported it; one of the others
        // of its road that lost its close is logged.
        if (batch.End(0, 1).AnyRefused())
            ServiceLog(LogLevel::Warn, __func__,
                       "a processor did not take the close of a window " + ToUtf8(processorId) + " closed");
    }
    Announce(messages);
    PostMirrorClose(ServiceUser(), std::move(mirrorClosed), false);
}

void CWall::OnProAudioVolume(const CProAduioVolumeChangeMsg &msg)
{
    uint32_t handle = 0;
    {
        std::unique_lock wndLock(m_wndMgr.Lock());
        WndPtr w = m_wndMgr.FindWndByProcWndId(msg.wndId);
        if (!w)
            return;
        handle = w->handle;
    }
    BroadcastAudioVolume(handle, static_cast<uint32_t>(static_cast<uint16_t>(msg.volume)), Id());
}

namespace {
// The records a window's road is traced from could not be read.
struct RecordsUnread : std::runtime_error {
    using std::runtime_error::runtime_error;
};
} // namespace

void CWall::ImportProWnd(const std::wstring &processorId, const CProOpenWndMsg &msg)
{
    // The id first: the pool asks the walls whether an id is in use, which
    // takes their window lists' locks.
    CWndIDPool &pool = CWndIDGenerator::GetInstance().WindowPool();
    const uint32_t handle = pool.AllocID();
    // A report the wall does not take in gives its id back: each ignored
    // report would otherwise keep one id held for the life of the service.
    struct HeldId {
        CWndIDPool &pool;
        uint32_t id;
        bool kept = false;
        ~HeldId()
        {
            if (!kept)
                pool.Release(id);
        }
    } held{pool, handle};
    std::unique_lock wndLock(m_wndMgr.Lock());
    if (m_wndMgr.FindWndByProcWndId(msg.wndId))
        return; // imported meanwhile
    auto wnd = std::make_shared<INNER_TVK_WINDOW>();
    const WallRect device{msg.left, msg.top, msg.right - msg.left, msg.bottom - msg.top};
    WallRect rect;
    if (!DeviceToWall(processorId, device, rect) || !m_record)
        return;
    // The wall's size counts only when the processor is one of its devices.
    int64_t width = 0, height = 0;
    for (const auto &p : m_record->pro)
        if (!p.oid.empty() && processorId.size() >= p.oid.size() &&
            EqualsNoCase(processorId.substr(0, p.oid.size()), p.oid)) {
            width = int64_t(m_record->column) * m_record->unitwidth;
            height = int64_t(m_record->row) * m_record->unitheight;
        }
    if (rect.x < 0 || rect.y < 0 || rect.width < 0 || rect.height < 0 || rect.x > width || rect.y > height ||
        int64_t(rect.x) + rect.width > width || int64_t(rect.y) + rect.height > height)
        return;
    wnd->rect = ToTvkRect(rect);
    wnd->type = msg.wndType;
    try {
        BuildProWndRoad(processorId, msg, *wnd);
    } catch (const RecordsUnread &e) {
        // Not taken in: the processor's next report of it tries again.
        ServiceLog(LogLevel::Error, __func__,
                   "window " + std::to_string(msg.wndId) + " of " + ToUtf8(processorId) +
                       " is taken in at its next report: " + e.what());
        return;
    }
    if (wnd->spathroad.empty())
        return;
    if (wnd->caption.empty())
        wnd->caption = msg.name;
    wnd->style = msg.attributes;
    wnd->deviceWndId = msg.wndId;
    wnd->handle = handle;
    wnd->priority = 0;
    std::shared_ptr<TVKMSG> open = NewOpenWndMsg(*wnd, m_record->oid);
    m_wndMgr.AddWnd(wnd);
    held.kept = true;
    wndLock.unlock();
    NoteWndsChanged();
    BroadcastMessage(open);
}

void CWall::BuildProWndRoad(const std::wstring &processorId, const CProOpenWndMsg &msg, INNER_TVK_WINDOW &wnd)
{
    switch (msg.wndType) {
    case kKindInput:
        if (const auto *dsp = dynamic_cast<const CProOpenDSPWndMsg *>(&msg))
            BuildInputWndRoad(processorId, *dsp, wnd);
        return;
    case kKindDecoder: BuildDecoderWndRoad(processorId, msg, wnd); return;
    case kKindApp:
    case kKindLinkedApp: BuildAppWndRoad(processorId, msg, wnd); return;
    default: return;
    }
}

namespace {

// A road node ending on the processor (its record's model when the wall
// knows it) from a signal not known yet.
WND_SPATH_NODE ProcessorEnd(const std::wstring &processorId, const std::wstring &model, int32_t output)
{
    WND_SPATH_NODE n;
    n.dest.oid = processorId;
    n.dest.type = RT_PROCESSOR;
    n.dest.channeloutput = output;
    n.dest.model = model;
    n.src.type = RT_SIGNAL;
    return n;
}

bool RoadEndsOn(const INNER_TVK_WINDOW &wnd, const std::wstring &processorId)
{
    for (const auto &n : wnd.spathroad)
        if (EqualsNoCase(GetTavekDevID(n.dest.oid), processorId))
            return true;
    return false;
}

// The first record of the type whose parameter values hold every wanted one.
// Records that cannot be read throw RecordsUnread: read as none, the window
// would be taken in showing no source.
TVK_RESOURCE_PTR FindByParams(CTVKResourceMgr &resources, int32_t type, const std::set<std::wstring> &wanted)
{
    TVK_RESOURCE_LIST all;
    if (const TVKRESULT read = resources.EnumDetailResource(type, all); ResultFailed(read))
        throw RecordsUnread("the records of type " + std::to_string(type) + " could not be read: " + FormatHex(read));
    for (const auto &r : all)
        if (MatchResourceParams(r, wanted))
            return r;
    return nullptr;
}

} // namespace

std::wstring CWallGrid::ProcessorModelOf(const std::wstring &processorId) const
{
    auto p = GetProcessorRecord(processorId);
    return p ? p->model : std::wstring();
}

void CWall::BuildInputWndRoad(const std::wstring &processorId, const CProOpenDSPWndMsg &msg, INNER_TVK_WINDOW &wnd)
{
    auto it = msg.channels.find(processorId);
    if (it == msg.channels.end())
        return;
    std::set<uint32_t> ports(it->second.begin(), it->second.end());
    for (const auto &n : wnd.spathroad)
        if (EqualsNoCase(GetTavekDevID(n.dest.oid), processorId))
            ports.erase(n.dest.channel & 0xFFFFu);
    if (ports.empty())
        return;
    const std::wstring model = ProcessorModelOf(processorId);

    // The display devices the window covers other than the processor itself
    // (its per-output channels, devices its outputs feed): the input's road
    // is searched on to them.
    std::set<std::wstring> targets;
    WallRect place = ToWallRect(wnd.rect);
    if (ClampRectToDevice(processorId, place)) {
        int32_t type = kKindInput;
        WallDevIdSet devices;
        if (!ResultFailed(PlaceWnd(false, type, place, devices, nullptr, false)))
            for (const auto &key : devices)
                if (!EqualsNoCase(key, processorId))
                    targets.insert(key);
    }

    IWallRoads &roads = WallRoads();
    std::lock_guard finderLock(roads.Lock());
    for (uint32_t port : ports) {
        // What feeds the input; without a traced road the input alone.
        std::list<WND_SPATH_NODE> plain;
        roads.RoadsTo(processorId, port, plain);
        if (plain.empty()) {
            WND_SPATH_NODE n = ProcessorEnd(processorId, model, 0);
            n.dest.channel = port;
            n.src.type = 0;
            plain.push_back(std::move(n));
        }
        std::list<WND_SPATH_NODE> found;
        bool searched = false;
        if (!targets.empty() && roads.Ready()) {
            WallRoadSource from;
            from.id = processorId;
            from.port = static_cast<int>(port);
            from.inport = true;
            from.type = RT_PROCESSOR;
            searched = !ResultFailed(roads.Find({from}, targets, found)) && !found.empty();
        }
        if (!searched) {
            // The window shows the input, wherever it comes from.
            for (auto &n : plain) {
                if (n.src.type == 0) {
                    n.src.type = RT_SIGNAL;
                    n.src.channeloutput = n.dest.channeloutput;
                }
                wnd.spathroad.push_back(std::move(n));
            }
            wnd.unknown = true;
            continue;
        }
        // The signal entering the processor is what the first traced road
        // brings to its input.
        const int32_t entering = plain.front().dest.channeloutput;
        for (auto &f : found) {
            if (!f.routing.empty())
                f.routing.front().inportoutput = entering;
            else
                f.dest.channeloutput = entering;
        }
        std::list<WND_SPATH_NODE> built;
        for (const auto &p : plain)
            for (const auto &f : found) {
                WND_SPATH_NODE n = p;
                if (n.src.type == 0)
                    n.src.type = RT_SIGNAL;
                n.dest = f.dest;
                n.routing.insert(n.routing.end(), f.routing.begin(), f.routing.end());
                built.push_back(std::move(n));
            }
        // Captured as the window holds it, so its close gives back exactly this.
        roads.Capture(built);
        wnd.spathroad.splice(wnd.spathroad.end(), built);
    }
}

void CWall::BuildDecoderWndRoad(const std::wstring &processorId, const CProOpenWndMsg &msg, INNER_TVK_WINDOW &wnd)
{
    if (RoadEndsOn(wnd, processorId))
        return;
    WND_SPATH_NODE &n = wnd.spathroad.emplace_back(ProcessorEnd(processorId, ProcessorModelOf(processorId), kOutIpVideo));
    const auto *dnp = dynamic_cast<const CProOpenDNPWndMsg *>(&msg);
    if (!dnp || dnp->host.empty()) {
        wnd.unknown = true;
        return;
    }
    const std::set<std::wstring> wanted{dnp->host, shared::DecimalText16(static_cast<uint32_t>(dnp->channel))};
    CTVKResourceMgr &resources = Resources();
    if (auto box = std::dynamic_pointer_cast<DVS_RESOURCE>(FindByParams(resources, RT_DVS, wanted))) {
        // The stream comes out of a codec box: the box's hop, and before it
        // the road that feeds the box's input, when one is traced.
        WND_SPATH_ROUTE hop;
        hop.oid = box->oid;
        hop.type = RT_DVS;
        hop.inport = static_cast<uint32_t>(dnp->port);
        hop.inportoutput = box->output;
        hop.outport = 1;
        hop.outportoutput = kOutIpVideo;
        hop.model = box->model;
        std::list<WND_SPATH_NODE> feeding;
        {
            IWallRoads &roads = WallRoads();
            std::lock_guard finderLock(roads.Lock());
            roads.RoadsTo(box->oid, hop.inport, feeding);
        }
        if (!feeding.empty()) {
            n.src = feeding.front().src;
            n.routing = feeding.front().routing;
        }
        n.routing.push_back(std::move(hop));
        return;
    }
    if (auto signal = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(FindByParams(resources, RT_SIGNAL, wanted))) {
        n.src.oid = signal->oid;
        n.src.type = RT_SIGNAL;
        n.src.model = signal->model;
        n.src.channeloutput = signal->output;
        return;
    }
    wnd.unknown = true;
}

void CWall::BuildAppWndRoad(const std::wstring &processorId, const CProOpenWndMsg &msg, INNER_TVK_WINDOW &wnd)
{
    if (RoadEndsOn(wnd, processorId))
        return;
    const int32_t output = msg.wndType == kKindLinkedApp ? kOutBrelo : kOutApp;
    WND_SPATH_NODE n = ProcessorEnd(processorId, ProcessorModelOf(processorId), output);
    n.dest.channel = 1;
    n.src.channeloutput = output;
    // A window of an application the road names already shows that signal.
    for (auto it = wnd.spathroad.rbegin(); it != wnd.spathroad.rend(); ++it)
        if (it->src.type == RT_SIGNAL) {
            n.src.oid = it->src.oid;
            wnd.spathroad.push_back(std::move(n));
            return;
        }
    const std::wstring text = AppTextOf(msg);
    auto signal =
        text.empty() ? nullptr : std::dynamic_pointer_cast<SIGNAL_RESOURCE>(FindByParams(Resources(), RT_SIGNAL, {text}));
    if (signal) {
        n.src.oid = signal->oid;
        n.src.model = signal->model;
        if (wnd.caption.empty())
            wnd.caption = signal->name;
    } else {
        wnd.command = text;
        wnd.unknown = true;
    }
    wnd.spathroad.push_back(std::move(n));
}

} // namespace qsv
