// CVExactReceiver: see ExactReceiver.h.
#include <QSV_NetworkHelper/ExactReceiver.h>

void CVExactReceiver::Push(std::size_t length, void *user)
{
    std::lock_guard lk(mu_);
    queue_.push_back({length, user});
}

void CVExactReceiver::Clear()
{
    std::lock_guard lk(mu_);
    queue_.clear();
}

std::size_t CVExactReceiver::Pending() const
{
    std::lock_guard lk(mu_);
    return queue_.size();
}

std::size_t CVExactReceiver::Consume(const std::uint8_t *data, std::size_t size, const Deliver &deliver,
                                     const std::function<bool()> &stop)
{
    std::size_t consumed = 0;
    for (;;) {
        if (stop && stop())
            break;
        Request next{};
        {
            std::lock_guard lk(mu_);
            if (queue_.empty() || size - consumed < queue_.front().length)
                break;
            next = queue_.front();
            queue_.pop_front();
        }
        // Delivered without the lock: the receiver usually queues its next wish.
        deliver(data + consumed, next.length, next.user);
        consumed += next.length;
    }
    return consumed;
}
