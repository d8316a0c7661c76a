// The signal pane's trees (see SignalTreeCtrl.h).
#include "SignalTreeCtrl.h"

#include "groups/SelectSignalGroupDlg.h"
#include "module/SignalModule.h"
#include "trees/SignalMenus.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QCL_SoftwareUI/Types.h>

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PluginKit/LangFiles.h>
#include <QCL_SignalCommon/SignalSort.h>
#include <QCL_SignalCommon/SignalWndAgent.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>

#include <algorithm>
#include <cwctype>
#include <string>
#include <unordered_set>

namespace signalplugin {

namespace {

// These are positions in Images(). They hold as long as the base's InitImageList leaves exactly
// one entry and the group picture is pushed before the platform picture. Index 0 and -1 both mean
// no picture, as SetItemImage draws indices above 0.
constexpr int kGroupPicture = 1, kPlatformPicture = 2;
// Where SetItemImage keeps an item's picture indices.
constexpr int kImageRole = Qt::UserRole + 0x140, kSelectedImageRole = Qt::UserRole + 0x141;

// A picture that fails to load comes back null and unscaled. InitImageList still pushes it, as a
// null pixmap, so the indices after it do not shift.
QImage GroupPicture()
{
    QImage image = LoadTVKBmpFromHelper(1, 0, false, false, false);
    return image.isNull() ? image : image.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The GB28181 platform host's picture (the skin's bitmap 3035).
QImage PlatformPicture() { return QImage(QString::fromStdWString(HostFolder() + L"Skin/signal/3035.png")); }

} // namespace

// ---- Group tree ------------------------------------------------------------------------

CSignalTreeCtrl::CSignalTreeCtrl(QWidget *parent) : CResourceTreeBaseEx(parent)
{
    // Every row is one line beside a 16-pixel picture: the view takes the
    // first row's height for all instead of measuring each of 100,000 rows.
    setUniformRowHeights(true);
}

QItemSelectionModel::SelectionFlags CSignalTreeCtrl::selectionCommand(const QModelIndex &index,
                                                                      const QEvent *event) const
{
    // The tree's own selection is the one shown, as full-width rows; the item
    // view's selection would paint a second, narrower band on the current
    // item (the root after a load) or wherever a drag last passed.
    if (MultiSelect())
        return QItemSelectionModel::NoUpdate;
    return CResourceTreeBaseEx::selectionCommand(index, event);
}

// The host test comes before the general group test: a 0x9001 resource that IsGroupType also
// accepts would otherwise get the plain group picture. The GB28181 mark may stand anywhere in the
// id. Resources that are neither get -1, which SetItemImage draws as no icon.
int CSignalTreeCtrl::GetItemImage(const TVK_RESOURCE &resource)
{
    if (resource.type == 0x9001 && resource.oid.find(L"GB28181") != std::wstring::npos)
        return kPlatformPicture;
    return IsGroupType(resource.type) ? kGroupPicture : -1;
}

// The base runs first because its entry takes index 0. The two pushes must stay in this order to
// match kGroupPicture and kPlatformPicture.
void CSignalTreeCtrl::InitImageList()
{
    CResourceTreeBase::InitImageList();
    Images().push_back(QPixmap::fromImage(GroupPicture()));
    Images().push_back(QPixmap::fromImage(PlatformPicture()));
}

// The indices are stored as given, even when they are out of range and draw nothing, so ItemImage
// and ItemSelectedImage return what was set and not what could be shown. Because Images() is read
// here once, a picture has to be in that list before its index is passed in.
void CSignalTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage)
{
    if (!item)
        return;
    // Out-of-range indices and 0 give a null pixmap, which the checks below skip. With three
    // entries in Images(), index 2 gives a picture, while 3, 0 and -1 give none.
    auto picture = [this](int index) {
        return index > 0 && index < static_cast<int>(Images().size()) ? Images()[static_cast<std::size_t>(index)]
                                                                       : QPixmap();
    };
    QIcon icon;
    if (const QPixmap normal = picture(image); !normal.isNull())
        icon.addPixmap(normal, QIcon::Normal);
    // When no selected picture is added, QIcon derives the selected look from the normal one, so a
    // null pixmap must not be added in its place.
    if (const QPixmap selected = picture(selectedImage); !selected.isNull())
        icon.addPixmap(selected, QIcon::Selected);
    item->setIcon(0, icon);
    item->setData(0, kImageRole, image);
    item->setData(0, kSelectedImageRole, selectedImage);
}

// Returns the index last given to SetItemImage, or -1 for a null item or one that never had an
// image set.
int CSignalTreeCtrl::ItemImage(HTREEITEM item)
{
    const QVariant v = item ? item->data(0, kImageRole) : QVariant();
    return v.isValid() ? v.toInt() : -1;
}

int CSignalTreeCtrl::ItemSelectedImage(HTREEITEM item)
{
    const QVariant v = item ? item->data(0, kSelectedImageRole) : QVariant();
    return v.isValid() ? v.toInt() : -1;
}

// ---- Signal view ------------------------------------------------------------------------

CSignalTreeCtrlVer::CSignalTreeCtrlVer(bool flat, QWidget *parent) : CSignalTreeCtrl(parent), m_flat(flat)
{
    connect(this, &CResourceTreeBase::Reloaded, this, &CSignalTreeCtrlVer::OnReloaded);
    // The column is as wide as its texts. Measured over a thousand rows (the
    // header's default), the flat list of search hits spent most of its fill
    // laying out texts the operator does not see, at every geometry update;
    // the rows on screen decide its width.
    if (m_flat)
        header()->setResizeContentsPrecision(0);
}

// This calls CResourceTreeBase directly and passes over CSignalTreeCtrl's version, so the platform
// picture is not pushed and the slots after the group picture stay free for the helper. m_pictures
// gets a blank first entry to mirror the base's entry in Images(), so that one index means the
// same picture in both lists.
void CSignalTreeCtrlVer::InitImageList()
{
    CResourceTreeBase::InitImageList();
    m_pictures.clear();
    m_pictures.emplace_back();
    m_pictures.push_back(GroupPicture());
    Images().push_back(QPixmap::fromImage(m_pictures.back()));
    // The helper works on m_pictures through this pointer, so the vector must stay where it is for
    // as long as the helper lives.
    m_helper = std::make_unique<pluginkit::CTVK_ResImagelstHelper>(&m_pictures);
}

// Copies over the pictures that m_pictures has gained since the last call. The size of Images() is
// the next index to copy: with 2 pixmaps and 4 pictures, entries 2 and 3 are appended. This relies
// on both lists only growing at the end, since entries already copied are not compared again.
void CSignalTreeCtrlVer::SyncPictures()
{
    while (Images().size() < m_pictures.size())
        Images().push_back(QPixmap::fromImage(m_pictures[Images().size()]));
}

// Groups have a fixed picture, while other resources ask the helper, which picks an index from the
// type and the signal's state. Before InitImageList has created the helper the answer is 0, which
// SetItemImage draws as no icon.
int CSignalTreeCtrlVer::GetItemImage(const TVK_RESOURCE &resource)
{
    if (resource.type == 1)
        return kGroupPicture;
    if (!m_helper)
        return 0;
    int output = 0;
    bool audio = false, preview = false;
    // The signal details are read for type 3 alone, and the cast also guards against a type 3
    // record of another class. In both other cases the helper is asked with output 0 and both
    // flags off.
    if (const auto *s = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(&resource); s && resource.type == 3) {
        output = s->output;
        audio = s->AttachAudo && s->output != 19;
        preview = s->bPreview;
    }
    const int index = m_helper->GetImageIndex(resource.type, output, audio, preview);
    // The look-up can have added a picture to m_pictures. Without copying it to Images() before
    // returning, the new index would lie past the end of that list and SetItemImage would leave
    // the row without an icon.
    SyncPictures();
    return index;
}

namespace {

// The signal view's order key (SIGNAL_COMMON), with the item it belongs to.
struct OrderKey : SIGNAL_COMMON::SignalOrderKey {
    QTreeWidgetItem *item = nullptr;
};

OrderKey MakeOrderKey(const TVK_RESOURCE *r, int sortMode, QTreeWidgetItem *item = nullptr)
{
    OrderKey k;
    // Assigning through the base reference fills the inherited part of the key and leaves the item
    // to be set separately.
    static_cast<SIGNAL_COMMON::SignalOrderKey &>(k) = SIGNAL_COMMON::MakeSignalOrderKey(r, sortMode);
    k.item = item;
    return k;
}

int CompareOrderKeys(const OrderKey &a, const OrderKey &b, bool ascending)
{
    return SIGNAL_COMMON::CompareSignalOrderKeys(a, b, ascending);
}

} // namespace

// Uses the same keys and the same direction as SortItems, so that a single comparison agrees with
// a full sort. Missing item data is passed on as a null resource. The keys are built anew for each
// call, which is why SortItems does not sort through this method.
int CSignalTreeCtrlVer::CompareResources(const pluginkit::RESOURCE_ITEM_DATA *a,
                                         const pluginkit::RESOURCE_ITEM_DATA *b) const
{
    return CompareOrderKeys(MakeOrderKey(a ? a->resource.get() : nullptr, m_sortMode),
                            MakeOrderKey(b ? b->resource.get() : nullptr, m_sortMode), m_sortMode != 1);
}

void CSignalTreeCtrlVer::SortItems(HTREEITEM parent, bool)
{
    // The direction is the sort mode's (name descending for mode 1), also
    // where the base sorts a group it has just listed.
    if (!parent)
        return;
    const bool ascending = m_sortMode != 1;
    // One key is made per child before sorting, because a sort compares a child many times: 1,000
    // children need 1,000 keys here, against roughly 20,000 if two were built for each of some
    // 10,000 comparisons.
    std::vector<OrderKey> keys;
    keys.reserve(static_cast<std::size_t>(parent->childCount()));
    for (int i = 0; i < parent->childCount(); ++i) {
        QTreeWidgetItem *child = parent->child(i);
        const auto *d = ItemData(child);
        keys.push_back(MakeOrderKey(d ? d->resource.get() : nullptr, m_sortMode, child));
    }
    auto before = [ascending](const OrderKey &x, const OrderKey &y) { return CompareOrderKeys(x, y, ascending) < 0; };
    // A group already in order is left alone, which spares taking its children out and opening its
    // groups again.
    if (std::is_sorted(keys.begin(), keys.end(), before))
        return;
    // Stable, so children whose keys compare equal keep their present order and do not change
    // places from one sort to the next.
    std::stable_sort(keys.begin(), keys.end(), before);
    // Taken out and put back, an item forgets that it was open: the open
    // groups (and their open groups) are opened again, an empty one too (its
    // listing may still be on the worker). Only groups are asked: asking a
    // row whether it is open costs a look-up in the view.
    std::vector<QTreeWidgetItem *> open;
    // Walks down through open groups and records a group before the groups inside it. It does not
    // enter closed groups, so an open group inside a closed one is not recorded and comes back
    // closed.
    std::function<void(QTreeWidgetItem *)> collect = [&](QTreeWidgetItem *group) {
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem *child = group->child(i);
            const auto *d = ItemData(child);
            if (d && d->resource && IsGroupType(d->resource->type) && child->isExpanded()) {
                open.push_back(child);
                collect(child);
            }
        }
    };
    for (const OrderKey &k : keys)
        if (k.kind == 0 && k.item->isExpanded()) {
            open.push_back(k.item);
            collect(k.item);
        }
    // From here until addChildren the children belong to nobody but this method. The keys hold one
    // entry per child, so putting back the items of the keys loses none. Nothing that may return
    // early belongs between the two calls.
    parent->takeChildren();
    QList<QTreeWidgetItem *> children;
    children.reserve(static_cast<qsizetype>(keys.size()));
    for (const OrderKey &k : keys)
        children.push_back(k.item);
    parent->addChildren(children);
    // Opening has to wait until the items are back in the tree, since setExpanded does nothing on
    // an item that has no view.
    for (QTreeWidgetItem *item : open)
        item->setExpanded(true);
}

// The flat list is filled from outside by InsertResourceWithGroup, so its rows count as loaded
// whatever the base's own bookkeeping says. In tree mode the base answers.
bool CSignalTreeCtrlVer::IsGroupLoaded(HTREEITEM item) const
{
    return m_flat || CSignalTreeCtrl::IsGroupLoaded(item);
}

void CSignalTreeCtrlVer::ItemsAttached(HTREEITEM, const QList<QTreeWidgetItem *> &items)
{
    // Groups listed while a reload fills the tree open up too, so that the
    // whole tree ends expanded (each expansion lists that group).
    if (!m_expandInserted)
        return;
    for (QTreeWidgetItem *item : items)
        if (const auto *d = ItemData(item); d && d->resource && d->resource->type == 1)
            item->setExpanded(true);
}

// The current group's item is forgotten before the base reloads, as the pointer would otherwise
// outlive the item. Opening of inserted groups is switched off until OnReloaded has the new root
// in place.
void CSignalTreeCtrlVer::ReloadResources()
{
    m_expandInserted = false;
    m_currentGroupItem = nullptr;
    CSignalTreeCtrl::ReloadResources();
}

// Makes the new root the current group, sorts it and then opens the tree. The flat list has no
// group tree to open, and a null root leaves the state as ReloadResources set it.
void CSignalTreeCtrlVer::OnReloaded(QTreeWidgetItem *root)
{
    if (m_flat || !root)
        return;
    m_currentGroupItem = root;
    const auto *data = ItemData(root);
    m_currentGroupId = data && data->resource ? data->resource->oid : std::wstring();
    SortItems(root, m_sortMode != 1);
    // Set before ExpandAll, because opening a group can have it listed at once or later, and
    // ItemsAttached opens the groups that arrive only while this flag is on.
    m_expandInserted = true;
    ExpandAll();
}

// Opens the type 1 groups that are in the tree now, while those that arrive later are left to
// ItemsAttached. A child is opened before the walk enters it, so that children listed during the
// opening are visited too. Groups of other types, such as 0x9001, are not opened.
void CSignalTreeCtrlVer::ExpandAll()
{
    std::function<void(HTREEITEM)> expand = [&](HTREEITEM item) {
        for (int i = 0; i < item->childCount(); ++i) {
            HTREEITEM child = item->child(i);
            const auto *d = ItemData(child);
            if (d && d->resource && d->resource->type == 1) {
                child->setExpanded(true);
                expand(child);
            }
        }
    };
    if (HTREEITEM root = RootItem()) {
        expand(root);
        root->setExpanded(true);
    }
}

void CSignalTreeCtrlVer::OnResourcesAdded(const std::wstring &group,
                                          const std::vector<std::shared_ptr<TVK_RESOURCE>> &added)
{
    // Groups the master adds later stay closed; a reload whose listings are
    // still on the worker keeps opening its own groups as they arrive (else
    // a push during the fill leaves them closed and never listed).
    const bool reloadOpens = m_expandInserted;
    // ItemsAttached reads this flag while the base inserts, so it is off for exactly that call and
    // put back straight after.
    m_expandInserted = false;
    CSignalTreeCtrl::OnResourcesAdded(group, added);
    m_expandInserted = reloadOpens;
    // A signal copied into a further group already has an item elsewhere,
    // for which the base adds none: the copy gets an item of its own under
    // the group, while the id's map entry stays with the first item (a
    // removal from one group takes that group's child, see below).
    auto g = m_items.find(group);
    if (g == m_items.end() || !g->second.loaded || !g->second.item)
        return;
    HTREEITEM groupItem = g->second.item;
    const pluginkit::RESOURCE_ITEM_DATA *groupData = ItemData(groupItem);
    if (!(IsAdmin() || (groupData && groupData->fullRight)))
        return;
    // The group's child ids, folded, taken once: a drain of many additions
    // into a large group would otherwise scan every child for each record.
    auto folded = [](std::wstring id) {
        for (wchar_t &c : id)
            c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        return id;
    };
    std::unordered_set<std::wstring> children;
    bool childrenTaken = false;
    // Fills the set of child ids on first use and answers from it afterwards. The ids are folded
    // on both sides, so a child "AB-1" is found for a pushed "ab-1".
    auto hasChild = [&](const std::wstring &id) {
        if (!childrenTaken) {
            childrenTaken = true;
            children.reserve(static_cast<std::size_t>(groupItem->childCount()));
            for (int i = 0; i < groupItem->childCount(); ++i)
                if (const auto *d = ItemData(groupItem->child(i)); d && d->resource)
                    children.insert(folded(d->resource->oid));
        }
        return children.count(folded(id)) != 0;
    };
    // A signal whose own item is a child of the group (the base just put it
    // there, or it was there) needs no copy: the children's ids are taken
    // only for a signal whose item lies elsewhere.
    std::vector<std::pair<std::shared_ptr<TVK_RESOURCE>, ItemEntry>> copies;
    // The copy's map entry is saved along with the record, because the insertion below can point
    // the id at the new item. Groups are left out, as are signals with no item at all and those
    // already under this group.
    for (const auto &r : added)
        if (r && !IsGroupType(r->type))
            if (auto it = m_items.find(r->oid); it != m_items.end() && it->second.item &&
                                                it->second.item->parent() != groupItem && !hasChild(r->oid))
                copies.emplace_back(r, it->second);
    if (copies.empty())
        return;
    InsertBatch(groupItem, [&] {
        for (const auto &c : copies)
            InsertResourceItem(groupItem, c.first, {});
    });
    // Puts the saved entries back. Example: signal S has its item under group A and is pushed into
    // B. The insertion adds a second item under B, and the map entry for S is then set to A's item
    // again, which OnResourcesRemoved relies on to tell the two apart.
    for (const auto &c : copies)
        m_items[c.first->oid] = c.second;
    SortItems(groupItem, m_sortMode != 1);
}

// Decides for each record which item goes. If the group has a child with that id, the child goes.
// If the group is shown without it and the signal's own item lies elsewhere, nothing goes. If the
// group has no item in the tree, the signal's own item goes. With S under A and a copy under B, a
// removal from B deletes the copy and keeps the map entry for A.
void CSignalTreeCtrlVer::OnResourcesRemoved(const std::wstring &group,
                                            const std::vector<std::shared_ptr<TVK_RESOURCE>> &removed)
{
    HTREEITEM groupItem = nullptr;
    if (auto g = m_items.find(group); g != m_items.end())
        groupItem = g->second.item;
    // The direct children of the group that carry a removed id.
    std::map<std::wstring, HTREEITEM> children;
    // Matching ignores case, but the map is keyed by the id as written in the removal record,
    // since that is the text the loop below looks up. If two children carry the same id, the first
    // one is kept.
    if (groupItem)
        for (int i = 0; i < groupItem->childCount(); ++i) {
            const auto *d = ItemData(groupItem->child(i));
            if (!d || !d->resource)
                continue;
            for (const auto &r : removed)
                if (r && pluginkit::SameTextNoCase(r->oid, d->resource->oid))
                    children.emplace(r->oid, groupItem->child(i));
        }
    for (const auto &r : removed) {
        if (!r)
            continue;
        auto it = m_items.find(r->oid);
        if (it == m_items.end() || !it->second.item)
            continue;
        HTREEITEM own = it->second.item;
        auto c = children.find(r->oid);
        // A removal from a group the tree shows without that signal (a
        // copy's group not opened yet) leaves the signal's items elsewhere.
        if (c == children.end() && groupItem && own->parent() != groupItem)
            continue;
        HTREEITEM victim = c != children.end() ? c->second : own;
        // Whatever item goes takes its map entries with it (the map would
        // otherwise hand out a deleted item).
        if (victim == own)
            m_items.erase(it);
        // This must run before DeleteItemTree, as the key is read from the item's own data. An
        // item without data gives a null key, which matches nothing because
        // InsertResourceWithGroup never stores one.
        m_groupOf.erase(ItemData(victim) ? ItemData(victim)->resource.get() : nullptr);
        DeleteItemTree(victim);
        // The item is gone now, so a second record with the same id must not find its pointer
        // here.
        if (c != children.end())
            children.erase(c);
    }
}

// Walks the group's children instead of using the map, because an id's entry there names one item
// and a copy in this group would keep its old text. The base then handles the same records in its
// own way.
void CSignalTreeCtrlVer::OnResourcesModified(const std::wstring &group,
                                             const std::vector<std::shared_ptr<TVK_RESOURCE>> &modified)
{
    if (auto g = m_items.find(group); g != m_items.end() && g->second.item) {
        HTREEITEM groupItem = g->second.item;
        for (int i = 0; i < groupItem->childCount(); ++i) {
            const auto *d = ItemData(groupItem->child(i));
            if (!d || !d->resource)
                continue;
            for (const auto &r : modified)
                if (r && pluginkit::SameTextNoCase(r->oid, d->resource->oid))
                    groupItem->child(i)->setText(0, QString::fromStdWString(r->name));
        }
    }
    CSignalTreeCtrl::OnResourcesModified(group, modified);
}

// ---- Flat mode ----------------------------------------------------------------------------

HTREEITEM CSignalTreeCtrlVer::InsertResourceWithGroup(HTREEITEM parent, const std::shared_ptr<TVK_RESOURCE> &resource,
                                                      const std::shared_ptr<TVK_RESOURCE> &group)
{
    // The key is the address of the resource object, so an entry means something only while that
    // object lives, and for one object given twice the later group wins. ClearFlat and
    // OnResourcesRemoved drop entries when items go. In tree mode the group argument is ignored,
    // as the parent item already tells it.
    if (m_flat && group && resource)
        m_groupOf[resource.get()] = group;
    return CSignalTreeCtrl::InsertResourceItem(parent, resource, {});
}

// The groups and the selection are dropped first, so that neither refers to an item being deleted.
// Rows are taken from the end, which spares moving up the rows that remain.
void CSignalTreeCtrlVer::ClearFlat()
{
    m_groupOf.clear();
    ClearSelection();
    while (topLevelItemCount() > 0)
        DeleteItemTree(topLevelItem(topLevelItemCount() - 1));
}

// Returns null for a resource with no recorded group, which is the usual case in tree mode.
// Callers have to check.
std::shared_ptr<TVK_RESOURCE> CSignalTreeCtrlVer::GroupOf(const TVK_RESOURCE *resource) const
{
    auto it = m_groupOf.find(resource);
    return it == m_groupOf.end() ? nullptr : it->second;
}

// Appends the resources to out and then strikes one entry for each child whose name is among them.
// Names are compared without regard to case, and ids play no part. Example: with resources Cam,
// cam and Door and one child CAM, the first match goes and cam and Door remain. The search covers
// everything in out, including entries the caller had put there before.
void CSignalTreeCtrlVer::FilterExistingChildren(const std::vector<std::shared_ptr<TVK_RESOURCE>> &resources,
                                                std::vector<std::shared_ptr<TVK_RESOURCE>> &out, HTREEITEM group) const
{
    std::vector<std::wstring> existing;
    if (group)
        for (int i = 0; i < group->childCount(); ++i) {
            const auto *d = ItemData(group->child(i));
            if (!d || !d->resource)
                continue;
            if (std::any_of(resources.begin(), resources.end(),
                            [&](const auto &r) { return r && pluginkit::SameTextNoCase(r->name, d->resource->name); }))
                existing.push_back(d->resource->name);
        }
    out.insert(out.end(), resources.begin(), resources.end());
    for (const auto &name : existing) {
        auto it = std::find_if(out.begin(), out.end(), [&](const auto &r) { return r && pluginkit::SameTextNoCase(r->name, name); });
        if (it != out.end())
            out.erase(it);
    }
}

// In tree mode the path comes from the item's place in the tree. Flat rows have no group above
// them, so the path is looked up from the group recorded with the row, and info stays as it was
// passed in. An empty path means there is nothing to show.
void CSignalTreeCtrlVer::GetToolTipText(HTREEITEM item, std::wstring &path, std::wstring &info) const
{
    if (!m_flat) {
        GetItemGroupPath(item, path, info);
        return;
    }
    if (m_groupOf.empty())
        return;
    const auto *d = ItemData(item);
    if (!d || !d->resource)
        return;
    if (auto group = GroupOf(d->resource.get()))
        FindLocalResourceParentGroup(1, group->oid, path, nullptr);
}

// Tooltip events are answered here in full and do not reach the base. Over empty space, or a row
// without a path, the tip still on screen is hidden, as it would otherwise go on describing the
// row the pointer has left.
bool CSignalTreeCtrlVer::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        if (HTREEITEM item = itemAt(help->pos())) {
            std::wstring path, info;
            GetToolTipText(item, path, info);
            if (!path.empty()) {
                QToolTip::showText(help->globalPos(), QString::fromStdWString(path), viewport());
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return CSignalTreeCtrl::viewportEvent(event);
}

// ---- Selection hand-over -----------------------------------------------------------------------

std::vector<std::shared_ptr<TVK_RESOURCE>> CSignalTreeCtrlVer::SelectedResources() const
{
    std::vector<std::shared_ptr<TVK_RESOURCE>> out;
    // The tree's own selection is asked, not Qt's selectedItems(): with multiple selection,
    // selectionCommand keeps the item view's selection from being updated.
    ForEachVisible([&](HTREEITEM item) {
        if (IsItemSelected(item))
            if (const auto *d = ItemData(item); d && d->resource)
                out.push_back(d->resource);
        return true;
    });
    return out;
}

// Sends the same list out as an event and to the view manager's agent, so the two agree. An empty
// selection is not sent, so receivers keep the last one they were given.
void CSignalTreeCtrlVer::HandOverSelection()
{
    const auto selected = SelectedResources();
    if (selected.empty())
        return;
    std::list<std::shared_ptr<TVK_RESOURCE>> list(selected.begin(), selected.end());
    signalcommon::RaiseSignalSelectionEvent(kSignalPluginGuid, list);
    ViewMgr().Agent().SetSelectedResources(list);
}

void CSignalTreeCtrlVer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        HandOverSelection();
    CSignalTreeCtrl::mouseReleaseEvent(event);
}

} // namespace signalplugin

// ---- Menus and commands --------------------------------------------------------------------------

namespace signalplugin {

// Requests whose answers never arrived have each left one wait cursor on the application-wide
// stack. With m_running at 2 the loop takes off two, and without it the wait cursor would stay
// after the tree is gone.
CSignalTreeCtrl::~CSignalTreeCtrl()
{
    if (m_worker)
        m_worker->Stop(std::chrono::milliseconds(4000));
    while (m_running-- > 0)
        QGuiApplication::restoreOverrideCursor();
}

// Runs work on the tree's worker and then done with its result, showing the wait cursor in
// between. The worker is created at the first request. Work must not touch widgets, and it should
// capture by value what it needs from the tree. If the request is not accepted, done is never
// called.
template <class R> void CSignalTreeCtrl::Run(std::function<R()> work, std::function<void(R)> done)
{
    if (!m_worker)
        m_worker = std::make_unique<pluginkit::RequestWorker>(this, L"signal tree");
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ++m_running;
    const bool posted = m_worker->Post<R>(std::move(work), [this, done = std::move(done)](R result) {
        --m_running;
        QGuiApplication::restoreOverrideCursor();
        // The cursor is restored before done runs, because done may open a message box or start
        // another Run, as DeleteGroups does with its question and its second request.
        done(std::move(result));
    });
    if (!posted) {
        --m_running;
        QGuiApplication::restoreOverrideCursor();
    }
}

void CSignalTreeCtrl::contextMenuEvent(QContextMenuEvent *event)
{
    OpenMenu(event->globalPos(), itemAt(viewport()->mapFrom(this, event->pos())));
    event->accept();
}

// The menu returns the chosen id instead of sending a command, so OnCommand runs after it has
// closed. An id of 0 means that nothing was chosen.
void CSignalTreeCtrl::OpenMenu(const QPoint &globalPos, HTREEITEM hit)
{
    CSUIMenu menu;
    CSUIMenu *popup = LoadSignalMenu(menu, kGroupTreeMenu);
    if (!popup)
        return;
    PrepareGroupTreeMenu(*popup, *this, hit, IsAdmin() != 0);
    if (const int id = popup->TrackPopupMenu(ui::TPM_RETURNCMD, globalPos.x(), globalPos.y(), this); id > 0)
        OnCommand(static_cast<unsigned>(id));
}

// The root is left out, so a selection that includes it cannot put it into a deletion.
std::vector<std::shared_ptr<TVK_RESOURCE>> CSignalTreeCtrl::SelectedResourcesNoRoot() const
{
    std::vector<std::shared_ptr<TVK_RESOURCE>> out;
    ForEachVisible([&](HTREEITEM item) {
        if (IsItemSelected(item) && !IsRootItem(item))
            if (const auto *d = ItemData(item); d && d->resource)
                out.push_back(d->resource);
        return true;
    });
    return out;
}

// The first argument of the property dialogs follows the command: 0 to view, 1 to add and 2 to
// modify. The resource acted on is the selected one, and the parent is that of the selection's
// anchor.
void CSignalTreeCtrl::OnCommand(unsigned id)
{
    std::shared_ptr<TVK_RESOURCE> selected, parent;
    GetSelectedResource(selected);
    if (HTREEITEM anchor = Anchor())
        GetParentResource(parent, anchor);
    switch (id) {
    case ID_GT_REFRESH:
        ReloadResources();
        break;
    case ID_GT_DELETE:
        DeleteSelectedGroups();
        break;
    // A selected signal cannot take another signal under it, so the operator is told to select a
    // group. With nothing selected the command does nothing.
    case ID_GT_ADDSIGNAL:
        if (selected && !IsGroupType(selected->type))
            AskOrTell(this, Text(L"IDS_SELECT_GROUP_ADD_SIGNAL"), Text(L"IDS_ERROR_TIPS"), ui::MB_ICONWARNING);
        else if (selected)
            ShowSignalPropertyDialog(1, L"", selected->oid, this);
        break;
    case ID_GT_VIEW:
    case ID_GT_MODIFY:
        // The signal dialog needs the parent group's id, so a signal without a parent opens
        // nothing. A type 1 group may lack a parent, as the root does, and then passes an empty
        // id.
        if (selected && parent && !IsGroupType(selected->type))
            ShowSignalPropertyDialog(id == ID_GT_VIEW ? 0 : 2, selected->oid, parent->oid, this);
        else if (selected && selected->type == 1)
            ShowSignalGroupDialog(id == ID_GT_VIEW ? 0 : 2, parent ? parent->oid : std::wstring(), selected->oid, this);
        else if (selected && parent && selected->type == 0x9001)
            ShowServerDialog(id == ID_GT_VIEW ? 0 : 2, selected->oid, parent->oid, this);
        break;
    case ID_GT_3RD:
        if (selected && selected->type == 1 && selected->oid.find(kOutsidePrefix) == std::wstring::npos)
            ShowServerDialog(1, L"", selected->oid, this);
        break;
    // A type 1 selection becomes the parent of the new group. For another selection, such as a
    // signal, the new group goes beside it, under the same parent.
    case ID_GT_ADDGROUP:
        if (selected && selected->type == 1)
            ShowSignalGroupDialog(1, selected->oid, L"", this);
        else if (parent)
            ShowSignalGroupDialog(1, parent->oid, L"", this);
        break;
    default:
        break;
    }
}

// Splits the selection into servers and ordinary resources, which are deleted by separate
// requests. Example: server S, group G beneath it and an unrelated group X are selected. The lists
// start as servers S and ordinary G, X, the walk below S finds G, and ordinary ends as X alone.
CSignalTreeCtrl::DeletionLists
CSignalTreeCtrl::CollectDeletion(const std::vector<std::shared_ptr<TVK_RESOURCE>> &selected) const
{
    DeletionLists out;
    for (const auto &r : selected) {
        if (!r)
            continue;
        if (r->type == 0x9001)
            out.servers.push_back(r->oid);
        else if (!BeginsWith(r->oid, kOutsidePrefix))
            out.ordinary.push_back(r->oid);
    }
    // Hosts that did not come in as type 0x9001 are recognised by their id prefix. For the moment
    // they stand in both lists, and the loop over the servers below takes them out of the ordinary
    // one.
    for (const auto &id : out.ordinary)
        if (BeginsWith(id, kOutsideHostPrefix) || BeginsWith(id, kJoinedHostPrefix))
            out.servers.push_back(id);
    // A server goes with everything under it: its descendants leave the
    // ordinary list.
    std::set<std::wstring> descendants;
    pluginkit::CVPluginResourceMgrBase *manager = ResourceMgr();
    // The seen set stops a group that is reachable from itself from being walked forever, and the
    // depth limit bounds the recursion in any case. Just the descendants that were selected
    // themselves are noted, as the others are not in a list.
    std::function<void(const std::wstring &, std::set<std::wstring> &, int)> collect =
        [&](const std::wstring &group, std::set<std::wstring> &seen, int depth) {
            if (!manager || depth >= kMaxGroupDepth || !seen.insert(group).second)
                return;
            std::list<std::shared_ptr<TVK_RESOURCE>> children;
            manager->EnumResourcesOfGroup(group, children, false);
            for (const auto &c : children) {
                if (!c)
                    continue;
                if (std::find(out.ordinary.begin(), out.ordinary.end(), c->oid) != out.ordinary.end())
                    descendants.insert(c->oid);
                if (IsGroupType(c->type))
                    collect(c->oid, seen, depth + 1);
            }
        };
    for (const auto &server : out.servers) {
        std::set<std::wstring> seen;
        collect(server, seen, 0);
        out.ordinary.remove(server);
    }
    out.ordinary.remove_if([&](const std::wstring &id) { return descendants.count(id) > 0; });
    return out;
}

void CSignalTreeCtrl::DeleteSelectedGroups() { DeleteGroups(SelectedResourcesNoRoot()); }

// Works in three steps: the worker sorts the selection into lists, the operator is asked, and a
// second request deletes. The selection is captured by value, so what is deleted is what was
// selected when the command was given, even if the tree changes meanwhile.
void CSignalTreeCtrl::DeleteGroups(const std::vector<std::shared_ptr<TVK_RESOURCE>> &selected)
{
    Run<DeletionLists>([this, selected] { return CollectDeletion(selected); },
                       [this](DeletionLists lists) {
                           if (lists.ordinary.empty() && lists.servers.empty())
                               return;
                           if (AskOrTell(this, Text(L"IDS_STR_DELETERESOURCE"), Text(L"IDS_STR_QUERY"),
                                         ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
                               return;
                           Run<std::shared_ptr<ResourceErrors>>(
                               [lists] {
                                   auto errors = std::make_shared<ResourceErrors>();
                                   // Type 1 goes first and 0x9001 second, and an empty list sends
                                   // no request. Both results are collected, so an error with the
                                   // first does not hold back the second and the operator sees
                                   // them together.
                                   for (const auto &[type, ids] : {std::pair<int, const std::list<std::wstring> *>{
                                                                       1, &lists.ordinary},
                                                                   {0x9001, &lists.servers}}) {
                                       if (ids->empty())
                                           continue;
                                       std::wstring end;
                                       errors->Add(RemoveResourceByIDSTL(type, *ids, end, 3000), end);
                                   }
                                   return errors;
                               },
                               [this](std::shared_ptr<ResourceErrors> errors) {
                                   // The selection moves to the root whether or not the deletion
                                   // succeeded, since the rows selected before may be about to go.
                                   if (HTREEITEM root = RootItem()) {
                                       ClearSelection();
                                       SelectItemsEx(root, true);
                                       setCurrentItem(root);
                                   }
                                   errors->Show();
                               });
                       });
}

// ---- The signal view's menu ---------------------------------------------------------------------

void CSignalTreeCtrlVer::SetClicked(HTREEITEM item, const std::shared_ptr<TVK_RESOURCE> &resource)
{
    // Stored even when null, so a click on empty space clears the clicked resource while the
    // current group stays as it was.
    m_clicked = resource;
    if (!item || !resource)
        return;
    if (resource->type == 1) {
        m_currentGroupItem = item;
        return;
    }
    m_currentGroupItem = item->parent();
    const auto *d = ItemData(m_currentGroupItem);
    m_currentGroupId = d && d->resource ? d->resource->oid : std::wstring();
}

void CSignalTreeCtrlVer::OpenMenu(const QPoint &globalPos, HTREEITEM hit)
{
    // Numbers the right clicks, so that a late answer from the worker cannot open an outdated
    // menu. If request 5 is still waiting when another click makes the counter 6, the answer to 5
    // finds the numbers unequal and returns.
    const std::uint64_t request = ++m_menuRequest;
    auto show = [this, globalPos, hit, request](const CopyState *state) {
        if (request != m_menuRequest)
            return; // superseded by a later right click
        CSUIMenu menu;
        CSUIMenu *popup = LoadSignalMenu(menu, kSignalViewMenu);
        if (!popup || !PrepareSignalViewMenu(*popup, *this, hit, state, IsAdmin() != 0))
            return;
        if (const int id = popup->TrackPopupMenu(ui::TPM_RETURNCMD, globalPos.x(), globalPos.y(), this); id > 0)
            OnCommand(static_cast<unsigned>(id));
    };
    // Without a need for the copy state the menu opens at once, with a null state, and no request
    // is made.
    if (!SignalViewMenuNeedsCopyState(*this, hit)) {
        show(nullptr);
        return;
    }
    const auto *d = ItemData(hit);
    // For a clicked signal the group is that of its parent item, which can differ from the current
    // group. In other cases the current group's id is used.
    std::wstring group = m_currentGroupId;
    if (d && d->resource && d->resource->type != 1)
        if (const auto *p = ItemData(hit->parent()); p && p->resource)
            group = p->resource->oid;
    const auto selected = SelectedResources();
    std::list<std::shared_ptr<TVK_RESOURCE>> list(selected.begin(), selected.end());
    Run<CopyState>(
        [group, list] {
            CopyState state;
            QuerySignalCopyState(group, list, state);
            return state;
        },
        [show](CopyState state) { show(&state); });
}

// Groups the selected signals by the group they are to be removed from. In tree mode that is the
// current group for all of them, while flat hits may come from several: S1 and S3 from A and S2
// from B give A with S1, S3 and B with S2. Ids that begin with kOutsidePrefix are skipped.
std::map<std::wstring, std::list<std::wstring>> CSignalTreeCtrlVer::CollectSignalDeletion() const
{
    std::map<std::wstring, std::list<std::wstring>> byGroup;
    for (const auto &r : SelectedResources()) {
        if (BeginsWith(r->oid, kOutsidePrefix))
            continue;
        std::wstring group = m_currentGroupId;
        if (m_flat) {
            const auto g = GroupOf(r.get());
            group = g ? g->oid : std::wstring();
        }
        byGroup[group].push_back(r->oid);
    }
    return byGroup;
}

void CSignalTreeCtrlVer::DeleteSelectedSignals()
{
    // After a click on a group, the command means the groups. The group deletion has its own
    // question and its own lists.
    if (m_clicked && IsGroupType(m_clicked->type)) {
        DeleteSelectedGroups();
        return;
    }
    // The selection of this moment is what the question names and what is
    // deleted: it may change while the modes are read.
    std::vector<std::wstring> names;
    for (const auto &r : SelectedResources())
        if (r)
            names.push_back(r->name);
    if (names.empty())
        return;
    const auto byGroup = CollectSignalDeletion();
    std::vector<std::wstring> signalIds;
    for (const auto &[group, ids] : byGroup)
        signalIds.insert(signalIds.end(), ids.begin(), ids.end());
    // The question names the modes showing the signals: read on a worker,
    // asked when the answer is in or the read's bound has passed; a delete
    // pressed meanwhile asks nothing more.
    if (!m_deleteQuestion)
        m_deleteQuestion = new DeleteQuestion(this, ModesReadBound());
    m_deleteQuestion->Start(signalIds, [this, names, byGroup](const ModesShowing &modes) {
        // The map can be empty although names were found, since CollectSignalDeletion skips ids
        // with kOutsidePrefix. In that case no request is sent.
        if (AskDeleteSignals(this, names, modes) != ui::IDYES || byGroup.empty())
            return;
        Run<std::shared_ptr<ResourceErrors>>([byGroup] { return RemoveSignalsFromGroups(byGroup); },
                                             [](std::shared_ptr<ResourceErrors> errors) { errors->Show(); });
    });
}

std::chrono::milliseconds CSignalTreeCtrlVer::ModesReadBound() const
{
    return std::chrono::milliseconds(kModesReadBoundMs);
}

// Translates the signal view's commands to those of the group tree where both do the same. The
// base is called by its qualified name, as an unqualified call would come back here.
void CSignalTreeCtrlVer::OnCommand(unsigned id)
{
    switch (id) {
    case ID_SV_VIEW:
        CSignalTreeCtrl::OnCommand(ID_GT_VIEW);
        break;
    case ID_SV_SORT_NAMEUP:
    case ID_SV_SORT_NAMEDOWN:
    case ID_SV_SORT_TYPE:
        // The modes are 0 for name ascending, 1 for name descending and 2 for type, and mode 1
        // alone sorts downwards. The current group is sorted at once, and others take on the new
        // mode when they are next sorted.
        m_sortMode = id == ID_SV_SORT_NAMEUP ? 0 : id == ID_SV_SORT_NAMEDOWN ? 1 : 2;
        if (m_currentGroupItem)
            SortItems(m_currentGroupItem, m_sortMode != 1);
        break;
    case ID_SV_ADDSIGNAL:
        // With a group clicked, or nothing, the base decides from the selection. With a signal
        // clicked, the new one goes into the current group, so the base's request to select a
        // group does not appear.
        if (!m_clicked || m_clicked->type == 1)
            CSignalTreeCtrl::OnCommand(ID_GT_ADDSIGNAL);
        else if (!m_currentGroupId.empty())
            ShowSignalPropertyDialog(1, L"", m_currentGroupId, this);
        break;
    case ID_SV_MODIFY:
        CSignalTreeCtrl::OnCommand(ID_GT_MODIFY);
        break;
    case ID_SV_DELETE:
        DeleteSelectedSignals();
        break;
    case ID_SV_REFRESH:
        CSignalTreeCtrl::OnCommand(ID_GT_REFRESH);
        break;
    case ID_SV_KVM: {
        if (!m_clicked)
            break;
        // Copied out because m_clicked can change with the next click while the request is still
        // waiting.
        const std::wstring signalId = m_clicked->oid;
        Run<KvmRefresh>([signalId] { return RefreshKvmDevices(signalId); },
                 [this](const KvmRefresh &refresh) { TellKvmRefresh(this, refresh); });
        break;
    }
    case ID_SV_COPY: {
        const auto selected = SelectedResources();
        std::list<std::wstring> groups;
        // The conditions run in this order, so the target dialog does not open without a
        // selection. Cancelling it or choosing no group ends the command without a request.
        if (selected.empty() || !ChooseCopyTargets(m_currentGroupId, selected, groups, this) || groups.empty())
            break;
        const std::list<std::shared_ptr<TVK_RESOURCE>> resources(selected.begin(), selected.end());
        Run<std::shared_ptr<ResourceErrors>>([groups, resources] { return CopySignalsToGroups(groups, resources); },
                                             [](std::shared_ptr<ResourceErrors> errors) { errors->Show(); });
        break;
    }
    case ID_SV_3RD:
        if (!m_clicked || m_clicked->type == 1)
            CSignalTreeCtrl::OnCommand(ID_GT_3RD);
        break;
    case ID_SV_ADDGROUP:
        // A clicked type 1 group becomes the parent of the new group. Otherwise the current group
        // does, and without one the command does nothing.
        if (m_clicked && m_clicked->type == 1)
            ShowSignalGroupDialog(1, m_clicked->oid, L"", this);
        else if (!m_currentGroupId.empty())
            ShowSignalGroupDialog(1, m_currentGroupId, L"", this);
        break;
    default:
        CSignalTreeCtrl::OnCommand(id);
        break;
    }
}

} // namespace signalplugin
