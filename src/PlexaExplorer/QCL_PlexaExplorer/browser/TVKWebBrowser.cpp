// The log browser view: the page adapter, the origin rule and the fourteen
// methods.
#include "browser/TVKWebBrowser.h"

#include <QCL_LogBrowser/PageOps.h>

#include <QCL_LogBrowser/QtExportUi.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_CommonHelper/FileUtil.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QPromise>

namespace {

// Lets pages in the browser view call native log functions through window.external. The injected
// script forwards each call to the bridge under this prefix; OnExecuteCppFunc checks which page is
// calling, and Run decodes the JSON arguments and replies, on a pool thread for calls from the
// bridge. Work on the widget goes through OnUi to the UI thread. The shared Link joins both sides:
// the destructor clears its view pointer, so a late call can still finish without reaching the
// view.
constexpr const char16_t *kPrefix = u"external.";

// QJsonDocument holds an array or object, not a bare string, so the text is wrapped in a
// one-element array for escaping and the two brackets are cut off again. This needs the compact
// form, which adds no white space around them.
std::string JsonText(const std::wstring &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{QString::fromStdWString(text)}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2).toStdString();
}

// The page's arguments, counted from the last one as the methods take them.
class Args {
public:
    explicit Args(const std::string &json)
    {
        // Text that is not a JSON array leaves the list empty, so each argument then reads as
        // missing.
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json));
        if (doc.isArray())
            m_args = doc.array();
    }
    int Count() const { return static_cast<int>(m_args.size()); }
    // fromEnd 0: the last argument. Missing: empty text.
    std::wstring Text(int fromEnd) const
    {
        const QJsonValue v = At(fromEnd);
        if (v.isString())
            return v.toString().toStdWString();
        // Seventeen significant digits keep a double exact; whole numbers stay plain, so 5 gives
        // "5".
        if (v.isDouble())
            return QString::number(v.toDouble(), 'g', 17).toStdWString();
        if (v.isBool())
            return v.toBool() ? L"true" : L"false";
        return {};
    }
    // Missing or not a number: 0.
    int Int(int fromEnd) const
    {
        const QJsonValue v = At(fromEnd);
        // Fractions are cut off, 3.9 gives 3. A string has to be a whole number in full: "12"
        // gives 12, "12px" gives 0.
        if (v.isDouble())
            return static_cast<int>(v.toDouble());
        if (v.isString())
            return v.toString().toInt();
        return 0;
    }

private:
    QJsonValue At(int fromEnd) const
    {
        // With three arguments, fromEnd 0 is index 2 and fromEnd 2 is index 0; fromEnd 3 gives -1
        // and so a null value.
        const int index = Count() - 1 - fromEnd;
        return index >= 0 && index < Count() ? m_args.at(index) : QJsonValue();
    }
    QJsonArray m_args;
};

} // namespace

// The last holder of the link may be a function on a pool thread, so deleteLater leaves the
// deletion to the thread the link lives in. The view is set before the methods are registered,
// since they work through it.
CTVKWebBrowser::CTVKWebBrowser(QWidget *parent)
    : CSUICefControl(nullptr, parent), m_link(new Link, [](Link *l) { l->deleteLater(); })
{
    m_link->view = this;
    SetPageScript(AdapterScript());
    RegisterMethods();
}

CTVKWebBrowser::~CTVKWebBrowser()
{
    // Cleared before anything else, so that work already queued by OnUi finds no view and is
    // dropped.
    m_link->view = nullptr;
    for (const std::wstring &name : MethodNames())
        if (auto bridge = Bridge())
            bridge->UnRegisterCppFunc(std::u16string(kPrefix) + std::u16string(name.begin(), name.end()), nullptr);
}

// The script, the registration and the destructor all go by this list. A name added here also
// needs a branch in Run, or its calls are rejected. Names must stay ASCII without quotes: they are
// copied character by character to UTF-16 and put unescaped into the script.
const std::vector<std::wstring> &CTVKWebBrowser::MethodNames()
{
    static const std::vector<std::wstring> names = {
        L"IsTVKBrowser", L"TVKClose",     L"InvokeFunctionWithParams", L"InvokeFunctionAdd", L"GetAppName",
        L"loadLogXml",   L"deleteLogXml", L"loadUserRes",              L"getMes",            L"setWall",
        L"beginWaiting", L"endWaiting",   L"ShowLogDetail",            L"loadLogDetails"};
    return names;
}

// Each listed name becomes a function that returns a promise, settled by the bridge's callback. If
// plain assignment does not replace window.external, defineProperty does. The registered fnSetText
// hands calls from the native side to the page's own function, with an array spread out as its
// arguments.
std::wstring CTVKWebBrowser::AdapterScript()
{
    std::wstring list;
    for (const std::wstring &name : MethodNames())
        list += (list.empty() ? L"'" : L",'") + name + L"'";
    return LR"JS((function () {
  if (!window.CefWebInstance) return;
  var external = {};
  [)JS" + list + LR"JS(].forEach(function (name) {
    external[name] = function () {
      var args = Array.prototype.slice.call(arguments);
      return new Promise(function (resolve, reject) {
        CefWebInstance.call('external.' + name, args, function (error, result) {
          if (error) reject(new Error(result && result.message ? result.message : String(result)));
          else resolve(result);
        });
      });
    };
  });
  try { window.external = external; } catch (e) {}
  if (window.external !== external)
    Object.defineProperty(window, 'external', {value: external, configurable: true, writable: true});
  CefWebInstance.register('fnSetText', function (p) {
    if (typeof window.fnSetText === 'function') window.fnSetText.apply(window, Array.isArray(p) ? p : [p]);
    return null;
  });
})();)JS";
}

QString CTVKWebBrowser::WebFolder()
{
    return QDir(QString::fromStdWString(QPath::GetAppPath())).absoluteFilePath(QStringLiteral("web"));
}

bool CTVKWebBrowser::IsBridgePage(const QUrl &page)
{
    if (page.isLocalFile()) {
        const QString folder = QFileInfo(page.toLocalFile()).canonicalPath();
        const QString web = QFileInfo(WebFolder()).canonicalFilePath();
        // The page must lie directly in the web folder; subfolders do not count. Canonical paths
        // resolve links first, and they are empty for missing files, hence the checks that keep
        // two empty paths from matching.
        return !folder.isEmpty() && !web.isEmpty() && folder == web;
    }
    std::wstring address;
    GetWebAddr(address);
    // Without a configured web address no remote page is accepted.
    if (address.empty())
        return false;
    const QUrl master(QString::fromStdWString(address));
    auto port = [](const QUrl &u) { return u.port(u.scheme() == QLatin1String("https") ? 443 : 80); };
    return (page.scheme() == QLatin1String("http") || page.scheme() == QLatin1String("https")) &&
           page.scheme() == master.scheme() && !page.host().isEmpty() &&
           page.host().compare(master.host(), Qt::CaseInsensitive) == 0 && port(page) == port(master);
}

bool CTVKWebBrowser::OnExecuteCppFunc(const CefString &name, const CefString &parameters, int callbackId,
                                      cef_client::IWebBrowser *browser, const QUrl &pageUrl)
{
    // Another page's call meets no function: the bridge answers it so.
    if (name.rfind(kPrefix, 0) == 0 && !IsBridgePage(pageUrl))
        return CSUICefControl::OnExecuteCppFunc(u"", parameters, callbackId, browser, pageUrl);
    return CSUICefControl::OnExecuteCppFunc(name, parameters, callbackId, browser, pageUrl);
}

// Queued even when called on the UI thread, so the work runs after the caller has gone on. The
// lambda's own share keeps the link alive until then.
void CTVKWebBrowser::OnUi(const std::shared_ptr<Link> &link, std::function<void(CTVKWebBrowser &)> work)
{
    QMetaObject::invokeMethod(
        link.get(),
        [link, work = std::move(work)] {
            if (link->view)
                work(*link->view);
        },
        Qt::QueuedConnection);
}

void CTVKWebBrowser::RegisterMethods()
{
    auto bridge = Bridge();
    if (!bridge)
        return;
    std::shared_ptr<Link> link = m_link;
    for (const std::wstring &name : MethodNames()) {
        // The function holds the link only: a call that outlives the view
        // finds no view and does nothing.
        bridge->RegisterCppFunc(std::u16string(kPrefix) + std::u16string(name.begin(), name.end()),
                                [link, name](const std::string &parameters,
                                             cef_client::CefJSBridge::ReplyFunction reply) {
                                    // The view is only reached on the UI thread; this
                                    // runs on a pool thread.
                                    Run(link, name, parameters, std::move(reply));
                                },
                                nullptr, false);
    }
}

// Takes the same path as a page's call, but on the caller's thread and without going through the
// bridge.
void CTVKWebBrowser::Dispatch(const std::wstring &method, const std::string &parameters,
                              cef_client::CefJSBridge::ReplyFunction reply)
{
    Run(m_link, method, parameters, std::move(reply));
}

void CTVKWebBrowser::Run(const std::shared_ptr<Link> &link, const std::wstring &method, const std::string &parameters,
                         cef_client::CefJSBridge::ReplyFunction reply)
{
    const Args args(parameters);
    // The first argument of reply is the error flag: false resolves the page's promise, true
    // rejects it. The lambda holds reply by reference and must not outlive this call.
    auto text = [&reply](const std::wstring &value) { reply(false, JsonText(value)); };
    // Both only answer true; TVKClose closes nothing here.
    if (method == L"IsTVKBrowser" || method == L"TVKClose") {
        reply(false, "true");
    } else if (method == L"InvokeFunctionWithParams") {
        const std::wstring shown = L"InvokeFunctionWithParams(" + args.Text(1) + L", " +
                                   std::to_wstring(args.Int(0)) + L")";
        OnUi(link, [shown](CTVKWebBrowser &view) { CSUIMsgBox(&view, shown.c_str(), L"", 0); });
        reply(false, "true");
    } else if (method == L"InvokeFunctionAdd") {
        // Added in 64 bits, so 2147483647 and 1 give 2147483648 instead of overflowing. The sum
        // reaches the page through fnSetText, not through the reply.
        const long long sum = static_cast<long long>(args.Int(1)) + args.Int(0);
        OnUi(link, [sum](CTVKWebBrowser &view) {
            view.CallJSFunction(L"fnSetText", L"[" + std::to_wstring(sum) + L"]", nullptr, cef_client::CefJSBridge::kMainFrameId);
        });
        reply(false, "true");
    } else if (method == L"GetAppName") {
        text(L"TVKPluginDemo");
    } else if (method == L"loadLogXml") {
        text(logbrowser::pageops::LoadLogXml(args.Text(0)));
    } else if (method == L"deleteLogXml") {
        // The waiting tip is up while this deletion runs; it closes when
        // this deletion's own work completes.
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        // The view gets the future through the queue while the deletion runs on this thread, so it
        // may already be finished when onDeletionStarted sees it.
        QFuture<void> deletion = done->future();
        OnUi(link, [deletion](CTVKWebBrowser &view) {
            if (view.onDeletionStarted)
                view.onDeletionStarted(deletion);
        });
        const std::wstring answer = logbrowser::pageops::DeleteLogXml(args.Text(0));
        // Finished before the reply, so the future is complete by the time the page hears the
        // answer.
        done->finish();
        text(answer);
    } else if (method == L"loadUserRes") {
        text(logbrowser::pageops::LoadUserRes());
    } else if (method == L"getMes") {
        // The timeout is the first of three arguments; a call with two passes it as empty.
        const std::wstring timeout = args.Count() >= 3 ? args.Text(2) : std::wstring();
        logbrowser::CQtExportUi ui(nullptr);
        text(logbrowser::pageops::GetMes(timeout, args.Text(1), args.Text(0), ui));
    } else if (method == L"setWall") {
        reply(false, "false");
    } else if (method == L"beginWaiting" || method == L"endWaiting") {
        const bool begin = method == L"beginWaiting";
        OnUi(link, [begin](CTVKWebBrowser &view) {
            if (begin && view.onBeginWaiting)
                view.onBeginWaiting();
            if (!begin && view.onEndWaiting)
                view.onEndWaiting();
        });
        text(L"");
    } else if (method == L"loadLogDetails") {
        // One argument: the JSON text of [[action, endtime], ...]; the answer
        // the JSON text of the detail texts in that order. Anything else in
        // the list reads as an empty pair, a text that is no list as none.
        std::vector<std::pair<std::wstring, std::wstring>> rows;
        const QJsonDocument asked = QJsonDocument::fromJson(QString::fromStdWString(args.Text(0)).toUtf8());
        for (const QJsonValue &row : asked.array()) {
            // A value that is no array turns into an empty one, and reading past the end gives
            // empty text: ["login"] becomes the pair "login" and "".
            const QJsonArray pair = row.toArray();
            rows.emplace_back(pair.at(0).toString().toStdWString(), pair.at(1).toString().toStdWString());
        }
        QJsonArray texts;
        for (const std::wstring &t : logbrowser::pageops::LogDetailTexts(rows))
            texts.append(QString::fromStdWString(t));
        // The list is encoded twice, here as JSON text and again as a string by text(), so the
        // page receives a string that it has to parse.
        text(QString::fromUtf8(QJsonDocument(texts).toJson(QJsonDocument::Compact)).toStdWString());
    } else if (method == L"ShowLogDetail") {
        // The detail is fetched on this thread and only shown on the UI thread. The shared pointer
        // lets the queued work carry it without copying the detail.
        auto detail = std::make_shared<logbrowser::pageops::LogDetail>(
            logbrowser::pageops::FetchLogDetail(args.Text(3), args.Text(2), args.Text(1), args.Int(0)));
        OnUi(link, [detail](CTVKWebBrowser &view) {
            if (auto shown = logbrowser::pageops::ShowLogDetail(*detail))
                view.m_shown.push_back(std::move(shown));
        });
        // Sent without waiting for the detail to appear.
        reply(false, "null");
    } else {
        // The script turns the message into the Error with which the page's promise is rejected.
        reply(true, R"({"message":"Function does not exist."})");
    }
}
