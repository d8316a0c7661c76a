// The browser dialog.
#include "browser/TVKWebBrowserDlg.h"

#include "browser/TVKWebBrowser.h"
#include "chrome/Tips.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_SoftwareUI/DialogUnits.h>

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>

#include <cwctype>

namespace {

std::wstring Lower(std::wstring text)
{
    for (wchar_t &c : text)
        c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

} // namespace

QSize CTVKWebBrowserDlg::TemplateSize()
{
    return ui::DialogUnitsToPixels(320, 200);
}

CTVKWebBrowserDlg::CTVKWebBrowserDlg(const std::wstring &title, const std::wstring &address, const QRect &rect,
                                     bool modal, QWidget *parent)
    : CSUIDialog(parent), m_modal(modal), m_rect(rect), m_address(address), m_title(title)
{
    m_view = new CTVKWebBrowser(Client());
    QPointer<CTVKWebBrowserDlg> self(this);
    m_view->onDeletionStarted = [self](QFuture<void> deletion) {
        if (self)
            self->ShowDeletionWait(deletion);
    };
    if (!modal)
        setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("PlexaExplorer"));
    resize(TemplateSize());
}

CTVKWebBrowserDlg::~CTVKWebBrowserDlg() = default;

std::wstring CTVKWebBrowserDlg::AddressWithLanguage(const std::wstring &address, const std::wstring &uiLanguage)
{
    std::wstring code = uiLanguage;
    const std::wstring lower = Lower(uiLanguage);
    if (lower == L"chs")
        code = L"gb";
    else if (lower == L"cht")
        code = L"bg";
    // An address without a query would not carry the parameter as one.
    const bool hasQuery = address.find(L'?') != std::wstring::npos;
    return address + (hasQuery ? L"&sysLang=" : L"?sysLang=") + code;
}

bool CTVKWebBrowserDlg::OnInitDialog()
{
    const bool result = CSUIDialog::OnInitDialog();
    if (!m_rect.isEmpty())
        resize(m_rect.size());
    // Centred on the owner (or the screen); a given rectangle decides the size.
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect around = owner ? owner->frameGeometry()
                               : (screen() ? screen()->availableGeometry() : QRect(QPoint(0, 0), size()));
    move(around.center() - QPoint(width() / 2, height() / 2));
    m_view->setGeometry(QRect(QPoint(0, 0), Client()->size()));
    m_view->show();
    m_view->InitBrowser(AddressWithLanguage(m_address, getUIlang() ? getUIlang() : L""));
    setWindowTitle(QString::fromStdWString(m_title));
    return result;
}

void CTVKWebBrowserDlg::resizeEvent(QResizeEvent *event)
{
    CSUIDialog::resizeEvent(event);
    if (m_view)
        m_view->setGeometry(QRect(QPoint(0, 0), Client()->size()));
}

void CTVKWebBrowserDlg::ShowDeletionWait(QFuture<void> deletion)
{
    if (deletion.isFinished())
        return;
    if (!m_tip)
        m_tip = new CWaitingTipsDlg(this);
    m_tip->WaitFor(deletion);
    m_tip->ShowCentred();
}
