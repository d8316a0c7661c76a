// The bare floor of the round-trip benchmark: a framed echo server written
// directly on Boost.Asio, using none of the project's libraries. One
// io_context run by as many threads as the machine has processors (as the
// project's network layer does), no strands, no locks, no posts: each
// connection reads, answers every complete packet of what it read with one
// write, and reads again. The framing is the master's (nine little-endian
// words, word 8 the body length in bytes); each packet comes back as it was.
#pragma once

#include <memory>

namespace bench {

class BareEchoServer {
public:
    BareEchoServer();
    ~BareEchoServer();
    BareEchoServer(const BareEchoServer &) = delete;
    BareEchoServer &operator=(const BareEchoServer &) = delete;

    // Listens on 127.0.0.1, a port the system picks; false on failure.
    bool Start();
    int Port() const;
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace bench
