// The cube and sending-box tables (see CubeTable_p.h). A box row and its
// ports are written in one savepoint; an add never replaces another box,
// a modify of a box not stored yet adds it to the root group.
#include "CubeTable_p.h"

namespace resdb {

using namespace tables;

void CCubeResourceTable::GetBaseSelectSql(std::string &sql) { sql = "SELECT * FROM " + tableNameUtf8(); }

void CCubeResourceTable::ReadRow(SqlStatement &q, BASE_CUBE_RESOURCE &c)
{
    c.type = typeCode();
    ReadOidAndName(q, c);
    c.model = q.getStringField(2);
    c.ctrlstring = ReadSecretText(q.getStringField(3));
    if (q.numFields() < 17)
        throw CppSQLite3Exception(1000, "Invalid field index requested");
    c.row = uint32_t(IntOr(q, 4, 0));
    c.column = uint32_t(IntOr(q, 5, 0));
    c.unitwidth = uint32_t(IntOr(q, 6, 0));
    c.unitheight = uint32_t(IntOr(q, 7, 0));
    c.index.x = uint32_t(IntOr(q, 8, 0));
    c.index.y = uint32_t(IntOr(q, 9, 0));
    ReadVDataStringMap(q.getStringField(10), c.extra);
    c.engine = q.getStringField(12);
    c.mcu = q.getStringField(13);
    c.fpga = q.getStringField(14);
    c.flash = q.getStringField(15);
    c.dispModel = q.getStringField(16);
}

void CCubeResourceTable::GetBaseResource(Connection &, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                         const INNER_ONLINE_USER_RESOURCE *)
{
    auto c = std::make_shared<BASE_CUBE_RESOURCE>();
    ReadRow(q, *c);
    res = c;
}

void CCubeResourceTable::GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                           const INNER_ONLINE_USER_RESOURCE *)
{
    auto c = std::make_shared<CUBE_RESOURCE>();
    ReadRow(q, *c);
    int32_t output = 0;
    QueryInports(db, c->oid, c->inport, output);
    QueryOutports(db, c->oid, c->outport, L"NORMAL");
    QueryOutports(db, c->oid, c->signalchannel, L"Signal");
    QueryOutports(db, c->oid, c->wndchannel, L"Window");
    res = c;
}

void CCubeResourceTable::SavePorts(Connection &db, const CUBE_RESOURCE &c)
{
    SaveInports(db, c.oid, c.inport);
    DeleteOutports(db, c.oid);
    SaveOutports(db, c.oid, c.outport, L"NORMAL");
    SaveOutports(db, c.oid, c.signalchannel, L"Signal");
    SaveOutports(db, c.oid, c.wndchannel, L"Window");
}

namespace {

void BindColumns(SqlStatement &st, int first, const CUBE_RESOURCE &c)
{
    int p = first;
    st.bind(p++, c.name);
    st.bind(p++, c.model);
    st.bind(p++, StoredSecretText(c.ctrlstring));
    st.bind(p++, AsInt(c.row));
    st.bind(p++, AsInt(c.column));
    st.bind(p++, AsInt(c.unitwidth));
    st.bind(p++, AsInt(c.unitheight));
    st.bind(p++, AsInt(c.index.x));
    st.bind(p++, AsInt(c.index.y));
    st.bind(p++, WriteVDataStringMap(c.extra));
    st.bind(p++, c.engine);
    st.bind(p++, c.mcu);
    st.bind(p++, c.fpga);
    st.bind(p++, c.flash);
    st.bind(p++, c.dispModel);
}

} // namespace

void CCubeResourceTable::Insert(Connection &db, const std::wstring &groupId, const CUBE_RESOURCE &c)
{
    auto st = db.prepare("INSERT INTO " + tableNameUtf8() +
                         " (OID, GROUPID, NAME, MODEL, CTRLSTRING, [ROW], [COLUMN], WIDTH, HEIGHT, X, Y, EXTRA, "
                         "ENGINEMODEL, ENGINEMCUVER, ENGINEFPGAVER, ENGINEFLASHVER, STRDISPMODEL) VALUES ( ?, ?, "
                         "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ? );");
    st.bind(1, c.oid);
    st.bind(2, groupId);
    BindColumns(st, 3, c);
    st.execDML();
    SavePorts(db, c);
}

void CCubeResourceTable::AddResource(Connection &db, const std::wstring &, const std::wstring &groupId,
                                     TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    result = kResultWrongRecord;
    auto c = std::dynamic_pointer_cast<CUBE_RESOURCE>(res);
    if (!c)
        return;
    result = AtomicWrite(db, [&] { Insert(db, groupId, *c); });
}

void CCubeResourceTable::ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group)
{
    result = kResultWrongRecord;
    auto c = std::dynamic_pointer_cast<CUBE_RESOURCE>(res);
    if (!c)
        return;
    result = AtomicWrite(db, [&] {
        auto st =
            db.prepare("UPDATE " + tableNameUtf8() +
                       " SET NAME = ?, MODEL = ?, CTRLSTRING = ?, [ROW] = ?, [COLUMN] = ?, WIDTH = ?, HEIGHT = ?, "
                       "X = ?, Y = ?, EXTRA = ?, ENGINEMODEL = ?, ENGINEMCUVER = ?, ENGINEFPGAVER = ?, "
                       "ENGINEFLASHVER = ?, STRDISPMODEL = ? WHERE OID = ?;");
        BindColumns(st, 1, *c);
        st.bind(16, c->oid);
        GetGroupId(db, c->oid, group);
        // A unit or box not stored yet is written into the root group: the
        // wall configuration stores the units and boxes an operator enters
        // with a modify.
        if (st.execDML() == 0)
            Insert(db, group, *c);
        else
            SavePorts(db, *c);
    });
}

void CCubeResourceTable::DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res,
                                        TVKRESULT &result, std::wstring &group, TVK_RESOURCE_LIST *deleted)
{
    result = kResultFailed;
    if (!res || res->oid.empty())
        return;
    result = AtomicWrite(db, [&] {
        TVKRESULT r = kResultFailed;
        CTVKResourceTable::DeleteResource(db, userId, res, r, group, deleted);
        if (!Succeeded(r))
            throw std::runtime_error("delete failed");
        DeleteOutports(db, res->oid);
        DeleteInports(db, res->oid);
    });
}

} // namespace resdb
