// Group table: writes and rights of new groups, a delete of 600 sub-groups
// with their members and the members' side rows, stored cycles, moves.
#include "TablesFixture.h"
#include "GroupTable_p.h"
#include "SignalTable_p.h"
#include "ModeTable_p.h"
#include "UserRightTable_p.h"

namespace resdb::test {

namespace {

std::shared_ptr<GROUP_RESOURCE> Group(const std::wstring &oid, const std::wstring &name, int leaf)
{
    auto g = std::make_shared<GROUP_RESOURCE>();
    g->oid = oid;
    g->name = name;
    g->leaf = leaf;
    return g;
}

std::shared_ptr<SIGNAL_RESOURCE> Signal(const std::wstring &oid)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = oid;
    s->name = oid + L" 名";
    return s;
}

} // namespace

TEST_F(TablesTest, GroupWritesAndRights)
{
    CGroupResourceTable t;
    auto g = Group(L"RT_GROUP.a", L"Gruppe Ä", RT_SIGNAL);
    ASSERT_EQ(Add(t, g, L"RT_SIGNAL.ROOT.ID", L"RT_USER.op"), Res(kOk));
    auto read = std::dynamic_pointer_cast<GROUP_RESOURCE>(Read(t, g->oid, false));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, L"Gruppe Ä");
    EXPECT_EQ(read->leaf, RT_SIGNAL);
    EXPECT_EQ(Count("SELECT count(*) FROM USER_OPERABLE_GROUP WHERE USERID='RT_USER.op' AND GROUPID='RT_GROUP.a';"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM USER_OPERABLE_RES WHERE USERID='RT_USER.op' AND RESOURCEID='RT_GROUP.a' "
                    "AND RESOURCETYPE='RT_SIGNAL';"),
              1);

    // Same name in the same parent: refused, the first group survives.
    EXPECT_EQ(Add(t, Group(L"RT_GROUP.b", L"Gruppe Ä", RT_SIGNAL), L"RT_SIGNAL.ROOT.ID"), Res(kNameUnique));
    EXPECT_EQ(Update(t, Group(L"RT_GROUP.b", L"Gruppe Ä", RT_SIGNAL), L"RT_SIGNAL.ROOT.ID"), Res(kNameUnique));
    EXPECT_EQ(Count("SELECT count(*) FROM RT_GROUP WHERE OID='RT_GROUP.a';"), 1);

    // A plain record of type 1 takes its parent's leaf; the caller's record stays.
    auto plain = std::make_shared<TVK_RESOURCE>(L"RT_GROUP.p", RT_GROUP, L"plain", 0);
    ASSERT_EQ(Add(t, plain, L"RT_GROUP.a"), Res(kOk));
    EXPECT_EQ(std::dynamic_pointer_cast<GROUP_RESOURCE>(Read(t, L"RT_GROUP.p", true))->leaf, RT_SIGNAL);
    EXPECT_FALSE(std::dynamic_pointer_cast<GROUP_RESOURCE>(plain));
    auto orphan = std::make_shared<TVK_RESOURCE>(L"RT_GROUP.o", RT_GROUP, L"orphan", 0);
    EXPECT_EQ(Add(t, orphan, L"RT_GROUP.none"), Res(kNotDone));

    // Rename changes the name only; a missing id fails.
    auto renamed = Group(L"RT_GROUP.a", L"neu", RT_MODE);
    std::wstring parent;
    ASSERT_EQ(Modify(t, renamed, &parent), Res(kOk));
    EXPECT_EQ(parent, L"RT_SIGNAL.ROOT.ID");
    EXPECT_EQ(std::dynamic_pointer_cast<GROUP_RESOURCE>(Read(t, L"RT_GROUP.a", true))->leaf, RT_SIGNAL);
    EXPECT_NE(Modify(t, Group(L"RT_GROUP.zz", L"x", RT_SIGNAL)), Res(kOk));

    // The administrator, in any letter case, gets no rights rows.
    ASSERT_EQ(Add(t, Group(L"RT_GROUP.c", L"c", RT_SIGNAL), L"RT_SIGNAL.ROOT.ID", L"rt_user.ADMIN"), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM USER_OPERABLE_GROUP WHERE GROUPID='RT_GROUP.c';"), 0);
}

TEST_F(TablesTest, GroupUnderWallTreeKeepsWallAreas)
{
    CGroupResourceTable t;
    CUserRightTable rights;
    auto area = std::make_shared<WALL_RIGHT>();
    area->type = RT_WALL;
    area->areas.push_back({L"RT_WALL.w", 0, 0, 2, 2});
    ASSERT_EQ(rights.SetUserRight(db, L"RT_USER.op", {area}, {}), Res(kOk));
    ASSERT_EQ(Add(t, Group(L"RT_GROUP.walls", L"walls", RT_WALL), L"RT_WALL.ROOT.ID", L"RT_USER.op"), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM USER_WALL_RES WHERE USERID='RT_USER.op';"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM USER_OPERABLE_GROUP WHERE GROUPID='RT_GROUP.walls';"), 1);
}

TEST_F(TablesTest, GroupDeleteRemovesSixHundredSubGroupsAndEverythingBelow)
{
    CGroupResourceTable t;
    CSignalResourceTable signals;
    ASSERT_EQ(Add(t, Group(L"RT_GROUP.top", L"top", RT_SIGNAL), L"RT_SIGNAL.ROOT.ID"), Res(kOk));
    // 600 groups below: 300 children, each with one grandchild.
    db.BeginTransaction();
    for (int i = 0; i < 300; ++i) {
        const std::wstring child = L"RT_GROUP.c" + std::to_wstring(i);
        const std::wstring grand = L"RT_GROUP.g" + std::to_wstring(i);
        ASSERT_EQ(Add(t, Group(child, L"c" + std::to_wstring(i), RT_SIGNAL), L"RT_GROUP.top"), Res(kOk));
        ASSERT_EQ(Add(t, Group(grand, L"g", RT_SIGNAL), child), Res(kOk));
        ASSERT_EQ(Add(signals, Signal(L"RT_SIGNAL.s" + std::to_wstring(i)), grand), Res(kOk));
    }
    db.CommitTransaction();
    ASSERT_EQ(Add(signals, Signal(L"RT_SIGNAL.direct"), L"RT_GROUP.top"), Res(kOk));
    ASSERT_EQ(Add(signals, Signal(L"RT_SIGNAL.outside"), L"RT_SIGNAL.ROOT.ID"), Res(kOk));
    Exec("INSERT INTO INPORT (OID, CHANNEL) VALUES ('RT_SIGNAL.s7', 1);"
         "INSERT INTO OUTPORT (OID, CHANNEL) VALUES ('RT_SIGNAL.s8', 1);"
         "INSERT INTO INPORT (OID, CHANNEL) VALUES ('RT_SIGNAL.outside', 1);"
         "INSERT INTO RESOURCE_COPY (OID, GROUPID, TYPE) VALUES ('RT_SIGNAL.outside', 'RT_GROUP.g5', 'RT_SIGNAL');"
         "INSERT INTO RESOURCE_COPY (OID, GROUPID, TYPE) VALUES ('RT_SIGNAL.s9', 'RT_SIGNAL.ROOT.ID', 'RT_SIGNAL');"
         "INSERT INTO RT_SCENE_WITH_RESOURCE (OID, RES_ID, RES_TYPE) VALUES ('RT_SCENE.x', 'RT_SIGNAL.s3', "
         "'RT_SIGNAL');"
         "INSERT INTO USER_OPERABLE_RES (USERID, RESOURCEID, RESOURCETYPE) VALUES ('RT_USER.op', 'RT_SIGNAL.s4', "
         "'RT_SIGNAL');"
         "INSERT INTO USER_OPERABLE_GROUP (USERID, GROUPID) VALUES ('RT_USER.op', 'RT_GROUP.g4');");

    TVK_RESOURCE_LIST deleted;
    std::wstring parent;
    auto top = Group(L"RT_GROUP.top", L"top", RT_SIGNAL);
    ASSERT_EQ(Delete(t, top, L"RT_USER.admin", {}, &deleted), Res(kOk));
    EXPECT_EQ(deleted.size(), 301u);
    EXPECT_EQ(Count("SELECT count(*) FROM RT_GROUP WHERE OID LIKE 'RT_GROUP.%' AND OID <> 'RT_GROUP.ROOT.ID';"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM RT_SIGNAL WHERE OID LIKE 'RT_SIGNAL.s%' OR OID = 'RT_SIGNAL.direct';"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM RT_SIGNAL WHERE OID = 'RT_SIGNAL.outside';"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM INPORT WHERE OID <> 'RT_SIGNAL.outside';"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM INPORT WHERE OID = 'RT_SIGNAL.outside';"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM OUTPORT;"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM RESOURCE_COPY;"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM RT_SCENE_WITH_RESOURCE WHERE RES_ID = 'RT_SIGNAL.s3';"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM USER_OPERABLE_RES WHERE USERID = 'RT_USER.op';"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM USER_OPERABLE_GROUP WHERE USERID = 'RT_USER.op';"), 0);
}

TEST_F(TablesTest, GroupDeleteRemovesMembersSubRows)
{
    // Members are deleted through their own table: a mode's windows go too.
    CGroupResourceTable t;
    CModeResourceTable modes;
    ASSERT_EQ(Add(t, Group(L"RT_GROUP.m", L"m", RT_MODE), L"RT_MODE.ROOT.ID"), Res(kOk));
    auto mode = std::make_shared<MODE_RESOURCE>();
    mode->oid = L"RT_MODE.x";
    mode->name = L"x";
    MODE_WINDOW w;
    w.type = 1;
    w.rect = {0, 0, 100, 100};
    mode->windows.window.push_back(w);
    ASSERT_EQ(Add(modes, mode, L"RT_GROUP.m"), Res(kOk));
    ASSERT_EQ(Count("SELECT count(*) FROM MODE_WINDOW WHERE OID='RT_MODE.x';"), 1);
    ASSERT_EQ(Delete(t, Group(L"RT_GROUP.m", L"m", RT_MODE)), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM RT_MODE WHERE OID='RT_MODE.x';"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM MODE_WINDOW WHERE OID='RT_MODE.x';"), 0);
}

TEST_F(TablesTest, GroupWalksEndOnStoredCycles)
{
    CGroupResourceTable t;
    Exec("INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ('RT_GROUP.x', 'x', 'RT_SIGNAL', 'RT_GROUP.y');"
         "INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ('RT_GROUP.y', 'y', 'RT_SIGNAL', 'RT_GROUP.x');"
         "INSERT INTO RT_GROUP (OID, NAME, LEAF, GROUPID) VALUES ('RT_GROUP.z', 'z', 'RT_SIGNAL', "
         "'RT_SIGNAL.ROOT.ID');");
    auto sub = CGroupResourceTable::CollectSubGroups(db, {L"RT_GROUP.x"});
    EXPECT_EQ(sub, std::vector<std::wstring>({L"RT_GROUP.y"}));
    // A move into a cycle or a missing group is refused instead of looping.
    EXPECT_EQ(Move(t, Group(L"RT_GROUP.z", L"z", RT_SIGNAL), L"RT_GROUP.x"), Res(kGroupMoveRefused));
    EXPECT_EQ(Move(t, Group(L"RT_GROUP.z", L"z", RT_SIGNAL), L"RT_GROUP.missing"), Res(kGroupMoveRefused));
    ASSERT_EQ(Delete(t, Group(L"RT_GROUP.x", L"x", RT_SIGNAL)), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM RT_GROUP WHERE OID IN ('RT_GROUP.x','RT_GROUP.y');"), 0);
}

TEST_F(TablesTest, GroupMoves)
{
    CGroupResourceTable t;
    ASSERT_EQ(Add(t, Group(L"RT_GROUP.a", L"a", RT_SIGNAL), L"RT_SIGNAL.ROOT.ID"), Res(kOk));
    ASSERT_EQ(Add(t, Group(L"RT_GROUP.b", L"b", RT_SIGNAL), L"RT_GROUP.a"), Res(kOk));
    ASSERT_EQ(Add(t, Group(L"RT_GROUP.c", L"c", RT_SIGNAL), L"RT_GROUP.b"), Res(kOk));
    ASSERT_EQ(Add(t, Group(L"RT_GROUP.d", L"d", RT_SIGNAL), L"RT_SIGNAL.ROOT.ID"), Res(kOk));
    auto a = Group(L"RT_GROUP.a", L"a", RT_SIGNAL);
    EXPECT_EQ(Move(t, a, L"RT_GROUP.a"), Res(kGroupMoveRefused));
    EXPECT_EQ(Move(t, a, L"RT_GROUP.c"), Res(kGroupMoveRefused));
    std::wstring from;
    EXPECT_EQ(Move(t, a, L"RT_GROUP.d", &from), Res(kOk));
    EXPECT_EQ(from, L"RT_SIGNAL.ROOT.ID");
    EXPECT_EQ(Move(t, a, L"RT_SIGNAL.ROOT.ID"), Res(kOk));
}

TEST_F(TablesTest, DelSignalOfGroupKeepsSubGroups)
{
    CGroupResourceTable t;
    CSignalResourceTable signals;
    ASSERT_EQ(Add(t, Group(L"RT_GROUP.a", L"a", RT_SIGNAL), L"RT_SIGNAL.ROOT.ID"), Res(kOk));
    ASSERT_EQ(Add(t, Group(L"RT_GROUP.b", L"b", RT_SIGNAL), L"RT_GROUP.a"), Res(kOk));
    ASSERT_EQ(Add(signals, Signal(L"RT_SIGNAL.1"), L"RT_GROUP.a"), Res(kOk));
    ASSERT_EQ(Add(signals, Signal(L"RT_SIGNAL.2"), L"RT_GROUP.b"), Res(kOk));
    TVKRESULT r = 0;
    std::wstring parent;
    TVK_RESOURCE_PTR a = Group(L"RT_GROUP.a", L"a", RT_SIGNAL);
    t.DelSignalOfGroup(db, L"RT_USER.admin", a, r, parent, nullptr);
    ASSERT_EQ(r, Res(kOk));
    EXPECT_EQ(parent, L"RT_SIGNAL.ROOT.ID");
    EXPECT_EQ(Count("SELECT count(*) FROM RT_SIGNAL WHERE OID='RT_SIGNAL.1';"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM RT_SIGNAL WHERE OID='RT_SIGNAL.2';"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM RT_GROUP WHERE OID IN ('RT_GROUP.a','RT_GROUP.b');"), 2);
}

// A group whose member refuses its delete (the administrator) is not
// deleted at all: the administrator, the other members and the group stay.
TEST_F(TablesTest, RefusedMemberDeleteFailsTheWholeGroupDelete)
{
    CGroupResourceTable t;
    auto g = Group(L"RT_GROUP.ops", L"Operators", RT_USER);
    ASSERT_EQ(Add(t, g, L"RT_USER.ROOT.ID"), Res(kOk));
    Exec("UPDATE RT_USER SET GROUPID = 'RT_GROUP.ops' WHERE OID = 'RT_USER.admin'");
    Exec("INSERT INTO RT_USER (OID, NAME, GROUPID, UINTID) VALUES ('RT_USER.u2', 'u2', 'RT_GROUP.ops', 65600)");
    EXPECT_NE(Delete(t, g), Res(kOk));
    EXPECT_EQ(Count("SELECT count(*) FROM RT_USER WHERE OID = 'RT_USER.admin'"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM RT_USER WHERE OID = 'RT_USER.u2'"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM RT_GROUP WHERE OID = 'RT_GROUP.ops'"), 1);
}

} // namespace resdb::test
