// The report list base and its model (see MFCListCtrl.h).
#include <QCL_SoftwareUI/MFCListCtrl.h>

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace ui {

// Keeps a flat table of texts with one data value per row and shows it through a Qt tree view that
// answers calls in the style of the Win32 report list. The list control converts wide strings to
// QString and hands row and column changes to the model, which brackets them with Qt's begin and
// end calls so that view, header and selection stay in step. Focus and selection live in the
// view's selection model, not in the rows. Row rectangles come from arithmetic on one shared row
// height and whole-row scrolling.
QModelIndex ReportListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

// A valid parent has no rows. The tree view may ask this about an item, and the answer 0 keeps the
// table flat.
int ReportListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ReportListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant ReportListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return Text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole) {
        const Column *c = ColumnAt(index.column());
        // The low two bits of the format select the alignment, so other flags in it do not disturb
        // the comparison. An unknown column falls back to left.
        const int f = c ? c->format & 3 : LVCFMT_LEFT;
        return int((f == LVCFMT_RIGHT ? Qt::AlignRight : f == LVCFMT_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) |
                   Qt::AlignVCenter);
    }
    return {};
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[static_cast<size_t>(section)].heading;
    return {};
}

// Clamps the position instead of refusing it and returns the index really used: with 3 columns, 10
// lands at 3 and -1 at 0. Callers must go on with the returned index.
int ReportListModel::InsertColumn(int col, const QString &heading, int format)
{
    col = std::clamp(col, 0, columnCount());
    beginInsertColumns({}, col, col);
    m_columns.insert(m_columns.begin() + col, Column{heading, format});
    // A row stores texts only as far as they were set. A row that ends before the new column needs
    // no shift, because Text reads a missing entry as empty.
    for (Row &r : m_rows)
        if (static_cast<int>(r.texts.size()) > col)
            r.texts.insert(r.texts.begin() + col, QString());
    endInsertColumns();
    return col;
}

bool ReportListModel::DeleteColumn(int col)
{
    if (col < 0 || col >= columnCount())
        return false;
    beginRemoveColumns({}, col, col);
    m_columns.erase(m_columns.begin() + col);
    // Rows that end before the removed column hold nothing to erase. In longer rows the later
    // texts move down one place, in step with m_columns.
    for (Row &r : m_rows)
        if (static_cast<int>(r.texts.size()) > col)
            r.texts.erase(r.texts.begin() + col);
    endRemoveColumns();
    return true;
}

int ReportListModel::InsertRow(int row, const QString &text)
{
    row = std::clamp(row, 0, rowCount());
    beginInsertRows({}, row, row);
    // A new row holds just its first column's text, and SetText lengthens it when a later column
    // is written.
    Row r;
    r.texts.push_back(text);
    m_rows.insert(m_rows.begin() + row, std::move(r));
    endInsertRows();
    return row;
}

bool ReportListModel::DeleteRow(int row)
{
    if (row < 0 || row >= rowCount())
        return false;
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    return true;
}

// One model reset covers the whole removal. The view drops its selection and current item with it,
// as they refer to rows that are gone.
void ReportListModel::DeleteAllRows()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

bool ReportListModel::SetText(int row, int col, const QString &text)
{
    if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount())
        return false;
    auto &texts = m_rows[static_cast<size_t>(row)].texts;
    // Grows the row on demand: setting column 3 in a row with one text makes four entries, with
    // columns 1 and 2 empty.
    if (static_cast<int>(texts.size()) <= col)
        texts.resize(static_cast<size_t>(col) + 1);
    texts[static_cast<size_t>(col)] = text;
    const QModelIndex at = createIndex(row, col);
    emit dataChanged(at, at, {Qt::DisplayRole});
    return true;
}

QString ReportListModel::Text(int row, int col) const
{
    if (row < 0 || row >= rowCount() || col < 0)
        return {};
    const auto &texts = m_rows[static_cast<size_t>(row)].texts;
    return col < static_cast<int>(texts.size()) ? texts[static_cast<size_t>(col)] : QString();
}

// No dataChanged is sent, since data() does not expose this value and nothing on screen depends on
// it.
bool ReportListModel::SetData(int row, std::uintptr_t data)
{
    if (row < 0 || row >= rowCount())
        return false;
    m_rows[static_cast<size_t>(row)].data = data;
    return true;
}

// A bad row yields 0, which a caller cannot tell from a stored 0.
std::uintptr_t ReportListModel::Data(int row) const
{
    return row < 0 || row >= rowCount() ? 0 : m_rows[static_cast<size_t>(row)].data;
}

// The pointer leads into m_columns, so it must not be kept across inserting or deleting a column.
const ReportListModel::Column *ReportListModel::ColumnAt(int col) const
{
    return col < 0 || col >= columnCount() ? nullptr : &m_columns[static_cast<size_t>(col)];
}

// Sorts row numbers first and moves the rows afterwards, so less receives positions from before
// the sort and may read the model while it runs. It must be a strict ordering that answers false
// for equal rows; those keep their order.
void ReportListModel::SortRows(const std::function<bool(int, int)> &less)
{
    // Has to come before the rows move: the view and the selection model save their positions as
    // persistent indexes on this signal.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> order(m_rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), less);
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    // The inverse of order, from old row to new row. Texts C, A, B give order 1, 2, 0 and newPos
    // 2, 0, 1, so C moves from row 0 to row 2.
    std::vector<int> newPos(m_rows.size());
    for (size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(std::move(m_rows[static_cast<size_t>(order[i])]));
        newPos[static_cast<size_t>(order[i])] = static_cast<int>(i);
    }
    m_rows = std::move(sorted);
    // Persistent indexes are remapped through newPos so that selection and focus follow their rows
    // instead of staying at the old positions.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &i : before)
        after.push_back(createIndex(newPos[static_cast<size_t>(i.row())], i.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace ui

namespace {

// Uniform rows: every row is as high as the list says.
class UniformRowDelegate : public QStyledItemDelegate {
public:
    UniformRowDelegate(QObject *parent, const int *height) : QStyledItemDelegate(parent), m_height(height) {}
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), *m_height);
    }

private:
    // Points at the list's own height instead of holding a copy, so a change in
    // SetUniformRowHeight reaches the next size query without a new delegate.
    const int *m_height;
};

} // namespace

CMFCListCtrl::CMFCListCtrl(QWidget *parent) : QTreeView(parent)
{
    m_model = new ui::ReportListModel(this);
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // The view then measures one row and applies its height to the others, which fits the
    // delegate's fixed height.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // GetTopIndex and GetItemRect read the scroll bar's value as a row number, which holds only
    // while scrolling goes by item.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setItemDelegate(new UniformRowDelegate(this, &m_rowHeight));
    header()->setStretchLastSection(false);
    // Columns stay in logical order, so adding up widths from column 0 yields a column's position.
    header()->setSectionsMovable(false);
}

CMFCListCtrl::~CMFCListCtrl() = default;

// A null heading counts as empty, a negative width leaves the header's default size, and the last
// argument is ignored. The width goes to the clamped index, not to the requested one.
int CMFCListCtrl::InsertColumn(int col, const wchar_t *heading, int format, int width, int)
{
    const int at = m_model->InsertColumn(col, QString::fromWCharArray(heading ? heading : L""), format);
    if (width >= 0)
        header()->resizeSection(at, width);
    return at;
}

bool CMFCListCtrl::DeleteColumn(int col) { return m_model->DeleteColumn(col); }

int CMFCListCtrl::GetColumnWidth(int col) const
{
    return col < 0 || col >= GetHeaderItemCount() ? 0 : header()->sectionSize(col);
}

// Widens a column to fit its heading and the texts of a range of rows, and never narrows it. A
// negative rows runs to the end of the list; the result is true when the width was changed.
bool CMFCListCtrl::WidenColumnToTexts(int col, int firstRow, int rows)
{
    if (col < 0 || col >= GetHeaderItemCount())
        return false;
    const QFontMetrics metrics(font());
    // Room for the header's sort mark and the cells' margins.
    int widest = metrics.horizontalAdvance(m_model->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString()) + 24;
    const int first = std::clamp(firstRow, 0, GetItemCount());
    const int end = rows < 0 ? GetItemCount() : std::min(GetItemCount(), first + rows);
    // Measuring text is what costs: the longest texts by characters are
    // measured, a few more than one in case a shorter one is wider.
    constexpr std::size_t kMeasured = 16;
    std::vector<std::wstring> longest;
    longest.reserve(kMeasured + 1);
    for (int r = first; r < end; ++r) {
        std::wstring text = GetItemText(r, col);
        // Once the buffer is full, a text no longer than the shortest one kept cannot displace
        // anything and is skipped.
        if (longest.size() == kMeasured && text.size() <= longest.back().size())
            continue;
        // Keeps the buffer ordered from longest to shortest, so back() is the entry to drop when a
        // seventeenth arrives.
        const auto at = std::upper_bound(longest.begin(), longest.end(), text,
                                         [](const std::wstring &a, const std::wstring &b) { return a.size() > b.size(); });
        longest.insert(at, std::move(text));
        if (longest.size() > kMeasured)
            longest.pop_back();
    }
    for (const std::wstring &text : longest)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdWString(text)) + 16);
    if (widest <= GetColumnWidth(col))
        return false;
    return SetColumnWidth(col, widest);
}

bool CMFCListCtrl::SetColumnWidth(int col, int width)
{
    if (col < 0 || col >= GetHeaderItemCount())
        return false;
    header()->resizeSection(col, std::max(0, width));
    return true;
}

int CMFCListCtrl::GetColumnFormat(int col) const
{
    const auto *c = m_model->ColumnAt(col);
    return c ? c->format : ui::LVCFMT_LEFT;
}

int CMFCListCtrl::InsertItem(int row, const wchar_t *text)
{
    return m_model->InsertRow(row, QString::fromWCharArray(text ? text : L""));
}

bool CMFCListCtrl::DeleteItem(int row) { return m_model->DeleteRow(row); }

bool CMFCListCtrl::DeleteAllItems()
{
    m_model->DeleteAllRows();
    return true;
}

bool CMFCListCtrl::SetItemText(int row, int col, const wchar_t *text)
{
    return m_model->SetText(row, col, QString::fromWCharArray(text ? text : L""));
}

std::wstring CMFCListCtrl::GetItemText(int row, int col) const { return m_model->Text(row, col).toStdWString(); }

bool CMFCListCtrl::SetItemData(int row, std::uintptr_t data) { return m_model->SetData(row, data); }

std::uintptr_t CMFCListCtrl::GetItemData(int row) const { return m_model->Data(row); }

// Changes just the states named in mask. With both bits in mask and only the selected bit in
// state, the row gets selected and loses the focus if it had it.
bool CMFCListCtrl::SetItemState(int row, unsigned state, unsigned mask)
{
    if (row < 0 || row >= GetItemCount())
        return false;
    const QModelIndex at = m_model->index(row, 0);
    if (mask & ui::LVIS_FOCUSED) {
        // NoUpdate moves the current item without touching the selection, so focus and selection
        // can be set apart from each other.
        if (state & ui::LVIS_FOCUSED)
            selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
        else if (currentIndex().row() == row)
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    if (mask & ui::LVIS_SELECTED)
        selectionModel()->select(at, ((state & ui::LVIS_SELECTED) ? QItemSelectionModel::Select
                                                                   : QItemSelectionModel::Deselect) |
                                         QItemSelectionModel::Rows);
    return true;
}

unsigned CMFCListCtrl::GetItemState(int row, unsigned mask) const
{
    if (row < 0 || row >= GetItemCount())
        return 0;
    unsigned state = 0;
    if (currentIndex().isValid() && currentIndex().row() == row)
        state |= ui::LVIS_FOCUSED;
    if (selectionModel()->isRowSelected(row, {}))
        state |= ui::LVIS_SELECTED;
    return state & mask;
}

// Searches after start, so -1 begins at row 0 and passing the last result back continues the
// search. Both flags together require both states, no flags accept the next row, and -1 means none
// was found.
int CMFCListCtrl::GetNextItem(int start, int flags) const
{
    for (int row = std::max(0, start + 1); row < GetItemCount(); ++row) {
        const unsigned s = GetItemState(row, ui::LVIS_FOCUSED | ui::LVIS_SELECTED);
        if ((flags & ui::LVNI_SELECTED) && !(s & ui::LVIS_SELECTED))
            continue;
        if ((flags & ui::LVNI_FOCUSED) && !(s & ui::LVIS_FOCUSED))
            continue;
        return row;
    }
    return -1;
}

// Compares the rows' data values, not their numbers or texts. A negative result from compare puts
// the first row ahead, and param is passed through unchanged.
bool CMFCListCtrl::SortItems(const std::function<int(std::uintptr_t, std::uintptr_t, std::uintptr_t)> &compare,
                             std::uintptr_t param)
{
    if (!compare)
        return false;
    m_model->SortRows([&](int a, int b) {
        return compare(m_model->RowAt(a).data, m_model->RowAt(b).data, param) < 0;
    });
    return true;
}

int CMFCListCtrl::HitTest(const QPoint &point) const
{
    const QModelIndex at = indexAt(point);
    return at.isValid() ? at.row() : -1;
}

// Gives the full row across its columns in viewport coordinates, also for rows scrolled out of
// view. With top row 5 and height 28, row 7 starts at 56 and row 3 at -56.
bool CMFCListCtrl::GetItemRect(int row, QRect *rect, int) const
{
    if (!rect || row < 0 || row >= GetItemCount())
        return false;
    // Rows scroll per item and are uniform: the bar's value is the top row.
    const int top = (row - verticalScrollBar()->value()) * m_rowHeight;
    int width = 0;
    for (int c = 0; c < GetHeaderItemCount(); ++c)
        width += header()->sectionSize(c);
    *rect = QRect(-header()->offset(), top, width, m_rowHeight);
    return true;
}

bool CMFCListCtrl::GetSubItemRect(int row, int col, int code, QRect *rect) const
{
    // The row is resolved first, so when the column is refused, rect already holds the whole row's
    // rectangle.
    if (!GetItemRect(row, rect, code) || col < 0 || col >= GetHeaderItemCount())
        return false;
    *rect = QRect(header()->sectionViewportPosition(col), rect->top(), header()->sectionSize(col), rect->height());
    return true;
}

int CMFCListCtrl::GetTopIndex() const { return verticalScrollBar()->value(); }

// Counts whole rows: a viewport 100 pixels high with 28-pixel rows holds 3, and a partly visible
// fourth is not counted.
int CMFCListCtrl::GetCountPerPage() const { return m_rowHeight > 0 ? viewport()->height() / m_rowHeight : 0; }

bool CMFCListCtrl::EnsureVisible(int row, bool)
{
    if (row < 0 || row >= GetItemCount())
        return false;
    scrollTo(m_model->index(row, 0), QAbstractItemView::EnsureVisible);
    return true;
}

bool CMFCListCtrl::Scroll(int dx)
{
    QScrollBar *bar = horizontalScrollBar();
    // The bar limits the value to its range, so the real movement can be smaller than dx. A caller
    // that needs it compares GetHScrollPos before and after.
    bar->setValue(bar->value() + dx);
    return true;
}

int CMFCListCtrl::GetHScrollPos() const { return horizontalScrollBar()->value(); }

void CMFCListCtrl::SetUniformRowHeight(int height)
{
    // At least 1, since the height is a divisor in GetCountPerPage and a factor in GetItemRect.
    m_rowHeight = std::max(1, height);
    // Uniform rows cache the first row's height: a reset of the items'
    // layout makes the view ask again.
    doItemsLayout();
    viewport()->update();
}
