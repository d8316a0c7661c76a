// The wall canvas's painting (see TVKWall.h): the grid, the cells' frames and
// texts, and the window-count badge.
#include "TVKWall.h"
#include "TVKWall_p.h"
#include "LayoutPanels.h"
#include "WallMenu.h"

#include "../WallMessages.h"
#include "../WallViewConstants.h"
#include "../wall_window/TVKWnd.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/Conversions.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/HostMessages.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/ProcessorDisplays.h>
#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_Wire/XmlProtocolNode.h>
#include <plexa_os/Paths.h>

#include <pugixml.hpp>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QTimerEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <functional>
#include <cwctype>

namespace wallview {

namespace {
// The last window total drawn by any canvas's badge.
int g_lastBadgeTotal = -1;

// A child of the canvas that paints what the canvas paints at its place,
// above the windows; the pointer passes through it.
class BadgeOverlay : public QWidget {
public:
    // The parent owns this widget, so Qt destroys it together with the canvas whose pointer the
    // paint callback captures in PlaceBadgeOverlay.
    BadgeOverlay(QWidget *parent, std::function<void(QPainter &)> paint) : QWidget(parent), m_paint(std::move(paint))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Pixels the callback leaves unpainted, such as the one-pixel gap between text and icon,
        // keep showing the window beneath.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The callback paints in canvas coordinates. With the overlay at (900, 584), canvas point
        // (900, 584) lands on the overlay's own (0, 0).
        p.translate(-pos());
        m_paint(p);
    }

private:
    std::function<void(QPainter &)> m_paint;
};
} // namespace

// ---- Painting ----------------------------------------------------------------------------

void CTVKWall::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    Draw(p, rect());
    if (m_isAdmin || m_supportModePreview) {
        DrawWndCountBadge(p);
        // Runs inside a paint, so it must change the overlay only when something differs; an
        // unconditional move or raise here would keep asking for new paints.
        PlaceBadgeOverlay();
    } else if (m_badgeOverlay) {
        // Children paint after their parent, so an overlay left visible would keep showing the
        // counts above the windows.
        m_badgeOverlay->hide();
    }
}

void CTVKWall::Draw(QPainter &p, const QRect &area)
{
    if (m_mdevice) {
        DrawMDevice(p, area);
        return;
    }
    if (m_partitionMode) {
        DrawPartition(p, area);
        return;
    }
    // Desktop mode shows in the wall's ground and borders.
    p.fillRect(area, m_desktopMode ? DesktopModeColour() : FromColorRef(m_clrBackground));
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (!wall)
        return;
    const bool global = IsGlobalView();
    int rows = GridRows(), columns = GridColumns();
    // The ground is already filled here, so a wall without usable dimensions shows as plain
    // background.
    if (rows == 0 || columns == 0 || wall->unitwidth == 0 || wall->unitheight == 0)
        return;
    AdjustDrawnGrid(rows, columns);
    // Must precede the label check below: this call also sets the painter's font, which that check
    // compares with the cached one.
    const GridPaint gp = ReadGridPaint(p);
    const QColor &border = gp.border, &unit1 = gp.unit1, &unit2 = gp.unit2, &masked = gp.masked;
    const QPoint origin = GetGridOrigin(global ? 0 : 1);
    const QRect grid = global ? m_wallRect : m_operableRect;
    const int cw = global ? m_cellWidth : m_operableCellWidth, ch = global ? m_cellHeight : m_operableCellHeight;
    int rowOffset = 0, columnOffset = 0;
    // A unit packs its row above the low byte and its column in it, so the smallest value is the
    // lowest row's first column. 0x0203, 0x0204 and 0x0303 give row offset 2 and column offset 3.
    // The offsets serve only the unit text lookup.
    if (!m_operableUnits.empty()) {
        const unsigned long smallest = *std::min_element(m_operableUnits.begin(), m_operableUnits.end());
        rowOffset = static_cast<int>(smallest >> 8);
        columnOffset = static_cast<int>(smallest & 0xFF);
    }
    // Labels are elided once per cell width and font, not on every paint.
    if (cw != m_unitLabelWidth || p.font() != m_unitLabelFont) {
        // The cache is keyed by row and column alone, so a label elided for another width or font
        // would otherwise be found and drawn again.
        m_unitLabels.clear();
        m_unitLabelWidth = cw;
        m_unitLabelFont = p.font();
    }
    if (!m_split.regions.empty()) {
        // A split-screen wall: its regions instead of cells.
        DrawSplitRegions(p, GetGridOrigin(0), unit1, border, masked);
        return;
    }
    // Without a mask the rectangle stays invalid, which switches off the overlap test in the loop.
    const QRect band = m_maskTop.height() > 0 ? m_maskTop.translated(GetGridOrigin(0)) : QRect();
    // Pairs compare by row, then column. If the smallest operable position is (1, 2), drawn cell
    // (1, 0) of the operable view is checked as wall cell (2, 2).
    std::pair<int, int> firstPosition{0, 0};
    if (!m_operablePositions.empty())
        firstPosition = *std::min_element(m_operablePositions.begin(), m_operablePositions.end());
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            QRect cell(grid.left() + c * cw + origin.x(), grid.top() + r * ch + origin.y(), cw, ch);
            if (band.isValid() && cell.top() < band.top() + band.height() && cell.top() + cell.height() > band.top()) {
                // The masked band covers the cell's upper part.
                p.fillRect(band, masked);
                // Only the top edge moves; the bottom stays. Under a band covering 0 to 29, a cell
                // of height 100 at 0 keeps 70 pixels, while one of height 20 gets height -10 and
                // is skipped.
                cell.setTop(band.top() + band.height());
                if (cell.height() <= 0)
                    continue;
            }
            // The parity of row and column gives a chequerboard: (0,0) and (1,1) take the first
            // colour, (0,1) and (1,0) the second.
            p.fillRect(cell, ((r ^ c) & 1) ? unit2 : unit1);
            if (m_wallEnabled) {
                // Selection is looked up by the drawn row and column, whereas the operable check
                // below uses the shifted ones. The mark goes over the cell colour and under the
                // mask, and a disabled wall shows no marks.
                if (m_selectedUnits.count({r, c})) {
                    QColor mark(0, 0, 0, 64);
                    p.fillRect(cell, mark);
                }
                const int tr = global ? r : r + firstPosition.first, tc = global ? c : c + firstPosition.second;
                if (!IsUnitOperable(tr, tc))
                    p.fillRect(cell, masked);
            } else {
                p.fillRect(cell, masked);
            }
            if (gp.borders)
                FrameSharedEdges(p, cell, r, c, border);
            int lr = r, lc = c;
            if (!global) {
                // Operable positions are listed row by row: with 3 columns, drawn cell (1, 2) is
                // entry 5 and takes its label from there. A cell past the end of the list keeps
                // its drawn numbers.
                const std::size_t index = static_cast<std::size_t>(r) * columns + c;
                if (index < m_operablePositions.size()) {
                    lr = m_operablePositions[index].first;
                    lc = m_operablePositions[index].second;
                }
            }
            p.setPen(Qt::white);
            auto label = m_unitLabels.find({lr, lc});
            if (label == m_unitLabels.end())
                label = m_unitLabels
                            .emplace(std::make_pair(lr, lc),
                                     p.fontMetrics().elidedText(QString::asprintf("%d-%d", lr, lc), Qt::ElideRight, cw))
                            .first;
            p.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine, label->second);
            DrawUnitText(p, cell, r + rowOffset, c + columnOffset);
        }
    }
}

// The wall's ground, the cell borders and the badge's text strip all take this colour, so desktop
// mode looks alike in the three.
QColor CTVKWall::DesktopModeColour()
{
    // The skin's colour; a theme without it gets the shipped theme's.
    static const wchar_t *const key = L"clr_plexa_wall_deskTopMode";
    return ui::GlobalManager::HasTextColor(key) ? FromColorRef(ui::GlobalManager::GetTextColorRef(key))
                                                : QColor(0x1F, 0x3A, 0x5C);
}

CTVKWall::GridPaint CTVKWall::ReadGridPaint(QPainter &p)
{
    // Read on every paint: the option page may change them at any time.
    const CWallViewOptManager &o = Options();
    GridPaint g;
    g.borders = o.GetBool(L"WallBool_UnitBoarder");
    g.border = m_desktopMode ? DesktopModeColour()
                             : FromColorRef(static_cast<std::uint32_t>(o.GetInt(L"WallColor_UnitBorder")));
    g.unit1 = FromColorRef(static_cast<std::uint32_t>(o.GetInt(L"WallColor_Unit1")));
    g.unit2 = FromColorRef(static_cast<std::uint32_t>(o.GetInt(L"WallColor_Unit2")));
    // Kept in the member as well as in the returned set, so each call refreshes both from the
    // option.
    m_clrMasked = static_cast<std::uint32_t>(o.GetInt(L"WallColor_UnctrlArea"));
    g.masked = FromColorRef(m_clrMasked);
    if (const QFont *f = ui::GlobalManager::GetDefaultFont())
        p.setFont(*f);
    return g;
}

// The cell is a copy, so widening it leaves the caller's rectangle alone. A cell starting at x 100
// is framed from 99, the last pixel column of its left neighbour; the first row and column have no
// neighbour to overlap.
void CTVKWall::FrameSharedEdges(QPainter &p, QRect cell, int row, int column, const QColor &colour)
{
    // Neighbours share one border line.
    if (column > 0)
        cell.setLeft(cell.left() - 1);
    if (row > 0)
        cell.setTop(cell.top() - 1);
    FillFrame(p, cell, colour);
}

void CTVKWall::DrawUnitText(QPainter &p, const QRect &cell, int row, int column) const
{
    // Row 2, column 3 looks up key 203, so keys stay distinct only while columns are below 100.
    // The key leads to a unit id and the id to its text; a miss at either step draws nothing. The
    // text uses the pen the caller has set.
    const auto id = m_unitIdByPosition.find(row * 100 + column);
    if (id == m_unitIdByPosition.end())
        return;
    const auto text = m_unitTexts.find(id->second);
    if (text != m_unitTexts.end())
        p.drawText(cell.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop, text->second);
}

// Painting, partial repaints and the overlay's placement all take their rectangles from here, so
// they agree. True means the badge lies inside the grid, where windows can cover it.
bool CTVKWall::WndCountBadgeRects(QRect &icon, QRect &text, Qt::Alignment &align)
{
    const QPoint o = GetGridOrigin(0);
    const QRect grid = m_wallRect.translated(o);
    // Computed as one past the last pixel, because QRect's own right() and bottom() are one less.
    const int right = grid.left() + grid.width(), bottom = grid.top() + grid.height();
    // On a canvas 600 high, a grid ending at 584 leaves just the 16 pixels needed; one ending at
    // 585 does not.
    if (o.y() >= 2 && bottom + 16 <= height()) {
        // Below the grid's bottom-right corner, the text left of its icon.
        icon = QRect(right - 16, bottom, 16, 16);
        text = QRect(icon.left() - 99, icon.top(), 98, 16);
        align = Qt::AlignRight | Qt::AlignBottom;
        return false;
    }
    // Icon, gap and text are allotted 117 pixels: a canvas 1000 wide takes this place while the
    // grid ends at 883 or less.
    if (right + 18 + 99 <= width()) {
        // Beside the grid's bottom-right corner, the text right of its icon.
        icon = QRect(right, bottom - 16, 16, 16);
        text = QRect(icon.right() + 2, icon.top(), 99, 16);
        align = Qt::AlignLeft | Qt::AlignBottom;
        return false;
    }
    {
        // No room outside the grid (it fills the canvas, or nearly): inside
        // its bottom-right corner, the text left of its icon. Beside the grid
        // the icon stood at the canvas's right edge and its text beyond it.
        icon = QRect(right - 16, bottom - 16, 16, 16);
        text = QRect(icon.left() - 99, icon.top(), 98, 16);
        align = Qt::AlignRight | Qt::AlignBottom;
    }
    return true;
}

void CTVKWall::UpdateWndCountBadge()
{
    QRect icon, text;
    Qt::Alignment align;
    WndCountBadgeRects(icon, text, align);
    // The canvas paint this requests also runs PlaceBadgeOverlay, so the overlay appears with the
    // first window and goes with the last.
    update(icon.united(text));
    if (m_badgeOverlay && m_badgeOverlay->isVisible())
        m_badgeOverlay->update();
}

void CTVKWall::PlaceBadgeOverlay()
{
    QRect icon, text;
    Qt::Alignment align;
    const bool inside = WndCountBadgeRects(icon, text, align);
    // Outside the grid, or with no windows, the canvas's own drawing of the badge is enough.
    if (!inside || m_windows.empty()) {
        if (m_badgeOverlay)
            m_badgeOverlay->hide();
        return;
    }
    if (!m_badgeOverlay)
        m_badgeOverlay = new BadgeOverlay(this, [this](QPainter &p) { DrawWndCountBadge(p); });
    const QRect area = icon.united(text);
    if (m_badgeOverlay->geometry() != area)
        m_badgeOverlay->setGeometry(area);
    // Above every window, the newest and a raised one too; raised only when
    // something went over it.
    const QObjectList &kids = children();
    // Qt keeps child widgets in stacking order, topmost last, so the first visible one found from
    // the end decides. Hidden ones, such as the batch veil between uses, don't count. raise()
    // reorders this same list, so the loop must end right after it.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
        if (auto *w = qobject_cast<QWidget *>(*it); w && w->isVisible() && w != m_badgeOverlay) {
            if (kids.indexOf(w) > kids.indexOf(m_badgeOverlay))
                m_badgeOverlay->raise();
            break;
        }
    m_badgeOverlay->show();
}

void CTVKWall::DrawWndCountBadge(QPainter &p)
{
    const int total = static_cast<int>(m_windows.size());
    int previewed = 0, desktop = 0;
    for (CTVKWnd *w : m_windows) {
        // Preview windows count only while mode preview is on; otherwise the third number stays 0.
        if (m_modePreviewOn && w->Record().ModePreviewWinType)
            ++previewed;
        if (w->Record().WallDesktopmode == 1 || w->Record().WallDesktopmode == 2)
            ++desktop;
    }
    g_lastBadgeTotal = total;
    QRect icon, text;
    Qt::Alignment align;
    WndCountBadgeRects(icon, text, align);
    if (!m_desktopStateBitmap.isNull())
        p.drawImage(icon, m_desktopStateBitmap, QRect(0, 0, 16, 16));
    // Mode preview takes precedence over desktop mode. The strip is filled even when no text
    // follows, and in the overlay it hides the window beneath.
    p.fillRect(text, m_modePreviewOn ? FromColorRef(0x6F3CCE)
                     : m_desktopMode  ? DesktopModeColour()
                                      : FromColorRef(m_clrBackground));
    // A user who is not an administrator sees numbers only when some window is previewed. Ten
    // windows, 2 of them desktop and 3 others previewed, read 2/5/3.
    if (m_isAdmin || previewed > 0) {
        m_badgeText = QString::asprintf("%d/%d/%d", desktop, total - previewed - desktop, previewed);
        // Set here too, since the overlay passes a fresh painter that never went through
        // ReadGridPaint.
        if (const QFont *f = ui::GlobalManager::GetDefaultFont())
            p.setFont(*f);
        p.setPen(Qt::white);
        p.drawText(text, align | Qt::TextSingleLine, p.fontMetrics().elidedText(m_badgeText, Qt::ElideRight, text.width()));
    }
}

} // namespace wallview
