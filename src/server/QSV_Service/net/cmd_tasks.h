// The request path of a session: each received batch of complete packets is
// answered packet by packet, in arrival order, every packet but keep-alives
// with exactly one reply: the request's nine header words (marker and request
// id come back unchanged) with word 8 set to the body the handler appended.
//
// Where a request runs. A command session whose queue is empty runs requests
// whose handlers never wait (the request sink says which: the version query,
// keep-alive) at once on the network thread that received them, inside the
// session's receive callback, and the reply goes straight to the socket.
// Everything else (and everything behind it) joins the session's queue,
// which one drain task on the command pool works through in order; so a
// session's answers keep their order, and a slow handler holds up only its
// own session (and one pool thread). Message sessions queue every request
// (their login checks a password). A drain task whose queue ran empty
// watches it for a short while before it ends (a few at a time): the next
// request of a client that sends it as soon as it has its answer is then
// only appended by the network thread, without a new task or a wake-up.
// Not while other sessions' tasks wait in the pool: a watched session would
// then be answered again ahead of them, and under many clients some would
// wait many turns of the others.
//
// Logins. A request that checks a password (the sink's ChecksPassword; the
// login of a message session) is deliberately slow, and a crowd of clients
// logging in at once (a restart, a shift change) must not take every command
// thread. When the drain task reaches one, it hands the session's queue, from
// that request on, to the login pool (a few threads, as many as logins may be
// checked at once) and ends; the login task answers the logins in a row and
// hands the rest back to the command pool. A queue whose first request is a
// login is given to the login pool from the start: it does not wait its
// turn behind the command pool's work first. The queue stays owned by exactly
// one task throughout, so a session's answers keep their order.
//
// Bound. What one session may have queued and not yet answered is limited
// (requests and bytes, SetRequestQueueLimits); a session that goes past it
// is closed: a client that never waits for its answers cannot fill the
// master's memory or its pool. A request refused at its header (its body
// never kept, net_server.h) is queued as its header alone and answered in
// its turn.
#pragma once

#include <chrono>

#include <QSV_NetworkHelper/VAsyncTypes.h>

#include <QSV_Wire/StreamBuffer.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CVThreadPool;

namespace qsv {

class CRemoteClient;

// Limits of one session's queue: requests waiting or running, and their
// bytes (a single batch larger than maxBytes is taken when nothing waits).
// Process-wide; defaults 1024 requests and 16 MiB.
void SetRequestQueueLimits(std::size_t maxRequests, std::size_t maxBytes);

class CRequestQueue;
// A pause point of builds with tests (PLEXA_PAUSE_POINTS), as the network
// layer's (PausePoints.h): "drain.empty" runs on the drain's thread when its
// queue was found empty and the drain decided whether to watch it, before it
// watches or ends; a test sends the session's next request there to force
// the interleaving of a client that answers at once. Empty: none. Builds
// without tests do not have it, and nothing in a shipped program sets one.
using RequestPausePoint = std::function<void(const char *point, CRequestQueue &queue)>;
void SetRequestPausePointForTest(RequestPausePoint hook);

// True when a request or an answer of more than 1 MiB was finished since the
// last call (the keep-alive timer then gives the freed heap back).
bool TakeLargeRequestsSeen();

class CRequestQueue {
public:
    CRequestQueue() = default;
    CRequestQueue(const CRequestQueue &) = delete;
    CRequestQueue &operator=(const CRequestQueue &) = delete;
    // Gives back the bytes still counted for its account.
    ~CRequestQueue();

    // Called from the session's receive callback (never twice at once) with
    // complete packets only. Runs what may run at once, queues the rest.
    // False when the session went past its bound (the caller closes it).
    bool Submit(CRemoteClient *session, const std::uint8_t *data, std::size_t size);

    // Queues the answer of a request whose body the sink refused at its
    // header (IRequestSink::RefusesBody): in its turn, DispatchRefused
    // answers it. False when the session went past its bound.
    bool SubmitRefused(CRemoteClient *session, const std::uint8_t *header, bool accountBusy,
                       bool accountQueueFull = false);

    // Requests waiting or running on the pool.
    std::size_t Waiting();

private:
    friend class CCmdTask;
    struct Batch {
        std::vector<std::uint8_t> bytes;
        std::size_t requests = 0;
        std::uint64_t seq = 0;    // message sessions: the batch's arrival number
        std::size_t resumeAt = 0; // bytes of the batch already answered
        bool bodyRefused = false; // the header alone of a request refused at it
        bool accountBusy = false; // ... for its account's large requests in flight
        bool accountQueueFull = false; // ... for its account's unanswered requests (kAccountQueuedBytes)
        bool accountCounted = false;   // its bytes count among its account's (m_accountBytes)
    };
    // False when the session went past its bound, or (with `accountFull`
    // set) when its account's unanswered requests are at theirs.
    bool Queue(CRemoteClient *session, Batch &&batch, const std::uint8_t *data, std::size_t from, std::size_t size,
               std::uint32_t firstCode, bool *accountFull = nullptr);
    // Pool side: the next batch, or false when the queue ran empty (the
    // drain then ends). With a pool to watch for, an empty queue is watched
    // for a short while first (see kSessionWatch), but not while that
    // pool has other tasks waiting.
    bool Next(Batch &out, const CVThreadPool *watchFor);
    // The draining task gives a batch it answered only in part back to the
    // front of the queue, for the task it hands the queue to.
    void PutBack(Batch &&batch);
    void Done(Batch &&batch);

    std::mutex m_lock;
    std::deque<Batch> m_batches;
    std::atomic<std::size_t> m_queued{0}; // m_batches.size(), read by a watching task without the lock
    // The block of the last batch answered, kept for the next one: copied
    // in on the network thread and given back on a pool thread, a block of
    // its own for each batch went to one thread's heap cache and came back
    // to another's, so that both ends took a shared heap's lock every time.
    std::vector<std::uint8_t> m_spare;
    std::size_t m_requests = 0;
    std::size_t m_bytes = 0;
    // Of m_bytes, those counted for m_account (a logged-in command session's).
    std::wstring m_account;
    std::size_t m_accountBytes = 0;
    bool m_draining = false;
};

// The unanswered request bytes all sessions of one account may have queued
// at once (each session its own bound besides, SetRequestQueueLimits): a
// session with nothing queued always queues what it sent; beyond the bound
// a request is answered as refused without running, its bytes not kept, so
// that many sessions of one account sending requests without waiting for
// their answers cannot make the master hold much more than this.
inline constexpr std::size_t kAccountQueuedBytes = std::size_t(16) << 20;

// Answers one request packet of `session` (its header and body at `packet`):
// runs it through the request sink (command sessions) or the message-session
// handler, and sends the reply. A reply that could not be built is answered
// with the handler-failed status; when even that cannot be built the session
// is closed, since a frame whose length word is wrong would break the
// client's stream. `seq`: see HandleMsgSessionRequest.
// `refused`: `packet` is the header alone of a request whose body was
// refused at it (for `why`).
struct RefusedBody {
    bool refused = false;
    bool accountBusy = false;
    bool accountQueueFull = false;
};
void AnswerRequest(CRemoteClient *session, const std::uint8_t *packet, std::uint64_t seq, RefusedBody refused = {});

// The drain task of one session's queue: works through the queue in order
// and ends when it is empty (after a few batches it makes room for other
// sessions by posting itself again). On the command pool it answers every
// request but logins; on the login pool (`logins`) only logins, and each
// hands the queue to the other at the first request that is not its own.
// A logged-in command session whose answers wait unsent past its bound
// (CRemoteClient::kLoggedInReplyBytes: the client does not read them), or
// one of an account whose sessions' unsent answers together pass
// kAccountReplyBytes, runs no further request until they are read down: its
// queue is parked with its next request first, and resumed on a
// command-pool thread once the client has read its own answers down to half
// its bound and its account's are within theirs. A session parked for its
// own answers whose client does not read a sixteenth of what it holds (at
// least 64 KiB) within the wait limit is closed, with a warning naming its
// account; each such part read starts the wait again. A session held back
// only by its account's other sessions waits for them. So a client that
// reads slowly gets every answer, later, while one that reads nothing holds
// its unsent answers and its unanswered requests, each within its bound,
// and then goes; several sessions of one account hold what one account may.
void SetReaderWaitLimit(std::chrono::milliseconds limit); // default 30 s; 0 keeps it
// What the unsent answers of all logged-in command sessions of one account
// may hold before none of them runs a further request (beyond it: the
// answers its sessions were building as it was passed, one a command
// thread).
inline constexpr std::size_t kAccountReplyBytes = std::size_t(8) << 20;
// A command session's account, noted at its login and forgotten as it
// ends (for kAccountReplyBytes).
void NoteAccountSession(CRemoteClient *session, const std::wstring &account);
void ForgetAccountSession(CRemoteClient *session);
std::chrono::milliseconds ReaderWaitLimit();
// Sessions parked now (tests, diagnostics).
std::size_t ParkedSessions();

class CCmdTask : public ITask {
public:
    // Takes one reference on the session.
    explicit CCmdTask(CRemoteClient *session, bool logins = false);
    ~CCmdTask() override;
    void Run() override;

private:
    bool Post(bool logins);

    CRemoteClient *m_session;
    bool m_logins;
};

} // namespace qsv
