// The run-information window (see RunInfoMgrDlg.h).
#include "dialog/RunInfoMgrDlg.h"
#include "dialog/RunInfoPlugin.h"
#include "lists/DlgDevList.h"
#include "lists/DlgWndList.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/EventManager.h>
#include <QCL_PlexaExplorerHelper/ExplorerEvents.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaExplorerHelper/Rights.h>
#include <QCL_PlexaExplorerHelper/WindowAgents.h>
#include <QCL_PlexaExplorerHelper/XmlUI.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/Format.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/TabCtrlStyle.h>
#include <QCL_SoftwareUI/Types.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <QGuiApplication>
#include <QLabel>

namespace ommgr {

namespace {

// The tabs' columns are laid out for pages 640 wide (their default width).
constexpr int kClientWidth = 646, kClientHeight = 460, kButtonStrip = 40;
constexpr unsigned kRequestTimeoutMs = 3000;
// The window agents' enumeration of every window they know.
constexpr unsigned kAgentWindowsKind = 2;

bool Succeeded(std::uint64_t code) { return (code & 0xFFFFFFFFu) == 0; }

QString Q(const std::wstring &text) { return QString::fromStdWString(text); }

std::set<std::int32_t> EveryUnit(const std::wstring &wallId)
{
    std::set<std::int32_t> units;
    std::shared_ptr<TVK_RESOURCE> found;
    FindLocalResourceByID(RT_WALL, wallId, found);
    const auto wall = std::dynamic_pointer_cast<BASE_WALL_RESOURCE>(found);
    if (!wall || wall->row == 0)
        return units;
    for (std::uint32_t row = 0; row < wall->row && row <= 0x7FFFFF; ++row)
        for (std::uint32_t column = 0; column < wall->column && column <= 0xFF; ++column)
            units.insert(static_cast<std::int32_t>(row * 256 + column));
    return units;
}

} // namespace

std::wstring AskCurrentWall(const std::wstring &previous)
{
    std::wstring wall = previous;
    InvokeTVKEvent2(&EVENT_GET_CURRENT_WALL, nullptr, &wall);
    return wall;
}

std::int32_t AskWallState(const std::wstring &wallId)
{
    std::wstring in = wallId;
    std::int32_t state = 0;
    InvokeTVKEvent2(&EVENT_QUERY_WALL_STATE, &in, &state);
    return state;
}

std::set<std::int32_t> OperableUnits(const std::wstring &wallId, bool administrator, const std::wstring &userName,
                                     std::uint64_t *unread)
{
    if (unread)
        *unread = 0;
    if (administrator)
        return EveryUnit(wallId);
    std::shared_ptr<TVK_RESOURCE> found;
    FindLocalResourceByName(RT_USER, userName, found);
    const auto user = std::dynamic_pointer_cast<BASE_USER_RESOURCE>(found);
    if (!user)
        return {};
    if (user->walloption == 0)
        return EveryUnit(wallId);
    std::set<std::int32_t> units;
    if (user->walloption == 1) {
        std::list<unsigned long> list;
        std::list<QRect> areas; // not needed here
        std::uint64_t failure = 0;
        if (!GetUnitListByUserPriorityEx(user->oid, wallId, list, areas, &failure)) {
            if (unread)
                *unread = failure;
            return {};
        }
        for (unsigned long u : list)
            units.insert(static_cast<std::int32_t>(u));
    }
    return units;
}

CRunInfoMgrDlg::CRunInfoMgrDlg(CRunInfoState &state, QWidget *parent)
    : CSUIDialog(parent), m_state(state),
      m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"run information"))
{
    EnsureTexts();
    ui::SetCtrlId(this, kRunInfoDialogId);
    setObjectName(QStringLiteral("RunInfoMgrDlg"));
    setModal(true);
    QWidget *client = Client();
    m_tabs = new CSUITabCtrlComplex(client);
    m_tabs->setObjectName(QString::number(kRunInfoTabId));
    m_tabs->Create(client, ui::WS_CHILD | ui::WS_VISIBLE, QRect(0, 0, kClientWidth, kClientHeight - kButtonStrip),
                   kRunInfoTabId);
    auto texts = [](const wchar_t *key, const wchar_t *fallback) { return Text(key, fallback); };
    m_devList = new CDlgDevList(texts, m_tabs);
    ui::SetCtrlId(m_devList, kDevListPageId);
    m_devList->setObjectName(QString::number(kDevListPageId));
    m_wndList = new CDlgWndList(texts, m_tabs);
    ui::SetCtrlId(m_wndList, kWndListPageId);
    m_wndList->setObjectName(QString::number(kWndListPageId));
    m_close = new CSUIButton(client);
    const std::wstring closeText = Text(L"IDC_BUTTON_CLOSEWINDOW", L"Close windows");
    m_close->CreateBtn(QRect(kClientWidth - 130, kClientHeight - kButtonStrip + 6, 110, 28), client,
                       kCloseWindowsButtonId, closeText.c_str(), ui::BS_PUSHBUTTON);
    m_close->setObjectName(QString::number(kCloseWindowsButtonId));
    connect(m_close, &QPushButton::clicked, this, [this] { OnCloseSelectedWindows(); });
    // The tab lists one wall's windows: the line says which, beside the button.
    m_wallLine = new QLabel(client);
    m_wallLine->setObjectName(QStringLiteral("RunInfoWallLine"));
    m_wallLine->setGeometry(20, kClientHeight - kButtonStrip + 6, kClientWidth - 170, 28);

    closeTipEnabled = [] { return GetCloseWindowTipFromOptConfigFile(); };
    askCloseConfirmation = [this] {
        const std::wstring text = Text(L"IDS_STR_CLOSEWND", L"Close the selected windows?");
        const std::wstring caption = Text(L"IDS_CONFIRM", L"Confirm");
        return CSUIMsgBox(this, text.c_str(), caption.c_str(), 0x21) != ui::IDCANCEL; // OK/Cancel, question
    };
    tell = [this](const std::wstring &text) {
        CSUIMsgBox(this, text.c_str(), Text(L"IDS_STR_INFORMATION", L"Information").c_str(), ui::MB_OK);
    };
    showWndFailure = [](std::uint64_t code, const std::list<WND_ERROR_INFO> &list) {
        ShowErrorWallSUIWnd(code, &list, nullptr, false, &ResultWindowLanguage());
    };
    // The template's size: the client area and the caption above it.
    resize(kClientWidth, kClientHeight + GetCaptionSize().height());
}

CRunInfoMgrDlg::~CRunInfoMgrDlg()
{
    if (m_tabs)
        m_tabs->SetNotifyManager(nullptr);
    m_worker->Stop();
    for (; m_cursors > 0; --m_cursors)
        QGuiApplication::restoreOverrideCursor();
}

bool CRunInfoMgrDlg::Busy() const { return m_worker->Busy() || (m_devList && m_devList->Busy()); }

bool CRunInfoMgrDlg::OnInitDialog()
{
    const bool result = CSUIDialog::OnInitDialog();
    setWindowTitle(Q(Text(L"IDD_DIALOG_RUNINFOMGR", L"Run information")));
    m_tabs->style_DULUI_client.Install(m_tabs);
    m_tabs->AddTab(m_wndList, Text(L"IDC_STATIC_WINDOW", L"Windows").c_str(), -1, false, false);
    m_tabs->AddTab(m_devList, Text(L"IDC_STATIC_DEVICE", L"Devices").c_str(), -1, true, true);
    if (const QFont *font = ui::GlobalManager::GetFont(101410)) {
        m_tabs->SetFontNormalRef(font);
        m_tabs->SetFontSelectRef(font);
    }
    m_tabs->SetNotifyManager(this);
    if (CSUITabCtrl::HTAB first = m_tabs->GetTabHandleByIndex(0))
        m_tabs->SelectTab(first);
    m_tabs->Update(true);
    m_close->setVisible(true);
    __ES__RepositionControls(true);

    m_state.currentWall = AskCurrentWall(m_state.currentWall);
    ShowWallLine();
    if (!m_state.currentWall.empty()) {
        LoadWallUnitSize(m_state.currentWall);
        RefreshLists(); // what the cache holds until the master's answer
        RefreshWallWindows(m_state.currentWall, true);
    }
    m_devList->RefreshDeviceList();
    LOGIN_INFO login;
    GetLoginInfo(&login);
    std::shared_ptr<TVK_RESOURCE> user;
    if (FindLocalResourceByName(RT_USER, login.userName, user) && user)
        m_state.loginUserId = user->oid;
    return result;
}

void CRunInfoMgrDlg::ShowWallLine()
{
    std::shared_ptr<TVK_RESOURCE> wall;
    if (!m_state.currentWall.empty())
        FindLocalResourceByID(RT_WALL, m_state.currentWall, wall);
    const std::wstring text =
        wall ? ui::FormatLangText(Text(L"IDS_RUNINFO_WINDOWS_OF_WALL",
                                       L"The windows of the wall \"%s\", the wall view's current wall."),
                                  {wall->name})
             : Text(L"IDS_RUNINFO_NO_CURRENT_WALL", L"No wall is open in the wall view: no windows are listed.");
    m_wallLine->setText(Q(text));
    m_wallLine->setToolTip(Q(text));
}

void CRunInfoMgrDlg::__ES__RepositionControls(bool init)
{
    CSUIDialog::__ES__RepositionControls(init);
    if (!m_tabs || !m_close)
        return;
    const QRect client = Client()->rect();
    m_tabs->setGeometry(0, 0, client.width(), std::max(0, client.height() - kButtonStrip));
    m_close->move(client.width() - m_close->width() - 20, client.height() - kButtonStrip + 6);
    if (m_wallLine)
        m_wallLine->setGeometry(20, client.height() - kButtonStrip + 6,
                                std::max(0, client.width() - m_close->width() - 60), 28);
}

void CRunInfoMgrDlg::OnTabSelected(CSUITabCtrl *ctrl, CSUITabCtrl::HTAB tab)
{
    if (ctrl == m_tabs && m_close)
        m_close->setVisible(m_tabs->GetTabWindow(tab) == m_wndList);
    if (ctrl == m_tabs && m_wallLine)
        m_wallLine->setVisible(m_tabs->GetTabWindow(tab) == m_wndList);
}

void CRunInfoMgrDlg::LoadWallUnitSize(const std::wstring &wallId)
{
    std::shared_ptr<TVK_RESOURCE> found;
    FindLocalResourceByID(RT_WALL, wallId, found);
    if (const auto wall = std::dynamic_pointer_cast<BASE_WALL_RESOURCE>(found)) {
        m_state.unitWidth = wall->unitwidth;
        m_state.unitHeight = wall->unitheight;
    }
}

void CRunInfoMgrDlg::RefreshLists()
{
    if (m_state.currentWall.empty()) {
        m_wndList->Fill({});
        return;
    }
    m_wndList->Fill(m_state.cache.Build(m_state.currentWall));
}

void CRunInfoMgrDlg::RefreshWallWindows(const std::wstring &wallId, bool units)
{
    if (wallId.empty())
        return;
    const std::int32_t desktop = AskWallState(wallId) != 0 ? 1 : 0;
    const bool administrator = IsAdmin() != 0;
    LOGIN_INFO login;
    GetLoginInfo(&login);
    struct Answer {
        std::uint64_t code = 0;
        std::list<TVK_WINDOW> windows;
        std::optional<std::set<std::int32_t>> operable;
        std::uint64_t operableUnread = 0;
    };
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ++m_cursors;
    const bool posted = m_worker->Post<std::shared_ptr<Answer>>(
        [wallId, desktop, units, administrator, name = login.userName] {
            auto a = std::make_shared<Answer>();
            if (units)
                a->operable = OperableUnits(wallId, administrator, name, &a->operableUnread);
            a->code = QuickEnumWallWndSTL(wallId, a->windows, desktop, kRequestTimeoutMs);
            return a;
        },
        [this, wallId](std::shared_ptr<Answer> a) {
            RestoreCursor();
            if (a->operable && wallId == m_state.currentWall) {
                m_state.operable = *a->operable;
                m_state.operableUnread = a->operableUnread;
                if (a->operableUnread != 0)
                    LogHelper::GetInstance()->Warn(L"CRunInfoMgrDlg::RefreshWallWindows", __LINE__,
                                                   L"the operator's units of {} could not be read: {:x}", wallId,
                                                   a->operableUnread);
            }
            // A failure keeps what the cache held; nothing is reported.
            if (Succeeded(a->code))
                m_state.cache.Refresh(wallId, a->windows);
            if (isVisible())
                RefreshLists();
            emit WallWindowsRead();
        });
    if (!posted)
        RestoreCursor();
}

void CRunInfoMgrDlg::RestoreCursor()
{
    if (m_cursors > 0) {
        --m_cursors;
        QGuiApplication::restoreOverrideCursor();
    }
}

bool CRunInfoMgrDlg::event(QEvent *e)
{
    if (e->type() == ui::WindowMessageEvent::EventType())
        if (auto *message = dynamic_cast<CRunInfoMessage *>(e)) {
            OnMessage(*message);
            return true;
        }
    return CSUIDialog::event(e);
}

void CRunInfoMgrDlg::OnMessage(CRunInfoMessage &m)
{
    std::wstring &current = m_state.currentWall;
    const bool visible = isVisible();
    auto onCurrent = [&current](const std::wstring &wallId) { return !current.empty() && wallId == current; };
    switch (m.message) {
    case WM_RUNINFO_WALL_CHANGED:
        if (m.wallId.empty())
            return;
        current = m.wallId;
        LoadWallUnitSize(current);
        RefreshWallWindows(current, true);
        return;
    case WM_RUNINFO_WALL_STATE:
        if (!current.empty())
            RefreshWallWindows(current, false);
        return;
    case WM_RUNINFO_RES_DELETED:
        if (!m.resource)
            return;
        if (m.resource->type == RT_MODE) {
            if (const auto mode = std::dynamic_pointer_cast<BASE_MODE_RESOURCE>(m.resource); mode && !mode->wallid.empty())
                m_state.cache.ModeDeleted(mode->wallid, mode->oid);
        } else if (m.resource->type == RT_WALL) {
            m_state.cache.WallDeleted(m.resource->oid);
        }
        if (visible && !current.empty())
            RefreshLists();
        return;
    default: break;
    }
    if (current.empty())
        current = AskCurrentWall(current);
    switch (m.message) {
    case WM_RUNINFO_WND_OPENED: {
        std::vector<std::shared_ptr<TVK_WINDOW>> rows;
        for (const auto &r : m.records) {
            const auto *open = dynamic_cast<const MSG_OPEN_WND *>(r.get());
            if (!open || !open->window)
                continue;
            // A window of the other desktop state than the wall view shows
            // is not kept (a row it may get goes with the next rebuild).
            const std::uint32_t desktop = AskWallState(open->oid) != 0 ? 1 : 0;
            const std::uint32_t mode = open->window->WallDesktopmode;
            if (mode == desktop || mode == 2)
                m_state.cache.Opened(open->oid, open->window);
            if (onCurrent(open->oid))
                rows.push_back(open->window);
        }
        if (visible)
            m_wndList->AddRows(rows);
        return;
    }
    case WM_RUNINFO_WND_CLOSED: {
        std::vector<std::uint32_t> rows;
        for (const auto &r : m.records)
            if (const auto *closed = dynamic_cast<const MSG_CLOSE_WND *>(r.get())) {
                m_state.cache.Closed(closed->oid, closed->handle);
                if (onCurrent(closed->oid))
                    rows.push_back(closed->handle);
            }
        if (visible)
            m_wndList->DeleteRows(rows);
        return;
    }
    case WM_RUNINFO_WND_REPLACED: {
        std::vector<std::shared_ptr<TVK_WINDOW>> rows;
        for (const auto &r : m.records)
            if (const auto *replaced = dynamic_cast<const MSG_REPLACED_WND *>(r.get()); replaced && replaced->window) {
                m_state.cache.Replaced(replaced->oid, replaced->window);
                if (onCurrent(replaced->oid))
                    rows.push_back(replaced->window);
            }
        if (visible)
            m_wndList->UpdateRows(rows);
        return;
    }
    case WM_RUNINFO_WALL_CLEARED:
        for (const auto &r : m.records)
            if (const auto *cleared = dynamic_cast<const MSG_CLEAR_WND *>(r.get()))
                m_state.cache.Cleared(cleared->oid, cleared->types);
        if (visible && !current.empty())
            RefreshLists();
        return;
    default: return;
    }
}

const CloseTexts &CRunInfoMgrDlg::Texts()
{
    if (!m_state.closeTextsRead) {
        m_state.closeTexts = {Text(L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON"),
                              Text(L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON_POS"),
                              Text(L"IDS_ERROR_SOMEWNDNOTCLOSED_REASON_PRIORITY"),
                              Text(L"IDS_ERROR_LOCKEDWNDCANNOTBECLOSE"),
                              Text(L"IDS_ERROR_CLOSEDWNDNOLONGERONWALL")};
        m_state.closeTextsRead = true;
    }
    return m_state.closeTexts;
}

void CRunInfoMgrDlg::OnCloseSelectedWindows()
{
    if (m_state.currentWall.empty())
        m_state.currentWall = AskCurrentWall(m_state.currentWall);
    const std::wstring wall = m_state.currentWall;
    if (wall.empty())
        return;
    const std::set<std::uint32_t> selected = m_wndList->SelectedHandles();
    if (selected.empty())
        return;
    // His units could not be read: no window is his on a guess. He is told
    // why, and they are read again for his next try.
    if (const std::uint64_t unread = m_state.operableUnread; unread != 0 && IsAdmin() == 0) {
        LogHelper::GetInstance()->Warn(L"CRunInfoMgrDlg::OnCloseSelectedWindows", __LINE__,
                                       L"the operator's units of {} could not be read ({:x}): nothing closed", wall,
                                       unread);
        if (tell)
            tell(ReadFailureText(
                Text(L"IDS_RUNINFO_UNREAD_RIGHTS", L"Your rights on the wall could not be read from the master: %s"),
                unread));
        RefreshWallWindows(wall, true);
        return;
    }
    if (closeTipEnabled && closeTipEnabled() && askCloseConfirmation && !askCloseConfirmation())
        return;
    std::list<std::shared_ptr<TVK_WINDOW>> known;
    if (!Succeeded(EnumWallWndFromHelper(wall, known, kAgentWindowsKind)))
        return;
    // The worker decides on copies: the agents' records stay the GUI thread's.
    std::list<std::shared_ptr<TVK_WINDOW>> windows;
    for (const auto &w : known)
        if (w)
            windows.push_back(std::make_shared<TVK_WINDOW>(*w));
    const bool administrator = IsAdmin() != 0;
    const std::int32_t desktop = AskWallState(wall) != 0 ? 1 : 0;
    struct Outcome {
        CloseDecision decision;
        bool sent = false;
        std::uint64_t code = 0;
        std::list<WND_ERROR_INFO> errors;
    };
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ++m_cursors;
    const bool posted = m_worker->Post<std::shared_ptr<Outcome>>(
        [wall, selected, windows, administrator, desktop, user = m_state.loginUserId, uw = m_state.unitWidth,
         uh = m_state.unitHeight, operable = m_state.operable] {
            auto o = std::make_shared<Outcome>();
            o->decision = DecideClosing(
                selected, windows, administrator,
                [&](const TVK_WINDOW &w) { return IsWndInOperableUnits(w.rect, uw, uh, operable); },
                [&user](const std::shared_ptr<TVK_WINDOW> &w) { return CheckUserOperWndEnableEx(user, w); });
            if (!o->decision.close.empty()) {
                std::map<std::uint32_t, std::uint64_t> results; // the result window shows them
                std::wstring errorKey;
                const std::wstring noSubType;
                o->sent = true;
                o->code = CloseMultiWndSTL(wall, o->decision.close, desktop, results, errorKey, kRequestTimeoutMs,
                                           false, &noSubType);
                if (!Succeeded(o->code))
                    GetWndErrorInfoSTL(errorKey, o->errors, kRequestTimeoutMs, nullptr);
            }
            return o;
        },
        [this, wall](std::shared_ptr<Outcome> o) {
            RestoreCursor();
            // The rows go when the closing is pushed back.
            if (o->sent && !Succeeded(o->code) && showWndFailure)
                showWndFailure(o->code, o->errors);
            const std::wstring text = UnclosedWindowsText(o->decision, Texts());
            if (!text.empty() && tell)
                tell(text);
            // Rows of windows the wall no longer holds: the list as it is now.
            if (o->decision.gone)
                RefreshWallWindows(wall, true);
            emit ClosingDone();
        });
    if (!posted)
        RestoreCursor();
}

} // namespace ommgr
