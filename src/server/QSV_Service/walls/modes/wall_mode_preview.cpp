// The end of a mode preview on a wall (CWall::EndModePreview) and the
// processors' reports of their preview state. A preview starts as a mode
// application with the preview flag (wall_mode.cpp): its windows join the
// wall marked as preview windows. Ending it tells each processor that shows
// a preview to keep the previewed layout or to drop it; then the windows
// that lost their place close and, when the preview was kept, its windows
// become the wall's own.
#include "wall.h"
#include "wall_codes_p.h"
#include "wall_scope.h"
#include "wall_mode.h"
#include "wall_roads.h"
#include "wnd_messages.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/MessageRecords.h>

#include <mutex>
#include <shared_mutex>

namespace qsv {

namespace {

constexpr uint32_t kCmdNotDone = 0x1006;

// A processor's answer that counts as done: success, or an offline
// processor while windows may open on offline devices.
bool PreviewCmdDone(TVKRESULT r, bool offlineOpen)
{
    if (!ResultFailed(r))
        return true;
    return offlineOpen && ResultStatus(r) == kDeviceOffline && ((r >> 48) & 0xFFFFu) == 2;
}

} // namespace

void CWall::SetModePreviewState(const std::wstring &processorId, bool value, const std::wstring &systemId)
{
    std::lock_guard lock(m_systemsLock);
    auto p = processorSystems.find(processorId);
    if (p == processorSystems.end())
        return;
    auto s = p->second.find(systemId);
    if (s == p->second.end())
        return;
    s->second = value;
    // Told while the table is held, so that clients hear the states in the
    // order they were stored.
    TVKMSG_LIST messages;
    auto msg = std::make_unique<MSG_WALL_MODE_PREVIEW>();
    msg->wallid = Id();
    msg->flag = value;
    messages.push_back(std::move(msg));
    Announce(messages);
}

void CWallGrid::AddModePreviewState(const std::wstring &processorId, bool value, const std::wstring &systemId)
{
    std::lock_guard lock(m_systemsLock);
    processorSystems[processorId][systemId] = value;
}

bool CWall::GetModePreviewState(const std::wstring &processorId, bool &known, const std::wstring &systemId)
{
    std::wstring system = systemId;
    if (system.empty()) {
        // The system the wall's own entry of the processor names (the caller
        // holds the wall lock); none: not in preview.
        const bool found = ProcessorSystem(processorId, system);
        std::lock_guard lock(m_systemsLock);
        known = processorSystems.count(processorId) != 0;
        if (!known || !found)
            return false;
        return processorSystems[processorId][system];
    }
    std::lock_guard lock(m_systemsLock);
    auto p = processorSystems.find(processorId);
    known = p != processorSystems.end();
    if (!known)
        return false;
    return p->second[system];
}

TVKRESULT CWall::CheckModePreview()
{
    if (!InModePreview())
        return 0;
    return MakeMasterResult(0x4006);
}

void CWall::SetModePreviewOfProcessor(const std::wstring &processorId, bool on, std::list<OpStatTree> &results)
{
    std::shared_ptr<WALL_RESOURCE> record;
    {
        std::shared_lock wallLock(m_lock);
        record = m_record;
    }
    if (record)
        SwitchModePreview(*record, processorId, on, results);
}

void CWall::SwitchModePreview(const WALL_RESOURCE &record, const std::wstring &processorId, bool on,
                              std::list<OpStatTree> &results)
{
    for (const auto &entry : record.pro) {
        if (!processorId.empty() && entry.oid != processorId)
            continue;
        bool known = false;
        const bool state = GetModePreviewState(entry.oid, known, entry.strsysid);
        if (!known || state == on)
            continue;
        OpStatTree &r = results.emplace_back();
        // Sent with none of the wall's preview table held: drivers may report back.
        SendModePreview(entry.oid, entry.strsysid, r, on, false);
        if (PreviewCmdDone(r.status, OfflineOpen()))
            SetModePreviewState(entry.oid, on, entry.strsysid);
    }
}

TVKRESULT CWall::SendModePreview(const std::wstring &processorId, const std::wstring &systemId, OpStatTree &out,
                                 bool enter, bool apply)
{
    out.oid = processorId;
    out.type = RT_PROCESSOR;
    out.detail = systemId;
    out.status = MakeMasterResult(kCmdNotDone);
    PROC_PARAM_MAP map{{L"systemId", systemId},
                       {L"winOperType", enter ? L"1" : L"0"},
                       {L"bApply", !enter && apply ? L"1" : L"0"}};
    out.status = CProcessorMgr::GetInstance().ModePreview(processorId, map, out);
    return out.status;
}

void CWall::SetModePreviewAll(std::list<OpStatTree> &results, bool on) { SetModePreviewOfProcessor({}, on, results); }

void CWall::OnProModePreviewMsg(const std::wstring &processorId, const std::map<std::wstring, bool> &states)
{
    for (const auto &[system, value] : states)
        SetModePreviewState(processorId, value, system);
}

void CWall::EndPreviewOnDevice(const std::wstring &processorId, const std::wstring &systemId, WndList &out)
{
    std::wstring own;
    if (!ProcessorSystem(processorId, own) || own != systemId)
        return;
    m_wndMgr.EndPreviewOnDevice(processorId, [this](INNER_TVK_WINDOW &w) { SetIpVideoProxy(w); }, out);
}

TVKRESULT CWall::EndModePreview(std::list<OpStatTree> &results, bool apply)
{
    std::shared_ptr<WALL_RESOURCE> record;
    {
        std::shared_lock wallLock(m_lock);
        record = m_record;
    }
    TVKRESULT failure = MakeMasterResult(kStatusOk);
    bool anyKnown = false;
    if (record)
        for (const auto &entry : record->pro) {
            bool known = false;
            const bool inPreview = GetModePreviewState(entry.oid, known, entry.strsysid);
            if (!known)
                continue;
            anyKnown = true;
            OpStatTree &r = results.emplace_back();
            r.oid = entry.oid;
            r.type = RT_PROCESSOR;
            r.detail = entry.strsysid;
            r.status = MakeMasterResult(kStatusOk);
            if (!inPreview)
                continue;
            // Sent without any of the wall's locks: drivers may report back.
            const TVKRESULT sent = SendModePreview(entry.oid, entry.strsysid, r, false, apply);
            if (PreviewCmdDone(sent, OfflineOpen()))
                SetModePreviewState(entry.oid, false, entry.strsysid);
            else
                failure = sent;
        }

    // The wall's windows settle once no processor is left in preview (a
    // processor that refused to end keeps showing the preview, and the wall
    // keeps both sets until it is ended again).
    if (!anyKnown || InModePreview())
        return failure;
    TVKMSG_LIST messages;
    WndSelection going;
    DelayedActions delayed; // linked multi-device windows close after the locks
    {
        std::shared_lock wallLock(m_lock);
        std::unique_lock wndLock(m_wndMgr.Lock());
        for (const auto &w : m_wndMgr.Windows())
            if (w->ModePreviewWinType != apply)
                going.ids.insert(w->handle);
        if (apply) {
            // Processor by processor, as each keeps its previewed layout;
            // then any preview window on none of the wall's processors.
            WndList kept;
            for (const auto &entry : record->pro)
                EndPreviewOnDevice(entry.oid, entry.strsysid, kept);
            for (const auto &w : m_wndMgr.Windows())
                if (w->ModePreviewWinType) {
                    w->ModePreviewWinType = false;
                    SetIpVideoProxy(*w);
                    kept.push_back(w);
                }
            for (const auto &w : kept)
                messages.push_back(NewOpenWndMsg(*w, Id()));
        }
        if (!going.Empty()) {
            std::list<WndOpResultTreePtr> closed;
            CloseSelected(ServiceUser(), going, true, closed, messages, false, false, &delayed);
        }
    }
    Announce(messages);
    return failure;
}

} // namespace qsv
