// The text-style table (see TextStyleTable_p.h). An add never replaces a row:
// the table's key would silently swap a style of the same id and name.
#include "TextStyleTable_p.h"
#include "SignalTable_p.h"

namespace resdb {

using namespace tables;

void CSceneTextStyleTable::GetBaseSelectSql(std::string &sql) { sql = "SELECT *  FROM RT_TEXT_STYLE"; }

void CSceneTextStyleTable::GetBaseResource(Connection &, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                           const INNER_ONLINE_USER_RESOURCE *)
{
    auto s = std::make_shared<BASE_TEXT_STYLE_RESOURCE>();
    s->type = RT_TEXT_STYLE;
    ReadOidAndName(q, *s);
    s->style = q.getStringField(2);
    res = s;
}

void CSceneTextStyleTable::GetDetailResource(Connection &, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                             const INNER_ONLINE_USER_RESOURCE *)
{
    auto s = std::make_shared<TEXT_STYLE_RESOURCE>();
    s->type = RT_TEXT_STYLE;
    ReadOidAndName(q, *s);
    s->style = q.getStringField(2);
    ReadVDataStringMap(q.getStringField(3), s->extra);
    res = s;
}

void CSceneTextStyleTable::AddResource(Connection &db, const std::wstring &, const std::wstring &groupId,
                                       TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    result = kResultWrongRecord;
    auto s = std::dynamic_pointer_cast<TEXT_STYLE_RESOURCE>(res);
    if (!s)
        return;
    result = AtomicWrite(db, [&] {
        auto st = db.prepare(
            "INSERT OR ABORT INTO RT_TEXT_STYLE (OID, NAME, IMAGE, EXTRA, GROUPID) VALUES ( ?, ?, ?, ?, ?);");
        st.bind(1, s->oid);
        st.bind(2, s->name);
        st.bind(3, s->style);
        st.bind(4, WriteVDataStringMap(s->extra));
        st.bind(5, groupId);
        st.execDML();
    });
}

void CSceneTextStyleTable::UpdateResource(Connection &db, const std::wstring &, const std::wstring &groupId,
                                          TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    result = kResultWrongRecord;
    auto s = std::dynamic_pointer_cast<TEXT_STYLE_RESOURCE>(res);
    if (!s)
        return;
    // Rewrites the style's own row in the given group, or adds it.
    result = AtomicWrite(db, [&] {
        auto st =
            db.prepare("UPDATE OR ABORT RT_TEXT_STYLE SET NAME = ?, IMAGE = ?, EXTRA = ?, GROUPID = ? WHERE OID = ?;");
        st.bind(1, s->name);
        st.bind(2, s->style);
        st.bind(3, WriteVDataStringMap(s->extra));
        st.bind(4, groupId);
        st.bind(5, s->oid);
        if (st.execDML() > 0)
            return;
        auto ins = db.prepare(
            "INSERT OR ABORT INTO RT_TEXT_STYLE (OID, NAME, IMAGE, EXTRA, GROUPID) VALUES ( ?, ?, ?, ?, ?);");
        ins.bind(1, s->oid);
        ins.bind(2, s->name);
        ins.bind(3, s->style);
        ins.bind(4, WriteVDataStringMap(s->extra));
        ins.bind(5, groupId);
        ins.execDML();
    });
}

void CSceneTextStyleTable::ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group)
{
    result = kResultWrongRecord;
    auto s = std::dynamic_pointer_cast<TEXT_STYLE_RESOURCE>(res);
    if (!s)
        return;
    result = AtomicWrite(db, [&] {
        // An empty group keeps the stored one; the caller learns the group.
        if (group.empty())
            GetGroupId(db, s->oid, group);
        auto st =
            db.prepare("UPDATE OR ABORT RT_TEXT_STYLE SET NAME = ?, IMAGE = ?, EXTRA = ?, GROUPID = ? WHERE OID = ?;");
        st.bind(1, s->name);
        st.bind(2, s->style);
        st.bind(3, WriteVDataStringMap(s->extra));
        st.bind(4, group);
        st.bind(5, s->oid);
        if (st.execDML() == 0)
            throw MissingRow();
    });
}

void CSceneTextStyleTable::CopyResource(Connection &db, const std::wstring &, const std::wstring &groupId,
                                        TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    result = kResultWrongRecord;
    if (!res)
        return;
    result = CopyIntoGroup(db, res->oid, groupId, L"RT_TEXT_STYLE");
}

void CSceneTextStyleTable::DeleteResource(Connection &db, const std::wstring &, TVK_RESOURCE_PTR &res,
                                          TVKRESULT &result, std::wstring &group, TVK_RESOURCE_LIST *deleted)
{
    result = kResultFailed;
    if (!res)
        return;
    // By id only: a name shared with another style must not take that one along.
    result = DeleteRecordAtomically(*this, db, res, deleted, [&] {
        GetGroupId(db, res->oid, group);
        DeleteWhere(db, "DELETE FROM RT_TEXT_STYLE WHERE OID = ?;", res->oid);
        DeleteWhere(db, "DELETE FROM RESOURCE_COPY WHERE OID = ? AND TYPE = 'RT_TEXT_STYLE';", res->oid);
    });
}

} // namespace resdb
