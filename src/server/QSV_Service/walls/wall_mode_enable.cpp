// Taking a wall out of service and putting it back (CWall::SetEnable): a
// disabled wall's windows close and it opens none until it is enabled again;
// every client hears of the change as a device event, and the path finder
// stops or resumes routing through the wall's processors.
#include "wall.h"
#include "wall_mode.h"

#include "path_finder.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/MessageRecords.h>

#include <mutex>
#include <shared_mutex>

namespace qsv {

void CWall::SetEnable(bool enable, std::set<std::wstring> *processors)
{
    if (!enable) {
        // Closed while the wall still takes closes; then nothing reopens.
        WndSelection all;
        {
            std::shared_lock wallLock(m_lock);
            std::shared_lock wndLock(m_wndMgr.Lock());
            for (const auto &w : m_wndMgr.Windows())
                all.ids.insert(w->handle);
        }
        if (!all.Empty()) {
            std::list<WndOpResultTreePtr> closed;
            CloseWnd(ServiceUser(), all, true, closed);
        }
    }
    enabled = enable;

    auto event = std::make_shared<MSG_EVENT_INFO>();
    event->info = std::make_shared<STU_EVENT_INFO>();
    event->info->devid = Id();
    event->info->type = RT_WALL;
    event->info->code = enable ? 2u : 0xFFFFFFFFu;
    event->info->desc = enable ? L"enable" : L"disable";
    BroadcastMessage(event);

    // The processors whose outputs make the wall.
    std::set<std::wstring> ids;
    {
        std::shared_lock wallLock(m_lock);
        if (m_record)
            for (const auto &p : m_record->pro)
                ids.insert(p.oid);
    }
    CSPathFinder::GetInstance().EnableDevices(std::list<std::wstring>(ids.begin(), ids.end()), enable);
    if (processors)
        processors->insert(ids.begin(), ids.end());
}

} // namespace qsv
