// The colour bar and its pop-up (see ColorBar.h).
#include <QCL_SoftwareUI/ColorBar.h>
#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/PropertyGrid.h>

#include <QApplication>
#include <QColorDialog>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>

namespace {

// One table for the process, made on first use and shared by every bar. SetColorName writes it;
// GetColorName and ToolTipText look up with find, so asking for an unnamed colour adds no empty
// entry. There is no lock, so callers have to stay on one thread.
std::map<std::uint32_t, std::wstring> &ColorNames()
{
    static std::map<std::uint32_t, std::wstring> names;
    return names;
}

// The process-wide replacement for the colour dialog. It starts empty, and while it is empty
// OpenColorDialog uses Qt's dialog; SetColorDialog with an empty value goes back to that.
CMFCColorBarEx::ColorDialog &BarColorDialog()
{
    static CMFCColorBarEx::ColorDialog dialog;
    return dialog;
}

// The system's default palette: its 20 static entries.
const std::uint32_t kDefaultPalette[20] = {
    0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0, 0xC0DCC0, 0xF0CAA6,
    0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
};

// Rounds up, so a part-filled last row still counts: 20 colours in 8 columns give (20 + 7) / 8 = 3
// rows. A divisor of zero or less answers 0 instead of dividing.
int CeilDiv(int a, int b) { return b <= 0 ? 0 : (a + b - 1) / b; }

QColor BarRef(std::uint32_t c) { return ui::ColorRefToQColor(c); }

// The band under a gallery group's name: a shade darker than the bar.
QColor GalleryBand(const QPalette &pal) { return pal.color(QPalette::Window).darker(112); }

} // namespace

// ---- CMFCColorBarEx ----------------------------------------------------------------------

CMFCColorBarEx::CMFCColorBarEx(const std::vector<std::uint32_t> &colors, std::uint32_t color, const wchar_t *autoText,
                               const wchar_t *otherText, const wchar_t *docText,
                               const std::list<std::uint32_t> &docColors, int columns, std::uint32_t automaticColor,
                               unsigned commandId, QWidget *parent)
    : QWidget(parent), m_nNumColumns(columns), m_nCommandID(commandId), m_colors(colors), m_lstDocColors(docColors),
      m_ColorSelected(color), m_ColorAutomatic(automaticColor), m_strAutoColor(autoText ? autoText : L""),
      m_strOtherColor(otherText ? otherText : L""), m_strDocColors(docText ? docText : L"")
{
    // Window creation: the box is the menu image size plus one, rows 3/2 of it.
    m_BoxSize = QSize(16 + 1, 16 + 1);
    // Integer arithmetic: 17 * 3 / 2 = 25 pixels. SetGalleryLayout may replace the box size later
    // but leaves this height alone, so text rows do not grow with the gallery's boxes.
    m_nRowHeight = m_BoxSize.height() * 3 / 2;
    // Without tracking, Qt sends move events only while a button is held, and mouseMoveEvent could
    // not follow the pointer to set the hot cell.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    Rebuild();
}

CMFCColorBarEx::~CMFCColorBarEx() = default;

// Null picks the 20 default entries, while an empty palette is taken as given and yields 0
// colours. The former content of colors is dropped in both cases.
int CMFCColorBarEx::InitColors(const std::vector<std::uint32_t> *palette, std::vector<std::uint32_t> &colors)
{
    colors.clear();
    if (palette)
        colors = *palette;
    else
        colors.assign(std::begin(kDefaultPalette), std::end(kDefaultPalette));
    return static_cast<int>(colors.size());
}

bool CMFCColorBarEx::CreatePalette(const std::vector<std::uint32_t> &, void *)
{
    return false; // 8-bit displays only
}

// An empty name removes the entry, so the tooltip falls back to the hex text.
void CMFCColorBarEx::SetColorName(std::uint32_t color, const std::wstring &name)
{
    if (name.empty())
        ColorNames().erase(color);
    else
        ColorNames()[color] = name;
}

std::wstring CMFCColorBarEx::GetColorName(std::uint32_t color)
{
    const auto it = ColorNames().find(color);
    return it == ColorNames().end() ? std::wstring() : it->second;
}

void CMFCColorBarEx::SetColorDialog(ColorDialog dialog) { BarColorDialog() = std::move(dialog); }

// Makes the cell list anew from the stored colours and texts, then places it. The list order is
// the screen order: automatic entry (unless it goes below), palette or gallery groups, document
// colours, automatic entry below, other entry and its colour box. Cell indexes kept from before a
// rebuild no longer hold. "matched" is carried through the sections so that later ones know
// whether the selected colour is already shown.
void CMFCColorBarEx::Rebuild()
{
    ++m_rebuilds;
    m_cells.clear();
    m_current = -1;
    const bool gallery = IsGallery();
    bool matched = false;
    CMFCToolBarColorButtonEx automatic;
    const bool hasAutomatic = !m_strAutoColor.empty();
    if (hasAutomatic) {
        automatic.automatic = true;
        automatic.text = m_strAutoColor;
        automatic.color = m_ColorAutomatic;
        automatic.highlighted = m_ColorSelected == kAutomatic;
        matched = automatic.highlighted;
    }
    // Only a gallery can move the automatic entry under the colours; in a plain grid it stays
    // first whatever m_bAutoOnTop says.
    const bool automaticBelow = hasAutomatic && gallery && !m_bAutoOnTop;
    if (hasAutomatic && !automaticBelow)
        m_cells.push_back(automatic);
    if (gallery) {
        AddGalleryCells(matched);
    } else {
        for (std::uint32_t colour : m_colors) {
            CMFCToolBarColorButtonEx c;
            c.color = colour;
            c.highlighted = colour == m_ColorSelected;
            matched = matched || c.highlighted;
            m_cells.push_back(c);
        }
    }
    if (!m_strDocColors.empty() && !m_lstDocColors.empty()) {
        // In a gallery the document colours are one more labelled group.
        if (!gallery) {
            CMFCToolBarColorButtonEx sep;
            sep.separator = true;
            m_cells.push_back(sep);
        }
        CMFCToolBarColorButtonEx label;
        label.label = label.document = true;
        label.text = m_strDocColors;
        m_cells.push_back(label);
        for (std::uint32_t colour : m_lstDocColors) {
            CMFCToolBarColorButtonEx c;
            c.document = true;
            c.color = colour;
            // A document colour is marked only while nothing before it matched. With the selected
            // colour both in the palette and here, the palette cell gets the mark and this one
            // stays plain.
            c.highlighted = !matched && colour == m_ColorSelected;
            matched = matched || c.highlighted;
            m_cells.push_back(c);
        }
    }
    // The entries below the palette share one separator.
    if (automaticBelow) {
        CMFCToolBarColorButtonEx sep;
        sep.separator = true;
        m_cells.push_back(sep);
        m_cells.push_back(automatic);
    }
    if (!m_strOtherColor.empty()) {
        // When the automatic entry went below, its separator already divides the palette from
        // these entries, so a second one is left out.
        if (!automaticBelow) {
            CMFCToolBarColorButtonEx sep;
            sep.separator = true;
            m_cells.push_back(sep);
        }
        CMFCToolBarColorButtonEx other;
        other.other = true;
        other.text = m_strOtherColor;
        m_cells.push_back(other);
        CMFCToolBarColorButtonEx otherColour;
        otherColour.otherColor = true;
        otherColour.color = m_ColorSelected;
        // This box stands for a selection no other cell shows. If something matched it stays
        // unmarked, and PlaceCells gives it an empty rectangle unless it is needed.
        otherColour.highlighted = !matched;
        m_cells.push_back(otherColour);
    }
    // The loop runs to the end, so with a colour listed twice the last marked cell becomes the
    // current one. The other-colour box is passed over: if it alone is marked, m_current stays -1
    // and Enter does nothing until the pointer reaches a cell.
    for (size_t i = 0; i < m_cells.size(); ++i)
        if (m_cells[i].highlighted && !m_cells[i].otherColor)
            m_current = static_cast<int>(i);
    AdjustLocations();
}

void CMFCColorBarEx::SetGalleryLayout(std::vector<ColorGroup> groups, std::vector<std::uint32_t> ranges,
                                      QSize boxSize, bool autoOnTop)
{
    // Groups and ranges must be in place before Rebuild, which reads them to make the cells, and
    // the cells before CalcSize, which measures a gallery by laying them out. AdjustLocations by
    // itself just enlarges the widget, so the explicit resize is what lets it shrink to the
    // gallery.
    m_groups = std::move(groups);
    m_ranges = std::move(ranges);
    m_bAutoOnTop = autoOnTop;
    // An empty or invalid size keeps the box size in force; a zero width would leave the grid
    // without room for its columns.
    if (boxSize.isValid() && !boxSize.isEmpty())
        m_BoxSize = boxSize;
    Rebuild();
    // The bar was first laid out as a plain grid: take the gallery's size.
    resize(CalcSize());
    AdjustLocations();
}

// Deals m_colors out to the groups in order, index running on from one group to the next. With 10
// colours and groups of 4 and 20, the second group gets the remaining 6; colours left over after
// the last group form a final one without a label.
void CMFCColorBarEx::AddGalleryCells(bool &matched)
{
    const auto columns = static_cast<std::size_t>(std::max(1, GetColorGridSize().width()));
    // A range packs two colour indexes, the first in the low 16 bits and the last in the high 16,
    // both included: 0x00090003 covers 3 to 9. The indexes count through m_colors, not from the
    // start of a group.
    const auto inRange = [this](std::size_t index) {
        for (std::uint32_t range : m_ranges)
            if (index >= (range & 0xFFFF) && index <= (range >> 16))
                return true;
        return false;
    };
    std::size_t index = 0;
    const auto addGroup = [&](const std::wstring &label, std::size_t count) {
        // A group never reads past the colours it was given.
        const std::size_t n = std::min(count, m_colors.size() - index);
        // A group that gets no colours leaves no label behind either.
        if (n == 0)
            return;
        if (!label.empty()) {
            CMFCToolBarColorButtonEx c;
            c.label = true;
            c.text = label;
            m_cells.push_back(c);
        }
        for (std::size_t k = 0; k < n; ++k, ++index) {
            CMFCToolBarColorButtonEx c;
            c.color = m_colors[index];
            c.highlighted = c.color == m_ColorSelected;
            matched = matched || c.highlighted;
            c.groupStart = k == 0;
            c.contiguous = inRange(index);
            // Rows of `columns` cells: the first row opens every column, a
            // cell with nothing below it in its group closes its column.
            c.firstInColumn = k < columns;
            // With 10 cells in 4 columns this holds for k = 6 to 9: cells 8 and 9 form the last
            // row, and 6 and 7 have nothing under them because that row is short.
            c.lastInColumn = k + columns >= n;
            m_cells.push_back(c);
        }
    };
    for (const ColorGroup &g : m_groups)
        if (g.count > 0)
            addGroup(g.label, static_cast<std::size_t>(g.count));
    // The subtraction is unsigned but cannot wrap: addGroup takes at most what is left, so index
    // stays within the number of colours.
    addGroup(std::wstring(), m_colors.size() - index);
}

// Without a given column count the grid is made nearly square: 20 colours give 4 + 1 = 5 columns
// and 4 rows. No colours give 1 column and 0 rows, so the count computed here is never zero and
// can be divided by.
QSize CMFCColorBarEx::GetColorGridSize() const
{
    const int n = static_cast<int>(m_colors.size());
    int columns = m_nNumColumns;
    if (columns <= 0)
        columns = static_cast<int>(std::sqrt(static_cast<double>(n))) + 1;
    return QSize(columns, CeilDiv(n, columns));
}

// The height a plain grid needs beyond its colour rows; galleries are measured by PlaceCells
// instead. Document colours add their own rows of boxes, a margin, the label's row and the 4
// pixels a separator takes: 12 of them in 5 columns add 3 rows of boxes.
int CMFCColorBarEx::GetExtraHeight(int columns) const
{
    int extra = 0;
    if (!m_strAutoColor.empty()) {
        extra = m_nRowHeight;
        if (!m_strOtherColor.empty())
            extra += m_nRowHeight;
    } else if (!m_strOtherColor.empty()) {
        extra = m_nVertMargin + m_nRowHeight;
    }
    // A pop-up bar floats: its document colours always show.
    if (!m_strDocColors.empty() && !m_lstDocColors.empty() && (m_bShowDocColorsWhenDocked || !IsTearOff()))
        extra += CeilDiv(static_cast<int>(m_lstDocColors.size()), columns) * m_BoxSize.height() + m_nVertMargin +
                 m_nRowHeight + 4;
    return extra;
}

QSize CMFCColorBarEx::CalcSize() const
{
    const QSize grid = GetColorGridSize();
    if (IsGallery()) {
        // Groups start new lines under their labels: the height is what the
        // layout takes.
        std::vector<CMFCToolBarColorButtonEx> cells = m_cells;
        // The trial layout works on a copy, so measuring does not move the live cells. The
        // rectangle's height may be 0 because PlaceCells reads only its left, top and width. The
        // bottom it returns already includes the upper margin, hence the single margin added
        // below.
        const int width = grid.width() * m_BoxSize.width();
        const int bottom = PlaceCells(cells, QRect(m_nHorzMargin, m_nVertMargin, width, 0));
        return QSize(width + 2 * m_nHorzMargin, bottom + m_nVertMargin);
    }
    return QSize(grid.width() * m_BoxSize.width() + 2 * m_nHorzMargin,
                 grid.height() * m_BoxSize.height() + GetExtraHeight(grid.width()) + 2 * m_nVertMargin);
}

// Enlarges the widget where it is too small but does not shrink it. To be called after anything
// that changes cells, sizes or the selection, since painting and hit testing both use the
// rectangles set here.
void CMFCColorBarEx::AdjustLocations()
{
    const QSize size = CalcSize();
    if (width() < size.width() || height() < size.height())
        resize(std::max(width(), size.width()), std::max(height(), size.height()));
    QRect client = rect().adjusted(m_nHorzOffset + m_nHorzMargin, m_nVertOffset + m_nVertMargin,
                                   -(m_nHorzOffset + m_nHorzMargin), -(m_nVertOffset + m_nVertMargin));
    // The width is cut to whole columns, so a widget wider than needed still breaks its rows at
    // the same column as the calculated size.
    client.setWidth(GetColorGridSize().width() * m_BoxSize.width());
    PlaceCells(m_cells, client);
    update();
}

// Walks the cells once with a pen position (x, y), gives each its rectangle and returns the lowest
// edge reached. A cell that is not to be shown gets an empty rectangle, which paintEvent skips and
// CellAt cannot hit. It changes only the list passed in, so CalcSize can use it for measuring.
int CMFCColorBarEx::PlaceCells(std::vector<CMFCToolBarColorButtonEx> &cells, const QRect &client) const
{
    int x = client.left(), y = client.top(), bottom = client.top();
    const int right = client.left() + client.width();
    // The other-colour cell is needed while no cell shows the selected colour.
    bool needOther = !(!m_strAutoColor.empty() && m_ColorSelected == kAutomatic);
    for (const CMFCToolBarColorButtonEx &c : cells)
        if (!c.separator && !c.label && !c.other && !c.otherColor && !c.automatic && c.color == m_ColorSelected)
            needOther = false;
    bool prevSeparator = false;
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge below
    // it.
    const auto placed = [&bottom](const QRect &r) {
        if (!r.isEmpty())
            bottom = std::max(bottom, r.bottom() + 1);
    };
    for (size_t i = 0; i < cells.size(); ++i) {
        CMFCToolBarColorButtonEx &c = cells[i];
        const auto newLine = [&] {
            x = client.left();
            y += m_BoxSize.height() + m_nVertMargin;
        };
        if (c.separator) {
            // Of separators that follow each other directly, the first is placed and the others
            // are hidden without taking up height.
            if (prevSeparator) {
                c.rect = QRect();
            } else {
                if (x > client.left())
                    newLine();
                // The rectangle is 2 pixels high, but the line takes 4, which leaves a small gap
                // before the next cell.
                c.rect = QRect(client.left(), y, client.width(), 2);
                placed(QRect(client.left(), y, client.width(), 4));
                y += 4;
                x = client.left();
            }
            prevSeparator = true;
            continue;
        }
        prevSeparator = false;
        if (c.automatic || c.label || c.other) {
            if (x > client.left())
                newLine();
            const int h = m_nRowHeight - m_nVertMargin / 2;
            // The other entry leaves one box width free at its right for the other-colour cell
            // that comes next in the list. The pen stays on this line, lowered by half the height
            // difference so that the box sits centred beside the text.
            if (c.other && needOther) {
                c.rect = QRect(x, y, client.width() - m_BoxSize.width(), h);
                x = c.rect.right() + 1;
                y += (h - m_BoxSize.height()) / 2;
            } else {
                c.rect = QRect(x, y, client.width(), h);
                y += h;
                x = client.left();
            }
            // Height and pen position are taken from the full rectangle; the other entry is shrunk
            // afterwards, so its inset shifts neither the colour box nor the measured bottom.
            placed(c.rect);
            if (c.other)
                c.rect.adjust(m_nHorzMargin / 2, m_nVertMargin / 2, -m_nHorzMargin / 2, -m_nVertMargin / 2);
            continue;
        }
        if (c.otherColor && !needOther) {
            c.rect = QRect();
            continue;
        }
        // A gallery group starts a line of its own, a margin below the last.
        if (c.groupStart && x > client.left())
            newLine();
        // A box that ends exactly at the edge still fits. With 5 columns of 17 pixels from x = 0
        // the fifth box ends at 85 and stays; the sixth starts a new row.
        if (x + m_BoxSize.width() > right) {
            x = client.left();
            y += m_BoxSize.height();
        }
        c.rect = QRect(QPoint(x, y), m_BoxSize);
        placed(c.rect);
        x += m_BoxSize.width();
    }
    return bottom;
}

// Moves the marks to another colour without rebuilding, so cell indexes stay valid. Cells with
// text or none at all are passed over; if no cell has the colour, m_current is -1.
void CMFCColorBarEx::SetColor(std::uint32_t color)
{
    if (color == m_ColorSelected)
        return;
    m_ColorSelected = color;
    bool matched = false;
    m_current = -1;
    for (size_t i = 0; i < m_cells.size(); ++i) {
        CMFCToolBarColorButtonEx &c = m_cells[i];
        if (c.separator || c.label || c.other)
            continue;
        if (c.otherColor)
            continue;
        c.highlighted = (c.automatic && color == kAutomatic) || (!c.automatic && c.color == color);
        if (c.highlighted) {
            matched = true;
            m_current = static_cast<int>(i);
        }
    }
    // A second pass is needed because the box's mark depends on whether any cell of the first pass
    // matched.
    for (CMFCToolBarColorButtonEx &c : m_cells)
        if (c.otherColor) {
            c.color = color;
            c.highlighted = !matched;
        }
    // A change of selection can show or hide the other-colour box and so the width of the other
    // entry; the cells have to be placed again, not just repainted.
    AdjustLocations();
}

// Answers kAutomatic when the pointer is on no cell, a separator, a label or the other entry. Over
// the automatic entry it gives the colour that entry stands for.
std::uint32_t CMFCColorBarEx::GetHighlightedColor() const
{
    if (m_hot < 0 || m_hot >= static_cast<int>(m_cells.size()) || m_cells[static_cast<size_t>(m_hot)].separator)
        return kAutomatic;
    const CMFCToolBarColorButtonEx &c = m_cells[static_cast<size_t>(m_hot)];
    return c.other || c.label ? kAutomatic : c.color;
}

void CMFCColorBarEx::EnableAutomaticButton(const wchar_t *label, std::uint32_t automaticColor, bool enable)
{
    m_ColorAutomatic = automaticColor;
    m_strAutoColor = enable && label ? label : L"";
    Rebuild();
}

void CMFCColorBarEx::EnableOtherButton(const wchar_t *label, bool altDialog, bool enable)
{
    // The flag only reaches a dialog set with SetColorDialog; Qt's dialog is the same for both
    // kinds.
    m_bStdColorDlg = !altDialog;
    m_strOtherColor = enable && label ? label : L"";
    Rebuild();
}

void CMFCColorBarEx::SetDocumentColors(const wchar_t *caption, const std::list<std::uint32_t> &colors,
                                       bool showWhenDocked)
{
    m_strDocColors = caption ? caption : L"";
    if (colors == m_lstDocColors)
        return;
    m_lstDocColors = colors;
    m_bShowDocColorsWhenDocked = showWhenDocked;
    Rebuild();
}

// Text entries show their own caption, colours their registered name or else their bytes as red,
// green, blue. Red is the lowest byte, so 0xF0CAA6 reads "Hex={A6,CA,F0}".
std::wstring CMFCColorBarEx::ToolTipText(int cell) const
{
    if (cell < 0 || cell >= static_cast<int>(m_cells.size()))
        return {};
    const CMFCToolBarColorButtonEx &c = m_cells[static_cast<size_t>(cell)];
    if (c.separator)
        return {};
    if (c.automatic || c.other || c.label)
        return c.text;
    const auto named = ColorNames().find(c.color);
    if (named != ColorNames().end())
        return named->second;
    wchar_t buf[32];
    std::swprintf(buf, 32, L"Hex={%02X,%02X,%02X}", c.color & 0xFF, (c.color >> 8) & 0xFF, (c.color >> 16) & 0xFF);
    return buf;
}

// Hidden cells are never found, because an empty QRect contains no point. A label can be found;
// OnSendCommand turns it down.
int CMFCColorBarEx::CellAt(QPoint point) const
{
    for (size_t i = 0; i < m_cells.size(); ++i)
        if (!m_cells[i].separator && m_cells[i].rect.contains(point))
            return static_cast<int>(i);
    return -1;
}

bool CMFCColorBarEx::OpenColorDialog(std::uint32_t colorDefault, std::uint32_t &colorRes)
{
    if (BarColorDialog())
        return BarColorDialog()(m_bStdColorDlg, colorDefault, colorRes);
    // Both dialog kinds are Qt's colour dialog here.
    const QColor chosen = QColorDialog::getColor(BarRef(colorDefault), nullptr, QString(),
                                                 QColorDialog::DontUseNativeDialog);
    // Qt returns an invalid colour when the dialog is cancelled; colorRes is then left as it was.
    if (!chosen.isValid())
        return false;
    colorRes = static_cast<std::uint32_t>(chosen.red()) | (static_cast<std::uint32_t>(chosen.green()) << 8) |
               (static_cast<std::uint32_t>(chosen.blue()) << 16);
    return true;
}

// Delivers a choice to one receiver, the first that exists: the handler, the property grid, or the
// parent widget through a command message.
void CMFCColorBarEx::Report(std::uint32_t color)
{
    if (m_onColor) {
        SetColor(color);
        // The handler runs after the close request, and closing the pop-up also sets off its
        // deletion. The local copy keeps the call independent of the bar's member.
        const auto handler = m_onColor;
        emit CloseRequested();
        handler(color);
        return;
    }
    if (m_pWndPropList) {
        // The grid gets the colour before the close request, since the pop-up's closeEvent calls
        // the grid's CloseColorPopup.
        m_pWndPropList->UpdateColor(color);
        emit CloseRequested();
        return;
    }
    // The message carries just the command id, not the colour, so the selection has to be stored
    // before the parent hears of it.
    SetColor(color);
    if (parentWidget())
        ui::SendMessage(parentWidget(), ui::WM_COMMAND, m_nCommandID, 0);
}

bool CMFCColorBarEx::OnSendCommand(int cell)
{
    assert(cell >= 0 && cell < static_cast<int>(m_cells.size()) && "no such colour cell");
    if (cell < 0 || cell >= static_cast<int>(m_cells.size()))
        return false;
    // A copy, not a reference: reporting runs outside code, and a Rebuild started from there would
    // empty m_cells while the cell is still in use.
    const CMFCToolBarColorButtonEx c = m_cells[static_cast<size_t>(cell)];
    if (c.separator || c.label)
        return false;
    if (c.other) {
        m_bInCommand = true;
        // The host window is hidden, not closed, while the dialog runs: closing the pop-up would
        // set off its deletion with the answer still to be reported through this bar. A bar that
        // is itself the window stays visible.
        if (window() != this)
            window()->hide();
        std::uint32_t chosen = 0;
        // kAutomatic is a marker and not a colour to open a dialog with, so the automatic entry's
        // real colour is offered in its place.
        const bool ok = OpenColorDialog(m_ColorSelected == kAutomatic ? m_ColorAutomatic : m_ColorSelected, chosen);
        m_bInCommand = false;
        if (!ok) {
            emit CloseRequested();
            return true;
        }
        Report(chosen);
        return true;
    }
    // The automatic entry reports the marker, not the colour it displays, so the receiver can tell
    // it from a palette cell of the same colour.
    Report(c.automatic ? kAutomatic : c.color);
    return true;
}

// Handles Enter alone, for the current cell. False means the key was not used, and the pop-up
// passes it on to QWidget.
bool CMFCColorBarEx::OnKey(int key)
{
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && m_current >= 0)
        return OnSendCommand(m_current);
    return false;
}

// The order and the fixed-width types make up the stored layout, so a reader must take the fields
// in the same sequence. The colour count comes right before the colours and tells how many follow.
void CMFCColorBarEx::Serialize(QDataStream &out) const
{
    out << qint32(m_nNumColumns) << qint32(-1) << qint32(-1) << quint32(m_ColorAutomatic)
        << QString::fromStdWString(m_strAutoColor) << QString::fromStdWString(m_strOtherColor)
        << QString::fromStdWString(m_strDocColors) << qint32(IsTearOff() ? 1 : 0) << quint32(m_nCommandID)
        << qint32(m_bStdColorDlg ? 1 : 0) << qint32(m_colors.size());
    for (std::uint32_t c : m_colors)
        out << quint32(c);
}

void CMFCColorBarEx::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette &pal = palette();
    p.fillRect(rect(), pal.window());
    const QColor shadow = pal.color(QPalette::Dark);
    const bool gallery = IsGallery();
    for (size_t i = 0; i < m_cells.size(); ++i) {
        const CMFCToolBarColorButtonEx &c = m_cells[i];
        if (c.rect.isEmpty())
            continue;
        if (c.separator) {
            // One pixel is cut off the 2-pixel rectangle, which leaves a line one pixel thick.
            p.fillRect(c.rect.adjusted(0, 0, 0, -1), shadow);
            continue;
        }
        const bool hot = static_cast<int>(i) == m_hot && !c.label;
        if (gallery && c.label) {
            // A group's name on a band across the palette.
            p.fillRect(c.rect, GalleryBand(pal));
            p.setPen(pal.color(QPalette::WindowText));
            const QRect text = c.rect.adjusted(4, 0, -4, 0);
            p.drawText(text, int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine),
                       p.fontMetrics().elidedText(QString::fromStdWString(c.text), Qt::ElideRight, text.width()));
            continue;
        }
        if (gallery && !c.automatic && !c.other && !c.otherColor) {
            PaintGalleryBox(p, c, hot);
            continue;
        }
        if (c.highlighted)
            p.fillRect(c.rect, pal.color(QPalette::Mid));
        else if (hot)
            p.fillRect(c.rect, pal.color(QPalette::Midlight));
        if (hot || c.highlighted) {
            p.setPen(c.highlighted ? pal.color(QPalette::Shadow) : pal.color(QPalette::Highlight));
            p.drawRect(c.rect.adjusted(0, 0, -1, -1));
        }
        const QRect frame = c.rect.adjusted(2, 2, -2, -2);
        if (c.automatic || c.other || c.label) {
            QRect text = frame;
            // The sample square is drawn only when the entry has a real colour; the text then
            // starts to its right.
            if (c.automatic && c.color != kAutomatic) {
                const QRect square(frame.left(), frame.top(), frame.height() - 1, frame.height() - 1);
                p.fillRect(square, BarRef(c.color));
                p.setPen(shadow);
                p.drawRect(square);
                text.setLeft(square.right() + 4);
            }
            p.setPen(pal.color(QPalette::WindowText));
            p.drawText(text, int((c.label ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter | Qt::TextSingleLine),
                       p.fontMetrics().elidedText(QString::fromStdWString(c.text), Qt::ElideRight, text.width()));
            if (c.other)
                continue;
        } else {
            p.fillRect(frame.adjusted(0, 0, -1, -1), BarRef(c.color));
        }
        if (!c.label) {
            p.setPen(shadow);
            p.drawRect(frame.adjusted(0, 0, -1, -1));
        }
    }
}

// Draws the sides of a box at all times, but top and bottom edges only where a column begins or
// ends. In a range of three rows the middle boxes get no horizontal lines, so the three read as
// one strip. The mark for a selected or hot box is drawn last, over those edges.
void CMFCColorBarEx::PaintGalleryBox(QPainter &p, const CMFCToolBarColorButtonEx &c, bool hot) const
{
    const QPalette &pal = palette();
    // Shrunk at the sides, and at top and bottom only while there are no
    // column ranges, so that the boxes of a range touch and read as one
    // column.
    QRect box = c.rect.adjusted(2, 0, -2, 0);
    if (m_ranges.empty())
        box.adjust(0, 2, 0, -2);
    p.fillRect(box, BarRef(c.color));
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(box.topLeft(), box.bottomLeft());
    p.drawLine(box.topRight(), box.bottomRight());
    if (!c.contiguous || c.firstInColumn)
        p.drawLine(box.topLeft(), box.topRight());
    if (!c.contiguous || c.lastInColumn)
        p.drawLine(box.bottomLeft(), box.bottomRight());
    if (c.highlighted || hot) {
        p.setPen(c.highlighted ? pal.color(QPalette::Shadow) : pal.color(QPalette::Highlight));
        p.drawRect(box.adjusted(0, 0, -1, -1));
        p.setPen(pal.color(QPalette::Base));
        p.drawRect(box.adjusted(1, 1, -2, -2));
    }
}

void CMFCColorBarEx::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int cell = CellAt(event->position().toPoint());
    if (cell >= 0)
        OnSendCommand(cell);
}

void CMFCColorBarEx::mouseMoveEvent(QMouseEvent *event)
{
    const int cell = CellAt(event->position().toPoint());
    // Repaints only when the pointer enters another cell. Over a gap m_hot becomes -1 but
    // m_current keeps its cell, so Enter still picks the one last pointed at.
    if (cell != m_hot) {
        // The hot cell is the one keys act on.
        m_hot = cell;
        if (cell >= 0)
            m_current = cell;
        update();
    }
}

void CMFCColorBarEx::leaveEvent(QEvent *)
{
    m_hot = -1;
    update();
}

bool CMFCColorBarEx::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        const std::wstring tip = ToolTipText(CellAt(help->pos()));
        if (tip.empty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), QString::fromStdWString(tip), this);
        // Reported as handled even without a text, so Qt does not offer the tooltip event to the
        // parent widget.
        return true;
    }
    return QWidget::event(e);
}

// ---- CMFCColorPopupMenuEx ------------------------------------------------------------------

CMFCColorPopupMenuEx::CMFCColorPopupMenuEx(const std::vector<std::uint32_t> &colors, std::uint32_t color,
                                           const wchar_t *autoText, const wchar_t *otherText, const wchar_t *docText,
                                           const std::list<std::uint32_t> &docColors, int columns,
                                           std::uint32_t automaticColor, unsigned commandId, bool stdColorDlg)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint)
{
    // The pop-up deletes itself once closed, so it must be made with new, and a pointer kept to it
    // is no longer good after that.
    setAttribute(Qt::WA_DeleteOnClose);
    m_bar = new CMFCColorBarEx(colors, color, autoText, otherText, docText, docColors, columns, automaticColor,
                               commandId, this);
    ui::SetCtrlId(m_bar, 1);
    if (stdColorDlg)
        m_bar->EnableOtherButton(otherText, false, otherText != nullptr);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_bar);
    connect(m_bar, &CMFCColorBarEx::CloseRequested, this, [this] { close(); });
}

CMFCColorPopupMenuEx::~CMFCColorPopupMenuEx() = default;

// Both need the grid: the bar to deliver the colour, the pop-up to tell the grid that it has
// closed.
void CMFCColorPopupMenuEx::SetPropList(CMFCPropertyGridCtrl *grid)
{
    m_grid = grid;
    m_bar->SetPropList(grid);
}

bool CMFCColorPopupMenuEx::Create(QWidget *, QPoint screenPoint)
{
    // The cells are placed first and the bar's minimum size set from them, so that adjustSize fits
    // the window around the full palette before it is moved and shown.
    m_bar->AdjustLocations();
    m_bar->setMinimumSize(m_bar->CalcSize());
    adjustSize();
    move(screenPoint);
    show();
    m_bar->setFocus();
    return true;
}

void CMFCColorPopupMenuEx::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (m_bar->OnKey(event->key()))
        return;
    QWidget::keyPressEvent(event);
}

void CMFCColorPopupMenuEx::mousePressEvent(QMouseEvent *event)
{
    // Any button pressed outside the bar closes the pop-up without a choice.
    if (!m_bar->geometry().contains(event->position().toPoint()) || !rect().contains(event->position().toPoint())) {
        close();
        return;
    }
    if (event->button() == Qt::RightButton) {
        close();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CMFCColorPopupMenuEx::contextMenuEvent(QContextMenuEvent *) { close(); }

void CMFCColorPopupMenuEx::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // The end of the pop-up hands the focus back to the grid.
    if (!m_closed && m_grid) {
        // Set before the grid is called, so that a further close event, even one caused by that
        // call, does not notify the grid a second time.
        m_closed = true;
        m_grid->CloseColorPopup();
        // Platforms that activated the pop-up leave no window active after
        // it: once it is gone, the grid's window takes the activation back.
        QPointer<CMFCPropertyGridCtrl> grid = m_grid;
        // The delay of 0 runs this after the current event, and the pop-up may be deleted by then;
        // so the lambda captures just a guarded pointer to the grid. With the grid as context the
        // timer also lapses when the grid is destroyed.
        QTimer::singleShot(0, grid, [grid] {
            if (!grid)
                return;
            grid->window()->activateWindow();
            // Focus already in the grid or in one of its children, such as an open editor, is left
            // where it is.
            QWidget *f = QApplication::focusWidget();
            if (!f || (f != grid && !grid->isAncestorOf(f)))
                grid->setFocus();
        });
    }
}
