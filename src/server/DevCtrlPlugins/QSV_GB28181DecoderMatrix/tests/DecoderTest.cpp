// The GB28181 decoder-matrix plug-in as the master loads it: through the
// device-controller manager in this process, whose records come from the
// test, and whose plug-in finds GetTVKResouceEx on this program.
#include "GBPS_Config.h"
#include "GBPS_SIP_GB28181.h"
#include "GBPS_TransmitMgr.h"
#include "DecoderRig.h"
#include "GbTestSupport.h"
#include "InitGuard.h"
#include "LinkFrames.h"
#include "test_support.h"

#include <device_controller_mgr.h>

#include <QSV_CommonHelper/EnumTables.h>
#include <devtest/simulators.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>

// ---- the host function the plug-in looks up ------------------------------------

namespace {
std::mutex g_recordLock;
std::map<std::wstring, std::shared_ptr<TVK_RESOURCE>> g_records;
int g_lookups = 0;
} // namespace

extern "C" __attribute__((visibility("default"))) std::uint64_t
GetTVKResouceEx(int /*type*/, const std::wstring &id, int /*detail*/, std::shared_ptr<TVK_RESOURCE> &out)
{
    std::lock_guard lk(g_recordLock);
    ++g_lookups;
    auto it = g_records.find(id);
    out = it == g_records.end() ? nullptr : it->second;
    return out ? devctl::kOk : devctl::MakeResult(0x2006);
}

namespace {

using namespace std::chrono_literals;
using gbtest::kSub1;
using gbtest::W;
using qsv::CDeviceControllerMgr;

constexpr const wchar_t *kCamera = L"34020000001320000001";
constexpr const char *kDecoderId = "34020000001180000001";
constexpr const wchar_t *kModel = L"GB28181DecodeMatrix(ipvideo)*";
// A play or stop the service refused or did not answer: "the device did not
// carry out the command".
constexpr devctl::Result kNotCarriedOut = devctl::MakeResult(0x1006);
const std::wstring kSignalId = std::wstring(L"GB28181.RT_SIGNAL.") + L"34020000002000000011." + kCamera;

std::shared_ptr<MATRIX_RESOURCE> Matrix(const std::wstring &id, const std::wstring &sipId)
{
    auto m = std::make_shared<MATRIX_RESOURCE>();
    m->oid = id;
    m->type = RT_MATRIX;
    m->model = kModel;
    if (!sipId.empty())
        m->extra[L"SipID"] = sipId;
    return m;
}

std::shared_ptr<SIGNAL_RESOURCE> Signal()
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->oid = kSignalId;
    s->type = RT_SIGNAL;
    s->extra[L"deviceID"] = kCamera;
    s->extra[L"platformID"] = W(kSub1);
    s->extra[L"SubID"] = W(kSub1);
    return s;
}

class DecoderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto dir = folder_.path() / "DevCtrlPlugins";
        std::filesystem::create_directories(dir);
        std::filesystem::copy_file(std::filesystem::path(PLEXA_RUNTIME_DIR) / "DevCtrlPlugins" /
                                       "QSV_GB28181DecoderMatrix.so",
                                   dir / "QSV_GB28181DecoderMatrix.so");
        std::lock_guard lk(g_recordLock);
        g_records.clear();
        g_records[kSignalId] = Signal();
    }
    void TearDown() override
    {
        if (mgr_)
            mgr_->Stop();
        mgr_.reset();
    }
    CDeviceControllerMgr &Mgr()
    {
        if (!mgr_) {
            CDeviceControllerMgr::Hooks h;
            h.pluginDir = folder_.path() / "DevCtrlPlugins";
            h.lookup = [this](int, const std::wstring &id) -> TVK_RESOURCE_PTR {
                auto it = devices_.find(id);
                return it == devices_.end() ? nullptr : it->second;
            };
            h.alivePauseMs = 10;
            h.aliveWaitMs = 10;
            mgr_ = std::make_unique<CDeviceControllerMgr>(h);
            EXPECT_EQ(mgr_->Start(), devctl::kOk);
        }
        return *mgr_;
    }
    qsv::ControllerPtr Controller(const std::shared_ptr<TVK_RESOURCE> &device)
    {
        devices_[device->oid] = device;
        return Mgr().GetOrCreateController(device->oid, device->type);
    }
    // The service's command port as the decoder's link reaches it, the
    // link's fixed 127.0.0.1:6071: a stand-in answering every frame as the
    // real service does (success, unless `decide` says otherwise).
    static std::unique_ptr<devtest::TcpDevice>
    ServiceOnTheLinkPort(std::function<gbtest::StandInAnswer(const gbtest::LinkFrame &)> decide = {})
    {
        return std::make_unique<devtest::TcpDevice>(6071, gbtest::AnswerLikeTheService(std::move(decide)));
    }
    devctl::Result SwitchTo(const std::wstring &matrix, std::set<std::uint32_t> outputs, const void *params)
    {
        auto c = Mgr().GetController(matrix);
        devctl::MatrixSwitchMap map{{1, std::move(outputs)}};
        return c->Switch(0, map, params, nullptr, 0);
    }

    qsvtest::TempDir folder_;
    // The links' settings: the service on 6071 with the stand-in's secret.
    gbtest::StandInSite site_;
    std::map<std::wstring, TVK_RESOURCE_PTR> devices_;
    std::unique_ptr<CDeviceControllerMgr> mgr_;
    devctl::SwitchParams params_{RT_SIGNAL, kSignalId};
};

TEST_F(DecoderFixture, TheModelIsServedAndOnlyMatricesGetAController)
{
    EXPECT_NE(std::find(Mgr().Models().begin(), Mgr().Models().end(), std::wstring(kModel)), Mgr().Models().end());
    auto other = std::make_shared<MATRIX_RESOURCE>(*Matrix(L"dvs1", L"x"));
    other->type = 0x1002;
    EXPECT_FALSE(Controller(other)) << "a resource of type 0x1002 gets no controller";
    EXPECT_TRUE(Controller(Matrix(L"m1", L"34020000001180000001")));
}

TEST_F(DecoderFixture, AMatrixWithoutSipIdAnswers4114AndSendsNothing)
{
    auto c = Controller(Matrix(L"m1", L""));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Update(Matrix(L"m1", L"")), devctl::MakeResult(4114));
    EXPECT_EQ(SwitchTo(L"m1", {1}, &params_), devctl::MakeResult(4114));
    devctl::MatrixSwitchMap map{{1, {1}}};
    EXPECT_EQ(c->Control(0, &map, 0, reinterpret_cast<std::intptr_t>(&params_)), devctl::MakeResult(4114));
    // Without the source parameters (COMMAND_SWITCH_MATRIX's null) nothing is sent either.
    auto d = Controller(Matrix(L"m2", L"34020000001180000001"));
    EXPECT_EQ(SwitchTo(L"m2", {1}, nullptr), devctl::MakeResult(4114));
}

TEST_F(DecoderFixture, ChannelParametersAreNotAvailable)
{
    auto c = Controller(Matrix(L"m1", L"34020000001180000001"));
    ASSERT_TRUE(c);
    std::wstring answer;
    EXPECT_EQ(c->GetChannelParamXmlUi(L"m1", 1, L"", answer), devctl::kNoController);
    EXPECT_EQ(c->GetChannelParam(L"m1", 1, answer), devctl::kNoController);
    EXPECT_EQ(c->SetChannelParam(L"m1", L"<Param/>"), devctl::kNoController);
    EXPECT_TRUE(answer.empty());
}

TEST(DecoderExports, AStartThatThrowsIsAFailedStart)
{
    EXPECT_FALSE(gbdecoder::InitGuarded([]() -> bool { throw std::runtime_error("half made"); }));
    EXPECT_FALSE(gbdecoder::InitGuarded([] { return false; }));
    EXPECT_TRUE(gbdecoder::InitGuarded([] { return true; }));
}

TEST_F(DecoderFixture, PlaysKeepAlivesAndReconnectAgainstThePort6071)
{
    RUN_IN_NETNS(); // the link's fixed 127.0.0.1:6071
    auto service = ServiceOnTheLinkPort();
    ASSERT_TRUE(service->Listening());
    auto c = Controller(Matrix(L"m1", W(kDecoderId)));
    ASSERT_TRUE(c);
    // The first switch after the start reaches the service.
    EXPECT_EQ(SwitchTo(L"m1", {1, 2, 3}, &params_), devctl::kOk);
    auto frames = [&] { return gbtest::RequestFrames(service->Received()); };
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return frames().size() >= 3; }));
    for (std::uint32_t n = 1; n <= 3; ++n) {
        const auto f = frames()[n - 1];
        EXPECT_EQ(f.words[2], 0xB004u);
        ASSERT_EQ(f.items.size(), 1u);
        EXPECT_EQ(f.items[0].device_id, std::wstring(kCamera) + L"@@@@@" + W(kSub1) + L"*****" + std::to_wstring(n));
        EXPECT_EQ(f.items[0].subPlatform_id, W(kDecoderId));
        EXPECT_EQ(f.items[0].media_recv_ip, L"127.0.0.1");
        EXPECT_EQ(f.items[0].media_recv_port, 5060);
    }
    // Keep-alive frames on the ticks between liveness tests.
    ASSERT_TRUE(qsvtest::WaitUntil(
        [&] {
            int keepAlives = 0;
            for (const auto &f : frames())
                keepAlives += f.words[1] == 1 && f.words[2] == 1 && f.words[8] == 0;
            return keepAlives >= 2;
        },
        8000));
    // Giving back outputs 2 and 4: the stop of 2 only (4 was never played).
    devctl::MatrixSwitchMap back{{1, {2, 4}}};
    const std::size_t before = frames().size();
    EXPECT_EQ(c->Control(0, &back, 0, reinterpret_cast<std::intptr_t>(&params_)), devctl::kOk);
    ASSERT_TRUE(qsvtest::WaitUntil([&] {
        for (const auto &f : frames())
            if (f.words[2] == 0xB005u)
                return true;
        return false;
    }));
    std::size_t stops = 0;
    for (const auto &f : frames()) {
        if (f.words[2] != 0xB005u)
            continue;
        ++stops;
        EXPECT_EQ(f.items.at(0).device_id, std::wstring(kCamera) + L"@@@@@" + W(kSub1) + L"*****2");
        EXPECT_TRUE(f.items.at(0).media_recv_ip.empty());
        EXPECT_EQ(f.items.at(0).media_recv_port, 0);
    }
    EXPECT_EQ(stops, 1u);
    EXPECT_GT(frames().size(), before);

    // A killed service is found by the liveness test and the link comes back
    // when the service does.
    service.reset();
    service = ServiceOnTheLinkPort();
    ASSERT_TRUE(service->Listening());
    EXPECT_TRUE(qsvtest::WaitUntil([&] { return service->Accepted() >= 1; }, 12000));
}

TEST_F(DecoderFixture, AFailedSendIsAnsweredAndAChangedSipIdIsUsed)
{
    RUN_IN_NETNS(); // nothing listens on 6071 here at first
    auto c = Controller(Matrix(L"m1", W(kDecoderId)));
    ASSERT_TRUE(c);
    const devctl::Result down = SwitchTo(L"m1", {1}, &params_);
    EXPECT_NE(down, devctl::kOk) << "the failed send's result, not success";
    auto service = ServiceOnTheLinkPort();
    ASSERT_TRUE(service->Listening());
    // The edited matrix plays under its new identity.
    EXPECT_EQ(c->Update(Matrix(L"m1", L"34020000001180000099")), devctl::kOk);
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return SwitchTo(L"m1", {1}, &params_) == devctl::kOk; }, 10000));
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return !gbtest::RequestFrames(service->Received()).empty(); }));
    EXPECT_EQ(gbtest::RequestFrames(service->Received())[0].items.at(0).subPlatform_id, L"34020000001180000099");
}

// A stop the service never gets is the release's answer: the decoder keeps
// playing the camera, and the manager's record of the release says so.
// Operations other than the release are none of this matrix's.
TEST_F(DecoderFixture, AReleaseWhoseStopIsNotSentFailsWithTheSendsResult)
{
    RUN_IN_NETNS(); // the link's fixed 127.0.0.1:6071
    auto service = ServiceOnTheLinkPort();
    ASSERT_TRUE(service->Listening());
    auto c = Controller(Matrix(L"m1", W(kDecoderId)));
    ASSERT_TRUE(c);
    ASSERT_EQ(SwitchTo(L"m1", {1}, &params_), devctl::kOk);
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return !gbtest::RequestFrames(service->Received()).empty(); }));
    devctl::MatrixSwitchMap back{{1, {1}}};
    const std::size_t frames = gbtest::RequestFrames(service->Received()).size();
    EXPECT_EQ(c->Control(0, &back, 3, reinterpret_cast<std::intptr_t>(&params_)), devctl::MakeResult(4114));
    EXPECT_EQ(c->Control(0, &back, -1, reinterpret_cast<std::intptr_t>(&params_)), devctl::MakeResult(4114));
    EXPECT_EQ(gbtest::RequestFrames(service->Received()).size(), frames) << "nothing is sent for them";

    // The service goes; once the link has seen it go, a release fails.
    service.reset();
    std::list<qsv::DeviceControlItem> items{{L"m1", &back, RT_MATRIX}};
    std::list<OpStatTree> records;
    devctl::Result released = devctl::kOk;
    EXPECT_TRUE(qsvtest::WaitUntil(
        [&] {
            records.clear();
            released = Mgr().ControlDevices(items, 0, nullptr, reinterpret_cast<std::intptr_t>(&params_), &records);
            return released != devctl::kOk;
        },
        10000));
    EXPECT_TRUE(ResultFailed(released));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().action, L"ReleaseDevice");
    EXPECT_EQ(records.front().oid, L"m1");
    EXPECT_EQ(records.front().type, RT_MATRIX);
    EXPECT_EQ(records.front().status, released);
}

// A multi-device window's road that crosses the matrix switches it through
// the manager's matrix entry with the window's source, and gives it back
// with the source as `extra`; the client's COMMAND_SWITCH_MATRIX (no source)
// is answered 4114 on the matrix's record and plays nothing.
TEST_F(DecoderFixture, AWindowRoadsMatrixSwitchPlaysAndItsReleaseStops)
{
    RUN_IN_NETNS(); // the service's command port is the link's fixed 6071
    gbtest::DecoderRig rig(kDecoderId);
    ASSERT_TRUE(rig.ok);
    ASSERT_TRUE(Controller(Matrix(L"m1", W(kDecoderId))));

    qsv::MatrixSwitchPlan plan{{L"m1", {{1, {1, 2}}}}};
    std::list<OpStatTree> records;
    Mgr().SwitchMatrix(plan, records, nullptr);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().status, devctl::MakeResult(4114));

    records.clear();
    Mgr().SwitchMatrix(plan, records, nullptr, &params_);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().status, devctl::kOk);
    EXPECT_EQ(records.front().action, L"SwitchMatrix");
    ASSERT_TRUE(rig.decoder->WaitFor("INVITE", 2, 15s)) << rig.decoder->Count("INVITE");
    ASSERT_TRUE(rig.camera->WaitFor("INVITE", 1, 15s)) << "the camera leg";

    std::list<qsv::DeviceControlItem> back{{L"m1", &plan.begin()->second, RT_MATRIX}};
    records.clear();
    EXPECT_EQ(Mgr().ControlDevices(back, 0, nullptr, reinterpret_cast<std::intptr_t>(&params_), &records),
              devctl::kOk);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().action, L"ReleaseDevice");
    EXPECT_EQ(records.front().status, devctl::kOk);
    EXPECT_TRUE(rig.decoder->WaitFor("BYE", 2, 15s)) << rig.decoder->Count("BYE");
    // Only the window's switch played: the one without a source sent nothing.
    EXPECT_EQ(rig.decoder->Count("INVITE"), 2u);
}

// A play or stop is done only when the service answers it with success: a
// refusal fails the matrix's step with "did not carry out" (0x1006) and the
// service's words, a service that does not answer within the link's bound
// fails it with that reason; the window's result carries both.
TEST_F(DecoderFixture, APlayOrStopTheServiceRefusesOrLeavesUnansweredFailsWithTheReason)
{
    RUN_IN_NETNS(); // the link's fixed 127.0.0.1:6071
    const std::string refusal = "Camera 34020000001320000001 was not played: the decoder is busy.";
    const struct {
        const char *name;
        gbtest::StandInAnswer play, stop;
        devctl::Result switched, released;
        std::wstring reason; // in the failing step's record
    } cases[] = {
        {"both answered with success", {}, {}, devctl::kOk, devctl::kOk, L""},
        {"the play refused", {true, devctl::MakeResult(0x2006), refusal}, {}, kNotCarriedOut, devctl::kOk,
         L"decoder output 1: the GB28181 service answered: " + W(refusal)},
        {"the play unanswered", {false, 0, ""}, {}, kNotCarriedOut, devctl::kOk,
         L"decoder output 1: the GB28181 service did not answer within 2 s"},
        {"the stop refused", {}, {true, devctl::MakeResult(0xFFFFFFFFu), "no such call"}, devctl::kOk,
         kNotCarriedOut, L"decoder output 1: the GB28181 service answered: no such call"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        auto service = ServiceOnTheLinkPort([&](const gbtest::LinkFrame &f) {
            return f.words[2] == 0xB004u ? k.play : k.stop;
        });
        ASSERT_TRUE(service->Listening());
        ASSERT_TRUE(Controller(Matrix(L"m1", W(kDecoderId))));
        qsv::MatrixSwitchPlan plan{{L"m1", {{1, {1}}}}};
        std::list<OpStatTree> records;
        EXPECT_EQ(Mgr().SwitchMatrix(plan, records, nullptr, &params_), k.switched);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records.front().status, k.switched);
        EXPECT_EQ(records.front().reason, k.switched == devctl::kOk ? L"" : k.reason);

        std::list<qsv::DeviceControlItem> back{{L"m1", &plan.begin()->second, RT_MATRIX}};
        records.clear();
        EXPECT_EQ(Mgr().ControlDevices(back, 0, nullptr, reinterpret_cast<std::intptr_t>(&params_), &records),
                  k.released);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records.front().reason, k.released == devctl::kOk ? L"" : k.reason);
        mgr_->Stop();
        mgr_.reset();
    }
}

// The real service's refusal of a play it cannot place (the camera's
// platform is none it knows) reaches the matrix's step with its words; the
// same switch of a camera it serves is done.
TEST_F(DecoderFixture, APlayTheRealServiceCannotPlaceFailsWithItsReason)
{
    RUN_IN_NETNS(); // the service's command port is the link's fixed 6071
    gbtest::DecoderRig rig(kDecoderId);
    ASSERT_TRUE(rig.ok);
    ASSERT_TRUE(Controller(Matrix(L"m1", W(kDecoderId))));
    auto unknown = Signal();
    unknown->oid = L"GB28181.RT_SIGNAL.34020000002000000099.34020000001320000009";
    unknown->extra[L"deviceID"] = L"34020000001320000009";
    unknown->extra[L"platformID"] = L"34020000002000000099";
    {
        std::lock_guard lk(g_recordLock);
        g_records[unknown->oid] = unknown;
    }
    const devctl::SwitchParams unknownParams{RT_SIGNAL, unknown->oid};
    qsv::MatrixSwitchPlan plan{{L"m1", {{1, {1}}}}};
    std::list<OpStatTree> records;
    EXPECT_EQ(Mgr().SwitchMatrix(plan, records, nullptr, &unknownParams), kNotCarriedOut);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().status, kNotCarriedOut);
    EXPECT_NE(records.front().reason.find(L"Camera 34020000001320000009 was not played: its sub-platform "
                                          L"34020000002000000099"),
              std::wstring::npos)
        << shared::UTF16ToUTF8(records.front().reason);
    EXPECT_EQ(rig.decoder->Count("INVITE"), 0u);

    records.clear();
    EXPECT_EQ(Mgr().SwitchMatrix(plan, records, nullptr, &params_), devctl::kOk);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records.front().reason.empty());
    EXPECT_TRUE(rig.decoder->WaitFor("INVITE", 1, 15s));
}

TEST_F(DecoderFixture, ASwitchBecomesDecoderPlaysAtTheRealService)
{
    RUN_IN_NETNS(); // the service's command port is the link's fixed 6071
    gbtest::DecoderRig rig(kDecoderId);
    ASSERT_TRUE(rig.ok);

    auto c = Controller(Matrix(L"m1", W(kDecoderId)));
    ASSERT_TRUE(c);
    std::list<qsv::DeviceSwitchItem> items{{L"m1", {{1, {1, 2, 3}}}}};
    std::uint32_t delay = 0;
    Mgr().SwitchDevices(items, &params_, &delay, nullptr, 0);
    // Each output is a two-leg play: the camera's platform streams to the decoder's channel.
    ASSERT_TRUE(rig.decoder->WaitFor("INVITE", 3, 15s)) << rig.decoder->Count("INVITE");
    ASSERT_TRUE(rig.camera->WaitFor("INVITE", 1, 15s)) << "the camera leg";
    std::set<std::string> channels;
    for (const auto &invite : rig.decoder->Requests("INVITE"))
        channels.insert(invite.toUser);
    EXPECT_EQ(channels.size(), 3u);
    // Giving the switch back stops them.
    std::list<qsv::DeviceControlItem> back{{L"m1", &items.front().data}};
    EXPECT_EQ(Mgr().ControlDevices(back, 0, nullptr, reinterpret_cast<std::intptr_t>(&params_), nullptr),
              devctl::kOk);
    EXPECT_TRUE(rig.decoder->WaitFor("BYE", 1, 15s)) << rig.decoder->Count("BYE");
    EXPECT_TRUE(rig.camera->WaitFor("BYE", 1, 15s)) << rig.camera->Count("BYE");
}

} // namespace
