// CUdpClient: the base of UDP clients bound to one server address, that get
// every datagram through OnDatagram (the master's device links and the
// preview service's matrix query use it). Always owned by a shared pointer:
// its socket object reaches it through a weak reference, so a datagram that
// arrives while the client goes away is dropped, never delivered to a
// half-destroyed object.
//
// Open sets the target (and opens the socket); Send queues one datagram to
// it; Close ends the socket. A closed socket is opened again by the next
// Open or Send. State: 0 open, 2 closed.
#pragma once

#include <QSV_NetworkHelper/VAsyncTypes.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class PLEXA_API CUdpClient : public std::enable_shared_from_this<CUdpClient> {
public:
    virtual ~CUdpClient();
    void SetLocalPort(int port) { m_localPort = port; }
    void Open(const std::string &host, int port);
    void Close();
    bool Send(const void *bytes, std::size_t count);
    int State() const { return m_state.load(); }
    // The port the socket is bound to (0 when not open).
    int LocalPort() const;

protected:
    // Every datagram, on a network thread.
    virtual void OnDatagram(const std::uint8_t *bytes, std::size_t count) = 0;
    // The same with its sender; the default passes it to OnDatagram. A client
    // that must take answers only from its target overrides this one.
    virtual void OnDatagramFrom(const std::uint8_t *bytes, std::size_t count, const std::string &ip, int port);
    std::atomic<int> m_received{0};

private:
    class Socket;
    friend class Socket;

    int m_localPort = 0;
    std::atomic<int> m_state{2};
    mutable std::mutex m_lock;
    std::string m_host;
    int m_port = 0;
    Socket *m_socket = nullptr;
};
