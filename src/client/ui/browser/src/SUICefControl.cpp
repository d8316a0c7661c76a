// The browser control, its delegate and the client handler (see
// SUICefControl.h and ClientHandler_p.h).
#include <QCL_SoftwareUI/SUICefControl.h>

#include "ClientHandler_p.h"

#include <QCL_SoftwareUI/Types.h>

#include <QCL_CommonHelper/FileUtil.h>
#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <plexa_os/Library.h>

#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QResizeEvent>
#include <QThread>
#include <QTimer>

#include <mutex>

namespace cef_client {

namespace {

// Connects a browser widget to a web engine loaded on demand. The control creates a client
// handler, which loads the companion library, owns the browsers it makes and passes their events
// to the control through the delegate interface. Navigation and script calls take the opposite
// way, from the delegate through the handler's current browser or the shared bridge. Until the
// handler has been told of a browser, navigation does nothing and bridge calls fail. On
// destruction the delegate detaches from the handler before the browsers are closed, so no event
// reaches a half-destroyed control.
QString Q(const std::wstring &s) { return QString::fromStdWString(s); }
// The length is passed along, so embedded null characters survive, and the text is copied while s
// still owns it.
CefString ToCef(const QString &s) { return CefString(reinterpret_cast<const char16_t *>(s.utf16()), s.size()); }
CefString ToCef(const std::wstring &s) { return ToCef(Q(s)); }

// Text without a scheme, such as page.html, is taken as a local file instead of being guessed to
// be a host name.
QUrl AddressToUrl(const QString &address) { return QUrl::fromUserInput(address, QString(), QUrl::AssumeLocalFile); }

} // namespace

// ---- Companion --------------------------------------------------------------------

CreateWebBrowserFn WebCompanion()
{
    static std::once_flag once;
    static std::unique_ptr<plexa::os::SharedLibrary> library;
    static CreateWebBrowserFn create = nullptr;
    // A failed load is remembered too: create stays null and later calls return null without
    // another try. The static library object keeps the companion loaded, which the returned
    // function pointer depends on.
    std::call_once(once, [] {
        const std::wstring file = QPath::GetAppPath() + L"QCL_SoftwareUI_Web.so";
        plexa::os::LoadResult loaded = plexa::os::LoadCheckedLibrary(file, {kCreateWebBrowserExport});
        if (!loaded.library) {
            LogHelper::GetInstance()->Error(L"cef_client::WebCompanion", __LINE__, L"web engine not loaded: {0} {1}",
                                            std::string(plexa::os::LoadRefusalText(loaded.refusal)), loaded.detail);
            return;
        }
        library = std::move(loaded.library);
        create = library->Function<CreateWebBrowserFn>(kCreateWebBrowserExport);
    });
    return create;
}

// ---- Client handler ---------------------------------------------------------------

ClientHandler::ClientHandler(CSUICefControlDelegate *delegate, QUrl startAddress, bool contextMenu)
    : m_delegate(delegate), m_start(std::move(startAddress)), m_contextMenu(contextMenu)
{
}

ClientHandler::~ClientHandler() = default;

// Success only means that the browser object exists. m_current stays as it was until
// OnAfterCreated, so GetBrowser may still return null right after this call.
bool ClientHandler::CreateBrowser(QWidget *parent)
{
    CreateWebBrowserFn create = WebCompanion();
    if (!create)
        return false;
    WebBrowserSettings settings;
    settings.startAddress = m_start;
    settings.contextMenu = m_contextMenu;
    settings.pageScript = m_pageScript;
    // The companion keeps the events pointer for the browser's life; the
    // browsers are ours, so the handler outlives every event.
    IWebBrowser *browser = create(parent, this, &settings);
    if (!browser)
        return false;
    m_browsers.emplace_back(browser);
    return true;
}

void ClientHandler::CloseAllBrowsers()
{
    if (m_delivering == 0) {
        // At once: a close left for a later turn of the event loop may never
        // run (a program ending right after its browser went); the
        // application would then free the page while tearing down its event
        // queue, under that queue's lock, and hang.
        CloseNow();
        return;
    }
    // Inside one of the browsers' own events the page outlives the event.
    // Should the application end before the close runs, the browsers are
    // left to the process's end rather than freed under the queue's lock.
    struct PendingClose {
        // Holding the handler here keeps it alive after the delegate has dropped its own
        // reference, which the event still under way needs when it lowers m_delivering.
        std::shared_ptr<ClientHandler> handler;
        bool ran = false;
        ~PendingClose()
        {
            // This runs when the timer's callback is destroyed without having been called.
            // Releasing the pointers keeps the handler's destructor from deleting the browsers.
            if (!ran)
                for (auto &b : handler->m_browsers)
                    (void)b.release();
        }
    };
    auto pending = std::make_shared<PendingClose>();
    pending->handler = shared_from_this();
    QTimer::singleShot(0, QCoreApplication::instance(), [pending] {
        pending->ran = true;
        pending->handler->CloseNow();
    });
}

// Closes the newest browser first. Each one leaves the list before OnBrowserClosed runs, so that
// the method can pick the new current browser from the rest, and is deleted at the end of its
// round. With A and B open, closing B makes A current, and closing A leaves none.
void ClientHandler::CloseNow()
{
    while (!m_browsers.empty()) {
        std::unique_ptr<IWebBrowser> b = std::move(m_browsers.back());
        m_browsers.pop_back();
        OnBrowserClosed(b.get());
    }
}

// Drops the event once the delegate has detached. The counter tells CloseAllBrowsers whether it
// was called from inside an event: if a title change makes the owner delete the control,
// m_delivering is 1 and the close is queued. The guard object lowers the counter on every way out,
// including an exception.
template <class F> void ClientHandler::Deliver(F &&f)
{
    if (!m_delegate)
        return;
    struct Count {
        int &n;
        explicit Count(int &c) : n(c) { ++n; }
        ~Count() { --n; }
    } count(m_delivering);
    f(*m_delegate);
}

void ClientHandler::OnAfterCreated(IWebBrowser *browser)
{
    // Set before the delegate hears of the browser, so its owner can already navigate or register
    // functions while handling the creation event.
    m_current = browser;
    Deliver([&](CSUICefControlDelegate &d) { d.OnBrowserCreated(browser); });
}

void ClientHandler::OnBrowserClosed(IWebBrowser *browser)
{
    // During OnBrowserClosing the browser can still be the current one; by OnBrowserClosed it is
    // not, and its pending script calls are gone. The browser object itself must still exist here,
    // because its identifier is read.
    if (m_delegate)
        m_delegate->OnBrowserClosing(browser);
    if (m_current == browser)
        m_current = m_browsers.empty() ? nullptr : m_browsers.back().get();
    if (m_delegate) {
        if (auto bridge = m_delegate->Bridge())
            bridge->DropPending(browser->GetIdentifier());
        m_delegate->OnBrowserClosed(browser);
    }
}

void ClientHandler::OnAddressChange(IWebBrowser *, const QUrl &address)
{
    Deliver([&](CSUICefControlDelegate &d) { d.OnSetAddress(address.toString().toStdString()); });
}

void ClientHandler::OnTitleChange(IWebBrowser *, const QString &title)
{
    Deliver([&](CSUICefControlDelegate &d) { d.OnSetTitle(title.toStdString()); });
}

void ClientHandler::OnFullscreenModeChange(IWebBrowser *, bool fullscreen)
{
    Deliver([&](CSUICefControlDelegate &d) { d.OnSetFullscreen(fullscreen); });
}

void ClientHandler::OnLoadingStateChange(IWebBrowser *, bool loading, bool canGoBack, bool canGoForward)
{
    Deliver([&](CSUICefControlDelegate &d) { d.OnSetLoadingState(loading, canGoBack, canGoForward); });
}

void ClientHandler::OnFaviconChange(IWebBrowser *, const QIcon &icon)
{
    Deliver([&](CSUICefControlDelegate &d) { d.OnSetFavicon(icon); });
}

void ClientHandler::OnDocumentChange(IWebBrowser *browser)
{
    // Answers to calls made in the old document can no longer come, so their handlers are dropped.
    // The delegate has no event of its own for this.
    if (m_delegate) {
        if (auto bridge = m_delegate->Bridge())
            bridge->DropPending(browser->GetIdentifier());
    }
}

void ClientHandler::OnCallCppFunction(IWebBrowser *browser, const QString &name, const QString &parameters,
                                      int callbackId, const QUrl &pageUrl)
{
    // The result is not needed: for a missing function the bridge has already sent the page its
    // error answer.
    Deliver([&](CSUICefControlDelegate &d) {
        d.OnExecuteCppFunc(ToCef(name), ToCef(parameters), callbackId, browser, pageUrl);
    });
}

void ClientHandler::OnExecuteCppCallback(IWebBrowser *, const QString &result, int callId)
{
    Deliver([&](CSUICefControlDelegate &d) { d.OnExecuteCppCallbackFunc(callId, ToCef(result)); });
}

} // namespace cef_client

using cef_client::IWebBrowser;

// ---- Delegate ---------------------------------------------------------------------

CSUICefControlDelegate::CSUICefControlDelegate() = default;

CSUICefControlDelegate::CSUICefControlDelegate(const CSUICefControlDelegate &other) { *this = other; }

CSUICefControlDelegate &CSUICefControlDelegate::operator=(const CSUICefControlDelegate &other)
{
    m_devToolsAttached = other.m_devToolsAttached;
    m_browser = other.m_browser;
    m_handler = other.m_handler;
    m_bridge = other.m_bridge;
    m_url = other.m_url;
    return *this;
}

// In CSUICefControl the QWidget base is destroyed after this one, so the widget the browsers were
// created in still exists while they are closed here.
CSUICefControlDelegate::~CSUICefControlDelegate()
{
    if (m_handler) {
        // Detached first: the closing browsers tell nothing to a delegate
        // that is going.
        m_handler->DetachDelegate();
        // Closes at once or, inside a browser event, queues the close; in that case the queued
        // task holds the handler beyond the reset below.
        m_handler->CloseAllBrowsers();
        m_handler.reset();
    }
    m_browser = nullptr;
}

void CSUICefControlDelegate::OnBrowserCreated(IWebBrowser *) {}
void CSUICefControlDelegate::OnBrowserClosing(IWebBrowser *) {}
void CSUICefControlDelegate::OnBrowserClosed(IWebBrowser *browser)
{
    // The closed browser may be a different one from the one kept here, which then stays.
    if (m_browser == browser)
        m_browser = nullptr;
}
void CSUICefControlDelegate::OnSetAddress(const std::string &) {}
void CSUICefControlDelegate::OnSetTitle(const std::string &) {}
void CSUICefControlDelegate::OnSetFavicon(const QIcon &) {}
void CSUICefControlDelegate::OnSetFullscreen(bool) {}
void CSUICefControlDelegate::OnAutoResize(const QSize &) {}
void CSUICefControlDelegate::OnSetLoadingState(bool, bool, bool) {}
void CSUICefControlDelegate::OnTakeFocus(bool) {}
void CSUICefControlDelegate::DettachDevTools() {}
bool CSUICefControlDelegate::IsAttachedDevTools() const { return m_devToolsAttached; }

bool CSUICefControlDelegate::OnExecuteCppFunc(const CefString &name, const CefString &parameters, int callbackId,
                                              IWebBrowser *browser, const QUrl &pageUrl)
{
    return m_bridge ? m_bridge->ExecuteCppFunc(name, parameters, callbackId, browser, pageUrl) : false;
}

bool CSUICefControlDelegate::OnExecuteCppCallbackFunc(int callId, const CefString &result)
{
    return m_bridge ? m_bridge->ExecuteCppCallbackFunc(callId, result) : false;
}

// Navigation asks the handler each time instead of using m_browser: the handler moves on to the
// newest browser, while the control keeps the first one reported to it.
IWebBrowser *CSUICefControlDelegate::CurrentBrowser() const { return m_handler ? m_handler->GetBrowser() : nullptr; }

void CSUICefControlDelegate::LoadURL(const CefString &address)
{
    IWebBrowser *b = CurrentBrowser();
    if (!b)
        return;
    const QString text = QString::fromUtf16(address.data(), static_cast<qsizetype>(address.size()));
    // GetUrl returns this text as it was requested, while GetBrowserURL asks the page, so the two
    // differ after a redirect or a followed link.
    m_url = text.toStdWString();
    const QUrl url = cef_client::AddressToUrl(text);
    // The origin is allowed before loading starts, so that scripts calling native functions early
    // are not refused. Origins allowed earlier stay allowed.
    if (m_bridge)
        m_bridge->AllowPagesLike(url);
    b->LoadURL(url);
}

void CSUICefControlDelegate::GoBack()
{
    if (IWebBrowser *b = CurrentBrowser())
        b->GoBack();
}
void CSUICefControlDelegate::GoForward()
{
    if (IWebBrowser *b = CurrentBrowser())
        b->GoForward();
}
bool CSUICefControlDelegate::CanGoBack()
{
    IWebBrowser *b = CurrentBrowser();
    return b && b->CanGoBack();
}
bool CSUICefControlDelegate::CanGoForward()
{
    IWebBrowser *b = CurrentBrowser();
    return b && b->CanGoForward();
}
void CSUICefControlDelegate::Refresh()
{
    if (IWebBrowser *b = CurrentBrowser())
        b->Reload();
}
void CSUICefControlDelegate::StopLoad()
{
    if (IWebBrowser *b = CurrentBrowser())
        b->StopLoad();
}
bool CSUICefControlDelegate::IsLoading()
{
    IWebBrowser *b = CurrentBrowser();
    return b && b->IsLoading();
}
void CSUICefControlDelegate::StartDownload(const CefString &address)
{
    if (IWebBrowser *b = CurrentBrowser())
        b->StartDownload(
            cef_client::AddressToUrl(QString::fromUtf16(address.data(), static_cast<qsizetype>(address.size()))));
}
void CSUICefControlDelegate::SetZoomLevel(float level)
{
    if (IWebBrowser *b = CurrentBrowser())
        b->SetZoomLevel(level);
}
QWidget *CSUICefControlDelegate::GetCefHandle() const
{
    IWebBrowser *b = CurrentBrowser();
    return b ? b->View() : nullptr;
}
std::wstring CSUICefControlDelegate::GetUrl() { return m_url; }

CSUICefControlDelegate::CefString CSUICefControlDelegate::GetBrowserURL()
{
    IWebBrowser *b = CurrentBrowser();
    return b ? cef_client::ToCef(b->MainFrameURL().toString()) : CefString();
}

std::string CSUICefControlDelegate::GetUTF8BrowserURL()
{
    const CefString url = GetBrowserURL();
    return shared::UTF16ToUTF8(url);
}

CSUICefControlDelegate::CefString CSUICefControlDelegate::GetMainURL(const CefString &address)
{
    // Cuts the fragment: "page.html#top" gives "page.html", an address without a mark comes back
    // unchanged, and one that starts with the mark gives an empty string.
    const size_t mark = address.find(u'#');
    return mark == CefString::npos ? address : address.substr(0, mark);
}

bool CSUICefControlDelegate::RegisterCppFunc(const std::wstring &name, cef_client::CefJSBridge::CppFunction function,
                                             bool global)
{
    // A browser is required even for a global registration, so registering works only from the
    // creation event onwards. An existing entry is never replaced: a second registration under the
    // same name and scope returns false.
    IWebBrowser *b = CurrentBrowser();
    if (!b || !m_bridge)
        return false;
    return m_bridge->RegisterCppFunc(cef_client::ToCef(name), std::move(function), global ? nullptr : b, false);
}

void CSUICefControlDelegate::UnRegisterCppFunc(const std::wstring &name)
{
    IWebBrowser *b = CurrentBrowser();
    if (!b || !m_bridge)
        return;
    m_bridge->UnRegisterCppFunc(cef_client::ToCef(name), b);
}

bool CSUICefControlDelegate::CallJSFunction(const std::wstring &name, const std::wstring &parameters,
                                            std::function<void(const std::string &)> handler,
                                            const std::wstring &frameName)
{
    // An empty frame name means the main frame. Any other name fails in CallJSInFrame, and the -1
    // only fills the parameter.
    return CallJSInFrame(name, parameters, std::move(handler), frameName.empty(), -1);
}

bool CSUICefControlDelegate::CallJSFunction(const std::wstring &name, const std::wstring &parameters,
                                            std::function<void(const std::string &)> handler, int frameId)
{
    return CallJSInFrame(name, parameters, std::move(handler), frameId == cef_client::CefJSBridge::kMainFrameId,
                         frameId);
}

bool CSUICefControlDelegate::CallJSInFrame(const std::wstring &name, const std::wstring &parameters,
                                           std::function<void(const std::string &)> handler, bool mainFrame,
                                           int frameId)
{
    // The browser and its page belong to the UI thread: a call from a pool
    // thread is run there and waited for.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        bool answer = false;
        // The lambda may capture locals by reference because this thread waits until it has
        // finished. On the UI thread the nested call skips this branch. The UI thread must be
        // processing events and must not itself be waiting for the calling thread, or both would
        // block forever.
        QMetaObject::invokeMethod(
            app, [&] { answer = CallJSInFrame(name, parameters, std::move(handler), mainFrame, frameId); },
            Qt::BlockingQueuedConnection);
        return answer;
    }
    IWebBrowser *b = CurrentBrowser();
    if (!b || !m_bridge)
        return false;
    // Only the main frame is reachable: another frame is "no such frame".
    const bool sent = mainFrame && m_bridge->CallJSFunction(cef_client::ToCef(name), cef_client::ToCef(parameters),
                                                            b, cef_client::CefJSBridge::kMainFrameId,
                                                            std::move(handler));
    if (!sent) {
        LogHelper::GetInstance()->Error(L"CSUICefControlDelegate::CallJSFunction", __LINE__,
                                        L"Failed to call JavaScript function {0}", name);
        return false;
    }
    return true;
}

// ---- Control ----------------------------------------------------------------------

CSUICefControl::CSUICefControl(QWidget *notifyWnd, QWidget *parent) : QWidget(parent), m_notify(notifyWnd)
{
    // Created with the control, before any browser, so that origins can be allowed ahead of the
    // first page load. A plain delegate has no bridge, hence the null checks in its methods.
    m_bridge = std::make_shared<cef_client::CefJSBridge>();
    m_startPage = QPath::GetAppPath() + L"cef/html/test.html";
    m_url = m_startPage;
    // The library's own pages may use the bridge.
    m_bridge->AllowPagesLike(QUrl::fromLocalFile(cef_client::Q(m_startPage)));
}

CSUICefControl::~CSUICefControl() { m_notify = nullptr; }

int CSUICefControl::InitBrowser(std::wstring address)
{
    if (m_browserRequested)
        return 1;
    // The request is not marked as made here, so the owner can call again once the control has a
    // size.
    if (rect().isEmpty())
        return 0;
    // With an empty address m_url keeps the start page that the constructor put there.
    std::wstring chosen = m_startPage;
    if (!address.empty()) {
        m_url = address;
        chosen = address;
    }
    const QUrl start = cef_client::AddressToUrl(cef_client::Q(chosen));
    m_bridge->AllowPagesLike(start);
    // The handler takes the context menu choice here and the page script on the next line, and
    // hands both over in CreateBrowser; changing them on the control afterwards has no effect on
    // this browser.
    auto handler = std::make_shared<cef_client::ClientHandler>(this, start, m_showContextMenu);
    handler->SetPageScript(QString::fromStdWString(m_pageScript));
    // Stored before the browser is created, so that a creation event arriving during that call
    // already finds the current browser through CurrentBrowser.
    m_handler = handler;
    if (!handler->CreateBrowser(this)) {
        LogHelper::GetInstance()->Error(L"CSUICefControl::InitBrowser", __LINE__, L"no browser for {0}", chosen);
    }
    // Set after a failed creation as well: the failure is logged, the result is still 1, and later
    // calls do not try again.
    m_browserRequested = true;
    return 1;
}

void CSUICefControl::OnBrowserCreated(IWebBrowser *browser)
{
    // While one browser is kept, further ones are not taken over, and the notify window is not
    // told a second time.
    if (m_browser)
        return;
    m_browser = browser;
    // Sizes that the control took before the browser existed never reached the view, so it gets
    // the present one now.
    if (QWidget *view = browser->View())
        view->setGeometry(rect());
    if (m_notify)
        ui::SendMessage(m_notify, WM_CEF_BROWSER_CREATED, reinterpret_cast<std::uintptr_t>(this), 0);
}

void CSUICefControl::OnSetTitle(const std::string &title)
{
    // The message carries the address of the caller's string, so a receiver that wants to keep the
    // title must copy it.
    if (m_notify)
        ui::SendMessage(m_notify, WM_CEF_TITLE_CHANGED, reinterpret_cast<std::uintptr_t>(this),
                        reinterpret_cast<std::intptr_t>(&title));
}

void CSUICefControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Null until a browser has been reported; OnBrowserCreated then sets the first geometry.
    if (QWidget *view = GetCefHandle())
        view->setGeometry(0, 0, width(), height());
}
