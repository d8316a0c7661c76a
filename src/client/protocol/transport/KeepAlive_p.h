// The two keep-alive timers of the client library, on the network layer's
// timer thread:
//
// CHeartTimer sends the keep-alive frame on the request connection (when it
// is connected) and on the message connection (whenever it has a socket, also
// while the request connection is down), so the master and the network
// layer see traffic on both.
//
// CCheckKeepAlive tests the message connection: when nothing has arrived on it
// for one period, the request connection is closed with (0x1009, 0x50001): its
// waiting calls end with the lost-connection answer and the connect-event
// callback hears why. The message connection itself is left to the
// application's reconnect. Neither timer ever holds both connections' locks.
//
// The timers see the connections through weak references bound at library
// start-up (tests bind their own); unbound or expired, a tick does nothing.
#pragma once

#include "TVKConnections_p.h"

#include <QSV_NetworkHelper/VTimer.h>

#include <memory>
#include <mutex>

namespace plexa::protocol {

class KeepAliveTimerBase : public CVTimer {
public:
    explicit KeepAliveTimerBase(unsigned periodMs) : CVTimer(periodMs) {}
    void Bind(std::weak_ptr<CTVKClient> client, std::weak_ptr<CTVKMsgReceiver> receiver);

protected:
    std::shared_ptr<CTVKClient> Client();
    std::shared_ptr<CTVKMsgReceiver> Receiver();

private:
    std::mutex lock_;
    std::weak_ptr<CTVKClient> client_;
    std::weak_ptr<CTVKMsgReceiver> receiver_;
};

class CHeartTimer final : public KeepAliveTimerBase {
public:
    CHeartTimer() : KeepAliveTimerBase(1000) {}
    ~CHeartTimer() override { DestroyTimer(); }
    void OnTimer() override;
};

class CCheckKeepAlive final : public KeepAliveTimerBase {
public:
    CCheckKeepAlive() : KeepAliveTimerBase(5000) {}
    ~CCheckKeepAlive() override { DestroyTimer(); }
    void OnTimer() override;
};

// Reads [TIMEOUT] "heart" (default 5000 ms) and "KeepAlive" (default 0: off)
// of Config.ini and (re)starts each timer whose period is positive.
void StartKeepAliveTimers(CHeartTimer &heart, CCheckKeepAlive &check);

} // namespace plexa::protocol
