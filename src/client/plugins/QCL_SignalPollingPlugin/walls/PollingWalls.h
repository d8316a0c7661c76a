// Polling lists leaving the pane and arriving on walls.
//
// BeginPollingDrag runs the drag of the selected polling lists under the
// plug-in's format. The wall view calls PollingWallDropCallback when such a
// drag is dropped on a wall: it copies the dragged lists and the drop
// record and hands them to the pane, which later runs one of the two
// requests below on its worker: OpenPollingWindows on free wall space (one
// cycling window per list), ApplyPollingToWindow on a window (polling
// started, or stopped when the window already polls; with Ctrl the
// window's source replaced by the list's first signal).
//
// Threads: the drag and the callback on the GUI thread; the requests and
// the parameter builders on the pane's worker (they read the local store).
#pragma once

#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_SignalCommon/WallDrop.h>

#include <QPixmap>

#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace pollplugin {

using ResourceVector = std::vector<std::shared_ptr<TVK_RESOURCE>>;

// False (no drag) for an empty list.
bool BeginPollingDrag(QWidget *source, ResourceVector dragged, const QPixmap &image);

// The wall view's drop handler (registered under the plug-in's format):
// only the payload class of this process in the plug-in's format is taken.
void PollingWallDropCallback(std::uint32_t format, const QMimeData *data, DISPALYWALLDROPINFO *info);

// The detailed records of the dragged lists still in the store, in order.
std::vector<std::shared_ptr<const SIGNALPOLL_RESOURCE>> FindDraggedPollings(const ResourceVector &dragged);

// The polling request of a drop on a window: one entry for the window; when
// the window already polls, the stop flag alone; else one polling info per
// list: the window's current signal, the list's default interval as text
// and the list's id. None when no list was found.
std::optional<SET_WND_POLLING_PARAM>
BuildPollingParam(const signalcommon::WALL_DROP_RECORD &record,
                  const std::vector<std::shared_ptr<const SIGNALPOLL_RESOURCE>> &lists);
// The replacement of a drop with Ctrl: the window's source becomes each
// list's first signal (a list without items adds no source and no polling
// info). None when no list was found.
std::optional<REPLACED_WND_PARAM>
BuildPollingReplace(const signalcommon::WALL_DROP_RECORD &record,
                    const std::vector<std::shared_ptr<const SIGNALPOLL_RESOURCE>> &lists);

using signalcommon::WindowRequestResult;
// One window per dropped list at `rect`, through the plug-in's agent.
WindowRequestResult OpenPollingWindows(const signalcommon::WALL_DROP_RECORD &record, const TVK_RECT &rect,
                                       const ResourceVector &dropped, std::int32_t windowType);
// The polling (or, with `ctrl`, the replacement) request of a drop on the
// record's window; nothing is sent when no dropped list is in the store.
WindowRequestResult ApplyPollingToWindow(const signalcommon::WALL_DROP_RECORD &record, const ResourceVector &dropped,
                                         bool ctrl);

} // namespace pollplugin
