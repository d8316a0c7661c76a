// The account manager: the logged-in operator's own account and every
// other account as a column of radio buttons (name and level), add, delete
// and modify under them, and tabs for the selected account's properties,
// rights (administrator only) and logins; Apply and OK send the account and
// then its custom rights, Cancel discards. The dialog never changes the
// cached accounts: its column follows the master's pushed changes through
// the kit's notifier.
//
// One object per opening (what it shows is fetched when it opens). Every
// request, and every store look-up that may ask the master, runs on the
// dialog's request worker; answers are applied on the GUI thread, late
// ones for a closed dialog are dropped. While a request runs, Apply, OK and
// the action buttons are disabled and the wait cursor shows. Questions and
// result windows go through hooks a test may replace. UI thread only.
#pragma once

#include <QCL_PluginKit/RequestWorker.h>
#include <QCL_SoftwareUI/SUIBox.h>
#include <QCL_SoftwareUI/SUIDialog.h>
#include <QCL_SoftwareUI/SUITabCtrl.h>

#include <QSV_ResourceRecords/OnlineUser.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <functional>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CSUIButton;
class CSUIScrollBar;
class CSUIStatic;
class CSUITabCtrlComplex;
struct RESOURCE_ERROR_INFO;

namespace pluginkit {
class CVPluginResourceMgr;
}

namespace usermgr {

class CUserPropertyDlg;
class CUserPriorityPage;
class CLoginInfoListDlg;
struct LoginOrder;

inline constexpr int IDD_DIALOG_USER = 4019;
inline constexpr int IDC_COLUMN_BOX = 4064, IDC_OTHER_BOX = 4065, IDC_TABS = 4257, IDC_APPLY = 12321, IDC_OK = 4054,
                     IDC_CANCEL = 4055, IDC_CUR_CAPTION = 4067, IDC_OTHER_CAPTION = 4068, IDC_ADD = 4200,
                     IDC_DELETE = 4201, IDC_MODIFY = 4209, IDC_SCROLL = 4071, IDC_CURRENT = 4069,
                     IDC_FIRST_OTHER = 4070;
inline constexpr int kLineHeight = 40, kPageSize = 13;

// The box of the other accounts' buttons: their clicks reach the dialog.
class CWndOtherUser : public CSUIBox {
    Q_OBJECT
public:
    using CSUIBox::CSUIBox;

protected:
    bool event(QEvent *event) override;
};

class CUserMgrDlg : public CSUIDialog, public CSUITabCtrl::Notify {
    Q_OBJECT
public:
    explicit CUserMgrDlg(QWidget *parent = nullptr);
    ~CUserMgrDlg() override;

    // ---- Hooks (message boxes and result windows unless a test sets others) ----
    // A message box: the answer IDYES ... as the platform's.
    std::function<int(const std::wstring &text, const std::wstring &caption, unsigned type)> ask;
    // The result window of a failed request.
    std::function<void(std::uint64_t status, const std::list<RESOURCE_ERROR_INFO> &errors)> showResult;

    // ---- What the buttons do ----
    void SelectAccount(int controlId);
    void OnAddUser();
    void OnDeleteUser();
    void OnModifyUser();
    // Apply: validation, the account request, then its rights; `closeAfter`
    // closes the dialog when all succeeded (OK). False when nothing was sent.
    bool ApplyChanges(bool closeAfter);
    void OnCancel();
    void ScrollTo(int code, int position);
    // Gives the rights page's lists to an apply (the test of an operator's
    // own rights, whose dialog has no rights page).
    void ReplaceRightsPageChanges(std::list<USER_RIGHT_PTR> granted, std::list<USER_RIGHT_PTR> withdrawn)
    {
        m_testGranted = std::move(granted);
        m_testWithdrawn = std::move(withdrawn);
        m_testRights = true;
    }

    // ---- State (tests and the screenshot) ----
    bool Busy() const { return m_busy > 0; }
    pluginkit::RequestWorker &Worker() { return *m_worker; }
    CSUIButton *CurrentButton() const { return m_current; }
    struct Entry {
        CSUIButton *button = nullptr;
        std::shared_ptr<USER_RESOURCE> account;
    };
    const std::vector<Entry> &OtherAccounts() const { return m_others; }
    CSUIButton *Button(int id) const;
    CSUIScrollBar *ScrollBar() const { return m_scroll; }
    CWndOtherUser *OtherBox() const { return m_otherBox; }
    int ScrollMaximum() const { return m_scrollMax; }
    int PageSize() const { return m_pageSize; }
    int ScrollPosition() const { return m_scrollPos; }
    std::shared_ptr<USER_RESOURCE> Selected() const { return m_selected; }
    const std::wstring &SelectedId() const { return m_selectedId; }
    CUserPropertyDlg *PropertyPage() const { return m_property; }
    CUserPriorityPage *RightsPage() const { return m_rights; }
    CLoginInfoListDlg *LoginPage() const { return m_logins; }
    CSUITabCtrlComplex *Tabs() const { return m_tabs; }
    int OnlineFetches() const { return m_onlineFetches; }
    // Texts of an account button: the name and the level's name.
    static std::wstring AccountButtonText(const USER_RESOURCE &account);

protected:
    bool OnInitDialog() override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int result) override;

private:
    struct ApplyResult;
    void OnCommand(int id);
    bool OnMessage(ui::WindowMessageEvent &message);
    void RebuildAccountList(bool reload);
    // Fetches the accounts with their details on the worker, then `then`.
    void LoadAccounts(std::function<void()> then);
    void LayoutControls();
    void UpdateScroll(int otherCount);
    void PlaceOtherButtons();
    void OnResourceChanged();
    void FetchOnline();
    void ShowSelectedLogins();
    void LoadSelected(const std::wstring &id, bool loggedIn);
    void ApplySelected(std::shared_ptr<USER_RESOURCE> copy, bool loggedIn);
    void BeginBusy();
    void EndBusy();
    void UpdateActionButtons();
    bool IsAdministrator() const;
    // The administrator, or a logged-in account holding "admin-users".
    bool MayAdministerAccounts() const;

    std::unique_ptr<pluginkit::RequestWorker> m_worker;
    std::unique_ptr<pluginkit::CVPluginResourceMgr> m_resources;
    CSUIBox *m_columnBox = nullptr;
    CWndOtherUser *m_otherBox = nullptr;
    CSUITabCtrlComplex *m_tabs = nullptr;
    CSUIButton *m_apply = nullptr, *m_ok = nullptr, *m_cancel = nullptr;
    CSUIStatic *m_curCaption = nullptr, *m_otherCaption = nullptr;
    CSUIButton *m_add = nullptr, *m_delete = nullptr, *m_modify = nullptr;
    CSUIScrollBar *m_scroll = nullptr;
    int m_scrollMax = 0, m_pageSize = 0, m_scrollPos = 0;
    bool m_scrollShown = false;
    CUserPropertyDlg *m_property = nullptr;
    CUserPriorityPage *m_rights = nullptr;
    CLoginInfoListDlg *m_logins = nullptr;
    CSUIButton *m_current = nullptr;
    std::shared_ptr<USER_RESOURCE> m_loggedIn;
    std::wstring m_loginUserId;
    std::vector<Entry> m_others;
    bool m_initialised = false;
    std::list<std::shared_ptr<TVK_RESOURCE>> m_accounts;
    std::list<std::shared_ptr<ONLINE_USER_RESOURCE>> m_online;
    std::shared_ptr<USER_RESOURCE> m_selected;
    std::wstring m_selectedId;
    bool m_selectedLoggedIn = false;
    unsigned m_selectGeneration = 0;
    std::list<USER_RIGHT_PTR> m_granted, m_withdrawn;
    std::list<USER_RIGHT_PTR> m_testGranted, m_testWithdrawn;
    bool m_testRights = false;
    int m_busy = 0;
    bool m_onlineRunning = false, m_onlineAgain = false;
    int m_onlineFetches = 0;
};

} // namespace usermgr
