// The state poller (one pass at a time with stand-in sources, and its
// thread) and the controller that runs every command on its worker.
#include "Fakes.h"

#include "control/Controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>

using namespace svcmgr;
using namespace svcmgr::test;
using namespace std::chrono_literals;

namespace {

// Carries reports from the poller's thread to the test's thread. Both touch seen, so both sides go
// through the mutex.
struct Changes {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::pair<Service, int>> seen;
    void Add(Service s, int code)
    {
        std::lock_guard<std::mutex> lock(mutex);
        seen.emplace_back(s, code);
        cv.notify_all();
    }
    // Waits (bounded) until `pred` holds on what was seen.
    bool WaitFor(const std::function<bool(const std::vector<std::pair<Service, int>> &)> &pred)
    {
        // The predicate runs with the mutex held: it may read what was seen but must not call Add,
        // which would lock the same mutex again. After 10 seconds the result is whatever the
        // predicate says then, so a missing report fails the test instead of hanging it.
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, 10s, [&] { return pred(seen); });
    }
};

} // namespace

TEST(Poller, OnePassMapsUnitStatesAndInitStatusesAndReportsOnlyChanges)
{
    FakeStateSource source;
    FakeInitStatus init;
    SharedStates states;
    std::vector<std::pair<Service, int>> seen;
    // PollOnce runs on the test's own thread and calls back from there, so a plain vector without
    // a lock is enough here.
    StatePoller poller(source, init, states, [&](Service s, int c) { seen.emplace_back(s, c); });

    // Nothing installed: every state is already 9, nothing to report.
    poller.PollOnce();
    EXPECT_TRUE(seen.empty());

    // The rows build on each other and cannot be reordered: where the unit's state is missing or
    // unknown, the result depends on the row before. For an active unit the init text decides
    // between 4 and 8: " 1" and "01" count as 1 and give 8, while "0" and "true" give 4.
    const struct {
        bool installed;
        std::optional<std::string> active;
        std::wstring init;
        int expect;
    } steps[] = {
        {true, "inactive", L"", 1},   {true, "activating", L"0", 2}, {true, "active", L"0", 4},
        {true, "active", L" 1", 8},   {true, "active", L"true", 4},  {true, "active", L"01", 8},
        {true, std::nullopt, L"1", 8}, // the bus does not answer: the last value obtained
        {true, "maintenance", L"0", 4}, // an unknown state: the last value obtained (4), init now 0
        {true, "deactivating", L"1", 3}, {true, "failed", L"1", 1},
        {false, "active", L"1", 9},
    };
    int n = 0;
    for (const auto &st : steps) {
        source.installed[Service::Preview] = st.installed;
        source.active[Service::Preview] = st.active;
        init.values[Service::Preview] = st.init;
        const size_t before = seen.size();
        // Read before the pass, because a report is due just when the pass changes the held state.
        // At the step where the bus does not answer, 8 stays 8 and seen must not grow; from
        // "maintenance" with init 0 the state goes from 8 to 4, which is one report.
        const int held = states.Get(Service::Preview);
        poller.PollOnce();
        EXPECT_EQ(states.Get(Service::Preview), st.expect) << "step " << n;
        EXPECT_EQ(seen.size(), before + (held != st.expect ? 1 : 0)) << "step " << n;
        ++n;
    }
    // The steps touched only the preview service; a pass must not carry its state over to another
    // one.
    EXPECT_EQ(states.Get(Service::Master), state::kNotInstalled);
}

TEST(Poller, BeforeAnyAnswerTheHeldStateStays)
{
    FakeStateSource source;
    FakeInitStatus init;
    SharedStates states;
    int reports = 0;
    StatePoller poller(source, init, states, [&](Service, int) { ++reports; });
    // There is no earlier answer to fall back on here, so being installed alone must neither
    // change the held state nor cause a report.
    source.installed[Service::Master] = true; // installed, but systemd does not answer
    poller.PollOnce();
    EXPECT_EQ(states.Get(Service::Master), state::kNotInstalled);
    EXPECT_EQ(reports, 0);
}

TEST(Poller, ItsThreadReportsChangesAndStopsInTime)
{
    FakeStateSource source;
    FakeInitStatus init;
    SharedStates states;
    Changes changes;
    // The poller is declared after everything it refers to. Locals are destroyed in reverse order,
    // so it goes first and its thread never outlives the source, the states or the callback's
    // target.
    StatePoller poller(source, init, states, [&](Service s, int c) { changes.Add(s, c); });
    poller.Start(5ms);
    {
        // The thread is already polling, so the maps of the source may only be changed under its
        // mutex. Setting both values under one lock also keeps a pass from finding the service
        // installed but still without a state.
        std::lock_guard<std::mutex> lock(source.mutex);
        source.installed[Service::GB28181] = true;
        source.active[Service::GB28181] = "active";
    }
    EXPECT_TRUE(changes.WaitFor([](const auto &seen) {
        return !seen.empty() && seen.back() == std::make_pair(Service::GB28181, state::kRunning);
    }));
    // The limit is far above the 5 ms interval: Stop has to wake or outlast one short wait, and
    // true means the thread ended within the limit.
    EXPECT_TRUE(poller.Stop(2000ms));
    EXPECT_FALSE(poller.Running());
}

namespace {
// Answers every installed service "active" through ActiveStates, and notes
// what each pass asked for.
class AllAtOnceSource : public FakeStateSource {
public:
    // One entry for each call, so its size is the number of bulk questions and each array tells
    // which services were asked about.
    std::vector<std::array<bool, kServiceCount>> asked;
    int single = 0;
    std::optional<std::string> ActiveState(Service) override
    {
        // Counts questions about a single service. It answers nothing, so a poller that took this
        // way would also fail to reach the expected states.
        ++single;
        return std::nullopt;
    }
    ActiveStateList ActiveStates(const std::array<bool, kServiceCount> &wanted) override
    {
        asked.push_back(wanted);
        ActiveStateList out;
        // Services that were not asked for keep an empty entry, so an answer cannot stand in for a
        // question the poller forgot to ask.
        for (int i = 0; i < kServiceCount; ++i)
            if (wanted[i])
                out[i] = "active";
        return out;
    }
};
} // namespace

TEST(Poller, APassAsksOnceForTheStatesOfTheInstalledServices)
{
    AllAtOnceSource source;
    FakeInitStatus init;
    SharedStates states;
    StatePoller poller(source, init, states, nullptr);
    source.installed[Service::Master] = true;
    source.installed[Service::GB28181] = true;
    init.values[Service::Master] = L"1";
    poller.PollOnce();
    ASSERT_EQ(source.asked.size(), 1u);
    // The places in the array are master, preview, GB28181; preview is not installed and must not
    // be asked about.
    EXPECT_EQ(source.asked[0], (std::array<bool, kServiceCount>{true, false, true}));
    EXPECT_EQ(source.single, 0);
    // Both units answer "active". The init text "1" lifts the master to initialised, while GB28181
    // has none and stays at running.
    EXPECT_EQ(states.Get(Service::Master), state::kInitialised);
    EXPECT_EQ(states.Get(Service::Preview), state::kNotInstalled);
    EXPECT_EQ(states.Get(Service::GB28181), state::kRunning);
}

namespace {
// A state source whose call blocks until released.
class BlockingSource : public IStateSource {
public:
    std::promise<void> entered;
    // Has to be assigned before the poller starts, since its thread waits on this future in the
    // first IsInstalled call.
    std::shared_future<void> release;
    std::atomic<bool> returned{false};
    bool IsInstalled(Service) override
    {
        // Only the first call blocks. exchange() lets exactly one caller in, which matters because
        // a second set_value() on the promise would throw.
        if (!once_.exchange(true)) {
            entered.set_value();
            release.wait();
            // Set after the wait, so true proves that the blocked pass has moved on.
            returned = true;
        }
        return false;
    }
    std::optional<std::string> ActiveState(Service) override { return std::nullopt; }

private:
    std::atomic<bool> once_{false};
};
} // namespace

TEST(Poller, AStopThatOverrunsIsReportedAndStillWaitsForTheThread)
{
    BlockingSource source;
    std::promise<void> release;
    source.release = release.get_future().share();
    FakeInitStatus init;
    SharedStates states;
    StatePoller poller(source, init, states, nullptr);
    poller.Start(1ms);
    // Without this wait Stop could be called before the thread has reached the source, and would
    // then end in time.
    source.entered.get_future().wait();
    // Released only once Stop's own wait has run out.
    std::thread releaser([&] {
        // Releases 60 ms from here, well past the 20 ms that Stop is given below. Were the release
        // to come earlier, Stop could return true and the overrun would not be tested.
        const auto until = std::chrono::steady_clock::now() + 60ms;
        while (std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        release.set_value();
    });
    // False reports the overrun, but Stop still joins the thread. Returning early would let the
    // poller's thread use the source and states after they are destroyed.
    EXPECT_FALSE(poller.Stop(20ms));
    EXPECT_TRUE(source.returned.load()); // joined: the pass ended before Stop returned
    releaser.join();
}

// ---- Controller ---------------------------------------------------------------------

namespace {
// The order of the members matters: the controller comes last, so it is built when the fakes, the
// mutex and the event list exist, and is destroyed before them.
struct ControllerRig {
    FakeStateSource source;
    FakeInitStatus init;
    FakeClock clock;
    RecordingRunner runner{&clock};
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> events;
    ServiceController controller{source, init, runner, clock, Events()};

    ControlEvents Events()
    {
        // Called while the controller member is still being constructed. The callbacks merely
        // capture this; they touch the controller later, when a sequence ends.
        ControlEvents e;
        e.startAllDone = [this](bool ok) { Note(std::string("start ") + (ok ? "ok" : "timeout")); };
        e.stopAllDone = [this](bool ok) {
            // Busy is idle again before the end is reported.
            Note(std::string("stop ") + (ok ? "ok" : "timeout") +
                 (controller.BusyState() == Busy::Idle ? " idle" : " busy"));
        };
        e.removalStarted = [this] { Note("removed"); };
        return e;
    }
    void Note(std::string what)
    {
        // The callbacks arrive from the controller's worker while the test waits on its own
        // thread, hence the lock.
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(std::move(what));
        cv.notify_all();
    }
    // Waits for the total number of events since the rig was made, not for new ones: after one
    // event has been seen, the next wait has to ask for 2.
    bool WaitEvents(size_t n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, 10s, [&] { return events.size() >= n; });
    }
};
using Cmds = std::vector<std::pair<Service, Command>>;
} // namespace

TEST(Controller, StartingADependantNeedsTheMasterInitialised)
{
    ControllerRig rig;
    // States are set by hand, so the rule is tested without a poller. Running is not yet enough
    // for a dependant; the master has to be initialised.
    rig.controller.States().Set(Service::Master, state::kRunning);
    EXPECT_FALSE(rig.controller.Submit(Request::StartPreview));
    EXPECT_FALSE(rig.controller.Submit(Request::StartGB28181));
    rig.controller.States().Set(Service::Master, state::kInitialised);
    EXPECT_TRUE(rig.controller.Submit(Request::StartPreview));
    rig.controller.RemoveAll(); // queued behind: shows when the worker is through
    ASSERT_TRUE(rig.WaitEvents(1));
    // The two refused requests left no command behind. Removal goes in the reverse order of
    // installation, so the dependants are gone before the master.
    EXPECT_EQ(rig.runner.Commands(), (Cmds{{Service::Preview, Command::Start},
                                           {Service::GB28181, Command::Delete},
                                           {Service::Preview, Command::Delete},
                                           {Service::Master, Command::Delete}}));
}

TEST(Controller, InstallsInOrderAndStopsOnlyServicesThatRun)
{
    ControllerRig rig;
    rig.controller.InstallAll();
    rig.controller.States().Set(Service::Preview, state::kStopped);
    rig.controller.States().Set(Service::GB28181, state::kInitialised);
    // Whether a stop is sent depends on the held state: preview is stopped and gets no command,
    // GB28181 is initialised and gets one. The command list below is the proof for both.
    rig.controller.Submit(Request::StopPreview);
    rig.controller.Submit(Request::StopGB28181);
    rig.controller.RemoveAll();
    ASSERT_TRUE(rig.WaitEvents(1));
    EXPECT_EQ(rig.runner.Commands(), (Cmds{{Service::Master, Command::Install},
                                           {Service::Preview, Command::Install},
                                           {Service::GB28181, Command::Install},
                                           {Service::GB28181, Command::Stop},
                                           {Service::GB28181, Command::Delete},
                                           {Service::Preview, Command::Delete},
                                           {Service::Master, Command::Delete}}));
}

TEST(Controller, OneSequenceAtATimeAndBusyUntilItsEnd)
{
    ControllerRig rig;
    for (Service s : kAllServices)
        rig.controller.States().Set(s, state::kStopped);
    // The master never comes up: the start-all runs into its limit on the
    // test's clock while the stop-all asked meanwhile is refused.
    std::promise<void> inside;
    std::promise<void> goOn;
    auto goOnFuture = goOn.get_future().share();
    // Only the first command blocks; the later ones must pass straight through, or the stop
    // sequence at the end would hang and the promise would be set twice.
    bool first = true;
    rig.runner.onRun = [&](Service, Command) {
        if (first) {
            first = false;
            inside.set_value();
            goOnFuture.wait();
        }
    };
    ASSERT_TRUE(rig.controller.BeginStartAll());
    EXPECT_EQ(rig.controller.BusyState(), Busy::StartingAll);
    // From here on the worker is known to be inside the start sequence, so the two refusals below
    // cannot depend on timing.
    inside.get_future().wait();
    EXPECT_FALSE(rig.controller.BeginStopAll());
    EXPECT_FALSE(rig.controller.BeginStartAll());
    goOn.set_value();
    ASSERT_TRUE(rig.WaitEvents(1));
    // The services stay at stopped because nothing updates their states, so the start can only end
    // by its limit.
    EXPECT_EQ(rig.events[0], "start timeout");
    EXPECT_EQ(rig.controller.BusyState(), Busy::Idle);
    // Accepted again once the first sequence is over. All services are stopped already, and that
    // counts as success, not as a timeout. The "idle" in the event shows that a handler of the end
    // could begin the next sequence at once.
    ASSERT_TRUE(rig.controller.BeginStopAll());
    ASSERT_TRUE(rig.WaitEvents(2));
    EXPECT_EQ(rig.events[1], "stop ok idle");
}
