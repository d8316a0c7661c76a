// User and user-right tables: hashed passwords, the protected administrator,
// rights cleared by options and with the user, rights read back exactly.
#include "TablesFixture.h"
#include "UserRightTable_p.h"
#include "UserTable_p.h"
#include "SignalTable_p.h"
#include "GroupTable_p.h"

#include <plexa_os/Secrets.h>

#include <sqlite3.h>
#include <cstring>

namespace resdb::test {

namespace {

// With full false the options keep the defaults of USER_RESOURCE, which gives the brief cases
// their input. The password is set in both forms and has a non-ASCII letter, so its conversion to
// UTF-8 is tested too. Callers that want the stored password kept must clear it.
std::shared_ptr<USER_RESOURCE> MakeUser(const std::wstring &oid, const std::wstring &name, bool full)
{
    auto u = std::make_shared<USER_RESOURCE>();
    u->oid = oid;
    u->name = name;
    u->password = L"pässwort";
    if (full) {
        u->priority = 5;
        u->allowrepeat = true;
        u->permission = {L"P1", L"权限"};
        u->extra = {{L"mail", L"a@b"}};
        u->walloption = 1;
        u->signaloption = 1;
        u->modeoption = 1;
        u->planoption = 1;
        u->mdeviceoption = 1;
    }
    return u;
}

// Reads the column with plain SQL, past the table class, so the tests see what was really written.
// A missing row gives an empty string.
std::string StoredPassword(Connection &db, const std::wstring &oid)
{
    auto q = db.prepare("SELECT PASSWORD FROM RT_USER WHERE OID = ?;");
    q.bind(1, oid);
    return q.step() ? toUtf8(q.getStringField(0)) : std::string();
}

} // namespace

class UserTableTest : public TablesTest, public ::testing::WithParamInterface<std::tuple<std::wstring, bool>> {};

// One account goes through add, read, name query, modify, move and delete in a single test. The
// steps build on each other: the row a later step meets is the one the earlier steps left behind.
TEST_P(UserTableTest, LifeCycle)
{
    CUserResourceTable t;
    const auto [name, full] = GetParam();
    auto u = MakeUser(L"RT_USER.u", name, full);
    ASSERT_EQ(Add(t, u, L"RT_USER.ROOT.ID"), Res(kOk));
    // Kept for two later checks: the detailed read must return this same text, and a modify
    // without a password must leave it unchanged.
    const std::string stored = StoredPassword(db, u->oid);
    EXPECT_TRUE(plexa::os::IsPasswordHash(stored));
    EXPECT_TRUE(plexa::os::VerifyPassword("pässwort", stored));

    auto r = std::dynamic_pointer_cast<USER_RESOURCE>(Read(t, u->oid, true));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name, name);
    EXPECT_EQ(r->priority, u->priority);
    EXPECT_EQ(r->allowrepeat, u->allowrepeat);
    EXPECT_EQ(r->permission, u->permission);
    EXPECT_EQ(r->extra, u->extra);
    EXPECT_EQ(r->modeoption, u->modeoption);
    EXPECT_EQ(r->kvmID, u->kvmID);
    EXPECT_EQ(toUtf8(r->password), stored); // the hash, never the clear text
    auto brief = Read(t, u->oid, false);
    // A brief read has to yield the base class and not the full one, so the first cast must fail
    // and the second succeed.
    EXPECT_FALSE(std::dynamic_pointer_cast<USER_RESOURCE>(brief));
    ASSERT_TRUE(std::dynamic_pointer_cast<BASE_USER_RESOURCE>(brief));

    // Name queries ignore case.
    TVK_RESOURCE_LIST names, found;
    auto key = std::make_shared<TVK_RESOURCE>();
    // For example, the row named "operator" is looked up as "OPERATOR" and must be found exactly
    // once.
    key->name = shared::MakeUpperString(name);
    names.push_back(key);
    t.QueryResourceByName(db, false, names, found);
    EXPECT_EQ(found.size(), 1u);

    // A modify with an empty password keeps the stored one.
    auto m = MakeUser(u->oid, name + L"2", !full);
    // The new record has the opposite form of the added one, so a full account is modified with a
    // brief record and the other way round.
    m->password.clear();
    ASSERT_EQ(Modify(t, m), Res(kOk));
    EXPECT_EQ(StoredPassword(db, u->oid), stored);
    m->password = L"neu";
    ASSERT_EQ(Modify(t, m), Res(kOk));
    EXPECT_TRUE(plexa::os::VerifyPassword("neu", StoredPassword(db, u->oid)));

    // Text that looks like a stored hash is a password like any other: it is
    // hashed, so a client cannot plant a hash and its owner can log in.
    const std::string planted = plexa::os::HashPassword("chosen", 1);
    m->password = fromUtf8(planted);
    ASSERT_EQ(Modify(t, m), Res(kOk));
    // Three checks belong together: the text is not stored as it came, the password inside it does
    // not log in, and the whole text does.
    EXPECT_NE(StoredPassword(db, u->oid), planted);
    EXPECT_FALSE(plexa::os::VerifyPassword("chosen", StoredPassword(db, u->oid)));
    EXPECT_TRUE(plexa::os::VerifyPassword(planted, StoredPassword(db, u->oid)));
    // The add path gets the same check as the modify path. The name ends in 3 because the first
    // account now holds the one ending in 2, and names must be unique.
    auto added = MakeUser(L"RT_USER.planted", name + L"3", full);
    added->password = fromUtf8(planted);
    ASSERT_EQ(Add(t, added, L"RT_USER.ROOT.ID"), Res(kOk));
    EXPECT_TRUE(plexa::os::VerifyPassword(planted, StoredPassword(db, added->oid)));
    ASSERT_EQ(Delete(t, added), Res(kOk));

    // The test creates no group with this id, and the move is still expected to succeed.
    ASSERT_EQ(Move(t, u, L"RT_GROUP.x"), Res(kOk));
    // The record still has the name from before the modifies, so the id has to be what finds the
    // row.
    ASSERT_EQ(Delete(t, u), Res(kOk));
    EXPECT_FALSE(Read(t, u->oid, false));
}

// The case names come from the name's character set and the form alone: ascii_full, ascii_brief,
// non_ascii_full and non_ascii_brief. GoogleTest requires them to be unique, so a second ASCII
// name would clash unless NameAndFormCase changes too.
INSTANTIATE_TEST_SUITE_P(Cases, UserTableTest,
                         ::testing::Values(std::make_tuple(std::wstring(L"operator"), true),
                                           std::make_tuple(std::wstring(L"operator"), false),
                                           std::make_tuple(std::wstring(L"Bediener Ölz 操作员"), true),
                                           std::make_tuple(std::wstring(L"Bediener Ölz 操作员"), false)),
                         NameAndFormCase);

// A modify reads the account's group before it writes the row again with
// it: a read that fails fails the modify, which leaves the row as it was. It
// used to be passed over, and the rename answered success with the account
// moved out of its group (GROUPID written empty).
TEST_F(TablesTest, AUserModifyWhoseGroupCannotBeReadFailsAndChangesNothing)
{
    CUserResourceTable t;
    auto u = MakeUser(L"RT_USER.g", L"grouped", true);
    ASSERT_EQ(Add(t, u, L"RT_GROUP.operators"), Res(kOk));
    // Only reads of RT_USER.GROUPID are refused: the UPDATE itself writes
    // that column and reads no more than the id, so it would still run.
    const auto refuseGroupRead = [](void *, int action, const char *table, const char *column, const char *,
                                    const char *) {
        // SQLite passes null for arguments an action does not use, so table and column are tested
        // before they are compared.
        const bool groupRead = action == SQLITE_READ && table && column && std::strcmp(table, "RT_USER") == 0 &&
                               sqlite3_stricmp(column, "GROUPID") == 0;
        // SQLITE_DENY makes preparing the statement fail with an error, which is how the group
        // read is made to fail here. The lambda must stay without captures, since SQLite takes a
        // plain function pointer.
        return groupRead ? SQLITE_DENY : SQLITE_OK;
    };
    ASSERT_EQ(sqlite3_set_authorizer(db.handle(), refuseGroupRead, nullptr), SQLITE_OK);
    auto renamed = MakeUser(u->oid, L"renamed", true);
    const TVKRESULT modified = Modify(t, renamed);
    // The authorizer has to go before the count below, because that query reads GROUPID itself and
    // would be refused. This is why the result of the modify is held in a variable and checked
    // afterwards.
    ASSERT_EQ(sqlite3_set_authorizer(db.handle(), nullptr, nullptr), SQLITE_OK);
    EXPECT_NE(modified, Res(kOk));
    // Old name and old group are tested in one row, so a modify that changed either of them gives
    // 0.
    EXPECT_EQ(Count("SELECT count(*) FROM RT_USER WHERE OID = 'RT_USER.g' AND NAME = 'grouped' AND "
                    "GROUPID = 'RT_GROUP.operators';"),
              1);
}

TEST_F(TablesTest, AdministratorIsProtected)
{
    CUserResourceTable t;
    // The administrator comes from the schema script; the test does not add it.
    ASSERT_EQ(Count("SELECT count(*) FROM RT_USER WHERE OID='RT_USER.admin';"), 1);
    struct Case {
        const wchar_t *oid;
        const wchar_t *name;
    };
    // The account is addressed by exact id, by id in other case, and by name alone in other case.
    // Each must be refused with kDefaultResource.
    const Case refused[] = {{L"RT_USER.admin", L""}, {L"rt_user.ADMIN", L"x"}, {L"", L"Admin"}};
    for (const auto &c : refused) {
        auto r = std::make_shared<USER_RESOURCE>();
        r->oid = c.oid;
        r->name = c.name;
        EXPECT_EQ(Delete(t, r), Res(kDefaultResource));
    }
    EXPECT_EQ(Count("SELECT count(*) FROM RT_USER WHERE OID='RT_USER.admin';"), 1);

    // Not demoted: priority stays -1 and access options stay full.
    auto admin = std::dynamic_pointer_cast<USER_RESOURCE>(Read(t, L"RT_USER.admin", true));
    ASSERT_TRUE(admin);
    // The id is in mixed case, so recognising the administrator on modify must ignore case as
    // well. The call answers kOk, yet the priority 5 and mode option 1 sent here must not reach
    // the row, which keeps -1 and 0.
    admin->oid = L"Rt_User.Admin";
    admin->priority = 5;
    admin->modeoption = 1;
    // A detailed read fills this field with the stored hash. Sent back as it is, it would be
    // hashed again as a new password.
    admin->password.clear();
    ASSERT_EQ(Modify(t, admin), Res(kOk));
    EXPECT_EQ(Count("SELECT PRIORITY FROM RT_USER WHERE OID='RT_USER.admin';"), -1);
    EXPECT_EQ(Count("SELECT MODEOPTION FROM RT_USER WHERE OID='RT_USER.admin';"), 0);

    // Other users by id, or by their unique name.
    ASSERT_EQ(Add(t, MakeUser(L"RT_USER.b", L"bob", true), L"RT_USER.ROOT.ID"), Res(kOk));
    // The id stays unset, so the delete has to find "bob" through the name "BOB".
    auto byName = std::make_shared<USER_RESOURCE>();
    byName->name = L"BOB";
    EXPECT_EQ(Delete(t, byName), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM RT_USER WHERE OID='RT_USER.b';"), 0);
    // Wrong class, missing id, duplicate name (ignoring case).
    EXPECT_EQ(Modify(t, std::make_shared<BASE_USER_RESOURCE>()), Res(kNotDone));
    EXPECT_EQ(Modify(t, MakeUser(L"RT_USER.none", L"n", false)), Res(kNotDone));
    ASSERT_EQ(Add(t, MakeUser(L"RT_USER.c", L"carl", false), L"RT_USER.ROOT.ID"), Res(kOk));
    // The ids differ, so the clash is between "carl" and "CARL" alone.
    EXPECT_EQ(Add(t, MakeUser(L"RT_USER.d", L"CARL", false), L"RT_USER.ROOT.ID"), Res(kNameUnique));
}

TEST_F(TablesTest, UserRightsReadBackExactly)
{
    CUserRightTable rights;
    CSignalResourceTable signals;
    CGroupResourceTable groups;
    ASSERT_EQ(Add(groups, std::make_shared<GROUP_RESOURCE>(), L""), Res(kNotDone)); // no leaf, no parent
    auto g = std::make_shared<GROUP_RESOURCE>();
    g->oid = L"RT_GROUP.sg";
    g->name = L"sg";
    // A group's leaf is the kind of resource it holds; here signals.
    g->leaf = RT_SIGNAL;
    ASSERT_EQ(Add(groups, g, L"RT_SIGNAL.ROOT.ID"), Res(kOk));
    for (const wchar_t *id : {L"RT_SIGNAL.s10", L"RT_SIGNAL.s2", L"RT_SIGNAL.s1"}) {
        auto s = std::make_shared<SIGNAL_RESOURCE>();
        s->oid = id;
        // "RT_SIGNAL." is 10 characters long, so "RT_SIGNAL.s10" gets the name "s10".
        s->name = std::wstring(id).substr(10);
        // One signal goes into the group and two into the root, so the query filtered by group
        // further down has something to leave out.
        ASSERT_EQ(Add(signals, s, std::wstring(id) == L"RT_SIGNAL.s1" ? L"RT_GROUP.sg" : L"RT_SIGNAL.ROOT.ID"),
                  Res(kOk));
    }
    const std::wstring user = L"RT_USER.op";
    // A right for signals may mix ids of signals with ids of signal groups; both kinds must come
    // back from one query.
    auto signalRight = CUserRightTable::MakeResourceRight(
        RT_SIGNAL, {L"RT_SIGNAL.s10", L"RT_SIGNAL.s2", L"RT_SIGNAL.s1", L"RT_GROUP.sg"});
    ASSERT_EQ(rights.SetUserRight(db, user, {signalRight}, {}), Res(kOk));
    auto groupRight = CUserRightTable::MakeResourceRight(RT_GROUP, {L"RT_GROUP.sg"});
    // The group was already granted through the signal right, so this repeats a grant and must
    // still succeed. The signal query below still expects all four ids: a grant of resources adds
    // to the earlier ones.
    ASSERT_EQ(rights.SetUserRight(db, user, {groupRight}, {}), Res(kOk));
    auto walls = std::make_shared<WALL_RIGHT>();
    walls->type = RT_WALL;
    // The third area, with 0xFFFFFFFF as its last number, must be left out while the call still
    // answers kOk. Two areas are read back, and the table later counts two rows.
    walls->areas = {{L"RT_WALL.a", 0, 0, 1, 1}, {L"RT_WALL.b", 2, 3, 4, 5}, {L"RT_WALL.c", 0, 0, 1, 0xFFFFFFFFu}};
    ASSERT_EQ(rights.SetUserRight(db, user, {walls}, {}), Res(kOk));

    USER_RIGHT_PTR out;
    // An empty group id means no filter by group.
    ASSERT_EQ(rights.GetUserRight(db, user, RT_SIGNAL, L"", out), Res(kOk));
    auto rr = std::dynamic_pointer_cast<RESOURCE_RIGHT>(out);
    ASSERT_TRUE(rr);
    EXPECT_EQ(rr->type, RT_SIGNAL);
    EXPECT_EQ(rr->oids, (std::set<std::wstring>{L"RT_SIGNAL.s10", L"RT_SIGNAL.s2", L"RT_SIGNAL.s1", L"RT_GROUP.sg"}));
    // Filtered by group, the answer holds the granted signals inside it, here s1, and not the
    // group's own id.
    ASSERT_EQ(rights.GetUserRight(db, user, RT_SIGNAL, L"RT_GROUP.sg", out), Res(kOk));
    EXPECT_EQ(std::dynamic_pointer_cast<RESOURCE_RIGHT>(out)->oids, (std::set<std::wstring>{L"RT_SIGNAL.s1"}));
    ASSERT_EQ(rights.GetUserRight(db, user, RT_GROUP, L"RT_SIGNAL.ROOT.ID", out), Res(kOk));
    EXPECT_EQ(std::dynamic_pointer_cast<RESOURCE_RIGHT>(out)->oids, (std::set<std::wstring>{L"RT_GROUP.sg"}));
    // A filter that matches nothing is no error: the result is kOk with a right whose set is
    // empty.
    ASSERT_EQ(rights.GetUserRight(db, user, RT_GROUP, L"RT_GROUP.elsewhere", out), Res(kOk));
    EXPECT_TRUE(std::dynamic_pointer_cast<RESOURCE_RIGHT>(out)->oids.empty());
    ASSERT_EQ(rights.GetUserRight(db, user, RT_WALL, L"", out), Res(kOk));
    auto wr = std::dynamic_pointer_cast<WALL_RIGHT>(out);
    ASSERT_TRUE(wr);
    EXPECT_EQ(wr->areas, (std::list<WALL_AREA>{{L"RT_WALL.a", 0, 0, 1, 1}, {L"RT_WALL.b", 2, 3, 4, 5}}));

    // Walls granted again replace all areas; withdrawals alone change nothing.
    auto one = std::make_shared<WALL_RIGHT>();
    one->type = RT_WALL;
    one->areas = {{L"RT_WALL.z", 1, 1, 1, 1}};
    // Grants are the third argument and withdrawals the fourth. The area withdrawn here was not
    // granted, and the two stored rows must remain.
    ASSERT_EQ(rights.SetUserRight(db, user, {}, {one}), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM USER_WALL_RES;"), 2);
    ASSERT_EQ(rights.SetUserRight(db, user, {one}, {}), Res(kOk));
    ASSERT_EQ(rights.GetUserRight(db, user, RT_WALL, L"", out), Res(kOk));
    EXPECT_EQ(std::dynamic_pointer_cast<WALL_RIGHT>(out)->areas, one->areas);

    // Grant then withdraw in one call: withdrawn. Kind 0 leaves out alone.
    auto both = CUserRightTable::MakeResourceRight(RT_SIGNAL, {L"RT_SIGNAL.s2"});
    // Withdrawals must take effect after grants, whatever was stored before.
    ASSERT_EQ(rights.SetUserRight(db, user, {both}, {both}), Res(kOk));
    ASSERT_EQ(rights.GetUserRight(db, user, RT_SIGNAL, L"", out), Res(kOk));
    EXPECT_EQ(std::dynamic_pointer_cast<RESOURCE_RIGHT>(out)->oids.count(L"RT_SIGNAL.s2"), 0u);
    // Keeps the pointer, so the check below shows that the very same object is still in place and
    // not an equal copy.
    USER_RIGHT_PTR untouched = out;
    ASSERT_EQ(rights.GetUserRight(db, user, 0, L"", out), Res(kOk));
    EXPECT_EQ(out, untouched);
    // A kind that names no table is refused, never pasted into SQL.
    EXPECT_NE(rights.GetUserRight(db, user, 0x7777, L"", out), Res(kOk));
    EXPECT_NE(rights.SetUserRight(db, user, {CUserRightTable::MakeResourceRight(0x7777, {L"x"})}, {}), Res(kOk));
}

TEST_F(TablesTest, UserOptionsClearRights)
{
    CUserResourceTable t;
    // The full form sets the wall, signal and mode options to 1, the value with which the rights
    // below are kept until an option changes.
    auto u = MakeUser(L"RT_USER.op", L"op", true);
    ASSERT_EQ(Add(t, u, L"RT_USER.ROOT.ID"), Res(kOk));
    // Rows are written directly, so the test does not depend on CUserRightTable. The RT_GROUP rows
    // matter: USER_OPERABLE_GROUP holds just user and group, and the kind of a group is found in
    // its LEAF. The second user's rows show whether a clearing reaches too far.
    Exec("INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ('RT_GROUP.mg', 'mg', 'RT_MODE', 'RT_MODE.ROOT.ID');"
         "INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ('RT_GROUP.sg', 'sg', 'RT_SIGNAL', "
         "'RT_SIGNAL.ROOT.ID');"
         "INSERT INTO USER_OPERABLE_RES VALUES ('RT_USER.op', 'RT_MODE.m', 'RT_MODE'), ('RT_USER.op', 'RT_SIGNAL.s', "
         "'RT_SIGNAL'), ('RT_USER.other', 'RT_MODE.m', 'RT_MODE');"
         "INSERT INTO USER_OPERABLE_GROUP VALUES ('RT_USER.op', 'RT_GROUP.mg'), ('RT_USER.op', 'RT_GROUP.sg'), "
         "('RT_USER.other', 'RT_GROUP.mg');"
         "INSERT INTO USER_WALL_RES VALUES ('RT_USER.op', 'RT_WALL.w', 0, 0, 1, 1);");
    // Cleared so that the modifies below leave the stored password alone.
    u->password.clear();
    u->modeoption = 2; // mode rights no longer needed
    ASSERT_EQ(Modify(t, u), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM USER_OPERABLE_RES WHERE USERID='RT_USER.op' AND RESOURCETYPE='RT_MODE';"), 0);
    // Of the user's two groups, the one with leaf RT_MODE goes and the signal group stays.
    EXPECT_EQ(Count("SELECT count(*) FROM USER_OPERABLE_GROUP WHERE USERID='RT_USER.op';"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM USER_OPERABLE_RES WHERE USERID='RT_USER.other';"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM USER_OPERABLE_GROUP WHERE USERID='RT_USER.other';"), 1);
    // The wall option is still 1, so the change of the mode option must not touch the wall area.
    EXPECT_EQ(Count("SELECT count(*) FROM USER_WALL_RES;"), 1);
    // For walls the test clears with 0, where it used 2 for modes.
    u->walloption = 0;
    ASSERT_EQ(Modify(t, u), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM USER_WALL_RES;"), 0);
    // Deleting the user takes all of its rows and no one else's.
    ASSERT_EQ(Delete(t, u), Res(kOk));
    // The signal right and the signal group outlived both modifies, so these two checks show the
    // work of the delete itself.
    EXPECT_EQ(Count("SELECT count(*) FROM USER_OPERABLE_RES WHERE USERID='RT_USER.op';"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM USER_OPERABLE_GROUP WHERE USERID='RT_USER.op';"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM USER_OPERABLE_RES WHERE USERID='RT_USER.other';"), 1);
}

} // namespace resdb::test
