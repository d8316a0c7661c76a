// A WebSocket server for the client's tests: Boost.Beast on 127.0.0.1
// (port 0), one connection at a time on one Asio thread. It sends text or
// binary messages to the connected client, counts the pongs it receives
// (and their payload sizes), and closes from its side on request.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace q5test {

class WsTestServer {
public:
    WsTestServer();
    ~WsTestServer();
    bool Start();
    void Stop();
    uint16_t Port() const;
    std::wstring Uri() const; // ws://127.0.0.1:port/events

    // Waits (bounded) until a client has finished the handshake.
    bool WaitConnected();
    void SendText(const std::string &text);
    void SendBinary(const std::vector<uint8_t> &bytes);
    void CloseFromServer();
    // A ping after the messages queued so far; its pong shows the client
    // has read them (frames are handled in order).
    void SendPing();
    // Waits (bounded) until the connection has ended.
    bool WaitClosed();
    // Payload sizes of the pongs received so far.
    std::vector<size_t> Pongs() const;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace q5test
