// CSilenceSweeper: a periodic sweep on a library thread, for servers that
// close connections which stay silent too long (a connection that never
// presents its credential holds a slot for nothing).
//
// Calls `sweep` with the time of each tick until stopped. Its owner stops
// it (destroys it) before what the sweep uses goes; the destructor waits for
// a sweep running on another thread.
#pragma once

#include <QSV_NetworkHelper/VTimer.h>

#include <algorithm>
#include <chrono>
#include <functional>

class CSilenceSweeper final : public CVTimer {
public:
    using Sweep = std::function<void(std::chrono::steady_clock::time_point now)>;
    CSilenceSweeper(unsigned periodMs, Sweep sweep) : CVTimer(periodMs), m_sweep(std::move(sweep)) {}
    ~CSilenceSweeper() override { DestroyTimer(); }
    void OnTimer() override { m_sweep(std::chrono::steady_clock::now()); }

    // The sweep's period for a silence limit: a tenth of it, 100 ms to 1 s.
    static unsigned PeriodFor(int silenceLimitMs)
    {
        return static_cast<unsigned>(std::clamp(silenceLimitMs / 10, 100, 1000));
    }

private:
    Sweep m_sweep;
};
