// The mode table (see ModeTable_p.h).
#include "ModeTable_p.h"
#include "UserRightTable_p.h"

#include <pugixml.hpp>

#include <sstream>

namespace resdb {

using namespace tables;

// ---------------------------------------------------------------------------
// Column text forms
// ---------------------------------------------------------------------------

std::wstring ClearAreaText(const std::list<MODE_CLEAR_AREA> &areas)
{
    // Each field is followed by a comma and each area by a slash: left 10, top 20, width 300 and
    // height 200 give "10,20,300,200,", then the flag text, then ",/". ReadClearAreaText takes
    // this form apart, so the separators and the field order must change in both together.
    std::wstring out;
    for (const auto &a : areas) {
        out += std::to_wstring(a.rect.left) + L"," + std::to_wstring(a.rect.top) + L"," +
               std::to_wstring(a.rect.width) + L"," + std::to_wstring(a.rect.height) + L"," +
               FlagText(a.closeCrossingWnd) + L",/";
    }
    return out;
}

// Skips what it can't use instead of failing: a piece with fewer than four fields, or an area
// without width or height, is left out and the rest is still read. An empty text gives an empty
// list.
std::list<MODE_CLEAR_AREA> ReadClearAreaText(const std::wstring &text)
{
    std::list<MODE_CLEAR_AREA> out;
    for (const auto &piece : SplitSlash(text)) {
        std::vector<std::wstring> fields;
        size_t start = 0;
        while (start <= piece.size()) {
            size_t end = piece.find(L',', start);
            if (end == std::wstring::npos)
                end = piece.size();
            // Empty fields are dropped, so the comma that ClearAreaText puts before the slash adds
            // no extra field. Positions therefore count filled fields only: "10,,300,200" yields
            // three fields and the piece is skipped.
            if (end > start)
                fields.push_back(piece.substr(start, end - start));
            start = end + 1;
        }
        if (fields.size() < 4)
            continue;
        // Takes the leading number of a field and gives 0 if there is none: "12x" is 12, "x" is 0.
        // A width or height without digits thus drops the area below, while such a left or top
        // just counts as 0.
        auto num = [](const std::wstring &f) -> long long {
            wchar_t *end = nullptr;
            long long v = std::wcstoll(f.c_str(), &end, 10);
            return end == f.c_str() ? 0 : v;
        };
        MODE_CLEAR_AREA a;
        a.rect.left = int32_t(num(fields[0]));
        a.rect.top = int32_t(num(fields[1]));
        a.rect.width = uint32_t(num(fields[2]));
        a.rect.height = uint32_t(num(fields[3]));
        // The flag may be missing: a piece of four fields is accepted and counts as true.
        a.closeCrossingWnd = fields.size() > 4 ? ReadFlag(fields[4]) : true;
        if (a.rect.width == 0 || a.rect.height == 0)
            continue;
        out.push_back(a);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Child rows
// ---------------------------------------------------------------------------

void CModeResourceTable::DeleteWindows(Connection &db, const std::wstring &oid)
{
    // The condition names no wall, so the windows of the main wall and of the further walls go
    // together. It has to run before both WriteWindows and WriteSlaves, because WriteSlaves stores
    // windows too and they would be erased again.
    DeleteWhere(db, "DELETE FROM MODE_WINDOW WHERE OID = ?;", oid);
}

// Removes the further-wall rows only. The windows of those walls are in MODE_WINDOW and stay there
// until DeleteWindows runs.
void CModeResourceTable::DeleteSlaves(Connection &db, const std::wstring &oid)
{
    DeleteWhere(db, "DELETE FROM RT_MODE_SLAVE WHERE OID = ?;", oid);
}

// Adds the windows of one wall and deletes nothing, so callers replacing a mode clear its old rows
// first. The wall id stored with each window is what ReadSlavesAndWindows uses to give it back to
// its wall.
void CModeResourceTable::WriteWindows(Connection &db, const std::wstring &oid, const std::list<MODE_WINDOW> &windows,
                                      const std::wstring &wallId)
{
    // SEQ numbers the windows of a mode in the order they were written: two
    // windows equal in every column are two windows, and the key keeps both.
    auto st = db.prepare(
        "INSERT INTO MODE_WINDOW (OID, PARAM_FILE, GROUP_ID, WINDOW_TYPE, [LEFT], TOP, WIDTH, HEIGHT, "
        "DESKTOP_TYPE, Z_ORDER, LOOP, CUBE, SPATH_ROAD, POLLING_ID, WALL_ID, SUBWINDOWTYPE, TRANSPARENT, SEQ) VALUES ( "
        "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
        "(SELECT COALESCE(MAX(SEQ) + 1, 0) FROM MODE_WINDOW WHERE OID = ?1));");
    RoadTexts roads;
    // The subquery looks at the mode id alone, so SEQ runs on from wall to wall: three windows on
    // the main wall get 0, 1 and 2, and the first window of the next wall gets 3. With no rows yet
    // MAX is null and COALESCE starts at 0.
    for (const auto &w : windows) {
        st.reset();
        st.bind(1, oid);
        // Only parameters 1, 14 and 15 are bound in this loop; the others are left to this call. A
        // column moved or added in the INSERT shifts the numbers on both sides.
        BindWindowColumns(st, w, roads.Of(w.spathroad));
        st.bind(14, w.polingID);
        st.bind(15, wallId);
        st.execDML();
    }
}

void CModeResourceTable::WriteSlaves(Connection &db, const std::wstring &oid, const std::list<SLAVE_MODE> &slaves)
{
    auto st = db.prepare(
        "INSERT INTO RT_MODE_SLAVE (OID, WALL_ID, CLOSED_WND_TYPE, CLEAR_AREA, CUBE_DESKTOP_MODE, CLOSE_TVK_DESKTOP, "
        "MDEVICE_VIDEO_CLOSE, MDEVICE_AUDIO_CLOSE) VALUES ( ?, ?, ?, ?, ?, ?, ?, ?);");
    for (const auto &s : slaves) {
        st.reset();
        st.bind(1, oid);
        st.bind(2, s.wallid);
        st.bind(3, WindowTypeListText(s.windows.closedwndtype));
        st.bind(4, ClearAreaText(s.windows.cleararea));
        st.bind(5, WriteVDataCubeDesktop(s.windows.CubeDesktop));
        st.bind(6, FlagText(s.windows.closeDesktopWnd));
        st.bind(7, NumberListText(s.windows.ModeMDeviceVideoClose));
        st.bind(8, NumberListText(s.windows.ModeMDeviceAudioClose));
        st.execDML();
        // Windows are tied to their wall by mode id and wall id alone, so this must be the same id
        // as bound for WALL_ID above. With another one the read would find no wall for them and
        // skip them.
        WriteWindows(db, oid, s.windows.window, s.wallid);
    }
}

// ---------------------------------------------------------------------------
// Readers
// ---------------------------------------------------------------------------

void CModeResourceTable::GetBaseSelectSql(std::string &sql)
{
    // The table name comes from tableNameUtf8(), which lets a derived table use the same select.
    // GetBaseResource reads positions 2 to 4 by number, so new columns belong at the end.
    sql =
        "SELECT OID, NAME, WALL_ID, DESKTOP_MODE, CLOSED_DESKTOP_MODE,SECTION,REPLACE_MODE_ID FROM " + tableNameUtf8();
}

void CModeResourceTable::GetBaseResource(Connection &, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                         const INNER_ONLINE_USER_RESOURCE *)
{
    auto m = std::make_shared<BASE_MODE_RESOURCE>();
    m->type = typeCode();
    ReadOidAndName(q, *m);
    // Position 4 is the highest one read by number here, hence at least five columns.
    if (q.numFields() < 5)
        throw CppSQLite3Exception(1000, "Invalid field index requested");
    m->wallid = q.getStringField(2);
    m->desktopmode = ReadFlag(q.getStringField(3));
    m->closeDesktopType = uint32_t(IntOr(q, 4, 0));
    TextByName(q, "SECTION", m->Section);
    m->order = IntByName(q, "ORDER", -1);
    // The base record keeps only whether there are replacement modes, not which; GetDetailResource
    // reads the ids. A text that holds no ids leaves the flag as it was.
    std::wstring replace;
    if (TextByName(q, "REPLACE_MODE_ID", replace)) {
        std::set<std::wstring> ids;
        ReadVDataStringSet(replace, ids);
        m->ReplaceMode = !ids.empty();
    }
    res = m;
}

// Reads by position, so it depends on the column order of the table and not on that of the INSERT:
// closeDesktopType is position 4 here but the seventh column there. Position 9 is not read.
// Columns after position 12 are looked up by name.
void CModeResourceTable::ReadCommonColumns(SqlStatement &q, MODE_RESOURCE &m)
{
    ReadOidAndName(q, m);
    if (q.numFields() < 13)
        throw CppSQLite3Exception(1000, "Invalid field index requested");
    m.wallid = q.getStringField(2);
    m.desktopmode = ReadFlag(q.getStringField(3));
    m.closeDesktopType = uint32_t(IntOr(q, 4, 0));
    m.windows.closedwndtype = ReadWindowTypeList(q.getStringField(5));
    m.windows.cleararea = ReadClearAreaText(q.getStringField(6));
    ReadVDataCubeDesktop(q.getStringField(7), m.windows.CubeDesktop);
    ReadVDataMapOfMaps(q.getStringField(8), m.extra);
    m.windows.ModeMDeviceVideoClose = ReadNumberList(q.getStringField(10));
    m.windows.ModeMDeviceAudioClose = ReadNumberList(q.getStringField(11));
    m.windows.closeDesktopWnd = ReadFlag(q.getStringField(12));
    TextByName(q, "SECTION", m.Section);
    m.order = IntByName(q, "ORDER", -1);
}

// Needs m.oid and m.wallid to be filled already: the first selects the rows, the second decides
// which windows belong to the main wall. Further walls are read first so that each window finds
// its wall in the map.
void CModeResourceTable::ReadSlavesAndWindows(Connection &db, MODE_RESOURCE &m)
{
    // Maps a wall id to the window set that collects its windows. The pointers lead into elements
    // of m.slaveModes, a std::list, so they stay valid while more walls are appended; in a vector
    // they would not.
    std::map<std::wstring, MODE_WINDOW_SET *> walls;
    try {
        auto q = db.prepare(
            "SELECT WALL_ID, CLOSED_WND_TYPE, CLEAR_AREA, CUBE_DESKTOP_MODE, CLOSE_TVK_DESKTOP, MDEVICE_VIDEO_CLOSE, "
            "MDEVICE_AUDIO_CLOSE FROM RT_MODE_SLAVE "
            "WHERE OID = ? ORDER BY rowid;");
        q.bind(1, m.oid);
        while (q.step()) {
            if (q.fieldIsNull(0))
                continue;
            SLAVE_MODE s;
            s.wallid = q.getStringField(0);
            s.windows.closedwndtype = ReadWindowTypeList(q.getStringField(1));
            s.windows.cleararea = ReadClearAreaText(q.getStringField(2));
            ReadVDataCubeDesktop(q.getStringField(3), s.windows.CubeDesktop);
            s.windows.closeDesktopWnd = ReadFlag(q.getStringField(4));
            s.windows.ModeMDeviceVideoClose = ReadNumberList(q.getStringField(5));
            s.windows.ModeMDeviceAudioClose = ReadNumberList(q.getStringField(6));
            m.slaveModes.push_back(std::move(s));
            // The element is entered after the move into the list, since the pointer must lead to
            // the stored copy and not to s. If a wall id occurs twice, emplace keeps the first,
            // and the later entry gets no windows.
            walls.emplace(m.slaveModes.back().wallid, &m.slaveModes.back().windows);
        }
    } catch (const std::exception &e) {
        // The read of the mode fails with its parts, as a scene's does with
        // its members: a mode answered without them would apply as done
        // having opened nothing, and be saved back empty from the editor.
        DebugOutput(e.what());
        throw;
    }
    // Plain assignment replaces an entry made above, so the main wall wins over a further wall
    // with the same id. The empty id also leads to the main wall, for windows stored without a
    // wall name.
    walls[m.wallid] = &m.windows;
    walls[L""] = &m.windows;
    try {
        auto q = db.prepare("SELECT * FROM MODE_WINDOW WHERE OID = ? ORDER BY SEQ;");
        q.bind(1, m.oid);
        // -2 means not looked up yet. After the first row, a column whose index is negative is
        // passed over and the window keeps its default for it.
        int subCol = -2, transCol = -2;
        while (q.step()) {
            // Looked up on the first row: asking earlier would run the query.
            if (subCol == -2) {
                subCol = q.fieldIndex("SUBWINDOWTYPE");
                transCol = q.fieldIndex("TRANSPARENT");
            }
            // Position 12 is the text for spathroad; a window row where it is null is skipped. The
            // positions follow the table's column order, as the query selects *.
            if (q.fieldIsNull(12))
                continue;
            // A null wall id counts as the main wall. A window whose id matches no wall read above
            // is left out without an error.
            std::wstring wall = q.fieldIsNull(14) ? m.wallid : q.getStringField(14);
            auto it = walls.find(wall);
            if (it == walls.end())
                continue;
            MODE_WINDOW w;
            w.paramfile = q.getStringField(1);
            w.groupid = q.getStringField(2);
            w.type = Str2WindowType(q.getStringField(3).c_str());
            w.rect.left = IntOr(q, 4, 0);
            w.rect.top = IntOr(q, 5, 0);
            w.rect.width = uint32_t(IntOr(q, 6, 0));
            w.rect.height = uint32_t(IntOr(q, 7, 0));
            w.WallDesktopmode = uint32_t(IntOr(q, 8, 0));
            w.zOrder = uint32_t(IntOr(q, 9, 0));
            w.loop = uint32_t(IntOr(q, 10, 0));
            w.cube = uint32_t(IntOr(q, 11, 0));
            ReadSpathRoadText(q.getStringField(12), w.spathroad);
            w.polingID = q.getStringField(13);
            if (subCol >= 0)
                w.subWindowType = q.getStringField(subCol);
            if (transCol >= 0)
                w.Transparent = IntOr(q, transCol, 0);
            it->second->window.push_back(std::move(w));
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what()); // as for the slave modes above
        throw;
    }
}

// The common columns come first because ReadSlavesAndWindows works from the id and wall they
// provide. res is set last, so a read that throws leaves it as the caller passed it.
void CModeResourceTable::GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                           const INNER_ONLINE_USER_RESOURCE *)
{
    auto m = std::make_shared<MODE_RESOURCE>();
    m->type = typeCode();
    ReadCommonColumns(q, *m);
    ReadSlavesAndWindows(db, *m);
    std::wstring text;
    if (TextByName(q, "DEV_PARAM", text))
        ReadVDataDevParam(text, m->DevParam);
    if (TextByName(q, "REPLACE_MODE_ID", text))
        ReadVDataStringSet(text, m->ReplaceModeId);
    // ReplaceMode is derived from the ids and has no column of its own; both writers set it in the
    // same way.
    m->ReplaceMode = !m->ReplaceModeId.empty();
    res = m;
}

// ---------------------------------------------------------------------------
// Writes
// ---------------------------------------------------------------------------

void CModeResourceTable::AddResource(Connection &db, const std::wstring &userId, const std::wstring &groupId,
                                     TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    // This is the answer if the record is refused before anything is written.
    result = kResultWrongRecord;
    auto m = std::dynamic_pointer_cast<MODE_RESOURCE>(res);
    // The cast alone would also accept a class derived from MODE_RESOURCE; the typeid test lets
    // through exactly this type.
    if (const MODE_RESOURCE *mode = m.get(); !mode || typeid(*mode) != typeid(MODE_RESOURCE))
        return;
    m->ReplaceMode = !m->ReplaceModeId.empty();
    result = AtomicWrite(db, [&] {
        auto st = db.prepare(
            "INSERT INTO RT_MODE (OID, NAME, WALL_ID, DESKTOP_MODE, CLOSED_WND_TYPE, CLEAR_AREA, CLOSED_DESKTOP_MODE, "
            "CUBE_DESKTOP_MODE, EXTRA, GROUPID,MDEVICE_VIDEO_CLOSE,MDEVICE_AUDIO_CLOSE, CLOSE_TVK_DESKTOP,SECTION, "
            "[ORDER], DEV_PARAM, REPLACE_MODE_ID) VALUES ( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
        // The numbers follow the column list above, which differs from the one in ModifyResource,
        // so binds can't be copied between the two.
        st.bind(1, m->oid);
        st.bind(2, m->name);
        st.bind(3, m->wallid);
        st.bind(4, FlagText(m->desktopmode));
        st.bind(5, WindowTypeListText(m->windows.closedwndtype));
        st.bind(6, ClearAreaText(m->windows.cleararea));
        st.bind(7, AsInt(m->closeDesktopType));
        st.bind(8, WriteVDataCubeDesktop(m->windows.CubeDesktop));
        st.bind(9, WriteVDataMapOfMaps(m->extra));
        st.bind(10, groupId);
        st.bind(11, NumberListText(m->windows.ModeMDeviceVideoClose));
        st.bind(12, NumberListText(m->windows.ModeMDeviceAudioClose));
        st.bind(13, FlagText(m->windows.closeDesktopWnd));
        st.bind(14, m->Section);
        st.bind(15, m->order);
        st.bind(16, WriteVDataDevParam(m->DevParam));
        st.bind(17, WriteVDataStringSet(m->ReplaceModeId));
        st.execDML();
        // Rows some earlier failed write left for this id are not this mode's.
        DeleteWindows(db, m->oid);
        DeleteSlaves(db, m->oid);
        // Runs after the deletes, so SEQ starts at 0 with the main wall's first window, and the
        // further walls continue from there.
        WriteWindows(db, m->oid, m->windows.window, m->wallid);
        WriteSlaves(db, m->oid, m->slaveModes);
        // A creator who is not an administrator gets the right on the new mode within the same
        // write, so the mode and the right are stored together.
        if (!IsAdminId(userId))
            CUserRightTable::Grant(db, userId, typeCode(), {m->oid});
    });
}

// Updates the mode row, then replaces its windows and further walls as a whole instead of
// comparing them with the stored ones. GROUPID is not among the updated columns; the stored group
// is handed back through group.
void CModeResourceTable::ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group)
{
    result = kResultWrongRecord;
    auto m = std::dynamic_pointer_cast<MODE_RESOURCE>(res);
    if (const MODE_RESOURCE *mode = m.get(); !mode || typeid(*mode) != typeid(MODE_RESOURCE))
        return;
    m->ReplaceMode = !m->ReplaceModeId.empty();
    result = AtomicWrite(db, [&] {
        auto st = db.prepare(
            "UPDATE RT_MODE SET NAME = ?, WALL_ID = ?, DESKTOP_MODE = ?, CLOSED_WND_TYPE = ?, CLEAR_AREA = ?, "
            "CUBE_DESKTOP_MODE = ?, EXTRA = ?, MDEVICE_VIDEO_CLOSE = ? ,MDEVICE_AUDIO_CLOSE = ?, CLOSE_TVK_DESKTOP = "
            "?,SECTION = ?, [ORDER] = ?, DEV_PARAM = ?, REPLACE_MODE_ID = ?, CLOSED_DESKTOP_MODE = ? WHERE OID = ?;");
        st.bind(1, m->name);
        st.bind(2, m->wallid);
        st.bind(3, FlagText(m->desktopmode));
        st.bind(4, WindowTypeListText(m->windows.closedwndtype));
        st.bind(5, ClearAreaText(m->windows.cleararea));
        st.bind(6, WriteVDataCubeDesktop(m->windows.CubeDesktop));
        st.bind(7, WriteVDataMapOfMaps(m->extra));
        st.bind(8, NumberListText(m->windows.ModeMDeviceVideoClose));
        st.bind(9, NumberListText(m->windows.ModeMDeviceAudioClose));
        st.bind(10, FlagText(m->windows.closeDesktopWnd));
        st.bind(11, m->Section);
        st.bind(12, m->order);
        st.bind(13, WriteVDataDevParam(m->DevParam));
        st.bind(14, WriteVDataStringSet(m->ReplaceModeId));
        st.bind(15, AsInt(m->closeDesktopType));
        st.bind(16, m->oid);
        // SQLite counts the rows an UPDATE matches even if their values stay the same, so 0 means
        // that no mode has this id. Throwing here keeps child rows from being written for a
        // missing mode.
        if (st.execDML() == 0)
            throw MissingRow();
        GetGroupId(db, m->oid, group);
        DeleteWindows(db, m->oid);
        WriteWindows(db, m->oid, m->windows.window, m->wallid);
        DeleteSlaves(db, m->oid);
        WriteSlaves(db, m->oid, m->slaveModes);
    });
}

void CModeResourceTable::DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res,
                                        TVKRESULT &result, std::wstring &group, TVK_RESOURCE_LIST *deleted)
{
    result = kResultFailed;
    // Without an id there is nothing to select by, so the call ends with the failed result before
    // any delete runs.
    if (!res || res->oid.empty())
        return;
    result = AtomicWrite(db, [&] {
        DeleteWindows(db, res->oid);
        DeleteSlaves(db, res->oid);
        // Every user's right on the mode goes with it.
        DeleteWhere(db, "DELETE FROM USER_OPERABLE_RES WHERE RESOURCEID = ?;", res->oid);
        // Takes the mode out of the scenes that list it.
        DeleteWhere(db, "DELETE FROM RT_SCENE_WITH_RESOURCE WHERE RES_ID = ?;", res->oid);
        // The base class reports through r and not by an exception. The throw below turns its
        // failure into one, so that AtomicWrite learns of it after the child rows are already
        // deleted.
        TVKRESULT r = kResultFailed;
        CTVKResourceTable::DeleteResource(db, userId, res, r, group, deleted);
        if (!Succeeded(r))
            throw std::runtime_error("mode delete failed");
    });
}

} // namespace resdb
