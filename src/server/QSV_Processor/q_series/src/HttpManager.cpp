// The request manager (see HttpManager.h). Every failure of an exchange is
// caught here, logged and delivered as status -1; the caller never sees an
// exception. The token and the body are never logged.
#include <QSV_QSeries/HttpManager.h>

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_DriverFramework/DriverLog.h>

#include <cpprest/http_client.h>
#include <pplx/pplxtasks.h>

#include <algorithm>
#include <cctype>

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

// Reads the body up to the limit; a larger body fails the request.
std::string ReadBody(http::http_response &response)
{
    concurrency::streams::container_buffer<std::string> buffer;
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
    // The buffer's string may hold more than was written.
    std::string text = std::move(buffer.collection());
    text.resize(std::min(text.size(), total));
    return text;
}

} // namespace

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
    std::lock_guard l(m_lock);
    m_host = host;
}

void QCL_HttpManagerApi::SetScheme(const std::wstring &scheme)
{
    std::lock_guard l(m_lock);
    m_scheme = scheme;
}

void QCL_HttpManagerApi::SetToken(std::wstring token)
{
    std::lock_guard l(m_lock);
    m_token = std::move(token);
}

std::wstring QCL_HttpManagerApi::GetToken() const
{
    std::lock_guard l(m_lock);
    return m_token;
}

std::wstring QCL_HttpManagerApi::GetHost() const
{
    std::lock_guard l(m_lock);
    return m_host;
}

std::wstring QCL_HttpManagerApi::GetBaseUrl(const std::wstring &url) const
{
    if (!url.empty())
        return url;
    std::lock_guard l(m_lock);
    return m_scheme + L"://" + m_host;
}

void QCL_HttpManagerApi::SetTimeoutMs(uint32_t timeoutMs)
{
    std::lock_guard l(m_lock);
    m_timeoutMs = timeoutMs;
}

void QCL_HttpManagerApi::InvokeJsoHttpPost(const std::wstring &path, const json::value &body, Result result,
                                           Callback callback, const std::wstring &url)
{
    InvokeJsoHttpRequest(path, {}, body, std::move(result), std::move(callback), L"POST", url);
}

void QCL_HttpManagerApi::InvokeJsoHttpRequest(const std::wstring &path, const Query &query, const json::value &body,
                                              Result result, Callback callback, const std::wstring &method,
                                              const std::wstring &url)
{
    auto task = pplx::create_task([this, path, query, body, result, callback, method, url] {
        RunRequest(path, query, body, result, callback, method, url);
    });
    if (!callback)
        task.wait();
}

void QCL_HttpManagerApi::RunRequest(const std::wstring &path, const Query &query, const json::value &body,
                                    const Result &result, const Callback &callback, const std::wstring &method,
                                    const std::wstring &url)
{
    json::value reply = json::value::null();
    int status = -1;
    std::unique_lock exchange(m_exchangeLock);
    try {
        std::wstring token;
        uint32_t timeoutMs = 0;
        {
            std::lock_guard l(m_lock);
            token = m_token;
            timeoutMs = m_timeoutMs;
        }
        const std::wstring base = GetBaseUrl(url);
        http::client::http_client_config config;
        config.set_timeout(std::chrono::milliseconds(timeoutMs));
        http::client::http_client client(shared::UTF16ToUTF8(base), config);
        uri_builder relative(shared::UTF16ToUTF8(path));
        for (const auto &[name, value] : query)
            relative.append_query(shared::UTF16ToUTF8(name), shared::UTF16ToUTF8(value), true);
        http::http_response response;
        if (method == L"GET") {
            response = client.request(http::methods::GET, relative.to_string()).get();
        } else if (method == L"POST") {
            http::http_request request(http::methods::POST);
            if (!token.empty())
                request.headers().add("token", shared::UTF16ToUTF8(token));
            request.set_request_uri(relative.to_uri());
            request.set_body(body.serialize(), "application/json");
            response = client.request(request).get();
        } else {
            throw std::invalid_argument("unknown method");
        }
        const int code = response.status_code();
        if (code == 200) {
            if (!IsTextual(response.headers().content_type()))
                throw http::http_exception("reply content type is not text: " + response.headers().content_type());
            const std::string text = ReadBody(response);
            if (!WithinElementBudget(text))
                throw http::http_exception("reply holds too many JSON elements");
            if (!text.empty())
                reply = json::value::parse(text);
        }
        status = code;
    } catch (const http::http_exception &e) {
        DRVFW_LOG_ERROR(L"http request http_exception, error code:{0},error msg:{1},path:{2},url:{3}",
                        e.error_code().value(), shared::UTF8ToUTF16(e.what()), path, url);
    } catch (const std::exception &e) {
        DRVFW_LOG_ERROR(L"http request exception, error msg:{0},path:{1},url:{2}", shared::UTF8ToUTF16(e.what()), path,
                        url);
    }
    exchange.unlock(); // the callback may start the next exchange
    if (result) {
        result->first = status;
        result->second = reply;
    }
    if (callback) {
        try {
            callback(status, reply);
        } catch (const std::exception &e) {
            DRVFW_LOG_ERROR(L"request callback error, e:{0},json:{1}", shared::UTF8ToUTF16(e.what()),
                            shared::UTF8ToUTF16(reply.serialize()));
        }
    }
}
