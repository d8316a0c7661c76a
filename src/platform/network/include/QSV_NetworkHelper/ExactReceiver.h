// CVExactReceiver: exact-length reading over the layer's receive contract.
//
// A socket's OnReceive sees every byte not yet consumed and says how many it
// took. Protocols built on "give me exactly N bytes, then call me" (a fixed
// header, then the body length it announced) queue their wishes here and let
// OnReceive hand the bytes to Consume: each queued request is delivered whole,
// in the order asked, once its bytes are there; what is left stays
// unconsumed and comes back in front of the next bytes. A delivery may queue
// the next request itself (read a header, then ask for its body).
//
// Thread-safe: Push and Clear may be called from any thread; Consume runs on
// the socket's callback (one at a time per socket).
#pragma once

#include <QSV_NetworkHelper/VAsyncTypes.h>
#include <platform/export.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

class PLEXA_API CVExactReceiver {
public:
    // Queues a request for exactly `length` bytes (length > 0).
    void Push(std::size_t length, void *user);
    // Forgets every queued request.
    void Clear();
    std::size_t Pending() const;

    // Delivers every whole request that `size` bytes at `data` satisfy, in
    // order, as deliver(data, length, user); returns the bytes consumed. A
    // delivery returning false ends the round (the rest stays unconsumed).
    template <typename Deliver> std::size_t Consume(const std::uint8_t *data, std::size_t size, Deliver &&deliver)
    {
        std::size_t consumed = 0;
        for (;;) {
            Request next{};
            {
                std::lock_guard lk(mu_);
                if (queue_.empty() || size - consumed < queue_.front().length)
                    break;
                next = queue_.front();
                queue_.pop_front();
            }
            // Delivered without the lock: the receiver usually queues its next wish.
            if (!deliver(data + consumed, next.length, next.user)) {
                // Refused: the request stays first in line for the next bytes.
                std::lock_guard lk(mu_);
                queue_.push_front(next);
                break;
            }
            consumed += next.length;
        }
        return consumed;
    }

    // The OnReceive of a connection object: hands the whole requests in
    // `buffer` to deliver(data, length, user) while current() holds, and
    // returns what the socket may drop. Once current() fails (the
    // connection is closing, or another has replaced it) every byte
    // presented is taken, so no stale byte serves a later request.
    template <typename Current, typename Deliver> int Serve(IBuffer *buffer, Current &&current, Deliver &&deliver)
    {
        const std::size_t size = buffer->GetBufferSize();
        if (!current())
            return static_cast<int>(size);
        const std::size_t consumed =
            Consume(buffer->GetBuffer(), size, [&](const std::uint8_t *data, std::size_t length, void *user) {
                if (!current())
                    return false;
                deliver(data, length, user);
                return true;
            });
        return static_cast<int>(current() ? consumed : size);
    }

private:
    struct Request {
        std::size_t length;
        void *user;
    };
    mutable std::mutex mu_;
    std::deque<Request> queue_;
};
