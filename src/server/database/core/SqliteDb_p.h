// The thin SQLite layer the database library works with: a connection that
// registers the natural-order collation and a busy time-out, statements with
// bound parameters, and one exception type carrying SQLite's code and message.
// The shapes follow the wrapper the table classes were written against.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

struct sqlite3;
struct sqlite3_stmt;
class INNER_ONLINE_USER_RESOURCE;

namespace resdb {

class CppSQLite3Exception : public std::runtime_error {
public:
    CppSQLite3Exception(int code, const std::string& message)
        : std::runtime_error(message), m_code(code) {}
    int errorCode() const { return m_code; }
    const char* errorMessage() const { return what(); }

private:
    int m_code;
};

class CppSQLite3Statement;

class CppSQLite3DB {
public:
    static constexpr int kDefaultBusyTimeoutMs = 60000;

    CppSQLite3DB();
    ~CppSQLite3DB();
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;

    // Opens the file (UTF-8 path), registers "StrCmpLogical" and the busy time-out.
    bool OpenUnicode(const std::string& utf8Path);
    // Plain open that creates the file; used only for the first-start script.
    void open(const std::string& utf8Path);
    void close();
    bool isOpen() const { return m_db != nullptr; }

    void BeginTransaction();
    void CommitTransaction();
    // Runs a whole SQL text; returns SQLite's result code and the message.
    int ExecScript(const std::string& sql, std::string* message = nullptr);
    // Runs one statement without parameters; throws on error.
    void execDML(const std::string& sql);
    bool HasResourceCopyTable();
    bool tableExists(const std::string& name);

    CppSQLite3Statement compileStatement(const std::string& sql);

    sqlite3* handle() const { return m_db; }
    int busyTimeoutMs() const { return m_busyTimeoutMs; }

    // The user of the current read call (set by the engine, read by row readers).
    const INNER_ONLINE_USER_RESOURCE* callingUser = nullptr;

private:
    void registerCollation();
    sqlite3* m_db = nullptr;
    int m_busyTimeoutMs = kDefaultBusyTimeoutMs;
};

class CppSQLite3Statement {
public:
    CppSQLite3Statement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    CppSQLite3Statement(CppSQLite3Statement&& other) noexcept;
    CppSQLite3Statement& operator=(CppSQLite3Statement&&) = delete;
    ~CppSQLite3Statement();

    // Parameters are numbered from 1, as SQLite numbers them.
    void bind(int index, const std::wstring& value);
    void bind(int index, const std::string& utf8Value);
    void bind(int index, int value);
    void bind(int index, int64_t value);
    void bindNull(int index);

    // Steps one row; true while a row is available. Throws on error.
    bool step();
    // Runs to completion; returns the number of changed rows.
    int execDML();
    void reset();

    int numFields() const;
    std::string fieldName(int col) const;
    int fieldIndex(const std::string& name) const; // -1 when absent
    bool fieldIsNull(int col) const;
    std::wstring getStringField(int col, const std::wstring& nullValue = {}) const;
    int getIntField(int col, int nullValue = 0) const;
    int64_t getInt64Field(int col, int64_t nullValue = 0) const;

private:
    void check(int rc) const;
    sqlite3* m_db;
    sqlite3_stmt* m_stmt;
};
} // namespace resdb
