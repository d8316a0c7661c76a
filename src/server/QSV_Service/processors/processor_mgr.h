// The processor manager: the least form until the driver loader lands (see
// least_manager.h). (model, display model) of the processor models the
// loaded drivers report. No driver is loaded yet: the list stays empty and
// the answer says that no driver answered.
#pragma once

#include "least_manager.h"

#include <list>
#include <string>
#include <utility>

namespace qsv {

class CProcessorMgr {
public:
    static CProcessorMgr &GetInstance();
    TVKRESULT EnumModelPairs(std::list<std::pair<std::wstring, std::wstring>> &pairs);
};

} // namespace qsv
