// CSUITreeCtrl: the library's tree view. A QTreeWidget with the skin's
// colours and skinned scroll bars, and a multiple selection of its own: the
// selected items (the design's TVIS_SELECTED state) are kept by the control,
// independent of Qt's selection model and of the current item (the caret).
// Walks over the selection go through the visible items in display order;
// collapsing a branch deselects the items inside it.
//
// HTREEITEM is QTreeWidgetItem*; the item data is a quintptr kept in
// kItemDataRole of column 0. The selection change reaches the parent as the
// window message WM_NOTIFY (wParam the control id, lParam a NMTREEVIEW*
// valid during the call) and as the signal SelChanged. UI thread only.
#pragma once

#include <QCL_SoftwareUI/Types.h>

#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <unordered_set>
#include <vector>

using HTREEITEM = QTreeWidgetItem *;

namespace ui {
inline constexpr unsigned WM_NOTIFY = 0x004E;
inline constexpr int TVN_SELCHANGED = -402; // TVN_SELCHANGEDW
inline constexpr unsigned TVGN_NEXTDEEP = 0x000F;
inline constexpr unsigned TVGN_ROOT = 0x0, TVGN_NEXT = 0x1, TVGN_PREVIOUS = 0x2, TVGN_PARENT = 0x3, TVGN_CHILD = 0x4,
                          TVGN_FIRSTVISIBLE = 0x5, TVGN_NEXTVISIBLE = 0x6, TVGN_PREVIOUSVISIBLE = 0x7,
                          TVGN_CARET = 0x9;
inline constexpr unsigned MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8;
inline constexpr unsigned TVIS_SELECTED = 0x2;
inline constexpr int kItemDataRole = Qt::UserRole + 0x133;
} // namespace ui

struct NMTREEVIEW_ITEM {
    HTREEITEM hItem = nullptr;
    unsigned state = 0;
    std::uintptr_t lParam = 0;
};
struct NMTREEVIEW {
    int code = 0;
    unsigned action = 0;
    NMTREEVIEW_ITEM itemOld;
    NMTREEVIEW_ITEM itemNew;
};

class PLEXA_API CSUITreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CSUITreeCtrl(QWidget *parent = nullptr);
    ~CSUITreeCtrl() override;

    bool Create(std::uint32_t exStyle, std::uint32_t style, const QRect &rect, QWidget *parent, unsigned id);
    bool Create(std::uint32_t style, const QRect &rect, QWidget *parent, unsigned id);

    void EnableMultipleSelection(bool on) { m_multiSelect = on; }
    bool GetEnableMultiSelection() const { return m_multiSelect; }
    void SelectItemsEx(HTREEITEM item, bool setAnchor);
    void deSelectItemsEx(HTREEITEM item, bool clearAnchor);
    bool IsItemSelected(HTREEITEM item) const { return item && m_selected.count(item) != 0; }
    HTREEITEM GetSelectedItemEx() const { return m_anchor; }
    unsigned GetSelectedCount() const;
    HTREEITEM GetFirstSelectedItem() const;
    HTREEITEM GetNextSelectedItem(HTREEITEM item) const;
    HTREEITEM GetPrevSelectedItem(HTREEITEM item) const;
    // TVGN_NEXTDEEP (0x000F): the depth-first successor; other codes as the
    // platform's tree answers them.
    HTREEITEM GetNextItem(HTREEITEM item, unsigned code) const;
    bool SelectItems(HTREEITEM from, HTREEITEM to);
    void ClearSelection(bool = false);
    // The first item, depth-first from start (null: the first root item),
    // whose data equals data; the walk goes on past start's own subtree.
    HTREEITEM ItemFromData(std::uintptr_t data, HTREEITEM start = nullptr) const;
    // How many items the last ItemFromData looked at (for tests).
    int LastDataWalkVisits() const { return m_lastVisits; }

    // Item data (the design's lParam of an item).
    static void SetItemData(HTREEITEM item, std::uintptr_t data);
    static std::uintptr_t GetItemData(HTREEITEM item);

    // Every visible item in display order; stop by returning false.
    void ForEachVisible(const std::function<bool(HTREEITEM)> &visit) const;

    // The click selection with Shift and Ctrl (MK_SHIFT, MK_CONTROL); the
    // parent's answer to the selection notification.
    std::intptr_t SelectMultiple(HTREEITEM item, unsigned keyFlags, QPoint pt);
    void SetClickedItem(HTREEITEM item) { m_clicked = item; }
    // A click on an item's check box selects it alone as anchor.
    void OnNMClick(HTREEITEM item, bool onCheckBox);

signals:
    void SelChanged(QTreeWidgetItem *oldItem, QTreeWidgetItem *newItem);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    // The item becomes the view's current one without entering Qt's selection.
    void MakeCurrent(HTREEITEM item);

private:
    void ApplySkin();
    void OnCollapsed(QTreeWidgetItem *item);
    void ForgetRows(const QModelIndex &parent, int first, int last);
    // The items and their descendants leave the selection (and the anchor).
    void ForgetSubtrees(std::vector<QTreeWidgetItem *> roots, bool clicked);
    bool Visible(HTREEITEM item) const;
    std::intptr_t NotifySelChanged(const NMTREEVIEW_ITEM &oldItem, HTREEITEM newItem);

    HTREEITEM m_clicked = nullptr;
    HTREEITEM m_anchor = nullptr;
    bool m_notify = true;
    bool m_multiSelect = true;
    std::unordered_set<HTREEITEM> m_selected;
    mutable int m_lastVisits = 0;
};
