// The connection the database library works with: the project's SQLite
// wrapper (plexa_sqlite, which registers the "StrCmpLogical" collation and the
// busy time-out on every connection) plus what this library adds to it: the
// calling user carried during a read, an open that never creates a file, and
// statements that speak the wide text the records hold. Text crosses into
// SQLite as UTF-8, converted with the shared utilities at every bind and read.
#pragma once

#include <plexa_sqlite/CppSQLite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class INNER_ONLINE_USER_RESOURCE;

namespace resdb {

using ::CppSQLite3Exception;

// Parameters one statement may bind (SQLite's default build limit); longer
// lists are split over several statements.
constexpr size_t kMaxSqlParams = 999;

class SqlStatement;
struct RowPages;

class Connection : public ::CppSQLite3DB {
public:
    // Opens an existing database file; false when it is missing or cannot be
    // opened (a missing file means start-up did not run or failed).
    bool OpenExisting(const std::filesystem::path &file);
    // The same, for a connection the engine lends to one call at a time: no
    // SQLite mutex (the lending is the lock).
    bool OpenExistingForOneThread(const std::filesystem::path &file);
    // Opens, creating the file when missing (first start only); throws.
    void OpenOrCreate(const std::filesystem::path &file);

    // A whole SQL text; SQLite's status, and its message when it failed.
    int ExecScript(const std::string &sql, std::string *message = nullptr);

    SqlStatement prepare(const std::string &sql);
    using ::CppSQLite3DB::execDML;
    int execDML(const std::string &sql) { return ::CppSQLite3DB::execDML(sql.c_str()); }

    // The user of the current read call (set by the engine, read by row readers).
    const INNER_ONLINE_USER_RESOURCE *callingUser = nullptr;
    // Which start of the engine opened it (a lent connection, Engine_p.h).
    unsigned file = 0;
    // While an enumeration is read in pages: where its rows go and who takes
    // each page (ResourceTable_p.h).
    RowPages *rowPages = nullptr;
};

// A prepared statement and the rows of its current run. step() runs it on the
// first call and moves to the next row afterwards; reset() starts over with the
// bindings kept. Wide text is bound and read as UTF-8.
class SqlStatement {
public:
    explicit SqlStatement(::CppSQLite3Statement st) : m_st(std::move(st)) {}
    SqlStatement(SqlStatement &&) noexcept = default;
    SqlStatement &operator=(SqlStatement &&) noexcept = default;

    void bind(int index, const std::wstring &value);
    void bind(int index, const wchar_t *value) { bind(index, std::wstring(value ? value : L"")); }
    void bind(int index, const std::string &utf8Value) { m_st.bind(index, utf8Value); }
    void bind(int index, int value) { m_st.bind(index, value); }
    void bind(int index, int64_t value) { m_st.bind(index, static_cast<long long>(value)); }
    void bindNull(int index) { m_st.bindNull(index); }

    bool step();
    int execDML();
    void reset();

    int numFields();
    int fieldIndex(const char *name); // -1 when the row has no such column
    bool fieldIsNull(int col) const { return m_q.fieldIsNull(col); }
    bool fieldIsNull(const char *name) const { return m_q.fieldIsNull(name); }
    std::wstring getStringField(int col, const std::wstring &nullValue = {}) const;
    // The column's UTF-8 text without a wide copy, valid until the next
    // row; nullValue for NULL.
    std::string_view getUtf8Field(int col, std::string_view nullValue = {}) const;
    std::wstring getStringField(const char *name, const std::wstring &nullValue = {}) const
    {
        return getStringField(m_q.fieldIndex(name), nullValue);
    }
    int getIntField(int col, int nullValue = 0) const { return m_q.getIntField(col, nullValue); }
    int getIntField(const char *name, int nullValue = 0) const { return m_q.getIntField(name, nullValue); }
    int64_t getInt64Field(int col, int64_t nullValue = 0) const { return m_q.getInt64Field(col, nullValue); }

private:
    void start();
    ::CppSQLite3Statement m_st;
    ::CppSQLite3Query m_q;
    bool m_started = false;
    bool m_pending = false; // positioned on a row step() has not yet returned
    // The column names of the statement, read once: row readers look columns
    // up by name on every row, and SQLite takes the connection's mutex for
    // each sqlite3_column_name.
    std::vector<std::string> m_names;
    // The names looked up so far and their columns (-1: none), by the
    // caller's text.
    struct Found {
        const char *name;
        std::string text;
        int index;
    };
    static constexpr size_t kFoundKept = 8;
    std::vector<Found> m_found;
};

} // namespace resdb
