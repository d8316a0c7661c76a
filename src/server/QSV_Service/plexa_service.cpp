// Start-up and shut-down sequence of the master service (see plexa_service.h).
#include "plexa_service.h"
#include "wall_mode.h"

#include "config_items.h"
#include "debug_log.h"
#include "default_options.h"
#include "keep_alive.h"
#include "alarm_event.h"
#include "auto_pdx.h"
#include "auto_plan_manager.h"
#include "creator_mgr.h"
#include "device_controller_mgr.h"
#include "kvm_req_mgr.h"
#include "mdevice_wall.h"
#include "media_server_mgr.h"
#include "multi_wall.h"
#include "path_finder.h"
#include "ptz_control_mgr.h"
#include "wall_mirror_mgr.h"
#include "wall_wnd_polling.h"
#include "msg_broadcaster.h"
#include <QSV_Processors/ProcessorMgr.h>
#include "option_store.h"
#include "req_dispatcher.h"
#include "service_files.h"
#include "service_log.h"
#include "service_user.h"
#include "sub_center.h"
#include "sys_opt_mgr.h"
#include "user_log.h"

#include <QSV_HttpClientSDK/HttpClientSDK.h>
#include <plexa_os/Service.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceMgr/SnapshotMgr.h>
#include <QSV_ResourceRecords/Redundancy.h>

#include <atomic>
#include <sstream>
#include <functional>
#include <thread>

namespace qsv {

namespace {

std::atomic<bool> g_started{false};
std::mutex g_runLock;

void StopManagers(bool saveWindows);
std::atomic<bool> g_failedLate{false};

struct Step {
    int number;
    const char *name;
    std::function<TVKRESULT()> run; // null result = cannot fail
};

} // namespace

int CPLEXAService::Start(int, char **)
{
    std::lock_guard run(g_runLock);
    const Step steps[] = {
        {1, "CUserLogManager",
         [] {
             // The user the service acts for in the changes it makes itself.
             BuildServiceOnlineUser();
             return CUserLogManager::GetInstance().Start();
         }},
        {2, "system options",
         [] {
             RegisterDefaultOptions();
             return TVKRESULT(0);
         }},
        {3, "CTVKSnapshotMgr",
         [] {
             auto &snap = CTVKSnapshotMgr::GetInstance();
             snap.SetFilePath(SettingsDir() + SNAPSHOT_FILE_NAME);
             std::wstring mode;
             GetServerConfigString(ITEM_SNAPSHOT, mode);
             snap.SetModeText(mode);
             // The redundancy interface keeps each wall's latest window
             // request beside the snapshot, never in the working directory.
             CRedundinterfaceAPI::GetInstance().SetFolder(SettingsDir() + REDUND_WALL_DIR_NAME);
             return TVKRESULT(0);
         }},
        {4, "CDeviceControllerMgr",
         [] {
             CDeviceControllerMgr::GetInstance().SetStarting(true); // until the listeners are up
             return CDeviceControllerMgr::GetInstance().Start();
         }},
        {5, "CSPathFinder", [] { return CSPathFinder::GetInstance().Start(); }},
        {6, "CMDeviceWall", [] { return CMDeviceWall::GetInstance().Start(); }},
        {7, "CMediaServerMgr", [] { return CMediaServerMgr::GetInstance().Start(); }},
        {8, "CMultiWall", [] { return CMultiWall::GetInstance().Init(); }},
        {9, "CWallMirrorMgr", [] { return CWallMirrorMgr::GetInstance().Start(); }},
        {10, "CSubCenterMgr", [] { return CSubCenterMgr::GetInstance().Start(); }},
        {11, "CTVKResourceMgr", [] { return CTVKResourceMgr::GetInstance().Start(); }},
        {12, "CWallWndPolling",
         [] {
             CWallWndPolling::GetInstance().SetPollingUser(ServiceOnlineUser());
             CWallWndPolling::GetInstance().StartWorker();
             return TVKRESULT(0);
         }},
        {13, "CTVKReqDispatcher",
         [] {
             if (TVKRESULT r = InjectedStartResult(13); ResultFailed(r))
                 return r;
             // After a restore of the walls' layout the command listeners
             // open late; a master that cannot open them ends as a failed
             // start would.
             g_failedLate = false;
             CTVKReqDispatcher::GetInstance().SetLateListenFailure([] {
                 g_failedLate = true;
                 ServiceLog(LogLevel::Error, "CPLEXAService::Start",
                            "Server failed to start: no command listener could be opened.");
                 plexa::os::RequestServiceStop();
             });
             return CTVKReqDispatcher::GetInstance().Start();
         }},
        {14, "CCheckKeepAlive",
         [] {
             CCheckKeepAlive::GetInstance().Start();
             return TVKRESULT(0);
         }},
        {15, "CAutoPlanManager", [] { return CAutoPlanManager::GetInstance().Start(); }},
        {16, "CAutoPDX", [] { return CAutoPDX::GetInstance().Start(); }},
        {17, "CCreatorMgr", [] { return CCreatorMgr::GetInstance().Start(); }},
        {18, "CPTZControlMgr", [] { return CPTZControlMgr::GetInstance().Start(); }},
        {19, "CKVMReqMgr",
         [] {
             CKVMReqMgr::GetInstance().StartWorker();
             return TVKRESULT(0);
         }},
        {20, "post-start",
         [] {
             CTVKReqDispatcher::GetInstance().PostStart();
             CDeviceControllerMgr::GetInstance().SetStarting(false);
             CMultiWall::GetInstance().RestoreTempWindows();
             auto &walls = CMultiWall::GetInstance();
             ApplyDefaultMode(walls, walls.DefaultModeName(), walls.DefaultModeDelay());
             return TVKRESULT(0);
         }},
    };
    for (const auto &step : steps) {
        std::wostringstream timing;
        TVKRESULT r = 0;
        {
            CElapsedTime elapsed(timing, L' ');
            r = step.run();
        }
        if (ResultFailed(r)) {
            // A master that runs on without a manager (its listeners, its
            // resources) answers nobody or answers wrongly: the start fails,
            // what started is stopped and the process ends with an error.
            ServiceLog(LogLevel::Error, "CPLEXAService::Start",
                       std::string("step ") + std::to_string(step.number) + " " + step.name +
                           " failed, code=" + FormatHex(r));
            // The walls' saved windows were never restored: saving now
            // would replace them with empty lists.
            StopManagers(false);
            ServiceLog(LogLevel::Error, "CPLEXAService::Start", "Server failed to start.");
            return 1;
        }
        ServiceLog(LogLevel::Debug, "CPLEXAService::Start",
                   std::string("step ") + std::to_string(step.number) + " " + step.name + " started.");
    }
    g_started = true;
    WriteConfigItemValue(SERVICE_MGR_CONFIG_NAME, ITEM_MASTER_INIT_STATUS, L"1");
    ServiceLog(LogLevel::Info, "CPLEXAService::Start", "Server started successfully.");
    ServiceLog(LogLevel::Info, "CPLEXAService::Start", "Press q or Q to exit.");
    return 0;
}

int CPLEXAService::Stop()
{
    std::lock_guard run(g_runLock);
    // A second run (a signal, then "q") finds nothing left to do.
    if (!g_started.exchange(false))
        return 0;
    StopManagers(true);
    ServiceLog(LogLevel::Info, "CPLEXAService::Stop", "Server stopped.");
    return 0;
}

namespace {

// Stops every manager, started or not (each stop of one that never
// started finds nothing to do). Caller holds g_runLock.
void StopManagers(bool saveWindows)
{
    if (saveWindows)
        CMultiWall::GetInstance().SaveTempWindows();
    CCheckKeepAlive::GetInstance().DestroyTimer();
    CTVKReqDispatcher::GetInstance().StopStep();
    CTVKReqDispatcher::GetInstance().Stop();
    CTVKMsgBroadcaster::GetInstance().StopAll();
    CTVKSnapshotMgr::GetInstance().Stop();
    CSubCenterMgr::GetInstance().Stop();
    CWallMirrorMgr::GetInstance().Stop();
    CMultiWall::GetInstance().Uninit();
    CAutoPlanManager::GetInstance().Stop();
    CAutoPDX::GetInstance().Stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    CCreatorMgr::GetInstance().Stop();
    CMDeviceWall::GetInstance().Stop();
    CMediaServerMgr::GetInstance().Stop();
    CSPathFinder::GetInstance().Stop();
    CDeviceControllerMgr::GetInstance().Stop();
    CPTZControlMgr::GetInstance().Stop();
    // The platform client's requests end and its workers join while the
    // resource manager they write into still runs.
    UnInitHttpClientSDK();
    CKVMReqMgr::GetInstance().StopWorker();
    CUserLogManager::GetInstance().Close();
    CWallWndPolling::GetInstance().StopAllWndPolling();
    CWallWndPolling::GetInstance().Stop();
    CTVKResourceMgr::GetInstance().Stop();
    CSysOptMgr::GetInstance().ClearRegistered();
    ReleaseDefaultOptionRefs();
}

} // namespace

bool CPLEXAService::FailedAfterStart() { return g_failedLate.load(); }

void CPLEXAService::FinalRelease()
{
    CProcessorMgr::GetInstance().FinalRelease();
    CAlarmEventReport::GetInstance().FreeSnmpLibrary();
    CWarnManager::GetInstance().Close();
    CEventManager::GetInstance().Close();
    SetCurrentDebugLog(nullptr);
}

} // namespace qsv
