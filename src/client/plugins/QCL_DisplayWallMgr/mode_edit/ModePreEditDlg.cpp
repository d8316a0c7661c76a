// The mode pre-edit dialog, its name dialog and its drawn windows.
#include "ModePreEditDlg.h"

#include "core/WallMgrModule.h"
#include "core/WallResourceMgr.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/Conversions.h>
#include <QCL_PlexaExplorerHelper/DragPayload.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/ResImageCache.h>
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
constexpr unsigned kRequestTimeoutMs = 3000;
const std::wstring kLangCHS = L"CHS";

const QColor kCell(61, 61, 61), kForbidden(52, 52, 52), kFrame(245, 245, 245), kActiveTitle(153, 180, 209),
    kTitle(191, 205, 219), kBody(68, 231, 50);

QColor BodyBackground()
{
    if (ui::GlobalManager::HasTextColor(L"clr_bk_body")) {
        const std::uint32_t c = ui::GlobalManager::GetTextColorRef(L"clr_bk_body");
        return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    }
    return QColor(52, 52, 52);
}

std::atomic<std::uint32_t> g_handleCounter{0};

bool DownKey(int vk) { return IsKeyDown(vk); }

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
// CModeWnd

CModeWnd::CModeWnd(CModePreEditDlg *dialog, QWidget *canvas, const TVK_WINDOW &r, std::wstring wall)
    : QWidget(canvas), record(r), saved(r.rect), wallId(std::move(wall)), m_dialog(dialog)
{
    // Not opaque: Qt would then blit each moved window and compute its
    // overlap with every sibling, quadratic in a group move (the profile of
    // 200 windows moved at once showed a quarter of the time there).
    setAcceptDrops(false);
    // The signal shown in the title: the first node's resource, else a
    // placeholder named after the window's command.
    std::shared_ptr<TVK_RESOURCE> found;
    if (!record.spathroad.empty()) {
        const WND_SPATH_PORT &src = record.spathroad.front().src;
        if (FindLocalResourceDetailByID(src.type, src.oid, found) && dynamic_cast<BASE_SIGNAL_RESOURCE *>(found.get()))
            signal = found;
    }
    if (!signal) {
        auto placeholder = std::make_shared<SIGNAL_RESOURCE>();
        placeholder->type = RT_SIGNAL;
        placeholder->name = record.command;
        placeholder->output = record.type == WT_DAP ? 18 : record.type == WT_DVP ? 17 : 0;
        signal = placeholder;
    }
}

std::wstring CModeWnd::Title() const { return signal ? signal->name : std::wstring(); }

void CModeWnd::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect client = rect();
    const bool active = m_dialog->ActiveWnd() == this;
    const QColor title = active ? kActiveTitle : kTitle;
    p.fillRect(QRect(0, 0, client.width(), kTitleHeight), title);
    p.fillRect(QRect(0, kTitleHeight, client.width(), client.height() - kTitleHeight), kBody);
    p.setPen(title);
    p.drawRect(client.adjusted(0, 0, -1, -1));
    if (signal) {
        const bool iconMode = true;
        DrawResImage(&p, 0, 2, signal, &iconMode);
        p.setPen(Qt::black);
        const QRect text(20, 0, std::max(0, client.width() - 22), kTitleHeight);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   p.fontMetrics().elidedText(QString::fromStdWString(signal->name), Qt::ElideRight, text.width()));
    }
    if (selected) {
        // The handles of a selected window, as the rectangle tracker draws them.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const int h = 6, w = client.width(), hh = client.height();
        for (QPoint c : {QPoint(0, 0), QPoint(w - h, 0), QPoint(0, hh - h), QPoint(w - h, hh - h),
                         QPoint((w - h) / 2, 0), QPoint((w - h) / 2, hh - h), QPoint(0, (hh - h) / 2),
                         QPoint(w - h, (hh - h) / 2)})
            p.drawRect(QRect(c, QSize(h, h)));
    }
}

void CModeWnd::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        m_dialog->OnLButtonDown(mapTo(m_dialog->Canvas(), e->position().toPoint()), this);
}

void CModeWnd::mouseMoveEvent(QMouseEvent *e)
{
    m_dialog->OnMouseMove(mapTo(m_dialog->Canvas(), e->position().toPoint()));
}

void CModeWnd::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        m_dialog->OnLButtonUp(mapTo(m_dialog->Canvas(), e->position().toPoint()));
}

void CModeWnd::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        OnDoubleClick();
}

void CModeWnd::contextMenuEvent(QContextMenuEvent *e) { OnContextMenu(e->globalPos()); }

void CModeWnd::OnDoubleClick()
{
    m_dialog->MakeActive(this);
    m_dialog->SelectModeWnd(this, true);
    const int uw = m_dialog->m_unitW, uh = m_dialog->m_unitH;
    if (uw <= 0 || uh <= 0)
        return;
    const int x = record.rect.left, y = record.rect.top, w = int(record.rect.width), h = int(record.rect.height);
    const int c0 = x / uw, r0 = y / uh, c1 = (x + w - 1) / uw, r1 = (y + h - 1) / uh;
    const TVK_RECT cover{c0 * uw, r0 * uh, std::uint32_t((c1 - c0 + 1) * uw), std::uint32_t((r1 - r0 + 1) * uh)};
    TVK_RECT next = cover;
    if (record.rect == cover) {
        const bool savedInside = saved.left >= cover.left && saved.left < cover.left + int(cover.width) &&
                                 saved.top >= cover.top && saved.top < cover.top + int(cover.height);
        next = savedInside ? saved : record.rect;
    }
    record.rect = next;
    setGeometry(m_dialog->ToDrawn(next));
    TopWndFromHelper(m_dialog->CurrentWall(), &record);
    update();
}

void CModeWnd::OnContextMenu(QPoint screen)
{
    m_dialog->MakeActive(this);
    m_dialog->SelectModeWnd(this, false);
    TopWndFromHelper(m_dialog->CurrentWall(), &record);
    std::vector<CModeWnd *> chosen;
    menuTargets.clear();
    if (m_dialog->CollectSelectedWnds(chosen, record.handle))
        for (CModeWnd *w : chosen)
            menuTargets.push_back(w->record);
    else
        menuTargets.push_back(record);
    unsigned command = 0;
    if (m_dialog->trackMenu) {
        command = m_dialog->trackMenu(this, screen);
    } else {
        CSUIMenu menu;
        menu.AppendMenuW(ui::MF_STRING, kCmdCloseModeWnd, m_dialog->T(L"ID_CLOSE_MODE_WND", L"关闭").c_str());
        menu.AppendMenuW(ui::MF_STRING, kCmdCloseAllModeWnd,
                         m_dialog->T(L"ID_CLOSE_ALL_MODE_WND", L"关闭所有").c_str());
        command = unsigned(menu.TrackPopupMenu(ui::TPM_LEFTALIGN | ui::TPM_RETURNCMD, screen.x(), screen.y(), this));
    }
    // The window may be gone after the command: copy what it needs first.
    const std::list<TVK_WINDOW> targets = menuTargets;
    CModePreEditDlg *dialog = m_dialog;
    if (command == kCmdCloseModeWnd)
        dialog->CloseModeWnds(targets);
    else if (command == kCmdCloseAllModeWnd)
        dialog->CloseAllModeWnds();
}

// ---------------------------------------------------------------------------
// CModeNameDlg

std::wstring CModeNameDlg::Trim(const std::wstring &text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && std::iswspace(text[b]))
        ++b;
    while (e > b && std::iswspace(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

std::wstring CModeNameDlg::CheckName(const std::wstring &name, bool listed, bool onMaster)
{
    if (name.empty() || name.size() > std::size_t(kMaxNameLength))
        return L"IDS_ERROR_MODENAMEEMPTY";
    if (!listed && onMaster)
        return L"IDS_ERROR_MODENAMEEXISTED";
    return {};
}

CModeNameDlg::CModeNameDlg(CModePreEditDlg *owner, const std::vector<std::wstring> &listedNames)
    : CSUIDialog(owner), m_owner(owner)
{
    auto text = [](const wchar_t *key, const wchar_t *fallback) {
        return QString::fromStdWString(TextOr(key, fallback));
    };
    setWindowTitle(QString::fromStdWString(Text(L"IDD_DIALOG_MODE_NAME")));
    setModal(true);
    QWidget *client = Client() ? Client() : this;
    const QSize size = ui::DialogUnitsToPixels(235, 75);
    client->setMinimumSize(size);
    auto place = [](QWidget *w, int x, int y, int cx, int cy) {
        const QSize p = ui::DialogUnitsToPixels(x, y), s = ui::DialogUnitsToPixels(cx, cy);
        w->setGeometry(QRect(QPoint(p.width(), p.height()), s));
    };
    auto *label = new QLabel(text(L"IDC_STATIC_MODENAME", L"模式名称"), client);
    place(label, 15, 18, 49, 11);
    m_combo = new CSUIComboBox(client);
    m_combo->setEditable(true);
    std::vector<std::wstring> names = listedNames;
    std::sort(names.begin(), names.end());
    for (const std::wstring &n : names)
        m_combo->addItem(QString::fromStdWString(n));
    m_combo->setCurrentIndex(-1);
    m_combo->setEditText(QString());
    place(m_combo, 71, 17, 141, 12);
    auto *ok = new CSUIButton(client);
    ok->setText(text(L"IDOK", L"确定"));
    ok->setDefault(true);
    place(ok, 95, 54, 50, 14);
    auto *cancel = new CSUIButton(client);
    cancel->setText(text(L"IDCANCEL", L"取消"));
    place(cancel, 149, 54, 50, 14);
    connect(ok, &QPushButton::clicked, this, &CModeNameDlg::OnOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(size + QSize(0, GetCaptionSize().height()));
}

void CModeNameDlg::OnOk()
{
    const std::wstring name = Trim(m_combo->currentText().toStdWString());
    std::shared_ptr<TVK_RESOURCE> stored;
    const bool listed = m_owner && m_owner->FindModeByName(name);
    const bool onMaster = !name.empty() && FindLocalResourceByName(RT_MODE, name, stored);
    const std::wstring refusal = CheckName(name, listed, onMaster);
    if (!refusal.empty()) {
        if (message)
            message(refusal);
        else
            CSUIMsgBox(this, Text(refusal.c_str()).c_str(), Text(L"IDS_TIPS").c_str(), ui::MB_OK);
        m_combo->setFocus();
        return;
    }
    m_name = name;
    accept();
}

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
    if (m_admin) {
        m_userId = L"RT_USER.admin";
        EnumLocalResourceByType(RT_WALL, m_walls);
    } else {
        LOGIN_INFO login;
        GetLoginInfo(&login);
        std::shared_ptr<TVK_RESOURCE> user;
        if (FindLocalResourceByName(RT_USER, login.userName, user) && user) {
            m_userId = user->oid;
            if (const auto *u = dynamic_cast<const BASE_USER_RESOURCE *>(user.get())) {
                m_wallOption = u->walloption;
                if (u->walloption == 0) {
                    EnumLocalResourceByType(RT_WALL, m_walls);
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
                    GetUnitListByUserPriority(m_userId, m_unitMap, areas);
                    for (const auto &[id, units] : m_unitMap) {
                        std::shared_ptr<TVK_RESOURCE> wall;
                        if (FindLocalResourceByID(RT_WALL, id, wall) && wall)
                            m_walls.push_back(wall);
                    }
                }
            }
        }
    }
    std::shared_ptr<TVK_RESOURCE> detail;
    if (!m_wallId.empty() && FindLocalResourceDetailByID(RT_WALL, m_wallId, detail))
        TakeWall(detail);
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
// Drawn windows

void CModePreEditDlg::MakeActive(CModeWnd *wnd)
{
    if (m_active == wnd)
        return;
    CModeWnd *old = m_active;
    m_active = wnd;
    if (old)
        old->update();
    if (wnd) {
        wnd->raise();
        wnd->update();
    }
}

CModeWnd *CModePreEditDlg::CreateModeWnd(const TVK_WINDOW &record)
{
    auto *wnd = new CModeWnd(this, m_canvas, record, m_wallId);
    wnd->setGeometry(ToDrawn(record.rect));
    wnd->show();
    m_wnds.push_back(wnd);
    MakeActive(wnd);
    return wnd;
}

bool CModePreEditDlg::CreateWndsForSignals(QRect rect, const std::vector<std::shared_ptr<TVK_RESOURCE>> &resources)
{
    if (resources.empty())
        return false;
    std::int32_t state = 0;
    std::wstring wall = m_wallId;
    InvokeTVKEvent2(&EVENT_QUERY_WALL_STATE, &wall, &state);
    const std::uint32_t desktop = state != 0 ? 1u : 0u;
    const int chosenType = m_typeCombo->currentIndex() == 1 ? WT_DSP : WT_LSP;
    const QRect relative = rect.translated(-m_drawnWall.topLeft());
    if (!IsRectUsable(relative))
        return false;
    const TVK_RECT wallRect = ToWall(rect);
    int rows = 1, columns = 1;
    GetSquareRowCol(int(resources.size()), &rows, &columns);
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    const std::uint32_t w = wallRect.width / std::uint32_t(columns), h = wallRect.height / std::uint32_t(rows);
    auto node = [](const TVK_RESOURCE &r, std::int32_t output) {
        WND_SPATH_NODE n;
        n.src.oid = r.oid;
        n.src.type = r.type;
        n.src.channeloutput = output;
        return n;
    };
    if (DownKey(VK_MENU)) {
        TVK_WINDOW win;
        win.handle = NextModeWndHandle();
        win.type = chosenType;
        win.rect = wallRect;
        win.WallDesktopmode = desktop;
        for (const auto &r : resources) {
            if (!r)
                continue;
            std::int32_t output = 0;
            win.type = AdjustWndTypeBySignal(*r, win.type, &output);
            win.spathroad.push_back(node(*r, output));
        }
        CreateModeWnd(win);
        return true;
    }
    int i = 0;
    for (const auto &r : resources) {
        if (!r) {
            ++i;
            continue;
        }
        TVK_WINDOW win;
        win.handle = NextModeWndHandle();
        std::int32_t output = 0;
        win.type = AdjustWndTypeBySignal(*r, chosenType, &output);
        win.rect = TVK_RECT{wallRect.left + std::int32_t((i % columns) * int(w)),
                            wallRect.top + std::int32_t((i / columns) * int(h)), w, h};
        win.WallDesktopmode = desktop;
        win.spathroad.push_back(node(*r, output));
        CreateModeWnd(win);
        ++i;
    }
    return true;
}

bool CModePreEditDlg::OnDropSignals(QPoint point, const QMimeData *data)
{
    if (!m_drawnWall.contains(point) || m_cellW <= 0 || m_cellH <= 0)
        return false;
    const CResourceDragData *payload = CResourceDragData::FromMime(data, m_dragFormat);
    if (!payload)
        return true; // unreadable data: answered, nothing made
    // The list is held in shared ownership: it outlives whatever the drag
    // source does while the windows are made.
    const std::shared_ptr<const CResourceDragData::List> list = payload->Resources();
    const int x0 = m_drawnWall.left() + ((point.x() - m_drawnWall.left()) / m_cellW) * m_cellW;
    const int y0 = m_drawnWall.top() + ((point.y() - m_drawnWall.top()) / m_cellH) * m_cellH;
    if (list && !list->empty() && list->front() && list->front()->type == RT_SIGNAL)
        CreateWndsForSignals(QRect(x0, y0, m_cellW, m_cellH), *list);
    else
        ShowMessage(L"IDS_ERROR_UNKNOWNSIGNAL");
    return true;
}

void CModePreEditDlg::RemoveWnd(CModeWnd *wnd)
{
    if (m_active == wnd)
        m_active = nullptr;
    if (m_pressed == wnd)
        m_drag = Drag::None;
    m_wnds.erase(std::remove(m_wnds.begin(), m_wnds.end(), wnd), m_wnds.end());
    wnd->hide();
    wnd->deleteLater();
}

void CModePreEditDlg::CloseModeWnds(const std::list<TVK_WINDOW> &targets)
{
    for (const TVK_WINDOW &t : targets) {
        auto it = std::find_if(m_wnds.begin(), m_wnds.end(), [&](CModeWnd *w) { return w->record.handle == t.handle; });
        if (it != m_wnds.end())
            RemoveWnd(*it);
    }
    m_canvas->update(m_drawnWall);
}

void CModePreEditDlg::CloseAllModeWnds()
{
    std::vector<CModeWnd *> gone;
    for (CModeWnd *w : m_wnds)
        if (w->wallId == m_wallId)
            gone.push_back(w);
    for (CModeWnd *w : gone)
        RemoveWnd(w);
    if (!gone.empty())
        m_canvas->update(m_drawnWall);
}

bool CModePreEditDlg::CollectSelectedWnds(std::vector<CModeWnd *> &out, std::uint32_t handle) const
{
    bool found = false;
    for (CModeWnd *w : m_wnds)
        if (w->selected) {
            out.push_back(w);
            found = found || w->record.handle == handle;
        }
    return found;
}

void CModePreEditDlg::SelectModeWnd(CModeWnd *wnd, bool single)
{
    std::vector<CModeWnd *> selected;
    const bool among = wnd && CollectSelectedWnds(selected, wnd->record.handle);
    if (!wnd) {
        for (CModeWnd *w : m_wnds)
            if (w->selected) {
                w->selected = false;
                w->update();
            }
        return;
    }
    if (!among || single)
        for (CModeWnd *w : selected)
            if (w != wnd) {
                w->selected = false;
                w->update();
            }
    if (!wnd->selected) {
        wnd->selected = true;
        wnd->update();
    }
}

void CModePreEditDlg::MoveSelectedByDelta(int dl, int dt, int dr, int db)
{
    std::vector<CModeWnd *> selected;
    CollectSelectedWnds(selected, 0);
    // One repaint of the canvas after the group has moved instead of two
    // dirty rectangles per window, each mapped up to the dialog.
    QRect dirty;
    const bool batch = selected.size() > 1 && m_canvas->updatesEnabled();
    if (batch)
        m_canvas->setUpdatesEnabled(false);
    for (CModeWnd *w : selected) {
        if (w->wallId != m_wallId)
            continue;
        const QRect g = w->geometry();
        QRect moved(QPoint(g.left() + dl, g.top() + dt), QPoint(g.right() + dr, g.bottom() + db));
        // Rounding wall pixels to drawn ones can put a window's far edge one
        // pixel past the drawn wall; that pixel is not another unit.
        if (moved.right() == m_drawnWall.right() + 1)
            moved.setRight(m_drawnWall.right());
        if (moved.bottom() == m_drawnWall.bottom() + 1)
            moved.setBottom(m_drawnWall.bottom());
        if (moved.width() <= 0 || moved.height() <= 0 || !IsRectUsable(moved.translated(-m_drawnWall.topLeft())))
            continue; // this window stays; the others of the group move
        dirty |= w->geometry() | moved;
        w->setGeometry(moved);
        w->record.rect = ToWall(moved);
        w->saved = w->record.rect;
    }
    if (batch) {
        m_canvas->setUpdatesEnabled(true);
        m_canvas->update(dirty);
    }
}

// ---------------------------------------------------------------------------
// Mouse

bool CModePreEditDlg::Dragging() const { return m_drag != Drag::None; }

void CModePreEditDlg::OnLButtonDown(QPoint point, CModeWnd *under)
{
    if (!m_drawnWall.contains(point))
        return;
    const bool shift = DownKey(VK_SHIFT), ctrl = DownKey(VK_CONTROL);
    m_pressAt = point;
    if (shift != ctrl && !under) {
        m_drag = Drag::BandSignals;
    } else if (under) {
        m_pressed = under;
        m_toggled = shift && ctrl;
        if (m_toggled) {
            under->selected = !under->selected;
            under->update();
        } else {
            SelectModeWnd(under, !under->selected);
        }
        // The group: the pressed window's frame with the other selected ones
        // as companions, the confinement narrowed so the group's bounding
        // rectangle stays on the drawn wall.
        std::vector<CModeWnd *> selected;
        CollectSelectedWnds(selected, under->record.handle);
        QRect bounds = under->geometry();
        std::vector<ui::CRect> others;
        for (CModeWnd *w : selected)
            if (w != under && w->wallId == m_wallId) {
                others.push_back(ui::CRect(w->geometry()));
                bounds |= w->geometry();
            }
        m_tracker = std::make_unique<CSUIRectTracker>(ui::CRect(under->geometry()), CSUIRectTracker::resizeInside);
        m_tracker->SetDrawRect(ui::CRect(under->geometry()), others);
        m_trackStart = m_tracker->m_rect;
        m_confine = m_drawnWall;
        const int hit = m_tracker->HitTestHandles(point);
        if (hit == CSUIRectTracker::hitMiddle || hit == CSUIRectTracker::hitNothing)
            m_confine = QRect(QPoint(m_drawnWall.left() + point.x() - bounds.left(),
                                     m_drawnWall.top() + point.y() - bounds.top()),
                              QPoint(m_drawnWall.right() + point.x() - bounds.right(),
                                     m_drawnWall.bottom() + point.y() - bounds.bottom()));
        if (m_tracker->BeginTrack(m_canvas, point, 1, m_canvas))
            m_drag = Drag::Group;
        else
            m_drag = Drag::None;
        if (m_drag == Drag::None)
            TopWndFromHelper(m_wallId, &under->record);
        return;
    } else {
        m_drag = Drag::BandSelect;
    }
    m_bandRect = QRect(point, point);
    m_band->setGeometry(m_bandRect.normalized());
    m_band->show();
    m_band->raise();
}

void CModePreEditDlg::OnMouseMove(QPoint point)
{
    if (m_drag == Drag::None)
        return;
    if (m_drag == Drag::Group) {
        const QPoint at(std::clamp(point.x(), m_confine.left(), std::max(m_confine.left(), m_confine.right())),
                        std::clamp(point.y(), m_confine.top(), std::max(m_confine.top(), m_confine.bottom())));
        m_tracker->TrackTo(at);
        return;
    }
    const QPoint at(std::clamp(point.x(), m_drawnWall.left(), m_drawnWall.right()),
                    std::clamp(point.y(), m_drawnWall.top(), m_drawnWall.bottom()));
    m_bandRect = QRect(m_pressAt, at).normalized();
    m_band->setGeometry(m_bandRect);
    m_lastBand = m_bandRect;
}

void CModePreEditDlg::OnLButtonUp(QPoint point)
{
    const Drag drag = m_drag;
    m_drag = Drag::None;
    if (drag == Drag::None)
        return;
    if (drag == Drag::Group) {
        const QPoint at(std::clamp(point.x(), m_confine.left(), std::max(m_confine.left(), m_confine.right())),
                        std::clamp(point.y(), m_confine.top(), std::max(m_confine.top(), m_confine.bottom())));
        const int changed = m_tracker->EndTrack(at);
        CModeWnd *wnd = m_pressed;
        if (changed) {
            ui::CRect r = m_tracker->m_rect;
            if (r.left > r.right)
                std::swap(r.left, r.right);
            if (r.top > r.bottom)
                std::swap(r.top, r.bottom);
            MoveSelectedByDelta(r.left - m_trackStart.left, r.top - m_trackStart.top, r.right - m_trackStart.right,
                                r.bottom - m_trackStart.bottom);
        } else if (wnd && !m_toggled) {
            SelectModeWnd(wnd, true);
        }
        m_tracker.reset();
        if (wnd) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            TopWndFromHelper(m_wallId, &wnd->record);
            QGuiApplication::restoreOverrideCursor();
            wnd->update();
        }
        return;
    }
    OnMouseMove(point);
    m_band->hide();
    const QRect band = m_bandRect.normalized();
    m_lastBand = band;
    if (drag == Drag::BandSignals) {
        const auto *mgr = CWallResourceMgr::Instance();
        std::vector<std::shared_ptr<TVK_RESOURCE>> resources;
        if (mgr)
            resources.assign(mgr->SelectedResources().begin(), mgr->SelectedResources().end());
        if (resources.empty())
            ShowMessage(L"IDS_ERROR_NOSIGNAL");
        else
            CreateWndsForSignals(band, resources);
        return;
    }
    for (CModeWnd *w : m_wnds)
        if (w->wallId == m_wallId && w->geometry().intersects(band) && !w->selected) {
            w->selected = true;
            w->update();
        }
}

// ---------------------------------------------------------------------------
// Modes

std::shared_ptr<MODE_RESOURCE> CModePreEditDlg::ModeOfRow(int row) const
{
    return row >= 0 && row < int(m_modes.size()) ? m_modes[std::size_t(row)] : nullptr;
}

MODE_RESOURCE *CModePreEditDlg::FindModeByName(const std::wstring &name) const
{
    for (const auto &m : m_modes)
        if (m->name == name)
            return m.get();
    return nullptr;
}

std::vector<std::wstring> CModePreEditDlg::ListedNames() const
{
    std::vector<std::wstring> out;
    for (const auto &m : m_modes)
        out.push_back(m->name);
    return out;
}

std::vector<int> CModePreEditDlg::SelectedRows() const
{
    std::vector<int> rows;
    for (int r = 0; r < m_list->GetItemCount(); ++r)
        if (m_list->GetItemState(r, ui::LVIS_SELECTED) & ui::LVIS_SELECTED)
            rows.push_back(r);
    return rows;
}

void CModePreEditDlg::ShowMessage(const std::wstring &key)
{
    if (message) {
        message(key);
        return;
    }
    CSUIMsgBox(this, Text(key.c_str()).c_str(), Text(L"IDS_TIPS").c_str(), ui::MB_OK);
}

void CModePreEditDlg::OnAddMode()
{
    std::optional<std::wstring> name;
    if (askName) {
        name = askName();
    } else {
        CModeNameDlg dlg(this, ListedNames());
        if (dlg.exec() == QDialog::Accepted)
            name = dlg.Name();
    }
    if (name)
        AddMode(*name);
}

bool CModePreEditDlg::AddMode(const std::wstring &typed)
{
    const std::wstring name = CModeNameDlg::Trim(typed);
    if (m_wallId.empty() || name.empty())
        return false;
    std::shared_ptr<MODE_RESOURCE> mode;
    int row = -1;
    for (std::size_t i = 0; i < m_modes.size(); ++i)
        if (m_modes[i]->name == name) {
            mode = m_modes[i];
            row = int(i);
            break;
        }
    if (!mode) {
        mode = std::make_shared<MODE_RESOURCE>();
        mode->oid = std::wstring(ResourceType2Str(RT_MODE)) + L"." + pluginkit::NewUuidText();
        mode->type = RT_MODE;
        mode->name = name;
    }
    // A reused mode takes the wall it is filled from, so its rectangles and
    // its wall id always belong together.
    mode->wallid = m_wallId;
    std::set<int> types;
    EunmProWndType(types);
    mode->windows.closedwndtype.clear();
    mode->windows.closedwndtype.insert(types.begin(), types.end());
    types.clear();
    EunmCubeWndType(types);
    mode->windows.closedwndtype.insert(types.begin(), types.end());
    mode->windows.window.clear();
    std::uint32_t z = 0;
    for (CModeWnd *w : m_wnds) {
        if (w->wallId != m_wallId)
            continue;
        MODE_WINDOW mw;
        static_cast<TVK_BASE_WINDOW &>(mw) = static_cast<const TVK_BASE_WINDOW &>(w->record);
        mw.zOrder = ++z;
        mode->windows.window.push_back(mw);
    }
    if (row < 0) {
        AddModeToList(mode);
    } else {
        std::shared_ptr<TVK_RESOURCE> wall;
        FindLocalResourceByID(RT_WALL, m_wallId, wall);
        m_list->SetItemText(row, 2, wall ? wall->name.c_str() : L"");
    }
    UpdateButtons();
    return true;
}

void CModePreEditDlg::AddModeToList(const std::shared_ptr<MODE_RESOURCE> &mode)
{
    std::shared_ptr<TVK_RESOURCE> wall;
    FindLocalResourceByID(RT_WALL, mode->wallid, wall);
    const int row = m_list->GetItemCount();
    const std::wstring index = std::to_wstring(row + 1);
    m_list->InsertItem(row, index.c_str());
    m_list->SetItemText(row, 1, mode->name.c_str());
    m_list->SetItemText(row, 2, wall ? wall->name.c_str() : L"");
    m_list->SetItemData(row, reinterpret_cast<std::uintptr_t>(mode.get()));
    m_modes.push_back(mode);
}

void CModePreEditDlg::OnModeSelected(int row)
{
    const std::shared_ptr<MODE_RESOURCE> mode = ModeOfRow(row);
    if (!mode)
        return;
    // The mode is drawn on its own wall: made current first when this user
    // may pre-edit it, else nothing is drawn.
    if (mode->wallid != m_wallId) {
        const bool allowed =
            std::any_of(m_walls.begin(), m_walls.end(), [&](const auto &w) { return w->oid == mode->wallid; });
        if (!allowed)
            return;
        SelectWall(mode->wallid);
        if (mode->wallid != m_wallId)
            return;
    }
    CloseAllModeWnds();
    for (const MODE_WINDOW &mw : mode->windows.window) {
        TVK_WINDOW win;
        static_cast<TVK_BASE_WINDOW &>(win) = static_cast<const TVK_BASE_WINDOW &>(mw);
        win.handle = NextModeWndHandle();
        CreateModeWnd(win);
    }
}

void CModePreEditDlg::UpdateButtons()
{
    const bool walls = !m_walls.empty();
    const bool selection = walls && !SelectedRows().empty();
    m_add->setEnabled(walls);
    m_save->setEnabled(selection);
    m_execute->setEnabled(selection);
}

bool CModePreEditDlg::Busy() const { return m_worker->Busy(); }

void CModePreEditDlg::OnSaveMode()
{
    std::list<std::shared_ptr<MODE_RESOURCE>> add, modify;
    for (int row : SelectedRows()) {
        const auto mode = ModeOfRow(row);
        if (!mode)
            continue;
        std::shared_ptr<TVK_RESOURCE> stored;
        // Copies: the request works on what was selected at the click.
        auto copy = std::make_shared<MODE_RESOURCE>(*mode);
        (FindLocalResourceByID(RT_MODE, mode->oid, stored) ? modify : add).push_back(copy);
    }
    if (add.empty() && modify.empty())
        return;
    struct Result {
        std::vector<std::pair<std::uint64_t, std::list<RESOURCE_ERROR_INFO>>> failures;
    };
    m_worker->Post<std::shared_ptr<Result>>(
        [add, modify]() {
            auto result = std::make_shared<Result>();
            auto run = [&](bool adding, const std::list<std::shared_ptr<MODE_RESOURCE>> &modes) {
                if (modes.empty())
                    return;
                std::list<TVK_RESOURCE *> list;
                for (const auto &m : modes)
                    list.push_back(m.get());
                const TVK_RES_TYPE type = static_cast<TVK_RES_TYPE>(RT_MODE);
                std::wstring end;
                const std::uint64_t code = adding
                                               ? AddResourceSTL(&type, GetRootGroupID(RT_MODE), list, end, kRequestTimeoutMs)
                                               : ModifyResourceSTL(&type, list, end, kRequestTimeoutMs);
                if (std::uint32_t(code) != 0) {
                    std::list<RESOURCE_ERROR_INFO> errors;
                    if (!end.empty())
                        GetResourceErrorInfoSTL(end, errors, kRequestTimeoutMs, nullptr);
                    result->failures.emplace_back(code, std::move(errors));
                }
            };
            run(true, add);
            run(false, modify);
            return result;
        },
        [this](std::shared_ptr<Result> result) {
            for (const auto &[code, errors] : result->failures) {
                if (showResError)
                    showResError(code, errors);
                else
                    ShowErrorResSUIWnd(code, &errors, nullptr, false, &kLangCHS);
            }
        });
}

void CModePreEditDlg::OnExecuteMode()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    const auto mode = ModeOfRow(rows.front());
    if (!mode)
        return;
    struct Result {
        std::uint64_t code = 0;
        std::list<WND_ERROR_INFO> errors;
    };
    auto copy = std::make_shared<MODE_RESOURCE>(*mode);
    std::function<std::shared_ptr<Result>()> work;
    if (m_admin) {
        work = [copy]() {
            auto result = std::make_shared<Result>();
            std::wstring end;
            result->code = ApplyModeSTLEx({copy}, end, kRequestTimeoutMs, nullptr);
            if (std::uint32_t(result->code) != 0 && !end.empty())
                GetWndErrorInfoSTL(end, result->errors, kRequestTimeoutMs, nullptr);
            return result;
        };
    } else {
        CREATE_WALL_WND_PARAM group;
        group.oid = copy->wallid;
        std::uint32_t index = 0;
        for (const MODE_WINDOW &mw : copy->windows.window) {
            CREATE_WND_PARAM p;
            p.index = index++;
            p.type = mw.type;
            p.rect = mw.rect;
            p.WallDesktopmode = mw.WallDesktopmode;
            p.style = 0x80000000u;
            p.groupid = mw.groupid;
            // The whole road: a window made for several signals opens with all.
            p.spathroad = mw.spathroad;
            group.window.push_back(p);
        }
        if (group.window.empty())
            return; // nothing to open
        work = [group]() {
            auto result = std::make_shared<Result>();
            std::list<WALL_WND_OPRESULT<WndOpresultIndex>> out;
            std::wstring end;
            result->code = CreateMultiWndSTL({group}, out, end, kRequestTimeoutMs);
            if (std::uint32_t(result->code) != 0 && !end.empty())
                GetWndErrorInfoSTL(end, result->errors, kRequestTimeoutMs, nullptr);
            return result;
        };
    }
    m_worker->Post<std::shared_ptr<Result>>(std::move(work), [this](std::shared_ptr<Result> result) {
        if (std::uint32_t(result->code) == 0)
            return;
        if (showWndError)
            showWndError(result->code, result->errors);
        else
            ShowErrorWallSUIWnd(result->code, &result->errors, nullptr, false, &kLangCHS);
    });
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
            GetUnitListByUserPriorityEx(m_userId, id, units, areas);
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
