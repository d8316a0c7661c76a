// A running master's database refusing one kind of write to one table: a
// trigger the test puts into the master's own VResource.db (opened beside
// the master, which sees the schema change at its next statement) aborts
// every such write with "refused by the test" until Lift() or the end of
// the object. For the end-to-end tests of what a road does when the store
// cannot write.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

namespace e2e {

class StoreRefusal {
public:
    // `write` is INSERT, UPDATE or DELETE.
    StoreRefusal(const std::filesystem::path &runtime, const std::string &table, const std::string &write)
    {
        sqlite3 *db = nullptr;
        const std::string file = (runtime / "VResource" / "VResource.db").string();
        const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        m_db.reset(db);
        if (rc != SQLITE_OK) {
            m_error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            return;
        }
        sqlite3_busy_timeout(db, 20000); // behind a batch the master holds open
        m_ok = Exec("CREATE TRIGGER e2e_store_refusal BEFORE " + write + " ON " + table +
                    " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;");
    }
    ~StoreRefusal() { Lift(); }
    StoreRefusal(const StoreRefusal &) = delete;
    StoreRefusal &operator=(const StoreRefusal &) = delete;
    bool Ok() const { return m_ok; }
    const std::string &Error() const { return m_error; }
    bool Lift()
    {
        if (!m_ok)
            return true;
        m_ok = !Exec("DROP TRIGGER e2e_store_refusal;");
        return !m_ok;
    }
    // The count the query answers (-1 when it fails).
    int Count(const std::string &sql, const std::string &value)
    {
        sqlite3_stmt *q = nullptr;
        int n = -1;
        if (sqlite3_prepare_v2(m_db.get(), sql.c_str(), -1, &q, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(q, 1, value.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(q) == SQLITE_ROW)
                n = sqlite3_column_int(q, 0);
        }
        sqlite3_finalize(q);
        return n;
    }

private:
    bool Exec(const std::string &sql)
    {
        char *message = nullptr;
        const bool ok = sqlite3_exec(m_db.get(), sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
        if (!ok)
            m_error = message ? message : "failed";
        sqlite3_free(message);
        return ok;
    }
    struct Close {
        void operator()(sqlite3 *db) const { sqlite3_close(db); }
    };
    std::unique_ptr<sqlite3, Close> m_db;
    bool m_ok = false;
    std::string m_error;
};

} // namespace e2e
