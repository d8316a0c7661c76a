// The value rules and list patterns every codec is built from.
#include "CodecTestUtil.h"

#include <QCL_CommonHelper/StringUtil.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ServiceCodecs/CodecCore.h>
#include <QSV_ServiceCodecs/ResourceRequests.h>

#include <gtest/gtest.h>

#include <list>

namespace svc {
namespace {
using namespace svctest;

struct NumberCase {
    const char *text;
    uint32_t u32;
    int32_t i32;
    uint16_t u16;
    uint8_t u8;
};

TEST(CodecValueRules, NumbersFollowThePinnedConversions)
{
    const NumberCase cases[] = {
        {"42", 42, 42, 42, 42},
        {"  7", 7, 7, 7, 7},
        {"0x10", 16, 16, 16, 16},
        {"0X1a", 26, 26, 26, 26},
        {"-5", 0, -5, 0, 0}, // a minus in an unsigned field gives 0
        {"abc", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},
        {"12abc", 12, 12, 12, 12},
        {"300", 300, 300, 300, 44}, // narrow fields keep their low bits
        {"70000", 70000, 70000, 4464, 112},
        {"65537", 65537, 65537, 1, 1},
        {"99999999999", 4294967295u, 2147483647, 65535, 255},
        {"-99999999999", 0, -2147483647 - 1, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NarrowNumber<uint32_t>(c.text), c.u32);
        EXPECT_EQ(NarrowNumber<int32_t>(c.text), c.i32);
        EXPECT_EQ(NarrowNumber<uint16_t>(c.text), c.u16);
        EXPECT_EQ(NarrowNumber<uint8_t>(c.text), c.u8);
    }
    EXPECT_EQ(NarrowNumber<uint64_t>("18446744073709551615"), 18446744073709551615ull);
    EXPECT_EQ(NarrowNumber<uint64_t>("-1"), 0u);
}

TEST(CodecValueRules, FlagsDifferBetweenStr2BoolAndReadBool)
{
    Node root = LoadRequest(L"<request version=\"1\"><record a=\"TRUE\" b=\"1\" c=\"false\" e=\"\">"
                            L"<x>1</x><y>TRUE</y><z>no</z><w/></record></request>");
    Node record = root.child(L"record");
    EXPECT_TRUE(AttrStr2Bool(record, L"a"));
    EXPECT_FALSE(AttrStr2Bool(record, L"b")); // "1" through Str2Bool is false
    EXPECT_FALSE(AttrStr2Bool(record, L"missing"));

    bool flag = true;
    ReadAttrFlag(record, L"b", flag);
    EXPECT_FALSE(flag);
    flag = true;
    ReadAttrFlag(record, L"e", flag); // empty: unchanged
    EXPECT_TRUE(flag);
    ReadAttrFlag(record, L"missing", flag);
    EXPECT_TRUE(flag);
    ReadAttrFlag(record, L"a", flag = false);
    EXPECT_TRUE(flag);

    bool x = false, y = false, z = true, w = true, m = true;
    ReadChildBool(record, L"x", x); // "1" through read_bool is true
    ReadChildBool(record, L"y", y);
    ReadChildBool(record, L"z", z);
    ReadChildBool(record, L"w", w); // no text: unchanged
    ReadChildBool(record, L"m", m);
    EXPECT_TRUE(x);
    EXPECT_TRUE(y);
    EXPECT_FALSE(z);
    EXPECT_TRUE(w);
    EXPECT_TRUE(m);
    EXPECT_FALSE(ChildStr2Bool(record, L"x"));
}

// Flags and type names are read from the attribute's text as AttrText gives
// it, whatever its length and characters: a text past the short ASCII
// values, or with a character beyond ASCII, is the whole text.
TEST(CodecValueRules, FlagsAndTypeNamesReadTheWholeAttributeText)
{
    struct Case {
        const char *what;
        std::wstring value;
        bool flag;
        int type;
    };
    const std::wstring longName = L"RT_SIGNAL" + std::wstring(80, L'x');
    const Case cases[] = {
        {"type name", L"RT_SIGNAL", false, RT_SIGNAL},
        {"flag", L"true", true, 0},
        {"flag in capitals", L"TRUE", true, 0},
        {"empty", L"", false, 0},
        {"long text", longName, false, Str2ResourceType(longName.c_str())},
        {"flag with a character beyond ASCII", L"true\u4E2D", false, 0},
        {"type name with a character beyond ASCII", L"RT_SIGNAL\u00E9", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Node root = LoadRequest(L"<request><record v=\"" + c.value + L"\"/></request>");
        Node record = root.child(L"record");
        EXPECT_EQ(AttrStr2Bool(record, L"v"), c.flag);
        EXPECT_EQ(AttrResourceType(record, L"v"), c.type);
        EXPECT_EQ(AttrStr2Bool(record, L"v"), Str2Bool(AttrText(record, L"v").c_str()));
        EXPECT_EQ(AttrResourceType(record, L"v"), Str2ResourceType(AttrText(record, L"v").c_str()));
    }
}

TEST(CodecValueRules, MissingTextLeavesTargetsAndMissingAttributeIsEmpty)
{
    Node root = LoadRequest(L"<request><record n=\"5\"><t/><u>text</u></record></request>");
    Node record = root.child(L"record");
    std::wstring t = L"kept";
    ReadText(record, L"t", t);
    EXPECT_EQ(t, L"kept");
    ReadText(record, L"missing", t);
    EXPECT_EQ(t, L"kept");
    ReadText(record, L"u", t);
    EXPECT_EQ(t, L"text");
    EXPECT_EQ(AttrText(record, L"none"), L"");
    uint32_t n = 9;
    ReadAttrNum(record, L"none", n);
    EXPECT_EQ(n, 9u);
    ReadAttrNum(record, L"n", n);
    EXPECT_EQ(n, 5u);
}

// Item lists are sized from "item" children only.
TEST(CodecItemLists, StrayChildrenAreSkippedNotTurnedIntoEntries)
{
    struct Case {
        const wchar_t *body;
        std::list<std::wstring> expected;
    };
    const Case cases[] = {
        {L"<record/>", {}},
        {L"<record><item>a</item><item>b</item><item>c</item></record>", {L"a", L"b", L"c"}},
        {L"<record><other>x</other><item>a</item><item>b</item></record>", {L"a", L"b"}},
        {L"<record><item>a</item>text<other/><item/></record>", {L"a", L""}},
        {L"<record><other/></record>", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(shared::UTF16ToUTF8(c.body)));
        Node root = LoadRequest(std::wstring(L"<request>") + c.body + L"</request>");
        Node record = root.child(L"record");
        std::list<std::wstring> list;
        xml_read_string_list(record, list);
        EXPECT_EQ(list, c.expected);
    }
}

TEST(CodecItemLists, WriterKeepsOrderAndLeavesEmptyElement)
{
    Node response = NewResponse();
    Node record = response.child(L"record");
    const std::list<int> none;
    WriteItemList(record, L"empty", none, [](Node &, int) {});
    const std::list<int> values{3, 1, 2};
    WriteItemList(record, L"values", values, [](Node &item, int v) { SetOwnText(item, std::to_wstring(v)); });
    WriteItemList(record, L"values", std::list<int>{9},
                  [](Node &item, int v) { SetOwnText(item, std::to_wstring(v)); });
    pugi::xml_document doc;
    pugi::xml_node r = Reparse(response, doc);
    EXPECT_EQ(ChildNames(r), "empty,values"); // the same name is written into one element
    EXPECT_FALSE(r.child("empty").first_child());
    std::string order;
    for (pugi::xml_node i = r.child("values").child("item"); i; i = i.next_sibling("item"))
        order += i.text().get();
    EXPECT_EQ(order, "3129");
}

TEST(CodecEmbeddedXml, ElementsAreCopiedAndTextStaysText)
{
    struct Case {
        std::wstring xml;
        const char *firstChild; // null: text only
        const wchar_t *text;
    };
    const Case cases[] = {
        {L"<ui kind=\"a\"><field id=\"1\"/></ui>", "ui", L""},
        {L"<a/><b/>", "a", L""},
        {L"plain text", nullptr, L"plain text"},
        {L"", nullptr, L""},
        {L"<broken>", nullptr, L"<broken>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(shared::UTF16ToUTF8(c.xml));
        Node response = NewResponse();
        Node record = response.child(L"record");
        WriteEmbeddedXml(record, L"xml", c.xml);
        pugi::xml_document doc;
        pugi::xml_node x = Reparse(response, doc).child("xml");
        ASSERT_TRUE(x);
        if (c.firstChild) {
            ASSERT_TRUE(x.first_child());
            EXPECT_STREQ(x.first_child().name(), c.firstChild);
        } else {
            EXPECT_EQ(shared::UTF8ToUTF16(x.text().get()), c.text);
            EXPECT_FALSE(x.first_element_by_path("*"));
        }
    }
    // Attributes and children survive the copy.
    Node response = NewResponse();
    Node record = response.child(L"record");
    WriteEmbeddedXml(record, L"xml", L"<ui kind=\"a\"><field id=\"1\"/></ui>");
    pugi::xml_document doc;
    pugi::xml_node ui = Reparse(response, doc).child("xml").child("ui");
    EXPECT_STREQ(ui.attribute("kind").value(), "a");
    EXPECT_STREQ(ui.child("field").attribute("id").value(), "1");
}

TEST(CodecText, ChineseNamesSurviveTheUtf16Wire)
{
    const std::wstring name = L"\u5927\u5c4f\u5e55\u4e00\u53f7\U0001F600";
    Node response = NewResponse();
    Node record = response.child(L"record");
    WriteAttrText(record, L"name", name);
    WriteText(record, L"caption", name);
    pugi::xml_document doc;
    pugi::xml_node r = Reparse(response, doc);
    EXPECT_EQ(Attr(r, "name"), name);
    EXPECT_EQ(Text(r, "caption"), name);

    Node req = LoadRequest(L"<request><record name=\"" + name + L"\"><item>" + name + L"</item></record></request>");
    Node rec = req.child(L"record");
    EXPECT_EQ(AttrText(rec, L"name"), name);
    std::list<std::wstring> list;
    xml_read_string_list(rec, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front(), name);
}

} // namespace
} // namespace svc
