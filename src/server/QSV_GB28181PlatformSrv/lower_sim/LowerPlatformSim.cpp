// The simulated lower platform (see LowerPlatformSim.h). Messages are built
// as text here; libosip2's parser reads what arrives.
#include "LowerPlatformSim.h"

#include <QCL_CommonHelper/CodePage.h>
#include <QSV_NetworkHelper/VUdpSocketIO.h>

#include <openssl/evp.h>
#include <osipparser2/osip_parser.h>
#include <plexa_sip/SipAgent.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace gbsim {

namespace {

// The digest calculation hashes the hex text of earlier hashes, so the letters must be lower case
// or the result differs. The 16 bytes of an MD5 become 32 characters.
std::string Md5Hex(const std::string &text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr);
    static const char *hex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        // High half first: the byte 0xA7 becomes "a7".
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

// Turns a parsed header into text with the matching libosip2 function `fn`. That function
// allocates the text, which is copied and released here. A missing header or a failed conversion
// gives an empty string, so callers need not check first.
template <class H, class F> std::string HText(H *h, F fn)
{
    char *out = nullptr;
    if (!h || fn(h, &out) != 0 || !out)
        return {};
    std::string s(out);
    osip_free(out);
    return s;
}

// A header line's value taken from the raw text (first match, any case).
std::string RawHeader(const std::string &raw, const std::string &name)
{
    // The lower-case copy serves the search alone. It has the same length as the original, so a
    // position found in it also holds in `raw`, from which the value is taken with its case kept.
    const std::string lower = [&] {
        std::string s = raw;
        for (char &c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }();
    // The line break in front makes the name match only at the start of a header line: "Subject"
    // is not found inside another header's value.
    std::string key = "\r\n" + name + ":";
    for (char &c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto at = lower.find(key);
    if (at == std::string::npos)
        return {};
    auto begin = at + key.size();
    while (begin < raw.size() && raw[begin] == ' ')
        ++begin;
    const auto end = raw.find("\r\n", begin);
    // If no line break follows, `end - begin` is a very large count, and substr stops at the end
    // of the text.
    return raw.substr(begin, end - begin);
}

} // namespace

// ---------------------------------------------------------------------------
// Impl
// ---------------------------------------------------------------------------

class SimSocket;

// The state shared by the socket's thread, the test's thread and the helpers. `mu` guards the
// records, the settings, the calls and the registration state; `cv` is notified when a message has
// been taken in. The lock is not recursive, so code that holds it must not call a public method
// that takes it.
struct LowerPlatformSim::Impl {
    LowerPlatformSim *owner = nullptr;
    SimSocket *sock = nullptr;
    mutable std::mutex mu;
    std::condition_variable cv;
    // The latest messages (see LowerPlatformSim::kKeptMessages), oldest
    // first, and how many of each kind arrived since the start.
    std::deque<Received> received;
    // Sum of the raw sizes in `received`, kept up to date by Record() so that the size limit needs
    // no walk over the list.
    std::size_t receivedBytes = 0;
    std::map<std::string, std::size_t> requestCounts;                // by method
    std::map<std::pair<std::string, int>, std::size_t> answerCounts; // by CSeq method and status
    // Call-ID + CSeq + method of the latest requests, to drop retransmissions:
    // a retransmission comes within a transaction's 32 s, far fewer
    // requests than are kept here.
    std::set<std::string> seenRequests;
    // The same keys as in `seenRequests`, in order of arrival, so that the oldest can be dropped
    // from both.
    std::deque<std::string> seenOrder;
    InviteMode inviteMode = InviteMode::Answer200;
    int failStatus = 486;
    // Answer200: the final answer of an INVITE comes this long after it,
    // from a helper (a platform that takes its time to reach the camera).
    std::chrono::milliseconds inviteDelay{0};
    bool stopping = false; // ends the helpers' delays
    // Used together with `mu` and `stopping`. It is apart from `cv` so that arriving messages do
    // not wake the delayed answers.
    std::condition_variable stopCv;
    std::vector<CatalogItem> catalog;
    bool answerQueries = true;
    MediaSide *media = nullptr;
    std::function<void(const Received &)> requestLog;
    std::string answerSdp;
    // The WWW-Authenticate value of the latest 401, whichever request it answered.
    std::string lastChallenge;
    void Record(const Received &r);
    bool Retransmission(const std::string &key);
    std::map<std::string, std::string> pendingInvites; // Call-ID -> raw INVITE
    // One entry for each Call-ID, made when its INVITE arrives and removed when the call is
    // refused or ended by a BYE from either side.
    struct CallState {
        std::string invite;      // raw INVITE
        // Our tag in the To header. It must stay the same in each answer of the call and in our
        // own BYE, since the tag is part of what identifies the dialog.
        std::string localTag;
        std::string ackBody;
        bool confirmed = false;
        int cseq = 100;
        std::string finalAnswer; // the 2xx sent, for a retransmission
        std::string answerHost;
        int answerPort = 0;
    };
    std::map<std::string, CallState> calls;
    std::mt19937_64 rng{std::random_device{}()};
    int cseq = 1;
    std::string registerCallId;
    // A correct peer registers before it sends: set by a 200 to REGISTER.
    bool registered = false;
    bool autoRegister = true;
    std::vector<std::thread> helpers; // query answers that register first
    // Registrations in flight, and the catalogue queries that came while one
    // was: answered once it has succeeded. Without them a query that raced
    // the 200 of a registration started another registration instead of an
    // answer, and an upper platform that queries once per registration was
    // never answered.
    int registering = 0;
    // Holds the serial numbers of the queries, which is all that is needed to build their answers
    // later.
    std::vector<std::string> deferredQueries;

    // Called on the socket's thread (answers) and on the test's (requests
    // it starts): the generator has a lock of its own.
    std::mutex rngLock;
    std::string Rand()
    {
        unsigned long long value = 0;
        {
            std::lock_guard lk(rngLock);
            value = rng();
        }
        char buf[24];
        // Pads to 16 digits, so 0x1f becomes 000000000000001f; with the closing zero that fits the
        // buffer. The text serves as Call-ID, tag and branch.
        std::snprintf(buf, sizeof(buf), "%016llx", value);
        return buf;
    }
    // Takes no lock, since it is called both with `mu` held and without.
    void Send(const std::string &text, const std::string &host, int port);
    void SendQueryAnswer(const std::string &sn);
    void OnDatagram(const std::string &raw, const std::string &host, int port);
    std::string AnswerText(const Received &req, osip_message_t *msg, int status, const std::string &toTag,
                           const std::string &extra, const std::string &body, const std::string &contentType);
    std::string AnswerSdp() const;
    // Sends a request and waits for its final answer; the answer's status.
    int Transact(const std::string &text, const std::string &callId, int cseqNo, std::chrono::milliseconds timeout,
                 Received *answer = nullptr);
};

// Passes arriving datagrams to Impl on the socket's thread. The link can be cut with Detach()
// while the socket itself lives on, because it is reference counted and may be held elsewhere for
// a moment longer.
class SimSocket final : public CVUdpSocketIO {
public:
    explicit SimSocket(LowerPlatformSim::Impl *impl) : impl_(impl) {}
    // Takes the lock that OnReceive holds while a datagram is handled. When this returns, no
    // datagram is being handled and no later one reaches Impl. It must not be called with Impl's
    // `mu` held, because OnDatagram takes that one second.
    void Detach()
    {
        std::lock_guard lk(mu_);
        impl_ = nullptr;
    }
    int OnReceive(IBuffer *buffer) override
    {
        std::string host;
        int port = 0;
        GetLastSender(host, port);
        // Held through the whole of OnDatagram. Nothing in there may wait for another datagram,
        // since this thread is the one that would deliver it.
        std::lock_guard lk(mu_);
        if (impl_ && buffer && buffer->GetBufferSize())
            impl_->OnDatagram(std::string(reinterpret_cast<const char *>(buffer->GetBuffer()), buffer->GetBufferSize()),
                              host, port);
        return 0;
    }

private:
    std::mutex mu_;
    LowerPlatformSim::Impl *impl_;
};

void LowerPlatformSim::Impl::Send(const std::string &text, const std::string &host, int port)
{
    // Without a socket the text is dropped silently; a caller waiting for an answer then runs into
    // its timeout.
    if (!sock)
        return;
    CVMemoryBuffer *buf = CVMemoryBuffer::Create(text.data(), text.size());
    sock->SendTo(buf, host.c_str(), port);
    buf->Release();
}

// Builds an answer from the request it belongs to. Via, From, Call-ID and CSeq are given back as
// they came, because the other side matches the answer to its transaction by them. `extra` must
// consist of whole header lines, each with its line break.
std::string LowerPlatformSim::Impl::AnswerText(const Received &, osip_message_t *msg, int status,
                                               const std::string &toTag, const std::string &extra,
                                               const std::string &body, const std::string &contentType)
{
    const char *reason = osip_message_get_reason(status);
    std::string text = "SIP/2.0 " + std::to_string(status) + " " + (reason ? reason : "Unknown") + "\r\n";
    // Each Via is repeated in its original order, as SIP requires for the way back.
    for (int i = 0; i < osip_list_size(&msg->vias); ++i)
        text += "Via: " + HText(static_cast<osip_via_t *>(osip_list_get(&msg->vias, i)), osip_via_to_str) + "\r\n";
    text += "From: " + HText(msg->from, osip_from_to_str) + "\r\n";
    std::string to = HText(msg->to, osip_to_to_str);
    osip_generic_param_t *tag = nullptr;
    char tagName[] = "tag"; // osip_to_get_tag() without its literal: the lookup takes a writable name
    // The lookup returns nonzero when the To header has no tag yet. A request inside a dialog
    // already carries one, and a second must not be added. A 100 is built with an empty `toTag`
    // and so gets none.
    if (osip_generic_param_get_byname(&msg->to->gen_params, tagName, &tag) != 0 && !toTag.empty())
        to += ";tag=" + toTag;
    text += "To: " + to + "\r\n";
    text += "Call-ID: " + HText(msg->call_id, osip_call_id_to_str) + "\r\n";
    text += "CSeq: " + HText(msg->cseq, osip_cseq_to_str) + "\r\n";
    text += extra;
    if (!body.empty())
        text += "Content-Type: " + contentType + "\r\n";
    // The length is written even for an empty body, and the blank line after it ends the headers.
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return text;
}

// A text set by SetAnswerSdp() replaces the built one entirely. The caller holds `mu`, which
// guards that text.
std::string LowerPlatformSim::Impl::AnswerSdp() const
{
    if (!answerSdp.empty())
        return answerSdp;
    const SimConfig &c = owner->config_;
    return "v=0\r\no=" + c.id + " 0 0 IN IP4 " + c.localIp + "\r\ns=Play\r\nc=IN IP4 " + c.mediaIp +
           "\r\nt=0 0\r\nm=video " + std::to_string(c.mediaPort) +
           " RTP/AVP 96\r\na=sendonly\r\na=rtpmap:96 PS/90000\r\ny=0100000001\r\n";
}

// Handles one datagram on the socket's thread. It parses without the lock, decides on the answer
// and records the message under it, and releases it before it notifies, logs and sends.
void LowerPlatformSim::Impl::OnDatagram(const std::string &raw, const std::string &host, int port)
{
    psip::PrepareSipParser(); // the process's one making of libosip2's parser tables
    osip_message_t *msg = nullptr;
    if (osip_message_init(&msg) != 0)
        return;
    // What cannot be parsed, or has no CSeq or Call-ID, could not be matched to anything and is
    // dropped without an answer.
    if (osip_message_parse(msg, raw.data(), raw.size()) != 0 || !msg->cseq || !msg->call_id) {
        osip_message_free(msg);
        return;
    }
    Received r;
    r.raw = raw;
    r.status = msg->status_code;
    // An answer has no method of its own, so it is filed under that of its CSeq. This is how
    // Answers("MESSAGE") finds the answers to our MESSAGEs.
    r.method = MSG_IS_REQUEST(msg) ? (msg->sip_method ? msg->sip_method : "") : (msg->cseq->method ? msg->cseq->method : "");
    if (msg->req_uri)
        r.requestUri = HText(msg->req_uri, osip_uri_to_str);
    r.from = HText(msg->from, osip_from_to_str);
    r.to = HText(msg->to, osip_to_to_str);
    r.toUser = msg->to && msg->to->url && msg->to->url->username ? msg->to->url->username : "";
    r.callId = HText(msg->call_id, osip_call_id_to_str);
    r.cseq = msg->cseq->number ? std::atoi(msg->cseq->number) : 0;
    r.subject = RawHeader(raw, "Subject");
    r.contentType = RawHeader(raw, "Content-Type");
    osip_body_t *body = nullptr;
    if (osip_message_get_body(msg, 0, &body) >= 0 && body && body->body)
        r.body.assign(body->body, body->length);

    std::unique_lock lk(mu);
    if (MSG_IS_REQUEST(msg)) {
        // The method is part of the key because a CANCEL, and the ACK to a refusal, carry the
        // Call-ID and CSeq number of their INVITE, for example "abc/1/INVITE" and "abc/1/CANCEL".
        const std::string key = r.callId + "/" + std::to_string(r.cseq) + "/" + r.method;
        // ACKs are all recorded: a repeated ACK is what a retransmitted 2xx asks for.
        const bool retransmission = Retransmission(key) && r.method != "ACK";
        const std::string &m = r.method;
        std::string answer;
        if (m == "ACK") {
            if (!retransmission) {
                auto it = calls.find(r.callId);
                // An ACK without a call is normal: the one that follows a refused INVITE comes
                // after the entry was erased.
                if (it != calls.end()) {
                    it->second.confirmed = true;
                    it->second.ackBody = r.body;
                }
            }
        } else if (m == "INVITE") {
            if (!retransmission) {
                // A repeated INVITE skips this and keeps the tag of the first, so both answers
                // belong to the same dialog.
                CallState &call = calls[r.callId];
                call.invite = raw;
                call.localTag = Rand();
            }
            CallState &call = calls[r.callId];
            // The second part covers repeats: while the INVITE is still pending, a repeat gets
            // another 100; once it has been answered, the repeat falls through to the next branch
            // and gets the 200 at once.
            if (inviteMode == InviteMode::Answer200 && inviteDelay.count() > 0 &&
                (!retransmission || pendingInvites.count(r.callId))) {
                // Trying now; the 200 once the delay has passed (a
                // retransmission meanwhile is told the same).
                answer = AnswerText(r, msg, 100, "", "", "", "");
                if (!retransmission) {
                    pendingInvites[r.callId] = raw;
                    // The delay is copied into the helper, so a later SetInviteDelay() does not
                    // change the waits already begun.
                    helpers.emplace_back([this, callId = r.callId, delay = inviteDelay] {
                        {
                            std::unique_lock wait(mu);
                            // The wait releases `mu`, so datagrams are still handled meanwhile. It
                            // returns true when Stop() has set `stopping`, and the helper then
                            // ends without answering.
                            if (stopCv.wait_for(wait, delay, [this] { return stopping; }))
                                return;
                        }
                        // Called after the inner block has released `mu`, because AnswerInvite()
                        // takes it itself.
                        owner->AnswerInvite(callId, 200);
                    });
                }
            } else if (inviteMode == InviteMode::Answer200) {
                // A decoder answers an INVITE without offer with its own offer.
                std::string sdp = AnswerSdp();
                // Applies only to a decoder that got an empty INVITE and for which no SDP was set.
                // Its text says recvonly, since a decoder takes the stream, and it has no y= line.
                if (owner->config_.decoder && r.body.empty() && answerSdp.empty())
                    sdp = "v=0\r\no=" + owner->config_.id + " 0 0 IN IP4 " + owner->config_.localIp +
                          "\r\ns=Play\r\nc=IN IP4 " + owner->config_.mediaIp + "\r\nt=0 0\r\nm=video " +
                          std::to_string(owner->config_.mediaPort) + " RTP/AVP 96\r\na=recvonly\r\na=rtpmap:96 PS/90000\r\n";
                // Tells the caller where to send the requests that follow in this dialog; without
                // it they would have no exact port to go to.
                const std::string contact =
                    "Contact: <sip:" + owner->config_.id + "@" + owner->config_.localIp + ":" +
                    std::to_string(sock ? sock->GetLocalPort() : 0) + ">\r\n";
                answer = AnswerText(r, msg, 200, call.localTag, contact, sdp, "application/sdp");
                // Kept with the sender's address so that ResendFinalAnswer() can send the very
                // same text again.
                call.finalAnswer = answer;
                call.answerHost = host;
                call.answerPort = port;
                // Told once for each new INVITE, not for repeats. The call is made with `mu` held,
                // so OnPlay must not call back into a method of the simulator that locks.
                if (media && !retransmission)
                    media->OnPlay(r.callId, r.body, sdp);
            } else if (inviteMode == InviteMode::Fail) {
                answer = AnswerText(r, msg, failStatus, call.localTag, "", "", "");
                if (!retransmission)
                    calls.erase(r.callId);
            } else if (inviteMode == InviteMode::Manual) {
                // The 100 stops the caller from repeating its INVITE. The raw text waits in
                // `pendingInvites` until the test calls AnswerInvite().
                answer = AnswerText(r, msg, 100, "", "", "", "");
                pendingInvites[r.callId] = raw;
            } else {
                // The remaining mode sends nothing at all, so the caller keeps repeating or gives
                // up. The INVITE can still be answered later.
                pendingInvites[r.callId] = raw;
            }
        } else if (m == "CANCEL") {
            answer = AnswerText(r, msg, 200, Rand(), "", "", "");
        } else if (m == "BYE") {
            // A BYE for a Call-ID without an entry gets 481, the status for a call that does not
            // exist.
            const bool known = calls.count(r.callId) > 0;
            answer = AnswerText(r, msg, known ? 200 : 481, Rand(), "", "", "");
            if (known && !retransmission) {
                calls.erase(r.callId);
                if (media)
                    media->OnStop(r.callId);
            }
        } else {
            answer = AnswerText(r, msg, 200, Rand(), "", "", "");
        }
        // No answer text is built after this point, and `r` holds copies of what is still needed.
        osip_message_free(msg);
        if (!retransmission)
            Record(r);
        // Copied under the lock and called without it, so the function may use the simulator's own
        // methods. For a repeat the copy is empty and nothing is logged.
        auto requestLogCopy = retransmission ? nullptr : requestLog;
        // Decided by plain text search: a MESSAGE with a Query element and the value Catalog. A
        // repeat is left out, or one query would be answered twice.
        const bool catalogQuery = answerQueries && !retransmission && m == "MESSAGE" && r.body.find("<Query>") != std::string::npos &&
                                  r.body.find(">Catalog<") != std::string::npos;
        std::string sn;
        if (catalogQuery) {
            const auto a = r.body.find("<SN>");
            const auto b = r.body.find("</SN>");
            // The 4 is the length of "<SN>": from "<SN>17430</SN>" the text 17430 is cut. Without
            // a serial number the answer carries an empty one.
            if (a != std::string::npos && b != std::string::npos && b > a)
                sn = r.body.substr(a + 4, b - a - 4);
        }
        lk.unlock();
        cv.notify_all();
        // Runs before the answer is sent, so the log entry exists by the time the other side
        // learns that the request arrived.
        if (requestLogCopy)
            requestLogCopy(r);
        if (!answer.empty())
            Send(answer, host, port);
        if (catalogQuery) {
            // Locked again because the registration state may have changed while the 200 was sent,
            // and `helpers` and `deferredQueries` are shared with other threads.
            lk.lock();
            const bool registerFirst = autoRegister && !registered;
            if (registerFirst && registering > 0) {
                // A registration is in flight: the answer follows its 200.
                deferredQueries.push_back(sn);
            } else if (registerFirst) {
                // Not registered: it registers instead of answering (the
                // upper platform queries again once it has). Registering
                // waits for answers this thread delivers: on a helper of its
                // own, joined at Stop.
                helpers.emplace_back([this] { owner->Register(); });
            }
            // SendQueryAnswer() locks for itself, so the lock must be released first.
            lk.unlock();
            if (!registerFirst)
                SendQueryAnswer(sn);
        }
        return;
    }
    // An answer to one of our requests.
    if (r.status == 401)
        lastChallenge = RawHeader(raw, "WWW-Authenticate");
    osip_message_free(msg);
    // Provisional answers below 200 are not recorded, so they neither end a wait in Transact() nor
    // count anywhere.
    if (r.status >= 200 || r.status == 401)
        Record(r);
    lk.unlock();
    cv.notify_all();
}

// Counts the message and keeps it, dropping the oldest when there are too many or too many bytes.
// The counts are not reduced by that, so Count() and WaitFor() stay right beyond the limit. The
// caller holds `mu`.
void LowerPlatformSim::Impl::Record(const Received &r)
{
    if (r.status == 0)
        ++requestCounts[r.method];
    else
        ++answerCounts[{r.method, r.status}];
    received.push_back(r);
    receivedBytes += r.raw.size();
    // The newest message stays even if it is larger than the byte limit by itself, since
    // Transact() may be waiting to read it.
    while (received.size() > 1 && (received.size() > kKeptMessages || receivedBytes > kKeptBytes)) {
        receivedBytes -= received.front().raw.size();
        received.pop_front();
    }
}

// Remembers the key and tells whether it was there already. A repeat does not move its key to the
// back, so a key is forgotten after kKeptMessages newer ones. The caller holds `mu`.
bool LowerPlatformSim::Impl::Retransmission(const std::string &key)
{
    if (!seenRequests.insert(key).second)
        return true;
    seenOrder.push_back(key);
    if (seenOrder.size() > kKeptMessages) {
        seenRequests.erase(seenOrder.front());
        seenOrder.pop_front();
    }
    return false;
}

// Sends without waiting for the answers, unlike SendCatalog(), and can therefore run on the
// socket's thread.
void LowerPlatformSim::Impl::SendQueryAnswer(const std::string &sn)
{
    // Answers the query with the catalogue, one MESSAGE per piece.
    for (const std::string &b : owner->CatalogBodies(sn)) {
        // Locked piece by piece and not around the loop, since CatalogBodies() takes the same
        // lock.
        std::lock_guard g(mu);
        if (!sock)
            return;
        // Each piece is a request of its own with its own Call-ID, so the receiver does not take
        // the second for a repeat of the first.
        const std::string callId = Rand();
        const SimConfig &c = owner->config_;
        const std::string text =
            "MESSAGE sip:" + c.serverId + "@" + c.serverIp + ":" + std::to_string(c.serverPort) +
            " SIP/2.0\r\nVia: SIP/2.0/UDP " + c.localIp + ":" + std::to_string(sock->GetLocalPort()) +
            ";rport;branch=z9hG4bK" + Rand() + "\r\nFrom: <sip:" + c.id + "@" + c.localIp + ">;tag=" + Rand() +
            "\r\nTo: <sip:" + c.serverId + "@" + c.serverIp + ">\r\nCall-ID: " + callId +
            "\r\nCSeq: 1 MESSAGE\r\nMax-Forwards: 70\r\nContent-Type: Application/MANSCDP+xml\r\nContent-Length: " +
            std::to_string(b.size()) + "\r\n\r\n" + b;
        Send(text, c.serverIp, c.serverPort);
    }
}

// Returns the status of the final answer with this Call-ID and CSeq, or 0 after the timeout. The
// answers are delivered by the socket's thread, so it must not be called there, nor with `mu`
// held.
int LowerPlatformSim::Impl::Transact(const std::string &text, const std::string &callId, int cseqNo,
                                     std::chrono::milliseconds timeout, Received *answer)
{
    const SimConfig &c = owner->config_;
    Send(text, c.serverIp, c.serverPort);
    std::unique_lock lk(mu);
    int status = 0;
    // The condition is checked before the first wait, so an answer that came between sending and
    // locking is not missed.
    cv.wait_for(lk, timeout, [&] {
        for (const Received &r : received) {
            if (r.status >= 200 && r.callId == callId && r.cseq == cseqNo) {
                status = r.status;
                if (answer)
                    *answer = r;
                return true;
            }
        }
        return false;
    });
    // Registration is tracked here for each way of sending a REGISTER. A 200 to one with Expires 0
    // means the opposite, as that removes the registration.
    if (status == 200 && text.rfind("REGISTER ", 0) == 0)
        registered = text.find("\r\nExpires: 0\r\n") == std::string::npos;
    return status;
}

// ---------------------------------------------------------------------------
// LowerPlatformSim
// ---------------------------------------------------------------------------

LowerPlatformSim::LowerPlatformSim(SimConfig config) : config_(std::move(config)), impl_(std::make_unique<Impl>())
{
    // Impl keeps this pointer, so the simulator must stay at the address where it was built.
    impl_->owner = this;
}

LowerPlatformSim::~LowerPlatformSim() { Stop(); }

// Opens the socket, from which point datagrams are handled on its thread. Returns false when it
// cannot be opened; the simulator then holds no socket, as before the call.
bool LowerPlatformSim::Start()
{
    psip::PrepareSipParser(); // the process's one making of libosip2's parser tables
    auto *sock = new SimSocket(impl_.get());
    // Port 0 lets the system choose a free one, so several simulators can run side by side.
    // LocalPort() gives the result.
    sock->SetLocalPort(0);
    // Known before the socket opens: a datagram that comes at once is
    // answered on the socket's thread through it.
    impl_->sock = sock;
    if (!VSucceeded(sock->SetServerInfo(config_.localIp.c_str(), config_.serverIp.c_str(), config_.serverPort, false))) {
        // The steps above undone in reverse: first cut the way to Impl, then forget the pointer,
        // then give up the reference.
        sock->Detach();
        impl_->sock = nullptr;
        sock->Release();
        return false;
    }
    return true;
}

// Ends the helpers first and the socket after them, because a helper in Register() waits for
// answers that only an open socket can bring. It may be called again: the destructor does so after
// a Stop() in the test.
void LowerPlatformSim::Stop()
{
    if (!impl_)
        return;
    std::vector<std::thread> helpers;
    {
        std::lock_guard lk(impl_->mu);
        // Taken out under the lock but joined without it, since the helpers need `mu` to finish.
        helpers.swap(impl_->helpers);
        impl_->stopping = true;
    }
    impl_->stopCv.notify_all();
    for (std::thread &t : helpers)
        t.join();
    {
        std::lock_guard lk(impl_->mu);
        // Reset so that delayed answers work again if the simulator is started once more.
        impl_->stopping = false;
    }
    if (!impl_->sock)
        return;
    SimSocket *sock = impl_->sock;
    // Cut off before closing, so that no datagram reaches Impl while the socket goes down.
    sock->Detach();
    sock->Close();
    impl_->sock = nullptr;
    sock->Release();
}

int LowerPlatformSim::LocalPort() const { return impl_->sock ? impl_->sock->GetLocalPort() : 0; }

// The password is the one part of the configuration that changes after construction. It is read
// and written under the lock, the rest without.
void LowerPlatformSim::SetPassword(const std::string &password)
{
    std::lock_guard lk(impl_->mu);
    config_.password = password;
}

// `failStatus` counts in the Fail mode only. The change applies to INVITEs that arrive from now
// on.
void LowerPlatformSim::SetInviteMode(InviteMode mode, int failStatus)
{
    std::lock_guard lk(impl_->mu);
    impl_->inviteMode = mode;
    impl_->failStatus = failStatus;
}

// Has an effect in the Answer200 mode only. While the delay runs the caller is told 100.
void LowerPlatformSim::SetInviteDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lk(impl_->mu);
    impl_->inviteDelay = delay;
}

// Replaces the list and sends nothing; it goes out with SendCatalog() or as the answer to a query.
void LowerPlatformSim::SetCatalog(std::vector<CatalogItem> items)
{
    std::lock_guard lk(impl_->mu);
    impl_->catalog = std::move(items);
}

// With false a query still gets its 200 as a SIP message, but the catalogue never follows, so for
// the asking side the answer is lost.
void LowerPlatformSim::SetAnswerQueries(bool answer)
{
    std::lock_guard lk(impl_->mu);
    impl_->answerQueries = answer;
}

void LowerPlatformSim::SetRequestLog(std::function<void(const Received &)> log)
{
    std::lock_guard lk(impl_->mu);
    impl_->requestLog = std::move(log);
}

// The pointer is not owned, so the object must outlive its use here. Null turns the notifications
// off.
void LowerPlatformSim::SetMediaSide(MediaSide *media)
{
    std::lock_guard lk(impl_->mu);
    impl_->media = media;
}

void LowerPlatformSim::SetAnswerSdp(const std::string &sdp)
{
    std::lock_guard lk(impl_->mu);
    impl_->answerSdp = sdp;
}

// The older digest form without qop: MD5(MD5(user:realm:password):nonce:MD5(method:uri)). `uri`
// must be the same text as in the Authorization header, or the two sides hash different things.
std::string LowerPlatformSim::DigestResponse(const std::string &user, const std::string &realm,
                                             const std::string &password, const std::string &method,
                                             const std::string &uri, const std::string &nonce)
{
    const std::string ha1 = Md5Hex(user + ":" + realm + ":" + password);
    const std::string ha2 = Md5Hex(method + ":" + uri);
    return Md5Hex(ha1 + ":" + nonce + ":" + ha2);
}

// The form with qop=auth also hashes the use count and the client's own nonce, so the same server
// nonce gives a different response for each use.
std::string LowerPlatformSim::DigestResponseQop(const std::string &user, const std::string &realm,
                                                const std::string &password, const std::string &method,
                                                const std::string &uri, const std::string &nonce,
                                                const std::string &nc, const std::string &cnonce)
{
    const std::string ha1 = Md5Hex(user + ":" + realm + ":" + password);
    const std::string ha2 = Md5Hex(method + ":" + uri);
    return Md5Hex(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":auth:" + ha2);
}

namespace {
// Reads a quoted value: from realm="3402000000" it returns 3402000000. A value written without
// quotes is not found and gives an empty string.
std::string ChallengeValue(const std::string &challenge, const std::string &name)
{
    const auto at = challenge.find(name + "=\"");
    if (at == std::string::npos)
        return {};
    // Skips the name and the two characters =" behind it.
    const auto begin = at + name.size() + 2;
    const auto end = challenge.find('"', begin);
    return challenge.substr(begin, end - begin);
}
} // namespace

// Registers in two steps. The first REGISTER goes without credentials; if it is answered 401, a
// second answers the challenge. Returns the last status, or 0 when no answer came. A wrong
// password therefore ends in 401, with no third try.
int LowerPlatformSim::Register(bool withCredentials, bool qop, std::chrono::milliseconds timeout)
{
    // Counts the registration in flight; when it ends registered, the
    // queries deferred meanwhile are answered.
    struct InFlight {
        Impl &impl;
        explicit InFlight(Impl &i) : impl(i)
        {
            std::lock_guard lk(impl.mu);
            ++impl.registering;
        }
        // Runs on each way out of Register(), after Transact() has set `registered`. If the
        // registration failed, the queries stay deferred until a later one succeeds.
        ~InFlight()
        {
            std::vector<std::string> due;
            {
                std::lock_guard lk(impl.mu);
                --impl.registering;
                if (impl.registered)
                    due.swap(impl.deferredQueries);
            }
            // Outside the lock, because SendQueryAnswer() takes it for each piece.
            for (const std::string &sn : due)
                impl.SendQueryAnswer(sn);
        }
    } inFlight(*impl_);
    const SimConfig &c = config_;
    const std::string uri = "sip:" + c.serverId + "@" + c.serverIp + ":" + std::to_string(c.serverPort);
    const std::string callId = impl_->Rand();
    const std::string tag = impl_->Rand();
    // Both requests share Call-ID and From tag and differ in CSeq and branch: the second is a new
    // transaction in the same registration.
    auto text = [&](int cseqNo, const std::string &auth) {
        return "REGISTER " + uri + " SIP/2.0\r\nVia: SIP/2.0/UDP " + c.localIp + ":" + std::to_string(LocalPort()) +
               ";rport;branch=z9hG4bK" + impl_->Rand() + "\r\nFrom: <sip:" + c.id + "@" + c.localIp + ">;tag=" + tag +
               "\r\nTo: <sip:" + c.id + "@" + c.localIp + ">\r\nCall-ID: " + callId + "\r\nCSeq: " +
               std::to_string(cseqNo) + " REGISTER\r\nContact: <sip:" + c.id + "@" + c.localIp + ":" +
               std::to_string(LocalPort()) + ">\r\nMax-Forwards: 70\r\nExpires: 3600\r\n" + auth +
               "Content-Length: 0\r\n\r\n";
    };
    Received first;
    int status = impl_->Transact(text(1, ""), callId, 1, timeout, &first);
    // Any status but 401 is final. With `withCredentials` false the 401 itself is the result the
    // caller wants to see.
    if (status != 401 || !withCredentials)
        return status;
    // The challenge of this call (another registration may run beside it).
    const std::string challenge = RawHeader(first.raw, "WWW-Authenticate");
    const std::string realm = ChallengeValue(challenge, "realm");
    const std::string nonce = ChallengeValue(challenge, "nonce");
    std::string password;
    {
        std::lock_guard lk(impl_->mu);
        password = config_.password;
    }
    std::string auth;
    if (qop) {
        const std::string cnonce = impl_->Rand();
        // The first use of this nonce. The count is written as eight hex digits and without
        // quotes.
        const std::string nc = "00000001";
        const std::string ha1 = Md5Hex(c.id + ":" + realm + ":" + password);
        const std::string ha2 = Md5Hex("REGISTER:" + uri);
        const std::string response = Md5Hex(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":auth:" + ha2);
        auth = "Authorization: Digest username=\"" + c.id + "\", realm=\"" + realm + "\", nonce=\"" + nonce +
               "\", uri=\"" + uri + "\", response=\"" + response + "\", algorithm=MD5, qop=auth, nc=" + nc +
               ", cnonce=\"" + cnonce + "\"\r\n";
    } else {
        auth = "Authorization: Digest username=\"" + c.id + "\", realm=\"" + realm + "\", nonce=\"" + nonce +
               "\", uri=\"" + uri + "\", response=\"" + DigestResponse(c.id, realm, password, "REGISTER", uri, nonce) +
               "\", algorithm=MD5\r\n";
    }
    return impl_->Transact(text(2, auth), callId, 2, timeout);
}

// Sends one REGISTER with the given Authorization value as it stands and does not react to a
// challenge. This allows wrong or repeated credentials to be tried. Empty arguments are replaced
// by no header, the usual URI and a new Call-ID.
int LowerPlatformSim::RegisterRaw(const std::string &authorization, const std::string &requestUri,
                                  std::chrono::milliseconds timeout, const std::string &givenCallId)
{
    const SimConfig &c = config_;
    const std::string uri =
        requestUri.empty() ? "sip:" + c.serverId + "@" + c.serverIp + ":" + std::to_string(c.serverPort) : requestUri;
    const std::string callId = givenCallId.empty() ? impl_->Rand() : givenCallId;
    int cseqNo = 1;
    {
        std::lock_guard lk(impl_->mu);
        // Counts up across calls, so two requests with the same given Call-ID have different CSeq
        // numbers and Transact() cannot take the old answer for the new one.
        cseqNo = ++impl_->cseq;
    }
    const std::string text =
        "REGISTER " + uri + " SIP/2.0\r\nVia: SIP/2.0/UDP " + c.localIp + ":" + std::to_string(LocalPort()) +
        ";rport;branch=z9hG4bK" + impl_->Rand() + "\r\nFrom: <sip:" + c.id + "@" + c.localIp + ">;tag=" + impl_->Rand() +
        "\r\nTo: <sip:" + c.id + "@" + c.localIp + ">\r\nCall-ID: " + callId + "\r\nCSeq: " +
        std::to_string(cseqNo) + " REGISTER\r\nMax-Forwards: 70\r\nExpires: 3600\r\n" +
        (authorization.empty() ? std::string() : "Authorization: " + authorization + "\r\n") +
        "Content-Length: 0\r\n\r\n";
    return impl_->Transact(text, callId, cseqNo, timeout);
}

// Answers a nonce of the caller's choice without asking for a challenge first, for example one
// that was used before. `challenge` receives the latest 401's header, which is an older one if
// this request was accepted.
int LowerPlatformSim::RegisterWithNonce(const std::string &nonce, std::string &challenge,
                                        std::chrono::milliseconds timeout)
{
    const SimConfig &c = config_;
    const std::string uri = "sip:" + c.serverId + "@" + c.serverIp + ":" + std::to_string(c.serverPort);
    // The realm is not read from a challenge but taken as the first ten digits of the server's
    // identifier: 34020000002000000001 gives 3402000000. If the server names another realm, the
    // response does not match.
    const std::string realm = c.serverId.substr(0, 10);
    std::string password;
    {
        std::lock_guard lk(impl_->mu);
        password = config_.password;
    }
    const std::string auth = "Digest username=\"" + c.id + "\", realm=\"" + realm + "\", nonce=\"" + nonce +
                             "\", uri=\"" + uri + "\", response=\"" +
                             DigestResponse(c.id, realm, password, "REGISTER", uri, nonce) + "\", algorithm=MD5";
    const int status = RegisterRaw(auth, uri, timeout);
    challenge = LastChallenge();
    return status;
}

std::string LowerPlatformSim::LastChallenge() const
{
    std::lock_guard lk(impl_->mu);
    return impl_->lastChallenge;
}

// Sends one MESSAGE and returns its final status, 0 on a timeout. `fromUser` changes only the user
// in From. The timeout holds for each exchange: with 500 ms and a registration in two steps before
// it, the call can take up to 1.5 s.
int LowerPlatformSim::SendMessage(const std::string &body, const std::string &fromUser,
                                  std::chrono::milliseconds timeout)
{
    bool registerFirst = false;
    {
        std::lock_guard lk(impl_->mu);
        registerFirst = impl_->autoRegister && !impl_->registered;
    }
    // The result is not looked at: if registration fails, the message is sent all the same and its
    // own answer tells the outcome.
    if (registerFirst)
        Register(true, false, timeout);
    const SimConfig &c = config_;
    const std::string callId = impl_->Rand();
    const std::string user = fromUser.empty() ? c.id : fromUser;
    const std::string text =
        "MESSAGE sip:" + c.serverId + "@" + c.serverIp + ":" + std::to_string(c.serverPort) +
        " SIP/2.0\r\nVia: SIP/2.0/UDP " + c.localIp + ":" + std::to_string(LocalPort()) + ";rport;branch=z9hG4bK" +
        impl_->Rand() + "\r\nFrom: <sip:" + user + "@" + c.localIp + ">;tag=" + impl_->Rand() + "\r\nTo: <sip:" +
        c.serverId + "@" + c.serverIp + ">\r\nCall-ID: " + callId +
        "\r\nCSeq: 20 MESSAGE\r\nMax-Forwards: 70\r\nContent-Type: Application/MANSCDP+xml\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    return impl_->Transact(text, callId, 20, timeout);
}

// With false the simulator sends messages and answers queries without having registered, so a test
// can see how the server treats that.
void LowerPlatformSim::SetAutoRegister(bool on)
{
    std::lock_guard lk(impl_->mu);
    impl_->autoRegister = on;
}

bool LowerPlatformSim::IsRegistered() const
{
    std::lock_guard lk(impl_->mu);
    return impl_->registered;
}

int LowerPlatformSim::SendKeepalive(std::chrono::milliseconds timeout)
{
    return SendMessage("<?xml version=\"1.0\"?>\r\n<Notify>\r\n<CmdType>Keepalive</CmdType>\r\n<SN>1</SN>\r\n<DeviceID>" +
                           config_.id + "</DeviceID>\r\n<Status>OK</Status>\r\n</Notify>\r\n",
                       {}, timeout);
}

// Splits the catalogue into XML bodies. Five items at two per message give three bodies with Num
// 2, 2 and 1, each with SumNum 5, by which the receiver knows when it has them all.
std::vector<std::string> LowerPlatformSim::CatalogBodies(const std::string &sn) const
{
    std::vector<CatalogItem> items;
    {
        std::lock_guard lk(impl_->mu);
        items = impl_->catalog;
    }
    std::vector<std::string> bodies;
    // At least one item per body, since a step of 0 would never reach the end of the list.
    const std::size_t per = std::max<std::size_t>(1, config_.itemsPerMessage);
    const std::string encoding = config_.catalogEncoding;
    // Each encoding but UTF-8 is written with code page 936, while the XML declaration keeps the
    // configured name.
    const std::string iconvName = encoding == "UTF-8" ? "UTF-8" : "CP936";
    // The second part lets an empty catalogue through once, so that a query is answered with
    // SumNum 0 instead of silence.
    for (std::size_t start = 0; start < items.size() || (start == 0 && items.empty()); start += per) {
        const std::size_t end = std::min(items.size(), start + per);
        // Widening character by character is right for plain ASCII, which serial numbers and
        // identifiers are expected to be.
        std::wstring xml = L"<Response>\r\n<CmdType>Catalog</CmdType>\r\n<SN>" + std::wstring(sn.begin(), sn.end()) +
                           L"</SN>\r\n<DeviceID>" + std::wstring(config_.id.begin(), config_.id.end()) +
                           L"</DeviceID>\r\n<SumNum>" + std::to_wstring(items.size()) + L"</SumNum>\r\n<DeviceList Num=\"" +
                           std::to_wstring(end - start) + L"\">\r\n";
        for (std::size_t i = start; i < end; ++i) {
            const CatalogItem &it = items[i];
            // The fields are put in as they are, so text with markup characters must be escaped by
            // whoever fills the items.
            xml += L"<Item>\r\n<DeviceID>" + it.deviceId + L"</DeviceID>\r\n<Name>" + it.name +
                   L"</Name>\r\n<Manufacturer>Sim</Manufacturer>\r\n<Parental>0</Parental>\r\n<ParentID>" + it.parentId +
                   L"</ParentID>\r\n<CivilCode>" + it.civilCode + L"</CivilCode>\r\n<Status>" + it.status +
                   L"</Status>\r\n</Item>\r\n";
        }
        xml += L"</DeviceList>\r\n</Response>\r\n";
        bodies.push_back("<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\r\n" +
                         shared::UTF16ToEncoding(xml, iconvName));
        if (items.empty())
            break;
    }
    return bodies;
}

// Sends the bodies one after another, each waiting for its answer, and returns how many were
// accepted with 200.
int LowerPlatformSim::SendCatalog(const std::string &sn)
{
    int ok = 0;
    for (const std::string &body : CatalogBodies(sn))
        ok += SendMessage(body) == 200 ? 1 : 0;
    return ok;
}

// Sends the bytes unchanged and does not wait. An answer, if one comes, is found through
// Answers().
void LowerPlatformSim::SendRaw(const std::string &bytes) { impl_->Send(bytes, config_.serverIp, config_.serverPort); }

// Answers an INVITE held back by the manual or silent mode or by the delay. Its entry is removed,
// so a second call for the same Call-ID returns false.
bool LowerPlatformSim::AnswerInvite(const std::string &callId, int status)
{
    std::string raw, tag;
    {
        std::lock_guard lk(impl_->mu);
        auto it = impl_->pendingInvites.find(callId);
        if (it == impl_->pendingInvites.end())
            return false;
        raw = it->second;
        impl_->pendingInvites.erase(it);
        tag = impl_->calls[callId].localTag;
        // A refusal ends the call, so a later BYE for it is answered 481.
        if (status >= 300)
            impl_->calls.erase(callId);
    }
    osip_message_t *msg = nullptr;
    osip_message_init(&msg);
    if (osip_message_parse(msg, raw.data(), raw.size()) != 0) {
        osip_message_free(msg);
        return false;
    }
    // The answer goes to the address in the topmost Via, where SIP sends answers. If that is
    // incomplete, the server's configured address is used.
    osip_via_t *via = static_cast<osip_via_t *>(osip_list_get(&msg->vias, 0));
    std::string host = via && via->host ? via->host : config_.serverIp;
    int port = via && via->port ? std::atoi(via->port) : config_.serverPort;
    Received r;
    std::string text;
    // An accepting answer needs a Contact and the SDP; any other status goes without both.
    if (status >= 200 && status < 300) {
        const std::string contact =
            "Contact: <sip:" + config_.id + "@" + config_.localIp + ":" + std::to_string(LocalPort()) + ">\r\n";
        std::lock_guard lk(impl_->mu);
        text = impl_->AnswerText(r, msg, status, tag, contact, impl_->AnswerSdp(), "application/sdp");
    } else {
        std::lock_guard lk(impl_->mu);
        text = impl_->AnswerText(r, msg, status, tag, "", "", "");
    }
    osip_message_free(msg);
    impl_->Send(text, host, port);
    return true;
}

// Ends a call from the simulator's side and returns the status of the BYE, or 0 if the call is
// unknown or no answer came.
int LowerPlatformSim::SendBye(const std::string &callId, std::chrono::milliseconds timeout)
{
    std::string raw, tag;
    {
        std::lock_guard lk(impl_->mu);
        auto it = impl_->calls.find(callId);
        if (it == impl_->calls.end())
            return 0;
        raw = it->second.invite;
        tag = it->second.localTag;
        // Removed before the BYE is sent, so the call counts as over here whatever the answer is.
        impl_->calls.erase(it);
    }
    osip_message_t *inv = nullptr;
    osip_message_init(&inv);
    if (osip_message_parse(inv, raw.data(), raw.size()) != 0) {
        osip_message_free(inv);
        return 0;
    }
    // The callee's BYE: From is the INVITE's To with our tag, To the INVITE's
    // From, the request goes to the caller's Contact.
    osip_contact_t *contact = nullptr;
    // Used when the INVITE carries no usable Contact. The target is only the request URI: the
    // datagram goes to the configured server address in either case.
    std::string target = "sip:" + config_.serverId + "@" + config_.serverIp + ":" + std::to_string(config_.serverPort);
    if (osip_message_get_contact(inv, 0, &contact) >= 0 && contact && contact->url)
        target = HText(contact->url, osip_uri_to_str);
    const std::string text = "BYE " + target + " SIP/2.0\r\nVia: SIP/2.0/UDP " + config_.localIp + ":" +
                             std::to_string(LocalPort()) + ";rport;branch=z9hG4bK" + impl_->Rand() +
                             "\r\nFrom: " + HText(inv->to, osip_to_to_str) + ";tag=" + tag +
                             "\r\nTo: " + HText(inv->from, osip_from_to_str) + "\r\nCall-ID: " + callId +
                             "\r\nCSeq: 1 BYE\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
    osip_message_free(inv);
    return impl_->Transact(text, callId, 1, timeout);
}

// Repeats the stored 200 unchanged, as happens when an ACK gets lost; the caller is then expected
// to send its ACK again. Returns false when no such answer is stored for the call.
bool LowerPlatformSim::ResendFinalAnswer(const std::string &callId)
{
    std::string text, host;
    int port = 0;
    {
        std::lock_guard lk(impl_->mu);
        auto it = impl_->calls.find(callId);
        if (it == impl_->calls.end() || it->second.finalAnswer.empty())
            return false;
        text = it->second.finalAnswer;
        host = it->second.answerHost;
        port = it->second.answerPort;
    }
    impl_->Send(text, host, port);
    return true;
}

// The SDP that came with the ACK, as after an INVITE without an offer. Empty for an unknown or
// ended call and before the ACK has arrived, so wait for the ACK first.
std::string LowerPlatformSim::AckBody(const std::string &callId) const
{
    std::lock_guard lk(impl_->mu);
    auto it = impl_->calls.find(callId);
    return it == impl_->calls.end() ? std::string() : it->second.ackBody;
}

// Copies of the requests still kept, oldest first. Older ones may have been dropped, so totals
// must be taken from Count().
std::vector<Received> LowerPlatformSim::Requests(const std::string &method) const
{
    std::lock_guard lk(impl_->mu);
    std::vector<Received> out;
    for (const Received &r : impl_->received)
        if (r.status == 0 && r.method == method)
            out.push_back(r);
    return out;
}

std::vector<Received> LowerPlatformSim::AllRequests() const
{
    std::lock_guard lk(impl_->mu);
    std::vector<Received> out;
    for (const Received &r : impl_->received)
        if (r.status == 0)
            out.push_back(r);
    return out;
}

// Final answers to our own requests, chosen by the method of the request; provisional ones are not
// included.
std::vector<Received> LowerPlatformSim::Answers(const std::string &method) const
{
    std::lock_guard lk(impl_->mu);
    std::vector<Received> out;
    for (const Received &r : impl_->received)
        if (r.status >= 200 && r.method == method)
            out.push_back(r);
    return out;
}

std::size_t LowerPlatformSim::Count(const std::string &method) const
{
    std::lock_guard lk(impl_->mu);
    auto it = impl_->requestCounts.find(method);
    return it == impl_->requestCounts.end() ? 0 : it->second;
}

// Counts final answers since the start or the last ClearRecords(), including those no longer kept.
// A `status` of 0 means any of them.
std::size_t LowerPlatformSim::AnswerCount(const std::string &method, int status) const
{
    std::lock_guard lk(impl_->mu);
    std::size_t n = 0;
    for (const auto &[kind, count] : impl_->answerCounts)
        if (kind.first == method && kind.second >= 200 && (status == 0 || kind.second == status))
            n += count;
    return n;
}

std::size_t LowerPlatformSim::KeptMessages() const
{
    std::lock_guard lk(impl_->mu);
    return impl_->received.size();
}

// `n` is a total and not a number of new arrivals: with two MESSAGEs already counted, waiting for
// 2 returns at once.
bool LowerPlatformSim::WaitFor(const std::string &method, std::size_t n, std::chrono::milliseconds timeout)
{
    std::unique_lock lk(impl_->mu);
    return impl_->cv.wait_for(lk, timeout, [&] {
        auto it = impl_->requestCounts.find(method);
        return it != impl_->requestCounts.end() && it->second >= n;
    });
}

// Calls the condition without the lock, so it may use the simulator's methods. It is tested at
// least once, even with a timeout of 0.
bool LowerPlatformSim::WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::unique_lock lk(impl_->mu);
        // Wakes with each message, or after 20 ms at the latest, because the condition may depend
        // on the server's state, whose changes do not notify this simulator.
        impl_->cv.wait_for(lk, std::chrono::milliseconds(20));
    }
    return true;
}

// Clears messages and counts, but not the calls, the pending INVITEs or the keys of requests
// already seen. A repeat of an earlier request is therefore still recognised and not counted as
// new.
void LowerPlatformSim::ClearRecords()
{
    std::lock_guard lk(impl_->mu);
    impl_->received.clear();
    impl_->receivedBytes = 0;
    impl_->requestCounts.clear();
    impl_->answerCounts.clear();
}

} // namespace gbsim
