// The temporary-windows table (see TempWindowsTable_p.h). Every window row is
// one row of a query; only the set's first window (SEQ 0) yields the record,
// so each set comes once in every listing.
#include "TempWindowsTable_p.h"

namespace resdb {

using namespace tables;

namespace {

bool IsFirstWindow(SqlStatement &q) { return IntByName(q, "SEQ", 0) == 0; }

void ReadHeader(SqlStatement &q, BASE_MODE_RESOURCE &m)
{
    m.oid = q.getStringField(0);
    m.name = q.getStringField(1);
    TextByName(q, "WALL_ID", m.wallid);
}

} // namespace

void CTempWindowsResourceTable::GetBaseSelectSql(std::string &sql)
{
    sql = "SELECT OID, PARAM_FILE, WALL_ID, SEQ FROM RT_TEMP_WINDOWS";
}

void CTempWindowsResourceTable::GetBaseResource(Connection &, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                                const INNER_ONLINE_USER_RESOURCE *)
{
    if (!IsFirstWindow(q))
        return;
    auto m = std::make_shared<BASE_MODE_RESOURCE>();
    m->type = typeCode();
    ReadHeader(q, *m);
    res = m;
}

void CTempWindowsResourceTable::GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                                  const INNER_ONLINE_USER_RESOURCE *)
{
    if (!IsFirstWindow(q))
        return;
    auto m = std::make_shared<MODE_RESOURCE>();
    m->type = typeCode();
    ReadHeader(q, *m);
    try {
        auto w = db.prepare("SELECT * FROM RT_TEMP_WINDOWS WHERE OID = ? ORDER BY SEQ;");
        w.bind(1, m->oid);
        while (w.step()) {
            if (w.fieldIsNull(12))
                continue;
            MODE_WINDOW win;
            win.paramfile = w.getStringField(1);
            win.groupid = w.getStringField(2);
            win.type = Str2WindowType(w.getStringField(3).c_str());
            win.rect.left = IntOr(w, 4, 0);
            win.rect.top = IntOr(w, 5, 0);
            win.rect.width = uint32_t(IntOr(w, 6, 0));
            win.rect.height = uint32_t(IntOr(w, 7, 0));
            win.WallDesktopmode = uint32_t(IntOr(w, 8, 0));
            win.zOrder = uint32_t(IntOr(w, 9, 0));
            win.loop = uint32_t(IntOr(w, 10, 0));
            win.cube = uint32_t(IntOr(w, 11, 0));
            ReadSpathRoadText(w.getStringField(12), win.spathroad);
            win.polingID = w.getStringField(13);
            TextByName(w, "SUBWINDOWTYPE", win.subWindowType);
            win.Transparent = IntByName(w, "TRANSPARENT", 0);
            m->windows.window.push_back(std::move(win));
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    }
    res = m;
}

TVKRESULT CTempWindowsResourceTable::EnumResource(Connection &db, const INNER_ONLINE_USER_RESOURCE *, bool detail,
                                                  const TVK_RESOURCE_LIST &, TVK_RESOURCE_LIST &out)
{
    std::string sql;
    if (detail)
        sql = "SELECT * FROM RT_TEMP_WINDOWS";
    else
        GetBaseSelectSql(sql);
    auto q = db.prepare(sql + " WHERE SEQ = 0 ORDER BY OID;");
    // A read cut short is not the whole answer.
    return ReadRows(db, q, detail, out, nullptr) ? MakeResult(kOk) : MakeResult(kFailed);
}

void CTempWindowsResourceTable::AddResource(Connection &db, const std::wstring &, const std::wstring &,
                                            TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    result = kResultWrongRecord;
    auto m = std::dynamic_pointer_cast<MODE_RESOURCE>(res);
    if (!m || m->oid.empty())
        return;
    m->ReplaceMode = !m->ReplaceModeId.empty();
    // The set's windows are replaced whole: a failing window leaves the old set.
    result = AtomicWrite(db, [&] {
        DeleteWhere(db, "DELETE FROM RT_TEMP_WINDOWS WHERE OID = ?;", m->oid);
        auto st = db.prepare(
            "INSERT INTO RT_TEMP_WINDOWS (OID, PARAM_FILE, GROUP_ID, WINDOW_TYPE, [LEFT], TOP, WIDTH, HEIGHT, "
            "DESKTOP_TYPE, Z_ORDER, LOOP, CUBE, SPATH_ROAD, WIND_ID, WALL_ID, SUBWINDOWTYPE, TRANSPARENT, SEQ) "
            "VALUES ( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
        int seq = 0;
        RoadTexts roads;
        const std::string oid = toUtf8(m->oid), wall = toUtf8(m->wallid);
        for (const auto &w : m->windows.window) {
            st.reset();
            st.bind(1, oid);
            BindWindowColumns(st, w, roads.Of(w.spathroad));
            st.bind(14, w.polingID);
            st.bind(15, wall);
            st.bind(18, seq++);
            st.execDML();
        }
    });
}

void CTempWindowsResourceTable::DeleteResource(Connection &db, const std::wstring &, TVK_RESOURCE_PTR &res,
                                               TVKRESULT &result, std::wstring &, TVK_RESOURCE_LIST *deleted)
{
    // The set is its window rows: once they are gone, the delete succeeded.
    result = kResultFailed;
    if (!res || res->oid.empty())
        return;
    result = DeleteRecordAtomically(*this, db, res, deleted,
                                    [&] { DeleteWhere(db, "DELETE FROM RT_TEMP_WINDOWS WHERE OID = ?;", res->oid); });
}

} // namespace resdb
