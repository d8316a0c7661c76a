// CSortableTreeCtrl: the resource tree with a choice of sort order, the base
// of the mode tree and the plan tree. Sort mode 0 sorts a group's children
// by CompareResourceOrder, 1 the reverse, 2 (after construction) groups and
// other types apart by type code first, CompareResourceOrder among equal
// types. SetSortMode re-sorts the children of one item only, not their
// descendants. A derived tree may compare otherwise again.
// GUI thread only.
#pragma once

#include <QCL_PluginKit/ResourceTree.h>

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

private:
    int m_sortMode = kByType;
};

} // namespace pluginkit
