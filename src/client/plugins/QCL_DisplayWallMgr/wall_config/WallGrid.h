// The virtual wall of the wall configuration dialog as a grid of cells: its
// geometry (cells always 4:3, as large as the bounds allow, centred), the
// hit test, trimming a wall record to a new size, and the texts a cell shows
// for a processor output or a sending box. Plain code without widgets, so
// the dialog, its tests and the benchmark share it. UI thread (no state is
// shared).
#pragma once

#include <QCL_PlexaExplorerHelper/ProcessorDisplays.h>

#include <QFont>
#include <QRect>

#include <cstdint>
#include <string>

class BASE_PROCESSOR_RESOURCE;
class BASE_CUBE_RESOURCE;
class WALL_RESOURCE;
class QPainter;

namespace wallmgr {

struct CWallGrid {
    QFont font;
    QRect area;   // the cells, centred in bounds
    int cellHeight = 0;
    int cellWidth = 0;
    QRect bounds; // where the cells must fit
    int columns = 0;
    int rows = 0;

    // The drawing area of a placeholder rectangle: inset by 8 left, 24 top,
    // 8 right and 8 bottom; empty when narrower than 8 or lower than 16.
    static QRect DrawingArea(const QRect &placeholder);
    // Lays the cells out for rows x columns in bounds (nothing for 0 of either).
    void Layout(int rowCount, int columnCount);
    // The cell under a point; false outside the cells or with no cell size.
    bool HitTest(const QPoint &point, WALL_CUBE_INDEX &cell) const;
    // Both corners must give a cell; first is the top-left one.
    bool HitTest(const QPoint &a, const QPoint &b, WALL_CUBE_INDEX &first, WALL_CUBE_INDEX &last) const;
    QRect CellRect(int column, int row) const;
};

// Draws one cell: fill RGB(61, 61, 61), frame RGB(20, 20, 20), the text with
// word break and ellipsis, the "row - column" label (bottom right with a
// text, centred without), and the white-edged overlay at alpha 64 when
// selected.
void DrawGridCell(QPainter &painter, const QRect &cell, int column, int row, const std::wstring &text, bool selected);

// Trims the wall to rows x columns (comparisons unsigned): bindings outside
// go, processor entries starting outside go, the others lose their outputs
// outside and their end is cut; the wall takes the size.
void TrimWall(WALL_RESOURCE &wall, std::uint32_t rows, std::uint32_t columns);

// The text of a processor output at a cell: model and name for a desktop
// processor; model, output name and channel and its place in the output
// grid; model and control host for a processor without display devices.
std::wstring ProcessorBindingText(const BASE_PROCESSOR_RESOURCE &processor, const std::wstring &deviceName,
                                  std::uint32_t slot, std::uint32_t channel);
// "<display model>\n<address>": the serial port and setting of a serial
// line, host and port of a network line.
std::wstring SendBoxText(const BASE_CUBE_RESOURCE &box);

} // namespace wallmgr
