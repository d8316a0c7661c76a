// Shared pieces of the database tests: the export declarations, a plain
// SQLite handle for looking at the file behind the library's back, and the
// fixture that gives every test its own temporary folder and database.
#pragma once

#include "Engine_p.h"
#include "Text_p.h"

#include <QSV_Database/ResDBExports.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <devtest/temp_dirs.h>
#include <gtest/gtest.h>

#include <plexa_os/NaturalCompare.h>
#include <plexa_sqlite/CppSQLite3.h>
#include <sqlite3.h>

#include <cstring>

#include <filesystem>
#include <random>
#include <vector>
#include <unistd.h>

using namespace resdb;
namespace fs = std::filesystem;

extern "C" {
// C linkage leaves the parameter types out of the symbol name, so a prototype here that no longer
// matches its definition can still link and then pass its arguments wrongly. Change the two
// together.
ResDBResult DllInitResDB(const char *);
ResDBHandle DllResBeginBatch();
void DllResDBEndBatch(ResDBHandle);
ResDBResult DllEnumResource(ResDBHandle, const INNER_ONLINE_USER_RESOURCE *, int, bool, ResDBList *);
ResDBResult DllEnumResourceByBatch(ResDBHandle, const INNER_ONLINE_USER_RESOURCE *, int, const std::wstring *, bool,
                                   int, bool, ResDBList *);
ResDBResult DllEnumResourceByGroup(ResDBHandle, const INNER_ONLINE_USER_RESOURCE *, const std::wstring *, bool, int *,
                                   ResDBList *, ResDBList *);
ResDBResult DllEnumResourceByGroupInPages(ResDBHandle, const INNER_ONLINE_USER_RESOURCE *, const std::wstring *, bool,
                                          int *, std::size_t, const ResDBPageSink *, ResDBList *);
ResDBResult DllEnumResourceInPages(ResDBHandle, const INNER_ONLINE_USER_RESOURCE *, int, bool, std::size_t,
                                   const ResDBPageSink *);
ResDBResult DllQueryResourceByID(ResDBHandle, const INNER_ONLINE_USER_RESOURCE *, int, bool, ResDBList *, ResDBList *);
ResDBResult DllModifyValue(ResDBHandle, int, std::wstring, const wchar_t *, const wchar_t *);
void DllDelResource(ResDBHandle, const std::wstring *, std::shared_ptr<TVK_RESOURCE> *, ResDBResult *, std::wstring *,
                    ResDBList *);
void DllMoveResource(ResDBHandle, const std::wstring *, std::shared_ptr<TVK_RESOURCE> *, ResDBResult *, std::wstring *);
ResDBResult DllEnumTVKModel(ResDBHandle, const std::set<int> *, std::map<int, std::list<std::wstring>> *);
ResDBResult DllGetXmlUI(ResDBHandle, const std::list<std::pair<int, std::wstring>> *, std::map<int, TEXT_PAIR_LIST> *);
void DllUpdateXmlUI(ResDBHandle, int, const wchar_t *, const wchar_t *, ResDBResult *);
void DllDeleteXmlUI(ResDBHandle, int, const wchar_t *, ResDBResult *);
ResDBResult DllGetMatrixScript(ResDBHandle, TEXT_PAIR_LIST *);
void DllUpdateMatrixScript(ResDBHandle, const wchar_t *, const wchar_t *, ResDBResult *);
void DllDeleteMatrixScript(ResDBHandle, const wchar_t *, ResDBResult *);
void DllUpdateCustomData(ResDBHandle, const wchar_t *, const wchar_t *, ResDBResult *);
ResDBResult DllGetCustomData(ResDBHandle, TEXT_PAIR_LIST *, bool);
void DllDeleteCustomData(ResDBHandle, const wchar_t *, ResDBResult *);
void DllUpdateSignalParam(ResDBHandle, const wchar_t *, const wchar_t *, const DEVICE_CHANNEL_KEY *,
                          const PARAM_CONTENT_LIST *, ResDBResult *);
ResDBResult DllLoadSignalParam(ResDBHandle, const wchar_t *, const DEVICE_CHANNEL_KEY *, std::wstring *,
                               PARAM_CONTENT_LIST *);
void DllDeleteParamFile(ResDBHandle, const wchar_t *, int, ResDBResult *);
ResDBResult DllEnumParamFile(ResDBHandle, std::list<std::wstring> *);
ResDBResult DllAddRes2Scene(ResDBHandle, const void *, const std::wstring *, const ResDBList *,
                            std::list<TYPED_RESOURCE_LIST> *);
ResDBResult DllRemoveResFromScene(ResDBHandle, const void *, const std::wstring *, const ResDBList *,
                                  std::list<TYPED_RESOURCE_LIST> *);
ResDBResult DllEnumOutputLinkInfo(const std::wstring *, OUTPUT_LINK_MAP *);
ResDBResult DllGetKVMCodeFromDB(const KVM_KEY_MAP *, KVM_KEY_MAP *);
ResDBResult DllSetKVMCodeToDB(const KVM_KEY_MAP *);
ResDBResult DllEnumDetailResource(ResDBHandle, int, int, ResDBList *);
ResDBResult DllEnumDetailResourceByOid(ResDBHandle, int, std::wstring, int, ResDBList *);
void DllGetCopyResource(ResDBHandle, const std::wstring *, const std::wstring *, const int *, const ResDBList *,
                        std::list<RESOURCE_COPY_ENTRY> *);
bool DllSearchResource(ResDBMatchFn, const void *, int, std::shared_ptr<TVK_RESOURCE> *);
void DllSearchResourceByName(ResDBHandle, const INNER_ONLINE_USER_RESOURCE *, int, int, int, bool,
                             const std::list<std::wstring> *, ResDBList *);
void DllSearchResourceByNameEx(ResDBHandle, const INNER_ONLINE_USER_RESOURCE *, int, int, int, bool,
                               const std::list<std::wstring> *, std::list<SEARCH_RESOURCE> *);
ResDBResult DllGetUserRight(ResDBHandle, const std::wstring *, int, const std::wstring *,
                            std::shared_ptr<USER_RIGHT> *);
ResDBResult DllSetUserRight(ResDBHandle, const std::wstring *, const std::list<std::shared_ptr<USER_RIGHT>> *,
                            const std::list<std::shared_ptr<USER_RIGHT>> *);
ResDBResult DllQueryResourceParentGroup(ResDBHandle, ResDBList *, std::list<PARENT_GROUP_ENTRY> *);
void DllAddResource(ResDBHandle, const std::wstring *, const std::wstring *, std::shared_ptr<TVK_RESOURCE> *,
                    ResDBResult *);
void DllModifyResource(ResDBHandle, std::shared_ptr<TVK_RESOURCE> *, ResDBResult *, std::wstring *);
ResDBResult DllResBeginBatchEx(ResDBHandle *);
ResDBResult DllResBeginBatchNoSync(ResDBHandle *);
ResDBResult DllResDBEndBatchEx(ResDBHandle);
ResDBResult DllResDBCancelBatchEx(ResDBHandle);
void DllCopyResource(ResDBHandle, const std::wstring *, const std::wstring *, std::shared_ptr<TVK_RESOURCE> *,
                     ResDBResult *);
void DllUpdateResource(ResDBHandle, const std::wstring *, const std::wstring *, std::shared_ptr<TVK_RESOURCE> *,
                       ResDBResult *);
void DllDelSignalOfGroup(ResDBHandle, const std::wstring *, std::shared_ptr<TVK_RESOURCE> *, ResDBResult *,
                         std::wstring *, ResDBList *);
}

class Sql {
public:
    // This connection is separate from the library's, so it sees what the library has committed
    // and not the changes of a transaction that is still open.
    explicit Sql(const fs::path &file)
    {
        // sqlite3_open creates a missing file but not a missing folder, so the folder of the path
        // has to exist before this runs.
        sqlite3_open(file.c_str(), &m_db);
        // The name indexes use the library's collation: a connection that
        // writes those tables needs it too.
        sqlite3_create_collation_v2(
            m_db, "StrCmpLogical", SQLITE_UTF8, nullptr,
            [](void *, int n1, const void *a, int n2, const void *b) {
                // SQLite hands over pointers with byte counts and promises no terminating zero, so
                // the views are built from the lengths.
                return plexa::os::CompareLogical(std::string_view(static_cast<const char *>(a), size_t(n1)),
                                                 std::string_view(static_cast<const char *>(b), size_t(n2)));
            },
            nullptr);
        // The name sort keys are filled by triggers calling the library's
        // plexa_name_key: a connection that writes those tables needs it too.
        RegisterPlexaSqlFunctions(m_db);
    }
    ~Sql() { sqlite3_close(m_db); }
    // The ASSERT leaves only this function: the test is marked as failed, but its body carries on
    // after the call.
    void exec(const std::string &sql)
    {
        char *err = nullptr;
        int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err);
        // On success err stays null and the message is empty. The text is copied before
        // sqlite3_free gives its memory back, because the assertion below still prints it.
        std::string msg = err ? err : "";
        sqlite3_free(err);
        ASSERT_EQ(rc, SQLITE_OK) << msg << " in " << sql;
    }
    // Gives the first column of the first row. No row, a NULL and a statement that does not
    // compile all come back as "", so a misspelt query looks like an empty result.
    std::string text(const std::string &sql)
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr);
        std::string out;
        if (st && sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            out = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
        return out;
    }
    // Meant for queries that yield a number, such as SELECT count(*), where no match is "0". If
    // text() returns "", std::stol throws std::invalid_argument, so a bad query ends the test
    // instead of counting as zero.
    long count(const std::string &sql) { return std::stol(text(sql)); }
    // The first column of every row, in the order returned (NULL as "").
    std::vector<std::string> column(const std::string &sql)
    {
        // Each value is copied into the vector because SQLite's text pointer dies with the next
        // step. A statement that does not compile gives an empty vector, the same as a query
        // without rows.
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(m_db, sql.c_str(), -1, &st, nullptr);
        std::vector<std::string> out;
        while (st && sqlite3_step(st) == SQLITE_ROW)
            out.emplace_back(sqlite3_column_text(st, 0) ? reinterpret_cast<const char *>(sqlite3_column_text(st, 0))
                                                        : "");
        sqlite3_finalize(st);
        return out;
    }

private:
    sqlite3 *m_db = nullptr;
};

class ResDbTest : public ::testing::Test {
protected:
    // Prepares paths only and starts nothing, so a test can put files in place before it calls
    // start(). The "scripts" folder is created, but "data" is only named: a Sql opened on m_db
    // before the library has started needs that folder made first.
    void SetUp() override
    {
        m_dir = devtest::MakeOwnedTempDir("resdb_test");
        // A fatal failure in SetUp makes gtest skip the test body. Without this check an empty
        // m_dir would turn the next path into plain "scripts", created in the working directory.
        ASSERT_FALSE(m_dir.empty());
        fs::create_directories(m_dir / "scripts");
        m_db = m_dir / "data" / "res.db";
    }
    void TearDown() override
    {
        // The error_code overload reports a failed removal in ec instead of throwing, so leftover
        // files do not fail a test that has passed.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // Returns the raw result, so a test can also assert that a start fails. Init goes to the
    // instance that SentRecords hooks into as well, so both act on the same library state.
    TVKRESULT start() { return CTVKDB::GetInstance().Init(m_db.c_str(), m_dir / "scripts"); }
    // The ASSERT returns from this helper only. A test that must not go on after a failed start
    // has to check HasFatalFailure() or wrap the call in ASSERT_NO_FATAL_FAILURE.
    void startOk() { ASSERT_EQ(start(), MakeResult(kOk)); }

    // Keeps the list's order and its duplicates, so a test can compare order as well as content.
    // Each entry is dereferenced and must not be null.
    static std::vector<std::wstring> names(const ResDBList &l)
    {
        std::vector<std::wstring> out;
        for (auto &r : l)
            out.push_back(r->name);
        return out;
    }

    fs::path m_dir;
    fs::path m_db;
};

// Change records the library sent, captured in place of the master's
// replication function. Tests set `normal` to open or close the gate.
struct SentRecords {
    // One vector for the whole program: records stay from one test to the next until install() or
    // remove() clears them.
    static inline std::vector<std::wstring> texts;
    static inline bool normal = true;
    // Keeps the texts of the "RES_DATA" channel and drops those of other channels, yet answers 0
    // for both, so the sender sees no difference. The text is copied into a wstring and does not
    // depend on the caller's buffer afterwards.
    static TVKRESULT send(const char *channel, const wchar_t *text)
    {
        if (std::string(channel) == "RES_DATA")
            texts.push_back(text);
        return 0;
    }
    static bool isNormal() { return normal; }
    // Clears the records and opens the gate before the hooks are set, so the first record captured
    // belongs to the current test. Pair it with remove(): the hooks sit on the library's instance,
    // not on the fixture, and TearDown() does not reset them.
    static void install()
    {
        texts.clear();
        normal = true;
        CTVKDB::GetInstance().sendData = &send;
        CTVKDB::GetInstance().isNormal = &isNormal;
    }
    // Takes the hooks off before clearing, so nothing new is captured through them. The gate keeps
    // its last value here; the next install() opens it again.
    static void remove()
    {
        CTVKDB::GetInstance().sendData = nullptr;
        CTVKDB::GetInstance().isNormal = nullptr;
        texts.clear();
    }
};
