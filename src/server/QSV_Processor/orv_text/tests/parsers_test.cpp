// Reply parsers and command encoders of the text protocol, from golden texts.
#include <QSV_OrvText/OrvEncoders.h>

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

using namespace orv;

namespace {

std::string Text(const drvfw::TextCommandList &list)
{
    std::string s;
    for (const auto &c : list)
        s.append(c.command.begin(), c.command.end());
    return s;
}

} // namespace

TEST(OrvParsers, InputCardsTranslateTypesAndSkipHeaderAndLastLine)
{
    std::list<CARD_INFO> cards;
    ParseCardLines("<Input card info:\r\nslot type\r\n1 DVI-I\r\n2 NET_E x\r\n9 AUDIO_SW\r\n0x1A SDI\r\n>\r\n", true,
                   cards);
    ASSERT_EQ(cards.size(), 4u);
    auto it = cards.begin();
    EXPECT_EQ(it->slot, 1);
    EXPECT_EQ(*it->signalOutputs.begin(), uint32_t(Str2SignalOutput(L"Dual-Link")));
    ++it;
    EXPECT_EQ(*it->signalOutputs.begin(), uint32_t(Str2SignalOutput(L"IPVIDEO")));
    ++it;
    EXPECT_EQ(it->slot, 9);
    EXPECT_EQ(*it->signalOutputs.begin(), uint32_t(Str2SignalOutput(L"AUDIO")));
    ++it;
    EXPECT_EQ(it->slot, 26);
    cards.clear();
    ParseCardLines("<a\r\nb\r\n>\r\n", true, cards);
    EXPECT_TRUE(cards.empty());
}

TEST(OrvParsers, VonfLineOneQuirk)
{
    const std::string reply = "<Output cards\r\n3 IP-P\r\n4 DVI-I\r\n>\r\n";
    std::list<CARD_INFO> cards;
    ParseCardLines(reply, false, cards);
    ASSERT_EQ(cards.size(), 1u); // line 1 skipped by the ability parser
    std::vector<OutputCard> list;
    ParseOutputCardList(reply, list);
    ASSERT_EQ(list.size(), 2u); // but read by the layout query
    EXPECT_EQ(list[0].number, 3);
    EXPECT_EQ(list[0].type, "IP-P");
}

TEST(OrvParsers, FirstIsRuleAndDeviceCoordinates)
{
    std::vector<LedParam> leds;
    // "This" holds the first "is": the value is read 3 characters after it.
    ParseLedParam("<The 4 LED parameter is:\r\nv is 0x0001\r\nv is 0x    0002\r\nv is 0x    0003\r\n"
                  "x is 0x 80007530\r\ny is 0x 00007530\r\nv is 6\r\nv is 7\r\nThis 200\r\nheight is 100\r\n>\r\n",
                  4, leds);
    ASSERT_EQ(leds.size(), 1u);
    EXPECT_EQ(leds[0].id, 4);
    EXPECT_EQ(DecodeCoord(leds[0].x), 300);
    EXPECT_EQ(DecodeCoord(leds[0].y), 0); // top bit clear
    EXPECT_EQ(leds[0].width, 200);
    EXPECT_EQ(leds[0].height, 100);
    EXPECT_EQ(leds[0].value2, 2u);
    EXPECT_EQ(DecodeCoord(0x80007530u), 300);
}

TEST(OrvParsers, OutTableIdsAndPairs)
{
    OutTableInfo t;
    ParseOutTable("<x\r\n3,5,7\r\na is 1\r\nb is 2\r\nc is 3\r\nd is 4\r\nThe current out_table for 2  is:\r\n"
                  "0 : 1,1 : 2,4 : 0,\r\n>\r\n",
                  2, t);
    EXPECT_EQ(t.windowIds, (std::vector<int>{3, 5}));
    EXPECT_EQ(t.outputs, (std::vector<int>{1, 2}));
    EXPECT_EQ(t.values[3], 4);
    EXPECT_EQ(t.index, 2);
}

TEST(OrvParsers, LongReplyIsCutWithoutOverrun)
{
    const std::string reply = "<The Software Version is 300, DATE is 1>\r\n" + std::string(5000, 'y') + "\r\n>\r\n";
    const auto lines = ReplyLines(reply);
    size_t total = 0;
    for (auto &l : lines)
        total += l.size();
    EXPECT_LE(total, 1023u);
    std::wstring v;
    EXPECT_TRUE(ParseVersionText(reply, v));
    EXPECT_EQ(v, L"300");
    EXPECT_TRUE(IsErrorReply("<err>\r\n"));
    EXPECT_TRUE(IsErrorReply("xxErrxx"));
    EXPECT_FALSE(IsErrorReply("<ok>\r\n"));
}

TEST(OrvEncoders, CommandTextsByteForByte)
{
    struct Case {
        PROC_PARAM_MAP params;
        std::function<void(const PROC_PARAM_MAP &, drvfw::TextCommandList &)> build;
        std::string text;
    } cases[] = {
        {{{L"WinX", L"0"},
          {L"WinY", L"0"},
          {L"WinW", L"1920"},
          {L"WinH", L"1080"},
          {L"SysId", L"1"},
          {L"WinID", L"10000"},
          {L"CollectChannel", L"5"}},
         [](auto &p, auto &l) { BuildOpenCmd(p, l, nullptr); },
         "<open,0,0,5,0,0,0,0,32768,0,32768,0,32770,60928,32769,42464>"},
        {{{L"WinX", L"0"},
          {L"WinY", L"0"},
          {L"WinW", L"1920"},
          {L"WinH", L"1080"},
          {L"SysId", L"1"},
          {L"WinID", L"0x2710"},
          {L"CollectChannel", L"5"}},
         [](auto &p, auto &l) { BuildMoveCmd(p, l, nullptr); },
         "<move, 0, 5, 0, 0, 0, 0, 32768, 0, 32768, 0, 32770, 60928, 32769, 42464>"},
        {{{L"SysId", L"2"}, {L"WinID", L"10003"}}, [](auto &p, auto &l) { BuildShutCmd(p, l); }, "<shut,203>"},
        {{{L"SysId", L"1"}, {L"WinID", L"9999"}}, [](auto &p, auto &l) { BuildShutCmd(p, l); }, ""},
        {{{L"SysId", L"1"}}, [](auto &p, auto &l) { BuildRsetCmd(p, l); }, "<rset,0>"},
        {{{L"SysId", L"0"}}, [](auto &p, auto &l) { BuildRsetCmd(p, l); }, ""},
        {{{L"SysId", L"1"}, {L"WinID", L"10003"}, {L"WinImageSetTop", L"5"}},
         [](auto &p, auto &l) { BuildTorbCmd(p, l); },
         "<Torb,3,1>"},
        {{{L"SysId", L"1"}, {L"WinID", L"10003"}, {L"WinImageSetTop", L"x"}},
         [](auto &p, auto &l) { BuildTorbCmd(p, l); },
         "<Torb,3,0>"},
        {{{L"SysId", L"1"}, {L"WinID", L"10003"}}, [](auto &p, auto &l) { BuildTorbCmd(p, l); }, ""},
        {{{L"SysId", L"1"}, {L"TestPic_OutPut_Type", L"TEST_PIC_1"}, {L"TestPic_Grid_Count", L"4"}},
         [](auto &p, auto &l) { BuildTmodCmd(p, l); },
         "<tmod,0,1,4,0,0,0>"},
        {{{L"SysId", L"2"},
          {L"TestPic_OutPut_Type", L"TEST_PIC_16"},
          {L"Red", L"1"},
          {L"Green", L"2"},
          {L"Blue", L"3"}},
         [](auto &p, auto &l) { BuildTmodCmd(p, l); },
         "<tmod,1,2,0,1,2,3>"},
        {{{L"SysId", L"1"}, {L"TestPic_OutPut_Type", L"test_pic_1"}},
         [](auto &p, auto &l) { BuildTmodCmd(p, l); },
         "<tmod,0,0,4,0,0,0>"},
    };
    for (const auto &c : cases) {
        drvfw::TextCommandList list;
        c.build(c.params, list);
        EXPECT_EQ(Text(list), c.text);
    }
    // A system rectangle offsets the window.
    SystemRects systems{{L"2", Rect{1920, 0, 3840, 1080}}};
    drvfw::TextCommandList list;
    BuildOpenCmd({{L"WinX", L"100"}, {L"SysId", L"2"}, {L"WinID", L"10000"}}, list, &systems);
    EXPECT_EQ(Text(list), "<open,1,200,0,0,0,0,0,32771,5392,32768,0,32771,5392,32768,0>");
}

TEST(OrvEncoders, VersionReplyNeedsSevenFields)
{
    drvfw::TextCommand c;
    const std::string r = "<reid,1,2,3,4,5,6>\r\n";
    c.reply.assign(r.begin(), r.end());
    c.replyLength = uint32_t(r.size());
    c.status = 0;
    std::wstring v;
    ReadVersionReply(c, v);
    EXPECT_EQ(v, L"1-2-3-4");
    const std::string r8 = "<reid,1,2,3,4,5,6,7>";
    c.reply.assign(r8.begin(), r8.end());
    c.replyLength = uint32_t(r8.size());
    std::wstring w;
    ReadVersionReply(c, w);
    EXPECT_EQ(w, L"");
}
