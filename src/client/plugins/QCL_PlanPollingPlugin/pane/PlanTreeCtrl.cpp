// The plan tree (see PlanTreeCtrl.h).
#include "pane/PlanTreeCtrl.h"
#include "pane/PlanHotKeyOptManager.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QCursor>
#include <QMouseEvent>
#include <QScrollBar>

namespace planplugin {

namespace {

const QColor kDropHighlight(45, 111, 179);

} // namespace

CPlanTreeCtrl::CPlanTreeCtrl(QWidget *parent) : CSortableTreeCtrl(parent)
{
    setWindowTitle(QStringLiteral("PlanTree"));
    isAdministrator = [] { return IsAdmin(); };
    cursorPos = [] { return QCursor::pos(); };
    m_hover.setSingleShot(true);
    m_hover.setInterval(kHoverMs);
    m_scroll.setInterval(kScrollMs);
    connect(&m_hover, &QTimer::timeout, this, &CPlanTreeCtrl::OnHoverTimer);
    connect(&m_scroll, &QTimer::timeout, this, &CPlanTreeCtrl::OnScrollTimer);
    // DragPlans returns an empty list for a selection that must not be dragged, and BeginPlanDrag
    // ignores an empty list, so no further test is needed here. An unset isAdministrator counts as
    // no administrator.
    connect(this, &pluginkit::CTreeCtrlEx::BeginDrag, this, [this](QTreeWidgetItem *pressed, QPoint) {
        BeginPlanDrag(pressed, DragPlans(isAdministrator && isAdministrator()));
    });
}

int CPlanTreeCtrl::PlanImageIndex(const TVK_RESOURCE &resource)
{
    if (IsGroupType(resource.type))
        return kGroupImage;
    if (resource.type != RT_PLAN)
        return -1;
    const auto *plan = dynamic_cast<const BASE_PLAN_RESOURCE *>(&resource);
    return !plan || plan->manual ? kManualImage : kAutomaticImage;
}

int CPlanTreeCtrl::GetItemImage(const TVK_RESOURCE &resource)
{
    // Shifts the enum by one to fit InitImageList: a group's 0 becomes 1, an automatic plan's 2
    // becomes 3, and -1 for no picture becomes 0.
    return PlanImageIndex(resource) + 1; // the base's 0 shows nothing
}

void CPlanTreeCtrl::InitImageList()
{
    std::vector<QPixmap> &images = Images();
    images.clear();
    images.emplace_back(); // the base's 0: no picture
    // The order must follow the Image enum. A picture that fails to load still takes its place as
    // an empty pixmap, or the later ones would move up by one.
    for (const wchar_t *name : {L"RT_PLAN_GROUP", L"RT_PLAN_MANUAL", L"RT_PLAN_AUTO"}) {
        const QImage p = LoadBitmapFromHelper(name, nullptr, nullptr, false);
        images.push_back(p.isNull() ? QPixmap() : QPixmap::fromImage(p.scaled(16, 16)));
    }
}

// In the table text2 holds the id of the bound plan and text1 the text of its key. An id that is
// not bound leaves the label as it is.
void CPlanTreeCtrl::FormatItemText(const std::wstring &id, std::wstring &text)
{
    // The first binding of the plan whose key has a text.
    for (const HOTKEY_DATA &k : CPlanHotKeyOptManager::Instance().LiveSet().keys)
        if (k.text2 == id) {
            if (!k.text1.empty())
                text += L"(" + k.text1 + L")";
            return;
        }
}

// ---- Drag -------------------------------------------------------------------------------------------

std::vector<std::shared_ptr<TVK_RESOURCE>> CPlanTreeCtrl::DragPlans(bool administrator) const
{
    std::vector<std::shared_ptr<TVK_RESOURCE>> plans;
    for (HTREEITEM item = GetFirstSelectedItem(); item; item = GetNextSelectedItem(item)) {
        const pluginkit::RESOURCE_ITEM_DATA *d = ItemData(item);
        // This test comes before the group test, so for a non-administrator an item without access
        // is passed over whatever its type.
        if (!administrator && (!d || d->fullRight == 0))
            continue; // no right on it: left behind
        if (!d || !d->resource)
            continue;
        if (IsGroupType(d->resource->type))
            return {}; // a group in the selection: no drag
        plans.push_back(d->resource);
    }
    return plans;
}

int CPlanTreeCtrl::ScrollStep(int distance)
{
    // The step counts timer ticks between scrolls: 6 pixels give 6 ticks (240 ms), 60 give 3 (120
    // ms), and from 100 on it is 1, a scroll at each tick. It must not reach 0, as OnScrollTimer
    // divides by it.
    const int step = 6 - distance / 20;
    return step > 0 ? step : 1;
}

void CPlanTreeCtrl::BeginPlanDrag(HTREEITEM from, std::vector<std::shared_ptr<TVK_RESOURCE>> plans)
{
    if (!from || plans.empty())
        return;
    // The plans are kept from the start of the drag because the hover timer changes the tree's
    // selection while the drag is on.
    m_dragged = std::move(plans);
    m_draggedItem = from;
    m_dropTarget = nullptr;
    m_dragging = true;
    m_scrollTicks = 0;
    m_scroll.start();
}

void CPlanTreeCtrl::SetDropHighlight(HTREEITEM item)
{
    // Clears the background of any item that has one, so at most one item stays highlighted. The
    // background role therefore can't serve another purpose in this tree.
    for (QTreeWidgetItemIterator it(this); *it; ++it)
        if ((*it)->data(0, Qt::BackgroundRole).isValid())
            (*it)->setData(0, Qt::BackgroundRole, QVariant());
    if (item)
        item->setBackground(0, kDropHighlight);
}

void CPlanTreeCtrl::DragMoveTo(QPoint viewportPoint)
{
    m_lastPoint = viewportPoint;
    m_hover.start(); // restarted by every move
    if (!m_dragging)
        return;
    // Over empty space the last target and its highlight stay.
    if (HTREEITEM item = itemAt(viewportPoint)) {
        SetDropHighlight(item);
        m_dropTarget = item;
    }
    if (viewportPoint.x() < 20)
        m_dropTarget = nullptr; // the highlight stays; the strip at the left drops nothing
}

void CPlanTreeCtrl::OnHoverTimer()
{
    HTREEITEM item = itemAt(m_lastPoint);
    if (!item || !m_dragging)
        return;
    ClearSelection();
    SelectItemsEx(item, true);
    item->setExpanded(true);
}

void CPlanTreeCtrl::OnScrollTimer()
{
    if (!m_dragging)
        return;
    ++m_scrollTicks;
    const QPoint cursor = viewport()->mapFromGlobal(cursorPos());
    const QRect area = viewport()->rect();
    HTREEITEM firstVisible = itemAt(QPoint(1, 1));
    int beyond = -1;
    bool up = false;
    // The band reaches 10 pixels into the viewport. With the top at 0, a pointer at 4 gives a
    // distance of 6 and one at -50 gives 60; between the two bands the distance stays -1 and
    // nothing scrolls.
    if (cursor.y() < area.top() + 10) {
        beyond = area.top() + 10 - cursor.y();
        up = true;
    } else if (cursor.y() > area.bottom() - 10) {
        beyond = cursor.y() - (area.bottom() - 10);
    }
    if (beyond < 0 || m_scrollTicks % ScrollStep(beyond) != 0)
        return;
    ++m_scrolls;
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->value() + (up ? -1 : 1) * bar->singleStep());
    // Upwards the target is the item that was first before the scroll, downwards the one at the
    // bottom after it. Either may be null, which leaves no drop target.
    HTREEITEM target = up ? firstVisible : itemAt(QPoint(1, area.bottom() - 1));
    SetDropHighlight(target);
    m_dropTarget = target;
}

void CPlanTreeCtrl::EndDrag()
{
    m_dragging = false;
    m_scroll.stop();
    SetDropHighlight(nullptr);
}

void CPlanTreeCtrl::DragDrop()
{
    if (!m_dragging)
        return;
    // EndDrag stops the timers' work and the highlight but leaves m_dropTarget, which is read
    // next.
    EndDrag();
    HTREEITEM target = m_dropTarget;
    // The list is emptied before the handler is called, so the tree holds no plans of a finished
    // drag, also when the drop is dropped for want of a target.
    const auto plans = std::move(m_dragged);
    m_dragged.clear();
    if (!target || target == m_draggedItem)
        return;
    target->setExpanded(true);
    if (onPlansDropped)
        onPlansDropped(plans, target);
}

void CPlanTreeCtrl::mouseMoveEvent(QMouseEvent *event)
{
    // During a drag the base class gets no moves, so its own selection handling doesn't interfere.
    if (m_dragging) {
        DragMoveTo(event->position().toPoint());
        return;
    }
    m_lastPoint = event->position().toPoint();
    m_hover.start();
    CSortableTreeCtrl::mouseMoveEvent(event);
}

void CPlanTreeCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        DragDrop();
        return;
    }
    CSortableTreeCtrl::mouseReleaseEvent(event);
}

} // namespace planplugin
