// The message broadcaster (see msg_broadcaster.h).
#include "msg_broadcaster.h"

#include "service_log.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/WndRoad.h>
#include <QSV_ResourceRecords/MessageXml.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_Wire/Packet.h>

// The semaphore header relies on the queue header's macros.
#include <concurrentqueue/concurrentqueue.h>
#include <concurrentqueue/lightweightsemaphore.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <typeinfo>

namespace qsv {

namespace {
constexpr std::int64_t kWaitUs = 5000;
// Spins of the main sender's semaphore before it sleeps in the kernel. The
// library's default (10,000) burns a core slice on every wake-up and every
// kWaitUs time-out while nothing is queued; a record arriving while the
// sender sleeps costs one futex wake, which the records' rate affords.
constexpr int kWakeSpins = 64;

// A FIFO over every producing thread: records leave in the order in which
// their Broadcast calls took them. Changes are made on whichever command
// thread runs their request, and a lock-free queue keeps only each thread's
// own order, so a change made after another on a second thread could be sent
// before it (a client then gets a resource's modification before its
// addition). The lock is held only to move pointers in or out.
class OrderedQueue {
public:
    void Push(std::shared_ptr<TVKMSG> &&msg)
    {
        {
            std::lock_guard lock(m_lock);
            m_items.push_back(std::move(msg));
        }
        m_ready.notify_one();
    }
    // The records in their order, none of another thread's between them.
    void PushAll(std::vector<std::shared_ptr<TVKMSG>> &msgs)
    {
        if (msgs.empty())
            return;
        {
            std::lock_guard lock(m_lock);
            for (auto &m : msgs)
                m_items.push_back(std::move(m));
        }
        msgs.clear();
        m_ready.notify_one();
    }
    // Moves up to `max` records, oldest first, into `out`; their count.
    std::size_t TakeBulk(std::vector<std::shared_ptr<TVKMSG>> &out, std::size_t max)
    {
        std::lock_guard lock(m_lock);
        return TakeLocked(out, max);
    }
    // As TakeBulk, waiting at most `timeoutUs` for the first record.
    std::size_t WaitTakeBulk(std::vector<std::shared_ptr<TVKMSG>> &out, std::size_t max, std::int64_t timeoutUs)
    {
        std::unique_lock lock(m_lock);
        m_ready.wait_for(lock, std::chrono::microseconds(timeoutUs), [&] { return !m_items.empty(); });
        return TakeLocked(out, max);
    }
    void Clear()
    {
        std::deque<std::shared_ptr<TVKMSG>> gone;
        {
            std::lock_guard lock(m_lock);
            gone.swap(m_items);
        }
    }
    std::size_t Size() const
    {
        std::lock_guard lock(m_lock);
        return m_items.size();
    }

private:
    std::size_t TakeLocked(std::vector<std::shared_ptr<TVKMSG>> &out, std::size_t max)
    {
        const std::size_t n = std::min(max, m_items.size());
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = std::move(m_items.front());
            m_items.pop_front();
        }
        return n;
    }

    mutable std::mutex m_lock;
    std::condition_variable m_ready;
    std::deque<std::shared_ptr<TVKMSG>> m_items;
};

// A place in the main queue where sessions are to close (CloseAfterQueued):
// never framed, never sent.
struct SessionCloseMarker final : TVKMSG {
    std::vector<SessionRef> sessions;
};

// A record written on its sender's thread (BroadcastCopy): the frame takes
// its text as it stands.
struct WrittenMessage final : TVKMSG {
    explicit WrittenMessage(int32_t code) : TVKMSG(code) {}
    std::u16string body;
};

// Whether a record is queued as its text read back would be: the reader's
// class for its code, and none of the fields the KVM audience is judged by
// left out of the text (a brief resource message carries no inputs).
bool QueuedAsWritten(const TVKMSG &msg)
{
    if (msg.code == MESSAGE_KVM)
        return false; // the KVM sender merges the items of records
    if (auto *r = dynamic_cast<const MSG_RESOURCE *>(&msg); r && r->resource && r->resource->type == RT_MDEVICE)
        return false;
    const TVKMSG_PTR reader = CreateMessageRecord(msg.code);
    const TVKMSG *made = reader.get();
    return made && typeid(*made) == typeid(msg);
}

void CloseEach(const std::vector<SessionRef> &sessions)
{
    for (const auto &s : sessions)
        if (s)
            s->CloseAfterSend();
}

bool IsKvmMultiDevice(const TVK_RESOURCE_PTR &res)
{
    if (!res || res->type != RT_MDEVICE)
        return false;
    auto *md = dynamic_cast<const MDEVICE_RESOURCE *>(res.get());
    if (!md)
        return false;
    for (const auto &port : md->inport) {
        const std::set<int> support(port.support.begin(), port.support.end());
        if (IsProcKvmEx(support, nullptr))
            return true;
    }
    return false;
}

bool IsKvmWindow(const std::shared_ptr<TVK_WINDOW> &wnd)
{
    if (!wnd)
        return false;
    if (wnd->type == WT_KVM)
        return true;
    if (wnd->type == WT_MDEVICE && !wnd->spathroad.empty()) {
        const int output = wnd->spathroad.front().dest.channeloutput;
        return IsProcKvm(output, nullptr);
    }
    return false;
}
} // namespace

// The main sender serves two queues. It sleeps on one semaphore that every
// record of either queue counts up, so a record never waits out the other
// queue's time-out (with a timed wait on each queue in turn, a record that
// arrived during the other queue's wait was held up to kWaitUs).
struct CTVKMsgBroadcaster::Queues {
    OrderedQueue main;
    OrderedQueue kvmClients;
    moodycamel::LightweightSemaphore mainWake{0, kWakeSpins};
    OrderedQueue kvmMessages;
};

CTVKMsgBroadcaster &CTVKMsgBroadcaster::GetInstance()
{
    static CTVKMsgBroadcaster instance;
    return instance;
}

CTVKMsgBroadcaster::CTVKMsgBroadcaster() : m_queues(std::make_unique<Queues>()) {}

CTVKMsgBroadcaster::~CTVKMsgBroadcaster()
{
    m_stop = true;
    std::lock_guard lock(m_threadLock);
    for (auto &t : m_threads)
        if (t.joinable())
            t.join();
}

namespace {
std::atomic<unsigned> g_limitBuffers{CTVKMsgBroadcaster::kSessionQueueBuffers};
std::atomic<std::size_t> g_limitBytes{CTVKMsgBroadcaster::kSessionQueueBytes};
} // namespace

void ApplyMessageSessionLimits(CRemoteClient *session)
{
    if (session)
        session->SetSendQueueLimit(g_limitBuffers.load(), g_limitBytes.load());
}

void SetMessageSessionLimits(unsigned buffers, std::size_t bytes)
{
    g_limitBuffers = buffers ? buffers : CTVKMsgBroadcaster::kSessionQueueBuffers;
    g_limitBytes = bytes ? bytes : CTVKMsgBroadcaster::kSessionQueueBytes;
}

// ---- producers ---------------------------------------------------------------

void CTVKMsgBroadcaster::Broadcast(TVKMSG_PTR &msg)
{
    if (!msg)
        return;
    BroadcastShared(std::shared_ptr<TVKMSG>(std::move(msg)));
}

void CTVKMsgBroadcaster::BroadcastShared(std::shared_ptr<TVKMSG> msg)
{
    if (!msg || m_stop.load())
        return; // stopping: never sent
    const bool kvm = msg->code != MESSAGE_KVM && IsKvmRelated(*msg);
    Enqueue(std::move(msg), kvm);
}

CTVKMsgBroadcaster::Copy CTVKMsgBroadcaster::CopyOf(const TVKMSG &msg)
{
    std::u16string text;
    const bool asWritten = QueuedAsWritten(msg);
    {
        // Written masked for every session, even inside a reveal (which the
        // mask does not override): such a text is read back and masked when
        // it is framed.
        ScopedSecretMask mask;
        const bool masked = ScopedSecretMask::Active();
        text = WriteMessageText(msg);
        if (asWritten && masked && !text.empty()) {
            // The code a client reads back from the text's "action".
            auto written = std::make_shared<WrittenMessage>(Str2TVKMessage(TVKMessage2Str(msg.code)));
            written->body = std::move(text);
            return {std::move(written), IsKvmRelated(msg)};
        }
    }
    if (text.empty()) {
        ServiceLog(LogLevel::Warn, "CTVKMsgBroadcaster",
                   "message " + std::to_string(msg.code) + " could not be written; not sent");
        return {};
    }
    // The copy read back is the same record as every client reads it.
    std::shared_ptr<TVKMSG> back(ReadMessageBody(msg.code, text.data(), text.size()));
    const bool kvm = back && back->code != MESSAGE_KVM && IsKvmRelated(*back);
    return {std::move(back), kvm};
}

void CTVKMsgBroadcaster::BroadcastCopy(const TVKMSG &msg)
{
    if (m_stop.load())
        return;
    Copy copy = CopyOf(msg);
    if (copy.msg && !m_stop.load())
        Enqueue(std::move(copy.msg), copy.kvmRelated);
}

void CTVKMsgBroadcaster::BroadcastCopies(const std::vector<const TVKMSG *> &msgs)
{
    if (m_stop.load())
        return;
    // Every text is written before the first record is queued, so the main
    // sender finds them all in one round: one frame buffer and one write per
    // session for the lot, where records queued one by one could each wake
    // the sender and every session's reader on their own.
    PreparedCopies copies;
    PrepareCopies(msgs, copies);
    QueueCopies(copies);
}

void CTVKMsgBroadcaster::PrepareCopies(const std::vector<const TVKMSG *> &msgs, PreparedCopies &into)
{
    for (const TVKMSG *msg : msgs) {
        if (!msg)
            continue;
        Copy copy = CopyOf(*msg);
        if (!copy.msg)
            continue;
        if (copy.msg->code == MESSAGE_KVM)
            into.kvm.push_back(std::move(copy.msg)); // merged by what one wait takes, as always
        else
            (copy.kvmRelated ? into.kvmClients : into.main).push_back(std::move(copy.msg));
    }
}

void CTVKMsgBroadcaster::QueueCopies(PreparedCopies &copies)
{
    if (m_stop.load()) {
        copies = {}; // stopping: never sent
        return;
    }
    for (auto &msg : copies.kvm)
        m_queues->kvmMessages.Push(std::move(msg));
    copies.kvm.clear();
    const std::size_t counted = copies.main.size() + copies.kvmClients.size();
    m_queues->main.PushAll(copies.main);
    m_queues->kvmClients.PushAll(copies.kvmClients);
    if (counted)
        m_queues->mainWake.signal(static_cast<moodycamel::LightweightSemaphore::ssize_t>(counted));
}

void CTVKMsgBroadcaster::Enqueue(std::shared_ptr<TVKMSG> msg, bool kvmRelated)
{
    // Each record lands in exactly one queue.
    if (msg->code == MESSAGE_KVM) {
        m_queues->kvmMessages.Push(std::move(msg));
    } else if (kvmRelated) {
        m_queues->kvmClients.Push(std::move(msg));
        m_queues->mainWake.signal();
    } else {
        m_queues->main.Push(std::move(msg));
        m_queues->mainWake.signal();
    }
}

void CTVKMsgBroadcaster::BroadcastList(std::list<TVKMSG_PTR> &list)
{
    for (auto &m : list)
        Broadcast(m);
}

void CTVKMsgBroadcaster::CloseAfterQueued(std::vector<SessionRef> sessions)
{
    if (sessions.empty())
        return;
    bool senderRuns = false;
    {
        std::lock_guard lock(m_threadLock);
        senderRuns = !m_threads.empty() && !m_stop.load();
    }
    if (!senderRuns) {
        CloseEach(sessions); // nothing queued here will be sent
        return;
    }
    auto marker = std::make_shared<SessionCloseMarker>();
    marker->sessions = std::move(sessions);
    m_queues->main.Push(std::move(marker));
    m_queues->mainWake.signal();
}

void CTVKMsgBroadcaster::ClassifyKvm(TVKMSG_PTR &msg, TVKMSG_PTR &redirect)
{
    if (msg && IsKvmRelated(*msg))
        redirect = std::move(msg);
}

bool CTVKMsgBroadcaster::IsKvmRelated(const TVKMSG &msg)
{
    switch (msg.code) {
    case MESSAGE_ADD_RESOURCE:
    case MESSAGE_MODIFY_RESOURCE:
    case MESSAGE_UPDATE_RESOURCE:
    case MESSAGE_DELETE_RESOURCE:
        if (auto *r = dynamic_cast<const MSG_RESOURCE *>(&msg)) {
            // A delete must be carried by the delete record, the others by
            // a plain resource record (a move record is no match).
            const bool isDelete = dynamic_cast<const MSG_RESOURCE_DELETE *>(r) != nullptr;
            const bool isMove = dynamic_cast<const MSG_RESOURCE_MOVE *>(r) != nullptr;
            if (!isMove && isDelete == (msg.code == MESSAGE_DELETE_RESOURCE))
                return IsKvmMultiDevice(r->resource);
        }
        return false;
    case MESSAGE_OPEN_WINDOW:
    case MESSAGE_REPLACED_WINDOW:
        if (auto *w = dynamic_cast<const MSG_OPEN_WND *>(&msg)) {
            const bool isReplace = dynamic_cast<const MSG_REPLACED_WND *>(w) != nullptr;
            if (isReplace == (msg.code == MESSAGE_REPLACED_WINDOW))
                return IsKvmWindow(w->window);
        }
        return false;
    case MESSAGE_CLOSE_WINDOW:
        if (auto *c = dynamic_cast<const MSG_CLOSE_WND *>(&msg))
            return c->type == WT_KVM;
        return false;
    default: return false;
    }
}

// ---- threads -------------------------------------------------------------------

void CTVKMsgBroadcaster::Start()
{
    m_stop = false;
    StartThreads();
}

void CTVKMsgBroadcaster::StartThreads()
{
    std::lock_guard lock(m_threadLock);
    if (!m_threads.empty())
        return;
    m_threads.emplace_back([this] { MainSender(); });
    m_threads.emplace_back([this] { KvmSender(); });
}

void CTVKMsgBroadcaster::StopAll()
{
    m_stop.exchange(true);
    {
        std::lock_guard lock(m_threadLock);
        for (auto &t : m_threads)
            if (t.joinable())
                t.join();
        m_threads.clear();
    }
    Stop();
    m_queues->main.Clear();
    m_queues->kvmClients.Clear();
    m_queues->kvmMessages.Clear();
}

std::size_t CTVKMsgBroadcaster::QueuedApprox() const
{
    return m_queues->main.Size() + m_queues->kvmClients.Size() + m_queues->kvmMessages.Size();
}

void CTVKMsgBroadcaster::MainSender()
{
    std::vector<std::shared_ptr<TVKMSG>> taken(kChunk);
    std::vector<std::shared_ptr<TVKMSG>> list;
    while (!m_stop.load()) {
        // Woken by a record, or after kWaitUs to look at the stop flag; both
        // queues are looked at either way.
        const bool woken = m_queues->mainWake.wait(kWaitUs);
        std::size_t n = m_queues->main.TakeBulk(taken, kChunk);
        std::size_t total = n;
        if (n) {
            list.assign(std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.begin() + n));
            SendMainRound(list);
        }
        n = m_queues->kvmClients.TakeBulk(taken, kChunk);
        total += n;
        if (n) {
            list.assign(std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.begin() + n));
            SendToSessions(list, KvmClients);
        }
        // Give back the counts of the other records taken (the wake-up took
        // one). A count taken for a record whose producer has not counted
        // it yet only costs a later empty round.
        const std::size_t counted = woken ? 1 : 0;
        if (total > counted)
            m_queues->mainWake.tryWaitMany(static_cast<moodycamel::LightweightSemaphore::ssize_t>(total - counted));
    }
}

void CTVKMsgBroadcaster::SendMainRound(std::vector<std::shared_ptr<TVKMSG>> &list)
{
    std::vector<std::shared_ptr<TVKMSG>> run;
    run.reserve(list.size());
    for (auto &m : list) {
        if (auto *marker = dynamic_cast<SessionCloseMarker *>(m.get())) {
            // Everything before the marker is in the sessions' queues first.
            SendToSessions(run, AllSessions);
            CloseEach(marker->sessions);
            continue;
        }
        run.push_back(std::move(m));
    }
    SendToSessions(run, AllSessions);
    list.clear();
}

void CTVKMsgBroadcaster::KvmSender()
{
    std::vector<std::shared_ptr<TVKMSG>> taken(kChunk);
    while (!m_stop.load()) {
        const std::size_t n = m_queues->kvmMessages.WaitTakeBulk(taken, kChunk, kWaitUs);
        if (!n)
            continue;
        std::vector<std::shared_ptr<TVKMSG>> list;
        auto *first = dynamic_cast<const MSG_KVM *>(taken[0].get());
        if (n > 1 && first) {
            // Everything that arrived within one wait leaves as one frame
            // holding every item in order. The records may still be shared
            // with their senders, so a new record gathers the items.
            auto merged = std::make_shared<MSG_KVM>();
            merged->detail = first->detail;
            merged->MsgSendLevel = first->MsgSendLevel;
            for (std::size_t i = 0; i < n; ++i)
                if (auto *k = dynamic_cast<const MSG_KVM *>(taken[i].get()))
                    merged->list.insert(merged->list.end(), k->list.begin(), k->list.end());
            list.push_back(std::move(merged));
        } else {
            list.push_back(taken[0]);
        }
        for (std::size_t i = 0; i < n; ++i)
            taken[i].reset();
        SendToSessions(list, KvmMessageClients);
    }
}

// ---- sending ---------------------------------------------------------------------

namespace {
bool Entitled(CRemoteClient *s, CTVKMsgBroadcaster::Audience audience)
{
    CRemoteClient::OnlineUserPtr user = s->OnlineUser();
    if (!user || !s->IsMessageSession())
        return false; // no message-port login yet
    switch (audience) {
    case CTVKMsgBroadcaster::AllSessions: return true;
    case CTVKMsgBroadcaster::KvmClients: return user->kvmServer;
    case CTVKMsgBroadcaster::KvmMessageClients: return user->kvmMessages;
    }
    return false;
}
} // namespace

void CTVKMsgBroadcaster::SendToSessions(std::vector<std::shared_ptr<TVKMSG>> &list, Audience audience)
{
    std::size_t next = 0;
    while (next < list.size()) {
        auto *buffer = new wire::CTVKStreamBuffer();
        std::size_t framed = 0;
        bool failed = false;
        while (next < list.size() && framed < kChunk) {
            const TVKMSG &msg = *list[next];
            const std::uint32_t start = static_cast<std::uint32_t>(buffer->GetBufferSize());
            if (!buffer->AppendHeader(0, 0, static_cast<std::uint32_t>(msg.code))) {
                failed = true;
                break;
            }
            if (auto *written = dynamic_cast<const WrittenMessage *>(&msg)) {
                buffer->AppendUtf16(written->body); // masked when it was written
            } else {
                ScopedSecretMask mask; // device passwords never leave in a pushed message
                WriteMessageBody(msg, *buffer);
            }
            const std::uint32_t end = static_cast<std::uint32_t>(buffer->GetBufferSize());
            wire::WriteHeaderWord(buffer->GetBuffer() + start, 8, end - start - wire::kHeaderSize);
            ++next;
            ++framed;
        }
        if (failed) {
            // The buffer's memory could not grow: drop what it holds. A record
            // whose header alone does not fit a fresh buffer is dropped too,
            // so lasting memory exhaustion cannot spin here.
            buffer->Release();
            if (framed == 0)
                ++next;
            ServiceLog(LogLevel::Error, "CTVKMsgBroadcaster", "frame buffer allocation failed; messages dropped");
            continue;
        }
        // Counted references: a session that closes meanwhile (its close
        // callback gives back the set's reference, the library its own) must
        // outlive its handling below.
        std::vector<SessionRef> overflowed;
        for (const auto &s : Snapshot()) {
            if (!Entitled(s.get(), audience))
                continue;
            // No OnSend (sessions wait for none): a frame the kernel takes
            // at once posts nothing to the session's thread.
            IBuffer *frame = buffer;
            const VResult r = s->SendWithoutNotice(&frame, 1, 0);
            if (VResultStatus(r) == VASYNC_QUEUE_FULL)
                overflowed.push_back(s);
        }
        buffer->Release();
        if (!overflowed.empty() && m_afterSendHook)
            m_afterSendHook();
        for (const auto &s : overflowed) {
            // A client that stopped reading: drop it rather than let its
            // queue grow or hold up the others. RemoveSession gives back the
            // set's reference.
            RemoveSession(s.get());
            s->Close();
            ++m_overflowDrops;
            ServiceLog(LogLevel::Warn, "CTVKMsgBroadcaster",
                       "message session " + s->PeerText() + " does not read; dropped and closed");
        }
    }
    list.clear();
}

} // namespace qsv
