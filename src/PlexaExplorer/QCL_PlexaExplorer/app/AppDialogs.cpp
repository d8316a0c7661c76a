// About and language dialogs.
#include "app/AppDialogs.h"

#include "app/ExplorerApp.h"
#include "app/Profile.h"
#include "app/Texts.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/ExplorerConfig.h>
#include <QCL_PlexaExplorerHelper/HostMessages.h>
#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUIStatic.h>

#include <QComboBox>

// ---- About --------------------------------------------------------------------------------

CAboutDlg::CAboutDlg(QWidget *parent) : CSUIDialog(parent)
{
    setWindowTitle(QStringLiteral("About PlexaExplorer"));
    resize(380, 190);
    auto *name = new CSUIStatic(Client());
    name->CreateStatic(QRect(130, 30, 230, 24), Client(), 0, L"PlexaExplorer", ui::WS_CHILD | ui::WS_VISIBLE);
    m_version = new CSUIStatic(Client());
    m_version->CreateStatic(QRect(130, 60, 230, 24), Client(), kVersionId, L"X.0.0", ui::WS_CHILD | ui::WS_VISIBLE);
    // Replaces the placeholder given at creation, so the control shows the label, one space and
    // the version.
    m_version->SetWindowText((explorer::QText(L"IDS_ABOUT_VERSION") + QLatin1Char(' ') + explorer::FileVersion())
                                 .toStdWString());
    // The bare version is kept apart from the shown text, so VersionText() needs no parsing of a
    // label that changes with the language.
    m_version->setProperty("plexaVersion", explorer::FileVersion());
    auto *note = new CSUIStatic(Client());
    note->CreateStatic(QRect(130, 90, 230, 24), Client(), 0, explorer::Text(L"IDS_ABOUT_COPYRIGHT").c_str(), ui::WS_CHILD | ui::WS_VISIBLE);
    m_ok = new CSUIButton(Client());
    m_ok->CreatePushButton(QRect(270, 140, 94, 30), Client(), ui::IDOK, explorer::Text(L"IDOK").c_str(), 0);
    connect(m_ok, &QAbstractButton::clicked, this, &QDialog::accept);
}

QString CAboutDlg::VersionText() const { return m_version->property("plexaVersion").toString(); }

// ---- Language -----------------------------------------------------------------------------

CSelectLanguageDlg::CSelectLanguageDlg(QWidget *parent) : CSUIDialog(parent)
{
    // The English captions set in this constructor stay in place wherever OnInitDialog() finds no
    // text for the current language.
    setWindowTitle(QStringLiteral("Language Select"));
    resize(340, 150);
    m_label = new CSUIStatic(Client());
    m_label->CreateStatic(QRect(20, 24, 90, 26), Client(), kLabelId, L"Language:", ui::WS_CHILD | ui::WS_VISIBLE);
    m_combo = new QComboBox(Client());
    m_combo->setGeometry(110, 24, 200, 26);
    m_ok = new CSUIButton(Client());
    m_ok->CreatePushButton(QRect(110, 90, 94, 30), Client(), ui::IDOK, L"OK", 0);
    m_cancel = new CSUIButton(Client());
    m_cancel->CreatePushButton(QRect(216, 90, 94, 30), Client(), ui::IDCANCEL, L"Cancel", 0);
    // OK goes through OnOK(), which stores the choice before closing; Cancel goes straight to
    // reject() and writes nothing.
    connect(m_ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

bool CSelectLanguageDlg::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    // An empty text means there is no translation, and the caption from the constructor is kept;
    // the three lookups below follow the same rule.
    if (const QString t = explorer::QText(L"IDD_DIALOG_LANGUAGESELECT"); !t.isEmpty())
        setWindowTitle(t);
    if (const std::wstring &t = explorer::Text(L"IDC_STATIC_LANGUAGE"); !t.empty())
        m_label->SetWindowText(t);
    if (const std::wstring &t = explorer::Text(L"IDOK"); !t.empty())
        m_ok->setText(QString::fromStdWString(t));
    if (const std::wstring &t = explorer::Text(L"IDCANCEL"); !t.empty())
        m_cancel->setText(QString::fromStdWString(t));
    const QString current = QString::fromWCharArray(getUIlang());
    // Both are combo indexes, with -1 for "not found".
    int chosen = -1, fallback = -1;
    // The table ends at a row whose code is null; a null table leaves the combo empty.
    for (const UILANG_ITEM *row = enumUIlang(); row && row->code; ++row) {
        const QString code = QString::fromWCharArray(row->code);
        // The shown name falls back in steps: the row's own name, then the program text filed
        // under the code, then the code itself, so no entry is blank.
        QString shown = row->name ? QString::fromWCharArray(row->name) : QString();
        if (shown.isEmpty())
            shown = explorer::QText(row->code);
        if (shown.isEmpty())
            shown = code;
        // The code travels as item data, because OnOK() needs it and the shown name may be
        // translated.
        m_combo->addItem(shown, code);
        if (code == current)
            chosen = m_combo->count() - 1;
        // The first default row wins, while a repeated current code above would let the last one
        // win.
        if (row->isDefault && fallback < 0)
            fallback = m_combo->count() - 1;
    }
    // With the current language in the second row and the default in the first, chosen is 1 and
    // fallback 0, so index 1 is selected. If both are -1 the selection is cleared, and OnOK() then
    // only closes the dialog.
    m_combo->setCurrentIndex(chosen >= 0 ? chosen : fallback);
    return true;
}

void CSelectLanguageDlg::OnOK()
{
    const int index = m_combo->currentIndex();
    if (index >= 0) {
        const std::wstring code = m_combo->itemData(index).toString().toStdWString();
        // Confirming the language already in use neither writes nor asks.
        if (code != getUIlang()) {
            // The item is found as data; the core's writer saves the whole file atomically.
            OidValueMap items;
            GetOidFromXML(items, L"Lang");
            // The choice is stored only over an existing language item; without one, the restart
            // question is skipped too.
            if (items.count(L"language")) {
                PushOidValue2XML(L"language", code.c_str(), L"Lang");
                explorer::CExplorerProfile::SetInt(QStringLiteral("Settings"), QStringLiteral("LanguageSetting"), 1);
                const std::wstring &question = explorer::Text(L"IDD_STR_RESTART");
                // A hook set through SetAskRestart() must answer with the message box's button
                // ids, since only IDYES leads on to the restart.
                const int answer = m_ask ? m_ask(question)
                                         : CSUIMsgBox(this, question.c_str(), L"", ui::MB_YESNO | ui::MB_ICONQUESTION);
                // The choice is already written here, so any other answer merely leaves this
                // process running as it is.
                if (answer == ui::IDYES)
                    if (CPlexaExplorerApp *app = CPlexaExplorerApp::Get(); app && app->MainWnd())
                        ui::PostMessage(app->MainWnd(), explorer_msg::WM_USER_QUIT, 0,
                                        explorer_msg::kQuitRestartForLanguage);
            }
        }
    }
    // Reached on every path, so an accepted result does not tell the caller that the language
    // changed.
    accept();
}
