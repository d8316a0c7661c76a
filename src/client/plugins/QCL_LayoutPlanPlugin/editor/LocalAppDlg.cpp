// The local application dialog and the "Local App" entries (see LocalAppDlg.h).
#include "editor/LocalAppDlg.h"
#include "editor/ModeEditUtil.h"
#include "execute/ModePlugin.h"

#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/Types.h>

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <map>

namespace modeplugin {

// Asks for a program path and a command line in a modal dialog and keeps the results as entries of
// a string map. The constructor builds the widgets and lets the mode decide whether the path can
// change; OnOK closes the dialog only for a non-blank path, and AskLocalApp turns the outcome into
// an optional value. The free functions below work on the map alone: its keys join a number and
// the path with "+", and its values are the command lines.
CAddLocalAppDlg::CAddLocalAppDlg(int mode, const std::wstring &path, const std::wstring &commandLine, QWidget *parent)
    : CSUIDialog(parent)
{
    setWindowTitle(QString::fromStdWString(Text(L"IDD_ADDLOCALAPPDLG", L"Local application")));
    resize(460, 130);
    auto *l1 = new QLabel(QString::fromStdWString(Text(L"IDC_STATIC_PATHNAME", L"Program")), Client());
    l1->setGeometry(12, 14, 90, 22);
    m_path = new QLineEdit(QString::fromStdWString(path), Client());
    m_path->setGeometry(106, 12, 250, 24);
    m_browse = new QPushButton(QString::fromStdWString(Text(L"IDC_BTN_SEARCH", L"Browse")), Client());
    ui::SetCtrlId(m_browse, 6044);
    m_browse->setGeometry(364, 12, 84, 24);
    auto *l2 = new QLabel(QString::fromStdWString(Text(L"IDC_STATIC_COMMANDLINE", L"Command line")), Client());
    l2->setGeometry(12, 48, 90, 22);
    m_command = new QLineEdit(QString::fromStdWString(commandLine), Client());
    m_command->setGeometry(106, 46, 342, 24);
    auto *ok = new QPushButton(QString::fromStdWString(Text(L"IDOK", L"OK")), Client());
    ok->setGeometry(272, 92, 84, 28);
    auto *cancel = new QPushButton(QString::fromStdWString(Text(L"IDCANCEL", L"Cancel")), Client());
    cancel->setGeometry(364, 92, 84, 28);
    connect(ok, &QPushButton::clicked, this, &CAddLocalAppDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_browse, &QPushButton::clicked, this, &CAddLocalAppDlg::Browse);
    // Editing keeps the path: only the command line changes.
    m_browse->setEnabled(mode == 1);
    m_path->setReadOnly(mode != 1);
    m_command->setFocus();
    // The message goes through a replaceable member, so a caller can receive the key without a
    // message box opening. The default captures this and must not outlive the dialog.
    showMessage = [this](const std::wstring &key) {
        const std::wstring text = Text(key.c_str(), key.c_str()), caption = Text(L"IDS_INFORMATION", L"Information");
        CSUIMsgBox(this, text.c_str(), caption.c_str(), 0);
    };
}

// Trimmed here, so the empty test in OnOK and the value AskLocalApp returns agree; the command
// line is handed over exactly as typed.
std::wstring CAddLocalAppDlg::Path() const { return TrimBlanks(m_path->text().toStdWString()); }

std::wstring CAddLocalAppDlg::CommandLine() const { return m_command->text().toStdWString(); }

void CAddLocalAppDlg::Browse()
{
    QFileDialog dialog(this, QString(), QString(), QString::fromStdWString(Text(L"IDS_SEARCH_FILTER", L"All files (*)")));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // A cancelled file dialog leaves the path already in the edit untouched.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        m_path->setText(dialog.selectedFiles().front());
}

void CAddLocalAppDlg::OnOK()
{
    if (Path().empty()) {
        // Calling an empty std::function would throw, so a cleared showMessage refuses the path
        // silently. The dialog stays open either way.
        if (showMessage)
            showMessage(L"IDS_APPNAME_EMPTY");
        return;
    }
    accept();
}

std::optional<LocalApp> AskLocalApp(QWidget *owner, int mode, const LocalApp &current)
{
    CAddLocalAppDlg dialog(mode, current.path, current.commandLine, owner);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The edits belong to the dialog, so their texts are copied out before it is destroyed on
    // return.
    return LocalApp{dialog.Path(), dialog.CommandLine()};
}

std::optional<std::wstring> LocalAppPath(const std::wstring &key)
{
    // Only the first "+" separates, so a path may contain more of them: "3+/opt/a+b" gives
    // "/opt/a+b". A key ending in its only "+" gives an empty path, not none.
    const auto plus = key.find(L'+');
    if (plus == std::wstring::npos)
        return std::nullopt;
    return key.substr(plus + 1);
}

// The comparison is exact, including letter case, and ignores the command line.
bool HasLocalApp(const std::map<std::wstring, std::wstring> &section, const std::wstring &path)
{
    for (const auto &[key, value] : section)
        if (const auto p = LocalAppPath(key); p && *p == path)
            return true;
    return false;
}

std::wstring AddLocalAppEntry(std::map<std::wstring, std::wstring> &section, const std::wstring &path,
                              const std::wstring &commandLine)
{
    // A position number after a removal may equal a stored one: the first
    // free number from the count plus one upward.
    for (std::size_t n = section.size() + 1;; ++n) {
        const std::wstring key = std::to_wstring(n) + L"+" + path;
        if (section.emplace(key, commandLine).second)
            return key;
    }
}

} // namespace modeplugin
