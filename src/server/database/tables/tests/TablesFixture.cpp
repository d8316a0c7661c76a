// The test database fixture (see TablesFixture.h).
#include "TablesFixture.h"

#include <devtest/temp_dirs.h>

#include <random>
#include <unistd.h>

namespace resdb::test {

namespace fs = std::filesystem;

// A failed ASSERT ends SetUp at that point; GoogleTest then skips the test body but still runs
// TearDown.
void TablesTest::SetUp()
{
    m_dir = devtest::MakeOwnedTempDir("resdb_tables");
    ASSERT_FALSE(m_dir.empty());
    std::string script;
    // The folder has no script: the one built into the library is used.
    ASSERT_TRUE(LoadSqlScript(m_dir, script));
    db.OpenOrCreate(m_dir / "VResource.db");
    std::string message;
    // One transaction for the whole script: thousands of seed rows.
    db.ExecScript("PRAGMA synchronous = OFF;");
    db.BeginTransaction();
    ASSERT_EQ(db.ExecScript(script, &message), 0) << message;
    db.CommitTransaction();
    // Runs on the committed schema, outside the script's transaction.
    UpgradeSchema(db);
}

void TablesTest::TearDown()
{
    // Closed before the folder goes, so the database file is no longer open when it is deleted.
    // The error_code overload reports a failed removal without throwing.
    db.close();
    std::error_code ec;
    fs::remove_all(m_dir, ec);
}

TVKRESULT TablesTest::Add(CTVKResourceTable &t, TVK_RESOURCE_PTR r, const std::wstring &group, const std::wstring &user)
{
    // A slot that returns without writing its result leaves 0xDEAD for the test to see, not an
    // indeterminate value. The other slot helpers start the same way.
    TVKRESULT result = 0xDEAD;
    t.AddResource(db, user, group, r, result);
    return result;
}

TVKRESULT TablesTest::Update(CTVKResourceTable &t, TVK_RESOURCE_PTR r, const std::wstring &group,
                             const std::wstring &user)
{
    TVKRESULT result = 0xDEAD;
    t.UpdateResource(db, user, group, r, result);
    return result;
}

TVKRESULT TablesTest::Modify(CTVKResourceTable &t, TVK_RESOURCE_PTR r, std::wstring *group)
{
    TVKRESULT result = 0xDEAD;
    std::wstring g;
    t.ModifyResource(db, r, result, group ? *group : g);
    return result;
}

TVKRESULT TablesTest::Delete(CTVKResourceTable &t, TVK_RESOURCE_PTR r, const std::wstring &user, std::wstring group,
                             TVK_RESOURCE_LIST *deleted)
{
    TVKRESULT result = 0xDEAD;
    t.DeleteResource(db, user, r, result, group, deleted);
    return result;
}

TVKRESULT TablesTest::Move(CTVKResourceTable &t, TVK_RESOURCE_PTR r, const std::wstring &to, std::wstring *from)
{
    TVKRESULT result = 0xDEAD;
    std::wstring g;
    t.MoveResource(db, to, r, result, from ? *from : g);
    return result;
}

TVK_RESOURCE_PTR TablesTest::Read(CTVKResourceTable &t, const std::wstring &oid, bool detail)
{
    TVK_RESOURCE_LIST keys, out;
    auto k = std::make_shared<TVK_RESOURCE>();
    // The key carries just the id, so the slot has to find the row by it.
    k->oid = oid;
    keys.push_back(k);
    t.QueryResource(db, detail, keys, out, false);
    return out.empty() ? nullptr : out.front();
}

TVK_RESOURCE_LIST TablesTest::ReadGroup(CTVKResourceTable &t, const std::wstring &group, bool detail)
{
    TVK_RESOURCE_LIST out;
    t.EnumResourceByGroup(db, nullptr, group, detail, {}, out);
    return out;
}

long TablesTest::Count(const std::string &sql)
{
    auto q = db.prepare(sql);
    // A count(*) query yields a row even when nothing matches, so 0 is a real count and -1 stands
    // for no row.
    return q.step() ? q.getIntField(0) : -1;
}

long TablesTest::Count(const std::string &sql, const std::wstring &value)
{
    auto q = db.prepare(sql);
    // SQLite numbers parameters from 1, so the SQL needs one placeholder for this value.
    q.bind(1, value);
    return q.step() ? q.getIntField(0) : -1;
}

void TablesTest::Exec(const std::string &sql)
{
    std::string message;
    // A failure here returns from Exec alone; the calling test is marked failed but runs on.
    ASSERT_EQ(db.ExecScript(sql, &message), 0) << message << " in " << sql;
}

} // namespace resdb::test
