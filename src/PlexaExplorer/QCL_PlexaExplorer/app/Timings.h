// The program's waiting times in one place: the login dialog's connection
// time-out and its dots, and the minimum display time of the splash texts.
// Tests and the benchmark shorten them here (the splash pause also through
// the environment variable PLEXA_SPLASH_PAUSE_MS, and the reconnection's wait
// for the master's information through PLEXA_RECONNECT_INFO_WAIT_MS, for a
// master slow to start on a loaded machine; both read at the first call).
#pragma once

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
Timings &GetTimings();

} // namespace explorer
