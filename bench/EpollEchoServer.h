// The physical floor of the round-trip benchmark: a framed echo server on
// epoll alone, no library at all (not even Boost.Asio, which the bare floor
// of BareEchoServer.h uses). One thread per processor the program may run
// on, each with an epoll instance of its own; the listening socket is in
// every instance (EPOLLEXCLUSIVE, so one thread wakes per connection), and
// the thread that accepts deals its connections to the instances in turn,
// as the master's network layer deals its sockets to its loops; each
// connection stays on its loop, edge-triggered. Each
// connection reads until the socket is empty, answers every complete packet
// of what it read with one write and keeps what the socket would not take
// for its next writable edge.
// The framing is the master's (nine little-endian words, word 8 the body
// length in bytes); each packet comes back as it was, or, for the floor of a
// request whose answer is larger than the request, as its header with a body
// of the answer's size (AnswerWithBodyOf).
//
// It calls the socket interfaces directly, on purpose: it stands for what
// the machine does without any layer of ours or of a library.
#pragma once

#include <cstdint>
#include <memory>

namespace bench {

class EpollEchoServer {
public:
    EpollEchoServer();
    ~EpollEchoServer();
    EpollEchoServer(const EpollEchoServer &) = delete;
    EpollEchoServer &operator=(const EpollEchoServer &) = delete;

    // Before Start: every packet is answered with its own header (word 8 set
    // to `bodyBytes`) and a body of that many bytes, instead of itself.
    void AnswerWithBodyOf(std::uint32_t bodyBytes);
    // Listens on 127.0.0.1, a port the system picks; false on failure.
    bool Start();
    int Port() const;
    // Wakes every thread, joins them and closes every socket.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace bench
