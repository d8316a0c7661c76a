// The signal pane's trees.
//
// CSignalTreeCtrl: the group tree (groups and outside resource servers
// only); its pictures are the group's and the GB28181 platform host's.
//
// CSignalTreeCtrlVer: the signal view. In normal mode it shows groups and
// signals, every group expanded after a reload, in one order however the
// master listed the records and whenever they arrived: groups and servers
// first (by type, order value and natural name, whichever the direction),
// then the signals by the sort mode (2, by type, at first; 0 by name; 1 by
// name descending), equal ones by id in natural order. In flat mode the pane fills it with a root and the
// search hits, each hit's group remembered for its tool tip and deletion.
// A button-up hands the selected resources to the window agent (after the
// selection event). Removals of a signal that sits twice in a group delete
// the direct child found for it and drop every map entry of what they
// delete, so no later look-up finds a deleted item.
//
// GUI thread only.
#pragma once

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResImageList.h>
#include <QCL_PluginKit/ResourceTree.h>

#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>

namespace signalplugin {

class DeleteQuestion;

class CSignalTreeCtrl : public pluginkit::CResourceTreeBaseEx {
    Q_OBJECT
public:
    explicit CSignalTreeCtrl(QWidget *parent = nullptr);
    ~CSignalTreeCtrl() override;
    // Group and server pictures: 1 the group's, 2 the GB28181 host's.
    int GetItemImage(const TVK_RESOURCE &resource) override;
    void InitImageList() override;
    // Shows picture `image` of the list on the item, `selectedImage` while
    // it is selected (0, or an index without a picture: none).
    void SetItemImage(HTREEITEM item, int image, int selectedImage);
    // The indices SetItemImage last gave the item; -1 when it gave none.
    static int ItemImage(HTREEITEM item);
    static int ItemSelectedImage(HTREEITEM item);

    // The context menu at a screen point for the item hit (null: empty space).
    virtual void OpenMenu(const QPoint &globalPos, HTREEITEM hit);
    // A command of the menu.
    virtual void OnCommand(unsigned id);
    // The deletion of the selected groups and resource servers: the lists
    // it sends, worked out on the worker, asked, then sent.
    void DeleteSelectedGroups();
    void DeleteGroups(const std::vector<std::shared_ptr<TVK_RESOURCE>> &selected);
    // The ids the group deletion removes (ordinary groups, servers).
    struct DeletionLists {
        std::list<std::wstring> ordinary, servers;
    };
    DeletionLists CollectDeletion(const std::vector<std::shared_ptr<TVK_RESOURCE>> &selected) const;
    std::vector<std::shared_ptr<TVK_RESOURCE>> SelectedResourcesNoRoot() const;
    pluginkit::RequestWorker &Worker() { return *m_worker; }
    // Requests of the menus still running (tests).
    int Running() const { return m_running; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    // Runs work on the worker under the wait cursor, then done on the GUI thread.
    template <class R> void Run(std::function<R()> work, std::function<void(R)> done);

    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    int m_running = 0;
};

class CSignalTreeCtrlVer : public CSignalTreeCtrl {
    Q_OBJECT
public:
    CSignalTreeCtrlVer(bool flat, QWidget *parent = nullptr);

    bool Flat() const { return m_flat; }
    int SortMode() const { return m_sortMode; }
    void SetSortMode(int mode) { m_sortMode = mode; }
    const std::wstring &CurrentGroupId() const { return m_currentGroupId; }

    int GetItemImage(const TVK_RESOURCE &resource) override;
    void InitImageList() override;
    int CompareResources(const pluginkit::RESOURCE_ITEM_DATA *a, const pluginkit::RESOURCE_ITEM_DATA *b) const override;
    // In the sort mode's direction, whatever `ascending` says (see above).
    void SortItems(HTREEITEM parent, bool ascending) override;
    void ReloadResources() override;
    void OnResourcesRemoved(const std::wstring &group, const std::vector<std::shared_ptr<TVK_RESOURCE>> &removed) override;
    void OnResourcesModified(const std::wstring &group,
                             const std::vector<std::shared_ptr<TVK_RESOURCE>> &modified) override;
    void OnResourcesAdded(const std::wstring &group, const std::vector<std::shared_ptr<TVK_RESOURCE>> &added) override;
    bool IsGroupLoaded(HTREEITEM item) const override;
    void ItemsAttached(HTREEITEM parent, const QList<QTreeWidgetItem *> &items) override;

    // Flat mode: remembers the hit's group (when given), then inserts it.
    HTREEITEM InsertResourceWithGroup(HTREEITEM parent, const std::shared_ptr<TVK_RESOURCE> &resource,
                                      const std::shared_ptr<TVK_RESOURCE> &group);
    // Flat mode: drops every item and every remembered group.
    void ClearFlat();
    // The group remembered for a hit (flat mode), or null.
    std::shared_ptr<TVK_RESOURCE> GroupOf(const TVK_RESOURCE *resource) const;
    // `resources` less one entry per direct child of `group` of the same
    // name (letter case ignored), appended to out; resources is unchanged.
    void FilterExistingChildren(const std::vector<std::shared_ptr<TVK_RESOURCE>> &resources,
                                std::vector<std::shared_ptr<TVK_RESOURCE>> &out, HTREEITEM group) const;
    // The item's tool tip: its group path (normal mode), or the remembered
    // group's path (flat mode).
    void GetToolTipText(HTREEITEM item, std::wstring &path, std::wstring &info) const;
    // The resources of the selected items, in walk order.
    std::vector<std::shared_ptr<TVK_RESOURCE>> SelectedResources() const;
    // What a button-up does before the tree's own handling.
    void HandOverSelection();
    // The item at a point of the viewport, or null.
    HTREEITEM ItemAt(const QPoint &viewportPoint) const { return itemAt(viewportPoint); }
    // Expands every group below the root and the root itself.
    void ExpandAll();
    // The item and resource of the last right click.
    void SetClicked(HTREEITEM item, const std::shared_ptr<TVK_RESOURCE> &resource);

    void OpenMenu(const QPoint &globalPos, HTREEITEM hit) override;
    void OnCommand(unsigned id) override;
    // The deletion of the selected signals: one request per group.
    void DeleteSelectedSignals();
    // The delete question (null before the first delete).
    const DeleteQuestion *Deletion() const { return m_deleteQuestion; }
    // Ids by the group they are removed from ("": deleted outright).
    std::map<std::wstring, std::list<std::wstring>> CollectSignalDeletion() const;

protected:
    // How long the delete question waits for the modes showing the signals
    // (kModesReadBoundMs; a test's subclass gives its own).
    virtual std::chrono::milliseconds ModesReadBound() const;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void OnReloaded(QTreeWidgetItem *root);
    void SyncPictures();

    bool m_flat = false;
    int m_sortMode = 2;
    bool m_expandInserted = false; // groups inserted by a reload's loading open up
    std::wstring m_currentGroupId;
    HTREEITEM m_currentGroupItem = nullptr;
    std::vector<QImage> m_pictures;
    std::unique_ptr<pluginkit::CTVK_ResImagelstHelper> m_helper;
    std::unordered_map<const TVK_RESOURCE *, std::shared_ptr<TVK_RESOURCE>> m_groupOf; // flat mode: each hit's group
    std::shared_ptr<TVK_RESOURCE> m_clicked;
    std::uint64_t m_menuRequest = 0; // a later right click supersedes an earlier one
    DeleteQuestion *m_deleteQuestion = nullptr; // made at the first delete
};

} // namespace signalplugin
