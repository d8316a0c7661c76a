// The window stream server with a test client of its own: 20-byte command
// messages on the command port, fixed 8248-byte packets of a data port put
// back together and decoded with FFmpeg.
#include "VPS_KopaServer.h"
#include "VideoDecoder.h"
#include "test_support.h"
#include "viewer_admission.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using qsvtest::WaitUntil;

std::vector<std::uint8_t> Message(std::uint32_t code, std::uint32_t length, std::vector<std::uint8_t> body)
{
    std::vector<std::uint8_t> m(20, 0);
    const std::uint32_t first = 0xA1A2A3A4, third = 0xB1B2B3B4;
    std::memcpy(m.data(), &first, 4);
    std::memcpy(m.data() + 4, &code, 4);
    std::memcpy(m.data() + 8, &third, 4);
    std::memcpy(m.data() + 12, &length, 4);
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

std::uint32_t W(const std::vector<std::uint8_t> &m, std::size_t at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, m.data() + at, 4);
    return v;
}

// The bytes the buffers of one picture put on the wire.
std::vector<std::uint8_t> Wire(std::vector<IBuffer *> buffers)
{
    std::vector<std::uint8_t> out;
    for (IBuffer *b : buffers) {
        out.insert(out.end(), b->GetBuffer(), b->GetBuffer() + b->GetBufferSize());
        b->Release();
    }
    return out;
}

CTVKVideoImage *Picture(std::size_t bytes, std::uint32_t frame = 5)
{
    std::vector<std::uint8_t> data(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<std::uint8_t>(i * 7 + 1);
    auto *image = new CTVKVideoImage();
    image->SetData(data.data(), static_cast<std::int32_t>(bytes));
    *image->GetDescriptor() = VideoImageDesc{};
    image->GetDescriptor()->frameNumber = frame;
    image->GetDescriptor()->keyFrame = 1;
    image->GetDescriptor()->pixelWidth = 320;
    image->GetDescriptor()->pixelHeight = 240;
    return image;
}

TEST(Kopa, PicturesAreCutIntoFixedPackets)
{
    CTVKVideoImage *big = Picture(20000);
    const auto wire = Wire(vps::kopa::BuildVideoPackets(9, *big));
    ASSERT_EQ(wire.size(), 3u * 8248);
    const std::uint32_t chunks[3] = {8192, 8192, 3616};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t at = i * 8248;
        SCOPED_TRACE(i);
        EXPECT_EQ(W(wire, at), 0x12345678u);
        EXPECT_EQ(W(wire, at + 4), 8248u);
        EXPECT_EQ(W(wire, at + 8), 5u) << "the picture's number";
        EXPECT_EQ(W(wire, at + 12), 20000u);
        EXPECT_EQ(W(wire, at + 16), 9u) << "the window";
        EXPECT_EQ(W(wire, at + 20), i);
        EXPECT_EQ(W(wire, at + 24), chunks[i]);
        EXPECT_EQ(W(wire, at + 28), i == 2 ? 1u : 0u);
        EXPECT_EQ(W(wire, at + 36), 1u) << "key frame";
        EXPECT_EQ(wire[at + 56], static_cast<std::uint8_t>(i * 8192 * 7 + 1));
    }
    for (std::size_t i = 2 * 8248 + 56 + 3616; i < wire.size(); ++i)
        ASSERT_EQ(wire[i], 0) << "4576 zero bytes end the last packet";
    big->Release();

    CTVKVideoImage *exact = Picture(8192);
    std::vector<IBuffer *> buffers = vps::kopa::BuildVideoPackets(1, *exact);
    EXPECT_EQ(buffers.size(), 2u) << "head and data, no padding";
    const auto one = Wire(buffers);
    ASSERT_EQ(one.size(), 8248u);
    EXPECT_EQ(W(one, 28), 1u);
    exact->Release();
    CTVKVideoImage *empty = Picture(0);
    EXPECT_TRUE(vps::kopa::BuildVideoPackets(1, *empty).empty());
    empty->Release();
}

TEST(Kopa, CommandMessagesAndTheirAnswers)
{
    vps::CKopaServer server;
    // A 0x8209 of length 0 carries 16 body bytes: one message of 36 bytes.
    auto bytes = Message(0x8209, 0, std::vector<std::uint8_t>(16, 0x11));
    auto tail = Message(0x8207, 5, {1, 2}); // incomplete
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    const auto cut = vps::kopa::Cut(bytes.data(), bytes.size());
    ASSERT_EQ(cut.messages.size(), 1u);
    EXPECT_EQ(cut.consumed, 36u) << "exactly the complete message";
    std::vector<std::uint8_t> response;
    server.HandleCommand(cut.messages[0], response);
    EXPECT_EQ(response.size(), 36u);
    EXPECT_EQ(W(response, 4), 0x8210u);
    EXPECT_EQ(W(response, 12), 16u);
    EXPECT_EQ(W(response, 0), 0xA1A2A3A4u) << "first word back";
    EXPECT_EQ(W(response, 8), 0xB1B2B3B4u);
    // A body over the limit.
    const auto huge = Message(0x8201, 0x7FFFFFFF, {});
    EXPECT_TRUE(vps::kopa::Cut(huge.data(), huge.size()).tooLarge);

    struct Case {
        const char *name;
        std::vector<std::uint8_t> request;
        std::uint32_t code, result;
        std::size_t size;
    };
    std::vector<std::uint8_t> resolution(14, 0);
    resolution[4] = 2; // stream kind 2
    resolution[6] = 0x34;
    resolution[8] = 0x56;
    const std::vector<Case> cases = {
        {"resolution of stream kind 2", Message(0x8201, 14, resolution), 0x8202, 1, 34},
        {"data port with a 4-byte body", Message(0x8203, 4, {7, 0, 0, 0}), 0x8204, 0x1000, 24},
        {"0x8207", Message(0x8207, 5, {0, 0, 0, 0, 0}), 0x8208, 0, 25},
        {"0x8211 with 6 bytes", Message(0x8211, 6, std::vector<std::uint8_t>(6, 0)), 0x8212, 0, 26},
        {"0x8209 with its 16 bytes", Message(0x8209, 16, std::vector<std::uint8_t>(16, 0)), 0x8210, 0, 36},
        // An unknown command did nothing: never answered as done.
        {"any other code", Message(0x9000, 2, {1, 2}), 0x9001, 1, 22},
        {"a code between the known ones", Message(0x8205, 2, {1, 2}), 0x8206, 1, 22},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.HandleCommand(c.request, response);
        ASSERT_EQ(response.size(), c.size) << "nothing beyond the request";
        EXPECT_EQ(W(response, 4), c.code);
        EXPECT_EQ(W(response, 16), c.result);
        EXPECT_EQ(W(response, 12), c.size - 20);
    }
    server.HandleCommand(cases[0].request, response);
    EXPECT_EQ(response[26], 0x34) << "the request's own width and height bytes";
    EXPECT_EQ(response[28], 0x56);
    server.HandleCommand(cases[3].request, response);
    EXPECT_EQ(W(response, 20), 1u);
    EXPECT_EQ(response[25], 0) << "the value at 25 would reach past the message: not written";
    server.HandleCommand(Message(0x8211, 7, std::vector<std::uint8_t>(7, 0)), response);
    EXPECT_EQ(response[25], 30);
    // A known window answers its code size, an unknown one 0 x 0.
    server.OpenSignal(4, true);
    resolution[4] = 0;
    std::memcpy(resolution.data(), "\x04\0\0\0", 4);
    server.HandleCommand(Message(0x8201, 14, resolution), response);
    EXPECT_EQ(static_cast<std::int16_t>(response[26] | (response[27] << 8)), -1) << "before the first picture";
    EXPECT_EQ(W(response, 16), 0u);
    server.SetCodeSize(4, 640, 360);
    server.HandleCommand(Message(0x8201, 14, resolution), response);
    EXPECT_EQ(response[26] | (response[27] << 8), 640);
    EXPECT_EQ(response[28] | (response[29] << 8), 360);
    EXPECT_EQ(W(response, 16), 0u);
    // A window that is not open has no size: 0 x 0, and the answer's
    // result says the window is not there (as a data port for it does).
    resolution[0] = 8;
    server.HandleCommand(Message(0x8201, 14, resolution), response);
    EXPECT_EQ(W(response, 26), 0u);
    EXPECT_EQ(W(response, 16), 0x1000u);
    server.StopSignal(4, true);
    resolution[0] = 4;
    server.HandleCommand(Message(0x8201, 14, resolution), response);
    EXPECT_EQ(W(response, 16), 0x1000u) << "a window stopped is no longer known";
}

// A message's copy keeps at most kMaxKeptBodyBytes of its body, so its answer
// (in the request's layout) is no copy of a 64 KiB message; and an empty
// message is cut like any other, with no line written for it.
TEST(Kopa, LargeAndEmptyMessagesAreCutWithoutCopiesOrLogLines)
{
    auto bytes = Message(0x8207, vps::kopa::kMaxBodyBytes, std::vector<std::uint8_t>(vps::kopa::kMaxBodyBytes, 7));
    constexpr int kEmpty = 1000;
    for (int i = 0; i < kEmpty; ++i) {
        const auto empty = Message(0x8207, 0, {});
        bytes.insert(bytes.end(), empty.begin(), empty.end());
    }
    // What the cut prints goes to a file of the test's own while it runs.
    qsvtest::TempDir dir;
    const std::string printed = (dir.path() / "stdout.txt").string();
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    const int file = ::open(printed.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ::dup2(file, STDOUT_FILENO);
    ::close(file);
    const auto cut = vps::kopa::Cut(bytes.data(), bytes.size());
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);

    ASSERT_EQ(cut.messages.size(), std::size_t(kEmpty + 1));
    EXPECT_EQ(cut.consumed, bytes.size());
    EXPECT_EQ(cut.messages[0].size(), vps::kopa::kHeadBytes + vps::kopa::kMaxKeptBodyBytes);
    EXPECT_EQ(W(cut.messages[0], 12), vps::kopa::kMaxKeptBodyBytes) << "the length word holds the length kept";
    vps::CKopaServer server;
    std::vector<std::uint8_t> response;
    server.HandleCommand(cut.messages[0], response);
    EXPECT_EQ(response.size(), vps::kopa::kHeadBytes + vps::kopa::kMaxKeptBodyBytes);
    EXPECT_EQ(W(response, 4), 0x8208u);
    EXPECT_EQ(cut.messages[1].size(), vps::kopa::kHeadBytes);
    std::ifstream in(printed);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("len = 0"), std::string::npos) << "a line for each empty message";
}

TEST(Kopa, DataPortsFollowTheirWindow)
{
    vps::CKopaServer server;
    EXPECT_EQ(server.GetPort(3), 0) << "not open";
    server.OpenSignal(3, true);
    const std::uint16_t port = server.GetPort(3);
    EXPECT_NE(port, 0);
    EXPECT_EQ(server.GetPort(3), port) << "one port per window";
    server.StopSignal(3, true);
    EXPECT_EQ(server.GetPort(3), 0);
    server.OpenSignal(3, true);
    const std::uint16_t again = server.GetPort(3);
    EXPECT_NE(again, 0);
    // A data connection of a window that is not open is not kept.
    auto *stray = new vps::CKopaClient(&server, nullptr, 77, true);
    server.AddClient(stray, true);
    EXPECT_EQ(server.DataClientCount(), 0u);
    stray->Release();
    server.Stop();
}

// The test's client: plain sockets.
class TestClient {
public:
    // A receive buffer given here is set before the connect: set after it,
    // the window the handshake offered stays, and the kernel's buffers may
    // take every answer a test means to leave unread.
    explicit TestClient(int port, int receiveBufferBytes = 0)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBufferBytes > 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    }
    ~TestClient() { ::close(m_fd); }
    void Write(const std::vector<std::uint8_t> &bytes) { ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Writes all of it, waiting at most `stallMs` for room at a time; false
    // once the peer closed or the room does not come.
    bool WriteAll(const std::vector<std::uint8_t> &bytes, int stallMs = 2000)
    {
        std::size_t at = 0;
        while (at < bytes.size()) {
            pollfd p{m_fd, POLLOUT, 0};
            if (::poll(&p, 1, stallMs) <= 0 || (p.revents & (POLLERR | POLLHUP)))
                return false;
            const ssize_t n = ::send(m_fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            if (n > 0)
                at += static_cast<std::size_t>(n);
        }
        return true;
    }
    // A small receive buffer, so that answers left unread soon wait at the sender.
    // Reads until n bytes are there (or the time is up, or the peer closed).
    bool Read(std::size_t n, int timeoutMs = 10000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (received.size() < n && std::chrono::steady_clock::now() < until) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            std::uint8_t buf[65536];
            const ssize_t r = ::recv(m_fd, buf, sizeof buf, 0);
            if (r <= 0) {
                closed = true;
                break;
            }
            received.insert(received.end(), buf, buf + r);
        }
        return received.size() >= n;
    }
    bool connected = false;
    bool closed = false;
    std::vector<std::uint8_t> received;

private:
    int m_fd = -1;
};

TEST(Kopa, CommandPortDataPortAndH264Pictures)
{
    auto pool = std::make_shared<vps::CCmdThreadPool>();
    pool->CreateThreadPool(1);
    vps::CKopaServer server;
    server.SetTicketsRequired(false); // the bare protocol; admission has its own test
    EXPECT_EQ(server.Start(0, 200, pool), 0) << "no port";
    const int port = server.StartOnAnyPort(200, pool);
    ASSERT_NE(port, 0);
    server.OpenSignal(6, true);

    TestClient command(port);
    ASSERT_TRUE(command.connected);
    ASSERT_TRUE(WaitUntil([&] { return server.CommandClientCount() == 1; }, 10000));
    // Two messages in one write, the second incomplete: one answer; the
    // rest of the second completes it.
    std::vector<std::uint8_t> portRequest = Message(0x8203, 76, std::vector<std::uint8_t>(76, 0));
    portRequest[20] = 6;
    const auto second = Message(0x8207, 5, {0, 0, 0, 0, 0});
    std::vector<std::uint8_t> bytes = portRequest;
    bytes.insert(bytes.end(), second.begin(), second.begin() + 22);
    command.Write(bytes);
    ASSERT_TRUE(command.Read(96));
    EXPECT_FALSE(command.Read(97, 300)) << "the incomplete message is not answered";
    EXPECT_EQ(W(command.received, 4), 0x8204u);
    EXPECT_EQ(W(command.received, 16), 0u);
    const int dataPort = command.received[89] | (command.received[90] << 8);
    EXPECT_EQ(dataPort, server.GetPort(6));
    command.Write(std::vector<std::uint8_t>(second.begin() + 22, second.end()));
    ASSERT_TRUE(command.Read(96 + 25));
    EXPECT_EQ(W(std::vector<std::uint8_t>(command.received.begin() + 96, command.received.end()), 4), 0x8208u);

    // A body over the limit closes that connection.
    TestClient greedy(port);
    greedy.Write(Message(0x8201, 0x7FFFFFFF, {}));
    EXPECT_FALSE(greedy.Read(1, 5000));
    EXPECT_TRUE(greedy.closed);

    // JPEG pictures handed to the window reach its data connection as H.264.
    TestClient data(dataPort);
    ASSERT_TRUE(data.connected);
    ASSERT_TRUE(WaitUntil([&] { return server.OpenDataClientCount() == 1; }, 10000));
    std::vector<std::uint8_t> jpeg;
    cv::imencode(".jpg", cv::Mat(240, 320, CV_8UC3, cv::Scalar(30, 160, 220)), jpeg);
    for (std::uint32_t n = 1; n <= 3; ++n) {
        auto *image = new CTVKVideoImage();
        image->SetData(jpeg.data(), static_cast<std::int32_t>(jpeg.size()));
        *image->GetDescriptor() = VideoImageDesc{};
        image->GetDescriptor()->format = 1;
        image->GetDescriptor()->frameNumber = n;
        EXPECT_EQ(server.DeliverImage(6, image), 1);
        image->Release();
    }
    // Put the pictures back together from the packets and decode them.
    vcodec::CDecoder decoder;
    std::size_t at = 0;
    for (int picture = 0; picture < 3; ++picture) {
        std::vector<std::uint8_t> whole;
        bool last = false;
        std::uint32_t key = 0;
        while (!last) {
            ASSERT_TRUE(data.Read(at + 8248));
            const std::vector<std::uint8_t> packet(data.received.begin() + std::ptrdiff_t(at),
                                                   data.received.begin() + std::ptrdiff_t(at + 8248));
            ASSERT_EQ(W(packet, 0), 0x12345678u);
            EXPECT_EQ(W(packet, 16), 6u);
            whole.insert(whole.end(), packet.begin() + 56, packet.begin() + 56 + W(packet, 24));
            last = W(packet, 28) == 1;
            key = W(packet, 36);
            at += 8248;
        }
        ASSERT_TRUE(decoder.Decode(whole.data(), static_cast<int>(whole.size()), vcodec::kCodecH264)) << picture;
        EXPECT_EQ(decoder.GetWidth(), 320);
        if (picture == 0) {
            EXPECT_EQ(key, 1u) << "the first picture of a connection is a key frame";
        }
    }
    // The window's code size follows its pictures.
    std::vector<std::uint8_t> resolution(14, 0);
    resolution[0] = 6;
    std::vector<std::uint8_t> response;
    server.HandleCommand(Message(0x8201, 14, resolution), response);
    EXPECT_EQ(response[26] | (response[27] << 8), 320);
    server.Stop();
    pool->DestroyThreadPool();
}

// The presentation of a ticket as the stream server reads it: the command
// port's presentation body in UTF-16LE.
std::vector<std::uint8_t> Presentation(const std::wstring &ticket)
{
    const std::wstring text = L"<request version=\"1\"><ticket>" + ticket + L"</ticket></request>";
    std::vector<std::uint8_t> body;
    for (wchar_t c : text) {
        body.push_back(static_cast<std::uint8_t>(c & 0xFF));
        body.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
    }
    return Message(vps::kopa::kPresentTicket, static_cast<std::uint32_t>(body.size()), body);
}

CTVKVideoImage *Jpeg(std::uint32_t number)
{
    std::vector<std::uint8_t> jpeg;
    cv::imencode(".jpg", cv::Mat(120, 160, CV_8UC3, cv::Scalar(200, 40, 90)), jpeg);
    auto *image = new CTVKVideoImage();
    image->SetData(jpeg.data(), static_cast<std::int32_t>(jpeg.size()));
    *image->GetDescriptor() = VideoImageDesc{};
    image->GetDescriptor()->format = 1;
    image->GetDescriptor()->frameNumber = number;
    return image;
}

// Both ports serve only connections that presented a ticket the command
// port's admission knows, first thing; silent ones are closed by the sweep
// and hold no slot afterwards.
class KopaAdmission : public ::testing::Test {
protected:
    void SetUp() override
    {
        pool->CreateThreadPool(1);
        pvtest::AdmitViewer(mgr, nullptr);
        server.SetPresentationCheck([this](const std::u16string &body) { return vps::AdmitPresentation(mgr, body); });
        port = server.StartOnAnyPort(200, pool);
        ASSERT_NE(port, 0);
        server.OpenSignal(4, true);
        dataPort = server.GetPort(4);
        ASSERT_NE(dataPort, 0);
    }
    void TearDown() override
    {
        server.Stop();
        pool->DestroyThreadPool();
    }
    std::vector<std::uint8_t> PortRequest()
    {
        auto m = Message(0x8203, 76, std::vector<std::uint8_t>(76, 0));
        m[20] = 4;
        return m;
    }

    std::shared_ptr<vps::CCmdThreadPool> pool = std::make_shared<vps::CCmdThreadPool>();
    vps::CTransmitMgr mgr;
    vps::CKopaServer server;
    int port = 0;
    int dataPort = 0;
};

TEST_F(KopaAdmission, OnlyAValidTicketFirstIsServed)
{
    struct Case {
        const char *what;
        std::vector<std::uint8_t> first;
    } refused[] = {
        {"a request before any ticket", PortRequest()},
        {"a ticket the master does not know", Presentation(std::wstring(32, L'b'))},
        {"a presentation without a ticket", Message(vps::kopa::kPresentTicket, 4, {'<', 0, 'x', 0})},
        {"a presentation announcing 64 KiB", Message(vps::kopa::kPresentTicket, 65536, {})},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        TestClient client(port);
        ASSERT_TRUE(client.connected);
        auto bytes = c.first;
        const auto more = PortRequest();
        bytes.insert(bytes.end(), more.begin(), more.end());
        client.Write(bytes);
        EXPECT_FALSE(client.Read(1, 10000));
        EXPECT_TRUE(client.closed) << "closed unanswered";
        EXPECT_TRUE(client.received.empty());
    }
    ASSERT_TRUE(WaitUntil([&] { return server.CommandClientCount() == 0; }, 10000));

    // The valid ticket first, the port request right behind it: both answered.
    TestClient client(port);
    auto bytes = Presentation(pvtest::kViewerTicket);
    const std::size_t answer = bytes.size();
    const auto request = PortRequest();
    bytes.insert(bytes.end(), request.begin(), request.end());
    client.Write(bytes);
    ASSERT_TRUE(client.Read(answer + 96));
    EXPECT_EQ(W(client.received, 4), vps::kopa::kPresentTicket + 1);
    EXPECT_EQ(W(client.received, 16), 0u);
    const std::vector<std::uint8_t> reply(client.received.begin() + std::ptrdiff_t(answer), client.received.end());
    EXPECT_EQ(W(reply, 4), 0x8204u);
    EXPECT_EQ(reply[89] | (reply[90] << 8), dataPort);

    // A data connection without a ticket gets no picture and is closed at
    // its first other message; with one it gets the window's pictures.
    TestClient stranger(dataPort);
    TestClient viewer(dataPort);
    ASSERT_TRUE(WaitUntil([&] { return server.DataClientCount() == 2; }, 10000));
    viewer.Write(Presentation(pvtest::kViewerTicket));
    ASSERT_TRUE(WaitUntil(
        [&] {
            CTVKVideoImage *image = Jpeg(1);
            const int reached = server.DeliverImage(4, image);
            image->Release();
            return reached == 1;
        },
        10000));
    EXPECT_TRUE(viewer.Read(8248));
    EXPECT_EQ(W(viewer.received, 0), 0x12345678u);
    EXPECT_FALSE(stranger.Read(1, 300));
    stranger.Write(Message(0x8207, 5, {0, 0, 0, 0, 0}));
    EXPECT_FALSE(stranger.Read(1, 10000));
    EXPECT_TRUE(stranger.closed);
}

// A viewer admitted by a ticket keeps its connections only as long as the
// login behind the ticket: the sweep hands them to the re-check thread,
// which asks again and closes both ports' connections once it ended.
TEST_F(KopaAdmission, ConnectionsOfALoginThatEndedAreClosed)
{
    server.SetTicketRecheckAge(std::chrono::milliseconds(300));
    // The check outlives this body (the fixture's server stops after it).
    const auto state = std::make_shared<pvtest::EndingLogin>();
    std::atomic<int> &asked = state->asked;
    std::atomic<bool> &ended = state->ended;
    mgr.SetTicketChecker(pvtest::EndingLoginChecker(state));
    TestClient command(port), data(dataPort);
    command.Write(Presentation(pvtest::kViewerTicket));
    ASSERT_TRUE(command.Read(20));
    data.Write(Presentation(pvtest::kViewerTicket));
    ASSERT_TRUE(WaitUntil(
        [&] {
            CTVKVideoImage *image = Jpeg(1);
            const int reached = server.DeliverImage(4, image);
            image->Release();
            return reached == 1;
        },
        10000));
    const int admitted = asked.load();
    EXPECT_EQ(server.ScheduleTicketRechecks(std::chrono::steady_clock::now()), 0u) << "asked about a moment ago";
    // Due again (the sweep's own batches may come first): asked, and the
    // login goes on.
    const auto poke = [&] { static_cast<void>(server.ScheduleTicketRechecks(std::chrono::steady_clock::now())); };
    ASSERT_TRUE(WaitUntil(
        [&] {
            poke();
            return asked.load() >= admitted + 4;
        },
        20000))
        << "the re-check thread asks about both connections, twice";
    EXPECT_FALSE(command.closed);
    EXPECT_EQ(server.DataClientCount(), 1u);

    // The master no longer knows the ticket.
    ended = true;
    EXPECT_TRUE(WaitUntil(
        [&] {
            poke();
            return server.CommandClientCount() == 0 && server.DataClientCount() == 0;
        },
        20000));
    EXPECT_FALSE(command.Read(1000000, 10000));
    EXPECT_TRUE(command.closed);
    CTVKVideoImage *image = Jpeg(2);
    EXPECT_EQ(server.DeliverImage(4, image), 0) << "no picture after the login ended";
    image->Release();
}

// A command connection that sends and reads none of its answers is closed
// once its unsent answers pass their bound, instead of being answered into
// memory; a connection that reads its answers stays.
TEST_F(KopaAdmission, AReaderThatReadsNothingIsClosedOnceItsAnswersPassTheBound)
{
    TestClient reader(port), silent(port, 4096);
    reader.Write(Presentation(pvtest::kViewerTicket));
    ASSERT_TRUE(reader.Read(20));
    silent.Write(Presentation(pvtest::kViewerTicket));
    ASSERT_TRUE(WaitUntil([&] { return server.CommandClientCount() == 2; }, 10000));
    // Messages of 4 KiB, each answered in its own layout: the kernel's
    // buffers take about a thousand answers, the connection's queue its bound.
    const auto message = Message(0x8207, vps::kopa::kMaxKeptBodyBytes, std::vector<std::uint8_t>(vps::kopa::kMaxKeptBodyBytes, 1));
    std::vector<std::uint8_t> batch;
    for (int i = 0; i < 50; ++i)
        batch.insert(batch.end(), message.begin(), message.end());
    // The service works through what it was sent at its own pace: on a
    // loaded machine it may take its time reading, which is no close.
    bool closed = false;
    for (int round = 0; round < 60 && !closed; ++round) {
        closed = !silent.WriteAll(batch, 30000) || server.CommandClientCount() == 1;
        reader.Write(PortRequest());
        ASSERT_TRUE(reader.Read(reader.received.size() + 20 + 76, 30000)) << "the reading connection is answered";
    }
    EXPECT_TRUE(WaitUntil([&] { return server.CommandClientCount() == 1; }, 30000))
        << "the connection that reads nothing is still open after 3,000 unread answers";
    EXPECT_TRUE(silent.Read(100000000, 10000) || silent.closed);
    EXPECT_TRUE(silent.closed);
    EXPECT_FALSE(reader.closed);
}

// One ticket's admitted connections are capped over both ports: one more is
// closed unanswered, and one closed gives its place back.
TEST_F(KopaAdmission, OneTicketsConnectionsAreCapped)
{
    server.SetConnectionsPerTicket(2);
    TestClient command(port), third(port);
    auto data = std::make_unique<TestClient>(dataPort);
    command.Write(Presentation(pvtest::kViewerTicket));
    ASSERT_TRUE(command.Read(20));
    data->Write(Presentation(pvtest::kViewerTicket));
    ASSERT_TRUE(WaitUntil([&] { return server.ConnectionsOfTicket(pvtest::kViewerTicket) == 2; }, 10000));
    third.Write(Presentation(pvtest::kViewerTicket));
    EXPECT_FALSE(third.Read(1, 10000));
    EXPECT_TRUE(third.closed) << "the third connection of one ticket is closed";
    EXPECT_TRUE(third.received.empty());
    EXPECT_EQ(server.ConnectionsOfTicket(pvtest::kViewerTicket), 2u);
    data.reset();
    ASSERT_TRUE(WaitUntil([&] { return server.ConnectionsOfTicket(pvtest::kViewerTicket) == 1; }, 10000));
    TestClient fourth(port);
    fourth.Write(Presentation(pvtest::kViewerTicket));
    EXPECT_TRUE(fourth.Read(20)) << "a place given back is taken again";
    EXPECT_FALSE(command.closed);
}

TEST_F(KopaAdmission, ConnectionsNotYetAdmittedAreCappedPerAddress)
{
    server.SetPendingLimits(2, 100);
    TestClient one(port);
    ASSERT_TRUE(WaitUntil([&] { return server.Pending().Waiting() == 1; }, 10000)); // the oldest
    TestClient two(dataPort);
    ASSERT_TRUE(WaitUntil([&] { return server.Pending().Waiting() == 2; }, 10000));
    TestClient third(port);
    EXPECT_FALSE(one.Read(1, 10000));
    EXPECT_TRUE(one.closed) << "the third waiting connection of one address closes the oldest";
    third.Write(Presentation(pvtest::kViewerTicket));
    ASSERT_TRUE(third.Read(20)) << "the newest is served";
    ASSERT_TRUE(WaitUntil([&] { return server.Pending().Waiting() == 1; }, 10000)) << "an admitted one makes room";
    TestClient fourth(port);
    fourth.Write(Presentation(pvtest::kViewerTicket));
    EXPECT_TRUE(fourth.Read(20));
    EXPECT_FALSE(two.closed);
}

TEST_F(KopaAdmission, SilentConnectionsAreClosedAndHoldNoSlot)
{
    server.SetSilenceLimitMs(60000);
    TestClient silentCommand(port), silentData(dataPort), admitted(port);
    admitted.Write(Presentation(pvtest::kViewerTicket));
    ASSERT_TRUE(admitted.Read(20));
    ASSERT_TRUE(WaitUntil([&] { return server.CommandClientCount() == 2 && server.DataClientCount() == 1; }, 10000));
    const auto now = std::chrono::steady_clock::now();
    EXPECT_EQ(server.CloseSilentClients(now), 0u) << "within the limit";
    EXPECT_EQ(server.CloseSilentClients(now + std::chrono::seconds(61)), 2u);
    EXPECT_FALSE(silentCommand.Read(1, 10000));
    EXPECT_TRUE(silentCommand.closed);
    EXPECT_FALSE(silentData.Read(1, 10000));
    EXPECT_TRUE(silentData.closed);
    ASSERT_TRUE(WaitUntil([&] { return server.CommandClientCount() == 1 && server.DataClientCount() == 0; }, 10000))
        << "the slots are given back";
    admitted.Write(PortRequest());
    EXPECT_TRUE(admitted.Read(20 + 96)) << "the admitted connection stays";

    // The sweep itself, with a short limit.
    server.Stop();
    server.SetSilenceLimitMs(300);
    port = server.StartOnAnyPort(200, pool);
    TestClient late(port);
    ASSERT_TRUE(late.connected);
    EXPECT_FALSE(late.Read(1, 20000));
    EXPECT_TRUE(late.closed) << "closed by the sweep";
    EXPECT_TRUE(WaitUntil([&] { return server.CommandClientCount() == 0; }, 10000));
}


// A master that does not answer holds only the re-check thread: the sweep
// goes on closing silent connections, a wrong first request still closes its
// connection at once, and new connections are accepted and given back.
TEST_F(KopaAdmission, AMasterThatDoesNotAnswerHoldsNeitherTheSweepNorThePort)
{
    server.SetTicketRecheckAge(std::chrono::milliseconds(1));
    server.SetSilenceLimitMs(300);
    TestClient viewer(port);
    viewer.Write(Presentation(pvtest::kViewerTicket));
    ASSERT_TRUE(viewer.Read(20));

    // From now on every question about a ticket waits for the test's end.
    std::atomic<int> asked{0};
    pvtest::HeldAnswers held;
    mgr.SetTicketChecker(
        [&asked, answered = held.Held()](const std::wstring &ticket, const std::vector<std::wstring> &) {
            ++asked;
            answered.wait_for(std::chrono::seconds(60));
            return pvtest::ViewerAnswer(ticket == pvtest::kViewerTicket);
        });
    ASSERT_TRUE(WaitUntil([&] { return asked.load() >= 1; }, 10000)) << "the sweep asks about the viewer again";

    TestClient silent(port), wrong(port);
    ASSERT_TRUE(silent.connected && wrong.connected);
    wrong.Write(PortRequest());
    EXPECT_FALSE(wrong.Read(1, 10000));
    EXPECT_TRUE(wrong.closed) << "a request before a ticket closes its connection";
    EXPECT_FALSE(silent.Read(1, 20000));
    EXPECT_TRUE(silent.closed) << "the sweep is held by the master's answer";
    {
        TestClient gone(port);
        ASSERT_TRUE(gone.connected);
        ASSERT_TRUE(WaitUntil([&] { return server.CommandClientCount() == 2; }, 10000)) << "accepted";
    }
    EXPECT_TRUE(WaitUntil([&] { return server.CommandClientCount() == 1 && server.Pending().Waiting() == 0; }, 10000))
        << "a connection closed by its peer is given back";
    EXPECT_EQ(asked.load(), 1) << "one question at a time while the master says nothing";
    EXPECT_FALSE(viewer.closed);
}

// The window stream port as the command port: a master that does not answer
// the re-checks ends no admitted connection, and its answer that the ticket
// is unknown closes it.
TEST_F(KopaAdmission, AConnectionIsKeptWhileTheMasterDoesNotAnswerAndClosedWhenItForgetsTheTicket)
{
    server.SetTicketRecheck([this](const std::string &ticket) { return mgr.RecheckTicket(std::wstring(ticket.begin(), ticket.end())); });
    server.SetTicketRecheckAge(std::chrono::milliseconds(1));
    server.SetSilenceLimitMs(300);
    TestClient viewer(port);
    viewer.Write(Presentation(pvtest::kViewerTicket));
    ASSERT_TRUE(viewer.Read(20));
    auto asked = std::make_shared<std::atomic<int>>(0);
    auto forgotten = std::make_shared<std::atomic<bool>>(false);
    mgr.SetTicketChecker([asked, forgotten](const std::wstring &, const std::vector<std::wstring> &) {
        ++*asked;
        vps::TicketAnswer a;
        a.answered = forgotten->load();
        return a;
    });
    ASSERT_TRUE(WaitUntil([&] { return asked->load() >= 3; }, 20000)) << "asked about again after no answer";
    EXPECT_EQ(server.CommandClientCount(), 1u) << "a question the master did not answer ends nothing";
    forgotten->store(true);
    EXPECT_FALSE(viewer.Read(1000000, 20000));
    EXPECT_TRUE(viewer.closed) << "the master's answer ends the admission";
}

// The re-check runs on a thread of the port's own: while the master says
// nothing about one viewer's ticket, that thread waits and the command
// thread goes on serving another viewer's requests.
TEST_F(KopaAdmission, AMasterSilentAboutOneTicketHoldsOnlyTheRecheckThread)
{
    const std::wstring other(32, L'c');
    pvtest::HeldAnswers held;
    // The check outlives this body (the fixture's server stops after it).
    struct State {
        std::atomic<bool> silent{false};
        std::atomic<int> askedOther{0};
    };
    const auto state = std::make_shared<State>();
    std::atomic<bool> &silent = state->silent;
    std::atomic<int> &askedOther = state->askedOther;
    mgr.SetTicketChecker(
        [state, other, answered = held.Held()](const std::wstring &ticket, const std::vector<std::wstring> &) {
            const bool quiet = ticket == other;
            if (quiet) {
                ++state->askedOther;
                if (state->silent)
                    answered.wait_for(std::chrono::seconds(60));
            }
            return pvtest::ViewerAnswer(quiet || ticket == pvtest::kViewerTicket);
        });
    server.SetTicketRecheckAge(std::chrono::milliseconds(300));
    TestClient quiet(port), viewer(port);
    quiet.Write(Presentation(other));
    ASSERT_TRUE(quiet.Read(20));
    viewer.Write(Presentation(pvtest::kViewerTicket));
    ASSERT_TRUE(viewer.Read(20));
    const std::size_t presented = viewer.received.size();

    // From now on the master says nothing about the quiet viewer's ticket.
    silent = true;
    ASSERT_TRUE(WaitUntil(
        [&] {
            static_cast<void>(server.ScheduleTicketRechecks(std::chrono::steady_clock::now()));
            return askedOther.load() >= 2;
        },
        10000))
        << "the re-check asks about the quiet viewer again";
    viewer.Write(PortRequest());
    ASSERT_TRUE(viewer.Read(presented + 96)) << "the other viewer's request is answered meanwhile";
    const std::vector<std::uint8_t> reply(viewer.received.begin() + std::ptrdiff_t(presented), viewer.received.end());
    EXPECT_EQ(W(reply, 4), 0x8204u);
    EXPECT_FALSE(quiet.closed);
}

namespace {
// A blocking connection to the loopback port, given up after 200 ms; -1 when refused.
int ConnectLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    timeval limit{0, 200000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the peer ended the connection within the time (end of stream or reset).
bool EndedByPeer(int fd, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        std::uint8_t buf[4096];
        if (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) <= 0)
            return true;
    }
    return false;
}
} // namespace

// Stops while connections arrive, present and close, over and over: each
// stop leaves none of the connections it accepted counted or kept, every
// connection of a stopped server is ended, and the server may go while
// connections still arrive (the sanitizer build checks what the callbacks
// touch meanwhile).
TEST(KopaLifetime, StopsWhileConnectionsArriveAndClose)
{
    auto pool = std::make_shared<vps::CCmdThreadPool>();
    pool->CreateThreadPool(1);
    vps::CTransmitMgr mgr;
    pvtest::AdmitViewer(mgr, nullptr);
    auto server = std::make_unique<vps::CKopaServer>();
    server->SetPresentationCheck([&mgr](const std::u16string &body) { return vps::AdmitPresentation(mgr, body); });
    server->SetPendingLimits(4, 16);
    std::atomic<int> port{server->StartOnAnyPort(200, pool)};
    ASSERT_NE(port.load(), 0);
    server->OpenSignal(1, true);
    std::atomic<int> dataPort{server->GetPort(1)};

    // Peers that close at once, that send a byte and close, and that present
    // their ticket and keep the connection (the last few of them).
    std::atomic<bool> done{false};
    std::atomic<int> connections{0};
    std::mutex heldLock;
    std::vector<int> held;
    const std::vector<std::uint8_t> presentation = Presentation(pvtest::kViewerTicket);
    std::vector<std::thread> peers;
    for (int kind = 0; kind < 4; ++kind)
        peers.emplace_back([&, kind] {
            std::vector<int> mine;
            for (int n = 0; !done; ++n) {
                const int fd = ConnectLoopback(kind == 3 && n % 2 ? dataPort.load() : port.load());
                if (fd < 0)
                    continue;
                ++connections;
                if (kind == 1)
                    ::send(fd, "x", 1, MSG_NOSIGNAL);
                if (kind < 2) {
                    ::close(fd);
                    continue;
                }
                ::send(fd, presentation.data(), presentation.size(), MSG_NOSIGNAL);
                mine.push_back(fd);
                if (mine.size() > 8) {
                    ::close(mine.front());
                    mine.erase(mine.begin());
                }
            }
            std::lock_guard g(heldLock);
            held.insert(held.end(), mine.begin(), mine.end());
        });
    for (int round = 0; round < 20; ++round) {
        const int before = connections.load();
        ASSERT_TRUE(WaitUntil([&] { return connections.load() >= before + 30; }, 20000));
        server->Stop();
        EXPECT_EQ(server->CommandClientCount(), 0u);
        EXPECT_EQ(server->DataClientCount(), 0u);
        EXPECT_EQ(server->Pending().Waiting(), 0u) << "a connection accepted during the stop is still counted";
        port = server->StartOnAnyPort(200, pool);
        ASSERT_NE(port.load(), 0);
        server->OpenSignal(1, true);
        dataPort = server->GetPort(1);
    }
    const int before = connections.load();
    ASSERT_TRUE(WaitUntil([&] { return connections.load() >= before + 30; }, 20000));
    server.reset(); // while connections arrive
    done = true;
    for (std::thread &t : peers)
        t.join();
    for (int fd : held) {
        EXPECT_TRUE(EndedByPeer(fd, 10000)) << "a connection of a stopped server is still open";
        ::close(fd);
    }
    pool->DestroyThreadPool();
}

} // namespace
