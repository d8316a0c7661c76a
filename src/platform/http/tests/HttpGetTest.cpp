// plexa::http::Get against a small HTTP server on 127.0.0.1 (port 0): the
// answer and its status, a refused connection, a server that never answers,
// and a body over the limit.
#include <plexa_http/HttpGet.h>

#include "TinyHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using httptest::Http;
using httptest::TinyServer;

// An HTTP error status still counts as an answer: 404 comes back as 404, while -1 is kept for
// requests that failed.
TEST(HttpGet, ReadsTheBodyAndStatusOfThePath)
{
    TinyServer server(Http(200, "{\"a\":1}"));
    // Passed without a leading slash; the request line checked below shows that Get adds it.
    const auto r = plexa::http::Get("127.0.0.1", server.Port(), "api/open/outputs/all", 3000);
    EXPECT_EQ(r.status, 200) << r.error;
    EXPECT_EQ(r.body, "{\"a\":1}");
    EXPECT_EQ(server.RequestLine().rfind("GET /api/open/outputs/all HTTP/1.1", 0), 0u) << server.RequestLine();

    TinyServer missing(Http(404, "no"));
    EXPECT_EQ(plexa::http::Get("127.0.0.1", missing.Port(), "/x", 3000).status, 404);
}

TEST(HttpGet, RefusedSilentAndOversizedAnswersFail)
{
    // The server is destroyed at the end of the block, which closes its listener but leaves a port
    // number where a connection should be refused.
    std::uint16_t freePort = 0;
    {
        TinyServer gone(Http(200, ""));
        freePort = gone.Port();
    }
    auto r = plexa::http::Get("127.0.0.1", freePort, "/", 2000);
    EXPECT_EQ(r.status, -1);
    EXPECT_FALSE(r.error.empty());

    // Accepts and reads the request but never replies, so only the 300 ms time-out can end the
    // call; the 10 s bound leaves room for slow machines.
    TinyServer silent("", true);
    const auto start = std::chrono::steady_clock::now();
    r = plexa::http::Get("127.0.0.1", silent.Port(), "/", 300);
    EXPECT_EQ(r.status, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    // 5000 bytes against a limit of 4096: the size check refuses the body although the server
    // answered 200.
    TinyServer big(Http(200, std::string(5000, 'x')));
    r = plexa::http::Get("127.0.0.1", big.Port(), "/", 3000, 4096);
    EXPECT_EQ(r.status, -1);
    EXPECT_TRUE(r.body.empty());
}

} // namespace
