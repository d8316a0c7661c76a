// The epoll loops both epoll floors of the round-trip benchmark stand on
// (EpollEchoServer.h, SameWorkServer.h): a listening socket on 127.0.0.1 in
// every loop's epoll instance (EPOLLEXCLUSIVE, so one thread wakes per
// connection), an eventfd in every instance that wakes them all to stop, and
// the thread that accepts dealing its connections to the instances in turn,
// as the master's network layer deals its sockets to its loops; each
// connection stays on its loop, edge-triggered.
//
// It calls the socket interfaces directly, on purpose: the floors stand for
// what the machine does without any layer of ours or of a library.
#pragma once

#include <sys/epoll.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace bench::epoll_loops {

// A file descriptor closed with its owner.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    Fd(Fd &&o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd &operator=(Fd &&o) noexcept
    {
        if (this != &o) {
            Reset();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    int Get() const { return fd_; }
    void Reset();

private:
    int fd_;
};

// Reads from a non-blocking socket until it is empty into in[used, ...),
// doubling `in` whenever less than 16 KiB of it is left; false when the
// connection ended or failed.
bool ReadUntilEmpty(int fd, std::vector<std::uint8_t> &in, std::size_t &used);

// How many processors this program may run on (a pinned run's own cores),
// at least one: more loop threads than cores only queue behind each other.
unsigned Processors();

struct Loops {
    Fd listener;
    Fd wake; // an eventfd in every instance: written once to stop them all
    std::atomic<bool> stop{false};
    // Every loop's epoll instance; a new connection goes to the next in turn.
    std::vector<std::shared_ptr<Fd>> epolls;
    std::atomic<unsigned> nextLoop{0};
    int port = 0;

    // Listens on 127.0.0.1 (a port the system picks) and makes `count`
    // instances, every one before any loop runs (the first accept may deal a
    // connection to any of them); false on failure.
    bool Open(unsigned count);

    // One loop on `epoll` until it is woken to stop. Every event of a
    // connection goes to onEvent(fd, events), which answers whether the
    // connection lives on; one that does not leaves the instance, then
    // onGone(fd) drops it.
    template <typename OnEvent, typename OnGone>
    void Run(int epoll, OnEvent &&onEvent, OnGone &&onGone)
    {
        epoll_event events[64];
        while (!stop.load(std::memory_order_relaxed)) {
            const int n = ::epoll_wait(epoll, events, 64, -1);
            if (n < 0 && errno != EINTR)
                break;
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                if (fd == wake.Get())
                    return;
                if (fd == listener.Get()) {
                    Accept();
                    continue;
                }
                if (!onEvent(fd, events[i].events)) {
                    ::epoll_ctl(epoll, EPOLL_CTL_DEL, fd, nullptr);
                    onGone(fd);
                }
            }
        }
    }

    // Takes every connection waiting and deals each to the next loop in
    // turn: a thread that woke first keeping all it accepted put most of 64
    // connections on two or three of the loops, and the floor's figure then
    // depended on how they fell.
    void Accept();

    // Sets stop and wakes every loop (their threads are the caller's to join).
    void Wake();
    // After the loops ended: closes the instances and both sockets.
    void Close();
};

} // namespace bench::epoll_loops
