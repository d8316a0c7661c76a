// Multi-device windows after processor events: a board that goes off line
// marks the windows on it; a board or a processor back on line reopens them
// on their devices, in their former order with their ids. The report
// handling calls these on a master worker, never on a driver's callback
// thread, since reopening calls the drivers again.
#include "mdevice_wall.h"

#include "device_controller_mgr.h"
#include "wall_scope.h"
#include "wnd_checks.h"
#include "wnd_messages.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <algorithm>
#include <mutex>
#include <shared_mutex>

namespace qsv {

namespace {

// The whole processor, in the board events.
constexpr int32_t kProcessorSlot = 10;

std::wstring BoardKey(const std::wstring &processorId, int32_t slot)
{
    return L"board-" + processorId + L"-" + std::to_wstring(slot);
}

bool LiesOnBoard(const INNER_TVK_WINDOW &w, const std::wstring &processorId, int32_t slot)
{
    return slot >= 0 && w.UsesAudioSource(processorId, std::to_wstring(slot));
}

} // namespace

void CMDeviceWall::OnBoardOffline(const std::wstring &processorId, int32_t slot)
{
    std::set<uint32_t> marked;
    {
        std::shared_lock wndLock(m_wndMgr.Lock());
        for (const auto &w : m_wndMgr.Windows())
            if (LiesOnBoard(*w, processorId, slot))
                marked.insert(w->handle);
    }
    std::unique_lock lock(m_lock);
    for (uint32_t handle : marked)
        m_offlineBoards[handle].insert(BoardKey(processorId, slot));
}

void CMDeviceWall::OnBoardOnline(const std::wstring &processorId, int32_t slot)
{
    std::list<WndPtr> taken;
    {
        std::unique_lock wndLock(m_wndMgr.Lock());
        std::list<WndPtr> all(m_wndMgr.Windows().begin(), m_wndMgr.Windows().end());
        for (const auto &w : all) {
            bool marked = false;
            {
                std::unique_lock lock(m_lock);
                auto it = m_offlineBoards.find(w->handle);
                if (it != m_offlineBoards.end()) {
                    marked = it->second.erase(BoardKey(processorId, slot)) != 0;
                    if (it->second.empty())
                        m_offlineBoards.erase(it);
                }
            }
            const bool whole = slot == kProcessorSlot && WndRoadUsesDevice(*w, processorId);
            if (marked || whole || LiesOnBoard(*w, processorId, slot))
                taken.push_back(m_wndMgr.RemoveWnd(w->handle));
        }
    }
    RestoreWnds(std::move(taken));
}

void CMDeviceWall::OnProcessorOnline(const std::wstring &processorId)
{
    std::list<WndPtr> taken;
    {
        std::unique_lock wndLock(m_wndMgr.Lock());
        std::list<WndPtr> all(m_wndMgr.Windows().begin(), m_wndMgr.Windows().end());
        for (const auto &w : all)
            if (WndRoadUsesDevice(*w, processorId))
                taken.push_back(m_wndMgr.RemoveWnd(w->handle));
    }
    RestoreWnds(std::move(taken));
}

void CMDeviceWall::RestoreWnds(std::list<WndPtr> windows)
{
    windows.remove(nullptr);
    if (windows.empty())
        return;
    // Run last, when the locks below are given back.
    DelayedActions delayed;
    TVKMSG_LIST messages;
    std::list<WndPtr> reopen;
    for (const auto &w : windows) {
        if (w->unknown)
            AddCloseWndMsg(*w, false, WallId(), messages); // a processor's own window: not reopened
        else
            reopen.push_back(w);
    }
    IWallRoads &roads = WallRoads();
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    std::list<WndPtr> back;
    {
        std::lock_guard finderLock(roads.Lock());
        if (roads.Ready())
            for (const auto &w : reopen) {
                roads.Release(w->spathroad);
                roads.Capture(w->spathroad);
            }
        CtrlBatch *batch = Controllers().BeginBatch();
        processors.BeginBatch();
        // Per window: what its devices answered.
        std::map<const INNER_TVK_WINDOW *, std::list<OpStatTree>> answers;
        for (const auto &w : reopen) {
            // The matrices on the road switch again before the window reopens.
            std::list<OpStatTree> &details = answers[w.get()];
            SwitchMatrices(CollectRoadDevices(w->spathroad), details, batch);
            const std::wstring processor = MDeviceWndProcessor(w->spathroad);
            if (processor.empty() || w->rect.width == 0 || w->rect.height == 0)
                continue;
            CloseMDeviceWndOnProcessor(*w, nullptr);
            OpStatTree detail;
            detail.oid = processor;
            detail.type = RT_PROCESSOR;
            PROC_PARAM_MAP map;
            map[L"oldstyle"] = std::to_wstring(w->style);
            AddSubScreenKeys(*w, map);
            detail.status =
                processors.CreateProcessorWnd(processor, 0, w->rect.left, w->rect.top, w->rect.width, w->rect.height,
                                              w->style, w->deviceWndId, w->type, map, detail);
            details.push_back(std::move(detail));
        }
        processors.EndBatch(0, 1);
        Controllers().EndBatch(batch);

        // An answer that the processor does not support the call counts as
        // reopened; so does an off-line answer while offline opens are on.
        processors.BeginBatch();
        for (const auto &w : reopen) {
            WndOpResultTree tree;
            tree.status = MakeMasterResult(0);
            for (auto &d : answers[w.get()]) {
                if (d.status == MakeDriverResult(0x80000003u))
                    d.status = MakeMasterResult(0);
                tree.statustree.push_back(d);
            }
            const bool ok = IsWndOpSuccess(tree, true);
            if (ok) {
                // Its properties again, on top (the answer fails nothing).
                const std::wstring processor = MDeviceWndProcessor(w->spathroad);
                OpStatTree shown;
                if (!processor.empty() && w->rect.width != 0 && w->rect.height != 0)
                    ReapplyWndProperties(*w, processor, true, false, shown);
                back.push_back(w);
                continue;
            }
            if (roads.Ready())
                roads.Release(w->spathroad);
            std::list<OpStatTree> released;
            ReleaseRoadDevices(CollectRoadDevices(w->spathroad), released, nullptr);
            CloseMDeviceWndOnProcessor(*w, nullptr);
            DropMDeviceLink(*this, Registry(), w->handle, &delayed);
            AddCloseWndMsg(*w, false, WallId(), messages);
        }
        processors.EndBatch(0, 1);
    }
    {
        // Back in their former order, under their ids.
        std::unique_lock wndLock(m_wndMgr.Lock());
        m_wndMgr.AddWnds(WndList(back.begin(), back.end()));
    }
    BroadcastMessages(messages);
}

} // namespace qsv
