// The context of plexa_sip, shared by its three files: the helpers on
// libosip2's messages, the calls (dialogs of our own INVITEs), the context's
// own class and its UDP socket and timer. SipContext.cpp holds the transport,
// the timers and the public face, SipContextIncoming.cpp the incoming
// datagrams and the answers, SipContextRequests.cpp the requests and calls.
#pragma once

#include "SipInternal_p.h"

#include <QSV_NetworkHelper/VIoLoops.h>
#include <QSV_NetworkHelper/VIoRuntime.h>
#include <QSV_NetworkHelper/VTimer.h>
#include <QSV_NetworkHelper/VUdpSocketIO.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <random>
#include <vector>

namespace psip {

// The parser's tag look-up macros hand it the literal "tag" as a char *,
// which C++ does not allow; its own name look-up with a writable name does
// the same.
inline int FindTag(osip_list_t *params, osip_generic_param_t **dest)
{
    static char tagName[] = "tag";
    return osip_generic_param_get_byname(params, tagName, dest);
}

class Listener;
class TickTimer;

// One INVITE of ours and, once answered, its dialog.
struct Call {
    int cid = 0;
    int did = 0;
    std::string callId;
    osip_message_t *invite = nullptr; // a copy, for CANCEL and ACK
    osip_message_t *ack = nullptr;    // the ACK sent, again for a retransmitted 2xx
    osip_dialog_t *dialog = nullptr;
    std::string ackHost;
    int ackPort = 0;
    std::string peerHost; // UDP source of the 2xx that made the dialog
    int peerPort = 0;
    bool finalSeen = false;
    bool cancelSent = false;
    std::chrono::steady_clock::time_point cancelAt{};
    ~Call()
    {
        if (invite)
            osip_message_free(invite);
        if (ack)
            osip_message_free(ack);
        if (dialog)
            osip_dialog_free(dialog);
    }
};

inline std::string ToText(osip_message_t *msg)
{
    char *text = nullptr;
    size_t len = 0;
    if (!msg || osip_message_to_str(msg, &text, &len) != 0 || !text)
        return {};
    std::string out(text, len);
    osip_free(text);
    return out;
}

template <class H, class F> std::string HeaderText(H *h, F toStr)
{
    char *text = nullptr;
    if (!h || toStr(h, &text) != 0 || !text)
        return {};
    std::string out(text);
    osip_free(text);
    return out;
}

// "<sip:u@h:p>" or "sip:u@h:p" -> "sip:u@h:p"
inline std::string BareUri(const std::string &text)
{
    std::string s = text;
    const auto lt = s.find('<');
    if (lt != std::string::npos) {
        const auto gt = s.find('>', lt);
        s = s.substr(lt + 1, gt == std::string::npos ? std::string::npos : gt - lt - 1);
    }
    return s;
}

inline bool HostPortOfUri(const std::string &uriText, std::string &host, int &port)
{
    osip_uri_t *uri = nullptr;
    if (osip_uri_init(&uri) != 0)
        return false;
    const bool ok = osip_uri_parse(uri, BareUri(uriText).c_str()) == 0 && uri->host;
    if (ok) {
        host = uri->host;
        port = uri->port ? std::atoi(uri->port) : 5060;
    }
    osip_uri_free(uri);
    return ok && port > 0 && port <= 65535;
}

// The request's transaction key: top Via branch, sent-by and method (ACK
// belongs to its INVITE).
inline std::string RequestKey(osip_message_t *msg)
{
    osip_via_t *via = static_cast<osip_via_t *>(osip_list_get(&msg->vias, 0));
    if (!via || !msg->sip_method)
        return {};
    osip_generic_param_t *branch = nullptr;
    osip_via_param_get_byname(via, const_cast<char *>("branch"), &branch);
    std::string method = msg->sip_method;
    if (method == "ACK")
        method = "INVITE";
    std::string key = branch && branch->gvalue ? branch->gvalue : "";
    if (key.rfind("z9hG4bK", 0) != 0 && msg->cseq && msg->cseq->number)
        key += "|" + MessageCallId(msg) + "|" + msg->cseq->number; // a peer before RFC 3261
    return key + "|" + (via->host ? via->host : "") + ":" + (via->port ? via->port : "") + "|" + method;
}

// Where an answer to a request goes: the top Via's "received" (else its
// host) and "rport" (else its port, else 5060), as a server transaction
// sends it.
inline bool AnswerTarget(osip_message_t *request, std::string &host, int &port)
{
    osip_via_t *via = static_cast<osip_via_t *>(osip_list_get(&request->vias, 0));
    if (!via || !via->host)
        return false;
    osip_generic_param_t *received = nullptr, *rport = nullptr;
    osip_via_param_get_byname(via, const_cast<char *>("received"), &received);
    osip_via_param_get_byname(via, const_cast<char *>("rport"), &rport);
    host = received && received->gvalue ? received->gvalue : via->host;
    port = rport && rport->gvalue ? std::atoi(rport->gvalue) : via->port ? std::atoi(via->port) : 5060;
    return port > 0 && port <= 65535;
}

constexpr std::size_t kMaxCompleted = detail::kMaxCompletedAnswers;

class ContextImpl {
public:
    ContextImpl() = default;
    ~ContextImpl() { Quit(); }

    int Init(const ContextOptions &options);
    int ListenAddr(int port);
    void Quit();

    std::unique_ptr<Event> EventWait(std::chrono::milliseconds wait);
    void OnDatagram(const char *bytes, std::size_t n, const std::string &host, int port)
    {
        Receive(bytes, n, host, port);
        HandQueuedRequests();
    }
    void Tick()
    {
        RunTimers();
        HandQueuedRequests();
    }
    void Receive(const char *bytes, std::size_t n, const std::string &host, int port);
    void RunTimers();

    int BuildAnswer(int tid, int status, osip_message_t **answer);
    int SendAnswer(int tid, int status, osip_message_t *answer);
    int BuildRequest(osip_message_t **request, const char *method, const char *to, const char *from,
                     const char *route, const char *subject);
    int SendRequest(osip_message_t *request);
    int SendInvite(osip_message_t *invite);
    int BuildAck(int did, osip_message_t **ack);
    int SendAck(int did, osip_message_t *ack);
    int Terminate(int cid, int did);
    std::string CallIdOf(int cid);

    std::recursive_mutex mu_;
    ContextOptions options_;
    osip_t *osip_ = nullptr;
    // The socket and the transaction timer run on one thread of the
    // context's own: a datagram is taken, parsed and queued on that thread
    // without a hand-off between threads of the shared runtime.
    std::unique_ptr<CVIoRuntime> runtime_;
    Listener *sock_ = nullptr;
    std::unique_ptr<TickTimer> timer_;
    int boundPort_ = 0;
    bool running_ = false;

    // server transactions waiting for the application's answer
    std::map<int, osip_transaction_t *> answerable_;
    std::map<int, std::unique_ptr<Call>> calls_;
    int nextCid_ = 0;
    int nextDid_ = 0;
    std::vector<osip_transaction_t *> dead_;
    // Answers the layer gives itself (BYE, CANCEL): a server transaction
    // takes an answer only after the callback that announced its request.
    std::vector<std::pair<int, int>> deferred_;
    // Answered non-INVITE server transactions: a retransmitted request gets
    // the same answer again (what the machine's completed state does), while
    // the machine itself is freed at once. libosip2 keeps its transactions in
    // linked lists searched from the head; thousands of completed ones
    // waiting out their 32 s would make every datagram walk them.
    // Each answer is sent to wherever the retransmission came from.
    detail::CompletedAnswers completed_{kMaxCompleted};
    // Refusals of INVITEs, kept apart under a bound of their own.
    detail::CompletedAnswers refusedInvites_{detail::kMaxKeptInviteRefusals};
    // The To tag of an INVITE's refusal comes from its request key and this
    // salt, so that an INVITE refused again after its kept refusal was
    // pushed out gets the same bytes.
    std::uint64_t tagSalt_ = std::random_device{}();
    // Non-INVITE server transactions waiting for the application's answer,
    // by request key. They are kept out of libosip2's lists: those lists are
    // walked from the head on every add, remove and machine run, so a
    // backlog of a few thousand keep-alives made each datagram cost a walk
    // of the backlog and the loop fell further behind. Their events run on
    // them directly; they need no timer before their final answer, and are
    // freed as soon as it is sent.
    std::unordered_map<std::string, int> pendingNist_;
    // Requests answered without a transaction machine (every request but
    // BYE and CANCEL, which touch calls, and ACK): what their answer needs
    // is kept as text, the request itself goes to the application in its
    // event. A non-INVITE server machine does no more than absorb
    // retransmissions until the answer and repeat the answer after it, which
    // pendingNist_ and completed_ do; making one cost about a quarter of a
    // keep-alive's handling (a 15 KB cleared allocation per request).
    // INVITEs are taken the same way: the layer places calls but takes none,
    // so an INVITE it receives only ever gets a final refusal. An INVITE
    // server machine would hold the request and its answer for 32 s after
    // that refusal (retransmitting the answer until an ACK that a flooder
    // never sends): thousands of INVITEs with bodies kept tens of MiB alive.
    // Without it, a retransmitted INVITE gets the kept answer again, and
    // its ACK is absorbed.
    struct Waiting {
        std::string key;
        bool invite = false; // answered only with a final refusal
        std::string head; // Via and From lines of the answer
        std::string to;   // To value as received
        bool toHasTag = false;
        std::string tail; // Call-ID and CSeq lines
        std::string host; // where the answer goes
        int port = 0;
    };
    std::unordered_map<int, Waiting> waiting_;
    // Ids of waiting requests: a range of their own, apart from libosip2's
    // transaction ids (which count up from 1).
    static constexpr int kFirstWaitingTid = 1 << 30;
    int nextWaitingTid_ = kFirstWaitingTid;
    std::mt19937_64 rng_{std::random_device{}()};
    // source of the datagram being handled (for events made while it runs)
    std::string curHost_;
    int curPort_ = 0;

    mutable std::mutex evMu_;
    std::condition_variable evCv_;
    std::deque<std::unique_ptr<Event>> events_;
    int waiters_ = 0; // threads in EventWait's wait
    int handedOver_ = 0; // hand-overs to onIdleRequest under way (0 or 1)
    // The loop holds an event: from EventWait's return of one to its next
    // call. Requests that come meanwhile wait in the queue behind it.
    bool loopHolds_ = false;
    bool quit_ = false;
    // Requests dropped on a full event queue, and when that was last logged.
    std::atomic<std::uint64_t> dropped_{0};
    std::chrono::steady_clock::time_point lastDropLog_{};

    // Under evMu_. With onIdleRequest, a new request outside a dialog is
    // handled on the receiving thread even when it had to queue: the loop
    // never takes one. Were it to take them once it had fallen behind, every
    // request would cross between the two threads (parsed and allocated on
    // one, answered and freed on the other, both taking mu_ and the socket
    // for each), costing far more than on one thread, so the loop would
    // never catch up again.
    bool LeftToReceiver(const Event &e) const
    {
        return options_.onIdleRequest && e.tid >= kFirstWaitingTid &&
               (e.type == EventType::MessageNew || e.type == EventType::SubscriptionNotify);
    }
    // Without mu_: hands the requests at the head of the queue to
    // onIdleRequest, in their order, unless the loop holds an event (it
    // came before them) or a hand-over is under way.
    void HandQueuedRequests()
    {
        if (!options_.onIdleRequest)
            return;
        std::vector<std::unique_ptr<Event>> taken;
        {
            std::lock_guard lk(evMu_);
            if (quit_ || loopHolds_ || handedOver_ > 0)
                return;
            while (!events_.empty() && LeftToReceiver(*events_.front())) {
                taken.push_back(std::move(events_.front()));
                events_.pop_front();
            }
            if (taken.empty())
                return;
            ++handedOver_;
        }
        for (auto &e : taken) {
            options_.onIdleRequest(*e);
            e.reset();
        }
        EndHandOver();
    }
    // Without evMu_: a hand-over to onIdleRequest is done; the loop is woken
    // for the events queued meanwhile (made by other threads, or behind the
    // requests handed over).
    void EndHandOver()
    {
        bool queued = false;
        {
            std::lock_guard lk(evMu_);
            --handedOver_;
            queued = !events_.empty();
        }
        if (queued)
            evCv_.notify_all();
    }

    bool EventQueueFull() const
    {
        if (options_.maxQueuedEvents == 0)
            return false;
        std::lock_guard lk(evMu_);
        return events_.size() >= options_.maxQueuedEvents;
    }
    // Under mu_.
    void CountDropped(const std::string &host, int port)
    {
        const std::uint64_t total = ++dropped_;
        const auto now = std::chrono::steady_clock::now();
        if (lastDropLog_.time_since_epoch().count() != 0 && now - lastDropLog_ < std::chrono::seconds(1))
            return;
        lastDropLog_ = now;
        Log("sip: event queue full (" + std::to_string(options_.maxQueuedEvents) + "), dropped a request from " +
            host + ":" + std::to_string(port) + "; " + std::to_string(total) + " dropped so far");
    }

    void Log(const std::string &text)
    {
        if (options_.log)
            options_.log(text);
    }
    std::string Random(int hexDigits)
    {
        static const char *digits = "0123456789abcdef";
        std::string s;
        std::uint64_t v = rng_();
        for (int i = 0; i < hexDigits; ++i) {
            if (i % 16 == 15)
                v = rng_();
            s.push_back(digits[v & 15]);
            v >>= 4;
        }
        return s;
    }
    void Push(std::unique_ptr<Event> e)
    {
        e->sourceHost = curHost_;
        e->sourcePort = curPort_;
        bool wake = false;
        {
            std::lock_guard lk(evMu_);
            events_.push_back(std::move(e));
            wake = waiters_ > 0;
        }
        // A busy loop takes the event at its next turn: no wake-up call.
        if (wake)
            evCv_.notify_one();
    }
    void Execute()
    {
        // The machines may queue more events while they run; loop until calm.
        for (int round = 0; round < 8; ++round) {
            const int a = osip_ict_execute(osip_);
            const int b = osip_ist_execute(osip_);
            const int c = osip_nict_execute(osip_);
            const int d = osip_nist_execute(osip_);
            (void)a, (void)b, (void)c, (void)d;
            if (dead_.empty())
                break;
            FreeDead();
        }
        FreeDead();
        if (!deferred_.empty()) {
            std::vector<std::pair<int, int>> answers;
            answers.swap(deferred_);
            for (auto [tid, status] : answers)
                SendAnswer(tid, status, nullptr);
        }
    }
    // Keeps the final answer of a request for its retransmissions.
    void RememberAnswer(std::string key, std::string answer, bool invite = false)
    {
        if (key.empty())
            return;
        (invite ? refusedInvites_ : completed_).Add(std::move(key), std::move(answer), std::chrono::steady_clock::now());
    }
    const std::string *KeptAnswer(const std::string &key) const
    {
        if (const std::string *done = completed_.Find(key))
            return done;
        return refusedInvites_.Find(key);
    }
    // The To tag of an answer that adds one.
    std::string ToTagFor(const Waiting &w)
    {
        if (!w.invite || w.key.empty())
            return Random(10);
        std::uint64_t h = std::hash<std::string>{}(w.key) ^ (tagSalt_ * 0x9E3779B97F4A7C15ull);
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 32;
        static const char *digits = "0123456789abcdef";
        std::string tag;
        for (int i = 0; i < 10; ++i, h >>= 4)
            tag.push_back(digits[h & 15]);
        return tag;
    }
    // Runs one event on one transaction kept out of libosip2's lists (the
    // event is consumed), then what the run left behind.
    void RunTransaction(osip_transaction_t *tr, osip_event_t *evt)
    {
        osip_transaction_execute(tr, evt);
        FreeDead();
        if (!deferred_.empty()) {
            std::vector<std::pair<int, int>> answers;
            answers.swap(deferred_);
            for (auto [tid, status] : answers)
                SendAnswer(tid, status, nullptr);
        }
    }
    void FreeDead()
    {
        std::vector<osip_transaction_t *> dead;
        dead.swap(dead_);
        for (auto *tr : dead)
            osip_transaction_free(tr);
    }
    Call *CallByCid(int cid)
    {
        auto it = calls_.find(cid);
        return it == calls_.end() ? nullptr : it->second.get();
    }
    Call *CallByDid(int did)
    {
        for (auto &[_, c] : calls_)
            if (c->did == did && did > 0)
                return c.get();
        return nullptr;
    }
    Call *CallByCallId(const std::string &callId)
    {
        for (auto &[_, c] : calls_)
            if (c->callId == callId)
                return c.get();
        return nullptr;
    }
    // Under mu_.
    int Transmit(const std::string &text, const std::string &host, int port);
    // Sends through `sock` (a reference the caller holds: no lock needed;
    // options_ do not change while the context runs).
    int SendVia(Listener *sock, const std::string &text, const std::string &host, int port);
    // SendVia in two halves: the datagram made from the text (under mu_),
    // then sent (no lock needed); `datagram` is taken.
    int MakeDatagram(Listener *sock, const std::string &text, const std::string &host, CVMemoryBuffer *&datagram);
    static int SendDatagram(Listener *sock, CVMemoryBuffer *datagram, const std::string &host, int port);
    // Under mu_: the socket with a reference for a send made after the lock
    // is left (null when not listening).
    Listener *HoldSocket();
    std::string LocalHostFor(const std::string &fromUri)
    {
        std::string host;
        int port = 0;
        if (HostPortOfUri(fromUri, host, port))
            return host;
        return "127.0.0.1";
    }
    void AnswerStateless(osip_message_t *request, int status, const std::string &host, int port);
    std::string BuildAnswerText(osip_message_t *request, int status);
    static Waiting AnswerPieces(osip_message_t *request);
    std::string AnswerText(const Waiting &pieces, int status);
    std::unique_ptr<Event> TakeWithoutMachine(osip_message_t *msg, std::string key, Waiting w);
    // Under mu_.
    void ClearCurrentSource()
    {
        curHost_.clear();
        curPort_ = 0;
    }
    int SendWaitingAnswer(std::unique_lock<std::recursive_mutex> &lk, std::unordered_map<int, Waiting>::iterator it,
                          int status, osip_message_t *answer);
    void HandleNistRequest(osip_transaction_t *tr, osip_message_t *sip);
    bool ByeMatchesDialog(const Call &call, osip_message_t *sip) const;
    void HandleIctAnswer(osip_transaction_t *tr, osip_message_t *sip, bool again);
    void HandleIctFailure(osip_transaction_t *tr, int status, osip_message_t *sip);
    int SendInDialog(Call &call, const char *method);
    int SendCancel(Call &call);
};

class Listener final : public CVUdpSocketIO {
public:
    Listener(ContextImpl *ctx, CVIoRuntime *runtime) : CVUdpSocketIO(runtime), ctx_(ctx) {}
    void Detach()
    {
        std::lock_guard lk(mu_);
        ctx_ = nullptr;
    }
    int OnReceive(IBuffer *buffer) override
    {
        std::string host;
        int port = 0;
        GetLastSender(host, port);
        std::lock_guard lk(mu_);
        if (ctx_ && buffer)
            ctx_->OnDatagram(reinterpret_cast<const char *>(buffer->GetBuffer()), buffer->GetBufferSize(), host,
                             port);
        return 0;
    }

private:
    std::mutex mu_;
    ContextImpl *ctx_;
};

class TickTimer final : public CVTimer {
public:
    TickTimer(unsigned periodMs, ContextImpl *ctx, CVIoRuntime *runtime) : CVTimer(periodMs, runtime), ctx_(ctx) {}
    ~TickTimer() override { DestroyTimer(); }
    void OnTimer() override { ctx_->Tick(); }

private:
    ContextImpl *ctx_;
};

} // namespace psip
