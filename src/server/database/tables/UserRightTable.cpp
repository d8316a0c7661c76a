// User rights on resources, groups and wall areas (see UserRightTable_p.h).
#include "UserRightTable_p.h"
#include "Engine_p.h"

namespace resdb {

using namespace tables;

namespace {

constexpr uint32_t kNoBound = 0xFFFFFFFFu;

void ReadIds(SqlStatement &q, RESOURCE_RIGHT &right)
{
    while (q.step())
        if (!q.fieldIsNull(0))
            right.oids.insert(q.getStringField(0));
}

} // namespace

TVKRESULT CUserRightTable::GetUserRight(Connection &db, const std::wstring &userId, int type,
                                        const std::wstring &groupId, USER_RIGHT_PTR &out)
{
    if (type == 0)
        return kResultOk;
    try {
        if (type == RT_GROUP) {
            auto right = std::make_shared<RESOURCE_RIGHT>();
            right->type = RT_GROUP;
            out = right;
            auto q = db.prepare(
                "SELECT USER_OPERABLE_GROUP.GROUPID FROM USER_OPERABLE_GROUP INNER JOIN RT_GROUP ON RT_GROUP.OID = "
                "USER_OPERABLE_GROUP.GROUPID WHERE USER_OPERABLE_GROUP.USERID = ? AND RT_GROUP.GROUPID = ? "
                "ORDER BY RT_GROUP.NAME_KEY;");
            q.bind(1, userId);
            q.bind(2, groupId);
            ReadIds(q, *right);
            return kResultOk;
        }
        if (type == RT_WALL) {
            auto right = std::make_shared<WALL_RIGHT>();
            right->type = RT_WALL;
            out = right;
            auto q = db.prepare(
                "SELECT WALLID, START_COLUMN, START_ROW, END_COLUMN, END_ROW FROM USER_WALL_RES WHERE USERID = ? "
                "ORDER BY rowid;");
            q.bind(1, userId);
            while (q.step()) {
                WALL_AREA a;
                a.wallid = q.getStringField(0);
                a.startcol = uint32_t(IntOr(q, 1, 0));
                a.startrow = uint32_t(IntOr(q, 2, 0));
                a.endcol = uint32_t(IntOr(q, 3, 0));
                a.endrow = uint32_t(IntOr(q, 4, 0));
                right->areas.push_back(a);
            }
            return kResultOk;
        }
        const std::string t = SafeTableName(type);
        if (t.empty())
            return MakeResult(kNotOpen);
        auto right = std::make_shared<RESOURCE_RIGHT>();
        right->type = type;
        out = right;
        const std::string groupTest = groupId.empty() ? std::string() : " AND " + t + ".GROUPID = ?";
        auto q = db.prepare("SELECT USER_OPERABLE_RES.RESOURCEID FROM USER_OPERABLE_RES INNER JOIN " + t + " ON " + t +
                            ".OID = USER_OPERABLE_RES.RESOURCEID WHERE USER_OPERABLE_RES.USERID = ?" + groupTest +
                            " ORDER BY " + t + (HasNameKey(t) ? ".NAME_KEY;" : ".NAME COLLATE StrCmpLogical;"));
        q.bind(1, userId);
        if (!groupId.empty())
            q.bind(2, groupId);
        ReadIds(q, *right);
        // Groups granted as resources of the type.
        const std::string groupTest2 = groupId.empty() ? std::string() : " AND RT_GROUP.GROUPID = ?";
        auto g = db.prepare(
            "SELECT USER_OPERABLE_RES.RESOURCEID FROM USER_OPERABLE_RES INNER JOIN RT_GROUP ON RT_GROUP.OID = "
            "USER_OPERABLE_RES.RESOURCEID WHERE USER_OPERABLE_RES.USERID = ?" +
            groupTest2 + " ORDER BY RT_GROUP.NAME_KEY;");
        g.bind(1, userId);
        if (!groupId.empty())
            g.bind(2, groupId);
        ReadIds(g, *right);
        return kResultOk;
    } catch (const std::exception &e) {
        DebugOutput(e.what());
        return kResultFailed;
    }
}

TVKRESULT CUserRightTable::SetUserRight(Connection &db, const std::wstring &userId, const USER_RIGHT_LIST &grant,
                                        const USER_RIGHT_LIST &revoke)
{
    const USER_RIGHT_PTR &first = !grant.empty() ? grant.front() : (!revoke.empty() ? revoke.front() : nullptr);
    if (!first || first->type == 0)
        return kResultOk;
    const int type = first->type;
    auto idsOf = [](const USER_RIGHT_PTR &r) -> const std::set<std::wstring> * {
        auto *rr = dynamic_cast<const RESOURCE_RIGHT *>(r.get());
        return rr ? &rr->oids : nullptr;
    };
    std::string typeName;
    if (type != RT_GROUP && type != RT_WALL) {
        typeName = SafeTableName(type);
        if (typeName.empty())
            return MakeResult(kNotOpen);
    }
    return AtomicWrite(db, [&] {
        if (type == RT_GROUP) {
            auto add = db.prepare("REPLACE INTO USER_OPERABLE_GROUP (USERID, GROUPID) VALUES ( ?, ? );");
            for (const auto &r : grant)
                if (auto *ids = idsOf(r))
                    for (const auto &id : *ids) {
                        add.reset();
                        add.bind(1, userId);
                        add.bind(2, id);
                        add.execDML();
                    }
            auto del = db.prepare("DELETE FROM USER_OPERABLE_GROUP WHERE USERID = ? AND GROUPID = ?;");
            for (const auto &r : revoke)
                if (auto *ids = idsOf(r))
                    for (const auto &id : *ids) {
                        del.reset();
                        del.bind(1, userId);
                        del.bind(2, id);
                        del.execDML();
                    }
        } else if (type == RT_WALL) {
            if (grant.empty())
                return;
            DeleteWhere(db, "DELETE FROM USER_WALL_RES WHERE USERID = ?;", userId);
            auto add = db.prepare(
                "INSERT OR REPLACE INTO USER_WALL_RES (USERID, WALLID, START_COLUMN, START_ROW, END_COLUMN, END_ROW) "
                "VALUES ( ?, ?, ?, ?, ?, ? );");
            for (const auto &r : grant) {
                auto *w = dynamic_cast<const WALL_RIGHT *>(r.get());
                if (!w)
                    continue;
                for (const auto &a : w->areas) {
                    if (a.startcol == kNoBound || a.startrow == kNoBound || a.endcol == kNoBound ||
                        a.endrow == kNoBound)
                        continue;
                    add.reset();
                    add.bind(1, userId);
                    add.bind(2, a.wallid);
                    add.bind(3, AsInt(a.startcol));
                    add.bind(4, AsInt(a.startrow));
                    add.bind(5, AsInt(a.endcol));
                    add.bind(6, AsInt(a.endrow));
                    add.execDML();
                }
            }
        } else {
            const std::wstring wname = fromUtf8(typeName);
            auto add =
                db.prepare("REPLACE INTO USER_OPERABLE_RES (USERID, RESOURCEID, RESOURCETYPE) VALUES ( ?, ?, ?);");
            for (const auto &r : grant)
                if (auto *ids = idsOf(r))
                    for (const auto &id : *ids) {
                        add.reset();
                        add.bind(1, userId);
                        add.bind(2, id);
                        add.bind(3, wname);
                        add.execDML();
                    }
            auto del = db.prepare("DELETE FROM USER_OPERABLE_RES WHERE USERID = ? AND RESOURCEID = ?;");
            for (const auto &r : revoke)
                if (auto *ids = idsOf(r))
                    for (const auto &id : *ids) {
                        del.reset();
                        del.bind(1, userId);
                        del.bind(2, id);
                        del.execDML();
                    }
        }
    });
}

USER_RIGHT_PTR CUserRightTable::MakeResourceRight(int type, std::set<std::wstring> ids)
{
    auto r = std::make_shared<RESOURCE_RIGHT>();
    r->type = type;
    r->oids = std::move(ids);
    return r;
}

// Used inside a table's own write: a failure throws, so the write rolls back.
void CUserRightTable::Grant(Connection &db, const std::wstring &userId, int type, std::set<std::wstring> ids)
{
    if (ids.empty())
        return;
    CUserRightTable t;
    TVKRESULT r = t.SetUserRight(db, userId, {MakeResourceRight(type, std::move(ids))}, {});
    if (!Succeeded(r))
        throw std::runtime_error("granting a right failed");
}

void CUserRightTable::Revoke(Connection &db, const std::wstring &userId, int type, std::set<std::wstring> ids)
{
    if (ids.empty())
        return;
    CUserRightTable t;
    TVKRESULT r = t.SetUserRight(db, userId, {}, {MakeResourceRight(type, std::move(ids))});
    if (!Succeeded(r))
        throw std::runtime_error("withdrawing a right failed");
}

// The rights exports reach the table through these.
TVKRESULT GetUserRights(Connection &db, const std::wstring &userId, int kind, const std::wstring &groupId,
                        USER_RIGHT_PTR &out)
{
    CUserRightTable table;
    return table.GetUserRight(db, userId, kind, groupId, out);
}

TVKRESULT SetUserRights(Connection &db, const std::wstring &userId, const std::list<USER_RIGHT_PTR> &grant,
                        const std::list<USER_RIGHT_PTR> &revoke)
{
    CUserRightTable table;
    return table.SetUserRight(db, userId, grant, revoke);
}

} // namespace resdb
