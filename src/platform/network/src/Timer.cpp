// CVTimer: periodic OnTimer calls on the shared I/O threads.
//
// Each CVTimer has a core on its own strand. A tick carries the generation
// it was armed for; CreateTimer and DestroyTimer change the generation under
// the core's mutex, so a tick armed before a stop never calls OnTimer.
// DestroyTimer waits (condition variable) for a call running on another
// thread; OnTimer itself runs with no lock held.
#include "Runtime_p.h"

#include <QSV_NetworkHelper/VTimer.h>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <thread>

namespace vasync::detail {

class TimerCore final : public Closable, public std::enable_shared_from_this<TimerCore> {
public:
    TimerCore(CVTimer *owner, unsigned periodMs, std::shared_ptr<Runtime> runtime)
        : owner_(owner), periodMs_(periodMs), rt_(std::move(runtime)), strand_(asio::make_strand(rt_->NextIo())),
          timer_(strand_)
    {}
    ~TimerCore() override { rt_->Unregister(this); }

    static std::shared_ptr<TimerCore> Make(CVTimer *owner, unsigned periodMs, std::shared_ptr<Runtime> runtime)
    {
        auto core = std::make_shared<TimerCore>(owner, periodMs, std::move(runtime));
        core->rt_->Register(core.get(), std::static_pointer_cast<Closable>(core));
        return core;
    }

    void SetPeriod(unsigned ms)
    {
        std::lock_guard lk(mu_);
        periodMs_ = ms;
    }
    unsigned Period() const
    {
        std::lock_guard lk(mu_);
        return periodMs_;
    }
    bool Running() const
    {
        std::lock_guard lk(mu_);
        return active_;
    }

    VResult Create()
    {
        std::uint64_t gen = 0;
        {
            std::lock_guard lk(mu_);
            if (periodMs_ == 0)
                return VAsyncError(VASYNC_INVALID_ARGUMENT);
            if (!rt_->Active())
                return VAsyncError(VASYNC_NOT_INITIALIZED);
            active_ = true;
            gen = ++gen_;
        }
        asio::post(strand_, [self = shared_from_this(), gen] { self->Arm(gen, true); });
        return VAsyncOk();
    }

    VResult Destroy(bool wait)
    {
        {
            std::unique_lock lk(mu_);
            active_ = false;
            ++gen_;
            if (wait && inCallback_ && callbackThread_ != std::this_thread::get_id()) {
                while (!cv_.wait_for(lk, std::chrono::seconds(10), [this] { return !inCallback_; }))
                    Log(VAsyncLogLevel::Warning, "DestroyTimer still waiting for OnTimer to return");
            }
        }
        // Let the pending wait end now instead of at its expiry. A runtime
        // stopped already runs nothing more: a handler posted to it would
        // stay in its loop for good, holding this core, which holds the
        // runtime (the owners of a stopped runtime destroy their timers).
        if (rt_->ThreadCount() > 0)
            asio::post(strand_, [self = shared_from_this()] { self->timer_.cancel(); });
        return VAsyncOk();
    }

    void ShutdownClose() override { Destroy(false); }

private:
    // Strand only.
    void Arm(std::uint64_t gen, bool fresh)
    {
        unsigned period = 0;
        {
            std::lock_guard lk(mu_);
            if (gen != gen_ || !active_)
                return;
            period = periodMs_ ? periodMs_ : 1;
        }
        const auto now = std::chrono::steady_clock::now();
        const auto step = std::chrono::milliseconds(period);
        // Keep a steady rhythm; after a long callback start again from now.
        auto next = fresh ? now + step : timer_.expiry() + step;
        if (next <= now)
            next = now + step;
        timer_.expires_at(next);
        timer_.async_wait(asio::bind_executor(
            strand_, [self = shared_from_this(), gen](const boost::system::error_code &ec) { self->Tick(ec, gen); }));
    }

    void Tick(const boost::system::error_code &ec, std::uint64_t gen)
    {
        if (ec == asio::error::operation_aborted)
            return;
        CVTimer *owner = nullptr;
        {
            std::lock_guard lk(mu_);
            if (gen != gen_ || !active_)
                return;
            inCallback_ = true;
            callbackThread_ = std::this_thread::get_id();
            owner = owner_;
        }
        try {
            owner->OnTimer();
        } catch (const std::exception &e) {
            Log(VAsyncLogLevel::Error, std::string("OnTimer threw: ") + e.what());
        } catch (...) {
            Log(VAsyncLogLevel::Error, "OnTimer threw");
        }
        {
            std::lock_guard lk(mu_);
            inCallback_ = false;
            callbackThread_ = {};
        }
        cv_.notify_all();
        Arm(gen, false);
    }

    CVTimer *owner_;
    mutable std::mutex mu_;
    std::condition_variable cv_;
    unsigned periodMs_;
    bool active_ = false;
    std::uint64_t gen_ = 0;
    bool inCallback_ = false;
    std::thread::id callbackThread_;

    std::shared_ptr<Runtime> rt_;
    asio::strand<asio::io_context::executor_type> strand_;
    asio::steady_timer timer_; // strand only
};

} // namespace vasync::detail

using vasync::detail::TimerCore;

CVTimer::CVTimer(unsigned periodMs) : core_(TimerCore::Make(this, periodMs, vasync::detail::Runtime::Shared())) {}

CVTimer::CVTimer(unsigned periodMs, CVIoRuntime *runtime)
    : core_(TimerCore::Make(this, periodMs, vasync::detail::Runtime::Of(runtime)))
{}

CVTimer::~CVTimer() { core_->Destroy(true); }

void CVTimer::OnTimer() {}

void CVTimer::SetPeriod(unsigned periodMs) { core_->SetPeriod(periodMs); }

unsigned CVTimer::GetPeriod() const { return core_->Period(); }

VResult CVTimer::CreateTimer() { return core_->Create(); }

VResult CVTimer::DestroyTimer() { return core_->Destroy(true); }

bool CVTimer::IsRunning() const { return core_->Running(); }
