// The display-wall configuration dialog (see WallConfigDlg.h): controls and
// layout, loading, the walls list and edit states, kinds and device lists,
// the grid's painting and rubber bands, placing, modes and the start unit,
// side panels and audio devices, and the save.
#include "WallConfigDlg.h"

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

namespace {

constexpr unsigned kTimeoutMs = 3000;
const std::wstring kLangCHS = L"CHS";
constexpr wchar_t kAnyMode[] = L"AnyMode";

bool SameNoCase(const std::wstring &a, const std::wstring &b) { return IsSameTextNoCase(a, b); }
bool ContainsNoCase(const std::wstring &text, const std::wstring &part)
{
    return !part.empty() && __StrIStrW(text.c_str(), part.c_str()) != nullptr;
}
bool RequestFailed(std::uint64_t code)
{
    const auto low = static_cast<std::uint32_t>(code);
    return low != 0 && low != 1;
}

// The canvas under every control: it paints the walls pane, the grid frame
// and the cells, and hands mouse and drag events to the dialog.
class WallCanvas : public QWidget {
public:
    WallCanvas(CWallConfigDlg *dlg, QWidget *parent) : QWidget(parent), m_dlg(dlg)
    {
        setAcceptDrops(true);
        setMouseTracking(false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        m_dlg->PaintCanvas(painter);
    }
    void mousePressEvent(QMouseEvent *e) override { m_dlg->CanvasMousePress(e); }
    void mouseMoveEvent(QMouseEvent *e) override { m_dlg->CanvasMouseMove(e); }
    void mouseReleaseEvent(QMouseEvent *e) override { m_dlg->CanvasMouseRelease(e); }
    void dragEnterEvent(QDragEnterEvent *e) override
    {
        if (CResourceDragData::FromMime(e->mimeData(), DragFormat1()) || ProOutputDragData::From(e->mimeData()))
            e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    CWallConfigDlg *m_dlg;
};

// The start unit list, refilled each time it opens.
class StartUnitCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> opening;
    void showPopup() override
    {
        if (opening)
            opening();
        QComboBox::showPopup();
    }
};

// The dialog template in dialog units: x, y, width, height.
struct CtrlRect {
    int id;
    int x, y, w, h;
};
constexpr int kTemplateWidth = 719, kTemplateHeight = 342;
const CtrlRect kRects[] = {
    {kFrameWalls, 4, 4, 100, 334},  {kLblWalls, 8, 8, 90, 10},       {kListWalls, 8, 20, 92, 294},
    {kFrameGrid, 108, 4, 362, 334}, {kGrpVirtualWall, 112, 8, 354, 326}, {kPlaceholder, 116, 18, 346, 312},
    {kGrpSettings, 476, 4, 239, 60}, {kLblName, 480, 16, 30, 12},    {kEdName, 512, 16, 100, 12},
    {kLblRows, 480, 32, 30, 12},    {kEdRows, 512, 32, 30, 12},       {kLblColumns, 544, 32, 36, 12},
    {kEdColumns, 582, 32, 30, 12},  {kRadioPro, 480, 48, 62, 12},     {kRadioSendBox, 544, 48, 70, 12},
    {kRadioCube, 730, 48, 50, 12},  {kRadioLed, 730, 60, 50, 12},     {kRadioAudio, 730, 72, 50, 12},
    {kRadioLayouts, 730, 84, 50, 12}, {kChkMain, 616, 14, 48, 12},    {kChkBackup, 666, 14, 48, 12},
    {kLblMainMode, 616, 30, 30, 12}, {kCmbMainMode, 648, 30, 64, 12}, {kLblBakMode, 616, 46, 30, 12},
    {kCmbBakMode, 648, 46, 64, 12}, {kLblDevices, 476, 70, 60, 12},   {kBtnAddDevice, 598, 68, 56, 14},
    {kBtnDelDevice, 658, 68, 56, 14}, {kListDevices, 476, 86, 239, 220}, {kListSecond, 476, 86, 239, 200},
    {kBtnLedOffset, 476, 312, 56, 14}, {kBtnClear, 476, 312, 56, 14}, {kLblSync, 536, 313, 56, 12},
    {kCmbSync, 594, 312, 56, 12},   {kBtnSave, 656, 312, 58, 14},     {kBtnSeat, 600, 296, 50, 14},
};

QRect ToPixels(const CtrlRect &r)
{
    const QSize pos = ui::DialogUnitsToPixels(r.x, r.y), size = ui::DialogUnitsToPixels(r.w, r.h);
    return QRect(pos.width(), pos.height(), size.width(), size.height());
}

// The control string of a unit on a serial line ("halvo") or, for any
// other type, on the network service.
std::wstring SerialOrServiceCtrlStr(const CUBE_CONFIG &config)
{
    if (!SameNoCase(config.ctrlType, L"halvo"))
        return fmt::format(L"Kandor://{}:{}/SysID={}&&MsgPort=", config.host, config.port, config.sysId);
    std::int32_t com = -1;
    config.GetComNumber(com);
    return fmt::format(L"HAlvo://{}:{}/COM={}&setting={}", config.host, config.port, com, config.serialSetting);
}

// The first entry of the map with this (non-empty) SysID that holds units:
// its ids and key, which the new configuration replaces once it is stored.
void EntryOfSysId(const std::map<std::wstring, CubeEntry> &map, const std::wstring &sysId,
                  std::list<std::wstring> &ids, std::vector<std::wstring> &keys)
{
    if (sysId.empty())
        return;
    for (const auto &[key, e] : map)
        if (e.config.sysId == sysId && !e.ids.empty()) {
            ids.insert(ids.end(), e.ids.begin(), e.ids.end());
            keys.push_back(key);
            return;
        }
}

} // namespace

std::wstring CubeMapKey(const CUBE_CONFIG &config, const std::wstring &firstUnitId)
{
    std::wstring key = config.CtrlStr();
    if (key.empty())
        key = L"\x01" + firstUnitId; // sorts before every control string, never equal to one
    return key;
}

// ---- Construction and controls -------------------------------------------------------------------

CWallConfigDlg::CWallConfigDlg(int editState, QWidget *parent, std::shared_ptr<WALL_RESOURCE> wall)
    : CSUIDialog(parent), m_editState(editState), m_wall(std::move(wall)),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"wall configuration"))
{
    EnsureTexts();
    if (!m_wall) {
        m_wall = std::make_shared<WALL_RESOURCE>();
        m_wall->type = RT_WALL;
    }
    m_savedRows = static_cast<int>(m_wall->row);
    m_savedColumns = static_cast<int>(m_wall->column);
    ui::SetCtrlId(this, kWallCfgTemplate);
    BuildControls();
}

CWallConfigDlg::~CWallConfigDlg()
{
    m_worker->Stop(std::chrono::milliseconds(4000));
    while (m_requests > 0)
        EndRequest();
}

const std::wstring &CWallConfigDlg::T(const wchar_t *key) const { return Text(key); }

QWidget *CWallConfigDlg::Control(int id) const
{
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

CMDeviceLayoutWndBase *CWallConfigDlg::Panel(int side) const
{
    auto it = m_panels.find(side);
    return it == m_panels.end() ? nullptr : it->second;
}

void CWallConfigDlg::BuildControls()
{
    const QSize client = ui::DialogUnitsToPixels(kTemplateWidth, kTemplateHeight);
    m_canvas = new WallCanvas(this, Client());
    m_canvas->setGeometry(0, 0, client.width(), client.height());
    auto put = [&](QWidget *w, int id) {
        ui::SetCtrlId(w, id);
        for (const CtrlRect &r : kRects)
            if (r.id == id)
                w->setGeometry(ToPixels(r));
        m_controls[id] = w;
        return w;
    };
    auto group = [&](int id, QWidget *parent = nullptr) {
        auto *g = new QGroupBox(parent ? parent : m_canvas);
        put(g, id);
        // Only the frame line and title: the canvas's own fills show through.
        g->setFlat(true);
        g->setAttribute(Qt::WA_TransparentForMouseEvents, id != kGrpVirtualWall);
        return g;
    };
    m_frameWalls = group(kFrameWalls);
    m_frameGrid = group(kFrameGrid);
    m_virtualWall = group(kGrpVirtualWall);
    m_settings = group(kGrpSettings);
    m_placeholder = put(new QWidget(m_canvas), kPlaceholder);
    m_placeholder->hide();
    // The panels are children of 4017: the placeholder's rectangle in its coordinates.
    auto label = [&](int id, const wchar_t *text) {
        auto *l = new QLabel(QString::fromWCharArray(text), m_canvas);
        put(l, id);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    label(kLblWalls, L"屏组列表")->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_wallsList = static_cast<QListWidget *>(put(new QListWidget(m_canvas), kListWalls));
    // The list takes the dark skin's colours, not the platform's white base.
    m_wallsList->setStyleSheet(QStringLiteral("QListWidget { background: rgb(30, 30, 30); color: rgb(230, 230, 230);"
                                              " border: 1px solid rgb(20, 20, 20); }"
                                              "QListWidget::item:selected { background: rgb(0, 122, 204);"
                                              " color: white; }"));
    label(kLblName, L"名称");
    label(kLblRows, L"行数");
    label(kLblColumns, L"列数");
    m_name = static_cast<QLineEdit *>(put(new QLineEdit(m_canvas), kEdName));
    m_name->setMaxLength(20);
    auto digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    m_rowsEdit = static_cast<QLineEdit *>(put(new QLineEdit(m_canvas), kEdRows));
    m_colsEdit = static_cast<QLineEdit *>(put(new QLineEdit(m_canvas), kEdColumns));
    m_rowsEdit->setValidator(digits);
    m_colsEdit->setValidator(digits);
    auto radio = [&](int id, const wchar_t *text) {
        auto *r = new QRadioButton(QString::fromWCharArray(text), m_canvas);
        put(r, id);
        return r;
    };

    m_radioPro = radio(kRadioPro, L"处理器配置");
    m_radioSendBox = radio(kRadioSendBox, L"发送盒配置");
    m_radioCube = radio(kRadioCube, L"机芯配置");
    m_radioLed = radio(kRadioLed, L"LED配置");
    m_radioAudio = radio(kRadioAudio, L"音频配置");
    m_radioLayouts = radio(kRadioLayouts, L"多功能布局配置");
    auto button = [&](int id, const wchar_t *text) {
        auto *b = new CSUIButton(m_canvas);
        b->setText(QString::fromWCharArray(text));
        put(b, id);
        return b;
    };
    m_addDevice = button(kBtnAddDevice, L"添加/修改");
    m_delDevice = button(kBtnDelDevice, L"删除");
    m_clear = button(kBtnClear, L"清除设置");
    m_save = button(kBtnSave, L"保存显示墙");
    m_seat = button(kBtnSeat, L"坐席配置");
    m_ledOffset = button(kBtnLedOffset, L"墙体偏移设置");
    m_newWall = button(kBtnNewWall, L"");
    m_delWall = button(kBtnDelWall, L"");
    m_editWall = button(kBtnEditWall, L"");
    m_clear->hide();
    m_seat->hide();
    m_chkMain = static_cast<QCheckBox *>(put(new QCheckBox(QStringLiteral("主处理器"), m_canvas), kChkMain));
    m_chkBackup = static_cast<QCheckBox *>(put(new QCheckBox(QStringLiteral("备处理器"), m_canvas), kChkBackup));
    m_chkMain->setChecked(true);
    label(kLblMainMode, L"主模式");
    label(kLblBakMode, L"备模式");
    m_mainModes = static_cast<QComboBox *>(put(new QComboBox(m_canvas), kCmbMainMode));
    m_bakModes = static_cast<QComboBox *>(put(new QComboBox(m_canvas), kCmbBakMode));
    label(kLblSync, L"起始同步单元：");
    auto *sync = new StartUnitCombo(m_canvas);
    sync->opening = [this] { FillSyncList(); };
    m_sync = static_cast<QComboBox *>(put(sync, kCmbSync));
    label(kLblDevices, L"设备列表")->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_devices = static_cast<CSUIListCtrl *>(put(new CSUIListCtrl(m_canvas), kListDevices));
    m_second = static_cast<CSUIListCtrl *>(put(new CSUIListCtrl(m_canvas), kListSecond));
    m_devices->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_second->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_second->hide();
    m_virtualWall->raise();
    m_controls[kBtnNewWall] = m_newWall;
    m_controls[kBtnDelWall] = m_delWall;
    m_controls[kBtnEditWall] = m_editWall;
    // The three wall buttons side by side along the bottom of the walls pane.
    const QRect box = m_frameWalls->geometry();
    const int third = box.width() / 3;
    int x = box.left() + 1;
    for (CSUIButton *b : {m_newWall, m_delWall, m_editWall}) {
        b->setGeometry(x, box.bottom() + 1 - 30, third, 30);
        x += third;
    }
    m_wallsList->setGeometry(m_wallsList->x(), m_wallsList->y(), m_wallsList->width(),
                             box.bottom() - 30 - m_wallsList->y() - 2);
    for (const auto &[id, w] : m_controls)
        m_initialRects[id] = w->geometry();
    m_initialClient = client;
    resize(client.width(), client.height());

    connect(m_save, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(m_delDevice, &QPushButton::clicked, this, [this] { OnDeleteDevices(); });
    connect(m_addDevice, &QPushButton::clicked, this, [this] { OnAddDevice(); });
    connect(m_ledOffset, &QPushButton::clicked, this, [this] { OnLedOffset(); });
    connect(m_seat, &QPushButton::clicked, this, [this] { OnSeatConfig(); });
    openSeats = [this](std::shared_ptr<const PROCESSOR_RESOURCE> processor) {
        seats::RunSeatSheet(std::move(processor), this);
    };
    connect(m_clear, &QPushButton::clicked, this, [this] { OnClearSettings(); });
    connect(m_radioPro, &QRadioButton::clicked, this, [this] { SelectKind(CfgKind::Processor); });
    connect(m_radioSendBox, &QRadioButton::clicked, this, [this] { SelectKind(CfgKind::SendBox); });
    connect(m_radioCube, &QRadioButton::clicked, this, [this] { SelectKind(CfgKind::Cube); });
    connect(m_radioLed, &QRadioButton::clicked, this, [this] { SelectKind(CfgKind::Led); });
    connect(m_radioLayouts, &QRadioButton::clicked, this, [this] { ShowSecondList(0); });
    connect(m_radioAudio, &QRadioButton::clicked, this, [this] { ShowSecondList(1); });
    connect(m_chkMain, &QCheckBox::clicked, this, [this] { OnMainProcessor(); });
    connect(m_chkBackup, &QCheckBox::clicked, this, [this] { OnBackupProcessor(); });
    connect(m_rowsEdit, &QLineEdit::textChanged, this, [this] { OnRowsTyped(); });
    connect(m_colsEdit, &QLineEdit::textChanged, this, [this] { OnColumnsTyped(); });
    connect(m_rowsEdit, &QLineEdit::editingFinished, this, [this] { CommitSize(); });
    connect(m_colsEdit, &QLineEdit::editingFinished, this, [this] { CommitSize(); });
    connect(m_wallsList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_syncingEdits)
            OnWallSelected(row);
    });
    connect(m_newWall, &QPushButton::clicked, this, [this] { OnNewWall(); });
    connect(m_delWall, &QPushButton::clicked, this, [this] { OnDeleteWall(); });
    connect(m_editWall, &QPushButton::clicked, this, [this] { OnChangeWall(); });
    connect(m_devices, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        // Only rows of one model and system stay selected together.
        const std::vector<int> rows = SelectedRows();
        if (rows.size() == 1) {
            const ProEntry *e = ProRow(rows.front());
            const CubeEntry *c = CubeRow(rows.front());
            const std::wstring &model = e ? e->config.model : c ? c->config.model : std::wstring();
            m_seat->setVisible(model == MORAVIK_ORV620T_MODEL);
        }
        if (rows.size() > 1 && index.isValid()) {
            const int clicked = index.row();
            const int ref = rows.front() < clicked ? rows.front() : rows.back();
            for (int r : rows) {
                if (r == ref)
                    continue;
                bool match = false;
                if (m_kind == CfgKind::Processor) {
                    const ProEntry *a = ProRow(r), *b = ProRow(ref);
                    match = a && b && SameNoCase(a->config.model, b->config.model) &&
                            SameNoCase(a->config.sysId, b->config.sysId);
                } else {
                    const CubeEntry *a = CubeRow(r), *b = CubeRow(ref);
                    match = a && b && SameNoCase(a->config.sysId, b->config.sysId);
                }
                if (!match)
                    m_devices->SetItemState(r, 0, ui::LVIS_SELECTED);
            }
        }
        Repaint();
    });
    connect(m_devices, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            OnDeviceRowDoubleClick(index.row());
    });
    connect(m_second, &QAbstractItemView::pressed, this, [this](const QModelIndex &index) {
        if (index.isValid() && m_secondKind == 1 && index.column() == 0)
            SetDefaultAudio(index.row(), !AudioChecked(index.row()));
    });
    // A drag from list 4054 starts once the pressed mouse has moved far enough.
    m_second->viewport()->installEventFilter(this);
}

bool CWallConfigDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (m_second && watched == m_second->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *e = static_cast<QMouseEvent *>(event);
            m_secondPress = e->button() == Qt::LeftButton ? e->position().toPoint() : QPoint(-1, -1);
        } else if (event->type() == QEvent::MouseMove) {
            auto *e = static_cast<QMouseEvent *>(event);
            if ((e->buttons() & Qt::LeftButton) && m_secondPress.x() >= 0 &&
                (e->position().toPoint() - m_secondPress).manhattanLength() >= QApplication::startDragDistance()) {
                m_secondPress = QPoint(-1, -1);
                StartSecondListDrag();
                return true;
            }
        }
    }
    return CSUIDialog::eventFilter(watched, event);
}

void CWallConfigDlg::ApplyTexts()
{
    if (const std::wstring &t = T(L"IDD_DIALOG_WALLCONFIG"); !t.empty())
        setWindowTitle(QString::fromStdWString(t));
    else
        setWindowTitle(QStringLiteral("显示墙属性"));
    const std::pair<int, const wchar_t *> keys[] = {
        {kLblName, L"IDC_STATIC_NAME"}, {kLblRows, L"IDC_STATIC_ROW"}, {kLblColumns, L"IDC_STATIC_COL"},
        {kGrpSettings, L"IDC_STATIC_WALL_SETTINGS"}, {kRadioPro, L"IDC_RADIO_PRO"},
        {kRadioSendBox, L"IDC_RADIO_SENDBOX"}, {kRadioCube, L"IDC_RADIO_CUBE"}, {kRadioLed, L"IDC_RADIO_LED"},
        {kRadioAudio, L"IDC_RADIO_AUDIO"}, {kRadioLayouts, L"IDC_RADIO_MDEVICELAYOUT"},
        {kBtnAddDevice, L"IDC_BTN_ADDDEVICE"}, {kBtnDelDevice, L"IDC_BTN_DELDEVICE"},
        {kBtnClear, L"IDC_BTN_CLEARSETTING"}, {kChkMain, L"IDC_MAIN_PROCESS"}, {kChkBackup, L"IDC_BACKUP_PROCESS"},
        {kLblMainMode, L"IDC_STATIC_MAINMODE"}, {kLblBakMode, L"IDC_STATIC_BAKMODE"}, {kBtnSave, L"IDOK_SAVEWALL"},
        {kBtnSeat, L"IDC_BTN_SEAT_CONFIG"}, {kBtnLedOffset, L"IDC_BTN_LEDWALLOFFSET"},
        {kLblSync, L"IDC_STATIC_SYNC_INDEX"}, {kLblDevices, L"IDC_STATIC_DEVICE"}, {kGrpVirtualWall, L"IDC_STATIC_VWALL"},
        {kLblWalls, L"IDC_STATIC_LBL_List"},
    };
    for (auto [id, key] : keys) {
        const std::wstring &text = T(key);
        if (text.empty())
            continue;
        QWidget *w = Control(id);
        const QString q = QString::fromStdWString(text);
        if (auto *l = qobject_cast<QLabel *>(w))
            l->setText(q);
        else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            b->setText(q);
        } else if (auto *g = qobject_cast<QGroupBox *>(w))
            g->setTitle(q);
    }
    if (m_virtualWall->title().isEmpty())
        m_virtualWall->setTitle(QStringLiteral("虚拟显示墙"));
    m_settings->setTitle(m_settings->title().isEmpty() ? QStringLiteral("显示墙设置") : m_settings->title());
    m_broadcast = T(L"IDS_STR_BROADCAST");
    if (m_broadcast.empty())
        m_broadcast = L"broadcast";
}

// ---- Requests ------------------------------------------------------------------------------------

bool CWallConfigDlg::Busy() const { return m_requests > 0 || m_worker->Busy(); }

void CWallConfigDlg::BeginRequest()
{
    if (m_requests++ == 0) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_save->setEnabled(false);
    }
}

void CWallConfigDlg::EndRequest()
{
    if (m_requests <= 0)
        return;
    if (--m_requests == 0) {
        QGuiApplication::restoreOverrideCursor();
        m_save->setEnabled(m_editing && IsAdmin() != 0);
    }
}

int CWallConfigDlg::Ask(const std::wstring &text, unsigned type)
{
    if (ask)
        return ask(text, type);
    return CSUIMsgBox(this, text.c_str(), T(L"IDS_TIPS").c_str(), type);
}

void CWallConfigDlg::ShowError(std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &list)
{
    if (showResult) {
        showResult(code, list);
        return;
    }
    ShowErrorResSUIWnd(code, &list, nullptr, false, &kLangCHS);
}

void CWallConfigDlg::Repaint()
{
    m_canvas->update();
}

// ---- Initialisation ------------------------------------------------------------------------------

bool CWallConfigDlg::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    SetEditing(false);
    ApplyTexts();
    for (auto [button, image] : {std::pair{m_newWall, L"Skin/res/Png/user_add.png"},
                                 std::pair{m_delWall, L"Skin/res/Png/user_del.png"},
                                 std::pair{m_editWall, L"Skin/res/Png/user_rev.png"}})
        button->SetZARNImage(image, 0, 4, 0); // the account manager's strips: normal, hot, pressed, disabled
    if (!IsAdmin()) {
        for (QWidget *c : {static_cast<QWidget *>(m_save), static_cast<QWidget *>(m_addDevice),
                           static_cast<QWidget *>(m_delDevice), static_cast<QWidget *>(m_clear),
                           static_cast<QWidget *>(m_sync)})
            c->setEnabled(false);
    }
    m_grid.font = QFont(QString::fromStdWString(T(L"IDS_STR_FONTTYPE")));
    m_grid.font.setPixelSize(12);
    m_wallName = m_wall->name;
    m_rows = std::max<int>(m_rows, static_cast<int>(m_wall->row));
    m_columns = std::max<int>(m_columns, static_cast<int>(m_wall->column));
    m_unitWidth = static_cast<int>(m_wall->unitwidth);
    m_unitHeight = static_cast<int>(m_wall->unitheight);
    m_wallSizeSet = m_wall->wallwidth != 0 && m_wall->wallheight != 0;
    m_syncingEdits = true;
    m_name->setText(QString::fromStdWString(m_wallName));
    m_rowsEdit->setText(QString::number(m_rows));
    m_colsEdit->setText(QString::number(m_columns));
    m_syncingEdits = false;
    m_devices->InsertColumn(0, T(L"IDS_STR_INDEX").c_str(), ui::LVCFMT_LEFT, 58);
    m_devices->InsertColumn(1, T(L"IDS_STR_TYPE").c_str(), ui::LVCFMT_LEFT, 70);
    m_devices->InsertColumn(2, T(L"IDS_STR_RESOLUTION").c_str(), ui::LVCFMT_LEFT, 80);
    m_devices->InsertColumn(3, T(L"IDS_STR_CONTROLINFO").c_str(), ui::LVCFMT_LEFT,
                            std::max(m_devices->width() - 4 - 208, 60));
    m_devices->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_radioPro->setChecked(true);
    for (int id : {kLblSync, kCmbSync})
        Control(id)->setVisible(!(m_editState != 0 || m_processorKind));
    m_ledOffset->hide();
    for (QWidget *r : {static_cast<QWidget *>(m_radioLed), static_cast<QWidget *>(m_radioCube),
                       static_cast<QWidget *>(m_radioAudio), static_cast<QWidget *>(m_radioLayouts)})
        r->hide();
    for (int id : {kLblMainMode, kLblBakMode, kCmbMainMode, kCmbBakMode, kChkMain, kChkBackup})
        Control(id)->hide();
    LayoutGrid();

    // Everything the dialog shows comes from the master or the local store:
    // one request on the worker, applied when it answers.
    m_loading = true;
    BeginRequest();
    auto load = std::make_shared<WallCfgLoad>();
    const bool posted = m_worker->Post<std::shared_ptr<WallCfgLoad>>(
        [load] {
            TVK_RESOURCE_LIST walls;
            std::wstring end;
            const TVK_RES_TYPE wallType = RT_WALL;
            load->wallsStatus = EnumResourceByTypeSTL(&wallType, walls, true, kTimeoutMs, end);
            for (const auto &w : walls)
                if (auto wall = std::dynamic_pointer_cast<WALL_RESOURCE>(w))
                    load->walls.push_back(wall);
            std::list<DEVICE_OPTION_VALUE> options;
            if (!RequestFailed(GetSysOption({L"KANDOR", L"HALVO"}, options, end, kTimeoutMs)))
                for (const auto &o : options)
                    (SameNoCase(o.oid, L"KANDOR") ? load->kandor : load->halvo) = o.value;
            options.clear();
            if (!RequestFailed(GetSysOption({L"Barvo-Desktop"}, options, end, kTimeoutMs)) && !options.empty() &&
                !options.front().value.empty()) {
                // Only the "item" children of "device" count, whatever else it holds.
                pugi::xml_document doc;
                std::string utf8 = QString::fromStdWString(options.front().value).toStdString();
                if (doc.load_string(utf8.c_str())) {
                    pugi::xml_node device = doc.child("device");
                    if (!device)
                        device = doc.first_child().child("device");
                    for (pugi::xml_node item : device.children("item"))
                        load->desktopModels.push_back(QString::fromUtf8(item.attribute("value").value()).toStdWString());
                }
            }
            if (load->desktopModels.empty())
                load->desktopModels = {MORAVIK_NOXA3000_MODEL, MORAVIK_NOXA300I_MODEL, MORAVIK_NOXA5000_MODEL,
                                       MORAVIK_NOXA3000PLUS_MODEL};
            const TVK_RES_TYPE ledType = RT_LEDCELL;
            EnumTVKModelSTL(&ledType, load->ledModels, kTimeoutMs, end);
            EnumLocalResourceByType(RT_CUBE, load->cubes);
            EnumLocalResourceByType(RT_SENDBOX, load->sendBoxes);
            EnumLocalResourceByType(RT_PROCESSOR, load->processors);
            EnumLocalResourceByType(RT_MDEVICE_LAYOUT, load->layouts);
            load->layouts.remove_if([](const std::shared_ptr<TVK_RESOURCE> &r) { return !r || IsInterResource(r->oid); });
            for (auto &layout : load->layouts) {
                std::shared_ptr<TVK_RESOURCE> detail;
                if (FindLocalResourceDetailByID(RT_MDEVICE_LAYOUT, layout->oid, detail) && detail)
                    layout = detail;
            }
            std::list<std::shared_ptr<TVK_RESOURCE>> devices;
            EnumLocalResourceByType(RT_MDEVICE, devices);
            for (const auto &d : devices) {
                if (!d || IsInterResource(d->oid))
                    continue;
                std::shared_ptr<TVK_RESOURCE> detail;
                if (FindLocalResourceDetailByID(RT_MDEVICE, d->oid, detail))
                    if (auto *m = dynamic_cast<MDEVICE_RESOURCE *>(detail.get()); m && m->output == 19)
                        load->audio.push_back(detail);
            }
            EnumLocalResourceByType(RT_MODE, load->modes);
            GetBakWallZoomRate(load->zoom);
            return load;
        },
        [this](std::shared_ptr<WallCfgLoad> answer) {
            EndRequest();
            ApplyLoad(std::move(answer));
        });
    if (!posted) {
        EndRequest();
        m_loading = false;
    }
    return true;
}

void CWallConfigDlg::ApplyLoad(std::shared_ptr<WallCfgLoad> load)
{
    m_walls = load->walls;
    m_kandor = load->kandor;
    m_halvo = load->halvo;
    m_desktopModels = load->desktopModels;
    m_ledModels = load->ledModels;
    m_syncingEdits = true;
    m_wallsList->clear();
    for (const auto &w : m_walls)
        m_wallsList->addItem(QString::fromStdWString(w->name));
    m_syncingEdits = false;
    if (!m_walls.empty()) {
        m_wall = m_walls.front();
        m_savedRows = static_cast<int>(m_wall->row);
        m_savedColumns = static_cast<int>(m_wall->column);
        if (m_editState != 0)
            m_editState = m_editState == 1 ? 1 : -1;
    }
    // The shared blank wall shown after a deletion.
    DefaultWall()->type = RT_WALL;
    DefaultWall()->row = 0;
    DefaultWall()->column = 0;
    LoadConfigurations(*load);
    if (!load->zoom.empty()) {
        m_zoomListed = true;
        m_zoom = static_cast<int>(std::wcstol(load->zoom.front().c_str(), nullptr, 10));
    }
    if (m_cubeConfigs.empty() && !m_proConfigs.empty()) {
        m_kind = CfgKind::Processor;
        m_processorKind = true;
    }
    m_modes = load->modes;
    ReadDefaultAudio();
    FillDeviceList();
    if (m_zoomListed)
        FillModes();
    m_ledOffset->setVisible(m_editState == 1 && !m_wall->lsp.empty() &&
                            m_wall->lsp.front().oid.find(L"LED") != std::wstring::npos);
    if (!m_walls.empty()) {
        ShowCurrentWall();
    } else {
        // The constructor's wall, at least 2 x 2, with the layouts now loaded.
        for (auto &[side, panel] : m_panels)
            delete panel;
        m_panels.clear();
        LayoutGrid();
        FillSyncList();
    }
    m_loading = false;
}

void CWallConfigDlg::LoadConfigurations(const WallCfgLoad &load)
{
    // The rows point into the maps about to be rebuilt.
    m_devices->DeleteAllItems();
    m_cubes.clear();
    m_sendBoxes.clear();
    m_processors.clear();
    m_cubeConfigs.clear();
    m_sendBoxConfigs.clear();
    m_proConfigs.clear();
    const auto unitConfig = [&](const BASE_CUBE_RESOURCE &unit) {
        CUBE_CONFIG c;
        c.model = unit.model;
        c.dispModel = unit.dispModel;
        c.unitWidth = static_cast<int>(unit.unitwidth);
        c.unitHeight = static_cast<int>(unit.unitheight);
        c.rows = static_cast<int>(unit.row);
        c.columns = static_cast<int>(unit.column);
        const CCtrlString ctrl(unit.ctrlstring);
        ctrl.GetProtocol(c.ctrlType);
        const auto hostOf = [&](const std::wstring &fallback) {
            ctrl.GetHostName(c.host);
            if (c.host.empty() && !fallback.empty())
                CCtrlString(fallback).GetHostName(c.host);
        };
        if (SameNoCase(c.ctrlType, L"halvo")) {
            hostOf(m_halvo);
            c.port = static_cast<int>(ctrl.GetPort(5962));
            ctrl.Get(L"setting", c.serialSetting);
            std::wstring com;
            ctrl.Get(L"COM", com);
            c.comPort = L"COM" + com;
        } else if (SameNoCase(c.ctrlType, L"kandor")) {
            hostOf(m_kandor);
            c.port = static_cast<int>(ctrl.GetPort(5800));
            ctrl.Get(L"sysid", c.sysId);
        }
        return c;
    };
    for (auto [list, units, configs] :
         {std::tuple{&load.cubes, &m_cubes, &m_cubeConfigs}, std::tuple{&load.sendBoxes, &m_sendBoxes, &m_sendBoxConfigs}}) {
        for (const auto &r : *list) {
            const auto *unit = dynamic_cast<const BASE_CUBE_RESOURCE *>(r.get());
            if (!unit)
                continue;
            (*units)[r->oid] = r;
            const CUBE_CONFIG c = unitConfig(*unit);
            CubeEntry &entry = (*configs)[CubeMapKey(c, r->oid)];
            if (entry.ids.empty())
                entry.config = c;
            entry.ids.insert(r->oid);
        }
    }
    m_allProcessors.clear();
    for (const auto &r : load.processors)
        if (r)
            m_allProcessors[r->oid] = r;
    for (const auto &r : load.processors) {
        auto *p = dynamic_cast<BASE_PROCESSOR_RESOURCE *>(r.get());
        if (!p || IsInterResource(r->oid) || isZyloVirtual(p))
            continue;
        if (ContainsNoCase(p->model, MORAVIK_DOVA_MODEL))
            for (DISPLAY_OUTPUT &d : p->display) {
                d.slot = 1;
                d.channel = d.cube.x + d.cube.y * p->column + 1;
            }
        m_processors[r->oid] = r;
        std::list<PRO_CONFIG> configs;
        if (p->lstdisplaydev.empty()) {
            PRO_CONFIG c;
            c.Normalize(p);
            configs.push_back(std::move(c));
        } else {
            const CCtrlString ctrl(p->ctrlstring);
            const auto fill = [&](PRO_CONFIG &c, const CCtrlString &line, const std::list<DISPLAY_OUTPUT> &outputs) {
                c.model = p->model;
                c.dispModel = p->dispModel;
                c.commVersion = p->commversion;
                line.GetHostName(c.host);
                c.port = line.GetPort(c.port);
                line.Get(L"sysid", c.sysId);
                for (const DISPLAY_OUTPUT &d : outputs) {
                    PRO_DEVICE device;
                    device.host = c.host;
                    device.ip = d.ip;
                    device.x = static_cast<int>(d.cube.x);
                    device.y = static_cast<int>(d.cube.y);
                    device.channel = SameNoCase(d.ip, c.host) ? -1 : EncodeDSPChannel(int(d.slot), int(d.channel));
                    c.devices.push_back(device);
                }
            };
            std::wstring ownSys;
            ctrl.Get(L"sysid", ownSys);
            if (!ownSys.empty()) {
                PRO_CONFIG c;
                fill(c, ctrl, p->display);
                c.beginX = int(p->beginindex.x), c.beginY = int(p->beginindex.y);
                c.endX = int(p->endindex.x), c.endY = int(p->endindex.y);
                c.rows = int(p->row), c.columns = int(p->column);
                c.unitWidth = int(p->unitwidth), c.unitHeight = int(p->unitheight);
                configs.push_back(std::move(c));
            }
            for (const DISPLAY_DEVICE &dev : p->lstdisplaydev) {
                PRO_CONFIG c;
                fill(c, CCtrlString(dev.ctrlstring), dev.display);
                c.beginX = int(dev.beginindex.x), c.beginY = int(dev.beginindex.y);
                c.endX = int(dev.endindex.x), c.endY = int(dev.endindex.y);
                c.rows = int(dev.row), c.columns = int(dev.column);
                c.unitWidth = int(dev.unitwidth), c.unitHeight = int(dev.unitheight);
                configs.push_back(std::move(c));
            }
        }
        for (PRO_CONFIG &c : configs) {
            std::wstring key;
            c.MakeProKey(key);
            ProEntry &entry = m_proConfigs[{key, c.sysId}];
            if (entry.ids.empty())
                entry.config = c;
            entry.ids.insert(r->oid);
        }
    }
    m_layouts.clear();
    for (const auto &l : load.layouts)
        if (l)
            m_layouts[l->oid] = l;
    m_audio.clear();
    for (const auto &a : load.audio)
        m_audio[a->oid] = a;
    FillDeviceList();
}

// ---- Walls list and edit states ------------------------------------------------------------------

void CWallConfigDlg::SetEditing(bool on)
{
    m_editing = on;
    for (QWidget *w : {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_rowsEdit),
                       static_cast<QWidget *>(m_colsEdit), static_cast<QWidget *>(m_save)})
        w->setEnabled(on && (w != m_save || (IsAdmin() && m_requests == 0)));
}

void CWallConfigDlg::RefreshWalls(std::function<void()> then)
{
    BeginRequest();
    const bool posted = m_worker->Post<std::shared_ptr<std::vector<std::shared_ptr<WALL_RESOURCE>>>>(
        [] {
            auto walls = std::make_shared<std::vector<std::shared_ptr<WALL_RESOURCE>>>();
            TVK_RESOURCE_LIST list;
            std::wstring end;
            const TVK_RES_TYPE type = RT_WALL;
            EnumResourceByTypeSTL(&type, list, true, kTimeoutMs, end);
            for (const auto &w : list)
                if (auto wall = std::dynamic_pointer_cast<WALL_RESOURCE>(w))
                    walls->push_back(wall);
            return walls;
        },
        [this, then](std::shared_ptr<std::vector<std::shared_ptr<WALL_RESOURCE>>> walls) {
            EndRequest();
            m_walls = *walls;
            m_syncingEdits = true;
            // Bring the list box into line row by row.
            while (m_wallsList->count() > static_cast<int>(m_walls.size()))
                delete m_wallsList->takeItem(m_wallsList->count() - 1);
            for (int i = 0; i < static_cast<int>(m_walls.size()); ++i) {
                const QString name = QString::fromStdWString(m_walls[size_t(i)]->name);
                if (i < m_wallsList->count()) {
                    if (m_wallsList->item(i)->text() != name)
                        m_wallsList->item(i)->setText(name);
                } else {
                    m_wallsList->addItem(name);
                }
            }
            m_syncingEdits = false;
            if (then)
                then();
        });
    if (!posted)
        EndRequest();
}

void CWallConfigDlg::ReadDefaultAudio()
{
    m_defaultAudioName.clear();
    for (const WALL_AUDIO &a : m_wall->WallAudio)
        if (SameNoCase(a.extra, L"Default")) {
            if (auto it = m_audio.find(a.oid); it != m_audio.end())
                m_defaultAudioName = it->second->name;
            break;
        }
}

void CWallConfigDlg::ShowCurrentWall()
{
    // Each wall shown brings its own default audio device, so a change of
    // another wall than the first keeps its default.
    ReadDefaultAudio();
    m_syncingEdits = true;
    int row = -1;
    for (int i = 0; i < static_cast<int>(m_walls.size()); ++i)
        if (m_walls[size_t(i)].get() == m_wall.get() ||
            (row < 0 && !m_wall->oid.empty() && m_walls[size_t(i)]->oid == m_wall->oid))
            row = i;
    m_wallsList->setCurrentRow(row);
    m_wallsList->setEnabled(true);
    m_delWall->setEnabled(m_editState != 0);
    m_editWall->setEnabled(m_editState != 0);
    m_rows = std::max<int>(1, static_cast<int>(m_wall->row));
    m_columns = std::max<int>(1, static_cast<int>(m_wall->column));
    m_wallName = m_wall->name;
    m_name->setText(QString::fromStdWString(m_wallName));
    m_rowsEdit->setText(QString::number(m_rows));
    m_colsEdit->setText(QString::number(m_columns));
    m_syncingEdits = false;
    m_unitWidth = static_cast<int>(m_wall->unitwidth);
    m_unitHeight = static_cast<int>(m_wall->unitheight);
    for (auto &[side, panel] : m_panels)
        delete panel;
    m_panels.clear();
    LayoutGrid();
    FillSyncList();
    if (m_zoomListed)
        FillModes();
    Repaint();
}

void CWallConfigDlg::OnWallSelected(int row)
{
    m_editState = -1;
    if (row < 0 || row >= static_cast<int>(m_walls.size()))
        return;
    m_wall = m_walls[size_t(row)];
    m_savedRows = static_cast<int>(m_wall->row);
    m_savedColumns = static_cast<int>(m_wall->column);
    ShowCurrentWall();
    SetEditing(false);
    m_devices->clearSelection();
}

void CWallConfigDlg::OnNewWall()
{
    m_editState = 0;
    m_wall = std::make_shared<WALL_RESOURCE>();
    m_wall->type = RT_WALL;
    m_savedRows = m_savedColumns = 0;
    ShowCurrentWall();
    SetEditing(true);
}

void CWallConfigDlg::OnChangeWall()
{
    if (m_wallsList->count() == 0)
        return;
    m_editState = 1;
    SetEditing(true);
    m_savedRows = m_rows;
    m_savedColumns = m_columns;
}

void CWallConfigDlg::OnDeleteWall()
{
    m_editState = -1;
    const int row = m_wallsList->currentRow();
    if (row < 0 || row >= static_cast<int>(m_walls.size())) {
        std::wstring text = T(L"IDS_STR_SELECTSCREENGROUP");
        Ask(text, ui::MB_OK);
        return;
    }
    const std::shared_ptr<TVK_RESOURCE> wall = m_walls[size_t(row)];
    auto done = [self = QPointer<CWallConfigDlg>(this)](bool deleted) {
        if (!self || !deleted)
            return;
        self->RefreshWalls([self] {
            if (!self)
                return;
            self->m_wall = DefaultWall();
            self->m_savedRows = static_cast<int>(self->m_wall->row);
            self->m_savedColumns = static_cast<int>(self->m_wall->column);
            self->ShowCurrentWall();
        });
    };
    if (deleteWall) {
        deleteWall(wall, done);
        return;
    }
    if (CWallResourceMgr *mgr = CWallResourceMgr::Instance())
        mgr->DeleteWall(wall, done);
}

// ---- Kinds and lists ------------------------------------------------------------------------------

void CWallConfigDlg::SelectKind(CfgKind kind)
{
    m_devices->show();
    m_second->hide();
    m_addDevice->show();
    m_delDevice->show();
    if (kind == CfgKind::Led)
        m_ledOffset->show();
    const bool changed = m_kind != kind;
    m_kind = kind;
    m_processorKind = kind == CfgKind::Processor;
    switch (kind) {
    case CfgKind::Processor: m_radioPro->setChecked(true); break;
    case CfgKind::SendBox: m_radioSendBox->setChecked(true); break;
    case CfgKind::Cube: m_radioCube->setChecked(true); break;
    case CfgKind::Led: m_radioLed->setChecked(true); break;
    }
    if (!changed)
        return;
    switch (kind) {
    case CfgKind::Processor:
        if (m_zoom != 0)
            FillModes();
        Control(kLblSync)->hide();
        m_sync->hide();
        m_ledOffset->hide();
        m_devices->setSelectionMode(QAbstractItemView::ExtendedSelection);
        break;
    case CfgKind::SendBox:
        if (m_editState == 0)
            m_sync->hide();
        m_devices->setSelectionMode(QAbstractItemView::SingleSelection);
        m_ledOffset->hide();
        break;
    case CfgKind::Cube:
        if (m_editState == 0) {
            Control(kLblSync)->show();
            m_sync->show();
        }
        m_chkMain->setEnabled(false);
        m_chkBackup->setEnabled(false);
        m_ledOffset->hide();
        m_devices->setSelectionMode(QAbstractItemView::SingleSelection);
        break;
    case CfgKind::Led:
        if (m_editState == 0) {
            Control(kLblSync)->hide();
            m_sync->hide();
        }
        m_devices->setSelectionMode(QAbstractItemView::SingleSelection);
        break;
    }
    FillDeviceList();
    if (kind == CfgKind::SendBox)
        m_sync->hide();
    Repaint();
}

void CWallConfigDlg::ShowSecondList(int kind)
{
    m_devices->hide();
    m_second->show();
    m_addDevice->hide();
    m_delDevice->hide();
    m_ledOffset->hide();
    m_secondKind = kind;
    (kind == 0 ? m_radioLayouts : m_radioAudio)->setChecked(true);
    m_second->DeleteAllColumn();
    if (kind == 0) {
        m_second->InsertColumn(0, T(L"IDS_STR_INDEX").c_str(), ui::LVCFMT_LEFT, 40);
        m_second->InsertColumn(1, T(L"IDC_STATIC_NAME").c_str(), ui::LVCFMT_LEFT, 300);
    } else {
        m_second->InsertColumn(0, T(L"IDS_STR_DEFAULTAUDIO").c_str(), ui::LVCFMT_LEFT, 60);
        m_second->InsertColumn(1, T(L"IDS_STR_INDEX").c_str(), ui::LVCFMT_LEFT, 40);
        m_second->InsertColumn(2, T(L"IDC_STATIC_NAME").c_str(), ui::LVCFMT_LEFT, 240);
    }
    FillSecondList();
}

void CWallConfigDlg::FillSecondList()
{
    m_second->DeleteAllItems();
    m_audioChecked.clear();
    if (m_secondKind == 1) {
        for (const auto &[id, device] : m_audio) {
            const int row = m_second->InsertItem(m_second->GetItemCount(), L"");
            m_second->SetItemText(row, 1, std::to_wstring(row + 1).c_str());
            m_second->SetItemText(row, 2, device->name.c_str());
            m_second->SetItemData(row, reinterpret_cast<std::uintptr_t>(device.get()));
            if (device->name == m_defaultAudioName) {
                m_audioChecked.insert(row);
                m_second->SetItemText(row, 0, L"\u2611");
            } else {
                m_second->SetItemText(row, 0, L"\u2610");
            }
        }
        return;
    }
    // Layouts docked on a panel are not offered again.
    for (const auto &[id, layout] : m_layouts) {
        bool docked = false;
        for (const auto &[side, panel] : m_panels)
            if (panel->CheckMDeviceLayoutWndBindRes() && panel->GetMDeviceLayoutResource()->oid == id)
                docked = true;
        if (!docked)
            AppendLayoutRow(layout);
    }
}

void CWallConfigDlg::AppendLayoutRow(const std::shared_ptr<TVK_RESOURCE> &layout)
{
    const int row = m_second->InsertItem(m_second->GetItemCount(), std::to_wstring(m_second->GetItemCount() + 1).c_str());
    m_second->SetItemText(row, 1, layout->name.c_str());
    m_second->SetItemData(row, reinterpret_cast<std::uintptr_t>(layout.get()));
}

bool CWallConfigDlg::AudioChecked(int row) const { return m_audioChecked.count(row) > 0; }

void CWallConfigDlg::SetDefaultAudio(int row, bool checked)
{
    if (row < 0 || row >= m_second->GetItemCount())
        return;
    m_defaultAudioName = checked ? m_second->GetItemText(row, 2) : std::wstring();
    if (checked)
        m_audioChecked.insert(row);
    else
        m_audioChecked.erase(row);
    // Rows of another name lose their mark; rows of the same name keep theirs.
    for (int r = 0; r < m_second->GetItemCount(); ++r) {
        if (r != row && !SameNoCase(m_second->GetItemText(r, 2), m_defaultAudioName))
            m_audioChecked.erase(r);
        m_second->SetItemText(r, 0, m_audioChecked.count(r) ? L"\u2611" : L"\u2610");
    }
}

const ProEntry *CWallConfigDlg::ProRow(int row) const
{
    if (m_kind != CfgKind::Processor || row < 0 || row >= m_devices->GetItemCount())
        return nullptr;
    return reinterpret_cast<const ProEntry *>(m_devices->GetItemData(row));
}

const CubeEntry *CWallConfigDlg::CubeRow(int row) const
{
    if (m_kind == CfgKind::Processor || row < 0 || row >= m_devices->GetItemCount())
        return nullptr;
    return reinterpret_cast<const CubeEntry *>(m_devices->GetItemData(row));
}

std::vector<int> CWallConfigDlg::SelectedRows() const
{
    std::vector<int> rows;
    for (int r = m_devices->GetNextItem(-1, ui::LVNI_SELECTED); r >= 0; r = m_devices->GetNextItem(r, ui::LVNI_SELECTED))
        rows.push_back(r);
    return rows;
}

void CWallConfigDlg::SelectDeviceRows(const std::vector<int> &rows)
{
    m_devices->clearSelection();
    for (int r : rows)
        m_devices->SetItemState(r, ui::LVIS_SELECTED, ui::LVIS_SELECTED);
    Repaint();
}

bool CWallConfigDlg::IsLedRecord(const CUBE_CONFIG &config) const
{
    if (config.model.empty())
        return false;
    return std::any_of(m_ledModels.begin(), m_ledModels.end(),
                       [&](const DEVICE_MODEL_INFO &m) { return m.model == config.model; });
}

void CWallConfigDlg::AddDeviceRow(int number, std::uintptr_t data)
{
    const int row = m_devices->InsertItem(m_devices->GetItemCount(), std::to_wstring(number).c_str());
    m_devices->SetItemData(row, data);
    if (m_kind == CfgKind::Processor) {
        const auto *e = reinterpret_cast<const ProEntry *>(data);
        std::wstring pix, info;
        e->config.GetPixInfo(pix);
        e->config.MakeInfo(info);
        m_devices->SetItemText(row, 1, e->config.model.c_str());
        m_devices->SetItemText(row, 2, pix.c_str());
        m_devices->SetItemText(row, 3, info.c_str());
        return;
    }
    const CUBE_CONFIG &c = reinterpret_cast<const CubeEntry *>(data)->config;
    m_devices->SetItemText(row, 1, (c.dispModel.empty() ? c.model : c.dispModel).c_str());
    m_devices->SetItemText(row, 2, fmt::format(L"{} x {}", c.unitWidth, c.unitHeight).c_str());
    std::wstring info;
    const bool kandor = SameNoCase(c.ctrlType, L"kandor");
    if (m_kind == CfgKind::SendBox)
        info = kandor ? fmt::format(L"{}({}:{}), {}", c.ctrlType, c.host, c.port, c.sysId)
                      : fmt::format(L"{}({}:{}), ({}:{})", c.ctrlType, c.comPort, c.serialSetting, c.host, c.port);
    else
        info = kandor ? fmt::format(L"{}x{}, {}({}), {}", c.rows, c.columns, c.ctrlType, c.host, c.sysId)
                      : fmt::format(L"{}x{}, {}({}), {}, {}", c.rows, c.columns, c.ctrlType, c.host, c.comPort,
                                    c.serialSetting);
    m_devices->SetItemText(row, 3, info.c_str());
}

void CWallConfigDlg::FitDeviceColumns()
{
    static const wchar_t *const kHeaders[] = {L"IDS_STR_INDEX", L"IDS_STR_TYPE", L"IDS_STR_RESOLUTION",
                                              L"IDS_STR_CONTROLINFO"};
    const QFontMetrics metrics(m_devices->font());
    constexpr int kPadding = 18;
    int used = 0;
    for (int col = 0; col < 4; ++col) {
        int width = metrics.horizontalAdvance(QString::fromStdWString(T(kHeaders[col])));
        for (int row = 0; row < m_devices->GetItemCount(); ++row)
            width = std::max(width, metrics.horizontalAdvance(QString::fromStdWString(m_devices->GetItemText(row, col))));
        width += kPadding;
        m_devices->SetColumnWidth(col, width);
        used += width;
    }
}

void CWallConfigDlg::FillDeviceList()
{
    // However the rows end, the columns fit them.
    struct FitOnExit {
        CWallConfigDlg *dlg;
        ~FitOnExit() { dlg->FitDeviceColumns(); }
    } fit{this};
    m_devices->DeleteAllItems();
    int n = 0;
    if (m_kind == CfgKind::Processor) {
        std::vector<const ProEntry *> rows;
        for (const auto &[key, e] : m_proConfigs)
            rows.push_back(&e);
        std::stable_sort(rows.begin(), rows.end(), [](const ProEntry *a, const ProEntry *b) {
            if (!IsSameTextNoCase(a->config.model, b->config.model))
                return __tstricmp(a->config.model, b->config.model);
            std::wstring pa, pb;
            a->config.GetPixInfo(pa);
            b->config.GetPixInfo(pb);
            if (pa != pb)
                return pa < pb;
            if (!IsSameTextNoCase(a->config.sysId, b->config.sysId))
                return __tstricmp(a->config.sysId, b->config.sysId);
            std::wstring ka, kb;
            a->config.MakeProKey(ka);
            b->config.MakeProKey(kb);
            return __tstricmp(ka, kb);
        });
        for (const ProEntry *e : rows)
            AddDeviceRow(++n, reinterpret_cast<std::uintptr_t>(e));
        return;
    }
    const auto &map = m_kind == CfgKind::SendBox ? m_sendBoxConfigs : m_cubeConfigs;
    std::vector<const CubeEntry *> rows;
    for (const auto &[key, e] : map) {
        if (m_kind != CfgKind::SendBox && IsLedRecord(e.config) != (m_kind == CfgKind::Led))
            continue;
        rows.push_back(&e);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const CubeEntry *a, const CubeEntry *b) {
        const std::wstring sa = fmt::format(L"{} x {}", a->config.unitWidth, a->config.unitHeight);
        const std::wstring sb = fmt::format(L"{} x {}", b->config.unitWidth, b->config.unitHeight);
        if (sa != sb)
            return sa < sb;
        if (!IsSameTextNoCase(a->config.model, b->config.model))
            return __tstricmp(a->config.model, b->config.model);
        return __tstricmp(a->config.CtrlStr(), b->config.CtrlStr());
    });
    for (const CubeEntry *e : rows)
        AddDeviceRow(++n, reinterpret_cast<std::uintptr_t>(e));
}

bool CWallConfigDlg::IsSelected(const std::wstring &resourceId, const std::wstring &sysId)
{
    for (int r : SelectedRows()) {
        if (m_kind == CfgKind::Processor) {
            const ProEntry *e = ProRow(r);
            if (!e || !e->ids.count(resourceId))
                continue;
            if (!e->config.sysId.empty() && !sysId.empty())
                return SameNoCase(e->config.sysId, sysId);
            return true;
        }
        const CubeEntry *e = CubeRow(r);
        if (e && e->ids.count(resourceId))
            return true;
    }
    return false;
}

BASE_PROCESSOR_RESOURCE *CWallConfigDlg::FindProcessor(const std::wstring &id) const
{
    auto it = m_processors.find(id);
    return it == m_processors.end() ? nullptr : dynamic_cast<BASE_PROCESSOR_RESOURCE *>(it->second.get());
}

// ---- Modes and the start unit --------------------------------------------------------------------

void CWallConfigDlg::FillModes()
{
    m_chkMain->setEnabled(true);
    m_chkBackup->setEnabled(true);
    m_chkMain->show();
    m_chkBackup->show();
    m_mainModes->clear();
    m_bakModes->clear();
    m_mainModeMap.clear();
    m_bakModeMap.clear();
    if (m_editState == 0)
        return;
    for (int id : {kLblMainMode, kLblBakMode, kCmbMainMode, kCmbBakMode})
        Control(id)->show();
    m_mainModes->setEnabled(m_main && !m_backup ? true : !m_backup);
    m_bakModes->setEnabled(m_backup && !m_main);
    auto placeholder = std::make_shared<TVK_RESOURCE>(kAnyMode, RT_MODE, T(L"IDS_STR_SELECTMODE"), 0);
    for (auto [combo, map, current] : {std::tuple{m_mainModes, &m_mainModeMap, &m_wall->wallMainMode},
                                       std::tuple{m_bakModes, &m_bakModeMap, &m_wall->wallBakMode}}) {
        combo->addItem(QString::fromStdWString(placeholder->name));
        (*map)[0] = placeholder;
        for (const auto &mode : m_modes) {
            combo->addItem(QString::fromStdWString(mode->name));
            (*map)[combo->count() - 1] = mode;
        }
        if (current->empty()) {
            combo->setCurrentIndex(0);
        } else {
            combo->setCurrentIndex(-1);
            for (const auto &[index, mode] : *map)
                if (SameNoCase(mode->oid, *current))
                    combo->setCurrentIndex(index);
        }
    }
}

void CWallConfigDlg::FillSyncList()
{
    m_sync->clear();
    m_sync->addItem(QString::fromStdWString(m_broadcast));
    int selected = 0;
    for (std::uint32_t r = 0; r < m_wall->row; ++r)
        for (std::uint32_t c = 0; c < m_wall->column; ++c) {
            m_sync->addItem(QString::asprintf("%02d-%02d", r, c));
            if (m_wall->syncStartIndex.y == r && m_wall->syncStartIndex.x == c)
                selected = m_sync->count() - 1;
        }
    m_sync->setCurrentIndex(selected);
}

void CWallConfigDlg::SaveModesAndSync()
{
    m_wall->syncStartIndex = {0xFFFFFFFFu, 0xFFFFFFFFu};
    if (const int index = m_sync->currentIndex(); index > 0) {
        int r = 0, c = 0;
        if (std::swscanf(m_sync->currentText().toStdWString().c_str(), CUBE_INDEX_STR_FORMAT, &r, &c) == 2)
            m_wall->syncStartIndex = {static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r)};
    }
    if (auto it = m_mainModeMap.find(m_mainModes->currentIndex()); it != m_mainModeMap.end())
        m_wall->wallMainMode = it->second->oid;
    if (auto it = m_bakModeMap.find(m_bakModes->currentIndex()); it != m_bakModeMap.end())
        m_wall->wallBakMode = it->second->oid;
}

void CWallConfigDlg::ReadChecks()
{
    m_main = m_chkMain->isChecked();
    m_backup = m_chkBackup->isChecked();
}

void CWallConfigDlg::OnMainProcessor() { SelectProcessorGroup(true); }

void CWallConfigDlg::OnBackupProcessor() { SelectProcessorGroup(false); }

void CWallConfigDlg::SelectProcessorGroup(bool main)
{
    m_chkMain->setChecked(main);
    m_chkBackup->setChecked(!main);
    m_main = main;
    m_backup = !main;
    m_mainModes->setEnabled(main);
    m_bakModes->setEnabled(!main);
    Repaint();
}

// ---- Rows and columns ----------------------------------------------------------------------------

void CWallConfigDlg::OnRowsTyped() { OnSizeTyped(m_rowsEdit, m_rows); }

void CWallConfigDlg::OnColumnsTyped() { OnSizeTyped(m_colsEdit, m_columns); }

void CWallConfigDlg::OnSizeTyped(QLineEdit *edit, int &value)
{
    if (m_syncingEdits)
        return;
    value = static_cast<int>(std::wcstol(edit->text().toStdWString().c_str(), nullptr, 10));
    if (static_cast<unsigned>(value) > 100) {
        // Above the limit the last digit goes; the grid follows the corrected value.
        QString t = QString::number(value);
        t.chop(1);
        edit->setText(t);
        edit->setCursorPosition(t.size());
        return;
    }
    if (m_rows > 0 && m_columns > 0) {
        m_grid.Layout(m_rows, m_columns);
        Repaint();
    }
}

void CWallConfigDlg::CommitSize()
{
    if (static_cast<unsigned>(m_rows) > 100 || static_cast<unsigned>(m_columns) > 100)
        return;
    if (m_wall->row == static_cast<std::uint32_t>(m_rows) && m_wall->column == static_cast<std::uint32_t>(m_columns))
        return;
    TrimWall(*m_wall, static_cast<std::uint32_t>(m_rows), static_cast<std::uint32_t>(m_columns));
    if (m_rows > 0 && m_columns > 0)
        m_grid.Layout(m_rows, m_columns);
    FillSyncList();
    Repaint();
}

// ---- Grid layout and painting --------------------------------------------------------------------

void CWallConfigDlg::LayoutGrid()
{
    const QRect placeholder = m_placeholder->geometry();
    QRect area = CWallGrid::DrawingArea(placeholder);
    if (m_panels.empty())
        CreatePanels();
    // The placeholder in the coordinates of 4017.
    const QRect r(m_virtualWall->mapFrom(m_canvas, placeholder.topLeft()), placeholder.size());
    const int w = r.width(), h = r.height();
    const QRect rects[5] = {{}, QRect(r.left(), r.top(), w / 8, h), QRect(r.right() + 1 - w / 8, r.top(), w / 8, h),
                            QRect(r.left() + w / 8, r.top(), w - 2 * (w / 8), h / 6),
                            QRect(r.left() + w / 8, r.bottom() + 1 - h / 6, w - 2 * (w / 8), h / 6)};
    for (auto &[side, panel] : m_panels) {
        panel->setGeometry(rects[side]);
        panel->update();
        if (!panel->CheckMDeviceLayoutWndBindRes())
            continue;
        switch (side) {
        case 1: area.setLeft(area.left() + panel->width()); break;
        case 2: area.setRight(area.right() - panel->width()); break;
        case 3: area.setTop(area.top() + panel->height()); break;
        case 4: area.setBottom(area.bottom() - panel->height()); break;
        }
    }
    m_grid.bounds = area;
    if (m_rows > 0 && m_columns > 0)
        m_grid.Layout(m_rows, m_columns);
    Repaint();
}

std::wstring CWallConfigDlg::CellText(int column, int row, bool *selected)
{
    if (selected)
        *selected = false;
    const auto at = [&](const TVK_POINT &p) { return p.x == std::uint32_t(column) && p.y == std::uint32_t(row); };
    ReadChecks();
    if (m_kind == CfgKind::Processor) {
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
            if (ContainsNoCase(proc->model, MORAVIK_BARVO_MODEL))
                barvo.emplace_back(&p, record);
            else if (first && SameNoCase(first->config.model, proc->model))
                order.insert(order.begin(), {&p, record});
            else
                order.emplace_back(&p, record);
        }
        if (first && ContainsNoCase(first->config.model, MORAVIK_BARVO_MODEL))
            order.insert(order.begin(), barvo.begin(), barvo.end());
        else
            order.insert(order.end(), barvo.begin(), barvo.end());
        for (const auto &[entry, record] : order)
            for (const DISPLAY_OUTPUT &d : entry->display)
                if (at(d.cube)) {
                    if (selected)
                        *selected = IsSelected(entry->oid, entry->strsysid);
                    return ProcessorBindingText(static_cast<const BASE_PROCESSOR_RESOURCE &>(*record), d.ip, d.slot,
                                                d.channel);
                }
        return {};
    }
    if (m_kind == CfgKind::SendBox) {
        for (const WALL_CELL_ENTRY &e : m_wall->sendbox)
            if (at(e.index)) {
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
            return fmt::format(L"{}({:02}-{:02})", unit->dispModel.empty() ? unit->model : unit->dispModel,
                               unit->index.y, unit->index.x);
        }
    return {};
}

void CWallConfigDlg::PaintCanvas(QPainter &painter)
{
    painter.fillRect(m_frameWalls->geometry(), Qt::black);
    painter.fillRect(m_frameGrid->geometry(), QColor(33, 33, 33));
    if (m_grid.rows <= 0 || m_grid.columns <= 0 || m_grid.cellWidth <= 0)
        return;
    painter.setFont(m_grid.font);
    ReadChecks();
    const bool processorHidden = m_kind == CfgKind::Processor && m_main == m_backup;
    if (processorHidden)
        return;
    // One pass over the wall's bindings, so a cell's look-up never walks them all.
    std::map<std::pair<int, int>, std::pair<std::wstring, bool>> cells;
    const std::vector<int> rows = SelectedRows();
    if (m_kind == CfgKind::Cube || m_kind == CfgKind::Led) {
        std::set<const std::set<std::wstring> *> selectedSets;
        for (int r : rows)
            if (const CubeEntry *e = CubeRow(r))
                selectedSets.insert(&e->ids);
        for (const WALL_CELL_ENTRY &e : m_wall->lsp) {
            const auto key = std::pair{int(e.index.y), int(e.index.x)};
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
    if ((m_kind == CfgKind::Processor && !m_main && !m_backup) || (m_editState != 0 && m_editState != 1))
        return;
    if (!m_grid.area.contains(p) || SelectedRows().empty())
        return;
    m_rightBand = false;
    m_bandOrigin = p;
    m_band = new QRubberBand(QRubberBand::Rectangle, m_canvas);
    m_band->setGeometry(QRect(p, QSize()));
    m_band->show();
}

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
    delete m_band;
    m_band = nullptr;
    m_rightBand = false;
    WALL_CUBE_INDEX first, last;
    if (!m_grid.HitTest(m_bandOrigin, p, first, last))
        return;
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

void CWallConfigDlg::PlaceSelection(const WALL_CUBE_INDEX &first, const WALL_CUBE_INDEX &last)
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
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

void CWallConfigDlg::FinishPlacement(const CUBE_CONFIG &cfg, bool adopt)
{
    const std::uint32_t width = std::uint32_t(m_unitWidth * cfg.columns), height = std::uint32_t(cfg.rows * m_unitHeight);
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
    m_syncingEdits = true;
    m_rowsEdit->setText(QString::number(m_rows));
    m_colsEdit->setText(QString::number(m_columns));
    m_syncingEdits = false;
    if (changed) {
        TrimWall(*m_wall, std::uint32_t(m_rows), std::uint32_t(m_columns));
        m_grid.Layout(m_rows, m_columns);
    }
}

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
        R = std::min(R, cfg.rows);
        C = std::min(C, cfg.columns);
        c1.x = c0.x + C - 1;
        c1.y = c0.y + R - 1;
    }
    const auto inside = [&](const TVK_POINT &p) {
        return int(p.x) >= c0.x && int(p.x) <= c1.x && int(p.y) >= c0.y && int(p.y) <= c1.y;
    };
    if (std::any_of(m_wall->lsp.begin(), m_wall->lsp.end(), [&](const WALL_CELL_ENTRY &e) { return inside(e.index); })) {
        if (Ask(T(L"IDS_ERROR_CHANGESETTINGS"), ui::MB_OKCANCEL | ui::MB_ICONQUESTION) != ui::IDOK)
            return;
        m_wall->lsp.remove_if([&](const WALL_CELL_ENTRY &e) { return inside(e.index); });
    }
    TakeUnitSize(cfg, led, adopt);
    m_wall->lsp.remove_if([&](const WALL_CELL_ENTRY &e) { return entry.ids.count(e.oid) > 0; });
    for (int i = 0; i < C; ++i)
        for (int j = 0; j < R; ++j)
            for (const std::wstring &id : entry.ids) {
                auto it = m_cubes.find(id);
                const auto *unit = it == m_cubes.end() ? nullptr : dynamic_cast<BASE_CUBE_RESOURCE *>(it->second.get());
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

void CWallConfigDlg::PlaceProcessors(const std::vector<const ProEntry *> &rows, WALL_CUBE_INDEX c0, WALL_CUBE_INDEX c1)
{
    if (rows.empty())
        return;
    ReadChecks();
    const bool mainOnly = m_main && !m_backup, backupOnly = m_backup && !m_main;
    const PRO_CONFIG &firstCfg = rows.front()->config;
    const int zoom = std::max(m_zoom, 1);
    if (mainOnly || backupOnly) {
        const int pr = firstCfg.rows * (backupOnly ? zoom : 1), pc = firstCfg.columns * (backupOnly ? zoom : 1);
        const int sr = c1.y - c0.y + 1, sc = c1.x - c0.x + 1;
        if (pr < sr || pc < sc) {
            const std::wstring text = ui::FormatLangText(
                T(L"IDS_ERROR_ROWCOLOVERSIZE"), {(long long)sr, (long long)sc, (long long)pr, (long long)pc});
            if (Ask(text, ui::MB_OKCANCEL | ui::MB_ICONQUESTION) != ui::IDOK)
                return;
            c1.x = c0.x + std::min(sc, pc) - 1;
            c1.y = c0.y + std::min(sr, pr) - 1;
            if (c1.x < c0.x || c1.y < c0.y)
                return;
        }
    }
    const bool groupMain = m_main || !m_backup;
    // Overlapping entries of the same group.
    std::vector<WALL_PROCESSOR *> overlapping;
    for (WALL_PROCESSOR &p : m_wall->pro) {
        if (p.master != groupMain)
            continue;
        const bool intersects = int(p.beginindex.x) < c1.x + 1 && int(p.endindex.x) + 1 > c0.x &&
                                int(p.beginindex.y) < c1.y + 1 && int(p.endindex.y) + 1 > c0.y;
        if (intersects)
            overlapping.push_back(&p);
    }
    if (!overlapping.empty()) {
        std::set<std::wstring> conflicting;
        if (!IsTirVo(firstCfg.model.c_str())) {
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
        BASE_PROCESSOR_RESOURCE *proc = FindProcessor(*row->ids.rbegin());
        if (!proc)
            continue;
        WALL_CUBE_INDEX start{int(proc->beginindex.x), int(proc->beginindex.y)};
        const bool multi = IsSupportMultiSys(proc->model.c_str());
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
        if (before(start, smallest))
            smallest = start;
    }
    if (found.empty())
        return;
    if (backupOnly) {
        smallest.x *= zoom;
        smallest.y *= zoom;
    }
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
                for (int i = 0; i < zoom; ++i)
                    for (int j = 0; j < zoom; ++j)
                        keyed.emplace(std::pair{i + zoom * at.x - smallest.x, j + zoom * at.y - smallest.y}, &d);
            }
        }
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
        auto sys = std::find_if(f.processor->lstdisplaydev.begin(), f.processor->lstdisplaydev.end(),
                                [&](const DISPLAY_DEVICE &d) { return d.strsysid == firstCfg.sysId; });
        if (sys != f.processor->lstdisplaydev.end()) {
            setFields(*entry);
            bind(*entry, sys->display, f.start);
        }
    }
}

// ---- Side panels, layouts and audio devices ------------------------------------------------------

CMDeviceLayoutWndBase *CWallConfigDlg::MakePanel(int side, const std::shared_ptr<TVK_RESOURCE> &layout,
                                                 const QRect &rect)
{
    auto *panel = new CMDeviceLayoutWndBase(m_virtualWall, layout, this);
    panel->setGeometry(rect);
    panel->setWindowTitle(layout ? QString::fromStdWString(layout->name) : QString());
    panel->setVisible(bool(layout));
    m_panels[side] = panel;
    return panel;
}

void CWallConfigDlg::CreatePanels()
{
    // The wall's docked layouts show in every edit state: a wall taken into
    // editing after it was shown must save the layouts it has, not none.
    for (const WALL_MDEVICE_LAYOUT &entry : m_wall->mdevicelayout) {
        auto it = m_layouts.find(entry.oid);
        if (it == m_layouts.end() || entry.position < 1 || entry.position > 4 || m_panels.count(entry.position))
            continue;
        auto copy = std::make_shared<MDEVICE_LAYOUT_RESOURCE>(
            static_cast<const MDEVICE_LAYOUT_RESOURCE &>(*it->second));
        MakePanel(entry.position, copy, QRect());
    }
    for (int side = 1; side <= 4; ++side)
        if (!m_panels.count(side))
            MakePanel(side, nullptr, QRect());
}

void CWallConfigDlg::RemovePanel(int side)
{
    auto it = m_panels.find(side);
    if (it == m_panels.end())
        return;
    delete it->second;
    m_panels.erase(it);
}

int CWallConfigDlg::PanelSideAt(const QPoint &canvasPoint) const
{
    for (int side = 1; side <= 4; ++side)
        if (CMDeviceLayoutWndBase *panel = Panel(side))
            if (QRect(panel->mapTo(m_canvas, QPoint()), panel->size()).contains(canvasPoint))
                return side;
    return 0;
}

void CWallConfigDlg::ShowPanelsForDrag()
{
    for (auto &[side, panel] : m_panels)
        panel->setVisible(m_secondKind == 0 || panel->CheckMDeviceLayoutWndBindRes());
}

void CWallConfigDlg::StartSecondListDrag()
{
    if (m_grid.rows <= 0 || m_grid.columns <= 0)
        return;
    std::shared_ptr<TVK_RESOURCE> copy;
    for (int r = m_second->GetNextItem(-1, ui::LVNI_SELECTED); r >= 0; r = m_second->GetNextItem(r, ui::LVNI_SELECTED)) {
        const auto *raw = reinterpret_cast<const TVK_RESOURCE *>(m_second->GetItemData(r));
        if (m_secondKind == 1) {
            const bool anyLayout = std::any_of(m_panels.begin(), m_panels.end(), [](const auto &p) {
                return p.second->CheckMDeviceLayoutWndBindRes();
            });
            if (!anyLayout) {
                Ask(T(L"IDS_ERROR_WALL_NOMDEVICELAYOUT"), ui::MB_OK);
                return;
            }
            if (const auto *device = dynamic_cast<const MDEVICE_RESOURCE *>(raw))
                copy = std::make_shared<MDEVICE_RESOURCE>(*device);
        } else if (const auto *layout = dynamic_cast<const MDEVICE_LAYOUT_RESOURCE *>(raw)) {
            copy = std::make_shared<MDEVICE_LAYOUT_RESOURCE>(*layout);
        }
    }
    if (!copy)
        return;
    m_dragging = true;
    m_dragged = copy;
    ShowPanelsForDrag();
    auto list = std::make_shared<CResourceDragData::List>(CResourceDragData::List{copy});
    auto *data = new CResourceDragData(DragFormat1(), copy->type, list);
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction | Qt::MoveAction);
    m_dragging = false;
}

void WallCanvas::dragMoveEvent(QDragMoveEvent *e)
{
    // Over the grid's placeholder the drop is offered, elsewhere refused.
    if ((CResourceDragData::FromMime(e->mimeData(), DragFormat1()) || ProOutputDragData::From(e->mimeData())) &&
        m_dlg->Control(kPlaceholder)->geometry().contains(e->position().toPoint()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void WallCanvas::dropEvent(QDropEvent *e)
{
    if (const ProOutputDragData *output = ProOutputDragData::From(e->mimeData())) {
        m_dlg->DropProcessorOutput(output->processorId, &output->device, &output->sysId, e->position().toPoint());
        e->acceptProposedAction();
        return;
    }
    const CResourceDragData *data = CResourceDragData::FromMime(e->mimeData(), DragFormat1());
    if (!data || data->Resources()->empty())
        return;
    const auto &resource = data->Resources()->back();
    const QPoint p = e->position().toPoint();
    if (auto layout = std::dynamic_pointer_cast<MDEVICE_LAYOUT_RESOURCE>(resource))
        m_dlg->DropLayout(layout, m_dlg->PanelSideAt(p));
    else if (auto device = std::dynamic_pointer_cast<MDEVICE_RESOURCE>(resource))
        m_dlg->DropAudio(device, p);
    e->acceptProposedAction();
}

bool CWallConfigDlg::DropLayout(const std::shared_ptr<MDEVICE_LAYOUT_RESOURCE> &layout, int side)
{
    for (auto &[s, panel] : m_panels)
        if (s != side && !panel->CheckMDeviceLayoutWndBindRes())
            panel->hide();
    if (side == 0 || !layout)
        return false;
    CMDeviceLayoutWndBase *old = Panel(side);
    const QRect rect = old ? old->geometry() : QRect();
    if (old && old->CheckMDeviceLayoutWndBindRes()) {
        if (Ask(T(L"IDS_ERROR_REPLACEMDEVICELAYOUTWND"), ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDNO) {
            Repaint();
            return false;
        }
        const std::wstring oldId = old->GetMDeviceLayoutResource()->oid;
        if (auto it = m_layouts.find(oldId); it != m_layouts.end() && m_secondKind == 0)
            AppendLayoutRow(it->second);
    }
    RemovePanel(side);
    MakePanel(side, layout, rect)->show();
    LayoutGrid();
    for (int r = 0; r < m_second->GetItemCount(); ++r)
        if (SameNoCase(m_second->GetItemText(r, 1), layout->name)) {
            m_second->DeleteItem(r);
            break;
        }
    for (int r = 0; r < m_second->GetItemCount(); ++r)
        m_second->SetItemText(r, 0, std::to_wstring(r + 1).c_str());
    Repaint();
    return true;
}

bool CWallConfigDlg::DropAudio(const std::shared_ptr<MDEVICE_RESOURCE> &device, const QPoint &canvasPoint)
{
    if (!device)
        return false;
    for (auto &[side, panel] : m_panels)
        if (panel->CheckMDeviceLayoutWndBindRes() && panel->CheckMDeviceExistInLayout(device->oid)) {
            Ask(T(L"IDS_ERROR_MDEVICEEXISTINANYLAYOUT"), ui::MB_OK);
            return false;
        }
    CMDeviceLayoutWndBase *panel = Panel(PanelSideAt(canvasPoint));
    if (!panel || !panel->CheckMDeviceLayoutWndBindRes())
        return false;
    const QPoint inParent = m_virtualWall->mapFrom(m_canvas, canvasPoint);
    const WALL_CUBE_INDEX cell = panel->FindMDeviceIndexByPoint(inParent, panel->geometry());
    if (!panel->InsertMDeviceToLayout(device->oid, cell))
        return false;
    panel->update();
    return true;
}

void CWallConfigDlg::ReleaseLayout(const std::wstring &layoutId)
{
    for (auto &[side, panel] : m_panels) {
        if (!panel->CheckMDeviceLayoutWndBindRes() || panel->GetMDeviceLayoutResource()->oid != layoutId)
            continue;
        const int s = side;
        const QRect rect = panel->geometry();
        RemovePanel(s);
        MakePanel(s, nullptr, rect);
        LayoutGrid();
        if (m_secondKind == 0 && m_second->isVisible())
            if (auto it = m_layouts.find(layoutId); it != m_layouts.end())
                AppendLayoutRow(it->second);
        Repaint();
        return;
    }
}

bool CWallConfigDlg::event(QEvent *e)
{
    if (e->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(e);
        if (m->message == WM_MDEVICE_LAYOUT_RELEASE) {
            if (auto *release = dynamic_cast<MDeviceLayoutReleaseEvent *>(m))
                ReleaseLayout(release->LayoutId());
            return true;
        }
    }
    return CSUIDialog::event(e);
}

int CWallConfigDlg::CollectLayoutsAndAudio(std::list<std::shared_ptr<TVK_RESOURCE>> &copies)
{
    m_wall->mdevicelayout.clear();
    m_wall->WallAudio.clear();
    std::vector<std::wstring> noted;
    const auto noteAudio = [&](const std::wstring &id) {
        auto it = m_audio.find(id);
        if (it == m_audio.end())
            return;
        m_wall->WallAudio.push_back({id, it->second->name == m_defaultAudioName ? L"Default" : L""});
        noted.push_back(it->second->name);
    };
    for (int side = 1; side <= 4; ++side) {
        CMDeviceLayoutWndBase *panel = Panel(side);
        if (!panel || !panel->CheckMDeviceLayoutWndBindRes())
            continue;
        const MDEVICE_LAYOUT_RESOURCE &layout = *panel->GetMDeviceLayoutResource();
        m_wall->mdevicelayout.push_back({layout.oid, static_cast<std::uint16_t>(side)});
        auto copy = std::make_shared<MDEVICE_LAYOUT_RESOURCE>(layout);
        copy->device.clear();
        std::list<MDEVICE_POSITION> unsaved;
        panel->GetUnSavedMDevicePos(unsaved);
        for (const MDEVICE_POSITION &pos : unsaved) {
            noteAudio(pos.oid);
            copy->device.push_back(pos);
        }
        for (const MDEVICE_CELL &cell : layout.device) {
            const bool isUnsaved = std::any_of(unsaved.begin(), unsaved.end(), [&](const MDEVICE_POSITION &p) {
                return p.beginindex == cell.beginindex && p.endindex == cell.endindex;
            });
            if (isUnsaved)
                continue;
            noteAudio(cell.oid);
            copy->device.push_back(cell);
        }
        copies.push_back(copy);
    }
    const auto firstCanAdjust = [&] {
        if (m_wall->pro.empty())
            return 0;
        std::shared_ptr<TVK_RESOURCE> record;
        if (auto it = m_processors.find(m_wall->pro.front().oid); it != m_processors.end())
            record = it->second;
        const auto *proc = dynamic_cast<BASE_PROCESSOR_RESOURCE *>(record.get());
        return proc && IsSupportAudioAdjust(proc->model.c_str()) ? 2 : 0;
    };
    if (!noted.empty()) {
        if (std::any_of(noted.begin(), noted.end(), [&](const std::wstring &n) { return SameNoCase(n, m_defaultAudioName); }))
            return 1;
        return firstCanAdjust();
    }
    if (!m_defaultAudioName.empty()) {
        for (const auto &[id, device] : m_audio)
            if (SameNoCase(device->name, m_defaultAudioName)) {
                m_wall->WallAudio.push_back({id, device->name == m_defaultAudioName ? L"Default" : L""});
                break;
            }
        return 1;
    }
    if (m_second->GetItemCount() == 0 && m_audio.empty())
        return 0;
    return firstCanAdjust();
}

// ---- Saving --------------------------------------------------------------------------------------

void CWallConfigDlg::OnSave()
{
    if (Busy())
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor {
        ~RestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
    } restore;
    const int typedRows = static_cast<int>(std::wcstol(m_rowsEdit->text().toStdWString().c_str(), nullptr, 10));
    const int typedColumns = static_cast<int>(std::wcstol(m_colsEdit->text().toStdWString().c_str(), nullptr, 10));
    m_rows = typedRows;
    m_columns = typedColumns;
    m_wallName = m_name->text().toStdWString();
    m_wall->type = RT_WALL;
    const std::uint32_t wallRows = std::uint32_t(std::clamp(m_rows, 0, 100)),
                        wallColumns = std::uint32_t(std::clamp(m_columns, 0, 100));
    const bool sizeChanged = std::uint32_t(m_savedRows) != wallRows || std::uint32_t(m_savedColumns) != wallColumns;
    if (m_editState == 0 || m_editState == 1) {
        if (sizeChanged && m_savedRows > 0 && m_savedColumns > 0) {
            const std::wstring text = ui::FormatLangText(
                T(L"IDS_ERROR_ROWCOLCHANGE"),
                {(long long)wallRows, (long long)wallColumns, (long long)m_savedRows, (long long)m_savedColumns});
            if (Ask(text, ui::MB_OKCANCEL | ui::MB_ICONQUESTION) != ui::IDOK)
                return;
            // The sending-box cells are named by their place: those of the old size go.
            m_wall->sendbox.remove_if([&](const WALL_CELL_ENTRY &e) {
                return e.index.x < std::uint32_t(m_savedColumns) && e.index.y < std::uint32_t(m_savedRows);
            });
        }
        CommitSize();
    }
    // Name.
    const auto isSpace = [](wchar_t c) { return std::iswspace(c) != 0; };
    std::wstring name = m_wallName;
    name.erase(name.begin(), std::find_if_not(name.begin(), name.end(), isSpace));
    name.erase(std::find_if_not(name.rbegin(), name.rend(), isSpace).base(), name.end());
    if (name.empty()) {
        Ask(T(L"IDS_ERROR_INPUTWALLNAME"), ui::MB_OK);
        m_name->setFocus();
        return;
    }
    if (name.find(L'&') != std::wstring::npos) {
        Ask(T(L"IDS_ERROR_WALLNAME_INVALID"), ui::MB_OK);
        m_name->setFocus();
        return;
    }
    m_wall->name = name;
    if (m_rows < 1 || m_rows > 100) {
        Ask(ui::FormatLangText(T(L"IDS_ERROR_ROWINVALID"), {100LL}), ui::MB_OK);
        m_rowsEdit->setFocus();
        return;
    }
    if (m_columns < 1 || m_columns > 100) {
        Ask(ui::FormatLangText(T(L"IDS_ERROR_COLINVALID"), {100LL}), ui::MB_OK);
        m_colsEdit->setFocus();
        return;
    }
    m_wall->row = std::uint32_t(m_rows);
    m_wall->column = std::uint32_t(m_columns);
    // Display-unit resolutions.
    std::pair<std::uint32_t, std::uint32_t> unitRef{0, 0};
    int unitCount = 0;
    for (const WALL_CELL_ENTRY &e : m_wall->lsp) {
        auto it = m_cubes.find(e.oid);
        const auto *unit = it == m_cubes.end() ? nullptr : dynamic_cast<BASE_CUBE_RESOURCE *>(it->second.get());
        if (!unit)
            continue;
        const std::pair pair{unit->unitwidth, unit->unitheight};
        if (pair != unitRef) {
            if (unitCount++ == 0)
                unitRef = pair;
        }
    }
    if (unitCount > 1) {
        Ask(T(L"IDS_ERROR_CUBERESOLUTIONNOTEQUAL"), ui::MB_OK);
        return;
    }
    // Processor resolutions of the main entries.
    std::pair<std::uint32_t, std::uint32_t> proRef{0, 0};
    int proCount = 0;
    for (const WALL_PROCESSOR &p : m_wall->pro) {
        const BASE_PROCESSOR_RESOURCE *proc = FindProcessor(p.oid);
        if (!proc || !p.master)
            continue;
        std::pair pair{proc->unitwidth, proc->unitheight};
        if (!proc->lstdisplaydev.empty() && p.strsysid != proc->strsysid) {
            pair = {0, 0};
            for (const DISPLAY_DEVICE &d : proc->lstdisplaydev)
                if (d.strsysid == p.strsysid) {
                    pair = {d.unitwidth, d.unitheight};
                    break;
                }
        }
        if (pair.first != proRef.first || (pair.second != proRef.second && !SameNoCase(proc->model, MORAVIK_JALVO_MODEL))) {
            ++proCount;
            proRef = pair;
        }
    }
    if (proCount > 1) {
        Ask(T(L"IDS_ERROR_PROCESSORRESOLUTIONNOTEQUAL"), ui::MB_OK);
        return;
    }
    const std::uint32_t unitWidth = proRef.first ? proRef.first : unitRef.first;
    const std::uint32_t unitHeight = proRef.second ? proRef.second : unitRef.second;
    if (unitWidth == 0 || unitHeight == 0) {
        Ask(T(L"IDS_ERROR_RESOLUTIONZERO"), ui::MB_OK);
        return;
    }
    m_wall->unitwidth = unitWidth;
    m_wall->unitheight = unitHeight;
    SaveModesAndSync();
    // The audio question comes before anything is stored.
    std::list<std::shared_ptr<TVK_RESOURCE>> copies;
    if (CollectLayoutsAndAudio(copies) == 2 &&
        Ask(T(L"IDS_ERROR_DEFAULTAUDIOEMPTY"), ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDNO)
        return;
    // Wall size.
    const bool ledWall = !m_wall->lsp.empty() && m_wall->lsp.front().oid.size() >= 3 &&
                         SameNoCase(m_wall->lsp.front().oid.substr(0, 3), L"LED");
    if (ledWall) {
        if (m_wall->wallwidth == 0)
            m_wall->wallwidth = m_wall->unitwidth * m_wall->column;
        if (m_wall->wallheight == 0)
            m_wall->wallheight = m_wall->unitheight * m_wall->row;
        if (m_wall->wallwidth < m_wall->unitwidth * m_wall->column)
            m_wall->unitwidth = m_wall->wallwidth / m_wall->column;
        if (m_wall->wallheight < m_wall->unitheight * m_wall->row)
            m_wall->unitheight = m_wall->wallheight / m_wall->row;
        m_wall->unitwidth &= ~1u;
        m_wall->unitheight &= ~1u;
    } else {
        m_wall->wallwidth = m_wall->unitwidth * m_wall->column;
        m_wall->wallheight = m_wall->unitheight * m_wall->row;
    }
    bool hasBackup = false;
    for (const WALL_PROCESSOR &p : m_wall->pro)
        hasBackup = hasBackup || !p.master;
    m_wall->supportDoublePro = hasBackup;
    StoreWall(std::move(copies));
}

void CWallConfigDlg::StoreWall(std::list<std::shared_ptr<TVK_RESOURCE>> layoutCopies)
{
    if (m_editState != 0 && m_editState != 1) {
        AfterStore();
        return;
    }
    // The record sent is a copy: the dialog's wall changes only after success.
    auto wall = std::make_shared<WALL_RESOURCE>(*m_wall);
    if (m_editState == 0)
        wall->oid = fmt::format(L"{}.{}x{}.{}", ResourceType2Str(RT_WALL), wall->row, wall->column,
                                pluginkit::NewUuidText());
    struct Outcome {
        std::uint64_t code = 0;
        std::list<RESOURCE_ERROR_INFO> errors;
    };
    const int state = m_editState;
    BeginRequest();
    const bool posted = m_worker->Post<std::shared_ptr<Outcome>>(
        [wall, state, layoutCopies] {
            auto outcome = std::make_shared<Outcome>();
            std::wstring end;
            if (!layoutCopies.empty()) {
                const TVK_RES_TYPE type = RT_MDEVICE_LAYOUT;
                std::list<TVK_RESOURCE *> raw;
                for (const auto &c : layoutCopies)
                    raw.push_back(c.get());
                outcome->code = ModifyResourceSTL(&type, raw, end, kTimeoutMs);
                if (RequestFailed(outcome->code)) {
                    GetResourceErrorInfoSTL(end, outcome->errors, kTimeoutMs, nullptr);
                    return outcome; // the wall is not sent when its layouts were refused
                }
            }
            const TVK_RES_TYPE type = RT_WALL;
            if (state == 0)
                outcome->code = AddResourceSTL(&type, L"", {wall.get()}, end, kTimeoutMs);
            else
                outcome->code = ModifyResourceSTL(&type, {wall.get()}, end, kTimeoutMs);
            if (RequestFailed(outcome->code))
                GetResourceErrorInfoSTL(end, outcome->errors, kTimeoutMs, nullptr);
            return outcome;
        },
        [this, wall](std::shared_ptr<Outcome> outcome) {
            EndRequest();
            if (RequestFailed(outcome->code)) {
                ShowError(outcome->code, outcome->errors);
                return;
            }
            *m_wall = *wall;
            AfterStore();
        });
    if (!posted)
        EndRequest();
}

void CWallConfigDlg::AfterStore()
{
    m_savedRows = static_cast<int>(m_wall->row);
    m_savedColumns = static_cast<int>(m_wall->column);
    const std::wstring id = m_wall->oid;
    if (m_editState == 0) {
        SetEditing(false);
        m_editState = -1;
    }
    RefreshWalls([self = QPointer<CWallConfigDlg>(this), id] {
        if (!self)
            return;
        for (const auto &w : self->m_walls)
            if (!id.empty() && w->oid == id)
                self->m_wall = w;
        self->ShowCurrentWall();
    });
}

// ---- Device rows and configurations sent to the master -------------------------------------------

void CWallConfigDlg::OnDeleteDevices()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    if (Ask(T(L"IDS_STR_DELETECURRENTDEVICE"), ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDNO)
        return;
    if (m_kind == CfgKind::Processor) {
        if (const ProEntry *e = ProRow(rows.front()))
            DeleteProcessorRow(e);
    } else if (const CubeEntry *e = CubeRow(rows.front())) {
        DeleteUnitRow(e, m_kind == CfgKind::SendBox);
    }
}

void CWallConfigDlg::DeleteUnitRow(const CubeEntry *entry, bool sendBox)
{
    const std::list<std::wstring> ids(entry->ids.begin(), entry->ids.end());
    const int type = sendBox ? RT_SENDBOX : RT_CUBE;
    struct Outcome {
        std::uint64_t code = 0;
        std::list<RESOURCE_ERROR_INFO> errors;
        bool ipBoard = false;
    };
    BeginRequest();
    const bool posted = m_worker->Post<std::shared_ptr<Outcome>>(
        [ids, type, sendBox] {
            auto outcome = std::make_shared<Outcome>();
            if (!sendBox)
                for (const auto &id : ids) {
                    std::shared_ptr<TVK_RESOURCE> unit;
                    if (FindLocalResourceByID(RT_CUBE, id, unit) &&
                        isCubeIPMainBoard(dynamic_cast<BASE_CUBE_RESOURCE *>(unit.get()))) {
                        outcome->ipBoard = true;
                        break;
                    }
                }
            std::wstring end;
            outcome->code = RemoveResourceByIDSTL(type, ids, end, kTimeoutMs);
            if (RequestFailed(outcome->code))
                GetResourceErrorInfoSTL(end, outcome->errors, kTimeoutMs, nullptr);
            return outcome;
        },
        [this, entry, ids, sendBox](std::shared_ptr<Outcome> outcome) {
            EndRequest();
            if (RequestFailed(outcome->code)) {
                ShowError(outcome->code, outcome->errors);
                return; // the dialog keeps showing what the master still holds
            }
            auto &units = sendBox ? m_sendBoxes : m_cubes;
            auto &bindings = sendBox ? m_wall->sendbox : m_wall->lsp;
            for (const auto &id : ids) {
                units.erase(id);
                bindings.remove_if([&](const WALL_CELL_ENTRY &e) { return e.oid == id; });
            }
            auto &map = sendBox ? m_sendBoxConfigs : m_cubeConfigs;
            for (auto it = map.begin(); it != map.end(); ++it)
                if (&it->second == entry) {
                    map.erase(it);
                    break;
                }
            if (outcome->ipBoard)
                RemoveVirtualProcessors();
            FillDeviceList();
            Repaint();
        });
    if (!posted)
        EndRequest();
}

void CWallConfigDlg::DeleteProcessorRow(const ProEntry *entry)
{
    const PRO_CONFIG r = entry->config;
    const std::list<std::wstring> ids(entry->ids.begin(), entry->ids.end());
    const auto family = [](const std::wstring &m) {
        return IsOrv600(m.c_str()) || IsOrv620T(m.c_str()) || IsOrv300(m.c_str()) || IsQ5(m.c_str());
    };
    std::vector<const ProEntry *> systems;
    for (const auto &[key, e] : m_proConfigs)
        if (SameNoCase(e.config.host, r.host) && family(e.config.model))
            systems.push_back(&e);
    std::shared_ptr<PROCESSOR_RESOURCE> rebuilt;
    if (family(r.model) && systems.size() >= 2) {
        // One system less: the processor is modified, not removed.
        std::vector<const ProEntry *> rest;
        for (const ProEntry *e : systems)
            if (!SameNoCase(e->config.sysId, r.sysId))
                rest.push_back(e);
        if (!rest.empty() && !rest.front()->ids.empty()) {
            rebuilt = std::make_shared<PROCESSOR_RESOURCE>();
            if (auto *old = FindProcessor(*rest.front()->ids.begin()))
                static_cast<BASE_PROCESSOR_RESOURCE &>(*rebuilt) = *old;
            rebuilt->oid = *rest.front()->ids.begin();
            rebuilt->type = RT_PROCESSOR;
            rebuilt->lstdisplaydev.remove_if(
                [&](const DISPLAY_DEVICE &d) { return SameNoCase(d.strsysid, r.sysId); });
        }
    }
    struct Outcome {
        std::uint64_t code = 0;
        std::list<RESOURCE_ERROR_INFO> errors;
    };
    BeginRequest();
    const bool posted = m_worker->Post<std::shared_ptr<Outcome>>(
        [rebuilt, ids] {
            auto outcome = std::make_shared<Outcome>();
            std::wstring end;
            if (rebuilt) {
                const TVK_RES_TYPE type = RT_PROCESSOR;
                outcome->code = ModifyResourceSTLEx(&type, {rebuilt}, end, kTimeoutMs);
            } else {
                outcome->code = RemoveResourceByIDSTL(RT_PROCESSOR, ids, end, kTimeoutMs);
            }
            if (RequestFailed(outcome->code))
                GetResourceErrorInfoSTL(end, outcome->errors, kTimeoutMs, nullptr);
            return outcome;
        },
        [this, entry, ids, rebuilt, sysId = r.sysId](std::shared_ptr<Outcome> outcome) {
            EndRequest();
            if (RequestFailed(outcome->code)) {
                ShowError(outcome->code, outcome->errors);
                return;
            }
            for (const auto &id : ids) {
                if (!rebuilt) {
                    m_processors.erase(id);
                    m_wall->pro.remove_if([&](const WALL_PROCESSOR &p) { return p.oid == id; });
                } else {
                    m_wall->pro.remove_if([&](const WALL_PROCESSOR &p) { return p.oid == id && p.strsysid == sysId; });
                }
            }
            for (auto it = m_proConfigs.begin(); it != m_proConfigs.end(); ++it)
                if (&it->second == entry) {
                    m_proConfigs.erase(it);
                    break;
                }
            FillDeviceList();
            Repaint();
        });
    if (!posted)
        EndRequest();
}

void CWallConfigDlg::OnClearSettings()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    if (Ask(T(L"IDS_STR_DELETECURRENTCONFIGURATION"), ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDNO)
        return;
    bool ipBoard = false;
    for (int r : rows) {
        if (const ProEntry *e = ProRow(r)) {
            m_wall->pro.remove_if([&](const WALL_PROCESSOR &p) { return e->ids.count(p.oid) > 0; });
        } else if (const CubeEntry *c = CubeRow(r)) {
            (m_kind == CfgKind::SendBox ? m_wall->sendbox : m_wall->lsp).remove_if([&](const WALL_CELL_ENTRY &b) {
                return c->ids.count(b.oid) > 0;
            });
            if (m_kind != CfgKind::SendBox)
                for (const auto &id : c->ids)
                    if (auto it = m_cubes.find(id); it != m_cubes.end())
                        ipBoard = ipBoard || isCubeIPMainBoard(dynamic_cast<BASE_CUBE_RESOURCE *>(it->second.get()));
        }
    }
    if (ipBoard)
        RemoveVirtualProcessors();
    if (m_wall->lsp.empty()) {
        m_wall->offset_x = m_wall->offset_y = 0;
        if (!m_wall->pro.empty())
            if (const BASE_PROCESSOR_RESOURCE *p = FindProcessor(m_wall->pro.front().oid)) {
                m_wall->unitwidth = p->unitwidth;
                m_wall->unitheight = p->unitheight;
                m_wall->wallwidth = p->unitwidth * m_wall->column;
                m_wall->wallheight = p->unitheight * m_wall->row;
            }
    }
    Repaint();
}

void CWallConfigDlg::RemoveVirtualProcessors()
{
    // Virtual processors come with the IP cubes: they leave the wall and the master.
    std::list<std::wstring> virtuals;
    m_wall->pro.remove_if([&](const WALL_PROCESSOR &p) {
        std::shared_ptr<TVK_RESOURCE> proc;
        if (auto it = m_allProcessors.find(p.oid); it != m_allProcessors.end())
            proc = it->second;
        const bool v = isZyloVirtual(dynamic_cast<BASE_DEVICE_RESOURCE *>(proc.get()));
        if (v)
            virtuals.push_back(p.oid);
        return v;
    });
    if (!virtuals.empty())
        m_worker->Post([virtuals] {
            std::wstring end;
            RemoveResourceByIDSTL(RT_PROCESSOR, virtuals, end, kTimeoutMs);
        });
}

void CWallConfigDlg::MergeConfig(std::map<std::wstring, CubeEntry> &map, const CUBE_CONFIG &config,
                                 const std::set<std::wstring> &ids, int recordType)
{
    const std::wstring key = CubeMapKey(config, ids.empty() ? std::wstring() : *ids.begin());
    auto it = map.find(key);
    if (it != map.end()) {
        const CUBE_CONFIG &old = it->second.config;
        std::list<std::wstring> removed;
        const bool otherModel = !SameNoCase(old.model, config.model);
        if (config.rows < old.rows || config.columns < old.columns || otherModel)
            for (int r = 0; r < old.rows; ++r)
                for (int c = 0; c < old.columns; ++c)
                    if (otherModel || r >= config.rows || c >= config.columns)
                        removed.push_back(old.MakeCubeKey(c, r));
        if (!removed.empty())
            m_worker->Post([removed, recordType] {
                std::wstring end;
                RemoveResourceByIDSTL(recordType, removed, end, kTimeoutMs);
            });
        it->second.config = config;
        it->second.ids = ids;
    } else {
        map[key] = CubeEntry{config, ids};
    }
    FillDeviceList();
}

void CWallConfigDlg::ApplyCubeConfig(const CUBE_CONFIG &config, bool singleUnit, bool ravond)
{
    std::list<std::shared_ptr<TVK_RESOURCE>> records;
    const auto make = [&](const std::wstring &id, int c, int r) {
        auto unit = std::make_shared<CUBE_RESOURCE>();
        unit->oid = id;
        unit->name = id;
        unit->type = RT_CUBE;
        unit->index = {std::uint32_t(c), std::uint32_t(r)};
        unit->row = std::uint32_t(config.rows);
        unit->column = std::uint32_t(config.columns);
        unit->unitwidth = std::uint32_t(config.unitWidth);
        unit->unitheight = std::uint32_t(config.unitHeight);
        unit->model = config.model;
        unit->dispModel = config.dispModel;
        return unit;
    };
    if (singleUnit) {
        const bool halvo = SameNoCase(config.ctrlType, L"halvo");
        auto unit = make(fmt::format(L"{}.{}.{}x{}.{}", config.modelAlias, halvo ? config.comPort : config.sysId, 0, 0,
                                     config.model),
                         0, 0);
        unit->ctrlstring = SerialOrServiceCtrlStr(config);
        records.push_back(unit);
    } else {
        const std::vector<std::wstring> lines = config.SplitLines();
        std::size_t next = 0;
        for (int r = 0; r < config.rows; ++r)
            for (int c = 0; c < config.columns; ++c) {
                auto unit = make(config.MakeCubeKey(c, r), c, r);
                unit->extra[L"mainip"] = next < lines.size() ? lines[next++] : L"0.0.0.0";
                unit->extra[L"port"] = std::to_wstring(config.enginePort);
                unit->extra[L"commType"] = std::to_wstring(config.engineTransport);
                if (ravond)
                    config.MakeRavondCtrlStr(unit->ctrlstring);
                else
                    config.MakeCtrlStr(unit->ctrlstring);
                records.push_back(unit);
            }
    }
    // Entries of the same SysID that this configuration replaces: removed
    // only after the new records were stored.
    std::list<std::wstring> replaced;
    std::vector<std::wstring> replacedKeys;
    if (singleUnit)
        EntryOfSysId(m_cubeConfigs, config.sysId, replaced, replacedKeys);
    struct Outcome {
        std::uint64_t code = 0, removeCode = 0;
        std::list<RESOURCE_ERROR_INFO> errors, removeErrors;
    };
    BeginRequest();
    m_worker->Post<std::shared_ptr<Outcome>>(
        [records, replaced] {
            auto outcome = std::make_shared<Outcome>();
            std::wstring end;
            const TVK_RES_TYPE type = RT_CUBE;
            outcome->code = ModifyResourceSTLEx(&type, records, end, kTimeoutMs);
            if (RequestFailed(outcome->code)) {
                GetResourceErrorInfoSTL(end, outcome->errors, kTimeoutMs, nullptr);
                return outcome;
            }
            if (!replaced.empty()) {
                outcome->removeCode = RemoveResourceByIDSTL(RT_CUBE, replaced, end, kTimeoutMs);
                if (RequestFailed(outcome->removeCode))
                    GetResourceErrorInfoSTL(end, outcome->removeErrors, kTimeoutMs, nullptr);
            }
            return outcome;
        },
        [this, records, replacedKeys, config](std::shared_ptr<Outcome> outcome) {
            EndRequest();
            if (RequestFailed(outcome->code)) {
                ShowError(outcome->code, outcome->errors);
                return;
            }
            if (RequestFailed(outcome->removeCode))
                ShowError(outcome->removeCode, outcome->removeErrors);
            else
                for (const auto &k : replacedKeys)
                    m_cubeConfigs.erase(k);
            std::set<std::wstring> ids;
            for (const auto &r : records) {
                m_cubes[r->oid] = r;
                ids.insert(r->oid);
            }
            MergeConfig(m_cubeConfigs, config, ids, RT_CUBE);
        });
}

void CWallConfigDlg::ApplySendBoxConfig(const CUBE_CONFIG &config)
{
    const bool halvo = SameNoCase(config.ctrlType, L"halvo");
    auto box = std::make_shared<CUBE_RESOURCE>();
    box->type = RT_SENDBOX;
    box->oid = halvo ? fmt::format(L"{}.{}:{},{}", config.modelAlias, config.comPort, config.serialSetting, config.model)
                     : fmt::format(L"{}.{}:{}.{}", config.modelAlias, config.host, config.port, config.model);
    box->name = box->oid;
    box->row = std::uint32_t(config.rows);
    box->column = std::uint32_t(config.columns);
    box->model = config.model;
    box->unitwidth = std::uint32_t(config.unitWidth);
    box->unitheight = std::uint32_t(config.unitHeight);
    box->dispModel = config.dispModel;
    box->ctrlstring = SerialOrServiceCtrlStr(config);
    std::list<std::wstring> replaced;
    std::vector<std::wstring> replacedKeys;
    EntryOfSysId(m_sendBoxConfigs, config.sysId, replaced, replacedKeys);
    replaced.remove(box->oid);
    struct Outcome {
        std::uint64_t code = 0, removeCode = 0;
        std::list<RESOURCE_ERROR_INFO> errors;
    };
    BeginRequest();
    m_worker->Post<std::shared_ptr<Outcome>>(
        [box, replaced] {
            auto outcome = std::make_shared<Outcome>();
            std::wstring end;
            const TVK_RES_TYPE type = RT_SENDBOX;
            outcome->code = ModifyResourceSTLEx(&type, {box}, end, kTimeoutMs);
            if (RequestFailed(outcome->code)) {
                GetResourceErrorInfoSTL(end, outcome->errors, kTimeoutMs, nullptr);
                return outcome;
            }
            if (!replaced.empty())
                outcome->removeCode = RemoveResourceByIDSTL(RT_SENDBOX, replaced, end, kTimeoutMs);
            return outcome;
        },
        [this, box, replacedKeys, config](std::shared_ptr<Outcome> outcome) {
            EndRequest();
            if (RequestFailed(outcome->code)) {
                ShowError(outcome->code, outcome->errors);
                return;
            }
            if (!RequestFailed(outcome->removeCode))
                for (const auto &k : replacedKeys)
                    m_sendBoxConfigs.erase(k);
            m_sendBoxes[box->oid] = box;
            MergeConfig(m_sendBoxConfigs, config, {box->oid}, RT_SENDBOX);
        });
}

void CWallConfigDlg::ApplyProConfigs(const std::list<PRO_CONFIG> &configs)
{
    if (configs.empty())
        return;
    // Only the first accepted configuration replaces the host's rows: the
    // counter moves on success, so a refused first attempt does not use it up.
    const bool firstApplied = m_proApplied == -1;
    const PRO_CONFIG &first = configs.front();
    auto processor = std::make_shared<PROCESSOR_RESOURCE>();
    first.MakeProKey(processor->oid);
    processor->type = RT_PROCESSOR;
    processor->model = first.model;
    processor->dispModel = first.dispModel;
    processor->name = first.host;
    first.MakeCtrlStr(processor->ctrlstring);
    processor->row = std::uint32_t(first.rows);
    processor->column = std::uint32_t(first.columns);
    processor->unitwidth = std::uint32_t(first.unitWidth);
    processor->unitheight = std::uint32_t(first.unitHeight);
    processor->strsysid = first.sysId;
    processor->commversion = first.commVersion;
    std::list<PRO_DISPLAY_DEVICE> devices;
    WALL_CUBE_INDEX topLeft{0, 0}, bottomRight{first.columns - 1, first.rows - 1};
    GetProSysDisplayDev(first, first.devices, devices, topLeft, bottomRight);
    processor->beginindex = {std::uint32_t(topLeft.x), std::uint32_t(topLeft.y)};
    processor->endindex = {std::uint32_t(bottomRight.x), std::uint32_t(bottomRight.y)};
    for (const PRO_DISPLAY_DEVICE &d : devices)
        processor->display.push_back({d.name, {std::uint32_t(d.x), std::uint32_t(d.y)}, std::uint32_t(d.slot),
                                      std::uint32_t(d.channel)});
    if (!first.echoIp.empty()) {
        processor->extra[KEY_ECHO_PORT] = std::to_wstring(first.echoPort);
        processor->extra[KEY_ECHO_IP] = first.echoIp;
    }
    if (auto it = first.extra.find(PROC_SLAVEIP); it != first.extra.end())
        processor->extra[PROC_SLAVEIP] = it->second;
    if (IsOrv620T(first.model.c_str()) || IsQ5(first.model.c_str()))
        processor->extra = first.extra;
    for (auto it = std::next(configs.begin()); it != configs.end(); ++it) {
        DISPLAY_DEVICE sys;
        it->MakeCtrlStr(sys.ctrlstring);
        sys.row = std::uint32_t(it->rows);
        sys.column = std::uint32_t(it->columns);
        sys.unitwidth = std::uint32_t(it->unitWidth);
        sys.unitheight = std::uint32_t(it->unitHeight);
        sys.strsysid = it->sysId;
        std::list<PRO_DISPLAY_DEVICE> sd;
        WALL_CUBE_INDEX tl{0, 0}, br{it->columns - 1, it->rows - 1};
        GetProSysDisplayDev(*it, it->devices, sd, tl, br);
        sys.beginindex = {std::uint32_t(tl.x), std::uint32_t(tl.y)};
        sys.endindex = {std::uint32_t(br.x), std::uint32_t(br.y)};
        for (const PRO_DISPLAY_DEVICE &d : sd)
            sys.display.push_back({d.name, {std::uint32_t(d.x), std::uint32_t(d.y)}, std::uint32_t(d.slot),
                                   std::uint32_t(d.channel)});
        processor->lstdisplaydev.push_back(sys);
    }
    // The processors this one replaces: removed only after it was accepted.
    std::list<std::wstring> replaced;
    if (firstApplied && !m_proConfigs.empty())
        for (const auto &[key, e] : m_proConfigs)
            if (SameNoCase(e.config.host, first.host))
                for (const auto &id : e.ids)
                    if (id != processor->oid)
                        replaced.push_back(id);
    if (auto *old = FindProcessor(processor->oid))
        if (auto *full = dynamic_cast<PROCESSOR_RESOURCE *>(old)) {
            if (!full->inport.empty())
                processor->inport = full->inport;
            if (!full->outport.empty())
                processor->outport = full->outport;
        }
    struct Outcome {
        std::uint64_t code = 0, removeCode = 0;
        std::list<RESOURCE_ERROR_INFO> errors, removeErrors;
    };
    BeginRequest();
    m_worker->Post<std::shared_ptr<Outcome>>(
        [processor, replaced] {
            auto outcome = std::make_shared<Outcome>();
            std::wstring end;
            const TVK_RES_TYPE type = RT_PROCESSOR;
            outcome->code = ModifyResourceSTLEx(&type, {processor}, end, kTimeoutMs);
            if (RequestFailed(outcome->code)) {
                GetResourceErrorInfoSTL(end, outcome->errors, kTimeoutMs, nullptr);
                return outcome;
            }
            if (!replaced.empty()) {
                outcome->removeCode = RemoveResourceByIDSTL(RT_PROCESSOR, replaced, end, kTimeoutMs);
                if (RequestFailed(outcome->removeCode))
                    GetResourceErrorInfoSTL(end, outcome->removeErrors, kTimeoutMs, nullptr);
            }
            return outcome;
        },
        [this, processor, replaced, configs](std::shared_ptr<Outcome> outcome) {
            EndRequest();
            if (RequestFailed(outcome->code)) {
                ShowError(outcome->code, outcome->errors);
                return;
            }
            ++m_proApplied;
            if (RequestFailed(outcome->removeCode)) {
                ShowError(outcome->removeCode, outcome->removeErrors);
            } else {
                for (const auto &id : replaced) {
                    m_processors.erase(id);
                    m_wall->pro.remove_if([&](const WALL_PROCESSOR &p) { return p.oid == id; });
                }
                for (auto it = m_proConfigs.begin(); it != m_proConfigs.end();)
                    it = SameNoCase(it->second.config.host, configs.front().host) ? m_proConfigs.erase(it) : std::next(it);
            }
            m_processors[processor->oid] = processor;
            for (const PRO_CONFIG &c : configs) {
                std::wstring key;
                c.MakeProKey(key);
                m_proConfigs[{key, c.sysId}] = ProEntry{c, {processor->oid}};
            }
            FillDeviceList();
            if (m_devices->GetItemCount() > 0)
                SelectDeviceRows({m_devices->GetItemCount() - 1});
        });
}

void CWallConfigDlg::OnAddDevice()
{
    const std::vector<int> rows = SelectedRows();
    if (m_kind == CfgKind::Processor) {
        PRO_CONFIG edited;
        if (!rows.empty())
            if (const ProEntry *e = ProRow(rows.front()))
                edited = e->config;
        if (m_proDlg)
            m_proDlg->close();
        m_proDlg = new CProConfigDlg(*this, edited, this);
        m_proDlg->setAttribute(Qt::WA_DeleteOnClose);
        m_proDlg->open();
    } else if (m_kind == CfgKind::Cube) {
        CUBE_CONFIG edited;
        bool ravond = false;
        if (!rows.empty())
            if (const CubeEntry *e = CubeRow(rows.front())) {
                edited = e->config;
                ravond = RavondTest(&e->config);
            }
        if (m_cubeDlg)
            m_cubeDlg->close();
        m_cubeDlg = new CCubeConfigDlg(*this, edited, ravond, this);
        m_cubeDlg->setAttribute(Qt::WA_DeleteOnClose);
        m_cubeDlg->open();
    } else if (m_kind == CfgKind::SendBox) {
        CUBE_CONFIG edited = CSendBoxConfigDlg::NewEntry();
        if (!rows.empty())
            if (const CubeEntry *e = CubeRow(rows.front()))
                edited = e->config;
        if (m_sendBoxDlg)
            m_sendBoxDlg->close();
        m_sendBoxDlg = new CSendBoxConfigDlg(*this, m_ledModels, edited, this);
        m_sendBoxDlg->setAttribute(Qt::WA_DeleteOnClose);
        m_sendBoxDlg->open();
    } else if (m_kind == CfgKind::Led) {
        CUBE_CONFIG edited;
        if (!rows.empty())
            if (const CubeEntry *e = CubeRow(rows.front()))
                edited = e->config;
        if (m_ledDlg)
            m_ledDlg->close();
        m_ledDlg = new CLEDConfigDlg(*this, m_ledModels, edited, this);
        m_ledDlg->setAttribute(Qt::WA_DeleteOnClose);
        m_ledDlg->open();
    }
}

// ---- Processor outputs dragged onto cells --------------------------------------------------------

void CWallConfigDlg::OnDeviceRowDoubleClick(int row)
{
    if (m_kind != CfgKind::Processor)
        return;
    const ProEntry *entry = ProRow(row);
    if (!entry || entry->ids.empty())
        return;
    const BASE_PROCESSOR_RESOURCE *processor = FindProcessor(*entry->ids.begin());
    if (!processor)
        return;
    if (SameNoCase(processor->model, MORAVIK_MODEL) || ContainsNoCase(processor->model, MORAVIK_PYRN_MODEL) ||
        ContainsNoCase(processor->model, MORAVIK_ZYLO_MODEL))
        return;
    if (!m_proDevDlg)
        m_proDevDlg = new CProDisplayDevDlg(this);
    m_proDevDlg->show();
    m_proDevDlg->Fill(processor, entry->config.sysId);
    m_proDevDlg->raise();
}

void CWallConfigDlg::DropProcessorOutput(const std::wstring &processorId, const PRO_DISPLAY_DEVICE *device,
                                         const std::wstring *sysId, const QPoint &canvasPoint)
{
    if (!device || m_kind != CfgKind::Processor)
        return;
    WALL_CUBE_INDEX cell;
    if (!m_grid.HitTest(canvasPoint, cell))
        return;
    DISPLAY_OUTPUT binding;
    binding.ip = device->name;
    binding.cube = {std::uint32_t(cell.x), std::uint32_t(cell.y)};
    binding.slot = std::uint32_t(device->slot);
    binding.channel = std::uint32_t(device->channel);
    auto it = std::find_if(m_wall->pro.begin(), m_wall->pro.end(),
                           [&](const WALL_PROCESSOR &p) { return p.oid == processorId; });
    if (it == m_wall->pro.end()) {
        WALL_PROCESSOR entry;
        entry.oid = processorId;
        entry.beginindex = {0, 0};
        entry.endindex = {std::uint32_t(std::max(m_columns - 1, 0)), std::uint32_t(std::max(m_rows - 1, 0))};
        entry.master = true;
        entry.strsysid = sysId ? *sysId : std::wstring();
        entry.display.push_back(binding);
        m_wall->pro.push_back(std::move(entry));
        Repaint();
        return;
    }
    WALL_PROCESSOR &entry = *it;
    const auto cx = std::uint32_t(cell.x), cy = std::uint32_t(cell.y);
    if (entry.beginindex.x > cx || entry.beginindex.y > cy)
        entry.beginindex = {cx, cy};
    if (entry.endindex.x < cx || entry.endindex.y < cy)
        entry.endindex = {cx, cy};
    // A barvo processor may show one output on several cells and several
    // outputs on one cell: only the very same binding is replaced. Any other
    // processor shows an output once and a cell once.
    const bool barvo = ContainsNoCase(processorId, L"barvo");
    entry.display.remove_if([&](const DISPLAY_OUTPUT &o) {
        const bool sameOutput = o.ip == binding.ip && o.channel == binding.channel;
        const bool sameCell = o.cube.x == cx && o.cube.y == cy;
        return barvo ? sameOutput && sameCell : sameOutput || sameCell;
    });
    entry.display.push_back(binding);
    Repaint();
}

void CWallConfigDlg::OnSeatConfig()
{
    const std::vector<int> rows = SelectedRows();
    if (rows.empty())
        return;
    const ProEntry *row = ProRow(rows.front());
    if (!row)
        return;
    for (const auto &[id, resource] : m_processors) {
        const auto *base = dynamic_cast<const BASE_PROCESSOR_RESOURCE *>(resource.get());
        if (!base)
            continue;
        const CCtrlString ctrl(base->ctrlstring);
        std::wstring host;
        ctrl.GetHostName(host);
        if (!IsSameTextNoCase(base->model, row->config.model) || !IsSameTextNoCase(host, row->config.host) ||
            ctrl.GetPort(0) != row->config.port)
            continue;
        auto copy = std::make_shared<PROCESSOR_RESOURCE>();
        if (const auto *full = dynamic_cast<const PROCESSOR_RESOURCE *>(base))
            *copy = *full;
        else
            static_cast<BASE_PROCESSOR_RESOURCE &>(*copy) = *base;
        if (openSeats)
            openSeats(copy);
        return;
    }
}

void CWallConfigDlg::OnLedOffset()
{
    int width = 0, height = 0;
    const std::vector<int> rows = SelectedRows();
    if (!rows.empty())
        if (const CubeEntry *e = CubeRow(rows.front())) {
            width = e->config.unitWidth * e->config.columns;
            height = e->config.unitHeight * e->config.rows;
        }
    if (m_offsetDlg)
        m_offsetDlg->close();
    auto copy = std::make_shared<WALL_RESOURCE>(*m_wall);
    m_offsetDlg = new CLEDWallOffsetDlg(width, height, copy, this);
    m_offsetDlg->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_offsetDlg, &QDialog::accepted, this, [this, copy] {
        m_wall->wallwidth = copy->wallwidth;
        m_wall->wallheight = copy->wallheight;
        m_wall->offset_x = copy->offset_x;
        m_wall->offset_y = copy->offset_y;
        m_wallSizeSet = m_wall->wallwidth != 0 && m_wall->wallheight != 0;
    });
    m_offsetDlg->open();
}

bool CWallConfigDlg::RavondTest(const CUBE_CONFIG *config) const
{
    if (!config || !SameNoCase(config->ctrlType, L"Kandor") || m_cubeConfigs.empty())
        return false;
    for (const auto &[key, e] : m_cubeConfigs) {
        if (!SameNoCase(e.config.host, config->host) || e.ids.empty())
            continue;
        auto it = m_cubes.find(*e.ids.begin());
        const auto *unit = it == m_cubes.end() ? nullptr : dynamic_cast<BASE_DEVICE_RESOURCE *>(it->second.get());
        if (!unit)
            return false;
        if (ContainsNoCase(unit->ctrlstring, L"RaVondType"))
            return true;
    }
    return false;
}

// ---- Layout --------------------------------------------------------------------------------------

void CWallConfigDlg::__ES__RepositionControls(bool)
{
    if (!m_canvas || m_initialRects.empty())
        return;
    // Every control keeps its template place relative to the edges it is
    // anchored to: the walls pane to the left, the grid stretches, the right
    // pane follows the right edge, the controls under the device list the
    // bottom edge too.
    const QSize now = Client()->size();
    m_canvas->setGeometry(0, 0, now.width(), now.height());
    const int dx = now.width() - m_initialClient.width(), dy = now.height() - m_initialClient.height();
    const int rightPane = m_initialRects[kGrpSettings].left();
    const int belowList = m_initialRects[kListDevices].bottom();
    for (const auto &[id, rect] : m_initialRects) {
        QWidget *w = Control(id);
        if (!w)
            continue;
        QRect r = rect;
        if (id == kFrameWalls || id == kListWalls)
            r.setBottom(r.bottom() + dy);
        else if (id == kBtnNewWall || id == kBtnDelWall || id == kBtnEditWall)
            r.translate(0, dy);
        else if (id == kFrameGrid || id == kGrpVirtualWall || id == kPlaceholder)
            r.adjust(0, 0, dx, dy);
        else if (id == kListDevices || id == kListSecond)
            r.adjust(dx, 0, dx, dy);
        else if (r.left() >= rightPane && r.top() >= belowList)
            r.translate(dx, dy);
        else if (r.left() >= rightPane)
            r.translate(dx, 0);
        // A radio or check caption longer than its template's width (in
        // English) gets the room it needs, as far as the dialog reaches.
        if (qobject_cast<QRadioButton *>(w) || qobject_cast<QCheckBox *>(w))
            r.setWidth(std::max(r.width(), std::min(w->sizeHint().width(), now.width() - r.left() - 4)));
        w->setGeometry(r);
    }
    FitDeviceColumns();
    LayoutGrid();
    update();
}

// ---- The manager's hook --------------------------------------------------------------------------

QWidget *OpenWallConfigDialog(int mode, QWidget *parent, std::shared_ptr<WALL_RESOURCE> wall, bool modal)
{
    if (modal) {
        CWallConfigDlg dlg(mode, parent, std::move(wall));
        dlg.exec();
        return nullptr;
    }
    auto *dlg = new CWallConfigDlg(-1, nullptr, nullptr);
    dlg->setAttribute(Qt::WA_DeleteOnClose, false);
    return dlg;
}

} // namespace wallmgr
