// CWallResourceTable (type 7): a wall row plus its child lists (display
// units, processors with their boards, sending boxes, multi-device layouts,
// audio entries), written, read and deleted together.
#pragma once

#include "TableCommon_p.h"

namespace resdb {

class CWallResourceTable : public CTVKResourceTable {
public:
    CWallResourceTable() : CTVKResourceTable(RT_WALL) {}

    void ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group) override;
    void AddResource(Connection &db, const std::wstring &userId, const std::wstring &groupId, TVK_RESOURCE_PTR &res,
                     TVKRESULT &result) override;
    void DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                        std::wstring &group, TVK_RESOURCE_LIST *deleted) override;
    void GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                           const INNER_ONLINE_USER_RESOURCE *user) override;
    void GetBaseResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                         const INNER_ONLINE_USER_RESOURCE *user) override;
    void GetBaseSelectSql(std::string &sql) override;

private:
    static void ReadBrief(SqlStatement &q, BASE_WALL_RESOURCE &w);
    static void ReadChildren(Connection &db, WALL_RESOURCE &w);
    static void WriteChildren(Connection &db, const WALL_RESOURCE &w);
    static void DeleteChildren(Connection &db, const std::wstring &oid);
};

} // namespace resdb
