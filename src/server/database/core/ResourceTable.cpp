// Generic table: identity, shared writes (one column, delete, move), the
// numbering of new rows, constraint mapping, row readers, and the queries
// every table inherits (enumerations with rights and scene filters, paging in
// natural name order, look-ups by id or name in batches).
#include "ResourceTable_p.h"
#include <atomic>
#include <plexa_os/Library.h>
#include <plexa_os/SysCalls.h>
#include <sqlite3.h>
#include "Text_p.h"
#include "Engine_p.h"
#include "GroupCommit_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>

#include <algorithm>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace resdb {

namespace {

constexpr const wchar_t *kAdminOid = L"RT_USER.admin";
constexpr const char *kOrderLogical = " ORDER BY NAME COLLATE StrCmpLogical;";
constexpr const char *kOrderByKey = " ORDER BY NAME_KEY;";

bool isAdmin(const std::wstring &userId) { return iequals(userId, kAdminOid); }

std::wstring userOid(const INNER_ONLINE_USER_RESOURCE *user) { return user ? user->oid : std::wstring(); }

// The same without a copy: the user record outlives the call that reads it.
const std::wstring &userOidRef(const INNER_ONLINE_USER_RESOURCE *user)
{
    static const std::wstring kNone;
    return user ? user->oid : kNone;
}

std::vector<std::wstring> sceneIds(const TVK_RESOURCE_LIST &scene)
{
    std::vector<std::wstring> ids;
    for (const auto &r : scene)
        if (r)
            ids.push_back(r->oid);
    return ids;
}

// One bound JSON parameter holds every scene member: lists of any length fit.
const char *kSceneTest = "OID IN (SELECT value FROM json_each(?))";

} // namespace

// The host's log ("WriteLog", exported by the master): the plug-in's
// diagnostics land in the service's log files. A host without it (a tool, a
// test) gets them on stderr.
void LogToHost(bool error, const std::string &message)
{
    using WriteLogFn = void (*)(const std::wstring &module, const std::wstring &text, bool error);
    static const auto hostLog = reinterpret_cast<WriteLogFn>(plexa::os::FindHostSymbol("WriteLog"));
    if (hostLog) {
        try {
            hostLog(L"QSV_Database", fromUtf8(message), error);
            return;
        } catch (...) {}
    }
    std::fprintf(stderr, "QSV_Database: %s\n", message.c_str());
}

// Every caller reports a failure of the store (a refused or unreadable
// statement, a read-only file, a value that does not parse): logged as an
// error, never among the information lines.
void DebugOutput(const std::string &message) { LogToHost(true, message); }

std::string JsonArray(const std::vector<std::wstring> &ids)
{
    std::string out = "[";
    bool first = true;
    for (const auto &id : ids) {
        if (!first)
            out += ',';
        first = false;
        out += '"';
        for (char c : toUtf8(id)) {
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
                out += buf;
            } else {
                out += c;
            }
        }
        out += '"';
    }
    out += ']';
    return out;
}

int QueryLeafResType(Connection &db, const std::wstring &groupId)
{
    try {
        auto q = db.prepare("SELECT LEAF FROM RT_GROUP WHERE OID = ?;");
        q.bind(1, groupId);
        if (!q.step())
            return 0;
        return Str2ResourceType(q.getStringField(0).c_str());
    } catch (const CppSQLite3Exception &e) {
        DebugOutput(e.what());
        return kLeafTypeUnread;
    }
}

// ---------------------------------------------------------------------------
// Identity
// ---------------------------------------------------------------------------

CTVKResourceTable::CTVKResourceTable(int typeCode) : m_type(typeCode)
{
    if (typeCode != 0) {
        m_rootGroup = GetRootGroupID(typeCode);
        m_tableName = ResourceType2Str(typeCode);
        m_tableNameUtf8 = toUtf8(m_tableName);
        m_nameKey = HasNameKey(m_tableNameUtf8);
        m_countSql = "SELECT count(*) FROM " + m_tableNameUtf8 + ";";
    }
}


// The tables whose natural name order is kept in the sort-key column
// NAME_KEY (filled by triggers through plexa_name_key, indexed with the
// built-in collation, so any SQLite tool can read the file).
const char *const kNameKeyTables[] = {"RT_SIGNAL", "RT_GROUP",   "RT_MODE",  "RT_PLAN",         "RT_USER",
                                      "RT_WALL",   "RT_MDEVICE", "RT_SCENE", "RT_SPLIT_SCREEN", "RT_SIGNALPOLL"};

bool HasNameKey(const std::string &table)
{
    for (const char *t : kNameKeyTables)
        if (sqlite3_stricmp(t, table.c_str()) == 0)
            return true;
    return false;
}

const char *CTVKResourceTable::orderByName() const { return m_nameKey ? kOrderByKey : kOrderLogical; }

const CTVKResourceTable::Heads &CTVKResourceTable::heads()
{
    std::call_once(m_headsOnce, [this] {
        GetBaseSelectSql(m_heads.head[0]);
        m_heads.head[1] = "SELECT * FROM " + m_tableNameUtf8;
        for (int i = 0; i < 2; ++i)
            m_heads.ordered[i] = m_heads.head[i] + orderByName();
    });
    return m_heads;
}

const std::string &CTVKResourceTable::head(bool detail) { return heads().head[detail ? 1 : 0]; }

bool CTVKResourceTable::hasCopyTable(Connection &db)
{
    if (m_copyState.load() == 0)
        m_copyState.store(db.HasResourceCopyTable() ? 1 : 2);
    return m_copyState.load() == 1;
}

// ---------------------------------------------------------------------------
// Row readers
// ---------------------------------------------------------------------------

void CTVKResourceTable::ReadOidAndName(SqlStatement &q, TVK_RESOURCE &res)
{
    res.oid = q.getStringField(0);
    res.name = q.getStringField(1);
}

void CTVKResourceTable::GetDetailResource(Connection &, SqlStatement &, TVK_RESOURCE_PTR &,
                                          const INNER_ONLINE_USER_RESOURCE *)
{}

void CTVKResourceTable::GetBaseResource(Connection &, SqlStatement &q, TVK_RESOURCE_PTR &res,
                                        const INNER_ONLINE_USER_RESOURCE *)
{
    res = std::make_shared<TVK_RESOURCE>();
    res->type = m_type;
    ReadOidAndName(q, *res);
}

void CTVKResourceTable::GetBaseSelectSql(std::string &sql)
{
    // Qualified, so the same head also serves the joins with the grant and copy tables.
    const std::string t = tableNameUtf8();
    sql = "SELECT " + t + ".OID, " + t + ".NAME FROM " + t;
}

bool CTVKResourceTable::ReadRows(Connection &db, SqlStatement &q, bool detail, TVK_RESOURCE_LIST &out,
                                 const INNER_ONLINE_USER_RESOURCE *user)
{
    RowPages *pages = db.rowPages && db.rowPages->target == &out ? db.rowPages : nullptr;
    if (pages && pages->stopped)
        return true;
    try {
        while (q.step()) {
            TVK_RESOURCE_PTR res;
            if (detail)
                GetDetailResource(db, q, res, user);
            else
                GetBaseResource(db, q, res, user);
            if (res)
                out.push_back(std::move(res));
            if (pages && out.size() >= pages->records && !pages->Flush())
                break;
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
        return false;
    }
    return true;
}

namespace {

// A table of fewer rows is read on one thread: below this, starting the
// readers costs about what they would save.
constexpr long long kRangedReadRows = 20000;
constexpr long long kRowsPerReader = 10000;
constexpr unsigned kMaxReaders = 4;

std::function<void()> g_rangedReadHook;

// `countSql`: the table's "SELECT count(*) FROM <table>;".
long long CountRows(Connection &db, const std::string &countSql)
{
    auto q = db.prepare(countSql);
    return q.step() ? q.getInt64Field(0) : 0;
}

} // namespace

void SetRangedReadHookForTests(std::function<void()> hook) { g_rangedReadHook = std::move(hook); }

bool CTVKResourceTable::ReadAllInRanges(Connection &db, const std::string &select, bool detail,
                                        TVK_RESOURCE_LIST &out)
{
    const std::string &table = tableNameUtf8();
    if (!m_nameKey || !db.handle() || !sqlite3_get_autocommit(db.handle()))
        return false;
    const long long lastRead = m_rowsLastRead.load(std::memory_order_relaxed);
    if (lastRead >= 0 && lastRead < kRangedReadRows / 2)
        return false;
    // A first count outside any transaction decides whether to go on; the
    // ranges are cut from the count of the shared view below.
    long long rows = CountRows(db, m_countSql);
    m_rowsLastRead.store(rows, std::memory_order_relaxed);
    if (rows < kRangedReadRows)
        return false;
    // Each row read makes dozens of small allocations: readers beyond the
    // process's heaps would spend the read queued on the heaps' locks.
    const int heaps = plexa::os::HeapLimit();
    const auto readers = unsigned(std::min<long long>({kMaxReaders, heaps > 0 ? heaps : kMaxReaders,
                                                       static_cast<long long>(plexa::os::UsableCpuCount()), rows / kRowsPerReader}));
    if (readers < 2)
        return false;

    // The lent connections, and on every way out the end of each reader's
    // transaction (a read transaction left open would hold the log) and the
    // connections given back.
    struct Readers {
        Connection &db;
        std::vector<Connection *> lent;
        ~Readers()
        {
            auto end = [](Connection &c) {
                if (c.handle() && !sqlite3_get_autocommit(c.handle()))
                    c.ExecScript("COMMIT;");
            };
            end(db);
            for (Connection *c : lent) {
                end(*c);
                CTVKDB::GetInstance().ReturnConnection(c);
            }
        }
    } readersOf{db, {}};
    std::vector<Connection *> &lent = readersOf.lent;
    for (unsigned i = 1; i < readers; ++i) {
        Connection *c = CTVKDB::GetInstance().OpenConnection(nullptr);
        if (!c)
            return false;
        c->callingUser = db.callingUser;
        lent.push_back(c);
    }
    // Every reader's transaction begins while no commit can happen, so the
    // ranges are cut from one stored state: a row renamed meanwhile from one
    // range into another is neither read twice nor missed.
    const std::string begin = "BEGIN; SELECT 1 FROM " + table + " LIMIT 1;";
    bool begun = true;
    const bool held = CGroupCommit::GetInstance().WithCommitsHeld([&] {
        begun = db.ExecScript(begin) == 0;
        if (g_rangedReadHook)
            g_rangedReadHook();
        for (Connection *c : lent)
            begun = c->ExecScript(begin) == 0 && begun;
    });
    if (!held || !begun)
        return false;
    rows = CountRows(db, m_countSql);
    const long long per = (rows + readers - 1) / readers;
    // Ties of the key (names equal in natural order) keep the index's row
    // order, so the ranges cut one sequence.
    const std::string ranged = select + " ORDER BY " + table + ".NAME_KEY, " + table + ".rowid LIMIT ? OFFSET ?;";
    std::vector<TVK_RESOURCE_LIST> parts(readers);
    std::atomic<bool> rangeFailed{false};
    auto readRange = [&](Connection &c, unsigned i) {
        try {
            auto q = c.prepare(ranged);
            q.bind(1, int64_t(i + 1 == readers ? -1 : per));
            q.bind(2, int64_t(i * per));
            if (!ReadRows(c, q, detail, parts[i], nullptr))
                rangeFailed = true;
        } catch (const std::exception &e) {
            DebugOutput(e.what());
            rangeFailed = true;
        }
    };
    {
        std::vector<std::jthread> threads;
        unsigned started = 1;
        try {
            for (; started < readers; ++started)
                threads.emplace_back([&, i = started] { readRange(*lent[i - 1], i); });
        } catch (const std::system_error &) {
            // No thread to be had: the ranges left are read here.
        }
        for (unsigned i = started; i < readers; ++i)
            readRange(*lent[i - 1], i);
        readRange(db, 0);
    }
    // A range cut short: the caller reads the table on one thread, and that
    // read answers for itself.
    if (rangeFailed)
        return false;
    for (auto &part : parts)
        out.splice(out.end(), part);
    return true;
}

// ---------------------------------------------------------------------------
// Shared writes
// ---------------------------------------------------------------------------

TVKRESULT CTVKResourceTable::MapConstraintError(const char *message)
{
    std::string_view m = message ? message : "";
    if (icontains(m, "NAME"))
        return MakeResult(icontains(m, "unique") ? kNameUnique : kNameConstraint);
    if (icontains(m, "OID"))
        return MakeResult(icontains(m, "unique") ? kOidUnique : kOidConstraint);
    return MakeResult(kFailed);
}

std::wstring CTVKResourceTable::GetGroupId(Connection &db, const std::wstring &oid, std::wstring &group)
{
    // A read that fails throws, and fails the write it is part of: its
    // callers write the group they get back into the row (a modify) or
    // answer it (a delete, a move), and a group passed over as read left a
    // renamed account outside its group, answered as stored.
    auto q = db.prepare("SELECT GROUPID FROM " + tableNameUtf8() + " WHERE OID = ?;");
    q.bind(1, oid);
    if (q.step()) {
        group = q.getStringField(0, m_rootGroup);
        if (group.empty() && m_type != RT_GROUP && m_type != 0x9001)
            group = m_rootGroup;
    } else {
        group = m_rootGroup;
    }
    return group;
}

bool CTVKResourceTable::IsModifiableColumn(const std::wstring &column)
{
    // The host changes single state columns; names are compared against the
    // code's own list so a caller's text never becomes part of a statement.
    static const wchar_t *const kColumns[] = {
        L"ONLINE",      L"NAME",          L"MODEL",      L"CTRLSTRING",  L"EXTRA",       L"SECTION",      L"PTZ",
        L"ATTACHAUDIO", L"SOUNDCHANNELS", L"FULLSCREEN", L"ALLOWLABEL",  L"MATRIXID",    L"MATRIXINPORT", L"KVMSUPPORT",
        L"OUTPUT",      L"ORDER",         L"PRIORITY",   L"ALLOWREPEAT", L"MAINMODE_ID", L"BAKMODE_ID",
    };
    for (const wchar_t *c : kColumns)
        if (iequals(column, c))
            return true;
    return false;
}

TVKRESULT CTVKResourceTable::ModifyValue(Connection &db, const std::wstring &oid, const std::wstring &column,
                                         const std::wstring &value)
{
    if (m_tableName.empty() || !IsModifiableColumn(column))
        return MakeResult(kNotDone);
    try {
        // The column text is the allow-list's own spelling, quoted as an identifier.
        std::string col;
        for (wchar_t c : column)
            col += char(c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c);
        // An allowed column this table does not keep (the online state of a
        // processor or cube lives nowhere but in the signal table): nothing
        // to store, by design; the master tells it from a failed write.
        auto has = db.prepare("SELECT 1 FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE;");
        has.bind(1, m_tableName);
        has.bind(2, col);
        if (!has.step())
            return MakeResult(kNotDone);
        auto st = db.prepare("UPDATE " + tableNameUtf8() + " SET [" + col + "]=? WHERE OID = ?;");
        st.bind(1, value);
        st.bind(2, oid);
        // No row changed: the record is not stored (deleted meanwhile, or an
        // id the caller made up), and its state was not kept anywhere.
        if (st.execDML() == 0)
            return MakeResult(kNotFound);
        return MakeResult(kOk);
    } catch (const CppSQLite3Exception &e) {
        return MapConstraintError(e.what());
    } catch (...) {
        return MakeResult(kFailed);
    }
}

void CTVKResourceTable::ModifyResource(Connection &, TVK_RESOURCE_PTR &, TVKRESULT &result, std::wstring &)
{
    result = MakeResult(kNotOpen);
}

void CTVKResourceTable::AddResource(Connection &, const std::wstring &, const std::wstring &, TVK_RESOURCE_PTR &,
                                    TVKRESULT &result)
{
    result = MakeResult(kNotOpen);
}

void CTVKResourceTable::UpdateResource(Connection &, const std::wstring &, const std::wstring &, TVK_RESOURCE_PTR &,
                                       TVKRESULT &result)
{
    result = MakeResult(kNotOpen);
}

void CTVKResourceTable::ReplaceResource(Connection &, const std::wstring &, TVK_RESOURCE_PTR &, TVKRESULT &result)
{
    result = MakeResult(kNotOpen);
}

void CTVKResourceTable::DelSignalOfGroup(Connection &, const std::wstring &, TVK_RESOURCE_PTR &, TVKRESULT &result,
                                         std::wstring &, TVK_RESOURCE_LIST *)
{
    result = MakeResult(kNotOpen);
}

void CTVKResourceTable::CopyResource(Connection &, const std::wstring &, const std::wstring &, TVK_RESOURCE_PTR &,
                                     TVKRESULT &result)
{
    result = MakeResult(kNotOpen);
}

void CTVKResourceTable::DeleteResource(Connection &db, const std::wstring &, TVK_RESOURCE_PTR &res, TVKRESULT &result,
                                       std::wstring &group, TVK_RESOURCE_LIST *deleted)
{
    result = MakeResult(kFailed);
    if (!res || m_tableName.empty())
        return;
    // The caller's list gets the detail record of what goes (the change
    // record of the delete carries it), only once the delete succeeded.
    TVK_RESOURCE_LIST gone;
    if (deleted && !res->oid.empty()) {
        TVK_RESOURCE_LIST one{res};
        QueryResource(db, true, one, gone, false);
    }
    try {
        std::wstring given = group;
        GetGroupId(db, res->oid, group);
        if (given.empty())
            given = group;
        if (hasCopyTable(db) && m_type == RT_SIGNAL && !group.empty() && given != group) {
            // The signal stays in its own group; only its copy in the other group goes.
            auto st = db.prepare("DELETE FROM RESOURCE_COPY WHERE OID = ? AND GROUPID = ?;");
            st.bind(1, res->oid);
            st.bind(2, given);
            st.execDML();
        } else if (!res->oid.empty()) {
            auto st = db.prepare("DELETE FROM " + tableNameUtf8() + " WHERE OID = ?;");
            st.bind(1, res->oid);
            st.execDML();
        } else {
            auto st = db.prepare("DELETE FROM " + tableNameUtf8() + " WHERE NAME = ?;");
            st.bind(1, res->name);
            st.execDML();
        }
        result = MakeResult(kOk);
        if (deleted)
            deleted->splice(deleted->end(), gone);
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    }
}

void CTVKResourceTable::MoveResource(Connection &db, const std::wstring &newGroup, TVK_RESOURCE_PTR &res,
                                     TVKRESULT &result, std::wstring &oldGroup)
{
    result = MakeResult(kFailed);
    if (!res || m_tableName.empty())
        return;
    try {
        GetGroupId(db, res->oid, oldGroup);
        auto st = db.prepare("UPDATE " + tableNameUtf8() + " SET GROUPID = ? WHERE oid = ?;");
        st.bind(1, newGroup);
        st.bind(2, res->oid);
        result = MakeResult(st.execDML() > 0 ? kOk : kNotDone);
    } catch (const CppSQLite3Exception &e) {
        result = MapConstraintError(e.what());
    } catch (...) {}
}

uint32_t CTVKResourceTable::NextUintId(Connection &db)
{
    constexpr uint64_t kFirst = 65537, kLast = 4294967295ull;
    auto q = db.prepare("select max(UINTID) from " + tableNameUtf8());
    uint64_t max = 0;
    if (q.step())
        max = uint64_t(q.getInt64Field(0, 0)) & 0xFFFFFFFFull;
    if (max >= kFirst && max + 1 <= kLast)
        return uint32_t(max + 1);
    auto probe = db.prepare("select 1 from " + tableNameUtf8() + " where UINTID = ?;");
    for (uint64_t candidate = kFirst; candidate <= kLast; ++candidate) {
        probe.reset();
        probe.bind(1, int64_t(candidate));
        if (!probe.step())
            return uint32_t(candidate);
    }
    throw CppSQLite3Exception(1000, "no free UINTID");
}

void CTVKResourceTable::ProbeUintId(Connection &db)
{
    if (m_uintIdState.load() != 0)
        return;
    uint8_t state = 255;
    try {
        auto q = db.prepare("SELECT * FROM " + tableNameUtf8() + " limit 0,1");
        if (q.fieldIndex("UINTID") >= 0)
            state = 1;
    } catch (...) {}
    m_uintIdState.store(state);
}

// ---------------------------------------------------------------------------
// Rights
// ---------------------------------------------------------------------------

bool CTVKResourceTable::HasFullRight(Connection &db, const std::wstring &userId, const std::wstring &groupId)
{
    static const wchar_t *const kLimited[] = {L"RT_SIGNAL", L"RT_MODE", L"RT_PLAN", L"RT_GROUP", L"RT_MDEVICE"};
    if (std::none_of(std::begin(kLimited), std::end(kLimited),
                     [&](const wchar_t *t) { return iequals(m_tableName, t); }))
        return true;
    if (isAdmin(userId))
        return true;
    int options[5] = {0, 0, 0, 0, 0}; // WALL, SIGNAL, MODE, PLAN, MDEVICE
    {
        auto q = db.prepare("SELECT * FROM RT_USER WHERE OID = ?;");
        q.bind(1, userId);
        if (q.step()) {
            for (int i = 0; i < 5; ++i)
                options[i] = q.getIntField(8 + i, 0);
        } else if (!userId.empty()) {
            return false;
        }
    }
    int leaf = -1;
    if (!groupId.empty())
        leaf = QueryLeafResType(db, groupId);
    struct Row {
        int option;
        const wchar_t *table;
        int leaf;
    };
    const Row rows[] = {{options[1], L"RT_SIGNAL", RT_SIGNAL},
                        {options[2], L"RT_MODE", RT_MODE},
                        {options[3], L"RT_PLAN", RT_PLAN},
                        {options[4], L"RT_MDEVICE", RT_MDEVICE}};
    bool isGroupTable = iequals(m_tableName, L"RT_GROUP");
    for (const Row &r : rows) {
        if (r.option != 0)
            continue;
        if (iequals(m_tableName, r.table))
            return true;
        if (isGroupTable && (groupId.empty() || leaf == r.leaf))
            return true;
    }
    return false;
}

TVKRESULT CTVKResourceTable::EnumOperableGroup(Connection &db, const std::wstring &userId, bool detail,
                                               TVK_RESOURCE_LIST &out)
{
    auto q = db.prepare(head(detail) + " inner join USER_OPERABLE_GROUP on " + tableNameUtf8() +
                        ".OID = USER_OPERABLE_GROUP.GROUPID WHERE USER_OPERABLE_GROUP.USERID = ?" + orderByName());
    q.bind(1, userId);
    // A read cut short is not the whole answer.
    if (!ReadRows(db, q, detail, out, nullptr))
        return MakeResult(kFailed);
    return MakeResult(kOk);
}

TVKRESULT CTVKResourceTable::EnumOperableGroupByGroup(Connection &db, const std::wstring &userId,
                                                      const std::wstring &groupId, bool detail, TVK_RESOURCE_LIST &out)
{
    auto q = db.prepare(head(detail) + " inner join USER_OPERABLE_GROUP on " + tableNameUtf8() +
                        ".OID = USER_OPERABLE_GROUP.GROUPID WHERE USER_OPERABLE_GROUP.USERID = ? AND " +
                        tableNameUtf8() + ".GROUPID = ?" + orderByName());
    q.bind(1, userId);
    q.bind(2, groupId);
    // A read cut short is not the whole answer.
    if (!ReadRows(db, q, detail, out, nullptr))
        return MakeResult(kFailed);
    return MakeResult(kOk);
}

// Paging: rows strictly after (forward) or before (backward) the boundary in
// natural order, always handed back in ascending order. The backward page takes
// the rows nearest the boundary, so paging back and forth is symmetric.
std::string PageSql(const std::string &selectWithWhere, bool backward, bool keyed)
{
    // A table with the sort-key column pages along its index; the key of the
    // boundary comes from the same function that fills the column, so the
    // order is the natural order exactly.
    if (keyed) {
        if (!backward)
            return selectWithWhere + " NAME_KEY > plexa_name_key(?) ORDER BY NAME_KEY ASC LIMIT ?;";
        return "SELECT * FROM (" + selectWithWhere +
               " NAME_KEY < plexa_name_key(?) ORDER BY NAME_KEY DESC LIMIT ?)"
               " ORDER BY NAME COLLATE StrCmpLogical ASC;";
    }
    if (!backward)
        return selectWithWhere + " NAME > ? COLLATE StrCmpLogical ORDER BY NAME COLLATE StrCmpLogical ASC LIMIT ?;";
    return "SELECT * FROM (" + selectWithWhere +
           " NAME < ? COLLATE StrCmpLogical ORDER BY NAME COLLATE StrCmpLogical DESC LIMIT ?)"
           " ORDER BY NAME COLLATE StrCmpLogical ASC;";
}

std::string SignalFlagsWhere(int flags, bool withModels)
{
    std::string where;
    auto add = [&](const char *condition) { where += (where.empty() ? " WHERE " : " OR ") + std::string(condition); };
    if (flags & 0x01)
        add("OUTPUT == 'APP'");
    if (flags & 0x02)
        add("OUTPUT == 'BRELO'");
    if (flags & 0x10)
        add("PTZ == 'true'");
    if (flags & 0x04)
        add("OUTPUT == 'IPVIDEO'");
    // The model names are bound as one JSON list: no host text becomes
    // part of the statement.
    if ((flags & 0x08) && withModels)
        add("MODEL IN (SELECT value FROM json_each(?))");
    return where;
}

std::string GroupMembersSql(const std::string &select, const std::string &table, bool root,
                            const std::string &andClause, const char *order)
{
    std::string sql = select;
    if (root)
        sql += " WHERE (" + table + ".GROUPID = ? OR " + table + ".GROUPID = '')";
    else
        sql += " WHERE (" + table + ".GROUPID = ?)";
    return sql + andClause + order;
}

TVKRESULT CTVKResourceTable::EnumOperableGroupByBatch(Connection &db, const std::wstring &userId,
                                                      const std::wstring &boundary, bool backward, int limit,
                                                      bool detail, TVK_RESOURCE_LIST &out)
{
    auto q = db.prepare(PageSql(head(detail) + " inner join USER_OPERABLE_GROUP on " + tableNameUtf8() +
                                    ".OID = USER_OPERABLE_GROUP.GROUPID WHERE USER_OPERABLE_GROUP.USERID = ? AND",
                                backward, HasNameKey(tableNameUtf8())));
    q.bind(1, userId);
    q.bind(2, boundary);
    q.bind(3, limit);
    // A read cut short is not the whole answer.
    if (!ReadRows(db, q, detail, out, nullptr))
        return MakeResult(kFailed);
    return MakeResult(kOk);
}

// ---------------------------------------------------------------------------
// Enumerations
// ---------------------------------------------------------------------------

TVKRESULT CTVKResourceTable::EnumResource(Connection &db, const INNER_ONLINE_USER_RESOURCE *user, bool detail,
                                          const TVK_RESOURCE_LIST &scene, TVK_RESOURCE_LIST &out)
{
    const std::wstring &uid = userOidRef(user);
    const bool full = HasFullRight(db, uid, {});
    const bool inScene = user && !EnteredScenes(*user).empty();
    const Heads &h = heads();
    const std::string &whole = h.head[detail ? 1 : 0];
    const bool sceneFilter = inScene && m_type != RT_TEXT_STYLE && m_type != 4109 && m_type != 4110;
    // Nothing filtered (the common read): the cached statement text, and a
    // large table read in ranges at once.
    // A read in pages goes in name order on this connection: the ranges'
    // readers each hold their share whole.
    const bool paged = db.rowPages && db.rowPages->target == &out;
    if (full && scene.empty() && !sceneFilter) {
        if (!paged && ReadAllInRanges(db, whole, detail, out))
            return MakeResult(kOk);
        const size_t before = out.size();
        auto q = db.prepare(h.ordered[detail ? 1 : 0]);
        const bool whole = ReadRows(db, q, detail, out, nullptr);
        if (!paged)
            m_rowsLastRead.store(static_cast<long long>(out.size() - before), std::memory_order_relaxed);
        return MakeResult(whole ? kOk : kFailed);
    }
    const std::string defaults = " OID LIKE 'TVK_DEFAULT%'";
    const std::string section = m_type == RT_SIGNAL ? " OR SECTION LIKE '%投屏%'" : "";
    std::string sql = whole;
    bool bindScene = false;
    if (full) {
        if (!scene.empty()) {
            sql += std::string(" WHERE (") + kSceneTest + " OR" + defaults + section + " )";
            bindScene = true;
        } else {
            sql += " WHERE (" + defaults + section + " )";
        }
    } else {
        sql += " inner join USER_OPERABLE_RES on " + tableNameUtf8() +
               ".OID = USER_OPERABLE_RES.RESOURCEID WHERE USER_OPERABLE_RES.USERID = ? ";
        if (!scene.empty()) {
            sql += std::string(" AND (") + kSceneTest + " OR" + defaults + section + " )";
            bindScene = true;
        } else if (inScene) {
            sql += " AND (" + defaults + section + " )";
        }
    }
    sql += orderByName();
    auto q = db.prepare(sql);
    int p = 1;
    if (!full)
        q.bind(p++, uid);
    if (bindScene)
        q.bind(p++, JsonArray(sceneIds(scene)));
    if (!ReadRows(db, q, detail, out, nullptr))
        return MakeResult(kFailed);
    if (!full && iequals(m_tableName, L"RT_GROUP"))
        return EnumOperableGroup(db, uid, detail, out);
    return MakeResult(kOk);
}

TVKRESULT CTVKResourceTable::EnumResourceByBatch(Connection &db, const INNER_ONLINE_USER_RESOURCE *user,
                                                 const std::wstring &boundary, bool backward, int limit, bool detail,
                                                 const TVK_RESOURCE_LIST &scene, TVK_RESOURCE_LIST &out)
{
    const std::wstring uid = userOid(user);
    const bool full = HasFullRight(db, uid, {});
    std::string where = head(detail);
    if (full) {
        where += scene.empty() ? std::string(" WHERE") : std::string(" WHERE (") + kSceneTest + ") AND";
    } else {
        where += " inner join USER_OPERABLE_RES on " + tableNameUtf8() +
                 ".OID = USER_OPERABLE_RES.RESOURCEID WHERE USER_OPERABLE_RES.USERID = ? AND";
        if (!scene.empty())
            where += std::string(" (") + kSceneTest + ") AND";
    }
    auto q = db.prepare(PageSql(where, backward, HasNameKey(tableNameUtf8())));
    int p = 1;
    if (!full)
        q.bind(p++, uid);
    if (!scene.empty())
        q.bind(p++, JsonArray(sceneIds(scene)));
    q.bind(p++, boundary);
    q.bind(p++, limit);
    if (!ReadRows(db, q, detail, out, user))
        return MakeResult(kFailed);
    if (!full && iequals(m_tableName, L"RT_GROUP"))
        return EnumOperableGroupByBatch(db, uid, boundary, backward, limit, detail, out);
    return MakeResult(kOk);
}

TVKRESULT CTVKResourceTable::EnumResourceByGroup(Connection &db, const INNER_ONLINE_USER_RESOURCE *user,
                                                 const std::wstring &groupId, bool detail,
                                                 const TVK_RESOURCE_LIST &scene, TVK_RESOURCE_LIST &out)
{
    const bool copies = hasCopyTable(db) && m_type == RT_SIGNAL;
    const std::string copyHead = head(detail);
    const std::wstring uid = userOid(user);
    const bool full = HasFullRight(db, uid, groupId);
    const std::string t = tableNameUtf8();
    const std::string sceneClause = scene.empty() ? std::string() : std::string(" AND (") + kSceneTest + ")";
    if (full) {
        auto q = db.prepare(GroupMembersSql(head(detail), t, groupId.empty() || iequals(groupId, m_rootGroup),
                                            sceneClause, orderByName()));
        q.bind(1, groupId);
        if (!scene.empty())
            q.bind(2, JsonArray(sceneIds(scene)));
        if (!ReadRows(db, q, detail, out, user))
            return MakeResult(kFailed);
    } else {
        auto q = db.prepare(head(detail) + " inner join USER_OPERABLE_RES on " + t +
                            ".OID = USER_OPERABLE_RES.RESOURCEID WHERE USER_OPERABLE_RES.USERID = ? AND " + t +
                            ".GROUPID = ? " + sceneClause + orderByName());
        q.bind(1, uid);
        q.bind(2, groupId);
        if (!scene.empty())
            q.bind(3, JsonArray(sceneIds(scene)));
        if (!ReadRows(db, q, detail, out, user))
            return MakeResult(kFailed);
        if (iequals(m_tableName, L"RT_GROUP"))
            if (const TVKRESULT r = EnumOperableGroupByGroup(db, uid, groupId, detail, out); !Succeeded(r))
                return r;
    }
    if (copies && (!user || CopyWord(*user) == 0)) {
        std::string sql = copyHead + " inner join RESOURCE_COPY on " + t +
                          ".OID = RESOURCE_COPY.OID WHERE RESOURCE_COPY.GROUPID = ? " + sceneClause;
        if (!full)
            sql += " AND " + t + ".OID IN (SELECT RESOURCEID FROM USER_OPERABLE_RES WHERE USERID = ?)";
        sql += orderByName();
        auto q = db.prepare(sql);
        int p = 1;
        q.bind(p++, groupId);
        if (!scene.empty())
            q.bind(p++, JsonArray(sceneIds(scene)));
        if (!full)
            q.bind(p++, uid);
        TVK_RESOURCE_LIST tmp;
        const bool whole = ReadRows(db, q, detail, tmp, user);
        out.splice(out.end(), tmp);
        if (!whole)
            return MakeResult(kFailed);
    }
    return MakeResult(kOk);
}

// ---------------------------------------------------------------------------
// Look-ups
// ---------------------------------------------------------------------------

TVKRESULT CTVKResourceTable::QueryResourceByName(Connection &db, bool detail, TVK_RESOURCE_LIST &records,
                                                 TVK_RESOURCE_LIST &out)
{
    const bool ci = IsNameCaseInsensitive();
    auto key = [ci](const std::wstring &n) {
        if (!ci)
            return n;
        std::wstring l = n;
        for (auto &c : l)
            if (c >= L'A' && c <= L'Z')
                c = wchar_t(c - L'A' + L'a');
        return l;
    };
    std::set<std::wstring> found;
    // The records not found stay in `records`; a read cut short says so.
    bool whole = true;
    try {
        auto it = records.begin();
        while (it != records.end()) {
            std::string sql = head(detail) + " WHERE ";
            std::vector<std::wstring> names;
            for (; it != records.end() && names.size() < kMaxParams; ++it) {
                if (!*it)
                    continue;
                sql += names.empty() ? " NAME = ?" : " OR NAME = ?";
                names.push_back((*it)->name);
            }
            if (names.empty())
                break;
            sql += ";";
            auto q = db.prepare(sql);
            for (size_t i = 0; i < names.size(); ++i)
                q.bind(int(i + 1), names[i]);
            TVK_RESOURCE_LIST rows;
            whole = ReadRows(db, q, detail, rows, nullptr) && whole;
            for (auto &r : rows)
                found.insert(key(r->name));
            out.splice(out.end(), rows);
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
        whole = false;
    }
    records.remove_if([&](const TVK_RESOURCE_PTR &r) { return r && found.count(key(r->name)); });
    return MakeResult(whole ? kOk : kFailed);
}

TVKRESULT CTVKResourceTable::QueryResource(Connection &db, bool detail, TVK_RESOURCE_LIST &records,
                                           TVK_RESOURCE_LIST &out, bool byName)
{
    ProbeUintId(db);
    const bool uint = m_uintIdState.load() == 1;
    const size_t perRecord = 1 + (byName ? 1 : 0) + (uint ? 1 : 0);
    // The ids of the rows read, as views of the records handed out in `out`
    // (alive until the call returns), sorted for the look-ups at the end.
    std::vector<std::wstring_view> found;
    // The records not found stay in `records`; a read cut short says so.
    bool whole = true;
    try {
        const std::string &select = head(detail);
        auto it = records.begin();
        std::vector<std::string> ids; // UTF-8, converted once for all their binds
        std::string sql;
        while (it != records.end()) {
            ids.clear();
            sql.assign(select);
            sql += " WHERE ";
            for (; it != records.end() && (ids.size() + 1) * perRecord <= kMaxParams; ++it) {
                if (!*it)
                    continue;
                sql += ids.empty() ? " OID = ?" : " OR OID = ?";
                if (byName)
                    sql += " OR NAME = ?";
                if (uint)
                    sql += " OR UINTID = ?";
                ids.push_back(toUtf8((*it)->oid));
            }
            if (ids.empty())
                break;
            sql += ";";
            auto q = db.prepare(sql);
            int p = 1;
            for (const auto &id : ids)
                for (size_t k = 0; k < perRecord; ++k)
                    q.bind(p++, id);
            TVK_RESOURCE_LIST rows;
            whole = ReadRows(db, q, detail, rows, nullptr) && whole;
            for (auto &r : rows)
                found.push_back(r->oid);
            out.splice(out.end(), rows);
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
        whole = false;
    }
    std::sort(found.begin(), found.end());
    records.remove_if(
        [&](const TVK_RESOURCE_PTR &r) { return r && std::binary_search(found.begin(), found.end(), r->oid); });
    return MakeResult(whole ? kOk : kFailed);
}

int CTVKResourceTable::GetLeafResType(Connection &db, const std::wstring &groupId)
{
    return QueryLeafResType(db, groupId);
}

// ---------------------------------------------------------------------------
// Detail enumerations, copies and searches
// ---------------------------------------------------------------------------

void CTVKResourceTable::GetDetailResourceByOid(Connection &db, SqlStatement &q, const std::wstring &,
                                               TVK_RESOURCE_PTR &res, const INNER_ONLINE_USER_RESOURCE *user)
{
    GetDetailResource(db, q, res, user);
}

TVKRESULT CTVKResourceTable::EnumDetailResource(Connection &db, int flags, TVK_RESOURCE_LIST &out)
{
    if (m_tableName.empty())
        return MakeResult(kOk);
    try {
        std::string sql = "SELECT * FROM " + tableNameUtf8();
        std::vector<std::wstring> models;
        bool filtered = false;
        if (m_type == RT_SIGNAL && flags != 0) {
            if (flags & 0x08) {
                std::list<std::wstring> reported;
                if (auto fn = CTVKDB::GetInstance().enumNeedInitModel)
                    fn(&reported);
                models.assign(reported.begin(), reported.end());
            }
            const std::string where = SignalFlagsWhere(flags, !models.empty());
            // Flags that match nothing (0x08 with no reported model) give no rows.
            if (where.empty())
                return MakeResult(kOk);
            sql += where;
            filtered = true;
        }
        // A filtered read scans the table in its stored order and sorts what
        // matched: walking the name index instead looks every row up on its
        // own (the start's read of a large table finds few). The order is the
        // index's own: the key, then the row id.
        sql += filtered && HasNameKey(tableNameUtf8()) ? std::string(kOrderByKeyScanned) : orderByName();
        auto q = db.prepare(sql);
        if (!models.empty())
            q.bind(1, JsonArray(models));
        if (!ReadRows(db, q, true, out, nullptr))
            return MakeResult(kFailed);
    } catch (const std::exception &e) {
        DebugOutput(e.what());
        return MakeResult(kFailed); // a read cut short is not the whole answer
    }
    return MakeResult(kOk);
}

TVKRESULT CTVKResourceTable::EnumDetailResourceByOid(Connection &db, const std::wstring &oid, int,
                                                     TVK_RESOURCE_LIST &out)
{
    if (m_tableName.empty() || oid.empty())
        return MakeResult(kOk);
    try {
        auto q = db.prepare("SELECT * FROM " + tableNameUtf8() + " WHERE OID = ?" + orderByName());
        q.bind(1, oid);
        while (q.step()) {
            TVK_RESOURCE_PTR res;
            GetDetailResourceByOid(db, q, oid, res, nullptr);
            if (res)
                out.push_back(std::move(res));
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
        return MakeResult(kFailed); // a read cut short is not the whole answer
    }
    return MakeResult(kOk);
}

void CTVKResourceTable::GetCopyResource(Connection &db, int type, const TVK_RESOURCE_LIST &records,
                                        std::list<RESOURCE_COPY_ENTRY> &out)
{
    out.clear();
    std::vector<RESOURCE_COPY_ENTRY> copies;
    try {
        auto q = db.prepare("SELECT * FROM RESOURCE_COPY WHERE TYPE = ?");
        q.bind(1, std::wstring(type == RT_SIGNAL ? L"RT_SIGNAL" : L""));
        while (q.step()) {
            RESOURCE_COPY_ENTRY e;
            e.oid = q.getStringField(0);
            e.groupid = q.getStringField(1);
            copies.push_back(std::move(e));
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
        return;
    }
    for (const auto &r : records) {
        if (!r)
            continue;
        for (const auto &e : copies)
            if (e.oid == r->oid)
                out.push_back(e);
    }
}

bool CTVKResourceTable::SearchResource(Connection &db, const INNER_ONLINE_USER_RESOURCE *user, MatchFn match,
                                       const void *key, TVK_RESOURCE_PTR &out)
{
    if (m_tableName.empty() || !match)
        return false;
    try {
        auto q = db.prepare("SELECT * FROM " + tableNameUtf8());
        while (q.step()) {
            out.reset();
            GetDetailResource(db, q, out, user);
            if (out && match(out, key))
                return true;
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    }
    out.reset();
    return false;
}

namespace {

// A LIKE pattern with '\' as escape character: the caller's text is taken
// literally for the kinds that add their own wildcards; a pattern of the
// caller's own keeps its '%' and '_'.
std::wstring LikePattern(const std::wstring &text, int kind)
{
    std::wstring t;
    for (wchar_t c : text) {
        if (c == L'\\' || ((kind == 2 || kind == 3 || kind == 4) && (c == L'%' || c == L'_')))
            t += L'\\';
        t += c;
    }
    switch (kind) {
    case 2: return t + L"%";
    case 3: return L"%" + t + L"%";
    case 4: return L"%" + t;
    default: return t;
    }
}

} // namespace

void CTVKResourceTable::SearchByName(Connection &db, const INNER_ONLINE_USER_RESOURCE *user, int rightsMode,
                                     int matchKind, bool detail, const std::list<std::wstring> &texts,
                                     const std::function<void(SqlStatement &, TVK_RESOURCE_PTR &)> &onRow)
{
    if (rightsMode == 2 || m_tableName.empty() || texts.empty())
        return;
    const std::wstring uid = userOid(user);
    const bool limited = rightsMode != 0 && !isAdmin(uid);
    const std::string t = tableNameUtf8();
    std::vector<std::wstring> patterns;
    for (const auto &text : texts)
        patterns.push_back(LikePattern(text, matchKind));
    const size_t perStatement = kMaxParams - (limited ? 1 : 0);
    try {
        for (size_t start = 0; start < patterns.size(); start += perStatement) {
            const size_t n = std::min(perStatement, patterns.size() - start);
            std::string sql = head(detail);
            if (limited)
                sql += " inner join USER_OPERABLE_RES on " + t +
                       ".OID = USER_OPERABLE_RES.RESOURCEID WHERE "
                       "USER_OPERABLE_RES.USERID = ? AND (";
            else
                sql += " WHERE (";
            for (size_t i = 0; i < n; ++i)
                sql += std::string(i ? " OR " : "") + t + ".NAME LIKE ? ESCAPE '\\'";
            sql +=
                ")" + std::string(" ORDER BY ") + t + (HasNameKey(t) ? ".NAME_KEY;" : ".NAME COLLATE StrCmpLogical;");
            auto q = db.prepare(sql);
            int p = 1;
            if (limited)
                q.bind(p++, uid);
            for (size_t i = 0; i < n; ++i)
                q.bind(p++, patterns[start + i]);
            while (q.step()) {
                TVK_RESOURCE_PTR res;
                if (detail)
                    GetDetailResource(db, q, res, nullptr);
                else
                    GetBaseResource(db, q, res, nullptr);
                if (res)
                    onRow(q, res);
            }
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    }
}

void CTVKResourceTable::SearchResourceByName(Connection &db, const INNER_ONLINE_USER_RESOURCE *user, int rightsMode,
                                             int matchKind, bool detail, const std::list<std::wstring> &texts,
                                             TVK_RESOURCE_LIST &out)
{
    SearchByName(db, user, rightsMode, matchKind, detail, texts,
                 [&](SqlStatement &, TVK_RESOURCE_PTR &res) { out.push_back(std::move(res)); });
}

void CTVKResourceTable::SearchResourceByNameEx(Connection &db, const INNER_ONLINE_USER_RESOURCE *user, int rightsMode,
                                               int matchKind, bool detail, const std::list<std::wstring> &texts,
                                               std::list<SEARCH_RESOURCE> &out)
{
    SearchByName(db, user, rightsMode, matchKind, detail, texts, [&](SqlStatement &q, TVK_RESOURCE_PTR &res) {
        SEARCH_RESOURCE hit;
        hit.detail = detail;
        // A base select without GROUPID leaves the hit's group empty.
        const int col = q.fieldIndex("GROUPID");
        if (col >= 0)
            hit.group = q.getStringField(col);
        hit.resource = std::move(res);
        out.push_back(std::move(hit));
    });
}

} // namespace resdb

// ---------------------------------------------------------------------------
// Parent groups
// ---------------------------------------------------------------------------

namespace resdb {

namespace {

// Rows of `table` whose OID is one of `ids`, in batches within the parameter
// limit; `row` gets each statement positioned on a row. Every column is
// selected so the GROUPID column is there whatever the table's base select is.
template <class Row>
void ForRowsByOid(Connection &db, const std::string &table, const std::vector<std::wstring> &ids, Row &&row)
{
    for (size_t start = 0; start < ids.size(); start += kMaxSqlParams) {
        const size_t n = std::min(kMaxSqlParams, ids.size() - start);
        std::string sql = "SELECT * FROM " + table + " WHERE ";
        for (size_t i = 0; i < n; ++i)
            sql += i ? " OR OID = ?" : " OID = ?";
        auto q = db.prepare(sql + ";");
        for (size_t i = 0; i < n; ++i)
            q.bind(int(i + 1), ids[start + i]);
        const int colGroup = q.fieldIndex("GROUPID");
        if (colGroup < 0)
            return;
        while (q.step())
            row(q, q.getStringField(colGroup));
    }
}

} // namespace

void CTVKResourceTable::QueryResourceParentGroup(Connection &db, TVK_RESOURCE_LIST &records,
                                                 std::list<PARENT_GROUP_ENTRY> &entries)
{
    if (m_tableName.empty())
        return;
    try {
        std::vector<std::wstring> ids;
        for (const auto &r : records)
            if (r)
                ids.push_back(r->oid);
        std::map<std::wstring, PARENT_GROUP_ENTRY *> entryOf;
        std::map<std::wstring, std::vector<PARENT_GROUP_ENTRY *>> waiting; // group id -> lists waiting for it
        std::set<std::wstring> found;
        // Each list remembers the groups it already holds, so a stored cycle
        // of parents ends instead of growing the list for ever.
        std::map<PARENT_GROUP_ENTRY *, std::set<std::wstring>> seen;
        ForRowsByOid(db, tableNameUtf8(), ids, [&](SqlStatement &q, const std::wstring &groupId) {
            TVK_RESOURCE_PTR res;
            GetBaseResource(db, q, res, nullptr);
            if (!res || groupId.empty() || IsResRootGroupID(res->oid, nullptr))
                return;
            found.insert(res->oid);
            auto &e = entryOf[res->oid];
            if (!e) {
                entries.emplace_back();
                e = &entries.back();
                if (res->type == RT_GROUP) {
                    e->groups.push_back(res);
                    seen[e].insert(res->oid);
                } else
                    e->resource = res;
            }
            waiting[groupId].push_back(e);
        });
        records.remove_if([&](const TVK_RESOURCE_PTR &r) { return r && found.count(r->oid); });

        CTVKResourceTable groups(RT_GROUP);
        while (!waiting.empty()) {
            std::vector<std::wstring> frontier;
            for (const auto &[id, lists] : waiting)
                frontier.push_back(id);
            std::map<std::wstring, std::vector<PARENT_GROUP_ENTRY *>> next;
            ForRowsByOid(db, "RT_GROUP", frontier, [&](SqlStatement &q, const std::wstring &parent) {
                TVK_RESOURCE_PTR g;
                groups.GetBaseResource(db, q, g, nullptr);
                if (!g || parent.empty() || IsResRootGroupID(g->oid, nullptr))
                    return;
                auto it = waiting.find(g->oid);
                if (it == waiting.end())
                    return;
                for (PARENT_GROUP_ENTRY *e : it->second) {
                    if (!seen[e].insert(g->oid).second)
                        continue;
                    e->groups.push_back(g);
                    next[parent].push_back(e);
                }
            });
            waiting.swap(next);
        }
    } catch (const std::exception &e) {
        DebugOutput(e.what());
    }
}

} // namespace resdb
