// The host functions the link binds by name (the window-id pool's export in
// TestHostWndIds.cpp, left out of the host that lacks it).
#include "TestHost.h"

#include <QSV_ResourceRecords/ResourceBase.h>

#include <platform/export.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace hosttest {
namespace {
std::mutex g_lock;
std::condition_variable g_cv;
HostLog g_log;
int g_nextWnd = 1000;
} // namespace

void ResetHost()
{
    std::lock_guard<std::mutex> g(g_lock);
    // g_nextWnd is left alone, so ids keep rising across resets: after 1000 and 1001 the next is
    // 1002.
    g_log = HostLog{};
}

HostLog Snapshot()
{
    std::lock_guard<std::mutex> g(g_lock);
    // The lists are copied under the lock, but the messages themselves stay shared with the log.
    return g_log;
}

bool WaitHost(const std::function<bool(const HostLog &)> &pred, std::chrono::milliseconds t)
{
    std::unique_lock<std::mutex> g(g_lock);
    // The predicate runs with g_lock held, so it must use only the log it is given; calling
    // Snapshot from it would lock the mutex twice. On timeout the predicate's last result is
    // returned.
    return g_cv.wait_for(g, t, [&] { return pred(g_log); });
}

int NextWndId()
{
    std::lock_guard<std::mutex> g(g_lock);
    g_log.generated.push_back(g_nextWnd);
    g_cv.notify_all();
    return g_nextWnd++;
}

} // namespace hosttest

using namespace hosttest;

PLEXA_EXTERN_C void BroadcastTVKMsg(const std::list<std::shared_ptr<TVKMSG>> &messages)
{
    std::lock_guard<std::mutex> g(g_lock);
    for (const auto &m : messages)
        g_log.messages.push_back(m);
    // One wake-up per batch: a waiter sees all its messages or none.
    g_cv.notify_all();
}


PLEXA_EXTERN_C void InterReleaseExternalWndID(int id)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_log.released.push_back(id);
    g_cv.notify_all();
}

PLEXA_EXTERN_C std::uint64_t InterGetTVKResouceEx(int, const std::wstring &id, int detail, int switchA, int switchB,
                                                  std::shared_ptr<TVK_RESOURCE> &)
{
    std::lock_guard<std::mutex> g(g_lock);
    // Other argument combinations also return 0 but leave no entry.
    if (detail == 1 && switchA == 1 && switchB == 0)
        g_log.signalReleases.push_back(id);
    g_cv.notify_all();
    return 0;
}
