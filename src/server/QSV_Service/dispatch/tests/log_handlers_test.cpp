// End-to-end tests of the warning, event and user-log handlers against the
// real QSV_Service: paging defaults, the answered total, who sees and who
// may delete which rows, and a store that cannot answer.
#include "master_client.h"
#include "request_docs.h"

#include <plexa_sqlite/CppSQLite3.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace qsvtest;

namespace {

using handlertest::Req;

class LogHandlers : public ::testing::Test {
protected:
    void Start()
    {
        run.seedSql = SeedUserSql("operator", "pw-operator", true);
        ASSERT_TRUE(run.Start()) << run.service.Output();
        ASSERT_TRUE(admin.Connect(run.port));
        ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));
        ASSERT_TRUE(op.Connect(run.port));
        ASSERT_EQ(*op.Login("operator", "pw-operator").status, Master(0));
    }
    MasterRun run;
    MasterClient admin, op;
};

} // namespace

TEST_F(LogHandlers, QueriesPageAndShowOthersOnlyTheirOwnRows)
{
    Start();
    // Failed requests are always logged: one of each user.
    admin.Request(0x3001, Req("<item oid=\"RT_WALL.none\"/>"));
    op.Request(0x2008, Req("<item type=\"RT_USER\" oid=\"RT_USER.admin\"/>"));

    Reply mine = op.Request(0x5004, Req("<user></user>"));
    ASSERT_TRUE(mine.status) << mine.xml;
    EXPECT_EQ(*mine.status, Master(0)) << mine.xml;
    EXPECT_NE(mine.xml.find("operator"), std::string::npos) << mine.xml;
    EXPECT_EQ(mine.xml.find("RT_USER.admin\""), std::string::npos) << mine.xml;
    EXPECT_EQ(ElementText(mine.xml, "maxcount"), std::optional<std::string>("100")) << mine.xml;

    Reply all = admin.Request(0x5004, Req(""));
    ASSERT_TRUE(all.status);
    EXPECT_EQ(*all.status, Master(0)) << all.xml;
    EXPECT_NE(all.xml.find("operator"), std::string::npos) << all.xml;
    EXPECT_NE(all.xml.find("admin"), std::string::npos) << all.xml;

    struct Case {
        std::uint32_t code;
        std::string body;
        const char *maxcount, *totalcount;
    } cases[] = {
        {0x5001, Req(""), "20", nullptr},
        {0x5002, Req(""), "20", nullptr},
        {0x5001, Req("<totalcount>57</totalcount><maxcount>0</maxcount>"), "0", "57"},
        {0x5002, Req("<totalcount>57</totalcount>"), "20", "57"},
        {0x5004, Req("<totalcount>57</totalcount>"), "100", "57"},
    };
    for (const auto &k : cases) {
        Reply r = op.Request(k.code, k.body);
        ASSERT_TRUE(r.status) << std::hex << k.code;
        EXPECT_EQ(*r.status, Master(0)) << std::hex << k.code << r.xml;
        EXPECT_EQ(ElementText(r.xml, "maxcount"), std::optional<std::string>(k.maxcount)) << r.xml;
        if (k.totalcount) {
            EXPECT_EQ(ElementText(r.xml, "totalcount"), std::optional<std::string>(k.totalcount)) << r.xml;
        }
    }
}

TEST_F(LogHandlers, OnlyTheAdministratorDeletes)
{
    Start();
    op.Request(0x2008, Req("<item type=\"RT_USER\" oid=\"RT_USER.admin\"/>"));
    for (std::uint32_t code : {0x5003u, 0x5005u, 0x5007u}) {
        Reply refused = op.Request(code, Req(""));
        ASSERT_TRUE(refused.status);
        EXPECT_EQ(*refused.status, Master(0x1012)) << std::hex << code;
    }
    Reply still = admin.Request(0x5004, Req("<user>RT_USER.operator</user>"));
    EXPECT_NE(still.xml.find("operator"), std::string::npos) << still.xml;
    for (std::uint32_t code : {0x5003u, 0x5007u}) {
        Reply done = admin.Request(code, Req(""));
        ASSERT_TRUE(done.status);
        EXPECT_EQ(*done.status, Master(0)) << std::hex << code;
    }
    Reply del = admin.Request(0x5005, Req("<user>RT_USER.operator</user>"));
    ASSERT_TRUE(del.status);
    EXPECT_EQ(*del.status, Master(0));
    Reply after = admin.Request(0x5004, Req("<user>RT_USER.operator</user>"));
    EXPECT_EQ(after.xml.find("operator"), std::string::npos) << after.xml;
}

TEST_F(LogHandlers, AStoreThatCannotAnswerIsAnError)
{
    Start();
    // The user-log table is dropped under the running store, by another
    // connection (the store keeps a write-ahead log: a file overwritten
    // behind its back would still be read from its cached pages).
    {
        CppSQLite3DB other;
        other.open((run.dir.path() / "userlog.sql").string().c_str());
        other.execDML("DROP TABLE userLogTable");
    }
    for (std::uint32_t code : {0x5004u, 0x5005u}) {
        Reply r = admin.Request(code, Req(""));
        ASSERT_TRUE(r.status) << std::hex << code;
        EXPECT_NE(*r.status, Master(0)) << std::hex << code << " " << r.xml;
    }
    // The session and the service stay up.
    Reply v = admin.Request(0x1001);
    ASSERT_TRUE(v.status);
    EXPECT_EQ(*v.status, Master(0));
}
