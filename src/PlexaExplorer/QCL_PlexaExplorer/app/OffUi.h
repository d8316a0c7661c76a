// Waiting for a master request on the UI thread without freezing it: the
// request runs on a worker while a local event loop keeps the windows
// painting; input is held back meanwhile, so no click re-enters the caller.
// For the few places whose contract is a synchronous answer (an option
// page's Apply, a modal host service). UI thread only.
#pragma once

#include <QEventLoop>
#include <QFutureWatcher>
#include <QtConcurrent>

namespace explorer {

template <class Fn> auto WaitOffUi(Fn fn)
{
    QFutureWatcher<decltype(fn())> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(std::move(fn)));
    if (!watcher.isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    watcher.waitForFinished();
    return watcher.result();
}

} // namespace explorer
