// The plan group dialog (see PlanGroupDlg.h).
#include "pane/PlanGroupDlg.h"
#include "common/PlanPlugin.h"

#include <QCL_PlexaExplorerHelper/Pictures.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIEdit.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIStatic.h>

#include <QMouseEvent>

namespace planplugin {

namespace {

// The key's text when it has one, else the default.
std::wstring TextOr(const wchar_t *key, const wchar_t *fallback) { return Text(key, fallback); }

} // namespace

// The mode only picks the caption; adding and renaming otherwise run the same code. A null group
// leaves the name field empty and a null parent the parent field.
CPlanGroupDlg::CPlanGroupDlg(std::shared_ptr<TVK_RESOURCE> group, std::shared_ptr<TVK_RESOURCE> parentGroup, int mode,
                             QWidget *parent)
    : CSUIDialog(parent), m_group(std::move(group)), m_parentGroup(std::move(parentGroup))
{
    tell = [](QWidget *owner, const std::wstring &text, const std::wstring &caption) {
        CSUIMsgBox(owner, text.c_str(), caption.c_str(), 0);
    };
    resize(360, 150);
    QWidget *client = Client();
    m_nameLabel = new CSUIStatic(client);
    m_nameLabel->SetWindowText(TextOr(L"IDC_STATIC_PLANGROUPPROP_GROUPNAME", L"组名称"));
    m_nameLabel->setGeometry(12, 14, 80, 22);
    m_nameLabel->setAttribute(Qt::WA_TransparentForMouseEvents); // its double click is the dialog's
    m_nameEdit = new CSUIEdit(client);
    m_nameEdit->setMaxLength(kMaxNameChars);
    m_nameEdit->setGeometry(96, 12, 250, 24);
    m_parentLabel = new CSUIStatic(client);
    m_parentLabel->SetWindowText(TextOr(L"IDC_STATIC_PLANGROUPPROP_PARENT", L"父组"));
    m_parentLabel->setGeometry(12, 48, 80, 22);
    m_parentLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_parentEdit = new CSUIEdit(client);
    m_parentEdit->setReadOnly(true);
    m_parentEdit->setGeometry(96, 46, 250, 24);
    m_ok = new CSUIButton(client);
    m_ok->setText(QString::fromStdWString(TextOr(L"IDOK", L"确定")));
    m_ok->setGeometry(176, 86, 80, 26);
    m_ok->setDefault(true);
    m_cancel = new CSUIButton(client);
    m_cancel->setText(QString::fromStdWString(TextOr(L"IDCANCEL", L"取消")));
    m_cancel->setGeometry(266, 86, 80, 26);
    // OK goes through OnOK, which may keep the dialog open. Cancel closes it at once, and since
    // only OnOK writes the name, the record then keeps its old one.
    connect(m_ok, &QPushButton::clicked, this, &CPlanGroupDlg::OnOK);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    const std::wstring caption = mode == kModify ? Text(L"IDS_STR_MODIFYGROUP")
                                                 : Text(L"IDD_DIALOG_PLAN_GROUP_PROPERTY");
    setWindowTitle(QString::fromStdWString(caption));
    // setMaxLength limits what is typed; the cut here holds a longer stored name to the same 64
    // characters.
    if (m_group)
        m_nameEdit->setText(QString::fromStdWString(m_group->name).left(kMaxNameChars));
    if (m_parentGroup)
        m_parentEdit->setText(QString::fromStdWString(m_parentGroup->name));
}

// Trims before testing, so "  Lobby " is stored as "Lobby" and a name of blanks alone is refused.
void CPlanGroupDlg::OnOK()
{
    const std::wstring name = m_nameEdit->text().trimmed().toStdWString();
    if (name.empty()) {
        if (tell)
            tell(this, Text(L"IDS_ERROR_GROUPNAMEEMPTY", L"The group name is empty."),
                 Text(L"IDS_STR_INFORMATION", L"Information"));
        m_nameEdit->setFocus();
        return;
    }
    // The record is shared with the caller, so the new name has to be in it before accept() ends
    // the dialog.
    if (m_group)
        m_group->name = name;
    accept();
}

void CPlanGroupDlg::CopyIdAt(QPoint dialogPoint, bool withName)
{
    if (!m_group)
        return;
    // The point is in dialog coordinates while the labels are children of the client widget, so
    // both are compared by way of screen coordinates.
    const QPoint global = mapToGlobal(dialogPoint);
    auto inside = [&global](QWidget *w) { return w->rect().contains(w->mapFromGlobal(global)); };
    const TVK_RESOURCE *record = nullptr;
    if (inside(m_nameLabel))
        record = m_group.get();
    else if (inside(m_parentLabel))
        record = m_parentGroup.get();
    // The record is null away from both labels, and also on the parent label when there is no
    // parent group; both cases put the empty text on the clipboard.
    if (record)
        CopyResToClipboard(this, record, withName);
    else
        CopyStrToClipboard(this, L"");
}

// Clicks on the labels arrive here because both are transparent for mouse events; without that
// attribute the label itself would be the receiver.
void CPlanGroupDlg::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        CopyIdAt(event->position().toPoint(), event->button() == Qt::RightButton);
    CSUIDialog::mouseDoubleClickEvent(event);
}

} // namespace planplugin
