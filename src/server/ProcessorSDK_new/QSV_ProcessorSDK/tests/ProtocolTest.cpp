// The command protocol on its own: assembly, stamping, matching, abandoning.
#include "PS_Protocol.h"
#include "ProcessorSim.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace psdk;
using namespace psdk::test;

namespace {

// Loads the test protocol for one test. The check is EXPECT because the fatal ASSERT macros return
// from the function and cannot be used in a constructor.
struct Proc {
    Proc() { EXPECT_TRUE(LoadTestProc(coder)); }
    CCoder coder;
};

// Builds a consistent answer, with packLen taken from the body. Tests that need a false length
// fill in the header themselves.
std::vector<std::uint8_t> Answer(std::uint16_t cmd, std::int32_t session, std::vector<std::uint8_t> body,
                                 std::uint16_t status = 0)
{
    sim::Header h;
    h.cmd = cmd;
    h.session = session;
    h.status = status;
    h.packLen = static_cast<std::uint32_t>(16 + body.size());
    auto bytes = sim::EncodeHeader(h);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// Feeds a byte stream the way the connection does: exactly ExpectedLength()
// bytes at a time. Returns the number of whole packets.
int Feed(CProtocol &p, const std::vector<std::uint8_t> &stream, std::vector<Packet> *packets = nullptr)
{
    std::size_t at = 0;
    int whole = 0;
    while (at < stream.size()) {
        // Asked again in each round, since the answer changes from the header's length to that of
        // the body. A negative value, meaning the stream was given up, becomes a huge number here,
        // so the next check ends the loop.
        const auto want = static_cast<std::size_t>(p.ExpectedLength());
        // An incomplete tail is not fed at all, and a wanted length of 0 would make no progress.
        if (want == 0 || stream.size() - at < want)
            break;
        // The packet is copied as soon as it is whole, because the next append begins another one.
        if (p.AppendReceived(stream.data() + at, want)) {
            ++whole;
            if (packets)
                packets->push_back(p.ReceiveBuffer());
        }
        at += want;
    }
    return whole;
}

// A request with a single command; the values are the named parameters for encoding it.
tagMulDataSend Request(const wchar_t *command, ValuesMap values = {})
{
    tagMulDataSend r;
    r.commands = {command};
    r.values = std::move(values);
    return r;
}

} // namespace

TEST(CommandProtocol, SessionIdsSkipMinusOneAndZero)
{
    Proc d;
    CCommandProtocol p(d.coder);
    // From -3 the next id is -2; -1 and 0 are then passed over, giving 1.
    p.SetSessionCounter(-3);
    EXPECT_EQ(p.NextSessionId(), -2);
    EXPECT_EQ(p.NextSessionId(), 1);
    // The largest positive id is followed by the lowest negative one, so counting goes on past the
    // overflow.
    p.SetSessionCounter(0x7FFFFFFF);
    EXPECT_EQ(p.NextSessionId(), static_cast<std::int32_t>(0x80000000u));
}

// The two packets are 16 and 20 bytes in one stream of 36. After each whole packet the protocol
// must ask for a header again, which the final 16 confirms.
TEST(CommandProtocol, PackLenAssemblyWholeAndSeveralInOneStream)
{
    Proc d;
    CCommandProtocol p(d.coder);
    EXPECT_EQ(p.ExpectedLength(), 16);
    const auto headerOnly = Answer(2, 1, {});
    const auto withBody = Answer(3, 2, {0, 0, 0x30, 0x39});
    std::vector<std::uint8_t> stream = headerOnly;
    stream.insert(stream.end(), withBody.begin(), withBody.end());
    std::vector<Packet> packets;
    EXPECT_EQ(Feed(p, stream, &packets), 2);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0], headerOnly);
    EXPECT_EQ(packets[1], withBody);
    EXPECT_EQ(p.ExpectedLength(), 16);
}

TEST(CommandProtocol, PackLenOfAHundredAsksForEightyFourMore)
{
    Proc d;
    CCommandProtocol p(d.coder);
    sim::Header h;
    h.packLen = 100;
    const auto header = sim::EncodeHeader(h);
    // PackLen includes the header, so 100 - 16 = 84 bytes are still to come. The header alone is
    // not a packet, hence false.
    EXPECT_FALSE(p.AppendReceived(header.data(), header.size()));
    EXPECT_EQ(p.ExpectedLength(), 84);
    std::vector<std::uint8_t> body(84, 7);
    EXPECT_TRUE(p.AppendReceived(body.data(), body.size()));
    EXPECT_EQ(p.ReceiveBuffer().size(), 100u);
}

// This header is 2+4 = 6 bytes long, and DataLen leaves it out: 0x14 asks for all 20 bytes, with
// nothing subtracted. The limit of 1000 is the constructor's second argument.
TEST(CommandProtocol, DataLenCountsOnlyTheBodyAndLengthsOverTheLimitEndTheStream)
{
    const char xml[] = R"(<PROCESSORCOMMANDINFO><HEAD><Recv len="6">
        <param type="uint16">Kind</param><param type="uint32">DataLen</param></Recv></HEAD></PROCESSORCOMMANDINFO>)";
    CCoder coder;
    ASSERT_TRUE(coder.LoadText(xml));
    CCommandProtocol p(coder, 1000);
    const auto header = Bytes("00 01 00 00 00 14");
    EXPECT_FALSE(p.AppendReceived(header.data(), header.size()));
    EXPECT_EQ(p.ExpectedLength(), 20);
    std::vector<std::uint8_t> body(20, 1);
    EXPECT_TRUE(p.AppendReceived(body.data(), body.size()));
    EXPECT_EQ(p.ExpectedLength(), 6);

    // Over the body limit: no allocation of that size, the stream is given up.
    const auto huge = Bytes("00 01 7F FF FF F0");
    EXPECT_FALSE(p.AppendReceived(huge.data(), huge.size()));
    EXPECT_LT(p.ExpectedLength(), 0);
    // Takes the protocol out of the given-up state, so that the next header is judged by itself.
    p.ResetReceive();
    // With all bits set the length is -1 if read as signed and over the limit if read as unsigned;
    // the stream must end in both readings.
    const auto negative = Bytes("00 01 FF FF FF FF");
    EXPECT_FALSE(p.AppendReceived(negative.data(), negative.size()));
    EXPECT_LT(p.ExpectedLength(), 0);

    // The same limit for a header with PackLen, where the header's 16 bytes are part of the count.
    Proc d;
    CCommandProtocol packLen(d.coder, 1000);
    sim::Header h;
    h.packLen = 0x7FFFFFF0;
    const auto big = sim::EncodeHeader(h);
    EXPECT_FALSE(packLen.AppendReceived(big.data(), big.size()));
    EXPECT_LT(packLen.ExpectedLength(), 0);
}

// Two ids are in play: 77 belongs to the caller, 1 is the session id stamped into the packet.
// DecodeResponse finds the request by the second and returns the first.
TEST(CommandProtocol, StampsSessionIdAndPackLenAndMatchesTheAnswer)
{
    Proc d;
    CCommandProtocol p(d.coder);
    std::int32_t id = 77;
    Packet bytes;
    OUT_STATUS out;
    EXPECT_EQ(p.EncodeCommand(id, Request(L"SETVOLUME", {{L"Volume", L"9"}}), bytes, out, false), 0u);
    EXPECT_EQ(id, 77);
    // The session id 1 follows the command 00 02, and the length is 0x11 = 17, the 16 header bytes
    // plus one for the volume, which is the final 09.
    EXPECT_EQ(Hex(bytes), "AA 55 00 02 00 00 00 01 00 00 00 11 00 00 00 00 09");

    // An answer matching no request is dropped.
    Feed(p, Answer(2, 99, {}));
    std::vector<OUT_STATUS> messages;
    OUT_STATUS done;
    // Returning 0 means that no request was completed; the one that waits stays registered.
    EXPECT_EQ(p.DecodeResponse(done, messages), 0);
    EXPECT_EQ(p.PendingCount(), 1u);

    Feed(p, Answer(2, 1, {}));
    EXPECT_EQ(p.DecodeResponse(done, messages), 77);
    EXPECT_EQ(CodeStatus(done.status.code), kOk);
    EXPECT_EQ(p.PendingCount(), 0u);
}

TEST(CommandProtocol, DeviceStatusCarriesTheDeviceModule)
{
    Proc d;
    CCommandProtocol p(d.coder);
    std::int32_t id = 5;
    Packet bytes;
    OUT_STATUS out;
    // A volume of 200 is encoded without complaint. The refusal comes from the status field of the
    // answer built below.
    ASSERT_EQ(p.EncodeCommand(id, Request(L"SETVOLUME", {{L"Volume", L"200"}}), bytes, out, false), 0u);
    Feed(p, Answer(2, 1, {}, 3));
    std::vector<OUT_STATUS> messages;
    OUT_STATUS done;
    EXPECT_EQ(p.DecodeResponse(done, messages), 5);
    // The code joins the status 3 from the header with a module number of the device, so it can be
    // told from the SDK's own errors, which carry kModuleSdk.
    EXPECT_EQ(done.status.code, MakeCode(3, 0x20005));
}

// GETBOTH becomes two packets without a body, 2 * 16 = 32 bytes, with session ids 1 and 2. The
// answers are fed in reverse, so completion must depend on both having arrived and not on their
// order.
TEST(CommandProtocol, TwoPacketsOfOneRequestCompleteWithTheSecondAnswer)
{
    Proc d;
    CCommandProtocol p(d.coder);
    std::int32_t id = 3;
    Packet bytes;
    OUT_STATUS out;
    ASSERT_EQ(p.EncodeCommand(id, Request(L"GETBOTH"), bytes, out, false), 0u);
    EXPECT_EQ(bytes.size(), 32u);
    std::vector<OUT_STATUS> messages;
    OUT_STATUS done;
    Feed(p, Answer(3, 2, {0, 0, 0x30, 0x39}));
    EXPECT_EQ(p.DecodeResponse(done, messages), 0);
    Feed(p, Answer(1, 1, {0, 2, 0, 7, 'S', 'I', 'M', 0, 0, 0, 0, 0}));
    EXPECT_EQ(p.DecodeResponse(done, messages), 3);
    // Results of both answers are gathered in one list: 00 00 30 39 is 12345 from the first one
    // fed, 00 02 is the major number from the other.
    std::wstring serial, major;
    EXPECT_TRUE(FindResultPair(done.results, L"Serial", serial));
    EXPECT_TRUE(FindResultPair(done.results, L"Major", major));
    EXPECT_EQ(serial, L"12345");
    EXPECT_EQ(major, L"2");
    EXPECT_EQ(CodeStatus(done.status.code), kOk);
    // One child status per packet.
    EXPECT_EQ(done.status.children.size(), 2u);
}

TEST(CommandProtocol, IgnoreResponseCompletesAtOnceAndLaterAnswersMatchNothing)
{
    Proc d;
    CCommandProtocol p(d.coder);
    std::int32_t id = 8;
    Packet bytes;
    OUT_STATUS out;
    EXPECT_EQ(p.EncodeCommand(id, Request(L"SETVOLUME", {{L"Volume", L"1"}, {L"IgnoreResponse", L"TRUE"}}), bytes, out,
                              false),
              0u);
    // The id is set to 0 to tell the caller that no answer is to be waited for, while the bytes
    // are still there to be sent.
    EXPECT_EQ(id, 0);
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(CodeStatus(out.status.code), kOk);
    Feed(p, Answer(2, 1, {}));
    std::vector<OUT_STATUS> messages;
    OUT_STATUS done;
    EXPECT_EQ(p.DecodeResponse(done, messages), 0);
}

TEST(CommandProtocol, AbandonGivesTimeoutToUnansweredPacketsAndUnknownIdsAreRefused)
{
    Proc d;
    CCommandProtocol p(d.coder);
    std::int32_t id = 4;
    Packet bytes;
    OUT_STATUS out;
    ASSERT_EQ(p.EncodeCommand(id, Request(L"GETBOTH"), bytes, out, false), 0u);
    // Session id 2 is the second packet; the first one stays unanswered.
    Feed(p, Answer(3, 2, {0, 0, 0x30, 0x39}));
    std::vector<OUT_STATUS> messages;
    OUT_STATUS done;
    EXPECT_EQ(p.DecodeResponse(done, messages), 0);
    OUT_STATUS abandoned;
    EXPECT_TRUE(p.AbandonRequest(4, abandoned));
    EXPECT_EQ(abandoned.status.code, MakeCode(1, kModuleSdk)); // one answered, one timed out
    std::vector<std::uint32_t> lows;
    for (const auto &child : abandoned.status.children)
        lows.push_back(CodeStatus(child.code));
    // The children follow the order of the packets, not that of the answers: the first timed out
    // with 4098, the second was answered with 0.
    EXPECT_EQ(lows, (std::vector<std::uint32_t>{4098, 0}));
    OUT_STATUS unknown;
    // The first call removed the request, so the same id is now unknown. The call still returns
    // true, and the refusal is found in the status code.
    EXPECT_TRUE(p.AbandonRequest(4, unknown));
    EXPECT_EQ(unknown.status.code, MakeCode(0x80000000u, kModuleSdk));
}

// The waiting request comes back under the caller's id 11, not the session id, so its owner can be
// told. Its code 4101 differs from the 4098 that AbandonGivesTimeout expects for a timeout.
TEST(CommandProtocol, ResetHandsBackWaitingRequestsAsConnectionDown)
{
    Proc d;
    CCommandProtocol p(d.coder);
    std::int32_t id = 11;
    Packet bytes;
    OUT_STATUS out;
    ASSERT_EQ(p.EncodeCommand(id, Request(L"GETVERSION"), bytes, out, false), 0u);
    std::vector<std::pair<std::int32_t, OUT_STATUS>> dropped;
    p.ResetReceive(&dropped);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].first, 11);
    EXPECT_EQ(dropped[0].second.status.code, MakeCode(4101, kModuleSdk));
    EXPECT_EQ(p.PendingCount(), 0u);
}

// The header is a single byte with no field for a session id, so an answer could never be matched.
// That is not an encoding error: 0 is returned, but the packet is empty and the id becomes 0.
TEST(CommandProtocol, AHeaderWithoutSessionIdSendsNothingAndCompletesAtOnce)
{
    const char xml[] = R"(<PROCESSORCOMMANDINFO><HEAD><Send len="1"><param type="uint8" default="1">K</param></Send>
      <Recv len="1"><param type="uint8">K</param></Recv></HEAD>
      <COMMAND><X><Send/><Recv/></X></COMMAND></PROCESSORCOMMANDINFO>)";
    CCoder coder;
    ASSERT_TRUE(coder.LoadText(xml));
    CCommandProtocol p(coder);
    std::int32_t id = 2;
    Packet bytes;
    OUT_STATUS out;
    EXPECT_EQ(p.EncodeCommand(id, Request(L"X"), bytes, out, false), 0u);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(id, 0);
    EXPECT_EQ(p.PendingCount(), 0u);
}

// A missing value and an unknown command give the same code. Neither may leave bytes to send or a
// registered request, which would wait for an answer that cannot come.
TEST(CommandProtocol, EncodingFailuresAreReturnedAndNothingIsRegistered)
{
    Proc d;
    CCommandProtocol p(d.coder);
    std::int32_t id = 6;
    Packet bytes;
    OUT_STATUS out;
    EXPECT_EQ(p.EncodeCommand(id, Request(L"SETVOLUME"), bytes, out, false), 0x80000002u); // no Volume
    EXPECT_EQ(p.EncodeCommand(id, Request(L"NOSUCH"), bytes, out, false), 0x80000002u);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(p.PendingCount(), 0u);
}

// The flag in the header decides, not the command number or a waiting request; none is registered
// in this test. The length 19 is the header plus the body 0, 9, 1, whose first two bytes are the
// input 9.
TEST(CommandProtocol, MessagesAreToldFromAnswersBySwitchMsg)
{
    Proc d;
    CCommandProtocol p(d.coder);
    sim::Header h;
    h.cmd = 0x20;
    h.msgFlag = 1;
    h.packLen = 19;
    auto bytes = sim::EncodeHeader(h);
    bytes.insert(bytes.end(), {0, 9, 1});
    ASSERT_EQ(Feed(p, bytes), 1);
    EXPECT_TRUE(p.IsMessage());
    OUT_STATUS m;
    ASSERT_EQ(p.DecodeMessage(m), 1);
    std::wstring input;
    EXPECT_TRUE(FindResultPair(m.results, L"Input", input));
    EXPECT_EQ(input, L"9");
    // IsMessage speaks of the packet received last, so an ordinary answer turns it false again.
    Feed(p, Answer(1, 1, {0, 2, 0, 7, 'S', 'I', 'M', 0, 0, 0, 0, 0}));
    EXPECT_FALSE(p.IsMessage());
}
