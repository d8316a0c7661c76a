// The wall table (see WallTable_p.h).
#include "WallTable_p.h"

namespace resdb {

using namespace tables;

void CWallResourceTable::GetBaseSelectSql(std::string &sql) { sql = "SELECT * FROM RT_WALL"; }

void CWallResourceTable::ReadBrief(SqlStatement &q, BASE_WALL_RESOURCE &w)
{
    w.type = RT_WALL;
    ReadOidAndName(q, w);
    w.row = uint32_t(IntOr(q, 2, 0));
    w.column = uint32_t(IntOr(q, 3, 0));
    w.unitwidth = uint32_t(IntOr(q, 4, 0));
    w.unitheight = uint32_t(IntOr(q, 5, 0));
    w.wallwidth = uint32_t(IntOr(q, 9, 0));
    w.wallheight = uint32_t(IntOr(q, 10, 0));
    w.offset_x = uint32_t(IntOr(q, 14, 0));
    w.offset_y = uint32_t(IntOr(q, 15, 0));
    const int uintCol = q.fieldIndex("UINTID");
    if (uintCol >= 0)
        w.kvmID = uint32_t(IntOr(q, uintCol, 0));
}

void CWallResourceTable::GetBaseResource(Connection &, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                         const INNER_ONLINE_USER_RESOURCE *)
{
    auto w = std::make_shared<BASE_WALL_RESOURCE>();
    ReadBrief(q, *w);
    res = w;
}

void CWallResourceTable::GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                           const INNER_ONLINE_USER_RESOURCE *)
{
    auto w = std::make_shared<WALL_RESOURCE>();
    ReadBrief(q, *w);
    w->syncStartIndex.x = uint32_t(IntOr(q, 7, -1));
    w->syncStartIndex.y = uint32_t(IntOr(q, 8, -1));
    w->wallMainMode = q.getStringField(11);
    w->wallBakMode = q.getStringField(12);
    w->supportDoublePro = IntOr(q, 13, 0) != 0 || ReadFlag(q.getStringField(13));
    ReadChildren(db, *w);
    res = w;
}

void CWallResourceTable::ReadChildren(Connection &db, WALL_RESOURCE &w)
{
    // Each list is read on its own: a failing list is logged and the others
    // are still read.
    auto guarded = [](const std::function<void()> &fn) {
        try {
            fn();
        } catch (const std::exception &e) {
            DebugOutput(e.what());
        }
    };
    guarded([&] {
        auto q = db.prepare(
            "SELECT WALL_CUBE_INFO.CUBE_ID, WALL_CUBE_INFO.X, WALL_CUBE_INFO.Y FROM WALL_CUBE_INFO INNER JOIN RT_CUBE "
            "ON RT_CUBE.OID = WALL_CUBE_INFO.CUBE_ID WHERE WALL_CUBE_INFO.OID = ? ORDER BY WALL_CUBE_INFO.rowid;");
        q.bind(1, w.oid);
        while (q.step()) {
            if (q.fieldIsNull(0))
                continue;
            w.lsp.push_back({q.getStringField(0), {uint32_t(IntOr(q, 1, 0)), uint32_t(IntOr(q, 2, 0))}});
        }
    });
    guarded([&] {
        auto q = db.prepare(
            "SELECT WALL_PROC_INFO.PROC_ID, WALL_PROC_INFO.BEGIN_X, WALL_PROC_INFO.BEGIN_Y, WALL_PROC_INFO.END_X, "
            "WALL_PROC_INFO.END_Y, WALL_PROC_INFO.ISMAIN_PROC FROM WALL_PROC_INFO INNER JOIN RT_PROCESSOR ON "
            "RT_PROCESSOR.OID = WALL_PROC_INFO.PROC_ID WHERE WALL_PROC_INFO.OID = ? ORDER BY WALL_PROC_INFO.rowid;");
        q.bind(1, w.oid);
        auto boards =
            db.prepare("SELECT IP, SLOT, CHANNEL, X, Y, SYSID FROM WALL_BORADS WHERE WALL_ID = ? AND PROC_ID = ? AND "
                       "BORAD_TYPE = ? ORDER BY rowid;");
        while (q.step()) {
            if (q.fieldIsNull(0))
                continue;
            WALL_PROCESSOR p;
            p.oid = q.getStringField(0);
            p.beginindex = {uint32_t(IntOr(q, 1, 0)), uint32_t(IntOr(q, 2, 0))};
            p.endindex = {uint32_t(IntOr(q, 3, 0)), uint32_t(IntOr(q, 4, 0))};
            p.master = ReadFlag(q.getStringField(5));
            p.strsysid.clear();
            boards.reset();
            boards.bind(1, w.oid);
            boards.bind(2, p.oid);
            boards.bind(3, std::wstring(L"NORMAL"));
            while (boards.step()) {
                if (!boards.fieldIsNull(0)) {
                    DISPLAY_OUTPUT d;
                    d.ip = boards.getStringField(0);
                    d.slot = uint32_t(IntOr(boards, 1, 0));
                    d.channel = uint32_t(IntOr(boards, 2, 0));
                    d.cube = {uint32_t(IntOr(boards, 3, 0)), uint32_t(IntOr(boards, 4, 0))};
                    p.display.push_back(d);
                }
                std::wstring sys = boards.getStringField(5);
                if (!sys.empty())
                    p.strsysid = sys;
            }
            w.pro.push_back(std::move(p));
        }
    });
    guarded([&] {
        auto q = db.prepare("SELECT CUBE_ID, X, Y FROM WALL_SENDBOX_INFO WHERE OID = ? ORDER BY rowid;");
        q.bind(1, w.oid);
        while (q.step()) {
            if (q.fieldIsNull(0))
                continue;
            w.sendbox.push_back({q.getStringField(0), {uint32_t(IntOr(q, 1, 0)), uint32_t(IntOr(q, 2, 0))}});
        }
    });
    guarded([&] {
        auto q = db.prepare("SELECT AUDIOID, EXTRADATA FROM WALL_AUDIO_INFO WHERE OID = ? ORDER BY rowid;");
        q.bind(1, w.oid);
        while (q.step())
            w.WallAudio.push_back({q.getStringField(0), q.getStringField(1)});
    });
    guarded([&] {
        auto q = db.prepare("SELECT WALL_MDEVICELAYOUT_INFO.MDEVICELAYOUT_ID, WALL_MDEVICELAYOUT_INFO.POSITION FROM "
                            "WALL_MDEVICELAYOUT_INFO INNER JOIN RT_MDEVICE_LAYOUT ON RT_MDEVICE_LAYOUT.OID = "
                            "WALL_MDEVICELAYOUT_INFO.MDEVICELAYOUT_ID WHERE WALL_MDEVICELAYOUT_INFO.OID = ? ORDER BY "
                            "WALL_MDEVICELAYOUT_INFO.rowid;");
        q.bind(1, w.oid);
        while (q.step())
            w.mdevicelayout.push_back({q.getStringField(0), uint16_t(IntOr(q, 1, 0))});
    });
}

void CWallResourceTable::DeleteChildren(Connection &db, const std::wstring &oid)
{
    DeleteWhere(db, "DELETE FROM WALL_CUBE_INFO WHERE OID = ?;", oid);
    DeleteWhere(db, "DELETE FROM WALL_PROC_INFO WHERE OID = ?;", oid);
    DeleteWhere(db, "DELETE FROM WALL_BORADS WHERE WALL_ID = ?;", oid);
    DeleteWhere(db, "DELETE FROM WALL_SENDBOX_INFO WHERE OID = ?;", oid);
    DeleteWhere(db, "DELETE FROM WALL_AUDIO_INFO WHERE OID = ?;", oid);
    DeleteWhere(db, "DELETE FROM WALL_MDEVICELAYOUT_INFO WHERE OID = ?;", oid);
}

// Child rows are rewritten whole; any failure throws, so the write around it
// rolls back instead of leaving a wall with half its lists.
void CWallResourceTable::WriteChildren(Connection &db, const WALL_RESOURCE &w)
{
    DeleteChildren(db, w.oid);
    auto cube = db.prepare("INSERT INTO WALL_CUBE_INFO (OID, CUBE_ID, X, Y) VALUES ( ?, ?, ?, ? );");
    for (const auto &c : w.lsp) {
        cube.reset();
        cube.bind(1, w.oid);
        cube.bind(2, c.oid);
        cube.bind(3, AsInt(c.index.x));
        cube.bind(4, AsInt(c.index.y));
        cube.execDML();
    }
    auto proc = db.prepare(
        "INSERT INTO WALL_PROC_INFO (OID, PROC_ID, BEGIN_X, BEGIN_Y, END_X, END_Y, ISMAIN_PROC) VALUES ( ?, ?, ?, ?, "
        "?, ?, ?);");
    auto board = db.prepare(
        "INSERT INTO WALL_BORADS (WALL_ID, PROC_ID, IP, SLOT, CHANNEL, X, Y, BORAD_TYPE, SYSID) VALUES ( ?, ?, ?, ?, "
        "?, ?, ?, ?, ? );");
    for (const auto &p : w.pro) {
        proc.reset();
        proc.bind(1, w.oid);
        proc.bind(2, p.oid);
        proc.bind(3, AsInt(p.beginindex.x));
        proc.bind(4, AsInt(p.beginindex.y));
        proc.bind(5, AsInt(p.endindex.x));
        proc.bind(6, AsInt(p.endindex.y));
        proc.bind(7, FlagText(p.master));
        proc.execDML();
        for (const auto &d : p.display) {
            board.reset();
            board.bind(1, w.oid);
            board.bind(2, p.oid);
            board.bind(3, d.ip);
            board.bind(4, AsInt(d.slot));
            board.bind(5, AsInt(d.channel));
            board.bind(6, AsInt(d.cube.x));
            board.bind(7, AsInt(d.cube.y));
            board.bind(8, std::wstring(L"NORMAL"));
            board.bind(9, p.strsysid);
            board.execDML();
        }
    }
    auto box = db.prepare("INSERT INTO WALL_SENDBOX_INFO (OID, CUBE_ID, X, Y) VALUES ( ?, ?, ?, ? );");
    for (const auto &c : w.sendbox) {
        box.reset();
        box.bind(1, w.oid);
        box.bind(2, c.oid);
        box.bind(3, AsInt(c.index.x));
        box.bind(4, AsInt(c.index.y));
        box.execDML();
    }
    auto layout =
        db.prepare("INSERT INTO WALL_MDEVICELAYOUT_INFO (OID, MDEVICELAYOUT_ID, POSITION) VALUES ( ?, ?, ? );");
    for (const auto &l : w.mdevicelayout) {
        layout.reset();
        layout.bind(1, w.oid);
        layout.bind(2, l.oid);
        layout.bind(3, int(l.position));
        layout.execDML();
    }
    auto audio = db.prepare("INSERT INTO WALL_AUDIO_INFO (OID, AUDIOID, EXTRADATA) VALUES ( ?, ?, ? );");
    for (const auto &a : w.WallAudio) {
        audio.reset();
        audio.bind(1, w.oid);
        audio.bind(2, a.oid);
        audio.bind(3, a.extra);
        audio.execDML();
    }
}

void CWallResourceTable::AddResource(Connection &db, const std::wstring &, const std::wstring &groupId,
                                     TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    result = kResultWrongRecord;
    auto w = std::dynamic_pointer_cast<WALL_RESOURCE>(res);
    if (!w)
        return;
    uint32_t uintId = 0;
    result = AtomicWrite(db, [&] {
        uintId = TakeUintId(*this, db, w->kvmID);
        auto st = db.prepare(
            "INSERT INTO RT_WALL (OID, NAME, [ROW], [COLUMN], WIDTH, HEIGHT, SYNC_X, SYNC_Y, WHOLEWIDTH, WHOLEHEIGHT, "
            "GROUPID,MAINMODE_ID,BAKMODE_ID,SUPPORTDOUBLEPRO, WALLOFFSETX,WALLOFFSETY,UINTID) VALUES (?, ?, ?, ?, ?, "
            "?, ?, ?, ?, ?, ?,?,?,?, ?, ?, ?);");
        st.bind(1, w->oid);
        st.bind(2, w->name);
        st.bind(3, AsInt(w->row));
        st.bind(4, AsInt(w->column));
        st.bind(5, AsInt(w->unitwidth));
        st.bind(6, AsInt(w->unitheight));
        st.bind(7, AsInt(w->syncStartIndex.x));
        st.bind(8, AsInt(w->syncStartIndex.y));
        st.bind(9, AsInt(w->wallwidth));
        st.bind(10, AsInt(w->wallheight));
        st.bind(11, groupId);
        st.bind(12, w->wallMainMode);
        st.bind(13, w->wallBakMode);
        st.bind(14, w->supportDoublePro ? 1 : 0);
        st.bind(15, AsInt(w->offset_x));
        st.bind(16, AsInt(w->offset_y));
        st.bind(17, int64_t(uintId));
        st.execDML();
        WriteChildren(db, *w);
    });
    if (Succeeded(result))
        w->kvmID = uintId;
}

void CWallResourceTable::ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group)
{
    result = kResultWrongRecord;
    auto w = std::dynamic_pointer_cast<WALL_RESOURCE>(res);
    if (!w)
        return;
    result = AtomicWrite(db, [&] {
        GetGroupId(db, w->oid, group);
        auto st = db.prepare(
            "UPDATE RT_WALL SET NAME = ?, [ROW] = ?, [COLUMN] = ?, WIDTH = ?, HEIGHT = ?, SYNC_X = ?, SYNC_Y = ?, "
            "WHOLEWIDTH = ?, WHOLEHEIGHT = ?, MAINMODE_ID = ?, BAKMODE_ID = ?,SUPPORTDOUBLEPRO = ?, WALLOFFSETX = ?, "
            "WALLOFFSETY = ? WHERE OID = ?;");
        st.bind(1, w->name);
        st.bind(2, AsInt(w->row));
        st.bind(3, AsInt(w->column));
        st.bind(4, AsInt(w->unitwidth));
        st.bind(5, AsInt(w->unitheight));
        st.bind(6, AsInt(w->syncStartIndex.x));
        st.bind(7, AsInt(w->syncStartIndex.y));
        st.bind(8, AsInt(w->wallwidth));
        st.bind(9, AsInt(w->wallheight));
        st.bind(10, w->wallMainMode);
        st.bind(11, w->wallBakMode);
        st.bind(12, w->supportDoublePro ? 1 : 0);
        st.bind(13, AsInt(w->offset_x));
        st.bind(14, AsInt(w->offset_y));
        st.bind(15, w->oid);
        if (st.execDML() == 0)
            throw MissingRow();
        WriteChildren(db, *w);
    });
}

void CWallResourceTable::DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res,
                                        TVKRESULT &result, std::wstring &group, TVK_RESOURCE_LIST *deleted)
{
    result = kResultFailed;
    if (!res || res->oid.empty())
        return;
    result = AtomicWrite(db, [&] {
        DeleteChildren(db, res->oid);
        TVKRESULT r = kResultFailed;
        CTVKResourceTable::DeleteResource(db, userId, res, r, group, deleted);
        if (!Succeeded(r))
            throw std::runtime_error("wall delete failed");
    });
}

} // namespace resdb
