// plexa_sip: a small SIP user agent over libosip2's parser and its four
// transaction machines, on the UDP socket and timer of QSV_NetworkHelper.
//
// The calls keep the shape of the user-agent library the GB28181 platform
// service was designed against (a context, an event wait, lock/unlock,
// answers built on a server transaction, requests and calls built from
// To/From/route texts), so the code above reads like its design. SIP runs
// over UDP only; the transport stays behind the context.
//
// Threads: the network layer's threads receive datagrams and a CVTimer of the
// context drives the transaction timers; both work under the context lock,
// which is recursive, so a caller that holds Lock() may call every function
// here. Application events are queued and taken by EventWait on the
// caller's thread. Messages handed out (in events, by the build functions)
// are libosip2 messages; a message built by a Build* function belongs to
// the caller until it is handed to the matching Send* function, which takes
// it whatever the result.
#pragma once

#include <platform/export.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

typedef struct osip_message osip_message_t;

namespace psip {

// Status of the calls: 0 (kOk) or negative.
enum Result : int {
    kOk = 0,
    kErrBadParameter = -2,
    kErrWrongState = -3,
    kErrNoMemory = -4,
    kErrSyntax = -5,
    kErrNotFound = -6,
    kErrNetwork = -7,
    kErrTooBig = -8,
};

// What EventWait reports.
enum class EventType {
    None = 0,
    MessageNew,          // a request outside a dialog (REGISTER, MESSAGE, ...): answer it by tid
    SubscriptionNotify,  // a NOTIFY: answer it by tid
    CallAnswered,        // a 2xx to one of our INVITEs: cid, did, response
    CallRequestFailure,  // a final answer >= 400, or 408 for a transaction time-out
    CallClosed,          // the peer sent BYE in a dialog (already answered 200)
};

// One application event. The messages are owned by the event.
class PLEXA_API Event {
public:
    Event();
    ~Event();
    Event(const Event &) = delete;
    Event &operator=(const Event &) = delete;

    EventType type = EventType::None;
    int tid = 0;   // server transaction to answer (MessageNew, SubscriptionNotify)
    int cid = 0;   // call of ours (Call* events)
    int did = 0;   // dialog of that call (0 while none)
    int status = 0;
    osip_message_t *request = nullptr;  // the request received, or the one we sent
    osip_message_t *response = nullptr; // the answer received
    std::string sourceHost;             // UDP source of the message that made the event
    int sourcePort = 0;
};

// A parsed Authorization header (quotes removed).
struct DigestCredentials {
    std::string scheme; // "Digest"
    std::string username, realm, nonce, uri, response, algorithm, qop, nc, cnonce, opaque;
};

struct ContextOptions {
    // Largest datagram accepted and sent.
    std::size_t maxDatagram = 65535;
    // Time a client transaction waits for a final answer (64 x T1 by default).
    std::chrono::milliseconds transactionTimeout{32000};
    // Period of the transaction-timer tick.
    std::chrono::milliseconds tick{10};
    std::string userAgent = "eXosip/4.1.0";
    // Kernel receive buffer of the UDP socket (bytes; 0 keeps the system's
    // default, about 200 KiB, which a burst of a few hundred keep-alives
    // fills while the loop is busy).
    int receiveBufferBytes = 4 << 20;
    // Most application events waiting for EventWait. A new request outside
    // a dialog that arrives while the queue is full is dropped before any
    // transaction is made for it (the peer retransmits it, as after a lost
    // datagram) and counted; events of our own calls are never dropped.
    std::size_t maxQueuedEvents = 20000;
    // How long a final answer to a request outside a dialog is kept for its
    // retransmissions (64 x T1 by default).
    std::chrono::milliseconds keptAnswerLifetime{32000};
    // Where the context reports what it drops (any thread; may be empty).
    std::function<void(const std::string &)> log;
    // Whether a datagram may go to this host (empty: any). Fuzzing keeps
    // every answer on the loopback network with it.
    std::function<bool(const std::string &)> allowSend;
    // Handles every new request outside a dialog on the receiving thread
    // (may be empty: every event is queued for EventWait). A request that
    // comes while the loop holds an event (from EventWait's return of it to
    // the loop's next EventWait) or while earlier events wait is queued
    // behind them and handled here once those ahead of it are done; the
    // loop never gets such a request. It does what the loop would do with
    // the event; the request still waits for its answer by tid. No other
    // event is handed out before it returns, so the order of events holds;
    // it runs without the context lock.
    std::function<void(Event &)> onIdleRequest;
};

class ContextImpl;

class PLEXA_API Context {
public:
    Context();
    ~Context(); // quits when still running
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    // Sets up the transaction layer. The network layer (DllInitVAsync) must run.
    int Init(const ContextOptions &options = {});
    // Binds UDP on every local address at `port` (0 picks one) and starts
    // receiving. kErrNetwork when the port cannot be bound.
    int ListenAddr(int port);
    // The bound port after a successful ListenAddr, else 0.
    int BoundPort() const;
    // The next event, waiting at most sec seconds and ms milliseconds; null
    // when none came in time or the context has quit.
    std::unique_ptr<Event> EventWait(int sec, int ms);
    void Lock();
    void Unlock();
    // Stops receiving and the timers, ends every transaction and dialog.
    // Never call it while holding Lock().
    void Quit();
    bool Running() const;
    // Handles bytes as if they had arrived from host:port (tests, fuzzing).
    void InjectDatagram(const char *bytes, std::size_t length, const std::string &host, int port);

    // ---- answers on a server transaction ----
    int MessageBuildAnswer(int tid, int status, osip_message_t **answer);
    int MessageSendAnswer(int tid, int status, osip_message_t *answer);

    // ---- requests outside a dialog ----
    // to, from: "<sip:user@host:port>" or "sip:user@host:port"; route may be
    // null or empty. The request goes to the route, else to the To address.
    int MessageBuildRequest(osip_message_t **request, const char *method, const char *to, const char *from,
                            const char *route);
    // Returns the transaction id (> 0) or an error.
    int MessageSendRequest(osip_message_t *request);

    // ---- calls ----
    int CallBuildInitialInvite(osip_message_t **invite, const char *to, const char *from, const char *route,
                               const char *subject);
    // Returns the call id (> 0) or an error.
    int CallSendInitialInvite(osip_message_t *invite);
    // The Call-ID text of a call.
    std::string CallIdOf(int cid);
    int CallBuildAck(int did, osip_message_t **ack);
    int CallSendAck(int did, osip_message_t *ack);
    // BYE in a confirmed dialog, CANCEL while the INVITE is still pending.
    int CallTerminate(int cid, int did);

    // Requests dropped because the event queue was full, since Init.
    std::uint64_t DroppedRequests() const;
    // Events waiting for EventWait.
    std::size_t QueuedEvents() const;

    // Number of calls and transactions alive (for tests of clean-up).
    std::size_t CallCount();
    std::size_t TransactionCount();
    // Final answers kept for retransmissions.
    std::size_t KeptAnswerCount();

private:
    std::unique_ptr<ContextImpl> impl_;
};

// ---- message accessors (null message: empty values) ----
PLEXA_API std::string MessageMethod(const osip_message_t *msg); // CSeq method
PLEXA_API int MessageStatus(const osip_message_t *msg);
PLEXA_API std::string MessageCallId(const osip_message_t *msg);
PLEXA_API std::string MessageFromUser(const osip_message_t *msg);
PLEXA_API std::string MessageFromHost(const osip_message_t *msg);
PLEXA_API std::string MessageToUser(const osip_message_t *msg);
PLEXA_API std::string MessageToHost(const osip_message_t *msg);
PLEXA_API std::string MessageRequestUri(const osip_message_t *msg);
PLEXA_API std::string MessageContentType(const osip_message_t *msg);
PLEXA_API std::string MessageContactUri(const osip_message_t *msg);
// The first body as bytes (empty when none).
PLEXA_API std::string MessageBody(const osip_message_t *msg);
PLEXA_API std::string MessageHeader(const osip_message_t *msg, const char *name);
PLEXA_API int MessageSetBody(osip_message_t *msg, const char *bytes, std::size_t length);
PLEXA_API int MessageSetContentType(osip_message_t *msg, const char *type);
PLEXA_API int MessageAddHeader(osip_message_t *msg, const char *name, const char *value);
PLEXA_API void MessageFree(osip_message_t *msg);

// ---- digest pieces ----
// The first Authorization header; false when there is none or it is not
// well formed.
PLEXA_API bool ParseAuthorization(const osip_message_t *msg, DigestCredentials &out);
// A WWW-Authenticate value: Digest realm, nonce, algorithm=MD5[, stale=true].
PLEXA_API std::string BuildWwwAuthenticate(const std::string &realm, const std::string &nonce, bool stale);

// libosip2's parser tables, made once for the whole process. Whatever uses
// libosip2's parser in this process outside a context (a test's simulated
// peer) calls this first instead of parser_init: making them again while a
// context's thread parses would wipe what it reads.
PLEXA_API void PrepareSipParser();

// Parses one datagram the way the context does (size bound, parser,
// Content-Length check). 0 and a message the caller frees, or an error.
PLEXA_API int ParseDatagram(const char *bytes, std::size_t length, std::size_t maxDatagram, osip_message_t **out);

} // namespace psip
