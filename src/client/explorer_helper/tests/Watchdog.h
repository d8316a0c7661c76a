// A bounded wait for the tests of the client core's listeners: a deadlock
// shows as a failed expectation, not as a hung test program.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace core_test {

// Runs `fn` on a thread of its own and waits for it at most 3 s; the thread
// is left to end by itself when it overruns.
inline bool EndsWithin3s(std::function<void()> fn)
{
    auto done = std::make_shared<std::promise<void>>();
    auto ended = done->get_future();
    std::thread([done, fn = std::move(fn)] {
        fn();
        done->set_value();
    }).detach();
    return ended.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
}

} // namespace core_test
