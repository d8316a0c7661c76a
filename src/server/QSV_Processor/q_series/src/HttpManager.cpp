// The request manager (see HttpManager.h). Every failure of an exchange is
// caught here, logged and delivered as status -1; the caller never sees an
// exception. The token and the request body are never logged; a reply shown
// in a log line has its secrets masked.
#include <QSV_QSeries/HttpManager.h>

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_DriverFramework/DriverLog.h>

#include <cpprest/http_client.h>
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
    type = type.substr(0, type.find(';'));
    while (!type.empty() && type.back() == ' ')
        type.pop_back();
    if (type.empty() || type.rfind("text/", 0) == 0 || type == "application/json")
        return true;
    return type.size() > 5 && type.compare(type.size() - 5, 5, "+json") == 0;
}

// Reads the body up to the limit; a larger body fails the request. The
// buffer holds bytes, as the body stream does: a buffer of chars would be
// called through a stream buffer of bytes (which the sanitizer build reports).
std::string ReadBody(http::http_response &response)
{
    concurrency::streams::container_buffer<std::vector<std::uint8_t>> buffer;
    auto stream = response.body();
    size_t total = 0;
    for (;;) {
        const size_t n = stream.read(buffer, 64 * 1024).get();
        if (n == 0)
            break;
        total += n;
        if (total > QCL_HttpManagerApi::kMaxReplyBytes)
            throw http::http_exception("reply body too large");
    }
    // The buffer's vector may hold more than was written.
    const std::vector<std::uint8_t> &bytes = buffer.collection();
    return std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), total)));
}

bool IsSecretKey(const std::string &key)
{
    static const char *const kSecrets[] = {"token",       "password",     "username",      "userName",
                                           "rtspPassWord", "onvifPassWord", "rtspUsrName", "onvifUsrName"};
    for (const char *secret : kSecrets)
        if (key == secret)
            return true;
    return false;
}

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

struct QCL_HttpManagerApi::State {
    mutable std::mutex lock; // host, scheme, token, time-out, compression
    std::wstring host;
    std::wstring scheme = L"http";
    std::wstring token;
    uint32_t timeoutMs = 2000;
    bool compressed = false;
    std::atomic<bool> stopped{false};
    pplx::cancellation_token_source cancel;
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

struct RequestArgs {
    std::wstring path;
    QCL_HttpManagerApi::Query query;
    json::value body;
    QCL_HttpManagerApi::Result result;
    QCL_HttpManagerApi::Callback callback;
    std::wstring method;
    std::wstring url;
};

void RunRequest(QCL_HttpManagerApi::State &state, const RequestArgs &a)
{
    json::value reply = json::value::null();
    int status = -1;
    std::unique_lock exchange(state.exchangeLock);
    try {
        std::wstring token;
        uint32_t timeoutMs = 0;
        bool compressed = false;
        {
            std::lock_guard l(state.lock);
            token = state.token;
            timeoutMs = state.timeoutMs;
            compressed = state.compressed;
        }
        const pplx::cancellation_token cancel = state.cancel.get_token();
        if (cancel.is_canceled())
            throw std::runtime_error("the request manager was stopped");
        const std::wstring base = state.BaseUrl(a.url);
        http::client::http_client_config config;
        config.set_timeout(std::chrono::milliseconds(timeoutMs));
        config.set_request_compressed_response(compressed);
        http::client::http_client client(shared::UTF16ToUTF8(base), config);
        uri_builder relative(shared::UTF16ToUTF8(a.path));
        for (const auto &[name, value] : a.query)
            relative.append_query(shared::UTF16ToUTF8(name), shared::UTF16ToUTF8(value), true);
        http::http_request request;
        if (a.method == L"GET") {
            request.set_method(http::methods::GET);
        } else if (a.method == L"POST") {
            request.set_method(http::methods::POST);
            if (!token.empty())
                request.headers().add("token", shared::UTF16ToUTF8(token));
            // As bytes, for the reason ReadBody gives; the type set after.
            const std::string body = a.body.serialize();
            request.set_body(std::vector<unsigned char>(body.begin(), body.end()));
            request.headers().set_content_type("application/json");
        } else {
            throw std::invalid_argument("unknown method");
        }
        request.set_request_uri(relative.to_uri());
        http::http_response response = client.request(request, cancel).get();
        const int code = response.status_code();
        if (code == 200) {
            if (!IsTextual(response.headers().content_type()))
                throw http::http_exception("reply content type is not text: " + response.headers().content_type());
            const std::string text = ReadBody(response);
            if (!QCL_HttpManagerApi::WithinElementBudget(text))
                throw http::http_exception("reply holds too many JSON elements");
            if (!text.empty())
                reply = json::value::parse(text);
        }
        status = code;
    } catch (const http::http_exception &e) {
        DRVFW_LOG_ERROR(L"http request http_exception, error code:{0},error msg:{1},path:{2},url:{3}",
                        e.error_code().value(), shared::UTF8ToUTF16(e.what()), a.path, a.url);
    } catch (const std::exception &e) {
        DRVFW_LOG_ERROR(L"http request exception, error msg:{0},path:{1},url:{2}", shared::UTF8ToUTF16(e.what()),
                        a.path, a.url);
    }
    exchange.unlock(); // the callback may start the next exchange
    if (state.stopped)
        return;
    if (a.result) {
        a.result->first = status;
        a.result->second = reply;
    }
    if (a.callback) {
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
    json::value copy = value;
    MaskSecrets(copy);
    return copy.serialize();
}

QCL_HttpManagerApi::QCL_HttpManagerApi() : m_state(std::make_shared<State>()) {}

QCL_HttpManagerApi::~QCL_HttpManagerApi() = default;

bool QCL_HttpManagerApi::WithinElementBudget(const std::string &text, size_t budget)
{
    size_t elements = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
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

void QCL_HttpManagerApi::SetTimeoutMs(uint32_t timeoutMs)
{
    std::lock_guard l(m_state->lock);
    m_state->timeoutMs = timeoutMs;
}

void QCL_HttpManagerApi::SetCompressedResponse(bool compressed)
{
    std::lock_guard l(m_state->lock);
    m_state->compressed = compressed;
}

void QCL_HttpManagerApi::Stop()
{
    m_state->stopped = true;
    m_state->cancel.cancel();
}

bool QCL_HttpManagerApi::IsStopped() const { return m_state->stopped; }

void QCL_HttpManagerApi::InvokeJsoHttpPost(const std::wstring &path, const json::value &body, Result result,
                                           Callback callback, const std::wstring &url)
{
    InvokeJsoHttpRequest(path, {}, body, std::move(result), std::move(callback), L"POST", url);
}

void QCL_HttpManagerApi::InvokeJsoHttpRequest(const std::wstring &path, const Query &query, const json::value &body,
                                              Result result, Callback callback, const std::wstring &method,
                                              const std::wstring &url)
{
    const bool wait = !callback;
    auto args = std::make_shared<RequestArgs>(
        RequestArgs{path, query, body, std::move(result), std::move(callback), method, url});
    auto task = pplx::create_task([state = m_state, args] { RunRequest(*state, *args); });
    if (wait)
        task.wait();
}
