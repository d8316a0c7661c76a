// The multi-device layout table (see MDeviceLayoutTable_p.h). The layout row
// and its cells are written in one savepoint; a failing cell is reported and
// leaves the layout as it was.
#include "MDeviceLayoutTable_p.h"

namespace resdb {

using namespace tables;

void CMDeviceLayoutTable::GetBaseSelectSql(std::string &sql) { sql = "SELECT *  FROM RT_MDEVICE_LAYOUT"; }

void CMDeviceLayoutTable::GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                            const INNER_ONLINE_USER_RESOURCE *)
{
    auto l = std::make_shared<MDEVICE_LAYOUT_RESOURCE>();
    l->type = RT_MDEVICE_LAYOUT;
    ReadOidAndName(q, *l);
    l->row = uint32_t(IntOr(q, 2, 0));
    l->column = uint32_t(IntOr(q, 3, 0));
    try {
        auto c = db.prepare("SELECT * FROM MDEVICE_POSITION WHERE OID = ? ORDER BY rowid;");
        c.bind(1, l->oid);
        while (c.step()) {
            if (c.fieldIsNull(1))
                continue;
            MDEVICE_CELL cell;
            cell.oid = c.getStringField(1);
            cell.beginindex = {uint32_t(IntOr(c, 2, 0)), uint32_t(IntOr(c, 3, 0))};
            cell.endindex = {uint32_t(IntOr(c, 4, 0)), uint32_t(IntOr(c, 5, 0))};
            l->device.push_back(std::move(cell));
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    }
    res = l;
}

void CMDeviceLayoutTable::GetBaseResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                          const INNER_ONLINE_USER_RESOURCE *user)
{
    GetDetailResource(db, q, res, user);
}

void CMDeviceLayoutTable::WritePositions(Connection &db, const std::wstring &oid, const std::list<MDEVICE_CELL> &cells)
{
    DeleteWhere(db, "DELETE FROM MDEVICE_POSITION WHERE OID = ?;", oid);
    auto st = db.prepare(
        "INSERT INTO MDEVICE_POSITION (OID, DEV_ID, BEGIN_X, BEGIN_Y, END_X, END_Y) VALUES ( ?, ?, ?, ?, ?, ? );");
    for (const auto &c : cells) {
        st.reset();
        st.bind(1, oid);
        st.bind(2, c.oid);
        st.bind(3, AsInt(c.beginindex.x));
        st.bind(4, AsInt(c.beginindex.y));
        st.bind(5, AsInt(c.endindex.x));
        st.bind(6, AsInt(c.endindex.y));
        st.execDML();
    }
}

void CMDeviceLayoutTable::AddResource(Connection &db, const std::wstring &, const std::wstring &groupId,
                                      TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    result = kResultWrongRecord;
    auto l = std::dynamic_pointer_cast<MDEVICE_LAYOUT_RESOURCE>(res);
    if (!l)
        return;
    result = AtomicWrite(db, [&] {
        // OR ABORT: the key (OID, GROUPID) must not let an add replace a row.
        auto st = db.prepare(
            "INSERT OR ABORT INTO RT_MDEVICE_LAYOUT (OID, NAME, [ROW], [COLUMN], GROUPID) VALUES ( ?, ?, ?, ?, ?);");
        st.bind(1, l->oid);
        st.bind(2, l->name);
        st.bind(3, AsInt(l->row));
        st.bind(4, AsInt(l->column));
        st.bind(5, groupId);
        st.execDML();
        WritePositions(db, l->oid, l->device);
    });
}

void CMDeviceLayoutTable::ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group)
{
    result = kResultWrongRecord;
    auto l = std::dynamic_pointer_cast<MDEVICE_LAYOUT_RESOURCE>(res);
    if (!l)
        return;
    result = AtomicWrite(db, [&] {
        GetGroupId(db, l->oid, group);
        auto st = db.prepare("UPDATE RT_MDEVICE_LAYOUT SET NAME = ?, [ROW] = ?, [COLUMN] = ? WHERE OID = ?;");
        st.bind(1, l->name);
        st.bind(2, AsInt(l->row));
        st.bind(3, AsInt(l->column));
        st.bind(4, l->oid);
        // No cells are written for a layout that does not exist.
        if (st.execDML() == 0)
            throw MissingRow();
        WritePositions(db, l->oid, l->device);
    });
}

void CMDeviceLayoutTable::DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res,
                                         TVKRESULT &result, std::wstring &group, TVK_RESOURCE_LIST *deleted)
{
    result = kResultFailed;
    if (!res || res->oid.empty())
        return;
    result = AtomicWrite(db, [&] {
        DeleteWhere(db, "DELETE FROM MDEVICE_POSITION WHERE OID = ?;", res->oid);
        TVKRESULT r = kResultFailed;
        CTVKResourceTable::DeleteResource(db, userId, res, r, group, deleted);
        if (!Succeeded(r))
            throw std::runtime_error("layout delete failed");
    });
}

} // namespace resdb
