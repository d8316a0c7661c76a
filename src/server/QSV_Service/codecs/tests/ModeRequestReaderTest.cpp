// The readers of the mode and mode-preview requests on bodies written by
// hand, malformed ones included: no document, a missing or empty "record",
// items of another name, items without their attributes or children. A
// reader never fails: it takes the items it finds and leaves the rest of
// the handler's record as it was.
#include "CodecTestUtil.h"

#include <QSV_ServiceCodecs/OptionRecords.h>
#include <QSV_ServiceCodecs/WindowRequests.h>

#include <QSV_ResourceRecords/ResourceXml.h>

#include <gtest/gtest.h>

#include <set>

namespace svc {
namespace {
using namespace svctest;

struct Counts {
    size_t applyMode2, modes, stringPairs, modePairs, mirrors, options, ids;
};

Counts ReadAll(const std::wstring &body)
{
    Node root = LoadRequest(body);
    Node record = root.child(L"record");
    std::list<MODE_APPLY_ENTRY> a;
    std::list<MODE_RESOURCE_PTR> m;
    std::list<STRING_PAIR> sp;
    std::list<MODE_TEXT_PAIR> mp;
    std::list<MIRROR_SWITCH> mi;
    std::list<PARAM_CONTENT> o;
    std::set<std::wstring> ids;
    xml_read_apply_mode2_list(record, a);
    xml_read_mode_list(record, m);
    xml_read_string_pair_list(record, sp);
    xml_read_mode_pair_list(record, mp);
    xml_read_mirror_switch_list(record, mi);
    xml_read_param_content_list(record, o);
    xml_read_string_set(root.element(), "record", ids);
    for (const auto &mode : m)
        EXPECT_TRUE(mode) << "a mode item always gives a record";
    for (const auto &pair : mp)
        EXPECT_TRUE(pair.first) << "a mode pair always gives a record";
    return {a.size(), m.size(), sp.size(), mp.size(), mi.size(), o.size(), ids.size()};
}

TEST(ModeRequestReaders, MalformedBodiesGiveOnlyTheItemsTheyHold)
{
    struct Case {
        const wchar_t *body;
        size_t items; // every list reader
        size_t ids;   // the id set (distinct, non-empty texts)
    } cases[] = {
        {L"", 0, 0},
        {L"not xml at all", 0, 0},
        {L"<request version=\"1\"/>", 0, 0},
        {L"<request version=\"x\"><record/></request>", 0, 0},
        {L"<request><other><item>M.1</item></other></request>", 0, 0},
        {L"<request><record><entry modeid=\"M.1\"/><items/></record></request>", 0, 0},
        // Items without any of their parts: each reader still counts them.
        {L"<request><record><item/><item></item></record></request>", 2, 1},
        {L"<request><record><item>M.1</item><item>M.1</item></record></request>", 2, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "body: " << std::string(c.body, c.body + wcslen(c.body)));
        const Counts n = ReadAll(c.body);
        EXPECT_EQ(n.applyMode2, c.items);
        EXPECT_EQ(n.modes, c.items);
        EXPECT_EQ(n.stringPairs, c.items);
        EXPECT_EQ(n.modePairs, c.items);
        EXPECT_EQ(n.mirrors, c.items);
        EXPECT_EQ(n.options, c.items);
        EXPECT_LE(n.ids, c.ids);
    }
}

TEST(ModeRequestReaders, TheIdSetKeepsEachTextOnceInAscendingOrder)
{
    Node root = LoadRequest(L"<request><record><item>M.b</item><item>M.a</item><item>M.b</item></record></request>");
    std::set<std::wstring> ids;
    xml_read_string_set(root.element(), "record", ids);
    EXPECT_EQ(ids, (std::set<std::wstring>{L"M.a", L"M.b"}));
}

TEST(ModeRequestReaders, PreviewItemsReadTheColoursOnlyForTheExactBrightnessKey)
{
    Node root = LoadRequest(L"<request><record>"
                            L"<item oid=\"M.1\" value=\"W1,,W2\" portlink=\"p\"/>"
                            L"<item oid=\"Brightnesspct\" value=\"5\" color_r=\"1\" color_g=\"2\" color_b=\"3\" "
                            L"portlink=\"p\"/>"
                            L"<item oid=\"brightnesspct\" value=\"5\" color_r=\"1\" portlink=\"q\"/>"
                            L"<item value=\"1\"/>"
                            L"</record></request>");
    Node record = root.child(L"record");
    std::list<PARAM_CONTENT> items;
    xml_read_param_content_list(record, items);
    ASSERT_EQ(items.size(), 4u);
    auto it = items.begin();
    EXPECT_EQ(it->oid, L"M.1");
    EXPECT_EQ(it->value, L"W1,,W2");
    ++it;
    EXPECT_EQ(it->color_r, L"1");
    EXPECT_EQ(it->color_b, L"3");
    EXPECT_TRUE(it->portlink.empty());
    ++it;
    EXPECT_TRUE(it->color_r.empty());
    EXPECT_EQ(it->portlink, L"q");
    ++it;
    EXPECT_TRUE(it->oid.empty()) << "a missing attribute reads as empty";
    EXPECT_EQ(it->value, L"1");
}

} // namespace
} // namespace svc
