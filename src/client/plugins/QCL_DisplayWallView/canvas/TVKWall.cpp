// The wall canvas (see TVKWall.h).
#include "TVKWall.h"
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
#include <cwctype>

namespace wallview {

namespace {
// The last window total drawn by any canvas's badge.
int g_lastBadgeTotal = -1;

bool StartsWithNoCase(const std::wstring &s, const wchar_t *prefix)
{
    const std::size_t n = std::wcslen(prefix);
    if (s.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::towlower(s[i]) != std::towlower(prefix[i]))
            return false;
    return true;
}

bool SameTextNoCase(const std::wstring &a, const std::wstring &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

int Even(int v) { return v - (v & 1); }

// What the worker brings back from the first requests of a canvas.
struct StartAnswers {
    bool supportModePreview = false;
    bool modePreviewKnown = false;
    bool modePreviewOn = false;
    bool statusKnown = false;
    WALL_STATUS status;
};
} // namespace

CTVKWall::CTVKWall(std::shared_ptr<TVK_RESOURCE> wall, ICanvasHost *host, QWidget *parent)
    : QWidget(parent), m_wall(std::move(wall)), m_host(host), m_menuState(std::make_unique<WallMenuState>())
{
    if (m_wall)
        m_wallId = m_wall->oid;
    m_worker = std::make_unique<pluginkit::RequestWorker>(this, L"wall " + m_wallId);
    m_isLedWall = IsLedWallRecord(m_wallId);
    // The canvas paints every pixel, but it is not marked opaque: after a
    // held batch Qt would paint an opaque canvas on its own and then again,
    // with all its windows, under the windows' own dirty regions. Not opaque,
    // the canvas and its windows are painted once, in one pass.
    setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);
    m_isAdmin = IsAdmin() != 0;
    LoadWallSettings();
    SetUnitSizes();
    ApplyTitle();
}

CTVKWall::~CTVKWall()
{
    *m_alive = false;
    CancelGesture();
    // The windows are children: Qt deletes them with the canvas.
    m_windows.clear();
    m_windowIndex.clear();
    m_worker->Stop();
}

const CWallViewOptManager &CTVKWall::Options() const
{
    static CWallViewOptManager empty;
    return m_host ? m_host->Options() : empty;
}

// ---- The wall record -------------------------------------------------------------------

BASE_WALL_RESOURCE *CTVKWall::GetWall(std::shared_ptr<TVK_RESOURCE> &out)
{
    if (!dynamic_cast<BASE_WALL_RESOURCE *>(m_wall.get())) {
        std::shared_ptr<TVK_RESOURCE> found;
        if (FindLocalResourceByID(RT_WALL, m_wallId, found) && dynamic_cast<BASE_WALL_RESOURCE *>(found.get()))
            m_wall = found;
    }
    out = m_wall;
    return dynamic_cast<BASE_WALL_RESOURCE *>(m_wall.get());
}

WALL_RESOURCE *CTVKWall::GetWallDetail(std::shared_ptr<TVK_RESOURCE> &out)
{
    if (!dynamic_cast<WALL_RESOURCE *>(m_wall.get())) {
        std::shared_ptr<TVK_RESOURCE> found;
        if (FindLocalResourceDetailByID(RT_WALL, m_wallId, found) && dynamic_cast<WALL_RESOURCE *>(found.get()))
            m_wall = found;
    }
    out = m_wall;
    return dynamic_cast<WALL_RESOURCE *>(m_wall.get());
}

void CTVKWall::LoadWallSettings()
{
    std::shared_ptr<TVK_RESOURCE> hold;
    WALL_RESOURCE *detail = GetWallDetail(hold);
    m_unitIdByPosition.clear();
    if (detail)
        for (const auto &unit : detail->lsp)
            m_unitIdByPosition[static_cast<int>(unit.index.y) * 100 + static_cast<int>(unit.index.x)] = unit.oid;
    m_operableUnits.clear();
    m_operableAreas.clear();
    m_userPriority = -1;
    if (!m_isAdmin) {
        LOGIN_INFO login;
        GetLoginInfo(&login);
        std::shared_ptr<TVK_RESOURCE> user;
        if (FindLocalResourceByName(RT_USER, login.userName, user))
            if (auto *u = dynamic_cast<BASE_USER_RESOURCE *>(user.get()))
                m_userPriority = static_cast<int>(u->priority);
    }
    GetWallOperableDeviceIDAndArea(m_wallId, m_operableUnits, m_operableAreas);
    GetWallRestrictedArea(m_wallId, m_restrictedArea);
    LoadOwnerWall();
    CollectUserUnitIds(m_wallId, m_operableUnits, m_userUnitIds);
    m_backupZoomRates.clear();
    GetBakWallZoomRate(m_backupZoomRates);
    LoadZoomRect();
    SetOperableUnitsForTest(m_operableUnits);
    m_desktopStateBitmap = LoadBitmapFromHelper(L"DeskTopState", nullptr, nullptr, false);
}

namespace {
// The wall's zoom-region file; empty when the id cannot name a file.
std::filesystem::path ZoomFile(const ICanvasHost *host, const std::wstring &wallId)
{
    if (!host || host->DataFolder().empty())
        return {};
    const std::string name = pugi::as_utf8(wallId + L".xml");
    if (wallId.empty() || !plexa::os::IsPlainFileName(name))
        return {};
    return host->DataFolder() / name;
}
} // namespace

bool CTVKWall::SaveZoomRect() const
{
    const std::filesystem::path file = ZoomFile(m_host, m_wallId);
    if (file.empty())
        return false;
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    wire::xmlprotocol_node doc;
    doc.create_root(L"VResource");
    wire::xmlprotocol_node zoom = doc.child(L"wallzoomin");
    zoom.write_attr_int64(L"left", m_zoomRect.left);
    zoom.write_attr_int64(L"top", m_zoomRect.top);
    zoom.write_attr_uint64(L"width", m_zoomRect.width);
    zoom.write_attr_uint64(L"height", m_zoomRect.height);
    return doc.save_file(file);
}

void CTVKWall::LoadZoomRect()
{
    const std::filesystem::path file = ZoomFile(m_host, m_wallId);
    std::error_code ec;
    if (file.empty() || !std::filesystem::exists(file, ec))
        return;
    wire::xmlprotocol_node doc;
    if (!doc.load_file(file))
        return;
    wire::xmlprotocol_node zoom = doc.child(L"wallzoomin");
    TVK_RECT r;
    zoom.read_attr_int(L"left", r.left);
    zoom.read_attr_int(L"top", r.top);
    zoom.read_attr_uint(L"width", r.width);
    zoom.read_attr_uint(L"height", r.height);
    m_zoomRect = r;
}

bool CTVKWall::IsLedWallRecord(const std::wstring &wallId)
{
    std::shared_ptr<TVK_RESOURCE> detail;
    if (wallId.empty() || !FindLocalResourceDetailByID(RT_WALL, wallId, detail))
        return false;
    auto *w = dynamic_cast<WALL_RESOURCE *>(detail.get());
    return w && !w->lsp.empty() && StartsWithNoCase(w->lsp.front().oid, L"led");
}

void CTVKWall::SetOperableUnitsForTest(const std::list<unsigned long> &units)
{
    m_operableUnits = units;
    m_operablePositions.clear();
    for (unsigned long v : m_operableUnits)
        m_operablePositions.emplace_back(static_cast<int>(v >> 8), static_cast<int>(v & 0xFF));
    if (m_operablePositions.empty()) {
        // A user who may operate no unit: an empty operable grid.
        m_operableRows = m_operableColumns = 0;
    } else {
        m_operableRows = m_operablePositions.back().first - m_operablePositions.front().first + 1;
        m_operableColumns = m_operablePositions.back().second - m_operablePositions.front().second + 1;
    }
    if (isVisible() || width() > 0)
        Relayout();
}

void CTVKWall::SetLedLayout(bool led)
{
    m_isLedWall = led;
    SetUnitSizes();
}

void CTVKWall::SetUnitSizes()
{
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (!wall)
        return;
    m_unitWidth = static_cast<int>(wall->unitwidth);
    m_unitHeight = static_cast<int>(wall->unitheight);
    const int columns = m_customColumns > 0 ? m_customColumns : static_cast<int>(wall->column);
    const int rows = m_customRows > 0 ? m_customRows : static_cast<int>(wall->row);
    if (m_isLedWall && columns > 0 && rows > 0) {
        m_unitWidth = Even(static_cast<int>(wall->wallwidth / static_cast<unsigned>(columns)));
        m_unitHeight = Even(static_cast<int>(wall->wallheight / static_cast<unsigned>(rows)));
    }
}

void CTVKWall::SetCustomGridValues(int rows, int columns)
{
    m_customRows = std::max(rows, 0);
    m_customColumns = std::max(columns, 0);
    m_menuState->customRows = m_customRows;
    m_menuState->customColumns = m_customColumns;
}

void CTVKWall::ApplyTitle()
{
    std::shared_ptr<TVK_RESOURCE> hold;
    WALL_RESOURCE *detail = GetWallDetail(hold);
    std::wstring title = m_wall ? m_wall->name : std::wstring();
    if (detail && !m_backupZoomRates.empty() &&
        std::any_of(detail->pro.begin(), detail->pro.end(), [](const WALL_PROCESSOR &p) { return !p.master; }))
        title += m_showMainProcessors ? L"--主" : L"--备";
    setWindowTitle(QString::fromStdWString(title));
}

void CTVKWall::Start()
{
    SetUnitSizes();
    ApplyTitle();
    // The master's answers arrive later; until then the canvas shows the
    // defaults (enabled, main processors, no mode preview).
    const std::wstring wallId = m_wallId;
    const bool isDetail = dynamic_cast<WALL_RESOURCE *>(m_wall.get()) != nullptr;
    QPointer<CTVKWall> self(this);
    m_worker->Post<StartAnswers>(
        [wallId, isDetail] {
            StartAnswers a;
            a.supportModePreview = IsSupportModePreview(wallId);
            if (a.supportModePreview && isDetail) {
                std::list<DEVICE_OPTION_ITEM> items;
                std::wstring end;
                GetDeviceOption(wallId, wallId, RT_WALL, L"", {L"ModePreview"}, items, end, 3000, nullptr);
                for (const auto &device : items)
                    for (const auto &option : device.options)
                        if (!a.modePreviewKnown && SameTextNoCase(option.oid, L"ModePreview")) {
                            a.modePreviewKnown = true;
                            a.modePreviewOn = SameTextNoCase(option.value, L"true");
                        }
            }
            std::list<std::wstring> ids{wallId};
            std::list<WALL_STATUS> status;
            std::wstring end = L"-1";
            QueryWallStatus(&ids, &status, 5000, &end);
            if (!status.empty()) {
                a.statusKnown = true;
                a.status = status.front();
            }
            return a;
        },
        [self, isDetail](StartAnswers a) {
            if (!self)
                return;
            self->m_supportModePreview = a.supportModePreview;
            if (a.modePreviewKnown)
                self->m_modePreviewOn = a.modePreviewOn;
            if (a.statusKnown) {
                self->m_wallEnabled = a.status.enable;
                if (!a.status.bMainWall)
                    self->m_showMainProcessors = false;
            }
            if (!isDetail)
                self->m_showMainProcessors = false;
            self->ApplyTitle();
            self->update();
        });
    LoadWallWindows();
    if (m_host)
        m_host->SetCurrentWall(m_wallId);
    RebuildLayoutPanels();
    LoadSplitScreen();
}

// ---- Geometry ----------------------------------------------------------------------------

bool CTVKWall::IsGlobalView()
{
    std::wstring force;
    GetOidValueFromXML(L"ForceGlobalView", force, L"DisplayWallView");
    // The partition and multi-device views lay out on the whole-wall grid.
    if (SameTextNoCase(force, L"true") || m_globalView || m_partitionMode || m_mdevice)
        return true;
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (!wall)
        return false;
    return static_cast<std::size_t>(wall->row) * wall->column == m_operableUnits.size();
}

QPoint CTVKWall::GridOriginIn(const QRect &client, const PanelSizes &panels, const QRect &grid)
{
    const QRect area = client.adjusted(panels.left, panels.top, -panels.right, -panels.bottom);
    return QPoint(panels.left + ((area.width() - grid.width()) >> 1),
                  panels.top + ((area.height() - grid.height()) >> 1));
}

QPoint CTVKWall::GetGridOrigin(int kind)
{
    const QRect grid = kind == 0 ? m_wallRect : kind == 1 ? m_operableRect : (IsGlobalView() ? m_wallRect : m_operableRect);
    return GridOriginIn(rect(), GetPanelSizes(), grid);
}

namespace {
// One cell keeps a unit's aspect ratio; the side that is relatively shorter
// decides. False when any size is 0.
bool FitCells(int w, int h, int rows, int columns, int unitWidth, int unitHeight, int &cellWidth, int &cellHeight)
{
    if (rows <= 0 || columns <= 0 || unitWidth <= 0 || unitHeight <= 0 || w <= 0 || h <= 0)
        return false;
    if (static_cast<long long>(w) * unitHeight * rows < static_cast<long long>(h) * unitWidth * columns) {
        cellWidth = w / columns;
        cellHeight = static_cast<int>(static_cast<double>(cellWidth) * unitHeight / unitWidth);
    } else {
        cellHeight = h / rows;
        cellWidth = static_cast<int>(static_cast<double>(cellHeight) * unitWidth / unitHeight);
    }
    return true;
}
} // namespace

QRect CTVKWall::FitWallGrid(const QRect &area, int rows, int columns)
{
    if (m_partitionMode)
        return FitPartitionGrid(area, 0, 0);
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (!wall)
        return {};
    if (rows == 0)
        rows = static_cast<int>(wall->row);
    if (columns == 0)
        columns = static_cast<int>(wall->column);
    int uw = static_cast<int>(wall->unitwidth), uh = static_cast<int>(wall->unitheight);
    if (m_isLedWall && rows > 0 && columns > 0) {
        uw = Even(static_cast<int>(wall->wallwidth) / columns);
        uh = Even(static_cast<int>(wall->wallheight) / rows);
    }
    int cw = 0, ch = 0;
    if (!FitCells(area.width(), area.height() - 2 * m_captionHeight, rows, columns, uw, uh, cw, ch))
        return {};
    m_cellWidth = cw;
    m_cellHeight = ch;
    m_wallRect = QRect(0, 0, columns * cw, rows * ch);
    BuildMaskBands();
    return m_wallRect;
}

QRect CTVKWall::FitPartitionGrid(const QRect &area, int rows, int columns)
{
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (!wall)
        return {};
    if (rows == 0)
        rows = m_partition.rows;
    if (columns == 0)
        columns = m_partition.columns;
    int cw = 0, ch = 0;
    if (!FitCells(area.width(), area.height(), rows, columns, static_cast<int>(wall->unitwidth),
                  static_cast<int>(wall->unitheight), cw, ch))
        return {};
    m_cellWidth = cw;
    m_cellHeight = ch;
    m_wallRect = QRect(0, 0, columns * cw, rows * ch);
    ++m_partitionRefits;
    return m_wallRect;
}

QRect CTVKWall::FitMDeviceGrid(const QRect &area)
{
    // One channel keeps the aspect of the primary screen.
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize(1920, 1080);
    int cw = 0, ch = 0;
    if (!FitCells(area.width(), area.height(), m_mdeviceRows, m_mdeviceColumns, size.width(), size.height(), cw, ch))
        return {};
    m_cellWidth = cw;
    m_cellHeight = ch;
    m_wallRect = QRect(0, 0, m_mdeviceColumns * cw, m_mdeviceRows * ch);
    return m_wallRect;
}

QRect CTVKWall::FitOperableGrid(const QRect &area, int rows, int columns)
{
    if (rows == 0)
        rows = m_operableRows;
    if (columns == 0)
        columns = m_operableColumns;
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (!wall || rows == 0 || columns == 0) {
        m_operableRect = QRect();
        return {};
    }
    int uw = static_cast<int>(wall->unitwidth), uh = static_cast<int>(wall->unitheight);
    if (m_isLedWall && wall->row && wall->column) {
        uw = Even(static_cast<int>(wall->wallwidth / wall->column));
        uh = Even(static_cast<int>(wall->wallheight / wall->row));
    }
    int cw = 0, ch = 0;
    if (!FitCells(area.width(), area.height(), rows, columns, uw, uh, cw, ch)) {
        m_operableRect = QRect();
        return {};
    }
    m_operableCellWidth = cw;
    m_operableCellHeight = ch;
    m_operableRect = QRect(0, 0, columns * cw, rows * ch);
    return m_operableRect;
}

void CTVKWall::MapWallRect(TVK_RECT &rect, bool toWall) const
{
    if (m_unitWidth == 0 || m_unitHeight == 0 || m_cellWidth == 0 || m_cellHeight == 0)
        return;
    if (m_partitionMode) {
        MapTVKRectByPatition(m_partition.firstColumn, m_partition.firstRow, &rect,
                             static_cast<std::uint32_t>(m_unitWidth), static_cast<std::uint32_t>(m_unitHeight),
                             static_cast<std::uint32_t>(m_cellWidth), static_cast<std::uint32_t>(m_cellHeight), toWall);
        return;
    }
    MapTVKRect(&rect, static_cast<std::uint32_t>(m_unitWidth), static_cast<std::uint32_t>(m_unitHeight),
               static_cast<std::uint32_t>(m_cellWidth), static_cast<std::uint32_t>(m_cellHeight), toWall);
}

void CTVKWall::SnapToGrid(QPoint &p, int columns, int rows, int cellWidth, int cellHeight)
{
    for (int k = 0; k <= rows; ++k)
        if (std::abs(k * cellHeight - p.y()) <= 1)
            p.setY(k * cellHeight);
    for (int k = 0; k <= columns; ++k)
        if (std::abs(k * cellWidth - p.x()) <= 1)
            p.setX(k * cellWidth);
}

QPoint CTVKWall::MapGridPoint(QPoint p, bool toWall)
{
    if (m_operablePositions.empty() || m_cellWidth == 0 || m_cellHeight == 0 || m_operableCellWidth == 0 ||
        m_operableCellHeight == 0)
        return p;
    const auto first = m_operablePositions.front();
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (toWall) {
        QPoint q(m_cellWidth * first.second +
                     static_cast<int>(static_cast<double>(m_cellWidth) / m_operableCellWidth * p.x()),
                 m_cellHeight * first.first +
                     static_cast<int>(static_cast<double>(m_cellHeight) / m_operableCellHeight * p.y()));
        if (wall)
            SnapToGrid(q, static_cast<int>(wall->column), static_cast<int>(wall->row), m_cellWidth, m_cellHeight);
        return q;
    }
    QPoint q(static_cast<int>(static_cast<double>(m_operableCellWidth) / m_cellWidth *
                              (p.x() - m_cellWidth * first.second)),
             static_cast<int>(static_cast<double>(p.y() - m_cellHeight * first.first) * m_operableCellHeight /
                              m_cellHeight));
    SnapToGrid(q, m_operableColumns, m_operableRows, m_operableCellWidth, m_operableCellHeight);
    return q;
}

bool CTVKWall::UnitAtPoint(QPoint p, int &row, int &column, bool wholeWall)
{
    if (wholeWall) {
        if (m_cellWidth == 0 || m_cellHeight == 0)
            return false;
        const QPoint o = GetGridOrigin(0);
        const int right = m_wallRect.left() + m_wallRect.width(), bottom = m_wallRect.top() + m_wallRect.height();
        column = (std::min(p.x() - o.x(), right - 1) - m_wallRect.left()) / m_cellWidth;
        const int y = p.y() - o.y();
        // Below the grid lies no unit (not one row past the last).
        row = y >= bottom ? -1 : (y - m_wallRect.top()) / m_cellHeight;
        return true;
    }
    if (m_operableCellWidth == 0 || m_operableCellHeight == 0 || m_operablePositions.empty())
        return false;
    const auto first = m_operablePositions.front();
    const QPoint o = GetGridOrigin(1);
    const int right = m_operableRect.left() + m_operableRect.width();
    const int bottom = m_operableRect.top() + m_operableRect.height();
    column = (std::min(p.x() - o.x(), right - 1) - m_operableRect.left()) / m_operableCellWidth + first.second;
    const int y = p.y() - o.y();
    row = y >= bottom ? -1 : (y - m_operableRect.top()) / m_operableCellHeight + first.first;
    return true;
}

bool CTVKWall::IsWndInView(const TVK_WINDOW &window) const
{
    if (m_unitWidth <= 0 || m_unitHeight <= 0 || m_operablePositions.empty())
        return false;
    const BASE_WALL_RESOURCE *wall = dynamic_cast<const BASE_WALL_RESOURCE *>(m_wall.get());
    const long long x = window.rect.left, y = window.rect.top, w = window.rect.width, h = window.rect.height;
    const long long firstColumn = x / m_unitWidth, firstRow = y / m_unitHeight;
    long long lastColumn = (x + w) / m_unitWidth, lastRow = (y + h) / m_unitHeight;
    if ((x + w) % m_unitWidth == 0 || (wall && x + w == wall->wallwidth))
        --lastColumn;
    if ((y + h) % m_unitHeight == 0 || (wall && y + h == wall->wallheight))
        --lastRow;
    const auto first = m_operablePositions.front(), last = m_operablePositions.back();
    return firstColumn >= first.second && firstRow >= first.first && lastColumn <= last.second &&
           lastRow <= last.first;
}

void CTVKWall::UpdateWndVisibility(CTVKWnd *wnd)
{
    if (!wnd)
        return;
    const TVK_WINDOW &r = wnd->Record();
    bool show = (r.style & WS_SHOW) && r.Transparent == 0 && !r.ModePreviewWinType;
    // Outside desktop mode the wall layer (0) and both layers (2) show.
    show = show && (r.WallDesktopmode == 0 || r.WallDesktopmode == 2);
    if (!m_isAdmin)
        show = show && IsWndInView(r);
    // The multi-device view shows no wall window; a partition only its own.
    if (m_mdevice)
        show = false;
    if (m_partitionMode && show)
        show = InPartition(r.rect);
    wnd->setVisible(show);
}

bool CTVKWall::CalcMaxWndRect(const QRect &client, TVK_RECT &out, bool fromWindow)
{
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (!wall)
        return false;
    const int R = static_cast<int>(wall->row), K = static_cast<int>(wall->column);
    if (R <= 0 || K <= 0)
        return false;
    const bool whole = IsGlobalView() || !fromWindow;
    auto corner = [&](QPoint p, int &r, int &c) {
        r = R;
        c = K;
        UnitAtPoint(p, r, c, whole);
        r = std::clamp(r < 0 ? R - 1 : r, 0, R - 1);
        c = std::clamp(c, 0, K - 1);
    };
    int r0 = 0, c0 = 0, r1 = 0, c1 = 0;
    corner(client.topLeft(), r0, c0);
    corner(QPoint(client.left() + client.width() - 1, client.top() + client.height() - 1), r1, c1);
    auto ok = [&](int r, int c) { return IsUnitOperable(r, c); };
    int L0 = 0;
    for (int r = r0; r >= 0; --r)
        for (int c = c0 - 1; c >= 0; --c)
            if (!ok(r, c)) {
                L0 = std::max(L0, c + 1);
                break;
            }
    int T = 0;
    for (int c = L0; c <= c1; ++c)
        for (int r = r0 - 1; r >= 0; --r)
            if (!ok(r, c)) {
                T = std::max(T, r + 1);
                break;
            }
    int L = 0;
    for (int r = r1; r >= T; --r)
        for (int c = c0; c >= 0; --c)
            if (!ok(r, c)) {
                L = std::max(L, c + 1);
                break;
            }
    auto rightRun = [&](int r) {
        int c = c1 + 1;
        while (c < K && ok(r, c))
            ++c;
        return c - 1;
    };
    int Rt0 = K;
    for (int r = r0; r < R; ++r)
        Rt0 = std::min(Rt0, rightRun(r));
    int Bt = R;
    for (int c = L; c <= Rt0; ++c) {
        int r = T;
        while (r < R && ok(r, c))
            ++r;
        Bt = std::min(Bt, r - 1);
    }
    int Rt = K;
    for (int r = T; r <= Bt; ++r)
        Rt = std::min(Rt, rightRun(r));
    const long long uw = wall->unitwidth, uh = wall->unitheight;
    return StoreWallRect(L * uw, T * uh, (Rt - L + 1) * uw, (Bt - T + 1) * uh, out);
}

bool CTVKWall::StoreWallRect(long long x, long long y, long long w, long long h, TVK_RECT &out)
{
    if (x < 0 || y < 0 || w <= 0 || h <= 0)
        return false;
    out.left = static_cast<std::int32_t>(x);
    out.top = static_cast<std::int32_t>(y);
    out.width = static_cast<std::uint32_t>(w);
    out.height = static_cast<std::uint32_t>(h);
    return true;
}

bool CTVKWall::InPartition(const TVK_RECT &r) const
{
    const long long left = static_cast<long long>(m_unitWidth) * m_partition.firstColumn;
    const long long top = static_cast<long long>(m_unitHeight) * m_partition.firstRow;
    return r.left >= left && r.top >= top &&
           r.left + static_cast<long long>(r.width) <= left + static_cast<long long>(m_unitWidth) * m_partition.columns &&
           r.top + static_cast<long long>(r.height) <= top + static_cast<long long>(m_unitHeight) * m_partition.rows;
}

QRect CTVKWall::WndCanvasRect(const TVK_RECT &wallRect)
{
    TVK_RECT r = wallRect;
    MapWallRect(r, false);
    if (IsGlobalView()) {
        const QPoint o = GetGridOrigin(0);
        return QRect(r.left + o.x(), r.top + o.y(), static_cast<int>(r.width), static_cast<int>(r.height));
    }
    const QPoint a = MapGridPoint(QPoint(r.left, r.top), false);
    const QPoint b = MapGridPoint(QPoint(r.left + static_cast<int>(r.width), r.top + static_cast<int>(r.height)), false);
    const QPoint o = GetGridOrigin(1);
    return QRect(a + o, b + o - QPoint(1, 1));
}

void CTVKWall::PlaceWindows()
{
    for (CTVKWnd *w : m_windows)
        w->setGeometry(WndCanvasRect(w->m_recordRect));
}

void CTVKWall::Relayout()
{
    if (m_layoutPanels)
        m_layoutPanels->Arrange(rect(), true, QRect());
    RefitGrid();
}

void CTVKWall::RefitGrid()
{
    m_availRect = m_layoutPanels ? m_layoutPanels->ShrinkByPanels(rect()) : rect();
    if (AudioStripShown())
        m_availRect.setTop(m_availRect.top() + m_audioBarHeight);
    if (m_mdevice) {
        FitMDeviceGrid(m_availRect);
    } else {
        FitWallGrid(m_availRect, m_customRows, m_customColumns);
        FitOperableGrid(m_availRect, 0, 0);
    }
    PlaceWindows();
    for (CTVKWnd *w : m_windows)
        UpdateWndVisibility(w);
    update();
}

void CTVKWall::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Relayout();
    PlaceAudioStrip();
}

int CTVKWall::GridRows()
{
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    return IsGlobalView() ? (wall ? static_cast<int>(wall->row) : 0) : m_operableRows;
}

int CTVKWall::GridColumns()
{
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    return IsGlobalView() ? (wall ? static_cast<int>(wall->column) : 0) : m_operableColumns;
}

// ---- Painting ----------------------------------------------------------------------------

void CTVKWall::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    Draw(p, rect());
    if (m_isAdmin || m_supportModePreview)
        DrawWndCountBadge(p);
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
    p.fillRect(area, FromColorRef(m_clrBackground));
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    if (!wall)
        return;
    const bool global = IsGlobalView();
    int rows = GridRows(), columns = GridColumns();
    if (rows == 0 || columns == 0 || wall->unitwidth == 0 || wall->unitheight == 0)
        return;
    AdjustDrawnGrid(rows, columns);
    const GridPaint gp = ReadGridPaint(p);
    const QColor &border = gp.border, &unit1 = gp.unit1, &unit2 = gp.unit2, &masked = gp.masked;
    const QPoint origin = GetGridOrigin(global ? 0 : 1);
    const QRect grid = global ? m_wallRect : m_operableRect;
    const int cw = global ? m_cellWidth : m_operableCellWidth, ch = global ? m_cellHeight : m_operableCellHeight;
    int rowOffset = 0, columnOffset = 0;
    if (!m_operableUnits.empty()) {
        const unsigned long smallest = *std::min_element(m_operableUnits.begin(), m_operableUnits.end());
        rowOffset = static_cast<int>(smallest >> 8);
        columnOffset = static_cast<int>(smallest & 0xFF);
    }
    // Labels are elided once per cell width and font, not on every paint.
    if (cw != m_unitLabelWidth || p.font() != m_unitLabelFont) {
        m_unitLabels.clear();
        m_unitLabelWidth = cw;
        m_unitLabelFont = p.font();
    }
    if (!m_split.regions.empty()) {
        // A split-screen wall: its regions instead of cells.
        DrawSplitRegions(p, GetGridOrigin(0), unit1, border, masked);
        return;
    }
    const QRect band = m_maskTop.height() > 0 ? m_maskTop.translated(GetGridOrigin(0)) : QRect();
    std::pair<int, int> firstPosition{0, 0};
    if (!m_operablePositions.empty())
        firstPosition = *std::min_element(m_operablePositions.begin(), m_operablePositions.end());
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            QRect cell(grid.left() + c * cw + origin.x(), grid.top() + r * ch + origin.y(), cw, ch);
            if (band.isValid() && cell.top() < band.top() + band.height() && cell.top() + cell.height() > band.top()) {
                // The masked band covers the cell's upper part.
                p.fillRect(band, masked);
                cell.setTop(band.top() + band.height());
                if (cell.height() <= 0)
                    continue;
            }
            p.fillRect(cell, ((r ^ c) & 1) ? unit2 : unit1);
            if (m_wallEnabled) {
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

CTVKWall::GridPaint CTVKWall::ReadGridPaint(QPainter &p)
{
    // Read on every paint: the option page may change them at any time.
    const CWallViewOptManager &o = Options();
    GridPaint g;
    g.borders = o.GetBool(L"WallBool_UnitBoarder");
    g.border = FromColorRef(static_cast<std::uint32_t>(o.GetInt(L"WallColor_UnitBorder")));
    g.unit1 = FromColorRef(static_cast<std::uint32_t>(o.GetInt(L"WallColor_Unit1")));
    g.unit2 = FromColorRef(static_cast<std::uint32_t>(o.GetInt(L"WallColor_Unit2")));
    m_clrMasked = static_cast<std::uint32_t>(o.GetInt(L"WallColor_UnctrlArea"));
    g.masked = FromColorRef(m_clrMasked);
    if (const QFont *f = ui::GlobalManager::GetDefaultFont())
        p.setFont(*f);
    return g;
}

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
    const auto id = m_unitIdByPosition.find(row * 100 + column);
    if (id == m_unitIdByPosition.end())
        return;
    const auto text = m_unitTexts.find(id->second);
    if (text != m_unitTexts.end())
        p.drawText(cell.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop, text->second);
}

void CTVKWall::DrawWndCountBadge(QPainter &p)
{
    const int total = static_cast<int>(m_windows.size());
    int previewed = 0, desktop = 0;
    for (CTVKWnd *w : m_windows) {
        if (m_modePreviewOn && w->Record().ModePreviewWinType)
            ++previewed;
        if (w->Record().WallDesktopmode == 1 || w->Record().WallDesktopmode == 2)
            ++desktop;
    }
    g_lastBadgeTotal = total;
    const QPoint o = GetGridOrigin(0);
    const QRect grid = m_wallRect.translated(o);
    const int right = grid.left() + grid.width(), bottom = grid.top() + grid.height();
    QRect icon, text;
    Qt::Alignment align;
    if (o.y() >= 2) {
        icon = QRect(right - 16, bottom, 16, 16);
        text = QRect(icon.left() - 99, icon.top(), 98, 16);
        align = Qt::AlignRight | Qt::AlignBottom;
    } else {
        icon = QRect(right, bottom - 16, 16, 16);
        text = QRect(icon.right() + 2, icon.top(), 99, 16);
        align = Qt::AlignLeft | Qt::AlignBottom;
    }
    if (!m_desktopStateBitmap.isNull())
        p.drawImage(icon, m_desktopStateBitmap, QRect(0, 0, 16, 16));
    p.fillRect(text, m_modePreviewOn ? FromColorRef(0x6F3CCE) : FromColorRef(m_clrBackground));
    if (m_isAdmin || previewed > 0) {
        m_badgeText = QString::asprintf("%d/%d/%d", desktop, total - previewed - desktop, previewed);
        if (const QFont *f = ui::GlobalManager::GetDefaultFont())
            p.setFont(*f);
        p.setPen(Qt::white);
        p.drawText(text, align | Qt::TextSingleLine, p.fontMetrics().elidedText(m_badgeText, Qt::ElideRight, text.width()));
    }
}

// ---- Windows -----------------------------------------------------------------------------

CTVKWnd *CTVKWall::FindWnd(std::uint32_t id) const
{
    const auto it = m_windowIndex.find(id);
    return it == m_windowIndex.end() ? nullptr : *it->second;
}

void CTVKWall::MoveToEnd(CTVKWnd *wnd)
{
    // Only windows of this canvas come here; splice keeps the iterator
    // valid, so the index needs no change.
    m_windows.splice(m_windows.end(), m_windows, m_windowIndex.at(wnd->Id()));
}

template <class Apply> void CTVKWall::ApplyBatch(std::size_t items, Apply &&apply)
{
    // Every window created, moved, shown or removed would otherwise dirty
    // its own region of the backing store; held, the batch costs one repaint.
    // A single change keeps its own small repaint.
    const bool held = items > 1 && updatesEnabled();
    if (held)
        setUpdatesEnabled(false);
    apply();
    if (held) {
        setUpdatesEnabled(true); // repaints the canvas and its children once
        update();
    }
}

void CTVKWall::LoadWallWindows()
{
    if (m_wallId.empty())
        return;
    if (m_windowsLoaded || m_windowsRequested) {
        for (CTVKWnd *w : m_windows)
            UpdateWndVisibility(w);
        update();
        return;
    }
    m_windowsRequested = true;
    m_closedWhileLoading.clear();
    const std::wstring wallId = m_wallId;
    QPointer<CTVKWall> self(this);
    using Windows = std::list<std::shared_ptr<TVK_WINDOW>>;
    m_worker->Post<Windows>(
        [wallId] {
            Windows windows;
            EnumWallWndFromHelper(wallId, windows, 2);
            return windows;
        },
        [self](Windows windows) {
            if (!self)
                return;
            self->m_windowsLoaded = true;
            self->ApplyBatch(windows.size(), [&] {
                for (const auto &w : windows)
                    // A window closed by a push while the list was on its way
                    // stays closed.
                    if (w && !self->m_closedWhileLoading.count(w->handle) && !self->FindWnd(w->handle))
                        self->ApplyWindow(w);
            });
            self->m_closedWhileLoading.clear();
            self->update();
            emit self->windowsLoaded();
        });
}

void CTVKWall::ApplyWindow(const std::shared_ptr<TVK_WINDOW> &record)
{
    if (!record || record->type == WT_PREVIEW)
        return;
    // Every window goes to the panel whose layout holds the device its road
    // ends on; multi-device and KVM windows go nowhere else.
    OnMDeviceWndOpened(record);
    if (record->type == WT_MDEVICE || record->type == WT_KVM)
        return;
    if (CTVKWnd *existing = FindWnd(record->handle)) {
        MoveToEnd(existing);
        UpdateWallWnd(existing, record);
        return;
    }
    CreateWallWnd(record);
}

void CTVKWall::CreateWallWnd(const std::shared_ptr<TVK_WINDOW> &record)
{
    auto *wnd = new CTVKWnd(this, *record, m_userPriority);
    wnd->m_savedRect = record->rect;
    wnd->setGeometry(WndCanvasRect(record->rect));
    m_windowIndex[wnd->Id()] = m_windows.insert(m_windows.end(), wnd);
    // A new child is already the canvas's top one; raising it would only
    // walk its siblings.
    UpdateWndVisibility(wnd);
    if (m_modePreviewOn)
        update();
}

void CTVKWall::UpdateWallWnd(CTVKWnd *wnd, const std::shared_ptr<TVK_WINDOW> &record)
{
    update(wnd->geometry());
    wnd->m_recordRect = record->rect;
    wnd->SetRecord(*record);
    wnd->RefreshSignal();
    UpdateWndVisibility(wnd);
    SetActiveWnd(wnd);
    wnd->setGeometry(WndCanvasRect(record->rect));
}

void CTVKWall::SetActiveWnd(CTVKWnd *wnd)
{
    if (wnd && wnd->Record().ModePreviewWinType)
        return;
    QPointer<CTVKWnd> previous = m_activeWnd;
    m_activeWnd = wnd;
    if (previous)
        previous->update();
    if (!wnd)
        return;
    const std::uint32_t s = wnd->Record().style;
    if (s & WS_BOTTOMMOST) {
        wnd->lower();
    } else if (s & WS_TOPMOST) {
        wnd->raise();
    } else {
        CTVKWnd *topmost = nullptr;
        for (CTVKWnd *w : m_windows)
            if (w != wnd && (w->Record().style & WS_TOPMOST)) {
                topmost = w;
                break;
            }
        if (topmost)
            wnd->stackUnder(topmost);
        else
            wnd->raise();
    }
    wnd->update();
}

void CTVKWall::RemoveWallWnd(std::uint32_t id)
{
    if (!m_windowsLoaded)
        m_closedWhileLoading.insert(id);
    CTVKWnd *wnd = FindWnd(id);
    if (!wnd)
        return;
    if (m_activeWnd == wnd)
        SetActiveWnd(nullptr);
    if (m_audioWnd == wnd)
        HideAudioControls();
    m_audioParams.erase(id);
    m_audioWndIds.erase(id);
    const QRect covered = wnd->geometry();
    const auto at = m_windowIndex.find(id);
    m_windows.erase(at->second);
    m_windowIndex.erase(at);
    delete wnd;
    update(covered);
}

void CTVKWall::OnWndsOpened(const TVKMSG_LIST &items)
{
    for (const auto &item : items)
        if (auto *m = dynamic_cast<MSG_OPEN_WND *>(item.get()); m && m->window) {
            m_closedWhileLoading.erase(m->window->handle);
            ApplyWindow(m->window);
        }
}

void CTVKWall::OnWndsMoved(const TVKMSG_LIST &items)
{
    for (const auto &item : items) {
        auto *m = dynamic_cast<MSG_MOVE_WND *>(item.get());
        if (!m)
            continue;
        CTVKWnd *wnd = FindWnd(m->handle);
        if (!wnd)
            continue;
        MoveToEnd(wnd);
        wnd->m_recordRect = m->wndrect;
        wnd->Record().rect = m->wndrect;
        wnd->m_savedRect = m->wndrect;
        wnd->setGeometry(WndCanvasRect(m->wndrect));
        UpdateWndVisibility(wnd);
        if (!m->spathroad.empty() || wnd->Record().type != WT_DAP)
            wnd->RefreshSignal(m->spathroad.empty() ? nullptr : &m->spathroad);
        wnd->update();
    }
}

void CTVKWall::OnWndsClosed(const TVKMSG_LIST &items)
{
    for (const auto &item : items) {
        auto *m = dynamic_cast<MSG_CLOSE_WND *>(item.get());
        if (!m || m->type == WT_PREVIEW)
            continue;
        if (m->type == WT_MDEVICE) {
            CloseMDeviceWnd(m->handle);
            continue;
        }
        RemoveWallWnd(m->handle);
    }
}

void CTVKWall::OnWndsReplaced(const TVKMSG_LIST &items)
{
    for (const auto &item : items) {
        auto *m = dynamic_cast<MSG_REPLACED_WND *>(item.get());
        if (!m || !m->window)
            continue;
        CTVKWnd *wnd = FindWnd(m->window->handle);
        if (!wnd)
            continue;
        if (m_audioWnd == wnd)
            HideAudioControls();
        MoveToEnd(wnd);
        UpdateWallWnd(wnd, m->window);
    }
}

void CTVKWall::OnWndsStyleChanged(const TVKMSG_LIST &items)
{
    for (const auto &item : items) {
        auto *m = dynamic_cast<MSG_CHANGE_WND_STYLE *>(item.get());
        if (!m)
            continue;
        CTVKWnd *wnd = FindWnd(m->handle);
        if (!wnd) {
            // A window on a multi-device: the layout panels show its sound.
            ForEachShownPanel([&](CMDeviceLayoutWnd &p) { p.ProcessMDeviceWndAudioStyleChange(m->handle, m->style, m->mask); });
            continue;
        }
        wnd->Record().style = m->style;
        OnAudioStyleChanged(wnd, m->style, m->mask);
        if ((m->mask & WS_BRING_TO_FRONT) && (m->style & WS_BRING_TO_FRONT)) {
            MoveToEnd(wnd);
            wnd->raise();
            SetActiveWnd(wnd);
        } else {
            wnd->update();
        }
        if (m->mask & WS_TRANSPARENT) {
            wnd->Record().Transparent = (m->style & WS_TRANSPARENT) ? 1 : 0;
            MoveToEnd(wnd);
        }
        if (m->mask & (WS_SHOW | WS_TRANSPARENT))
            UpdateWndVisibility(wnd);
    }
}

void CTVKWall::OnWallCleared(const TVKMSG_LIST &items)
{
    for (const auto &item : items) {
        auto *m = dynamic_cast<MSG_CLEAR_WND *>(item.get());
        if (!m)
            continue;
        std::vector<std::uint32_t> gone;
        for (CTVKWnd *w : m_windows)
            if (m->types.count(w->Record().type))
                gone.push_back(w->Id());
        for (std::uint32_t id : gone)
            RemoveWallWnd(id);
    }
}

void CTVKWall::OnWndParamFileUpdated(const TVKMSG_LIST &items)
{
    for (const auto &item : items)
        if (auto *m = dynamic_cast<MSG_UPDATE_WND_PARAM_FILE *>(item.get()))
            if (CTVKWnd *wnd = FindWnd(m->handle))
                wnd->Record().paramfile = m->paramfile;
}

void CTVKWall::ApplyWallResource(std::shared_ptr<TVK_RESOURCE> wall)
{
    SetActiveWnd(nullptr);
    m_wall = std::move(wall);
    m_cellWidth = m_cellHeight = 0;
}

void CTVKWall::OnWallModified(const TVK_RESOURCE &header)
{
    // The header names the wall; the store holds its new record.
    ApplyWallResource(std::make_shared<TVK_RESOURCE>(header));
    LoadWallSettings();
    SetUnitSizes();
    ApplyTitle();
    // The docked list may have changed with the wall.
    RebuildLayoutPanels();
    Relayout();
    for (CTVKWnd *w : m_windows) {
        w->RefreshSignal();
        UpdateWndVisibility(w);
    }
    NotifyTabTitle();
}

void CTVKWall::NotifyTabTitle()
{
    PANE_INFO info;
    info.widget = this;
    RaiseWallViewEvent(EVENT_MAIN_TAB_ADD, &info, static_cast<std::int32_t>(sizeof info));
}

void CTVKWall::OnModePreviewChanged(const MSG_WALL_MODE_PREVIEW &msg)
{
    if (msg.flag == m_modePreviewOn)
        return;
    m_modePreviewOn = msg.flag;
    for (CTVKWnd *w : m_windows)
        UpdateWndVisibility(w);
    update();
}

int CTVKWall::Deliveries(unsigned message) const
{
    const auto it = m_deliveries.find(message);
    return it == m_deliveries.end() ? 0 : it->second;
}

bool CTVKWall::event(QEvent *e)
{
    if (e->type() == QEvent::Paint && m_refreshWndsPending) {
        // Timer 1826: the first paint after the pane became active.
        m_refreshWndsPending = false;
        if (m_refreshTimer == 0)
            m_refreshTimer = startTimer(100);
    }
    if (e->type() != ui::WindowMessageEvent::EventType())
        return QWidget::event(e);
    auto *m = static_cast<ui::WindowMessageEvent *>(e);
    ++m_deliveries[m->message];
    auto list = [m]() -> const TVKMSG_LIST * {
        auto *owned = dynamic_cast<OwnedMessageEvent<TVKMSG_LIST> *>(m);
        return owned ? owned->Payload() : nullptr;
    };
    switch (m->message) {
    case WM_WALL_MODIFIED:
        if (auto *owned = dynamic_cast<OwnedMessageEvent<TVK_RESOURCE> *>(m); owned && owned->Payload())
            OnWallModified(*owned->Payload());
        break;
    case WM_WNDS_OPENED:
        if (const auto *l = list())
            ApplyBatch(l->size(), [&] { OnWndsOpened(*l); });
        break;
    case WM_WNDS_MOVED:
        // A drag in progress loses its outline first: the push moves windows under it.
        if (m_wndDrag)
            ForgetWndDrag();
        if (const auto *l = list())
            ApplyBatch(l->size(), [&] { OnWndsMoved(*l); });
        break;
    case WM_WNDS_CLOSED:
        if (const auto *l = list())
            ApplyBatch(l->size(), [&] { OnWndsClosed(*l); });
        break;
    case WM_WNDS_REPLACED:
        if (const auto *l = list())
            ApplyBatch(l->size(), [&] { OnWndsReplaced(*l); });
        break;
    case WM_WNDS_STYLE_CHANGED:
        if (const auto *l = list())
            ApplyBatch(l->size(), [&] { OnWndsStyleChanged(*l); });
        break;
    case WM_WALL_CLEARED:
        if (const auto *l = list())
            ApplyBatch(l->size(), [&] { OnWallCleared(*l); });
        break;
    case WM_AUDIO_VOLUME:
        if (const auto *l = list())
            for (const auto &item : *l)
                if (auto *v = dynamic_cast<MSG_AUDIO_VOLUME_CHANGED *>(item.get())) {
                    OnAudioVolumeChanged(v->handle, v->AudioOutVolume);
                    ForEachShownPanel(
                        [&](CMDeviceLayoutWnd &p) { p.ProcessMDeviceWndVolumnChange(v->handle, v->AudioOutVolume); });
                }
        break;
    case WM_WND_PARAM_FILE:
        if (const auto *l = list())
            OnWndParamFileUpdated(*l);
        break;
    case WM_OPTIONS_CHANGED:
        update();
        for (CTVKWnd *w : m_windows)
            w->update();
        break;
    case WM_MODE_PREVIEW:
        if (auto *owned = dynamic_cast<OwnedMessageEvent<MSG_WALL_MODE_PREVIEW> *>(m); owned && owned->Payload())
            OnModePreviewChanged(*owned->Payload());
        break;
    case WM_DEVICE_EVENT:
        if (auto *owned = dynamic_cast<OwnedMessageEvent<std::shared_ptr<STU_EVENT_INFO>> *>(m);
            owned && owned->Payload() && *owned->Payload())
            OnDeviceEvent(**owned->Payload());
        update();
        break;
    case WM_SIGNALS_MODIFIED:
        if (auto *owned = dynamic_cast<OwnedMessageEvent<SignalBatch> *>(m); owned && owned->Payload() &&
                                                                            *owned->Payload()) {
            std::set<std::wstring> ids;
            for (const auto &r : **owned->Payload())
                if (r)
                    ids.insert(r->oid);
            if (!ids.empty())
                OnSignalsChanged(ids);
        }
        break;
    case WM_SIGNAL_DELETED:
        if (auto *owned = dynamic_cast<OwnedMessageEvent<SignalHolder> *>(m); owned && owned->Payload() &&
                                                                            *owned->Payload() && **owned->Payload())
            OnSignalDeleted((**owned->Payload())->oid);
        break;
    case WM_SHOW_TEXT:
        if (auto *owned = dynamic_cast<OwnedMessageEvent<std::wstring> *>(m); owned && owned->Payload())
            OnShowText(*owned->Payload());
        break;
    case WM_FORGET_LED_CUSTOM_SIZE:
        OnForgetLedCustomSize();
        break;
    case WM_ECHO_IMAGE:
    case WM_USE_PLAYER:
        OnEchoMessage(*m);
        break;
    case explorer_msg::WM_PANE_NOTIFY:
        if (m->lParam == 1 && m_host)
            m_host->SetCurrentWall(m_wallId);
        // The windows are repainted once shortly after the page shows.
        m_refreshWndsPending = m->lParam == 1 && !m_wallId.empty();
        if (m_refreshWndsPending)
            update();
        break;
    default:
        HandleMDeviceMessage(*m);
        break;
    }
    emit messageApplied(m->message);
    return true;
}

} // namespace wallview

namespace wallview {
CTVKWnd *CTVKWall::ActiveWnd() const { return m_activeWnd.data(); }

void CTVKWall::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        CanvasDoubleClick(e->position().toPoint());
}

void CTVKWall::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape)
        ++m_menuState->serial; // a wall menu still being prepared does not open
    if (e->key() == Qt::Key_Escape && (m_band || m_wndDrag)) {
        CancelGesture();
        return;
    }
    if (e->modifiers() & Qt::ControlModifier) {
        std::uint32_t key = 0;
        switch (e->key()) {
        case Qt::Key_E: key = 0x45; break;
        case Qt::Key_Left: key = 0x25; break;
        case Qt::Key_Right: key = 0x27; break;
        case Qt::Key_T: key = 0x54; break;
        default: break;
        }
        if (key != 0) {
            HandleHotKey(0x11, key);
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

void CTVKWall::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    if (m_host && !m_wallId.empty())
        m_host->SetCurrentWall(m_wallId);
}

void CTVKWall::timerEvent(QTimerEvent *e)
{
    if (e->timerId() == m_hotTimer) {
        ExpireHotProtection();
        return;
    }
    if (e->timerId() == m_refreshTimer) {
        killTimer(m_refreshTimer);
        m_refreshTimer = 0;
        m_refreshWndsPending = false;
        ++m_windowRefreshes;
        for (CTVKWnd *w : m_windows)
            w->update();
        return;
    }
    QWidget::timerEvent(e);
}
} // namespace wallview
