// The right trees of the rights page: the groups and resources of one type
// (signals, modes or plans) from the local store, each group's children
// loaded when it is first expanded, with check boxes when the page turns
// them on. The resources the account already holds are ticked; each click
// on a check box is counted per item, and GetRights turns the counts into
// the ids to grant (with their parent groups) and the ids to withdraw.
//
// Modes: 1 an account being created (every click grants), 0 and 2 an
// existing account (a click on a ticked item withdraws it, on an unticked
// one grants it; two clicks cancel). Group rights: the tree works with the
// account's RT_GROUP rights instead of its type's, groups have check boxes
// and the root id is never granted.
//
// A group's load (its resources and the account's right record for it) may
// ask the master, so it runs through the runner the owner installs (its
// request worker); the children appear when the answer is applied, and an
// answer for a tree rebuilt meanwhile is dropped. Without a runner the load
// runs at once. UI thread only.
#pragma once

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PluginKit/ResImageList.h>
#include <QCL_PluginKit/TreeCtrlEx.h>

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QIcon>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace usermgr {

class CResourceTreeCtrl : public pluginkit::CTreeCtrlEx {
    Q_OBJECT
public:
    // What a group's load brings back.
    struct GroupLoad {
        std::list<std::shared_ptr<TVK_RESOURCE>> children;
        bool rightFound = false;
        USER_RIGHT_PTR right;
        std::uint64_t unread = 0; // not 0: the right could not be read (its status)
    };
    // Runs `work` (off the UI thread when it likes) and then `apply` with its
    // result on the UI thread.
    using Runner = std::function<void(std::function<GroupLoad()> work, std::function<void(GroupLoad)> apply)>;
    // The account's right record for (user, type, resource id): found, not
    // found (he holds none) or not read, `status` then taking the read's
    // status; the local store's look-up unless a test installs another.
    // Called inside `work`.
    using RightLookup = std::function<LocalLookup(const std::wstring &user, int type, const std::wstring &id,
                                                  USER_RIGHT_PTR &out, std::uint64_t *status)>;
    using GroupEnum = std::function<void(int type, const std::wstring &group, std::list<std::shared_ptr<TVK_RESOURCE>> &out)>;

    explicit CResourceTreeCtrl(QWidget *parent = nullptr);
    ~CResourceTreeCtrl() override;

    void SetRunner(Runner runner) { m_runner = std::move(runner); }
    void SetStore(RightLookup rights, GroupEnum groups);

    virtual void Initialize(bool groupsOnly, bool groupRights);
    virtual void Reload(bool groupsOnly, bool groupRights);
    virtual void Rebuild();
    virtual void SetRightContext(int type, int mode, const std::wstring &userId, USER_RIGHT_PTR added,
                                 USER_RIGHT_PTR removed);
    virtual void SetGroupRights(USER_RIGHT_PTR added, USER_RIGHT_PTR removed);
    virtual void DeleteAllBelowRoot();
    virtual void CreateImageList();
    virtual int GetImageIndex(const std::shared_ptr<TVK_RESOURCE> &resource);
    virtual void SortChildren(HTREEITEM item, bool ascending);
    // < 0 when a sorts before b: types apart (groups first), then the common
    // resource order; equal order values compare greater both ways.
    virtual int CompareResources(const TVK_RESOURCE *a, const TVK_RESOURCE *b) const;

    void ExpandAll(HTREEITEM item);
    void CheckAllLeaves(HTREEITEM item);
    void GetRights(USER_RIGHT_PTR &added, USER_RIGHT_PTR &removed);
    // The status of a right of the account that could not be read since the
    // last load (0: all read): what GetRights gives is then not the whole
    // list, and the caller saves none of it. A group not read shows a line
    // saying so in its children's place (IDS_STR_UNREAD_RIGHTS), and is asked
    // again at its next expansion.
    std::uint64_t Unread() const;

    // Check boxes (the page's TVS_CHECKBOXES); takes effect at the next load.
    void SetCheckBoxes(bool on) { m_checkBoxes = on; }

    // `detached`: the item is made without a parent, for the caller to add.
    HTREEITEM InsertResourceItem(HTREEITEM parent, const std::shared_ptr<TVK_RESOURCE> &resource,
                                 const USER_RIGHT_PTR &record, bool detached = false);
    void RecordToggle(HTREEITEM item);
    HTREEITEM RootItem() const { return m_root; }
    std::shared_ptr<TVK_RESOURCE> ResourceOf(HTREEITEM item) const;
    HTREEITEM ItemOf(const std::wstring &id) const;
    bool IsChecked(HTREEITEM item) const;
    bool ChildrenLoaded(HTREEITEM item) const;
    const std::map<HTREEITEM, int> &Changes() const { return m_changes; }
    int Mode() const { return m_mode; }
    // The picture list (CreateImageList fills it).
    std::vector<QImage> &Images() { return m_images; }

    static bool Holds(const USER_RIGHT_PTR &record, const std::wstring &id);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void LoadChildren(HTREEITEM item);

    int m_type = 0;
    std::vector<QImage> m_images;
    std::vector<QIcon> m_icons; // made from m_images on first use

private:
    struct Entry {
        std::shared_ptr<TVK_RESOURCE> resource;
        HTREEITEM item = nullptr;
        bool group = false;
        bool loaded = false;
        bool loading = false;
    };
    void ApplyToggles();
    void ApplyGroupLoad(const std::wstring &groupId, unsigned generation, GroupLoad load);
    bool OnCheckIndicator(HTREEITEM item, const QPoint &point) const;
    Entry *EntryOf(HTREEITEM item) const;

    std::map<std::wstring, Entry> m_index;
    // The reads that failed, by group id (empty: the type's own record).
    std::map<std::wstring, std::uint64_t> m_unread;
    HTREEITEM m_root = nullptr;
    bool m_groupsOnly = false;
    bool m_ascending = true;
    USER_RIGHT_PTR m_added, m_removed, m_groupAdded, m_groupRemoved;
    std::map<HTREEITEM, int> m_changes;
    bool m_groupRights = false;
    std::wstring m_userId;
    int m_mode = 0;
    bool m_checkBoxes = false;
    unsigned m_generation = 0;
    int m_loadsInFlight = 0;
    Runner m_runner;
    RightLookup m_rightLookup;
    GroupEnum m_groupEnum;
};

class CSignalResourceTreeCtrl : public CResourceTreeCtrl {
    Q_OBJECT
public:
    explicit CSignalResourceTreeCtrl(QWidget *parent = nullptr) : CResourceTreeCtrl(parent) {}
    void CreateImageList() override;
    int GetImageIndex(const std::shared_ptr<TVK_RESOURCE> &resource) override;
    void Rebuild() override;
    // The Signals pane's order (groups and servers first, then the signals
    // by type, output, order value and name, equal ones by id), so a signal
    // is found where the pane shows it.
    int CompareResources(const TVK_RESOURCE *a, const TVK_RESOURCE *b) const override;

private:
    std::shared_ptr<pluginkit::CTVK_ResImagelstHelper> m_helper;
    std::map<int, int> m_indexOfKey; // picture key -> index, for one load
};

class CModeResourceTreeCtrl : public CResourceTreeCtrl {
    Q_OBJECT
public:
    explicit CModeResourceTreeCtrl(QWidget *parent = nullptr) : CResourceTreeCtrl(parent) {}
    void CreateImageList() override;
    int GetImageIndex(const std::shared_ptr<TVK_RESOURCE> &resource) override;
};

class CPlanResourceTreeCtrl : public CResourceTreeCtrl {
    Q_OBJECT
public:
    explicit CPlanResourceTreeCtrl(QWidget *parent = nullptr) : CResourceTreeCtrl(parent) {}
    void CreateImageList() override;
    int GetImageIndex(const std::shared_ptr<TVK_RESOURCE> &resource) override;
};

} // namespace usermgr
