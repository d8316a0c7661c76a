// CSceneResourceTable (type 9): scenes, a named view with an image and a list
// of member resources and groups (RT_SCENE_WITH_RESOURCE). An operator who
// has entered scenes sees only their members (the core's scene filters).
#pragma once

#include "TableCommon_p.h"

namespace resdb {

class CSceneResourceTable : public CTVKResourceTable {
public:
    CSceneResourceTable() : CTVKResourceTable(RT_SCENE) {}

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

    // The members of a scene, each id once, in row order (header records).
    static void ReadSceneResources(Connection &db, const std::wstring &oid, TVK_RESOURCE_LIST &members);
    // Replaces the scene's member rows; a failing row throws (the caller's
    // savepoint takes the whole write back).
    static void SaveSceneResources(Connection &db, const std::wstring &oid, const TVK_RESOURCE_LIST &members);
};

} // namespace resdb
