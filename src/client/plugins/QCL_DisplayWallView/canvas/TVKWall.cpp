// The wall canvas (see TVKWall.h): construction, the wall record and its
// settings, the start, and the keyboard and timers. Beside it by concern:
// TVKWallGeometry.cpp (grids, mapping, hit tests), TVKWallPaint.cpp (the
// painting), TVKWallWindows.cpp (the window objects and the pushed messages);
// the menus live in WallMenu.cpp and WallMenuCommands.cpp.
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
#include <cwctype>

namespace wallview {

namespace {

bool StartsWithNoCase(const std::wstring &s, const wchar_t *prefix)
{
    const std::size_t n = std::wcslen(prefix);
    if (s.size() < n)
        return false;
    // The length test above keeps s[i] in range; an empty prefix matches everything.
    for (std::size_t i = 0; i < n; ++i)
        if (std::towlower(s[i]) != std::towlower(prefix[i]))
            return false;
    return true;
}

// What the worker brings back from the first requests of a canvas.
struct StartAnswers {
    bool supportModePreview = false;
    // The Known flags tell an answer of false from no answer at all; without one, Start leaves the
    // canvas's own value as it is.
    bool modePreviewKnown = false;
    bool modePreviewOn = false;
    bool statusKnown = false;
    WALL_STATUS status;
};
} // namespace

CTVKWall::CTVKWall(std::shared_ptr<TVK_RESOURCE> wall, ICanvasHost *host, QWidget *parent)
    : QWidget(parent), m_wall(std::move(wall)), m_host(host), m_menuState(std::make_unique<WallMenuState>())
{
    // The id is copied once and used for every later lookup, even after m_wall is replaced by a
    // fuller record. It has to be set before the worker is named and the wall kind is read.
    if (m_wall)
        m_wallId = m_wall->oid;
    m_worker = std::make_unique<pluginkit::RequestWorker>(this, L"wall " + m_wallId);
    // Needed before SetUnitSizes, which computes the unit size of an LED wall differently.
    m_isLedWall = IsLedWallRecord(m_wallId);
    // The canvas paints every pixel, but it is not marked opaque: after a
    // held batch Qt would paint an opaque canvas on its own and then again,
    // with all its windows, under the windows' own dirty regions. Not opaque,
    // the canvas and its windows are painted once, in one pass.
    setAcceptDrops(true);
    setFocusPolicy(Qt::ClickFocus);
    // Has to precede LoadWallSettings, which looks up the user's priority only for a
    // non-administrator.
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
    // The index holds iterators into m_windows, which the clear above has just invalidated, so the
    // two are emptied together.
    m_windowIndex.clear();
    m_worker->Stop();
}

const CWallViewOptManager &CTVKWall::Options() const
{
    // Without a host the caller still gets a reference that stays valid: one default set of
    // options shared by all such canvases.
    static CWallViewOptManager empty;
    return m_host ? m_host->Options() : empty;
}

// ---- The wall record -------------------------------------------------------------------

BASE_WALL_RESOURCE *CTVKWall::GetWall(std::shared_ptr<TVK_RESOURCE> &out)
{
    // The held record is replaced only by one of the right kind, so a failed lookup loses nothing.
    // The returned pointer is kept alive by out, which the caller must hold while using it. out
    // may be set although the answer is null, so test the pointer.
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
    // As in GetWall, but with the detailed record, which carries the units and processors. Once
    // found it also serves the later calls without another lookup.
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
    // The key is row * 100 + column: y 2, x 3 is stored under 203. Keys stay distinct only while
    // the column is below 100. Without a detailed record the map stays empty.
    if (detail)
        for (const auto &unit : detail->lsp)
            m_unitIdByPosition[static_cast<int>(unit.index.y) * 100 + static_cast<int>(unit.index.x)] = unit.oid;
    // Emptied before the read, so rights from an earlier load do not outlive a failed one.
    m_operableUnits.clear();
    m_operableAreas.clear();
    // Stays -1 for an administrator and for a user the local store does not hold.
    m_userPriority = -1;
    if (!m_isAdmin) {
        LOGIN_INFO login;
        GetLoginInfo(&login);
        std::shared_ptr<TVK_RESOURCE> user;
        if (FindLocalResourceByName(RT_USER, login.userName, user))
            if (auto *u = dynamic_cast<BASE_USER_RESOURCE *>(user.get()))
                m_userPriority = static_cast<int>(u->priority);
    }
    // Rights not read leave no unit operable, and the user is told why
    // rather than finding his wall refused: once a failure, not again at
    // each reload of the wall while the read keeps failing (logged each time).
    if (std::uint64_t unread = 0;
        !GetWallOperableDeviceIDAndArea(m_wallId, m_operableUnits, m_operableAreas, &unread)) {
        ReportRightsUnread(L"CTVKWall::LoadWallSettings", unread, !m_rightsUnreadSaid);
        m_rightsUnreadSaid = true;
    } else {
        m_rightsUnreadSaid = false;
    }
    GetWallRestrictedArea(m_wallId, m_restrictedArea);
    LoadOwnerWall();
    // Takes the operable units as its keys, so it must follow the read of the rights above.
    CollectUserUnitIds(m_wallId, m_operableUnits, m_userUnitIds);
    // ApplyTitle marks main or backup only when this list is not empty, which is why the
    // constructor sets the title after the settings are loaded.
    m_backupZoomRates.clear();
    GetBakWallZoomRate(m_backupZoomRates);
    LoadZoomRect();
    ApplyOperableUnits(m_operableUnits);
    m_desktopStateBitmap = LoadBitmapFromHelper(L"DeskTopState", nullptr, nullptr, false);
    m_needsCentralWall = IsOrv620TWall(detail);
}

namespace {
// The wall's zoom-region file; empty when the id cannot name a file.
std::filesystem::path ZoomFile(const ICanvasHost *host, const std::wstring &wallId)
{
    if (!host || host->DataFolder().empty())
        return {};
    const std::string name = pugi::as_utf8(wallId + L".xml");
    // An empty id is tested on its own, because the name built from it would still be ".xml". The
    // name is checked with its extension, exactly as it is joined to the folder.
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
    // The error_code form does not throw, and its result is not looked at: a folder that could not
    // be made shows up as the failure of save_file.
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    wire::xmlprotocol_node doc;
    doc.create_root(L"VResource");
    wire::xmlprotocol_node zoom = doc.child(L"wallzoomin");
    // The attribute names and their signedness must match LoadZoomRect: left and top are signed,
    // width and height unsigned.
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
    // Read into a local and assigned in one go, so the early returns above leave the former region
    // whole.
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
    // Only the first unit decides; a wall without units, or one the store lacks, is not an LED
    // wall.
    return w && !w->lsp.empty() && StartsWithNoCase(w->lsp.front().oid, L"led");
}

void CTVKWall::ApplyOperableUnits(const std::list<unsigned long> &units)
{
    // LoadWallSettings passes m_operableUnits itself; assigning a std::list to itself leaves it
    // unchanged.
    m_operableUnits = units;
    m_operablePositions.clear();
    // A unit is packed as row * 256 + column: 515 (0x203) is row 2, column 3.
    for (unsigned long v : m_operableUnits)
        m_operablePositions.emplace_back(static_cast<int>(v >> 8), static_cast<int>(v & 0xFF));
    if (m_operablePositions.empty()) {
        // A user who may operate no unit: an empty operable grid.
        m_operableRows = m_operableColumns = 0;
    } else {
        // Relies on the list starting at the top-left unit and ending at the bottom-right one of a
        // rectangular block. (1, 2), (1, 3), (2, 2), (2, 3) gives 2 rows and 2 columns.
        m_operableRows = m_operablePositions.back().first - m_operablePositions.front().first + 1;
        m_operableColumns = m_operablePositions.back().second - m_operablePositions.front().second + 1;
    }
    // A hidden canvas that has a width is laid out too, so its grid already fits the new rights
    // when it is shown.
    if (isVisible() || width() > 0)
        Relayout();
}

void CTVKWall::SetLedLayout(bool led)
{
    // The sizes depend on the kind, so they are computed again at once; the grid is not laid out
    // here.
    m_isLedWall = led;
    SetUnitSizes();
}

void CTVKWall::SetUnitSizes()
{
    std::shared_ptr<TVK_RESOURCE> hold;
    BASE_WALL_RESOURCE *wall = GetWall(hold);
    // Without a wall record the former sizes stay.
    if (!wall)
        return;
    m_unitWidth = static_cast<int>(wall->unitwidth);
    m_unitHeight = static_cast<int>(wall->unitheight);
    const int columns = m_customColumns > 0 ? m_customColumns : static_cast<int>(wall->column);
    const int rows = m_customRows > 0 ? m_customRows : static_cast<int>(wall->row);
    // An LED unit's size comes from the wall's size shared out over the grid, custom counts
    // included: 1920 pixels over 4 columns is 480 each, then passed through Even. Other walls keep
    // the recorded unit size whatever the custom grid. The tests for more than 0 guard the
    // divisions.
    if (m_isLedWall && columns > 0 && rows > 0) {
        m_unitWidth = Even(static_cast<int>(wall->wallwidth / static_cast<unsigned>(columns)));
        m_unitHeight = Even(static_cast<int>(wall->wallheight / static_cast<unsigned>(rows)));
    }
}

void CTVKWall::SetCustomGridValues(int rows, int columns)
{
    // A negative count becomes 0, which SetUnitSizes takes as the wall's own value. The unit sizes
    // are not recomputed here.
    m_customRows = std::max(rows, 0);
    m_customColumns = std::max(columns, 0);
    m_menuState->customRows = m_customRows;
    m_menuState->customColumns = m_customColumns;
}

void CTVKWall::ApplyTitle()
{
    std::shared_ptr<TVK_RESOURCE> hold;
    WALL_RESOURCE *detail = GetWallDetail(hold);
    // Read after GetWallDetail, which may have replaced m_wall.
    std::wstring title = m_wall ? m_wall->name : std::wstring();
    // The suffix appears only on a wall with at least one processor that is not a master; with
    // none there is nothing to tell apart.
    if (detail && !m_backupZoomRates.empty() &&
        std::any_of(detail->pro.begin(), detail->pro.end(), [](const WALL_PROCESSOR &p) { return !p.master; }))
        title += m_showMainProcessors ? TextOr(L"IDS_STR_WALL_MAIN_PROCESSORS", L"--Main")
                                      : TextOr(L"IDS_STR_WALL_BACKUP_PROCESSORS", L"--Backup");
    setWindowTitle(QString::fromStdWString(title));
}

void CTVKWall::Start()
{
    SetUnitSizes();
    ApplyTitle();
    // The master's answers arrive later; until then the canvas shows the
    // defaults (enabled, main processors, no mode preview).
    const std::wstring wallId = m_wallId;
    // Taken here on the GUI thread: the worker's function gets copies only and does not touch the
    // canvas.
    const bool isDetail = dynamic_cast<WALL_RESOURCE *>(m_wall.get()) != nullptr;
    QPointer<CTVKWall> self(this);
    m_worker->Post<StartAnswers>(
        [wallId, isDetail] {
            StartAnswers a;
            a.supportModePreview = IsSupportModePreview(wallId);
            // Mode preview is asked for only where it is supported and the record is detailed. The
            // first matching option wins, since modePreviewKnown shuts out the later ones.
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
            // One wall was asked for, so the first entry is its status; an empty list leaves
            // statusKnown false.
            if (!status.empty()) {
                a.statusKnown = true;
                a.status = status.front();
            }
            return a;
        },
        [self, isDetail](StartAnswers a) {
            // The canvas may have been closed while the requests ran.
            if (!self)
                return;
            self->m_supportModePreview = a.supportModePreview;
            if (a.modePreviewKnown)
                self->m_modePreviewOn = a.modePreviewOn;
            // The processor flag is only ever cleared here, never set, so without an answer a
            // detailed wall keeps its default of main processors.
            if (a.statusKnown) {
                self->m_wallEnabled = a.status.enable;
                if (!a.status.bMainWall)
                    self->m_showMainProcessors = false;
            }
            // Applies whatever the status said, so it comes after it.
            if (!isDetail)
                self->m_showMainProcessors = false;
            // The suffix depends on m_showMainProcessors, so the title is set again once that is
            // settled.
            self->ApplyTitle();
            self->update();
        });
    // Runs straight away, without waiting for the answers requested above.
    LoadWallWindows();
    if (m_host)
        m_host->SetCurrentWall(m_wallId);
    RebuildLayoutPanels();
    LoadSplitScreen();
}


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
    // Escape is used up only by a rubber band or window drag in progress; otherwise it goes on to
    // QWidget. The serial above is raised in both cases.
    if (e->key() == Qt::Key_Escape && (m_band || m_wndDrag)) {
        CancelGesture();
        return;
    }
    // Qt keys are turned into the Windows virtual-key codes that HandleHotKey takes. Only Control
    // is tested, so Ctrl+Shift+E counts as Ctrl+E. Other combinations keep key at 0 and go to
    // QWidget.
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
    // Focus makes this wall the current one; a canvas without a wall id leaves the host's choice
    // alone.
    if (m_host && !m_wallId.empty())
        m_host->SetCurrentWall(m_wallId);
}

void CTVKWall::timerEvent(QTimerEvent *e)
{
    // A timer that is not running has the id 0, which Qt gives to no timer, so these comparisons
    // cannot match by accident.
    if (e->timerId() == m_hotTimer) {
        ExpireHotProtection();
        return;
    }
    if (e->timerId() == m_echoStaleTimer) {
        DropStaleEchoPictures(std::chrono::steady_clock::now());
        return;
    }
    if (e->timerId() == m_refreshTimer) {
        // Qt timers repeat, so this one is killed on its first tick to make it fire once. Its id
        // is reset along with it, or a later timer given the same id would be taken for it.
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
