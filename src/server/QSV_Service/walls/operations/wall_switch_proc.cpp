// Switching a wall between its main and backup processors
// (CWall::SwitchMainBackup, request 0x3019). The wall's processor windows
// leave it, the processors of the side now in use are cleared, and the
// windows that belong to neither of the two named modes open again (placed
// on the new side, since placement follows the wall's side flag), followed
// by the side's own mode.
//
// The clear of the new side comes before the reopen: cleared afterwards, the
// processors would drop the very windows the wall just put there while the
// window list still shows them. The taken windows give their roads back
// before the reopen searches new ones, as every close of an open does.
#include "wall.h"
#include "wall_mode.h"

#include "multi_wall.h"
#include "service_log.h"
#include "text_p.h"
#include "wall_wnd_polling.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/ProcessorBatch.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/MessageRecords.h>

#include <mutex>
#include <shared_mutex>

namespace qsv {

namespace {

constexpr int32_t kSwitchMainToBackup = 1;
constexpr int32_t kSwitchBackupToMain = 2;

const std::set<int32_t> &ProcessorWndTypes()
{
    static const std::set<int32_t> types{WT_DSP, WT_DNP, WT_DAP, WT_DVP, WT_LNP};
    return types;
}

// Whether the window came from the mode (letter case ignored). An empty
// mode id names no mode: windows without a mode are not "of" it.
bool FromMode(const INNER_TVK_WINDOW &w, const std::wstring &modeId)
{
    return !modeId.empty() && EqualsNoCase(w.mode, modeId);
}

// The creation parameter that opens a taken window again: its file, group,
// mode, type, place, desktop layer, preview mark and the first node of its
// road (the open searches the rest anew).
WndCreateParmInner ReopenParam(const INNER_TVK_WINDOW &w)
{
    WndCreateParmInner p;
    p.paramfile = w.paramfile;
    p.groupid = w.groupid;
    p.modeId = w.mode;
    p.type = w.type;
    p.rect = w.rect;
    p.WallDesktopmode = w.WallDesktopmode;
    p.flags[3] = w.ModePreviewWinType ? 1 : 0;
    p.spathroad.push_back(w.spathroad.front());
    return p;
}

} // namespace

TVKRESULT CWall::SwitchMainBackup(const INNER_ONLINE_USER_RESOURCE &user, int32_t action, const std::wstring &mainMode,
                                  const std::wstring &backupMode, bool &switched,
                                  std::list<WndOpResultTreePtr> &results)
{
    switched = false;
    bool onMain = true;
    {
        // Placement reads the flag under the shared wall lock.
        std::unique_lock wallLock(m_lock);
        if (action == kSwitchMainToBackup)
            masterProcessor = false;
        else if (action == kSwitchBackupToMain)
            masterProcessor = true;
        onMain = masterProcessor;
    }

    std::list<WndCreateParmInner> reopen;
    {
        std::shared_lock wallLock(m_lock);
        TVKMSG_LIST messages;
        {
            std::unique_lock wndLock(m_wndMgr.Lock());
            WndList taken;
            for (const auto &w : m_wndMgr.Windows())
                if (ProcessorWndTypes().count(w->type))
                    taken.push_back(w);
            for (const auto &w : taken)
                if (!w->spathroad.empty() && !FromMode(*w, mainMode) && !FromMode(*w, backupMode))
                    reopen.push_back(ReopenParam(*w));
            // The side's processors are cleared as a whole below: each window
            // only leaves the wall and gives back what it held.
            OffWallPass pass(messages);
            pass.quiet = true;
            OffWallStep step;
            step.closeOnProcessors = false;
            for (const auto &w : taken)
                TakeOffWall(pass, w, step);
            EndOffWall(pass);
            auto clear = std::make_unique<MSG_CLEAR_WND>();
            clear->oid = Id();
            clear->types = ProcessorWndTypes();
            messages.push_back(std::move(clear));
        }
        Announce(messages);
    }

    std::list<OpStatTree> cleared;
    CloseSideProcessorWnds(cleared);
    const TVKRESULT reopened = reopen.empty() ? MakeMasterResult(kStatusOk) : OpenWnd(user, reopen, {}, results);
    const TVKRESULT applied = ApplySideMode(user, mainMode, backupMode);
    if (!onMain) {
        switched = applied == MakeMasterResult(kStatusOk);
    } else {
        results.clear();
        WndSelection backupWnds;
        backupWnds.modes.insert(backupMode);
        if (!backupMode.empty())
            CloseWnd(user, backupWnds, true, results);
        switched = reopened != MakeMasterResult(kStatusOk);
    }
    ServiceLog(LogLevel::Info, "CWall::SwitchMainBackup",
               "wall " + ToUtf8(Id()) + " runs on its " + (onMain ? "main" : "backup") + " processors");
    return MakeMasterResult(kStatusOk);
}

TVKRESULT CWall::ApplySideMode(const INNER_ONLINE_USER_RESOURCE &user, const std::wstring &mainMode,
                               const std::wstring &backupMode)
{
    bool onMain = true;
    {
        std::shared_lock wallLock(m_lock);
        onMain = masterProcessor;
    }
    const std::wstring &modeId = onMain ? mainMode : backupMode;
    auto mode = std::dynamic_pointer_cast<MODE_RESOURCE>(Resources().FindResource(RT_MODE, modeId));
    if (!mode)
        return MakeMasterResult(kStatusOk);
    CMultiWall &registry = m_registry ? *m_registry : CMultiWall::GetInstance();
    std::shared_ptr<CWall> wall = registry.FindWall(mode->wallid);
    if (!wall)
        return MakeMasterResult(kStatusOk);
    MODE_RESOURCE copy = *mode; // the application sorts its windows in place
    MODE_RESULT result;
    return wall->ApplyMode(user, copy, {}, {}, copy.windows, result, false);
}

void CWall::CloseSideProcessorWnds(std::list<OpStatTree> &results)
{
    std::vector<std::pair<std::wstring, std::wstring>> side;
    {
        std::shared_lock wallLock(m_lock);
        if (!m_record)
            return;
        for (const auto &entry : m_record->pro)
            if ((entry.master != 0) == masterProcessor)
                side.emplace_back(entry.oid, entry.strsysid);
    }
    if (side.empty())
        return;
    CProcessorMgr &mgr = CProcessorMgr::GetInstance();
    CProcessorBatch batch(mgr);
    std::list<OpStatTree> closes;
    for (const auto &[processor, sysId] : side) {
        OpStatTree detail;
        detail.oid = processor;
        detail.type = RT_PROCESSOR;
        PROC_PARAM_MAP params;
        params[L"systemId"] = sysId;
        detail.status = mgr.CloseAllProcessorWnd(processor, detail, params);
        closes.push_back(std::move(detail));
    }
    batch.End(0, 1).FoldInto(closes);
    results.splice(results.end(), closes);
}

} // namespace qsv
