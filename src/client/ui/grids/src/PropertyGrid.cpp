// The property grid (see PropertyGrid.h): CMFCPropertyGridCtrl, its layout,
// scrolling, painting, input and colour pop-up. The rows live in
// PropertyGridProperty.cpp, the colour rows in PropertyGridColor.cpp.
#include <QCL_SoftwareUI/PropertyGrid.h>

#include <QCL_SoftwareUI/ColorBar.h>
#include <QCL_SoftwareUI/ImageTool.h>

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cwchar>
#include <utility>

namespace {

// The in-place tooltip's window: the whole text of a cut cell, drawn at the
// cell's place with the cell's margin, at least as wide as the cell. The
// mouse goes through it to the grid beneath, which keeps tracking.
class GridInPlaceToolTip : public QWidget {
public:
    explicit GridInPlaceToolTip(QWidget *grid)
        : QWidget(grid, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                            Qt::WindowDoesNotAcceptFocus)
    {
        // Showing the tip must not take activation from the grid's window, or an open editor would
        // lose the focus.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void Track(QRect cellOnScreen, const QString &text, const QFont &font, int margin)
    {
        // Room for the margin on both sides plus two pixels: a text of 120 with margin 3 needs
        // 128, so a cell 100 wide gets a tip of 128.
        const int width = QFontMetrics(font).horizontalAdvance(text) + 2 * margin + 2;
        const QRect place(cellOnScreen.topLeft(), QSize(std::max(cellOnScreen.width(), width), cellOnScreen.height()));
        // Mouse moves inside one cell arrive here repeatedly; the same place and text need no new
        // geometry or repaint.
        if (isVisible() && place == geometry() && text == m_text)
            return;
        m_text = text;
        m_margin = margin;
        setFont(font);
        setGeometry(place);
        show();
        update();
    }
    const QString &Text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().toolTipBase());
        p.setPen(palette().toolTipText().color());
        // drawRect's outline reaches one pixel past the given width and height, so the rectangle
        // is shrunk to keep the right and bottom edges inside.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.drawText(rect().adjusted(m_margin, 0, -m_margin, 0), int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine),
                   m_text);
    }

private:
    QString m_text;
    int m_margin = 0;
};

} // namespace

// ---- CMFCPropertyGridCtrl ----------------------------------------------------------------

CMFCPropertyGridCtrl::CMFCPropertyGridCtrl(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("Property"), QStringLiteral("Value")});
    setRootIsDecorated(false);
    // Qt's own scroll bars stay off because the grid scrolls by whole rows through
    // m_nVertScrollOffset.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    // The unit for nearly all vertical sizes here: a font 16 pixels high gives rows of 20. It is
    // also the indent per depth level.
    m_nRowHeight = fontMetrics().height() + 4;
    m_clrGray = palette().button().color();
    // Moves without a button track the in-place tooltip.
    viewport()->setMouseTracking(true);
}

// The grid owns its top-level rows and deletes them here. The selection is cleared first so that
// it does not point at a deleted row.
CMFCPropertyGridCtrl::~CMFCPropertyGridCtrl()
{
    m_pSel = nullptr;
    for (CMFCPropertyGridProperty *p : m_lstProps)
        delete p;
    m_lstProps.clear();
}

// Takes ownership of the row and returns its index among the top-level rows, or -1 for null. A
// layout already repaints, so redraw counts only when adjustLayout is false.
int CMFCPropertyGridCtrl::AddProperty(CMFCPropertyGridProperty *prop, bool redraw, bool adjustLayout)
{
    if (!prop)
        return -1;
    prop->SetOwnerList(this);
    m_lstProps.push_back(prop);
    if (adjustLayout)
        AdjustLayout();
    else if (redraw)
        viewport()->update();
    return GetPropertyCount() - 1;
}

// Prepares a row and its subtree for removal without deleting anything. DeleteProperty and
// RemoveAll call it while the rows are still alive.
void CMFCPropertyGridCtrl::DetachFromGrid(CMFCPropertyGridProperty *prop)
{
    if (!prop)
        return;
    // Without a selection there is nothing to search for in the subtree.
    if (m_pSel && (m_pSel == prop || prop->IsSubItem(m_pSel))) {
        // The open edit is dropped, not saved: the row is going away, and saving could be refused.
        EndEditItem(false);
        m_pSel = nullptr;
        m_pListOnRelease = nullptr;
    }
    std::function<void(CMFCPropertyGridProperty *)> tell = [&](CMFCPropertyGridProperty *p) {
        // A parent is announced before its sub-rows, and the sub-rows are reached through the
        // still intact tree.
        OnRemovingProperty(p);
        for (CMFCPropertyGridProperty *c : p->m_lstSubItems)
            tell(c);
    };
    tell(prop);
}

// Removes a row at the top level or, failing that, asks the top-level rows in turn until one
// reports that it removed it. For a top-level row the caller's pointer is set to null. Returns
// false, with no layout or repaint, if nobody holds the row.
bool CMFCPropertyGridCtrl::DeleteProperty(CMFCPropertyGridProperty *&prop, bool redraw, bool adjustLayout)
{
    if (!prop)
        return false;
    const auto it = std::find(m_lstProps.begin(), m_lstProps.end(), prop);
    bool done = false;
    if (it != m_lstProps.end()) {
        DetachFromGrid(prop);
        // Erased from the list before deletion, so the list does not hold a dangling pointer while
        // the destructor runs.
        m_lstProps.erase(it);
        delete prop;
        prop = nullptr;
        done = true;
    } else {
        for (CMFCPropertyGridProperty *top : m_lstProps)
            if (top->RemoveSubItem(prop, true)) {
                done = true;
                break;
            }
    }
    if (done) {
        if (adjustLayout)
            AdjustLayout();
        else if (redraw)
            viewport()->update();
    }
    return done;
}

// Empties the grid and returns to the top, but neither lays out nor repaints; that is left to the
// caller.
void CMFCPropertyGridCtrl::RemoveAll()
{
    EndEditItem(false);
    // A separate pass from the deletion, so that OnRemovingProperty sees all rows still alive.
    for (CMFCPropertyGridProperty *p : m_lstProps)
        DetachFromGrid(p);
    for (CMFCPropertyGridProperty *p : m_lstProps)
        delete p;
    m_lstProps.clear();
    m_pSel = nullptr;
    m_pListOnRelease = nullptr;
    m_nVertScrollOffset = 0;
}

// The index counts top-level rows only, unlike the positions in VisibleRows, which include open
// sub-rows.
CMFCPropertyGridProperty *CMFCPropertyGridCtrl::GetProperty(int index) const
{
    if (index < 0 || index >= GetPropertyCount())
        return nullptr;
    return *std::next(m_lstProps.begin(), index);
}

void CMFCPropertyGridCtrl::SetCurSel(CMFCPropertyGridProperty *prop, bool redraw)
{
    if (m_pSel == prop)
        return;
    // Must come before m_pSel changes, because EndEditItem works on the selected row and saves its
    // value there.
    if (m_pSel && m_pSel->IsInPlaceEditing())
        EndEditItem(true);
    m_pSel = prop;
    if (m_pSel && m_pSel->HasButton())
        m_pSel->AdjustButtonRect();
    if (redraw)
        viewport()->update();
}

// Sets the flags directly and lays out once at the end instead of once per row. Rows that are
// neither groups nor parents keep their flag.
void CMFCPropertyGridCtrl::ExpandAll(bool expand, bool adjustLayout)
{
    std::function<void(CMFCPropertyGridProperty *)> walk = [&](CMFCPropertyGridProperty *p) {
        if (p->IsGroup() || !p->m_lstSubItems.empty())
            p->m_bExpanded = expand;
        for (CMFCPropertyGridProperty *c : p->m_lstSubItems)
            walk(c);
    };
    for (CMFCPropertyGridProperty *p : m_lstProps)
        walk(p);
    if (adjustLayout)
        AdjustLayout();
}

// Lists the rows in display order, each parent before its open sub-rows; a hidden row takes its
// whole subtree out. The positions in this list are the units of the scroll offset and of key
// navigation.
std::vector<CMFCPropertyGridProperty *> CMFCPropertyGridCtrl::VisibleRows() const
{
    std::vector<CMFCPropertyGridProperty *> rows;
    std::function<void(CMFCPropertyGridProperty *)> walk = [&](CMFCPropertyGridProperty *p) {
        if (!p->IsVisible())
            return;
        rows.push_back(p);
        if (p->IsExpanded())
            for (CMFCPropertyGridProperty *c : p->m_lstSubItems)
                walk(c);
    };
    for (CMFCPropertyGridProperty *p : m_lstProps)
        walk(p);
    return rows;
}

// Finds the row under a viewport point. Without a hit the result is null, and area is written only
// for the description area, so callers start it with a value of their own.
CMFCPropertyGridProperty *CMFCPropertyGridCtrl::HitTest(QPoint point, ClickArea *area, bool) const
{
    if (m_bDescriptionArea && point.y() > m_rectList.bottom()) {
        if (area)
            *area = ClickDescription;
        return nullptr;
    }
    for (CMFCPropertyGridProperty *p : VisibleRows()) {
        if (!p->m_Rect.contains(point))
            continue;
        if (area) {
            // The box reaches one row height per depth level plus one: at depth 1 with rows of 20,
            // clicks up to 39 pixels from the row's left edge count as the box, though only on
            // groups and rows with sub-rows.
            const int boxRight = p->m_Rect.left() + (p->m_nDepth + 1) * m_nRowHeight;
            if ((p->IsGroup() || !p->m_lstSubItems.empty()) && point.x() < boxRight)
                *area = ClickExpandBox;
            else if (point.x() <= m_rectList.left() + m_nLeftColumnWidth)
                *area = ClickName;
            else
                *area = ClickValue;
        }
        return p;
    }
    return nullptr;
}

void CMFCPropertyGridCtrl::EnableHeaderCtrl(bool enable, const wchar_t *left, const wchar_t *right)
{
    m_bHeaderCtrl = enable;
    setHeaderLabels({QString::fromWCharArray(left ? left : L""), QString::fromWCharArray(right ? right : L"")});
    setHeaderHidden(!enable);
    AdjustLayout();
}

void CMFCPropertyGridCtrl::EnableDescriptionArea(bool enable)
{
    m_bDescriptionArea = enable;
    AdjustLayout();
}

void CMFCPropertyGridCtrl::SetDescriptionRows(int rows)
{
    m_nDescrRows = rows;
    // -1 makes AdjustLayout work the height out again from the new row count.
    m_nDescrHeight = -1;
    AdjustLayout();
}

void CMFCPropertyGridCtrl::SetBoolLabels(const std::wstring &trueText, const std::wstring &falseText)
{
    m_strTrue = trueText;
    m_strFalse = falseText;
}

QFont CMFCPropertyGridCtrl::GetBoldFont() const
{
    QFont f = font();
    f.setBold(true);
    return f;
}

// Recomputes the geometry in a fixed order: description area, scroll sizes, the strip for the
// scroll bar, then the rows. Anything that changes the visible rows or the sizes has to end here,
// or hit tests and painting use old rectangles.
void CMFCPropertyGridCtrl::AdjustLayout()
{
    if (m_bHeaderCtrl) {
        header()->resizeSection(0, m_nLeftColumnWidth + 2);
        header()->resizeSection(1, viewport()->width() + 10);
    }
    m_rectList = viewport()->rect();
    // Rows plus half a row: 3 rows of 20 give 70. A height other than -1 is kept as it is.
    if (m_bDescriptionArea && m_nDescrHeight == -1)
        m_nDescrHeight = m_nRowHeight * m_nDescrRows + m_nRowHeight / 2;
    m_nDescrShown = 0;
    if (m_bDescriptionArea && m_nDescrHeight != -1 && m_rectList.height() > 0) {
        // Clamped for this size only: a grid laid out while still small
        // keeps its description height for later sizes.
        int h = std::max(m_nDescrHeight, m_nRowHeight);
        // Leaves at least one row for the list: a viewport 50 high with rows of 20 shows 30 of a
        // 70-pixel description.
        h = std::min(h, m_rectList.height() - m_nRowHeight);
        m_nDescrShown = std::max(h, 0);
        m_rectList.setBottom(m_rectList.bottom() - m_nDescrShown);
    }
    // Needs the list height after the description is cut off, since the page size comes from it.
    SetScrollSizes();
    if (m_nVertScrollTotal > 0)
        m_rectList.setRight(m_rectList.right() - style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    ReposProperties();
    viewport()->update();
}

// Derives page and total in rows. A total of 0 stands for "everything fits" and is what the
// layout, the wheel and OnVScroll test.
void CMFCPropertyGridCtrl::SetScrollSizes()
{
    if (m_nRowHeight == 0) {
        m_nVertScrollPage = m_nVertScrollTotal = m_nVertScrollOffset = 0;
        return;
    }
    // One less than the rows that fit in full, so a page step keeps a row of context: a list 130
    // high with rows of 20 gives a page of 5.
    m_nVertScrollPage = m_rectList.height() / m_nRowHeight - 1;
    m_nVertScrollTotal = static_cast<int>(VisibleRows().size());
    if (m_nVertScrollTotal <= m_nVertScrollPage)
        m_nVertScrollPage = m_nVertScrollTotal = 0;
    // With a total of 0 this also brings the offset back to 0, so a list that now fits starts at
    // its first row again.
    m_nVertScrollOffset = std::min(m_nVertScrollOffset, m_nVertScrollTotal);
}

void CMFCPropertyGridCtrl::ReposProperties()
{
    // Scrolled rows lie above the list: an offset of 3 with rows of 20 starts at 60 pixels over
    // the top edge.
    int y = m_rectList.top() - m_nVertScrollOffset * m_nRowHeight;
    for (CMFCPropertyGridProperty *p : m_lstProps)
        p->Reposition(y, 0);
    if (m_pSel && m_pSel->HasButton())
        m_pSel->AdjustButtonRect();
}

void CMFCPropertyGridCtrl::OnVScroll(int code, int pos)
{
    HideInPlaceToolTip();
    // The open editor is closed and its value saved before the rows move away from under it.
    EndEditItem(true);
    int offset = m_nVertScrollOffset;
    switch (code) {
    case 0: --offset; break;                    // SB_LINEUP
    case 1: ++offset; break;                    // SB_LINEDOWN
    case 2: offset -= m_nVertScrollPage; break; // SB_PAGEUP
    case 3: offset += m_nVertScrollPage; break; // SB_PAGEDOWN
    case 6: offset = 0; break;                  // SB_TOP
    // Past the end on purpose; the limit below brings it back to the last allowed offset.
    case 7: offset = m_nVertScrollTotal; break; // SB_BOTTOM
    case 4:
    case 5: offset = pos; break; // SB_THUMBPOSITION, SB_THUMBTRACK
    default: return;
    }
    offset = std::max(offset, 0);
    // With 12 rows and a page of 5 the largest offset is 8.
    offset = std::min(offset, m_nVertScrollTotal - m_nVertScrollPage + 1);
    // A list whose rows all fit does not scroll.
    if (m_nVertScrollTotal == 0)
        offset = 0;
    if (offset == m_nVertScrollOffset)
        return;
    m_nVertScrollOffset = offset;
    OnScrollPositionChanged();
    ReposProperties();
    viewport()->update();
}

// Scrolls as little as the cases below allow. With expandParents it first opens the closed
// ancestors, and it gives up on a row that is still not in the visible list.
void CMFCPropertyGridCtrl::EnsureVisible(CMFCPropertyGridProperty *prop, bool expandParents)
{
    if (!prop || m_nRowHeight == 0)
        return;
    if (expandParents) {
        bool changed = false;
        for (CMFCPropertyGridProperty *p = prop->m_pParent; p; p = p->m_pParent)
            if (!p->m_bExpanded) {
                p->m_bExpanded = true;
                changed = true;
            }
        // Rows that were folded away need fresh rectangles before m_Rect is read below.
        if (changed)
            AdjustLayout();
    }
    const QRect r = prop->m_Rect;
    if (!r.isEmpty() && r.top() >= m_rectList.top() - 1 && r.bottom() <= m_rectList.bottom())
        return;
    const std::vector<CMFCPropertyGridProperty *> rows = VisibleRows();
    const auto it = std::find(rows.begin(), rows.end(), prop);
    if (it == rows.end())
        return;
    const int index = static_cast<int>(it - rows.begin());
    // A row just above the top edge takes one line up and a row cut by the bottom edge one line
    // down; the rest jump so that the row becomes the first one shown.
    if (index == m_nVertScrollOffset - 1)
        OnVScroll(0, 0);
    else if (!r.isEmpty() && r.top() < m_rectList.bottom() && r.bottom() > m_rectList.bottom())
        OnVScroll(1, 0);
    else
        OnVScroll(4, index);
}

// Opens the editor of a row, first closing the one that is open. Returns false if the old row
// refuses its value, if the row is a plain group, or if the row declines to be edited.
bool CMFCPropertyGridCtrl::EditItem(CMFCPropertyGridProperty *prop, const QPoint *click)
{
    if (!prop)
        return false;
    if (!EndEditItem(true))
        return false;
    if (prop->IsGroup() && !prop->IsValueList())
        return false;
    if (!prop->OnEdit(click))
        return false;
    SetCurSel(prop);
    prop->Redraw();
    return true;
}

// Returns true when nothing is left in editing, including when nothing was. With updateData a
// refused value gives false and leaves the editor open; without it the typed value is discarded.
bool CMFCPropertyGridCtrl::EndEditItem(bool updateData)
{
    if (!m_pSel || !m_pSel->IsInPlaceEditing())
        return true;
    CMFCPropertyGridProperty *sel = m_pSel;
    if (updateData && !sel->OnUpdateValue())
        return false;
    // Read before OnEndEdit, which may take the editor window away. The focus then returns to the
    // grid so the keys keep working.
    const bool hadFocus = sel->GetInPlaceWnd() && sel->GetInPlaceWnd()->hasFocus();
    sel->OnEndEdit();
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    return true;
}

// Marks the row as modified by comparing its value, so a row set back to its original value loses
// the mark, and then signals the change.
void CMFCPropertyGridCtrl::OnPropertyChanged(CMFCPropertyGridProperty *prop)
{
    if (!prop)
        return;
    prop->m_bIsModified = prop->IsValueChanged();
    prop->Redraw();
    emit PropertyChanged(prop);
}

void CMFCPropertyGridCtrl::OnDrawDescription(QPainter *dc, QRect rect)
{
    dc->fillRect(rect, m_clrDescriptionBackground.isValid() ? m_clrDescriptionBackground : palette().button().color());
    rect.setTop(rect.top() + 3);
    dc->setPen(palette().mid().color());
    dc->drawRect(rect.adjusted(0, 0, -1, -1));
    // Without a selection the area keeps its background and frame but has no text.
    if (!m_pSel)
        return;
    dc->save();
    if (m_clrDescriptionText.isValid())
        dc->setPen(m_clrDescriptionText);
    else
        dc->setPen(palette().text().color());
    // Drawn between save and restore, so a pen or font set by the row does not leak into later
    // drawing.
    m_pSel->OnDrawDescription(dc, rect.adjusted(3, 3, -3, -3));
    dc->restore();
}

void CMFCPropertyGridCtrl::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const QRect client = viewport()->rect();
    p.fillRect(client, m_clrBackground.isValid() ? m_clrBackground : palette().base().color());
    p.setFont(font());
    p.save();
    // Rows cut by the edge must not paint into the description area or the scroll bar strip.
    p.setClipRect(m_rectList);
    for (CMFCPropertyGridProperty *row : m_lstProps)
        if (!OnDrawProperty(&p, row))
            break;
    p.restore();
    // Takes the rest below the list: with the viewport ending at 199 and the list at 129, it
    // starts at 130 and is 70 high.
    if (m_bDescriptionArea && m_nDescrShown > 0)
        OnDrawDescription(&p, QRect(client.left(), m_rectList.bottom() + 1, client.width(),
                                    client.bottom() - m_rectList.bottom()));
}

// Draws a row and its open sub-rows. A false result stops the drawing of all rows that follow, so
// a hidden row returns true to let its siblings go on.
bool CMFCPropertyGridCtrl::OnDrawProperty(QPainter *dc, CMFCPropertyGridProperty *row)
{
    if (!row->IsVisible())
        return true;
    const QRect r = row->m_Rect;
    if (!r.isEmpty() && r.bottom() >= m_rectList.top() && r.top() <= m_rectList.bottom()) {
        const QColor line = m_clrLine.isValid() ? m_clrLine : palette().mid().color();
        const int nameRight = m_rectList.left() + m_nLeftColumnWidth;
        if (row->IsGroup() && !row->IsValueList() && m_clrGroupBackground.isValid())
            dc->fillRect(r, m_clrGroupBackground);
        dc->setPen(RowTextColor(row));
        row->OnDraw(dc);
        dc->setPen(line);
        dc->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        if (row->HasValueField())
            dc->drawLine(nameRight, r.top(), nameRight, r.bottom());
    }
    // Outside the visibility test, because a parent scrolled off the top can still have sub-rows
    // on screen.
    if (row->IsExpanded())
        for (CMFCPropertyGridProperty *sub : row->m_lstSubItems)
            if (!OnDrawProperty(dc, sub))
                return false;
    return true;
}

// The disabled state wins over a text colour set for the grid.
QColor CMFCPropertyGridCtrl::RowTextColor(const CMFCPropertyGridProperty *row) const
{
    if (row && !row->IsEnabled())
        return GrayedTextColor();
    return m_clrText.isValid() ? m_clrText : palette().text().color();
}

void CMFCPropertyGridCtrl::resizeEvent(QResizeEvent *event)
{
    QTreeWidget::resizeEvent(event);
    AdjustLayout();
}

bool CMFCPropertyGridCtrl::event(QEvent *e)
{
    // The list lays itself out; Qt's item layout has nothing to show.
    if (e->type() == QEvent::LayoutRequest) {
        const bool r = QTreeWidget::event(e);
        AdjustLayout();
        return r;
    }
    return QTreeWidget::event(e);
}

// ---- CMFCPropertyGridCtrl: the in-place tooltip ----------------------------------------

void CMFCPropertyGridCtrl::TrackToolTip(QPoint point)
{
    ClickArea area = ClickName;
    // Points over the description area or the scroll bar strip lie outside m_rectList and count as
    // no row, which hides the tip.
    CMFCPropertyGridProperty *row = m_rectList.contains(point) ? HitTest(point, &area) : nullptr;
    std::wstring text;
    QRect cell;
    int margin = 3;
    QFont font = this->font();
    if (row) {
        const int nameRight = m_rectList.left() + m_nLeftColumnWidth;
        const QRect r = row->m_Rect;
        // A plain group has no value cell, so its name may use the whole row and the tip covers
        // the full width.
        if (area == ClickName || (row->IsGroup() && !row->IsValueList())) {
            if (row->IsNameTruncated())
                text = row->GetName();
            cell = QRect(QPoint(r.left() + (row->m_nDepth + 1) * m_nRowHeight, r.top()),
                         QPoint(row->IsGroup() && !row->IsValueList() ? r.right() : nameRight, r.bottom()));
        } else if (area == ClickValue && !row->IsInPlaceEditing()) {
            // An open editor shows (and scrolls) the whole text itself.
            if (row->IsValueTruncated())
                text = row->FormatProperty();
            cell = QRect(QPoint(nameRight + 1, r.top()), r.bottomRight());
            margin = 4;
            // The tip is measured and drawn in bold for a modified value when such values are
            // marked.
            if (row->IsModified() && m_bMarkModifiedProperties)
                font = GetBoldFont();
        }
    }
    // Reached without text when there is no row or the cell shows its text in full, so the tip
    // disappears as soon as the mouse leaves a cut cell.
    if (text.empty()) {
        HideInPlaceToolTip();
        return;
    }
    auto *tip = static_cast<GridInPlaceToolTip *>(m_pInPlaceToolTip.data());
    if (!tip) {
        // Created on first need as a child of the grid and then reused for other cells.
        tip = new GridInPlaceToolTip(this);
        m_pInPlaceToolTip = tip;
    }
    // The tip is a window of its own, so the cell's viewport position has to be turned into screen
    // coordinates.
    tip->Track(QRect(viewport()->mapToGlobal(cell.topLeft()), cell.size()), QString::fromStdWString(text), font, margin);
}

void CMFCPropertyGridCtrl::HideInPlaceToolTip()
{
    if (m_pInPlaceToolTip)
        m_pInPlaceToolTip->hide();
}

bool CMFCPropertyGridCtrl::IsInPlaceToolTipShown() const { return m_pInPlaceToolTip && m_pInPlaceToolTip->isVisible(); }

std::wstring CMFCPropertyGridCtrl::InPlaceToolTipText() const
{
    if (!IsInPlaceToolTipShown())
        return {};
    // TrackToolTip puts a GridInPlaceToolTip into this pointer, which is what makes the cast
    // valid.
    return static_cast<GridInPlaceToolTip *>(m_pInPlaceToolTip.data())->Text().toStdWString();
}

QRect CMFCPropertyGridCtrl::InPlaceToolTipRect() const
{
    return IsInPlaceToolTipShown() ? m_pInPlaceToolTip->geometry() : QRect();
}

void CMFCPropertyGridCtrl::mouseMoveEvent(QMouseEvent *event)
{
    // While a button is held, no new tip appears during a drag.
    if (event->buttons() == Qt::NoButton)
        TrackToolTip(event->position().toPoint());
}

void CMFCPropertyGridCtrl::leaveEvent(QEvent *event)
{
    // The tip's own window showing up under the cursor makes the window
    // system report a leave: only a cursor that really left hides it.
    if (!rect().contains(mapFromGlobal(QCursor::pos())))
        HideInPlaceToolTip();
    QTreeWidget::leaveEvent(event);
}

void CMFCPropertyGridCtrl::hideEvent(QHideEvent *event)
{
    // The tip is a separate window and would otherwise stay on the screen after the grid is
    // hidden.
    HideInPlaceToolTip();
    QTreeWidget::hideEvent(event);
}

// ---- CMFCPropertyGridCtrl: mouse and keys ------------------------------------------------

void CMFCPropertyGridCtrl::mousePressEvent(QMouseEvent *event)
{
    HideInPlaceToolTip();
    setFocus(Qt::MouseFocusReason);
    // A press starts a new gesture, so an opening still waiting for an earlier release is
    // forgotten.
    m_pListOnRelease = nullptr;
    const QPoint pt = event->position().toPoint();
    ClickArea area = ClickName;
    CMFCPropertyGridProperty *hit = HitTest(pt, &area);
    // The button of an open editor is tested first, so its click does not run into the paths below
    // that end the edit.
    if (m_pSel && m_pSel->IsInPlaceEditing() && m_pSel->HasButton() && m_pSel->GetButtonRect().contains(pt) &&
        hit == m_pSel) {
        m_pSel->OnClickButton(pt);
        return;
    }
    // A click on empty space or on the description saves the open edit and keeps the selection.
    if (!hit) {
        EndEditItem(true);
        return;
    }
    // Selecting another row also saves and closes the editor of the previous one.
    if (hit != m_pSel)
        SetCurSel(hit);
    if (area == ClickExpandBox) {
        hit->Expand(!hit->IsExpanded());
    } else if (area == ClickName) {
        EndEditItem(true);
        hit->OnClickName(pt);
    } else if (area == ClickValue && hit->HasValueField() && hit->IsEnabled()) {
        if (!hit->IsInPlaceEditing())
            EditItem(hit, &pt);
        // Tested again because EditItem may have refused, for example when the previous row would
        // not accept its value.
        if (hit->IsInPlaceEditing()) {
            // A list whose value is not typed opens at one click anywhere on
            // its value, as a drop-down list does; a typed one at its button.
            // Opened at the press, the list would take this press's release
            // (the window system hands it to the open list) as the choice of
            // the row under the pointer and close again: the list then opened
            // only at a second click, on the list box itself. So it opens at
            // the release.
            const bool pickOnly = hit->HasList() && !hit->IsAllowEdit() && hit->GetComboWnd() &&
                                  event->button() == Qt::LeftButton;
            if (hit->HasButton() && hit->GetButtonRect().contains(pt))
                hit->OnClickButton(pt);
            else if (hit->HasButton() && pickOnly)
                m_pListOnRelease = hit;
            else
                hit->OnClickValue(event->button(), pt);
        }
    }
    viewport()->update();
}

void CMFCPropertyGridCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    // Taken and cleared in one step, so one press opens the list at most once even if the click
    // handler leads to further events.
    CMFCPropertyGridProperty *pending = std::exchange(m_pListOnRelease, nullptr);
    // The list opens only if the same row is still selected, in editing and under the pointer;
    // dragging off the row before letting go cancels it.
    if (pending && pending == m_pSel && pending->IsInPlaceEditing() && event->button() == Qt::LeftButton &&
        HitTest(event->position().toPoint()) == pending)
        pending->OnClickButton(event->position().toPoint());
    QTreeWidget::mouseReleaseEvent(event);
}

void CMFCPropertyGridCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint pt = event->position().toPoint();
    ClickArea area = ClickName;
    CMFCPropertyGridProperty *hit = HitTest(pt, &area);
    if (!hit)
        return;
    // A plain group folds or unfolds on a double click outside the value part; the other rows
    // handle the double click themselves, unless it falls on the expand box.
    if (hit->IsGroup() && !hit->IsValueList() && area != ClickValue)
        hit->Expand(!hit->IsExpanded());
    else if (area == ClickValue || (area == ClickName && !hit->IsGroup()))
        hit->OnDblClk(pt);
}

void CMFCPropertyGridCtrl::wheelEvent(QWheelEvent *event)
{
    // Accepted even if nothing scrolls, so the wheel does not move a scroll area around the grid.
    event->accept();
    if (m_nVertScrollTotal <= 0)
        return;
    const int delta = event->angleDelta().y();
    // One wheel notch reports 120, so a delta of 240 gives two line steps.
    const int steps = std::abs(delta) / 120;
    for (int i = 0; i < steps; ++i)
        OnVScroll(delta > 0 ? 0 : 1, 0);
}

void CMFCPropertyGridCtrl::keyPressEvent(QKeyEvent *event)
{
    HideInPlaceToolTip();
    if (m_lstProps.empty()) {
        QTreeWidget::keyPressEvent(event);
        return;
    }
    // A snapshot for this key press. The branches that fold or unfold return without using it
    // again.
    const std::vector<CMFCPropertyGridProperty *> rows = VisibleRows();
    CMFCPropertyGridProperty *sel = CountsAsSelection(m_pSel) ? m_pSel : nullptr;
    // Gives -1 for a row that is not visible; select then limits the result, so stepping from such
    // a row lands on the first one.
    const auto indexOf = [&](CMFCPropertyGridProperty *p) {
        const auto it = std::find(rows.begin(), rows.end(), p);
        return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
    };
    const auto select = [&](int index) {
        // The limit below needs at least one row: with none, its upper bound would be -1, below
        // the lower one.
        if (rows.empty())
            return;
        index = std::clamp(index, 0, static_cast<int>(rows.size()) - 1);
        SetCurSel(rows[static_cast<size_t>(index)]);
        EnsureVisible(rows[static_cast<size_t>(index)]);
    };
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool alt = event->modifiers() & Qt::AltModifier;
    const bool groupSel = sel && (sel->IsGroup() || sel->GetSubItemsCount() > 0);
    switch (event->key()) {
    case Qt::Key_F4:
        if (sel && EditItem(sel) && sel->HasButton()) {
            // The button may change the value without reporting it, so the text before and after
            // is compared and a difference is signalled here.
            const std::wstring before = sel->FormatProperty();
            // The point (-1, -1) lies outside the grid and stands for a click that did not come
            // from the mouse.
            sel->OnClickButton(QPoint(-1, -1));
            if (sel->FormatProperty() != before)
                OnPropertyChanged(sel);
        }
        return;
    case Qt::Key_Left:
        if (ctrl) {
            // Ctrl with the arrows moves the column border by 5 pixels, kept between 0 and the
            // list width.
            m_nLeftColumnWidth = std::max(0, m_nLeftColumnWidth - 5);
            AdjustLayout();
        } else if (groupSel && sel->IsExpanded()) {
            sel->Expand(false);
        } else {
            sel ? select(indexOf(sel) - 1) : select(0);
        }
        return;
    case Qt::Key_Right:
        if (ctrl) {
            m_nLeftColumnWidth = std::min(m_rectList.width(), m_nLeftColumnWidth + 5);
            AdjustLayout();
        } else if (groupSel && !sel->IsExpanded()) {
            // A closed group opens on the first press; the next one moves on to its first sub-row.
            sel->Expand(true);
        } else {
            sel ? select(indexOf(sel) + 1) : select(0);
        }
        return;
    case Qt::Key_Up:
        if (!sel) {
            select(0);
            OnVScroll(6, 0);
        } else {
            select(indexOf(sel) - 1);
        }
        return;
    case Qt::Key_Down:
        // Alt+Down opens the row's button or list, as in a drop-down box, instead of moving the
        // selection.
        if (alt && sel && sel->HasButton()) {
            if (EditItem(sel))
                sel->OnClickButton(QPoint(-1, -1));
        } else if (!sel) {
            select(0);
            OnVScroll(6, 0);
        } else {
            select(indexOf(sel) + 1);
        }
        return;
    case Qt::Key_PageUp:
        if (sel) {
            OnVScroll(2, 0);
            // A list that fits has a page of 0, so at least one row is moved. With a page of 5,
            // row 9 goes to row 4, and select scrolls again if that row is still out of view.
            select(indexOf(sel) - std::max(1, m_nVertScrollPage));
        }
        return;
    case Qt::Key_PageDown:
        if (!sel) {
            select(0);
            OnVScroll(6, 0);
        } else {
            OnVScroll(3, 0);
            select(indexOf(sel) + std::max(1, m_nVertScrollPage));
        }
        return;
    case Qt::Key_Home:
        select(0);
        OnVScroll(6, 0);
        return;
    case Qt::Key_End:
        // An empty list gives -1 here, which select ignores.
        select(static_cast<int>(rows.size()) - 1);
        OnVScroll(7, 0);
        return;
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        // Only the keypad's plus and minus fold a group, and not while its editor is open.
        if ((event->modifiers() & Qt::KeypadModifier) && groupSel && !sel->IsInPlaceEditing())
            sel->Expand(event->key() == Qt::Key_Plus);
        return;
    default: QTreeWidget::keyPressEvent(event); return;
    }
}

// ---- CMFCPropertyGridCtrl: the colour pop-up of the selected colour row ------------------
// Either colour row (the platform's or the skinned one) in either grid.

void CMFCPropertyGridCtrl::UpdateColor(std::uint32_t colorRef)
{
    // Gives null for no selection as well as for a row of another kind, so a late call from the
    // pop-up does nothing.
    auto *color = dynamic_cast<CPropertyGridColorValue *>(m_pSel);
    if (!color)
        return;
    const std::uint32_t before = color->GetColor();
    color->SetColor(colorRef);
    // The change is signalled only for a different colour, while the row's OnUpdateValue below
    // runs in both cases.
    if (before != colorRef)
        OnPropertyChanged(m_pSel);
    m_pSel->OnUpdateValue();
}

void CMFCPropertyGridCtrl::CloseColorPopup()
{
    auto *color = dynamic_cast<CPropertyGridColorValue *>(m_pSel);
    if (!color)
        return;
    color->OnPopupClosed();
    // The focus goes back to the row's editor if it is still open, otherwise to the grid, so
    // typing continues where it was.
    if (m_pSel->GetInPlaceWnd())
        m_pSel->GetInPlaceWnd()->setFocus();
    else
        setFocus();
}
