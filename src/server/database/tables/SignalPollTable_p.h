// CSignalPoolResourceTable (type 6): signal-polling lists, a named sequence of
// signals a window shows in turn; the sequence is one XML column.
#pragma once

#include "TableCommon_p.h"

namespace resdb {

class CSignalPoolResourceTable : public CTVKResourceTable {
public:
    CSignalPoolResourceTable() : CTVKResourceTable(RT_SIGNALPOLL) {}

    void AddResource(Connection &db, const std::wstring &userId, const std::wstring &groupId, TVK_RESOURCE_PTR &res,
                     TVKRESULT &result) override;
    void ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group) override;
    void DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                        std::wstring &group, TVK_RESOURCE_LIST *deleted) override;
    void GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                           const INNER_ONLINE_USER_RESOURCE *user) override;
};

} // namespace resdb
