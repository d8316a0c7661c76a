// What the end-to-end tests of a road's failures share: the result windows
// the client shows (their summary and tree lines, the words the user reads),
// the shipped result texts of one language for a test's span, the master's
// failed user-log rows, and a refusal the test puts into the master's own
// database file (a trigger that aborts one kind of change, as a damaged or
// full disk would, or a table renamed away) and takes out again.
//
// A program that includes this header links SQLite and the client core.
#pragma once

#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUITreeCtrl.h>

#include <QApplication>
#include <gtest/gtest.h>
#include <QTreeWidgetItemIterator>

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace uitest {

// One result window the user sees: its summary and every line of its tree.
struct ShownResult {
    std::wstring title, summary;
    std::vector<std::wstring> lines;
    // The summary and the lines in one text, for finding the words.
    std::wstring All() const
    {
        std::wstring all = summary;
        for (const auto &l : lines)
            all += L"\n" + l;
        return all;
    }
};

inline std::vector<ShownResult> ShownResultWindows()
{
    std::vector<ShownResult> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dlg = dynamic_cast<CErrorDlg *>(w); dlg && dlg->isVisible()) {
            ShownResult r;
            r.title = dlg->windowTitle().toStdWString();
            r.summary = dlg->SummaryText();
            for (QTreeWidgetItemIterator it(dlg->Tree()); *it; ++it)
                r.lines.push_back((*it)->text(0).toStdWString());
            out.push_back(std::move(r));
        }
    return out;
}

inline void CloseResultWindows()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dlg = dynamic_cast<CErrorDlg *>(w); dlg && dlg->isVisible())
            dlg->close();
}

inline std::string Utf8(const std::wstring &w) { return QString::fromStdWString(w).toStdString(); }

// The shipped result texts of that language ("en", "chs") while it lives;
// then those of the client's language, as the other tests find them.
class ScopedCodeTexts {
public:
    explicit ScopedCodeTexts(const wchar_t *language)
    {
        LoadCodeTexts(PLEXA_RUNTIME_DIR L"/errorcode", PLEXA_RUNTIME_DIR L"/warncode", language);
    }
    ~ScopedCodeTexts() { LoadCodeTextsForUILanguage(); }
    ScopedCodeTexts(const ScopedCodeTexts &) = delete;
    ScopedCodeTexts &operator=(const ScopedCodeTexts &) = delete;
};

// The words a result's status reads in the texts loaded now (what the result
// window and the user-log window show for it).
inline std::wstring StatusWords(std::uint64_t code)
{
    std::wstring text;
    TVKStatus2StrEx(static_cast<unsigned>(code & 0xFFFFFFFFu), static_cast<unsigned>(code >> 32), text);
    return text;
}

// A failed row's detail (what its result window and the user-log window
// read): one record, naming `oid`, with a failure; with `words`, its status
// reads them in `language`'s texts; `status` receives the record's.
inline void ExpectDetailNames(const std::wstring &endtime, const std::wstring &oid, const wchar_t *language = nullptr,
                              const std::wstring &words = {}, unsigned timeoutMs = 10000,
                              std::uint64_t *status = nullptr)
{
    std::list<RESOURCE_ERROR_INFO> detail;
    std::wstring xml;
    EXPECT_EQ(static_cast<std::uint32_t>(GetResourceErrorInfoSTL(endtime, detail, timeoutMs, &xml)), 0u);
    ASSERT_EQ(detail.size(), 1u) << "the detail names the refused record: " << Utf8(xml);
    EXPECT_EQ(detail.front().resource.oid, oid);
    EXPECT_NE(static_cast<std::uint32_t>(detail.front().status), 0u);
    if (status)
        *status = detail.front().status;
    if (words.empty())
        return;
    ScopedCodeTexts texts(language);
    EXPECT_NE(StatusWords(detail.front().status).find(words), std::wstring::npos)
        << "the row's words: " << Utf8(StatusWords(detail.front().status));
}

// The master's user-log rows of that command (any command when empty) that
// failed, oldest first.
inline std::vector<USERLOG_INFO> FailedUserLogRows(const std::wstring &action, unsigned timeoutMs = 10000)
{
    QUERY_USERLOG_PARAM q;
    q.maxcount = 10000;
    QUERYUSERLOGRESULT r;
    std::wstring end;
    std::vector<USERLOG_INFO> out;
    if ((QueryUserlogSTL(q, &r, timeoutMs, &end) & 0xFFFFFFFFu) != 0)
        return out;
    for (const auto &row : r.log)
        if (row && (row->status & 0xFFFFFFFFu) != 0 && (action.empty() || row->action == action))
            out.push_back(*row);
    return out;
}

// The master's resource database in its runtime folder.
inline std::filesystem::path ResourceDb(const std::filesystem::path &runtime)
{
    return runtime / "VResource" / "VResource.db";
}

// A change a test makes to one of the master's SQLite files (the resource
// database, the log stores) while this object lives, through a connection
// of its own, and takes back when it goes: the master's next statement on
// the file meets it.
class StoreChange {
public:
    StoreChange(const std::filesystem::path &file, std::string apply, std::string undo) : m_undo(std::move(undo))
    {
        sqlite3 *db = nullptr;
        const int rc = sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        m_db.reset(db);
        if (rc != SQLITE_OK) {
            m_error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
            return;
        }
        sqlite3_busy_timeout(db, 20000); // behind a change the master holds open
        m_ok = Exec(apply);
    }
    ~StoreChange() { Lift(); }
    StoreChange(const StoreChange &) = delete;
    StoreChange &operator=(const StoreChange &) = delete;
    bool Ok() const { return m_ok; }
    const std::string &Error() const { return m_error; }
    bool Lift()
    {
        if (!m_ok)
            return true;
        m_ok = false;
        return Exec(m_undo);
    }

private:
    bool Exec(const std::string &sql)
    {
        char *message = nullptr;
        const bool ok = sqlite3_exec(m_db.get(), sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
        if (!ok)
            m_error = message ? message : sqlite3_errmsg(m_db.get());
        sqlite3_free(message);
        return ok;
    }
    struct Close {
        void operator()(sqlite3 *db) const { sqlite3_close(db); }
    };
    std::unique_ptr<sqlite3, Close> m_db;
    std::string m_undo;
    bool m_ok = false;
    std::string m_error;
};

// A trigger in the master's store that aborts what `when` names ("BEFORE
// DELETE ON RT_WALL WHEN OLD.OID = '...'"), as a damaged or full disk
// refuses a change.
class StoreRefusal : public StoreChange {
public:
    StoreRefusal(const std::filesystem::path &file, const std::string &when)
        : StoreChange(file, "CREATE TRIGGER e2e_store_refusal " + when +
                                " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;",
                      "DROP TRIGGER e2e_store_refusal;")
    {}
};

// The store's table renamed away, so that the master cannot read it.
class StoreUnreadable : public StoreChange {
public:
    StoreUnreadable(const std::filesystem::path &file, const std::string &table)
        : StoreChange(file, "ALTER TABLE " + table + " RENAME TO e2e_hidden_" + table + ";",
                      "ALTER TABLE e2e_hidden_" + table + " RENAME TO " + table + ";")
    {}
};

// The rows of the master's resource database whose `column` holds the value.
inline int StoredRowsWhere(const std::filesystem::path &runtime, const char *table, const char *column,
                           const std::wstring &value)
{
    sqlite3 *db = nullptr;
    int rows = -1;
    const std::string path = ResourceDb(runtime).string();
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 20000);
        sqlite3_stmt *q = nullptr;
        const std::string sql = std::string("SELECT COUNT(*) FROM ") + table + " WHERE " + column + " = ?";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr) == SQLITE_OK) {
            const std::string v = Utf8(value);
            sqlite3_bind_text(q, 1, v.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(q) == SQLITE_ROW)
                rows = sqlite3_column_int(q, 0);
        }
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return rows;
}

// Every row of the table in one of the master's SQLite files.
inline int StoredRowCountIn(const std::filesystem::path &file, const char *table)
{
    sqlite3 *db = nullptr;
    int rows = -1;
    if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 20000);
        sqlite3_stmt *q = nullptr;
        if (sqlite3_prepare_v2(db, (std::string("SELECT COUNT(*) FROM ") + table).c_str(), -1, &q, nullptr) == SQLITE_OK &&
            sqlite3_step(q) == SQLITE_ROW)
            rows = sqlite3_column_int(q, 0);
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return rows;
}

// Every row of the master's resource database's table.
inline int StoredRowCount(const std::filesystem::path &runtime, const char *table)
{
    return StoredRowCountIn(ResourceDb(runtime), table);
}

} // namespace uitest
