// The skinned tree with its own multiple selection.
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUITreeCtrl.h>
#include <QCL_SoftwareUI/SkinScrollBar.h>

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <vector>


// Keeps a set of selected item pointers, m_selected, beside Qt's own single selection, whose
// current index serves just for focus and keyboard. Clicks change the set through SelectMultiple,
// OnNMClick or the right-button branch of mousePressEvent, and drawRow paints a band behind each
// row found in it. Queries such as GetFirstSelectedItem walk the visible rows, so their answers
// follow display order and not the order of the set. Because the set, m_anchor and m_clicked hold
// raw pointers, the model's signals for removed rows and resets must drop them before the items
// die.
CSUITreeCtrl::CSUITreeCtrl(QWidget *parent) : QTreeWidget(parent)
{
    CSUIScrollBarImpl::GetInstance()->DetourAttachScollBar();
    setHeaderHidden(true);
    // One column as wide as its texts: the horizontal range is the text extent.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFrameShape(QFrame::NoFrame);
    connect(this, &QTreeWidget::itemCollapsed, this, &CSUITreeCtrl::OnCollapsed);
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, &CSUITreeCtrl::ForgetRows);
    // A reset, as QTreeWidget::clear makes, announces no row removals, so ForgetRows would not run
    // and everything has to be dropped here at once.
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_selected.clear();
        m_anchor = m_clicked = nullptr;
    });
    ApplySkin();
    SkinSB_Init(this, nullptr);
}

CSUITreeCtrl::~CSUITreeCtrl()
{
    // The base clears its model after this body: the selection is gone by then.
    disconnect(model(), nullptr, this, nullptr);
    // Pairs with the attach in the constructor, one detach for each tree.
    CSUIScrollBarImpl::GetInstance()->DetourDetachScollBar();
}

void CSUITreeCtrl::ApplySkin()
{
    // Read once, as GDI colours, like the design's tree.
    const QColor text = ui::SkinColor(L"clr_txt_noraml");
    const QColor back = ui::SkinColor(L"clr_bk_body");
    const QColor line = ui::SkinColor(L"clr_line_2");
    QPalette pal = palette();
    pal.setColor(QPalette::Base, back);
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Mid, line);
    pal.setColor(QPalette::Dark, line);
    // The same blue that drawRow fills selected rows with; change both together or rows
    // highlighted by Qt and by the tree's own set will differ.
    pal.setColor(QPalette::Highlight, QColor(45, 111, 179));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(pal);
    viewport()->setAutoFillBackground(true);
}

// The unnamed first argument is dropped; the shorter overload does the work.
bool CSUITreeCtrl::Create(std::uint32_t, std::uint32_t style, const QRect &rect, QWidget *parent, unsigned id)
{
    return Create(style, rect, parent, id);
}

bool CSUITreeCtrl::Create(std::uint32_t style, const QRect &rect, QWidget *parent, unsigned id)
{
    // Qt hides a widget when its parent is set, so show() has to come after this, and a tree
    // created without WS_VISIBLE stays hidden until someone shows it.
    setParent(parent);
    setGeometry(rect);
    ui::SetCtrlId(this, static_cast<int>(id));
    if (style & ui::WS_VISIBLE)
        show();
    // Turns on the right-button branch of mousePressEvent; the selection methods themselves do not
    // look at this flag.
    m_multiSelect = true;
    return true;
}

// ---- Item data -------------------------------------------------------------------------

void CSUITreeCtrl::SetItemData(HTREEITEM item, std::uintptr_t data)
{
    if (item)
        item->setData(0, ui::kItemDataRole, QVariant::fromValue<quintptr>(data));
}

// Answers 0 for a null item and also for one whose data was never set, so a stored 0 can't be told
// from no data.
std::uintptr_t CSUITreeCtrl::GetItemData(HTREEITEM item)
{
    return item ? static_cast<std::uintptr_t>(item->data(0, ui::kItemDataRole).value<quintptr>()) : 0;
}

// ---- Walks -----------------------------------------------------------------------------

namespace {

// The visible items in display order, index-based (no sibling search per
// step); visit returns false to stop. A template so that the selection
// walks pay no call through a std::function per item.
template <class Visit> void TreeWalkVisible(const QTreeWidget &tree, Visit &&visit)
{
    struct Frame {
        QTreeWidgetItem *parent;
        int next;
        int count;
    };
    // An explicit stack in place of recursion: one frame per open level, each with the index of
    // its next child. The null parent of the first frame stands for the top level.
    std::vector<Frame> stack;
    stack.reserve(16);
    stack.push_back({nullptr, 0, tree.topLevelItemCount()});
    while (!stack.empty()) {
        Frame &f = stack.back();
        if (f.next >= f.count) {
            stack.pop_back();
            continue;
        }
        QTreeWidgetItem *item = f.parent ? f.parent->child(f.next) : tree.topLevelItem(f.next);
        // Advance before visiting and pushing: push_back may move the frames and leave f dangling,
        // so f must not be touched after it.
        ++f.next;
        // Skipping here also skips the whole subtree, as the children are pushed further down.
        if (item->isHidden())
            continue;
        if (!visit(item))
            return;
        // Children are pushed after the visit, so a parent comes before them. The count is taken
        // now, so visit must not add or remove items.
        if (item->childCount() > 0 && item->isExpanded())
            stack.push_back({item, 0, item->childCount()});
    }
}

} // namespace

void CSUITreeCtrl::ForEachVisible(const std::function<bool(HTREEITEM)> &visit) const
{
    TreeWalkVisible(*this, visit);
}

// True when the item's row is laid out in the tree, even if it is scrolled out of view: each
// ancestor must be expanded and not hidden.
bool CSUITreeCtrl::Visible(HTREEITEM item) const
{
    if (!item || item->treeWidget() != this || item->isHidden())
        return false;
    for (QTreeWidgetItem *p = item->parent(); p; p = p->parent())
        if (!p->isExpanded() || p->isHidden())
            return false;
    return true;
}

unsigned CSUITreeCtrl::GetSelectedCount() const
{
    if (m_selected.empty())
        return 0;
    // Counts selected items met on the visible walk, not the size of the set, so an item selected
    // under a closed branch is left out.
    unsigned n = 0;
    TreeWalkVisible(*this, [&](HTREEITEM item) {
        n += m_selected.count(item) ? 1u : 0u;
        return true;
    });
    return n;
}

HTREEITEM CSUITreeCtrl::GetFirstSelectedItem() const
{
    HTREEITEM found = nullptr;
    if (m_selected.empty())
        return nullptr;
    ForEachVisible([&](HTREEITEM item) {
        if (m_selected.count(item)) {
            found = item;
            return false;
        }
        return true;
    });
    return found;
}

// Walks from the top until it has passed the given item, then takes the next selected one. The
// answer is null when that item is null or not visible. Each call starts over, so stepping through
// a long selection costs a walk per step.
HTREEITEM CSUITreeCtrl::GetNextSelectedItem(HTREEITEM after) const
{
    HTREEITEM found = nullptr;
    bool passed = false;
    ForEachVisible([&](HTREEITEM item) {
        if (passed && m_selected.count(item)) {
            found = item;
            return false;
        }
        if (item == after)
            passed = true;
        return true;
    });
    return found;
}

// Remembers the last selected item seen before the given one. If that one is null or not visible
// the walk runs to its end and the last selected visible item is returned.
HTREEITEM CSUITreeCtrl::GetPrevSelectedItem(HTREEITEM before) const
{
    HTREEITEM found = nullptr;
    ForEachVisible([&](HTREEITEM item) {
        if (item == before)
            return false;
        if (m_selected.count(item))
            found = item;
        return true;
    });
    return found;
}

HTREEITEM CSUITreeCtrl::GetNextItem(HTREEITEM item, unsigned code) const
{
    auto nextSibling = [this](HTREEITEM it) -> HTREEITEM {
        QTreeWidgetItem *parent = it->parent();
        const int row = indexFromItem(it).row();
        if (parent)
            return row + 1 < parent->childCount() ? parent->child(row + 1) : nullptr;
        return row + 1 < topLevelItemCount() ? topLevelItem(row + 1) : nullptr;
    };
    // These codes need no starting item, so they are answered before the null check below.
    switch (code) {
    case ui::TVGN_ROOT: return topLevelItemCount() ? topLevelItem(0) : nullptr;
    case ui::TVGN_CARET: return currentItem();
    case ui::TVGN_FIRSTVISIBLE: return itemAt(0, 0);
    default: break;
    }
    if (!item)
        return nullptr;
    switch (code) {
    case ui::TVGN_NEXT: return nextSibling(item);
    case ui::TVGN_PREVIOUS: return itemAbove(item) && itemAbove(item)->parent() == item->parent() ? itemAbove(item) : nullptr;
    case ui::TVGN_PARENT: return item->parent();
    case ui::TVGN_CHILD: return item->childCount() ? item->child(0) : nullptr;
    case ui::TVGN_NEXTVISIBLE: return itemBelow(item);
    case ui::TVGN_PREVIOUSVISIBLE: return itemAbove(item);
    // Preorder over the whole tree, closed and hidden branches included: first child, else next
    // sibling, else the next sibling of the nearest ancestor that has one. With A holding A1 and
    // A2, followed by B, the order is A, A1, A2, B, null.
    case ui::TVGN_NEXTDEEP: {
        if (item->childCount() > 0)
            return item->child(0);
        for (HTREEITEM it = item; it; it = it->parent())
            if (HTREEITEM next = nextSibling(it))
                return next;
        return nullptr;
    }
    default: return nullptr;
    }
}

// Tests start itself first, then goes on in deep order to the end of the tree, not just through
// start's subtree. Searching for 0 stops at the first item without data. m_lastVisits tells how
// many items the last search looked at.
HTREEITEM CSUITreeCtrl::ItemFromData(std::uintptr_t data, HTREEITEM start) const
{
    m_lastVisits = 0;
    for (HTREEITEM it = start ? start : (topLevelItemCount() ? topLevelItem(0) : nullptr); it;
         it = GetNextItem(it, ui::TVGN_NEXTDEEP)) {
        ++m_lastVisits;
        if (GetItemData(it) == data)
            return it;
    }
    return nullptr;
}

// ---- Selection -------------------------------------------------------------------------

void CSUITreeCtrl::SelectItemsEx(HTREEITEM item, bool setAnchor)
{
    if (!item)
        return;
    // The row is repainted just when the set really changed; selecting an item twice costs no
    // update, though it can still move the anchor.
    if (m_selected.insert(item).second)
        viewport()->update(visualItemRect(item));
    if (setAnchor)
        m_anchor = item;
}

void CSUITreeCtrl::deSelectItemsEx(HTREEITEM item, bool clearAnchor)
{
    if (!item)
        return;
    if (m_selected.erase(item))
        viewport()->update(visualItemRect(item));
    if (clearAnchor)
        m_anchor = nullptr;
}

void CSUITreeCtrl::ClearSelection(bool)
{
    // Only visible items are ever selected (collapsing deselects).
    if (!m_selected.empty()) {
        ForEachVisible([this](HTREEITEM item) {
            m_selected.erase(item);
            return !m_selected.empty();
        });
        viewport()->update();
    }
    m_anchor = nullptr;
}

bool CSUITreeCtrl::SelectItems(HTREEITEM from, HTREEITEM to)
{
    // One walk: the visible items in order, and where the two ends lie.
    std::vector<HTREEITEM> visible;
    visible.reserve(static_cast<size_t>(std::max<qsizetype>(m_selected.size(), 64)));
    std::ptrdiff_t first = -1, last = -1;
    HTREEITEM other = nullptr;
    TreeWalkVisible(*this, [&](HTREEITEM item) {
        const auto at = static_cast<std::ptrdiff_t>(visible.size());
        // The ends may come in either order; whichever is met first opens the range and the other
        // closes it. With rows A to E, from D and to B give first 1 and last 3, so B, C and D are
        // selected. When both ends are one item, last equals first.
        if (first < 0) {
            if (item == from || item == to) {
                first = at;
                other = item == from ? to : from;
                if (other == item)
                    last = at;
            }
        } else if (last < 0 && item == other) {
            last = at;
        }
        visible.push_back(item);
        return true;
    });
    // Neither end is visible: leave the selection and the current item as they were.
    if (first < 0)
        return false;
    MakeCurrent(to);
    if (last < 0)
        last = static_cast<std::ptrdiff_t>(visible.size()) - 1; // the other end is not visible: to the end
    // Visible rows outside the range are deselected in the same pass, so the range replaces the
    // earlier selection instead of adding to it.
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(visible.size()); ++i) {
        if (i >= first && i <= last)
            m_selected.insert(visible[static_cast<size_t>(i)]);
        else if (!m_selected.empty())
            m_selected.erase(visible[static_cast<size_t>(i)]);
    }
    viewport()->update();
    return true;
}

std::intptr_t CSUITreeCtrl::SelectMultiple(HTREEITEM item, unsigned keyFlags, QPoint)
{
    NMTREEVIEW_ITEM oldItem;
    // Taken before any change, since the branches below may move the anchor or deselect it.
    // Without an anchor oldItem keeps its defaults.
    if (m_anchor) {
        oldItem.hItem = m_anchor;
        oldItem.state = IsItemSelected(m_anchor) ? ui::TVIS_SELECTED : 0;
        oldItem.lParam = GetItemData(m_anchor);
    }
    // NotifySelChanged answers 0 while this is false; it must be true again before the last line,
    // or the parent would hear nothing.
    m_notify = false;
    if (keyFlags & ui::MK_SHIFT) {
        if (!m_anchor) {
            SelectItemsEx(item, true);
        } else if (item == m_anchor) {
            // Shift on the anchor itself deselects it and drops the anchor, so the next click
            // starts a new one.
            deSelectItemsEx(item, true);
        } else {
            SelectItems(m_anchor, item);
        }
    } else if (!(keyFlags & ui::MK_CONTROL)) {
        ClearSelection();
        SelectItemsEx(item, true);
    } else if (!m_anchor) {
        SelectItemsEx(item, true);
    } else {
        if (IsItemSelected(item) || item == m_anchor)
            deSelectItemsEx(item, false);
        else
            SelectItemsEx(item, false);
        if (item == m_anchor)
            deSelectItemsEx(m_anchor, false);
        // After a Ctrl click the anchor becomes the nearest selected item above, else the clicked
        // item if it is selected, else the next selected one below. With B and D selected and B
        // the anchor, Ctrl on B deselects it and the anchor moves to D; Ctrl on C instead selects
        // C and leaves the anchor at B.
        HTREEITEM anchor = GetPrevSelectedItem(item);
        if (!anchor)
            anchor = IsItemSelected(item) ? item : GetNextSelectedItem(item);
        m_anchor = anchor;
    }
    m_notify = true;
    MakeCurrent(item);
    return NotifySelChanged(oldItem, m_clicked);
}

void CSUITreeCtrl::MakeCurrent(HTREEITEM item)
{
    // The view's current index carries the focus frame and is where the
    // arrow keys start: it follows the item the user picked, and Qt's own
    // selection stays out of it (the tree keeps its own).
    if (item && item->treeWidget() == this)
        selectionModel()->setCurrentIndex(indexFromItem(item), QItemSelectionModel::NoUpdate);
}

// Tells Qt listeners first, then sends the parent a notification whose answer is returned. nm
// lives on this stack, so the receiver must not keep the pointer.
std::intptr_t CSUITreeCtrl::NotifySelChanged(const NMTREEVIEW_ITEM &oldItem, HTREEITEM newItem)
{
    if (!m_notify)
        return 0;
    NMTREEVIEW nm;
    nm.code = ui::TVN_SELCHANGED;
    nm.action = 0;
    nm.itemOld = oldItem;
    nm.itemNew.hItem = newItem;
    nm.itemNew.state = IsItemSelected(newItem) ? ui::TVIS_SELECTED : 0;
    nm.itemNew.lParam = GetItemData(newItem);
    emit SelChanged(oldItem.hItem, newItem);
    return ui::SendMessage(parentWidget(), ui::WM_NOTIFY, static_cast<std::uintptr_t>(ui::GetCtrlId(this)),
                           reinterpret_cast<std::intptr_t>(&nm));
}

void CSUITreeCtrl::OnNMClick(HTREEITEM item, bool onCheckBox)
{
    if (!item || !onCheckBox)
        return;
    ClearSelection();
    SelectItemsEx(item, true);
}

void CSUITreeCtrl::OnCollapsed(QTreeWidgetItem *branch)
{
    if (m_selected.empty())
        return;
    // The branch's own subtree loses its selection.
    std::vector<QTreeWidgetItem *> children;
    // Starts from the children, because the collapsed branch itself stays visible and may stay
    // selected.
    for (int i = 0; i < branch->childCount(); ++i)
        children.push_back(branch->child(i));
    // The items still exist after a collapse, so m_clicked is kept; just the selection and an
    // anchor inside the branch go.
    ForgetSubtrees(std::move(children), false);
    viewport()->update();
}

// Drops the given items and all their descendants, closed branches included, with a stack so that
// deep trees need no recursion.
void CSUITreeCtrl::ForgetSubtrees(std::vector<QTreeWidgetItem *> stack, bool clicked)
{
    while (!stack.empty()) {
        QTreeWidgetItem *it = stack.back();
        stack.pop_back();
        m_selected.erase(it);
        if (m_anchor == it)
            m_anchor = nullptr;
        if (clicked && m_clicked == it)
            m_clicked = nullptr;
        for (int i = 0; i < it->childCount(); ++i)
            stack.push_back(it->child(i));
    }
}

// Runs while the rows are still in the model, the last moment their items and subtrees can be
// reached. Later the stored pointers would dangle.
void CSUITreeCtrl::ForgetRows(const QModelIndex &parent, int first, int last)
{
    if (m_selected.empty() && !m_anchor && !m_clicked)
        return;
    std::vector<QTreeWidgetItem *> removed;
    for (int row = first; row <= last; ++row)
        if (QTreeWidgetItem *it = itemFromIndex(model()->index(row, 0, parent)))
            removed.push_back(it);
    ForgetSubtrees(std::move(removed), true);
}

// ---- Input and painting ----------------------------------------------------------------

void CSUITreeCtrl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton && m_multiSelect) {
        if (HTREEITEM item = itemAt(event->position().toPoint())) {
            // A right click inside the selection keeps the whole group, so a menu can act on it;
            // outside, it replaces the selection with the item under the mouse.
            if (!IsItemSelected(item))
                ClearSelection();
            SelectItemsEx(item, true);
            MakeCurrent(item);
            event->accept();
            return; // the default right-click handling is skipped
        }
    }
    QTreeWidget::mousePressEvent(event);
}

void CSUITreeCtrl::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QTreeWidgetItem *item = itemFromIndex(index);
    if (item && IsItemSelected(item)) {
        // The dark skin's selection blue; lighter while the tree has the focus.
        const QColor back(45, 111, 179);
        // Fills from x 0 across the viewport, indentation included, and before the base draws, so
        // that branch marks and text end up on top. Without focus darker(140) divides the
        // brightness by 1.4, giving roughly (32, 79, 128).
        painter->fillRect(QRect(0, option.rect.y(), viewport()->width(), option.rect.height()),
                          hasFocus() ? back : back.darker(140));
    }
    QTreeWidget::drawRow(painter, option, index);
}

void CSUITreeCtrl::paintEvent(QPaintEvent *event)
{
    QTreeWidget::paintEvent(event);
}

void CSUITreeCtrl::focusInEvent(QFocusEvent *event)
{
    QTreeWidget::focusInEvent(event);
    // The shade of selected rows depends on hasFocus(), and they may lie anywhere, so the whole
    // viewport is repainted here and on focus loss.
    viewport()->update();
}

void CSUITreeCtrl::focusOutEvent(QFocusEvent *event)
{
    QTreeWidget::focusOutEvent(event);
    viewport()->update();
}
