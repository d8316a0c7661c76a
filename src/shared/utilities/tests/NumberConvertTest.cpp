// Tests of number/text conversions: exact extremes, saturation on overflow, the
// value left behind on bad text, hexadecimal prefixes and signs.
#include <QCL_CommonHelper/NumberConvert.h>

#include <gtest/gtest.h>

#include <limits>

using namespace shared;

TEST(NumberConvertTest, IntegersToText)
{
    EXPECT_EQ(IntToString(std::numeric_limits<int>::min()), "-2147483648");
    EXPECT_EQ(IntToString16(std::numeric_limits<int>::min()), L"-2147483648");
    EXPECT_EQ(Int64ToString(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(Uint64ToString(0), "0");
    EXPECT_EQ(Uint64ToString16(std::numeric_limits<uint64_t>::max()), L"18446744073709551615");
    EXPECT_EQ(UintToString(4294967295u), "4294967295");
    EXPECT_EQ(DoubleToString(1.5), "1.500000");
    EXPECT_EQ(DoubleToString(1e60).size(), 63u);
}

// Every integer type writes as std::to_wstring writes it, at its extremes.
TEST(NumberConvertTest, DecimalText16WritesAsToWstring)
{
    auto same = [](auto value) { EXPECT_EQ(DecimalText16(value), std::to_wstring(value)) << std::to_wstring(value); };
    auto extremes = [&](auto zero) {
        using T = decltype(zero);
        same(std::numeric_limits<T>::min());
        same(std::numeric_limits<T>::max());
        same(T(0));
        same(T(7));
    };
    extremes(int8_t{});
    extremes(uint8_t{});
    extremes(int16_t{});
    extremes(uint16_t{});
    extremes(int32_t{});
    extremes(uint32_t{});
    extremes(int64_t{});
    extremes(uint64_t{});
    extremes(long{});
    extremes(size_t{});
    extremes(wchar_t{});
    extremes(char{});
    same(true);
    same(false);
    same(-1);
}

TEST(NumberConvertTest, StringToIntTable)
{
    struct Case {
        const char *text;
        int value;
        bool ok;
    } cases[] = {
        {"123", 123, true},
        {" 123", 123, false},
        {"12a", 12, false},
        {"", 0, false},
        {"   ", 0, false},
        {"+", 0, false},
        {"-", 0, false},
        {"+7", 7, true},
        {"-0", 0, true},
        {"2147483647", 2147483647, true},
        {"2147483648", 2147483647, false},
        {"99999999999", 2147483647, false},
        {"-2147483648", std::numeric_limits<int>::min(), true},
        {"-2147483649", std::numeric_limits<int>::min(), false},
        {"1 ", 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        int v = -77;
        EXPECT_EQ(StringToInt(std::string(c.text), &v), c.ok);
        EXPECT_EQ(v, c.value);
        int w = -77;
        EXPECT_EQ(StringToInt(std::wstring(c.text, c.text + std::char_traits<char>::length(c.text)), &w), c.ok);
        EXPECT_EQ(w, c.value);
    }
}

TEST(NumberConvertTest, UnsignedAnd64BitSaturate)
{
    unsigned u = 1;
    EXPECT_TRUE(StringToUint(std::string("4294967295"), &u));
    EXPECT_EQ(u, 4294967295u);
    EXPECT_FALSE(StringToUint(std::string("4294967296"), &u));
    EXPECT_EQ(u, 4294967295u);
    EXPECT_TRUE(StringToUint(std::wstring(L"-0"), &u));
    EXPECT_EQ(u, 0u);
    u = 9;
    EXPECT_FALSE(StringToUint(std::string("-5"), &u));
    EXPECT_EQ(u, 0u);

    uint64_t u64 = 0;
    EXPECT_FALSE(StringToUint64(std::string("18446744073709551616"), &u64));
    EXPECT_EQ(u64, std::numeric_limits<uint64_t>::max());
    int64_t i64 = 0;
    EXPECT_TRUE(StringToInt64(std::string("-9223372036854775808"), &i64));
    EXPECT_EQ(i64, std::numeric_limits<int64_t>::min());
    EXPECT_FALSE(StringToInt64(std::wstring(L"9223372036854775808"), &i64));
    EXPECT_EQ(i64, std::numeric_limits<int64_t>::max());
}

TEST(NumberConvertTest, HexStringToIntTable)
{
    struct Case {
        const char *text;
        int value;
        bool ok;
    } cases[] = {
        {"ff", 255, true},
        {"0xFF", 255, true},
        {"0X1a", 26, true},
        {"0x", 0, false},
        {"FFFFFFFF", -1, true},
        {"100000000", -1, false},
        {"800000000", -1, false},
        {"-80000000", std::numeric_limits<int>::min(), true},
        {"-80000001", std::numeric_limits<int>::min(), false},
        {"12g", 0x12, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        int v = 5;
        EXPECT_EQ(HexStringToInt(c.text, &v), c.ok);
        EXPECT_EQ(v, c.value);
    }
}

TEST(NumberConvertTest, Doubles)
{
    double d = 0;
    EXPECT_TRUE(StringToDouble(std::string(" 2.5xyz"), &d));
    EXPECT_DOUBLE_EQ(d, 2.5);
    EXPECT_FALSE(StringToDouble(std::string("abc"), &d));
    EXPECT_FALSE(StringToDouble(std::string(""), &d));
    EXPECT_TRUE(StringToDouble(std::wstring(L"-1e3"), &d));
    EXPECT_DOUBLE_EQ(d, -1000.0);
    EXPECT_FALSE(StringToDouble(std::string("1"), nullptr));
}
