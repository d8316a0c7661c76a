// plexa::http::Client and plexa::http::Get over cpprestsdk's http_client (see
// HttpClient.h, HttpGet.h). cpprestsdk's types and its "U" macro stay in this
// file.
#include <plexa_http/HttpClient.h>

#include <cpprest/containerstream.h>
#include <cpprest/http_client.h>

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace plexa::http {

namespace {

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

// cpprestsdk refuses an answer whose status line has no number; the answer
// came all the same, so it reads as status 0.
bool IsBadStatusLine(const std::string &what) { return what.find("Invalid HTTP status line") != std::string::npos; }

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

// ---- client --------------------------------------------------------------------

// What the continuations of requests not waited for share with the client:
// never the http_client itself, so the client is destroyed on its owner's
// thread.
struct InFlight {
    std::mutex lock;
    std::condition_variable idle;
    int pending = 0;
    pplx::cancellation_token_source cancel;

    pplx::cancellation_token Token()
    {
        std::lock_guard l(lock);
        return cancel.get_token();
    }
    void Begin()
    {
        std::lock_guard l(lock);
        ++pending;
    }
    void End()
    {
        {
            std::lock_guard l(lock);
            --pending;
        }
        idle.notify_all();
    }
};

struct Client::Impl {
    std::string host;
    std::uint16_t port = 0;
    std::chrono::microseconds timeout{0};
    std::unique_ptr<web::http::client::http_client> client;
    std::shared_ptr<InFlight> inFlight = std::make_shared<InFlight>();
};

namespace {

// Headers the HTTP library writes or reads itself; they stay entries of its
// own so that it sees them.
bool LibraryHeader(std::string name)
{
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name == "host" || name == "content-length" || name == "content-type" || name == "transfer-encoding" ||
           name == "connection";
}

web::http::http_request MakeRequest(const Request &r)
{
    web::http::http_request request{web::http::method(r.method)};
    request.set_request_uri(r.path.empty() || r.path[0] != '/' ? "/" + r.path : r.path);
    // A name or value with a line break would add header lines of its own
    // (or end the head early): such a request is not sent.
    for (const auto &[name, value] : r.headers)
        if (name.empty() || name.find_first_of("\r\n:") != std::string::npos ||
            value.find_first_of("\r\n") != std::string::npos)
            throw std::invalid_argument("not a usable header line: " + name);
    // cpprestsdk keeps the headers in a map sorted by name and writes them in
    // that order; peers that read the lines in the order given get them so:
    // the first header carries the following ones in its value, each after a
    // line break, which the library writes out as it stands.
    std::string ordered;
    const std::string *first = nullptr;
    for (const auto &[name, value] : r.headers) {
        if (LibraryHeader(name)) {
            request.headers().add(name, value);
        } else if (!first) {
            first = &name;
            ordered = value;
        } else {
            ordered += "\r\n" + name + ": " + value;
        }
    }
    if (first)
        request.headers().add(*first, ordered);
    if (!r.body.empty() || !r.bodyContentType.empty())
        request.set_body(r.body, r.bodyContentType.empty() ? "application/octet-stream" : r.bodyContentType);
    return request;
}

void Fail(HttpReply &reply, const std::string &why)
{
    reply.status = -1;
    reply.body.clear();
    reply.error = why;
}

// Status, Content-Type and (readBody) the body, read in pieces so that a body
// over the cap is refused before it is held.
void ReadAnswer(web::http::http_response &response, bool readBody, std::size_t maxBytes, HttpReply &reply)
{
    reply.contentType = response.headers().content_type();
    if (readBody) {
        concurrency::streams::container_buffer<std::string> buffer;
        auto stream = response.body();
        std::size_t total = 0;
        for (;;) {
            const std::size_t n = stream.read(buffer, 64 * 1024).get();
            if (n == 0)
                break;
            total += n;
            if (total > maxBytes) {
                Fail(reply, "reply body over " + std::to_string(maxBytes) + " bytes");
                return;
            }
        }
        reply.body = std::move(buffer.collection());
        reply.body.resize(std::min(reply.body.size(), total));
        std::string encoding;
        if (auto it = response.headers().find("Content-Encoding"); it != response.headers().end())
            encoding = it->second;
        std::string error;
        if (!DecodeContent(encoding, reply.body, maxBytes, error)) {
            Fail(reply, error);
            return;
        }
    }
    reply.status = response.status_code();
}

void FailFromException(HttpReply &reply, std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const pplx::task_canceled &) {
        Fail(reply, "cancelled");
    } catch (const web::http::http_exception &ex) {
        Fail(reply, ex.what());
        reply.errorCode = ex.error_code().value();
        if (IsBadStatusLine(ex.what()))
            reply.status = 0;
    } catch (const std::exception &ex) {
        Fail(reply, ex.what());
        if (IsBadStatusLine(ex.what()))
            reply.status = 0;
    } catch (...) {
        Fail(reply, "unknown failure");
    }
}

} // namespace

Client::Client(std::string host, std::uint16_t port, int timeoutMs)
    : Client(std::move(host), port, std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 1))
{
}

Client::Client(std::string host, std::uint16_t port, std::chrono::microseconds timeout, bool tls)
    : d_(std::make_shared<Impl>())
{
    d_->host = std::move(host);
    d_->port = port;
    d_->timeout = timeout.count() > 0 ? timeout : std::chrono::microseconds(1);
    web::http::client::http_client_config config;
    config.set_timeout(d_->timeout);
    // The library's defaults check the certificate chain and the host name.
    config.set_validate_certificates(true);
    try {
        d_->client = std::make_unique<web::http::client::http_client>(
            std::string(tls ? "https://" : "http://") + d_->host + ":" + std::to_string(port), config);
    } catch (...) {
        // A host the URI parser refuses: every request fails with a reason.
    }
}

Client::~Client() { CancelAll(); }

const std::string &Client::Host() const { return d_->host; }
std::uint16_t Client::Port() const { return d_->port; }

HttpReply Client::Send(const Request &r)
{
    HttpReply reply;
    if (!d_->client) {
        Fail(reply, "not a usable host: " + d_->host);
        return reply;
    }
    std::shared_ptr<InFlight> inFlight = d_->inFlight;
    inFlight->Begin();
    try {
        web::http::http_response response = d_->client->request(MakeRequest(r), inFlight->Token()).get();
        ReadAnswer(response, true, r.maxBytes, reply);
    } catch (...) {
        FailFromException(reply, std::current_exception());
    }
    inFlight->End();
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
    if (!d_->client) {
        HttpReply reply;
        Fail(reply, "not a usable host: " + d_->host);
        finish(done, reply);
        return;
    }
    std::shared_ptr<InFlight> inFlight = d_->inFlight;
    inFlight->Begin();
    try {
        d_->client->request(MakeRequest(r), inFlight->Token())
            .then([inFlight, done, finish](pplx::task<web::http::http_response> t) {
                HttpReply reply;
                try {
                    web::http::http_response response = t.get();
                    ReadAnswer(response, false, 0, reply);
                } catch (...) {
                    FailFromException(reply, std::current_exception());
                }
                finish(done, reply);
                inFlight->End();
            });
    } catch (...) {
        HttpReply reply;
        FailFromException(reply, std::current_exception());
        finish(done, reply);
        inFlight->End();
    }
}

bool Client::CancelAll(int waitMs)
{
    InFlight &f = *d_->inFlight;
    std::unique_lock l(f.lock);
    f.cancel.cancel();
    f.cancel = pplx::cancellation_token_source();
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
