// The resource trees every client plug-in builds on.
//
// CResourceTreeBase: a multi-selection tree of the resources of one type,
// read through the owner's resource manager. Its root is the type's root
// group; a group's children are listed the first time it is expanded (group
// items show the expand indicator before they have children; an empty group
// is asked again after it is collapsed). Each item's data record says
// whether the user holds the right on the item's group (inherited
// downwards): a resource added later to a loaded group is inserted live only
// for the administrator or under a group with full right. Children sort by
// type code, then order value, then name in natural order. Ctrl+C copies
// the selected resources: one item its name, with Shift or several items
// "name<TAB><TAB><TAB>id" lines separated by CR LF.
//
// Threads: the listing and the rights of a group may ask the master, so they
// run on the tree's request worker; the answer is applied on the GUI thread
// (the wait cursor shows meanwhile). A rights request that fails leaves the
// group's rights un-fetched, so the next expansion asks again. The owner
// keeps the resource manager alive as long as the tree.
//
// CResourceTreeBaseEx adds look-ups (items by resource, parents, the
// resource at a point) and the drop tests: never the root group, never a
// group onto its own descendant.
#pragma once

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_PluginKit/TreeCtrlEx.h>

#include <QIcon>
#include <QPixmap>

#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace pluginkit {

// What each tree item's data points to; owned by the tree.
struct RESOURCE_ITEM_DATA {
    std::shared_ptr<TVK_RESOURCE> resource;
    int fullRight = 0;     // the user holds the right on this item's group
    int rightsFetched = 0; // the master answered the rights of this group
};

class CResourceTreeBase : public CTreeCtrlEx {
    Q_OBJECT
public:
    explicit CResourceTreeBase(QWidget *parent = nullptr);
    ~CResourceTreeBase() override;

    void SetResourceMgr(CVPluginResourceMgrBase *manager) { m_manager = manager; }
    CVPluginResourceMgrBase *ResourceMgr() const { return m_manager; }
    void SetGroupsOnly(bool on) { m_groupsOnly = on; }
    HTREEITEM RootItem() const { return m_root; }

    virtual HTREEITEM InsertResourceItem(HTREEITEM parent, const std::shared_ptr<TVK_RESOURCE> &resource,
                                         const std::set<std::wstring> &rights);
    virtual int GetItemImage(const TVK_RESOURCE &resource) = 0;
    // An empty picture list (index 0 shows nothing).
    virtual void InitImageList();
    virtual void SortItems(HTREEITEM parent, bool ascending);
    virtual int CompareResources(const RESOURCE_ITEM_DATA *a, const RESOURCE_ITEM_DATA *b) const;
    virtual void FormatItemText(const std::wstring &id, std::wstring &text);
    // Drops every item and lists the root group again (asynchronously).
    virtual void ReloadResources();
    virtual void OnResourceMoved(const std::wstring &newGroup, const std::vector<std::shared_ptr<TVK_RESOURCE>> &moved,
                                 const std::wstring &oldGroup);
    virtual void OnResourcesRemoved(const std::wstring &group, const std::vector<std::shared_ptr<TVK_RESOURCE>> &removed);
    virtual void OnResourcesModified(const std::wstring &group,
                                     const std::vector<std::shared_ptr<TVK_RESOURCE>> &modified);
    virtual void OnResourcesAdded(const std::wstring &group, const std::vector<std::shared_ptr<TVK_RESOURCE>> &added);
    virtual bool IsGroupLoaded(HTREEITEM item) const;
    virtual void InsertResourceItems(HTREEITEM parent, std::list<std::shared_ptr<TVK_RESOURCE>> resources,
                                     const std::set<std::wstring> &rights);
    // Runs fill, whose insertions under parent (null: the top level) join
    // the tree together at its end: one insertion for the view instead of
    // one per item, which a fill of thousands of items pays for. Insertions
    // under other parents join at once.
    void InsertBatch(HTREEITEM parent, const std::function<void()> &fill);

    static RESOURCE_ITEM_DATA *ItemData(HTREEITEM item);
    static bool IsGroupType(int type) { return type == 1 || type == 0x9001; }
    // Requests (the root's rights, group listings) still running.
    bool Loading() const { return m_pending > 0; }
    // The picture list (InitImageList, then filled by the derived tree).
    std::vector<QPixmap> &Images() { return m_images; }
    // The copied text for the selection (what Ctrl+C puts on the clipboard).
    std::wstring SelectionText(bool withIds) const;
    // The comparison of listed resources: type code, then order value, then name.
    static int CompareListResources(const TVK_RESOURCE *a, const TVK_RESOURCE *b);
    // The groups (and outside resource servers) above an item, below the
    // root item: "\\Outer\\Inner", a single backslash when there are none.
    // listing receives each of them as CopyResToString writes it, CR LF
    // between them. Returns path.
    std::wstring &GetItemGroupPath(HTREEITEM item, std::wstring &path, std::wstring &listing) const;

signals:
    // The root group is in the tree, selected and expanded (after ReloadResources).
    void Reloaded(QTreeWidgetItem *root);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

    struct ItemEntry {
        HTREEITEM item = nullptr;
        bool group = false;
        bool loaded = false;
    };
    // Looked up by id for every item a fill inserts: hashed, not ordered
    // (a fill of 10,000 items spent most of its time comparing the ids'
    // common prefixes down an ordered tree).
    std::unordered_map<std::wstring, ItemEntry> m_items;
    // Items that InsertResourceItem put into the tree (one, or a batch).
    virtual void ItemsAttached(HTREEITEM parent, const QList<QTreeWidgetItem *> &items);
    // Deletes the item, its subtree and their map entries.
    void DeleteItemTree(HTREEITEM item);

private:
    void LoadChildren(HTREEITEM item);
    void OnExpanded(QTreeWidgetItem *item);
    void OnCollapsedItem(QTreeWidgetItem *item);
    void EndRequest();
    void Clear();

    bool m_groupsOnly = false;
    bool m_ascending = true;
    HTREEITEM m_root = nullptr;
    CVPluginResourceMgrBase *m_manager = nullptr;
    // The items' records, in blocks; a deleted item's record is emptied and
    // handed to the next item. A fill of 10,000 items spent a third of its
    // time allocating and hashing one record after another, and the tree's
    // teardown chasing them.
    std::deque<RESOURCE_ITEM_DATA> m_data;
    std::vector<RESOURCE_ITEM_DATA *> m_freeData;
    RESOURCE_ITEM_DATA *NewItemData();
    std::vector<QPixmap> m_images;
    bool m_ctrlDown = false;
    int m_pending = 0;
    std::uint64_t m_generation = 0; // answers of an earlier reload are dropped
    std::unique_ptr<RequestWorker> m_worker;
    QIcon IconOf(int image); // image: a valid index of m_images
    std::vector<std::pair<qint64, QIcon>> m_icons;
    // The batch InsertBatch collects (null outside one) and its parent.
    QList<QTreeWidgetItem *> *m_batch = nullptr;
    HTREEITEM m_batchParent = nullptr;
    bool m_batchAdmin = false; // IsAdmin() once per batch, not once per item
};

class CResourceTreeBaseEx : public CResourceTreeBase {
    Q_OBJECT
public:
    using CResourceTreeBase::CResourceTreeBase;

    virtual bool CanDropOnItem(const void *dragged, HTREEITEM target);
    virtual bool CanDropResources(const std::list<std::wstring> &ids, HTREEITEM target);
    virtual bool CanDragResource(const TVK_RESOURCE *resource);
    virtual bool IsAncestorOf(const std::wstring &id, HTREEITEM item) const;
    virtual bool IsDefaultResourceItem(HTREEITEM item) const;
    virtual bool IsRootItem(HTREEITEM item) const;
    virtual bool IsRootGroupID(const std::wstring &id) const;
    virtual HTREEITEM FindItemByResource(const std::wstring &id) const;
    virtual void GetParentResourceByID(std::shared_ptr<TVK_RESOURCE> &out, const std::wstring &id) const;
    virtual void GetParentResource(std::shared_ptr<TVK_RESOURCE> &out, HTREEITEM item) const;
    virtual void GetSelectedResource(std::shared_ptr<TVK_RESOURCE> &out) const;
    // The group at a point of the screen: a hit group, else the hit item's
    // parent, else the root group.
    virtual void GetResourceAtPoint(std::shared_ptr<TVK_RESOURCE> &out, int x, int y) const;
    virtual void GetItemResource(std::shared_ptr<TVK_RESOURCE> &out, HTREEITEM item) const;
};

} // namespace pluginkit
