// The seam between the UI library and its web-engine companion
// (QCL_SoftwareUI_Web, loaded at the first InitBrowser). The companion makes
// one page with its view per browser (IWebBrowser, the browser role the
// delegate keeps) and reports the page's events to an IWebEvents, the client
// handler of the library. Everything here runs on the UI thread.
#pragma once

#include <platform/export.h>

#include <QString>
#include <QUrl>

#include <string>

class QWidget;
class QIcon;

namespace cef_client {

class IWebBrowser {
public:
    virtual ~IWebBrowser() = default;
    virtual int GetIdentifier() const = 0;
    virtual QWidget *View() const = 0;
    virtual void LoadURL(const QUrl &address) = 0;
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual bool CanGoBack() const = 0;
    virtual bool CanGoForward() const = 0;
    virtual void Reload() = 0;
    virtual void StopLoad() = 0;
    virtual bool IsLoading() const = 0;
    virtual QUrl MainFrameURL() const = 0;
    virtual void StartDownload(const QUrl &address) = 0;
    virtual void SetZoomLevel(double level) = 0;
    // Bridge messages to the page's main frame.
    virtual void SendCallJsFunction(const QString &name, const QString &parameters, int callId, int frameId) = 0;
    virtual void SendExecuteJsCallback(int callbackId, bool error, const QString &result) = 0;
    // Increases with every document the main frame shows; replies meant for
    // an older document are dropped.
    virtual unsigned DocumentNumber() const = 0;
    // The page's renderer process (0 while none runs).
    virtual long long RenderProcessId() const = 0;
};

// What the companion reports about one browser.
class IWebEvents {
public:
    virtual ~IWebEvents() = default;
    virtual void OnAfterCreated(IWebBrowser *browser) = 0;
    virtual void OnAddressChange(IWebBrowser *browser, const QUrl &address) = 0;
    virtual void OnTitleChange(IWebBrowser *browser, const QString &title) = 0;
    virtual void OnFullscreenModeChange(IWebBrowser *browser, bool fullscreen) = 0;
    virtual void OnLoadingStateChange(IWebBrowser *browser, bool loading, bool canGoBack, bool canGoForward) = 0;
    virtual void OnFaviconChange(IWebBrowser *browser, const QIcon &icon) = 0;
    // A new document replaced the old one in the main frame.
    virtual void OnDocumentChange(IWebBrowser *browser) = 0;
    virtual void OnCallCppFunction(IWebBrowser *browser, const QString &name, const QString &parameters,
                                   int callbackId, const QUrl &pageUrl) = 0;
    virtual void OnExecuteCppCallback(IWebBrowser *browser, const QString &result, int callId) = 0;
    virtual void OnBrowserClosed(IWebBrowser *browser) = 0;
};

// What the companion needs to know of a new browser.
struct WebBrowserSettings {
    QUrl startAddress;    // loaded first; the crash rule reloads it
    bool contextMenu = false;
    // The owner's script, run in every main-frame document after the
    // bridge's own (so it may use CefWebInstance).
    QString pageScript;
};

// The companion's one export: makes a browser as a child of parent covering
// rect; the events go to events until the browser is deleted.
using CreateWebBrowserFn = IWebBrowser *(*)(QWidget *parent, IWebEvents *events, const WebBrowserSettings *settings);
inline constexpr const char *kCreateWebBrowserExport = "QCL_SoftwareUI_Web_CreateBrowser";

// ---- Rules the companion applies (kept here so they are tested without an engine) ----

// The page shown for a failed load: address and error texts as text, the
// address's link percent-encoded.
PLEXA_API QString FailedLoadPage(const QUrl &address, const QString &errorName, int errorCode,
                                 const QString &errorText);
// Whether a load that ended shows the failed-load page: only a failed one,
// and not when it was aborted (a stop, a newer navigation) or handed to an
// outside program's scheme.
PLEXA_API bool ShowsFailedLoadPage(bool failed, int errorCode, const QUrl &address);
// Whether the start address is loaded again after the page's process ended.
PLEXA_API bool ReloadAfterProcessEnd(const QString &startAddress, const QString &currentAddress);

} // namespace cef_client
