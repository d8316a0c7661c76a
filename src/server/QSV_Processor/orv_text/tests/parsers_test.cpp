// Reply parsers and command encoders of the text protocol, from golden texts.
#include <QSV_OrvText/OrvEncoders.h>
#include <QSV_OrvText/WndMgr.h>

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

TEST(OrvParsers, WindowInfo300TakesTheFirstDigitRun)
{
    WindowInfo info;
    info.id = 7;
    info.cropHStart = 55;
    ParseWindowInfo300("<The 7 window is:\r\nvalue is 12 and 34\r\ncrop hs is none\r\ncrop hw is 640\r\n"
                       "crop vs is 0\r\ncrop vw is 480\r\nh start is 100\r\nh end is 2020\r\n"
                       "v start is x20y30\r\nv end is 1080\r\n>\r\n",
                       info);
    EXPECT_EQ(info.id, 7);
    EXPECT_EQ(info.value1, 12);    // several numbers: the first
    EXPECT_EQ(info.cropHStart, 0); // "is" without digits: 0
    EXPECT_EQ(info.cropHWidth, 640);
    EXPECT_EQ(info.cropVWidth, 480);
    EXPECT_EQ(info.hStart, 100u); // plain pixels, not device-encoded
    EXPECT_EQ(info.hEnd, 2020u);
    EXPECT_EQ(info.vStart, 20u);
    EXPECT_EQ(info.vEnd, 1080u);

    WindowInfo one;
    one.cropHStart = 9;
    ParseWindowInfo300("<The 7 window is:\r\n", one);
    EXPECT_EQ(one.cropHStart, 9); // a single line parses nothing
}

TEST(OrvParsers, WindowDescriptionItemsAndGroups)
{
    WindowInfo info;
    info.hStart = EncodeCoord(100);
    info.hEnd = EncodeCoord(2020);
    info.vStart = EncodeCoord(20);
    info.vEnd = EncodeCoord(1100);
    PROPERTY_DESCRIPTION d;
    DescribeWindow(info, true, d);
    const std::vector<std::pair<std::wstring, std::wstring>> expected = {
        {L"ORV_WinPosHStart", L"100"},   {L"ORV_WinPosHWidth", L"1920"},  {L"ORV_WinPosVStart", L"20"},
        {L"ORV_TailorVWidth", L"1080"},  {L"ORV_ImagTailorHStart", L"0"}, {L"ORV_ImagTailorHWidth", L"0"},
        {L"ORV_ImagTailorVStart", L"0"}, {L"ORV_ImagTailorVWidth", L"0"}};
    ASSERT_EQ(d.items.size(), expected.size());
    auto it = d.items.begin();
    for (const auto &[key, value] : expected) {
        EXPECT_EQ(it->oid, key);
        EXPECT_EQ(it->name, key);
        EXPECT_EQ(it->value, value) << std::string(key.begin(), key.end());
        EXPECT_EQ(it->type, L"int");
        EXPECT_EQ(it->ui, L"hsrollbar");
        EXPECT_EQ(it->max, L"10000");
        ++it;
    }
    ASSERT_EQ(d.groups.size(), 2u);
    EXPECT_EQ(d.groups.front().oid, L"ORV_WinPosGroup");
    EXPECT_TRUE(d.groups.front().associate);
    ASSERT_EQ(d.groups.front().members.size(), 4u);
    EXPECT_EQ(d.groups.front().members.back().oid, L"ORV_TailorVWidth");
    EXPECT_EQ(d.groups.back().oid, L"ORV_ImagTailorGroup");
    EXPECT_EQ(d.groups.back().members.front().oid, L"ORV_ImagTailorHStart");

    // The 300 family's values are plain pixels.
    WindowInfo plain;
    plain.hStart = 10;
    plain.hEnd = 110;
    plain.vStart = 0;
    plain.vEnd = 50;
    PROPERTY_DESCRIPTION p;
    DescribeWindow(plain, false, p);
    EXPECT_EQ(p.items.front().value, L"10");
    EXPECT_EQ(std::next(p.items.begin())->value, L"100");
}

TEST(OrvEncoders, StreamUrlAndModeCommands)
{
    struct Case {
        const wchar_t *channel, *offset;
        const char *text;
    };
    const Case cases[] = {
        {L"7", L"5", "<surl,0,0,rtsp://cam/1>"},
        {L"8", L"5", "<surl,1,0,rtsp://cam/1>"},
        {L"4", L"5", "<surl,-1,0,rtsp://cam/1>"}, // below the offset by an odd amount
        {L"10", L"9", "<surl,1,0,rtsp://cam/1>"},
    };
    for (const auto &c : cases) {
        PROC_PARAM_MAP params{{L"channel", c.channel}, {L"offset", c.offset}, {L"url", L"rtsp://cam/1"}};
        drvfw::TextCommandList list;
        EXPECT_EQ(BuildSurlCmd(params, list), ReadParam(params, L"channel"));
        EXPECT_EQ(Text(list), c.text);
        EXPECT_EQ(list.front().word, L"surl");
    }
    drvfw::TextCommandList list;
    BuildSmodCmd({{L"channel", L"1"}}, list);
    EXPECT_EQ(Text(list), "<smod,1,1>");
}

TEST(OrvEncoders, StreamUrlChecksAndMasking)
{
    EXPECT_TRUE(IsSafeStreamUrl(L"rtsp://user:pw@10.0.0.5:554/live?ch=1"));
    EXPECT_TRUE(IsSafeStreamUrl(L""));
    for (const wchar_t *bad : {L"rtsp://a/b>", L"rtsp://a/<b", L"rtsp://a/b,c", L"rtsp://a\r", L"rtsp://a\nb"})
        EXPECT_FALSE(IsSafeStreamUrl(bad));

    const std::pair<const wchar_t *, const wchar_t *> masks[] = {
        {L"rtsp://user:secret@10.0.0.5:554/live", L"rtsp://***@10.0.0.5:554/live"},
        {L"rtsp://user@cam/live", L"rtsp://***@cam/live"},
        {L"rtsp://a:b@c@cam/x@y", L"rtsp://***@cam/x@y"}, // '@' in the path is not the user part
        {L"rtsp://cam/live@2", L"rtsp://cam/live@2"},
        {L"user:pw@cam", L"***@cam"},
        {L"rtsp://cam", L"rtsp://cam"},
        {L"", L""},
    };
    for (const auto &[url, shown] : masks)
        EXPECT_EQ(MaskUrlCredentials(url), shown);
}

// A number that does not fit, or "<Err>", makes the reply malformed: the
// parser answers false and no value wraps or is taken as data.
TEST(OrvParsers, NumbersOutOfRangeAndErrRepliesAreMalformed)
{
    const std::string big = "99999999999";
    {
        OutTableInfo t;
        EXPECT_TRUE(ParseOutTable("<x\r\n3,\r\na is 1\r\n>\r\n", 0, t));
        EXPECT_FALSE(ParseOutTable("<x\r\n3,\r\na is " + big + "\r\n>\r\n", 0, t));
        EXPECT_FALSE(ParseOutTable("<x\r\n" + big + ",\r\n>\r\n", 0, t));
        EXPECT_FALSE(ParseOutTable("<x\r\n3,\r\na\r\nb\r\nc\r\nd\r\ne\r\n0 : " + big + ",\r\n>\r\n", 0, t));
        EXPECT_FALSE(ParseOutTable("<Err>\r\n", 0, t));
    }
    {
        OutTable300 t;
        EXPECT_FALSE(ParseOutTable300("<x\r\n3,\r\na is -" + big + "\r\n>\r\n", 0, t));
    }
    {
        std::vector<OutputCard> cards;
        EXPECT_FALSE(ParseOutputCardList("<Output cards\r\n" + big + " IP-P\r\n>\r\n", cards));
        EXPECT_FALSE(ParseOutputCardList("<Err>\r\n", cards));
        std::list<CARD_INFO> inputs;
        EXPECT_FALSE(ParseCardLines("<a\r\nb\r\n" + big + " DVI-I\r\n>\r\n", true, inputs));
        EXPECT_FALSE(ParseCardLines("<a\r\nb\r\n70000 DVI-I\r\n>\r\n", true, inputs));
        EXPECT_FALSE(ParseCardLines("<Err>\r\n", true, inputs));
        EXPECT_TRUE(inputs.empty());
    }
    {
        std::vector<LedParam> leds;
        EXPECT_FALSE(ParseLedParam("<The 4 LED parameter is:\r\nv is 6\r\nv is 0x    0002\r\nv is 0x    3\r\n"
                                   "x is 0x 80007530\r\ny is 0x 0\r\nv is " + big + "\r\n>\r\n",
                                   4, leds));
        EXPECT_FALSE(ParseLedParam("<The " + big + " LED parameter is:\r\nv is 1\r\n>\r\n", 4, leds));
        EXPECT_FALSE(ParseLedParam("<Err>\r\n", 4, leds));
        EXPECT_TRUE(leds.empty()) << "nothing of a malformed reply is kept";
    }
    {
        WindowInfo w;
        EXPECT_FALSE(ParseWindowInfo("<The 1 window is:\r\nv is " + big + "\r\n>\r\n", w));
        EXPECT_FALSE(ParseWindowInfo300("<The 1 window is:\r\nv is " + big + "\r\n>\r\n", w));
        EXPECT_FALSE(ParseWindowInfo("<Err>\r\n", w));
        EXPECT_TRUE(ParseWindowInfo("<The 1 window is:\r\nv is -2147483648\r\n>\r\n", w));
        EXPECT_EQ(w.value1, INT32_MIN);
    }
}

// Hide and show, which no command carries, are refused; lock and unlock,
// the master's own, need no command; an earlier step's failure stays the
// answer, a success gives way to the refusal.
TEST(OrvWindowFlags, HideAndShowRefusedLockKeptWithoutHidingAnEarlierFailure)
{
    const PROC_RESULT ok = MakeDriverResult(0), notSent = MakeDriverResult(4101);
    const PROC_RESULT refused = MakeDriverResult(kProcStatusNotSupported);
    struct Case {
        const char *name;
        PROC_PARAM_MAP params;
        PROC_RESULT earlier, expected;
    };
    const Case cases[] = {
        // Without a raise the answer before the flags is "nothing done".
        {"hide alone", {{L"WinImageHide", L"1"}}, refused, refused},
        {"hide beside a lock", {{L"WinImageHide", L"1"}, {L"WinLock", L"1"}}, refused, refused},
        {"lock alone", {{L"WinLock", L"1"}}, refused, ok},
        {"unlock alone", {{L"WinUnock", L"1"}}, refused, ok},
        {"an empty flag is not given", {{L"WinImageHide", L""}, {L"WinLock", L""}}, refused, refused},
        {"show after a raise", {{L"WinImageSetTop", L"1"}, {L"WinImageShow", L"33"}}, ok, refused},
        {"lock after a raise", {{L"WinImageSetTop", L"1"}, {L"WinLock", L"1"}}, ok, ok},
        {"lock after a raise not sent", {{L"WinImageSetTop", L"1"}, {L"WinLock", L"1"}}, notSent, notSent},
        {"hide after a raise not sent", {{L"WinImageSetTop", L"1"}, {L"WinImageHide", L"1"}}, notSent, notSent},
        {"no flag", {{L"WinImageSetTop", L"1"}}, notSent, notSent},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AnswerWindowFlags(c.params, c.earlier), c.expected) << c.name;
}

// A decode flag a closed window gives back is free for the next window of
// its channel; giving back what was not taken changes nothing.
TEST(IpDecodeFlags, AFlagGivenBackIsFreeAgain)
{
    const int32_t channel = 90417; // no other test uses it
    EXPECT_EQ(TakeIpDecodeFlag(channel, 1), 17);
    EXPECT_EQ(TakeIpDecodeFlag(channel, 1), 18);
    ReleaseIpDecodeFlag(channel, 17);
    EXPECT_EQ(IpDecodeFlagsHeld(channel), 1);
    EXPECT_EQ(TakeIpDecodeFlag(channel, 1), 17) << "the slot given back, not a third one";
    ReleaseIpDecodeFlag(channel, 17);
    ReleaseIpDecodeFlag(channel, 18);
    EXPECT_EQ(IpDecodeFlagsHeld(channel), 0);
    EXPECT_EQ(TakeIpDecodeFlag(channel, 0), 3);
    ReleaseIpDecodeFlag(channel, 3);
    ReleaseIpDecodeFlag(channel, 3);
    ReleaseIpDecodeFlag(channel, 99);
    EXPECT_EQ(IpDecodeFlagsHeld(channel), 0);
    EXPECT_EQ(TakeIpDecodeFlag(channel, 1), 17);
    ReleaseIpDecodeFlag(channel, 17);
    EXPECT_EQ(IpDecodeFlagsHeld(channel), 0);
}
