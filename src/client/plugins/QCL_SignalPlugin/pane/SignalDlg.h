// CSignalDlg: the signal pane the host docks at the bottom of the main
// window: the search box with the exact-match switch on top, the signal
// view (tree 3003) under them, the search results (tree 3004) in its place
// while a search is shown, the hidden group tree (3000) kept current, and a
// one-line status strip at the bottom. It keeps the trees in step with the
// local store through two notifiers (signals, outside resource servers),
// whose queues one 0xC00 drain empties; it is the drop target of signals
// dragged onto its groups and owns the drags out of its trees; it runs the
// window requests of drops on walls.
//
// Threads: the GUI thread owns every widget. Master requests (detail
// fetches, moves, window opens and replacements, the search) run on the
// pane's request worker; their answers come back as queued calls. Messages
// from other threads arrive as posted window messages whose payload the
// event owns.
#pragma once

#include "dragdrop/SignalDragDrop.h"
#include "search/SearchEditCtrl.h"

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceNotifier.h>
#include <QCL_SoftwareUI/SUIDialog.h>

#include <QBasicTimer>

#include <map>
#include <memory>

class CSUIEdit;
class QTreeWidgetItem;
class CSUIButton;
class QLabel;

class MSG_DEVICE_ONLINE_STATUS;
class GB28181_PLATFORM_ON_OFFLINE_MSG;

namespace livevideo {
class CSdlPlayer;
class CVideoWnd;
} // namespace livevideo

namespace signalplugin {

class CSignalListCtrl;

class CSignalTreeCtrl;
class CSignalTreeCtrlVer;

// Message numbers of the pane.
enum : unsigned {
    WM_SIGNAL_START = 1124,
    WM_SIGNAL_SEARCH = 1125,
    WM_SIGNAL_STATUS = 1151,
    WM_SIGNAL_WALL_DROP = 1212,
    WM_SIGNAL_ONLINE_STATUS = 1224,
    WM_SIGNAL_PLATFORM_STATE = 1324,
    WM_SIGNAL_DROP_FORWARD = 1425,
    WM_SIGNAL_DRAG_OUT = 1426,
    WM_SIGNAL_DRAIN = 0xC00,
    WM_PANE_DOCKING_CHANGED = 11031,
};

class CSignalDlg : public CSUIDialog {
    Q_OBJECT
public:
    explicit CSignalDlg(QWidget *parent = nullptr);
    ~CSignalDlg() override;

    // Builds the controls (the dialog's initialisation); false when it cannot.
    bool Create();
    // The start message: loads the trees, registers the notifiers, takes the
    // drag format and gives the wall view the drop handler.
    void StartPane();
    // Withdraws the drop handler and the notifiers, stops the worker and
    // keeps the preview setting: before the pane is deleted.
    void Shutdown();
    bool Started() const { return m_started; }

    bool PreviewShown() const { return m_previewShown; }
    CSearchEditCtrl *SearchBox() const { return m_search; }
    CSUIButton *ExactBox() const { return m_exactBox; }
    CSignalTreeCtrlVer *SignalTree() const { return m_tree; }
    CSignalTreeCtrlVer *SearchTree() const { return m_searchTree; }
    // The signal list (hidden in the present layout; it still follows the
    // notices and the online status).
    CSignalListCtrl *SignalList() const { return m_list; }
    // An online-status message (any thread): copied and posted as 1224.
    void PostOnlineStatus(const MSG_DEVICE_ONLINE_STATUS &message);
    // A GB28181 platform went on or off line (any thread): its id and flag
    // are copied and posted as 1324, which marks the platform's item of the
    // group tree. A null message is posted too and answered with -1.
    void PostPlatformState(const GB28181_PLATFORM_ON_OFFLINE_MSG *message);
    CSignalTreeCtrl *GroupTree() const { return m_groupTree; }
    pluginkit::CITVKNotifier *SignalNotifier() const { return m_signalNotifier.get(); }
    pluginkit::RequestWorker &Worker() { return *m_worker; }
    // The signal last selected or last modified.
    const std::shared_ptr<SIGNAL_RESOURCE> &CurrentSignal() const { return m_current; }
    int Drains() const { return m_drains; }
    // The status strip's text (1151).
    const std::wstring &StatusText() const { return m_status; }
    int Searches() const { return m_searches; }
    bool FirstSizePending() const { return m_firstSizePending; }
    bool FirstSizeTimerActive() const { return m_timer1.isActive(); }

    // The local store replaced this signal: its record is fetched on the
    // worker and becomes the current signal unless a newer change came.
    void OnSignalModified(const std::wstring &id);
    // A drop on a wall (any thread): copied and posted as message 1212.
    void PostWallDrop(ResourceVector dropped, std::unique_ptr<signalcommon::WALL_DROP_RECORD> record);
    // EVENT_WALL_DROP_FORWARD on the GUI thread: opens the cached "DIST"
    // signal at the record's place (nothing when there is none).
    void OnWallDropForward(const DISPALYWALLDROPINFO *info);
    // Applies every queued change record (message 0xC00).
    void DrainNotifiers();
    // The search of the box's text (message 1125).
    void Search();
    // Drops of signals onto a group of tree 3003 (point in pane coordinates).
    void DropSignalsOnGroup(const ResourceVector &dragged, const QPoint &point);
    // The drag of a tree's selection (the tree's begin-drag).
    void BeginDragFromTree(CSignalTreeCtrlVer *tree, QTreeWidgetItem *pressed);
    // The effect a drag of these resources gets at a point of the pane.
    Qt::DropAction DragEffectAt(const CResourceDragData *payload, const QPoint &point);
    void Layout();

    // ---- The preview panel (preview/SignalPreview.cpp) ----------------------------------------
    // Message 1424: shows or hides the panel, then announces its state.
    void OnPreviewToggle(bool show);
    // A selection in tree 3003 or 3004: the item's group path as status
    // text and, for a signal, its preview. The record is fetched on the
    // worker (the master's answer for cameras, which carries the stream's
    // credentials when the user may have them); an answer for an item no
    // longer selected is dropped.
    void OnSignalItemSelected(CSignalTreeCtrlVer *tree, QTreeWidgetItem *item);
    // The direct-stream switch 3054 was clicked.
    void OnDirectStreamClicked();
    // Asks the wall view to fill the video box: by signal id ("NULL" ends
    // the echo) or, with `url`, by a stream the pane's new player plays
    // (nothing while the panel is hidden).
    void RequestSignalPreview(const std::wstring &value, bool url);
    // Tells the wall view whether the panel is shown; hiding it stops the player.
    void AnnouncePreviewVisible();
    void ToggleLargePreview();
    bool LargePreview() const { return m_largePreview; }
    bool DirectStream() const { return m_directStream; }
    QWidget *PreviewTitle() const { return m_previewTitle; }
    livevideo::CVideoWnd *VideoBox() const { return m_videoBox; }
    CSUIButton *DirectStreamBox() const { return m_directBox; }
    QWidget *PreviewFiller() const { return m_filler; }
    QLabel *PreviewStatusLine() const { return m_statusLine; }
    const std::shared_ptr<livevideo::CSdlPlayer> &Player() const { return m_player; }
    // Selections whose record arrived and was previewed (tests).
    int Previews() const { return m_previews; }

protected:
    bool OnInitDialog() override;
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void reject() override {} // Escape never ends the pane

private:
    void OnWallDrop(ResourceVector dropped, std::unique_ptr<signalcommon::WALL_DROP_RECORD> record);
    void ShowSearchResults(const std::list<std::shared_ptr<SEARCH_RESOURCE>> &found);
    void ShowSignalTree();
    void ApplyRecord(const pluginkit::CITVKNotifier::EventRecord &record);
    void DrawStatus(std::uintptr_t w, std::intptr_t n);
    void OnPlatformState(const std::wstring &platformId, bool online);
    int Message(const std::wstring &text, const std::wstring &caption, unsigned type);
    bool IsOverSignalTree(const QPoint &point) const;
    void RaiseDropHandler(bool give);
    void CreatePreviewControls();
    void PlacePreview(int &bottom, int &left);
    void UpdatePreviewFiller();
    void StopPlayer();
    void PreviewCurrentSignal();
    bool eventFilter(QObject *watched, QEvent *event) override;

    CSearchEditCtrl *m_search = nullptr;
    CSUIButton *m_exactBox = nullptr;
    CSignalTreeCtrlVer *m_tree = nullptr;
    CSignalTreeCtrlVer *m_searchTree = nullptr;
    CSignalListCtrl *m_list = nullptr;
    CSignalTreeCtrl *m_groupTree = nullptr;
    QWidget *m_separator = nullptr;
    std::unique_ptr<pluginkit::CITVKNotifier> m_signalNotifier;
    std::unique_ptr<pluginkit::CITVKNotifier> m_serverNotifier;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    std::shared_ptr<SIGNAL_RESOURCE> m_current;
    std::map<std::wstring, std::uint64_t> m_modifications; // id -> newest change
    std::uint64_t m_modificationCount = 0;
    QBasicTimer m_timer1, m_timer2;
    QTreeWidgetItem *m_draggedItem = nullptr;
    QTreeWidgetItem *m_searchRoot = nullptr;
    QRect m_exactRect;
    std::wstring m_status;
    std::uint32_t m_statusColour = 0;
    bool m_exact = false;
    bool m_previewShown = false;
    bool m_initialised = false;
    bool m_firstSizePending = true;
    bool m_started = false;
    bool m_dropHandlerGiven = false;
    int m_drains = 0;
    int m_searches = 0;

    // The preview panel.
    QWidget *m_previewTitle = nullptr, *m_filler = nullptr;
    QLabel *m_statusLine = nullptr;
    livevideo::CVideoWnd *m_videoBox = nullptr;
    CSUIButton *m_directBox = nullptr;
    std::shared_ptr<livevideo::CSdlPlayer> m_player;
    std::wstring m_lastSelectedId;
    std::uint64_t m_selection = 0; // the newest selection; older answers are dropped
    bool m_largePreview = false, m_directStream = false;
    int m_previews = 0;
};

} // namespace signalplugin
