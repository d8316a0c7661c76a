// Multi-device windows after processor events: a board or the processor
// that goes off line marks the windows on it; a board or a processor back
// on line reopens them on their devices, in their former order with their
// ids. The report handling calls these on a master worker, never on a
// driver's callback thread, since reopening calls the drivers again.
#include "mdevice_wall.h"
#include "wall_codes_p.h"
#include "wnd_id.h"

#include "device_controller_mgr.h"
#include "service_log.h"
#include "wall_scope.h"
#include "wnd_checks.h"
#include "wnd_messages.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_Processors/ProcessorBatch.h>
#include <QSV_Processors/ProcessorMgr.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <shared_mutex>

namespace qsv {

namespace {

// The whole processor, in the board events.
constexpr int32_t kProcessorSlot = 10;

std::wstring BoardKey(const std::wstring &processorId, int32_t slot)
{
    return L"board-" + processorId + L"-" + shared::DecimalText16(slot);
}

constexpr uint32_t kShownStyle = 0x21u;
constexpr uint32_t kFocusBit = 0x20u;
constexpr uint32_t kTopBit = 0x80u;
constexpr uint32_t kAudioSignalBit = 0x400u;

bool LiesOnBoard(const INNER_TVK_WINDOW &w, const std::wstring &processorId, int32_t slot)
{
    return slot >= 0 && w.UsesAudioSource(processorId, shared::DecimalText16(slot));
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

void CMDeviceWall::OnProcessorOffline(const std::wstring &processorId)
{
    std::shared_lock wndLock(m_wndMgr.Lock());
    m_wndMgr.MarkOffline([&](const INNER_TVK_WINDOW &w) { return RoadOnProcessor(w, processorId); },
                         OfflineProcessorKey(processorId));
}

void CMDeviceWall::OnProcessorOnline(const std::wstring &processorId)
{
    std::list<WndPtr> taken;
    {
        std::unique_lock wndLock(m_wndMgr.Lock());
        // The windows reopen whatever they noted; the note of this processor
        // must not outlive its return.
        m_wndMgr.ClearProcessorOffline(processorId);
        std::list<WndPtr> all(m_wndMgr.Windows().begin(), m_wndMgr.Windows().end());
        for (const auto &w : all)
            if (WndRoadUsesDevice(*w, processorId))
                taken.push_back(m_wndMgr.RemoveWnd(w->handle));
    }
    RestoreWnds(std::move(taken));
}

std::shared_ptr<BASE_SIGNAL_RESOURCE> CMDeviceWall::AudioSourceSignal(const INNER_TVK_WINDOW &w) const
{
    if (w.spathroad.empty())
        return nullptr;
    auto signal = std::dynamic_pointer_cast<BASE_SIGNAL_RESOURCE>(
        Resources().GetResource(RT_SIGNAL, w.spathroad.front().src.oid, 1, false));
    return signal && (signal->AttachAudo || signal->output == kOutAudio) ? signal : nullptr;
}

bool ReapplyWndProperties(const INNER_TVK_WINDOW &wnd, const std::wstring &processorId, bool top, bool subWnds,
                          OpStatTree &detail)
{
    // Sub-windows keep what the processor gave them when it reopened them.
    if (!subWnds && CWall::IsSubWndRoad(wnd, false, {}))
        return false;
    uint32_t flags = wnd.style == 0x80000000u ? 0x21u : wnd.style;
    if (top)
        flags |= 0x80u;
    PROC_PARAM_MAP params;
    PROC_OPTION_LIST properties{OptionValue(L"ingnoreWndParam", L"1")};
    detail.oid = processorId;
    detail.type = RT_PROCESSOR;
    CProcessorMgr::GetInstance().SetWndProperty(processorId, static_cast<uint32_t>(wnd.deviceWndId), &flags, wnd.type,
                                                params, properties, detail, false);
    return true;
}

void CMDeviceWall::ReapplyWndOptions(INNER_TVK_WINDOW &w, bool top, bool focus, bool focusByte, bool subWnds,
                                     bool keepShowState, std::list<OpStatTree> &details)
{
    uint32_t flags = w.style == kStyleUnset ? kShownStyle : w.style;
    if (top)
        flags |= kTopBit;
    if (focus && focusByte)
        flags |= kFocusBit;
    // "AudioSignal" of the window's processor inputs: whether its source
    // carries sound.
    const bool audio = AudioSourceSignal(w) != nullptr;
    const std::wstring processor = MDeviceWndProcessor(w.spathroad);
    auto followAudio = [&](uint32_t &word) { word = audio ? (word | kAudioSignalBit) : (word & ~kAudioSignalBit); };
    if (!subWnds && CWall::IsSubWndRoad(w, false, {})) {
        // Shown in sub-windows: the processor keeps what the reopen gave them.
        if (!processor.empty() && w.style != kStyleUnset)
            followAudio(w.style);
        return;
    }
    if (processor.empty() || w.rect.width == 0 || w.rect.height == 0)
        return;
    followAudio(flags);
    if (w.style != kStyleUnset)
        followAudio(w.style);
    PROC_PARAM_MAP options{{L"AudioSignal", audio ? L"1" : L"0"}};
    if (keepShowState)
        options[L"ingnoreShowHide"] = L"1";
    PROC_OPTION_LIST properties{OptionValue(L"ingnoreWndParam", L"1")};
    OpStatTree &detail = details.emplace_back();
    detail.oid = processor;
    detail.type = RT_PROCESSOR;
    detail.status = CProcessorMgr::GetInstance().SetWndProperty(processor, static_cast<uint32_t>(w.deviceWndId),
                                                                &flags, w.type, options, properties, detail, false);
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
        if (w->unknown) {
            AddCloseWndMsg(*w, false, WallId(), messages); // a processor's own window: not reopened
            ReleaseWndIds(*w, CWndIDGenerator::GetInstance().MultiDevicePool());
        } else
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
        CProcessorBatch reopening(processors);
        // What the processors still show of the windows goes first.
        for (const auto &w : reopen)
            CloseMDeviceWndOnProcessor(*w, nullptr);
        // Per window: what its devices answered.
        std::map<const INNER_TVK_WINDOW *, WndOpResultTree> answers;
        for (const auto &w : reopen) {
            // The matrices on the road switch again before the window reopens;
            // a window opened with a wall window is tied to it again.
            WndOpResultTree &tree = answers[w.get()];
            std::list<OpStatTree> switched;
            SwitchMatrices(CollectRoadDevices(w->spathroad), switched, batch);
            OpenOnProcessors(*w, tree, LookupWindowEntry(w->handle).value_or(MDeviceLink{}));
            tree.statustree.splice(tree.statustree.begin(), switched);
        }
        // A window whose batch its processor did not take is not back.
        const CProcessorBatchEnd reopened = reopening.End(0, 1);
        for (auto &[w, tree] : answers)
            reopened.FoldInto(tree.statustree);
        Controllers().EndBatch(batch);

        // An answer that the processor does not support the call counts as
        // reopened; so does an off-line answer while offline opens are on.
        CProcessorBatch properties(processors);
        // Windows whose processor answered that it still had them (0x80000003).
        std::set<const INNER_TVK_WINDOW *> stillShown;
        for (const auto &w : reopen) {
            WndOpResultTree &tree = answers[w.get()];
            for (auto &d : tree.statustree)
                if (d.status == MakeDriverResult(0x80000003u)) {
                    d.status = MakeMasterResult(0);
                    stillShown.insert(w.get());
                }
            const bool ok = IsWndOpSuccess(tree, true);
            if (ok) {
                // Its properties again, on top (the answers fail nothing).
                const std::wstring processor = MDeviceWndProcessor(w->spathroad);
                OpStatTree shown;
                if (IsProWndType(w->type) && !processor.empty() && w->rect.width != 0 && w->rect.height != 0)
                    ReapplyWndProperties(*w, processor, true, false, shown);
                back.push_back(w);
                continue;
            }
            if (roads.Ready())
                roads.Release(w->spathroad);
            std::list<OpStatTree> released;
            ReleaseRoadDevices(CollectRoadDevices(w->spathroad), released, nullptr);
            CloseMDeviceWndOnProcessor(*w, nullptr);
            DropMDeviceLink(*this, WallRegistry(), w->handle, &delayed);
            AddCloseWndMsg(*w, false, WallId(), messages);
            ReleaseWndIds(*w, CWndIDGenerator::GetInstance().MultiDevicePool());
        }
        // The window options of the reopened windows, on top; a window keeps
        // the focus it had, and one its processor still had stays shown or
        // hidden as the processor has it.
        for (const auto &w : back) {
            std::list<OpStatTree> shown;
            ReapplyWndOptions(*w, true, true, (w->style & kFocusBit) != 0, false, stillShown.count(w.get()) != 0,
                              shown);
        }
        // The windows are back; what they lost is their properties and
        // options, and the closes of the ones that are not.
        if (properties.End(0, 1).AnyRefused())
            ServiceLog(LogLevel::Warn, __func__,
                       "a processor did not take the properties and closes of the restored multi-device windows");
    }
    {
        // Back in their former order, under their ids.
        std::unique_lock wndLock(m_wndMgr.Lock());
        m_wndMgr.AddWnds(WndList(back.begin(), back.end()));
    }
    BroadcastMessages(messages);
}

} // namespace qsv
