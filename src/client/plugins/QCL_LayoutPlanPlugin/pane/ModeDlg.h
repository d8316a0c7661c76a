// The mode pane: the docked window of the layout plug-in, its only control
// the mode tree. Its context menu views, adds, modifies, deletes, executes,
// previews and closes modes, adds groups, re-sorts, refreshes, copies ids and
// asks the wall manager to pre-edit modes; a double click executes. Modes
// dragged inside the tree move to the group dropped on; dropped on a wall of
// the wall view, the first one is applied there (the wall view calls the
// pane's wall-drop handler, registered for the mode drag format, which only
// copies the drop and posts 0xF66 to the pane).
//
// Threads: GUI thread only, except the wall-drop handler's copy. Every
// master request runs on the pane's request worker, questions asked first;
// its answer shows the per-resource result window on failure. The mode
// execution box is modal (ModeExecuteDlg.h).
#pragma once

#include "pane/ModeTreeCtrl.h"

#include <QCL_PluginKit/ResourcePane.h>

#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaProtocolHelper/RequestRecords.h>

#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CIResourceNotifier;
class CSUIMenu;
class QMimeData;

namespace pluginkit {
class RequestWorker;
class CVPluginResourceMgr;
} // namespace pluginkit

namespace modeplugin {

// Menu 6007's commands.
enum ModeCommand : unsigned {
    kCmdSortByNameUp = 32786,
    kCmdSortByNameDown = 32787,
    kCmdSortByType = 32788,
    kCmdModePreview = 32793,
    kCmdView = 32800,
    kCmdRefresh = 32802,
    kCmdExecute = 32803,
    kCmdAddGroup = 32804,
    kCmdAddMode = 32805,
    kCmdModify = 32806,
    kCmdDelete = 32807,
    kCmdCopyId = 32810,
    kCmdCloseMode = 32811,
    kCmdPreEdit = 32813,
};
inline constexpr unsigned kMsgWallDrop = 0xF66, kMsgSaveModeRequest = 0x8481;
// The mode drag's clipboard format name.
inline constexpr wchar_t kModeDragFormatName[] = L"{af989770-88b8-8a83-2f80-fc3f81432f34}";

// The plug-in's mode manager (modes, the change notifier); lives with the module.
pluginkit::CVPluginResourceMgr &ModeViewMgr();
// The registered number of the mode drag format.
std::uint32_t ModeDragFormat();

class CModeDlg : public pluginkit::CResourcePaneBase {
    Q_OBJECT
public:
    explicit CModeDlg(QWidget *parent = nullptr);
    ~CModeDlg() override;

    // The pane that exists, or null (the wall-drop handler's target).
    static CModeDlg *Current();

    CModeTreeCtrl *Tree() const { return m_tree; }

    // ---- Menu -------------------------------------------------------------------------------------
    // The context menu for a point of the tree's viewport (nullopt point: a
    // keyboard menu), its items enabled, greyed and checked; null when the
    // logged-in user is not in the local store.
    std::unique_ptr<CSUIMenu> BuildContextMenu(std::optional<QPoint> viewportPoint);
    // Builds and tracks the menu; the chosen command runs.
    void ShowContextMenu(std::optional<QPoint> viewportPoint) override;
    void OnCommand(unsigned command);

    // ---- Commands ---------------------------------------------------------------------------------
    // Applies a mode through the execution box (on `newWallId` when given).
    void Execute(const std::shared_ptr<TVK_RESOURCE> &mode, const std::wstring &newWallId = L"");
    void ExecuteSelected();
    void CloseSelectedMode();
    // A group is renamed; a mode opens the editor.
    void ModifySelected();
    void PreEdit();
    // Opens the wall-mode preview of a mode (kind 1 layout only, 2 live),
    // replacing the one open; nothing for a group or the root.
    void OpenModePreview(const std::shared_ptr<TVK_RESOURCE> &mode, int kind);
    // The preview window open, or null.
    static class CWallModeDlg *CurrentPreview();

    // ---- Drag and drop ----------------------------------------------------------------------------
    // The drag data of the selection: null when it holds a group, the root
    // or nothing.
    std::unique_ptr<CResourceDragData> MakeDragData() const;
    // The wall view's handler for the mode format: copies the first dropped
    // mode and the wall and posts 0xF66 to the pane.
    static void OnWallDrop(std::uint32_t format, const QMimeData *data, DISPALYWALLDROPINFO *info);

    // ---- Hot-key labels ---------------------------------------------------------------------------
    // Every item its name again, then each bound mode "name(key)", each mode
    // of a deleted wall "... (deleted wall)".
    void RelabelHotKeys();
    // The store's walls changed (the deleted wall's id, else empty): the
    // modes of deleted walls are labelled again. The wall watch posts it.
    void OnWallsChanged(const std::wstring &deletedWallId);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void Init();
    void Shutdown();
    void RegisterWallDrop(bool on);
    void StartDrag();
    void OnSaveModeRequest(const SAVE_MODE_REQUEST *request);

    CModeTreeCtrl *m_tree = nullptr;
    bool m_wallDropRegistered = false;
    // The store's wall changes, posted to the pane (registered while it lives).
    std::unique_ptr<CIResourceNotifier> m_wallWatch;
};

// What 0xF66 carries: copies of the dropped modes and the target wall's id,
// owned by the event.
class CWallDropEvent : public ui::WindowMessageEvent {
public:
    CWallDropEvent(std::vector<std::shared_ptr<TVK_RESOURCE>> modes, std::wstring wallId)
        : ui::WindowMessageEvent(kMsgWallDrop, 0, 0), modes(std::move(modes)), wallId(std::move(wallId))
    {}
    std::vector<std::shared_ptr<TVK_RESOURCE>> modes;
    std::wstring wallId;
};

// What 0x8481 carries: a copy of the save-mode request, owned by the event.
class CSaveModeEvent : public ui::WindowMessageEvent {
public:
    explicit CSaveModeEvent(SAVE_MODE_REQUEST request)
        : ui::WindowMessageEvent(kMsgSaveModeRequest, 0, 0), request(std::move(request))
    {}
    SAVE_MODE_REQUEST request;
};

} // namespace modeplugin
