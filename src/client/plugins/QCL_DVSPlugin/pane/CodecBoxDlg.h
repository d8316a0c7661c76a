// The distribution-box pane: the docked window whose only control is the
// list of power-distribution boxes (RT_DVS) in the local store. Its context
// menu (1005) opens the switching dialog of a box, adds a box, modifies one,
// deletes the selected ones and reloads the list; a double click switches.
// For an operator who is not the administrator the kit's role rule greys
// add, modify and delete. The list follows the store through the kit's
// notifier (0xC00).
//
// The store's records are never changed here: the box dialog gets a copy of
// the detailed record (the factory's clone, so fields the dialog does not
// show, such as the timed schedules, travel back unchanged) and the store
// changes only by the master's push.
//
// The list, the notifier, the menu's showing and the deletion on the
// pane's request worker are the kit's device pane. GUI thread only.
#pragma once

#include <QCL_PluginKit/DevicePane.h>
#include <QCL_PluginKit/PaneResourceList.h>

#include <functional>
#include <memory>
#include <optional>

class CSUIMenu;
class DVS_RESOURCE;
struct RESOURCE_ERROR_INFO;

namespace pluginkit {
class CVPluginResourceMgr;
} // namespace pluginkit

namespace dvsplugin {

using CCodecBoxListCtrl = pluginkit::CPaneResourceList;

enum DvsCommand : unsigned {
    kCmdSwitch = 32800,
    kCmdRefresh = 32802,
    kCmdAdd = 32804,
    kCmdDelete = 32805,
    kCmdModify = 32806,
};
inline constexpr unsigned kDvsMenu = 1005;
inline constexpr int kBoxListId = 1001;

// The plug-in's box manager (RT_DVS with its notifier); lives with the module.
pluginkit::CVPluginResourceMgr &DvsMgr();

class CCodecBoxDlg : public pluginkit::CDevicePane {
    Q_OBJECT
public:
    explicit CCodecBoxDlg(QWidget *parent = nullptr);

    CCodecBoxListCtrl *List() const { return m_list; }

    // ---- Menu ------------------------------------------------------------------------------------
    // The menu for a point of the list's viewport (nullopt: the menu key,
    // which shows nothing): without a selection switch, modify and delete
    // are greyed; then the role rule.
    std::unique_ptr<CSUIMenu> BuildContextMenu(std::optional<QPoint> viewportPoint) override;
    void OnCommand(unsigned command) override;

    // ---- Commands --------------------------------------------------------------------------------
    void OnMenuSwitch();
    void OnMenuAdd();
    void OnMenuModify();
    // Asked first unless Ctrl is held.
    void OnMenuDelete();
    void OnMenuRefresh();

    // ---- Replaceable windows (tests) -------------------------------------------------------------
    // Runs the box dialog modally: null record to add, else a copy to modify.
    std::function<void(const std::shared_ptr<DVS_RESOURCE> &box)> runBoxDialog;
    // Runs the switching dialog modally on the store's detailed record.
    std::function<void(const std::shared_ptr<const DVS_RESOURCE> &box)> runSwitchDialog;

private:
    std::shared_ptr<const DVS_RESOURCE> SelectedDetail() const;

    CCodecBoxListCtrl *m_list = nullptr;
};

} // namespace dvsplugin
