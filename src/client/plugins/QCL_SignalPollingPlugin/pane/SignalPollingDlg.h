// The signal-polling pane: the docked window whose only control is the list
// of signal-polling lists (type 6) in the local store. Its context menu
// (10001) views, adds, modifies, deletes and reloads lists; view, add and
// modify open the properties dialog, of which the pane keeps at most one
// (a new one replaces the old without saving). Selecting rows raises
// EVENT_SIGNALPOLL_SELECTION_CHANGED and then stores them in the window
// agent, whose type becomes the source of new wall windows. Dragging rows
// carries their lists; their drop on a wall reaches the pane as 0x4BC and
// its request runs on the pane's worker after the user's rights on the
// window have been checked.
//
// The list, the notifier (0xC00), the menu's showing and the deletion on
// the worker are the kit's device pane. The interval limits of the
// properties dialogs live here, for the life of the pane (never stored).
// GUI thread only; requests run on the pane's worker.
#pragma once

#include "pane/SignalPollingListCtrl.h"

#include <QCL_PluginKit/DevicePane.h>
#include <QCL_SignalCommon/WallDrop.h>

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CSUIMenu;

namespace pollplugin {

class CSignalPollingProperty;

enum PollingCommand : unsigned {
    kCmdView = 32776,
    kCmdAdd = 32778,
    kCmdModify = 32780,
    kCmdDelete = 32782,
    kCmdRefresh = 32785,
};
inline constexpr unsigned kPollingMenu = 10001, kMsgWallDrop = 0x4BC;
inline constexpr int kPollingListId = 10000, kPaneMargin = 5;

class CSignalPollingDlg : public pluginkit::CDevicePane {
    Q_OBJECT
public:
    explicit CSignalPollingDlg(QWidget *parent = nullptr);
    ~CSignalPollingDlg() override;

    CSignalPollingListCtrl *List() const { return m_list; }
    // The open properties dialog, or null.
    CSignalPollingProperty *Property() const { return m_property.data(); }
    int MinInterval() const { return m_min; }
    int MaxInterval() const { return m_max; }
    // Whether the drop handler is registered with the wall view.
    bool DropHandlerGiven() const { return m_dropHandlerGiven; }

    // ---- Menu and commands ------------------------------------------------------------------------
    std::unique_ptr<CSUIMenu> BuildContextMenu(std::optional<QPoint> viewportPoint) override;
    void OnCommand(unsigned command) override;
    // Mode 0 view, 1 add, 2 modify; the open dialog is destroyed first.
    void ShowPropertyDialog(int mode, const std::wstring &pollingId, bool readOnly);
    // Deletes the selected lists; asked first unless Ctrl is held.
    void DeleteSelectedLists();
    void Refresh();

    // ---- Selection and drag -----------------------------------------------------------------------
    // Raises the selection event with the selected rows' records, then
    // stores them in the window agent.
    void PublishSelection();
    void BeginDragList(int pressedRow);

    // ---- Drops on walls ---------------------------------------------------------------------------
    // Posts 0x4BC with the copies (the wall view's callback).
    void PostWallDrop(std::vector<std::shared_ptr<TVK_RESOURCE>> dropped,
                      std::unique_ptr<signalcommon::WALL_DROP_RECORD> record);
    // Handles a drop: on free space the lists' windows open; on a window the
    // rights are checked, then polling starts, stops or (Ctrl, read now)
    // the window's signal is replaced. On the worker.
    void OnWallDrop(std::vector<std::shared_ptr<TVK_RESOURCE>> dropped,
                    std::unique_ptr<signalcommon::WALL_DROP_RECORD> record);

    void OnResourceChanged() override;

    // ---- Replaceable windows (tests) -------------------------------------------------------------
    std::function<void(const std::wstring &text)> tellNotOperable;

signals:
    // A wall drop's request was answered or refused (tests wait for it).
    void WallDropDone();

protected:
    bool event(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void RaiseDropHandler(bool give);

    CSignalPollingListCtrl *m_list = nullptr;
    QPointer<CSignalPollingProperty> m_property;
    int m_min = 3, m_max = 7200;
    bool m_dropHandlerGiven = false;
};

} // namespace pollplugin
