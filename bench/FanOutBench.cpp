// Broadcast fan-out of the master to many message sessions.
//
// BENCH_SESSIONS (default 500) message connections log in on the master's
// message port (as the administrator, each with its own login request); a
// command session then modifies one signal BENCH_CHANGES times (default 200,
// after 10 not measured), one change at a time. For each change: the time
// from sending the request to its answer on the command session, and to the
// moment the last of the sessions received its "modified" message (0x10102).
// Also the spread of one broadcast: from the first session's receipt to the
// last one's. One reader thread takes every message connection's bytes
// through epoll and stamps each message as it is cut from the stream (its own
// work is part of the spread).
#include "BenchSupport.h"
#include "master_client.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <arpa/inet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kModified = 0x10102;

struct Session {
    int fd = -1;
    std::string pending;
    int login = 0;     // 0 waiting, 1 logged in, -1 refused
    long messages = 0; // "modified" messages received
    Clock::time_point last;
};

std::uint32_t Word(const std::string &s, int w)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(static_cast<unsigned char>(s[size_t(w) * 4 + size_t(i)])) << (8 * i);
    return v;
}

class Fleet {
public:
    explicit Fleet(int count) : m_sessions(size_t(count)) {}
    ~Fleet()
    {
        m_stop = true;
        if (m_reader.joinable())
            m_reader.join();
        for (auto &s : m_sessions)
            if (s.fd >= 0)
                ::close(s.fd);
        if (m_epoll >= 0)
            ::close(m_epoll);
    }

    bool Open(int port)
    {
        m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
        const std::string body = "<request version=\"1\"><name>" + std::string(qsvtest::kAdminName) + "</name><pwd>" +
                                 qsvtest::kAdminPassword + "</pwd><User-Agent>bench-msg</User-Agent></request>";
        const std::string login = qsvtest::WireClient::Encode(1, 0x1002, bench::U16(body));
        for (size_t i = 0; i < m_sessions.size(); ++i) {
            Session &s = m_sessions[i];
            // Each session from a loopback address of its own (127.0.1.x,
            // 127.0.2.x ...), as operators sit at hosts of their own: the
            // master bounds connections without a login per address.
            qsvtest::SetThreadSourceAddress(0x7F000100u + static_cast<std::uint32_t>((i / 250) << 8) + 1 +
                                            static_cast<std::uint32_t>(i % 250));
            s.fd = qsvtest::ConnectLoopback(port);
            qsvtest::SetThreadSourceAddress(0);
            if (s.fd < 0)
                return false;
            if (::send(s.fd, login.data(), login.size(), MSG_NOSIGNAL) != ssize_t(login.size()))
                return false;
            ::fcntl(s.fd, F_SETFL, ::fcntl(s.fd, F_GETFL) | O_NONBLOCK);
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.u64 = i;
            ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, s.fd, &ev);
        }
        m_reader = std::thread([this] { Read(); });
        return true;
    }

    // Waits until every session has an answer to its login; the number logged in.
    int WaitLogins(int timeoutMs)
    {
        std::unique_lock lock(m_lock);
        m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return std::all_of(m_sessions.begin(), m_sessions.end(), [](const Session &s) { return s.login != 0; });
        });
        return int(std::count_if(m_sessions.begin(), m_sessions.end(), [](const Session &s) { return s.login == 1; }));
    }

    // Waits until every logged-in session holds `count` "modified" messages;
    // the arrivals of the first and the last one, or nothing on time-out.
    std::optional<std::pair<Clock::time_point, Clock::time_point>> WaitAll(long count, int timeoutMs)
    {
        std::unique_lock lock(m_lock);
        const bool all = m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return std::all_of(m_sessions.begin(), m_sessions.end(),
                               [&](const Session &s) { return s.login != 1 || s.messages >= count; });
        });
        if (!all)
            return std::nullopt;
        Clock::time_point first = Clock::time_point::max(), last{};
        for (const auto &s : m_sessions)
            if (s.login == 1) {
                first = std::min(first, s.last);
                last = std::max(last, s.last);
            }
        return std::make_pair(first, last);
    }

    long Closed() const { return m_closed; }

private:
    void Read()
    {
        std::vector<epoll_event> events(256);
        char buf[65536];
        while (!m_stop) {
            const int n = ::epoll_wait(m_epoll, events.data(), int(events.size()), 100);
            for (int e = 0; e < n; ++e) {
                Session &s = m_sessions[events[size_t(e)].data.u64];
                while (true) {
                    const ssize_t got = ::recv(s.fd, buf, sizeof buf, 0);
                    if (got > 0) {
                        s.pending.append(buf, size_t(got));
                        continue;
                    }
                    if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, s.fd, nullptr);
                        ++m_closed;
                        std::lock_guard lock(m_lock);
                        if (s.login == 0)
                            s.login = -1;
                    }
                    if (got < 0 && errno == EINTR)
                        continue;
                    break;
                }
                Cut(s);
            }
        }
    }

    void Cut(Session &s)
    {
        const auto now = Clock::now();
        bool changed = false;
        while (s.pending.size() >= 36) {
            const std::uint32_t len = Word(s.pending, 8);
            if (s.pending.size() < 36 + size_t(len))
                break;
            const std::uint32_t code = Word(s.pending, 2);
            if (code == 0x1002) {
                std::string text = qsvtest::FromU16Bytes(s.pending.substr(36, len));
                auto status = qsvtest::ElementText(text, "status");
                std::lock_guard lock(m_lock);
                s.login = status && std::stoull(*status) == qsvtest::Master(0) ? 1 : -1;
                changed = true;
            } else if (code == kModified) {
                std::lock_guard lock(m_lock);
                ++s.messages;
                s.last = now;
                changed = true;
            }
            s.pending.erase(0, 36 + size_t(len));
        }
        if (changed)
            m_cv.notify_all();
    }

    std::vector<Session> m_sessions;
    int m_epoll = -1;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_closed{0};
    std::mutex m_lock;
    std::condition_variable m_cv;
};

std::string Modify(int i)
{
    return "<request version=\"1\"><record><item type=\"RT_SIGNAL\" detail=\"true\"><list>"
           "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.fanout\" name=\"fanout " +
           std::to_string(i) + "\"/></list></item></record></request>";
}

} // namespace

int main()
{
    const int sessions = std::max(1, int(bench::EnvNumber("BENCH_SESSIONS", 500)));
    const int changes = std::max(1, int(bench::EnvNumber("BENCH_CHANGES", 200)));
    constexpr int kWarmUp = 10;

    bench::MasterRuntime rt;
    if (!rt.Prepare()) {
        std::fprintf(stderr, "no free ports\n");
        return 1;
    }
    qsvtest::ServiceProcess master(rt.dir);
    // The command session first: message sessions of a machine without one are dropped.
    qsvtest::MasterClient cmd;
    if (!bench::StartLoggedIn(master, rt.port, cmd))
        return 1;
    qsvtest::Reply added = cmd.Request(
        0x2006, "<request version=\"1\"><record><item type=\"RT_SIGNAL\" detail=\"true\" groupid=\"\"><list>"
                "<item type=\"RT_SIGNAL\" oid=\"RT_SIGNAL.fanout\" name=\"fanout\"/></list></item></record></request>");
    if (added.status != qsvtest::Master(0)) {
        std::fprintf(stderr, "adding the signal failed: %s\n", added.xml.c_str());
        return 1;
    }

    Fleet fleet(sessions);
    const auto l0 = Clock::now();
    if (!fleet.Open(rt.port + 1)) {
        std::fprintf(stderr, "could not open %d message connections\n", sessions);
        return 1;
    }
    const int in = fleet.WaitLogins(180000);
    const double loginMs = std::chrono::duration<double, std::milli>(Clock::now() - l0).count();
    if (in != sessions) {
        std::fprintf(stderr, "only %d of %d message sessions logged in\n", in, sessions);
        return 1;
    }

    std::vector<double> answer, fanout, spread;
    int lost = 0;
    for (int i = 0; i < kWarmUp + changes; ++i) {
        const auto t0 = Clock::now();
        qsvtest::Reply r = cmd.Request(0x2007, Modify(i), 30000);
        const auto t1 = Clock::now();
        if (r.status != qsvtest::Master(0)) {
            std::fprintf(stderr, "change %d failed: %s\n", i, r.xml.c_str());
            return 1;
        }
        auto seen = fleet.WaitAll(i + 1, 30000);
        if (!seen) {
            ++lost;
            break;
        }
        if (i < kWarmUp)
            continue;
        answer.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        fanout.push_back(std::chrono::duration<double, std::milli>(seen->second - t0).count());
        spread.push_back(std::chrono::duration<double, std::milli>(seen->second - seen->first).count());
    }

    std::printf("Broadcast fan-out: %d logged-in message sessions, %d signal modifications (0x2007) one at a time, "
                "%s\n\n",
                sessions, changes, bench::LoadLine().c_str());
    std::printf("%-44s | %9s %9s %9s %9s\n", "time from sending the request to (ms)", "p50", "p99", "max", "mean");
    std::printf("%s\n", std::string(86, '-').c_str());
    auto row = [](const char *what, std::vector<double> v) {
        if (v.empty())
            return;
        double sum = 0;
        for (double x : v)
            sum += x;
        const double mean = sum / double(v.size());
        const double mx = *std::max_element(v.begin(), v.end());
        std::printf("%-44s | %9.2f %9.2f %9.2f %9.2f\n", what, bench::Percentile(v, 0.5), bench::Percentile(v, 0.99),
                    mx, mean);
    };
    row("its answer on the command session", answer);
    const std::string last = "the last of " + std::to_string(sessions) + " sessions' message";
    row(last.c_str(), fanout);
    row("spread: first session's message to the last's", spread);
    std::printf("\n(%d message logins took %.0f ms; %s)\n", sessions, loginMs, bench::LoadLine().c_str());
    // An absolute bound, not a ratio: the last session's message within 20 ms.
    bench::CheckAtMost("p99 ms of the last session's message", fanout.empty() ? 0 : bench::Percentile(fanout, 0.99), 20);
    const long closed = fleet.Closed();
    if (lost || closed)
        std::printf("errors: %d changes not seen by every session, %ld message connections closed\n", lost, closed);
    bench::Stop(master);
    return bench::Summary(lost || closed ? 1 : 0);
}
