// The context's requests: MESSAGE-like requests, INVITEs and the calls
// they make (ACK, BYE, CANCEL).
#include "SipContext_p.h"

namespace psip {

// ---------------------------------------------------------------------------
// Requests and calls
// ---------------------------------------------------------------------------

int ContextImpl::BuildRequest(osip_message_t **request, const char *method, const char *to, const char *from,
                              const char *route, const char *subject)
{
    // Calls nest under mu_: Terminate holds it while SendInDialog or SendCancel enters
    // SendRequest, which locks it again. This works only because mu_ is recursive.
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
    // host and port are not used further; the call only rejects a target with no usable host
    // before any text is built.
    if (!HostPortOfUri(uri, host, port))
        return kErrSyntax;
    const std::string local = LocalHostFor(from);
    std::string fromText = from;
    // A tag the caller already put in From is kept. A bare URI is bracketed first, since a ";tag="
    // after it could be read as a URI parameter: sip:bob@host becomes <sip:bob@host>;tag=...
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
        // The user part is needed only for the Contact below. If From does not parse or has no
        // user, fromUser stays empty and Contact carries just host and port.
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
    // SendInDialog uses the same 20 as its floor, so later requests of a call count on from here.
    text += std::string("CSeq: 20 ") + method + "\r\n";
    if (std::strcmp(method, "INVITE") == 0)
        text += "Contact: <sip:" + (fromUser.empty() ? std::string() : fromUser + "@") + local + ":" +
                std::to_string(boundPort_) + ">\r\n";
    text += "Max-Forwards: 70\r\n";
    if (subject && *subject)
        text += std::string("Subject: ") + subject + "\r\n";
    text += "User-Agent: " + options_.userAgent + "\r\n";
    text += "Content-Length: 0\r\n\r\n";
    // The limit is one above the text's own length, so options_.maxDatagram does not apply to
    // requests built here.
    return ParseDatagram(text.data(), text.size(), text.size() + 1, request);
}

// Takes request: it is freed on each error return and otherwise belongs to the transaction, so the
// caller must not touch it afterwards. Success is a result above 0, which is what SendInDialog and
// SendCancel test.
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
        // Despite its name, timer_f_start holds the moment of expiry: now plus the length in
        // milliseconds, so 5000 ends the wait five seconds from here. A timeout of 0 leaves the
        // machine's own deadline alone.
        osip_gettimeofday(&tr->nict_context->timer_f_start, nullptr);
        add_gettimeofday(&tr->nict_context->timer_f_start, tr->nict_context->timer_f_length);
    }
    const int tid = tr->transactionid;
    osip_event_t *evt = osip_new_outgoing_sipmessage(request);
    if (!evt) {
        osip_remove_transaction(osip_, tr);
        osip_transaction_free(tr);
        // The machine takes the message over only when it runs the event, so here it still has to
        // be freed separately.
        osip_message_free(request);
        return kErrNoMemory;
    }
    osip_transaction_add_event(tr, evt);
    Execute();
    // An id of 0 would look like a failure to callers testing for a result above 0, so it is
    // returned as 1.
    return tid > 0 ? tid : 1;
}

// Takes invite as SendRequest does, but returns the call's cid, not the transaction id. The answer
// or failure arrives later as an event with that cid.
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
    // The machine will own invite, so the call keeps its own copy: BuildAck reads its CSeq,
    // SendCancel its Via and routes, and the call's events carry it as their request.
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
    // The number is stored rather than a Call pointer: HandleIctAnswer and HandleIctFailure look
    // it up again, and find nothing if the call was erased meanwhile, instead of following a
    // dangling pointer.
    osip_transaction_set_reserved1(tr, reinterpret_cast<void *>(static_cast<intptr_t>(call->cid)));
    const int cid = call->cid;
    // The record must be in calls_ before the machine runs, because the handlers ignore a cid they
    // cannot find. The move empties call, hence the copy of cid.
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

// Returns a copy, so the text outlives the lock and the call; an unknown or already erased cid
// gives an empty string.
std::string ContextImpl::CallIdOf(int cid)
{
    std::lock_guard lk(mu_);
    Call *call = CallByCid(cid);
    return call ? call->callId : std::string();
}

// In-dialog request text (ACK or BYE) from the dialog's state.
namespace {
// The request goes to the peer's Contact, or to its dialog URI when there is none; targetUri
// returns the choice. via must be a complete header line with its line end.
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
    // The dialog exists only once HandleIctAnswer has seen a 2xx, so an unanswered call gives
    // kErrNotFound and a null *ack.
    if (!osip_ || !call || !call->dialog || !call->invite || !call->invite->cseq)
        return kErrNotFound;
    const std::string local = LocalHostFor(HeaderText(call->dialog->local_uri, osip_from_to_str));
    const std::string via =
        "Via: SIP/2.0/UDP " + local + ":" + std::to_string(boundPort_) + ";rport;branch=z9hG4bK" + Random(16) + "\r\n";
    std::string target;
    // An ACK repeats the INVITE's CSeq number, so it comes from the kept INVITE and local_cseq is
    // not advanced: "20 INVITE" is confirmed by "20 ACK".
    const std::string text = DialogRequestText(call->dialog, "ACK", std::atoi(detail::Str(call->invite->cseq->number).c_str()),
                                               via, options_.userAgent, target);
    return ParseDatagram(text.data(), text.size(), text.size() + 1, ack);
}

// Sends outside any transaction, as nothing answers an ACK. Takes ack and keeps it with its
// destination, so that Receive and HandleIctAnswer can repeat it when the peer repeats its 2xx.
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
    // The first Route is the next hop and wins over the request URI. Without a port it means 5060:
    // <sip:proxy;lr> sends to proxy, port 5060.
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
    // Kept even if the send failed: the peer's next 2xx then triggers another try.
    call->ack = ack;
    call->ackHost = host;
    call->ackPort = port;
    return rc;
}

// Runs under mu_ and needs call.dialog set, which Terminate checks. The transaction id is not
// passed on; success is just kOk.
int ContextImpl::SendInDialog(Call &call, const char *method)
{
    osip_dialog_t *d = call.dialog;
    const std::string local = LocalHostFor(HeaderText(d->local_uri, osip_from_to_str));
    const std::string via =
        "Via: SIP/2.0/UDP " + local + ":" + std::to_string(boundPort_) + ";rport;branch=z9hG4bK" + Random(16) + "\r\n";
    // Each new request in the dialog needs a higher CSeq than the last. The floor covers a dialog
    // with a lower count: 0 becomes 20 and goes out as 21, while 25 goes out as 26.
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

// A CANCEL is matched to its INVITE by what they share, so request URI, top Via with its branch,
// Call-ID and CSeq number are copied from the kept INVITE, not made afresh.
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
    // Set before the send, so from here on Terminate answers kOk without a second CANCEL, whatever
    // SendRequest returns. A text that fails to parse leaves it unset.
    call.cancelSent = true;
    call.cancelAt = std::chrono::steady_clock::now();
    return SendRequest(req) > 0 ? kOk : kErrNetwork;
}

// A cid above 0 decides alone; did is looked up only otherwise. An answered call gets a BYE, an
// unanswered one a CANCEL.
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
        // The record goes whatever the BYE's result, and call dangles afterwards. No CallClosed
        // event is pushed here.
        calls_.erase(call->cid);
        return rc;
    }
    if (call->cancelSent)
        return kOk;
    // The record stays, since the INVITE is still open: HandleIctFailure erases it on a refusal,
    // and if a 2xx crosses the CANCEL, the call gains a dialog and a further Terminate sends BYE.
    return SendCancel(*call);
}

} // namespace psip
