// The group table (see GroupTable_p.h).
#include "GroupTable_p.h"
#include "UserRightTable_p.h"

#include <unordered_set>

namespace resdb {

using namespace tables;

namespace {

constexpr size_t kIdsPerStatement = CTVKResourceTable::kMaxParams;

// Side rows of deleted resources and groups: ports, copies, scene
// memberships and every user's rights on them.
void DeleteSideRows(Connection &db, const std::vector<std::wstring> &ids, bool groups)
{
    struct Side {
        const char *head;
        const char *column;
    };
    static const Side kMembers[] = {
        {"DELETE FROM INPORT WHERE", "OID"},
        {"DELETE FROM OUTPORT WHERE", "OID"},
        {"DELETE FROM RESOURCE_COPY WHERE", "OID"},
        {"DELETE FROM RT_SCENE_WITH_RESOURCE WHERE", "RES_ID"},
        {"DELETE FROM USER_OPERABLE_RES WHERE", "RESOURCEID"},
        {"DELETE FROM SIGNAL_PARAM_FILE WHERE", "SIGNAL_ID"},
    };
    static const Side kGroups[] = {
        {"DELETE FROM RESOURCE_COPY WHERE", "GROUPID"},
        {"DELETE FROM RT_SCENE_WITH_RESOURCE WHERE", "RES_ID"},
        {"DELETE FROM USER_OPERABLE_RES WHERE", "RESOURCEID"},
        {"DELETE FROM USER_OPERABLE_GROUP WHERE", "GROUPID"},
    };
    if (groups) {
        for (const Side &s : kGroups)
            ForEachIdBatch(db, s.head, s.column, ids, kIdsPerStatement, {});
    } else {
        for (const Side &s : kMembers)
            ForEachIdBatch(db, s.head, s.column, ids, kIdsPerStatement, {});
    }
}

// LEAF and parent of one group; empty leaf and the group root when it has no row.
void GetLeafAndParent(Connection &db, const std::wstring &oid, std::wstring &leaf, std::wstring &parent)
{
    leaf.clear();
    parent = L"RT_GROUP.ROOT.ID";
    auto q = db.prepare("SELECT LEAF, GROUPID FROM RT_GROUP WHERE OID = ?;");
    q.bind(1, oid);
    if (q.step()) {
        leaf = q.getStringField(0);
        parent = q.getStringField(1, L"RT_GROUP.ROOT.ID");
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Row readers
// ---------------------------------------------------------------------------

void CGroupResourceTable::GetDetailResource(Connection &, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                            const INNER_ONLINE_USER_RESOURCE *)
{
    auto g = std::make_shared<GROUP_RESOURCE>();
    g->type = RT_GROUP;
    ReadOidAndName(q, *g);
    g->leaf = Str2ResourceType(q.getStringField(2).c_str());
    res = g;
}

void CGroupResourceTable::GetBaseResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                          const INNER_ONLINE_USER_RESOURCE *user)
{
    GetDetailResource(db, q, res, user);
}

void CGroupResourceTable::GetBaseSelectSql(std::string &sql) { sql = "SELECT * FROM RT_GROUP"; }

// ---------------------------------------------------------------------------
// Writes
// ---------------------------------------------------------------------------

void CGroupResourceTable::WriteGroup(Connection &db, const std::wstring &userId, const std::wstring &parent,
                                     TVK_RESOURCE_PTR &res, TVKRESULT &result, Write how)
{
    result = kResultWrongRecord;
    if (!res)
        return;
    // A plain record of type 1 becomes a group holding what its parent holds;
    // the caller's record stays as it is.
    std::shared_ptr<GROUP_RESOURCE> group = std::dynamic_pointer_cast<GROUP_RESOURCE>(res);
    if (!group) {
        if (res->type != RT_GROUP)
            return;
        group = std::make_shared<GROUP_RESOURCE>();
        group->oid = res->oid;
        group->name = res->name;
        group->leaf = QueryLeafResType(db, parent);
        if (group->leaf <= 0)
            return; // no such parent, or one that could not be read
    }
    const std::string leafName = SafeTableName(group->leaf);
    if (leafName.empty())
        return;
    result = AtomicWrite(db, [&] {
        auto st =
            db.prepare(how == Write::Insert ? "INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES (?, ?, ?, ?);"
                                            : "REPLACE INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES (?, ?, ?, ?);");
        st.bind(1, group->oid);
        st.bind(2, group->name);
        st.bind(3, leafName);
        st.bind(4, parent);
        st.execDML();
        if (how != Write::ReplaceNoRights && !IsAdminId(userId)) {
            CUserRightTable::Grant(db, userId, RT_GROUP, {group->oid});
            // A wall right replaces the user's wall areas: a group under the
            // wall tree gets the group right only, so those areas survive.
            if (group->leaf != RT_WALL && group->leaf != RT_GROUP)
                CUserRightTable::Grant(db, userId, group->leaf, {group->oid});
        }
    });
}

void CGroupResourceTable::AddResource(Connection &db, const std::wstring &userId, const std::wstring &groupId,
                                      TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    WriteGroup(db, userId, groupId, res, result, Write::Insert);
}

void CGroupResourceTable::UpdateResource(Connection &db, const std::wstring &userId, const std::wstring &groupId,
                                         TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    // An update changes its own row only: a REPLACE would silently remove
    // another group holding the same name in the same parent.
    result = kResultWrongRecord;
    if (!res)
        return;
    bool exists = false;
    {
        auto q = db.prepare("SELECT 1 FROM RT_GROUP WHERE OID = ?;");
        q.bind(1, res->oid);
        exists = q.step();
    }
    if (!exists) {
        WriteGroup(db, userId, groupId, res, result, Write::Insert);
        return;
    }
    auto group = std::dynamic_pointer_cast<GROUP_RESOURCE>(res);
    if (!group && res->type != RT_GROUP)
        return;
    result = AtomicWrite(db, [&] {
        std::string sql = "UPDATE RT_GROUP SET NAME = ?, GROUPID = ?";
        if (group)
            sql += ", LEAF = ?";
        auto st = db.prepare(sql + " WHERE OID = ?;");
        st.bind(1, res->name);
        st.bind(2, groupId);
        int p = 3;
        if (group) {
            const std::string leafName = SafeTableName(group->leaf);
            if (leafName.empty())
                throw MissingRow();
            st.bind(p++, leafName);
        }
        st.bind(p, res->oid);
        st.execDML();
    });
}

void CGroupResourceTable::ReplaceResource(Connection &db, const std::wstring &parentGroup, TVK_RESOURCE_PTR &res,
                                          TVKRESULT &result)
{
    WriteGroup(db, {}, parentGroup, res, result, Write::ReplaceNoRights);
}

void CGroupResourceTable::ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                                         std::wstring &oldGroup)
{
    result = kResultWrongRecord;
    if (!res || res->type != RT_GROUP)
        return;
    result = AtomicWrite(db, [&] {
        GetGroupId(db, res->oid, oldGroup);
        auto st = db.prepare("UPDATE RT_GROUP SET NAME = ? WHERE OID = ?;");
        st.bind(1, res->name);
        st.bind(2, res->oid);
        if (st.execDML() == 0)
            throw MissingRow();
    });
}

// ---------------------------------------------------------------------------
// Deletes
// ---------------------------------------------------------------------------

std::vector<std::wstring> CGroupResourceTable::CollectSubGroups(Connection &db, const std::vector<std::wstring> &roots)
{
    std::vector<std::wstring> out;
    std::unordered_set<std::wstring> seen(roots.begin(), roots.end());
    std::vector<std::wstring> level = roots;
    while (!level.empty()) {
        std::vector<std::wstring> next;
        ForEachIdBatch(db, "SELECT OID FROM RT_GROUP WHERE", "GROUPID", level, kIdsPerStatement, [&](SqlStatement &q) {
            if (q.fieldIsNull(0))
                return;
            std::wstring id = q.getStringField(0);
            if (seen.insert(id).second) {
                out.push_back(id);
                next.push_back(std::move(id));
            }
        });
        level = std::move(next);
    }
    return out;
}

void CGroupResourceTable::DeleteGroupMembers(Connection &db, const std::wstring &userId,
                                             const std::vector<std::wstring> &groups, TVK_RESOURCE_LIST *deleted)
{
    if (groups.empty())
        return;
    // Each group's own LEAF names its members' table: sub-groups are asked too.
    std::map<int, std::vector<std::wstring>> byLeaf;
    ForEachIdBatch(db, "SELECT OID, LEAF FROM RT_GROUP WHERE", "OID", groups, kIdsPerStatement, [&](SqlStatement &q) {
        int leaf = Str2ResourceType(q.getStringField(1).c_str());
        if (!SafeTableName(leaf).empty() && leaf != RT_GROUP)
            byLeaf[leaf].push_back(q.getStringField(0));
    });
    for (auto &[leaf, groupIds] : byLeaf) {
        const std::string table = SafeTableName(leaf);
        struct Member {
            std::wstring oid, name, group;
        };
        std::vector<Member> members;
        ForEachIdBatch(db, "SELECT OID, NAME, GROUPID FROM " + table + " WHERE", "GROUPID", groupIds, kIdsPerStatement,
                       [&](SqlStatement &q) {
                           members.push_back({q.getStringField(0), q.getStringField(1), q.getStringField(2)});
                       });
        CTVKResourceTable *memberTable = TableFor(leaf);
        std::vector<std::wstring> ids;
        for (auto &m : members) {
            if (m.oid.empty())
                continue;
            // The member's own table deletes it with its sub-rows (windows,
            // boards, positions ...); a refusal fails the whole group delete.
            auto rec = std::make_shared<TVK_RESOURCE>();
            rec->oid = m.oid;
            rec->name = m.name;
            rec->type = leaf;
            TVK_RESOURCE_PTR ptr = rec;
            TVKRESULT r = kResultFailed;
            std::wstring g = m.group;
            memberTable->DeleteResource(db, userId, ptr, r, g, nullptr);
            if (!Succeeded(r))
                throw std::runtime_error("deleting a member of the group failed");
            ids.push_back(m.oid);
            if (deleted) {
                auto d = std::make_shared<TVK_RESOURCE>();
                d->oid = m.oid;
                d->name = m.name;
                d->type = leaf;
                deleted->push_back(d);
            }
        }
        // Rows without an id have no table-specific rows; they go in bulk.
        ForEachIdBatch(db, "DELETE FROM " + table + " WHERE", "GROUPID", groupIds, kIdsPerStatement, {});
        // Every user's rights on the members go with them (not only the
        // acting user's): a right on a missing resource is never useful.
        DeleteSideRows(db, ids, false);
    }
}

void CGroupResourceTable::DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res,
                                         TVKRESULT &result, std::wstring &group, TVK_RESOURCE_LIST *deleted)
{
    result = kResultFailed;
    if (!res)
        return;
    if (res->oid.empty()) {
        result = kResultOk;
        return;
    }
    TVK_RESOURCE_LIST collected;
    result = AtomicWrite(db, [&] {
        std::wstring leaf;
        GetLeafAndParent(db, res->oid, leaf, group);
        {
            auto q = db.prepare("SELECT 1 FROM RT_GROUP WHERE OID = ?;");
            q.bind(1, res->oid);
            if (!q.step())
                throw MissingRow();
        }
        std::vector<std::wstring> all = CollectSubGroups(db, {res->oid});
        all.push_back(res->oid);
        DeleteGroupMembers(db, userId, all, deleted ? &collected : nullptr);
        ForEachIdBatch(db, "DELETE FROM RT_GROUP WHERE", "OID", all, kIdsPerStatement, {});
        DeleteSideRows(db, all, true);
    });
    if (deleted && Succeeded(result))
        deleted->splice(deleted->end(), collected);
}

void CGroupResourceTable::DelSignalOfGroup(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res,
                                           TVKRESULT &result, std::wstring &group, TVK_RESOURCE_LIST *deleted)
{
    result = kResultFailed;
    if (!res)
        return;
    if (res->oid.empty()) {
        result = kResultOk;
        return;
    }
    TVK_RESOURCE_LIST collected;
    result = AtomicWrite(db, [&] {
        std::wstring leaf;
        GetLeafAndParent(db, res->oid, leaf, group);
        DeleteGroupMembers(db, userId, {res->oid}, deleted ? &collected : nullptr);
        DeleteWhere(db, "DELETE FROM RESOURCE_COPY WHERE GROUPID = ?;", res->oid);
    });
    if (deleted && Succeeded(result))
        deleted->splice(deleted->end(), collected);
}

// ---------------------------------------------------------------------------
// Moves
// ---------------------------------------------------------------------------

uint32_t CGroupResourceTable::CheckMoveTarget(Connection &db, const std::wstring &newParent, const std::wstring &moved)
{
    std::unordered_set<std::wstring> seen;
    std::wstring target = newParent;
    while (true) {
        if (iequals(target, moved))
            return kGroupMoveRefused;
        if (!seen.insert(target).second)
            return kGroupMoveRefused; // a stored cycle: refuse rather than loop
        auto q = db.prepare("SELECT GROUPID FROM RT_GROUP WHERE OID = ?;");
        q.bind(1, target);
        if (!q.step())
            return kGroupMoveRefused; // the target line leads to a group that does not exist
        std::wstring parent = q.getStringField(0);
        if (parent.empty())
            return kOk;
        target = parent;
    }
}

void CGroupResourceTable::MoveResource(Connection &db, const std::wstring &newGroup, TVK_RESOURCE_PTR &res,
                                       TVKRESULT &result, std::wstring &oldGroup)
{
    result = kResultFailed;
    if (!res)
        return;
    try {
        uint32_t status = CheckMoveTarget(db, newGroup, res->oid);
        if (status != kOk) {
            result = MakeResult(status);
            return;
        }
    } catch (const CppSQLite3Exception &e) {
        result = MapConstraintError(e.what());
        return;
    }
    CTVKResourceTable::MoveResource(db, newGroup, res, result, oldGroup);
}

} // namespace resdb
