// The central-control pane: the docked window whose only control is the
// list of central-control hosts (type 4116) in the local store. Its context
// menu (1002) opens the switching view of a host, adds a host, views or
// modifies one and deletes the selected ones; a double click switches. The
// list follows the store through the kit's notifier (0xC00); the pushed
// states of hosts (0x07E8) go on to the open switching view of the same
// host.
//
// The store's records are never changed here: the host dialog gets a copy
// of the detailed record (its items numbered by position) and the store
// changes only by the master's push. The switching view gets the detailed
// record the store holds, read only.
//
// The list, the notifier, the menu's showing and the deletion on the
// pane's request worker are the kit's device pane. Threads: GUI thread
// only. The deletion is asked first; a failure shows the per-resource
// result window. Pushed states arrive as a posted list of the pushed
// records (shared, never changed) from the client core's message thread.
#pragma once

#include "control/CentralConfigOverallDlg.h"
#include "control/CentralControlListCtrl.h"

#include <QCL_PluginKit/DevicePane.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QSV_ResourceRecords/MessageRecords.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <list>
#include <memory>
#include <optional>

class CSUIMenu;
class QDialog;
struct RESOURCE_ERROR_INFO;

namespace pluginkit {
class CVPluginResourceMgr;
class RequestWorker;
} // namespace pluginkit

namespace centralctl {

enum CentralCommand : unsigned {
    kCmdAdd = 32771,
    kCmdViewOrModify = 32772,
    kCmdDelete = 32773,
    kCmdControl = 32774,
};
inline constexpr unsigned kCentralMenu = 1002;
inline constexpr int kHostListId = 1001, kPaneMargin = 5;
// The host dialog's modes.
enum HostDialogMode : int { kHostAdd = 1, kHostModify = 2 };

// The pushed records of one central-control event (shared, read only).
using CentralStateList = std::list<std::shared_ptr<const TVKMSG>>;

// The plug-in's host manager (type 4116 with its notifier); lives with the module.
pluginkit::CVPluginResourceMgr &CentralMgr();

class CCentralControlSystemDlg : public pluginkit::CDevicePane {
    Q_OBJECT
public:
    explicit CCentralControlSystemDlg(QWidget *parent = nullptr);
    ~CCentralControlSystemDlg() override;

    CCentralControlListCtrl *List() const { return m_list; }

    // ---- Menu ------------------------------------------------------------------------------------
    // The menu for a point of the list's viewport (nullopt: the menu key,
    // which shows nothing): a hit row is selected, empty space clears the
    // selection; without a selection only Add stays enabled.
    std::unique_ptr<CSUIMenu> BuildContextMenu(std::optional<QPoint> viewportPoint) override;
    void OnCommand(unsigned command) override;

    // ---- Commands --------------------------------------------------------------------------------
    void OnMenuAdd();
    void OnMenuViewOrModify();
    void OnMenuDelete();
    void OnMenuControl();
    // The switching view open, or null.
    QDialog *ControlDialog() const { return m_controlDlg.data(); }

    // ---- Pushes ----------------------------------------------------------------------------------
    // Hands every pushed host equal to the open view's host (id compared
    // exactly) to the view, in order; others are dropped.
    void OnCentralControlState(const CentralStateList &records);

    // ---- Replaceable windows (tests) -------------------------------------------------------------
    // Runs the host dialog modally on the record (a copy the pane owns).
    std::function<void(int mode, const std::shared_ptr<CENTRAL_RESOURCE> &host)> runHostDialog;
    // Makes the switching view of a host; the pane runs it modally and
    // destroys it afterwards. Null: switching does nothing.
    std::function<QDialog *(QWidget *pane, const std::shared_ptr<const CENTRAL_RESOURCE> &host)> makeControlView;

private:
    std::shared_ptr<TVK_RESOURCE> SelectedResource() const;

    CCentralControlListCtrl *m_list = nullptr;
    QPointer<QDialog> m_controlDlg;
    std::shared_ptr<const CENTRAL_RESOURCE> m_controlHost;
};

} // namespace centralctl
