// The user table (see UserTable_p.h).
#include "UserTable_p.h"

#include <plexa_os/Secrets.h>

namespace resdb {

using namespace tables;

namespace {

bool IsAdminRecord(const TVK_RESOURCE &r)
{
    if (!r.oid.empty())
        return IsAdminId(r.oid);
    return iequals(r.name, L"admin");
}

} // namespace

std::string CUserResourceTable::StoredPassword(const std::wstring &password)
{
    // Text from a request is always a password, even when it looks like a
    // stored hash: storing it as it is would let a client plant a hash of its
    // choosing, and lock out an operator whose password has that form.
    return plexa::os::HashPassword(toUtf8(password));
}

void CUserResourceTable::GetBaseSelectSql(std::string &sql) { sql = "SELECT * FROM RT_USER"; }

void CUserResourceTable::ReadUserRow(SqlStatement &q, BASE_USER_RESOURCE &u)
{
    u.type = RT_USER;
    ReadOidAndName(q, u);
    u.priority = uint32_t(IntOr(q, 3, 0));
    u.allowrepeat = ReadFlag(q.getStringField(4));
    ReadVDataStringSet(q.getStringField(5), u.permission);
    ReadVDataStringMap(q.getStringField(6), u.extra);
    u.walloption = IntOr(q, 8, 0);
    u.signaloption = IntOr(q, 9, 0);
    u.modeoption = IntOr(q, 10, 0);
    u.planoption = IntOr(q, 11, 0);
    u.mdeviceoption = IntOr(q, 12, 0);
    const int uintCol = q.fieldIndex("UINTID");
    if (uintCol >= 0)
        u.kvmID = uint32_t(IntOr(q, uintCol, 0));
}

void CUserResourceTable::GetBaseResource(Connection &, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                         const INNER_ONLINE_USER_RESOURCE *)
{
    auto u = std::make_shared<BASE_USER_RESOURCE>();
    ReadUserRow(q, *u);
    res = u;
}

void CUserResourceTable::GetDetailResource(Connection &, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                           const INNER_ONLINE_USER_RESOURCE *)
{
    auto u = std::make_shared<USER_RESOURCE>();
    ReadUserRow(q, *u);
    u->password = q.getStringField(2);
    res = u;
}

void CUserResourceTable::ClearRights(Connection &db, const std::wstring &userId, int type)
{
    auto st = db.prepare("DELETE FROM USER_OPERABLE_RES WHERE USERID = ? AND RESOURCETYPE = ?;");
    st.bind(1, userId);
    st.bind(2, std::wstring(ResourceType2Str(type)));
    st.execDML();
    if (type == RT_MODE || type == RT_PLAN) {
        auto del = db.prepare(
            "DELETE FROM USER_OPERABLE_GROUP WHERE USERID = ? AND GROUPID IN (SELECT OID FROM RT_GROUP WHERE LEAF = "
            "?);");
        del.bind(1, userId);
        del.bind(2, std::wstring(ResourceType2Str(type)));
        del.execDML();
    }
    if (type == RT_WALL)
        DeleteWhere(db, "DELETE FROM USER_WALL_RES WHERE USERID = ?;", userId);
}

void CUserResourceTable::ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group)
{
    result = kResultWrongRecord;
    auto u = std::dynamic_pointer_cast<USER_RESOURCE>(res);
    if (!u)
        return;
    const bool admin = IsAdminId(u->oid);
    result = AtomicWrite(db, [&] {
        GetGroupId(db, u->oid, group);
        // An empty password keeps the stored one.
        std::string sql = "UPDATE RT_USER SET NAME = ?, PRIORITY = ?, ALLOWREPEAT = ?, PERMISSIONS = ?, EXTRA = ?, "
                          "GROUPID = ?, WALLOPTION = ?, SIGNALOPTION = ?, MODEOPTION = ?, PLANOPTION = ?, "
                          "MDEVICEOPTION = ?";
        if (!u->password.empty())
            sql += ", PASSWORD = ?";
        auto st = db.prepare(sql + " WHERE OID = ?;");
        int p = 1;
        st.bind(p++, u->name);
        st.bind(p++, admin ? -1 : AsInt(u->priority));
        st.bind(p++, FlagText(u->allowrepeat));
        st.bind(p++, WriteVDataStringSet(u->permission));
        st.bind(p++, WriteVDataStringMap(u->extra));
        st.bind(p++, group);
        // The administrator keeps full access whatever a record asks.
        st.bind(p++, admin ? 0 : u->walloption);
        st.bind(p++, admin ? 0 : u->signaloption);
        st.bind(p++, admin ? 0 : u->modeoption);
        st.bind(p++, admin ? 0 : u->planoption);
        st.bind(p++, admin ? 0 : u->mdeviceoption);
        if (!u->password.empty())
            st.bind(p++, StoredPassword(u->password));
        st.bind(p++, u->oid);
        if (st.execDML() == 0)
            throw MissingRow();
        const std::pair<int32_t, int> options[] = {{u->walloption, RT_WALL},
                                                   {u->signaloption, RT_SIGNAL},
                                                   {u->modeoption, RT_MODE},
                                                   {u->planoption, RT_PLAN},
                                                   {u->mdeviceoption, RT_MDEVICE}};
        for (const auto &[option, type] : options)
            if (option == 0 || option == 2)
                ClearRights(db, u->oid, type);
    });
}

void CUserResourceTable::AddResource(Connection &db, const std::wstring &, const std::wstring &groupId,
                                     TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    result = kResultWrongRecord;
    auto u = std::dynamic_pointer_cast<USER_RESOURCE>(res);
    if (!u)
        return;
    uint32_t uintId = 0;
    result = AtomicWrite(db, [&] {
        uintId = TakeUintId(*this, db, u->kvmID);
        auto st = db.prepare(
            "INSERT INTO RT_USER (OID, NAME, PASSWORD, PRIORITY, ALLOWREPEAT, PERMISSIONS, EXTRA, GROUPID, "
            "WALLOPTION, SIGNALOPTION, MODEOPTION, PLANOPTION, MDEVICEOPTION, UINTID) VALUES ( ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?, ?, ?, ? );");
        st.bind(1, u->oid);
        st.bind(2, u->name);
        st.bind(3, StoredPassword(u->password));
        st.bind(4, IsAdminId(u->oid) ? -1 : AsInt(u->priority));
        st.bind(5, FlagText(u->allowrepeat));
        st.bind(6, WriteVDataStringSet(u->permission));
        st.bind(7, WriteVDataStringMap(u->extra));
        st.bind(8, groupId);
        st.bind(9, u->walloption);
        st.bind(10, u->signaloption);
        st.bind(11, u->modeoption);
        st.bind(12, u->planoption);
        st.bind(13, u->mdeviceoption);
        st.bind(14, int64_t(uintId));
        st.execDML();
    });
    if (Succeeded(result))
        u->kvmID = uintId;
}

void CUserResourceTable::DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res,
                                        TVKRESULT &result, std::wstring &group, TVK_RESOURCE_LIST *deleted)
{
    result = kResultFailed;
    if (!res)
        return;
    if (IsAdminRecord(*res)) {
        result = MakeResult(kDefaultResource);
        return;
    }
    result = AtomicWrite(db, [&] {
        // By id only; a record without one names its user by NAME, which is
        // unique, so it is looked up and deleted by that user's id.
        std::wstring oid = res->oid;
        if (oid.empty()) {
            auto q = db.prepare("SELECT OID FROM RT_USER WHERE NAME = ?;");
            q.bind(1, res->name);
            if (!q.step())
                throw MissingRow();
            oid = q.getStringField(0);
            if (IsAdminId(oid))
                throw MissingRow();
        }
        DeleteWhere(db, "DELETE FROM USER_OPERABLE_RES WHERE USERID = ?;", oid);
        DeleteWhere(db, "DELETE FROM USER_WALL_RES WHERE USERID = ?;", oid);
        DeleteWhere(db, "DELETE FROM USER_OPERABLE_GROUP WHERE USERID = ?;", oid);
        auto rec = std::make_shared<TVK_RESOURCE>(*res);
        rec->oid = oid;
        TVK_RESOURCE_PTR ptr = rec;
        TVKRESULT r = kResultFailed;
        CTVKResourceTable::DeleteResource(db, userId, ptr, r, group, deleted);
        if (!Succeeded(r))
            throw std::runtime_error("user delete failed");
    });
}

} // namespace resdb
