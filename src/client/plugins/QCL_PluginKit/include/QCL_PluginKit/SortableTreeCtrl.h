// CSortableTreeCtrl: the resource tree with a choice of sort order, the base
// of the mode tree and the plan tree. Sort mode 0 sorts a group's children
// by CompareResourceOrder, 1 the reverse, 2 (after construction) groups and
// other types apart by type code first, CompareResourceOrder among equal
// types. SetSortMode re-sorts the children of one item only, not their
// descendants. A derived tree may compare otherwise again.
//
// The tree keeps itself current from its plug-in's change notifier: message
// 0xC00 (the notifier's delivery) drains the notifier's whole queue and
// applies it in arrival order. It also puts hot-key texts back on and off
// its labels and opens every level.
// GUI thread only.
#pragma once

#include <QCL_PluginKit/ResourceNotifier.h>
#include <QCL_PluginKit/ResourceTree.h>

#include <QCL_PlexaExplorerHelper/HotKeys.h>

namespace pluginkit {

class CSortableTreeCtrl : public CResourceTreeBaseEx {
    Q_OBJECT
public:
    enum SortMode : int { kByNameAscending = 0, kByNameDescending = 1, kByType = 2 };

    using CResourceTreeBaseEx::CResourceTreeBaseEx;

    // Stores the mode; with a manager and an item for the id, sorts that
    // item's children (one level) under the wait cursor.
    virtual void SetSortMode(const std::wstring &resourceId, int mode);
    virtual int GetSortMode() const { return m_sortMode; }

    int CompareResources(const RESOURCE_ITEM_DATA *a, const RESOURCE_ITEM_DATA *b) const override;

    // ---- Changes from the notifier ------------------------------------------------------------
    void SetNotifier(CITVKNotifier *notifier) { m_notifier = notifier; }
    // Applies drained records (what 0xC00 does after taking the queue).
    void ApplyRecords(const std::list<CITVKNotifier::EventRecord> &records);
    // How many 0xC00 drains ran, and how many records they applied (tests).
    int Drains() const { return m_drains; }
    int RecordsApplied() const { return m_applied; }

    // ---- Labels and levels --------------------------------------------------------------------
    // Every item under `item` shows its resource's name again.
    void ResetItemLabels(HTREEITEM item);
    // Every item its name again, then each key bound to a resource of the
    // tree "name(key)" (the key's stored name, the last binding wins).
    void RelabelHotKeys(const PLUGIN_HOTKEYS &keys);
    // Expands every item that has children, or is a group.
    void ExpandAllItems();

protected:
    bool event(QEvent *event) override;

private:
    int m_sortMode = kByType;
    CITVKNotifier *m_notifier = nullptr;
    int m_drains = 0, m_applied = 0;
};

} // namespace pluginkit
