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

Runtime &Runtime::Get()
{
    // Never destroyed: cores may outlive static destruction at exit.
    static Runtime *runtime = new Runtime();
    return *runtime;
}

std::shared_ptr<Runtime> Runtime::Shared()
{
    // Aliasing a never-destroyed object: the deleter does nothing.
    static const std::shared_ptr<Runtime> shared(&Get(), [](Runtime *) {});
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

void Runtime::RunThread(asio::io_context &io)
{
    t_onIoThread = true;
    for (;;) {
        try {
            io.run();
            break;
        } catch (const std::exception &e) {
            Log(VAsyncLogLevel::Error, std::string("exception escaped a network handler: ") + e.what());
        } catch (...) {
            Log(VAsyncLogLevel::Error, "unknown exception escaped a network handler");
        }
    }
    std::lock_guard lk(exitMu_);
    --running_;
    exitCv_.notify_all();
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
        {
            std::lock_guard lk(exitMu_);
            running_ = static_cast<int>(n);
        }
        for (unsigned i = 0; i < n; ++i) {
            asio::io_context &io = *loops_[i % loops];
            threads_.emplace_back([this, &io] { RunThread(io); });
        }
    } catch (const std::system_error &e) {
        Log(VAsyncLogLevel::Error, std::string("cannot start the network threads: ") + e.what());
        initCount_ = 0;
        guards_.clear();
        for (auto &loop : loops_)
            loop->stop();
        {
            std::lock_guard lk(exitMu_);
            running_ = static_cast<int>(threads_.size());
        }
        for (auto &t : threads_)
            t.join();
        threads_.clear();
        return VAsyncOsError(e.code().value());
    }
    threadCount_.store(static_cast<int>(threads_.size()), std::memory_order_release);
    active_.store(true, std::memory_order_release);
    return VAsyncOk();
}

VResult Runtime::Uninit()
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
    {
        // The threads leave run() once no work is left; a callback that
        // never returns would keep them, so give up waiting after a while.
        std::unique_lock lk(exitMu_);
        if (!exitCv_.wait_for(lk, std::chrono::seconds(10), [this] { return running_ == 0; })) {
            Log(VAsyncLogLevel::Warning,
                "network threads still busy 10 s after uninitialisation; stopping the event loop");
            for (auto &loop : loops_)
                loop->stop();
        }
    }
    const auto self = std::this_thread::get_id();
    for (auto &t : threads_) {
        if (t.get_id() == self)
            t.detach(); // called from a callback: this thread ends when it returns
        else
            t.join();
    }
    threads_.clear();
    threadCount_.store(0, std::memory_order_release);
    return VAsyncOk();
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

bool CVIoRuntime::IsRunning() const { return rt_->Active(); }

int CVIoRuntime::GetThreadCount() const { return rt_->ThreadCount(); }
