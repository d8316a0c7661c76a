// CMFCListCtrl: the report list the library's tables derive from (a
// QTreeView over a flat model of its own). Rows live in one vector, each
// with its texts, item data and state bits, so 100,000 rows stay cheap; the
// view keeps uniform row heights. The operations are the report view's:
// columns and items inserted and deleted by index, item and sub-item texts,
// item data, the focused and selected states, sorting with a comparison,
// hit tests, item and sub-item rectangles, top index, rows per page,
// scrolling an item into view and horizontal scrolling.
//
// Coordinates of rectangles and hit tests are the view's viewport (the area
// under the header). UI thread only.
#pragma once

#include <QCL_SoftwareUI/Types.h>

#include <QAbstractItemModel>
#include <QTreeView>

#include <functional>
#include <string>
#include <vector>

namespace ui {

inline constexpr unsigned LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2;
inline constexpr int LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2;
inline constexpr int LVIR_BOUNDS = 0, LVIR_LABEL = 2;
inline constexpr int LVNI_ALL = 0, LVNI_FOCUSED = 1, LVNI_SELECTED = 2;

// The rows and columns of one report list.
class PLEXA_API ReportListModel : public QAbstractItemModel {
    Q_OBJECT
public:
    struct Column {
        QString heading;
        int format = LVCFMT_LEFT;
    };
    struct Row {
        std::vector<QString> texts; // one per column, missing ones empty
        std::uintptr_t data = 0;
    };

    using QAbstractItemModel::QAbstractItemModel;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &) const override { return {}; }
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int InsertColumn(int col, const QString &heading, int format);
    bool DeleteColumn(int col);
    int InsertRow(int row, const QString &text);
    bool DeleteRow(int row);
    void DeleteAllRows();
    bool SetText(int row, int col, const QString &text);
    QString Text(int row, int col) const;
    bool SetData(int row, std::uintptr_t data);
    std::uintptr_t Data(int row) const;
    const Column *ColumnAt(int col) const;
    // Reorders the rows by a strict weak ordering of their indices before the
    // sort (equal rows keep their order).
    void SortRows(const std::function<bool(int, int)> &less);
    const Row &RowAt(int row) const { return m_rows[static_cast<size_t>(row)]; }

private:
    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
};

} // namespace ui

class PLEXA_API CMFCListCtrl : public QTreeView {
    Q_OBJECT
public:
    explicit CMFCListCtrl(QWidget *parent = nullptr);
    ~CMFCListCtrl() override;

    ui::ReportListModel *ListModel() const { return m_model; }

    // Columns.
    virtual int InsertColumn(int col, const wchar_t *heading, int format = ui::LVCFMT_LEFT, int width = -1,
                             int subItem = -1);
    bool DeleteColumn(int col);
    int GetHeaderItemCount() const { return m_model->columnCount(); }
    int GetColumnWidth(int col) const;
    bool SetColumnWidth(int col, int width);
    // Widens the column (never narrows it) to hold its caption and the cells'
    // texts of rows [firstRow, firstRow + rows) (rows < 0: to the end) in the
    // list's font; true when it widened. Only the longest texts are measured,
    // so a list of thousands of rows costs about what filling it does.
    bool WidenColumnToTexts(int col, int firstRow = 0, int rows = -1);
    int GetColumnFormat(int col) const;

    // Items.
    int InsertItem(int row, const wchar_t *text);
    bool DeleteItem(int row);
    bool DeleteAllItems();
    int GetItemCount() const { return m_model->rowCount(); }
    bool SetItemText(int row, int col, const wchar_t *text);
    std::wstring GetItemText(int row, int col) const;
    bool SetItemData(int row, std::uintptr_t data);
    std::uintptr_t GetItemData(int row) const;
    // LVIS_FOCUSED: the current row; LVIS_SELECTED: a selected row.
    bool SetItemState(int row, unsigned state, unsigned mask);
    unsigned GetItemState(int row, unsigned mask) const;
    // The next row after start (-1: from the first) with the flags (LVNI_*).
    int GetNextItem(int start, int flags) const;
    // Sorts by compare(data1, data2, param) < 0, equal rows keeping their order.
    bool SortItems(const std::function<int(std::uintptr_t, std::uintptr_t, std::uintptr_t)> &compare,
                   std::uintptr_t param);

    // Geometry (viewport coordinates).
    int HitTest(const QPoint &point) const;
    bool GetItemRect(int row, QRect *rect, int code = ui::LVIR_BOUNDS) const;
    bool GetSubItemRect(int row, int col, int code, QRect *rect) const;
    int GetTopIndex() const;
    int GetCountPerPage() const;
    bool EnsureVisible(int row, bool partialOk = false);
    // Scrolls horizontally by dx pixels.
    bool Scroll(int dx);
    int GetHScrollPos() const;
    int RowHeightNow() const { return m_rowHeight; }

protected:
    // The row height every row gets (uniform rows).
    void SetUniformRowHeight(int height);

private:
    ui::ReportListModel *m_model = nullptr;
    int m_rowHeight = 28;
};
