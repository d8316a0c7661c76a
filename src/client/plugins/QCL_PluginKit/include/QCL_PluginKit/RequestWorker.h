// The request worker of a client plug-in: one thread with a serial queue on
// which the master requests of one owner (a wall, a dialog) run, so the GUI
// thread never waits on the network and a busy owner never stalls another.
//
// Post(work, apply): `work` runs on the worker thread, in posting order;
// `apply` then runs with its result on the GUI thread, as a queued call on the
// context object given at construction. When the context is gone by then,
// `apply` is dropped. Stop() (and the destructor) drops the requests not yet
// started, waits at most the given bound for the running one and joins; a
// request that overruns is logged and left to finish on its own (its state is
// shared, so nothing it touches is freed under it; its answer is dropped).
//
// Post and Stop are called on the context's thread (the GUI thread); work
// runs on the worker, apply on the context's thread. The context may be
// deleted on its thread while the worker is handing it an answer: the answer
// is posted under the lock its destruction takes, so it is posted to a live
// object or not at all (and Qt drops the posted answers of a deleted object).
#pragma once

#include <QMetaObject>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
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
        std::shared_ptr<AnswerGate> gate = m_gate;
        return Post([work = std::move(work), apply = std::move(apply), gate, state = m_state]() mutable {
            R result = work();
            std::lock_guard<std::mutex> g(gate->lock);
            if (!gate->target)
                return;
            // Counted as pending from before the request ends until its
            // answer has been applied or dropped, so an idle worker means
            // every answer is in.
            std::shared_ptr<void> held = HoldAnswer(state);
            QMetaObject::invokeMethod(
                gate->target,
                [apply = std::move(apply), result = std::move(result), gate, held = std::move(held)]() mutable {
                    held.reset();
                    if (gate->Open())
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
    // Requests queued or running, and answers not yet applied (a request
    // whose answer is posted counts as that answer).
    std::size_t Pending() const;
    bool Busy() const { return Pending() > 0; }

private:
    // Where answers go: the context until it is destroyed or the worker
    // stops, then nothing.
    struct AnswerGate {
        std::mutex lock;
        QObject *target = nullptr;
        bool Open()
        {
            std::lock_guard<std::mutex> g(lock);
            return target != nullptr;
        }
        void Close()
        {
            std::lock_guard<std::mutex> g(lock);
            target = nullptr;
        }
    };
    struct State;
    // Counts one answer on its way to the context until the returned
    // holder goes.
    static std::shared_ptr<void> HoldAnswer(const std::shared_ptr<State> &state);
    std::shared_ptr<AnswerGate> m_gate;
    QMetaObject::Connection m_contextGone;
    std::shared_ptr<State> m_state;
    std::wstring m_name;
};

} // namespace pluginkit
