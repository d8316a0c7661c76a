// QCL_SoftwareUI_Web: the web-engine companion of the UI library. One
// browser is a QWebEnginePage with its QWebEngineView and a web channel
// carrying the bridge object; the page half of the bridge is a script
// injected into every document of the main frame. The library loads this
// file at the first InitBrowser and talks to it only through
// WebBrowserHost.h.
#include <QCL_SoftwareUI/WebBrowserHost.h>

#include <QFile>
#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <atomic>

namespace cef_client {
namespace {

// ---- Page half of the bridge ------------------------------------------------------

// CefWebInstance.call(name, [value,] callback) and .register(name, fn) over
// the channel object "plexaBridge". The space key is consumed while no
// editable field has the focus.
const char kBridgeScript[] = R"JS(
(function () {
  if (window.CefWebInstance) return;
  var callbacks = {}, nextId = 0, functions = {}, bridge = null, queue = [], channelObjects = null;
  function whenReady(fn) { if (bridge) fn(bridge); else queue.push(fn); }
  function parse(text) { try { return JSON.parse(text); } catch (e) { return text; } }
  window.CefWebInstance = {
    // call(name, callback) sends "{}"; call(name, value, callback) sends the
    // page's JSON.stringify of the value. Anything else (no callback, a value
    // that stringifies to nothing) is refused before an id is taken.
    call: function (name, arg1, arg2) {
      var text, callback;
      if (typeof arg1 === 'function') { text = '{}'; callback = arg1; }
      else { text = JSON.stringify(arg1); callback = arg2; }
      if (typeof name !== 'string' || typeof text !== 'string' || typeof callback !== 'function')
        throw new Error('Invalid arguments.');
      var id = nextId++;
      callbacks[id] = callback;
      whenReady(function (b) { b.CallCppFunction(name, text, id); });
    },
    // A name is registered once per page; a second registration fails and
    // the first function stays.
    register: function (name, callback) {
      if (typeof name !== 'string' || typeof callback !== 'function') throw new Error('Invalid arguments.');
      if (Object.prototype.hasOwnProperty.call(functions, name)) throw new Error('Failed to register function.');
      functions[name] = callback;
    },
    // Further objects the owner put on this page's channel (none by default).
    channelObject: function (name) {
      return channelObjects && name !== 'plexaBridge' ? channelObjects[name] : undefined;
    }
  };
  function editable(el) {
    if (!el) return false;
    if (el.isContentEditable) return true;
    var tag = (el.tagName || '').toLowerCase();
    return tag === 'input' || tag === 'textarea' || tag === 'select';
  }
  window.addEventListener('keydown', function (e) {
    if ((e.key === ' ' || e.keyCode === 32) && !editable(document.activeElement)) {
      e.preventDefault(); e.stopImmediatePropagation();
    }
  }, true);
  function connect() {
    new QWebChannel(qt.webChannelTransport, function (channel) {
      var b = channel.objects.plexaBridge;
      channelObjects = channel.objects;
      b.CallJsFunction.connect(function (name, parameters, callId, frameId) {
        var f = functions[name];
        if (typeof f !== 'function') return;
        var r = f(parse(parameters));
        if (r !== null && typeof r === 'object') b.ExecuteCppCallback(JSON.stringify(r), callId);
      });
      b.ExecuteJsCallback.connect(function (callbackId, error, result) {
        var cb = callbacks[callbackId];
        if (!cb) return;
        delete callbacks[callbackId];
        cb(error, parse(result));
      });
      bridge = b;
      var waiting = queue; queue = [];
      waiting.forEach(function (fn) { fn(b); });
    });
  }
  if (typeof qt !== 'undefined' && qt.webChannelTransport) connect();
})();
)JS";

// The channel library goes first because the bridge script calls connect() while it runs, and
// connect() needs the QWebChannel constructor to be defined by then.
QString PageScript()
{
    QFile channel(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString script;
    if (channel.open(QIODevice::ReadOnly))
        script = QString::fromUtf8(channel.readAll());
    return script + QString::fromUtf8(kBridgeScript);
}

// Shared by the browsers of this process and raised after each use, so the first browser gets id 1
// and the next one 2.
std::atomic<int> g_nextBrowserId{1};

class WebBrowser;

// The object the page sees as "plexaBridge": the four bridge messages.
class BridgeObject : public QObject {
    Q_OBJECT
public:
    // The owner is a plain back pointer. WebBrowser creates this object without a QObject parent
    // and deletes it in its destructor, so the pointer holds for the object's whole life.
    explicit BridgeObject(WebBrowser *owner) : m_owner(owner) {}

signals:
    // Travels from C++ to the page. The page answers through ExecuteCppCallback with the same
    // callId only if its function returns a non-null object; a function that returns a number, a
    // text or nothing sends no answer.
    void CallJsFunction(const QString &name, const QString &parameters, int callId, int frameId);
    // Answers a CallCppFunction with the id the page gave there. The page drops its callback at
    // the first answer, so a second one with the same id has no effect.
    void ExecuteJsCallback(int callbackId, bool error, const QString &result);

public slots:
    // Public slots are what the web channel lets the page call. The page counts callbackId from 0
    // in every new document, so the same id can come again after a navigation.
    void CallCppFunction(const QString &name, const QString &parameters, int callbackId);
    void ExecuteCppCallback(const QString &result, int callId);

private:
    WebBrowser *m_owner;
};

// A page that only catches the address a pop-up would show.
class PopupCatcher : public QWebEnginePage {
public:
    // The opening page is passed as the parent, so a catcher that never receives an address is
    // destroyed together with that page.
    PopupCatcher(QWebEngineProfile *profile, std::function<void(const QUrl &)> onAddress, QObject *parent)
        : QWebEnginePage(profile, parent), m_onAddress(std::move(onAddress))
    {
    }

protected:
    // Refuses every navigation, so the pop-up itself loads nothing; its first real address goes to
    // the handler instead.
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        // A pop-up can start out blank and get its address later, so blank addresses are passed
        // over and the catcher goes on waiting.
        if (m_onAddress && !url.isEmpty() && url.toString() != "about:blank") {
            // The handler is moved out and the member cleared before the call, so it runs once
            // even if another navigation arrives before the deferred deletion. The explicit
            // nullptr is needed because a moved-from std::function has an unspecified state.
            auto onAddress = std::move(m_onAddress);
            m_onAddress = nullptr;
            onAddress(url);
            // The engine is still inside this virtual call, so the object must outlive it; the
            // event loop deletes it later.
            deleteLater();
        }
        return false;
    }

private:
    std::function<void(const QUrl &)> m_onAddress;
};

class Page : public QWebEnginePage {
public:
    Page(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent) {}
    // Set by the WebBrowser constructor to its own LoadURL and copied into each PopupCatcher.
    std::function<void(const QUrl &)> loadInPlace;

protected:
    QWebEnginePage *createWindow(WebWindowType type) override
    {
        // A new tab opens nothing; any other pop-up shows its address here.
        if (type == WebBrowserBackgroundTab)
            return nullptr;
        // A foreground tab, a window or a dialog takes this path: the catcher waits for the
        // address and hands it to loadInPlace, which replaces the document in the opening page.
        return new PopupCatcher(profile(), loadInPlace, this);
    }
};

// ---- Browser ------------------------------------------------------------------------

class WebBrowser : public IWebBrowser {
public:
    // Page, channel, injected script, view and signal handlers are set up before the first load,
    // so the first document already has the bridge and its start is counted. The parent and events
    // must not be null; the events object is borrowed and is not deleted here.
    WebBrowser(QWidget *parent, IWebEvents *events, const WebBrowserSettings &settings)
        : m_id(g_nextBrowserId++), m_events(events), m_start(settings.startAddress)
    {
        // Created without a parent because the destructor deletes it at a fixed point in its
        // order.
        m_page = new Page(QWebEngineProfile::defaultProfile(), nullptr);
        // The engine's own error page is off because OnLoading puts a page of its own in place of
        // a failed load.
        m_page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        m_page->loadInPlace = [this](const QUrl &url) { LoadURL(url); };
        m_bridge = new BridgeObject(this);
        // The channel is a child of the page and goes with it, which is why the destructor does
        // not delete it.
        m_channel = new QWebChannel(m_page);
        m_channel->registerObject(QStringLiteral("plexaBridge"), m_bridge);
        m_page->setWebChannel(m_channel);

        QWebEngineScript script;
        script.setName(QStringLiteral("plexaBridge"));
        // The caller's script comes after the bridge and can therefore use CefWebInstance at once;
        // calls made before the channel is connected wait in the script's queue.
        script.setSourceCode(PageScript() + QStringLiteral("\n") + settings.pageScript);
        // At document creation the script runs ahead of the page's own scripts, so these find
        // CefWebInstance already there.
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        // Objects defined in an isolated world would be invisible to the page's scripts, so the
        // bridge has to live in the main world.
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        m_page->scripts().insert(script);

        m_view = new QWebEngineView(parent);
        m_view->setPage(m_page);
        m_view->setContextMenuPolicy(settings.contextMenu ? Qt::DefaultContextMenu : Qt::NoContextMenu);
        // The parent's size is taken once; nothing in this class follows later resizes.
        m_view->setGeometry(parent->rect());
        m_view->show();

        // Must come before load(), or the start of the first document could be missed and
        // DocumentNumber() would stay behind.
        Connect();
        m_page->load(m_start);
        // The browser is reported once it exists, after the caller returned.
        QTimer::singleShot(0, m_page, [this] { m_events->OnAfterCreated(this); });
    }

    // The order matters: stop forwarding, cut the signals, then delete the view, the page and last
    // the bridge. The page takes the channel with it, so the channel is gone before the object
    // registered on it.
    ~WebBrowser() override
    {
        // From here on FromPage and FromPageResult drop whatever still arrives from the page.
        m_closing = true;
        // The handlers capture this and call the events object, so they must not run for signals
        // sent during the teardown.
        QObject::disconnect(m_page, nullptr, nullptr, nullptr);
        // The view is a child of the host's widget and may have been destroyed with it; the
        // QPointer is null then. The page is not the view's child, so it survives this delete.
        if (m_view)
            delete m_view.data();
        // The page is also the context of the zero timers, so a load or report still pending is
        // dropped with it.
        delete m_page;
        delete m_bridge;
    }

    int GetIdentifier() const override { return m_id; }
    QWidget *View() const override { return m_view; }
    void LoadURL(const QUrl &address) override { m_page->load(address); }
    void GoBack() override { m_page->triggerAction(QWebEnginePage::Back); }
    void GoForward() override { m_page->triggerAction(QWebEnginePage::Forward); }
    bool CanGoBack() const override { return m_page->action(QWebEnginePage::Back)->isEnabled(); }
    bool CanGoForward() const override { return m_page->action(QWebEnginePage::Forward)->isEnabled(); }
    void Reload() override { m_page->triggerAction(QWebEnginePage::Reload); }
    void StopLoad() override { m_page->triggerAction(QWebEnginePage::Stop); }
    bool IsLoading() const override { return m_loading; }
    QUrl MainFrameURL() const override { return m_page->url(); }
    void StartDownload(const QUrl &address) override { m_page->download(address); }
    // The level is used as a plain factor: 1.5 shows the page at 150 percent, while zero or a
    // negative value gives 1.0.
    void SetZoomLevel(double level) override { m_page->setZoomFactor(level > 0 ? level : 1.0); }
    void SendCallJsFunction(const QString &name, const QString &parameters, int callId, int frameId) override
    {
        emit m_bridge->CallJsFunction(name, parameters, callId, frameId);
    }
    void SendExecuteJsCallback(int callbackId, bool error, const QString &result) override
    {
        emit m_bridge->ExecuteJsCallback(callbackId, error, result);
    }
    unsigned DocumentNumber() const override { return m_document; }
    long long RenderProcessId() const override { return m_page->renderProcessPid(); }

    // The address passed on is read from the engine at the time of the call, not taken from what
    // the page sent.
    void FromPage(const QString &name, const QString &parameters, int callbackId)
    {
        if (!m_closing)
            m_events->OnCallCppFunction(this, name, parameters, callbackId, m_page->url());
    }
    void FromPageResult(const QString &result, int callId)
    {
        if (!m_closing)
            m_events->OnExecuteCppCallback(this, result, callId);
    }

private:
    // Each handler captures this and has the page as its context, so a connection ends with the
    // page at the latest.
    void Connect()
    {
        QObject::connect(m_page, &QWebEnginePage::titleChanged, m_page,
                         [this](const QString &title) { m_events->OnTitleChange(this, title); });
        QObject::connect(m_page, &QWebEnginePage::urlChanged, m_page,
                         [this](const QUrl &url) { m_events->OnAddressChange(this, url); });
        QObject::connect(m_page, &QWebEnginePage::iconChanged, m_page,
                         [this](const QIcon &icon) { m_events->OnFaviconChange(this, icon); });
        // The request is taken by value because accept() changes it. It is accepted before the
        // host is told; toggleOn() is true on entering full screen and false on leaving.
        QObject::connect(m_page, &QWebEnginePage::fullScreenRequested, m_page,
                         [this](QWebEngineFullScreenRequest request) {
                             request.accept();
                             m_events->OnFullscreenModeChange(this, request.toggleOn());
                         });
        QObject::connect(m_page, &QWebEnginePage::loadingChanged, m_page,
                         [this](const QWebEngineLoadingInfo &info) { OnLoading(info); });
        // The status and exit code are ignored, so a normal exit and a crash of the render process
        // are handled alike.
        QObject::connect(m_page, &QWebEnginePage::renderProcessTerminated, m_page,
                         [this](QWebEnginePage::RenderProcessTerminationStatus, int) { OnProcessEnded(); });
    }

    // Runs for the start of a load and for its end. A start raises the document number before
    // OnDocumentChange, so the handler already reads the new number; the loading state is reported
    // after that.
    void OnLoading(const QWebEngineLoadingInfo &info)
    {
        // Stopped, succeeded and failed all count as no longer loading.
        m_loading = info.status() == QWebEngineLoadingInfo::LoadStartedStatus;
        if (m_loading) {
            ++m_document;
            m_events->OnDocumentChange(this);
        }
        m_events->OnLoadingStateChange(this, m_loading, CanGoBack(), CanGoForward());
        const QUrl failed = info.url();
        // Asked for every status, with the first argument true only for a failed load; a false
        // answer ends the handling here.
        if (!ShowsFailedLoadPage(info.status() == QWebEngineLoadingInfo::LoadFailedStatus, info.errorCode(), failed))
            return;
        // The engine's error text is the error's symbolic name ("net::ERR_...").
        const QString name = info.errorString().isEmpty() ? ErrorName(info) : info.errorString();
        const QString page = FailedLoadPage(failed, name, info.errorCode(), QString());
        // Base64 keeps characters such as # and % in the HTML from being read as part of the URL's
        // syntax; "<b>", for example, becomes "PGI+".
        const QUrl data(QStringLiteral("data:text/html;base64,") + QString::fromLatin1(page.toUtf8().toBase64()));
        // The load waits for the event loop so that it does not start inside the engine's own
        // loading signal. It passes through OnLoading like any other: if the first load fails as
        // document 1, the error page becomes document 2.
        QTimer::singleShot(0, m_page, [this, data] { m_page->load(data); });
    }

    // Used when the engine gives no error text; it names just the domain of the error, with
    // "Error" for a domain not listed.
    static QString ErrorName(const QWebEngineLoadingInfo &info)
    {
        switch (info.errorDomain()) {
        case QWebEngineLoadingInfo::ConnectionErrorDomain: return QStringLiteral("ConnectionError");
        case QWebEngineLoadingInfo::HttpErrorDomain: return QStringLiteral("HttpError");
        case QWebEngineLoadingInfo::CertificateErrorDomain: return QStringLiteral("CertificateError");
        case QWebEngineLoadingInfo::InternalErrorDomain: return QStringLiteral("InternalError");
        case QWebEngineLoadingInfo::DnsErrorDomain: return QStringLiteral("DnsError");
        case QWebEngineLoadingInfo::FtpErrorDomain: return QStringLiteral("FtpError");
        case QWebEngineLoadingInfo::HttpStatusCodeDomain: return QStringLiteral("HttpStatus");
        default: return QStringLiteral("Error");
        }
    }

    // The document is lost with its process, so this counts as a document change even if nothing
    // is loaded afterwards.
    void OnProcessEnded()
    {
        ++m_document;
        m_events->OnDocumentChange(this);
        if (m_closing)
            return;
        // What gets loaded is the start address, not the one shown last. That load raises the
        // document number once more when it starts.
        if (ReloadAfterProcessEnd(m_start.toString(), m_page->url().toString()))
            QTimer::singleShot(0, m_page, [this] { m_page->load(m_start); });
    }

    int m_id;
    IWebEvents *m_events;
    // Fixed at construction; LoadURL does not change it, so a load after a process end returns
    // here.
    QUrl m_start;
    Page *m_page = nullptr;
    QPointer<QWebEngineView> m_view;
    QWebChannel *m_channel = nullptr;
    BridgeObject *m_bridge = nullptr;
    // Goes up at each load start and each process end. A number kept from earlier that differs
    // from the current one means the document has changed since.
    unsigned m_document = 0;
    bool m_loading = false;
    bool m_closing = false;
};

// Defined down here because the body needs the complete WebBrowser class, which is only declared
// ahead of BridgeObject.
void BridgeObject::CallCppFunction(const QString &name, const QString &parameters, int callbackId)
{
    m_owner->FromPage(name, parameters, callbackId);
}

void BridgeObject::ExecuteCppCallback(const QString &result, int callId) { m_owner->FromPageResult(result, callId); }

// Downloads are never accepted.
void RefuseDownloads()
{
    // Runs for each browser created, but the default profile is shared, so one connection is
    // enough; without the flag every new browser would add another.
    static bool done = false;
    if (done)
        return;
    done = true;
    // Requests caused by StartDownload arrive here too, as the pages of this file use the default
    // profile.
    QObject::connect(QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested,
                     QWebEngineProfile::defaultProfile(), [](QWebEngineDownloadRequest *request) { request->cancel(); });
}

} // namespace
} // namespace cef_client

// The C linkage keeps the exported name plain, so it can be looked up by name. The result is null
// for a missing argument or any exception, which must not cross this boundary. Nothing here keeps
// or deletes the new browser, so that is left to the caller.
extern "C" PLEXA_API cef_client::IWebBrowser *QCL_SoftwareUI_Web_CreateBrowser(QWidget *parent,
                                                                             cef_client::IWebEvents *events,
                                                                             const cef_client::WebBrowserSettings *settings)
{
    try {
        if (!parent || !events || !settings)
            return nullptr;
        cef_client::RefuseDownloads();
        return new cef_client::WebBrowser(parent, events, *settings);
    } catch (...) {
        return nullptr;
    }
}

#include "WebBrowser.moc"
