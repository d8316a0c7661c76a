// Raising an event of the explorer helper from a thread of its own, as
// pushed messages and other plug-ins raise them; shared by the widget and
// the end-to-end tests.
#pragma once

#include <QCL_PlexaExplorerHelper/EventManager.h>

#include <cstdint>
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

} // namespace walltest
