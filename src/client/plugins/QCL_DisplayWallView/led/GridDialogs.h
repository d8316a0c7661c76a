// The two number dialogs of the wall canvas: the zoom region of a wall
// (CWndZoomInOutDlg, a rectangle in wall pixels) and the custom grid of an
// LED wall (CCustomWallSizeDlg, rows and columns). Both only validate; the
// canvas stores what they return. A refused input leaves the dialog open
// with a message through the canvas prompts. Modal, GUI thread.
#pragma once

#include <QDialog>

class QLineEdit;

namespace wallview {

class CWndZoomInOutDlg : public QDialog {
    Q_OBJECT
public:
    struct Region {
        int left = 0, top = 0, width = 0, height = 0;
    };
    // maxWidth bounds left + width, maxHeight top + height (both inclusive).
    CWndZoomInOutDlg(int maxWidth, int maxHeight, const Region &region, QWidget *parent = nullptr);
    // The region entered (the opener's until OK).
    const Region &GetRegion() const { return m_region; }
    // 5125 ... 5128: left, top, width, height.
    QLineEdit *Field(int index) const { return m_fields[index]; }
    void OnConfirm();

private:
    int m_maxWidth = 0, m_maxHeight = 0;
    Region m_region;
    QLineEdit *m_fields[4] = {};
};

class CCustomWallSizeDlg : public QDialog {
    Q_OBJECT
public:
    CCustomWallSizeDlg(int rows, int columns, QWidget *parent = nullptr);
    // Both at least 1 once the dialog ended with OK.
    int Rows() const { return m_rows; }
    int Columns() const { return m_columns; }
    QLineEdit *RowsField() const { return m_rowsField; }
    QLineEdit *ColumnsField() const { return m_columnsField; }
    void OnConfirm();

private:
    int m_rows = 0, m_columns = 0;
    QLineEdit *m_rowsField = nullptr, *m_columnsField = nullptr;
};

} // namespace wallview
