// SQLite connection and statement wrapper of the database library.
#include "SqliteDb_p.h"
#include "Text_p.h"

#include <sqlite3.h>

namespace {

// Collation callback: SQLite hands over UTF-8 bytes with their lengths.
int logicalCollation(void*, int lenA, const void* a, int lenB, const void* b)
{
    // The callback's texts are not zero-terminated, so the views must be built from the given
    // lengths.
    std::wstring wa = resdb::fromUtf8(std::string_view(static_cast<const char*>(a), size_t(lenA)));
    std::wstring wb = resdb::fromUtf8(std::string_view(static_cast<const char*>(b), size_t(lenB)));
    return resdb::naturalCompare(wa, wb);
}

} // namespace

namespace resdb {

CppSQLite3DB::CppSQLite3DB() = default;

CppSQLite3DB::~CppSQLite3DB() { close(); }

void CppSQLite3DB::registerCollation()
{
    // A collation belongs to one connection, so both open paths register it; SQL naming
    // StrCmpLogical fails on a connection without it.
    sqlite3_create_collation(m_db, "StrCmpLogical", SQLITE_UTF8, nullptr, logicalCollation);
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
}

// Reports failure as false, where open() throws; a connection already held is closed first in
// both.
bool CppSQLite3DB::OpenUnicode(const std::string& utf8Path)
{
    close();
    // Never create here: a missing file means start-up did not run or failed.
    int rc = sqlite3_open_v2(utf8Path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it still has to be
        // released.
        close();
        return false;
    }
    registerCollation();
    return true;
}

void CppSQLite3DB::open(const std::string& utf8Path)
{
    close();
    int rc = sqlite3_open_v2(utf8Path.c_str(), &m_db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // The message text belongs to the handle, so it is copied before close() frees it.
        std::string msg = m_db ? sqlite3_errmsg(m_db) : "cannot open database";
        close();
        throw CppSQLite3Exception(rc, msg);
    }
    registerCollation();
}

void CppSQLite3DB::close()
{
    if (m_db) {
        // The v2 close tolerates statements not yet finalized: SQLite keeps the connection alive
        // until the last of them is gone.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void CppSQLite3DB::BeginTransaction() { ExecScript("begin transaction"); }

void CppSQLite3DB::CommitTransaction() { ExecScript("commit transaction"); }

// Runs one or more statements and returns the SQLite code instead of throwing. Without a
// connection it returns SQLITE_MISUSE and leaves message untouched.
int CppSQLite3DB::ExecScript(const std::string& sql, std::string* message)
{
    if (!m_db)
        return SQLITE_MISUSE;
    char* err = nullptr;
    int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err);
    if (message)
        *message = err ? err : "";
    sqlite3_free(err);
    return rc;
}

// Throwing form of ExecScript. Code 1000 marks errors raised by this wrapper itself, as opposed to
// SQLite's own result codes.
void CppSQLite3DB::execDML(const std::string& sql)
{
    if (!m_db)
        throw CppSQLite3Exception(1000, "Database not open");
    std::string message;
    int rc = ExecScript(sql, &message);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, message);
}

bool CppSQLite3DB::tableExists(const std::string& name)
{
    auto st = compileStatement("select count(*) from sqlite_master where type='table' and name=?;");
    st.bind(1, name);
    // count(*) yields one row even when nothing matches, so the number decides, not the presence
    // of a row.
    return st.step() && st.getIntField(0) > 0;
}

// A failed lookup or a closed connection also answers false, not just a missing table.
bool CppSQLite3DB::HasResourceCopyTable()
{
    try {
        return tableExists("RESOURCE_COPY");
    } catch (const CppSQLite3Exception&) {
        return false;
    }
}

CppSQLite3Statement CppSQLite3DB::compileStatement(const std::string& sql)
{
    if (!m_db)
        throw CppSQLite3Exception(1000, "Database not open");
    sqlite3_stmt* stmt = nullptr;
    // No tail pointer is requested, so only the first statement in the text is compiled; scripts
    // go through ExecScript.
    int rc = sqlite3_prepare_v2(m_db, sql.c_str(), int(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, sqlite3_errmsg(m_db));
    // Empty or comment-only SQL compiles with SQLITE_OK but yields no statement.
    if (!stmt)
        throw CppSQLite3Exception(1000, "Null Virtual Machine pointer");
    return CppSQLite3Statement(m_db, stmt);
}

CppSQLite3Statement::CppSQLite3Statement(CppSQLite3Statement&& other) noexcept
    : m_db(other.m_db), m_stmt(other.m_stmt)
{
    // Leaves the source empty so that only one of the two objects finalizes the statement.
    other.m_stmt = nullptr;
}

CppSQLite3Statement::~CppSQLite3Statement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

void CppSQLite3Statement::check(int rc) const
{
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, sqlite3_errmsg(m_db));
}

void CppSQLite3Statement::bind(int index, const std::wstring& value) { bind(index, resdb::toUtf8(value)); }

void CppSQLite3Statement::bind(int index, const std::string& utf8Value)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes; the wide overload passes a temporary that is
    // gone before step() runs. Parameter indexes start at 1, column indexes at 0.
    int rc = sqlite3_bind_text(m_stmt, index, utf8Value.data(), int(utf8Value.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, "Error binding string param");
}

void CppSQLite3Statement::bind(int index, int value)
{
    int rc = sqlite3_bind_int(m_stmt, index, value);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, "Error binding int param");
}

void CppSQLite3Statement::bind(int index, int64_t value)
{
    int rc = sqlite3_bind_int64(m_stmt, index, value);
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, "Error binding int param");
}

void CppSQLite3Statement::bindNull(int index) { check(sqlite3_bind_null(m_stmt, index)); }

// True means a row is ready to read, false that the statement has finished; any other code, a lock
// outlasting the busy timeout included, throws.
bool CppSQLite3Statement::step()
{
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Copied before the reset, as later calls on the connection may replace the message.
    std::string msg = sqlite3_errmsg(m_db);
    sqlite3_reset(m_stmt);
    throw CppSQLite3Exception(rc, msg);
}

int CppSQLite3Statement::execDML()
{
    while (step()) {
    }
    // Counts the rows of the connection's latest INSERT, UPDATE or DELETE: a DELETE matching
    // nothing gives 0, while other statements leave the earlier count standing.
    return sqlite3_changes(m_db);
}

// Needed before binding new values to a statement that has been stepped.
void CppSQLite3Statement::reset()
{
    sqlite3_reset(m_stmt);
    // sqlite3_reset keeps bound values; clearing them makes parameters not bound again NULL
    // instead of leftovers from the previous run.
    sqlite3_clear_bindings(m_stmt);
}

int CppSQLite3Statement::numFields() const { return sqlite3_column_count(m_stmt); }

std::string CppSQLite3Statement::fieldName(int col) const
{
    const char* n = sqlite3_column_name(m_stmt, col);
    return n ? n : "";
}

// Ignores ASCII case and takes the first match when names repeat. The -1 for an unknown name makes
// the field getters throw.
int CppSQLite3Statement::fieldIndex(const std::string& name) const
{
    for (int i = 0; i < numFields(); ++i)
        if (sqlite3_stricmp(fieldName(i).c_str(), name.c_str()) == 0)
            return i;
    return -1;
}

// The value getters all pass through here, so this range check covers them too. It must run before
// a value is converted, since the column type is undefined afterwards.
bool CppSQLite3Statement::fieldIsNull(int col) const
{
    if (col < 0 || col >= numFields())
        throw CppSQLite3Exception(1000, "Invalid field index requested");
    return sqlite3_column_type(m_stmt, col) == SQLITE_NULL;
}

std::wstring CppSQLite3Statement::getStringField(int col, const std::wstring& nullValue) const
{
    if (fieldIsNull(col))
        return nullValue;
    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    // Asked after sqlite3_column_text, so the length is that of the UTF-8 form, and embedded zero
    // characters are kept.
    int len = sqlite3_column_bytes(m_stmt, col);
    return resdb::fromUtf8(std::string_view(text ? text : "", size_t(len)));
}

int CppSQLite3Statement::getIntField(int col, int nullValue) const
{
    // Larger integers keep only their low 32 bits: a stored 4294967297 reads as 1. Use
    // getInt64Field for sizes and totals.
    return fieldIsNull(col) ? nullValue : sqlite3_column_int(m_stmt, col);
}

int64_t CppSQLite3Statement::getInt64Field(int col, int64_t nullValue) const
{
    // REAL values are converted too, so a total() of 10.0 reads as 10.
    return fieldIsNull(col) ? nullValue : sqlite3_column_int64(m_stmt, col);
}
} // namespace resdb
