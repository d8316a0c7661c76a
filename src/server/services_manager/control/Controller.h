// The service control of the manager: the state poller (one thread, a pass
// every 100 ms), the worker that runs every command and both sequences (so
// the GUI thread never runs a command or pauses), the busy state and the
// single-service requests of the status page.
//
// Threads: the poller reports state changes and the worker reports the ends
// of the sequences through ControlEvents, on their own threads; the owner
// hands them on to its GUI thread. Every other call is made by the owner's
// thread.
#pragma once

#include "control/Sequences.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace svcmgr {

// Polls the state source and keeps the held states; a change is reported
// with the service and its new state.
class StatePoller {
public:
    using OnChange = std::function<void(Service, int)>;
    StatePoller(IStateSource &source, IInitStatusSource &init, SharedStates &states, OnChange onChange);
    ~StatePoller();

    // One pass over the three services (the thread's body; tests call it).
    void PollOnce();

    void Start(std::chrono::milliseconds interval = std::chrono::milliseconds(100));
    // Asks the thread to stop and waits up to `wait` for it to end; an
    // overrun is logged and then waited out (the thread is joined in every
    // case). False when it overran.
    bool Stop(std::chrono::milliseconds wait = std::chrono::milliseconds(2000));
    bool Running() const { return thread_.joinable(); }

private:
    IStateSource &source_;
    IInitStatusSource &init_;
    SharedStates &states_;
    OnChange onChange_;
    // The last state systemd gave per service, reused when it does not answer.
    std::optional<int> lastObtained_[kServiceCount];
    std::jthread thread_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    bool finished_ = false;
};

// One thread running posted tasks in order.
class Worker {
public:
    Worker();
    ~Worker(); // runs what is queued, then ends
    void Post(std::function<void()> task);

private:
    void Run(std::stop_token stop);
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<std::function<void()>> tasks_;
    std::jthread thread_;
};

struct ControlEvents {
    std::function<void(Service, int)> stateChanged; // poller thread
    std::function<void(bool ok)> startAllDone;      // worker thread, busy already 0
    std::function<void(bool ok)> stopAllDone;       // worker thread, busy already 0
    std::function<void()> removalStarted;           // worker thread, after the three "-delete"
};

enum class Busy : int { Idle = 0, StartingAll = 1, StoppingAll = 2 };

enum class Request { StartMaster, StopMaster, StartPreview, StopPreview, StartGB28181, StopGB28181 };

class ServiceController {
public:
    ServiceController(IStateSource &source, IInitStatusSource &init, ICommandRunner &runner, IClock &clock,
                      ControlEvents events);
    ~ServiceController();

    SharedStates &States() { return states_; }
    Busy BusyState() const { return static_cast<Busy>(busy_.load()); }

    // "-install" of the three, in order, on the worker.
    void InstallAll();
    void StartPolling(std::chrono::milliseconds interval = std::chrono::milliseconds(100));
    bool StopPolling(std::chrono::milliseconds wait = std::chrono::milliseconds(2000));
    // One polling pass on the caller's thread; only while no polling thread
    // runs (tests drive the polls themselves).
    void PollOnce() { poller_.PollOnce(); }

    // A status page request. False when it asks to start a dependant while
    // the master is not running and initialised: nothing is run.
    bool Submit(Request request);

    // The sequences on the worker; busy is set at once and cleared just
    // before the end is reported. False when another one is running.
    bool BeginStartAll();
    bool BeginStopAll();

    // "-delete" of the GB28181 service, the preview and the master, in this
    // order, on the worker; removalStarted follows.
    void RemoveAll();

private:
    SequenceContext Context() { return {states_, runner_, clock_, init_}; }

    SharedStates states_;
    ICommandRunner &runner_;
    IClock &clock_;
    IInitStatusSource &init_;
    ControlEvents events_;
    std::atomic<int> busy_{0};
    StatePoller poller_;
    Worker worker_; // last: ends first, while everything it uses still exists
};

} // namespace svcmgr
