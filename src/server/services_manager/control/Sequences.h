// The start-all and stop-all sequences: stage machines stepped every 200 ms
// on the caller's thread (the manager's worker), reading the states the
// poller keeps and running the services' commands. Each ends with success or
// a time-out (40000 ms starting, 30000 ms stopping).
#pragma once

#include "control/Interfaces.h"

#include <array>
#include <atomic>

namespace svcmgr {

// The three held states, written by the poller, read by every thread.
class SharedStates {
public:
    SharedStates() { for (auto &s : states_) s.store(state::kNotInstalled); }
    int Get(Service service) const { return states_[Index(service)].load(); }
    void Set(Service service, int code) { states_[Index(service)].store(code); }
    States Snapshot() const { return {Get(Service::Master), Get(Service::Preview), Get(Service::GB28181)}; }

private:
    std::array<std::atomic<int>, kServiceCount> states_;
};

inline constexpr int kCommandPauseMs = 500;
inline constexpr int kStepMs = 200;
inline constexpr int kStartAllLimitMs = 40000;
inline constexpr int kStopAllLimitMs = 30000;

struct SequenceContext {
    SharedStates &states;
    ICommandRunner &runner;
    IClock &clock;
    IInitStatusSource &init;
};

// Runs one command and pauses 500 ms after it, whatever its result. A start
// of a stopped service first marks its init status as not done.
bool RunServiceCommand(const SequenceContext &ctx, Service service, Command command);

// Starts a dependant only while the master is running and initialised; false
// (nothing run) otherwise.
bool StartDependant(const SequenceContext &ctx, Service service);
// "-stop" unless the service is stopped, stopping or not installed; true when
// nothing had to run or the command was started.
bool StopIfNeeded(const SequenceContext &ctx, Service service);
// The master's stop: its dependants first (a dependant's stop that cannot be
// started ends the chain), then the master; nothing waits for a state.
void StopMasterChain(const SequenceContext &ctx);

// The sequences; true on success, false on a time-out. A step that starts
// after the limit is still carried out, and the result is false even when
// that step finds its goal.
bool StartAllServices(const SequenceContext &ctx);
bool StopAllServices(const SequenceContext &ctx);

} // namespace svcmgr
