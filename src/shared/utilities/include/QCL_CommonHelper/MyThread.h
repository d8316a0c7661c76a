// CMyThread: the worker-thread base shared by the master's managers (alarm
// writer, console debug log, window polling, KVM requests ...), the GB28181
// platform service's SIP server objects and plug-ins. A
// worker waits for a stop or a wake, at most one period: a wake runs OnWake,
// a period without one runs OnTimeout, a stop ends it. Threads stop
// cooperatively; a stop that overruns its time-out is logged and the thread
// is detached, never killed.
#pragma once

#include <platform/export.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace shared {

class PLEXA_API CMyThread {
public:
    CMyThread() = default;
    virtual ~CMyThread();
    CMyThread(const CMyThread &) = delete;
    CMyThread &operator=(const CMyThread &) = delete;

    void SetPeriod(int periodMs) { m_periodMs = periodMs; }
    int Period() const { return m_periodMs; }

    // Starts one worker thread on this object; false when it cannot start.
    bool StartThread();
    // Stops every worker (waits up to timeoutMs) and makes the object
    // startable again.
    void Stop(std::chrono::milliseconds timeout = std::chrono::milliseconds(60000));
    bool HasThreads();
    // Sets the wake signal (auto-reset: one wake per set, a wake while busy
    // makes the worker run once more).
    void Wake();

protected:
    virtual void OnWake() = 0;
    virtual void OnTimeout(int /*periodMs*/) {}

private:
    void ThreadProc();

    int m_periodMs = 50;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false;
    bool m_wake = false;
    int m_running = 0;
    std::condition_variable m_doneCv;
    std::vector<std::thread> m_threads;
};

} // namespace shared
