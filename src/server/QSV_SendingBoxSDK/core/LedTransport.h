// The transport under the LED command protocol: a blocking TCP client per
// sending box or multifunction card (TCP port 5001, connect with a 2 s wait
// and a 2 s back-off after a failure, whole frames, stale replies skipped),
// and the UDP endpoint that sends broadcasts from local port 5005.
//
// Frames: u32 sequence, u16 kind, u32 rest length N, then N bytes (the reply
// code first). A rest length of 0 or above 0x4FFFFF is refused.
//
// Threads: every use of one TCPClient runs under its own lock. The broadcast
// endpoint has no lock of its own: the protocol calls it under its exchange
// lock, and the discovery listener reads its socket under the socket-set
// guard of LedProtocol.h.
#pragma once

#include "LedBinary.h"

#include <QSV_LedInterface/SendingBoxApi.h>
#include <QSV_NetworkHelper/BlockingSocket.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

namespace ledsdk {

inline constexpr std::uint16_t kDevicePort = 5001;
inline constexpr std::uint16_t kSearchPort = 5005;
inline constexpr std::uint32_t kMaxRestLength = 0x4FFFFF;
inline constexpr int kConnectWaitMs = 2000;
inline constexpr int kConnectBackoffMs = 2000;
inline constexpr int kWritableWaitMs = 5000;
inline constexpr const char *kPortReportFile = "LEDPortOccupy.txt";

class TCPClient {
public:
    explicit TCPClient(std::uint16_t port = kDevicePort);
    ~TCPClient();
    TCPClient(const TCPClient &) = delete;
    TCPClient &operator=(const TCPClient &) = delete;

    // Stores the host (dotted address or name) and connects unless connected.
    bool Connect(const std::string &host);
    // One exchange: sends the request (connecting first when needed), reads
    // frames until one whose sequence is not lower than `sequence`, and
    // compares its code with `expectedCode`. Equal: `reply` gets the bytes
    // after the code, true. Different: `reply` gets the whole body, false.
    bool SendAndReceive(std::uint32_t sequence, const Bytes &request, std::uint16_t expectedCode, Bytes &reply,
                        int timeoutMs);
    // Whether the last exchange failed because no whole reply came within
    // its wait (the box stayed silent), not because the connection or the
    // reply failed.
    bool TimedOut() const;
    // Holds the client (its lock is recursive) so that a caller's check, its
    // exchange and its reading of TimedOut() are one step that another
    // thread's exchange with the same box cannot split.
    std::unique_lock<std::recursive_mutex> Hold() const { return std::unique_lock(mu_); }
    bool GetServerIP(std::wstring &out) const;
    int SocketHandle() const;
    bool IsConnected() const;
    // Shuts the socket down and closes it; the client may connect again.
    void Release();

private:
    bool Reconnect();
    bool RecvFrame(std::uint32_t &sequence, Bytes &body, int timeoutMs);
    bool ReceiveExact(void *data, std::size_t size, int timeoutMs);

    mutable std::recursive_mutex mu_;
    std::string host_;
    std::uint16_t port_;
    vasync::BlockingTcpSocket socket_;
    bool connected_ = false;
    int timeoutMs_ = 0;
    std::uint64_t lastFailureMs_ = 0;
    bool timedOut_ = false;
};

// The process-wide broadcast endpoint: a UDP socket bound once to
// 0.0.0.0:5005 with broadcasts allowed.
class BroadcastEndpoint {
public:
    BroadcastEndpoint();
    // Binds the port; on failure writes the report on the port's holders to
    // `reportFolder`/LEDPortOccupy.txt (atomically) and answers false.
    bool BindBroadcastPort(const std::filesystem::path &reportFolder);
    // {0, 0xA0001} unless the bind fails ({25, 0xA0001}); false on any failure.
    bool SendBroadcast(const Bytes &frame, TVKRESULT &result, const std::filesystem::path &reportFolder);
    vasync::BlockingUdpSocket &Socket() { return socket_; }
    int LastError() const { return socket_.LastError(); }

private:
    vasync::BlockingUdpSocket socket_;
    bool hasEvent_ = true;
    bool bound_ = false;
};

// Milliseconds of a steady clock (the back-off's tick).
std::uint64_t TickMs();

} // namespace ledsdk
