// CTreeCtrlEx (see TreeCtrlEx.h).
#include <QCL_PluginKit/TreeCtrlEx.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

namespace pluginkit {

void PaintControlFrame(QWidget *control)
{
    QPainter p(control);
    p.fillRect(control->rect(), control->palette().color(QPalette::Base));
    p.setPen(QColor(29, 29, 29));
    p.drawRect(control->rect().adjusted(1, 1, -2, -2));
}

CTreeCtrlEx::CTreeCtrlEx(QWidget *parent) : CSUITreeCtrl(parent)
{
    // Room for the frame the control paints round the viewport.
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setLineWidth(2);
    setEditTriggers(QAbstractItemView::NoEditTriggers); // labels: the slow second click only
}

void CTreeCtrlEx::SetMultiSelect(bool on)
{
    m_multiSelect = on;
    EnableMultipleSelection(on);
}

unsigned CTreeCtrlEx::KeyFlags(const QMouseEvent *event)
{
    unsigned flags = 0;
    if (event->modifiers() & Qt::ShiftModifier)
        flags |= ui::MK_SHIFT;
    if (event->modifiers() & Qt::ControlModifier)
        flags |= ui::MK_CONTROL;
    return flags;
}

bool CTreeCtrlEx::OnLabel(HTREEITEM item, const QPoint &point) const
{
    QRect label = visualItemRect(item);
    if (!item->icon(0).isNull())
        label.setLeft(label.left() + iconSize().width() + 4);
    label.setWidth(std::min(label.width(), fontMetrics().horizontalAdvance(item->text(0)) + 8));
    return label.contains(point);
}

void CTreeCtrlEx::mousePressEvent(QMouseEvent *event)
{
    if (!m_multiSelect || event->button() != Qt::LeftButton) {
        CSUITreeCtrl::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    HTREEITEM item = itemAt(point);
    const unsigned keys = KeyFlags(event);
    if (item && !keys && (m_style & ui::TVS_EDITLABELS) && item == currentItem() && OnLabel(item, point)) {
        ClearSelection();
        SelectItemsEx(item, true);
        m_labelEditPending = true;
        m_labelTimer.start(QApplication::doubleClickInterval(), this);
        viewport()->update();
        event->accept();
        return;
    }
    m_labelEditPending = false;
    if (item && visualItemRect(item).contains(point)) {
        setFocus(Qt::MouseFocusReason);
        m_pressed = item;
        SetClickedItem(item);
        if (IsItemSelected(item)) {
            m_deferred = true;
        } else {
            SelectMultiple(item, keys, point);
            m_deferred = false;
        }
        m_pressPoint = point;
        viewport()->update();
        event->accept();
        return;
    }
    CSUITreeCtrl::mousePressEvent(event);
}

void CTreeCtrlEx::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_multiSelect && event->button() == Qt::LeftButton) {
        if (m_deferred && m_pressed) {
            SetClickedItem(m_pressed);
            SelectMultiple(m_pressed, KeyFlags(event), event->position().toPoint());
            viewport()->update();
        }
        m_deferred = false;
        m_pressed = nullptr;
    }
    CSUITreeCtrl::mouseReleaseEvent(event);
}

void CTreeCtrlEx::mouseMoveEvent(QMouseEvent *event)
{
    if (m_multiSelect && m_pressed) {
        const QPoint point = event->position().toPoint();
        const QPoint moved = point - m_pressPoint;
        const int distance = QApplication::startDragDistance();
        if (std::abs(moved.x()) > distance || std::abs(moved.y()) > distance) {
            m_deferred = false; // a drag leaves the selection as it is
            HTREEITEM pressed = m_pressed;
            m_pressed = nullptr;
            if (!(m_style & ui::TVS_DISABLEDRAGDROP)) {
                emit BeginDrag(pressed, point);
                if (QWidget *owner = parentWidget()) {
                    NMTREEVIEW nm;
                    nm.code = ui::TVN_BEGINDRAG;
                    nm.itemNew.hItem = pressed;
                    nm.itemNew.state = IsItemSelected(pressed) ? ui::TVIS_SELECTED : 0;
                    nm.itemNew.lParam = GetItemData(pressed);
                    ui::SendMessage(owner, ui::WM_NOTIFY, static_cast<std::uintptr_t>(ui::GetCtrlId(this)),
                                    reinterpret_cast<std::intptr_t>(&nm));
                }
                // The drag has run to its end and its button came up over
                // the drop target: this move, still with the button down,
                // would start the view's own drag selection, which no
                // release ends and which left a row highlighted.
                setState(NoState);
                event->accept();
                return;
            }
        }
    }
    CSUITreeCtrl::mouseMoveEvent(event);
}

void CTreeCtrlEx::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_multiSelect) {
        m_labelEditPending = false;
        m_labelTimer.stop();
        if (HTREEITEM item = itemAt(event->position().toPoint())) {
            ClearSelection();
            SelectItemsEx(item, true);
            viewport()->update();
        }
    }
    CSUITreeCtrl::mouseDoubleClickEvent(event);
    // The view answers a double click whose press it never saw with a press
    // of its own, which must not start a label edit again.
    m_labelEditPending = false;
    m_labelTimer.stop();
}

void CTreeCtrlEx::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_labelTimer.timerId()) {
        CSUITreeCtrl::timerEvent(event);
        return;
    }
    m_labelTimer.stop();
    if (m_labelEditPending) {
        if (HTREEITEM item = currentItem()) {
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            editItem(item, 0);
        }
    }
    m_labelEditPending = false;
}

bool CTreeCtrlEx::event(QEvent *event)
{
    // The control's own paint events (not the viewport's) draw the frame.
    if (event->type() == QEvent::Paint) {
        PaintControlFrame(this);
        return true;
    }
    return CSUITreeCtrl::event(event);
}

} // namespace pluginkit
