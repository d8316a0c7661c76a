// The service's socket objects: see KandorTcp.h.
#include <Kandor/KandorTcp.h>

#include <Kandor/KandorLog.h>

#include <QSV_NetworkHelper/TaggedBuffer.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <new>
#include <thread>

namespace kandor {

namespace {

std::atomic<int> g_nextSocketId{1};

} // namespace

// ---------------------------------------------------------------------------
// The socket of one connection
// ---------------------------------------------------------------------------

class TcpSocket final : public CVSocketIO {
public:
    TcpSocket(CVIoRuntime *runtime, CKandorTcpObject *owner) : CVSocketIO(runtime), owner_(owner) {}

    // Waits for the outcome of Connect; false on refusal or time-out.
    bool WaitConnected(int timeoutMs)
    {
        std::unique_lock lk(mu_);
        if (cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [this] { return done_; }))
            return connected_;
        lk.unlock();
        // Too late: cancel, and wait for the definite outcome, so that a
        // connection made at the last moment is known to be open (its OnClose
        // will come) before the caller counts it as never opened.
        Close();
        lk.lock();
        cv_.wait_for(lk, std::chrono::seconds(10), [this] { return done_; });
        return false;
    }

    void OnConnect(int error, int) override
    {
        if (error == 0)
            owner_->MarkOpen();
        {
            std::lock_guard lk(mu_);
            done_ = true;
            connected_ = error == 0;
        }
        cv_.notify_all();
    }
    int OnReceive(IBuffer *buffer) override { return owner_->HandleReceive(buffer); }
    void OnSend(int, IBuffer *buffer) override { owner_->HandleSent(buffer); }
    void OnClose() override { owner_->HandleClosed(); }

private:
    CKandorTcpObject *owner_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool done_ = false;
    bool connected_ = false;
};

// ---------------------------------------------------------------------------
// CKandorTcpObject
// ---------------------------------------------------------------------------

CKandorTcpObject::CKandorTcpObject(CVIoRuntime *runtime) : runtime_(runtime), id_(g_nextSocketId++) {}

CKandorTcpObject::~CKandorTcpObject()
{
    TcpSocket *socket = nullptr;
    {
        std::lock_guard lk(mu_);
        socket = socket_;
        socket_ = nullptr;
        sender_.store(nullptr, std::memory_order_release);
    }
    if (socket) {
        socket->Close();
        socket->Release();
    }
}

TcpSocket *CKandorTcpObject::MakeSocket()
{
    auto *socket = new (std::nothrow) TcpSocket(runtime_, this);
    if (!socket)
        return nullptr;
    socket->SetReceiveLimit(receiveLimit_.load());
    if (const std::size_t limit = sendLimit_.load())
        socket->SetSendQueueLimit(4096, limit);
    std::lock_guard lk(mu_);
    socket_ = socket;
    sender_.store(socket, std::memory_order_release);
    return socket;
}

IAsyncIO *CKandorTcpObject::Adopt(const char *peerIp)
{
    peer_ = peerIp ? peerIp : "";
    TcpSocket *socket = MakeSocket();
    if (!socket)
        return nullptr;
    open_.store(true);
    everOpened_.store(true);
    socket->AddRef(); // the reference *session hands to the layer
    return socket;
}

bool CKandorTcpObject::WaitAdopted(int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        {
            std::lock_guard lk(mu_);
            if (!socket_ || socket_->IsOpen())
                return socket_ != nullptr;
            if (!open_.load())
                return false; // closed already (by the peer or by us): nothing to wait for
        }
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool CKandorTcpObject::Connect(const std::string &ip, int port, int timeoutMs)
{
    peer_ = ip;
    TcpSocket *socket = MakeSocket();
    if (!socket)
        return false;
    if (!VSucceeded(socket->Connect(ip.c_str(), port)))
        return false;
    return socket->WaitConnected(timeoutMs);
}

void CKandorTcpObject::MarkOpen()
{
    // Before the first receive can run (same strand, after OnConnect).
    everOpened_.store(true);
    open_.store(true);
}

bool CKandorTcpObject::Recv(std::size_t length, void *user)
{
    if (!open_.load() || length == 0)
        return false;
    reader_.Push(length, user);
    return true;
}

bool CKandorTcpObject::Send(const std::uint8_t *bytes, std::size_t length, void *user)
{
    if (!open_.load() || length == 0)
        return false;
    // No lock and no reference of its own: the socket is made before the
    // object opens and given back only by its destructor, and every sender
    // keeps the object alive while it sends (its own callback, or the list
    // it found the object in, under that list's lock). The relays of other
    // threads then share no lock and no count of this socket with them.
    TcpSocket *socket = sender_.load(std::memory_order_acquire);
    if (!socket)
        return false;
    // A send without a user value asks for no notice: every OnSend of this
    // service acts on its user value only, and a notice of a write made from
    // another thread (a relay answer) would cost a wake-up of this socket's
    // thread for nothing. Such a send is copied only when the kernel does
    // not take it at once: a relayed request or answer costs no block.
    return user ? CVTaggedBuffer::SendCopy(*socket, bytes, length, user, kChunkBytes, true)
                : VSucceeded(socket->SendBytesWithoutNotice(bytes, length, kChunkBytes));
}

bool CKandorTcpObject::CloseTcpObject()
{
    if (!open_.exchange(false))
        return true;
    closedByUs_.store(true);
    TcpSocket *socket = nullptr;
    {
        std::lock_guard lk(mu_);
        socket = socket_;
        if (socket)
            socket->AddRef();
    }
    if (socket) {
        socket->Close();
        socket->Release();
    }
    return true;
}

bool CKandorTcpObject::SetKeepAlive(bool disabled)
{
    if (disabled)
        return true;
    std::lock_guard lk(mu_);
    // 1000 ms idle and 50 ms between probes; the layer takes whole seconds.
    return socket_ && socket_->SetKeepAlive(true, 1000, 50, 3, 0);
}

void CKandorTcpObject::SetReceiveLimit(std::size_t bytes)
{
    receiveLimit_.store(bytes);
    std::lock_guard lk(mu_);
    if (socket_)
        socket_->SetReceiveLimit(bytes);
}

void CKandorTcpObject::SetSendLimit(std::size_t bytes)
{
    sendLimit_.store(bytes);
    std::lock_guard lk(mu_);
    if (socket_)
        socket_->SetSendQueueLimit(4096, bytes);
}

std::function<void()> CKandorTcpObject::SocketCloser()
{
    TcpSocket *socket = nullptr;
    {
        std::lock_guard lk(mu_);
        socket = socket_;
        if (!socket)
            return {};
        socket->AddRef();
    }
    std::shared_ptr<TcpSocket> hold(socket, [](TcpSocket *s) { s->Release(); });
    return [hold] { hold->Close(); };
}

std::function<bool()> CKandorTcpObject::PeerHasSentProbe(std::size_t atLeast)
{
    TcpSocket *socket = nullptr;
    {
        std::lock_guard lk(mu_);
        socket = socket_;
        if (!socket)
            return {};
        socket->AddRef();
    }
    std::shared_ptr<TcpSocket> hold(socket, [](TcpSocket *s) { s->Release(); });
    return [hold, atLeast] { return hold->PeerHasSent(atLeast); };
}

int CKandorTcpObject::HandleReceive(IBuffer *buffer)
{
    if (stream_.load()) {
        // Everything there at once; nothing more once closing.
        const std::size_t size = buffer->GetBufferSize();
        if (size != 0 && open_.load())
            OnRecv(buffer->GetBuffer(), size, size, nullptr);
        return static_cast<int>(size);
    }
    // Closing: nothing more is read.
    return reader_.Serve(
        buffer, [this] { return open_.load(); },
        [this](const std::uint8_t *data, std::size_t length, void *user) { OnRecv(data, length, length, user); });
}

void CKandorTcpObject::HandleSent(IBuffer *buffer)
{
    auto *chunk = static_cast<CVTaggedBuffer *>(buffer);
    OnChunkSent(chunk->GetBufferSize());
    if (chunk->Last())
        OnSend(chunk->User());
}

void CKandorTcpObject::HandleClosed()
{
    const bool wasOpen = open_.exchange(false);
    if (wasOpen && !closedByUs_.load()) {
        WriteLog("the peer closed the connection, socket: %d, error code: %d", id_, 0);
        WriteLog("OnDisconnect, socket: %d", id_);
    }
    reader_.Clear();
    OnClose();
}

// ---------------------------------------------------------------------------
// CAcceptConnect
// ---------------------------------------------------------------------------

class CAcceptConnect::Socket final : public CVSocketIO {
public:
    Socket(CVIoRuntime *runtime, int port, Factory factory)
        : CVSocketIO(runtime), port_(port), factory_(std::move(factory))
    {}

    void OnAccept(const char *ip, int port, IAsyncIO **session) override
    {
        try {
            *session = factory_(ip, port);
        } catch (...) {
            *session = nullptr;
        }
    }
    void OnClose() override
    {
        WriteLog("stopped listening on port %d", port_);
        {
            std::lock_guard lk(mu_);
            closed_ = true;
        }
        cv_.notify_all();
    }
    bool WaitClosed(int timeoutMs)
    {
        std::unique_lock lk(mu_);
        return cv_.wait_for(lk, std::chrono::milliseconds(timeoutMs), [this] { return closed_; });
    }

private:
    int port_;
    Factory factory_;
    std::mutex mu_;
    std::condition_variable cv_;
    bool closed_ = false;
};

CAcceptConnect::CAcceptConnect(CVIoRuntime *runtime, int port, Factory factory)
    : socket_(new Socket(runtime, port, std::move(factory))), port_(port)
{}

CAcceptConnect::~CAcceptConnect()
{
    socket_->Close();
    socket_->Release();
}

bool CAcceptConnect::Listen()
{
    const VResult r = socket_->Listen(port_, "0.0.0.0", true);
    if (!VSucceeded(r)) {
        const int err = static_cast<int>(VResultStatus(r));
        WriteLog("could not bind or listen on port %d (%d): %s\n", port_, err, ErrorText(err).c_str());
        return false;
    }
    return true;
}

void CAcceptConnect::Close() { socket_->Close(); }

bool CAcceptConnect::WaitClosed(int timeoutMs) { return socket_->WaitClosed(timeoutMs); }

} // namespace kandor
