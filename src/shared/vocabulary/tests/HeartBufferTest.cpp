// The keep-alive frame: its exact bytes, that AddRef/Release never free it,
// and that it goes through the network layer's sends unchanged, several at once.
#include <QSV_CommonHelper/HeartBuffer.h>
#include <QSV_NetworkHelper/VSocketIO.h>
#include <QSV_Wire/Packet.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

const std::vector<std::uint8_t> kExpected = [] {
    std::vector<std::uint8_t> v(36, 0);
    v[0] = 0x77;
    v[1] = 0x88;
    v[8] = 0x01;
    return v;
}();

std::vector<std::uint8_t> bytesOf(IBuffer &b) { return {b.GetBuffer(), b.GetBuffer() + b.GetBufferSize()}; }

std::uint32_t wordAt(const std::uint8_t *p, int index)
{
    p += index * 4;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
}

TEST(HeartBuffer, IsExactlyTheKeepAlivePacket)
{
    ASSERT_EQ(HEART_BUFFER.GetBufferSize(), 36u);
    ASSERT_NE(HEART_BUFFER.GetBuffer(), nullptr);
    EXPECT_EQ(bytesOf(HEART_BUFFER), kExpected);

    // What a receiver reads out of the header: marker, command 1, no body.
    const std::uint8_t *p = HEART_BUFFER.GetBuffer();
    EXPECT_EQ(wordAt(p, 0), 0x8877u);
    EXPECT_EQ(wordAt(p, 2), 1u);
    EXPECT_EQ(wordAt(p, 8), 0u);
}

TEST(HeartBuffer, IsWhatTheWireLibraryEncodesAndCuts)
{
    const std::string encoded = wire::EncodePacket(wire::kPacketMarker, 0, wire::kKeepAliveCode, u"");
    EXPECT_EQ(std::vector<std::uint8_t>(encoded.begin(), encoded.end()), bytesOf(HEART_BUFFER));

    // Two frames back to back: two keep-alives, nothing left over, no body awaited.
    std::vector<std::uint8_t> stream = bytesOf(HEART_BUFFER);
    stream.insert(stream.end(), kExpected.begin(), kExpected.end());
    int packets = 0;
    const wire::CutResult r =
        wire::CutPackets(stream.data(), stream.size(), wire::kDefaultMaxBodyBytes, [&](const wire::PacketView &p) {
            ++packets;
            EXPECT_TRUE(p.IsKeepAlive());
            EXPECT_EQ(p.header.marker, wire::kPacketMarker);
            EXPECT_EQ(p.bodyBytes, 0u);
        });
    EXPECT_EQ(r.status, wire::CutStatus::Ok);
    EXPECT_EQ(r.consumed, stream.size());
    EXPECT_EQ(packets, 2);
}

TEST(HeartBuffer, ReleaseNeverFreesAndCopiesShareTheFrame)
{
    for (int i = 0; i < 1000; ++i) {
        HEART_BUFFER.AddRef();
        HEART_BUFFER.Release();
        HEART_BUFFER.Release();
    }
    EXPECT_EQ(bytesOf(HEART_BUFFER), kExpected);

    CHeartBuffer copy(HEART_BUFFER);
    CHeartBuffer assigned;
    assigned = copy;
    EXPECT_EQ(copy.GetBuffer(), HEART_BUFFER.GetBuffer());
    EXPECT_EQ(bytesOf(assigned), kExpected);
}

// ---- Through the network layer ------------------------------------------------------

struct Received {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::uint8_t> bytes;
};

class Collector : public CVSocketIO {
public:
    explicit Collector(Received &r) : r_(r) {}
    int OnReceive(IBuffer *b) override
    {
        std::lock_guard lk(r_.mu);
        r_.bytes.insert(r_.bytes.end(), b->GetBuffer(), b->GetBuffer() + b->GetBufferSize());
        r_.cv.notify_all();
        return static_cast<int>(b->GetBufferSize());
    }

private:
    Received &r_;
};

class Listener : public CVSocketIO {
public:
    explicit Listener(Received &r) : r_(r) {}
    void OnAccept(const char *, int, IAsyncIO **session) override { *session = new Collector(r_); }

private:
    Received &r_;
};

class Connector : public CVSocketIO {
public:
    void OnConnect(int error, int) override
    {
        std::lock_guard lk(mu);
        result = error;
        cv.notify_all();
    }
    std::mutex mu;
    std::condition_variable cv;
    int result = -1;
};

TEST(HeartBuffer, SendsUnchangedThroughSockets)
{
    ASSERT_TRUE(VSucceeded(DllInitVAsync()));
    Received received;
    auto *listener = new Listener(received);
    int port = 0;
    ASSERT_TRUE(VSucceeded(listener->Listen(&port, 0, "127.0.0.1", true)));

    auto *client = new Connector;
    ASSERT_TRUE(VSucceeded(client->Connect("127.0.0.1", port)));
    {
        std::unique_lock lk(client->mu);
        ASSERT_TRUE(client->cv.wait_for(lk, std::chrono::seconds(10), [&] { return client->result != -1; }));
        ASSERT_EQ(client->result, 0);
    }
    // Several sends hold the one object at once; each takes and gives back a reference.
    constexpr int kSends = 5;
    for (int i = 0; i < kSends; ++i)
        ASSERT_TRUE(VSucceeded(client->Send(&HEART_BUFFER)));
    {
        std::unique_lock lk(received.mu);
        ASSERT_TRUE(received.cv.wait_for(lk, std::chrono::seconds(10),
                                         [&] { return received.bytes.size() >= kSends * kExpected.size(); }));
        ASSERT_EQ(received.bytes.size(), kSends * kExpected.size());
        for (int i = 0; i < kSends; ++i)
            EXPECT_EQ(std::vector<std::uint8_t>(received.bytes.begin() + i * 36, received.bytes.begin() + (i + 1) * 36),
                      kExpected);
    }
    client->Close();
    listener->Close();
    client->Release();
    listener->Release();
    DllUninitVAsync();
    EXPECT_EQ(bytesOf(HEART_BUFFER), kExpected);
}

} // namespace
