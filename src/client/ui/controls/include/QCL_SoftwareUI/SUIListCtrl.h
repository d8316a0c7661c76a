// CSUIListCtrl: the skinned report list of the client's tables, on the
// library's report list base (CMFCListCtrl).
//
// - Look: a dark grid (background 50,50,50; selected rows 65,65,65 from two
//   pixels under the row's top; black grid lines; grey text inset 5 pixels)
//   under CColorMFCHeaderCtrl, a 32-pixel header of grey cells with white
//   centred captions (at most 255 characters) and black separators. Each
//   paint draws the visible page only, so a long list costs a page.
// - Rows are at least 28 pixels high (SetRowHeight).
// - Width shares: columns given a share split the width the other columns
//   leave, on every resize (the remainder stays at the right).
// - In-place editing: a column may own an editor (CSUIInplaceItem or a
//   subclass); a click on a cell of the focused row opens it after asking the
//   parent (WM_SUILIST_BEGINEDIT, non-zero: no edit), tells the parent it
//   started (WM_SUILIST_EDITSTARTED, zero: the editor refreshes), and a
//   changed text is written into the cell and announced once
//   (WM_SUILIST_CELLCHANGED). wParam is the list's control id, lParam the
//   editor. Rows may be closed to editing; the list may be read-only.
//
// Rectangles are in viewport coordinates (under the header); editor windows
// are children of the viewport. UI thread only.
#pragma once

#include <QCL_SoftwareUI/MFCListCtrl.h>

#include <QHeaderView>

#include <map>
#include <set>
#include <string>

class CSUIInplaceItem;

namespace ui {
inline constexpr unsigned WM_SUILIST_BEGINEDIT = 0x83FB;
inline constexpr unsigned WM_SUILIST_EDITSTARTED = 0x83FC;
inline constexpr unsigned WM_SUILIST_CELLCHANGED = 0x83FD;
inline constexpr unsigned DT_LEFTMOST_DEFAULT = 36; // DT_LEFT | DT_VCENTER | DT_SINGLELINE
} // namespace ui

// The list's header: 32 pixels high whatever its font, black background,
// grey cells (80,80,80) less their right-most pixel column, white captions.
class PLEXA_API CColorMFCHeaderCtrl : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;
    static constexpr int kMaxCaption = 255;

    explicit CColorMFCHeaderCtrl(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The caption a paint shows (cut to 255 characters).
    QString CaptionOf(int section) const;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent *event) override;
    virtual void OnFillBackground(QPainter *painter);
    virtual void OnDrawItem(QPainter *painter, int item, const QRect &rect, bool pressed, bool highlighted) const;
};

class PLEXA_API CSUIListCtrl : public CMFCListCtrl {
    Q_OBJECT
public:
    static constexpr int kMinRowHeight = 28;

    explicit CSUIListCtrl(QWidget *parent = nullptr);
    ~CSUIListCtrl() override;

    // Set-up.
    int InsertColumn(int col, const wchar_t *heading, int format = ui::LVCFMT_LEFT, int width = -1,
                     int subItem = -1) override;
    int GetColumnCounts() const { return m_columnCount; }
    void DeleteAllColumn();
    void SetRowHeight(unsigned height);
    unsigned GetRowHeight() const { return m_rowHeight; }
    int SetColumnWidthScale(int col, int width, int share);
    void SetLeftMostColFormat(unsigned dtFormat) { m_leftMostFormat = dtFormat; viewport()->update(); }
    void SetIsDrawBorder(bool on) { m_drawBorder = on; update(); }
    bool IsDrawBorder() const { return m_drawBorder; }
    void SetReadOnly(bool on) { m_readOnly = on; }
    bool IsReadOnly() const { return m_readOnly; }
    virtual CColorMFCHeaderCtrl &GetHeaderCtrl() { return *m_header; }
    virtual void InitHeader() {}
    // Texts of boolean values in the editors.
    void SetBoolTexts(const std::wstring &trueText, const std::wstring &falseText);
    const std::wstring &TrueText() const { return m_trueText; }
    const std::wstring &FalseText() const { return m_falseText; }

    // Cell hooks of subclasses (colours are QColors here).
    virtual QColor OnGetCellTextColor(int row, int col);
    virtual QColor OnGetCellBkColor(int row, int col);
    virtual const QFont *OnGetCellFont(int, int) { return nullptr; }
    // Compares rows row1 and row2 (indices before the sort) on column col:
    // column 0 as numbers, the others as text without regard to case; 0 for equal.
    virtual int OnCompareItems(std::uintptr_t row1, std::uintptr_t row2, int col);
    // Sorts the rows by OnCompareItems on the column; equal rows keep their order.
    void SortByColumn(int col);
    // True when the cell's text is wider than the cell shows: it is drawn cut
    // with an ellipsis at its end, and the cell's tooltip holds the whole text.
    bool IsCellTextCut(int row, int col) const;
    // The width a column needs for its heading and every row's text.
    int ColumnTextWidth(int col) const;

    // Editing.
    void SetColInplaceEdit(int col, CSUIInplaceItem *editor);
    CSUIInplaceItem *GetColInplaceEdit(int col) const;
    void DeleteInPlaceEdit(int col);
    void EnableEditRow(int row, int enable);
    int IsEnableEditRow(int row) const { return m_closedRows.count(row) ? 1 : 0; }
    bool EndEditItem(bool commit, bool end);
    void OnCellValueChanged(CSUIInplaceItem *editor);
    CSUIInplaceItem *CurrentEditor() const { return m_current; }
    // The cell rectangle of an edit: the row's bounds clipped at the right and
    // the cell scrolled into view horizontally.
    bool CalculateCellRect(int col, int row, QRect &rect);
    // The child id the next editor gets (shared by all lists).
    static int EditorIdCounter();

protected:
    bool HitTestEx(const QPoint &pt, int *row, int *col) const;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

private:
    friend class CSUIInplaceItem;
    CSUIInplaceItem *ShowInPlaceEdit(int row, int col, const std::wstring &text);
    void ApplyWidthShares();
    // The rectangle a cell's text is drawn into, from the cell's bounds.
    QRect CellTextRect(int col, const QRect &bounds) const;
    const QFont &CellFont(int row, int col) const;
    void PlaceOpenEditors();
    void ScrollToView(int col, QRect &rect);
    void DrawBorder();

    bool m_readOnly = false;
    unsigned m_rowHeight = kMinRowHeight;
    std::map<int, int> m_shares;
    std::set<int> m_closedRows;
    CColorMFCHeaderCtrl *m_header = nullptr;
    bool m_drawBorder = true;
    std::map<int, CSUIInplaceItem *> m_editors;
    CSUIInplaceItem *m_current = nullptr;
    unsigned m_leftMostFormat = ui::DT_LEFTMOST_DEFAULT;
    int m_columnCount = 0;
    std::wstring m_trueText = L"True", m_falseText = L"False";
    bool m_placing = false;
};
