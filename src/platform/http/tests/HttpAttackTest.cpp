// plexa::http::Client against hostile HTTP peers on 127.0.0.1: an answer
// whose header lines never end, one that drips a byte at a time, and a
// redirect to another port carrying the request's token.
#include "HostilePeer.h"

#include <plexa_http/HttpClient.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM").
long StatusKiB(const std::string &name)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name + ":", 0) == 0)
            return std::stol(line.substr(name.size() + 1));
    return -1;
}

// Starts a new peak of the resident memory (VmHWM) at what is resident now.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

using hostile::Peer;
using hostile::SendAll;

// A header line a byte every 20 ms (for at most 20 s).
void DrippingHeaders(Peer &peer, int fd, const std::string &)
{
    const auto until = Clock::now() + std::chrono::seconds(20);
    if (!SendAll(peer, fd, "HTTP/1.1 200 OK\r\nX-Slow: ", until))
        return;
    while (Clock::now() < until && !peer.Stopping()) {
        if (!SendAll(peer, fd, "a", until))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// 8 KiB header lines without end: the request fails once the head passes
// 64 KiB, long before its time-out, and the client's memory stays flat.
TEST(HttpAttack, HeaderLinesWithoutEndEndTheRequestQuicklyAndBounded)
{
    Peer peer(hostile::EndlessHeaders());
    ASSERT_NE(peer.Port(), 0);
    plexa::http::Client client("127.0.0.1", peer.Port(), 20000);
    plexa::http::Request r;
    r.path = "/api/hardware";
    ResetPeak();
    const long before = StatusKiB("VmRSS");
    const auto start = Clock::now();
    const auto reply = client.Send(r);
    const auto took = Clock::now() - start;
    const long after = StatusKiB("VmRSS");
    const long peak = StatusKiB("VmHWM");
    std::printf("[ memory   ] endless header lines: resident %ld KiB before, peak %ld KiB (+%ld KiB), %ld KiB "
                "after; the peer sent %lld bytes\n",
                before, peak, peak - before, after, peer.sent.load());
    EXPECT_EQ(reply.status, -1);
    EXPECT_NE(reply.error.find("reply head over 65536 bytes"), std::string::npos) << reply.error;
    EXPECT_FALSE(reply.timedOut);
    // Ended by the cap, well before the time-out.
    EXPECT_LT(took, std::chrono::seconds(5));
    ASSERT_GT(before, 0);
    EXPECT_LT(peak - before, 16 * 1024) << "KiB at the peak";
    EXPECT_LT(after - before, 16 * 1024) << "KiB";
}

TEST(HttpAttack, AHeadJustUnderTheCapIsRead)
{
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
    const std::string line = "X-Filler: " + std::string(1000, 'b') + "\r\n";
    while (head.size() + line.size() + 2 < 64 * 1024)
        head += line;
    Peer peer([answer = head + "\r\nok"](Peer &p, int fd, const std::string &) {
        SendAll(p, fd, answer, Clock::now() + std::chrono::seconds(10));
    });
    plexa::http::Client client("127.0.0.1", peer.Port(), 10000);
    const auto reply = client.Send({});
    EXPECT_EQ(reply.status, 200) << reply.error;
    EXPECT_EQ(reply.body, "ok");
}

// One time-out over the whole answer: a peer that keeps every read busy
// with a byte at a time does not hold the request beyond it.
TEST(HttpAttack, ADrippingAnswerEndsAtTheTimeOut)
{
    Peer peer(DrippingHeaders);
    plexa::http::Client client("127.0.0.1", peer.Port(), 1000);
    const auto start = Clock::now();
    const auto reply = client.Send({});
    const auto took = Clock::now() - start;
    EXPECT_EQ(reply.status, -1);
    EXPECT_NE(reply.error.find("time-out"), std::string::npos) << reply.error;
    EXPECT_TRUE(reply.timedOut);
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(5));
}

// A 302 to another port is answered as it came: the other port hears
// nothing, and the device's token goes nowhere but to the device.
TEST(HttpAttack, ARedirectIsNotFollowed)
{
    Peer elsewhere([](Peer &p, int fd, const std::string &) {
        SendAll(p, fd, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nstolen", Clock::now() + std::chrono::seconds(5));
    });
    const std::string moved = "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" +
                              std::to_string(elsewhere.Port()) + "/collect\r\nContent-Length: 0\r\n\r\n";
    Peer device([moved](Peer &p, int fd, const std::string &) {
        SendAll(p, fd, moved, Clock::now() + std::chrono::seconds(5));
    });
    plexa::http::Client client("127.0.0.1", device.Port(), 5000);
    plexa::http::Request r;
    r.path = "/api/status";
    r.headers = {{"token", "device-secret-7"}};
    const auto reply = client.Send(r);
    EXPECT_EQ(reply.status, 302) << reply.error;
    EXPECT_NE(device.LastHead().find("token: device-secret-7"), std::string::npos) << device.LastHead();
    // Send has returned: a followed redirect would have connected by now.
    EXPECT_EQ(elsewhere.Connections(), 0);
    EXPECT_EQ(elsewhere.LastHead().find("device-secret-7"), std::string::npos);
}

} // namespace
