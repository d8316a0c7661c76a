// The command port of the GB28181 platform service: the listener, one
// CRemoteClient per accepted connection, and the command task that cuts a
// received block into packets and hands each command to the dispatcher.
//
// Its commands add platforms and make cameras stream: a connection is
// accepted only from an allowed peer (CNetServer::PeerAllowed), others are
// closed at accept with a log line, and an accepted one is served only once
// its first request (serviceauth::kPresentCredentialCode) presented a
// credential that CheckCredential accepts (a master session ticket, or the
// proof of the services' secret, QSV_CommonHelper/ServiceAuth.h: a
// challenge presented first is answered with the service's challenge and
// proof, and the connection's proof, its next request, admits it; a plain
// secret is refused). A connection admitted by a
// ticket serves its holder: before each request the connection's admission
// decides (RightFor names the right a code needs, AskAboutTicket asks the
// master again), a request whose right the holder lacks is answered by
// AnswerNotAllowed, and once the master no longer knows the ticket (its
// session logged out) the connection is closed unanswered. Any other first request, a
// presentation over kMaxCredentialBodyBytes or a refused credential closes
// the connection unanswered; requests sent behind a presentation wait for its
// check. Each connection presents its own. A header announcing a body over
// the packet-body limit closes its connection. Keep-life packets (code 1) get
// one heartbeat frame per receive (once a credential was sent) and are never
// dispatched; 0xB000 packets are dropped by the task. Commands of all
// connections run on the command pool's one thread, in arrival order; a
// command answered later (Dispatch) leaves the thread to the ones behind it.
// A question to the master about a connection's ticket (its presentation,
// and the re-check before a request that needs a right or once the last
// answer is older than the re-check age) is asked on the ticket pool's
// threads (kTicketAskThreads), which may wait up to the question's bound (5
// s) for a slow master: that connection's requests wait behind its question,
// in order, and go on on the command thread once it is answered; every other
// connection's commands are served meanwhile. The answer decides as it would
// have on the command thread (Admission::Authorise).
//
// Connections not admitted yet are few and cheap: the server's pending gate
// counts them by peer address, and one beyond its limits (per address, in
// total) is closed at accept.
//
// Connections and listeners reach their server through a shared link that
// the server cuts first when it stops listening (and again as it ends): an
// accept or close the network layer runs after that reaches nothing.
//
// Each connection has a serial number, never reused, that the plays it asks
// for are filed under; its close is marked under the server's play lock, so
// a play task of a closed connection starts nothing.
#pragma once

#include <QSV_CommonHelper/ServiceAuth.h>
#include <QSV_NetworkHelper/SilenceSweeper.h>
#include <QSV_NetworkHelper/ServerLink.h>
#include <QSV_NetworkHelper/VSocketIO.h>
#include <QSV_NetworkHelper/VThreadPool.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace wire {
class CTVKStreamBuffer;
}

namespace gbsrv {

class CNetServer;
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

    std::uint64_t Serial() const { return m_serial; }
    // Set under the server's play lock when the connection is gone.
    bool Closed() const { return m_closed.load(); }
    const std::string &PeerText() const { return m_peer; }
    // Whether the connection presented a credential the server accepted
    // (set on the command pool's thread) and its admission has not ended.
    bool Admitted() const { return m_admission.Admitted(); }
    serviceauth::Admission &Admissions() { return m_admission; }
    // The proof of the services' secret on this connection (command pool's
    // thread only).
    serviceauth::SecretHandshakeService &Handshake() { return m_handshake; }
    // Whether the connection is counted by the server's pending gate; the
    // first call after its admission or close answers true.
    void SetPending(std::uint64_t place) { m_pending = place; }
    std::uint64_t TakePending() { return m_pending.exchange(0); }
    const std::string &PeerAddress() const { return m_address; }
    std::chrono::steady_clock::time_point AcceptedAt() const { return m_acceptedAt; }
    const std::shared_ptr<CCmdThreadPool> &Pool() const { return m_pool; }

    // The connection's commands between the command thread and the ticket
    // pool (command pool's thread only): whether a question about its ticket
    // is out, the received blocks that wait behind it (each from the byte
    // its packets start at), whether the connection was closed by its
    // commands (what it sent later is not run), and the ticket it was
    // admitted with.
    struct CommandState {
        struct Held {
            IBuffer *block = nullptr; // a reference of its own
            std::size_t from = 0;
        };
        bool asking = false;
        bool ended = false;
        std::deque<Held> held;
        std::string ticket;
    };
    CommandState &Commands() { return m_commands; }

protected:
    ~CRemoteClient() override;

private:
    CommandState m_commands;
    serviceauth::Admission m_admission;
    serviceauth::SecretHandshakeService m_handshake;
    std::atomic<std::uint64_t> m_pending{0}; // its place in the gate
    const std::chrono::steady_clock::time_point m_acceptedAt = std::chrono::steady_clock::now();
    bool m_presented = false; // a first request was read (network thread only)
    std::shared_ptr<CServerLink> m_link; // null without a server
    std::string m_address; // the peer's address without its port
    std::string m_peer;
    std::shared_ptr<CCmdThreadPool> m_pool;
    std::uint64_t m_serial;
    std::atomic<bool> m_closed{false};
};

class CServerListen : public CVSocketIO {
public:
    CServerListen(CNetServer *server, std::shared_ptr<CCmdThreadPool> pool);
    void OnAccept(const char *ip, int port, IAsyncIO **session) override;

private:
    std::shared_ptr<CServerLink> m_link;
    std::shared_ptr<CCmdThreadPool> m_pool;
};

class CNetServer {
public:
    CNetServer();
    virtual ~CNetServer();
    CNetServer(const CNetServer &) = delete;
    CNetServer &operator=(const CNetServer &) = delete;

    // Fills `reply` (which holds the request header) with the reply body:
    // true. False when the answer comes later: the server took its own
    // reference to `reply` and the connection, and sends it with SendReply
    // from another thread (a command that waits on devices must not hold
    // the commands behind it). Runs on the command pool's thread.
    virtual bool Dispatch(CRemoteClient *connection, std::uint32_t code, const char16_t *text, std::uint32_t chars,
                          wire::CTVKStreamBuffer &reply) = 0;
    // Sends a reply whose body follows the request's header in `reply`
    // (header word 8 set to the body's length).
    static void SendReply(CRemoteClient &connection, wire::CTVKStreamBuffer &reply);
    // The connection is gone (network thread); called with the play lock held
    // after its close was marked.
    virtual void OnConnectionClosed(CRemoteClient *connection) { (void)connection; }
    // Whether a peer may connect (network thread).
    virtual bool PeerAllowed(const std::string &ip) { (void)ip; return true; }
    // Whether a presented credential is accepted: a proof of the secret (on
    // the connection's `handshake`) fills the connection's admission (a
    // ticket is asked about with AskAboutTicket on the ticket pool, and
    // never comes here); the challenge that starts the proof leaves it unadmitted
    // and puts the service's answer in `answer`, which goes back in place of
    // a reply (command pool's thread). `localPort` is the port the
    // connection came in on, which a proof of the secret names. A server
    // that knows none admits nobody.
    virtual bool CheckCredential(const serviceauth::Credential &credential, const std::string &peer, int localPort,
                                 serviceauth::Admission &admission, serviceauth::SecretHandshakeService &handshake,
                                 std::string &answer)
    {
        (void)credential;
        (void)peer;
        (void)localPort;
        (void)admission;
        (void)handshake;
        (void)answer;
        return false;
    }
    // What the master answers about a ticket now (an invalid answer when
    // this server cannot ask). Runs on the ticket pool's threads (and on the
    // command thread for a camera command's own question).
    virtual serviceauth::TicketAnswer AskAboutTicket(const std::string &ticket)
    {
        (void)ticket;
        return {};
    }
    // The right a request code needs beyond admission (null: none).
    virtual const wchar_t *RightFor(std::uint32_t code) const
    {
        (void)code;
        return nullptr;
    }
    // Fills `reply` (which holds the request header) with the answer to a
    // request whose right the holder lacks.
    virtual void AnswerNotAllowed(std::uint32_t code, wire::CTVKStreamBuffer &reply)
    {
        (void)code;
        (void)reply;
    }
    // Whether an admitted connection may run a request of `code` now, asking
    // the master on the calling thread when its answer is due (the command
    // task asks on the ticket pool instead).
    serviceauth::Admission::Verdict Authorise(CRemoteClient &connection, std::uint32_t code);
    // How old the master's last answer about a ticket may be for a request
    // that needs no right.
    void SetTicketRecheckAge(std::chrono::milliseconds age) { m_recheckAgeMs = age.count(); }
    std::chrono::milliseconds TicketRecheckAge() const { return std::chrono::milliseconds(m_recheckAgeMs.load()); }

    // The threads that ask the master about tickets: one slow question
    // holds only its own connection and leaves the others their own.
    static constexpr int kTicketAskThreads = 4;
    // Takes a question about a ticket to the ticket pool (command pool's
    // thread); false when the pool takes none (the server is stopping): the
    // task is deleted unrun.
    bool PostTicketAsk(ITask *task);
    // Whether StopListen has begun: questions not asked yet are not asked.
    bool Stopping() const { return m_stopping.load(); }

    // Creates the one-thread command pool and the ticket pool and listens
    // on every address at `port` (0: a port the system picks, for tests).
    // False when the listen failed (logged).
    bool StartListen(int port);
    // Cuts the link (no accept or close reaches the server after it), closes
    // the listener and every connection, then stops the pool. A most derived
    // destructor calls it before the parts its callbacks use are gone.
    void StopListen();
    int ListenPort() const { return m_listenPort.load(); }

    std::uint64_t MaxBodyBytes() const { return m_maxBody.load(); }
    void SetMaxBodyBytes(std::uint64_t bytes) { m_maxBody = bytes; }
    // How long a connection may stay without presenting its credential
    // before the server's sweep closes it (StartListen starts the sweep).
    void SetCredentialWaitMs(int ms) { m_credentialWaitMs = ms; }
    int CredentialWaitMs() const { return m_credentialWaitMs.load(); }
    // Closes the connections accepted more than the credential wait before
    // `now` that are not admitted; answers how many.
    std::size_t CloseSilentConnections(std::chrono::steady_clock::time_point now);
    std::size_t ConnectionCount() const;
    // The limits of connections not admitted yet, per peer address and in
    // total (serviceauth::PendingGate's defaults until set).
    void SetPendingLimits(std::size_t perAddress, std::size_t total) { m_pendingGate.SetLimits(perAddress, total); }
    serviceauth::PendingGate &Pending() { return m_pendingGate; }
    // A connection was admitted or closed: it no longer counts as waiting.
    void LeavePending(CRemoteClient &connection);
    // The command log counter (starts at 1; moves once per command logged).
    std::uint32_t CommandLogCounter() const { return m_cmdLogCounter.load(); }

    void AddConnection(CRemoteClient *connection);
    void RemoveConnection(CRemoteClient *connection);
    std::uint64_t NextSerial() { return ++m_serials; }
    std::uint32_t TakeCommandLogNumber() { return m_cmdLogCounter++; }
    // Plays are started and connections closed under it.
    std::mutex &PlayLock() { return m_playLock; }
    // The link new connections and listeners get (a fresh one after a stop).
    std::shared_ptr<CServerLink> Link() const;

private:
    mutable std::shared_ptr<CServerLink> m_link; // under m_connLock
    mutable std::mutex m_connLock;
    std::set<CRemoteClient *> m_connections;
    std::shared_ptr<CCmdThreadPool> m_pool;
    std::shared_ptr<CCmdThreadPool> m_askPool; // questions about tickets
    std::atomic<bool> m_stopping{false};
    std::vector<CServerListen *> m_listeners;
    std::atomic<int> m_listenPort{0};
    std::atomic<std::uint64_t> m_maxBody{64ull * 1024 * 1024};
    std::atomic<std::uint64_t> m_serials{0};
    std::atomic<std::uint32_t> m_cmdLogCounter{1};
    std::atomic<int> m_credentialWaitMs{30000};
    std::atomic<long long> m_recheckAgeMs{serviceauth::Admission::kDefaultRecheckAge.count()};
    serviceauth::PendingGate m_pendingGate;
    std::unique_ptr<CSilenceSweeper> m_sweeper; // while listening
    std::mutex m_playLock;
};

} // namespace gbsrv
