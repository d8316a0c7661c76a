// The preview command port: the listener, one CRemoteClient per accepted
// connection, the framing of received bytes into command tasks, the frames
// the service writes on a connection (command replies, asynchronous result
// frames, data messages, live image frames, keep-alive answers) and the
// receiver through which plug-in agents hand images to one viewer.
//
// Viewers are admitted by session ticket: a client logs in to the master,
// and presents the ticket of that login as the first request of a
// connection (CMD_PREVIEW_PRESENT_TICKET, body "<request version="1">
// <ticket>hex</ticket></request>"); the server checks it with the master
// and remembers who the viewer is. Until then every request (keep-alives
// too) is refused by closing the connection, with no answer; a wrong ticket
// closes it the same way. A header announcing
// a body over the packet-body limit closes that connection before anything
// is buffered for it. Commands and result frames of all connections run on
// the command pool's one thread, in posting order.
//
// A connection that presents no ticket within the silence limit (a setting,
// tens of seconds) is closed by the server's sweep, so silent connections
// hold no slot. The window stream server admits its connections the same
// way, through AdmitPresentation.
#pragma once

#include <QSV_CommonHelper/ServiceAuth.h>
#include <QSV_NetworkHelper/ServerLink.h>
#include <QSV_NetworkHelper/SilenceSweeper.h>
#include <QSV_NetworkHelper/VSocketIO.h>
#include <QSV_NetworkHelper/VThreadPool.h>
#include <QSV_NetworkHelper/VTimer.h>
#include <QSV_VideoImage/VideoImage.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

namespace wire {
class CTVKStreamBuffer;
}

namespace vps {

inline constexpr std::uint32_t kModulePreview = 0x10001;
inline constexpr std::uint32_t kStatusClosed = 0x1010;
inline constexpr std::uint32_t kResultFrameCode = 0x90001;
inline constexpr std::uint32_t CMD_PREVIEW_PRESENT_TICKET = serviceauth::kPresentCredentialCode;
// The largest presentation a connection not yet admitted may announce.
inline constexpr std::uint64_t kMaxTicketBodyBytes = serviceauth::kMaxCredentialBodyBytes;

// The viewer a connection was admitted for: the ticket it presented and the
// master's user holding it.
struct ViewerIdentity {
    std::wstring ticket;
    std::wstring name;
    std::wstring oid;
};

// Admits `viewer`'s ticket on a connection's admission (now): the
// connection is refused once that ticket has ended.
void AdmitViewerTicket(serviceauth::Admission &admission, const ViewerIdentity &viewer);

constexpr std::uint64_t MakeResult(std::uint32_t module, std::uint32_t status)
{
    return (std::uint64_t(module) << 32) | status;
}

class CNetServer;

// The one admission of the service's ports: the ticket of a presentation body
// ("<request version="1"><ticket>32 hex digits</ticket></request>") checked
// with the master through the server's CheckTicket. Null when the body holds
// no ticket of that form or the master knows none. Runs on a command pool.
std::shared_ptr<const ViewerIdentity> AdmitPresentation(CNetServer &server, const std::u16string &body);

// The default time a connection may stay without presenting its ticket.
inline constexpr int kDefaultSilenceLimitMs = 30000;

// The sweep closing silent connections (QSV_NetworkHelper/SilenceSweeper.h).
using ::CSilenceSweeper;
inline unsigned SweepPeriodMs(int silenceLimitMs) { return CSilenceSweeper::PeriodFor(silenceLimitMs); }

// What the command task hands each command frame to.
class ICommandDispatcher {
public:
    virtual ~ICommandDispatcher() = default;
    virtual void Dispatch(class CRemoteClient *connection, std::uint32_t code, const char16_t *text,
                          std::uint32_t chars, wire::CTVKStreamBuffer &reply) = 0;
};

// What connections and listeners hold of their server (cut as it ends).
using CServerLink = CVServerLink<CNetServer>;

class CCmdThreadPool : public CVThreadPool {
public:
    void OnThreadStart() override {}
    void OnThreadStop() override {}
};

class CRemoteClient : public CVSocketIO {
public:
    CRemoteClient(CNetServer *server, const char *ip, int port, std::shared_ptr<CCmdThreadPool> pool);

    int OnReceive(IBuffer *buffer) override;
    void OnClose() override;

    // Sends a frame-backed image (flag 0 only): 64-bit result.
    std::uint64_t SendVideoImage(int flag, IVideoImage *image);
    // 0: a success result frame; 1: a result frame (status a, module b);
    // 2: a data message (code a, b bytes of data); false after the close.
    bool Notify(int kind, int a, int b, const void *data, int extra);

    bool Closed() const { return m_closed.load(); }
    const std::wstring &PeerText() const { return m_peer; }
    std::wstring PulledSignal() const;
    void SetPulledSignal(const std::wstring &id);
    // Who presented a valid ticket on this connection; null before.
    std::shared_ptr<const ViewerIdentity> Viewer() const;
    void Admit(std::shared_ptr<const ViewerIdentity> viewer);
    // The admission behind the viewer: asked about again by the sweep, it
    // ends with the viewer's login.
    serviceauth::Admission &Admissions() { return m_admission; }
    // Whether the connection is counted by the server's pending gate; the
    // first call after its admission or close answers true.
    void SetPending(std::uint64_t place) { m_pending = place; }
    std::uint64_t TakePending() { return m_pending.exchange(0); }
    const std::string &PeerAddress() const { return m_address; }
    // When the connection was accepted (the silence limit counts from it).
    std::chrono::steady_clock::time_point AcceptedAt() const { return m_acceptedAt; }

protected:
    ~CRemoteClient() override = default;

private:
    std::shared_ptr<CServerLink> m_link; // null without a server
    std::wstring m_peer;
    std::shared_ptr<CCmdThreadPool> m_pool;
    const std::chrono::steady_clock::time_point m_acceptedAt = std::chrono::steady_clock::now();
    std::atomic<bool> m_closed{false};
    mutable std::mutex m_pulledLock;
    std::wstring m_pulled;
    std::shared_ptr<const ViewerIdentity> m_viewer; // under m_pulledLock
    serviceauth::Admission m_admission;
    std::atomic<std::uint64_t> m_pending{0}; // its place in the gate
    std::string m_address; // the peer's address without its port
    // Body bytes of a refused request still to be read past (network thread).
    std::uint64_t m_discard = 0;
    // A presentation was received and waits for its check (network thread).
    bool m_presented = false;
};

class CServerListen : public CVSocketIO {
public:
    CServerListen(CNetServer *server, std::shared_ptr<CCmdThreadPool> pool);
    void OnAccept(const char *ip, int port, IAsyncIO **session) override;

private:
    std::shared_ptr<CServerLink> m_link;
    std::shared_ptr<CCmdThreadPool> m_pool;
};

// The listening part of the command server: connections, pool, listeners.
class CNetServer : public ICommandDispatcher {
public:
    CNetServer();
    ~CNetServer() override;

    void AddConnection(CRemoteClient *connection);    // takes a reference
    void RemoveConnection(CRemoteClient *connection); // gives it back
    std::size_t ConnectionCount() const;
    // Called by a connection's close before it leaves the set.
    virtual void OnConnectionClosed(CRemoteClient *connection) { (void)connection; }

    // Whether a request of this code announcing `bytes` of body is refused
    // at its header, with `status`: its body is then read past, never
    // buffered, and the request answered with the status.
    virtual bool RefusesBody(std::uint32_t code, std::uint64_t bytes, std::uint32_t &status) const
    {
        (void)code, (void)bytes, (void)status;
        return false;
    }
    // The largest command body accepted (bytes).
    std::uint64_t MaxBodyBytes() const { return m_maxBody.load(); }
    void SetMaxBodyBytes(std::uint64_t bytes) { m_maxBody = bytes; }
    // Whether connections must present a ticket first (always in the
    // service; the tests of the bare port turn it off).
    bool TicketsRequired() const { return m_ticketsRequired.load(); }
    void SetTicketsRequired(bool required) { m_ticketsRequired = required; }
    // Checks a presented ticket with the master: who holds it, or null.
    // Runs on the command pool.
    virtual std::shared_ptr<const ViewerIdentity> CheckTicket(const std::wstring &ticket)
    {
        (void)ticket;
        return nullptr;
    }
    // The sweep's re-check of an admitted viewer's ticket: the master's
    // whole answer, which tells a question the master did not answer from
    // a ticket it no longer knows. By default what CheckTicket finds, an
    // answer either way. Runs on the re-check thread.
    virtual serviceauth::TicketAnswer RecheckTicket(const std::wstring &ticket)
    {
        return serviceauth::ViewerTicketAnswer(CheckTicket(ticket));
    }
    // The send bound of key-frame images.
    std::uint32_t FrameCount() const { return m_frameCount.load(); }
    // How long a connection may stay without a valid ticket before the
    // sweep closes it (ms); takes effect at the next sweep.
    void SetSilenceLimitMs(int ms) { m_silenceLimitMs = ms > 0 ? ms : kDefaultSilenceLimitMs; }
    int SilenceLimitMs() const { return m_silenceLimitMs.load(); }
    // Closes every connection without a viewer accepted longer ago than the
    // silence limit (the sweep's body; tests call it with times of their
    // own). The number closed.
    std::size_t CloseSilentConnections(std::chrono::steady_clock::time_point now);
    // The sweep's re-check (run after the silent ones; an echo stream would
    // otherwise outlive the login): gathers the viewers due for a re-check
    // at `now` and hands them to the sweep's re-check thread, which asks the
    // master again about each ticket and closes the connections whose login
    // ended, so that a master slow to answer holds neither a network thread
    // nor the sweep (none while an earlier batch is still being asked
    // about). The number handed.
    std::size_t ScheduleTicketRechecks(std::chrono::steady_clock::time_point now);
    void SetTicketRecheckAge(std::chrono::milliseconds age) { m_recheckAgeMs = age.count(); }
    // The limits of connections not admitted yet, per peer address and in
    // total (serviceauth::PendingGate's defaults until set): past one, the
    // oldest waiting connection is closed.
    void SetPendingLimits(std::size_t perAddress, std::size_t total) { m_pendingGate.SetLimits(perAddress, total); }
    serviceauth::PendingGate &Pending() { return m_pendingGate; }
    // A connection was admitted or closed: it no longer counts as waiting.
    void LeavePending(CRemoteClient &connection);
    // The command pool (null before the server's start and after its end).
    std::shared_ptr<CCmdThreadPool> Pool() const { return m_pool; }
    // What connections and listeners of this server hold of it.
    const std::shared_ptr<CServerLink> &Link() const { return m_link; }

protected:
    void CloseAll();
    // Starts the periodic silence sweep (the network library must be up).
    void StartSilenceSweep();
    void StopSilenceSweep();
    // The end of the server: no callback of a connection or listener reaches
    // it from now on. The most derived destructor calls it first, before the
    // parts a callback uses are gone (more calls do nothing).
    void CutLinks() { m_link->Cut(); }

    const std::shared_ptr<CServerLink> m_link = std::make_shared<CServerLink>(this);
    mutable std::shared_mutex m_connLock;
    std::set<CRemoteClient *> m_connections;
    bool m_usePool = true;
    std::shared_ptr<CCmdThreadPool> m_pool;
    std::vector<CServerListen *> m_listeners;
    std::atomic<std::uint64_t> m_maxBody{64ull * 1024 * 1024};
    std::atomic<std::uint32_t> m_frameCount{20};
    std::atomic<bool> m_ticketsRequired{true};
    std::atomic<int> m_silenceLimitMs{kDefaultSilenceLimitMs};
    std::atomic<long long> m_recheckAgeMs{serviceauth::Admission::kDefaultRecheckAge.count()};
    serviceauth::PendingGate m_pendingGate;
    std::unique_ptr<CSilenceSweeper> m_sweeper;
    // The re-checks' thread (while the sweep runs) and whether a batch of
    // them is under way.
    std::shared_ptr<CCmdThreadPool> m_recheckPool;
    std::shared_ptr<std::atomic<bool>> m_recheckBusy = std::make_shared<std::atomic<bool>>(false);
};

// The receiver of one viewer connection for the plug-in agents.
class IVideoImageReceiver {
public:
    virtual ~IVideoImageReceiver() = default;
    virtual int OnVideoImage(int flag, IVideoImage *image) = 0;
    virtual bool OnMessage(int kind, int a, int b, const void *data, int extra) = 0;
    virtual void *GetOwner() = 0;
};

template <class T> class CVideoReceiver final : public IVideoImageReceiver {
public:
    explicit CVideoReceiver(T *connection) : m_connection(connection)
    {
        if (m_connection)
            m_connection->AddRef();
    }
    ~CVideoReceiver() override
    {
        if (m_connection)
            m_connection->Release();
    }
    int OnVideoImage(int flag, IVideoImage *image) override
    {
        if (!m_connection || flag != 0)
            return 0;
        return (m_connection->SendVideoImage(0, image) & 0xFFFFFFFFu) ? -1 : 0;
    }
    bool OnMessage(int kind, int a, int b, const void *data, int extra) override
    {
        return m_connection ? m_connection->Notify(kind, a, b, data, extra) : false;
    }
    void *GetOwner() override { return m_connection; }

private:
    T *m_connection;
};

// The reference count of the service's send buffers: one reference at
// creation, deleted at 0.
class CRefCountedBuffer : public IBuffer {
public:
    long AddRef() override { return ++m_refs; }
    long Release() override
    {
        const long left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    ~CRefCountedBuffer() override = default;

private:
    std::atomic<long> m_refs{1};
};

// An image frame as a send buffer (holds one reference on the image).
class CVPTBuffer final : public CRefCountedBuffer {
public:
    explicit CVPTBuffer(CTVKVideoImage *image) : m_image(image) { m_image->AddRef(); }
    std::size_t GetBufferSize() override { return m_image->GetFrameSize(); }
    std::uint8_t *GetBuffer() override { return m_image->Frame(); }

private:
    ~CVPTBuffer() override { m_image->Release(); }
    CTVKVideoImage *m_image;
};

// Whether an image's data length (from its descriptor's frame, or the
// plug-in's word) is at least 1 and lies within the image's memory: a frame
// copy's length word is checked against the frame it sits in.
inline bool DataLengthFits(IVideoImage &image)
{
    const std::int32_t length = image.GetDataLength();
    if (length < 1 || !image.GetData())
        return false;
    auto *framed = dynamic_cast<CTVKVideoImage *>(&image);
    return !framed || std::uint64_t(length) + vimage::kDataOffset <= framed->Capacity();
}

// The data message frame of Notify kind 2 (header + data).
std::vector<std::uint8_t> BuildDataMessage(std::uint32_t code, const void *data, std::uint32_t length);

} // namespace vps
