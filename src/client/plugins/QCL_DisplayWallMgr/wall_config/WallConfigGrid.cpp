// The wall configuration dialog's grid: its layout and painting, the rubber
// bands of the mouse and the placing of units, sending boxes and processors
// on the cells.
#include "WallConfigDlg_p.h"

#include "core/WallMgrModule.h"
#include "device_dialogs/ProConfigDlg.h"
#include "core/WallResourceMgr.h"
#include "seats/SeatBindPage.h"

#include <QCL_MDeviceLayout/MDeviceLayoutWnd.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PlexaExplorerHelper/TextHelpers.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_SoftwareUI/DialogUnits.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/CtrlString.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QFontMetrics>
#include <QListWidget>
#include <QStyle>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QRubberBand>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cwctype>

namespace wallmgr {

using namespace wallcfg;

// ---- Grid layout and painting --------------------------------------------------------------------

void CWallConfigDlg::LayoutGrid()
{
    // The placeholder, area and the grid bounds are all in canvas coordinates, while the side
    // panels are placed in those of m_virtualWall. The two meet only through the panels' widths
    // and heights, which are the same in both, so the positions must not be mixed.
    const QRect placeholder = m_placeholder->geometry();
    QRect area = CWallGrid::DrawingArea(placeholder);
    if (m_panels.empty())
        CreatePanels();
    // The placeholder in the coordinates of 4017.
    const QRect r(m_virtualWall->mapFrom(m_canvas, placeholder.topLeft()), placeholder.size());
    const int w = r.width(), h = r.height();
    // Indexed by side: 1 left, 2 right, 3 top, 4 bottom; 0 is a filler. For a placeholder of 800 x
    // 600 the left and right panels are 100 wide and 600 high, and the top and bottom ones fill
    // the 600 between them, 100 high. QRect's right() and bottom() are the last pixel inside,
    // hence the + 1.
    const QRect rects[5] = {{}, QRect(r.left(), r.top(), w / 8, h), QRect(r.right() + 1 - w / 8, r.top(), w / 8, h),
                            QRect(r.left() + w / 8, r.top(), w - 2 * (w / 8), h / 6),
                            QRect(r.left() + w / 8, r.bottom() + 1 - h / 6, w - 2 * (w / 8), h / 6)};
    for (auto &[side, panel] : m_panels) {
        panel->setGeometry(rects[side]);
        panel->update();
        // A panel with nothing bound still gets its geometry but takes no room, so the grid keeps
        // the strip on that side.
        if (!panel->CheckMDeviceLayoutWndBindRes())
            continue;
        switch (side) {
        case 1: area.setLeft(area.left() + panel->width()); break;
        case 2: area.setRight(area.right() - panel->width()); break;
        case 3: area.setTop(area.top() + panel->height()); break;
        case 4: area.setBottom(area.bottom() - panel->height()); break;
        }
    }
    // Stored before Layout, and also while the wall has no rows or columns yet; FinishPlacement
    // lays the grid out again without setting the bounds.
    m_grid.bounds = area;
    if (m_rows > 0 && m_columns > 0)
        m_grid.Layout(m_rows, m_columns);
    Repaint();
}

// Finds what the wall binds to one cell and words it for painting. The first entry found on the
// cell decides; an empty text means nothing to show. If selected is given, it is cleared first, so
// it is false on every path that finds nothing, and set to whether the bound device belongs to the
// selection in the list.
std::wstring CWallConfigDlg::CellText(int column, int row, bool *selected)
{
    if (selected)
        *selected = false;
    const auto at = [&](const TVK_POINT &p) { return p.x == std::uint32_t(column) && p.y == std::uint32_t(row); };
    ReadChecks();
    if (m_kind == CfgKind::Processor) {
        // Main and backup processors may cover the same cells, so text is given only when exactly
        // one of the two boxes is ticked. From here on m_main alone tells the group: true picks
        // the main entries, false the backup ones.
        if (m_main == m_backup)
            return {};
        const std::vector<int> rows = SelectedRows();
        const ProEntry *first = rows.empty() ? nullptr : ProRow(rows.front());
        std::vector<std::pair<const WALL_PROCESSOR *, std::shared_ptr<TVK_RESOURCE>>> order, barvo;
        for (const WALL_PROCESSOR &p : m_wall->pro) {
            if (p.master != m_main)
                continue;
            std::shared_ptr<TVK_RESOURCE> record;
            if (auto it = m_allProcessors.find(p.oid); it != m_allProcessors.end())
                record = it->second;
            auto *proc = dynamic_cast<BASE_PROCESSOR_RESOURCE *>(record.get());
            if (!proc)
                continue;
            // The order settles which processor is shown where several cover a cell. Models equal
            // to that of the first selected row go to the front, each before the last, and the
            // others follow in wall order. With a selected model M and a wall of A (M), B (N), C
            // (M), the look-up runs C, A, B. Entries of MORAVIK_BARVO_MODEL are kept apart and
            // added below.
            if (ContainsNoCase(proc->model, MORAVIK_BARVO_MODEL))
                barvo.emplace_back(&p, record);
            else if (first && SameNoCase(first->config.model, proc->model))
                order.insert(order.begin(), {&p, record});
            else
                order.emplace_back(&p, record);
        }
        // The kept-apart entries come first only when the first selected row is of that model;
        // otherwise they are shown just where no other processor has an output on the cell.
        if (first && ContainsNoCase(first->config.model, MORAVIK_BARVO_MODEL))
            order.insert(order.begin(), barvo.begin(), barvo.end());
        else
            order.insert(order.end(), barvo.begin(), barvo.end());
        for (const auto &[entry, record] : order)
            for (const DISPLAY_OUTPUT &d : entry->display)
                if (at(d.cube)) {
                    if (selected)
                        *selected = IsSelected(entry->oid, entry->strsysid);
                    // The static_cast rests on the dynamic_cast above: only records that passed it
                    // were put into order.
                    return ProcessorBindingText(static_cast<const BASE_PROCESSOR_RESOURCE &>(*record), d.ip, d.slot,
                                                d.channel);
                }
        return {};
    }
    if (m_kind == CfgKind::SendBox) {
        for (const WALL_CELL_ENTRY &e : m_wall->sendbox)
            if (at(e.index)) {
                // PlaceSendBox stores one entry per cell, with the cell appended to the unit's id,
                // while m_sendBoxes is searched by the unit alone. Cutting at the last underscore
                // turns "box_3x2" back into "box".
                const std::size_t us = e.oid.rfind(L'_');
                const std::wstring unit = us == std::wstring::npos ? e.oid : e.oid.substr(0, us);
                auto it = m_sendBoxes.find(unit);
                const auto *box = it == m_sendBoxes.end() ? nullptr : dynamic_cast<BASE_CUBE_RESOURCE *>(it->second.get());
                if (!box)
                    return {};
                if (selected)
                    *selected = IsSelected(unit, L"");
                return SendBoxText(*box);
            }
        return {};
    }
    for (const WALL_CELL_ENTRY &e : m_wall->lsp)
        if (at(e.index)) {
            auto it = m_cubes.find(e.oid);
            const auto *unit = it == m_cubes.end() ? nullptr : dynamic_cast<BASE_CUBE_RESOURCE *>(it->second.get());
            if (!unit)
                return {};
            if (selected)
                *selected = IsSelected(e.oid, L"");
            // The numbers are the unit's position within its own configuration, row first, not the
            // cell of the wall: a unit with index x 2 and y 1 reads "(01-02)" wherever it is
            // placed.
            return fmt::format(L"{}({:02}-{:02})", unit->dispModel.empty() ? unit->model : unit->dispModel,
                               unit->index.y, unit->index.x);
        }
    return {};
}

// Paints the two backgrounds first, so they are drawn even when there is no grid, and then each
// cell with its text and selection mark. Cubes and LED units are looked up in a map built once per
// paint; sending boxes and processors go through CellText cell by cell.
void CWallConfigDlg::PaintCanvas(QPainter &painter)
{
    painter.fillRect(m_frameWalls->geometry(), Qt::black);
    painter.fillRect(m_frameGrid->geometry(), QColor(33, 33, 33));
    if (m_grid.rows <= 0 || m_grid.columns <= 0 || m_grid.cellWidth <= 0)
        return;
    painter.setFont(m_grid.font);
    ReadChecks();
    // With both or neither of the boxes ticked the processor view draws no cells at all, not even
    // empty ones.
    const bool processorHidden = m_kind == CfgKind::Processor && m_main == m_backup;
    if (processorHidden)
        return;
    // One pass over the wall's bindings, so a cell's look-up never walks them all.
    std::map<std::pair<int, int>, std::pair<std::wstring, bool>> cells;
    const std::vector<int> rows = SelectedRows();
    if (m_kind == CfgKind::Cube || m_kind == CfgKind::Led) {
        // Holds pointers to the id sets of the selected rows rather than copies. They serve only
        // within this paint and must not outlive the rows.
        std::set<const std::set<std::wstring> *> selectedSets;
        for (int r : rows)
            if (const CubeEntry *e = CubeRow(r))
                selectedSets.insert(&e->ids);
        for (const WALL_CELL_ENTRY &e : m_wall->lsp) {
            const auto key = std::pair{int(e.index.y), int(e.index.x)};
            // The key is row, then column, as in the drawing loop below. The first entry with a
            // known unit keeps the cell; one whose unit is not in m_cubes is passed over and
            // leaves the cell to a later entry.
            if (cells.count(key))
                continue;
            auto it = m_cubes.find(e.oid);
            const auto *unit = it == m_cubes.end() ? nullptr : dynamic_cast<BASE_CUBE_RESOURCE *>(it->second.get());
            if (!unit)
                continue;
            bool sel = false;
            for (const auto *ids : selectedSets)
                if (ids->count(e.oid)) {
                    sel = true;
                    break;
                }
            cells[key] = {fmt::format(L"{}({:02}-{:02})", unit->dispModel.empty() ? unit->model : unit->dispModel,
                                      unit->index.y, unit->index.x),
                          sel};
        }
    }
    const bool indexed = m_kind == CfgKind::Cube || m_kind == CfgKind::Led;
    for (int r = 0; r < m_grid.rows; ++r)
        for (int c = 0; c < m_grid.columns; ++c) {
            std::wstring text;
            bool sel = false;
            if (indexed) {
                if (auto it = cells.find({r, c}); it != cells.end()) {
                    text = it->second.first;
                    sel = it->second.second;
                }
            } else {
                text = CellText(c, r, &sel);
            }
            DrawGridCell(painter, m_grid.CellRect(c, r), c, r, text, sel);
        }
}

// ---- Mouse: rubber bands and placing -------------------------------------------------------------

void CWallConfigDlg::CanvasMousePress(QMouseEvent *event)
{
    // The right button draws a band that clears sending boxes, so it works only in that view and
    // needs no selected row. The left button draws one that places the selection. Both start only
    // inside the cells and only in edit states 0 and 1.
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        if (m_kind == CfgKind::SendBox && (m_editState == 0 || m_editState == 1) && m_grid.area.contains(p)) {
            m_rightBand = true;
            m_bandOrigin = p;
            m_band = new QRubberBand(QRubberBand::Rectangle, m_canvas);
            m_band->setGeometry(QRect(p, QSize()));
            m_band->show();
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    ReadChecks();
    // Processors need at least one of the main and backup boxes ticked, as these decide which
    // group is filled. Both together are allowed here.
    if ((m_kind == CfgKind::Processor && !m_main && !m_backup) || (m_editState != 0 && m_editState != 1))
        return;
    if (!m_grid.area.contains(p) || SelectedRows().empty())
        return;
    // Remembered until the release, which must come from the same button and then either clears or
    // places.
    m_rightBand = false;
    m_bandOrigin = p;
    m_band = new QRubberBand(QRubberBand::Rectangle, m_canvas);
    m_band->setGeometry(QRect(p, QSize()));
    m_band->show();
}

// Stretches the band from the press point to the mouse. The press point lies inside the cells, so
// clamping the other corner keeps the whole band on them; normalized() is needed when the mouse
// goes left of or above the origin, which would give a negative size.
void CWallConfigDlg::CanvasMouseMove(QMouseEvent *event)
{
    if (!m_band)
        return;
    // Clamped to the cells.
    QPoint p = event->position().toPoint();
    p.setX(std::clamp(p.x(), m_grid.area.left(), m_grid.area.right()));
    p.setY(std::clamp(p.y(), m_grid.area.top(), m_grid.area.bottom()));
    m_band->setGeometry(QRect(m_bandOrigin, p).normalized());
}

// Ends the band and acts on the cells it covers. The release of the other button is ignored, so
// the drag goes on. The point is clamped again, because Qt also delivers a release outside the
// widget while the button that was pressed there is held.
void CWallConfigDlg::CanvasMouseRelease(QMouseEvent *event)
{
    if (!m_band)
        return;
    const bool right = m_rightBand;
    if ((right && event->button() != Qt::RightButton) || (!right && event->button() != Qt::LeftButton))
        return;
    QPoint p = event->position().toPoint();
    p.setX(std::clamp(p.x(), m_grid.area.left(), m_grid.area.right()));
    p.setY(std::clamp(p.y(), m_grid.area.top(), m_grid.area.bottom()));
    // The band and its state are cleared before anything can return or ask: HitTest may find no
    // cells, and the placing may open a question, during which no band should be left on the
    // canvas.
    delete m_band;
    m_band = nullptr;
    m_rightBand = false;
    WALL_CUBE_INDEX first, last;
    if (!m_grid.HitTest(m_bandOrigin, p, first, last))
        return;
    // Clearing works on the inclusive range first to last and asks nothing. The indexes are
    // unsigned in the records and are compared as int.
    if (right) {
        m_wall->sendbox.remove_if([&](const WALL_CELL_ENTRY &e) {
            return int(e.index.x) >= first.x && int(e.index.x) <= last.x && int(e.index.y) >= first.y &&
                   int(e.index.y) <= last.y;
        });
        Repaint();
        return;
    }
    PlaceSelection(first, last);
}

// Sends the selection to the placing method of the current kind. Processors are placed together,
// all selected rows at once; for the other kinds only the first selected row counts. The repaint
// follows in either case, also when the user cancelled.
void CWallConfigDlg::PlaceSelection(const WALL_CUBE_INDEX &first, const WALL_CUBE_INDEX &last)
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    // With Shift the wall takes over the rows, columns and unit size of the placed configuration,
    // see FinishPlacement. shiftDown, when set, answers in place of the keyboard. Processors
    // ignore it.
    const bool adopt = shiftDown ? shiftDown() : (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
    if (m_kind == CfgKind::Processor) {
        std::vector<const ProEntry *> entries;
        for (int r : rows)
            if (const ProEntry *e = ProRow(r))
                entries.push_back(e);
        PlaceProcessors(entries, first, last);
    } else if (const CubeEntry *e = CubeRow(rows.front())) {
        if (m_kind == CfgKind::SendBox)
            PlaceSendBox(*e, first, last, adopt);
        else
            PlaceCubes(*e, first, last, IsLedRecord(e->config), adopt);
    }
    Repaint();
}

// Gives the wall the unit size of the placed configuration, both in the dialog and in the record,
// which must stay equal. The message only informs; the user can no longer cancel here. LED
// configurations leave the wall's unit size alone, and with adopt FinishPlacement takes it over
// instead.
void CWallConfigDlg::TakeUnitSize(const CUBE_CONFIG &cfg, bool led, bool adopt)
{
    if (led || adopt)
        return;
    if (m_unitWidth != cfg.unitWidth || m_unitHeight != cfg.unitHeight)
        Ask(ui::FormatLangText(T(L"IDS_STR_CHANGESETTINGS"), {(long long)m_unitWidth, (long long)m_unitHeight,
                                                               (long long)cfg.unitWidth, (long long)cfg.unitHeight}),
            ui::MB_OK);
    m_unitWidth = cfg.unitWidth;
    m_unitHeight = cfg.unitHeight;
    m_wall->unitwidth = std::uint32_t(cfg.unitWidth);
    m_wall->unitheight = std::uint32_t(cfg.unitHeight);
}

// Called last by both placing methods, after the cells are filled. It limits the wall's resolution
// and, with adopt, makes the wall as large as the configuration.
void CWallConfigDlg::FinishPlacement(const CUBE_CONFIG &cfg, bool adopt)
{
    const std::uint32_t width = std::uint32_t(m_unitWidth * cfg.columns), height = std::uint32_t(cfg.rows * m_unitHeight);
    // A size of 0 counts as not set and is filled in; any other is only lowered. With a unit width
    // of 1920 and 4 columns the limit is 7680: a stored 9600 becomes 7680, a stored 3840 stays.
    if (m_wall->wallwidth == 0 || m_wall->wallwidth > width)
        m_wall->wallwidth = width;
    if (m_wall->wallheight == 0 || m_wall->wallheight > height)
        m_wall->wallheight = height;
    if (!adopt)
        return;
    const bool changed = m_rows != cfg.rows || m_columns != cfg.columns;
    m_rows = cfg.rows;
    m_columns = cfg.columns;
    m_unitWidth = cfg.unitWidth;
    m_unitHeight = cfg.unitHeight;
    // setText emits textChanged when the text differs; the flag marks the change as made by the
    // dialog itself rather than typed.
    m_syncingEdits = true;
    m_rowsEdit->setText(QString::number(m_rows));
    m_colsEdit->setText(QString::number(m_columns));
    m_syncingEdits = false;
    // Trimming and layout use the new m_rows and m_columns, so they come after these are set. With
    // an unchanged size both are skipped.
    if (changed) {
        TrimWall(*m_wall, std::uint32_t(m_rows), std::uint32_t(m_columns));
        m_grid.Layout(m_rows, m_columns);
    }
}

// Puts the units of one configuration on the cells c0 to c1, both included, with the unit at index
// 0, 0 on c0. A smaller range takes only the leading part of the configuration. Both questions
// come before the first change they concern, so Cancel leaves the wall as it was.
void CWallConfigDlg::PlaceCubes(const CubeEntry &entry, WALL_CUBE_INDEX c0, WALL_CUBE_INDEX c1, bool led, bool adopt)
{
    int R = c1.y - c0.y + 1, C = c1.x - c0.x + 1;
    const CUBE_CONFIG &cfg = entry.config;
    if (cfg.rows < R || cfg.columns < C) {
        const std::wstring text =
            ui::FormatLangText(T(L"IDS_ERROR_ROWCOLOVERSIZE"), {(long long)R, (long long)C, (long long)cfg.rows,
                                                                (long long)cfg.columns});
        if (Ask(text, ui::MB_OKCANCEL | ui::MB_ICONQUESTION) != ui::IDOK)
            return;
        // Each direction is cut on its own and c0 stays put. For a configuration of 2 x 2 and a
        // band of 3 rows and 4 columns from cell 1, 1, R and C become 2 and c1 becomes 2, 2.
        R = std::min(R, cfg.rows);
        C = std::min(C, cfg.columns);
        c1.x = c0.x + C - 1;
        c1.y = c0.y + R - 1;
    }
    const auto inside = [&](const TVK_POINT &p) {
        return int(p.x) >= c0.x && int(p.x) <= c1.x && int(p.y) >= c0.y && int(p.y) <= c1.y;
    };
    // Tested after the cut, so only cells that will really be used raise the question and are
    // emptied.
    if (std::any_of(m_wall->lsp.begin(), m_wall->lsp.end(), [&](const WALL_CELL_ENTRY &e) { return inside(e.index); })) {
        if (Ask(T(L"IDS_ERROR_CHANGESETTINGS"), ui::MB_OKCANCEL | ui::MB_ICONQUESTION) != ui::IDOK)
            return;
        m_wall->lsp.remove_if([&](const WALL_CELL_ENTRY &e) { return inside(e.index); });
    }
    TakeUnitSize(cfg, led, adopt);
    // A unit exists once, so the whole configuration is first taken off wherever it was on the
    // wall. Placing it again therefore moves it, and units outside the new range are left
    // unplaced.
    m_wall->lsp.remove_if([&](const WALL_CELL_ENTRY &e) { return entry.ids.count(e.oid) > 0; });
    for (int i = 0; i < C; ++i)
        for (int j = 0; j < R; ++j)
            for (const std::wstring &id : entry.ids) {
                auto it = m_cubes.find(id);
                const auto *unit = it == m_cubes.end() ? nullptr : dynamic_cast<BASE_CUBE_RESOURCE *>(it->second.get());
                // The ids carry no order that could be used, so the unit is found by its own
                // index. The first match ends the search; a position without a unit leaves its
                // cell empty.
                if (unit && unit->index.x == std::uint32_t(i) && unit->index.y == std::uint32_t(j)) {
                    WALL_CELL_ENTRY cell;
                    cell.oid = id;
                    cell.index = {std::uint32_t(c0.x + i), std::uint32_t(c0.y + j)};
                    m_wall->lsp.push_back(cell);
                    break;
                }
            }
    FinishPlacement(cfg, adopt);
}

// Repeats one sending box over all cells of the range. Unlike PlaceCubes it does not compare the
// range with the configuration's rows and columns, since no unit has to exist for each cell.
void CWallConfigDlg::PlaceSendBox(const CubeEntry &entry, WALL_CUBE_INDEX c0, WALL_CUBE_INDEX c1, bool adopt)
{
    const int R = c1.y - c0.y + 1, C = c1.x - c0.x + 1;
    const CUBE_CONFIG &cfg = entry.config;
    const auto inside = [&](const TVK_POINT &p) {
        return int(p.x) >= c0.x && int(p.x) <= c1.x && int(p.y) >= c0.y && int(p.y) <= c1.y;
    };
    if (std::any_of(m_wall->sendbox.begin(), m_wall->sendbox.end(),
                    [&](const WALL_CELL_ENTRY &e) { return inside(e.index); })) {
        if (Ask(T(L"IDS_ERROR_CHANGESETTINGS"), ui::MB_OKCANCEL | ui::MB_ICONQUESTION) != ui::IDOK)
            return;
        m_wall->sendbox.remove_if([&](const WALL_CELL_ENTRY &e) { return inside(e.index); });
    }
    const bool led = IsLedRecord(cfg);
    TakeUnitSize(cfg, led, adopt);
    m_wall->sendbox.remove_if([&](const WALL_CELL_ENTRY &e) { return entry.ids.count(e.oid) > 0; });
    std::wstring unit;
    for (const std::wstring &id : entry.ids)
        if (m_sendBoxes.count(id)) {
            unit = id;
            break;
        }
    if (unit.empty())
        return;
    for (int i = 0; i < C; ++i)
        for (int j = 0; j < R; ++j) {
            WALL_CELL_ENTRY cell;
            cell.index = {std::uint32_t(c0.x + i), std::uint32_t(c0.y + j)};
            // The cell's column and row become part of the id, so the entries of one box differ:
            // "box" placed on column 3, row 2 is stored as "box_3x2". CellText cuts this ending
            // off again.
            const std::wstring suffix = fmt::format(L"_{}x{}", cell.index.x, cell.index.y);
            const std::size_t us = unit.rfind(L'_'), x = unit.rfind(L'x');
            if (us != std::wstring::npos && x != std::wstring::npos && us < x)
                cell.oid = unit.substr(0, us) + suffix;
            else
                cell.oid = unit + suffix;
            m_wall->sendbox.push_back(cell);
        }
    FinishPlacement(cfg, adopt);
}

// Binds the outputs of the selected processors to the cells c0 to c1. The first row sets the unit
// size, the size check and the system id for all of them. Several processors keep their places
// relative to each other, counted from the smallest start cell. Outputs are bound only when
// exactly one of main and backup is ticked.
void CWallConfigDlg::PlaceProcessors(const std::vector<const ProEntry *> &rows, WALL_CUBE_INDEX c0, WALL_CUBE_INDEX c1)
{
    if (rows.empty())
        return;
    ReadChecks();
    const bool mainOnly = m_main && !m_backup, backupOnly = m_backup && !m_main;
    const PRO_CONFIG &firstCfg = rows.front()->config;
    const int zoom = std::max(m_zoom, 1);
    if (mainOnly || backupOnly) {
        // A backup output covers zoom x zoom cells, a main output one. A backup processor of 2 x 2
        // with zoom 2 can therefore fill 4 x 4 cells before the question comes up.
        const int pr = firstCfg.rows * (backupOnly ? zoom : 1), pc = firstCfg.columns * (backupOnly ? zoom : 1);
        const int sr = c1.y - c0.y + 1, sc = c1.x - c0.x + 1;
        if (pr < sr || pc < sc) {
            const std::wstring text = ui::FormatLangText(
                T(L"IDS_ERROR_ROWCOLOVERSIZE"), {(long long)sr, (long long)sc, (long long)pr, (long long)pc});
            if (Ask(text, ui::MB_OKCANCEL | ui::MB_ICONQUESTION) != ui::IDOK)
                return;
            c1.x = c0.x + std::min(sc, pc) - 1;
            c1.y = c0.y + std::min(sr, pr) - 1;
            // A configuration with no rows or columns cuts the range to nothing, which ends the
            // placing.
            if (c1.x < c0.x || c1.y < c0.y)
                return;
        }
    }
    // With both or neither ticked the main group is the one checked for overlap.
    const bool groupMain = m_main || !m_backup;
    // Overlapping entries of the same group.
    std::vector<WALL_PROCESSOR *> overlapping;
    for (WALL_PROCESSOR &p : m_wall->pro) {
        if (p.master != groupMain)
            continue;
        // Begin and end cells are both included, hence the + 1: an entry on columns 0 to 1 meets a
        // range starting at column 1 but not one starting at column 2.
        const bool intersects = int(p.beginindex.x) < c1.x + 1 && int(p.endindex.x) + 1 > c0.x &&
                                int(p.beginindex.y) < c1.y + 1 && int(p.endindex.y) + 1 > c0.y;
        if (intersects)
            overlapping.push_back(&p);
    }
    if (!overlapping.empty()) {
        std::set<std::wstring> conflicting;
        if (!IsTirVo(firstCfg.model.c_str())) {
            // Lists the models that may share cells with the one being placed. The placed model is
            // not added itself, so an overlapping entry of the same model is replaced unless
            // another rule lets it stay. Entries whose processor is not found are left alone.
            std::vector<std::wstring> compatible = {MORAVIK_ZYLOVIRTUAL_MODEL};
            const bool desktop = std::any_of(m_desktopModels.begin(), m_desktopModels.end(),
                                             [&](const std::wstring &m) { return SameNoCase(m, firstCfg.model); });
            if (desktop)
                compatible.insert(compatible.end(), {MORAVIK_BARVO_MODEL, MORAVIK_JALVO_MODEL});
            if (SameNoCase(firstCfg.model, MORAVIK_BARVO_MODEL) || SameNoCase(firstCfg.model, MORAVIK_JALVO_MODEL))
                compatible.insert(compatible.end(), m_desktopModels.begin(), m_desktopModels.end());
            for (WALL_PROCESSOR *p : overlapping) {
                const BASE_PROCESSOR_RESOURCE *proc = FindProcessor(p->oid);
                if (!proc)
                    continue;
                const bool stays =
                    IsTirVo(proc->model.c_str()) ||
                    std::any_of(compatible.begin(), compatible.end(),
                                [&](const std::wstring &m) { return ContainsNoCase(proc->model, m); });
                if (!stays)
                    conflicting.insert(p->oid);
            }
        }
        if (!conflicting.empty()) {
            if (Ask(T(L"IDS_ERROR_CHANGECURRENTSETTINGS"), ui::MB_OKCANCEL | ui::MB_ICONQUESTION) != ui::IDOK)
                return;
            // Removal goes by id, so it takes the processor's whole entry off the wall, not just
            // the overlapping cells.
            m_wall->pro.remove_if([&](const WALL_PROCESSOR &p) { return conflicting.count(p.oid) > 0; });
        }
    }
    if (m_unitWidth != firstCfg.unitWidth || m_unitHeight != firstCfg.unitHeight)
        Ask(ui::FormatLangText(T(L"IDS_STR_CHANGESETTINGS"), {(long long)m_unitWidth, (long long)m_unitHeight,
                                                               (long long)firstCfg.unitWidth,
                                                               (long long)firstCfg.unitHeight}),
            ui::MB_OK | ui::MB_ICONINFORMATION);
    m_unitWidth = firstCfg.unitWidth;
    m_unitHeight = firstCfg.unitHeight;
    m_wall->unitwidth = std::uint32_t(m_unitWidth);
    m_wall->unitheight = std::uint32_t(m_unitHeight);

    // Start cells per processor, and the smallest in row-then-column order.
    struct Found {
        BASE_PROCESSOR_RESOURCE *processor;
        WALL_CUBE_INDEX start;
    };
    std::vector<Found> found;
    WALL_CUBE_INDEX smallest{0x7FFFFFFF, 0x7FFFFFFF};
    const auto before = [](const WALL_CUBE_INDEX &a, const WALL_CUBE_INDEX &b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    };
    for (const ProEntry *row : rows) {
        if (row->ids.empty())
            continue;
        // The last id of the row's set stands for the whole row.
        BASE_PROCESSOR_RESOURCE *proc = FindProcessor(*row->ids.rbegin());
        if (!proc)
            continue;
        WALL_CUBE_INDEX start{int(proc->beginindex.x), int(proc->beginindex.y)};
        const bool multi = IsSupportMultiSys(proc->model.c_str());
        // A row may stand for another system of a processor with several; its start cell then
        // comes from that system's record instead of the processor's own.
        if (multi && !SameNoCase(proc->strsysid, row->config.sysId)) {
            auto sys = std::find_if(proc->lstdisplaydev.begin(), proc->lstdisplaydev.end(),
                                    [&](const DISPLAY_DEVICE &d) { return SameNoCase(d.strsysid, row->config.sysId); });
            if (sys == proc->lstdisplaydev.end()) {
                // A row whose system names none of the processor's systems places nothing.
                qWarning("wall configuration: system %ls names none of the systems of %ls",
                         row->config.sysId.c_str(), proc->oid.c_str());
                continue;
            }
            start = {int(sys->beginindex.x), int(sys->beginindex.y)};
        }
        found.push_back({proc, start});
        // Whole cells are compared, row before column: of the starts column 4, row 0 and column 0,
        // row 2, the first is the smaller.
        if (before(start, smallest))
            smallest = start;
    }
    if (found.empty())
        return;
    // Only smallest is scaled to zoomed cells. The start cells in found stay unscaled, because
    // bind compares them with the outputs' unscaled cells.
    if (backupOnly) {
        smallest.x *= zoom;
        smallest.y *= zoom;
    }
    // Rebuilds an entry's outputs for the range. The devices are first keyed by their offset from
    // smallest, then each cell of the range looks up its own offset; outputs falling outside are
    // dropped, and cells without one stay unbound.
    const auto bind = [&](WALL_PROCESSOR &entry, const std::list<DISPLAY_OUTPUT> &devices, const WALL_CUBE_INDEX &S) {
        if (!mainOnly && !backupOnly)
            return;
        std::map<std::pair<int, int>, const DISPLAY_OUTPUT *> keyed; // (column, row) offsets
        for (const DISPLAY_OUTPUT &d : devices) {
            const WALL_CUBE_INDEX at{int(d.cube.x), int(d.cube.y)};
            if (before(at, S))
                continue;
            if (mainOnly) {
                keyed.emplace(std::pair{at.x - smallest.x, at.y - smallest.y}, &d);
            } else {
                // Spreads one output over its block. With zoom 2 and smallest at 0, 0, the output
                // at column 1, row 0 gets columns 2 and 3 of rows 0 and 1. emplace keeps the first
                // output if two claim an offset.
                for (int i = 0; i < zoom; ++i)
                    for (int j = 0; j < zoom; ++j)
                        keyed.emplace(std::pair{i + zoom * at.x - smallest.x, j + zoom * at.y - smallest.y}, &d);
            }
        }
        // Begin and end become the first and last bound cell in row-then-column order. If nothing
        // is bound, begin keeps its highest value and end stays 0.
        entry.beginindex = {0xFFFFFFFFu, 0xFFFFFFFFu};
        entry.endindex = {0, 0};
        entry.display.clear();
        bool any = false;
        for (int dy = 0; dy <= c1.y - c0.y; ++dy)
            for (int dx = 0; dx <= c1.x - c0.x; ++dx) {
                auto it = keyed.find({dx, dy});
                if (it == keyed.end())
                    continue;
                DISPLAY_OUTPUT out;
                out.ip = it->second->ip;
                out.slot = it->second->slot;
                out.channel = it->second->channel;
                out.cube = {std::uint32_t(c0.x + dx), std::uint32_t(c0.y + dy)};
                if (!any)
                    entry.beginindex = out.cube;
                entry.endindex = out.cube;
                any = true;
                entry.display.push_back(out);
            }
    };
    for (const Found &f : found) {
        WALL_PROCESSOR *entry = nullptr;
        for (WALL_PROCESSOR &p : m_wall->pro)
            if (p.oid == f.processor->oid)
                entry = &p;
        if (!entry) {
            m_wall->pro.emplace_back();
            entry = &m_wall->pro.back();
            // setFields sets the group only when one box alone is ticked; for the other cases a
            // new entry starts as main.
            entry->master = true;
        }
        const bool multi = IsSupportMultiSys(f.processor->model.c_str());
        const auto setFields = [&](WALL_PROCESSOR &e) {
            e.oid = f.processor->oid;
            e.beginindex = {std::uint32_t(c0.x), std::uint32_t(c0.y)};
            e.endindex = {std::uint32_t(c1.x), std::uint32_t(c1.y)};
            e.strsysid = firstCfg.sysId;
            if (mainOnly)
                e.master = true;
            else if (backupOnly)
                e.master = false;
        };
        if (!(multi && f.processor->strsysid != firstCfg.sysId)) {
            setFields(*entry);
            bind(*entry, f.processor->display, f.start);
        }
        // A system record with the first row's id takes precedence: bind clears the entry's
        // outputs before filling them, so this call replaces what the processor's own list gave
        // above.
        auto sys = std::find_if(f.processor->lstdisplaydev.begin(), f.processor->lstdisplaydev.end(),
                                [&](const DISPLAY_DEVICE &d) { return d.strsysid == firstCfg.sysId; });
        if (sys != f.processor->lstdisplaydev.end()) {
            setFields(*entry);
            bind(*entry, sys->display, f.start);
        }
    }
}

} // namespace wallmgr
