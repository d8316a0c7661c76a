// The LED wall interface and its handlers: with no sending-box library bound
// every box request answers {0x1018, 0x10001}; LED data documents; wall
// partitions stored and read back per user and wall against the real
// QSV_Service; the operators' KVM events (0x3081).
#include "master_client.h"

#include "led_interface.h"

#include <gtest/gtest.h>

using namespace qsvtest;

namespace {

// The text continues inside the opening record tag, so each caller must close that tag itself:
// SetPartition starts with attributes and then ">", while a request without attributes starts with
// ">" at once, so "><Value1>3</Value1>" gives "<record><Value1>3</Value1></record>".
std::string LedReq(const std::string &record)
{
    return "<request version=\"1\"><record" + record + "</record></request>";
}

// The items keep their order inside the value element, which matters because the handler runs them
// one after another. An empty user stands for the logged-in caller.
std::string SetPartition(const std::string &user, const std::string &wall, const std::string &items)
{
    return LedReq(" user=\"" + user + "\" wallid=\"" + wall + "\"><value>" + items + "</value>");
}

// The answer to this request is what PartitionOf takes apart.
std::string GetPartition(const std::string &user, const std::string &wall)
{
    return LedReq(" user=\"" + user + "\" wallid=\"" + wall + "\"><option><item value=\"GetPartition\"/></option>");
}

// Key and value go in unescaped, so they must hold no quotes, ampersands or angle brackets.
std::string Item(const std::string &key, const std::string &value)
{
    return "<item oid=\"" + key + "\" value=\"" + value + "\"/>";
}

// A status of the LED side: 0xA0001 in the upper 32 bits, the code in the lower ones. kLed(1) is
// 0x000A000100000001, so it can't be mistaken for a Master() status with the same low code.
constexpr std::uint64_t kLed(std::uint32_t status) { return (0xA0001ull << 32) | status; }

} // namespace

TEST(LedInterface, NothingIsBoundAndTheConfigurationCacheStillFollows)
{
    qsv::CTAMSISDKDll led;
    EXPECT_FALSE(led.IsLoaded());
    EXPECT_EQ(led.BoundEntries(), 0u);
    EXPECT_EQ(led.CheckEntry(qsv::CTAMSISDKDll::kSearchDevice), Master(0x1018));
    std::list<qsv::LED_CELL_MODEL> models;
    EXPECT_EQ(led.EnumLedModels(models), Master(0x1018));

    DEVICE_OPTION_VALUE config;
    config.oid = L"SetWallConfiguration";
    // Each odd value here feeds a check below: a hexadecimal and a negative DelayTime, a port
    // without NetPort and SN, a negative switch, and a second sender with nothing but its delay.
    config.value = L"<data><item Com=\"COM3\" DelayTime=\"0x10\" strSender=\"s\"><SenderID>"
                   L"<item SenderID=\"7\"><PortSwitch><item><Switch><item value=\"1\"/><item value=\"-2\"/></Switch>"
                   L"</item><item NetPort=\"-3\" SN=\"9\"/></PortSwitch></item></SenderID></item>"
                   L"<item DelayTime=\"-3\"/></data>";
    // The call reports the unbound library, yet the configuration must already be in the cache:
    // parsing and storing may not depend on the library being there.
    EXPECT_EQ(led.SetWallConfiguration(L"RT_WALL.led", {config}), Master(0x1018));
    qsv::LED_WALL_CONFIG cached;
    ASSERT_TRUE(led.CachedConfiguration(L"RT_WALL.led", cached));
    ASSERT_EQ(cached.senders.size(), 2u);
    EXPECT_EQ(cached.senders[0].com, L"COM3");
    // "0x10" is read as hexadecimal; a purely decimal reader would stop at the "x" and give 0.
    EXPECT_EQ(cached.senders[0].delayTime, 16u);
    // The delay is unsigned, and "-3" becomes 0 instead of wrapping to a huge number.
    EXPECT_EQ(cached.senders[1].delayTime, 0u);
    ASSERT_EQ(cached.senders[0].senderIds.size(), 1u);
    const auto &ports = cached.senders[0].senderIds[0].portSwitches;
    ASSERT_EQ(ports.size(), 2u);
    // The first port has neither attribute: a missing NetPort reads as -1 and a missing SN as all
    // bits set, so neither can be taken for a real 0.
    EXPECT_EQ(ports[0].netPort, -1);
    EXPECT_EQ(ports[0].sn, 0xFFFFFFFFu);
    // Switch values are signed and stay in document order, so -2 survives here although a negative
    // delay does not.
    EXPECT_EQ(ports[0].switches, (std::vector<std::int32_t>{1, -2}));
    EXPECT_EQ(ports[1].netPort, -3);
    EXPECT_EQ(ports[1].sn, 9u);
    // Without the option nothing is cached.
    EXPECT_EQ(led.SetWallConfiguration(L"RT_WALL.other", {}), kLed(0));
    // Only the return value counts here, since `cached` still holds the first wall's data.
    EXPECT_FALSE(led.CachedConfiguration(L"RT_WALL.other", cached));
}

TEST(LedInterface, CreateWallDocumentsAreReadWhole)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<data><number>12</number><name>led</name><mfcard><id>m1</id><ip>10.0.0.9</ip>"
                                "</mfcard><scale><row>2</row><col>70000</col></scale><resol><width>3840</width>"
                                "<height>2160</height></resol><lstRecvcard><item><id>8589934593</id><location>"
                                "<row>1</row><col>2</col></location><mainSender><senderId>s1</senderId><ip>10.0.0.1"
                                "</ip><commChannel>3</commChannel></mainSender></item></lstRecvcard></data>"));
    LED_WALL_DESC wall;
    wall.recvcards.resize(3); // an earlier read's cards do not stay
    qsv::ReadLedWall(doc.child("data"), wall);
    EXPECT_EQ(wall.number, 12u);
    EXPECT_EQ(wall.name, L"led");
    EXPECT_EQ(wall.mfcardId, L"m1");
    EXPECT_EQ(wall.mfcardIp, L"10.0.0.9");
    EXPECT_EQ(wall.rows, 2);
    // Columns are kept in 16 bits, so 70000 wraps to 70000 - 65536 = 4464. The test pins this
    // narrowing; the value is neither clamped nor rejected.
    EXPECT_EQ(wall.cols, static_cast<std::uint16_t>(70000));
    EXPECT_EQ(wall.width, 3840u);
    ASSERT_EQ(wall.recvcards.size(), 1u);
    // This id is 2^33 + 1. Cut to 32 bits it would read as 1, so the check fails if the id is ever
    // parsed through a narrower type.
    EXPECT_EQ(wall.recvcards.front().recvcardId, 8589934593ull);
    EXPECT_EQ(wall.recvcards.front().col, 2);
    EXPECT_EQ(wall.recvcards.front().mainSender.senderId, L"s1");
    EXPECT_EQ(wall.recvcards.front().mainSender.commChannel, 3u);

    pugi::xml_document bare;
    ASSERT_TRUE(bare.load_string("<data><number>1</number></data>"));
    // `wall` is reused with its one card still in it: a document without a card list must empty
    // the list, not leave it as it was.
    qsv::ReadLedWall(bare.child("data"), wall);
    EXPECT_TRUE(wall.recvcards.empty());
}

TEST(LedInterface, PartitionKeysOfDifferentUsersAndWallsNeverMeet)
{
    using qsv::CTAMSISDKDll;
    // Plain joining would give "abc" for both pairs here and "u1w2" for both in the next check, so
    // the key has to mark where the user ends.
    EXPECT_NE(CTAMSISDKDll::PartitionKey(L"a", L"bc"), CTAMSISDKDll::PartitionKey(L"ab", L"c"));
    EXPECT_NE(CTAMSISDKDll::PartitionKey(L"u1", L"w2"), CTAMSISDKDll::PartitionKey(L"u1w", L"2"));
    // Guards the other direction: a key that differed on each call would pass the checks above but
    // never find a stored text.
    EXPECT_EQ(CTAMSISDKDll::PartitionKey(L"u1", L"w2"), CTAMSISDKDll::PartitionKey(L"u1", L"w2"));
}

// A new fixture is built for each test, so every test has its own master process and its own two
// logged-in clients.
class LedHandlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The seed has to be set before Start, because the operator's login below relies on that
        // user.
        run.seedSql = SeedUserSql("op", "pw-op", true);
        ASSERT_TRUE(run.Start()) << run.service.Output();
        ASSERT_TRUE(admin.Connect(run.port));
        ASSERT_EQ(*admin.Login(kAdminName, kAdminPassword).status, Master(0));
        ASSERT_TRUE(op.Connect(run.port));
        ASSERT_EQ(*op.Login("op", "pw-op").status, Master(0));
    }
    std::string PartitionOf(MasterClient &c, const std::string &user, const std::string &wall)
    {
        // 0x1018 is a request code here, unrelated to the status Master(0x1018) of an unbound
        // library.
        Reply r = c.Request(0x1018, GetPartition(user, wall));
        EXPECT_TRUE(r.status) << r.xml;
        const auto at = r.xml.find("GetPartition");
        if (at == std::string::npos)
            return "<none>";
        // The search starts at the key, so a value attribute earlier in the answer is not picked
        // up.
        const auto value = r.xml.find("value=\"", at);
        // 7 is the length of value=" up to and including its quote. For value="top" found at p,
        // the text starts at p + 7, the closing quote is at p + 10, and the length is 3.
        return value == std::string::npos ? "" : r.xml.substr(value + 7, r.xml.find('"', value + 7) - value - 7);
    }
    // Declared before the clients, so it is destroyed after them.
    MasterRun run;
    MasterClient admin, op;
};

TEST_F(LedHandlers, EveryBoxRequestAnswersNotBound)
{
    for (std::uint32_t code : {0x6003u, 0x6004u, 0x6005u, 0x6006u}) {
        Reply r = op.Request(code, LedReq("><Value1>3</Value1><Value2>x</Value2>" + Item("CreateWall", "1")));
        ASSERT_TRUE(r.status) << std::hex << code << ": " << r.xml;
        EXPECT_EQ(*r.status, Master(0x1018)) << std::hex << code << ": " << r.xml;
    }
}

TEST_F(LedHandlers, PartitionsAreStoredAndReadBackPerUserAndWall)
{
    ASSERT_EQ(*op.Request(0x1017, SetPartition("", "RT_WALL.a", Item("SetPartition", "left-half"))).status, kLed(0));
    ASSERT_EQ(*op.Request(0x1017, SetPartition("", "RT_WALL.b", Item("SetPartition", "top"))).status, kLed(0));
    EXPECT_EQ(PartitionOf(op, "", "RT_WALL.a"), "left-half");
    EXPECT_EQ(PartitionOf(op, "", "RT_WALL.b"), "top");
    // Nothing stored for the administrator on that wall.
    EXPECT_EQ(PartitionOf(admin, "", "RT_WALL.a"), "");

    // An operator naming another user still acts on his own texts; the
    // administrator may name the user.
    ASSERT_EQ(*op.Request(0x1017, SetPartition("RT_USER.admin", "RT_WALL.a", Item("SetPartition", "mine"))).status,
              kLed(0));
    EXPECT_EQ(PartitionOf(admin, "", "RT_WALL.a"), "");
    // The text sent under the administrator's name has replaced the operator's own "left-half".
    EXPECT_EQ(PartitionOf(op, "", "RT_WALL.a"), "mine");
    EXPECT_EQ(PartitionOf(admin, "RT_USER.op", "RT_WALL.a"), "mine");

    // Set then delete leaves nothing; delete then set keeps the text.
    ASSERT_EQ(
        *op.Request(0x1017, SetPartition("", "RT_WALL.a", Item("SetPartition", "x") + Item("DelPartition", ""))).status,
        kLed(0));
    // Items run in the order sent: the text is stored first and then deleted.
    EXPECT_EQ(PartitionOf(op, "", "RT_WALL.a"), "");
    ASSERT_EQ(
        *op.Request(0x1017, SetPartition("", "RT_WALL.a", Item("DelPartition", "") + Item("SetPartition", "y"))).status,
        kLed(0));
    EXPECT_EQ(PartitionOf(op, "", "RT_WALL.a"), "y");
    // Another first key runs nothing; an unknown key after a good one
    // makes the answer mixed.
    EXPECT_EQ(*op.Request(0x1017, SetPartition("", "RT_WALL.a", Item("Other", "z"))).status, kLed(0));
    // The request answered success though it ran nothing, so only this read shows that "y" was
    // left alone.
    EXPECT_EQ(PartitionOf(op, "", "RT_WALL.a"), "y");
    EXPECT_EQ(*op.Request(0x1017, SetPartition("", "RT_WALL.a", Item("SetPartition", "w") + Item("Other", ""))).status,
              kLed(1));
    // The mixed answer undoes nothing: the good item before the unknown key stays stored.
    EXPECT_EQ(PartitionOf(op, "", "RT_WALL.a"), "w");
}

TEST_F(LedHandlers, KvmEventsWithoutAWallGoToTheProcessorOrEveryClient)
{
    auto events = [](const std::string &items) {
        return "<request version=\"1\"><record>" + items + "</record></request>";
    };
    // A signal without "@" and "-" names no processor: broadcast, 0x2011.
    Reply r = op.Request(0x3081, events("<item><signal>P1</signal><x>5</x></item>"));
    ASSERT_TRUE(r.status) << r.xml;
    EXPECT_EQ(*r.status, Master(0x2011)) << r.xml;
    // A processor without a controller: success.
    r = op.Request(0x3081, events("<item><signal>RT_PROCESSOR.none@3-x</signal></item>"));
    ASSERT_TRUE(r.status) << r.xml;
    EXPECT_EQ(*r.status, Master(0)) << r.xml;
    // A wall the registry does not hold leaves the previous event's code.
    r = op.Request(0x3081, events("<item><signal>P1</signal></item><item wallid=\"RT_WALL.none\"/>"));
    ASSERT_TRUE(r.status) << r.xml;
    EXPECT_EQ(*r.status, Master(0x2011)) << r.xml;
}

TEST_F(LedHandlers, SplitScreensAreBroadcastAndStoredAndAirScreensAnswerNoBody)
{
    Reply split = op.Request(0x9009, "<request version=\"1\"><record><wallid>RT_WALL.s1</wallid><splitScreenID>sp-2"
                                     "</splitScreenID><topHeightDisable>3</topHeightDisable><list><item>"
                                     "<splitScreenArea><left>-2</left><top>0</top><width>4</width><height>5</height>"
                                     "</splitScreenArea></item></list></record></request>");
    // The answer has no body and so no status to read; only its arrival can be checked.
    ASSERT_TRUE(split.received);
    EXPECT_EQ(split.xml, "");
    // The stored record is found under "SPLIT-SCREEN-" followed by the wall id sent above.
    Reply stored =
        op.Request(0x9004, "<request version=\"1\"><table name=\"CUSTOM_DATA\" match=\"false\"><record>"
                           "<item oid=\"SPLIT-SCREEN-RT_WALL.s1\"><data/></item></record></table></request>");
    ASSERT_TRUE(stored.status) << stored.xml;
    EXPECT_EQ(*stored.status, Master(0)) << stored.xml;
    for (const char *part : {"wallSplitStatus", "sp-2", "<left>-2</left>", "<topHeightDisable>3</topHeightDisable>"})
        EXPECT_NE(stored.xml.find(part), std::string::npos) << part << " in " << stored.xml;

    Reply air = op.Request(0x2021, "<request version=\"1\"><record><item><mode>m</mode><wallid>w</wallid></item>"
                                   "</record></request>");
    ASSERT_TRUE(air.received);
    EXPECT_EQ(air.xml, "");
}

TEST_F(LedHandlers, ModePreviewRequestsReachTheirBodies)
{
    const std::string unknownMode = "<request version=\"1\"><record><item>RT_MODE.none</item></record></request>";
    const std::string items =
        "<request version=\"1\"><record><item oid=\"RT_MODE.none\" value=\"1\"/></record></request>";
    for (auto [code, body] : {std::pair{0x3023u, unknownMode}, std::pair{0x3029u, items}, std::pair{0x3024u, items},
                              std::pair{0x3028u, items}}) {
        Reply r = admin.Request(code, body);
        ASSERT_TRUE(r.status) << std::hex << code << ": " << r.xml;
        // 0x1012 is the master's "not handled", so any other status shows that the code has a
        // handler.
        EXPECT_NE(*r.status, Master(0x1012)) << std::hex << code << ": " << r.xml;
    }
    // The unknown mode fails its item.
    EXPECT_EQ(*admin.Request(0x3023, unknownMode).status, Master(1));
}
