// The request manager against the simulated processor: addressing, what a
// GET and a POST carry, how each kind of reply is delivered, the log lines of
// failures, Stop, a throwing callback, query order and encoding, compressed
// replies, the time-out and the size limit, "https" with its certificate
// checked. What the driver's client tests
// already hold is not repeated here.
#include "QSeriesSimulator.h"
#include "log_file.h"
#include "TinyTlsServer.h"

#include <QSV_QSeries/HttpManager.h>
#include <QSV_QSeries/QProHttpClient.h>

#include <gtest/gtest.h>

#include <functional>
#include <filesystem>
#include <future>
#include <thread>

#include <unistd.h>

namespace {

using web::json::value;
using Result = QCL_HttpManagerApi::Result;

Result NewPair() { return std::make_shared<std::pair<int, value>>(0, value::null()); }

class QSeriesManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.Start());
        manager.SetHost(L"127.0.0.1:" + std::to_wstring(sim.Port()));
        // The machine may be loaded: only the time-out test counts on it.
        manager.SetTimeout(10'000'000);
    }
    std::wstring Base() const { return L"http://127.0.0.1:" + std::to_wstring(sim.Port()); }
    Result Post(const std::wstring &path, const value &body = value::object(), const std::wstring &url = L"")
    {
        auto pair = NewPair();
        manager.PostJsonRequest(path, body, nullptr, url, pair);
        return pair;
    }
    Result Get(const std::wstring &path, const QCL_HttpManagerApi::Query &query = {})
    {
        auto pair = NewPair();
        manager.InvokeJsoHttpRequest(path, query, value::object(), pair, nullptr, L"GET", L"");
        return pair;
    }
    std::string LoginToken()
    {
        value body = value::object();
        body["username"] = value::string("admin");
        body["password"] = value::string("admin");
        auto pair = Post(L"/api/user/login", body);
        return pair->second.at("data").at("token").as_string();
    }

    q5test::LogFile log;
    qsim::Simulator sim;
    QCL_HttpManagerApi manager;
};

TEST_F(QSeriesManager, AddressAndWhatEachMethodCarries)
{
    // An empty url: scheme, "://", host:port and the path, nothing between.
    EXPECT_EQ(manager.GetBaseUrl(L""), Base());
    auto pair = Post(L"/api/user/login");
    EXPECT_EQ(pair->first, 200);
    ASSERT_EQ(sim.Requests().size(), 1u);
    EXPECT_EQ(sim.Requests()[0].path, "/api/user/login");

    // A url replaces scheme and host, and the log lines show it.
    manager.SetHost(L"127.0.0.1:1");
    sim.SetFault(qsim::Fault::NotJson, "/api/x");
    auto other = NewPair();
    manager.InvokeJsoHttpRequest(L"/api/x", {}, value::null(), other, nullptr, L"GET", Base());
    EXPECT_EQ(other->first, -1);
    EXPECT_EQ(sim.Requests("/api/x").size(), 1u);
    EXPECT_TRUE(log.Has("path:/api/x,url:" + shared::UTF16ToUTF8(Base()))) << log.Text();
    manager.SetHost(L"127.0.0.1:" + std::to_wstring(sim.Port()));

    // A POST carries "token" only while one is set; a GET neither the token
    // nor a body, even with one set.
    sim.ClearRequests();
    Post(L"/api/user/login");
    manager.SetToken(L"tok-secret");
    Post(L"/api/user/login");
    Get(L"/api/any");
    auto requests = sim.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].headers.count("token"), 0u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].headers["content-type"], "application/json");
    EXPECT_EQ(requests[1].token, "tok-secret");
    EXPECT_EQ(requests[2].method, "GET");
    EXPECT_EQ(requests[2].headers.count("token"), 0u);
    EXPECT_TRUE(requests[2].body.is_null());
    EXPECT_EQ(requests[2].headers.count("content-type"), 0u);
}

TEST_F(QSeriesManager, EachReplyIsDeliveredAsItCame)
{
    struct Case {
        qsim::Fault fault;
        int status;
        const char *body; // the delivered value's JSON text
        const char *logged;
    } cases[] = {
        {qsim::Fault::NotFound, 404, "null", nullptr},
        {qsim::Fault::EmptyObject, 200, "{}", nullptr},
        {qsim::Fault::EmptyBody, 200, "null", nullptr},
        {qsim::Fault::NotJson, -1, "null", "http request exception, error msg:"},
        // An absent content type is read as text.
        {qsim::Fault::NoContentType, 200, R"({"data":{"query":""},"msg":"success","status":0})", nullptr},
        {qsim::Fault::WrongContentType, -1, "null", "http request http_exception, error code:"},
        {qsim::Fault::HugeBody, -1, "null", "http request http_exception, error code:"},
    };
    for (const auto &c : cases) {
        sim.SetFault(c.fault, "/api/case");
        auto pair = NewPair();
        // The GET needs no token, so each case stands alone.
        manager.InvokeJsoHttpRequest(L"/api/case", {}, value::null(), pair, nullptr, L"GET", L"");
        EXPECT_EQ(pair->first, c.status) << int(c.fault);
        EXPECT_EQ(pair->second.serialize(), c.body) << int(c.fault);
        if (c.logged) {
            EXPECT_TRUE(log.Has(std::string(c.logged)) && log.Has("path:/api/case,url:")) << int(c.fault) << log.Text();
        }
    }
}

TEST_F(QSeriesManager, ARefusedConnectionIsLoggedWithTheLibrarysCode)
{
    sim.Refuse();
    auto pair = Post(L"/api/user/login");
    EXPECT_EQ(pair->first, -1);
    EXPECT_TRUE(pair->second.is_null());
    EXPECT_TRUE(log.Has("http request http_exception, error code:")) << log.Text();
    EXPECT_TRUE(log.Has("path:/api/user/login,url:http://127.0.0.1:" + std::to_string(sim.Port()) + " ["))
        << "the processor's address: " << log.Text();
}

TEST_F(QSeriesManager, QueryGoesInMapOrderPercentEncoded)
{
    auto pair = Get(L"/api/query", {{L"b", L"x y"}, {L"a", L"1"}, {L"c", L"\u00e9&="}});
    EXPECT_EQ(pair->first, 200);
    ASSERT_EQ(sim.Requests("/api/query").size(), 1u);
    EXPECT_EQ(sim.Requests("/api/query")[0].query, "a=1&b=x%20y&c=%C3%A9%26%3D");
}

TEST_F(QSeriesManager, CompressedRepliesAreReadWhenAskedFor)
{
    LoginToken();
    ASSERT_FALSE(sim.Requests().back().compressedReply);
    manager.SetCompressedResponse(true);
    auto pair = Post(L"/api/user/login", value::object());
    EXPECT_EQ(pair->first, 200);
    const auto request = sim.Requests().back();
    EXPECT_TRUE(request.compressedReply);
    EXPECT_NE(request.headers.at("accept-encoding").find("gzip"), std::string::npos);
    EXPECT_EQ(pair->second.at("status").as_integer(), 1); // the refusal, read through the compression
}

TEST_F(QSeriesManager, TimeOutIsCountedInMicroseconds)
{
    sim.SetFault(qsim::Fault::Slow, "/api/slow");
    auto timed = [&](QCL_HttpManagerApi &m, std::chrono::steady_clock::duration &waited) {
        auto pair = NewPair();
        const auto start = std::chrono::steady_clock::now();
        m.InvokeJsoHttpRequest(L"/api/slow", {}, value::null(), pair, nullptr, L"GET", L"");
        waited = std::chrono::steady_clock::now() - start;
        return pair->first;
    };
    std::chrono::steady_clock::duration waited{};
    // The manager's own time-out is 2000 µs: a reply of 3 s is given up
    // long before 2 s (the bound a count in milliseconds would give).
    {
        QCL_HttpManagerApi fresh;
        fresh.SetHost(L"127.0.0.1:" + std::to_wstring(sim.Port()));
        sim.SetSlowMs(3000);
        EXPECT_EQ(timed(fresh, waited), QCL_HttpManagerApi::kTimedOut);
        EXPECT_LT(waited, std::chrono::milliseconds(1500));
        EXPECT_TRUE(log.Has("http request http_exception, error code:")) << log.Text();
    }
    // The REST client's 2 s: a reply of 4 s is given up after about that
    // long, one of 100 ms arrives.
    {
        CQProHttpClient rest;
        QCL_HttpManagerApi &m = rest.GetHttpManager();
        m.SetHost(L"127.0.0.1:" + std::to_wstring(sim.Port()));
        sim.SetSlowMs(4000);
        EXPECT_EQ(timed(m, waited), QCL_HttpManagerApi::kTimedOut);
        EXPECT_GE(waited, std::chrono::milliseconds(1900));
        EXPECT_LT(waited, std::chrono::milliseconds(3900));
        sim.SetSlowMs(100);
        EXPECT_EQ(timed(m, waited), 200);
    }
    manager.SetTimeout(300'000);
    sim.SetSlowMs(3000);
    EXPECT_EQ(Get(L"/api/slow")->first, QCL_HttpManagerApi::kTimedOut);
    manager.SetTimeout(5'000'000);
    sim.SetSlowMs(50);
    EXPECT_EQ(Get(L"/api/slow")->first, 200);
}

// "https" goes over TLS with the processor's certificate checked: a
// certificate the system does not trust fails the request, and a processor
// that speaks plain HTTP is never asked in plain HTTP instead.
TEST_F(QSeriesManager, HttpsChecksTheCertificateAndNeverFallsBackToHttp)
{
    const auto identity = httptest::TestIdentity::Make("IP:127.0.0.1");
    httptest::TinyTlsServer tls(identity, httptest::Http(200, R"({"status":0})"));
    manager.SetScheme(L"https");
    manager.SetHost(L"127.0.0.1:" + std::to_wstring(tls.Port()));
    auto untrusted = Get(L"/api/tls");
    EXPECT_EQ(untrusted->first, -1);
    EXPECT_EQ(tls.RequestCount(), 0);
    EXPECT_TRUE(log.Has("http request http_exception, error code:")) << log.Text();
    EXPECT_TRUE(log.Has("path:/api/tls,url:")) << log.Text();
    {
        const httptest::TrustScope trust(
            std::filesystem::temp_directory_path() / ("plexa_q5_trust_" + std::to_string(::getpid()) + ".pem"),
            identity.certPem);
        auto trusted = Get(L"/api/tls");
        EXPECT_EQ(trusted->first, 200);
        EXPECT_EQ(trusted->second.serialize(), R"({"status":0})");
        EXPECT_EQ(tls.RequestCount(), 1);
    }

    manager.SetTimeout(1'500'000);
    manager.SetHost(L"127.0.0.1:" + std::to_wstring(sim.Port()));
    // (The plain processor refuses the handshake or leaves it unanswered:
    // a failure or a time-out.)
    EXPECT_LT(Get(L"/api/plain")->first, 0);
    EXPECT_TRUE(sim.Requests().empty());
    // Any other scheme is refused before anything is sent.
    manager.SetScheme(L"ftp");
    EXPECT_EQ(Get(L"/api/plain")->first, -1);
    EXPECT_TRUE(log.Has("not a usable base address,path:/api/plain")) << log.Text();
    EXPECT_TRUE(sim.Requests().empty());
}

TEST_F(QSeriesManager, EachEntryFormFixesItsMethodAndQuery)
{
    // The processor answers a POST only with the token of a login.
    manager.SetToken(shared::UTF8ToUTF16(LoginToken()));
    sim.ClearRequests();
    const QCL_HttpManagerApi::Query query{{L"k", L"v 1"}};
    struct Form {
        const char *path;
        std::function<void(const Result &)> send;
        const char *method;
        const char *query;
        bool token;
    } forms[] = {
        {"/api/post-plain", [&](const Result &r) { manager.PostJsonRequest(L"/api/post-plain", value::object(), nullptr, L"", r); },
         "POST", "", true},
        {"/api/post-query",
         [&](const Result &r) { manager.PostJsonRequest(L"/api/post-query", query, value::object(), r, nullptr, L""); },
         "POST", "k=v%201", true},
        {"/api/get-plain", [&](const Result &r) { manager.GetJsonRequest(L"/api/get-plain", value::object(), r, nullptr, L""); },
         "GET", "", false},
        // A url in place of scheme and host.
        {"/api/get-query",
         [&](const Result &r) { manager.GetJsonRequest(L"/api/get-query", query, value::object(), r, nullptr, Base()); },
         "GET", "k=v%201", false},
    };
    for (const auto &f : forms) {
        auto pair = NewPair();
        f.send(pair);
        EXPECT_EQ(pair->first, 200) << f.path;
        const auto seen = sim.Requests(f.path);
        ASSERT_EQ(seen.size(), 1u) << f.path;
        EXPECT_EQ(seen[0].method, f.method) << f.path;
        EXPECT_EQ(seen[0].query, f.query) << f.path;
        EXPECT_EQ(seen[0].headers.count("token"), f.token ? 1u : 0u) << f.path;
        if (!f.token) {
            EXPECT_TRUE(seen[0].body.is_null()) << f.path;
        }
    }
    // With a callback the GET returns at once and delivers on a task thread.
    std::promise<int> done;
    auto pair = NewPair();
    manager.GetJsonRequest(L"/api/get-later", value::null(), pair, [&](int status, const value &) { done.set_value(status); },
                           L"");
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(future.get(), 200);
    EXPECT_EQ(pair->first, 200);
    EXPECT_EQ(sim.Requests("/api/get-later").at(0).method, "GET");
}

TEST_F(QSeriesManager, StopLeavesTheWaitingCallersPairAsItWasMade)
{
    sim.SetFault(qsim::Fault::Slow, "/api/slow");
    sim.SetSlowMs(5000);
    auto pair = NewPair();
    auto waiting = std::async(std::launch::async, [&] {
        manager.InvokeJsoHttpRequest(L"/api/slow", {}, value::null(), pair, nullptr, L"GET", L"");
    });
    // Stop once the request has reached the processor.
    for (int i = 0; i < 1000 && sim.Requests("/api/slow").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(sim.Requests("/api/slow").size(), 1u);
    const auto start = std::chrono::steady_clock::now();
    manager.Stop();
    waiting.get();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(pair->first, 0);
    EXPECT_TRUE(pair->second.is_null());
    EXPECT_TRUE(manager.IsStopped());

    // Later requests fail at once, are logged, and deliver nothing.
    auto later = Post(L"/api/user/login");
    EXPECT_EQ(later->first, 0);
    EXPECT_EQ(sim.Requests("/api/user/login").size(), 0u);
    EXPECT_TRUE(log.Has("error msg:the request manager was stopped,path:/api/user/login")) << log.Text();
}

TEST_F(QSeriesManager, AThrowingCallbackIsLoggedWithSecretsMasked)
{
    value body = value::object();
    body["username"] = value::string("admin");
    body["password"] = value::string("admin");
    auto pair = NewPair();
    std::promise<void> called;
    manager.PostJsonRequest(
        L"/api/user/login", body,
        [&](int, const value &) {
            called.set_value();
            throw std::runtime_error("handler failed");
        },
        L"", pair);
    called.get_future().wait();
    ASSERT_TRUE(log.WaitFor("request callback error, e:handler failed,json:")) << log.Text();
    EXPECT_EQ(pair->first, 200);
    const std::string token = pair->second.at("data").at("token").as_string();
    EXPECT_FALSE(token.empty());
    EXPECT_EQ(log.Text().find(token), std::string::npos) << log.Text();
    EXPECT_TRUE(log.Has(R"("token":"***")")) << log.Text();
    EXPECT_TRUE(log.Has(R"("userName":"***")")) << log.Text();
}

TEST(QSeriesManagerMask, CameraCredentialsAndTokensAreMaskedAtAnyDepth)
{
    const value reply = value::parse(R"({"status":0,"data":{"token":"t1","channelList":[{"streamList":[{"protocol":
        {"rtsp":{"rtspUsrName":"cam","rtspPassWord":"pw1","rtspUrl":"rtsp://x"},
         "onvif":{"onvifUsrName":"cam2","onvifPassWord":"pw2"}}}]}],"password":null}})");
    const std::string text = QCL_HttpManagerApi::MaskedText(reply);
    for (const char *secret : {"t1", "\"cam\"", "pw1", "cam2", "pw2"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
    EXPECT_NE(text.find("rtsp://x"), std::string::npos);
    EXPECT_NE(text.find(R"("password":null)"), std::string::npos);
}

// A request with a callback keeps the manager's state: the manager may go
// before the request ends (the sanitizer build checks the memory).
TEST_F(QSeriesManager, AnAsynchronousRequestOutlivesItsManager)
{
    sim.SetFault(qsim::Fault::Slow, "/api/slow");
    sim.SetSlowMs(200);
    auto own = std::make_unique<QCL_HttpManagerApi>();
    own->SetHost(L"127.0.0.1:" + std::to_wstring(sim.Port()));
    own->SetTimeout(10'000'000);
    std::promise<int> done;
    auto pair = NewPair();
    own->InvokeJsoHttpRequest(L"/api/slow", {}, value::null(), pair, [&](int status, const value &) { done.set_value(status); },
                              L"GET", L"");
    own.reset();
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(future.get(), 200);
    EXPECT_EQ(pair->first, 200);
}

} // namespace
