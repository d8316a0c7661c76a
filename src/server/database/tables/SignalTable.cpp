// The signal table (see SignalTable_p.h).
#include "SignalTable_p.h"

namespace resdb {

using namespace tables;

namespace {
constexpr int SQLITE_CONSTRAINT_UNIQUE_CODE = 2067;
}

void CSignalResourceTable::GetBaseSelectSql(std::string &sql) { sql = "SELECT *  FROM RT_SIGNAL"; }

void CSignalResourceTable::ReadSignalRow(SqlStatement &q, BASE_SIGNAL_RESOURCE &s)
{
    ReadOidAndName(q, s);
    s.output = SignalOutputField(q, 2);
    s.model = q.getStringField(3);
    s.AttachAudo = FlagField(q, 6);
    if (q.numFields() <= 7)
        throw CppSQLite3Exception(1000, "Invalid field index requested");
    s.SoundChannels = uint32_t(IntOr(q, 7, 0));
    // Older databases lack the trailing columns: what is there is read, the
    // rest keep their defaults.
    const int n = q.numFields();
    if (n > 8)
        s.fullScreen = FlagField(q, 8);
    if (n > 9)
        s.allowLabel = FlagField(q, 9);
    if (n > 10)
        s.online = q.fieldIsNull(10) ? true : FlagField(q, 10);
    if (n > 11)
        s.PTZ = FlagField(q, 11);
    if (n > 12)
        s.Section = q.getStringField(12);
    if (n > 13)
        s.matrixId = q.getStringField(13);
    if (n > 14)
        s.matrixInport = uint32_t(IntOr(q, 14, -1));
    if (n > 15)
        s.supportkvm = FlagField(q, 15);
    s.kvmID = uint32_t(IntByName(q, "UINTID", 0));
    s.order = IntByName(q, "ORDER", -1);
}

void CSignalResourceTable::GetBaseResource(Connection &, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                           const INNER_ONLINE_USER_RESOURCE *)
{
    auto s = std::make_shared<BASE_SIGNAL_RESOURCE>();
    s->type = RT_SIGNAL;
    ReadSignalRow(q, *s);
    res = s;
}

void CSignalResourceTable::GetDetailResource(Connection &, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                             const INNER_ONLINE_USER_RESOURCE *)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->type = RT_SIGNAL;
    ReadSignalRow(q, *s);
    ReadVDataStringMap(q.getStringField(4), s->extra);
    res = s;
}

namespace {

// Binds the 17 values of the insert in column order.
void BindInsert(SqlStatement &st, const SIGNAL_RESOURCE &s, const std::wstring &groupId, uint32_t uintId)
{
    st.bind(1, s.oid);
    st.bind(2, s.name);
    st.bind(3, std::wstring(SignalOutput2Str(s.output)));
    st.bind(4, s.model);
    st.bind(5, WriteVDataStringMap(s.extra));
    st.bind(6, groupId);
    st.bind(7, FlagText(s.AttachAudo));
    st.bind(8, AsInt(s.SoundChannels));
    st.bind(9, FlagText(s.fullScreen));
    st.bind(10, FlagText(s.allowLabel));
    st.bind(11, FlagText(s.PTZ));
    st.bind(12, s.Section);
    st.bind(13, s.matrixId);
    st.bind(14, AsInt(s.matrixInport));
    st.bind(15, FlagText(s.supportkvm));
    st.bind(16, int64_t(uintId));
    st.bind(17, s.order);
}

const char *kInsert =
    "INSERT INTO RT_SIGNAL (OID, NAME, OUTPUT, MODEL, EXTRA, GROUPID,ATTACHAUDIO,SOUNDCHANNELS, FULLSCREEN, "
    "ALLOWLABEL,PTZ,SECTION, MATRIXID, MATRIXINPORT,KVMSUPPORT,UINTID, [ORDER]) VALUES ( ?, ?, ?, ?, ?, ?, ? "
    ",?,?,?,?,?,?,?,?,?,?);";

// The name's key is written with the name: the table's trigger then finds
// it matching and spares the row its second write (Engine.cpp's upgrade).
// One row, by its rowid: with a trigger on the name SQLite cannot change the
// rows an id finds as it finds them, and an UPDATE by id first gathers them
// in a temporary table (about a third slower in the stock shell), inside the
// write connection's turn that every other change waits for.
const char *kUpdate =
    "UPDATE RT_SIGNAL SET NAME = ?1, NAME_KEY = plexa_name_key(?1), OUTPUT = ?, MODEL = ?, EXTRA = ?,ATTACHAUDIO =?,"
    "SOUNDCHANNELS=?,FULLSCREEN=?,"
    "ALLOWLABEL=?, PTZ = ?, SECTION = ?, MATRIXID = ?, MATRIXINPORT = ?, KVMSUPPORT = ?, [ORDER] = ? WHERE rowid = ?;";

void BindUpdate(SqlStatement &st, const SIGNAL_RESOURCE &s, int64_t row)
{
    st.bind(1, s.name);
    st.bind(2, std::wstring(SignalOutput2Str(s.output)));
    st.bind(3, s.model);
    st.bind(4, WriteVDataStringMap(s.extra));
    st.bind(5, FlagText(s.AttachAudo));
    st.bind(6, AsInt(s.SoundChannels));
    st.bind(7, FlagText(s.fullScreen));
    st.bind(8, FlagText(s.allowLabel));
    st.bind(9, FlagText(s.PTZ));
    st.bind(10, s.Section);
    st.bind(11, s.matrixId);
    st.bind(12, AsInt(s.matrixInport));
    st.bind(13, FlagText(s.supportkvm));
    st.bind(14, s.order);
    st.bind(15, row);
}

// The rows filed under a signal's id. A new signal's id is refused where it
// is already filed, but a file written before that check may hold an id in
// two groups: a change reaches every row of it, as an UPDATE by id does.
std::vector<int64_t> RowsOf(Connection &db, const std::wstring &oid)
{
    std::vector<int64_t> rows;
    auto q = db.prepare("SELECT rowid FROM RT_SIGNAL WHERE OID = ?;");
    q.bind(1, oid);
    while (q.step())
        rows.push_back(q.getInt64Field(0));
    return rows;
}

// Writes the signal's columns into each of `rows`; how many rows changed.
int UpdateRows(Connection &db, const SIGNAL_RESOURCE &s, const std::vector<int64_t> &rows)
{
    int changed = 0;
    auto st = db.prepare(kUpdate);
    for (const int64_t row : rows) {
        BindUpdate(st, s, row);
        changed += st.execDML();
        st.reset();
    }
    return changed;
}

} // namespace

void CSignalResourceTable::AddResource(Connection &db, const std::wstring &, const std::wstring &groupId,
                                       TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    result = kResultWrongRecord;
    auto s = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(res);
    if (!s)
        return;
    uint32_t uintId = 0;
    result = AtomicWrite(db, [&] {
        // The key is (OID, GROUPID): an id already filed in another group
        // would otherwise be stored twice, and a delete by id takes both.
        auto q = db.prepare("SELECT 1 FROM RT_SIGNAL WHERE OID = ?;");
        q.bind(1, s->oid);
        if (q.step())
            throw CppSQLite3Exception(SQLITE_CONSTRAINT_UNIQUE_CODE, "UNIQUE constraint failed: RT_SIGNAL.OID");
        uintId = TakeUintId(*this, db, s->kvmID);
        auto st = db.prepare(kInsert);
        BindInsert(st, *s, groupId, uintId);
        st.execDML();
    });
    if (Succeeded(result))
        s->kvmID = uintId;
}

void CSignalResourceTable::UpdateResource(Connection &db, const std::wstring &, const std::wstring &groupId,
                                          TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    // Inserts a new signal or rewrites the row of its own id; never a REPLACE,
    // which would delete another signal that holds the same name or number.
    result = kResultWrongRecord;
    auto s = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(res);
    if (!s)
        return;
    result = AtomicWrite(db, [&] {
        const std::vector<int64_t> rows = RowsOf(db, s->oid);
        if (rows.empty()) {
            auto st = db.prepare(kInsert);
            BindInsert(st, *s, groupId, TakeUintId(*this, db, s->kvmID));
            st.execDML();
            return;
        }
        UpdateRows(db, *s, rows);
        // The group, and the KVM number when one is given, by the same rows.
        auto g = db.prepare("UPDATE RT_SIGNAL SET GROUPID = ?1, UINTID = CASE WHEN ?2 != 0 THEN ?2 ELSE UINTID END "
                            "WHERE rowid = ?3;");
        for (const int64_t row : rows) {
            g.bind(1, groupId);
            g.bind(2, int64_t(s->kvmID));
            g.bind(3, row);
            g.execDML();
            g.reset();
        }
    });
}

void CSignalResourceTable::ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group)
{
    result = kResultWrongRecord;
    auto s = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(res);
    if (!s)
        return;
    result = AtomicWrite(db, [&] {
        GetGroupId(db, s->oid, group);
        if (UpdateRows(db, *s, RowsOf(db, s->oid)) == 0)
            throw MissingRow();
    });
}

TVKRESULT CopyIntoGroup(Connection &db, const std::wstring &oid, const std::wstring &groupId, const wchar_t *typeName)
{
    if (!db.HasResourceCopyTable())
        return MakeResult(kCopyTableMissing);
    return AtomicWrite(db, [&] {
        auto st = db.prepare("INSERT INTO RESOURCE_COPY (OID, GROUPID, TYPE) VALUES ( ?, ?, ?);");
        st.bind(1, oid);
        st.bind(2, groupId);
        st.bind(3, std::wstring(typeName));
        st.execDML();
    });
}

void CSignalResourceTable::CopyResource(Connection &db, const std::wstring &, const std::wstring &groupId,
                                        TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    result = kResultWrongRecord;
    if (!std::dynamic_pointer_cast<BASE_SIGNAL_RESOURCE>(res))
        return;
    result = CopyIntoGroup(db, res->oid, groupId, L"RT_SIGNAL");
}

void CSignalResourceTable::DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res,
                                          TVKRESULT &result, std::wstring &group, TVK_RESOURCE_LIST *deleted)
{
    // Deleting by id deletes only that id: an empty id would let the base
    // delete every signal that shares a name, so it is refused here.
    result = kResultFailed;
    if (!res || res->oid.empty())
        return;
    std::wstring own;
    GetGroupId(db, res->oid, own);
    const bool wholeSignal = group.empty() || group == own;
    result = AtomicWrite(db, [&] {
        TVKRESULT r = kResultFailed;
        CTVKResourceTable::DeleteResource(db, userId, res, r, group, deleted);
        if (!Succeeded(r))
            throw std::runtime_error("signal delete failed");
        if (wholeSignal) {
            // The signal is gone: so are its copies, ports and memberships.
            DeleteWhere(db, "DELETE FROM RESOURCE_COPY WHERE OID = ?;", res->oid);
            DeleteWhere(db, "DELETE FROM INPORT WHERE OID = ?;", res->oid);
            DeleteWhere(db, "DELETE FROM OUTPORT WHERE OID = ?;", res->oid);
            DeleteWhere(db, "DELETE FROM RT_SCENE_WITH_RESOURCE WHERE RES_ID = ?;", res->oid);
            DeleteWhere(db, "DELETE FROM USER_OPERABLE_RES WHERE RESOURCEID = ?;", res->oid);
        }
    });
}

} // namespace resdb
