// The mode editor (see DlgModeProperty.h): its controls and layout, loading
// the mode, the user rights, and the hook that opens it. Beside it:
// DlgModePropertyWalls.cpp (wall tabs, desktop modes, a wall's windows),
// DlgModePropertyLists.cpp (the window, application and switch lists) and
// DlgModePropertySave.cpp (the wall drawing, checks and save).
#include "editor/DlgModeProperty.h"
#include "editor/DlgModeProperty_p.h"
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
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_PlexaExplorerHelper/ProcessorDisplays.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_PluginKit/LocalApps.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/DarkLook.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/SUIListCtrl.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SkinTabBar.h>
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

// Kept at namespace scope because showSaveFailure passes its address on to the error window; a
// local string would give that call a shorter-lived object.
const std::wstring kLanguage = L"CHS";

} // namespace

// The wall drawing (control 6116): the cells in the user's rights colours
// and each window of the current wall with its caption band.
class CModeWallDrawing : public QWidget {
public:
    // The widget is a child of the owner's client area and so does not outlive the dialog, which
    // is why a plain pointer back to it is enough.
    explicit CModeWallDrawing(CDlgModeProperty *owner) : QWidget(owner->Client()), m_owner(owner) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The widget keeps no picture of its own: each paint asks the owner to draw its current
        // state, so a change shows once update() is called. The false tells PaintWall that this is
        // the screen and not the thumbnail.
        m_owner->PaintWall(p, rect(), false);
    }

private:
    CDlgModeProperty *m_owner;
};

// Sets the default seams and builds the controls, but loads nothing: m_mode stays null until
// OnInitDialog runs. A caller can therefore replace the seams between construction and exec(). The
// kind is settled first, since the later steps choose enabled states and loading by m_kind.
CDlgModeProperty::CDlgModeProperty(int kind, std::wstring groupId, std::wstring modeId, QWidget *parent)
    : CSUIDialog(parent), m_kind(kind), m_groupId(std::move(groupId)), m_modeId(std::move(modeId)),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"mode editor"))
{
    // The automatic "last" modes can only be viewed.
    if (__StrIStrW(m_modeId.c_str(), LAST_ID.c_str()))
        m_kind = kEditorView;
    showMessage = [this](const std::wstring &key) {
        // The key is passed both as the key and as the fallback text, so a finished sentence that
        // matches no key comes out unchanged.
        const std::wstring text = Text(key.c_str(), key.c_str());
        const std::wstring caption = Text(L"IDS_INFORMATION", L"Information");
        CSUIMsgBox(this, text.c_str(), caption.c_str(), 0);
    };
    askModeName = &AskModeName;
    // The dialog's exec result is not looked at, so the caller learns of changes through the list
    // it passed in and through nothing else.
    openAreaDialog = [](QWidget *owner, std::shared_ptr<WALL_RESOURCE> wall, std::list<MODE_CLEAR_AREA> &areas) {
        CDlgWallZone dialog(std::move(wall), areas, owner);
        dialog.exec();
    };
    askClearAreas = [](QWidget *owner) {
        const std::wstring text = Text(L"IDS_CLEARCLOSEWINDOWAREA", L"Clear the close-window areas of this wall?");
        const std::wstring caption = Text(L"IDS_CONFIRM", L"Confirm");
        const std::wstring yes = Text(L"CLEARWALLZERA", L"Clear"), no = Text(L"CONFIGWALLZERA", L"Configure");
        // The buttons carry their own captions, so "yes" here means clear. Every other answer,
        // closing the box included, gives false.
        return CSUIMsgBox(owner, text.c_str(), caption.c_str(), 0x24, yes.c_str(), no.c_str()) == ui::IDYES;
    };
    askLocalApp = [](QWidget *owner, int mode, const std::wstring &path, const std::wstring &command)
        -> std::optional<std::pair<std::wstring, std::wstring>> {
        const std::optional<LocalApp> app = AskLocalApp(owner, mode, {path, command});
        if (!app)
            return std::nullopt;
        // Handed back as a plain pair because the seam's type in the header names no LocalApp.
        return std::make_pair(app->path, app->commandLine);
    };
    confirm = [this](const std::wstring &key) {
        // A question is captioned as one.
        const std::wstring text = Text(key.c_str(), key.c_str()), caption = Text(L"IDS_CONFIRM", L"Confirm");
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
        // The caller's list is exchanged on OK alone; the early return above leaves it as it was
        // after a cancel.
        entries.swap(dlg.Entries());
        return true;
    };
    // Captures nothing and touches just its arguments, as it runs on the request worker and must
    // not reach the dialog's members or widgets from there.
    queryDesktopModes = [](const std::wstring &wallId, DESKTOP_MODE_MAP &modes, std::wstring &current) {
        EnumProcessorDesktopMode(wallId, modes, current);
    };
    // All rectangles in BuildControls are laid out for this size. It also becomes the base from
    // which growth is measured, so changing it means changing those rectangles too.
    resize(960, 640);
    BuildControls();
}

// The worker is stopped here, while every member still exists; the members themselves are
// destroyed after this body has ended.
CDlgModeProperty::~CDlgModeProperty() { m_worker->Stop(); }

// Finds a box by the plexaCtrlId property that BuildControls sets. An unknown id gives null, and
// the callers here use the result without a test, so a box must be built before its id is asked
// for.
QCheckBox *CDlgModeProperty::Check(unsigned id) const
{
    for (QCheckBox *c : m_checks)
        if (c->property("plexaCtrlId").toUInt() == id)
            return c;
    return nullptr;
}

// The same lookup as Check(), over the push buttons. Cancel is found under the bare id 2.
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
    ui::UseDarkLookOn(c);
    auto label = [&](const wchar_t *key, const wchar_t *fallback, QRect at) {
        auto *l = new QLabel(Q(Text(key, fallback)), c);
        l->setGeometry(at);
        return l;
    };
    m_nameLabel = label(L"IDC_STATIC_NAME", L"名称", {12, 12, 50, 22});
    ui::SetCtrlId(m_nameLabel, kNameLabel);
    // A QLabel has no double-click signal, so eventFilter() catches the event for it.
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
    // Nine digits reach at most 999,999,999, which still fits a signed 32-bit number.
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
    ui::ApplySkinTabBarLook(m_tabs);
    m_tabs->setGeometry(12, 44, 900, 28);
    // currentChanged also fires for changes made in code, for example when the first tab is added
    // to an empty bar, and not just when the operator clicks a tab.
    connect(m_tabs, &QTabBar::currentChanged, this, &CDlgModeProperty::OnTabSelected);

    // The id is stored twice on purpose: Check() searches by the property, while the resize code
    // reads the control id. A box that lacks one of them is missed by one of the two.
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
    // Bound to clicked and not toggled, so that a setChecked in code raises no question and opens
    // no dialog.
    connect(areas, &QCheckBox::clicked, this, &CDlgModeProperty::OnCloseAreaClicked);
    QCheckBox *covered = check(kWithCovered, L"IDC_CHECK_SHOW_ALL_WND", L"With covered windows. ", {584, 300, 300, 22});
    check(kCloseMDeviceVideo, L"IDC_CHECK_CLOSE_MDEVICE_VIDEO_WND", L"关闭所有多功能设备视频窗口", {12, 560, 340, 22});
    check(kCloseMDeviceAudio, L"IDC_CHECK_CLOSE_MDEVICE_AUDIO_WND", L"关闭所有多功能设备音频窗口", {360, 560, 340, 22});
    // Bound to toggled, so it also runs when OnInitDialog ticks the box for a stored mode. Ticked,
    // it disables the three window boxes and the areas box; cleared, it gives the areas box back
    // outside view, and the other three to the administrator only. The desktop box is left as it
    // is.
    connect(Check(kReplaceMode), &QCheckBox::toggled, this, [this](bool on) {
        for (unsigned id : {kCloseProSignal, kCloseProApp, kCloseCube})
            Check(id)->setEnabled(!on && m_kind != kEditorView && (IsAdmin() != 0));
        Check(kCloseArea)->setEnabled(!on && m_kind != kEditorView);
    });
    connect(covered, &QCheckBox::toggled, this, [this] { Refresh(); });
    // clicked comes after toggled and only from the operator's own action, so opening a mode that
    // already replaces others does not bring up the chooser.
    connect(Check(kReplaceMode), &QCheckBox::clicked, this, &CDlgModeProperty::OnReplaceModeClicked);

    m_winList = new CSUIListCtrl(c);
    ui::SetCtrlId(m_winList, kWindowList);
    m_winList->setGeometry(12, 134, 560, 200);
    m_winList->InsertColumn(0, Text(L"IDS_NUM", L"No.").c_str(), ui::LVCFMT_LEFT, 40);
    // The type ("Processor signal") and the position ("1920,1080,1920,1080")
    // whole; the polling name takes what is left of the 560.
    m_winList->InsertColumn(1, Text(L"IDS_SIGNAL_NAME", L"Signal").c_str(), ui::LVCFMT_LEFT, 110);
    m_winList->InsertColumn(2, Text(L"IDS_WIN_TYPE", L"Type").c_str(), ui::LVCFMT_LEFT, 130);
    m_winList->InsertColumn(3, Text(L"IDS_WIN_POSITION", L"Position").c_str(), ui::LVCFMT_LEFT, 150);
    // The first four columns take 40 + 110 + 130 + 150 = 430, which leaves 130 here and fills the
    // list exactly at its built width. Changing one of them means changing the 430.
    m_winList->InsertColumn(4, Text(L"IDS_WIN_POLLING_NAME", L"Polling").c_str(), ui::LVCFMT_LEFT, 560 - 430);
    m_switchList = new CSUIListCtrl(c);
    ui::SetCtrlId(m_switchList, kSwitchList);
    m_switchList->setGeometry(584, 360, 364, 190);
    m_switchList->InsertColumn(0, Text(L"IDS_NUM", L"No.").c_str(), ui::LVCFMT_LEFT, 40);
    m_switchList->InsertColumn(1, Text(L"IDS_SIGNAL_NAME", L"Signal").c_str(), ui::LVCFMT_LEFT, 110);
    m_switchList->InsertColumn(2, Text(L"IDS_DEVICE_TYPE", L"Device type").c_str(), ui::LVCFMT_LEFT, 115);
    // 40 + 110 + 115 = 265 is taken, which leaves 99 of the list's 364.
    m_switchList->InsertColumn(3, Text(L"IDS_DEVICE_NAME", L"Device").c_str(), ui::LVCFMT_LEFT, 364 - 265);
    // A double click on a row that is not selected is ignored, because ChooseWindowPolling works
    // on a selected row.
    connect(m_winList, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && (m_winList->GetItemState(index.row(), ui::LVIS_SELECTED) & ui::LVIS_SELECTED))
            ChooseWindowPolling(index.row());
    });
    // The drawing is repainted whenever the selection changes. m_drawing is still null at this
    // point, but the lambda reads the member when it fires, by which time the widget exists. The
    // connection belongs to the present selection model; giving the list a new model would replace
    // that and lose it.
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
    // 40 + 80 + 170 = 290 is taken, which leaves 110 of the list's 400.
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
        // A null slot means that the caller connects the returned button itself, as Save as, OK
        // and Cancel do below.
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
    // The lambda fixes the argument. Connected directly, Save would receive the checked state that
    // clicked carries, which is false for a plain button, and would act as OK.
    connect(saveAs, &QPushButton::clicked, this, [this] { Save(true); });
    QPushButton *ok = button(kOk, L"ID_MODIFY", L"确定", {768, 600, 80, 28}, nullptr);
    connect(ok, &QPushButton::clicked, this, [this] { Save(false); });
    // The id 2 has no name in Control; ResizeRule lists the same bare number so that Cancel keeps
    // to the corner with its neighbours.
    QPushButton *cancel = button(2, L"IDCANCEL", L"取消", {860, 600, 80, 28}, nullptr);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Loads the mode, then fills the dialog from it. The order matters: each later step reads m_mode,
// the wall rights need m_currentWall, and their log line needs the user id taken by
// InitUserRights.
bool CDlgModeProperty::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    // A repeated call must not load the mode again, as that would replace the copy being edited.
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
    // A new mode passes reload and keeps no stored close flags; a viewed or modified one does the
    // reverse and stays with what was stored. The middle argument, quick, is false in both cases.
    SelectWall(m_kind == kEditorAdd, false, m_kind != kEditorAdd);
    // Only the first entry decides: 0xFFFFFFFF there ticks the box, while a list that starts with
    // another value leaves it clear. The empty test has to come first, since begin() of an empty
    // list may not be read.
    Check(kCloseMDeviceVideo)->setChecked(!m_mode->windows.ModeMDeviceVideoClose.empty() &&
                                          *m_mode->windows.ModeMDeviceVideoClose.begin() == 0xFFFFFFFFu);
    Check(kCloseMDeviceAudio)->setChecked(!m_mode->windows.ModeMDeviceAudioClose.empty() &&
                                          *m_mode->windows.ModeMDeviceAudioClose.begin() == 0xFFFFFFFFu);
    // A new mode and a negative order leave the field blank; an order of 0 is shown as "0".
    if (m_mode->order >= 0 && m_kind != kEditorAdd)
        m_order->setText(QString::number(m_mode->order));
    // Comes after InitControlStates, so that the toggled handler has the last word on which close
    // boxes are enabled.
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
    // The map is static and never changed after it is built, so the returned pointer stays valid
    // for as long as the program runs.
    const auto it = rules.find(id);
    return it == rules.end() ? nullptr : &it->second;
}

// With init it records the built rectangles; otherwise it places the controls from that record.
// Each pass starts from the built rectangles and not from the current ones, so rounding does not
// add up over many resizes and shrinking the dialog brings the controls back.
void CDlgModeProperty::__ES__RepositionControls(bool init)
{
    QWidget *client = Client();
    if (init) {
        // The rectangles as built are the template the growth applies to.
        // Before the first show the dialog's own size is its client size (the
        // client widget itself is laid out on the first resize event).
        m_layout.clear();
        m_builtClient = size();
        // Direct children only: the inner widgets of a list, such as its viewport and headers, are
        // placed by the list itself. Hidden controls are found as well, so they sit correctly if
        // shown later.
        for (QWidget *w : client->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            const unsigned id = static_cast<unsigned>(ui::GetCtrlId(w));
            if (ResizeRule(id))
                m_layout.push_back({id, w, w->geometry()});
        }
    } else if (!m_builtClient.isEmpty()) {
        // Below the built size the growth counts as 0: the controls keep their built places and
        // are cut off rather than squeezed together.
        const int dx = std::max(0, client->width() - m_builtClient.width());
        const int dy = std::max(0, client->height() - m_builtClient.height());
        for (const EdgeRule &e : m_layout) {
            const EdgeShares *share = ResizeRule(e.id);
            QWidget *w = e.widget;
            if (!share)
                continue;
            // Example for 100 more width and 60 more height: the window list goes from 560 x 200
            // to 660 x 230 and ends at 364, while the drawing's top moves from 360 to 390. The gap
            // of 26 between them stays, also for odd growth, because both edges take the same
            // halved share.
            const int left = e.built.left() + share->left * dx / 2;
            // Left plus width is used because QRect::right() is one less than that, which would
            // make the control lose a pixel.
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
        // The cast holds because the event type was tested just above; a double-click event is a
        // QMouseEvent.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton) {
            CopyResToClipboard(this, m_mode.get(), mouse->button() == Qt::RightButton);
            // True ends the event here; double clicks with other buttons go on to the base class.
            return true;
        }
    }
    return CSUIDialog::eventFilter(watched, event);
}

void CDlgModeProperty::LoadMode()
{
    // Created before the kinds part ways, so m_mode is never null afterwards, even when the stored
    // mode cannot be found.
    m_mode = std::make_shared<MODE_RESOURCE>();
    if (m_kind == kEditorAdd) {
        m_mode->type = RT_MODE;
        // A new mode has its id from the moment the editor opens, not first when it is saved.
        m_mode->oid = MakeResourceID(RT_MODE);
        std::wstring wall;
        InvokeTVKEvent2(&EVENT_GET_CURRENT_WALL, nullptr, &wall);
        m_mode->wallid = wall;
        // Stays 0 when there is no current wall, as the state is then not asked for, and
        // desktopmode becomes false.
        std::int32_t state = 0;
        if (!wall.empty())
            InvokeTVKEvent2(&EVENT_QUERY_WALL_STATE, &wall, &state);
        m_mode->desktopmode = state != 0;
    } else {
        // View and modify both work on a copy: the store's record stays as it is.
        std::shared_ptr<TVK_RESOURCE> found;
        FindLocalResourceDetailByID(RT_MODE, m_modeId, found);
        // The cast gives null both when nothing was found and when the record is of another type,
        // so both end in the message. The editor then goes on with the default record made above.
        if (const auto *stored = dynamic_cast<const MODE_RESOURCE *>(found.get()))
            *m_mode = *stored;
        else
            showMessage(L"IDS_GETRESOURCEDETAIL_FAILED");
    }
    std::wstring groupName;
    // No group and the root group both show the general word for modes. A group that is not in the
    // cache leaves the field empty.
    if (m_groupId.empty() || m_groupId == kModeRootId)
        groupName = Text(L"RT_MODE", L"Mode");
    else if (auto group = Cached(RT_GROUP, m_groupId))
        groupName = group->name;
    m_groupName->setText(Q(groupName));
}

void CDlgModeProperty::InitControlStates()
{
    // Neither a new mode nor a viewed one can be saved under another name; just modify offers it.
    Button(kSaveAs)->setEnabled(m_kind == kEditorModify);
    // The categories offered for modes, after an empty first entry that
    // carries none.
    m_section->clear();
    m_section->addItem(QString());
    // The name is stored as the entry's data too, while the empty first entry has no data, so the
    // two can be told apart without looking at the text.
    for (const std::wstring &name : g_mapSection[RT_MODE])
        m_section->addItem(Q(name), Q(name));
    m_section->setCurrentIndex(0);
    m_desktop->setEnabled(false);
    const bool admin = IsAdmin() != 0;
    if (m_kind == kEditorView) {
        m_name->setEnabled(false);
        // The covered-windows box stays usable in view, where it still runs Refresh when toggled.
        for (QCheckBox *c : m_checks)
            if (c->property("plexaCtrlId").toUInt() != kWithCovered)
                c->setEnabled(false);
        for (unsigned id :
             {kWinUp, kWinDown, kWinRemove, kSwitchRemove, kRefresh, kOk, kAppAdd, kAppRemove, kChannelFunctions})
            Button(id)->setEnabled(false);
        Button(kAddWall)->hide();
        m_section->setEnabled(false);
        // View is finished here: the administrator rules below would otherwise enable the
        // application buttons again.
        return;
    }
    // A mode's local applications run on every client that applies it: only
    // the administrator adds, edits and removes them.
    Button(kAppAdd)->setEnabled(admin);
    Button(kAppRemove)->setEnabled(admin);
    // The toggled handler of the replace box repeats the administrator test for the first three of
    // these boxes. Both places must agree, or clearing replace mode would hand the boxes to other
    // users.
    if (!admin)
        for (unsigned id : {kCloseProSignal, kCloseProApp, kCloseCube, kCloseDesktop})
            Check(id)->setEnabled(false);
}

void CDlgModeProperty::InitUserRights()
{
    m_userId = GetCurUerID();
    // The strictest option is the start value, so a user who is not in the cache, or whose record
    // is of another type, is allowed no signals.
    m_signalOption = 2;
    if (m_userId == kAdmin) {
        m_signalOption = 0;
    } else if (auto user = Cached(RT_USER, m_userId)) {
        if (const auto *u = dynamic_cast<const BASE_USER_RESOURCE *>(user.get()))
            m_signalOption = u->signaloption;
    }
    m_allowedSignals.clear();
    // The list stays empty for the administrator as well as for an option other than 0 and 1. An
    // empty list alone therefore does not tell whether everything or nothing is allowed; the user
    // id and the option have to be read with it.
    if (m_userId == kAdmin || (m_signalOption != 0 && m_signalOption != 1))
        return;
    // Signals that could not be read allow no window (none is known to be
    // the user's), and the editor says why once it is up.
    std::list<std::shared_ptr<TVK_RESOURCE>> cachedSignals;
    // Only the low 32 bits of the result decide whether the read failed; the whole value goes into
    // the message.
    if (const std::uint64_t read = EnumLocalResourceByType(RT_SIGNAL, cachedSignals); (read & 0xFFFFFFFFu) != 0) {
        // Queued, so the modal message waits for the event loop instead of holding up OnInitDialog
        // halfway. With the dialog as context, the call is dropped if the dialog is destroyed
        // first.
        QMetaObject::invokeMethod(
            this,
            [this, read] {
                if (showMessage)
                    showMessage(ReadFailureText(
                        Text(L"IDS_STR_UNREAD_SIGNAL", L"The signals could not be read from the master: %s"), read));
            },
            Qt::QueuedConnection);
        return;
    }
    if (m_signalOption == 0) {
        for (const auto &s : cachedSignals)
            m_allowedSignals.push_back(s->oid);
    }
    // Option 1 takes the cachedSignals of the user's rights on the signal groups.
    if (m_signalOption == 1) {
        for (const auto &s : cachedSignals) {
            std::shared_ptr<USER_RIGHT> right;
            std::uint64_t unread = 0;
            const LocalLookup got = LookUpLocalUserRightByID(m_userId, RT_SIGNAL, s->oid, right, &unread);
            // One unread right ends the whole pass: with two signals already granted and the third
            // unread, the list ends up empty and one message is shown.
            if (got == LocalLookup::kNotRead) {
                // A right not read is no "no right": nothing is allowed on
                // a guess, and the editor says why.
                m_allowedSignals.clear();
                if (LogHelper *log = LogHelper::GetInstance())
                    log->Warn(L"CDlgModeProperty::InitUserRights", __LINE__,
                              L"the right of {} on {} could not be read: {:x}", m_userId, s->oid, unread);
                QMetaObject::invokeMethod(
                    this,
                    [this, unread] {
                        if (showMessage)
                            showMessage(ReadFailureText(Text(L"IDS_STR_UNREAD_SIGNALRIGHT",
                                                             L"Your rights on the signals could not be read from the "
                                                             L"master: %s"),
                                                        unread));
                    },
                    Qt::QueuedConnection);
                return;
            }
            // That a right record exists is enough; what it grants is not examined here.
            if (got == LocalLookup::kFound && right)
                m_allowedSignals.push_back(s->oid);
        }
    }
}

void CDlgModeProperty::RebuildWallRights()
{
    // Both lists are emptied before the early return, so that the rights of the wall shown before
    // never apply to the next one, nor to no wall at all.
    m_allowedUnits.clear();
    m_allowedAreas.clear();
    if (m_currentWall.empty())
        return;
    // Rights not read allow no unit (none is known to be the user's), and
    // the editor says why once it is up.
    std::uint64_t unread = 0;
    if (GetWallOperableDeviceIDAndArea(m_currentWall, m_allowedUnits, m_allowedAreas, &unread)) {
        // A successful read forgets the earlier failure, so a new failure on the same wall is
        // reported again.
        m_wallRightsUnreadSaid.clear();
        return;
    }
    // Said once for the wall, not again as its tab is filled.
    if (m_wallRightsUnreadSaid == m_currentWall)
        return;
    // Only the last failing wall is remembered. If A fails twice in a row it is reported once; if
    // A, B and then A fail, each of the three is reported.
    m_wallRightsUnreadSaid = m_currentWall;
    if (LogHelper *log = LogHelper::GetInstance())
        log->Warn(L"CDlgModeProperty::RebuildWallRights", __LINE__, L"the rights of {} on {} could not be read: {:x}",
                  m_userId, m_currentWall, unread);
    QMetaObject::invokeMethod(
        this,
        [this, unread] {
            // Tested when the call is delivered and not when it is queued, as the seam can be
            // changed or emptied in between.
            if (showMessage)
                showMessage(ReadFailureText(
                    Text(L"IDS_STR_UNREAD_WALLRIGHT", L"Your rights on the wall could not be read from the master: %s"),
                    unread));
        },
        Qt::QueuedConnection);
}

void RunModeEditor(int kind, const std::wstring &groupId, const std::wstring &modeId, QWidget *parent)
{
    // The dialog lives on the stack and exec() blocks until it closes, so its destructor stops the
    // worker before this returns. The result is dropped: a caller is not told whether the mode was
    // saved.
    CDlgModeProperty dialog(kind, groupId, modeId, parent);
    dialog.exec();
}

} // namespace modeplugin
