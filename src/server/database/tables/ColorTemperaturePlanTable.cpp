// The colour-temperature plan table (see ColorTemperaturePlanTable_p.h).
// Adding a (plan, box) row that exists rewrites that one row: the row is the
// box's setting, not a second resource.
#include "ColorTemperaturePlanTable_p.h"

namespace resdb {

using namespace tables;

void CSendBoxColorTempraturePlanTable::GetBaseSelectSql(std::string &sql)
{
    sql = "SELECT * FROM RT_SENDBOXCOLORTEMPRATURE";
}

void CSendBoxColorTempraturePlanTable::GetDetailResource(Connection &, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                                         const INNER_ONLINE_USER_RESOURCE *)
{
    auto p = std::make_shared<LED_COLORTEMPERATUE_PLAN>();
    p->type = typeCode();
    p->oid = q.getStringField(0);
    p->targetOid = q.getStringField(1);
    p->color_r = uint32_t(IntOr(q, 2, 0));
    p->color_g = uint32_t(IntOr(q, 3, 0));
    p->color_b = uint32_t(IntOr(q, 4, 0));
    res = p;
}

void CSendBoxColorTempraturePlanTable::GetDetailResourceByOid(Connection &db, SqlStatement &q, const std::wstring &oid,
                                                              TVK_RESOURCE_PTR &res,
                                                              const INNER_ONLINE_USER_RESOURCE *user)
{
    GetDetailResource(db, q, res, user);
    if (res)
        res->oid = oid;
}

void CSendBoxColorTempraturePlanTable::GetBaseResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                                       const INNER_ONLINE_USER_RESOURCE *user)
{
    GetDetailResource(db, q, res, user);
}

void CSendBoxColorTempraturePlanTable::AddResource(Connection &db, const std::wstring &, const std::wstring &,
                                                   TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    result = kResultWrongRecord;
    auto p = std::dynamic_pointer_cast<LED_COLORTEMPERATUE_PLAN>(res);
    if (!p)
        return;
    result = AtomicWrite(db, [&] {
        auto del = db.prepare("DELETE FROM RT_SENDBOXCOLORTEMPRATURE WHERE OID = ? AND NAME = ?;");
        del.bind(1, p->oid);
        del.bind(2, p->targetOid);
        del.execDML();
        auto st = db.prepare("INSERT INTO RT_SENDBOXCOLORTEMPRATURE (OID, NAME, R, G, B) VALUES ( ?, ?, ?, ?, ?);");
        st.bind(1, p->oid);
        st.bind(2, p->targetOid);
        st.bind(3, AsInt(p->color_r));
        st.bind(4, AsInt(p->color_g));
        st.bind(5, AsInt(p->color_b));
        st.execDML();
    });
}

void CSendBoxColorTempraturePlanTable::ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                                                      std::wstring &)
{
    // A box without its row yet gets one: modify and add write the same row.
    AddResource(db, {}, {}, res, result);
}

void CSendBoxColorTempraturePlanTable::DeleteResource(Connection &db, const std::wstring &, TVK_RESOURCE_PTR &res,
                                                      TVKRESULT &result, std::wstring &, TVK_RESOURCE_LIST *deleted)
{
    result = kResultWrongRecord;
    if (!res || res->oid.empty())
        return;
    // The plan's rows as they were, for the change record of the delete. The
    // read and the delete go to the one table on the one connection: a read
    // the file refuses is followed by a delete it refuses too, which answers.
    if (deleted)
        static_cast<void>(EnumDetailResourceByOid(db, res->oid, 0, *deleted));
    // The whole plan goes, every box of it.
    result =
        AtomicWrite(db, [&] { DeleteWhere(db, "DELETE FROM RT_SENDBOXCOLORTEMPRATURE WHERE OID = ?;", res->oid); });
}

} // namespace resdb
