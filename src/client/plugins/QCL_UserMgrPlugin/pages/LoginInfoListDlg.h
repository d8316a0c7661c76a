// The logins tab of the account manager: one report row per client
// connection logged in under the selected account (number, user, address,
// login time in the machine's zone, client). It asks nothing itself: the
// dialog hands it the selected account's logins. UI thread only.
#pragma once

#include <QCL_SoftwareUI/SUIPropertySheet.h>

#include <list>
#include <memory>
#include <string>

class CSUIListCtrl;
class ONLINE_USER_RESOURCE;

namespace usermgr {

// Control and window ids of the page.
inline constexpr int IDD_LOGIN_LIST_PAGE = 4011, IDC_LOGIN_LIST = 4022;

// The login time as this machine shows it: the master's UTC text in the
// local zone, "YYYY-MM-DD HH:MM:SS"; a text that is no time, as it came.
std::wstring FormatLoginTime(const std::wstring &utcText);

// Orders logins as the account manager keeps them: order values first
// (ascending, equal ones the same place), then names in natural order, then
// addresses ordinally; equal name and address are the same place.
struct LoginOrder {
    bool operator()(const std::shared_ptr<ONLINE_USER_RESOURCE> &a,
                    const std::shared_ptr<ONLINE_USER_RESOURCE> &b) const;
};

class CLoginInfoListDlg : public CSUIPropertyPage {
    Q_OBJECT
public:
    explicit CLoginInfoListDlg(QWidget *parent = nullptr);
    ~CLoginInfoListDlg() override;

    // Replaces every row by the given logins, in their order.
    void SetLoginList(const std::list<std::shared_ptr<ONLINE_USER_RESOURCE>> &logins);
    CSUIListCtrl *List() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::list<std::shared_ptr<ONLINE_USER_RESOURCE>> m_logins;
    CSUIListCtrl *m_list = nullptr;
};

} // namespace usermgr
