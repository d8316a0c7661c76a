// The XML node wrapper: the fixed rules for missing elements, texts and numbers.
#include <QSV_Wire/XmlProtocolNode.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace wire;

namespace {

xmlprotocol_node Load(const std::u16string &text)
{
    xmlprotocol_node n;
    n.load(text.data(), text.size() * 2);
    return n;
}

std::wstring Saved(const xmlprotocol_node &n)
{
    std::wstring s;
    n.save_to_string(s);
    return s;
}

} // namespace

TEST(XmlProtocolNode, CreateRootSavesRawWithVersion)
{
    xmlprotocol_node n;
    n.create_root(L"VResource");
    EXPECT_EQ(n.version(), 1u);
    EXPECT_EQ(Saved(n), L"<VResource version=\"1\"/>");
    std::u16string u;
    n.save_to_u16string(u);
    EXPECT_EQ(u, u"<VResource version=\"1\"/>");
}

TEST(XmlProtocolNode, ReadStringAlwaysAssignsAndAppendsMissingChild)
{
    auto n = Load(u"<r version=\"3\"><a>x y </a><b/></r>");
    EXPECT_EQ(n.version(), 3u);
    std::wstring s = L"old";
    n.read_string(L"a", s);
    EXPECT_EQ(s, L"x y ");
    s = L"old";
    n.read_string(L"b", s);
    EXPECT_EQ(s, L"");
    s = L"old";
    n.read_string(L"missing", s);
    EXPECT_EQ(s, L"");
    EXPECT_NE(Saved(n).find(L"<missing/>"), std::wstring::npos);
}

struct NumberCase {
    const char16_t *text; // nullptr: element without content
    std::uint32_t asUint;
    std::int32_t asInt;
    std::uint16_t asUshort;
    std::uint8_t asUchar;
};

TEST(XmlProtocolNode, NumberConversionsClampAndTruncateAsFixed)
{
    const std::vector<NumberCase> cases = {
        {nullptr, 77, 77, 77, 77}, // no text: unchanged
        {u"0x1F", 31, 31, 31, 31},
        {u"-5", 0, -5, 0, 0},
        {u"99999999999", 4294967295u, 2147483647, 65535, 255},
        {u"-2147483649", 0, -2147483647 - 1, 0, 0},
        {u"65537", 65537, 65537, 1, 1},
        {u"258", 258, 258, 258, 2},
        {u"  12abc", 12, 12, 12, 12},
        {u"-0", 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        std::u16string doc = u"<r><v>";
        if (c.text)
            doc += c.text;
        doc += u"</v></r>";
        auto n = Load(doc);
        std::uint32_t u = 77;
        std::int32_t i = 77;
        std::uint16_t us = 77;
        std::uint8_t uc = 77;
        n.read_uint(L"v", u);
        n.read_int(L"v", i);
        n.read_ushort(L"v", us);
        n.read_uchar(L"v", uc);
        const std::string label =
            c.text ? std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) : "(none)";
        EXPECT_EQ(u, c.asUint) << label;
        EXPECT_EQ(i, c.asInt) << label;
        EXPECT_EQ(us, c.asUshort) << label;
        EXPECT_EQ(uc, c.asUchar) << label;
    }
}

TEST(XmlProtocolNode, ReadBoolTakesTrueInAnyCaseAndOne)
{
    struct {
        const char16_t *doc;
        bool start;
        bool want;
    } cases[] = {
        {u"<r><b>TRUE</b></r>", false, true}, {u"<r><b>1</b></r>", false, true}, {u"<r><b>yes</b></r>", true, false},
        {u"<r><b>0</b></r>", true, false},    {u"<r><b/></r>", true, true},      {u"<r/>", false, false},
    };
    for (const auto &c : cases) {
        auto n = Load(c.doc);
        bool b = c.start;
        n.read_bool(L"b", b);
        EXPECT_EQ(b, c.want);
    }
}

TEST(XmlProtocolNode, FlagAttributeCountsOneAsFalse)
{
    auto n = Load(u"<r isAdd=\"1\" a=\"True\" e=\"\"/>");
    bool f = true;
    n.read_attr_flag(L"isAdd", f);
    EXPECT_FALSE(f);
    n.read_attr_flag(L"a", f);
    EXPECT_TRUE(f);
    n.read_attr_flag(L"e", f); // no value: unchanged
    EXPECT_TRUE(f);
    n.read_attr_flag(L"missing", f);
    EXPECT_TRUE(f);
}

TEST(XmlProtocolNode, AttributesAndUint64)
{
    auto n = Load(u"<r s=\"v\" big=\"18446744073709551615\" o=\"-3\"><status>1407379178524680</status></r>");
    std::wstring s = L"old";
    n.read_attr_string(L"s", s);
    EXPECT_EQ(s, L"v");
    n.read_attr_string(L"none", s);
    EXPECT_EQ(s, L"");
    std::uint64_t big = 0;
    n.read_attr_uint64(L"big", big);
    EXPECT_EQ(big, 18446744073709551615ull);
    std::int32_t o = 5;
    n.read_attr_int(L"o", o);
    EXPECT_EQ(o, -3);
    n.read_attr_int(L"none", o);
    EXPECT_EQ(o, -3);
    std::uint64_t status = 9;
    n.read_uint64(L"status", status);
    EXPECT_EQ(status, (0x50001ull << 32) | 0x1008);
    std::int64_t v = 0;
    n.value(L"status").read_int64(v);
    EXPECT_EQ(v, 1407379178524680ll);
}

TEST(XmlProtocolNode, LoadOfEmptyOrBrokenTextDegradesToMissingElements)
{
    xmlprotocol_node n;
    n.create_root(L"x"); // version 1
    n.load(nullptr, 0);
    EXPECT_FALSE(n);
    EXPECT_EQ(n.version(), 1u);
    std::uint32_t u = 4;
    std::wstring s = L"keep?";
    n.read_uint(L"a", u);
    n.read_string(L"a", s);
    EXPECT_EQ(u, 4u);
    EXPECT_EQ(s, L"");
    auto noVersion = Load(u"<r><a>1</a></r>");
    EXPECT_EQ(noVersion.version(), 0u);
    auto broken = Load(u"<r><a>2</a><b>"); // not well-formed: read as far as it parsed
    std::uint32_t a = 0;
    broken.read_uint(L"a", a);
    EXPECT_EQ(a, 2u);
}

TEST(XmlProtocolNode, StringSetAndItemListsReadOnlyItems)
{
    auto n = Load(u"<r><s><item>a</item><item>b</item><item>a</item></s>"
                  u"<l><item>1</item><other>9</other><item>2</item></l><e/></r>");
    std::set<std::wstring> set{L"z"};
    n.read_string_set(L"s", set);
    EXPECT_EQ(set, (std::set<std::wstring>{L"a", L"b", L"z"}));

    std::vector<int> list{7, 7, 7, 7, 7};
    n.child(L"l").read_item_list(list, [](xmlprotocol_node &item, int &v) { v = std::stoi(item.text()); });
    EXPECT_EQ(list, (std::vector<int>{1, 2}));

    std::vector<int> keep{5};
    n.child(L"e").read_item_list(keep, [](xmlprotocol_node &, int &v) { v = 0; });
    EXPECT_EQ(keep, std::vector<int>{5}); // a container without children changes nothing
}

TEST(XmlProtocolNode, WritesAppendTextAndAttributes)
{
    xmlprotocol_node n;
    n.create_root(L"request");
    auto rec = n.child(L"record");
    rec.write_attr_string(L"oid", L"A&B");
    rec.write_uint64(L"n", 5);
    rec.write_string(L"n", L"6"); // a second write appends a second text node
    rec.write_bool(L"f", true);
    EXPECT_EQ(Saved(n), L"<request version=\"1\"><record oid=\"A&amp;B\"><n>56</n><f>true</f></record></request>");
}

// Text crosses three encodings (wide, pugixml's UTF-8, UTF-16 on the wire):
// a non-BMP character must come back as the one code point it was.
TEST(XmlProtocolNode, NonBmpTextRoundTripsThroughTheWireForm)
{
    const std::wstring w = L"a\u4E2D\U0001F600z";
    xmlprotocol_node out;
    out.create_root(L"message");
    out.child(L"record").write_string(L"name", w);
    std::u16string body;
    out.save_to_u16string(body);
    EXPECT_NE(body.find(u"<name>a\u4E2D\U0001F600z</name>"), std::u16string::npos);
    xmlprotocol_node in;
    in.load(body.data(), body.size() * 2);
    std::wstring back;
    in.child(L"record").read_string(L"name", back);
    EXPECT_EQ(back, w);
}

TEST(XmlProtocolNode, NodeListsCountEveryChildNodeAndKeepAnEmptyList)
{
    struct Entry {
        std::wstring text = L"default";
    };
    auto read = [](xmlprotocol_node &item, Entry &e) {
        if (item.has_text())
            e.text = item.text();
    };
    // A text before two items: three entries, the last never reached.
    auto n = Load(u"<r><list>note<item>a</item><item>b</item></list><empty/></r>");
    std::vector<Entry> list;
    n.child(L"list").read_node_list(list, read);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].text, L"a");
    EXPECT_EQ(list[1].text, L"b");
    EXPECT_EQ(list[2].text, L"default");
    // An element without children leaves what was there.
    n.child(L"empty").read_node_list(list, read);
    EXPECT_EQ(list.size(), 3u);
    // Without any "item" child one is appended, and the count includes the text only.
    auto bare = Load(u"<r><list>x</list></r>");
    std::vector<Entry> one;
    bare.child(L"list").read_node_list(one, read);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].text, L"default");
}

// ---- Files -------------------------------------------------------------------------------------

namespace {

struct TempDir {
    TempDir()
    {
        char pattern[] = "/tmp/wire-xmlfile-XXXXXX";
        path = mkdtemp(pattern) ? pattern : "";
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    std::filesystem::path path;
};

std::string ReadBytes(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(XmlProtocolNodeFile, SaveWritesADeclarationAndOneLineOfUtf8AndLoadReadsItBack)
{
    TempDir dir;
    wire::xmlprotocol_node root;
    root.create_root(L"result");
    wire::xmlprotocol_node child = root.child(L"PluginSupportHotKey");
    child.write_attr_string(L"strModifier", L"Ctrl \u4e2d");
    ASSERT_TRUE(root.save_file(dir.path / "a.xml"));
    const std::string bytes = ReadBytes(dir.path / "a.xml");
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\"?><result version=\"1\">", 0), 0u) << bytes;
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
    wire::xmlprotocol_node back;
    ASSERT_TRUE(back.load_file(dir.path / "a.xml"));
    EXPECT_EQ(back.version(), 1u);
    std::wstring text;
    back.child(L"PluginSupportHotKey").read_attr_string(L"strModifier", text);
    EXPECT_EQ(text, L"Ctrl \u4e2d");
}

TEST(XmlProtocolNodeFile, LoadHonoursAByteOrderMarkAndFailsOnMissingOrBrokenFiles)
{
    TempDir dir;
    std::ofstream(dir.path / "bom.xml", std::ios::binary) << "\xEF\xBB\xBF<result version=\"3\"><x/></result>";
    std::ofstream(dir.path / "bad.xml", std::ios::binary) << "<result><x";
    wire::xmlprotocol_node n;
    EXPECT_TRUE(n.load_file(dir.path / "bom.xml"));
    EXPECT_EQ(n.version(), 3u);
    EXPECT_FALSE(n.load_file(dir.path / "bad.xml"));
    EXPECT_FALSE(bool(n));
    EXPECT_FALSE(n.load_file(dir.path / "missing.xml"));
    EXPECT_FALSE(n.save_file(dir.path / "no-such-folder" / "x.xml"));
}

} // namespace
// The writer's forms, one row per value form: each saved without
// declaration or whitespace, the version first, texts escaped and read back.
TEST(XmlProtocolNode, WriterFormsTable)
{
    struct Row {
        const char *name;
        void (*write)(xmlprotocol_node &record);
        const wchar_t *saved;
    };
    const Row rows[] = {
        {"signed -5", [](xmlprotocol_node &r) { r.write_int64(L"v", -5); }, L"<v>-5</v>"},
        {"largest 64-bit", [](xmlprotocol_node &r) { r.write_uint64(L"v", 18446744073709551615ull); },
         L"<v>18446744073709551615</v>"},
        {"byte 200", [](xmlprotocol_node &r) { r.write_uint64(L"v", std::uint8_t(200)); }, L"<v>200</v>"},
        {"false", [](xmlprotocol_node &r) { r.write_bool(L"v", false); }, L"<v>false</v>"},
        {"shared name", [](xmlprotocol_node &r) { r.write_string(L"v", L"a"); r.write_string(L"v", L"b"); },
         L"<v>ab</v>"},
        {"two attributes", [](xmlprotocol_node &r) { r.write_attr_string(L"a", L"1"); r.write_attr_string(L"a", L"2"); },
         nullptr},
        {"escaped", [](xmlprotocol_node &r) { r.write_string(L"v", L"a&b<c"); }, L"<v>a&amp;b&lt;c</v>"},
        {"empty", [](xmlprotocol_node &r) { r.find_or_append(L"list"); }, L"<list/>"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        xmlprotocol_node n;
        n.create_root(L"request");
        n.write_attr_string(L"after", L"x");
        xmlprotocol_node record = n.child(L"record");
        row.write(record);
        const std::wstring saved = Saved(n);
        EXPECT_EQ(saved.rfind(L"<request version=\"1\" after=\"x\">", 0), 0u) << "version first, no declaration";
        EXPECT_EQ(saved.find_first_of(L"\r\n\t"), std::wstring::npos);
        const std::wstring expected =
            row.saved ? std::wstring(L"<request version=\"1\" after=\"x\"><record>") + row.saved + L"</record></request>"
                      : std::wstring(L"<request version=\"1\" after=\"x\"><record a=\"1\" a=\"2\"/></request>");
        EXPECT_EQ(saved, expected);
    }
    // Escaped texts read back unchanged.
    xmlprotocol_node n;
    n.create_root(L"r");
    n.write_string(L"t", L"x & y < z");
    std::u16string text;
    n.save_to_u16string(text);
    xmlprotocol_node back = Load(text);
    std::wstring t;
    back.read_string(L"t", t);
    EXPECT_EQ(t, L"x & y < z");
}
