// CNERKResourceTable (type 0x100D): integrated management systems with their
// input and output channels and each channel's functions, in four child
// tables. A reader limited to scenes sees only the channels of those scenes.
#pragma once

#include "TableCommon_p.h"

namespace resdb {

class CNERKResourceTable : public CTVKResourceTable {
public:
    CNERKResourceTable() : CTVKResourceTable(RT_NERK) {}

    void AddResource(Connection &db, const std::wstring &userId, const std::wstring &groupId, TVK_RESOURCE_PTR &res,
                     TVKRESULT &result) override;
    void ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group) override;
    void DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                        std::wstring &group, TVK_RESOURCE_LIST *deleted) override;
    void GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                           const INNER_ONLINE_USER_RESOURCE *user) override;
    void GetBaseResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                         const INNER_ONLINE_USER_RESOURCE *user) override;
    void GetBaseSelectSql(std::string &sql) override;
};

} // namespace resdb
