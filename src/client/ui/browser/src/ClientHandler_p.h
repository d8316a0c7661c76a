// cef_client::ClientHandler: the library's side of one browser control's
// pages. It receives the companion's events, keeps the browsers it made (the
// last one made is current) and hands the events to its delegate until the
// delegate detaches. UI thread only.
#pragma once

#include <QCL_SoftwareUI/WebBrowserHost.h>

#include <memory>
#include <utility>
#include <vector>

class CSUICefControlDelegate;

namespace cef_client {

class ClientHandler : public IWebEvents, public std::enable_shared_from_this<ClientHandler> {
public:
    ClientHandler(CSUICefControlDelegate *delegate, QUrl startAddress, bool contextMenu);
    ~ClientHandler() override;

    // Loads the companion when needed and asks it for a browser; the browser
    // is reported later through OnAfterCreated. False when the companion
    // cannot be loaded (logged).
    bool CreateBrowser(QWidget *parent);
    IWebBrowser *GetBrowser() const { return m_current; }
    const QUrl &StartAddress() const { return m_start; }
    void DetachDelegate() { m_delegate = nullptr; }
    void SetPageScript(QString script) { m_pageScript = std::move(script); }
    // Closes every browser made here: at once, or, when called from inside
    // one of their events, once that event has returned.
    void CloseAllBrowsers();

    void OnAfterCreated(IWebBrowser *browser) override;
    void OnAddressChange(IWebBrowser *browser, const QUrl &address) override;
    void OnTitleChange(IWebBrowser *browser, const QString &title) override;
    void OnFullscreenModeChange(IWebBrowser *browser, bool fullscreen) override;
    void OnLoadingStateChange(IWebBrowser *browser, bool loading, bool canGoBack, bool canGoForward) override;
    void OnFaviconChange(IWebBrowser *browser, const QIcon &icon) override;
    void OnDocumentChange(IWebBrowser *browser) override;
    void OnCallCppFunction(IWebBrowser *browser, const QString &name, const QString &parameters, int callbackId,
                           const QUrl &pageUrl) override;
    void OnExecuteCppCallback(IWebBrowser *browser, const QString &result, int callId) override;
    void OnBrowserClosed(IWebBrowser *browser) override;

private:
    void CloseNow();
    // Hands one event to the delegate, counting the events under way.
    template <class F> void Deliver(F &&f);

    CSUICefControlDelegate *m_delegate;
    QUrl m_start;
    bool m_contextMenu;
    QString m_pageScript;
    std::vector<std::unique_ptr<IWebBrowser>> m_browsers;
    IWebBrowser *m_current = nullptr;
    int m_delivering = 0;
};

// The companion's creation function, loaded once per process; null when the
// companion is missing or refused (logged once).
CreateWebBrowserFn WebCompanion();

} // namespace cef_client
