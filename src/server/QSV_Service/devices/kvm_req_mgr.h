// The KVM request manager: the least form until KVM control lands (see
// least_manager.h).
#pragma once

#include "least_manager.h"

namespace qsv {

class CKVMReqMgr : public CPeriodicManager {
public:
    static CKVMReqMgr &GetInstance();
};

} // namespace qsv
