// The real QSV_Service executable in the console, on free loopback ports of a
// temporary copy of the runtime folder.
#include "master_client.h"
#include "service_process.h"
#include "wire_client.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <plexa_os/Service.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qsvtest;
namespace fs = std::filesystem;

namespace {

constexpr int kStartMs = 20000;
constexpr int kReplyMs = 5000;

std::u16string U16(const char *s)
{
    std::u16string out;
    while (*s)
        out += static_cast<char16_t>(*s++);
    return out;
}

// The resident memory of a process, in bytes (0 when unknown).
std::uint64_t ResidentBytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            std::uint64_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// A client that pipelines requests and never reads: sends `request` over and
// over without blocking until `maxBytes` are sent, the master closes the
// connection, or the master has taken nothing for `stallMs` (every buffer
// between the two full). The bytes sent.
std::uint64_t FloodWithoutReading(int fd, const std::string &request, std::uint64_t maxBytes, int stallMs)
{
    std::string burst;
    while (burst.size() < 64 * 1024)
        burst += request;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::uint64_t sent = 0;
    size_t at = 0;
    while (sent < maxBytes) {
        const ssize_t n = ::send(fd, burst.data() + at, burst.size() - at, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::uint64_t>(n);
            at = (at + static_cast<size_t>(n)) % burst.size();
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, stallMs) <= 0 || (p.revents & (POLLERR | POLLHUP)))
                break;
            continue;
        }
        break; // closed by the master
    }
    return sent;
}

class ServiceRun : public ::testing::Test {
protected:
    void StartService(const std::string &extra = "")
    {
        ServiceProcess::PrepareRuntime(dir);
        port = LaunchOnFreePorts([&](int p) -> ServiceProcess * {
            ServiceProcess::WriteConfig(dir, p, extra);
            return service.Start() && service.WaitForOutput("Press q or Q to exit.", kStartMs) ? &service : nullptr;
        });
        ASSERT_NE(port, 0) << service.Output();
    }
    TempDir dir;
    ServiceProcess service{dir};
    int port = 0;
};

} // namespace

TEST_F(ServiceRun, AnswersKeepAliveAndRequestsAndStopsCleanly)
{
    StartService();
    EXPECT_EQ(ConfigValue(dir.path() / "ServiceMgrConfig.xml", "MASTER_SRV_INIT_STATUS"), "1");
    EXPECT_EQ(ConfigValue(dir.path() / "SERVERCONFIG.xml", "LastRunStatus"), "1");

    WireClient a;
    ASSERT_TRUE(a.Connect(port));
    ASSERT_TRUE(a.SendRaw(WireClient::Encode(0, 1)));
    auto beat = a.Read(kReplyMs);
    ASSERT_TRUE(beat);
    EXPECT_EQ(beat->words[0], 0x8877u);
    EXPECT_EQ(beat->words[2], 1u);
    EXPECT_EQ(beat->words[8], 0u);

    // One request split over several segments: one reply.
    const std::string version = WireClient::Encode(7, 0x1001, U16("<request version=\"1\"/>"));
    ASSERT_TRUE(a.SendRaw(version.substr(0, 10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_TRUE(a.SendRaw(version.substr(10, 30)));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_TRUE(a.SendRaw(version.substr(40)));
    auto reply = a.Read(kReplyMs);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->words[1], 7u);
    EXPECT_EQ(reply->words[2], 0x1001u);
    EXPECT_EQ(reply->words[8], reply->body.size());
    EXPECT_NE(reply->body.find(std::string("P\0L\0E\0X\0A\0", 10)), std::string::npos);

    // Several requests in one segment, a keep-alive among them: each request
    // answered once, in order, plus one keep-alive frame.
    ASSERT_TRUE(a.SendRaw(WireClient::Encode(11, 0x2001) + WireClient::Encode(0, 1) + WireClient::Encode(12, 0x2002) +
                          WireClient::Encode(13, 0x2003)));
    std::vector<std::uint32_t> ids;
    int beats = 0;
    for (int i = 0; i < 4; ++i) {
        auto p = a.Read(kReplyMs);
        ASSERT_TRUE(p);
        if (p->words[2] == 1)
            ++beats;
        else
            ids.push_back(p->words[1]);
    }
    EXPECT_EQ(beats, 1);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{11, 12, 13}));
    EXPECT_FALSE(a.Read(300)); // nothing answered twice

    // An absurd body length closes only that connection.
    WireClient bad;
    ASSERT_TRUE(bad.Connect(port));
    std::string header = WireClient::Encode(5, 0x2001);
    header[32] = header[33] = header[34] = header[35] = '\xF0';
    ASSERT_TRUE(bad.SendRaw(header));
    EXPECT_TRUE(bad.WaitClosed(kReplyMs));
    WireClient garbage;
    ASSERT_TRUE(garbage.Connect(port));
    ASSERT_TRUE(garbage.SendRaw(std::string(64, '\xFF')));
    EXPECT_TRUE(garbage.WaitClosed(kReplyMs));

    ASSERT_TRUE(a.SendRaw(WireClient::Encode(0, 1)));
    ASSERT_TRUE(a.Read(kReplyMs));

    // A message connection on the port above is accepted.
    WireClient msg;
    EXPECT_TRUE(msg.Connect(port + 1));

    // A second instance is refused and the first keeps working.
    ServiceProcess second(dir, "second");
    ASSERT_TRUE(second.Start());
    EXPECT_EQ(second.WaitExit(kStartMs), 0);
    EXPECT_NE(second.Output().find("already an instance running"), std::string::npos) << second.Output();
    EXPECT_EQ(ConfigValue(dir.path() / "ServiceMgrConfig.xml", "MASTER_SRV_INIT_STATUS"), "1");
    ASSERT_TRUE(a.SendRaw(WireClient::Encode(0, 1)));
    ASSERT_TRUE(a.Read(kReplyMs));

    ASSERT_TRUE(service.Type("q"));
    EXPECT_EQ(service.WaitExit(kStartMs), 0) << service.Output();
    EXPECT_EQ(ConfigValue(dir.path() / "SERVERCONFIG.xml", "LastRunStatus"), "0");
    EXPECT_TRUE(a.WaitClosed(kReplyMs));
}

TEST_F(ServiceRun, KeepAliveClosesSilentCommandSessionsAndOrphanMessageSessions)
{
    StartService("<item oid=\"KEEPALIVE_TIMER\" value=\"200\"/><item oid=\"KEEPALIVE_MASTER\" value=\"4\"/>");

    // A message session whose login has not succeeded is closed once it is
    // older than the limit (4 s), with or without a command session.
    WireClient orphan;
    ASSERT_TRUE(orphan.Connect(port + 1));
    EXPECT_FALSE(orphan.WaitClosed(2000));
    EXPECT_TRUE(orphan.WaitClosed(8000));

    // A silent command session is closed after its limit (4 s); one that
    // keeps beating stays; the message session beside it, never logged in,
    // goes after the same limit.
    WireClient silent, beating, msg;
    ASSERT_TRUE(silent.Connect(port));
    ASSERT_TRUE(beating.Connect(port));
    ASSERT_TRUE(msg.Connect(port + 1));
    const auto start = std::chrono::steady_clock::now();
    bool silentClosed = false;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(12) && !silentClosed) {
        ASSERT_TRUE(beating.SendRaw(WireClient::Encode(0, 1)));
        ASSERT_TRUE(beating.Read(kReplyMs));
        silentClosed = silent.WaitClosed(500);
    }
    EXPECT_TRUE(silentClosed);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3500));
    EXPECT_TRUE(msg.WaitClosed(8000));

    service.Type("Q");
    EXPECT_EQ(service.WaitExit(kStartMs), 0);
}

// A port chosen free can be bound by another program before the master
// binds it. A master that cannot open its command listener has not started:
// it says so, shows no start banner and ends with an error (a client would
// otherwise reach the other program on that port).
TEST_F(ServiceRun, StartWithoutItsCommandListenerFailsAndEnds)
{
    ServiceProcess::PrepareRuntime(dir);
    const int taken = FreePortPair();
    ASSERT_NE(taken, 0);
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(taken));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(holder, 4), 0);

    ServiceProcess::WriteConfig(dir, taken, "");
    ASSERT_TRUE(service.Start());
    EXPECT_EQ(service.WaitExit(kStartMs), 1) << service.Output();
    const std::string out = service.Output();
    EXPECT_NE(out.find("no command listener could be opened"), std::string::npos) << out;
    EXPECT_NE(out.find("step 13 CTVKReqDispatcher failed"), std::string::npos) << out;
    EXPECT_NE(out.find("Server failed to start."), std::string::npos) << out;
    EXPECT_EQ(out.find("Server started successfully."), std::string::npos) << out;
    EXPECT_EQ(out.find("Press q or Q to exit."), std::string::npos) << out;
    EXPECT_EQ(ConfigValue(dir.path() / "ServiceMgrConfig.xml", "MASTER_SRV_INIT_STATUS"), "0");
    ::close(holder);
}

// "-install" gives the master's settings and its database folder to the
// service's account, which it creates when missing; the installed program's
// description carries the project's version.
TEST_F(ServiceRun, InstallHandsTheSettingsAndTheDatabaseFolderToTheAccount)
{
    ServiceProcess::PrepareRuntime(dir);
    ServiceProcess::WriteConfig(dir, FreePortPair(), "");
    const fs::path records = dir.path() / "VResource";
    fs::create_directories(records / "old");
    WriteFile(records / "old" / "master.db", "db");
    fs::permissions(records, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_read |
                                 fs::perms::others_exec);
    const fs::path units = dir.path() / "units";
    fs::create_directories(units);
    const fs::path fake = dir.path() / "systemctl";
    WriteFile(fake, "#!/bin/sh\nexit 0\n");
    fs::permissions(fake, fs::perms::owner_all);
    const AccountTool account(dir.path());

    const std::vector<std::string> env{"PLEXA_TEST_UNIT_DIR=" + units.string(),
                                       "PLEXA_TEST_SYSTEMCTL=" + fake.string(), account.Env(),
                                       ServiceTestSettings()};
    ASSERT_TRUE(service.StartWith({"-install"}, env));
    EXPECT_EQ(service.WaitExit(kStartMs), 0) << service.Output();
    EXPECT_EQ(ReadFile(account.log), AccountTool::CreateCalls());
    // The installed program describes itself with the project's version.
    ServiceProcess version(dir, "version");
    ASSERT_TRUE(version.StartWith({"-version"}, env));
    EXPECT_EQ(version.WaitExit(kStartMs), 0) << version.Output();
    EXPECT_NE(version.Output().find("\tVersion: " PLEXA_TEST_PROJECT_VERSION "\n"), std::string::npos)
        << version.Output();
    struct Want {
        fs::path path;
        unsigned mode;
    } wants[] = {{dir.path() / "ServiceMgrConfig.xml", 0600},
                 {records, 0700},
                 {records / "old", 0700},
                 {records / "old" / "master.db", 0600}};
    for (const Want &w : wants) {
        struct stat st {};
        ASSERT_EQ(::lstat(w.path.c_str(), &st), 0) << w.path;
        EXPECT_EQ(st.st_mode & 07777, w.mode) << w.path;
        if (::geteuid() == 0) {
            EXPECT_EQ(st.st_uid, AccountTool::kToolUid) << w.path;
        }
    }
}

// No test acts on the machine: the fixtures' starter refuses a command that
// acts on the system (a service program's "-install" and the rest, in any
// form the programs accept) unless the test-only library is preloaded and
// the unit folder and systemctl are the test's own. The refused program is
// never started: here a stand-in that leaves a mark.
TEST(TestSystem, TheStarterRefusesACommandActingOnTheSystemWithoutTheTestLibrary)
{
    TempDir dir;
    const fs::path mark = dir.path() / "ran";
    WriteFile(dir.path() / "probe", "#!/bin/sh\necho \"$*\" >> '" + mark.string() + "'\n");
    fs::permissions(dir.path() / "probe", fs::perms::owner_all);
    const std::string units = "PLEXA_TEST_UNIT_DIR=" + dir.path().string(),
                      systemctl = "PLEXA_TEST_SYSTEMCTL=" + (dir.path() / "probe").string();
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        bool starts;
    } const cases[] = {
        {{"-install"}, {}, false},
        {{"-INSTALL"}, {units, systemctl}, false},       // no library
        {{"-inst"}, {units, systemctl}, false},
        {{"-delete"}, {ServiceTestSettings()}, false}, // no folder of the test's
        {{"-S"}, {ServiceTestSettings(), units}, false},
        {{"-stop"}, {ServiceTestSettings(), "PLEXA_TEST_UNIT_DIR=units", systemctl}, false},
        {{"-i"}, {systemctl}, false},                  // Kandor's
        {{"-u"}, {}, false},
        {{"-version", "-install"}, {}, false},
        {{"-install"}, {ServiceTestSettings(), units, systemctl}, true},
        {{"-version"}, {}, true},
        {{"-console"}, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + " " + ::testing::PrintToString(c.env));
        fs::remove(mark);
        ServiceProcess probe(dir, "probe", "probe");
        EXPECT_EQ(probe.StartWith(c.args, c.env), c.starts) << probe.Output();
        if (c.starts) {
            EXPECT_EQ(probe.WaitExit(kStartMs), 0);
            EXPECT_TRUE(fs::exists(mark));
        } else {
            EXPECT_NE(probe.Output().find("refused: "), std::string::npos) << probe.Output();
            EXPECT_FALSE(fs::exists(mark)) << "a refused command ran";
        }
    }
}

// The test-only library, loaded, leaves nothing of the real system to a
// service program: a unit folder or systemctl the test did not name is a
// path under /dev/null, where nothing can be written or run, and without a
// stand-in account tool no account is made. Loaded here into the test itself
// with none of its settings; the shipped definition states its own account.
TEST(TestSystem, TheTestLibraryPointsEverySystemChangeAwayFromTheMachine)
{
    const char *names[] = {"PLEXA_TEST_UNIT_DIR", "PLEXA_TEST_SYSTEMCTL", "PLEXA_TEST_ACCOUNT_TOOL"};
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char *name : names)
        if (const char *v = std::getenv(name)) {
            saved.emplace_back(name, v);
            ::unsetenv(name);
        }
    void *library = ::dlopen(PLEXA_SERVICE_TEST_SETTINGS, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    plexa::os::ServiceDefinition def;
    def.name = "plexa-test-library-probe";
    def.createUser = true; // as the service programs state it
    plexa::os::ApplyServiceSystemForTest(def);
    plexa::os::SetServiceSystemForTest({});
    ::dlclose(library);
    for (const auto &[name, value] : saved)
        ::setenv(name.c_str(), value.c_str(), 1);
    EXPECT_EQ(def.unitDir.string().rfind("/dev/null/", 0), 0u) << def.unitDir;
    EXPECT_EQ(def.systemctl.string().rfind("/dev/null/", 0), 0u) << def.systemctl;
    EXPECT_FALSE(def.createUser);
    EXPECT_TRUE(def.accountTool.empty());
    // Nothing can be installed there, and nothing is.
    ASSERT_NE(def.unitDir, fs::path("/etc/systemd/system"));
    ASSERT_FALSE(def.createUser);
    EXPECT_FALSE(plexa::os::InstallService(def).ok);
    EXPECT_FALSE(plexa::os::IsServiceInstalled(def));

    // Without a test system a definition stays as its program states it.
    plexa::os::ServiceDefinition shipped;
    shipped.createUser = true;
    plexa::os::ApplyServiceSystemForTest(shipped);
    EXPECT_TRUE(shipped.createUser);
    EXPECT_EQ(shipped.unitDir, fs::path("/etc/systemd/system"));
}

// The test masters' launcher: a master that failed on ports another program
// took is replaced by one on new ports.
TEST(LaunchOnFreePorts, AMasterThatFailedOnItsPortsIsStartedAgainOnNewOnes)
{
    TempDir dir;
    ServiceProcess::PrepareRuntime(dir);
    std::vector<std::unique_ptr<ServiceProcess>> runs;
    int holder = -1;
    const int port = LaunchOnFreePorts([&](int p) -> ServiceProcess * {
        if (runs.empty()) {
            // The first ports are taken before the master binds them.
            holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(static_cast<std::uint16_t>(p));
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (holder < 0 || ::bind(holder, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
                ::listen(holder, 4) != 0)
                return nullptr;
        }
        ServiceProcess::WriteConfig(dir, p, "");
        runs.push_back(std::make_unique<ServiceProcess>(dir, "launch" + std::to_string(runs.size())));
        ServiceProcess &run = *runs.back();
        return run.Start() && run.WaitForOutput("Press q or Q to exit.", kStartMs) ? &run : nullptr;
    });
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_NE(port, 0);
    EXPECT_EQ(runs.front()->WaitExit(kStartMs), 1);
    ASSERT_TRUE(runs.back()->WaitListening({port, port + 1}, kStartMs));
    runs.back()->Type("q");
    EXPECT_EQ(runs.back()->WaitExit(kStartMs), 0);
    ::close(holder);
}

// A service that ended before the test typed into it: the keys are refused
// without SIGPIPE ending the test program, and only a signal the test did not
// send is told as the service's own end.
TEST(ServiceProcessEnd, KeysToAnEndedServiceAreRefusedAndOnlyAnUnsentSignalIsItsOwn)
{
    struct Case {
        const char *name;
        const char *body;    // the stand-in service's shell script, after closing its input
        int testSignal;      // sent by the test through Kill, 0 for none
        int unaskedSignal;   // what UnaskedEndSignal answers once it ended
    };
    const Case cases[] = {
        {"crash", "kill -SEGV $$\n", 0, SIGSEGV},
        {"plain-exit", "exit 3\n", 0, 0},
        {"killed-by-test", "while :; do sleep 1; done\n", SIGTERM, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path script = dir.path() / "stand-in.sh";
        WriteFile(script, std::string("#!/bin/sh\nexec 0<&-\necho ready\n") + c.body);
        fs::permissions(script, fs::perms::owner_all);
        ServiceProcess run(dir, "stand-in", "stand-in.sh");
        ASSERT_TRUE(run.StartWith({}));
        ASSERT_TRUE(run.WaitForOutput("ready", kStartMs));
        if (c.testSignal) {
            ASSERT_TRUE(run.Kill(c.testSignal));
        }
        ASSERT_TRUE(run.WaitEnded(kStartMs));
        EXPECT_FALSE(run.Type("q"));
        EXPECT_EQ(run.UnaskedEndSignal(), c.unaskedSignal);
    }
}

// A test master that crashed fails its test even when every check passed.
TEST(MasterRunEnd, AMasterEndedByASignalTheTestDidNotSendFailsTheTest)
{
    EXPECT_NONFATAL_FAILURE(
        {
            MasterRun master;
            if (master.Start()) {
                ::kill(master.service.Pid(), SIGSEGV);
                master.service.WaitEnded(kStartMs);
            }
        },
        "the master ended on signal 11");
}

TEST_F(ServiceRun, PreviousAbnormalRunIsReported)
{
    ServiceProcess::PrepareRuntime(dir);
    port = FreePortPair();
    ServiceProcess::WriteConfig(dir, port, "");
    // A run that crashed left "1" behind.
    WriteFile(dir.path() / "SERVERCONFIG.xml",
              "<result><config><item oid=\"LastRunStatus\" value=\"1\"/></config></result>");
    ASSERT_TRUE(service.Start());
    ASSERT_TRUE(service.WaitForOutput("Press q or Q to exit.", kStartMs));
    WireClient a;
    ASSERT_TRUE(a.Connect(port));
    ASSERT_TRUE(a.SendRaw(WireClient::Encode(3, 0x1001)));
    auto reply = a.Read(kReplyMs);
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->body.find(std::string("a\0b\0n\0o\0r\0m\0a\0l\0", 16)), std::string::npos);
    service.Type("q");
    EXPECT_EQ(service.WaitExit(kStartMs), 0);
}

TEST(ServiceCommands, VersionRunsWithoutTheLockAndEndsZero)
{
    TempDir dir;
    ServiceProcess::PrepareRuntime(dir);
    ServiceProcess run(dir);
    ASSERT_TRUE(run.Start("-VERSION"));
    EXPECT_EQ(run.WaitExit(kStartMs), 0);
    EXPECT_NE(run.Output().find("The QSV_Service is"), std::string::npos) << run.Output();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "QSV_Service.lock"));
}

// Connections that have not logged in pipeline version requests and never
// read their replies: what the master keeps for them is bounded (each
// session's reply queue is small, and so is their total), the master stays
// well within its memory bound, and a client that reads is still answered.
TEST_F(ServiceRun, AnonymousClientsThatNeverReadCostTheMasterLittleMemory)
{
    StartService();
    WireClient probe;
    ASSERT_TRUE(probe.Connect(port));
    const std::string version = WireClient::Encode(7, 0x1001, U16("<request version=\"1\"/>"));
    ASSERT_TRUE(probe.SendRaw(version));
    ASSERT_TRUE(probe.Read(kReplyMs));
    const std::uint64_t before = ResidentBytes(service.Pid());
    ASSERT_GT(before, 0u);

    constexpr int kClients = 20;
    std::vector<int> fds;
    for (int i = 0; i < kClients; ++i) {
        const int fd = ConnectLoopback(port);
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
    }
    std::vector<std::thread> senders;
    std::vector<std::uint64_t> sent(kClients, 0);
    for (int i = 0; i < kClients; ++i)
        senders.emplace_back([&, i] { sent[i] = FloodWithoutReading(fds[i], version, 64u << 20, 20000); });
    for (auto &t : senders)
        t.join();
    std::uint64_t total = 0;
    for (auto n : sent)
        total += n;
    const std::uint64_t after = ResidentBytes(service.Pid());
    for (int fd : fds)
        ::close(fd);
    EXPECT_GT(total, 20u << 20) << "the clients sent too little to tell";
    EXPECT_LT(after, before + (96u << 20)) << "grew from " << (before >> 20) << " MiB to " << (after >> 20)
                                           << " MiB after " << (total >> 20) << " MiB of requests";

    // The master answers a client that reads.
    ASSERT_TRUE(probe.SendRaw(version));
    EXPECT_TRUE(probe.Read(kReplyMs));
    WireClient fresh;
    ASSERT_TRUE(fresh.Connect(port));
    ASSERT_TRUE(fresh.SendRaw(version));
    EXPECT_TRUE(fresh.Read(kReplyMs));
}
