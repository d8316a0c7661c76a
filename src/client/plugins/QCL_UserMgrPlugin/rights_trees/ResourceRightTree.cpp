// The right trees.
#include "ResourceRightTree.h"

#include "module/UserMgrModule.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PluginKit/ResourceNotifier.h>
#include <QCL_SignalCommon/SignalSort.h>
#include <QCL_SoftwareUI/SkinScrollBar.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <algorithm>

namespace usermgr {

namespace {

// Under this role an item keeps the address of its Entry as an integer. An item without it, such
// as the line shown for a failed read, gives null in EntryOf.
constexpr int kEntryRole = Qt::UserRole + 1;
constexpr int kAudioOutput = 19;

} // namespace

// ---- Construction and the store -------------------------------------------------------------

namespace {

// The tick boxes of the rights trees on their dark ground: a light frame
// and a light tick, where the platform's box is dark on dark.
class LightTickBoxStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // Replaces just the check indicator of item views; every other element goes unchanged to the
    // underlying style.
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element != PE_IndicatorItemViewItemCheck) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        // The box is the largest centred square less two pixels: a 16 by 16 rectangle gives a side
        // of 14.
        const int side = std::min(option->rect.width(), option->rect.height()) - 2;
        const QRect box(option->rect.center().x() - side / 2, option->rect.center().y() - side / 2, side, side);
        const bool enabled = option->state & State_Enabled;
        // The painter belongs to the view and goes on to draw other parts of the row, so pen,
        // brush and render hint must be put back at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(enabled ? QColor(200, 200, 200) : QColor(120, 120, 120), 1));
        painter->setBrush(QColor(30, 30, 30));
        // Half a pixel inwards, a one-pixel antialiased line falls on whole pixels and stays sharp
        // instead of smearing over two.
        painter->drawRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
        // The partial state is drawn as a dash, the ticked one as a tick whose points are
        // fractions of the side, so it scales with the box.
        if (option->state & (State_On | State_NoChange)) {
            painter->setPen(QPen(enabled ? QColor(245, 130, 32) : QColor(150, 150, 150), 2));
            if (option->state & State_NoChange) {
                painter->drawLine(QPointF(box.left() + 3, box.center().y() + 0.5),
                                  QPointF(box.right() - 2, box.center().y() + 0.5));
            } else {
                const QPointF tick[3] = {QPointF(box.left() + side * 0.22, box.top() + side * 0.52),
                                         QPointF(box.left() + side * 0.42, box.top() + side * 0.74),
                                         QPointF(box.left() + side * 0.80, box.top() + side * 0.28)};
                painter->drawPolyline(tick, 3);
            }
        }
        painter->restore();
    }
};

} // namespace

CResourceTreeCtrl::CResourceTreeCtrl(QWidget *parent) : pluginkit::CTreeCtrlEx(parent)
{
    auto *ticks = new LightTickBoxStyle(); // over the program's style
    // QWidget::setStyle does not take ownership; the parent link is what deletes the style
    // together with the tree.
    ticks->setParent(this);
    setStyle(ticks);
    SetMultiSelect(false);
    setHeaderHidden(true);
    setIconSize(QSize(16, 16));
    // Every row is one icon and one line high: the view need not measure
    // each row again when thousands of check marks change at once.
    setUniformRowHeights(true);
    SkinSB_Init(this, nullptr);
    // By default rights and groups come from the local store. SetStore exchanges both functions,
    // and a load copies them when it starts, so an exchange affects the loads begun after it.
    m_rightLookup = [](const std::wstring &user, int type, const std::wstring &id, USER_RIGHT_PTR &out,
                       std::uint64_t *status) { return LookUpLocalUserRightByID(user, type, id, out, status); };
    m_groupEnum = [](int type, const std::wstring &group, std::list<std::shared_ptr<TVK_RESOURCE>> &out) {
        std::wstring g = group;
        EnumLocalResourceByGroup(type, g, out);
    };
    // Expansion is what starts the loading of a group. Expanding in code, as Rebuild and ExpandAll
    // do, emits the same signal; LoadChildren itself ignores groups that are loaded or being
    // loaded.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) { LoadChildren(item); });
}

CResourceTreeCtrl::~CResourceTreeCtrl() = default;

void CResourceTreeCtrl::SetStore(RightLookup rights, GroupEnum groups)
{
    m_rightLookup = std::move(rights);
    m_groupEnum = std::move(groups);
}

// ---- Loading --------------------------------------------------------------------------------

void CResourceTreeCtrl::Initialize(bool groupsOnly, bool groupRights)
{
    // The pictures must be there before Rebuild, because an item takes its icon when it is
    // inserted. SetRightContext has to come earlier still, since Rebuild reads type, mode and
    // account.
    m_groupsOnly = groupsOnly;
    m_groupRights = groupRights;
    CreateImageList();
    Rebuild();
    m_changes.clear();
}

void CResourceTreeCtrl::Reload(bool groupsOnly, bool groupRights)
{
    // Like Initialize, but the pictures loaded there are kept.
    m_groupsOnly = groupsOnly;
    m_groupRights = groupRights;
    Rebuild();
    m_changes.clear();
}

void CResourceTreeCtrl::Rebuild()
{
    // Items, index entries and counted clicks refer to each other by address, so all of them go
    // together; a key left in m_changes would point to a deleted item. The in-flight count
    // restarts at 0 because dropped answers return before they decrement it.
    ++m_generation; // answers of loads started before are dropped
    m_loadsInFlight = 0;
    m_changes.clear();
    clear();
    m_index.clear();
    m_unread.clear();
    m_root = nullptr;
    // Without a resource type the tree stays empty and has no root, which is why other methods
    // test m_root.
    if (m_type == 0)
        return;
    // The root is a group record made up here and not read from the store. Its id is the one under
    // which its children are enumerated when it expands.
    const std::wstring rootId = GetRootGroupID(m_type);
    auto root = std::make_shared<GROUP_RESOURCE>();
    root->oid = rootId;
    root->type = RT_GROUP;
    root->name = DeviceType2LocalStr(m_type);
    root->order = -1;
    m_root = InsertResourceItem(nullptr, root, USER_RIGHT_PTR());
    if (m_mode == 0 || m_mode == 2) {
        // The account holds a right record of this type: the records the
        // clicks fill start empty, of the record's type.
        const std::wstring user = m_userId;
        const int rightType = m_groupRights ? RT_GROUP : m_type;
        // The work function uses these copies and no member, so a runner may execute it on another
        // thread. The apply function changes widgets and has to run on the UI thread.
        RightLookup rights = m_rightLookup;
        const unsigned generation = m_generation;
        auto work = [=]() {
            GroupLoad load;
            load.rightFound =
                rights && rights(user, rightType, L"", load.right, &load.unread) == LocalLookup::kFound && load.right;
            return load;
        };
        auto apply = [this, generation](GroupLoad load) {
            if (generation != m_generation)
                return;
            // Not read: no record to fill, and nothing of this tree is saved
            // until the account is loaded again.
            if (load.unread != 0)
                m_unread[std::wstring()] = load.unread;
            // Without a record the added and removed records stay as SetRightContext or
            // SetGroupRights left them.
            if (!load.rightFound)
                return;
            auto fresh = [&] {
                // Each call makes a new object: added and removed are filled separately and must
                // not share one set of ids.
                auto r = std::make_shared<RESOURCE_RIGHT>();
                r->type = load.right->type;
                return r;
            };
            if (m_groupRights) {
                m_groupAdded = fresh();
                m_groupRemoved = fresh();
                // The root was inserted without a record and thus unticked; its real state is
                // known only now. Setting it in code is not counted as a click, since counting
                // happens in RecordToggle alone.
                if (m_root && (m_root->flags() & Qt::ItemIsUserCheckable))
                    m_root->setCheckState(0, Holds(load.right, ResourceOf(m_root)->oid) ? Qt::Checked : Qt::Unchecked);
            } else {
                m_added = fresh();
                m_removed = fresh();
            }
        };
        // With no runner both halves run inside this call. With one, the root may be expanded
        // before the answer arrives, so the two loads must not depend on each other's order.
        if (m_runner)
            m_runner(work, apply);
        else
            apply(work());
    }
    if (m_root) {
        m_root->setExpanded(true); // loads the root's children
        setCurrentItem(m_root);
    }
}

void CResourceTreeCtrl::SetRightContext(int type, int mode, const std::wstring &userId, USER_RIGHT_PTR added,
                                        USER_RIGHT_PTR removed)
{
    // Just stores the context; the tree shows it after the next Initialize or Reload. A null
    // record keeps the one already held.
    m_type = type;
    m_mode = mode;
    m_userId = userId;
    if (added)
        m_added = std::move(added);
    if (removed)
        m_removed = std::move(removed);
}

void CResourceTreeCtrl::SetGroupRights(USER_RIGHT_PTR added, USER_RIGHT_PTR removed)
{
    if (added)
        m_groupAdded = std::move(added);
    if (removed)
        m_groupRemoved = std::move(removed);
}

void CResourceTreeCtrl::DeleteAllBelowRoot()
{
    if (!m_root)
        return;
    while (m_root->childCount() > 0) {
        QTreeWidgetItem *child = m_root->child(m_root->childCount() - 1);
        // The index is cleaned before the delete, since the test walks up the parents of items
        // that must still exist. Reaching the child means the entry lies in its subtree; running
        // out at null means it lies elsewhere and stays.
        for (auto it = m_index.begin(); it != m_index.end();) {
            // Entries of the removed subtree go with it.
            QTreeWidgetItem *p = it->second.item;
            while (p && p != child)
                p = p->parent();
            it = p ? m_index.erase(it) : std::next(it);
        }
        // The keys are item addresses, and some of them are about to be deleted.
        m_changes.clear();
        delete child;
    }
}

bool CResourceTreeCtrl::Holds(const USER_RIGHT_PTR &record, const std::wstring &id)
{
    // A null record, or one that is no RESOURCE_RIGHT, makes the cast give null and counts as
    // holding nothing.
    const auto *r = dynamic_cast<const RESOURCE_RIGHT *>(record.get());
    return r && r->oids.count(id) != 0;
}

HTREEITEM CResourceTreeCtrl::InsertResourceItem(HTREEITEM parent, const std::shared_ptr<TVK_RESOURCE> &resource,
                                                const USER_RIGHT_PTR &record, bool detached)
{
    // Null is an ordinary result here, for a kind of resource this tree does not show; callers
    // have to skip it.
    if (!resource || resource->type == RT_3RDRESOURCESERVER || (m_groupsOnly && resource->type != RT_GROUP))
        return nullptr;
    // The first insertion wins: a resource listed in two groups appears only under the one loaded
    // first.
    if (m_index.count(resource->oid))
        return nullptr; // one item per resource id
    const bool group = resource->type == RT_GROUP;
    // Detached items are added to their parent by the caller, all at once.
    auto *item = detached ? new QTreeWidgetItem() : parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, QString::fromStdWString(resource->name));
    const int image = GetImageIndex(resource);
    // -1, or an index past the loaded pictures, leaves the item without an icon.
    if (image >= 0 && image < static_cast<int>(m_images.size()) && !m_images[image].isNull()) {
        // One icon per picture, shared by every item that shows it.
        if (m_icons.size() < m_images.size())
            m_icons.resize(m_images.size());
        // m_icons runs parallel to m_images, so one index serves both; an icon is made when the
        // first item needs it.
        if (m_icons[image].isNull())
            m_icons[image] = QIcon(QPixmap::fromImage(m_images[image]));
        item->setIcon(0, m_icons[image]);
    }
    // A group shows its button before anything is known of its children. Without it the user could
    // not expand the group, and expansion is what loads it.
    item->setChildIndicatorPolicy(group ? QTreeWidgetItem::ShowIndicator
                                        : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    // Groups get a box only in the tree of group rights; elsewhere just the resources do.
    if (m_checkBoxes && (m_groupRights || !group)) {
        // A new account has no stored record, so its ticks come from the record being filled. In
        // the other modes the record read with the group decides.
        const USER_RIGHT_PTR &test = m_mode == 1 ? (m_groupRights ? m_groupAdded : m_added) : record;
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Holds(test, resource->oid) ? Qt::Checked : Qt::Unchecked);
    } else {
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    }
    // The item stores the address of this index entry, so an entry may be erased only together
    // with its item, or else EntryOf would return a dangling pointer.
    Entry &e = m_index[resource->oid];
    e.resource = resource;
    e.item = item;
    e.group = group;
    item->setData(0, kEntryRole, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(&e)));
    return item;
}

CResourceTreeCtrl::Entry *CResourceTreeCtrl::EntryOf(HTREEITEM item) const
{
    // A missing value converts to 0 and so to a null pointer; items without an entry need no
    // special case here.
    return item ? reinterpret_cast<Entry *>(item->data(0, kEntryRole).value<quintptr>()) : nullptr;
}

std::shared_ptr<TVK_RESOURCE> CResourceTreeCtrl::ResourceOf(HTREEITEM item) const
{
    Entry *e = EntryOf(item);
    return e ? e->resource : nullptr;
}

HTREEITEM CResourceTreeCtrl::ItemOf(const std::wstring &id) const
{
    auto it = m_index.find(id);
    return it == m_index.end() ? nullptr : it->second.item;
}

bool CResourceTreeCtrl::IsChecked(HTREEITEM item) const
{
    return item && (item->flags() & Qt::ItemIsUserCheckable) && item->checkState(0) == Qt::Checked;
}

bool CResourceTreeCtrl::ChildrenLoaded(HTREEITEM item) const
{
    Entry *e = EntryOf(item);
    return e && e->loaded;
}

void CResourceTreeCtrl::LoadChildren(HTREEITEM item)
{
    Entry *e = EntryOf(item);
    // The loading flag stops a second expansion from starting the same load twice. loaded is set
    // only after children were added, so a failed group passes this test again next time.
    if (!e || !e->group || e->loaded || e->loading)
        return;
    e->loading = true;
    ++m_loadsInFlight;
    // The group's id goes to the answer instead of the entry's address, because the entry may be
    // gone when the answer arrives.
    const std::wstring groupId = e->resource->oid, user = m_userId;
    const int type = m_type, rightType = m_groupRights ? RT_GROUP : m_type;
    const unsigned generation = m_generation;
    RightLookup rights = m_rightLookup;
    GroupEnum groups = m_groupEnum;
    // An account being created holds no right the master could answer for:
    // its groups show every child, unticked, so that rights can be given.
    const bool newAccount = m_mode == 1;
    auto work = [=]() {
        GroupLoad load;
        if (groups)
            groups(type, groupId, load.children);
        if (newAccount)
            load.rightFound = true;
        else if (rights)
            load.rightFound =
                rights(user, rightType, groupId, load.right, &load.unread) == LocalLookup::kFound && load.right;
        return load;
    };
    auto apply = [this, groupId, generation](GroupLoad load) { ApplyGroupLoad(groupId, generation, std::move(load)); };
    if (m_runner)
        m_runner(work, apply);
    else
        apply(work());
}

void CResourceTreeCtrl::ApplyGroupLoad(const std::wstring &groupId, unsigned generation, GroupLoad load)
{
    if (generation != m_generation)
        return; // the tree was rebuilt since the load began
    // Counted down even if the group has vanished from the index. Only answers of an older
    // generation skip it, as Rebuild has already reset the count.
    --m_loadsInFlight;
    auto it = m_index.find(groupId);
    if (it == m_index.end())
        return;
    Entry &e = it->second;
    // Cleared before the early returns below; otherwise a group whose read failed would stay
    // "loading" and could not be asked again.
    e.loading = false;
    // The failure line is recognised by having no entry. The loop runs from the end because
    // takeChild shifts the indexes of the children behind it.
    HTREEITEM item = e.item;
    // A line said in place of the children when the last read failed.
    for (int i = item->childCount() - 1; i >= 0; --i)
        if (!EntryOf(item->child(i)))
            delete item->takeChild(i);
    // A right the master could not read is no "no child": a line says so
    // with the read's status, and nothing of the tree is saved meanwhile.
    if (load.unread != 0) {
        m_unread[groupId] = load.unread;
        const QString sentence = QString::fromStdWString(ReadFailureText(
            TextOr(L"IDS_STR_UNREAD_RIGHTS", L"The account's rights could not be read from the master: %s"),
            load.unread));
        auto *line = new QTreeWidgetItem(item, {sentence});
        // With no flags the line can be neither selected nor ticked, and CheckAllLeaves passes
        // over it.
        line->setFlags(Qt::NoItemFlags);
        line->setToolTip(0, sentence);
        return; // its next expansion asks again
    }
    // A successful read withdraws this group's failure; Unread() returns 0 again once no entry is
    // left.
    m_unread.erase(groupId);
    // Without the account's right record for the group no child is shown;
    // the group keeps its button and is asked again at the next expansion.
    if (!load.rightFound)
        return;
    // In the tree's order first, then added in one step: a group of
    // thousands is neither inserted row by row nor sorted again.
    std::vector<std::shared_ptr<TVK_RESOURCE>> sorted(load.children.begin(), load.children.end());
    // A stable sort keeps resources that compare equal in the order in which the store listed
    // them.
    std::stable_sort(sorted.begin(), sorted.end(), [this](const auto &a, const auto &b) {
        return CompareResources(a.get(), b.get()) < 0;
    });
    QList<QTreeWidgetItem *> items;
    items.reserve(static_cast<qsizetype>(sorted.size()));
    // Resources which InsertResourceItem declines are skipped. The others are already in the index
    // before they hang in the tree.
    for (const auto &child : sorted)
        if (HTREEITEM added = InsertResourceItem(item, child, load.right, true))
            items.push_back(added);
    item->addChildren(items);
    it->second.loaded = true; // map nodes stay where they are
}

// ---- Order ----------------------------------------------------------------------------------

int CResourceTreeCtrl::CompareResources(const TVK_RESOURCE *a, const TVK_RESOURCE *b) const
{
    // The difference of the types is the result: type 2 against type 5 gives -3, so the lower type
    // comes first. Within one type, or with a null on either side, the shared resource order
    // decides.
    if (a && b && a->type != b->type)
        return a->type - b->type;
    return pluginkit::CompareResourceOrder(a, b);
}

int CSignalResourceTreeCtrl::CompareResources(const TVK_RESOURCE *a, const TVK_RESOURCE *b) const
{
    // No grouping by type comes first here; the signal view's order decides alone.
    return SIGNAL_COMMON::CompareInSignalViewOrder(a, b);
}

void CResourceTreeCtrl::SortChildren(HTREEITEM item, bool ascending)
{
    if (!item)
        return;
    m_ascending = ascending;
    // Sorts one level only. The children belong to nobody between this call and addChildren, so
    // each of them must be put back.
    const QList<QTreeWidgetItem *> children = item->takeChildren();
    // Each item's resource read once, not at every comparison.
    std::vector<std::pair<const TVK_RESOURCE *, QTreeWidgetItem *>> keyed;
    keyed.reserve(static_cast<size_t>(children.size()));
    // The raw pointer outlives the temporary shared pointer because the index entry holds the
    // resource as well.
    for (QTreeWidgetItem *child : children)
        keyed.emplace_back(ResourceOf(child).get(), child);
    std::stable_sort(keyed.begin(), keyed.end(), [this, ascending](const auto &x, const auto &y) {
        const int c = CompareResources(x.first, y.first);
        // Descending negates the comparison instead of reversing the list, so equal items keep
        // their relative order in both directions.
        return ascending ? c < 0 : -c < 0;
    });
    QList<QTreeWidgetItem *> ordered;
    ordered.reserve(children.size());
    for (const auto &k : keyed)
        ordered.push_back(k.second);
    item->addChildren(ordered);
}

// ---- Check boxes and their counts ----------------------------------------------------------

bool CResourceTreeCtrl::OnCheckIndicator(HTREEITEM item, const QPoint &point) const
{
    if (!item || !(item->flags() & Qt::ItemIsUserCheckable))
        return false;
    // Rebuilds the option the view would draw this row with and asks the style where the box lies,
    // so the hit test follows the style's layout instead of fixed offsets.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex index = indexFromItem(item);
    option.rect = visualRect(index);
    // Without this feature the style lays the row out with no box, and no point would hit.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.checkState = item->checkState(0);
    const QRect box = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
    return box.contains(point);
}

void CResourceTreeCtrl::mousePressEvent(QMouseEvent *event)
{
    // A press on a check box is counted before the box flips (the view
    // flips it on release), so the state read here is the one before.
    if (event->button() == Qt::LeftButton && m_checkBoxes) {
        HTREEITEM item = itemAt(event->position().toPoint());
        if (OnCheckIndicator(item, event->position().toPoint())) {
            RecordToggle(item);
            setCurrentItem(item);
        }
    }
    pluginkit::CTreeCtrlEx::mousePressEvent(event);
}

void CResourceTreeCtrl::RecordToggle(HTREEITEM item)
{
    if (!item)
        return;
    // The count is the net change. Outside mode 1 a box loaded ticked goes -1, 0, -1 over three
    // presses, and one loaded unticked goes 1, 0, 1. ApplyToggles acts on -1 and 1, so a press
    // that was taken back changes no right.
    const bool checked = IsChecked(item);
    auto it = m_changes.find(item);
    if (it == m_changes.end()) {
        m_changes[item] = m_mode == 1 ? 1 : (checked ? -1 : 1);
        return;
    }
    it->second += checked ? -1 : 1;
}

void CResourceTreeCtrl::ExpandAll(HTREEITEM item)
{
    if (!item || (item->childCount() == 0 && !ChildrenLoaded(item) && !EntryOf(item)))
        return;
    // Children come before the item itself, so children that arrive through the expansion below
    // are not entered in this call.
    for (int i = 0; i < item->childCount(); ++i)
        ExpandAll(item->child(i));
    // The entry needs no null test: a childless item without one has already returned at the top.
    if (item->childCount() > 0 || EntryOf(item)->group)
        item->setExpanded(true);
}

void CResourceTreeCtrl::CheckAllLeaves(HTREEITEM item)
{
    if (!m_checkBoxes || !item)
        return;
    // An item with children is passed through and not ticked itself. Nothing is loaded here, so
    // only what is already in the tree is reached.
    if (item->childCount() > 0) {
        for (int i = 0; i < item->childCount(); ++i)
            CheckAllLeaves(item->child(i));
        return;
    }
    Entry *e = EntryOf(item);
    // A group whose children never came has no leaves to tick.
    if (e && e->group && !m_groupRights)
        return;
    if (!(item->flags() & Qt::ItemIsUserCheckable))
        return;
    item->setCheckState(0, Qt::Checked);
    RecordToggle(item);
}

void CResourceTreeCtrl::ApplyToggles()
{
    // Picks the pair of records this tree edits. Both sets are emptied and filled again from
    // m_changes, so calling this twice gives the same result. A missing record, or one of another
    // kind, leaves its side out.
    USER_RIGHT_PTR &added = m_groupRights ? m_groupAdded : m_added;
    USER_RIGHT_PTR &removed = m_groupRights ? m_groupRemoved : m_removed;
    auto *grant = dynamic_cast<RESOURCE_RIGHT *>(added.get());
    auto *withdraw = dynamic_cast<RESOURCE_RIGHT *>(removed.get());
    if (grant)
        grant->oids.clear();
    if (withdraw)
        withdraw->oids.clear();
    for (const auto &[item, count] : m_changes) {
        const auto resource = ResourceOf(item);
        if (!resource)
            continue;
        if (count == -1) {
            if (withdraw)
                withdraw->oids.insert(resource->oid);
        } else if (count == 1 && grant) {
            grant->oids.insert(resource->oid);
            // A grant includes the groups on the way up. For a resource in group B, itself in
            // group A, the set receives the resource, B, A and, except in the tree of group
            // rights, the root. There the root has its own box. A withdrawal above names the item
            // alone.
            for (QTreeWidgetItem *p = item->parent(); p && p != m_root; p = p->parent())
                if (const auto r = ResourceOf(p))
                    grant->oids.insert(r->oid);
            if (!m_groupRights && m_root)
                if (const auto r = ResourceOf(m_root))
                    grant->oids.insert(r->oid);
        }
    }
}

// Returns the status of the first failed read in the index, or 0 when none is outstanding. With
// several failures the others show up only after the first has been read successfully.
std::uint64_t CResourceTreeCtrl::Unread() const { return m_unread.empty() ? 0 : m_unread.begin()->second; }

void CResourceTreeCtrl::GetRights(USER_RIGHT_PTR &added, USER_RIGHT_PTR &removed)
{
    // The caller receives the tree's own records and not copies: the next call empties and refills
    // the same objects.
    ApplyToggles();
    added = m_groupRights ? m_groupAdded : m_added;
    removed = m_groupRights ? m_groupRemoved : m_removed;
}

// ---- Pictures -------------------------------------------------------------------------------

void CResourceTreeCtrl::CreateImageList()
{
    // The overrides call this first. Both lists are emptied together, as an icon left behind would
    // belong to a picture of the old list.
    m_images.clear();
    m_icons.clear();
}

// The base class loads no pictures, so index 0 lies outside its empty list and InsertResourceItem
// sets no icon.
int CResourceTreeCtrl::GetImageIndex(const std::shared_ptr<TVK_RESOURCE> &) { return 0; }

void CSignalResourceTreeCtrl::CreateImageList()
{
    CResourceTreeCtrl::CreateImageList();
    const QImage group = LoadTVKBmpFromHelper(RT_GROUP, 0, false, false, false);
    if (!group.isNull())
        m_images.push_back(group);
    // The helper works on m_images itself, so it is made after the group's picture has been put at
    // the front, the place GetImageIndex returns for groups.
    m_helper = std::make_shared<pluginkit::CTVK_ResImagelstHelper>(&m_images);
}

int CSignalResourceTreeCtrl::GetImageIndex(const std::shared_ptr<TVK_RESOURCE> &resource)
{
    if (!resource || resource->type == RT_GROUP)
        return 0;
    if (!m_helper)
        return 0;
    int output = 0;
    bool audio = false;
    if (const auto *s = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(resource.get())) {
        output = s->output;
        // A signal whose output equals kAudioOutput is not marked as having audio attached,
        // whatever its flag says.
        audio = s->AttachAudo && s->output != kAudioOutput;
    }
    // One look-up per picture and load: a picture the skin lacks would
    // otherwise be searched for on disk again for each of thousands of items
    // (the cache tries it again at the next load).
    const int key = (resource->type << 16) ^ (output << 1) ^ (audio ? 1 : 0);
    auto it = m_indexOfKey.find(key);
    if (it != m_indexOfKey.end())
        return it->second;
    const int index = m_helper->GetImageIndex(resource->type, output, audio, false);
    m_indexOfKey.emplace(key, index);
    return index;
}

void CSignalResourceTreeCtrl::Rebuild()
{
    // Has to come before the base call, which inserts the root at once and would otherwise take
    // remembered indexes from the previous load.
    m_indexOfKey.clear();
    CResourceTreeCtrl::Rebuild();
}

void CModeResourceTreeCtrl::CreateImageList()
{
    CResourceTreeCtrl::CreateImageList();
    // The order is fixed by GetImageIndex, which returns 0 for groups, 1 for modes and 2 for
    // desktop modes.
    for (const QImage &picture : {LoadTVKBmpFromHelper(RT_GROUP, 0, false, false, false),
                                  LoadTVKBmpFromHelper(RT_MODE, 0, false, false, false),
                                  LoadBitmapFromHelper(L"RT_DESKTOP_MODE", nullptr, nullptr, false)})
        if (!picture.isNull())
            m_images.push_back(picture);
}

int CModeResourceTreeCtrl::GetImageIndex(const std::shared_ptr<TVK_RESOURCE> &resource)
{
    if (!resource)
        return -1;
    if (resource->type == RT_GROUP)
        return 0;
    std::shared_ptr<TVK_RESOURCE> mode = resource;
    // The enumerated record may lack the desktop flag; then the local store is asked for the mode
    // by its id. If that yields no mode record either, the ordinary mode picture is used.
    if (!dynamic_cast<const BASE_MODE_RESOURCE *>(mode.get()))
        FindLocalResourceByID(RT_MODE, resource->oid, mode);
    if (const auto *m = dynamic_cast<const BASE_MODE_RESOURCE *>(mode.get()))
        return m->desktopmode ? 2 : 1;
    return 1;
}

void CPlanResourceTreeCtrl::CreateImageList()
{
    CResourceTreeCtrl::CreateImageList();
    // Group first, plan second, matching the 0 and 1 which GetImageIndex returns.
    for (const QImage &picture : {LoadTVKBmpFromHelper(RT_GROUP, 0, false, false, false),
                                  LoadTVKBmpFromHelper(RT_PLAN, 0, false, false, false)})
        if (!picture.isNull())
            m_images.push_back(picture);
}

int CPlanResourceTreeCtrl::GetImageIndex(const std::shared_ptr<TVK_RESOURCE> &resource)
{
    if (!resource)
        return -1;
    return resource->type == RT_GROUP ? 0 : 1;
}

} // namespace usermgr
