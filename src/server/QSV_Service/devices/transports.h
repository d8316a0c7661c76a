// Device transports of the master's own controllers (power distribution, KVM
// boxes, central control): short commands over TCP or UDP through CCommBase,
// the UDP client base CUdpClient, and the ICMP reachability probe.
//
// TCP clients reconnect on a timer after the device drops or refuses the
// connection (never sleeping under a lock on a network thread); a reply wait
// has a time-out; a send without a connected socket fails. UDP replies are
// accepted only from the target, which a reply never changes.
#pragma once

#include <QSV_NetworkHelper/CmdBuffer.h>
#include <QSV_NetworkHelper/VSocketIO.h>
#include <QSV_NetworkHelper/UdpClient.h>
#include <QSV_NetworkHelper/VTimer.h>
#include <QSV_NetworkHelper/VUdpSocketIO.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qsv {

inline constexpr std::size_t kReplyBufferSize = 1024;

class CCommBase {
public:
    virtual ~CCommBase() = default;
    virtual bool Open(const std::wstring &host, int port) = 0;
    virtual bool Send(const void *bytes, std::size_t count) = 0;
    // reply: the caller's buffer of at least 1024 bytes.
    virtual bool SendAndReceive(const void *bytes, std::size_t count, std::uint8_t *reply) = 0;
    virtual std::wstring GetHost() const = 0;
    // Waits until the bytes sent so far left the socket (closing a socket
    // drops what it still queues); false when they did not in time.
    virtual bool Flush(int timeoutMs)
    {
        (void)timeoutMs;
        return true;
    }
};

class CTcpClient;

class CTCP : public CCommBase {
public:
    CTCP();
    ~CTCP() override;
    // True when a connection attempt started (or, for port 0, without one).
    bool Open(const std::wstring &host, int port) override;
    // False when no connected socket takes the bytes.
    bool Send(const void *bytes, std::size_t count) override;
    // True when a reply arrived within the reply time-out; the reply is the
    // last received chunk up to its first zero byte, at most 1024 bytes.
    bool SendAndReceive(const void *bytes, std::size_t count, std::uint8_t *reply) override;
    std::wstring GetHost() const override { return m_host; }
    bool Flush(int timeoutMs) override;

    bool WaitConnected(int timeoutMs);
    void SetReplyTimeout(int ms);
    void SetReconnectDelay(int ms);

private:
    std::wstring m_host;
    std::shared_ptr<CTcpClient> m_client;
};

class CUDP : public CCommBase {
public:
    CUDP();
    ~CUDP() override;
    bool Open(const std::wstring &host, int port) override;
    bool Send(const void *bytes, std::size_t count) override;
    bool SendAndReceive(const void *bytes, std::size_t count, std::uint8_t *reply) override;
    std::wstring GetHost() const override { return m_host; }
    bool Flush(int timeoutMs) override;
    void SetReplyTimeout(int ms) { m_replyTimeoutMs = ms; }

private:
    class Socket;
    void OnDatagram(const std::uint8_t *bytes, std::size_t count, const std::string &ip, int port);
    void OnSent();
    int m_inFlight = 0;

    std::wstring m_host;
    std::string m_targetIp;
    int m_targetPort = 0;
    int m_replyTimeoutMs = 5000;
    Socket *m_socket = nullptr;
    std::mutex m_lock;
    std::condition_variable m_replyCv;
    bool m_replied = false;
    std::vector<std::uint8_t> m_reply;
};

// The UDP client base lives in the network layer, shared with the preview
// service.
using ::CUdpClient;

// True when no echo reply came from the address in time (every failure,
// including an address that is not dotted IPv4, counts as no reply).
bool PingTimeout(const char *address, int timeoutMs);

} // namespace qsv
