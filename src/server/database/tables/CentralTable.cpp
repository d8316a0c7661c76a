// The central-control table (see CentralTable_p.h). A host and all its
// equipment rows are written in one savepoint. Equipment ids and names are
// unique across hosts, so a row is inserted, never replaced: a clash fails
// the write instead of taking another host's equipment away.
#include "CentralTable_p.h"

namespace resdb {

using namespace tables;

namespace {

// Maps one host record onto a row of RT_CREATOR and rows in five equipment tables, tied to it by
// the host's OID. A base read takes the host's own columns only; a detail read then queries each
// equipment table on the same connection. Add and modify write the host row first and then replace
// its equipment as a whole, with no comparison of old and new. This list of tables drives deletion
// alone: reading and writing name their tables themselves, so a new kind of equipment has to be
// added in all three places.
const char *const kDeviceTables[] = {"RT_CREATOR_LIGHT", "RT_CREATOR_CURTAIN", "RT_CREATOR_VOLUM", "RT_CREATOR_SCREEN",
                                     "RT_CREATOR_AC"};

// The record's oid is the equipment's own CREATOR_ID; the OID column of these tables holds the
// host's id and is not read back. WriteList binds the two the same way.
void ReadBase(SqlStatement &q, CENTRAL_BASE_INFO &d)
{
    TextByName(q, "NAME", d.name);
    TextByName(q, "CREATOR_ID", d.oid);
    d.type = IntByName(q, "CREATOR_IO_TYPE", 0);
    d.channel = IntByName(q, "CHANNEL_NUM", 0);
    TextByName(q, "REMARK", d.desc);
}

void ReadValue(SqlStatement &q, CENTRAL_BASE_VALUE_INFO &d)
{
    ReadBase(q, d);
    d.open = IntByName(q, "bON", 0) != 0;
    d.value = IntByName(q, "VALUE", 0);
}

// Reads one equipment table into a list, with `read` filling each record from the current row. An
// error is logged and ends this list only: rows already read stay in it, and the caller goes on
// with the next table.
template <class T, class Fn>
void ReadList(Connection &db, const char *table, const std::wstring &oid, std::vector<T> &out, Fn &&read)
{
    try {
        // A table name cannot be a bound parameter, so it is joined into the text; the callers
        // pass literals. Sorting by rowid normally gives the order in which WriteList inserted the
        // rows.
        auto q = db.prepare(std::string("SELECT * FROM ") + table + " WHERE OID = ? ORDER BY rowid;");
        q.bind(1, oid);
        while (q.step()) {
            T d;
            read(q, d);
            out.push_back(std::move(d));
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    }
}

// Inserts one row per list entry through a single prepared statement. The extra column text must
// start with a comma and name exactly extraCount columns, which `bindExtra` fills from parameter 7
// on. For lights, ", bON, VALUE" with a count of 2 makes eight columns and eight placeholders.
template <class T, class Fn>
void WriteList(Connection &db, const char *table, const char *extraColumns, int extraCount, const std::wstring &oid,
               const std::vector<T> &list, Fn &&bindExtra)
{
    std::string sql = std::string("INSERT INTO ") + table +
                      " (OID, NAME, CREATOR_ID, CREATOR_IO_TYPE, CHANNEL_NUM, "
                      "REMARK" +
                      extraColumns + ") VALUES ( ?, ?, ?, ?, ?, ?";
    for (int i = 0; i < extraCount; ++i)
        sql += ", ?";
    auto st = db.prepare(sql + ");");
    for (const auto &d : list) {
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so this
        // comes before the binds.
        st.reset();
        st.bind(1, oid);
        st.bind(2, d.name);
        st.bind(3, d.oid);
        st.bind(4, d.type);
        st.bind(5, d.channel);
        st.bind(6, d.desc);
        bindExtra(st, d);
        // Nothing is caught here, unlike in ReadList: a failed insert has to leave the function so
        // that the surrounding atomic write sees it.
        st.execDML();
    }
}

// The numbers follow the six common columns and match the order of ", bON, VALUE" in the callers'
// column text.
void BindValue(SqlStatement &st, const CENTRAL_BASE_VALUE_INFO &d)
{
    st.bind(7, d.open ? 1 : 0);
    st.bind(8, d.value);
}

} // namespace

void CCentralResourceTable::GetBaseResource(Connection &, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                            const INNER_ONLINE_USER_RESOURCE *)
{
    auto c = std::make_shared<BASE_DEVICE_RESOURCE>();
    c->type = RT_CREATOR;
    ReadOidAndName(q, *c);
    TextByName(q, "MODEL", c->model);
    TextByName(q, "CTRLSTRING", c->ctrlstring);
    // Add and modify store this column through StoredSecretText, so the raw text has to pass
    // through ReadSecretText before use.
    c->ctrlstring = ReadSecretText(c->ctrlstring);
    res = c;
}

// Needs c.oid to be set already, as it is the key of all five queries.
void CCentralResourceTable::ReadDevices(Connection &db, CENTRAL_RESOURCE &c)
{
    ReadList(db, "RT_CREATOR_LIGHT", c.oid, c.light, [](SqlStatement &q, CENTRAL_LIGHIT_INFO &d) { ReadValue(q, d); });
    ReadList(db, "RT_CREATOR_CURTAIN", c.oid, c.curtain,
             [](SqlStatement &q, CENTRAL_CURTAIN_INFO &d) { ReadBase(q, d); });
    ReadList(db, "RT_CREATOR_VOLUM", c.oid, c.volume, [](SqlStatement &q, CENTRAL_VOLUME_INFO &d) { ReadValue(q, d); });
    ReadList(db, "RT_CREATOR_SCREEN", c.oid, c.screen,
             [](SqlStatement &q, CENTRAL_SCREEN_INFO &d) { ReadValue(q, d); });
    ReadList(db, "RT_CREATOR_AC", c.oid, c.AC, [](SqlStatement &q, CENTRAL_AC_INFO &d) {
        ReadValue(q, d);
        d.tmode = IntByName(q, "TMP_MODE", 0);
        d.max = IntByName(q, "MAX_VAL", 0);
        d.min = IntByName(q, "MIN_VAL", 0);
        d.heatEnable = IntByName(q, "HEAT_ENABLE", 0) != 0;
        d.maxHeat = IntByName(q, "MAX_HEAT", 0);
        d.minHeat = IntByName(q, "MIN_HEAT", 0);
    });
}

void CCentralResourceTable::GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                              const INNER_ONLINE_USER_RESOURCE *)
{
    auto c = std::make_shared<CENTRAL_RESOURCE>();
    c->type = RT_CREATOR;
    ReadOidAndName(q, *c);
    TextByName(q, "MODEL", c->model);
    TextByName(q, "CTRLSTRING", c->ctrlstring);
    c->ctrlstring = ReadSecretText(c->ctrlstring);
    std::wstring extra;
    // The map stays as constructed when TextByName reports no text for the column.
    if (TextByName(q, "EXTRA", extra))
        ReadVDataStringMap(extra, c->extra);
    ReadDevices(db, *c);
    res = c;
}

void CCentralResourceTable::DeleteDevices(Connection &db, const std::wstring &oid)
{
    for (const char *table : kDeviceTables)
        DeleteWhere(db, std::string("DELETE FROM ") + table + " WHERE OID = ?;", oid);
}

// Clearing the old rows first keeps the host's own equipment from clashing with itself on insert,
// and drops what is no longer listed: a host saved with two of its three lights keeps two rows,
// and an empty list removes that kind.
void CCentralResourceTable::WriteDevices(Connection &db, const CENTRAL_RESOURCE &c)
{
    DeleteDevices(db, c.oid);
    WriteList(db, "RT_CREATOR_LIGHT", ", bON, VALUE", 2, c.oid, c.light, BindValue);
    WriteList(db, "RT_CREATOR_CURTAIN", "", 0, c.oid, c.curtain, [](SqlStatement &, const CENTRAL_CURTAIN_INFO &) {});
    WriteList(db, "RT_CREATOR_VOLUM", ", bON, VALUE", 2, c.oid, c.volume, BindValue);
    WriteList(db, "RT_CREATOR_SCREEN", ", bON, VALUE", 2, c.oid, c.screen, BindValue);
    // Eight extra columns: BindValue fills 7 and 8, the lambda 9 to 14. The column text, the count
    // and these numbers have to change together.
    WriteList(db, "RT_CREATOR_AC", ", bON, VALUE, TMP_MODE, MAX_VAL, MIN_VAL, HEAT_ENABLE, MAX_HEAT, MIN_HEAT", 8,
              c.oid, c.AC, [](SqlStatement &st, const CENTRAL_AC_INFO &d) {
                  BindValue(st, d);
                  st.bind(9, d.tmode);
                  st.bind(10, d.max);
                  st.bind(11, d.min);
                  st.bind(12, d.heatEnable ? 1 : 0);
                  st.bind(13, d.maxHeat);
                  st.bind(14, d.minHeat);
              });
}

void CCentralResourceTable::AddResource(Connection &db, const std::wstring &, const std::wstring &,
                                        TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    // Set before the cast so that the early return reports it; a null record fails the cast as
    // well.
    result = kResultWrongRecord;
    auto c = std::dynamic_pointer_cast<CENTRAL_RESOURCE>(res);
    if (!c)
        return;
    result = AtomicWrite(db, [&] {
        auto st = db.prepare("INSERT INTO RT_CREATOR (OID, NAME, MODEL, CTRLSTRING, EXTRA) VALUES ( ?, ?, ?, ?, ? );");
        st.bind(1, c->oid);
        st.bind(2, c->name);
        st.bind(3, c->model);
        st.bind(4, StoredSecretText(c->ctrlstring));
        st.bind(5, WriteVDataStringMap(c->extra));
        st.execDML();
        WriteDevices(db, *c);
    });
}

void CCentralResourceTable::ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &)
{
    result = kResultWrongRecord;
    auto c = std::dynamic_pointer_cast<CENTRAL_RESOURCE>(res);
    if (!c)
        return;
    result = AtomicWrite(db, [&] {
        auto st = db.prepare("UPDATE RT_CREATOR SET NAME = ?, MODEL = ?, CTRLSTRING = ?, EXTRA = ? WHERE OID = ?;");
        st.bind(1, c->name);
        st.bind(2, c->model);
        st.bind(3, StoredSecretText(c->ctrlstring));
        st.bind(4, WriteVDataStringMap(c->extra));
        st.bind(5, c->oid);
        // SQLite counts matched rows even when their values stay the same, so 0 means that no host
        // has this OID. Throwing here stops the write before equipment is inserted for a host that
        // does not exist.
        if (st.execDML() == 0)
            throw MissingRow();
        WriteDevices(db, *c);
    });
}

void CCentralResourceTable::DeleteResource(Connection &db, const std::wstring &, TVK_RESOURCE_PTR &res,
                                           TVKRESULT &result, std::wstring &, TVK_RESOURCE_LIST *deleted)
{
    result = kResultFailed;
    // Only the oid is needed, so there is no cast to the detailed record type as in add and
    // modify.
    if (!res || res->oid.empty())
        return;
    result = DeleteRecordAtomically(*this, db, res, deleted, [&] {
        DeleteDevices(db, res->oid);
        DeleteWhere(db, "DELETE FROM RT_CREATOR WHERE OID = ?;", res->oid);
    });
}

} // namespace resdb
