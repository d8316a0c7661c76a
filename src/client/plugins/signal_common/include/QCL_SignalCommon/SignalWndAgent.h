// The window agent of the signal plug-ins: the bridge between the signals an
// operator selected in a signal pane and the wall windows the wall canvas or
// the pane asks to open. The pane stores its selection here; every store
// tells the client core that this agent's type is the source of new wall
// windows. The client core's window operations (inherited from the default
// agent) read the selection and ask which window type and signal output
// each resource gets.
//
// Threads: the selection is written by the views (GUI thread) and read by
// the window operations on whatever thread calls them (the pane's request
// worker, the client core): a reader-writer lock makes each read a
// consistent snapshot. The client core is told after the lock is released.
#pragma once

#include <QCL_PlexaExplorerHelper/DefaultWndAgent.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>

#include <list>
#include <memory>
#include <set>
#include <shared_mutex>
#include <string>

namespace signalcommon {

class CISignalWndAgent : public CITVKWndDefaultAgent {
public:
    explicit CISignalWndAgent(TVK_RES_TYPE type = 3) : CITVKWndDefaultAgent(type) {}

    // Replaces the selection by the caller's entries (the caller's list is
    // left empty), then announces the agent's type as the wall-window source,
    // even for an empty list.
    void SetSelectedResources(std::list<std::shared_ptr<TVK_RESOURCE>> &resources);
    // Drops empty entries and the entries of these ids; an empty set does
    // nothing. The source type is not touched.
    void RemoveFromSelection(const std::set<std::wstring> &ids);
    void ClearSelection();

    // A copy of the selection (shared records, not clones).
    void GetSelectedResources(std::list<std::shared_ptr<TVK_RESOURCE>> &out) override;
    // Output 0 and the window type unchanged unless the resource is (or names
    // a cached) signal: its output kind, and BRELO windows become WT_DVP,
    // APP and APPWEB windows WT_DAP. The polling lists' agent (type 6) also
    // opens an IP camera asked for as WT_LSP as a WT_LNP window: a polled
    // camera is played by the network decoder, not the local input.
    void GetWndTypeOfResource(const TVK_RESOURCE *resource, WINDOW_TYPE *type, SIGNAL_OUTPUT *output) override;

private:
    mutable std::shared_mutex m_lock;
    std::list<std::shared_ptr<TVK_RESOURCE>> m_selection;
};

// Raises `event` sent by `sender` to every listener with the input record
// and, where the listener answers through it, `out`; the result of the bus.
int RaisePluginEvent(const GUID &event, const GUID &sender, void *in, std::int32_t inSize, void *out = nullptr);
// The same without a sender (events whose listeners are told no sender).
int RaisePluginEvent(const GUID &event, void *in, std::int32_t inSize, void *out = nullptr);

// Raises a selection event (`event`) with {0, "", copy of the list} sent by
// `sender`; listeners run during the call.
void RaiseSelectionEvent(const GUID &event, const GUID &sender,
                         const std::list<std::shared_ptr<TVK_RESOURCE>> &resources);
// RaiseSelectionEvent of EVENT_SIGNAL_SELECTION_CHANGED.
void RaiseSignalSelectionEvent(const GUID &sender, const std::list<std::shared_ptr<TVK_RESOURCE>> &resources);

} // namespace signalcommon
