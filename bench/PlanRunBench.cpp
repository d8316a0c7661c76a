// The plan run engine: a plan of 200 ApplyMode steps run once by the run
// dialog against the fake master answering at once, from Execute to the
// 200th answer handled, against the floor of the same 200 ApplyModeSTL
// calls made back to back from one worker thread in the same run. The
// engine adds a single-shot timer, the hand-over to its worker and the
// repost per step; target: at most 1.5 x the floor.
#include "FakeMaster.h"
#include "StoreAgentDouble.h"

#include "run/ExecutePlanDlg.h"

#include <QCL_PlexaExplorerHelper/Connection.h>
#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/Startup.h>
#include <QCL_PlexaProtocolHelper/WindowApi.h>
#include <QCL_SoftwareUI/SUIInputs.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

// Runs one plan through the dialog and the same number of direct calls, both over the single
// session that World opens on first use. World also creates the QApplication, so it must be called
// before a dialog is built; both loops begin with it and give up if the session failed. The
// connection callback reports through g_connected, which World waits for under g_lock.
constexpr int kSteps = 200;

std::mutex g_lock;
std::condition_variable g_changed;
bool g_connected = false;

void OnConnect(unsigned status, unsigned, const wchar_t *, std::uintptr_t)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (status == 0)
        g_connected = true;
    // Wakes the waiter on a failed status too, but its condition is still false then, so World
    // goes on waiting for up to its 10 seconds.
    g_changed.notify_all();
}

struct Setup {
    std::unique_ptr<fake::FakeMaster> master;
    std::shared_ptr<PLAN_RESOURCE> plan;
    bool ok = false;
};

Setup &World()
{
    static Setup s = [] {
        Setup w;
        static int argc = 1;
        static char name[] = "plexa_bench_plan_run";
        static char *argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QApplication(argc, argv);
        // Writing to a socket whose peer has closed raises SIGPIPE, which by default ends the
        // process.
        std::signal(SIGPIPE, SIG_IGN);
        InitTVKExplorerHelper();
        auto *modes = new store_double::TableAgent(RT_MODE);
        auto mode = std::make_shared<MODE_RESOURCE>();
        mode->oid = L"RT_MODE.M";
        mode->type = RT_MODE;
        mode->name = L"M";
        modes->records = {mode};
        RegisterLocalResourceAgent(modes);
        w.master = std::make_unique<fake::FakeMaster>(
            [](const fake::Received &) -> std::optional<std::wstring> { return fake::Reply(0); }, true);
        InitConnection(&OnConnect, 0);
        // Starts non-zero, so the check below passes only if Connect2Server has stored a zero.
        unsigned status = 99;
        Connect2Server(&status, L"127.0.0.1:" + std::to_wstring(w.master->Port()), 8989);
        {
            std::unique_lock<std::mutex> g(g_lock);
            // The condition is tested before sleeping, so a callback that already ran during
            // Connect2Server is not missed.
            g_changed.wait_for(g, std::chrono::seconds(10), [] { return g_connected; });
        }
        const std::wstring login = fake::Reply(0, L"<record><oid>RT_USER.admin</oid><MasterMsgPort>" +
                                                      std::to_wstring(w.master->Port() + 1) +
                                                      L"</MasterMsgPort></record>");
        // The record is the answer only while logging in; the handler set after Login2Server puts
        // back the plain zero reply that the ApplyMode calls then get.
        w.master->SetHandler([login](const fake::Received &) -> std::optional<std::wstring> { return login; });
        LOGIN_REPLY reply;
        w.ok = status == 0 && g_connected && Login2Server(L"user", L"pwd", L"bench", &reply) == 0;
        w.master->SetHandler([](const fake::Received &) -> std::optional<std::wstring> { return fake::Reply(0); });
        w.plan = std::make_shared<PLAN_RESOURCE>();
        w.plan->oid = L"RT_PLAN.bench";
        w.plan->type = RT_PLAN;
        w.plan->name = L"Bench";
        // Every step names the one mode in the store, so the steps all ask for the same work.
        for (int i = 0; i < kSteps; ++i)
            w.plan->sequence.push_back({4, 0, L"RT_MODE.M", L""});
        return w;
    }();
    return s;
}

void BM_RunEngine200Steps(benchmark::State &state)
{
    Setup &w = World();
    if (!w.ok) {
        state.SkipWithError("no session with the fake master");
        return;
    }
    std::size_t errors = 0;
    for (auto _ : state) {
        // Building the dialog and checking its lines is not counted; the clock restarts just
        // before OnExecute.
        state.PauseTiming();
        planplugin::CDlgExecutePlan d(w.plan, -1);
        if (d.Lines()->count() != kSteps) {
            state.SkipWithError("the plan's lines are missing");
            return;
        }
        state.ResumeTiming();
        d.OnExecute();
        // The run advances through events handled on this thread, so they must be processed until
        // it stops. WaitForMoreEvents sleeps when none are pending instead of spinning.
        while (!d.Stopped())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        state.PauseTiming();
        // Summed over all iterations: one error in each of 20 runs shows as 20 in failed_steps.
        errors += d.Errors().size();
        state.ResumeTiming();
    }
    state.counters["failed_steps"] = static_cast<double>(errors);
}

void BM_Floor200ApplyCalls(benchmark::State &state)
{
    Setup &w = World();
    if (!w.ok) {
        state.SkipWithError("no session with the fake master");
        return;
    }
    for (auto _ : state) {
        // One thread makes all the calls of an iteration, each after the previous one has
        // returned; starting and joining it is part of the measured time.
        std::thread worker([] {
            for (int i = 0; i < kSteps; ++i) {
                std::wstring end;
                int id = 0;
                benchmark::DoNotOptimize(ApplyModeSTL(L"RT_MODE.M", end, static_cast<unsigned>(-1), &id));
            }
        });
        worker.join();
    }
}

} // namespace

BENCHMARK(BM_Floor200ApplyCalls)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_RunEngine200Steps)->Unit(benchmark::kMillisecond)->Iterations(20);
// Registered a second time so that the floor is measured on both sides of the engine's run, where
// warm-up or drift would show as a difference between the two.
BENCHMARK(BM_Floor200ApplyCalls)->Unit(benchmark::kMillisecond)->Iterations(20);

// The targets this program is held to (printed after the table).
const std::vector<bench::TimedPair> kTargets = {
    {"200 plan steps", "BM_RunEngine200Steps", "BM_Floor200ApplyCalls", bench::Bound::AtMost, 1.5},
};

int main(int argc, char **argv)
{
    std::printf("plexa_bench_plan_run: 200 ApplyMode steps through the run dialog against 200 calls back to back "
                "(target: at most 1.5 x)\n");
    const int status = bench::RunBenchmarks(argc, argv, kTargets);
    // The client side is closed while the master still exists; the master is then destroyed here
    // and not during static destruction.
    UnitConnection();
    World().master.reset();
    return status;
}
