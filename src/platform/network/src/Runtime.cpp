// The shared I/O runtime, the log hook, library start-up and the small
// out-of-line pieces of the public interfaces.
#include "Runtime_p.h"

#include <QSV_NetworkHelper/VIoLoops.h>
#include <plexa_os/SysCalls.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include <sched.h>

namespace vasync::detail {

namespace {

std::atomic<VAsyncLogSink> g_sink{nullptr};
// Stops of any runtime of the process that gave up on threads.
std::atomic<int> g_stopsGivenUp{0};

void DefaultSink(VAsyncLogLevel level, const char *message)
{
    if (level < VAsyncLogLevel::Info)
        return;
    static const char *const names[] = {"debug", "info", "warning", "error"};
    std::fprintf(stderr, "[QSV_NetworkHelper] %s: %s\n", names[static_cast<int>(level)], message);
}

// The processors this process may run on: its affinity mask when it can be
// read (a service confined to a few cores gains nothing from a thread per
// core of the machine, and every idle thread of a shared loop is one more
// wake-up per completion), otherwise the machine's count.
unsigned UsableCpus() { return static_cast<unsigned>(plexa::os::UsableCpuCount()); }

unsigned IoThreadCount()
{
    unsigned hw = UsableCpus();
    // Some callers block inside callbacks (reconnect pauses under their own
    // locks), so keep a few threads even on a small machine.
    return std::clamp(hw, 4u, 16u);
}

thread_local bool t_onIoThread = false;

// The runtimes whose stop gave up on a thread, kept for the process's life:
// their stopped loops may still hold the handlers of closed objects, which
// hold the runtime and must not run now (what they reach may be gone).
void KeepForGood(std::shared_ptr<Runtime> runtime)
{
    static std::mutex *lock = new std::mutex;
    static auto *kept = new std::vector<std::shared_ptr<Runtime>>;
    std::lock_guard g(*lock);
    kept->push_back(std::move(runtime));
}

} // namespace

void Log(VAsyncLogLevel level, const std::string &message)
{
    VAsyncLogSink sink = g_sink.load(std::memory_order_acquire);
    try {
        (sink ? sink : DefaultSink)(level, message.c_str());
    } catch (...) {
        // A log sink must not take the I/O thread down.
    }
}

void LogError(const char *op, const std::string &where, int value, const std::string &message)
{
    std::string line = op;
    line += " failed";
    if (!where.empty()) {
        line += " (";
        line += where;
        line += ")";
    }
    line += ": ";
    line += message;
    line += " [error_code ";
    line += std::to_string(value);
    line += "]";
    Log(VAsyncLogLevel::Error, line);
}

std::int64_t SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Runtime &Runtime::Get() { return *Shared(); }

std::shared_ptr<Runtime> Runtime::Shared()
{
    // Never destroyed (the deleter does nothing): cores may outlive static
    // destruction at exit. Owned by a shared_ptr all the same, so that its
    // threads hold it as those of an owned runtime do.
    static const std::shared_ptr<Runtime> shared(new Runtime(), [](Runtime *) {});
    return shared;
}

std::shared_ptr<Runtime> Runtime::Of(CVIoRuntime *owned)
{
    auto runtime = RuntimeAccess::Of(owned);
    return runtime ? runtime : Shared();
}

int Runtime::ThreadCount() const { return threadCount_.load(std::memory_order_acquire); }

bool Runtime::OnIoThread() const { return t_onIoThread; }

asio::io_context &Runtime::NextIo(bool *serial)
{
    std::lock_guard lk(loopsMu_);
    const std::size_t count = loopCount_.load(std::memory_order_acquire);
    if (serial)
        *serial = count > 1;
    if (count <= 1)
        return *loops_[0];
    return *loops_[nextLoop_.fetch_add(1, std::memory_order_relaxed) % count];
}

void Runtime::RunThread(asio::io_context &io, Crew &crew)
{
    t_onIoThread = true;
    for (;;) {
        try {
            // One handler at a time: a thread that its stop gave up on
            // leaves after the callback it was in, instead of serving the
            // loop again once a later start restarted it (a loop of its own
            // would then have two threads).
            while (!crew.abandoned.load(std::memory_order_acquire) && io.run_one() != 0) {
            }
            break;
        } catch (const std::exception &e) {
            Log(VAsyncLogLevel::Error, std::string("exception escaped a network handler: ") + e.what());
        } catch (...) {
            Log(VAsyncLogLevel::Error, "unknown exception escaped a network handler");
        }
    }
    std::lock_guard lk(crew.mu);
    --crew.running;
    crew.cv.notify_all();
}

VResult Runtime::Init(int threads, bool loopPerThread)
{
    std::lock_guard life(lifecycleMu_);
    if (initCount_++ > 0)
        return VAsyncOk();
    const unsigned n = threads > 0 ? static_cast<unsigned>(threads) : IoThreadCount();
    try {
        {
            std::lock_guard lk(loopsMu_);
            while (loopPerThread && loops_.size() < n)
                loops_.push_back(std::make_unique<asio::io_context>(1));
            loopCount_.store(loopPerThread ? n : 1, std::memory_order_release);
        }
        const std::size_t loops = loopCount_.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < loops; ++i) {
            loops_[i]->restart();
            guards_.push_back(asio::make_work_guard(*loops_[i]));
        }
        crew_ = std::make_shared<Crew>();
        crew_->running = static_cast<int>(n);
        if (const int left = AbandonedLocked())
            Log(VAsyncLogLevel::Warning, std::to_string(left) + " network thread(s) given up on at an earlier stop are "
                                             "still inside a callback; they leave when it returns");
        for (unsigned i = 0; i < n; ++i) {
            asio::io_context &io = *loops_[i % loops];
            // The thread holds the runtime (its loops, its crew): a thread
            // given up on may outlive the runtime's owner.
            threads_.emplace_back([self = shared_from_this(), crew = crew_, &io] { self->RunThread(io, *crew); });
        }
    } catch (const std::system_error &e) {
        Log(VAsyncLogLevel::Error, std::string("cannot start the network threads: ") + e.what());
        initCount_ = 0;
        guards_.clear();
        for (auto &loop : loops_)
            loop->stop();
        if (crew_) {
            std::lock_guard lk(crew_->mu);
            crew_->running = static_cast<int>(threads_.size());
        }
        for (auto &t : threads_)
            t.join();
        threads_.clear();
        crew_.reset();
        return VAsyncOsError(e.code().value());
    }
    threadCount_.store(static_cast<int>(threads_.size()), std::memory_order_release);
    active_.store(true, std::memory_order_release);
    return VAsyncOk();
}

VResult Runtime::Uninit(std::chrono::milliseconds bound)
{
    std::lock_guard life(lifecycleMu_);
    if (initCount_ == 0)
        return VAsyncError(VASYNC_NOT_INITIALIZED);
    if (--initCount_ > 0)
        return VAsyncOk();
    active_.store(false, std::memory_order_release);

    // Close what is still open; their handlers finish with "aborted".
    std::vector<std::shared_ptr<Closable>> open;
    {
        std::lock_guard lk(regMu_);
        for (auto &[key, weak] : registry_)
            if (auto strong = weak.lock())
                open.push_back(std::move(strong));
    }
    for (auto &object : open)
        object->ShutdownClose();
    open.clear();

    guards_.clear();
    const auto self = std::this_thread::get_id();
    const auto start = std::chrono::steady_clock::now();
    const auto seconds = [](std::chrono::steady_clock::duration d) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f",
                      static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()) / 1000.0);
        return std::string(text);
    };
    // A stop called from one of the threads' own callbacks waits for the
    // others only: this one leaves when its callback returns.
    const int own = std::any_of(threads_.begin(), threads_.end(), [&](const std::thread &t) { return t.get_id() == self; })
                        ? 1
                        : 0;
    int left = 0;
    if (crew_) {
        // The threads leave once no work is left; a callback that never
        // returns would keep them, so the loops are stopped after a while,
        // and the threads still inside a callback after the bound are left.
        std::unique_lock lk(crew_->mu);
        const auto done = [&] { return crew_->running <= own; };
        if (!crew_->cv.wait_until(lk, start + bound * 2 / 3, done)) {
            Log(VAsyncLogLevel::Warning, "network threads still busy " + seconds(bound * 2 / 3) +
                                             " s after uninitialisation; stopping the event loop");
            for (auto &loop : loops_)
                loop->stop();
        }
        if (!crew_->cv.wait_until(lk, start + bound, done))
            left = crew_->running - own;
    }
    std::vector<std::thread> threads;
    threads.swap(threads_);
    // A thread still running now (this one, or one given up on) leaves after
    // the callback it is in, whatever a later start does with its loop.
    if (crew_)
        crew_->abandoned.store(true, std::memory_order_release);
    if (left > 0) {
        // Never killed: each ends when its callback returns and touches
        // only what it holds (the runtime and its loop stay while it runs).
        for (auto &t : threads)
            t.detach();
        abandoned_.erase(std::remove_if(abandoned_.begin(), abandoned_.end(),
                                        [](const std::weak_ptr<Crew> &w) { return w.expired(); }),
                         abandoned_.end());
        abandoned_.push_back(crew_);
        KeepForGood(shared_from_this());
        Log(VAsyncLogLevel::Error, std::to_string(left) + " network thread(s) still inside a callback " +
                                       seconds(std::chrono::steady_clock::now() - start) +
                                       " s after uninitialisation; the stop gives up on them");
    } else {
        for (auto &t : threads) {
            if (t.get_id() == self)
                t.detach(); // called from a callback: this thread ends when it returns
            else
                t.join();
        }
        if (crew_ && !own && !DrainLeftovers(start + bound))
            left = 1;
    }
    crew_.reset();
    threadCount_.store(0, std::memory_order_release);
    // A stop that gave up on a thread is over, but not clean: its caller
    // must not free what that thread may still touch, and says so.
    if (left == 0)
        return VAsyncOk();
    g_stopsGivenUp.fetch_add(1, std::memory_order_relaxed);
    return VAsyncError(VASYNC_GAVE_UP);
}

bool Runtime::DrainLeftovers(std::chrono::steady_clock::time_point deadline)
{
    // With a loop per thread, a thread leaves once its own loop has no work,
    // and a callback of another loop may post to it afterwards (a close that
    // destroys a timer of that loop): such a handler would stay there for
    // good, holding its object, which holds this runtime. They are run here,
    // on a thread of their own within what is left of the bound.
    auto crew = std::make_shared<Crew>();
    crew->running = 1;
    std::thread drainer([self = shared_from_this(), crew] {
        t_onIoThread = true;
        const std::size_t loops = self->loopCount_.load(std::memory_order_acquire);
        // A handler may post to another loop: a few rounds, until one runs nothing.
        for (int round = 0; round < 8 && !crew->abandoned.load(std::memory_order_acquire); ++round) {
            std::size_t ran = 0;
            for (std::size_t i = 0; i < loops && !crew->abandoned.load(std::memory_order_acquire); ++i) {
                self->loops_[i]->restart();
                try {
                    ran += self->loops_[i]->poll();
                } catch (const std::exception &e) {
                    Log(VAsyncLogLevel::Error, std::string("exception escaped a network handler: ") + e.what());
                } catch (...) {
                    Log(VAsyncLogLevel::Error, "unknown exception escaped a network handler");
                }
            }
            if (ran == 0)
                break;
        }
        std::lock_guard lk(crew->mu);
        crew->running = 0;
        crew->cv.notify_all();
    });
    std::unique_lock lk(crew->mu);
    if (crew->cv.wait_until(lk, deadline, [&] { return crew->running == 0; })) {
        lk.unlock();
        drainer.join();
        return true;
    }
    crew->abandoned.store(true, std::memory_order_release);
    lk.unlock();
    drainer.detach();
    abandoned_.push_back(crew);
    KeepForGood(shared_from_this());
    Log(VAsyncLogLevel::Error, "a network callback run after its loop's thread had left is still running at the "
                               "end of the stop's bound; the stop gives up on it");
    return false;
}

int Runtime::AbandonedLocked() const
{
    int left = 0;
    for (const auto &weak : abandoned_)
        if (auto crew = weak.lock()) {
            std::lock_guard lk(crew->mu);
            left += crew->running;
        }
    return left;
}

int Runtime::AbandonedThreads() const
{
    std::lock_guard life(lifecycleMu_);
    return AbandonedLocked();
}

void Runtime::Register(Closable *key, std::weak_ptr<Closable> object)
{
    std::lock_guard lk(regMu_);
    registry_[key] = std::move(object);
}

void Runtime::Unregister(Closable *key)
{
    std::lock_guard lk(regMu_);
    registry_.erase(key);
}

} // namespace vasync::detail

// ---------------------------------------------------------------------------
// Public functions and interface pieces
// ---------------------------------------------------------------------------

IRef::~IRef() = default;
IBuffer::~IBuffer() = default;
IAsyncIO::~IAsyncIO() = default;
IAsyncSocket::~IAsyncSocket() = default;
ITask::~ITask() = default;

CVMemoryBuffer *CVMemoryBuffer::Create(const void *bytes, std::size_t count)
{
    auto *buffer = new (std::nothrow) CVMemoryBuffer();
    if (!buffer)
        return nullptr;
    if (count > 0) {
        buffer->data_ = new (std::nothrow) std::uint8_t[count];
        if (!buffer->data_) {
            delete buffer;
            return nullptr;
        }
        if (bytes)
            std::memcpy(buffer->data_, bytes, count);
        else
            std::memset(buffer->data_, 0, count);
        buffer->size_ = count;
    }
    return buffer;
}

long CVMemoryBuffer::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

long CVMemoryBuffer::Release()
{
    long left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

std::size_t CVMemoryBuffer::GetBufferSize() { return size_; }

std::uint8_t *CVMemoryBuffer::GetBuffer() { return data_; }

CVMemoryBuffer::~CVMemoryBuffer() { delete[] data_; }

VResult DllInitVAsync() { return vasync::detail::Runtime::Get().Init(); }

VResult DllUninitVAsync() { return vasync::detail::Runtime::Get().Uninit(); }

int VAsyncAbandonedThreadCount() { return vasync::detail::Runtime::Get().AbandonedThreads(); }

int VAsyncStopsGivenUp() { return vasync::detail::g_stopsGivenUp.load(std::memory_order_relaxed); }

void SetVAsyncLogSink(VAsyncLogSink sink) { vasync::detail::g_sink.store(sink, std::memory_order_release); }

// ---------------------------------------------------------------------------
// CVIoRuntime: a runtime that a library owns
// ---------------------------------------------------------------------------

CVIoRuntime::CVIoRuntime() : rt_(std::make_shared<vasync::detail::Runtime>()) {}

CVIoRuntime::~CVIoRuntime()
{
    while (rt_->Active())
        rt_->Uninit();
}

namespace {

int RuntimeThreads(int threads)
{
    if (threads > 0)
        return threads;
    return 2 * static_cast<int>(vasync::detail::UsableCpus());
}

} // namespace

VResult CVIoRuntime::Start(int threads) { return rt_->Init(RuntimeThreads(threads)); }

VResult StartLoopPerThread(CVIoRuntime &runtime, int threads)
{
    return vasync::detail::RuntimeAccess::Of(&runtime)->Init(RuntimeThreads(threads), true);
}

int UsableProcessorCount() { return static_cast<int>(vasync::detail::UsableCpus()); }

VResult CVIoRuntime::Stop() { return rt_->Uninit(); }

VResult CVIoRuntime::Stop(std::chrono::milliseconds bound) { return rt_->Uninit(bound); }

int CVIoRuntime::AbandonedThreadCount() const { return rt_->AbandonedThreads(); }

bool CVIoRuntime::IsRunning() const { return rt_->Active(); }

int CVIoRuntime::GetThreadCount() const { return rt_->ThreadCount(); }
