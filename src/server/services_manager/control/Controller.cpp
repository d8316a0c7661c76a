// State poller, worker and service controller (see Controller.h).
#include "control/Controller.h"

#include <QCL_CommonHelper/LogHelper.h>

namespace svcmgr {

// ---- Poller ------------------------------------------------------------------------

StatePoller::StatePoller(IStateSource &source, IInitStatusSource &init, SharedStates &states, OnChange onChange)
    : source_(source), init_(init), states_(states), onChange_(std::move(onChange))
{
}

// Stop() has to run here: thread_ is declared before mutex_ and wake_, so its own destructor would
// join the thread only after both were destroyed.
StatePoller::~StatePoller() { Stop(); }

// Collects the installed flags, asks for the unit states in one call, then settles each service.
// lastObtained_ has no lock, so two passes must not overlap.
void StatePoller::PollOnce()
{
    std::array<bool, kServiceCount> installed{};
    for (Service service : kAllServices)
        installed[Index(service)] = source_.IsInstalled(service);
    const IStateSource::ActiveStateList active = source_.ActiveStates(installed);
    for (Service service : kAllServices) {
        const int i = Index(service);
        int next = 0;
        if (!installed[i]) {
            next = state::kNotInstalled;
        } else {
            std::optional<int> code;
            if (active[i])
                code = StateFromActiveState(*active[i]);
            // A word StateFromActiveState cannot map counts as no answer: after "active" gave 4,
            // such a pass goes on with 4.
            if (code)
                lastObtained_[i] = code;
            else
                code = lastObtained_[i]; // no answer: the last value obtained
            if (!code)
                continue; // nothing obtained yet: the held state stays
            next = *code;
            // lastObtained_ keeps the plain 4, so this is decided afresh in each pass: "active"
            // with status "1" gives 8, and the same unit drops back to 4 once the status reads
            // "0".
            if (next == state::kRunning && InitStatusReadsOne(init_.InitStatus(service)))
                next = state::kInitialised;
        }
        // Held states begin as 9, so a service found not installed in the first pass reports
        // nothing. The new code is stored before the callback, which can therefore read it back.
        if (next != states_.Get(service)) {
            states_.Set(service, next);
            if (onChange_)
                onChange_(service, next);
        }
    }
}

void StatePoller::Start(std::chrono::milliseconds interval)
{
    if (thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The previous run left this true; without the reset the next Stop() would end its wait at
        // once and miss an overrun.
        finished_ = false;
    }
    thread_ = std::jthread([this, interval](std::stop_token stop) {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // The predicate stays false, so only the interval or a stop request ends the wait.
                // The first pass comes one interval after Start(), and the time a pass takes adds
                // to the period.
                wake_.wait_for(lock, stop, interval, [] { return false; });
                if (stop.stop_requested())
                    break;
            }
            // Runs without mutex_, otherwise Stop() could not time its wait while a slow pass is
            // under way.
            PollOnce();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        wake_.notify_all();
    });
}

// Must not be called from onChange_, which runs on the polling thread: that thread would wait for
// itself.
bool StatePoller::Stop(std::chrono::milliseconds wait)
{
    if (!thread_.joinable())
        return true;
    thread_.request_stop();
    bool inTime = false;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // A join has no time limit, so the overrun is measured on finished_, which the thread sets
        // as its last step.
        inTime = wake_.wait_for(lock, wait, [this] { return finished_; });
    }
    if (!inTime)
        LogHelper::GetInstance()->Warn(L"StatePoller::Stop", __LINE__,
                                          L"the state poller did not end within {0} ms; waiting for it",
                                          static_cast<long long>(wait.count()));
    thread_.join();
    return inTime;
}

// ---- Worker ------------------------------------------------------------------------

Worker::Worker() : thread_([this](std::stop_token stop) { Run(stop); }) {}

// The stop request wakes Run() by itself. The join lasts until the queued tasks are done,
// including their pauses.
Worker::~Worker()
{
    thread_.request_stop();
    thread_.join();
}

void Worker::Post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
}

void Worker::Run(std::stop_token stop)
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // After a stop request this no longer blocks, yet tasks still queued are taken one by
            // one before the empty check ends the loop.
            wake_.wait(lock, stop, [this] { return !tasks_.empty(); });
            if (tasks_.empty())
                return; // stop asked and nothing left
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Called with the lock released, so Post() does not block during a long command and a task
        // may post another.
        task();
    }
}

// ---- Controller --------------------------------------------------------------------

ServiceController::ServiceController(IStateSource &source, IInitStatusSource &init, ICommandRunner &runner,
                                     IClock &clock, ControlEvents events)
    : runner_(runner), clock_(clock), init_(init), events_(std::move(events)),
      poller_(source, init, states_, [this](Service s, int code) {
          if (events_.stateChanged)
              events_.stateChanged(s, code);
      })
{
}

// Tasks still queued run later, in worker_'s destructor, and by then the held states no longer
// change.
ServiceController::~ServiceController() { poller_.Stop(); }

void ServiceController::InstallAll()
{
    worker_.Post([this] {
        for (Service s : kAllServices)
            RunServiceCommand(Context(), s, Command::Install);
    });
}

void ServiceController::StartPolling(std::chrono::milliseconds interval) { poller_.Start(interval); }

bool ServiceController::StopPolling(std::chrono::milliseconds wait) { return poller_.Stop(wait); }

// True means the request was queued, not that its command succeeded.
bool ServiceController::Submit(Request request)
{
    switch (request) {
    case Request::StartMaster:
        worker_.Post([this] { RunServiceCommand(Context(), Service::Master, Command::Start); });
        return true;
    case Request::StopMaster:
        worker_.Post([this] { StopMasterChain(Context()); });
        return true;
    case Request::StartPreview:
    case Request::StartGB28181: {
        const Service s = request == Request::StartPreview ? Service::Preview : Service::GB28181;
        // Checked here to answer the caller at once; StartDependant checks again on the worker,
        // because the master may change state while the task waits in the queue.
        if (states_.Get(Service::Master) != state::kInitialised)
            return false;
        worker_.Post([this, s] { StartDependant(Context(), s); });
        return true;
    }
    case Request::StopPreview:
    case Request::StopGB28181: {
        const Service s = request == Request::StopPreview ? Service::Preview : Service::GB28181;
        worker_.Post([this, s] { StopIfNeeded(Context(), s); });
        return true;
    }
    }
    return true;
}

bool ServiceController::BeginStartAll()
{
    int idle = 0;
    // Test and set are one step, and both sequences share busy_, so only one can be pending or
    // running. Submit() does not look at it: its requests queue behind the sequence.
    if (!busy_.compare_exchange_strong(idle, static_cast<int>(Busy::StartingAll)))
        return false;
    worker_.Post([this] {
        const bool ok = StartAllServices(Context());
        // Cleared before the event, so that a handler can begin the next sequence straight away.
        busy_.store(0);
        if (events_.startAllDone)
            events_.startAllDone(ok);
    });
    return true;
}

bool ServiceController::BeginStopAll()
{
    int idle = 0;
    if (!busy_.compare_exchange_strong(idle, static_cast<int>(Busy::StoppingAll)))
        return false;
    worker_.Post([this] {
        const bool ok = StopAllServices(Context());
        busy_.store(0);
        if (events_.stopAllDone)
            events_.stopAllDone(ok);
    });
    return true;
}

void ServiceController::RemoveAll()
{
    worker_.Post([this] {
        // Dependants go before the master, the reverse of kAllServices. The results are not looked
        // at, so the event below says the commands were issued, not that they succeeded.
        for (Service s : {Service::GB28181, Service::Preview, Service::Master})
            RunServiceCommand(Context(), s, Command::Delete);
        if (events_.removalStarted)
            events_.removalStarted();
    });
}

} // namespace svcmgr
