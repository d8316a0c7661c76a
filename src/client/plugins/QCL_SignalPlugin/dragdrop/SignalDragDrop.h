// Signals leaving the pane and arriving on groups and walls.
//
// BeginSignalDrag runs the drag of the selected signals (never of a group).
// MoveResourcesIntoGroup decides which dragged resources may move into a
// group and asks the master; FindParentGroupOf and CollectDraggedUnder
// search the store's groups for it, entering each group once (master data
// with a group inside itself ends the search). The wall side: the drop
// handler the pane gives the wall view copies what it needs and posts it to
// the pane; OpenSignalWindows and ReplaceWindowSignals are the requests the
// pane then runs on its worker.
//
// Threads: BeginSignalDrag on the GUI thread. Everything that asks the
// master or the store (the move, the searches, the window requests) on the
// pane's request worker; its outcome is shown on the GUI thread.
#pragma once

#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_SignalCommon/WallDrop.h>

#include "module/SignalModule.h"

#include <QPixmap>

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QWidget;

namespace pluginkit {
class CVPluginResourceMgrBase;
}

namespace signalplugin {

using ResourceVector = std::vector<std::shared_ptr<TVK_RESOURCE>>;

inline constexpr int kMaxGroupMembers = 1000;

// False (no drag) for an empty list or one holding a group.
bool BeginSignalDrag(QWidget *source, ResourceVector dragged, const QPixmap &image);

// What a move into a group came to: refused with a message (nothing sent),
// nothing movable (the plug-in's string 7036), or sent (with the failing
// request's result and error id when one failed; later types not sent).
struct MoveOutcome {
    bool refused = false;
    std::wstring message;
    bool nothingMovable = false;
    std::vector<std::int32_t> sentTypes;
    std::uint64_t failure = 0;
    ResourceErrors errors; // the failed request's resources
};
MoveOutcome MoveResourcesIntoGroup(const ResourceVector &dragged, const std::shared_ptr<TVK_RESOURCE> &target,
                                   const pluginkit::CVPluginResourceMgrBase &manager);

bool FindParentGroupOf(std::wstring &out, const pluginkit::CVPluginResourceMgrBase &manager, const std::wstring &start,
                       const std::wstring &id);
void CollectDraggedUnder(const pluginkit::CVPluginResourceMgrBase &manager, const std::wstring &group, int type,
                         const ResourceVector &dragged, ResourceVector &out);

// The wall view's drop handler (registered under the plug-in's format).
void SignalWallDropCallback(std::uint32_t format, const QMimeData *data, DISPALYWALLDROPINFO *info);

using signalcommon::WindowRequestResult;
// One window per signal at the record's rectangle through the agent (the
// signals become its selection); nothing for window type 0 or no signals.
WindowRequestResult OpenSignalWindows(const signalcommon::WALL_DROP_RECORD &record, const TVK_RECT &rect,
                                      const ResourceVector &dropped, std::int32_t windowType);
// The replacement of the record's window's signal: with a zone only the
// first signal is used.
std::list<REPLACED_WND_PARAM> BuildReplaceParams(const signalcommon::WALL_DROP_RECORD &record,
                                                 const ResourceVector &dropped);
WindowRequestResult ReplaceWindowSignals(const signalcommon::WALL_DROP_RECORD &record, const ResourceVector &dropped);

// Whether the model (after its last '@', without one leading '$') is "DIST".
bool IsDistModel(const std::wstring &model);

} // namespace signalplugin
