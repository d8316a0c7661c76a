// The command port's protocol library: resource identifiers, the decoder form
// of device_id, and the request bodies read back by their readers.
#include <GB28181CmdProtocol/GB28181CmdProtocol.h>

#include <gtest/gtest.h>

namespace {

TEST(GbProtocolTest, ParseGbResourceIdCases)
{
    // Type 0 alone does not mean the parse failed: the RT_WALL row gives type 0 with both
    // identifiers filled, while a wrong piece count or a lower-case gb28181 gives type 0 with both
    // empty. A new row has to state all three results.
    struct Case {
        const wchar_t *id;
        int type;
        const wchar_t *sub;
        const wchar_t *channel;
    } cases[] = {
        // a 20-digit sub-platform code loses its dot
        {L"GB28181.RT_SIGNAL.34020000002000000011.34020000001320000001", 3, L"34020000002000000011",
         L"34020000001320000001"},
        // a short piece keeps its dot
        {L"GB28181.RT_GROUP.A.B", 1, L"A.", L"B"},
        {L"GB28181.RT_SIGNAL.A.B.", 3, L"A.", L"B."},
        // three pieces: nothing
        {L"GB28181.RT_SIGNAL.A", 0, L"", L""},
        // four pieces with another type piece: type 0, both filled
        {L"GB28181.RT_WALL.A.B", 0, L"A.", L"B"},
        {L"gb28181.RT_SIGNAL.A.B", 0, L"", L""},
        {L"GB28181.RT_SIGNAL.A.B.C", 0, L"", L""},
        {L"", 0, L"", L""},
    };
    for (const Case &c : cases) {
        const gbproto::GbResourceId r = gbproto::ParseGbResourceId(c.id);
        // The identifier is narrowed character by character for the failure message, which works
        // because the rows are plain ASCII. EXPECT rather than ASSERT lets the remaining rows run
        // after a mismatch.
        EXPECT_EQ(r.type, c.type) << std::string(c.id, c.id + wcslen(c.id));
        EXPECT_EQ(r.subPlatformId, c.sub);
        EXPECT_EQ(r.channelId, c.channel);
    }
}

TEST(GbProtocolTest, DecoderFormCases)
{
    gbproto::DecoderTarget t;
    // ASSERT, because the checks below read what this call put into t. The camera is the text
    // before @@@@@, the decoder channel the text after *****, and the middle what lies between.
    ASSERT_TRUE(gbproto::SplitDecoderForm(L"CAM@@@@@SUB*****3", t));
    EXPECT_EQ(t.camera, L"CAM");
    EXPECT_EQ(t.middle, L"SUB");
    EXPECT_EQ(t.decoderChannel, L"3");
    EXPECT_EQ(gbproto::MakeDecoderForm(t), L"CAM@@@@@SUB*****3");
    // IsDecoderForm accepts text that SplitDecoderForm refuses on the next line, so a true here
    // does not promise that a split succeeds; the result of the split has to be checked too.
    EXPECT_TRUE(gbproto::IsDecoderForm(L"ab*****c"));
    EXPECT_FALSE(gbproto::SplitDecoderForm(L"ab*****c", t)) << "without @@@@@ it is refused, never cut out of range";
    EXPECT_FALSE(gbproto::SplitDecoderForm(L"*****c@@@@@", t)) << "@@@@@ after ***** is not the form";
    EXPECT_FALSE(gbproto::SplitDecoderForm(L"34020000001320000001", t));
}

TEST(GbProtocolTest, BodiesReadBackWhatTheirWritersWrote)
{
    gbproto::PlayItem play{L"34020000001320000001", L"127.0.0.1", 30000, L"34020000002000000011"};
    // Pointer and length come from two separate temporaries. Both live until the end of the full
    // expression, and the length fits because equal items are written as equal text.
    const auto plays = gbproto::ReadPlayRequest(gbproto::WritePlayRequest({play, play}).data(),
                                                gbproto::WritePlayRequest({play, play}).size());
    // Guards the indexing below, which looks at the second item to show that the reader goes on
    // past the first.
    ASSERT_EQ(plays.size(), 2u);
    EXPECT_EQ(plays[1].device_id, play.device_id);
    EXPECT_EQ(plays[1].media_recv_ip, play.media_recv_ip);
    EXPECT_EQ(plays[1].media_recv_port, 30000);
    EXPECT_EQ(plays[1].subPlatform_id, play.subPlatform_id);

    gbproto::PtzItem ptz{L"34020000002000000011", L"34020000001320000001", 1, 32, true, L"127.0.0.1"};
    const std::u16string ptzText = gbproto::WritePtzRequest({ptz});
    // The action travels as a name, not as the number 1. A round trip alone would still pass if
    // writer and reader changed the name together, so the text itself is checked.
    EXPECT_NE(ptzText.find(u"<action>PTZ_UP</action>"), std::u16string::npos);
    const auto ptzs = gbproto::ReadPtzRequest(ptzText.data(), ptzText.size());
    ASSERT_EQ(ptzs.size(), 1u);
    EXPECT_EQ(ptzs[0].action, 1);
    EXPECT_EQ(ptzs[0].speed, 32);
    EXPECT_TRUE(ptzs[0].stop);
    EXPECT_EQ(ptzs[0].device_id, ptz.device_id);

    // Values as the senders write them by hand: the port kept in 16 bits, an
    // unknown action 0, "stop" true for "TRUE" and "1" only.
    const std::u16string hand =
        u"<x version=\"7\"><record><item><device_id>d</device_id><media_recv_port>70000</media_recv_port>"
        u"<action>PTZ_NOPE</action><stop>TRUE</stop></item><item><stop>yes</stop></item></record></x>";
    // 70000 - 65536 = 4464 is the port expected here. The root element is called x, so the reader
    // does not depend on the root's name.
    EXPECT_EQ(gbproto::ReadPlayRequest(hand.data(), hand.size()).at(0).media_recv_port, 70000 & 0xFFFF);
    const auto handPtz = gbproto::ReadPtzRequest(hand.data(), hand.size());
    ASSERT_EQ(handPtz.size(), 2u);
    EXPECT_EQ(handPtz[0].action, 0);
    EXPECT_TRUE(handPtz[0].stop);
    EXPECT_FALSE(handPtz[1].stop);

    const std::u16string ids = gbproto::WriteIdentifierRequest({L"p1", L"p2"});
    // The parentheses around the vector keep the preprocessor from taking the comma inside the
    // braces as a macro argument separator.
    EXPECT_EQ(gbproto::ReadIdentifierRequest(ids.data(), ids.size()), (std::vector<std::wstring>{L"p1", L"p2"}));
    const std::u16string groups = gbproto::WriteGroupRequest({L"p1", L"a.b"});
    EXPECT_EQ(gbproto::ReadGroupRequest(groups.data(), groups.size()), (std::vector<std::wstring>{L"p1", L"a.b"}));

    auto record = std::make_shared<V3RD_RESOURCE_SERVER>();
    record->oid = L"platform1";
    record->model = L"GB28181";
    record->extra[L"SubID"] = L"34020000002000000011";
    const std::u16string platforms = gbproto::WritePlatformRequest({record});
    const auto read = gbproto::ReadPlatformRequest(platforms.data(), platforms.size());
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]->oid, L"platform1");
    // at() throws when the key was lost on the way, which fails the test instead of inserting an
    // empty value.
    EXPECT_EQ(read[0]->extra.at(L"SubID"), L"34020000002000000011");

    // Not XML or empty: no items; cut: what the parser built is read.
    EXPECT_TRUE(gbproto::ReadPlayRequest(u"garbage", 7).empty());
    EXPECT_TRUE(gbproto::ReadPlayRequest(nullptr, 0).empty());
    const std::u16string cut = gbproto::WritePlayRequest({play, play});
    // The values of one item alone take 20 + 9 + 5 + 20 = 54 characters, so dropping 40 from the
    // end cannot reach the first item.
    const auto partial = gbproto::ReadPlayRequest(cut.data(), cut.size() - 40);
    ASSERT_FALSE(partial.empty());
    EXPECT_EQ(partial[0].media_recv_port, 30000);
}

TEST(GbProtocolTest, CommandNames)
{
    EXPECT_STREQ(gbproto::CommandName(0xB001), "CMD_UPDATE_GB28181PLATFORM");
    EXPECT_STREQ(gbproto::CommandName(0xB007), "CMD_GB28181PLATFORM_REFRESH_GROUP");
    // A code without a name gives an empty string, not null; EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(gbproto::CommandName(0xB008), "");
}

} // namespace
