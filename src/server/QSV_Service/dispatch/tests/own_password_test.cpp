// The own-password rule of the master, through real sockets against the real
// QSV_Service: a caller without "admin-users" may change his own account's
// password, and nothing else of it, when the record carries an "oldpassword"
// that verifies against the stored hash; the administrator's own record is
// checked the same way; another account's old password is never checked (the
// answer would tell whether a guess of it was right); the old password is
// never stored, answered, pushed or traced.
#include "master_client.h"
#include "request_docs.h"

#include <gtest/gtest.h>

using namespace qsvtest;

namespace {

using handlertest::Req;

// The operator's record as the master stores it (priority 1, repeated
// logins allowed, no options), with what the case changes.
std::string OperatorRecord(const std::string &inner, const std::string &priority = "1")
{
    return "<item type=\"RT_USER\" oid=\"RT_USER.operator\" name=\"operator\"><priority>" + priority +
           "</priority><allowrepeat>true</allowrepeat>" + inner + "</item>";
}

std::string Modify(const std::string &item)
{
    return Req("<item type=\"RT_USER\" detail=\"true\"><list>" + item + "</list></item>");
}

bool LogsIn(int port, const std::string &name, const std::string &password)
{
    MasterClient c;
    if (!c.Connect(port))
        return false;
    Reply r = c.Login(name, password);
    return r.status && *r.status == Master(0);
}

// Whether a login of `name` is pushed to the message connection (what came
// before it is passed over).
bool PushedLoginOf(MessageClient &messages, const std::string &name)
{
    while (std::optional<Reply> m = messages.ReadNext(5000))
        if (m->code == 0x10001u && m->xml.find(">" + name + "<") != std::string::npos)
            return true;
    return false;
}

class OwnPassword : public ::testing::Test {
protected:
    void SetUp() override
    {
        run.seedSql = SeedUserSql("operator", "Old-Pass-1", true) + "\n" + SeedUserSql("other", "Other-Pass", true);
        ASSERT_TRUE(run.Start("<item oid=\"DEBUG\" value=\"DEBUG_CONSOLE\"/>")) << run.service.Output();
    }
    Reply As(const std::string &name, const std::string &password, const std::string &body)
    {
        MasterClient c;
        EXPECT_TRUE(c.Connect(run.port));
        Reply login = c.Login(name, password);
        EXPECT_TRUE(login.status && *login.status == Master(0)) << name;
        return c.Request(0x2007, body, 5000);
    }
    MasterRun run;
};

} // namespace

TEST_F(OwnPassword, OnlyAVerifiedOldPasswordChangesTheOwnPasswordAndNothingElse)
{
    struct Case {
        const char *what;
        const char *caller, *callerPassword;
        std::string item;
        std::uint32_t status;
        // Who logs in with what afterwards.
        const char *account, *worksWith, *failsWith;
    };
    const Case cases[] = {
        {"the operator without the old password", "operator", "Old-Pass-1",
         OperatorRecord("<password>New-Pass-2</password>"), 0x1012, "operator", "Old-Pass-1", "New-Pass-2"},
        {"the operator with a wrong old password", "operator", "Old-Pass-1",
         OperatorRecord("<password>New-Pass-2</password><oldpassword>Wrong-Old-9</oldpassword>"), 0x1012, "operator",
         "Old-Pass-1", "New-Pass-2"},
        {"the operator changing his password and his level", "operator", "Old-Pass-1",
         OperatorRecord("<password>New-Pass-2</password><oldpassword>Old-Pass-1</oldpassword>", "0"), 0x1012,
         "operator", "Old-Pass-1", "New-Pass-2"},
        {"the operator changing another account's password with its old one", "operator", "Old-Pass-1",
         "<item type=\"RT_USER\" oid=\"RT_USER.other\" name=\"other\"><priority>1</priority><allowrepeat>true"
         "</allowrepeat><password>New-Pass-3</password><oldpassword>Other-Pass</oldpassword></item>",
         0x1012, "other", "Other-Pass", "New-Pass-3"},
        {"the administrator with a wrong old password of his own", "admin", kAdminPassword,
         "<item type=\"RT_USER\" oid=\"RT_USER.admin\" name=\"admin\"><priority>4294967295</priority><allowrepeat>"
         "true</allowrepeat><password>New-Admin-4</password><oldpassword>Wrong-Old-8</oldpassword></item>",
         0x1012, "admin", kAdminPassword, "New-Admin-4"},
        {"the administrator resetting another account without an old password", "admin", kAdminPassword,
         "<item type=\"RT_USER\" oid=\"RT_USER.other\" name=\"other\"><priority>1</priority><allowrepeat>true"
         "</allowrepeat><password>New-Pass-5</password></item>",
         0, "other", "New-Pass-5", "Other-Pass"},
        {"the operator with the right old password", "operator", "Old-Pass-1",
         OperatorRecord("<password>New-Pass-6</password><oldpassword>Old-Pass-1</oldpassword>"), 0, "operator",
         "New-Pass-6", "Old-Pass-1"},
        {"the administrator changing another account with a wrong old password of it", "admin", kAdminPassword,
         "<item type=\"RT_USER\" oid=\"RT_USER.other\" name=\"other\"><priority>1</priority><allowrepeat>true"
         "</allowrepeat><password>New-Pass-7</password><oldpassword>Wrong-Old-7</oldpassword></item>",
         0, "other", "New-Pass-7", "New-Pass-5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Reply r = As(c.caller, c.callerPassword, Modify(c.item));
        ASSERT_TRUE(r.status) << r.xml;
        EXPECT_EQ(*r.status, Master(c.status)) << r.xml;
        EXPECT_EQ(r.xml.find("oldpassword"), std::string::npos) << r.xml;
        EXPECT_TRUE(LogsIn(run.port, c.account, c.worksWith));
        EXPECT_FALSE(LogsIn(run.port, c.account, c.failsWith));
    }
}

TEST_F(OwnPassword, AGuessOfAnotherAccountsOldPasswordGetsTheSameAnswerRightOrWrong)
{
    const auto guess = [&](const char *old) {
        return As("operator", "Old-Pass-1",
                  Modify("<item type=\"RT_USER\" oid=\"RT_USER.other\" name=\"other\"><priority>1</priority>"
                         "<allowrepeat>true</allowrepeat><password>New-Pass-3</password><oldpassword>" +
                         std::string(old) + "</oldpassword></item>"));
    };
    const Reply right = guess("Other-Pass");
    const Reply wrong = guess("Not-It-1");
    ASSERT_TRUE(right.status && wrong.status);
    EXPECT_EQ(*right.status, Master(0x1012));
    EXPECT_EQ(*wrong.status, *right.status);
    const auto why = [](const std::string &xml) {
        const auto open = xml.find("<errorinfo>"), close = xml.find("</errorinfo>");
        return open == std::string::npos || close == std::string::npos ? std::string() : xml.substr(open, close - open);
    };
    EXPECT_EQ(why(wrong.xml), why(right.xml)) << wrong.xml;
    EXPECT_FALSE(why(right.xml).empty()) << right.xml;
    EXPECT_EQ(right.xml.find("old password"), std::string::npos) << right.xml;
    EXPECT_TRUE(LogsIn(run.port, "other", "Other-Pass"));
}

TEST_F(OwnPassword, TheOldPasswordIsNeverStoredAnsweredPushedOrTraced)
{
    MessageClient messages;
    ASSERT_TRUE(messages.Connect(run.port + 1));
    ASSERT_EQ(*messages.Login("admin", kAdminPassword).status, Master(0));
    Reply r = As("operator", "Old-Pass-1",
                 Modify(OperatorRecord("<password>Secret-New-7</password><oldpassword>Old-Pass-1</oldpassword>")));
    ASSERT_TRUE(r.status) << r.xml;
    EXPECT_EQ(*r.status, Master(0)) << r.xml;
    EXPECT_TRUE(LogsIn(run.port, "operator", "Secret-New-7"));
    for (const Reply &m : messages.ReadUntil(0, 1500)) {
        EXPECT_EQ(m.xml.find("Old-Pass-1"), std::string::npos) << m.xml;
        EXPECT_EQ(m.xml.find("oldpassword"), std::string::npos) << m.xml;
    }
    // The administrator's listing holds neither.
    MasterClient admin;
    ASSERT_TRUE(admin.Connect(run.port));
    ASSERT_EQ(*admin.Login("admin", kAdminPassword).status, Master(0));
    Reply listed = admin.Request(0x2004, Req("<item type=\"RT_USER\" detail=\"true\"/>"), 5000);
    EXPECT_NE(listed.xml.find("operator"), std::string::npos) << listed.xml;
    EXPECT_EQ(listed.xml.find("Old-Pass-1"), std::string::npos) << listed.xml;
    EXPECT_EQ(listed.xml.find("oldpassword"), std::string::npos) << listed.xml;
    // A short body is traced whole: the old password is masked there.
    admin.Request(0x2007, "<r><item><oldpassword>Secret-Old-8</oldpassword></item></r>", 5000);
    ASSERT_TRUE(run.service.WaitForOutput("COMMAND_MODIFY_RESOURCE", 5000)) << run.service.Output();
    EXPECT_EQ(run.service.Output().find("Secret-"), std::string::npos) << run.service.Output();
    EXPECT_EQ(run.service.Output().find("Old-Pass-1"), std::string::npos) << run.service.Output();
}

TEST_F(OwnPassword, TheChangingSessionStaysAndGetsItsAnswerTheAccountsOtherSessionsClose)
{
    // The operator's client on this host (a message and a command
    // connection) changes his password; another session of his ends.
    MessageClient ownMessages;
    ASSERT_TRUE(ownMessages.Connect(run.port + 1));
    ASSERT_EQ(*ownMessages.Login("operator", "Old-Pass-1").status, Master(0));
    MasterClient changing, other;
    ASSERT_TRUE(changing.Connect(run.port));
    ASSERT_EQ(*changing.Login("operator", "Old-Pass-1").status, Master(0));
    ASSERT_TRUE(other.Connect(run.port));
    ASSERT_EQ(*other.Login("operator", "Old-Pass-1").status, Master(0));
    ASSERT_EQ(*other.Request(0x1004).status, Master(0));

    Reply r = changing.Request(
        0x2007, Modify(OperatorRecord("<password>New-Pass-9</password><oldpassword>Old-Pass-1</oldpassword>")), 5000);
    ASSERT_TRUE(r.received) << "the answer reaches the session that asked";
    ASSERT_TRUE(r.status) << r.xml;
    EXPECT_EQ(*r.status, Master(0)) << r.xml;
    EXPECT_TRUE(other.WaitClosed(5000)) << "the account's other session ends";
    // The changing session is still logged in.
    Reply after = changing.Request(0x1004, {}, 5000);
    ASSERT_TRUE(after.status) << after.xml;
    EXPECT_EQ(*after.status, Master(0)) << after.xml;
    EXPECT_NE(after.xml.find("operator"), std::string::npos) << after.xml;

    // The administrator stores the record again without a password: the
    // stored hash is the one the session now holds, so nothing closes it.
    MasterClient admin;
    ASSERT_TRUE(admin.Connect(run.port));
    ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));
    Reply same = admin.Request(0x2007, Modify(OperatorRecord("")), 5000);
    ASSERT_TRUE(same.status) << same.xml;
    ASSERT_EQ(*same.status, Master(0)) << same.xml;
    after = changing.Request(0x1004, {}, 5000);
    ASSERT_TRUE(after.status) << "the session closed after a change that changed nothing";
    EXPECT_EQ(*after.status, Master(0)) << after.xml;

    // The client's message connection stayed through both changes: a later
    // login is pushed to it.
    EXPECT_TRUE(LogsIn(run.port, "other", "Other-Pass"));
    EXPECT_TRUE(PushedLoginOf(ownMessages, "other")) << "the message connection was closed";
    EXPECT_TRUE(LogsIn(run.port, "operator", "New-Pass-9"));
    EXPECT_FALSE(LogsIn(run.port, "operator", "Old-Pass-1"));
}
