// The KVM request manager, least form (see kvm_req_mgr.h).
#include "kvm_req_mgr.h"

namespace qsv {

CKVMReqMgr &CKVMReqMgr::GetInstance()
{
    static CKVMReqMgr instance;
    return instance;
}

} // namespace qsv
