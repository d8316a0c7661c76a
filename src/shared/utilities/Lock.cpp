// Locks, semaphores, shared memory and descriptor owners over the C++ library
// and POSIX (named semaphores, shm_open). Named objects are created 0600.
#include <QCL_CommonHelper/Lock.h>

#include <QCL_CommonHelper/StringUtil.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fcntl.h>
#include <semaphore.h>

#include <plexa_os/SysCalls.h>

namespace shared {

// ============================================================================
// NLock
// ============================================================================

NLock::NLock() = default;
NLock::~NLock() = default;
void NLock::Lock() { mutex_.lock(); }
void NLock::Unlock() { mutex_.unlock(); }
bool NLock::Try() { return mutex_.try_lock(); }

// ============================================================================
// Semaphore
// ============================================================================
namespace {

// "/name" for the POSIX namespace: separators inside the name are not allowed there.
std::string posixName(const std::string &name)
{
    std::string out = "/";
    for (char c : name)
        out.push_back(c == '/' || c == '\\' ? '_' : c);
    return out;
}

} // namespace

struct Semaphore::Impl {
    // In-process semaphore.
    std::mutex mutex;
    std::condition_variable cv;
    unsigned count = 0;
    unsigned maximum = 0;
    // Named semaphore.
    sem_t *named = nullptr;
    bool created = false;
    std::string name;

    ~Impl()
    {
        if (named) {
            sem_close(named);
            if (created)
                sem_unlink(name.c_str());
        }
    }
};

Semaphore::Semaphore() = default;
Semaphore::~Semaphore() = default;

bool Semaphore::CreateSemaphoreW(const char *name, unsigned initial_count, unsigned maximum_count)
{
    impl_.reset();
    initial_count_ = 0;
    if (maximum_count < initial_count || maximum_count == 0)
        return false;
    auto impl = std::make_unique<Impl>();
    impl->maximum = maximum_count;
    if (name) {
        if (*name == '\0' || maximum_count > SEM_VALUE_MAX)
            return false;
        impl->name = posixName(name);
        impl->named = sem_open(impl->name.c_str(), O_CREAT | O_EXCL, 0600, initial_count);
        if (impl->named != SEM_FAILED) {
            impl->created = true;
        } else if (errno == EEXIST) {
            impl->named = sem_open(impl->name.c_str(), 0);
        }
        if (impl->named == SEM_FAILED) {
            impl->named = nullptr;
            return false;
        }
    } else {
        impl->count = initial_count;
    }
    initial_count_ = initial_count;
    impl_ = std::move(impl);
    return true;
}

bool Semaphore::PostSemaphore(unsigned count)
{
    if (!impl_ || count == 0)
        return false;
    if (impl_->named) {
        int value = 0;
        if (sem_getvalue(impl_->named, &value) == 0 && static_cast<unsigned long>(value) + count > impl_->maximum)
            return false;
        for (unsigned i = 0; i < count; ++i)
            if (sem_post(impl_->named) != 0)
                return false;
        return true;
    }
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (static_cast<unsigned long>(impl_->count) + count > impl_->maximum)
            return false;
        impl_->count += count;
    }
    if (count == 1)
        impl_->cv.notify_one();
    else
        impl_->cv.notify_all();
    return true;
}

bool Semaphore::WaitSemaphore(unsigned milliseconds)
{
    if (!impl_)
        return false;
    if (impl_->named) {
        if (milliseconds == 0)
            return sem_trywait(impl_->named) == 0;
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += milliseconds / 1000;
        deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        int rc = 0;
        do {
            rc = sem_clockwait(impl_->named, CLOCK_MONOTONIC, &deadline);
        } while (rc != 0 && errno == EINTR);
        return rc == 0;
    }
    std::unique_lock<std::mutex> lock(impl_->mutex);
    if (!impl_->cv.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return impl_->count > 0; }))
        return false;
    --impl_->count;
    return true;
}

bool Semaphore::WaitSemaphore()
{
    if (!impl_)
        return false;
    if (impl_->named) {
        int rc = 0;
        do {
            rc = sem_wait(impl_->named);
        } while (rc != 0 && errno == EINTR);
        return rc == 0;
    }
    std::unique_lock<std::mutex> lock(impl_->mutex);
    impl_->cv.wait(lock, [this] { return impl_->count > 0; });
    --impl_->count;
    return true;
}

namespace win32 {

// ============================================================================
// SharedMemory
// ============================================================================

SharedMemory::SharedMemory() = default;
SharedMemory::~SharedMemory() { Close(); }

bool SharedMemory::Create(const wchar_t *name, int size)
{
    Close();
    if (!name || *name == L'\0' || size <= 0)
        return false;
    const std::string posix = posixName(UTF16ToUTF8(name, std::char_traits<wchar_t>::length(name)));
    if (posix.size() < 2)
        return false;
    bool created = false;
    const int fd = plexa::os::SharedMemoryCreate(posix, static_cast<size_t>(size), created);
    if (fd < 0)
        return false;
    created_ = created;
    fd_ = fd;
    name_ = posix;
    return true;
}

bool SharedMemory::Open(const wchar_t *name)
{
    Close();
    if (!name || *name == L'\0')
        return false;
    const std::string posix = posixName(UTF16ToUTF8(name, std::char_traits<wchar_t>::length(name)));
    if (posix.size() < 2)
        return false;
    const int fd = plexa::os::SharedMemoryOpen(posix);
    if (fd < 0)
        return false;
    fd_ = fd;
    name_ = posix;
    return true;
}

void SharedMemory::Close()
{
    if (fd_ != kInvalidHandleValue) {
        plexa::os::CloseDescriptor(fd_);
        fd_ = kInvalidHandleValue;
    }
    if (created_)
        plexa::os::SharedMemoryUnlink(name_);
    created_ = false;
    name_.clear();
}

void *SharedMemory::MapView(size_t size) const
{
    if (fd_ == kInvalidHandleValue || size == 0)
        return nullptr;
    return plexa::os::MapSharedView(fd_, size);
}

void SharedMemory::UnmapView(void *view, size_t size)
{
    if (view && size)
        plexa::os::UnmapSharedView(view, size);
}

// ============================================================================
// ScopedWinHandle
// ============================================================================

void ScopedWinHandle::Reset(NativeHandle handle)
{
    if (handle_ != kInvalidHandleValue && handle_ != handle)
        plexa::os::CloseDescriptor(handle_);
    handle_ = handle;
}

} // namespace win32
} // namespace shared
