// The central-control items: the values a new item of each kind gets, item
// ids, channel numbers by position (also after a deletion, so no two items
// of a kind command one unit), and the air-conditioner temperature rule.
#include "config/CentralItems.h"
#include "config/CentralPlugin.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <plexa_os/Uuid.h>

#include <QString>

#include <gtest/gtest.h>

#include <set>

using namespace centralctl;

namespace {

// Appends n items whose id and name carry their original position, so after a deletion the id
// still tells which item moved: "item2" found at index 1 was the third one.
template <class Item> void Fill(std::vector<Item> &items, int n)
{
    for (int i = 0; i < n; ++i) {
        items.emplace_back();
        items.back().oid = L"item" + std::to_wstring(i);
        items.back().name = L"n" + std::to_wstring(i);
    }
}

TEST(CentralItems, NewItemsOfEachKindGetTheirValues)
{
    struct Case {
        int kind, type, min, max, value;
    };
    // The columns are kind, type, min, max and value. An air conditioner starts at its minimum of
    // 16, the other kinds at 0.
    const Case cases[] = {
        {CENTRAL_KIND_SCREEN, 2, 0, 100, 0},
        {CENTRAL_KIND_LIGHT, 2, 0, 0, 0},
        {CENTRAL_KIND_VOLUME, 2, 0, 100, 0},
        {CENTRAL_KIND_AC, 2, 16, 26, 16},
    };
    for (const Case &c : cases) {
        auto item = NewCentralItem(c.kind);
        ASSERT_TRUE(item) << c.kind;
        EXPECT_EQ(item->kind, c.kind);
        EXPECT_EQ(item->type, c.type);
        // A new item has no channel yet; AppendCentralItem assigns it when the item joins a host.
        EXPECT_EQ(item->channel, -1);
        auto *v = dynamic_cast<CENTRAL_BASE_VALUE_INFO *>(item.get());
        ASSERT_TRUE(v);
        EXPECT_FALSE(v->open);
        EXPECT_EQ(v->min, c.min) << c.kind;
        EXPECT_EQ(v->max, c.max) << c.kind;
        EXPECT_EQ(v->value, c.value) << c.kind;
    }
    auto ac = std::dynamic_pointer_cast<CENTRAL_AC_INFO>(NewCentralItem(CENTRAL_KIND_AC));
    ASSERT_TRUE(ac);
    EXPECT_EQ(ac->windLevel, 1);
    EXPECT_TRUE(ac->heatEnable);
    EXPECT_EQ(ac->minHeat, 18);
    EXPECT_EQ(ac->maxHeat, 22);
    EXPECT_FALSE(std::dynamic_pointer_cast<CENTRAL_VOLUME_INFO>(NewCentralItem(CENTRAL_KIND_VOLUME))->mute);
    auto curtain = NewCentralItem(CENTRAL_KIND_CURTAIN);
    ASSERT_TRUE(curtain);
    EXPECT_EQ(curtain->type, 0);
    // A curtain has no state, so it is not a value item and the cast must give null.
    EXPECT_FALSE(dynamic_cast<CENTRAL_BASE_VALUE_INFO *>(curtain.get()));
    // CENTRAL_KIND_VALUE is no kind an item can be made of; like -1 it yields null rather than a
    // default item.
    EXPECT_FALSE(NewCentralItem(CENTRAL_KIND_VALUE));
    EXPECT_FALSE(NewCentralItem(-1));
}

TEST(CentralItems, IdsAreTheTypeNameAndAUuid)
{
    const std::wstring id = MakeCentralItemID(RT_CREATOR);
    const std::wstring prefix = std::wstring(ResourceType2Str(RT_CREATOR)) + L".";
    // rfind with position 0 can match only at the start, which makes it a prefix test. It is an
    // ASSERT because the substr below relies on the prefix being there.
    ASSERT_EQ(id.rfind(prefix, 0), 0u) << QString::fromStdWString(id).toStdString();
    EXPECT_TRUE(plexa::os::GuidFromString(std::wstring_view(id).substr(prefix.size())));
    EXPECT_NE(MakeCentralItemID(RT_CREATOR), id);
}

TEST(CentralItems, KindTextsForTheFiveKindsOnly)
{
    // Set before the first lookup, so the texts come from the test runtime's language folder.
    SetLangFolderForTest(PLEXA_RUNTIME_DIR L"/lang/");
    for (int kind = 0; kind < kCentralKindCount; ++kind)
        EXPECT_FALSE(CentralItemKindText(kind).empty()) << kind;
    // 5 and -1 lie just outside the valid range 0 to 4, one on each side.
    EXPECT_TRUE(CentralItemKindText(5).empty());
    EXPECT_TRUE(CentralItemKindText(-1).empty());
}

TEST(CentralItems, ChannelsAreKindTimes65536PlusThePosition)
{
    CENTRAL_RESOURCE host;
    Fill(host.screen, 2);
    Fill(host.light, 3);
    Fill(host.volume, 1);
    Fill(host.AC, 1);
    Fill(host.curtain, 2);
    for (auto &l : host.light)
        l.channel = 7; // whatever was stored
    EXPECT_EQ(NumberCentralChannels(host), 2) << "the number of curtains";
    EXPECT_EQ(host.screen[1].channel, 2);
    // Light is kind 1, so its first item gets 1 × 65536 + 1 = 65537. Positions count from 1, and
    // the stored 7 is overwritten. The second curtain, kind 4, gets 4 × 65536 + 2 = 262146.
    EXPECT_EQ(host.light[0].channel, 65537);
    EXPECT_EQ(host.light[2].channel, 65539);
    EXPECT_EQ(host.volume[0].channel, 131073);
    EXPECT_EQ(host.AC[0].channel, 196609);
    EXPECT_EQ(host.curtain[1].channel, 262146);
    // Index 0xFFFF is position 0x10000, whose low 16 bits are 0, so only the kind's part remains
    // and the kind itself is not disturbed.
    EXPECT_EQ(CentralChannel(1, 0xFFFF), 65536) << "the low part keeps 16 bits";
}

TEST(CentralItems, AddingGetsTheCountPlusOne)
{
    CENTRAL_RESOURCE host;
    Fill(host.volume, 3);
    NumberCentralChannels(host);
    ASSERT_TRUE(AppendCentralItem(host, *NewCentralItem(CENTRAL_KIND_VOLUME)));
    // Three volumes exist, so the new one takes position 4: 2 × 65536 + 4. The air conditioner
    // below starts at 1 in its own list, as each kind counts separately.
    EXPECT_EQ(host.volume.back().channel, 131076);
    ASSERT_TRUE(AppendCentralItem(host, *NewCentralItem(CENTRAL_KIND_AC)));
    EXPECT_EQ(host.AC.back().channel, 196609);
    // An item whose class does not fit its kind's list is refused.
    CENTRAL_LIGHIT_INFO wrong;
    // The object is a light that claims to be an air conditioner. The refusal must leave the list
    // at its one item.
    wrong.kind = CENTRAL_KIND_AC;
    EXPECT_FALSE(AppendCentralItem(host, wrong));
    EXPECT_EQ(host.AC.size(), 1u);
    EXPECT_EQ(CentralItemCount(host, CENTRAL_KIND_VOLUME), 4);
    EXPECT_EQ(CentralItemCount(host, 9), 0);
}

TEST(CentralItems, KindItemsAreTheKindsOwnListInOrderAndNoneForNoKind)
{
    CENTRAL_RESOURCE host;
    Fill(host.light, 3);
    Fill(host.curtain, 1);
    const auto lights = CentralKindItems(host, CENTRAL_KIND_LIGHT);
    ASSERT_EQ(lights.size(), 3u);
    // Compares addresses: a change made through the returned pointers has to reach the host.
    for (std::size_t i = 0; i < lights.size(); ++i)
        EXPECT_EQ(lights[i], &host.light[i]) << "the host's own item, not a copy";
    EXPECT_EQ(CentralKindItems(host, CENTRAL_KIND_CURTAIN).size(), 1u);
    EXPECT_TRUE(CentralKindItems(host, CENTRAL_KIND_AC).empty());
    EXPECT_TRUE(CentralKindItems(host, 9).empty());
}

TEST(CentralItems, DeletingAndAddingNeverGivesTwoItemsOneChannel)
{
    CENTRAL_RESOURCE host;
    Fill(host.light, 3);
    NumberCentralChannels(host);
    // Index 1 is the second light. Without renumbering, the remaining lights would keep 65537 and
    // 65539 and the added one, at count 2 + 1, would get 65539 again; the set would then hold two
    // channels instead of three.
    ASSERT_TRUE(RemoveCentralItem(host, CENTRAL_KIND_LIGHT, 1));
    ASSERT_TRUE(AppendCentralItem(host, *NewCentralItem(CENTRAL_KIND_LIGHT)));
    std::set<int> channels;
    for (const auto &l : host.light)
        channels.insert(l.channel);
    EXPECT_EQ(channels, (std::set<int>{65537, 65538, 65539}));
    EXPECT_EQ(host.light[1].oid, L"item2") << "the third light moved up";
    // Three lights are left, so index 3 is one past the end; removal reports false and the lookup
    // below gives null.
    EXPECT_FALSE(RemoveCentralItem(host, CENTRAL_KIND_LIGHT, 3));
    EXPECT_FALSE(RemoveCentralItem(host, 7, 0));
    EXPECT_EQ(CentralItemAt(host, CENTRAL_KIND_LIGHT, 3), nullptr);
    EXPECT_EQ(CentralItemAt(host, CENTRAL_KIND_LIGHT, 0)->oid, L"item0");
}

TEST(CentralItems, AirConditionerTemperatureRule)
{
    CENTRAL_AC_INFO ac;
    // The maximum follows from the minimum, 40 + 10 = 50, and the heating maximum likewise, 0 + 4
    // = 4. The value is set to the middle of the cooling range, (40 + 50) / 2 = 45.
    ApplyAcTemperatures(ac, 40, 0, false);
    EXPECT_EQ(ac.min, 40);
    EXPECT_EQ(ac.max, 50);
    EXPECT_EQ(ac.minHeat, 0);
    EXPECT_EQ(ac.maxHeat, 4);
    EXPECT_EQ(ac.value, 45);
    EXPECT_FALSE(ac.heatEnable);
    // The heating range 18 to 22 does not enter into the value: its middle would be 20, not 22.
    ApplyAcTemperatures(ac, 17, 18, true);
    EXPECT_EQ(ac.value, 22) << "the integer part of (17 + 27) / 2";
    struct Case {
        const wchar_t *text;
        int value;
    };
    // Empty text reads as 0, and 40 is the highest minimum accepted. -1 marks refused text,
    // including "00040", although its number would be in range.
    const Case cases[] = {{L"", 0}, {L"0", 0}, {L"40", 40}, {L"41", -1}, {L"-1", -1}, {L"1a", -1}, {L"00040", -1}};
    for (const Case &c : cases)
        EXPECT_EQ(ParseAcMinimum(c.text), c.value) << QString::fromWCharArray(c.text).toStdString();
}

} // namespace
