// Small synchronisation and ownership classes: an in-process recursive lock
// with scoped lock/unlock guards, a counting semaphore (in-process or named),
// a named shared-memory section and an owner of a file descriptor.
//
// Named objects live in the POSIX shared-memory namespace; a name's '/' and
// '\' become '_'. They are created with mode 0600: only the creating user can
// open them. The creating object removes the name when it closes (other holders
// keep working), which stands in for a kernel object going away with its last
// handle.
#pragma once

#include <platform/export.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

namespace shared {

// ---- NLock: recursive in-process lock --------------------------------------

class PLEXA_API NLock {
public:
    NLock();
    ~NLock();
    NLock(const NLock &) = delete;
    NLock &operator=(const NLock &) = delete;

    void Lock();
    void Unlock();
    // True when entered without waiting (always for the owning thread).
    bool Try();

private:
    std::recursive_mutex mutex_;
};

// Locks for the length of a scope.
class NAutoLock {
public:
    explicit NAutoLock(NLock *lock) : lock_(lock)
    {
        if (lock_)
            lock_->Lock();
    }
    ~NAutoLock()
    {
        if (lock_)
            lock_->Unlock();
    }
    NAutoLock(const NAutoLock &) = delete;
    NAutoLock &operator=(const NAutoLock &) = delete;

private:
    NLock *lock_;
};

// Releases a lock the calling thread holds for the length of a scope.
class NAutoUnlock {
public:
    explicit NAutoUnlock(NLock *lock) : lock_(lock)
    {
        if (lock_)
            lock_->Unlock();
    }
    ~NAutoUnlock()
    {
        if (lock_)
            lock_->Lock();
    }
    NAutoUnlock(const NAutoUnlock &) = delete;
    NAutoUnlock &operator=(const NAutoUnlock &) = delete;

private:
    NLock *lock_;
};

// ---- Semaphore --------------------------------------------------------------

class PLEXA_API Semaphore {
public:
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore &) = delete;
    Semaphore &operator=(const Semaphore &) = delete;

    // name null: an in-process semaphore; otherwise a named one shared with
    // other processes (an existing one of that name is opened). Returns false,
    // holding nothing, when maximum_count < initial_count or the system refused
    // to create it. A second call closes the semaphore held before.
    bool CreateSemaphoreW(const char *name, unsigned initial_count, unsigned maximum_count);
    // Adds count units; false when none is held, count is 0, or the count
    // would pass the maximum (checked exactly in process, best effort by name).
    bool PostSemaphore(unsigned count);
    // Takes one unit, waiting up to milliseconds; false on time-out or when none is held.
    bool WaitSemaphore(unsigned milliseconds);
    bool WaitSemaphore();

    unsigned initial_count() const { return initial_count_; }

private:
    struct Impl;
    unsigned initial_count_ = 0;
    std::unique_ptr<Impl> impl_;
};

namespace win32 {

// A file descriptor; -1 is the empty value (0 is a valid descriptor).
using NativeHandle = int;
constexpr NativeHandle kInvalidHandleValue = -1;

// ---- Named shared memory ----------------------------------------------------

class PLEXA_API SharedMemory {
public:
    SharedMemory();
    ~SharedMemory();
    SharedMemory(const SharedMemory &) = delete;
    SharedMemory &operator=(const SharedMemory &) = delete;

    // Creates the section (mode 0600) with size bytes, or opens it when the name
    // is already in use. A second Create/Open closes the section held before.
    bool Create(const wchar_t *name, int size);
    // Opens an existing section for reading and writing.
    bool Open(const wchar_t *name);
    void Close();

    NativeHandle Handle() const { return fd_; }
    // Maps size bytes of the section for reading and writing; null on failure.
    void *MapView(size_t size) const;
    static void UnmapView(void *view, size_t size);

private:
    NativeHandle fd_ = kInvalidHandleValue;
    bool created_ = false;
    std::string name_; // removed on Close when this object created the section
};

// ---- Owner of a file descriptor ---------------------------------------------

class PLEXA_API ScopedWinHandle {
public:
    ScopedWinHandle() = default;
    explicit ScopedWinHandle(NativeHandle handle) : handle_(handle) {}
    ~ScopedWinHandle() { Reset(kInvalidHandleValue); }
    ScopedWinHandle(const ScopedWinHandle &) = delete;
    ScopedWinHandle &operator=(const ScopedWinHandle &) = delete;

    NativeHandle Get() const { return handle_; }
    // For calls that return a descriptor through an out-parameter; the current
    // one is not closed.
    NativeHandle *operator&() { return &handle_; }
    NativeHandle Release()
    {
        const NativeHandle h = handle_;
        handle_ = kInvalidHandleValue;
        return h;
    }
    void Reset(NativeHandle handle);
    bool Valid() const { return handle_ != kInvalidHandleValue; }

private:
    NativeHandle handle_ = kInvalidHandleValue;
};

} // namespace win32

// ---- Deleters for smart pointers --------------------------------------------

struct DeleterFree {
    void operator()(void *p) const { std::free(p); }
};

struct DeleterFileClose {
    void operator()(FILE *f) const
    {
        if (f)
            std::fclose(f);
    }
};

} // namespace shared
