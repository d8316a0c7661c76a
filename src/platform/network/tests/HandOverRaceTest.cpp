// The hand-over of an accepted connection to its session, with another
// thread closing the session and giving back its last reference in the
// middle of it: forced through the library's pause point, so the window a
// flood of the cube port opened only sometimes is opened every time.
#include "TestSupport.h"

#include <QSV_NetworkHelper/PausePoints.h>
#include <QSV_NetworkHelper/VSocketIO.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

using namespace nettest;
using namespace std::chrono_literals;

namespace {

std::atomic<int> g_handedLive{0};
std::atomic<int> g_handedCloses{0};

class HandedSession final : public CVSocketIO {
public:
    HandedSession() { ++g_handedLive; }
    void OnClose() override { ++g_handedCloses; }

protected:
    ~HandedSession() override { --g_handedLive; }
};

class HandingListener final : public CVSocketIO {
public:
    std::atomic<HandedSession *> last{nullptr};
    void OnAccept(const char *, int, IAsyncIO **session) override
    {
        auto *s = new HandedSession();
        s->AddRef(); // the test's, given back by the pause point's closer
        last = s;
        *session = s; // the library's
    }
};

int ConnectLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool PeerSeesEnd(int fd, std::chrono::milliseconds limit)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) != 1)
        return false;
    char c = 0;
    return ::recv(fd, &c, 1, 0) <= 0;
}

struct PauseScope {
    explicit PauseScope(vasync::PausePoint hook) { vasync::SetPausePointForTest(std::move(hook)); }
    ~PauseScope() { vasync::SetPausePointForTest({}); }
};

} // namespace

// The session is open when the pause point runs: the test closes it and
// gives back its reference, waits until the library has run its close and
// the session object is gone, and only then lets the hand-over go on to
// post the first read. The hand-over holds the socket's core itself, so
// that late post finds a closed socket, not freed memory.
TEST(HandOver, ASessionClosedAndFreedInTheMiddleOfItsHandOverIsHandledSafely)
{
    auto *listener = new HandingListener();
    int port = 0;
    ASSERT_TRUE(VSucceeded(listener->Listen(&port, 0, "127.0.0.1", true)));
    const int liveBefore = g_handedLive.load();
    const int closesBefore = g_handedCloses.load();
    std::atomic<int> paused{0};
    std::atomic<bool> freedInThePause{false};
    std::atomic<bool> pauseDone{false};
    {
        PauseScope pause([&](const char *point, int localPort) {
            if (localPort != port || std::string(point) != "adopt.opened" || paused++ != 0)
                return;
            HandedSession *s = listener->last.load();
            ASSERT_NE(s, nullptr);
            static_cast<void>(s->Close());
            s->Release();
            freedInThePause = WaitFor([&] { return g_handedLive.load() == liveBefore; }, 10s);
            pauseDone = true;
        });
        const int fd = ConnectLoopback(port);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(PeerSeesEnd(fd, 10s)) << "the peer sees the end of the stream";
        ::close(fd);
        ASSERT_TRUE(WaitFor([&] { return pauseDone.load(); }, 20s));
    }
    EXPECT_TRUE(freedInThePause) << "the session object was gone before the hand-over went on";
    EXPECT_TRUE(WaitFor([&] { return g_handedCloses.load() == closesBefore + 1; }, 10s)) << "one close";

    // The listener goes on handing over.
    const int next = ConnectLoopback(port);
    ASSERT_GE(next, 0);
    ASSERT_TRUE(WaitFor([&] { return g_handedLive.load() == liveBefore + 1; }, 10s));
    HandedSession *served = listener->last.load();
    const char hello[] = "hi";
    ASSERT_EQ(::send(next, hello, 2, MSG_NOSIGNAL), 2);
    ASSERT_TRUE(WaitFor([&] { return served->PeerHasSent(2); }, 10s));
    EXPECT_FALSE(served->PeerHasSent(3)) << "two bytes came, not three";
    static_cast<void>(served->Close());
    served->Release();
    ::close(next);
    static_cast<void>(listener->Close());
    listener->Release();
    EXPECT_TRUE(WaitFor([&] { return g_handedLive.load() == liveBefore; }, 10s));
}

// Bytes that a read has taken off the socket count as sent before that
// read's completion has handled them: under load the completion waits its
// turn behind other work, and a gate that asked in that window saw a client
// that had presented as silent and closed it. Asked at that very point.
TEST(PeerHasSent, BytesTakenOffTheSocketCountBeforeTheirReadIsHandled)
{
    auto *listener = new HandingListener();
    int port = 0;
    ASSERT_TRUE(VSucceeded(listener->Listen(&port, 0, "127.0.0.1", true)));
    const int liveBefore = g_handedLive.load();
    std::atomic<int> asked{0};
    std::atomic<bool> sentAll{false}, sentMore{true};
    {
        PauseScope pause([&](const char *point, int localPort) {
            if (localPort != port || std::string(point) != "read.done" || asked.load() != 0)
                return;
            HandedSession *s = listener->last.load();
            if (!s)
                return;
            sentAll = s->PeerHasSent(14);
            sentMore = s->PeerHasSent(15);
            ++asked;
        });
        const int fd = ConnectLoopback(port);
        ASSERT_GE(fd, 0);
        const char head[14] = "fourteen byte";
        ASSERT_EQ(::send(fd, head, sizeof head, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof head));
        ASSERT_TRUE(WaitFor([&] { return asked.load() == 1; }, 10s)) << "no read completed";
        HandedSession *s = listener->last.load();
        static_cast<void>(s->Close());
        s->Release();
        ::close(fd);
    }
    EXPECT_TRUE(sentAll) << "the fourteen bytes the read took were not counted as sent";
    EXPECT_FALSE(sentMore) << "fourteen bytes came, not fifteen";
    static_cast<void>(listener->Close());
    listener->Release();
    EXPECT_TRUE(WaitFor([&] { return g_handedLive.load() == liveBefore; }, 10s));
}
