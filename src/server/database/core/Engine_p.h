// CTVKDB: the one database engine of the library. It knows the database file,
// creates it from the schema script on first start, lends a connection to
// every call that brings none, keeps one table object per resource type code
// and holds the host functions found by name at start-up.
//
// The file runs in write-ahead-log mode, so reads never wait for a commit and
// a commit never waits for readers. Connections a call borrowed go back to a
// small idle list instead of being closed: opening one reads and parses the
// whole schema again, which cost more than most calls themselves.
#pragma once

#include "ResourceTable_p.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace resdb {

// Host functions (found on the host program; null when it lacks them).
using SendDataFn = TVKRESULT (*)(const char *channel, const wchar_t *text);
using IsNormalFn = bool (*)();
using EnumNeedInitModelFn = TVKRESULT (*)(std::list<std::wstring> *models);

class CTVKDB {
public:
    static CTVKDB &GetInstance();

    // Start-up: path is the database file as UTF-8, or null for
    // "VResource/VResource.db" beside the host executable. scriptFolder
    // overrides where "QSV_Database.sql" is looked for (tests).
    TVKRESULT Init(const char *path, const std::optional<std::filesystem::path> &scriptFolder = std::nullopt);

    // The argument when not null; else an idle or new connection, which the
    // caller hands back with ReturnConnection.
    Connection *OpenConnection(Connection *handle);
    // Keeps a borrowed connection for the next call (closes it when the idle
    // list is full, when it was opened on an earlier file or when a
    // transaction was left open on it). Any thread.
    void ReturnConnection(Connection *db);
    // Closes every idle connection (start-up of another file, shutdown).
    void CloseIdleConnections();
    CTVKResourceTable *GetTable(int typeCode);

    const std::filesystem::path &databasePath() const { return m_path; }

    SendDataFn sendData = nullptr;
    IsNormalFn isNormal = nullptr;
    void *registerRecv = nullptr;
    void *registerSend = nullptr;
    EnumNeedInitModelFn enumNeedInitModel = nullptr;

private:
    CTVKDB() = default;
    bool CreateDatabase(const std::filesystem::path &scriptFolder);

    std::filesystem::path m_path;
    std::map<int, std::unique_ptr<CTVKResourceTable>> m_tables;

    // Idle read connections, at most kMaxIdle; m_file counts the files
    // started, so a connection of an earlier file is never lent again.
    static constexpr size_t kMaxIdle = 16;
    std::mutex m_idleLock;
    std::vector<std::unique_ptr<Connection>> m_idle;
    unsigned m_file = 0;
};

// A connection for one call: the caller's batch handle, or one of our own that
// closes when the call ends, on every path.
class CallConnection {
public:
    explicit CallConnection(void *handle)
        : m_db(CTVKDB::GetInstance().OpenConnection(static_cast<Connection *>(handle))),
          m_owned(handle == nullptr && m_db != nullptr)
    {}
    ~CallConnection()
    {
        if (m_owned)
            CTVKDB::GetInstance().ReturnConnection(m_db);
    }
    CallConnection(const CallConnection &) = delete;
    CallConnection &operator=(const CallConnection &) = delete;
    Connection *get() const { return m_db; }

private:
    Connection *m_db;
    bool m_owned;
};

// The script: "QSV_Database.sql" in the folder when it can be read, else the
// one built into the library. False only when neither can be had.
bool LoadSqlScript(const std::filesystem::path &folder, std::string &script);
// Brings a database made by the script (or an earlier one) up to what the
// tables rely on; run by every start, each step skipped when done.
void UpgradeSchema(Connection &db);
// The start's read of the rows of `table` whose `column` may hold a secret
// in clear (`filter`, a condition on the column), as rowid and text.
std::string ClearRowsSql(const std::string &table, const std::string &column, const std::string &filter);
// The filter of an extra-values column: the texts that may name a password
// or a user, or carry one in a URL.
std::string ExtraSecretFilter(const std::string &column);

// The table object for a type code: the typed class of the tables folder when
// there is one, else the generic table.
std::unique_ptr<CTVKResourceTable> CreateResourceTable(int typeCode);

// The user-right table's reads and writes (the tables folder), for the
// rights exports: a table object made for the call.
TVKRESULT GetUserRights(Connection &db, const std::wstring &userId, int kind, const std::wstring &groupId,
                        USER_RIGHT_PTR &out);
TVKRESULT SetUserRights(Connection &db, const std::wstring &userId, const std::list<USER_RIGHT_PTR> &grant,
                        const std::list<USER_RIGHT_PTR> &revoke);

// Runs fn inside a savepoint: a call that reports failure (or throws) leaves
// none of its rows, whether or not a batch transaction is open around it.
template <class Fn> TVKRESULT RunAtomically(Connection &db, Fn &&fn);

// Salted PBKDF2-HMAC-SHA256 of a password, with its scheme prefix.
std::string HashPassword(const std::string &password);
bool IsPasswordHash(const std::string &stored);
bool VerifyPassword(const std::string &password, const std::string &stored);

// The administrator's first password: setting "AdminInitialPassword" in
// "QSV_DatabaseConfig.xml" beside the executable; default "482957".
std::string InitialAdminPassword(const std::filesystem::path &folder);

} // namespace resdb

#include "Engine_impl_p.h"
