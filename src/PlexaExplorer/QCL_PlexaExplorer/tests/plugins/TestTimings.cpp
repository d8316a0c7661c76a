// Tests only, never installed: preloaded (LD_PRELOAD) into the client program
// that an end-to-end test starts as a process, it sets the program's waiting
// times from the test's environment before the program's main runs, so that
// a test need not sit through the splash texts' pauses or wait out a
// reconnection delay made for operators. The program itself reads no such
// setting.
//   PLEXA_SPLASH_PAUSE_MS         the splash texts' least display time
//   PLEXA_RECONNECT_DELAY_MS      the delay before a lost connection is retried
//   PLEXA_RECONNECT_INFO_WAIT_MS  the wait for the master's information once back
// Each is decimal milliseconds, 0 to 60000; anything else leaves the
// program's own value.
#include "app/Timings.h"

#include <cstdlib>

namespace {

void ReadMs(const char *name, int &value)
{
    const char *text = std::getenv(name);
    if (!text || !*text)
        return;
    char *end = nullptr;
    const long ms = std::strtol(text, &end, 10);
    if (end && *end == 0 && ms >= 0 && ms <= 60000)
        value = static_cast<int>(ms);
}

__attribute__((constructor)) void SetTheTestsTimings()
{
    explorer::Timings &t = explorer::GetTimings();
    ReadMs("PLEXA_SPLASH_PAUSE_MS", t.splashPauseMs);
    ReadMs("PLEXA_RECONNECT_DELAY_MS", t.reconnectDelayMs);
    ReadMs("PLEXA_RECONNECT_INFO_WAIT_MS", t.reconnectInfoWaitMs);
}

} // namespace
