// Receive dispatch, composite commands and configuration keys.
#include "PS_Coder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace psdk;
using namespace psdk::test;

namespace {

// A one-byte header "Recv" (Kind, Code) and commands of every composite type.
const char kDescription[] = R"(
<PROCESSORCOMMANDINFO>
  <HEAD>
    <Send len="2"><param type="uint8" default="0">Kind</param><param type="uint8" default="0">Code</param></Send>
    <Recv len="2"><param type="uint8">Kind</param><param type="uint8" format="0x%02x">Code</param></Recv>
  </HEAD>
  <CONFIG>
    <SwitchMsg><MsgType value="1">Kind</MsgType><MsgType value="0x85">Code</MsgType></SwitchMsg>
    <ReturnStatus><Fail>1</Fail></ReturnStatus>
    <ProcessorType>-5</ProcessorType>
    <ProcessorFlag>0x1A2B3</ProcessorFlag>
    <External_WinID>1</External_WinID>
  </CONFIG>
  <COMMAND>
    <OK><Send Code="7"><param type="uint8">V</param></Send><Recv/></OK>
    <NEEDS><Send><param type="uint8">Absent</param></Send><Recv/></NEEDS>
    <COMBO type="Combination">
      <A><Send><param type="uint8" default="1">a</param></Send></A>
      <B><Send><paramZ/></Send></B>
      <C type="bogus"><X/></C>
    </COMBO>
    <NA type="Combination">
      <A><Send><param type="uint8">Absent</param></Send></A>
      <B><Send><param type="uint8">Absent</param></Send></B>
    </NA>
    <UNI type="Union">
      <A><Send><param type="uint8">Absent</param></Send></A>
      <B><Send><param type="uint8" default="2">b</param></Send></B>
    </UNI>
    <LOWER type="nosend"><Send/></LOWER>
    <NORECV type="norecv"><Send/></NORECV>
    <EMPTY type="Union"/>
    <LOOP type="WhileSuccess">
      <A><Send><param type="uint8" default="1">a</param></Send></A>
    </LOOP>
  </COMMAND>
  <MESSAGE>
    <M1><Recv Code="133"><param type="uint8">x</param></Recv></M1>
  </MESSAGE>
</PROCESSORCOMMANDINFO>)";

struct Loaded {
    Loaded() { EXPECT_TRUE(coder.LoadText(kDescription)); }
    CCoder coder;
};

std::uint32_t Encode(CCoder &coder, const std::wstring &name, StatusNode &node, std::vector<EncodedPacket> &packets,
                     ValuesMap values = {})
{
    CommandArgs args{&values, &packets, nullptr, nullptr};
    return coder.ApplyCommand(name, node, &CCoder::EncodePacket, args);
}

} // namespace

TEST(Coder, SwitchMsgComparesTextsExactly)
{
    Loaded d;
    // Code is formatted "0x%02x": 0x85 reads back as "0x85", which matches the text.
    EXPECT_TRUE(d.coder.IsMessage(Bytes("01 85").data(), 2));
    EXPECT_FALSE(d.coder.IsMessage(Bytes("00 85").data(), 2));
    EXPECT_FALSE(d.coder.IsMessage(Bytes("01 84").data(), 2));
    // A field beyond the bytes reads as a failure, not as the expected text.
    EXPECT_FALSE(d.coder.IsMessage(Bytes("01").data(), 1));
}

TEST(Coder, FindMessageComparesNumbers)
{
    Loaded d;
    OUT_STATUS out;
    out.outputForm = 1;
    ASSERT_EQ(d.coder.DecodeMessage(Bytes("01 85 2A").data(), 3, out), 1);
    ASSERT_EQ(out.results.size(), 1u);
    EXPECT_EQ(out.results[0].name, L"x");
    EXPECT_EQ(out.results[0].value, L"42");
    OUT_STATUS none;
    EXPECT_EQ(d.coder.DecodeMessage(Bytes("01 86 2A").data(), 3, none), 0);
}

TEST(Coder, CompositeCommandTypes)
{
    Loaded d;
    struct Case {
        const wchar_t *name;
        std::uint32_t want;
        std::size_t children;
        std::size_t packets;
    } cases[] = {
        {L"OK", 0, 0, 1},
        {L"NEEDS", 0x80000002u, 0, 0},
        {L"COMBO", 1, 2, 1}, // A succeeds, B not applicable (removed), C not accepted: 1
        {L"NA", 4100, 0, 0},
        {L"UNI", 0, 1, 1},
        {L"LOWER", 0x80000000u, 0, 0},
        {L"NORECV", 0, 0, 1},
        {L"EMPTY", 4100, 0, 0},
        {L"MISSING", 0x80000002u, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::wcslen(c.name)));
        StatusNode node;
        std::vector<EncodedPacket> packets;
        EXPECT_EQ(Encode(d.coder, c.name, node, packets, {{L"V", L"3"}}), c.want);
        EXPECT_EQ(node.children.size(), c.children);
        EXPECT_EQ(packets.size(), c.packets);
    }
    StatusNode node;
    std::vector<EncodedPacket> packets;
    Encode(d.coder, L"OK", node, packets, {{L"V", L"3"}});
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(Hex(packets[0].bytes), "00 07 03"); // the Send attribute fills the header
    StatusNode norecv;
    std::vector<EncodedPacket> p2;
    Encode(d.coder, L"NORECV", norecv, p2);
    ASSERT_EQ(p2.size(), 1u);
    EXPECT_TRUE(p2[0].noWait);
    EXPECT_FALSE(p2[0].forced);
}

TEST(Coder, WhileSuccessStopsAtItsCap)
{
    Loaded d;
    StatusNode node;
    std::vector<EncodedPacket> packets;
    ValuesMap values;
    int calls = 0;
    // An operation that adds a value on every pass never lets the values settle.
    CommandOperation grows = [&](const CCoder &, const std::wstring &, const std::wstring &, StatusNode &,
                                 CommandArgs &args) {
        ++calls;
        (*args.values)[L"k" + std::to_wstring(calls)] = L"v";
        return 0u;
    };
    CommandArgs args{&values, &packets, nullptr, nullptr};
    EXPECT_EQ(d.coder.ApplyCommand(L"LOOP", node, grows, args), 4100u);
    EXPECT_EQ(calls, CCoder::kMaxWhileSuccessPasses);

    // Values that settle end the loop: two passes give 0.
    int passes = 0;
    CommandOperation settles = [&](const CCoder &, const std::wstring &, const std::wstring &, StatusNode &,
                                   CommandArgs &a) {
        if (++passes == 1)
            (*a.values)[L"once"] = L"v";
        return 0u;
    };
    ValuesMap v2;
    CommandArgs args2{&v2, &packets, nullptr, nullptr};
    StatusNode n2;
    EXPECT_EQ(d.coder.ApplyCommand(L"LOOP", n2, settles, args2), 0u);
    EXPECT_EQ(passes, 2);
}

TEST(Coder, ConfigurationKeys)
{
    Loaded d;
    EXPECT_EQ(d.coder.ReadConfigProcessorType(), 0);      // -5 reads as 0
    EXPECT_EQ(d.coder.ReadConfigProcessorFlag(), 0xA2B3); // low 16 bits
    EXPECT_FALSE(d.coder.ReadConfigExternalWinId());      // "1" is not "true"
    EXPECT_FALSE(d.coder.IsSuccessStatus(1));             // only a Fail child: 1 fails
    EXPECT_TRUE(d.coder.IsSuccessStatus(0));
    EXPECT_TRUE(d.coder.IsSuccessStatus(2));

    CCoder proc;
    ASSERT_TRUE(LoadTestProc(proc));
    EXPECT_TRUE(proc.ReadConfigExternalWinId()); // "true"
    EXPECT_EQ(proc.ReadConfigProcessorType(), 3000);
    EXPECT_EQ(proc.ReadConfigDeviceErrCode(), 5);
    EXPECT_EQ(proc.ReadConfigSessionIdOffset(), 8);
    EXPECT_EQ(proc.ReadConfigRecvTimeouts(), 400);
    EXPECT_TRUE(proc.IsSuccessStatus(0));
    EXPECT_FALSE(proc.IsSuccessStatus(3)); // a Success child: everything else fails
    std::vector<ProcessLinkRecord> links;
    std::wstring heart;
    proc.ReadConfigProcessLink(links, heart);
    EXPECT_EQ(heart, L"CommandLink");
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[1].name, L"MessageLink");
    CCoder empty;
    EXPECT_TRUE(empty.IsSuccessStatus(12345)); // no ReturnStatus: every status succeeds
}

TEST(Coder, HeaderStatusSetsTheStatusIdBeforeTheBody)
{
    CCoder proc;
    ASSERT_TRUE(LoadTestProc(proc));
    // status 0x10 in the header; answer to GETVERSION.
    const auto bytes = Bytes("AA 55 00 01 00 00 00 01 00 00 00 1C 00 00 00 10 00 02 00 07 53 49 4D 00 00 00 00 00");
    OUT_STATUS out;
    ASSERT_EQ(proc.DecodeResponse(L"GETVERSION", bytes.data(), bytes.size(), out), 1);
    EXPECT_EQ(out.statusId, 16);
    EXPECT_EQ(out.headerValues[L"SessionID"], L"1");
    std::wstring name;
    EXPECT_TRUE(FindResultPair(out.results, L"Name", name));
    EXPECT_EQ(name, L"SIM");
    // An answer shorter than its header: the body reports too few bytes.
    OUT_STATUS shortOut;
    EXPECT_EQ(proc.DecodeResponse(L"GETVERSION", bytes.data(), 10, shortOut), 0);
    EXPECT_EQ(proc.DecodeResponse(L"NOSUCH", bytes.data(), bytes.size(), shortOut), -1);
}

TEST(Coder, OptionQueryCollectsMarkedFields)
{
    const char xml[] = R"(<PROCESSORCOMMANDINFO><COMMAND><SUPPORT><AUDIO><Get>
      <Q1><Recv><param oid_lv="1">Vol</param><param>Other</param></Recv></Q1>
      <Q2><Recv><param oid_lv="1">Mute</param><param oid_lv="1">Vol</param></Recv></Q2>
    </Get></AUDIO><BROKEN><Get><Q1/></Get></BROKEN></SUPPORT></COMMAND></PROCESSORCOMMANDINFO>)";
    CCoder coder;
    ASSERT_TRUE(coder.LoadText(xml));
    NameList names;
    EXPECT_EQ(coder.CheckSupport(L"AUDIO", names, nullptr), 0u);
    EXPECT_EQ(names, (NameList{L"Vol", L"Mute"}));
    std::map<std::wstring, NameList> perQuery;
    EXPECT_EQ(coder.CollectSupport(L"AUDIO", perQuery), 1);
    EXPECT_EQ(perQuery[L"AUDIO/Get/Q2"], (NameList{L"Mute", L"Vol"}));
    NameList none;
    EXPECT_EQ(coder.CheckSupport(L"BROKEN", none, nullptr), 4100u); // a query without an answer layout
    EXPECT_EQ(coder.CheckSupport(L"NOSUCH", none, nullptr), 4100u);
}

TEST(Coder, ANegativeHeaderLengthNeverWidensTheBody)
{
    const char xml[] = R"(<PROCESSORCOMMANDINFO><HEAD><Recv len="-4"/></HEAD>
      <COMMAND><X><Recv><param type="string" len="sendhost">T</param></Recv></X></COMMAND></PROCESSORCOMMANDINFO>)";
    CCoder coder;
    ASSERT_TRUE(coder.LoadText(xml));
    // Only the first two bytes are the packet; the rest must stay unread.
    const auto bytes = Bytes("41 42 43 44 45 46");
    OUT_STATUS out;
    ASSERT_EQ(coder.DecodeResponse(L"X", bytes.data(), 2, out), 1);
    std::wstring text;
    ASSERT_TRUE(FindResultPair(out.results, L"T", text));
    EXPECT_EQ(text, L"AB");
}
