// The library's shared I/O runtime: one io_context served by a few threads,
// started by the first DllInitVAsync and stopped by the last DllUninitVAsync.
//
// Every socket and timer core registers itself here so that the final
// uninitialisation can close what the program left open before it joins the
// threads. The shared runtime object lives for the whole process (it is never
// destroyed), so cores that outlive an uninitialisation never point at a
// dead io_context; an owned one (CVIoRuntime) lives while a thread of it runs.
//
// The stop is bounded: a callback that never returns keeps its thread, not
// the stop. Threads still inside a callback when the bound ends are left to
// finish it on their own (logged); they hold the runtime and their loop, and
// serve no handler after that callback, even once the runtime is started
// again.
#pragma once

#include <QSV_NetworkHelper/VAsyncTypes.h>
#include <QSV_NetworkHelper/VIoRuntime.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vasync::detail {

namespace asio = boost::asio;

// Something the final uninitialisation must shut (sockets, timers).
class Closable {
public:
    virtual ~Closable() = default;
    virtual void ShutdownClose() = 0;
};

class Runtime : public std::enable_shared_from_this<Runtime> {
public:
    // The process-wide runtime of DllInitVAsync (never destroyed).
    static Runtime &Get();
    static std::shared_ptr<Runtime> Shared();
    // The runtime of a CVIoRuntime, or the shared one for null.
    static std::shared_ptr<Runtime> Of(CVIoRuntime *owned);

    // Owned runtimes (CVIoRuntime) are made with this; Get() makes the shared one.
    Runtime() = default;

    // threads <= 0: the shared runtime's default of 4 to 16 threads.
    // loopPerThread: each thread runs an event loop of its own and every new
    // socket or timer is placed on one of them in turn (no hand-off between
    // threads inside one object, no lock shared by all threads); otherwise
    // all threads serve one loop, so a callback that blocks holds only its
    // own thread. An object keeps the loop it was given: start a runtime
    // again in the same form.
    VResult Init(int threads = 0, bool loopPerThread = false);
    int ThreadCount() const;
    // The default bound of a stop: its callbacks get two thirds of it to end
    // by themselves, then the loops are stopped and the threads get the
    // rest to leave; those that have not are abandoned, and the stop
    // answers VASYNC_GAVE_UP.
    static constexpr std::chrono::milliseconds kStopBound{15000};
    VResult Uninit(std::chrono::milliseconds bound = kStopBound);
    // Threads abandoned by earlier stops that are still inside a callback.
    int AbandonedThreads() const;
    bool Active() const { return active_.load(std::memory_order_acquire); }
    // The loop a new object runs on (the only one unless loopPerThread).
    // `serial`, when given, tells whether that loop is served by one thread
    // alone (the loop-per-thread form): its handlers never run at once.
    asio::io_context &NextIo(bool *serial = nullptr);
    bool OnIoThread() const;

    void Register(Closable *key, std::weak_ptr<Closable> object);
    void Unregister(Closable *key);

private:
    // The threads of one start: how many still run, and whether the stop
    // gave up on them (they then leave after the callback they are in).
    struct Crew {
        std::mutex mu;
        std::condition_variable cv;
        int running = 0;
        std::atomic<bool> abandoned{false};
    };
    void RunThread(asio::io_context &io, Crew &crew);
    int AbandonedLocked() const;
    // False when the drain was given up on at the deadline.
    bool DrainLeftovers(std::chrono::steady_clock::time_point deadline);

    // loops_[0] always exists; more are added by a loop-per-thread Init and
    // kept for the runtime's life, since objects outlive an Uninit.
    std::vector<std::unique_ptr<asio::io_context>> loops_{[] {
        std::vector<std::unique_ptr<asio::io_context>> v;
        v.push_back(std::make_unique<asio::io_context>());
        return v;
    }()};
    std::mutex loopsMu_;                    // guards loops_ growing and the choice of a loop
    std::atomic<std::size_t> loopCount_{1}; // loops_ in use
    std::atomic<std::size_t> nextLoop_{0};
    mutable std::mutex lifecycleMu_; // serialises Init and Uninit
    int initCount_ = 0;
    std::atomic<bool> active_{false};
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards_;
    std::vector<std::thread> threads_;
    std::atomic<int> threadCount_{0};

    std::shared_ptr<Crew> crew_; // the current start's (under lifecycleMu_)
    std::vector<std::weak_ptr<Crew>> abandoned_; // under lifecycleMu_

    std::mutex regMu_;
    std::unordered_map<Closable *, std::weak_ptr<Closable>> registry_;
};

// Milliseconds of the steady clock (for liveness tests).
std::int64_t SteadyMs();

// Log hook (see SetVAsyncLogSink).
void Log(VAsyncLogLevel level, const std::string &message);
// "op failed: <message> (<value>)" with the peer when known.
void LogError(const char *op, const std::string &where, int value, const std::string &message);

struct RuntimeAccess {
    static std::shared_ptr<Runtime> Of(CVIoRuntime *owned) { return owned ? owned->rt_ : nullptr; }
};

} // namespace vasync::detail
