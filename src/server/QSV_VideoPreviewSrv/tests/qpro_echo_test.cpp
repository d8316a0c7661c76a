// The echo server of the HTTP-controlled processor in process, against the
// simulated Q Series processor on 127.0.0.1: the stream address, the input
// set and camera-stream map read from the processor, the mosaic cut (with
// clipping), which record gets which image, the channel lookup, and the
// master messages that reload the stream map. The echo video is mostly not
// played here (no RTSP source listens): the decoder's open fails, as the
// watchdog would then see; one case plays the simulated RTSP echo stream.
#include "EchoTiming.h"
#include "QProEchoServer.h"
#include "QSeriesSimulator.h"
#include "rtsp_echo_sim.h"
#include "VPS_Config.h"
#include "loopback_peer.h"
#include "test_support.h"

#include <QCL_PlexaProtocolHelper/Transport.h>
#include <QSV_QSeries/QProHttpClient.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <plexa_os/Secrets.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace echo;
using qsvtest::TempDir;
using qsvtest::WriteFile;

// Distinct flat colours per tile and per camera quarter.
cv::Vec3b TileColour(int input) { return {static_cast<uchar>(40 + input * 3), static_cast<uchar>(200 - input), 90}; }
cv::Vec3b QuarterColour(int input, int decode)
{
    return {static_cast<uchar>(10 + decode * 40), 30, static_cast<uchar>(120 + input * 2)};
}

cv::Mat Mosaic(int width, int height)
{
    cv::Mat picture(height, width, CV_8UC3, cv::Scalar(0, 0, 0));
    for (int input = 0; input < 64; ++input) {
        const cv::Rect tile = QProInputTile(input) & cv::Rect(0, 0, width, height);
        if (tile.area() > 0)
            picture(tile).setTo(cv::Scalar(TileColour(input)[0], TileColour(input)[1], TileColour(input)[2]));
    }
    const cv::Rect quarter = QProCameraQuarter(3, 3);
    picture(quarter).setTo(cv::Scalar(QuarterColour(3, 3)[0], QuarterColour(3, 3)[1], QuarterColour(3, 3)[2]));
    return picture;
}

cv::Rect Where(const cv::Mat &view)
{
    cv::Size whole;
    cv::Point at;
    view.locateROI(whole, at);
    return {at.x, at.y, view.cols, view.rows};
}

// Counts the master's signal-list reads (the list itself comes from the test).
class CountingQProServer : public CQProEchoServer {
public:
    std::uint64_t EnumResources(int type, TVK_RESOURCE_LIST &out, bool) override
    {
        if (type == RT_SIGNAL)
            ++signalReads;
        out.clear();
        return 0;
    }
    std::atomic<int> signalReads{0};
};

class QProEcho : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim.SetUser("u", "p");
        for (int input : {9, 63, 12})
            sim.AddInput({input, 4});
        sim.AddInput({5, 0}); // no interface: not cut
        sim.AddSource({1, {{}, {2, 5}}});
        qsim::Screen screen;
        screen.screenId = 1;
        screen.layers = {qsim::CameraLayer(1, 3, 3, 5), qsim::CameraLayer(2, 7, 0, 2), qsim::CameraLayer(3, 4, 1, -129),
                         PlainLayer()};
        sim.AddScreen(screen);
        ASSERT_TRUE(sim.Start());
        WriteSettings(554);
        vps::SetAppFolder(dir.wpath());
        server.SetProcessorList({Processor(L"orv-1", L"ORV.600T", 80), Processor(kEcho, L"Q Series", sim.Port())});
    }
    void TearDown() override { vps::SetAppFolder(L"./"); }

    // The settings with the echo card's port (the echo video is on it + 10)
    // and the processor's password as the services manager stores it.
    void WriteSettings(int cardPort)
    {
        auto box = plexa::os::SecretBox::Open(dir.path() / "ServiceMgrConfig.key");
        ASSERT_TRUE(box);
        WriteFile(dir.path() / "ServiceMgrConfig.xml",
                  "<?xml version=\"1.0\"?><result><config>"
                  "<item oid=\"PREVIEW_CARD_IP\" value=\"127.0.0.1\"/>"
                  "<item oid=\"PREVIEW_CARD_PORT\" value=\"" + std::to_string(cardPort) + "\"/>"
                  "<item oid=\"Q_SERIES_USERNAME\" value=\"u\"/>"
                  "<item oid=\"Q_SERIES_PASSWORD\" value=\"" + box->Protect("p") + "\"/>"
                  "</config></result>");
    }

    static web::json::value PlainLayer()
    {
        web::json::value layer = qsim::CameraLayer(4, 2, 0, 9);
        layer["source"]["sourceType"] = web::json::value::number(1);
        return layer;
    }
    static std::shared_ptr<PROCESSOR_RESOURCE> Processor(const std::wstring &id, const std::wstring &model, int port)
    {
        auto p = std::make_shared<PROCESSOR_RESOURCE>();
        p->oid = id;
        p->type = RT_PROCESSOR;
        p->model = model;
        p->ctrlstring = L"tcp://127.0.0.1:" + std::to_wstring(port);
        for (auto [number, signal] : std::vector<std::pair<int, std::wstring>>{{9, L"sig-9"}, {130, L"sig-cam"}}) {
            SPATH_INPUT_DYNAMIC in;
            in.logicno = static_cast<std::uint32_t>(number);
            in.headwater.push_back({signal, 3, -1});
            p->inport.push_back(in);
        }
        return p;
    }
    // Logs in to the simulated processor (the echo video does not open).
    void Connect()
    {
        EXPECT_FALSE(server.ConnectProcessor());
        ASSERT_TRUE(server.WebClient());
        ASSERT_TRUE(server.RefreshInputs());
        ASSERT_TRUE(server.RefreshLayerSources());
    }

    const std::wstring kEcho = L"q5-echo";
    TempDir dir;
    qsim::Simulator sim;
    CountingQProServer server;
};

TEST_F(QProEcho, ConnectReadsTheProcessor)
{
    EXPECT_FALSE(server.ConnectProcessor());
    // Card port 554 gives the echo video on 564; the first processor of the
    // family is chosen (after a 600-series one), reached at its own port.
    EXPECT_EQ(server.StreamAddress(), L"rtsp://127.0.0.1:564/echovideo");
    EXPECT_EQ(server.ProcessorAddress(), L"127.0.0.1:" + std::to_wstring(sim.Port()));
    ASSERT_TRUE(server.EchoProcessor());
    EXPECT_EQ(server.EchoProcessor()->oid, kEcho);
    auto web = server.WebClient();
    ASSERT_TRUE(web);
    EXPECT_TRUE(web->IsLogin());
    ASSERT_TRUE(server.Decoder());
    EXPECT_EQ(server.Decoder()->Status(), -1); // nobody serves the echo video here
    EXPECT_EQ(sim.Requests("/api/user/login").back().body.at("username").as_string(), "u");
    EXPECT_EQ(sim.Requests("/api/user/login").back().body.at("password").as_string(), "p") << "decrypted";

    ASSERT_TRUE(server.RefreshInputs());
    EXPECT_EQ(server.Inputs(), (std::set<int>{9, 12, 63}));
    EXPECT_TRUE(server.HasIpStreams());
    ASSERT_TRUE(server.RefreshLayerSources());
    const auto streams = server.Streams();
    // streamId 5 and 2; -129 (key -1) and a plain layer are left out.
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams.at(133).inputId, 3);
    EXPECT_EQ(streams.at(133).decodeId, 3);
    EXPECT_EQ(streams.at(130).inputId, 7);

    // Without a processor of the family nothing is logged in to.
    CountingQProServer none;
    none.SetProcessorList({Processor(L"orv-1", L"ORV.600T", 80)});
    sim.ClearRequests();
    EXPECT_FALSE(none.ConnectProcessor());
    EXPECT_FALSE(none.WebClient());
    EXPECT_TRUE(sim.Requests().empty());
}

TEST_F(QProEcho, TheMosaicIsCutByInputAndCameraStream)
{
    Connect();
    std::map<int, cv::Mat> out;
    const cv::Mat picture = Mosaic(1920, 1080);
    server.CutEchoImage(picture, out);
    struct Case {
        int key;
        cv::Rect at;
        cv::Vec3b colour;
    } cases[] = {
        {9, {240, 135, 240, 135}, TileColour(9)},
        {63, {1680, 945, 240, 135}, TileColour(63)},
        {12, {960, 135, 240, 135}, TileColour(12)},
        {133, {840, 67, 120, 67}, QuarterColour(3, 3)},
        {130, {1680, 0, 120, 67}, TileColour(7)},
    };
    EXPECT_EQ(out.size(), std::size(cases));
    for (const auto &c : cases) {
        ASSERT_TRUE(out.count(c.key)) << c.key;
        EXPECT_EQ(Where(out[c.key]), c.at) << c.key;
        EXPECT_EQ(out[c.key].at<cv::Vec3b>(10, 10), c.colour) << c.key;
        EXPECT_EQ(out[c.key].data, picture.data + c.at.y * picture.step[0] + c.at.x * 3) << "a view, not a copy";
    }

    // A smaller picture is clipped: a tile reaching out is cut short, one
    // wholly outside is left out.
    std::map<int, cv::Mat> small;
    server.CutEchoImage(Mosaic(1000, 720), small);
    EXPECT_EQ(Where(small.at(9)), cv::Rect(240, 135, 240, 135));
    EXPECT_EQ(Where(small.at(12)), cv::Rect(960, 135, 40, 135));
    EXPECT_EQ(small.count(63), 0u);
    EXPECT_EQ(small.count(130), 0u);
    EXPECT_EQ(small.count(133), 1u);
    std::map<int, cv::Mat> hd;
    server.CutEchoImage(Mosaic(1280, 720), hd);
    EXPECT_EQ(hd.count(63), 0u);
    EXPECT_EQ(hd.count(9), 1u);

    // Inputs outside 0 to 63, and camera streams on such inputs, lie wholly
    // outside the mosaic: left out, nothing thrown, and a distribution pass
    // over them goes through.
    QProcessor::QProLayerSource beyond;
    beyond.sourceType = 3;
    beyond.inputId = 64;
    QProcessor::QProLayerSource before = beyond;
    before.inputId = -1;
    before.decodeId = 1;
    server.SetCutTables({-9, -1, 0, 64, 500}, {{QProCameraKey(7), beyond}, {QProCameraKey(8), before}});
    std::map<int, cv::Mat> edge;
    EXPECT_NO_THROW(server.CutEchoImage(Mosaic(1920, 1080), edge));
    ASSERT_EQ(edge.size(), 1u);
    EXPECT_EQ(Where(edge.at(0)), cv::Rect(0, 0, 240, 135));
    auto zero = server.AddSignal(L"sig-0", L"zero", 0);
    zero->SetChannel(0, kEcho);
    EXPECT_NO_THROW(server.DistributePicture(Mosaic(1280, 720)));
    EXPECT_EQ(zero->QueuedImages(), 1u);
}

TEST_F(QProEcho, EachRecordGetsTheImageOfItsChannelOnTheEchoProcessor)
{
    Connect();
    auto tile = server.AddSignal(L"sig-9", L"nine", 0);
    tile->SetChannel(9, kEcho);
    auto camera = server.AddSignal(L"sig-cam", L"camera", 0);
    camera->SetChannel(130, kEcho);
    auto elsewhere = server.AddSignal(L"sig-x", L"other device", 0);
    elsewhere->SetChannel(9, L"another-device");
    auto nowhere = server.AddSignal(L"sig-y", L"no input", 0);
    nowhere->SetChannel(40, kEcho);
    server.DistributePicture(Mosaic(1920, 1080));
    EXPECT_EQ(tile->QueuedImages(), 1u);
    EXPECT_EQ(camera->QueuedImages(), 1u);
    EXPECT_EQ(elsewhere->QueuedImages(), 0u);
    EXPECT_EQ(nowhere->QueuedImages(), 0u);

    // The channel lookup: the signal's input on a processor of the family.
    auto signal = std::make_shared<SIGNAL_RESOURCE>();
    signal->oid = L"sig-cam";
    signal->type = RT_SIGNAL;
    server.SetSignalResourceList({signal});
    auto record = server.AddSignal(L"sig-cam-2", L"", 0);
    server.GetSignalChannel(L"sig-cam", *record);
    EXPECT_EQ(record->Location().channel, 130);
    EXPECT_EQ(record->Location().deviceId, kEcho);
    server.GetSignalChannel(L"unknown", *record);
    EXPECT_EQ(record->Location().channel, -1);
}

TEST_F(QProEcho, TheStreamMapChangesOnlyWithWhereStreamsAre)
{
    Connect();
    // Layers that differ only in name or crop change nothing.
    qsim::Screen screen = sim.GetScreen(1);
    screen.layers[0]["source"]["name"] = web::json::value::string("renamed");
    screen.layers[0]["source"]["cropId"] = web::json::value::number(3);
    sim.AddScreen(screen);
    ASSERT_TRUE(server.RefreshLayerSources());
    EXPECT_EQ(server.Streams().at(133).cropId, 255);

    // A wall message reloads the stream map, not the signal list.
    screen.layers[0]["source"]["inputId"] = web::json::value::number(4);
    sim.AddScreen(screen);
    MSG_RESOURCE wall(0x10102);
    wall.resource = std::make_shared<TVK_RESOURCE>();
    wall.resource->type = RT_WALL;
    const int reads = server.signalReads.load();
    server.OnMasterMessage(wall);
    EXPECT_EQ(server.Streams().at(133).inputId, 4);
    EXPECT_EQ(server.signalReads.load(), reads);

    // A window opened on a road that ends on a processor of the family.
    screen.layers[0]["source"]["inputId"] = web::json::value::number(6);
    sim.AddScreen(screen);
    MSG_OPEN_WND open;
    open.window = std::make_shared<TVK_WINDOW>();
    WND_SPATH_NODE node;
    node.src.type = RT_SIGNAL;
    node.src.oid = L"sig-9";
    node.dest.oid = kEcho;
    node.dest.model = L"ORV.600T";
    node.dest.channel = 9;
    open.window->spathroad.push_back(node);
    server.OnMasterMessage(open);
    EXPECT_EQ(server.Streams().at(133).inputId, 4); // not of the family: no reload
    open.window->spathroad.front().dest.model = L"Q Series";
    server.OnMasterMessage(open);
    EXPECT_EQ(server.Streams().at(133).inputId, 6);
}

// The signal and processor messages of one publication make one update,
// which asks for the signal list once and reloads the stream map.
TEST_F(QProEcho, ABurstOfSignalMessagesIsOneUpdateThatReloadsTheStreamMap)
{
    Timings().resourceSettleMs = 100;
    Connect();
    qsim::Screen screen = sim.GetScreen(1);
    screen.layers[0]["source"]["inputId"] = web::json::value::number(4);
    sim.AddScreen(screen);
    const int reads = server.signalReads.load();
    MSG_RESOURCE signal(0x10107);
    signal.resource = std::make_shared<TVK_RESOURCE>();
    signal.resource->type = RT_SIGNAL;
    for (int i = 0; i < 3; ++i)
        server.OnMasterMessage(signal);
    signal.resource->type = RT_PROCESSOR;
    server.OnMasterMessage(signal);
    EXPECT_TRUE(qsvtest::WaitUntil([&] { return server.ResourceUpdates() == 1; }, 5000));
    EXPECT_EQ(server.Streams().at(133).inputId, 4);
    EXPECT_EQ(server.signalReads.load(), reads + 1);
    Timings().resourceSettleMs = 200;
}

TEST_F(QProEcho, WithoutCameraStreamsTheMapStaysEmpty)
{
    qsim::Simulator bare;
    bare.SetUser("u", "p");
    bare.AddInput({9, 4});
    bare.AddSource({1, {{}, {}}});
    qsim::Screen screen;
    screen.screenId = 1;
    screen.layers = {qsim::CameraLayer(1, 3, 3, 5)};
    bare.AddScreen(screen);
    ASSERT_TRUE(bare.Start());
    CountingQProServer other;
    other.SetProcessorList({Processor(kEcho, L"Q Series", bare.Port())});
    EXPECT_FALSE(other.ConnectProcessor());
    ASSERT_TRUE(other.RefreshInputs());
    EXPECT_FALSE(other.HasIpStreams());
    EXPECT_TRUE(other.RefreshLayerSources());
    EXPECT_TRUE(other.Streams().empty());
    EXPECT_TRUE(bare.Requests("/api/screen/readAllList").empty());
}

// The echo video opens, then the input list fails: the connect reports
// failure and the decoder runs on (the watchdog sees a running decoder and
// does not start another); once the list answers, a refresh reads it.
TEST_F(QProEcho, TheInputListFailingAfterTheEchoOpenedLeavesTheDecoderRunning)
{
    pvtest::RtspEchoSimulator rtsp;
    ASSERT_TRUE(rtsp.Start(320, 180));
    WriteSettings(rtsp.Port() - 10);
    sim.SetFault(qsim::Fault::ServerError, "/api/input/readList");
    EXPECT_FALSE(server.ConnectProcessor());
    auto decoder = server.Decoder();
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->Status(), 1);
    EXPECT_TRUE(decoder->IsRunning());
    EXPECT_TRUE(server.Inputs().empty());
    EXPECT_EQ(rtsp.Playing(), 1);
    sim.SetFault(qsim::Fault::None, "/api/input/readList");
    ASSERT_TRUE(server.RefreshInputs());
    EXPECT_EQ(server.Inputs(), (std::set<int>{9, 12, 63}));
    decoder->StopDec();
    CQProDecodeMgr::GetInstance().RemoveDecoder(decoder->Address());
    // Held here and by the server once the decode thread has let it go.
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return decoder.use_count() == 2; }, 20000));
    server.DisconnectProcessor();
}

// The master's login fails at the start: Initialize says so, yet the
// watchdog and the distribution thread run. Each watchdog cycle asks the
// master again and, while the echo video does not play, logs in to the
// processor again; Uninitialize ends both threads.
class OfflineQProServer : public CountingQProServer {
public:
    bool ConectTvkServer() override
    {
        ++masterLogins;
        return false;
    }
    std::atomic<int> masterLogins{0};
};

TEST_F(QProEcho, AMasterLoginFailingAtTheStartIsRetriedByTheWatchdog)
{
    struct ShortWatchdog {
        ShortWatchdog() { Timings().watchdogMs = 50; }
        ~ShortWatchdog() { Timings().watchdogMs = 5000; }
    } shortWatchdog;
    OfflineQProServer offline;
    offline.SetProcessorList({Processor(kEcho, L"Q Series", sim.Port())});
    EXPECT_FALSE(offline.Initialize());
    EXPECT_EQ(offline.loginState.load(), 0);
    EXPECT_TRUE(qsvtest::WaitUntil([&] { return offline.masterLogins.load() >= 3; }, 20000));
    EXPECT_TRUE(qsvtest::WaitUntil([&] { return sim.Requests("/api/user/login").size() >= 3; }, 20000));
    offline.Uninitialize();
    EXPECT_FALSE(offline.WebClient()) << "logged out of the processor";
}

// The client library tells the server of every connect outcome: a
// connection made leaves the master login as it is, a refused one marks it
// lost (the watchdog then logs in again).
TEST_F(QProEcho, OnlyAFailedConnectMarksTheMasterLoginLost)
{
    auto offline = std::make_shared<OfflineQProServer>();
    offline->SetProcessorList({Processor(kEcho, L"Q Series", sim.Port())});
    CEchoServerHelper::GetInstance().SetEchoServer(1, offline);
    offline->Initialize(); // installs the server's connect-event receiver
    offline->loginState = 1;
    // The master's two ports: requests, and pushed messages on the next.
    std::unique_ptr<pvtest::LoopbackListener> requests, messages;
    for (int i = 0; i < 50 && !(messages && messages->fd >= 0); ++i) {
        requests = std::make_unique<pvtest::LoopbackListener>();
        messages = std::make_unique<pvtest::LoopbackListener>(requests->port + 1);
    }
    ASSERT_TRUE(messages && messages->fd >= 0);
    const int port = requests->port;
    ASSERT_EQ(ConnectToTVK("127.0.0.1", port, 5000) & 0xFFFFFFFFu, 0u);
    // The success is told on the network thread after the connect returned.
    EXPECT_FALSE(qsvtest::WaitUntil([&] { return offline->loginState.load() != 1; }, 1000));
    DisConnect();
    requests.reset();
    messages.reset();
    EXPECT_NE(ConnectToTVK("127.0.0.1", port, 2000) & 0xFFFFFFFFu, 0u);
    EXPECT_TRUE(qsvtest::WaitUntil([&] { return offline->loginState.load() == 2; }, 10000));
    DisConnect();
    offline->Uninitialize();
    CEchoServerHelper::GetInstance().SetEchoServer(0, nullptr);
}

} // namespace
