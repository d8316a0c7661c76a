// The small name dialogs (see NameDlgs.h).
#include "editor/NameDlgs.h"
#include "editor/ModeEditUtil.h"
#include "execute/ModePlugin.h"

#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/Types.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace modeplugin {

namespace {

QString Text16(const std::wstring &s) { return QString::fromStdWString(s); }

} // namespace

// Two limits are kept apart: maxLength caps what can be typed, longest is what OnOK accepts. The
// mode dialog passes 256 and 128, so a pasted name of 200 characters stays in the field and is
// refused with a message instead of being cut silently. The group dialog passes 64 for both, so
// there only an empty name can be refused.
CNameDlgBase::CNameDlgBase(QWidget *parent, const std::wstring &caption, const std::wstring &label,
                           const std::wstring &name, int maxLength, std::wstring emptyKey, std::size_t longest)
    : CSUIDialog(parent), m_emptyKey(std::move(emptyKey)), m_longest(longest)
{
    setWindowTitle(Text16(caption));
    resize(360, 120);
    auto *l = new QLabel(Text16(label), Client());
    l->setGeometry(12, 14, 90, 22);
    m_name = new QLineEdit(Text16(name), Client());
    m_name->setMaxLength(maxLength);
    m_name->setGeometry(106, 12, 242, 24);
    auto *ok = new QPushButton(Text16(Text(L"IDOK", L"OK")), Client());
    ui::SetCtrlId(ok, 1);
    ok->setGeometry(180, 84, 80, 26);
    auto *cancel = new QPushButton(Text16(Text(L"IDCANCEL", L"Cancel")), Client());
    ui::SetCtrlId(cancel, 2);
    cancel->setGeometry(268, 84, 80, 26);
    connect(ok, &QPushButton::clicked, this, &CNameDlgBase::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The key doubles as its own fallback text, so a key without a translation still shows
    // something. As a public member, the handler can be replaced before OnOK runs.
    showMessage = [this](const std::wstring &key) {
        const std::wstring text = Text(key.c_str(), key.c_str()), caption = Text(L"IDS_INFORMATION", L"Information");
        CSUIMsgBox(this, text.c_str(), caption.c_str(), 0);
    };
}

void CNameDlgBase::OnOK()
{
    const std::wstring name = TrimBlanks(m_name->text().toStdWString());
    // The length is taken after trimming: 130 characters, two of them leading blanks, pass a limit
    // of 128. Both refusals share the one message key.
    if (name.empty() || name.size() > m_longest) {
        if (showMessage)
            showMessage(m_emptyKey);
        m_name->setFocus();
        return;
    }
    // Stored only on success and before accept(), so Name() is ready once exec() returns and stays
    // empty after a refusal or a cancel.
    m_result = name;
    accept();
}

CDlgGroupProperty::CDlgGroupProperty(const std::wstring &name, int mode, QWidget *parent)
    : CNameDlgBase(parent,
                   mode == 2 ? Text(L"IDS_MODIFYGROUP", L"Modify group") : Text(L"IDD_DIALOG_GROUP_PROPERTY", L"Group"),
                   Text(L"IDC_STATIC_GROUPNAME", L"Name"), name, kMaxName, L"IDS_GROUPNAME_EMPTY", kMaxName)
{
    ui::SetCtrlId(m_name, 6051);
    auto *l = new QLabel(Text16(Text(L"IDC_STATIC_PARENTGROUP", L"Parent group")), Client());
    l->setGeometry(12, 48, 90, 22);
    m_parent = new QLineEdit(Client());
    ui::SetCtrlId(m_parent, 6121);
    m_parent->setReadOnly(true);
    m_parent->setGeometry(106, 46, 242, 24);
}

CDlgModeName::CDlgModeName(const std::wstring &name, QWidget *parent)
    : CNameDlgBase(parent, Text(L"IDD_DLG_MODE_NAME", L"Mode name"), Text(L"IDC_STATIC_NAME", L"Name"), name, 256,
                   L"IDS_MODENAME_EMPTY", kMaxName)
{
    ui::SetCtrlId(m_name, 6005);
}

std::optional<std::wstring> AskGroupName(QWidget *owner, const std::wstring &current)
{
    // An empty current name means a new group; anything else opens the dialog as a modification.
    CDlgGroupProperty dialog(current, current.empty() ? 1 : 2, owner);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Name();
}

std::optional<std::wstring> AskModeName(QWidget *owner, const std::wstring &current)
{
    CDlgModeName dialog(current, owner);
    // Cancel gives no value rather than an empty string. An accepted name has passed OnOK, so
    // callers receive it trimmed and not empty.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Name();
}

} // namespace modeplugin
