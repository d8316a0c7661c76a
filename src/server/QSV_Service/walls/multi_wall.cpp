// The wall registry, least form (see multi_wall.h).
#include "multi_wall.h"

#include "alarm_event.h"
#include "sys_opt_mgr.h"

#include <QSV_Processors/ProcessorMgr.h>

namespace qsv {

// ---- wall registry -------------------------------------------------------------

CMultiWall &CMultiWall::GetInstance()
{
    static CMultiWall instance;
    return instance;
}

CMultiWall::CMultiWall()
{
    CProReportTable::Hooks hooks;
    hooks.jobResumed = [this] { return !m_jobResumed || m_jobResumed->IsEnabled(); };
    m_reports.SetHooks(std::move(hooks));
}

TVKRESULT CMultiWall::Start()
{
    if (TVKRESULT r = InjectedStartResult(8); ResultFailed(r))
        return r;
    CAlarmEventReport::GetInstance().Init();
    auto &mgr = CSysOptMgr::GetInstance();
    m_interconnection = std::make_shared<CEnableInterconnection>();
    mgr.AddSysOpt(m_interconnection);
    m_zad = std::make_shared<CZadMSMode>();
    mgr.AddSysOpt(m_zad);
    if (!m_oddEven) {
        m_oddEven = CEnableOddEven::Create();
        m_spAsBilx = CNoxaSPAsBilx::Create();
        m_dovaShare = std::make_shared<CDOVAShareProtocol>();
        mgr.AddSysOpt(m_oddEven);
        mgr.AddSysOpt(m_spAsBilx);
        mgr.AddSysOpt(m_dovaShare);
    }
    m_reports.Fill();
    InstallProReportTable(&m_reports);
    CProcessorMgr::GetInstance().Startup();
    return MakeMasterResult(kStatusOk);
}

void CMultiWall::SecondStopStep()
{
    CProcessorMgr::GetInstance().UninitDrivers();
    InstallProReportTable(nullptr);
    CAlarmEventReport::GetInstance().Uninit();
}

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

std::shared_ptr<CWall> CMultiWall::FindWall(const std::wstring &) { return nullptr; }

} // namespace qsv
