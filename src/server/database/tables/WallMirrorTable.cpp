// The wall-mirror table (see WallMirrorTable_p.h). The mirror row and its
// zones are written in one savepoint: a failing zone leaves the mirror as it
// was and is reported.
#include "WallMirrorTable_p.h"

namespace resdb {

using namespace tables;

void CWallMirrorResourceTable::GetBaseSelectSql(std::string &sql)
{
    sql = "SELECT OID, NAME, ENABLE, USEWALLMIRROR FROM RT_WALLMIRROR";
}

void CWallMirrorResourceTable::ReadZones(Connection &db, BASE_WALL_MIRROR_RESOURCE &m, std::list<MIRROR_TARGET> *zones)
{
    try {
        auto q = db.prepare("SELECT * FROM WALL_MIRROR_ZONE WHERE OID = ? ORDER BY rowid;");
        q.bind(1, m.oid);
        while (q.step()) {
            if (q.fieldIsNull(1))
                continue;
            m.walls.insert(q.getStringField(1));
            if (!zones)
                continue;
            MIRROR_TARGET z;
            z.MirrorZone.wallid = q.getStringField(1);
            z.MirrorZone.startcol = uint32_t(IntOr(q, 2, 0));
            z.MirrorZone.startrow = uint32_t(IntOr(q, 3, 0));
            z.MirrorZone.endcol = uint32_t(IntOr(q, 4, 0));
            z.MirrorZone.endrow = uint32_t(IntOr(q, 5, 0));
            if (!q.fieldIsNull(6))
                ReadMirrorDevices(q.getStringField(6), z.device);
            zones->push_back(std::move(z));
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    }
}

void CWallMirrorResourceTable::GetBaseResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                               const INNER_ONLINE_USER_RESOURCE *)
{
    auto m = std::make_shared<BASE_WALL_MIRROR_RESOURCE>();
    m->type = RT_WALLMIRROR;
    ReadOidAndName(q, *m);
    m->enable = ReadFlag(q.getStringField(2));
    m->UseWallMirror = ReadFlag(q.getStringField(3));
    ReadZones(db, *m, nullptr);
    res = m;
}

void CWallMirrorResourceTable::GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                                 const INNER_ONLINE_USER_RESOURCE *)
{
    auto m = std::make_shared<WALL_MIRROR_RESOURCE>();
    m->type = RT_WALLMIRROR;
    ReadOidAndName(q, *m);
    m->enable = ReadFlag(q.getStringField(2));
    m->UseWallMirror = ReadFlag(q.getStringField(3));
    ReadZones(db, *m, &m->targets);
    res = m;
}

void CWallMirrorResourceTable::WriteZones(Connection &db, const WALL_MIRROR_RESOURCE &m)
{
    DeleteWhere(db, "DELETE FROM WALL_MIRROR_ZONE WHERE OID = ?;", m.oid);
    DeleteWhere(db, "DELETE FROM WALL_MIRROR_MDEVICE_ID WHERE OID = ?;", m.oid);
    auto st = db.prepare("INSERT INTO WALL_MIRROR_ZONE (OID, WALLID, START_COLUMN, START_ROW, END_COLUMN, END_ROW, "
                         "MDEVICE_ID) VALUES ( ?, ?, ?, ?, ?, ?, ? );");
    for (const auto &z : m.targets) {
        st.reset();
        st.bind(1, m.oid);
        st.bind(2, z.MirrorZone.wallid);
        st.bind(3, AsInt(z.MirrorZone.startcol));
        st.bind(4, AsInt(z.MirrorZone.startrow));
        st.bind(5, AsInt(z.MirrorZone.endcol));
        st.bind(6, AsInt(z.MirrorZone.endrow));
        st.bind(7, WriteMirrorDevices(z.device));
        st.execDML();
    }
}

void CWallMirrorResourceTable::Write(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, bool add)
{
    result = kResultWrongRecord;
    auto m = std::dynamic_pointer_cast<BASE_WALL_MIRROR_RESOURCE>(res);
    if (!m)
        return;
    result = AtomicWrite(db, [&] {
        auto st =
            db.prepare(add ? "INSERT INTO RT_WALLMIRROR (OID, NAME, ENABLE, USEWALLMIRROR) VALUES ( ?, ?, ?, ?);"
                           : "UPDATE RT_WALLMIRROR SET NAME = ?2, ENABLE = ?3, USEWALLMIRROR = ?4 WHERE OID = ?1;");
        st.bind(1, m->oid);
        st.bind(2, m->name);
        st.bind(3, FlagText(m->enable));
        st.bind(4, FlagText(m->UseWallMirror));
        if (st.execDML() == 0)
            throw MissingRow();
        // A brief record changes the mirror row only; its zones stay.
        if (auto full = std::dynamic_pointer_cast<WALL_MIRROR_RESOURCE>(m))
            WriteZones(db, *full);
    });
}

void CWallMirrorResourceTable::AddResource(Connection &db, const std::wstring &, const std::wstring &,
                                           TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    Write(db, res, result, true);
}

void CWallMirrorResourceTable::ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &)
{
    Write(db, res, result, false);
}

void CWallMirrorResourceTable::DeleteResource(Connection &db, const std::wstring &, TVK_RESOURCE_PTR &res,
                                              TVKRESULT &result, std::wstring &, TVK_RESOURCE_LIST *deleted)
{
    result = kResultFailed;
    if (!res || res->oid.empty())
        return;
    result = DeleteRecordAtomically(*this, db, res, deleted, [&] {
        DeleteWhere(db, "DELETE FROM WALL_MIRROR_ZONE WHERE OID = ?;", res->oid);
        DeleteWhere(db, "DELETE FROM WALL_MIRROR_MDEVICE_ID WHERE OID = ?;", res->oid);
        DeleteWhere(db, "DELETE FROM RT_WALLMIRROR WHERE OID = ?;", res->oid);
    });
}

} // namespace resdb
