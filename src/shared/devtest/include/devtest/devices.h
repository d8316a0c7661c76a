// Simulated devices on 127.0.0.1 for the tests of drivers and services and
// for the demo: plain sockets that record what they receive and answer as the
// real devices do. No test framework is needed to use them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace devtest {

using Bytes = std::vector<std::uint8_t>;

// The bytes as upper-case hex digits, two per byte ("0A0110").
std::string HexText(const Bytes &bytes);

// A TCP device: records every chunk in arrival order; `answer` (may be
// empty) turns a received chunk into the reply it sends back.
class TcpDevice {
public:
    explicit TcpDevice(int port = 0, std::function<Bytes(const Bytes &)> answer = {});
    ~TcpDevice();
    int Port() const { return m_port; }
    bool Listening() const { return m_listen >= 0; }
    // All bytes received so far, concatenated in order.
    Bytes Received() const;
    int Accepted() const { return m_accepted; }
    // Waits until at least n bytes arrived.
    bool WaitBytes(std::size_t n, int timeoutMs) const;
    // Bytes the device sends by itself to every open connection (queued; the
    // device's thread writes them within its next turn).
    void Send(const Bytes &bytes);
    // Closes every open connection, as a device that restarts (queued too).
    void DropConnections();
    int OpenConnections() const { return m_open; }
    void Stop();

private:
    void Loop();
    std::function<Bytes(const Bytes &)> m_answer;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_open{0};
    mutable std::mutex m_lock;
    mutable std::condition_variable m_cv;
    Bytes m_received;
    std::vector<Bytes> m_outbox;
    bool m_drop = false;
    std::thread m_thread;
};

// A UDP device: counts every datagram and keeps the latest of them (at most
// kKeptDatagrams and kKeptBytes, the latest one always, so a device that
// runs for days, as the demo's do, holds no more); `answer` (may be empty)
// gives the reply, sent from `replyPort`'s socket when it is not 0 (else
// from its own).
class UdpDevice {
public:
    static constexpr std::size_t kKeptDatagrams = 512;
    static constexpr std::size_t kKeptBytes = std::size_t(1) << 20;

    explicit UdpDevice(int port = 0, std::function<Bytes(const Bytes &)> answer = {}, const char *ip = "127.0.0.1");
    ~UdpDevice();
    int Port() const { return m_port; }
    bool Bound() const { return m_fd >= 0; }
    // The datagrams kept, oldest first.
    std::vector<Bytes> Datagrams() const;
    // Every datagram received since the start, kept or not.
    std::size_t Count() const;
    // Waits until n datagrams arrived since the start.
    bool WaitDatagrams(std::size_t n, int timeoutMs) const;
    // Replies go to this port of 127.0.0.1 instead of the sender's (devices
    // that answer to a fixed port), from the socket bound to `fromPort`.
    void ReplyTo(int port, int fromPort);

private:
    void Loop();
    std::function<Bytes(const Bytes &)> m_answer;
    int m_fd = -1;
    int m_port = 0;
    int m_replyFd = -1;
    int m_replyPort = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    mutable std::condition_variable m_cv;
    std::deque<Bytes> m_datagrams;
    std::size_t m_keptBytes = 0;
    std::size_t m_count = 0;
    std::string m_ip;
    std::thread m_thread;
};

} // namespace devtest
