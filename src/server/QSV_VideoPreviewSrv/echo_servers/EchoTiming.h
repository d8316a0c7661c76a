// Periods of the echo servers: the refresh throttle of the master's resource
// lists, the delayed channel assignment after a window opened, the watchdog
// cycle, the echo card's idle limit and the settle time of resource
// messages. The defaults are the service's; tests shorten them (set before
// the server starts).
#pragma once

#include <atomic>

namespace echo {

struct Timing {
    std::atomic<int> refreshMs{5000};       // a list younger than this is not asked again
    std::atomic<int> assignDelayMs{2000};   // window opened -> channel taken by the named signal
    std::atomic<int> watchdogMs{5000};      // one watchdog cycle
    std::atomic<int> idleLimitCycles{21000}; // silent 1-ms cycles before the card client gives up
    std::atomic<int> idleLogEvery{1000};    // a "no video input" line every this many cycles
    std::atomic<int> matrixWaitMs{300};     // one wait for a matrix reply
    std::atomic<int> resourceSettleMs{200}; // first resource message -> the one update of its burst
};

Timing &Timings();

} // namespace echo
