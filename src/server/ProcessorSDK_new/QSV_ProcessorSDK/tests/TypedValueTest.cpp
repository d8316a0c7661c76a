// Typed value coding: golden bytes of each edge case and their decoding back.
#include "PS_TypedValue.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace psdk;
using namespace psdk::test;

namespace {

struct Golden {
    const char *element;  // the field element
    const wchar_t *value; // encoded value
    const char *bytes;    // expected bytes ("" nothing)
    const wchar_t *back;  // decoded from those bytes (null: not checked)
};

const Golden kGolden[] = {
    {R"(<param type="uint16">F</param>)", L"258", "01 02", L"258"},
    {R"(<param type="uint16" order="host">F</param>)", L"258", "02 01", L"258"},
    {R"(<param type="int8">F</param>)", L"-1", "FF", L"-1"},
    {R"(<param type="uint8">F</param>)", L"255", "FF", L"255"},
    {R"(<param type="int8">F</param>)", L"300", "2C", L"44"},
    {R"(<param type="uint16">F</param>)", L"-1", "FF FF", L"65535"},
    {R"(<param type="int32">F</param>)", L"0x80000000", "80 00 00 00", L"-2147483648"},
    {R"(<param type="uint32">F</param>)", L"0x1FFFFFFFF", "FF FF FF FF", L"4294967295"},
    {R"(<param type="uint32">F</param>)", L"8589934591", "FF FF FF FF", L"4294967295"},
    {R"(<param type="uint64">F</param>)", L"-1", "FF FF FF FF FF FF FF FF", L"18446744073709551615"},
    {R"(<param type="int64">F</param>)", L"-1", "FF FF FF FF FF FF FF FF", L"-1"},
    {R"(<param type="int64" order="host">F</param>)", L"4294967296", "00 00 00 00 01 00 00 00", L"4294967296"},
    {R"(<param type="string" len="8">F</param>)", L"ABC", "41 42 43 00 00 00 00 00", L"ABC"},
    {R"(<param type="string" len="2">F</param>)", L"ABC", "41 42", L"AB"},
    {R"(<param type="string" len="free">F</param>)", L"AB", "00 00 00 02 41 42", L"AB"},
    {R"(<param type="string" len="free" lentype="uint8">F</param>)", L"AB", "02 41 42", L"AB"},
    {R"(<param type="string" len="free" lentype="uint16" order="host">F</param>)", L"AB", "02 00 41 42", L"AB"},
    {R"(<param type="string" len="sendhost">F</param>)", L"AB", "", L""},
    {R"(<param type="string" len="2" codepage="UTF8">F</param>)", L"\u00E9", "C3 A9", L"\u00E9"},
    {R"(<param type="UUID">F</param>)", L"null", "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
     L"00000000-0000-0000-0000-000000000000"},
    {R"(<param type="UUID">F</param>)", L"00112233-4455-6677-8899-AABBCCDDEEFF",
     "33 22 11 00 55 44 77 66 88 99 AA BB CC DD EE FF", L"00112233-4455-6677-8899-aabbccddeeff"},
    {R"(<param type="float">F</param>)", L"1.5", "00 00 C0 3F", L"1.500000"},
    {R"(<param type="float" order="net" format="%.1f">F</param>)", L"1.5", "00 00 C0 3F", L"1.5"},
    {R"(<param type="uint8" UIOption="0=Off;1=On">F</param>)", L"On", "01", L"1"},
    {R"(<param type="uint8" UIOption="0=Off;1=On">F</param>)", L"Maybe", "00", L"0"},
    {R"(<param type="uint16" format="%04x">F</param>)", L"255", "00 FF", L"00ff"},
    {R"(<param type="int64" format="%d">F</param>)", L"4294967297", "00 00 00 01 00 00 00 01", L"1"},
    {R"(<param type="int64" format="%lld">F</param>)", L"4294967297", "00 00 00 01 00 00 00 01", L"4294967297"},
    // A description's format other than one numeric conversion falls back to the default.
    {R"(<param type="int32" format="%s%n">F</param>)", L"5", "00 00 00 05", L"5"},
    {R"(<param type="int32" format="%d%d">F</param>)", L"5", "00 00 00 05", L"5"},
    {R"(<param type="int32" format="%999999d">F</param>)", L"5", "00 00 00 05", L"5"},
};

} // namespace

TEST(TypedValue, GoldenBytesAndDecodingBack)
{
    for (const auto &g : kGolden) {
        SCOPED_TRACE(g.element);
        Element el(g.element);
        Packet packet;
        ASSERT_EQ(EncodeTypedValue(el.Node(), g.value, packet), 1);
        EXPECT_EQ(Hex(packet), g.bytes);
        if (!g.back)
            continue;
        const std::uint8_t *cursor = packet.data();
        long long remaining = static_cast<long long>(packet.size());
        std::wstring value;
        ASSERT_EQ(DecodeTypedValue(el.Node(), value, cursor, remaining), 1);
        EXPECT_EQ(value, g.back);
        EXPECT_EQ(remaining, 0);
    }
}

TEST(TypedValue, UtfSixteenStringsAndSendhostTakeTheRestOfThePacket)
{
    Element el(R"(<param type="string" len="sendhost" strType="utf16">F</param>)");
    const auto bytes = Bytes("41 00 E9 00 42"); // odd last byte dropped
    const std::uint8_t *cursor = bytes.data();
    long long remaining = static_cast<long long>(bytes.size());
    std::wstring value;
    ASSERT_EQ(DecodeTypedValue(el.Node(), value, cursor, remaining), 1);
    EXPECT_EQ(value, L"A\u00E9");
    EXPECT_EQ(remaining, 0);
}

TEST(TypedValue, FailuresAndShortInput)
{
    Packet packet;
    Element unknown(R"(<param type="int24">F</param>)");
    EXPECT_EQ(EncodeTypedValue(unknown.Node(), L"1", packet), -1);
    EXPECT_TRUE(packet.empty());
    Element uuid(R"(<param type="UUID">F</param>)");
    EXPECT_EQ(EncodeTypedValue(uuid.Node(), L"{00112233-4455-6677-8899-AABBCCDDEEFF}", packet), -1);
    EXPECT_EQ(EncodeTypedValue(uuid.Node(), L"NULL", packet), -1);
    std::uint8_t nil[16];
    EXPECT_FALSE(ParseUuidText(L"NULL", nil));
    EXPECT_TRUE(ParseUuidText(L"0", nil));

    const auto two = Bytes("05 01");
    struct Case {
        const char *element;
        int want;
        long long left; // remaining count afterwards
    } cases[] = {
        {R"(<param type="int32">F</param>)", 0, 2},
        {R"(<param type="int24">F</param>)", -1, 2},
        {R"(<param type="string" len="free">F</param>)", 0, 2},                  // prefix wider than the bytes
        {R"(<param type="string" len="free" lentype="uint8">F</param>)", 0, 1},  // prefix consumed, body short
        {R"(<param type="string" len="free" lentype="uint16">F</param>)", 0, 0}, // announces 1281 bytes, none left
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.element);
        Element el(c.element);
        const std::uint8_t *cursor = two.data();
        long long remaining = 2;
        std::wstring value;
        EXPECT_EQ(DecodeTypedValue(el.Node(), value, cursor, remaining), c.want);
        EXPECT_EQ(remaining, c.left);
    }
}

TEST(TypedValue, EncodeErrReplacesTheResult)
{
    Packet packet;
    Element zero(R"(<param type="uint8" encode_err="0">F</param>)");
    EXPECT_EQ(EncodeTypedValue(zero.Node(), L"1", packet), 0);
    Element minus(R"(<param type="uint8" encode_err="-1">F</param>)");
    EXPECT_EQ(EncodeTypedValue(minus.Node(), L"2", packet), -1);
    EXPECT_EQ(Hex(packet), "01 02");
}

TEST(TypedValue, CalcExpressions)
{
    struct Case {
        const wchar_t *expr, *type, *format, *value, *want;
    } cases[] = {
        {L"value*2+1", L"uint8", L"", L"3", L"7"},
        {L"value/10", L"float", L"%.1f", L"25", L"2.5"},
        {L"(value>>8)&0xFF", L"int32", L"", L"4660", L"18"},
        {L"value/0", L"int32", L"", L"7", L"7"},
        {L"(value+1)*2", L"int32", L"", L"7", L"16"},
        {L"value>5&&value<9", L"int32", L"", L"7", L"1"},
        {L"value/2", L"float", L"", L"7", L"3.500000"},
        {L"value%0.5", L"float", L"", L"7", L"7.000000"},
        {L"value+1", L"", L"", L"7", L""}, // no integer calctype: no text
    };
    for (const auto &c : cases) {
        std::wstring value = c.value;
        EvaluateCalc(c.expr, c.type, c.format, value);
        EXPECT_EQ(value, c.want) << std::string(c.expr, c.expr + std::wcslen(c.expr));
    }
}
