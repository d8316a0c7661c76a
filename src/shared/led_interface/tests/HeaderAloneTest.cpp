// The boundary header compiles on its own and its result helpers split a
// result into module and status.
#include <QSV_LedInterface/SendingBoxApi.h>

#include <gtest/gtest.h>

TEST(LedInterface, ResultsCarryModuleAndStatus)
{
    EXPECT_EQ(ledsdk::Result(26), 0xA00010000001Aull);
    EXPECT_EQ(ledsdk::Result(5, 0xA0005) >> 32, 0xA0005u);
    EXPECT_EQ(ledsdk::StatusOf(ledsdk::Result(0x1009, 0xA0002)), 0x1009u);
    LED_TYPE_INFO a, b;
    b.controlextraUSB = true;
    EXPECT_NE(a, b);
    LED_DEVICE_INFO info;
    info.recvcardId = ~0ull; // 64 bits wide
    EXPECT_EQ(info.recvcardId, 18446744073709551615ull);
}
