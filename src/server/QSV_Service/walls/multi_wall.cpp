// The wall registry (see multi_wall.h): the life of the wall objects, the
// lookups, the processor wall lists, and the wall side's start-up and
// shutdown. The wall options are in wall_options.cpp.
#include "multi_wall.h"
#include "wall_scope.h"

#include "alarm_event.h"
#include "led_interface.h"
#include "online_status.h"
#include "option_store.h"
#include "path_finder.h"
#include "service_files.h"
#include "service_log.h"
#include "sub_center.h"
#include "sys_opt_mgr.h"
#include "text_p.h"
#include "wnd_checks.h"
#include "wnd_id.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceMgr/SnapshotMgr.h>

#include <pugixml.hpp>

#include <algorithm>
#include <mutex>
#include <shared_mutex>

namespace qsv {

namespace {

// The window checks below the registry read "EnableOfflineOpenWnd" of the
// process's registry through this reader, installed as this unit loads.
[[maybe_unused]] const bool kOfflineOpenReaderInstalled = [] {
    InstallOfflineOpenReader([] { return CMultiWall::GetInstance().IsOfflineOpenWnd(); });
    return true;
}();

} // namespace

bool CMultiWall::NoCaseLess::operator()(const std::wstring &a, const std::wstring &b) const
{
    return ToLowerAscii(a) < ToLowerAscii(b);
}

CMultiWall &CMultiWall::GetInstance()
{
    static CMultiWall instance;
    return instance;
}

CMultiWall::CMultiWall(CTVKResourceMgr *resources) : m_resources(resources)
{
    CProReportTable::Hooks hooks;
    hooks.jobResumed = [this] {
        auto option = std::dynamic_pointer_cast<CBoolOption>(Option(L"JobResumed"));
        return !option || option->IsEnabled();
    };
    m_reports.SetHooks(std::move(hooks));
}

CMultiWall::~CMultiWall() { StopRestoreRetries(); }

CTVKResourceMgr &CMultiWall::Resources() const { return m_resources ? *m_resources : CTVKResourceMgr::GetInstance(); }

std::shared_ptr<CWall> CMultiWall::NewWall() { return std::make_shared<CWall>(m_signalAdjust, m_wndAdjust, this); }

// A wall's unit reads its registry only as IWallRegistry; this unit is the
// one that knows the registry is one.
IWallRegistry *CWallGrid::WallRegistry() const { return m_registry; }

// ---- start-up and shutdown -------------------------------------------------------------

TVKRESULT CMultiWall::Init()
{
    if (TVKRESULT r = InjectedStartResult(8); ResultFailed(r))
        return r;
    // 1. The report table is filled before any driver can report.
    InstallReportHooks();
    m_reports.Fill();
    InstallProReportTable(&m_reports);
    // 2. Drivers, processor models and power-control plug-ins; the LED
    // sending-box library when it lies beside the executable. Bound here,
    // before the dispatcher serves requests, and freed in Uninit after it
    // stopped: the binding's table never changes while a handler reads it.
    CProcessorMgr::GetInstance().Startup();
    if (this == &GetInstance())
        CTAMSISDKDll::GetInstance().Bind(ToUtf8(ServiceDir()) + CTAMSISDKDll::kLibraryFile);
    // 3, 4, 5.
    InitSysOpts();
    LoadDisableClearCubeWall();
    CAlarmEventReport::GetInstance().Init();
    // 6. The walls follow the resource manager from here on.
    RegisterDelegates();
    InstallWallParamSink();
    // 7. The signal online-status poller with its signal delegates, and the
    // hooks through which lower layers ask about walls and windows.
    static std::once_flag signalDelegates;
    if (this == &GetInstance()) {
        std::call_once(signalDelegates, [] {
            auto &res = CTVKResourceMgr::GetInstance();
            auto &poller = CSignalOnlineStatusBroadcaster::GetInstance();
            res.AddResourceDelegate(DelegateKind::Added, RT_SIGNAL,
                                    std::make_unique<FunctionDelegate>(
                                        [&poller](const TVK_RESOURCE_LIST &l) { poller.OnSignalsAdded(l); }));
            res.AddResourceDelegate(DelegateKind::Modified, RT_SIGNAL,
                                    std::make_unique<FunctionDelegate>(
                                        [&poller](const TVK_RESOURCE_LIST &l) { poller.OnSignalsModified(l); }));
            res.AddResourceDelegate(DelegateKind::Deleted, RT_SIGNAL,
                                    std::make_unique<FunctionDelegate>(
                                        [&poller](const TVK_RESOURCE_LIST &l) { poller.OnSignalsDeleted(l); }));
        });
        InstallSubCenterHooks();
        CTVKSnapshotMgr::Hooks snapHooks;
        snapHooks.wallKnown = [this](const std::wstring &id) { return HasWall(id); };
        CTVKSnapshotMgr::GetInstance().SetHooks(std::move(snapHooks));
        if (!CSignalOnlineStatusBroadcaster::GetInstance().Init())
            ServiceLog(LogLevel::Error, "CMultiWall::Init", "the signal online-status poller did not start");
    }
    return MakeMasterResult(kStatusOk);
}

TVKRESULT CMultiWall::Uninit()
{
    StopRestoreRetries();
    StopReports();
    Resources().SetWallParamSink(nullptr);
    CAlarmEventReport::GetInstance().Uninit();
    {
        std::unique_lock lock(m_lock);
        m_walls.clear();
        m_wallsByNumber.clear();
        m_numberOfWall.clear();
        m_signalAdjust.reset();
        m_wndAdjust.reset();
    }
    CProcessorMgr::GetInstance().UninitDrivers();
    InstallProReportTable(nullptr);
    if (this == &GetInstance()) {
        CSignalOnlineStatusBroadcaster::GetInstance().Stop();
        SetSubCenterWallHooks({});
        CTVKSnapshotMgr::GetInstance().SetHooks({});
    }
    m_dovaShare.reset();
    m_zad.reset();
    if (this == &GetInstance())
        CTAMSISDKDll::GetInstance().Unbind();
    return MakeMasterResult(kStatusOk);
}

void CMultiWall::RegisterDelegates()
{
    if (m_delegatesRegistered)
        return;
    m_delegatesRegistered = true;
    auto &res = Resources();
    res.AddResourceDelegate(DelegateKind::Added, RT_WALL,
                            std::make_unique<RESOURCEDELEGATE<CMultiWall>>(this, &CMultiWall::OnWallAdded));
    res.AddResourceDelegate(DelegateKind::Modified, RT_WALL,
                            std::make_unique<RESOURCEDELEGATE<CMultiWall>>(this, &CMultiWall::OnWallModified));
    res.AddResourceDelegate(DelegateKind::Deleted, RT_WALL,
                            std::make_unique<RESOURCEDELEGATE<CMultiWall>>(this, &CMultiWall::OnWallDeleted));
    res.AddResourceDelegate(DelegateKind::Deleted, RT_PROCESSOR,
                            std::make_unique<RESOURCEDELEGATE<CMultiWall>>(this, &CMultiWall::OnProcessorDeleted));
    for (DelegateKind kind : {DelegateKind::Added, DelegateKind::Modified, DelegateKind::Updated})
        res.AddResourceDelegate(kind, RT_PROCESSOR,
                                std::make_unique<RESOURCEDELEGATE<CMultiWall>>(this, &CMultiWall::OnProcessorStored));
}

void CMultiWall::LoadDisableClearCubeWall()
{
    try {
        const std::wstring text = GetServerConfigItemXml(L"DisableClearCubeWall");
        if (text.empty())
            return;
        pugi::xml_document doc;
        const std::string utf8 = ToUtf8(text);
        if (!doc.load_buffer(utf8.data(), utf8.size()))
            return;
        pugi::xml_node root = doc.document_element();
        for (pugi::xml_node w = root.child("wall"); w; w = w.next_sibling("wall"))
            m_noClearCube.insert(FromUtf8(w.text().get()));
    } catch (...) {
        // A broken item leaves the set as it was.
    }
}

bool CMultiWall::IsClearCubeDisabled(const std::wstring &wallId) const { return m_noClearCube.count(wallId) != 0; }

void CMultiWall::ClearAllWalls()
{
    for (const auto &wall : AllWalls()) {
        std::list<WndOpResultTreePtr> results;
        wall->ClearWnd(results);
    }
}

// ---- life of the walls ----------------------------------------------------------------

void CMultiWall::OnWallAdded(const TVK_RESOURCE_LIST &records)
{
    std::list<std::pair<std::shared_ptr<WALL_RESOURCE>, std::shared_ptr<CWall>>> added;
    for (const auto &r : records)
        if (auto w = std::dynamic_pointer_cast<WALL_RESOURCE>(r)) {
            auto wall = NewWall();
            wall->Init(w);
            added.emplace_back(w, wall);
        }
    {
        std::unique_lock lock(m_lock);
        for (auto &[record, wall] : added) {
            if (auto old = m_numberOfWall.find(record->oid); old != m_numberOfWall.end()) {
                auto byNumber = m_wallsByNumber.find(old->second);
                if (byNumber != m_wallsByNumber.end() && byNumber->second == m_walls[record->oid])
                    m_wallsByNumber.erase(byNumber);
            }
            m_walls[record->oid] = wall;
            m_wallsByNumber[record->kvmID] = wall;
            m_numberOfWall[record->oid] = record->kvmID;
        }
    }
    UpdateProcessorWallIds();
}

void CMultiWall::OnWallModified(const TVK_RESOURCE_LIST &records)
{
    std::list<std::pair<std::shared_ptr<CWall>, std::shared_ptr<WALL_RESOURCE>>> changed;
    {
        std::unique_lock lock(m_lock);
        for (const auto &r : records) {
            auto w = std::dynamic_pointer_cast<WALL_RESOURCE>(r);
            if (!w)
                continue;
            auto &slot = m_walls[w->oid];
            if (slot) {
                changed.emplace_back(slot, w);
            } else {
                slot = NewWall();
                slot->Init(w);
            }
            // KVM commands address walls by number: a changed number is re-keyed.
            if (auto old = m_numberOfWall.find(w->oid); old != m_numberOfWall.end() && old->second != w->kvmID) {
                auto byNumber = m_wallsByNumber.find(old->second);
                if (byNumber != m_wallsByNumber.end() && byNumber->second == slot)
                    m_wallsByNumber.erase(byNumber);
            }
            m_wallsByNumber[w->kvmID] = slot;
            m_numberOfWall[w->oid] = w->kvmID;
        }
    }
    for (auto &[wall, record] : changed) {
        std::unique_lock lock(wall->Lock());
        wall->Init(record);
    }
    UpdateProcessorWallIds();
}

void CMultiWall::OnWallDeleted(const TVK_RESOURCE_LIST &records)
{
    std::list<std::shared_ptr<CWall>> removed;
    {
        std::unique_lock lock(m_lock);
        for (const auto &r : records) {
            if (!r)
                continue;
            std::shared_ptr<CWall> wall;
            if (auto it = m_walls.find(r->oid); it != m_walls.end()) {
                wall = std::move(it->second);
                m_walls.erase(it);
            }
            // Erased by the number the wall was filed under, which a record
            // sent by a client need not carry any more.
            if (auto num = m_numberOfWall.find(r->oid); num != m_numberOfWall.end()) {
                auto byNumber = m_wallsByNumber.find(num->second);
                if (byNumber != m_wallsByNumber.end() && byNumber->second == wall)
                    m_wallsByNumber.erase(byNumber);
                m_numberOfWall.erase(num);
            }
            if (wall)
                removed.push_back(std::move(wall));
        }
    }
    for (auto &wall : removed) {
        std::unique_lock lock(wall->Lock());
        wall->Release(0);
    }
}

void CMultiWall::OnProcessorDeleted(const TVK_RESOURCE_LIST &records)
{
    // The link side effects of the windows that go (a linked multi-device
    // window closes, a style changes) run once the registry is given back.
    DelayedActions delayed;
    std::unique_lock lock(m_lock);
    for (auto &[id, wall] : m_walls) {
        if (!wall)
            continue;
        std::shared_lock wallLock(wall->Lock());
        wall->OnProcessorsDeleted(records, delayed);
    }
    lock.unlock();
}

void CMultiWall::OnProcessorStored(const TVK_RESOURCE_LIST &records)
{
    std::set<std::wstring> stored;
    for (const auto &r : records)
        if (r)
            stored.insert(r->oid);
    std::vector<std::shared_ptr<CWall>> naming;
    {
        std::unique_lock lock(m_lock);
        for (auto &[id, wall] : m_walls) {
            const std::shared_ptr<WALL_RESOURCE> record = wall ? wall->Record() : nullptr;
            if (record && std::any_of(record->pro.begin(), record->pro.end(),
                                      [&](const WALL_PROCESSOR &p) { return stored.count(p.oid) != 0; }))
                naming.push_back(wall);
        }
    }
    // The same record again: its geometry is unchanged, so the windows stay.
    for (const auto &wall : naming) {
        std::unique_lock lock(wall->Lock());
        wall->Init(wall->Record());
    }
    if (m_wallIdsDue.exchange(false))
        UpdateProcessorWallIds();
}

void CMultiWall::UpdateProcessorWallIds()
{
    TVK_RESOURCE_LIST processors;
    // Read as none, every processor's wall ids would stay as they were and
    // a window on a new wall would find no road.
    if (const TVKRESULT read = Resources().EnumDetailResource(RT_PROCESSOR, processors); ResultFailed(read)) {
        m_wallIdsDue = true;
        ServiceLog(LogLevel::Error, "CMultiWall::UpdateProcessorWallIds",
                   "the processors could not be read, their wall ids are written at the next change: " +
                       FormatHex(read));
        return;
    }
    m_wallIdsDue = false;
    std::list<std::shared_ptr<WALL_RESOURCE>> walls;
    {
        std::unique_lock lock(m_lock);
        for (auto &[id, wall] : m_walls)
            if (wall && wall->Record())
                walls.push_back(wall->Record());
    }
    std::map<std::wstring, std::shared_ptr<PROCESSOR_RESOURCE>> selected;
    TVK_RESOURCE_LIST changed;
    for (const auto &r : processors) {
        auto p = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(r);
        if (!p)
            continue;
        const wchar_t *m = p->model.c_str();
        if (!__StrIStrW(m, MORAVIK_NOXA3_MODEL.c_str()) && !IsDYRK3000(m) && !IsNoxa5000(m))
            continue;
        // Records handed out by the manager are shared: the change is made
        // on a copy.
        auto copy = std::make_shared<PROCESSOR_RESOURCE>(*p);
        copy->extra.erase(L"wallID");
        selected[copy->oid] = copy;
        changed.push_back(copy);
    }
    for (const auto &w : walls)
        for (const auto &entry : w->pro)
            if (auto it = selected.find(entry.oid); it != selected.end())
                it->second->extra[L"wallID"] += w->oid + L"?";
    if (changed.empty())
        return;
    OPRESULT_LIST results;
    TVKMSG_LIST messages;
    // Run from the wall change listeners, which have no one to answer: a
    // refused store is logged (the next wall change writes the ids again).
    if (const TVKRESULT stored = Resources().ModifyResource(RT_PROCESSOR, changed, results, messages, false);
        ResultFailed(stored))
        ServiceLog(LogLevel::Error, "CMultiWall::UpdateProcessorWallIds",
                   "the processors' wall ids were not stored: " + FormatHex(stored));
    CSPathFinder::GetInstance().UpdateWallInfo(changed);
}

// ---- lookups ----------------------------------------------------------------------------

std::shared_ptr<CWall> CMultiWall::FindWall(const std::wstring &wallId)
{
    std::shared_lock lock(m_lock);
    auto it = m_walls.find(wallId);
    return it == m_walls.end() ? nullptr : it->second;
}

bool CMultiWall::HasWall(const std::wstring &wallId, std::shared_ptr<CWall> *out)
{
    auto wall = FindWall(wallId);
    if (wall && out)
        *out = wall;
    return wall != nullptr;
}

std::shared_ptr<CWall> CMultiWall::FindWallByKvmID(uint32_t kvmId)
{
    std::shared_lock lock(m_lock);
    auto it = m_wallsByNumber.find(kvmId);
    return it == m_wallsByNumber.end() ? nullptr : it->second;
}

std::shared_ptr<CWall> CMultiWall::FindWallByName(const std::wstring &name)
{
    for (auto &wall : AllWalls()) {
        auto record = wall->Record();
        if (record && EqualsNoCase(record->name, name))
            return wall;
    }
    return nullptr;
}

std::vector<std::shared_ptr<CWall>> CMultiWall::AllWalls()
{
    std::vector<std::shared_ptr<CWall>> out;
    std::shared_lock lock(m_lock);
    for (auto &[id, wall] : m_walls)
        if (wall)
            out.push_back(wall);
    return out;
}

TVKRESULT CMultiWall::CloseWndOnAllWalls(const INNER_ONLINE_USER_RESOURCE &user, const WndSelection &what,
                                         bool force, std::list<WndOpResultTreePtr> &results)
{
    for (auto &wall : AllWalls()) {
        WndSelection mine = what;
        mine.ids.clear();
        {
            std::shared_lock wndLock(wall->WndMgr().Lock());
            for (uint32_t id : what.ids)
                if (wall->WndMgr().FindWnd(id))
                    mine.ids.insert(id);
        }
        if (!mine.Empty())
            wall->CloseWnd(user, mine, force, results);
    }
    return MakeMasterResult(kStatusOk);
}

bool CMultiWall::FindWallOfWnd(uint32_t handle, std::shared_ptr<CWall> &out)
{
    std::shared_lock lock(m_lock);
    for (auto &[id, wall] : m_walls) {
        if (!wall)
            continue;
        std::shared_lock wndLock(wall->WndMgr().Lock());
        if (wall->WndMgr().FindWnd(handle)) {
            out = wall;
            return true;
        }
    }
    return false;
}

namespace {
// A caller may hold one wall's window list exclusively (a delayed change run
// inside an operation of that wall): that list is read as it is.
class SharedUnlessOwn {
public:
    explicit SharedUnlessOwn(plexa::os::WriterPreferringLock &lock) : m_lock(lock, std::defer_lock)
    {
        if (!lock.HeldExclusivelyByThisThread())
            m_lock.lock();
    }

private:
    std::shared_lock<plexa::os::WriterPreferringLock> m_lock;
};
} // namespace

bool CMultiWall::FindWnd(uint32_t handle, TVK_WINDOW &out)
{
    std::shared_lock lock(m_lock);
    for (auto &[id, wall] : m_walls) {
        if (!wall)
            continue;
        SharedUnlessOwn wndLock(wall->WndMgr().Lock());
        if (auto w = wall->WndMgr().FindWnd(handle)) {
            out = *w;
            return true;
        }
    }
    return false;
}

void CMultiWall::SetWndFlags(const std::wstring &wallId, uint32_t handle, uint32_t flags)
{
    std::shared_lock lock(m_lock);
    for (auto &[id, wall] : m_walls) {
        if (!wall || !EqualsNoCase(id, wallId))
            continue;
        std::unique_lock wndLock(wall->WndMgr().Lock());
        if (auto w = wall->WndMgr().FindWnd(handle))
            w->style = flags;
        return;
    }
}

std::wstring CMultiWall::GetDeviceName(const std::wstring &deviceId)
{
    for (auto &wall : AllWalls()) {
        std::shared_lock lock(wall->Lock());
        std::wstring name;
        if (wall->GetDeviceName(name, deviceId))
            return name;
    }
    if (auto r = std::dynamic_pointer_cast<BASE_DEVICE_RESOURCE>(Resources().FindResource(0, deviceId)))
        return r->name;
    return {};
}

std::wstring CMultiWall::GetProcessorName(const std::wstring &processorId)
{
    for (auto &wall : AllWalls()) {
        std::shared_lock lock(wall->Lock());
        if (auto p = std::dynamic_pointer_cast<BASE_PROCESSOR_RESOURCE>(wall->GetDisplayDev(processorId)))
            return p->name;
    }
    if (auto r =
            std::dynamic_pointer_cast<BASE_PROCESSOR_RESOURCE>(Resources().FindResource(RT_PROCESSOR, processorId)))
        return r->name;
    return {};
}

bool CMultiWall::GetWallResource(const std::wstring &wallId, std::shared_ptr<WALL_RESOURCE> &out)
{
    auto wall = FindWall(wallId);
    if (!wall || !wall->Record())
        return false;
    out = wall->Record();
    return true;
}

bool CMultiWall::FindProcessorResource(const std::wstring &processorId, std::shared_ptr<PROCESSOR_RESOURCE> &out)
{
    for (auto &wall : AllWalls()) {
        std::shared_lock lock(wall->Lock());
        if (auto p = wall->GetProcessorRecord(processorId)) {
            out = p;
            return true;
        }
    }
    return false;
}

bool CMultiWall::IsChannelFamilyProcessor(const std::wstring &processorId)
{
    std::shared_lock lock(m_lock);
    for (auto &[id, wall] : m_walls) {
        if (!wall)
            continue;
        // Init rebuilds the tables under the wall's write lock.
        std::shared_lock wallLock(wall->Lock());
        bool family = false;
        if (wall->IsChannelFamilyProcessor(processorId, family))
            return family;
    }
    return false;
}

void CMultiWall::CollectWallsOfDevice(const std::wstring &deviceId, std::list<std::shared_ptr<CWall>> &walls)
{
    for (auto &wall : AllWalls()) {
        bool uses = false;
        {
            std::shared_lock lock(wall->Lock());
            uses = wall->HasDisplayDev(deviceId) || wall->AnyWndUsesDevice(deviceId);
        }
        if (!uses)
            continue;
        const std::wstring id = wall->Id();
        bool listed = false;
        for (const auto &w : walls)
            listed = listed || (w && w->Id() == id);
        if (!listed)
            walls.push_back(wall);
    }
}

void CMultiWall::GetAllWallResources(std::list<std::shared_ptr<WALL_RESOURCE>> &out)
{
    for (auto &wall : AllWalls())
        if (auto r = wall->Record())
            out.push_back(r);
}

std::set<std::wstring> CMultiWall::WallDisplayDevices(const std::wstring &wallId)
{
    std::set<std::wstring> out;
    auto wall = FindWall(wallId);
    if (!wall)
        return out;
    std::shared_lock lock(wall->Lock());
    for (const auto &[id, dev] : wall->unitDevices)
        out.insert(id);
    for (const auto &[id, dev] : wall->processorDevices)
        if (dev && dev->device && dev->device->oid == id)
            out.insert(id);
    return out;
}

bool IsDeviceUnused(CMultiWall &registry, const std::wstring &deviceId, const std::wstring &wallId)
{
    // The preview wall and the multi-device walls hold no windows yet; the
    // walls of the registry other than `wallId` are asked.
    for (const auto &wall : registry.AllWalls()) {
        if (wall->Id() == wallId)
            continue;
        if (wall->AnyWndUsesDevice(deviceId))
            return false;
    }
    return true;
}

} // namespace qsv
