// CTreeCtrlEx: the resource trees' base. The UI library's tree with its own
// multiple selection (selected flags, anchor, walks, collapse rule, right
// click) and the left-button rules of the plug-ins' trees on top:
//   - a plain, Ctrl or Shift click on an item applies the click to the
//     selection (the caret does not follow, except that a Shift range makes
//     the clicked item the caret);
//   - a press on an already selected item defers the click to the release,
//     so that dragging a multi-selection keeps it; moving beyond the drag
//     distance with an item pressed starts a drag (BeginDrag, and WM_NOTIFY
//     TVN_BEGINDRAGW to the parent) unless TVS_DISABLEDRAGDROP is set;
//   - a slow second click on the caret item's label (TVS_EDITLABELS) starts
//     editing the label after the double-click time; a double click cancels;
//   - with multi-selection off the tree is a plain tree.
// The control paints a one-pixel RGB(29, 29, 29) frame one pixel inside its
// edge. The selection change reaches the parent as the base's SelChanged
// signal and WM_NOTIFY TVN_SELCHANGEDW. UI thread only.
#pragma once

#include <QCL_SoftwareUI/SUITreeCtrl.h>

#include <QBasicTimer>
#include <QPoint>

namespace ui {
inline constexpr std::uint32_t TVS_EDITLABELS = 0x0008, TVS_DISABLEDRAGDROP = 0x0010;
inline constexpr int TVN_BEGINDRAG = -456; // TVN_BEGINDRAGW
} // namespace ui

namespace pluginkit {

// The trees' and resource lists' frame: the control's background and a
// one-pixel RGB(29, 29, 29) line one pixel inside its edge. For the paint
// events of the control itself (its viewport paints the rest).
void PaintControlFrame(QWidget *control);

class CTreeCtrlEx : public CSUITreeCtrl {
    Q_OBJECT
public:
    explicit CTreeCtrlEx(QWidget *parent = nullptr);

    void SetMultiSelect(bool on);
    bool MultiSelect() const { return m_multiSelect; }
    // TVS_EDITLABELS, TVS_DISABLEDRAGDROP.
    void SetTreeStyle(std::uint32_t style) { m_style = style; }
    std::uint32_t TreeStyle() const { return m_style; }
    // The item Shift ranges start from; the owners' current item.
    HTREEITEM Anchor() const { return GetSelectedItemEx(); }
    bool LabelEditPending() const { return m_labelEditPending; }
    // Whether the item view is in its own left-button drag selection.
    bool ViewDragSelecting() const { return state() == DragSelectingState; }

signals:
    // A drag of the selection starts from the pressed item at point.
    void BeginDrag(QTreeWidgetItem *pressed, QPoint point);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    bool event(QEvent *event) override;

private:
    bool OnLabel(HTREEITEM item, const QPoint &point) const;
    static unsigned KeyFlags(const QMouseEvent *event);

    bool m_multiSelect = true;
    std::uint32_t m_style = 0;
    QBasicTimer m_labelTimer;
    bool m_labelEditPending = false;
    HTREEITEM m_pressed = nullptr;
    QPoint m_pressPoint;
    bool m_deferred = false;
};

} // namespace pluginkit
