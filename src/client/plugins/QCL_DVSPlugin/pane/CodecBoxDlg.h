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
// Threads: GUI thread only. The deletion runs on the pane's request
// worker, the question asked first unless Ctrl is held; a failure shows the
// per-resource result window.
#pragma once

#include <QCL_PluginKit/PaneResourceList.h>

#include <QWidget>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>

class CSUIMenu;
struct DVS_RESOURCE;
struct RESOURCE_ERROR_INFO;

namespace pluginkit {
class CVPluginResourceMgr;
class RequestWorker;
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

class CCodecBoxDlg : public QWidget {
    Q_OBJECT
public:
    explicit CCodecBoxDlg(QWidget *parent = nullptr);
    ~CCodecBoxDlg() override;

    CCodecBoxListCtrl *List() const { return m_list; }
    pluginkit::RequestWorker *Worker() const { return m_worker.get(); }

    // ---- Menu ------------------------------------------------------------------------------------
    // The menu for a point of the list's viewport (nullopt: the menu key,
    // which shows nothing): without a selection switch, modify and delete
    // are greyed; then the role rule.
    std::unique_ptr<CSUIMenu> BuildContextMenu(std::optional<QPoint> viewportPoint);
    void ShowContextMenu(std::optional<QPoint> viewportPoint);
    void OnCommand(unsigned command);

    // ---- Commands --------------------------------------------------------------------------------
    void OnMenuSwitch();
    void OnMenuAdd();
    void OnMenuModify();
    void OnMenuDelete();
    void OnMenuRefresh();

    // ---- Pushes ----------------------------------------------------------------------------------
    // Applies the queued store changes to the list (0xC00).
    void OnResourceChanged();

    // ---- Replaceable windows (tests) -------------------------------------------------------------
    std::function<bool(QWidget *owner)> askDelete; // true: Yes
    std::function<void(std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &)> showResourceFailure;
    // Runs the box dialog modally: null record to add, else a copy to modify.
    std::function<void(const std::shared_ptr<DVS_RESOURCE> &box)> runBoxDialog;
    // Runs the switching dialog modally on the store's detailed record.
    std::function<void(const std::shared_ptr<const DVS_RESOURCE> &box)> runSwitchDialog;

signals:
    // A request of the worker was answered (tests wait for it).
    void RequestDone();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<const DVS_RESOURCE> SelectedDetail() const;

    CCodecBoxListCtrl *m_list = nullptr;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

} // namespace dvsplugin
