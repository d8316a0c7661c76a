// CIocpTcpObject over the network layer: see PS_IocpTcpObject.h.
#include "PS_IocpTcpObject.h"

#include "PS_IocpBase.h"

#include <QSV_NetworkHelper/TaggedBuffer.h>
#include <QSV_NetworkHelper/VIoRuntime.h>

#include <chrono>
#include <cstring>
#include <new>
#include <vector>

namespace psdk {

namespace {

const wchar_t kTcpWhere[] = L"src/server/ProcessorSDK_new/QSV_ProcessorSDK/IocpInterface/PS_IocpTcpObject";

// Keep-alive of processor links: 1 s idle, probes 1 s apart, 3 of them;
// unacknowledged data for as long ends the connection too.
constexpr int kKeepIdleMs = 1000;
constexpr int kKeepIntervalMs = 1000;
constexpr int kKeepProbes = 3;
constexpr int kUserTimeoutMs = kKeepIdleMs + kKeepProbes * kKeepIntervalMs;
constexpr int kConnectAttempts = 20;
constexpr auto kConnectWait = std::chrono::milliseconds(10);

} // namespace

// ---------------------------------------------------------------------------
// The socket of one connection
// ---------------------------------------------------------------------------

class CIocpSocket final : public CVSocketIO {
public:
    CIocpSocket(CVIoRuntime *runtime, CIocpTcpObject *owner, std::uint64_t generation)
        : CVSocketIO(runtime), owner_(owner), generation_(generation)
    {}

    // Waits for the outcome of Connect; false on time-out or cancel.
    bool WaitConnected(const std::atomic<bool> *cancel, bool &connected)
    {
        std::unique_lock lk(mu_);
        for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
            if ((cancel && cancel->load()) || ConnectStopped())
                return false;
            if (cv_.wait_for(lk, kConnectWait, [this] { return done_; }))
                break;
        }
        if (!done_)
            return false;
        connected = connected_;
        return true;
    }

    void OnConnect(int error, int) override
    {
        {
            std::lock_guard lk(mu_);
            done_ = true;
            connected_ = error == 0;
            opened_ = error == 0;
        }
        cv_.notify_all();
        if (error != 0)
            owner_->HandleFinished(generation_, false); // the last callback of this socket
    }
    int OnReceive(IBuffer *buffer) override { return owner_->HandleReceive(generation_, buffer); }
    void OnSend(int, IBuffer *buffer) override { owner_->HandleSent(generation_, buffer); }
    void OnClose() override { owner_->HandleFinished(generation_, true); }

private:
    CIocpTcpObject *owner_;
    std::uint64_t generation_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool done_ = false;
    bool connected_ = false;
    bool opened_ = false;
};

// ---------------------------------------------------------------------------
// CIocpTcpObject
// ---------------------------------------------------------------------------

CIocpTcpObject::CIocpTcpObject(CVIoRuntime *runtime) : runtime_(runtime ? runtime : CIocpBase::Instance().Runtime()) {}

CIocpTcpObject::~CIocpTcpObject()
{
    if (socket_) {
        socket_->Close();
        socket_->Release();
    }
}

long CIocpTcpObject::AddRef() { return refs_.fetch_add(1) + 1; }

long CIocpTcpObject::Release()
{
    const long left = refs_.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

std::uint64_t CIocpTcpObject::Generation() const
{
    std::lock_guard lk(mu_);
    return generation_;
}

int CIocpTcpObject::Connect(const char *ip, int port, const std::atomic<bool> *cancel)
{
    if (ConnectStopped() || (cancel && cancel->load()))
        return -1;
    CIocpSocket *old = nullptr;
    CIocpSocket *socket = nullptr;
    std::uint64_t generation = 0;
    {
        std::lock_guard lk(mu_);
        generation = ++generation_;
        socket = new CIocpSocket(runtime_, this, generation);
        old = socket_;
        socket_ = socket;
        reader_.Clear();
    }
    open_.store(false);
    if (old) {
        old->Close();
        old->Release();
    }
    AddRef(); // held by the new socket until its last callback
    socket->SetKeepAlive(true, kKeepIdleMs, kKeepIntervalMs, kKeepProbes, kUserTimeoutMs);
    // Unconsumed bytes beyond the largest block (plus a header) end the connection.
    socket->SetReceiveLimit(maxReceive_ + 64 * 1024);
    if (!VSucceeded(socket->Connect(ip, port))) {
        Release(); // no callback will come
        return -1;
    }
    bool connected = false;
    if (!socket->WaitConnected(cancel, connected)) {
        socket->Close(); // its last callback gives the reference back
        LogSdkInfo(kTcpWhere, L"Connect gave up");
        return -1;
    }
    if (!connected)
        return -1;
    {
        std::lock_guard lk(mu_);
        if (generation != generation_)
            return -1; // another Connect took over meanwhile
    }
    open_.store(true);
    return 0;
}

int CIocpTcpObject::Recv(std::size_t length, void *userData)
{
    if (!open_.load())
        return 0;
    if (length == 0 || length > maxReceive_) {
        Close();
        return 0;
    }
    // A new wish replaces one not yet served.
    std::lock_guard lk(mu_);
    reader_.Clear();
    reader_.Push(length, userData);
    return 1;
}

bool CIocpTcpObject::Send(const std::uint8_t *bytes, std::size_t length, void *userData)
{
    if (!open_.load())
        return false;
    CIocpSocket *socket = nullptr;
    {
        std::lock_guard lk(mu_);
        socket = socket_;
        if (!socket)
            return false;
        socket->AddRef();
    }
    const bool ok = CVTaggedBuffer::SendCopy(*socket, bytes, length, userData);
    socket->Release();
    return ok;
}

int CIocpTcpObject::Close()
{
    if (!open_.exchange(false))
        return 0;
    CIocpSocket *socket = nullptr;
    {
        std::lock_guard lk(mu_);
        socket = socket_;
        if (socket)
            socket->AddRef();
    }
    if (socket) {
        LogSdkInfo(kTcpWhere, L"closesocket= " + std::to_wstring(Generation()));
        socket->Close();
        socket->Release();
    }
    return 0;
}

int CIocpTcpObject::HandleReceive(std::uint64_t generation, IBuffer *buffer)
{
    // Every whole block already here is handed out, the rest presented
    // again when more bytes arrive; bytes of an earlier connection are
    // dropped before any queued request of the new connection is used up.
    return reader_.Serve(
        buffer,
        [&] {
            std::lock_guard lk(mu_);
            return generation == generation_;
        },
        [this](const std::uint8_t *data, std::size_t length, void *user) { OnRecv(data, length, length, user); });
}

void CIocpTcpObject::HandleSent(std::uint64_t, IBuffer *buffer)
{
    OnSend(static_cast<CVTaggedBuffer *>(buffer)->User());
}

void CIocpTcpObject::HandleFinished(std::uint64_t generation, bool wasOpen)
{
    bool current = false;
    {
        std::lock_guard lk(mu_);
        current = generation == generation_;
    }
    if (current && wasOpen) {
        open_.store(false);
        OnDisconnect();
    }
    Release();
}

} // namespace psdk
