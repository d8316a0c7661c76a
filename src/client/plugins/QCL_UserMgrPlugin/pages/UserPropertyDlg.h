// The account tab of the account manager: name, level, password (or the
// old, new and confirmed passwords when changing one), whether the account
// may log in more than once, and the extra properties the master describes.
// It checks the input and writes the accepted values into the account
// record the dialog then sends; it holds no stored password (passwords never
// leave the master): the old password an owner types travels as the record's
// "oldpassword" and the master checks it; a modify without a password change
// sends an empty password, which keeps the stored one.
//
// Modes: 0 view, 1 add, 2 modify. Messages and refusals go through the
// hooks (a message box unless a test installs another). The description of
// the extra properties is asked through the runner the dialog installs (its
// request worker). UI thread only.
#pragma once

#include <QCL_SoftwareUI/SUIPropertySheet.h>

#include <functional>
#include <memory>
#include <string>

class CSUIEdit;
class CSUIStatic;
class CSUIComboBox;
class CSUIButton;
class CXMLPropertyGridCtrl;
class USER_RESOURCE;

namespace usermgr {

inline constexpr int IDD_USER_PROPERTY_PAGE = 4029;
inline constexpr int IDC_LBL_USER = 4023, IDC_EDIT_USER = 4003, IDC_LBL_LEVEL = 4025, IDC_COMBO_LEVEL = 4009,
                     IDC_LBL_PASSWD = 4024, IDC_EDIT_PASSWD = 4004, IDC_LBL_OLD = 4026, IDC_EDIT_OLD = 4006,
                     IDC_LBL_NEW = 4028, IDC_EDIT_NEW = 4010, IDC_LBL_CONFIRM = 4030, IDC_EDIT_CONFIRM = 4008,
                     IDC_CHECK_REPEAT = 4013, IDC_CHECK_MODIFY = 4053, IDC_GRID_PLACE = 4018;
inline constexpr int kNameLimit = 20, kPasswordLimit = 12;

class CUserPropertyDlg : public CSUIPropertyPage {
    Q_OBJECT
public:
    // A refusal: the message key and the control that gets the focus.
    using Refusal = std::function<void(const std::wstring &key, int focusId)>;
    // Asks the master for the extra properties' description; `done` gets
    // the text on the UI thread (empty on failure).
    using DescriptionRunner = std::function<void(std::function<void(std::wstring)> done)>;
    // Whether an account of the name exists in the local store.
    using NameLookup = std::function<bool(const std::wstring &name)>;

    explicit CUserPropertyDlg(QWidget *parent = nullptr);
    ~CUserPropertyDlg() override;

    void SetUser(int mode, std::shared_ptr<USER_RESOURCE> account, bool builtIn, bool loggedIn);
    // Validates and writes the fields into the account; false when refused.
    bool OnApply() override;
    // The modify button's message: password rows, mode 2.
    void EnterModify();

    void SetRefusal(Refusal r) { m_refuse = std::move(r); }
    void SetDescriptionRunner(DescriptionRunner r) { m_describe = std::move(r); }
    void SetNameLookup(NameLookup n) { m_nameExists = std::move(n); }
    // The administrator flag the page uses (IsAdmin by default).
    void SetAdminProbe(std::function<bool()> probe) { m_isAdmin = std::move(probe); }

    int Mode() const { return m_mode; }
    bool PasswordChange() const { return m_passwordChange; }
    QWidget *Control(int id) const;
    CSUIComboBox *LevelList() const { return m_level; }
    CXMLPropertyGridCtrl *Grid() const { return m_grid; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FillLevels();
    void LayoutForMode();
    bool Refuse(const wchar_t *key, int focusId);
    bool TakeNewPassword(bool checkOld, std::wstring &password, std::wstring &oldPassword);

    int m_mode = 0;
    std::shared_ptr<USER_RESOURCE> m_account;
    bool m_builtIn = false, m_loggedIn = false, m_admin = false;
    bool m_allowRepeat = true;
    bool m_passwordChange = false;
    unsigned m_describeGeneration = 0;
    CSUIStatic *m_labels[7] = {};
    CSUIEdit *m_name = nullptr, *m_password = nullptr, *m_old = nullptr, *m_new = nullptr, *m_confirm = nullptr;
    CSUIComboBox *m_level = nullptr;
    CSUIButton *m_repeat = nullptr, *m_modify = nullptr;
    QWidget *m_gridPlace = nullptr;
    CXMLPropertyGridCtrl *m_grid = nullptr;
    Refusal m_refuse;
    DescriptionRunner m_describe;
    NameLookup m_nameExists;
    std::function<bool()> m_isAdmin;
};

} // namespace usermgr
