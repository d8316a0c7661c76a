// End-to-end tests of the request dispatcher and its session handlers over
// real sockets against the real QSV_Service: the login gate, unregistered
// codes, the empty-body rows, the version query, failed logins and bodies
// that do not parse.
#include "master_client.h"

#include <gtest/gtest.h>

using namespace qsvtest;

namespace {

class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(run.Start()) << run.service.Output(); }
    MasterRun run;
};

} // namespace

TEST_F(Dispatcher, GateAnswersBeforeLogin)
{
    MasterClient c;
    ASSERT_TRUE(c.Connect(run.port));
    struct Case {
        std::uint32_t code;
        std::uint64_t status;
    } cases[] = {
        {0x2004, 281479271682065ull}, // registered, needs a login
        {0x2006, Master(0x1011)},     // a change: refused, handler not run
        {0x1007, Master(0x1011)},     // empty-body row, still behind the gate
        {0x1003, Master(0x1011)},     // logout without login
        {0x7FFF, 281479271682053ull}, // not registered
        {0x8005, Master(0x1005)},     // a named code the master does not serve
        {0x9010FFFF, Master(0x1005)}, // peer codes: no peer role configured
        {0xB001, Master(0x1005)},
    };
    for (const auto &k : cases) {
        Reply r = c.Request(k.code, "<request version=\"1\"><record/></request>");
        ASSERT_TRUE(r.received) << std::hex << k.code;
        EXPECT_EQ(r.code, k.code);
        ASSERT_TRUE(r.status) << r.xml;
        EXPECT_EQ(*r.status, k.status) << std::hex << k.code << " " << r.xml;
    }
    // The version query runs without a login: no message port, no user id.
    Reply v = c.Request(0x1001);
    ASSERT_TRUE(v.status);
    EXPECT_EQ(*v.status, Master(0));
    EXPECT_EQ(ElementText(v.xml, "MasterMsgPort"), std::optional<std::string>("0"));
    EXPECT_EQ(ElementText(v.xml, "ProductName"), std::optional<std::string>("PLEXA"));
    EXPECT_FALSE(ElementText(v.xml, "oid").value_or("").size());
    EXPECT_TRUE(ElementText(v.xml, "start"));
    EXPECT_TRUE(ElementText(v.xml, "end"));
}

TEST_F(Dispatcher, FailedLoginsKeepTheirAnswersAndLeaveTheSessionAnonymous)
{
    MasterClient c;
    ASSERT_TRUE(c.Connect(run.port));
    struct Case {
        const char *name;
        const char *body;
        std::uint64_t status;
    } cases[] = {
        {"unknown user", "<request version=\"1\"><name>nobody</name><pwd>x</pwd></request>", Master(0x2000)},
        {"body that does not parse", "<request><name>admin</na", Master(0x2000)},
        {"empty body", "", Master(0x2000)},
    };
    for (const auto &k : cases) {
        Reply r = c.Request(0x1002, k.body);
        ASSERT_TRUE(r.status) << k.name << ": " << r.xml;
        EXPECT_EQ(*r.status, k.status) << k.name;
        // The answer still carries the version record, never a password.
        EXPECT_TRUE(ElementText(r.xml, "version")) << k.name;
        EXPECT_EQ(r.xml.find("pwd"), std::string::npos);
        Reply after = c.Request(0x2004, "<request version=\"1\"><record/></request>");
        ASSERT_TRUE(after.status) << k.name;
        EXPECT_EQ(*after.status, Master(0x1011)) << k.name;
    }
    // The session and the service are still up.
    Reply v = c.Request(0x1001);
    ASSERT_TRUE(v.status);
    EXPECT_EQ(*v.status, Master(0));
}
