// The display-wall configuration dialog (see WallConfigDlg.h): its controls
// and their layout, the requests' busy state, and the manager's hook. The
// rest of the dialog lives beside it by concern: WallConfigLoad.cpp (loading,
// the walls list), WallConfigLists.cpp (kinds, device lists, modes, rows and
// columns), WallConfigGrid.cpp (the grid's painting, rubber bands, placing),
// WallConfigPanels.cpp (side panels, layouts, audio, dragged outputs) and
// WallConfigSave.cpp (the save, device rows, configurations).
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
#include <QToolTip>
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

namespace {

const std::wstring kLangCHS = L"CHS";

// The start unit list, refilled each time it opens.
class StartUnitCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Run just before the popup opens; BuildControls points it at FillSyncList, so the list shows
    // the units as they are at that moment.
    std::function<void()> opening;
    void showPopup() override
    {
        // The refill has to come before the base call, which sizes and shows the popup from the
        // items then present. The test is needed because calling an empty std::function throws.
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
// The client size that the rectangles below are laid out for. BuildControls turns it into pixels
// and keeps that as the base from which every later resize is measured.
constexpr int kTemplateWidth = 719, kTemplateHeight = 342;
// Some entries share a place on purpose: the two device lists overlap, as do the LED offset and
// clear buttons, and one of each pair starts hidden. Radios at x = 730 lie beyond the template
// width of 719, outside the client area. The three wall buttons have no entry, because
// BuildControls places them from the walls pane's size.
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
    // Without a wall the dialog works on a fresh record of the wall type, so m_wall can be
    // dereferenced from here on, as the next lines already do.
    if (!m_wall) {
        m_wall = std::make_shared<WALL_RESOURCE>();
        m_wall->type = RT_WALL;
    }
    // The size the record has on opening, read before the controls exist and can change anything.
    m_savedRows = static_cast<int>(m_wall->row);
    m_savedColumns = static_cast<int>(m_wall->column);
    ui::SetCtrlId(this, kWallCfgTemplate);
    BuildControls();
}

// The order matters: first the signals are cut, then the worker is stopped, and last the open
// requests are closed. The child widgets still exist throughout, since the QWidget base deletes
// them after this body.
CWallConfigDlg::~CWallConfigDlg()
{
    // The base dialog hides the window after this body, which moves the focus
    // and so signals from the controls (a size edit's "editing finished"):
    // none may reach this dialog's handlers once its members are gone.
    for (QObject *child : findChildren<QObject *>())
        QObject::disconnect(child, nullptr, this, nullptr);
    m_worker->Stop(std::chrono::milliseconds(4000));
    // The wait cursor belongs to the whole application, so a request still counted here would
    // leave it showing after the dialog is gone. EndRequest lowers the count by one each time,
    // which ends the loop.
    while (m_requests > 0)
        EndRequest();
}

const std::wstring &CWallConfigDlg::T(const wchar_t *key) const { return Text(key); }

// Null for an id that was not registered. Callers rely on it: ApplyTexts passes the result to
// qobject_cast, which takes null, and the repositioning skips such ids.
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

// Works in three stages: create and register the controls, record their rectangles as the base for
// resizing, then connect the signals. With the connections last, values set while building reach
// no handler.
void CWallConfigDlg::BuildControls()
{
    const QSize client = ui::DialogUnitsToPixels(kTemplateWidth, kTemplateHeight);
    m_canvas = new WallCanvas(this, Client());
    m_canvas->setGeometry(0, 0, client.width(), client.height());
    // Registers a control under its id and gives it its template rectangle. An id without an entry
    // in kRects keeps its default geometry until it is placed by hand. The result is a plain
    // QWidget, hence the casts at the callers.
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
        // The frames lie over the area of other controls, so they let the mouse through. The
        // virtual wall group is the exception: the attribute would also cut off its children, and
        // the panels live in it.
        g->setAttribute(Qt::WA_TransparentForMouseEvents, id != kGrpVirtualWall);
        return g;
    };
    m_frameWalls = group(kFrameWalls);
    m_frameGrid = group(kFrameGrid);
    m_virtualWall = group(kGrpVirtualWall);
    m_settings = group(kGrpSettings);
    m_placeholder = put(new QWidget(m_canvas), kPlaceholder);
    // Hidden, but registered like the others, so its rectangle still follows a resize.
    m_placeholder->hide();
    // The panels are children of 4017: the placeholder's rectangle in its coordinates.
    auto label = [&](int id, const wchar_t *text) {
        // Captions stand left of their fields and are right-aligned towards them; the two list
        // headings switch to left alignment at the call.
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
    // A name longer than the pane ends in "…" and its item's tooltip holds it whole.
    m_wallsList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_wallsList->setTextElideMode(Qt::ElideRight);
    label(kLblName, L"名称");
    label(kLblRows, L"行数");
    label(kLblColumns, L"列数");
    m_name = static_cast<QLineEdit *>(put(new QLineEdit(m_canvas), kEdName));
    m_name->setMaxLength(20);
    // The pattern accepts an empty text and sets no upper limit, so the size handlers must expect
    // both. Because empty counts as acceptable, editingFinished is also emitted for an emptied
    // edit.
    auto digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
    m_rowsEdit = static_cast<QLineEdit *>(put(new QLineEdit(m_canvas), kEdRows));
    m_colsEdit = static_cast<QLineEdit *>(put(new QLineEdit(m_canvas), kEdColumns));
    m_rowsEdit->setValidator(digits);
    m_colsEdit->setValidator(digits);
    // All the radio buttons have the canvas as parent, and Qt makes radio buttons of one parent
    // exclusive. Giving one another parent would take it out of the group.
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
    // Shares its rectangle with the LED offset button, so the two must not be shown together.
    m_clear->hide();
    // Stays hidden until a click in the device list leaves a single row of the matching model
    // selected.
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
    // The start units are filled in on opening and not here, as they depend on what the wall holds
    // by then.
    sync->opening = [this] { FillSyncList(); };
    m_sync = static_cast<QComboBox *>(put(sync, kCmbSync));
    label(kLblDevices, L"设备列表")->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_devices = static_cast<CSUIListCtrl *>(put(new CSUIListCtrl(m_canvas), kListDevices));
    m_second = static_cast<CSUIListCtrl *>(put(new CSUIListCtrl(m_canvas), kListSecond));
    m_devices->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_second->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Covers the same area as the device list, so one of the two has to be hidden.
    m_second->hide();
    // The columns fit the table (the last one cut where its texts are
    // longer), and a cut cell's tooltip holds its whole text.
    m_devices->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_devices->setTextElideMode(Qt::ElideRight);
    // Item views get their mouse and tooltip events on the viewport, so a filter on the list
    // itself would miss them.
    m_devices->viewport()->installEventFilter(this);
    // Qt stacks later siblings on top; raising the group puts it and its panels above the controls
    // created after it.
    m_virtualWall->raise();
    m_controls[kBtnNewWall] = m_newWall;
    m_controls[kBtnDelWall] = m_delWall;
    m_controls[kBtnEditWall] = m_editWall;
    // The three wall buttons side by side along the bottom of the walls pane.
    const QRect box = m_frameWalls->geometry();
    // Integer division drops the remainder: a pane 200 wide gives three buttons of 66, starting 1,
    // 67 and 133 pixels from its left edge, so the last still ends inside.
    const int third = box.width() / 3;
    int x = box.left() + 1;
    for (CSUIButton *b : {m_newWall, m_delWall, m_editWall}) {
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. A pane covering
        // rows 0 to 99 gets buttons at y = 70, covering rows 70 to 99.
        b->setGeometry(x, box.bottom() + 1 - 30, third, 30);
        x += third;
    }
    // The list is shortened to end above the buttons. With the pane on rows 0 to 99 its last row
    // is 66, which leaves rows 67 to 69 free.
    m_wallsList->setGeometry(m_wallsList->x(), m_wallsList->y(), m_wallsList->width(),
                             box.bottom() - 30 - m_wallsList->y() - 2);
    // Taken only after the wall buttons and the list have their final places, because the
    // repositioning computes every later geometry from these rectangles and from m_initialClient.
    // A control moved after this point jumps back at the next resize.
    for (const auto &[id, w] : m_controls)
        m_initialRects[id] = w->geometry();
    m_initialClient = client;
    resize(client.width(), client.height());

    connect(m_save, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(m_delDevice, &QPushButton::clicked, this, [this] { OnDeleteDevices(); });
    connect(m_addDevice, &QPushButton::clicked, this, [this] { OnAddDevice(); });
    connect(m_ledOffset, &QPushButton::clicked, this, [this] { OnLedOffset(); });
    connect(m_seat, &QPushButton::clicked, this, [this] { OnSeatConfig(); });
    // A replaceable hook; by default it runs the seat sheet as a child of this dialog.
    openSeats = [this](std::shared_ptr<const PROCESSOR_RESOURCE> processor) {
        seats::RunSeatSheet(std::move(processor), this);
    };
    connect(m_clear, &QPushButton::clicked, this, [this] { OnClearSettings(); });
    // clicked comes from the user and not from setChecked, so code can switch the radios and check
    // boxes without starting these handlers.
    connect(m_radioPro, &QRadioButton::clicked, this, [this] { SelectKind(CfgKind::Processor); });
    connect(m_radioSendBox, &QRadioButton::clicked, this, [this] { SelectKind(CfgKind::SendBox); });
    connect(m_radioCube, &QRadioButton::clicked, this, [this] { SelectKind(CfgKind::Cube); });
    connect(m_radioLed, &QRadioButton::clicked, this, [this] { SelectKind(CfgKind::Led); });
    connect(m_radioLayouts, &QRadioButton::clicked, this, [this] { ShowSecondList(0); });
    connect(m_radioAudio, &QRadioButton::clicked, this, [this] { ShowSecondList(1); });
    connect(m_chkMain, &QCheckBox::clicked, this, [this] { OnMainProcessor(); });
    connect(m_chkBackup, &QCheckBox::clicked, this, [this] { OnBackupProcessor(); });
    // textChanged, unlike textEdited, is also emitted when code sets the text, so the typed
    // handlers run for those changes too.
    connect(m_rowsEdit, &QLineEdit::textChanged, this, [this] { OnRowsTyped(); });
    connect(m_colsEdit, &QLineEdit::textChanged, this, [this] { OnColumnsTyped(); });
    // Emitted on Return and when the focus leaves the edit, so the size is committed once per
    // entry and not at each digit.
    connect(m_rowsEdit, &QLineEdit::editingFinished, this, [this] { CommitSize(); });
    connect(m_colsEdit, &QLineEdit::editingFinished, this, [this] { CommitSize(); });
    // m_syncingEdits mutes the handler while the code itself changes the list. The row is -1 when
    // no item is current, for instance after the list is cleared.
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
        // A single selected row decides whether the seat button shows. Either lookup can give
        // null; a row with neither entry counts as an empty model.
        if (rows.size() == 1) {
            const ProEntry *e = ProRow(rows.front());
            const CubeEntry *c = CubeRow(rows.front());
            // The last branch is a temporary, so the whole expression yields a copy. Binding it to
            // a const reference keeps that copy alive to the end of the block.
            const std::wstring &model = e ? e->config.model : c ? c->config.model : std::wstring();
            m_seat->setVisible(model == MORAVIK_ORV620T_MODEL);
        }
        if (rows.size() > 1 && index.isValid()) {
            const int clicked = index.row();
            // The row to compare with is taken from the end away from the click, so that a clicked
            // row that does not fit is the one dropped. With rows 2, 3, 5 in that order, a click
            // on 5 compares with 2 and a click on 2 compares with 5.
            const int ref = rows.front() < clicked ? rows.front() : rows.back();
            for (int r : rows) {
                if (r == ref)
                    continue;
                bool match = false;
                // Processors must agree in model and sysId, the other kinds in sysId alone. A row
                // without an entry on either side counts as no match.
                if (m_kind == CfgKind::Processor) {
                    const ProEntry *a = ProRow(r), *b = ProRow(ref);
                    match = a && b && SameNoCase(a->config.model, b->config.model) &&
                            SameNoCase(a->config.sysId, b->config.sysId);
                } else {
                    const CubeEntry *a = CubeRow(r), *b = CubeRow(ref);
                    match = a && b && SameNoCase(a->config.sysId, b->config.sysId);
                }
                // State 0 under the selected mask clears just the selection and leaves the row's
                // other state bits. The loop runs over the copied row list, so changing the
                // selection does not disturb it.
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
        // In the audio list (second kind 1) a press in the first column flips that row's default
        // mark; presses in other columns, or in the layouts list, do nothing here.
        if (index.isValid() && m_secondKind == 1 && index.column() == 0)
            SetDefaultAudio(index.row(), !AudioChecked(index.row()));
    });
    // A drag from list 4054 starts once the pressed mouse has moved far enough.
    m_second->viewport()->installEventFilter(this);
}

// Serves two viewports: tooltips for cut texts in the device list, and the start of a drag from
// the second list. What is not handled here goes on to the base dialog.
bool CWallConfigDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (m_devices && watched == m_devices->viewport() && event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = m_devices->indexAt(help->pos());
        const QString tip = index.isValid() ? DeviceCellTip(index.row(), index.column()) : QString();
        // An empty tip also has to hide the one still showing from the previous cell. Passing the
        // cell's rectangle makes Qt close the tip once the mouse leaves that cell.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, m_devices->viewport(), m_devices->visualRect(index));
        // Consumed even when there is nothing to show, so the view does not add a tooltip of its
        // own.
        return true;
    }
    if (m_second && watched == m_second->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *e = static_cast<QMouseEvent *>(event);
            // (-1, -1) means that no drag can start. A press with another button sets it too,
            // which cancels an earlier left press.
            m_secondPress = e->button() == Qt::LeftButton ? e->position().toPoint() : QPoint(-1, -1);
        } else if (event->type() == QEvent::MouseMove) {
            auto *e = static_cast<QMouseEvent *>(event);
            // Needs the left button still down and a remembered press. From (10, 10) to (16, 14)
            // the Manhattan distance is 6 + 4 = 10, which is enough for a start distance of 10.
            if ((e->buttons() & Qt::LeftButton) && m_secondPress.x() >= 0 &&
                (e->position().toPoint() - m_secondPress).manhattanLength() >= QApplication::startDragDistance()) {
                // Cleared before the drag starts, so that further moves of the same press,
                // including any handled while the drag runs, cannot start a second one.
                m_secondPress = QPoint(-1, -1);
                StartSecondListDrag();
                return true;
            }
        }
    }
    return CSUIDialog::eventFilter(watched, event);
}

void CWallConfigDlg::hideEvent(QHideEvent *event)
{
    // The device dialog goes away together with this one, whichever way this one is hidden.
    if (m_proDevDlg)
        m_proDevDlg->HideAndForget();
    CSUIDialog::hideEvent(event);
}

// The whole text of a cell that is too narrow for it, and an empty string when the text fits, the
// cell is empty or the position lies outside the table.
QString CWallConfigDlg::DeviceCellTip(int row, int column) const
{
    if (row < 0 || row >= m_devices->GetItemCount() || column < 0 || column >= m_devices->GetHeaderItemCount())
        return {};
    const QString text = QString::fromStdWString(m_devices->GetItemText(row, column));
    const QRect cell = m_devices->visualRect(m_devices->model()->index(row, column));
    // The view's own margin on each side of a cell's text.
    const int margin = 2 * (m_devices->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_devices) + 1);
    if (text.isEmpty() || QFontMetrics(m_devices->font()).horizontalAdvance(text) + margin <= cell.width())
        return {};
    return text;
}

// Replaces the captions set in BuildControls with those of the text table. A key without a text
// leaves the built-in caption, so a partial table still gives a usable dialog.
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
        // The caption setter depends on the widget class. QAbstractButton covers push, radio and
        // check buttons alike, and an id without a control gives null in all three casts and is
        // passed over.
        if (auto *l = qobject_cast<QLabel *>(w))
            l->setText(q);
        else if (auto *b = qobject_cast<QAbstractButton *>(w)) {
            b->setText(q);
        } else if (auto *g = qobject_cast<QGroupBox *>(w))
            g->setTitle(q);
    }
    // Group boxes are created without a title, so unlike labels and buttons they need their
    // fallback here, after the table has been applied.
    if (m_virtualWall->title().isEmpty())
        m_virtualWall->setTitle(QStringLiteral("虚拟显示墙"));
    m_settings->setTitle(m_settings->title().isEmpty() ? QStringLiteral("显示墙设置") : m_settings->title());
    m_broadcast = T(L"IDS_STR_BROADCAST");
    if (m_broadcast.empty())
        m_broadcast = L"broadcast";
}

// ---- Requests ------------------------------------------------------------------------------------

bool CWallConfigDlg::Busy() const { return m_requests > 0 || m_worker->Busy(); }

// Requests may overlap, so they are counted and only the first changes the cursor. Qt stacks
// override cursors: with counts 1, 2, 1, 0 it is set once and restored once. Each call needs its
// EndRequest.
void CWallConfigDlg::BeginRequest()
{
    if (m_requests++ == 0) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_save->setEnabled(false);
    }
}

void CWallConfigDlg::EndRequest()
{
    // A surplus call is ignored; without this the count would turn negative and the next
    // BeginRequest would no longer see 0.
    if (m_requests <= 0)
        return;
    if (--m_requests == 0) {
        QGuiApplication::restoreOverrideCursor();
        // The button's state is worked out anew and not restored, so a change of edit mode or
        // rights during the request takes effect here.
        m_save->setEnabled(m_editing && IsAdmin() != 0);
    }
}

int CWallConfigDlg::Ask(const std::wstring &text, unsigned type)
{
    // When the ask hook is set, it answers in place of the message box and nothing is shown.
    if (ask)
        return ask(text, type);
    return CSUIMsgBox(this, text.c_str(), BoxCaption(type).c_str(), type);
}

std::wstring CWallConfigDlg::BoxCaption(unsigned type)
{
    // The type is a Win32-style message box value: the lowest four bits select the buttons, the
    // next four the icon. An OK-only box with the question icon therefore still gets the confirm
    // caption, and one with the information icon does not.
    const unsigned buttons = type & 0xF;
    const bool question = buttons == ui::MB_OKCANCEL || buttons == ui::MB_YESNO || buttons == ui::MB_YESNOCANCEL ||
                          (type & 0xF0) == ui::MB_ICONQUESTION;
    return Text(question ? L"IDS_CONFIRM" : L"IDS_INFORMATION");
}

void CWallConfigDlg::ShowError(std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &list)
{
    // As in Ask, a set hook takes the result and the error window stays closed.
    if (showResult) {
        showResult(code, list);
        return;
    }
    ShowErrorResSUIWnd(code, &list, nullptr, false, &kLangCHS);
}

void CWallConfigDlg::Repaint()
{
    // update() only schedules the painting, so several calls in a row end in one repaint.
    m_canvas->update();
}

// ---- Layout --------------------------------------------------------------------------------------

void CWallConfigDlg::__ES__RepositionControls(bool)
{
    // Can be reached before BuildControls has recorded the rectangles; without them there is
    // nothing to compute from.
    if (!m_canvas || m_initialRects.empty())
        return;
    // Every control keeps its template place relative to the edges it is
    // anchored to: the walls pane to the left, the grid stretches, the right
    // pane follows the right edge, the controls under the device list the
    // bottom edge too.
    const QSize now = Client()->size();
    m_canvas->setGeometry(0, 0, now.width(), now.height());
    // Measured against the first client size, not the previous one, and applied to the first
    // rectangles. Repeated resizes therefore add up no error, and returning to the first size
    // restores the first layout. Both values can be negative.
    const int dx = now.width() - m_initialClient.width(), dy = now.height() - m_initialClient.height();
    // These two edges sort the controls not named below: those right of the first follow the right
    // edge, and those of them below the second follow the bottom edge as well.
    const int rightPane = m_initialRects[kGrpSettings].left();
    const int belowList = m_initialRects[kListDevices].bottom();
    for (const auto &[id, rect] : m_initialRects) {
        QWidget *w = Control(id);
        if (!w)
            continue;
        QRect r = rect;
        // The named ids come first, since the device lists would otherwise match the right pane
        // rule and move without growing. With dx = 200 and dy = 50 the walls list grows by 50, the
        // grid by 200 and 50, the device lists move right by 200 and grow by 50, the save button
        // moves by both and the name edit by 200 only. Anything else stays put.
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
    // Both read the new geometry, so they have to follow the loop.
    FitDeviceColumns();
    LayoutGrid();
    update();
}

// ---- The manager's hook --------------------------------------------------------------------------

QWidget *OpenWallConfigDialog(int mode, QWidget *parent, std::shared_ptr<WALL_RESOURCE> wall, bool modal)
{
    if (modal) {
        // The dialog lives on the stack and exec() blocks until it closes, so no window is left to
        // hand back and the result is null.
        CWallConfigDlg dlg(mode, parent, std::move(wall));
        dlg.exec();
        return nullptr;
    }
    // The modeless form uses none of the mode, parent and wall arguments: it starts with edit
    // state -1, no parent and a fresh wall record.
    auto *dlg = new CWallConfigDlg(-1, nullptr, nullptr);
    // Closing only hides the window, so the returned pointer stays valid and the dialog can be
    // shown again. With no parent to delete it, that is up to the caller.
    dlg->setAttribute(Qt::WA_DeleteOnClose, false);
    return dlg;
}

} // namespace wallmgr
