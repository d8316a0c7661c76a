// The client core's connection events as end-to-end fixtures wait for them:
// the last status the protocol library reported (on its network thread) and
// a bounded wait for a connected one. A fixture derives from it and gives
// OnConnect to InitConnection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace e2e {

struct ConnectWatch {
    static std::mutex &ConnectLock()
    {
        static std::mutex m;
        return m;
    }
    static std::condition_variable &ConnectChanged()
    {
        static std::condition_variable c;
        return c;
    }
    // -1 until a status is reported; 0 is connected.
    static int &ConnectStatus()
    {
        static int s = -1;
        return s;
    }
    static void ResetConnectStatus()
    {
        std::lock_guard<std::mutex> g(ConnectLock());
        ConnectStatus() = -1;
    }
    // Runs on the protocol library's network thread.
    static void OnConnect(unsigned status, unsigned, const wchar_t *, std::uintptr_t)
    {
        std::lock_guard<std::mutex> g(ConnectLock());
        ConnectStatus() = static_cast<int>(status);
        ConnectChanged().notify_all();
    }
    static bool WaitConnectCallback(int timeoutMs)
    {
        std::unique_lock<std::mutex> g(ConnectLock());
        return ConnectChanged().wait_for(g, std::chrono::milliseconds(timeoutMs), [] { return ConnectStatus() == 0; });
    }
};

} // namespace e2e
