// The signal echo client: its frame cutter on its own (one table of byte
// streams), and the client against the preview-port double on 127.0.0.1.
#include "../echo/SignalEchoClient.h"
#include "doubles/PreviewPortDouble.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace wallview;
using walltest::PreviewPortDouble;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Cut = CEchoFrameCutter::Cut;

// Joins the parts in the order given, so a test can lay out a raw stream field by field, damaged
// fields included, which BuildFrame would not write.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The default 0x11 gives plain padding; cases pass another value where the filler stands for stray
// bytes or a picture that cannot be decoded.
Bytes Filler(std::size_t n, std::uint8_t value = 0x11) { return Bytes(n, value); }

// Low byte first, the order of the length and header words on the wire: 0x8877 becomes 77 88 00
// 00.
Bytes U32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

// Copied into a vector so that Cat can place it among the other parts of a hand-made frame.
const Bytes kMarker(std::begin(CEchoFrameCutter::kMarker), std::end(CEchoFrameCutter::kMarker));

// A frame whose picture is `size` bytes of filler (the cutter does not decode).
Bytes FrameOf(const std::wstring &id, std::size_t size, std::uint8_t fill = 0x22)
{
    // The frame comes from the client's own builder, so these cases check that builder and cutter
    // agree on the layout; the damaged frames below are put together by hand instead.
    return CEchoFrameCutter::BuildFrame(id, Filler(size, fill));
}

// One Append to the cutter and what must come out of it. The default of bufferAtMost means that
// the bytes left over are not checked after this step.
struct Step {
    Bytes bytes;
    // An empty list says that the step must not yield anything yet, not even a skip.
    std::vector<Cut> cuts;      // what Next answers after this step, in order, until None
    std::vector<std::wstring> ids; // the ids of the frames among them
    std::size_t bufferAtMost = SIZE_MAX;
};

struct StreamCase {
    const char *name;
    std::vector<Step> steps;
};

// Each case feeds its steps to one cutter and drains it after each of them, so a result that comes
// one step too early or too late fails just as a wrong one does.
TEST(EchoFrameCutter, Streams)
{
    // A picture of 6000 bytes lifts the frame above the threshold under which a complete frame is
    // held back, so the split alone decides when it is cut.
    const Bytes big = FrameOf(L"S1", 6000);
    Bytes firstHalf(big.begin(), big.begin() + 3000), secondHalf(big.begin() + 3000, big.end());
    // A frame that never completes (a picture of 200000 bytes announced),
    // then bytes with a marker inside, up to the resynchronisation size.
    Bytes stuck = Cat({kMarker, U32(4), Bytes{'X', 0, 'Y', 0}, U32(200000)});
    // A hand-made frame is the marker, the id's length in bytes, the id in UTF-16 with the low
    // byte first, the picture's length, then the picture. "XY" therefore has length 4. In the
    // resynchronisation case 60000 and 50000 bytes of filler pass 102400 together; the limit of
    // 50000 afterwards leaves no room for the last marker itself, so that must go too.
    const std::vector<StreamCase> cases = {
        {"a frame split over many pieces is cut once complete",
         {{firstHalf, {}, {}}, {Bytes(secondHalf.begin(), secondHalf.end() - 1), {}, {}},
          {Bytes(secondHalf.end() - 1, secondHalf.end()), {Cut::Frame}, {L"S1"}, 0}}},
        {"a complete frame below the threshold waits for more bytes",
         {{FrameOf(L"S1", 100), {}, {}}, {FrameOf(L"S2", 6000), {Cut::Frame, Cut::Frame}, {L"S1", L"S2"}, 0}}},
        {"two frames in one chunk come one after the other",
         {{Cat({FrameOf(L"A", 6000), FrameOf(L"B", 6000)}), {Cut::Frame, Cut::Frame}, {L"A", L"B"}, 0}}},
        {"bytes before a marker go with the next frame",
         {{Cat({Filler(700, 0x55), FrameOf(L"S1", 6000)}), {Cut::Frame}, {L"S1"}, 0}}},
        {"an id length of 2^31 is a bad frame skipped to the next marker",
         {{Cat({kMarker, U32(0x80000000u), Filler(100), FrameOf(L"S1", 6000)}), {Cut::Skipped, Cut::Frame},
           {L"S1"}, 0}}},
        {"a picture length near 2^32 is a bad frame skipped to the next marker",
         {{Cat({kMarker, U32(4), Bytes{'X', 0, 'Y', 0}, U32(0xFFFFFFF0u), Filler(100), FrameOf(L"S1", 6000)}),
           {Cut::Skipped, Cut::Frame}, {L"S1"}, 0}}},
        {"102400 bytes without a complete frame are cut back after the last marker",
         {{stuck, {}, {}},
          {Cat({Filler(60000), kMarker, Filler(50000)}), {Cut::Skipped}, {}, 50000}}},
        {"bytes without any marker are bounded",
         {{Filler(CEchoFrameCutter::kResyncBytes + 10), {Cut::Skipped}, {}, 3}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new cutter for each case, kept through its steps: bytes left by one step are the start
        // of the next.
        CEchoFrameCutter cutter;
        for (const auto &step : c.steps) {
            cutter.Append(step.bytes);
            std::vector<Cut> got;
            std::vector<std::wstring> ids;
            std::wstring id;
            Bytes picture;
            // Ten rounds are more than any case needs. A cutter that never answers None then fails
            // the comparison below instead of hanging the test.
            for (int guard = 0; guard < 10; ++guard) {
                const Cut r = cutter.Next(id, picture);
                if (r == Cut::None)
                    break;
                got.push_back(r);
                // The id is looked at for a cut frame only; after a skip it is not part of the
                // expected result.
                if (r == Cut::Frame)
                    ids.push_back(id);
            }
            EXPECT_EQ(got, step.cuts);
            EXPECT_EQ(ids, step.ids);
            if (step.bufferAtMost != SIZE_MAX) {
                EXPECT_LE(cutter.Size(), step.bufferAtMost);
            }
        }
    }
}

// Characters outside ASCII and markup characters must both survive, since the id read from a frame
// is what the client matches against the signals it asked for.
TEST(EchoFrameCutter, AnIdHoldingAnyTextComesBackWhole)
{
    CEchoFrameCutter cutter;
    cutter.Append(CEchoFrameCutter::BuildFrame(L"RT_SIGNAL.信号<&>", Filler(6000)));
    std::wstring id;
    Bytes picture;
    ASSERT_EQ(cutter.Next(id, picture), Cut::Frame);
    EXPECT_EQ(id, L"RT_SIGNAL.信号<&>");
    EXPECT_EQ(picture.size(), 6000u);
}

// Checks the request byte by byte: nine 32-bit words, 36 bytes in all, then the body as UTF-16.
// The words are the marker, the sequence, the command, five zeros and the body's length.
TEST(EchoRequest, HeaderWordsAndAnEscapedBody)
{
    const Bytes r = CSignalEchoClient::BuildRequest(1, L"S<1>&\"x\"", L"start");
    ASSERT_GE(r.size(), 36u);
    EXPECT_EQ(Bytes(r.begin(), r.begin() + 4), U32(0x8877));
    EXPECT_EQ(Bytes(r.begin() + 4, r.begin() + 8), U32(0x5567));
    EXPECT_EQ(Bytes(r.begin() + 8, r.begin() + 12), U32(0x8001));
    EXPECT_EQ(Bytes(r.begin() + 12, r.begin() + 32), Bytes(20, 0));
    // The length counts the body in bytes, not in characters, and leaves out the header.
    EXPECT_EQ(Bytes(r.begin() + 32, r.begin() + 36), U32(static_cast<std::uint32_t>(r.size() - 36)));
    std::u16string text;
    // Puts two bytes together into one UTF-16 unit, low byte first: 3C 00 gives '<'. The bound
    // keeps the second index inside the request.
    for (std::size_t i = 36; i + 1 < r.size(); i += 2)
        text.push_back(static_cast<char16_t>(r[i] | r[i + 1] << 8));
    // In the element text <, > and & are escaped while the double quotes stay as they are.
    EXPECT_EQ(text, u"<request version=\"1\"><record><oid>S&lt;1&gt;&amp;\"x\"</oid><info>start</info></record></request>");
}

// ---- Against the preview-port double ---------------------------------------------------------

class TestClient : public CSignalEchoClient {
public:
    using CSignalEchoClient::SetState;
};

// Polls every 5 ms because the client works on its own threads. The condition is tested before the
// clock, so one that already holds returns at once, and one that comes true during the last sleep
// still counts.
bool WaitFor(const std::function<bool()> &done, int timeoutMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class EchoClient : public ::testing::Test {
protected:
    // Runs once before the tests of this fixture; a test outside the fixture has to make the call
    // itself.
    static void SetUpTestSuite() { DllInitVAsync(); } // the network runtime, as the client program has it
    void SetUp() override
    {
        ASSERT_TRUE(client.Connect("127.0.0.1", port.Port(), 3000));
        // A connect can succeed before the peer has accepted it, so the test waits for the double
        // to hold its end before anything is sent.
        ASSERT_TRUE(port.WaitClient());
    }
    // Starts S1's echo (its entry made) and switches echo on.
    void StartS1()
    {
        // The order matters: pictures of a signal without an entry are not stored, and bytes that
        // arrive while echo is off are thrown away.
        ASSERT_TRUE(client.SendEchoRequest(L"S1", L"start"));
        ASSERT_TRUE(port.WaitRequests(1));
        client.SetEchoFlag(true);
    }
    // Declared before the client, so it is destroyed after it and the client shuts down while its
    // peer still exists.
    PreviewPortDouble port;
    TestClient client;
    // OpenCV orders the channels blue, green, red, so 255 in the last place is red and in the
    // first place blue.
    const Bytes red = PreviewPortDouble::Jpeg(160, 90, cv::Scalar(0, 0, 255));
    const Bytes blue = PreviewPortDouble::Jpeg(160, 90, cv::Scalar(255, 0, 0));
};

// Follows the sequence word through sent and refused requests: 0x5567, 0x5568, two refusals, then
// 0x5569.
TEST_F(EchoClient, RequestsCarryRisingSequenceWordsAndGoOutOnlyWhileConnected)
{
    EXPECT_TRUE(client.SendEchoRequest(L"S<&>", L"start"));
    EXPECT_TRUE(client.SendEchoRequest(L"S2", L"stop"));
    ASSERT_TRUE(port.WaitRequests(2));
    auto r = port.Requests();
    EXPECT_EQ(r[0].marker, 0x8877u);
    EXPECT_EQ(r[0].sequence, 0x5567u);
    EXPECT_EQ(r[1].sequence, 0x5568u);
    EXPECT_EQ(r[0].command, 0x8001u);
    EXPECT_EQ(r[0].oid, L"S<&>") << "the id goes out escaped and comes back whole";
    EXPECT_EQ(r[1].info, L"stop");

    // Connecting (1) and error (3): nothing is sent, nothing recorded.
    for (int state : {1, 3}) {
        // The state is forced through TestClient while the socket stays connected, so the refusal
        // can come from the state alone.
        client.SetState(state);
        EXPECT_FALSE(client.SendEchoRequest(L"S9", L"start")) << state;
    }
    client.SetState(2);
    EXPECT_TRUE(client.SendEchoRequest(L"S3", L"start"));
    ASSERT_TRUE(port.WaitRequests(3));
    r = port.Requests();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[2].oid, L"S3");
    EXPECT_EQ(r[2].sequence, 0x5569u) << "a refused request does not count";
    // A refused start must leave no entry, or later pictures of S9 would be taken as requested.
    EXPECT_FALSE(client.HasEntry(L"S9"));
}

// The session ticket set before the connection goes out as its first
// request, ahead of every echo request; without one nothing extra is sent.
TEST(EchoClientTicket, TheTicketIsTheFirstRequestOfTheConnection)
{
    DllInitVAsync(); // the network runtime, as the client program has it
    const std::wstring ticket = L"0123456789abcdef0123456789abcdef";
    // The pass without a ticket shows that the extra request comes from the ticket and is not sent
    // on each connection.
    for (bool withTicket : {true, false}) {
        SCOPED_TRACE(withTicket);
        PreviewPortDouble port;
        TestClient client;
        // Has to come before Connect, as the ticket goes out with the connection itself.
        if (withTicket)
            client.SetTicket(ticket);
        ASSERT_TRUE(client.Connect("127.0.0.1", port.Port(), 3000));
        ASSERT_TRUE(port.WaitClient());
        EXPECT_TRUE(client.SendEchoRequest(L"S1", L"start"));
        ASSERT_TRUE(port.WaitRequests(withTicket ? 2 : 1));
        const auto r = port.Requests();
        // An exact count, so a ticket request sent twice, or sent without a ticket, fails here.
        ASSERT_EQ(r.size(), withTicket ? 2u : 1u);
        if (withTicket) {
            EXPECT_EQ(r[0].marker, 0x8877u);
            EXPECT_EQ(r[0].command, 0xA0C1u);
            EXPECT_EQ(r[0].body, L"<request version=\"1\"><ticket>" + ticket + L"</ticket></request>");
        }
        // The last request is the echo request in both passes, at index 1 with a ticket and index
        // 0 without.
        EXPECT_EQ(r.back().command, 0x8001u);
        EXPECT_EQ(r.back().oid, L"S1");
    }
}

TEST_F(EchoClient, PicturesOfRequestedSignalsAreStoredNewestOnly)
{
    StartS1();
    ASSERT_TRUE(port.SendFrame(L"S1", red));
    ASSERT_TRUE(port.SendFrame(L"S1", blue));
    // Frames below the threshold wait for more bytes: a third pushes them through.
    ASSERT_TRUE(port.Send(Filler(CEchoFrameCutter::kThreshold)));
    std::set<std::wstring> updated;
    // Waiting for both pictures to be stored keeps the check for the newest from running while red
    // is still the latest.
    ASSERT_TRUE(WaitFor([&] { return client.StoredPictures() == 2; }));
    ASSERT_TRUE(client.WaitImages(1000, updated));
    // Two pictures of one signal are reported as one id.
    EXPECT_EQ(updated, std::set<std::wstring>{L"S1"});
    EchoImage image;
    ASSERT_TRUE(client.GetLatestImage(L"S1", image));
    ASSERT_EQ(image->type(), CV_8UC3);
    EXPECT_EQ(image->cols, 160);
    // Row 45, column 80 is the middle of the 160 by 90 picture. JPEG is lossy, so the channels are
    // held to bounds and not to exactly 255 and 0.
    const cv::Vec3b px = image->at<cv::Vec3b>(45, 80);
    EXPECT_GT(px[0], 200) << "the newest (blue) picture";
    EXPECT_LT(px[2], 60);
    EXPECT_EQ(client.LastDecodedSignal(), L"S1");
}

// Each fault is followed by a good frame on the same connection, so the test shows both that the
// fault leaves no picture and that the stream recovers after it.
TEST_F(EchoClient, FaultyFramesAreConsumedWithoutStoringOrPulsing)
{
    StartS1();
    struct Fault {
        const char *name;
        Bytes bytes;
    };
    const std::vector<Fault> faults = {
        {"an unknown signal", CEchoFrameCutter::BuildFrame(L"S7", red)},
        {"a picture that is no JPEG", CEchoFrameCutter::BuildFrame(L"S1", Filler(6000, 0x33))},
        {"an id length of 2^31", Cat({kMarker, U32(0x80000000u), Filler(6000)})},
        {"a picture length near 2^32", Cat({kMarker, U32(4), Bytes{'S', 0, '1', 0}, U32(0xFFFFFFFEu), Filler(6000)})},
    };
    for (const auto &f : faults) {
        SCOPED_TRACE(f.name);
        // The count runs on over all the faults, so each round compares with its own start.
        const auto consumedBefore = client.ConsumedFrames();
        // The fault, then a good frame of S1 split at every 997th byte.
        const Bytes good = CEchoFrameCutter::BuildFrame(L"S1", red);
        // Cuts at 997, 1994 and so on make the good frame arrive in pieces that do not line up
        // with its fields.
        std::vector<std::size_t> cuts;
        for (std::size_t at = 997; at < good.size(); at += 997)
            cuts.push_back(at);
        ASSERT_TRUE(port.Send(f.bytes));
        ASSERT_TRUE(port.SendSplit(Cat({good, Filler(CEchoFrameCutter::kThreshold)}), cuts));
        std::set<std::wstring> updated;
        // Short waits of 20 ms inside WaitFor let its time limit decide, and go on until S1 is
        // among the updated signals.
        ASSERT_TRUE(WaitFor([&] { return client.WaitImages(20, updated) && updated.count(L"S1"); }));
        EXPECT_EQ(updated, std::set<std::wstring>{L"S1"}) << "nothing stored but S1's good picture";
        EXPECT_LE(client.BufferedBytes(), CEchoFrameCutter::kResyncBytes);
        EXPECT_GE(client.ConsumedFrames(), consumedBefore + 1);
    }
    // A frame for a signal nobody asked for must not create its entry.
    EXPECT_FALSE(client.HasEntry(L"S7"));
}

TEST_F(EchoClient, BytesThatArriveWhileEchoIsOffAreNeverShown)
{
    // StartS1 is not used here because it would switch echo on; the entry alone must not be enough
    // for a picture to be shown.
    ASSERT_TRUE(client.SendEchoRequest(L"S1", L"start"));
    ASSERT_TRUE(port.WaitRequests(1));
    ASSERT_TRUE(port.SendFrame(L"S1", red));
    ASSERT_TRUE(port.Send(Filler(CEchoFrameCutter::kThreshold)));
    // The decoder empties its buffer while echo is off (every 150 ms).
    ASSERT_TRUE(WaitFor([&] { return client.QueuedChunks() == 0; }));
    // An empty queue does not yet mean an empty decoder buffer. 200 ms is longer than one 150 ms
    // round, so the red frame is dropped before echo goes on; without the pause it could be stored
    // as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    client.SetEchoFlag(true);
    ASSERT_TRUE(port.SendFrame(L"S1", blue));
    ASSERT_TRUE(port.Send(Filler(CEchoFrameCutter::kThreshold)));
    ASSERT_TRUE(WaitFor([&] { return client.StoredPictures() >= 1; }));
    EchoImage image;
    ASSERT_TRUE(client.GetLatestImage(L"S1", image));
    // Exactly one stored picture: a second would be the red one from before the switch.
    EXPECT_EQ(client.StoredPictures(), 1u);
    EXPECT_GT(image->at<cv::Vec3b>(45, 80)[0], 200) << "only the picture sent while echo was on";
}

TEST_F(EchoClient, APeerThatClosesLeavesStateThreeAndEchoOff)
{
    StartS1();
    port.CloseClient();
    ASSERT_TRUE(WaitFor([&] { return client.State() == CSignalEchoClient::kError; }));
    // Losing the peer also clears the flag that StartS1 had set, without a call from the test.
    EXPECT_FALSE(client.EchoFlag());
    // Refused although S1 still had its echo started: the state decides, not the signal.
    EXPECT_FALSE(client.SendEchoRequest(L"S1", L"stop"));
}

} // namespace

// ---- the whole-wall echo client ---------------------------------------------------------

#include "../echo/WallEchoClient.h"

#include <opencv2/imgcodecs.hpp>

#include <cstring>

namespace {

// A frame as the preview service writes it: 36-byte header (code in word 2,
// body length in word 8), then the body.
std::vector<std::uint8_t> ServiceFrame(std::uint32_t code, const std::vector<std::uint8_t> &body,
                                       std::uint32_t announced = 0xFFFFFFFFu)
{
    // The largest 32-bit value as announced means "use the body's real size"; any other value is
    // written as it is, so a test can announce a length that the body does not have.
    std::vector<std::uint8_t> frame(36, 0);
    const std::uint32_t length = announced == 0xFFFFFFFFu ? static_cast<std::uint32_t>(body.size()) : announced;
    std::memcpy(frame.data() + 8, &code, 4);
    std::memcpy(frame.data() + 32, &length, 4);
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

// The image body has 84 bytes of its own header, with the format in the first word and the image's
// length at offset 80; the image follows. Format 1 is the JPEG that the client shows.
std::vector<std::uint8_t> ImageBody(const std::vector<std::uint8_t> &jpeg, std::uint32_t format = 1)
{
    std::vector<std::uint8_t> body(84, 0);
    std::memcpy(body.data(), &format, 4);
    const std::uint32_t length = static_cast<std::uint32_t>(jpeg.size());
    std::memcpy(body.data() + 80, &length, 4);
    body.insert(body.end(), jpeg.begin(), jpeg.end());
    return body;
}

// Widens each character with a zero high byte, which is right for ASCII text only.
std::vector<std::uint8_t> U16Body(const std::string &text)
{
    std::vector<std::uint8_t> body;
    for (char c : text) {
        body.push_back(static_cast<std::uint8_t>(c));
        body.push_back(0);
    }
    return body;
}

// Sends a status, an image of another format and two JPEG pictures as one stream through Consume,
// without a socket.
TEST(WallEchoClient, FramesSplitAnywhereGiveTheNewestPictureAndThePullsStatus)
{
    wallview::CWallEchoClient client;
    std::vector<std::uint8_t> jpeg;
    cv::imencode(".jpg", cv::Mat(90, 160, CV_8UC3, cv::Scalar(10, 200, 30)), jpeg);
    // The status is 0x10001 shifted left by 32 bits, so reading it as a 32-bit number would lose
    // all of it.
    std::vector<std::uint8_t> bytes = ServiceFrame(0x90001, U16Body("<response><status>281479271677952</status></response>"));
    const auto picture = ServiceFrame(0x90002, ImageBody(jpeg));
    const auto other = ServiceFrame(0x90002, ImageBody(jpeg, 0)); // H.264: not shown
    bytes.insert(bytes.end(), other.begin(), other.end());
    bytes.insert(bytes.end(), picture.begin(), picture.end());
    bytes.insert(bytes.end(), picture.begin(), picture.end());
    // Pieces of 7 bytes spread a 36-byte header over at least six calls, so Consume has to keep
    // partial headers and bodies between calls. The last piece is cut to what remains.
    for (std::size_t at = 0; at < bytes.size(); at += 7)
        ASSERT_TRUE(client.Consume(bytes.data() + at, std::min<std::size_t>(7, bytes.size() - at)));
    EXPECT_EQ(client.PullStatus(), 281479271677952ll);
    cv::Mat out;
    std::uint64_t number = 0;
    ASSERT_TRUE(client.LatestPicture(out, number));
    // The number counts pictures that can be shown: the frame with format 0 does not raise it.
    EXPECT_EQ(number, 2u) << "two JPEG pictures";
    EXPECT_EQ(out.cols, 160);
    EXPECT_EQ(out.rows, 90);
}

TEST(WallEchoClient, AFrameAnnouncingTooMuchEndsTheStream)
{
    wallview::CWallEchoClient client;
    // One byte over the limit and no body at all: the refusal has to come from the header, before
    // any of the body is waited for.
    const auto lying = ServiceFrame(0x90002, {}, static_cast<std::uint32_t>(wallview::CWallEchoClient::kMaxBodyBytes + 1));
    EXPECT_FALSE(client.Consume(lying.data(), lying.size()));
    // A picture frame whose length word reaches past its body is skipped.
    std::vector<std::uint8_t> body(84, 0);
    // The body ends with its 84-byte header, so the 1000 bytes of image it promises are not there.
    const std::uint32_t format = 1, length = 1000;
    std::memcpy(body.data(), &format, 4);
    std::memcpy(body.data() + 80, &length, 4);
    const auto shortFrame = ServiceFrame(0x90002, body);
    // Here the frame's own length is right and just the inner one is wrong, so the next frame can
    // still be found and the stream goes on.
    EXPECT_TRUE(client.Consume(shortFrame.data(), shortFrame.size()));
    cv::Mat out;
    std::uint64_t number = 0;
    // Neither frame held a usable image, so there is no picture to hand out.
    EXPECT_FALSE(client.LatestPicture(out, number));
}

} // namespace
