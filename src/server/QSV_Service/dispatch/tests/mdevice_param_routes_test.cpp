// Window parameters of windows on no wall: 0x3012 and 0x3008 with an empty
// wall id reach the multi-device manager through the real QSV_Service (an
// id it does not hold answers its "no such window", not "not handled").
#include "master_client.h"

#include <gtest/gtest.h>

using namespace qsvtest;

namespace {

TEST(MDeviceParamRoutes, AnEmptyWallIdReachesTheMultiDeviceManager)
{
    MasterRun run;
    ASSERT_TRUE(run.Start()) << run.service.Output();
    MasterClient admin;
    ASSERT_TRUE(admin.Connect(run.port));
    ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));

    struct Case {
        const char *what;
        std::uint32_t code;
        std::string body;
    } cases[] = {
        {"get", 0x3012, "<request version=\"1\"><record wallid=\"\" handle=\"424242\"><param>"
                        "<item>AudioOutVolume</item></param></record></request>"},
        {"set", 0x3008, "<request version=\"1\"><record wallid=\"\" handle=\"424242\"><param>"
                        "<item oid=\"AudioOutVolume\" value=\"20\"/></param></record></request>"},
    };
    for (const auto &c : cases) {
        Reply r = admin.Request(c.code, c.body);
        ASSERT_TRUE(r.status) << c.what;
        EXPECT_EQ(*r.status, Master(0x3001)) << c.what << ": " << r.xml;
    }
}

} // namespace
