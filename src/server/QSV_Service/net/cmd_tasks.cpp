// The request path of a session (see cmd_tasks.h).
#include "cmd_tasks.h"

#include "net_server.h"
#include "request_sink.h"
#include "service_log.h"
#include "sessions.h"
#include "text_p.h"

#include <QSV_ResourceRecords/Response.h>
#include <QSV_Wire/Packet.h>

#include <QSV_NetworkHelper/VIoLoops.h>
#include <plexa_os/SysCalls.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

namespace qsv {

namespace {

std::atomic<std::size_t> g_maxRequests{1024};
std::atomic<std::size_t> g_maxBytes{std::size_t(16) << 20};

// Batches one drain task works through before it makes room for others.
constexpr int kBatchesPerTurn = 16;

// A drain task whose session's queue ran empty watches it this long for
// the session's next request before it ends (at most one task per usable
// processor at a time). A client that sends its next request as soon as it
// has the answer then finds its queue still owned: the network thread only
// appends, and neither posts to the pool nor wakes a worker, and the request
// runs on the thread that answered the last one. Longer than a loopback
// round trip on a busy machine, short beside the thread's time slice.
constexpr std::chrono::microseconds kSessionWatch{200};
std::atomic<int> g_watching{0};

#if defined(PLEXA_PAUSE_POINTS)
std::mutex g_pauseMu;
RequestPausePoint g_pause;
std::atomic<bool> g_pauseSet{false};

void Pause(const char *point, CRequestQueue &queue)
{
    if (!g_pauseSet.load(std::memory_order_acquire))
        return;
    RequestPausePoint hook;
    {
        std::lock_guard lk(g_pauseMu);
        hook = g_pause;
    }
    if (hook)
        hook(point, queue);
}
#define PLEXA_REQUEST_PAUSE(point, queue) Pause(point, queue)
#else
#define PLEXA_REQUEST_PAUSE(point, queue) static_cast<void>(0)
#endif

int MaxWatching()
{
    static const int n = std::max(1, UsableProcessorCount());
    return n;
}

// Request text a thread keeps for the next request's body (code units).
constexpr std::size_t kKeptBodyChars = 32 * 1024;

// A request or answer past this size leaves much freed heap in its thread's
// arena (its text, its parse, its records), which the allocator keeps.
constexpr std::size_t kLargeRequestBytes = std::size_t(1) << 20;
std::atomic<bool> g_largeRequestSeen{false};

// Calls onPacket(view, offset of the packet) for each complete packet.
template <class F> void ForEachPacket(const std::uint8_t *data, std::size_t size, F &&onPacket)
{
    wire::CutPackets(data, size, MaxPacketBodyBytes(),
                     [&](const wire::PacketView &p) { onPacket(p, static_cast<std::size_t>(p.packet - data)); });
}

// The reply that stands in for one that could not be built: the request's
// header with the handler-failed status as its body.
wire::CTVKStreamBuffer *FailedReply(const std::uint8_t *packet)
{
    auto *reply = new wire::CTVKStreamBuffer();
    if (reply->Append(packet, wire::kHeaderSize)) {
        AppendStatusEnvelope(*reply, kStatusHandlerFailed);
        if (reply->FinishPacket())
            return reply;
    }
    reply->Release();
    return nullptr;
}

} // namespace

bool TakeLargeRequestsSeen() { return g_largeRequestSeen.exchange(false, std::memory_order_relaxed); }

void SetRequestQueueLimits(std::size_t maxRequests, std::size_t maxBytes)
{
    g_maxRequests = maxRequests ? maxRequests : 1024;
    g_maxBytes = maxBytes ? maxBytes : std::size_t(16) << 20;
}

// ---- one request ---------------------------------------------------------------

void AnswerRequest(CRemoteClient *session, const std::uint8_t *packet, std::uint64_t seq, RefusedBody refused)
{
    const wire::PacketView view = wire::PacketView::Of(packet);
    const wire::PACKET_HEADER &header = view.header;
    // A large body's place among its account's bytes in flight ends with
    // its answer (net_server.h, kSessionLargeBodyBytes): before the answer
    // goes out, since a client that waits for it sends its next large
    // request at once, which must not find the place still taken.
    struct ReleaseLarge {
        CRemoteClient *session;
        bool large;
        void Now()
        {
            if (std::exchange(large, false))
                session->ReleaseLargeBody();
        }
        ~ReleaseLarge() { Now(); }
    } releaseLarge{session, !refused.refused && view.bodyBytes > kSessionLargeBodyBytes};

    wire::CTVKStreamBuffer *reply = session->TakeReplyBuffer();
    bool built = reply->Append(packet, wire::kHeaderSize) != nullptr;
    TakeCurrentReplyDelay(); // nothing left over from an earlier request
    if (built) {
        // The body's text goes into this thread's kept string: taken out
        // while the request runs, so that a request answered inside another
        // on this thread would only take a string of its own.
        thread_local std::u16string t_body;
        std::u16string body = std::move(t_body);
        if (refused.refused) {
            if (IRequestSink *sink = RequestSink())
                sink->DispatchRefused(session, header.code,
                                      refused.accountQueueFull ? IRequestSink::BodyRefusal::AccountQueueFull
                                      : refused.accountBusy    ? IRequestSink::BodyRefusal::AccountBusy
                                                               : IRequestSink::BodyRefusal::OverBound,
                                      reply);
        } else if (session->IsMessageSession()) {
            view.BodyTextInto(body);
            HandleMsgSessionRequest(session, header.code, body, *reply, seq);
        } else if (IRequestSink *sink = RequestSink(); sink && sink->TakesBinaryBody(header.code)) {
            // Packed binary bodies are handed over byte for byte.
            sink->DispatchBinary(session, header.code, view.body, view.bodyBytes, reply);
        } else if (sink) {
            view.BodyTextInto(body);
            sink->Dispatch(session, header.code, body, reply);
        }
        if (body.capacity() <= kKeptBodyChars)
            t_body = std::move(body); // a large body's memory is given back
        built = reply->FinishPacket();
        if (view.bodyBytes > kLargeRequestBytes || reply->GetBufferSize() > kLargeRequestBytes)
            g_largeRequestSeen.store(true, std::memory_order_relaxed);
    }
    if (!built) {
        // Out of memory, or an answer beyond the frame's limit: the frame
        // still carries the request's length word, so it must not go out.
        reply->Release();
        reply = FailedReply(packet);
        ServiceLog(
            LogLevel::Warn, "AnswerRequest",
            "the answer to " + FormatHex(header.code) + " from " + session->PeerText() +
                (reply ? " could not be built; answered as failed" : " could not be built; closing the session"));
        if (!reply) {
            session->Close();
            return;
        }
    }
    // The frame buffer is the network layer's IBuffer: the socket takes its
    // own reference while it sends. A failed login's reply may be held back
    // (slowing down repeated failures) without holding this thread.
    const auto delay = TakeCurrentReplyDelay();
    releaseLarge.Now();
    if (delay.count() > 0)
        SendReplyLater(session, reply, delay);
    else
        session->SendReply(reply);
    session->KeepReplyBuffer(reply);
    // A large request (a lower platform's catalogue comes as parts of some
    // 4 MiB, a thousand cameras each) leaves its parse, its records and its
    // messages' copies freed in small blocks between blocks still in use,
    // which the heap keeps. The parts come one after another, on either of
    // the two heaps: kept until the keep-alive timer, each heap held about a
    // part's worth, and the master's peak was twice a part's. Given back
    // once the answer is out, the next part starts from what is stored.
    // Large answers (listings) are left to the timer: they come from small
    // requests that may follow each other quickly.
    if (!refused.refused && view.bodyBytes > kLargeRequestBytes)
        plexa::os::TrimHeap();
}

// ---- a session's queue -----------------------------------------------------------

namespace {
// Unanswered request bytes by account (kAccountQueuedBytes); no entry: none.
std::mutex g_accountQueuedLock;
std::map<std::wstring, std::size_t> g_accountQueued;

bool TakeAccountQueued(const std::wstring &account, std::size_t bytes, bool alone)
{
    std::lock_guard lock(g_accountQueuedLock);
    auto [it, added] = g_accountQueued.try_emplace(account, 0);
    if (!alone && it->second + bytes > kAccountQueuedBytes) {
        if (it->second == 0)
            g_accountQueued.erase(it);
        return false;
    }
    it->second += bytes;
    return true;
}

void ReleaseAccountQueued(const std::wstring &account, std::size_t bytes)
{
    if (bytes == 0)
        return;
    std::lock_guard lock(g_accountQueuedLock);
    auto it = g_accountQueued.find(account);
    if (it != g_accountQueued.end() && (it->second -= std::min(it->second, bytes)) == 0)
        g_accountQueued.erase(it);
}
} // namespace

CRequestQueue::~CRequestQueue() { ReleaseAccountQueued(m_account, m_accountBytes); }

namespace {
// A batch's block larger than this is not kept: a session keeps at most
// this much between its batches.
constexpr std::size_t kSpareBytes = 16 * 1024;

bool ChecksPassword(CRemoteClient *session, std::uint32_t code)
{
    if (session->IsMessageSession())
        return code == COMMAND_USER_LOGIN_CODE;
    IRequestSink *sink = RequestSink();
    return sink && sink->ChecksPassword(code);
}
} // namespace

#if defined(PLEXA_PAUSE_POINTS)
void SetRequestPausePointForTest(RequestPausePoint hook)
{
    std::lock_guard lk(g_pauseMu);
    g_pause = std::move(hook);
    g_pauseSet.store(static_cast<bool>(g_pause), std::memory_order_release);
}
#endif

bool CRequestQueue::Submit(CRemoteClient *session, const std::uint8_t *data, std::size_t size)
{
    bool idle = false;
    {
        std::lock_guard lock(m_lock);
        idle = !m_draining && m_batches.empty();
    }
    // Only this callback adds to the queue and nothing drains an empty one,
    // so while it is idle the requests that never wait run here, in order,
    // up to the first one that may wait.
    std::size_t from = size;
    std::size_t requests = 0;
    std::uint32_t firstCode = 0; // of the first request queued
    IRequestSink *sink = session->IsMessageSession() ? nullptr : RequestSink();
    ForEachPacket(data, size, [&](const wire::PacketView &p, std::size_t offset) {
        if (p.IsKeepAlive())
            return; // answered by the session with the keep-alive frame
        if (from == size && idle && sink && sink->NeverWaits(p.header.code)) {
            AnswerRequest(session, p.packet, 0);
            return;
        }
        if (from == size) {
            from = offset;
            firstCode = p.header.code;
        }
        ++requests;
    });
    if (requests == 0)
        return true;

    Batch batch{{}, requests, session->IsMessageSession() ? session->NextBatchSeq() : 0};
    bool accountFull = false;
    if (Queue(session, std::move(batch), data, from, size, firstCode, &accountFull))
        return true;
    if (!accountFull)
        return false;
    // The account's unanswered requests are at their bound: each request is
    // answered so in its turn, its body not kept.
    bool ok = true;
    ForEachPacket(data + from, size - from, [&](const wire::PacketView &p, std::size_t) {
        if (ok && !p.IsKeepAlive())
            ok = SubmitRefused(session, p.packet, false, true);
    });
    return ok;
}

bool CRequestQueue::SubmitRefused(CRemoteClient *session, const std::uint8_t *header, bool accountBusy,
                                  bool accountQueueFull)
{
    std::uint8_t alone[wire::kHeaderSize];
    std::copy(header, header + wire::kHeaderSize, alone);
    wire::WriteHeaderWord(alone, 8, 0);
    Batch batch{{}, 1, 0};
    batch.bodyRefused = true;
    batch.accountBusy = accountBusy;
    batch.accountQueueFull = accountQueueFull;
    return Queue(session, std::move(batch), alone, 0, sizeof alone, wire::ReadHeaderWord(alone, 2));
}

bool CRequestQueue::Queue(CRemoteClient *session, Batch &&batch, const std::uint8_t *data, std::size_t from,
                          std::size_t size, std::uint32_t firstCode, bool *accountFull)
{
    const std::size_t requests = batch.requests;
    const std::size_t bytes = size - from;
    // A logged-in command session's requests count for its account (read
    // before the queue's lock: the session's own lock is not taken under it).
    std::wstring account;
    if (accountFull && !session->IsMessageSession()) {
        CRemoteClient::OnlineUserPtr user;
        if (session->GetOnlineUser(user))
            account = user->oid;
    }
    bool post = false;
    {
        std::lock_guard lock(m_lock);
        const bool tooMany = m_requests + requests > g_maxRequests.load();
        const bool tooBig = m_bytes > 0 && m_bytes + bytes > g_maxBytes.load();
        if (tooMany || tooBig) {
            ServiceLog(LogLevel::Warn, "CRequestQueue::Submit",
                       session->PeerText() + " sent " + std::to_string(m_requests + requests) + " requests (" +
                           std::to_string(m_bytes + bytes) +
                           " bytes) without waiting for their answers; closing the session");
            return false;
        }
        if (!account.empty()) {
            if (m_accountBytes == 0)
                m_account = std::move(account);
            if (!TakeAccountQueued(m_account, bytes, m_bytes == 0)) {
                *accountFull = true;
                return false;
            }
            m_accountBytes += bytes;
            batch.accountCounted = true;
        }
        // The queue keeps its own copy: the network layer presents the
        // unconsumed tail again in the buffer it owns.
        try {
            batch.bytes = std::move(m_spare);
            m_spare.clear();
            batch.bytes.assign(data + from, data + size);
            m_batches.push_back(std::move(batch));
            m_queued.store(m_batches.size(), std::memory_order_release);
        } catch (const std::bad_alloc &) {
            return false; // the session closes: the destructor gives its account's bytes back
        }
        m_requests += requests;
        m_bytes += bytes;
        if (!m_draining)
            post = m_draining = true;
    }
    if (post) {
        // A queue that begins with a login goes to the login pool at once:
        // in the command pool's queue it would wait behind every other
        // session's work (on a small machine a few threads, each taking a
        // slow request) before its hand-over to the login pool.
        std::shared_ptr<CCmdThreadPool> pool = ChecksPassword(session, firstCode) ? LoginPool() : nullptr;
        const bool logins = pool != nullptr;
        if (!pool)
            pool = CommandPool();
        if (!pool || !VSucceeded(pool->PostThreadPoolTask(new CCmdTask(session, logins)))) {
            // No pool (stopping): nothing will answer; the session goes.
            return false;
        }
    }
    return true;
}

std::size_t CRequestQueue::Waiting()
{
    std::lock_guard lock(m_lock);
    return m_requests;
}

void CRequestQueue::PutBack(Batch &&batch)
{
    std::lock_guard lock(m_lock);
    m_batches.push_front(std::move(batch));
    m_queued.store(m_batches.size(), std::memory_order_release);
}

bool CRequestQueue::Next(Batch &out, const CVThreadPool *watchFor)
{
    const bool watch = watchFor && watchFor->QueuedTaskCount() == 0;
    {
        std::lock_guard lock(m_lock);
        if (!m_batches.empty()) {
            out = std::move(m_batches.front());
            m_batches.pop_front();
            m_queued.store(m_batches.size(), std::memory_order_release);
            return true;
        }
        if (!watch)
            m_draining = false;
    }
    PLEXA_REQUEST_PAUSE("drain.empty", *this);
    if (!watch)
        return false;
    // Still the queue's owner: a batch that arrives now is appended
    // without a new task. The decision to end is taken under the lock, so
    // a batch appended meanwhile is never left without a task. A task of
    // another session posted meanwhile ends the watch: this thread is then
    // the one it waits for.
    int n = g_watching.load(std::memory_order_relaxed);
    bool counted = false;
    while (n < MaxWatching() &&
           !(counted = g_watching.compare_exchange_weak(n, n + 1, std::memory_order_relaxed)))
        ;
    if (counted) {
        const auto until = std::chrono::steady_clock::now() + kSessionWatch;
        while (m_queued.load(std::memory_order_acquire) == 0 && watchFor->QueuedTaskCount() == 0 &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        g_watching.fetch_sub(1, std::memory_order_relaxed);
    }
    std::lock_guard lock(m_lock);
    if (m_batches.empty()) {
        m_draining = false;
        return false;
    }
    out = std::move(m_batches.front());
    m_batches.pop_front();
    m_queued.store(m_batches.size(), std::memory_order_release);
    return true;
}

void CRequestQueue::Done(Batch &&batch)
{
    std::vector<std::uint8_t> block = std::move(batch.bytes);
    std::lock_guard lock(m_lock);
    m_requests -= batch.requests;
    m_bytes -= block.size();
    if (batch.accountCounted) {
        const std::size_t released = std::min(m_accountBytes, block.size());
        m_accountBytes -= released;
        ReleaseAccountQueued(m_account, released);
    }
    if (block.capacity() <= kSpareBytes && block.capacity() > m_spare.capacity())
        m_spare = std::move(block);
}

// ---- sessions waiting for their client to read ------------------------------------

namespace {

std::atomic<long long> g_readerWaitMs{30000};
// What a parked client must read for its wait to start again: a part of
// what it holds (at least kReadProgressBytes), so that the wait asks progress
// in proportion: a client holding 45 MB must read 2.8 MB in each wait, not
// 64 KiB, or it goes.
constexpr std::size_t kReadProgressBytes = 64 * 1024;
constexpr std::size_t kReadProgressShare = 16;
std::size_t ProgressAsked(std::size_t held) { return std::max(kReadProgressBytes, held / kReadProgressShare); }
// A parked session resumes once its client has read it down to a quarter of
// its bound, so that a slow reader is not resumed (and parked again) for
// each answer it reads.
constexpr std::size_t kResumeBytes = CRemoteClient::kLoggedInReplyBytes / 4;

// The logged-in command sessions of each account, for what their answers
// hold together (kAccountReplyBytes). A leaf lock: nothing is called under
// it but the sessions' own unsent counts.
class CAccountSessions {
public:
    static CAccountSessions &Instance()
    {
        static CAccountSessions sessions;
        return sessions;
    }
    void Note(CRemoteClient *session, const std::wstring &account)
    {
        std::lock_guard lock(m_lock);
        m_accountOf[session] = account;
        m_sessions[account].push_back(session);
    }
    void Forget(CRemoteClient *session)
    {
        std::lock_guard lock(m_lock);
        const auto it = m_accountOf.find(session);
        if (it == m_accountOf.end())
            return;
        auto &list = m_sessions[it->second];
        list.erase(std::remove(list.begin(), list.end(), session), list.end());
        if (list.empty())
            m_sessions.erase(it->second);
        m_accountOf.erase(it);
    }
    // What all sessions of the session's account wait to send (0 for a
    // session of no account).
    std::size_t UnsentOfAccount(CRemoteClient *session)
    {
        std::lock_guard lock(m_lock);
        const auto it = m_accountOf.find(session);
        if (it == m_accountOf.end())
            return 0;
        std::size_t total = 0;
        for (CRemoteClient *s : m_sessions[it->second])
            total += s->QueuedSendBytes();
        return total;
    }

private:
    std::mutex m_lock;
    std::map<CRemoteClient *, std::wstring> m_accountOf;
    std::map<std::wstring, std::vector<CRemoteClient *>> m_sessions;
};

bool MustWaitForReader(CRemoteClient *session)
{
    if (session->IsMessageSession() || !session->HasLoggedIn())
        return false;
    return session->QueuedSendBytes() > CRemoteClient::kLoggedInReplyBytes ||
           CAccountSessions::Instance().UnsentOfAccount(session) > kAccountReplyBytes;
}

// What the client has taken of the session's answers so far: the system's
// count, or without one what left the queue (a large send buffer of the
// system then hides some reading).
std::uint64_t TakenOf(CRemoteClient *session)
{
    if (const std::optional<std::uint64_t> acked = session->PeerTakenBytes())
        return *acked;
    return ~std::uint64_t{0} / 2 - session->QueuedSendBytes();
}

// A parked session that may go on: its own answers read down to kResumeBytes
// and its account's within their bound.
bool MayResume(CRemoteClient *session)
{
    return session->QueuedSendBytes() <= kResumeBytes &&
           CAccountSessions::Instance().UnsentOfAccount(session) <= kAccountReplyBytes;
}

// The parked sessions, looked at every few milliseconds by a thread of its
// own while any is parked (none runs otherwise).
class CReaderWait {
public:
    static CReaderWait &Instance()
    {
        static CReaderWait wait;
        return wait;
    }
    ~CReaderWait()
    {
        std::thread ending;
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
            ending.swap(m_thread);
        }
        m_wake.notify_all();
        if (ending.joinable())
            ending.join();
        for (Entry &e : m_parked)
            e.session->Release();
    }
    // Takes a reference on the session until it is resumed or dropped.
    void Park(CRemoteClient *session)
    {
        session->AddRef();
        std::thread finished;
        {
            std::lock_guard lock(m_lock);
            m_parked.push_back(
                {session, std::chrono::steady_clock::now(), session->QueuedSendBytes(), TakenOf(session)});
            if (!m_running) {
                m_running = true;
                finished.swap(m_thread); // a thread that ended: joined below, outside the lock
                m_thread = std::thread([this] { Watch(); });
            }
        }
        if (finished.joinable())
            finished.join();
    }
    std::size_t Count()
    {
        std::lock_guard lock(m_lock);
        return m_parked.size();
    }

private:
    struct Entry {
        CRemoteClient *session;
        std::chrono::steady_clock::time_point since; // parked, or last seen reading
        std::size_t held;                             // unsent at that moment
        std::uint64_t taken;                          // TakenOf at that moment
    };
    void Watch()
    {
        std::unique_lock lock(m_lock);
        while (!m_stop && !m_parked.empty()) {
            m_wake.wait_for(lock, std::chrono::milliseconds(5));
            const auto now = std::chrono::steady_clock::now();
            const auto limit = std::chrono::milliseconds(g_readerWaitMs.load());
            std::vector<CRemoteClient *> resume, close, drop;
            for (auto it = m_parked.begin(); it != m_parked.end();) {
                CRemoteClient *s = it->session;
                const std::size_t unsent = s->QueuedSendBytes();
                // Progress counts what the client took (the system's count of
                // what it acknowledged): its reading shows as it reads, even
                // within one large answer, which the queue counts whole until
                // it is written.
                const std::uint64_t taken = TakenOf(s);
                if (s->CloseRan() || !s->IsOpen()) {
                    drop.push_back(s);
                } else if (MayResume(s)) {
                    resume.push_back(s);
                } else {
                    // The client read its part of what it held: its wait
                    // starts again. A trickle (the system's probes of a
                    // closed window) is not reading.
                    if (taken >= it->taken + ProgressAsked(it->held) || unsent <= kResumeBytes) {
                        it->held = unsent;
                        it->taken = taken;
                        it->since = now;
                    }
                    // A session held back only by its account's other
                    // sessions waits for them, which the limit closes.
                    if (now - it->since < limit || unsent <= kResumeBytes) {
                        ++it;
                        continue;
                    }
                    close.push_back(s);
                }
                it = m_parked.erase(it);
            }
            lock.unlock();
            for (CRemoteClient *s : resume) {
                auto pool = CommandPool();
                if (!pool || !VSucceeded(pool->PostThreadPoolTask(new CCmdTask(s, false))))
                    s->Close(); // stopping: nothing will answer it
                s->Release();
            }
            for (CRemoteClient *s : close) {
                CRemoteClient::OnlineUserPtr user;
                const std::string who = s->GetOnlineUser(user) ? " of " + ToUtf8(user->oid) : std::string();
                ServiceLog(LogLevel::Warn, "CRequestQueue",
                           "session " + s->PeerText() + who + " has not read its replies for " +
                               std::to_string(limit.count() / 1000) + " s (" +
                               std::to_string(s->QueuedSendBytes()) + " bytes waiting); closed");
                s->Close();
                s->Release();
            }
            for (CRemoteClient *s : drop)
                s->Release();
            lock.lock();
        }
        m_running = false;
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::vector<Entry> m_parked;
    std::thread m_thread;
    bool m_running = false;
    bool m_stop = false;
};

} // namespace

void NoteAccountSession(CRemoteClient *session, const std::wstring &account)
{
    if (session && !account.empty())
        CAccountSessions::Instance().Note(session, account);
}

void ForgetAccountSession(CRemoteClient *session) { CAccountSessions::Instance().Forget(session); }

void SetReaderWaitLimit(std::chrono::milliseconds limit)
{
    if (limit.count() > 0)
        g_readerWaitMs.store(limit.count());
}

std::chrono::milliseconds ReaderWaitLimit() { return std::chrono::milliseconds(g_readerWaitMs.load()); }

std::size_t ParkedSessions() { return CReaderWait::Instance().Count(); }

// ---- the drain task -----------------------------------------------------------------

CCmdTask::CCmdTask(CRemoteClient *session, bool logins) : m_session(session), m_logins(logins) { m_session->AddRef(); }

CCmdTask::~CCmdTask() { m_session->Release(); }

bool CCmdTask::Post(bool logins)
{
    auto pool = logins ? LoginPool() : CommandPool();
    return pool && VSucceeded(pool->PostThreadPoolTask(new CCmdTask(m_session, logins)));
}

void CCmdTask::Run()
{
    CRequestQueue &queue = m_session->Requests();
    // Without a login pool (or once a hand-over failed, when the pools stop)
    // this task answers everything itself.
    bool lanes = m_logins || LoginPool() != nullptr;
    CRequestQueue::Batch batch;
    // The login pool's few threads do not wait for a session's next request.
    const std::shared_ptr<CCmdThreadPool> pool = m_logins ? nullptr : CommandPool();
    for (int turn = 0; queue.Next(batch, pool.get()); ++turn) {
        constexpr std::size_t kNone = static_cast<std::size_t>(-1);
        std::size_t handOver = kNone; // where the other pool's task goes on
        bool park = false;            // ... or the task resumed once the client reads
        if (batch.bodyRefused) {
            // Not a login: the login pool hands it to the command pool.
            if (lanes && m_logins)
                handOver = 0;
            else
                AnswerRequest(m_session, batch.bytes.data(), batch.seq,
                              RefusedBody{true, batch.accountBusy, batch.accountQueueFull});
        } else {
            ForEachPacket(batch.bytes.data(), batch.bytes.size(),
                          [&](const wire::PacketView &p, std::size_t offset) {
                              if (offset < batch.resumeAt || handOver != kNone || p.IsKeepAlive())
                                  return;
                              if (lanes && ChecksPassword(m_session, p.header.code) != m_logins) {
                                  handOver = offset;
                                  return;
                              }
                              if (MustWaitForReader(m_session)) {
                                  handOver = offset;
                                  park = true;
                                  return;
                              }
                              AnswerRequest(m_session, p.packet, batch.seq);
                          });
        }
        if (handOver != kNone) {
            batch.resumeAt = handOver;
            queue.PutBack(std::move(batch));
            if (park) {
                // Still the queue's drain: what arrives meanwhile is queued
                // behind, and the resumed task answers it in order.
                CReaderWait::Instance().Park(m_session);
                return;
            }
            if (Post(!m_logins))
                return;
            lanes = false; // the other pool is gone: finish here
            continue;
        }
        queue.Done(std::move(batch));
        if (turn + 1 >= kBatchesPerTurn && Post(m_logins)) {
            // Still draining: the next turn goes behind other sessions' work.
            return;
        }
    }
}

} // namespace qsv
