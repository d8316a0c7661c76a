// Tests of the serial line mode parser: the texts the system writes, either
// parity case, every field's bounds, and what it refuses.
#include <QCL_CommonHelper/SerialLine.h>

#include <gtest/gtest.h>

using namespace shared;

TEST(SerialLineTest, AcceptedModes)
{
    struct Case {
        const char *text;
        SerialLineMode mode;
    } cases[] = {
        {"1048576,n,8,1", {1048576, SerialParity::None, 8, 10}},
        {"115200,n,8,1", {115200, SerialParity::None, 8, 10}},
        {"9600,N,8,1", {9600, SerialParity::None, 8, 10}},
        {"115200,E,7,2", {115200, SerialParity::Even, 7, 20}},
        {"4800,o,5,1.5", {4800, SerialParity::Odd, 5, 15}},
        {"19200,M,6,1", {19200, SerialParity::Mark, 6, 10}},
        {"19200,s,8,2", {19200, SerialParity::Space, 8, 20}},
        {" 9600 , n , 8 , 1 ", {9600, SerialParity::None, 8, 10}},
    };
    for (const auto &c : cases) {
        const auto mode = ParseSerialLineMode(c.text);
        ASSERT_TRUE(mode.has_value()) << c.text;
        EXPECT_EQ(*mode, c.mode) << c.text;
    }
}

TEST(SerialLineTest, RefusedModes)
{
    for (const char *text : {"", "9600", "9600,n,8", "9600,n,8,1,1", "0,n,8,1", "-9600,n,8,1", "96x0,n,8,1",
                             "9600,x,8,1", "9600,nn,8,1", "9600,n,4,1", "9600,n,9,1", "9600,n,08,1", "9600,n,8,3",
                             "9600,n,8,1.0", "9600,n,8,", "99999999999,n,8,1", "9600;n;8;1"})
        EXPECT_FALSE(ParseSerialLineMode(text).has_value()) << text;
}
