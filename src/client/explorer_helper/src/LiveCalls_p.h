// The calls in progress of one registered listener (an event-bus listener, a
// store's resource notifier), so that listeners are called without the lock
// of their list and still never after their removal returns.
//
// A deliverer copies its list under that lock, lets go of it and, for each
// listener, calls it between Enter and Leave. A removal takes the listener
// out of the list, then Retire marks it removed (a deliverer that has not
// called it yet skips it) and waits for the calls of it in progress on other
// threads only: a listener that removes itself from inside its call does not
// wait for that call.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

namespace core_calls {

class LiveCalls {
public:
    // False when removed: the listener is not to be called.
    bool Enter()
    {
        {
            std::lock_guard l(mu_);
            if (removed_)
                return false;
            ++calls_;
        }
        Calling().push_back(this);
        return true;
    }

    void Leave()
    {
        Calling().pop_back();
        {
            std::lock_guard l(mu_);
            --calls_;
        }
        idle_.notify_all();
    }

    void Retire()
    {
        int own = 0;
        for (const LiveCalls *c : Calling())
            own += c == this ? 1 : 0;
        std::unique_lock l(mu_);
        removed_ = true;
        idle_.wait(l, [&] { return calls_ <= own; });
    }

private:
    // The listeners being called on this thread, nested calls included.
    static std::vector<const LiveCalls *> &Calling()
    {
        thread_local std::vector<const LiveCalls *> calling;
        return calling;
    }

    std::mutex mu_;
    std::condition_variable idle_;
    int calls_ = 0;
    bool removed_ = false;
};

} // namespace core_calls
