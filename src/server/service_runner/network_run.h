// The run of a service program on the process's network runtime, shared by
// the services built on it (the preview and GB28181 services): header only,
// as the command line's library links neither the network library nor the
// logger, which these programs link themselves.
#pragma once

#include <QCL_CommonHelper/LogHelper.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_NetworkHelper/VAsyncTypes.h>
#include <plexa_os/Service.h>

#include <cstdio>

namespace svcrun {

// Starts the network runtime, runs the service (console or systemd) and
// stops both; the run's exit code: 0, or plexa::os::kExitStopGaveUp
// when any stop of the process's network runtimes (the shared one, or a
// plug-in's or loop's own) gave up: those threads finish their callback
// alone, and the run did not end cleanly.
inline int RunOnNetwork(const plexa::os::ServiceHooks &hooks, bool forceConsole)
{
    // The service's own network-layer start: the client library's stop at
    // the end does not end the service's sockets.
    if (VSucceeded(DllInitVAsync())) {
        DllInitTVKHelper();
        plexa::os::RunOptions options;
        options.forceConsole = forceConsole;
        options.inputFd = 0;
        if (plexa::os::ResolveRunMode(forceConsole) == plexa::os::RunMode::Console) {
            std::printf("Running is console mode....\n");
            std::fflush(stdout);
        }
        plexa::os::RunService(hooks, options);
        hooks.stop(); // does nothing after the run's own stop
        DllUninitTVKHelper();
    } else {
        LogHelper::GetInstance()->Error(L"wmain", __LINE__, L"the network library did not start");
    }
    static_cast<void>(DllUninitVAsync()); // a stop that gives up is counted below
    if (const int stops = VAsyncStopsGivenUp(); stops > 0) {
        LogHelper::GetInstance()->Error(L"ExitMain", __LINE__,
                                        L"{0} stop(s) of the network runtimes gave up on threads still inside a "
                                        L"callback ({1} of the shared runtime's still are); the service ends "
                                        L"without them",
                                        stops, VAsyncAbandonedThreadCount());
        return plexa::os::kExitStopGaveUp;
    }
    return 0;
}

} // namespace svcrun
