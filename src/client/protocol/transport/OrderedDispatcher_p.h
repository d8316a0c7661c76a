// Hands pushed messages to the application's receiver on ONE worker thread,
// in arrival order, never on the network thread (a receiver may therefore
// issue a request of this library without deadlocking the receive path).
//
// The network thread only copies each pushed packet (code and UTF-16 body)
// into a lock-free queue; the worker decodes and delivers. Messages that may
// be merged (KVM actions) and that pile up while the receiver is busy are
// merged, adjacent ones only, so order with other messages is kept: after a
// busy spell the receiver gets one merged message holding every action in
// arrival order.
//
// The queue is bounded in bytes: Push waits while it is full, so the network
// thread stops reading the message socket and the master's rule for slow
// readers (its per-session send cap) takes over instead of this process's
// memory growing without end. Interrupt ends such a wait (disconnect, stop).
//
// Tasks. Post queues a call that the worker makes in its place among the
// packets (after every packet pushed before it has been delivered): the end
// of a connection is reported that way, after the messages read before it.
// One alarm (SetAlarm) calls a function on the worker once its time has come.
#pragma once

#include <concurrentqueue/blockingconcurrentqueue.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace plexa::protocol {

template <class Msg> class OrderedDispatcher {
public:
    struct Packet {
        std::uint32_t code = 0;
        std::u16string body;
        std::function<void()> task; // a posted call instead of a packet
    };
    using Clock = std::chrono::steady_clock;
    using Decode = std::function<std::shared_ptr<Msg>(std::uint32_t code, const std::u16string &body)>;
    using Deliver = std::function<void(std::shared_ptr<Msg>)>;
    using IsMergeable = std::function<bool(const Msg &)>;
    using Merge = std::function<void(Msg &into, Msg &from)>; // moves from's entries to into's end

    // Bytes of pushed packets (UTF-16 bodies) the queue holds before Push waits.
    static constexpr std::size_t kDefaultMaxQueuedBytes = 32u * 1024 * 1024;

    OrderedDispatcher(Decode decode, IsMergeable mergeable, Merge merge,
                      std::size_t maxQueuedBytes = kDefaultMaxQueuedBytes)
        : decode_(std::move(decode)), mergeable_(std::move(mergeable)), merge_(std::move(merge)),
          maxQueuedBytes_(maxQueuedBytes), token_(queue_), worker_([this] { Run(); })
    {}

    ~OrderedDispatcher() { Stop(); }

    // Ends the worker and waits for it; the owner calls it while the worker
    // may still reach the owner's pointer to this object (an alarm or a task
    // that posts again). Later pushes are refused, later posts dropped.
    void Stop()
    {
        if (!worker_.joinable())
            return;
        stop_.store(true);
        Interrupt();
        queue_.enqueue(Packet{}); // wake the worker
        worker_.join();
    }

    OrderedDispatcher(const OrderedDispatcher &) = delete;
    OrderedDispatcher &operator=(const OrderedDispatcher &) = delete;

    // From the network thread(s): one producer token under a lock keeps the
    // queue FIFO even when callbacks of successive sockets run on different threads.
    // Waits while the queue holds its bound (one packet always fits into an
    // empty queue). False when Interrupt or the destructor ended the wait: the
    // packet was not queued.
    bool Push(std::uint32_t code, std::u16string body)
    {
        const std::size_t bytes = SizeOf(body);
        {
            std::unique_lock<std::mutex> l(spaceLock_);
            const std::uint64_t generation = interrupts_;
            spaceFree_.wait(l, [&] {
                return stop_.load() || interrupts_ != generation || queuedBytes_ == 0 ||
                       queuedBytes_ + bytes <= maxQueuedBytes_;
            });
            if (stop_.load() || interrupts_ != generation)
                return false;
            queuedBytes_ += bytes;
        }
        std::lock_guard<std::mutex> g(pushLock_);
        queue_.enqueue(token_, Packet{code, std::move(body), {}});
        return true;
    }

    // Queues `task` behind every packet pushed so far; the worker calls it
    // (never a Push waiting for room: tasks take none). Dropped at destruction.
    void Post(std::function<void()> task)
    {
        if (!task)
            return;
        std::lock_guard<std::mutex> g(pushLock_);
        queue_.enqueue(token_, Packet{0, {}, std::move(task)});
    }

    // Calls `fn` on the worker once `when` has passed (within the worker's
    // 100 ms wake-up), replacing an alarm that was set; CancelAlarm drops it.
    void SetAlarm(Clock::time_point when, std::function<void()> fn)
    {
        std::lock_guard<std::mutex> g(alarmLock_);
        alarmAt_ = when;
        alarm_ = std::move(fn);
    }
    void CancelAlarm()
    {
        std::lock_guard<std::mutex> g(alarmLock_);
        alarm_ = nullptr;
    }

    // Ends every Push waiting now (the connection it reads for goes away).
    void Interrupt()
    {
        {
            std::lock_guard<std::mutex> l(spaceLock_);
            ++interrupts_;
        }
        spaceFree_.notify_all();
    }

    std::size_t QueuedBytes() const
    {
        std::lock_guard<std::mutex> l(spaceLock_);
        return queuedBytes_;
    }

    void SetDeliver(Deliver deliver)
    {
        std::lock_guard<std::mutex> g(deliverLock_);
        deliver_ = std::move(deliver);
    }

private:
    static std::size_t SizeOf(const std::u16string &body) { return sizeof(Packet) + body.size() * sizeof(char16_t); }

    // A packet left the queue: its bytes make room for the network thread.
    void Taken(const Packet &p)
    {
        {
            std::lock_guard<std::mutex> l(spaceLock_);
            const std::size_t bytes = SizeOf(p.body);
            queuedBytes_ = queuedBytes_ > bytes ? queuedBytes_ - bytes : 0;
        }
        spaceFree_.notify_all();
    }

    void Run()
    {
        Packet p;
        while (!stop_.load()) {
            const bool got = queue_.wait_dequeue_timed(p, std::chrono::milliseconds(100));
            if (stop_.load())
                break;
            RingAlarm();
            if (!got)
                continue;
            std::shared_ptr<Msg> current = Take(p);
            // Everything that arrived meanwhile: merge adjacent mergeable messages.
            while (queue_.try_dequeue(p)) {
                if (stop_.load())
                    return;
                if (p.task) {
                    if (current)
                        DeliverOne(std::move(current));
                    current = Take(p);
                    continue;
                }
                std::shared_ptr<Msg> next = Take(p);
                if (current && next && mergeable_(*current) && mergeable_(*next)) {
                    merge_(*current, *next);
                    continue;
                }
                if (current)
                    DeliverOne(std::move(current));
                current = std::move(next);
            }
            if (current)
                DeliverOne(std::move(current));
        }
    }

    // A packet taken off the queue: decoded (null when it does not decode),
    // or a task, which runs here and leaves nothing.
    std::shared_ptr<Msg> Take(Packet &p)
    {
        if (p.task) {
            std::function<void()> task = std::move(p.task);
            p.task = nullptr;
            try {
                task();
            } catch (...) {
                // A task's exception must not end the worker.
            }
            return nullptr;
        }
        Taken(p);
        return decode_(p.code, p.body);
    }

    void RingAlarm()
    {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> g(alarmLock_);
            if (!alarm_ || Clock::now() < alarmAt_)
                return;
            fn = std::move(alarm_);
            alarm_ = nullptr;
        }
        try {
            fn();
        } catch (...) {
        }
    }

    void DeliverOne(std::shared_ptr<Msg> m)
    {
        Deliver d;
        {
            std::lock_guard<std::mutex> g(deliverLock_);
            d = deliver_;
        }
        if (!d)
            return; // no receiver: the message is dropped
        try {
            d(std::move(m));
        } catch (...) {
            // A receiver's exception must not end the worker.
        }
    }

    Decode decode_;
    IsMergeable mergeable_;
    Merge merge_;
    std::mutex deliverLock_;
    Deliver deliver_;
    std::atomic<bool> stop_{false};
    const std::size_t maxQueuedBytes_;
    mutable std::mutex spaceLock_;
    std::condition_variable spaceFree_;
    std::size_t queuedBytes_ = 0;  // under spaceLock_
    std::uint64_t interrupts_ = 0; // under spaceLock_
    moodycamel::BlockingConcurrentQueue<Packet> queue_;
    std::mutex alarmLock_;
    Clock::time_point alarmAt_{};
    std::function<void()> alarm_; // under alarmLock_
    std::mutex pushLock_;
    moodycamel::ProducerToken token_;
    std::thread worker_;
};

} // namespace plexa::protocol
