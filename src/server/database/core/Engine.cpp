// Engine start-up, first-start creation from the schema script, connections
// and the table map.
#include "Engine_p.h"
#include "GroupCommit_p.h"
#include "Text_p.h"
#include "ColumnXml_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <plexa_os/Library.h>
#include <plexa_os/Paths.h>
#include <plexa_os/Secrets.h>

#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>
#include <system_error>

extern "C" const unsigned char resdb_builtin_schema[];
extern "C" const unsigned long resdb_builtin_schema_size;

namespace resdb {

namespace fs = std::filesystem;

namespace {

void LogError(const std::string &message) { LogToHost(true, message); }

// Tables every start relies on; a script that leaves one out is not a schema.
const char *const kRequiredTables[] = {"RT_USER", "RT_GROUP",          "RT_SIGNAL",           "RT_MODE",
                                       "XML_UI",  "MATRIX_SCRIPT",     "CUSTOM_DATA",         "INPORT",
                                       "OUTPORT", "USER_OPERABLE_RES", "USER_OPERABLE_GROUP", "RT_SCENE_WITH_RESOURCE"};

} // namespace

CTVKDB &CTVKDB::GetInstance()
{
    static CTVKDB engine;
    return engine;
}

bool LoadSqlScript(const fs::path &folder, std::string &script)
{
    std::ifstream in(folder / "QSV_Database.sql", std::ios::binary);
    if (in) {
        script.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    }
    script.assign(reinterpret_cast<const char *>(resdb_builtin_schema), resdb_builtin_schema_size);
    return !script.empty();
}

bool CTVKDB::CreateDatabase(const fs::path &scriptFolder)
{
    std::string script;
    if (!LoadSqlScript(scriptFolder, script)) {
        LogError("no schema script found");
        return false;
    }
    const fs::path tmp = fs::path(m_path).concat(".creating");
    std::error_code ec;
    fs::remove(tmp, ec);
    bool ok = false;
    {
        Connection db;
        try {
            db.OpenOrCreate(tmp);
            std::string message;
            db.BeginTransaction();
            int rc = db.ExecScript(script, &message);
            if (rc != 0) {
                LogError("schema script failed: " + message);
            } else {
                ok = true;
                for (const char *t : kRequiredTables)
                    if (!db.tableExists(t)) {
                        LogError(std::string("schema script lacks table ") + t);
                        ok = false;
                    }
            }
            if (ok) {
                // The administrator's password is stored hashed: the first value
                // comes from a setting, or from the script when it carried one.
                auto q = db.prepare("SELECT PASSWORD FROM RT_USER WHERE OID = 'RT_USER.admin';");
                if (q.step()) {
                    std::string stored = toUtf8(q.getStringField(0));
                    if (!IsPasswordHash(stored)) {
                        std::string clear = stored.empty() ? InitialAdminPassword(plexa::os::ExecutableDir()) : stored;
                        auto st = db.prepare("UPDATE RT_USER SET PASSWORD = ? WHERE OID = 'RT_USER.admin';");
                        st.bind(1, HashPassword(clear));
                        st.execDML();
                    }
                }
                db.CommitTransaction();
            }
        } catch (const std::exception &e) {
            LogError(std::string("creating the database failed: ") + e.what());
            ok = false;
        }
        db.close();
    }
    // The file appears under its own name only when complete, so a failed or
    // interrupted first start never leaves a half-made database that the next
    // start would take for a good one.
    if (ok) {
        fs::rename(tmp, m_path, ec);
        if (ec) {
            LogError("cannot place the database file: " + ec.message());
            ok = false;
        }
    }
    if (!ok) {
        fs::remove(tmp, ec);
        fs::remove(fs::path(tmp).concat("-journal"), ec);
    }
    return ok;
}

// A database made by an earlier script gets what the table classes now write
// and the paging relies on: the window sequence columns, the further walls'
// multi-device close columns and the natural-order sort keys. Keys of
// existing tables are left as they are. Each step is skipped when done.
void UpgradeSchema(Connection &db)
{
    auto hasColumn = [&](const char *table, const char *column) {
        try {
            auto q = db.prepare(std::string("SELECT * FROM ") + table + " LIMIT 0;");
            return q.fieldIndex(column) >= 0;
        } catch (const std::exception &) {
            return true; // no such table: nothing to add
        }
    };
    const char *const steps[][3] = {
        {"MODE_WINDOW", "SEQ", "ALTER TABLE MODE_WINDOW ADD COLUMN SEQ INTEGER;"},
        {"RT_TEMP_WINDOWS", "SEQ", "ALTER TABLE RT_TEMP_WINDOWS ADD COLUMN SEQ INTEGER;"},
        {"RT_MODE_SLAVE", "MDEVICE_VIDEO_CLOSE", "ALTER TABLE RT_MODE_SLAVE ADD COLUMN MDEVICE_VIDEO_CLOSE VARCHAR;"},
        {"RT_MODE_SLAVE", "MDEVICE_AUDIO_CLOSE", "ALTER TABLE RT_MODE_SLAVE ADD COLUMN MDEVICE_AUDIO_CLOSE VARCHAR;"},
        // Who stored a custom value, so that one account's total is bounded;
        // values stored before it belong to the system.
        {"CUSTOM_DATA", "OWNER", "ALTER TABLE CUSTOM_DATA ADD COLUMN OWNER VARCHAR NOT NULL DEFAULT '';"},
        {"CUSTOM_DATA", "BYTES", "ALTER TABLE CUSTOM_DATA ADD COLUMN BYTES INTEGER;"},
    };
    // Tables a database made by an earlier script lacks.
    const char *const tables[][2] = {
        {"RT_LEDCELL", "CREATE TABLE RT_LEDCELL ( OID VARCHAR PRIMARY KEY UNIQUE COLLATE 'NOCASE', NAME VARCHAR, "
                       "GROUPID VARCHAR DEFAULT ( 'RT_LEDCELL.ROOT.ID' ) );"},
    };
    for (const auto &[table, sql] : tables) {
        if (db.tableExists(table))
            continue;
        try {
            db.prepare(sql).execDML();
        } catch (const std::exception &e) {
            LogError(std::string("schema upgrade: ") + e.what());
        }
    }
    for (const auto &step : steps) {
        if (hasColumn(step[0], step[1]))
            continue;
        try {
            db.prepare(step[2]).execDML();
        } catch (const std::exception &e) {
            LogError(std::string("schema upgrade: ") + e.what());
        }
    }
    // An account's custom data is counted from this index alone; it holds
    // no key (an earlier one held each key a second time).
    try {
        db.prepare("DROP INDEX IF EXISTS CUSTOM_DATA_OWNER;").execDML();
        db.prepare("CREATE INDEX IF NOT EXISTS CUSTOM_DATA_OWNER_BYTES ON CUSTOM_DATA (OWNER, BYTES);").execDML();
        // What a load would read is summed from this index alone, before any
        // value is read (the plain key index it replaces held the key too).
        // Rows stored before sizes were kept are measured once here.
        db.prepare("DROP INDEX IF EXISTS idx_CUSTOM_DATA;").execDML();
        db.prepare("CREATE INDEX IF NOT EXISTS CUSTOM_DATA_SIZES ON CUSTOM_DATA (OID, BYTES);").execDML();
        db.prepare("UPDATE CUSTOM_DATA SET BYTES = length(CAST(OID AS BLOB)) + length(CAST(DATA AS BLOB)) "
                   "WHERE BYTES IS NULL;")
            .execDML();
    } catch (const std::exception &e) {
        LogError(std::string("schema upgrade: ") + e.what());
    }
    // The natural name order lives in a sort-key column that the program
    // fills (plexa_name_key, through triggers) and that is indexed with the
    // built-in collation. Indexes over the program's own collation are
    // dropped: no other SQLite tool could check or even count those tables.
    for (const char *table : kNameKeyTables) {
        if (!db.tableExists(table))
            continue;
        const std::string t = table;
        // A statement that writes the name's key with the name (the signal
        // table's change does) makes the trigger's second write of the row
        // needless: it acts only where the key was left as it was or does
        // not match the name, so every other writer still gets its key.
        const std::string trigger = "trg_" + t + "_NAME_KEY_UPDATE";
        const std::string condition = "WHEN NEW.NAME_KEY IS OLD.NAME_KEY OR NEW.NAME_KEY IS NOT plexa_name_key(NEW.NAME)";
        const std::string updateTrigger = "CREATE TRIGGER IF NOT EXISTS " + trigger + " AFTER UPDATE OF NAME ON " +
                                          t + " " + condition + " BEGIN UPDATE " + t +
                                          " SET NAME_KEY = plexa_name_key(NEW.NAME) WHERE rowid = NEW.rowid; END;";
        const std::string steps[] = {
            "DROP INDEX IF EXISTS idx_" + t + "_NAME;",
            "CREATE TRIGGER IF NOT EXISTS trg_" + t + "_NAME_KEY_INSERT AFTER INSERT ON " + t + " BEGIN UPDATE " + t +
                " SET NAME_KEY = plexa_name_key(NEW.NAME) WHERE rowid = NEW.rowid; END;",
            updateTrigger,
            "UPDATE " + t + " SET NAME_KEY = plexa_name_key(NAME) WHERE NAME_KEY IS NULL AND NAME IS NOT NULL;",
            "CREATE INDEX IF NOT EXISTS idx_" + t + "_NAME_KEY ON " + t + " ( NAME_KEY );",
        };
        try {
            db.BeginTransaction();
            if (!hasColumn(table, "NAME_KEY"))
                db.prepare("ALTER TABLE " + t + " ADD COLUMN NAME_KEY BLOB;").execDML();
            // An earlier file's trigger, without that condition, is made again.
            bool stale = false;
            {
                auto q = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = ? AND "
                                    "instr(sql, ?) = 0;");
                q.bind(1, trigger);
                q.bind(2, condition);
                stale = q.step();
            }
            if (stale)
                db.prepare("DROP TRIGGER " + trigger + ";").execDML();
            for (const auto &sql : steps)
                db.prepare(sql).execDML();
            db.CommitTransaction();
        } catch (const std::exception &e) {
            db.ExecScript("rollback transaction");
            LogError("schema upgrade of " + t + ": " + e.what());
        }
        // A group's members are read by GROUPID in name order. Without an
        // index led by the group the read walks the whole name index and
        // looks every row up, so each read of one group costs what the table
        // holds (a catalogue's intake reads each of its groups).
        if (!hasColumn(table, "GROUPID") || !hasColumn(table, "NAME_KEY"))
            continue;
        try {
            db.prepare("CREATE INDEX IF NOT EXISTS idx_" + t + "_GROUP_KEY ON " + t + " ( GROUPID, NAME_KEY );")
                .execDML();
        } catch (const std::exception &e) {
            LogError("schema upgrade of " + t + ": " + e.what());
        }
    }
    // Every start reads two sets of signals: those the device layer and the
    // online-status poller follow (the detail enumeration with the output
    // flags: BRELO outputs, PTZ, the models the drivers report) and those
    // whose extra values may hold a device password in clear. Without an
    // index each read scans the whole table, so a start cost what the table
    // holds; these partial indexes hold only the rows the reads look at (the
    // flags' terms, one each, for the OR of the enumeration).
    const char *const signalIndexes[][2] = {
        {"OUTPUT", "CREATE INDEX IF NOT EXISTS idx_RT_SIGNAL_BRELO ON RT_SIGNAL ( OUTPUT ) WHERE OUTPUT = 'BRELO';"},
        {"PTZ", "CREATE INDEX IF NOT EXISTS idx_RT_SIGNAL_PTZ ON RT_SIGNAL ( PTZ ) WHERE PTZ = 'true';"},
        {"MODEL", "CREATE INDEX IF NOT EXISTS idx_RT_SIGNAL_MODEL ON RT_SIGNAL ( MODEL ) WHERE MODEL IS NOT NULL;"},
        {"EXTRA", "CREATE INDEX IF NOT EXISTS idx_RT_SIGNAL_EXTRA ON RT_SIGNAL ( OID ) WHERE EXTRA IS NOT NULL;"},
    };
    if (db.tableExists("RT_SIGNAL")) {
        for (const auto &[column, sql] : signalIndexes) {
            if (!hasColumn("RT_SIGNAL", column))
                continue;
            try {
                db.prepare(sql).execDML();
            } catch (const std::exception &e) {
                LogError(std::string("schema upgrade of RT_SIGNAL: ") + e.what());
            }
        }
    }
}

std::string ClearRowsSql(const std::string &table, const std::string &column, const std::string &filter)
{
    // LIKE of a null is null: the null test first spares the filter's calls
    // on every row without values (most rows of a large table).
    return "SELECT rowid, " + column + " FROM " + table + " WHERE " + column + " IS NOT NULL AND (" + filter + ");";
}

std::string ExtraSecretFilter(const std::string &c)
{
    return c + " LIKE '%pass%' OR " + c + " LIKE '%pwd%' OR " + c + " LIKE '%@%' OR " + c + " LIKE '%user%'";
}

// Rewrites, in one transaction, the rows of a column whose text holds a
// credential in clear (`holdsClear`) with the text `rewrite` gives. The
// rows are found by a LIKE filter first (`filter`, on the column's own
// values: no outside text) so that a start reads only candidates.
template <class Holds, class Rewrite>
static void EncryptClearRows(Connection &db, const char *table, const char *column, const std::string &filter,
                             Holds &&holdsClear, Rewrite &&rewrite)
{
    if (!db.tableExists(table))
        return;
    try {
        {
            auto probe = db.prepare(std::string("SELECT * FROM ") + table + " LIMIT 0;");
            if (probe.fieldIndex(column) < 0)
                return; // an earlier schema without the column
        }
        std::vector<std::pair<int64_t, std::wstring>> clear;
        {
            auto q = db.prepare(ClearRowsSql(table, column, filter));
            while (q.step()) {
                const std::wstring text = q.getStringField(1);
                if (holdsClear(text))
                    clear.emplace_back(q.getInt64Field(0), text);
            }
        }
        if (clear.empty())
            return;
        db.BeginTransaction();
        auto st = db.prepare(std::string("UPDATE ") + table + " SET " + column + " = ? WHERE rowid = ?;");
        for (const auto &[rowid, text] : clear) {
            st.reset();
            st.bind(1, rewrite(text));
            st.bind(2, rowid);
            st.execDML();
        }
        db.CommitTransaction();
    } catch (const std::exception &e) {
        db.ExecScript("rollback transaction");
        LogError(std::string("encrypting the stored device credentials of ") + table + "." + column + ": " + e.what());
    }
}

// Device credentials are kept encrypted under a key in a file beside the
// database (mode 0600, made on first use). Rows an earlier version stored in
// clear are encrypted here, once.
static void OpenSecrets(Connection &db, const fs::path &dataDir)
{
    std::string error;
    auto box = plexa::os::SecretBox::Open(dataDir / "secret.key", &error);
    if (!box) {
        LogError("device passwords stay unencrypted: no key (" + error + ")");
        SetColumnSecrets(nullptr);
        return;
    }
    SetColumnSecrets(std::make_shared<const plexa::os::SecretBox>(*box));
    // The tables whose extra values (a string map) may hold a device
    // password or a URL with credentials.
    static const char *const kExtraTables[][2] = {{"RT_USER", "EXTRA"},
                                                  {"RT_TEXT_STYLE", "EXTRA"},
                                                  {"RT_MDEVICE", "EXTRA"},
                                                  {"RT_MATRIX", "EXTRA"},
                                                  {"RT_PREVIEW", "EXTRA"},
                                                  {"RT_DVS", "EXTRA"},
                                                  {"RT_DISTRIBUTOR", "EXTRA"},
                                                  {"RT_CREATOR", "EXTRA"},
                                                  {"RT_PROCESSOR", "EXTRA"},
                                                  {"RT_3RDRESOURCESERVER", "EXTRA"},
                                                  {"RT_SENDBOX", "EXTRA"},
                                                  {"RT_MARK_BOX", "EXTRA"},
                                                  {"RT_SIGNAL", "EXTRA"},
                                                  {"RT_MODE", "EXTRA"},
                                                  {"RT_CUBE", "EXTRA"},
                                                  {"RT_NDECOLLATOR", "EXTRA"},
                                                  {"RT_DVR", "EXTRA"},
                                                  {"RT_SPLIT_SCREEN", "EXTRA"},
                                                  {"RT_NERK", "EXTRA"},
                                                  {"RT_KVMBOX", "EXTRADATA"},
                                                  {"RT_KVMBOX_EXTERNALDEVICE", "EXTRADATA"}};
    for (const auto &[table, column] : kExtraTables) {
        EncryptClearRows(
            db, table, column,
            ExtraSecretFilter(column),
            [](const std::wstring &text) { return HasClearSecret(text); },
            [](const std::wstring &text) {
                StringMap map;
                ReadVDataStringMap(text, map);
                return WriteVDataStringMap(map);
            });
    }
    // Control strings that carry credentials ("Password=", "user:password@").
    static const char *const kCtrlTables[] = {"RT_MDEVICE",   "RT_MATRIX",  "RT_PREVIEW",  "RT_DVS",
                                              "RT_DISTRIBUTOR", "RT_CREATOR", "RT_PROCESSOR", "RT_SENDBOX",
                                              "RT_MARK_BOX",  "RT_CUBE",    "RT_NDECOLLATOR", "RT_DVR",
                                              "RT_NERK"};
    for (const char *table : kCtrlTables)
        EncryptClearRows(
            db, table, "CTRLSTRING", "CTRLSTRING LIKE '%=%' OR CTRLSTRING LIKE '%@%'",
            [](const std::wstring &text) { return TextHoldsSecret(text); },
            [](const std::wstring &text) { return StoredSecretText(text); });
    // The extra values of a KVM box's interfaces.
    EncryptClearRows(
        db, "RT_KVMBOX", "INTERFACEDATA", ExtraSecretFilter("INTERFACEDATA"),
        [](const std::wstring &text) { return KvmInterfacesHaveClearSecret(text); },
        [](const std::wstring &text) {
            std::list<KVMBOX_INTERFACE> list;
            ReadVDataKvmInterfaces(text, list);
            return WriteVDataKvmInterfaces(list);
        });
    // The control strings of a processor's display sub-systems.
    EncryptClearRows(
        db, "RT_PROCESSOR", "SUBSYSINFO", "SUBSYSINFO LIKE '%ctrlstring%'",
        [](const std::wstring &text) { return SubSysInfoHasClearSecret(text); },
        [](const std::wstring &text) {
            std::list<DISPLAY_DEVICE> devices;
            ReadSubSysInfo(text, devices);
            return WriteSubSysInfo(devices);
        });
}

// Every start while the administrator still logs in with the initial
// password (anyone who read the manual knows it) says so in the log.
static void WarnOfInitialAdminPassword(Connection &db, const fs::path &exeDir)
{
    try {
        auto q = db.prepare("SELECT PASSWORD FROM RT_USER WHERE OID = 'RT_USER.admin';");
        if (!q.step())
            return;
        if (VerifyPassword(InitialAdminPassword(exeDir), toUtf8(q.getStringField(0))))
            LogToHost(false, plexa::os::DefaultPasswordWarning(
                                "the administrator \"admin\"", "AdminInitialPassword",
                                "log in as \"admin\" with a client and change it in the user administration"));
    } catch (const std::exception &e) {
        LogError(std::string("cannot read the administrator's password: ") + e.what());
    }
}

TVKRESULT CTVKDB::Init(const char *path, const std::optional<fs::path> &scriptFolder)
{
    const fs::path exeDir = plexa::os::ExecutableDir();
    fs::path dataDir;
    // Batches still open on an earlier file are committed and the shared
    // write connection closed before the file may change; idle connections
    // of that file are closed.
    CGroupCommit::GetInstance().Reset({});
    CloseIdleConnections();
    if (path) {
        m_path = fs::path(fromUtf8(path));
        dataDir = m_path.has_parent_path() ? m_path.parent_path() : fs::path(".");
    } else {
        dataDir = plexa::os::StateDir() / "VResource";
        m_path = dataDir / "VResource.db";
    }
    std::error_code ec;
    fs::create_directory(dataDir, ec);
    if (ec && !fs::is_directory(dataDir)) {
        LogError("cannot create the data folder " + dataDir.string() + ": " + ec.message());
        return MakeResult(kNotOpen);
    }
    if (!fs::exists(m_path, ec)) {
        if (!CreateDatabase(scriptFolder.value_or(exeDir)))
            return MakeResult(kNotOpen);
    }
    Connection db;
    if (!db.OpenExisting(m_path)) {
        LogError("cannot open " + m_path.string());
        return MakeResult(kNotOpen);
    }

    // Write-ahead log: readers go on while a group of changes commits, and
    // that commit does not wait for them (the mode stays with the file).
    // Commits still sync in full, so an acknowledged change survives a crash,
    // but those of the batches begun without a sync (GroupCommit_p.h).
    try {
        auto mode = db.prepare("PRAGMA journal_mode=WAL;");
        if (!mode.step() || mode.getStringField(0) != L"wal")
            DebugOutput("the database file stays in its rollback-journal mode");
    } catch (const CppSQLite3Exception &e) {
        DebugOutput(e.what());
    }
    UpgradeSchema(db);
    OpenSecrets(db, dataDir);
    CGroupCommit::GetInstance().Reset(m_path);

    std::set<int> codes;
    EnumResourceType(codes);
    codes.erase(0);
    codes.erase(RT_GROUP);
    m_tables[RT_GROUP] = CreateResourceTable(RT_GROUP);
    db.BeginTransaction();
    try {
        // Every start restores each root group row to (root id, type name,
        // type name, empty parent): a renamed root group gets its name back.
        auto st = db.prepare("REPLACE INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES (?, ?, ?, ?);");
        for (int code : codes) {
            m_tables[code] = CreateResourceTable(code);
            const CTVKResourceTable &t = *m_tables[code];
            if (t.tableName().empty() || t.rootGroupId() == L"RT_NOTSUPPORTED")
                continue;
            st.reset();
            st.bind(1, t.rootGroupId());
            st.bind(2, t.tableName());
            st.bind(3, t.tableName());
            st.bind(4, std::wstring());
            try {
                st.execDML();
            } catch (const CppSQLite3Exception &e) {
                DebugOutput(e.what());
            }
        }
    } catch (const CppSQLite3Exception &e) {
        DebugOutput(e.what());
    }
    db.CommitTransaction();

    WarnOfInitialAdminPassword(db, exeDir);

    registerRecv = plexa::os::FindHostSymbol("TVK2REKURegisterRecvFunc");
    registerSend = plexa::os::FindHostSymbol("TVK2REKURegisterSendFunc");
    sendData = reinterpret_cast<SendDataFn>(plexa::os::FindHostSymbol("TVK2REKUSendData"));
    isNormal = reinterpret_cast<IsNormalFn>(plexa::os::FindHostSymbol("TVK2REKUIsNormal"));
    enumNeedInitModel = reinterpret_cast<EnumNeedInitModelFn>(plexa::os::FindHostSymbol("EnumNeedInitModel"));
    return MakeResult(kOk);
}

Connection *CTVKDB::OpenConnection(Connection *handle)
{
    if (handle)
        return handle;
    unsigned file = 0;
    {
        std::lock_guard lock(m_idleLock);
        if (!m_idle.empty()) {
            Connection *db = m_idle.back().release();
            m_idle.pop_back();
            return db;
        }
        file = m_file;
    }
    if (m_path.empty())
        return nullptr;
    // A lent connection serves one call on one thread until it comes back
    // (ranged reads give each of their threads a connection of its own), so
    // SQLite's per-connection mutex would only be taken for nothing. The
    // group commit's writer, which batches of several threads share, keeps it.
    auto db = std::make_unique<Connection>();
    if (!db->OpenExistingForOneThread(m_path))
        return nullptr;
    db->file = file;
    return db.release();
}

void CTVKDB::ReturnConnection(Connection *db)
{
    std::unique_ptr<Connection> owned(db);
    if (!owned || !owned->handle() || !sqlite3_get_autocommit(owned->handle()))
        return;
    // A query still under way (held past its call) would step on the
    // connection while the next borrower uses it, and lent connections have
    // no mutex of their own: such a connection is closed, never lent again.
    for (sqlite3_stmt *st = sqlite3_next_stmt(owned->handle(), nullptr); st;
         st = sqlite3_next_stmt(owned->handle(), st))
        if (sqlite3_stmt_busy(st))
            return;
    owned->callingUser = nullptr;
    std::lock_guard lock(m_idleLock);
    if (owned->file == m_file && m_idle.size() < kMaxIdle)
        m_idle.push_back(std::move(owned));
}

void CTVKDB::CloseIdleConnections()
{
    std::vector<std::unique_ptr<Connection>> closing;
    std::lock_guard lock(m_idleLock);
    closing.swap(m_idle);
    ++m_file;
}

CTVKResourceTable *CTVKDB::GetTable(int typeCode)
{
    auto it = m_tables.find(typeCode);
    if (it != m_tables.end() && it->second)
        return it->second.get();
    static CTVKResourceTable defaultTable(0);
    return &defaultTable;
}

} // namespace resdb
