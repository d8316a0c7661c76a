// The outside resource server table (see ResourceServerTable_p.h).
#include "ResourceServerTable_p.h"

namespace resdb {

using namespace tables;

// Stores outside resource servers, one row each, with the extra values packed into the single
// EXTRA column. The base select delivers just three columns, while the detail read takes a fourth,
// so GetDetailResource cannot run on a row from this select. Add and modify accept only the full
// V3RD_RESOURCE_SERVER record and write inside AtomicWrite; deleting is left to the base class.
void C3RdResourceServerTable::GetBaseSelectSql(std::string &sql)
{
    sql = "SELECT OID, NAME, MODEL FROM RT_3RDRESOURCESERVER";
}

void C3RdResourceServerTable::GetBaseResource(Connection &, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                              const INNER_ONLINE_USER_RESOURCE *)
{
    auto s = std::make_shared<BASE_3RD_RESOURCE_SERVER>();
    s->type = RT_3RDRESOURCESERVER;
    ReadOidAndName(q, *s);
    s->model = q.getStringField(2);
    res = s;
}

void C3RdResourceServerTable::GetDetailResource(Connection &, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                                const INNER_ONLINE_USER_RESOURCE *)
{
    auto s = std::make_shared<V3RD_RESOURCE_SERVER>();
    s->type = RT_3RDRESOURCESERVER;
    ReadOidAndName(q, *s);
    s->model = q.getStringField(2);
    ReadVDataStringMap(q.getStringField(3), s->extra);
    res = s;
}

void C3RdResourceServerTable::AddResource(Connection &db, const std::wstring &, const std::wstring &groupId,
                                          TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    // Stands when the cast fails, for a null pointer as for a record of another type.
    result = kResultWrongRecord;
    auto s = std::dynamic_pointer_cast<V3RD_RESOURCE_SERVER>(res);
    if (!s)
        return;
    result = AtomicWrite(db, [&] {
        // OR ABORT: the key (OID, GROUPID) must not let a second add replace a row.
        auto st = db.prepare(
            "INSERT OR ABORT INTO RT_3RDRESOURCESERVER (OID, NAME, MODEL, EXTRA, GROUPID) VALUES ( ?, ?, ?, ?, ?);");
        st.bind(1, s->oid);
        st.bind(2, s->name);
        st.bind(3, s->model);
        st.bind(4, WriteVDataStringMap(s->extra));
        st.bind(5, groupId);
        st.execDML();
    });
}

void C3RdResourceServerTable::ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                                             std::wstring &group)
{
    result = kResultWrongRecord;
    auto s = std::dynamic_pointer_cast<V3RD_RESOURCE_SERVER>(res);
    if (!s)
        return;
    result = AtomicWrite(db, [&] {
        // The update leaves GROUPID alone; the stored group is only reported to the caller.
        GetGroupId(db, s->oid, group);
        // Matches by OID alone, so an id filed in two groups has both rows changed.
        auto st = db.prepare("UPDATE RT_3RDRESOURCESERVER SET NAME = ?, MODEL = ?, EXTRA = ? WHERE OID = ?;");
        st.bind(1, s->name);
        st.bind(2, s->model);
        st.bind(3, WriteVDataStringMap(s->extra));
        st.bind(4, s->oid);
        // An unknown id changes no row and raises no SQL error, so the count is what tells the
        // failure.
        if (st.execDML() == 0)
            throw MissingRow();
    });
}

} // namespace resdb
