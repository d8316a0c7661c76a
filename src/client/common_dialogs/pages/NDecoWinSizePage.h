// The window-size page of a network decoder: one tab per output channel,
// rows and columns of the channel's window grid, a build button and the
// drawing of the grid with its windows numbered as input channels. Finish
// stores one grid item per output channel that has one and commits.
#pragma once

#include "DevResPage.h"

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <map>

class QLineEdit;
class QPushButton;
class QRubberBand;
class QTabBar;
class CSUIStatic;

namespace commontip {

class CNDecoWinSizePage : public CDevResPageBase {
    Q_OBJECT
public:
    enum { kIdd = 3009 };
    explicit CNDecoWinSizePage(CResourceSheetHost *sheet, QWidget *parent = nullptr);

    bool OnInitDialog() override;
    bool OnSetActive() override;
    int OnFinish() override;

    void OnBuild();
    void OnTabChanged(int index);
    // The cell size and the grid rectangle for the frame and the counts.
    static void ComputeGrid(const QRect &frame, std::uint32_t rows, std::uint32_t columns, int &cellWidth,
                            int &cellHeight, QRect &grid);

    QTabBar *Tabs() const { return m_tabs; }
    QLineEdit *RowsEdit() const { return m_rowsEdit; }
    QLineEdit *ColumnsEdit() const { return m_columnsEdit; }
    QPushButton *BuildButton() const { return m_build; }
    QWidget *Frame() const { return m_frame; }
    QRect GridRect() const { return m_grid; }
    QSize CellSize() const { return {m_cellWidth, m_cellHeight}; }
    std::uint32_t Rows() const { return m_rows; }
    std::uint32_t Columns() const { return m_columns; }
    const std::map<int, DECODER_OUTPUT> &SplitTable() const { return m_split; }
    // Cells drawn by the last paint.
    int PaintedCells() const { return m_painted; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void LoadTabs();
    void Recompute();
    void WriteFields();
    bool ReadField(QLineEdit *edit, std::uint32_t &value);
    bool Drawable() const;

    NDECOLLATOR_RESOURCE *m_resource = nullptr;
    QTabBar *m_tabs = nullptr;
    CSUIStatic *m_rowsLabel = nullptr, *m_columnsLabel = nullptr;
    QLineEdit *m_rowsEdit = nullptr, *m_columnsEdit = nullptr;
    QPushButton *m_build = nullptr;
    QWidget *m_frame = nullptr;
    QRubberBand *m_band = nullptr;
    QPoint m_bandStart;
    std::map<int, DECODER_OUTPUT> m_split;
    std::uint32_t m_rows = 0, m_columns = 0;
    int m_cellWidth = 0, m_cellHeight = 0;
    QRect m_grid;
    int m_painted = 0;
};

} // namespace commontip
