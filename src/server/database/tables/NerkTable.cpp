// The NERK table (see NerkTable_p.h). The system row and all its channel and
// function rows are written in one savepoint.
#include "NerkTable_p.h"

namespace resdb {

using namespace tables;

namespace {

// Names the two tables of one direction, so that the same read, write and delete code serves
// inputs and outputs. The names are joined into the SQL text, as a table name can't be a bound
// parameter, and so must stay fixed strings and never come from data.
struct Direction {
    const char *channels;
    const char *functions;
};
constexpr Direction kIn{"RT_NERK_IN_CHANNEL_INFO", "RT_NERK_IN_CHANNEL_FUNC_INFO"};
constexpr Direction kOut{"RT_NERK_OUT_CHANNEL_INFO", "RT_NERK_OUT_CHANNEL_FUNC_INFO"};

// Returns a column by name; t starts empty, so a column that yields no text gives an empty string.
std::wstring Text(SqlStatement &q, const char *name)
{
    std::wstring t;
    TextByName(q, name, t);
    return t;
}

void ReadChannels(Connection &db, const Direction &dir, const std::wstring &oid, const INNER_ONLINE_USER_RESOURCE *user,
                  std::list<NERK_DEVICE_INFO> &out)
{
    // An error in here is logged and not passed on: out keeps the channels read before it, and the
    // caller continues with them.
    try {
        // Without a user, or with one who has entered no scenes, there is no limit and the
        // channels of the whole system are read.
        const bool scenes = user && !EnteredScenes(*user).empty();
        std::string sql = std::string("SELECT * FROM ") + dir.channels + " WHERE OID = ?";
        if (scenes)
            sql += " AND SCENEID IN (SELECT value FROM json_each(?))";
        // With a limit the text has a second parameter, which takes the scene ids as one JSON
        // array. json_each turns it into rows, so two ids or twenty need the same SQL. A channel
        // whose SCENEID is null matches no scene and is left out.
        auto q = db.prepare(sql + " ORDER BY rowid;");
        q.bind(1, oid);
        if (scenes)
            q.bind(2, JsonArray(std::vector<std::wstring>(EnteredScenes(*user).begin(), EnteredScenes(*user).end())));
        // Prepared once and run again for each channel. Functions are found by system id, channel
        // and type, the same values WriteChannels copies from the channel into each function row.
        auto f = db.prepare(std::string("SELECT * FROM ") + dir.functions +
                            " WHERE OID = ? AND CHANNEL = ? AND TYPE = ? ORDER BY rowid;");
        while (q.step()) {
            NERK_DEVICE_INFO c;
            c.devName = Text(q, "DEVNAME");
            c.deviceid = Text(q, "DEVID");
            c.type = Text(q, "TYPE");
            c.channel = Text(q, "CHANNEL");
            c.name = Text(q, "NAME");
            c.family = Text(q, "FAMILY");
            c.familyType = Text(q, "FAMILYTYPE");
            c.familyName = Text(q, "FAMILYNAME");
            c.sceneId = Text(q, "SCENEID");
            // SQLite refuses new bindings on a statement that has been stepped, so it is reset
            // before the next channel's values go in.
            f.reset();
            f.bind(1, oid);
            f.bind(2, c.channel);
            f.bind(3, c.type);
            while (f.step()) {
                DEVICE_FUNC_INFO fn;
                fn.funcid = Text(f, "FUNCID");
                fn.funcname = Text(f, "NAME");
                fn.deviceid = Text(f, "DEVID");
                // The type is stored as text; WriteChannels writes it with ResourceType2Str, the
                // counterpart of this call.
                fn.type = Str2ResourceType(Text(f, "DEVTYPE").c_str());
                fn.jsonvalue = Text(f, "JSON");
                c.func.push_back(std::move(fn));
            }
            out.push_back(std::move(c));
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    }
}

// Clears both tables of one direction for one system; the other direction needs its own call.
void DeleteChannels(Connection &db, const Direction &dir, const std::wstring &oid)
{
    DeleteWhere(db, std::string("DELETE FROM ") + dir.channels + " WHERE OID = ?;", oid);
    DeleteWhere(db, std::string("DELETE FROM ") + dir.functions + " WHERE OID = ?;", oid);
}

// Replaces the channels of one direction as a whole. The old rows go first, so an empty list
// simply leaves the system without channels, and adding a system also clears rows left under its
// id. The insertion order matters, as ReadChannels returns the rows by rowid.
void WriteChannels(Connection &db, const Direction &dir, const std::wstring &oid,
                   const std::list<NERK_DEVICE_INFO> &channels)
{
    DeleteChannels(db, dir, oid);
    auto c =
        db.prepare(std::string("INSERT INTO ") + dir.channels +
                   " (OID, DEVNAME, DEVID, TYPE, CHANNEL, NAME, FAMILY, FAMILYTYPE, FAMILYNAME, SCENEID) VALUES (?, "
                   "?, ?, ?, ?, ?, ?, ?, ?, ?);");
    auto f =
        db.prepare(std::string("INSERT INTO ") + dir.functions +
                   " (OID, CTRLDEVID, TYPE, CHANNEL, FUNCID, NAME, DEVID, DEVTYPE, JSON) VALUES (?, ?, ?, ?, ?, ?, "
                   "?, ?, ?);");
    for (const auto &ch : channels) {
        c.reset();
        c.bind(1, oid);
        c.bind(2, ch.devName);
        c.bind(3, ch.deviceid);
        c.bind(4, ch.type);
        c.bind(5, ch.channel);
        c.bind(6, ch.name);
        c.bind(7, ch.family);
        c.bind(8, ch.familyType);
        c.bind(9, ch.familyName);
        c.bind(10, ch.sceneId);
        c.execDML();
        for (const auto &fn : ch.func) {
            f.reset();
            f.bind(1, oid);
            // Two devices are stored per function: CTRLDEVID is the channel's own device, while
            // DEVID, bound as parameter 7, is the one the function names.
            f.bind(2, ch.deviceid);
            f.bind(3, ch.type);
            f.bind(4, ch.channel);
            f.bind(5, fn.funcid);
            f.bind(6, fn.funcname);
            f.bind(7, fn.deviceid);
            f.bind(8, std::wstring(ResourceType2Str(fn.type)));
            f.bind(9, fn.jsonvalue);
            f.execDML();
        }
    }
}

// Shared by the base and the detail read. Model and control string are fetched by name, so they
// may stand at different positions in the two selects.
void ReadHeader(SqlStatement &q, BASE_NERK_RESOURCE &n)
{
    n.type = RT_NERK;
    CTVKResourceTable::ReadOidAndName(q, n);
    TextByName(q, "MODEL", n.model);
    n.dispModel = n.model;
    TextByName(q, "CTRLSTRING", n.ctrlstring);
    // The column holds the form made by StoredSecretText, so it has to be converted back before
    // use. Both writers convert it again on the way in.
    n.ctrlstring = ReadSecretText(n.ctrlstring);
}

} // namespace

void CNERKResourceTable::GetBaseSelectSql(std::string &sql)
{
    // ReadHeader looks for MODEL and CTRLSTRING by name, so they must stay in this list. EXTRA is
    // left to the detail read.
    sql = "SELECT OID, NAME, MODEL, CTRLSTRING FROM RT_NERK";
}

void CNERKResourceTable::GetBaseResource(Connection &, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                         const INNER_ONLINE_USER_RESOURCE *)
{
    auto n = std::make_shared<BASE_NERK_RESOURCE>();
    ReadHeader(q, *n);
    res = n;
}

void CNERKResourceTable::GetDetailResource(Connection &db, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                           const INNER_ONLINE_USER_RESOURCE *)
{
    // ReadHeader has to run before the channels are read, since it supplies the id they are
    // selected by.
    auto n = std::make_shared<NERK_RESOURCE>();
    ReadHeader(q, *n);
    std::wstring extra;
    if (TextByName(q, "EXTRA", extra))
        ReadVDataStringMap(extra, n->extraData);
    // The scene limit comes from the user the call's connection carries.
    ReadChannels(db, kIn, n->oid, db.callingUser, n->input);
    ReadChannels(db, kOut, n->oid, db.callingUser, n->output);
    res = n;
}

void CNERKResourceTable::AddResource(Connection &db, const std::wstring &, const std::wstring &groupId,
                                     TVK_RESOURCE_PTR &res, TVKRESULT &result)
{
    result = kResultWrongRecord;
    auto n = std::dynamic_pointer_cast<NERK_RESOURCE>(res);
    if (!n)
        return;
    // The system row and the channel and function rows of both directions are written in one
    // AtomicWrite block, so an error in any of them reaches it as the failure of the whole.
    result = AtomicWrite(db, [&] {
        auto st = db.prepare(
            "INSERT INTO RT_NERK (OID, NAME, MODEL, CTRLSTRING, EXTRA, GROUPID) VALUES ( ?, ?, ?, ?, ?, ? );");
        st.bind(1, n->oid);
        st.bind(2, n->name);
        st.bind(3, n->model);
        st.bind(4, StoredSecretText(n->ctrlstring));
        st.bind(5, WriteVDataStringMap(n->extraData));
        st.bind(6, groupId);
        st.execDML();
        WriteChannels(db, kIn, n->oid, n->input);
        WriteChannels(db, kOut, n->oid, n->output);
    });
}

void CNERKResourceTable::ModifyResource(Connection &db, TVK_RESOURCE_PTR &res, TVKRESULT &result, std::wstring &group)
{
    result = kResultWrongRecord;
    auto n = std::dynamic_pointer_cast<NERK_RESOURCE>(res);
    if (!n)
        return;
    result = AtomicWrite(db, [&] {
        // Hands the stored group back to the caller; the UPDATE below doesn't touch GROUPID.
        GetGroupId(db, n->oid, group);
        auto st = db.prepare("UPDATE RT_NERK SET NAME = ?, MODEL = ?, CTRLSTRING = ?, EXTRA = ? WHERE OID = ?;");
        st.bind(1, n->name);
        st.bind(2, n->model);
        st.bind(3, StoredSecretText(n->ctrlstring));
        st.bind(4, WriteVDataStringMap(n->extraData));
        st.bind(5, n->oid);
        // No row matched means that the system doesn't exist. The throw comes before
        // WriteChannels, which would otherwise store channels under an id without a system.
        if (st.execDML() == 0)
            throw MissingRow();
        WriteChannels(db, kIn, n->oid, n->input);
        WriteChannels(db, kOut, n->oid, n->output);
    });
}

void CNERKResourceTable::DeleteResource(Connection &db, const std::wstring &userId, TVK_RESOURCE_PTR &res,
                                        TVKRESULT &result, std::wstring &group, TVK_RESOURCE_LIST *deleted)
{
    result = kResultFailed;
    if (!res || res->oid.empty())
        return;
    result = AtomicWrite(db, [&] {
        // The two calls clear four child tables, two per direction, before the base class deletes
        // the system itself.
        DeleteChannels(db, kIn, res->oid);
        DeleteChannels(db, kOut, res->oid);
        // The base class gives its outcome in r. A failure is thrown on, so that the child deletes
        // above don't count as a finished delete.
        TVKRESULT r = kResultFailed;
        CTVKResourceTable::DeleteResource(db, userId, res, r, group, deleted);
        if (!Succeeded(r))
            throw std::runtime_error("NERK delete failed");
    });
}

} // namespace resdb
