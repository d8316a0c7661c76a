// The GB28181 platform service as its own process beside the real master, in
// one temporary runtime folder, with the simulated lower platform in this
// process: a catalogue that becomes the master's groups and signals, the
// commands of the command port at the lower platform, and the master link
// through the master's absence and restart. Everything runs on 127.0.0.1 on
// ports picked free and written into the settings.
#include "GbTestSupport.h"
#include "master_client.h"
#include "secret_proof.h"
#include "service_process.h"
#include "test_support.h"
#include "wire_client.h"

#include <GB28181CmdProtocol/GB28181CmdProtocol.h>

#include <QCL_CommonHelper/StringUtil.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/Transport.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ServiceAuth.h>
#include <QSV_NetworkHelper/Resolve.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string_view>

#include <pugixml.hpp>
#include <sqlite3.h>

namespace {

namespace fs = std::filesystem;
using namespace gbtest;
using qsvtest::Packet;
using qsvtest::WaitUntil;
using qsvtest::WireClient;

const char *kExe = "QSV_GB28181PlatformSrv";
const std::string kDirectory = "34020000002160000001"; // type code 216
const std::string kArea = "3402000000";                // a civil code
const std::string kCam1 = "34020000001320000001";      // 132
const std::string kCam2 = "34020000001310000002";      // 131
const std::string kCam3 = "34020000001320000003";
const std::string kCam4 = "34020000001320000004";
constexpr const char *kSuccess = "<status>281479271677952</status>";

std::wstring SignalId(const std::string &device) { return L"GB28181.RT_SIGNAL." + W(kSub1) + L"." + W(device); }
std::wstring GroupId(const std::string &device) { return L"GB28181.RT_GROUP." + W(kSub1) + L"." + W(device); }

std::string BodyText(const Packet &p) { return U16BytesText(p.body); }

class GbMasterE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        cmdPort_ = qsvtest::FreePort();
        sipPort_ = FreeUdpPort();
        master_.mgrItems = "<item oid=\"GB28181_SRV_INIT_STATUS\" value=\"x\"/>"
                           "<item oid=\"GB28181_SRV_PORT\" value=\"" + std::to_string(cmdPort_) + "\"/>"
                           "<item oid=\"GB28181_SIP_PORT\" value=\"" + std::to_string(sipPort_) + "\"/>"
                           "<item oid=\"MASTER_SRV_USERNAME\" value=\"admin\"/>"
                           "<item oid=\"MASTER_SRV_PASSWORD\" value=\"" + std::string(qsvtest::kAdminPassword) + "\"/>";
        // Operators of the rights tests: one with no right, one with device
        // administration.
        master_.seedSql = qsvtest::SeedUserSql("guest", "pw-guest", true) + "\n" +
                          qsvtest::SeedUserSql("keeper", "pw-keeper", true, {"admin-devices"}) + "\n" +
                          // An operator whose signals are limited to the first camera.
                          qsvtest::SeedUserSql("watcher", "pw-watcher", true) +
                          "\nUPDATE RT_USER SET SIGNALOPTION = 1 WHERE OID = 'RT_USER.watcher';\n"
                          "INSERT INTO USER_OPERABLE_RES (USERID, RESOURCEID, RESOURCETYPE) VALUES "
                          "('RT_USER.watcher', '" + shared::UTF16ToUTF8(SignalId(kCam1)) + "', 'RT_SIGNAL');\n";
        ASSERT_TRUE(master_.Start()) << master_.service.Output();
        qsvtest::ServiceProcess::CopyExecutable(master_.dir, kExe);
        // The logger's properties: the service's lines reach its console output.
        fs::copy_file(fs::path(PLEXA_RUNTIME_DIR) / "GB28181Logger.log4cplus.properties",
                      master_.dir.path() / "GB28181Logger.log4cplus.properties", fs::copy_options::overwrite_existing);
        gbsim::SimConfig config;
        config.id = kSub1;
        config.password = kPassword;
        config.serverPort = sipPort_;
        config.serverId = kGbId;
        config.itemsPerMessage = 2; // the catalogue below comes in two MESSAGEs
        sim_ = std::make_unique<gbsim::LowerPlatformSim>(config);
        sim_->SetCatalog({
            {W(kDirectory), L"Directory", W(kSub1), L""},
            {W(kArea), L"Area", W(kSub1), L""},
            {W(kCam1), L"Cam one", W(kDirectory), L""},
            {W(kCam2), L"Cam two", W(kSub1), W(kArea)},
        });
        ASSERT_TRUE(sim_->Start());
    }
    void TearDown() override
    {
        if (HasFailure()) {
            std::printf("master output:\n%s\n", master_.service.Output().c_str());
            if (gb_)
                std::printf("service output:\n%s\n", gb_->Output().c_str());
        }
        if (gb_) {
            gb_->Type("q");
            gb_->WaitExit(20000);
        }
        ClientLogout();
        if (sim_)
            sim_->Stop();
    }

    void StartGb()
    {
        gb_ = std::make_unique<qsvtest::ServiceProcess>(master_.dir, "gb", kExe);
        ASSERT_TRUE(gb_->StartWith({"-console"}));
        ASSERT_TRUE(WaitUntil([&] { return InitStatus() == "1"; }, 30000)) << gb_->Output();
    }
    std::string InitStatus() const
    {
        return qsvtest::ConfigValue(master_.dir.path() / "ServiceMgrConfig.xml", "GB28181_SRV_INIT_STATUS");
    }
    // The simulator's platform record as a plug-in sends it; it asks for the
    // catalogue (no bQueryCatalog).
    std::shared_ptr<V3RD_RESOURCE_SERVER> Record() const
    {
        auto record = std::make_shared<V3RD_RESOURCE_SERVER>();
        record->oid = L"RT_3RDRESOURCESERVER.gb1";
        record->model = L"GB28181";
        record->extra[L"SubID"] = W(kSub1);
        record->extra[L"SubIP"] = L"127.0.0.1";
        record->extra[L"SubPort"] = std::to_wstring(sim_->LocalPort());
        record->extra[L"InviteType"] = L"UDP";
        record->extra[L"GBID"] = W(kGbId);
        record->extra[L"GBIP"] = L"127.0.0.1";
        record->extra[L"GBPort"] = std::to_wstring(sipPort_);
        record->extra[L"Password"] = W(kPassword);
        return record;
    }
    static std::u16string CredentialBody(serviceauth::CredentialKind kind, const std::string &text)
    {
        const std::string b = serviceauth::CredentialBody({kind, text});
        return std::u16string(b.begin(), b.end());
    }
    // Presents a credential as the first request; true when it was answered
    // with success.
    bool Present(WireClient &c, const std::u16string &body)
    {
        auto reply = Ask(c, 99, serviceauth::kPresentCredentialCode, body);
        return reply && BodyText(*reply).find(kSuccess) != std::string::npos;
    }
    // Connects to the service and proves the services' secret of the
    // runtime folder, as the system's own clients do.
    bool ConnectAsService(WireClient &c)
    {
        // The service logs in to the master before its command port takes
        // connections: a connect refused meanwhile is tried again.
        if (!WaitUntil([&] { return c.Connect(cmdPort_); }, 15000)) {
            ADD_FAILURE() << "the service's command port takes no connection";
            return false;
        }
        std::string why;
        if (!qsvtest::ProveServicesSecret(c, serviceauth::ReadServiceSecret(master_.dir.wpath()), 15000, nullptr,
                                          &why)) {
            ADD_FAILURE() << "the services' secret was not proven: " << why;
            return false;
        }
        return true;
    }
    std::optional<Packet> Ask(WireClient &c, std::uint32_t id, std::uint32_t code, const std::u16string &body)
    {
        if (!c.SendRaw(WireClient::Encode(id, code, body)))
            return std::nullopt;
        return c.Read(15000);
    }
    bool CatalogQueried() const
    {
        for (const auto &m : sim_->Requests("MESSAGE"))
            if (m.body.find("<CmdType>Catalog</CmdType>") != std::string::npos)
                return true;
        return false;
    }
    // A keep-alive wakes the service's worker, which publishes what has come:
    // sent until `done` holds.
    bool KeepAliveUntil(const std::function<bool()> &done, int timeoutMs)
    {
        return WaitUntil([&] {
            sim_->SendKeepalive();
            return done();
        }, timeoutMs);
    }

    // This test's own client of the master (the reader of what is stored).
    void ClientLogin()
    {
        ClientLogout();
        ASSERT_EQ(DllInit() & 0xFFFFFFFFu, 0u);
        clientUp_ = true;
        ASSERT_TRUE(WaitUntil([&] { return !(ConnectToTVK("127.0.0.1", master_.port, 5000) & 0xFFFFFFFFu); }, 30000));
        MASTER_SYSTEM_INFO info;
        ASSERT_EQ(QSV_Login(L"admin", L"482957", L"gb-e2e", info) & 0xFFFFFFFFu, 0u);
    }
    void ClientLogout()
    {
        if (!clientUp_)
            return;
        DisConnect();
        DllUninit();
        clientUp_ = false;
    }
    TVK_RESOURCE_PTR Find(TVK_RES_TYPE type, const std::wstring &id)
    {
        TVK_RESOURCE_PTR out;
        std::wstring end;
        if (GetResourceDetailByIDSTL(&type, id, out, 5000, end) & 0xFFFFFFFFu)
            return nullptr;
        return out;
    }
    std::vector<std::wstring> ParentsOf(TVK_RES_TYPE type, const std::wstring &id)
    {
        QUERY_PARENT_GROUP parents;
        std::wstring end;
        std::vector<std::wstring> out;
        if (QueryResourceParentGroup(&type, id, parents, 5000, end) & 0xFFFFFFFFu)
            return out;
        for (const auto &g : parents.groups)
            if (g)
                out.push_back(g->oid);
        return out;
    }
    // The identifiers a signal group holds.
    std::vector<std::wstring> Members(std::wstring group)
    {
        TVK_RESOURCE_LIST members;
        std::wstring end;
        const TVK_RES_TYPE type = RT_SIGNAL;
        std::vector<std::wstring> out;
        if (EnumResourceByGroupSTL(&type, group, members, false, 5000, end) & 0xFFFFFFFFu)
            return out;
        for (const auto &m : members)
            if (m)
                out.push_back(m->oid);
        return out;
    }
    static std::wstring Extra(const SIGNAL_RESOURCE &r, const wchar_t *key)
    {
        auto it = r.extra.find(key);
        return it == r.extra.end() ? L"<missing>" : it->second;
    }

    qsvtest::MasterRun master_;
    int cmdPort_ = 0;
    int sipPort_ = 0;
    std::unique_ptr<gbsim::LowerPlatformSim> sim_;
    std::unique_ptr<qsvtest::ServiceProcess> gb_;
    bool clientUp_ = false;
};

// The master records the client identity text each session logged in with.
TEST_F(GbMasterE2E, TheServiceLogsInWithItsNameAndFileVersion)
{
    StartGb();
    ASSERT_TRUE(gb_->WaitForOutput("Login success!", 30000)) << gb_->Output();
    qsvtest::MasterClient watcher;
    ASSERT_TRUE(watcher.Connect(master_.port));
    ASSERT_EQ(watcher.Login(qsvtest::kAdminName, qsvtest::kAdminPassword, "watcher").status,
              std::optional<std::uint64_t>(qsvtest::Master(0)));
    const qsvtest::Reply users = watcher.Request(0x1004);
    ASSERT_EQ(users.status, std::optional<std::uint64_t>(qsvtest::Master(0))) << users.xml;
    EXPECT_EQ(qsvtest::CountOf(users.xml, "<User-Agent>QSV_GB28181PlatformSrv, Version " PLEXA_TEST_PROJECT_VERSION
                                          "</User-Agent>"),
              1u)
        << users.xml;
}

TEST_F(GbMasterE2E, CatalogueBecomesTheMastersSignalsAndCommandsReachTheLowerPlatform)
{
    // A second client of the master, on its message port.
    qsvtest::MessageClient watcher;
    ASSERT_TRUE(watcher.Connect(master_.port + 1));
    ASSERT_EQ(*watcher.Login(qsvtest::kAdminName, qsvtest::kAdminPassword).status, qsvtest::Master(0));
    watcher.ReadUntil(0, 300);

    StartGb();
    ASSERT_TRUE(gb_->WaitForOutput("Login success!", 30000)) << gb_->Output();
    WireClient c;
    ASSERT_TRUE(ConnectAsService(c));
    auto add = Ask(c, 1, gbproto::CMD_UPDATE_GB28181PLATFORM, gbproto::WritePlatformRequest({Record()}));
    ASSERT_TRUE(add);
    EXPECT_NE(BodyText(*add).find(kSuccess), std::string::npos) << BodyText(*add);

    // Registration with digest, then the catalogue query and its two answers.
    ASSERT_EQ(sim_->Register(), 200);
    ASSERT_TRUE(sim_->WaitUntil([&] { return CatalogQueried(); }, std::chrono::seconds(15)));
    ClientLogin();
    // The ticket of this test's own login admits a connection: the service
    // checks it with the master. A ticket nobody issued does not.
    std::wstring ticket;
    ASSERT_TRUE(QSV_GetSessionTicket(ticket));
    {
        WireClient byTicket;
        ASSERT_TRUE(byTicket.Connect(cmdPort_));
        ASSERT_TRUE(Present(byTicket, CredentialBody(serviceauth::CredentialKind::Ticket, shared::UTF16ToUTF8(ticket))));
        // A catalogue of a sub-platform no platform serves: served, nothing sent.
        auto groups = Ask(byTicket, 2, gbproto::CMD_ENUM_RESOURCE_BY_GROUP,
                          gbproto::WriteGroupRequest({L"34020000002000000099.34020000001320000001"}));
        ASSERT_TRUE(groups);
        EXPECT_NE(BodyText(*groups).find(kSuccess), std::string::npos);
        WireClient forged;
        ASSERT_TRUE(forged.Connect(cmdPort_));
        ASSERT_TRUE(forged.SendRaw(WireClient::Encode(
            1, serviceauth::kPresentCredentialCode, CredentialBody(serviceauth::CredentialKind::Ticket, std::string(32, 'f')))));
        EXPECT_FALSE(forged.Read(20000));
        EXPECT_TRUE(forged.WaitClosed(20000)) << "a ticket the master does not know is refused";
    }
    ASSERT_TRUE(KeepAliveUntil([&] { return Find(RT_SIGNAL, SignalId(kCam2)) && Find(RT_SIGNAL, SignalId(kCam1)); },
                               60000));

    // Groups: the directory and the civil code under the signal root.
    const std::vector<std::wstring> underRoot = Members(L"RT_SIGNAL.ROOT.ID");
    for (const std::string &g : {kDirectory, kArea}) {
        EXPECT_TRUE(Find(RT_GROUP, GroupId(g))) << g;
        EXPECT_NE(std::find(underRoot.begin(), underRoot.end(), GroupId(g)), underRoot.end()) << g;
    }
    EXPECT_EQ(Members(GroupId(kDirectory)), std::vector<std::wstring>{SignalId(kCam1)});
    EXPECT_EQ(Members(GroupId(kArea)), std::vector<std::wstring>{SignalId(kCam2)});
    EXPECT_EQ(ParentsOf(RT_SIGNAL, SignalId(kCam1)), std::vector<std::wstring>{GroupId(kDirectory)});
    EXPECT_EQ(ParentsOf(RT_SIGNAL, SignalId(kCam2)), std::vector<std::wstring>{GroupId(kArea)});
    auto one = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(Find(RT_SIGNAL, SignalId(kCam1)));
    auto two = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(Find(RT_SIGNAL, SignalId(kCam2)));
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->name, L"Cam one");
    EXPECT_EQ(one->output, 3);
    EXPECT_EQ(one->model, L"GB28181");
    EXPECT_EQ(Extra(*one, L"signal_type"), L"40026");
    // The channel counter moves at every conversion, and how many catalogue
    // answers come before the master is read depends on how the lower
    // platform's own registration (at the first query) and the explicit one
    // fall: each camera has a channel of its own, the same in both keys (the
    // counter's first values are looked at where one conversion is driven).
    const std::wstring channelOne = Extra(*one, L"channel"), channelTwo = Extra(*two, L"channel");
    for (const std::wstring &channel : {channelOne, channelTwo}) {
        EXPECT_FALSE(channel.empty());
        EXPECT_EQ(channel.find_first_not_of(L"0123456789"), std::wstring::npos) << channel;
    }
    EXPECT_NE(channelOne, channelTwo);
    EXPECT_EQ(Extra(*one, L"xSignalID"), channelOne);
    EXPECT_EQ(Extra(*two, L"xSignalID"), channelTwo);
    EXPECT_EQ(Extra(*one, L"platformID"), W(kSub1));
    EXPECT_EQ(Extra(*one, L"deviceID"), W(kCam1));
    EXPECT_EQ(one->extra.count(L"Password"), 0u);

    // The watcher was told.
    bool told = false;
    for (const auto &m : watcher.ReadUntil(0, 2000))
        told = told || m.xml.find(shared::UTF16ToUTF8(SignalId(kCam1))) != std::string::npos;
    EXPECT_TRUE(told) << "no resource message named the new signal";

    // 0xB004: the INVITE as written by hand, acknowledged.
    const std::u16string play = gbproto::WritePlayRequest({{W(kCam1), L"127.0.0.1", 30000, W(kSub1)}});
    auto played = Ask(c, 2, gbproto::CMD_GB28181PLATFORM_PLAY, play);
    ASSERT_TRUE(played);
    EXPECT_NE(BodyText(*played).find(kSuccess), std::string::npos);
    ASSERT_TRUE(sim_->WaitFor("ACK", 1, std::chrono::seconds(10)));
    const gbsim::Received invite = sim_->Requests("INVITE").at(0);
    EXPECT_EQ(invite.body, GoldenOffer("127.0.0.1", 30000, "RTP/AVP", "100000001"));
    const auto lengthAt = invite.raw.find("Content-Length:");
    ASSERT_NE(lengthAt, std::string::npos);
    EXPECT_EQ(std::strtoul(invite.raw.c_str() + lengthAt + 15, nullptr, 10), invite.body.size());
    EXPECT_EQ(invite.requestUri, "sip:" + kCam1 + "@127.0.0.1:" + std::to_string(sim_->LocalPort()));
    EXPECT_EQ(invite.to, "<sip:" + kCam1 + "@127.0.0.1:" + std::to_string(sim_->LocalPort()) + ">");
    EXPECT_EQ(invite.from.rfind(std::string("<sip:") + kGbId + "@127.0.0.1:" + std::to_string(sipPort_) + ">;tag=", 0),
              0u)
        << invite.from;
    EXPECT_EQ(invite.subject, kCam1 + ":00000000000000000000," + kGbId + ":00000000000000000000");
    EXPECT_EQ(invite.contentType, "application/sdp");

    // 0xB005: BYE of that call.
    ASSERT_TRUE(Ask(c, 3, gbproto::CMD_GB28181PLATFORM_UNPLAY, play));
    ASSERT_TRUE(sim_->WaitFor("BYE", 1, std::chrono::seconds(10)));
    EXPECT_EQ(sim_->Requests("BYE").at(0).callId, invite.callId);

    // 0xB006 PTZ_UP at speed 32.
    auto ptz = Ask(c, 4, gbproto::CMD_GB28181PLATFORM_PTZ,
                   gbproto::WritePtzRequest({{W(kSub1), W(kCam1), 1, 32, false, L""}}));
    ASSERT_TRUE(ptz);
    EXPECT_NE(BodyText(*ptz).find(kSuccess), std::string::npos) << BodyText(*ptz);
    EXPECT_TRUE(sim_->WaitUntil(
        [&] {
            for (const auto &m : sim_->Requests("MESSAGE"))
                if (m.body.find("<PTZCmd>A50F0108002000DD</PTZCmd>") != std::string::npos)
                    return true;
            return false;
        },
        std::chrono::seconds(10)));

    // 0xB002: the platform goes, and with it its SIP server and port.
    auto del = Ask(c, 5, gbproto::CMD_DEL_GB28181PLATFORM, gbproto::WriteIdentifierRequest({L"RT_3RDRESOURCESERVER.gb1"}));
    ASSERT_TRUE(del);
    EXPECT_NE(BodyText(*del).find(kSuccess), std::string::npos);
    EXPECT_TRUE(WaitUntil([&] { return HeldUdpPort(sipPort_).Ok(); }, 10000)) << "the SIP port is free again";
}

// A catalogue of several MESSAGEs of 500 cameras, every camera named alike
// (as lower platforms that name a camera by its model do): the master keeps
// one name per group, so each camera but the first is named with its
// DeviceID, and the master lists every one of them.
TEST_F(GbMasterE2E, ACatalogueOfSeveralMessagesIsListedWholeByTheMaster)
{
    StartGb();
    ASSERT_TRUE(gb_->WaitForOutput("Login success!", 30000)) << gb_->Output();
    WireClient c;
    ASSERT_TRUE(ConnectAsService(c));
    auto record = Record();
    record->extra[L"bQueryCatalog"] = L"false";
    auto add = Ask(c, 1, gbproto::CMD_UPDATE_GB28181PLATFORM, gbproto::WritePlatformRequest({record}));
    ASSERT_TRUE(add);
    ASSERT_EQ(sim_->Register(), 200);
    constexpr int kMessages = 4, kPerMessage = 500;
    auto camera = [](int n) {
        char code[32];
        std::snprintf(code, sizeof code, "34020000001321%06d", n);
        return std::string(code);
    };
    for (int m = 0; m < kMessages; ++m) {
        std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Response><CmdType>Catalog</CmdType><SN>9</SN>"
                           "<DeviceID>" + std::string(kSub1) + "</DeviceID><SumNum>" +
                           std::to_string(kMessages * kPerMessage) + "</SumNum><DeviceList Num=\"" +
                           std::to_string(kPerMessage) + "\">";
        for (int i = m * kPerMessage; i < (m + 1) * kPerMessage; ++i)
            body += "<Item><DeviceID>" + camera(i) + "</DeviceID><Name>IPC</Name><Status>ON</Status></Item>";
        ASSERT_EQ(sim_->SendMessage(body + "</DeviceList></Response>\r\n"), 200) << m;
    }
    ClientLogin();
    const std::wstring prefix = SignalId("34020000001321");
    std::vector<std::wstring> listed;
    KeepAliveUntil(
        [&] {
            listed.clear();
            for (const std::wstring &id : Members(L"RT_SIGNAL.ROOT.ID"))
                if (id.rfind(prefix, 0) == 0 && id.size() == prefix.size() + 6)
                    listed.push_back(id);
            return listed.size() >= std::size_t(kMessages * kPerMessage);
        },
        120000);
    EXPECT_EQ(listed.size(), std::size_t(kMessages * kPerMessage)) << gb_->Output();
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    EXPECT_EQ(listed.size(), std::size_t(kMessages * kPerMessage));
    auto first = Find(RT_SIGNAL, SignalId(camera(0)));
    auto second = Find(RT_SIGNAL, SignalId(camera(1)));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->name, L"IPC");
    EXPECT_EQ(second->name, L"IPC (" + W(camera(1)) + L")");
    auto signal = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(second);
    ASSERT_TRUE(signal);
    EXPECT_EQ(Extra(*signal, L"SigName"), L"IPC") << "the name the lower platform gave";
}

// A lower platform of 1,100 cameras with names of 300 characters: a part of
// the service's publication is several times what its records alone would
// make it, past the master's bound of a change's body. It is published
// whole, in parts the master takes, none of them refused. Meanwhile a
// second platform's cameras arrive, one of them with a name the master
// refuses (a character XML does not allow): that part is not sent again as
// it was but in halves, its other cameras are listed, the refused camera is
// logged with its platform, and the first platform's publication goes on.
TEST_F(GbMasterE2E, ACatalogueOfLongNamesIsPublishedWholeBesideAnotherPlatformsCameras)
{
    StartGb();
    ASSERT_TRUE(gb_->WaitForOutput("Login success!", 30000)) << gb_->Output();
    gbsim::SimConfig config;
    config.id = kSub2;
    config.password = kPassword;
    config.serverPort = sipPort_;
    config.serverId = kGbId;
    gbsim::LowerPlatformSim second(config);
    ASSERT_TRUE(second.Start());
    auto first = Record();
    first->extra[L"bQueryCatalog"] = L"false";
    auto other = Record();
    other->oid = L"RT_3RDRESOURCESERVER.gb2";
    other->extra[L"SubID"] = W(kSub2);
    other->extra[L"SubPort"] = std::to_wstring(second.LocalPort());
    other->extra[L"bQueryCatalog"] = L"false";
    WireClient c;
    ASSERT_TRUE(ConnectAsService(c));
    auto add = Ask(c, 1, gbproto::CMD_UPDATE_GB28181PLATFORM, gbproto::WritePlatformRequest({first, other}));
    ASSERT_TRUE(add);
    ASSERT_NE(BodyText(*add).find(kSuccess), std::string::npos) << BodyText(*add);
    ASSERT_EQ(sim_->Register(), 200);
    ASSERT_EQ(second.Register(), 200);

    constexpr int kCameras = 1100, kPerMessage = 100;
    auto camera = [](const char *prefix, int n) {
        char code[32];
        std::snprintf(code, sizeof code, "%s%06d", prefix, n);
        return std::string(code);
    };
    auto item = [](const std::string &id, const std::string &name) {
        return "<Item><DeviceID>" + id + "</DeviceID><Name>" + name + "</Name><Status>ON</Status></Item>";
    };
    auto message = [](const std::string &sub, int sum, const std::string &items, int num) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Response><CmdType>Catalog</CmdType><SN>9</SN>"
               "<DeviceID>" + sub + "</DeviceID><SumNum>" + std::to_string(sum) + "</SumNum><DeviceList Num=\"" +
               std::to_string(num) + "\">" + items + "</DeviceList></Response>\r\n";
    };
    const auto started = std::chrono::steady_clock::now();
    for (int m = 0; m < kCameras / kPerMessage; ++m) {
        std::string items;
        for (int i = m * kPerMessage; i < (m + 1) * kPerMessage; ++i)
            items += item(camera("34020000001321", i), std::string(294, 'n') + camera("", i));
        ASSERT_EQ(sim_->SendMessage(message(kSub1, kCameras, items, kPerMessage)), 200) << m;
        if (m == 2) {
            // The second platform's cameras, the fourth named with a character
            // the master refuses.
            std::string others;
            for (int i = 0; i < 6; ++i)
                others += item(camera("34020000001322", i), i == 3 ? "bad&#1;camera" : "other " + std::to_string(i));
            ASSERT_EQ(second.SendMessage(message(kSub2, 6, others, 6)), 200);
        }
    }
    ClientLogin();
    const std::wstring prefix = SignalId("34020000001321");
    const std::wstring otherPrefix = L"GB28181.RT_SIGNAL." + W(kSub2) + L".34020000001322";
    std::size_t listed = 0, otherListed = 0;
    bool badListed = true;
    const bool whole = KeepAliveUntil(
        [&] {
            listed = otherListed = 0;
            badListed = false;
            for (const std::wstring &id : Members(L"RT_SIGNAL.ROOT.ID")) {
                listed += id.rfind(prefix, 0) == 0 && id.size() == prefix.size() + 6;
                otherListed += id.rfind(otherPrefix, 0) == 0;
                badListed = badListed || id == otherPrefix + L"000003";
            }
            return listed >= std::size_t(kCameras) && otherListed >= 5;
        },
        240000);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    std::printf("[ timing   ] 1,100 cameras of 300-character names listed by the master %lld ms after the first "
                "catalogue MESSAGE\n",
                static_cast<long long>(ms));
    RecordProperty("listed_ms", std::to_string(ms));
    ASSERT_TRUE(whole) << listed << " of " << kCameras << " listed, " << otherListed << " of 5 of the second platform";
    EXPECT_EQ(listed, std::size_t(kCameras));
    EXPECT_EQ(otherListed, 5u);
    EXPECT_FALSE(badListed);
    auto longName = Find(RT_SIGNAL, SignalId(camera("34020000001321", 1099)));
    ASSERT_TRUE(longName);
    EXPECT_EQ(longName->name, W(std::string(294, 'n') + camera("", 1099)));

    const std::string out = gb_->Output();
    // The first platform's parts all passed: none was refused.
    EXPECT_EQ(out.find("of platform " + std::string(kSub1)), std::string::npos) << out;
    EXPECT_EQ(out.find("failed to update resource"), std::string::npos) << "a part was sent again as it was";
    // The second platform's refused part went again in halves, down to the
    // one camera, which is logged with its platform and not sent again.
    ASSERT_TRUE(gb_->WaitForOutput("the master refused the catalogue resource \"" +
                                       shared::UTF16ToUTF8(otherPrefix) + "000003\"",
                                   30000))
        << out;
    const std::string all = gb_->Output();
    const std::size_t halves = qsvtest::CountOf(all, "the master refused a catalogue part of");
    EXPECT_GE(halves, 1u);
    EXPECT_LE(halves, 3u) << "six resources halve to one in at most three refusals";
    EXPECT_EQ(qsvtest::CountOf(all, "of platform " + std::string(kSub2)), halves + 1) << all;
    // Where the platforms are administered (the services manager's GB28181
    // page) the refusal shows beside the second platform, from the state the
    // service writes.
    const std::string state = qsvtest::ReadFile(master_.dir.path() / "GB28181PlatformState.xml");
    EXPECT_NE(state.find("SubID=\"" + std::string(kSub2) + "\" refused=\"1\""), std::string::npos) << state;
    EXPECT_EQ(state.find(kSub1), std::string::npos) << state;
    second.Stop();
}

// The master's own tickets: a user's rights decide whether it may add a
// lower platform, and a connection of a ticket ends with its login.
TEST_F(GbMasterE2E, AnOperatorsTicketAdministersPlatformsOnlyWithTheRightAndOnlyWhileLoggedIn)
{
    StartGb();
    ASSERT_TRUE(gb_->WaitForOutput("Login success!", 30000)) << gb_->Output();
    const std::u16string add = gbproto::WritePlatformRequest({Record()});
    struct Operator {
        const char *name;
        const char *password;
        bool administers;
    } operators[] = {{"guest", "pw-guest", false}, {"keeper", "pw-keeper", true}};
    for (const Operator &o : operators) {
        SCOPED_TRACE(o.name);
        qsvtest::MasterClient session;
        ASSERT_TRUE(session.Connect(master_.port));
        const qsvtest::Reply login = session.Login(o.name, o.password);
        ASSERT_EQ(*login.status, qsvtest::Master(0)) << login.xml;
        const std::optional<std::string> ticket = qsvtest::ElementText(login.xml, "ticket");
        ASSERT_TRUE(ticket && ticket->size() == 32) << login.xml;

        WireClient c;
        ASSERT_TRUE(c.Connect(cmdPort_));
        ASSERT_TRUE(Present(c, CredentialBody(serviceauth::CredentialKind::Ticket, *ticket)));
        auto added = Ask(c, 2, gbproto::CMD_UPDATE_GB28181PLATFORM, add);
        ASSERT_TRUE(added);
        if (!o.administers) {
            EXPECT_NE(BodyText(*added).find("<status>281479271682066</status>"), std::string::npos)
                << BodyText(*added); // 0x1012
            EXPECT_NE(sim_->Register(true, false, std::chrono::milliseconds(2000)), 200)
                << "the platform it tried to add cannot register";
            continue;
        }
        EXPECT_NE(BodyText(*added).find(kSuccess), std::string::npos) << BodyText(*added);
        EXPECT_EQ(sim_->Register(), 200);
        // The operator logs out at the master: the next administrative
        // request is refused and the connection closed unanswered.
        EXPECT_EQ(*session.Request(0x1003, "<request version=\"1\"/>").status, qsvtest::Master(0));
        ASSERT_TRUE(c.SendRaw(WireClient::Encode(3, gbproto::CMD_DEL_GB28181PLATFORM,
                                                 gbproto::WriteIdentifierRequest({Record()->oid}))));
        EXPECT_FALSE(c.Read(15000)) << "nothing is answered";
        EXPECT_TRUE(c.WaitClosed(15000));
        EXPECT_TRUE(gb_->WaitForOutput("after the login its ticket belongs to ended", 15000)) << gb_->Output();
    }
}

// An operator's ticket plays and steers only the cameras its own listing at
// the master shows: the others are refused and the lower platform receives
// nothing of them.
TEST_F(GbMasterE2E, AnOperatorsTicketPlaysAndSteersOnlyTheCamerasItSees)
{
    StartGb();
    ASSERT_TRUE(gb_->WaitForOutput("Login success!", 30000)) << gb_->Output();
    WireClient own;
    ASSERT_TRUE(ConnectAsService(own));
    ASSERT_TRUE(Ask(own, 1, gbproto::CMD_UPDATE_GB28181PLATFORM, gbproto::WritePlatformRequest({Record()})));
    ASSERT_EQ(sim_->Register(), 200);
    ClientLogin();
    ASSERT_TRUE(KeepAliveUntil([&] { return Find(RT_SIGNAL, SignalId(kCam2)) && Find(RT_SIGNAL, SignalId(kCam1)); },
                               60000));

    qsvtest::MasterClient session;
    ASSERT_TRUE(session.Connect(master_.port));
    const qsvtest::Reply login = session.Login("watcher", "pw-watcher");
    ASSERT_EQ(*login.status, qsvtest::Master(0)) << login.xml;
    const std::optional<std::string> ticket = qsvtest::ElementText(login.xml, "ticket");
    ASSERT_TRUE(ticket);
    WireClient c;
    ASSERT_TRUE(c.Connect(cmdPort_));
    ASSERT_TRUE(Present(c, CredentialBody(serviceauth::CredentialKind::Ticket, *ticket)));

    auto play = [&](const std::string &camera) {
        return gbproto::WritePlayRequest({{W(camera), L"127.0.0.1", 30000, W(kSub1)}});
    };
    auto ptz = [&](const std::string &camera) {
        return gbproto::WritePtzRequest({{W(kSub1), W(camera), 1, 32, false, L""}});
    };
    const char *kNotAllowed = "<status>281479271682066</status>"; // 0x1012
    auto refusedPlay = Ask(c, 2, gbproto::CMD_GB28181PLATFORM_PLAY, play(kCam2));
    ASSERT_TRUE(refusedPlay);
    EXPECT_NE(BodyText(*refusedPlay).find(kNotAllowed), std::string::npos) << BodyText(*refusedPlay);
    auto refusedPtz = Ask(c, 3, gbproto::CMD_GB28181PLATFORM_PTZ, ptz(kCam2));
    ASSERT_TRUE(refusedPtz);
    EXPECT_NE(BodyText(*refusedPtz).find(kNotAllowed), std::string::npos) << BodyText(*refusedPtz);

    auto played = Ask(c, 4, gbproto::CMD_GB28181PLATFORM_PLAY, play(kCam1));
    ASSERT_TRUE(played);
    EXPECT_NE(BodyText(*played).find(kSuccess), std::string::npos) << BodyText(*played);
    auto steered = Ask(c, 5, gbproto::CMD_GB28181PLATFORM_PTZ, ptz(kCam1));
    ASSERT_TRUE(steered);
    EXPECT_NE(BodyText(*steered).find(kSuccess), std::string::npos) << BodyText(*steered);
    auto controls = [&] {
        std::vector<std::string> bodies;
        for (const auto &m : sim_->Requests("MESSAGE"))
            if (m.body.find("<CmdType>DeviceControl</CmdType>") != std::string::npos)
                bodies.push_back(m.body);
        return bodies;
    };
    ASSERT_TRUE(sim_->WaitFor("INVITE", 1, std::chrono::seconds(10)));
    ASSERT_TRUE(sim_->WaitUntil([&] { return !controls().empty(); }, std::chrono::seconds(10)));
    // Commands run in their order: what was refused would have come first.
    const auto invites = sim_->Requests("INVITE");
    ASSERT_EQ(invites.size(), 1u);
    EXPECT_EQ(invites[0].toUser, kCam1);
    const auto sent = controls();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find(kCam1), std::string::npos) << sent[0];
}

// Made-up tickets presented on the command port by a peer with no login, one
// connection after another: each connection is closed unanswered and admits
// nothing, the questions the service asks the master about them write no
// user-log row under the service's account (the administrator's here), and
// an operator's real ticket presented after the flood is admitted.
TEST_F(GbMasterE2E, AFloodOfMadeUpTicketsAdmitsNothingAndWritesNoUserLogRowOfTheService)
{
    StartGb();
    ASSERT_TRUE(gb_->WaitForOutput("Login success!", 30000)) << gb_->Output();
    const auto unnamedAdminRows = [&] {
        qsvtest::MasterClient admin;
        if (!admin.Connect(master_.port) || admin.Login("admin", qsvtest::kAdminPassword).status != qsvtest::Master(0))
            return -1;
        const qsvtest::Reply r = admin.Request(
            0x5004, "<request version=\"1\"><record><user>RT_USER.admin</user><beginrecord>0</beginrecord>"
                    "<maxcount>0</maxcount><totalcount>0</totalcount></record></request>");
        if (!r.status || *r.status != qsvtest::Master(0))
            return -1;
        return static_cast<int>(qsvtest::CountOf(r.xml, "COMMAND_UNKNOWN"));
    };
    const int before = unnamedAdminRows();
    ASSERT_GE(before, 0);
    std::mt19937_64 random(167);
    constexpr int kPresentations = 60;
    int answered = 0;
    for (int i = 0; i < kPresentations; ++i) {
        char hex[33];
        std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(random()),
                      static_cast<unsigned long long>(random()));
        WireClient stranger;
        ASSERT_TRUE(stranger.Connect(cmdPort_));
        ASSERT_TRUE(stranger.SendRaw(
            WireClient::Encode(7, serviceauth::kPresentCredentialCode,
                               CredentialBody(serviceauth::CredentialKind::Ticket, hex))));
        if (stranger.Read(2000))
            ++answered;
        // Admitted, it would answer this; refused, it closes.
        static_cast<void>(stranger.SendRaw(WireClient::Encode(8, gbproto::CMD_DEL_GB28181PLATFORM,
                                                              gbproto::WriteIdentifierRequest({Record()->oid}))));
        EXPECT_TRUE(stranger.WaitClosed(20000)) << i;
    }
    EXPECT_EQ(answered, 0) << "of " << kPresentations << " made-up tickets";
    EXPECT_EQ(unnamedAdminRows(), before) << kPresentations << " made-up tickets presented";

    qsvtest::MasterClient session;
    ASSERT_TRUE(session.Connect(master_.port));
    const qsvtest::Reply login = session.Login("keeper", "pw-keeper");
    ASSERT_EQ(*login.status, qsvtest::Master(0)) << login.xml;
    const std::optional<std::string> ticket = qsvtest::ElementText(login.xml, "ticket");
    ASSERT_TRUE(ticket);
    WireClient c;
    ASSERT_TRUE(c.Connect(cmdPort_));
    EXPECT_TRUE(Present(c, CredentialBody(serviceauth::CredentialKind::Ticket, *ticket)));
}

// Two cameras of one name: the master lists the second with its DeviceID.
// The service starts again and the lower platform lists them the other way
// round: the service reads the names the master holds first, so neither
// camera is renamed and the master refuses nothing.
TEST_F(GbMasterE2E, AfterTheServiceRestartsTheMastersNamesHold)
{
    const std::string x = "34020000001321000001", y = "34020000001321000002";
    auto catalogue = [&](const std::string &first, const std::string &second) {
        std::string items;
        for (const std::string &id : {first, second})
            items += "<Item><DeviceID>" + id + "</DeviceID><Name>IPC</Name><Status>ON</Status></Item>";
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Response><CmdType>Catalog</CmdType><SN>9</SN>"
               "<DeviceID>" + std::string(kSub1) + "</DeviceID><SumNum>2</SumNum><DeviceList Num=\"2\">" + items +
               "</DeviceList></Response>\r\n";
    };
    auto record = Record();
    record->extra[L"bQueryCatalog"] = L"false";
    auto publish = [&](const std::string &first, const std::string &second) {
        StartGb();
        ASSERT_TRUE(gb_->WaitForOutput("Login success!", 30000)) << gb_->Output();
        WireClient c;
        ASSERT_TRUE(ConnectAsService(c));
        ASSERT_TRUE(Ask(c, 1, gbproto::CMD_UPDATE_GB28181PLATFORM, gbproto::WritePlatformRequest({record})));
        ASSERT_EQ(sim_->Register(), 200);
        ASSERT_EQ(sim_->SendMessage(catalogue(first, second)), 200);
        ASSERT_TRUE(KeepAliveUntil([&] { return gb_->Output().find("success to update resource") != std::string::npos; },
                                   30000))
            << gb_->Output();
    };
    publish(x, y);
    ClientLogin();
    auto nameOf = [&](const std::string &id) {
        auto found = Find(RT_SIGNAL, SignalId(id));
        return found ? found->name : L"<missing>";
    };
    ASSERT_EQ(nameOf(x), L"IPC");
    ASSERT_EQ(nameOf(y), L"IPC (" + W(y) + L")");
    gb_->Type("q");
    ASSERT_EQ(gb_->WaitExit(20000), 0) << gb_->Output();
    gb_.reset();
    publish(y, x);
    EXPECT_EQ(nameOf(x), L"IPC");
    EXPECT_EQ(nameOf(y), L"IPC (" + W(y) + L")");
    EXPECT_EQ(gb_->Output().find("the master did not say it stored"), std::string::npos) << gb_->Output();
}

// A signal to the whole group of `make run` reaches the master and the
// service at once: the master's end may be reported to the service while it
// stops its link to the master, and the service still ends, with 0, on that
// one SIGTERM. Each round stops both together; the master's loss comes at a
// different moment of the service's stop each time.
TEST_F(GbMasterE2E, SigtermAsTheMasterEndsStopsTheService)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (!master_.service.Running() || master_.service.Ended()) {
            master_.service.WaitExit(20000);
            ASSERT_TRUE(master_.service.StartWith({"-console"}));
            ASSERT_TRUE(master_.service.WaitForOutput("Press q or Q to exit.", 30000)) << master_.service.Output();
        }
        StartGb();
        ASSERT_TRUE(gb_->WaitForOutput("Login success!", 30000)) << gb_->Output();
        ASSERT_TRUE(master_.service.Kill(round == 1 ? SIGKILL : SIGTERM));
        if (round == 2) {
            // The loss reported before the stop.
            ASSERT_TRUE(gb_->WaitForOutput("tvk service stop!", 30000)) << gb_->Output();
        }
        ASSERT_TRUE(gb_->Kill(SIGTERM));
        const int code = gb_->WaitExit(15000);
        ASSERT_EQ(code, 0) << "the service did not end within 15 s of its SIGTERM" << gb_->Output();
        gb_.reset();
        master_.service.WaitExit(20000);
    }
}

TEST_F(GbMasterE2E, MasterLinkThroughTheMastersAbsenceAndRestart)
{
    // The platform comes from the device file, without GBIP and GBPort: it
    // gets the local address and GB28181_SIP_PORT.
    auto record = Record();
    record->extra.erase(L"GBIP");
    record->extra.erase(L"GBPort");
    qsvtest::WriteFile(master_.dir.path() / "GB28181PlatformDevice.xml", gbproto::WritePlatformDeviceFile({record}));
    // The master is down when the service starts.
    ASSERT_TRUE(master_.service.Type("q"));
    ASSERT_EQ(master_.service.WaitExit(20000), 0);
    StartGb();
    EXPECT_TRUE(gb_->WaitForOutput("ERROR GB28181 - ConnectToTVK failed!", 30000));
    EXPECT_TRUE(gb_->WaitForOutput("INFO  GB28181 - tvk service stop!", 30000));
    {
        WireClient c;
        ASSERT_TRUE(ConnectAsService(c));
        ASSERT_TRUE(c.SendRaw(WireClient::Encode(1, 0xB008)));
        auto reply = c.Read(15000);
        ASSERT_TRUE(reply) << "the command port answers with the master down";
        EXPECT_EQ(reply->words[1], 1u);
    }
    // Served on GB28181_SIP_PORT: the simulator aimed there registers.
    ASSERT_EQ(sim_->Register(), 200);
    ASSERT_TRUE(sim_->WaitUntil([&] { return CatalogQueried(); }, std::chrono::seconds(15)));
    // The catalogue query comes from the platform's own identity: the local
    // address as GBIP and GB28181_SIP_PORT as GBPort.
    {
        std::string local = "127.0.0.1";
        vasync::ResolveIPv4("localhost", local);
        const std::string own = std::string("<sip:") + kGbId + "@" + local + ":" + std::to_string(sipPort_) + ">";
        bool seen = false;
        for (const auto &m : sim_->Requests("MESSAGE"))
            if (m.body.find("<CmdType>Catalog</CmdType>") != std::string::npos) {
                EXPECT_EQ(m.from.substr(0, own.size()), own) << m.from;
                EXPECT_NE(m.raw.find("Via: SIP/2.0/UDP " + local + ":" + std::to_string(sipPort_) + ";"),
                          std::string::npos)
                    << m.raw;
                seen = true;
            }
        EXPECT_TRUE(seen);
    }
    // The catalogue's publication finds the master away and waits.
    ASSERT_TRUE(KeepAliveUntil([&] { return qsvtest::CountOf(gb_->Output(), "ConnectToTVK failed!") >= 2; }, 30000));

    // The master comes back: what waited is stored (the login is retried).
    ASSERT_TRUE(master_.service.StartWith({"-console"}));
    ASSERT_TRUE(master_.service.WaitForOutput("Press q or Q to exit.", 30000)) << master_.service.Output();
    ClientLogin();
    ASSERT_TRUE(WaitUntil([&] { return Find(RT_SIGNAL, SignalId(kCam1)) && Find(RT_SIGNAL, SignalId(kCam2)); }, 60000))
        << "the waiting catalogue was not stored";

    // A master restart: the next publication logs in again.
    ClientLogout();
    ASSERT_TRUE(master_.service.Kill(SIGKILL));
    master_.service.WaitExit(20000);
    ASSERT_TRUE(master_.service.StartWith({"-console"}));
    ASSERT_TRUE(master_.service.WaitForOutput("Press q or Q to exit.", 30000)) << master_.service.Output();
    sim_->SetCatalog({{W(kCam3), L"Cam three", W(kSub1), L""}});
    EXPECT_EQ(sim_->SendCatalog("7"), 1);
    ClientLogin();
    EXPECT_TRUE(KeepAliveUntil([&] { return Find(RT_SIGNAL, SignalId(kCam3)) != nullptr; }, 60000))
        << "the publication after the restart was not stored";

    // The login after the restart connected again, which the client library
    // reports as a connection event with status 0: it changes nothing. The
    // next publication goes out on the same login, and no "tvk service
    // stop!" follows the last "Login success!".
    const std::size_t logins = qsvtest::CountOf(gb_->Output(), "Login success!");
    EXPECT_GE(logins, 2u);
    sim_->SetCatalog({{W(kCam4), L"Cam four", W(kSub1), L""}});
    EXPECT_EQ(sim_->SendCatalog("8"), 1);
    EXPECT_TRUE(KeepAliveUntil([&] { return Find(RT_SIGNAL, SignalId(kCam4)) != nullptr; }, 60000))
        << "the publication after the status-0 event was not stored";
    const std::string out = gb_->Output();
    EXPECT_EQ(qsvtest::CountOf(out, "Login success!"), logins) << out;
    const auto lastLogin = out.rfind("Login success!");
    ASSERT_NE(lastLogin, std::string::npos);
    EXPECT_EQ(out.find("tvk service stop!", lastLogin), std::string::npos) << out.substr(lastLogin);
}

// The master's store refuses every change of the catalogue's tables (a
// trigger in the test's own database file, as a read-only or full disk
// refuses a write): the master answers each part of the publication that
// some of it failed, and stores nothing. The service logs no part as stored
// and keeps none of its resources as held by the master: the parts are
// counted as not confirmed in the platform's state, with the master's
// status, and the master lists no camera of the platform.
TEST_F(GbMasterE2E, AStoreThatRefusesEveryChangeGetsNoCataloguePartLoggedOrKeptAsStored)
{
    const fs::path db = master_.dir.path() / "VResource" / "VResource.db";
    sqlite3 *handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.string().c_str(), &handle, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    std::unique_ptr<sqlite3, int (*)(sqlite3 *)> store(handle, sqlite3_close);
    sqlite3_busy_timeout(handle, 20000); // behind a change the master holds open
    std::string refusal;
    for (const char *table : {"RT_SIGNAL", "RT_GROUP", "RT_GROUP_GB28181"})
        for (const char *change : {"INSERT", "UPDATE"})
            refusal += std::string("CREATE TRIGGER e2e_refuse_") + change + "_" + table + " BEFORE " + change +
                       " ON " + table + " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;\n";
    char *error = nullptr;
    ASSERT_EQ(sqlite3_exec(handle, refusal.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");

    StartGb();
    ASSERT_TRUE(gb_->WaitForOutput("Login success!", 30000)) << gb_->Output();
    WireClient c;
    ASSERT_TRUE(ConnectAsService(c));
    auto add = Ask(c, 1, gbproto::CMD_UPDATE_GB28181PLATFORM, gbproto::WritePlatformRequest({Record()}));
    ASSERT_TRUE(add);
    ASSERT_NE(BodyText(*add).find(kSuccess), std::string::npos) << BodyText(*add);
    ASSERT_EQ(sim_->Register(), 200);
    ASSERT_TRUE(sim_->WaitUntil([&] { return CatalogQueried(); }, std::chrono::seconds(15)));
    // Both parts (the two groups, then the two cameras) answered by the
    // master: the service names its status for each.
    // How the items fall into parts depends on how the two MESSAGEs fall
    // into the worker's wakes: the parts' resources are added up.
    const std::string answered = "the master did not say it stored a catalogue part of ";
    const std::string platform = std::string(" resources of platform ") + kSub1 +
                                 " (result 0x1000100000001: some or all of it refused); none of it is taken as stored";
    auto unstored = [&] {
        const std::string out = gb_->Output();
        std::size_t sum = 0;
        for (std::size_t at = out.find(answered); at != std::string::npos; at = out.find(answered, at + 1)) {
            char *end = nullptr;
            const std::size_t n = std::strtoul(out.c_str() + at + answered.size(), &end, 10);
            if (std::string_view(end).substr(0, platform.size()) == platform)
                sum += n;
        }
        return sum;
    };
    ASSERT_TRUE(KeepAliveUntil([&] { return unstored() >= 4; }, 60000)) << gb_->Output();
    const std::string out = gb_->Output();
    EXPECT_EQ(out.find("success to update resource"), std::string::npos) << out;
    EXPECT_EQ(out.find("the master stored"), std::string::npos) << out;
    // What the service keeps: the platform's parts not confirmed, nothing
    // held by the master.
    // (The file is written after the line: the state is waited for.)
    std::string state;
    pugi::xml_node item;
    pugi::xml_document doc;
    EXPECT_TRUE(WaitUntil([&] {
        state = qsvtest::ReadFile(master_.dir.path() / "GB28181PlatformState.xml");
        item = doc.load_string(state.c_str())
                   ? doc.select_node((std::string("/result/GB28181PlatformState/item[@SubID='") + kSub1 + "']").c_str())
                         .node()
                   : pugi::xml_node();
        return item && item.attribute("unconfirmed").as_ullong() >= 4 &&
               std::string(item.attribute("last").value()).find(answered) != std::string::npos;
    }, 15000)) << state;
    EXPECT_EQ(std::string(item.attribute("stored").value()), "0") << state;
    EXPECT_EQ(std::string(item.attribute("refused").value()), "0") << state;
    ClientLogin();
    EXPECT_FALSE(Find(RT_SIGNAL, SignalId(kCam1)));
    EXPECT_FALSE(Find(RT_GROUP, GroupId(kDirectory)));
}

} // namespace
