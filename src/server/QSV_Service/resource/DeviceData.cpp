// The resource manager's accessors for the device handlers: KVM function
// codes and per-oid detail records, through the databases' function tables.
#include <QSV_ResourceMgr/ResourceMgr.h>

#include "Common_p.h"

namespace qsv {

using namespace res;

TVKRESULT CTVKResourceMgr::GetKVMCodeFromDB(const std::map<std::wstring, std::wstring> &keys,
                                            std::map<std::wstring, std::wstring> &answer)
{
    answer.clear();
    auto fn = m_main ? m_main->Fn<PFN_DllGetKVMCodeFromDB>(kDllGetKVMCodeFromDB) : nullptr;
    if (!fn)
        return ResCode(kResNotSupported); // nothing asked: not "found nothing"
    try {
        const TVKRESULT r = fn(&keys, &answer);
        return (r & 0xFFFFFFFFu) == 0 ? kOk : r; // found or not; a failed read is answered
    } catch (...) {
        answer.clear();
        return ResCode(kResPreset);
    }
}

TVKRESULT CTVKResourceMgr::SetKVMCodeToDB(const std::map<std::wstring, std::wstring> &keys)
{
    ChangeForgetsLookups forget;
    auto fn = m_main ? m_main->Fn<PFN_DllSetKVMCodeToDB>(kDllSetKVMCodeToDB) : nullptr;
    if (!fn)
        return ResCode(kResNotSupported); // never "stored" without the function
    try {
        return fn(&keys);
    } catch (...) {
        return ResCode(kResPreset);
    }
}

void CTVKResourceMgr::EnumDetailResourceByOid(int type, const std::wstring &oid, ResDBList &out)
{
    std::vector<CResDBPtr> dbs;
    if (m_main)
        dbs.push_back(m_main);
    dbs.insert(dbs.end(), m_further.begin(), m_further.end());
    for (const auto &db : dbs) {
        auto fn = db->Fn<PFN_DllEnumDetailResourceByOid>(kDllEnumDetailResourceByOid);
        if (!fn)
            continue;
        try {
            fn(nullptr, type, oid, 0, &out);
        } catch (...) {}
    }
}

} // namespace qsv
