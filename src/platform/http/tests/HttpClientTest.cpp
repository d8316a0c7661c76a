// plexa::http::Client against small servers on 127.0.0.1: method, headers
// and body as sent; the reply's Content-Type; gzip and deflate bodies
// decompressed and capped; sends not waited for still observed; cancellation
// of a request in flight; TLS with the server's certificate and name
// checked, never retried as plain HTTP.
#include <plexa_http/HttpClient.h>

#include "TinyHttpServer.h"
#include "TinyTlsServer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>

#include <unistd.h>

namespace {

using httptest::TinyServer;

std::string Deflate(const std::string &in, int windowBits)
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

std::string Answer(const std::string &body, const std::string &extraHeaders)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=gbk\r\n" + extraHeaders +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

TEST(HttpClient, MethodHeadersAndTheReplyContentType)
{
    TinyServer server(Answer("ok", ""));
    plexa::http::Client client("127.0.0.1", server.Port(), 3000);
    plexa::http::Request r;
    r.method = "POST";
    r.path = "api/x?a=1";
    r.headers = {{"X-One", "1"}, {"Referer", "http://h/"}};
    r.body = "payload";
    r.bodyContentType = "text/plain";
    const auto reply = client.Send(r);
    EXPECT_EQ(reply.status, 200) << reply.error;
    EXPECT_EQ(reply.body, "ok");
    EXPECT_EQ(reply.contentType, "text/plain; charset=gbk");
    EXPECT_EQ(server.RequestLine().rfind("POST /api/x?a=1 HTTP/1.1", 0), 0u) << server.RequestLine();
}

TEST(HttpClient, HeadersGoOutInTheGivenOrderAndLineBreaksAreRefused)
{
    TinyServer server(Answer("ok", ""));
    plexa::http::Client client("127.0.0.1", server.Port(), 3000);
    plexa::http::Request r;
    r.headers = {{"Zeta", "1"}, {"Alpha", "2"}, {"Mid", "3"}, {"Alpha", "4"}};
    ASSERT_EQ(client.Send(r).status, 200);
    const std::string head = server.RequestHead();
    std::size_t at = 0;
    for (const char *line : {"\r\nZeta:", "\r\nAlpha: 2\r\n", "\r\nMid: 3\r\n", "\r\nAlpha: 4\r\n"}) {
        const auto found = head.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after " << at << " in\n" << head;
        at = found + 1;
    }

    // A line break in a name or value would add lines of its own: nothing is sent.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"X-A", "v\r\nInjected: 1"}, {"X-A", "v\nInjected: 1"}, {"X-A\r\nInjected", "1"}, {"X:A", "1"}, {"", "1"}};
    for (const auto &header : bad) {
        plexa::http::Request b;
        b.headers = {{"X-Fine", "1"}, header};
        const auto reply = client.Send(b);
        EXPECT_EQ(reply.status, -1) << header.first;
        EXPECT_NE(reply.error.find("not a usable header line"), std::string::npos) << reply.error;
        std::promise<int> noWait;
        client.SendNoWait(b, [&noWait](const plexa::http::HttpReply &rr) { noWait.set_value(rr.status); });
        EXPECT_EQ(noWait.get_future().get(), -1);
    }
    EXPECT_EQ(server.RequestCount(), 1);
}

TEST(HttpClient, CompressedBodiesAreDecompressedAndCapped)
{
    const std::string text(100000, 'j');
    struct Case {
        const char *encoding;
        std::string bytes;
    } const cases[] = {
        {"gzip", Deflate(text, 15 + 16)},
        {"deflate", Deflate(text, 15)},
        {"deflate", Deflate(text, -15)}, // raw, as some servers send it
    };
    for (const auto &c : cases) {
        TinyServer server(Answer(c.bytes, std::string("Content-Encoding: ") + c.encoding + "\r\n"));
        plexa::http::Client client("127.0.0.1", server.Port(), 3000);
        plexa::http::Request r;
        auto reply = client.Send(r);
        EXPECT_EQ(reply.status, 200) << c.encoding << ": " << reply.error;
        EXPECT_EQ(reply.body, text) << c.encoding;
        // The cap counts decompressed bytes: a small transfer does not pass it.
        r.maxBytes = 50000;
        ASSERT_LT(c.bytes.size(), r.maxBytes);
        reply = client.Send(r);
        EXPECT_EQ(reply.status, -1) << c.encoding;
        EXPECT_TRUE(reply.body.empty());
    }
    TinyServer broken(Answer("not gzip at all", "Content-Encoding: gzip\r\n"));
    plexa::http::Client client("127.0.0.1", broken.Port(), 3000);
    const auto reply = client.Send({});
    EXPECT_EQ(reply.status, -1);
    EXPECT_FALSE(reply.error.empty());
}

TEST(HttpClient, SendsNotWaitedForAreObserved)
{
    TinyServer server(Answer("ok", ""));
    plexa::http::Client client("127.0.0.1", server.Port(), 3000);
    std::promise<int> status;
    client.SendNoWait({}, [&status](const plexa::http::HttpReply &r) { status.set_value(r.status); });
    EXPECT_EQ(status.get_future().get(), 200);

    std::uint16_t freePort = 0;
    {
        TinyServer gone("");
        freePort = gone.Port();
    }
    plexa::http::Client refused("127.0.0.1", freePort, 3000);
    std::promise<std::string> error;
    refused.SendNoWait({}, [&error](const plexa::http::HttpReply &r) { error.set_value(r.error); });
    EXPECT_FALSE(error.get_future().get().empty());
    // Waited for, the refusal also names the HTTP library's error code.
    const plexa::http::HttpReply reply = refused.Send({});
    EXPECT_EQ(reply.status, -1);
    EXPECT_NE(reply.errorCode, 0) << reply.error;
}

TEST(HttpClient, CancelEndsRequestsInFlight)
{
    TinyServer silent("", true);
    plexa::http::Client client("127.0.0.1", silent.Port(), 60000);
    std::promise<int> noWait;
    client.SendNoWait({}, [&noWait](const plexa::http::HttpReply &r) { noWait.set_value(r.status); });
    auto waited = std::async(std::launch::async, [&client] { return client.Send({}); });
    // Cancel once both are on the wire (the server holds them open).
    while (silent.RequestCount() < 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(client.CancelAll(20000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    const auto reply = waited.get();
    EXPECT_EQ(reply.status, -1);
    EXPECT_EQ(noWait.get_future().get(), -1);
}

// TLS: the certificate must chain to a trusted one and name the host; a
// failed check fails the request before anything is sent, and a server that
// speaks plain HTTP is never asked in plain HTTP instead.
TEST(HttpClient, TlsChecksTheCertificateAndTheHostName)
{
    const auto forIp = httptest::TestIdentity::Make("IP:127.0.0.1");
    const auto forName = httptest::TestIdentity::Make("DNS:plexa.invalid");
    const auto trustFile = std::filesystem::temp_directory_path() / ("plexa_tls_trust_" + std::to_string(::getpid()) + ".pem");
    httptest::TinyTlsServer server(forIp, httptest::Http(200, R"({"ok":1})"));
    httptest::TinyTlsServer misnamed(forName, httptest::Http(200, R"({"ok":1})"));
    const auto timeout = std::chrono::microseconds(10'000'000);
    plexa::http::Request r;
    r.path = "/api/tls";
    struct Case {
        const char *what;
        const httptest::TestIdentity *trusted; // none: the system's store only
        httptest::TinyTlsServer *at;
        int status;
    } cases[] = {
        {"untrusted", nullptr, &server, -1},
        {"trusted", &forIp, &server, 200},
        {"trusted, another name", &forName, &misnamed, -1},
    };
    for (const auto &c : cases) {
        std::optional<httptest::TrustScope> trust;
        if (c.trusted)
            trust.emplace(trustFile, c.trusted->certPem);
        const int before = c.at->RequestCount();
        plexa::http::Client client("127.0.0.1", c.at->Port(), timeout, true);
        const auto reply = client.Send(r);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.error;
        EXPECT_EQ(c.at->RequestCount() - before, c.status == 200 ? 1 : 0) << c.what;
        if (c.status == 200) {
            EXPECT_EQ(reply.body, R"({"ok":1})") << c.what;
            EXPECT_EQ(server.RequestLine().rfind("GET /api/tls HTTP/1.1", 0), 0u) << server.RequestLine();
        } else {
            EXPECT_FALSE(reply.error.empty()) << c.what;
        }
    }

    // The plain server waits for a request head that never comes: the
    // client gives up at its time-out.
    TinyServer plain(httptest::Http(200, "{}"));
    plexa::http::Client client("127.0.0.1", plain.Port(), std::chrono::microseconds(1'500'000), true);
    const auto reply = client.Send(r);
    EXPECT_EQ(reply.status, -1);
    EXPECT_EQ(plain.RequestCount(), 0) << plain.RequestHead();
}

} // namespace
