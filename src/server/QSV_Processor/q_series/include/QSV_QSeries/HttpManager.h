// QCL_HttpManagerApi: the request manager under the Q Series client. It
// keeps the base address (scheme and host[:port]), the login token and the
// client time-out, and sends one JSON request per call through the shared
// HTTP client (plexa_http), each with a client of its own (no connection is
// reused). The base address is "http" or "https" (TLS, the processor's
// certificate checked against the system's trust store; a failed check
// fails the request, never retried as plain HTTP); another scheme fails the
// request.
//
// Result pair: first = the HTTP status, kTimedOut when no answer came within
// the time-out, or -1 when the exchange failed otherwise (unreachable, a body
// that is not JSON, a reply body over kMaxReplyBytes, a content type that is
// not textual); second = the reply JSON (null unless the status is 200 and
// the body was not empty).
// Host, scheme and token may be set while other threads send: they are
// read under the manager's mutex.
//
// Stop is final: requests in flight are cancelled, later ones fail at once,
// and no result pair or callback is filled any more (a waiting caller finds
// its pair as it made it). A request started with a callback keeps the
// manager's state alive until it ends, so the manager may be destroyed while
// such a request runs.
#pragma once

#include <cpprest/json.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

class QCL_HttpManagerApi {
public:
    using Result = std::shared_ptr<std::pair<int, web::json::value>>;
    using Callback = std::function<void(int, const web::json::value &)>;
    // Query parameters go into the URL in the map's order, percent-encoded.
    using Query = std::map<std::wstring, std::wstring>;

    // What a processor's reply may make the driver hold: the API's largest
    // answers (layer and input lists) are a few hundred KiB. A reply whose
    // text holds more JSON elements (objects, arrays, values) than the
    // budget is refused before it is parsed, since each parsed element costs
    // hundreds of bytes: 8 MiB of "{}," would otherwise take over a GiB.
    static constexpr size_t kMaxReplyBytes = 4u << 20;
    // The result's status of an exchange the processor did not answer in time.
    static constexpr int kTimedOut = -2;
    static constexpr size_t kMaxReplyElements = 200000;
    // Whether the JSON text stays within the element budget (counted
    // without parsing: a value per ',', '[', '{' and ':' outside strings).
    static bool WithinElementBudget(const std::string &text, size_t budget = kMaxReplyElements);
    // The JSON text of a value with the login token, user names and
    // passwords (the processor's and the cameras') replaced by "***", for
    // log lines.
    static std::string MaskedText(const web::json::value &value);

    QCL_HttpManagerApi();
    virtual ~QCL_HttpManagerApi();
    QCL_HttpManagerApi(const QCL_HttpManagerApi &) = delete;
    QCL_HttpManagerApi &operator=(const QCL_HttpManagerApi &) = delete;

    void SetHost(const std::wstring &host);
    void SetScheme(const std::wstring &scheme);
    std::wstring GetScheme() const;
    void SetToken(std::wstring token);
    std::wstring GetToken() const;
    std::wstring GetHost() const;
    // The url when not empty, else scheme "://" host.
    std::wstring GetBaseUrl(const std::wstring &url) const;
    // Time-out of each request in MICROseconds (2000 is 2 ms): the initial
    // value is 2000, far too short for a processor over a network, so every
    // user sets its own (the REST client 2 s).
    void SetTimeout(uint32_t timeoutUs);
    // Asks the processor for compressed reply bodies (gzip, deflate, brotli).
    void SetCompressedResponse(bool compressed);
    void Stop();
    bool IsStopped() const;

    // Without a callback the call returns when the exchange has ended; with
    // one it returns at once and the result and callback are filled on a
    // task thread. A GET carries neither the token nor a body; a POST
    // carries the token while one is set.
    void InvokeJsoHttpRequest(const std::wstring &path, const Query &query, const web::json::value &body,
                              Result result, Callback callback, const std::wstring &method,
                              const std::wstring &url);
    // The entry forms: the method fixed, the query empty or given; the
    // parameter orders differ between them as the callers know them.
    void PostJsonRequest(const std::wstring &path, const web::json::value &body, Callback callback,
                         const std::wstring &url, Result result);
    void PostJsonRequest(const std::wstring &path, const Query &query, const web::json::value &body, Result result,
                         Callback callback, const std::wstring &url);
    void GetJsonRequest(const std::wstring &path, const web::json::value &body, Result result, Callback callback,
                        const std::wstring &url);
    void GetJsonRequest(const std::wstring &path, const Query &query, const web::json::value &body, Result result,
                        Callback callback, const std::wstring &url);

    struct State; // shared with the request tasks

private:
    std::shared_ptr<State> m_state;
};
