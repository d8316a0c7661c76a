// The group choice of the copy of signals into groups: a dialog with a tree
// of the signal groups, a box before each. The operator ticks the groups
// that shall receive the signals; a group that already holds a signal of
// every name being copied shows a grey box and cannot be ticked. OK with
// nothing ticked says so and stays. GUI thread; the groups are listed on
// the tree's worker.
#pragma once

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceTree.h>
#include <QCL_SoftwareUI/SUIDialog.h>

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QPushButton;

namespace signalplugin {

using ChildrenByGroup = std::map<std::wstring, std::list<std::shared_ptr<TVK_RESOURCE>>>;

// The tree of target groups. Every group is listed and opened when the tree
// loads; servers and signals get no item.
class CSignalTreeBase : public pluginkit::CResourceTreeBaseEx {
    Q_OBJECT
public:
    enum State { kUnticked = 0, kTicked = 1, kUnavailable = 2 };
    explicit CSignalTreeBase(QWidget *parent = nullptr);
    ~CSignalTreeBase() override;

    void SetCopySource(const std::wstring &sourceGroup, std::list<std::shared_ptr<TVK_RESOURCE>> toCopy);
    // Lists every group from the root (on the worker), then builds the items.
    void Load();
    bool Loaded() const { return m_loaded; }

    int GetItemImage(const TVK_RESOURCE &resource) override;
    void InitImageList() override;
    void InsertResourceItems(HTREEITEM parent, std::list<std::shared_ptr<TVK_RESOURCE>> resources,
                             const std::set<std::wstring> &rights) override;
    virtual void UpdateGroupState(HTREEITEM item, const std::list<std::shared_ptr<TVK_RESOURCE>> &children);

    // A click at a point of the viewport ticks or unticks the group there
    // (a double click twice).
    void ToggleCheckAt(const QPoint &viewportPoint);
    int StateOf(HTREEITEM item) const;
    HTREEITEM SourceItem() const { return m_sourceItem; }
    HTREEITEM Highlighted() const { return m_highlighted; }
    HTREEITEM FindGroupItem(const std::wstring &id) const;
    // The ticked groups' ids (first: tickable ones; second: ticked though
    // unavailable before) and the children seen per group; true when a
    // group is ticked.
    bool CollectChecked(std::list<std::wstring> &ids, std::list<std::wstring> &ids2, ChildrenByGroup &children) const;

signals:
    void LoadFinished();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void SetState(HTREEITEM item, int state);
    void RecordCheck(HTREEITEM item);

    std::wstring m_sourceGroup;
    std::list<std::shared_ptr<TVK_RESOURCE>> m_toCopy;
    HTREEITEM m_highlighted = nullptr, m_sourceItem = nullptr;
    std::set<HTREEITEM> m_unavailable, m_ticked, m_tickedUnavailable;
    ChildrenByGroup m_children, m_listed;
    std::map<HTREEITEM, int> m_states;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    bool m_loaded = false;
};

class CSelectSignalGroupDlg : public CSUIDialog {
    Q_OBJECT
public:
    enum : int { kTemplate = 3030, kTreeId = 3047, kOkId = 3048, kCancelId = 3049 };
    CSelectSignalGroupDlg(std::wstring sourceGroup, std::list<std::shared_ptr<TVK_RESOURCE>> toCopy,
                          QWidget *parent = nullptr);
    ~CSelectSignalGroupDlg() override;

    // The resource manager the groups come from (the plug-in's view manager
    // unless a test gives its own); before OnInitDialog.
    void SetResourceMgr(pluginkit::CVPluginResourceMgrBase *manager) { m_manager = manager; }
    bool OnInitDialog() override;
    CSignalTreeBase *Tree() const { return m_tree; }
    QPushButton *OkButton() const { return m_ok; }
    void OnOK();
    void GetSelection(std::list<std::wstring> &ids, std::list<std::wstring> &ids2, ChildrenByGroup &children) const;

private:
    std::wstring m_sourceGroup;
    std::list<std::shared_ptr<TVK_RESOURCE>> m_toCopy;
    pluginkit::CVPluginResourceMgrBase *m_manager = nullptr;
    CSignalTreeBase *m_tree = nullptr;
    QPushButton *m_ok = nullptr, *m_cancel = nullptr;
    std::list<std::wstring> m_ids, m_ids2;
    ChildrenByGroup m_childrenByGroup;
};

// Runs the group choice modally; true with the ticked groups on OK.
bool ChooseCopyTargets(const std::wstring &sourceGroup, const std::vector<std::shared_ptr<TVK_RESOURCE>> &resources,
                       std::list<std::wstring> &groups, QWidget *owner);

} // namespace signalplugin
