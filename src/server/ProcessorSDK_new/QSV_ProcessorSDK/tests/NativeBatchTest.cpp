// Natively built batch packets: the bytes of each builder written by hand,
// then whole batches over loopback against the simulator, which parses the
// native packets with its own code.
#include "PS_ProcessLink.h"
#include "PS_Protocol.h"
#include "ProcessorSim.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

using namespace psdk;
using namespace psdk::test;

namespace {

// The native descriptions lie in the same folder as the test protocol file, whose path the build
// supplies.
std::filesystem::path TestDescriptions() { return std::filesystem::path(PSDK_TEST_PROTOCOL).parent_path(); }

// A protocol object without a connection. Builders put their packets into batch and leave a wait
// in protocol, so a test can compare exact bytes and count waits. batch is kept between calls,
// which is what lets a later request join an earlier packet.
struct Native {
    explicit Native(int type)
    {
        // A type other than 3000 or 50000 loads the description of 700.
        const char *file = type == 3000 ? "Native3000.xml" : type == 50000 ? "Native50000.xml" : "Native700.xml";
        EXPECT_TRUE(coder.LoadFile(TestDescriptions() / file));
        protocol = std::make_unique<CCommandProtocol>(coder);
        protocol->SetSessionCounter(0); // the first packet id is 1
    }
    tagMulDataSend Request(const wchar_t *command, ValuesMap values)
    {
        tagMulDataSend r;
        r.commands = {command};
        r.values = std::move(values);
        return r;
    }
    // Declared before protocol, so it is destroyed after the protocol built from it.
    CCoder coder;
    std::unique_ptr<CCommandProtocol> protocol;
    NativeBatch batch;
    OUT_STATUS out;
};

// The bytes of the whole batch in sending order, as Hex text. n bytes make 3n - 1 characters,
// which the size check in the window test relies on.
std::string All(const NativeBatch &batch)
{
    Packet bytes;
    batch.AppendTo(bytes);
    return Hex(bytes);
}

// The eleven parameter bytes that follow a channel number when the request sets none of them.
const std::string kDefaultRgb = "14 14 14 73 73 73 00 00 00 00 00";

} // namespace

// ---------------------------------------------------------------------------
// Bytes of the builders
// ---------------------------------------------------------------------------

TEST(NativeBuilders, RgbParametersWithDefaultsAndAJoinedChannel)
{
    Native n(3000);
    ASSERT_EQ(
        n.protocol->BuildRgbSignalBatch(
            7, n.Request(L"SETSIGNALPROPERTY", {{L"CollectChannel", L"0x0305"}, {L"Noxa3000.GreenContrast", L"100"}}),
            n.batch, n.out),
        0);
    // Packet id 1, code 211E and length 0E, low bytes first, then slot 3, one channel, channel 5
    // and its eleven parameters. The length 14 is slot and count plus 12 bytes for the channel.
    // CollectChannel 0x0305 carries the slot in its high byte and the channel in its low byte.
    // Contrast 100 replaces the second 73 by 64.
    EXPECT_EQ(All(n.batch), "01 00 00 00 1E 21 0E 00 00 00 03 01 05 14 14 14 73 64 73 00 00 00 00 00");
    // A second channel of slot 3 joins: count 2, 12 more bytes.
    ASSERT_EQ(n.protocol->BuildRgbSignalBatch(8, n.Request(L"SETSIGNALPROPERTY", {{L"CollectChannel", L"774"}}),
                                              n.batch, n.out),
              0);
    // 774 is 0x0306, so a decimal channel is read as well as a hexadecimal one. The packet keeps
    // its id while the length grows to 1A, 2 + 2 * 12 = 26. The contrast given for channel 5 does
    // not carry over to channel 6.
    EXPECT_EQ(All(n.batch),
              "01 00 00 00 1E 21 1A 00 00 00 03 02 05 14 14 14 73 64 73 00 00 00 00 00 06 " + kDefaultRgb);
    // Both requests wait for the one packet.
    EXPECT_EQ(n.protocol->PendingCount(), 2u);
    // Slots 9 and 0 are refused.
    for (const wchar_t *channel : {L"0x0905", L"0x0005"})
        EXPECT_EQ(n.protocol->BuildRgbSignalBatch(9, n.Request(L"SETSIGNALPROPERTY", {{L"CollectChannel", channel}}),
                                                  n.batch, n.out),
                  4100)
            << channel;
    // A request without a channel is refused with the same code as one with a bad slot.
    EXPECT_EQ(n.protocol->BuildRgbSignalBatch(9, n.Request(L"SETSIGNALPROPERTY", {}), n.batch, n.out), 4100);
}

TEST(NativeBuilders, SignalParameterItemsOfType700)
{
    struct Case {
        ValuesMap values;
        // An item is its number, a length byte and its values, behind a two-byte count. In the
        // manual white balance, the mode 01 is followed by six values, and those not given stay 0:
        // red brightness comes first and blue contrast last. In the last case item 01 precedes
        // item 10 although the request names them the other way round.
        std::string items; // item count, then the items
    };
    const Case cases[] = {
        {{{L"SignalHue", L"pal60"}}, "01 00 06 01 07"},
        {{{L"WhiteBalance", L"WhiteBalance.Auto"}}, "01 00 09 07 00 00 00 00 00 00 00"},
        {{{L"WhiteBalance", L"WhiteBalance.Manual"}, {L"RedBrightness", L"1"}, {L"BlueContrast", L"6"}},
         "01 00 09 07 01 01 00 00 00 00 06"},
        {{{L"SignalAutoplus", L"SignalManualplus.Manual"}, {L"SignalManualplus", L"9"}}, "01 00 07 02 01 09"},
        {{{L"SignalMode", L"cancel"}, {L"SignalColorLimmit", L"3"}}, "01 00 08 02 02 03"},
        {{{L"SignalPosition", L"SignalPosition.Auto"}}, "01 00 0C 03 00 00 00"},
        {{{L"ImageClipTop", L"2"}, {L"ImageClipRight", L"5"}}, "01 00 0D 04 02 00 00 05"},
        {{{L"ImageClipTop", L"-1"}}, "01 00 0D 04 FF"},
        {{{L"EnhanceDarkArea", L"EnhanceDarkArea.Open"}, {L"EnhanceDarkArea.Value", L"4"}}, "01 00 0E 01 01 04"},
        {{{L"FrameSys", L"FrameSys.Open"}, {L"SignalBrightness", L"0x30"}}, "02 00 01 01 30 10 01 01"},
    };
    for (const auto &c : cases) {
        // A new protocol and batch for each case, so every packet has id 1 and no case joins the
        // packet of another.
        Native n(700);
        ValuesMap values = c.values;
        values[L"CollectChannel"] = L"0x0102";
        ASSERT_EQ(n.protocol->BuildSignalParameterPacket(3, n.Request(L"SETSIGNALPROPERTY", values), n.batch, n.out),
                  0);
        // Twelve bytes of header, then slot, channel and the two-byte item count, then the items.
        // c.items already contains the count, hence the minus 2. For the first case that is 12 + 4
        // + 5 - 2 = 19, a length field of 7.
        const std::size_t size = 12 + 4 + Bytes(c.items).size() - 2;
        const std::string length = Hex({static_cast<std::uint8_t>(size - 12), 0, 0, 0});
        EXPECT_EQ(All(n.batch), "01 00 00 00 85 FE 1C 20 " + length + " 01 02 " + c.items) << c.items;
        EXPECT_EQ(n.protocol->PendingCount(), 1u);
    }
}

TEST(NativeBuilders, ASignalPacketWithoutItemsIsWithdrawnAlone)
{
    // Three outcomes are kept apart below: nothing to set is a success without a packet, a missing
    // channel is 4100, and a request with IgnoreSignalParam gives -1.
    Native n(700);
    ASSERT_EQ(
        n.protocol->BuildSignalParameterPacket(
            3, n.Request(L"SETSIGNALPROPERTY", {{L"CollectChannel", L"0x0102"}, {L"Phase", L"2"}}), n.batch, n.out),
        0);
    const std::string first = All(n.batch);
    // Same channel, nothing to set: the new packet and its wait go, the
    // earlier packet of the channel stays.
    ASSERT_EQ(n.protocol->BuildSignalParameterPacket(
                  4, n.Request(L"SETSIGNALPROPERTY", {{L"CollectChannel", L"0x0102"}}), n.batch, n.out),
              0);
    EXPECT_EQ(All(n.batch), first);
    // Only the first request still waits. A wait left behind for the withdrawn packet could never
    // be answered.
    EXPECT_EQ(n.protocol->PendingCount(), 1u);
    EXPECT_EQ(n.protocol->BuildSignalParameterPacket(5, n.Request(L"SETSIGNALPROPERTY", {}), n.batch, n.out), 4100);
    EXPECT_EQ(n.protocol->BuildSignalParameterPacket(
                  5, n.Request(L"SETSIGNALPROPERTY", {{L"CollectChannel", L"1"}, {L"IgnoreSignalParam", L"TRUE"}}),
                  n.batch, n.out),
              -1);
}

TEST(NativeBuilders, IpVideoBindRecord)
{
    Native n(3000);
    auto bind = [&](const std::wstring &signal, ValuesMap extra = {}) {
        extra[L"signal"] = signal;
        // emplace keeps a CollectChannel passed in by the caller, so one case below can test a bad
        // slot, while signal is set for every call.
        extra.emplace(L"CollectChannel", L"0x0102");
        return n.protocol->BuildIpVideoBindPacket(2, n.Request(L"BINDINPORT", extra), n.batch, n.out);
    };
    ASSERT_EQ(bind(L"{signal_type=10066,HostIp=A,ChannelID=null};"), 0);
    // The body is slot 1, channel 2, the signal type 10066 as 52 27 00 00, the length of the host
    // text, the text, sixteen id bytes and a four-byte check: 2 + 4 + 4 + 1 + 16 + 4 = 31, or 1F.
    // A ChannelID of null gives zeros for both the id and the check.
    EXPECT_EQ(All(n.batch),
              "01 00 00 00 20 21 1F 00 00 00 01 02 52 27 00 00 01 00 00 00 41 " + Hex(Packet(16, 0)) + " 00 00 00 00");
    // Emptied so that the next bytes stand alone; the packet ids go on counting, so the next one
    // is 2.
    n.batch = {};
    ASSERT_EQ(bind(L"{signal_type=10066,HostIp=h,ChannelID=01020304-0506-0708-090a-0b0c0d0e0f10}"), 0);
    // The UUID as held in memory (first three fields little-endian); the
    // check sums the fields and the eight last bytes.
    const std::uint32_t check = 0x01020304u + 0x0506 + 0x0708 + (9 + 10 + 11 + 12 + 13 + 14 + 15 + 16);
    // The check works out as 0x01020304 + 0x0C0E + 100 = 0x01020F76 and travels low byte first, 76
    // 0F 02 01.
    EXPECT_EQ(All(n.batch), "02 00 00 00 20 21 1F 00 00 00 01 02 52 27 00 00 01 00 00 00 68 "
                            "04 03 02 01 06 05 08 07 09 0A 0B 0C 0D 0E 0F 10 " +
                                Hex({static_cast<std::uint8_t>(check), static_cast<std::uint8_t>(check >> 8),
                                     static_cast<std::uint8_t>(check >> 16), static_cast<std::uint8_t>(check >> 24)}));
    n.batch = {};
    struct Case {
        std::wstring signal;
        ValuesMap extra;
        int result;
    };
    // 4100 marks a missing part of the signal or a bad slot. -1 marks a request this builder does
    // not take: two signals, no braces, another signal type, an id that cannot be read, a
    // row-screen of 2 or an empty signal.
    const Case cases[] = {
        {L"{signal_type=10066,HostIp=A,ChannelID=null};{signal_type=10066,HostIp=B,ChannelID=null}", {}, -1},
        {L"signal_type=10066,HostIp=A,ChannelID=null", {}, -1},
        {L"{signal_type=1,HostIp=A,ChannelID=null}", {}, -1},
        {L"{HostIp=A,ChannelID=null}", {}, 4100},
        {L"{signal_type=10066,ChannelID=null}", {}, 4100},
        {L"{signal_type=10066,HostIp=A}", {}, 4100},
        {L"{signal_type=10066,HostIp=A,ChannelID=zz}", {}, -1},
        {L"{signal_type=10066,HostIp=A,ChannelID=null}", {{L"CollectChannel", L"0x0901"}}, 4100},
        {L"{signal_type=10066,HostIp=A,ChannelID=null}", {{L"row-screen", L"2"}}, -1},
        {L"", {}, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bind(c.signal, c.extra), c.result)
            << testing::PrintToString(std::string(c.signal.begin(), c.signal.end()));
    // The batch was emptied before the cases, so none of the refused requests left bytes behind.
    EXPECT_EQ(All(n.batch), "");
}

TEST(NativeBuilders, OsdEntriesAndALongTextCutTo255Bytes)
{
    Native n(3000);
    ValuesMap v{{L"CollectChannel", L"0x0203"},        {L"OSDString", L"AB"},     {L"OffsetX", L"0x0102"},
                {L"DOVAWND.FontColor", L"0x11223344"}, {L"Transparent", L"TRUE"}, {L"ShowHollowFont", L"no"}};
    ASSERT_EQ(n.protocol->BuildOsdBatch(1, n.Request(L"SETSIGNALPROPERTY", v), n.batch, n.out), 0);
    // Channel 3 opens the entry. OffsetX 0x0102 is sent low byte first as 02 01. The colour
    // 0x11223344 sends 44 33 22, without its highest byte. The last three bytes are the text
    // length 2 and the letters AB.
    const std::string entry = "03 20 02 01 00 00 20 44 33 22 00 01 00 00 00 00 00 02 41 42";
    // The length 19 is 25: one byte for the slot, four for the entry count and 20 for the entry.
    EXPECT_EQ(All(n.batch), "01 00 00 00 22 21 19 00 00 00 02 01 00 00 00 " + entry);
    v[L"OSDString"] = std::wstring(300, L'x');
    v[L"CollectChannel"] = L"0x0204";
    ASSERT_EQ(n.protocol->BuildOsdBatch(2, n.Request(L"SETSIGNALPROPERTY", v), n.batch, n.out), 0);
    Packet bytes;
    n.batch.AppendTo(bytes);
    // 15 bytes up to the entry count, 20 for the first entry, then 17 fixed bytes, one length byte
    // and the text of the second. The length has a single byte, so 300 letters are cut to 255.
    ASSERT_EQ(bytes.size(), 15u + 20 + 17 + 1 + 255);
    EXPECT_EQ(bytes[11], 2); // count
    // The length byte of the second entry. It must state the cut length, or the reader would run
    // past the text.
    EXPECT_EQ(bytes[15 + 20 + 17], 0xFF);
    EXPECT_EQ(bytes.back(), 'x');
    EXPECT_EQ(
        n.protocol->BuildOsdBatch(3, n.Request(L"SETSIGNALPROPERTY", {{L"CollectChannel", L"0x0905"}}), n.batch, n.out),
        4100);
}

TEST(NativeBuilders, WindowBatchesOfTheSystemFamiliesAnd3000)
{
    {
        Native n(700);
        // The system id is checked before the window id.
        EXPECT_EQ(n.protocol->BuildCloseWindowBatchSystem(1, n.Request(L"CLOSEWINDOW", {}), n.batch, n.out), 4099);
        EXPECT_EQ(n.protocol->BuildCloseWindowBatchSystem(1, n.Request(L"CLOSEWINDOW", {{L"systemId", L"2"}}), n.batch,
                                                          n.out),
                  4103);
        ASSERT_EQ(n.protocol->BuildCloseWindowBatchSystem(
                      1, n.Request(L"CLOSEWINDOW", {{L"systemId", L"2"}, {L"WinID", L"5"}}), n.batch, n.out),
                  0);
        ASSERT_EQ(n.protocol->BuildCloseWindowBatchSystem(
                      2, n.Request(L"CLOSEWINDOW", {{L"systemId", L"2"}, {L"WinID", L"6"}}), n.batch, n.out),
                  0);
        // Both windows share one packet of 24 bytes: a header of 12, two two-byte fields for
        // system and count, and four bytes per window. The length 0C covers what follows the
        // header.
        EXPECT_EQ(All(n.batch), "01 00 00 00 77 00 48 21 0C 00 00 00 02 00 02 00 05 00 00 00 06 00 00 00");
        // Another system never joins the open packet.
        ASSERT_EQ(n.protocol->BuildCloseWindowBatchSystem(
                      3, n.Request(L"CLOSEWINDOW", {{L"systemId", L"3"}, {L"WinID", L"7"}}), n.batch, n.out),
                  0);
        // The first packet keeps its 24 bytes and the packet for system 3 has 12 + 4 + 4 = 20. Hex
        // text takes three characters per byte, less one at the end.
        EXPECT_EQ(All(n.batch).size(), (24u + 20u) * 3 - 1);
    }
    {
        Native n(700);
        ValuesMap v{{L"systemId", L"1"}, {L"WinID", L"9"}, {L"WinImageShow", L"true"}, {L"enable-batch", L"1"}};
        ASSERT_EQ(n.protocol->BuildWindowImageBatch(1, n.Request(L"SUPPORT/Window/Set", v), n.batch, n.out), 0);
        // The length 9 is system and count with two bytes each, one byte for the image switch and
        // four for the window id.
        EXPECT_EQ(All(n.batch), "01 00 00 00 77 00 4C 21 09 00 00 00 01 00 01 01 00 09 00 00 00");
    }
    {
        Native n(3000);
        // The ids run from 0 to 128, one more than a packet takes.
        for (int i = 0; i < 129; ++i)
            ASSERT_EQ(n.protocol->BuildCloseWindowBatch3000(
                          i + 1, n.Request(L"CLOSEWINDOW", {{L"WinID", std::to_wstring(i)}}), n.batch, n.out),
                      0);
        Packet bytes;
        n.batch.AppendTo(bytes);
        // 128 ids in the first packet, the 129th opens a second.
        ASSERT_EQ(bytes.size(), (15u + 128 * 4) + (15u + 4));
        // The length 05 02 is 0x0205 = 517: five bytes before the ids plus 128 * 4. The count 80
        // is 128.
        EXPECT_EQ(Hex(Packet(bytes.begin(), bytes.begin() + 15)), "01 00 00 00 4A 20 05 02 00 00 09 80 00 00 00");
        // The second packet begins at byte 15 + 512 = 527 and carries only window 128, which is 80
        // 00 00 00.
        EXPECT_EQ(Hex(Packet(bytes.begin() + 527, bytes.end())),
                  "02 00 00 00 4A 20 09 00 00 00 09 01 00 00 00 80 00 00 00");
    }
    {
        Native n(3000);
        ASSERT_EQ(n.protocol->BuildReleaseInputBatch(1, n.Request(L"RELEASEINPORT", {{L"InputChannel", L"0x0203"}}),
                                                     n.batch, n.out),
                  0);
        ASSERT_EQ(n.protocol->BuildReleaseInputBatch(2, n.Request(L"RELEASEINPORT", {{L"InputChannel", L"0x0207"}}),
                                                     n.batch, n.out),
                  0);
        // Both inputs lie in slot 2, so they share a packet: slot, a four-byte count of 2, then
        // one byte for each channel, 7 bytes in all.
        EXPECT_EQ(All(n.batch), "01 00 00 00 24 21 07 00 00 00 02 02 00 00 00 03 07");
        EXPECT_EQ(n.protocol->BuildReleaseInputBatch(3, n.Request(L"RELEASEINPORT", {{L"InputChannel", L"0x0903"}}),
                                                     n.batch, n.out),
                  4100);
    }
}

TEST(NativeBuilders, EchoPositionNamesTheInputDeviceOfEachProcessor)
{
    Native n(3000);
    std::vector<std::wstring> devices{L"p1", L"p2", L"p3"};
    tagMulDataSend r = n.Request(L"SETECHOPOSINFO", {{L"bHd", L"1"}});
    // The request only points to the list, so devices must outlive the building of the packet.
    r.deviceIds = &devices;
    NativeTarget target;
    // p2 has no input device here. Its -1 is sent as FF, so each processor keeps its place in the
    // list. 300 is 0x012C, of which 2C remains.
    target.inputDeviceOf = [](const std::wstring &id) { return id == L"p1" ? 4 : id == L"p3" ? 300 : -1; };
    ASSERT_EQ(n.protocol->BuildEchoPositionPacket(1, r, n.batch, n.out, target), 0);
    // 300 is not a device byte: the low byte goes out, as for every byte field.
    EXPECT_EQ(All(n.batch), "01 00 00 00 18 11 0A 00 00 00 09 03 02 03 00 00 00 04 FF 2C");
    // Without the list of processors there is nothing to name, and the request is refused.
    r.deviceIds = nullptr;
    EXPECT_EQ(n.protocol->BuildEchoPositionPacket(2, r, n.batch, n.out, target), 4100);
}

namespace {

// Offers one request to the builders of a type-50000 connection.
std::pair<NativeOutcome, std::wstring> Offer50000(Native &n, std::int32_t id, const wchar_t *command, ValuesMap values,
                                                  bool batchOpen)
{
    // The type is set to 50000 whatever description n has loaded, so a test can pair the 50000
    // builders with a description that lacks their elements.
    NativeTarget target;
    target.processorType = 50000;
    tagMulDataSend r = n.Request(command, std::move(values));
    std::uint32_t code = 0;
    const NativeOutcome outcome = OfferNativeBuilders(*n.protocol, target, batchOpen, id, r, n.batch, n.out, code);
    // The command is read back from the request because the call can rewrite it: a REPLACEWINDOW
    // comes back as OPENWINDOW.
    return {outcome, r.commands.front()};
}

// Spells out an expected resource packet: three four-byte words, high byte first, then the XML.
// The first word counts the id and the kind, 8 bytes, plus the XML, but not itself. Kind 2 opens
// windows and kind 3 closes them.
Packet ResourcePacket(std::uint32_t id, std::uint32_t kind, const std::string &xml)
{
    Packet p;
    for (std::uint32_t word : {static_cast<std::uint32_t>(xml.size() + 8), id, kind})
        for (int shift = 24; shift >= 0; shift -= 8)
            p.push_back(static_cast<std::uint8_t>(word >> shift));
    p.insert(p.end(), xml.begin(), xml.end());
    return p;
}

} // namespace

TEST(NativeBuilders, WindowsOfType50000TravelInOneResourcePacketPerKind)
{
    Native n(50000);
    // Outside a batch a replacement becomes an open and the description builds it.
    EXPECT_EQ(Offer50000(n, 1, L"REPLACEWINDOW", {{L"W.Id", L"4"}}, false),
              std::make_pair(NativeOutcome::NotBuilt, std::wstring(L"OPENWINDOW")));
    EXPECT_EQ(All(n.batch), "");

    // Only the pairs the command's MultiGroup2 gathers travel: the "W." ones
    // of the request and of its group text (the group text wins).
    EXPECT_EQ(Offer50000(n, 2, L"OPENWINDOW",
                         {{L"WinID", L"5"}, {L"W.Id", L"5"}, {L"W.X", L"0"}, {L"Screens", L"{W.X=9,Other=1};{W.Y=3};"}},
                         true)
                  .first,
              NativeOutcome::Done);
    // Inside a batch the replacement is built natively and joins the open packet as a second item.
    // WinX is not among the gathered pairs and is left out of the XML.
    EXPECT_EQ(Offer50000(n, 3, L"REPLACEWINDOW", {{L"W.Id", L"6"}, {L"WinX", L"1"}}, true),
              std::make_pair(NativeOutcome::Done, std::wstring(L"OPENWINDOW")));
    EXPECT_EQ(Offer50000(n, 4, L"CLOSEWINDOW", {{L"WinID", L"7"}, {L"C.Id", L"7"}}, true).first, NativeOutcome::Done);
    EXPECT_EQ(Offer50000(n, 5, L"MOVEWINDOW", {{L"W.Id", L"7"}}, true).first, NativeOutcome::NotBuilt);
    // Requests 2 and 3 wait for the open packet and request 4 for the close packet. Requests 1 and
    // 5 were not built here and wait for nothing.
    EXPECT_EQ(n.protocol->PendingCount(), 3u);

    const std::string open =
        R"(<VResource version="1"><param><item W.Id="5" W.X="9" W.Y="3"/><item W.Id="6"/></param></VResource>)";
    const std::string close = R"(<VResource version="1"><param><item C.Id="7"/></param></VResource>)";
    // In the first item the X of the group text, 9, has replaced the 0 of the request, Y was
    // added, and WinID and Other were dropped.
    Packet expected = ResourcePacket(1, 2, open);
    const Packet second = ResourcePacket(2, 3, close);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(All(n.batch), Hex(expected));

    // The answer to the open packet completes both windows that joined it,
    // read with the open packet's own answer layout.
    const Packet answer = Bytes("00 00 00 04 00 00 00 01 00 00 00 02 00 00 00 00");
    std::size_t at = 0;
    bool whole = false;
    while (!whole && at < answer.size()) {
        // The protocol asks for its input in portions. Each round supplies exactly the number of
        // bytes it wants, until AppendReceived reports a whole packet. A wish of 0 would keep the
        // loop from advancing, so the test stops on it.
        const auto want = static_cast<std::size_t>(n.protocol->ExpectedLength());
        ASSERT_GT(want, 0u);
        whole = n.protocol->AppendReceived(answer.data() + at, want);
        at += want;
    }
    ASSERT_TRUE(whole);
    std::vector<std::pair<std::int32_t, OUT_STATUS>> done;
    std::vector<OUT_STATUS> messages;
    n.protocol->DecodeResponses(done, messages);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].first, 2);
    EXPECT_EQ(done[1].first, 3);
    for (const auto &[id, status] : done) {
        ASSERT_FALSE(status.results.empty()) << id;
        EXPECT_EQ(status.results.front().name, L"Opened") << id;
        EXPECT_EQ(CodeStatus(status.status.code), kOk) << id;
    }
    // The closing is still waiting, because its packet has another id and was not answered.
    EXPECT_EQ(n.protocol->PendingCount(), 1u);
}

// The resource packets leave where their first windows were asked for: a
// window closed and opened again in one batch is closed first, after the
// description's packet asked for before both.
TEST(NativeBuilders, Type50000ResourcePacketsLeaveInRequestOrder)
{
    Native n(50000);
    EXPECT_EQ(Offer50000(n, 1, L"MOVEWINDOW", {{L"W.Id", L"7"}}, true).first, NativeOutcome::NotBuilt);
    n.batch.plain.push_back(Bytes("AA BB")); // as the link queues the description's packet
    EXPECT_EQ(Offer50000(n, 2, L"CLOSEWINDOW", {{L"WinID", L"7"}, {L"C.Id", L"7"}}, true).first, NativeOutcome::Done);
    EXPECT_EQ(Offer50000(n, 3, L"OPENWINDOW", {{L"WinID", L"7"}, {L"W.Id", L"7"}}, true).first, NativeOutcome::Done);
    // Joins the close packet that is already open, although an open request came in between.
    // Window 8 therefore travels ahead of the opening of window 7.
    EXPECT_EQ(Offer50000(n, 4, L"CLOSEWINDOW", {{L"WinID", L"8"}, {L"C.Id", L"8"}}, true).first, NativeOutcome::Done);
    n.batch.plain.push_back(Bytes("CC"));

    // Expected order: the described packet AA BB, the closing of 7 and 8 with id 1, the opening of
    // 7 with id 2, then CC. The native packets hold the place where each was first started,
    // between the plain packets queued before and after.
    Packet expected = Bytes("AA BB");
    for (const Packet &p :
         {ResourcePacket(1, 3, R"(<VResource version="1"><param><item C.Id="7"/><item C.Id="8"/></param></VResource>)"),
          ResourcePacket(2, 2, R"(<VResource version="1"><param><item W.Id="7"/></param></VResource>)"), Bytes("CC")})
        expected.insert(expected.end(), p.begin(), p.end());
    EXPECT_EQ(All(n.batch), Hex(expected));
}

TEST(NativeBuilders, A50000WindowWithoutGatheredParametersIsLeftToTheDescription)
{
    struct Case {
        const char *what;
        // The 700 description is used only for its missing elements; the processor type offered
        // stays 50000.
        int description; // 50000: with the MultiGroup2 elements; 700: without
        const wchar_t *command;
        ValuesMap values;
    };
    const Case cases[] = {
        {"no MultiGroup2 element for opening", 700, L"OPENWINDOW", {{L"W.Id", L"1"}}},
        {"no MultiGroup2 element for closing", 700, L"CLOSEWINDOW", {{L"C.Id", L"1"}}},
        {"a malformed group text", 50000, L"OPENWINDOW", {{L"W.Id", L"1"}, {L"Screens", L"W.X=1"}}},
        {"nothing gathered and default 0", 50000, L"CLOSEWINDOW", {{L"WinID", L"1"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Native n(c.description);
        // NotBuilt is no error: it tells the caller to let the description build the packet. The
        // malformed text is W.X=1 without braces, and the last case has only a WinID, which is not
        // gathered.
        EXPECT_EQ(Offer50000(n, 7, c.command, c.values, true).first, NativeOutcome::NotBuilt);
        // Neither a packet nor a wait for one is left behind.
        EXPECT_EQ(All(n.batch), "");
        EXPECT_EQ(n.protocol->PendingCount(), 0u);
        // A later window that gathers its parameters opens the packet alone.
        EXPECT_EQ(Offer50000(n, 8, L"OPENWINDOW", {{L"W.Id", L"2"}}, true).first,
                  c.description == 50000 ? NativeOutcome::Done : NativeOutcome::NotBuilt);
    }
}

// ---------------------------------------------------------------------------
// Batches over loopback
// ---------------------------------------------------------------------------

namespace {

// Connects a link to a simulator speaking the chosen native format. Tests call Open themselves,
// since type, description and standing values differ between them.
class NativeLinkTest : public ::testing::Test {
protected:
    void Open(int type, const char *file, ValuesMap standing = {})
    {
        ASSERT_TRUE(coder_.LoadFile(TestDescriptions() / file));
        // The simulator is told its type before it starts, and the link gets its type and standing
        // values before it connects, so the first request already meets the full setup.
        sim_.SetNativeType(type);
        ASSERT_TRUE(sim_.Start());
        link_ = new TestLink(coder_, false);
        link_->SetProcessorType(type);
        for (const auto &[k, v] : standing)
            link_->SetStandingValue(k, v);
        ASSERT_EQ(link_->Open("127.0.0.1", sim_.Port()), 0);
        ASSERT_TRUE(WaitFor([this] { return sim_.Connections() == 1; }));
    }
    void TearDown() override
    {
        // A test may use a link of its own and never call Open. link_ is then still null, and the
        // simulator is stopped without having been started.
        if (link_)
            link_->CloseAndRelease();
        sim_.Stop();
    }
    // Inside a batch Execute only queues the request: kOk means it was accepted, and the device's
    // answer comes from EndBatch. A request that cannot be built is refused here at once. The
    // decoded values are dropped, so tests look at codes and at the simulator's log. Outside a
    // batch the call waits for the answer and returns its code.
    std::uint64_t Queue(const wchar_t *command, ValuesMap values, StatusNode *requesterNode = nullptr)
    {
        tagMulDataSend r;
        r.commands = {command};
        r.values = std::move(values);
        r.requesterNode = requesterNode;
        OUT_STATUS out;
        return link_->Execute(r, out);
    }

    CCoder coder_;
    sim::ProcessorSim sim_;
    TestLink *link_ = nullptr;
};

// With this value standing, the closings of a type 700 batch are expected in native packets.
const ValuesMap kProtocol135{{L"Main.ProtocolVersion", L"0x010305"}};

} // namespace

TEST_F(NativeLinkTest, ThreeClosingsOfType700MakeOnePacketAndEachHearsItsAnswer)
{
    Open(700, "Native700.xml", kProtocol135);
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        // The second time the device refuses the batch: every request of the
        // packet reports the refusal, none a success.
        sim_.faults.nativeStatus = way == 0 ? 0 : 6;
        link_->BeginBatch();
        for (int id : {11, 12, 13})
            EXPECT_EQ(CodeStatus(Queue(L"CLOSEWINDOW", {{L"WinID", std::to_wstring(id)}})), kOk);
        // The simulator's log is kept across the rounds, so before EndBatch it holds just the
        // packets of earlier rounds: none at first, then one.
        EXPECT_EQ(sim_.NativeLog().size(), static_cast<std::size_t>(way)); // nothing before the batch ends
        const auto results = link_->EndBatch();
        ASSERT_EQ(results.size(), 3u);
        for (const auto &r : results)
            EXPECT_EQ(CodeStatus(r.code), way == 0 ? kOk : 6u);
        const auto log = sim_.NativeLog();
        ASSERT_EQ(log.size(), static_cast<std::size_t>(way + 1));
        const auto &op = log.back();
        EXPECT_TRUE(op.wellFormed);
        EXPECT_EQ(op.code, 0x2148);
        // The windows keep the order in which they were asked for.
        EXPECT_EQ(op.items, (std::vector<std::uint32_t>{11, 12, 13}));
        const auto raw = sim_.PacketLog().back();
        // Bytes 4 to 13, after the packet id: code 2148, a length of 0E and a count of 3. The
        // length is 2 bytes of count plus 3 * 4 bytes of ids. No system id was given, so none is
        // in the packet.
        EXPECT_EQ(Hex(Packet(raw.begin() + 4, raw.begin() + 14)), "77 00 48 21 0E 00 00 00 03 00");
        // A refused packet has been answered too, so nothing may go on waiting in either round.
        EXPECT_EQ(link_->WaitingCount(), 0u);
        EXPECT_EQ(link_->Protocol()->PendingCount(), 0u);
    }
}

TEST_F(NativeLinkTest, The41stClosingOpensASecondPacket)
{
    Open(700, "Native700.xml", kProtocol135);
    link_->BeginBatch();
    for (int id = 1; id <= 41; ++id)
        Queue(L"CLOSEWINDOW", {{L"WinID", std::to_wstring(id)}});
    const auto results = link_->EndBatch();
    ASSERT_EQ(results.size(), 41u);
    for (const auto &r : results)
        EXPECT_EQ(CodeStatus(r.code), kOk);
    const auto packets = sim_.PacketLog();
    ASSERT_EQ(packets.size(), 2u);
    // A full packet holds 40 windows, 12 + 2 + 40 * 4 = 174 bytes. The second one holds a single
    // window, 12 + 2 + 4 = 18. Each of the 41 requests still gets its own result.
    EXPECT_EQ(packets[0].size(), 174u);
    EXPECT_EQ(packets[1].size(), 18u);
    const auto log = sim_.NativeLog();
    EXPECT_EQ(log[0].items.size(), 40u);
    EXPECT_EQ(log[1].items, std::vector<std::uint32_t>{41});
}

TEST_F(NativeLinkTest, OlderProtocolVersionsCloseThroughTheDescription)
{
    Open(700, "Native700.xml", {{L"Main.ProtocolVersion", L"0x010304"}});
    EXPECT_EQ(CodeStatus(Queue(L"CLOSEWINDOW", {{L"WinID", L"3"}})), kOk);
    const auto log = sim_.NativeLog();
    ASSERT_EQ(log.size(), 1u);
    // 2048 is the code of the packet built from the description; the native batch for closings
    // uses 2148.
    EXPECT_EQ(log[0].code, 0x2048);
}

TEST_F(NativeLinkTest, Type3000SignalPropertiesGoNativeAndThroughTheDescription)
{
    Open(3000, "Native3000.xml", {{L"M.SoftVersion", L"0x030007"}});
    link_->BeginBatch();
    Queue(L"SETSIGNALPROPERTY",
          {{L"type", L"ARGB"}, {L"CollectChannel", L"0x0305"}, {L"Noxa3000.GreenContrast", L"100"}});
    Queue(L"SETSIGNALPROPERTY", {{L"type", L"ARGB"}, {L"CollectChannel", L"0x0306"}});
    // Slot 9 is refused while queueing. The request still takes its place in the results, but
    // sends neither a native nor a described packet.
    EXPECT_EQ(CodeStatus(Queue(L"SETSIGNALPROPERTY", {{L"type", L"ARGB"}, {L"CollectChannel", L"0x0905"}})), 4100u);
    const auto results = link_->EndBatch();
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(CodeStatus(results[0].code), kOk);
    EXPECT_EQ(CodeStatus(results[1].code), kOk);
    EXPECT_EQ(CodeStatus(results[2].code), 4100u);
    const auto log = sim_.NativeLog();
    // One "ARGB" packet for slot 3, then the description's packet of each request.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].code, 0x211E);
    EXPECT_TRUE(log[0].wellFormed);
    EXPECT_EQ(log[0].slot, 3);
    EXPECT_EQ(log[0].items, (std::vector<std::uint32_t>{5, 6}));
    // The first three bytes of the body are slot, count and channel 5; the eleven after them are
    // its parameters, with contrast 100 as 64.
    EXPECT_EQ(Hex(Packet(log[0].body.begin() + 3, log[0].body.begin() + 14)), "14 14 14 73 64 73 00 00 00 00 00");
    EXPECT_EQ(log[1].code, 0x2050);
    EXPECT_EQ(log[2].code, 0x2050);
    EXPECT_EQ(link_->Protocol()->PendingCount(), 0u);

    // A request whose native and described packets answer differently is
    // partly successful, whichever answer comes last; both failing fail it.
    struct Case {
        // 0 means the simulator accepts that packet. One refusal out of two gives 1, the partly
        // successful status; with 6 for the native and 7 for the described packet the result is 7.
        int native, described;
        std::uint32_t result;
    };
    for (const Case c : {Case{6, 0, 1}, Case{0, 6, 1}, Case{6, 7, 7}}) {
        sim_.faults.nativeStatus = c.native;
        sim_.faults.describedStatus = c.described;
        link_->BeginBatch();
        Queue(L"SETSIGNALPROPERTY", {{L"type", L"ARGB"}, {L"CollectChannel", L"0x0305"}});
        const auto mixed = link_->EndBatch();
        ASSERT_EQ(mixed.size(), 1u);
        EXPECT_EQ(CodeStatus(mixed[0].code), c.result) << c.native << " " << c.described;
    }
}

TEST_F(NativeLinkTest, Type3000WindowsAndInputsInABatch)
{
    Open(3000, "Native3000.xml", {{L"M.SoftVersion", L"0x0300FE"}});
    link_->SetReleaseIpBoard(true);
    link_->BeginBatch();
    EXPECT_EQ(CodeStatus(Queue(L"CLOSEWINDOW", {{L"WinID", L"77"}})), kOk);
    EXPECT_EQ(CodeStatus(Queue(L"RELEASEINPORT", {{L"type", L"IPVIDEO"}, {L"InputChannel", L"0x0104"}})), kOk);
    EXPECT_EQ(CodeStatus(Queue(L"BINDINPORT", {{L"type", L"IPVIDEO-4K"},
                                               {L"CollectChannel", L"0x0104"},
                                               {L"signal", L"{signal_type=10066,HostIp=10.0.0.9,ChannelID=null};"}})),
              kOk);
    // A closing without a window id fails with 4103 at once and does not disturb the requests
    // queued before it.
    EXPECT_EQ(CodeStatus(Queue(L"CLOSEWINDOW", {})), 4103u);
    const auto results = link_->EndBatch();
    // Results follow the order of the requests, not the order of sending, so the refused closing
    // is the last one.
    ASSERT_EQ(results.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(CodeStatus(results[i].code), kOk) << i;
    EXPECT_EQ(CodeStatus(results[3].code), 4103u);
    const auto log = sim_.NativeLog();
    ASSERT_EQ(log.size(), 3u);
    // Sent family by family: binds, window closings, input releases.
    EXPECT_EQ(log[0].code, 0x2120);
    EXPECT_TRUE(log[0].wellFormed);
    EXPECT_EQ(log[0].texts, std::vector<std::string>{"10.0.0.9"});
    EXPECT_EQ(log[1].code, 0x204A);
    // Here a closing in a batch of type 3000 goes out with code 204A. The release below takes only
    // the low byte of 0x0104, channel 4, as its item.
    EXPECT_EQ(log[1].items, std::vector<std::uint32_t>{77});
    EXPECT_EQ(log[2].code, 0x2124);
    EXPECT_EQ(log[2].items, std::vector<std::uint32_t>{4});
}

TEST_F(NativeLinkTest, OutsideABatchOnlyTheDescriptionBuilds)
{
    Open(700, "Native700.xml", kProtocol135);
    // The same kind of closing as in the batch tests, but without BeginBatch: it is sent at once
    // with the described code 2048.
    EXPECT_EQ(CodeStatus(Queue(L"CLOSEWINDOW", {{L"WinID", L"3"}})), kOk);
    const auto log = sim_.NativeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].code, 0x2048);
}

TEST_F(NativeLinkTest, AnUnansweredBatchTimesOutForEveryRequest)
{
    Open(700, "Native700.xml", kProtocol135);
    sim_.faults.silent = true;
    link_->BeginBatch();
    Queue(L"CLOSEWINDOW", {{L"WinID", L"1"}});
    Queue(L"CLOSEWINDOW", {{L"WinID", L"2"}});
    const auto results = link_->EndBatch();
    ASSERT_EQ(results.size(), 2u);
    // The two closings share one packet, yet each request gets the time-out as its own result, and
    // the wait for the packet is removed.
    for (const auto &r : results)
        EXPECT_EQ(CodeStatus(r.code), 4098u);
    EXPECT_EQ(link_->Protocol()->PendingCount(), 0u);
}

TEST_F(NativeLinkTest, WithoutATimeOutInTheDescriptionARequestWaits5000Ms)
{
    std::ifstream file(TestDescriptions() / "Native700.xml");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (const char *setting : {"", "<RecvTimeouts>-1</RecvTimeouts>"}) {
        SCOPED_TRACE(setting);
        // Each round starts from the text as read from disk, once without the element and once
        // with -1. Were the old setting not in the file, find would return npos and replace would
        // throw, so the test cannot pass on an unchanged description.
        std::string changed = text;
        const std::string old = "<RecvTimeouts>600</RecvTimeouts>";
        changed.replace(changed.find(old), old.size(), setting);
        CCoder coder;
        ASSERT_TRUE(coder.LoadText(changed));
        // Each round has its own simulator and link, since the description is changed before the
        // link is made.
        sim::ProcessorSim sim;
        sim.SetNativeType(700);
        ASSERT_TRUE(sim.Start());
        auto *link = new TestLink(coder, false);
        ASSERT_EQ(link->Open("127.0.0.1", sim.Port()), 0);
        tagMulDataSend r;
        r.commands = {L"CLOSEWINDOW"};
        r.values = {{L"WinID", L"4"}};
        OUT_STATUS out;
        CRWControl control;
        // Set to a value that cannot be mistaken for the expected one, so the 5000 must have been
        // written by Execute. The simulator answers, so the test does not wait that long.
        control.waitTime = std::chrono::milliseconds(1);
        EXPECT_EQ(CodeStatus(link->Execute(r, out, control)), kOk);
        EXPECT_EQ(control.waitTime, std::chrono::milliseconds(5000));
        // The link goes first, before the simulator it talks to and the coder it was built with
        // leave scope.
        link->CloseAndRelease();
        sim.Stop();
    }
}

TEST_F(NativeLinkTest, Type50000WindowsOfABatchArriveAsOnePacketPerKind)
{
    Open(50000, "Native50000.xml");
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        // The second time the processor refuses: every window hears the refusal.
        sim_.faults.nativeStatus = way == 0 ? 0 : 6;
        link_->BeginBatch();
        EXPECT_EQ(CodeStatus(Queue(L"OPENWINDOW", {{L"WinID", L"5"},
                                                   {L"W.Id", L"5"},
                                                   {L"Screens", L"{W.Screen=1,Other=2};{W.Screen=2}"}})),
                  kOk);
        EXPECT_EQ(CodeStatus(Queue(L"REPLACEWINDOW", {{L"W.Id", L"6"}, {L"WinX", L"3"}})), kOk);
        EXPECT_EQ(CodeStatus(Queue(L"CLOSEWINDOW", {{L"WinID", L"7"}, {L"C.Id", L"7"}})), kOk);
        // Each round sends two packets, so the log holds 0 and then 2 entries until the batch
        // ends.
        EXPECT_EQ(sim_.NativeLog().size(), static_cast<std::size_t>(2 * way)); // nothing before the batch ends
        const auto results = link_->EndBatch();
        ASSERT_EQ(results.size(), 3u);
        for (const auto &r : results)
            EXPECT_EQ(CodeStatus(r.code), way == 0 ? kOk : 6u);
        const auto log = sim_.NativeLog();
        ASSERT_EQ(log.size(), static_cast<std::size_t>(2 * way + 2));
        // The log also holds the packets of the first round, so the pair of this round is taken
        // from its end.
        const auto &open = log[log.size() - 2];
        const auto &close = log.back();
        EXPECT_TRUE(open.wellFormed);
        EXPECT_EQ(open.code, 2);
        using Items = std::vector<std::map<std::string, std::string>>;
        // Of the two screen groups the later W.Screen, 2, remains. Other and WinX are not
        // gathered, and the replacement arrives as a second window to open.
        EXPECT_EQ(open.resources, (Items{{{"W.Id", "5"}, {"W.Screen", "2"}}, {{"W.Id", "6"}}}));
        EXPECT_TRUE(close.wellFormed);
        EXPECT_EQ(close.code, 3);
        EXPECT_EQ(close.resources, (Items{{{"C.Id", "7"}}}));
        // Each resource packet has its own id, by which its answer is matched.
        EXPECT_NE(open.session, close.session);
        EXPECT_EQ(link_->WaitingCount(), 0u);
        EXPECT_EQ(link_->Protocol()->PendingCount(), 0u);
    }
}

// The processor hears a window closed and opened again in one batch in that
// order, so the window stays open.
TEST_F(NativeLinkTest, Type50000CloseThenOpenOfOneWindowArriveInThatOrder)
{
    Open(50000, "Native50000.xml");
    link_->BeginBatch();
    EXPECT_EQ(CodeStatus(Queue(L"CLOSEWINDOW", {{L"WinID", L"5"}, {L"C.Id", L"5"}})), kOk);
    EXPECT_EQ(CodeStatus(Queue(L"OPENWINDOW", {{L"WinID", L"5"}, {L"W.Id", L"5"}})), kOk);
    const auto results = link_->EndBatch();
    ASSERT_EQ(results.size(), 2u);
    for (const auto &r : results)
        EXPECT_EQ(CodeStatus(r.code), kOk);
    const auto log = sim_.NativeLog();
    ASSERT_EQ(log.size(), 2u);
    // Kind 3, the closing, must come first. The other order would leave the window closed at the
    // end.
    EXPECT_EQ(log[0].code, 3);
    EXPECT_EQ(log[1].code, 2);
    EXPECT_LT(static_cast<std::uint32_t>(log[0].session), static_cast<std::uint32_t>(log[1].session));
}

TEST_F(NativeLinkTest, Type50000OpenAnswerGivesEachWindowItsOwnStatus)
{
    Open(50000, "Native50000.xml");
    // The simulator opens the other windows and refuses window 6, all in the same answer.
    sim_.faults.refusedWindow = 6;
    // Nodes of the requesters; they outlive the batch.
    StatusNode five, six, noId;
    link_->BeginBatch();
    Queue(L"OPENWINDOW", {{L"WinID", L"5"}, {L"W.Id", L"5"}}, &five);
    Queue(L"REPLACEWINDOW", {{L"WinID", L"6"}, {L"W.Id", L"6"}}, &six);
    Queue(L"OPENWINDOW", {{L"W.Id", L"8"}}, &noId);
    // No node is passed here, so the answer's entry for window 9 has nowhere to report and must do
    // no harm.
    Queue(L"OPENWINDOW", {{L"WinID", L"9"}, {L"W.Id", L"9"}});
    const auto results = link_->EndBatch();
    ASSERT_EQ(results.size(), 4u);
    const auto log = sim_.NativeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].wellFormed);
    EXPECT_EQ(log[0].resources.size(), 4u);

    // An unwritten node holds 0, as noId shows below. Checking for nonzero first proves that the
    // answer reached this node at all.
    EXPECT_NE(five.code, 0u);
    EXPECT_EQ(CodeStatus(five.code), kOk);
    // REPLACEWINDOW was sent as an opening, and its refusal still reaches the node of that
    // request.
    EXPECT_EQ(CodeStatus(six.code), 5u);
    // Without a "WinID" the answer has no window to report into.
    EXPECT_EQ(noId.code, 0u);
    EXPECT_EQ(link_->Protocol()->PendingCount(), 0u);
}

TEST(ParamByProc, AsksAnotherConnectedProcessorForAnOption)
{
    CCoder coder;
    ASSERT_TRUE(coder.LoadFile(TestDescriptions() / "Native700.xml"));
    // This link is never connected: the options asked for below come from its standing value and
    // its protocol version.
    auto *link = new CProcessLink(coder, false);
    link->SetStandingValue(L"M.SoftVersion", L"0x0102");
    link->SetProtocolVersion(L"0x010305");
    ProcessorDirectory directory;
    directory.Add(L"p1", link);
    // The source is set for all encoding, not for one object, and directory is local. It must be
    // taken back before directory goes out of scope.
    SetProcessorOptionSource(&directory);
    struct Case {
        const char *xml;
        ValuesMap values;
        int result;
        const char *bytes;
    };
    // The first two cases turn the option's text into a number of the field's type, high byte
    // first: 0x0102 as uint16 is 01 02, and 0x010305 as uint32 is 00 01 03 05. The last three fail
    // for an unknown processor, a request without a Proc value, and a field that names no option.
    const Case cases[] = {
        {R"(<paramByProc type="uint16" param_oid="M.SoftVersion">Proc</paramByProc>)", {{L"Proc", L"p1"}}, 1, "01 02"},
        {R"(<paramByProc type="uint32" param_oid="Main.ProtocolVersion">Proc</paramByProc>)",
         {{L"Proc", L"p1"}},
         1,
         "00 01 03 05"},
        // No fallback to "default": an unknown processor or option fails.
        {R"(<paramByProc type="uint8" param_oid="Other" default="3">Proc</paramByProc>)", {{L"Proc", L"p1"}}, -1, ""},
        {R"(<paramByProc type="uint8" param_oid="M.SoftVersion">Proc</paramByProc>)", {{L"Proc", L"p2"}}, -1, ""},
        {R"(<paramByProc type="uint8" param_oid="M.SoftVersion">Proc</paramByProc>)", {}, -1, ""},
        {R"(<paramByProc type="uint8">Proc</paramByProc>)", {{L"Proc", L"p1"}}, -1, ""},
    };
    for (const auto &c : cases) {
        Element el(c.xml);
        Packet packet;
        EXPECT_EQ(FindParamKind(el.Node())->Encode(el.Node(), c.values, packet), c.result) << c.xml;
        EXPECT_EQ(Hex(packet), c.bytes) << c.xml;
    }
    Element el(R"(<paramByProc type="uint8" param_oid="M.SoftVersion">Proc</paramByProc>)");
    const Packet bytes{1};
    const std::uint8_t *cursor = bytes.data();
    long long remaining = 1;
    OUT_STATUS out;
    // This kind is for encoding only; decoding it fails even with a byte at hand.
    EXPECT_EQ(FindParamKind(el.Node())->Decode(el.Node(), cursor, remaining, out), -1);
    // Undone in the reverse order of the setup: first the source, then the directory entry, and
    // last the link that both led to.
    SetProcessorOptionSource(nullptr);
    directory.Remove(L"p1");
    link->Release();
}
