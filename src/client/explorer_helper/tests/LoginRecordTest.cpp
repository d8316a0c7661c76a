// The login record against the fake master: what a login's reply fills and
// what a logout or the next attempt clears.
#include "CoreOnFakeMaster.h"

#include <pugixml.hpp>

namespace {

using LoginRecord = CoreOnFakeMaster;

TEST_F(LoginRecord, TheLoginNumberOfTheReplyIsKeptUntilLogout)
{
    struct Case {
        const wchar_t *record;
        std::int32_t number;
    };
    const Case cases[] = {
        {L"<record><oid>RT_USER.u</oid><LoginNumber>2</LoginNumber></record>", 2},
        {L"<record><oid>RT_USER.u</oid></record>", 0},
        {L"<record><oid>RT_USER.u</oid><LoginNumber>x</LoginNumber></record>", 0},
    };
    for (const Case &c : cases) {
        Answer(fake::Reply(0, c.record));
        LOGIN_REPLY reply;
        ASSERT_EQ(Login2Server(L"user", L"pwd", L"test", &reply), 0u);
        LOGIN_INFO info;
        GetLoginInfo(&info);
        EXPECT_EQ(info.loginNumber, c.number) << pugi::as_utf8(c.record);
        EXPECT_EQ(info.userName, L"user");
    }
    // A refused attempt and a logout leave no number behind.
    Answer(fake::Reply(0, L"<record><LoginNumber>3</LoginNumber></record>"));
    LOGIN_REPLY reply;
    ASSERT_EQ(Login2Server(L"user", L"pwd", L"test", &reply), 0u);
    Answer(fake::Reply(0x2002));
    EXPECT_NE(Login2Server(L"user", L"bad", L"test", &reply), 0u);
    LOGIN_INFO info;
    GetLoginInfo(&info);
    EXPECT_EQ(info.loginNumber, 0);
    Answer(fake::Reply(0, L"<record><LoginNumber>3</LoginNumber></record>"));
    ASSERT_EQ(Login2Server(L"user", L"pwd", L"test", &reply), 0u);
    Answer(fake::Reply(0));
    LogoutServer(L"bye");
    GetLoginInfo(&info);
    EXPECT_EQ(info.loginNumber, 0);
    // The administrator's logout leaves no administrator behind.
    Answer(fake::Reply(0, L"<record><oid>RT_USER.admin</oid></record>"));
    ASSERT_EQ(Login2Server(L"admin", L"pwd", L"test", &reply), 0u);
    EXPECT_EQ(IsAdmin(), 1);
    Answer(fake::Reply(0));
    LogoutServer(L"bye");
    EXPECT_EQ(IsAdmin(), 0);
}

} // namespace
