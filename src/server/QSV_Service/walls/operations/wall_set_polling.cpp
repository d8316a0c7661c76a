// CWall: the polling of windows (start, pause, resume, stop). The groups
// and their worker are the polling service's (wall_wnd_polling.h); the wall
// keeps each window's polling list and paused flag.
#include "wall.h"

#include "multi_wall.h"
#include "wall_wnd_polling.h"
#include "wnd_messages.h"

#include <QSV_ServiceCodecs/WindowRequests.h>

#include <mutex>
#include <shared_mutex>

namespace qsv {

std::wstring CWall::PollingKey(uint32_t handle) const { return MakeDashKey(Id(), handle); }

TVKRESULT CWall::SetWndPolling(const std::list<svc::INNER_SET_WND_POLLING_PARAM> &request)
{
    CWallWndPolling &polling = CWallWndPolling::GetInstance();
    std::shared_lock wallLock(m_lock);
    std::unique_lock wndLock(m_wndMgr.Lock());
    for (const auto &entry : request) {
        WndPtr w = m_wndMgr.FindWnd(entry.handle);
        if (!w)
            continue;
        const std::wstring key = PollingKey(w->handle);
        std::shared_ptr<CPollingResProcess> group;
        if (entry.pollingStop && !w->pollingWndInfo.empty()) {
            polling.StopWndPolling(key);
            w->pollingWndInfo.clear();
        }
        if (entry.enablePause) {
            if (polling.FindWndPolling(key, group))
                group->Pause();
            w->enablePause = true;
            continue;
        }
        if (!w->pollingWndInfo.empty()) {
            if (polling.FindWndPolling(key, group))
                group->Resume();
            w->enablePause = false;
            continue;
        }
        if (entry.pollingWndInfo.empty())
            continue;
        w->pollingWndInfo = entry.pollingWndInfo;
        w->enablePause = false;
        group = polling.NewGroup(Id(), &Resources(), m_registry);
        if (group->AddPollingWindow(w.get()) && group->TaskCount() != 0)
            polling.StartWndPolling(group, false);
    }
    return MakeMasterResult(kStatusOk);
}

} // namespace qsv
