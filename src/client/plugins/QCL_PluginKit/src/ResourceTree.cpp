// The resource trees (see ResourceTree.h).
#include <QCL_PluginKit/ResourceTree.h>
#include <QCL_PluginKit/ResourceNotifier.h>

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PluginKit/LangFiles.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <plexa_os/NaturalCompare.h>

#include <QGuiApplication>
#include <QKeyEvent>

#include <algorithm>
#include <cwctype>
#include <set>

namespace pluginkit {

namespace {

// Shows the groups and resources of one type as a tree that is filled on demand. ReloadResources
// places the root; expanding a group leads to LoadChildren, which lists the children on the worker
// and inserts them when the answer arrives. A changed m_generation marks answers that came too
// late. m_items maps ids to items and their loaded flags, and each item's data lives in m_data,
// recycled through m_freeData, so items have to leave through DeleteItemTree or Clear. The
// OnResource methods apply changes to what is shown; CResourceTreeBaseEx adds look-ups and drop
// tests.
constexpr unsigned kRightsTimeoutMs = 3000;

// The user's rights of kind 1 for a group, as the master answered them.
struct Rights {
    // Tells an answer that grants nothing from no answer at all. Both have empty ids, but only the
    // first lets LoadChildren set rightsFetched and stop asking.
    bool answered = false;
    std::set<std::wstring> ids;
};

Rights AskRights(const std::wstring &groupId)
{
    Rights out;
    std::shared_ptr<TVK_RESOURCE> user;
    if (!GetCurrentLoginUser(user) || !user)
        return out;
    USER_RIGHT_PTR right;
    const std::uint64_t result = GetUserRight(user->oid, 1, groupId, &right, kRightsTimeoutMs);
    // Only the lower 32 bits decide: a result of 0x100000000 still counts as answered.
    if (static_cast<std::uint32_t>(result) != 0)
        return out; // not answered: asked again at the next expansion
    out.answered = true;
    // An answer that is not a RESOURCE_RIGHT still counts as answered, with no ids granted.
    if (const auto *r = dynamic_cast<const RESOURCE_RIGHT *>(right.get()))
        out.ids = r->oids;
    return out;
}

// The order rule of the trees and lists: an order value first, ascending
// (equal values count as greater); then names in natural order.
int CompareOrderAndName(const TVK_RESOURCE &a, const TVK_RESOURCE &b) { return CompareResourceOrder(&a, &b); }

} // namespace

// ---- Construction ----------------------------------------------------------------------------

CResourceTreeBase::CResourceTreeBase(QWidget *parent)
    : CTreeCtrlEx(parent), m_worker(std::make_unique<RequestWorker>(this, L"resource tree"))
{
    connect(this, &QTreeWidget::itemExpanded, this, &CResourceTreeBase::OnExpanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &CResourceTreeBase::OnCollapsedItem);
}

CResourceTreeBase::~CResourceTreeBase()
{
    // The limit comes to 4000 ms, one second more than a rights query is allowed, so a query under
    // way can run out first.
    m_worker->Stop(std::chrono::milliseconds(kRightsTimeoutMs + 1000));
    // Each pending request has pushed a wait cursor that its callback can no longer take back, so
    // the rest are popped here. Otherwise the application would keep the wait cursor.
    while (m_pending > 0)
        EndRequest();
}

void CResourceTreeBase::EndRequest()
{
    // Guards the balance: a restore without a request of this tree's own would remove a cursor set
    // by other code.
    if (m_pending <= 0)
        return;
    --m_pending;
    QGuiApplication::restoreOverrideCursor();
}

void CResourceTreeBase::InitImageList()
{
    m_images.clear();
    m_images.emplace_back(); // index 0: no picture
}

RESOURCE_ITEM_DATA *CResourceTreeBase::ItemData(HTREEITEM item)
{
    return item ? reinterpret_cast<RESOURCE_ITEM_DATA *>(GetItemData(item)) : nullptr;
}

void CResourceTreeBase::FormatItemText(const std::wstring &, std::wstring &) {}

bool CResourceTreeBase::IsGroupLoaded(HTREEITEM item) const
{
    const RESOURCE_ITEM_DATA *data = ItemData(item);
    if (!data || !data->resource)
        return false;
    // The flag is set when the listing is requested, so true can also mean that the children are
    // still on their way.
    auto it = m_items.find(data->resource->oid);
    return it != m_items.end() && it->second.group && it->second.loaded;
}

// ---- Items --------------------------------------------------------------------------------------

HTREEITEM CResourceTreeBase::InsertResourceItem(HTREEITEM parent, const std::shared_ptr<TVK_RESOURCE> &resource,
                                                const std::set<std::wstring> &rights)
{
    // Null tells the caller that no item was made. A groups-only tree refuses every other type
    // this way.
    if (!resource || (m_groupsOnly && !IsGroupType(resource->type)))
        return nullptr;
    // A group that lists itself or a group above it (a broken or hostile
    // master) would be filled for ever: it is left out, as is anything
    // nested deeper than the client follows.
    int depth = 0;
    // Walks from the parent up to the top and counts the groups on the way, so depth ends at 0 for
    // the root and at 1 for its direct children.
    for (HTREEITEM above = parent; above; above = above->parent(), ++depth) {
        const RESOURCE_ITEM_DATA *d = ItemData(above);
        if (d && d->resource && SameTextNoCase(d->resource->oid, resource->oid)) {
            const RESOURCE_ITEM_DATA *p = ItemData(parent);
            LogHelper::GetInstance()->Warn(
                L"CResourceTreeBase::InsertResourceItem", __LINE__,
                L"group {} lists {}, itself or a group above it, among its children: ignored",
                p && p->resource ? p->resource->oid : std::wstring(), resource->oid);
            return nullptr;
        }
    }
    if (depth >= kMaxGroupDepth) {
        LogHelper::GetInstance()->Warn(L"CResourceTreeBase::InsertResourceItem", __LINE__,
                                       L"{} lies deeper than {} groups: ignored", resource->oid, kMaxGroupDepth);
        return nullptr;
    }
    const int image = GetItemImage(*resource);
    std::wstring text = resource->name;
    FormatItemText(resource->oid, text);
    // Filled before it joins the tree: each change of an item in the tree
    // tells the view, which a fill of thousands of items pays for.
    auto *item = new QTreeWidgetItem;
    item->setText(0, QString::fromStdWString(text));
    if (image > 0 && image < static_cast<int>(m_images.size()) && !m_images[static_cast<std::size_t>(image)].isNull())
        item->setIcon(0, IconOf(image));
    const bool group = IsGroupType(resource->type);
    if (group) // expandable before its children exist
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    // Starts as not loaded. If the id already had an entry, it now names the new item, which is
    // why DeleteItemTree checks whose entry it erases.
    m_items[resource->oid] = ItemEntry{item, group, false};

    RESOURCE_ITEM_DATA *data = NewItemData();
    data->resource = resource;
    // Full right is passed down: a child gets it from its parent, else from the user being an
    // administrator, else, for type 1 only, from its id being among the granted ones.
    const RESOURCE_ITEM_DATA *parentData = ItemData(parent);
    if (parentData && parentData->fullRight)
        data->fullRight = 1;
    else if (m_batch ? m_batchAdmin : IsAdmin() != 0)
        data->fullRight = 1;
    else if (resource->type == 1 && rights.count(resource->oid))
        data->fullRight = 1;
    // Attached before the item joins the tree, so code that reacts to the new row already finds
    // its record.
    SetItemData(item, reinterpret_cast<std::uintptr_t>(data));
    // Only children of the batch's own parent are held back. An item for another parent is
    // attached at once, even while a batch is being collected.
    if (m_batch && parent == m_batchParent) {
        m_batch->push_back(item);
        return item;
    }
    if (parent)
        parent->addChild(item);
    else
        addTopLevelItem(item);
    ItemsAttached(parent, {item});
    return item;
}

void CResourceTreeBase::ItemsAttached(HTREEITEM, const QList<QTreeWidgetItem *> &) {}

QIcon CResourceTreeBase::IconOf(int image)
{
    // One icon per picture, shared by the items (an icon made per item
    // costs an icon engine each); a picture replaced in the list makes a
    // new one.
    const QPixmap &picture = m_images[static_cast<std::size_t>(image)];
    // Grown before the reference below is taken, because a resize can move the entries.
    if (m_icons.size() < m_images.size())
        m_icons.resize(m_images.size());
    auto &[key, icon] = m_icons[static_cast<std::size_t>(image)];
    if (icon.isNull() || key != picture.cacheKey()) {
        icon = QIcon(picture);
        key = picture.cacheKey();
    }
    return icon;
}

void CResourceTreeBase::InsertBatch(HTREEITEM parent, const std::function<void()> &fill)
{
    if (m_batch) { // already collecting: the outer batch takes them
        fill();
        return;
    }
    QList<QTreeWidgetItem *> batch;
    // Asked once for the whole batch; InsertResourceItem reads this copy instead of asking for
    // every item.
    m_batchAdmin = IsAdmin() != 0;
    m_batch = &batch;
    m_batchParent = parent;
    fill();
    // Cleared before the items are attached: m_batch points to a local list, and an insertion set
    // off by the attaching has to go straight into the tree.
    m_batch = nullptr;
    m_batchParent = nullptr;
    if (batch.isEmpty())
        return;
    if (parent)
        parent->addChildren(batch);
    else
        addTopLevelItems(batch);
    ItemsAttached(parent, batch);
}

int CResourceTreeBase::CompareListResources(const TVK_RESOURCE *a, const TVK_RESOURCE *b)
{
    // Null records sort to the end, and two of them count as equal.
    if (!a || !b)
        return a ? -1 : (b ? 1 : 0);
    if (a->type != b->type)
        return a->type - b->type;
    const auto *sa = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(a);
    const auto *sb = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(b);
    // Between two signals the output value outranks the order: output 0 with order 9 comes before
    // output 1 with order 2.
    if (sa && sb && sa->output != sb->output)
        return sa->output - sb->output;
    return CompareOrderAndName(*a, *b);
}

void CResourceTreeBase::InsertResourceItems(HTREEITEM parent, std::list<std::shared_ptr<TVK_RESOURCE>> resources,
                                            const std::set<std::wstring> &rights)
{
    // In a groups-only tree the items go in as they were listed.
    if (!m_groupsOnly)
        resources.sort([](const std::shared_ptr<TVK_RESOURCE> &a, const std::shared_ptr<TVK_RESOURCE> &b) {
            return CompareListResources(a.get(), b.get()) < 0;
        });
    InsertBatch(parent, [&] {
        for (const auto &r : resources)
            InsertResourceItem(parent, r, rights);
    });
}

int CResourceTreeBase::CompareResources(const RESOURCE_ITEM_DATA *a, const RESOURCE_ITEM_DATA *b) const
{
    const TVK_RESOURCE *ra = a ? a->resource.get() : nullptr;
    const TVK_RESOURCE *rb = b ? b->resource.get() : nullptr;
    if (!ra || !rb)
        return ra ? -1 : (rb ? 1 : 0);
    // Same rule as CompareListResources except for the output value, which plays no part here.
    // LoadChildren falls back on the other comparison to settle ties.
    if (ra->type != rb->type)
        return ra->type - rb->type;
    return CompareOrderAndName(*ra, *rb);
}

void CResourceTreeBase::SortItems(HTREEITEM parent, bool ascending)
{
    // Kept even if there is no parent to sort, because later additions, changes and moves sort
    // with the direction stored here.
    m_ascending = ascending;
    if (!parent)
        return;
    // Each item's record read once: a group of 10,000 signals compares
    // about 140,000 pairs.
    std::vector<std::pair<const RESOURCE_ITEM_DATA *, QTreeWidgetItem *>> keyed;
    keyed.reserve(static_cast<std::size_t>(parent->childCount()));
    for (int i = 0; i < parent->childCount(); ++i)
        keyed.emplace_back(ItemData(parent->child(i)), parent->child(i));
    auto before = [this](const auto &x, const auto &y) {
        const int c = CompareResources(x.first, y.first);
        return m_ascending ? c < 0 : c > 0;
    };
    // Children already in order are not touched, which spares the view the removal and
    // re-insertion of every row.
    if (std::is_sorted(keyed.begin(), keyed.end(), before))
        return;
    std::stable_sort(keyed.begin(), keyed.end(), before);
    // takeChildren detaches the items without deleting them; keyed still holds their pointers, so
    // all of them go back in the new order.
    parent->takeChildren();
    QList<QTreeWidgetItem *> children;
    children.reserve(static_cast<qsizetype>(keyed.size()));
    for (const auto &k : keyed)
        children.push_back(k.second);
    parent->addChildren(children);
}

void CResourceTreeBase::DeleteItemTree(HTREEITEM item)
{
    if (!item)
        return;
    // Children go one by one, from the last backwards, so that each gives up its map entry and its
    // data. Deleting only the parent would free the items but leave both behind.
    while (item->childCount() > 0)
        DeleteItemTree(item->child(item->childCount() - 1));
    RESOURCE_ITEM_DATA *data = ItemData(item);
    if (data && data->resource) {
        auto it = m_items.find(data->resource->oid);
        // After a move the id's entry can already name another item; it then has to survive this
        // deletion.
        if (it != m_items.end() && it->second.item == item)
            m_items.erase(it);
    }
    if (item == m_root)
        m_root = nullptr;
    delete item;
    // The data is emptied only after the item is gone, so anything that reads the item while it is
    // being removed still finds its record.
    if (data) {
        *data = RESOURCE_ITEM_DATA{}; // lets go of its resource now
        m_freeData.push_back(data);
    }
}

RESOURCE_ITEM_DATA *CResourceTreeBase::NewItemData()
{
    // Reused slots come first, so m_data grows only to the largest number of items present at one
    // time since the last Clear.
    if (!m_freeData.empty()) {
        RESOURCE_ITEM_DATA *data = m_freeData.back();
        m_freeData.pop_back();
        return data;
    }
    return &m_data.emplace_back(); // a deque's elements stay where they are
}

void CResourceTreeBase::Clear()
{
    // Answers still on the worker carry the old number and are dropped when they arrive. Without
    // this they would work on items deleted below.
    ++m_generation;
    ClearSelection();
    clear();
    m_items.clear();
    // The free list points into m_data, so the two are emptied together, and only after the items
    // whose data pointers lead there.
    m_freeData.clear();
    m_data.clear();
    m_root = nullptr;
}

// ---- Loading ---------------------------------------------------------------------------------------

void CResourceTreeBase::ReloadResources()
{
    Clear();
    if (!m_manager || !m_manager->Factory())
        return;
    const wchar_t *rootId = GetRootGroupID(m_manager->Factory()->GetResourceType());
    std::shared_ptr<TVK_RESOURCE> root;
    m_manager->FindResource(rootId ? rootId : L"", root);
    if (!root)
        return;
    struct Answer {
        Rights rights;
        std::shared_ptr<TVK_RESOURCE> user;
    };
    const std::uint64_t generation = m_generation;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ++m_pending;
    const bool posted = m_worker->Post<std::shared_ptr<Answer>>(
        [] {
            auto answer = std::make_shared<Answer>();
            // The rights and the user record are both fetched on the worker, so the window does
            // not stand still while they are awaited.
            answer->rights = AskRights(L"");
            GetCurrentLoginUser(answer->user);
            return answer;
        },
        [this, generation, root](std::shared_ptr<Answer> answer) {
            // Comes before the generation test, so even a dropped answer gives back its wait
            // cursor.
            EndRequest();
            if (generation != m_generation)
                return;
            m_root = InsertResourceItem(nullptr, root, answer->rights.ids);
            RESOURCE_ITEM_DATA *data = ItemData(m_root);
            if (!data)
                return;
            if (const auto *user = dynamic_cast<const USER_RESOURCE *>(answer->user.get()); user && !data->fullRight) {
                // "All resources" of the type's option gives the root full right.
                const int type = m_manager ? m_manager->Factory()->GetResourceType() : 0;
                // Each type has its own option: for type 4 modeoption is read. Any other type
                // yields -1, which never grants the full right.
                const int option = type == 3        ? user->signaloption
                                   : type == 4      ? user->modeoption
                                   : type == 5      ? user->planoption
                                   : type == 0x1002 ? user->mdeviceoption
                                                    : -1;
                if (option == 0)
                    data->fullRight = 1;
            }
            setCurrentItem(m_root);
            SelectItemsEx(m_root, true);
            // Expanding emits itemExpanded, which leads through OnExpanded to LoadChildren. The
            // root's full right is settled by now, so the children inherit it when they are
            // inserted.
            m_root->setExpanded(true); // lists its children
            emit Reloaded(m_root);
        });
    if (!posted)
        EndRequest();
}

void CResourceTreeBase::OnExpanded(QTreeWidgetItem *item) { LoadChildren(item); }

void CResourceTreeBase::OnCollapsedItem(QTreeWidgetItem *item)
{
    // A group found empty is asked again at its next expansion.
    const RESOURCE_ITEM_DATA *data = ItemData(item);
    // A group with children keeps its flag, so closing and reopening it causes no new listing.
    if (!data || !data->resource || item->childCount() > 0)
        return;
    auto it = m_items.find(data->resource->oid);
    if (it != m_items.end())
        it->second.loaded = false;
}

void CResourceTreeBase::LoadChildren(HTREEITEM item)
{
    RESOURCE_ITEM_DATA *data = ItemData(item);
    if (!m_manager || !data || !data->resource || !IsGroupType(data->resource->type) || IsGroupLoaded(item))
        return;
    struct Answer {
        std::list<std::shared_ptr<TVK_RESOURCE>> listed;
        Rights rights;
    };
    const std::wstring groupId = data->resource->oid;
    const bool askRights = !data->rightsFetched;
    // Copied into a local so that the job on the worker does not read the tree's members from
    // another thread.
    CVPluginResourceMgrBase *manager = m_manager;
    const std::uint64_t generation = m_generation;
    // Marked loaded now so that a second expansion does not list it twice;
    // the answer fills it.
    m_items[groupId].loaded = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ++m_pending;
    const bool posted = m_worker->Post<std::shared_ptr<Answer>>(
        [manager, groupId, askRights] {
            auto answer = std::make_shared<Answer>();
            manager->EnumResourcesOfGroup(groupId, answer->listed, false);
            if (askRights)
                answer->rights = AskRights(groupId);
            return answer;
        },
        [this, generation, groupId, item](std::shared_ptr<Answer> answer) {
            EndRequest();
            // Looked up again by id, since the item may have been deleted while the listing ran.
            // The captured pointer is only compared, and not followed, until the map confirms it.
            auto it = m_items.find(groupId);
            if (generation != m_generation || it == m_items.end() || it->second.item != item)
                return; // reloaded or deleted meanwhile
            if (RESOURCE_ITEM_DATA *d = ItemData(item); d && answer->rights.answered)
                d->rightsFetched = 1;
            // One sort in the order the tree ends in: the tree's comparison,
            // ties in the listing's order (what the listing's sort followed
            // by the tree's stable sort gives), so SortItems finds it sorted.
            answer->listed.remove(nullptr);
            answer->listed.sort([this](const std::shared_ptr<TVK_RESOURCE> &a, const std::shared_ptr<TVK_RESOURCE> &b) {
                RESOURCE_ITEM_DATA x, y;
                x.resource = a;
                y.resource = b;
                const int c = CompareResources(&x, &y);
                return c != 0 ? c < 0 : CompareListResources(a.get(), b.get()) < 0;
            });
            // A push applied while the listing was on the worker has its
            // item already: a listing taken after that change names it again.
            auto folded = [](std::wstring id) {
                std::transform(id.begin(), id.end(), id.begin(), [](wchar_t c) { return std::towlower(c); });
                return id;
            };
            // Ids are compared in lower case, so a shown AB1 keeps a listed ab1 from appearing a
            // second time.
            std::set<std::wstring> shown;
            for (int i = 0; i < item->childCount(); ++i)
                if (const RESOURCE_ITEM_DATA *c = ItemData(item->child(i)); c && c->resource)
                    shown.insert(folded(c->resource->oid));
            InsertBatch(item, [&] {
                for (const auto &r : answer->listed)
                    if (!shown.count(folded(r->oid)))
                        InsertResourceItem(item, r, answer->rights.ids);
            });
            SortItems(item, true);
            // An empty group that is closed gets listed again at its next expansion. While it is
            // still open, OnCollapsedItem clears the flag when it closes.
            if (item->childCount() == 0 && !item->isExpanded())
                it->second.loaded = false;
        });
    // No answer will come, so the cursor and the flag set in advance are taken back, and the next
    // expansion tries again.
    if (!posted) {
        EndRequest();
        m_items[groupId].loaded = false;
    }
}

// ---- Changes from the owner --------------------------------------------------------------------------

void CResourceTreeBase::OnResourcesAdded(const std::wstring &group,
                                         const std::vector<std::shared_ptr<TVK_RESOURCE>> &added)
{
    auto it = m_items.find(group);
    // A group that has not been listed is skipped: its listing will bring the new resources when
    // it is opened.
    if (it == m_items.end() || !it->second.loaded || !it->second.item)
        return;
    HTREEITEM groupItem = it->second.item;
    const RESOURCE_ITEM_DATA *data = ItemData(groupItem);
    // An added record comes without a rights answer, so it is shown only to an administrator or
    // below a group with full right.
    if (IsAdmin() || (data && data->fullRight))
        InsertBatch(groupItem, [&] {
            // An id that already has an item is passed over; a listing may have brought it before
            // this change arrived.
            for (const auto &r : added)
                if (r && !m_items.count(r->oid))
                    InsertResourceItem(groupItem, r, {});
        });
    SortItems(groupItem, m_ascending);
}

void CResourceTreeBase::OnResourcesRemoved(const std::wstring &, const std::vector<std::shared_ptr<TVK_RESOURCE>> &removed)
{
    for (const auto &r : removed) {
        if (!r)
            continue;
        auto it = m_items.find(r->oid);
        // The whole subtree goes. A later record whose item lay below this one then has no entry
        // in m_items any more and is skipped.
        if (it != m_items.end())
            DeleteItemTree(it->second.item);
    }
}

void CResourceTreeBase::OnResourcesModified(const std::wstring &group,
                                            const std::vector<std::shared_ptr<TVK_RESOURCE>> &modified)
{
    bool changed = false;
    for (const auto &r : modified) {
        if (!r)
            continue;
        auto it = m_items.find(r->oid);
        if (it == m_items.end() || !it->second.item)
            continue;
        HTREEITEM item = it->second.item;
        const int image = GetItemImage(*r);
        if (image > 0 && image < static_cast<int>(m_images.size()))
            item->setIcon(0, IconOf(image));
        std::wstring text = r->name;
        FormatItemText(r->oid, text);
        item->setText(0, QString::fromStdWString(text));
        // Only the record is exchanged; fullRight and rightsFetched stay as they were.
        if (RESOURCE_ITEM_DATA *data = ItemData(item))
            data->resource = r;
        changed = true;
    }
    // Sorted once after the loop, not once per record, and only if an item really changed.
    auto g = m_items.find(group);
    if (changed && g != m_items.end())
        SortItems(g->second.item, m_ascending);
}

void CResourceTreeBase::OnResourceMoved(const std::wstring &newGroup,
                                        const std::vector<std::shared_ptr<TVK_RESOURCE>> &moved,
                                        const std::wstring &oldGroup)
{
    // Looks at the direct children and not at m_items, because during a move two items can carry
    // the same id while the map names just one.
    auto childWithId = [](HTREEITEM parent, const std::wstring &id) -> HTREEITEM {
        for (int i = 0; parent && i < parent->childCount(); ++i)
            if (const RESOURCE_ITEM_DATA *d = ItemData(parent->child(i)); d && d->resource &&
                                                                           SameTextNoCase(d->resource->oid, id))
                return parent->child(i);
        return nullptr;
    };
    for (const auto &r : moved) {
        if (!r)
            continue;
        auto g = m_items.find(newGroup);
        // If the new group is not shown or not loaded there is no target. The item then only
        // leaves its old place, and the new group's listing brings it later.
        HTREEITEM target = g != m_items.end() && g->second.loaded ? g->second.item : nullptr;
        // A listing of the new group taken from the store after the move
        // already shows it there, and the id's map entry then names that item:
        // the item that leaves is the old group's child, not the entry's.
        HTREEITEM arrived = childWithId(target, r->oid);
        HTREEITEM leaving = nullptr;
        // The old group's child is preferred. The map's entry is the fallback when that group is
        // not shown or does not hold the id.
        if (auto og = m_items.find(oldGroup); og != m_items.end())
            leaving = childWithId(og->second.item, r->oid);
        if (!leaving)
            if (auto it = m_items.find(r->oid); it != m_items.end())
                leaving = it->second.item;
        // If the old and the new group are the same, both searches find the same item, and this
        // test keeps it from being deleted.
        if (leaving && leaving != arrived)
            DeleteItemTree(leaving);
        if (arrived)
            m_items[r->oid].item = arrived;
        else if (target) {
            InsertResourceItem(target, r, {});
            SortItems(target, m_ascending);
        }
    }
}

// ---- Clipboard ---------------------------------------------------------------------------------------

std::wstring CResourceTreeBase::SelectionText(bool withIds) const
{
    std::wstring text;
    ForEachVisible([&](HTREEITEM item) {
        if (!IsItemSelected(item))
            return true;
        const RESOURCE_ITEM_DATA *data = ItemData(item);
        if (!data || !data->resource)
            return true;
        // The break goes between entries, not after the last one. With ids, a resource A with id 1
        // and a resource B with id 2 give two lines, each a name, three tabs and the id.
        if (!text.empty())
            text += L"\r\n";
        text += data->resource->name;
        if (withIds)
            text += L"\t\t\t" + data->resource->oid;
        return true;
    });
    return text;
}

void CResourceTreeBase::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Control)
        m_ctrlDown = true;
    CTreeCtrlEx::keyPressEvent(event);
}

void CResourceTreeBase::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Control)
        m_ctrlDown = false;
    if (event->key() == Qt::Key_C && (m_ctrlDown || (event->modifiers() & Qt::ControlModifier))) {
        // Counted first, because the ids are added only for several items or with Shift; a single
        // item is copied as its plain name. With nothing selected the clipboard keeps its content.
        unsigned selected = 0;
        ForEachVisible([&](HTREEITEM item) {
            if (IsItemSelected(item))
                ++selected;
            return true;
        });
        if (selected > 0) {
            const bool shift = event->modifiers() & Qt::ShiftModifier;
            CopyStrToClipboard(this, SelectionText(selected != 1 || shift));
        }
    }
    CTreeCtrlEx::keyReleaseEvent(event);
}

// ---- Look-ups and drop tests --------------------------------------------------------------------------

bool CResourceTreeBaseEx::CanDropOnItem(const void *, HTREEITEM) { return true; }

bool CResourceTreeBaseEx::CanDropResources(const std::list<std::wstring> &ids, HTREEITEM target)
{
    // One refused id refuses the whole set. With A above B above C, dropping A on C fails because
    // the walk up from C meets A.
    for (const auto &id : ids)
        if (IsRootGroupID(id) || IsAncestorOf(id, target))
            return false;
    return true;
}

bool CResourceTreeBaseEx::CanDragResource(const TVK_RESOURCE *) { return true; }

bool CResourceTreeBaseEx::IsAncestorOf(const std::wstring &id, HTREEITEM item) const
{
    // Begins at the parent, so an item does not count as its own ancestor.
    for (HTREEITEM p = item ? item->parent() : nullptr; p; p = p->parent())
        if (const RESOURCE_ITEM_DATA *d = ItemData(p); d && d->resource && d->resource->oid == id)
            return true;
    return false;
}

bool CResourceTreeBaseEx::IsDefaultResourceItem(HTREEITEM item) const
{
    const RESOURCE_ITEM_DATA *d = ItemData(item);
    return d && d->resource && ISTVKDefault(d->resource->oid);
}

bool CResourceTreeBaseEx::IsRootItem(HTREEITEM item) const
{
    const RESOURCE_ITEM_DATA *d = ItemData(item);
    return d && d->resource && IsRootGroupID(d->resource->oid);
}

bool CResourceTreeBaseEx::IsRootGroupID(const std::wstring &id) const
{
    const CVPluginResourceMgrBase *m = ResourceMgr();
    // Without a manager, a factory or a root id the comparison is made with a single space, so an
    // empty id does not pass for the root.
    const wchar_t *root = m && m->Factory() ? GetRootGroupID(m->Factory()->GetResourceType()) : nullptr;
    return id == (root ? std::wstring(root) : std::wstring(L" "));
}

HTREEITEM CResourceTreeBaseEx::FindItemByResource(const std::wstring &id) const
{
    auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second.item;
}

void CResourceTreeBaseEx::GetParentResourceByID(std::shared_ptr<TVK_RESOURCE> &out, const std::wstring &id) const
{
    out.reset();
    if (HTREEITEM item = FindItemByResource(id))
        GetParentResource(out, item);
}

void CResourceTreeBaseEx::GetParentResource(std::shared_ptr<TVK_RESOURCE> &out, HTREEITEM item) const
{
    out.reset();
    // A top-level item has no parent; GetItemResource turns the null item into a null result.
    if (item)
        GetItemResource(out, item->parent());
}

void CResourceTreeBaseEx::GetSelectedResource(std::shared_ptr<TVK_RESOURCE> &out) const
{
    GetItemResource(out, Anchor());
}

void CResourceTreeBaseEx::GetResourceAtPoint(std::shared_ptr<TVK_RESOURCE> &out, int x, int y) const
{
    out.reset();
    // Finds the group a point belongs to: the item hit if it is of type 1, otherwise its parent.
    // Empty space falls through to the root, so the result is null only if the root has no item or
    // no record.
    HTREEITEM hit = itemAt(viewport()->mapFromGlobal(QPoint(x, y)));
    const RESOURCE_ITEM_DATA *d = ItemData(hit);
    if (d && d->resource && d->resource->type == 1) {
        out = d->resource;
        return;
    }
    if (hit && hit->parent()) {
        GetItemResource(out, hit->parent());
        if (out)
            return;
    }
    GetItemResource(out, RootItem());
}

void CResourceTreeBaseEx::GetItemResource(std::shared_ptr<TVK_RESOURCE> &out, HTREEITEM item) const
{
    out.reset();
    if (const RESOURCE_ITEM_DATA *d = ItemData(item))
        out = d->resource;
}

} // namespace pluginkit
