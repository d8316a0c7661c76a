// The whole road with the real master on loopback: the master in a temporary
// runtime folder with a matrix (on the matrix simulator), an "ORV 600T"
// processor whose input 1 is fed by S1 (its port 5) and input 7 by the
// matrix's port 2, signal S2 on matrix input 3; the preview service from the
// same folder logging in to it; the echo-card simulator sending quarter
// inputs 0, 1, 6, 3; and the wall-view test client asking for echoes.
#include "echo_card_sim.h"
#include "master_client.h"
#include "preview_process.h"
#include "matrix_sim.h"
#include "service_process.h"
#include "test_support.h"
#include "wall_view_client.h"
#include "wire_client.h"

#include "DemoDevices.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/ResourceApi.h>
#include <QCL_PlexaProtocolHelper/Transport.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/ConfigItems.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <cstring>
#include <cwchar>
#include <random>
#include <filesystem>
#include <sstream>
#include <thread>

namespace {

using pvtest::EchoFrame;
using pvtest::WallViewClient;
using qsvtest::WaitUntil;

const wchar_t *kS1 = L"RT_SIGNAL.e2e-s1";
const wchar_t *kS2 = L"RT_SIGNAL.e2e-s2";
const wchar_t *kMatrix = L"RT_MATRIX.e2e-m";
const wchar_t *kProcessor = L"RT_PROCESSOR.e2e-p";

std::shared_ptr<SIGNAL_RESOURCE> SignalRecord(const std::wstring &oid, const std::wstring &name)
{
    auto s = std::make_shared<SIGNAL_RESOURCE>();
    s->type = RT_SIGNAL;
    s->oid = oid;
    s->name = name;
    s->model = L"HDMI";
    s->output = 7;
    return s;
}

SPATH_INPUT_DYNAMIC Input(std::uint32_t number, const std::wstring &feed, int type, int port)
{
    SPATH_INPUT_DYNAMIC in;
    in.logicno = number;
    in.support = {7};
    if (!feed.empty())
        in.headwater.push_back(SPATH_HEADWATER{feed, type, port});
    return in;
}

class PreviewE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        card.SetQuarters({0, 1, 6, 3});
        previewPort = qsvtest::FreePort();
        master.mgrItems = "<item oid=\"PREVIEW_PROC_MODEL\" value=\"orv.600t\"/>"
                          "<item oid=\"PREVIEW_SRV_INIT_STATUS\" value=\"x\"/>"
                          "<item oid=\"PREVIEW_SRV_PORT\" value=\"" + std::to_string(previewPort) + "\"/>"
                          "<item oid=\"PREVIEW_CARD_IP\" value=\"127.0.0.1\"/>"
                          "<item oid=\"PREVIEW_CARD_PORT\" value=\"" + std::to_string(card.Port()) + "\"/>"
                          "<item oid=\"MASTER_SRV_USERNAME\" value=\"admin\"/>"
                          "<item oid=\"MASTER_SRV_PASSWORD\" value=\"" + std::string(qsvtest::kAdminPassword) + "\"/>";
        // For the credential test: an account without "device-secrets", and
        // the services' own account holding it; an operator who may see S1
        // only.
        master.seedSql = qsvtest::SeedUserSql("viewer", "pw-viewer", true) + "\n" +
                         qsvtest::SeedUserSql("streamer", "pw-streamer", true, {"device-secrets"}) + "\n" +
                         qsvtest::SeedUserSql("limited", "pw-limited", true) +
                         "\nUPDATE RT_USER SET SIGNALOPTION = 1 WHERE OID = 'RT_USER.limited';\n"
                         "INSERT INTO USER_OPERABLE_RES (USERID, RESOURCEID, RESOURCETYPE) VALUES "
                         "('RT_USER.limited', 'RT_SIGNAL.e2e-s1', 'RT_SIGNAL');\n" +
                         // An operator whose wall right names no wall.
                         qsvtest::SeedUserSql("nowall", "pw-nowall", true) +
                         "\nUPDATE RT_USER SET WALLOPTION = 2 WHERE OID = 'RT_USER.nowall';\n";
        ASSERT_TRUE(master.Start()) << master.service.Output();
        qsvtest::ServiceProcess::CopyExecutable(master.dir, "QSV_VideoPreviewSrv");
        ASSERT_EQ(DllInit() & 0xFFFFFFFFu, 0u);
        ASSERT_EQ(ConnectToTVK("127.0.0.1", master.port, 5000) & 0xFFFFFFFFu, 0u) << master.service.Output();
        ASSERT_NO_FATAL_FAILURE(LogIn());
    }
    // The test's own login, whose ticket its wall-view clients present.
    void LogIn()
    {
        MASTER_SYSTEM_INFO info;
        ASSERT_EQ(QSV_Login(L"admin", L"482957", L"preview-e2e", info) & 0xFFFFFFFFu, 0u);
        std::wstring ticket;
        ASSERT_TRUE(QSV_GetSessionTicket(ticket));
        WallViewClient::SetDefaultTicket(ticket);
    }
    void TearDown() override
    {
        WallViewClient::SetDefaultTicket(L"");
        pvtest::StopPreviewService(preview, HasFailure());
        DisConnect();
        DllUninit();
    }

    // Signals, matrix and processor through the master's own requests.
    void AddDevices(bool withMatrix = true)
    {
        std::wstring end;
        const TVK_RES_TYPE signalType = RT_SIGNAL, matrixType = RT_MATRIX, processorType = RT_PROCESSOR;
        ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {SignalRecord(kS1, L"S1"), SignalRecord(kS2, L"S2")}, end, 15000),
                  qsvtest::Master(0));
        if (withMatrix) {
            auto m = std::make_shared<MATRIX_RESOURCE>();
            m->type = RT_MATRIX;
            m->oid = kMatrix;
            m->name = L"e2e matrix";
            m->model = L"UDP matrix";
            m->ctrlstring = L"udp://127.0.0.1:" + std::to_wstring(matrix.Port());
            m->inportcount = 3;
            m->outportcount = 8;
            m->inport = {Input(1, L"", 0, -1), Input(2, L"", 0, -1), Input(3, kS2, RT_SIGNAL, -1)};
            ASSERT_EQ(AddResourceSTL_s(&matrixType, L"", {m}, end, 15000), qsvtest::Master(0));
        }
        auto p = std::make_shared<PROCESSOR_RESOURCE>();
        p->type = RT_PROCESSOR;
        p->oid = kProcessor;
        p->name = L"e2e ORV 600T";
        p->model = L"ORV 600T";
        p->ctrlstring = L"ORV 600T://127.0.0.1:1/SysId=1";
        p->inport = {Input(1, kS1, RT_SIGNAL, 5), Input(7, kMatrix, RT_MATRIX, 2)};
        ASSERT_EQ(AddResourceSTL_s(&processorType, L"", {p}, end, 15000), qsvtest::Master(0));
    }

    void StartPreview() { ASSERT_NO_FATAL_FAILURE(pvtest::StartPreviewService(master.dir, preview, &previewPort)); }

    // Waits for an echo frame of the id whose picture has this size and colour.
    bool WaitPicture(WallViewClient &client, const std::wstring &id, int width, int height, int quarter,
                     int timeoutMs = 20000)
    {
        return client.WaitEchoPicture(id, width, height, pvtest::kQuarterColours[static_cast<std::size_t>(quarter)],
                                      timeoutMs);
    }

    pvtest::EchoCardSimulator card;
    pvtest::MatrixSimulator matrix;
    qsvtest::MasterRun master;
    int previewPort = 0;
    std::unique_ptr<qsvtest::ServiceProcess> preview;
};

TEST_F(PreviewE2E, SignalsThroughTheMatrixAndDirect)
{
    ASSERT_NO_FATAL_FAILURE(AddDevices());
    ASSERT_NO_FATAL_FAILURE(StartPreview());
    WallViewClient client;
    ASSERT_TRUE(client.Connect(previewPort));
    client.StartEcho(kS2);
    EXPECT_TRUE(WaitPicture(client, kS2, 480, 270, 2)) << "S2 through the matrix: the bottom-left quarter";
    client.StartEcho(kS1);
    EXPECT_TRUE(WaitPicture(client, kS1, 480, 270, 0)) << "S1 direct: the top-left quarter";

    // "stop" ends S2's frames; S1's go on.
    client.StartEcho(kS2, L"stop");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    client.ClearEchoes();
    EchoFrame f;
    EXPECT_TRUE(client.WaitEcho([](const EchoFrame &e) { return e.id == kS1; }, f, 10000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (const auto &e : client.Echoes())
        EXPECT_NE(e.id, kS2);

    // The compression setting gives smaller frames within a watchdog cycle.
    ASSERT_TRUE(configitems::WriteConfigItemValueAt(
        shared::UTF8ToUTF16((master.dir.path() / "ServiceMgrConfig.xml").string()), L"WALLECHOORV600TIMGCOMPRESS",
        L"0.25"));
    client.ClearEchoes();
    EXPECT_TRUE(WaitPicture(client, kS1, 240, 135, 0, 15000));

    // Closing the connection ends everything; another viewer still gets S1.
    client.Close();
    WallViewClient other;
    ASSERT_TRUE(other.Connect(previewPort));
    other.StartEcho(kS1);
    EXPECT_TRUE(other.WaitEcho([](const EchoFrame &e) { return e.id == kS1; }, f, 15000));
}

// The master sends a message for each record a publication stores (the
// GB28181 service publishes its cameras so at every start): the service
// updates once for the burst, and places the signals again only when the
// publication changed what their places depend on.
TEST_F(PreviewE2E, APublicationOfSeveralSignalsIsOneUpdateAndPlacesThemOnlyOnAChange)
{
    ASSERT_NO_FATAL_FAILURE(AddDevices());
    ASSERT_NO_FATAL_FAILURE(StartPreview());
    const auto count = [&](const std::string &line) {
        const std::string out = preview->Output();
        std::size_t n = 0;
        for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1))
            ++n;
        return n;
    };
    const std::string placed = "Update Signal Channel:";
    const std::string unchanged = "changed nothing the signals' places depend on";
    const TVK_RES_TYPE signalType = RT_SIGNAL;
    std::wstring end;
    const auto publish = [&](const std::wstring &secondName) {
        ASSERT_EQ(UpdateResourceSTL_s(&signalType, L"", {SignalRecord(kS1, L"S1"), SignalRecord(kS2, secondName)},
                                      end, 15000),
                  qsvtest::Master(0));
    };
    // Two publications of the stored signals, as at a start: four messages.
    ASSERT_NO_FATAL_FAILURE(publish(L"S2"));
    ASSERT_NO_FATAL_FAILURE(publish(L"S2"));
    ASSERT_TRUE(WaitUntil([&] { return count(unchanged) >= 1; }, 15000)) << preview->Output();
    EXPECT_EQ(count(placed), 0u) << preview->Output();

    // A renamed signal: one placing, a line for each of the two signals.
    ASSERT_NO_FATAL_FAILURE(publish(L"S2 renamed"));
    ASSERT_TRUE(WaitUntil([&] { return count(placed) >= 2; }, 15000)) << preview->Output();
    // The next unchanged publication is answered after it: nothing more.
    const std::size_t before = count(unchanged);
    ASSERT_NO_FATAL_FAILURE(publish(L"S2 renamed"));
    ASSERT_TRUE(WaitUntil([&] { return count(unchanged) > before; }, 15000)) << preview->Output();
    EXPECT_EQ(count(placed), 2u) << preview->Output();
}

TEST_F(PreviewE2E, EchoCardRestartIsReconnected)
{
    ASSERT_NO_FATAL_FAILURE(AddDevices());
    ASSERT_NO_FATAL_FAILURE(StartPreview());
    WallViewClient client;
    ASSERT_TRUE(client.Connect(previewPort));
    client.StartEcho(kS1);
    EchoFrame f;
    ASSERT_TRUE(client.WaitEcho([](const EchoFrame &e) { return e.id == kS1; }, f, 20000));
    const int accepted = card.Accepted();
    card.Restart();
    ASSERT_TRUE(WaitUntil([&] { return card.Accepted() > accepted; }, 15000))
        << "reconnected within a cycle; accepted " << card.Accepted() << " connected " << card.Connected() << " sent "
        << card.FramesSent() << " port " << card.Port();
    client.ClearEchoes();
    EXPECT_TRUE(client.WaitEcho([](const EchoFrame &e) { return e.id == kS1; }, f, 15000));
}

// Stops the master (its database stays) and starts it again on its ports.
void RestartMaster(qsvtest::MasterRun &master, bool startAgain = true)
{
    master.service.Type("q");
    ASSERT_EQ(master.service.WaitExit(30000), 0);
    if (!startAgain)
        return;
    ASSERT_TRUE(master.service.Start());
    ASSERT_TRUE(master.service.WaitForOutput("Press q or Q to exit.", 30000)) << master.service.Output();
}

TEST_F(PreviewE2E, MasterRestartIsLoggedInAgain)
{
    ASSERT_NO_FATAL_FAILURE(AddDevices());
    ASSERT_NO_FATAL_FAILURE(StartPreview());
    WallViewClient client;
    ASSERT_TRUE(client.Connect(previewPort));
    client.StartEcho(kS1);
    EchoFrame f;
    ASSERT_TRUE(client.WaitEcho([](const EchoFrame &e) { return e.id == kS1; }, f, 20000));
    ASSERT_NO_FATAL_FAILURE(RestartMaster(master));
    ASSERT_TRUE(preview->WaitForOutput("Reconnect QSV_Service success.", 30000)) << preview->Output();
    // One login and one refresh of the signal list for the restart.
    std::this_thread::sleep_for(std::chrono::milliseconds(6000));
    const std::string out = preview->Output();
    const std::string after = out.substr(out.find("Reconnect QSV_Service success."));
    EXPECT_EQ(qsvtest::CountOf(out, "Reconnect QSV_Service success."), 1u) << out;
    EXPECT_EQ(qsvtest::CountOf(after, "Update signal source"), 1u) << after;
    // The viewer's login ended with the master: its connection is closed,
    // and the viewer that logs in again is served.
    EXPECT_TRUE(client.WaitClosed(30000)) << "a viewer whose login ended";
    DisConnect();
    ASSERT_EQ(ConnectToTVK("127.0.0.1", master.port, 5000) & 0xFFFFFFFFu, 0u) << master.service.Output();
    ASSERT_NO_FATAL_FAILURE(LogIn());
    WallViewClient again;
    ASSERT_TRUE(again.Connect(previewPort));
    again.StartEcho(kS1);
    EXPECT_TRUE(again.WaitEcho([](const EchoFrame &e) { return e.id == kS1; }, f, 15000));
}

TEST_F(PreviewE2E, PreviewStartedBeforeTheMaster)
{
    ASSERT_NO_FATAL_FAILURE(AddDevices());
    ASSERT_NO_FATAL_FAILURE(RestartMaster(master, false));
    ASSERT_NO_FATAL_FAILURE(StartPreview()); // reports "1" with the master down
    ASSERT_TRUE(master.service.Start());
    ASSERT_TRUE(master.service.WaitForOutput("Press q or Q to exit.", 30000));
    ASSERT_TRUE(preview->WaitForOutput("Reconnect QSV_Service success.", 30000)) << preview->Output();
    // The test's login ended with the master: it logs in again.
    DisConnect();
    ASSERT_EQ(ConnectToTVK("127.0.0.1", master.port, 5000) & 0xFFFFFFFFu, 0u) << master.service.Output();
    ASSERT_NO_FATAL_FAILURE(LogIn());
    WallViewClient client;
    ASSERT_TRUE(client.Connect(previewPort));
    client.StartEcho(kS2);
    EXPECT_TRUE(WaitPicture(client, kS2, 480, 270, 2));
}

TEST_F(PreviewE2E, WithoutMatrixDirectSignalsStillWork)
{
    ASSERT_NO_FATAL_FAILURE(AddDevices(false));
    matrix.SetSilent(true);
    ASSERT_NO_FATAL_FAILURE(StartPreview());
    WallViewClient client;
    ASSERT_TRUE(client.Connect(previewPort));
    client.StartEcho(kS1);
    EXPECT_TRUE(WaitPicture(client, kS1, 480, 270, 0));
}

} // namespace

// ---- preview plug-ins through the command port -------------------------------------

namespace {

// The JPEG picture of a 0x90002 image frame (descriptor, length, data).
cv::Mat ImageOf(const pvtest::WirePacket &p)
{
    if (p.body.size() < 84)
        return {};
    std::uint32_t length = 0;
    std::memcpy(&length, p.body.data() + 80, 4);
    if (p.body.size() < 84 + std::size_t(length))
        return {};
    const std::vector<std::uint8_t> jpeg(p.body.begin() + 84, p.body.begin() + 84 + length);
    return cv::imdecode(jpeg, cv::IMREAD_COLOR);
}

// Waits for an image frame of a 320 x 180 picture of this colour (BGR).
bool WaitPluginPicture(WallViewClient &client, const cv::Scalar &colour, int timeoutMs = 20000)
{
    pvtest::WirePacket p;
    return client.WaitPacket(
        [&](const pvtest::WirePacket &w) {
            if (w.words[2] != 0x90002)
                return false;
            const cv::Mat m = ImageOf(w);
            return m.cols == 320 && m.rows == 180 && pvtest::SameColour(pvtest::MeanColour(m), colour);
        },
        p, timeoutMs);
}

std::shared_ptr<SIGNAL_RESOURCE> PluginSignal(const std::wstring &oid, const std::wstring &colour)
{
    auto s = SignalRecord(oid, oid.substr(oid.find(L'.') + 1));
    s->model = L"TestCam"; // served by the test plug-in
    s->extra = {{L"autoColour", colour}};
    return s;
}

// Copies a test plug-in into the runtime copy's plugins/ (mode 0755).
void InstallCamPlugin(const std::filesystem::path &runtime, const std::string &name = "TestProtocal_cam")
{
    namespace fs = std::filesystem;
    fs::create_directories(runtime / "plugins");
    const fs::path to = runtime / "plugins" / (name + ".so");
    fs::copy_file(fs::path(PREVIEW_PLUGIN_DIR) / (name + ".so"), to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
}

// Everything under a folder, files concatenated (the service's logs).
std::string ReadTree(const std::filesystem::path &folder)
{
    std::string all;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file())
            all += qsvtest::ReadFile(it->path());
    return all;
}

} // namespace

TEST_F(PreviewE2E, PluginPicturesReachTheViewer)
{
    InstallCamPlugin(master.dir.path());
    ASSERT_NO_FATAL_FAILURE(AddDevices());
    const TVK_RES_TYPE signalType = RT_SIGNAL;
    std::wstring end;
    ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {PluginSignal(L"RT_SIGNAL.e2e-cam", L"0,0,255")}, end, 15000),
              qsvtest::Master(0));
    ASSERT_NO_FATAL_FAILURE(StartPreview());
    WallViewClient client;
    ASSERT_TRUE(client.Connect(previewPort));
    pvtest::WirePacket reply;
    const std::uint32_t id = client.Pull({L"RT_SIGNAL.e2e-cam"});
    ASSERT_TRUE(client.WaitReply(id, reply, 15000));
    EXPECT_NE(reply.BodyText().find(L"<status>" + std::to_wstring(0x1000100000000ull) + L"</status>"),
              std::wstring::npos)
        << shared::UTF16ToUTF8(reply.BodyText());
    EXPECT_TRUE(WaitPluginPicture(client, cv::Scalar(0, 0, 255))) << "the plug-in's pictures as image frames";

    // Pushes reach the service once its message connection has logged in
    // (it can finish after the command login): probe signals are added until
    // one makes it refresh its signal list.
    const std::size_t refreshes = qsvtest::CountOf(preview->Output(), "Update signal source");
    bool pushed = false;
    for (int probe = 0; probe < 15 && !pushed; ++probe) {
        const std::wstring name = L"probe" + std::to_wstring(probe); // names are unique
        ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {SignalRecord(L"RT_SIGNAL.e2e-" + name, name)}, end, 15000),
                  qsvtest::Master(0));
        pushed = WaitUntil(
            [&] { return qsvtest::CountOf(preview->Output(), "Update signal source") > refreshes; }, 3000);
    }
    ASSERT_TRUE(pushed) << preview->Output();

    // A pull of a signal the master does not know yet is refused at once;
    // once the signal is added through the master, it is served.
    const std::uint32_t late = client.Pull({L"RT_SIGNAL.e2e-late"});
    ASSERT_TRUE(client.WaitReply(late, reply, 15000));
    EXPECT_NE(reply.BodyText().find(L"<refused><item>RT_SIGNAL.e2e-late</item></refused>"), std::wstring::npos)
        << shared::UTF16ToUTF8(reply.BodyText());
    ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {PluginSignal(L"RT_SIGNAL.e2e-late", L"255,0,0")}, end, 15000),
              qsvtest::Master(0));
    ASSERT_TRUE(client.WaitReply(client.Pull({L"RT_SIGNAL.e2e-late"}), reply, 15000));
    EXPECT_TRUE(WaitPluginPicture(client, cv::Scalar(255, 0, 0), 30000)) << preview->Output();
}

// A plug-in one of whose network callbacks never returns: the service's stop
// of the network library gives up on that thread at the end of its bound,
// logs it, and the service exits with the status that says so.
TEST_F(PreviewE2E, AStopThatGivesUpOnAPluginsNetworkThreadEndsWithItsOwnStatus)
{
    InstallCamPlugin(master.dir.path(), "TestProtocal_holding");
    ASSERT_NO_FATAL_FAILURE(StartPreview());
    ASSERT_TRUE(preview->Type("q"));
    EXPECT_EQ(preview->WaitExit(60000), 3) << preview->Output();
    EXPECT_NE(ReadTree(master.dir.path() / "TVK_PlexaServer" / "logs")
                  .find("1 stop(s) of the network runtimes gave up on threads still inside a callback"),
              std::string::npos)
        << preview->Output();
}

// The stored camera password reaches the plug-in when the service's account
// holds "device-secrets", the mask when it does not; no log holds it.
TEST_F(PreviewE2E, CameraCredentialsOnlyWithTheRight)
{
    InstallCamPlugin(master.dir.path());
    const std::filesystem::path record = master.dir.path() / "plugin-params.txt";
    auto cam = PluginSignal(L"RT_SIGNAL.e2e-cred", L"0,255,0");
    cam->extra[L"Password"] = L"cam-secret-7";
    cam->extra[L"recordTo"] = record.wstring();
    const TVK_RES_TYPE signalType = RT_SIGNAL;
    std::wstring end;
    ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {cam}, end, 15000), qsvtest::Master(0));
    const std::wstring settings = shared::UTF8ToUTF16((master.dir.path() / "ServiceMgrConfig.xml").string());

    struct Case {
        const wchar_t *user;
        const wchar_t *password;
        const char *expected;
    };
    // Only the services' own account holding "device-secrets" gets the
    // camera's password; logged in as the administrator the service gets it
    // masked, as the administrator's client does. An account without the
    // right cannot check tickets either: it serves no viewer, and the
    // plug-in never gets the record.
    for (const Case &c : {Case{L"streamer", L"pw-streamer", "e2e-cred:Password=cam-secret-7"},
                          Case{L"admin", L"482957", "e2e-cred:Password=******"},
                          Case{L"viewer", L"pw-viewer", nullptr}}) {
        SCOPED_TRACE(shared::UTF16ToUTF8(c.user));
        std::filesystem::remove(record);
        ASSERT_TRUE(configitems::WriteConfigItemValueAt(settings, L"MASTER_SRV_USERNAME", c.user));
        ASSERT_TRUE(configitems::WriteConfigItemValueAt(settings, L"MASTER_SRV_PASSWORD", c.password));
        ASSERT_NO_FATAL_FAILURE(StartPreview());
        ASSERT_TRUE(preview->WaitForOutput("Update signal source", 30000)) << preview->Output();
        WallViewClient client;
        if (c.expected) {
            ASSERT_TRUE(client.Connect(previewPort));
            pvtest::WirePacket reply;
            ASSERT_TRUE(client.WaitReply(client.Pull({L"RT_SIGNAL.e2e-cred"}), reply, 15000));
            ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(record); }, 20000)) << preview->Output();
            EXPECT_NE(qsvtest::ReadFile(record).find(c.expected), std::string::npos) << qsvtest::ReadFile(record);
            EXPECT_EQ(qsvtest::ReadFile(record).find("cam-secret-7") != std::string::npos, c.user == std::wstring(L"streamer"))
                << qsvtest::ReadFile(record);
        } else {
            EXPECT_FALSE(client.Connect(previewPort));
            EXPECT_TRUE(client.WaitClosed(20000));
            EXPECT_FALSE(std::filesystem::exists(record));
        }
        client.Close();
        preview->Type("q");
        ASSERT_EQ(preview->WaitExit(20000), 0);
        EXPECT_EQ(preview->Output().find("cam-secret-7"), std::string::npos);
        preview.reset();
    }
    EXPECT_EQ(ReadTree(master.dir.path() / "TVK_PlexaServer" / "logs").find("cam-secret-7"), std::string::npos);
}

// ---- who may watch ----------------------------------------------------------------------

namespace {

// The resident memory of a process (kB), 0 when unknown.
long ResidentKb(pid_t pid)
{
    std::istringstream in(qsvtest::ReadFile("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

std::string StatusOf(const pvtest::WirePacket &reply)
{
    const std::wstring text = reply.BodyText();
    const auto open = text.find(L"<status>"), close = text.find(L"</status>");
    return open == std::wstring::npos || close == std::wstring::npos
               ? std::string()
               : shared::UTF16ToUTF8(text.substr(open + 8, close - open - 8));
}

// A request header alone, announcing `bytes` of body.
std::string Announcing(std::uint32_t code, std::uint32_t bytes)
{
    std::string header = WallViewClient::Packet(0x8877, 5, code, L"");
    std::memcpy(header.data() + 32, &bytes, 4);
    return header;
}

// The default ticket set aside for a client that must present its own.
struct NoDefaultTicket {
    std::wstring kept = WallViewClient::DefaultTicket();
    NoDefaultTicket() { WallViewClient::SetDefaultTicket(L""); }
    ~NoDefaultTicket() { WallViewClient::SetDefaultTicket(kept); }
};

} // namespace

// Before a valid ticket nothing is answered, not even a keep-alive: the
// connection is closed, and the echo card is never asked for its signal.
TEST_F(PreviewE2E, ConnectionsWithoutAValidTicketGetNothing)
{
    ASSERT_NO_FATAL_FAILURE(AddDevices());
    ASSERT_NO_FATAL_FAILURE(StartPreview());
    const std::wstring valid = WallViewClient::DefaultTicket();
    NoDefaultTicket none;
    const std::string keepAlive = WallViewClient::Packet(0x8877, 0, 1, L"");
    const auto present = [](const std::wstring &ticket) {
        return WallViewClient::Packet(0x8877, 7, 0xA0C1, L"<request version=\"1\"><ticket>" + ticket +
                                                             L"</ticket></request>");
    };
    const std::wstring startS1 =
        L"<request version=\"1\"><record><oid>" + std::wstring(kS1) + L"</oid><info>start</info></record></request>";
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"a keep-alive, then a pull", keepAlive + WallViewClient::Packet(0x8877, 4, 0x90001, L"<request/>")},
        {"a pull", WallViewClient::Packet(0x8877, 1, 0x90001, L"<request version=\"1\"><record><item>" +
                                                                  std::wstring(kS1) + L"</item></record></request>")},
        {"an echo start, then the valid ticket", WallViewClient::Packet(0x8877, 2, 0x8001, startS1) + present(valid)},
        {"a ticket nobody holds", present(std::wstring(32, L'0'))},
        {"a ticket of another form", present(L"<x/>&amp;")},
        {"no ticket in the presentation", WallViewClient::Packet(0x8877, 3, 0xA0C1, L"<request version=\"1\"/>")},
        // Closed at the header: the body is never waited for nor kept.
        {"a presentation announcing a megabyte", Announcing(0xA0C1, 1u << 20)},
        {"a pull announcing 32 MB", Announcing(0x90001, 32u << 20)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        WallViewClient client;
        ASSERT_TRUE(client.Connect(previewPort));
        ASSERT_TRUE(client.SendRaw(k.bytes + keepAlive));
        EXPECT_TRUE(client.WaitClosed(20000));
        EXPECT_TRUE(client.Packets().empty()) << client.Packets().size();
        EXPECT_EQ(client.EchoCount(), 0u);
    }
    // The valid ticket first: answered, and the echo runs.
    WallViewClient client;
    ASSERT_TRUE(client.Connect(previewPort));
    ASSERT_TRUE(client.PresentTicket(valid));
    client.StartEcho(kS1);
    EXPECT_TRUE(WaitPicture(client, kS1, 480, 270, 0));
}

// An operator who may see S1 only: S2 and an id the master does not know
// are refused at once and named; S1's echo runs; his ticket ends with his
// login.
TEST_F(PreviewE2E, AnOperatorGetsOnlyTheSignalsOfHisView)
{
    ASSERT_NO_FATAL_FAILURE(AddDevices());
    ASSERT_NO_FATAL_FAILURE(StartPreview());
    // Logged in as preview_frames does it.
    WallViewClient op;
    const std::wstring ticket = op.LoginToMaster(master.port, L"limited", L"pw-limited");
    ASSERT_EQ(ticket.size(), 32u);
    NoDefaultTicket none;
    WallViewClient client;
    ASSERT_TRUE(client.Connect(previewPort));
    ASSERT_TRUE(client.PresentTicket(ticket));

    const std::string refused = std::to_string((0x10001ull << 32) | 0x1012);
    pvtest::WirePacket reply;
    ASSERT_TRUE(client.WaitReply(client.Pull({kS2, L"RT_SIGNAL.e2e-nowhere"}), reply, 15000));
    EXPECT_EQ(StatusOf(reply), refused);
    const std::wstring text = reply.BodyText();
    EXPECT_NE(text.find(L"<item>" + std::wstring(kS2) + L"</item>"), std::wstring::npos) << shared::UTF16ToUTF8(text);
    EXPECT_NE(text.find(L"<item>RT_SIGNAL.e2e-nowhere</item>"), std::wstring::npos) << shared::UTF16ToUTF8(text);
    ASSERT_TRUE(client.WaitReply(client.Pull({kS1}), reply, 15000));
    EXPECT_EQ(reply.BodyText().find(L"<refused>"), std::wstring::npos) << shared::UTF16ToUTF8(reply.BodyText());

    ASSERT_TRUE(client.WaitReply(client.StartEcho(kS2), reply, 15000));
    EXPECT_EQ(StatusOf(reply), refused);
    client.StartEcho(kS1);
    EXPECT_TRUE(WaitPicture(client, kS1, 480, 270, 0));
    for (const auto &e : client.Echoes())
        EXPECT_NE(e.id, kS2);

    // Logged out, the ticket admits nobody, and the connection it admitted
    // is closed at its next request.
    pvtest::WirePacket bye;
    ASSERT_TRUE(op.SendRaw(WallViewClient::Packet(0x8877, 77, 0x1003, L"<request version=\"1\"><LogoutDesc/></request>")));
    ASSERT_TRUE(op.WaitReply(77, bye, 15000));
    client.Pull({kS1});
    EXPECT_TRUE(client.WaitClosed(20000));
    WallViewClient again;
    EXPECT_FALSE(again.Connect(previewPort) && again.PresentTicket(ticket));
}

// A pull of 18 MB of ids is refused as a whole before it is parsed; a pull
// of the most ids allowed, none known to the master, is refused at once and
// parks nothing: the service's memory grows by less than 50 MiB.
TEST_F(PreviewE2E, AHugePullOfUnknownIdsCostsLittleMemory)
{
    ASSERT_NO_FATAL_FAILURE(AddDevices());
    ASSERT_NO_FATAL_FAILURE(StartPreview());
    WallViewClient client;
    ASSERT_TRUE(client.Connect(previewPort));
    pvtest::WirePacket reply;
    ASSERT_TRUE(client.WaitReply(client.Pull({L"RT_SIGNAL.warm-up"}), reply, 15000));
    const long before = ResidentKb(preview->Pid());
    ASSERT_GT(before, 0);

    std::vector<std::wstring> huge;
    std::size_t bytes = 0;
    for (std::size_t i = 0; bytes < 18u * 1024 * 1024; ++i) {
        huge.push_back(L"RT_SIGNAL.unknown-" + std::to_wstring(i));
        bytes += 2 * (huge.back().size() + 13);
    }
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(client.WaitReply(client.Pull(huge), reply, 60000));
        EXPECT_EQ(StatusOf(reply), std::to_string((0x10001ull << 32) | 0x1013));
    }
    std::vector<std::wstring> most(huge.begin(), huge.begin() + 256);
    ASSERT_TRUE(client.WaitReply(client.Pull(most), reply, 30000));
    EXPECT_EQ(StatusOf(reply), std::to_string((0x10001ull << 32) | 0x1012));
    EXPECT_NE(reply.BodyText().find(L"<item>RT_SIGNAL.unknown-255</item>"), std::wstring::npos);
    const long after = ResidentKb(preview->Pid());
    EXPECT_LT(after - before, 50l * 1024) << before << " kB before, " << after << " kB after";
}

// ---- silent connections ------------------------------------------------------------------

namespace {

// The sockets a process holds open.
std::size_t SocketCount(pid_t pid)
{
    std::size_t n = 0;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code rc;
        if (std::filesystem::read_symlink(entry.path(), rc).string().rfind("socket:", 0) == 0)
            ++n;
    }
    return n;
}

// A stream-server message (20-byte head) presenting a ticket.
std::string KopaPresentation(const std::wstring &ticket)
{
    const std::wstring text = L"<request version=\"1\"><ticket>" + ticket + L"</ticket></request>";
    std::string body;
    for (wchar_t c : text) {
        body.push_back(static_cast<char>(c & 0xFF));
        body.push_back(static_cast<char>((c >> 8) & 0xFF));
    }
    std::string head(20, '\0');
    const std::uint32_t code = 0xA0C1, length = static_cast<std::uint32_t>(body.size());
    std::memcpy(head.data() + 4, &code, 4);
    std::memcpy(head.data() + 12, &length, 4);
    return head + body;
}

} // namespace

// Connections that never present a ticket, on the command port and on the
// window stream server's port, are closed after the configured wait and
// leave no socket behind; admitted ones stay.
TEST_F(PreviewE2E, SilentConnectionsOnBothPortsAreClosed)
{
    ASSERT_NO_FATAL_FAILURE(AddDevices());
    const int kopaPort = qsvtest::FreePort();
    qsvtest::WriteFile(master.dir.path() / "PreviewConfig.xml",
                       "<?xml version=\"1.0\"?><preview><config><item oid=\"KopaPort\" value=\"" +
                           std::to_string(kopaPort) +
                           "\" frames=\"200\"/><item oid=\"TicketWaitSeconds\" value=\"2\"/></config></preview>");
    ASSERT_NO_FATAL_FAILURE(StartPreview());
    ASSERT_TRUE(preview->WaitForOutput("kopa stream port " + std::to_string(kopaPort) + " open.", 20000))
        << preview->Output();
    const std::wstring valid = WallViewClient::DefaultTicket();
    WallViewClient viewer;
    ASSERT_TRUE(viewer.Connect(previewPort));
    NoDefaultTicket none;
    WallViewClient kopaViewer;
    ASSERT_TRUE(kopaViewer.Connect(kopaPort));
    ASSERT_TRUE(kopaViewer.SendRaw(KopaPresentation(valid)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::size_t before = SocketCount(preview->Pid());

    std::vector<std::unique_ptr<WallViewClient>> silent;
    for (int i = 0; i < 16; ++i) {
        silent.push_back(std::make_unique<WallViewClient>());
        ASSERT_TRUE(silent.back()->Connect(i % 2 ? kopaPort : previewPort));
    }
    ASSERT_TRUE(WaitUntil([&] { return SocketCount(preview->Pid()) >= before + 16; }, 20000))
        << SocketCount(preview->Pid()) << " sockets, " << before << " before";
    for (auto &c : silent)
        EXPECT_TRUE(c->WaitClosed(30000));
    EXPECT_TRUE(WaitUntil([&] { return SocketCount(preview->Pid()) <= before; }, 20000))
        << SocketCount(preview->Pid()) << " sockets, " << before << " before";
    EXPECT_FALSE(viewer.Closed());
    EXPECT_FALSE(kopaViewer.Closed());
    viewer.StartEcho(kS1);
    EXPECT_TRUE(WaitPicture(viewer, kS1, 480, 270, 0)) << "the admitted viewer is served";
}

namespace {

// The administrator's rows in the master's user log whose action has no
// command name (as the ticket check has none), read over a session of the
// test's own; -1 when the query fails.
int UnnamedAdminRows(int masterPort)
{
    qsvtest::MasterClient admin;
    if (!admin.Connect(masterPort) || admin.Login("admin", qsvtest::kAdminPassword).status != qsvtest::Master(0))
        return -1;
    const qsvtest::Reply r = admin.Request(
        0x5004, "<request version=\"1\"><record><user>RT_USER.admin</user><beginrecord>0</beginrecord>"
                "<maxcount>0</maxcount><totalcount>0</totalcount></record></request>");
    if (!r.status || *r.status != qsvtest::Master(0))
        return -1;
    return static_cast<int>(qsvtest::CountOf(r.xml, "COMMAND_UNKNOWN"));
}

} // namespace

// Made-up tickets presented by a peer with no login, on the command port and
// on the window stream server's port: each connection is closed, and the
// questions the service asks the master about them write no user-log row
// under the service's account (the administrator's here).
TEST_F(PreviewE2E, MadeUpTicketsWriteNoUserLogRowOfTheService)
{
    const int kopaPort = qsvtest::FreePort();
    qsvtest::WriteFile(master.dir.path() / "PreviewConfig.xml",
                       "<?xml version=\"1.0\"?><preview><config><item oid=\"KopaPort\" value=\"" +
                           std::to_string(kopaPort) + "\" frames=\"200\"/></config></preview>");
    ASSERT_NO_FATAL_FAILURE(StartPreview());
    ASSERT_TRUE(preview->WaitForOutput("kopa stream port " + std::to_string(kopaPort) + " open.", 20000))
        << preview->Output();
    NoDefaultTicket none;
    const int before = UnnamedAdminRows(master.port);
    ASSERT_GE(before, 0);
    std::mt19937_64 random(157);
    constexpr int kPresentations = 60;
    for (int i = 0; i < kPresentations; ++i) {
        wchar_t hex[33];
        std::swprintf(hex, 33, L"%016llx%016llx", static_cast<unsigned long long>(random()),
                      static_cast<unsigned long long>(random()));
        WallViewClient stranger;
        const bool kopa = i % 2 != 0;
        ASSERT_TRUE(stranger.Connect(kopa ? kopaPort : previewPort));
        ASSERT_TRUE(stranger.SendRaw(
            kopa ? KopaPresentation(hex)
                 : WallViewClient::Packet(0x8877, 7, 0xA0C1, L"<request version=\"1\"><ticket>" + std::wstring(hex) +
                                                                 L"</ticket></request>")));
        EXPECT_TRUE(stranger.WaitClosed(20000)) << i;
    }
    EXPECT_EQ(UnnamedAdminRows(master.port), before) << kPresentations << " made-up tickets presented";
}

// ---- whole-wall echo ------------------------------------------------------------------

namespace {

const wchar_t *kWall = L"RT_WALL.e2e-w";
const wchar_t *kLateWall = L"RT_WALL.e2e-late";

// Waits for an image frame of the whole echo card picture: 1920 x 1080, its
// quarters in the card's colours.
bool WaitWallPicture(WallViewClient &client, cv::Mat *picture = nullptr, int timeoutMs = 20000)
{
    pvtest::WirePacket p;
    const bool got = client.WaitPacket(
        [&](const pvtest::WirePacket &w) {
            if (w.words[2] != 0x90002)
                return false;
            const cv::Mat m = ImageOf(w);
            if (m.cols != 1920 || m.rows != 1080)
                return false;
            for (int q = 0; q < 4; ++q) {
                const cv::Rect r((q % 2) * 960, (q / 2) * 540, 960, 540);
                if (!pvtest::SameColour(pvtest::MeanColour(m(r)), pvtest::kQuarterColours[static_cast<std::size_t>(q)]))
                    return false;
            }
            if (picture)
                *picture = m.clone();
            return true;
        },
        p, timeoutMs);
    return got;
}

} // namespace

// The whole-wall echo of a wall on the 600-family processor: the viewer
// pulls the wall and gets the echo card's pictures; a wall added while the
// service runs is echoed too (the service follows the master's pushes); an
// operator whose wall right does not name the wall is refused and gets no
// picture.
TEST_F(PreviewE2E, WholeWallEchoThroughTheEchoCard)
{
    ASSERT_NO_FATAL_FAILURE(AddDevices());
    const TVK_RES_TYPE wallType = RT_WALL;
    std::wstring end;
    ASSERT_EQ(AddResourceSTL_s(&wallType, L"", {demo::WallRecord(kWall, kProcessor, L"e2e wall")}, end, 15000),
              qsvtest::Master(0))
        << shared::UTF16ToUTF8(end);
    ASSERT_NO_FATAL_FAILURE(StartPreview());
    const std::string ok = std::to_string(0x1000100000000ull);

    WallViewClient client;
    ASSERT_TRUE(client.Connect(previewPort));
    pvtest::WirePacket reply;
    ASSERT_TRUE(client.WaitReply(client.Pull({kWall}), reply, 15000));
    EXPECT_EQ(StatusOf(reply), ok) << shared::UTF16ToUTF8(reply.BodyText());
    EXPECT_TRUE(WaitWallPicture(client)) << preview->Output();

    // A wall the master does not hold is refused, never started.
    ASSERT_TRUE(client.WaitReply(client.Pull({L"RT_WALL.e2e-nowhere"}), reply, 15000));
    EXPECT_EQ(StatusOf(reply), std::to_string((0x10001ull << 32) | 0x1012));

    // A wall added now: served once the master's push has reached the
    // service (its pull answers 0x6053 until then).
    ASSERT_EQ(AddResourceSTL_s(&wallType, L"", {demo::WallRecord(kLateWall, kProcessor, L"e2e late wall")}, end, 15000),
              qsvtest::Master(0))
        << shared::UTF16ToUTF8(end);
    WallViewClient late;
    ASSERT_TRUE(late.Connect(previewPort));
    std::string status;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (!late.WaitReply(late.Pull({kLateWall}), reply, 15000))
                return false;
            status = StatusOf(reply);
            return status == ok;
        },
        30000))
        << status << "\n" << preview->Output();
    EXPECT_TRUE(WaitWallPicture(late));

    // An operator without sight of the wall.
    WallViewClient op;
    const std::wstring ticket = op.LoginToMaster(master.port, L"nowall", L"pw-nowall");
    ASSERT_EQ(ticket.size(), 32u);
    NoDefaultTicket none;
    WallViewClient stranger;
    ASSERT_TRUE(stranger.Connect(previewPort));
    ASSERT_TRUE(stranger.PresentTicket(ticket));
    ASSERT_TRUE(stranger.WaitReply(stranger.Pull({kWall}), reply, 15000));
    EXPECT_EQ(StatusOf(reply), std::to_string((0x10001ull << 32) | 0x1012));
    EXPECT_NE(reply.BodyText().find(L"<refused><item>" + std::wstring(kWall) + L"</item></refused>"), std::wstring::npos)
        << shared::UTF16ToUTF8(reply.BodyText());
    EXPECT_TRUE(WaitWallPicture(client)) << "the first viewer's pictures go on meanwhile";
    for (const auto &packet : stranger.Packets())
        EXPECT_NE(packet.words[2], 0x90002u) << "no picture for the operator";
}

// A second processor of the card's family added while the service runs, at
// the card's own address and named so that it is listed first, with a signal
// on the same input number as S1: the card stays with the first processor,
// whose signal keeps its picture for both viewers (the administrator and an
// operator), and the second processor's signal shows none of the card's
// quarters to either.
TEST_F(PreviewE2E, ASecondProcessorOfTheFamilyTakesNoPictureOffTheFirstAndShowsNoneOfItsInputs)
{
    const wchar_t *kSiteSignal = L"RT_SIGNAL.e2e-site";
    ASSERT_NO_FATAL_FAILURE(AddDevices());
    ASSERT_NO_FATAL_FAILURE(StartPreview());
    WallViewClient admin;
    ASSERT_TRUE(admin.Connect(previewPort));
    admin.StartEcho(kS1);
    ASSERT_TRUE(WaitPicture(admin, kS1, 480, 270, 0)) << preview->Output();
    WallViewClient login;
    const std::wstring ticket = login.LoginToMaster(master.port, L"viewer", L"pw-viewer");
    ASSERT_EQ(ticket.size(), 32u);
    WallViewClient viewer;
    {
        NoDefaultTicket none;
        ASSERT_TRUE(viewer.Connect(previewPort));
        ASSERT_TRUE(viewer.PresentTicket(ticket));
    }
    viewer.StartEcho(kS1);
    ASSERT_TRUE(WaitPicture(viewer, kS1, 480, 270, 0));

    std::wstring end;
    const TVK_RES_TYPE signalType = RT_SIGNAL, processorType = RT_PROCESSOR;
    ASSERT_EQ(AddResourceSTL_s(&signalType, L"", {SignalRecord(kSiteSignal, L"Site signal")}, end, 15000),
              qsvtest::Master(0));
    auto site = std::make_shared<PROCESSOR_RESOURCE>();
    site->type = RT_PROCESSOR;
    site->oid = L"RT_PROCESSOR.e2e-site";
    site->name = L"A site ORV 600T";
    site->model = L"ORV 600T";
    site->ctrlstring = L"ORV 600T://127.0.0.1:2/SysId=1";
    site->inport = {Input(1, kSiteSignal, RT_SIGNAL, 5)};
    ASSERT_EQ(AddResourceSTL_s(&processorType, L"", {site}, end, 15000), qsvtest::Master(0));
    // The service has taken up the new lists once it serves the new signal.
    pvtest::WirePacket reply;
    ASSERT_TRUE(WaitUntil(
        [&] {
            return admin.WaitReply(admin.Pull({kSiteSignal}), reply, 15000) &&
                   reply.BodyText().find(L"<refused>") == std::wstring::npos;
        },
        30000))
        << shared::UTF16ToUTF8(reply.BodyText());
    admin.StartEcho(kSiteSignal);
    viewer.StartEcho(kSiteSignal);

    for (WallViewClient *client : {&admin, &viewer}) {
        client->ClearEchoes();
        EXPECT_TRUE(WaitPicture(*client, kS1, 480, 270, 0)) << "the first processor's signal keeps its picture";
    }
    // Another round of pictures: the site signal has had its chance meanwhile.
    for (WallViewClient *client : {&admin, &viewer}) {
        client->ClearEchoes();
        EXPECT_TRUE(WaitPicture(*client, kS1, 480, 270, 0));
    }
    for (WallViewClient *client : {&admin, &viewer})
        for (const auto &e : client->Echoes())
            if (e.id == kSiteSignal) {
                const cv::Mat m = e.Decode();
                EXPECT_FALSE(!m.empty() && pvtest::SameColour(pvtest::MeanColour(m), pvtest::kQuarterColours[0], 40))
                    << "the site signal shows the first processor's input 1";
            }
}
