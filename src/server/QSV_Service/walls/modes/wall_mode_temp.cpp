// Temporary windows: at a stop every wall's open windows are stored as one
// record per wall (a mode record of type RT_TEMP_WINDOWS under
// "RT_TEMP_WINDOWS.ROOT.ID"); at the next start each wall tells its
// processors to keep showing the windows of its record, under their old ids
// and owners. The database replaces a wall's record whole, so a second stop
// leaves only the windows of that stop. Also the walls' default OSD
// parameters, reloaded when their stored data item changes.
#include "multi_wall.h"
#include "mdevice_wall.h"
#include "wall_mode.h"
#include "wall_roads.h"
#include "wall_wnd_polling.h"

#include "device_controller_mgr.h"
#include "service_log.h"
#include "user_log.h"
#include "text_p.h"
#include "wnd_id.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_Processors/ProcessorBatch.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ServiceCodecs/WindowResults.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwctype>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace qsv {

namespace {

// The wall's own record: "RT_TEMP_WINDOWS." and the whole wall id.
std::wstring TempWindowsId(const std::wstring &wallId) { return L"RT_TEMP_WINDOWS." + wallId; }

// The id earlier versions saved under: "RT_TEMP_WINDOWS" and the part of
// the wall id from its first '.', which two walls can share. Read only.
std::wstring SharedTempWindowsId(const std::wstring &wallId)
{
    const size_t dot = wallId.find(L'.');
    return L"RT_TEMP_WINDOWS" + (dot == std::wstring::npos ? std::wstring() : wallId.substr(dot));
}

void AppendEscaped(std::wstring &out, const std::wstring &text)
{
    out += L';';
    for (wchar_t c : text) {
        if (c == L'%')
            out += L"%25";
        else if (c == L';')
            out += L"%3B";
        else
            out += c;
    }
}

std::wstring Unescape(const std::wstring &text)
{
    std::wstring out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, L"%25") == 0) {
            out += L'%';
            i += 2;
        } else if (text.compare(i, 3, L"%3B") == 0) {
            out += L';';
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

bool IsStoredWnd(const INNER_TVK_WINDOW &w)
{
    const uint32_t master = static_cast<uint32_t>(MASTER_MIRROR_ID);
    return !w.unknown && !w.ModePreviewWinType && (w.mirrorId == 0xFFFFFFFFu || (w.mirrorId & master) == master);
}

int32_t LeadingInt(const std::wstring &text)
{
    size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > std::numeric_limits<uint32_t>::max())
            break; // saturated: the text is no id of ours
    }
    return static_cast<int32_t>(static_cast<uint32_t>(negative ? -value : value));
}

MODE_WINDOW SaveWndToModeWnd(const INNER_TVK_WINDOW &wnd)
{
    MODE_WINDOW m;
    static_cast<TVK_BASE_WINDOW &>(m) = static_cast<const TVK_BASE_WINDOW &>(wnd);
    m.polingID = shared::DecimalText16(wnd.handle);
    AppendEscaped(m.polingID, wnd.user);
    AppendEscaped(m.polingID, wnd.ip);
    AppendEscaped(m.polingID, wnd.UserAgent);
    m.zOrder = wnd.style;
    m.loop = wnd.priority;
    m.cube = static_cast<uint32_t>(wnd.deviceWndId);
    return m;
}

SavedWndInfo TakeSavedWndInfo(MODE_WINDOW &saved)
{
    SavedWndInfo info;
    info.handle = static_cast<uint32_t>(LeadingInt(saved.polingID));
    std::vector<std::wstring> texts;
    size_t from = saved.polingID.find(L';');
    while (from != std::wstring::npos) {
        const size_t next = saved.polingID.find(L';', from + 1);
        texts.push_back(Unescape(saved.polingID.substr(from + 1, next == std::wstring::npos ? next : next - from - 1)));
        from = next;
    }
    texts.resize(3);
    info.user = texts[0];
    info.ip = texts[1];
    info.userAgent = texts[2];
    info.style = saved.zOrder;
    info.priority = saved.loop;
    info.deviceWndId = saved.cube != 0 && saved.cube != 0xFFFFFFFFu ? static_cast<int32_t>(saved.cube)
                                                                    : static_cast<int32_t>(info.handle + 9999u);
    saved.polingID.clear();
    saved.zOrder = 0;
    saved.loop = 1;
    saved.cube = 0;
    return info;
}

namespace {

// Window changes announced on any wall of the process: the quick test of
// StoreChangedWindows when nothing changed since its last pass.
std::atomic<uint64_t> g_wndChanges{0};
// Those of them announced on threads that never called
// StoreChangedWindows: nobody waits to store them.
std::atomic<uint64_t> g_unownedChanges{0};

// The walls this thread announced changes on since its last store, each
// with the wall's count after its latest change (one entry per wall, so a
// thread that never stores, a timer's, keeps at most one per wall). The
// pointer only names the wall: it is compared, never followed.
thread_local std::vector<std::pair<const CWall *, uint64_t>> t_announced;
thread_local bool t_storesItsChanges = false;

// An empty stored list of a wall, under the wall's own record id.
std::shared_ptr<MODE_RESOURCE> NewTempRecord(const WALL_RESOURCE &wall)
{
    auto temp = std::make_shared<MODE_RESOURCE>();
    temp->type = RT_TEMP_WINDOWS;
    temp->oid = TempWindowsId(wall.oid);
    temp->wallid = wall.oid;
    return temp;
}

bool SameWindows(const std::shared_ptr<const MODE_RESOURCE> &stored, const MODE_RESOURCE &now)
{
    return stored && stored->oid == now.oid && stored->windows.window == now.windows.window;
}

} // namespace

void CWall::NoteWndsChanged() const
{
    // The wall's count first: a pass that sees the process's count sees
    // the wall's.
    const uint64_t count = m_wndChanges.fetch_add(1) + 1;
    g_wndChanges.fetch_add(1);
    if (!t_storesItsChanges)
        g_unownedChanges.fetch_add(1);
    for (auto &one : t_announced)
        if (one.first == this) {
            one.second = count;
            return;
        }
    t_announced.emplace_back(this, count);
}

std::shared_ptr<MODE_RESOURCE> CMultiWall::SavedWindows(CWall &wall)
{
    auto record = wall.Record();
    if (!record)
        return nullptr;
    auto temp = NewTempRecord(*record);
    std::shared_lock wallLock(wall.Lock());
    std::shared_lock wndLock(wall.WndMgr().Lock());
    for (const auto &w : wall.WndMgr().Windows())
        if (IsStoredWnd(*w))
            temp->windows.window.push_back(SaveWndToModeWnd(*w));
    return temp;
}

bool CMultiWall::StoreWallsWindows(bool always)
{
    // The process's counts before any wall's: changes announced after this
    // read are left for the next batch even when a snapshot below saw them.
    const uint64_t changes = g_wndChanges.load();
    const uint64_t unowned = g_unownedChanges.load();
    struct Taken {
        std::shared_ptr<CWall> wall;
        uint64_t covers = 0;
        std::shared_ptr<const MODE_RESOURCE> record;
    };
    std::vector<Taken> taken;
    TVK_RESOURCE_LIST temps;
    for (const auto &wall : AllWalls()) {
        {
            // Chosen under the wall's store lock: a list written ahead
            // never runs beside this batch's write of the same wall.
            std::lock_guard stored(wall->m_storedLock);
            if (!always && !wall->WndsUnstored())
                continue;
            ++wall->m_storesUnderWay;
        }
        // The wall's count before its windows are read: the snapshot holds
        // at least the changes counted.
        const uint64_t covers = wall->m_wndChanges.load();
        auto temp = SavedWindows(*wall);
        if (!temp) {
            std::lock_guard stored(wall->m_storedLock);
            --wall->m_storesUnderWay;
            continue;
        }
        taken.push_back({wall, covers, temp});
        temps.push_back(std::move(temp));
    }
    if (m_storeBatchHook)
        m_storeBatchHook();
    auto coverAll = [&] {
        if (m_storedChanges.load() < changes)
            m_storedChanges.store(changes);
        if (m_storedUnowned.load() < unowned)
            m_storedUnowned.store(unowned);
    };
    if (taken.empty()) {
        coverAll();
        return true;
    }
    // Every wall of the batch in one transaction: one commit and one sync
    // for all the requests that wait on it.
    OPRESULT_LIST results;
    TVKMSG_LIST messages; // nobody is told: the list is the service's own
    const TVKRESULT r =
        Resources().AddResource(L"RT_USER.admin", L"RT_TEMP_WINDOWS.ROOT.ID", temps, results, messages, true);
    // One result per record, in the records' order.
    const bool answered = !ResultFailed(r) && results.size() == taken.size();
    bool all = answered;
    auto result = results.begin();
    for (const auto &one : taken) {
        const bool stored = answered && *result && (*result)->status == 0;
        if (result != results.end())
            ++result;
        {
            std::lock_guard lock(one.wall->m_storedLock);
            --one.wall->m_storesUnderWay;
            // What the database holds is unknown after a refusal.
            one.wall->m_stored = stored ? one.record : nullptr;
            // Batches run one at a time, in order: the mark only grows.
            if (stored && one.wall->m_wndStoredUpTo.load() < one.covers)
                one.wall->m_wndStoredUpTo.store(one.covers);
        }
        if (!stored) {
            all = false;
            ServiceLog(LogLevel::Warn, "CMultiWall::StoreWallsWindows",
                       "the windows of wall " + ToUtf8(one.record->wallid) + " were not saved");
        }
    }
    // A failed store is tried again after the next request.
    if (all)
        coverAll();
    return all;
}

bool CMultiWall::StoreAhead(CWall &wall, std::list<MODE_WINDOW> windows)
{
    if (!m_storeChanges.load())
        return false;
    auto record = wall.Record();
    if (!record)
        return false;
    {
        std::lock_guard lock(wall.m_storedLock);
        if (wall.WndsUnstored())
            return false;
        ++wall.m_storesUnderWay;
    }
    std::shared_ptr<MODE_RESOURCE> temp;
    bool stored = false;
    try {
        temp = NewTempRecord(*record);
        temp->windows.window = std::move(windows);
        OPRESULT_LIST results;
        TVKMSG_LIST messages;
        const TVKRESULT r =
            Resources().AddResource(L"RT_USER.admin", L"RT_TEMP_WINDOWS.ROOT.ID", {temp}, results, messages, true);
        stored = !ResultFailed(r) && results.size() == 1 && results.front() && results.front()->status == 0;
    } catch (const std::exception &e) {
        ServiceLog(LogLevel::Warn, "CMultiWall::StoreAhead", std::string("failed: ") + e.what());
    }
    std::lock_guard lock(wall.m_storedLock);
    --wall.m_storesUnderWay;
    wall.m_stored = stored ? std::shared_ptr<const MODE_RESOURCE>(std::move(temp)) : nullptr;
    return stored;
}

bool CMultiWall::AlreadyStored(const AnnouncedWnds &announced)
{
    if (announced.empty())
        return false;
    for (const auto &wall : AllWalls()) {
        const bool mine = std::any_of(announced.begin(), announced.end(),
                                      [&](const auto &one) { return one.first == wall.get(); });
        if (!mine)
            continue;
        const uint64_t covers = wall->m_wndChanges.load();
        auto now = SavedWindows(*wall);
        if (!now)
            return false;
        // With no write of the wall under way, what it last stored is what
        // the database holds.
        std::lock_guard lock(wall->m_storedLock);
        if (wall->m_storesUnderWay != 0 || !SameWindows(wall->m_stored, *now))
            return false;
        if (wall->m_wndStoredUpTo.load() < covers)
            wall->m_wndStoredUpTo.store(covers);
    }
    // A wall of the caller's that is gone since has nothing to store.
    return true;
}

void CMultiWall::RunStoreBatch(bool always, const AnnouncedWnds &announced)
{
    // The caller's walls, those still registered.
    std::vector<std::pair<std::shared_ptr<CWall>, uint64_t>> mine;
    if (!announced.empty())
        for (const auto &wall : AllWalls())
            for (const auto &one : announced)
                if (one.first == wall.get())
                    mine.emplace_back(wall, one.second);
    // Whether a batch that ended stored the caller's walls as they were
    // after its changes: its wait ends with that batch, the batch under way
    // when it came having read its walls late enough.
    auto covered = [&] {
        if (mine.empty())
            return false;
        for (const auto &[wall, count] : mine)
            if (wall->m_wndStoredUpTo.load() < count)
                return false;
        return true;
    };
    std::unique_lock lock(m_storeBatchLock);
    // A batch under way may have read the walls before the caller's change:
    // else the caller is done with the first batch that begins after this
    // point.
    const uint64_t needed = m_storeBatchesBegun + 1;
    const bool rideAlong = m_storeBatchRunning;
    while (m_storeBatchesDone < needed) {
        if (m_storeBatchRunning) {
            ++m_storeBatchWaiters;
            m_storeBatchDone.wait(lock);
            --m_storeBatchWaiters;
            if (rideAlong && covered())
                return;
            continue;
        }
        m_storeBatchRunning = true;
        const uint64_t batch = ++m_storeBatchesBegun;
        lock.unlock();
        try {
            StoreWallsWindows(always);
        } catch (const std::exception &e) {
            ServiceLog(LogLevel::Warn, "CMultiWall::RunStoreBatch", std::string("failed: ") + e.what());
        } catch (...) {
            ServiceLog(LogLevel::Warn, "CMultiWall::RunStoreBatch", "failed");
        }
        lock.lock();
        m_storeBatchRunning = false;
        m_storeBatchesDone = batch;
        m_storeBatchDone.notify_all();
    }
}

void CMultiWall::SaveTempWindows()
{
    // The stop's list is the last: windows closed from here on (the walls'
    // shutdown) stay in it. A batch under way finishes first, so its older
    // lists never land over the stop's.
    m_storeChanges.store(false);
    RunStoreBatch(true, {});
}

void CMultiWall::StoreChangedWindows()
{
    AnnouncedWnds announced;
    announced.swap(t_announced);
    t_storesItsChanges = true;
    if (!m_storeChanges.load())
        return;
    if (g_wndChanges.load() <= m_storedChanges.load())
        return;
    // The caller's walls written ahead as they are now need no batch, unless
    // changes nobody stores wait for one.
    if (g_unownedChanges.load() <= m_storedUnowned.load() && AlreadyStored(announced))
        return;
    RunStoreBatch(false, announced);
}

void CMultiWall::RestoreTempWindows()
{
    for (const auto &wall : AllWalls()) {
        auto record = wall->Record();
        if (!record)
            continue;
        auto find = [&](const std::wstring &id) {
            return std::dynamic_pointer_cast<MODE_RESOURCE>(
                Resources().FindResource(RT_TEMP_WINDOWS, id, 1, false, true, false, false));
        };
        auto temp = find(TempWindowsId(record->oid));
        if (!temp) {
            // A record of an earlier version: its id left out the wall id's
            // prefix, so two walls can share it, and only the one it was
            // saved for reopens its windows.
            temp = find(SharedTempWindowsId(record->oid));
            if (temp && !EqualsNoCase(temp->wallid, record->oid))
                continue;
        }
        std::list<RestoreRetry> retries;
        for (auto &refused : wall->RestoreSavedWnds(temp.get()))
            retries.push_back({wall, wall->Id(), refused.handle, std::move(refused.road), std::move(refused.refused)});
        AddRestoreRetries(std::move(retries));
    }
    // From now on the stored lists follow every announced change; changes
    // announced before the restore are stored at once.
    m_storeChanges.store(true);
    StoreChangedWindows();
}

std::list<CWall::RefusedRoadSwitch> CWall::RestoreSavedWnds(const MODE_RESOURCE *saved)
{
    if (!saved)
        return {};
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    CWndIDGenerator &ids = CWndIDGenerator::GetInstance();
    std::shared_lock wallLock(m_lock);
    std::unique_lock wndLock(m_wndMgr.Lock());
    std::list<std::pair<uint32_t, std::list<WND_SPATH_NODE>>> restoredRoads;
    for (MODE_WINDOW window : saved->windows.window) {
        const SavedWndInfo info = TakeSavedWndInfo(window);
        auto wnd = std::make_shared<INNER_TVK_WINDOW>();
        static_cast<TVK_BASE_WINDOW &>(*wnd) = static_cast<const TVK_BASE_WINDOW &>(window);
        wnd->handle = info.handle;
        wnd->style = info.style;
        wnd->user = info.user;
        wnd->ip = info.ip;
        wnd->UserAgent = info.userAgent;
        wnd->priority = info.priority;
        wnd->deviceWndId = info.deviceWndId;
        // Later windows never reuse the ids the processors still show.
        ids.WindowPool().RaiseTo(info.handle);
        ids.DeviceWindowPool().RaiseTo(static_cast<uint32_t>(info.deviceWndId));
        if (m_wndMgr.FindWnd(wnd->handle)) {
            ServiceLog(LogLevel::Warn, "CWall::RestoreSavedWnds",
                       "window " + std::to_string(wnd->handle) + " of wall " + ToUtf8(Id()) + " is open already");
            continue;
        }

        // The processors of the wall the window lies on, and those its road
        // enters among them.
        WallDevIdSet devices;
        WallRect wallRect = ToWallRect(wnd->rect);
        int32_t type = wnd->type;
        if (ResultFailed(PlaceWnd(false, type, wallRect, devices, nullptr, false))) {
            ServiceLog(LogLevel::Warn, "CWall::RestoreSavedWnds",
                       "window " + std::to_string(wnd->handle) + " no longer fits wall " + ToUtf8(Id()));
            continue;
        }
        std::map<std::wstring, std::wstring> processorKeys;
        for (const auto &key : devices)
            if (auto p = GetProcessorRecord(key))
                processorKeys[p->oid] = key;
        std::list<WndProcInput> inputs;
        ResolveWndRoad(wnd->spathroad, inputs);
        std::list<std::wstring> order;
        for (const auto &in : inputs)
            if (processorKeys.count(in.processorId))
                order.push_back(in.processorId);

        std::map<std::wstring, PROC_PARAM_MAP> maps;
        {
            IWallRoads &roads = WallRoads();
            std::lock_guard finderLock(roads.Lock());
            if (roads.Ready() && !wnd->spathroad.empty()) {
                if (ResultFailed(roads.Capture(wnd->spathroad)))
                    ServiceLog(LogLevel::Warn, "CWall::RestoreSavedWnds",
                               "the road of window " + std::to_string(wnd->handle) + " could not be taken again");
            }
            BuildCreateMaps(wnd->spathroad, order, maps);
        }
        const uint32_t driverStyle = wnd->style & ~1u;
        CProcessorBatch batch(processors);
        std::list<OpStatTree> restored;
        for (const auto &processor : order) {
            PROC_PARAM_MAP &map = maps[processor];
            map[L"def_trans"] = L"0";
            map[L"oldstyle"] = shared::DecimalText16(driverStyle | 0x80u);
            if (m_registry)
                m_registry->SetIgnoreResponseParam(map);
            std::wstring sysId;
            WallRect device;
            WallRect rect = ToWallRect(wnd->rect);
            WallToDevice(processorKeys[processor], rect, device, &sysId);
            if (!sysId.empty())
                map[L"systemId"] = sysId;
            OpStatTree detail;
            detail.oid = processor;
            detail.type = RT_PROCESSOR;
            // A refusal is logged by the driver's status only: the window
            // stays on the wall's list, as the processor may still show it.
            detail.status =
                processors.RestoreProcessorWnd(processor, 0, device.x, device.y, device.width, device.height,
                                               driverStyle, static_cast<uint32_t>(wnd->deviceWndId), wnd->type, map,
                                               detail);
            restored.push_back(std::move(detail));
        }
        // So is one its batch lost.
        if (batch.End(0, 0).FoldInto(restored) > 0)
            ServiceLog(LogLevel::Warn, "CWall::RestoreSavedWnds",
                       "a processor did not take the restore of window " + std::to_string(wnd->handle));
        // The window holds its ids again: no later window gets them.
        ids.WindowPool().Hold(wnd->handle);
        if (wnd->deviceWndId > 0)
            ids.DeviceWindowPool().Hold(static_cast<uint32_t>(wnd->deviceWndId));
        m_wndMgr.AddWnd(wnd);
        restoredRoads.emplace_back(wnd->handle, wnd->spathroad);
    }
    wndLock.unlock();
    return SwitchRestoredRoads(restoredRoads);
}

namespace {

std::string HexCode(uint64_t code)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(code));
    return text;
}

// The devices of the road that `only` names, nothing else of it.
MDeviceRoadDevices RoadDevicesOf(const std::list<WND_SPATH_NODE> &road, const std::set<std::wstring> &only)
{
    MDeviceRoadDevices devices = CollectRoadDevices(road);
    std::erase_if(devices.controlled, [&](const DeviceSwitchItem &item) { return !only.count(item.deviceId); });
    for (auto it = devices.matrices.begin(); it != devices.matrices.end();)
        it = only.count(it->first) ? std::next(it) : devices.matrices.erase(it);
    return devices;
}

} // namespace

std::list<CWall::RefusedRoadSwitch>
CWall::SwitchRestoredRoads(const std::list<std::pair<uint32_t, std::list<WND_SPATH_NODE>>> &roads)
{
    std::list<RefusedRoadSwitch> refusedRoads;
    for (const auto &[handle, road] : roads) {
        std::list<OpStatTree> records;
        CtrlBatch *batch = Controllers().BeginBatch();
        (void)SwitchRoadControllers(road, batch, records);
        Controllers().EndBatch(batch);
        std::set<std::wstring> refused;
        for (const auto &r : records)
            if (ResultFailed(r.status)) {
                refused.insert(r.oid);
                // A device whose service starts after the master (a decoder
                // matrix's GB28181 service) takes it on a later try.
                ServiceLog(LogLevel::Warn, "CWall::RestoreSavedWnds",
                           "window " + std::to_string(handle) + " restored on wall " + ToUtf8(Id()) + ": " +
                               ToUtf8(r.action) + " of " + ToUtf8(r.oid) + " failed (" + HexCode(r.status) +
                               (r.reason.empty() ? "" : ": " + ToUtf8(r.reason)) + "), tried again every " + std::to_string(CMultiWall::kRestoreRetryMs / 1000) +
                               " s until the device takes it, for up to " +
                               std::to_string(CMultiWall::kRestoreRetryMs * CMultiWall::kRestoreRetryTries / 60000) +
                               " minutes");
            }
        if (!refused.empty())
            refusedRoads.push_back({handle, road, std::move(refused)});
    }
    return refusedRoads;
}

CWall::RoadRetry CWall::RetryRestoredRoad(uint32_t handle, const std::list<WND_SPATH_NODE> &road,
                                          std::set<std::wstring> &refused, std::list<OpStatTree> &refusals)
{
    std::shared_lock wallLock(m_lock);
    std::shared_lock wndLock(m_wndMgr.Lock());
    const WndPtr w = m_wndMgr.FindWnd(handle);
    // A replace, or a move onto another road, switched the devices of the
    // window's new road itself: a switch of the old one would undo that.
    if (!w || w->spathroad != road)
        return RoadRetry::Gone;
    // Only the devices that refused: a decoder matrix that plays the camera
    // already would end that call and place a new one.
    const MDeviceRoadDevices devices = RoadDevicesOf(road, refused);
    std::list<OpStatTree> records;
    CtrlBatch *batch = Controllers().BeginBatch();
    (void)SwitchRoadDevices(Controllers(), devices, nullptr, batch, records);
    SwitchRoadMatrices(Controllers(), devices, batch, records, true);
    Controllers().EndBatch(batch);
    std::set<std::wstring> still;
    for (auto &r : records)
        if (ResultFailed(r.status) && refused.count(r.oid)) {
            still.insert(r.oid);
            refusals.push_back(std::move(r));
        }
    refused.swap(still);
    return refused.empty() ? RoadRetry::Taken : RoadRetry::Refused;
}

void CMultiWall::SetRestoreRetryClock(IPollingClock *clock)
{
    std::lock_guard lock(m_retryLock);
    m_retryClock = clock;
}

size_t CMultiWall::PendingRestoreRetries()
{
    std::lock_guard lock(m_retryLock);
    return m_retries.size();
}

void CMultiWall::AddRestoreRetries(std::list<RestoreRetry> retries)
{
    if (retries.empty())
        return;
    {
        std::lock_guard lock(m_retryLock);
        m_retriesStopped = false;
        m_retries.splice(m_retries.end(), retries);
    }
    ArmRestoreRetry();
}

void CMultiWall::ArmRestoreRetry()
{
    IPollingClock *clock = nullptr;
    {
        std::lock_guard lock(m_retryLock);
        if (m_retriesStopped || m_retryArmed || m_retries.empty())
            return;
        if (!m_retryClock && !m_ownRetryClock)
            m_ownRetryClock = MakeServiceClock();
        clock = m_retryClock ? m_retryClock : m_ownRetryClock.get();
        m_retryArmed = true;
    }
    const uint64_t id = clock->Arm(kRestoreRetryMs, [this] { OnRestoreRetryTimer(); });
    bool cancel = false;
    {
        std::lock_guard lock(m_retryLock);
        if (m_retriesStopped)
            cancel = true; // stopped while it was armed
        else if (m_retryArmed)
            m_retryTimer = id; // (not when it expired already)
    }
    if (cancel)
        clock->Cancel(id);
}

void CMultiWall::OnRestoreRetryTimer()
{
    {
        std::lock_guard lock(m_retryLock);
        m_retryArmed = false;
        m_retryTimer.reset();
        if (m_retriesStopped)
            return;
    }
    // Off the timer's thread: a device may take its time to answer.
    PostReport([this] { RunRestoreRetries(); });
}

void CMultiWall::StopRestoreRetries()
{
    std::optional<uint64_t> timer;
    IPollingClock *clock = nullptr;
    {
        std::lock_guard lock(m_retryLock);
        m_retriesStopped = true;
        m_retries.clear();
        timer.swap(m_retryTimer);
        m_retryArmed = false;
        clock = m_retryClock ? m_retryClock : m_ownRetryClock.get();
    }
    if (timer && clock)
        clock->Cancel(*timer);
}

void CMultiWall::RunRestoreRetries()
{
    std::list<RestoreRetry> retries;
    {
        std::lock_guard lock(m_retryLock);
        if (m_retriesStopped)
            return;
        retries.swap(m_retries);
    }
    std::list<RestoreRetry> left;
    for (auto &retry : retries) {
        const std::string what = "window " + std::to_string(retry.handle) + " restored on wall " + ToUtf8(retry.wallId);
        auto wall = retry.wall.lock();
        if (!wall || FindWall(retry.wallId) != wall) {
            ServiceLog(LogLevel::Info, "CMultiWall::RestoreTempWindows",
                       what + ": the wall is gone, its switch is no longer tried");
            continue;
        }
        ++retry.tries;
        std::list<OpStatTree> refusals;
        switch (wall->RetryRestoredRoad(retry.handle, retry.road, retry.refused, refusals)) {
        case CWall::RoadRetry::Gone:
            ServiceLog(LogLevel::Info, "CMultiWall::RestoreTempWindows",
                       what + " was closed, replaced or took another road before its devices took the switch: "
                              "no longer tried");
            break;
        case CWall::RoadRetry::Taken:
            ServiceLog(LogLevel::Info, "CMultiWall::RestoreTempWindows",
                       what + ": its devices took the switch at try " + std::to_string(retry.tries) +
                           ", the window shows its picture again");
            break;
        case CWall::RoadRetry::Refused:
            if (retry.tries >= kRestoreRetryTries)
                GiveUpRestoreRetry(*wall, retry, refusals);
            else
                left.push_back(std::move(retry));
            break;
        }
    }
    {
        std::lock_guard lock(m_retryLock);
        if (m_retriesStopped)
            return;
        m_retries.splice(m_retries.begin(), left);
    }
    ArmRestoreRetry();
}

void CMultiWall::GiveUpRestoreRetry(CWall &wall, const RestoreRetry &retry, const std::list<OpStatTree> &refusals)
{
    std::string devices;
    for (const auto &r : refusals)
        devices += (devices.empty() ? "" : ", ") + ToUtf8(r.action) + " of " + ToUtf8(r.oid) + " (" +
                   HexCode(r.status) + (r.reason.empty() ? "" : ": " + ToUtf8(r.reason)) + ")";
    ServiceLog(LogLevel::Error, "CMultiWall::RestoreTempWindows",
               "window " + std::to_string(retry.handle) + " restored on wall " + ToUtf8(retry.wallId) + ": " +
                   devices + " still refused after " + std::to_string(retry.tries) +
                   " tries, given up: the window shows no picture from it until it is opened again");
    // One failed row of the system's own opens, with the window and the
    // devices' answers.
    std::wstring startTime;
    GetCurrentUTCString(startTime);
    auto log = std::make_unique<TUSERLOG<std::list<svc::WALL_WND_OPRESULT<WndOpResultTreePtr>>>>();
    svc::WALL_WND_OPRESULT<WndOpResultTreePtr> &logged = log->record.emplace_back();
    logged.oid = retry.wallId;
    auto tree = std::make_unique<WndOpResultTree>();
    tree->handle = retry.handle;
    tree->status = MakeMasterResult(kStatusAnyFailed);
    tree->statustree = refusals;
    {
        std::shared_lock wallLock(wall.Lock());
        std::shared_lock wndLock(wall.WndMgr().Lock());
        if (const WndPtr w = wall.WndMgr().FindWnd(retry.handle))
            tree->window = MakeSharedWndCopy(*w);
    }
    logged.window.push_back(std::move(tree));
    logged.status = log->status = MakeMasterResult(kStatusAnyFailed);
    WriteSystemUserLog(*log, COMMAND_CREATE_WINDOW, startTime);
}

// ---- wall parameters -------------------------------------------------------------------

void UpdateWallParam(CMultiWall &registry, const std::wstring &key, const std::wstring &value)
{
    try {
        const std::wstring lower = ToLowerAscii(key);
        const size_t at = lower.find(L"#osd");
        if (at == std::wstring::npos)
            return;
        const std::wstring wallPart = key.substr(0, at);
        std::map<std::wstring, std::wstring> parsed;
        ParseOsdParams(value, parsed);
        for (const auto &wall : registry.AllWalls()) {
            auto record = wall->Record();
            if (!record || (!wallPart.empty() && !EqualsNoCase(record->oid, wallPart)))
                continue;
            // Written under the wall lock held exclusive: readers of the
            // parameters hold it shared.
            std::unique_lock wallLock(wall->Lock());
            if (wallPart.empty()) {
                auto global = wall->osdParams.find(L"Global");
                if (global != wall->osdParams.end() && !EqualsNoCase(global->second, L"true"))
                    continue;
            }
            wall->osdParams = parsed;
        }
    } catch (...) {
        ServiceLog(LogLevel::Debug, "UpdateWallParam", "CMultiWall::UpdateWallParam try...catch");
    }
}

} // namespace qsv
