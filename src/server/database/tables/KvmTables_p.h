// The KVM tables: KVM boxes (type 4112, RT_KVMBOX) with their interface list,
// and the external devices reached through a box (type 4111,
// RT_KVMBOX_EXTERNALDEVICE) with their function list and interface binding.
// Add and update are one operation: they write the record's own row.
#pragma once

#include "TableCommon_p.h"

namespace resdb {

class CKVMBoxDeviceTable : public CTVKResourceTable {
public:
    CKVMBoxDeviceTable() : CTVKResourceTable(RT_KVMBOX) {}

    void AddResource(Connection &db, const std::wstring &userId, const std::wstring &groupId, TVK_RESOURCE_PTR &res,
                     TVKRESULT &result) override;
    void UpdateResource(Connection &db, const std::wstring &userId, const std::wstring &groupId, TVK_RESOURCE_PTR &res,
                        TVKRESULT &result) override;
    void ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group) override;
    void GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                           const INNER_ONLINE_USER_RESOURCE *user) override;
};

class CKVMBoxExternalDeviceTable : public CTVKResourceTable {
public:
    CKVMBoxExternalDeviceTable() : CTVKResourceTable(RT_KVMBOX_EXTERNALDEVICE) {}

    void AddResource(Connection &db, const std::wstring &userId, const std::wstring &groupId, TVK_RESOURCE_PTR &res,
                     TVKRESULT &result) override;
    void UpdateResource(Connection &db, const std::wstring &userId, const std::wstring &groupId, TVK_RESOURCE_PTR &res,
                        TVKRESULT &result) override;
    void ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group) override;
    void GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                           const INNER_ONLINE_USER_RESOURCE *user) override;
};

} // namespace resdb
