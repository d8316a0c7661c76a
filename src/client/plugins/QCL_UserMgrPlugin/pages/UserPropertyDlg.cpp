// The account tab.
#include "UserPropertyDlg.h"

#include "module/LevelNames.h"
#include "module/UserMgrModule.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PluginKit/LangFiles.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIComboBox.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIStatic.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <plexa_os/Uuid.h>

#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>

#include <cwctype>

namespace usermgr {

namespace {

// Rows: label id, control id, the label's text key.
struct Row {
    int label, control;
    const wchar_t *key;
};
// The order of the rows is the order on the page and also the index into m_labels and into the
// show array of LayoutForMode, so all three change together. The last row has no static label: the
// check box itself stands in the label column, its key is null, and loops over labels end at six.
constexpr Row kRows[7] = {{IDC_LBL_USER, IDC_EDIT_USER, L"IDC_USER"},
                          {IDC_LBL_LEVEL, IDC_COMBO_LEVEL, L"IDC_USERPROP"},
                          {IDC_LBL_PASSWD, IDC_EDIT_PASSWD, L"IDC_PASSWD"},
                          {IDC_LBL_OLD, IDC_EDIT_OLD, L"IDC_OLD_PASSWD"},
                          {IDC_LBL_NEW, IDC_EDIT_NEW, L"IDC_NEW_PASSWD"},
                          {IDC_LBL_CONFIRM, IDC_EDIT_CONFIRM, L"IDC_CONFIRM_PASSWD"},
                          {IDC_CHECK_REPEAT, IDC_CHECK_MODIFY, nullptr}};
constexpr int kLabelX = 20, kLabelWidth = 120, kControlX = 150, kControlWidth = 190, kRowHeight = 24;
// The n-th visible row, counted from 0, has its label at 18 + 36n and its control at 15 + 36n; the
// third one (n = 2) gets 90 and 87.
constexpr int kFirstLabelY = 18, kFirstControlY = 15, kRowStep = 36;
constexpr int kGridX = 360, kGridY = 15;

// Strips white space from both ends. For a text of blanks alone b runs up to e, the second loop
// does not start and the result is empty, which is how OnApply comes to refuse a name made of
// spaces.
std::wstring Trim(const std::wstring &s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::iswspace(static_cast<wint_t>(s[b])))
        ++b;
    while (e > b && std::iswspace(static_cast<wint_t>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}


std::wstring TextOf(const CSUIEdit *e) { return e->text().toStdWString(); }

// The parent owns the edit, as usual in Qt. The id is set as object name and as control id;
// Control() has no branch for the edits and finds them by id.
CSUIEdit *MakeEdit(QWidget *parent, int id, int limit, bool password)
{
    auto *e = new CSUIEdit(parent);
    e->setObjectName(QString::number(id));
    ui::SetCtrlId(e, id);
    e->setMaxLength(limit);
    if (password)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

} // namespace

// Builds the controls once, as children that Qt deletes with the page, and installs default hooks
// which the setters may replace. There is no account yet: SetUser has to bring one before OnApply
// writes anything.
CUserPropertyDlg::CUserPropertyDlg(QWidget *parent)
    : CSUIPropertyPage(QString::fromStdWString(TextOr(L"IDD_USER_PROPERTY", L"Account")), parent)
{
    ui::SetCtrlId(this, IDD_USER_PROPERTY_PAGE);
    for (int i = 0; i < 6; ++i) {
        // m_labels has seven slots and six are filled here; the last one stays null, hence the i <
        // 6 tests in LayoutForMode.
        m_labels[i] = new CSUIStatic(this);
        m_labels[i]->setObjectName(QString::number(kRows[i].label));
        ui::SetCtrlId(m_labels[i], kRows[i].label);
        m_labels[i]->SetText(Text(kRows[i].key));
        m_labels[i]->setGeometry(kLabelX, 0, kLabelWidth, kRowHeight);
    }
    m_name = MakeEdit(this, IDC_EDIT_USER, kNameLimit, false);
    m_password = MakeEdit(this, IDC_EDIT_PASSWD, kPasswordLimit, true);
    m_old = MakeEdit(this, IDC_EDIT_OLD, kPasswordLimit, true);
    m_new = MakeEdit(this, IDC_EDIT_NEW, kPasswordLimit, true);
    m_confirm = MakeEdit(this, IDC_EDIT_CONFIRM, kPasswordLimit, true);
    // The first password edit takes no paste: no context menu, no Ctrl+V.
    m_password->setContextMenuPolicy(Qt::NoContextMenu);
    m_password->installEventFilter(this);
    m_level = new CSUIComboBox(this);
    m_level->setObjectName(QString::number(IDC_COMBO_LEVEL));
    ui::SetCtrlId(m_level, IDC_COMBO_LEVEL);
    m_repeat = new CSUIButton(this);
    m_repeat->CreateCheckBox(QRect(kLabelX, 0, kLabelWidth + kControlWidth, kRowHeight), this, IDC_CHECK_REPEAT,
                             Text(L"IDC_CHECK_LOGIN_REPEAT").c_str(), ui::BS_AUTOCHECKBOX);
    m_repeat->setObjectName(QString::number(IDC_CHECK_REPEAT));
    m_repeat->SetTextStateClr(ui::ControlStateType(0), L"clr_txt_noraml");
    // OnApply writes m_allowRepeat and does not read the box. A click just flips the flag, so code
    // that sets the box must set the flag with it, as SetUser does.
    connect(m_repeat, &QPushButton::clicked, this, [this] { m_allowRepeat = !m_allowRepeat; });
    m_modify = new CSUIButton(this);
    m_modify->CreateCheckBox(QRect(kControlX, 0, kControlWidth, kRowHeight), this, IDC_CHECK_MODIFY,
                             Text(L"IDC_CHECK_MODIFY").c_str(), ui::BS_AUTOCHECKBOX);
    m_modify->setObjectName(QString::number(IDC_CHECK_MODIFY));
    m_modify->hide();
    // Ticking goes to mode 2 with the password rows; unticking goes back to mode 0, where the
    // fields are disabled and OnApply writes nothing.
    connect(m_modify, &QPushButton::clicked, this, [this] {
        m_passwordChange = !m_passwordChange;
        m_mode = m_passwordChange ? 2 : 0;
        LayoutForMode();
    });
    // A hidden marker at the grid's corner, reachable through Control(IDC_GRID_PLACE). The grid
    // itself gets its size in resizeEvent.
    m_gridPlace = new QWidget(this);
    m_gridPlace->setObjectName(QString::number(IDC_GRID_PLACE));
    m_gridPlace->setGeometry(kGridX, kGridY, 1, 1);
    m_gridPlace->hide();
    m_grid = new CXMLPropertyGridCtrl(nullptr, this);
    m_grid->EnableHeaderCtrl(false);
    m_grid->EnableDescriptionArea(true);
    m_grid->MarkModifiedProperties(true);
    m_grid->SetIsShowGrouIfOneGroup(false);
    m_isAdmin = [] { return IsAdmin() != 0; };
    // A name counts as taken when the look-up succeeds and also delivers a record.
    m_nameExists = [](const std::wstring &name) {
        std::shared_ptr<TVK_RESOURCE> found;
        return FindLocalResourceByName(RT_USER, name, found) && found;
    };
    // The control id is ignored here, because Refuse has already moved the focus before it calls
    // the hook.
    m_refuse = [this](const std::wstring &key, int) {
        CSUIMsgBox(this, Text(key.c_str()).c_str(), Text(L"IDD_DIALOG_USER").c_str(),
                   ui::MB_OK | ui::MB_ICONINFORMATION);
    };
    LayoutForMode();
}

CUserPropertyDlg::~CUserPropertyDlg() = default;

// Check boxes, grid marker and labels are answered from members; other ids, such as those of the
// edits and the level list, go to the general look-up among the page's children.
QWidget *CUserPropertyDlg::Control(int id) const
{
    if (id == IDC_CHECK_REPEAT)
        return m_repeat;
    if (id == IDC_CHECK_MODIFY)
        return m_modify;
    if (id == IDC_GRID_PLACE)
        return m_gridPlace;
    for (int i = 0; i < 6; ++i)
        if (kRows[i].label == id)
            return m_labels[i];
    return ui::GetDlgItem(this, id);
}

// ---- Loading an account ---------------------------------------------------------------------

void CUserPropertyDlg::SetUser(int mode, std::shared_ptr<USER_RESOURCE> account, bool builtIn, bool loggedIn)
{
    // The record is shared with the caller, so what OnApply writes later is seen there too. These
    // members must be set before FillLevels and LayoutForMode, which filter the levels and choose
    // the rows by them.
    m_mode = mode;
    m_account = std::move(account);
    m_builtIn = builtIn;
    m_loggedIn = loggedIn;
    // The probe is asked once per loaded account and its answer holds until the next SetUser. An
    // empty probe counts as "no administrator".
    m_admin = m_isAdmin && m_isAdmin();
    FillLevels();
    if (m_account) {
        m_name->setText(QString::fromStdWString(m_account->name));
        m_allowRepeat = m_account->allowrepeat;
        m_repeat->SetCheck(m_allowRepeat);
        // A new account starts at the second listed level, whatever priority its fresh record
        // carries. With a single level the choice made by FillLevels stands.
        if (m_mode == 1 && m_level->count() > 1)
            m_level->setCurrentIndex(1);
    }
    // No password of an account is ever on the client.
    m_password->clear();
    m_old->clear();
    m_new->clear();
    m_confirm->clear();
    // Loading an account ends a password change in progress, so EnterModify has to come after
    // SetUser, not before it.
    m_passwordChange = false;
    m_modify->setEnabled(m_admin || m_loggedIn);
    m_modify->SetCheck(false);
    LayoutForMode();
    m_grid->RemoveAll();
    if (m_describe) {
        // The description may arrive after another account was loaded. The first load takes number
        // 1, the second 2; the late answer of the first compares 1 with 2 and is dropped, so it
        // cannot fill the grid with a stale description.
        const unsigned generation = ++m_describeGeneration;
        m_describe([this, generation](std::wstring xml) {
            if (generation != m_describeGeneration || xml.empty())
                return;
            // Description first, values second: the values belong to properties which the
            // description defines.
            m_grid->UpdateXML(xml);
            if (m_account)
                m_grid->SetValue(m_account->extra);
        });
    }
}

void CUserPropertyDlg::FillLevels()
{
    m_level->clear();
    // Without an account the limit is 1. The comparisons below are unsigned, so level -1 becomes
    // 4294967295 and lies above any ordinary priority: an operator whose record has priority 1 is
    // offered levels 0 and 1, but neither 2 nor -1.
    const std::uint32_t own = m_account ? m_account->priority : 1u;
    int selected = -1;
    for (const auto &[level, name] : LevelNames()) {
        if (!m_builtIn && level == -1)
            continue;
        if (!m_admin && static_cast<std::uint32_t>(level) > own)
            continue;
        // The level travels as the item's data and OnApply reads it back from there, so the row
        // number is not what gets saved.
        m_level->addItem(QString::fromStdWString(name), level);
        if (m_account && static_cast<std::uint32_t>(level) == own)
            selected = m_level->count() - 1;
    }
    // With no match the second entry is chosen, or the single one if there is just one. An empty
    // list gives 0 - 1 = -1, which means no selection; OnApply then falls back to level 1.
    m_level->setCurrentIndex(selected >= 0 ? selected : (m_level->count() > 1 ? 1 : m_level->count() - 1));
}

// Sets the state instead of toggling it, unlike the check box. A second message therefore stays in
// the change, though LayoutForMode empties the three password fields again.
void CUserPropertyDlg::EnterModify()
{
    m_passwordChange = true;
    m_mode = 2;
    LayoutForMode();
}

// Turns m_mode, m_passwordChange, m_admin and m_builtIn into visible rows and enabled controls; it
// has to run after any of them changes. Controls are first enabled as a whole by mode, and the
// branches after that only disable, so a new restriction belongs behind the first loop.
void CUserPropertyDlg::LayoutForMode()
{
    bool show[7] = {true, true, true, false, false, false, true};
    const bool edit = m_mode != 0;
    // The casts give the braced list one common element type, without which the loop does not
    // compile.
    for (QWidget *w : {static_cast<QWidget *>(m_name), static_cast<QWidget *>(m_level),
                       static_cast<QWidget *>(m_repeat), static_cast<QWidget *>(m_password),
                       static_cast<QWidget *>(m_grid)})
        w->setEnabled(edit);
    if (m_mode == 1) {
        m_password->clear();
        m_modify->hide();
    } else if (m_mode == 2) {
        // The single password row serves viewing and adding; a modify uses the three rows below
        // it, and those only during a password change.
        show[2] = false;
        show[3] = show[4] = show[5] = m_passwordChange;
        // Each change starts from empty fields, because TakeNewPassword reads three empty fields
        // as "keep the password".
        if (m_passwordChange) {
            m_old->clear();
            m_new->clear();
            m_confirm->clear();
        }
        // OnApply matches this: when modifying the built-in account it returns before name and
        // level are written.
        if (m_builtIn) {
            m_name->setEnabled(false);
            m_level->setEnabled(false);
        }
        if (!m_admin) {
            // An operator changes only his password: what else the master
            // would refuse is not offered (its extra properties included).
            m_level->setEnabled(false);
            m_repeat->setEnabled(false);
            m_grid->setEnabled(false);
        } else if (!m_builtIn) {
            // This has to agree with the checkOld argument in OnApply (m_builtIn || !m_admin): the
            // old password is demanded exactly when its row is on the page.
            show[3] = false; // an administrator resets another's password without the old one
        }
    }
    int y = 0;
    // y counts visible rows only, so hidden ones leave no gap. When an administrator changes
    // another account's password, rows 0, 1, 4, 5 and 6 show: the new password is third, with its
    // label at 90, and the check box is fifth, at 18 + 4 * 36 = 162.
    for (int i = 0; i < 7; ++i) {
        QWidget *label = i < 6 ? static_cast<QWidget *>(m_labels[i]) : m_repeat;
        QWidget *control = Control(kRows[i].control);
        label->setVisible(show[i]);
        if (i < 6)
            control->setVisible(show[i]);
        if (!show[i])
            continue;
        const int labelY = kFirstLabelY + y * kRowStep, controlY = kFirstControlY + y * kRowStep;
        if (i < 6) {
            label->setGeometry(kLabelX, labelY, kLabelWidth, kRowHeight);
            control->setGeometry(kControlX, controlY, kControlWidth, kRowHeight);
        } else {
            label->setGeometry(kLabelX, labelY, kLabelWidth + kControlWidth, kRowHeight);
            m_modify->setGeometry(kControlX, labelY, kControlWidth, kRowHeight);
        }
        ++y;
    }
    update();
}

// ---- Applying -------------------------------------------------------------------------------

bool CUserPropertyDlg::Refuse(const wchar_t *key, int focusId)
{
    // Returns false in every case, so that a check can end with "return Refuse(...)". The focus
    // moves even when no hook is installed.
    if (QWidget *w = Control(focusId))
        w->setFocus();
    if (m_refuse)
        m_refuse(key, focusId);
    return false;
}

// The new password of a change: confirmed, and with the old one when the
// owner changes his own (the master checks it). Nothing typed at all keeps
// the stored password (the master keeps it for an empty one); a new one typed
// without its confirmation or an old one without a new one is refused, as
// the change asked for could not be made.
bool CUserPropertyDlg::TakeNewPassword(bool checkOld, std::wstring &password, std::wstring &oldPassword)
{
    // Without checkOld the old field is not read at all, so text left in the hidden row cannot
    // lead to a refusal or reach the record.
    const std::wstring old = checkOld ? TextOf(m_old) : std::wstring(), fresh = TextOf(m_new),
                       confirm = TextOf(m_confirm);
    // Cleared before the checks, so a refusal and an untouched form both hand back empty strings.
    // An old password alone passes the first three checks and is refused by the last one; a new
    // one without confirmation already fails the comparison.
    password.clear();
    oldPassword.clear();
    if (old.empty() && fresh.empty() && confirm.empty())
        return true;
    if (checkOld && old.empty())
        return Refuse(L"IDC_PASSWORD_MODIFY_ERROR", IDC_EDIT_OLD);
    if (fresh != confirm)
        return Refuse(L"IDC_NEW_PASSWORD_NOT_MATCH", IDC_EDIT_NEW);
    if (fresh.empty())
        return Refuse(L"IDC_PASSWDNOEMPTY", IDC_EDIT_NEW);
    password = fresh;
    oldPassword = old;
    return true;
}

// Everything is checked before the record changes: a refused apply leaves it
// as it was loaded. The built-in administrator is the record loaded with its
// id (m_builtIn), never a name typed in the field.
bool CUserPropertyDlg::OnApply()
{
    // A page that is only viewed has nothing to write and counts as accepted.
    if (m_mode == 0 || !m_account)
        return true;
    m_grid->FinalUpdate();
    // The trimmed name is the one looked up and the one stored, so " bob " collides with an
    // existing "bob".
    const std::wstring name = Trim(TextOf(m_name));
    if (name.empty())
        return Refuse(L"IDC_USERNOEMPTY", IDC_EDIT_USER);
    if (m_mode == 1 && TextOf(m_password).empty())
        return Refuse(L"IDC_PASSWDNOEMPTY", IDC_EDIT_PASSWD);
    // Asked only when adding: in a modify the look-up would find the account itself and refuse
    // every unchanged name.
    if (m_mode == 1 && m_nameExists && m_nameExists(name))
        return Refuse(L"IDC_USEREXISTED", IDC_EDIT_USER);
    // Nothing of the password goes unless it is changed now.
    std::wstring password, oldPassword;
    if (m_mode == 1)
        password = TextOf(m_password);
    else if (m_passwordChange && !TakeNewPassword(m_builtIn || !m_admin, password, oldPassword))
        return false;
    // No check follows from here on. Both fields are written even when empty, so a second apply
    // without a password change does not carry the password of the first.
    m_account->password = password;
    m_account->oldpassword = oldPassword;
    std::map<std::wstring, std::wstring> extra;
    if (m_mode == 2 && m_builtIn) {
        m_account->allowrepeat = m_allowRepeat;
        m_grid->GetData(extra);
        m_account->extra = StringMap(extra.begin(), extra.end());
        return true;
    }
    m_account->name = name;
    m_account->type = RT_USER;
    if (m_mode == 1) {
        // The id is the type's name, a dot and the GUID in lower case without braces. A braced
        // GUID has 38 characters; substr(1, 36) leaves the 36 between the braces. Each apply in
        // mode 1 makes a new id.
        std::wstring uuid = plexa::os::GuidToWString(plexa::os::GenerateGuid());
        for (auto &c : uuid)
            c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        if (!uuid.empty() && uuid.front() == L'{')
            uuid = uuid.substr(1, uuid.size() - 2);
        m_account->oid = std::wstring(ResourceType2Str(RT_USER)) + L"." + uuid;
    }
    const QVariant level = m_level->currentData();
    m_account->priority = static_cast<std::uint32_t>(level.isValid() ? level.toInt() : 1);
    m_account->allowrepeat = m_allowRepeat;
    // The page shows no permissions: an account keeps the ones it holds
    // (emptying them here would withdraw e.g. "admin-users" on every edit).
    if (m_mode == 1)
        m_account->permission.clear();
    // An operator's modify leaves the extra properties as loaded, in line with the grid disabled
    // for him in LayoutForMode.
    if (m_mode == 1 || m_admin) {
        m_grid->GetData(extra);
        m_account->extra = StringMap(extra.begin(), extra.end());
    }
    return true;
}

// ---- Events ---------------------------------------------------------------------------------

bool CUserPropertyDlg::event(QEvent *event)
{
    // The type test must come before the cast, which is valid for this event class alone.
    // Returning true ends the handling here; other messages go on to the base page.
    if (event->type() == ui::WindowMessageEvent::EventType()) {
        auto *m = static_cast<ui::WindowMessageEvent *>(event);
        if (m->message == WM_MODIFY_USER) {
            EnterModify();
            m->result = 0;
            return true;
        }
    }
    return CSUIPropertyPage::event(event);
}

bool CUserPropertyDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_password) {
        // Under NoContextMenu Qt defers the request to the parent widget; taking the event here
        // ends it at the edit.
        if (event->type() == QEvent::ContextMenu)
            return true;
        if (event->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(event);
            // The standard paste match covers the platform's own shortcuts, such as Shift+Insert
            // on Windows. The second test adds Ctrl+V held with further modifiers, for instance
            // Ctrl+Shift+V, which the exact match lets through.
            if (k->matches(QKeySequence::Paste) || (k->key() == Qt::Key_V && (k->modifiers() & Qt::ControlModifier)))
                return true;
        }
    }
    return CSUIPropertyPage::eventFilter(watched, event);
}

void CUserPropertyDlg::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_account) {
        // Both the label's rectangle and the event position are in page coordinates, so they can
        // be compared directly.
        const bool onName = m_labels[0]->geometry().contains(event->position().toPoint());
        CopyResToClipboard(this, onName ? m_account.get() : nullptr, event->button() == Qt::RightButton);
    }
    CSUIPropertyPage::mouseDoubleClickEvent(event);
}

void CUserPropertyDlg::resizeEvent(QResizeEvent *event)
{
    CSUIPropertyPage::resizeEvent(event);
    m_gridPlace->move(kGridX, kGridY);
    // The lower bound keeps the size from going to zero or below on a small page: at width 380 the
    // remainder would be 20 and 40 is used, at width 700 it is 340.
    m_grid->setGeometry(kGridX, kGridY, std::max(40, width() - kGridX), std::max(40, height() - kGridY));
}

} // namespace usermgr
