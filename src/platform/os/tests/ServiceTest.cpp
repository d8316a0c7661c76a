// The service-control layer end to end: the demo service program runs as a
// child process in a per-test folder and is stopped by SIGTERM and by "q",
// refuses a second instance, leaves a stack trace in "dmp/" when it crashes,
// and installs and removes a unit in a unit folder of the test's own.
#include <plexa_os/Service.h>

#include <devtest/children.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs a copy of the demo program as a child in a fresh folder and checks its output, its exit and
// the files it leaves; other tests call the service functions in this process. A Child owns the
// process and its pipe ends: the constructor spawns it, WaitFor and Wait gather its stdout in one
// buffer, and the destructor ends it if it still runs. The account tests put a logging shell
// script in place of getent and useradd. Ownership of files is checked under root, because handing
// a file to another user needs it.
extern char **environ;

namespace fs = std::filesystem;
using namespace plexa::os;

namespace {

constexpr int kWaitMs = 20000; // generous: only a hang reaches it

// A child process with pipes on its stdin and stdout.
class Child {
public:
    // A failed pipe or spawn leaves pid_ at -1, which Started() reports; nothing is thrown.
    // Entries in env are added to the inherited environment.
    Child(const fs::path &program, const std::vector<std::string> &args, const std::vector<std::string> &env = {})
    {
        // Close-on-exec keeps the parent's ends out of the child, which gets its own ends as
        // descriptors 0 and 1 through Dup2. If the child inherited the write end of its own stdin,
        // CloseInput would not give it an end of file.
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
            return;
        devtest::ChildFiles fa;
        fa.Dup2(in[0], 0);
        fa.Dup2(out[1], 1);
        // argv points into these strings, so the vector must be complete before the first pointer
        // is taken; growing it later would move them. The same holds for envStore and envp.
        std::vector<std::string> argStore = {program.string()};
        argStore.insert(argStore.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (auto &a : argStore)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // systemd sets INVOCATION_ID for the processes of a unit. It is left out so that a test
        // run started by systemd gives the child the same kind of start as one from a shell.
        std::vector<std::string> envStore;
        for (char **e = environ; *e; ++e)
            if (std::string(*e).rfind("INVOCATION_ID=", 0) != 0)
                envStore.emplace_back(*e);
        envStore.insert(envStore.end(), env.begin(), env.end());
        std::vector<char *> envp;
        for (auto &e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        // Its own process group, ended with the test whatever its end.
        if (devtest::Spawn(&pid_, argStore[0], fa, argv.data(), envp.data()) != 0)
            pid_ = -1;
        // The child's ends are closed here. While this process still held the write end of stdout,
        // reading it would not reach end of file after the child's exit.
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~Child()
    {
        // Once Wait has collected the child, its pid may belong to another process, so it must be
        // neither signalled nor waited for again. Otherwise the group is ended and the child
        // collected, so that no zombie remains.
        if (pid_ > 0 && !exited_) {
            devtest::EndGroup(pid_);
            waitpid(pid_, nullptr, 0);
        }
        CloseInput();
        if (stdout_ >= 0)
            close(stdout_);
    }
    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    void Write(const std::string &s) { ASSERT_EQ(write(stdin_, s.data(), s.size()), ssize_t(s.size())); }
    void CloseInput()
    {
        if (stdin_ >= 0)
            close(stdin_);
        // The -1 lets the destructor call this again after a test has done so; a second close
        // could hit a descriptor opened in the meantime.
        stdin_ = -1;
    }
    // Reads stdout until `text` appears (or it closes / time runs out).
    bool WaitFor(const std::string &text)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        // The whole output so far is searched, not just the last piece, so a text split over two
        // reads, such as "star" and "ted\n", is still found.
        while (output_.find(text) == std::string::npos) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            // The poll gets only the time left, so a child that keeps printing other things cannot
            // stretch the deadline.
            pollfd p{stdout_, POLLIN, 0};
            if (poll(&p, 1, int(left.count())) <= 0)
                return false;
            char buf[256];
            ssize_t n = read(stdout_, buf, sizeof buf);
            if (n <= 0)
                return output_.find(text) != std::string::npos;
            output_.append(buf, size_t(n));
        }
        return true;
    }
    // Waits for the exit; the raw wait status, or -1 on time-out.
    int Wait()
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        int status = 0;
        // waitpid has no time-out of its own, so it is asked without blocking, and the poll
        // further down serves as the pause of up to 20 ms between two tries.
        while (std::chrono::steady_clock::now() < deadline) {
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exited_ = true;
                // What the child wrote just before it exited is still in the pipe.
                char buf[256];
                ssize_t n = 0;
                while ((n = read(stdout_, buf, sizeof buf)) > 0)
                    output_.append(buf, size_t(n));
                return status;
            }
            pollfd p{stdout_, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) { // keep draining so the child never blocks on a full pipe
                char buf[256];
                ssize_t n = read(stdout_, buf, sizeof buf);
                if (n > 0)
                    output_.append(buf, size_t(n));
            }
        }
        // On Linux, -1 counts neither as exited nor as signalled, so the WIFEXITED and WIFSIGNALED
        // checks of the callers fail on a time-out.
        return -1;
    }
    const std::string &Output() const { return output_; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1, stdout_ = -1;
    // Set when waitpid has collected the child; from then on pid_ must not be used for signals or
    // waits.
    bool exited_ = false;
    std::string output_;
};

// Each test gets its own folder with a copy of the demo program. With a shared copy, tests running
// in parallel would meet at the same lock file and refuse each other's instances.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "plexa_svc_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // The program runs from the test's folder, so "dmp/" and the lock
        // file beside it are the test's own.
        bin_ = dir_ / "bin dir";
        // The space in "bin dir" is of use to the install test, which expects this path quoted in
        // the unit.
        fs::create_directories(bin_);
        exe_ = bin_ / "plexa_service_demo";
        // copy_file carries the permissions over, so the copy can be executed.
        fs::copy_file(SERVICE_DEMO, exe_);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path dir_, bin_, exe_;
};

TEST_F(ServiceTest, ConsoleRunStopsOnSigterm)
{
    Child c(exe_, {"-console"});
    ASSERT_TRUE(c.Started());
    // The signal has to wait for this line: one sent earlier could arrive before the service
    // handles SIGTERM and kill the process, and WIFEXITED would then be false.
    ASSERT_TRUE(c.WaitFor("started\n"));
    kill(c.Pid(), SIGTERM);
    int status = c.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(c.Output().find("stopped\n"), std::string::npos);
}

TEST_F(ServiceTest, ConsoleRunStopsOnQTypedAndIgnoresOtherKeys)
{
    for (const char *key : {"q", "Q"}) {
        SCOPED_TRACE(key);
        Child c(exe_, {});
        ASSERT_TRUE(c.WaitFor("started\n"));
        c.Write("xy\n");
        // No line break follows the key, so the service has to act on the single character and not
        // on a finished line.
        c.Write(key);
        int status = c.Wait();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        // "stopped" printed once: the stop routine runs exactly once.
        EXPECT_EQ(c.Output(), "started\nstopped\n");
    }
}

TEST_F(ServiceTest, ClosedInputLeavesOnlySignalsToStopIt)
{
    Child c(exe_, {});
    ASSERT_TRUE(c.WaitFor("started\n"));
    // The end of input and the signal may reach the child close together; the exact output below
    // shows that they lead to a single stop.
    c.CloseInput();
    kill(c.Pid(), SIGINT);
    int status = c.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(c.Output(), "started\nstopped\n");
}

TEST_F(ServiceTest, SecondInstanceIsRefused)
{
    Child first(exe_, {});
    ASSERT_TRUE(first.WaitFor("started\n"));
    // Started from the same folder without --lock, so it takes the same demo.lock beside the
    // program.
    Child second(exe_, {});
    int status = second.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    // 3 is the demo's exit code for AlreadyRunning; the empty output shows that its start hook did
    // not run.
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(second.Output(), "");
    // The first one is undisturbed and still answers "q".
    first.Write("q");
    EXPECT_TRUE(WIFEXITED(first.Wait()));
    // Once it has gone, a new instance may run.
    Child third(exe_, {});
    EXPECT_TRUE(third.WaitFor("started\n"));
    third.Write("q");
    EXPECT_TRUE(WIFEXITED(third.Wait()));
}

TEST_F(ServiceTest, CrashWritesAStackTraceIntoDmp)
{
    Child c(exe_, {"--crash"});
    int status = c.Wait();
    // The process must die of the signal itself, so after writing the trace the crash handler has
    // to let SIGSEGV take its effect instead of exiting.
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    std::vector<fs::path> dumps;
    // Without a "dmp" folder the iterator throws, which fails the test as well.
    for (const auto &e : fs::directory_iterator(bin_ / "dmp"))
        dumps.push_back(e.path());
    ASSERT_EQ(dumps.size(), 1u);
    const std::string name = dumps[0].filename().string();
    // Program, version with ':' replaced, then the UTC time and ids.
    EXPECT_EQ(name.rfind("plexa_service_demo_ver1.2_3_", 0), 0u) << name;
    EXPECT_EQ(dumps[0].extension(), ".dmp");
    std::ifstream in(dumps[0]);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("SIGSEGV"), std::string::npos) << text;
    EXPECT_NE(text.find("stack:\n"), std::string::npos);
    EXPECT_NE(text.find("plexa_service_demo"), std::string::npos) << text; // frames name the program
}

TEST_F(ServiceTest, OldTracesArePrunedAtTen)
{
    fs::create_directories(bin_ / "dmp");
    for (int i = 0; i < 10; ++i)
        std::ofstream(bin_ / "dmp" / ("plexa_service_demo_old" + std::to_string(i) + ".dmp")) << "x";
    std::ofstream(bin_ / "dmp" / "other_program_1.dmp") << "x";
    Child c(exe_, {"--crash"});
    ASSERT_TRUE(WIFSIGNALED(c.Wait()));
    int mine = 0, others = 0;
    // The conditional picks one of the two counters itself, not a copy, so the increment lands in
    // it.
    for (const auto &e : fs::directory_iterator(bin_ / "dmp"))
        (e.path().filename().string().rfind("plexa_service_demo_", 0) == 0 ? mine : others)++;
    // Ten old traces and the new crash leave a single file of this program. The file of the other
    // program neither counts nor is removed.
    EXPECT_EQ(mine, 1);
    EXPECT_EQ(others, 1);
}

TEST_F(ServiceTest, InstallWritesAQuotedUnitAndDeleteRemovesIt)
{
    fs::path units = dir_ / "units";
    fs::create_directories(units);
    // A stand-in for systemctl that records its arguments one per line.
    fs::path log = dir_ / "systemctl.log";
    fs::path fake = dir_ / "systemctl";
    // Quoting "$@" keeps each argument whole, and the brackets show where it begins and ends. The
    // unnamed stream is closed at the end of this statement; a script still open for writing could
    // not be executed.
    std::ofstream(fake) << "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done >> '" << log.string() << "'\nexit 0\n";
    fs::permissions(fake, fs::perms::owner_all);
    std::vector<std::string> env = {"PLEXA_TEST_UNIT_DIR=" + units.string(), "PLEXA_TEST_SYSTEMCTL=" + fake.string()};

    // A shortened command in capitals, so the lenient matching is tried through the real command
    // line too.
    Child install(exe_, {"-INS"}, env);
    int status = install.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    fs::path unit = units / "plexa-demo.service";
    std::ifstream in(unit);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The demo sets no executable in its definition, so the unit has to name the running program.
    // The path has a space and would fall into two words without the quotes.
    EXPECT_NE(text.find("ExecStart=\"" + exe_.string() + "\" \"-console\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("User=plexa\n"), std::string::npos) << text;
    // What the service writes is for its own user only.
    EXPECT_NE(text.find("UMask=0077\n"), std::string::npos) << text;
    EXPECT_NE(text.find("WorkingDirectory=" + bin_.string() + "\n"), std::string::npos) << text;
    struct stat st {};
    ASSERT_EQ(stat(unit.c_str(), &st), 0);
    // The mask takes in the set-id and sticky bits, so these must be clear too.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    if (geteuid() == 0) {
        EXPECT_EQ(st.st_uid, 0u);
    }

    Child start(exe_, {"-start"}, env);
    // A raw wait status of 0 means a normal exit with code 0, so no WIFEXITED is needed.
    EXPECT_EQ(start.Wait(), 0);
    Child remove(exe_, {"-delete"}, env);
    EXPECT_EQ(remove.Wait(), 0);
    EXPECT_FALSE(fs::exists(unit));

    std::ifstream logIn(log);
    std::string calls((std::istreambuf_iterator<char>(logIn)), std::istreambuf_iterator<char>());
    // The first reload comes from the install, the next two lines are one start call, and the last
    // reload comes from the delete. The order is fixed because each child is waited for before the
    // next one starts.
    EXPECT_EQ(calls, "[daemon-reload]\n[start]\n[plexa-demo.service]\n[daemon-reload]\n");

    // Deleting what is not installed fails, and so does the program.
    Child again(exe_, {"-delete"}, env);
    status = again.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0);
}

TEST_F(ServiceTest, FailingSystemctlMakesTheCommandFail)
{
    fs::path fake = dir_ / "systemctl";
    std::ofstream(fake) << "#!/bin/sh\nexit 5\n";
    fs::permissions(fake, fs::perms::owner_all);
    Child stop(exe_, {"-stop"}, {"PLEXA_TEST_SYSTEMCTL=" + fake.string()});
    int status = stop.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    // The script's 5 does not come through: the demo returns 1 for whichever command failed.
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

// A stop requested from another thread while runs end (a service's own
// thread asking for its stop as the host winds down): every run stops, and
// no stop lands in a descriptor the process made after a run ended (the
// numbers a closed stop pipe would have freed are the ones a new pipe gets).
TEST(ServiceRun, AStopRequestedAsARunEndsNeverWritesIntoAnotherDescriptor)
{
    std::atomic<bool> done{false};
    // The thread asks without a pause, so its requests fall before, within and between the runs
    // below.
    std::thread stopper([&] {
        while (!done)
            RequestServiceStop();
    });
    RunOptions options;
    options.forceConsole = true;
    // With no input descriptor and a start hook that returns at once, a run here ends through the
    // stopper's requests.
    options.inputFd = -1;
    ServiceHooks hooks;
    hooks.start = [] { return 0; };
    hooks.stop = [] {};
    std::vector<std::array<int, 2>> made;
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(RunService(hooks, options), RunOutcome::Stopped);
        std::array<int, 2> other{};
        ASSERT_EQ(::pipe2(other.data(), O_CLOEXEC | O_NONBLOCK), 0);
        // The pipes stay open until the stopper has been joined, so that a late write into one of
        // them would still be found.
        made.push_back(other);
    }
    done = true;
    stopper.join();
    for (const auto &p : made) {
        char c = 0;
        // The pipe does not block and its write end is still open, so an empty one gives -1 at
        // once. A stray byte would give 1.
        EXPECT_EQ(::read(p[0], &c, 1), -1) << "a stop was written into pipe " << p[0] << "/" << p[1];
        ::close(p[0]);
        ::close(p[1]);
    }
}

TEST(ServiceUnit, QuotesAndEscapesWhatSystemdWouldInterpret)
{
    ServiceDefinition def;
    def.name = "svc";
    def.executable = "/opt/my \"app\"/100%/a\\b$HOME";
    def.description = "Wall 100% ready";
    std::string text;
    ASSERT_TRUE(BuildUnitText(def, text).ok);
    // Within the quotes, a quote or backslash gets a backslash before it, while % and $ are
    // doubled: 100% becomes 100%% and $HOME becomes $$HOME. Otherwise systemd would take them for
    // a specifier and a variable.
    EXPECT_NE(text.find("ExecStart=\"/opt/my \\\"app\\\"/100%%/a\\\\b$$HOME\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Description=Wall 100%% ready\n"), std::string::npos);

    struct Bad {
        const char *what;
        ServiceDefinition def;
    };
    // Starts from a definition with a valid name and path and applies one change, so that each
    // refusal has a single cause.
    auto with = [](auto change) {
        ServiceDefinition d;
        d.name = "svc";
        d.executable = "/opt/app";
        change(d);
        return d;
    };
    // A line break would end the directive, and what follows would be read as one of its own: the
    // first description would add an ExecStartPre command. Such values have to be refused, not
    // written.
    const Bad bad[] = {
        {"newline in description", with([](ServiceDefinition &d) { d.description = "x\nExecStartPre=/bin/evil"; })},
        {"relative path", with([](ServiceDefinition &d) { d.executable = "app"; })},
        {"name with slash", with([](ServiceDefinition &d) { d.name = "../svc"; })},
        {"user with space", with([](ServiceDefinition &d) { d.user = "root x"; })},
        {"newline in argument", with([](ServiceDefinition &d) { d.arguments = {"a\nb"}; })},
        {"dependency with newline", with([](ServiceDefinition &d) { d.dependency = "net\nExecStartPre=/bin/evil"; })},
        {"dependency with space", with([](ServiceDefinition &d) { d.dependency = "a b"; })},
        {"dependency of 255 characters", with([](ServiceDefinition &d) { d.dependency = std::string(255, 'a'); })},
    };
    for (const Bad &b : bad)
        EXPECT_FALSE(BuildUnitText(b.def, text).ok) << b.what;
}

TEST(ServiceCommandLine, LeadingPartsIgnoringCase)
{
    // "-s" begins both -start and -stop and goes to Start; "-sto" is long enough to mean Stop. A
    // bare "-" or an empty argument gives Version, and a word longer than the command, or one
    // without the dash, gives None.
    const std::pair<const char *, ServiceCommand> cases[] = {
        {"-install", ServiceCommand::Install}, {"-INSTALL", ServiceCommand::Install},
        {"-ins", ServiceCommand::Install},     {"-s", ServiceCommand::Start},
        {"-sto", ServiceCommand::Stop},        {"-", ServiceCommand::Version},
        {"", ServiceCommand::Version},         {"-installx", ServiceCommand::None},
        {"-Console", ServiceCommand::Console}, {"-d", ServiceCommand::Delete},
        {"install", ServiceCommand::None},
    };
    for (const auto &[arg, expected] : cases)
        EXPECT_EQ(ParseServiceCommand(arg), expected) << arg;
}

} // namespace

TEST(ServiceUnit, ADependencyBecomesAfterAndRequires)
{
    ServiceDefinition def;
    def.name = "svc";
    def.executable = "/opt/app";
    def.dependency = "postgresql@15-main.service";
    std::string text;
    ASSERT_TRUE(BuildUnitText(def, text).ok);
    // The leading line break pins After= to the start of a line, and the two directives must
    // follow each other directly.
    EXPECT_NE(text.find("\nAfter=postgresql@15-main.service\nRequires=postgresql@15-main.service\n"), std::string::npos)
        << text;
    def.dependency.clear();
    // The same string is passed again, so BuildUnitText has to replace its contents; if it
    // appended, the old Requires= line would still be found.
    ASSERT_TRUE(BuildUnitText(def, text).ok);
    EXPECT_EQ(text.find("Requires="), std::string::npos);
    // 254 characters are the longest name accepted. A leading dash would read as an option on a
    // command line, and a slash would make the name a path.
    EXPECT_TRUE(IsUnitName(std::string(254, 'a')));
    EXPECT_FALSE(IsUnitName(std::string(255, 'a')));
    EXPECT_FALSE(IsUnitName("-x"));
    EXPECT_FALSE(IsUnitName("a/b"));
}

TEST(ServiceUnit, GivesTheServiceEnoughDescriptors)
{
    ServiceDefinition def;
    def.name = "svc";
    def.executable = "/opt/app";
    std::string text;
    ASSERT_TRUE(BuildUnitText(def, text).ok);
    EXPECT_NE(text.find("\nLimitNOFILE=65536\n"), std::string::npos) << text;
}

TEST(ServiceLimits, RaisesTheSoftOpenFileLimitUpToTheHardOne)
{
    // The limit belongs to the whole process, so it is saved here and put back at the end; later
    // tests would otherwise run with the changed one.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Only the soft limit is lowered. An unprivileged process could not raise the hard one again.
    low.rlim_cur = 256;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    const rlim_t hard = saved.rlim_max;
    const unsigned long long wanted = 1000;
    unsigned long long now = 0;
    EXPECT_TRUE(RaiseOpenFileLimit(&now, wanted));
    rlimit after{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
    // The result is capped by the hard limit: 4096 gives 1000, 512 gives 512. RLIM_INFINITY stands
    // for no limit and is handled on its own.
    const rlim_t expected = hard == RLIM_INFINITY ? wanted : std::min<rlim_t>(hard, wanted);
    EXPECT_EQ(after.rlim_cur, expected);
    EXPECT_EQ(now, expected);
    // Already high enough: left as it is.
    EXPECT_TRUE(RaiseOpenFileLimit(&now, 300));
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &after), 0);
    EXPECT_EQ(after.rlim_cur, expected);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
}

namespace {

// A file that cannot be opened reads as an empty text, so a missing log shows up as a failed
// comparison.
std::string ReadText(const fs::path &file)
{
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A stand-in for getent and useradd: records each call on a line, and knows
// the account once `mark` exists (useradd creates it).
struct AccountTool {
    fs::path tool, log, mark;
    // The folder must exist already. The passwd line is put between single quotes in the script,
    // so it must not contain one itself.
    AccountTool(const fs::path &dir, const std::string &passwdLine, int useraddExit = 0)
        : tool(dir / "account-tool"), log(dir / "account.log"), mark(dir / "account.made")
    {
        // The first argument names the program to play, and "$*" logs the whole call on one line.
        // getent exits with 2 until the mark exists, then prints the line; useradd makes the mark
        // only if its exit code is 0.
        std::ofstream(tool) << "#!/bin/sh\necho \"$*\" >> '" << log.string() << "'\n"
                            << "case \"$1\" in\n"
                            << "getent) [ -f '" << mark.string() << "' ] || exit 2; echo '" << passwdLine
                            << "';;\n"
                            << "useradd) [ " << useraddExit << " = 0 ] && touch '" << mark.string() << "'; exit "
                            << useraddExit << ";;\n"
                            << "esac\n";
        fs::permissions(tool, fs::perms::owner_all);
    }
};

// These repeat the third and fourth fields of kToolLine and have to change along with it.
constexpr unsigned kToolUid = 54321, kToolGid = 54322;
const char *kToolLine = "plexa:x:54321:54322:Plexa services:/var/lib/plexa:/usr/sbin/nologin";

} // namespace

TEST_F(ServiceTest, AMissingAccountIsCreatedAsASystemUserWithItsHome)
{
    AccountTool tool(dir_, kToolLine);
    ServiceDefinition def;
    def.accountTool = tool.tool;
    ServiceAccount account;
    ServiceResult r = EnsureServiceAccount(def, account);
    ASSERT_TRUE(r.ok) << r.message;
    // The first lookup finds nothing, useradd creates the account, and the second lookup fetches
    // the uid and gid it was given.
    EXPECT_EQ(ReadText(tool.log), "getent passwd plexa\n"
                                  "useradd --system --home-dir /var/lib/plexa --create-home --shell "
                                  "/usr/sbin/nologin --user-group plexa\n"
                                  "getent passwd plexa\n");
    EXPECT_EQ(account.name, "plexa");
    EXPECT_EQ(account.uid, kToolUid);
    EXPECT_EQ(account.gid, kToolGid);
    EXPECT_EQ(account.home, fs::path("/var/lib/plexa"));
}

TEST_F(ServiceTest, APresentAccountIsOnlyLookedUp)
{
    AccountTool tool(dir_, kToolLine);
    // Opening the stream is enough to create the mark, so the first getent already finds the
    // account.
    std::ofstream(tool.mark) << "";
    ServiceDefinition def;
    def.accountTool = tool.tool;
    ServiceAccount account;
    ASSERT_TRUE(EnsureServiceAccount(def, account).ok);
    EXPECT_EQ(ReadText(tool.log), "getent passwd plexa\n");
    EXPECT_EQ(account.uid, kToolUid);
}

TEST_F(ServiceTest, AnAccountThatCannotBeMadeOrReadFailsTheInstall)
{
    // In the first case useradd itself fails. In the others it succeeds, but the lookup afterwards
    // gives a line that must not be accepted: "5x" may not pass as uid 5, nor root's line as that
    // of plexa.
    struct Case {
        const char *what;
        std::string line;
        int useraddExit;
        const char *message;
    } cases[] = {
        {"useradd fails", kToolLine, 9, "cannot create the user \"plexa\""},
        {"another account's line", "root:x:0:0:root:/root:/bin/sh", 0, "cannot be found"},
        {"uid is no number", "plexa:x:5x:1::/var/lib/plexa:/usr/sbin/nologin", 0, "cannot be found"},
        {"fields missing", "plexa:x:54321", 0, "cannot be found"},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Each case needs its own folder: the mark left by a useradd that succeeded would make the
        // account look present in the next one.
        const fs::path sub = dir_ / ("case" + std::to_string(++n));
        fs::create_directories(sub);
        AccountTool tool(sub, c.line, c.useraddExit);
        ServiceDefinition def;
        def.accountTool = tool.tool;
        def.name = "svc";
        def.createUser = true;
        def.executable = exe_;
        def.unitDir = sub;
        // Without the reload, the install does not call systemctl for this unit.
        def.reload = false;
        ServiceResult r = InstallService(def);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_NE(r.message.find(c.message), std::string::npos) << c.what << ": " << r.message;
        // The account has to be settled before the unit is written, so a failure there leaves no
        // file behind.
        EXPECT_FALSE(fs::exists(sub / "svc.service")) << c.what << ": no unit for an account that is not there";
    }
    // A relative tool is never run, not even when the working folder holds it.
    AccountTool here(dir_, kToolLine);
    // The working folder belongs to the whole process. The result is therefore kept in a variable,
    // and the folder is put back before anything is checked.
    const fs::path was = fs::current_path();
    fs::current_path(dir_);
    ServiceDefinition def;
    def.accountTool = "account-tool";
    ServiceAccount account;
    const bool ok = EnsureServiceAccount(def, account).ok;
    fs::current_path(was);
    EXPECT_FALSE(ok);
    // The script's first command writes the log, so a missing log shows that it was not started.
    EXPECT_FALSE(fs::exists(here.log));
}

TEST_F(ServiceTest, InstallHandsTheSettingsAndRecordsToTheAccount)
{
    AccountTool tool(dir_, kToolLine);
    std::ofstream(bin_ / "Settings.xml") << "<a/>";
    std::ofstream(bin_ / "Settings.key") << "k";
    // This makes the file 0744, so the install has to take away the execute bit as well as the
    // reading by others to reach 0600.
    fs::permissions(bin_ / "Settings.xml", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    fs::create_directories(bin_ / "Records" / "old");
    std::ofstream(bin_ / "Records" / "old" / "r.db") << "db";
    ServiceDefinition def;
    def.name = "svc";
    def.executable = exe_;
    def.unitDir = dir_;
    def.reload = false;
    def.createUser = true;
    def.accountTool = tool.tool;
    // The missing NotYet.xml must neither fail the install nor be created. A missing folder is
    // treated differently: "Logs" is not there either, yet it is expected below with mode 0700.
    def.privateFiles = {"Settings.xml", "Settings.key", "NotYet.xml"};
    def.privateFolders = {"Records", "Logs"};
    ServiceResult r = InstallService(def);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_NE(ReadText(dir_ / "svc.service").find("User=plexa\n"), std::string::npos);
    struct Want {
        fs::path path;
        unsigned mode;
    } wants[] = {{bin_ / "Settings.xml", 0600},          {bin_ / "Settings.key", 0600},
                 {bin_ / "Records", 0700},               {bin_ / "Records" / "old", 0700},
                 {bin_ / "Records" / "old" / "r.db", 0600}, {bin_ / "Logs", 0700}};
    for (const Want &w : wants) {
        // lstat looks at the entry itself, so a link in its place would not pass with the mode of
        // its target.
        struct stat st {};
        ASSERT_EQ(::lstat(w.path.c_str(), &st), 0) << w.path;
        EXPECT_EQ(st.st_mode & 07777, w.mode) << w.path;
        // Without root the files cannot change hands; the modes are still checked and the install
        // must still succeed.
        if (::geteuid() == 0) {
            EXPECT_EQ(st.st_uid, kToolUid) << w.path;
            EXPECT_EQ(st.st_gid, kToolGid) << w.path;
        }
    }
    EXPECT_FALSE(fs::exists(bin_ / "NotYet.xml")) << "a file the service has not made yet is left to it";
}

// In an installation the service's files lie in the state folder ("var"
// beside the program): the relative names are found there, and a file of the
// same name beside the program (root's) is left as it is.
TEST_F(ServiceTest, InstallHandsTheStateFoldersFilesToTheAccount)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing files to another user needs root";
    AccountTool tool(dir_, kToolLine);
    const fs::path state = bin_ / "var";
    fs::create_directories(state);
    // Both folders get a file of the same name, so the checks can tell which of the two was handed
    // over.
    for (const fs::path &folder : {bin_, state})
        std::ofstream(folder / "Settings.xml") << "<a/>";
    // Set to 0644 explicitly, so the comparison at the end does not depend on the umask of the
    // test run.
    fs::permissions(bin_ / "Settings.xml",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    ServiceDefinition def;
    def.accountTool = tool.tool;
    def.executable = exe_;
    def.privateFiles = {"Settings.xml"};
    def.privateFolders = {"Records"};
    ServiceAccount account;
    // This fills in the uid and gid that GiveToAccount hands the files to, so it has to come
    // first.
    ASSERT_TRUE(EnsureServiceAccount(def, account).ok);
    ServiceResult r = GiveToAccount(def, account);
    ASSERT_TRUE(r.ok) << r.message;
    struct stat st {};
    ASSERT_EQ(::lstat((state / "Settings.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kToolUid);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::lstat((state / "Records").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kToolUid);
    EXPECT_FALSE(fs::exists(bin_ / "Records"));
    ASSERT_EQ(::lstat((bin_ / "Settings.xml").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// A folder the account owns already holds what the service made there: root
// does not walk it (the account could swap a folder inside for a link
// meanwhile), so a file of root's inside stays root's.
TEST_F(ServiceTest, AFolderTheAccountOwnsAlreadyIsNotWalked)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "handing files to another user needs root";
    AccountTool tool(dir_, kToolLine);
    fs::create_directories(bin_ / "Records");
    std::ofstream(bin_ / "Records" / "root.db") << "db";
    // Only the folder changes hands; root.db inside it stays with root, who runs this test.
    ASSERT_EQ(::chown((bin_ / "Records").c_str(), kToolUid, kToolGid), 0);
    ServiceDefinition def;
    def.accountTool = tool.tool;
    def.executable = exe_;
    def.privateFolders = {"Records"};
    ServiceAccount account;
    ASSERT_TRUE(EnsureServiceAccount(def, account).ok);
    ServiceResult r = GiveToAccount(def, account);
    ASSERT_TRUE(r.ok) << r.message;
    struct stat st {};
    ASSERT_EQ(::lstat((bin_ / "Records" / "root.db").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    // The folder itself still gets mode 0700, although its contents are left alone.
    ASSERT_EQ(::lstat((bin_ / "Records").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(ServiceTest, ALinkAmongTheFilesIsRefusedNotFollowed)
{
    AccountTool tool(dir_, kToolLine);
    const fs::path target = dir_ / "elsewhere";
    std::ofstream(target) << "x";
    // 0640 differs from the 0600 given to private files, so a change made through the link would
    // show in the mode.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink(target, bin_ / "Settings.xml");
    fs::create_directories(bin_ / "Records");
    fs::create_symlink(target, bin_ / "Records" / "link.db");
    // The link is first named directly as a private file, then met while a private folder is
    // walked. Each round sets just one of the two lists, so its refusal has one cause.
    for (bool inFolder : {false, true}) {
        ServiceDefinition def;
        def.accountTool = tool.tool;
        def.executable = exe_;
        if (inFolder)
            def.privateFolders = {"Records"};
        else
            def.privateFiles = {"Settings.xml"};
        ServiceAccount account;
        ASSERT_TRUE(EnsureServiceAccount(def, account).ok);
        ServiceResult r = GiveToAccount(def, account);
        EXPECT_FALSE(r.ok) << inFolder;
        EXPECT_NE(r.message.find("symbolic link"), std::string::npos) << r.message;
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << "the link's target keeps its mode";
        EXPECT_EQ(st.st_uid, ::geteuid()) << "and its owner";
    }
}
