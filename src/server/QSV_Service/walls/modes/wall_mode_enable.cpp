// Taking a wall out of service and putting it back (CWall::SetEnable): a
// disabled wall's windows close and it opens none until it is enabled again;
// every client hears of the change as a device event, and the path finder
// stops or resumes routing through the wall's processors.
#include "wall.h"
#include "wall_mode.h"
#include "wall_scope.h"

#include "multi_wall.h"
#include "path_finder.h"
#include "text_p.h"


#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/Processor.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_SeekPath/SeekPath.h>

#include <mutex>
#include <shared_mutex>

namespace qsv {

void CWall::SetEnable(bool enable, std::set<std::wstring> *processors)
{
    // Off: new opens are refused from now, then everything the wall holds
    // closes (an open that was running has finished once the close gets the
    // wall's locks, so its windows close too).
    enabled = enable;
    if (!enable)
        CloseAllWnds();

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
        CollectProcessorIds(ids);
    }
    CSPathFinder::GetInstance().EnableDevices(std::list<std::wstring>(ids.begin(), ids.end()), enable);
    if (processors)
        processors->insert(ids.begin(), ids.end());
}

void CWall::CloseAllWnds()
{
    TVKMSG_LIST messages;
    std::list<MirrorItem> mirrorClosed;
    DelayedActions delayed; // after the locks below
    {
        std::shared_lock wallLock(m_lock);
        std::unique_lock wndLock(m_wndMgr.Lock());
        MirrorSink mirrorSink(*this, mirrorClosed);
        WndSelection all;
        all.lockedToo = true;
        for (const auto &w : m_wndMgr.Windows())
            all.ids.insert(w->handle);
        if (all.ids.empty())
            return;
        std::list<WndOpResultTreePtr> closed;
        CloseSelected(ServiceUser(), all, true, closed, messages, true, false, &delayed);
        OffWallPass pass(messages);
        pass.delayed = &delayed;
        OffWallStep step;
        step.closeOnProcessors = false;
        const WndList kept = m_wndMgr.Windows();
        for (const auto &w : kept)
            TakeOffWall(pass, w, step);
        EndOffWall(pass);
    }
    Announce(messages);
    PostMirrorClose(ServiceUser(), std::move(mirrorClosed), true);
}

void CWall::CollectProcessorIds(std::set<std::wstring> &ids) const
{
    // The cube and desktop tables name display units, not processors.
    for (const WallCellTable *table : {&dspCells, &backupDspCells, &dnpCells, &dvpCells, &dapCells})
        for (const auto &cell : *table)
            if (cell && cell->device && cell->device->type == RT_PROCESSOR)
                ids.insert(cell->device->oid);
}

// ---- walls named by their name --------------------------------------------------------

namespace {

// The first wall in id order whose name is `name` (letter case ignored).
std::shared_ptr<CWall> WallNamed(CMultiWall &registry, const std::wstring &name, std::wstring &wallId)
{
    for (const auto &wall : registry.AllWalls())
        if (auto record = wall->Record(); record && EqualsNoCase(record->name, name)) {
            wallId = record->oid;
            return wall;
        }
    return nullptr;
}

} // namespace

void EnableWallByName(CMultiWall &registry, const std::wstring &name, std::wstring &wallId)
{
    if (auto wall = WallNamed(registry, name, wallId))
        wall->SetEnable(true);
}

void DisableWallByName(CMultiWall &registry, const std::wstring &name, std::wstring &wallId,
                       std::set<std::wstring> *processors)
{
    if (auto wall = WallNamed(registry, name, wallId))
        wall->SetEnable(false, processors);
}

} // namespace qsv
