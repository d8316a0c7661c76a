// The simulated video platform (see PlatformSimulator.h) on the tests'
// loopback server (devtest::LoopbackServer).
#include "PlatformSimulator.h"

#include <QCL_CommonHelper/CodePage.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <json/json.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>

namespace dbsim {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string Write(const Json::Value &v)
{
    Json::StreamWriterBuilder b;
    b["emitUTF8"] = true;
    b["indentation"] = "";
    return Json::writeString(b, v);
}

// windowBits: 15 + 16 gzip, 15 zlib.
std::string Compress(const std::string &in, int windowBits)
{
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, static_cast<uLong>(in.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

} // namespace

std::string Recorded::Header(const std::string &name) const
{
    for (const auto &[n, v] : headers)
        if (Lower(n) == Lower(name))
            return v;
    return {};
}

std::string PercentDecode(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() + 0 && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

PlatformSimulator::PlatformSimulator() : m_server([this](devtest::LoopbackServer::Socket &s) { Serve(s); }) {}

PlatformSimulator::~PlatformSimulator() { Stop(); }

bool PlatformSimulator::Start(std::uint16_t port)
{
    if (!m_server.Start(port))
        return false;
    m_port = m_server.Port();
    return true;
}

void PlatformSimulator::Refuse() { m_server.Refuse(); }

void PlatformSimulator::Stop() { m_server.Stop(); }

void PlatformSimulator::Serve(devtest::LoopbackServer::Socket &socket)
{
    beast::flat_buffer buffer;
    for (;;) {
        http::request<http::string_body> request;
        boost::system::error_code ec;
        http::read(socket, buffer, request, ec);
        if (ec)
            return;
        Recorded r;
        r.method = std::string(request.method_string());
        r.target = std::string(request.target());
        for (const auto &field : request)
            r.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        r.body = request.body();
        Reply reply = Handle(r);
        for (int waited = 0; waited < reply.delayMs && !m_server.Stopping(); waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (reply.close || m_server.Stopping())
            return;
        http::response<http::string_body> response{static_cast<http::status>(reply.status), request.version()};
        response.set(http::field::server, "platform-simulator");
        std::string contentEncoding;
        {
            std::lock_guard l(m_lock);
            if (!m_contentType.empty())
                response.set(http::field::content_type, m_contentType);
            contentEncoding = m_contentEncoding;
        }
        std::string body = Encode(std::move(reply.body), reply.utf8Body);
        if (!body.empty() && !contentEncoding.empty()) {
            body = Compress(body, contentEncoding == "gzip" ? 15 + 16 : 15);
            response.set(http::field::content_encoding, contentEncoding);
        }
        response.keep_alive(request.keep_alive());
        response.body() = std::move(body);
        response.prepare_payload();
        http::write(socket, response, ec);
        if (ec || !request.keep_alive())
            return;
    }
}

std::string PlatformSimulator::Encode(std::string body, bool utf8Body)
{
    std::string encoding;
    {
        std::lock_guard l(m_lock);
        encoding = m_encoding;
    }
    if (!utf8Body || Lower(encoding) != "gbk")
        return body;
    return shared::UTF16ToEncoding(shared::UTF8ToUTF16(body), "GBK");
}

PlatformSimulator::Reply PlatformSimulator::Handle(const Recorded &request)
{
    const std::string path = request.target.substr(0, request.target.find('?'));
    std::lock_guard l(m_lock);
    m_requests.push_back(request);
    m_arrived.notify_all();
    Fault fault = Fault::None;
    if (auto it = m_faults.find(path); it != m_faults.end())
        fault = it->second;
    else if (auto all = m_faults.find(""); all != m_faults.end())
        fault = all->second;
    Reply reply;
    switch (fault) {
    case Fault::NotFound:
        return Reply{404, "not found", false};
    case Fault::ServerError:
        return Reply{500, "internal error", false};
    case Fault::NotJson:
        return Reply{200, "<html>not json</html>", false};
    case Fault::EmptyBody:
        return Reply{200, "", false};
    case Fault::Close:
        reply.close = true;
        return reply;
    case Fault::Slow:
        reply.delayMs = m_slowMs;
        break;
    case Fault::None:
        break;
    }
    if (auto it = m_bodies.find(path); it != m_bodies.end()) {
        reply.body = it->second;
        return reply;
    }
    const std::string signalsOf = "/api/open/signals/";
    Json::Value root(Json::objectValue);
    if (request.method == "GET" && path == "/api/open/departs") {
        Json::Value list(Json::arrayValue);
        for (const auto &d : m_departments) {
            Json::Value e;
            e["departId"] = d.departId;
            e["showName"] = d.showName;
            e["pId"] = d.pId;
            list.append(e);
        }
        root["departList"] = list;
    } else if (request.method == "GET" && path.rfind(signalsOf, 0) == 0) {
        const std::string group = PercentDecode(path.substr(signalsOf.size()));
        Json::Value list(Json::arrayValue);
        for (const auto &s : m_signals) {
            if (group != "all" && s.departId != group)
                continue;
            Json::Value e;
            e["signalId"] = s.signalId;
            e["showName"] = s.showName;
            e["departId"] = s.departId;
            e["status"] = s.status;
            list.append(e);
        }
        root["signalList"] = list;
    } else if (request.method == "GET" && path == "/api/open/outputs/all") {
        Json::Value list(Json::arrayValue);
        for (const auto &o : m_outputs) {
            Json::Value e;
            e["outputId"] = o.outputId;
            e["showName"] = o.showName;
            e["departId"] = o.departId;
            list.append(e);
        }
        root["outputList"] = list;
    } else if (request.method == "POST" &&
               (path == "/VideoSystem/video/screenPush" || path == "/VideoSystem/video/screenClean")) {
        root["code"] = 0;
    } else {
        return Reply{404, "not found", false};
    }
    reply.body = Write(root);
    return reply;
}

void PlatformSimulator::SetDepartments(std::vector<Department> d)
{
    std::lock_guard l(m_lock);
    m_departments = std::move(d);
}
void PlatformSimulator::SetSignals(std::vector<Signal> s)
{
    std::lock_guard l(m_lock);
    m_signals = std::move(s);
}
void PlatformSimulator::SetOutputs(std::vector<Output> o)
{
    std::lock_guard l(m_lock);
    m_outputs = std::move(o);
}
void PlatformSimulator::SetBody(const std::string &path, const std::string &utf8Body)
{
    std::lock_guard l(m_lock);
    if (utf8Body.empty())
        m_bodies.erase(path);
    else
        m_bodies[path] = utf8Body;
}
void PlatformSimulator::SetEncoding(const std::string &encoding)
{
    std::lock_guard l(m_lock);
    m_encoding = encoding;
}
void PlatformSimulator::SetContentType(const std::string &contentType)
{
    std::lock_guard l(m_lock);
    m_contentType = contentType;
}
void PlatformSimulator::SetContentEncoding(const std::string &encoding)
{
    std::lock_guard l(m_lock);
    m_contentEncoding = encoding;
}
void PlatformSimulator::SetFault(Fault fault, const std::string &path)
{
    std::lock_guard l(m_lock);
    if (fault == Fault::None)
        m_faults.erase(path);
    else
        m_faults[path] = fault;
}
std::vector<Recorded> PlatformSimulator::Requests()
{
    std::lock_guard l(m_lock);
    return m_requests;
}
void PlatformSimulator::ClearRequests()
{
    std::lock_guard l(m_lock);
    m_requests.clear();
}
bool PlatformSimulator::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock l(m_lock);
    return m_arrived.wait_for(l, timeout, [&] { return m_requests.size() >= count; });
}

} // namespace dbsim
