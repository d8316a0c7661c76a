// The local application dialog of a mode: a program path and its command
// line. Mode 1 adds (the path may be browsed for), mode 2 edits (the path
// stays). OK refuses an empty path ("IDS_APPNAME_EMPTY"). GUI thread only.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>

#include <functional>
#include <optional>
#include <string>

class QLineEdit;
class QPushButton;

namespace modeplugin {

class CAddLocalAppDlg : public CSUIDialog {
    Q_OBJECT
public:
    CAddLocalAppDlg(int mode, const std::wstring &path, const std::wstring &commandLine, QWidget *parent);
    QLineEdit *PathEdit() const { return m_path; }
    QPushButton *BrowseButton() const { return m_browse; }
    std::wstring Path() const;
    std::wstring CommandLine() const;
    void OnOK();
    std::function<void(const std::wstring &key)> showMessage;

private:
    void Browse();
    QLineEdit *m_path = nullptr, *m_command = nullptr;
    QPushButton *m_browse = nullptr;
};

struct LocalApp {
    std::wstring path, commandLine;
};
// Runs the dialog modally; none when cancelled.
std::optional<LocalApp> AskLocalApp(QWidget *owner, int mode, const LocalApp &current);

// The "Local App" section of a mode: keys "%d+path".
// The path of a key (after its first "+"); none for a key without "+".
std::optional<std::wstring> LocalAppPath(const std::wstring &key);
// Whether the section holds the path under any position.
bool HasLocalApp(const std::map<std::wstring, std::wstring> &section, const std::wstring &path);
// Adds the application under the first free position from the entry count
// plus one upward; its key.
std::wstring AddLocalAppEntry(std::map<std::wstring, std::wstring> &section, const std::wstring &path,
                              const std::wstring &commandLine);

} // namespace modeplugin
