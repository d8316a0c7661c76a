// Waiting on an event with a bound: the GUI thread's events are processed
// until `done` holds; false after boundMs.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace signaltest {

inline bool SpinUntil(const std::function<bool()> &done, int boundMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace signaltest
