// SIP_GB28181: start and stop, the SIP loop with registration (digest),
// MESSAGE and NOTIFY, the sub-platform table and the keep-alive check.
// Plays are in GBPS_SIP_Play.cpp, catalogue queries and PTZ in
// GBPS_SIP_Query.cpp.
#include "GBPS_SIP_GB28181.h"
#include "GBPS_CatalogReader.h"
#include "GBPS_SipShared_p.h"

#include <QCL_CommonHelper/StringUtil.h>
#include <QSV_CommonHelper/MD5Maker.h>
#include <QSV_CommonHelper/TVKHelper.h>
#include <QSV_NetworkHelper/VTimer.h>
#include <plexa_os/Secrets.h>
#include <plexa_sip/SipAgent.h>

#include <log4cplus/loggingmacros.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace gbps {

// ---------------------------------------------------------------------------
// Keep-alive timer
// ---------------------------------------------------------------------------

class KeepAliveTimer final : public CVTimer {
public:
    explicit KeepAliveTimer(SIP_GB28181 *owner) : CVTimer(kKeepAlivePeriodMs), owner_(owner) {}
    // Stopped here and not left to the base class: once this destructor has ended, the object no
    // longer has this OnTimer.
    ~KeepAliveTimer() override { DestroyTimer(); }
    void OnTimer() override { owner_->OnTestKeepAliveTimer(); }

private:
    // Not owned. The owner holds the timer in m_keepAliveTimer and destroys it in its own
    // destructor, so the pointer outlives every tick.
    SIP_GB28181 *owner_;
};

namespace {

// Challenges kept per identifier, whatever their sources: a flood of
// REGISTERs without credentials costs at most this many records.
constexpr std::size_t kNoncesPerId = 1024;
constexpr long kDefaultExpiresSeconds = 3600;
constexpr const char *kAllowedMethods = "REGISTER, MESSAGE, NOTIFY, ACK, BYE, OPTIONS";
constexpr long kMaxExpiresSeconds = 86400;
constexpr std::size_t kRealmChars = 10;

std::string ToLower(std::string s)
{
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char above 127 may be.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string Md5Hex(const std::string &text)
{
    // Two lower-case digits per byte, high half first: 0xA7 becomes "a7", and the 16 bytes of a
    // digest give 32 characters. OnRegister lowers the peer's response before comparing it with
    // this form.
    const auto digest = CMD5Maker::GetInstance().Digest(text);
    static const char *hex = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (unsigned char b : digest) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

std::string RandomNonce()
{
    unsigned char bytes[16];
    // RAND_bytes answers 1 only on success; on failure the nonce is an empty string, otherwise 32
    // hex characters.
    if (RAND_bytes(bytes, sizeof(bytes)) != 1)
        return {};
    static const char *hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

// The datagram's source: the socket's address text, ASCII in every code
// page, widened as it is, without a converter opened for each request.
std::wstring SourceAddress(const psip::Event &ev) { return std::wstring(ev.sourceHost.begin(), ev.sourceHost.end()); }

} // namespace

std::wstring ExtraOf(const V3RD_RESOURCE_SERVER &record, const wchar_t *key)
{
    // A missing key and an empty value look the same to the callers, which treat both as "not
    // set".
    auto it = record.extra.find(key);
    return it == record.extra.end() ? std::wstring() : it->second;
}

int DecimalOf(const std::wstring &text, int fallback)
{
    if (text.empty())
        return fallback;
    // stoi reads a leading number and ignores what follows: "5060x" gives 5060. Text without a
    // number, or one beyond int, throws and gives the fallback.
    try {
        return std::stoi(text);
    } catch (...) {
        return fallback;
    }
}

std::string Narrow(const std::wstring &text)
{
    std::string out;
    w2s(text.c_str(), static_cast<int>(text.size()), out);
    return out;
}

// ---------------------------------------------------------------------------
// Construction, start and stop
// ---------------------------------------------------------------------------

SIP_GB28181::SIP_GB28181() : m_ctx(std::make_unique<psip::Context>()), m_keepAliveTimer(std::make_unique<KeepAliveTimer>(this))
{
    SetPeriod(50);
}

SIP_GB28181::~SIP_GB28181()
{
    // Ends the worker, the timer and the loop while the members their callbacks use still exist.
    Stop();
    m_keepAliveTimer.reset();
}

bool SIP_GB28181::Start(int port)
{
    // OnMessage drops catalogue answers while there is no worker thread, so it is started before
    // the SIP layer can deliver the first one.
    if (!HasThreads())
        StartThread();
    m_keepAliveTimer->CreateTimer();
    m_nPort = port;
    // Set before Init: the idle-request callback below discards requests while it is false, and
    // the loop would end at once.
    m_running = true;
    psip::ContextOptions options;
    options.transactionTimeout = m_transactionTimeout;
    options.receiveBufferBytes = m_receiveBufferBytes;
    options.maxQueuedEvents = m_maxQueuedEvents;
    options.log = [](const std::string &line) { LOG4CPLUS_WARN(GbLog(), line); };
    if (m_loopbackOnly)
        options.allowSend = [](const std::string &host) { return host.rfind("127.", 0) == 0; };
    // The layer's receiving thread handles every new request outside a
    // dialog as the loop would (after the events queued before it): no
    // hand-off per keep-alive.
    options.onIdleRequest = [this](psip::Event &ev) {
        if (!m_running)
            return; // the loop is ending: it would not take the event either
        std::string text;
        // HandleEvent thus runs on the layer's receiving thread as well as on the loop of doWork,
        // which is why the tables and queues it touches have locks of their own.
        HandleEvent(ev, text);
        if (!text.empty())
            LOG4CPLUS_INFO(GbLog(), text);
    };
    if (m_ctx->Init(options) != psip::kOk) {
        LOG4CPLUS_ERROR(GbLog(), "eXosip_init failed!");
        return false;
    }
    LOG4CPLUS_INFO(GbLog(), "eXosip_init success!");
    if (m_ctx->ListenAddr(port) != psip::kOk) {
        LOG4CPLUS_ERROR(GbLog(), "eXosip_listen_addr failed! m_nPort : " << port);
        m_ctx->Quit();
        return false;
    }
    // Read back from the layer, since the port asked for may have been 0, which leaves the choice
    // to the system.
    m_nPort = m_ctx->BoundPort();
    LOG4CPLUS_INFO(GbLog(), "eXosip_listen_addr success! m_nPort : " << m_nPort);
    {
        // Changed under the mutex AddSubPlatform waits with, so a record added just before the
        // start sends its catalogue query as soon as the layer listens.
        std::lock_guard lk(m_stateMutex);
        m_listening = true;
    }
    m_stateCv.notify_all();
    try {
        m_loop = std::thread([this] { doWork(); });
        m_nStart = 0;
    } catch (...) {
        m_ctx->Quit();
        return false;
    }
    return true;
}

void SIP_GB28181::Stop()
{
    // The worker and the timer end first, then the loop, then the SIP layer they all send through.
    // The tables of plays and calls are emptied last, when the loop no longer adds to them.
    CMyThread::Stop();
    if (m_keepAliveTimer)
        m_keepAliveTimer->DestroyTimer();
    {
        std::lock_guard lk(m_queueLock);
        m_catalogQueue.clear();
        // Goes back to zero together with the queue: QueueCatalog measures its bound by this
        // count, and a leftover would refuse answers after a new start.
        m_queuedChars = 0;
    }
    m_running = false;
    JoinLoop();
    // The loop makes the same call as it ends; this one covers an object whose loop never ran.
    m_ctx->Quit();
    // The calls of this object end with its SIP layer.
    {
        std::lock_guard lk(m_playLock);
        m_plays.clear();
    }
    // The call table is shared by all SIP_GB28181 objects, so only the entries this one owns are
    // removed and the calls of the others go on.
    std::lock_guard lk(GlobalCallTable().lock);
    for (auto it = GlobalCallTable().entries.begin(); it != GlobalCallTable().entries.end();)
        it = it->second.owner == this ? GlobalCallTable().entries.erase(it) : std::next(it);
}

void SIP_GB28181::InjectDatagram(const char *bytes, std::size_t length, int port)
{
    m_ctx->InjectDatagram(bytes, length, "127.0.0.1", port);
}

void SIP_GB28181::JoinLoop()
{
    // A thread cannot join itself: std::thread::join would throw. A call from the loop itself
    // therefore returns without waiting.
    if (m_loop.joinable() && m_loop.get_id() != std::this_thread::get_id())
        m_loop.join();
}

bool SIP_GB28181::IsListening() const
{
    std::lock_guard lk(m_stateMutex);
    return m_listening;
}

void SIP_GB28181::SetCatalogHandler(std::function<void(SIP_GB28181 &, CatalogQueue &&)> handler)
{
    std::lock_guard lk(m_handlerLock);
    m_catalogHandler = std::move(handler);
}

void SIP_GB28181::SetDefaultPassword(const std::string &password)
{
    std::lock_guard lk(m_tableLock);
    m_defaultPassword = password;
}

void SIP_GB28181::SetKeyFile(const std::filesystem::path &keyFile)
{
    std::lock_guard lk(m_tableLock);
    m_keyFile = keyFile;
}

void SIP_GB28181::SetNonceSource(std::function<std::string()> source)
{
    std::lock_guard lk(m_nonceLock);
    m_nonceSource = std::move(source);
}

void SIP_GB28181::SetNonceLifetime(std::chrono::milliseconds lifetime)
{
    std::lock_guard lk(m_nonceLock);
    m_nonceLifetime = lifetime;
}

void SIP_GB28181::SetTransactionTimeout(std::chrono::milliseconds timeout) { m_transactionTimeout = timeout; }

void SIP_GB28181::SetKeepAlivePeriod(unsigned periodMs)
{
    m_keepAliveTimer->SetPeriod(periodMs);
    // A running timer is created again with the new period; a stopped one only keeps the value
    // until Start creates it.
    if (m_keepAliveTimer->IsRunning())
        m_keepAliveTimer->CreateTimer();
}

// ---------------------------------------------------------------------------
// The SIP loop
// ---------------------------------------------------------------------------

void SIP_GB28181::doWork()
{
    while (m_running) {
        // The wait is short because nothing wakes it when Stop clears m_running; the flag is seen
        // once the wait returns.
        std::unique_ptr<psip::Event> ev = m_ctx->EventWait(0, 10);
        if (!ev)
            continue;
        std::string text;
        HandleEvent(*ev, text);
        if (!text.empty())
            LOG4CPLUS_INFO(GbLog(), text);
    }
    // Requests made from now on fail in the layer, which no longer runs.
    {
        // From here AddSubPlatform waits for a new start again before it sends its query.
        std::lock_guard lk(m_stateMutex);
        m_listening = false;
    }
    m_ctx->Quit();
}

void SIP_GB28181::HandleEvent(psip::Event &ev, std::string &text)
{
    switch (ev.type) {
    case psip::EventType::CallAnswered:
        if (ev.status == 200 || (ev.status >= 200 && ev.status < 300))
            OnCallAnswered(ev);
        break;
    case psip::EventType::CallRequestFailure:
        if (ev.status >= 400)
            OnCallFailed(ev);
        break;
    case psip::EventType::CallClosed:
        OnCallClosed(ev);
        break;
    case psip::EventType::SubscriptionNotify:
        text += "---g_event->request->cseq->method = %s ---";
        text += psip::MessageMethod(ev.request) + "\n";
        // A notification is only acknowledged: its body is not read and no table changes.
        Answer(ev.tid, 200);
        break;
    case psip::EventType::MessageNew: {
        const std::string method = psip::MessageMethod(ev.request);
        if (method == "REGISTER") {
            OnRegister(ev, text);
        } else if (method == "MESSAGE") {
            OnMessage(ev, text);
        } else if (method == "NOTIFY") {
            text += "---g_event->request->cseq->method = %s ---" + method + "\n";
            Answer(ev.tid, 200);
        } else {
            // OPTIONS is a probe: 200 with what we take. Anything else gets
            // 405 at once; without an answer the peer would retransmit for
            // half a minute.
            text += "---g_event->request->cseq->method = %s ---" + method + "\n";
            const int status = method == "OPTIONS" ? 200 : 405;
            osip_message_t *answer = nullptr;
            // The layer stays locked from building the answer to sending it, so no other user of
            // the layer comes between the two steps.
            m_ctx->Lock();
            if (m_ctx->MessageBuildAnswer(ev.tid, status, &answer) == psip::kOk) {
                psip::MessageAddHeader(answer, "Allow", kAllowedMethods);
                m_ctx->MessageSendAnswer(ev.tid, status, answer);
            }
            m_ctx->Unlock();
        }
        break;
    }
    default:
        break;
    }
}

void SIP_GB28181::Answer(int tid, int status, const std::string &wwwAuthenticate)
{
    if (wwwAuthenticate.empty()) {
        // Taken by every answer without a challenge, 200 and 403 as well as a bare 401; only a
        // challenge needs the built message below.
        m_ctx->MessageSendAnswer(tid, status, nullptr); // the layer builds the plain answer
        return;
    }
    m_ctx->Lock();
    osip_message_t *answer = nullptr;
    if (m_ctx->MessageBuildAnswer(tid, status, &answer) == psip::kOk) {
        if (!wwwAuthenticate.empty())
            psip::MessageAddHeader(answer, "WWW-Authenticate", wwwAuthenticate.c_str());
        m_ctx->MessageSendAnswer(tid, status, answer);
    }
    m_ctx->Unlock();
}

bool SIP_GB28181::LogRateLimited()
{
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lk(m_nonceLock);
    // Answers true when the caller may log, at most once a second for all senders together. The
    // test for zero lets the very first line through even if the steady clock itself is still
    // below one second.
    if (now - m_lastRateLog < std::chrono::seconds(1) && m_lastRateLog.time_since_epoch().count() != 0)
        return false;
    m_lastRateLog = now;
    return true;
}

// ---------------------------------------------------------------------------
// REGISTER with digest
// ---------------------------------------------------------------------------

std::string SIP_GB28181::NewNonce(const std::string &id, const psip::Event &ev)
{
    std::lock_guard lk(m_nonceLock);
    std::string nonce = m_nonceSource ? m_nonceSource() : RandomNonce();
    auto &list = m_nonces[id];
    const auto now = std::chrono::steady_clock::now();
    // Expired challenges of this identifier are dropped here, whenever a new one is made. A record
    // with the same nonce goes too, so that OnRegister finds one record per nonce and not an older
    // one with another source or count.
    list.remove_if([&](const NonceInfo &n) { return now - n.issued > m_nonceLifetime || n.nonce == nonce; });
    NonceInfo info;
    info.nonce = nonce;
    info.issued = now;
    info.host = ev.sourceHost;
    info.port = ev.sourcePort;
    info.callId = psip::MessageCallId(ev.request);
    // Full: the source holding the most challenges gives up its oldest. A
    // flood of REGISTERs without credentials from another port (in any
    // call) so evicts only its own, never the challenge of a platform
    // between its 401 and its authenticated REGISTER. Sources that hold as
    // many give up the oldest of theirs: against a flood from many ports (a
    // forged source) a challenge outlives the next kNoncesPerId others.
    if (list.size() >= kNoncesPerId) {
        // Example: one source holds 1000 challenges and a platform 24. If the first asks again its
        // count is 1001, the highest, and its own oldest goes. With 1024 sources holding one each,
        // a request from a new source ties with all of them, and the oldest of the list goes.
        std::map<std::pair<std::string, int>, std::size_t> held;
        for (const NonceInfo &n : list)
            ++held[{n.host, n.port}];
        ++held[{info.host, info.port}]; // the new one counts for its source
        std::size_t most = 0;
        for (const auto &[source, count] : held)
            most = std::max(most, count);
        // Challenges are appended as they are issued, so the first match from the front is the
        // oldest one of the fullest source.
        auto victim = std::find_if(list.begin(), list.end(),
                                   [&](const NonceInfo &n) { return held[{n.host, n.port}] == most; });
        if (victim == list.end())
            victim = list.begin(); // unreachable: a source of the list holds the most
        list.erase(victim);
    }
    // `info` is moved from here on, which is why the nonce is returned from its own variable.
    list.push_back(std::move(info));
    return nonce;
}

std::size_t SIP_GB28181::IssuedNonceCount(const std::wstring &id) const
{
    std::lock_guard lk(m_nonceLock);
    auto it = m_nonces.find(Narrow(id));
    // Includes challenges that have expired, until the next NewNonce for this identifier drops
    // them.
    return it == m_nonces.end() ? 0 : it->second.size();
}

std::string SIP_GB28181::PasswordOf(const std::wstring &id, bool &configured, bool &hasRecord)
{
    std::wstring stored;
    std::string fallback;
    std::filesystem::path keyFile;
    {
        // Everything needed is copied under the table lock; the key file is then read without
        // holding up the other users of the tables.
        std::lock_guard lk(m_tableLock);
        configured = m_subPlatforms.count(id) > 0;
        auto it = m_servers.find(id);
        hasRecord = it != m_servers.end() && it->second;
        if (hasRecord)
            stored = ExtraOf(*it->second, L"Password");
        fallback = m_defaultPassword;
        keyFile = m_keyFile;
    }
    // The record's own password comes first and the default stands in only when none is stored. A
    // protected password that cannot be opened gives an empty string instead of the default, and
    // OnRegister refuses the registration.
    if (stored.empty())
        return fallback;
    const std::string text = shared::UTF16ToUTF8(stored);
    if (!plexa::os::SecretBox::IsProtected(text))
        return text;
    // Opening creates a missing key file, and a new key decrypts nothing.
    std::error_code ec;
    if (keyFile.empty() || !std::filesystem::is_regular_file(keyFile, ec))
        return {};
    auto box = plexa::os::SecretBox::Open(keyFile);
    if (!box)
        return {};
    return box->Unprotect(text).value_or(std::string());
}

void SIP_GB28181::OnRegister(psip::Event &ev, std::string &text)
{
    text += "-------REGISTER-------\n";
    std::wstring id, host;
    const std::string user = psip::MessageFromUser(ev.request);
    s2w(user.c_str(), static_cast<int>(user.size()), id);
    const std::wstring gbid = GetGBID();
    // Derived anew from the current GBID for each REGISTER. The realm is part of the digest, so a
    // challenge made before the GBID changed to one with another realm can no longer be answered;
    // the peer then gets a new one.
    const std::string realm = CutTo(shared::UTF16ToUTF8(gbid), kRealmChars);
    bool configured = false, hasRecord = false;
    const std::string password = PasswordOf(id, configured, hasRecord);
    // An unknown identifier gets a challenge that is not recorded: invented identifiers leave
    // nothing in m_nonces, and credentials they send are never looked at.
    if (!configured) {
        text += " Receive the registration information from unkown subplatform\n";
        Answer(ev.tid, 401, psip::BuildWwwAuthenticate(realm, RandomNonce(), false));
        return;
    }
    // Refused without a challenge, since no answer to one could succeed; an empty password must
    // never reach the digest check.
    if (password.empty()) {
        text += "\tsub-platform " + shared::UTF16ToUTF8(id) + " has no Password setting: registration refused\n";
        Answer(ev.tid, 401);
        return;
    }
    SubPlatformRec configuredRec;
    // A second look at the table after PasswordOf: if the sub-platform was deleted in between, the
    // record stays empty and its address matches no source.
    GetSubPlatform(id, configuredRec);
    const std::wstring source = SourceAddress(ev);
    // Compared as text, so the record must spell the address as the socket does; a host name in
    // SubIP never matches.
    if (configuredRec.address != source) {
        text += "\tsub-platform " + shared::UTF16ToUTF8(id) + " registers from " + ev.sourceHost +
                ", not its configured address: refused\n";
        Answer(ev.tid, 403);
        return;
    }
    psip::DigestCredentials cred;
    // The usual first step of a registration: the peer sends no credentials, gets a challenge and
    // registers again with the digest made from it.
    if (!psip::ParseAuthorization(ev.request, cred)) {
        Answer(ev.tid, 401, psip::BuildWwwAuthenticate(realm, NewNonce(user, ev), false));
        return;
    }
    const std::string alg = ToLower(cred.algorithm);
    const std::string qop = ToLower(cred.qop);
    // Worked out here but used only after the nonce check. The names of scheme, algorithm and qop
    // may be in any case, while user, realm and URI must match exactly, because they are hashed as
    // written. With qop=auth the count and the client's nonce are needed as parts of the hash.
    const bool shapeOk = ToLower(cred.scheme) == "digest" && cred.username == user && cred.realm == realm &&
                         cred.uri == psip::MessageRequestUri(ev.request) && (alg.empty() || alg == "md5") &&
                         (qop.empty() || (qop == "auth" && !cred.nc.empty() && !cred.cnonce.empty()));
    // The nonce must be one we issued to this identifier, still fresh, to
    // this call from this UDP source; without qop it is good once, with
    // qop=auth its count must grow.
    unsigned long count = 0;
    if (!qop.empty()) {
        char *end = nullptr;
        // The count is eight hex digits: "0000000a" is 10. A text of another length or with other
        // characters becomes 0, which is never above lastCount and so fails the check below.
        count = std::strtoul(cred.nc.c_str(), &end, 16);
        if (cred.nc.size() != 8 || !end || *end != '\0')
            count = 0;
    }
    const std::string callId = psip::MessageCallId(ev.request);
    bool known = false, stale = false, bound = false;
    {
        std::lock_guard lk(m_nonceLock);
        auto it = m_nonces.find(user);
        if (it != m_nonces.end()) {
            for (const NonceInfo &n : it->second) {
                // The sizes are compared first because CRYPTO_memcmp reads the same number of
                // bytes from both. Its running time does not depend on where they differ.
                if (n.nonce.size() == cred.nonce.size() &&
                    CRYPTO_memcmp(n.nonce.data(), cred.nonce.data(), n.nonce.size()) == 0) {
                    known = true;
                    stale = std::chrono::steady_clock::now() - n.issued > m_nonceLifetime;
                    // Example: a nonce last used with count 3 takes 4 and refuses 3, so a captured
                    // request cannot be repeated. Without qop it is good only while no count was
                    // ever recorded for it.
                    bound = n.host == ev.sourceHost && n.port == ev.sourcePort && n.callId == callId &&
                            (qop.empty() ? n.lastCount == 0 : count > n.lastCount);
                }
            }
        }
    }
    // stale=true is sent only for a nonce we issued that has expired: it tells the peer its
    // password was not the problem and that it may try again with the new nonce. An unknown nonce,
    // or one from another source or call, gets a plain new challenge.
    if (!known || stale || !bound) {
        Answer(ev.tid, 401, psip::BuildWwwAuthenticate(realm, NewNonce(user, ev), known && stale));
        return;
    }
    bool ok = false;
    if (shapeOk) {
        const std::string ha1 = Md5Hex(cred.username + ":" + realm + ":" + password);
        const std::string ha2 = Md5Hex("REGISTER:" + cred.uri);
        // The peer's own spelling of qop goes into the hash, not the lowered one, since the peer
        // hashed what it wrote.
        const std::string expected = qop.empty()
                                         ? Md5Hex(ha1 + ":" + cred.nonce + ":" + ha2)
                                         : Md5Hex(ha1 + ":" + cred.nonce + ":" + cred.nc + ":" + cred.cnonce + ":" +
                                                  cred.qop + ":" + ha2);
        const std::string got = ToLower(cred.response);
        ok = got.size() == expected.size() && CRYPTO_memcmp(got.data(), expected.data(), got.size()) == 0;
    }
    if (!ok) {
        Answer(ev.tid, 401, psip::BuildWwwAuthenticate(realm, NewNonce(user, ev), false));
        return;
    }
    {
        // Used up: once without qop; under qop the count it carried.
        std::lock_guard lk(m_nonceLock);
        // Done only after the response was accepted. Under qop the record stays: after count
        // 00000001 the next REGISTER may use the same nonce with 00000002 or higher.
        auto &list = m_nonces[user];
        for (auto n = list.begin(); n != list.end(); ++n) {
            if (n->nonce == cred.nonce) {
                if (qop.empty())
                    list.erase(n);
                else
                    n->lastCount = count;
                break;
            }
        }
    }
    long expires = kDefaultExpiresSeconds;
    const std::string expiresText = psip::MessageHeader(ev.request, "Expires");
    if (!expiresText.empty()) {
        char *end = nullptr;
        // Examples: "600" gives 600, "100000" is cut to 86400, "abc" and "-5" give the default of
        // 3600, and "0" stays 0, which ends the registration.
        expires = std::strtol(expiresText.c_str(), &end, 10);
        if (!end || *end != '\0' || expires < 0)
            expires = kDefaultExpiresSeconds;
        expires = std::min(expires, kMaxExpiresSeconds);
    }
    {
        std::lock_guard lk(m_tableLock);
        if (expires == 0) {
            // Without a binding OnMessage answers 403 to this sub-platform until it registers
            // again.
            m_registrations.erase(id);
        } else {
            // The source port is kept as well as the address, and OnMessage requires both. A
            // renewal replaces the binding, so a peer whose port changed is followed from its next
            // accepted REGISTER.
            m_registrations[id] = Binding{ev.sourceHost, ev.sourcePort,
                                          std::chrono::steady_clock::now() + std::chrono::seconds(expires)};
        }
    }
    // Sent before the catalogue query below, so the peer has its 200 before we ask it for
    // anything.
    Answer(ev.tid, 200);
    SubPlatformRec rec;
    GetSubPlatform(id, rec);
    text += "\tSubID: " + shared::UTF16ToUTF8(id) + "\n";
    text += "\tSubIP: " + shared::UTF16ToUTF8(rec.address) + "\n";
    text += "\tregister successfully\n";
    bool query = false;
    {
        std::lock_guard lk(m_tableLock);
        // The insert stands last so that an identifier is marked only when its query will really
        // be sent; after that its renewals send none. m_catalogAnswered is one flag for the whole
        // object, not one per sub-platform.
        if (rec.queryCatalog && !m_catalogAnswered && m_queriedAfterRegister.insert(id).second)
            query = true;
    }
    // Sent after the table lock was released, so the send does not hold up the other users of the
    // tables.
    if (query) {
        QueryCatalogAt(Narrow(id), Narrow(rec.address), static_cast<std::uint16_t>(rec.port));
        text += "\tQueryCatalog after register\n";
    }
}

// ---------------------------------------------------------------------------
// MESSAGE: keep-alives and catalogue answers
// ---------------------------------------------------------------------------

void SIP_GB28181::OnMessage(psip::Event &ev, std::string &text)
{
    text += "-------MESSAGE-------\n";
    std::wstring id;
    const std::string user = psip::MessageFromUser(ev.request);
    s2w(user.c_str(), static_cast<int>(user.size()), id);
    const std::wstring source = SourceAddress(ev);
    // Only a configured sub-platform with a live registration, sending from
    // the address and port it registered from, counts: anyone else could
    // grow the tables and inject resources.
    bool counted = false;
    bool newlyOnline = false;
    std::wstring address;
    {
        std::lock_guard lk(m_tableLock);
        // One lookup gives both the record and the online flag, as the entry holds pointers to
        // them. An expired registration may still be in the table, so its end is compared as well.
        auto it = m_configured.find(id);
        auto reg = m_registrations.find(id);
        if (it != m_configured.end() && it->second.rec->address == source && reg != m_registrations.end() &&
            reg->second.host == ev.sourceHost && reg->second.port == ev.sourcePort &&
            std::chrono::steady_clock::now() < reg->second.expires) {
            counted = true;
            address = it->second.rec->address;
            // A flag already set says its coming on line was logged (the two
            // are set together, and the keep-alive test clears the flag first).
            int &flag = *it->second.onlineFlag;
            if (flag != 1) {
                flag = 1;
                // The insert succeeds only for the first MESSAGE since the sub-platform was last
                // found off line. The flag alone would not do: the timer clears it every period.
                newlyOnline = m_loggedOnline.insert(id).second;
            }
        }
    }
    if (!counted) {
        Answer(ev.tid, 403);
        // Emptied so that the caller logs nothing; the rate-limited warning takes its place, and a
        // flood of such MESSAGEs costs at most one line a second.
        text.clear();
        if (LogRateLimited())
            LOG4CPLUS_WARN(GbLog(), "MESSAGE from an unregistered sub-platform or an unexpected address, ID(IP): "
                                        << shared::UTF16ToUTF8(id) << " ( " << ev.sourceHost << " ) ");
        return;
    }
    // The answer goes out once the body has been taken in, so a peer that saw
    // a 200 knows its answer is queued.
    struct AnswerAtEnd {
        SIP_GB28181 *self;
        int tid;
        int status = 200;
        // Sends the answer on every way out of OnMessage, the early return without a worker
        // included. The status is 200 unless QueueCatalog put another one in its place.
        ~AnswerAtEnd() { self->Answer(tid, status); }
    } answerAtEnd{this, ev.tid};
    const std::string body = psip::MessageBody(ev.request);
    // The brackets make the word a whole element value: "<CmdType>Catalog</CmdType>" matches, a
    // device named "Catalog 2" does not. A body that holds both words is taken as a catalogue.
    const bool catalog = body.find(">Catalog<") != std::string::npos;
    const bool keepalive = !catalog && body.find(">Keepalive<") != std::string::npos;
    // A keep-alive of a sub-platform known to be on line says nothing new:
    // logged, it would fill the log with one entry per period. Its line is
    // not even made: most MESSAGEs are such keep-alives.
    if (keepalive && !newlyOnline)
        text.clear();
    else
        text += "\tsubPlatform  online, ID(IP): " + shared::UTF16ToUTF8(id) + " ( " + shared::UTF16ToUTF8(address) +
                " ) \n";
    if (catalog) {
        if (!HasThreads())
            return; // no worker: the answer is dropped
        answerAtEnd.status = QueueCatalog(id, body);
    } else if (keepalive) {
        bool wake = false;
        {
            std::lock_guard lk(m_queueLock);
            auto it = m_catalogQueue.find(id);
            // QueueCatalog wakes the worker only when the queue fills up, so it is the
            // sub-platform's next keep-alive that hands on the answers collected until then. The
            // list may be empty, because a refused answer creates its entry too.
            wake = it != m_catalogQueue.end() && !it->second.empty();
        }
        if (wake)
            Wake();
    }
}

int SIP_GB28181::QueueCatalog(const std::wstring &id, const std::string &body)
{
    CatalogLimits limits;
    {
        std::lock_guard lk(m_queueLock);
        // Copied so that the body is decoded and checked without the queue lock; the whole answer
        // is judged by one set of limits.
        limits = m_catalogLimits;
    }
    int status = 200;
    const char *why = nullptr;
    std::wstring wide;
    std::vector<std::wstring> ids;
    // The raw size is tested first, so an oversized body is never decoded.
    if (body.size() > limits.bodyBytes) {
        status = 413;
        why = "its body is larger than the bound";
    } else {
        wide = DecodeCatalogBody(body);
        switch (CheckCatalogBody(wide, limits.itemsPerMessage, ids)) {
        case CatalogCheck::Malformed:
            status = 400;
            why = "it is not a well-formed Catalog answer";
            break;
        case CatalogCheck::TooManyItems:
            status = 413;
            why = "it lists more items than one answer may";
            break;
        case CatalogCheck::Ok:
            break;
        }
    }
    bool wake = false;
    bool logIt = false;
    if (status == 200) {
        std::lock_guard lk(m_queueLock);
        auto &known = m_catalogIds[id];
        std::size_t fresh = 0;
        // Only identifiers not known yet count. Example: with 90 known and a bound of 100, an
        // answer listing 20 of which 15 are known adds 5 and is taken, while 11 new ones are
        // refused.
        for (const std::wstring &d : ids)
            fresh += known.count(d) ? 0 : 1;
        auto &list = m_catalogQueue[id];
        if (known.size() + fresh > limits.itemsPerPlatform) {
            status = 413;
            why = "the sub-platform would list more items than it may";
        } else if (list.size() >= limits.queuedBodies || m_queuedChars + wide.size() > limits.queuedChars) {
            status = 503; // the peer may send it again once the worker has taken the queue
            why = "the catalogue queue is full";
            wake = true;
        } else {
            // The sub-platform answers: its queries are pending no longer.
            for (auto it = m_pendingQueries.begin(); it != m_pendingQueries.end();)
                it = it->first.first == id ? m_pendingQueries.erase(it) : std::next(it);
            // Identifiers and characters are recorded only for an accepted body; a refused one
            // leaves both counts as they were.
            known.insert(ids.begin(), ids.end());
            m_queuedChars += wide.size();
            list.push_back(std::move(wide));
            // The worker is woken before the queue refuses anything: at the last body allowed, or
            // past half of the characters, so with a bound of 1000 from 501 on.
            wake = list.size() >= limits.queuedBodies || m_queuedChars * 2 > limits.queuedChars;
        }
        if (status != 200)
            logIt = m_refusalsLogged.insert({id, status}).second;
    } else {
        std::lock_guard lk(m_queueLock);
        logIt = m_refusalsLogged.insert({id, status}).second;
    }
    if (status == 200) {
        // Taken after the queue lock was released: the two locks are never held together here, so
        // no order between them has to be kept.
        std::lock_guard lk(m_tableLock);
        m_catalogAnswered = true;
    }
    if (logIt)
        LOG4CPLUS_WARN(GbLog(), "catalogue answer of sub-platform " << shared::UTF16ToUTF8(id) << " refused (" << status
                                                                   << "): " << why
                                                                   << "; further refusals of this kind are not logged");
    // Called with no lock held, since OnWake takes the queue lock itself.
    if (wake)
        Wake();
    return status;
}

void SIP_GB28181::SetCatalogLimits(const CatalogLimits &limits)
{
    std::lock_guard lk(m_queueLock);
    m_catalogLimits = limits;
}

std::size_t SIP_GB28181::CatalogItemCount(const std::wstring &id) const
{
    std::lock_guard lk(m_queueLock);
    auto it = m_catalogIds.find(id);
    // Counts the distinct identifiers listed so far, not the waiting bodies; the number stays when
    // the worker takes the queue.
    return it == m_catalogIds.end() ? 0 : it->second.size();
}

void SIP_GB28181::OnWake()
{
    CatalogQueue taken;
    {
        std::lock_guard lk(m_queueLock);
        // Takes the answers of all sub-platforms at once, whichever of them caused the wake. The
        // handler then works on its own copy while new answers are queued.
        taken.swap(m_catalogQueue);
        m_queuedChars = 0;
    }
    std::function<void(SIP_GB28181 &, CatalogQueue &&)> handler;
    {
        std::lock_guard lk(m_handlerLock);
        // A copy, so the handler runs without the lock and may be replaced meanwhile. Without a
        // handler the bodies taken are discarded.
        handler = m_catalogHandler;
    }
    if (handler)
        handler(*this, std::move(taken));
}

// ---------------------------------------------------------------------------
// Sub-platform table and keep-alive check
// ---------------------------------------------------------------------------

void SIP_GB28181::AddSubPlatform(const std::shared_ptr<V3RD_RESOURCE_SERVER> &record)
{
    if (!record)
        return;
    // Held for the whole call, the wait and the query included: additions run one after another,
    // and two of them never change the same record at once.
    std::lock_guard addLock(m_addLock);
    if (record->model == L"GB28181Decoder") {
        // A decoder's id and address are copied to the keys of a sub-platform in the shared record
        // itself, so that later readers find them too, such as the off-line line of the keep-alive
        // check.
        record->extra[L"SubID"] = ExtraOf(*record, L"DecoderID");
        record->extra[L"SubIP"] = ExtraOf(*record, L"DecoderIP");
    }
    const std::wstring id = ExtraOf(*record, L"SubID");
    SubPlatformRec rec;
    rec.address = ExtraOf(*record, L"SubIP");
    // 5060 is SIP's standard port, used when SubPort is missing or not a number.
    rec.port = DecimalOf(ExtraOf(*record, L"SubPort"), 5060);
    rec.inviteType = ExtraOf(*record, L"InviteType");
    rec.platformId = record->oid;
    std::wstring flag = ExtraOf(*record, L"bQueryCatalog");
    std::transform(flag.begin(), flag.end(), flag.begin(), [](wchar_t c) { return std::towlower(c); });
    // Querying is the default: only "false" in any case or "0" turns it off, and a missing setting
    // leaves it on.
    rec.queryCatalog = !(flag == L"false" || flag == L"0");
    {
        const std::string list = Narrow(ExtraOf(*record, L"MediaIP"));
        std::size_t pos = 0;
        while (pos <= list.size()) {
            std::size_t end = list.find(',', pos);
            if (end == std::string::npos)
                end = list.size();
            std::string one = list.substr(pos, end - pos);
            // For a piece of blanks only, this call removes everything; the next one finds
            // nothing, and npos + 1 is 0, so it erases from the start of an empty string.
            one.erase(0, one.find_first_not_of(' '));
            one.erase(one.find_last_not_of(' ') + 1);
            if (!one.empty())
                rec.mediaAddresses.push_back(one);
            pos = end + 1;
        }
    }
    bool query = false;
    {
        std::lock_guard lk(m_tableLock);
        SubPlatformRec &stored = m_subPlatforms[id];
        // Adding a known id again overwrites its record in place. Its registration is kept, while
        // its online flag starts at 0 again.
        stored = rec;
        m_servers[id] = record;
        // The service's own identity is one per object: the record added last decides it, and with
        // it the realm of later challenges.
        m_GBID = ExtraOf(*record, L"GBID");
        m_GBIP = ExtraOf(*record, L"GBIP");
        m_GBPort = DecimalOf(ExtraOf(*record, L"GBPort"), 0);
        int &flag = m_onlineFlags[id];
        flag = 0;
        // Points into the two tables, so the entries must stay where they are as long as this one
        // exists. DelSubPlatform removes all three under the same lock, this one first.
        m_configured[id] = Configured{&stored, &flag};
        query = rec.queryCatalog && !m_catalogAnswered;
    }
    std::string text = "Add subplatform successfully\n\tsubID: " + shared::UTF16ToUTF8(id) +
                       "\n\tsubIP(Port): " + shared::UTF16ToUTF8(rec.address) + "(" + std::to_string(rec.port) +
                       ")\n";
    {
        std::unique_lock lk(m_stateMutex);
        if (!m_listening) {
            LOG4CPLUS_DEBUG(GbLog(), "wait context_eXosip");
            // Gives a starting loop up to 550 ms. The query below is tried either way, whether the
            // layer listens by then or not.
            m_stateCv.wait_for(lk, std::chrono::milliseconds(550), [this] { return m_listening; });
        }
    }
    if (query) {
        QueryCatalogAt(Narrow(id), Narrow(rec.address), static_cast<std::uint16_t>(rec.port));
    }
    text += "\tQueryCatalog after AddSubPlatform\n";
    LOG4CPLUS_INFO(GbLog(), text);
}

void SIP_GB28181::DelSubPlatform(const std::wstring &identifier)
{
    std::wstring removed;
    {
        std::lock_guard lk(m_tableLock);
        // The tables are keyed by SubID, but the caller names the record's oid, so the entry is
        // searched for.
        for (auto it = m_subPlatforms.begin(); it != m_subPlatforms.end(); ++it) {
            if (it->second.platformId == identifier) {
                // A copy, not a reference: the key goes away with the entry and is still needed to
                // clear the other tables.
                const std::wstring id = it->first;
                m_configured.erase(id);
                m_subPlatforms.erase(it);
                m_servers.erase(id);
                m_onlineFlags.erase(id);
                m_loggedOnline.erase(id);
                m_queriedAfterRegister.erase(id);
                m_registrations.erase(id);
                removed = id;
                break;
            }
        }
    }
    if (!removed.empty()) {
        // The queue's tables have their own lock, taken only after the table lock was released.
        // Forgetting the identifiers lets the sub-platform start from zero items if it is added
        // again.
        std::lock_guard lk(m_queueLock);
        m_catalogIds.erase(removed);
        m_querySent.erase(removed);
        for (auto it = m_pendingQueries.begin(); it != m_pendingQueries.end();)
            it = it->first.first == removed ? m_pendingQueries.erase(it) : std::next(it);
    }
    LOG4CPLUS_INFO(GbLog(), "Delete subplatform successfully\n");
}

void SIP_GB28181::OnTestKeepAliveTimer()
{
    std::string lines;
    {
        std::lock_guard lk(m_tableLock);
        // A MESSAGE sets the flag and each tick clears it, so a sub-platform is off line after a
        // whole period without one. Example: a MESSAGE before tick 1 leaves 1, tick 1 makes it 0,
        // and tick 2 reports it if nothing came between.
        for (auto &[id, flag] : m_onlineFlags) {
            if (flag != 0) {
                flag = 0;
                continue;
            }
            // Lets OnMessage log the next coming on line again.
            m_loggedOnline.erase(id);
            auto server = m_servers.find(id);
            if (server == m_servers.end() || !server->second)
                continue;
            lines += "SubPlatform offline, ID(IP): " + shared::UTF16ToUTF8(id) + " ( " +
                     shared::UTF16ToUTF8(ExtraOf(*server->second, L"SubIP")) + " ) \n";
        }
    }
    // Logged outside the table lock, one line per sub-platform.
    std::size_t pos = 0;
    while (pos < lines.size()) {
        // Each entry was built with a line break at its end, so the search always finds one and
        // the loop ends exactly at the end of the text.
        const std::size_t end = lines.find('\n', pos);
        LOG4CPLUS_INFO(GbLog(), lines.substr(pos, end - pos + 1));
        pos = end + 1;
    }
}

// ---------------------------------------------------------------------------
// Readers
// ---------------------------------------------------------------------------

std::wstring SIP_GB28181::GetGBID() const
{
    std::lock_guard lk(m_tableLock);
    return m_GBID;
}

std::wstring SIP_GB28181::GetGBIP() const
{
    std::lock_guard lk(m_tableLock);
    return m_GBIP;
}

int SIP_GB28181::GetGBPort() const
{
    std::lock_guard lk(m_tableLock);
    return m_GBPort;
}

bool SIP_GB28181::GetSubPlatform(const std::wstring &id, SubPlatformRec &out) const
{
    std::lock_guard lk(m_tableLock);
    auto it = m_subPlatforms.find(id);
    if (it == m_subPlatforms.end())
        return false;
    out = it->second;
    return true;
}

std::shared_ptr<V3RD_RESOURCE_SERVER> SIP_GB28181::GetServerRecord(const std::wstring &id) const
{
    std::lock_guard lk(m_tableLock);
    auto it = m_servers.find(id);
    return it == m_servers.end() ? nullptr : it->second;
}

bool SIP_GB28181::IsRegistered(const std::wstring &id) const
{
    std::lock_guard lk(m_tableLock);
    auto it = m_registrations.find(id);
    // Nothing removes a binding when it runs out, so its presence alone does not mean registered;
    // the end time has to be compared.
    return it != m_registrations.end() && std::chrono::steady_clock::now() < it->second.expires;
}

int SIP_GB28181::GetOnlineFlag(const std::wstring &id) const
{
    std::lock_guard lk(m_tableLock);
    auto it = m_onlineFlags.find(id);
    // -1 means an unknown sub-platform. 0 means no accepted MESSAGE since the last tick, which
    // just after a tick is also true of one that is on line.
    return it == m_onlineFlags.end() ? -1 : it->second;
}

std::size_t SIP_GB28181::OnlineFlagCount() const
{
    std::lock_guard lk(m_tableLock);
    return m_onlineFlags.size();
}

std::size_t SIP_GB28181::QueuedAnswers(const std::wstring &id) const
{
    std::lock_guard lk(m_queueLock);
    auto it = m_catalogQueue.find(id);
    // Bodies not yet taken by the worker: the number falls to 0 at its next wake, unlike
    // CatalogItemCount.
    return it == m_catalogQueue.end() ? 0 : it->second.size();
}

std::size_t SIP_GB28181::SipCallCount() const { return m_ctx->CallCount(); }

std::uint64_t SIP_GB28181::DroppedRequests() const { return m_ctx->DroppedRequests(); }

} // namespace gbps
