// The HTTP client and the platform's requests against the simulated
// platform on 127.0.0.1: header lines, time-outs, sends not waited for,
// empty and odd answers, gzip and deflate bodies, the paths and their
// encoding, the character set of an answer.
#include "SdkTestSupport.h"

#include "TinyHttpServer.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

using namespace sdktest;
using httpsdk::CIPProtocolParse;
using httpsdk::CWinHttpClient;

namespace {

CWinHttpClient::Timeouts Quick(int receiveMs = 3000)
{
    CWinHttpClient::Timeouts t;
    t.receiveMs = receiveMs;
    t.resolveMs = t.connectMs = t.sendMs = 100;
    return t;
}

std::uint32_t Get(CWinHttpClient &c, const std::wstring &path, std::vector<std::uint8_t> &body,
                  std::wstring *type = nullptr)
{
    return c.client_send(true, path, L"GET", {}, body, type);
}

// The names of a request's header lines as they arrived, without the HTTP
// layer's own (Host, User-Agent, Connection).
std::vector<std::string> WireOrder(const dbsim::Recorded &r)
{
    std::vector<std::string> order;
    for (const auto &[name, value] : r.headers)
        if (name != "Host" && name != "User-Agent" && name != "Connection")
            order.push_back(name);
    return order;
}

TEST(HttpClient, HeaderFileLinesAndTheDefaults)
{
    auto platform = StartPlatform();
    TempFolder folder;
    const auto settings = WriteConfig(folder, "");
    LogCapture log;
    {
        std::ofstream(settings.headerFile) << "Referer: http://%s/VideoSystem/index.html\r\n"
                                              "X-Plain: kept as it is\r\n"
                                              "X-Directives: %d %n %x %s%s\r\n"
                                              "not a header line\r\n"
                                              "X-Broken: a\rInjected: 1\r\n";
        CWinHttpClient client(settings, L"127.0.0.1", platform->Port(), L"Accept:*/*", Quick(), 0);
        std::vector<std::uint8_t> body;
        EXPECT_EQ(Get(client, L"api/open/departs", body), 200u);
    }
    ASSERT_EQ(platform->Requests().size(), 1u);
    const auto withFile = platform->Requests()[0];
    EXPECT_EQ(withFile.Header("Referer"), "http://127.0.0.1/VideoSystem/index.html");
    EXPECT_EQ(withFile.Header("X-Plain"), "kept as it is");
    EXPECT_EQ(withFile.Header("X-Directives"), "%d %n %x 127.0.0.1127.0.0.1") << "only %s is replaced, as text";
    EXPECT_EQ(withFile.Header("Accept"), "*/*");
    EXPECT_EQ(withFile.Header("Origin"), "") << "the file replaces the defaults";
    EXPECT_EQ(log.Count("not a header line"), 2u) << "a carriage return inside a line is no header line";
    EXPECT_EQ(withFile.Header("Injected"), "");
    EXPECT_EQ(WireOrder(withFile), (std::vector<std::string>{"Accept", "Referer", "X-Plain", "X-Directives"}));

    // Without the file: the five default lines in order, and the extra header.
    std::filesystem::remove(settings.headerFile);
    platform->ClearRequests();
    {
        CWinHttpClient client(settings, L"127.0.0.1", platform->Port(), L"Accept:*/*", Quick(), 0);
        std::vector<std::uint8_t> body;
        EXPECT_EQ(Get(client, L"api/open/departs", body), 200u);
    }
    ASSERT_EQ(platform->Requests().size(), 1u);
    const auto r = platform->Requests()[0];
    EXPECT_EQ(r.Header("Origin"), "http://127.0.0.1");
    EXPECT_EQ(r.Header("X-Requested-With"), "XMLHttpRequest");
    EXPECT_EQ(r.Header("Accept-Encoding"), "gzip, deflate");
    EXPECT_EQ(r.Header("Accept-Language"), "zh-CN,zh; q=0.8");
    EXPECT_EQ(r.Header("Referer"), "http://127.0.0.1/VideoSystem/index.html");
    EXPECT_EQ(r.Header("Accept"), "*/*");
    // On the wire: the extra header, then the five lines in this order.
    EXPECT_EQ(WireOrder(r), (std::vector<std::string>{"Accept", "Origin", "X-Requested-With", "Accept-Encoding",
                                                      "Accept-Language", "Referer"}));
}

TEST(HttpClient, AnswersTimeOutsAndSendsNotWaitedFor)
{
    auto platform = StartPlatform();
    TempFolder folder;
    const auto settings = WriteConfig(folder, "");
    CWinHttpClient client(settings, L"127.0.0.1", platform->Port(), L"Accept:*/*", Quick(400), 0);
    std::vector<std::uint8_t> body;

    // A reply slower than the receive time-out.
    platform->SetSlowMs(4000);
    platform->SetFault(dbsim::Fault::Slow);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Get(client, L"api/open/departs", body), CWinHttpClient::kNoAnswer);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3500));

    // A 0-byte answer: its status and an empty body.
    platform->SetFault(dbsim::Fault::EmptyBody);
    body.assign(3, 'x');
    EXPECT_EQ(Get(client, L"api/open/departs", body), 200u);
    EXPECT_TRUE(body.empty());
    platform->SetFault(dbsim::Fault::NotFound);
    EXPECT_EQ(Get(client, L"api/open/departs", body), 404u);
    platform->SetFault(dbsim::Fault::None);

    // A POST not waited for answers -1 even though the platform took it.
    platform->ClearRequests();
    EXPECT_EQ(client.client_send(false, L"VideoSystem/video/screenPush?srcid=1&dstid=2", L"POST", {}, body, nullptr),
              CWinHttpClient::kNoAnswer);
    ASSERT_TRUE(platform->WaitForRequests(1));
    EXPECT_EQ(platform->Requests()[0].method, "POST");

    // A closed connection and a refused one.
    platform->SetFault(dbsim::Fault::Close);
    EXPECT_EQ(Get(client, L"api/open/departs", body), CWinHttpClient::kNoAnswer);
    platform->Refuse();
    EXPECT_EQ(Get(client, L"api/open/departs", body), CWinHttpClient::kNoAnswer);
}

TEST(HttpClient, AStatusLineWithoutANumberGivesZero)
{
    httptest::TinyServer odd("HTTP/1.1 abc Fine\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    TempFolder folder;
    CWinHttpClient client(WriteConfig(folder, ""), L"127.0.0.1", odd.Port(), L"Accept:*/*", Quick(), 0);
    std::vector<std::uint8_t> body;
    EXPECT_EQ(Get(client, L"x", body), 0u);
}

TEST(HttpClient, CompressedAnswersReachTheReadersDecompressed)
{
    auto platform = StartPlatform();
    platform->SetOutputs({{"7", "Screen", "room"}, {"8", "Other", "room"}});
    TempFolder folder;
    CIPProtocolParse parser(WriteConfig(folder, "recvResTimeout=5000\n"), 0);
    for (const char *encoding : {"gzip", "deflate", ""}) {
        platform->SetContentEncoding(encoding);
        std::vector<SPATH_OUTPUT_STATIC> channels;
        ASSERT_TRUE(parser.GetDeviceChannel(L"127.0.0.1", platform->Port(), {3}, channels)) << encoding;
        ASSERT_EQ(channels.size(), 2u) << encoding;
        EXPECT_EQ(channels[0].desc, L"room-Screen") << encoding;
    }
}

TEST(PlatformRequests, PathsAsThePlatformReceivesThem)
{
    auto platform = StartPlatform();
    TempFolder folder;
    CIPProtocolParse parser(WriteConfig(folder, "recvResTimeout=5000\n"), 0);
    const std::uint16_t port = platform->Port();
    httpsdk::GroupContentMap map;
    std::vector<SPATH_OUTPUT_STATIC> channels;
    EXPECT_TRUE(parser.GetAllGroupAndSignals(L"127.0.0.1", port, map));
    EXPECT_TRUE(parser.GetGroupSignals(L"D1", L"127.0.0.1", port, map));
    EXPECT_TRUE(parser.GetDeviceChannel(L"127.0.0.1", port, {}, channels));
    parser.ScreenPush(L"127.0.0.1", port, L"S1", L" 12 more");
    // Identifiers cannot add a segment, a query or a parameter.
    EXPECT_TRUE(parser.GetGroupSignals(L"a/b?c&d#e f", L"127.0.0.1", port, map));
    parser.ScreenPush(L"127.0.0.1", port, L"s&x=1/", L"1#2");
    parser.ScreenClean(L"127.0.0.1", port, L" 12 more");
    ASSERT_TRUE(platform->WaitForRequests(8));
    std::vector<std::string> seen;
    for (const auto &r : platform->Requests())
        seen.push_back(r.method + " " + r.target);
    std::sort(seen.begin() + 4, seen.end()); // the sends not waited for may arrive in any order
    const std::vector<std::string> expected{
        "GET /api/open/departs",
        "GET /api/open/signals/all",
        "GET /api/open/signals/D1",
        "GET /api/open/outputs/all",
        "GET /api/open/signals/a%2Fb%3Fc%26d%23e%20f",
        "POST /VideoSystem/video/screenPush?srcid=S1&dstid=12",
        "POST /VideoSystem/video/screenPush?srcid=s%26x%3D1%2F&dstid=1%232",
        "POST /VideoSystem/video/screenClean?dstid=12",
    };
    std::vector<std::string> sortedExpected = expected;
    std::sort(sortedExpected.begin() + 4, sortedExpected.end());
    EXPECT_EQ(seen, sortedExpected);
    EXPECT_EQ(platform->Requests().size(), 8u);
    // The release carries the screen again as its form field; the push has no body.
    for (const auto &r : platform->Requests()) {
        if (r.target.rfind("/VideoSystem/video/screenClean", 0) == 0) {
            EXPECT_EQ(r.body, "dstid=12");
            EXPECT_EQ(r.Header("Content-Type"), "application/x-www-form-urlencoded");
        } else {
            EXPECT_EQ(r.body, "") << r.target;
        }
    }
}

// The screen requests wait for the platform and answer what it did: taken,
// refused, or no answer (slow, or the port closed).
TEST(PlatformRequests, ScreenRequestsAnswerWhatThePlatformDid)
{
    using httpsdk::MakeResult;
    auto platform = StartPlatform();
    TempFolder folder;
    CIPProtocolParse parser(
        WriteConfig(folder, "switchRecvTimeout=300\nswitchResolveTimeout=300\nconnectTimeout=300\nsendTimeout=300\n"),
        0);
    const std::uint16_t port = platform->Port();
    platform->SetSlowMs(4000);
    struct Case {
        const char *name;
        dbsim::Fault fault;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"taken", dbsim::Fault::None, MakeResult(0)},
        {"not found", dbsim::Fault::NotFound, MakeResult(httpsdk::kStatusFailed)},
        {"server error", dbsim::Fault::ServerError, MakeResult(httpsdk::kStatusFailed)},
        {"closed without an answer", dbsim::Fault::Close, MakeResult(httpsdk::kStatusNoAnswer)},
        {"slower than the wait", dbsim::Fault::Slow, MakeResult(httpsdk::kStatusNoAnswer)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform->SetFault(c.fault);
        platform->ClearRequests();
        EXPECT_EQ(parser.ScreenPush(L"127.0.0.1", port, L"S1", L"12"), c.expected);
        EXPECT_EQ(parser.ScreenClean(L"127.0.0.1", port, L"12"), c.expected);
        // Both reached the platform, whatever it answered.
        ASSERT_TRUE(platform->WaitForRequests(2));
        std::set<std::string> targets;
        for (const auto &r : platform->Requests())
            targets.insert(r.target);
        EXPECT_EQ(targets, (std::set<std::string>{"/VideoSystem/video/screenPush?srcid=S1&dstid=12",
                                                  "/VideoSystem/video/screenClean?dstid=12"}));
    }
    platform->SetFault(dbsim::Fault::None);
    platform->Refuse();
    EXPECT_EQ(parser.ScreenPush(L"127.0.0.1", port, L"S1", L"12"), MakeResult(httpsdk::kStatusNoAnswer));
    EXPECT_EQ(parser.ScreenClean(L"127.0.0.1", port, L"12"), MakeResult(httpsdk::kStatusNoAnswer));
}

TEST(HttpClient, FormFieldsAreTheBody)
{
    auto platform = StartPlatform();
    TempFolder folder;
    CWinHttpClient client(WriteConfig(folder, ""), L"127.0.0.1", platform->Port(), L"Accept:*/*", Quick(), 0);
    std::vector<std::uint8_t> body;
    // Waited for and not: both carry the fields, encoded so that a value
    // cannot add a field.
    EXPECT_EQ(client.client_send(true, L"VideoSystem/video/screenClean", L"POST",
                                 {{"dstid", "a&b=c"}, {"名", "屏 1"}}, body, nullptr),
              200u);
    EXPECT_EQ(client.client_send(false, L"VideoSystem/video/screenClean", L"POST", {{"dstid", "7"}}, body, nullptr),
              CWinHttpClient::kNoAnswer);
    ASSERT_TRUE(platform->WaitForRequests(2));
    const auto requests = platform->Requests();
    EXPECT_EQ(requests[0].body, "dstid=a%26b%3Dc&%E5%90%8D=%E5%B1%8F%201");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[1].body, "dstid=7");
}

TEST(PlatformRequests, CharacterSetOfTheAnswer)
{
    struct Case {
        const char *contentType;
        bool utf8;
    } const cases[] = {
        {"application/json; charset=UTF-8", true},
        {"application/json;charset=utf-8", true},
        {"application/json;charset=gbk", false},
        {"application/json", false},
        {"application/json; charset=utf-8 ", false}, // the captured text keeps the space
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(httpsdk::json::IsUtf8ContentType(shared::UTF8ToUTF16(c.contentType)), c.utf8) << c.contentType;

    // The same Chinese names through the platform, as UTF-8 and as GBK.
    auto platform = StartPlatform();
    platform->SetDepartments({{"D1", "指挥中心", ""}});
    platform->SetSignals({{"S1", "大门摄像机", "D1", "ONLINE"}});
    TempFolder folder;
    CIPProtocolParse parser(WriteConfig(folder, "recvResTimeout=5000\n"), 0);
    for (const auto &[encoding, type] : {std::pair{"utf-8", "application/json; charset=UTF-8"},
                                         std::pair{"gbk", "application/json;charset=gbk"}, std::pair{"gbk", ""}}) {
        platform->SetEncoding(encoding);
        platform->SetContentType(type);
        httpsdk::GroupContentMap map;
        ASSERT_TRUE(parser.GetAllGroupAndSignals(L"127.0.0.1", platform->Port(), map)) << type;
        ASSERT_EQ(map[L"RT_GROUP.VORLA.ROOT"].first.size(), 1u) << type;
        EXPECT_EQ(map[L"RT_GROUP.VORLA.ROOT"].first.front()->name, L"指挥中心") << type;
        ASSERT_EQ(map[L"RT_GROUP.VORLA.D1"].second.size(), 1u) << type;
        EXPECT_EQ(map[L"RT_GROUP.VORLA.D1"].second.front()->name, L"大门摄像机") << type;
    }
}

TEST(PlatformRequests, AFailedFetchIsReported)
{
    auto platform = StartPlatform();
    platform->SetSignals({{"S1", "one", "D1", "ONLINE"}});
    TempFolder folder;
    CIPProtocolParse parser(WriteConfig(folder, "recvResTimeout=5000\n"), 0);
    struct Case {
        dbsim::Fault fault;
        const char *path;
        bool ok;
    } const cases[] = {
        {dbsim::Fault::None, "", true},
        {dbsim::Fault::ServerError, "/api/open/departs", false},
        {dbsim::Fault::NotFound, "/api/open/signals/all", false},
        {dbsim::Fault::NotJson, "", false},
        {dbsim::Fault::EmptyBody, "", false},
        {dbsim::Fault::Close, "", false},
    };
    for (const auto &c : cases) {
        platform->SetFault(c.fault, c.path);
        httpsdk::GroupContentMap map;
        EXPECT_EQ(parser.GetAllGroupAndSignals(L"127.0.0.1", platform->Port(), map), c.ok) << c.path;
        // The two requests are independent: departments failing, signals still read.
        if (c.fault == dbsim::Fault::ServerError) {
            EXPECT_EQ(map[L"RT_GROUP.VORLA.D1"].second.size(), 1u);
        }
        platform->SetFault(dbsim::Fault::None, c.path);
    }
    // An answer without the list asked for is no answer.
    for (const char *bad : {"not json", "[]", R"({"outputs":[]})", R"({"outputList":{}})", "{\"outputList\":[1,"}) {
        platform->SetBody("/api/open/outputs/all", bad);
        std::vector<SPATH_OUTPUT_STATIC> channels;
        EXPECT_FALSE(parser.GetDeviceChannel(L"127.0.0.1", platform->Port(), {}, channels)) << bad;
        EXPECT_TRUE(channels.empty()) << bad;
    }
    platform->SetBody("/api/open/outputs/all", R"({"outputList":[]})");
    std::vector<SPATH_OUTPUT_STATIC> none;
    EXPECT_TRUE(parser.GetDeviceChannel(L"127.0.0.1", platform->Port(), {}, none));
}

} // namespace
