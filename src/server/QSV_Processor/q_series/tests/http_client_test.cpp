// The Q Series HTTP client against the simulated processor: each fault of
// the processor gives an empty reply in bounded time, never a hang; the
// login rules; a refused token is renewed once.
#include "QSeriesSimulator.h"
#include "test_env.h"

#include <QCL_CommonHelper/LogHelper.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_QSeries/QProHttpClient.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

namespace {

using Clock = std::chrono::steady_clock;

class QSeriesClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim.SetUser("u", "p");
        qsim::Screen screen;
        screen.screenId = 1;
        sim.AddScreen(screen);
        ASSERT_TRUE(sim.Start());
        client.GetHttpManager().SetHost(L"127.0.0.1:" + std::to_wstring(sim.Port()));
    }
    qsim::Simulator sim;
    CQProHttpClient client;
};

TEST_F(QSeriesClient, LoginCarriesTheTokenAfterwards)
{
    // Before any login an operation logs in with empty credentials first.
    client.ReadScreenListHttp(0);
    auto first = sim.Requests();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].path, "/api/user/login");
    EXPECT_EQ(first[0].body.at("username").as_string(), "");
    EXPECT_EQ(first[0].body.at("deviceId").as_integer(), 0);
    sim.ClearRequests();

    auto login = client.LoginHttp(L"u", L"p", 0);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 0);
    EXPECT_TRUE(client.IsLogin());
    auto screens = client.ReadScreenListHttp(0);
    ASSERT_TRUE(screens);
    EXPECT_EQ(screens->size(), 1u);
    auto requests = sim.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].token, "");
    EXPECT_EQ(requests[1].path, "/api/screen/readAllList");
    EXPECT_EQ(requests[1].token, shared::UTF16ToUTF8(client.GetHttpManager().GetToken()));
    EXPECT_FALSE(requests[1].token.empty());

    ASSERT_TRUE(client.LogoutHttp(0));
    EXPECT_FALSE(client.IsLogin());
}

TEST_F(QSeriesClient, RefusedLoginLeavesTheTokenEmpty)
{
    auto login = client.LoginHttp(L"u", L"wrong", 0);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 1);
    EXPECT_FALSE(client.IsLogin());
    sim.ClearRequests();
    // The next operation tries the login again before its own request.
    client.ReadScreenListHttp(0);
    auto requests = sim.Requests();
    ASSERT_GE(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/api/user/login");
}

TEST_F(QSeriesClient, ExpiredTokenIsRenewedOnce)
{
    ASSERT_TRUE(client.LoginHttp(L"u", L"p", 0));
    const std::wstring old = client.GetHttpManager().GetToken();
    sim.ExpireTokens();
    sim.ClearRequests();
    auto screens = client.ReadScreenListHttp(0);
    ASSERT_TRUE(screens);
    EXPECT_EQ(screens->status, 0);
    EXPECT_NE(client.GetHttpManager().GetToken(), old);
    auto requests = sim.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, "/api/screen/readAllList");
    EXPECT_EQ(requests[1].path, "/api/user/login");
    EXPECT_EQ(requests[2].path, "/api/screen/readAllList");
}

TEST_F(QSeriesClient, EveryFaultGivesNoReplyInBoundedTime)
{
    ASSERT_TRUE(client.LoginHttp(L"u", L"p", 0));
    sim.SetSlowMs(3000);
    const qsim::Fault faults[] = {qsim::Fault::NotFound,         qsim::Fault::ServerError, qsim::Fault::NotJson,
                                  qsim::Fault::WrongContentType, qsim::Fault::Slow,        qsim::Fault::HugeBody,
                                  qsim::Fault::ManyElements};
    for (auto fault : faults) {
        sim.SetFault(fault, "/api/screen/readAllList");
        const auto start = Clock::now();
        EXPECT_EQ(client.ReadScreenListHttp(0), nullptr) << int(fault);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)) << int(fault);
        // The login survives a failed request.
        EXPECT_TRUE(client.IsLogin()) << int(fault);
    }
    // An empty 200 is a reply without a status.
    sim.SetFault(qsim::Fault::EmptyBody, "/api/screen/readAllList");
    auto empty = client.ReadScreenListHttp(0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, -1);
    sim.SetFault(qsim::Fault::None, "/api/screen/readAllList");
    EXPECT_TRUE(client.ReadScreenListHttp(0));
}

TEST_F(QSeriesClient, RefusedConnectionIsLoggedWithoutCredentials)
{
    resmgrtest::RuntimeDir dir;
    const auto logDir = dir.path() / "log";
    std::filesystem::create_directories(logDir);
    LogHelper::GetInstance()->Initialize(logDir.wstring(), false);
    sim.Refuse();
    EXPECT_EQ(client.LoginHttp(L"operator", L"s3cret-pass", 0), nullptr);
    EXPECT_EQ(client.ReadScreenListHttp(0), nullptr);
    EXPECT_FALSE(client.IsLogin());
    EXPECT_EQ(client.LogoutHttp(0), nullptr);
    LogHelper::GetInstance()->UnInitialize();
    std::ifstream in(logDir / "plexa_log.log");
    const std::string log(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(log.find("Q Series connection failure."), std::string::npos) << log;
    EXPECT_NE(log.find("http request http_exception"), std::string::npos) << log;
    // The line names the processor's address the login went to.
    EXPECT_NE(log.find("path:/api/user/login,url:http://127.0.0.1:" + std::to_string(sim.Port())), std::string::npos)
        << log;
    EXPECT_EQ(log.find("s3cret-pass"), std::string::npos);
    EXPECT_EQ(log.find("operator"), std::string::npos);
}

} // namespace

// What a reply may make the driver hold is counted on its text before it is
// parsed: elements inside strings do not count, a text past the budget is
// refused.
TEST(QSeriesHttpBudget, ElementsAreCountedOutsideStrings)
{
    const struct {
        const char *text;
        size_t budget;
        bool within;
    } cases[] = {
        {R"({"a":1,"b":[1,2]})", 6, true},
        {R"({"a":1,"b":[1,2]})", 5, false},
        {R"({"s":"[{,,,:}]"})", 2, true},      // punctuation inside a string
        {R"({"s":"\"[,,,]"})", 2, true},       // an escaped quote keeps the string open
        {R"([{},{},{},{}])", 8, true}, // one "[", four "{", three ","
        {R"([{},{},{},{},{}])", 8, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QCL_HttpManagerApi::WithinElementBudget(c.text, c.budget), c.within) << c.text;
}
