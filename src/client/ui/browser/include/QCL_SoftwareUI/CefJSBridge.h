// cef_client::CefJSBridge: the native half of the script bridge of one
// embedded browser control. Page scripts call native functions registered by
// name ("CallCppFunction", answered by "ExecuteJsCallback"); native code calls
// script functions the page registered ("CallJsFunction", answered by
// "ExecuteCppCallback"). Parameters and results are UTF-8 JSON text.
//
// Threads: the tables are guarded by one mutex, so every operation may be
// called from any thread. Native functions and result handlers run on pool
// threads (one task per call), never on the UI thread; messages to the page
// are always sent from the UI thread (a reply from a pool thread is queued
// there). A reply is sent once; a second call of it is ignored and logged.
// Pending calls of a page that navigates away or closes are dropped.
//
// Only pages of an origin the owner loaded may call native functions; any
// other page gets "Function does not exist." for every name (logged once per
// origin).
#pragma once

#include <platform/export.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

class QUrl;

namespace cef_client {

// The browser's string type: UTF-16.
using CefString = std::u16string;

class IWebBrowser;

class PLEXA_API CefJSBridge {
public:
    using ReplyFunction = std::function<void(bool error, const std::string &result)>;
    using CppFunction = std::function<void(const std::string &parameters, ReplyFunction reply)>;
    using ResultHandler = std::function<void(const std::string &result)>;

    // The identifier of a registration made for every browser.
    static constexpr int kAnyBrowser = -1;
    // The main frame's identifier (the only frame the bridge reaches).
    static constexpr int kMainFrameId = 1;

    CefJSBridge();
    ~CefJSBridge();
    CefJSBridge(const CefJSBridge &) = delete;
    CefJSBridge &operator=(const CefJSBridge &) = delete;

    // (name, browser id) must be new, else false and the first function stays.
    bool RegisterCppFunc(const CefString &name, CppFunction function, const IWebBrowser *browser, bool replace);
    void UnRegisterCppFunc(const CefString &name, const IWebBrowser *browser);

    // Sends "CallJsFunction" to the browser's frame; false without a browser,
    // for a frame other than the main one, or when the id is still pending.
    bool CallJSFunction(const CefString &name, const CefString &parameters, IWebBrowser *browser, int frameId,
                        ResultHandler handler);

    // A page's "CallCppFunction" (UI thread). pageUrl is the address of the
    // calling page. False when the function is missing (the page then got
    // its error answer at once).
    bool ExecuteCppFunc(const CefString &name, const CefString &parameters, int callbackId, IWebBrowser *browser,
                        const QUrl &pageUrl);
    // A page's "ExecuteCppCallback" (UI thread). False for an unknown id.
    bool ExecuteCppCallbackFunc(int callId, const CefString &result);

    // The browser's page changed or closed: its pending calls are dropped.
    void DropPending(int browserId);

    // Origins whose pages may call native functions.
    void AllowPagesLike(const QUrl &address);
    bool IsAllowedPage(const QUrl &pageUrl) const;

    int NextCallId() const;
    size_t PendingCount() const;

private:
    struct Pending {
        ResultHandler handler;
        int browserId = 0;
    };
    mutable std::mutex m_mutex;
    int m_nextCallId = 0;
    std::map<int, Pending> m_pending;
    std::map<std::pair<CefString, int>, CppFunction> m_functions;
    std::set<std::string> m_allowedOrigins;
    std::set<std::string> m_refusedLogged;
};

// The key by which pages count as one origin: scheme, host and port for
// network addresses; for local files the file's folder.
PLEXA_API std::string PageOriginKey(const QUrl &address);

} // namespace cef_client
