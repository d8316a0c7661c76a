// The signal list of the signal pane (control 3001): the signals of one
// group (the shown group) with their names and status pictures (online,
// offline, with audio, platform channels), sorted by name or type. It
// follows the master's notices and online-status messages, publishes the
// operator's selection to the walls (the window agent and the selection
// event), and pushes its own notices (a refetched group, the removal of a
// group's signals) to the pane's notifier, which applies them at once.
// Rows are kept in a vector of records in display order; row i is list
// item i, whose item data is the record; an index from id to row, rebuilt
// after the order changes, finds a row without a scan (online messages
// come by the thousand). GUI thread only, except the online-status map,
// which is written under its lock.
#pragma once

#include <QCL_PluginKit/MyListCtrl.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceNotifier.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

class TVK_RESOURCE;
class MSG_DEVICE_ONLINE_STATUS;

namespace pluginkit {
class CVPluginResourceMgrBase;
}

namespace signalplugin {

class DeleteQuestion;

class CSignalListCtrl : public pluginkit::CMyListCtrl {
    Q_OBJECT
public:
    using ResourceList = std::vector<std::shared_ptr<TVK_RESOURCE>>;
    enum SortMode { kNameUp = 0, kNameDown = 1, kByType = 2 };

    explicit CSignalListCtrl(QWidget *parent = nullptr);
    ~CSignalListCtrl() override;

    // The resource manager the groups are listed from (the plug-in's view
    // manager unless a test gives its own).
    void SetResourceMgr(pluginkit::CVPluginResourceMgrBase *manager) { m_manager = manager; }
    // Where the list's own notices go and how they are applied at once (the
    // pane's signal notifier and its drain); without them none are pushed.
    std::function<void(pluginkit::CITVKNotifier::EventRecord)> pushNotice;
    std::function<void()> applyNotices;

    // A new picture cache, then the root group.
    void Reset();
    // Shows a group's signals. A group of an outside platform clicked with
    // Ctrl held, or refetch, lists its children from the master again; the
    // views then drop its old sub-groups and take the new ones.
    void ShowGroup(const std::wstring &groupId, bool refetch);
    void ShowRootGroup();
    void SortRows(int mode);
    int CurrentSortMode() const { return m_sortMode; }
    const std::wstring &ShownGroup() const { return m_shownGroup; }
    const ResourceList &Rows() const { return m_rows; }

    // The master's notices (the pane's drain).
    void AddRows(const std::wstring &groupId, const ResourceList &resources);
    void UpdateRows(const std::wstring &groupId, const ResourceList &resources);
    void RemoveRows(const std::wstring &groupId, const ResourceList &resources);
    void MoveRows(const std::wstring &newGroupId, const ResourceList &resources, const std::wstring &oldGroupId);
    // The removal of a group's signals from every view (a notice naming
    // "all-signal"): pushed and applied at once.
    void PublishGroupSignalsRemoval(const std::wstring &groupId);
    // An online-status message: the map takes every item; the first item's
    // row shows its new picture at once.
    void UpdateOnlineStatus(const MSG_DEVICE_ONLINE_STATUS &message);

    // The row of a resource (by id); -1 when none.
    int FindRow(const TVK_RESOURCE *resource) const;
    // The picture index of a row (0 for no row or no picture): its status
    // picture, which is also what the list draws for the row's record.
    int GetRowImage(int row);
    int GetResourceImage(const TVK_RESOURCE *resource) override;
    void GetItemImageInfo(const TVK_RESOURCE *resource, int &type, int &output, bool &withAudio) override;
    // The first row whose name begins with text (case-blind), searched from
    // start to the end and then from the first row; -1 when none.
    int FindRowByText(const std::wstring &text, int start) const;

    ResourceList GetSelectedResources() const;
    std::shared_ptr<TVK_RESOURCE> GetFirstSelectedResource() const;
    // The selected rows' records to the selection event and the agent.
    void PublishListSelection();
    void SelectAllRows();

    // Whether a row's signal shows online (the platform's status for its
    // channels; the record's online flag for other signals).
    static bool PlatformOnline(const TVK_RESOURCE *resource);

    // ---- The list's menu (3002) and its commands ----
    // Opens the menu at a screen point; the master is asked first (on the
    // list's worker) which groups hold copies of the selection, the menu
    // then shows with the keys held when it was asked for.
    void OpenMenu(const QPoint &globalPos, bool byMouse);
    void OnCommand(unsigned id);
    // The selected rows' ids to the clipboard: one row alone its id (with
    // Shift also three tabs and its name); several rows each with its name.
    void CopySelectedIds(bool shiftHeld);
    // Requests queued on the list's worker or answers not yet applied.
    std::size_t Running() const { return m_worker ? m_worker->Pending() : 0; }
    // The delete question (null before the first delete).
    const DeleteQuestion *Deletion() const { return m_deleteQuestion; }
    // Where copies go: the group choice asks the operator for the target
    // groups (false: nothing chosen). A test's chooser takes its place.
    using GroupChooser = std::function<bool(const std::wstring &shownGroup, const ResourceList &resources,
                                            std::list<std::wstring> &groups, QWidget *owner)>;
    static void ReplaceGroupChooser(GroupChooser chooser);

protected:
    // How long the delete question waits for the modes showing the signals
    // (kModesReadBoundMs; a test's subclass gives its own).
    virtual std::chrono::milliseconds ModesReadBound() const;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    class NameFitter;
    void FillRows(const std::list<std::shared_ptr<TVK_RESOURCE>> &children);
    void InsertRowItem(int row, NameFitter &fit);
    void RebuildItems();
    int RowOfId(const std::wstring &id) const;
    // After the rows' order or count changed other than by an append.
    void RowsReordered() { m_rowOfValid = false; }
    bool CanAddRow(const TVK_RESOURCE &resource) const;
    pluginkit::CVPluginResourceMgrBase *Manager() const;
    void Push(int kind, const std::wstring &group, const ResourceList &resources);
    template <class R> void Run(std::function<R()> work, std::function<void(R)> done);
    void ViewOrModify(bool modify);
    void DeleteSelected();
    void CopyToGroups();

    pluginkit::CVPluginResourceMgrBase *m_manager = nullptr;
    ResourceList m_rows;
    mutable std::unordered_map<std::wstring, int> m_rowOf; // valid while m_rowOfValid
    mutable bool m_rowOfValid = false;
    std::wstring m_shownGroup;
    int m_sortMode = kByType;
    int m_anchor = -1;
    bool m_ctrlDown = false;
    mutable std::shared_mutex m_onlineLock;
    std::map<std::wstring, bool> m_online;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    DeleteQuestion *m_deleteQuestion = nullptr; // made at the first delete
    int m_running = 0; // requests holding the wait cursor
    std::uint64_t m_menuRequest = 0;
};

} // namespace signalplugin
