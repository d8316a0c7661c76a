// CSendBoxColorTempraturePlanTable (type 4115): the colour-temperature plan of
// an LED wall, one row per sending box (OID the plan, NAME the box) with its
// red, green and blue settings. A plan is the set of rows of one OID.
#pragma once

#include "TableCommon_p.h"

namespace resdb {

class CSendBoxColorTempraturePlanTable : public CTVKResourceTable {
public:
    CSendBoxColorTempraturePlanTable() : CTVKResourceTable(RT_SENDBOXCOLORTEMPRATURE) {}

    void AddResource(Connection &db, const std::wstring &userId, const std::wstring &groupId, TVK_RESOURCE_PTR &res,
                     TVKRESULT &result) override;
    void ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group) override;
    void DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                        std::wstring &group, TVK_RESOURCE_LIST *deleted) override;
    void GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                           const INNER_ONLINE_USER_RESOURCE *user) override;
    void GetDetailResourceByOid(Connection &db, SqlStatement &q, const std::wstring &oid, TVK_RESOURCE_PTR &res,
                                const INNER_ONLINE_USER_RESOURCE *user) override;
    void GetBaseResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                         const INNER_ONLINE_USER_RESOURCE *user) override;
    void GetBaseSelectSql(std::string &sql) override;
};

} // namespace resdb
