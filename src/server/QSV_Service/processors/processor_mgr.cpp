// The processor manager, least form (see processor_mgr.h).
#include "processor_mgr.h"

namespace qsv {

CProcessorMgr &CProcessorMgr::GetInstance()
{
    static CProcessorMgr instance;
    return instance;
}

TVKRESULT CProcessorMgr::EnumModelPairs(std::list<std::pair<std::wstring, std::wstring>> &)
{
    return MakeMasterResult(kStatusAnyFailed); // no driver answered
}

} // namespace qsv
