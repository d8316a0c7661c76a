// The ZAD boxes over TCP: CZadClient sets a box's colour gains and
// brightness with 286-byte frames (CRC-16/XMODEM over bytes 20 to 283) and
// echoes the frames the box asks to have echoed; CZadPowerClient switches a
// wall's power relay with Modbus RTU write-single-coil frames; CZadTimer, the
// library's one-second poll, alternately tests the box connections and sends
// them the keep-alive frame, and reconnects the ones that dropped.
//
// Sockets are the network layer's owner-forwarding CSocketClient on the
// library's runtime; callbacks run on its threads. Locks: a client's own lock
// guards its state and socket; the timer takes its client-map lock before a
// client's lock, and never holds its reconnect-list lock while taking a
// client's lock. Nothing sleeps on a network thread: a reconnect without the
// poll timer (and every power relay reconnect) is scheduled on the retry
// timer (ZadRetry below).
#pragma once

#include "ZadCommon.h"

#include <QSV_LedInterface/SendingBoxApi.h>
#include <QSV_NetworkHelper/SocketClient.h>
#include <QSV_NetworkHelper/VTimer.h>

#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ledsdk {

inline constexpr std::size_t kZadFrameBytes = 286;
inline constexpr int kZadDefaultPort = 7;

enum ZadState : int { kZadConnected = 0, kZadLost = 1, kZadClosed = 2, kZadConnecting = 3 };

// The colour command frame: levels are gain * brightness * 255 / 10000.
ZadBytes BuildZadColourFrame(std::uint8_t brightness, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// The keep-alive frame shared by all box clients.
ZadBytes BuildZadKeepAliveFrame();
// Writes the CRC of bytes 20 to 283 into bytes 284 and 285 (high first).
void SealZadFrame(ZadBytes &frame);
// The power relay's write-single-coil frame for coil 16.
ZadBytes BuildZadPowerFrame(std::uint8_t address, bool on);

class CZadClient;

// Calls made later on a timer thread of the library: the reconnects that
// are not the poll timer's. One CVTimer serves them all.
class ZadRetry final : public CVTimer {
public:
    explicit ZadRetry(CVIoRuntime *runtime);
    ~ZadRetry() override;
    void After(int delayMs, std::function<void()> call);
    void OnTimer() override;
    void Clear();

private:
    struct Item {
        std::chrono::steady_clock::time_point due;
        std::function<void()> call;
    };
    std::mutex mu_;
    std::deque<Item> items_;
};

class CZadTimer final : public CVTimer {
public:
    explicit CZadTimer(CVIoRuntime *runtime, unsigned periodMs = 1000);
    ~CZadTimer() override;

    void OnTimer() override;

    void Add(const std::shared_ptr<CZadClient> &client);
    void Remove(CZadClient *client);
    void Clear();
    // Called by a client under its own lock.
    void QueueReconnect(std::shared_ptr<CZadClient> client);

    std::uint32_t Ticks() const;
    std::uint32_t AliveTests() const; // connection tests made (tests)
    std::size_t ClientCount() const;

private:
    mutable std::mutex mapMu_;
    std::map<CZadClient *, std::shared_ptr<CZadClient>> clients_;
    std::mutex listMu_;
    std::list<std::shared_ptr<CZadClient>> reconnect_;
    std::uint32_t tick_ = 0;
    std::uint32_t aliveTests_ = 0;
};

// The library's poll and retry timers, made at start and dropped at stop.
std::shared_ptr<CZadTimer> CurrentZadTimer();
std::shared_ptr<ZadRetry> CurrentZadRetry();
// Start: a new poll timer (none when it cannot start) and retry timer.
void StartZadTimers(CVIoRuntime *runtime);
// Stop: the poll timer's client map emptied, both timers destroyed.
void StopZadTimers();
// Puts a poll timer of the test's (not started: the test ticks it) or none
// in place, with a started retry timer.
void SetZadTimersForTests(std::shared_ptr<CZadTimer> timer, CVIoRuntime *runtime);

// What a box client and a power relay client share: the target, the state,
// the current socket and its reconnects. The derived client says what a new
// connection needs (OnConnectedLocked) and how a reconnect is scheduled
// (ScheduleReconnectLocked); both run under the client's lock.
template <class Derived> class ZadConnection : public std::enable_shared_from_this<Derived> {
public:
    ZadConnection(std::string host, std::shared_ptr<const std::wstring> deviceId);
    ~ZadConnection();

    int State() const;
    int Port() const;
    const std::string &Host() const { return host_; }
    const std::wstring &DeviceId() const { return *deviceId_; }

    // Callbacks of its socket.
    void OnConnectResult(int error, int detail, CSocketClient<Derived> *socket);
    void OnClose(CSocketClient<Derived> *socket);

protected:
    void SetTargetLocked(const std::string &host, int port);
    // A new socket for this client, which replaces and closes the previous one.
    void ReconnectLocked();
    void CloseLocked();
    void LostLocked(CSocketClient<Derived> *socket);

    mutable std::mutex mu_;
    std::string host_;
    int port_ = kZadDefaultPort;
    std::shared_ptr<const std::wstring> deviceId_;
    int state_ = kZadLost;
    SocketClientPtr<Derived> socket_;
};

class CZadClient : public ZadConnection<CZadClient> {
public:
    CZadClient(std::string host, std::shared_ptr<const ZadBytes> keepAlive, std::shared_ptr<const std::wstring> deviceId);

    void Connect(const std::string &host, int port);
    void Reconnect();
    void ReconnectIfOpen();
    void Close();
    // {31} when off line or not connected; {0} once handed to the socket.
    TVKRESULT SetRGBBR(std::uint8_t brightness, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

    // The poll timer's steps (under the client's lock).
    bool TestConnection();
    void SendKeepAlive();

    // The colour the box last reported.
    void ReportedColour(std::uint8_t &red, std::uint8_t &green, std::uint8_t &blue) const;

    int OnReceive(IBuffer *buffer, CSocketClient<CZadClient> *socket);

private:
    friend class ZadConnection<CZadClient>;
    void OnConnectedLocked(CSocketClient<CZadClient> &socket);
    void ScheduleReconnectLocked();
    void ReconnectUnlessOffLineLocked();

    std::shared_ptr<const ZadBytes> keepAlive_;
    std::uint8_t red_ = 0, green_ = 0, blue_ = 0;
};

class CZadPowerClient : public ZadConnection<CZadPowerClient> {
public:
    CZadPowerClient(std::string host, std::shared_ptr<const std::wstring> deviceId);

    void Connect(const std::string &host, int port);
    void Reconnect();
    void Close();
    // {31} with nothing sent when the relay is not connected; else {0} after
    // the relay's settling wait.
    TVKRESULT PowerOn(std::uint8_t address);
    TVKRESULT PowerOff(std::uint8_t address);

    int RelayStatus() const;
    bool OnAcknowledged() const;
    bool OffAcknowledged() const;

    int OnReceive(IBuffer *buffer, CSocketClient<CZadPowerClient> *socket);

private:
    friend class ZadConnection<CZadPowerClient>;
    void OnConnectedLocked(CSocketClient<CZadPowerClient> &) {}
    void ScheduleReconnectLocked();
    TVKRESULT Switch(std::uint8_t address, bool on);

    bool onSent_ = false, offSent_ = false;
    int relayStatus_ = 0;
    bool onAck_ = false, offAck_ = false;
};

} // namespace ledsdk
