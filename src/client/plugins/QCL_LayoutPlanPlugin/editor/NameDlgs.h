// The two small name dialogs of the mode plug-in: the group dialog (a group's
// name of at most 64 characters, under its parent group; adding or
// modifying) and the mode-name dialog of Save as (1 to 128 characters). OK
// trims the name and refuses an empty one (and a mode name over 128
// characters) with its message, keeping the dialog open. GUI thread only.
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>

#include <functional>
#include <optional>
#include <string>

class QLineEdit;

namespace modeplugin {

class CNameDlgBase : public CSUIDialog {
    Q_OBJECT
public:
    QLineEdit *NameEdit() const { return m_name; }
    // The trimmed name after OK.
    const std::wstring &Name() const { return m_result; }
    // OK: checks the name; closes with OK when it holds.
    void OnOK();
    // A refusal's message by its language key (a message box by default).
    std::function<void(const std::wstring &key)> showMessage;

protected:
    CNameDlgBase(QWidget *parent, const std::wstring &caption, const std::wstring &label, const std::wstring &name,
                 int maxLength, std::wstring emptyKey, std::size_t longest);
    QLineEdit *m_name = nullptr;

private:
    std::wstring m_emptyKey, m_result;
    std::size_t m_longest = 0;
};

class CDlgGroupProperty : public CNameDlgBase {
    Q_OBJECT
public:
    static constexpr int kMaxName = 64;
    // Mode 2 modifies the group, any other adds one.
    CDlgGroupProperty(const std::wstring &name, int mode, QWidget *parent);
    QLineEdit *ParentEdit() const { return m_parent; }

private:
    QLineEdit *m_parent = nullptr;
};

class CDlgModeName : public CNameDlgBase {
    Q_OBJECT
public:
    static constexpr std::size_t kMaxName = 128;
    CDlgModeName(const std::wstring &name, QWidget *parent);
};

// Runs the dialogs modally; none when cancelled.
std::optional<std::wstring> AskGroupName(QWidget *owner, const std::wstring &current);
std::optional<std::wstring> AskModeName(QWidget *owner, const std::wstring &current);

} // namespace modeplugin
