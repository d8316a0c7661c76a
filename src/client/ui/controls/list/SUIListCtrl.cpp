// The skinned report list and its header (see SUIListCtrl.h).
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIInplaceItem.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIScrollBar.h>
#include <QCL_SoftwareUI/SkinScrollBar.h>

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace {

// Draws a dark report list with its own header and runs in-place editing on top of the base list.
// A second click on a focused row opens the column's editor, unless the parent window refuses it
// by message. m_current holds the edit in progress: a sort, a new edit or focus moving elsewhere
// commits it, while removing its row drops it. Painting composes the page in an image and then
// puts the open editors back on their cells, as scrolling does. The list owns the column editors
// and deletes them.
const QColor kListBack(50, 50, 50);
const QColor kListSelected(65, 65, 65);
const QColor kListText(153, 153, 153);
const QColor kHeaderCell(0x50, 0x50, 0x50);
// Editors above this line (viewport coordinates) sit under the header: the
// design's "client top + 34" less the 32-pixel header.
constexpr int kUnderHeaderLine = 34 - CColorMFCHeaderCtrl::kHeight;

// One counter for all lists in the process. It is raised before use, so the first editor gets id
// 4.
int g_editorId = 3;

// Centre wins over right and vertical centre over bottom when both flags are set; with neither,
// the text goes left or to the top.
Qt::Alignment AlignmentOfDrawText(unsigned format)
{
    Qt::Alignment a = (format & ui::DT_CENTER) ? Qt::AlignHCenter : (format & ui::DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
    a |= (format & ui::DT_VCENTER) ? Qt::AlignVCenter : (format & ui::DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    return a;
}

} // namespace

// ---- CColorMFCHeaderCtrl ----------------------------------------------------------------

CColorMFCHeaderCtrl::CColorMFCHeaderCtrl(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
}

QSize CColorMFCHeaderCtrl::sizeHint() const { return QSize(QHeaderView::sizeHint().width(), kHeight); }

QString CColorMFCHeaderCtrl::CaptionOf(int section) const
{
    return model() ? model()->headerData(section, orientation(), Qt::DisplayRole).toString().left(kMaxCaption)
                   : QString();
}

void CColorMFCHeaderCtrl::OnFillBackground(QPainter *painter) { painter->fillRect(viewport()->rect(), Qt::black); }

void CColorMFCHeaderCtrl::OnDrawItem(QPainter *painter, int item, const QRect &rect, bool, bool) const
{
    // Leaves the last pixel column unpainted, so the black background shows through as a line
    // between captions.
    painter->fillRect(rect.adjusted(0, 0, -1, 0), kHeaderCell);
    painter->setPen(Qt::white);
    // A column wider than the list keeps its caption in the shown part.
    const QRect shown = rect.intersected(viewport()->rect());
    painter->drawText(shown.isEmpty() ? rect : shown, Qt::AlignCenter | Qt::TextSingleLine, CaptionOf(item));
}

void CColorMFCHeaderCtrl::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    OnDrawItem(painter, logicalIndex, rect, false, false);
}

// Paints the whole header on each call in place of Qt's own drawing, so the area beyond the last
// column stays black too.
void CColorMFCHeaderCtrl::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    OnFillBackground(&p);
    p.setFont(font());
    for (int i = 0; i < count(); ++i) {
        if (isSectionHidden(i))
            continue;
        const QRect r(sectionViewportPosition(i), 0, sectionSize(i), viewport()->height());
        // Sections scrolled out on either side are skipped; one that is partly visible is still
        // drawn.
        if (r.right() < 0 || r.left() > viewport()->width())
            continue;
        paintSection(&p, r, i);
    }
}

// ---- CSUIListCtrl -----------------------------------------------------------------------

CSUIListCtrl::CSUIListCtrl(QWidget *parent) : CMFCListCtrl(parent)
{
    if (const QFont *f = ui::GlobalManager::GetDefaultFont())
        setFont(*f);
    m_header = new CColorMFCHeaderCtrl(this);
    setHeader(m_header);
    // Set again because the base constructor applied it to the header that setHeader has just
    // replaced.
    m_header->setStretchLastSection(false);
    // Paired with the detach call in the destructor, one each per list.
    CSUIScrollBarImpl::GetInstance()->DetourAttachScollBar();
    SkinSB_Init(this, nullptr);
    setFrameShape(QFrame::NoFrame);
    setContentsMargins(2, 2, 2, 2);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, kListBack);
    pal.setColor(QPalette::Window, kListBack);
    setPalette(pal);
    // Hands the height to the base class, whose rectangles, page count and delegate work from it.
    SetUniformRowHeight(static_cast<int>(m_rowHeight));
}

CSUIListCtrl::~CSUIListCtrl()
{
    // A slot can hold null after DeleteInPlaceEdit, and deleting null does nothing.
    for (auto &[col, editor] : m_editors)
        delete editor;
    m_editors.clear();
    m_current = nullptr;
    CSUIScrollBarImpl::GetInstance()->DetourDetachScollBar();
}

int CSUIListCtrl::InsertColumn(int col, const wchar_t *heading, int format, int width, int subItem)
{
    ++m_columnCount;
    return CMFCListCtrl::InsertColumn(col, heading, format, width, subItem);
}

void CSUIListCtrl::DeleteAllColumn()
{
    // Removes column 0 again and again because the rest move down after each removal. DeleteColumn
    // refuses once the list has no columns, so a count that is too high does no harm.
    for (int i = 0; i < m_columnCount; ++i)
        DeleteColumn(0);
    m_columnCount = 0;
}

void CSUIListCtrl::SetRowHeight(unsigned height)
{
    m_rowHeight = std::max<unsigned>(height, kMinRowHeight);
    SetUniformRowHeight(static_cast<int>(m_rowHeight));
}

// Records the column's share of the width for later resizes and sets a width for now, taken from
// the low 16 bits. The share is stored even if the column does not exist yet; the result tells
// whether the width was set.
int CSUIListCtrl::SetColumnWidthScale(int col, int width, int share)
{
    m_shares[col] = share;
    return SetColumnWidth(col, width & 0xFFFF) ? 1 : 0;
}

void CSUIListCtrl::SetBoolTexts(const std::wstring &trueText, const std::wstring &falseText)
{
    m_trueText = trueText;
    m_falseText = falseText;
}

QColor CSUIListCtrl::OnGetCellTextColor(int, int) { return kListText; }

QColor CSUIListCtrl::OnGetCellBkColor(int, int) { return kListBack; }

// Takes row numbers, not item data. Column 0 compares as whole numbers, so 9 comes before 10, and
// a text that is no number counts as 0. Other columns compare as text without regard to case.
int CSUIListCtrl::OnCompareItems(std::uintptr_t row1, std::uintptr_t row2, int col)
{
    const QString a = ListModel()->Text(static_cast<int>(row1), col);
    const QString b = ListModel()->Text(static_cast<int>(row2), col);
    if (col == 0) {
        const long long x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void CSUIListCtrl::SortByColumn(int col)
{
    // An open editor remembers its cell by row number, so its value must be written before the
    // rows change places.
    EndEditItem(true, true);
    ListModel()->SortRows([this, col](int a, int b) {
        return OnCompareItems(static_cast<std::uintptr_t>(a), static_cast<std::uintptr_t>(b), col) < 0;
    });
    viewport()->update();
}

// ---- Editing ----------------------------------------------------------------------------

int CSUIListCtrl::EditorIdCounter() { return g_editorId; }

// The list takes ownership and deletes the editor later. A null editor leaves the column without
// editing.
void CSUIListCtrl::SetColInplaceEdit(int col, CSUIInplaceItem *editor)
{
    if (editor)
        editor->SetOwner(this);
    m_editors[col] = editor;
}

CSUIInplaceItem *CSUIListCtrl::GetColInplaceEdit(int col) const
{
    const auto it = m_editors.find(col);
    return it == m_editors.end() ? nullptr : it->second;
}

void CSUIListCtrl::DeleteInPlaceEdit(int col)
{
    const auto it = m_editors.find(col);
    if (it == m_editors.end())
        return;
    if (m_current == it->second)
        m_current = nullptr;
    delete it->second;
    // The slot stays in the map with a null editor, so loops over m_editors have to test for null.
    it->second = nullptr;
}

// Zero adds the row to the closed ones and any other value takes it out. The entry is a row
// number, not tied to the row's content.
void CSUIListCtrl::EnableEditRow(int row, int enable)
{
    if (enable == 0)
        m_closedRows.insert(row);
    else
        m_closedRows.erase(row);
}

// commit writes the value back and end closes the editor, so commit without end saves and goes on
// editing. Without an edit in progress it does nothing and still returns true.
bool CSUIListCtrl::EndEditItem(bool commit, bool end)
{
    if (m_current) {
        // Hiding the editor gives the list the focus, whose handler ends the
        // edit in progress: the edit is no longer in progress by then.
        CSUIInplaceItem *editor = m_current;
        if (end)
            m_current = nullptr;
        // Reads the editor before OnEndEdit, which clears a combo's selection and would leave an
        // empty text to save.
        if (commit && editor->GetInplaceWnd())
            editor->OnUpdateValue();
        if (end)
            editor->OnEndEdit();
    }
    return true;
}

void CSUIListCtrl::OnCellValueChanged(CSUIInplaceItem *editor)
{
    if (!editor)
        return;
    // The cell is updated before the parent hears of it, so a handler that reads the list finds
    // the new text.
    SetItemText(editor->GetRow(), editor->GetColumn(), editor->FormatProperty().c_str());
    if (parentWidget())
        ui::SendMessage(parentWidget(), ui::WM_SUILIST_CELLCHANGED, static_cast<std::uintptr_t>(ui::GetCtrlId(this)),
                        reinterpret_cast<std::intptr_t>(editor));
}

// Scrolls sideways until the column shows and sets rect to its place afterwards. In a viewport 300
// wide, a cell at 250 with width 100 needs 50 pixels; after the scroll it starts at 200.
void CSUIListCtrl::ScrollToView(int col, QRect &rect)
{
    int x = rect.left();
    for (int c = 0; c < col; ++c)
        x += GetColumnWidth(c);
    const int w = GetColumnWidth(col);
    const int right = viewport()->width();
    int dx = 0;
    if (x >= 0 && x <= right)
        dx = x + w <= right ? 0 : x + w - right;
    else
        dx = x;
    const int before = GetHScrollPos();
    if (dx != 0)
        Scroll(dx);
    // The scroll bar may stop at its end before dx is used up, so the rectangle shifts by the
    // distance really moved.
    const int moved = GetHScrollPos() - before;
    rect.setLeft(x - moved);
    rect.setWidth(w);
}

bool CSUIListCtrl::CalculateCellRect(int col, int row, QRect &rect)
{
    if (!GetItemRect(row, &rect))
        return false;
    rect.setRight(std::min(rect.right(), viewport()->width() - 1));
    ScrollToView(col, rect);
    return true;
}

CSUIInplaceItem *CSUIListCtrl::ShowInPlaceEdit(int row, int col, const std::wstring &text)
{
    QRect cell;
    CalculateCellRect(col, row, cell);
    EndEditItem(true, true);
    // A true answer means the row gets no editor. The previous edit has been closed by this point
    // all the same.
    if (IsEnableEditRow(row))
        return nullptr;
    CSUIInplaceItem *editor = GetColInplaceEdit(col);
    if (!editor)
        return nullptr;
    m_current = editor;
    // The cell is set before the parent is asked, so its handler can read row and column from the
    // editor it receives.
    editor->SetRowColumn(row, col);
    const auto id = static_cast<std::uintptr_t>(ui::GetCtrlId(this));
    if (parentWidget() &&
        ui::SendMessage(parentWidget(), ui::WM_SUILIST_BEGINEDIT, id, reinterpret_cast<std::intptr_t>(editor)) != 0)
        return nullptr;
    ++g_editorId;
    editor->OnEdit(cell, static_cast<unsigned>(g_editorId), row, col, text);
    return editor;
}

// Finds the cell under a point. The column is preset to 0, so on failure it is no proof of a hit;
// either pointer may be null.
bool CSUIListCtrl::HitTestEx(const QPoint &pt, int *row, int *col) const
{
    const int r = HitTest(pt);
    if (row)
        *row = r;
    if (col)
        *col = 0;
    QRect bounds;
    if (r < 0 || !GetItemRect(r, &bounds) || pt.y() < bounds.top() || pt.y() > bounds.bottom())
        return false;
    int left = bounds.left();
    for (int c = 0; c < GetHeaderItemCount(); ++c) {
        const int w = GetColumnWidth(c);
        // The right bound is inclusive: with widths 50 and 30 and no scrolling, x = 50 still
        // belongs to column 0.
        if (pt.x() >= left && pt.x() <= left + w) {
            if (col)
                *col = c;
            return true;
        }
        left += w;
    }
    return false;
}

void CSUIListCtrl::mousePressEvent(QMouseEvent *event)
{
    // The focused state the row had before this click decides: the first
    // click on a row only selects and focuses it.
    const QPoint pos = event->position().toPoint();
    const int hitBefore = HitTest(pos);
    const bool wasFocused = hitBefore >= 0 && (GetItemState(hitBefore, ui::LVIS_FOCUSED) & ui::LVIS_FOCUSED);
    // The base call selects and focuses the row, so the old focus state has to be read before it.
    CMFCListCtrl::mousePressEvent(event);
    if (m_readOnly || event->button() != Qt::LeftButton)
        return;
    int row = -1, col = 0;
    if (!HitTestEx(pos, &row, &col))
        return;
    // Clicks with Shift or Ctrl extend or toggle the selection and do not open an editor.
    if (IsEnableEditRow(row) || (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
        return;
    if (!wasFocused || row != hitBefore)
        return;
    CSUIInplaceItem *editor = ShowInPlaceEdit(row, col, GetItemText(row, col));
    if (!editor || !editor->IsShouldShow())
        return;
    // The parent can keep the final update of the window to itself by returning non-zero. Without
    // a parent the update goes ahead.
    if (!parentWidget() ||
        ui::SendMessage(parentWidget(), ui::WM_SUILIST_EDITSTARTED, static_cast<std::uintptr_t>(ui::GetCtrlId(this)),
                        reinterpret_cast<std::intptr_t>(editor)) == 0)
        editor->OnUpdateInplaceWnd();
}

void CSUIListCtrl::focusInEvent(QFocusEvent *event)
{
    CMFCListCtrl::focusInEvent(event);
    EndEditItem(true, true);
}

void CSUIListCtrl::focusOutEvent(QFocusEvent *event)
{
    CMFCListCtrl::focusOutEvent(event);
    QWidget *to = QApplication::focusWidget();
    // The edit goes on while the focus stays within the list, the editor window or its children.
    // If no widget of the application has the focus, the edit is committed and closed.
    if (to && (isAncestorOf(to) || (m_current && m_current->IsChildWnd(to)) ||
               (m_current && to == m_current->GetInplaceWnd())))
        return;
    EndEditItem(true, true);
}

void CSUIListCtrl::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    // An edit on a row that goes away ends without writing into another row.
    if (m_current && m_current->GetRow() >= start && m_current->GetRow() <= end)
        EndEditItem(false, true);
    CMFCListCtrl::rowsAboutToBeRemoved(parent, start, end);
}

// ---- Layout and painting --------------------------------------------------------------

void CSUIListCtrl::ApplyWidthShares()
{
    if (m_shares.empty())
        return;
    // The width left for sharing is the viewport less the columns without a share or with a share
    // of 0, which keep their size.
    int rest = viewport()->width();
    for (int c = 0; c < GetHeaderItemCount(); ++c) {
        const auto it = m_shares.find(c);
        if (it == m_shares.end() || it->second == 0)
            rest -= GetColumnWidth(c);
    }
    int total = 0;
    for (const auto &[col, share] : m_shares)
        if (col >= 0)
            total += share;
    if (total == 0)
        return;
    // With 500 pixels, 100 taken by fixed columns and shares of 1 and 3, the unit is 100 and the
    // widths are 100 and 300. The division rounds down, so a few pixels can stay free at the
    // right.
    const int unit = rest / total;
    for (const auto &[col, share] : m_shares)
        if (share > 0)
            SetColumnWidth(col, (unit * share) & 0xFFFF);
}

void CSUIListCtrl::resizeEvent(QResizeEvent *event)
{
    // The base goes first, so that the viewport already has its new width when the shares are
    // worked out.
    CMFCListCtrl::resizeEvent(event);
    ApplyWidthShares();
}

bool CSUIListCtrl::event(QEvent *event)
{
    // The list's own paint (the frame around header, rows and bars) ends
    // with the black border one pixel inside the window.
    const bool done = CMFCListCtrl::event(event);
    if (event->type() == QEvent::Paint)
        DrawBorder();
    return done;
}

void CSUIListCtrl::DrawBorder()
{
    if (!m_drawBorder)
        return;
    QPainter p(this);
    p.setPen(Qt::black);
    // An outline of one pixel covers one pixel more than the rectangle's width, hence -2: for a
    // width of 100 it runs from 1 to 98.
    p.drawRect(rect().adjusted(1, 1, -2, -2));
}

void CSUIListCtrl::paintEvent(QPaintEvent *)
{
    // Every paint draws the visible page (one off-screen image).
    const QRect client = viewport()->rect();
    QImage page(client.size(), QImage::Format_ARGB32_Premultiplied);
    page.fill(kListBack);
    {
        QPainter p(&page);
        p.setFont(font());
        const int count = GetItemCount(), columns = GetHeaderItemCount();
        const int top = GetTopIndex(), perPage = GetCountPerPage();
        // Goes one row past the full page to cover the row cut off at the bottom: with 3 full rows
        // from row 5, rows 5 to 8 are drawn, if they exist.
        const int last = std::min(count - 1, top + perPage);
        for (int row = top; row <= last; ++row) {
            const bool selected = GetItemState(row, ui::LVIS_SELECTED) != 0;
            for (int col = 0; col < columns; ++col) {
                QRect b;
                if (!GetSubItemRect(row, col, ui::LVIR_BOUNDS, &b) || b.right() < 0 || b.left() > client.right())
                    continue;
                // Starts two pixels down and leaves the row's top edge, where the grid line runs,
                // in the background colour.
                if (selected)
                    p.fillRect(b.adjusted(0, 2, 0, 0), kListSelected);
                // The subclass hook may return null, which means the list's own font. The font is
                // set anew for each cell, so one cell's choice does not carry over to the next.
                const QFont *cellFont = OnGetCellFont(row, col);
                p.setFont(cellFont ? *cellFont : font());
                p.setPen(OnGetCellTextColor(row, col));
                const QRect t = CellTextRect(col, b);
                unsigned format = ui::DT_LEFTMOST_DEFAULT;
                // Column 0 takes its alignment from m_leftMostFormat and ignores the format given
                // to InsertColumn.
                if (col == 0) {
                    format = m_leftMostFormat;
                } else {
                    const int f = GetColumnFormat(col) & 3;
                    format = f == ui::LVCFMT_RIGHT ? 38 : f == ui::LVCFMT_CENTER ? 37 : 36;
                }
                // A text wider than its cell ends in an ellipsis (its tooltip
                // holds the whole text) rather than being clipped on both sides.
                p.drawText(t, AlignmentOfDrawText(format) | Qt::TextSingleLine,
                           p.fontMetrics().elidedText(ListModel()->Text(row, col), Qt::ElideRight, t.width()));
            }
        }
        // Grid lines.
        p.setPen(QPen(Qt::black, 1));
        const int pitch = std::max(28, RowHeightNow());
        // Puts each line on the last pixel of its column: unscrolled, a first column of 100 gets
        // its line at 99.
        int x = -GetHScrollPos() - 1;
        for (int col = 0; col < columns; ++col) {
            x += GetColumnWidth(col);
            if (x > client.right())
                break;
            p.drawLine(x, 0, x, client.bottom());
        }
        for (int k = 0; k <= perPage; ++k) {
            const int y = 1 + k * pitch;
            // x still holds the last column edge reached, so the horizontal lines end there and do
            // not run into the empty area at the right.
            p.drawLine(client.left(), y, x, y);
        }
    }
    QPainter out(viewport());
    out.drawImage(0, 0, page);
    // Done after each paint, because widths, row height or scroll position may have changed since
    // the editors were last placed.
    PlaceOpenEditors();
}

// The text box shared by painting and the test for cut text, so the tooltip agrees with the
// ellipsis. For a cell from 0 to 99 it runs from 5 to 94, but in column 0 up to 99.
QRect CSUIListCtrl::CellTextRect(int col, const QRect &bounds) const
{
    QRect t = bounds.adjusted(5, 5, -5, -5);
    if (col == 0)
        t.setRight(bounds.left() + GetColumnWidth(0) - 1);
    return t;
}

const QFont &CSUIListCtrl::CellFont(int row, int col) const
{
    // The subclasses' font hook only reads.
    const QFont *f = const_cast<CSUIListCtrl *>(this)->OnGetCellFont(row, col);
    return f ? *f : font();
}

bool CSUIListCtrl::IsCellTextCut(int row, int col) const
{
    QRect b;
    if (row < 0 || col < 0 || col >= GetHeaderItemCount() || !GetSubItemRect(row, col, ui::LVIR_BOUNDS, &b))
        return false;
    return QFontMetrics(CellFont(row, col)).horizontalAdvance(ListModel()->Text(row, col)) > CellTextRect(col, b).width();
}

// Measures the caption and the texts of all rows in their cell fonts, so its cost grows with the
// row count.
int CSUIListCtrl::ColumnTextWidth(int col) const
{
    // The cell's text box is 10 pixels narrower than the column.
    int widest = QFontMetrics(font()).horizontalAdvance(m_header->CaptionOf(col)) + 16;
    for (int row = 0; row < GetItemCount(); ++row)
        widest = std::max(widest, QFontMetrics(CellFont(row, col)).horizontalAdvance(ListModel()->Text(row, col)) + 12);
    return widest;
}

bool CSUIListCtrl::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        int row = -1, col = -1;
        if (HitTestEx(help->pos(), &row, &col) && IsCellTextCut(row, col)) {
            QRect cell;
            GetSubItemRect(row, col, ui::LVIR_BOUNDS, &cell);
            QToolTip::showText(help->globalPos(), ListModel()->Text(row, col), viewport(), cell);
        } else {
            // Over an uncut text or empty space, a tooltip left from another cell is taken down.
            // The event still counts as handled and does not reach the base class.
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return CMFCListCtrl::viewportEvent(event);
}

void CSUIListCtrl::PlaceOpenEditors()
{
    // Showing or moving an editor can trigger another paint or scroll that leads back here; the
    // flag ends such nested calls at once.
    if (m_placing)
        return;
    m_placing = true;
    for (auto &[col, editor] : m_editors) {
        if (!editor || !editor->IsShouldShow())
            continue;
        QRect cell;
        // The cell as it lies now (no horizontal scroll from a paint).
        if (!GetSubItemRect(editor->GetRow(), editor->GetColumn(), ui::LVIR_BOUNDS, &cell))
            continue;
        cell.setRight(std::min(cell.right(), viewport()->width() - 1));
        if (cell.bottom() < kUnderHeaderLine || cell.top() > viewport()->height() - 1) {
            // An editor outside the visible rows shrinks to zero width instead of being hidden, so
            // its edit and its value stay alive until the cell scrolls back.
            cell.setWidth(0);
        } else if (QWidget *w = editor->GetInplaceWnd()) {
            w->show();
        }
        editor->RedrawInplaceWnd(cell);
    }
    m_placing = false;
}

void CSUIListCtrl::scrollContentsBy(int dx, int dy)
{
    // The base moves the viewport's content first, and the editors are then set to where the cells
    // lie now.
    CMFCListCtrl::scrollContentsBy(dx, dy);
    PlaceOpenEditors();
}
