// CWinHttpClient: one platform host and port, one request at a time, the
// platform's extra header lines, over plexa::http::Client.
//
// The HTTP library has one time-out per client where the design configured
// four stages (receive, resolve, connect, send): the client's time-out is the
// largest of them, so no stage is cut shorter than configured.
#include "HttpClientSDK_p.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <plexa_http/HttpClient.h>
#include <plexa_http/PercentEncode.h>

#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace httpsdk {

namespace {

std::string Trim(const std::string &s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// "Name: value" as a pair; false for a line that is not a header.
bool SplitHeader(const std::string &line, std::pair<std::string, std::string> &out)
{
    const auto colon = line.find(':');
    if (colon == std::string::npos)
        return false;
    std::string name = Trim(line.substr(0, colon));
    if (name.empty() || name.find_first_of(" \t") != std::string::npos)
        return false;
    std::string value = Trim(line.substr(colon + 1));
    // A carriage return inside the line would start a header line of its own.
    if (value.find('\r') != std::string::npos || name.find('\r') != std::string::npos)
        return false;
    out = {std::move(name), std::move(value)};
    return true;
}

} // namespace

std::string FormBody(const std::list<std::pair<std::string, std::string>> &form)
{
    // Names and values are percent-encoded, so a '&' or '=' inside a value
    // cannot add a field.
    std::string out;
    for (const auto &[name, value] : form) {
        if (!out.empty())
            out += '&';
        out += plexa::http::PercentEncode(name);
        out += '=';
        out += plexa::http::PercentEncode(value);
    }
    return out;
}

CWinHttpClient::CWinHttpClient(const Settings &settings, std::wstring host, std::uint16_t port,
                               std::wstring extraHeader, Timeouts t, int cmdDelayMs)
    : m_settings(settings), m_host(std::move(host)), m_port(port), m_extraHeader(std::move(extraHeader)),
      m_cmdDelayMs(cmdDelayMs)
{
    m_timeoutMs = std::max({t.receiveMs, t.resolveMs, t.connectMs, t.sendMs, 1});
    m_http = std::make_unique<plexa::http::Client>(UTF16ToUTF8(m_host), m_port, m_timeoutMs);
}

CWinHttpClient::~CWinHttpClient() { Cancel(); }

void CWinHttpClient::Cancel()
{
    m_cancelled = true;
    m_http->CancelAll();
    std::lock_guard l(m_lock); // the request in flight has ended
}

void CWinHttpClient::Resume() { m_cancelled = false; }

void CWinHttpClient::LoadHeaderLines()
{
    const std::string host = UTF16ToUTF8(m_host);
    std::vector<std::string> lines;
    std::ifstream file(m_settings.headerFile, std::ios::binary);
    if (file) {
        std::string line;
        while (std::getline(file, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty())
                continue;
            // "%s" is replaced by the host as text; nothing else of the line
            // is read as a format.
            StringReplaceAll("%s", host, line);
            lines.push_back(std::move(line));
        }
    } else {
        lines = {"Origin: http://" + host, "X-Requested-With: XMLHttpRequest", "Accept-Encoding: gzip, deflate",
                 "Accept-Language: zh-CN,zh; q=0.8", "Referer: http://" + host + "/VideoSystem/index.html"};
    }
    for (const auto &line : lines) {
        std::pair<std::string, std::string> header;
        if (SplitHeader(line, header))
            m_headerLines.push_back(std::move(header));
        else
            LOG4CPLUS_INFO(Log(), "HulvanHttpHead.txt: not a header line, skipped: " << line);
    }
}

std::uint32_t CWinHttpClient::client_send(bool wait, const std::wstring &path, const std::wstring &method,
                                          const std::list<std::pair<std::string, std::string>> &form,
                                          std::vector<std::uint8_t> &body, std::wstring *contentType)
{
    std::lock_guard l(m_lock);
    const std::string address = "http://" + UTF16ToUTF8(m_host) + ":" + std::to_string(m_port) + "/" +
                                UTF16ToUTF8(path);
    LOG4CPLUS_INFO(Log(), "sending a request to the platform: " << address);
    if (m_cancelled) {
        LOG4CPLUS_INFO(Log(), "SendRequest failed!; " << address << ": the client is being closed");
        return kNoAnswer;
    }

    plexa::http::Request request;
    request.method = UTF16ToUTF8(method);
    request.path = UTF16ToUTF8(path);
    request.maxBytes = kMaxAnswerBytes;
    std::pair<std::string, std::string> extra;
    if (!m_extraHeader.empty()) {
        if (!SplitHeader(UTF16ToUTF8(m_extraHeader), extra)) {
            LOG4CPLUS_INFO(Log(), "the extra request header is not of the form \"Name: value\", nothing is sent: " << UTF16ToUTF8(m_extraHeader));
            return kNoAnswer;
        }
        request.headers.push_back(extra);
    }
    if (m_headerLines.empty())
        LoadHeaderLines();
    for (const auto &h : m_headerLines)
        request.headers.push_back(h);
    if (!form.empty()) {
        request.body = FormBody(form);
        request.bodyContentType = "application/x-www-form-urlencoded";
    }

    if (!wait) {
        // Not waited for, still observed: a failure is logged.
        m_http->SendNoWait(request, [address](const plexa::http::HttpReply &r) {
            if (r.status < 0)
                LOG4CPLUS_INFO(Log(), "SendRequest failed!; " << address << ": " << r.error);
        });
        if (m_cmdDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_cmdDelayMs));
        return kNoAnswer;
    }
    const plexa::http::HttpReply reply = m_http->Send(request);
    if (reply.status < 0) {
        LOG4CPLUS_INFO(Log(), "EndRequest faild! " << address << ": " << reply.error);
        return kNoAnswer;
    }
    if (contentType)
        *contentType = UTF8ToUTF16(reply.contentType);
    body.assign(reply.body.begin(), reply.body.end());
    return static_cast<std::uint32_t>(reply.status);
}

} // namespace httpsdk
