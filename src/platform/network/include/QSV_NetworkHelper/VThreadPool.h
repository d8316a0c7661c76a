// CVThreadPool: worker threads that run posted ITask objects.
//
// The pool owns every task handed to PostThreadPoolTask: it runs Run once on
// one of its threads and then deletes the task. A task the pool cannot take
// (not created, or being destroyed) is deleted at once without running, so
// the references it holds are given back, and the result says why.
// DestroyThreadPool refuses new tasks, lets the workers finish every task
// already queued, and joins them (a worker that calls it is not joined).
#pragma once

#include <QSV_NetworkHelper/VAsyncTypes.h>

#include <cstddef>
#include <memory>

namespace vasync::detail {
struct PoolState;
}

class PLEXA_API CVThreadPool {
public:
    CVThreadPool();
    virtual ~CVThreadPool();
    CVThreadPool(const CVThreadPool &) = delete;
    CVThreadPool &operator=(const CVThreadPool &) = delete;

    // Called on each worker thread when it starts and before it ends (the
    // end's call only in DestroyThreadPool, never once the pool is being
    // destroyed).
    virtual void OnThreadStart();
    virtual void OnThreadStop();

    // threads <= 0: as many as the machine has processors (at least 2).
    // Returns once every worker's OnThreadStart has returned.
    VResult CreateThreadPool(int threads);
    VResult DestroyThreadPool();
    VResult PostThreadPoolTask(ITask *task);

    int GetThreadCount() const;
    // Tasks posted and not yet taken by a worker (a moment's figure, read
    // without the pool's lock).
    std::size_t QueuedTaskCount() const;

private:
    std::shared_ptr<vasync::detail::PoolState> state_;
};
