// The virtual wall grid (see WallGrid.h).
#include "WallGrid.h"

#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QImage>
#include <QPainter>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <cwctype>

namespace wallmgr {

namespace {

// Lays a wall out as 4:3 cells inside a rectangle, maps points to cells and cells to rectangles,
// paints one cell, cuts a wall record to a new size and builds the captions of bound cells. Layout
// has to run before the hit tests and CellRect, since these read the area and cell size it stores;
// with both sizes still 0 a hit test answers false. The other functions keep no state between
// calls: TrimWall changes the record it is given, and the two text functions just read theirs.
bool ContainsNoCase(const std::wstring &text, const std::wstring &part)
{
    return !part.empty() && __StrIStrW(text.c_str(), part.c_str()) != nullptr;
}

} // namespace

// ---- Geometry ------------------------------------------------------------------------------------

QRect CWallGrid::DrawingArea(const QRect &placeholder)
{
    if (placeholder.width() < 8 || placeholder.height() < 16)
        return {};
    // The insets take 16 off the width and 32 off the height: a placeholder of 300 x 200 at the
    // origin gives 284 x 168 starting at (8, 24).
    return placeholder.adjusted(8, 24, -8, -8);
}

void CWallGrid::Layout(int rowCount, int columnCount)
{
    // A count of 0 would divide by zero below. The earlier layout stays as it was.
    if (rowCount <= 0 || columnCount <= 0)
        return;
    rows = rowCount;
    columns = columnCount;
    const int w = bounds.width(), h = bounds.height();
    // Compares the room per column with the room per row, scaled to 4:3, to find which side limits
    // the cell. In 800 x 600 with 4 columns and 2 rows, 600 is less than 1200, so the width
    // decides: cells of 200 x 150, an area of 800 x 300 and a shift of 150 down.
    if (w * 3 / columns < h * 4 / rows) {
        cellWidth = w / columns;
        cellHeight = cellWidth * 3 / 4;
    } else {
        cellHeight = h / rows;
        cellWidth = cellHeight * 4 / 3;
    }
    const int areaWidth = columns * cellWidth, areaHeight = rows * cellHeight;
    // Centred; the shifts truncate towards zero as integer division does.
    area = QRect(bounds.left() + (w - areaWidth) / 2, bounds.top() + (h - areaHeight) / 2, areaWidth, areaHeight);
}

bool CWallGrid::HitTest(const QPoint &point, WALL_CUBE_INDEX &cell) const
{
    // The test against the area must come before the divisions: a point 5 pixels left of the area
    // would otherwise truncate to column 0 and count as a hit.
    if (cellWidth <= 0 || cellHeight <= 0 || !area.contains(point))
        return false;
    cell.x = (point.x() - area.left()) / cellWidth;
    cell.y = (point.y() - area.top()) / cellHeight;
    return cell.x < columns && cell.y < rows;
}

bool CWallGrid::HitTest(const QPoint &a, const QPoint &b, WALL_CUBE_INDEX &first, WALL_CUBE_INDEX &last) const
{
    // The corners are sorted per axis, so a drag in either direction gives the same range. When
    // the first corner misses, last is left untouched.
    const QPoint topLeft(std::min(a.x(), b.x()), std::min(a.y(), b.y()));
    const QPoint bottomRight(std::max(a.x(), b.x()), std::max(a.y(), b.y()));
    return HitTest(topLeft, first) && HitTest(bottomRight, last);
}

QRect CWallGrid::CellRect(int column, int row) const
{
    return QRect(area.left() + column * cellWidth, area.top() + row * cellHeight, cellWidth, cellHeight);
}

// ---- Painting ------------------------------------------------------------------------------------

void DrawGridCell(QPainter &painter, const QRect &cell, int column, int row, const std::wstring &text, bool selected)
{
    painter.fillRect(cell, QColor(61, 61, 61));
    painter.setPen(QColor(20, 20, 20));
    painter.setBrush(Qt::NoBrush);
    // A one pixel pen draws the right and bottom edges just outside the rectangle, so it is made
    // one smaller to keep the frame inside the cell.
    painter.drawRect(cell.adjusted(0, 0, -1, -1));
    const QRect inner = cell.adjusted(1, 1, -1, -1);
    painter.setPen(Qt::white);
    const QFontMetrics metrics(painter.font());
    if (!text.empty()) {
        // Word break with an ellipsis on the last line that fits.
        QString t = QString::fromStdWString(text);
        // ProcessorBindingText separates its lines with \n\r. The pair has to be folded before the
        // single \r characters go; the second step also turns \r\n into \n.
        t.replace(QLatin1String("\n\r"), QLatin1String("\n")).remove(QLatin1Char('\r'));
        const int lineHeight = std::max(metrics.height(), 1);
        // At least one line is kept in a very low cell. An inner height of 50 with lines of 15
        // gives 3.
        const int maxLines = std::max(inner.height() / lineHeight, 1);
        QStringList lines;
        for (const QString &paragraph : t.split(QLatin1Char('\n'))) {
            if (lines.size() >= maxLines)
                break;
            lines << metrics.elidedText(paragraph, Qt::ElideRight, inner.width());
        }
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignTop, lines.join(QLatin1Char('\n')));
    }
    const QString label = QString::asprintf("%.2d - %.2d", row, column);
    const QString shown = metrics.elidedText(label, Qt::ElideRight, inner.width());
    painter.drawText(inner, (text.empty() ? Qt::AlignCenter : (Qt::AlignRight | Qt::AlignBottom)) | Qt::TextSingleLine,
                     shown);
    if (selected && !cell.isEmpty()) {
        // The white-edged overlay, blended at a constant alpha of 64.
        QImage overlay(cell.size(), QImage::Format_RGB32);
        overlay.fill(Qt::black);
        {
            // This painter ends with the inner block, so the overlay is finished before it is
            // drawn onto the cell.
            QPainter p(&overlay);
            p.setPen(Qt::white);
            p.drawRect(0, 0, cell.width() - 1, cell.height() - 1);
        }
        painter.save();
        // At this opacity the black overlay darkens the fill of 61 to about 46. The save and
        // restore around it keep the opacity from reaching the next cell.
        painter.setOpacity(64.0 / 255.0);
        painter.drawImage(cell.topLeft(), overlay);
        painter.restore();
    }
}

// ---- Trimming ------------------------------------------------------------------------------------

void TrimWall(WALL_RESOURCE &wall, std::uint32_t rows, std::uint32_t columns)
{
    // Cells count from 0: in a wall cut to 4 columns, x = 3 stays and x = 4 goes.
    const auto outside = [&](const TVK_POINT &p) { return p.x >= columns || p.y >= rows; };
    wall.lsp.remove_if([&](const WALL_CELL_ENTRY &e) { return outside(e.index); });
    wall.sendbox.remove_if([&](const WALL_CELL_ENTRY &e) { return outside(e.index); });
    wall.pro.remove_if([&](const WALL_PROCESSOR &p) { return p.beginindex.x > columns || p.beginindex.y > rows; });
    for (WALL_PROCESSOR &p : wall.pro) {
        // The end is a cell of the entry (inclusive): an entry ending on the
        // new limit has outputs outside too.
        if (p.endindex.x >= columns || p.endindex.y >= rows)
            p.display.remove_if([&](const DISPLAY_OUTPUT &d) { return outside(d.cube); });
        p.endindex.x = std::min(p.endindex.x, columns);
        p.endindex.y = std::min(p.endindex.y, rows);
    }
    wall.row = rows;
    wall.column = columns;
}

// ---- Cell texts ----------------------------------------------------------------------------------

std::wstring ProcessorBindingText(const BASE_PROCESSOR_RESOURCE &processor, const std::wstring &deviceName,
                                  std::uint32_t slot, std::uint32_t channel)
{
    if (ContainsNoCase(processor.model, MORAVIK_BARVO_MODEL))
        return fmt::format(L"{}\n\r{}", processor.model, processor.name);
    std::wstring text;
    // An output on a board of an address of its own names that board and
    // its channel; any other output (no address, or the processor's) is the
    // processor's, named by its address and port: "address:0" would name
    // no port.
    std::wstring host;
    const CCtrlString control(processor.ctrlstring);
    control.GetHostName(host);
    const std::wstring own = fmt::format(L"{}:{}", host, control.GetPort(0));
    const auto line = [&](const DISPLAY_OUTPUT &d, std::uint32_t row, std::uint32_t column) {
        if (d.ip.empty() || IsSameTextNoCase(d.ip, host))
            return fmt::format(L"{}\n\r{}\n\r{:02}-{:02}", processor.model, own, row, column);
        return fmt::format(L"{}\n\r{}:{}\n\r{:02}-{:02}", processor.model, d.ip, d.channel, row, column);
    };
    // Outputs of one name and channel differ by their slot.
    const auto same = [&](const DISPLAY_OUTPUT &d) {
        return d.ip == deviceName && d.channel == channel && d.slot == slot;
    };
    // The outputs placed on the wall are searched first, and their cube gives the place shown, row
    // before column. An output found just in the device lists below has no place and shows 00-00;
    // one found nowhere leaves the text empty.
    if (auto it = std::find_if(processor.display.begin(), processor.display.end(), same);
        it != processor.display.end()) {
        text = line(*it, it->cube.y, it->cube.x);
    } else {
        for (const DISPLAY_DEVICE &system : processor.lstdisplaydev) {
            if (auto s = std::find_if(system.display.begin(), system.display.end(), same); s != system.display.end()) {
                text = line(*s, 0, 0);
                break;
            }
        }
    }
    // Runs last on purpose: with no placed outputs, this text replaces a match from the device
    // lists.
    if (processor.display.empty())
        text = fmt::format(L"{}\n\r{}", processor.model, host);
    return text;
}

std::wstring SendBoxText(const BASE_CUBE_RESOURCE &box)
{
    const std::wstring &name = box.dispModel.empty() ? box.model : box.dispModel;
    const std::wstring &s = box.ctrlstring;
    std::wstring address;
    // Without a colon, find gives npos and the whole string is taken as the scheme.
    const std::wstring scheme = s.substr(0, s.find(L':'));
    if (IsSameTextNoCase(scheme, L"HAlvo")) {
        // A string such as HAlvo:a=3&b=9600 gives COM3:9600: the part between the first = and the
        // last &, then the part after the last =.
        const std::size_t eq = s.find(L'='), amp = s.rfind(L'&'), lastEq = s.rfind(L'=');
        if (eq != std::wstring::npos && amp != std::wstring::npos && amp > eq)
            address = L"COM" + s.substr(eq + 1, amp - eq - 1) + L":" + s.substr(lastEq + 1);
    } else if (const std::size_t slash = s.find(L'/'), colon = s.find(L':');
               slash != std::wstring::npos && colon != std::wstring::npos) {
        const std::size_t lastColon = s.rfind(L':'), lastSlash = s.rfind(L'/');
        const std::size_t hostStart = std::min(slash + 2, s.size());
        if (lastColon >= hostStart)
            address = s.substr(hostStart, lastColon - hostStart);
        const std::size_t portEnd = lastSlash > lastColon ? lastSlash : s.size();
        address += L":" + s.substr(lastColon + 1, portEnd - lastColon - 1);
    }
    return fmt::format(L"{}\n{}", name, address);
}

} // namespace wallmgr
