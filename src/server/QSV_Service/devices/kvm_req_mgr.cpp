// KVM requests and packets (see kvm_req_mgr.h).
#include "kvm_req_mgr.h"

#include "cmd_tasks.h"
#include "net_server.h"
#include "service_log.h"
#include "sessions.h"

#include <QSV_Wire/Packet.h>
#include <pugixml.hpp>

#include <chrono>
#include <thread>

namespace qsv {

namespace {

constexpr std::uint32_t kMouseMove = 512;
constexpr std::uint32_t kKvmSendFailed = 0x1010;

// Whether every KVM packet of the batch carries only mouse moves (the events
// that may be dropped first: the next move supersedes them).
bool OnlyMouseMoves(const std::uint8_t *data, std::size_t size)
{
    bool any = false;
    bool only = true;
    wire::CutPackets(data, size, wire::kDefaultMaxBodyBytes, [&](const wire::PacketView &p) {
        if (p.IsKeepAlive() || !only)
            return;
        if (p.header.code != COMMAND_KVM_CODE) {
            only = false;
            return;
        }
        const std::u16string text = p.BodyText();
        pugi::xml_document doc;
        if (!doc.load_buffer(text.data(), text.size() * sizeof(char16_t), pugi::parse_default,
                             pugi::encoding_utf16_le)) {
            only = false;
            return;
        }
        // An event is a move when its mouse type is the move (the default
        // when absent) and it carries no key; anything else is kept first.
        for (auto item : doc.select_nodes("//item")) {
            pugi::xml_node n = item.node();
            if (!n.child("mouse-type") && !n.child("x") && !n.child("key-type"))
                continue; // not a KVM event
            any = true;
            const pugi::xml_node type = n.child("mouse-type");
            if ((type && type.text().as_uint() != kMouseMove) || n.child("key-type").text().as_uint() != 0 ||
                n.child("key-virtual-code").text().as_uint() != 0 || n.child("key-scan-code").text().as_uint() != 0)
                only = false;
        }
    });
    return any && only;
}

} // namespace

// ---- request queue -----------------------------------------------------------------

CKVMReqMgr &CKVMReqMgr::GetInstance()
{
    static CKVMReqMgr instance;
    return instance;
}

CKVMReqMgr::~CKVMReqMgr() { StopWorker(); }

void CKVMReqMgr::StartWorker()
{
    SetKvmRequestSink([this](CRemoteClient *session, IBuffer *batch) { Enqueue(session, batch); });
    CPeriodicManager::StartWorker();
}

void CKVMReqMgr::StopWorker()
{
    SetKvmRequestSink(nullptr);
    Stop();
    std::deque<Entry> dropped;
    {
        std::lock_guard guard(m_lock);
        dropped.swap(m_pending);
        m_pendingBytes = 0;
    }
    for (auto &e : dropped)
        Drop(e);
}

void CKVMReqMgr::SetQueueLimits(std::size_t maxBatches, std::size_t maxBytes)
{
    std::lock_guard guard(m_lock);
    m_maxBatches = maxBatches ? maxBatches : 1;
    m_maxBytes = maxBytes ? maxBytes : 1;
}

std::size_t CKVMReqMgr::Dropped() const
{
    std::lock_guard guard(m_lock);
    return m_dropped;
}

std::size_t CKVMReqMgr::Pending() const
{
    std::lock_guard guard(m_lock);
    return m_pending.size();
}

void CKVMReqMgr::Drop(Entry &e)
{
    if (e.batch)
        e.batch->Release();
    if (e.session)
        e.session->Release();
    e = {};
}

void CKVMReqMgr::DropOneLocked()
{
    auto victim = m_pending.begin();
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->onlyMouseMoves) {
            victim = it;
            break;
        }
    }
    m_pendingBytes -= victim->batch->GetBufferSize();
    Entry e = *victim;
    m_pending.erase(victim);
    ++m_dropped;
    if (m_dropped == 1 || m_dropped % 100 == 0)
        ServiceLog(LogLevel::Warn, "CKVMReqMgr::Enqueue",
                   "KVM queue full: " + std::to_string(m_dropped) + " batches dropped so far.");
    Drop(e);
}

void CKVMReqMgr::Enqueue(CRemoteClient *session, IBuffer *batch)
{
    if (!session || !batch)
        return;
    Entry e;
    e.onlyMouseMoves = OnlyMouseMoves(batch->GetBuffer(), batch->GetBufferSize());
    session->AddRef();
    batch->AddRef();
    e.session = session;
    e.batch = batch;
    {
        std::lock_guard guard(m_lock);
        m_pending.push_back(e);
        m_pendingBytes += batch->GetBufferSize();
        while (m_pending.size() > 1 && (m_pending.size() > m_maxBatches || m_pendingBytes > m_maxBytes))
            DropOneLocked();
    }
    Wake();
}

void CKVMReqMgr::OnWake()
{
    std::deque<Entry> taken;
    {
        std::lock_guard guard(m_lock);
        taken.swap(m_pending);
        m_pendingBytes = 0;
    }
    for (auto &e : taken) {
        // Complete frames only; a partial tail stops the walk.
        wire::CutPackets(e.batch->GetBuffer(), e.batch->GetBufferSize(), wire::kDefaultMaxBodyBytes,
                         [&](const wire::PacketView &p) {
                             if (!p.IsKeepAlive())
                                 AnswerRequest(e.session, p.packet, 0);
                         });
        Drop(e);
    }
}

// ---- packets -----------------------------------------------------------------------

KvmPacket BuildKvmPacket(const KvmEvent &event, std::uint32_t range)
{
    KvmPacket p{};
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        p[at] = static_cast<std::uint8_t>(v >> 24);
        p[at + 1] = static_cast<std::uint8_t>(v >> 16);
        p[at + 2] = static_cast<std::uint8_t>(v >> 8);
        p[at + 3] = static_cast<std::uint8_t>(v);
    };
    auto put16 = [&](std::size_t at, std::uint32_t v) {
        p[at] = static_cast<std::uint8_t>(v >> 8);
        p[at + 1] = static_cast<std::uint8_t>(v);
    };
    put32(0, 32);
    put32(4, 1);
    put32(8, event.mouseType);
    put32(12, 0);
    put32(16, range);
    put32(20, event.x);
    put32(24, event.y);
    put16(28, event.mouseWheel);
    put16(30, event.keyCodeType);
    put16(32, event.keyVirtualCode);
    put16(34, event.keyScanCode);
    return p;
}

CKVMCommMgr &CKVMCommMgr::GetInstance()
{
    static CKVMCommMgr instance;
    return instance;
}

void CKVMCommMgr::Reset()
{
    std::map<std::wstring, std::shared_ptr<CTCP>> old;
    std::map<std::wstring, std::shared_ptr<CUDP>> oldUdp;
    {
        std::lock_guard guard(m_lock);
        old.swap(m_tcp);
        oldUdp.swap(m_udp);
    }
}

TVKRESULT CKVMCommMgr::Send(const std::wstring &host, int port, bool useTcp, const KvmEvent &event, std::uint32_t range)
{
    const KvmPacket packet = BuildKvmPacket(event, range);
    if (!useTcp) {
        // One socket per target address: the network layer sends from its own
        // threads, so a socket closed right after the send could lose the packet.
        std::shared_ptr<CUDP> udp;
        {
            std::lock_guard guard(m_lock);
            auto &slot = m_udp[host + L":" + std::to_wstring(port)];
            if (!slot) {
                auto made = std::make_shared<CUDP>();
                if (!made->Open(host, port))
                    return MakeMasterResult(kKvmSendFailed);
                slot = std::move(made);
            }
            udp = slot;
        }
        return MakeMasterResult(udp->Send(packet.data(), packet.size()) ? 0 : kKvmSendFailed);
    }
    std::shared_ptr<CTCP> link;
    bool fresh = false;
    int delayMs = 0;
    {
        std::lock_guard guard(m_lock);
        delayMs = m_firstDelayMs;
        auto it = m_tcp.find(host);
        if (it == m_tcp.end()) {
            auto made = std::make_shared<CTCP>();
            if (!made->Open(host, port))
                return MakeMasterResult(0); // tried again with the next event
            it = m_tcp.emplace(host, std::move(made)).first;
            fresh = true;
        }
        link = it->second;
    }
    if (fresh) {
        // The first packet of a new connection waits for the target to take it.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
        link->WaitConnected(delayMs);
        std::this_thread::sleep_until(until);
    }
    return MakeMasterResult(link->Send(packet.data(), packet.size()) ? 0 : kKvmSendFailed);
}

} // namespace qsv
