// CResourcePaneBase: what the docked resource panes of the layout and the
// plan plug-ins share. The pane holds one sortable resource tree and one
// request worker; it finds the resources under the menu point and the
// selection, and runs the commands that are the same for every resource
// type: delete (asked first unless Ctrl is held), add a group under the
// menu's group, rename a group, sort a group's children, reload, copy ids,
// and moving dropped resources into a group. Every master request runs on
// the worker; a failure fetches its per-resource details there and shows
// them on the GUI thread.
// GUI thread only.
#pragma once

#include <QCL_PluginKit/SortableTreeCtrl.h>

#include <QCL_PlexaProtocolHelper/RequestRecords.h>

#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;

namespace pluginkit {

class RequestWorker;
class CVPluginResourceMgr;

class CResourcePaneBase : public QWidget {
    Q_OBJECT
public:
    // `resourceType` is the type groups are added under (RT_MODE, RT_PLAN);
    // `dragFormat` the registered format of the tree's own drag.
    // The delete question is a skinned Yes / No box (No the default) with
    // the plug-in's text and caption; failures show the per-resource window.
    CResourcePaneBase(QWidget *parent, const std::wstring &workerName, int resourceType, std::uint32_t dragFormat,
                      std::wstring deleteText, std::wstring deleteCaption);
    ~CResourcePaneBase() override;

    RequestWorker *Worker() const { return m_worker.get(); }
    // Requests still running on the worker (tests).
    bool Busy() const;

    // Where the last menu was opened (viewport), or none (a keyboard menu).
    void SetMenuPoint(std::optional<QPoint> point) { m_menuPoint = point; }

    // The context menu for a point of the tree's viewport (nullopt: a
    // keyboard menu); the tree asks for it.
    virtual void ShowContextMenu(std::optional<QPoint> viewportPoint) { (void)viewportPoint; }

    // ---- Commands shared by the panes -------------------------------------------------------------
    // The selected resources but the root; none: nothing is asked or sent.
    void DeleteSelected();
    // Asks a name and adds a new group "RT_GROUP.<uuid>" under the menu's group.
    void AddGroup();
    // Asks a new name for a group and sends the change.
    void RenameGroup(const std::shared_ptr<TVK_RESOURCE> &group);
    void SortChildren(int mode);
    void Refresh();
    // The selection's ids (with names for several or with Shift) to the clipboard.
    void CopySelectedIds();

    // ---- Drops inside the tree ---------------------------------------------------------------------
    // The group a drop at a viewport point moves into: a hit group, a hit
    // resource's parent; null on empty space or for data that is not ours.
    std::shared_ptr<TVK_RESOURCE> DropTarget(const QMimeData *data, QPoint viewportPoint) const;
    // Moves the dropped resources into the target group (on the master);
    // false when the drop is refused.
    bool DropOnTree(const QMimeData *data, QPoint viewportPoint);

    // ---- Replaceable questions and answers (tests) -----------------------------------------------
    std::function<bool(QWidget *owner)> askDelete;                                                 // true: delete
    // What of the others names the resources about to go (empty: nothing);
    // when it answers, askDeleteUsed asks with that text instead of askDelete
    // (and with Ctrl held too: the references would dangle unannounced). It
    // runs on the pane's worker (it may ask the master); the question follows
    // on the GUI thread.
    std::function<std::wstring(const TVK_RESOURCE_LIST &doomed)> describeUses;
    std::function<bool(QWidget *owner, const std::wstring &uses)> askDeleteUsed;
    std::function<std::optional<std::wstring>(QWidget *owner, const std::wstring &)> askGroupName; // none: cancel
    std::function<void(std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &)> showResourceFailure;

signals:
    // A request of the worker was answered (tests wait for it).
    void RequestDone();

protected:
    // The name of a new (adding) or renamed group under its parent; none:
    // cancelled. The default asks askGroupName with the name as preset.
    virtual std::optional<std::wstring> AskGroupName(const std::shared_ptr<TVK_RESOURCE> &group,
                                                     const std::shared_ptr<TVK_RESOURCE> &parent, bool adding);
    // Stops the worker (the derived pane's shutdown, before its tree goes).
    void StopWorker();
    // The tree on the dark ground with white text, asking the pane for its
    // menu and watched by the pane's event filter, filled from the store
    // with every level opened as groups arrive, kept current by a new
    // notifier of the manager.
    void InstallTree(CSortableTreeCtrl *tree, int ctrlId, CVPluginResourceMgr &manager);
    // Stops the worker, withdraws the notifier and the manager from the tree.
    void UninstallTree(CVPluginResourceMgr &manager);
    std::shared_ptr<TVK_RESOURCE> ResourceAtMenuPoint() const;
    std::shared_ptr<TVK_RESOURCE> SelectedResource() const;
    // The selected items with their resources (null for an item without one).
    std::vector<std::pair<HTREEITEM, std::shared_ptr<TVK_RESOURCE>>> SelectedEntries() const;
    // Runs a resource request on the worker; a failure fetches the details
    // there and shows the per-resource window on the GUI thread.
    void RunResourceRequest(std::function<std::uint64_t(std::wstring &end)> request,
                            std::function<void(bool ok)> then = {});

    static constexpr unsigned kRequestTimeoutMs = 3000;

private:
    // Asks (uses named, or the plain question unless Ctrl was held) and sends the deletion.
    void ConfirmAndDelete(const TVK_RESOURCE_LIST &doomed, const std::wstring &uses, bool ctrlHeld);

    CSortableTreeCtrl *m_baseTree = nullptr;
    std::unique_ptr<RequestWorker> m_worker;
    std::optional<QPoint> m_menuPoint;
    int m_resourceType = 0;
    std::uint32_t m_dragFormat = 0;
};

} // namespace pluginkit
