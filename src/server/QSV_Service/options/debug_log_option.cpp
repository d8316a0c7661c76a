// The option that chooses the debug log (see debug_log_option.h).
#include "debug_log_option.h"

#include "sys_opt_mgr.h"
#include "text_p.h"

namespace qsv {

// The base and m_sink are initialised before this body runs, so an ApplyValue call reached from it
// lands in this class and finds the sink in place.
CDebugLogOpt::CDebugLogOpt(std::function<void(const std::wstring &)> consoleSink)
    : CComboxOption(L"DEBUG"), m_sink(std::move(consoleSink))
{
    AddChoice(L"DEBUG_NONE");
    AddChoice(L"DEBUG_CONSOLE");
    LoadValue(L"DEBUG_NONE");
}

// A refused text leaves the current log running. Each accepted one installs a newly built log,
// even when the choice is unchanged.
TVKRESULT CDebugLogOpt::ApplyValue(const std::wstring &text)
{
    if (EqualsNoCase(text, L"DEBUG_CONSOLE"))
        SetCurrentDebugLog(std::make_shared<CConsoleDebugLog>(m_sink));
    else if (EqualsNoCase(text, L"DEBUG_NONE"))
        SetCurrentDebugLog(std::make_shared<CDebugLog>());
    else
        return MakeMasterResult(kStatusRefusedValue);
    return MakeMasterResult(kStatusOk);
}

std::shared_ptr<CDebugLogOpt> RegisterDebugLogOption()
{
    auto opt = std::make_shared<CDebugLogOpt>();
    CSysOptMgr::GetInstance().AddSysOpt(opt);
    return opt;
}

} // namespace qsv
