// The preview service as its own process in a temporary runtime folder: the
// command line (with a unit folder and a systemctl of the test's own), the
// console run, the single instance, the init status, and the command port
// spoken to by the wall-view test client (logged in to a master of the
// test's own, whose session ticket it presents).
#include "master_client.h"
#include "preview_process.h"
#include "service_process.h"
#include "test_support.h"
#include "wall_view_client.h"
#include "wire_client.h"

#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QCL_PlexaProtocolHelper/Transport.h>
#include <devtest/TestPorts.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using pvtest::WallViewClient;
using pvtest::WirePacket;
using qsvtest::ServiceProcess;
using qsvtest::TempDir;
using qsvtest::WaitUntil;

const char *kExe = "QSV_VideoPreviewSrv";

// A runtime folder with the preview service and its settings.
struct PreviewRuntime {
    // Declared ahead of the service processes' use of it: each test builds its PreviewRuntime
    // first and its ServiceProcess after, so the process object is destroyed before the folder it
    // runs in.
    TempDir dir;
    int port = qsvtest::FreePort();
    // The master's address: held, so that no master of a test running
    // alongside can take it while the service keeps logging in there.
    devtest::HeldTcpPort noMaster;
    // The two ports are members with their own initialisers, so both exist when the body runs and
    // WriteSettings can put them into the settings file.
    explicit PreviewRuntime(const std::string &extraItems = {})
    {
        ServiceProcess::PrepareRuntime(dir);
        ServiceProcess::CopyExecutable(dir, kExe);
        WriteSettings(extraItems);
        pvtest::WriteFreeStreamPort(dir.path());
    }
    // The init status starts as "x", a value the tests never wait for, so a later "0" or "1" must
    // have been written by the service. extraItems is placed inside the config element as it
    // stands and therefore has to be complete item elements.
    void WriteSettings(const std::string &extraItems)
    {
        qsvtest::WriteFile(dir.path() / "ServiceMgrConfig.xml",
                           "<?xml version=\"1.0\"?><result><config>"
                           "<item oid=\"PREVIEW_SRV_INIT_STATUS\" value=\"x\"/>"
                           "<item oid=\"PREVIEW_SRV_PORT\" value=\"" + std::to_string(port) + "\"/>"
                           "<item oid=\"SERVERIP\"><serverip><item>tcp://127.0.0.1:" + std::to_string(noMaster.Port()) +
                           "</item></serverip></item>" + extraItems + "</config></result>");
    }
    // Reads the file again on each call, which lets a test poll it while the service is rewriting
    // the value.
    std::string InitStatus() const
    {
        return qsvtest::ConfigValue(dir.path() / "ServiceMgrConfig.xml", "PREVIEW_SRV_INIT_STATUS");
    }
};

// Runs the program with arguments and environment; its exit code and output.
struct RunResult {
    // Stays -1 when the program could not be started, so a test that expects exit code 0 fails
    // instead of passing on an empty run.
    int code = -1;
    std::string output;
};
// Waits up to 20 s for the exit and takes the output only after that, so the text is complete for
// a command that ends by itself. It suits commands and the instance that gives way, not a console
// run that waits for a key.
RunResult RunOnce(const TempDir &dir, const std::string &name, const std::vector<std::string> &args,
                  const std::vector<std::string> &env)
{
    ServiceProcess p(dir, name, kExe);
    RunResult r;
    if (!p.StartWith(args, env))
        return r;
    r.code = p.WaitExit(20000);
    r.output = p.Output();
    return r;
}

// The search goes on one character after the last match, so overlapping matches count too: "aa" in
// "aaa" gives 2.
std::size_t Count(const std::string &text, const std::string &what)
{
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// ---- Host ----------------------------------------------------------------------------------

TEST(PreviewHost, InstallStartStopWithTheTestsUnitFolder)
{
    PreviewRuntime rt;
    const fs::path units = rt.dir.path() / "units";
    fs::create_directories(units);
    const fs::path log = rt.dir.path() / "systemctl.log";
    const fs::path fake = rt.dir.path() / "systemctl";
    // Each argument goes on a line of its own in brackets, so the log shows where one argument
    // ends and the next begins: "start X" is logged as [start] and [X]. The stream is a temporary
    // that closes at the end of this statement, so the script is fully written before it is made
    // executable and run.
    std::ofstream(fake) << "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done >> '" << log.string() << "'\nexit 0\n";
    fs::permissions(fake, fs::perms::owner_all);
    const std::vector<std::string> env = {"PLEXA_TEST_UNIT_DIR=" + units.string(), "PLEXA_TEST_SYSTEMCTL=" + fake.string(),
                                          qsvtest::ServiceTestSettings()};

    // One install run prints both states: "not installed" as found at the start, then "installed"
    // with the version once the unit file is written.
    RunResult first = RunOnce(rt.dir, "install1", {"-install"}, env);
    EXPECT_EQ(first.code, 0) << first.output;
    EXPECT_NE(first.output.find("\tThe QSV_VideoPreviewSrv is not installed.\n"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("\tThe QSV_VideoPreviewSrv is installed.\n\tVersion: "), std::string::npos) << first.output;
    const fs::path unit = units / "QSV_VideoPreviewSrv.service";
    ASSERT_TRUE(fs::exists(unit));
    const std::string unitText = qsvtest::ReadFile(unit);
    EXPECT_NE(unitText.find("Description=TVK Plexa Preview Service"), std::string::npos) << unitText;

    // The option in capitals is taken like the lower-case one. As the unit exists by now, the run
    // reports the installed service and leaves the unit file as it was.
    RunResult second = RunOnce(rt.dir, "install2", {"-INSTALL"}, env);
    EXPECT_EQ(second.code, 0);
    EXPECT_NE(second.output.find("\tThe QSV_VideoPreviewSrv is currently installed.\n"), std::string::npos)
        << second.output;
    for (const char *line : {"\tVersion: ", "\tDescription: ", "\tCompanyName: ", "\tLegalCopyright: ",
                             "\tBinaryPathName: "})
        EXPECT_EQ(Count(second.output, line), 1u) << line << second.output;
    EXPECT_EQ(Count(second.output, "\tVersion: " PLEXA_TEST_PROJECT_VERSION "\n"), 1u) << "the project's version";
    // This does not match the line "is currently installed.", because "currently" stands between
    // the two words. Only the message of a fresh install would be found here.
    EXPECT_EQ(second.output.find("is installed."), std::string::npos);
    EXPECT_EQ(qsvtest::ReadFile(unit), unitText) << "the second install changes nothing";

    RunResult start = RunOnce(rt.dir, "start", {"-S"}, env);
    EXPECT_EQ(start.code, 0);
    EXPECT_NE(start.output.find("\tThe QSV_VideoPreviewSrv is running.\n"), std::string::npos) << start.output;
    // Two commands in one run are carried out in the order given: the running message of -start
    // has to come before the last "is currently installed." of -version.
    RunResult both = RunOnce(rt.dir, "both", {"-start", "-version"}, env);
    EXPECT_EQ(both.code, 0);
    EXPECT_LT(both.output.find("is running."), both.output.rfind("is currently installed.")) << both.output;
    EXPECT_EQ(both.output.find("Running is console mode"), std::string::npos) << "commands never run the service";
    // The whole log of the four runs so far: one daemon-reload from the first install, nothing
    // from the second, then one start each from "-S" and "-start". A further systemctl call
    // anywhere above would break the comparison.
    EXPECT_EQ(qsvtest::ReadFile(log), "[daemon-reload]\n[start]\n[QSV_VideoPreviewSrv.service]\n"
                                      "[start]\n[QSV_VideoPreviewSrv.service]\n");

    // Test settings that are not absolute paths are not taken, even when
    // they lead to the folder.
    const std::string rel = fs::relative(units, fs::current_path()).string();
    // Guards the case below: with an absolute path here, the run would find the unit and no longer
    // test the refusal of relative ones.
    ASSERT_NE(rel.front(), '/');
    RunResult relative = RunOnce(rt.dir, "relative", {"-version"},
                                {"PLEXA_TEST_UNIT_DIR=" + rel, qsvtest::ServiceTestSettings()});
    EXPECT_NE(relative.output.find("is not installed."), std::string::npos) << relative.output;
    // The program itself reads no test setting: without the test's library
    // the same environment leaves it on the real system's units.
    RunResult alone = RunOnce(rt.dir, "alone", {"-version"},
                              {"PLEXA_TEST_UNIT_DIR=" + units.string(), "PLEXA_TEST_SYSTEMCTL=" + fake.string()});
    EXPECT_NE(alone.output.find("is not installed."), std::string::npos) << alone.output;

    RunResult removed = RunOnce(rt.dir, "delete", {"-delete"}, env);
    EXPECT_EQ(removed.code, 0);
    EXPECT_FALSE(fs::exists(unit));
    // After the delete there is no unit to stop. The exit code is still 0 and the message is the
    // entire output.
    RunResult stop = RunOnce(rt.dir, "stop", {"-stop"}, env);
    EXPECT_EQ(stop.code, 0);
    EXPECT_EQ(stop.output, "\tThe QSV_VideoPreviewSrv is not installed.\n");
}

// Installs three times over one runtime folder, with a delete between: first with no account yet,
// then with the account there, then without the account tool in the environment. The tool's log is
// removed before the second and third install, so what is read afterwards comes from that install
// alone.
TEST(PreviewHost, InstallCreatesTheServiceAccountAndHandsItTheSettings)
{
    PreviewRuntime rt;
    const fs::path units = rt.dir.path() / "units";
    fs::create_directories(units);
    const fs::path fake = rt.dir.path() / "systemctl";
    std::ofstream(fake) << "#!/bin/sh\nexit 0\n";
    fs::permissions(fake, fs::perms::owner_all);
    const qsvtest::AccountTool account(rt.dir.path());
    const fs::path &log = account.log;
    const fs::path settings = rt.dir.path() / "ServiceMgrConfig.xml";
    // Mode 0604, readable by others on purpose: the 0600 checked below can then only come from the
    // install, not from how the file was created.
    fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    const std::vector<std::string> env = {"PLEXA_TEST_UNIT_DIR=" + units.string(),
                                          "PLEXA_TEST_SYSTEMCTL=" + fake.string(),
                                          account.Env(), qsvtest::ServiceTestSettings()};

    RunResult first = RunOnce(rt.dir, "install", {"-install"}, env);
    EXPECT_EQ(first.code, 0) << first.output;
    EXPECT_EQ(qsvtest::ReadFile(log), qsvtest::AccountTool::CreateCalls());
    EXPECT_NE(qsvtest::ReadFile(units / "QSV_VideoPreviewSrv.service").find("User=plexa\n"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(settings.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and keeps the permission bits with set-uid,
    // set-gid and sticky, so a stray special bit would fail the test as well.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Giving a file to another user needs root, so the owner is checked only when the tests run as
    // root.
    if (::geteuid() == 0) {
        EXPECT_EQ(st.st_uid, qsvtest::AccountTool::kToolUid);
        EXPECT_EQ(st.st_gid, qsvtest::AccountTool::kToolGid);
    }

    // Installed again, after a delete: the account is there, so it is only
    // looked up.
    ASSERT_EQ(RunOnce(rt.dir, "delete", {"-delete"}, env).code, 0);
    fs::remove(log);
    RunResult again = RunOnce(rt.dir, "again", {"-install"}, env);
    EXPECT_EQ(again.code, 0) << again.output;
    EXPECT_EQ(qsvtest::ReadFile(log), "getent passwd plexa\n");

    // Without the stand-in a test's install creates no account, and still
    // succeeds.
    ASSERT_EQ(RunOnce(rt.dir, "delete2", {"-delete"}, env).code, 0);
    fs::remove(log);
    // env[0] and env[1] are the unit folder and the systemctl script. The account tool's entry,
    // env[2], is left out, so its log must not come into being.
    RunResult untouched = RunOnce(rt.dir, "plain", {"-install"}, {env[0], env[1], qsvtest::ServiceTestSettings()});
    EXPECT_EQ(untouched.code, 0) << untouched.output;
    EXPECT_FALSE(fs::exists(log));
}

TEST(PreviewHost, ConsoleRunInitStatusAndSingleInstance)
{
    PreviewRuntime rt; // no processor model: the q.series server, which finds no master and no echo card
    ServiceProcess service(rt.dir, "console", kExe);
    // An unknown option ahead of "-c" is passed over and does not keep the console run from
    // starting.
    ASSERT_TRUE(service.StartWith({"-nonsense", "-c"}));
    bool sawZero = false;
    // "0" is only a passing state, so each poll records it in sawZero; the poll that ends the wait
    // sees "1" and could not tell whether "0" came before.
    ASSERT_TRUE(WaitUntil([&] {
        const std::string s = rt.InitStatus();
        sawZero = sawZero || s == "0";
        return s == "1";
    }, 20000)) << service.Output();
    EXPECT_TRUE(sawZero) << "\"0\" from the run's start";
    EXPECT_NE(service.Output().find("Running is console mode"), std::string::npos);

    // A second console instance in the same folder gives way.
    const auto start = std::chrono::steady_clock::now();
    RunResult second = RunOnce(rt.dir, "second", {"-CONSOLE"}, {});
    EXPECT_EQ(second.code, 0);
    // The second instance does not give up at once: it takes at least 2 s before it reports the
    // running one and exits with 0.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_NE(second.output.find("VideoPreviewSrv is already an instance running."), std::string::npos)
        << second.output;

    ASSERT_TRUE(service.Type("q"));
    EXPECT_EQ(service.WaitExit(15000), 0) << service.Output();
    // Ending the service does not reset the status, which matters for the next start in this
    // folder.
    EXPECT_EQ(rt.InitStatus(), "1");

    // A signal stops it as well.
    ServiceProcess again(rt.dir, "again", kExe);
    ASSERT_TRUE(again.StartWith({"-console"}));
    // Waits for the output and not for the init status, because the status is still "1" from the
    // run before and would end the wait before this process is up. The signal must not arrive
    // ahead of a finished start.
    ASSERT_TRUE(again.WaitForOutput(" success.", 20000)) << again.Output();
    ASSERT_TRUE(again.Kill(SIGTERM));
    EXPECT_EQ(again.WaitExit(15000), 0) << again.Output();
}

TEST(PreviewHost, InitStatusWithTheMasterDown)
{
    // The status has to reach "1" although the master cannot be reached, so a login that fails
    // does not hold up the end of the initialisation.
    PreviewRuntime rt("<item oid=\"PREVIEW_PROC_MODEL\" value=\"orv.600t\"/>"
                      "<item oid=\"PREVIEW_CARD_IP\" value=\"127.0.0.1\"/>"
                      "<item oid=\"PREVIEW_CARD_PORT\" value=\"1\"/>"
                      "<item oid=\"MASTER_SRV_USERNAME\" value=\"admin\"/>");
    ServiceProcess service(rt.dir, "down", kExe);
    ASSERT_TRUE(service.StartWith({"-console"}));
    ASSERT_TRUE(WaitUntil([&] { return rt.InitStatus() == "1"; }, 30000)) << service.Output();
    ASSERT_TRUE(service.Type("q"));
    EXPECT_EQ(service.WaitExit(20000), 0) << service.Output();
}

TEST(PreviewHost, PortThatIsNoNumberOpensNoListener)
{
    PreviewRuntime rt;
    // Its master is the runtime's held port: without "SERVERIP" the service
    // would log in to 127.0.0.1:8989, a master this test did not start.
    qsvtest::WriteFile(rt.dir.path() / "ServiceMgrConfig.xml",
                       "<?xml version=\"1.0\"?><result><config><item oid=\"PREVIEW_SRV_PORT\" value=\"abc\"/>"
                       "<item oid=\"SERVERIP\"><serverip><item>tcp://127.0.0.1:" +
                           std::to_string(rt.noMaster.Port()) + "</item></serverip></item></config></result>");
    ServiceProcess service(rt.dir, "noport", kExe);
    ASSERT_TRUE(service.StartWith({"-console"}));
    ASSERT_TRUE(service.WaitForOutput("failed. no port configured", 20000)) << service.Output();
    // Looked at only after the failure line has appeared, so the absence of " success." is not
    // just output that is still to come.
    EXPECT_EQ(service.Output().find(" success."), std::string::npos);
    ASSERT_TRUE(service.Type("q"));
    EXPECT_EQ(service.WaitExit(15000), 0);
}

// ---- Command port ---------------------------------------------------------------------------

class CommandPort : public ::testing::Test {
protected:
    // One master and one preview service serve all tests of the suite, so a test must leave the
    // service running and use connections of its own. The order counts: the master's folder also
    // holds the preview program and its settings, and the login needs the running master before it
    // can yield the ticket.
    static void SetUpTestSuite()
    {
        master = new qsvtest::MasterRun();
        port = qsvtest::FreePort();
        master->mgrItems = "<item oid=\"PREVIEW_SRV_INIT_STATUS\" value=\"x\"/>"
                           "<item oid=\"PREVIEW_SRV_PORT\" value=\"" + std::to_string(port) + "\"/>"
                           "<item oid=\"MASTER_SRV_USERNAME\" value=\"admin\"/>"
                           "<item oid=\"MASTER_SRV_PASSWORD\" value=\"" + std::string(qsvtest::kAdminPassword) + "\"/>";
        ASSERT_TRUE(master->Start()) << master->service.Output();
        ServiceProcess::CopyExecutable(master->dir, kExe);
        // A fatal assertion inside a helper function leaves only that helper; the macro makes it
        // end the setup here too.
        ASSERT_NO_FATAL_FAILURE(pvtest::StartPreviewService(master->dir, preview, &port));
        // The clients present the ticket of the test's own login.
        ASSERT_EQ(DllInit() & 0xFFFFFFFFu, 0u);
        ASSERT_EQ(ConnectToTVK("127.0.0.1", master->port, 5000) & 0xFFFFFFFFu, 0u);
        MASTER_SYSTEM_INFO info;
        ASSERT_EQ(QSV_Login(L"admin", L"482957", L"command-port", info) & 0xFFFFFFFFu, 0u);
        WallViewClient::SetDefaultTicket(info.ticket);
    }
    // The preview service is stopped before the master is deleted, since it runs in the folder
    // that the master object owns.
    static void TearDownTestSuite()
    {
        WallViewClient::SetDefaultTicket(L"");
        pvtest::StopPreviewService(preview, false);
        preview.reset();
        DisConnect();
        DllUninit();
        delete master;
        master = nullptr;
    }
    static qsvtest::MasterRun *master;
    static std::unique_ptr<ServiceProcess> preview;
    static int port;
};
qsvtest::MasterRun *CommandPort::master = nullptr;
std::unique_ptr<ServiceProcess> CommandPort::preview;
int CommandPort::port = 0;

std::string Status(const WirePacket &p)
{
    const std::wstring text = p.BodyText();
    const auto a = text.find(L"<status>");
    const auto b = text.find(L"</status>");
    if (a == std::wstring::npos || b == std::wstring::npos)
        return "<none>";
    return std::string(text.begin() + static_cast<long>(a) + 8, text.begin() + static_cast<long>(b));
}

TEST_F(CommandPort, FramingAndReplies)
{
    WallViewClient client;
    ASSERT_TRUE(client.Connect(port));
    // Two complete frames and half a third: exactly the first two.
    const std::string a = WallViewClient::Packet(0x8877, 1, 0x7777, L"<request/>");
    const std::string b = WallViewClient::Packet(0x8877, 2, 0x7777, L"");
    const std::string c = WallViewClient::Packet(0x8877, 3, 0x7777, L"<request version=\"1\"/>");
    // All of it goes out in one write, so the service has to find the frame borders itself and
    // keep the unfinished rest of the third frame.
    ASSERT_TRUE(client.SendRaw(a + b + c.substr(0, c.size() / 2)));
    WirePacket p;
    ASSERT_TRUE(client.WaitReply(1, p, 10000));
    EXPECT_EQ(Status(p), "281479271682053");
    ASSERT_TRUE(client.WaitReply(2, p, 10000)) << "a header-only frame is dispatched";
    // No answer may come for half a frame. The other half then follows on the same connection and
    // must complete the same request 3.
    EXPECT_FALSE(client.WaitReply(3, p, 300));
    ASSERT_TRUE(client.SendRaw(c.substr(c.size() / 2)));
    ASSERT_TRUE(client.WaitReply(3, p, 10000));
    const std::wstring text = p.BodyText();
    const auto end = text.find(L"</end>");
    ASSERT_NE(end, std::wstring::npos);
    // Searches backwards from the closing tag for the last dot. With the dot at 20 and the tag at
    // 23, the counter is the 2 characters from 21 on.
    const auto dot = text.rfind(L'.', end);
    EXPECT_GT(std::stoul(text.substr(dot + 1, end - dot - 1)), 0ul) << "the end text closes with the counter";

    // Three keep-alives: one answer, no task.
    ASSERT_TRUE(client.SendRaw(WallViewClient::Packet(0x8877, 0, 1, L"") + WallViewClient::Packet(0x8877, 0, 1, L"") +
                               WallViewClient::Packet(0x8877, 0, 1, L"")));
    // Keep-alives carry the number 0, so the answer is recognised by its type in words[2] and not
    // by a reply number.
    ASSERT_TRUE(client.WaitPacket([](const WirePacket &k) { return k.words[2] == 1; }, p, 10000));
    EXPECT_EQ(p.words[0], 0x8877u);
    // words[8] is the body length, at byte 8 * 4 = 32 of the header: 0 means the header stands
    // alone.
    EXPECT_EQ(p.words[8], 0u);
    // (A start names a signal the master must know; a stop is answered alike.)
    const std::uint32_t probe = client.StartEcho(L"RT_SIGNAL.none", L"stop");
    ASSERT_TRUE(client.WaitReply(probe, p, 10000));
    EXPECT_EQ(p.words[2], 0x8001u);
    EXPECT_EQ(p.words[8], 0u) << "an echo request is answered by its own header";
    EXPECT_EQ(p.body, "");
    for (const auto &left : client.Packets())
        EXPECT_NE(left.words[2], 1u) << "one answer for three keep-alives";
}

TEST_F(CommandPort, OversizedBodyClosesThatConnectionOnly)
{
    WallViewClient bad, good;
    ASSERT_TRUE(bad.Connect(port));
    ASSERT_TRUE(good.Connect(port));
    std::string header = WallViewClient::Packet(0x8877, 9, 0x7777, L"");
    const std::uint32_t huge = 0x7FFFFFF0u;
    // Overwrites the body length at byte 32 with 2147483632, which is still positive as a signed
    // 32-bit number. No body is sent: the service has to refuse on the header alone and not wait
    // for the data.
    std::memcpy(header.data() + 32, &huge, 4);
    ASSERT_TRUE(bad.SendRaw(header));
    EXPECT_TRUE(bad.WaitClosed(10000));
    WirePacket p;
    // Sent only after the bad connection has been closed, so the reply shows that the service and
    // its other connections outlived it.
    ASSERT_TRUE(good.SendRaw(WallViewClient::Packet(0x8877, 5, 0x7777, L"")));
    EXPECT_TRUE(good.WaitReply(5, p, 10000));
    EXPECT_FALSE(good.Closed());
}

TEST_F(CommandPort, PullOfUnknownIds)
{
    WallViewClient client;
    ASSERT_TRUE(client.Connect(port));
    WirePacket p;
    // Ids the master does not know are refused at once, and named.
    for (const wchar_t *id : {L"RT_WALL.nowhere", L"RT_SIGNAL.later"}) {
        ASSERT_TRUE(client.WaitReply(client.Pull({id}), p, 10000));
        // The status travels as decimal text, so the hexadecimal code is converted first:
        // 0x1000100001012 becomes "281479271682066".
        EXPECT_EQ(Status(p), std::to_string(0x1000100001012ull));
        EXPECT_NE(p.BodyText().find(L"<item>" + std::wstring(id) + L"</item>"), std::wstring::npos);
    }
}

} // namespace
