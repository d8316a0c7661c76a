// The Q Series client's operations beyond the window commands, against the
// simulated processor: login rules (a refused login still lets the request
// go), the logout, the records that always come back, the bodies of the
// layer writes, the renewal of a refused token for the new operations, the
// shared paging of IP-camera sources and the session watch.
#include "QSeriesSimulator.h"
#include "log_file.h"
#include "q5_fixture.h"

#include <QSV_QSeries/QProHttpClient.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

using web::json::value;
using namespace QProcessor;
using q5test::Last;

class QSeriesOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        q5test::Populate(sim);
        ASSERT_TRUE(sim.Start());
        client.GetHttpManager().SetHost(L"127.0.0.1:" + std::to_wstring(sim.Port()));
        client.GetHttpManager().SetTimeout(10'000'000); // a loaded machine may be slow
    }
    void Login() { ASSERT_TRUE(client.LoginHttp(L"u", L"p", 0) && client.IsLogin()); }
    std::vector<std::string> Paths()
    {
        std::vector<std::string> out;
        for (const auto &r : sim.Requests())
            out.push_back(r.path);
        return out;
    }

    q5test::LogFile log;
    qsim::Simulator sim;
    CQProHttpClient client;
};

TEST_F(QSeriesOps, ARefusedLoginStillLetsTheRequestGoWithoutToken)
{
    client.ReadInputListHttp(0);
    auto requests = sim.Requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/api/user/login");
    EXPECT_EQ(requests[0].body.at("username").as_string(), "");
    EXPECT_EQ(requests[0].body.at("password").as_string(), "");
    EXPECT_EQ(requests[0].body.at("deviceId").as_integer(), 0);
    EXPECT_EQ(requests[1].path, "/api/input/readList");
    EXPECT_EQ(requests[1].headers.count("token"), 0u);
    // The refusal itself is not logged; the credentials never are.
    EXPECT_FALSE(log.Has("connection failure")) << log.Text();
}

TEST_F(QSeriesOps, LoginRules)
{
    // Status 0 without a token: logged out, the next request logs in again.
    value noToken = value::object();
    noToken["userId"] = value::number(3);
    sim.SetReplyData("/api/user/login", noToken);
    auto login = client.LoginHttp(L"u", L"p", 0);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 0);
    EXPECT_EQ(login->userId, 3);
    EXPECT_FALSE(client.IsLogin());
    sim.ClearRequests();
    client.ReadIPCSlotList(0);
    ASSERT_FALSE(sim.Requests().empty());
    EXPECT_EQ(sim.Requests()[0].path, "/api/user/login");
    sim.SetReplyData("/api/user/login", value::null());

    // Wrong credentials answered with HTTP 200: the record, no log line.
    auto wrong = client.LoginHttp(L"u", L"nope", 0);
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status, 1);
    EXPECT_FALSE(client.IsLogin());
    EXPECT_FALSE(log.Has("Q Series connection failure.")) << log.Text();

    // HTTP 401 to the login: nothing, and the failure is logged.
    sim.SetFault(qsim::Fault::Unauthorized, "/api/user/login");
    EXPECT_EQ(client.LoginHttp(L"u", L"p", 0), nullptr);
    EXPECT_TRUE(log.Has("Q Series connection failure.")) << log.Text();
    EXPECT_FALSE(log.Has("\"p\"") || log.Has("nope"));
}

TEST_F(QSeriesOps, LogoutAndTheRecordsThatAlwaysComeBack)
{
    // Never logged in: the logout still goes, without a token.
    client.LogoutHttp(0);
    ASSERT_EQ(sim.Requests().size(), 1u);
    EXPECT_EQ(sim.Requests()[0].path, "/api/user/logout");
    EXPECT_EQ(sim.Requests()[0].headers.count("token"), 0u);

    Login();
    auto mode = client.ReadLanguageMode(0);
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->languageMode, 1);
    EXPECT_EQ(mode->httpCode, 200);

    // Unreachable with a token: a record that tells the failed exchange.
    sim.Refuse();
    auto lost = client.ReadLanguageMode(0);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->httpCode, -1);
    EXPECT_EQ(lost->status, -1);
    EXPECT_EQ(lost->languageMode, 0);
    auto init = client.ReadInitStatus(0);
    ASSERT_TRUE(init);
    EXPECT_EQ(init->httpCode, -1);
    EXPECT_EQ(init->rate, 1);
    EXPECT_EQ(client.ReadDeviceDetail(0), nullptr);

    // The logout clears the token though nobody answers.
    EXPECT_TRUE(client.IsLogin());
    EXPECT_EQ(client.LogoutHttp(0), nullptr);
    EXPECT_FALSE(client.IsLogin());
}

TEST_F(QSeriesOps, ReadOperationsGiveTheirRecords)
{
    Login();
    auto init = client.ReadInitStatus(0);
    ASSERT_TRUE(init);
    EXPECT_EQ(init->softwareVersion, L"1.2.3");
    EXPECT_EQ(init->process, 100);
    auto detail = client.ReadDeviceDetail(0);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->ip, (std::vector<int32_t>{127, 0, 0, 1}));
    EXPECT_EQ(detail->name, L"5");
    EXPECT_EQ(detail->deviceStatus, 1);
    auto video = client.ReadVideoServerInfo(0);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->echoUrl, L"rtsp://127.0.0.1/echovideo");
    auto outputs = client.ReadOutputList(0);
    ASSERT_TRUE(outputs);
    EXPECT_EQ(outputs->outputs.size(), 2u); // screen 1's two interfaces
    auto slots = client.ReadIPCSlotList(0);
    ASSERT_TRUE(slots);
    ASSERT_EQ(slots->ipcSlotList.size(), 1u);
    for (const char *path : {"/api/main/initStatus", "/api/device/readDetail", "/api/main/readVideoServerInfo",
                             "/api/output/readAllList", "/api/ipc/IPCSlotList"}) {
        EXPECT_EQ(Last(sim, path).at("deviceId").as_integer(), 0) << path;
        EXPECT_FALSE(sim.Requests(path).back().token.empty()) << path;
    }
    // A list whose "data" is of the wrong type is an empty list, not a fault.
    sim.SetFault(qsim::Fault::WrongDataType, "/api/output/readAllList");
    auto odd = client.ReadOutputList(0);
    ASSERT_TRUE(odd);
    EXPECT_TRUE(odd->outputs.empty());
    sim.SetFault(qsim::Fault::WrongDataType, "/api/screen/readAllList");
    auto screens = client.ReadScreenListHttp(0);
    ASSERT_TRUE(screens);
    EXPECT_TRUE(screens->empty());
}

TEST_F(QSeriesOps, LayerWritesSendTheirOwnKeys)
{
    Login();
    auto layer = std::make_shared<QPorScreenLayer>();
    layer->screenId = 1;
    layer->layerId = 77;
    layer->general.layerId = 78;
    layer->general.filpType = 2;
    layer->general.isFreeze = true;
    layer->source = QProLayerSource{};
    layer->source.decodeId = 4;
    layer->source.modelId = 5;
    layer->source.slotId = 6;
    layer->source.sourceId = 7;
    layer->source.originalInputId = 8;
    layer->source.inputId = 9;
    layer->window = {960, 540, 0, 0};
    auto created = client.CreateLayerHttp(layer);
    ASSERT_TRUE(created);
    const int32_t id = created->id;
    const value create = Last(sim, "/api/layer/create");
    EXPECT_EQ(create.at("general").at("flipType").as_integer(), 2);
    EXPECT_TRUE(create.at("general").at("isFreeze").is_boolean());
    EXPECT_FALSE(create.at("general").has_field("layerId"));
    EXPECT_FALSE(create.has_field("layerId"));
    for (const char *key : {"decodeId", "modelId", "originalInputId", "slotId", "sourceId"})
        EXPECT_FALSE(create.at("source").has_field(key)) << key;

    ASSERT_TRUE(client.DeleteLayerBatchHttp(2, 0));
    EXPECT_EQ(Last(sim, "/api/layer/deleteBatch").at("model").as_integer(), 0);

    ASSERT_TRUE(client.WriteLayerFlip(3, 1, id, 0));
    const value flip = Last(sim, "/api/layer/writeSource");
    EXPECT_EQ(flip.at("flipType").as_integer(), 3);
    EXPECT_FALSE(flip.has_field("sourceType"));
    QProLayerSource source;
    source.sourceType = 3;
    source.inputId = 12;
    source.streamId = 5;
    source.name = L"gate";
    auto written = client.WriteLayerSource(source, 1, id, 0);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->status, 0);
    const value write = Last(sim, "/api/layer/writeSource");
    EXPECT_FALSE(write.has_field("flipType"));
    for (const char *key : {"deviceId", "screenId", "layerId", "sourceType", "inputId", "name", "cropId", "streamId",
                            "interfaceType", "connectCapacity"})
        EXPECT_TRUE(write.has_field(key)) << key;
    EXPECT_EQ(write.at("cropId").as_integer(), 255);
    ASSERT_TRUE(client.FreezeLayer(1, 1, id, 0));
    EXPECT_EQ(Last(sim, "/api/layer/freeze").at("enable").as_integer(), 1);

    // The processor's layer now shows all three writes.
    auto detail = client.ReadScreenDetailHttp(1, 0);
    ASSERT_TRUE(detail);
    ASSERT_EQ(detail->screenLayers.size(), 1u);
    const auto &l = detail->screenLayers[0];
    EXPECT_EQ(l.general.filpType, 3);
    EXPECT_TRUE(l.general.isFreeze);
    EXPECT_EQ(l.source.sourceType, 3);
    EXPECT_EQ(l.source.streamId, 5);
    EXPECT_EQ(l.source.name, L"gate");

    // The layer form of the window write takes the layer's own numbers.
    layer->layerId = id;
    layer->window = {640, 360, 10, 20};
    ASSERT_TRUE(client.WriteLayerWindowHttp(layer));
    EXPECT_EQ(Last(sim, "/api/layer/writeWindow").at("y").as_integer(), 20);
    EXPECT_EQ(Last(sim, "/api/layer/writeWindow").at("layerId").as_integer(), id);
}

TEST_F(QSeriesOps, ARefusedTokenIsRenewedForTheNewOperations)
{
    Login();
    sim.ExpireTokens();
    sim.ClearRequests();
    auto detail = client.ReadDeviceDetail(0);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->status, 0);
    EXPECT_EQ(Paths(), (std::vector<std::string>{"/api/device/readDetail", "/api/user/login", "/api/device/readDetail"}));
}

TEST_F(QSeriesOps, AllSourcesAreReadPageByPage)
{
    for (int32_t id = 1; id <= 120; ++id)
        sim.AddSource({id, {}});
    Login();
    sim.ClearRequests();
    std::vector<int32_t> ids;
    EXPECT_TRUE(client.ReadAllIPCSources([&](const QProIPCSourceInfo &s) { ids.push_back(s.sourceId); }));
    ASSERT_EQ(ids.size(), 120u);
    EXPECT_EQ(ids.front(), 1);
    EXPECT_EQ(ids.back(), 120);
    auto pages = sim.Requests("/api/ipc/IPCSourceList");
    ASSERT_EQ(pages.size(), 3u);
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].body.at("seqPageIndex").as_integer(), static_cast<int>(i + 1));
        EXPECT_EQ(pages[i].body.at("seqPageSize").as_integer(), 50);
    }
    // A processor that fills every page with the same sources stops at "nums".
    sim.ClearRequests();
    value page = value::object();
    page["nums"] = value::number(100);
    value list = value::array(50);
    for (int i = 0; i < 50; ++i) {
        list[i] = value::object();
        list[i]["sourceId"] = value::number(i);
    }
    page["sourceList"] = list;
    sim.SetReplyData("/api/ipc/IPCSourceList", page);
    size_t seen = 0;
    client.ReadAllIPCSources([&](const QProIPCSourceInfo &) { ++seen; });
    EXPECT_EQ(seen, 100u);
    EXPECT_EQ(sim.Requests("/api/ipc/IPCSourceList").size(), 2u);
    // Unreachable: false, nothing visited.
    sim.Refuse();
    seen = 0;
    EXPECT_FALSE(client.ReadAllIPCSources([&](const QProIPCSourceInfo &) { ++seen; }));
    EXPECT_EQ(seen, 0u);
}

TEST_F(QSeriesOps, KeepAliveWatchesTheSession)
{
    Login();
    client.SetKeepAliveIntervalMs(20);
    client.EnableKeepAlive();
    auto watch = std::async(std::launch::async, [&] { client.KeepAlive(); });
    for (int i = 0; i < 1000 && sim.Requests("/api/main/readLanguageMode").size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(sim.Requests("/api/main/readLanguageMode").size(), 2u);
    // A long interval: the logout still ends it within the pass.
    client.SetKeepAliveIntervalMs(60000);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    client.LogoutHttp(0);
    ASSERT_EQ(watch.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(client.KeepAliveRunning());
    EXPECT_FALSE(log.Has("connection lost")) << log.Text();

    // A failed exchange ends it with the log line.
    Login();
    client.SetKeepAliveIntervalMs(20);
    client.EnableKeepAlive();
    auto second = std::async(std::launch::async, [&] { client.KeepAlive(); });
    sim.Refuse();
    ASSERT_EQ(second.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(log.Has("Q Series connection lost.")) << log.Text();
    EXPECT_FALSE(client.KeepAliveRunning());
}

} // namespace
