// The connections the library lends to calls that bring no batch: kept for
// the next call, never lent inside a transaction a call left open, never lent
// after the engine moved to another file; and the file's journal mode.
#include "Support.h"

namespace {

std::string FileOf(const Connection *db)
{
    const char *name = sqlite3_db_filename(db->handle(), "main");
    return name ? name : "";
}

} // namespace

TEST_F(ResDbTest, ALentConnectionIsKeptButNeverLentInsideATransaction)
{
    startOk();
    CTVKDB &engine = CTVKDB::GetInstance();
    Connection *first = engine.OpenConnection(nullptr);
    ASSERT_NE(first, nullptr);
    engine.ReturnConnection(first);
    Connection *again = engine.OpenConnection(nullptr);
    EXPECT_EQ(again, first);

    again->execDML("BEGIN");
    engine.ReturnConnection(again);
    Connection *next = engine.OpenConnection(nullptr);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(sqlite3_get_autocommit(next->handle()));
    engine.ReturnConnection(next);
}

// Lent connections go without SQLite's own mutex (one call holds one at a
// time), so one given back with a query still stepping on it is never lent
// again: the query's holder and the next borrower would use it at once.
TEST_F(ResDbTest, ALentConnectionHasNoMutexAndOneWithAQueryUnderWayIsNotLentAgain)
{
    startOk();
    CTVKDB &engine = CTVKDB::GetInstance();
    Connection *lent = engine.OpenConnection(nullptr);
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(sqlite3_db_mutex(lent->handle()), nullptr);
    SqlStatement stepping = lent->prepare("SELECT OID FROM RT_GROUP;");
    ASSERT_TRUE(stepping.step());
    engine.ReturnConnection(lent);
    // (`lent` may have been closed and its memory given to the next one: the
    // next connection is told apart by the statement stepping on it.)
    Connection *next = engine.OpenConnection(nullptr);
    ASSERT_NE(next, nullptr);
    for (sqlite3_stmt *st = sqlite3_next_stmt(next->handle(), nullptr); st;
         st = sqlite3_next_stmt(next->handle(), st))
        EXPECT_FALSE(sqlite3_stmt_busy(st)) << sqlite3_sql(st);
    engine.ReturnConnection(next);
}

TEST_F(ResDbTest, ConnectionsOfAnEarlierFileAreNotLentAgain)
{
    startOk();
    CTVKDB &engine = CTVKDB::GetInstance();
    Connection *idle = engine.OpenConnection(nullptr);
    Connection *busy = engine.OpenConnection(nullptr);
    ASSERT_NE(idle, nullptr);
    ASSERT_NE(busy, nullptr);
    engine.ReturnConnection(idle);

    const fs::path second = m_dir / "data" / "second.db";
    ASSERT_EQ(engine.Init(second.c_str(), m_dir / "scripts"), MakeResult(kOk));
    // `busy` was lent before the move and comes back after it.
    engine.ReturnConnection(busy);
    for (int i = 0; i < 2; ++i) {
        Connection *lent = engine.OpenConnection(nullptr);
        ASSERT_NE(lent, nullptr);
        EXPECT_EQ(fs::path(FileOf(lent)), fs::canonical(second));
        engine.ReturnConnection(lent);
    }
}

TEST_F(ResDbTest, TheFileRunsWithAWriteAheadLog)
{
    startOk();
    Sql s(m_db);
    EXPECT_EQ(s.text("PRAGMA journal_mode;"), "wal");
}

// Outside a batch a call's savepoint is its own transaction and its release
// the commit: a release the file refuses (another connection reads it, the
// file has a rollback journal) stores nothing and answers a failure.
TEST_F(ResDbTest, ACallWhoseCommitIsRefusedFailsAndStoresNothing)
{
    const fs::path file = m_dir / "plain.db";
    Connection db;
    db.OpenOrCreate(file);
    db.execDML("CREATE TABLE T (V INTEGER)");
    db.execDML("INSERT INTO T VALUES (1)");
    Connection reader;
    ASSERT_TRUE(reader.OpenExisting(file));
    reader.setBusyTimeout(2000);
    CppSQLite3Query reading = reader.execQuery("SELECT V FROM T");
    db.setBusyTimeout(0);
    const TVKRESULT refused = RunAtomically(db, [&] {
        db.execDML("INSERT INTO T VALUES (2)");
        return MakeResult(kOk);
    });
    EXPECT_EQ(refused, MakeResult(kFailed));
    reading.finalize();
    EXPECT_EQ(reader.execScalar("SELECT count(*) FROM T"), 1);

    // The next call commits on its own.
    EXPECT_EQ(RunAtomically(db,
                            [&] {
                                db.execDML("INSERT INTO T VALUES (3)");
                                return MakeResult(kOk);
                            }),
              MakeResult(kOk));
    EXPECT_TRUE(sqlite3_get_autocommit(db.handle()));
    EXPECT_EQ(reader.execScalar("SELECT sum(V) FROM T"), 4);
}

// Row readers look columns up by name on every row; the answer for a name is
// remembered by its text, so a buffer that held another name before gets
// the column of the name it holds now.
TEST_F(ResDbTest, AColumnLookedUpByNameIsTheColumnOfTheTextAskedForNow)
{
    Connection db;
    db.OpenOrCreate(m_dir / "columns.db");
    ASSERT_EQ(db.ExecScript("CREATE TABLE T (A TEXT, B TEXT, [ORDER] INT); INSERT INTO T VALUES ('a', 'b', 3);"),
              SQLITE_OK);
    SqlStatement q = db.prepare("SELECT * FROM T;");
    ASSERT_TRUE(q.step());
    char name[8] = "B";
    EXPECT_EQ(q.fieldIndex(name), 1);
    std::strcpy(name, "ORDER");
    EXPECT_EQ(q.fieldIndex(name), 2);
    std::strcpy(name, "none");
    EXPECT_EQ(q.fieldIndex(name), -1);
    std::strcpy(name, "a");
    EXPECT_EQ(q.fieldIndex(name), 0); // without regard to case, as SQLite names columns
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(q.fieldIndex("order"), 2);
        EXPECT_EQ(q.fieldIndex("B"), 1);
        EXPECT_EQ(q.getIntField(q.fieldIndex("ORDER")), 3);
    }
    EXPECT_FALSE(q.step());
}
