// Least forms of the managers built by other subsystems (see managers_least.h).
#include "managers_least.h"

#include "alarm_event.h"
#include "option_store.h"
#include "service_files.h"
#include "sys_opt_mgr.h"
#include "text_p.h"

#include <QSV_Processors/ProcessorMgr.h>

#include <filesystem>

namespace qsv {

namespace {
// Guards g_injected; the three functions below hold it for their whole body, so they may be called
// from different threads.
std::mutex g_injectLock;
std::map<int, TVKRESULT> g_injected;
} // namespace

void InjectStartFailure(int step, TVKRESULT code)
{
    std::lock_guard lock(g_injectLock);
    // Injecting twice for one step keeps the later code.
    g_injected[step] = code;
}

void ClearInjectedStartFailures()
{
    std::lock_guard lock(g_injectLock);
    g_injected.clear();
}

TVKRESULT InjectedStartResult(int step)
{
    std::lock_guard lock(g_injectLock);
    auto it = g_injected.find(step);
    // Reading does not consume the entry: a step injected with a failure fails on each start until
    // ClearInjectedStartFailures runs. A step with no entry succeeds.
    return it == g_injected.end() ? MakeMasterResult(kStatusOk) : it->second;
}

// ---- path finder ---------------------------------------------------------------

CSPathFinder &CSPathFinder::GetInstance()
{
    static CSPathFinder instance;
    return instance;
}

TVKRESULT CSPathFinder::Start()
{
    TVKRESULT r = InjectedStartResult(5);
    // Follows the latest result, so a failed repeat start also clears the flag left by an earlier
    // success.
    m_started = !ResultFailed(r);
    return r;
}

// ---- wall registry -------------------------------------------------------------

CMultiWall &CMultiWall::GetInstance()
{
    static CMultiWall instance;
    return instance;
}

CMultiWall::CMultiWall()
{
    CProReportTable::Hooks hooks;
    // The hook reads m_jobResumed at each call, not here, so an option given later through
    // SetJobResumed still takes effect.
    hooks.jobResumed = [this] { return !m_jobResumed || m_jobResumed->IsEnabled(); };
    m_reports.SetHooks(std::move(hooks));
}

TVKRESULT CMultiWall::Start()
{
    // Leaves before anything is set up, so an injected failure at step 8 starts no reporter, adds
    // no options and installs no table.
    if (TVKRESULT r = InjectedStartResult(8); ResultFailed(r))
        return r;
    CAlarmEventReport::GetInstance().Init();
    auto &mgr = CSysOptMgr::GetInstance();
    m_interconnection = std::make_shared<CEnableInterconnection>();
    mgr.AddSysOpt(m_interconnection);
    m_zad = std::make_shared<CZadMSMode>();
    mgr.AddSysOpt(m_zad);
    // The table is filled and installed before the drivers start, so a report arriving during
    // Startup already finds it.
    m_reports.Fill();
    InstallProReportTable(&m_reports);
    CProcessorMgr::GetInstance().Startup();
    return MakeMasterResult(kStatusOk);
}

void CMultiWall::SecondStopStep()
{
    // Undoes Start in reverse: the drivers end while their report table is still installed, then
    // the table is withdrawn, and the alarm reporter goes last.
    CProcessorMgr::GetInstance().UninitDrivers();
    InstallProReportTable(nullptr);
    CAlarmEventReport::GetInstance().Uninit();
}

// ---- worker-thread managers ----------------------------------------------------

void CPeriodicManager::StartWorker()
{
    SetPeriod(50);
    // Stopping first lets StartWorker be called again without a second thread beside the first.
    Stop();
    StartThread();
}

CWallWndPolling &CWallWndPolling::GetInstance()
{
    static CWallWndPolling instance;
    return instance;
}

CKVMReqMgr &CKVMReqMgr::GetInstance()
{
    static CKVMReqMgr instance;
    return instance;
}

// ---- what the request handlers ask of the managers ----------------------------

CDeviceControllerMgr &CDeviceControllerMgr::GetInstance()
{
    static CDeviceControllerMgr instance;
    return instance;
}

// Leaves the list as it came, including entries the caller already had.
void CDeviceControllerMgr::EnumDeviceModel(int, std::list<std::wstring> &) {}

CTAMSISDKDll &CTAMSISDKDll::GetInstance()
{
    static CTAMSISDKDll instance;
    return instance;
}

TVKRESULT CTAMSISDKDll::EnumLedModels(std::list<LED_CELL_MODEL> &) { return MakeMasterResult(kStatusNotSupported); }

// A wall with no windows: every window handle is missing.
constexpr std::uint32_t kStatusNoWindow = 0x3001;

TVKRESULT CWall::SaveParamFile(svc::WND_PARAM_FILE_INFO &, std::list<::OpStatTree> &)
{
    return MakeMasterResult(kStatusNoWindow);
}

TVKRESULT CWall::LoadParamFile(svc::WND_PARAM_FILE_INFO &, std::list<::OpStatTree> &)
{
    return MakeMasterResult(kStatusNoWindow);
}

// Null for every id, so callers must test the result before they take the wall's Lock().
std::shared_ptr<CWall> CMultiWall::FindWall(const std::wstring &) { return nullptr; }

} // namespace qsv
