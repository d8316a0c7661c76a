// Start-all and stop-all stage machines (see Sequences.h).
#include "control/Sequences.h"

#include <chrono>
#include <thread>

namespace svcmgr {

std::int64_t SteadyClock::NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SteadyClock::SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool RunServiceCommand(const SequenceContext &ctx, Service service, Command command)
{
    // A start whose mark was not written is not made: the stale "1" of the
    // last run would let the dependants start before this run is ready.
    if (command == Command::Start && IsDown(ctx.states.Get(service)) && !ctx.init.MarkStarting(service)) {
        ctx.clock.SleepMs(kCommandPauseMs);
        return false;
    }
    const bool started = ctx.runner.Run(service, command);
    ctx.clock.SleepMs(kCommandPauseMs);
    return started;
}

bool StartDependant(const SequenceContext &ctx, Service service)
{
    if (ctx.states.Get(Service::Master) != state::kInitialised)
        return false;
    RunServiceCommand(ctx, service, Command::Start);
    return true;
}

bool StopIfNeeded(const SequenceContext &ctx, Service service)
{
    if (!NeedsStop(ctx.states.Get(service)))
        return true;
    return RunServiceCommand(ctx, service, Command::Stop);
}

void StopMasterChain(const SequenceContext &ctx)
{
    if (!StopIfNeeded(ctx, Service::Preview))
        return;
    if (!StopIfNeeded(ctx, Service::GB28181))
        return;
    RunServiceCommand(ctx, Service::Master, Command::Stop);
}

namespace {

// Steps `step` (which returns true when the goal is reached) every 200 ms
// until it succeeds or a step began after the limit.
template <typename Step> bool RunStages(const SequenceContext &ctx, int limitMs, Step step)
{
    const std::int64_t begin = ctx.clock.NowMs();
    for (;;) {
        const bool timedOut = ctx.clock.NowMs() - begin > limitMs;
        if (step())
            return !timedOut;
        ctx.clock.SleepMs(kStepMs);
        if (timedOut)
            return false;
    }
}

} // namespace

bool StartAllServices(const SequenceContext &ctx)
{
    int stage = 0;
    return RunStages(ctx, kStartAllLimitMs, [&] {
        switch (stage) {
        case 0:
            RunServiceCommand(ctx, Service::Master, Command::Start);
            stage = 1;
            return false;
        case 1:
            if (ctx.states.Get(Service::Master) == state::kInitialised) {
                StartDependant(ctx, Service::Preview);
                StartDependant(ctx, Service::GB28181);
                stage = 2;
            }
            return false;
        case 2:
            if (ctx.states.Get(Service::Preview) == state::kInitialised)
                stage = 3;
            return false;
        default:
            return ctx.states.Get(Service::GB28181) == state::kInitialised;
        }
    });
}

bool StopAllServices(const SequenceContext &ctx)
{
    int stage = 0;
    return RunStages(ctx, kStopAllLimitMs, [&] {
        switch (stage) {
        case 0:
            StopIfNeeded(ctx, Service::Preview);
            StopIfNeeded(ctx, Service::GB28181);
            stage = 1;
            return false;
        case 1:
            if (IsDown(ctx.states.Get(Service::GB28181)))
                stage = 2;
            return false;
        case 2:
            if (IsDown(ctx.states.Get(Service::Preview))) {
                // The GB28181 service may have left the stopped state meanwhile;
                // the master is stopped only after its dependants.
                // A stop that cannot be started leaves the master running.
                if (NeedsStop(ctx.states.Get(Service::GB28181)) &&
                    !RunServiceCommand(ctx, Service::GB28181, Command::Stop)) {
                    stage = 3;
                    return false;
                }
                RunServiceCommand(ctx, Service::Master, Command::Stop);
                stage = 3;
            }
            return false;
        default:
            return IsDown(ctx.states.Get(Service::Master));
        }
    });
}

} // namespace svcmgr
