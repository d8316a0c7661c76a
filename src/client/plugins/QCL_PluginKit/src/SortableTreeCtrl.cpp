// The sortable resource tree (see SortableTreeCtrl.h).
#include <QCL_PluginKit/SortableTreeCtrl.h>
#include <QCL_PluginKit/ResourceNotifier.h>

#include <QGuiApplication>

namespace pluginkit {

void CSortableTreeCtrl::SetSortMode(const std::wstring &resourceId, int mode)
{
    m_sortMode = mode;
    if (!ResourceMgr())
        return;
    HTREEITEM item = FindItemByResource(resourceId);
    if (!item)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    SortItems(item, true);
    QGuiApplication::restoreOverrideCursor();
}

int CSortableTreeCtrl::CompareResources(const RESOURCE_ITEM_DATA *a, const RESOURCE_ITEM_DATA *b) const
{
    const TVK_RESOURCE *ra = a ? a->resource.get() : nullptr;
    const TVK_RESOURCE *rb = b ? b->resource.get() : nullptr;
    switch (m_sortMode) {
    case kByNameAscending: return CompareResourceOrder(ra, rb);
    case kByNameDescending: return -CompareResourceOrder(ra, rb);
    case kByType:
        if (ra && rb && ra->type != rb->type)
            return ra->type - rb->type;
        return CompareResourceOrder(ra, rb);
    default: return 0;
    }
}

} // namespace pluginkit
