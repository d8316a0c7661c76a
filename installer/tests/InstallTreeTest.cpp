// The installed system end to end: `cmake --install` of this build into a
// temporary prefix as root (the services' "-install" pointed at a unit folder
// and an account tool of the test), the installed master started as the
// services' account (not root) and logged in to, an upgrade over it, and the
// removal as `make uninstall` does it: each service's "-delete", then the
// installed Purgel, after which nothing of the installation is left.
#include "master_client.h"
#include "service_process.h"
#include "test_support.h"
#include "wire_client.h"

#include <devtest/children.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace qsvtest;

namespace {

constexpr unsigned kUid = AccountTool::kToolUid;
constexpr unsigned kGid = AccountTool::kToolGid;
const char *const kServices[] = {"QSV_Service", "QSV_VideoPreviewSrv", "QSV_GB28181PlatformSrv"};
constexpr const char *kSetpriv = "/usr/bin/setpriv";

// The names a shared object exports (`nm -D --defined-only`), mangled.
std::string DynamicSymbols(const fs::path &file)
{
    std::string out;
    const std::string command = "nm -D --defined-only '" + file.string() + "' 2>/dev/null";
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// Runs a program to its end (at most timeoutMs, then its group is killed)
// with the test's environment and `extraEnv`; its output goes to `out`.
// The exit code, or -1.
int RunProgram(const std::vector<std::string> &args, const std::vector<std::string> &extraEnv, const fs::path &out,
               int timeoutMs = 60000)
{
    devtest::ChildFiles files;
    files.Open(0, "/dev/null", O_RDONLY);
    files.Open(1, out.string(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    files.Dup2(1, 2);
    files.CloseFrom3();
    std::vector<std::string> argStore = args;
    std::vector<char *> argv;
    for (std::string &a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore(extraEnv);
    for (char **e = environ; *e; ++e)
        envStore.emplace_back(*e);
    std::vector<char *> env;
    for (std::string &e : envStore)
        env.push_back(e.data());
    env.push_back(nullptr);
    pid_t pid = -1;
    if (devtest::Spawn(&pid, args.front(), files, argv.data(), env.data()) != 0)
        return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            devtest::EndGroup(pid);
            ::waitpid(pid, nullptr, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    devtest::EndGroup(pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Owner {
    unsigned uid = 0, gid = 0, mode = 0;
    bool exists = false;
};

Owner OwnerOf(const fs::path &p)
{
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0)
        return {};
    return {static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_gid), static_cast<unsigned>(st.st_mode & 07777),
            true};
}

// As the account, renames `from` over `to`; 0 or the errno of the failure.
int RenameAsAccount(const fs::path &from, const fs::path &to)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kGid) != 0 || ::setuid(kUid) != 0)
            ::_exit(250);
        ::_exit(::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class InstallTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "installing hands files to the services' account: needs root";
        if (::access(kSetpriv, X_OK) != 0)
            GTEST_SKIP() << "no setpriv to start the master as the account";
        // The account reaches the prefix through the test's folder.
        fs::permissions(m_root.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
        // Its home: the master's logs and key go there.
        ASSERT_EQ(::chown(m_home.path().c_str(), kUid, kGid), 0);
        m_prefix = m_root.path() / "opt" / "plexa";
        m_units = m_root.path() / "units";
        fs::create_directories(m_units);
        m_systemctl = m_root.path() / "systemctl";
        std::ofstream(m_systemctl) << "#!/bin/sh\necho \"$*\" >> '" << (m_root.path() / "systemctl.log").string()
                                   << "'\n";
        fs::permissions(m_systemctl, fs::perms::owner_all);
        // The installed programs read no test setting: the test-only library
        // preloaded into them (and into cmake, which runs them) takes these.
        m_env = {"PLEXA_TEST_UNIT_DIR=" + m_units.string(), "PLEXA_TEST_SYSTEMCTL=" + m_systemctl.string(),
                 m_tool.Env(), ServiceTestSettings()};
    }

    int Install()
    {
        return RunProgram({PLEXA_CMAKE_COMMAND, "--install", PLEXA_BUILD_DIR, "--prefix", m_prefix.string()}, m_env,
                          m_log);
    }

    // What `make uninstall` runs: each service's "-stop" and "-delete", then Purgel.
    void Uninstall()
    {
        for (const char *service : kServices)
            EXPECT_EQ(RunProgram({(m_prefix / service).string(), "-stop", "-delete"}, m_env, m_log), 0)
                << service << "\n"
                << ReadFile(m_log);
        EXPECT_EQ(RunProgram({(m_prefix / "Purgel").string(), "-S"}, m_env, m_log), 0) << ReadFile(m_log);
    }

    // Starts the installed master as the account on a free port pair.
    int StartMaster(std::unique_ptr<ServiceProcess> &master)
    {
        return LaunchOnFreePorts([&](int port) -> ServiceProcess * {
            const fs::path config = m_prefix / "ServiceMgrConfig.xml";
            std::string text = ReadFile(config);
            const std::string shipped = "tcp://0.0.0.0:8989";
            if (const std::size_t at = text.find(shipped); at != std::string::npos)
                text.replace(at, shipped.size(), "tcp://127.0.0.1:" + std::to_string(port));
            else if (const std::size_t was = text.find("tcp://127.0.0.1:"); was != std::string::npos)
                text.replace(was, text.find('<', was) - was, "tcp://127.0.0.1:" + std::to_string(port));
            WriteFile(config, text); // in place: the file stays the account's
            master = std::make_unique<ServiceProcess>(m_home, "master", kSetpriv);
            const bool started = master->StartWith({"--reuid=" + std::to_string(kUid),
                                                    "--regid=" + std::to_string(kGid), "--clear-groups", "--",
                                                    (m_prefix / "QSV_Service").string(), "-console"},
                                                   {"HOME=" + m_home.path().string()});
            if (!started || !master->WaitForOutput("console mode", 60000))
                return nullptr;
            return master.get();
        });
    }

    TempDir m_root;
    TempDir m_home;
    AccountTool m_tool{m_root.path()};
    fs::path m_prefix, m_units, m_systemctl;
    fs::path m_log = m_root.path() / "install.log";
    std::vector<std::string> m_env;
};

TEST_F(InstallTreeTest, InstalledMasterRunsAsTheAccountAndPurgelLeavesNothing)
{
    ASSERT_EQ(Install(), 0) << ReadFile(m_log);

    // The runtime tree as bin/ lays it out, root's, without the simulators.
    for (const char *file : {"QSV_Service", "QSV_VideoPreviewSrv", "QSV_GB28181PlatformSrv", "Kandor", "Purgel",
                             "PlexaExplorer", "QSV_ServiceMgr", "ResDB/QSV_Database.so", "QSV_Database.sql",
                             "libplexa_os.so", "lang/PlexaExplorer_en.xml", "processor.xml", "config.ini",
                             "install_record.dat"}) {
        const Owner o = OwnerOf(m_prefix / file);
        EXPECT_TRUE(o.exists) << file;
        EXPECT_EQ(o.uid, 0u) << file;
    }
    EXPECT_EQ(OwnerOf(m_prefix / "QSV_Service").mode, 0755u);
    EXPECT_FALSE(fs::exists(m_prefix / "plexa_demo"));
    EXPECT_FALSE(fs::exists(m_prefix / "orv_simulator"));
    // The connection kit is installed without the simulator's test API.
    const std::string kitSymbols = DynamicSymbols(m_prefix / "Connection.so");
    EXPECT_NE(kitSymbols.find("TConnection5Login"), std::string::npos) << kitSymbols;
    EXPECT_EQ(kitSymbols.find("_ZN11TConnection3sim"), std::string::npos);
    EXPECT_NE(DynamicSymbols(fs::path(PLEXA_BUILD_DIR) / "bin" / "Connection.so").find("_ZN11TConnection3sim"),
              std::string::npos);
    // No installed program or library holds the name of a test setting:
    // none can be pointed elsewhere through its environment.
    int elfFiles = 0;
    for (const auto &e : fs::recursive_directory_iterator(m_prefix)) {
        if (!e.is_regular_file() || e.is_symlink())
            continue;
        const std::string bytes = ReadFile(e.path());
        if (bytes.compare(0, 4, "\x7f" "ELF") != 0)
            continue;
        ++elfFiles;
        EXPECT_EQ(bytes.find("PLEXA_TEST_"), std::string::npos) << e.path();
    }
    EXPECT_GT(elfFiles, 10);
    const std::string record = ReadFile(m_prefix / "install_record.dat");
    EXPECT_NE(record.find("\"" + (m_prefix / "QSV_Service").string() + "\""), std::string::npos) << record;

    // The account was made and given what the services write.
    EXPECT_NE(ReadFile(m_tool.log).find("useradd"), std::string::npos) << ReadFile(m_tool.log);
    const Owner top = OwnerOf(m_prefix);
    EXPECT_EQ(top.uid, 0u);
    EXPECT_EQ(top.gid, kGid);
    EXPECT_EQ(top.mode, 01775u);
    const Owner db = OwnerOf(m_prefix / "VResource");
    EXPECT_EQ(db.uid, kUid);
    EXPECT_EQ(db.mode, 0700u);
    for (const char *file : {"ServiceMgrConfig.xml", "SERVERCONFIG.xml", "PreviewConfig.xml"}) {
        const Owner settings = OwnerOf(m_prefix / file);
        EXPECT_EQ(settings.uid, kUid) << file;
        EXPECT_EQ(settings.mode, 0600u) << file;
    }

    // The units start the installed programs as the account.
    for (const char *service : kServices) {
        const std::string unit = ReadFile(m_units / (std::string(service) + ".service"));
        EXPECT_NE(unit.find("ExecStart=\"" + (m_prefix / service).string() + "\""), std::string::npos) << unit;
        EXPECT_NE(unit.find("User=plexa\n"), std::string::npos) << unit;
        EXPECT_NE(unit.find("Restart=on-failure\n"), std::string::npos) << unit;
    }

    // The sticky bit: the account replaces what it owns, never root's programs.
    WriteFile(m_prefix / ".probe", "x");
    ASSERT_EQ(::chown((m_prefix / ".probe").c_str(), kUid, kGid), 0);
    EXPECT_EQ(RenameAsAccount(m_prefix / ".probe", m_prefix / "QSV_Service"), EPERM);
    EXPECT_TRUE(fs::exists(m_prefix / ".probe"));
    fs::remove(m_prefix / ".probe");

    {
        std::unique_ptr<ServiceProcess> master;
        const int port = StartMaster(master);
        ASSERT_NE(port, 0) << (master ? master->Output() : std::string());
        MasterClient client;
        ASSERT_TRUE(client.Connect(port));
        const Reply reply = client.Login("admin", "482957");
        EXPECT_TRUE(reply.received);
        EXPECT_EQ(reply.status.value_or(1), Master(0));
        master->Type("q");
        EXPECT_EQ(master->WaitExit(60000), 0) << master->Output();
    }
    // Its database and logs: in the tree and in the account's home, the account's.
    EXPECT_EQ(OwnerOf(m_prefix / "VResource" / "VResource.db").uid, kUid);
    const fs::path log = m_home.path() / "TVK_PlexaServer" / "logs" / "QSV_Service" / "QSV_Service.log";
    EXPECT_EQ(OwnerOf(log).uid, kUid) << log;

    // An upgrade keeps the settings and the database.
    const std::string settingsBefore = ReadFile(m_prefix / "ServiceMgrConfig.xml");
    ASSERT_EQ(Install(), 0) << ReadFile(m_log);
    EXPECT_EQ(ReadFile(m_prefix / "ServiceMgrConfig.xml"), settingsBefore);
    EXPECT_TRUE(fs::exists(m_prefix / "VResource" / "VResource.db"));
    EXPECT_EQ(OwnerOf(m_prefix / "ServiceMgrConfig.xml").uid, kUid);

    Uninstall();
    EXPECT_FALSE(fs::exists(m_prefix)) << ReadFile(m_log);
    EXPECT_TRUE(fs::is_empty(m_prefix.parent_path()));
    EXPECT_TRUE(fs::is_empty(m_units));
}

} // namespace
