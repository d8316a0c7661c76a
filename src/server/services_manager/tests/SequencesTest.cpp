// The start-all and stop-all stage machines and the single-service commands,
// against simulated services that move only when the clock the test drives
// is slept on: every run is deterministic and takes no real time.
#include "Fakes.h"

#include "control/Sequences.h"
#include "control/SystemSources.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace svcmgr;
using namespace svcmgr::test;

namespace {

// Services that start, initialise and stop after set delays.
struct Sim {
    // One simulated service. Times are in the fake clock's milliseconds, and -1 in a time field
    // means the event has not happened yet. With the defaults, a start accepted at time t is start
    // pending until t + 400, running until t + 1400 and then initialised. A stop accepted at t is
    // down at t + 400.
    struct One {
        bool installed = true;
        int startMs = 400;   // start pending until then
        // Counted from the moment the start delay is over, not from the start command. With -1 the
        // service stays in running for good, which is how the tests build one that never finishes
        // its initialisation.
        int initMs = 1000;   // running until its init status reads 1; -1 never
        int stopMs = 400;    // stop pending until then
        std::int64_t startAt = -1, stopAt = -1;
        std::int64_t initAt = -1; // when it reached state 8
        std::int64_t startedCmdAt = -1;
    };
    FakeClock clock;
    RecordingRunner runner{&clock};
    SharedStates states;
    // Not linked to the simulated states: a service reaches state 8 through initMs alone, whatever
    // text is held here. The tests use it to see which marks a start writes.
    FakeInitStatus init;
    One svc[kServiceCount];
    // Optional hook of a test, called at the end of each sleep after the built-in transitions, so
    // a state it sets stands until the next sleep or command.
    std::function<void(std::int64_t)> extra;

    // Starts with all services installed and stopped. Both hooks capture this, and the runner
    // holds the address of the clock, so a Sim has to stay where it was built: a copy would go on
    // driving the services of the original.
    Sim()
    {
        for (Service s : kAllServices)
            states.Set(s, state::kStopped);
        // A command only begins a transition; the sleeps finish it. A start is taken only by a
        // service that is down and a stop only by one that is not, so a repeated command does not
        // restart the delay. A service that is not installed ignores both.
        runner.onRun = [this](Service s, Command c) {
            One &o = svc[Index(s)];
            if (!o.installed)
                return;
            const int now = static_cast<int>(clock.now);
            if (c == Command::Start && IsDown(states.Get(s))) {
                states.Set(s, state::kStartPending);
                o.startAt = now;
                o.startedCmdAt = now;
            } else if (c == Command::Stop && !IsDown(states.Get(s))) {
                states.Set(s, state::kStopPending);
                o.stopAt = now;
            }
        };
        // Moves each service according to the time passed since its last command. Nothing changes
        // between sleeps, so a sequence that polled without sleeping would wait forever.
        clock.onSleep = [this](std::int64_t now) {
            for (Service s : kAllServices) {
                One &o = svc[Index(s)];
                const int st = states.Get(s);
                if (st == state::kStartPending && now - o.startAt >= o.startMs)
                    states.Set(s, state::kRunning);
                // Reads the state again instead of using st, so a service whose start delay has
                // just ended can become initialised in the same sleep if the clock has jumped far
                // enough, or if initMs is 0.
                if (states.Get(s) == state::kRunning && o.initMs >= 0 && now - o.startAt >= o.startMs + o.initMs) {
                    states.Set(s, state::kInitialised);
                    o.initAt = now;
                }
                if (st == state::kStopPending && now - o.stopAt >= o.stopMs)
                    states.Set(s, state::kStopped);
            }
            if (extra)
                extra(now);
        };
    }
    // Hands the sequences the Sim's own fakes, so the states and the issued commands can be
    // examined after the call returns.
    SequenceContext Ctx() { return {states, runner, clock, init}; }
    void SetAll(int code)
    {
        for (Service s : kAllServices)
            states.Set(s, code);
    }
};

using Cmds = std::vector<std::pair<Service, Command>>;

} // namespace

TEST(StartAll, StartsTheMasterFirstAndItsDependantsOnlyOnceItIsInitialised)
{
    Sim sim;
    const std::int64_t begin = sim.clock.now;
    EXPECT_TRUE(StartAllServices(sim.Ctx()));
    EXPECT_EQ(sim.runner.Commands(), (Cmds{{Service::Master, Command::Start},
                                           {Service::Preview, Command::Start},
                                           {Service::GB28181, Command::Start}}));
    const auto &m = sim.svc[Index(Service::Master)];
    // Needed before the two comparisons below: had the master never reached state 8, initAt would
    // still be -1 and any start time would pass them.
    ASSERT_GE(m.initAt, 0);
    EXPECT_GE(sim.svc[Index(Service::Preview)].startedCmdAt, m.initAt);
    EXPECT_GE(sim.svc[Index(Service::GB28181)].startedCmdAt, m.initAt);
    EXPECT_EQ(sim.states.Snapshot(), (States{8, 8, 8}));
    EXPECT_LT(sim.clock.now - begin, kStartAllLimitMs);
}

TEST(StartAll, TimesOutAfterFortySecondsWhenAServiceNeverGetsThere)
{
    const struct {
        const char *what;
        Service stuck;
        bool notInstalled;
    } cases[] = {
        {"preview not installed", Service::Preview, true},
        {"GB28181 never writes its init status", Service::GB28181, false},
        {"master never writes its init status", Service::Master, false},
    };
    for (const auto &c : cases) {
        Sim sim;
        if (c.notInstalled) {
            // Both settings are needed. State 9 counts as down, so with the state alone the
            // simulated service would accept the start command and come up.
            sim.svc[Index(c.stuck)].installed = false;
            sim.states.Set(c.stuck, state::kNotInstalled);
        } else {
            // The start itself works, so this service gets as far as running and stays there.
            sim.svc[Index(c.stuck)].initMs = -1;
        }
        const std::int64_t begin = sim.clock.now;
        EXPECT_FALSE(StartAllServices(sim.Ctx())) << c.what;
        EXPECT_GT(sim.clock.now - begin, kStartAllLimitMs) << c.what;
        // The run may overshoot the limit, but by no more than one polling step and the pauses of
        // two commands.
        EXPECT_LE(sim.clock.now - begin, kStartAllLimitMs + 2 * kCommandPauseMs + kStepMs) << c.what;
        EXPECT_EQ(FirstNotInitialised(sim.states.Snapshot()), c.stuck) << c.what;
        if (c.stuck == Service::Master) { // the dependants are never started
            EXPECT_EQ(sim.runner.Commands(), (Cmds{{Service::Master, Command::Start}}));
        }
    }
}

// Success needs the goal to be seen within the limit. Reaching it 300 ms before the limit passes,
// while 1 ms or 150 ms after it fails, even though all services are then initialised.
TEST(StartAll, AStepAfterTheLimitThatFindsTheGoalStillFails)
{
    // The GB28181 service reaches state 8 at a moment given relative to the
    // limit; the step that sees it starts after that moment.
    const struct {
        int readyAfterBeginMs;
        bool ok;
    } cases[] = {{kStartAllLimitMs - 300, true}, {kStartAllLimitMs + 1, false}, {kStartAllLimitMs + 150, false}};
    for (const auto &c : cases) {
        Sim sim;
        // Switches off the built-in initialisation, so that the hook below alone decides when the
        // service reaches state 8.
        sim.svc[Index(Service::GB28181)].initMs = -1;
        const std::int64_t begin = sim.clock.now;
        sim.extra = [&](std::int64_t now) {
            // Takes effect at the first sleep that ends at or after the chosen moment. The check
            // for running keeps it from lifting a service that is not up yet, and from acting
            // twice.
            if (now - begin >= c.readyAfterBeginMs && sim.states.Get(Service::GB28181) == state::kRunning)
                sim.states.Set(Service::GB28181, state::kInitialised);
        };
        EXPECT_EQ(StartAllServices(sim.Ctx()), c.ok) << c.readyAfterBeginMs;
        // Holds in the failing cases too, which shows that they fail because of the time and not
        // because the service was missing.
        EXPECT_EQ(sim.states.Get(Service::GB28181), state::kInitialised) << c.readyAfterBeginMs;
    }
}

TEST(StopAll, StopsTheDependantsFirstAndTheMasterLast)
{
    Sim sim;
    sim.SetAll(state::kInitialised);
    // Much slower than the preview's 400 ms, so a master stop that waited for the preview alone
    // would come too early and show up in the times below.
    sim.svc[Index(Service::GB28181)].stopMs = 1500;
    EXPECT_TRUE(StopAllServices(sim.Ctx()));
    EXPECT_EQ(sim.runner.Commands(), (Cmds{{Service::Preview, Command::Stop},
                                           {Service::GB28181, Command::Stop},
                                           {Service::Master, Command::Stop}}));
    // The master's stop waits until the slow GB28181 service is down.
    const auto &issued = sim.runner.issued;
    EXPECT_GE(issued[2].at - issued[1].at, 1500);
    EXPECT_EQ(sim.states.Snapshot(), (States{1, 1, 1}));
}

// Dependants that are already down get no command, but the master's stop is issued without regard
// to its state. The simulated master ignores it and stays down, so the goal is met.
TEST(StopAll, WithEverythingStoppedStillStopsTheMasterOnceAndSucceeds)
{
    Sim sim;
    EXPECT_TRUE(StopAllServices(sim.Ctx()));
    EXPECT_EQ(sim.runner.Commands(), (Cmds{{Service::Master, Command::Stop}}));
}

TEST(StopAll, NotInstalledDependantsCountAsDown)
{
    Sim sim;
    sim.states.Set(Service::Master, state::kInitialised);
    sim.states.Set(Service::Preview, state::kNotInstalled);
    sim.states.Set(Service::GB28181, state::kNotInstalled);
    EXPECT_TRUE(StopAllServices(sim.Ctx()));
    EXPECT_EQ(sim.runner.Commands(), (Cmds{{Service::Master, Command::Stop}}));
}

// The GB28181 service is down at first, so the sequence has no reason to stop it until it comes up
// during the wait for the preview. In the failing case its stop is still recorded, and only once,
// although the run goes on until the time-out.
TEST(StopAll, AGB28181ServiceThatStartedAgainMeanwhileIsStoppedBeforeTheMaster)
{
    const struct {
        bool gbStopFails;
        bool ok;
        Cmds cmds;
    } cases[] = {
        {false, true,
         {{Service::Preview, Command::Stop}, {Service::GB28181, Command::Stop}, {Service::Master, Command::Stop}}},
        // Its stop cannot be started: the master is left running, the stop
        // times out.
        {true, false, {{Service::Preview, Command::Stop}, {Service::GB28181, Command::Stop}}},
    };
    for (const auto &c : cases) {
        Sim sim;
        sim.states.Set(Service::Master, state::kInitialised);
        sim.states.Set(Service::Preview, state::kInitialised);
        // Keeps the preview in stop pending beyond the 1000 ms mark, so the sequence is still
        // waiting when the other service comes up.
        sim.svc[Index(Service::Preview)].stopMs = 2000;
        if (c.gbStopFails)
            sim.runner.failing.push_back({Service::GB28181, Command::Stop});
        // Started by someone else while the preview still stops.
        const std::int64_t begin = sim.clock.now;
        sim.extra = [&](std::int64_t now) {
            // The window has to close. Without its upper end the service would be put back to
            // running at each sleep, and its stop could never complete.
            if (now - begin >= 1000 && now - begin < 1200)
                sim.states.Set(Service::GB28181, state::kRunning);
        };
        EXPECT_EQ(StopAllServices(sim.Ctx()), c.ok) << c.gbStopFails;
        EXPECT_EQ(sim.runner.Commands(), c.cmds) << c.gbStopFails;
    }
}

TEST(StopAll, AStopTakingLongerThanThirtySecondsTimesOutNamingIt)
{
    // The first service (master first) that is not down is named: with a
    // slow dependant the master was never stopped, so it is the master.
    const struct {
        Service slow;
        Service named;
    } cases[] = {{Service::Preview, Service::Master}, {Service::GB28181, Service::Master}, {Service::Master, Service::Master}};
    for (const auto &[slow, named] : cases) {
        Sim sim;
        sim.SetAll(state::kInitialised);
        // Five seconds beyond the limit, so the slow service is still in stop pending when the
        // sequence gives up.
        sim.svc[Index(slow)].stopMs = kStopAllLimitMs + 5000;
        const std::int64_t begin = sim.clock.now;
        EXPECT_FALSE(StopAllServices(sim.Ctx()));
        EXPECT_GT(sim.clock.now - begin, kStopAllLimitMs);
        EXPECT_EQ(FirstNotDown(sim.states.Snapshot()), named);
        EXPECT_FALSE(IsDown(sim.states.Get(slow)));
        if (slow != Service::Master) { // the master is never stopped before it
            for (const auto &[s, cmd] : sim.runner.Commands()) {
                EXPECT_NE(s, Service::Master);
            }
        }
    }
}

TEST(SingleCommands, EachCommandPausesHalfASecondWhateverItsResult)
{
    Sim sim;
    sim.runner.failing.push_back({Service::Master, Command::Install});
    const std::int64_t begin = sim.clock.now;
    EXPECT_FALSE(RunServiceCommand(sim.Ctx(), Service::Master, Command::Install));
    EXPECT_TRUE(RunServiceCommand(sim.Ctx(), Service::Preview, Command::Install));
    // The fake clock moves only by sleeps, so the sum is exact: one pause for the failed install
    // and one for the successful one.
    EXPECT_EQ(sim.clock.now - begin, 2 * kCommandPauseMs);
}

TEST(SingleCommands, AStartOfAStoppedServiceFirstMarksItsInitStatusNotDone)
{
    // The "1" a service wrote in its last run stays after it stops; left
    // there, a restarted service would count as initialised before its new
    // run has even begun.
    struct Case {
        int state;
        bool marked;
    };
    for (const Case c : {Case{state::kStopped, true}, Case{state::kNotInstalled, true},
                         Case{state::kStartPending, false}, Case{state::kRunning, false},
                         Case{state::kInitialised, false}}) {
        Sim sim;
        sim.states.Set(Service::Preview, c.state);
        sim.init.values[Service::Preview] = L"1";
        std::wstring atRun;
        // Replaces the Sim's own hook, so no state moves here. It copies the init status at the
        // moment the command runs, which proves that the mark is written before the command and
        // not after it.
        sim.runner.onRun = [&](Service s, Command) { atRun = sim.init.values[s]; };
        RunServiceCommand(sim.Ctx(), Service::Preview, Command::Start);
        EXPECT_EQ(atRun, c.marked ? L"0" : L"1") << c.state;
        EXPECT_EQ(sim.init.marked.size(), c.marked ? 1u : 0u) << c.state;
    }
    // Other commands never touch it.
    Sim sim;
    sim.init.values[Service::Master] = L"1";
    // The master is stopped here, the state in which a start would write the mark, so the command
    // alone makes the difference.
    for (Command c : {Command::Install, Command::Stop, Command::Delete})
        RunServiceCommand(sim.Ctx(), Service::Master, c);
    EXPECT_EQ(sim.init.values[Service::Master], L"1");
    // The start-all marks each service just before starting it.
    Sim all;
    for (Service s : kAllServices)
        all.init.values[s] = L"1";
    EXPECT_TRUE(StartAllServices(all.Ctx()));
    // The order of the marks is the order of the starts, with one mark for each service.
    EXPECT_EQ(all.init.marked, (std::vector<Service>{Service::Master, Service::Preview, Service::GB28181}));
    // A mark that could not be written: the stopped service is not started,
    // and the command fails.
    Sim unwritten;
    unwritten.states.Set(Service::Preview, state::kStopped);
    unwritten.init.values[Service::Preview] = L"1";
    unwritten.init.markFails = true;
    EXPECT_FALSE(RunServiceCommand(unwritten.Ctx(), Service::Preview, Command::Start));
    EXPECT_TRUE(unwritten.runner.Commands().empty());
}

TEST(SingleCommands, ADependantStartsOnlyWhileTheMasterIsInitialised)
{
    // All state codes but 8. Even a running master (4) is not enough, and since the preview itself
    // is stopped, the refusal can come only from the master's state.
    for (int master : {1, 2, 3, 4, 9}) {
        Sim sim;
        sim.states.Set(Service::Master, master);
        EXPECT_FALSE(StartDependant(sim.Ctx(), Service::Preview)) << master;
        EXPECT_TRUE(sim.runner.Commands().empty()) << master;
    }
    Sim sim;
    sim.states.Set(Service::Master, state::kInitialised);
    EXPECT_TRUE(StartDependant(sim.Ctx(), Service::GB28181));
    EXPECT_EQ(sim.runner.Commands(), (Cmds{{Service::GB28181, Command::Start}}));
}

// A dependant in state 2, 4 or 8 gets a stop; one in 1, 3 or 9 does not, so a stop already under
// way is not issued again. After a failed stop nothing further is issued: if the preview's fails,
// neither the GB28181 service nor the master is touched.
TEST(SingleCommands, TheMasterStopStopsRunningDependantsFirstAndStopsAtAFailure)
{
    const struct {
        int preview, gb;
        std::vector<std::pair<Service, Command>> failing;
        Cmds cmds;
    } cases[] = {
        {8, 4, {}, {{Service::Preview, Command::Stop}, {Service::GB28181, Command::Stop}, {Service::Master, Command::Stop}}},
        {1, 3, {}, {{Service::Master, Command::Stop}}},
        {9, 2, {}, {{Service::GB28181, Command::Stop}, {Service::Master, Command::Stop}}},
        {8, 8, {{Service::Preview, Command::Stop}}, {{Service::Preview, Command::Stop}}},
        {8, 8, {{Service::GB28181, Command::Stop}}, {{Service::Preview, Command::Stop}, {Service::GB28181, Command::Stop}}},
    };
    for (const auto &c : cases) {
        Sim sim;
        sim.states.Set(Service::Master, state::kInitialised);
        sim.states.Set(Service::Preview, c.preview);
        sim.states.Set(Service::GB28181, c.gb);
        sim.runner.failing = c.failing;
        StopMasterChain(sim.Ctx());
        EXPECT_EQ(sim.runner.Commands(), c.cmds) << c.preview << "/" << c.gb;
    }
}

// The settings file's init status: a start's mark writes "0" on the file for
// its service only, so the next read sees the new run as not initialised.
TEST(SettingsInitStatusFile, MarkStartingWritesNotDoneForThatServiceOnly)
{
    namespace fs = std::filesystem;
    // mkdtemp writes the generated name over the six X's, so it needs a writable buffer, and the
    // path may be taken from it only after the call.
    std::string pattern = (fs::temp_directory_path() / "svcmgr_init_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    // The temporary stream is closed at the end of this statement, so the whole text is in the
    // file before the first read.
    std::ofstream(dir / "ServiceMgrConfig.xml") << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<result>\n   <config>\n"
                                                   "      <item oid=\"MASTER_SRV_INIT_STATUS\" value=\"1\"/>\n"
                                                   "      <item oid=\"PREVIEW_SRV_INIT_STATUS\" value=\"1\"/>\n"
                                                   "   </config>\n</result>\n";
    settings::SetFolder(dir.wstring());
    SettingsInitStatus init;
    EXPECT_EQ(init.InitStatus(Service::Master), L"1");
    EXPECT_TRUE(init.MarkStarting(Service::Master));
    EXPECT_EQ(init.InitStatus(Service::Master), L"0");
    EXPECT_EQ(init.InitStatus(Service::Preview), L"1");
    // A settings "folder" that is a file: nothing can be written there.
    std::ofstream(dir / "a-file") << "x";
    // The same init object now fails: it follows the folder set at the time of the call. A path
    // below a regular file cannot be opened even by root, whereas missing permissions would not
    // stop a test run as root.
    settings::SetFolder((dir / "a-file").wstring());
    EXPECT_FALSE(init.MarkStarting(Service::Master));
    // The folder is a setting of the whole process, so it is reset before the directory goes, or
    // later tests would still point there.
    settings::SetFolder(L"");
    std::error_code ec;
    fs::remove_all(dir, ec);
}
