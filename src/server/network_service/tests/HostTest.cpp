// The program's options, through its library with the unit folder and
// systemctl pointed at the test's own folder and a recording stand-in.
#include "KandorTestSupport.h"

#include <Kandor/KandorLog.h>
#include <Kandor/KandorService.h>

#include <CubeSimulator.h>
#include <devtest/simulators.h>
#include <plexa_os/Service.h>

#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

namespace kandor_host {

using namespace kandor;
using kandortest::TempDir;

namespace {

// Runs the program's option handling in process and compares its exit status, printed text, unit
// file and systemctl calls with what each option should leave behind. The fixture builds a
// temporary folder holding the units, the logs and a shell script in place of systemctl, and puts
// these paths in one environment that each run copies. Tests change that environment before they
// start a run. The short options return at once; the foreground runs block, so they go on a second
// thread, are watched through the day logs, and are joined before their status and text are read.
class KandorHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetLogFolder(dir_.path());
        units_ = dir_.path() / "units";
        std::filesystem::create_directories(units_);
        calls_ = dir_.path() / "systemctl.log";
        // The script appends each argument on its own line in brackets, so the arguments "a" and
        // "b c" are logged as [a] and [b c], and it reports success every time.
        const auto fake = dir_.path() / "systemctl";
        std::ofstream(fake) << "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done >> '" << calls_.string()
                            << "'\nexit 0\n";
        // A file made by ofstream has no execute permission, so without this the script could not
        // be started.
        std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
        env_.unitDir = units_;
        env_.systemctl = fake;
        env_.createUser = false;
    }
    // The log folder is set outside the fixture and outlives it, so it must not keep pointing into
    // the temporary folder.
    void TearDown() override { SetLogFolder(kandortest::TestLogFolder()); }

    int Main(std::vector<std::string> args, std::string &out)
    {
        args.insert(args.begin(), "Kandor");
        std::vector<char *> argv;
        // The loop takes references because argv points into the strings of args: a copy would
        // leave dangling pointers, and so could changing args after this loop.
        for (std::string &a : args)
            argv.push_back(a.data());
        std::ostringstream text;
        // The copy keeps the pointer to the local stream out of env_, where it would dangle after
        // the return.
        HostEnvironment env = env_;
        env.out = &text;
        const int rc = KandorMain(static_cast<int>(argv.size()), argv.data(), env);
        // Replaces the caller's text, so a string reused over several runs holds the last run's
        // output alone. During a run on another thread it must not be read before the join.
        out = text.str();
        return rc;
    }
    std::filesystem::path Unit() const { return units_ / "Kandor.service"; }

    TempDir dir_;
    std::filesystem::path units_, calls_;
    HostEnvironment env_;
};

} // namespace

TEST_F(KandorHost, VersionInCapitalsWorksAsLowerCase)
{
    std::string lower, upper;
    EXPECT_EQ(Main({"-v"}, lower), 0);
    EXPECT_EQ(Main({"-V"}, upper), 0);
    EXPECT_EQ(lower, upper);
    EXPECT_NE(lower.find("\tKandor 6.0.20160624\n"), std::string::npos) << lower;
    EXPECT_NE(lower.find("\tThe service is not installed\n"), std::string::npos) << lower;
}

TEST_F(KandorHost, UnknownOptionStartsNothing)
{
    std::string out;
    // The status is 0 here as well, so only the empty output and the absent unit show that nothing
    // was done.
    EXPECT_EQ(Main({"-x"}, out), 0);
    EXPECT_EQ(out, "");
    EXPECT_FALSE(std::filesystem::exists(Unit()));
}

TEST_F(KandorHost, InstallAndRemovePrintTheStateFirst)
{
    std::string out;
    EXPECT_EQ(Main({"-u"}, out), 0);
    EXPECT_EQ(out, "\tThe service is not installed\n") << "-u without the unit only prints the state";

    // An assertion, since the steps after it need the unit in place. The last argument must come
    // back in both the After and the Requires line.
    ASSERT_EQ(Main({"-I", "any", "network-online.target"}, out), 0) << out;
    EXPECT_EQ(out, "\tThe service is not installed\n\tKandor is installed\n");
    const std::string unit = kandortest::ReadFile(Unit());
    EXPECT_NE(unit.find("Description=Kandor Service\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("After=network-online.target\nRequires=network-online.target\n"), std::string::npos) << unit;

    EXPECT_EQ(Main({"-i"}, out), 0);
    EXPECT_EQ(out, "\tThe service is currently installed\n") << "-i with the unit present only prints the state";

    EXPECT_EQ(Main({"-U"}, out), 0);
    EXPECT_EQ(out, "\tThe service is currently installed\n\tKandor removed\n");
    EXPECT_FALSE(std::filesystem::exists(Unit()));
}

TEST_F(KandorHost, ADependencyThatIsNoUnitNameIsRefused)
{
    // One name per rule: too long, a space, a line break that would add an ExecStartPre line to
    // the unit, and a path.
    const std::string bad[] = {std::string(255, 'a'), "a b", "x\nExecStartPre=/bin/sh", "../etc"};
    for (const std::string &name : bad) {
        std::string out;
        EXPECT_NE(Main({"-i", "any", name}, out), 0) << name;
        EXPECT_NE(out.find("not a unit name"), std::string::npos) << out;
        EXPECT_FALSE(std::filesystem::exists(Unit())) << name;
    }
    std::string out;
    // The longest accepted name: 254 characters pass where 255 were refused above.
    EXPECT_EQ(Main({"-i", "any", std::string(254, 'a')}, out), 0) << out;
}

// "-d" is the foreground run here, never the removal of the unit: with the
// unit installed, "-D" serves until the stop request and leaves the unit and
// systemctl untouched.
TEST_F(KandorHost, ForegroundRunDeletesNothing)
{
    RUN_IN_NETNS();
    std::string out;
    ASSERT_EQ(Main({"-i"}, out), 0) << out;
    ASSERT_TRUE(std::filesystem::exists(Unit()));
    // Taken after the install, so the comparison at the end covers the foreground run alone.
    const std::string callsBefore = kandortest::ReadFile(calls_);

    std::ofstream(dir_.path() / "config.ini") << "[SEGMENT]\nNum=-1\n";
    env_.service.folder = dir_.path();
    int rc = -1;
    std::thread run([&] { rc = Main({"-D"}, out); });
    // Kept in a variable and checked after the join: an assertion that returned here would destroy
    // a joinable thread and terminate the process.
    const bool serving = kandortest::WaitFor(
        [&] { return kandortest::ReadDayLogs(dir_.path()).find("CTVKServerIpRequest::Init") != std::string::npos; },
        15000);
    plexa::os::RequestServiceStop();
    run.join();
    EXPECT_TRUE(serving) << kandortest::ReadDayLogs(dir_.path());
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, "Running is console mode....\n");
    EXPECT_TRUE(std::filesystem::exists(Unit())) << "the unit is still installed";
    EXPECT_EQ(kandortest::ReadFile(calls_), callsBefore) << "systemctl was not called";
}

// A run whose stop gives up on a network thread still inside a callback (a
// cube's departure held back past the stop's bound) logs it and ends with
// the status that says so, not with the clean stop's 0.
TEST_F(KandorHost, ARunWhoseStopGivesUpOnAThreadEndsWithItsOwnStatus)
{
    RUN_IN_NETNS();
    // The hook may outlive this body on the thread given up on: its state is shared.
    auto state = std::make_shared<kandortest::HookHold>();
    state->hold = true;
    const kandortest::HookRelease release{state};
    std::ofstream(dir_.path() / "config.ini") << "[KANDOR]\n[SEGMENT]\nNum=-1\n";
    env_.service.folder = dir_.path();
    // Two threads share one loop, so while one is held in the hook the other can go on with the
    // stop.
    env_.service.threads = 2;
    env_.service.loopPerThread = false;
    // The hook is let go only when this body ends, after the join, so the stop runs into this
    // bound.
    env_.service.stopBound = std::chrono::milliseconds(900);
    env_.service.manager.beforeOffline = [state](const std::string &) {
        std::unique_lock lk(state->mu);
        state->holding = true;
        state->cv.notify_all();
        state->cv.wait(lk, [&] { return !state->hold; });
    };
    std::string out;
    int rc = -1;
    std::thread run([&] { rc = Main({"-d"}, out); });
    const bool serving = kandortest::WaitFor(
        [&] { return kandortest::ReadDayLogs(dir_.path()).find("CTVKServerIpRequest::Init") != std::string::npos; },
        15000);
    kandorsim::CubeConfig c;
    c.ip = "127.0.0.2";
    c.systemId = 1;
    c.cubeId = 1;
    c.heartbeatMs = 100;
    kandorsim::CubeSimulator cube(c);
    const bool cubeStarted = serving && cube.Start();
    // Online once its set-up is answered: its departure is what the stop holds.
    const bool online = cubeStarted && cube.WaitConnected(15000) && cube.WaitSetUp(15000);
    plexa::os::RequestServiceStop();
    run.join();
    bool held = false;
    {
        // The lock is still needed after the join, because the thread given up on may be inside
        // the hook.
        std::lock_guard lk(state->mu);
        held = state->holding;
    }
    ASSERT_TRUE(serving) << kandortest::ReadDayLogs(dir_.path());
    ASSERT_TRUE(online) << kandortest::ReadDayLogs(dir_.path());
    EXPECT_TRUE(held) << "the cube's departure was held";
    EXPECT_EQ(rc, plexa::os::kExitStopGaveUp);
    EXPECT_NE(kandortest::ReadDayLogs(dir_.path()).find("the stop gave up on 1 network thread(s) still inside a "
                                                        "callback"),
              std::string::npos)
        << kandortest::ReadDayLogs(dir_.path());
}

} // namespace kandor_host
