// The GB28181 PTZ plug-in and its service client: reply cutting, the
// client's results against TCP peers on 127.0.0.1, the signal rules, and a
// PTZ command through the real GB28181 service to the simulated platform.
#include "GbPluginFixture.h"
#include "LinkFrames.h"
#include "PtzMgr.h"
#include "test_support.h"

#include <devtest/devices.h>
#include <plexa_os/Library.h>

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using gblink::CGB28181PtzClient;

// Takes the id before the code, the reverse of BuildFrame. In a parsed frame the id is words[1]
// and the code is words[2].
Bytes Frame(std::uint32_t id, std::uint32_t code, const std::u16string &body)
{
    return gblink::BuildFrame(code, id, body);
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A service that proves the stand-in's secret and answers each request
// with `prefix` (e.g. a keep-alive) and a reply of status `status` carrying
// the request's id.
std::function<devtest::Bytes(const devtest::Bytes &)> Answering(std::uint64_t status, Bytes prefix = {})
{
    // Status and prefix are captured by value, because the handler runs long after Answering has
    // returned.
    return [status, prefix](const devtest::Bytes &in) {
        devtest::Bytes out;
        // One receive may carry several frames. Those that belong to the proof of the secret are
        // dealt with by ProveLikeTheService and get no status reply; each remaining one gets the
        // prefix and then its reply.
        for (const auto &f : gbtest::ParseLinkFrames(in)) {
            if (gbtest::ProveLikeTheService(f, out))
                continue;
            // The status is written in decimal, so 0x1000100000000 goes out as 281479271677952.
            // The text is plain ASCII, which makes widening it character by character to UTF-16
            // correct.
            const std::string text = "<response><status>" + std::to_string(status) + "</status></response>";
            const Bytes reply = Frame(f.words[1], f.words[2], std::u16string(text.begin(), text.end()));
            out.insert(out.end(), prefix.begin(), prefix.end());
            out.insert(out.end(), reply.begin(), reply.end());
        }
        return out;
    };
}

// Gives each test a client on its own runtime and supervisor. There is no target until a test sets
// one, so a test can also feed bytes straight into OnSocketData without a connection.
class PtzClientFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The supervisor and the client both hold a pointer to this runtime, so it is started
        // before they are made.
        ASSERT_TRUE(VSucceeded(runtime_.Start(2)));
        supervisor_ = std::make_shared<gblink::CLinkSupervisor>(20, &runtime_);
        supervisor_->CreateTimer();
        client_ = CGB28181PtzClient::Create(&runtime_, supervisor_);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the client closes and is released while the
        // supervisor's timer and the runtime still exist, and the runtime stops last because both
        // pointed to it.
        client_->Close();
        client_.reset();
        supervisor_->DestroyTimer();
        supervisor_.reset();
        runtime_.Stop();
    }
    void ConnectTo(int port)
    {
        // The site's settings are in place before SetTarget, since the client may start linking as
        // soon as it has a target and has to prove the secret to get connected.
        site_.Configure(port);
        client_->SetTarget("127.0.0.1", port);
        ASSERT_TRUE(qsvtest::WaitUntil([&] { return client_->IsConnected(); }));
    }
    gbtest::StandInSite site_;
    CVIoRuntime runtime_;
    std::shared_ptr<gblink::CLinkSupervisor> supervisor_;
    std::shared_ptr<CGB28181PtzClient> client_;
};

TEST_F(PtzClientFixture, RepliesAreCutFromTheStream)
{
    // No request is waiting for ids 7 and 8. Replies that nobody waits for must still be taken
    // from the stream, or they would block whatever follows them.
    const Bytes a = Frame(7, 0xB006, u"<r/>"), b = Frame(8, 0xB006, u"<s/>"), keep = gblink::BuildKeepAliveFrame();
    struct Case {
        const char *name;
        Bytes bytes;
        // What OnSocketData must return: the number of bytes used up by whole frames. The
        // remainder is left to be presented again with more data, so 0 means "wait for more".
        int taken;
    };
    // In the second case the 40 bytes of b are not a whole frame, so only a's size is reported. In
    // the last, the keep-alive's bytes count as taken although it carries no reply.
    const Case cases[] = {
        {"two replies in one receive", Cat({a, b}), int(a.size() + b.size())},
        {"a reply and the start of the next", Cat({a, Bytes(b.begin(), b.begin() + 40)}), int(a.size())},
        {"less than a header", Bytes(a.begin(), a.begin() + 20), 0},
        {"a keep-alive between replies", Cat({a, keep, b}), int(a.size() + keep.size() + b.size())},
    };
    for (const Case &c : cases)
        EXPECT_EQ(client_->OnSocketData(c.bytes.data(), c.bytes.size()), c.taken) << c.name;
    Bytes huge = Frame(9, 0xB006, u"");
    // Bytes 32 to 35 are the body length in little-endian order, here 0x7FFFFFFF or 2147483647.
    // Returning 0 would mean waiting for a body of that size, so the client has to answer -1
    // instead.
    huge[32] = 0xFF;
    huge[33] = 0xFF;
    huge[34] = 0xFF;
    huge[35] = 0x7F; // a body far past the packet limit
    EXPECT_EQ(client_->OnSocketData(huge.data(), huge.size()), -1) << "closes the connection";
}

TEST_F(PtzClientFixture, TheReplysStatusIsTheResultAcrossKeepAlives)
{
    // A keep-alive in front of every reply.
    devtest::TcpDevice service(0, Answering(0x1000100000000ull, gblink::BuildKeepAliveFrame()));
    // PtzControl needs an established link; before that it would answer kPtzNotConnected and no
    // status could be compared.
    ConnectTo(service.Port());
    EXPECT_EQ(client_->PtzControl(1, 32, false, L"p", L"d", L""), 0x1000100000000ull);
    EXPECT_EQ(client_->PtzControl(1, 32, true, L"p", L"d", L""), 0x1000100000000ull) << "a second request";
    // The received bytes hold the proof of the secret as well; RequestFrames leaves the two PTZ
    // requests, in the order they were sent.
    const auto frames = gbtest::RequestFrames(service.Received());
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_NE(frames[0].words[1], frames[1].words[1]) << "request ids differ";
    // The second request is read back with the protocol's own reader, which checks that the
    // written document can be parsed. The first is checked as text, which shows that action 1 is
    // written as PTZ_UP.
    const auto items = gbproto::ReadPtzRequest(frames[1].body.data(), frames[1].body.size());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].stop);
    EXPECT_EQ(items[0].speed, 32);
    EXPECT_NE(frames[0].body.find(u"<stop>false</stop>"), std::u16string::npos);
    EXPECT_NE(frames[0].body.find(u"<action>PTZ_UP</action>"), std::u16string::npos);
}

TEST_F(PtzClientFixture, AKeepAliveWhileARequestWaitsIsNotTakenForItsReply)
{
    devtest::TcpDevice service(0, gbtest::ProvingOnly()); // answers the requests by hand below
    ConnectTo(service.Port());
    std::uint64_t result = 0;
    // PtzControl blocks until its reply arrives, so it runs on a second thread while this one
    // plays the service's part.
    std::thread request([&] { result = client_->PtzControl(1, 32, false, L"p", L"d", L""); });
    // Once the request has reached the peer, its id can be read from the frame. Feeding a reply
    // earlier would mean guessing the id.
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return !gbtest::RequestFrames(service.Received()).empty(); }));
    const std::uint32_t id = gbtest::RequestFrames(service.Received())[0].words[1];
    ASSERT_EQ(id, 1u) << "the keep-alive's word 1 equals this request's id";
    // Fed as the socket would present them, one after the other.
    const auto keepAlive = gblink::BuildKeepAliveFrame();
    // The keep-alive is used up whole, all 36 bytes, yet must leave the request waiting. Matching
    // on word 1 alone would end the request here, and the result would not be the 5 sent next.
    ASSERT_EQ(client_->OnSocketData(keepAlive.data(), keepAlive.size()), 36);
    const std::string text = "<response><status>5</status></response>";
    const Bytes reply = Frame(id, 0xB006, std::u16string(text.begin(), text.end()));
    ASSERT_EQ(client_->OnSocketData(reply.data(), reply.size()), int(reply.size()));
    // The join comes before result is read, because the other thread writes it without a lock.
    request.join();
    EXPECT_EQ(result, 5u);
}

TEST_F(PtzClientFixture, AServiceThatNeverAnswersTimesOut)
{
    devtest::TcpDevice service(0, gbtest::ProvingOnly()); // proves the secret, never answers
    ConnectTo(service.Port());
    // Shortened after the link is up, so the call fails for want of an answer and not for want of
    // a connection, and the test does not sit through the usual wait.
    client_->SetReplyWait(300ms);
    EXPECT_EQ(client_->PtzControl(1, 32, false, L"p", L"d", L""), gblink::kAnswerTimedOut);
}

TEST_F(PtzClientFixture, WithTheServiceStoppedEveryCommandAnswersNotConnected)
{
    int port = 0;
    {
        // The probe only finds a free port. It is gone at the end of the block, so connections to
        // that port then find no listener.
        devtest::TcpDevice probe;
        port = probe.Port();
    }
    site_.Configure(port);
    client_->SetTarget("127.0.0.1", port);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(client_->PtzControl(1, 32, false, L"p", L"d", L""), gblink::kPtzNotConnected);
    // It keeps reconnecting, at the timer's pace.
    EXPECT_TRUE(qsvtest::WaitUntil([&] { return client_->ConnectCount() >= 2; }));
    // And comes up once the service is there.
    devtest::TcpDevice service(port, Answering(0));
    // The port was given up by the probe and is now asked for by number, so another process could
    // have taken it in between. Without this check that would look like a client that does not
    // reconnect.
    ASSERT_TRUE(service.Listening());
    // The next attempt comes at the timer's pace, so this wait is given its own limit of 5
    // seconds.
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return client_->IsConnected(); }, 5000));
    EXPECT_EQ(client_->PtzControl(1, 32, false, L"p", L"d", L""), 0u);
}

// ---- the plug-in's rules ------------------------------------------------------------------

std::shared_ptr<SIGNAL_RESOURCE> Camera(const std::wstring &oid, const std::wstring &model, StringMap extra)
{
    // The model is stored exactly as given, which lets SignalRules try "onvif" against "ONVIF".
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = oid;
    s->type = 3;
    s->model = model;
    s->extra = std::move(extra);
    return s;
}

// Runs the manager in this process with a temporary configuration folder. Port 6099 in its file is
// the one a signal gets when it names none itself.
class PtzMgrFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        qsvtest::WriteFile(dir_.path() / "ServiceMgrConfig.xml",
                           "<?xml version=\"1.0\"?><result><config><item oid=\"GB28181_SRV_PORT\" value=\"6099\"/>"
                           "</config></result>");
        // The folder is set before Init, so the manager has its configuration from the start.
        mgr_.SetConfigFolder(dir_.wpath());
        ASSERT_EQ(mgr_.Init(), 0);
    }
    void TearDown() override { mgr_.Uninit(); }
    qsvtest::TempDir dir_;
    gbtest::StandInSite site_; // the links' settings: the stand-in's port and secret
    // Declared last and so destroyed first, while the folder and the site's settings it uses still
    // exist.
    gbptz::CGB28181PtzMgr mgr_;
};

TEST_F(PtzMgrFixture, CameraModelsInDocumentOrder)
{
    qsvtest::WriteFile(dir_.path() / "SERVERCONFIG.xml",
                       "<?xml version=\"1.0\"?><result><config><item oid=\"GB28181\"><device><item value=\"GB28181\"/>"
                       "<item value=\"ONVIF\"/><item value=\"Third\"/></device></item></config></result>");
    std::list<std::wstring> models;
    mgr_.CameraModels(models);
    EXPECT_EQ(models, (std::list<std::wstring>{L"GB28181", L"ONVIF", L"Third"}));
    // A missing file must give no models and no failure. The list is cleared first, so the check
    // is that nothing gets added.
    std::filesystem::remove(dir_.path() / "SERVERCONFIG.xml");
    models.clear();
    mgr_.CameraModels(models);
    EXPECT_TRUE(models.empty());
}

// Checks how a signal becomes a target. An OID split at its dots gives platform and channel only
// with exactly four pieces and "GB28181" in front; otherwise platformID, deviceID and HostIp are
// used, if fallbacks are allowed. ONVIF signals ignore GBIP, take their own address and port keys,
// and have a host address even without fallbacks.
TEST_F(PtzMgrFixture, SignalRules)
{
    const std::wstring platform = L"34020000002000000011";
    struct Case {
        const char *name;
        std::shared_ptr<SIGNAL_RESOURCE> signal;
        bool fallbacks;
        // In the order address, port, platform, device, host address. The port is the signal's own
        // if it has one: GBSrvPort "7001" gives 7001, while a signal without it gets 6099 from the
        // file.
        gbptz::SignalTarget expected;
    };
    const StringMap ids{{L"platformID", L"PX"}, {L"deviceID", L"DX"}, {L"HostIp", L"10.0.0.5"}};
    const Case cases[] = {
        {"OID of four pieces", Camera(L"GB28181.RT_SIGNAL." + platform + L".cam1", L"GB28181", {{L"GBIP", L"127.0.0.2"}}),
         true, {L"127.0.0.2", 6099, platform, L"cam1", L""}},
        {"three pieces: the extra values", Camera(L"GB28181.RT_SIGNAL." + platform, L"GB28181", ids), true,
         {L"127.0.0.1", 6099, L"PX", L"DX", L"10.0.0.5"}},
        {"five pieces", Camera(L"GB28181.RT_SIGNAL." + platform + L".a.b", L"GB28181", ids), true,
         {L"127.0.0.1", 6099, L"PX", L"DX", L"10.0.0.5"}},
        {"another first piece", Camera(L"GB2818.RT_SIGNAL." + platform + L".c", L"GB28181", ids), true,
         {L"127.0.0.1", 6099, L"PX", L"DX", L"10.0.0.5"}},
        {"no fallbacks without a channel", Camera(L"GB28181.RT_SIGNAL." + platform, L"GB28181", ids), false,
         {L"127.0.0.1", 6099, L"", L"", L""}},
        {"GBSrvPort", Camera(L"x", L"GB28181", {{L"GBSrvPort", L"7001"}}), false, {L"127.0.0.1", 7001, L"", L"", L""}},
        {"ONVIF takes its own address and port",
         Camera(L"x", L"ONVIF",
                {{L"GBIP", L"127.0.0.2"}, {L"OnvifPtzSevrIp", L"127.0.0.3"}, {L"OnvifPtzSevrPort", L"7002"}}),
         false, {L"127.0.0.3", 7002, L"", L"", L"127.0.0.1"}},
        {"ONVIF with GBIP only uses the local address", Camera(L"x", L"ONVIF", {{L"GBIP", L"127.0.0.2"}}), false,
         {L"127.0.0.1", 6099, L"", L"", L"127.0.0.1"}},
        {"ONVIF compared case-sensitively", Camera(L"x", L"onvif", {{L"OnvifPtzSevrIp", L"127.0.0.3"}}), false,
         {L"127.0.0.1", 6099, L"", L"", L""}},
        {"ONVIF with HostIp", Camera(L"x", L"ONVIF", {{L"HostIp", L"127.0.0.9"}}), false,
         {L"127.0.0.1", 6099, L"", L"", L"127.0.0.9"}},
    };
    for (const Case &c : cases) {
        const auto t = mgr_.TargetOf(*c.signal, c.fallbacks);
        EXPECT_EQ(t.address, c.expected.address) << c.name;
        EXPECT_EQ(t.port, c.expected.port) << c.name;
        EXPECT_EQ(t.platformId, c.expected.platformId) << c.name;
        EXPECT_EQ(t.deviceId, c.expected.deviceId) << c.name;
        EXPECT_EQ(t.hostAddress, c.expected.hostAddress) << c.name;
    }
}

TEST_F(PtzMgrFixture, TwoSignalsOfOneAddressShareAClientThatFollowsTheLastPort)
{
    devtest::TcpDevice first(0, Answering(0)), second(0, Answering(0));
    // The settings name only the second port, so the wait on the first service below looks for an
    // accepted connection and not for IsConnected.
    site_.Configure(second.Port());
    const devctl::PtzCommand up{1, 32, 0, false};
    auto a = Camera(L"GB28181.RT_SIGNAL.34020000002000000011.c1", L"GB28181",
                    {{L"GBIP", L"127.0.0.1"}, {L"GBSrvPort", std::to_wstring(first.Port())}});
    auto b = Camera(L"GB28181.RT_SIGNAL.34020000002000000011.c2", L"GB28181",
                    {{L"GBIP", L"127.0.0.1"}, {L"GBSrvPort", std::to_wstring(second.Port())}});
    mgr_.Control(up, a, true); // connecting: not connected within 3 ms, or sent
    // The client must have reached the first port before b is used; otherwise the move to another
    // port would not be exercised.
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return first.Accepted() >= 1; }));
    mgr_.Control(up, b, true);
    // Clients are kept by address, not by address and port: b finds a's client and points it at
    // the second port.
    EXPECT_EQ(mgr_.ClientCount(), 1u);
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return second.Accepted() >= 1; }));
    EXPECT_EQ(mgr_.ClientFor(L"127.0.0.1")->Port(), second.Port());
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return mgr_.ClientFor(L"127.0.0.1")->IsConnected(); }));
    EXPECT_EQ(mgr_.Control(up, b, true), 0u);
    // A resource that is not a signal: nothing to do.
    auto matrix = std::make_shared<MATRIX_RESOURCE>();
    // The two entry points differ for a resource that is not a signal: Control reports 0, as if
    // done, while UpdateSubPlatform returns a value with all bits set.
    EXPECT_EQ(mgr_.Control(up, matrix, true), 0u);
    EXPECT_EQ(mgr_.UpdateSubPlatform(matrix), ~devctl::Result(0));
}

TEST_F(PtzMgrFixture, AnOnvifSignalWithGbipOnlyIsSentToTheLocalService)
{
    // The client is registered and looked up by one rule: such a signal is
    // sent (to the local address's client), not dropped as done.
    devtest::TcpDevice local(0, Answering(0x1000100000000ull));
    site_.Configure(local.Port());
    // Replaces the file after Init has run, so the test also relies on the port being looked up
    // later, when the command is sent. The signal carries no port of its own.
    qsvtest::WriteFile(dir_.path() / "ServiceMgrConfig.xml",
                       "<?xml version=\"1.0\"?><result><config><item oid=\"GB28181_SRV_PORT\" value=\"" +
                           std::to_string(local.Port()) + "\"/></config></result>");
    auto onvif = Camera(L"x", L"ONVIF", {{L"GBIP", L"127.0.0.2"}});
    const devctl::PtzCommand up{1, 32, 0, false};
    // The result is dropped on purpose, because this command may come before the link is up.
    mgr_.Control(up, onvif, false);
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return local.Accepted() >= 1; }));
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return mgr_.ClientFor(L"127.0.0.1")->IsConnected(); }));
    // A status other than 0 matters here: 0 is also what Control gives when there is nothing to
    // do, so it could not tell a sent command from a dropped one.
    EXPECT_EQ(mgr_.Control(up, onvif, false), 0x1000100000000ull);
    const auto frames = gbtest::RequestFrames(local.Received());
    ASSERT_FALSE(frames.empty());
    // The last frame is taken because the first command may have been sent too. The address is the
    // local default for an ONVIF signal without HostIp, not its GBIP 127.0.0.2.
    EXPECT_NE(frames.back().body.find(u"<ipAdd>127.0.0.1</ipAdd>"), std::u16string::npos);
}

TEST_F(PtzMgrFixture, TheLowerPlatformUpdateNeedsAPlatformId)
{
    devtest::TcpDevice service(0, Answering(0));
    site_.Configure(service.Port());
    const StringMap where{{L"GBIP", L"127.0.0.1"}, {L"GBSrvPort", std::to_wstring(service.Port())}};
    // This OID names a platform, yet that does not count for the update: only the platformID value
    // in the extra map does.
    auto without = Camera(L"GB28181.RT_SIGNAL.34020000002000000011.c1", L"GB28181", where);
    EXPECT_EQ(mgr_.UpdateSubPlatform(without), 0u); // connects, sends nothing
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return mgr_.ClientFor(L"127.0.0.1")->IsConnected(); }));
    // Called again with the link up, so that sending nothing is due to the lacking platformID and
    // not to a lacking connection. The return is 0 either way, and only the received frames show
    // the difference.
    EXPECT_EQ(mgr_.UpdateSubPlatform(without), 0u);
    StringMap with = where;
    with[L"platformID"] = L"34020000002000000011";
    // Same address and port as before, so this goes out over the link that is already up.
    EXPECT_EQ(mgr_.UpdateSubPlatform(Camera(L"x", L"GB28181", with)), 0u);
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return !gbtest::RequestFrames(service.Received()).empty(); }));
    const auto frames = gbtest::RequestFrames(service.Received());
    ASSERT_EQ(frames.size(), 1u) << "only the signal with a platformID was sent";
    EXPECT_EQ(frames[0].words[2], 0xB001u);
    const auto records = gbproto::ReadPlatformRequest(frames[0].body.data(), frames[0].body.size());
    ASSERT_EQ(records.size(), 1u);
    // The signal's platformID arrives under the key SubID.
    EXPECT_EQ(records[0]->extra[L"SubID"], L"34020000002000000011");
}

TEST(PtzE2ETest, PtzUpReachesTheLowerPlatformThroughTheService)
{
    gbtest::ServiceRoad road({});
    road.Start();
    qsvtest::TempDir dir;
    qsvtest::WriteFile(dir.path() / "ServiceMgrConfig.xml",
                       "<?xml version=\"1.0\"?><result><config><item oid=\"GB28181_SRV_PORT\" value=\"" +
                           std::to_string(road.CommandPort()) + "\"/></config></result>");
    gbptz::CGB28181PtzMgr mgr;
    mgr.SetConfigFolder(dir.wpath());
    ASSERT_EQ(mgr.Init(), 0);
    auto camera = Camera(L"GB28181.RT_SIGNAL." + gbtest::W(gbtest::kSub1) + L"." + gbtest::kCamera, L"GB28181", {});
    const devctl::PtzCommand up{1, 32, 0, false};
    mgr.Control(up, camera, false); // the first command connects
    // ClientFor is tested for null before it is used, as the client may not be registered yet.
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return mgr.ClientFor(L"127.0.0.1") && mgr.ClientFor(L"127.0.0.1")->IsConnected(); }));
    EXPECT_EQ(mgr.Control(up, camera, false), 0x1000100000000ull) << "the service's status";
    // The status only tells what the service answered. Arrival at the lower platform is checked
    // separately, by polling its received MESSAGE requests for up to 10 seconds.
    EXPECT_TRUE(road.Sim().WaitUntil(
        [&] {
            for (const auto &m : road.Sim().Requests("MESSAGE"))
                if (m.body.find("<PTZCmd>A50F0108002000DD</PTZCmd>") != std::string::npos)
                    return true;
            return false;
        },
        10s));
    mgr.Uninit();
}

} // namespace

namespace {

// The plug-in file as the master's PTZ host binds it.
TEST(PtzPluginFileTest, ExportsBindAndAnswerWithoutASignal)
{
    // The loader is given the names the test needs and hands back no library if it refuses the
    // file, so the result is checked before anything is bound.
    plexa::os::LoadResult r = plexa::os::LoadCheckedLibrary(
        std::filesystem::path(PLEXA_RUNTIME_DIR) / "PTZControl" / "QSV_GB28181PTZ.so",
        {"DllInitPTZ", "DllUnInitPTZ", "DllGetCameraModel", "DllPTZControl", "DLLUpdateSubPaltform",
         "DllPTZControl_NoChannel"});
    ASSERT_TRUE(r.library) << plexa::os::LoadRefusalText(r.refusal) << " " << r.detail;
    auto init = r.library->Function<devctl::DllInitPTZFn>("DllInitPTZ");
    auto uninit = r.library->Function<devctl::DllUnInitPTZFn>("DllUnInitPTZ");
    auto control = r.library->Function<devctl::DllPTZControlFn>("DllPTZControl");
    auto noChannel = r.library->Function<devctl::DllPTZControlNoChannelFn>("DllPTZControl_NoChannel");
    // The export is bound by name, so its spelling has to stay exactly as the plug-in file has it.
    auto update = r.library->Function<devctl::DLLUpdateSubPaltformFn>("DLLUpdateSubPaltform");
    ASSERT_EQ(init(0), 0);
    const std::shared_ptr<TVK_RESOURCE> matrix = std::make_shared<MATRIX_RESOURCE>();
    EXPECT_EQ(control(devctl::PtzCommand{1, 32, 0, false}, matrix, -1, {}), 0u);
    EXPECT_EQ(noChannel(devctl::PtzRequest{{1, 32, 0, false}, L"x", 3}, matrix), 0u);
    EXPECT_EQ(update(matrix), ~devctl::Result(0));
    // A null resource gets the same answer as one that is not a signal, through the exported
    // function and without a crash.
    EXPECT_EQ(update(nullptr), ~devctl::Result(0));
    // Called before r goes out of scope and releases the library, since the function's code lies
    // in it.
    uninit();
}

// A window's command as the master's PTZ host hands it to the plug-in file:
// the window's targets and channel beside the camera, which alone decides
// where the command goes (its "GBIP" and "GBSrvPort").
TEST(PtzPluginFileTest, AWindowsCommandReachesTheLowerPlatformThroughTheService)
{
    gbtest::ServiceRoad road({});
    road.Start();
    plexa::os::LoadResult r = plexa::os::LoadCheckedLibrary(
        std::filesystem::path(PLEXA_RUNTIME_DIR) / "PTZControl" / "QSV_GB28181PTZ.so",
        {"DllInitPTZ", "DllUnInitPTZ", "DllPTZControl"});
    ASSERT_TRUE(r.library) << plexa::os::LoadRefusalText(r.refusal) << " " << r.detail;
    auto init = r.library->Function<devctl::DllInitPTZFn>("DllInitPTZ");
    auto uninit = r.library->Function<devctl::DllUnInitPTZFn>("DllUnInitPTZ");
    auto control = r.library->Function<devctl::DllPTZControlFn>("DllPTZControl");
    ASSERT_EQ(init(0), 0);
    // The camera carries the address and port itself, because this test writes no configuration
    // file to take a port from.
    const std::shared_ptr<TVK_RESOURCE> camera =
        Camera(L"GB28181.RT_SIGNAL." + gbtest::W(gbtest::kSub1) + L"." + gbtest::kCamera, L"GB28181",
               {{L"GBIP", L"127.0.0.1"}, {L"GBSrvPort", std::to_wstring(road.CommandPort())}});
    // The window repeats the camera's type and OID and adds channel 2, which is passed to the call
    // as well. None of this may change the command's destination.
    devctl::PtzTarget window;
    window.type = camera->type;
    window.signalId = camera->oid;
    window.channel = 2;
    const std::list<devctl::PtzTarget> targets{window};
    const devctl::PtzCommand up{1, 32, 0, false};
    // The first command starts the plug-in's client: "not connected" until
    // its link is up, then the service's status.
    devctl::Result result = 0;
    // The command is sent again on every try, so the platform may get it more than once; the check
    // below is content with one match. The last result is kept for the failure message.
    EXPECT_TRUE(qsvtest::WaitUntil([&] { return (result = control(up, camera, 2, targets)) == 0x1000100000000ull; }))
        << "last result " << std::hex << result;
    EXPECT_TRUE(road.Sim().WaitUntil(
        [&] {
            for (const auto &m : road.Sim().Requests("MESSAGE"))
                if (m.body.find("<PTZCmd>A50F0108002000DD</PTZCmd>") != std::string::npos)
                    return true;
            return false;
        },
        10s));
    uninit();
}

} // namespace
