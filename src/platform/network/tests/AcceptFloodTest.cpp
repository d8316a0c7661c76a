// Floods of a listener on loopback: connections that close while the
// listener hands them over to their session, sessions closed before the
// hand-over, and what silent connections cost.
#include "TestSupport.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <dirent.h>
#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

using namespace nettest;
using namespace std::chrono_literals;

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

std::atomic<int> g_live{0};

// A session that counts its callbacks; it lives while the library or the
// closer holds it.
class FloodSession final : public CVSocketIO {
public:
    FloodSession() { ++g_live; }
    std::atomic<int> closes{0};
    void OnClose() override { ++closes; }

protected:
    ~FloodSession() override { --g_live; }
};

// Sessions handed over by the listener, closed by threads of their own as
// soon as the library has taken them (or at once, before it has).
class Closer {
public:
    explicit Closer(bool beforeHandOver) : before_(beforeHandOver)
    {
        for (int i = 0; i < 3; ++i)
            threads_.emplace_back([this] { Run(); });
    }
    ~Closer()
    {
        {
            std::lock_guard lk(mu_);
            stop_ = true;
        }
        cv_.notify_all();
        for (auto &t : threads_)
            t.join();
    }
    void Take(FloodSession *s)
    {
        {
            std::lock_guard lk(mu_);
            queue_.push_back(s);
        }
        cv_.notify_one();
    }
    std::atomic<int> closedClean{0}; // sessions that got their one OnClose

private:
    void Run()
    {
        for (;;) {
            FloodSession *s = nullptr;
            {
                std::unique_lock lk(mu_);
                cv_.wait(lk, [this] { return stop_ || !queue_.empty(); });
                if (queue_.empty())
                    return;
                s = queue_.front();
                queue_.pop_front();
            }
            if (!before_) {
                // Close the moment the hand-over has made it open: the
                // library's own last reference may go right then.
                const auto end = std::chrono::steady_clock::now() + 2s;
                while (!s->IsOpen() && s->closes.load() == 0 && std::chrono::steady_clock::now() < end) {}
            }
            s->Close();
            s->Release();
        }
    }
    bool before_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<FloodSession *> queue_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

class FloodListener final : public CVSocketIO {
public:
    explicit FloodListener(bool closeBeforeHandOver) : closeBefore_(closeBeforeHandOver) {}
    std::function<void(FloodSession *)> hand;
    std::atomic<int> accepted{0};
    std::atomic<int> closes{0};
    void OnAccept(const char *, int, IAsyncIO **session) override
    {
        auto *s = new FloodSession();
        s->AddRef(); // the closer's; the creation reference goes to the library
        if (closeBefore_)
            s->Close(); // closed before the library has it: still one OnClose, and the peer sees the end
        hand(s);
        ++accepted;
        *session = s;
    }
    void OnClose() override { ++closes; }

private:
    bool closeBefore_;
};

int Connect(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// True when the peer ended the stream (a read gives 0 or a reset) within the limit.
bool SeesEnd(int fd, std::chrono::milliseconds limit)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) != 1)
        return false;
    char c = 0;
    return ::recv(fd, &c, 1, 0) <= 0;
}

// Every thread of this process on one processor while it lives, the masks
// they had given back after: a thread that wakes another is then often
// preempted at once, in the middle of whatever it was doing, which is how a
// loaded machine opens a race's window.
class OneProcessor {
public:
    OneProcessor()
    {
        cpu_set_t mine;
        if (::sched_getaffinity(0, sizeof mine, &mine) != 0)
            return;
        int first = -1;
        for (int c = 0; c < CPU_SETSIZE && first < 0; ++c)
            if (CPU_ISSET(c, &mine))
                first = c;
        if (first < 0)
            return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        DIR *tasks = ::opendir("/proc/self/task");
        if (!tasks)
            return;
        while (dirent *e = ::readdir(tasks)) {
            const pid_t tid = static_cast<pid_t>(std::atoi(e->d_name));
            cpu_set_t had;
            if (tid <= 0 || ::sched_getaffinity(tid, sizeof had, &had) != 0)
                continue;
            if (::sched_setaffinity(tid, sizeof one, &one) == 0)
                kept_.push_back({tid, had});
        }
        ::closedir(tasks);
    }
    ~OneProcessor()
    {
        for (auto &[tid, had] : kept_)
            ::sched_setaffinity(tid, sizeof had, &had);
    }
    OneProcessor(const OneProcessor &) = delete;
    OneProcessor &operator=(const OneProcessor &) = delete;

private:
    std::vector<std::pair<pid_t, cpu_set_t>> kept_;
};

struct HandOverCase {
    const char *name;
    bool closeBeforeHandOver;
};

class HandOver : public ::testing::TestWithParam<HandOverCase> {};

// Connections that close (or are closed by their session's owner) while the
// listener hands them over: every session gets exactly one OnClose, every
// reference comes back, and every peer sees the end of the stream.
TEST_P(HandOver, ConnectionsClosedWhileHandedOverCloseCleanlyOnBothSides)
{
    const int kConnections = kSanitized ? 400 : 1500;
    Closer closer(GetParam().closeBeforeHandOver);
    auto *listener = new FloodListener(GetParam().closeBeforeHandOver);
    std::mutex sessionsMu;
    std::vector<FloodSession *> sessions; // one reference each, for the count at the end
    listener->hand = [&](FloodSession *s) {
        s->AddRef();
        {
            std::lock_guard lk(sessionsMu);
            sessions.push_back(s);
        }
        closer.Take(s);
    };
    int port = 0;
    ASSERT_TRUE(VSucceeded(listener->Listen(&port, 0, "127.0.0.1", true)));

    // Accept-and-close from four threads; half of the peers wait for the end
    // the service sends, the others close at once.
    std::atomic<int> ended{0}, waited{0};
    std::vector<std::thread> peers;
    std::optional<OneProcessor> one;
    one.emplace(); // the threads started below inherit it
    for (int t = 0; t < 4; ++t)
        peers.emplace_back([&, t] {
            for (int i = t; i < kConnections; i += 4) {
                const int fd = Connect(port);
                if (fd < 0)
                    continue;
                if (i % 2 == 0) {
                    ++waited;
                    if (SeesEnd(fd, 10s))
                        ++ended;
                }
                ::close(fd);
            }
        });
    for (auto &t : peers)
        t.join();
    one.reset();
    EXPECT_EQ(ended.load(), waited.load());
    ASSERT_TRUE(WaitFor([&] { return listener->accepted.load() >= kConnections; }, 20s));

    std::vector<FloodSession *> all;
    {
        std::lock_guard lk(sessionsMu);
        all = sessions;
    }
    EXPECT_TRUE(WaitFor(
        [&] {
            for (FloodSession *s : all)
                if (s->closes.load() == 0)
                    return false;
            return true;
        },
        20s));
    int closedOnce = 0;
    for (FloodSession *s : all) {
        closedOnce += s->closes.load() == 1 ? 1 : 0;
        s->Release();
    }
    EXPECT_EQ(closedOnce, static_cast<int>(all.size()));
    listener->Close();
    EXPECT_TRUE(WaitFor([&] { return listener->closes.load() == 1; }));
    listener->Release();
    EXPECT_TRUE(WaitFor([] { return g_live.load() == 0; }, 20s));
}

INSTANTIATE_TEST_SUITE_P(Ways, HandOver,
                         ::testing::Values(HandOverCase{"ClosedRightAfter", false},
                                           HandOverCase{"ClosedBefore", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// What a silent connection costs the process: its session and the room of
// its first read, a few KiB each, however large the stream's later reads
// may grow.
TEST(SilentConnections, EachCostsAFewKibibytes)
{
    if (kSanitized)
        GTEST_SKIP() << "the sanitizer's allocator keeps its own counts";
    constexpr int kSilent = 300;
    constexpr std::size_t kBoundPerConnection = 16 * 1024;

    std::mutex mu;
    std::vector<FloodSession *> sessions;
    class Listener final : public CVSocketIO {
    public:
        std::function<void(FloodSession *)> hand;
        std::atomic<int> closes{0};
        void OnAccept(const char *, int, IAsyncIO **session) override
        {
            auto *s = new FloodSession();
            s->AddRef();
            hand(s);
            *session = s;
        }
        void OnClose() override { ++closes; }
    };
    auto *listener = new Listener();
    listener->hand = [&](FloodSession *s) {
        std::lock_guard lk(mu);
        sessions.push_back(s);
    };
    int port = 0;
    ASSERT_TRUE(VSucceeded(listener->Listen(&port, 0, "127.0.0.1", true)));
    // One connection first, so that the runtime's threads and their arenas exist.
    const int warm = Connect(port);
    ASSERT_GE(warm, 0);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lk(mu);
        return sessions.size() == 1 && sessions[0]->IsOpen();
    }));
    const auto held = [] {
        const struct mallinfo2 m = ::mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    // The runtime asks for each first read on its own threads after the
    // hand-over: the count is read once it has stopped moving.
    const auto settled = [&] {
        std::size_t last = held(), now = 0;
        int same = 0;
        WaitFor([&] {
            now = held();
            same = now == last ? same + 1 : 0;
            last = now;
            return same >= 10;
        });
        return now;
    };
    const std::size_t before = settled();
    std::vector<int> fds;
    for (int i = 0; i < kSilent; ++i) {
        const int fd = Connect(port);
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
    }
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lk(mu);
        if (sessions.size() != kSilent + 1)
            return false;
        for (FloodSession *s : sessions)
            if (!s->IsOpen())
                return false;
        return true;
    }));
    const std::size_t after = settled();
    const std::size_t perConnection = after > before ? (after - before) / kSilent : 0;
    RecordProperty("bytes_per_silent_connection", static_cast<int>(perConnection));
    EXPECT_LE(perConnection, kBoundPerConnection) << "bytes per silent connection";

    for (int fd : fds)
        ::close(fd);
    ::close(warm);
    {
        std::lock_guard lk(mu);
        for (FloodSession *s : sessions) {
            s->Close();
            s->Release();
        }
        sessions.clear();
    }
    listener->Close();
    EXPECT_TRUE(WaitFor([&] { return listener->closes.load() == 1; }));
    listener->Release();
    EXPECT_TRUE(WaitFor([] { return g_live.load() == 0; }, 20s));
}

} // namespace
