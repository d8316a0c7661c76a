// CCentralResourceTable (type 4116, RT_CREATOR): central-control hosts and the
// equipment they drive, one table per kind (lights, curtains, volume controls,
// screens, air conditioners). The host table has no group column.
#pragma once

#include "TableCommon_p.h"

namespace resdb {

class CCentralResourceTable : public CTVKResourceTable {
public:
    CCentralResourceTable() : CTVKResourceTable(RT_CREATOR) {}

    void AddResource(Connection &db, const std::wstring &userId, const std::wstring &groupId, TVK_RESOURCE_PTR &res,
                     TVKRESULT &result) override;
    void ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group) override;
    void DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                        std::wstring &group, TVK_RESOURCE_LIST *deleted) override;
    void GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                           const INNER_ONLINE_USER_RESOURCE *user) override;
    void GetBaseResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                         const INNER_ONLINE_USER_RESOURCE *user) override;

private:
    static void DeleteDevices(Connection &db, const std::wstring &oid);
    static void WriteDevices(Connection &db, const CENTRAL_RESOURCE &c);
    static void ReadDevices(Connection &db, CENTRAL_RESOURCE &c);
};

} // namespace resdb
