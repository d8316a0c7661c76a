// The request connection and the pushed-message connection.
#include "TVKConnections_p.h"

#include <QCL_PlexaProtocolHelper/ResultCodes.h>
#include <QSV_Wire/StreamBuffer.h>
#include <QSV_Wire/XmlProtocolNode.h>

#include <atomic>
#include <chrono>
#include <vector>

namespace plexa::protocol {

namespace {

constexpr std::uint32_t kCommandUserLogin = 0x1002;

} // namespace

// ============================================================== CTVKClient

CTVKClient::CTVKClient() = default;

CTVKClient::~CTVKClient() { pending_.FailAll(); }

void CTVKClient::SetConnectEventReceiver(ConnectEventFn fn)
{
    std::lock_guard<std::mutex> g(callbackLock_);
    connectEvent_ = fn;
}

void CTVKClient::SetRuntime(CVIoRuntime *runtime)
{
    std::lock_guard<std::mutex> g(connLock_);
    runtime_ = runtime;
}

void CTVKClient::SetMessageConnection(std::weak_ptr<CTVKMsgReceiver> receiver)
{
    std::lock_guard<std::mutex> g(connLock_);
    receiver_ = std::move(receiver);
}

void CTVKClient::Report(std::uint32_t status, std::uint32_t module, const std::string &host, int port)
{
    ConnectEventFn fn;
    {
        std::lock_guard<std::mutex> g(callbackLock_);
        fn = connectEvent_;
    }
    if (fn)
        fn(status, module, host.c_str(), port);
}

void CTVKClient::SetSessionTicket(const std::wstring &ticket)
{
    std::lock_guard<std::mutex> g(ticketLock_);
    ticket_ = ticket;
}

std::wstring CTVKClient::SessionTicket()
{
    std::lock_guard<std::mutex> g(ticketLock_);
    return ticket_;
}

std::uint64_t CTVKClient::Connect(const std::string &host, int port, int timeoutMs)
{
    SetSessionTicket({});
    SocketPtr<CTVKClient> old;
    std::uint64_t result = 0;
    {
        std::unique_lock<std::mutex> g(connLock_);
        old = std::move(socket_);
        connected_ = false;
        host_ = host;
        port_ = port;
        ++generation_;
        socket_ = MakeSocket(shared_from_this(), runtime_);
        if (!socket_) {
            result = MakeResult(kModuleProtocol, kStatusNoSocket);
        } else {
            socket_->SetKeepAlive(true, 5000, 3000);
            // Answers of thousands of records come one after another here:
            // the block that took the largest one stays for the next.
            socket_->SetReceiveBlockKept(std::size_t(maxBodyBytes_) + wire::kHeaderSize);
            result = socket_->Connect(host.c_str(), port);
        }
        if (timeoutMs > 0 && ResultStatus(result) == 0) {
            const bool ok = connectedCv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return connected_; });
            result = ok ? MakeResult(kModuleProtocol, kStatusOk) : MakeResult(kModuleProtocol, kStatusTimedOut);
        }
    }
    if (old) {
        old->Detach();
        old->Close();
    }
    return result;
}

void CTVKClient::DisconnectMessageConnection()
{
    if (auto r = receiver_.lock())
        r->Disconnect();
}

void CTVKClient::Disconnect()
{
    SetSessionTicket({});
    SocketPtr<CTVKClient> old;
    {
        std::lock_guard<std::mutex> g(connLock_);
        connected_ = false;
        pending_.FailAll();
        old = std::move(socket_);
        port_ = 0;
        host_.clear();
        ++generation_;
    }
    if (old) {
        old->Detach();
        old->Close();
    }
}

void CTVKClient::CloseOnError(std::uint32_t status, std::uint32_t module, CSocketClient<CTVKClient> *socket)
{
    SocketPtr<CTVKClient> old;
    std::string host;
    int port = 0;
    {
        std::lock_guard<std::mutex> g(connLock_);
        if (!socket || socket_.get() != socket)
            return;
        old = std::move(socket_);
        connected_ = false;
        pending_.FailAll();
        host = host_;
        port = port_;
    }
    old->Detach();
    old->Close();
    if (status != 0 || module != 0)
        Report(status, module, host, port);
}

std::function<void()> CTVKClient::LossReport(std::uint32_t status, std::uint32_t module, std::string host, int port,
                                             std::uint64_t generation)
{
    return [self = weak_from_this(), status, module, host = std::move(host), port, generation] {
        auto c = self.lock();
        if (!c)
            return;
        {
            std::lock_guard<std::mutex> g(c->connLock_);
            if (c->generation_ != generation)
                return; // connected or disconnected since: the loss is old news
        }
        c->Report(status, module, host, port);
    };
}

std::function<void()> CTVKClient::EndConnection(CSocketClient<CTVKClient> *socket, std::uint32_t status,
                                                std::uint32_t module, std::shared_ptr<CTVKMsgReceiver> &receiver)
{
    SocketPtr<CTVKClient> old;
    std::string host;
    int port = 0;
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> g(connLock_);
        if (!socket_ || (socket && socket_.get() != socket))
            return {};
        old = std::move(socket_);
        connected_ = false;
        pending_.FailAll();
        host = host_;
        port = port_;
        generation = generation_;
        receiver = receiver_.lock();
    }
    SetSessionTicket({}); // the master ended the session with the connection
    old->Detach();
    old->Close();
    if (status == 0 && module == 0)
        return {};
    return LossReport(status, module, std::move(host), port, generation);
}

void CTVKClient::CloseConnection(std::uint32_t status, std::uint32_t module)
{
    std::shared_ptr<CTVKMsgReceiver> receiver;
    auto report = EndConnection(nullptr, status, module, receiver);
    if (!report)
        return;
    // Behind the messages read before the loss, on the ordered worker.
    if (receiver)
        receiver->AfterDelivered(std::move(report));
    else
        report();
}

bool CTVKClient::IsConnected(int waitMs)
{
    std::unique_lock<std::mutex> g(connLock_);
    return connectedCv_.wait_for(g, std::chrono::milliseconds(waitMs), [&] { return connected_; });
}

std::string CTVKClient::GetHost()
{
    std::lock_guard<std::mutex> g(connLock_);
    return host_;
}

int CTVKClient::GetPort()
{
    std::lock_guard<std::mutex> g(connLock_);
    return port_;
}

void CTVKClient::SendKeepAlive(IBuffer *heart)
{
    if (!IsConnected(3))
        return;
    std::lock_guard<std::mutex> g(connLock_);
    if (socket_)
        socket_->TrySend(heart);
}

std::uint64_t CTVKClient::SendAndWait(std::uint32_t id, IBuffer *buffer, int timeoutMs, std::wstring *reply)
{
    PendingRequests::Entry entry;
    entry.reply = reply;
    return SendAndWait(id, buffer, timeoutMs, entry);
}

std::uint64_t CTVKClient::SendAndWait(std::uint32_t id, IBuffer *buffer, int timeoutMs, std::u16string *reply)
{
    PendingRequests::Entry entry;
    entry.reply16 = reply;
    return SendAndWait(id, buffer, timeoutMs, entry);
}

std::uint64_t CTVKClient::SendAndWait(std::uint32_t id, IBuffer *buffer, int timeoutMs, wire::Utf8Text *reply)
{
    PendingRequests::Entry entry;
    entry.reply8 = reply;
    return SendAndWait(id, buffer, timeoutMs, entry);
}

std::uint64_t CTVKClient::SendAndWait(std::uint32_t id, IBuffer *buffer, int timeoutMs, PendingRequests::Entry &entry)
{
    const bool wait = timeoutMs != 0 && (entry.reply || entry.reply16 || entry.reply8);
    if (wait)
        pending_.Register(id, entry);
    std::uint64_t result = Send(buffer);
    if (wait) {
        if (ResultStatus(result) == 0) {
            const auto limit =
                timeoutMs < 0 ? std::chrono::milliseconds(24LL * 3600 * 1000) : std::chrono::milliseconds(timeoutMs);
            result = Await(id, entry, limit);
        } else {
            pending_.Erase(id, entry);
        }
    }
    return result;
}

std::uint64_t CTVKClient::Send(IBuffer *buffer)
{
    // Nothing here waits for a request's departure (its answer is awaited),
    // so a request written at once wakes no network thread to say it left.
    std::lock_guard<std::mutex> g(connLock_);
    return socket_ ? socket_->SendWithoutNotice(&buffer, 1, 0) : MakeResult(kModuleProtocol, kStatusNotConnected);
}

std::uint64_t CTVKClient::Await(std::uint32_t id, PendingRequests::Entry &entry, std::chrono::milliseconds timeout)
{
    return pending_.WaitThenErase(id, entry, timeout) ? MakeResult(kModuleProtocol, kStatusOk)
                                                      : MakeResult(kModuleProtocol, kStatusTimedOut);
}

void CTVKClient::CancelRequest(std::uint32_t id) { pending_.Cancel(id); }

void CTVKClient::OnConnectResult(int error, int detail, CSocketClient<CTVKClient> *socket)
{
    if (error == 0) {
        std::string host;
        int port = 0;
        {
            std::lock_guard<std::mutex> g(connLock_);
            if (socket_.get() != socket)
                return;
            connected_ = true;
            host = host_;
            port = port_;
        }
        connectedCv_.notify_all();
        Report(0, 0, host, port);
        return;
    }
    bool current;
    {
        std::lock_guard<std::mutex> g(connLock_);
        current = socket_.get() == socket;
        if (current)
            DisconnectMessageConnection();
    }
    if (current)
        CloseOnError(std::uint32_t(error), std::uint32_t(detail), socket);
}

int CTVKClient::OnReceive(IBuffer *buffer, CSocketClient<CTVKClient> *)
{
    const wire::CutResult r =
        wire::CutPackets(buffer->GetBuffer(), buffer->GetBufferSize(), maxBodyBytes_, [&](const wire::PacketView &p) {
            if (p.IsKeepAlive())
                return;
            pending_.AnswerPacket(p.header.requestId, p);
        });
    if (r.status != wire::CutStatus::Ok)
        return -1; // the network layer closes the connection
    return int(r.consumed);
}

void CTVKClient::OnClose(CSocketClient<CTVKClient> *socket)
{
    if (!socket)
        return;
    std::shared_ptr<CTVKMsgReceiver> receiver;
    auto report = EndConnection(socket, kStatusPeerClosed, kModuleProtocol, receiver);
    if (!report)
        return;
    // The master may have pushed, on the other connection, why it closed this
    // one (an account change): that connection ends soon after, and the loss
    // is reported once what it read is delivered.
    if (receiver)
        receiver->DrainThenReport(std::move(report), kMessageDrainMs);
    else
        report();
}

// ============================================================== CTVKMsgReceiver

CTVKMsgReceiver::CTVKMsgReceiver(Decoder decode, std::function<bool(const TVKMSG &)> isKvm, Merger merge,
                                 bool kvmTiming)
    : kvmTiming_(kvmTiming)
{
    dispatcher_ = std::make_unique<OrderedDispatcher<TVKMSG>>(
        std::move(decode), std::move(isKvm), [merge](TVKMSG &into, TVKMSG &from) { merge(into, from); });
    dispatcher_->SetDeliver([this](std::shared_ptr<TVKMSG> m) {
        MessageHandler fn;
        {
            std::lock_guard<std::mutex> g(receiverLock_);
            fn = receiverFn_;
        }
        if (fn)
            fn(std::move(m));
    });
}

CTVKMsgReceiver::~CTVKMsgReceiver()
{
    // Joined before the pointer goes: a drain alarm running on the worker
    // posts its report through dispatcher_.
    dispatcher_->Stop();
    dispatcher_.reset();
    WipeCredentials();
}

void CTVKMsgReceiver::WipeCredentials()
{
    std::lock_guard<std::mutex> g(connLock_);
    for (auto *s : {&user_, &password_, &agent_}) {
        volatile wchar_t *p = s->data();
        for (std::size_t i = 0; i < s->size(); ++i)
            p[i] = 0;
        s->clear();
    }
}

void CTVKMsgReceiver::SetRequestConnection(std::weak_ptr<CTVKClient> client)
{
    std::lock_guard<std::mutex> g(connLock_);
    client_ = std::move(client);
}

void CTVKMsgReceiver::SetReceiver(MessageReceiverFn fn)
{
    MessageHandler handler;
    if (fn)
        handler = [fn](std::shared_ptr<TVKMSG> m) { fn(std::move(m)); };
    SetReceiver(std::move(handler));
}

void CTVKMsgReceiver::SetReceiver(MessageHandler handler)
{
    std::lock_guard<std::mutex> g(receiverLock_);
    receiverFn_ = std::move(handler);
}

void CTVKMsgReceiver::SetRuntime(CVIoRuntime *runtime)
{
    std::lock_guard<std::mutex> g(connLock_);
    runtime_ = runtime;
}

void CTVKMsgReceiver::SendLoginLocked(CSocketClient<CTVKMsgReceiver> *socket)
{
    // The body carries the password: it is built here and sent, never traced or logged.
    wire::xmlprotocol_node doc;
    doc.create_root(L"request");
    doc.write_string(L"name", user_);
    doc.write_string(L"pwd", password_);
    doc.write_string(L"User-Agent", kvmTiming_ ? agent_ + L",kvm-msg" : agent_);
    auto *buffer = new wire::CTVKStreamBuffer;
    if (buffer->AppendHeader(0, loginIds_.Next(), kCommandUserLogin) && doc.save_to_packet(*buffer) &&
        buffer->FinishPacket())
        socket->Send(buffer);
    buffer->Release();
}

void CTVKMsgReceiver::Connect(const std::string &host, int port, const wchar_t *user, const wchar_t *password,
                              const wchar_t *agent)
{
    if (port < 1)
        return;
    SocketPtr<CTVKMsgReceiver> old;
    {
        std::lock_guard<std::mutex> g(connLock_);
        if (user)
            user_ = user;
        if (password)
            password_ = password;
        if (agent)
            agent_ = agent;
        const bool draining = drainReport_ != nullptr;
        CancelDrainLocked(); // a new connection: the old loss is not reported
        if (connected_ && socket_ && port == port_ && host == host_ && !draining) {
            SendLoginLocked(socket_.get()); // same master: only the credentials move
            return;
        }
        old = std::move(socket_);
        connected_ = false;
        socket_ = MakeSocket(shared_from_this(), runtime_);
        host_ = host;
        port_ = port;
        socket_->Connect(host.c_str(), port); // failures arrive in OnConnectResult
    }
    if (old) {
        old->Detach();
        old->Close();
    }
}

void CTVKMsgReceiver::Disconnect()
{
    dispatcher_->Interrupt(); // a receive waiting for queue room gives up
    SocketPtr<CTVKMsgReceiver> old;
    {
        std::lock_guard<std::mutex> g(connLock_);
        CancelDrainLocked();
        old = std::move(socket_);
        connected_ = false;
        port_ = 0;
        host_.clear();
    }
    if (old) {
        old->Detach();
        old->Close();
    }
}

void CTVKMsgReceiver::AfterDelivered(std::function<void()> task) { dispatcher_->Post(std::move(task)); }

void CTVKMsgReceiver::CancelDrainLocked()
{
    if (!drainReport_)
        return;
    drainReport_ = nullptr;
    dispatcher_->CancelAlarm();
}

void CTVKMsgReceiver::DrainThenReport(std::function<void()> report, int drainMs)
{
    SocketPtr<CTVKMsgReceiver> dropped;
    {
        std::lock_guard<std::mutex> g(connLock_);
        if (socket_ && connected_ && drainMs > 0) {
            drainReport_ = std::move(report);
            const std::uint64_t drain = ++drains_;
            // The worker owns the alarm and this object outlives the worker.
            dispatcher_->SetAlarm(OrderedDispatcher<TVKMSG>::Clock::now() + std::chrono::milliseconds(drainMs),
                                  [this, drain] { DrainTimeUp(drain); });
            return;
        }
        // Not (yet) open: nothing to wait for; the connection goes with the
        // request connection as it always did.
        CancelDrainLocked();
        dropped = std::move(socket_);
        connected_ = false;
    }
    DropThenReport(std::move(dropped), std::move(report));
}

void CTVKMsgReceiver::DropThenReport(SocketPtr<CTVKMsgReceiver> dropped, std::function<void()> report)
{
    if (dropped) {
        dispatcher_->Interrupt();
        dropped->Detach();
        dropped->Close();
    }
    // Packets the network thread queued before the detach come first.
    dispatcher_->Post(std::move(report));
}

void CTVKMsgReceiver::DrainTimeUp(std::uint64_t drain)
{
    SocketPtr<CTVKMsgReceiver> dropped;
    std::function<void()> report;
    {
        std::lock_guard<std::mutex> g(connLock_);
        if (drain != drains_ || !drainReport_)
            return; // ended, replaced or cancelled meanwhile
        report = std::move(drainReport_);
        drainReport_ = nullptr;
        dropped = std::move(socket_);
        connected_ = false;
    }
    DropThenReport(std::move(dropped), std::move(report));
}

void CTVKMsgReceiver::SendKeepAlive(IBuffer *heart)
{
    std::lock_guard<std::mutex> g(connLock_);
    if (socket_)
        socket_->TrySend(heart);
}

bool CTVKMsgReceiver::TestAlive(int periodMs)
{
    std::lock_guard<std::mutex> g(connLock_);
    if (periodMs == 0 || !socket_ || !connected_)
        return true;
    return socket_->TestAlive(periodMs);
}

void CTVKMsgReceiver::OnConnectResult(int error, int detail, CSocketClient<CTVKMsgReceiver> *socket)
{
    if (error == 0) {
        std::lock_guard<std::mutex> g(connLock_);
        if (socket_.get() == socket) {
            connected_ = true;
            SendLoginLocked(socket);
        }
        return;
    }
    DropAndCloseRequests(socket, true, std::uint32_t(error), std::uint32_t(detail));
}

void CTVKMsgReceiver::DropAndCloseRequests(CSocketClient<CTVKMsgReceiver> *socket, bool closeSocket,
                                           std::uint32_t status, std::uint32_t module)
{
    SocketPtr<CTVKMsgReceiver> dropped;
    std::weak_ptr<CTVKClient> client;
    std::function<void()> drained;
    {
        std::lock_guard<std::mutex> g(connLock_);
        if (socket_.get() != socket)
            return; // an old socket: nothing to say
        connected_ = false;
        dropped = std::move(socket_);
        client = client_;
        drained = std::move(drainReport_);
        drainReport_ = nullptr;
        if (drained)
            dispatcher_->CancelAlarm();
    }
    dispatcher_->Interrupt();
    dropped->Detach();
    if (closeSocket)
        dropped->Close();
    if (drained) {
        // The request connection went first and waited for this end: its
        // loss is reported behind everything read here.
        dispatcher_->Post(std::move(drained));
        return;
    }
    // Outside this connection's lock: the request connection takes its own.
    if (auto c = client.lock())
        c->CloseConnection(status, module);
}

int CTVKMsgReceiver::OnReceive(IBuffer *buffer, CSocketClient<CTVKMsgReceiver> *)
{
    const wire::CutResult r =
        wire::CutPackets(buffer->GetBuffer(), buffer->GetBufferSize(), maxBodyBytes_, [&](const wire::PacketView &p) {
            // Keep-alives and answers to the login are not messages.
            if (p.IsKeepAlive() || p.header.requestId != 0)
                return;
            dispatcher_->Push(p.header.code, p.BodyText());
        });
    if (r.status != wire::CutStatus::Ok)
        return -1;
    return int(r.consumed);
}

void CTVKMsgReceiver::OnClose(CSocketClient<CTVKMsgReceiver> *socket)
{
    DropAndCloseRequests(socket, false, kStatusPeerClosed, kModuleProtocol);
}

} // namespace plexa::protocol
