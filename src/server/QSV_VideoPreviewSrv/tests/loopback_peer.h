// A socket object of the network layer connected to a plain loopback socket
// whose other end the test reads: what a viewer connection receives.
#pragma once

#include <QSV_NetworkHelper/VSocketIO.h>

#include <cstddef>
#include <string>

namespace pvtest {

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
