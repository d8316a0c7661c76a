// Locks, semaphores, shared memory and descriptor owners over the C++ library
// and the platform layer's named semaphores and shared memory. Named objects
// are created 0600.
#include <QCL_CommonHelper/Lock.h>

#include <QCL_CommonHelper/StringUtil.h>

#include <chrono>
#include <condition_variable>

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
    // Named semaphore (a plexa::os handle).
    void *named = nullptr;
    bool created = false;
    std::string name;

    ~Impl()
    {
        if (named) {
            plexa::os::NamedSemaphoreClose(named);
            if (created)
                plexa::os::NamedSemaphoreUnlink(name);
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
        if (*name == '\0' || maximum_count > plexa::os::NamedSemaphoreMaxValue())
            return false;
        impl->name = posixName(name);
        impl->named = plexa::os::NamedSemaphoreCreate(impl->name, initial_count);
        if (impl->named)
            impl->created = true;
        else
            impl->named = plexa::os::NamedSemaphoreOpen(impl->name); // one of that name exists
        if (!impl->named)
            return false;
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
        const long value = plexa::os::NamedSemaphoreValue(impl_->named);
        if (value >= 0 && static_cast<unsigned long>(value) + count > impl_->maximum)
            return false;
        for (unsigned i = 0; i < count; ++i)
            if (!plexa::os::NamedSemaphorePost(impl_->named))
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
    if (impl_->named)
        return plexa::os::NamedSemaphoreWait(impl_->named, milliseconds);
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
    if (impl_->named)
        return plexa::os::NamedSemaphoreWaitForever(impl_->named);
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
