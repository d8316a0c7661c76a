// The native half of the script bridge (see CefJSBridge.h).
#include <QCL_SoftwareUI/CefJSBridge.h>
#include <QCL_SoftwareUI/WebBrowserHost.h>

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <atomic>

namespace cef_client {

namespace {

// Carries calls between page scripts and native code through two tables: functions keyed by name
// and browser id, and result handlers keyed by call id. A call from a page is checked against the
// allowed origins, looked up and run on the pool with a reply object that leads back to the UI
// thread. A call to a page stores its handler first, and the later answer takes it out again. The
// mutex is not recursive, so it is released before a message is sent or a registered function
// runs.
QString ToQString(const CefString &s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }

// Runs fn on the UI thread: at once when called there, else queued.
void OnUiThread(std::function<void()> fn)
{
    // Without an application object there is no UI thread to queue to, so fn is dropped.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() == app->thread())
        fn();
    else
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

const char kNoFunction[] = R"({"message":"Function does not exist."})";

} // namespace

// An empty key means "no origin": AllowPagesLike ignores it and the page checks refuse it, so two
// invalid addresses never match each other.
std::string PageOriginKey(const QUrl &address)
{
    if (!address.isValid() || address.isEmpty())
        return {};
    if (address.isLocalFile()) {
        // For /opt/app/cef/html/test.html the key is "file:/opt/app/cef/html/". Keys are compared
        // whole, so a page in a subfolder has a different origin.
        const QString dir = QFileInfo(address.toLocalFile()).absolutePath();
        return "file:" + dir.toStdString() + "/";
    }
    const QString scheme = address.scheme().toLower();
    if (scheme != "http" && scheme != "https")
        return {}; // data:, about:, blob: ... never count as an owner's origin
    // The default port is written out so that both spellings give one key: https with host Example
    // and no port ends in "example:443", just as with an explicit 443.
    const int port = address.port(scheme == "https" ? 443 : 80);
    return (scheme + "://" + address.host().toLower() + ":" + QString::number(port)).toStdString();
}

CefJSBridge::CefJSBridge() = default;
CefJSBridge::~CefJSBridge() = default;

// ---- Registration -----------------------------------------------------------------

bool CefJSBridge::RegisterCppFunc(const CefString &name, CppFunction function, const IWebBrowser *browser,
                                  bool replace)
{
    const auto key = std::make_pair(name, browser ? browser->GetIdentifier() : kAnyBrowser);
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_functions.find(key);
    if (it != m_functions.end()) {
        if (!replace)
            return false;
        // A task already started keeps its own copy of the old function; the new one serves later
        // calls.
        it->second = std::move(function);
        return true;
    }
    m_functions.emplace(key, std::move(function));
    return true;
}

void CefJSBridge::UnRegisterCppFunc(const CefString &name, const IWebBrowser *browser)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_functions.erase(std::make_pair(name, browser ? browser->GetIdentifier() : kAnyBrowser));
}

// ---- Native to script ------------------------------------------------------------

bool CefJSBridge::CallJSFunction(const CefString &name, const CefString &parameters, IWebBrowser *browser,
                                 int frameId, ResultHandler handler)
{
    if (!browser || frameId != kMainFrameId)
        return false;
    int id = 0;
    {
        // The handler is stored before the message goes out, so even an immediate answer finds it.
        // The first call gets id 0, the next 1; when the id is still pending, the call fails and
        // the counter stays.
        std::lock_guard<std::mutex> lock(m_mutex);
        id = m_nextCallId;
        if (m_pending.count(id))
            return false;
        m_pending.emplace(id, Pending{std::move(handler), browser->GetIdentifier()});
        ++m_nextCallId;
    }
    browser->SendCallJsFunction(ToQString(name), ToQString(parameters), id, frameId);
    return true;
}

bool CefJSBridge::ExecuteCppCallbackFunc(int callId, const CefString &result)
{
    // The handler leaves the table under the lock, so a second answer with the same id finds
    // nothing and returns false. An empty handler still counts as answered.
    ResultHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_pending.find(callId);
        if (it == m_pending.end())
            return false;
        handler = std::move(it->second.handler);
        m_pending.erase(it);
    }
    if (handler) {
        QThreadPool::globalInstance()->start(
            [handler = std::move(handler), text = shared::UTF16ToUTF8(result)] { handler(text); });
    }
    return true;
}

void CefJSBridge::DropPending(int browserId)
{
    // The dropped handlers are never run, so their callers get no result.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->second.browserId == browserId)
            it = m_pending.erase(it);
        else
            ++it;
    }
}

int CefJSBridge::NextCallId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nextCallId;
}

size_t CefJSBridge::PendingCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pending.size();
}

// ---- Script to native ------------------------------------------------------------

void CefJSBridge::AllowPagesLike(const QUrl &address)
{
    const std::string key = PageOriginKey(address);
    if (key.empty())
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_allowedOrigins.insert(key);
}

bool CefJSBridge::IsAllowedPage(const QUrl &pageUrl) const
{
    const std::string key = PageOriginKey(pageUrl);
    std::lock_guard<std::mutex> lock(m_mutex);
    return !key.empty() && m_allowedOrigins.count(key) != 0;
}

bool CefJSBridge::ExecuteCppFunc(const CefString &name, const CefString &parameters, int callbackId,
                                 IWebBrowser *browser, const QUrl &pageUrl)
{
    if (!browser)
        return false;
    const int browserId = browser->GetIdentifier();
    CppFunction function;
    bool allowed = false;
    {
        const std::string origin = PageOriginKey(pageUrl);
        std::lock_guard<std::mutex> lock(m_mutex);
        // The same test as IsAllowedPage, repeated here because calling that method would lock the
        // mutex a second time.
        allowed = !origin.empty() && m_allowedOrigins.count(origin) != 0;
        if (!allowed) {
            // Addresses without an origin key are logged by scheme, so all data: pages share the
            // one entry "data:".
            const std::string shown = origin.empty() ? pageUrl.scheme().toStdString() + ":" : origin;
            if (m_refusedLogged.insert(shown).second) {
                LogHelper::GetInstance()->Warn(L"cef_client::CefJSBridge::ExecuteCppFunc", __LINE__,
                                               L"native functions refused to pages of {0}",
                                               shared::UTF8ToUTF16(shown));
            }
        } else {
            // A function registered for this browser wins over one registered for every browser.
            // It is copied, so it can be unregistered while the copy runs.
            auto it = m_functions.find(std::make_pair(name, browserId));
            if (it == m_functions.end())
                it = m_functions.find(std::make_pair(name, kAnyBrowser));
            if (it != m_functions.end())
                function = it->second;
        }
    }
    if (!function) {
        browser->SendExecuteJsCallback(callbackId, true, QString::fromLatin1(kNoFunction));
        return false;
    }

    // The reply may come from any thread, any time; it is sent once, on the
    // UI thread, and only while the calling document is still shown.
    struct ReplyState {
        std::atomic<bool> sent{false};
    };
    // Shared because copies of the reply function must agree on whether an answer was sent; the
    // first exchange returns false and passes, later ones return true and stop.
    auto state = std::make_shared<ReplyState>();
    // The reply holds a plain browser pointer, so the tracked view tells whether it may still be
    // used.
    QPointer<QWidget> alive = browser->View();
    const unsigned document = browser->DocumentNumber();
    ReplyFunction reply = [state, alive, browser, document, callbackId](bool error, const std::string &result) {
        if (state->sent.exchange(true)) {
            LogHelper::GetInstance()->Warn(L"cef_client::CefJSBridge::ExecuteCppFunc", __LINE__,
                                           L"a native function answered call {0} twice; the second answer is dropped",
                                           callbackId);
            return;
        }
        // Both checks run inside the UI-thread step, since the page can change while the reply is
        // queued: a call made in document 5 is not answered once document 6 is shown.
        OnUiThread([alive, browser, document, callbackId, error, text = QString::fromStdString(result)] {
            if (!alive || browser->DocumentNumber() != document)
                return;
            browser->SendExecuteJsCallback(callbackId, error, text);
        });
    };
    // The function must call reply itself; returning without it sends the page nothing.
    QThreadPool::globalInstance()->start(
        [function = std::move(function), params = shared::UTF16ToUTF8(parameters), reply = std::move(reply)] {
            function(params, reply);
        });
    return true;
}

} // namespace cef_client
