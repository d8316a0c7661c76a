// The account manager.
#include "UserMgrDlg.h"

#include "module/LevelNames.h"
#include "module/UserMgrModule.h"
#include "pages/LoginInfoListDlg.h"
#include "pages/UserPriorityPage.h"
#include "pages/UserPropertyDlg.h"
#include "rights_trees/ResourceRightTree.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PluginKit/LangFiles.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/ResultTexts.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PluginKit/ResourceNotifier.h>
#include <QCL_SoftwareUI/ErrorDlg.h>
#include <QCL_SoftwareUI/GlobalManager.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIScrollBar.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/TabCtrlStyle.h>
#include <QSV_CommonHelper/EnumTables.h>

#include <QApplication>
#include <QCloseEvent>
#include <QStyle>
#include <QWheelEvent>

#include <cwctype>

namespace usermgr {

namespace {

// Milliseconds allowed to each request this file bounds itself. The destructor's wait for the
// worker is derived from it (3000 + 1000), so raising it also lengthens the longest close.
constexpr unsigned kTimeoutMs = 3000;
constexpr int kMarginLeft = 21, kMarginTop = 21, kMarginRight = 21, kMarginBottom = 22;
// The controls inside the column are 161 wide, which leaves the box's border of one pixel free on
// each side. A step of 100 with buttons 94 wide gives a gap of 6.
constexpr int kColumnWidth = 163, kCaptionHeight = 35, kActionHeight = 30, kBottomButtonWidth = 94,
              kBottomButtonHeight = 30, kBottomButtonStep = 100;
constexpr wchar_t kRadioImage[] = L"Skin/common/Button/radiobutton_2.png";
constexpr int kAccountFont = 101210, kTabFont = 101211;
// Kept at namespace scope because showResult passes its address on, so the string has to outlive
// the dialog that uses it.
const std::wstring kLanguage = L"CHS";

// The status half of a request's result.
bool ResultFailed(std::uint64_t result) { return (result & 0xFFFFFFFFu) != 0; }


// `group` marks the first button of a radio group and is true for the logged-in account alone.
// That button sits in the client area and the others in m_otherBox, so SelectAccount clears the
// check marks on the opposite side by hand.
CSUIButton *AccountButton(QWidget *parent, int id, bool group)
{
    auto *b = new CSUIButton(parent);
    b->CreateRadioButton(QRect(0, 0, kColumnWidth - 2, kLineHeight), parent, id, L"", ui::BS_AUTORADIOBUTTON, group);
    b->SetRadioBtnStyle(0, kRadioImage, 6, kAccountFont, false);
    b->SetTextStateClr(ui::ControlStateType(0), L"clr_gray_4");
    // The column keeps its width: a long level name ("Administrator",
    // "Senior operator") is drawn smaller rather than cut.
    b->SetShrinkTextToFit(true);
    b->setObjectName(QString::number(id));
    return b;
}

// The rectangle is empty because LayoutControls places the button later; the control id doubles as
// the object name.
CSUIButton *PushButton(QWidget *parent, int id, const std::wstring &text)
{
    auto *b = new CSUIButton(parent);
    b->CreatePushButton(QRect(), parent, id, text.c_str(), 0);
    b->setObjectName(QString::number(id));
    return b;
}

} // namespace

// ---- The other accounts' box ----------------------------------------------------------------

bool CWndOtherUser::event(QEvent *event)
{
    // The account buttons are children of this box, so their click messages arrive here. They are
    // passed on to the dialog's client area, where the event filter picks them up, and the result
    // is copied back for the sender. Under any other kind of window the box handles the message
    // itself.
    if (event->type() == ui::WindowMessageEvent::EventType())
        if (auto *dialog = qobject_cast<CUserMgrDlg *>(window())) {
            auto *m = static_cast<ui::WindowMessageEvent *>(event);
            m->result = ui::SendMessage(dialog->Client(), m->message, m->wParam, m->lParam);
            return true;
        }
    return CSUIBox::event(event);
}

// ---- Construction ---------------------------------------------------------------------------

struct CUserMgrDlg::ApplyResult {
    std::uint64_t status = 0; // the account request's, else the first failed rights request's
    // Taken from the low 32 bits of the status only, so a status of 0x500000000 is a success
    // although it is not zero. The callbacks test this flag, not the status.
    bool failed = false;
    // Filled only when the account request failed and also returned a text from which the errors
    // can be read; it stays empty when only a rights request failed.
    std::list<RESOURCE_ERROR_INFO> errors;
};

// Creates the fixed controls with empty rectangles and loads nothing. The pages, the notifier and
// the first requests wait for OnInitDialog, and the geometry comes from LayoutControls.
CUserMgrDlg::CUserMgrDlg(QWidget *parent)
    : CSUIDialog(parent), m_worker(std::make_unique<pluginkit::RequestWorker>(this, L"account manager")),
      m_resources(std::make_unique<pluginkit::CVPluginResourceMgr>(std::make_unique<pluginkit::CUserFactory>()))
{
    ui::SetCtrlId(this, IDD_DIALOG_USER);
    setObjectName(QString::number(IDD_DIALOG_USER));
    // Questions and results go through these two function members, so the rest of the class never
    // calls the message windows directly and a caller can replace them. The return value of ask is
    // the button chosen, which OnDeleteUser compares with IDYES.
    ask = [this](const std::wstring &text, const std::wstring &caption, unsigned type) {
        return CSUIMsgBox(this, text.c_str(), caption.c_str(), type);
    };
    showResult = [](std::uint64_t status, const std::list<RESOURCE_ERROR_INFO> &errors) {
        ShowErrorResSUIWnd(status, &errors, nullptr, false, &kLanguage);
    };
    QWidget *c = Client();
    // Client() is a widget of its own, so messages sent to it do not pass through
    // CUserMgrDlg::event. Without this filter no button click would reach OnCommand.
    c->installEventFilter(this);
    m_columnBox = new CSUIBox(c);
    m_columnBox->CreateBox(QRect(), c, IDC_COLUMN_BOX, L"", ui::WS_CHILD | ui::WS_VISIBLE);
    m_columnBox->SetColorBorder(L"clr_line_1", 0);
    m_columnBox->SetSizeBorder(1, 0);
    m_columnBox->SetBkColor(L"clr_lbl_bk_noraml", 0);
    m_columnBox->SetIsDrawBkColor(true);
    m_columnBox->setObjectName(QString::number(IDC_COLUMN_BOX));
    m_curCaption = new CSUIStatic(c);
    m_curCaption->CreateStatic(QRect(), c, IDC_CUR_CAPTION, TextOr(L"ID_STATIC_CURACCOUNT", L"").c_str(), ui::WS_CHILD | ui::WS_VISIBLE);
    m_curCaption->SetColorTexts(L"clr_gray_4", 0);
    m_current = AccountButton(c, IDC_CURRENT, true);
    m_otherCaption = new CSUIStatic(c);
    m_otherCaption->CreateStatic(QRect(), c, IDC_OTHER_CAPTION, TextOr(L"ID_STATIC_OTHERACCOUT", L"").c_str(), ui::WS_CHILD | ui::WS_VISIBLE);
    m_otherCaption->SetColorTexts(L"clr_gray_4", 0);
    m_otherBox = new CWndOtherUser(c);
    m_otherBox->CreateBox(QRect(), c, IDC_OTHER_BOX, L"", ui::WS_CHILD | ui::WS_VISIBLE);
    m_otherBox->SetColorBorder(L"clr_line_1", 0);
    m_otherBox->SetSizeBorder(1, 0);
    m_otherBox->SetBkColor(L"clr_lbl_bk_noraml", 0);
    m_otherBox->SetIsDrawBkColor(true);
    m_otherBox->setObjectName(QString::number(IDC_OTHER_BOX));
    m_scroll = new CSUIScrollBar(c);
    m_scroll->CreateFromRect(CSUIScrollBar::SBS_VERT, c, QRect(), IDC_SCROLL);
    m_scroll->setObjectName(QString::number(IDC_SCROLL));
    m_scroll->hide();
    m_tabs = new CSUITabCtrlComplex(c);
    m_tabs->Create(c, 0, QRect(), IDC_TABS);
    m_tabs->setObjectName(QString::number(IDC_TABS));
    m_tabs->style_DULUI_client.Install(m_tabs);
    if (const QFont *f = ui::GlobalManager::GetFont(kTabFont)) {
        m_tabs->SetFontNormalRef(f);
        m_tabs->SetFontSelectRef(f);
    }
    m_tabs->SetNotifyManager(this);
    m_add = PushButton(c, IDC_ADD, L"");
    m_add->SetZARNImage(L"Skin/res/Png/user_add.png", 0, 4, 0);
    m_delete = PushButton(c, IDC_DELETE, L"");
    m_delete->SetZARNImage(L"Skin/res/Png/user_del.png", 0, 4, 0);
    m_modify = PushButton(c, IDC_MODIFY, L"");
    m_modify->SetZARNImage(L"Skin/res/Png/user_rev.png", 0, 4, 0);
    m_apply = PushButton(c, IDC_APPLY, TextOr(L"ID_APPLY_NOW", L"Apply"));
    m_ok = PushButton(c, IDC_OK, TextOr(L"ID_BTN_OK", L"OK"));
    m_cancel = PushButton(c, IDC_CANCEL, TextOr(L"ID_BTN_CANCEL", L"Cancel"));
    resize(900, 640);
}

// The worker has to be stopped in the body, before the members go: a job posted by LoadSelected
// holds a plain pointer to the object in m_resources. The first two steps repeat those of done(),
// for a dialog destroyed without having been closed.
CUserMgrDlg::~CUserMgrDlg()
{
    CUserMgrModule::GetInstance().SetOpenDialog(nullptr);
    m_resources->DestroyNotifier();
    // Pending requests are dropped; a running one is left its bound.
    m_worker->Stop(std::chrono::milliseconds(kTimeoutMs + 1000));
    // The callback of a dropped request does not run, so its EndBusy is missing. The loop makes up
    // for it; otherwise the wait cursor would stay on the whole application.
    while (m_busy > 0)
        EndBusy();
}

// Finds a control by its id, null when there is none. The ids of the other accounts are given out
// afresh by each RebuildAccountList, so neither such an id nor the pointer may be kept across a
// rebuild.
CSUIButton *CUserMgrDlg::Button(int id) const
{
    switch (id) {
    case IDC_ADD: return m_add;
    case IDC_DELETE: return m_delete;
    case IDC_MODIFY: return m_modify;
    case IDC_APPLY: return m_apply;
    case IDC_OK: return m_ok;
    case IDC_CANCEL: return m_cancel;
    case IDC_CURRENT: return m_current;
    default: break;
    }
    for (const Entry &e : m_others)
        if (ui::GetCtrlId(e.button) == id)
            return e.button;
    return nullptr;
}

// Two lines on one button: the name above, the level's name below.
std::wstring CUserMgrDlg::AccountButtonText(const USER_RESOURCE &account)
{
    return account.name + L"\r\n" + LevelName(static_cast<std::int32_t>(account.priority));
}

bool CUserMgrDlg::IsAdministrator() const { return IsAdmin() != 0; }

// Decides only whether the other accounts are listed; adding and deleting still ask for
// IsAdministrator. Until the accounts are loaded m_loggedIn is null, so a holder of the permission
// gets false at that stage.
bool CUserMgrDlg::MayAdministerAccounts() const
{
    if (IsAdministrator())
        return true;
    if (!m_loggedIn)
        return false;
    return std::any_of(m_loggedIn->permission.begin(), m_loggedIn->permission.end(),
                       [](const std::wstring &p) { return pluginkit::SameTextNoCase(p, L"admin-users"); });
}

// ---- Opening --------------------------------------------------------------------------------

bool CUserMgrDlg::OnInitDialog()
{
    // Keeps resizeEvent from laying out while the base class sets the dialog up and the pages do
    // not exist yet.
    m_initialised = false;
    CSUIDialog::OnInitDialog();
    // Lets the module find the dialog, so that the plug-in's stop can reject it. done() and the
    // destructor take the pointer back.
    CUserMgrModule::GetInstance().SetOpenDialog(this);
    // The notifier reports to the client area; the event filter turns its drain message into a
    // call of OnResourceChanged.
    m_resources->CreateNotifier(Client());
    LOGIN_INFO login;
    GetLoginInfo(&login);
    m_loginUserId = login.userId;
    m_property = new CUserPropertyDlg(m_tabs);
    // The page owns no worker and borrows the dialog's: the read runs there and `done` receives
    // the text. A failed read gives an empty text, so the page gets its answer in both cases.
    m_property->SetDescriptionRunner([this](std::function<void(std::wstring)> done) {
        m_worker->Post<std::wstring>(
            [] {
                std::wstring xml, end;
                const TVK_RES_TYPE type = RT_USER;
                if (ResultFailed(EnumResourceXmlUISTL(&type, L"", xml, kTimeoutMs, end)))
                    xml.clear();
                return xml;
            },
            std::move(done));
    });
    m_tabs->AddTab(m_property, m_property->windowTitle().toStdWString().c_str());
    // For anyone else the page is not created, which is why later code tests m_rights before each
    // use.
    if (IsAdministrator()) {
        m_rights = new CUserPriorityPage(m_tabs);
        m_rights->SetRunner([this](std::function<USER_RIGHT_PTR()> work, std::function<void(USER_RIGHT_PTR)> apply) {
            m_worker->Post<USER_RIGHT_PTR>(std::move(work), std::move(apply));
        });
        // Three kinds with two trees each, six trees in all, load their groups through the same
        // worker.
        for (int t = 0; t < 3; ++t)
            for (CResourceTreeCtrl *tree : {m_rights->Tree(t), m_rights->NoneTree(t)})
                tree->SetRunner([this](std::function<CResourceTreeCtrl::GroupLoad()> work,
                                       std::function<void(CResourceTreeCtrl::GroupLoad)> apply) {
                    m_worker->Post<CResourceTreeCtrl::GroupLoad>(std::move(work), std::move(apply));
                });
        m_tabs->AddTab(m_rights, m_rights->windowTitle().toStdWString().c_str());
    }
    // The logins tab has index 2 with the rights page and 1 without it. Only index 0, the property
    // page, is fixed, and OnAddUser and OnModifyUser rely on that.
    m_logins = new CLoginInfoListDlg(m_tabs);
    m_tabs->AddTab(m_logins, m_logins->windowTitle().toStdWString().c_str());
    m_tabs->Update();
    setWindowTitle(QString::fromStdWString(TextOr(L"IDD_DIALOG_USER", L"User")));
    LayoutControls();
    m_add->setEnabled(IsAdministrator());
    m_delete->setEnabled(IsAdministrator());
    // Must be set before the callbacks of the loads below run, since ApplySelected leaves the
    // pages unfilled while it is false.
    m_initialised = true;
    // The order of the two loads does not matter: if the logins arrive before an account is
    // selected, the page shows none, and ApplySelected filters them again later.
    FetchOnline();
    // The logged-in account has to be found first: RebuildAccountList uses it to leave that
    // account out of the box and to decide whether others are shown, and SelectAccount does
    // nothing for IDC_CURRENT without it.
    LoadAccounts([this] {
        for (const auto &a : m_accounts)
            if (a && pluginkit::SameTextNoCase(a->oid, m_loginUserId))
                m_loggedIn = std::dynamic_pointer_cast<USER_RESOURCE>(a);
        if (m_loggedIn) {
            m_current->setText(QString::fromStdWString(AccountButtonText(*m_loggedIn)));
            m_current->SetCheck(true);
        }
        RebuildAccountList(true);
        SelectAccount(IDC_CURRENT);
    });
    return true;
}

void CUserMgrDlg::LoadAccounts(std::function<void()> then)
{
    // Listed records may be headers only: the details (the level the
    // buttons show) may be asked of the master, so all of it runs on the
    // worker.
    using List = std::list<std::shared_ptr<TVK_RESOURCE>>;
    using Read = std::pair<List, std::uint64_t>; // the accounts and the read's status
    // The first function runs on the worker and touches no member of the dialog; its return value
    // is handed to the second, which changes the members and the controls.
    m_worker->Post<Read>(
        [] {
            Read read;
            List &list = read.first;
            read.second = EnumLocalResourceByType(RT_USER, list);
            // A record that is already complete is kept. One whose detail cannot be found stays in
            // the list as a header, and RebuildAccountList then skips it because the cast to
            // USER_RESOURCE fails.
            for (auto &a : list) {
                if (!a || dynamic_cast<const USER_RESOURCE *>(a.get()))
                    continue;
                std::shared_ptr<TVK_RESOURCE> detail;
                if (FindLocalResourceDetailByID(RT_USER, a->oid, detail) && detail)
                    a = detail;
            }
            return read;
        },
        [this, then = std::move(then)](Read read) {
            m_accounts = std::move(read.first);
            // Accounts that could not be read are said, never shown as none.
            if ((read.second & 0xFFFFFFFFu) != 0)
                ask(ReadFailureText(Text(L"IDS_STR_UNREAD_USER"), read.second), Text(L"IDD_DIALOG_USER"),
                    ui::MB_OK | ui::MB_ICONWARNING);
            // Runs after a failed read too, with whatever accounts were read, so the callers must
            // cope with a short or empty list.
            then();
        });
}

void CUserMgrDlg::RebuildAccountList(bool reload)
{
    // The accounts are those LoadAccounts fetched last.
    for (Entry &e : m_others)
        e.button->deleteLater();
    // The old buttons live on until the event loop deletes them. Dropping their entries now keeps
    // Button and SelectAccount from finding one of them under an id that a new button takes over.
    m_others.clear();
    int index = 0;
    // Other accounts are shown to one who administers accounts only (the
    // administrator, or the holder of "admin-users"); an operator sees his own.
    const bool others = MayAdministerAccounts();
    for (const auto &a : m_accounts) {
        auto user = std::dynamic_pointer_cast<USER_RESOURCE>(a);
        if (!user || (m_loggedIn && pluginkit::SameTextNoCase(user->oid, m_loginUserId)))
            continue;
        if (!others)
            continue;
        // The index advances only for accounts that get a button, so an id minus IDC_FIRST_OTHER
        // is the position in m_others. With the accounts A, own, B, A gets offset 0 and B offset
        // 1.
        CSUIButton *b = AccountButton(m_otherBox, IDC_FIRST_OTHER + index++, false);
        b->setText(QString::fromStdWString(AccountButtonText(*user)));
        // A child added to a parent that is already visible stays hidden until it is shown.
        b->show();
        m_others.push_back({b, user});
    }
    // Without the reload the new buttons keep the rectangle they were created with, and the scroll
    // range still counts the old ones.
    if (reload)
        LayoutControls();
}

// ---- Layout and scrolling -------------------------------------------------------------------

void CUserMgrDlg::UpdateScroll(int n)
{
    // The highest position is m_scrollMax - m_pageSize. With two accounts more than a page, n + 1
    // - kPageSize gives 3. Below a full page both values are 0, which ScrollTo and wheelEvent read
    // as nothing to scroll.
    if (n > kPageSize - 1) {
        m_pageSize = kPageSize;
        m_scrollMax = n + 1;
    } else {
        m_pageSize = 0;
        m_scrollMax = 0;
    }
    m_scrollShown = n >= kPageSize + 1;
    // Each layout starts the list at the top again, so PlaceOtherButtons has to follow, as it does
    // in LayoutControls.
    m_scrollPos = 0;
    SCROLLINFO info;
    info.fMask = ui::SIF_ALL;
    info.nMin = 0;
    info.nMax = m_scrollMax;
    info.nPage = static_cast<unsigned>(m_pageSize);
    info.nPos = 0;
    m_scroll->SetScrollInfo(&info, true);
    m_scroll->setVisible(m_scrollShown);
}

// Scrolling moves the buttons themselves. At position 2, button 2 stands at y = 1, while button 0
// stands two line heights higher, outside the box, where the parent clips it.
void CUserMgrDlg::PlaceOtherButtons()
{
    const int width = m_otherBox->width() - 2;
    for (size_t i = 0; i < m_others.size(); ++i)
        m_others[i].button->setGeometry(1, 1 + (static_cast<int>(i) - m_scrollPos) * kLineHeight, width, kLineHeight);
}

// The order counts here: UpdateScroll decides whether the bar takes width from the box, and
// PlaceOtherButtons reads the width the box has just been given.
void CUserMgrDlg::LayoutControls()
{
    const QRect content = Client()->rect().adjusted(kMarginLeft, kMarginTop, -kMarginRight, -kMarginBottom);
    // A client area too small for the column keeps its last layout, which avoids negative widths
    // for the tabs.
    if (content.width() <= kColumnWidth || content.height() <= 0)
        return;
    const QRect column(content.left(), content.top(), kColumnWidth, content.height());
    m_columnBox->setGeometry(column);
    int y = column.top() + 1;
    const int x = column.left() + 1, w = column.width() - 2;
    m_curCaption->setGeometry(x, y, w, kCaptionHeight);
    y += kCaptionHeight;
    m_current->setGeometry(x, y, w, kLineHeight);
    y += kLineHeight;
    m_otherCaption->setGeometry(x, y, w, kCaptionHeight);
    y += kCaptionHeight;
    const int boxBottom = column.bottom() - kActionHeight;
    UpdateScroll(static_cast<int>(m_others.size()));
    const int barWidth = m_scrollShown ? style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    m_otherBox->setGeometry(x, y, w - barWidth, boxBottom - y);
    if (m_scrollShown)
        m_scroll->setGeometry(x + w - barWidth, y, barWidth, boxBottom - y);
    PlaceOtherButtons();
    // 163 / 3 gives 54 for the first two buttons, and the last takes the remaining 55, so the row
    // ends flush with the column.
    const int third = column.width() / 3;
    m_add->setGeometry(column.left(), boxBottom + 1, third, kActionHeight);
    m_delete->setGeometry(column.left() + third, boxBottom + 1, third, kActionHeight);
    m_modify->setGeometry(column.left() + 2 * third, boxBottom + 1, column.width() - 2 * third, kActionHeight);
    // Leaves 10 pixels between the column and the tabs and ends on the content's right edge. The
    // 40 taken off the height are the bottom buttons' 30 and a gap of 10.
    m_tabs->setGeometry(column.right() + 11, content.top(), content.right() - column.right() - 10,
                        content.height() - 40);
    // QRect::bottom() is the last row inside the rectangle, not the one after it; hence the + 1
    // here, and likewise for right() below.
    const int buttonsY = content.bottom() - kBottomButtonHeight + 1;
    m_cancel->setGeometry(content.right() - kBottomButtonWidth + 1, buttonsY, kBottomButtonWidth, kBottomButtonHeight);
    m_ok->setGeometry(content.right() - kBottomButtonWidth + 1 - kBottomButtonStep, buttonsY, kBottomButtonWidth,
                      kBottomButtonHeight);
    m_apply->setGeometry(content.right() - kBottomButtonWidth + 1 - 2 * kBottomButtonStep, buttonsY,
                         kBottomButtonWidth, kBottomButtonHeight);
    Client()->update();
}

// `position` is used only by the two thumb codes. The other codes move relative to the current
// position or jump to an end, and unknown codes change nothing.
void CUserMgrDlg::ScrollTo(int code, int position)
{
    int pos = m_scrollPos;
    switch (code) {
    case ui::SB_LINEUP: --pos; break;
    case ui::SB_LINEDOWN: ++pos; break;
    case ui::SB_PAGEUP: pos -= kPageSize; break;
    case ui::SB_PAGEDOWN: pos += kPageSize; break;
    case ui::SB_TOP: pos = 0; break;
    // Deliberately past the end; the clamp below brings it back to the highest position that is
    // allowed.
    case ui::SB_BOTTOM: pos = m_scrollMax; break;
    case ui::SB_THUMBPOSITION:
    case ui::SB_THUMBTRACK: pos = position; break;
    default: return;
    }
    // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
    // requires. Without a scroll range the position is always 0.
    pos = std::clamp(pos, 0, std::max(0, m_scrollMax - m_pageSize));
    if (pos == m_scrollPos)
        return;
    m_scrollPos = pos;
    m_scroll->SetScrollPos(pos, true);
    PlaceOtherButtons();
    m_otherBox->repaint();
}

void CUserMgrDlg::wheelEvent(QWheelEvent *event)
{
    const QPoint at = Client()->mapFromGlobal(event->globalPosition().toPoint());
    // The box and the bar are children of the client area, so the pointer has to be mapped there
    // before it is compared with their geometry. Elsewhere the wheel keeps its usual effect.
    if (m_scrollMax > 0 && (m_otherBox->geometry().contains(at) || m_scroll->geometry().contains(at))) {
        // A notch of a common wheel is 120, positive when turned away from the user, so a delta of
        // 240 scrolls up two lines.
        const int lines = event->angleDelta().y() / 120;
        for (int i = 0; i < std::abs(lines); ++i)
            ScrollTo(lines > 0 ? ui::SB_LINEUP : ui::SB_LINEDOWN, 0);
        event->accept();
        return;
    }
    CSUIDialog::wheelEvent(event);
}

void CUserMgrDlg::resizeEvent(QResizeEvent *event)
{
    CSUIDialog::resizeEvent(event);
    // Earlier resizes need no layout, because OnInitDialog calls LayoutControls itself.
    if (m_initialised)
        LayoutControls();
}

// ---- Messages -------------------------------------------------------------------------------

bool CUserMgrDlg::event(QEvent *event)
{
    if (event->type() == ui::WindowMessageEvent::EventType() && OnMessage(*static_cast<ui::WindowMessageEvent *>(event)))
        return true;
    return CSUIDialog::event(event);
}

bool CUserMgrDlg::eventFilter(QObject *watched, QEvent *event)
{
    // The controls and the notifier speak to the client area.
    if (watched == Client() && event->type() == ui::WindowMessageEvent::EventType() &&
        OnMessage(*static_cast<ui::WindowMessageEvent *>(event)))
        return true;
    return CSUIDialog::eventFilter(watched, event);
}

// True means the message is consumed. Both the dialog's own events and those filtered from the
// client area end here, so a message is handled alike whichever of the two it was sent to.
bool CUserMgrDlg::OnMessage(ui::WindowMessageEvent &message)
{
    {
        auto *m = &message;
        switch (m->message) {
        case ui::WM_COMMAND:
            // The high 16 bits of wParam hold the notification and the low 16 the control's id.
            // Other notifications are consumed without effect.
            if (((m->wParam >> 16) & 0xFFFF) == ui::BN_CLICKED)
                OnCommand(static_cast<int>(m->wParam & 0xFFFF));
            return true;
        case ui::WM_VSCROLL:
            // The thumb position is read as a signed 16-bit number, so 0xFFFF becomes -1, which
            // ScrollTo clamps to 0.
            ScrollTo(static_cast<int>(m->wParam & 0xFFFF), static_cast<std::int16_t>((m->wParam >> 16) & 0xFFFF));
            return true;
        case pluginkit::CITVKNotifier::kDrainMessage: OnResourceChanged(); return true;
        case WM_LOGIN_EVENT:
            // The copy belongs to the event; a login or logout refreshes the
            // logins list (coalesced while a fetch runs).
            FetchOnline();
            return true;
        default: break;
        }
    }
    return false;
}

void CUserMgrDlg::OnCommand(int id)
{
    // Called for every id: one that belongs to no account button returns from there with the
    // selection unchanged, and the switch then handles the actions.
    SelectAccount(id);
    switch (id) {
    case IDC_ADD: OnAddUser(); break;
    case IDC_DELETE: OnDeleteUser(); break;
    case IDC_MODIFY: OnModifyUser(); break;
    case IDC_APPLY: ApplyChanges(false); break;
    case IDC_OK: ApplyChanges(true); break;
    case IDC_CANCEL: OnCancel(); break;
    default: break;
    }
}

// ---- Selecting ------------------------------------------------------------------------------

void CUserMgrDlg::SelectAccount(int controlId)
{
    std::wstring id;
    bool loggedIn = false;
    if (controlId == IDC_CURRENT) {
        for (Entry &e : m_others)
            e.button->SetCheck(false);
        // Happens when the logged-in account was not among those loaded; the previous selection
        // then stays in force.
        if (!m_loggedIn)
            return;
        id = m_loggedIn->oid;
        loggedIn = true;
    } else {
        for (size_t i = 0; i < m_others.size(); ++i) {
            if (ui::GetCtrlId(m_others[i].button) != controlId)
                continue;
            m_current->SetCheck(false);
            id = m_others[i].account->oid;
            const int index = static_cast<int>(i);
            // Only a button below the page needs scrolling to: a clicked one is in view already,
            // and after a rebuild the position is 0. With a page of 10 at position 0, index 12
            // scrolls to 3, which makes it the last line shown.
            if (m_pageSize > 0 && index >= m_scrollPos + m_pageSize)
                ScrollTo(ui::SB_THUMBPOSITION, index - m_pageSize + 1);
        }
        if (id.empty())
            return; // not an account button
    }
    // The id changes at once, while m_selected follows only when LoadSelected's record arrives.
    // The action buttons depend on the id and so need not wait.
    m_selectedId = id;
    m_selectedLoggedIn = loggedIn;
    UpdateActionButtons();
    // Rights changes collected for the previous account must not be applied to this one.
    m_granted.clear();
    m_withdrawn.clear();
    LoadSelected(id, loggedIn);
}

// An administrator may modify any selected account, others only their own. A new account has no id
// yet, so Modify and Delete stay off for it, even when EndBusy refreshes the buttons.
void CUserMgrDlg::UpdateActionButtons()
{
    const bool admin = IsAdministrator();
    const bool idle = m_busy == 0;
    m_modify->setEnabled(idle && !m_selectedId.empty() && (admin || m_selectedLoggedIn));
    m_delete->setEnabled(idle && !m_selectedId.empty() && admin);
    m_add->setEnabled(idle && admin);
    m_apply->setEnabled(idle);
    m_ok->setEnabled(idle);
}

void CUserMgrDlg::LoadSelected(const std::wstring &id, bool loggedIn)
{
    // The detailed record may be asked of the master: on the worker.
    const unsigned generation = ++m_selectGeneration;
    // The pointer is fetched here so that the job need not reach into the dialog from the worker.
    pluginkit::CVPluginResourceMgr *resources = m_resources.get();
    m_worker->Post<std::shared_ptr<USER_RESOURCE>>(
        [resources, id] { return std::dynamic_pointer_cast<USER_RESOURCE>(resources->CloneResourceDetail(id)); },
        [this, generation, loggedIn](std::shared_ptr<USER_RESOURCE> copy) {
            // Clicking A and then B gives them, say, generations 5 and 6. If A's record arrives
            // when the counter stands at 6, it is dropped and cannot overwrite B. OnAddUser raises
            // the counter for the same purpose.
            if (generation != m_selectGeneration)
                return; // another account was chosen meanwhile
            ApplySelected(std::move(copy), loggedIn);
        });
}

void CUserMgrDlg::ApplySelected(std::shared_ptr<USER_RESOURCE> copy, bool loggedIn)
{
    // With no selected record both OnDeleteUser and ApplyChanges return early, so nothing can be
    // sent for an account that was not read.
    if (!copy) {
        ask(Text(L"IDS_ERROR_GETRESINFOFAILED"), Text(L"IDD_DIALOG_USER"), ui::MB_OK | ui::MB_ICONINFORMATION);
        m_selected.reset();
        return;
    }
    // The pages are handed the record without the password it was read with.
    copy->password.clear();
    m_selected = std::move(copy);
    if (!m_initialised)
        return;
    const bool builtIn = pluginkit::SameTextNoCase(m_selected->oid, kAdminUserId);
    // The pages number their modes differently: an existing account is 0 for the property page and
    // 2 for the rights page, while a new one is 1 for both.
    m_property->SetUser(0, m_selected, builtIn, loggedIn);
    if (m_rights)
        m_rights->SetUserRights(m_granted, m_withdrawn, 2, m_selected, builtIn);
    ShowSelectedLogins();
}

// ---- Logins ---------------------------------------------------------------------------------

void CUserMgrDlg::FetchOnline()
{
    // Calls made during a fetch are merged: three logins in that time set the flag three times but
    // cause a single further fetch.
    if (m_onlineRunning) {
        m_onlineAgain = true;
        return;
    }
    m_onlineRunning = true;
    // Counts the fetches posted, not the calls that were merged into a running one.
    ++m_onlineFetches;
    using List = std::list<std::shared_ptr<ONLINE_USER_RESOURCE>>;
    m_worker->Post<List>(
        [] {
            List list;
            std::wstring end;
            if (ResultFailed(EnumOnlineUserSTL(list, kTimeoutMs, end)))
                list.clear();
            return list;
        },
        [this](List list) {
            m_onlineRunning = false;
            // The set sorts the logins and drops those that LoginOrder treats as equal to one
            // already taken.
            std::set<std::shared_ptr<ONLINE_USER_RESOURCE>, LoginOrder> ordered;
            for (auto &l : list)
                if (l)
                    ordered.insert(l);
            m_online.assign(ordered.begin(), ordered.end());
            ShowSelectedLogins();
            // Both flags have to be reset before the call: with m_onlineRunning still set it would
            // only raise the flag again, and with m_onlineAgain still set the fetches would never
            // end.
            if (m_onlineAgain) {
                m_onlineAgain = false;
                FetchOnline();
            }
        });
}

void CUserMgrDlg::ShowSelectedLogins()
{
    if (!m_logins)
        return;
    std::list<std::shared_ptr<ONLINE_USER_RESOURCE>> mine;
    // A new account has no id yet and therefore shows no logins.
    if (m_selected && !m_selected->oid.empty())
        for (const auto &l : m_online)
            if (pluginkit::SameTextNoCase(l->oid, m_selected->oid))
                mine.push_back(l);
    m_logins->SetLoginList(mine);
}

// ---- Add, delete, modify --------------------------------------------------------------------

void CUserMgrDlg::OnAddUser()
{
    m_current->SetCheck(false);
    for (Entry &e : m_others)
        e.button->SetCheck(false);
    m_delete->setEnabled(false);
    m_modify->setEnabled(false);
    ++m_selectGeneration; // a selection still loading is not applied
    m_granted.clear();
    m_withdrawn.clear();
    // The record exists only in the dialog until ApplyChanges sends it. Its id matches no loaded
    // account, which is what makes that an add and not a modification.
    auto fresh = std::make_shared<USER_RESOURCE>();
    fresh->type = RT_USER;
    fresh->allowrepeat = true;
    fresh->priority = 1;
    m_selected = fresh;
    m_selectedId.clear();
    m_selectedLoggedIn = false;
    m_property->SetUser(1, fresh, false, false);
    if (m_rights)
        m_rights->SetUserRights(m_granted, m_withdrawn, 1, fresh, false);
    m_logins->SetLoginList({});
    m_tabs->SelectTab(m_tabs->GetTabHandleByIndex(0));
}

void CUserMgrDlg::OnDeleteUser()
{
    if (!m_selected || m_selectedId.empty() || m_busy)
        return;
    const std::wstring caption = Text(L"IDD_DIALOG_USER");
    // The account in use is refused before the question is asked, even for an administrator.
    if (m_loggedIn && pluginkit::SameTextNoCase(m_selectedId, m_loggedIn->oid)) {
        ask(Text(L"IDS_ERROR_ADMINCANNOTBEDELETED"), caption, ui::MB_OK | ui::MB_ICONINFORMATION);
        return;
    }
    if (ask(Text(L"IDS_STR_DELETESELECTED"), caption, ui::MB_YESNO | ui::MB_ICONQUESTION) != ui::IDYES)
        return;
    // The job works on its own copy of the id, so a selection made while it runs cannot change
    // which account is deleted.
    const std::wstring id = m_selectedId;
    BeginBusy();
    m_worker->Post<ApplyResult>(
        [id] {
            ApplyResult r;
            std::wstring end;
            r.status = RemoveResourceByIDSTL(RT_USER, {id}, end, kTimeoutMs);
            r.failed = ResultFailed(r.status);
            if (r.failed && !end.empty())
                GetResourceErrorInfoSTL(end, r.errors, kTimeoutMs, nullptr);
            return r;
        },
        [this](ApplyResult r) {
            // Comes before the result window, so that the wait cursor does not remain over it.
            EndBusy();
            if (r.failed)
                showResult(r.status, r.errors);
            // The button goes when the master's deletion reaches the store.
        });
}

void CUserMgrDlg::OnModifyUser()
{
    m_tabs->SelectTab(m_tabs->GetTabHandleByIndex(0));
    // Posted, not sent: the page handles it from the event loop, after the tab switch and this
    // click are finished.
    ui::PostMessage(m_property, WM_MODIFY_USER, 0, 0);
}

// ---- Apply ----------------------------------------------------------------------------------

bool CUserMgrDlg::ApplyChanges(bool closeAfter)
{
    // False means nothing was sent. True means only that the request was posted; its outcome is
    // known in the callback, which is also the place where OK closes the dialog.
    if (!m_selected || m_busy)
        return false;
    // Rights the master could not read are not saved as the account's whole
    // list: the result window says why, and nothing is sent.
    if (m_rights)
        if (const std::uint64_t unread = m_rights->Unread(); unread != 0) {
            showResult(unread, {});
            return false;
        }
    // Has to run before the record is copied below, since the page works on the same m_selected
    // object. The page can refuse, and then nothing is sent.
    if (!m_property->OnApply())
        return false;
    // The lists must hold only the changes of this apply, not those left from an attempt that
    // failed.
    m_granted.clear();
    m_withdrawn.clear();
    if (m_rights) {
        m_rights->OnApply();
        m_rights->GetRightChanges(m_granted, m_withdrawn);
    } else if (m_testRights) {
        // Stands in for the rights page only when there is none; an existing page always takes
        // precedence.
        m_granted = m_testGranted;
        m_withdrawn = m_testWithdrawn;
    }
    // Decides between modifying and adding, by an exact comparison of ids with the accounts loaded
    // last.
    bool known = false;
    for (const auto &a : m_accounts)
        known = known || (a && a->oid == m_selected->oid);
    // The request carries a copy: the page's record stays the dialog's.
    auto record = std::make_shared<USER_RESOURCE>(*m_selected);
    // Once the copy is made the dialog's record needs no passwords; the job overwrites those in
    // the copy after the request.
    m_selected->password.clear();
    m_selected->oldpassword.clear();
    // SelectAccount and OnAddUser clear the member lists, possibly while the job is still running,
    // so the job gets lists of its own.
    const std::list<USER_RIGHT_PTR> granted = m_granted, withdrawn = m_withdrawn;
    BeginBusy();
    m_worker->Post<ApplyResult>(
        [record, known, granted, withdrawn] {
            ApplyResult r;
            std::wstring end;
            const TVK_RES_TYPE type = RT_USER;
            // The list holds plain pointers; the shared pointer captured by the job keeps the
            // record alive during the request.
            const std::list<TVK_RESOURCE *> list{record.get()};
            r.status = known ? ModifyResourceSTL(&type, list, end, kTimeoutMs)
                             : AddResourceSTL(&type, L"", list, end, kTimeoutMs);
            // The passwords leave the client's memory with the request.
            std::fill(record->password.begin(), record->password.end(), L'\0');
            std::fill(record->oldpassword.begin(), record->oldpassword.end(), L'\0');
            if (ResultFailed(r.status)) {
                r.failed = true;
                if (!end.empty())
                    GetResourceErrorInfoSTL(end, r.errors, kTimeoutMs, nullptr);
                return r; // rights only for an account the master took
            }
            // Rights by type, in the order wall, mode, plan, signal, group,
            // multi-device; only custom options, only non-empty lists.
            const int order[6] = {RT_WALL, RT_MODE, RT_PLAN, RT_SIGNAL, RT_GROUP, 0x1002};
            // Matches `order` position by position, so a new type needs an entry in both. Groups
            // have no option of their own, and their fixed 1 lets them through every time.
            const int options[6] = {record->walloption, record->modeoption, record->planoption,
                                    record->signaloption, 1, record->mdeviceoption};
            // An entry has to fit both the type and the class: wall rights count by their areas,
            // all others by their ids. A signal right with two ids passes in the round for
            // RT_SIGNAL and in no other; one without ids passes in none.
            auto useful = [](const USER_RIGHT_PTR &p, int type) {
                if (!p || p->type != type)
                    return false;
                if (const auto *w = dynamic_cast<const WALL_RIGHT *>(p.get()))
                    return type == RT_WALL && !w->areas.empty();
                const auto *res = dynamic_cast<const RESOURCE_RIGHT *>(p.get());
                return type != RT_WALL && res && !res->oids.empty();
            };
            for (int i = 0; i < 6; ++i) {
                std::list<USER_RIGHT_PTR> add, del;
                for (const auto &g : granted)
                    if (useful(g, order[i]))
                        add.push_back(g);
                for (const auto &w : withdrawn)
                    if (useful(w, order[i]))
                        del.push_back(w);
                if ((add.empty() && del.empty()) || options[i] != 1)
                    continue;
                const std::uint64_t s = SetUserRight(&record->oid, order[i], &add, &del, kTimeoutMs);
                // The first failure is the one reported, but the loop goes on. If plan and signal
                // both fail, the plan's status is shown, and the group's rights are still sent.
                if (ResultFailed(s) && !r.failed) {
                    r.failed = true;
                    r.status = s;
                }
            }
            return r;
        },
        [this, closeAfter](ApplyResult r) {
            EndBusy();
            // A failure may concern the rights alone; the account itself has then been saved
            // already and is not taken back.
            if (r.failed) {
                showResult(r.status, r.errors);
                return; // the dialog keeps the edits
            }
            if (closeAfter)
                accept();
        });
    return true;
}

void CUserMgrDlg::OnCancel()
{
    // The pages are told before the dialog closes, while they and their data still exist.
    if (m_property)
        m_property->OnCancel();
    if (m_rights)
        m_rights->OnCancel();
    reject();
}

void CUserMgrDlg::closeEvent(QCloseEvent *event) { CSUIDialog::closeEvent(event); }

// Accepting and rejecting both end here. The notifier goes now, not in the destructor, so that no
// pushed change starts another load for a closed dialog.
void CUserMgrDlg::done(int result)
{
    CUserMgrModule::GetInstance().SetOpenDialog(nullptr);
    m_resources->DestroyNotifier();
    CSUIDialog::done(result);
}

void CUserMgrDlg::BeginBusy()
{
    // Requests may overlap, so they are counted: only the first sets the wait cursor and only the
    // last EndBusy removes it, which keeps Qt's cursor stack balanced.
    if (m_busy++ == 0)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    UpdateActionButtons();
}

void CUserMgrDlg::EndBusy()
{
    // At 0 nothing is restored, so a surplus call cannot remove a cursor set by someone else. The
    // count falls before the buttons are updated, because they are enabled only when it is 0.
    if (m_busy > 0 && --m_busy == 0)
        QApplication::restoreOverrideCursor();
    UpdateActionButtons();
}

// ---- The master's pushed changes ------------------------------------------------------------

void CUserMgrDlg::OnResourceChanged()
{
    // Null once done() has destroyed it; a drain message that was still queued then has no effect.
    pluginkit::CITVKNotifier *notifier = m_resources->Notifier();
    if (!notifier)
        return;
    bool added = false, deleted = false;
    // One message may stand for several recorded changes, so all are taken and merged into two
    // flags, and the accounts are loaded once at most.
    for (const auto &record : notifier->TakeEvents()) {
        bool users = false;
        for (const auto &r : record.resources)
            users = users || (r && r->type == RT_USER);
        added = added || (users && record.kind == pluginkit::CITVKNotifier::kAdded);
        deleted = deleted || (users && record.kind == pluginkit::CITVKNotifier::kDeleted);
    }
    // Modified and moved accounts are not acted on: their buttons keep
    // their texts until the list is built again.
    if (!added && !deleted)
        return;
    LoadAccounts([this, added, deleted] {
        RebuildAccountList(true);
        // Read after the load, so it follows a selection made in the meantime. It is empty for a
        // new account or when none is selected, and then matches no button.
        const std::wstring want = m_selected ? m_selected->oid : std::wstring();
        bool found = false;
        if (added)
            for (Entry &e : m_others)
                if (!want.empty() && e.account->oid == want) {
                    // The rebuilt button starts unchecked, and SelectAccount only clears marks on
                    // the other side, so the mark is set here. Selecting also loads the record
                    // again and refills the pages.
                    e.button->SetCheck(true);
                    SelectAccount(ui::GetCtrlId(e.button));
                    found = true;
                }
        // After a deletion the selected account may be gone, so the selection returns to the
        // logged-in one unless the loop above has already restored it.
        if (deleted && !found) {
            m_current->SetCheck(true);
            SelectAccount(IDC_CURRENT);
        }
    });
}

} // namespace usermgr
