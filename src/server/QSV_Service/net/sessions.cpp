// Sessions: message-port login, login reader, failed-login slowing and the
// session-set walks (see sessions.h).
#include "sessions.h"

#include "msg_broadcaster.h"
#include "service_log.h"
#include "text_p.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceBase.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <queue>
#include <thread>

#include <sys/random.h>

namespace qsv {

// ---- session tickets ----------------------------------------------------------------

std::string NewSessionTicket()
{
    unsigned char bytes[kSessionTicketBytes];
    std::size_t done = 0;
    while (done < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + done, sizeof bytes - done, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return {};
        }
        done += static_cast<std::size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * sizeof bytes);
    for (unsigned char b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

bool LooksLikeSessionTicket(const std::string &text)
{
    return text.size() == 2 * kSessionTicketBytes &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// ---- login request ------------------------------------------------------------

LoginRequest ParseLoginRequest(const std::u16string &body, const wchar_t *userAgentElement)
{
    LoginRequest out;
    if (body.empty())
        return out;
    pugi::xml_document doc;
    if (!doc.load_buffer(body.data(), body.size() * sizeof(char16_t), pugi::parse_default, pugi::encoding_utf16_le))
        return out;
    pugi::xml_node root = doc.document_element();
    out.name = FromUtf8(root.child_value("name"));
    out.password = FromUtf8(root.child_value("pwd"));
    if (userAgentElement)
        out.userAgent = FromUtf8(root.child_value(ToUtf8(userAgentElement).c_str()));
    return out;
}

bool AppendStatusText(wire::CTVKStreamBuffer &reply, TVKRESULT status)
{
    const std::string digits = std::to_string(status);
    return reply.AppendUtf16(std::u16string(digits.begin(), digits.end()));
}

// ---- credential check -----------------------------------------------------------

namespace {
std::mutex g_checkLock;
LoginCheckFn g_check;
} // namespace

void SetLoginCheck(LoginCheckFn check)
{
    std::lock_guard lock(g_checkLock);
    g_check = std::move(check);
}

LoginCheck CheckLogin(const std::wstring &name, const std::wstring &password)
{
    LoginCheckFn check;
    {
        std::lock_guard lock(g_checkLock);
        check = g_check;
    }
    if (!check)
        return LoginCheck{};
    try {
        return check(name, password);
    } catch (...) {
        return LoginCheck{};
    }
}

bool HasRight(const std::set<std::wstring> &permissions, const wchar_t *right)
{
    for (const auto &p : permissions)
        if (EqualsNoCase(p, right))
            return true;
    return false;
}

// ---- slowing down failed logins ------------------------------------------------

CLoginThrottle &CLoginThrottle::GetInstance()
{
    static CLoginThrottle instance;
    return instance;
}

CLoginThrottle::Ticket::Ticket(Ticket &&o) noexcept
    : m_owner(std::exchange(o.m_owner, nullptr)), m_address(std::move(o.m_address)), m_delay(o.m_delay)
{}

CLoginThrottle::Ticket::~Ticket()
{
    if (m_owner)
        m_owner->Leave(m_address);
}

CLoginThrottle::Ticket CLoginThrottle::Admit(const std::string &address)
{
    const auto now = std::chrono::steady_clock::now();
    Ticket t;
    std::unique_lock lock(m_lock);
    auto e = m_entries.find(address);
    if (e != m_entries.end() && now < e->second.notBefore) {
        // Still slowed: this guess is not checked, and it slows further ones.
        t.m_delay = std::max(FailureLocked(address, now), kFirstDelay);
        return t;
    }
    const auto full = [&] {
        auto it = m_inFlight.find(address);
        return (it != m_inFlight.end() && it->second >= m_perAddress) || m_inFlightTotal >= m_total;
    };
    if (full()) {
        // Wait for a place, but hold at most as many threads waiting as may
        // be checking (on the login pool only the per-address bound waits:
        // the pool has no more threads than the bound in all).
        if (m_waiting >= m_total || m_admitWait.count() <= 0) {
            t.m_delay = kFirstDelay;
            return t;
        }
        ++m_waiting;
        const bool placed = m_placeFreed.wait_until(lock, now + m_admitWait, [&] { return !full(); });
        --m_waiting;
        if (!placed) {
            t.m_delay = kFirstDelay;
            return t;
        }
    }
    ++m_inFlight[address];
    ++m_inFlightTotal;
    t.m_owner = this;
    t.m_address = address;
    return t;
}

void CLoginThrottle::Leave(const std::string &address)
{
    {
        std::lock_guard lock(m_lock);
        auto it = m_inFlight.find(address);
        if (it != m_inFlight.end() && --it->second <= 0)
            m_inFlight.erase(it);
        if (m_inFlightTotal > 0)
            --m_inFlightTotal;
    }
    m_placeFreed.notify_all();
}

void CLoginThrottle::SetInFlightLimits(int perAddress, int total, std::chrono::milliseconds wait)
{
    std::lock_guard lock(m_lock);
    m_perAddress = perAddress > 0 ? perAddress : kDefaultPerAddress;
    m_total = total > 0 ? total : kDefaultTotal;
    m_admitWait = wait.count() >= 0 ? wait : kAdmitWait;
}

int CLoginThrottle::TotalLimit()
{
    std::lock_guard lock(m_lock);
    return m_total;
}

int CLoginThrottle::InFlight()
{
    std::lock_guard lock(m_lock);
    return m_inFlightTotal;
}

std::chrono::milliseconds CLoginThrottle::Failure(const std::string &address)
{
    std::lock_guard lock(m_lock);
    return FailureLocked(address, std::chrono::steady_clock::now());
}

std::chrono::milliseconds CLoginThrottle::FailureLocked(const std::string &address,
                                                        std::chrono::steady_clock::time_point now)
{
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = now - it->second.last > kForgetAfter ? m_entries.erase(it) : std::next(it);
    Entry &e = m_entries[address];
    e.failures = std::min(e.failures + 1, 1000);
    e.last = now;
    std::chrono::milliseconds delay(0);
    if (e.failures > kFreeFailures) {
        delay = kFirstDelay;
        for (int i = kFreeFailures + 1; i < e.failures && delay < kMaxDelay; ++i)
            delay *= 2;
        delay = std::min(delay, kMaxDelay);
    }
    // The next login from the address is checked only once this reply is
    // due: a client that waits for its answer never meets the refusal.
    e.notBefore = now + delay;
    return delay;
}

void CLoginThrottle::Success(const std::string &address)
{
    std::lock_guard lock(m_lock);
    m_entries.erase(address);
}

void CLoginThrottle::Clear()
{
    std::lock_guard lock(m_lock);
    m_entries.clear();
}

namespace {
thread_local std::chrono::milliseconds t_replyDelay{0};

// One thread that sends held-back replies when they are due. It exists from
// the first held-back reply until process exit.
class CDelayedReplies {
public:
    static CDelayedReplies &GetInstance()
    {
        static CDelayedReplies instance;
        return instance;
    }
    ~CDelayedReplies()
    {
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
        }
        m_cv.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        while (!m_queue.empty()) {
            m_queue.top().reply->Release();
            m_queue.pop();
        }
    }
    void Post(CRemoteClient *session, IBuffer *reply, std::chrono::milliseconds delay)
    {
        reply->AddRef();
        Item item{std::chrono::steady_clock::now() + delay, m_seq++, SessionRef(session), reply};
        {
            std::lock_guard lock(m_lock);
            if (!m_thread.joinable())
                m_thread = std::thread([this] { Run(); });
            m_queue.push(std::move(item));
        }
        m_cv.notify_all();
    }

private:
    struct Item {
        std::chrono::steady_clock::time_point due;
        std::uint64_t seq = 0;
        SessionRef session;
        IBuffer *reply = nullptr;
        bool operator>(const Item &o) const { return due != o.due ? due > o.due : seq > o.seq; }
    };
    void Run()
    {
        std::unique_lock lock(m_lock);
        while (!m_stop) {
            if (m_queue.empty()) {
                m_cv.wait(lock);
                continue;
            }
            // A copy: wait_until reads the time again after the lock was
            // given up, and a Post meanwhile may move the queue's storage.
            const auto due = m_queue.top().due;
            if (m_cv.wait_until(lock, due) != std::cv_status::timeout && !m_stop)
                continue;
            if (m_stop)
                break;
            if (m_queue.top().due > std::chrono::steady_clock::now())
                continue;
            Item item = m_queue.top();
            m_queue.pop();
            lock.unlock();
            item.session->SendReply(item.reply);
            item.reply->Release();
            lock.lock();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_cv;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> m_queue;
    std::thread m_thread;
    bool m_stop = false;
    std::atomic<std::uint64_t> m_seq{0};
};
} // namespace

void SetCurrentReplyDelay(std::chrono::milliseconds delay) { t_replyDelay = delay; }
std::chrono::milliseconds TakeCurrentReplyDelay() { return std::exchange(t_replyDelay, std::chrono::milliseconds(0)); }

void SendReplyLater(CRemoteClient *session, IBuffer *reply, std::chrono::milliseconds delay)
{
    if (!session || !reply)
        return;
    CDelayedReplies::GetInstance().Post(session, reply, delay);
}

// ---- message sessions ------------------------------------------------------------

void AppendStatusEnvelope(wire::CTVKStreamBuffer &reply, TVKRESULT status)
{
    reply.AppendUtf16(u"<?xml version=\"1.0\"?><response version=\"1\"><status>");
    AppendStatusText(reply, status);
    reply.AppendUtf16(u"</status></response>");
}

namespace {
// The account each logged-in message session holds, by session key; entries
// of closed sessions are pruned at each walk, and when the map has grown to
// twice what the last pruning kept (clients that reconnect without any
// account change in between).
std::mutex g_messageLoginsLock;
std::map<std::uint64_t, MessageLogin> g_messageLogins;
std::size_t g_pruneAt = 256;

void PruneMessageLoginsLocked()
{
    std::map<std::uint64_t, MessageLogin> live;
    for (const auto &s : CTVKMsgBroadcaster::GetInstance().Snapshot())
        if (auto it = g_messageLogins.find(s->SessionKey()); it != g_messageLogins.end())
            live.insert(*it);
    g_messageLogins.swap(live);
    g_pruneAt = std::max<std::size_t>(256, 2 * g_messageLogins.size());
}

void RememberMessageLogin(std::uint64_t session, const LoginCheck &check)
{
    std::lock_guard lock(g_messageLoginsLock);
    g_messageLogins[session] = MessageLogin{check.oid, check.passwordHash, check.permissions};
    if (g_messageLogins.size() >= g_pruneAt)
        PruneMessageLoginsLocked();
}
} // namespace

// A login outcome reaches the session only in the order its batches arrived.
static void Attach(CRemoteClient *session, std::uint64_t seq, CRemoteClient::OnlineUserPtr user)
{
    if (seq == 0)
        session->SetOnlineUser(std::move(user));
    else
        session->SetOnlineUserInOrder(seq, std::move(user));
}

void HandleMsgSessionRequest(CRemoteClient *session, std::uint32_t code, const std::u16string &body,
                             wire::CTVKStreamBuffer &reply, std::uint64_t seq)
{
    if (code != COMMAND_USER_LOGIN_CODE || !session) {
        AppendStatusEnvelope(reply, MakeMasterResult(kStatusNotOnMessagePort));
        return;
    }
    const LoginRequest req = ParseLoginRequest(body);
    if (req.name.empty()) {
        // The client library's message connection logs in with no
        // credentials as soon as it connects, before its user has logged
        // in: that names no account and guesses no password, so it is
        // answered as an unknown user without a check and is not a failure
        // of its address (counted, every client's own start would slow and
        // then lock out its address's real logins).
        Attach(session, seq, nullptr);
        AppendStatusEnvelope(reply, MakeMasterResult(kStatusUnknownUser));
        return;
    }
    CLoginThrottle::Ticket ticket = CLoginThrottle::GetInstance().Admit(session->PeerIp());
    if (!ticket) {
        // Slowed or too many logins in their check: refused unchecked.
        Attach(session, seq, nullptr);
        SetCurrentReplyDelay(ticket.RefusalDelay());
        AppendStatusEnvelope(reply, MakeMasterResult(kStatusWrongPassword));
        return;
    }
    const LoginCheck check = CheckLogin(req.name, req.password);
    if (ResultFailed(check.status)) {
        // The connection stays open without pushed messages; a later login on
        // it may still succeed. An earlier login on it no longer holds.
        Attach(session, seq, nullptr);
        SetCurrentReplyDelay(CLoginThrottle::GetInstance().Failure(session->PeerIp()));
        AppendStatusEnvelope(reply, check.status);
        return;
    }
    CLoginThrottle::GetInstance().Success(session->PeerIp());
    RememberMessageLogin(session->SessionKey(), check);
    auto user = std::make_shared<INNER_ONLINE_USER_RESOURCE>(session->SessionKey());
    user->type = RT_USER;
    user->name = req.name;
    user->client = FromUtf8(session->PeerText());
    user->UserAgent = req.userAgent;
    // The record's oid stays empty: a message session never counts as a
    // logged-in user. The KVM flags are rights of the account.
    user->kvmServer = HasRight(check.permissions, RIGHT_KVM_SERVER);
    user->kvmMessages = HasRight(check.permissions, RIGHT_KVM_MESSAGES);
    Attach(session, seq, std::move(user));
    AppendStatusEnvelope(reply, MakeMasterResult(kStatusOk));
}

// ---- session sets (for the dispatcher) ------------------------------------------

std::vector<CRemoteClient::OnlineUserPtr> OnlineUsers(CNetServer &server)
{
    std::vector<CRemoteClient::OnlineUserPtr> out;
    for (const auto &s : server.Snapshot()) {
        CRemoteClient::OnlineUserPtr user;
        if (s->GetOnlineUser(user))
            out.push_back(std::move(user));
    }
    return out;
}

bool AnyLoggedIn(CNetServer &server)
{
    for (const auto &s : server.Snapshot()) {
        CRemoteClient::OnlineUserPtr user;
        if (s->GetOnlineUser(user))
            return true;
    }
    return false;
}

int CloseSessionsOfUser(CNetServer &server, const std::wstring &oid, CRemoteClient *keep)
{
    int closed = 0;
    for (const auto &s : server.Snapshot()) {
        if (s.get() == keep)
            continue;
        CRemoteClient::OnlineUserPtr user;
        if (s->GetOnlineUser(user) && EqualsNoCase(user->oid, oid)) {
            s->Close(); // the close callback runs later on a library thread
            ++closed;
        }
    }
    return closed;
}

int CloseMessageSessionsWhere(CTVKMsgBroadcaster &server, const std::function<bool(const MessageLogin &)> &stale)
{
    std::vector<SessionRef> victims;
    {
        std::lock_guard lock(g_messageLoginsLock);
        std::map<std::uint64_t, MessageLogin> live;
        for (const auto &s : server.Snapshot()) {
            auto it = g_messageLogins.find(s->SessionKey());
            if (it == g_messageLogins.end())
                continue;
            // A message session's user record has no oid: it holds a login
            // when it holds a record at all.
            if (s->OnlineUser() && stale(it->second))
                victims.push_back(s);
            else
                live.insert(*it);
        }
        g_messageLogins.swap(live);
    }
    // What the broadcaster was handed before (the reason of a log-out by
    // the master) reaches these sessions before they close.
    const int count = static_cast<int>(victims.size());
    server.CloseAfterQueued(std::move(victims));
    return count;
}

int RenewMessageLogins(CTVKMsgBroadcaster &server, const std::wstring &oid, const std::string &ip,
                       const std::string &oldHash, const std::string &newHash)
{
    int renewed = 0;
    std::lock_guard lock(g_messageLoginsLock);
    for (const auto &s : server.Snapshot()) {
        auto it = g_messageLogins.find(s->SessionKey());
        if (it == g_messageLogins.end() || s->PeerIp() != ip || !EqualsNoCase(it->second.oid, oid) ||
            it->second.passwordHash != oldHash)
            continue;
        it->second.passwordHash = newHash;
        ++renewed;
    }
    return renewed;
}

} // namespace qsv
