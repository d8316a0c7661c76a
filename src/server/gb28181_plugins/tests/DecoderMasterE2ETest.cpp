// The GB28181 decoder-matrix plug-in in the real master: a runtime copy with
// the plug-in in DevCtrlPlugins/, the real GB28181 service on the link's
// fixed command port 6071 with a simulated camera platform and a simulated
// decoder (all inside a network namespace of the test's own, which the
// master's process inherits). Multi-device windows whose roads the master's
// path finder leads from the GB28181 camera through the decoder matrix
// become decoder plays; closing a window stops its play. The client library's
// matrix switch (0x1012), which carries no source, plays nothing.
#include "DecoderRig.h"
#include "GB28181Client.h"
#include "LinkFrames.h"
#include "master_client.h"
#include "service_process.h"
#include "test_support.h"

#include <QCL_PlexaProtocolHelper/DeviceRecords.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/Transport.h>
#include <QSV_ResourceRecords/Redundancy.h>
#include <QSV_ResourceRecords/ResourceXml.h>
#include <devtest/devices.h>
#include <devtest/simulators.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <future>
#include <thread>
#include <optional>
#include <set>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qsvtest::Master;
using qsvtest::Reply;

constexpr const char *kDecoderId = "34020000001180000001";
constexpr const char *kMatrixId = "RT_MATRIX.gbdec";
std::string MDeviceId(int n) { return "RT_MDEVICE.md" + std::to_string(n); }
constexpr int kIpVideo = 3; // the signal output kind "IPVIDEO"

std::string SignalId() { return "GB28181.RT_SIGNAL." + std::string(gbtest::kSub1) + "." + "34020000001320000001"; }

std::string Extra(std::initializer_list<std::pair<std::string, std::string>> items)
{
    std::string out = "<extra>";
    for (const auto &[k, v] : items)
        out += "<item><first>" + k + "</first><second>" + v + "</second></item>";
    return out + "</extra>";
}

std::string Add(const std::string &type, const std::string &item)
{
    return "<request version=\"1\"><record><item type=\"" + type + "\" detail=\"true\" groupid=\"\"><list>" + item +
           "</list></item></record></request>";
}

// The camera, the decoder matrix (its input 1 fed by the camera, outputs 1
// and 2) and two multi-devices, md1 and md2, whose input 1 is fed by the
// matrix's output 1 and 2.
void StoreTopology(qsvtest::MasterClient &admin)
{
    const std::string kind = "<support><item>" + std::to_string(kIpVideo) + "</item></support>";
    auto multiDevice = [&](int output) {
        return "<item type=\"RT_MDEVICE\" oid=\"" + MDeviceId(output) + "\" name=\"md" + std::to_string(output) +
               "\"><model>MATRIX</model><inport><item logicno=\"1\">" + kind +
               "<headwater><item type=\"RT_MATRIX\" oid=\"" + kMatrixId + "\"><channel>" + std::to_string(output) +
               "</channel></item></headwater></item></inport></item>";
    };
    const struct {
        const char *type;
        std::string item;
    } records[] = {
        {"RT_SIGNAL", "<item type=\"RT_SIGNAL\" oid=\"" + SignalId() +
                          "\" name=\"gb camera\"><output>IPVIDEO</output><model>GB28181</model>" +
                          Extra({{"deviceID", "34020000001320000001"},
                                 {"platformID", gbtest::kSub1},
                                 {"SubID", gbtest::kSub1}}) +
                          "</item>"},
        {"RT_MATRIX", std::string("<item type=\"RT_MATRIX\" oid=\"") + kMatrixId +
                          "\" name=\"gb decoder\"><model>GB28181DecodeMatrix(ipvideo)*</model>" +
                          Extra({{"SipID", kDecoderId}}) + "<inport><item logicno=\"1\">" + kind +
                          "<headwater><item type=\"RT_SIGNAL\" oid=\"" + SignalId() +
                          "\"/></headwater></item></inport><outport><item logicno=\"1\">" + kind +
                          "</item><item logicno=\"2\">" + kind + "</item></outport></item>"},
        {"RT_MDEVICE", multiDevice(1)},
        {"RT_MDEVICE", multiDevice(2)},
    };
    for (const auto &r : records) {
        Reply added = admin.Request(0x2006, Add(r.type, r.item));
        ASSERT_TRUE(added.status) << r.type;
        ASSERT_EQ(*added.status, Master(0)) << r.type << ": " << added.xml;
    }
}

// Windows (no wall) of one request, each showing the camera on its
// multi-devices (one hop each): the master searches each road, which
// crosses the matrix from input 1 to the output of each device.
std::string OpenWindowsBody(const std::vector<std::vector<int>> &windows)
{
    WALL_WND_CREATE_LIST list(1);
    list.front().oid = L"";
    list.front().windows = std::make_shared<std::list<WndCreateParmInner>>(windows.size());
    auto w = list.front().windows->begin();
    for (const auto &devices : windows) {
        w->type = 5;
        for (int n : devices) {
            WND_SPATH_NODE hop;
            hop.src.oid = gbtest::W(SignalId());
            hop.src.type = 3; // RT_SIGNAL
            hop.dest.oid = gbtest::W(MDeviceId(n));
            hop.dest.type = 0x1002; // RT_MDEVICE
            hop.dest.channel = 1;
            w->spathroad.push_back(hop);
        }
        ++w;
    }
    pugi::xml_document doc;
    auto root = doc.append_child("request");
    root.append_attribute("version") = 1;
    xml_write_wall_wnd_create_list(root.append_child("record"), list);
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}
// One window on multi-devices `devices`.
std::string OpenBody(std::initializer_list<int> devices) { return OpenWindowsBody({std::vector<int>(devices)}); }
std::string OpenBody(int n) { return OpenBody({n}); }

// A replace of window `handle` by one showing the camera on multi-device `n`.
std::string ReplaceBody(std::uint32_t handle, int n)
{
    std::list<WND_SPATH_NODE> road(1);
    road.front().src.oid = gbtest::W(SignalId());
    road.front().src.type = 3; // RT_SIGNAL
    road.front().dest.oid = gbtest::W(MDeviceId(n));
    road.front().dest.type = 0x1002; // RT_MDEVICE
    road.front().dest.channel = 1;
    pugi::xml_document doc;
    auto root = doc.append_child("request");
    root.append_attribute("version") = 1;
    auto item = root.append_child("record").append_child("item");
    item.append_attribute("oid") = "";
    auto window = item.append_child("window").append_child("item");
    window.append_attribute("handle") = handle;
    window.append_attribute("type") = 5;
    xml_write_spathroad(rr::Out(window.append_child("spathroad")), road);
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

// The master's runtime copy with the decoder-matrix plug-in, started beside
// the rig's service, the administrator logged in and the topology stored.
void StartMaster(gbtest::DecoderRig &rig, qsvtest::MasterRun &master, qsvtest::MasterClient &admin)
{
    master.mgrItems = gbtest::SecretItemOf(rig.dir.wpath());
    master.prepared = [&] {
        const fs::path dir = master.dir.path() / "DevCtrlPlugins";
        fs::create_directories(dir);
        const fs::path plugin = dir / "QSV_GB28181DecoderMatrix.so";
        fs::copy_file(fs::path(PLEXA_RUNTIME_DIR) / "DevCtrlPlugins" / "QSV_GB28181DecoderMatrix.so", plugin,
                      fs::copy_options::overwrite_existing);
        fs::permissions(plugin, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    };
    // The matrix's IP-video rule takes sources of the models its
    // SERVERCONFIG.xml item lists: the GB28181 cameras.
    ASSERT_TRUE(master.Start("<item oid=\"GB28181DecodeMatrix(ipvideo)*\"><device><item value=\"GB28181\"/>"
                             "</device></item>"))
        << master.service.Output();
    ASSERT_TRUE(admin.Connect(master.port));
    ASSERT_EQ(*admin.Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status, Master(0));
    StoreTopology(admin);
}

// Every test: inside a network namespace of its own (the link's fixed
// 127.0.0.1:6071), the rig's service with the camera's platform registered
// and the decoder, the master beside it with the administrator logged in
// and the topology stored. The test's own run only starts the namespace run,
// which does the work (IN_NAMESPACE).
class DecoderMasterE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!devtest::IsNamespaceChild()) {
            outer = true;
            if (!devtest::NamespacesAvailable())
                GTEST_SKIP() << "network namespaces are not available here";
            devtest::RunSelfInNamespace();
            return;
        }
        devtest::BringLoopbackUp();
        rig.emplace(kDecoderId);
        ASSERT_TRUE(rig->ok);
        StartMaster(*rig, master, admin);
    }

    bool outer = false;
    std::optional<gbtest::DecoderRig> rig;
    qsvtest::MasterRun master;
    qsvtest::MasterClient admin;
};

#define IN_NAMESPACE()                                                                                                 \
    do {                                                                                                               \
        if (outer)                                                                                                     \
            return;                                                                                                    \
    } while (0)

TEST_F(DecoderMasterE2ETest, WindowsThroughTheDecoderMatrixPlayOnTheDecoderAndTheirClosesStop)
{
    IN_NAMESPACE();

    // The client library's matrix switch names no source: the matrix's
    // controller refuses it (4114) and nothing is played; the answer says so.
    ASSERT_EQ(DllInit() & 0xFFFFFFFFu, 0u);
    ASSERT_EQ(ConnectToTVK("127.0.0.1", master.port, 5000) & 0xFFFFFFFFu, 0u);
    MASTER_SYSTEM_INFO info;
    ASSERT_EQ(QSV_Login(L"admin", L"482957", L"gb-decoder-e2e", info) & 0xFFFFFFFFu, 0u);
    std::list<MATRIX_SWITCH_PARAM> switches(1);
    switches.front().oid = gbtest::W(kMatrixId);
    switches.front().inport = 1;
    switches.front().outport = {1, 2};
    std::wstring end;
    EXPECT_EQ(SwitchMatrix(&switches, &end, 5000), Master(0x1012)) << "the controller's refusal";
    DisConnect();
    DllUninit();

    // A window on each multi-device: their roads cross the matrix from
    // input 1 to outputs 1 and 2, each a play on its own decoder channel,
    // the camera's platform streaming to it.
    std::vector<std::string> handles;
    for (int md : {1, 2}) {
        Reply opened = admin.Request(0x3001, OpenBody(md), 30000);
        ASSERT_TRUE(opened.status) << opened.xml;
        ASSERT_EQ(*opened.status, Master(0)) << opened.xml << "\n" << master.service.Output();
        pugi::xml_document answer;
        ASSERT_TRUE(answer.load_string(opened.xml.c_str()));
        handles.push_back(answer.select_node("//window/item/@handle").attribute().value());
        ASSERT_FALSE(handles.back().empty()) << opened.xml;
        ASSERT_TRUE(rig->decoder->WaitFor("INVITE", static_cast<std::size_t>(md), 15s)) << opened.xml;
        ASSERT_TRUE(rig->camera->WaitFor("INVITE", static_cast<std::size_t>(md), 15s)) << "the camera leg";
    }
    // The decoder was called for the two windows only: the switch without a
    // source played nothing (counted again once everything stopped).
    const auto invites = rig->decoder->Requests("INVITE");
    ASSERT_EQ(invites.size(), 2u);
    EXPECT_EQ(invites[0].toUser, "1") << "the decoder channel of matrix output 1";
    EXPECT_EQ(invites[1].toUser, "2") << "the decoder channel of matrix output 2";

    // Closing a window stops its play only; closing the other stops that one.
    auto close = [&](const std::string &handle) {
        Reply closed = admin.Request(0x3003, "<request version=\"1\"><record><item oid=\"\"><window><item>" +
                                                 handle + "</item></window></item></record></request>");
        ASSERT_TRUE(closed.status) << closed.xml;
        EXPECT_EQ(*closed.status, Master(0)) << closed.xml;
    };
    close(handles[0]);
    ASSERT_TRUE(rig->decoder->WaitFor("BYE", 1, 15s)) << rig->decoder->Count("BYE");
    EXPECT_TRUE(rig->camera->WaitFor("BYE", 1, 15s)) << rig->camera->Count("BYE");
    EXPECT_EQ(rig->decoder->Requests("BYE").front().callId, invites[0].callId);
    close(handles[1]);
    ASSERT_TRUE(rig->decoder->WaitFor("BYE", 2, 15s)) << rig->decoder->Count("BYE");
    EXPECT_TRUE(rig->camera->WaitFor("BYE", 2, 15s)) << rig->camera->Count("BYE");
    EXPECT_EQ(rig->decoder->Requests("BYE").back().callId, invites[1].callId);
    EXPECT_EQ(rig->decoder->Count("INVITE"), 2u);
}

// A camera window replaced by one of the same camera on another decoder
// channel: the master switches the new road first and releases the old one
// after, so the old channel's stop comes after the new channel's play. The
// stop ends the old channel's play only: the decoder keeps one live call,
// the new channel's, until that window closes.
TEST_F(DecoderMasterE2ETest, AWindowReplacedOntoAnotherDecoderChannelKeepsPlaying)
{
    IN_NAMESPACE();
    // The calls the decoder holds: invited, answered and not ended.
    auto live = [&] {
        std::set<std::string> calls;
        for (const auto &invite : rig->decoder->Requests("INVITE"))
            calls.insert(invite.callId);
        for (const char *end : {"BYE", "CANCEL"})
            for (const auto &r : rig->decoder->Requests(end))
                calls.erase(r.callId);
        return calls;
    };

    Reply opened = admin.Request(0x3001, OpenBody(1), 30000);
    ASSERT_TRUE(opened.status) << opened.xml;
    ASSERT_EQ(*opened.status, Master(0)) << opened.xml << "\n" << master.service.Output();
    pugi::xml_document answer;
    ASSERT_TRUE(answer.load_string(opened.xml.c_str()));
    const std::uint32_t handle = answer.select_node("//window/item/@handle").attribute().as_uint();
    ASSERT_TRUE(rig->decoder->WaitFor("INVITE", 1, 15s));
    ASSERT_TRUE(rig->camera->WaitFor("ACK", 1, 15s)) << "the camera leg";

    Reply replaced = admin.Request(0x3010, ReplaceBody(handle, 2), 30000);
    ASSERT_TRUE(replaced.status) << replaced.xml;
    ASSERT_EQ(*replaced.status, Master(0)) << replaced.xml << "\n" << master.service.Output();
    ASSERT_TRUE(rig->decoder->WaitFor("INVITE", 2, 15s)) << "the new channel is played";
    ASSERT_TRUE(rig->camera->WaitFor("ACK", 2, 15s)) << "the camera streams to the new channel";
    const auto invites = rig->decoder->Requests("INVITE");
    ASSERT_EQ(invites.size(), 2u);
    EXPECT_EQ(invites[0].toUser, "1");
    EXPECT_EQ(invites[1].toUser, "2");
    // The old road's release reaches the service after the new play.
    ASSERT_TRUE(rig->decoder->WaitFor("BYE", 1, 15s)) << "the old channel's play ends";
    EXPECT_EQ(rig->decoder->Requests("BYE").front().callId, invites[0].callId);
    // Whatever came of the release has come once the service holds one play:
    // it ended the old channel's call and left the new one.
    ASSERT_TRUE(rig->decoder->WaitUntil(
        [&] {
            auto server = rig->service.FindBySubPlatform(gbtest::W(kDecoderId));
            return server && server->PlayCount() == 1;
        },
        15s))
        << "the service no longer plays the camera on the new channel";
    EXPECT_EQ(live(), std::set<std::string>{invites[1].callId}) << "one live call: the new channel's";
    EXPECT_EQ(rig->decoder->Count("BYE"), 1u);
    EXPECT_EQ(rig->camera->Count("BYE"), 1u) << "the camera's stream to the old channel ends, the new one stays";

    Reply closed = admin.Request(0x3003, "<request version=\"1\"><record><item oid=\"\"><window><item>" +
                                             std::to_string(handle) + "</item></window></item></record></request>");
    ASSERT_TRUE(closed.status) << closed.xml;
    EXPECT_EQ(*closed.status, Master(0)) << closed.xml;
    ASSERT_TRUE(rig->decoder->WaitFor("BYE", 2, 15s));
    EXPECT_TRUE(live().empty());
}

} // namespace

namespace {

// The detail the client's error window and the user log show for an
// answer: 0x5006 of the answer's end stamp.
std::string LoggedDetail(qsvtest::MasterClient &admin, const std::string &answer)
{
    const std::optional<std::string> end = qsvtest::ElementText(answer, "end");
    if (!end)
        return "(the answer has no end stamp)";
    return admin.Request(0x5006, "<request version=\"1\"><record>" + *end + "</record></request>").xml;
}

// A window the master refused for a device's failure ("the device did not
// carry out the command", 0x1006, under the matrix's step): its detail.
std::string RefusedWindowDetail(qsvtest::MasterClient &admin, const Reply &refused)
{
    if (!refused.status) {
        ADD_FAILURE() << "no answer: " << refused.xml;
        return {};
    }
    EXPECT_NE(*refused.status, Master(0)) << refused.xml;
    EXPECT_NE(refused.xml.find("status=\"" + std::to_string(Master(0x1006)) + "\""), std::string::npos)
        << refused.xml;
    std::string detail = LoggedDetail(admin, refused.xml);
    EXPECT_NE(detail.find("SwitchMatrix"), std::string::npos) << detail;
    return detail;
}

// The service goes; a stand-in that proves the secret and answers the
// link's requests as `decide` says takes its port. A link that was up finds
// it (its liveness test, then a reconnect whose proof it sends: ProvedTo);
// one that never connected connects at its first request.
std::unique_ptr<devtest::TcpDevice> StandInForTheService(gbtest::DecoderRig &rig,
                                                         std::function<gbtest::StandInAnswer(const gbtest::LinkFrame &)> decide)
{
    rig.service.Uninit();
    auto standIn = std::make_unique<devtest::TcpDevice>(
        6071, gbtest::AnswerLikeTheService(std::move(decide), serviceauth::ReadServiceSecret(rig.dir.wpath())));
    EXPECT_TRUE(standIn->Listening());
    return standIn;
}

bool ProvedTo(devtest::TcpDevice &standIn)
{
    return qsvtest::WaitUntil(
        [&] {
            for (const auto &f : gbtest::ParseLinkFrames(standIn.Received()))
                if (serviceauth::ReadCredential(gbtest::AsciiOf(f.body)).kind == serviceauth::CredentialKind::Proof)
                    return true;
            return false;
        },
        20000);
}

// A camera window whose decoder play the GB28181 service refuses (the
// camera's platform is gone from it) is not opened: the master's answer
// fails the window with "the device did not carry out the command"
// (0x1006), and the window's detail, which the client's error window and
// the user log read from the master (0x5006 of the answer's end stamp),
// holds the service's words under the matrix's step. The same window opens
// once the service can place the play.
TEST_F(DecoderMasterE2ETest, ACameraWindowTheServiceRefusesFailsWithTheServicesReason)
{
    IN_NAMESPACE();
    rig->service.RemovePlatform(gbtest::W("p-" + std::string(gbtest::kSub1)));

    const std::string reason = "Camera 34020000001320000001 was not played: its sub-platform " +
                               std::string(gbtest::kSub1) + " or the decoder " + kDecoderId + " is not known";
    const std::string detail = RefusedWindowDetail(admin, admin.Request(0x3001, OpenBody(1), 30000));
    EXPECT_NE(detail.find("<reason>decoder output 1: the GB28181 service answered: " + reason), std::string::npos)
        << detail;
    EXPECT_EQ(rig->decoder->Count("INVITE"), 0u);

    // Served again, the same window opens and plays.
    rig->service.AddPlatforms({gbtest::DecoderRig::RecordOf(*rig->camera)});
    ASSERT_EQ(rig->camera->Register(), 200);
    Reply opened = admin.Request(0x3001, OpenBody(1), 30000);
    ASSERT_TRUE(opened.status) << opened.xml;
    EXPECT_EQ(*opened.status, Master(0)) << opened.xml;
    EXPECT_EQ(LoggedDetail(admin, opened.xml).find("<reason>"), std::string::npos);
    EXPECT_TRUE(rig->decoder->WaitFor("INVITE", 1, 15s));
}

// A service that takes the play and never answers it: the window fails
// with the link's bound as its reason, in the answer and in the detail.
TEST_F(DecoderMasterE2ETest, ACameraWindowTheServiceLeavesUnansweredFailsWithTheTimeOut)
{
    IN_NAMESPACE();
    // The real service leaves its port to a stand-in that proves the
    // secret and answers nothing but keep-alives.
    rig->service.Uninit();
    devtest::TcpDevice silent(6071, gbtest::AnswerLikeTheService([](const gbtest::LinkFrame &) {
        gbtest::StandInAnswer none;
        none.answers = false;
        return none;
    }, serviceauth::ReadServiceSecret(rig->dir.wpath())));
    ASSERT_TRUE(silent.Listening());

    const std::string detail = RefusedWindowDetail(admin, admin.Request(0x3001, OpenBody(1), 60000));
    const std::string reason = "<reason>decoder output 1: the GB28181 service did not answer within 2 s</reason>";
    bool played = false;
    for (const auto &f : gbtest::ParseLinkFrames(silent.Received()))
        played = played || f.words[2] == 0xB004u;
    EXPECT_TRUE(played) << "the play reached the stand-in";
    EXPECT_NE(detail.find(reason), std::string::npos) << detail;
}

// What listens on the service's port accepts the link's connect and reads
// its challenge but never proves the services' secret: the decoder link
// waits for that proof only within the switch's one bound, taken before
// anything is sent, so a window over both outputs fails within the
// client's own wait for a window (3 s, CreateMultiWndSTL's in the wall
// view) with the master's reason for each output, never the client's
// time-out; and no play leaves.
TEST_F(DecoderMasterE2ETest, ACameraWindowWhoseServiceNeverProvesFailsWithinTheClientsWaitWithTheMastersReason)
{
    IN_NAMESPACE();
    rig->service.Uninit();
    devtest::TcpDevice unproven(6071, [](const devtest::Bytes &) { return devtest::Bytes(); });
    ASSERT_TRUE(unproven.Listening());

    constexpr int kClientWaitMs = 3000; // the wall view's wait for a window's answer
    const Reply refused = admin.Request(0x3001, OpenBody({1, 2}), kClientWaitMs);
    ASSERT_TRUE(refused.status) << "the master did not answer within the client's " << kClientWaitMs << " ms";
    EXPECT_NE(*refused.status, Master(0)) << refused.xml;
    // The window's status is the send's result (the request never left);
    // the detail says why, under the matrix's step.
    const std::string detail = LoggedDetail(admin, refused.xml);
    EXPECT_NE(detail.find("SwitchMatrix"), std::string::npos) << detail;
    for (int output : {1, 2}) {
        SCOPED_TRACE(output);
        EXPECT_NE(detail.find("decoder output " + std::to_string(output) +
                              ": the request could not be sent to the GB28181 service at 127.0.0.1:6071"),
                  std::string::npos)
            << detail;
    }
    EXPECT_NE(detail.find("the service is not reached"), std::string::npos) << detail;
    EXPECT_GE(unproven.Accepted(), 1) << "the link connected";
    for (const auto &f : gbtest::ParseLinkFrames(unproven.Received()))
        EXPECT_EQ(serviceauth::ReadCredential(gbtest::AsciiOf(f.body)).kind, serviceauth::CredentialKind::Challenge)
            << "more than the challenge reached a far end that never proved the secret: 0x" << std::hex << f.words[2];
}

// A camera window replaced onto the other decoder output while the service
// takes requests and answers none: the master releases the old output and
// switches the new one in one request (one batch), and both wait on the
// service within the matrix's one bound for the batch (2 s), not one bound
// each, so the replace fails within the client's own wait (3 s, as the
// wall view's) with the master's reasons, never the client's time-out; and
// so does the window's close.
TEST_F(DecoderMasterE2ETest, AWindowReplacedOrClosedWhileTheServiceAnswersNothingFailsWithinTheClientsWait)
{
    IN_NAMESPACE();
    Reply opened = admin.Request(0x3001, OpenBody(1), 30000);
    ASSERT_TRUE(opened.status) << opened.xml;
    ASSERT_EQ(*opened.status, Master(0)) << opened.xml << "\n" << master.service.Output();
    pugi::xml_document answer;
    ASSERT_TRUE(answer.load_string(opened.xml.c_str()));
    const std::uint32_t handle = answer.select_node("//window/item/@handle").attribute().as_uint();
    ASSERT_TRUE(rig->decoder->WaitFor("INVITE", 1, 15s));

    // A stand-in that answers nothing but keep-alives takes the service's
    // port.
    const auto silent = StandInForTheService(*rig, [](const gbtest::LinkFrame &) {
        gbtest::StandInAnswer none;
        none.answers = false;
        return none;
    });
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(ProvedTo(*silent)) << "the link proved itself to the stand-in";
    auto frames = [&] { return gbtest::ParseLinkFrames(silent->Received()); };

    constexpr int kClientWaitMs = 3000; // the wall view's wait for a window's answer
    const Reply replaced = admin.Request(0x3010, ReplaceBody(handle, 2), kClientWaitMs);
    ASSERT_TRUE(replaced.status) << "the master did not answer within the client's " << kClientWaitMs << " ms";
    EXPECT_NE(*replaced.status, Master(0)) << replaced.xml;
    const std::string detail = LoggedDetail(admin, replaced.xml);
    // The release waited on the silent stand-in for the whole bound, so the
    // switch, which would have nobody to wait for its answer, sent nothing.
    EXPECT_NE(detail.find("<reason>decoder output 1: the GB28181 service did not answer within 2 s</reason>"),
              std::string::npos)
        << detail;
    EXPECT_NE(detail.find("<reason>decoder output 2: not sent: the 2 s the request may wait on this matrix had "
                          "passed before it"),
              std::string::npos)
        << detail;
    std::set<std::uint32_t> commands;
    for (const auto &f : frames())
        commands.insert(f.words[2]);
    EXPECT_TRUE(commands.count(0xB005u)) << "the old output's stop reached the stand-in";
    EXPECT_FALSE(commands.count(0xB004u)) << "a play nothing could wait for was sent";

    // The window stays on the old output; its close waits on the silent
    // stand-in within its own bound, inside the client's wait (as the wall
    // view's close, 3 s).
    auto stops = [&] {
        const auto all = frames();
        return std::count_if(all.begin(), all.end(), [](const gbtest::LinkFrame &f) { return f.words[2] == 0xB005u; });
    };
    const auto stopsBefore = stops();
    const Reply closed = admin.Request(0x3003,
                                       "<request version=\"1\"><record><item oid=\"\"><window><item>" +
                                           std::to_string(handle) + "</item></window></item></record></request>",
                                       kClientWaitMs);
    ASSERT_TRUE(closed.status) << "the master did not answer the close within the client's " << kClientWaitMs << " ms";
    const std::string closeDetail = LoggedDetail(admin, closed.xml);
    EXPECT_NE(closeDetail.find("<reason>decoder output 1: the GB28181 service did not answer within 2 s</reason>"),
              std::string::npos)
        << closeDetail;
    EXPECT_GT(stops(), stopsBefore) << "the close sent the old output's stop again";
}

} // namespace

namespace {

// The peers of a decoder play failing it: the decoder or the camera's lower
// platform refusing the INVITE (a failure answer), staying silent, or gone.
// The service answers the play once both peers have, or with the reason
// (its bound: 1.5 s), so the window fails with the device's words under the
// matrix's step, in the answer's detail that the client's error window and
// the user log read (0x5006 of the answer's end stamp); the play is ended,
// no call stays live at the decoder and the service plays nothing.
TEST_F(DecoderMasterE2ETest, ACameraWindowWhosePlayADeviceRefusesOrLeavesUnansweredFailsWithItsReason)
{
    IN_NAMESPACE();
    struct Case {
        const char *what;
        std::function<void(gbtest::DecoderRig &)> fail;
        std::string reason; // after "Camera ... was not played: "
        bool decoderTook;   // the decoder answered its leg: the service ends it
    };
    const Case cases[] = {
        {"the decoder refuses", [](gbtest::DecoderRig &r) { r.decoder->SetInviteMode(gbsim::InviteMode::Fail, 486); },
         "the decoder refused the play on its channel 1 (SIP status 486).", false},
        {"the lower platform refuses",
         [](gbtest::DecoderRig &r) { r.camera->SetInviteMode(gbsim::InviteMode::Fail, 488); },
         "its lower platform refused the play (SIP status 488).", true},
        {"the decoder is silent", [](gbtest::DecoderRig &r) { r.decoder->SetInviteMode(gbsim::InviteMode::Silent); },
         "the decoder did not answer the play on its channel 1 within 1.5 s.", false},
        {"the lower platform is silent",
         [](gbtest::DecoderRig &r) { r.camera->SetInviteMode(gbsim::InviteMode::Silent); },
         "its lower platform did not answer the play within 1.5 s.", true},
        // Last: the simulator does not come back.
        {"the lower platform is gone", [](gbtest::DecoderRig &r) { r.camera->Stop(); },
         "its lower platform did not answer the play within 1.5 s.", true},
    };
    auto playing = [&] {
        auto server = rig->service.FindBySubPlatform(gbtest::W(kDecoderId));
        return server ? server->PlayCount() : 0u;
    };
    std::size_t invites = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rig->decoder->SetInviteMode(gbsim::InviteMode::Answer200);
        rig->camera->SetInviteMode(gbsim::InviteMode::Answer200);
        c.fail(*rig);
        const std::string detail = RefusedWindowDetail(admin, admin.Request(0x3001, OpenBody(1), 30000));
        EXPECT_NE(detail.find("<reason>decoder output 1: the GB28181 service answered: Camera 34020000001320000001 "
                              "was not played: " + c.reason + "</reason>"),
                  std::string::npos)
            << detail;
        // The play reached the decoder, and nothing of it stays.
        ASSERT_TRUE(rig->decoder->WaitFor("INVITE", ++invites, 15s));
        EXPECT_EQ(playing(), 0u) << "the service ended the play";
        if (c.decoderTook) {
            const std::string call = rig->decoder->Requests("INVITE").back().callId;
            EXPECT_TRUE(rig->decoder->WaitUntil(
                [&] {
                    for (const auto &r : rig->decoder->Requests("BYE"))
                        if (r.callId == call)
                            return true;
                    return false;
                },
                15s))
                << "the decoder's leg is ended";
        }
    }
}

} // namespace

namespace {

// A camera window over both decoder outputs: the matrix sends both plays at
// once and awaits them within its one bound (2 s), and the service answers
// each once its own peers have (1.5 s at most), whichever play came first.
// With the decoder silent the window fails with the decoder's words for
// each output, never the link's time-out.
TEST_F(DecoderMasterE2ETest, ACameraWindowOverTwoDecoderOutputsWithTheDecoderSilentGivesTheDecodersReasonForEach)
{
    IN_NAMESPACE();
    rig->decoder->SetInviteMode(gbsim::InviteMode::Silent);
    const std::string detail = RefusedWindowDetail(admin, admin.Request(0x3001, OpenBody({1, 2}), 30000));
    for (int output : {1, 2}) {
        SCOPED_TRACE(output);
        const std::string reason = "decoder output " + std::to_string(output) +
                                   ": the GB28181 service answered: Camera 34020000001320000001 was not played: the "
                                   "decoder did not answer the play on its channel " +
                                   std::to_string(output) + " within 1.5 s.";
        EXPECT_NE(detail.find(reason), std::string::npos) << detail;
    }
    EXPECT_EQ(detail.find("did not answer within 2 s"), std::string::npos) << detail;
    ASSERT_TRUE(rig->decoder->WaitFor("INVITE", 2, 15s));
}

// The same window with every hop answering, the camera's lower platform
// 1.2 s after each INVITE: both outputs play, within the matrix's one bound.
TEST_F(DecoderMasterE2ETest, ACameraWindowOverTwoDecoderOutputsOpensWhenTheLowerPlatformTakesOverASecond)
{
    IN_NAMESPACE();
    rig->camera->SetInviteDelay(1200ms);
    const std::size_t cameraInvites = rig->camera->Count("INVITE");
    Reply opened = admin.Request(0x3001, OpenBody({1, 2}), 30000);
    ASSERT_TRUE(opened.status) << opened.xml;
    EXPECT_EQ(*opened.status, Master(0)) << opened.xml << "\n" << LoggedDetail(admin, opened.xml);
    EXPECT_EQ(rig->camera->Count("INVITE"), cameraInvites + 2) << "the camera leg of each output";
    auto server = rig->service.FindBySubPlatform(gbtest::W(kDecoderId));
    EXPECT_EQ(server ? server->PlayCount() : 0u, 2u) << "both outputs play";
}

// While a decoder is silent, the service answers another connection's
// command at once: the play waiting for the decoder holds no command of
// anyone else. The other connection is a decoder link of its own (the
// real link library), connected and proven before the play.
TEST_F(DecoderMasterE2ETest, AnotherConnectionsCommandIsAnsweredWhileADecoderIsSilent)
{
    IN_NAMESPACE();
    CVIoRuntime runtime;
    ASSERT_TRUE(VSucceeded(runtime.Start(2)));
    auto other = gblink::CGB28181Client::Create(gblink::CGB28181Client::Policy::Decoder, &runtime, nullptr);
    other->SetHost("127.0.0.1", gblink::kDefaultPort);
    other->SetSubPlatformId(gbtest::W(kDecoderId));
    other->Connect();
    ASSERT_TRUE(qsvtest::WaitUntil([&] { return other->State() == 0; }, 15000)) << "the other link is up";

    rig->decoder->SetInviteMode(gbsim::InviteMode::Silent);
    auto window = std::async(std::launch::async, [&] { return admin.Request(0x3001, OpenBody(1), 30000); });
    ASSERT_TRUE(rig->decoder->WaitFor("INVITE", 1, 15s));
    auto server = rig->service.FindBySubPlatform(gbtest::W(kDecoderId));
    ASSERT_NE(server, nullptr);

    const auto deadline = other->AnswerDeadline();
    const auto sent = other->StopOnDecoder(L"34020000001320000002", gbtest::W(gbtest::kSub1), 2, deadline);
    const gblink::ServiceAnswer answer = other->AwaitAnswer(sent, deadline);
    EXPECT_TRUE(answer.Succeeded()) << shared::UTF16ToUTF8(answer.reason);
    EXPECT_EQ(server->PlayCount(), 1u) << "the stop was answered only once the silent decoder's play had ended";

    const std::string detail = RefusedWindowDetail(admin, window.get());
    EXPECT_NE(detail.find("the decoder did not answer the play on its channel 1 within 1.5 s."), std::string::npos)
        << detail;
    other->Close();
    runtime.Stop();
}

// Two camera windows of one request, each on its own decoder output, with
// the decoder silent: the matrix sends every play of the master's batch
// before it awaits any (at the batch's end), so the service answers each
// window's play with the decoder's words within its own 1.5 s, and each
// window's step carries its own output's words, never the link's time-out
// or "not sent", within the client's wait.
TEST_F(DecoderMasterE2ETest, TwoCameraWindowsOfOneRequestWithTheDecoderSilentGetTheDecodersReasonEach)
{
    IN_NAMESPACE();
    rig->decoder->SetInviteMode(gbsim::InviteMode::Silent);
    constexpr int kClientWaitMs = 3000; // the wall view's wait for a window's answer
    const Reply refused = admin.Request(0x3001, OpenWindowsBody({{1}, {2}}), kClientWaitMs);
    ASSERT_TRUE(refused.status) << "the master did not answer within the client's " << kClientWaitMs << " ms";
    const std::string detail = RefusedWindowDetail(admin, refused);
    for (int output : {1, 2}) {
        SCOPED_TRACE(output);
        const std::string reason = "<reason>decoder output " + std::to_string(output) +
                                   ": the GB28181 service answered: Camera 34020000001320000001 was not played: the "
                                   "decoder did not answer the play on its channel " +
                                   std::to_string(output) + " within 1.5 s.</reason>";
        EXPECT_NE(detail.find(reason), std::string::npos) << detail;
    }
    EXPECT_EQ(detail.find("did not answer within 2 s"), std::string::npos) << detail;
    EXPECT_EQ(detail.find("not sent"), std::string::npos) << detail;
    ASSERT_TRUE(rig->decoder->WaitFor("INVITE", 2, 15s));
}

// A camera window over both decoder outputs whose service confirms the
// first play and then answers nothing (the second play, the stops): the
// window fails at the matrix's bound (2 s), and the undo of its road, a
// batch of the master's own right after, has only what is left of that
// bound: the confirmed output's stop is sent and its answer only logged, so
// the master answers within the client's wait (3 s) with the reasons.
TEST_F(DecoderMasterE2ETest, AnOpenWhoseServiceGoesSilentAfterConfirmingOneOutputAnswersWithinTheClientsWait)
{
    IN_NAMESPACE();
    auto plays = std::make_shared<std::atomic<int>>(0);
    const auto standIn = StandInForTheService(*rig, [plays](const gbtest::LinkFrame &f) {
        gbtest::StandInAnswer a;
        a.answers = f.words[2] == 0xB004u && plays->fetch_add(1) == 0; // the first play only
        return a;
    });
    ASSERT_FALSE(HasFailure());
    auto frames = [&] { return gbtest::ParseLinkFrames(standIn->Received()); };
    // The link has not connected yet: the open's switch connects it to the
    // stand-in, within the same bound.

    constexpr int kClientWaitMs = 3000; // the wall view's wait for a window's answer
    const Reply refused = admin.Request(0x3001, OpenBody({1, 2}), kClientWaitMs);
    ASSERT_TRUE(refused.status) << "the master did not answer within the client's " << kClientWaitMs << " ms";
    const std::string detail = RefusedWindowDetail(admin, refused);
    EXPECT_NE(detail.find("<reason>decoder output 2: the GB28181 service did not answer within 2 s</reason>"),
              std::string::npos)
        << detail;
    EXPECT_NE(detail.find("<reason>decoder output 1: sent, its answer not awaited: the 2 s the request may wait on "
                          "this matrix had passed"),
              std::string::npos)
        << detail;
    EXPECT_EQ(plays->load(), 2) << "both plays reached the stand-in";
    // Both outputs' stops went out: the confirmed one's and the unanswered
    // one's (which may have been placed).
    ASSERT_TRUE(qsvtest::WaitUntil(
        [&] {
            const auto all = frames();
            return std::count_if(all.begin(), all.end(), [](const gbtest::LinkFrame &f) { return f.words[2] == 0xB005u; }) ==
                   2;
        },
        5000))
        << "the stops of both outputs reached the stand-in";
}

} // namespace
