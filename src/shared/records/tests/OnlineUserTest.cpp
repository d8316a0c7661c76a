// Online-user records: defaults, the KVM flags from the User-Agent and the
// XML form clients receive.
#include <QSV_ResourceRecords/OnlineUser.h>
#include <QSV_ResourceRecords/ResourceXml.h>

#include <gtest/gtest.h>

TEST(OnlineUser, DefaultsFlagsAndXml)
{
    INNER_ONLINE_USER_RESOURCE user(0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(user.priority, -1);
    EXPECT_EQ(user.session, 0xFFFFFFFFFFFFFFFFull);
    struct Case {
        const wchar_t *agent;
        bool server;
        bool messages;
    } cases[] = {
        {L"x-kvmserver/1", true, false}, {L"STELK", true, false}, {L"Kvm-Msg", false, true}, {L"client", false, false}};
    for (const auto &c : cases) {
        user.SetUserAgent(c.agent);
        EXPECT_EQ(user.kvmServer, c.server);
        EXPECT_EQ(user.kvmMessages, c.messages);
    }
    pugi::xml_document doc;
    xml_write_online_user(doc.append_child("item"), INNER_ONLINE_USER_RESOURCE(1));
    EXPECT_EQ(
        SaveToUtf8(doc),
        R"(<item type="RT_NOTSUPPORTED" oid="" name="" Section="" order="-1" kvmID="0"><client/><time/><User-Agent/></item>)");
}
