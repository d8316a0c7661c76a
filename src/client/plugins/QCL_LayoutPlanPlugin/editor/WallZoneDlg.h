// The close-window area dialog "定义关窗区域" of one wall of a mode: the wall's
// units as a grid (the cells the user may use in the checkerboard colours,
// the others dark), areas drawn with the mouse over whole cells (a black
// border, or a grey one with Ctrl or Shift held), each filled with the first
// palette colour no touching area has, and an area typed as four
// coordinates.
//
// The drawn areas start with the mode's areas of the wall (each coloured as
// if drawn); the four edits start empty. OK with all four empty keeps the
// drawn areas; with all four filled and valid (digits, the end after the
// start, inside the wall) it adds that area (grey kind); otherwise it shows
// "请输入有效数据！" and stays open. Cancel changes nothing. The palette comes
// from the master's system option "AreaColor" (asked on the dialog's
// request worker), else the five built-in colours. GUI thread only.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QRect>
#include <QRgb>

#include <array>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;

namespace pluginkit {
class RequestWorker;
}

namespace modeplugin {

struct ZoneArea {
    TVK_RECT rect;  // wall pixels
    bool black = true; // the black border (windows crossing it close), else grey
    QRgb colour = 0;
};

// The palette of "AreaColor": the distinct "RGB(r,g,b)" values of the first
// "color" element's items under the document's first element, in ascending
// text order; empty for a text that does not read.
std::vector<QRgb> ParseAreaPalette(const std::wstring &xml);
// Adds an area drawn over cells [firstColumn, endColumn) x [firstRow, endRow)
// of units unitWidth x unitHeight: areas it overlaps go; a user other than
// the administrator needs every cell allowed; the colour is the first of the
// palette no touching area has. False when nothing was added.
bool AddDrawnArea(std::vector<ZoneArea> &areas, int firstColumn, int firstRow, int endColumn, int endRow, bool black,
                  const BASE_WALL_RESOURCE &wall, const std::vector<QRgb> &palette, bool admin,
                  const std::list<unsigned long> &allowed);
// The areas OK stores: the drawn ones, plus the typed one when all four
// texts are filled; none when some but not all are filled or the typed
// area is not valid on the wall.
std::optional<std::list<MODE_CLEAR_AREA>> ZoneResult(const std::vector<ZoneArea> &drawn,
                                                     const std::array<std::wstring, 4> &typed,
                                                     const BASE_WALL_RESOURCE &wall);

class CDlgWallZone : public CSUIDialog {
    Q_OBJECT
public:
    // areas: the mode's areas of the wall, replaced on OK.
    CDlgWallZone(std::shared_ptr<WALL_RESOURCE> wall, std::list<MODE_CLEAR_AREA> &areas, QWidget *parent);
    ~CDlgWallZone() override;

    const std::vector<QRgb> &Palette() const { return m_palette; }
    const std::vector<ZoneArea> &DrawnAreas() const { return m_drawn; }
    const std::list<unsigned long> &AllowedCells() const { return m_allowed; }
    QLineEdit *Edit(int index) const { return m_edits[index]; }
    QWidget *Grid() const { return m_grid; }
    // The grid's drawing: where the wall is drawn in the grid widget, cell size.
    QRect GridRect() const;
    int CellWidth() const;
    int CellHeight() const;
    bool Busy() const;
    // An area drawn from one point to another (grid widget coordinates).
    bool DrawArea(QPoint from, QPoint to, bool black);
    void Reset();
    void OnOK();
    // A refusal's message (a message box by default).
    std::function<void(const std::wstring &text)> showMessage;

protected:
    bool OnInitDialog() override;

private:
    friend class CZoneGrid;
    void Paint(QPainter &p);
    void SetPalette(std::vector<QRgb> palette);

    std::shared_ptr<WALL_RESOURCE> m_wall;
    std::list<MODE_CLEAR_AREA> &m_areas;
    std::vector<QRgb> m_palette;
    std::list<unsigned long> m_allowed;
    std::uint64_t m_allowedUnread = 0; // not 0: his wall right could not be read (its status)
    std::vector<ZoneArea> m_drawn;
    std::array<QLineEdit *, 4> m_edits{};
    QWidget *m_grid = nullptr;
    bool m_admin = false;
    bool m_initDone = false;
    std::unique_ptr<pluginkit::RequestWorker> m_worker;
};

} // namespace modeplugin
