// The context of plexa_sip: the UDP transport, libosip2's transaction
// machines with their timers, the calls (dialogs of our own INVITEs) and the
// application event queue.
//
// Every touch of libosip2 state happens under `mu_` (recursive: the public
// calls take it themselves and may be called by a holder of Lock()). The
// event queue has its own mutex so EventWait never holds `mu_` while it
// waits. Transactions that libosip2 ends are removed in its kill callback and
// freed after the machine run that ended them.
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

namespace {

// The parser's tag look-up macros hand it the literal "tag" as a char *,
// which C++ does not allow; its own name look-up with a writable name does
// the same.
int FindTag(osip_list_t *params, osip_generic_param_t **dest)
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

std::string ToText(osip_message_t *msg)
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
std::string BareUri(const std::string &text)
{
    std::string s = text;
    const auto lt = s.find('<');
    if (lt != std::string::npos) {
        const auto gt = s.find('>', lt);
        s = s.substr(lt + 1, gt == std::string::npos ? std::string::npos : gt - lt - 1);
    }
    return s;
}

bool HostPortOfUri(const std::string &uriText, std::string &host, int &port)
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
std::string RequestKey(osip_message_t *msg)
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
bool AnswerTarget(osip_message_t *request, std::string &host, int &port)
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

} // namespace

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

// ---------------------------------------------------------------------------
// Transport and timer
// ---------------------------------------------------------------------------

namespace {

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

ContextImpl *ImplOf(osip_transaction_t *tr)
{
    return tr && tr->config ? static_cast<ContextImpl *>(osip_get_application_context(static_cast<osip_t *>(tr->config)))
                            : nullptr;
}

int CbSend(osip_transaction_t *tr, osip_message_t *sip, char *host, int port, int)
{
    ContextImpl *ctx = ImplOf(tr);
    if (!ctx || !host)
        return -1;
    const std::string text = ToText(sip);
    return ctx->Transmit(text, host, port > 0 ? port : 5060) == kOk ? 0 : -1;
}

void CbKill(int, osip_transaction_t *tr)
{
    ContextImpl *ctx = ImplOf(tr);
    if (!ctx)
        return;
    osip_remove_transaction(ctx->osip_, tr);
    ctx->answerable_.erase(tr->transactionid);
    ctx->dead_.push_back(tr);
}

void CbNistRequest(int, osip_transaction_t *tr, osip_message_t *sip)
{
    if (ContextImpl *ctx = ImplOf(tr))
        ctx->HandleNistRequest(tr, sip);
}

void CbIct2xx(int type, osip_transaction_t *tr, osip_message_t *sip)
{
    if (ContextImpl *ctx = ImplOf(tr))
        ctx->HandleIctAnswer(tr, sip, type == OSIP_ICT_STATUS_2XX_RECEIVED_AGAIN);
}

void CbIctFinal(int, osip_transaction_t *tr, osip_message_t *sip)
{
    if (ContextImpl *ctx = ImplOf(tr))
        ctx->HandleIctFailure(tr, sip ? sip->status_code : 0, sip);
}

void CbIctTimeout(int, osip_transaction_t *tr, osip_message_t *)
{
    if (ContextImpl *ctx = ImplOf(tr))
        ctx->HandleIctFailure(tr, 408, nullptr);
}

void CbIgnore(int, osip_transaction_t *, osip_message_t *) {}

void CbTransportError(int, osip_transaction_t *tr, int)
{
    if (ContextImpl *ctx = ImplOf(tr))
        ctx->Log("sip: transport error on a transaction");
}

std::mutex g_osipInitMutex;

} // namespace

int ContextImpl::Transmit(const std::string &text, const std::string &host, int port)
{
    return SendVia(sock_, text, host, port);
}

int ContextImpl::SendVia(Listener *sock, const std::string &text, const std::string &host, int port)
{
    CVMemoryBuffer *datagram = nullptr;
    const int rc = MakeDatagram(sock, text, host, datagram);
    return rc == kOk ? SendDatagram(sock, datagram, host, port) : rc;
}

int ContextImpl::MakeDatagram(Listener *sock, const std::string &text, const std::string &host,
                              CVMemoryBuffer *&datagram)
{
    datagram = nullptr;
    if (!sock || text.empty())
        return kErrWrongState;
    if (text.size() > options_.maxDatagram)
        return kErrTooBig;
    if (options_.allowSend && !options_.allowSend(host))
        return kErrNetwork;
    datagram = CVMemoryBuffer::Create(text.data(), text.size());
    return datagram ? kOk : kErrNoMemory;
}

int ContextImpl::SendDatagram(Listener *sock, CVMemoryBuffer *datagram, const std::string &host, int port)
{
    const VResult r = sock->SendTo(datagram, host.c_str(), port);
    datagram->Release();
    return VSucceeded(r) ? kOk : kErrNetwork;
}

int ContextImpl::Init(const ContextOptions &options)
{
    std::lock_guard lk(mu_);
    if (osip_)
        return kErrWrongState;
    options_ = options;
    detail::EnsureParserReady();
    {
        std::lock_guard g(g_osipInitMutex);
        if (osip_init(&osip_) != 0) {
            osip_ = nullptr;
            return kErrNoMemory;
        }
    }
    osip_set_application_context(osip_, this);
    osip_set_cb_send_message(osip_, &CbSend);
    for (int t : {OSIP_ICT_KILL_TRANSACTION, OSIP_IST_KILL_TRANSACTION, OSIP_NICT_KILL_TRANSACTION,
                  OSIP_NIST_KILL_TRANSACTION})
        osip_set_kill_transaction_callback(osip_, t, &CbKill);
    for (int t : {OSIP_ICT_TRANSPORT_ERROR, OSIP_IST_TRANSPORT_ERROR, OSIP_NICT_TRANSPORT_ERROR,
                  OSIP_NIST_TRANSPORT_ERROR})
        osip_set_transport_error_callback(osip_, t, &CbTransportError);
    for (int t = 0; t < OSIP_MESSAGE_CALLBACK_COUNT; ++t)
        osip_set_message_callback(osip_, t, &CbIgnore);
    for (int t : {OSIP_NIST_REGISTER_RECEIVED, OSIP_NIST_BYE_RECEIVED, OSIP_NIST_OPTIONS_RECEIVED,
                  OSIP_NIST_INFO_RECEIVED, OSIP_NIST_CANCEL_RECEIVED, OSIP_NIST_NOTIFY_RECEIVED,
                  OSIP_NIST_SUBSCRIBE_RECEIVED, OSIP_NIST_UNKNOWN_REQUEST_RECEIVED})
        osip_set_message_callback(osip_, t, &CbNistRequest);
    osip_set_message_callback(osip_, OSIP_ICT_STATUS_2XX_RECEIVED, &CbIct2xx);
    osip_set_message_callback(osip_, OSIP_ICT_STATUS_2XX_RECEIVED_AGAIN, &CbIct2xx);
    for (int t : {OSIP_ICT_STATUS_3XX_RECEIVED, OSIP_ICT_STATUS_4XX_RECEIVED, OSIP_ICT_STATUS_5XX_RECEIVED,
                  OSIP_ICT_STATUS_6XX_RECEIVED})
        osip_set_message_callback(osip_, t, &CbIctFinal);
    osip_set_message_callback(osip_, OSIP_ICT_STATUS_TIMEOUT, &CbIctTimeout);
    {
        std::lock_guard e(evMu_);
        quit_ = false;
    }
    dropped_ = 0;
    running_ = true;
    return kOk;
}

int ContextImpl::ListenAddr(int port)
{
    std::lock_guard lk(mu_);
    if (!osip_ || !running_ || sock_)
        return kErrWrongState;
    if (port < 0 || port > 65535)
        return kErrBadParameter;
    auto runtime = std::make_unique<CVIoRuntime>();
    if (!VSucceeded(StartLoopPerThread(*runtime, 1)))
        return kErrNetwork;
    auto *sock = new Listener(this, runtime.get());
    sock->SetLocalPort(port);
    sock->SetSendNotifications(false); // nothing here waits for a send's completion
    sock->SetReceiveBufferBytes(options_.receiveBufferBytes);
    // The target is only a placeholder: every datagram names its own.
    const VResult r = sock->SetServerInfo("0.0.0.0", "127.0.0.1", 9, false);
    if (!VSucceeded(r)) {
        sock->Detach();
        sock->Release();
        return kErrNetwork;
    }
    sock_ = sock;
    boundPort_ = sock->GetLocalPort();
    timer_ = std::make_unique<TickTimer>(static_cast<unsigned>(std::max<long long>(1, options_.tick.count())), this,
                                         runtime.get());
    timer_->CreateTimer();
    runtime_ = std::move(runtime);
    return kOk;
}

Listener *ContextImpl::HoldSocket()
{
    if (sock_)
        sock_->AddRef();
    return sock_;
}

void ContextImpl::Quit()
{
    Listener *sock = nullptr;
    std::unique_ptr<TickTimer> timer;
    std::unique_ptr<CVIoRuntime> runtime;
    {
        std::lock_guard lk(mu_);
        running_ = false;
        sock = sock_;
        sock_ = nullptr;
        timer.swap(timer_);
        runtime.swap(runtime_);
    }
    // Outside the lock: the timer's last tick and the socket's last datagram
    // may be waiting for it.
    timer.reset();
    if (sock) {
        sock->Detach();
        sock->Close();
        sock->Release();
    }
    if (runtime)
        runtime->Stop(); // runs the socket's last callbacks and joins its thread
    {
        std::lock_guard lk(mu_);
        calls_.clear();
        // Waiting non-INVITE machines are not in libosip2's lists.
        for (auto &[tid, tr] : answerable_)
            if (tr->ctx_type == NIST)
                osip_transaction_free(tr);
        answerable_.clear();
        pendingNist_.clear();
        waiting_.clear();
        if (osip_) {
            for (osip_list_t *list : {&osip_->osip_ict_transactions, &osip_->osip_ist_transactions,
                                      &osip_->osip_nict_transactions, &osip_->osip_nist_transactions}) {
                while (osip_list_size(list) > 0) {
                    auto *tr = static_cast<osip_transaction_t *>(osip_list_get(list, 0));
                    osip_remove_transaction(osip_, tr);
                    osip_transaction_free(tr);
                }
            }
            FreeDead();
            std::lock_guard g(g_osipInitMutex);
            osip_release(osip_);
            osip_ = nullptr;
        }
        boundPort_ = 0;
    }
    {
        std::lock_guard e(evMu_);
        quit_ = true;
        events_.clear();
    }
    evCv_.notify_all();
}

void ContextImpl::RunTimers()
{
    std::lock_guard lk(mu_);
    if (!osip_ || !running_)
        return;
    osip_timers_ict_execute(osip_);
    osip_timers_ist_execute(osip_);
    osip_timers_nict_execute(osip_);
    osip_timers_nist_execute(osip_);
    Execute();
    const auto now_ = std::chrono::steady_clock::now();
    completed_.DropOlderThan(now_ - options_.keptAnswerLifetime);
    refusedInvites_.DropOlderThan(now_ - options_.keptAnswerLifetime);
    // A cancelled INVITE whose peer never gives a final answer would wait in
    // its proceeding state for ever: it ends one transaction time-out after
    // the CANCEL.
    const auto now = std::chrono::steady_clock::now();
    for (auto it = calls_.begin(); it != calls_.end();) {
        Call &call = *it->second;
        if (!call.cancelSent || call.dialog || now - call.cancelAt < options_.transactionTimeout) {
            ++it;
            continue;
        }
        for (int i = 0; i < osip_list_size(&osip_->osip_ict_transactions); ++i) {
            auto *tr = static_cast<osip_transaction_t *>(osip_list_get(&osip_->osip_ict_transactions, i));
            if (static_cast<int>(reinterpret_cast<intptr_t>(osip_transaction_get_reserved1(tr))) == call.cid) {
                osip_remove_transaction(osip_, tr);
                osip_transaction_free(tr);
                break;
            }
        }
        it = calls_.erase(it);
    }
}

std::unique_ptr<Event> ContextImpl::EventWait(std::chrono::milliseconds wait)
{
    std::unique_lock lk(evMu_);
    loopHolds_ = false; // done with the one it took before, if any
    ++waiters_;
    // No event overtakes a request being handled on the receiving thread,
    // and requests at the head are the receiving thread's (at its next
    // datagram or tick).
    const auto ready = [this] {
        return quit_ || (!events_.empty() && handedOver_ == 0 && !LeftToReceiver(*events_.front()));
    };
    evCv_.wait_for(lk, wait, ready);
    --waiters_;
    if (quit_ || !ready())
        return nullptr;
    auto e = std::move(events_.front());
    events_.pop_front();
    loopHolds_ = true;
    return e;
}

// ---------------------------------------------------------------------------
// Incoming datagrams
// ---------------------------------------------------------------------------

void ContextImpl::Receive(const char *bytes, std::size_t n, const std::string &host, int port)
{
    // Parsed before the lock: the parse is the longest part of a datagram's
    // work and needs no shared state.
    osip_message_t *msg = nullptr;
    const int rc = ParseDatagram(bytes, n, options_.maxDatagram, &msg);
    // What a request outside a dialog needs is read before the lock too.
    std::string key;
    std::optional<Waiting> pieces;
    if (rc == kOk && MSG_IS_REQUEST(msg)) {
        osip_message_fix_last_via_header(msg, host.c_str(), port);
        if (!MSG_IS_ACK(msg)) {
            key = RequestKey(msg);
            if (!MSG_IS_BYE(msg) && !MSG_IS_CANCEL(msg)) {
                pieces = AnswerPieces(msg);
                pieces->invite = MSG_IS_INVITE(msg);
                if (!AnswerTarget(msg, pieces->host, pieces->port))
                    pieces.reset(); // nowhere to answer
            }
        }
    }
    std::unique_lock lk(mu_);
    if (!osip_ || !running_) {
        if (msg)
            osip_message_free(msg);
        return;
    }
    if (rc != kOk) {
        // A request whose body does not fit the datagram is answered 400 and
        // dropped; anything unreadable is dropped.
        if (rc == kErrTooBig && n <= options_.maxDatagram) {
            osip_message_t *head = nullptr;
            if (ParseHeadersOnly(bytes, n, &head) == kOk) {
                if (MSG_IS_REQUEST(head) && !MSG_IS_ACK(head))
                    AnswerStateless(head, 400, host, port);
                osip_message_free(head);
            }
        }
        Log("sip: dropped a datagram from " + host + ":" + std::to_string(port) +
            (rc == kErrTooBig ? " (does not fit)" : " (not a SIP message)"));
        return;
    }
    curHost_ = host;
    curPort_ = port;
    struct ClearSource {
        ContextImpl *self;
        ~ClearSource()
        {
            if (self)
                self->ClearCurrentSource();
        }
    } clearSource{this};
    auto *evt = static_cast<osip_event_t *>(osip_malloc(sizeof(osip_event_t)));
    if (!evt) {
        osip_message_free(msg);
        return;
    }
    std::memset(evt, 0, sizeof(*evt));
    evt->sip = msg;
    if (MSG_IS_REQUEST(msg))
        evt->type = MSG_IS_INVITE(msg) ? RCV_REQINVITE : MSG_IS_ACK(msg) ? RCV_REQACK : RCV_REQUEST;
    else
        evt->type = MSG_IS_STATUS_1XX(msg) ? RCV_STATUS_1XX : MSG_IS_STATUS_2XX(msg) ? RCV_STATUS_2XX
                                                                                     : RCV_STATUS_3456XX;
    if (MSG_IS_REQUEST(msg) && !MSG_IS_ACK(msg)) {
        if (const std::string *done = KeptAnswer(key)) {
            Transmit(*done, host, port);
            osip_event_free(evt);
            return;
        }
        if (pendingNist_.count(key)) {
            // A retransmission while the application answers: a trying
            // machine absorbs it.
            osip_event_free(evt);
            return;
        }
        if (!MSG_IS_BYE(msg) && !MSG_IS_CANCEL(msg) && EventQueueFull()) {
            // The loop is behind: a request taken now would wait behind the
            // whole queue anyway. Dropped before a transaction exists, it
            // costs nothing and its sender retransmits.
            CountDropped(host, port);
            osip_event_free(evt);
            return;
        }
        if (!MSG_IS_BYE(msg) && !MSG_IS_CANCEL(msg)) {
            evt->sip = nullptr; // the request goes to its event
            osip_event_free(evt);
            if (!pieces) {
                osip_message_free(msg);
                return;
            }
            if (std::unique_ptr<Event> e = TakeWithoutMachine(msg, std::move(key), std::move(*pieces))) {
                // The loop holds no event and none waits before it: this
                // thread handles the request for it, without a hand-off.
                ClearCurrentSource();
                clearSource.self = nullptr;
                lk.unlock();
                options_.onIdleRequest(*e);
                e.reset();
                EndHandOver();
            }
            return;
        }
        osip_transaction_t *tr = osip_create_transaction(osip_, evt);
        if (!tr) {
            osip_event_free(evt);
            return;
        }
        osip_remove_transaction(osip_, tr);
        pendingNist_[key] = tr->transactionid;
        RunTransaction(tr, evt);
        return;
    }
    if (osip_find_transaction_and_add_event(osip_, evt) == 0) {
        Execute();
        return;
    }
    if (MSG_IS_RESPONSE(msg)) {
        // A 2xx of an INVITE whose transaction has ended: the peer did not get
        // our ACK, so send it again.
        if (MSG_IS_STATUS_2XX(msg) && MessageMethod(msg) == "INVITE") {
            if (Call *call = CallByCallId(MessageCallId(msg)); call && call->ack)
                Transmit(ToText(call->ack), call->ackHost, call->ackPort);
        }
        osip_event_free(evt);
    } else {
        // Only an ACK gets here: of a refusal of an INVITE (answered without
        // a machine, nothing to confirm) or of a 2xx, which we never send.
        osip_event_free(evt);
    }
}

// Under mu_. Takes msg; w holds its answer's pieces and target. Returns
// the event when it is to be handed to onIdleRequest (after mu_ is left),
// else queues it.
std::unique_ptr<Event> ContextImpl::TakeWithoutMachine(osip_message_t *msg, std::string key, Waiting w)
{
    w.key = std::move(key);
    const int tid = nextWaitingTid_;
    nextWaitingTid_ = nextWaitingTid_ == std::numeric_limits<int>::max() ? kFirstWaitingTid : nextWaitingTid_ + 1;
    pendingNist_[w.key] = tid;
    waiting_[tid] = std::move(w);
    auto e = std::make_unique<Event>();
    e->type = MSG_IS_NOTIFY(msg) ? EventType::SubscriptionNotify : EventType::MessageNew;
    e->tid = tid;
    e->request = msg;
    if (options_.onIdleRequest) {
        std::lock_guard lk(evMu_);
        // Idle: the loop holds no event and nothing is queued, so no
        // earlier event is still unhandled. Events are made on this thread,
        // so none can overtake this one while it is handled.
        if (events_.empty() && !loopHolds_ && handedOver_ == 0 && !quit_) {
            ++handedOver_;
            e->sourceHost = curHost_;
            e->sourcePort = curPort_;
            return e;
        }
    }
    Push(std::move(e));
    return nullptr;
}

// Under mu_ (lk). Takes answer (may be null: the plain answer of status).
// The datagram goes out after lk is left, so the receiving thread is not
// held up by the send.
int ContextImpl::SendWaitingAnswer(std::unique_lock<std::recursive_mutex> &lk,
                                   std::unordered_map<int, Waiting>::iterator it, int status, osip_message_t *answer)
{
    std::string text;
    if (answer) {
        status = answer->status_code;
        text = ToText(answer);
    } else {
        text = AnswerText(it->second, status);
    }
    if (text.empty()) {
        lk.unlock();
        if (answer)
            osip_message_free(answer);
        return kErrSyntax;
    }
    std::string host = it->second.host;
    const int port = it->second.port;
    Listener *sock = HoldSocket();
    // The datagram is made before the text goes to the kept answers, so
    // neither the text nor the request key is copied for them.
    CVMemoryBuffer *datagram = nullptr;
    int rc = MakeDatagram(sock, text, host, datagram);
    if (status >= 200) {
        pendingNist_.erase(it->second.key);
        RememberAnswer(std::move(it->second.key), std::move(text), it->second.invite);
        waiting_.erase(it);
    }
    lk.unlock();
    if (answer)
        osip_message_free(answer);
    if (rc == kOk)
        rc = SendDatagram(sock, datagram, host, port);
    if (sock)
        sock->Release();
    return rc == kErrNetwork ? kOk : rc; // a lost datagram is the peer's retransmission to fix
}

bool ContextImpl::ByeMatchesDialog(const Call &call, osip_message_t *sip) const
{
    const osip_dialog_t *dialog = call.dialog;
    if (!dialog || !dialog->local_tag || !dialog->remote_tag || !sip->from || !sip->to)
        return false;
    osip_generic_param_t *fromTag = nullptr, *toTag = nullptr;
    if (FindTag(&sip->from->gen_params, &fromTag) != 0 || !fromTag || !fromTag->gvalue)
        return false;
    if (FindTag(&sip->to->gen_params, &toTag) != 0 || !toTag || !toTag->gvalue)
        return false;
    return std::strcmp(fromTag->gvalue, dialog->remote_tag) == 0 && std::strcmp(toTag->gvalue, dialog->local_tag) == 0 &&
           curHost_ == call.peerHost && curPort_ == call.peerPort;
}

void ContextImpl::HandleNistRequest(osip_transaction_t *tr, osip_message_t *sip)
{
    const std::string method = sip && sip->sip_method ? sip->sip_method : "";
    if (method == "BYE") {
        Call *call = CallByCallId(MessageCallId(sip));
        answerable_[tr->transactionid] = tr;
        // A BYE ends a dialog only with its Call-ID, both of its tags and from
        // the peer that answered: anyone else who learnt the Call-ID would
        // otherwise drop our record while the media streams on.
        if (!call || !call->dialog || !ByeMatchesDialog(*call, sip)) {
            deferred_.emplace_back(tr->transactionid, 481);
            return;
        }
        auto e = std::make_unique<Event>();
        e->type = EventType::CallClosed;
        e->cid = call->cid;
        e->did = call->did;
        osip_message_clone(sip, &e->request);
        calls_.erase(call->cid);
        deferred_.emplace_back(tr->transactionid, 200);
        Push(std::move(e));
        return;
    }
    if (method == "CANCEL") {
        answerable_[tr->transactionid] = tr;
        deferred_.emplace_back(tr->transactionid, 481);
        return;
    }
    answerable_[tr->transactionid] = tr;
    auto e = std::make_unique<Event>();
    e->type = method == "NOTIFY" ? EventType::SubscriptionNotify : EventType::MessageNew;
    e->tid = tr->transactionid;
    osip_message_clone(sip, &e->request);
    Push(std::move(e));
}

void ContextImpl::HandleIctAnswer(osip_transaction_t *tr, osip_message_t *sip, bool again)
{
    const int cid = static_cast<int>(reinterpret_cast<intptr_t>(osip_transaction_get_reserved1(tr)));
    Call *call = CallByCid(cid);
    if (!call || !sip)
        return;
    if (again || call->dialog) {
        if (call->ack)
            Transmit(ToText(call->ack), call->ackHost, call->ackPort);
        return;
    }
    call->finalSeen = true;
    if (osip_dialog_init_as_uac(&call->dialog, sip) != 0) {
        call->dialog = nullptr;
        return;
    }
    call->did = ++nextDid_;
    call->peerHost = curHost_;
    call->peerPort = curPort_;
    auto e = std::make_unique<Event>();
    e->type = EventType::CallAnswered;
    e->cid = call->cid;
    e->did = call->did;
    e->status = sip->status_code;
    osip_message_clone(sip, &e->response);
    if (call->invite)
        osip_message_clone(call->invite, &e->request);
    Push(std::move(e));
}

void ContextImpl::HandleIctFailure(osip_transaction_t *tr, int status, osip_message_t *sip)
{
    const int cid = static_cast<int>(reinterpret_cast<intptr_t>(osip_transaction_get_reserved1(tr)));
    Call *call = CallByCid(cid);
    if (!call || call->dialog)
        return;
    if (status < 400) {
        // A redirect ends the transaction without a call; it is not a failure.
        calls_.erase(cid);
        return;
    }
    auto e = std::make_unique<Event>();
    e->type = EventType::CallRequestFailure;
    e->cid = cid;
    e->status = status;
    if (sip)
        osip_message_clone(sip, &e->response);
    if (call->invite)
        osip_message_clone(call->invite, &e->request);
    calls_.erase(cid);
    Push(std::move(e));
}

// ---------------------------------------------------------------------------
// Answers
// ---------------------------------------------------------------------------

ContextImpl::Waiting ContextImpl::AnswerPieces(osip_message_t *req)
{
    Waiting w;
    for (int i = 0; i < osip_list_size(&req->vias); ++i)
        w.head += "Via: " + HeaderText(static_cast<osip_via_t *>(osip_list_get(&req->vias, i)), osip_via_to_str) +
                  "\r\n";
    w.head += "From: " + HeaderText(req->from, osip_from_to_str) + "\r\n";
    w.to = HeaderText(req->to, osip_to_to_str);
    osip_generic_param_t *tag = nullptr;
    w.toHasTag = req->to && FindTag(&req->to->gen_params, &tag) == 0;
    w.tail = "Call-ID: " + HeaderText(req->call_id, osip_call_id_to_str) + "\r\n";
    w.tail += "CSeq: " + HeaderText(req->cseq, osip_cseq_to_str) + "\r\n";
    return w;
}

std::string ContextImpl::AnswerText(const Waiting &w, int status)
{
    const char *reason = osip_message_get_reason(status);
    std::string text = "SIP/2.0 " + std::to_string(status) + " " + (reason ? reason : "Unknown") + "\r\n";
    text += w.head;
    text += "To: " + w.to;
    if (status > 100 && !w.toHasTag)
        text += ";tag=" + ToTagFor(w);
    text += "\r\n";
    text += w.tail;
    text += "User-Agent: " + options_.userAgent + "\r\n";
    text += "Content-Length: 0\r\n\r\n";
    return text;
}

std::string ContextImpl::BuildAnswerText(osip_message_t *req, int status)
{
    return AnswerText(AnswerPieces(req), status);
}

void ContextImpl::AnswerStateless(osip_message_t *request, int status, const std::string &host, int port)
{
    Transmit(BuildAnswerText(request, status), host, port);
}

int ContextImpl::BuildAnswer(int tid, int status, osip_message_t **answer)
{
    std::lock_guard lk(mu_);
    if (!answer)
        return kErrBadParameter;
    *answer = nullptr;
    if (!osip_)
        return kErrWrongState;
    if (status < 100 || status > 699)
        return kErrBadParameter;
    std::string text;
    if (auto w = waiting_.find(tid); w != waiting_.end()) {
        text = AnswerText(w->second, status);
    } else {
        auto it = answerable_.find(tid);
        if (it == answerable_.end() || !it->second->orig_request)
            return kErrNotFound;
        text = BuildAnswerText(it->second->orig_request, status);
    }
    return ParseDatagram(text.data(), text.size(), text.size() + 1, answer);
}

int ContextImpl::SendAnswer(int tid, int status, osip_message_t *answer)
{
    std::unique_lock lk(mu_);
    if (auto w = waiting_.find(tid); w != waiting_.end()) {
        if (!answer && (status < 100 || status > 699))
            return kErrBadParameter;
        if (!osip_) {
            if (answer)
                osip_message_free(answer);
            return kErrWrongState;
        }
        // The layer takes no calls: a 2xx would open a dialog it does not keep.
        const int given = answer ? answer->status_code : status;
        if (w->second.invite && given >= 200 && given < 300) {
            if (answer)
                osip_message_free(answer);
            return kErrBadParameter;
        }
        return SendWaitingAnswer(lk, w, status, answer);
    }
    if (!answer && status >= 200 && status <= 699) {
        auto it = answerable_.find(tid);
        if (osip_ && it != answerable_.end() && it->second->ctx_type == NIST && it->second->orig_request) {
            // A plain final answer of a waiting non-INVITE machine: sent as
            // text straight away. The machine would only build the same text
            // as a message, turn it back into text and then be freed.
            osip_transaction_t *tr = it->second;
            answerable_.erase(it);
            const std::string text = BuildAnswerText(tr->orig_request, status);
            std::string host;
            int port = 0;
            const int rc = AnswerTarget(tr->orig_request, host, port) ? Transmit(text, host, port) : kErrSyntax;
            const std::string key = RequestKey(tr->orig_request);
            pendingNist_.erase(key);
            RememberAnswer(key, text);
            osip_transaction_free(tr);
            return rc == kErrNetwork ? kOk : rc; // a lost datagram is the peer's retransmission to fix
        }
    }
    if (!answer) {
        const int rc = BuildAnswer(tid, status, &answer);
        if (rc != kOk)
            return rc;
    }
    auto it = answerable_.find(tid);
    if (!osip_ || it == answerable_.end()) {
        osip_message_free(answer);
        return kErrNotFound;
    }
    osip_transaction_t *tr = it->second;
    const int finalStatus = answer->status_code;
    if (finalStatus >= 200)
        answerable_.erase(it);
    osip_event_t *evt = osip_new_outgoing_sipmessage(answer);
    if (!evt) {
        osip_message_free(answer);
        return kErrNoMemory;
    }
    if (tr->ctx_type != NIST) {
        osip_transaction_add_event(tr, evt);
        Execute();
        return kOk;
    }
    evt->transactionid = tr->transactionid;
    const std::string key = tr->orig_request ? RequestKey(tr->orig_request) : std::string();
    osip_transaction_execute(tr, evt);
    // A send failure may have ended the machine (it is then in dead_).
    const bool ended = std::find(dead_.begin(), dead_.end(), tr) != dead_.end();
    if (finalStatus >= 200) {
        pendingNist_.erase(key);
        if (!ended) {
            // The answer is kept for retransmissions; the machine goes now.
            if (tr->last_response)
                RememberAnswer(key, ToText(tr->last_response));
            osip_transaction_free(tr);
        }
    }
    FreeDead();
    if (!deferred_.empty()) {
        std::vector<std::pair<int, int>> answers;
        answers.swap(deferred_);
        for (auto [tid, st] : answers)
            SendAnswer(tid, st, nullptr);
    }
    return kOk;
}

// ---------------------------------------------------------------------------
// Requests and calls
// ---------------------------------------------------------------------------

int ContextImpl::BuildRequest(osip_message_t **request, const char *method, const char *to, const char *from,
                              const char *route, const char *subject)
{
    std::lock_guard lk(mu_);
    if (!request)
        return kErrBadParameter;
    *request = nullptr;
    if (!osip_ || !running_)
        return kErrWrongState;
    if (!method || !*method || !to || !*to || !from || !*from)
        return kErrBadParameter;
    const std::string uri = BareUri(to);
    std::string host;
    int port = 0;
    if (!HostPortOfUri(uri, host, port))
        return kErrSyntax;
    const std::string local = LocalHostFor(from);
    std::string fromText = from;
    if (fromText.find(";tag=") == std::string::npos) {
        if (fromText.find('<') == std::string::npos)
            fromText = "<" + fromText + ">";
        fromText += ";tag=" + Random(10);
    }
    std::string toText = to;
    if (toText.find('<') == std::string::npos)
        toText = "<" + toText + ">";
    std::string fromUser;
    {
        osip_uri_t *u = nullptr;
        if (osip_uri_init(&u) == 0) {
            if (osip_uri_parse(u, BareUri(from).c_str()) == 0 && u->username)
                fromUser = u->username;
            osip_uri_free(u);
        }
    }
    std::string text = std::string(method) + " " + uri + " SIP/2.0\r\n";
    text += "Via: SIP/2.0/UDP " + local + ":" + std::to_string(boundPort_) + ";rport;branch=z9hG4bK" + Random(16) +
            "\r\n";
    if (route && *route)
        text += std::string("Route: ") + route + "\r\n";
    text += "From: " + fromText + "\r\n";
    text += "To: " + toText + "\r\n";
    text += "Call-ID: " + Random(24) + "\r\n";
    text += std::string("CSeq: 20 ") + method + "\r\n";
    if (std::strcmp(method, "INVITE") == 0)
        text += "Contact: <sip:" + (fromUser.empty() ? std::string() : fromUser + "@") + local + ":" +
                std::to_string(boundPort_) + ">\r\n";
    text += "Max-Forwards: 70\r\n";
    if (subject && *subject)
        text += std::string("Subject: ") + subject + "\r\n";
    text += "User-Agent: " + options_.userAgent + "\r\n";
    text += "Content-Length: 0\r\n\r\n";
    return ParseDatagram(text.data(), text.size(), text.size() + 1, request);
}

int ContextImpl::SendRequest(osip_message_t *request)
{
    std::lock_guard lk(mu_);
    if (!request)
        return kErrBadParameter;
    if (!osip_ || !running_ || !sock_) {
        osip_message_free(request);
        return kErrWrongState;
    }
    osip_transaction_t *tr = nullptr;
    if (osip_transaction_init(&tr, NICT, osip_, request) != 0) {
        osip_message_free(request);
        return kErrSyntax;
    }
    if (tr->nict_context && options_.transactionTimeout.count() > 0) {
        // The machine computed its deadline at init: move it with the length.
        tr->nict_context->timer_f_length = static_cast<int>(options_.transactionTimeout.count());
        osip_gettimeofday(&tr->nict_context->timer_f_start, nullptr);
        add_gettimeofday(&tr->nict_context->timer_f_start, tr->nict_context->timer_f_length);
    }
    const int tid = tr->transactionid;
    osip_event_t *evt = osip_new_outgoing_sipmessage(request);
    if (!evt) {
        osip_remove_transaction(osip_, tr);
        osip_transaction_free(tr);
        osip_message_free(request);
        return kErrNoMemory;
    }
    osip_transaction_add_event(tr, evt);
    Execute();
    return tid > 0 ? tid : 1;
}

int ContextImpl::SendInvite(osip_message_t *invite)
{
    std::lock_guard lk(mu_);
    if (!invite)
        return kErrBadParameter;
    if (!osip_ || !running_ || !sock_) {
        osip_message_free(invite);
        return kErrWrongState;
    }
    auto call = std::make_unique<Call>();
    call->cid = ++nextCid_;
    call->callId = MessageCallId(invite);
    if (osip_message_clone(invite, &call->invite) != 0) {
        osip_message_free(invite);
        return kErrNoMemory;
    }
    osip_transaction_t *tr = nullptr;
    if (osip_transaction_init(&tr, ICT, osip_, invite) != 0) {
        osip_message_free(invite);
        return kErrSyntax;
    }
    if (tr->ict_context && options_.transactionTimeout.count() > 0) {
        tr->ict_context->timer_b_length = static_cast<int>(options_.transactionTimeout.count());
        osip_gettimeofday(&tr->ict_context->timer_b_start, nullptr);
        add_gettimeofday(&tr->ict_context->timer_b_start, tr->ict_context->timer_b_length);
    }
    osip_transaction_set_reserved1(tr, reinterpret_cast<void *>(static_cast<intptr_t>(call->cid)));
    const int cid = call->cid;
    calls_[cid] = std::move(call);
    osip_event_t *evt = osip_new_outgoing_sipmessage(invite);
    if (!evt) {
        calls_.erase(cid);
        osip_remove_transaction(osip_, tr);
        osip_transaction_free(tr);
        osip_message_free(invite);
        return kErrNoMemory;
    }
    osip_transaction_add_event(tr, evt);
    Execute();
    return cid;
}

std::string ContextImpl::CallIdOf(int cid)
{
    std::lock_guard lk(mu_);
    Call *call = CallByCid(cid);
    return call ? call->callId : std::string();
}

// In-dialog request text (ACK or BYE) from the dialog's state.
namespace {
std::string DialogRequestText(const osip_dialog_t *d, const char *method, int cseq, const std::string &via,
                              const std::string &userAgent, std::string &targetUri)
{
    targetUri.clear();
    if (d->remote_contact_uri && d->remote_contact_uri->url)
        targetUri = HeaderText(d->remote_contact_uri->url, osip_uri_to_str);
    if (targetUri.empty() && d->remote_uri && d->remote_uri->url)
        targetUri = HeaderText(d->remote_uri->url, osip_uri_to_str);
    std::string text = std::string(method) + " " + targetUri + " SIP/2.0\r\n";
    text += via;
    // The route set of the caller's dialog is kept in reverse order of the
    // Record-Route headers.
    for (int i = osip_list_size(&d->route_set) - 1; i >= 0; --i)
        text += "Route: " +
                HeaderText(static_cast<osip_record_route_t *>(osip_list_get(&d->route_set, i)), osip_from_to_str) +
                "\r\n";
    text += "From: " + HeaderText(d->local_uri, osip_from_to_str) + "\r\n";
    text += "To: " + HeaderText(d->remote_uri, osip_to_to_str) + "\r\n";
    text += std::string("Call-ID: ") + (d->call_id ? d->call_id : "") + "\r\n";
    text += "CSeq: " + std::to_string(cseq) + " " + method + "\r\n";
    text += "Max-Forwards: 70\r\n";
    text += "User-Agent: " + userAgent + "\r\n";
    text += "Content-Length: 0\r\n\r\n";
    return text;
}
} // namespace

int ContextImpl::BuildAck(int did, osip_message_t **ack)
{
    std::lock_guard lk(mu_);
    if (!ack)
        return kErrBadParameter;
    *ack = nullptr;
    Call *call = CallByDid(did);
    if (!osip_ || !call || !call->dialog || !call->invite || !call->invite->cseq)
        return kErrNotFound;
    const std::string local = LocalHostFor(HeaderText(call->dialog->local_uri, osip_from_to_str));
    const std::string via =
        "Via: SIP/2.0/UDP " + local + ":" + std::to_string(boundPort_) + ";rport;branch=z9hG4bK" + Random(16) + "\r\n";
    std::string target;
    const std::string text = DialogRequestText(call->dialog, "ACK", std::atoi(detail::Str(call->invite->cseq->number).c_str()),
                                               via, options_.userAgent, target);
    return ParseDatagram(text.data(), text.size(), text.size() + 1, ack);
}

int ContextImpl::SendAck(int did, osip_message_t *ack)
{
    std::lock_guard lk(mu_);
    if (!ack)
        return kErrBadParameter;
    Call *call = CallByDid(did);
    if (!osip_ || !call || !sock_) {
        osip_message_free(ack);
        return kErrNotFound;
    }
    std::string host;
    int port = 0;
    osip_route_t *route = nullptr;
    if (osip_message_get_route(ack, 0, &route) >= 0 && route && route->url && route->url->host) {
        host = route->url->host;
        port = route->url->port ? std::atoi(route->url->port) : 5060;
    } else if (!HostPortOfUri(MessageRequestUri(ack), host, port)) {
        osip_message_free(ack);
        return kErrSyntax;
    }
    const int rc = Transmit(ToText(ack), host, port);
    if (call->ack)
        osip_message_free(call->ack);
    call->ack = ack;
    call->ackHost = host;
    call->ackPort = port;
    return rc;
}

int ContextImpl::SendInDialog(Call &call, const char *method)
{
    osip_dialog_t *d = call.dialog;
    const std::string local = LocalHostFor(HeaderText(d->local_uri, osip_from_to_str));
    const std::string via =
        "Via: SIP/2.0/UDP " + local + ":" + std::to_string(boundPort_) + ";rport;branch=z9hG4bK" + Random(16) + "\r\n";
    if (d->local_cseq < 20)
        d->local_cseq = 20;
    ++d->local_cseq;
    std::string target;
    const std::string text = DialogRequestText(d, method, d->local_cseq, via, options_.userAgent, target);
    osip_message_t *req = nullptr;
    if (ParseDatagram(text.data(), text.size(), text.size() + 1, &req) != kOk)
        return kErrSyntax;
    return SendRequest(req) > 0 ? kOk : kErrNetwork;
}

int ContextImpl::SendCancel(Call &call)
{
    osip_message_t *inv = call.invite;
    if (!inv || osip_list_size(&inv->vias) == 0)
        return kErrWrongState;
    std::string text = "CANCEL " + MessageRequestUri(inv) + " SIP/2.0\r\n";
    text += "Via: " + HeaderText(static_cast<osip_via_t *>(osip_list_get(&inv->vias, 0)), osip_via_to_str) + "\r\n";
    for (int i = 0; i < osip_list_size(&inv->routes); ++i)
        text += "Route: " + HeaderText(static_cast<osip_route_t *>(osip_list_get(&inv->routes, i)), osip_from_to_str) +
                "\r\n";
    text += "From: " + HeaderText(inv->from, osip_from_to_str) + "\r\n";
    text += "To: " + HeaderText(inv->to, osip_to_to_str) + "\r\n";
    text += "Call-ID: " + call.callId + "\r\n";
    text += "CSeq: " + detail::Str(inv->cseq->number) + " CANCEL\r\n";
    text += "Max-Forwards: 70\r\n";
    text += "User-Agent: " + options_.userAgent + "\r\n";
    text += "Content-Length: 0\r\n\r\n";
    osip_message_t *req = nullptr;
    if (ParseDatagram(text.data(), text.size(), text.size() + 1, &req) != kOk)
        return kErrSyntax;
    call.cancelSent = true;
    call.cancelAt = std::chrono::steady_clock::now();
    return SendRequest(req) > 0 ? kOk : kErrNetwork;
}

int ContextImpl::Terminate(int cid, int did)
{
    std::lock_guard lk(mu_);
    if (!osip_ || !running_)
        return kErrWrongState;
    Call *call = cid > 0 ? CallByCid(cid) : CallByDid(did);
    if (!call)
        return kErrNotFound;
    if (call->dialog) {
        const int rc = SendInDialog(*call, "BYE");
        calls_.erase(call->cid);
        return rc;
    }
    if (call->cancelSent)
        return kOk;
    return SendCancel(*call);
}

// ---------------------------------------------------------------------------
// Context
// ---------------------------------------------------------------------------

Context::Context() : impl_(std::make_unique<ContextImpl>()) {}
Context::~Context() = default;

int Context::Init(const ContextOptions &options) { return impl_->Init(options); }
int Context::ListenAddr(int port) { return impl_->ListenAddr(port); }
int Context::BoundPort() const
{
    std::lock_guard lk(impl_->mu_);
    return impl_->boundPort_;
}
std::unique_ptr<Event> Context::EventWait(int sec, int ms)
{
    return impl_->EventWait(std::chrono::milliseconds(std::max(0, sec) * 1000LL + std::max(0, ms)));
}
void Context::Lock() { impl_->mu_.lock(); }
void Context::Unlock() { impl_->mu_.unlock(); }
void Context::Quit() { impl_->Quit(); }
bool Context::Running() const
{
    std::lock_guard lk(impl_->mu_);
    return impl_->running_ && impl_->sock_;
}

int Context::MessageBuildAnswer(int tid, int status, osip_message_t **answer)
{
    return impl_->BuildAnswer(tid, status, answer);
}
int Context::MessageSendAnswer(int tid, int status, osip_message_t *answer)
{
    return impl_->SendAnswer(tid, status, answer);
}
int Context::MessageBuildRequest(osip_message_t **request, const char *method, const char *to, const char *from,
                                 const char *route)
{
    return impl_->BuildRequest(request, method, to, from, route, nullptr);
}
int Context::MessageSendRequest(osip_message_t *request) { return impl_->SendRequest(request); }
int Context::CallBuildInitialInvite(osip_message_t **invite, const char *to, const char *from, const char *route,
                                    const char *subject)
{
    return impl_->BuildRequest(invite, "INVITE", to, from, route, subject);
}
int Context::CallSendInitialInvite(osip_message_t *invite) { return impl_->SendInvite(invite); }
std::string Context::CallIdOf(int cid) { return impl_->CallIdOf(cid); }
int Context::CallBuildAck(int did, osip_message_t **ack) { return impl_->BuildAck(did, ack); }
int Context::CallSendAck(int did, osip_message_t *ack) { return impl_->SendAck(did, ack); }
int Context::CallTerminate(int cid, int did) { return impl_->Terminate(cid, did); }

void Context::InjectDatagram(const char *bytes, std::size_t length, const std::string &host, int port)
{
    if (bytes)
        impl_->OnDatagram(bytes, length, host, port);
}

std::uint64_t Context::DroppedRequests() const { return impl_->dropped_.load(); }

std::size_t Context::QueuedEvents() const
{
    std::lock_guard lk(impl_->evMu_);
    return impl_->events_.size();
}

std::size_t Context::KeptAnswerCount()
{
    std::lock_guard lk(impl_->mu_);
    return impl_->completed_.Size() + impl_->refusedInvites_.Size();
}

std::size_t Context::CallCount()
{
    std::lock_guard lk(impl_->mu_);
    return impl_->calls_.size();
}

std::size_t Context::TransactionCount()
{
    std::lock_guard lk(impl_->mu_);
    if (!impl_->osip_)
        return 0;
    osip_t *o = impl_->osip_;
    return static_cast<std::size_t>(osip_list_size(&o->osip_ict_transactions) +
                                    osip_list_size(&o->osip_ist_transactions) +
                                    osip_list_size(&o->osip_nict_transactions) +
                                    osip_list_size(&o->osip_nist_transactions)) +
           impl_->pendingNist_.size(); // waiting non-INVITE machines live outside the lists
}

} // namespace psip
