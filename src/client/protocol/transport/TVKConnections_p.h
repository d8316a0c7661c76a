// The two connections of the client protocol library to the master:
//
// CTVKClient, the request connection: framed requests answered by request id
// (SendAndWait), time-outs, cancellation, and local answers to every waiting
// call when the connection goes.
//
// CTVKMsgReceiver, the pushed-message connection: logs in, cuts received bytes
// into packets, and hands each pushed packet (request id 0, code not 1) to one
// ordered worker thread that decodes and delivers it to the application's
// receiver, merging KVM bursts. The network thread never decodes or delivers.
//
// Losing either connection closes the request connection, so waiting calls end
// with (0x50001, 0x1008) and the connect-event callback hears why. The loss of
// an open connection is reported on the ordered worker, after every pushed
// message read before it has been delivered: a master that pushes a reason and
// then ends the sessions (a log-out of the account) has its reason heard
// first. When the request connection ends first, the message connection is
// given kMessageDrainMs to end as well, so what the master pushed before it
// closed is read and delivered before the report. Lock order:
// the request connection's lock, then the message connection's lock; callbacks
// to the application run without any lock held.
#pragma once

#include "OrderedDispatcher_p.h"
#include "PendingRequests_p.h"

#include <QSV_NetworkHelper/VIoRuntime.h>
#include <QSV_NetworkHelper/SocketClient.h>
#include <QSV_NetworkHelper/VSocketIO.h>
#include <QSV_Wire/Packet.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class TVKMSG;

namespace plexa::protocol {

using ConnectEventFn = void (*)(unsigned status, unsigned module, const char *host, int port);
using MessageReceiverFn = int (*)(std::shared_ptr<TVKMSG> message);
// A receiver that carries what it serves (one of several connections of a
// process): called on the ordered worker, never on the network thread.
using MessageHandler = std::function<void(std::shared_ptr<TVKMSG> message)>;

// The socket of both connections: the network layer's owner-forwarding
// socket (QSV_NetworkHelper/SocketClient.h).
using ::CSocketClient;
template <class Owner> using SocketPtr = SocketClientPtr<Owner>;

template <class Owner> SocketPtr<Owner> MakeSocket(std::shared_ptr<Owner> owner, CVIoRuntime *runtime = nullptr)
{
    return MakeSocketClient(std::move(owner), runtime);
}

class CTVKMsgReceiver;

// How long the message connection may stay after the request connection was
// closed by the master before it is dropped and the loss reported.
inline constexpr int kMessageDrainMs = 1000;

class CTVKClient : public std::enable_shared_from_this<CTVKClient> {
public:
    CTVKClient();
    ~CTVKClient();

    std::uint64_t Connect(const std::string &host, int port, int timeoutMs);
    void Disconnect();
    std::uint64_t SendAndWait(std::uint32_t id, IBuffer *buffer, int timeoutMs, std::wstring *reply);
    // The same, the answer kept in UTF-16 as it came.
    std::uint64_t SendAndWait(std::uint32_t id, IBuffer *buffer, int timeoutMs, std::u16string *reply);
    // The same, the answer ready for the XML parser.
    std::uint64_t SendAndWait(std::uint32_t id, IBuffer *buffer, int timeoutMs, wire::Utf8Text *reply);
    // SendAndWait in pieces, for a caller that keeps several requests of its
    // own waiting from one thread and sends several packets in one buffer:
    // Expect registers an entry before its packet goes out, Send sends,
    // Await waits for the answer (or the time-out) and forgets the entry,
    // Forget forgets an entry that is no longer awaited.
    void Expect(std::uint32_t id, PendingRequests::Entry &entry) { pending_.Register(id, entry); }
    std::uint64_t Send(IBuffer *buffer);
    std::uint64_t Await(std::uint32_t id, PendingRequests::Entry &entry, std::chrono::milliseconds timeout);
    void Forget(std::uint32_t id, PendingRequests::Entry &entry) { pending_.Erase(id, entry); }
    bool Answered(const PendingRequests::Entry &entry) const { return pending_.Answered(entry); }
    void CancelRequest(std::uint32_t id);
    std::string GetHost();
    int GetPort();
    // Closes `socket` when it is still the current one, fails every waiting
    // request, and reports (status, module) when either is non-zero.
    void CloseOnError(std::uint32_t status, std::uint32_t module, CSocketClient<CTVKClient> *socket);
    void CloseConnection(std::uint32_t status, std::uint32_t module);
    bool IsConnected(int waitMs);
    void SendKeepAlive(IBuffer *heart);
    void SetConnectEventReceiver(ConnectEventFn fn);
    void SetMessageConnection(std::weak_ptr<CTVKMsgReceiver> receiver);
    std::uint32_t NextRequestId() { return ids_.Next(); }
    void SetMaxBodyBytes(std::uint64_t bytes) { maxBodyBytes_ = bytes; }
    // The session ticket of the login on the current connection; a new
    // connection, a disconnect and a lost connection end it (the master ends
    // it with the session).
    void SetSessionTicket(const std::wstring &ticket);
    std::wstring SessionTicket();
    // The runtime of the sockets made from now on (null: the process-wide
    // one); a library that owns its runtime sets it before connecting.
    void SetRuntime(CVIoRuntime *runtime);

    // Socket callbacks (network library threads).
    void OnConnectResult(int error, int detail, CSocketClient<CTVKClient> *socket);
    int OnReceive(IBuffer *buffer, CSocketClient<CTVKClient> *socket);
    void OnClose(CSocketClient<CTVKClient> *socket);

private:
    std::uint64_t SendAndWait(std::uint32_t id, IBuffer *buffer, int timeoutMs, PendingRequests::Entry &entry);
    void Report(std::uint32_t status, std::uint32_t module, const std::string &host, int port);
    // The report of a loss of connection `generation`: it says nothing once
    // the application has connected or disconnected since.
    std::function<void()> LossReport(std::uint32_t status, std::uint32_t module, std::string host, int port,
                                     std::uint64_t generation);
    void DisconnectMessageConnection();
    // Drops the current socket (only when it is `socket`, unless null), fails
    // the waiting requests and answers the report of its loss (empty when
    // there was nothing to drop or nothing to report); `receiver` is the
    // message connection then bound.
    std::function<void()> EndConnection(CSocketClient<CTVKClient> *socket, std::uint32_t status, std::uint32_t module,
                                        std::shared_ptr<CTVKMsgReceiver> &receiver);

    PendingRequests pending_;
    RequestIdCounter ids_;
    std::mutex connLock_;
    SocketPtr<CTVKClient> socket_;
    std::condition_variable connectedCv_;
    bool connected_ = false;
    int port_ = 0;
    std::string host_;
    std::uint64_t generation_ = 0; // counts Connect and Disconnect calls
    std::mutex callbackLock_;
    ConnectEventFn connectEvent_ = nullptr;
    std::weak_ptr<CTVKMsgReceiver> receiver_;
    std::uint64_t maxBodyBytes_ = wire::kDefaultMaxBodyBytes;
    std::mutex ticketLock_;
    std::wstring ticket_;
    CVIoRuntime *runtime_ = nullptr;
};

class CTVKMsgReceiver : public std::enable_shared_from_this<CTVKMsgReceiver> {
public:
    using Decoder = std::function<std::shared_ptr<TVKMSG>(std::uint32_t code, const std::u16string &body)>;
    using Merger = std::function<bool(TVKMSG &into, TVKMSG &from)>; // false: not mergeable

    // kvmTiming: [KVM] "PrintKvmTime" was 1 (adds ",kvm-msg" to the login).
    CTVKMsgReceiver(Decoder decode, std::function<bool(const TVKMSG &)> isKvm, Merger merge, bool kvmTiming);
    ~CTVKMsgReceiver();

    void Connect(const std::string &host, int port, const wchar_t *user, const wchar_t *password, const wchar_t *agent);
    void Disconnect();
    void SetRequestConnection(std::weak_ptr<CTVKClient> client);
    void SetReceiver(MessageReceiverFn fn);
    void SetReceiver(MessageHandler handler);
    void SetRuntime(CVIoRuntime *runtime);
    void SendKeepAlive(IBuffer *heart);
    // False when the connection is up and no byte arrived for periodMs; true
    // otherwise (also when not connected: nothing to test).
    bool TestAlive(int periodMs);
    void WipeCredentials();
    void SetMaxBodyBytes(std::uint64_t bytes) { maxBodyBytes_ = bytes; }
    // Runs `task` on the ordered worker behind every message read so far.
    void AfterDelivered(std::function<void()> task);
    // The request connection is gone: while this connection is open it stays
    // up to drainMs for what the master pushed before its close; then (or
    // when it ends sooner) it is dropped and `report` runs after the messages
    // read on it. Disconnect and Connect drop a report still waiting.
    void DrainThenReport(std::function<void()> report, int drainMs);

    void OnConnectResult(int error, int detail, CSocketClient<CTVKMsgReceiver> *socket);
    int OnReceive(IBuffer *buffer, CSocketClient<CTVKMsgReceiver> *socket);
    void OnClose(CSocketClient<CTVKMsgReceiver> *socket);

private:
    void SendLoginLocked(CSocketClient<CTVKMsgReceiver> *socket);
    // When `socket` is still the current one: forget it (closing it when asked)
    // and close the request connection with (status, module).
    void DropAndCloseRequests(CSocketClient<CTVKMsgReceiver> *socket, bool closeSocket, std::uint32_t status,
                              std::uint32_t module);
    // The drain's time is up (on the worker): drop the socket, then report.
    void DrainTimeUp(std::uint64_t drain);
    // Forgets a waiting report (connLock_ held).
    void CancelDrainLocked();
    // Closes a socket taken off this connection (none: nothing), then queues
    // `report` behind what was read on it.
    void DropThenReport(SocketPtr<CTVKMsgReceiver> dropped, std::function<void()> report);

    std::mutex connLock_;
    SocketPtr<CTVKMsgReceiver> socket_;
    bool connected_ = false;
    int port_ = -1;
    std::string host_;
    std::wstring user_, password_, agent_;
    bool kvmTiming_ = false;
    RequestIdCounter loginIds_;
    std::weak_ptr<CTVKClient> client_;
    std::uint64_t maxBodyBytes_ = wire::kDefaultMaxBodyBytes;
    CVIoRuntime *runtime_ = nullptr;
    std::function<void()> drainReport_; // under connLock_: a loss waiting for this connection's end
    std::uint64_t drains_ = 0;          // under connLock_
    std::mutex receiverLock_;
    MessageHandler receiverFn_;
    std::unique_ptr<OrderedDispatcher<TVKMSG>> dispatcher_;
};

} // namespace plexa::protocol
