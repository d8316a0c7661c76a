// CVIoRuntime: an I/O runtime that a library owns, with threads of its own.
//
// Sockets and timers created with a CVIoRuntime run their operations and
// callbacks on its threads only, so a library that waits on its devices never
// holds a thread of the process-wide runtime (DllInitVAsync). Start runs the
// threads; Stop closes every socket and timer still open on this runtime,
// lets their last callbacks run and joins the threads (never call it from
// one of them). Start and Stop are counted like DllInitVAsync. The destructor
// stops a runtime still running. Objects made on a runtime may outlive it:
// after Stop their calls answer VASYNC_NOT_INITIALIZED until Start again.
#pragma once

#include <QSV_NetworkHelper/VAsyncTypes.h>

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
    VResult Stop();
    bool IsRunning() const;
    int GetThreadCount() const;

private:
    friend struct vasync::detail::RuntimeAccess;
    std::shared_ptr<vasync::detail::Runtime> rt_;
};
