// The floor of the round-trip benchmark: a framed echo server on the master's
// own network layer (QSV_NetworkHelper sockets) and packet framing (QSV_Wire
// cutting and frame buffers). Each complete request is answered at once, on
// the network thread, with its own header and body; keep-alives with the
// bare header. No thread pool, no XML: what is left is the cost of the layer.
#pragma once

class CVSocketIO;

namespace bench {

class EchoServer {
public:
    EchoServer() = default;
    ~EchoServer();
    EchoServer(const EchoServer &) = delete;
    EchoServer &operator=(const EchoServer &) = delete;

    // Listens on 127.0.0.1, a port the system picks; false on failure.
    bool Start();
    int Port() const { return port_; }
    void Stop();

private:
    CVSocketIO *listener_ = nullptr;
    int port_ = 0;
    bool initialised_ = false;
};

} // namespace bench
