// End-to-end tests of the resource-tree handlers beyond enumeration against
// the real QSV_Service and its resource database (with the resource
// manager's fake "INTERTVK." database as a further one): the name search,
// copies into groups and the query of copies, scenes, the adjustable
// parameters of windows and the resource property text.
#include "master_client.h"
#include "request_docs.h"

#include <plexa_sqlite/CppSQLite3.h>

#include <gtest/gtest.h>

#include <string>

using namespace qsvtest;

namespace {

using handlertest::Req;

std::string Signal(const std::string &id, const std::string &name)
{
    return "<item type=\"RT_SIGNAL\" oid=\"" + id + "\" name=\"" + name + "\"/>";
}

class ResourceGroupHandlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        run.seedSql = seed;
        run.extraResDB.push_back(FURTHER_RESDB);
        ASSERT_TRUE(run.Start()) << run.service.Output();
        ASSERT_TRUE(admin.Connect(run.port));
        Reply in = admin.Login(kAdminName, kAdminPassword);
        ASSERT_TRUE(in.status) << in.xml;
        ASSERT_EQ(*in.status, Master(0)) << in.xml;
    }
    void AddSignals(const std::string &items, const std::string &group = "")
    {
        Reply r = admin.Request(0x2006, Req("<item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"" + group +
                                            "\"><list>" + items + "</list></item>"));
        ASSERT_TRUE(r.status) << r.xml;
        ASSERT_EQ(*r.status, Master(0)) << r.xml;
    }
    std::string seed;
    MasterRun run;
    MasterClient admin;
};

// Items of one type are searched together, with the flags of the type's last
// item; the built-in records never come back; "like" uses the option
// "Resource-Match-Mode" (begin-match unless set), else the whole name.
TEST_F(ResourceGroupHandlers, SearchGathersItemsByTypeAndDropsBuiltInRecords)
{
    AddSignals(Signal("RT_SIGNAL.camA", "camA") + Signal("RT_SIGNAL.camB", "camB") + Signal("RT_SIGNAL.xcam", "xcam"));

    struct Case {
        const char *what;
        std::string items;
        std::vector<std::string> found, notFound;
    } cases[] = {
        {"begin-match",
         "<item type=\"RT_SIGNAL\" like=\"true\"><list><item>cam</item></list></item>",
         {"RT_SIGNAL.camA", "RT_SIGNAL.camB"},
         {"RT_SIGNAL.xcam"}},
        {"whole name without like",
         "<item type=\"RT_SIGNAL\" like=\"false\"><list><item>cam</item></list></item>",
         {},
         {"RT_SIGNAL.camA", "RT_SIGNAL.xcam"}},
        // The second item of the type has no "like": the names of both are
        // searched as whole names.
        {"last item's flags",
         "<item type=\"RT_SIGNAL\" like=\"true\"><list><item>cam</item><item>camA</item>"
         "</list></item><item type=\"RT_SIGNAL\"><list><item>xcam</item></list></item>",
         {"RT_SIGNAL.camA", "RT_SIGNAL.xcam"},
         {"RT_SIGNAL.camB"}},
        {"built-in signals",
         "<item type=\"RT_SIGNAL\" like=\"true\"><list><item>TVK_DEFAULT</item></list></item>",
         {},
         {"TVK_DEFAULT"}},
        {"built-in modes",
         "<item type=\"RT_MODE\" like=\"true\"><list><item>TVK</item></list></item>",
         {},
         {"TVK_DEFAULT"}},
    };
    for (const auto &c : cases) {
        Reply r = admin.Request(0x2011, Req(c.items));
        ASSERT_TRUE(r.status) << c.what;
        EXPECT_EQ(*r.status, Master(0)) << c.what << ": " << r.xml;
        for (const auto &id : c.found)
            EXPECT_NE(r.xml.find("\"" + id + "\""), std::string::npos) << c.what << ": " << id << " in " << r.xml;
        for (const auto &id : c.notFound)
            EXPECT_EQ(r.xml.find(id), std::string::npos) << c.what << ": " << id << " in " << r.xml;
    }

    // One list per type asked, in type order, each carrying its type.
    Reply two = admin.Request(0x2011, Req("<item type=\"RT_MODE\" like=\"true\"><list><item>m</item></list></item>"
                                          "<item type=\"RT_SIGNAL\" like=\"true\"><list><item>x</item></list></item>"));
    ASSERT_TRUE(two.status);
    EXPECT_EQ(CountOf(two.xml, "type=\"RT_MODE\""), 1u) << two.xml;
    EXPECT_LT(two.xml.find("type=\"RT_SIGNAL\""), two.xml.find("type=\"RT_MODE\"")) << two.xml;

    // The option changes the match: "end-match" finds names ending "cam".
    Reply set = admin.Request(0x9002, Req("<item oid=\"Resource-Match-Mode\" value=\"end-match\"/>"));
    ASSERT_TRUE(set.status) << set.xml;
    ASSERT_EQ(*set.status, Master(0)) << set.xml;
    Reply end =
        admin.Request(0x2011, Req("<item type=\"RT_SIGNAL\" like=\"true\"><list><item>cam</item></list></item>"));
    ASSERT_TRUE(end.status);
    EXPECT_NE(end.xml.find("RT_SIGNAL.xcam"), std::string::npos) << end.xml;
    EXPECT_EQ(end.xml.find("RT_SIGNAL.camA"), std::string::npos) << end.xml;
}

// A copy stores the records in further groups (the type's root for an empty
// group id), one message per stored record, and the copy query lists the
// groups that hold copies; a copy into a missing group fails alone.
TEST_F(ResourceGroupHandlers, CopiesIntoGroupsAndListsTheGroupsHoldingCopies)
{
    Reply g = admin.Request(0x2006, Req("<item type=\"RT_SIGNAL\" detail=\"false\" groupid=\"\"><group>"
                                        "<item type=\"RT_GROUP\" oid=\"RT_GROUP.g1\" name=\"g1\"/>"
                                        "<item type=\"RT_GROUP\" oid=\"RT_GROUP.g2\" name=\"g2\"/></group></item>"));
    ASSERT_TRUE(g.status);
    ASSERT_EQ(*g.status, Master(0)) << g.xml;
    AddSignals(Signal("RT_SIGNAL.c1", "c1") + Signal("RT_SIGNAL.c2", "c2"), "RT_GROUP.g1");

    MessageClient watcher;
    ASSERT_TRUE(watcher.Connect(run.port + 1));
    ASSERT_EQ(*watcher.Login(kAdminName, kAdminPassword).status, Master(0));
    watcher.ReadUntil(0, 300);

    Reply copy =
        admin.Request(0x2013, Req("<item type=\"RT_SIGNAL\" detail=\"false\" groupid=\"RT_GROUP.g2\"><list>" +
                                  Signal("RT_SIGNAL.c1", "c1") + Signal("RT_SIGNAL.c2", "c2") + "</list></item>"));
    ASSERT_TRUE(copy.status) << copy.xml;
    EXPECT_EQ(*copy.status, Master(0)) << copy.xml;
    auto pushed = watcher.ReadUntil(0, 1500);
    size_t added = 0;
    for (const auto &m : pushed)
        if (m.code == 0x10101)
            added += CountOf(m.xml, "oid=\"RT_SIGNAL.c");
    EXPECT_EQ(added, 2u) << "one entry per stored record";

    Reply copies = admin.Request(0x2015, Req("<item type=\"RT_SIGNAL\" detail=\"false\" groupid=\"\"><list>" +
                                             Signal("RT_SIGNAL.c1", "c1") + "</list></item>"));
    ASSERT_TRUE(copies.status) << copies.xml;
    EXPECT_EQ(*copies.status, Master(0)) << copies.xml;
    EXPECT_NE(copies.xml.find("value=\"RT_GROUP.g2\""), std::string::npos) << copies.xml;
    EXPECT_EQ(copies.xml.find("RT_SIGNAL.c2"), std::string::npos) << "only the records asked: " << copies.xml;

    // The group listing shows the copies.
    Reply members = admin.Request(0x2003, Req("<item type=\"RT_SIGNAL\" groupid=\"RT_GROUP.g2\"/>"));
    ASSERT_TRUE(members.status);
    EXPECT_NE(members.xml.find("RT_SIGNAL.c1"), std::string::npos) << members.xml;
    EXPECT_NE(members.xml.find("RT_SIGNAL.c2"), std::string::npos) << members.xml;
}

// The property text goes to the database that serves the id: the further
// database rewrites it; the main database lacks the function, so the text
// comes back unchanged with success.
TEST_F(ResourceGroupHandlers, PropertyTextGoesToTheServingDatabase)
{
    Reply plain =
        admin.Request(0xA0A0, "<request version=\"1\"><record oid=\"RT_SIGNAL.x\" data=\"a&lt;b\"/></request>");
    ASSERT_TRUE(plain.status) << plain.xml;
    EXPECT_EQ(*plain.status, Master(0)) << plain.xml;
    EXPECT_EQ(ElementText(plain.xml, "record"), std::optional<std::string>("a&lt;b")) << plain.xml;

    Reply inter = admin.Request(0xA0A0, "<request version=\"1\"><record oid=\"INTERTVK.S1\" data=\"d\"/></request>");
    ASSERT_TRUE(inter.status) << inter.xml;
    EXPECT_EQ(*inter.status, 0x0001000100000002ull) << "the database's own result: " << inter.xml;
    EXPECT_EQ(ElementText(inter.xml, "record"), std::optional<std::string>("seen d")) << inter.xml;
}

// One entry per window id, ascending, duplicates once.
TEST_F(ResourceGroupHandlers, AdjustableParametersAnswerOneEntryPerId)
{
    Reply r = admin.Request(0x4014, Req("<item>7</item><item>3</item><item>7</item>"));
    ASSERT_TRUE(r.status) << r.xml;
    EXPECT_EQ(*r.status, Master(0)) << r.xml;
    EXPECT_EQ(CountOf(r.xml, "handle="), 2u) << r.xml;
    EXPECT_LT(r.xml.find("handle=\"3\""), r.xml.find("handle=\"7\"")) << r.xml;
}

class SceneHandlers : public ResourceGroupHandlers {
protected:
    SceneHandlers()
    {
        // Two scenes that can be entered, one that cannot, and a network
        // decoder whose input channels belong to scenes: its detail shows
        // only the channels of the scenes its reader entered.
        seed = "INSERT INTO RT_SCENE (OID, NAME, KING) VALUES ('RT_SCENE.s1', 's1', 'false');"
               "INSERT INTO RT_SCENE (OID, NAME, KING) VALUES ('RT_SCENE.s2', 's2', 'false');"
               "INSERT INTO RT_SCENE (OID, NAME, KING) VALUES ('RT_SCENE.k', 'k', 'true');"
               "INSERT INTO RT_NERK (OID, NAME, GROUPID) VALUES ('RT_NERK.n1', 'n1', 'RT_NERK.ROOT.ID');"
               "INSERT INTO RT_NERK_IN_CHANNEL_INFO (OID, CHANNEL, NAME, SCENEID) VALUES "
               "('RT_NERK.n1', 1, 'in-s1', 'RT_SCENE.s1');"
               "INSERT INTO RT_NERK_IN_CHANNEL_INFO (OID, CHANNEL, NAME, SCENEID) VALUES "
               "('RT_NERK.n1', 2, 'in-s2', 'RT_SCENE.s2');"
               "INSERT INTO RT_NERK_IN_CHANNEL_INFO (OID, CHANNEL, NAME, SCENEID) VALUES "
               "('RT_NERK.n1', 3, 'in-k', 'RT_SCENE.k');";
    }
    std::string DecoderDetail()
    {
        Reply r = admin.Request(0x2004, Req("<item type=\"RT_NERK\" detail=\"true\"/>"));
        EXPECT_TRUE(r.status) << r.xml;
        return r.xml;
    }
};

TEST_F(SceneHandlers, EnteringScenesKeepsOnlyScenesThatCanBeEntered)
{
    const std::string all = DecoderDetail();
    ASSERT_NE(all.find("in-s1"), std::string::npos) << all;
    ASSERT_NE(all.find("in-k"), std::string::npos) << all;

    // s1 and the king scene: only s1 is entered.
    Reply enter = admin.Request(0x1019, Req("<item oid=\"RT_SCENE.s1\"/><item oid=\"RT_SCENE.k\"/>"));
    ASSERT_TRUE(enter.status) << enter.xml;
    EXPECT_EQ(*enter.status, Master(0)) << enter.xml;
    std::string inS1 = DecoderDetail();
    EXPECT_NE(inS1.find("in-s1"), std::string::npos) << inS1;
    EXPECT_EQ(inS1.find("in-s2"), std::string::npos) << inS1;
    EXPECT_EQ(inS1.find("in-k"), std::string::npos) << inS1;

    // An id that names no scene (unknown, or another type's) is refused and
    // the set stays: still s1 only.
    for (const char *unknown : {"RT_SCENE.none", "RT_NERK.n1"}) {
        SCOPED_TRACE(unknown);
        Reply refused = admin.Request(
            0x1019, Req(std::string("<item oid=\"RT_SCENE.s2\"/><item oid=\"") + unknown + "\"/>"));
        ASSERT_TRUE(refused.status) << refused.xml;
        EXPECT_EQ(*refused.status, Master(0x2006)) << refused.xml;
        const std::string still = DecoderDetail();
        EXPECT_NE(still.find("in-s1"), std::string::npos) << still;
        EXPECT_EQ(still.find("in-s2"), std::string::npos) << still;
    }

    // Entering again replaces the set.
    ASSERT_EQ(*admin.Request(0x1019, Req("<item oid=\"RT_SCENE.s2\"/>")).status, Master(0));
    std::string inS2 = DecoderDetail();
    EXPECT_NE(inS2.find("in-s2"), std::string::npos) << inS2;
    EXPECT_EQ(inS2.find("in-s1"), std::string::npos) << inS2;

    // No ids: no scene entered, everything shows again.
    ASSERT_EQ(*admin.Request(0x1019, Req("")).status, Master(0));
    EXPECT_NE(DecoderDetail().find("in-k"), std::string::npos);

    // Another session of the same account keeps its own set.
    MasterClient other;
    ASSERT_TRUE(other.Connect(run.port));
    ASSERT_EQ(*other.Login(kAdminName, kAdminPassword).status, Master(0));
    ASSERT_EQ(*admin.Request(0x1019, Req("<item oid=\"RT_SCENE.s1\"/>")).status, Master(0));
    Reply seen = other.Request(0x2004, Req("<item type=\"RT_NERK\" detail=\"true\"/>"));
    ASSERT_TRUE(seen.status);
    EXPECT_NE(seen.xml.find("in-s2"), std::string::npos) << seen.xml;
}

// A reader inside a scene whose members cannot be read (the members' table
// renamed away by another connection) gets the failure, with its reason,
// never the built-in records alone answered as the whole list; once the
// table is back the same request is answered.
TEST_F(SceneHandlers, AListOfAReaderInASceneWhoseMembersCannotBeReadAnswersTheFailure)
{
    ASSERT_EQ(*admin.Request(0x1019, Req("<item oid=\"RT_SCENE.s1\"/>")).status, Master(0));
    auto exec = [&](const char *sql) {
        CppSQLite3DB db;
        db.open((run.dir.path() / "VResource" / "VResource.db").string().c_str());
        db.execDML(sql);
    };
    const std::string signals = Req("<item type=\"RT_SIGNAL\" detail=\"false\"/>");
    ASSERT_NO_THROW(exec("ALTER TABLE RT_SCENE_WITH_RESOURCE RENAME TO RT_SCENE_WITH_RESOURCE_AWAY;"));
    Reply failed = admin.Request(0x2004, signals, 60000);
    ASSERT_NO_THROW(exec("ALTER TABLE RT_SCENE_WITH_RESOURCE_AWAY RENAME TO RT_SCENE_WITH_RESOURCE;"));
    ASSERT_TRUE(failed.status) << failed.xml;
    EXPECT_NE(*failed.status, Master(0)) << failed.xml;
    EXPECT_NE(failed.xml.find("could not"), std::string::npos) << "says why: " << failed.xml;
    EXPECT_EQ(failed.xml.find("TVK_DEFAULT"), std::string::npos) << failed.xml;
    Reply read = admin.Request(0x2004, signals, 60000);
    ASSERT_TRUE(read.status) << read.xml;
    EXPECT_EQ(*read.status, Master(0)) << read.xml;
}

// Members join and leave each scene the request names; one scene message
// per request.
TEST_F(SceneHandlers, MembersJoinAndLeaveTheScenesNamed)
{
    MessageClient watcher;
    ASSERT_TRUE(watcher.Connect(run.port + 1));
    ASSERT_EQ(*watcher.Login(kAdminName, kAdminPassword).status, Master(0));
    watcher.ReadUntil(0, 300);
    AddSignals(Signal("RT_SIGNAL.m1", "m1") + Signal("RT_SIGNAL.m2", "m2"));

    Reply add = admin.Request(0x2019, Req("<item oid=\"RT_SCENE.s1\"><resource>" + Signal("RT_SIGNAL.m1", "m1") +
                                          "</resource></item><item oid=\"RT_SCENE.s2\"><resource>" +
                                          Signal("RT_SIGNAL.m2", "m2") + "</resource></item>"));
    ASSERT_TRUE(add.status) << add.xml;
    EXPECT_EQ(*add.status, Master(0)) << add.xml;
    auto pushed = watcher.ReadUntil(0x10108, 5000);
    ASSERT_FALSE(pushed.empty());
    EXPECT_EQ(pushed.back().code, 0x10108u);

    auto scene = [&](const char *id) {
        Reply r = admin.Request(0x2005, Req(std::string("<item type=\"RT_SCENE\" oid=\"") + id + "\"/>"));
        EXPECT_TRUE(r.status);
        return r.xml;
    };
    std::string s1 = scene("RT_SCENE.s1"), s2 = scene("RT_SCENE.s2");
    EXPECT_NE(s1.find("RT_SIGNAL.m1"), std::string::npos) << s1;
    EXPECT_EQ(s1.find("RT_SIGNAL.m2"), std::string::npos) << "each item joins its own scene: " << s1;
    EXPECT_NE(s2.find("RT_SIGNAL.m2"), std::string::npos) << s2;

    Reply remove = admin.Request(
        0x2020, Req("<item oid=\"RT_SCENE.s1\"><resource>" + Signal("RT_SIGNAL.m1", "m1") + "</resource></item>"));
    ASSERT_TRUE(remove.status) << remove.xml;
    EXPECT_EQ(*remove.status, Master(0)) << remove.xml;
    EXPECT_EQ(scene("RT_SCENE.s1").find("RT_SIGNAL.m1"), std::string::npos);
    EXPECT_NE(scene("RT_SCENE.s2").find("RT_SIGNAL.m2"), std::string::npos);
}

// A request naming more scenes or groups than one request may (256), or
// scenes with more members in all than a change may name (1,024), is
// refused whole with a text that says why, counted before any item is
// read: no scene is entered or changed (a longer list was cut to its first
// 256 and answered success, or read whole before it was refused).
TEST_F(SceneHandlers, ListsLongerThanOneRequestMayNameAreRefusedWhole)
{
    AddSignals(Signal("RT_SIGNAL.m1", "m1"));
    const auto repeat = [](int n, const std::string &item) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += item;
        return out;
    };
    std::string members = Signal("RT_SIGNAL.m1", "m1");
    for (int i = 2; i <= 1025; ++i)
        members += Signal("RT_SIGNAL.x" + std::to_string(i), "x");
    const std::string sceneS1 = "<item oid=\"RT_SCENE.s1\"/>";
    const std::string groupRefresh = "<item type=\"RT_SIGNAL\" groupid=\"RT_SIGNAL.ROOT.ID\"/>";
    struct Case {
        const char *what;
        std::uint32_t code;
        std::string body;
        const char *text; // null: taken
    };
    const Case cases[] = {
        {"entering 257 scenes", 0x1019, Req(repeat(257, sceneS1)), "too many items in one request"},
        {"refreshing 257 groups", 0x2012, Req(repeat(257, groupRefresh)), "too many items in one request"},
        {"joining 257 scenes", 0x2019,
         Req(repeat(257, "<item oid=\"RT_SCENE.s1\"><resource>" + Signal("RT_SIGNAL.m1", "m1") + "</resource></item>")),
         "too many items in one request"},
        {"one scene joined by 1,025 members", 0x2019,
         Req("<item oid=\"RT_SCENE.s1\"><resource>" + members + "</resource></item>"), "too many records in one change"},
        {"one scene left by 1,025 members", 0x2020,
         Req("<item oid=\"RT_SCENE.s2\"><resource>" + members + "</resource></item>"), "too many records in one change"},
        {"refreshing 256 groups", 0x2012, Req(repeat(256, groupRefresh)), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Reply r = admin.Request(c.code, c.body, 30000);
        ASSERT_TRUE(r.status) << r.xml.substr(0, 400);
        if (c.text) {
            EXPECT_EQ(*r.status, Master(0x1012)) << r.xml.substr(0, 400);
            EXPECT_NE(r.xml.find(c.text), std::string::npos) << r.xml.substr(0, 400);
        } else {
            EXPECT_EQ(*r.status, Master(0)) << r.xml.substr(0, 400);
        }
    }
    // Nothing joined s1, and no scene was entered: the decoder's channels
    // of every scene still show.
    Reply s1 = admin.Request(0x2005, Req("<item type=\"RT_SCENE\" oid=\"RT_SCENE.s1\"/>"));
    ASSERT_TRUE(s1.status);
    EXPECT_EQ(s1.xml.find("RT_SIGNAL.m1"), std::string::npos) << s1.xml;
    const std::string all = DecoderDetail();
    EXPECT_NE(all.find("in-s2"), std::string::npos) << all;
    EXPECT_NE(all.find("in-k"), std::string::npos) << all;
}

} // namespace
