// Processor reports on walls: boards and processors going off and on line.
// An off-line board or processor marks the windows whose roads it carries;
// its return takes them out of the wall's list and reopens them on their
// processors (CWall::RestoreWnds), in their former order and with their ids;
// a window that does not come back leaves the wall. The report worker runs
// these (wall_reports.cpp).
#include "multi_wall.h"
#include "mdevice_wall.h"
#include "wall.h"
#include "wall_codes_p.h"
#include "wall_reports_p.h"
#include "wall_mode.h"
#include "wall_roads.h"
#include "wall_scope.h"
#include "wnd_checks.h"
#include "wnd_messages.h"
#include "wall_wnd_polling.h"

#include "device_controller_mgr.h"
#include "my_thread.h"
#include "service_log.h"
#include "text_p.h"
#include "wnd_id.h"
#include "user_log.h"

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_DriverInterface/ProSdkMsg.h>
#include <QSV_Processors/ProcessorBatch.h>
#include <QSV_Processors/ProcessorMgr.h>
#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_ServiceCodecs/WindowResults.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <utility>

namespace qsv {

namespace {

// The user-log record of a restore: the window handlers' form (one entry
// per wall with its windows' result trees).
using RestoreLog = TUSERLOG<std::list<svc::WALL_WND_OPRESULT<WndOpResultTreePtr>>>;

std::wstring BoardKey(const std::wstring &deviceText) { return L"B|" + deviceText; }
std::wstring InputKey(const std::wstring &processorId, int32_t board)
{
    return L"I|" + processorId + L"|" + shared::DecimalText16(board);
}

bool RoadOnInputBoard(const INNER_TVK_WINDOW &wnd, const std::wstring &processorId, int32_t board)
{
    if (board < 0)
        return false;
    for (const auto &n : wnd.spathroad)
        if (SpathEndQualifies(n.dest) && SpathEndMatches(n.dest, processorId, static_cast<uint32_t>(board)))
            return true;
    return false;
}

} // namespace

// ---- boards and processors off and on line -------------------------------------------

void CWallGrid::GetBoardScreens(uint32_t board, std::list<std::pair<uint32_t, uint32_t>> &screens,
                            std::list<TVK_RECT> *rects) const
{
    if (!m_record)
        return;
    const auto &w = *m_record;
    for (const auto &p : w.pro)
        for (const auto &out : p.display) {
            if (out.slot != board)
                continue;
            const auto col = static_cast<uint32_t>(out.cube.x), row = static_cast<uint32_t>(out.cube.y);
            screens.emplace_back(col, row);
            if (rects)
                rects->push_back(TVK_RECT{static_cast<int32_t>(col * w.unitwidth),
                                          static_cast<int32_t>(row * w.unitheight), w.unitwidth, w.unitheight});
        }
}

std::set<std::wstring> CWall::OfflineSources(uint32_t handle)
{
    std::shared_lock wndLock(m_wndMgr.Lock());
    return m_wndMgr.OfflineSources(handle);
}

void CWall::MarkOffline(const std::function<bool(const INNER_TVK_WINDOW &)> &uses, const std::wstring &key)
{
    std::shared_lock wndLock(m_wndMgr.Lock());
    m_wndMgr.MarkOffline(uses, key);
}

WndList CWall::TakeWndsToRestore(const std::function<bool(const INNER_TVK_WINDOW &)> &uses, const std::wstring &key)
{
    std::unique_lock wndLock(m_wndMgr.Lock());
    WndList taken = m_wndMgr.TakeWndsToRestore(uses, key);
    for (const auto &w : taken)
        if (w)
            m_restoring[w->handle] = w;
    return taken;
}

void CWall::OnBoardEvent(const std::wstring &processorId, const CProEventMsg &event)
{
    const int32_t board = event.slotId;
    std::list<std::pair<uint32_t, uint32_t>> screens;
    if (board >= 0)
        GetBoardScreens(static_cast<uint32_t>(board), screens);
    auto announce = [&](bool online) {
        if (screens.empty())
            return;
        auto msg = std::make_shared<DISPLAY_DEVICE_ON_OFFLINE_MSG>(online);
        msg->device = processorId;
        msg->text = event.secondText;
        for (const auto &[col, row] : screens)
            msg->entries.push_back(shared::DecimalText16(col) + L"," + shared::DecimalText16(row));
        BroadcastMessage(msg);
    };
    auto onProcessor = [&](const INNER_TVK_WINDOW &w) { return RoadOnProcessor(w, processorId); };
    auto onBoard = [&](const INNER_TVK_WINDOW &w) { return RoadOnInputBoard(w, processorId, board); };
    auto nothing = [](const INNER_TVK_WINDOW &) { return false; };
    switch (event.msgCode) {
    case PRO_MSG_SCREEN_BOARD_OFFLINE:
        if (screens.empty())
            return;
        MarkOffline(onProcessor, BoardKey(event.source));
        announce(false);
        return;
    case PRO_MSG_SCREEN_BOARD_ONLINE:
        if (screens.empty())
            return;
        RestoreWnds(TakeWndsToRestore(nothing, BoardKey(event.source)), processorId);
        announce(true);
        return;
    case PRO_MSG_INPUT_BOARD_OFFLINE:
        announce(false);
        MarkOffline(onBoard, InputKey(processorId, board));
        return;
    case PRO_MSG_INPUT_BOARD_ONLINE:
        announce(true);
        RestoreWnds(TakeWndsToRestore(nothing, InputKey(processorId, board)), processorId);
        return;
    case PRO_MSG_PROCESSOR_OFFLINE: MarkOffline(onProcessor, OfflineProcessorKey(processorId)); return;
    case PRO_MSG_PROCESSOR_ONLINE:
        RestoreWnds(TakeWndsToRestore(onProcessor, OfflineProcessorKey(processorId)), processorId);
        return;
    case PRO_MSG_PROCESSOR_RELINK: {
        std::shared_lock wndLock(m_wndMgr.Lock());
        m_wndMgr.ClearProcessorOffline(processorId);
        return;
    }
    default: return;
    }
}

// One restore's windows by what becomes of them, with their results.
struct CWall::RestorePass {
    std::list<WndPtr> ordinary, preview, dropped; // dropped: the source was never known
    std::list<WndPtr> succeeded, failed;
    // One result per window; those reopened are numbered in their order.
    std::map<const INNER_TVK_WINDOW *, WndOpResultTree> trees;
    // (window, processor) where the processor answered that it still had the
    // window (0x80000003): the properties set again leave it shown or hidden.
    std::set<std::pair<const INNER_TVK_WINDOW *, std::wstring>> stillHad;

    explicit RestorePass(const std::list<WndPtr> &windows)
    {
        uint32_t sequence = 0;
        for (const auto &w : windows) {
            WndOpResultTree &tree = trees[w.get()];
            tree.handle = w->handle;
            tree.status = MakeMasterResult(kStatusOk);
            if (!w->unknown)
                tree.index = ++sequence;
            (w->unknown ? dropped : w->ModePreviewWinType ? preview : ordinary).push_back(w);
        }
    }
};

// One window on the processors of its road that this wall uses.
void CWall::ReopenOnProcessors(RestorePass &pass, const WndPtr &w, bool closeFirst)
{
    WndOpResultTree &tree = pass.trees[w.get()];
    std::list<std::wstring> order;
    for (const auto &p : RoadProcessors(w->spathroad))
        if (GetProcessorRecord(p))
            order.push_back(p);
    if (closeFirst)
        CloseOnProcessors(*w, tree);
    tree.statustree.clear();
    // A window on a "Moravik Barvo" output gets a new processor window id.
    if (!w->spathroad.empty() && ModelContains(w->spathroad.back().dest.model, MORAVIK_BARVO_MODEL)) {
        CWndIDPool &ids = CWndIDGenerator::GetInstance().DeviceWindowPool();
        ids.Release(static_cast<uint32_t>(w->deviceWndId));
        w->deviceWndId = static_cast<int32_t>(ids.AllocID());
    }
    std::map<std::wstring, ParamMap> maps;
    if (BuildCreateMaps(w->spathroad, order, maps) == DescriptorResult::Refused) {
        tree.status = MakeMasterResult(0x3007);
        return;
    }
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    for (const auto &processor : order) {
        PROC_PARAM_MAP &map = maps[processor];
        map[L"def_trans"] = L"0";
        map[L"oldstyle"] = shared::DecimalText16(w->style | 0x80);
        std::wstring sysId;
        WallRect device;
        WallRect wallRect = ToWallRect(w->rect);
        WallToDevice(processor, wallRect, device, &sysId);
        if (!sysId.empty())
            map[L"systemId"] = sysId;
        OpStatTree detail;
        detail.oid = processor;
        detail.type = RT_PROCESSOR;
        detail.status = processors.CreateProcessorWnd(processor, 0, device.x, device.y, device.width, device.height,
                                                      w->style, w->deviceWndId, w->type, map, detail);
        if (detail.status == MakeDriverResult(0x80000003u)) {
            detail.status = MakeMasterResult(kStatusOk);
            pass.stillHad.emplace(w.get(), processor);
        }
        tree.statustree.push_back(std::move(detail));
    }
    tree.status = MakeMasterResult(kStatusOk);
}

namespace {

// The system's own log record of a restore: one entry for the wall, with
// the result of every window that did not come back.
std::unique_ptr<RestoreLog> RestoreLogOf(const std::wstring &wallId, const std::list<WndPtr> &failed,
                                         const std::list<WndPtr> &dropped,
                                         std::map<const INNER_TVK_WINDOW *, WndOpResultTree> &trees)
{
    auto log = std::make_unique<RestoreLog>();
    svc::WALL_WND_OPRESULT<WndOpResultTreePtr> &logged = log->record.emplace_back();
    logged.oid = wallId;
    for (const auto *list : {&failed, &dropped})
        for (const auto &w : *list) {
            auto tree = std::make_unique<WndOpResultTree>(std::move(trees[w.get()]));
            if (list == &failed && !ResultFailed(tree->status))
                tree->status = MakeMasterResult(kStatusAnyFailed);
            tree->window = MakeSharedWndCopy(*w);
            logged.window.push_back(std::move(tree));
        }
    logged.status = log->status = MakeMasterResult(failed.empty() && dropped.empty() ? kStatusOk : kStatusAnyFailed);
    return log;
}

} // namespace

// The windows that do not come back leave the wall: closed where they did
// open, and every one gives back what it held. One whose source was never
// known is not shown again.
void CWall::CloseUnrestored(const RestorePass &pass, TVKMSG_LIST &messages, DelayedActions &delayed,
                            std::list<MirrorItem> &mirrorClosed)
{
    std::unique_lock wndLock(m_wndMgr.Lock());
    OffWallPass off(messages);
    off.delayed = &delayed;
    off.mirrorClosed = &mirrorClosed;
    for (const auto *list : {&pass.failed, &pass.dropped})
        for (const auto &w : *list) {
            auto scope = NewWndScopedInner(w, false);
            OffWallStep step;
            step.closeOnProcessors = list == &pass.failed;
            if (!TakeOffWall(off, *scope, step)) {
                step.closeOnProcessors = false;
                TakeOffWall(off, *scope, step);
            }
        }
    EndOffWall(off);
}

// The properties of the reopened windows, on top with the focus.
void CWall::SetRestoredProperties(const RestorePass &pass)
{
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    for (const auto &w : pass.succeeded)
        for (const auto &processor : RoadProcessors(w->spathroad)) {
            std::wstring sysId;
            if (!GetProcessorRecord(processor, &sysId))
                continue;
            PROC_PARAM_MAP params;
            if (!sysId.empty())
                params[L"systemId"] = sysId;
            params[L"ingnoreWndParam"] = L"1";
            if (pass.stillHad.count({w.get(), processor}))
                params[L"ingnoreShowHide"] = L"1";
            uint32_t flags = (w->style == kNoStyle ? 0x21u : w->style) | 0x80u | 0x20u;
            PROC_OPTION_LIST properties;
            OpStatTree detail;
            processors.SetWndProperty(processor, static_cast<uint32_t>(w->deviceWndId), &flags, w->type, params,
                                      properties, detail, false);
        }
}

void CWall::RestoreWnds(std::list<WndPtr> windows, const std::wstring &processorId)
{
    windows.remove(nullptr);
    if (windows.empty())
        return;
    std::wstring startTime;
    GetCurrentUTCString(startTime);
    RestorePass pass(windows);

    // The ordinary windows first, closed before they are made again; the
    // preview windows in a batch of their own. The last batch holds the
    // closes of what did not come back and the properties of what did.
    CProcessorMgr &processors = CProcessorMgr::GetInstance();
    // A window whose batch a processor did not take is judged as one that
    // processor refused.
    auto reopen = [&](const std::list<WndPtr> &windows, bool ordinary, int32_t flush) {
        CProcessorBatch batch(processors);
        for (const auto &w : windows)
            ReopenOnProcessors(pass, w, ordinary);
        const CProcessorBatchEnd ended = batch.End(0, flush);
        for (const auto &w : windows)
            ended.FoldInto(pass.trees[w.get()].statustree);
    };
    reopen(pass.ordinary, true, 1);
    if (!pass.preview.empty())
        reopen(pass.preview, false, 0);
    CProcessorBatch last(processors);

    for (const auto &list : {&pass.ordinary, &pass.preview})
        for (const auto &w : *list) {
            WndOpResultTree &tree = pass.trees[w.get()];
            const bool ok = !ResultFailed(tree.status) && IsWndOpSuccess(tree, true, OfflineOpen());
            (ok ? pass.succeeded : pass.failed).push_back(w);
        }
    auto log = RestoreLogOf(m_record ? Id() : std::wstring(), pass.failed, pass.dropped, pass.trees);
    TVKMSG_LIST messages;
    std::list<MirrorItem> mirrorClosed;
    DelayedActions delayed;
    CloseUnrestored(pass, messages, delayed, mirrorClosed);
    SetRestoredProperties(pass);
    // The restored windows are on their processors already; a processor that
    // lost this batch keeps a window that did not come back, or misses a
    // property of one that did.
    if (last.End(0, 1).AnyRefused())
        ServiceLog(LogLevel::Error, __func__,
                   "a processor did not take the closes and properties of the restore of wall " + ToUtf8(Id()));
    {
        std::unique_lock wndLock(m_wndMgr.Lock());
        // A window a close named while it was out closes now, its processor
        // being back; the others return to the list.
        std::list<WndPtr> closeNow;
        for (const auto &w : pass.succeeded)
            if (m_closeWhenRestored.count(w->handle))
                closeNow.push_back(w);
            else
                m_wndMgr.AddWnd(w);
        for (const auto *list : {&pass.succeeded, &pass.failed, &pass.dropped})
            for (const auto &w : *list) {
                m_restoring.erase(w->handle);
                m_closeWhenRestored.erase(w->handle);
            }
        if (!closeNow.empty()) {
            OffWallPass off(messages);
            off.delayed = &delayed;
            off.mirrorClosed = &mirrorClosed;
            for (const auto &w : closeNow) {
                auto scope = NewWndScopedInner(w, false);
                if (!TakeOffWall(off, *scope, OffWallStep{})) {
                    // The processor refused the close: it shows the window,
                    // which stays on the wall.
                    m_wndMgr.AddWnd(w);
                    ServiceLog(LogLevel::Warn, __func__,
                               "window " + std::to_string(w->handle) + " closed while it was restored stays on " +
                                   ToUtf8(processorId) + ": the processor refused the close");
                }
            }
            EndOffWall(off);
        }
    }
    // The processors show the mode preview exactly when a preview window came
    // back (the caller holds the wall lock: the record is read as it is).
    if (m_record) {
        std::list<OpStatTree> switched;
        SwitchModePreview(*m_record, {}, !pass.preview.empty(), switched);
    }
    if (!pass.failed.empty() || !pass.dropped.empty())
        ServiceLog(LogLevel::Info, "CWall::RestoreWnds",
                   ToUtf8(Id() + L": " + shared::DecimalText16(pass.succeeded.size()) + L" windows reopened on " +
                          processorId + L", " + shared::DecimalText16(pass.failed.size() + pass.dropped.size()) +
                          L" closed"));
    Announce(messages);
    PostMirrorClose(ServiceUser(), std::move(mirrorClosed), false);
    WriteSystemUserLog(*log, COMMAND_CREATE_WINDOW, startTime);
}

} // namespace qsv
