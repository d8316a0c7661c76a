// The mode editor (see DlgModeProperty.h).
#include "editor/DlgModeProperty.h"
#include "editor/LocalAppDlg.h"
#include "editor/ModeEditUtil.h"
#include "editor/NameDlgs.h"
#include "editor/NerkChannelDlg.h"
#include "editor/ResourceChooserDlg.h"
#include "editor/SignalPollingDlg.h"
#include "editor/WallZoneDlg.h"
#include "execute/ModePlugin.h"
#include "preview/PreviewDrawing.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/KeyState.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ProcessorDisplays.h>
#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_PluginKit/LocalApps.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/TVKHelper.h>

#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>

#include <algorithm>

namespace modeplugin {

namespace {

const std::wstring kAdmin = L"RT_USER.admin";
const std::wstring kLanguage = L"CHS";
const std::wstring kLocalApps = pluginkit::kLocalAppSection;
constexpr std::int32_t kOutputAppWeb = 36;
constexpr std::int32_t kPreviewDeviceType = 4104;

QString Q(const std::wstring &s) { return QString::fromStdWString(s); }

std::wstring WindowTypeText(int type)
{
    switch (type) {
    case WT_LSP: return Text(L"IDS_WT_WALL", L"Display unit");
    case WT_DSP: return Text(L"IDS_PRO_WIN_TYPE", L"Processor signal");
    case WT_DNP:
    case WT_DVP: return Text(L"IDS_NET_WIN_TYPE", L"Network signal");
    case WT_DAP: return Text(L"IDS_APP_WIN_TYPE", L"Application");
    case 8: return Text(L"IDS_CUB_NET_WIN_TYPE", L"Unit network signal");
    default: return Text(L"IDS_INVLAID_WIN_TYPE", L"Unknown");
    }
}

std::wstring RectText(const TVK_RECT &r)
{
    return std::to_wstring(r.left) + L"," + std::to_wstring(r.top) + L"," + std::to_wstring(r.width) + L"," +
           std::to_wstring(r.height);
}

std::shared_ptr<TVK_RESOURCE> Cached(int type, const std::wstring &id)
{
    std::shared_ptr<TVK_RESOURCE> found;
    if (!id.empty())
        FindLocalResourceByID(type, id, found);
    return found;
}

std::shared_ptr<TVK_RESOURCE> CachedAnyType(const WND_SPATH_PORT &port)
{
    if (port.oid.empty())
        return nullptr;
    if (auto r = Cached(port.type, port.oid))
        return r;
    return Cached(RT_SIGNAL, port.oid);
}

} // namespace

// The wall drawing (control 6116): the cells in the user's rights colours
// and each window of the current wall with its caption band.
class CModeWallDrawing : public QWidget {
public:
    explicit CModeWallDrawing(CDlgModeProperty *owner) : QWidget(owner->Client()), m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_owner->PaintWall(p, rect(), false);
    }

private:
    CDlgModeProperty *m_owner;
};

CDlgModeProperty::CDlgModeProperty(int kind, std::wstring groupId, std::wstring modeId, QWidget *parent)
    : CSUIDialog(parent), m_kind(kind), m_groupId(std::move(groupId)), m_modeId(std::move(modeId)),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"mode editor"))
{
    // The automatic "last" modes can only be viewed.
    if (__StrIStrW(m_modeId.c_str(), LAST_ID.c_str()))
        m_kind = kEditorView;
    showMessage = [this](const std::wstring &key) {
        const std::wstring text = Text(key.c_str(), key.c_str());
        const std::wstring caption = Text(L"IDS_TIPS", L"Tips");
        CSUIMsgBox(this, text.c_str(), caption.c_str(), 0);
    };
    askModeName = &AskModeName;
    openAreaDialog = [](QWidget *owner, std::shared_ptr<WALL_RESOURCE> wall, std::list<MODE_CLEAR_AREA> &areas) {
        CDlgWallZone dialog(std::move(wall), areas, owner);
        dialog.exec();
    };
    askClearAreas = [](QWidget *owner) {
        const std::wstring text = Text(L"IDS_CLEARCLOSEWINDOWAREA", L"Clear the close-window areas of this wall?");
        const std::wstring caption = Text(L"IDS_TIPS", L"Tips");
        const std::wstring yes = Text(L"CLEARWALLZERA", L"Clear"), no = Text(L"CONFIGWALLZERA", L"Configure");
        return CSUIMsgBox(owner, text.c_str(), caption.c_str(), 0x24, yes.c_str(), no.c_str()) == ui::IDYES;
    };
    askLocalApp = [](QWidget *owner, int mode, const std::wstring &path, const std::wstring &command)
        -> std::optional<std::pair<std::wstring, std::wstring>> {
        const std::optional<LocalApp> app = AskLocalApp(owner, mode, {path, command});
        if (!app)
            return std::nullopt;
        return std::make_pair(app->path, app->commandLine);
    };
    confirm = [this](const std::wstring &key) {
        const std::wstring text = Text(key.c_str(), key.c_str()), caption = Text(L"IDS_TIPS", L"Tips");
        return CSUIMsgBox(this, text.c_str(), caption.c_str(), ui::MB_OKCANCEL | ui::MB_ICONQUESTION) == ui::IDOK;
    };
    chooseResources = [](QWidget *owner, int type, ResourceVector &output, std::shared_ptr<TVK_RESOURCE> current,
                         ResourceVector offered) {
        CDlgAddWall chooser(type, output, std::move(current), std::move(offered), owner);
        return chooser.exec() == QDialog::Accepted;
    };
    askPolling = [](QWidget *owner) -> std::shared_ptr<TVK_RESOURCE> {
        CSignalPollingDlg picker(owner);
        return picker.exec() == QDialog::Accepted ? picker.Result() : nullptr;
    };
    showSaveFailure = [](std::uint64_t code, const std::list<RESOURCE_ERROR_INFO> &list) {
        ShowErrorResSUIWnd(code, &list, nullptr, false, &kLanguage);
    };
    openChannelFunctions = [](QWidget *owner, std::list<NERK_DEVICE_CHANNEL_PARAM> &entries, bool editable) {
        CModeNERKChannelDlg dlg(entries, editable, owner);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        entries.swap(dlg.Entries());
        return true;
    };
    queryDesktopModes = [](const std::wstring &wallId, DESKTOP_MODE_MAP &modes, std::wstring &current) {
        EnumProcessorDesktopMode(wallId, modes, current);
    };
    resize(960, 640);
    BuildControls();
}

CDlgModeProperty::~CDlgModeProperty() { m_worker->Stop(); }

QCheckBox *CDlgModeProperty::Check(unsigned id) const
{
    for (QCheckBox *c : m_checks)
        if (c->property("plexaCtrlId").toUInt() == id)
            return c;
    return nullptr;
}

QPushButton *CDlgModeProperty::Button(unsigned id) const
{
    for (QPushButton *b : m_buttons)
        if (b->property("plexaCtrlId").toUInt() == id)
            return b;
    return nullptr;
}

bool CDlgModeProperty::Busy() const { return m_busy > 0 || m_worker->Busy(); }

void CDlgModeProperty::BuildControls()
{
    setWindowTitle(Q(Text(L"IDD_DIALOG_MODE_PROPERTY", L"模式属性")));
    QWidget *c = Client();
    auto label = [&](const wchar_t *key, const wchar_t *fallback, QRect at) {
        auto *l = new QLabel(Q(Text(key, fallback)), c);
        l->setGeometry(at);
        return l;
    };
    m_nameLabel = label(L"IDC_STATIC_NAME", L"名称", {12, 12, 50, 22});
    ui::SetCtrlId(m_nameLabel, kNameLabel);
    m_nameLabel->installEventFilter(this);
    m_name = new QLineEdit(c);
    ui::SetCtrlId(m_name, kName);
    m_name->setProperty("plexaCtrlId", kName);
    m_name->setMaxLength(256); // the check refuses more than 128
    m_name->setGeometry(66, 12, 200, 22);
    label(L"IDC_STATIC_GROUP", L"组别", {280, 12, 50, 22});
    m_groupName = new QLineEdit(c);
    ui::SetCtrlId(m_groupName, kGroup);
    m_groupName->setReadOnly(true);
    m_groupName->setEnabled(false);
    m_groupName->setGeometry(334, 12, 200, 22);
    m_order = new QLineEdit(c);
    ui::SetCtrlId(m_order, kOrder);
    m_order->setMaxLength(9);
    m_order->hide();
    m_section = new QComboBox(c);
    ui::SetCtrlId(m_section, kSection);
    m_section->setGeometry(548, 12, 160, 22);
    m_section->hide();
    m_desktop = new QComboBox(c);
    ui::SetCtrlId(m_desktop, kDesktopMode);
    m_desktop->setGeometry(584, 230, 160, 22);
    m_desktop->hide();

    m_tabs = new QTabBar(c);
    ui::SetCtrlId(m_tabs, 6178);
    m_tabs->setGeometry(12, 44, 900, 28);
    connect(m_tabs, &QTabBar::currentChanged, this, &CDlgModeProperty::OnTabSelected);

    auto check = [&](unsigned id, const wchar_t *key, const wchar_t *fallback, QRect at) {
        auto *b = new QCheckBox(Q(Text(key, fallback)), c);
        ui::SetCtrlId(b, static_cast<int>(id));
        b->setProperty("plexaCtrlId", id);
        b->setGeometry(at);
        m_checks.push_back(b);
        return b;
    };
    check(kCloseProSignal, L"IDC_CHECK_CLOSE_PROSIGNALWIN", L"关闭所有处理器信号窗口", {12, 80, 310, 22});
    check(kCloseProApp, L"IDC_CHECK_CLOSE_PROAPPWIN", L"关闭所有处理器应用窗口", {330, 80, 310, 22});
    check(kCloseCube, L"IDC_CHECK_CLOSE_CUBEWIN", L"关闭所有机芯窗口", {648, 80, 300, 22});
    check(kCloseDesktop, L"IDC_CHECK_CLOSE_TVKDESKTOP", L"Close tvk desktop", {12, 104, 310, 22});
    check(kReplaceMode, L"IDC_CHECK_REPLACE_MODE", L"替换模式", {330, 104, 310, 22});
    QCheckBox *areas = check(kCloseArea, L"IDC_CHECK_CLOSE_AREA", L"关闭关窗区域", {648, 104, 300, 22});
    connect(areas, &QCheckBox::clicked, this, &CDlgModeProperty::OnCloseAreaClicked);
    QCheckBox *covered = check(kWithCovered, L"IDC_CHECK_SHOW_ALL_WND", L"With covered windows. ", {584, 300, 300, 22});
    check(kCloseMDeviceVideo, L"IDC_CHECK_CLOSE_MDEVICE_VIDEO_WND", L"关闭所有多功能设备视频窗口", {12, 560, 340, 22});
    check(kCloseMDeviceAudio, L"IDC_CHECK_CLOSE_MDEVICE_AUDIO_WND", L"关闭所有多功能设备音频窗口", {360, 560, 340, 22});
    connect(Check(kReplaceMode), &QCheckBox::toggled, this, [this](bool on) {
        for (unsigned id : {kCloseProSignal, kCloseProApp, kCloseCube})
            Check(id)->setEnabled(!on && m_kind != kEditorView && (IsAdmin() != 0));
        Check(kCloseArea)->setEnabled(!on && m_kind != kEditorView);
    });
    connect(covered, &QCheckBox::toggled, this, [this] { Refresh(); });
    connect(Check(kReplaceMode), &QCheckBox::clicked, this, &CDlgModeProperty::OnReplaceModeClicked);

    m_winList = new CSUIListCtrl(c);
    ui::SetCtrlId(m_winList, kWindowList);
    m_winList->setGeometry(12, 134, 560, 200);
    m_winList->InsertColumn(0, Text(L"IDS_NUM", L"No.").c_str(), ui::LVCFMT_LEFT, 40);
    m_winList->InsertColumn(1, Text(L"IDS_SIGNAL_NAME", L"Signal").c_str(), ui::LVCFMT_LEFT, 120);
    m_winList->InsertColumn(2, Text(L"IDS_WIN_TYPE", L"Type").c_str(), ui::LVCFMT_LEFT, 90);
    m_winList->InsertColumn(3, Text(L"IDS_WIN_POSITION", L"Position").c_str(), ui::LVCFMT_LEFT, 100);
    m_winList->InsertColumn(4, Text(L"IDS_WIN_POLLING_NAME", L"Polling").c_str(), ui::LVCFMT_LEFT, 560 - 350);
    m_switchList = new CSUIListCtrl(c);
    ui::SetCtrlId(m_switchList, kSwitchList);
    m_switchList->setGeometry(584, 360, 364, 190);
    m_switchList->InsertColumn(0, Text(L"IDS_NUM", L"No.").c_str(), ui::LVCFMT_LEFT, 40);
    m_switchList->InsertColumn(1, Text(L"IDS_SIGNAL_NAME", L"Signal").c_str(), ui::LVCFMT_LEFT, 110);
    m_switchList->InsertColumn(2, Text(L"IDS_DEVICE_TYPE", L"Device type").c_str(), ui::LVCFMT_LEFT, 115);
    m_switchList->InsertColumn(3, Text(L"IDS_DEVICE_NAME", L"Device").c_str(), ui::LVCFMT_LEFT, 364 - 265);
    connect(m_winList, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && (m_winList->GetItemState(index.row(), ui::LVIS_SELECTED) & ui::LVIS_SELECTED))
            ChooseWindowPolling(index.row());
    });
    if (QItemSelectionModel *s = m_winList->selectionModel())
        connect(s, &QItemSelectionModel::selectionChanged, this, [this] { m_drawing->update(); });

    // The application group lies beyond the dialog's right edge, as the
    // dialog's layout places it: its rows are filled and saved all the same.
    m_appList = new CSUIListCtrl(c);
    ui::SetCtrlId(m_appList, kAppList);
    m_appList->setGeometry(1000, 134, 400, 200);
    m_appList->InsertColumn(0, Text(L"IDS_NUM", L"No.").c_str(), ui::LVCFMT_LEFT, 40);
    m_appList->InsertColumn(1, Text(L"IDS_APP_TYPE", L"Type").c_str(), ui::LVCFMT_LEFT, 80);
    m_appList->InsertColumn(2, Text(L"IDS_APP_NAME", L"Application").c_str(), ui::LVCFMT_LEFT, 170);
    m_appList->InsertColumn(3, Text(L"IDS_CMD", L"Command line").c_str(), ui::LVCFMT_LEFT, 400 - 290);
    connect(m_appList, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            EditLocalApp(index.row());
    });

    m_drawing = new CModeWallDrawing(this);
    ui::SetCtrlId(m_drawing, kDrawing);
    m_drawing->setGeometry(12, 360, 560, 190);

    auto button = [&](unsigned id, const wchar_t *key, const wchar_t *fallback, QRect at, void (CDlgModeProperty::*slot)()) {
        auto *b = new QPushButton(Q(Text(key, fallback)), c);
        ui::SetCtrlId(b, static_cast<int>(id));
        b->setProperty("plexaCtrlId", id);
        b->setGeometry(at);
        if (slot)
            connect(b, &QPushButton::clicked, this, slot);
        m_buttons.push_back(b);
        return b;
    };
    button(kWinUp, L"IDC_BUTTON_WIN_UP", L"上移", {584, 134, 80, 26}, &CDlgModeProperty::MoveWindowUp);
    button(kWinDown, L"IDC_BUTTON_WIN_DOWN", L"下移", {584, 166, 80, 26}, &CDlgModeProperty::MoveWindowDown);
    button(kWinRemove, L"IDC_BUTTON_WIN_REMOVE", L"移除", {584, 198, 80, 26}, &CDlgModeProperty::RemoveWindow);
    button(kSwitchRemove, L"IDC_BUTTON_SIGNAL_SWITCH_REMOVE", L"移除", {868, 560, 80, 26},
           &CDlgModeProperty::RemoveSwitchEntry);
    button(kAddWall, L"IDC_BUTTON_ADD_WALL", L"+", {952 - 28, 44, 24, 26}, &CDlgModeProperty::ChooseWalls);
    button(kAppAdd, L"IDC_BUTTON_APP_ADD", L"添加(本地)", {1000, 340, 100, 26}, &CDlgModeProperty::AddLocalApp);
    button(kAppRemove, L"IDC_BUTTON_APP_REMOVE", L"移除", {1108, 340, 80, 26}, &CDlgModeProperty::RemoveApp);
    // Shown only where the central-control plug-in is listed; like the
    // application group it lies beyond the right edge.
    button(kChannelFunctions, L"IDC_BUTTON_NERK", L"中控主机", {1000, 380, 100, 26},
           &CDlgModeProperty::EditChannelFunctions)
        ->setVisible(IsNerkPluginListed());
    button(kRefreshAll, L"ID_MODE_PROPERTY_REFRESH_ALL", L"刷新全部", {492, 600, 80, 28}, &CDlgModeProperty::RefreshAll)
        ->hide();
    button(kRefresh, L"ID_MODE_PROPERTY_REFRESH", L"刷新", {584, 600, 80, 28}, &CDlgModeProperty::Refresh);
    QPushButton *saveAs = button(kSaveAs, L"IDC_BTN_SAVEAS", L"另存为", {676, 600, 80, 28}, nullptr);
    connect(saveAs, &QPushButton::clicked, this, [this] { Save(true); });
    QPushButton *ok = button(kOk, L"ID_MODIFY", L"确定", {768, 600, 80, 28}, nullptr);
    connect(ok, &QPushButton::clicked, this, [this] { Save(false); });
    QPushButton *cancel = button(2, L"IDCANCEL", L"取消", {860, 600, 80, 28}, nullptr);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool CDlgModeProperty::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    if (m_initDone)
        return true;
    m_initDone = true;
    if (LogHelper *log = LogHelper::GetInstance())
        log->Debug(L"CDlgModeProperty::OnInitDialog", __LINE__, L"kind {} group '{}' mode '{}'", m_kind, m_groupId,
                   m_modeId);
    LoadMode();
    m_currentWall = m_mode->wallid;
    m_name->setText(Q(m_mode->name));
    InitControlStates();
    InitUserRights();
    RebuildWallRights();
    InitWallTabs();
    SelectWall(m_kind == kEditorAdd, false, m_kind != kEditorAdd);
    Check(kCloseMDeviceVideo)->setChecked(!m_mode->windows.ModeMDeviceVideoClose.empty() &&
                                          *m_mode->windows.ModeMDeviceVideoClose.begin() == 0xFFFFFFFFu);
    Check(kCloseMDeviceAudio)->setChecked(!m_mode->windows.ModeMDeviceAudioClose.empty() &&
                                          *m_mode->windows.ModeMDeviceAudioClose.begin() == 0xFFFFFFFFu);
    if (m_mode->order >= 0 && m_kind != kEditorAdd)
        m_order->setText(QString::number(m_mode->order));
    Check(kReplaceMode)->setChecked(!m_mode->ReplaceModeId.empty());
    return true;
}

const CDlgModeProperty::EdgeShares *CDlgModeProperty::ResizeRule(unsigned id)
{
    // The window list and the drawing below it share the height growth; the
    // column right of them (list buttons, switched signals) follows the right
    // edge; the dialog buttons keep to the bottom right corner; the
    // application group stays beyond the right edge.
    static const std::map<unsigned, EdgeShares> rules = {
        {6178, {0, 2, 0, 0}},             // wall tabs: stretch right
        {kAddWall, {2, 2, 0, 0}},         // "+" at the tabs' right end
        {kWindowList, {0, 2, 0, 1}},      // stretch right, half the height growth
        {kWinUp, {2, 2, 0, 0}},
        {kWinDown, {2, 2, 0, 0}},
        {kWinRemove, {2, 2, 0, 0}},
        {kDesktopMode, {2, 2, 0, 0}},
        {kWithCovered, {2, 2, 1, 1}},     // just above the drawing
        {kDrawing, {0, 2, 1, 2}},         // below the list, to the bottom
        {kSwitchList, {2, 2, 1, 2}},      // right of the drawing, to the bottom
        {kSwitchRemove, {2, 2, 2, 2}},
        {kCloseMDeviceVideo, {0, 0, 2, 2}},
        {kCloseMDeviceAudio, {0, 0, 2, 2}},
        {kAppList, {2, 2, 0, 1}},
        {kAppAdd, {2, 2, 1, 1}},
        {kAppRemove, {2, 2, 1, 1}},
        {kChannelFunctions, {2, 2, 1, 1}},
        {kRefreshAll, {2, 2, 2, 2}},
        {kRefresh, {2, 2, 2, 2}},
        {kSaveAs, {2, 2, 2, 2}},
        {kOk, {2, 2, 2, 2}},
        {2, {2, 2, 2, 2}},
    };
    const auto it = rules.find(id);
    return it == rules.end() ? nullptr : &it->second;
}

void CDlgModeProperty::__ES__RepositionControls(bool init)
{
    QWidget *client = Client();
    if (init) {
        // The rectangles as built are the template the growth applies to.
        // Before the first show the dialog's own size is its client size (the
        // client widget itself is laid out on the first resize event).
        m_layout.clear();
        m_builtClient = size();
        for (QWidget *w : client->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            const unsigned id = static_cast<unsigned>(ui::GetCtrlId(w));
            if (ResizeRule(id))
                m_layout.push_back({id, w, w->geometry()});
        }
    } else if (!m_builtClient.isEmpty()) {
        const int dx = std::max(0, client->width() - m_builtClient.width());
        const int dy = std::max(0, client->height() - m_builtClient.height());
        for (const EdgeRule &e : m_layout) {
            const EdgeShares *share = ResizeRule(e.id);
            QWidget *w = e.widget;
            if (!share)
                continue;
            const int left = e.built.left() + share->left * dx / 2;
            const int right = e.built.left() + e.built.width() + share->right * dx / 2;
            const int top = e.built.top() + share->top * dy / 2;
            const int bottom = e.built.top() + e.built.height() + share->bottom * dy / 2;
            w->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
        }
    }
    CSUIDialog::__ES__RepositionControls(init);
}

bool CDlgModeProperty::eventFilter(QObject *watched, QEvent *event)
{
    // A double click on the name label copies the mode's id; with the right
    // button its id and name.
    if (watched == m_nameLabel && event->type() == QEvent::MouseButtonDblClick && m_mode) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton) {
            CopyResToClipboard(this, m_mode.get(), mouse->button() == Qt::RightButton);
            return true;
        }
    }
    return CSUIDialog::eventFilter(watched, event);
}

void CDlgModeProperty::LoadMode()
{
    m_mode = std::make_shared<MODE_RESOURCE>();
    if (m_kind == kEditorAdd) {
        m_mode->type = RT_MODE;
        m_mode->oid = MakeResourceID(RT_MODE);
        std::wstring wall;
        InvokeTVKEvent2(&EVENT_GET_CURRENT_WALL, nullptr, &wall);
        m_mode->wallid = wall;
        std::int32_t state = 0;
        if (!wall.empty())
            InvokeTVKEvent2(&EVENT_QUERY_WALL_STATE, &wall, &state);
        m_mode->desktopmode = state != 0;
    } else {
        // View and modify both work on a copy: the store's record stays as it is.
        std::shared_ptr<TVK_RESOURCE> found;
        FindLocalResourceDetailByID(RT_MODE, m_modeId, found);
        if (const auto *stored = dynamic_cast<const MODE_RESOURCE *>(found.get()))
            *m_mode = *stored;
        else
            showMessage(L"IDS_GETRESOURCEDETAIL_FAILED");
    }
    std::wstring groupName;
    if (m_groupId.empty() || m_groupId == kModeRootId)
        groupName = Text(L"RT_MODE", L"Mode");
    else if (auto group = Cached(RT_GROUP, m_groupId))
        groupName = group->name;
    m_groupName->setText(Q(groupName));
}

void CDlgModeProperty::InitControlStates()
{
    Button(kSaveAs)->setEnabled(m_kind == kEditorModify);
    // The categories offered for modes, after an empty first entry that
    // carries none.
    m_section->clear();
    m_section->addItem(QString());
    for (const std::wstring &name : g_mapSection[RT_MODE])
        m_section->addItem(Q(name), Q(name));
    m_section->setCurrentIndex(0);
    m_desktop->setEnabled(false);
    const bool admin = IsAdmin() != 0;
    if (m_kind == kEditorView) {
        m_name->setEnabled(false);
        for (QCheckBox *c : m_checks)
            if (c->property("plexaCtrlId").toUInt() != kWithCovered)
                c->setEnabled(false);
        for (unsigned id :
             {kWinUp, kWinDown, kWinRemove, kSwitchRemove, kRefresh, kOk, kAppAdd, kAppRemove, kChannelFunctions})
            Button(id)->setEnabled(false);
        Button(kAddWall)->hide();
        m_section->setEnabled(false);
        return;
    }
    // A mode's local applications run on every client that applies it: only
    // the administrator adds, edits and removes them.
    Button(kAppAdd)->setEnabled(admin);
    Button(kAppRemove)->setEnabled(admin);
    if (!admin)
        for (unsigned id : {kCloseProSignal, kCloseProApp, kCloseCube, kCloseDesktop})
            Check(id)->setEnabled(false);
}

void CDlgModeProperty::InitUserRights()
{
    m_userId = GetCurUerID();
    m_signalOption = 2;
    if (m_userId == kAdmin) {
        m_signalOption = 0;
    } else if (auto user = Cached(RT_USER, m_userId)) {
        if (const auto *u = dynamic_cast<const BASE_USER_RESOURCE *>(user.get()))
            m_signalOption = u->signaloption;
    }
    m_allowedSignals.clear();
    if (m_userId == kAdmin)
        return;
    if (m_signalOption == 0) {
        std::list<std::shared_ptr<TVK_RESOURCE>> cachedSignals;
        EnumLocalResourceByType(RT_SIGNAL, cachedSignals);
        for (const auto &s : cachedSignals)
            m_allowedSignals.push_back(s->oid);
    }
    // Option 1 takes the cachedSignals of the user's rights on the signal groups.
    if (m_signalOption == 1) {
        std::list<std::shared_ptr<TVK_RESOURCE>> cachedSignals;
        EnumLocalResourceByType(RT_SIGNAL, cachedSignals);
        for (const auto &s : cachedSignals) {
            std::shared_ptr<USER_RIGHT> right;
            if (FindLocalUserRightByID(m_userId, RT_SIGNAL, s->oid, right) && right)
                m_allowedSignals.push_back(s->oid);
        }
    }
}

void CDlgModeProperty::RebuildWallRights()
{
    m_allowedUnits.clear();
    m_allowedAreas.clear();
    if (!m_currentWall.empty())
        GetWallOperableDeviceIDAndArea(m_currentWall, m_allowedUnits, m_allowedAreas);
}

// ---- Walls -----------------------------------------------------------------------------------------

void CDlgModeProperty::InitWallTabs()
{
    const QSignalBlocker quiet(m_tabs);
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
    m_tabWalls.clear();
    AddWallTab(m_mode->wallid);
    for (const SLAVE_MODE &slave : m_mode->slaveModes)
        AddWallTab(slave.wallid);
    m_currentTab = m_tabs->count() > 0 ? 0 : -1;
    m_tabs->setCurrentIndex(m_currentTab);
}

bool CDlgModeProperty::AddWallTab(const std::wstring &wallId)
{
    const auto wall = Cached(RT_WALL, wallId);
    if (!wall) {
        m_missingWall = true;
        return false;
    }
    m_tabs->addTab(Q(wall->name));
    m_tabWalls.push_back(wallId);
    return true;
}

void CDlgModeProperty::OnTabSelected(int index)
{
    if (!m_initDone)
        return;
    if (index == m_currentTab)
        return;
    WriteBackWallState(true);
    m_currentTab = index;
    SelectWall(false, true, m_kind != kEditorAdd);
}

MODE_WINDOW_SET *CDlgModeProperty::SetOfWall(const std::wstring &wallId)
{
    if (wallId.empty())
        return nullptr;
    if (m_mode->wallid == wallId)
        return &m_mode->windows;
    for (SLAVE_MODE &slave : m_mode->slaveModes)
        if (slave.wallid == wallId)
            return &slave.windows;
    return nullptr;
}

MODE_WINDOW_SET *CDlgModeProperty::CurrentSet() { return SetOfWall(m_currentWall); }

void CDlgModeProperty::SelectWall(bool reload, bool quick, bool keepStoredCloseFlags)
{
    m_currentTab = m_tabs->currentIndex();
    SelectSection();
    if (m_currentTab < 0 || m_currentTab >= static_cast<int>(m_tabWalls.size())) {
        FillLists(keepStoredCloseFlags);
        return;
    }
    m_currentWall = m_tabWalls[m_currentTab];
    if (const auto *wall = dynamic_cast<const BASE_WALL_RESOURCE *>(Cached(RT_WALL, m_currentWall).get())) {
        m_rows = wall->row;
        m_columns = wall->column;
        m_unitWidth = wall->unitwidth;
        m_unitHeight = wall->unitheight;
    }
    RebuildWallRights();
    QueryDesktopModes(m_currentWall, reload);
    if (m_kind != kEditorView) {
        bool load = reload;
        if (!SetOfWall(m_currentWall)) {
            // A wall new to the mode starts with the windows it shows now.
            SLAVE_MODE &slave = m_mode->slaveModes.emplace_back();
            slave.wallid = m_currentWall;
            load = true;
        }
        if (load) {
            LoadWallWindows(m_currentWall, quick, keepStoredCloseFlags);
            return;
        }
    }
    FillLists(keepStoredCloseFlags);
}

void CDlgModeProperty::SelectSection()
{
    // The first category whose text begins with the mode's (an empty one
    // selects the empty first entry).
    const QString section = m_mode ? Q(m_mode->Section) : QString();
    for (int i = 0; i < m_section->count(); ++i)
        if (m_section->itemText(i).left(section.size()).compare(section, Qt::CaseInsensitive) == 0) {
            m_section->setCurrentIndex(i);
            return;
        }
}

void CDlgModeProperty::QueryDesktopModes(const std::wstring &wallId, bool reload)
{
    // Until the answer comes the combo lists nothing, so a write-back keeps
    // the set's stored desktop entries.
    m_desktopModes.clear();
    m_desktop->clear();
    m_desktop->setEnabled(false);
    struct Answer {
        DESKTOP_MODE_MAP modes;
        std::wstring current;
    };
    SetBusy(true);
    const auto query = queryDesktopModes;
    const bool posted = m_worker->Post<std::shared_ptr<Answer>>(
        [wallId, query] {
            auto a = std::make_shared<Answer>();
            if (query)
                query(wallId, a->modes, a->current);
            return a;
        },
        [this, wallId, reload](std::shared_ptr<Answer> a) {
            SetBusy(false);
            if (wallId != m_currentWall)
                return;
            m_desktopModes = std::move(a->modes);
            m_desktop->setEnabled(!m_desktopModes.empty() && m_kind != kEditorView);
            MODE_WINDOW_SET *set = m_kind != kEditorView ? SetOfWall(wallId) : nullptr;
            if (reload && !a->current.empty() && set && set->CubeDesktop.empty())
                set->CubeDesktop.emplace_back();
            const MODE_WINDOW_SET *shown = SetOfWall(wallId);
            SelectDesktopMode(shown && !shown->CubeDesktop.empty()
                                  ? std::to_wstring(shown->CubeDesktop.front().desktop & 0xFFFF)
                                  : std::wstring());
        });
    if (!posted)
        SetBusy(false);
}

void CDlgModeProperty::SelectDesktopMode(const std::wstring &text)
{
    m_desktop->clear();
    if (m_desktopModes.empty())
        return;
    std::uint32_t wanted = 0xFFFF;
    try {
        std::size_t used = 0;
        const unsigned long v = std::stoul(text, &used, 10);
        if (used == text.size() && v <= 0xFFFF)
            wanted = static_cast<std::uint32_t>(v);
    } catch (const std::exception &) {
    }
    // An entry without a name and without a value leads the list when the
    // processor named none so.
    if (m_desktopModes.find(L"") == m_desktopModes.end())
        m_desktop->addItem(QString());
    int select = -1;
    for (const auto &[name, value] : m_desktopModes) {
        m_desktop->addItem(Q(name), QVariant::fromValue<uint>(value));
        if (value == wanted && select < 0)
            select = m_desktop->count() - 1;
    }
    m_desktop->setCurrentIndex(text.empty() ? -1 : select);
}

bool CDlgModeProperty::MayUseWindow(const TVK_WINDOW &window) const
{
    if (m_userId == kAdmin)
        return true;
    std::uint32_t w = 0, h = 0;
    const bool led = IsLEDWall(m_currentWall, w, h);
    return IsWindowInAllowedArea(window.rect, led, m_unitWidth, m_unitHeight, m_allowedUnits, m_allowedAreas) &&
           CheckWndOperableByUserPriority(m_userId, &window) && IsWindowSignalAllowed(window, m_allowedSignals);
}

void CDlgModeProperty::LoadWallWindows(const std::wstring &wallId, bool quick, bool keepStoredCloseFlags)
{
    struct Answer {
        std::list<TVK_WINDOW> windows, quickWindows;
    };
    std::int32_t state = 0;
    InvokeTVKEvent2(&EVENT_QUERY_WALL_STATE, const_cast<std::wstring *>(&wallId), &state);
    SetBusy(true);
    const bool posted = m_worker->Post<std::shared_ptr<Answer>>(
        [wallId, state, quick] {
            auto a = std::make_shared<Answer>();
            if (static_cast<std::uint32_t>(EnumWallWndSTL(wallId, a->windows, state != 0, kRequestTimeoutMs)) != 0)
                a->windows.clear();
            // The multi-device and KVM windows: the master lists them for an
            // empty wall id.
            if (quick && static_cast<std::uint32_t>(QuickEnumWallWndSTL(L"", a->quickWindows, 2, kRequestTimeoutMs)) != 0)
                a->quickWindows.clear();
            return a;
        },
        [this, wallId, keepStoredCloseFlags](std::shared_ptr<Answer> a) {
            SetBusy(false);
            MODE_WINDOW_SET *set = SetOfWall(wallId);
            if (!set)
                return;
            set->window.clear();
            if (!Check(kWithCovered)->isChecked())
                DropCoveredWindows(a->windows);
            a->quickWindows.remove_if([](const TVK_WINDOW &w) {
                return !w.spathroad.empty() && w.spathroad.front().src.type == kPreviewDeviceType;
            });
            const auto [width, height] = CaptureBounds(wallId, m_columns, m_rows, m_unitWidth, m_unitHeight);
            for (const std::list<TVK_WINDOW> *list : {&a->windows, &a->quickWindows})
                for (const TVK_WINDOW &w : *list)
                    if (MayUseWindow(w))
                        CaptureWindowIntoMode(w, width, height, set->window);
            if (wallId == m_currentWall)
                FillLists(keepStoredCloseFlags);
            emit RequestDone();
        });
    if (!posted)
        SetBusy(false);
}

void CDlgModeProperty::SetBusy(bool busy)
{
    m_busy += busy ? 1 : -1;
    if (m_busy < 0)
        m_busy = 0;
    const bool idle = m_busy == 0;
    if (busy)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::restoreOverrideCursor();
    const bool editable = m_kind != kEditorView;
    Button(kOk)->setEnabled(idle && editable);
    Button(kRefresh)->setEnabled(idle && editable);
    Button(kRefreshAll)->setEnabled(idle && editable);
    Button(kSaveAs)->setEnabled(idle && m_kind == kEditorModify);
}

// ---- Lists -----------------------------------------------------------------------------------------

std::wstring CDlgModeProperty::SourceName(const TVK_BASE_WINDOW &window) const
{
    if (window.spathroad.empty())
        return L" ";
    const auto source = CachedAnyType(window.spathroad.front().src);
    return source ? source->name : L" ";
}

void CDlgModeProperty::FillLists(bool keepStoredCloseFlags)
{
    m_winList->DeleteAllItems();
    m_switchList->DeleteAllItems();
    m_appList->DeleteAllItems();
    m_winRows.clear();
    m_switchRows.clear();
    m_appRows.clear();
    const bool firstVisit = m_visited.insert(m_currentWall).second;
    const bool admin = m_userId == kAdmin;
    bool proSignal = false, proApp = false, cube = false, desktop = false;
    if (!keepStoredCloseFlags && firstVisit && admin) {
        proSignal = proApp = cube = true;
        desktop = IsCloseDesktopWndWhenSaveMode();
    }
    if (MODE_WINDOW_SET *set = CurrentSet()) {
        if (keepStoredCloseFlags) {
            desktop = set->closeDesktopWnd;
            proSignal = set->closedwndtype.count(WT_DSP) > 0;
            proApp = set->closedwndtype.count(WT_DAP) > 0;
            cube = set->closedwndtype.count(WT_LSP) > 0;
        }
        std::vector<std::shared_ptr<MODE_WINDOW>> windows;
        for (const MODE_WINDOW &w : set->window)
            windows.push_back(std::make_shared<MODE_WINDOW>(w));
        std::stable_sort(windows.begin(), windows.end(),
                         [](const auto &a, const auto &b) { return a->zOrder < b->zOrder; });
        if (m_mode)
            for (const auto &[key, command] : LocalApps())
                if (const std::optional<std::wstring> path = LocalAppPath(key))
                    AddAppRow({nullptr, key}, Text(L"IDS_APP_LOCALTYPE", L"Local"), *path, command);
        for (const auto &w : windows)
            AddWindowRow(w);
    }
    Check(kCloseProSignal)->setChecked(proSignal);
    Check(kCloseProApp)->setChecked(proApp);
    Check(kCloseCube)->setChecked(cube);
    Check(kCloseDesktop)->setChecked(desktop);
    const MODE_WINDOW_SET *shown = CurrentSet();
    Check(kCloseArea)->setChecked(shown && !shown->cleararea.empty());
    // Refreshing every wall at once pays from three walls on.
    Button(kRefreshAll)->setVisible(m_tabs->count() >= 3 && m_kind != kEditorView);
    m_drawing->update();
}

void CDlgModeProperty::AddWindowRow(const std::shared_ptr<MODE_WINDOW> &w)
{
    if (w->type == WT_MDEVICE || w->type == WT_KVM) {
        const int row = m_switchList->InsertItem(m_switchList->GetItemCount(),
                                                 std::to_wstring(m_switchList->GetItemCount() + 1).c_str());
        std::wstring names;
        for (const WND_SPATH_NODE &hop : w->spathroad)
            if (auto r = CachedAnyType(hop.src))
                names += (names.empty() ? L"" : L"/") + r->name;
        m_switchList->SetItemText(row, 1, names.c_str());
        std::wstring kind;
        if (w->type == WT_KVM)
            kind = L"KVM";
        else if (!w->spathroad.empty() && w->spathroad.front().src.type == RT_MDEVICE)
            kind = Text(L"IDS_MDEVICE_NAME", L"Multi-function device");
        m_switchList->SetItemText(row, 2, kind.c_str());
        m_switchList->SetItemText(row, 3, SourceName(*w).c_str());
        m_switchList->SetItemData(row, reinterpret_cast<std::uintptr_t>(w.get()));
        m_switchRows.push_back(w);
        return;
    }
    const int row =
        m_winList->InsertItem(m_winList->GetItemCount(), std::to_wstring(m_winList->GetItemCount() + 1).c_str());
    std::wstring source = SourceName(*w);
    if (!w->paramfile.empty())
        source += L" [" + w->paramfile + L"]";
    m_winList->SetItemText(row, 1, source.c_str());
    m_winList->SetItemText(row, 2, WindowTypeText(w->type).c_str());
    m_winList->SetItemText(row, 3, RectText(w->rect).c_str());
    if (auto polling = Cached(RT_SIGNALPOLL, w->polingID))
        m_winList->SetItemText(row, 4, polling->name.c_str());
    m_winList->SetItemData(row, reinterpret_cast<std::uintptr_t>(w.get()));
    m_winRows.push_back(w);
    // A processor application is listed with the applications too, unless
    // it shows a web page.
    if (w->type == WT_DAP && !w->spathroad.empty() && w->spathroad.front().src.channeloutput != kOutputAppWeb) {
        std::wstring command;
        std::shared_ptr<TVK_RESOURCE> found;
        FindLocalResourceDetailByID(RT_SIGNAL, w->spathroad.front().src.oid, found);
        if (const auto *signal = dynamic_cast<const SIGNAL_RESOURCE *>(found.get()))
            if (const auto it = signal->extra.find(KEY_COMMAND); it != signal->extra.end())
                command = it->second;
        AddAppRow({w, L""}, Text(L"IDS_APP_PROTYPE", L"Processor"), SourceName(*w), command);
    }
}

std::map<std::wstring, std::wstring> &CDlgModeProperty::LocalApps() { return m_mode->extra[kLocalApps]; }

void CDlgModeProperty::AddAppRow(AppRow entry, const std::wstring &type, const std::wstring &name,
                                 const std::wstring &command)
{
    const int row =
        m_appList->InsertItem(m_appList->GetItemCount(), std::to_wstring(m_appList->GetItemCount() + 1).c_str());
    m_appList->SetItemText(row, 1, type.c_str());
    m_appList->SetItemText(row, 2, name.c_str());
    m_appList->SetItemText(row, 3, command.c_str());
    m_appRows.push_back(std::move(entry));
}

void CDlgModeProperty::RemoveApp()
{
    const int row = m_appList->GetNextItem(-1, ui::LVNI_SELECTED);
    if (row < 0 || row >= static_cast<int>(m_appRows.size()))
        return;
    if (m_appRows[row].window) {
        showMessage(L"IDS_APPLICATION_DELETED"); // a processor application stays
        return;
    }
    LocalApps().erase(m_appRows[row].key);
    m_appRows.erase(m_appRows.begin() + row);
    m_appList->DeleteItem(row);
    if (row < m_appList->GetItemCount())
        m_appList->SetItemState(row, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    RenumberFrom(m_appList, row);
}

void CDlgModeProperty::AddLocalApp()
{
    if (m_kind == kEditorView || !askLocalApp)
        return;
    const auto app = askLocalApp(this, 1, L"", L"");
    if (!app)
        return;
    if (HasLocalApp(LocalApps(), app->first) && !(confirm && confirm(L"IDS_APPLICATION_EXISTED")))
        return;
    const std::wstring key = AddLocalAppEntry(LocalApps(), app->first, app->second);
    AddAppRow({nullptr, key}, Text(L"IDS_APP_LOCALTYPE", L"Local"), app->first, app->second);
}

void CDlgModeProperty::EditLocalApp(int row)
{
    if (m_kind == kEditorView || row < 0 || row >= static_cast<int>(m_appRows.size()) || m_appRows[row].window ||
        IsKeyDown(VK_SHIFT) || IsKeyDown(VK_CONTROL) || !askLocalApp)
        return; // a processor application's row opens nothing
    const std::wstring key = m_appRows[row].key;
    const auto app = askLocalApp(this, 2, LocalAppPath(key).value_or(L""), LocalApps()[key]);
    if (!app)
        return;
    LocalApps()[key] = app->second;
    m_appList->SetItemText(row, 3, app->second.c_str());
}

void CDlgModeProperty::RenumberFrom(CSUIListCtrl *list, int row)
{
    for (int i = std::max(row, 0); i < list->GetItemCount(); ++i)
        list->SetItemText(i, 0, std::to_wstring(i + 1).c_str());
}

void CDlgModeProperty::MoveWindowUp()
{
    const int row = m_winList->GetNextItem(-1, ui::LVNI_SELECTED);
    if (row <= 0)
        return;
    std::swap(m_winRows[row], m_winRows[row - 1]);
    for (int col = 1; col <= 4; ++col) {
        const std::wstring a = m_winList->GetItemText(row, col), b = m_winList->GetItemText(row - 1, col);
        m_winList->SetItemText(row, col, b.c_str());
        m_winList->SetItemText(row - 1, col, a.c_str());
    }
    m_winList->SetItemData(row, reinterpret_cast<std::uintptr_t>(m_winRows[row].get()));
    m_winList->SetItemData(row - 1, reinterpret_cast<std::uintptr_t>(m_winRows[row - 1].get()));
    m_winList->SetItemState(row, 0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    m_winList->SetItemState(row - 1, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    m_drawing->update();
}

void CDlgModeProperty::MoveWindowDown()
{
    const int row = m_winList->GetNextItem(-1, ui::LVNI_SELECTED);
    if (row < 0 || row + 1 >= m_winList->GetItemCount())
        return;
    m_winList->SetItemState(row, 0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    m_winList->SetItemState(row + 1, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    MoveWindowUp(); // the lower row moved up is the selected one moved down
    m_winList->SetItemState(row, 0, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    m_winList->SetItemState(row + 1, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
}

void CDlgModeProperty::RemoveWindow()
{
    const int row = m_winList->GetNextItem(-1, ui::LVNI_SELECTED);
    if (row < 0)
        return;
    m_winRows.erase(m_winRows.begin() + row);
    m_winList->DeleteItem(row);
    if (row < m_winList->GetItemCount())
        m_winList->SetItemState(row, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    RenumberFrom(m_winList, row);
    m_drawing->update();
}

void CDlgModeProperty::RemoveSwitchEntry()
{
    const int row = m_switchList->GetNextItem(-1, ui::LVNI_SELECTED);
    if (row < 0)
        return;
    m_switchRows.erase(m_switchRows.begin() + row);
    m_switchList->DeleteItem(row);
    if (row < m_switchList->GetItemCount())
        m_switchList->SetItemState(row, ui::LVIS_SELECTED | ui::LVIS_FOCUSED, ui::LVIS_SELECTED | ui::LVIS_FOCUSED);
    RenumberFrom(m_switchList, row);
}

void CDlgModeProperty::ChooseWindowPolling(int row)
{
    if (m_kind == kEditorView || row < 0 || row >= static_cast<int>(m_winRows.size()) || !askPolling)
        return;
    const std::shared_ptr<TVK_RESOURCE> polling = askPolling(this);
    if (!polling)
        return;
    m_winList->SetItemText(row, 4, polling->name.c_str());
    m_winRows[row]->polingID = polling->oid;
}

void CDlgModeProperty::RefreshAll()
{
    if (m_kind == kEditorView || Busy())
        return;
    WriteBackWallState(true); // the rows as edited, for walls the answer leaves out
    std::list<std::pair<std::wstring, std::int32_t>> walls;
    for (std::wstring id : m_tabWalls) {
        std::int32_t state = 0;
        InvokeTVKEvent2(&EVENT_QUERY_WALL_STATE, &id, &state);
        walls.emplace_back(id, state);
    }
    walls.emplace_back(L"", 2); // the end mark
    const unsigned timeout = kRequestTimeoutMs * static_cast<unsigned>(walls.size());
    SetBusy(true);
    const bool posted = m_worker->Post<std::shared_ptr<WALL_WINDOW_MAP>>(
        [walls, timeout] {
            auto answer = std::make_shared<WALL_WINDOW_MAP>();
            if (static_cast<std::uint32_t>(EnumMultiWallWndSTLEx(walls, *answer, timeout)) != 0)
                answer->clear(); // a failed query leaves the walls as they were
            return answer;
        },
        [this](std::shared_ptr<WALL_WINDOW_MAP> answer) {
            SetBusy(false);
            const std::uint32_t width = m_columns * m_unitWidth, height = m_rows * m_unitHeight;
            for (const auto &[wallId, windows] : *answer) {
                if (wallId.empty())
                    continue;
                MODE_WINDOW_SET *set = SetOfWall(wallId);
                if (!set) {
                    // A wall new to the mode: first among the further walls,
                    // closing the processor and display-unit windows.
                    SLAVE_MODE slave;
                    slave.wallid = wallId;
                    slave.windows.closedwndtype = ClosedTypes(true, true, true);
                    m_mode->slaveModes.push_front(std::move(slave));
                    set = &m_mode->slaveModes.front().windows;
                }
                set->window.clear();
                for (const TVK_WINDOW_PTR &w : windows)
                    if (w && MayUseWindow(*w))
                        CaptureWindowIntoMode(*w, width, height, set->window);
            }
            FillLists(true);
            emit RequestDone();
        });
    if (!posted)
        SetBusy(false);
}

void CDlgModeProperty::ChooseWalls()
{
    if (m_kind == kEditorView || Busy() || !chooseResources)
        return;
    ResourceVector walls;
    std::shared_ptr<TVK_RESOURCE> current;
    for (const std::wstring &id : m_tabWalls)
        if (auto wall = Cached(RT_WALL, id)) {
            walls.push_back(wall);
            if (id == m_mode->wallid)
                current = wall;
        }
    if (!current && !walls.empty())
        current = walls.front();
    if (!chooseResources(this, RT_WALL, walls, current, OfferedWalls()))
        return; // the tabs stay as they were
    // The mode's own wall stays its first tab whatever the choice holds.
    if (current && std::none_of(walls.begin(), walls.end(), [&](const auto &w) { return w && w->oid == current->oid; }))
        walls.insert(walls.begin(), current);
    WriteBackWallState(true);
    {
        const QSignalBlocker quiet(m_tabs);
        while (m_tabs->count() > 0)
            m_tabs->removeTab(0);
        m_tabWalls.clear();
        for (const auto &wall : walls)
            if (wall && std::find(m_tabWalls.begin(), m_tabWalls.end(), wall->oid) == m_tabWalls.end()) {
                m_tabs->addTab(Q(wall->name));
                m_tabWalls.push_back(wall->oid);
            }
    }
    // Walls taken out lose their window sets.
    m_mode->slaveModes.remove_if([&](const SLAVE_MODE &slave) {
        return std::none_of(m_tabWalls.begin(), m_tabWalls.end(), [&](const std::wstring &id) {
            return id.size() == slave.wallid.size() && __StrIStrW(id.c_str(), slave.wallid.c_str()) == id.c_str();
        });
    });
    m_currentTab = -1;
    m_tabs->setCurrentIndex(0);
    SelectWall(false, true, m_kind != kEditorAdd);
}

void CDlgModeProperty::OnReplaceModeClicked(bool checked)
{
    if (!checked)
        return; // the close boxes are enabled again by the box's toggle
    std::list<std::shared_ptr<TVK_RESOURCE>> cached;
    EnumLocalResourceByType(RT_MODE, cached);
    cached.remove_if([](const std::shared_ptr<TVK_RESOURCE> &r) { return !r || r->type != RT_MODE; });
    if (cached.empty() || !chooseResources) {
        Check(kReplaceMode)->setChecked(false);
        return;
    }
    ResourceVector chosen;
    for (const auto &r : cached)
        if (m_mode->ReplaceModeId.count(r->oid))
            chosen.push_back(r);
    std::shared_ptr<TVK_RESOURCE> current = m_kind == kEditorModify ? Cached(RT_MODE, m_mode->oid) : nullptr;
    if (!chooseResources(this, RT_MODE, chosen, current, ResourceVector(cached.begin(), cached.end())) ||
        chosen.empty()) {
        Check(kReplaceMode)->setChecked(false);
        return;
    }
    m_mode->ReplaceModeId.clear();
    for (const auto &r : chosen)
        if (r)
            m_mode->ReplaceModeId.insert(r->oid);
}

void CDlgModeProperty::OnCloseAreaClicked(bool checked)
{
    MODE_WINDOW_SET *set = CurrentSet();
    auto wall = std::dynamic_pointer_cast<WALL_RESOURCE>(Cached(RT_WALL, m_currentWall));
    if (!set || m_kind == kEditorView) {
        Check(kCloseArea)->setChecked(set && !set->cleararea.empty());
        return;
    }
    if (!checked && askClearAreas && askClearAreas(this))
        set->cleararea.clear();
    else if (wall && openAreaDialog)
        openAreaDialog(this, wall, set->cleararea);
    Check(kCloseArea)->setChecked(!set->cleararea.empty());
}

void CDlgModeProperty::WriteBackWallState(bool withLists)
{
    MODE_WINDOW_SET *set = CurrentSet();
    if (!set || m_kind == kEditorView)
        return;
    set->closeDesktopWnd = Check(kCloseDesktop)->isChecked();
    set->closedwndtype = ClosedTypes(Check(kCloseProSignal)->isChecked(), Check(kCloseProApp)->isChecked(),
                                     Check(kCloseCube)->isChecked());
    // The chosen desktop mode, its third byte marked; a wall whose desktop
    // modes are not known (none, or not answered yet) keeps its entries.
    if (m_desktop->count() > 0) {
        set->CubeDesktop.clear();
        const QVariant data = m_desktop->currentData();
        if (m_desktop->currentIndex() >= 0 && data.isValid()) {
            CUBE_DESKTOP entry;
            entry.desktop = static_cast<std::int32_t>((data.toUInt() & 0xFFFFu) | 0x00FF0000u);
            set->CubeDesktop.push_back(entry);
        }
    }
    if (!withLists)
        return;
    set->window.clear();
    std::uint32_t sequence = 0;
    for (const auto *rows : {&m_winRows, &m_switchRows})
        for (const auto &w : *rows) {
            MODE_WINDOW copy = *w;
            copy.zOrder = ++sequence;
            set->window.push_back(std::move(copy));
        }
}

void CDlgModeProperty::EditChannelFunctions()
{
    if (!m_mode || !openChannelFunctions)
        return;
    std::list<NERK_DEVICE_CHANNEL_PARAM> entries = m_mode->DevParam;
    if (openChannelFunctions(this, entries, m_kind != kEditorView) && m_kind != kEditorView)
        m_mode->DevParam.swap(entries);
}

void CDlgModeProperty::Refresh()
{
    if (m_kind == kEditorView || Busy())
        return;
    WriteBackWallState(false);
    m_mode->name = m_name->text().toStdWString();
    m_visited.erase(m_currentWall);
    if (m_tabs->currentIndex() >= 0)
        SelectWall(true, true, true);
}

// ---- Drawing ---------------------------------------------------------------------------------------

void CDlgModeProperty::PaintWall(QPainter &p, const QRect &area, bool forThumbnail)
{
    const WallDrawing d = ComputeWallDrawing(area, static_cast<int>(m_rows), static_cast<int>(m_columns));
    if (d.wall.isEmpty())
        return;
    if (!forThumbnail)
        m_drawnWall = d.wall;
    p.save();
    if (!forThumbnail)
        p.translate(d.wall.topLeft());
    DrawWallForUser(m_userId, m_currentWall, &p, static_cast<int>(m_rows), static_cast<int>(m_columns), d.cellWidth,
                    d.cellHeight, m_allowedUnits, nullptr, QRect(0, 0, 0, 0), QColor(65, 65, 65), true,
                    QColor(61, 61, 61), QColor(61, 61, 61), QColor(52, 52, 52), QColor(20, 20, 20));
    if (m_unitWidth == 0 || m_unitHeight == 0) {
        p.restore();
        return; // a wall record without a unit size: cells only
    }
    std::set<const MODE_WINDOW *> selected;
    for (CSUIListCtrl *list : {m_winList, m_switchList})
        for (int row = list->GetNextItem(-1, ui::LVNI_SELECTED); row >= 0; row = list->GetNextItem(row, ui::LVNI_SELECTED))
            selected.insert(reinterpret_cast<const MODE_WINDOW *>(list->GetItemData(row)));
    const QColor body(68, 231, 50);
    for (const auto *rows : {&m_winRows, &m_switchRows})
        for (const auto &w : *rows) {
            const std::optional<QRect> r = WindowDrawRect(w->rect, d, m_unitWidth, m_unitHeight);
            if (!r)
                continue;
            const bool sel = selected.count(w.get()) > 0;
            p.fillRect(*r, body);
            const QRect band(r->left() + 1, r->top() + 1, r->width() - 1, std::min(19, r->height() - 1));
            p.fillRect(band, sel ? QColor(153, 180, 209) : QColor(191, 205, 219));
            p.setPen(sel ? QColor(255, 0, 0) : QColor(191, 205, 219));
            p.drawRect(r->adjusted(0, 0, -1, -1));
            if (w->type != WT_MDEVICE && w->type != WT_KVM) {
                p.setPen(Qt::black);
                const QString name = p.fontMetrics().elidedText(Q(SourceName(*w)), Qt::ElideRight, band.width() - 4);
                p.drawText(band.adjusted(2, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft, name);
            }
        }
    p.restore();
}

QImage CDlgModeProperty::RenderDrawnWall() const
{
    auto *self = const_cast<CDlgModeProperty *>(this);
    const QRect area = m_drawing->rect();
    const WallDrawing d = ComputeWallDrawing(area, static_cast<int>(m_rows), static_cast<int>(m_columns));
    if (d.wall.isEmpty())
        return {};
    QImage image(d.wall.size(), QImage::Format_ARGB32);
    image.fill(QColor(52, 52, 52));
    QPainter p(&image);
    self->PaintWall(p, area, true);
    return image;
}

// ---- Checks and save -------------------------------------------------------------------------------

bool CDlgModeProperty::CheckMode()
{
    const std::wstring name = TrimBlanks(m_name->text().toStdWString());
    m_mode->name = name;
    if (name.empty() || name.size() > 128) {
        showMessage(L"IDS_MODENAME_EMPTY");
        m_name->setFocus();
        return false;
    }
    if (m_mode->wallid.empty()) {
        showMessage(L"IDS_WALL_EMPTY");
        return false;
    }
    WriteBackWallState(true);
    std::size_t windows = m_mode->windows.window.size();
    for (const SLAVE_MODE &slave : m_mode->slaveModes)
        windows += slave.windows.window.size();
    if (windows == 0) {
        showMessage(L"IDS_WND_EMPTY");
        return false;
    }
    m_mode->windows.ModeMDeviceVideoClose.clear();
    m_mode->windows.ModeMDeviceAudioClose.clear();
    if (Check(kCloseMDeviceVideo)->isChecked())
        m_mode->windows.ModeMDeviceVideoClose.insert(0xFFFFFFFFu);
    if (Check(kCloseMDeviceAudio)->isChecked())
        m_mode->windows.ModeMDeviceAudioClose.insert(0xFFFFFFFFu);
    if (const std::optional<std::int32_t> order = ParseOrder(m_order->text().toStdWString()))
        m_mode->order = *order;
    // The empty first category carries none and leaves the mode's as it is.
    if (const QVariant section = m_section->currentData(); section.isValid())
        m_mode->Section = section.toString().toStdWString();
    return true;
}

void CDlgModeProperty::Save(bool saveAs)
{
    if (m_kind == kEditorView || Busy())
        return;
    if (!CheckMode())
        return;
    // A replace mode closes nothing by window type or area.
    if (Check(kReplaceMode)->isChecked()) {
        m_mode->windows.closedwndtype.clear();
        m_mode->windows.cleararea.clear();
        for (SLAVE_MODE &slave : m_mode->slaveModes) {
            slave.windows.closedwndtype.clear();
            slave.windows.cleararea.clear();
        }
    } else {
        m_mode->ReplaceModeId.clear();
    }
    const std::wstring thumbnail = MakeThumbnail(RenderDrawnWall());
    if (!thumbnail.empty())
        m_mode->extra[L"MODE"][L"IMG"] = thumbnail;

    auto sent = std::make_shared<MODE_RESOURCE>(*m_mode);
    if (m_kind == kEditorModify && m_missingWall) {
        // Walls deleted since: the mode keeps the walls that still have a
        // tab, the first of them becoming its own; its channel functions and
        // replaced modes depend on no wall and stay.
        auto rebuilt = std::make_shared<MODE_RESOURCE>(*m_mode);
        rebuilt->windows = {};
        rebuilt->slaveModes.clear();
        bool first = true;
        for (const std::wstring &wall : m_tabWalls) {
            MODE_WINDOW_SET *set = SetOfWall(wall);
            if (!set)
                continue;
            if (first) {
                rebuilt->windows = *set;
                rebuilt->wallid = wall;
                first = false;
            } else {
                rebuilt->slaveModes.push_back({*set, wall});
            }
        }
        sent = rebuilt;
    }
    bool add = m_kind == kEditorAdd;
    if (m_kind == kEditorModify && saveAs) {
        const std::optional<std::wstring> name = askModeName ? askModeName(this, m_mode->name) : std::nullopt;
        if (!name)
            return; // cancelled: nothing is sent
        sent->name = TrimBlanks(*name);
        sent->oid = MakeResourceID(RT_MODE);
        add = true;
    }
    struct Outcome {
        std::uint64_t code = 0;
        std::list<RESOURCE_ERROR_INFO> errors;
    };
    const std::wstring group = m_groupId;
    SetBusy(true);
    const bool posted = m_worker->Post<std::shared_ptr<Outcome>>(
        [sent, add, group] {
            auto o = std::make_shared<Outcome>();
            std::wstring end;
            const TVK_RES_TYPE type = RT_MODE;
            const TVK_RESOURCE_LIST list{sent};
            o->code = add ? AddResourceSTL_s(&type, group, list, end, kRequestTimeoutMs)
                          : ModifyResourceSTLEx(&type, list, end, kRequestTimeoutMs);
            if (static_cast<std::uint32_t>(o->code) != 0 && !end.empty())
                GetResourceErrorInfoSTL(end, o->errors, kRequestTimeoutMs, nullptr);
            return o;
        },
        [this](std::shared_ptr<Outcome> o) {
            SetBusy(false);
            emit RequestDone();
            if (static_cast<std::uint32_t>(o->code) != 0) {
                if (showSaveFailure)
                    showSaveFailure(o->code, o->errors);
                return; // the dialog stays open with its fields
            }
            emit Saved();
            accept();
        });
    if (!posted)
        SetBusy(false);
}

void RunModeEditor(int kind, const std::wstring &groupId, const std::wstring &modeId, QWidget *parent)
{
    CDlgModeProperty dialog(kind, groupId, modeId, parent);
    dialog.exec();
}

} // namespace modeplugin
