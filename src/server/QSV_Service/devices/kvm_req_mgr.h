// KVM requests and packets.
//
// CKVMReqMgr: command sessions hand it every received batch whose last
// complete packet is COMMAND_KVM (SetKvmRequestSink); one worker thread
// answers them through the request dispatcher one at a time, in arrival
// order, never on the command pool. The queue is bounded: past the bound the
// oldest batch made only of mouse moves is dropped first, else the oldest
// batch; each drop is counted and logged.
//
// CKVMCommMgr: sends one keyboard or mouse event to a KVM target as the
// 36-byte packet over UDP or TCP, on a standing socket per target (TCP: one
// connection per host). Packets carry keystrokes: they are never logged. Callers serialise it (the KVM worker); it also takes its own lock.
#pragma once

#include "least_manager.h"
#include "transports.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace qsv {

class CRemoteClient;

class CKVMReqMgr : public CPeriodicManager {
public:
    static CKVMReqMgr &GetInstance();
    CKVMReqMgr() = default;
    ~CKVMReqMgr() override;

    // Installs itself as the sessions' KVM sink and starts the worker.
    void StartWorker();
    // Stops the worker, removes the sink and drops what is pending.
    void StopWorker();

    // Takes a reference on the session and on the batch; null batches are ignored.
    void Enqueue(CRemoteClient *session, IBuffer *batch);
    // Bounds of the pending queue (batches, bytes).
    void SetQueueLimits(std::size_t maxBatches, std::size_t maxBytes);
    std::size_t Dropped() const;
    std::size_t Pending() const;

protected:
    void OnWake() override;

private:
    struct Entry {
        CRemoteClient *session = nullptr;
        IBuffer *batch = nullptr;
        bool onlyMouseMoves = false;
    };
    static void Drop(Entry &e);
    void DropOneLocked();

    mutable std::mutex m_lock;
    std::deque<Entry> m_pending;
    std::size_t m_pendingBytes = 0;
    std::size_t m_maxBatches = 4096;
    std::size_t m_maxBytes = std::size_t(16) << 20;
    std::size_t m_dropped = 0;
};

// The fields of one KVM event that go on the wire.
struct KvmEvent {
    std::uint32_t mouseType = 512;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t mouseWheel = 0;
    std::uint32_t keyCodeType = 0;
    std::uint32_t keyVirtualCode = 0;
    std::uint32_t keyScanCode = 0;
};

using KvmPacket = std::array<std::uint8_t, 36>;
// The packet of one event, every field in network byte order.
KvmPacket BuildKvmPacket(const KvmEvent &event, std::uint32_t range);

class CKVMCommMgr {
public:
    static CKVMCommMgr &GetInstance();
    CKVMCommMgr() = default;
    ~CKVMCommMgr() = default;
    // {0, 0x10001}, or status 0x1010 when the packet was not sent. A target
    // "127.0.0.1" means nothing is sent (the caller decides that).
    TVKRESULT Send(const std::wstring &host, int port, bool useTcp, const KvmEvent &event, std::uint32_t range);
    // The pause before the first packet on a new TCP connection (ms).
    void SetFirstPacketDelay(int ms) { m_firstDelayMs = ms; }
    // Drops the standing TCP connections.
    void Reset();

private:
    std::mutex m_lock;
    std::map<std::wstring, std::shared_ptr<CTCP>> m_tcp;
    std::map<std::wstring, std::shared_ptr<CUDP>> m_udp; // by "host:port"
    int m_firstDelayMs = 2000;
};

} // namespace qsv
