// CWallMirrorResourceTable (type 8): wall mirrors, which replay zones of walls
// on multi-devices. One RT_WALLMIRROR row plus one WALL_MIRROR_ZONE row per
// zone; the mirror table has no group column.
#pragma once

#include "TableCommon_p.h"

namespace resdb {

class CWallMirrorResourceTable : public CTVKResourceTable {
public:
    CWallMirrorResourceTable() : CTVKResourceTable(RT_WALLMIRROR) {}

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

private:
    static void ReadZones(Connection &db, BASE_WALL_MIRROR_RESOURCE &m, std::list<MIRROR_TARGET> *zones);
    static void WriteZones(Connection &db, const WALL_MIRROR_RESOURCE &m);
    void Write(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, bool add);
};

} // namespace resdb
