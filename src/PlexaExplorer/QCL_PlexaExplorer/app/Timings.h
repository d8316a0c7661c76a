// The program's waiting times in one place: the login dialog's connection
// time-out and its dots, and the minimum display time of the splash texts.
// The program reads them from nowhere: tests and the benchmark shorten them
// here in their own process, and the end-to-end tests that start the program
// itself preload a library of their own that does (tests/plugins/TestTimings.cpp):
// GetTimings is visible on the executable for that library and the tests'
// probe plug-in.
#pragma once

#include <platform/export.h>

namespace explorer {

struct Timings {
    int connectTimeoutMs = 12000; // no connection result within this: the attempt is dropped
    int dotsIntervalMs = 1000;    // the connecting text gains a dot
    int splashPauseMs = 1000;     // "IDP_STARTUP" and "IDP_COMPLETE" stay on screen at least this long
    int eventSendTimeoutMs = 6000; // a plug-in's event sent to the UI thread waits at most this long
    int reconnectDelayMs = 2000;   // a lost connection: the reconnection starts after this
    int reconnectInfoWaitMs = 2000; // connected again: the master's information arrives within this
};

// UI thread only.
PLEXA_API Timings &GetTimings();

} // namespace explorer
