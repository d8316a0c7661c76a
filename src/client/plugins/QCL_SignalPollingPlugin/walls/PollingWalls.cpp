// Polling lists on walls (see PollingWalls.h).
#include "walls/PollingWalls.h"

#include "PollingPlugin.h"
#include "pane/SignalPollingDlg.h"
#include "pane/PollingModule.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_SignalCommon/SignalDrag.h>

namespace pollplugin {

// ---- Drag out -------------------------------------------------------------------------------

bool BeginPollingDrag(QWidget *source, ResourceVector dragged, const QPixmap &image)
{
    // Checked before the vector is moved away below. False means no drag was run.
    if (dragged.empty())
        return false;
    signalcommon::RunSignalDrag(source, signalcommon::MakeSignalDragData(DragFormat(), kPollingType, std::move(dragged)),
                                image);
    // True says only that a drag was run. Whether a target accepted the drop is not passed on.
    return true;
}

// ---- The wall view's callback ----------------------------------------------------------------

void PollingWallDropCallback(std::uint32_t format, const QMimeData *data, DISPALYWALLDROPINFO *info)
{
    CSignalPollingDlg *pane = CSignalPollingModule::Instance().Pane();
    const CResourceDragData *payload = CResourceDragData::FromMime(data, format);
    // The payload's own format is compared as well as the one passed in, so a call made for
    // another plug-in's format ends here without a request.
    if (!pane || !info || !payload || !payload->Resources() || payload->Format() != DragFormat())
        return;
    auto record = signalcommon::WALL_DROP_RECORD::FromDropInfo(info);
    if (!record)
        return;
    // The pane gets its own vector and the drop record, not the mime data or `info`, so what is
    // posted does not depend on the caller's drag objects.
    pane->PostWallDrop(ResourceVector(payload->Resources()->begin(), payload->Resources()->end()), std::move(record));
}

// ---- Requests ---------------------------------------------------------------------------------

std::vector<std::shared_ptr<const SIGNALPOLL_RESOURCE>> FindDraggedPollings(const ResourceVector &dragged)
{
    // The result keeps the drag order but can be shorter than the input, even empty: null entries
    // and lists no longer found locally are skipped.
    std::vector<std::shared_ptr<const SIGNALPOLL_RESOURCE>> out;
    for (const auto &r : dragged) {
        if (!r)
            continue;
        std::shared_ptr<TVK_RESOURCE> detail;
        // The detail lookup is used because BuildPollingReplace reads the list's items.
        if (!FindLocalResourceDetailByID(kPollingType, r->oid, detail))
            continue;
        if (auto polling = std::dynamic_pointer_cast<const SIGNALPOLL_RESOURCE>(detail))
            out.push_back(std::move(polling));
    }
    return out;
}

std::optional<SET_WND_POLLING_PARAM>
BuildPollingParam(const signalcommon::WALL_DROP_RECORD &record,
                  const std::vector<std::shared_ptr<const SIGNALPOLL_RESOURCE>> &lists)
{
    // This comes before the stop case, so even stopping needs one dragged list that was found.
    if (lists.empty())
        return std::nullopt;
    SET_WND_POLLING_PARAM param;
    param.handle = static_cast<std::int32_t>(record.window.handle);
    // The dropped list is not compared with the one being polled: dropping Q on a window that
    // polls P stops P and does not switch to Q.
    if (!record.window.pollingWndInfo.empty()) {
        // A drop on a polling window stops it. The stop carries no polling
        // info: the master starts polling again with whatever info a stop
        // entry carries.
        param.pollingStop = true;
        return param;
    }
    for (const auto &list : lists) {
        WND_POLLING_INFO info;
        info.polingID = list->oid;
        // The source of the window's first path node at the time of the drop, the same for each
        // list. It stays empty for a window without a path.
        if (!record.window.spathroad.empty())
            info.polling_preID = record.window.spathroad.front().src.oid;
        // Sent as decimal text: an interval of 3 becomes "3".
        info.polling_defaultTime = std::to_wstring(list->interval);
        param.pollingWndInfo.push_back(std::move(info));
    }
    return param;
}

std::optional<REPLACED_WND_PARAM>
BuildPollingReplace(const signalcommon::WALL_DROP_RECORD &record,
                    const std::vector<std::shared_ptr<const SIGNALPOLL_RESOURCE>> &lists)
{
    if (lists.empty())
        return std::nullopt;
    REPLACED_WND_PARAM param;
    param.handle = static_cast<std::int32_t>(record.window.handle);
    param.type = record.windowType;
    param.replacedid = record.zone;
    for (const auto &list : lists) {
        // Skipping before either push keeps sources and polling entries paired by position. P with
        // two signals and an empty Q give one of each.
        if (list->items.empty())
            continue; // nothing to show: no source, no polling
        WND_SPATH_NODE node;
        // Only the first signal becomes the source: with items A, B the window is given A, and the
        // list's id goes into the matching polling entry.
        node.src.oid = list->items.front().signalId;
        node.src.type = 3; // RT_SIGNAL
        param.spathroad.push_back(std::move(node));
        WND_POLLING_INFO info;
        info.polingID = list->oid;
        param.pollingWndInfo.push_back(std::move(info));
    }
    return param;
}

WindowRequestResult OpenPollingWindows(const signalcommon::WALL_DROP_RECORD &record, const TVK_RECT &rect,
                                       const ResourceVector &dropped, std::int32_t windowType)
{
    // The dropped lists themselves are passed on as the sources, so their details are not looked
    // up here.
    return signalcommon::OpenWindowsThroughAgent(ViewMgr().Agent(), record, rect, dropped, windowType);
}

WindowRequestResult ApplyPollingToWindow(const signalcommon::WALL_DROP_RECORD &record, const ResourceVector &dropped,
                                         bool ctrl)
{
    WindowRequestResult out;
    const auto lists = FindDraggedPollings(dropped);
    signalcommon::CISignalWndAgent &agent = ViewMgr().Agent();
    std::list<WndOpResult> results;
    // Ctrl replaces the window's source whether or not it is polling. Without Ctrl, the window's
    // polling state decides between start and stop.
    if (ctrl) {
        auto param = BuildPollingReplace(record, lists);
        if (!param)
            return out;
        out.result = agent.ReplaceMultiWallWnd(record.wall.oid, {*param}, results, out.errorId);
    } else {
        auto param = BuildPollingParam(record, lists);
        if (!param)
            return out;
        out.result = agent.SetWndPolling(record.wall.oid, {*param}, results, out.errorId);
    }
    // Set once the agent has been called, even if the call failed. The early returns above leave
    // it untouched, which lets a caller tell "nothing to send" from a failed request.
    out.sent = true;
    // The error id filled in by the agent call is used to fetch details only after a failure.
    if (out.Failed())
        out.errors = signalcommon::FetchWndRequestErrors(out.errorId);
    return out;
}

} // namespace pollplugin
