// The drag of signals (or polling lists) out of a signal plug-in's view: a
// QDrag carrying the shared drag payload (the resource type and the shared
// list of dragged records) under the plug-in's drag format. The cursors say
// where a drop is possible: the drag image with an arrow for copy and move,
// the refusing cursor alone where nothing may be dropped.
//
// The list is owned jointly by the payload and whoever copied it, so a drop
// handler that keeps records never reads freed memory. GUI thread.
#pragma once

#include <QCL_PlexaExplorerHelper/DragPayload.h>

#include <QPixmap>

#include <functional>
#include <memory>
#include <vector>

class QDrag;
class QWidget;

namespace signalcommon {

// The signal plug-in's GUID, the key of its drags' format
// (GetDragDropFormatFromHelper): the polling dialog takes those drags.
inline constexpr GUID kSignalDragKey = {0xE4274356, 0x8E7A, 0x40BC, {0x8B, 0x97, 0x4C, 0x95, 0x4E, 0x59, 0x4E, 0xFE}};

// The payload of a drag of `resources` under `format`.
std::unique_ptr<CResourceDragData> MakeSignalDragData(std::uint32_t format, std::int32_t resourceType,
                                                      std::vector<std::shared_ptr<TVK_RESOURCE>> resources);

// The cursor of an accepting place: the drag image with the arrow at its
// hot spot (the arrow alone without an image).
QPixmap AcceptingDragCursor(const QPixmap &image);
// The refusing cursor's picture.
QPixmap RefusingDragCursor();

// Runs the drag from `source` (copy or move) until the drop or the cancel.
// Tests replace the runner; it gets the prepared QDrag and answers the action.
using DragRunner = std::function<Qt::DropAction(QDrag &)>;
Qt::DropAction RunSignalDrag(QWidget *source, std::unique_ptr<CResourceDragData> data, const QPixmap &image);
void ReplaceDragRunner(DragRunner runner);

} // namespace signalcommon
