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
