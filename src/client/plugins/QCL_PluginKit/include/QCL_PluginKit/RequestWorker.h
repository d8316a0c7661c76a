// The request worker of a client plug-in: one thread with a serial queue on
// which the master requests of one owner (a wall, a dialog) run, so the GUI
// thread never waits on the network and a busy owner never stalls another.
//
// Post(work, apply): `work` runs on the worker thread, in posting order;
// `apply` then runs with its result on the GUI thread, as a queued call (on
// the application object: the context given at construction may be deleted
// on the GUI thread while the worker hands over, so it is looked at there
// only). When the context is gone by then, `apply` is dropped. Stop() (and
// the destructor) drops the requests not yet started, waits at most the
// given bound for the running one and joins; a request that overruns is
// logged and left to finish on its own (its state is shared, so nothing it
// touches is freed under it; its answer is dropped).
//
// Post and Stop are called on the context's thread (the GUI thread); work
// runs on the worker, apply on the context's thread.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace pluginkit {

class RequestWorker {
public:
    RequestWorker(QObject *context, std::wstring name);
    ~RequestWorker();
    RequestWorker(const RequestWorker &) = delete;
    RequestWorker &operator=(const RequestWorker &) = delete;

    // Queues `work`; false once stopped (nothing is queued then).
    bool Post(std::function<void()> work);
    template <class R> bool Post(std::function<R()> work, std::function<void(R)> apply)
    {
        QPointer<QObject> context = m_context;
        auto alive = m_alive;
        return Post([work = std::move(work), apply = std::move(apply), context, alive]() mutable {
            R result = work();
            if (!*alive)
                return;
            // The context may be deleted on its thread at any moment: it is
            // looked at there only, the call queued on the application.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [apply = std::move(apply), result = std::move(result), alive, context]() mutable {
                    if (*alive && context)
                        apply(std::move(result));
                },
                Qt::QueuedConnection);
        });
    }
    // Drops what has not started, waits up to `bound` for the running request;
    // true when the thread ended within the bound.
    bool Stop(std::chrono::milliseconds bound = std::chrono::milliseconds(3000));
    // Tells, from any thread and after the worker is gone, whether its thread
    // has ended.
    using Probe = std::function<bool()>;
    Probe EndProbe() const;
    // Requests queued or running.
    std::size_t Pending() const;
    bool Busy() const { return Pending() > 0; }

private:
    struct State;
    QPointer<QObject> m_context;
    std::shared_ptr<bool> m_alive; // written on the context's thread only
    std::shared_ptr<State> m_state;
    std::wstring m_name;
};

} // namespace pluginkit
