// CVTimer: a periodic timer whose OnTimer runs on a library thread.
//
// CreateTimer (re)starts the periodic calls with the current period;
// DestroyTimer stops them and waits for a call that is running on another
// thread (from inside OnTimer it returns at once). A derived class must call
// DestroyTimer in its own destructor, before its members go. The last
// DllUninitVAsync stops every timer; start it again with CreateTimer.
#pragma once

#include <QSV_NetworkHelper/VAsyncTypes.h>
#include <QSV_NetworkHelper/VIoRuntime.h>

#include <memory>

namespace vasync::detail {
class TimerCore;
}

class PLEXA_API CVTimer {
public:
    explicit CVTimer(unsigned periodMs = 1000);
    // A timer whose OnTimer runs on the threads of `runtime` (null: shared).
    CVTimer(unsigned periodMs, CVIoRuntime *runtime);
    virtual ~CVTimer();
    CVTimer(const CVTimer &) = delete;
    CVTimer &operator=(const CVTimer &) = delete;

    // The periodic callback (first virtual operation).
    virtual void OnTimer();

    // Takes effect from the next tick.
    void SetPeriod(unsigned periodMs);
    unsigned GetPeriod() const;

    // VASYNC_INVALID_ARGUMENT for a period of 0; VASYNC_NOT_INITIALIZED
    // before DllInitVAsync. A running timer is restarted with the new period.
    VResult CreateTimer();
    VResult DestroyTimer();
    bool IsRunning() const;

private:
    std::shared_ptr<vasync::detail::TimerCore> core_;
};
