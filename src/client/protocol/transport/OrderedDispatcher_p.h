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
#pragma once

#include <concurrentqueue/blockingconcurrentqueue.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace plexa::protocol {

template <class Msg>
class OrderedDispatcher {
 public:
  struct Packet {
    std::uint32_t code = 0;
    std::u16string body;
  };
  using Decode = std::function<std::shared_ptr<Msg>(std::uint32_t code, const std::u16string& body)>;
  using Deliver = std::function<void(std::shared_ptr<Msg>)>;
  using IsMergeable = std::function<bool(const Msg&)>;
  using Merge = std::function<void(Msg& into, Msg& from)>;  // moves from's entries to into's end

  OrderedDispatcher(Decode decode, IsMergeable mergeable, Merge merge)
      : decode_(std::move(decode)), mergeable_(std::move(mergeable)), merge_(std::move(merge)),
        token_(queue_), worker_([this] { Run(); }) {}

  ~OrderedDispatcher() {
    stop_.store(true);
    queue_.enqueue(Packet{});  // wake the worker
    worker_.join();
  }

  OrderedDispatcher(const OrderedDispatcher&) = delete;
  OrderedDispatcher& operator=(const OrderedDispatcher&) = delete;

  // From the network thread(s): one producer token under a lock keeps the
  // queue FIFO even when callbacks of successive sockets run on different threads.
  void Push(std::uint32_t code, std::u16string body) {
    std::lock_guard<std::mutex> g(pushLock_);
    queue_.enqueue(token_, Packet{code, std::move(body)});
  }

  void SetDeliver(Deliver deliver) {
    std::lock_guard<std::mutex> g(deliverLock_);
    deliver_ = std::move(deliver);
  }

 private:
  void Run() {
    Packet p;
    while (!stop_.load()) {
      if (!queue_.wait_dequeue_timed(p, std::chrono::milliseconds(100))) continue;
      if (stop_.load()) break;
      std::shared_ptr<Msg> current = decode_(p.code, p.body);
      // Everything that arrived meanwhile: merge adjacent mergeable messages.
      while (current && queue_.try_dequeue(p)) {
        if (stop_.load()) return;
        std::shared_ptr<Msg> next = decode_(p.code, p.body);
        if (next && mergeable_(*current) && mergeable_(*next)) {
          merge_(*current, *next);
          continue;
        }
        DeliverOne(std::move(current));
        current = std::move(next);
      }
      if (current) DeliverOne(std::move(current));
    }
  }

  void DeliverOne(std::shared_ptr<Msg> m) {
    Deliver d;
    {
      std::lock_guard<std::mutex> g(deliverLock_);
      d = deliver_;
    }
    if (!d) return;  // no receiver: the message is dropped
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
  moodycamel::BlockingConcurrentQueue<Packet> queue_;
  std::mutex pushLock_;
  moodycamel::ProducerToken token_;
  std::thread worker_;
};

}  // namespace plexa::protocol
