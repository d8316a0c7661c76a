// Raising an event of the explorer helper from a thread of its own, as
// pushed messages and other plug-ins raise them, and running the event loop
// until a condition holds; shared by the widget and the end-to-end tests.
#pragma once

#include "UiTestSupport.h"

#include <QCL_PlexaExplorerHelper/EventManager.h>

#include <QCoreApplication>

#include <cstdint>
#include <functional>
#include <thread>

namespace walltest {

inline void RaiseFromOtherThread(const GUID &event, void *in, std::int32_t inSize, void *out = nullptr)
{
    std::thread t([&] {
        MONITOR_EVENT e;
        e.event = &event;
        e.sender = &CORE_SENDER_GUID;
        e.in = in;
        e.inSize = inSize;
        e.out = out;
        InvokeTVKEvent(&e);
    });
    t.join();
}

// Runs the event loop until `done` holds (true) or the time passes (false).
inline bool SpinUntil(const std::function<bool()> &done, int timeoutMs = 10000) { return uitest::SpinUntil(done, timeoutMs); }

} // namespace walltest
