// The waiting times, with the splash pause and the reconnection's delay and
// wait for the master's information taken from the environment once.
#include "app/Timings.h"

#include <cstdlib>
#include <string>

namespace explorer {

namespace {

// A waiting time from the environment: decimal milliseconds, 0 to 60000.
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

} // namespace

Timings &GetTimings()
{
    static Timings timings = [] {
        Timings t;
        ReadMs("PLEXA_SPLASH_PAUSE_MS", t.splashPauseMs);
        ReadMs("PLEXA_RECONNECT_DELAY_MS", t.reconnectDelayMs);
        ReadMs("PLEXA_RECONNECT_INFO_WAIT_MS", t.reconnectInfoWaitMs);
        return t;
    }();
    return timings;
}

} // namespace explorer
