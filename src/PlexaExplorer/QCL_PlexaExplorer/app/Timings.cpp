// The waiting times, with the splash pause taken from the environment once.
#include "app/Timings.h"

#include <cstdlib>
#include <string>

namespace explorer {

Timings &GetTimings()
{
    static Timings timings = [] {
        Timings t;
        if (const char *pause = std::getenv("PLEXA_SPLASH_PAUSE_MS"); pause && *pause) {
            char *end = nullptr;
            const long value = std::strtol(pause, &end, 10);
            if (end && *end == 0 && value >= 0 && value <= 60000)
                t.splashPauseMs = static_cast<int>(value);
        }
        return t;
    }();
    return timings;
}

} // namespace explorer
