// The plan tree of the plan pane: the kit's sortable resource tree over
// plan groups and plans (white text on RGB(52, 52, 52)), pictures 0 group,
// 1 manual plan, 2 automatic plan, the key text of a bound plan in its label
// ("Night(Shift + F3)", the first binding of the table), kept current from
// the plug-in's change notifier by the kit's drain.
//
// Dragging plans between groups is the tree's own drag: it starts when the
// selection holds only plans (a non-administrator's plans without access are
// left out), the item under the pointer gets the drop highlight, the hover
// timer (100 ms after the last move) selects and expands it, the scroll
// timer (40 ms) scrolls when the pointer is more than 10 pixels beyond the
// top or bottom edge, faster the farther it is; the drop hands the plans
// and the target item to the pane.
// GUI thread only.
#pragma once

#include <QCL_PluginKit/SortableTreeCtrl.h>

#include <QTimer>

#include <functional>
#include <vector>

namespace planplugin {

class CPlanTreeCtrl : public pluginkit::CSortableTreeCtrl {
    Q_OBJECT
public:
    enum Image : int { kGroupImage = 0, kManualImage = 1, kAutomaticImage = 2 };
    static constexpr int kHoverMs = 100, kScrollMs = 40;

    explicit CPlanTreeCtrl(QWidget *parent = nullptr);

    // The picture of a resource (-1 for none): a plan record that is not a
    // plan's class shows the manual picture.
    static int PlanImageIndex(const TVK_RESOURCE &resource);
    int GetItemImage(const TVK_RESOURCE &resource) override;
    void InitImageList() override;
    void FormatItemText(const std::wstring &id, std::wstring &text) override;

    // ---- Drag ------------------------------------------------------------------------------------------
    // The plans a drag of the selection carries; empty when the selection
    // holds a group. `administrator` decides whether items without access go.
    std::vector<std::shared_ptr<TVK_RESOURCE>> DragPlans(bool administrator) const;
    // The scroll timer's step for a pointer `distance` pixels beyond the
    // edge band (0: within it): 6 - distance / 20, at least 1.
    static int ScrollStep(int distance);
    bool Dragging() const { return m_dragging; }
    HTREEITEM DropTarget() const { return m_dropTarget; }
    // Starts a drag of these plans from an item (tests start it directly).
    void BeginPlanDrag(HTREEITEM from, std::vector<std::shared_ptr<TVK_RESOURCE>> plans);
    // What the pointer does during a drag (viewport coordinates).
    void DragMoveTo(QPoint viewportPoint);
    void DragDrop();
    void OnHoverTimer();
    void OnScrollTimer();
    // How many scroll steps the scroll timer made (tests).
    int ScrollsDone() const { return m_scrolls; }
    // Called by the drop with the dragged plans and the target item.
    std::function<void(const std::vector<std::shared_ptr<TVK_RESOURCE>> &, HTREEITEM target)> onPlansDropped;
    // Whether the operator is the administrator (the pane's answer).
    std::function<bool()> isAdministrator;
    // Where the pointer is, on the screen (tests replace it).
    std::function<QPoint()> cursorPos;

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void SetDropHighlight(HTREEITEM item);
    void EndDrag();

    bool m_dragging = false;
    HTREEITEM m_draggedItem = nullptr;
    HTREEITEM m_dropTarget = nullptr;
    std::vector<std::shared_ptr<TVK_RESOURCE>> m_dragged;
    QPoint m_lastPoint;
    QTimer m_hover, m_scroll;
    int m_scrollTicks = 0, m_scrolls = 0;
};

} // namespace planplugin
