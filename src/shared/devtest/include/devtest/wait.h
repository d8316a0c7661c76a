// Waiting in a test for what another thread or process does, when nothing
// signals it: the condition is asked at once and again after each short
// pause, until it holds or the bound has passed.
#pragma once

#include <chrono>
#include <thread>

namespace devtest {

// Whether `condition` held within `bound`.
template <class Condition>
bool WaitUntil(Condition &&condition, std::chrono::milliseconds bound,
               std::chrono::milliseconds pause = std::chrono::milliseconds(10))
{
    const auto end = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(pause);
    }
}

} // namespace devtest
