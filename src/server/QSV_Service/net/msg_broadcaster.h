// The message broadcaster: every change of state in the master is handed to
// it as a pushed-message record (TVKMSG), from any thread, and it frames the
// record once and sends the same buffer to every message session entitled to
// it. It also owns the message listeners and the message session set.
//
// Queues and threads. Broadcast never waits on a session: it moves the record
// into one of three FIFO queues, each keeping the order in which records were
// broadcast whichever threads broadcast them (a change made after another on
// a second command thread still leaves after it):
// the main queue (every logged-in message session), the KVM-client queue
// (KVM windows and KVM-processor multi-devices, for sessions whose account
// has the KVM-server right) and the KVM-message queue (MESSAGE_KVM, for
// sessions with the KVM-message right). The main sender thread drains the
// first two in turns, the KVM sender thread the third, merging the items of
// every MESSAGE_KVM taken in one wait into one frame.
//
// Entitlement. A message session receives nothing until its message-port
// login has succeeded (sessions.h).
//
// A client that stops reading. Each message session's send queue is bounded
// (kSessionQueueBuffers buffers, kSessionQueueBytes bytes). When a send finds
// it full, the session is taken out of the set and closed: the master's
// memory for it stays within that bound, the other sessions are not held up,
// and the client notices the closed connection and connects again.
#pragma once

#include "net_server.h"

#include <QSV_ResourceRecords/MessageRecords.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qsv {

class CTVKMsgBroadcaster : public CNetServer {
public:
    // The per-session send-queue bound (see above).
    static constexpr unsigned kSessionQueueBuffers = 512;
    static constexpr std::size_t kSessionQueueBytes = 32u * 1024 * 1024;
    // Records per dequeue and frames per buffer.
    static constexpr std::size_t kChunk = 50;

    enum Audience { AllSessions = 0, KvmClients = 1, KvmMessageClients = 2 };

    static CTVKMsgBroadcaster &GetInstance();
    ~CTVKMsgBroadcaster() override;

    // Clears the stop flag and starts the sender threads (StartThreads).
    void Start();
    // Starts the main and KVM sender threads unless they run.
    void StartThreads();
    // Service stop: no more sends, threads joined, listeners and sessions
    // closed, records still queued discarded.
    void StopAll();

    // Takes the record over (leaves `msg` empty), also when it is dropped
    // because the broadcaster is stopping. Any thread; never blocks.
    void Broadcast(TVKMSG_PTR &msg);
    void Broadcast(TVKMSG_PTR &&msg) { Broadcast(msg); }
    // A record the caller keeps sharing (the host export for loaded
    // libraries): it is sent as it stands and never changed.
    void BroadcastShared(std::shared_ptr<TVKMSG> msg);
    // A record the caller keeps and may change afterwards (the resource
    // manager's change messages): its text is written here, on the calling
    // thread, with device credentials masked, and that text is what every
    // session receives; nothing of the record is kept. A record whose queue
    // could differ once read back from its text (KVM control, multi-device
    // resources, a class other than its code's) is read back and queued as
    // that copy. A record that cannot be written is not sent.
    void BroadcastCopy(const TVKMSG &msg);
    // BroadcastCopy of each record, in order, all of them queued at once
    // (none of another thread's between them) once their texts are written.
    void BroadcastCopies(const std::vector<const TVKMSG *> &msgs);
    // BroadcastCopies in two steps: the texts written now (PrepareCopies,
    // any thread, nothing queued), the records queued later, in order and
    // all at once (QueueCopies empties the batches). A caller that waits
    // before its change is announced writes them while it waits.
    struct PreparedCopies {
        std::vector<std::shared_ptr<TVKMSG>> main, kvmClients, kvm;
    };
    static void PrepareCopies(const std::vector<const TVKMSG *> &msgs, PreparedCopies &into);
    void QueueCopies(PreparedCopies &copies);
    void BroadcastList(std::list<TVKMSG_PTR> &list);
    // Flush, then close: each session (of either server) is closed once every
    // record broadcast before this call has been handed to the message
    // sessions, and then only after its own send queue is written, so a
    // reason pushed to a user whose sessions end (a log-out by the master)
    // leaves before the connections do. Without running sender threads the
    // sessions close at once (after their queues). Any thread; never blocks.
    void CloseAfterQueued(std::vector<SessionRef> sessions);

    // Moves a KVM-related record into `redirect`.
    static void ClassifyKvm(TVKMSG_PTR &msg, TVKMSG_PTR &redirect);
    static bool IsKvmRelated(const TVKMSG &msg);
    // Frames the records in chunks and sends each chunk's buffer to the
    // sessions of the audience; empties the list.
    void SendToSessions(std::vector<std::shared_ptr<TVKMSG>> &list, Audience audience);

    // Message sessions dropped because their send queue was full.
    std::uint64_t OverflowDrops() const { return m_overflowDrops.load(); }
    // Records waiting in the three queues (approximate).
    std::size_t QueuedApprox() const;
    // Tests: runs on the sending thread after a chunk's sends found a full
    // queue, before those sessions are dropped (the window in which such a
    // session may close on another thread). Set only while nothing sends.
    void SetAfterOverflowHook(std::function<void()> hook) { m_afterSendHook = std::move(hook); }

private:
    CTVKMsgBroadcaster();
    void MainSender();
    // The main queue's records of one round: sent in order, a close marker
    // closing its sessions where it stands.
    void SendMainRound(std::vector<std::shared_ptr<TVKMSG>> &list);
    void KvmSender();
    // Queues a record where its audience is served.
    void Enqueue(std::shared_ptr<TVKMSG> msg, bool kvmRelated);
    // The record BroadcastCopy queues (none when it cannot be written) and
    // whether it goes to the KVM clients.
    struct Copy {
        std::shared_ptr<TVKMSG> msg;
        bool kvmRelated = false;
    };
    static Copy CopyOf(const TVKMSG &msg);

    struct Queues;
    std::unique_ptr<Queues> m_queues;
    std::atomic<bool> m_stop{false};
    std::mutex m_threadLock;
    std::vector<std::thread> m_threads;
    std::atomic<std::uint64_t> m_overflowDrops{0};
    std::function<void()> m_afterSendHook;
};

// Message sessions' send-queue bound applied at accept.
void ApplyMessageSessionLimits(CRemoteClient *session);
// Tests make the bound small; 0 restores the defaults.
void SetMessageSessionLimits(unsigned buffers, std::size_t bytes);

} // namespace qsv
