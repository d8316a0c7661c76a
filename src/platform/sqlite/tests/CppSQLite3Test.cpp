// Tests of the SQLite wrapper against real database files in a per-test
// temporary folder: binding, UTF-16 text, the natural-order collation, lock
// contention, errors, transactions, the log-store maintenance operations and
// the compiled statements each connection keeps for use again.
#include <plexa_sqlite/CppSQLite3.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

class SqliteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "plexa_sqlite_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string file(const char *name) const { return (dir_ / name).string(); }
    std::u16string file16(const char *name) const { return (dir_ / name).u16string(); }

    fs::path dir_;
};

TEST_F(SqliteTest, BoundTextWithQuotesRoundTripsInUtf8AndUtf16)
{
    CppSQLite3DB db;
    ASSERT_TRUE(db.open16(file16("bind.db")));
    db.execDML("CREATE TABLE T (ID INTEGER, NAME VARCHAR, WIDE VARCHAR, BIG INTEGER, R REAL)");

    const std::string name = "O'Brien \"the\" ; DROP TABLE T; --";
    const std::u16string wide = u"Wand \u5899 \U0001F600 'x'";
    CppSQLite3Statement ins = db.compileStatement("INSERT INTO T VALUES (?, ?, ?, ?, ?)");
    ins.bind(1, 7);
    ins.bind(2, name);
    ins.bind(3, std::u16string_view(wide));
    ins.bind(4, 4294967295u);
    ins.bind(5, 2.5);
    EXPECT_EQ(ins.execDML(), 1);

    // The statement is reusable after execDML: bind again and insert a NULL row.
    ins.bind(1, 8);
    ins.bindNull(2);
    ins.bind(3, static_cast<const char16_t *>(nullptr));
    ins.bindNull(4);
    ins.bindNull(5);
    EXPECT_EQ(ins.execDML(), 1);

    CppSQLite3Statement sel = db.compileStatement(u"SELECT NAME, WIDE, BIG, R FROM T WHERE ID = ?");
    sel.bind(1, 7);
    {
        CppSQLite3Query q = sel.execQuery();
        ASSERT_FALSE(q.eof());
        EXPECT_EQ(std::string(q.getStringField(0)), name);
        EXPECT_EQ(q.getStringField16("WIDE"), wide);
        EXPECT_EQ(q.getInt64Field(2), 4294967295LL);
        EXPECT_DOUBLE_EQ(q.getFloatField(3), 2.5);
        q.nextRow();
        EXPECT_TRUE(q.eof());
    }
    EXPECT_EQ(db.execScalar("SELECT count(*) FROM T"), 2);

    sel.bind(1, 8);
    CppSQLite3Query q = sel.execQuery();
    ASSERT_FALSE(q.eof());
    EXPECT_TRUE(q.fieldIsNull(0));
    EXPECT_STREQ(q.getStringField(0, "none"), "none");
    EXPECT_EQ(q.getStringField16(1, u"-"), u"-");
    EXPECT_EQ(q.getIntField(2, -1), -1);
    EXPECT_EQ(q.fieldValue(0), nullptr);
}

TEST_F(SqliteTest, EmptyUtf16TextBindsAsTextNotNull)
{
    CppSQLite3DB db;
    ASSERT_TRUE(db.open16(file16("empty.db")));
    db.execDML("CREATE TABLE T (V VARCHAR)");
    CppSQLite3Statement ins = db.compileStatement("INSERT INTO T VALUES (?)");
    ins.bind(1, std::u16string_view());
    ins.execDML();
    ins.bind(1, std::string_view());
    ins.execDML();
    EXPECT_EQ(db.execScalar("SELECT count(*) FROM T WHERE V = ''"), 2);
}

TEST_F(SqliteTest, CollationOrdersNaturallyAndIgnoresCase)
{
    CppSQLite3DB db;
    ASSERT_TRUE(db.open16(file16("collate.db")));
    db.execDML("CREATE TABLE T (NAME VARCHAR COLLATE StrCmpLogical)");
    CppSQLite3Statement ins = db.compileStatement("INSERT INTO T VALUES (?)");
    for (const char *v : {"a10", "B1", "a2", "a1", "item10", "item2", "A3"}) {
        ins.bind(1, v);
        ins.execDML();
    }
    std::vector<std::string> order;
    for (CppSQLite3Query q = db.execQuery("SELECT NAME FROM T ORDER BY NAME"); !q.eof(); q.nextRow())
        order.emplace_back(q.getStringField(0));
    EXPECT_EQ(order, (std::vector<std::string>{"a1", "a2", "A3", "a10", "B1", "item2", "item10"}));

    // Case-blind equality through the column's collation.
    EXPECT_EQ(db.execScalar("SELECT count(*) FROM T WHERE NAME = 'ITEM2'"), 1);
    // The collation is there on a UTF-8 open too, and for UTF-16 queries.
    CppSQLite3DB db2;
    db2.open(file("collate.db").c_str());
    CppSQLite3Query q = db2.execQuery(u"SELECT NAME FROM T ORDER BY NAME DESC LIMIT 1");
    EXPECT_EQ(q.getStringField16(0), u"item10");
}

TEST_F(SqliteTest, LockedDatabaseFailsWithBusyAfterTheTimeout)
{
    CppSQLite3DB holder, other;
    ASSERT_TRUE(holder.open16(file16("lock.db")));
    holder.execDML("CREATE TABLE T (V INTEGER)");
    ASSERT_TRUE(other.open16(file16("lock.db")));
    other.setBusyTimeout(50);

    CppSQLite3Transaction tx(holder, CppSQLite3Transaction::Mode::Exclusive);
    try {
        other.execDML("INSERT INTO T VALUES (1)");
        FAIL() << "write to a locked database succeeded";
    } catch (const CppSQLite3Exception &e) {
        EXPECT_EQ(e.errorCode(), SQLITE_BUSY);
        EXPECT_EQ(std::string(e.errorMessage()).rfind("SQLITE_BUSY[5]: ", 0), 0u) << e.errorMessage();
    }
    EXPECT_EQ(other.execDML16(u"INSERT INTO T VALUES (1)"), SQLITE_BUSY);
    tx.commit();
    EXPECT_EQ(other.execDML16(u"INSERT INTO T VALUES (1)"), SQLITE_OK);
}

TEST_F(SqliteTest, WriterWaitsForALockReleasedWithinTheBusyTimeout)
{
    CppSQLite3DB holder, other;
    ASSERT_TRUE(holder.open16(file16("wait.db")));
    holder.execDML("CREATE TABLE T (V INTEGER)");
    ASSERT_TRUE(other.open16(file16("wait.db"))); // default time-out: 60 s
    EXPECT_EQ(other.busyTimeout(), 60000);

    holder.execDML("BEGIN EXCLUSIVE");
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        holder.execDML("COMMIT");
    });
    EXPECT_EQ(other.execDML("INSERT INTO T VALUES (1)"), 1);
    release.join();
}

TEST_F(SqliteTest, ErrorsCarryCodeAndFormattedMessage)
{
    CppSQLite3DB closed;
    try {
        closed.execDML("SELECT 1");
        FAIL();
    } catch (const CppSQLite3Exception &e) {
        EXPECT_EQ(e.errorCode(), CPPSQLITE_ERROR);
        EXPECT_STREQ(e.errorMessage(), "CPPSQLITE_ERROR[1000]: Database not open");
    }
    EXPECT_NE(closed.execDML16(u"SELECT 1"), 0);
    EXPECT_EQ(closed.countRows(u"T"), 0);

    CppSQLite3DB db;
    ASSERT_TRUE(db.open16(file16("err.db")));
    try {
        db.execQuery("SELECT * FROM missing");
        FAIL();
    } catch (const CppSQLite3Exception &e) {
        EXPECT_EQ(e.errorCode(), SQLITE_ERROR);
        EXPECT_STREQ(e.errorMessage(), "SQLITE_ERROR[1]: no such table: missing");
    }
    db.execDML("CREATE TABLE T (V INTEGER)");
    CppSQLite3Query q = db.execQuery("SELECT V FROM T");
    EXPECT_TRUE(q.eof());
    EXPECT_THROW(q.getIntField(3), CppSQLite3Exception);
    EXPECT_THROW(q.fieldIndex("NOPE"), CppSQLite3Exception);
    EXPECT_THROW(db.execScalar("SELECT V FROM T"), CppSQLite3Exception);
}

// Every field read checks its column and its statement: a reader asking
// past the row's columns, or a query of a failed prepare, gets the
// wrapper's error, never a read of SQLite outside the row.
TEST_F(SqliteTest, EveryFieldReadRefusesAColumnOutsideTheRowAndAQueryWithoutStatement)
{
    CppSQLite3DB db;
    ASSERT_TRUE(db.open16(file16("fields.db")));
    db.execDML("CREATE TABLE T (A VARCHAR, B INTEGER)");
    db.execDML("INSERT INTO T VALUES ('x', 1)");
    CppSQLite3Query row = db.execQuery("SELECT A, B FROM T");
    ASSERT_FALSE(row.eof());
    CppSQLite3Query none = db.execQuery16(u"SELEKT nonsense");
    ASSERT_FALSE(none.hasStatement());
    int bytes = 0;
    const std::vector<std::pair<const char *, std::function<void(const CppSQLite3Query &, int)>>> reads = {
        {"fieldValue", [](const CppSQLite3Query &q, int c) { q.fieldValue(c); }},
        {"fieldIsNull", [](const CppSQLite3Query &q, int c) { q.fieldIsNull(c); }},
        {"fieldDataType", [](const CppSQLite3Query &q, int c) { q.fieldDataType(c); }},
        {"fieldName", [](const CppSQLite3Query &q, int c) { q.fieldName(c); }},
        {"getStringField", [](const CppSQLite3Query &q, int c) { q.getStringField(c); }},
        {"getStringField16", [](const CppSQLite3Query &q, int c) { q.getStringField16(c); }},
        {"getIntField", [](const CppSQLite3Query &q, int c) { q.getIntField(c); }},
        {"getInt64Field", [](const CppSQLite3Query &q, int c) { q.getInt64Field(c); }},
        {"getFloatField", [](const CppSQLite3Query &q, int c) { q.getFloatField(c); }},
        {"getBlobField", [&bytes](const CppSQLite3Query &q, int c) { q.getBlobField(c, bytes); }},
    };
    auto message = [](const std::function<void(const CppSQLite3Query &, int)> &read, const CppSQLite3Query &q,
                      int col) -> std::string {
        try {
            read(q, col);
        } catch (const CppSQLite3Exception &e) {
            return e.errorMessage();
        }
        return "no error";
    };
    for (const auto &[name, read] : reads) {
        for (int col : {-1, 2})
            EXPECT_EQ(message(read, row, col), "CPPSQLITE_ERROR[1000]: Invalid field index requested")
                << name << " of column " << col;
        EXPECT_EQ(message(read, none, 0), "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer") << name;
        EXPECT_EQ(message(read, row, 1), "no error") << name;
    }
}

// A number field gives its null value for NULL only: a stored 0, a text
// that reads as 0 and an empty text are numbers of 0, whatever null value
// the reader asks for.
TEST_F(SqliteTest, ANumberFieldGivesItsNullValueForNullAloneAndZeroForAZero)
{
    CppSQLite3DB db;
    ASSERT_TRUE(db.open16(file16("numbers.db")));
    db.execDML("CREATE TABLE T (ID INTEGER, V)");
    const struct {
        const char *stored; // an SQL literal
        int asInt;
        long long asInt64;
        double asFloat;
    } cases[] = {
        {"NULL", -7, -7, -7.5}, {"0", 0, 0, 0.0},           {"0.0", 0, 0, 0.0},
        {"'0'", 0, 0, 0.0},     {"'abc'", 0, 0, 0.0},       {"''", 0, 0, 0.0},
        {"5", 5, 5, 5.0},       {"-3", -3, -3, -3.0},        {"4294967296", 0, 4294967296LL, 4294967296.0},
        {"2.5", 2, 2, 2.5},     {"X'00'", 0, 0, 0.0},
    };
    int id = 0;
    for (const auto &c : cases)
        db.execDML(("INSERT INTO T VALUES (" + std::to_string(id++) + ", " + c.stored + ")").c_str());
    CppSQLite3Query q = db.execQuery("SELECT V FROM T ORDER BY ID");
    for (const auto &c : cases) {
        ASSERT_FALSE(q.eof()) << c.stored;
        EXPECT_EQ(q.getIntField(0, -7), c.asInt) << c.stored;
        EXPECT_EQ(q.getInt64Field(0, -7), c.asInt64) << c.stored;
        EXPECT_DOUBLE_EQ(q.getFloatField(0, -7.5), c.asFloat) << c.stored;
        // The number reads leave the column's type as it was.
        EXPECT_EQ(q.fieldIsNull(0), std::string_view(c.stored) == "NULL") << c.stored;
        q.nextRow();
    }
    EXPECT_TRUE(q.eof());
}

TEST_F(SqliteTest, FailedQuery16ComesBackWithoutStatement)
{
    CppSQLite3DB db;
    ASSERT_TRUE(db.open16(file16("q16.db")));
    CppSQLite3Query q = db.execQuery16(u"SELEKT nonsense");
    EXPECT_FALSE(q.hasStatement());
    EXPECT_TRUE(q.eof());
    try {
        q.numFields();
        FAIL();
    } catch (const CppSQLite3Exception &e) {
        EXPECT_STREQ(e.errorMessage(), "CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer");
    }
}

TEST_F(SqliteTest, TransactionAndSavepointRollBackUnlessCommitted)
{
    CppSQLite3DB db;
    ASSERT_TRUE(db.open16(file16("tx.db")));
    db.execDML("CREATE TABLE T (V INTEGER)");
    {
        CppSQLite3Transaction tx(db);
        db.execDML("INSERT INTO T VALUES (1)");
    } // not committed: rolled back
    EXPECT_EQ(db.execScalar("SELECT count(*) FROM T"), 0);
    {
        CppSQLite3Transaction tx(db);
        db.execDML("INSERT INTO T VALUES (1)");
        {
            CppSQLite3Savepoint sp(db);
            db.execDML("INSERT INTO T VALUES (2)");
            sp.rollback();
        }
        {
            CppSQLite3Savepoint sp(db);
            db.execDML("INSERT INTO T VALUES (3)");
            sp.release();
        }
        tx.commit();
    }
    EXPECT_EQ(db.execScalar("SELECT sum(V) FROM T"), 4);
}

TEST_F(SqliteTest, StatementInTransactionReportsAFailure)
{
    CppSQLite3DB db;
    ASSERT_TRUE(db.open16(file16("dml.db")));
    EXPECT_EQ(db.execDML16InTransaction(u"CREATE TABLE T (V INTEGER UNIQUE); INSERT INTO T VALUES (1);"), 0);
    EXPECT_NE(db.execDML16InTransaction(u"INSERT INTO T VALUES (2); INSERT INTO T VALUES (1);"), 0);
    // The commit still ran: the row before the failure stays, and no
    // transaction is left open.
    EXPECT_EQ(db.countRows(u"T"), 2);
    EXPECT_EQ(db.beginTransaction(), 0);
    EXPECT_EQ(db.commitTransaction(), 0);
}

TEST_F(SqliteTest, KeepLatestRowsKeepsTheGreatestValues)
{
    CppSQLite3DB db;
    ASSERT_TRUE(db.open16(file16("keep.db")));
    db.execDML("CREATE TABLE LOG (TIME INTEGER, TEXT VARCHAR)");
    {
        CppSQLite3Transaction tx(db);
        CppSQLite3Statement ins = db.compileStatement("INSERT INTO LOG VALUES (?, 'x')");
        for (int i = 1; i <= 2500; ++i) {
            ins.bind(1, i);
            ins.execDML();
        }
        tx.commit();
    }
    db.keepLatestRows(u"LOG", u"TIME", true);
    EXPECT_EQ(db.countRows(u"LOG"), 2000);
    EXPECT_EQ(db.execScalar("SELECT min(TIME) FROM LOG"), 501);
    EXPECT_EQ(db.execScalar("SELECT max(TIME) FROM LOG"), 2500);
}

TEST_F(SqliteTest, NamesBuiltIntoSqlMustBePlainIdentifiers)
{
    CppSQLite3DB db;
    ASSERT_TRUE(db.open16(file16("names.db")));
    db.execDML("CREATE TABLE LOG (TIME INTEGER)");
    db.execDML("INSERT INTO LOG VALUES (1)");
    EXPECT_EQ(db.countRows(u"LOG; DROP TABLE LOG"), 0);
    db.keepLatestRows(u"LOG", u"TIME) OR 1=1 OR (TIME", true);
    EXPECT_EQ(db.countRows(u"LOG"), 1);
    EXPECT_EQ(db.countRows(u"MISSING"), 0);
    EXPECT_TRUE(db.tableExists("LOG"));
    EXPECT_FALSE(db.HasResourceCopyTable());
    db.execDML("CREATE TABLE RESOURCE_COPY (OID VARCHAR)");
    EXPECT_TRUE(db.HasResourceCopyTable());
}

TEST_F(SqliteTest, CloseRefusesWhileAStatementIsOpen)
{
    CppSQLite3DB db;
    ASSERT_TRUE(db.open16(file16("close.db")));
    auto s = db.compileStatement("SELECT 1");
    EXPECT_FALSE(db.close());
    EXPECT_TRUE(db.isOpen());
    s.finalize();
    EXPECT_TRUE(db.close());
    EXPECT_TRUE(db.close());
    EXPECT_FALSE(db.openLog16(u""));
    EXPECT_FALSE(db.open16((dir_ / "no" / "such" / "dir.db").u16string()));
}

// Opening another file over a connection that cannot close keeps the
// connection and its statement working instead of dropping them.
TEST_F(SqliteTest, OpenOverAConnectionThatCannotCloseKeepsIt)
{
    CppSQLite3DB db;
    ASSERT_TRUE(db.open16(file16("first.db")));
    db.execDML("CREATE TABLE t (v INTEGER)");
    db.execDML("INSERT INTO t VALUES (7)");
    auto s = db.compileStatement("SELECT v FROM t");
    EXPECT_THROW(db.open(file("second.db").c_str()), CppSQLite3Exception);
    EXPECT_FALSE(db.open16(file16("second.db")));
    ASSERT_TRUE(db.isOpen());
    auto q = s.execQuery();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.getIntField(0), 7);
    q.finalize();
    s.finalize();
    db.open(file("second.db").c_str());
    EXPECT_FALSE(db.tableExists("t"));
}

// A connection opened for one thread at a time goes without SQLite's mutex
// and still reads and writes the file (UTF-16 path with a non-ASCII name); an
// ordinary connection keeps its mutex.
TEST_F(SqliteTest, AConnectionForOneThreadAtATimeHasNoMutexAndWorks)
{
    const std::u16string path = (dir_ / u8"d\u00e9j\u00e0.db").u16string();
    CppSQLite3DB plain;
    ASSERT_TRUE(plain.open16(path));
    EXPECT_NE(sqlite3_db_mutex(plain.handle()), nullptr);
    plain.execDML("CREATE TABLE t (v INTEGER)");

    CppSQLite3DB own;
    ASSERT_TRUE(own.open16OneThreadAtATime(path));
    EXPECT_EQ(sqlite3_db_mutex(own.handle()), nullptr);
    own.execDML("INSERT INTO t VALUES (5)");
    auto q = plain.execQuery("SELECT v FROM t");
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.getIntField(0), 5);
}

// Memory statistics would put one process-wide lock on every allocation of
// every connection; they are off from the first connection on.
TEST_F(SqliteTest, ConnectionsKeepNoProcessWideMemoryStatistics)
{
    CppSQLite3DB db;
    ASSERT_TRUE(db.open16(file16("stats.db")));
    db.execDML("CREATE TABLE t (v BLOB)");
    db.execDML("INSERT INTO t VALUES (randomblob(200000))");
    auto q = db.execQuery("SELECT length(v) FROM t");
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.getIntField(0), 200000);
    EXPECT_EQ(sqlite3_memory_used(), 0);
}

// ---------------------------------------------------------------------------
// Compiled statements kept per connection

TEST_F(SqliteTest, OneTextIsCompiledOnceAndComesBackWithoutItsBindings)
{
    CppSQLite3DB db;
    ASSERT_TRUE(db.open16(file16("reuse.db")));
    db.execDML("CREATE TABLE T (V INTEGER)");
    const long long before = db.compiledStatements();
    for (int i = 0; i < 5; ++i) {
        CppSQLite3Statement ins = db.compileStatement("INSERT INTO T VALUES (?)");
        ins.bind(1, i);
        ins.execDML();
    }
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(db.execScalar("SELECT count(*) FROM T"), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(db.execQuery(u"SELECT sum(V) FROM T").getIntField(0), 10);
    // One compile per text: the insert, the UTF-8 and the UTF-16 query.
    EXPECT_EQ(db.compiledStatements() - before, 3);

    // A statement used again starts without the values bound by its last user.
    {
        CppSQLite3Statement s = db.compileStatement("SELECT ?");
        s.bind(1, 42);
        EXPECT_EQ(s.execQuery().getIntField(0, -1), 42);
    }
    CppSQLite3Statement s = db.compileStatement("SELECT ?");
    EXPECT_TRUE(s.execQuery().fieldIsNull(0));

    // Transactions and savepoints run through kept statements as well.
    const long long kept = db.compiledStatements();
    for (int i = 0; i < 3; ++i) {
        CppSQLite3Transaction tx(db);
        CppSQLite3Savepoint sp(db);
        db.execDML("DELETE FROM T WHERE V = 0");
        sp.release();
        tx.commit();
    }
    EXPECT_EQ(db.compiledStatements() - kept, 5); // begin, savepoint, delete, release, commit
}

TEST_F(SqliteTest, AStatementIsUsedAgainAfterAFailedStep)
{
    CppSQLite3DB db;
    ASSERT_TRUE(db.open16(file16("failed.db")));
    db.execDML("CREATE TABLE T (V INTEGER UNIQUE)");
    db.execDML("INSERT INTO T VALUES (1)");
    const char *insert = "INSERT INTO T VALUES (?)";
    {
        CppSQLite3Statement s = db.compileStatement(insert);
        s.bind(1, 1);
        EXPECT_THROW(s.execDML(), CppSQLite3Exception);
    }
    const long long before = db.compiledStatements();
    {
        CppSQLite3Statement s = db.compileStatement(insert);
        s.bind(1, 2);
        EXPECT_EQ(s.execDML(), 1);
    }
    EXPECT_EQ(db.compiledStatements(), before);

    // execDML and ExecScript of a failing statement: the error and SQLite's
    // message, then the same text runs once the row is gone.
    const char *dup = "INSERT INTO T VALUES (2)";
    try {
        db.execDML(dup);
        FAIL();
    } catch (const CppSQLite3Exception &e) {
        EXPECT_EQ(e.errorCode(), SQLITE_CONSTRAINT);
        EXPECT_STREQ(e.errorMessage(), "SQLITE_CONSTRAINT[19]: UNIQUE constraint failed: T.V");
    }
    std::string message;
    EXPECT_EQ(db.ExecScript(dup, &message), SQLITE_CONSTRAINT);
    EXPECT_EQ(message, "UNIQUE constraint failed: T.V");
    db.execDML("DELETE FROM T WHERE V = 2");
    EXPECT_EQ(db.ExecScript(dup, &message), SQLITE_OK);
    EXPECT_EQ(db.execScalar("SELECT count(*) FROM T"), 2);

    // A query whose step fails (a blob over SQLite's limit) is used again
    // with a value that is fine.
    const char *rows = "SELECT zeroblob(?)";
    {
        CppSQLite3Statement s = db.compileStatement(rows);
        s.bind(1, 2000000000);
        EXPECT_THROW(s.execQuery(), CppSQLite3Exception);
    }
    CppSQLite3Statement s = db.compileStatement(rows);
    s.bind(1, 3);
    int bytes = 0;
    s.execQuery().getBlobField(0, bytes);
    EXPECT_EQ(bytes, 3);
}

TEST_F(SqliteTest, AKeptStatementFollowsTheSchema)
{
    CppSQLite3DB db;
    ASSERT_TRUE(db.open16(file16("schema.db")));
    db.execDML("CREATE TABLE T (A INTEGER)");
    db.execDML("INSERT INTO T VALUES (1)");
    const char *all = "SELECT * FROM T";
    EXPECT_EQ(db.execQuery(all).numFields(), 1);

    db.execDML("ALTER TABLE T ADD COLUMN B INTEGER DEFAULT 7");
    {
        CppSQLite3Query q = db.execQuery(all);
        ASSERT_EQ(q.numFields(), 2);
        EXPECT_EQ(q.getIntField("B"), 7);
    }
    // Another connection changes the schema: this one sees it too.
    {
        CppSQLite3DB other;
        ASSERT_TRUE(other.open16(file16("schema.db")));
        other.execDML("DROP TABLE T");
    }
    try {
        db.execQuery(all);
        FAIL();
    } catch (const CppSQLite3Exception &e) {
        EXPECT_STREQ(e.errorMessage(), "SQLITE_ERROR[1]: no such table: T");
    }
    db.execDML("CREATE TABLE T (X VARCHAR, Y VARCHAR, Z VARCHAR)");
    db.execDML("INSERT INTO T VALUES ('x', 'y', 'z')");
    CppSQLite3Query q = db.execQuery(all);
    ASSERT_EQ(q.numFields(), 3);
    EXPECT_STREQ(q.getStringField("Z"), "z");
}

TEST_F(SqliteTest, TwoLiveQueriesOfOneTextStepOnTheirOwn)
{
    CppSQLite3DB db;
    ASSERT_TRUE(db.open16(file16("two.db")));
    db.execDML("CREATE TABLE T (V INTEGER)");
    for (int i = 1; i <= 3; ++i)
        db.execDML(("INSERT INTO T VALUES (" + std::to_string(i) + ")").c_str());
    const char *sql = "SELECT V FROM T ORDER BY V";
    CppSQLite3Query a = db.execQuery(sql);
    a.nextRow();
    CppSQLite3Query b = db.execQuery(sql);
    EXPECT_EQ(a.getIntField(0), 2);
    EXPECT_EQ(b.getIntField(0), 1);
    b.nextRow();
    b.nextRow();
    a.nextRow();
    EXPECT_EQ(b.getIntField(0), 3);
    EXPECT_EQ(a.getIntField(0), 3);
    a.nextRow();
    EXPECT_TRUE(a.eof());
    EXPECT_FALSE(b.eof());

    // A statement of the text and a query of it at once, then both back.
    CppSQLite3Statement s = db.compileStatement(sql);
    CppSQLite3Query c = s.execQuery();
    EXPECT_EQ(c.getIntField(0), 1);
    c.finalize();
    s.finalize();
    a.finalize();
    b.finalize();
    const long long before = db.compiledStatements();
    CppSQLite3Query d = db.execQuery(sql), e = db.execQuery(sql), f = db.execQuery(sql);
    EXPECT_EQ(d.getIntField(0) + e.getIntField(0) + f.getIntField(0), 3);
    EXPECT_EQ(db.compiledStatements(), before);
}

// Savepoints of one connection nest by depth, inside and outside a
// transaction, and a refused COMMIT is reported and can be run again.
TEST_F(SqliteTest, NestedSavepointsAndARefusedCommit)
{
    CppSQLite3DB db;
    ASSERT_TRUE(db.open16(file16("nest.db")));
    db.execDML("CREATE TABLE T (V INTEGER)");
    for (int round = 0; round < 2; ++round) {
        CppSQLite3Savepoint outer(db);
        db.execDML("INSERT INTO T VALUES (1)");
        {
            CppSQLite3Savepoint inner(db);
            db.execDML("INSERT INTO T VALUES (10)");
            {
                CppSQLite3Savepoint third(db);
                db.execDML("INSERT INTO T VALUES (100)");
            } // rolled back
            inner.release();
        }
        {
            CppSQLite3Savepoint inner(db);
            db.execDML("INSERT INTO T VALUES (1000)");
            inner.rollback();
        }
        outer.release();
    }
    EXPECT_EQ(db.execScalar("SELECT sum(V) FROM T"), 22);
    EXPECT_TRUE(sqlite3_get_autocommit(db.handle()));

    // A reader of the file keeps the commit of this connection out (the
    // file has a rollback journal): COMMIT fails, the transaction stays, and
    // the same COMMIT succeeds once the reader is gone.
    CppSQLite3DB reader;
    ASSERT_TRUE(reader.open16(file16("nest.db")));
    CppSQLite3Query reading = reader.execQuery("SELECT V FROM T");
    db.setBusyTimeout(0);
    ASSERT_EQ(db.ExecScript("begin immediate transaction"), SQLITE_OK);
    db.execDML("INSERT INTO T VALUES (5)");
    std::string message;
    EXPECT_EQ(db.ExecScript("commit transaction", &message), SQLITE_BUSY);
    EXPECT_FALSE(message.empty());
    EXPECT_FALSE(sqlite3_get_autocommit(db.handle()));
    reading.finalize();
    EXPECT_EQ(db.ExecScript("commit transaction", &message), SQLITE_OK);
    EXPECT_EQ(reader.execScalar("SELECT sum(V) FROM T"), 27);

    // A savepoint outside a transaction is the transaction: a release the
    // reader refuses throws, and the rollback leaves no transaction open.
    reading = reader.execQuery("SELECT V FROM T");
    {
        CppSQLite3Savepoint sp(db);
        db.execDML("INSERT INTO T VALUES (100)");
        EXPECT_THROW(sp.release(), CppSQLite3Exception);
    }
    EXPECT_TRUE(sqlite3_get_autocommit(db.handle()));
    reading.finalize();
    EXPECT_EQ(reader.execScalar("SELECT sum(V) FROM T"), 27);
}

TEST_F(SqliteTest, KeptStatementsAreBoundedAndGoWithTheConnection)
{
    auto db = std::make_unique<CppSQLite3DB>();
    ASSERT_TRUE(db->open16(file16("bound.db")));
    for (int i = 0; i < 3 * CppSQLite3DB::kMaxCachedStatements; ++i)
        EXPECT_EQ(db->execScalar(("SELECT " + std::to_string(i)).c_str()), i);
    EXPECT_EQ(db->cachedStatements(), CppSQLite3DB::kMaxCachedStatements);
    // The most recent texts are the ones kept.
    const long long before = db->compiledStatements();
    db->execScalar(("SELECT " + std::to_string(3 * CppSQLite3DB::kMaxCachedStatements - 1)).c_str());
    EXPECT_EQ(db->compiledStatements(), before);
    db->execScalar("SELECT 0");
    EXPECT_EQ(db->compiledStatements(), before + 1);

    // Kept statements never keep the connection from closing.
    EXPECT_TRUE(db->close());
    EXPECT_EQ(db->cachedStatements(), 0);
    ASSERT_TRUE(db->open16(file16("bound.db")));
    EXPECT_EQ(db->compiledStatements(), 0);

    // A statement that outlives its connection object is finalized when it ends.
    CppSQLite3Statement late = db->compileStatement("SELECT 1");
    db.reset();
    late.finalize();
    EXPECT_FALSE(late.isValid());
}

// A text of two statements compiles (and runs) only its first as a
// statement, as before, and is never kept in place of the whole text.
TEST_F(SqliteTest, ScriptsRunWholeAndAreNotKeptAsOneStatement)
{
    CppSQLite3DB db;
    ASSERT_TRUE(db.open16(file16("script.db")));
    EXPECT_EQ(db.ExecScript("CREATE TABLE T (V INTEGER); INSERT INTO T VALUES (4); INSERT INTO T VALUES (5);"),
              SQLITE_OK);
    EXPECT_EQ(db.execScalar("SELECT sum(V) FROM T"), 9);
    const char *two = "SELECT 1; SELECT 2";
    EXPECT_EQ(db.execScalar(two), 1);
    EXPECT_EQ(db.execScalar("SELECT 1;"), 1);
    const long long before = db.compiledStatements();
    EXPECT_EQ(db.execScalar(two), 1);
    EXPECT_EQ(db.compiledStatements(), before + 1);
    EXPECT_EQ(db.execDML("INSERT INTO T VALUES (6);  \n"), 1);
    EXPECT_EQ(db.execDML("INSERT INTO T VALUES (6);  \n"), 1);
    EXPECT_EQ(db.execScalar("SELECT count(*) FROM T WHERE V = 6"), 2);
}

} // namespace

// Every connection has plexa_name_key: ordering by it is the collation's order.
TEST_F(SqliteTest, NameKeyOrdersLikeTheCollation)
{
    CppSQLite3DB db;
    ASSERT_TRUE(db.open16(file16("namekey.db")));
    db.execDML("CREATE TABLE T (NAME VARCHAR)");
    CppSQLite3Statement ins = db.compileStatement("INSERT INTO T VALUES (?)");
    for (const char *v : {"a10", "B1", "a2", "a1", "item10", "item2", "A3", "a01", "\xC3\xA4x", "x/1", "x:1"}) {
        ins.bind(1, v);
        ins.execDML();
    }
    auto column = [&](const char *sql) {
        std::vector<std::string> out;
        for (CppSQLite3Query q = db.execQuery(sql); !q.eof(); q.nextRow())
            out.emplace_back(q.getStringField(0));
        return out;
    };
    EXPECT_EQ(column("SELECT NAME FROM T ORDER BY plexa_name_key(NAME), rowid"),
              column("SELECT NAME FROM T ORDER BY NAME COLLATE StrCmpLogical, rowid"));
    EXPECT_EQ(db.execScalar("SELECT plexa_name_key(NULL) IS NULL"), 1);
}
