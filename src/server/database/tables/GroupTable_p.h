// CGroupResourceTable (type 1): the tree of groups every resource hangs in.
// Writes group rows and the acting user's rights on new groups, deletes a
// group with everything below it (sub-groups, their members and the members'
// ports, copies, scene memberships and rights), and refuses moves that would
// make a group its own descendant. Walks over the tree end on stored cycles.
#pragma once

#include "TableCommon_p.h"

namespace resdb {

class CGroupResourceTable : public CTVKResourceTable {
public:
    CGroupResourceTable() : CTVKResourceTable(RT_GROUP) {}

    void ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &oldGroup) override;
    void AddResource(Connection &db, const std::wstring &userId, const std::wstring &groupId, TVK_RESOURCE_PTR &res,
                     TVKRESULT &result) override;
    void UpdateResource(Connection &db, const std::wstring &userId, const std::wstring &groupId, TVK_RESOURCE_PTR &res,
                        TVKRESULT &result) override;
    void ReplaceResource(Connection &db, const std::wstring &parentGroup, TVK_RESOURCE_PTR &res,
                         TVKRESULT &result) override;
    void DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                        std::wstring &group, TVK_RESOURCE_LIST *deleted) override;
    void DelSignalOfGroup(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                          std::wstring &group, TVK_RESOURCE_LIST *deleted) override;
    void MoveResource(Connection &db, const std::wstring &newGroup, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                      std::wstring &oldGroup) override;

    void GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                           const INNER_ONLINE_USER_RESOURCE *user) override;
    void GetBaseResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                         const INNER_ONLINE_USER_RESOURCE *user) override;
    void GetBaseSelectSql(std::string &sql) override;

    // Every group below the given ones, level by level; each group once, so a
    // stored cycle ends the walk.
    static std::vector<std::wstring> CollectSubGroups(Connection &db, const std::vector<std::wstring> &roots);
    // 0 when newParent may hold moved; kGroupMoveRefused when it is moved
    // itself, lies below it, or has no row.
    static uint32_t CheckMoveTarget(Connection &db, const std::wstring &newParent, const std::wstring &moved);

    // Deletes every member of the groups through the member type's own table
    // (so each member's sub-rows go too) and the members' side rows; appends
    // them to deleted when given. Throws on failure.
    static void DeleteGroupMembers(Connection &db, const std::wstring &userId, const std::vector<std::wstring> &groups,
                                   TVK_RESOURCE_LIST *deleted);

private:
    enum class Write { Insert, Replace, ReplaceNoRights };
    void WriteGroup(Connection &db, const std::wstring &userId, const std::wstring &parent, TVK_RESOURCE_PTR &res,
                    TVKRESULT &result, Write how);
};

} // namespace resdb
