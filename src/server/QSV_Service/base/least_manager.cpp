// What the managers of the start routine share (see least_manager.h).
#include "least_manager.h"

#include <map>
#include <mutex>

namespace qsv {

namespace {
std::mutex g_injectLock;
std::map<int, TVKRESULT> g_injected;
} // namespace

void InjectStartFailure(int step, TVKRESULT code)
{
    std::lock_guard lock(g_injectLock);
    g_injected[step] = code;
}

void ClearInjectedStartFailures()
{
    std::lock_guard lock(g_injectLock);
    g_injected.clear();
}

TVKRESULT InjectedStartResult(int step)
{
    std::lock_guard lock(g_injectLock);
    auto it = g_injected.find(step);
    return it == g_injected.end() ? MakeMasterResult(kStatusOk) : it->second;
}

void CPeriodicManager::StartWorker()
{
    SetPeriod(50);
    Stop();
    StartThread();
}

} // namespace qsv
