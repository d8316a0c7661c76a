// plexa::http::Client and plexa::http::Get over Boost.Asio and OpenSSL (see
// HttpClient.h, HttpGet.h): one connection per request, its head and body
// read under caps, the whole answer under one time-out.
#include <plexa_http/HttpClient.h>

#include <utility> // before Boost.Asio 1.74, which uses std::exchange unincluded

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

namespace plexa::http {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// ---- content decoding ----------------------------------------------------------

// windowBits as zlib's inflateInit2 takes them: 15 + 16 gzip, 15 zlib, -15 raw.
bool Inflate(const std::string &in, int windowBits, std::size_t maxBytes, std::string &out, std::string &error)
{
    z_stream z{};
    if (inflateInit2(&z, windowBits) != Z_OK) {
        error = "inflateInit2 failed";
        return false;
    }
    out.clear();
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    char chunk[64 * 1024];
    int rc = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef *>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            error = std::string("body does not decompress: ") + (z.msg ? z.msg : "zlib error " + std::to_string(rc));
            inflateEnd(&z);
            return false;
        }
        out.append(chunk, sizeof chunk - z.avail_out);
        if (out.size() > maxBytes) {
            error = "decompressed body over " + std::to_string(maxBytes) + " bytes";
            inflateEnd(&z);
            return false;
        }
    } while (rc != Z_STREAM_END && (z.avail_in > 0 || z.avail_out == 0));
    inflateEnd(&z);
    if (rc != Z_STREAM_END) {
        error = "compressed body ends early";
        return false;
    }
    return true;
}

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string Trim(const std::string &s)
{
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

} // namespace

bool DecodeContent(const std::string &encoding, std::string &body, std::size_t maxBytes, std::string &error)
{
    const std::string e = Lower(Trim(encoding));
    if (e.empty() || e == "identity")
        return true;
    std::string out;
    if (e == "gzip" || e == "x-gzip") {
        if (!Inflate(body, 15 + 16, maxBytes, out, error))
            return false;
    } else if (e == "deflate") {
        // "deflate" is meant to be zlib-wrapped; some servers send it raw.
        std::string ignored;
        if (!Inflate(body, 15, maxBytes, out, ignored) && !Inflate(body, -15, maxBytes, out, error))
            return false;
    } else {
        error = "unknown Content-Encoding " + encoding;
        return false;
    }
    body = std::move(out);
    return true;
}

namespace {

// ---- requests in flight ----------------------------------------------------------

// One request on the wire: CancelAll closes its socket on its own thread.
struct Active {
    std::mutex lock;
    asio::io_context *io = nullptr; // null once the request ended
    std::function<void()> close;
    std::atomic<bool> cancelled{false};

    void Cancel()
    {
        cancelled = true;
        std::lock_guard l(lock);
        if (io)
            asio::post(*io, close);
    }
};

} // namespace

// What the requests in flight share with the client, never the client itself:
// a request not waited for runs on a thread of its own and may outlive it.
struct InFlight {
    std::mutex lock;
    std::condition_variable idle;
    int pending = 0;
    std::set<std::shared_ptr<Active>> active;

    std::shared_ptr<Active> Begin()
    {
        auto a = std::make_shared<Active>();
        std::lock_guard l(lock);
        ++pending;
        active.insert(a);
        return a;
    }
    void End(const std::shared_ptr<Active> &a)
    {
        {
            std::lock_guard l(lock);
            --pending;
            active.erase(a);
        }
        idle.notify_all();
    }
};

namespace {

// Where a client's requests go.
struct Target {
    std::string host;
    std::uint16_t port = 0;
    std::chrono::microseconds timeout{0};
    bool tls = false;
};

} // namespace

struct Client::Impl {
    Target target;
    std::shared_ptr<InFlight> inFlight = std::make_shared<InFlight>();
};

namespace {

// The answer's head (status line and header lines) may hold this much in
// all; a peer that sends header lines without end is cut off here.
constexpr std::size_t kMaxHeadBytes = 64 * 1024;
// A chunk-size line (with its extensions).
constexpr std::size_t kMaxChunkLine = 1024;

// Headers this layer writes itself from the request.
bool LibraryHeader(const std::string &name)
{
    const std::string n = Lower(name);
    return n == "host" || n == "content-length" || n == "content-type" || n == "transfer-encoding" ||
           n == "connection";
}

void Fail(HttpReply &reply, const std::string &why)
{
    reply.status = -1;
    reply.body.clear();
    reply.error = why;
}

// Thrown inside one exchange; the reply gets its text (and status, for a
// status line without a number).
struct Failure {
    std::string what;
    int status = -1;
    int code = 0;
    bool timedOut = false;
};

std::string HeadOf(const Request &r, const std::string &host, std::uint16_t port, bool tls)
{
    // A name or value with a line break would add header lines of its own
    // (or end the head early): such a request is not sent.
    for (const auto &[name, value] : r.headers)
        if (name.empty() || name.find_first_of("\r\n:") != std::string::npos ||
            value.find_first_of("\r\n") != std::string::npos)
            throw std::invalid_argument("not a usable header line: " + name);
    if (r.method.empty() || r.method.find_first_of(" \r\n") != std::string::npos)
        throw std::invalid_argument("not a usable method: " + r.method);
    const std::string path = r.path.empty() || r.path[0] != '/' ? "/" + r.path : r.path;
    if (path.find_first_of(" \r\n") != std::string::npos)
        throw std::invalid_argument("not a usable path: " + r.path);

    std::string hostHeader = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    if (port != (tls ? 443 : 80))
        hostHeader += ":" + std::to_string(port);
    std::string contentType = r.bodyContentType;
    std::string connection;
    std::string lines;
    for (const auto &[name, value] : r.headers) {
        const std::string n = Lower(name);
        if (n == "host")
            hostHeader = value;
        else if (n == "content-type" && contentType.empty())
            contentType = value;
        else if (n == "connection")
            connection = value;
        else if (!LibraryHeader(name))
            lines += name + ": " + value + "\r\n";
    }
    if (contentType.empty() && !r.body.empty())
        contentType = "application/octet-stream";
    std::string head = r.method + " " + path + " HTTP/1.1\r\nHost: " + hostHeader + "\r\n";
    if (!contentType.empty())
        head += "Content-Type: " + contentType + "\r\n";
    if (!r.body.empty() || !r.bodyContentType.empty() || r.method == "POST" || r.method == "PUT")
        head += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    // One request per connection: the answer's end is the connection's.
    head += "Connection: " + (connection.empty() ? std::string("close") : connection) + "\r\n";
    return head + lines + "\r\n";
}

// One request on one connection, on the calling thread. Each stage
// (connecting with the TLS handshake, sending, the whole answer) has
// `timeout`; a cancel closes the socket.
class Exchange {
public:
    Exchange(Active &active, std::chrono::microseconds timeout) : m_active(active), m_timeout(timeout)
    {
        std::lock_guard l(m_active.lock);
        m_active.io = &m_io;
        m_active.close = [this] { Close(); };
    }
    ~Exchange()
    {
        std::lock_guard l(m_active.lock);
        m_active.io = nullptr;
        m_active.close = nullptr;
    }

    void Run(const std::string &host, std::uint16_t port, bool tls, const std::string &head, const std::string &body,
             bool readBody, std::size_t maxBytes, HttpReply &reply)
    {
        if (m_active.cancelled)
            throw Failure{"cancelled"};
        m_deadline = Clock::now() + m_timeout;
        tcp::resolver resolver(m_io);
        tcp::resolver::results_type endpoints;
        Await([&](auto done) {
            resolver.async_resolve(host, std::to_string(port),
                                   [&, done](const boost::system::error_code &ec, tcp::resolver::results_type r) {
                                       endpoints = std::move(r);
                                       done(ec);
                                   });
        }, [&] { resolver.cancel(); }, "cannot resolve " + host);
        Await([&](auto done) {
            asio::async_connect(m_socket, endpoints,
                                [done](const boost::system::error_code &ec, const tcp::endpoint &) { done(ec); });
        }, [&] { Close(); }, "cannot connect to " + host + ":" + std::to_string(port));
        if (tls) {
            StartTls(host);
            Await([&](auto done) {
                m_tls->async_handshake(asio::ssl::stream_base::client,
                                       [done](const boost::system::error_code &ec) { done(ec); });
            }, [&] { Close(); }, "TLS handshake with " + host + " failed");
        }
        m_deadline = Clock::now() + m_timeout;
        const std::string out = head + body;
        Await([&](auto done) {
            auto written = [done](const boost::system::error_code &ec, std::size_t) { done(ec); };
            if (m_tls)
                asio::async_write(*m_tls, asio::buffer(out), written);
            else
                asio::async_write(m_socket, asio::buffer(out), written);
        }, [&] { Close(); }, "cannot send the request");
        // The whole answer, head and body, within one time-out.
        m_deadline = Clock::now() + m_timeout;
        ReadAnswer(head.compare(0, 5, "HEAD ") == 0, readBody, maxBytes, reply);
    }

private:
    // The certificate must chain to the system's trust store and name the
    // host (its address, when the host is one).
    void StartTls(const std::string &host)
    {
        m_ssl.emplace(asio::ssl::context::tls_client);
        m_ssl->set_default_verify_paths();
        m_ssl->set_verify_mode(asio::ssl::verify_peer);
        m_tls.emplace(std::move(m_socket), *m_ssl);
        SSL *ssl = m_tls->native_handle();
        X509_VERIFY_PARAM *param = SSL_get0_param(ssl);
        boost::system::error_code ec;
        asio::ip::make_address(host, ec);
        const bool named = ec.failed();
        if (named) {
            X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size());
            SSL_set_tlsext_host_name(ssl, host.c_str()); // tell the server which name
        } else if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) {
            throw Failure{"not a usable address: " + host};
        }
    }

    tcp::socket &Socket() { return m_tls ? m_tls->next_layer() : m_socket; }
    void Close()
    {
        boost::system::error_code ignored;
        Socket().shutdown(tcp::socket::shutdown_both, ignored);
        Socket().close(ignored);
    }

    // Starts an operation (`start` gets a completion taking an error code)
    // and runs it to its end, or to the deadline or a cancel, which `stop`
    // ends. A failure throws `what` with the reason.
    template <class Start, class Stop> void Await(Start start, Stop stop, const std::string &what)
    {
        boost::system::error_code result;
        bool done = false;
        start([&](const boost::system::error_code &ec) {
            result = ec;
            done = true;
        });
        m_io.restart();
        bool late = false;
        while (!done) {
            if (m_active.cancelled && !late) {
                late = true;
                stop();
            }
            if (m_io.run_one_until(late ? Clock::now() + std::chrono::seconds(5) : m_deadline) == 0 && !done) {
                if (late)
                    break; // nothing more will come
                if (m_io.stopped())
                    m_io.restart();
                if (Clock::now() >= m_deadline) {
                    late = true;
                    m_timedOut = true;
                    stop();
                }
            }
        }
        if (m_active.cancelled)
            throw Failure{"cancelled"};
        if (m_timedOut)
            throw Failure{"time-out: " + what, -1, 0, true};
        if (result && result != asio::error::eof && result != asio::ssl::error::stream_truncated)
            throw Failure{what + ": " + result.message(), -1, result.value()};
        if (result)
            m_eof = true;
    }

    // Reads more of the answer into m_in (at most `room` bytes more); false
    // at the end of the connection.
    bool ReadMore(std::size_t room)
    {
        if (m_eof)
            return false;
        const std::size_t before = m_in.size();
        m_in.resize(before + std::min<std::size_t>(room, 64 * 1024));
        std::size_t got = 0;
        Await([&](auto done) {
            auto read = [&, done](const boost::system::error_code &ec, std::size_t n) {
                got = n;
                done(ec);
            };
            auto buffer = asio::buffer(m_in.data() + before, m_in.size() - before);
            if (m_tls)
                m_tls->async_read_some(buffer, read);
            else
                m_socket.async_read_some(buffer, read);
        }, [&] { Close(); }, "the answer did not come");
        m_in.resize(before + got);
        return got > 0 || !m_eof;
    }

    // One line ending in CRLF at m_at, of at most `limit` bytes; a longer
    // one fails with `tooLong`. Not inlined: GCC 12's optimiser, inlining
    // it into ReadAnswer, warns of string reads and copies of sizes the
    // limit rules out (-Wstringop-overread, -Wrestrict).
    [[gnu::noinline]] std::string Line(std::size_t limit, const char *what, const std::string &tooLong)
    {
        for (;;) {
            const std::size_t end = m_in.find("\r\n", m_at);
            if (end != std::string::npos && end - m_at <= limit) {
                std::string line = m_in.substr(m_at, end - m_at);
                m_at = end + 2;
                return line;
            }
            if (m_in.size() - m_at > limit)
                throw Failure{tooLong};
            if (!ReadMore(limit + 2 - (m_in.size() - m_at)))
                throw Failure{std::string("the connection ended in the ") + what};
        }
    }

    void ReadAnswer(bool headRequest, bool readBody, std::size_t maxBytes, HttpReply &reply)
    {
        std::size_t headBudget = kMaxHeadBytes;
        const std::string headTooLong = "reply head over " + std::to_string(kMaxHeadBytes) + " bytes";
        std::vector<std::pair<std::string, std::string>> headers;
        int status = 0;
        do { // interim answers (1xx) come before the real one
            headers.clear();
            const std::size_t start = m_at;
            const std::string statusLine = Line(headBudget, "reply head", headTooLong);
            if (statusLine.compare(0, 5, "HTTP/") != 0)
                throw Failure{"Invalid HTTP status line", 0};
            const std::size_t sp = statusLine.find(' ');
            char *end = nullptr;
            const long code = sp == std::string::npos ? 0 : std::strtol(statusLine.c_str() + sp + 1, &end, 10);
            if (sp == std::string::npos || end == statusLine.c_str() + sp + 1 || code < 100 || code > 999)
                throw Failure{"Invalid HTTP status line", 0};
            status = static_cast<int>(code);
            for (;;) {
                const std::size_t used = m_at - start;
                if (used >= headBudget)
                    throw Failure{headTooLong};
                const std::string line = Line(headBudget - used, "reply head", headTooLong);
                if (line.empty())
                    break;
                const std::size_t colon = line.find(':');
                if (colon != std::string::npos)
                    headers.emplace_back(Lower(Trim(line.substr(0, colon))), Trim(line.substr(colon + 1)));
            }
            headBudget -= std::min(headBudget, m_at - start);
        } while (status >= 100 && status < 200 && status != 101);
        auto header = [&](const char *name) -> std::optional<std::string> {
            for (const auto &[n, v] : headers)
                if (n == name)
                    return v;
            return std::nullopt;
        };
        reply.contentType = header("content-type").value_or("");
        reply.status = status;
        if (!readBody)
            return;
        // A 3xx answer is handed up as it came: no other place is asked, and
        // the request's headers go nowhere else.
        std::string body;
        const bool noBody = headRequest || status == 204 || status == 304;
        const std::string transfer = Lower(header("transfer-encoding").value_or(""));
        const std::optional<std::string> length = header("content-length");
        if (noBody) {
        } else if (transfer.find("chunked") != std::string::npos) {
            for (;;) {
                const std::string sizeLine = Line(kMaxChunkLine, "chunk size line", "chunk size line over " + std::to_string(kMaxChunkLine) + " bytes");
                char *end = nullptr;
                const unsigned long long size = std::strtoull(sizeLine.c_str(), &end, 16);
                if (end == sizeLine.c_str())
                    throw Failure{"bad chunk size line"};
                if (size == 0)
                    break;
                if (size > maxBytes || body.size() + size > maxBytes)
                    throw Failure{"reply body over " + std::to_string(maxBytes) + " bytes"};
                while (m_in.size() - m_at < size + 2)
                    if (!ReadMore(size + 2 - (m_in.size() - m_at)))
                        throw Failure{"the connection ended in a chunk"};
                body.append(m_in, m_at, size);
                m_at += size;
                if (m_in.compare(m_at, 2, "\r\n") != 0)
                    throw Failure{"a chunk does not end in a line break"};
                m_at += 2;
                m_in.erase(0, m_at);
                m_at = 0;
            }
            // Trailer lines, within what is left of the head's budget.
            std::size_t trailers = 0;
            for (;;) {
                const std::size_t before = m_at;
                if (trailers >= headBudget)
                    throw Failure{headTooLong};
                if (Line(headBudget - trailers, "reply trailer", headTooLong).empty())
                    break;
                trailers += m_at - before;
            }
        } else if (length) {
            char *end = nullptr;
            const unsigned long long size = std::strtoull(length->c_str(), &end, 10);
            if (end == length->c_str() || length->find('-') != std::string::npos)
                throw Failure{"bad Content-Length " + *length};
            if (size > maxBytes)
                throw Failure{"reply body over " + std::to_string(maxBytes) + " bytes"};
            while (m_in.size() - m_at < size)
                if (!ReadMore(size - (m_in.size() - m_at)))
                    throw Failure{"the connection ended before the body's end"};
            body = m_in.substr(m_at, size);
        } else {
            // The body ends with the connection.
            for (;;) {
                if (m_in.size() - m_at > maxBytes)
                    throw Failure{"reply body over " + std::to_string(maxBytes) + " bytes"};
                if (!ReadMore(maxBytes + 1 - (m_in.size() - m_at)))
                    break;
            }
            body = m_in.substr(m_at);
        }
        std::string error;
        if (!DecodeContent(header("content-encoding").value_or(""), body, maxBytes, error))
            throw Failure{error};
        reply.body = std::move(body);
    }

    Active &m_active;
    std::chrono::microseconds m_timeout;
    Clock::time_point m_deadline{};
    asio::io_context m_io;
    tcp::socket m_socket{m_io};
    std::optional<asio::ssl::context> m_ssl;
    std::optional<asio::ssl::stream<tcp::socket>> m_tls;
    std::string m_in;      // what came of the answer
    std::size_t m_at = 0;  // read up to here
    bool m_eof = false;
    bool m_timedOut = false;
};

bool UsableHost(const std::string &host)
{
    return !host.empty() && host.find_first_of("/ \r\n@") == std::string::npos;
}

HttpReply Perform(const Target &c, Active &active, const Request &r, bool readBody)
{
    HttpReply reply;
    try {
        const std::string head = HeadOf(r, c.host, c.port, c.tls);
        Exchange exchange(active, c.timeout);
        exchange.Run(c.host, c.port, c.tls, head, r.body, readBody, r.maxBytes, reply);
    } catch (const Failure &f) {
        Fail(reply, f.what);
        reply.status = f.status;
        reply.errorCode = f.code;
        reply.timedOut = f.timedOut;
    } catch (const std::exception &e) {
        Fail(reply, e.what());
    } catch (...) {
        Fail(reply, "unknown failure");
    }
    return reply;
}

} // namespace

Client::Client(std::string host, std::uint16_t port, int timeoutMs)
    : Client(std::move(host), port, std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 1))
{
}

Client::Client(std::string host, std::uint16_t port, std::chrono::microseconds timeout, bool tls)
    : d_(std::make_shared<Impl>())
{
    d_->target.host = std::move(host);
    d_->target.port = port;
    d_->target.timeout = timeout.count() > 0 ? timeout : std::chrono::microseconds(1);
    d_->target.tls = tls;
}

Client::~Client() { CancelAll(); }

const std::string &Client::Host() const { return d_->target.host; }
std::uint16_t Client::Port() const { return d_->target.port; }

HttpReply Client::Send(const Request &r)
{
    HttpReply reply;
    if (!UsableHost(d_->target.host)) {
        Fail(reply, "not a usable host: " + d_->target.host);
        return reply;
    }
    std::shared_ptr<InFlight> inFlight = d_->inFlight;
    const auto active = inFlight->Begin();
    reply = Perform(d_->target, *active, r, true);
    inFlight->End(active);
    return reply;
}

void Client::SendNoWait(const Request &r, std::function<void(const HttpReply &)> done)
{
    auto finish = [](const std::function<void(const HttpReply &)> &done, const HttpReply &reply) {
        if (done)
            try {
                done(reply);
            } catch (...) {
            }
    };
    if (!UsableHost(d_->target.host)) {
        HttpReply reply;
        Fail(reply, "not a usable host: " + d_->target.host);
        finish(done, reply);
        return;
    }
    std::shared_ptr<InFlight> inFlight = d_->inFlight;
    const auto active = inFlight->Begin();
    // The request runs on a thread of its own with a copy of what it needs.
    try {
        std::thread([target = d_->target, inFlight, active, r, done, finish] {
            const HttpReply reply = Perform(target, *active, r, false);
            finish(done, reply);
            inFlight->End(active);
        }).detach();
    } catch (...) {
        HttpReply reply;
        Fail(reply, "cannot start the request");
        finish(done, reply);
        inFlight->End(active);
    }
}

bool Client::CancelAll(int waitMs)
{
    InFlight &f = *d_->inFlight;
    std::unique_lock l(f.lock);
    for (const auto &a : f.active)
        a->Cancel();
    return f.idle.wait_for(l, std::chrono::milliseconds(waitMs), [&f] { return f.pending == 0; });
}

// ---- one GET -------------------------------------------------------------------

HttpReply Get(const std::string &host, std::uint16_t port, const std::string &path, int timeoutMs, std::size_t maxBytes)
{
    Client client(host, port, timeoutMs);
    Request r;
    r.path = path;
    r.maxBytes = maxBytes;
    return client.Send(r);
}

} // namespace plexa::http
