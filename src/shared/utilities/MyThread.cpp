// Worker-thread base (see MyThread.h).
#include <QCL_CommonHelper/MyThread.h>

#include <cstdio>

namespace shared {

CMyThread::~CMyThread()
{
    // Owners stop their threads before they go; a thread still running here
    // would touch a dead object, so stop as a last resort.
    Stop();
}

bool CMyThread::StartThread()
{
    std::lock_guard lock(m_mutex);
    try {
        ++m_running;
        m_threads.emplace_back([this] { ThreadProc(); });
    } catch (...) {
        --m_running;
        return false;
    }
    return true;
}

bool CMyThread::HasThreads()
{
    std::lock_guard lock(m_mutex);
    return !m_threads.empty();
}

void CMyThread::Wake()
{
    {
        std::lock_guard lock(m_mutex);
        m_wake = true;
    }
    m_cv.notify_one();
}

void CMyThread::ThreadProc()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        const bool signalled = m_cv.wait_for(lock, std::chrono::milliseconds(m_periodMs > 0 ? m_periodMs : 1),
                                             [this] { return m_stop || m_wake; });
        if (m_stop)
            break;
        if (signalled && m_wake) {
            m_wake = false;
            lock.unlock();
            OnWake();
            lock.lock();
        } else {
            lock.unlock();
            OnTimeout(m_periodMs);
            lock.lock();
        }
    }
    --m_running;
    m_doneCv.notify_all();
}

void CMyThread::Stop(std::chrono::milliseconds timeout)
{
    std::vector<std::thread> threads;
    {
        std::unique_lock lock(m_mutex);
        if (m_threads.empty())
            return;
        m_stop = true;
        m_cv.notify_all();
        if (!m_doneCv.wait_for(lock, timeout, [this] { return m_running == 0; }))
            std::fprintf(stderr, "worker thread did not stop within %lld ms; detached\n",
                         static_cast<long long>(timeout.count()));
        threads.swap(m_threads);
    }
    for (auto &t : threads) {
        if (t.get_id() == std::this_thread::get_id()) {
            t.detach();
            continue;
        }
        std::unique_lock lock(m_mutex);
        const bool done = m_running == 0;
        lock.unlock();
        if (done)
            t.join();
        else
            t.detach();
    }
    std::lock_guard lock(m_mutex);
    m_stop = false;
}

} // namespace shared
