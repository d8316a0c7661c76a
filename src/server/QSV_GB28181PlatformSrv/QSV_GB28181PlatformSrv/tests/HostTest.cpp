// The GB28181 platform service as its own process in a temporary runtime
// folder: the command line (with a unit folder and a systemctl of the
// test's own), the console run with its init status, the single instance,
// "q" and SIGTERM, with the master down.
#include "service_process.h"
#include "test_support.h"
#include "secret_proof.h"
#include "wire_client.h"

#include <QSV_CommonHelper/ServiceAuth.h>
#include <devtest/TestPorts.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using qsvtest::ServiceProcess;
using qsvtest::TempDir;
using qsvtest::WaitUntil;

const char *kExe = "QSV_GB28181PlatformSrv";

struct GbRuntime {
    TempDir dir;
    int port = qsvtest::FreePort();
    // The master's address: held, so that no master of a test running
    // alongside can take it while the service keeps logging in there.
    devtest::HeldTcpPort noMaster;
    GbRuntime()
    {
        // The program and its shared libraries (no master: it is down).
        for (const auto &e : fs::directory_iterator(fs::path(PLEXA_RUNTIME_DIR)))
            if (e.is_regular_file() && e.path().filename().string().find(".so") != std::string::npos)
                fs::copy_file(e.path(), dir.path() / e.path().filename(), fs::copy_options::overwrite_existing);
        ServiceProcess::CopyExecutable(dir, kExe);
        Reset();
    }
    // The settings with the init status "x". The program is copied once: a
    // copy over it right after a run can meet the file still busy as text.
    void Reset()
    {
        // The master is down: SERVERIP names a port nobody listens on (or can).
        qsvtest::WriteFile(dir.path() / "ServiceMgrConfig.xml",
                           "<?xml version=\"1.0\"?><result><config>"
                           "<item oid=\"GB28181_SRV_INIT_STATUS\" value=\"x\"/>"
                           "<item oid=\"GB28181_SRV_PORT\" value=\"" + std::to_string(port) + "\"/>"
                           "<item oid=\"SERVERIP\"><serverip><item>tcp://127.0.0.1:" +
                               std::to_string(noMaster.Port()) + "</item></serverip></item>"
                           "<item oid=\"MASTER_SRV_USERNAME\" value=\"gb\"/></config></result>");
    }
    // A unit folder and a systemctl of the test's own (it notes its
    // arguments in "systemctl.log"): the environment entries for them, with
    // the test-only library that makes the program take them.
    std::vector<std::string> UnitEnv() const
    {
        const fs::path units = dir.path() / "units";
        fs::create_directories(units);
        const fs::path fake = dir.path() / "systemctl";
        std::ofstream(fake) << "#!/bin/sh\necho \"$@\" >> \"" << (dir.path() / "systemctl.log").string()
                            << "\"\nexit 0\n";
        fs::permissions(fake, fs::perms::owner_all);
        return {"PLEXA_TEST_UNIT_DIR=" + units.string(), "PLEXA_TEST_SYSTEMCTL=" + fake.string(),
                qsvtest::ServiceTestSettings()};
    }
    std::string InitStatus() const
    {
        return qsvtest::ConfigValueForTest(dir.path() / "ServiceMgrConfig.xml", "GB28181_SRV_INIT_STATUS");
    }
};

struct RunResult {
    int code = -1;
    std::string output;
};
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

TEST(GbHost, VersionInstallDeleteWithTheTestsUnitFolder)
{
    GbRuntime rt;
    const std::vector<std::string> env = rt.UnitEnv();
    const fs::path units = rt.dir.path() / "units";

    RunResult version = RunOnce(rt.dir, "version", {"-version"}, env);
    EXPECT_EQ(version.code, 0);
    EXPECT_NE(version.output.find("\tThe QSV_GB28181PlatformSrv is not installed.\n"), std::string::npos)
        << version.output;
    RunResult install = RunOnce(rt.dir, "install", {"-install"}, env);
    EXPECT_EQ(install.code, 0);
    const fs::path unit = units / "QSV_GB28181PlatformSrv.service";
    ASSERT_TRUE(fs::exists(unit)) << install.output;
    EXPECT_NE(qsvtest::ReadFile(unit).find("Description=TVK Plexa GB28181Platform Service"), std::string::npos);
    RunResult del = RunOnce(rt.dir, "delete", {"-delete"}, env);
    EXPECT_EQ(del.code, 0);
    EXPECT_FALSE(fs::exists(unit)) << del.output;
}

TEST(GbHost, InstallHandsTheSettingsAndThePlatformFileToTheAccount)
{
    GbRuntime rt;
    std::vector<std::string> env = rt.UnitEnv();
    const qsvtest::AccountTool account(rt.dir.path(), true);
    env.push_back(account.Env());
    const fs::path settings = rt.dir.path() / "ServiceMgrConfig.xml";
    const fs::path platform = rt.dir.path() / "GB28181PlatformDevice.xml";
    qsvtest::WriteFile(platform, "<?xml version=\"1.0\"?><result/>");
    qsvtest::WriteFile(rt.dir.path() / "ServiceMgrConfig.key", "k");
    for (const fs::path &f : {settings, platform})
        fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read);

    RunResult install = RunOnce(rt.dir, "install", {"-install"}, env);
    EXPECT_EQ(install.code, 0) << install.output;
    EXPECT_EQ(qsvtest::ReadFile(account.log), "getent passwd plexa\n") << "the account is there already";
    EXPECT_NE(qsvtest::ReadFile(rt.dir.path() / "units" / "QSV_GB28181PlatformSrv.service").find("User=plexa\n"),
              std::string::npos);
    for (const fs::path &f : {settings, platform, rt.dir.path() / "ServiceMgrConfig.key"}) {
        struct stat st {};
        ASSERT_EQ(::stat(f.c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << f;
        if (::geteuid() == 0) {
            EXPECT_EQ(st.st_uid, qsvtest::AccountTool::kToolUid) << f;
        }
    }
}

TEST(GbHost, ConsoleRunInitStatusSingleInstanceQuitAndSignal)
{
    GbRuntime rt;
    ServiceProcess service(rt.dir, "console", kExe);
    ASSERT_TRUE(service.StartWith({"-console"}));
    bool sawZero = false;
    ASSERT_TRUE(WaitUntil([&] {
        const std::string s = rt.InitStatus();
        sawZero = sawZero || s == "0";
        return s == "1";
    }, 30000)) << service.Output();
    EXPECT_TRUE(sawZero) << "\"0\" from the run's start";
    // The command port refuses a connection without the services' secret,
    // which the first start made and stored encrypted beside the program...
    qsvtest::WireClient stranger;
    ASSERT_TRUE(stranger.Connect(rt.port));
    ASSERT_TRUE(stranger.SendRaw(qsvtest::WireClient::Encode(1, 0xB008)));
    EXPECT_FALSE(stranger.Read(20000));
    EXPECT_TRUE(stranger.WaitClosed(20000)) << "a request before a credential closes the connection";
    const std::string secret = serviceauth::ReadServiceSecret(rt.dir.wpath());
    ASSERT_EQ(secret.size(), 64u);
    EXPECT_EQ(qsvtest::ReadFile(rt.dir.path() / "ServiceMgrConfig.xml").find(secret), std::string::npos);
    // ... and with it answers, with the master down.
    qsvtest::WireClient c;
    ASSERT_TRUE(c.Connect(rt.port));
    std::string why;
    ASSERT_TRUE(qsvtest::ProveServicesSecret(c, secret, 10000, nullptr, &why, 7)) << why;
    ASSERT_TRUE(c.SendRaw(qsvtest::WireClient::Encode(1, 0xB008)));
    auto reply = c.Read(10000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->words[1], 1u);
    c.Close();

    // A second instance in the same folder gives way; "-version" and "-stop"
    // are not refused (only the running service holds the lock).
    RunResult second = RunOnce(rt.dir, "second", {"-console"}, {});
    EXPECT_EQ(second.code, 0);
    EXPECT_EQ(second.output.find("Start GB28181 Service"), std::string::npos) << second.output;
    RunResult version = RunOnce(rt.dir, "version", {"-version"}, {});
    EXPECT_EQ(version.code, 0);
    EXPECT_NE(version.output.find("QSV_GB28181PlatformSrv"), std::string::npos) << version.output;
    const std::vector<std::string> env = rt.UnitEnv();
    ASSERT_EQ(RunOnce(rt.dir, "install", {"-install"}, env).code, 0);
    RunResult stop = RunOnce(rt.dir, "stop", {"-stop"}, env);
    EXPECT_EQ(stop.code, 0) << stop.output;
    EXPECT_NE(stop.output.find("\tThe QSV_GB28181PlatformSrv is stoped.\n"), std::string::npos) << stop.output;
    EXPECT_NE(qsvtest::ReadFile(rt.dir.path() / "systemctl.log").find("stop QSV_GB28181PlatformSrv.service"),
              std::string::npos);

    ASSERT_TRUE(service.Type("q"));
    EXPECT_EQ(service.WaitExit(20000), 0) << service.Output();

    rt.Reset(); // init status "x" again, so "1" is this run's
    ServiceProcess again(rt.dir, "again", kExe);
    ASSERT_TRUE(again.StartWith({"-console"}));
    ASSERT_TRUE(WaitUntil([&] { return rt.InitStatus() == "1"; }, 30000));
    ASSERT_TRUE(again.Kill(SIGTERM));
    EXPECT_EQ(again.WaitExit(20000), 0) << again.Output();
}

} // namespace
