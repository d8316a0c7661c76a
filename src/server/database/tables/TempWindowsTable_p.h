// CTempWindowsResourceTable (type 4113): a set of windows of one wall kept
// outside any named mode. The set exists only as its rows in RT_TEMP_WINDOWS
// (one per window, numbered by SEQ); the table has no NAME or GROUPID column,
// so a set's name is its first window's parameter file.
#pragma once

#include "TableCommon_p.h"

namespace resdb {

class CTempWindowsResourceTable : public CTVKResourceTable {
public:
    CTempWindowsResourceTable() : CTVKResourceTable(RT_TEMP_WINDOWS) {}

    // Every set once, by id: the table has no NAME to order by.
    TVKRESULT EnumResource(Connection &db, const INNER_ONLINE_USER_RESOURCE *user, bool detail,
                           const TVK_RESOURCE_LIST &scene, TVK_RESOURCE_LIST &out) override;
    void AddResource(Connection &db, const std::wstring &userId, const std::wstring &groupId, TVK_RESOURCE_PTR &res,
                     TVKRESULT &result) override;
    void DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                        std::wstring &group, TVK_RESOURCE_LIST *deleted) override;
    void GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                           const INNER_ONLINE_USER_RESOURCE *user) override;
    void GetBaseResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                         const INNER_ONLINE_USER_RESOURCE *user) override;
    void GetBaseSelectSql(std::string &sql) override;
};

} // namespace resdb
