// The mode pre-edit dialog (see ModePreEditDlg.h): its controls and layout,
// the walls and rights, the drawing of the wall, and the walls changed on the
// master. Beside it: ModeWnd.cpp (a drawn window), ModeNameDlg.cpp (the name
// dialog), ModePreEditWnds.cpp (the drawn windows and the mouse) and
// ModePreEditModes.cpp (the modes list, save and execute).
#include "ModePreEditDlg.h"

#include "core/WallMgrModule.h"
#include "core/WallResourceMgr.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/Conversions.h>
#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/ResImageCache.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_SoftwareUI/DialogUnits.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIMenu.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIRectTracker.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/WndRoad.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <set>

namespace wallmgr {

namespace {

constexpr GUID kSignalDragKind = {0xE4274356, 0x8E7A, 0x40BC, {0x8B, 0x97, 0x4C, 0x95, 0x4E, 0x59, 0x4E, 0xFE}};

const QColor kCell(61, 61, 61), kForbidden(52, 52, 52), kFrame(245, 245, 245);

QColor BodyBackground()
{
    if (ui::GlobalManager::HasTextColor(L"clr_bk_body")) {
        const std::uint32_t c = ui::GlobalManager::GetTextColorRef(L"clr_bk_body");
        return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    }
    return QColor(52, 52, 52);
}

std::atomic<std::uint32_t> g_handleCounter{0};

} // namespace

std::uint32_t NextModeWndHandle() { return g_handleCounter.fetch_add(1) + 1; }

QRect WallToDrawn(const TVK_RECT &rect, int unitW, int unitH, int cellW, int cellH)
{
    TVK_RECT r = rect;
    MapTVKRect(&r, std::uint32_t(unitW), std::uint32_t(unitH), std::uint32_t(cellW), std::uint32_t(cellH), false);
    return QRect(r.left, r.top, int(r.width), int(r.height));
}

TVK_RECT DrawnToWall(const QRect &rect, int unitW, int unitH, int cellW, int cellH)
{
    TVK_RECT r{rect.x(), rect.y(), std::uint32_t(std::max(0, rect.width())), std::uint32_t(std::max(0, rect.height()))};
    MapTVKRect(&r, std::uint32_t(unitW), std::uint32_t(unitH), std::uint32_t(cellW), std::uint32_t(cellH), true);
    return r;
}

int AdjustWndTypeBySignal(const TVK_RESOURCE &resource, int type, std::int32_t *output)
{
    std::int32_t out = 0;
    const auto *signal = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(&resource);
    std::shared_ptr<TVK_RESOURCE> stored;
    if (!signal && FindLocalResourceByID(resource.type, resource.oid, stored))
        signal = dynamic_cast<const BASE_SIGNAL_RESOURCE *>(stored.get());
    if (signal) {
        out = signal->output;
        if (out == 3 && type == WT_LSP) // IP video on a local window: a network window
            type = WT_LNP;
        else if (out == 17)
            type = WT_DVP;
        else if (out == 18)
            type = WT_DAP;
    }
    if (output)
        *output = out;
    return type;
}

// ---------------------------------------------------------------------------
// The canvas: the dialog's client area, on which the wall is drawn and the
// windows live.

class CModeCanvas : public QWidget {
public:
    CModeCanvas(CModePreEditDlg *dialog, QWidget *parent) : QWidget(parent), m_dialog(dialog)
    {
        setAcceptDrops(true);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_dialog->PaintCanvas(p);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            m_dialog->OnLButtonDown(e->position().toPoint(), nullptr);
    }
    void mouseMoveEvent(QMouseEvent *e) override { m_dialog->OnMouseMove(e->position().toPoint()); }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            m_dialog->OnLButtonUp(e->position().toPoint());
    }
    void dragEnterEvent(QDragEnterEvent *e) override
    {
        if (CResourceDragData::FromMime(e->mimeData(), m_dialog->m_dragFormat))
            e->acceptProposedAction();
        else
            e->ignore();
    }
    void dragMoveEvent(QDragMoveEvent *e) override
    {
        if (CResourceDragData::FromMime(e->mimeData(), m_dialog->m_dragFormat))
            e->acceptProposedAction();
        else
            e->ignore();
    }
    void dropEvent(QDropEvent *e) override
    {
        if (m_dialog->OnDropSignals(e->position().toPoint(), e->mimeData()))
            e->acceptProposedAction();
        else
            e->ignore();
    }

private:
    CModePreEditDlg *m_dialog;
};

// ---------------------------------------------------------------------------
// CModePreEditDlg: construction and layout

CModePreEditDlg::CModePreEditDlg(QWidget *parent)
    : CSUIDialog(parent), m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"mode pre-edit"))
{
    setModal(false);
    setWindowTitle(QString::fromStdWString(Text(L"IDD_DIALOG_MODE_PREEDIT")));
    BuildControls();
    m_admin = IsAdmin() != 0;
    LoadWalls();
    FillWallCombo();
    m_dragFormat = GetDragDropFormatFromHelper(kSignalDragKind);
    const QSize size = ui::DialogUnitsToPixels(533, 255);
    resize(size + QSize(0, GetCaptionSize().height()));
    LayoutControls();
    CalcWallLayout();
    UpdateButtons();
}

CModePreEditDlg::~CModePreEditDlg()
{
    m_worker->Stop(std::chrono::milliseconds(4000));
}

std::wstring CModePreEditDlg::T(const wchar_t *key, const wchar_t *fallback) const
{
    return TextOr(key, fallback);
}

void CModePreEditDlg::BuildControls()
{
    QWidget *client = Client() ? Client() : this;
    m_canvas = new CModeCanvas(this, client);
    m_lblWall = new QLabel(QString::fromStdWString(T(L"IDC_STATIC_WALL", L"显示墙")), m_canvas);
    m_lblWall->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_wallCombo = new CSUIComboBox(m_canvas);
    m_lblType = new QLabel(QString::fromStdWString(T(L"IDC_STATIC_WNDTYPE", L"窗口类型")), m_canvas);
    m_lblType->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_typeCombo = new CSUIComboBox(m_canvas);
    m_typeCombo->addItem(QString::fromStdWString(T(L"IDS_STR_LSPWND", L"LSP")), WT_LSP);
    m_typeCombo->addItem(QString::fromStdWString(T(L"IDS_STR_DSPWND", L"DSP")), WT_DSP);
    m_typeCombo->setCurrentIndex(0);
    m_list = new CSUIListCtrl(m_canvas);
    m_list->InsertColumn(0, T(L"IDS_STR_INDEX", L"序号").c_str(), ui::LVCFMT_LEFT, 40);
    m_list->InsertColumn(1, T(L"IDS_STR_MODE", L"模式").c_str(), ui::LVCFMT_LEFT, 160);
    m_list->InsertColumn(2, T(L"IDS_STR_DISPLAYWALL", L"显示墙").c_str(), ui::LVCFMT_LEFT, 150);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The wall column reaches the list's right edge whatever the font and the
    // scroll bar leave: the skinned header paints nothing past its last
    // section, which showed as a black block.
    m_list->GetHeaderCtrl().setStretchLastSection(true);
    auto button = [&](int id, const wchar_t *key, const wchar_t *fallback) {
        auto *b = new CSUIButton(m_canvas);
        b->setText(QString::fromStdWString(T(key, fallback)));
        ui::SetCtrlId(b, id);
        return b;
    };
    m_add = button(kBtnAddMode, L"IDC_BUTTON_ADD_MODE", L"添加模式");
    m_save = button(kBtnSaveMode, L"IDC_BUTTON_SAVE_MODE", L"保存模式");
    m_execute = button(kBtnExecute, L"IDC_BUTTON_EXCUTE", L"执行");
    ui::SetCtrlId(m_wallCombo, kCmbWall);
    ui::SetCtrlId(m_typeCombo, kCmbWndType);
    ui::SetCtrlId(m_list, kListModes);
    m_band = new QRubberBand(QRubberBand::Rectangle, m_canvas);
    m_band->hide();
    connect(m_add, &QPushButton::clicked, this, &CModePreEditDlg::OnAddMode);
    connect(m_save, &QPushButton::clicked, this, &CModePreEditDlg::OnSaveMode);
    connect(m_execute, &QPushButton::clicked, this, &CModePreEditDlg::OnExecuteMode);
    connect(m_wallCombo, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return;
        const QString id = m_wallCombo->itemData(index).toString();
        SelectWall(id.toStdWString());
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &selected, const QItemSelection &) {
                if (!selected.indexes().isEmpty())
                    OnModeSelected(selected.indexes().front().row());
                UpdateButtons();
            });
}

void CModePreEditDlg::resizeEvent(QResizeEvent *event)
{
    CSUIDialog::resizeEvent(event);
    LayoutControls();
    CalcWallLayout();
    PlaceModeWnds();
}

void CModePreEditDlg::LayoutControls()
{
    if (!m_canvas)
        return;
    QWidget *client = m_canvas->parentWidget();
    m_canvas->setGeometry(0, 0, client->width(), client->height());
    auto du = [](int x, int y) { return ui::DialogUnitsToPixels(x, y); };
    auto at = [&](QWidget *w, int x, int y, int cx, int cy) {
        const QSize p = du(x, y), s = du(cx, cy);
        w->setGeometry(QRect(QPoint(p.width(), p.height()), s));
    };
    const int h = m_canvas->height();
    const QSize bottomMargin = du(0, 255 - 251);
    at(m_lblWall, 3, 4, 26, 9);
    at(m_wallCombo, 35, 2, 91, 12);
    // The label takes the whole gap between the two combos: translated
    // texts are longer than the template's.
    at(m_lblType, 128, 4, 41, 9);
    at(m_typeCombo, 171, 2, 84, 12);
    const QSize btn = du(60, 14), listPos = du(6, 18), listW = du(251, 0);
    const int btnTop = h - bottomMargin.height() - btn.height();
    m_add->setGeometry(du(1, 0).width(), btnTop, du(60, 0).width(), btn.height());
    m_save->setGeometry(du(70, 0).width(), btnTop, du(62, 0).width(), btn.height());
    m_execute->setGeometry(du(197, 0).width(), btnTop, du(60, 0).width(), btn.height());
    m_list->setGeometry(listPos.width(), listPos.height(), listW.width(),
                        std::max(10, btnTop - du(0, 3).height() - listPos.height()));
}

QRect CModePreEditDlg::DrawArea() const
{
    if (!m_canvas)
        return {};
    const QSize tl = ui::DialogUnitsToPixels(262, 5), margin = ui::DialogUnitsToPixels(533 - 530, 255 - 251);
    return QRect(QPoint(tl.width(), tl.height()),
                 QPoint(m_canvas->width() - margin.width() - 1, m_canvas->height() - margin.height() - 1));
}

// ---------------------------------------------------------------------------
// Walls and rights

void CModePreEditDlg::LoadWalls()
{
    m_unitMap.clear();
    m_walls.clear();
    m_permitted.clear();
    m_permittedSet.clear();
    m_rows = m_columns = m_unitW = m_unitH = 0;
    m_wallId.clear();
    InvokeTVKEvent2(&EVENT_GET_CURRENT_WALL, nullptr, &m_wallId);
    std::uint64_t read = 0; // the walls' read, where the whole list is read
    if (m_admin) {
        m_userId = L"RT_USER.admin";
        read = EnumLocalResourceByType(RT_WALL, m_walls);
    } else {
        LOGIN_INFO login;
        GetLoginInfo(&login);
        std::shared_ptr<TVK_RESOURCE> user;
        if (FindLocalResourceByName(RT_USER, login.userName, user) && user) {
            m_userId = user->oid;
            if (const auto *u = dynamic_cast<const BASE_USER_RESOURCE *>(user.get())) {
                m_wallOption = u->walloption;
                if (u->walloption == 0) {
                    read = EnumLocalResourceByType(RT_WALL, m_walls);
                    for (const auto &w : m_walls) {
                        std::shared_ptr<TVK_RESOURCE> detail;
                        const auto *wall = dynamic_cast<const BASE_WALL_RESOURCE *>(w.get());
                        if (!wall && FindLocalResourceDetailByID(RT_WALL, w->oid, detail))
                            wall = dynamic_cast<const BASE_WALL_RESOURCE *>(detail.get());
                        std::list<unsigned long> &units = m_unitMap[w->oid];
                        if (wall)
                            for (std::uint32_t r = 0; r < wall->row; ++r)
                                for (std::uint32_t c = 0; c < wall->column; ++c)
                                    units.push_back(r * 256 + c);
                    }
                } else if (u->walloption == 1) {
                    std::map<std::wstring, std::list<QRect>> areas;
                    if (std::uint64_t unread = 0; !GetUnitListByUserPriority(m_userId, m_unitMap, areas, &unread))
                        SayRightsUnread(L"CModePreEditDlg::LoadWalls", L"", unread);
                    for (const auto &[id, units] : m_unitMap) {
                        std::shared_ptr<TVK_RESOURCE> wall;
                        if (FindLocalResourceByID(RT_WALL, id, wall) && wall)
                            m_walls.push_back(wall);
                    }
                }
            }
        }
    }
    // Walls that could not be read are said once the dialog is up (it loads
    // them while it is made), never a dialog without walls.
    if ((read & 0xFFFFFFFFu) != 0)
        QMetaObject::invokeMethod(
            this,
            [this, read] {
                ShowText(ReadFailureText(
                    TextOr(L"IDS_STR_UNREAD_WALL", L"The walls could not be read from the master: %s"), read));
            },
            Qt::QueuedConnection);
    std::shared_ptr<TVK_RESOURCE> detail;
    if (!m_wallId.empty() && FindLocalResourceDetailByID(RT_WALL, m_wallId, detail))
        TakeWall(detail);
}

void CModePreEditDlg::SayRightsUnread(const wchar_t *where, const std::wstring &wallId, std::uint64_t unread)
{
    LogHelper::GetInstance()->Warn(where, __LINE__, L"the wall rights of {} could not be read{}{}: {:x}", m_userId,
                                   wallId.empty() ? L"" : L" for ", wallId, unread);
    // Said once the dialog is up (the walls load while it is made).
    QMetaObject::invokeMethod(
        this,
        [this, unread] {
            ShowText(ReadFailureText(
                TextOr(L"IDS_STR_UNREAD_WALLRIGHT", L"Your rights on the walls could not be read from the master: %s"),
                unread));
        },
        Qt::QueuedConnection);
}

void CModePreEditDlg::TakeWall(const std::shared_ptr<TVK_RESOURCE> &record)
{
    const auto *wall = dynamic_cast<const BASE_WALL_RESOURCE *>(record.get());
    if (!wall)
        return;
    m_wallId = wall->oid;
    m_rows = int(wall->row);
    m_columns = int(wall->column);
    m_unitW = int(wall->unitwidth);
    m_unitH = int(wall->unitheight);
    auto it = m_unitMap.find(m_wallId);
    m_permitted = it != m_unitMap.end() ? it->second : std::list<unsigned long>();
    m_permittedSet.assign(m_permitted.empty() ? 0 : std::size_t(*std::max_element(m_permitted.begin(), m_permitted.end())) + 1,
                          false);
    for (unsigned long u : m_permitted)
        m_permittedSet[u] = true;
    m_restricted.reset();
    GetWallRestrictedArea(m_wallId, m_restricted);
    if (m_canvas)
        m_canvas->update();
}

void CModePreEditDlg::FillWallCombo()
{
    const QSignalBlocker block(m_wallCombo);
    m_wallCombo->clear();
    for (const auto &w : m_walls)
        m_wallCombo->addItem(QString::fromStdWString(w->name), QString::fromStdWString(w->oid));
    m_wallCombo->setCurrentIndex(m_wallCombo->findData(QString::fromStdWString(m_wallId)));
}

void CModePreEditDlg::SelectWall(const std::wstring &wallId)
{
    std::shared_ptr<TVK_RESOURCE> detail;
    if (!FindLocalResourceDetailByID(RT_WALL, wallId, detail) || !dynamic_cast<BASE_WALL_RESOURCE *>(detail.get()))
        return;
    TakeWall(detail);
    {
        const QSignalBlocker block(m_wallCombo);
        m_wallCombo->setCurrentIndex(m_wallCombo->findData(QString::fromStdWString(m_wallId)));
    }
    CalcWallLayout();
    PlaceModeWnds();
}

bool CModePreEditDlg::IsUnitUsable(int row, int column) const
{
    const std::size_t unit = std::size_t(row) * 256 + std::size_t(column);
    if (!m_admin && (row < 0 || column < 0 || unit >= m_permittedSet.size() || !m_permittedSet[unit]))
        return false;
    if (m_restricted)
        for (const RESTRICTED_RECT &a : m_restricted->area)
            if (a.Contains(std::uint32_t(row), std::uint32_t(column)))
                return false;
    return true;
}

bool CModePreEditDlg::IsRectUsable(const QRect &rect) const
{
    if (m_cellW <= 0 || m_cellH <= 0)
        return false;
    const int left = rect.x(), top = rect.y(), right = rect.x() + rect.width(), bottom = rect.y() + rect.height();
    if (left < 0 || top < 0)
        return false;
    const int r0 = top / m_cellH, c0 = left / m_cellW;
    const int r1 = bottom / m_cellH - (bottom % m_cellH == 0 ? 1 : 0);
    const int c1 = right / m_cellW - (right % m_cellW == 0 ? 1 : 0);
    if (r1 >= m_rows || c1 >= m_columns)
        return false;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            if (!IsUnitUsable(r, c))
                return false;
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

WallLayout ComputeWallLayout(const QRect &area, int rows, int columns)
{
    WallLayout out;
    const int W = area.width(), H = area.height();
    if (rows <= 0 || columns <= 0 || W <= 0 || H <= 0)
        return out;
    // Cells are always 4:3; the side that runs out first decides.
    if (W * 3 / columns < H * 4 / rows) {
        out.cellWidth = W / columns;
        out.cellHeight = out.cellWidth * 3 / 4;
    } else {
        out.cellHeight = H / rows;
        out.cellWidth = out.cellHeight * 4 / 3;
    }
    const int dw = columns * out.cellWidth, dh = rows * out.cellHeight;
    out.wall = QRect(area.left() + (W - dw) / 2, area.top() + (H - dh) / 2, dw, dh);
    out.valid = true;
    return out;
}

void CModePreEditDlg::CalcWallLayout()
{
    const WallLayout layout = ComputeWallLayout(DrawArea(), m_rows, m_columns);
    if (layout.valid) {
        m_cellW = layout.cellWidth;
        m_cellH = layout.cellHeight;
        m_drawnWall = layout.wall;
    }
    if (m_canvas)
        m_canvas->update();
}

QRect CModePreEditDlg::ToDrawn(const TVK_RECT &r) const
{
    return WallToDrawn(r, m_unitW, m_unitH, m_cellW, m_cellH).translated(m_drawnWall.topLeft());
}

TVK_RECT CModePreEditDlg::ToWall(const QRect &r) const
{
    return DrawnToWall(r.translated(-m_drawnWall.topLeft()), m_unitW, m_unitH, m_cellW, m_cellH);
}

void CModePreEditDlg::PaintCanvas(QPainter &p)
{
    p.fillRect(m_canvas->rect(), BodyBackground());
    if (m_rows == 0 || m_columns == 0 || m_unitW == 0 || m_unitH == 0 || m_wallId.empty())
        return;
    DrawWallForUser(m_userId, m_wallId, &p, m_rows, m_columns, m_cellW, m_cellH, m_permitted, m_restricted,
                    m_drawnWall, kFrame, true, kCell, kCell, kForbidden, kForbidden);
}

void CModePreEditDlg::PlaceModeWnds()
{
    for (CModeWnd *w : m_wnds) {
        if (w->wallId == m_wallId && m_cellW > 0) {
            w->setGeometry(ToDrawn(w->record.rect));
            w->show();
            w->update();
        } else {
            w->hide();
        }
    }
}

// ---------------------------------------------------------------------------
// Walls changed on the master

void CModePreEditDlg::AddWall(const std::wstring &id)
{
    std::shared_ptr<TVK_RESOURCE> wall;
    if (!FindLocalResourceDetailByID(RT_WALL, id, wall) || !wall)
        return;
    if (std::any_of(m_walls.begin(), m_walls.end(), [&](const auto &w) { return w->oid == id; }))
        return;
    // A wall added while the dialog is open gets this user's units too.
    if (!m_admin) {
        std::list<unsigned long> &units = m_unitMap[id];
        units.clear();
        if (m_wallOption == 0) {
            if (const auto *w = dynamic_cast<const BASE_WALL_RESOURCE *>(wall.get()))
                for (std::uint32_t r = 0; r < w->row; ++r)
                    for (std::uint32_t c = 0; c < w->column; ++c)
                        units.push_back(r * 256 + c);
        } else if (m_wallOption == 1) {
            std::list<QRect> areas;
            if (std::uint64_t unread = 0; !GetUnitListByUserPriorityEx(m_userId, id, units, areas, &unread))
                SayRightsUnread(L"CModePreEditDlg::AddWall", id, unread);
        }
    }
    m_walls.push_back(wall);
    m_wallCombo->addItem(QString::fromStdWString(wall->name), QString::fromStdWString(wall->oid));
    if (m_wallCombo->count() == 1) {
        m_wallCombo->setCurrentIndex(0);
        TakeWall(wall);
        CalcWallLayout();
        PlaceModeWnds();
    }
    UpdateButtons();
}

void CModePreEditDlg::RemoveWall(const std::wstring &id)
{
    m_walls.remove_if([&](const auto &w) { return w->oid == id; });
    const int entry = m_wallCombo->findData(QString::fromStdWString(id));
    if (entry >= 0) {
        const QSignalBlocker block(m_wallCombo);
        m_wallCombo->removeItem(entry);
        m_wallCombo->setCurrentIndex(-1);
    }
    for (int row = int(m_modes.size()) - 1; row >= 0; --row)
        if (m_modes[std::size_t(row)]->wallid == id) {
            m_list->DeleteItem(row);
            m_modes.erase(m_modes.begin() + row);
        }
    std::vector<CModeWnd *> gone;
    for (CModeWnd *w : m_wnds)
        if (w->wallId == id)
            gone.push_back(w);
    for (CModeWnd *w : gone)
        RemoveWnd(w);
    if (id == m_wallId) {
        m_wallId.clear();
        m_rows = m_columns = m_unitW = m_unitH = 0;
        m_permitted.clear();
        m_permittedSet.clear();
        m_restricted.reset();
        CalcWallLayout();
        PlaceModeWnds();
    }
    UpdateButtons();
}

void CModePreEditDlg::ModifyWall(const std::wstring &id)
{
    // A change elsewhere (a rename, a new size) keeps the entry, its rows
    // and windows: unsaved work is not lost.
    std::shared_ptr<TVK_RESOURCE> wall;
    if (!FindLocalResourceDetailByID(RT_WALL, id, wall) || !wall)
        return;
    bool known = false;
    for (auto &w : m_walls)
        if (w->oid == id) {
            w = wall;
            known = true;
        }
    if (!known) {
        AddWall(id);
        return;
    }
    const int entry = m_wallCombo->findData(QString::fromStdWString(id));
    if (entry >= 0)
        m_wallCombo->setItemText(entry, QString::fromStdWString(wall->name));
    for (std::size_t row = 0; row < m_modes.size(); ++row)
        if (m_modes[row]->wallid == id)
            m_list->SetItemText(int(row), 2, wall->name.c_str());
    if (id == m_wallId) {
        TakeWall(wall);
        CalcWallLayout();
        PlaceModeWnds();
    }
}

bool CModePreEditDlg::event(QEvent *e)
{
    if (e->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(e);
        if (m->message == WM_WALL_RESOURCE_ADDED || m->message == WM_WALL_RESOURCE_DELETED ||
            m->message == WM_WALL_RESOURCE_MODIFIED) {
            if (m->wParam) {
                const std::wstring id = *reinterpret_cast<const std::wstring *>(m->wParam);
                if (m->message == WM_WALL_RESOURCE_ADDED)
                    AddWall(id);
                else if (m->message == WM_WALL_RESOURCE_DELETED)
                    RemoveWall(id);
                else
                    ModifyWall(id);
            }
            return true;
        }
    }
    return CSUIDialog::event(e);
}

QWidget *OpenModePreEditDialog(QWidget *parent)
{
    auto *dlg = new CModePreEditDlg(parent);
    dlg->setAttribute(Qt::WA_DeleteOnClose, false);
    return dlg;
}

} // namespace wallmgr
