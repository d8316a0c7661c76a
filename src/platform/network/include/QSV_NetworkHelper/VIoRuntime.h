// CVIoRuntime: an I/O runtime that a library owns, with threads of its own.
//
// Sockets and timers created with a CVIoRuntime run their operations and
// callbacks on its threads only, so a library that waits on its devices never
// holds a thread of the process-wide runtime (DllInitVAsync). Start runs the
// threads; Stop closes every socket and timer still open on this runtime,
// lets their last callbacks run and joins the threads (never call it from
// one of them). Stop ends within a bound whatever the callbacks do: after two
// thirds of it the loops are stopped, and a thread still inside a callback
// at its end is left to finish that callback alone (logged, never killed; it
// serves nothing after it), and Stop answers VASYNC_GAVE_UP. Start and Stop
// are counted like DllInitVAsync. The destructor
// stops a runtime still running. Objects made on a runtime may outlive it:
// after Stop their calls answer VASYNC_NOT_INITIALIZED until Start again.
#pragma once

#include <QSV_NetworkHelper/VAsyncTypes.h>

#include <chrono>
#include <memory>

namespace vasync::detail {
class Runtime;
struct RuntimeAccess;
} // namespace vasync::detail

class PLEXA_API CVIoRuntime {
public:
    CVIoRuntime();
    ~CVIoRuntime();
    CVIoRuntime(const CVIoRuntime &) = delete;
    CVIoRuntime &operator=(const CVIoRuntime &) = delete;

    // threads <= 0: two per processor of the machine.
    VResult Start(int threads = 0);
    VResult Stop(); // within 15 s
    VResult Stop(std::chrono::milliseconds bound);
    bool IsRunning() const;
    int GetThreadCount() const;
    // Threads that earlier stops gave up on and that are still inside a
    // callback.
    int AbandonedThreadCount() const;

private:
    friend struct vasync::detail::RuntimeAccess;
    std::shared_ptr<vasync::detail::Runtime> rt_;
};
