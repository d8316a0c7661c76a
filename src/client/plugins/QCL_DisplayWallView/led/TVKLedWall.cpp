// The LED wall canvas.
#include "TVKLedWall.h"

#include "GridDialogs.h"
#include "LedIpConfigDlg.h"
#include "LedUsbSetOptionDlg.h"
#include "LedY6SetOptionDlg.h"

#include "../led_adjust/LedAdjustVocabulary.h"
#include "../led_adjust/LedConfigurationDlg.h"
#include "../led_adjust/LedWallAdjustDlg.h"
#include "../led_adjust/PowerParamDlg.h"
#include "../options/AwaitWorker.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PluginKit/RequestWorker.h>

#include "../canvas/CanvasPrompts.h"
#include "../options/OptionTexts.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <plexa_os/Ini.h>

#include <pugixml.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace wallview {

namespace {
// Lets an LED wall be split into a custom grid and opens the settings dialog that suits its units.
// The constructor reads the wall's grid from an ini file and the destructor writes it back; in
// between, ApplyCustomGrid changes it in memory and refits the canvas. A count of 0 means no
// custom value, and the wall's own count is then used. Window rectangles are turned into whole
// units and scaled by LedUnitSize. The dialogs are chosen by the type of the first unit.
int Even(int v) { return v - (v & 1); }

// Accepts 1 to 65535; a missing, negative or larger number becomes 0, which stands for no custom
// value.
int Count(const plexa::os::IniFile &ini, const std::string &section, const char *key)
{
    const long long v = ini.GetInt(section, key, 0);
    return v > 0 && v <= 0xFFFF ? static_cast<int>(v) : 0;
}
} // namespace

// ---- The custom-grid file -----------------------------------------------------------------------

void ReadLedCustomGrid(const std::filesystem::path &file, const std::wstring &wallId, int &rows, int &columns)
{
    // Cleared before the checks, so each early return leaves "no custom grid" rather than the
    // caller's old numbers.
    rows = columns = 0;
    plexa::os::IniFile ini;
    // With the error code, exists() reports a file system error as false instead of throwing,
    // which matters as the constructor calls this.
    std::error_code ec;
    if (wallId.empty() || !std::filesystem::exists(file, ec) || !ini.Load(file))
        return;
    const std::string section = pugi::as_utf8(wallId);
    rows = Count(ini, section, "RowNum");
    columns = Count(ini, section, "ColNum");
}

// Changes two keys in the wall's section and writes the whole file back. A count of 0 is written
// too, so a grid reset to default is also remembered.
bool SaveLedCustomGrid(const std::filesystem::path &file, const std::wstring &wallId, int rows, int columns)
{
    if (wallId.empty())
        return false;
    plexa::os::IniFile ini;
    // The file is loaded first to carry over the sections of other walls. If that fails, nothing
    // is written, since saving then would leave only this wall's section.
    if (!ini.Load(file))
        return false;
    const std::string section = pugi::as_utf8(wallId);
    // A wall id holding a line break could not be a section name.
    if (!ini.SetString(section, "RowNum", std::to_string(rows)) ||
        !ini.SetString(section, "ColNum", std::to_string(columns)))
        return false;
    std::string error;
    if (ini.Save(file, &error))
        return true;
    LogHelper::GetInstance()->Warn(L"SaveLedCustomGrid", __LINE__, L"{} not written: {}", file.wstring(),
                                   std::wstring(error.begin(), error.end()));
    return false;
}

// Each direction falls back by itself to the wall's own count, and a count of 0 gives size 0
// instead of a division by zero. Odd sizes are rounded down: a width of 1920 over 9 columns is
// 213, so 212, and a height of 1080 over 8 rows is 135, so 134.
void LedUnitSize(int wallWidth, int wallHeight, int rows, int columns, int customRows, int customColumns,
                 int &unitWidth, int &unitHeight)
{
    const int c = customColumns > 0 ? customColumns : columns, r = customRows > 0 ? customRows : rows;
    unitWidth = c > 0 ? Even(wallWidth / c) : 0;
    unitHeight = r > 0 ? Even(wallHeight / r) : 0;
}

// ---- The canvas ---------------------------------------------------------------------------------

CTVKLedWall::CTVKLedWall(std::shared_ptr<TVK_RESOURCE> wall, ICanvasHost *host, QWidget *parent)
    : CTVKWall(std::move(wall), host, parent)
{
    // The stored counts are handed over before the unit sizes are set, the same order as in
    // ApplyCustomGrid.
    SetLedLayout(true);
    int rows = 0, columns = 0;
    ReadLedCustomGrid(LedCustomSizeFile(), WallId(), rows, columns);
    SetCustomGridValues(rows, columns);
    SetUnitSizes();
}

CTVKLedWall::~CTVKLedWall()
{
    // A failed write keeps the file as it was: the grid is then lost, not the file.
    SaveLedCustomGrid(LedCustomSizeFile(), WallId(), m_customRows, m_customColumns);
}

void CTVKLedWall::AdjustDrawnGrid(int &rows, int &columns) const
{
    // Only a grid of both values replaces the wall's own in the drawing.
    if (m_customRows > 0 && m_customColumns > 0) {
        rows = m_customRows;
        columns = m_customColumns;
    }
}

// Widens a window's client rectangle to the units it touches and gives the result in wall
// coordinates. It fails without a wall or without a usable grid.
bool CTVKLedWall::GetWndWallRect(const QRect &client, TVK_RECT &out)
{
    // Holds the wall resource for the whole call, as `wall` is only a plain pointer.
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (!wall)
        return false;
    // Here each custom count applies alone, while AdjustDrawnGrid wants both. In partition mode
    // the partition's count takes the place of the wall's, but not of a custom one.
    int rows = m_customRows > 0 ? m_customRows : static_cast<int>(wall->row);
    int columns = m_customColumns > 0 ? m_customColumns : static_cast<int>(wall->column);
    if (PartitionMode()) {
        if (m_customRows <= 0)
            rows = Partition().rows;
        if (m_customColumns <= 0)
            columns = Partition().columns;
    }
    // Must come before cellAt: std::clamp needs an upper limit that is not below 0.
    if (rows <= 0 || columns <= 0)
        return false;
    // The units under the window's corners, kept inside the grid.
    auto cellAt = [&](QPoint p, int &r, int &c) {
        // Starts one past the grid, so if UnitAtPoint leaves a value as it is, the clamp turns it
        // into the last row or column.
        r = rows;
        c = columns;
        UnitAtPoint(p, r, c, true);
        r = std::clamp(r, 0, rows - 1);
        c = std::clamp(c, 0, columns - 1);
    };
    int top = 0, left = 0, bottom = 0, right = 0;
    cellAt(client.topLeft(), top, left);
    // Uses the last pixel inside the window, not the one after it. With units 100 pixels wide, a
    // window from 0 with width 200 ends at pixel 199 in column 1; pixel 200 would wrongly add
    // column 2.
    cellAt(QPoint(client.left() + client.width() - 1, client.top() + client.height() - 1), bottom, right);
    // The unit size of the wall's grid or the custom values, never the partition's.
    int uw = 0, uh = 0;
    LedUnitSize(static_cast<int>(wall->wallwidth), static_cast<int>(wall->wallheight), static_cast<int>(wall->row),
                static_cast<int>(wall->column), m_customRows, m_customColumns, uw, uh);
    // Cells are counted within the partition, so its first row and column are added to get wall
    // positions. For a unit width of 212, first column 2 and cells 1 to 2, x is 212 * 3 = 636 and
    // the width 212 * 2 = 424. The 64-bit type keeps large products from overflowing.
    const long long firstColumn = PartitionMode() ? Partition().firstColumn : 0;
    const long long firstRow = PartitionMode() ? Partition().firstRow : 0;
    const long long x = uw * (left + firstColumn), y = uh * (top + firstRow);
    const long long w = static_cast<long long>(uw) * (right - left + 1), h = static_cast<long long>(uh) * (bottom - top + 1);
    return StoreWallRect(x, y, w, h, out);
}

// The dialog is addressed by the unit at row 0, column 0; without wall details or such a unit
// nothing opens.
void CTVKLedWall::OpenPowerParams()
{
    std::shared_ptr<TVK_RESOURCE> hold;
    if (!GetWallDetail(hold))
        return;
    if (auto cube = FindCubeAt(0, 0)) {
        CPowerParamDlg dlg(cube->oid, WallId());
        dlg.exec();
    }
}

// Opens one of three dialogs by the first unit's type. The first unit must also be found among the
// local resources, otherwise nothing opens.
void CTVKLedWall::OpenUnitAdjust()
{
    std::shared_ptr<TVK_RESOURCE> hold;
    const std::wstring first = FirstUnitId();
    std::shared_ptr<TVK_RESOURCE> cube;
    if (!GetWallDetail(hold) || first.empty() || !FindLocalResourceByID(RT_CUBE, first, cube))
        return;
    if (IsLedUsbType(first.c_str())) {
        CDlgLedUSBSetOption dlg(WallId(), first, this);
        dlg.exec();
        return;
    }
    if (IsLedY6Type(first.c_str())) {
        // This dialog takes the full wall record, so a resource of another class opens nothing.
        // `hold` keeps the record alive while the dialog runs.
        if (const auto *wall = dynamic_cast<const WALL_RESOURCE *>(hold.get())) {
            CDlgLedY6SetOption dlg(WallId(), first, *wall, this);
            dlg.exec();
        }
        return;
    }
    CLEDWallAdjustDlg dlg(WallId(), first, ledadj::LedWallQueryKeys(first), ledadj::IsBrightnessOnlyUnit(first));
    dlg.exec();
}

void CTVKLedWall::OpenUnitConfig()
{
    std::shared_ptr<TVK_RESOURCE> hold;
    const std::wstring first = FirstUnitId();
    if (!GetWallDetail(hold) || first.empty())
        return;
    // These types share one address dialog, which is shown only if it could load its data. They
    // return here, so the stored record below is not read for them.
    if (IsLedZadW5strModel(first.c_str()) || IsLedUsbType(first.c_str()) || IsLedY6Type(first.c_str())) {
        CDlgLedIpConfig dlg(WallId(), this);
        if (dlg.Loaded())
            dlg.exec();
        return;
    }
    // The wall's stored record (none: an empty one), then the dialog when
    // the first unit is a known controller.
    const std::wstring key = ledadj::LedConfigId(WallId());
    // A worker for this one load, stopped before the dialog opens; it is given up to 3 seconds to
    // end.
    pluginkit::RequestWorker worker(this, L"LedConfigLoad");
    const auto items = options::AwaitOnWorker<std::list<USER_CUSTOM_DATA>>(worker, this, this, [key] {
        std::list<USER_CUSTOM_DATA> got;
        LoadCustomData(ledadj::kLedConfigCategory, {key}, &got, true, 3000, nullptr);
        return got;
    });
    worker.Stop(std::chrono::milliseconds(3000));
    ledadj::LedWallConfig config;
    // No answer, or no item with exactly this key, leaves `config` at its defaults.
    if (items)
        for (const USER_CUSTOM_DATA &item : *items)
            if (item.oid == key) {
                ledadj::LoadLedConfigText(item.data, config);
                break;
            }
    std::shared_ptr<TVK_RESOURCE> cube;
    if (!FindLocalResourceByID(RT_CUBE, first, cube) || !cube)
        return;
    const auto *unit = dynamic_cast<const BASE_CUBE_RESOURCE *>(cube.get());
    // The display model is empty when the resource is not a cube record; the dialog opens all the
    // same.
    CLEDConfigurationDlg dlg(WallId(), first, std::move(config), unit ? unit->dispModel : std::wstring());
    dlg.exec();
}

// Guards both grid changes: it shows the message itself, so callers just stop on false.
bool CTVKLedWall::NoWindowsOpen()
{
    std::list<std::shared_ptr<TVK_WINDOW>> windows;
    EnumWallWndFromHelper(WallId(), windows, 2);
    if (windows.empty())
        return true;
    MsgBox(TextOr(L"IDS_STR_CLOSEALLWNDBEFOREOPER", L"Close all windows before this operation."), L"", ui::MB_OK);
    return false;
}

// Passing 0 for both counts drops the custom grid, so the wall's own rows and columns apply again.
void CTVKLedWall::RestoreDefaultGrid()
{
    if (NoWindowsOpen())
        ApplyCustomGrid(0, 0);
}

void CTVKLedWall::SetCustomGrid()
{
    // Asked before the dialog opens, so the operator doesn't type a grid that would then be
    // refused.
    if (!NoWindowsOpen())
        return;
    CCustomWallSizeDlg dlg(m_customRows, m_customColumns, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    ApplyCustomGrid(dlg.Rows(), dlg.Columns());
}

// The counts are stored first, then the unit sizes are set and the grid is refitted last. The file
// is not touched here; the destructor writes the final values.
void CTVKLedWall::ApplyCustomGrid(int rows, int columns)
{
    SetCustomGridValues(rows, columns);
    SetUnitSizes();
    RefitGrid();
}

} // namespace wallview
