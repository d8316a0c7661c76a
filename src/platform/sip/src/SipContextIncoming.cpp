// The context's incoming datagrams (parsing, transactions, requests that
// wait for the application) and its answers to requests.
#include "SipContext_p.h"

namespace psip {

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

} // namespace psip
