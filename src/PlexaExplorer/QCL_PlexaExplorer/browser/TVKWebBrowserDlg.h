// CTVKWebBrowserDlg: the skinned dialog in which the client shows a page of
// the system (log and event pages, a window's signal path), its client area
// filled by the log browser view. The page address gets the operator's
// language ("sysLang": "gb" for chs, "bg" for cht, else the UI code). Enter
// does not close it; Escape and the close box do. A modeless dialog deletes
// itself once closed. While a user-log deletion of its page runs, the
// waiting tip is up. UI thread only.
#pragma once

#include "chrome/Tips.h"

#include <QCL_SoftwareUI/SUIDialog.h>

#include <QFuture>
#include <QPointer>
#include <QRect>

#include <string>

class CTVKWebBrowser;

class CTVKWebBrowserDlg : public CSUIDialog {
    Q_OBJECT
public:
    // The template's client size (320 x 200 dialog units of the system font).
    static QSize TemplateSize();

    CTVKWebBrowserDlg(const std::wstring &title, const std::wstring &address, const QRect &rect, bool modal,
                      QWidget *parent = nullptr);
    ~CTVKWebBrowserDlg() override;

    // The address with the language parameter, as the page is loaded.
    static std::wstring AddressWithLanguage(const std::wstring &address, const std::wstring &uiLanguage);

    CTVKWebBrowser *View() const { return m_view; }
    const std::wstring &Address() const { return m_address; }
    bool IsModal() const { return m_modal; }
    CWaitingTipsDlg *WaitingTip() const { return m_tip; }

    // The waiting tip until the deletion completes (0x40A of the design).
    void ShowDeletionWait(QFuture<void> deletion);

protected:
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_modal = false;
    QRect m_rect;
    std::wstring m_address;
    std::wstring m_title;
    CTVKWebBrowser *m_view = nullptr;
    QPointer<CWaitingTipsDlg> m_tip;
};
