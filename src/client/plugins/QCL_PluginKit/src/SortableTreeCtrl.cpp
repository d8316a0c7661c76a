// The sortable resource tree (see SortableTreeCtrl.h).
#include <QCL_PluginKit/SortableTreeCtrl.h>
#include <QCL_PluginKit/ResourceNotifier.h>

#include <QCL_SoftwareUI/Types.h>

#include <QGuiApplication>

#include <functional>

namespace pluginkit {

// Sorts and labels a resource tree and keeps it in step with the notifier's change records. A
// drain message arrives in event, which takes the waiting records and has ApplyRecords pass each
// one to the handler for its kind. SetSortMode stores the mode that CompareResources reads, so it
// must be stored before the sort starts.
void CSortableTreeCtrl::SetSortMode(const std::wstring &resourceId, int mode)
{
    // Kept even if the returns below skip the sort, so later comparisons use the new mode.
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

// Missing data or a missing resource becomes a null pointer here. Types are compared only when
// both resources exist; equal types fall back to the resource order. An unknown mode makes all
// items equal.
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

void CSortableTreeCtrl::ApplyRecords(const std::list<CITVKNotifier::EventRecord> &records)
{
    using N = CITVKNotifier;
    for (const auto &r : records) {
        // Counted up front and taken back in the default case, so the total covers only records
        // that had a handler.
        ++m_applied;
        switch (r.kind) {
        case N::kAdded: OnResourcesAdded(r.group, r.resources); break;
        case N::kDeleted: OnResourcesRemoved(r.group, r.resources); break;
        case N::kModified: OnResourcesModified(r.group, r.resources); break;
        case N::kMoved: OnResourceMoved(r.group, r.resources, r.second); break;
        default: --m_applied; break; // a kind this tree does not know
        }
    }
}

// Puts the plain resource names back on everything below the item; the item's own text stays as it
// is.
void CSortableTreeCtrl::ResetItemLabels(HTREEITEM item)
{
    if (!item)
        return;
    for (int i = 0; i < item->childCount(); ++i) {
        HTREEITEM child = item->child(i);
        if (const RESOURCE_ITEM_DATA *d = ItemData(child); d && d->resource)
            child->setText(0, QString::fromStdWString(d->resource->name));
        ResetItemLabels(child);
    }
}

void CSortableTreeCtrl::RelabelHotKeys(const PLUGIN_HOTKEYS &keys)
{
    // Clears the labels of an earlier call first, so a resource that has lost its key does not
    // keep showing it. With text3 "Wall" and text1 "F5" the label becomes "Wall(F5)".
    ResetItemLabels(RootItem());
    for (const HOTKEY_DATA &k : keys.keys) {
        if (k.text2.empty())
            continue;
        if (HTREEITEM item = FindItemByResource(k.text2))
            item->setText(0, QString::fromStdWString(k.text3 + L"(" + k.text1 + L")"));
    }
}

void CSortableTreeCtrl::ExpandAllItems()
{
    std::function<void(HTREEITEM)> expand = [&](HTREEITEM item) {
        if (!item)
            return;
        const RESOURCE_ITEM_DATA *d = ItemData(item);
        if (item->childCount() > 0 || (d && d->resource && IsGroupType(d->resource->type)))
            if (!item->isExpanded())
                item->setExpanded(true); // a group not listed yet is listed now
        // The child count is read after the expansion, so children that it has just added are
        // visited too.
        for (int i = 0; i < item->childCount(); ++i)
            expand(item->child(i));
    };
    expand(RootItem());
}

bool CSortableTreeCtrl::event(QEvent *e)
{
    // The type test must come first: the cast is valid only for a window message event.
    if (e->type() == ui::WindowMessageEvent::EventType() &&
        static_cast<ui::WindowMessageEvent *>(e)->message == CITVKNotifier::kDrainMessage) {
        auto *message = static_cast<ui::WindowMessageEvent *>(e);
        message->result = 0;
        // Without a notifier the message still counts as handled and does not reach the base
        // class.
        if (!m_notifier)
            return true;
        ++m_drains;
        // Taken under the notifier's lock, applied outside it.
        ApplyRecords(m_notifier->TakeEvents());
        return true;
    }
    return CResourceTreeBaseEx::event(e);
}

} // namespace pluginkit
