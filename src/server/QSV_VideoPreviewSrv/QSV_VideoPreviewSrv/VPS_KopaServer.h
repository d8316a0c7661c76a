// The window stream server: clients ask on a command port (20-byte command
// messages) for the resolution of a window's stream and for the window's
// data port, connect there, and receive the window's pictures as H.264 cut
// into fixed 8248-byte packets (a 56-byte head, up to 8192 bytes of the
// picture, zero bytes to the full size). JPEG pictures are decoded and
// encoded to H.264 per data connection before they are sent.
//
// The service starts it with its command port from PreviewConfig.xml.
// Windows are opened and stopped (OpenSignal, StopSignal) and handed their
// pictures for the receivers of their data connections (DeliverImage) only
// through those calls, and no part of the service makes them: only the
// tests do. In the running service no window is open, so a request for a
// window's data port answers 0.
//
// Both ports listen on every address and serve only admitted connections:
// the first message of every connection, command or data, is a session
// ticket presentation (code kPresentTicket, the body the command port's
// presentation in UTF-16LE, at most 4 KiB), checked by the presentation
// check the service installs (the command port's own admission). Anything
// else first, or a ticket the master does not know, closes the connection
// unanswered; a command connection's presentation is answered (code + 1,
// result 0), a data connection's is not. A connection that presents nothing
// within the silence limit is closed by the server's sweep. Data
// connections get pictures only once admitted.
//
// Locks: the server lock guards the listeners, the client sets, the window
// receivers, the code sizes, the key-frame send value and the link; only
// Listen of the network calls runs under it. A client's lock serialises its
// decoder and encoder. Commands run on the command pool given to Start;
// pictures are sent on the caller's thread. The re-checks of admitted
// tickets run on a thread of the server's own, so that a master slow to
// answer holds neither a network thread nor the command pool.
//
// Lifetime: listeners, clients and command tasks reach the server only
// through its link (QSV_NetworkHelper/ServerLink.h), since the network layer
// runs their callbacks on its own threads, possibly after a stop. Stop cuts
// the link first, which waits for the callbacks inside it, and then closes
// what the server holds; the next start serves through a fresh link.
#pragma once

#include "VPS_NetServer.h"

#include <QSV_NetworkHelper/VSocketIO.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace vcodec {
class CDecoder;
class CH264Encoder;
} // namespace vcodec

namespace vps {

namespace kopa {
inline constexpr std::size_t kHeadBytes = 20;
inline constexpr std::size_t kVideoHeadBytes = 56;
inline constexpr std::size_t kChunkBytes = 8192;
inline constexpr std::size_t kPacketBytes = kVideoHeadBytes + kChunkBytes; // 8248
inline constexpr std::uint32_t kPacketMarker = 0x12345678;
// A command body above this closes the connection: the length is the peer's.
inline constexpr std::uint32_t kMaxBodyBytes = 64 * 1024;
// What of a message's body is kept (and answered back in its layout): a
// presentation holds at most this, and no command reads beyond its 92nd
// byte. An answer was a copy of its whole request, so a peer that sent 64 KiB
// messages made the service hold 64 KiB for each answer it did not read.
inline constexpr std::uint32_t kMaxKeptBodyBytes = 4096;
// A command connection's answers not yet taken by its peer, at most: one
// that reads nothing is closed once they pass it.
inline constexpr std::size_t kMaxUnsentAnswers = 64;
inline constexpr std::size_t kMaxUnsentAnswerBytes = 64 * 1024;
// One ticket's admitted connections on both ports together (a client opens
// one command connection and a data connection per window it shows).
inline constexpr std::size_t kDefaultConnectionsPerTicket = 128;
// The ticket presentation, the first message of every connection.
inline constexpr std::uint32_t kPresentTicket = CMD_PREVIEW_PRESENT_TICKET;

// The complete command messages at the start of received bytes (each a copy
// of its head and at most kMaxKeptBodyBytes of its body, whose length word
// holds the length kept), the bytes they span, and whether a message
// announced a body over the limit (nothing after it).
struct CutMessages {
    std::vector<std::vector<std::uint8_t>> messages;
    std::size_t consumed = 0;
    bool tooLarge = false;
};
CutMessages Cut(const std::uint8_t *data, std::size_t size);

// The send buffers of one picture, in order (one reference each, the
// caller's); empty for a picture without data or when a buffer cannot be
// made. The data buffers point into the picture and hold a reference on it.
std::vector<IBuffer *> BuildVideoPackets(int windowId, IVideoImage &image);
} // namespace kopa

class CKopaServer;
// What listeners, clients and tasks hold of the server (cut at its stop).
using CKopaLink = CVServerLink<CKopaServer>;

class CKopaClient final : public CVSocketIO {
public:
    // A command connection or a data connection of a window; the pool runs
    // its commands (a data connection's only its presentation).
    // `address`: the peer's, which the server's pending gate counts it under.
    // Made inside the server's link (or outside any callback): it holds the
    // server's link of now.
    CKopaClient(CKopaServer *server, std::shared_ptr<CCmdThreadPool> pool, int windowId, bool data,
                std::string address = {});
    // The same with the link a listener's callback runs in.
    CKopaClient(std::shared_ptr<CKopaLink> link, bool ticketsRequired, std::shared_ptr<CCmdThreadPool> pool,
                int windowId, bool data, std::string address = {});

    int OnReceive(IBuffer *buffer) override;
    void OnClose() override;

    // Sends one picture (flag 0 only) as video packets; a JPEG picture is
    // encoded to H.264 first. The send result, or 0 when nothing was sent.
    std::uint64_t SendImage(int flag, IVideoImage *image);
    bool IsData() const { return m_data; }
    int WindowId() const { return m_windowId; }
    bool Closed() const { return m_closed.load(); }
    // Whether the connection presented a valid ticket (or needs none).
    bool Admitted() const { return m_admitted.load(); }
    // Admitted for the viewer of a ticket: the server's sweep asks about it
    // again and closes the connection once the login behind it ended.
    void Admit(const std::shared_ptr<const ViewerIdentity> &viewer);
    serviceauth::Admission &Admissions() { return m_admission; }
    // Whether the server's pending gate counts the connection; the first
    // call after its admission or close answers true.
    void SetPending(std::uint64_t place) { m_pending = place; }
    std::uint64_t TakePending() { return m_pending.exchange(0); }
    const std::string &PeerAddress() const { return m_address; }
    std::chrono::steady_clock::time_point AcceptedAt() const { return m_acceptedAt; }
    // Sends one answer of a command connection; a connection whose unsent
    // answers are over their bound is closed (false).
    bool SendAnswer(const std::vector<std::uint8_t> &answer);
    // The ticket the server counts the connection under (its lock held).
    std::wstring &CountedTicket() { return m_countedTicket; }

private:
    ~CKopaClient() override;
    // A new H.264 picture of a JPEG one (one reference, the caller's), or null.
    CTVKVideoImage *TranscodeToH264(IVideoImage &image);

    std::shared_ptr<CKopaLink> m_link; // null without a server
    std::shared_ptr<CCmdThreadPool> m_pool;
    int m_windowId = 0;
    bool m_data = false;
    std::atomic<bool> m_admitted{false};
    serviceauth::Admission m_admission;
    std::atomic<std::uint64_t> m_pending{0}; // its place in the gate
    std::string m_address;
    bool m_presented = false; // network thread: a presentation waits for its check
    const std::chrono::steady_clock::time_point m_acceptedAt = std::chrono::steady_clock::now();
    std::unique_ptr<vcodec::CDecoder> m_decoder;
    std::unique_ptr<vcodec::CH264Encoder> m_encoder;
    bool m_forceKey = true;
    std::wstring m_countedTicket; // under the server's lock
    std::atomic<bool> m_closed{false};
    std::shared_mutex m_lock;
};

// The receiver of one data connection: its pictures go to SendImage.
template <> class CVideoReceiver<CKopaClient> final : public IVideoImageReceiver {
public:
    explicit CVideoReceiver(CKopaClient *client) : m_client(client)
    {
        if (m_client)
            m_client->AddRef();
    }
    ~CVideoReceiver() override
    {
        if (m_client)
            m_client->Release();
    }
    int OnVideoImage(int flag, IVideoImage *image) override { return OnImage(flag, image); }
    int OnImage(int flag, IVideoImage *image)
    {
        if (!m_client || flag != 0)
            return 0;
        return (m_client->SendImage(0, image) & 0xFFFFFFFFu) ? -1 : 0;
    }
    bool OnMessage(int, int, int, const void *, int) override { return false; }
    void *GetOwner() override { return m_client; }
    bool IsAlive() const { return m_client && !m_client->Closed() && m_client->Admitted(); }
    CKopaClient *GetClient() const { return m_client; }

private:
    CKopaClient *m_client;
};

class CKopaServerListen final : public CVSocketIO {
public:
    CKopaServerListen(std::shared_ptr<CKopaLink> link, std::shared_ptr<CCmdThreadPool> pool)
        : m_link(std::move(link)), m_pool(std::move(pool))
    {}
    void OnAccept(const char *ip, int port, IAsyncIO **session) override;
    int OnReceive(IBuffer *) override { return 0; }
    void OnClose() override {}

private:
    const std::shared_ptr<CKopaLink> m_link;
    std::shared_ptr<CCmdThreadPool> m_pool;
};

class CKopaDataListen final : public CVSocketIO {
public:
    CKopaDataListen(std::shared_ptr<CKopaLink> link, int windowId) : m_link(std::move(link)), m_windowId(windowId) {}
    void OnAccept(const char *ip, int port, IAsyncIO **session) override;
    int OnReceive(IBuffer *) override { return 0; }
    void OnClose() override {}
    int port = 0;

private:
    const std::shared_ptr<CKopaLink> m_link;
    int m_windowId;
};

class CKopaServer {
public:
    static CKopaServer &GetInstance();
    CKopaServer() = default;
    ~CKopaServer();
    CKopaServer(const CKopaServer &) = delete;
    CKopaServer &operator=(const CKopaServer &) = delete;

    // Listens for commands on the port (every address); nothing for a port
    // of 0 or less or without a pool. The port listened on, 0 when none.
    // A server serving already is stopped first.
    int Start(int port, int keyFrameSendValue, std::shared_ptr<CCmdThreadPool> pool);
    // As Start on a port the system picks (tests).
    int StartOnAnyPort(int keyFrameSendValue, std::shared_ptr<CCmdThreadPool> pool);
    // Cuts the link (waiting for the callbacks inside it), then closes the
    // listeners and every connection and waits for a ticket re-check under
    // way (one question to the master at most). Never from a callback of
    // the server's own sockets or tasks.
    void Stop();
    void OpenSignal(int windowId, bool quiet = false);
    void StopSignal(int windowId, bool quiet = false);
    // The window's data port, opened on first use; 0 when the window is not
    // open or the port cannot be opened.
    std::uint16_t GetPort(int windowId);
    void SetCodeSize(int windowId, int width, int height);
    // Keeps a client (the set's reference); false when a data connection's
    // window is not open (any more), or the client is kept already.
    bool AddClient(CKopaClient *client, bool data);
    void RemoveClient(CKopaClient *client, bool data);
    // One response to one complete command message.
    void HandleCommand(const std::vector<std::uint8_t> &message, std::vector<std::uint8_t> &response);
    // Hands a picture to the receivers of the window's data connections;
    // those of closed connections are dropped. The number of sends queued.
    int DeliverImage(int windowId, IVideoImage *image);

    // The check of a presentation body (the service installs the command
    // port's admission); without one, while tickets are required, nobody
    // is admitted.
    using PresentationCheck = std::function<std::shared_ptr<const ViewerIdentity>(const std::u16string &body)>;
    void SetPresentationCheck(PresentationCheck check);
    // Admits a connection's presentation body: the viewer when the check
    // knows its ticket, else null.
    std::shared_ptr<const ViewerIdentity> CheckPresentation(const std::u16string &body) const;
    // The check installed (to run outside the link: it asks the master).
    PresentationCheck Check() const;
    // The re-check of an admitted connection's ticket (the service installs
    // the command port's): the master's whole answer, so that a question it
    // did not answer ends no admission. Without one the presentation check
    // answers for the ticket again.
    using TicketRecheck = std::function<serviceauth::TicketAnswer(const std::string &ticket)>;
    void SetTicketRecheck(TicketRecheck recheck);
    TicketRecheck Recheck() const;
    // Whether connections must present a ticket first (always in the
    // service; the tests of the bare protocol turn it off).
    bool TicketsRequired() const { return m_ticketsRequired.load(); }
    void SetTicketsRequired(bool required) { m_ticketsRequired = required; }
    // The silence limit (ms) and the sweep's body: closes every connection
    // not admitted and accepted longer ago than the limit; the number closed.
    void SetSilenceLimitMs(int ms) { m_silenceLimitMs = ms > 0 ? ms : kDefaultSilenceLimitMs; }
    int SilenceLimitMs() const { return m_silenceLimitMs.load(); }
    std::size_t CloseSilentClients(std::chrono::steady_clock::time_point now);
    // The sweep's re-check: gathers the admitted connections due for a
    // re-check at `now` and hands them to the re-check thread, which asks
    // again about each ticket and closes those whose login ended (none
    // while an earlier batch is still being asked about). The number handed.
    std::size_t ScheduleTicketRechecks(std::chrono::steady_clock::time_point now);
    void SetTicketRecheckAge(std::chrono::milliseconds age) { m_recheckAgeMs = age.count(); }
    // The limits of connections not admitted yet on both ports, per peer
    // address and in total: past one, the oldest waiting connection is closed.
    void SetPendingLimits(std::size_t perAddress, std::size_t total) { m_pendingGate.SetLimits(perAddress, total); }
    serviceauth::PendingGate &Pending() { return m_pendingGate; }
    // A connection was admitted or closed: it no longer counts as waiting.
    void LeavePending(CKopaClient &client);
    // Counts an admitted connection under its viewer's ticket; false (not
    // counted) when the ticket holds the limit of connections already or the
    // connection is closed. A connection counted is no longer once closed.
    bool CountUnderTicket(CKopaClient &client, const ViewerIdentity &viewer);
    void SetConnectionsPerTicket(std::size_t limit)
    {
        m_connectionsPerTicket = limit ? limit : kopa::kDefaultConnectionsPerTicket;
    }
    std::size_t ConnectionsOfTicket(const std::wstring &ticket) const;
    // Counts a connection just accepted as waiting (when tickets are
    // required); past a limit the oldest waiting connection is closed.
    void EnterPending(CKopaClient &client);
    // The pool of the command port (null when not started).
    std::shared_ptr<CCmdThreadPool> Pool() const;
    // The link of now (listeners and clients made outside a callback).
    std::shared_ptr<CKopaLink> Link() const;

    std::size_t CommandClientCount() const;
    std::size_t DataClientCount() const;
    std::size_t OpenDataClientCount() const;
    int KeyFrameSendValue() const;

private:
    int StartListening(int port, int keyFrameSendValue, std::shared_ptr<CCmdThreadPool> pool);
    // Stop's body; `again`: a fresh link for the next start (not at the end).
    void Halt(bool again);
    void ForgetWindow(int windowId, std::vector<CVSocketIO *> &toClose,
                      std::vector<std::shared_ptr<IVideoImageReceiver>> &toDrop);
    // The admitted connections (one reference each) whose ticket is due for
    // a re-check at `now`; all admitted ones when `dueOnly` is false.
    std::vector<CKopaClient *> AdmittedClients(std::chrono::steady_clock::time_point now, bool dueOnly) const;

    mutable std::mutex m_checkLock;
    PresentationCheck m_check;
    TicketRecheck m_recheck;
    std::atomic<bool> m_ticketsRequired{true};
    std::atomic<int> m_silenceLimitMs{kDefaultSilenceLimitMs};
    std::atomic<long long> m_recheckAgeMs{serviceauth::Admission::kDefaultRecheckAge.count()};
    serviceauth::PendingGate m_pendingGate;
    std::unique_ptr<CSilenceSweeper> m_sweeper; // runs while the command port is open
    // The re-checks' thread (while the command port is open) and whether a
    // batch of them is under way.
    std::shared_ptr<CCmdThreadPool> m_recheckPool;
    std::shared_ptr<std::atomic<bool>> m_recheckBusy = std::make_shared<std::atomic<bool>>(false);

    mutable std::mutex m_lock;
    std::shared_ptr<CKopaLink> m_link = std::make_shared<CKopaLink>(this);
    std::shared_ptr<CCmdThreadPool> m_pool;
    CKopaServerListen *m_listener = nullptr;
    std::set<CKopaClient *> m_commandClients;
    std::set<CKopaClient *> m_dataClients;
    std::map<int, CKopaDataListen *> m_dataListeners;
    int m_keyFrameSendValue = 200;
    std::map<int, std::pair<int, int>> m_codeSizes;
    std::map<int, std::vector<std::shared_ptr<CVideoReceiver<CKopaClient>>>> m_receivers;
    std::atomic<std::size_t> m_connectionsPerTicket{kopa::kDefaultConnectionsPerTicket};
    std::map<std::wstring, std::size_t> m_ticketConnections; // under m_lock
};

} // namespace vps
