// CTVKWebBrowser: the log and event browser view, the UI library's browser
// control with the log pages' bridge. A script the view puts into every
// page defines window.external with the fourteen methods the system's pages
// call; each returns a promise of the method's result, because the bridge's
// channel is asynchronous. The methods reach the client only from the
// program's own "web" pages and from pages of the master's web address; any
// other page's calls are refused as unknown functions.
//
// The methods' work runs on the bridge's pool threads (the UI thread never
// waits for the master); what they show runs on the UI thread. A reply for a
// view that has gone is dropped. UI thread only, except where noted.
#pragma once

#include <QCL_SoftwareUI/SUICefControl.h>

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CTVKWebBrowser : public CSUICefControl {
    Q_OBJECT
public:
    explicit CTVKWebBrowser(QWidget *parent);
    ~CTVKWebBrowser() override;

    // The parent's side of the deletion's waiting tip and of the pages'
    // begin / end waiting (the browser dialog shows the first only).
    std::function<void(QFuture<void> deletion)> onDeletionStarted;
    std::function<void()> onBeginWaiting;
    std::function<void()> onEndWaiting;

    // The page script defining window.external.
    static std::wstring AdapterScript();
    // The fourteen method names, in their identifiers' order (1..14).
    static const std::vector<std::wstring> &MethodNames();
    // Whether a page may reach the client: a file of the program's "web"
    // folder, or a page of the master's web address (scheme, host, port).
    static bool IsBridgePage(const QUrl &page);
    // The folder of the program's own pages ("web" beside the program).
    static QString WebFolder();

    bool OnExecuteCppFunc(const CefString &name, const CefString &parameters, int callbackId,
                          cef_client::IWebBrowser *browser, const QUrl &pageUrl) override;

    // The bridge's native half of a method, as a page's call reaches it
    // (parameters: the page's arguments as a JSON array). Tests call it.
    void Dispatch(const std::wstring &method, const std::string &parameters,
                  cef_client::CefJSBridge::ReplyFunction reply);

    // The view as the pool threads see it: read only on the UI thread.
    struct Link : QObject {
        QPointer<CTVKWebBrowser> view;
    };

private:
    static void Run(const std::shared_ptr<Link> &link, const std::wstring &method, const std::string &parameters,
                    cef_client::CefJSBridge::ReplyFunction reply);
    static void OnUi(const std::shared_ptr<Link> &link, std::function<void(CTVKWebBrowser &)> work);
    void RegisterMethods();

    std::shared_ptr<Link> m_link;
    std::vector<std::shared_ptr<void>> m_shown; // what the detail windows read
};
