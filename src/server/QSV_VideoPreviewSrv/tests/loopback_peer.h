// A socket object of the network layer connected to a plain loopback socket
// whose other end the test reads: what a viewer connection receives.
#pragma once

#include <QSV_NetworkHelper/VSocketIO.h>

#include <cstddef>
#include <string>

namespace pvtest {

// A plain listener on 127.0.0.1 at a free port; Accept gives the server
// side of one connection. Closing fd early leaves the port refusing.
struct LoopbackListener {
    LoopbackListener();
    // On this port of 127.0.0.1; fd stays -1 when it is taken.
    explicit LoopbackListener(int port);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener &) = delete;
    LoopbackListener &operator=(const LoopbackListener &) = delete;
    int Accept();
    int fd = -1;
    int port = 0;
};

class LoopbackPeer {
public:
    // Connects `socket` (one reference taken over) to a fresh listener and
    // accepts the connection; waits until the socket is open.
    explicit LoopbackPeer(CVSocketIO *socket);
    ~LoopbackPeer(); // closes and releases the socket
    LoopbackPeer(const LoopbackPeer &) = delete;
    LoopbackPeer &operator=(const LoopbackPeer &) = delete;

    CVSocketIO *socket;
    std::string received;
    // Reads until at least n bytes arrived in all.
    bool Read(std::size_t n, int timeoutMs = 5000);

private:
    int m_peer = -1;
};

} // namespace pvtest
