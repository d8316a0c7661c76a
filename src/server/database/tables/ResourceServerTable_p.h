// C3RdResourceServerTable (type 0x9001): resource servers of outside systems,
// a model name and a map of extra values; listed among the groups of the
// group they sit in.
#pragma once

#include "TableCommon_p.h"

namespace resdb {

class C3RdResourceServerTable : public CTVKResourceTable {
public:
    C3RdResourceServerTable() : CTVKResourceTable(RT_3RDRESOURCESERVER) {}

    void AddResource(Connection &db, const std::wstring &userId, const std::wstring &groupId, TVK_RESOURCE_PTR &res,
                     TVKRESULT &result) override;
    void ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group) override;
    void GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                           const INNER_ONLINE_USER_RESOURCE *user) override;
    void GetBaseResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                         const INNER_ONLINE_USER_RESOURCE *user) override;
    void GetBaseSelectSql(std::string &sql) override;
};

} // namespace resdb
