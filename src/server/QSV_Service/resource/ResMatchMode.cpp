// The system option "Resource-Match-Mode" (see QSV_ResourceMgr/ResMatchMode.h).
#include <QSV_ResourceMgr/ResMatchMode.h>
#include <QSV_ResourceMgr/ResDB.h>

#include "sys_opt_mgr.h"

namespace qsv {

CResMatchMode::CResMatchMode() : CComboxOption(L"Resource-Match-Mode")
{
    AddChoice(L"begin-match");
    AddChoice(L"within-match");
    AddChoice(L"end-match");
    // Loaded here rather than by the base constructor: only now does the
    // option's own ApplyValue run.
    LoadValue(L"begin-match");
}

TVKRESULT CResMatchMode::ApplyValue(const std::wstring &text)
{
    m_mode.store(MatchModeFromText(text), std::memory_order_relaxed);
    return MakeMasterResult(kStatusOk);
}

std::shared_ptr<CResMatchMode> CResMatchMode::CreateAndRegister()
{
    auto option = std::make_shared<CResMatchMode>();
    CSysOptMgr::GetInstance().AddSysOpt(option);
    return option;
}

} // namespace qsv
