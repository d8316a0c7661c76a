// The context of plexa_sip: the UDP transport, libosip2's transaction
// machines with their timers, the calls (dialogs of our own INVITEs) and the
// application event queue.
//
// Every touch of libosip2 state happens under `mu_` (recursive: the public
// calls take it themselves and may be called by a holder of Lock()). The
// event queue has its own mutex so EventWait never holds `mu_` while it
// waits. Transactions that libosip2 ends are removed in its kill callback and
// freed after the machine run that ended them.
#include "SipContext_p.h"

namespace psip {

// ---------------------------------------------------------------------------
// Transport and timer
// ---------------------------------------------------------------------------

namespace {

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

void PrepareSipParser()
{
    // libosip2 makes its parser tables at its first osip_init only (a later
    // one, and osip_release, leave them): a first osip_init here, under the
    // lock every osip_init of this library takes, is the one making of the
    // process. Another parser_init would wipe the tables while a thread
    // parses.
    static std::once_flag once;
    std::call_once(once, [] {
        std::lock_guard g(g_osipInitMutex);
        osip_t *first = nullptr;
        if (osip_init(&first) == 0)
            osip_release(first);
    });
}

namespace detail {
void EnsureParserReady() { PrepareSipParser(); }
} // namespace detail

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
