// The processor table (see ProcessorTable_p.h). The processor row, its ports
// and its boards are written in one savepoint; an add never replaces another
// processor, a modify of a missing one fails.
#include "ProcessorTable_p.h"

namespace resdb {

using namespace tables;

// Maps a processor record onto one RT_PROCESSOR row plus port rows and PROCESSOR_BORADS rows that
// hang on the same OID. Both reads go through ReadRow, which takes columns by position and then
// fetches the boards; the detail read adds the ports. Add and modify meet in Write, which stores
// the main row first and then rewrites the child rows from the record, so the record handed in has
// to be complete. Modify checks this beforehand for inputs that signals are tied to. Delete lets
// the base class remove the record and then clears ports and boards.
void CProcessorResourceTable::GetBaseSelectSql(std::string &sql) { sql = "SELECT * FROM RT_PROCESSOR"; }

// Boards are appended to out, which is not cleared first. A failing query is logged and goes no
// further, so the caller gets the boards read up to that point.
void CProcessorResourceTable::ReadBoards(Connection &db, const std::wstring &oid, const std::wstring &sysId,
                                         std::list<DISPLAY_OUTPUT> &out, const wchar_t *kind)
{
    try {
        // Rowid order gives the boards back in the order SaveBoards inserted them.
        auto q =
            db.prepare(sysId.empty() ? "SELECT * FROM PROCESSOR_BORADS WHERE OID = ? AND BORAD_TYPE = ? ORDER BY rowid;"
                                     : "SELECT * FROM PROCESSOR_BORADS WHERE OID = ? AND BORAD_TYPE = ? AND SYSID = ? "
                                       "ORDER BY rowid;");
        q.bind(1, oid);
        q.bind(2, std::wstring(kind));
        // Only the longer statement has a third placeholder; SQLite rejects a bind to an index the
        // statement lacks.
        if (!sysId.empty())
            q.bind(3, sysId);
        while (q.step()) {
            // Fields are taken by table position: after the OID at 0 come IP, slot, channel and
            // the cube's X and Y. A change to the table's column order would shift them without an
            // error.
            DISPLAY_OUTPUT o;
            o.ip = q.getStringField(1);
            o.slot = uint32_t(IntOr(q, 2, 0));
            o.channel = uint32_t(IntOr(q, 3, 0));
            o.cube = {uint32_t(IntOr(q, 4, 0)), uint32_t(IntOr(q, 5, 0))};
            out.push_back(std::move(o));
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    }
}

// Fills what the base and the detail record share. The positions depend on the column order of
// SELECT *; field 13 is skipped, so the display model is read from 14.
void CProcessorResourceTable::ReadRow(Connection &db, SqlStatement &q, BASE_PROCESSOR_RESOURCE &p)
{
    p.type = RT_PROCESSOR;
    ReadOidAndName(q, p);
    p.model = q.getStringField(2);
    // Counterpart of StoredSecretText in Write; the two must change together or stored values can
    // no longer be read back.
    p.ctrlstring = ReadSecretText(q.getStringField(3));
    p.commversion = q.getStringField(4);
    p.row = uint32_t(IntOr(q, 5, 0));
    p.column = uint32_t(IntOr(q, 6, 0));
    p.unitwidth = uint32_t(IntOr(q, 7, 0));
    p.unitheight = uint32_t(IntOr(q, 8, 0));
    p.beginindex = {uint32_t(IntOr(q, 9, 0)), uint32_t(IntOr(q, 10, 0))};
    p.endindex = {uint32_t(IntOr(q, 11, 0)), uint32_t(IntOr(q, 12, 0))};
    p.dispModel = q.getStringField(14);
    ReadVDataStringMap(q.getStringField(15), p.extra);
    p.strsysid = q.getStringField(16);
    ReadSubSysInfo(q.getStringField(17), p.lstdisplaydev);
    // The board lookups use oid and strsysid, so both must be set before this point.
    ReadBoards(db, p.oid, p.strsysid, p.display, L"NORMAL");
    ReadBoards(db, p.oid, p.strsysid, p.displaybackup, L"DISP_BAK");
    try {
        // COLLECT rows carry just an IP and are written without a system id, so they are looked up
        // by OID and type alone. Rows with a NULL IP are passed over.
        auto c = db.prepare("SELECT IP FROM PROCESSOR_BORADS WHERE OID = ? AND BORAD_TYPE = 'COLLECT' ORDER BY rowid;");
        c.bind(1, p.oid);
        while (c.step())
            if (!c.fieldIsNull(0))
                p.collect.push_back(c.getStringField(0));
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    }
}

void CProcessorResourceTable::GetBaseResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                              const INNER_ONLINE_USER_RESOURCE *)
{
    auto p = std::make_shared<BASE_PROCESSOR_RESOURCE>();
    ReadRow(db, q, *p);
    res = p;
}

// Reads the same row as the base read and adds the input ports and the NORMAL output ports, the
// same kind Write saves.
void CProcessorResourceTable::GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                                const INNER_ONLINE_USER_RESOURCE *)
{
    auto p = std::make_shared<PROCESSOR_RESOURCE>();
    ReadRow(db, q, *p);
    int32_t output = 0;
    QueryInports(db, p->oid, p->inport, output);
    QueryOutports(db, p->oid, p->outport, L"NORMAL");
    res = p;
}

// Only inserts: Write deletes the processor's old board rows before the first call. One prepared
// statement serves the whole list, and an empty list writes nothing.
void CProcessorResourceTable::SaveBoards(Connection &db, const std::wstring &oid, const std::wstring &sysId,
                                         const std::list<DISPLAY_OUTPUT> &boards, const wchar_t *kind)
{
    auto st =
        db.prepare("INSERT INTO PROCESSOR_BORADS (OID, IP, SLOT, CHANNEL, X, Y, BORAD_TYPE, SYSID) VALUES ( ?, ?, "
                   "?, ?, ?, ?, ?, ? );");
    for (const auto &b : boards) {
        st.reset();
        st.bind(1, oid);
        st.bind(2, b.ip);
        st.bind(3, AsInt(b.slot));
        st.bind(4, AsInt(b.channel));
        st.bind(5, AsInt(b.cube.x));
        st.bind(6, AsInt(b.cube.y));
        st.bind(7, std::wstring(kind));
        st.bind(8, sysId);
        st.execDML();
    }
}

// Must run inside AtomicWrite, since a throw halfway relies on the savepoint to take back the rows
// already written.
void CProcessorResourceTable::Write(Connection &db, const std::wstring &groupId, const PROCESSOR_RESOURCE &p, bool add)
{
    // Both statements take the same first 17 values in the same order: 16 columns, then OID. The
    // insert has GROUPID as an 18th. The update does not name GROUPID, so it cannot move a
    // processor to another group.
    auto st = db.prepare(
        add ? "INSERT INTO RT_PROCESSOR (NAME, MODEL, CTRLSTRING, COMMVERSION, [ROW], [COLUMN], WIDTH, HEIGHT, "
              "BEGIN_X, "
              "BEGIN_Y, END_X, END_Y, DISMODEL, EXTRA, SYSID, SUBSYSINFO, OID, GROUPID) VALUES ( ?, ?, ?, ?, ?, ?, ?, "
              "?, "
              "?, ?, ?, ?, ?, ?, ?, ?, ?, ?);"
            : "UPDATE RT_PROCESSOR SET NAME = ?, MODEL = ?, CTRLSTRING = ?, COMMVERSION = ?, [ROW] = ?, [COLUMN] = ?, "
              "WIDTH = ?, HEIGHT = ?, BEGIN_X = ?, BEGIN_Y = ?, END_X = ?, END_Y = ?, DISMODEL = ?, EXTRA = ?, SYSID = "
              "?, "
              "SUBSYSINFO = ? WHERE OID = ?;");
    int n = 1;
    st.bind(n++, p.name);
    st.bind(n++, p.model);
    st.bind(n++, StoredSecretText(p.ctrlstring));
    st.bind(n++, p.commversion);
    st.bind(n++, AsInt(p.row));
    st.bind(n++, AsInt(p.column));
    st.bind(n++, AsInt(p.unitwidth));
    st.bind(n++, AsInt(p.unitheight));
    st.bind(n++, AsInt(p.beginindex.x));
    st.bind(n++, AsInt(p.beginindex.y));
    st.bind(n++, AsInt(p.endindex.x));
    st.bind(n++, AsInt(p.endindex.y));
    st.bind(n++, p.dispModel);
    st.bind(n++, WriteVDataStringMap(p.extra));
    st.bind(n++, p.strsysid);
    // A processor without sub-systems gets NULL here, not the text of an empty list.
    if (p.lstdisplaydev.empty())
        st.bindNull(n++);
    else
        st.bind(n++, WriteSubSysInfo(p.lstdisplaydev));
    st.bind(n++, p.oid);
    if (add)
        st.bind(n++, groupId);
    // An UPDATE that matches no OID is no SQL error, so the row count is checked. Throwing here
    // also keeps ports and boards from being written for a processor that has no row.
    if (st.execDML() == 0)
        throw MissingRow();
    SaveInports(db, p.oid, p.inport);
    DeleteOutports(db, p.oid);
    SaveOutports(db, p.oid, p.outport, L"NORMAL");
    // Goes by OID alone and so removes the boards of every system id and the COLLECT rows too; all
    // of them have to be written again below.
    DeleteWhere(db, "DELETE FROM PROCESSOR_BORADS WHERE OID = ?;", p.oid);
    SaveBoards(db, p.oid, p.strsysid, p.display, L"NORMAL");
    SaveBoards(db, p.oid, p.strsysid, p.displaybackup, L"DISP_BAK");
    auto c = db.prepare("INSERT INTO PROCESSOR_BORADS (OID, IP, BORAD_TYPE) VALUES ( ?, ?, 'COLLECT' );");
    for (const auto &ip : p.collect) {
        c.reset();
        c.bind(1, p.oid);
        c.bind(2, ip);
        c.execDML();
    }
    for (const auto &sub : p.lstdisplaydev) {
        // Filed under the sub-system's own id, so that ReadBoards can pick out its boards by that
        // id.
        SaveBoards(db, p.oid, sub.strsysid, sub.display, L"NORMAL");
        SaveBoards(db, p.oid, sub.strsysid, p.displaybackup, L"DISP_BAK");
    }
}

// Collects the tied channels and strikes out those the record still has. With ties on 1, 2 and 5
// and a record listing inputs 1 and 2, the result is {5}. A processor that is not stored has no
// ties, so the result is empty and the modify goes on.
std::set<int64_t> CProcessorResourceTable::TiedInputsLeftOut(Connection &db, const PROCESSOR_RESOURCE &p)
{
    std::set<int64_t> tied;
    // Only inputs fed by a signal count; those with another headwater type or no channel number
    // may be left out freely.
    auto q = db.prepare("SELECT DISTINCT CHANNEL FROM INPORT WHERE OID = ? AND HEADWATER_TYPE = ? AND CHANNEL IS NOT "
                        "NULL;");
    q.bind(1, p.oid);
    q.bind(2, std::wstring(ResourceType2Str(RT_SIGNAL)));
    while (q.step())
        tied.insert(q.getInt64Field(0));
    // The cast through int32_t gives the number the signed form it is compared in: a logicno of
    // 4294967295 becomes -1 and matches a stored -1, which it would not if widened directly.
    for (const auto &port : p.inport)
        tied.erase(int64_t(int32_t(port.logicno)));
    return tied;
}

// The cast fails for a null pointer and for a record that is only a BASE_PROCESSOR_RESOURCE; the
// result is then the wrong-record code and the database is not touched.
void CProcessorResourceTable::AddResource(Connection &db, const std::wstring &, const std::wstring &groupId,
                                          TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    result = kResultWrongRecord;
    auto p = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(res);
    if (!p)
        return;
    result = AtomicWrite(db, [&] { Write(db, groupId, *p, true); });
}

void CProcessorResourceTable::ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                                             std::wstring &group)
{
    result = kResultWrongRecord;
    auto p = std::dynamic_pointer_cast<PROCESSOR_RESOURCE>(res);
    if (!p)
        return;
    // A modify replaces the stored inputs with the record's. One built from
    // a part of the stored record (no inputs, or some left out) would delete
    // the signals' ties to the inputs it lacks without anyone asking: such a
    // modify is refused, and nothing of it is written. A tie goes by a
    // modify that keeps its input and changes the input's feeds.
    if (const std::set<int64_t> missing = TiedInputsLeftOut(db, *p); !missing.empty()) {
        // The set is ordered, so the log lists the channels ascending, for example "2, 5".
        std::string channels;
        for (int64_t c : missing)
            channels += (channels.empty() ? "" : ", ") + std::to_string(c);
        DebugOutput("modify of processor " + toUtf8(p->oid) + " refused: it leaves out input(s) " + channels +
                    ", which signals are tied to");
        result = MakeResult(kTiedInputsLeftOut);
        return;
    }
    // The processor stays in its stored group, which the caller learns. A
    // processor not stored yet is written into the root group: the wall
    // configuration stores a newly found processor system with a modify.
    result = AtomicWrite(db, [&] {
        bool stored = false;
        {
            // The inner block ends this query before Write changes the same table.
            auto q = db.prepare("SELECT 1 FROM RT_PROCESSOR WHERE OID = ?;");
            q.bind(1, p->oid);
            stored = q.step();
        }
        // Has to come before Write, which takes the group from here when it inserts.
        GetGroupId(db, p->oid, group);
        Write(db, group, *p, !stored);
    });
}

// A null record or an empty id is refused before anything is opened.
void CProcessorResourceTable::DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res,
                                             TVKRESULT &result, std::wstring &group, TVK_RESOURCE_LIST *deleted)
{
    result = kResultFailed;
    if (!res || res->oid.empty())
        return;
    result = AtomicWrite(db, [&] {
        TVKRESULT r = kResultFailed;
        CTVKResourceTable::DeleteResource(db, userId, res, r, group, deleted);
        // The base class reports failure through r, not by throwing. The throw turns it into an
        // exception so that the savepoint is rolled back and the ports and boards stay.
        if (!Succeeded(r))
            throw std::runtime_error("processor delete failed");
        DeleteOutports(db, res->oid);
        DeleteInports(db, res->oid);
        DeleteWhere(db, "DELETE FROM PROCESSOR_BORADS WHERE OID = ?;", res->oid);
    });
}

} // namespace resdb
