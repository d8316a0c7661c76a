// The resource XML frame: every type code round-trips in its full and base
// form, unknown types read as header-only records, and the value rules for
// missing and malformed fields give their defaults.
#include "TestRecords.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <cstring>
#include <typeinfo>

using namespace rrtest;

namespace {

std::set<int> AllTypeCodes()
{
    std::set<int> types;
    EnumResourceType(types);
    types.insert(0x7777); // missing from the table
    types.insert(-1);
    return types;
}

std::string WriteList(const TYPED_RESOURCE_LIST &list)
{
    pugi::xml_document doc;
    pugi::xml_node root = CreateRootElement(doc, "response");
    xml_write_tresource_list(root.append_child("item"), list);
    return SaveToUtf8(doc);
}

} // namespace

TEST(ResourceFrame, EveryTypeRoundTripsInFullAndBaseForm)
{
    for (int type : AllTypeCodes()) {
        for (bool detail : {true, false}) {
            for (bool populated : {true, false}) {
                SCOPED_TRACE(testing::Message()
                             << "type 0x" << std::hex << type << " detail " << detail << " populated " << populated);
                TVK_RESOURCE_PTR original = CreateResourceRecord(type, true);
                if (populated)
                    Populate(*original);
                original->type = type;

                TYPED_RESOURCE_LIST list;
                list.type = type;
                list.detail = detail;
                list.entries = {original};
                list.groups = {std::make_shared<GROUP_RESOURCE>()};
                list.groups.front()->oid = Text(L"group");
                const std::string text = WriteList(list);
                if (populated && type == RT_SIGNAL && detail) {
                    // The filled values really travel (guards the comparison below).
                    EXPECT_NE(text.find("<matrixInport>12</matrixInport>"), std::string::npos) << text;
                    EXPECT_NE(text.find("\xF0\x9F\x98\x80"), std::string::npos) << text;
                }

                pugi::xml_document doc;
                pugi::xml_node item = ParseOrFail(doc, text).child("item");
                TYPED_RESOURCE_LIST read;
                // Entries already held are replaced, surplus ones removed.
                read.entries.resize(5);
                xml_read_tresource_list(item, read);

                const bool known = std::wstring(ResourceType2Str(type)) != L"RT_NOTSUPPORTED";
                EXPECT_EQ(read.type, known ? type : RT_NOTSUPPORTED);
                ASSERT_EQ(read.entries.size(), 1u) << text;
                ASSERT_TRUE(read.entries.front());
                const TVK_RESOURCE &back = *read.entries.front();
                TVK_RESOURCE_PTR expectedClass = CreateResourceRecord(type, detail);
                const TVK_RESOURCE &expected = *expectedClass;
                EXPECT_EQ(typeid(back).name(), typeid(expected).name());
                EXPECT_EQ(read.detail, detail);
                EXPECT_EQ(RecordXml(back, type, detail), RecordXml(*original, type, detail));
                EXPECT_EQ(back.oid, original->oid);
                EXPECT_EQ(back.name, original->name);
                EXPECT_EQ(back.Section, original->Section);
                EXPECT_EQ(back.kvmID, original->kvmID);
                EXPECT_EQ(back.order, original->order);
                ASSERT_EQ(read.groups.size(), 1u);
                EXPECT_EQ(read.groups.front()->oid, Text(L"group"));
                const TVK_RESOURCE &group = *read.groups.front();
                EXPECT_EQ(typeid(group).name(), typeid(TVK_RESOURCE).name());
            }
        }
    }
}

TEST(ResourceFrame, UnknownTypeNameReadsAsNotSupportedWithHeaderOnlyEntries)
{
    pugi::xml_document doc;
    pugi::xml_node root = ParseOrFail(doc, R"(<r type="RT_NO_SUCH" detail="true"><list>)"
                                           R"(<item type="RT_SIGNAL" oid="s1" name="n"><model>m</model></item>)"
                                           R"(<item type="RT_LEDCELL" oid="c1"/></list></r>)");
    TYPED_RESOURCE_LIST list;
    xml_read_tresource_list(root, list);
    EXPECT_EQ(list.type, RT_NOTSUPPORTED);
    ASSERT_EQ(list.entries.size(), 2u);
    for (const auto &e : list.entries) {
        const TVK_RESOURCE &entry = *e;
        EXPECT_EQ(typeid(entry).name(), typeid(TVK_RESOURCE).name());
    }
    // Each entry keeps the type its own header names.
    EXPECT_EQ(list.entries.front()->type, RT_SIGNAL);
    EXPECT_EQ(list.entries.back()->type, RT_LEDCELL);
    EXPECT_TRUE(list.groups.empty());
}

TEST(ResourceFrame, TypeAndDetailAttributesFollowTheirOwnRules)
{
    struct Case {
        const char *type;
        const char *detail;
        int expectType;
        bool expectDetail;
    } cases[] = {
        {"rt_signal", "TRUE", RT_SIGNAL, true},
        {"RT_SIGNAL", "1", RT_SIGNAL, false}, // detail is read with Str2Bool
        {"", "false", RT_NOTSUPPORTED, false},
        {"RT_WALL", "", RT_WALL, false},
    };
    for (const auto &c : cases) {
        pugi::xml_document doc;
        std::string text = std::string("<r type=\"") + c.type + "\" detail=\"" + c.detail + "\"/>";
        TYPED_RESOURCE_LIST list;
        xml_read_tresource_list(ParseOrFail(doc, text), list);
        EXPECT_EQ(list.type, c.expectType) << text;
        EXPECT_EQ(list.detail, c.expectDetail) << text;
    }
}

TEST(ResourceFrame, HeaderNumbersAreParsedClampedAndKeptWhenMissing)
{
    struct Case {
        const char *attrs;
        int32_t order;
        uint32_t kvmID;
    } cases[] = {
        {R"(order="0x1F")", 31, 77},
        {R"(order="99999999999")", 2147483647, 77},
        {R"(order="-99999999999")", -2147483647 - 1, 77},
        {R"(order="")", 0, 77},
        {R"(order="  12abc")", 12, 77},
        {R"(kvmID="-3")", -1, 0},
        {R"(kvmID="4294967296")", -1, 4294967295u},
        {R"(kvmID="0X10")", -1, 16},
        {R"(kvmID="x")", -1, 0},
        {"", -1, 77},
    };
    for (const auto &c : cases) {
        pugi::xml_document doc;
        std::string text = std::string("<item ") + c.attrs + "/>";
        TVK_RESOURCE r(L"keep", RT_SIGNAL, L"keep", 77);
        xml_read_resource_base(ParseOrFail(doc, text), r);
        EXPECT_EQ(r.order, c.order) << text;
        EXPECT_EQ(r.kvmID, c.kvmID) << text;
        // Missing text attributes clear the fields; a missing type reads as 0.
        EXPECT_EQ(r.oid, L"");
        EXPECT_EQ(r.name, L"");
        EXPECT_EQ(r.type, RT_NOTSUPPORTED);
    }
}

TEST(ResourceFrame, FlagElementsAndStr2BoolFieldsDiffer)
{
    // "full-screen" follows the common flag rule, "AttachAudo" is read with
    // Str2Bool; a wall's "supportDoublePro" attribute too.
    struct Case {
        const char *text;
        bool fullScreen;
        bool attachAudio;
    } cases[] = {
        {"1", true, false}, {"TRUE", true, true}, {"true", true, true}, {"yes", false, false}, {"0", false, false}};
    for (const auto &c : cases) {
        std::string xml = std::string("<item type=\"RT_SIGNAL\"><full-screen>") + c.text +
                          "</full-screen><AttachAudo>" + c.text + "</AttachAudo></item>";
        pugi::xml_document doc;
        auto r = xml_read_resource_record(ParseOrFail(doc, xml), false, RT_SIGNAL);
        auto *s = dynamic_cast<BASE_SIGNAL_RESOURCE *>(r.get());
        ASSERT_TRUE(s);
        EXPECT_EQ(s->fullScreen, c.fullScreen) << c.text;
        EXPECT_EQ(s->AttachAudo, c.attachAudio) << c.text;
    }
    pugi::xml_document doc;
    auto wall =
        xml_read_resource_record(ParseOrFail(doc, R"(<item type="RT_WALL" supportDoublePro="1"/>)"), true, RT_WALL);
    EXPECT_FALSE(dynamic_cast<WALL_RESOURCE &>(*wall).supportDoublePro);
}

TEST(ResourceFrame, MissingFieldsGiveTheDefaults)
{
    pugi::xml_document doc;
    auto r = xml_read_resource_record(
        ParseOrFail(doc, R"(<item type="RT_SIGNAL"><SoundChannels>abc</SoundChannels></item>)"), true, RT_SIGNAL);
    auto &s = dynamic_cast<SIGNAL_RESOURCE &>(*r);
    EXPECT_TRUE(s.online);                  // missing flag keeps the new record's value
    EXPECT_EQ(s.matrixInport, 0xFFFFFFFFu); // missing number keeps it too
    EXPECT_EQ(s.SoundChannels, 0u);         // letters only read as 0
    EXPECT_EQ(s.output, 0);

    auto split = xml_read_resource_record(ParseOrFail(doc, R"(<item type="RT_SPLIT_SCREEN"/>)"), true, RT_SPLIT_SCREEN);
    auto &sp = dynamic_cast<SPLIT_SCREEN_RESOURCE &>(*split);
    EXPECT_EQ(sp.row, 1u);
    EXPECT_EQ(sp.unitwidth, 1920u);
    EXPECT_EQ(sp.type, RT_SPLIT_SCREEN);

    auto ext = xml_read_resource_record(ParseOrFail(doc, R"(<item><outport>260</outport></item>)"), true,
                                        RT_KVMBOX_EXTERNALDEVICE);
    auto &k = dynamic_cast<KVMBOX_EXTERNAL_DEVICE &>(*ext);
    EXPECT_EQ(k.outport, 4);
    EXPECT_EQ(k.devIdBind, -1);
    EXPECT_EQ(k.interfaceBind, -1);

    auto plan = xml_read_resource_record(ParseOrFail(doc, R"(<item/>)"), false, RT_PLAN);
    EXPECT_FALSE(dynamic_cast<BASE_PLAN_RESOURCE &>(*plan).manual); // read with Str2Bool: missing is false

    auto central = xml_read_resource_record(
        ParseOrFail(doc, R"(<item><AC><item oid="a"/></AC><curtain><item><type>abc</type></item></curtain></item>)"),
        true, RT_CREATOR);
    auto &c = dynamic_cast<CENTRAL_RESOURCE &>(*central);
    ASSERT_EQ(c.AC.size(), 1u);
    EXPECT_EQ(c.AC[0].min, 16);
    EXPECT_EQ(c.AC[0].max, 26);
    EXPECT_EQ(c.AC[0].windLevel, 1);
    EXPECT_TRUE(c.AC[0].heatEnable);
    EXPECT_EQ(c.AC[0].minHeat, 18);
    ASSERT_EQ(c.curtain.size(), 1u);
    EXPECT_EQ(c.curtain[0].type, 0);
}

TEST(ResourceFrame, ListsAreSizedAndFilledFromItemChildrenOnly)
{
    pugi::xml_document doc;
    pugi::xml_node root = ParseOrFail(
        doc, R"(<r type="RT_SIGNAL" detail="false"><list><junk/><item oid="a"/>text<other/><item oid="b"/></list>)"
             R"(<group><x/></group></r>)");
    TYPED_RESOURCE_LIST list;
    xml_read_tresource_list(root, list);
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.entries.front()->oid, L"a");
    EXPECT_EQ(list.entries.back()->oid, L"b");
    for (const auto &e : list.entries)
        EXPECT_TRUE(e);
    EXPECT_TRUE(list.groups.empty()); // no "item": left as it was

    // Maps and sets: stray children skipped, first value of a key kept.
    auto r = xml_read_resource_record(
        ParseOrFail(doc, R"(<item><extra><bad/><item><first>k</first><second>1</second></item>)"
                         R"(<item><first>k</first><second>2</second></item></extra></item>)"),
        true, RT_SIGNAL);
    auto &s = dynamic_cast<SIGNAL_RESOURCE &>(*r);
    ASSERT_EQ(s.extra.size(), 1u);
    EXPECT_EQ(s.extra.at(L"k"), L"1");
}

TEST(ResourceFrame, SetsAreWrittenInOrderAndReadWithoutDuplicates)
{
    pugi::xml_document doc;
    pugi::xml_node root = CreateRootElement(doc, "r");
    xml_write_string_set(root, "s", {L"b", L"a"});
    EXPECT_EQ(SaveToUtf8(doc), R"(<r version="1"><s><item>a</item><item>b</item></s></r>)");

    pugi::xml_document in;
    std::set<std::wstring> set{L"z"};
    xml_read_string_set(ParseOrFail(in, "<r><s><item>a</item><item>a</item><item>c</item></s></r>"), "s", set);
    EXPECT_EQ(set, (std::set<std::wstring>{L"a", L"c", L"z"}));
    std::set<uint32_t> numbers;
    xml_read_uint_set(ParseOrFail(in, "<r><s><item>5</item><item/><item>-1</item></s></r>"), "s", numbers);
    EXPECT_EQ(numbers, (std::set<uint32_t>{0, 5}));
}

TEST(ResourceFrame, MalformedXmlIsAnErrorResult)
{
    const char *inputs[] = {"", "<", "<a><b></a>", "no xml", "<a attr=\"x></a>", "<?xml version=\"1.0\"?>", "<a/><b/>"};
    for (const char *text : inputs) {
        pugi::xml_document doc;
        std::string error;
        EXPECT_FALSE(ParseResourceDocument(doc, text, std::strlen(text), &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_FALSE(doc.document_element());
    }
}

TEST(ResourceFrame, CompositeRequestListsRoundTrip)
{
    TYPED_RESOURCE_LIST_WITH_GROUP typed;
    typed.type = RT_SIGNAL;
    typed.detail = true;
    typed.groupid = Text(L"gid");
    auto sig = std::make_shared<SIGNAL_RESOURCE>();
    Populate(*sig);
    sig->type = RT_SIGNAL;
    typed.entries = {sig};
    RESOURCE_GROUP_ITEM rg{{std::make_shared<TVK_RESOURCE>(L"r1", RT_WALL, L"n", 0)}, Text(L"rg")};
    GROUP_OID_ITEM go{Text(L"go"), {std::make_shared<TVK_RESOURCE>(L"o1", RT_MODE, L"", 0)}};

    pugi::xml_document doc;
    pugi::xml_node root = CreateRootElement(doc, "request");
    xml_write_tresource_group_list(root, "lists", {typed});
    xml_write_group_resources_list(root, "rg", {rg});
    xml_write_group_oid_list(root, "go", {go});
    const std::string text = SaveToUtf8(doc);

    pugi::xml_document in;
    pugi::xml_node r = ParseOrFail(in, text);
    TYPED_LIST_WITH_GROUP_LIST lists;
    std::list<RESOURCE_GROUP_ITEM> rgs;
    std::list<GROUP_OID_ITEM> gos;
    xml_read_tresource_group_list(r, "lists", lists);
    xml_read_group_resources_list(r, "rg", rgs);
    xml_read_group_oid_list(r, "go", gos);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists.front().groupid, Text(L"gid"));
    ASSERT_EQ(lists.front().entries.size(), 1u);
    EXPECT_EQ(RecordXml(*lists.front().entries.front(), RT_SIGNAL, true), RecordXml(*sig, RT_SIGNAL, true));
    ASSERT_EQ(rgs.size(), 1u);
    EXPECT_EQ(rgs.front().groupid, Text(L"rg"));
    ASSERT_EQ(rgs.front().resources.size(), 1u);
    EXPECT_EQ(rgs.front().resources.front()->type, RT_WALL);
    ASSERT_EQ(gos.size(), 1u);
    EXPECT_EQ(gos.front().groupid, Text(L"go"));
    EXPECT_EQ(gos.front().oids.front()->oid, L"o1");
}

TEST(ResourceFrame, UserRightChangesReadByType)
{
    pugi::xml_document doc;
    pugi::xml_node r = ParseOrFail(
        doc,
        R"(<r><c>)"
        R"(<item type="RT_WALL" user="u1"><add><item type="RT_WALL"><list>)"
        R"(<item wallid="w"><startrow>1</startrow><startcol>2</startcol><endrow>1</endrow><endcol>2</endcol></item>)"
        R"(</list></item></add><del/></item>)"
        R"(<item type="RT_SIGNAL" user="u2"><del><item type="RT_SIGNAL"><list><item>b</item><item>a</item></list></item></del></item>)"
        R"(<item type="" user="u3"><add><item/></add></item>)"
        R"(</c></r>)");
    std::list<USER_RIGHT_CHANGE> changes;
    xml_read_user_right_change_list(r, "c", changes);
    ASSERT_EQ(changes.size(), 3u);
    auto it = changes.begin();
    ASSERT_EQ(it->add.size(), 1u);
    auto *wall = dynamic_cast<WALL_RIGHT *>(it->add.front().get());
    ASSERT_TRUE(wall);
    ASSERT_EQ(wall->areas.size(), 1u);
    EXPECT_TRUE(WallAreaContains(wall->areas.front(), 2, 1));
    EXPECT_FALSE(WallAreaContains(wall->areas.front(), 3, 1));
    ++it;
    ASSERT_EQ(it->del.size(), 1u);
    auto *res = dynamic_cast<RESOURCE_RIGHT *>(it->del.front().get());
    ASSERT_TRUE(res);
    pugi::xml_document out;
    xml_write_user_right(out.append_child("item"), *res);
    EXPECT_EQ(SaveToUtf8(out), R"(<item type="RT_SIGNAL"><list><item>a</item><item>b</item></list></item>)");
    ++it;
    EXPECT_EQ(it->type, 0);
    EXPECT_TRUE(it->add.empty());
}

TEST(ResourceRecords, ConstructorsAndDowncasts)
{
    SIGNAL_RESOURCE s;
    EXPECT_EQ(s.type, 0);
    EXPECT_EQ(s.kvmID, 0u);
    EXPECT_EQ(s.order, -1);
    EXPECT_EQ(GROUP_RESOURCE().type, RT_GROUP);
    EXPECT_EQ(BASE_DEVICE_RESOURCE().state, -2);
    TVK_RESOURCE_PTR matrix = CreateResourceRecord(RT_MATRIX, true);
    EXPECT_TRUE(std::dynamic_pointer_cast<MDEVICE_RESOURCE>(matrix));
    TVK_RESOURCE_PTR processor = CreateResourceRecord(RT_PROCESSOR, true);
    EXPECT_FALSE(std::dynamic_pointer_cast<TVK_DEVICE_RESOURCE>(processor));
    EXPECT_EQ(CENTRAL_AC_INFO().kind, CENTRAL_KIND_AC);
    EXPECT_EQ(CENTRAL_SCREEN_INFO().max, 100);
}

TEST(ResourceFrame, AControlStringIsWrittenOnlyWhenSet)
{
    for (const wchar_t *ctrl : {L"", L"tcp://10.0.0.1"}) {
        TVK_RESOURCE_PTR matrix = CreateResourceRecord(RT_MATRIX, true);
        dynamic_cast<BASE_DEVICE_RESOURCE &>(*matrix).ctrlstring = ctrl;
        TYPED_RESOURCE_LIST list;
        list.type = RT_MATRIX;
        list.detail = true;
        list.entries.push_back(matrix);
        const std::string xml = WriteList(list);
        EXPECT_EQ(xml.find("ctrlstring") != std::string::npos, *ctrl != 0) << xml;
    }
}
