// Pause points of the test build: named places inside the library where a
// test may run code of its own on the library's thread, to force an
// interleaving that a loaded machine only sometimes makes (another thread
// closing a connection in the middle of its hand-over). They exist only in
// builds with tests (PLEXA_PAUSE_POINTS); a build without tests has neither
// the points nor this function, and nothing in a shipped program sets one.
//
// Points: "adopt.begin" (an accepted connection's hand-over to its session
// is about to start) and "adopt.opened" (the session is open and may be
// closed by any thread; its first read is not posted yet), and "read.done"
// (a read of a connection has taken bytes off its socket and its completion
// has not counted or handled them yet). The hook gets the point and the
// local port of the listener that accepted the connection (for "read.done",
// the connection's own local port).
#pragma once

#include <platform/export.h>

#include <functional>

namespace vasync {

using PausePoint = std::function<void(const char *point, int localPort)>;
// Installs `hook` (empty: none) for every socket of the process. Call it
// while no connection is being handed over.
PLEXA_API void SetPausePointForTest(PausePoint hook);

} // namespace vasync
