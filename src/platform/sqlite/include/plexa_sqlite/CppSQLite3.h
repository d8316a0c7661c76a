// A thin RAII wrapper over the SQLite C API, shaped like the CppSQLite3 classes
// the database code is written against: CppSQLite3DB (a connection),
// CppSQLite3Statement (a prepared statement with parameters bound by index),
// CppSQLite3Query (rows of a statement) and CppSQLite3Exception (code and
// message). Transactions and savepoints have RAII helpers.
//
// Text: every `const char*`/std::string form is UTF-8; the char16_t forms are
// UTF-16 in native byte order. Callers convert their own text explicitly.
//
// Every connection gets the collation "StrCmpLogical" (natural order: digit
// runs by value, letters without case) and a busy time-out (60000 ms unless
// changed), so a statement waits for another connection's lock before it
// fails with SQLITE_BUSY.
//
// Errors: the classic operations throw CppSQLite3Exception. The log-store
// operations (open16, openLog16, execDML16, execDML16InTransaction,
// execQuery16, vacuum, countRows, keepLatestRows) catch everything and report
// through their result instead, because their callers never handle exceptions.
//
// Compiled statements are kept per connection and used again: a statement,
// a query of the connection, execDML and ExecScript of one statement take a
// statement compiled earlier from the same SQL text when one is idle, and
// hand it back (reset, bindings cleared) when they are done with it, instead
// of compiling and finalizing every time. SQLite compiles a kept statement
// again by itself after a schema change. At most kMaxCachedStatements idle
// statements are kept, the least recently used going first; close() and the
// destructor finalize them. Savepoints are named by their depth on the
// connection, so their SQL is the same each time.
//
// Threads: an object has no lock of its own but the connection's list of idle
// statements. A connection may be used from several threads (SQLite's
// serialized mode), a statement or query from one at a time.
#pragma once

#include <platform/export.h>

#include <exception>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace plexa_sqlite_detail {
class StatementCache;
}

// The wrapper's own error code; SQLite's codes are below 1000.
constexpr int CPPSQLITE_ERROR = 1000;

// Registers on a connection what every connection of this program has: the
// "StrCmpLogical" collation and the function plexa_name_key (the sort key of
// the natural order, which the resource tables' triggers call). For
// connections opened with the C API directly (tools, tests).
PLEXA_API void RegisterPlexaSqlFunctions(sqlite3 *db);

class PLEXA_API CppSQLite3Exception : public std::exception {
public:
    // The message becomes "NAME[code]: message", NAME being SQLite's name of the
    // code ("SQLITE_BUSY"), "CPPSQLITE_ERROR" for 1000, else "UNKNOWN_ERROR".
    CppSQLite3Exception(int errorCode, std::string_view message);

    int errorCode() const noexcept { return code_; }
    const char *errorMessage() const noexcept { return text_.c_str(); }
    const char *what() const noexcept override { return text_.c_str(); }

    static const char *errorCodeAsString(int code) noexcept;

private:
    int code_ = 0;
    std::string text_;
};

class PLEXA_API CppSQLite3Query {
public:
    CppSQLite3Query() = default;
    ~CppSQLite3Query();
    CppSQLite3Query(CppSQLite3Query &&other) noexcept;
    CppSQLite3Query &operator=(CppSQLite3Query &&other) noexcept;
    CppSQLite3Query(const CppSQLite3Query &) = delete;
    CppSQLite3Query &operator=(const CppSQLite3Query &) = delete;

    // False for a query that came back empty from a failed prepare; reading
    // fields of such a query throws "Null Virtual Machine pointer".
    bool hasStatement() const noexcept { return stmt_ != nullptr; }

    int numFields() const;
    int fieldIndex(const char *name) const; // throws "Invalid field name requested"
    const char *fieldName(int col) const;
    const char *fieldDeclType(int col) const;
    int fieldDataType(int col) const; // SQLITE_INTEGER ... SQLITE_NULL
    bool fieldIsNull(int col) const;
    bool fieldIsNull(const char *name) const { return fieldIsNull(fieldIndex(name)); }

    // UTF-8 text of a column, null for NULL. Valid until the next row.
    const char *fieldValue(int col) const;
    const char *fieldValue(const char *name) const { return fieldValue(fieldIndex(name)); }

    const char *getStringField(int col, const char *nullValue = "") const;
    const char *getStringField(const char *name, const char *nullValue = "") const
    {
        return getStringField(fieldIndex(name), nullValue);
    }
    std::u16string getStringField16(int col, std::u16string_view nullValue = {}) const;
    std::u16string getStringField16(const char *name, std::u16string_view nullValue = {}) const
    {
        return getStringField16(fieldIndex(name), nullValue);
    }
    int getIntField(int col, int nullValue = 0) const;
    int getIntField(const char *name, int nullValue = 0) const { return getIntField(fieldIndex(name), nullValue); }
    long long getInt64Field(int col, long long nullValue = 0) const;
    long long getInt64Field(const char *name, long long nullValue = 0) const
    {
        return getInt64Field(fieldIndex(name), nullValue);
    }
    double getFloatField(int col, double nullValue = 0.0) const;
    double getFloatField(const char *name, double nullValue = 0.0) const
    {
        return getFloatField(fieldIndex(name), nullValue);
    }
    // Blob bytes (null for NULL or empty) and their count.
    const unsigned char *getBlobField(int col, int &bytes) const;

    bool eof() const noexcept { return eof_; }
    // Steps to the next row; throws on an SQLite error.
    void nextRow();
    // Ends the query: finalizes an owned statement, resets a borrowed one.
    void finalize();

private:
    friend class CppSQLite3DB;
    friend class CppSQLite3Statement;
    CppSQLite3Query(sqlite3 *db, sqlite3_stmt *stmt, bool eof, bool ownStatement,
                    std::shared_ptr<plexa_sqlite_detail::StatementCache> cache = {}, std::string cacheKey = {});

    sqlite3 *db_ = nullptr;
    sqlite3_stmt *stmt_ = nullptr;
    bool eof_ = true;
    int columns_ = 0;
    bool ownStatement_ = true;
    // Where an owned statement goes back to, and under which text (none:
    // finalized).
    std::shared_ptr<plexa_sqlite_detail::StatementCache> cache_;
    std::string cacheKey_;
};

class PLEXA_API CppSQLite3Statement {
public:
    CppSQLite3Statement() = default;
    ~CppSQLite3Statement();
    CppSQLite3Statement(CppSQLite3Statement &&other) noexcept;
    CppSQLite3Statement &operator=(CppSQLite3Statement &&other) noexcept;
    CppSQLite3Statement(const CppSQLite3Statement &) = delete;
    CppSQLite3Statement &operator=(const CppSQLite3Statement &) = delete;

    // Runs the statement to its end and resets it (bindings stay); returns the
    // number of rows changed. Throws on an SQLite error (and still resets).
    int execDML();
    // Rows of the statement. The query borrows the statement: finish with the
    // query before the statement is reset, re-bound or destroyed.
    CppSQLite3Query execQuery();

    // Parameters are numbered from 1. Text is copied by SQLite.
    void bind(int param, const char *value);      // null binds NULL
    void bind(int param, std::string_view value); // std::string binds here
    void bind(int param, std::u16string_view value);
    void bind(int param, const char16_t *value); // null binds NULL
    void bind(int param, int value);
    void bind(int param, unsigned value);
    void bind(int param, long value);
    void bind(int param, unsigned long value);
    void bind(int param, long long value);
    void bind(int param, unsigned long long value);
    void bind(int param, double value);
    void bind(int param, const unsigned char *blob, int bytes);
    void bindNull(int param);
    int bindParameterIndex(const char *name) const; // 0 when unknown

    void reset(); // back to the start; bindings stay
    void clearBindings();
    // Done with the statement: it goes back to its connection's idle
    // statements (reset, bindings cleared), or is finalized.
    void finalize();
    bool isValid() const noexcept { return stmt_ != nullptr; }

private:
    friend class CppSQLite3DB;
    CppSQLite3Statement(sqlite3 *db, sqlite3_stmt *stmt, std::shared_ptr<plexa_sqlite_detail::StatementCache> cache,
                        std::string cacheKey);
    void checkStatement() const;
    void checkBind(int rc, const char *what) const;

    sqlite3 *db_ = nullptr;
    sqlite3_stmt *stmt_ = nullptr;
    std::shared_ptr<plexa_sqlite_detail::StatementCache> cache_;
    std::string cacheKey_;
};

class PLEXA_API CppSQLite3DB {
public:
    static constexpr int kDefaultBusyTimeoutMs = 60000;
    static constexpr int kMaxCachedStatements = 64;

    CppSQLite3DB();
    virtual ~CppSQLite3DB();
    CppSQLite3DB(const CppSQLite3DB &) = delete;
    CppSQLite3DB &operator=(const CppSQLite3DB &) = delete;

    // --- opening and closing -------------------------------------------------
    // Opens (creating when missing) a database by UTF-8 path; throws on failure.
    void open(const char *file);
    // The same by UTF-16 path; false on failure, nothing thrown.
    bool open16(std::u16string_view file);
    // As open16, without SQLite's own mutex on the connection: only for a
    // connection that one thread uses at a time (a pool lends it to one call),
    // where that mutex is taken and given back for nothing on every step.
    bool open16OneThreadAtATime(std::u16string_view file);
    bool OpenUnicode(std::u16string_view file) { return open16(file); }
    // As open16, for the log stores: false at once when the path is empty. A
    // leftover "-journal" beside the file is left for SQLite to roll back.
    bool openLog16(std::u16string_view file);
    // True when closed or already closed; false (connection kept) while
    // statements of it are still open.
    bool close();
    bool isOpen() const noexcept { return db_ != nullptr; }
    sqlite3 *handle() const noexcept { return db_; }

    void setBusyTimeout(int milliseconds);
    int busyTimeout() const noexcept { return busyTimeoutMs_; }

    // --- classic operations (throw CppSQLite3Exception) ----------------------
    int execDML(const char *sql);               // rows changed
    CppSQLite3Query execQuery(const char *sql); // positioned on the first row
    CppSQLite3Query execQuery(std::u16string_view sql);
    int execScalar(const char *sql, int nullValue = 0); // "Invalid scalar query" when no row
    CppSQLite3Statement compileStatement(const char *sql);
    CppSQLite3Statement compileStatement(std::u16string_view sql);
    bool tableExists(const char *table);
    long long lastRowId() const;
    void interrupt();

    // Statements compiled on this connection since it was opened, and the
    // idle ones kept for use again (tests and benchmarks).
    long long compiledStatements() const noexcept;
    int cachedStatements() const;

    // --- whole scripts and transactions (SQLite status, 0 = success) ---------
    int ExecScript(const char *sqlUtf8);
    // The same; on failure `message` (when given) gets SQLite's message.
    int ExecScript(const char *sqlUtf8, std::string *message);
    int ExecScriptW(std::u16string_view sql);
    int beginTransaction();
    int commitTransaction();
    int rollbackTransaction();
    void BeginTransaction() { beginTransaction(); }
    void CommitTransaction() { commitTransaction(); }
    // True when the table RESOURCE_COPY exists.
    bool HasResourceCopyTable();

    // --- log-store operations (never throw) ----------------------------------
    int execDML16(std::u16string_view sql);
    // Begin, statement, commit; 0 only when all three succeeded. The commit
    // runs even when the statement failed, so what the statement did before
    // failing is kept; a failed commit is rolled back.
    int execDML16InTransaction(std::u16string_view sql);
    // Positioned on the first row, or without statement/at its end on error.
    CppSQLite3Query execQuery16(std::u16string_view sql);
    CppSQLite3Query vacuum();
    // "select count(*)" of a table; 0 on any error or a name that is not a
    // plain identifier.
    int countRows(std::u16string_view table);
    // Deletes the rows whose `column` is not among the 2000 (small) or 20000
    // greatest values of it. Names must be plain identifiers; others are refused.
    void keepLatestRows(std::u16string_view table, std::u16string_view column, bool small);

private:
    friend class CppSQLite3Savepoint;
    void checkDB() const;
    bool openWith(std::u16string_view file, bool withoutMutex);
    void afterOpen();
    void dropCache();
    // A statement of `sql`, idle or newly compiled; `key` gets the text it is
    // kept under afterwards (empty when the text holds more than one
    // statement: finalized after use).
    sqlite3_stmt *prepare(const char *sql, std::string &key);
    sqlite3_stmt *prepare16(std::u16string_view sql, std::string &key);
    // Runs one statement of `sql` to its end through the idle statements;
    // false (nothing run) when `sql` holds more than one statement or none.
    bool execCached(const char *sql, int &rc, std::string &message);
    // The first step of an owned query; on an error the statement goes back
    // and the error is thrown.
    CppSQLite3Query firstRow(sqlite3_stmt *stmt, std::string key);
    int execAny(const char *sql, std::string *message);

    sqlite3 *db_ = nullptr;
    int busyTimeoutMs_ = kDefaultBusyTimeoutMs;
    std::shared_ptr<plexa_sqlite_detail::StatementCache> cache_;
    int savepointDepth_ = 0; // savepoint guards open on this connection
};

// Begins a transaction; rolls it back on destruction unless committed.
class PLEXA_API CppSQLite3Transaction {
public:
    enum class Mode { Deferred, Immediate, Exclusive };
    explicit CppSQLite3Transaction(CppSQLite3DB &db, Mode mode = Mode::Deferred); // throws
    ~CppSQLite3Transaction();
    CppSQLite3Transaction(const CppSQLite3Transaction &) = delete;
    CppSQLite3Transaction &operator=(const CppSQLite3Transaction &) = delete;

    void commit();   // throws; the transaction stays open on failure (busy)
    void rollback(); // never throws
    bool active() const noexcept { return active_; }

private:
    CppSQLite3DB &db_;
    bool active_ = false;
};

// A named savepoint (nestable inside or outside a transaction); rolled back
// and released on destruction unless released. Guards of one connection end
// in the reverse order of their start (they live on the stack); the name is
// the depth ("plexa_sp_1", "plexa_sp_2" ...), unique among the open ones.
// A savepoint begun outside a transaction is that transaction: its release
// is the commit, and its rollback rolls the transaction back (also after a
// refused release).
class PLEXA_API CppSQLite3Savepoint {
public:
    explicit CppSQLite3Savepoint(CppSQLite3DB &db); // throws
    ~CppSQLite3Savepoint();
    CppSQLite3Savepoint(const CppSQLite3Savepoint &) = delete;
    CppSQLite3Savepoint &operator=(const CppSQLite3Savepoint &) = delete;

    void release();  // throws
    void rollback(); // undo to the savepoint and release it; never throws
    bool active() const noexcept { return active_; }

private:
    void end();

    CppSQLite3DB &db_;
    std::string name_;
    bool active_ = false;
    bool counted_ = false; // holds a level of the connection's depth
    bool outer_ = false;   // began the connection's transaction
};
