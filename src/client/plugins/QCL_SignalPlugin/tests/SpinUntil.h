// Waiting on an event with a bound: the GUI thread's events are processed
// until `done` holds; false after boundMs.
#pragma once

#include "UiTestSupport.h"
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace signaltest {

inline bool SpinUntil(const std::function<bool()> &done, int boundMs = 10000) { return uitest::SpinUntil(done, boundMs); }

} // namespace signaltest
