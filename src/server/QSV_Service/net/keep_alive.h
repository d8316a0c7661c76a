// Keep-alive check of client connections: a periodic timer that closes
// command sessions which received nothing for the command-session limit, and
// drops (and closes, so the client notices and reconnects) message sessions
// whose machine has no command session left (not within 10 s of their own
// login: a reconnecting client may log in there first). A message session whose own
// login has not succeeded is closed only once it is older than the
// command-session limit ("KEEPALIVE_MASTER").
#pragma once

#include <QSV_NetworkHelper/VTimer.h>

#include <chrono>

namespace qsv {

class CCheckKeepAlive : public CVTimer {
public:
    // A logged-in message session without a command session of its host is
    // kept this long after its login.
    static constexpr std::chrono::seconds kMessageLoginGrace{10};

    static CCheckKeepAlive &GetInstance();
    ~CCheckKeepAlive() override;

    // Reads "KEEPALIVE_TIMER" (ms, default 10000) and "KEEPALIVE_MASTER"
    // (seconds, default 3600) and creates the timer. Each tick also closes
    // the connections past the first-login limit (CAnonymousConnections).
    void Start();
    void OnTimer() override;
    int CommandLimitMs() const { return m_limitMs; }

private:
    CCheckKeepAlive() : CVTimer(5000) {}
    int m_limitMs = 600000;
};

} // namespace qsv
