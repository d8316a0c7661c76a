// The signal plug-in's module: its texts and descriptor, start and stop, the
// pane's creation when the main window exists, the event listener, the two
// tool-bar buttons, the status text, the plug-in-wide notifier of modified
// signals, the resource manager with the window agent, and two helpers the
// trees call (the property dialogs and the copy state of a selection).
//
// Threads: exports and tool-bar callbacks run on the GUI thread. The event
// listener runs on the raiser's thread: what reaches the pane from another
// thread is copied and posted. The notifier runs on the local store's
// pushed-message thread and only posts the id.
#pragma once

#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/PluginManager.h>
#include <QCL_PlexaProtocolHelper/RequestRecords.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_SignalCommon/SignalWndAgent.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <vector>
#include <span>
#include <string>

#include <QObject>
#include <QRect>
#include <QString>

namespace pluginkit {
class RequestWorker;
}
class QTimer;
class QWidget;

namespace signalplugin {

inline constexpr GUID kSignalPluginGuid = {0xE4274356, 0x8E7A, 0x40BC, {0x8B, 0x97, 0x4C, 0x95, 0x4E, 0x59, 0x4E, 0xFE}};
inline constexpr const wchar_t *kModuleName = L"QCL_SignalPlugin";
inline constexpr std::int32_t kPaneButton = 2025, kPreviewButton = 2026;
inline constexpr std::uint32_t kStatusColour = 0x00C67200;
// Ids of resources of an outside video platform and of a joined system.
inline constexpr const wchar_t *kOutsidePrefix = L"ZORQ.", *kOutsideHostPrefix = L"ZORQ.HostIp.",
                               *kJoinedPrefix = L"INTERTVK.", *kJoinedHostPrefix = L"INTERTVK.HostIp.";
bool BeginsWith(const std::wstring &text, const wchar_t *prefix);

class CSignalDlg;
class CSignalGroupDlg;
class CDlgChnlProp;
class CDlgLoginZorq;

// The plug-in's resource manager: the signal factory and the window agent.
class CSignalViewMgr : public pluginkit::CVPluginResourceMgrBase {
public:
    CSignalViewMgr();
    signalcommon::CISignalWndAgent &Agent() { return m_agent; }

private:
    signalcommon::CISignalWndAgent m_agent;
};
CSignalViewMgr &ViewMgr();

// ---- Texts and descriptor -------------------------------------------------------
void EnsureTexts();
const std::wstring &Text(const wchar_t *key);
// A language text, or the fallback when the table has none.
QString TextOr(const wchar_t *key, const wchar_t *fallback);

// The dialogs' templates: a control's place in dialog units, and its
// rectangle in pixels (empty for an id the table does not list).
struct CtrlPlace {
    int id, x, y, w, h;
};
QRect PlaceOf(std::span<const CtrlPlace> places, int id);
// Gives a control its id (also as its object name) and its place.
void PlaceCtrl(QWidget *control, int id, std::span<const CtrlPlace> places);
QRect ToPixels(const CtrlPlace &place);
// The text without leading and trailing white space.
std::wstring Trimmed(const std::wstring &text);
PLUGIN_DATA *Descriptor();
void SetLangFolderForTest(const std::wstring &folder);
// A control's place given in dialog units.
QRect DialogUnitsRect(int x, int y, int w, int h);

// ---- Life cycle ------------------------------------------------------------------
std::int32_t Start(const EXPLORER_HOST_INFO *host);
std::int32_t Stop();
// Creates the pane, hands it to the host with its buttons and starts it;
// 1, or 0 when there is no pane. A second call keeps the pane it made.
std::int32_t OnMainWndCreate();
std::int32_t OnMainWndDestroy();
bool Started();
// The pane, or null before the main window exists and after it went.
CSignalDlg *Pane();
// How many times a pane was destroyed (tests).
int PaneDestructions();

// The drag format of the plug-in's drags: until the pane starts the format
// registered under the name of earlier versions, then the explorer helper's
// format of the plug-in's GUID.
std::uint32_t DragFormat();
void SetDragFormat(std::uint32_t format);

void OnPluginEvent(MONITOR_EVENT *event, void *context);
// The host program's folder (with its separator), where the skin lies.
std::wstring HostFolder();
// Tests run outside the runtime folder: the folder HostFolder gives (with
// its separator; empty: the host program's again).
void SetHostFolderForTest(const std::wstring &folder);

// ---- Tool bar --------------------------------------------------------------------
void AddToolbarButton();
void AddEchoToolbarButton();
std::int32_t OnToolbarButtonClick(std::int32_t commandId, std::int32_t *state, std::int32_t clickParam);
std::int32_t GetToolbarButtonState(std::int32_t commandId, std::int32_t *state);

// ---- Helpers of the views ---------------------------------------------------------
void ShowStatusText(const std::wstring &text, const std::wstring &detail);
// The group dialog (mode 0 view, 1 add, 2 modify), modal. A test's opener
// takes its place (it gets the dialog before it runs).
void ShowSignalGroupDialog(int mode, const std::wstring &parentId, const std::wstring &groupId, QWidget *owner);
void ReplaceGroupDialogOpener(std::function<void(CSignalGroupDlg &)> opener);
// The outside resource server dialog (mode 0 view, 1 add into the group,
// 2 modify), modal. A test's opener takes its place.
void ShowServerDialog(int mode, const std::wstring &serverId, const std::wstring &groupId, QWidget *owner);
void ReplaceServerDialogOpener(std::function<void(CDlgLoginZorq &)> opener);
// Runs the property dialog of a signal (mode 0 view, 1 add, 2 modify) in
// an ordinary group; a channel of an outside platform opens the channel
// dialog, which shows its values for viewing only. Returns whether a dialog
// opens.
bool ShowSignalPropertyDialog(int mode, const std::wstring &signalId, const std::wstring &groupId, QWidget *parent);
// A test's opener of the channel dialog (true: it ran it).
void ReplaceChannelDialogOpener(std::function<bool(CDlgChnlProp &)> opener);

// The copy state of a selection in a group (asks the master, 3000 ms: call
// it on a worker). A: set when a selected resource has copies, to whether
// none is missing; B and C: no resource is from a joined system and none has
// a copy in this group.
struct CopyState {
    bool a = true, b = true, c = true; // what the caller offers before the answer
};
void QuerySignalCopyState(const std::wstring &groupId, const std::list<std::shared_ptr<TVK_RESOURCE>> &selection,
                          CopyState &state);

// The answers the operator gives: message boxes (the skinned box unless a
// test answers), and the result window of failed resource requests, which
// lists the failed resources of every failing request of one command.
int AskOrTell(QWidget *owner, const std::wstring &text, const std::wstring &caption, unsigned type);
using MessageHook = std::function<int(const std::wstring &text, const std::wstring &caption)>;
void ReplaceMessageBoxes(MessageHook hook);
// The modes that show signals about to be deleted: a window of the mode (or
// of one of its slave modes) whose signal path starts at one of the signals.
// Read from the local store (the list of modes, then each mode's windows,
// which may ask the master): call it on a worker. The list's and the
// details' requests take 3000 ms each; the look-ups of the modes the
// details left out begin only before `deadline`. The caller's wait is the
// bound of the whole read (DeleteQuestion).
// read false: the modes could not be read, `status` being the failed list's
// status, or (0) `unreadMode` naming the mode whose windows were not
// answered (`unreadStatus` the master's reason, 0 when the store had none),
// or (both empty) `boundMs` the bound within which the read was not in; the
// question then says so and names no mode, never "no mode".
struct ModesShowing {
    bool read = false;
    std::uint64_t status = 0;
    std::wstring unreadMode;
    std::uint64_t unreadStatus = 0;
    int boundMs = 0;
    std::vector<std::wstring> names; // in the store's order of modes
};
inline constexpr int kModesReadBoundMs = 8000;
ModesShowing FindModesShowingSignals(const std::vector<std::wstring> &signalIds,
                                     std::chrono::steady_clock::time_point deadline);
ModesShowing FindModesShowingSignals(const std::vector<std::wstring> &signalIds);

// The delete question of a pane (the signal list, the signal tree): the
// modes showing the signals are read on a worker of its own, and the
// question is asked once the read is in or once the bound has passed,
// whichever comes first; a read still running then ends by itself (it
// begins no look-up past the bound) and its answer is dropped. One question
// per delete: a delete asked for while one is pending does nothing. The
// wait cursor shows until the question is asked. GUI thread.
class DeleteQuestion : public QObject {
public:
    explicit DeleteQuestion(QObject *parent, std::chrono::milliseconds bound = std::chrono::milliseconds(kModesReadBoundMs));
    ~DeleteQuestion() override;
    // Reads the modes showing the signals, then calls `ask` with them (on
    // this thread). False, and nothing done, while one is pending.
    bool Start(std::vector<std::wstring> signalIds, std::function<void(const ModesShowing &)> ask);
    // From the start until `ask` has returned.
    bool Pending() const { return m_pending; }
    // A read is queued or running (one whose question came at the bound may
    // still be).
    bool Reading() const;
    std::chrono::milliseconds Bound() const { return m_bound; }

private:
    void Finish(std::uint64_t ticket, const ModesShowing &modes);

    std::chrono::milliseconds m_bound;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    QTimer *m_timer = nullptr;
    std::function<void(const ModesShowing &)> m_ask;
    std::uint64_t m_ticket = 0;
    bool m_pending = false, m_waiting = false;
};

// Asks whether to delete the named signals, the caption and text naming them
// (at most ten names, "..." after), says what the master does (a signal
// deleted from its own group goes with its copies; a mode keeps the windows
// of a deleted signal and refuses them when executed) and names the modes
// showing them (at most ten, then "and N more"), says that no mode shows
// them, or that the modes could not be read and why. Returns the box's answer.
int AskDeleteSignals(QWidget *owner, const std::vector<std::wstring> &names, const ModesShowing &modes);

class ResourceErrors {
public:
    // Notes a request's result; a failure's resources are fetched (3000 ms:
    // call it on a worker).
    void Add(std::uint64_t result, const std::wstring &errorId);
    int Failures() const { return m_failures; }
    // Shows the window when a request failed (GUI thread).
    void Show() const;

private:
    std::uint64_t m_last = 0;
    int m_failures = 0;
    std::list<RESOURCE_ERROR_INFO> m_list;
};
// A dialog's save on its worker: the add (mode 1, into groupId) or the
// modify of the records of one type, with the error details of a refusal;
// `done` gets them on the GUI thread. False when nothing could be posted.
bool PostResourceSave(pluginkit::RequestWorker &worker, int mode, int type, const std::wstring &groupId,
                      std::list<std::shared_ptr<TVK_RESOURCE>> records,
                      std::function<void(std::shared_ptr<ResourceErrors>)> done);
// Removes signals from groups, one request per group (the ids of an empty
// group are removed everywhere); 3000 ms each: call it on a worker.
std::shared_ptr<ResourceErrors> RemoveSignalsFromGroups(const std::map<std::wstring, std::list<std::wstring>> &byGroup);
// Copies signals into groups (one request, 3000 ms: call it on a worker).
std::shared_ptr<ResourceErrors> CopySignalsToGroups(const std::list<std::wstring> &groups,
                                                    const std::list<std::shared_ptr<TVK_RESOURCE>> &resources);
// The KVM-box devices the master finds for a signal (5000 ms: call it on a
// worker): the master's result and, when it succeeded, how many it found.
// Telling shows the count, or why the refresh failed (GUI thread).
struct KvmRefresh {
    std::uint64_t result = 0;
    int count = 0;
};
KvmRefresh RefreshKvmDevices(const std::wstring &signalId);
void TellKvmRefresh(QWidget *owner, const KvmRefresh &refresh);

using ResourceErrorHook = std::function<void(std::uint64_t result, const std::list<RESOURCE_ERROR_INFO> &, int failures)>;
void ReplaceResourceErrorWindow(ResourceErrorHook hook);

} // namespace signalplugin
