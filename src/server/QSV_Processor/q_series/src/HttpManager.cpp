// The request manager (see HttpManager.h). Every failure of an exchange is
// caught here, logged and delivered as status -1; the caller never sees an
// exception. The token and the request body are never logged; a reply shown
// in a log line has its secrets masked.
#include <QSV_QSeries/HttpManager.h>

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_DriverFramework/DriverLog.h>

#include <plexa_http/HttpClient.h>

#include <cpprest/uri_builder.h>
#include <pplx/pplxtasks.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <mutex>
#include <vector>

using namespace web;

namespace {

// A reply whose content type is not text is refused, as the HTTP stack's
// text extraction would; an absent content type is taken as text.
bool IsTextual(std::string type)
{
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    // Parameters go before the comparison: "Text/HTML; charset=utf-8" becomes "text/html". Without
    // a semicolon find gives npos and the whole type stays.
    type = type.substr(0, type.find(';'));
    while (!type.empty() && type.back() == ' ')
        type.pop_back();
    if (type.empty() || type.rfind("text/", 0) == 0 || type == "application/json")
        return true;
    // The size test keeps the subtraction from wrapping below zero and asks for something before
    // the suffix: "application/problem+json" passes, a bare "+json" does not.
    return type.size() > 5 && type.compare(type.size() - 5, 5, "+json") == 0;
}

// The match is exact and case-sensitive, which is why "username" and "userName" are both listed. A
// key in another spelling needs its own entry.
bool IsSecretKey(const std::string &key)
{
    static const char *const kSecrets[] = {"token",       "password",     "username",      "userName",
                                           "rtspPassWord", "onvifPassWord", "rtspUsrName", "onvifUsrName"};
    for (const char *secret : kSecrets)
        if (key == secret)
            return true;
    return false;
}

// Edits the value in place, descending through arrays and objects. A secret key loses its whole
// value, even an object or array, while a null stays null so that a log still shows nothing was
// there.
void MaskSecrets(json::value &v)
{
    if (v.is_array()) {
        for (auto &element : v.as_array())
            MaskSecrets(element);
    } else if (v.is_object()) {
        for (auto &[key, member] : v.as_object()) {
            if (IsSecretKey(key) && !member.is_null())
                member = json::value::string("***");
            else
                MaskSecrets(member);
        }
    }
}

} // namespace

// Shared by the manager and every task it starts, each through a shared_ptr, so a request that
// outlives the manager still finds its locks and settings alive.
struct QCL_HttpManagerApi::State {
    mutable std::mutex lock; // host, scheme, token, time-out, compression
    std::wstring host;
    std::wstring scheme = L"http";
    std::wstring token;
    uint32_t timeoutUs = 2000; // microseconds: 2 ms until the user sets its own
    bool compressed = false;
    std::atomic<bool> stopped{false};
    // The client of the exchange in flight, cancelled by Stop.
    std::mutex currentLock;
    // Points to a local of Exchange, so it may be used only with currentLock held; Exchange clears
    // it before that client is destroyed.
    plexa::http::Client *current = nullptr;
    // One exchange at a time with the processor: concurrent operator
    // queries wait here instead of each holding a reply of its own.
    std::mutex exchangeLock;

    std::wstring BaseUrl(const std::wstring &url) const
    {
        if (!url.empty())
            return url;
        std::lock_guard l(lock);
        return scheme + L"://" + host;
    }
};

namespace {

// Owns copies of all arguments, because a request with a callback runs on after the call that made
// it has returned.
struct RequestArgs {
    std::wstring path;
    QCL_HttpManagerApi::Query query;
    json::value body;
    QCL_HttpManagerApi::Result result;
    QCL_HttpManagerApi::Callback callback;
    std::wstring method;
    std::wstring url;
};

// Where a base address "http[s]://host[:port][/prefix]" sends: host, port,
// the path prefix and whether it is TLS. False for another scheme or an
// address that does not parse.
bool SplitBase(const std::string &base, std::string &host, std::uint16_t &port, std::string &prefix, bool &tls)
{
    // The uri constructor throws on text it cannot parse; that is turned into false here.
    try {
        const uri u(base);
        tls = u.scheme() == "https";
        if ((u.scheme() != "http" && !tls) || u.host().empty())
            return false;
        host = u.host();
        port = static_cast<std::uint16_t>(u.port() > 0 ? u.port() : (tls ? 443 : 80));
        prefix = u.path() == "/" ? std::string() : u.path();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

// A failed exchange: the HTTP library's failures (the transport, the reply's
// type or size) name its error code; the others (a reply that is not JSON,
// a request that cannot be made) only their reason. `url` is the address
// the request went to (the processor's, when the request named none).
int HttpFailure(const RequestArgs &a, const std::wstring &url, const std::string &why, int code)
{
    DRVFW_LOG_ERROR(L"http request http_exception, error code:{0},error msg:{1},path:{2},url:{3}", code,
                    shared::UTF8ToUTF16(why), a.path, url);
    return -1;
}

int Failure(const RequestArgs &a, const std::wstring &url, const std::string &why)
{
    DRVFW_LOG_ERROR(L"http request exception, error msg:{0},path:{1},url:{2}", shared::UTF8ToUTF16(why), a.path,
                    url);
    return -1;
}

// One exchange; status kTimedOut or -1 (with the reason logged) when it failed.
int Exchange(QCL_HttpManagerApi::State &state, const RequestArgs &a, json::value &reply)
{
    std::wstring token;
    uint32_t timeoutUs = 0;
    bool compressed = false;
    {
        // The settings are copied so that the lock is not held during network traffic. A setter
        // called meanwhile affects the next exchange, not this one. BaseUrl takes the same lock,
        // so it is called after this block.
        std::lock_guard l(state.lock);
        token = state.token;
        timeoutUs = state.timeoutUs;
        compressed = state.compressed;
    }
    std::string host, prefix;
    std::uint16_t port = 0;
    bool tls = false;
    const std::wstring base = state.BaseUrl(a.url);
    if (!SplitBase(shared::UTF16ToUTF8(base), host, port, prefix, tls))
        return HttpFailure(a, base, "not a usable base address", 0);
    plexa::http::Request request;
    request.maxBytes = QCL_HttpManagerApi::kMaxReplyBytes;
    try {
        // Building the address can throw on a malformed path. The final true in append_query has
        // names and values percent-encoded, so a "&" inside a value does not split the query.
        uri_builder relative(shared::UTF16ToUTF8(a.path));
        for (const auto &[name, value] : a.query)
            relative.append_query(shared::UTF16ToUTF8(name), shared::UTF16ToUTF8(value), true);
        std::string path = relative.to_string();
        // Exactly one slash is supplied when the path lacks its own: prefix "/v1" gives
        // "/v1/screen" for both "screen" and "/screen".
        if (!prefix.empty())
            path = prefix + (path.empty() || path[0] != '/' ? "/" : "") + path;
        request.path = path;
    } catch (const std::exception &e) {
        return Failure(a, base, e.what());
    }
    if (a.method == L"GET") {
        request.method = "GET";
    } else if (a.method == L"POST") {
        request.method = "POST";
        // With no token set the header is left out, not sent empty.
        if (!token.empty())
            request.headers.emplace_back("token", shared::UTF16ToUTF8(token));
        request.body = a.body.serialize();
        request.bodyContentType = "application/json";
    } else {
        return Failure(a, base, "unknown method");
    }
    if (compressed)
        request.headers.emplace_back("Accept-Encoding", "gzip, deflate");

    plexa::http::Client client(host, port, std::chrono::microseconds(timeoutUs), tls);
    {
        // The stopped test and the registration share one lock. Stop raises its flag before taking
        // this lock, so either the flag is seen here or Stop finds the client registered.
        std::lock_guard l(state.currentLock);
        if (state.stopped)
            return Failure(a, base, "the request manager was stopped");
        state.current = &client;
    }
    // Sent without currentLock, or Stop would have to wait for the reply instead of cancelling it.
    const plexa::http::HttpReply answer = client.Send(request);
    {
        std::lock_guard l(state.currentLock);
        state.current = nullptr;
    }
    // Tested before the general failure, so an exchange that Stop cancelled is logged as stopped
    // and not as a transport error.
    if (answer.status < 0 && state.stopped)
        return Failure(a, base, "the request manager was stopped");
    if (answer.status < 0) {
        HttpFailure(a, base, answer.error, answer.errorCode);
        return answer.timedOut ? QCL_HttpManagerApi::kTimedOut : -1;
    }
    // Only a 200 has its body read. Any other status is returned as it came, with the reply left
    // null.
    if (answer.status == 200) {
        if (!IsTextual(answer.contentType))
            return HttpFailure(a, base, "reply content type is not text: " + answer.contentType, 0);
        // Checked before parsing because the parser builds a value for each element, so a body
        // within the byte limit could still expand into far more memory.
        if (!QCL_HttpManagerApi::WithinElementBudget(answer.body))
            return HttpFailure(a, base, "reply holds too many JSON elements", 0);
        // An empty body is no failure: the status stays 200 and the reply null.
        if (!answer.body.empty()) {
            try {
                reply = json::value::parse(answer.body);
            } catch (const std::exception &e) {
                reply = json::value::null();
                return Failure(a, base, e.what());
            }
        }
    }
    return answer.status;
}

void RunRequest(QCL_HttpManagerApi::State &state, const RequestArgs &a)
{
    json::value reply = json::value::null();
    // A unique_lock, so that it can be released before the callback: a callback making a request
    // that waits would otherwise block on a lock its own caller holds.
    std::unique_lock exchange(state.exchangeLock);
    const int status = Exchange(state, a, reply);
    exchange.unlock(); // the callback may start the next exchange
    // After Stop nothing is delivered, even if the exchange succeeded: the result keeps its former
    // content and the callback is not called.
    if (state.stopped)
        return;
    // Filled before the callback runs, so a callback that looks at the shared result finds it
    // complete.
    if (a.result) {
        a.result->first = status;
        a.result->second = reply;
    }
    if (a.callback) {
        // An exception stored in a pplx task that nobody waits on ends the process, so it is
        // caught and logged here.
        try {
            a.callback(status, reply);
        } catch (const std::exception &e) {
            DRVFW_LOG_ERROR(L"request callback error, e:{0},json:{1}", shared::UTF8ToUTF16(e.what()),
                            shared::UTF8ToUTF16(QCL_HttpManagerApi::MaskedText(reply)));
        }
    }
}

} // namespace

std::string QCL_HttpManagerApi::MaskedText(const json::value &value)
{
    // Masking works on a copy; the reply itself keeps its real values.
    json::value copy = value;
    MaskSecrets(copy);
    return copy.serialize();
}

QCL_HttpManagerApi::QCL_HttpManagerApi() : m_state(std::make_shared<State>()) {}

QCL_HttpManagerApi::~QCL_HttpManagerApi() = default;

// Counts "{", "[", "," and ":" outside strings, without parsing. In valid JSON every value but the
// outermost follows one of these, so the count plus one bounds the number of values: {"a":[1,2]}
// counts 4. A count equal to the budget still passes.
bool QCL_HttpManagerApi::WithinElementBudget(const std::string &text, size_t budget)
{
    size_t elements = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string, while the quote after an escaped backslash does.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[' || c == ',' || c == ':')
            if (++elements > budget)
                return false;
    }
    return true;
}

// The text goes into the base address as it is, so it may carry a port, as in "processor:8080".
void QCL_HttpManagerApi::SetHost(const std::wstring &host)
{
    std::lock_guard l(m_state->lock);
    m_state->host = host;
}

void QCL_HttpManagerApi::SetScheme(const std::wstring &scheme)
{
    std::lock_guard l(m_state->lock);
    m_state->scheme = scheme;
}

std::wstring QCL_HttpManagerApi::GetScheme() const
{
    std::lock_guard l(m_state->lock);
    return m_state->scheme;
}

void QCL_HttpManagerApi::SetToken(std::wstring token)
{
    std::lock_guard l(m_state->lock);
    m_state->token = std::move(token);
}

std::wstring QCL_HttpManagerApi::GetToken() const
{
    std::lock_guard l(m_state->lock);
    return m_state->token;
}

std::wstring QCL_HttpManagerApi::GetHost() const
{
    std::lock_guard l(m_state->lock);
    return m_state->host;
}

std::wstring QCL_HttpManagerApi::GetBaseUrl(const std::wstring &url) const { return m_state->BaseUrl(url); }

// In microseconds: two seconds are 2000000. It applies to exchanges that have not yet copied their
// settings.
void QCL_HttpManagerApi::SetTimeout(uint32_t timeoutUs)
{
    std::lock_guard l(m_state->lock);
    m_state->timeoutUs = timeoutUs;
}

void QCL_HttpManagerApi::SetCompressedResponse(bool compressed)
{
    std::lock_guard l(m_state->lock);
    m_state->compressed = compressed;
}

void QCL_HttpManagerApi::Stop()
{
    // Raised before the lock is taken; in the other order an exchange could register between the
    // cancel and the flag and run on. Nothing here lowers it again, so later requests fail unsent.
    m_state->stopped = true;
    std::lock_guard l(m_state->currentLock);
    if (m_state->current)
        m_state->current->CancelAll(0);
}

bool QCL_HttpManagerApi::IsStopped() const { return m_state->stopped; }

// Here the callback comes before the address and the result; in the overload with a query the
// result comes first.
void QCL_HttpManagerApi::PostJsonRequest(const std::wstring &path, const json::value &body, Callback callback,
                                         const std::wstring &url, Result result)
{
    InvokeJsoHttpRequest(path, {}, body, std::move(result), std::move(callback), L"POST", url);
}

void QCL_HttpManagerApi::PostJsonRequest(const std::wstring &path, const Query &query, const json::value &body,
                                         Result result, Callback callback, const std::wstring &url)
{
    InvokeJsoHttpRequest(path, query, body, std::move(result), std::move(callback), L"POST", url);
}

void QCL_HttpManagerApi::GetJsonRequest(const std::wstring &path, const json::value &body, Result result,
                                        Callback callback, const std::wstring &url)
{
    InvokeJsoHttpRequest(path, {}, body, std::move(result), std::move(callback), L"GET", url);
}

void QCL_HttpManagerApi::GetJsonRequest(const std::wstring &path, const Query &query, const json::value &body,
                                        Result result, Callback callback, const std::wstring &url)
{
    InvokeJsoHttpRequest(path, query, body, std::move(result), std::move(callback), L"GET", url);
}

// Without a callback the call blocks until the exchange is over and the result is filled; with one
// it returns at once and the callback runs on a task thread.
void QCL_HttpManagerApi::InvokeJsoHttpRequest(const std::wstring &path, const Query &query, const json::value &body,
                                              Result result, Callback callback, const std::wstring &method,
                                              const std::wstring &url)
{
    // Read first, because the callback is moved away in the next statement.
    const bool wait = !callback;
    auto args = std::make_shared<RequestArgs>(
        RequestArgs{path, query, body, std::move(result), std::move(callback), method, url});
    // Captures the shared state and not the manager, so the task stays valid if the manager is
    // destroyed first.
    auto task = pplx::create_task([state = m_state, args] { RunRequest(*state, *args); });
    if (wait)
        task.wait();
}
