// The RTP receive session: RTP and RTCP reading, sources and destinations,
// receiver reports and BYE to the sender, the intake queue and the worker's
// two modes, on sockets of 127.0.0.1.
#include "GbTestSupport.h"
#include "PreviewTestHost.h"
#include "RtpSession.h"
#include "test_support.h"

#include <devtest/devices.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using gbpreview::Address;
using gbpreview::CGB28181RTPSession;

// Builds an RTP datagram: the 12-byte fixed header, the CSRC list, then the payload as given.
// Tests that need an extension or padding put those bytes into `payload` and set the header bit
// themselves afterwards. The CSRC count field has four bits, so at most 15 entries fit.
Bytes Rtp(std::uint32_t ssrc, std::uint16_t seq, bool marker, const Bytes &payload, std::vector<std::uint32_t> csrcs = {})
{
    // The top two bits hold version 2 and the low four the CSRC count, so two CSRCs give 0x82. The
    // marker shares its byte with the payload type: 96 with the marker is 0xE0. The timestamp is
    // fixed at 0x0E10.
    Bytes out = {static_cast<std::uint8_t>(0x80 | csrcs.size()), static_cast<std::uint8_t>(96 | (marker ? 0x80 : 0)),
                 static_cast<std::uint8_t>(seq >> 8), static_cast<std::uint8_t>(seq), 0, 0, 0x0E, 0x10};
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<std::uint8_t>(ssrc >> s));
    for (std::uint32_t c : csrcs)
        for (int s = 24; s >= 0; s -= 8)
            out.push_back(static_cast<std::uint8_t>(c >> s));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes Word(std::uint32_t v) { return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)}; }

// The count bits are 0, so no report blocks follow. RTCP gives the length in 32-bit words minus
// one: 6 stands for 28 bytes, the 4-byte header and the six words below.
Bytes SenderReport(std::uint32_t ssrc)
{
    Bytes out = {0x80, 200, 0x00, 0x06};
    for (auto w : {ssrc, 0xE0000000u, 0x12345678u, 1000u, 10u, 5000u}) {
        Bytes b = Word(w);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

// 0x81 is version 2 with one source; length 1 stands for 8 bytes in all.
Bytes Bye(std::uint32_t ssrc)
{
    Bytes out = {0x81, 203, 0x00, 0x01};
    Bytes b = Word(ssrc);
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// An even port whose next port is free too (a moment ago).
std::uint16_t FreePortPair()
{
    for (int i = 0; i < 200; ++i) {
        // Clearing the low bit can turn the port that was found into its lower neighbour, 40001
        // into 40000, so that one has to be probed as well as the one after it.
        const int p = gbtest::FreeUdpPort() & ~1;
        if (p < 1024)
            continue;
        // Both ports are held at the same moment, then released on return. Another process can
        // take either before the session binds it, which is why Make tries again with a new pair.
        gbtest::HeldUdpPort a(p), b(p + 1);
        if (a.Ok() && b.Ok())
            return static_cast<std::uint16_t>(p);
    }
    // After 200 failed tries the result is 0, not a usable pair.
    return 0;
}

class SessionFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(VSucceeded(runtime_.Start(2))); }
    void TearDown() override
    {
        // The session was given a pointer to runtime_, so it is ended and released before the
        // runtime stops. Some tests have already called BYEDestroy themselves; this is then a
        // second call on the same session.
        if (session_)
            session_->BYEDestroy(0ms, {});
        session_.reset();
        runtime_.Stop();
    }
    CGB28181RTPSession &Make(bool markerMode)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            session_ = std::make_shared<CGB28181RTPSession>(FreePortPair(), markerMode, &runtime_);
            if (session_->Create() == 0)
                return *session_;
        }
        // A fatal assertion cannot be used in a function that returns a reference. The failure is
        // recorded and the test goes on with the last session, whose Create failed.
        ADD_FAILURE() << "no session";
        return *session_;
    }
    std::shared_ptr<IPluginEvent> Listener()
    {
        // event_ is a member of the fixture, so the shared pointer must not delete it. Its deleter
        // gives back the reference taken here, which lets a test see from Refs() whether the
        // session let go of its listener.
        event_.AddRef();
        return std::shared_ptr<IPluginEvent>(&event_, [](IPluginEvent *e) { e->Release(); });
    }
    void Feed(const Bytes &datagram, const Address &from = {"127.0.0.1", 40000})
    {
        // The datagram goes straight to the receive handler without a socket, so tests choose the
        // sender's address and the order of arrival freely.
        session_->OnRtpDatagram(datagram.data(), datagram.size(), from);
    }

    gbtest::CopyingEvent event_; // outlives the session
    CVIoRuntime runtime_;
    std::shared_ptr<CGB28181RTPSession> session_;
};

// ---- wire forms ------------------------------------------------------------------

TEST(RtpWireTest, HeadersAreReadWithinTheDatagram)
{
    struct Case {
        const char *name;
        Bytes datagram;
        bool ok;
        std::size_t offset, length;
    };
    // The extension header announces one word: 4 + 4 bytes after the fixed 12 put the payload at
    // offset 20, leaving only 0xAB.
    Bytes ext = Rtp(7, 1, false, {0x00, 0x01, 0x00, 0x01, 9, 9, 9, 9, 0xAB});
    ext[0] |= 0x10;
    // Five words (20 bytes) are announced and only four bytes follow.
    Bytes extShort = Rtp(7, 1, false, {0x00, 0x01, 0x00, 0x05, 9, 9, 9, 9});
    extShort[0] |= 0x10;
    // The last byte counts the padding including itself: 6 - 3 leaves a payload of 3 bytes.
    Bytes padded = Rtp(7, 1, false, {1, 2, 3, 0, 0, 3});
    padded[0] |= 0x20;
    Bytes padTooLong = Rtp(7, 1, false, {1, 9});
    padTooLong[0] |= 0x20;
    // A count of 0 is invalid because the count byte is itself part of the padding.
    Bytes padZero = Rtp(7, 1, false, {1, 0});
    padZero[0] |= 0x20;
    Bytes csrcShort = Rtp(7, 1, false, {});
    csrcShort[0] |= 0x03; // three CSRCs announced, none there
    Bytes version1 = Rtp(7, 1, false, {1});
    version1[0] = 0x40;
    // For refused datagrams only the return value is compared; their offset and length are
    // placeholders.
    const Case cases[] = {
        {"plain", Rtp(7, 1, false, {1, 2, 3}), true, 12, 3},
        {"with CSRCs", Rtp(7, 1, false, {1, 2}, {11, 12}), true, 20, 2},
        {"with an extension", ext, true, 20, 1},
        {"with padding", padded, true, 12, 3},
        {"empty payload", Rtp(7, 1, true, {}), true, 12, 0},
        {"shorter than a header", Bytes(11, 0x80), false, 0, 0},
        {"not version 2", version1, false, 0, 0},
        {"CSRC list past the end", csrcShort, false, 0, 0},
        {"extension past the end", extShort, false, 0, 0},
        {"padding past the payload", padTooLong, false, 0, 0},
        {"padding count 0", padZero, false, 0, 0},
    };
    for (const Case &c : cases) {
        gbpreview::RtpHeader h;
        ASSERT_EQ(gbpreview::ParseRtp(c.datagram.data(), c.datagram.size(), h), c.ok) << c.name;
        if (!c.ok)
            continue;
        EXPECT_EQ(h.payloadOffset, c.offset) << c.name;
        EXPECT_EQ(h.payloadLength, c.length) << c.name;
        EXPECT_EQ(h.ssrc, 7u) << c.name;
    }
    gbpreview::RtpHeader h;
    // A set marker must not leak into the payload type: the byte 0xE0 has to read as marker plus
    // 96, not as 224.
    const Bytes marked = Rtp(0xA1B2C3D4, 0xBEEF, true, {1}, {5});
    ASSERT_TRUE(gbpreview::ParseRtp(marked.data(), marked.size(), h));
    EXPECT_TRUE(h.marker);
    EXPECT_EQ(h.payloadType, 96);
    EXPECT_EQ(h.sequence, 0xBEEF);
    EXPECT_EQ(h.timestamp, 0x0E10u);
    EXPECT_EQ(h.ssrc, 0xA1B2C3D4u);
    EXPECT_EQ(h.csrcs, std::vector<std::uint32_t>{5});
}

TEST(RtpWireTest, RtcpPacketsAreReadWithinTheirLengths)
{
    std::vector<gbpreview::RtcpPacket> packets;
    const Bytes compound = [] {
        Bytes c = SenderReport(1);
        Bytes b = Bye(1);
        c.insert(c.end(), b.begin(), b.end());
        return c;
    }();
    EXPECT_TRUE(gbpreview::ParseRtcpCompound(compound.data(), compound.size(), packets));
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].packetType, 200);
    // The body excludes the 4-byte header: 28 - 4 = 24.
    EXPECT_EQ(packets[0].bodyLength, 24u);
    EXPECT_EQ(packets[1].packetType, 203);
    Bytes longer = Bye(1);
    longer[3] = 9; // 40 bytes announced, 8 there
    EXPECT_FALSE(gbpreview::ParseRtcpCompound(longer.data(), longer.size(), packets));
    // The vector still held two packets from the compound above, so a refused datagram must also
    // clear earlier results.
    EXPECT_TRUE(packets.empty());
    Bytes bad = Bye(1);
    // Version 1 with a count of one: only the version is wrong.
    bad[0] = 0x41;
    EXPECT_FALSE(gbpreview::ParseRtcpCompound(bad.data(), bad.size(), packets));
}

// ---- sources and destinations ---------------------------------------------------------

TEST_F(SessionFixture, ASourceKnownOnlyByRtcpIsAddedAtItsRtcpPortMinusOne)
{
    auto &s = Make(false);
    const Bytes sr = SenderReport(0x51);
    // By RTP convention RTCP uses the port after RTP's, so a report from 41001 stands for a
    // destination at 41000.
    s.OnRtcpDatagram(sr.data(), sr.size(), {"127.0.0.1", 41001});
    EXPECT_EQ(s.Destinations(), (std::vector<Address>{{"127.0.0.1", 41000}}));
    // The same source's RTP later adds nothing.
    Feed(Rtp(0x51, 1, false, {1}), {"127.0.0.1", 41000});
    EXPECT_EQ(s.Destinations().size(), 1u);
}

TEST_F(SessionFixture, ASourceWithoutAddressIsIgnoredByEveryNotification)
{
    auto &s = Make(false);
    // 0x99 is known only through the CSRC list of 0x51's packet.
    Feed(Rtp(0x51, 1, false, {1}, {0x99}), {"127.0.0.1", 42000});
    // The contributing source gets no destination, although its number arrived in a packet from a
    // known address.
    EXPECT_EQ(s.Destinations(), (std::vector<Address>{{"127.0.0.1", 42000}}));
    const Bytes bye99 = Bye(0x99);
    s.OnRtcpDatagram(bye99.data(), bye99.size(), {"127.0.0.1", 42001});
    EXPECT_EQ(s.Destinations(), (std::vector<Address>{{"127.0.0.1", 42000}})) << "nothing removed for 0x99";
    const Bytes bye51 = Bye(0x51);
    s.OnRtcpDatagram(bye51.data(), bye51.size(), {"127.0.0.1", 42001});
    EXPECT_TRUE(s.Destinations().empty()) << "the BYE of the sender removes its destination";
}

TEST_F(SessionFixture, MalformedDatagramsAreCountedAndNotQueued)
{
    auto &s = Make(false);
    // With the worker held back, an empty queue means that nothing was queued, not that the worker
    // has already emptied it.
    s.HoldWakeForTest(true);
    const Bytes bad = {0x8F, 96, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1}; // 15 CSRCs announced
    Feed(bad);
    EXPECT_EQ(s.MalformedDatagrams(), 1u);
    EXPECT_EQ(s.QueuedBytes(), 0u);
    EXPECT_TRUE(s.Destinations().empty());
}

TEST_F(SessionFixture, ReceiverReportsAndTheByeReachTheSender)
{
    auto &s = Make(false);
    s.SetRtcpInterval(20ms);
    devtest::UdpDevice senderRtcp; // the sender's RTCP port; its RTP port is one below
    ASSERT_TRUE(senderRtcp.Bound());
    for (std::uint16_t seq = 10; seq < 15; ++seq)
        Feed(Rtp(0x7777, seq, false, {1, 2}), {"127.0.0.1", senderRtcp.Port() - 1});
    // A report may go out between the packets: wait for one that has seen them all.
    auto reportedAll = [&] {
        for (const Bytes &rr : senderRtcp.Datagrams()) {
            // A receiver report (type 201) with one block takes 8 + 24 = 32 bytes. The size check
            // comes first, so the reads up to byte 19 stay inside the datagram.
            if (rr.size() < 32 || rr[1] != 201 || (rr[0] & 0x1F) != 1)
                continue;
            std::uint32_t reported = 0, highest = 0;
            for (int i = 0; i < 4; ++i) {
                // Bytes 8 to 11 name the reported source. Bytes 16 to 19 are the extended highest
                // sequence number, with the count of wraps in the upper half; for 10 to 14 without
                // a wrap it is simply 14.
                reported = (reported << 8) | rr[8 + i];
                highest = (highest << 8) | rr[16 + i];
            }
            if (reported == 0x7777u && highest == 14u)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(qsvtest::WaitUntil(reportedAll));
    // Taken before the stop, so that the wait below needs a datagram beyond those already
    // received.
    const std::size_t before = senderRtcp.Count();
    s.BYEDestroy(1000ms, {});
    ASSERT_TRUE(senderRtcp.WaitDatagrams(before + 1, 5000));
    const Bytes last = senderRtcp.Datagrams().back();
    bool bye = false;
    std::vector<gbpreview::RtcpPacket> packets;
    ASSERT_TRUE(gbpreview::ParseRtcpCompound(last.data(), last.size(), packets));
    // A BYE can share its datagram with a report before it, so each packet of the compound is
    // looked at.
    for (const auto &p : packets)
        bye = bye || p.packetType == 203;
    EXPECT_TRUE(bye);
}

TEST_F(SessionFixture, ASessionOnAPortInUseIsNotCreated)
{
    const std::uint16_t port = FreePortPair();
    // First the RTP port is taken, then the RTCP port; either one alone has to make Create fail
    // with an error text.
    for (int held : {0, 1}) {
        gbtest::HeldUdpPort hold(port + held);
        ASSERT_TRUE(hold.Ok());
        CGB28181RTPSession s(port, false, &runtime_);
        EXPECT_LT(s.Create(), 0) << "port + " << held;
        EXPECT_FALSE(s.ErrorText().empty());
    }
    // The failed sessions' sockets close on the network layer's thread.
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return gbtest::HeldUdpPort(port).Ok() && gbtest::HeldUdpPort(port + 1).Ok(); }));
    CGB28181RTPSession s(port, false, &runtime_);
    EXPECT_EQ(s.Create(), 0);
    EXPECT_GT(s.GrantedReceiveBuffer(), 0);
}

// ---- intake queue and worker ------------------------------------------------------------

// A hand-written pack with one video PES carrying `es`.
Bytes Pack(const Bytes &es)
{
    Bytes out = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
    // The PES length counts what follows the length field: three more header bytes and the stream,
    // so 8 bytes of stream give 11. The field has 16 bits, which limits `es` to 65532 bytes.
    const std::size_t length = es.size() + 3;
    Bytes pes = {0x00, 0x00, 0x01, 0xE0, std::uint8_t(length >> 8), std::uint8_t(length), 0x80, 0x00, 0x00};
    out.insert(out.end(), pes.begin(), pes.end());
    out.insert(out.end(), es.begin(), es.end());
    return out;
}
// In H.264 the low five bits after the start code give the unit type: 0x67 is type 7, a sequence
// parameter set, and 0x41 below is type 1, a non-IDR slice.
const Bytes kKeyEs = {0, 0, 0, 1, 0x67, 1, 2, 3};
const Bytes kSliceEs = {0, 0, 0, 1, 0x41, 4, 5, 6};

TEST_F(SessionFixture, InMarkerModeAFrameOverSeveralPacketsIsParsedOnceAtItsMarker)
{
    auto &s = Make(true);
    s.AttachClient(nullptr, Listener());
    const Bytes frame = Pack(kKeyEs);
    // The frame has 14 + 9 + 8 = 31 bytes, cut into 10, 10 and 11. The first cut falls inside the
    // pack header and the second inside the PES header, so no piece is a frame by itself.
    const std::size_t third = frame.size() / 3;
    s.HoldWakeForTest(true);
    Feed(Rtp(1, 1, false, Bytes(frame.begin(), frame.begin() + third)));
    Feed(Rtp(1, 2, false, Bytes(frame.begin() + third, frame.begin() + 2 * third)));
    s.HoldWakeForTest(false);
    // Waiting until both records were handled gives the zero below its meaning; without it the
    // worker might simply not have run yet.
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return s.RecordsProcessed() == 2; }));
    EXPECT_EQ(event_.Count(), 0u) << "nothing is parsed before the marker";
    Feed(Rtp(1, 3, true, Bytes(frame.begin() + 2 * third, frame.end())));
    ASSERT_TRUE(event_.WaitCount(1, 5s));
    EXPECT_EQ(event_.Images().at(0).bytes, kKeyEs);
    // The next frame is gathered afresh.
    Feed(Rtp(1, 4, true, Pack(kSliceEs)));
    ASSERT_TRUE(event_.WaitCount(2, 5s));
    EXPECT_EQ(event_.Images().at(1).bytes, kSliceEs);
}

TEST_F(SessionFixture, InMarkerModeAFrameOverTheGatherLimitIsDroppedUntilTheNextMarker)
{
    auto &s = Make(true);
    s.AttachClient(nullptr, Listener());
    const Bytes frame = Pack(kKeyEs);
    // Filler the parser would skip (audio PES): only the limit drops the frame.
    Bytes filler = {0x00, 0x00, 0x01, 0xC0, 0xEA, 0x5A};
    // The announced length 0xEA5A is 59994, which with the 6 bytes before it makes exactly 60000:
    // each filler packet is one complete PES.
    filler.resize(60000, 0x11);
    s.HoldWakeForTest(true);
    Feed(Rtp(1, 1, false, frame));
    for (std::uint16_t i = 0; i < 110; ++i) // 6.6 MB without a marker
        Feed(Rtp(1, static_cast<std::uint16_t>(2 + i), false, filler));
    Feed(Rtp(1, 200, true, frame)); // ends the oversized frame: dropped
    Feed(Rtp(1, 201, true, Pack(kSliceEs))); // gathered afresh
    s.HoldWakeForTest(false);
    ASSERT_TRUE(event_.WaitCount(1, 5s));
    // 1 + 110 + 1 + 1 records. The count of images is compared only after the last of them, so a
    // late image from the oversized frame could not go unnoticed.
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return s.RecordsProcessed() == 113; }));
    ASSERT_EQ(event_.Count(), 1u);
    EXPECT_EQ(event_.Images().at(0).bytes, kSliceEs);
}

TEST_F(SessionFixture, RecordsQueuedAtTheStopAreFreedNotParsed)
{
    auto &s = Make(false);
    s.AttachClient(nullptr, Listener());
    // Keeps all six records in the queue until the stop, so the worker cannot parse some of them
    // first.
    s.HoldWakeForTest(true);
    for (std::uint16_t i = 0; i < 6; ++i)
        Feed(Rtp(1, i, true, Pack(i % 2 ? kSliceEs : kKeyEs)));
    EXPECT_GT(s.QueuedBytes(), 0u);
    s.BYEDestroy(0ms, {});
    EXPECT_EQ(s.RecordsProcessed(), 0u);
    EXPECT_EQ(s.QueuedBytes(), 0u);
    EXPECT_EQ(event_.Count(), 0u);
    EXPECT_EQ(event_.Refs(), 1) << "the listener is given back";
}

TEST_F(SessionFixture, TheIntakeQueueDropsTheOldestPastItsLimit)
{
    auto &s = Make(false);
    s.SetQueueLimit(3000);
    s.HoldWakeForTest(true);
    for (std::uint16_t i = 0; i < 5; ++i)
        Feed(Rtp(1, i, false, Bytes(1000, static_cast<std::uint8_t>(i))));
    // The limit counts payload bytes and may be reached exactly: three records make 3000. The
    // fourth and the fifth each push out the oldest one, leaving records 2, 3 and 4.
    EXPECT_EQ(s.DroppedRecords(), 2u);
    EXPECT_EQ(s.QueuedBytes(), 3000u);
}

TEST_F(SessionFixture, PayloadsBeforeTheAttachAreSkippedInPackMode)
{
    auto &s = Make(false);
    s.HoldWakeForTest(true);
    Feed(Rtp(1, 1, false, Pack(kKeyEs)));
    Feed(Rtp(1, 2, false, Pack(kSliceEs)));
    s.HoldWakeForTest(false);
    // The early payloads must be consumed before the listener is attached; any still queued at
    // that point could be parsed for it.
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return s.RecordsProcessed() == 2; }));
    s.AttachClient(nullptr, Listener());
    // Odd numbers carry the key frame, so 3, 4 and 5 are key, slice, key, and the first image has
    // to be the key frame.
    for (std::uint16_t i = 3; i < 6; ++i)
        Feed(Rtp(1, i, false, Pack(i % 2 ? kKeyEs : kSliceEs)));
    ASSERT_TRUE(event_.WaitCount(1, 5s));
    EXPECT_EQ(event_.Images().at(0).bytes, kKeyEs) << "the first frame after the attach";
}

} // namespace
