// CSUICefControlDelegate and CSUICefControl: the embedded browser of the
// client. The control is a widget that hosts one web page; its delegate half
// keeps the browser, the client handler, the current address and the script
// bridge (CefJSBridge.h), and offers navigation and the bridge to its users.
//
// The web engine itself lives in the companion library QCL_SoftwareUI_Web,
// loaded at the first InitBrowser, so programs that never show a page never
// load it. The control tells its notify window with window messages
// (ui::SendMessage): 0x2400 when its browser exists (once), 0x2404 when the
// page title changes (lParam a std::string* in UTF-8, valid during the call).
//
// UI thread only, except CallJSFunction, which may be called from any thread.
#pragma once

#include <QCL_SoftwareUI/CefJSBridge.h>

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <utility>

class QIcon;

namespace cef_client {
class IWebBrowser;
class ClientHandler;
} // namespace cef_client

inline constexpr unsigned WM_CEF_BROWSER_CREATED = 0x2400;
inline constexpr unsigned WM_CEF_BROWSER_CLOSE_REQUESTED = 0x2401;
inline constexpr unsigned WM_CEF_BROWSER_CLOSED = 0x2402;
inline constexpr unsigned WM_CEF_TITLE_CHANGED = 0x2404;

class PLEXA_API CSUICefControlDelegate {
public:
    using CefString = cef_client::CefString;

    CSUICefControlDelegate();
    CSUICefControlDelegate(const CSUICefControlDelegate &other);
    CSUICefControlDelegate &operator=(const CSUICefControlDelegate &other);
    virtual ~CSUICefControlDelegate();

    // ---- Events of the client handler (UI thread) ----
    virtual void OnBrowserCreated(cef_client::IWebBrowser *browser);
    virtual void OnBrowserClosing(cef_client::IWebBrowser *browser);
    virtual void OnBrowserClosed(cef_client::IWebBrowser *browser);
    virtual void OnSetAddress(const std::string &address);
    virtual void OnSetTitle(const std::string &title);
    virtual void OnSetFavicon(const QIcon &icon);
    virtual void OnSetFullscreen(bool fullscreen);
    virtual void OnAutoResize(const QSize &size);
    virtual void OnSetLoadingState(bool loading, bool canGoBack, bool canGoForward);
    virtual void OnTakeFocus(bool next);
    virtual bool OnExecuteCppFunc(const CefString &name, const CefString &parameters, int callbackId,
                                  cef_client::IWebBrowser *browser, const QUrl &pageUrl);
    virtual bool OnExecuteCppCallbackFunc(int callId, const CefString &result);
    virtual void DettachDevTools();
    virtual bool IsAttachedDevTools() const;

    // ---- Navigation (no-ops without a browser) ----
    void LoadURL(const CefString &address);
    void GoBack();
    void GoForward();
    bool CanGoBack();
    bool CanGoForward();
    void Refresh();
    void StopLoad();
    bool IsLoading();
    void StartDownload(const CefString &address);
    void SetZoomLevel(float level);
    QWidget *GetCefHandle() const;
    std::wstring GetUrl();
    CefString GetBrowserURL();
    std::string GetUTF8BrowserURL();
    static CefString GetMainURL(const CefString &address);

    // ---- Script bridge ----
    bool RegisterCppFunc(const std::wstring &name, cef_client::CefJSBridge::CppFunction function, bool global);
    void UnRegisterCppFunc(const std::wstring &name);
    bool CallJSFunction(const std::wstring &name, const std::wstring &parameters,
                        std::function<void(const std::string &)> handler, const std::wstring &frameName);
    bool CallJSFunction(const std::wstring &name, const std::wstring &parameters,
                        std::function<void(const std::string &)> handler, int frameId);

    std::shared_ptr<cef_client::CefJSBridge> Bridge() const { return m_bridge; }
    cef_client::IWebBrowser *Browser() const { return m_browser; }

protected:
    cef_client::IWebBrowser *CurrentBrowser() const;
    bool CallJSInFrame(const std::wstring &name, const std::wstring &parameters,
                       std::function<void(const std::string &)> handler, bool mainFrame, int frameId);

    bool m_devToolsAttached = false;
    cef_client::IWebBrowser *m_browser = nullptr;
    std::shared_ptr<cef_client::ClientHandler> m_handler;
    std::shared_ptr<cef_client::CefJSBridge> m_bridge;
    std::wstring m_url;
};

class PLEXA_API CSUICefControl : public QWidget, public CSUICefControlDelegate {
    Q_OBJECT
public:
    explicit CSUICefControl(QWidget *notifyWnd = nullptr, QWidget *parent = nullptr);
    ~CSUICefControl() override;

    void SetNotifyHWnd(QWidget *notifyWnd) { m_notify = notifyWnd; }
    // Asks for the browser once: 1 when it has been requested (now or
    // earlier), 0 while the control has no size. An empty address loads the
    // start page.
    int InitBrowser(std::wstring address);
    void SetIsShowConnextMenu(bool show) { m_showContextMenu = show; }
    // A script of the owner run in every page after the bridge's (set
    // before InitBrowser).
    void SetPageScript(std::wstring script) { m_pageScript = std::move(script); }
    const std::wstring &StartPage() const { return m_startPage; }

    void OnBrowserCreated(cef_client::IWebBrowser *browser) override;
    void OnSetTitle(const std::string &title) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_notify;
    bool m_browserRequested = false;
    std::wstring m_startPage;
    bool m_showContextMenu = false;
    std::wstring m_pageScript;
};
