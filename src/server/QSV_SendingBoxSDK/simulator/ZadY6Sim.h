// Simulated ZAD Y6 boxes on UDP port 9099, for the tests of the library's
// Y6 manager inside the namespace LAN (fixed port: never in the machine's own
// namespace). Each box listens on its own address for requests to it and on
// its network's broadcast address for discovery; it answers discovery with
// 0xEA and its address in bytes 9 to 12, brightness queries with 0xF1, the
// brightness float at bytes 23 to 26 and the colour temperature at 39 and
// 40, and records every datagram it receives. A box may hold its answers
// for a while (answerDelayMs) so that tests can fix which box answers first.
//
// Make boxes and start the simulator from a thread inside the namespace of
// their addresses (NamespaceLan::RunInDev).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <atomic>
#include <chrono>

#include <netinet/in.h>

namespace ledsim {

struct Y6Box {
    std::string ip;        // its own address
    std::string broadcast; // its network's broadcast address
    float brightness = 0.85f;
    std::uint16_t temperature = 6500;
    int discoveryAnswers = 1;   // datagrams sent for one discovery
    bool answerBright = true;   // answers brightness queries
    bool shortAnswers = false;  // answers cut before the values they should carry
    bool wrongBrightTag = false; // brightness answers not starting with 0xF1
    int answerDelayMs = 0;       // from receiving a request to sending its answers
};

struct Y6Datagram {
    std::string box; // the box that received it
    std::vector<std::uint8_t> bytes;
    bool broadcast = false;
    std::int64_t arrivalNs = 0; // the kernel's receive time
};

class ZadY6Sim {
public:
    explicit ZadY6Sim(int port = 9099) : port_(port) {}
    ~ZadY6Sim();
    ZadY6Sim(const ZadY6Sim &) = delete;
    ZadY6Sim &operator=(const ZadY6Sim &) = delete;

    // Binds the box's two sockets; false when either cannot be bound.
    bool AddBox(const Y6Box &box);
    bool Start();
    void Stop();

    // In order of arrival (the kernel's receive times).
    std::vector<Y6Datagram> Received() const;
    // Datagrams whose first byte is `command`.
    std::vector<Y6Datagram> ReceivedWith(std::uint8_t command) const;
    bool WaitReceived(std::size_t count, int timeoutMs) const;

private:
    struct Socket {
        int fd = -1;
        std::size_t box = 0;
        bool broadcast = false;
    };
    // An answer held back until `due`; only the simulator's thread uses these.
    struct HeldAnswer {
        std::chrono::steady_clock::time_point due;
        int fd = -1;
        std::vector<std::uint8_t> bytes;
        sockaddr_in to{};
    };
    void Loop();
    void Answer(const Y6Box &box, int replyFd, const std::vector<std::uint8_t> &in, const sockaddr_in &from);
    void SendDueAnswers();
    int PollTimeoutMs() const;

    int port_;
    std::vector<Y6Box> boxes_;
    std::vector<Socket> sockets_;
    std::vector<int> unicastFd_; // per box
    std::vector<HeldAnswer> held_; // in order of due time
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<Y6Datagram> received_;
};

} // namespace ledsim
