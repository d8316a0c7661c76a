// The LED configuration records: the list reading rule, number and flag
// conversion, broken texts, and the documents written for the master.
#include "../led/LedRecords.h"

#include <gtest/gtest.h>

#include <iterator>

using namespace wallview::led;

namespace {

// Wraps the items in the list element VData, whose children the loaders turn into entries.
std::wstring VData(const std::wstring &items) { return L"<r version=\"1\"><VData>" + items + L"</VData></r>"; }

TEST(LedRecords, ListsFollowTheChildrenOfTheListElement)
{
    // Attributes are left out on purpose: the second item has no R or B, the third only R. This
    // separates what a missing number does from what a missing text does.
    const std::wstring three = VData(L"<item strModeType=\"a\" R=\"1\" G=\"2\" B=\"3\"/>"
                                     L"<item strModeType=\"b\" G=\"5\"/><item R=\"7\"/>");
    // The sizes before and after show whether the list was resized to the items or left alone.
    struct Case {
        const char *name;
        std::wstring text;
        std::size_t before, after;
    };
    // A list is resized only when the text parses and the list element has children: 5 and 0
    // entries both become 3. The broken text contains a complete item, yet the list keeps its 2
    // entries.
    const Case cases[] = {
        {"three items into five entries", three, 5, 3},
        {"three items into none", three, 0, 3},
        {"no list element: unchanged", L"<r><other/></r>", 2, 2},
        {"an empty list element: unchanged", VData(L""), 2, 2},
        {"a broken text: unchanged", L"<r><VData><item R=\"1\"/>", 2, 2},
        {"not XML: unchanged", L"R=1", 1, 1},
    };
    for (const Case &c : cases) {
        std::list<LED_COLORTEMP_RGB> list(c.before);
        for (auto &e : list)
            e.R = 99;
        LoadColorTempRgbList(c.text, list);
        EXPECT_EQ(list.size(), c.after) << c.name;
    }
    // Starting from an empty list makes all three entries new, so defaults show wherever an
    // attribute is missing.
    std::list<LED_COLORTEMP_RGB> list;
    LoadColorTempRgbList(three, list);
    auto it = list.begin();
    EXPECT_EQ(it->strModeType, L"a");
    EXPECT_EQ(it->B, 3);
    ++it;
    EXPECT_EQ(it->strModeType, L"b");
    EXPECT_EQ(it->R, -1) << "a new entry keeps -1 without R";
    EXPECT_EQ(it->G, 5);
    ++it;
    EXPECT_EQ(it->strModeType, L"") << "a missing text is empty";
    EXPECT_EQ(it->R, 7);
    // An existing entry keeps its value where the attribute is missing.
    std::list<LED_COLORTEMP_RGB> old(3);
    for (auto &e : old) {
        e.R = 42;
        e.strModeType = L"old";
    }
    LoadColorTempRgbList(three, old);
    // The second item has no R, so the 42 set before loading stays. Texts behave differently: the
    // third entry loses "old" and becomes empty.
    EXPECT_EQ(std::next(old.begin())->R, 42);
    EXPECT_EQ(std::next(old.begin(), 2)->strModeType, L"");
}

TEST(LedRecords, ReadingStartsAtTheFirstItemButCountsEveryChild)
{
    // VData has two children, x and item, so the list gets two entries. Filling starts at the
    // item, which lands in the first entry, and nothing is left for the second.
    std::list<LED_LIGHTMODE_RANGE> list;
    LoadLightModeRangeList(VData(L"<x strModeType=\"skip\"/><item strModeType=\"LightMode_NORMAL\" curValue=\"3\" "
                                 L"min=\"1\" max=\"9\"/>"),
                           list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front().strModeType, L"LightMode_NORMAL");
    EXPECT_EQ(list.front().max, L"9");
    EXPECT_EQ(list.back().strModeType, L"") << "the last entry stays new";
}

TEST(LedRecords, NumbersAndFlagsConvertAsTheXmlLibraryDoes)
{
    struct Case {
        const wchar_t *value;
        std::int32_t mode;
    };
    // A 0x prefix is read as hexadecimal, a number too large for 32 bits stops at 2147483647, and
    // an empty or non-numeric value gives 0.
    for (const Case &c : {Case{L"0x10", 16}, Case{L"99999999999", 2147483647}, Case{L"-5", -5}, Case{L"", 0},
                          Case{L"abc", 0}}) {
        std::list<LED_SENDER_INFO> list;
        LoadSenderInfoList(L"<VResource><data><item senderIP=\"10.0.0.7\" nMSMode=\"" + std::wstring(c.value) +
                               L"\" WallID=\"RT_WALL.a\"/></data></VResource>",
                           list);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list.front().nMSMode, c.mode) << QString::fromWCharArray(c.value).toStdString();
        EXPECT_EQ(list.front().senderIP, L"10.0.0.7");
    }
    struct Flag {
        const wchar_t *value;
        bool end;
    };
    // Only the word true sets the flag, in capitals or small letters; a 1 does not.
    for (const Flag &f : {Flag{L"TRUE", true}, Flag{L"true", true}, Flag{L"1", false}, Flag{L"no", false}}) {
        std::list<LED_SENDBOX_CONFIG> list;
        // The first cube sender has a direction list and the second has none. The point x, y
        // stands on directList itself, while its items are the single directions.
        LoadSendBoxConfigList(L"<r><data><item strSenderNo=\"1\"><cubeSenderList><item strNetPortNo=\"2\">"
                              L"<directList x=\"3\" y=\"4\"><item direction=\"L\" bEnd=\"" +
                                  std::wstring(f.value) +
                                  L"\"/></directList></item><item strNetPortNo=\"5\"/></cubeSenderList>"
                                  L"<startNetPortList><item strSenderNo=\"1\" strNetPortNo=\"6\"><startIndex x=\"7\" "
                                  L"y=\"8\"/></item></startNetPortList></item></data></r>",
                              list);
        ASSERT_EQ(list.size(), 1u);
        const LED_SENDBOX_CONFIG &box = list.front();
        ASSERT_EQ(box.cubeSenderList.size(), 2u);
        const LED_CUBE_SENDER &first = box.cubeSenderList.front();
        // The origin is read from the attributes of directList, not from an item in it.
        EXPECT_EQ(first.origin.x, 3u);
        EXPECT_EQ(first.origin.y, 4u);
        ASSERT_EQ(first.directList.size(), 1u);
        EXPECT_EQ(first.directList.front().bEnd, f.end) << QString::fromWCharArray(f.value).toStdString();
        const LED_CUBE_SENDER &second = box.cubeSenderList.back();
        EXPECT_EQ(second.origin.x, 0u) << "no direction list: the point 0,0";
        EXPECT_TRUE(second.directList.empty());
        ASSERT_EQ(box.startNetPortList.size(), 1u);
        EXPECT_EQ(box.startNetPortList.front().startIndex.y, 8u);
    }
}

TEST(LedRecords, StoredDocumentsAreOneLineVResources)
{
    LED_BRIGHT_KTEMP b;
    b.strBright = L"80";
    b.strKTemp = L"6500";
    // The whole string is compared, so a change in attribute order, spacing or the version
    // attribute fails here.
    EXPECT_EQ(SaveBrightKTempList({b}),
              L"<VResource version=\"1\"><data><item strBright=\"80\" strKTemp=\"6500\"/></data></VResource>");
    std::list<LED_BRIGHT_KTEMP> back;
    // Two equal entries must both come back: nothing is merged on the way out or in.
    LoadBrightKTempList(SaveBrightKTempList({b, b}), back);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back.back().strKTemp, L"6500");

    LED_SENDER_INFO s;
    s.senderIP = L"10.0.0.7";
    s.nMSMode = 1;
    s.WallID = L"RT_WALL.a";
    // The number is written as plain decimal text, and the round trip below must restore it as
    // well as the wall name.
    const std::wstring text = SaveSenderInfoList({s});
    EXPECT_EQ(text, L"<VResource version=\"1\"><data><item senderIP=\"10.0.0.7\" nMSMode=\"1\" WallID=\"RT_WALL.a\""
                    L"/></data></VResource>");
    std::list<LED_SENDER_INFO> senders;
    LoadSenderInfoList(text, senders);
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders.front().WallID, L"RT_WALL.a");
    EXPECT_EQ(senders.front().nMSMode, 1);
}

} // namespace
