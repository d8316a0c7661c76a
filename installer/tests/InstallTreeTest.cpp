// The installed system end to end: `cmake --install` of this build into a
// temporary prefix as root (the services' "-install" pointed at a unit folder
// and an account tool of the test), the installed master started as the
// services' account (not root) and logged in to, an upgrade over it, and the
// removal as `make uninstall` does it: each service's "-delete", then the
// installed Purgel, after which nothing of the installation is left. The
// account writes only its state folder ("var/"): no folder of a program, on
// a run path or holding a plug-in is its, so it cannot place a library or a
// program that root's runs of the installed programs load.
#include "master_client.h"
#include "service_process.h"
#include "test_support.h"
#include "wire_client.h"

#include <devtest/children.h>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <fstream>
#include <set>
#include <sstream>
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
// Every service "-install" registers, the network service included.
const char *const kUnits[] = {"QSV_Service", "QSV_VideoPreviewSrv", "QSV_GB28181PlatformSrv", "Kandor"};
constexpr const char *kSetpriv = "/usr/bin/setpriv";

// The output of a command run through the shell.
std::string CommandOutput(const std::string &command)
{
    std::string out;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// The names a shared object exports (`nm -D --defined-only`), mangled.
std::string DynamicSymbols(const fs::path &file)
{
    return CommandOutput("nm -D --defined-only '" + file.string() + "' 2>/dev/null");
}

// Runs a program to its end (at most timeoutMs, then its group is killed)
// with the test's environment and `extraEnv`; its output goes to `out`.
// The exit code, or -1.
int RunProgram(const std::vector<std::string> &args, const std::vector<std::string> &extraEnv, const fs::path &out,
               int timeoutMs = 60000)
{
    // An installed program, or the install that runs them, acts on the test's
    // system only: never started without the test-only library.
    if (const std::string refused = TestSystemRefusal(args, extraEnv); !refused.empty()) {
        std::ofstream(out, std::ios::app) << refused << "\n";
        return -1;
    }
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

// As the account: makes `file` (never over an existing name, never through a
// link) holding `content`, or a copy of `from` when given; 0 or the errno of
// the failure. The child calls nothing that allocates.
int PlaceAsAccount(const fs::path &file, const std::string &content, const fs::path &from = {})
{
    const std::string target = file.string();
    const std::string source = from.string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(kGid) != 0 || ::setuid(kUid) != 0)
            ::_exit(250);
        const int in = source.empty() ? -1 : ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
        if (!source.empty() && in < 0)
            ::_exit(251);
        const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755);
        if (out < 0)
            ::_exit(errno);
        if (in < 0) {
            if (::write(out, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
                ::_exit(252);
        } else {
            char buffer[8192];
            for (ssize_t n; (n = ::read(in, buffer, sizeof buffer)) > 0;)
                if (::write(out, buffer, static_cast<size_t>(n)) != n)
                    ::_exit(252);
        }
        ::_exit(::close(out) == 0 ? 0 : 253);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool IsElf(const fs::path &file)
{
    char head[4] = {};
    std::ifstream(file, std::ios::binary).read(head, sizeof head);
    return std::string(head, sizeof head) == std::string("\x7f") + "ELF";
}

// The folders of an ELF file's run path (RUNPATH or RPATH), $ORIGIN resolved.
std::vector<fs::path> RunPathFolders(const fs::path &elf)
{
    std::vector<fs::path> folders;
    std::istringstream lines(CommandOutput("readelf -d '" + elf.string() + "' 2>/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("path: [");
        if (at == std::string::npos ||
            (line.find("(RUNPATH)") == std::string::npos && line.find("(RPATH)") == std::string::npos))
            continue;
        const std::string list = line.substr(at + 7, line.find(']', at) - at - 7);
        std::istringstream entries(list);
        for (std::string entry; std::getline(entries, entry, ':');) {
            for (const std::string origin : {"${ORIGIN}", "$ORIGIN"})
                if (entry.compare(0, origin.size(), origin) == 0)
                    entry = elf.parent_path().string() + entry.substr(origin.size());
            if (!entry.empty())
                folders.push_back(fs::weakly_canonical(entry));
        }
    }
    return folders;
}

// The shared objects a program loaded (its LD_DEBUG=libs lines
// "calling init: <file>"), the loader itself and the program left out.
std::set<fs::path> LoadedObjects(const std::vector<std::string> &args, std::vector<std::string> env,
                                 const fs::path &out)
{
    fs::remove(out);
    env.push_back("LD_DEBUG=libs");
    RunProgram(args, env, out);
    std::set<fs::path> objects;
    std::istringstream lines(ReadFile(out));
    const std::string mark = "calling init: ";
    for (std::string line; std::getline(lines, line);)
        if (const std::size_t at = line.find(mark); at != std::string::npos)
            objects.insert(fs::path(line.substr(at + mark.size())));
    return objects;
}

// Every entry of `top` (itself included) outside `except` that is not root's.
std::vector<fs::path> NotRootsOutside(const fs::path &top, const fs::path &except)
{
    std::vector<fs::path> found;
    if (OwnerOf(top).uid != 0)
        found.push_back(top);
    std::error_code ec;
    for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path() == except) {
            it.disable_recursion_pending();
            continue;
        }
        if (OwnerOf(it->path()).uid != 0)
            found.push_back(it->path());
    }
    return found;
}

// Sets the "value" of items of a settings file (adding missing ones) and its
// first "SERVERIP" address, in place: the file stays its owner's.
void SetItems(const fs::path &file, const std::vector<std::pair<std::string, std::string>> &items,
              const std::string &serverIp)
{
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(file.c_str())) << file;
    pugi::xml_node config = doc.child("result").child("config");
    for (const auto &[key, value] : items) {
        pugi::xml_node item = config.find_child_by_attribute("item", "oid", key.c_str());
        if (!item) {
            item = config.append_child("item");
            item.append_attribute("oid") = key.c_str();
        }
        if (!item.attribute("value"))
            item.append_attribute("value");
        item.attribute("value") = value.c_str();
    }
    pugi::xml_node address =
        config.find_child_by_attribute("item", "oid", "SERVERIP").child("serverip").child("item");
    ASSERT_TRUE(address) << file;
    address.text() = serverIp.c_str();
    std::ostringstream text;
    doc.save(text);
    WriteFile(file, text.str());
}

// The install step's scripts: every cmake_install.cmake of the build and
// each script they include by path (the last pass among them).
std::vector<fs::path> InstallScripts(const fs::path &build)
{
    std::vector<fs::path> scripts;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(build, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name == "CMakeFiles" || name == "bin" || name == "lib" || name == "tests" ||
                                   name == "artifacts" || name == "_deps")) {
            it.disable_recursion_pending();
            continue;
        }
        if (name != "cmake_install.cmake")
            continue;
        scripts.push_back(it->path());
        std::istringstream lines(ReadFile(it->path()));
        for (std::string line; std::getline(lines, line);) {
            const std::size_t at = line.find("include(\"");
            if (at == std::string::npos)
                continue;
            const fs::path included = line.substr(at + 9, line.find('"', at + 9) - at - 9);
            if (included.filename() != "cmake_install.cmake")
                scripts.push_back(included);
        }
    }
    return scripts;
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
        m_state = m_prefix / "var";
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

    // What `make uninstall` runs: each service's "-stop" and "-delete"
    // (Kandor's "-u"), then Purgel.
    void Uninstall()
    {
        for (const char *service : kServices)
            EXPECT_EQ(RunProgram({(m_prefix / service).string(), "-stop", "-delete"}, m_env, m_log), 0)
                << service << "\n"
                << ReadFile(m_log);
        EXPECT_EQ(RunProgram({(m_prefix / "Kandor").string(), "-u"}, m_env, m_log), 0) << ReadFile(m_log);
        EXPECT_EQ(RunProgram({(m_prefix / "Purgel").string(), "-S"}, m_env, m_log), 0) << ReadFile(m_log);
    }

    // Starts the installed master as the account on a free port pair.
    int StartMaster(std::unique_ptr<ServiceProcess> &master)
    {
        return LaunchOnFreePorts([&](int port) -> ServiceProcess * {
            const fs::path config = m_state / "ServiceMgrConfig.xml";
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

    // Starts an installed service as the account in the console; it is up
    // when its init status item reads "1".
    std::unique_ptr<ServiceProcess> StartAsAccount(const std::string &program, const std::string &initItem)
    {
        auto service = std::make_unique<ServiceProcess>(m_home, program, kSetpriv);
        const bool started = service->StartWith({"--reuid=" + std::to_string(kUid), "--regid=" + std::to_string(kGid),
                                                 "--clear-groups", "--", (m_prefix / program).string(), "-console"},
                                                {"HOME=" + m_home.path().string()});
        EXPECT_TRUE(started) << program;
        EXPECT_TRUE(WaitUntil([&] { return ConfigValueForTest(m_state / "ServiceMgrConfig.xml", initItem) == "1"; },
                              30000))
            << program << "\n"
            << service->Output();
        return service;
    }

    TempDir m_root;
    TempDir m_home;
    AccountTool m_tool{m_root.path()};
    fs::path m_prefix, m_state, m_units, m_systemctl;
    fs::path m_log = m_root.path() / "install.log";
    std::vector<std::string> m_env;
};

TEST_F(InstallTreeTest, InstalledMasterRunsAsTheAccountAndPurgelLeavesNothing)
{
    ASSERT_EQ(Install(), 0) << ReadFile(m_log);

    // The runtime tree as bin/ lays it out, root's, without the simulators.
    for (const char *file : {"QSV_Service", "QSV_VideoPreviewSrv", "QSV_GB28181PlatformSrv", "Kandor", "Purgel",
                             "PlexaExplorer", "QSV_ServiceMgr", "ResDB/QSV_Database.so", "QSV_Database.sql",
                             "libplexa_os.so", "lang/PlexaExplorer_en.xml", "processor.xml", "install_record.dat"}) {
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
    // Nor does the install step, which runs as root: no test switch reaches
    // it through the environment.
    const std::vector<fs::path> scripts = InstallScripts(PLEXA_BUILD_DIR);
    EXPECT_TRUE(std::any_of(scripts.begin(), scripts.end(),
                            [](const fs::path &p) { return p.filename() == "PlexaInstallFinish.cmake"; }));
    for (const fs::path &script : scripts)
        EXPECT_EQ(ReadFile(script).find("PLEXA_TEST_"), std::string::npos) << script;
    const std::string record = ReadFile(m_prefix / "install_record.dat");
    EXPECT_NE(record.find("\"" + (m_prefix / "QSV_Service").string() + "\""), std::string::npos) << record;

    // The account was made and given what the services write: its state
    // folder, and nothing else of the tree.
    EXPECT_NE(ReadFile(m_tool.log).find("useradd"), std::string::npos) << ReadFile(m_tool.log);
    const Owner top = OwnerOf(m_prefix);
    EXPECT_EQ(top.uid, 0u);
    EXPECT_EQ(top.gid, 0u);
    EXPECT_EQ(top.mode, 0755u);
    const Owner state = OwnerOf(m_state);
    EXPECT_EQ(state.uid, kUid);
    EXPECT_EQ(state.mode, 0700u);
    const Owner db = OwnerOf(m_state / "VResource");
    EXPECT_EQ(db.uid, kUid);
    EXPECT_EQ(db.mode, 0700u);
    for (const char *file : {"ServiceMgrConfig.xml", "SERVERCONFIG.xml", "PreviewConfig.xml", "config.ini"}) {
        const Owner settings = OwnerOf(m_state / file);
        EXPECT_EQ(settings.uid, kUid) << file;
        EXPECT_EQ(settings.mode, 0600u) << file;
        EXPECT_FALSE(fs::exists(m_prefix / file)) << file;
    }
    // Nothing in the state folder is for others: files 0600 (or 0700),
    // folders 0700.
    for (const auto &e : fs::recursive_directory_iterator(m_state)) {
        const Owner o = OwnerOf(e.path());
        EXPECT_EQ(o.mode & 077, 0u) << e.path() << " mode " << std::oct << o.mode;
    }
    EXPECT_TRUE(NotRootsOutside(m_prefix, m_state).empty()) << NotRootsOutside(m_prefix, m_state).front();

    // The units start the installed programs as the account, in its state
    // folder.
    for (const char *service : kUnits) {
        const std::string unit = ReadFile(m_units / (std::string(service) + ".service"));
        EXPECT_NE(unit.find("ExecStart=\"" + (m_prefix / service).string() + "\""), std::string::npos) << unit;
        EXPECT_NE(unit.find("User=plexa\n"), std::string::npos) << unit;
        EXPECT_NE(unit.find("Restart=on-failure\n"), std::string::npos) << unit;
        EXPECT_NE(unit.find("WorkingDirectory=" + m_state.string() + "\n"), std::string::npos) << unit;
    }

    // No folder that holds a program, a library or a plug-in, nor any on a
    // run path of an installed program, takes a new file from the account.
    std::set<fs::path> folders = {m_prefix, m_prefix.parent_path()};
    std::set<fs::path> runPaths;
    for (const auto &e : fs::recursive_directory_iterator(m_prefix)) {
        if (e.path() == m_state)
            continue;
        if (e.path().parent_path() == m_state || e.path().string().rfind(m_state.string() + "/", 0) == 0)
            continue;
        if (e.is_directory() && !e.is_symlink())
            folders.insert(e.path());
        if (e.is_regular_file() && !e.is_symlink() && IsElf(e.path()))
            for (const fs::path &folder : RunPathFolders(e.path()))
                runPaths.insert(folder);
    }
    EXPECT_TRUE(runPaths.count(fs::weakly_canonical(m_prefix))) << "the programs' run path is $ORIGIN";
    folders.insert(runPaths.begin(), runPaths.end());
    for (const fs::path &folder : folders) {
        const fs::path probe = folder / ".account-probe";
        EXPECT_NE(PlaceAsAccount(probe, "x"), 0) << folder;
        fs::remove(probe);
    }
    // Nor can it put a file of its own in a program's place.
    ASSERT_EQ(PlaceAsAccount(m_state / ".probe", "x"), 0);
    EXPECT_EQ(RenameAsAccount(m_state / ".probe", m_prefix / "QSV_Service"), EACCES);
    EXPECT_TRUE(fs::exists(m_state / ".probe"));
    fs::remove(m_state / ".probe");
    // The attack itself: as the account, a copy of each library root's
    // "QSV_Service -version" loads from the system, under the same name, in
    // each folder of its run path; the next run still loads none of them.
    const std::vector<std::string> version = {(m_prefix / "QSV_Service").string(), "-version"};
    const fs::path loadLog = m_root.path() / "loaded.log";
    const std::set<fs::path> loaded = LoadedObjects(version, m_env, loadLog);
    ASSERT_FALSE(loaded.empty()) << ReadFile(loadLog);
    std::vector<fs::path> planted;
    for (const fs::path &object : loaded) {
        if (object.string().rfind(m_prefix.string() + "/", 0) == 0)
            continue; // the installation's own, root's
        for (const fs::path &folder : RunPathFolders(m_prefix / "QSV_Service")) {
            const fs::path copy = folder / object.filename();
            if (fs::exists(copy))
                continue;
            if (PlaceAsAccount(copy, "", object) == 0)
                planted.push_back(copy);
        }
    }
    EXPECT_TRUE(planted.empty()) << "the account placed " << planted.front();
    const std::set<fs::path> loadedAfter = LoadedObjects(version, m_env, loadLog);
    for (const fs::path &copy : planted)
        EXPECT_EQ(loadedAfter.count(copy), 0u) << "root's program loaded " << copy << " of the account";
    for (const fs::path &copy : planted)
        fs::remove(copy);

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
    // Its database, its lock and its logs: in the state folder and in the
    // account's home, the account's; the setting it wrote (by a new file
    // renamed over the old one) is there, and nothing beside the programs.
    EXPECT_EQ(OwnerOf(m_state / "VResource" / "VResource.db").uid, kUid);
    EXPECT_TRUE(fs::exists(m_state / "QSV_Service.lock"));
    EXPECT_EQ(ConfigValueForTest(m_state / "ServiceMgrConfig.xml", "MASTER_SRV_INIT_STATUS"), "1");
    EXPECT_EQ(OwnerOf(m_state / "ServiceMgrConfig.xml").uid, kUid);
    EXPECT_TRUE(NotRootsOutside(m_prefix, m_state).empty()) << NotRootsOutside(m_prefix, m_state).front();
    const fs::path log = m_home.path() / "TVK_PlexaServer" / "logs" / "QSV_Service" / "QSV_Service.log";
    EXPECT_EQ(OwnerOf(log).uid, kUid) << log;

    // What an earlier layout left below the top folder: a plug-in folder
    // writable by the account's group, and a file of the account's in a
    // folder of the programs. The earlier steps move only what lies at the
    // top; the last pass makes these root's, writable by no one else.
    const fs::path plugins = m_prefix / "ResDB";
    ASSERT_EQ(::chown(plugins.c_str(), 0, kGid), 0);
    fs::permissions(plugins, fs::perms::group_write, fs::perm_options::add);
    const fs::path placed = m_prefix / "lang" / "earlier.xml";
    WriteFile(placed, "<earlier/>");
    ASSERT_EQ(::chown(placed.c_str(), kUid, kGid), 0);
    fs::permissions(placed, fs::perms::group_write | fs::perms::others_write, fs::perm_options::add);

    // An upgrade keeps the settings and the database, and the master starts
    // again on them (its administrator's password is the database's).
    const std::string settingsBefore = ReadFile(m_state / "ServiceMgrConfig.xml");
    ASSERT_EQ(Install(), 0) << ReadFile(m_log);
    for (const fs::path &p : {plugins, placed}) {
        const Owner o = OwnerOf(p);
        EXPECT_EQ(o.uid, 0u) << p;
        EXPECT_EQ(o.gid, 0u) << p;
        EXPECT_EQ(o.mode & 022, 0u) << p << " mode " << std::oct << o.mode;
    }
    EXPECT_TRUE(NotRootsOutside(m_prefix, m_state).empty()) << NotRootsOutside(m_prefix, m_state).front();
    EXPECT_EQ(ReadFile(m_state / "ServiceMgrConfig.xml"), settingsBefore);
    EXPECT_TRUE(fs::exists(m_state / "VResource" / "VResource.db"));
    EXPECT_EQ(OwnerOf(m_state / "ServiceMgrConfig.xml").uid, kUid);
    EXPECT_EQ(OwnerOf(m_state).uid, kUid);
    EXPECT_EQ(OwnerOf(m_prefix).mode, 0755u);
    {
        std::unique_ptr<ServiceProcess> master;
        const int port = StartMaster(master);
        ASSERT_NE(port, 0) << (master ? master->Output() : std::string());
        MasterClient client;
        ASSERT_TRUE(client.Connect(port));
        const Reply reply = client.Login("admin", "482957");
        EXPECT_EQ(reply.status.value_or(1), Master(0));
        master->Type("q");
        EXPECT_EQ(master->WaitExit(60000), 0) << master->Output();
    }
    EXPECT_EQ(ConfigValueForTest(m_state / "ServiceMgrConfig.xml", "MASTER_SRV_INIT_STATUS"), "1");

    Uninstall();
    EXPECT_FALSE(fs::exists(m_prefix)) << ReadFile(m_log);
    EXPECT_TRUE(fs::is_empty(m_prefix.parent_path()));
    EXPECT_TRUE(fs::is_empty(m_units));
}

// An installation of the earlier layout: the settings, the key, the database
// and the account's records beside the programs, the top folder the
// account's group's with mode 1775, and what the account made there (a lock,
// a library it planted). Installing over it moves every one of the
// account's files into the state folder, so no setting is lost and none of
// them lies beside the programs any more.
TEST_F(InstallTreeTest, AnEarlierLayoutIsMovedIntoTheStateFolderWithEverySetting)
{
    ASSERT_EQ(Install(), 0) << ReadFile(m_log);
    for (const auto &e : fs::directory_iterator(m_state))
        fs::rename(e.path(), m_prefix / e.path().filename());
    fs::remove(m_state);
    ASSERT_EQ(::chown(m_prefix.c_str(), 0, kGid), 0);
    fs::permissions(m_prefix, static_cast<fs::perms>(01775));
    std::string settings = ReadFile(m_prefix / "ServiceMgrConfig.xml");
    const std::string shipped = "tcp://0.0.0.0:8989";
    const std::size_t at = settings.find(shipped);
    ASSERT_NE(at, std::string::npos) << settings;
    settings.replace(at, shipped.size(), "tcp://127.0.0.1:4321");
    WriteFile(m_prefix / "ServiceMgrConfig.xml", settings); // in place: still the account's
    WriteFile(m_prefix / "VResource" / "VResource.db", "the database");
    ASSERT_EQ(::chown((m_prefix / "VResource" / "VResource.db").c_str(), kUid, kGid), 0);
    ASSERT_EQ(PlaceAsAccount(m_prefix / "snapshot.xml", "<snapshot/>"), 0);
    ASSERT_EQ(PlaceAsAccount(m_prefix / "QSV_Service.lock", ""), 0);
    ASSERT_EQ(PlaceAsAccount(m_prefix / "libfmt.so.9", "planted"), 0);
    ASSERT_EQ(OwnerOf(m_prefix / "SERVERCONFIG.xml").uid, kUid);

    ASSERT_EQ(Install(), 0) << ReadFile(m_log);

    EXPECT_EQ(ReadFile(m_state / "ServiceMgrConfig.xml"), settings);
    EXPECT_EQ(ReadFile(m_state / "VResource" / "VResource.db"), "the database");
    EXPECT_EQ(ReadFile(m_state / "snapshot.xml"), "<snapshot/>");
    EXPECT_EQ(ReadFile(m_state / "libfmt.so.9"), "planted"); // kept, off every path
    for (const char *file : {"ServiceMgrConfig.xml", "SERVERCONFIG.xml", "PreviewConfig.xml", "config.ini",
                             "snapshot.xml", "VResource/VResource.db"})
        EXPECT_EQ(OwnerOf(m_state / file).uid, kUid) << file;
    for (const char *file :
         {"ServiceMgrConfig.xml", "SERVERCONFIG.xml", "snapshot.xml", "VResource", "QSV_Service.lock", "libfmt.so.9"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(m_prefix / file))) << file;
    const Owner top = OwnerOf(m_prefix);
    EXPECT_EQ(top.uid, 0u);
    EXPECT_EQ(top.gid, 0u);
    EXPECT_EQ(top.mode, 0755u);
    EXPECT_EQ(OwnerOf(m_state).uid, kUid);
    EXPECT_EQ(OwnerOf(m_state).mode, 0700u);
    EXPECT_TRUE(NotRootsOutside(m_prefix, m_state).empty()) << NotRootsOutside(m_prefix, m_state).front();
    EXPECT_NE(PlaceAsAccount(m_prefix / "libfmt.so.9", "again"), 0);

    Uninstall();
    EXPECT_FALSE(fs::exists(m_prefix)) << ReadFile(m_log);
    EXPECT_TRUE(fs::is_empty(m_units));
}

// The preview and GB28181 services, started from the installation as the
// account with the master down, write their settings (their init status, the
// services' secret the first of them makes, its key) and their locks in the
// state folder, and find them again after a restart: the same secret, the
// same key, and nothing written beside the programs.
TEST_F(InstallTreeTest, TheServicesWriteTheirSettingsInTheStateFolderAndKeepThemAcrossARestart)
{
    ASSERT_EQ(Install(), 0) << ReadFile(m_log);
    const fs::path settings = m_state / "ServiceMgrConfig.xml";
    SetItems(settings,
             {{"PREVIEW_SRV_PORT", std::to_string(FreePort())},
              {"GB28181_SRV_PORT", std::to_string(FreePort())},
              {"GB28181_SIP_PORT", std::to_string(FreePort())},
              {"PREVIEW_SRV_INIT_STATUS", "x"},
              {"GB28181_SRV_INIT_STATUS", "x"}},
             "tcp://127.0.0.1:" + std::to_string(FreePort())); // nobody listens: the master is down
    const std::vector<std::pair<std::string, std::string>> services = {
        {"QSV_VideoPreviewSrv", "PREVIEW_SRV_INIT_STATUS"}, {"QSV_GB28181PlatformSrv", "GB28181_SRV_INIT_STATUS"}};

    std::string secret, key;
    for (int run = 0; run < 2; ++run) {
        for (const auto &[program, item] : services) {
            std::unique_ptr<ServiceProcess> service = StartAsAccount(program, item);
            EXPECT_TRUE(fs::exists(m_state / (program + ".lock"))) << program;
            service->Type("q");
            EXPECT_EQ(service->WaitExit(60000), 0) << service->Output();
            SetItems(settings, {{item, "x"}}, "tcp://127.0.0.1:" + std::to_string(FreePort()));
        }
        const std::string secretNow = ConfigValueForTest(settings, "SERVICES_SHARED_SECRET");
        EXPECT_EQ(secretNow.rfind("enc1:", 0), 0u) << secretNow;
        const std::string keyNow = ReadFile(m_state / "ServiceMgrConfig.key");
        EXPECT_FALSE(keyNow.empty());
        if (run == 0) {
            secret = secretNow;
            key = keyNow;
        } else {
            EXPECT_EQ(secretNow, secret) << "the secret made at the first start is kept";
            EXPECT_EQ(keyNow, key);
        }
        EXPECT_EQ(OwnerOf(settings).uid, kUid);
        EXPECT_EQ(OwnerOf(m_state / "ServiceMgrConfig.key").uid, kUid);
        EXPECT_TRUE(NotRootsOutside(m_prefix, m_state).empty()) << NotRootsOutside(m_prefix, m_state).front();
        for (const auto &[program, item] : services)
            EXPECT_FALSE(fs::exists(m_prefix / (program + ".lock"))) << program;
    }

    Uninstall();
    EXPECT_FALSE(fs::exists(m_prefix)) << ReadFile(m_log);
}

} // namespace
