// A clock for the polling groups' timers that tests move on by hand;
// expired timers fire on the thread that moves it.
#pragma once

#include "wall_wnd_polling.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace walltest {

class ManualClock final : public qsv::IPollingClock {
public:
    uint64_t Arm(uint32_t ms, std::function<void()> expired) override
    {
        std::lock_guard lock(m_lock);
        const uint64_t id = ++m_next;
        m_timers[id] = {m_now + ms, std::move(expired)};
        m_changed.notify_all();
        return id;
    }
    void Cancel(uint64_t id) override
    {
        std::lock_guard lock(m_lock);
        m_timers.erase(id);
        m_changed.notify_all();
    }
    // Moves the time on; expired timers fire on this thread.
    void Advance(uint64_t ms)
    {
        std::vector<std::function<void()>> due;
        {
            std::lock_guard lock(m_lock);
            m_now += ms;
            for (auto it = m_timers.begin(); it != m_timers.end();)
                if (it->second.first <= m_now) {
                    due.push_back(std::move(it->second.second));
                    it = m_timers.erase(it);
                } else
                    ++it;
        }
        for (auto &f : due)
            f();
    }
    // Milliseconds to the next expiry (-1: none pending).
    int64_t NextIn()
    {
        std::lock_guard lock(m_lock);
        return NextInLocked();
    }
    // Waits (up to five seconds) until the next expiry is `ms` away, and
    // gives the last value seen: a polling worker arms its next timer on its
    // own thread after the switch the test saw, however late it is scheduled.
    int64_t WaitNextIn(int64_t ms)
    {
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return NextInLocked() == ms; });
        return NextInLocked();
    }

private:
    int64_t NextInLocked() const
    {
        int64_t best = -1;
        for (const auto &[id, t] : m_timers)
            if (best < 0 || int64_t(t.first - m_now) < best)
                best = int64_t(t.first - m_now);
        return best;
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    uint64_t m_now = 0;
    uint64_t m_next = 0;
    std::map<uint64_t, std::pair<uint64_t, std::function<void()>>> m_timers;
};

} // namespace walltest
