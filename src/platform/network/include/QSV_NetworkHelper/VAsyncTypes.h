// Result codes, reference-counted interfaces and the log hook of the network
// layer QSV_NetworkHelper.
//
// The calling code was written against an asynchronous socket library whose
// objects are reference counted (AddRef/Release) and whose results are 64-bit
// codes: module in the high 32 bits, status in the low 32 bits, low 0 meaning
// success. This header keeps those shapes; the classes built on them live in
// VSocketIO.h, VUdpSocketIO.h, VTimer.h and VThreadPool.h.
#pragma once

#include <platform/export.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Result codes
// ---------------------------------------------------------------------------

using VResult = std::uint64_t;

// Module of the library's own statuses.
inline constexpr std::uint32_t kVAsyncModule = 0x00070001u;
// Module of operating-system errors: the low 32 bits hold the errno value.
inline constexpr std::uint32_t kVAsyncOsModule = 0x00070002u;

enum VAsyncStatus : std::uint32_t {
    VASYNC_OK = 0,
    VASYNC_NOT_INITIALIZED = 0x1001,  // DllInitVAsync has not been called
    VASYNC_INVALID_ARGUMENT = 0x1002, // null buffer, bad port, bad address text
    VASYNC_INVALID_STATE = 0x1003,    // e.g. Connect on a socket already in use
    VASYNC_NOT_CONNECTED = 0x1004,    // send on a socket that is not open
    VASYNC_QUEUE_FULL = 0x1005,       // the bounded send queue refused the buffer
    VASYNC_BUSY = 0x1006,             // TrySend while a send is queued or in flight
    VASYNC_STOPPED = 0x1007,          // thread pool not running / being destroyed
    VASYNC_GAVE_UP = 0x1008,          // a stop left threads still inside a callback at its bound
};

// The Windows error the callers test for "this name can never be reached";
// reported as the error of OnConnect when a host name does not resolve.
inline constexpr int kVAsyncErrorInvalidNetName = 1214;

constexpr VResult MakeVResult(std::uint32_t module, std::uint32_t status)
{
    return (static_cast<VResult>(module) << 32) | status;
}
constexpr VResult VAsyncOk() { return MakeVResult(kVAsyncModule, VASYNC_OK); }
constexpr VResult VAsyncError(std::uint32_t status) { return MakeVResult(kVAsyncModule, status); }
constexpr VResult VAsyncOsError(int err) { return MakeVResult(kVAsyncOsModule, static_cast<std::uint32_t>(err)); }
constexpr std::uint32_t VResultStatus(VResult r) { return static_cast<std::uint32_t>(r & 0xFFFFFFFFu); }
constexpr std::uint32_t VResultModule(VResult r) { return static_cast<std::uint32_t>(r >> 32); }
constexpr bool VSucceeded(VResult r) { return VResultStatus(r) == 0; }

// ---------------------------------------------------------------------------
// Reference-counted interfaces (virtual slot order is part of the contract)
// ---------------------------------------------------------------------------

// Slots: AddRef, Release, destructor. Release at 0 destroys the object.
class PLEXA_API IRef {
public:
    virtual long AddRef() = 0;
    virtual long Release() = 0;

protected:
    virtual ~IRef();
};

// A block of bytes handed to Send or presented by OnReceive.
// Slots: AddRef, Release, destructor, GetBufferSize, GetBuffer.
// Whoever keeps a buffer beyond the call it got it in takes a reference.
class PLEXA_API IBuffer : public IRef {
public:
    virtual std::size_t GetBufferSize() = 0;
    virtual std::uint8_t *GetBuffer() = 0; // may be null when the size is 0

protected:
    ~IBuffer() override;
};

// Base of every socket object (AddRef/Release count the object itself).
class PLEXA_API IAsyncIO : public IRef {
protected:
    ~IAsyncIO() override;
};

// Callbacks of a socket, in slot order after AddRef, Release and the
// destructor. They run on a library thread, never while the caller of a
// library function waits inside that function, and never under a lock of the
// library. The callbacks of one socket never run at the same time.
class PLEXA_API IAsyncSocket : public IAsyncIO {
public:
    // Outcome of Connect: error 0 = connected; otherwise an errno value with
    // detail kVAsyncOsModule, or kVAsyncErrorInvalidNetName with detail
    // kVAsyncModule when the host name did not resolve. Called once per Connect.
    virtual void OnConnect(int error, int detail) = 0;
    // All bytes received and not yet consumed. Returns the number consumed;
    // the rest is presented again, in front of the next bytes. A negative
    // value closes the connection (the caller found the stream unusable).
    // For UDP: one datagram per call, the result is ignored.
    virtual int OnReceive(IBuffer *buffer) = 0;
    // A buffer handed to Send was written completely (error 0).
    virtual void OnSend(int error, IBuffer *buffer) = 0;
    // The connection (or listener, or UDP socket) ended: called exactly once
    // for each socket that was open, whether closed locally, by the peer, or
    // because of an error. Not called for a Connect that never succeeded.
    virtual void OnClose() = 0;
    // A listener accepted a connection from ip:port. Store a new socket object
    // (a CVSocketIO) in *session holding one reference; the library keeps that
    // reference until the connection ends. Leave it null to refuse.
    virtual void OnAccept(const char *ip, int port, IAsyncIO **session) = 0;

protected:
    ~IAsyncSocket() override;
};

// A unit of work for CVThreadPool. Slots: destructor, Run.
class PLEXA_API ITask {
public:
    virtual ~ITask();
    virtual void Run() = 0;
};

// ---------------------------------------------------------------------------
// Ready-made buffer
// ---------------------------------------------------------------------------

// A heap buffer holding a copy of some bytes, created with one reference.
class PLEXA_API CVMemoryBuffer final : public IBuffer {
public:
    static CVMemoryBuffer *Create(const void *bytes, std::size_t count);

    long AddRef() override;
    long Release() override;
    std::size_t GetBufferSize() override;
    std::uint8_t *GetBuffer() override;

private:
    CVMemoryBuffer() = default;
    ~CVMemoryBuffer() override;

    std::atomic<long> refs_{1};
    std::uint8_t *data_ = nullptr;
    std::size_t size_ = 0;
};

// ---------------------------------------------------------------------------
// Library start-up and logging
// ---------------------------------------------------------------------------

// Starts the shared I/O threads (counted: every call needs one DllUninitVAsync).
PLEXA_API VResult DllInitVAsync();
// The last DllUninitVAsync closes every socket and timer still open, waits for
// their callbacks and joins the I/O threads. Never call it from a library thread.
// VASYNC_GAVE_UP when threads were still inside a callback at the end of the
// stop's bound (15 s): the stop is over, those threads are left to finish
// their callback alone (VAsyncAbandonedThreadCount).
PLEXA_API VResult DllUninitVAsync();
// Threads that stops of the shared runtime gave up on and that are still
// inside a callback.
PLEXA_API int VAsyncAbandonedThreadCount();
// How many stops of this process's runtimes (the shared one and every
// CVIoRuntime, a library's own included) gave up on threads so far: what a
// program reads at its end to tell a clean stop from one that left threads.
PLEXA_API int VAsyncStopsGivenUp();

enum class VAsyncLogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };
using VAsyncLogSink = void (*)(VAsyncLogLevel level, const char *message);

// Where the library's log lines go; null restores the default (standard error,
// Info and above). The sink may be called from any thread at the same time.
PLEXA_API void SetVAsyncLogSink(VAsyncLogSink sink);
