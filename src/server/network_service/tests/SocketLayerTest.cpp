// The service's socket layer on its own: exact-length receives, chunked
// sends and the one close notice.
#include "KandorTestSupport.h"

#include <Kandor/KandorLog.h>
#include <Kandor/KandorTcp.h>

#include <QSV_NetworkHelper/BlockingSocket.h>
#include <QSV_NetworkHelper/VIoRuntime.h>

#include <devtest/simulators.h>

#include <condition_variable>
#include <mutex>

namespace kandor_sockets {

using namespace kandor;
using kandortest::WaitFor;

namespace {

constexpr int kPort = 7100;

class Recorder final : public CKandorTcpObject {
public:
    using CKandorTcpObject::CKandorTcpObject;
    std::vector<std::string> Events()
    {
        std::lock_guard lk(mu_);
        return events_;
    }
    std::string Bytes()
    {
        std::lock_guard lk(mu_);
        return bytes_;
    }

protected:
    void OnRecv(const std::uint8_t *buffer, std::size_t wanted, std::size_t received, void *user) override
    {
        std::lock_guard lk(mu_);
        events_.push_back("recv " + std::to_string(wanted) + "/" + std::to_string(received) + " " +
                          std::to_string(reinterpret_cast<std::uintptr_t>(user)));
        bytes_.append(reinterpret_cast<const char *>(buffer), received);
    }
    void OnSend(void *user) override
    {
        std::lock_guard lk(mu_);
        events_.push_back("send " + std::to_string(reinterpret_cast<std::uintptr_t>(user)));
    }
    void OnChunkSent(std::size_t bytes) override
    {
        std::lock_guard lk(mu_);
        events_.push_back("chunk " + std::to_string(bytes));
    }
    void OnClose() override
    {
        std::lock_guard lk(mu_);
        events_.push_back("close");
    }

private:
    std::mutex mu_;
    std::vector<std::string> events_;
    std::string bytes_;
};

// A listener whose accepted connection is a Recorder, and a blocking peer.
struct Pair {
    CVIoRuntime runtime;
    std::unique_ptr<CAcceptConnect> listener;
    std::mutex mu;
    Recorder *server = nullptr;
    vasync::BlockingTcpSocket peer;
    std::function<void(Recorder &)> prepare;

    bool Open()
    {
        runtime.Start(4);
        listener = std::make_unique<CAcceptConnect>(&runtime, kPort, [this](const char *ip, int) {
            auto *r = new Recorder(&runtime);
            IAsyncIO *session = r->Adopt(ip);
            if (prepare)
                prepare(*r);
            std::lock_guard lk(mu);
            server = r;
            return session;
        });
        return listener->Listen() && peer.Connect("127.0.0.1", kPort, 3000) &&
               WaitFor(
                   [&] {
                       std::lock_guard lk(mu);
                       return server != nullptr;
                   },
                   5000);
    }
    ~Pair()
    {
        peer.ShutdownClose();
        if (listener)
            listener->Close();
        runtime.Stop();
        delete server;
    }
};

bool HasEvent(Recorder &r, const std::string &e)
{
    auto ev = r.Events();
    return std::find(ev.begin(), ev.end(), e) != ev.end();
}

} // namespace

TEST(KandorSocketLayer, QueuedReceivesCompleteInOrderEachWhole)
{
    RUN_IN_NETNS();
    Pair p;
    p.prepare = [](Recorder &r) {
        r.Recv(3, reinterpret_cast<void *>(1));
        r.Recv(5, reinterpret_cast<void *>(2));
        r.Recv(6, reinterpret_cast<void *>(3));
    };
    ASSERT_TRUE(p.Open());
    ASSERT_TRUE(p.peer.SendAll("abcdefgh", 8));
    ASSERT_TRUE(WaitFor([&] { return p.server->Events().size() == 2; }, 5000));
    // The third request arrives in three segments and completes once.
    for (const char *piece : {"12", "34", "56"}) {
        ASSERT_TRUE(p.peer.SendAll(piece, 2));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(WaitFor([&] { return p.server->Events().size() == 3; }, 5000));
    EXPECT_EQ(p.server->Events(), (std::vector<std::string>{"recv 3/3 1", "recv 5/5 2", "recv 6/6 3"}));
    EXPECT_EQ(p.server->Bytes(), "abcdefgh123456");
}

TEST(KandorSocketLayer, ASendIsCutIntoChunksWithOneNoticeAfterTheLast)
{
    RUN_IN_NETNS();
    Pair p;
    ASSERT_TRUE(p.Open());
    std::vector<std::uint8_t> data(10000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_TRUE(p.server->Send(data.data(), data.size(), reinterpret_cast<void *>(9)));
    std::vector<std::uint8_t> got(10000);
    bool failed = false;
    ASSERT_EQ(p.peer.ReceiveExact(got.data(), got.size(), 5000, failed), got.size());
    EXPECT_EQ(got, data);
    ASSERT_TRUE(WaitFor([&] { return HasEvent(*p.server, "send 9"); }, 5000));
    EXPECT_EQ(p.server->Events(), (std::vector<std::string>{"chunk 4096", "chunk 4096", "chunk 1808", "send 9"}));

    // A send without a user value (every answer and frame of the service)
    // leaves the same way with no notice at all.
    ASSERT_TRUE(p.server->Send(data.data(), data.size()));
    ASSERT_EQ(p.peer.ReceiveExact(got.data(), got.size(), 5000, failed), got.size());
    EXPECT_EQ(got, data);
    ASSERT_TRUE(p.server->Send(data.data(), 1, reinterpret_cast<void *>(10)));
    ASSERT_TRUE(WaitFor([&] { return HasEvent(*p.server, "send 10"); }, 5000));
    EXPECT_EQ(p.server->Events(),
              (std::vector<std::string>{"chunk 4096", "chunk 4096", "chunk 1808", "send 9", "chunk 1", "send 10"}));
}

TEST(KandorSocketLayer, APeerThatClosesGivesOneCloseAfterEveryOtherCallback)
{
    RUN_IN_NETNS();
    kandortest::TempDir logs;
    SetLogFolder(logs.path());
    {
        Pair p;
        p.prepare = [](Recorder &r) { r.Recv(2); };
        ASSERT_TRUE(p.Open());
        ASSERT_TRUE(p.peer.SendAll("xy", 2));
        p.peer.ShutdownClose();
        ASSERT_TRUE(WaitFor([&] { return HasEvent(*p.server, "close"); }, 5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // nothing may follow the close
        EXPECT_EQ(p.server->Events(), (std::vector<std::string>{"recv 2/2 0", "close"}));
        EXPECT_TRUE(p.server->CloseTcpObject()) << "closing a closed object does nothing and succeeds";
        const std::string log = kandortest::ReadDayLogs(logs.path());
        const std::string id = std::to_string(p.server->SocketId());
        const auto first = log.find("the peer closed the connection, socket: " + id + ", error code: ");
        const auto second = log.find("OnDisconnect, socket: " + id);
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_NE(second, std::string::npos) << log;
        EXPECT_LT(first, second);
    }
    SetLogFolder(kandortest::TestLogFolder());
}

} // namespace kandor_sockets
