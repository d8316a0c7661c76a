// The application object's two small dialogs: About (the program's version)
// and the language choice (written to PlexaExplorer.xml; takes effect in a
// new process).
#pragma once

#include <QCL_SoftwareUI/SUIDialog.h>

#include <functional>

class CSUIButton;
class CSUIStatic;
class QComboBox;

class CAboutDlg : public CSUIDialog {
    Q_OBJECT
public:
    enum { kVersionId = 1021, kIconId = 1082 };
    explicit CAboutDlg(QWidget *parent = nullptr);
    // The shown version text (control 1021).
    QString VersionText() const;
    CSUIButton *OkButton() const { return m_ok; }

private:
    CSUIStatic *m_version = nullptr;
    CSUIButton *m_ok = nullptr;
};

class CSelectLanguageDlg : public CSUIDialog {
    Q_OBJECT
public:
    enum { kComboId = 1081, kLabelId = 1083 };
    explicit CSelectLanguageDlg(QWidget *parent = nullptr);
    QComboBox *Combo() const { return m_combo; }
    CSUIButton *OkButton() const { return m_ok; }
    CSUIButton *CancelButton() const { return m_cancel; }
    // The restart question's answer hook: null asks with the message box.
    void SetAskRestart(std::function<int(const std::wstring &)> ask) { m_ask = std::move(ask); }

protected:
    bool OnInitDialog() override;

private:
    void OnOK();

    QComboBox *m_combo = nullptr;
    CSUIStatic *m_label = nullptr;
    CSUIButton *m_ok = nullptr;
    CSUIButton *m_cancel = nullptr;
    std::function<int(const std::wstring &)> m_ask;
};
