// The split-screen table (see SplitScreenTable_p.h). The row, its windows and
// further walls and the acting user's right are written in one savepoint.
#include "SplitScreenTable_p.h"
#include "UserRightTable_p.h"

namespace resdb {

using namespace tables;

void CSplitScreenResourceTable::GetBaseSelectSql(std::string &sql)
{
    sql = "SELECT OID, NAME, WALL_ID, DESKTOP_MODE, CLOSED_DESKTOP_MODE,SECTION FROM RT_SPLIT_SCREEN";
}

void CSplitScreenResourceTable::GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                                  const INNER_ONLINE_USER_RESOURCE *)
{
    auto s = std::make_shared<SPLIT_SCREEN_RESOURCE>();
    s->type = typeCode();
    ReadCommonColumns(q, *s);
    ReadSlavesAndWindows(db, *s);
    s->row = uint32_t(IntByName(q, "ROW", 1));
    s->column = uint32_t(IntByName(q, "COLUMN", 1));
    s->unitwidth = uint32_t(IntByName(q, "WIDTH", 1920));
    s->unitheight = uint32_t(IntByName(q, "HEIGHT", 1080));
    res = s;
}

namespace {

// Binds the mode columns shared by the insert and the update, from `first` on.
void BindModeColumns(SqlStatement &st, int first, const SPLIT_SCREEN_RESOURCE &s)
{
    int p = first;
    st.bind(p++, FlagText(s.desktopmode));
    st.bind(p++, WindowTypeListText(s.windows.closedwndtype));
    st.bind(p++, ClearAreaText(s.windows.cleararea));
    st.bind(p++, WriteVDataCubeDesktop(s.windows.CubeDesktop));
    st.bind(p++, WriteVDataMapOfMaps(s.extra));
    st.bind(p++, NumberListText(s.windows.ModeMDeviceVideoClose));
    st.bind(p++, NumberListText(s.windows.ModeMDeviceAudioClose));
    st.bind(p++, FlagText(s.windows.closeDesktopWnd));
    st.bind(p++, s.Section);
    st.bind(p++, AsInt(s.row));
    st.bind(p++, AsInt(s.column));
    st.bind(p++, AsInt(s.unitwidth));
    st.bind(p++, AsInt(s.unitheight));
    st.bind(p++, AsInt(s.closeDesktopType));
}

} // namespace

void CSplitScreenResourceTable::AddResource(Connection &db, const std::wstring &userId, const std::wstring &groupId,
                                            TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    result = kResultWrongRecord;
    auto s = std::dynamic_pointer_cast<SPLIT_SCREEN_RESOURCE>(res);
    if (!s)
        return;
    result = AtomicWrite(db, [&] {
        auto st = db.prepare(
            "INSERT INTO RT_SPLIT_SCREEN (OID, NAME, WALL_ID, GROUPID, DESKTOP_MODE, CLOSED_WND_TYPE, CLEAR_AREA, "
            "CUBE_DESKTOP_MODE, EXTRA, MDEVICE_VIDEO_CLOSE, MDEVICE_AUDIO_CLOSE, CLOSE_TVK_DESKTOP, SECTION, [ROW], "
            "[COLUMN], WIDTH, HEIGHT, CLOSED_DESKTOP_MODE) VALUES ( ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?);");
        st.bind(1, s->oid);
        st.bind(2, s->name);
        st.bind(3, s->wallid);
        st.bind(4, groupId);
        BindModeColumns(st, 5, *s);
        st.execDML();
        DeleteWindows(db, s->oid);
        DeleteSlaves(db, s->oid);
        WriteWindows(db, s->oid, s->windows.window, s->wallid);
        WriteSlaves(db, s->oid, s->slaveModes);
        if (!IsAdminId(userId))
            CUserRightTable::Grant(db, userId, typeCode(), {s->oid});
    });
}

void CSplitScreenResourceTable::ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                                               std::wstring &group)
{
    result = kResultWrongRecord;
    auto s = std::dynamic_pointer_cast<SPLIT_SCREEN_RESOURCE>(res);
    if (!s)
        return;
    result = AtomicWrite(db, [&] {
        auto st = db.prepare(
            "UPDATE RT_SPLIT_SCREEN SET NAME = ?, WALL_ID = ?, DESKTOP_MODE = ?, CLOSED_WND_TYPE = ?, CLEAR_AREA = ?, "
            "CUBE_DESKTOP_MODE = ?, EXTRA = ?, MDEVICE_VIDEO_CLOSE = ?, MDEVICE_AUDIO_CLOSE = ?, CLOSE_TVK_DESKTOP = "
            "?, "
            "SECTION = ?, [ROW] = ?, [COLUMN] = ?, WIDTH = ?, HEIGHT = ?, CLOSED_DESKTOP_MODE = ? WHERE OID = ?;");
        st.bind(1, s->name);
        st.bind(2, s->wallid);
        BindModeColumns(st, 3, *s);
        st.bind(17, s->oid);
        if (st.execDML() == 0)
            throw MissingRow();
        GetGroupId(db, s->oid, group);
        DeleteWindows(db, s->oid);
        WriteWindows(db, s->oid, s->windows.window, s->wallid);
        DeleteSlaves(db, s->oid);
        WriteSlaves(db, s->oid, s->slaveModes);
    });
}

} // namespace resdb
