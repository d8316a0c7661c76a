// A CVIoRuntime whose threads each run an event loop of their own.
//
// StartLoopPerThread starts `runtime` (as CVIoRuntime::Start does, counted
// the same way) with `threads` threads (<= 0: two per processor), each
// serving a loop of its own; every new socket or timer of the runtime is
// given one of the loops in turn, and a connection accepted by a listener
// moves to its session's loop. No lock is then shared by all threads and an
// object's work never changes threads, so a server relaying between many
// connections scales with the threads; but a callback that blocks also holds
// the other objects of its loop. An object keeps its loop: start a runtime
// again in the same form.
#pragma once

#include <QSV_NetworkHelper/VIoRuntime.h>

PLEXA_API VResult StartLoopPerThread(CVIoRuntime &runtime, int threads = 0);

// The processors this process may run on (its affinity mask; the machine's
// count when the mask cannot be read), at least 1: a loop per processor is
// what a process confined to a few cores can use.
PLEXA_API int UsableProcessorCount();
