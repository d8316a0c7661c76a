// The exit tracking dialog.
#include "dialogs/DlgExitEventTracking.h"

#include "app/Texts.h"

#include <QCL_SoftwareUI/SUIButton.h>
#include <QCL_SoftwareUI/SUIStatic.h>

#include <QComboBox>
#include <QPlainTextEdit>

namespace {

// The layout as made, shared by every instance: each control's rectangle and
// the client size it was made for.
struct ExitDlgLayout {
    bool recorded = false;
    QSize client;
    QRect text, reasons, ok, cancel;
};

ExitDlgLayout &Layout()
{
    static ExitDlgLayout layout;
    return layout;
}

constexpr int kClientWidth = 488, kClientHeight = 282;

} // namespace

CDlgExitEventTracking::CDlgExitEventTracking(QWidget *parent,
                                             std::function<std::wstring(const std::wstring &)> text)
    : CSUIDialog(parent, ui::WS_CAPTION | ui::WS_SYSMENU | ui::WS_THICKFRAME), m_lookup(std::move(text))
{
    if (!m_lookup)
        m_lookup = [](const std::wstring &key) { return explorer::Text(key.c_str()); };
    setWindowTitle(QStringLiteral("Exit event tracking"));
    resize(kClientWidth, kClientHeight);
    m_question = new CSUIStatic(Client());
    m_question->CreateStatic(QRect(16, 12, kClientWidth - 32, 24), Client(), kQuestionId,
                             L"System operation is normal ?", ui::WS_CHILD | ui::WS_VISIBLE);
    m_edit = new QPlainTextEdit(Client());
    m_edit->setObjectName(QStringLiteral("ExitText"));
    m_edit->setGeometry(16, 42, kClientWidth - 32, 150);
    m_edit->setProperty("plexaWantReturn", true);
    m_edit->setProperty("plexaControlId", static_cast<int>(kTextId));
    m_reasons = new QComboBox(Client());
    m_reasons->setObjectName(QStringLiteral("ExitReasons"));
    m_reasons->setGeometry(16, 200, kClientWidth - 32, 26);
    m_reasons->setProperty("plexaControlId", static_cast<int>(kReasonsId));
    m_ok = new CSUIButton(Client());
    m_ok->CreatePushButton(QRect(kClientWidth - 16 - 94 - 10 - 94, 238, 94, 30), Client(), ui::IDOK, L"OK", 0);
    m_cancel = new CSUIButton(Client());
    m_cancel->CreatePushButton(QRect(kClientWidth - 16 - 94, 238, 94, 30), Client(), ui::IDCANCEL, L"Cancel", 0);
    connect(m_ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

bool CDlgExitEventTracking::OnInitDialog()
{
    const bool result = CSUIDialog::OnInitDialog();
    if (const std::wstring t = m_lookup(L"IDD_DIALOG_EXIT_EVENT_TRACKING"); !t.empty())
        setWindowTitle(QString::fromStdWString(t));
    if (const std::wstring t = m_lookup(L"IDC_STATIC_ASK_SYSTEM_OPERATION_IS_NORMAL"); !t.empty())
        m_question->SetText(t);
    if (const std::wstring t = m_lookup(L"IDOK"); !t.empty())
        m_ok->setText(QString::fromStdWString(t));
    if (const std::wstring t = m_lookup(L"IDCANCEL"); !t.empty())
        m_cancel->setText(QString::fromStdWString(t));
    QStringList reasons;
    for (int i = 1; i <= 30; ++i) {
        const QString t = QString::fromStdWString(m_lookup(L"IDS_EXIT_EVENT_TRACKING_" + std::to_wstring(i))).trimmed();
        if (!t.isEmpty())
            reasons << t;
    }
    m_reasons->clear();
    m_reasons->addItems(reasons);
    m_reasons->setCurrentIndex(-1);
    m_reasons->setVisible(!reasons.isEmpty());
    m_edit->setFocus();
    return result;
}

void CDlgExitEventTracking::OnOK()
{
    std::wstring result = m_reasons->isVisible() && m_reasons->currentIndex() >= 0
                              ? m_reasons->currentText().toStdWString()
                              : std::wstring();
    if (!result.empty())
        result += L"\r\n";
    QString typed = m_edit->toPlainText();
    typed.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    result += typed.toStdWString();
    std::wstring bare = result;
    for (std::size_t at = bare.find(L"\r\n"); at != std::wstring::npos; at = bare.find(L"\r\n"))
        bare.erase(at, 2);
    if (bare.empty()) {
        // Nothing said: the dialog stays, the box takes the focus.
        m_edit->setFocus();
        return;
    }
    m_text = result;
    accept();
}

void CDlgExitEventTracking::__ES__RepositionControls(bool init)
{
    CSUIDialog::__ES__RepositionControls(init);
    ExitDlgLayout &l = Layout();
    if (init) {
        if (!l.recorded) {
            l.recorded = true;
            l.client = QSize(kClientWidth, kClientHeight);
            l.text = m_edit->geometry();
            l.reasons = m_reasons->geometry();
            l.ok = m_ok->geometry();
            l.cancel = m_cancel->geometry();
        }
        return;
    }
    if (!l.recorded)
        return;
    const QSize now = Client()->size();
    const int dx = now.width() - l.client.width(), dy = now.height() - l.client.height();
    // The text box grows with the dialog; the list follows its bottom and
    // grows in width; the buttons keep their size at the lower right.
    m_edit->setGeometry(l.text.adjusted(0, 0, dx, dy));
    m_reasons->setGeometry(l.reasons.translated(0, dy).adjusted(0, 0, dx, 0));
    m_ok->setGeometry(l.ok.translated(dx, dy));
    m_cancel->setGeometry(l.cancel.translated(dx, dy));
    m_question->resize(std::max(40, kClientWidth - 32 + dx), m_question->height());
}
