// The RTP receive session of a GB28181 preview instance (see RtpSession.h).
#include "RtpSession.h"

#include "GB28181Client.h"
#include "GbLog.h"

#include <QSV_NetworkHelper/CmdBuffer.h>
#include <QSV_NetworkHelper/VUdpSocketIO.h>

#include <cstring>
#include <random>

namespace gbpreview {

// ---------------------------------------------------------------------------
// Wire forms
// ---------------------------------------------------------------------------

namespace {

std::uint16_t RtpBe16(const std::uint8_t *p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t RtpBe32(const std::uint8_t *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
void RtpPut16(std::vector<std::uint8_t> &out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
void RtpPut32(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> s));
}

} // namespace

bool ParseRtp(const std::uint8_t *data, std::size_t size, RtpHeader &out)
{
    if (!data || size < 12 || (data[0] >> 6) != 2)
        return false;
    const std::size_t csrcCount = data[0] & 0x0F;
    const bool extension = (data[0] & 0x10) != 0;
    const bool padding = (data[0] & 0x20) != 0;
    std::size_t offset = 12 + 4 * csrcCount;
    if (offset > size)
        return false;
    out.marker = (data[1] & 0x80) != 0;
    out.payloadType = data[1] & 0x7F;
    out.sequence = RtpBe16(data + 2);
    out.timestamp = RtpBe32(data + 4);
    out.ssrc = RtpBe32(data + 8);
    out.csrcs.clear();
    for (std::size_t i = 0; i < csrcCount; ++i)
        out.csrcs.push_back(RtpBe32(data + 12 + 4 * i));
    if (extension) {
        if (offset + 4 > size)
            return false;
        offset += 4 + 4 * std::size_t(RtpBe16(data + offset + 2));
        if (offset > size)
            return false;
    }
    std::size_t end = size;
    if (padding) {
        const std::size_t pad = data[size - 1];
        if (pad == 0 || pad > size - offset)
            return false;
        end -= pad;
    }
    out.payloadOffset = offset;
    out.payloadLength = end - offset;
    return true;
}

bool ParseRtcpCompound(const std::uint8_t *data, std::size_t size, std::vector<RtcpPacket> &out)
{
    out.clear();
    std::size_t at = 0;
    while (data && at + 4 <= size) {
        if ((data[at] >> 6) != 2)
            return false;
        const std::size_t bytes = (std::size_t(RtpBe16(data + at + 2)) + 1) * 4;
        if (at + bytes > size)
            return false;
        RtcpPacket p;
        p.count = data[at] & 0x1F;
        p.packetType = data[at + 1];
        p.body = data + at + 4;
        p.bodyLength = bytes - 4;
        out.push_back(p);
        at += bytes;
    }
    return at == size;
}

// ---------------------------------------------------------------------------
// Sockets
// ---------------------------------------------------------------------------

class RtpEndpoint final : public CVUdpSocketIO {
public:
    RtpEndpoint(CVIoRuntime *runtime, std::shared_ptr<CVServerLink<CGB28181RTPSession>> link, bool rtcp)
        : CVUdpSocketIO(runtime), m_link(std::move(link)), m_isRtcp(rtcp)
    {
    }
    int OnReceive(IBuffer *buffer) override
    {
        if (!buffer)
            return 0;
        Address from;
        GetLastSender(from.ip, from.port);
        const std::uint8_t *data = buffer->GetBuffer();
        const std::size_t size = buffer->GetBufferSize();
        m_link->With([&](CGB28181RTPSession &s) {
            if (m_isRtcp)
                s.OnRtcpDatagram(data, size, from);
            else
                s.OnRtpDatagram(data, size, from);
        });
        return 0;
    }
    void OnSend(int /*error*/, IBuffer * /*buffer*/) override
    {
        m_link->With([](CGB28181RTPSession &s) {
            std::lock_guard lk(s.m_sendLock);
            if (s.m_pendingSends > 0)
                --s.m_pendingSends;
            s.m_sendDone.notify_all();
        });
    }

private:
    std::shared_ptr<CVServerLink<CGB28181RTPSession>> m_link;
    const bool m_isRtcp;
};

// ---------------------------------------------------------------------------
// Session
// ---------------------------------------------------------------------------

CGB28181RTPSession::CGB28181RTPSession(std::uint16_t port, bool markerMode, CVIoRuntime *runtime)
    : m_port(port), m_markerMode(markerMode), m_runtime(runtime),
      m_link(std::make_shared<CVServerLink<CGB28181RTPSession>>(this)),
      m_assembler(markerMode, [this](IVideoImage *image) { Deliver(image); }, [this] { return !m_listeners.empty(); })
{
    std::random_device rd;
    m_ownSsrc = (std::uint32_t(rd()) << 1) ^ std::uint32_t(rd());
    SetPeriod(50);
}

CGB28181RTPSession::~CGB28181RTPSession()
{
    if (!m_destroyed)
        BYEDestroy(std::chrono::milliseconds(0), {});
}

int CGB28181RTPSession::Create()
{
    auto open = [this](RtpEndpoint *&socket, int port, int bufferBytes, bool rtcp) -> bool {
        socket = new RtpEndpoint(m_runtime, m_link, rtcp);
        socket->SetLocalPort(port);
        socket->SetReceiveBufferBytes(bufferBytes);
        const VResult r = socket->SetServerInfo("", "127.0.0.1", 9, false);
        if (!VSucceeded(r)) {
            m_error = "cannot bind UDP port " + std::to_string(port) + " (error " + std::to_string(VResultStatus(r)) +
                      ")";
            socket->Release();
            socket = nullptr;
            return false;
        }
        return true;
    };
    if (m_port == 0 || m_port == 65535) {
        m_error = "no RTP port pair at " + std::to_string(m_port);
        return -1;
    }
    if (!open(m_rtp, m_port, kRtpReceiveBufferBytes, false))
        return -2;
    if (!open(m_rtcp, m_port + 1, kRtcpBufferBytes, true)) {
        m_rtp->Close();
        m_rtp->Release();
        m_rtp = nullptr;
        return -3;
    }
    m_grantedReceiveBuffer = m_rtp->GetReceiveBufferBytes();
    GB_LOG_DEBUG(L"RTP session on port {0}: receive buffer {1} bytes asked, {2} granted", m_port,
                 kRtpReceiveBufferBytes, m_grantedReceiveBuffer);
    if (!StartThread()) {
        m_error = "cannot start the worker";
        CloseSockets();
        return -4;
    }
    return 0;
}

void CGB28181RTPSession::AttachClient(std::shared_ptr<gblink::CGB28181Client> client,
                                      std::shared_ptr<IPluginEvent> listener)
{
    std::lock_guard lk(m_parseLock);
    m_client = std::move(client);
    if (listener)
        m_listeners.try_emplace(listener.get(), listener);
    if (m_markerMode) {
        m_programStream = std::make_shared<ProgramStream>(&CGB28181RTPSession::OnFrame, this);
    } else {
        m_psParse = std::make_shared<PSParse>(&CGB28181RTPSession::OnFrame, this);
    }
}

void CGB28181RTPSession::OnFrame(int kind, const std::uint8_t *data, std::uint32_t length, void *user)
{
    static_cast<CGB28181RTPSession *>(user)->m_assembler.OnPiece(kind, data, length);
}

// Under the parse lock (worker).
void CGB28181RTPSession::Deliver(IVideoImage *image)
{
    for (const auto &[raw, owner] : m_listeners)
        owner->OnVideoImage(0, image, 0);
}

// ---- intake ----------------------------------------------------------------

std::optional<Address> CGB28181RTPSession::DestinationOf(const Source &s)
{
    if (s.rtp)
        return s.rtp;
    if (s.rtcp && s.rtcp->port > 1)
        return Address{s.rtcp->ip, s.rtcp->port - 1};
    return std::nullopt;
}

void CGB28181RTPSession::NoteSourceLocked(std::uint32_t ssrc, const std::optional<Address> &rtp,
                                          const std::optional<Address> &rtcp, std::vector<std::string> &logLines)
{
    if (ssrc == m_ownSsrc)
        return;
    Source &s = m_sources[ssrc];
    s.lastHeard = std::chrono::steady_clock::now();
    if (rtp && !s.rtp)
        s.rtp = rtp;
    if (rtcp && !s.rtcp)
        s.rtcp = rtcp;
    if (s.announced)
        return;
    const auto dest = DestinationOf(s);
    if (!dest)
        return; // known only by a CSRC list: no address to report to
    s.announced = true;
    if (std::find(m_destinations.begin(), m_destinations.end(), *dest) == m_destinations.end())
        m_destinations.push_back(*dest);
    logLines.push_back("OnNewSource Adding destination " + dest->ip + ":" + std::to_string(dest->port));
}

void CGB28181RTPSession::OnRtpDatagram(const std::uint8_t *data, std::size_t size, const Address &from)
{
    RtpHeader h;
    std::vector<std::string> logLines;
    {
        std::lock_guard lk(m_sourceLock);
        if (!ParseRtp(data, size, h)) {
            ++m_malformed;
            return;
        }
        ++m_packets;
        NoteSourceLocked(h.ssrc, from, std::nullopt, logLines);
        for (std::uint32_t c : h.csrcs)
            NoteSourceLocked(c, std::nullopt, std::nullopt, logLines);
        auto it = m_sources.find(h.ssrc);
        if (it != m_sources.end()) {
            Source &s = it->second;
            if (!s.seqInit) {
                s.seqInit = true;
                s.baseSeq = s.maxSeq = h.sequence;
            } else {
                const std::uint16_t delta = static_cast<std::uint16_t>(h.sequence - s.maxSeq);
                if (delta != 0 && delta < 0x8000) {
                    if (h.sequence < s.maxSeq)
                        ++s.cycles;
                    s.maxSeq = h.sequence;
                }
            }
            ++s.received;
        }
    }
    for (const auto &line : logLines)
        GB_LOG_DEBUG(shared::UTF8ToUTF16(line));

    Record record;
    record.payload.assign(data + h.payloadOffset, data + h.payloadOffset + h.payloadLength);
    record.marker = h.marker;
    bool wake = false;
    std::uint64_t dropped = 0;
    {
        std::lock_guard lk(m_queueLock);
        if (m_destroyed)
            return;
        m_queuedBytes += record.payload.size();
        m_queue.push_back(std::move(record));
        while (m_queuedBytes > m_queueLimit && m_queue.size() > 1) {
            m_queuedBytes -= m_queue.front().payload.size();
            m_queue.pop_front();
            dropped = ++m_droppedRecords;
        }
        wake = !m_holdWake;
    }
    if (dropped && (dropped == 1 || dropped % 1000 == 0))
        GB_LOG_WARN(L"RTP port {0}: intake queue full, {1} records dropped so far", m_port, dropped);
    if (wake)
        Wake();
}

void CGB28181RTPSession::OnRtcpDatagram(const std::uint8_t *data, std::size_t size, const Address &from)
{
    std::vector<RtcpPacket> packets;
    const bool whole = ParseRtcpCompound(data, size, packets);
    {
        std::string hex;
        static const char *digits = "0123456789ABCDEF";
        for (std::size_t i = 0; i < size && i < 256; ++i) {
            hex += digits[data[i] >> 4];
            hex += digits[data[i] & 15];
        }
        GB_LOG_DEBUG(shared::UTF8ToUTF16("OnRTCPCompoundPacket: data:" + hex));
    }
    std::vector<std::string> logLines;
    {
        std::lock_guard lk(m_sourceLock);
        if (!whole)
            ++m_malformed;
        for (const RtcpPacket &p : packets) {
            if ((p.packetType == 200 || p.packetType == 201) && p.bodyLength >= 4) {
                const std::uint32_t ssrc = RtpBe32(p.body);
                NoteSourceLocked(ssrc, std::nullopt, from, logLines);
                if (p.packetType == 200 && p.bodyLength >= 12) {
                    auto it = m_sources.find(ssrc);
                    if (it != m_sources.end()) {
                        it->second.lastSr = (RtpBe32(p.body + 4) << 16) | (RtpBe32(p.body + 8) >> 16);
                        it->second.lastSrAt = std::chrono::steady_clock::now();
                    }
                }
            } else if (p.packetType == 203) {
                for (std::size_t i = 0; i < p.count && (i + 1) * 4 <= p.bodyLength; ++i) {
                    const std::uint32_t ssrc = RtpBe32(p.body + 4 * i);
                    if (ssrc == m_ownSsrc)
                        continue;
                    auto it = m_sources.find(ssrc);
                    if (it == m_sources.end())
                        continue;
                    it->second.bye = true;
                    const auto dest = DestinationOf(it->second);
                    if (!dest)
                        continue; // no address: nothing to remove
                    std::erase(m_destinations, *dest);
                    logLines.push_back("OnBYEPacket Deleting destination " + dest->ip + ":" +
                                       std::to_string(dest->port));
                }
            }
        }
    }
    for (const auto &line : logLines)
        GB_LOG_DEBUG(shared::UTF8ToUTF16(line));
}

// ---- worker ------------------------------------------------------------------

void CGB28181RTPSession::OnWake()
{
    std::deque<Record> batch;
    {
        std::lock_guard lk(m_queueLock);
        batch.swap(m_queue);
        m_queuedBytes = 0;
    }
    ProcessBatch(batch);
    OnTimeout(Period());
}

void CGB28181RTPSession::ProcessBatch(std::deque<Record> &batch)
{
    std::lock_guard lk(m_parseLock);
    for (Record &r : batch) {
        ++m_recordsProcessed;
        if (!m_markerMode) {
            if (m_psParse)
                m_psParse->Feed(r.payload.data(), static_cast<std::uint32_t>(r.payload.size()));
            continue;
        }
        if (!m_gatherDropping) {
            if (m_gather.size() + r.payload.size() > kMarkerGatherLimit) {
                GB_LOG_DEBUG(L"RTP port {0}: marker-bit frame over {1} bytes dropped", m_port, kMarkerGatherLimit);
                m_gather.clear();
                m_gatherDropping = true;
            } else {
                m_gather.insert(m_gather.end(), r.payload.begin(), r.payload.end());
            }
        }
        if (r.marker) {
            if (m_gatherDropping) {
                m_gatherDropping = false; // gathering restarts after this marker
                m_gather.clear();
            } else if (m_programStream) {
                m_programStream->Parse(m_gather.data(), static_cast<std::uint32_t>(m_gather.size()));
                m_gather.clear();
            }
        }
    }
}

void CGB28181RTPSession::OnTimeout(int /*periodMs*/)
{
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastReport < m_rtcpInterval)
        return;
    m_lastReport = now;
    PruneSilentSources();
    SendReports(false);
}

void CGB28181RTPSession::PruneSilentSources()
{
    // A sender silent this long is gone (its BYE may have been lost).
    constexpr auto kSilence = std::chrono::seconds(30);
    std::vector<std::string> logLines;
    {
        std::lock_guard lk(m_sourceLock);
        const auto now = std::chrono::steady_clock::now();
        for (auto it = m_sources.begin(); it != m_sources.end();) {
            if (now - it->second.lastHeard < kSilence) {
                ++it;
                continue;
            }
            if (!it->second.bye) {
                if (const auto dest = DestinationOf(it->second)) {
                    std::erase(m_destinations, *dest);
                    logLines.push_back("OnRemoveSource Deleting destination " + dest->ip + ":" +
                                       std::to_string(dest->port));
                }
            }
            it = m_sources.erase(it);
        }
    }
    for (const auto &line : logLines)
        GB_LOG_DEBUG(shared::UTF8ToUTF16(line));
}

void CGB28181RTPSession::SendReports(bool bye)
{
    std::vector<std::uint8_t> packet;
    std::vector<Address> to;
    {
        std::lock_guard lk(m_sourceLock);
        to = m_destinations;
        if (to.empty())
            return;
        // Receiver report: a block per source heard by RTP (at most 31).
        std::vector<std::pair<std::uint32_t, const Source *>> blocks;
        if (!bye)
            for (const auto &[ssrc, s] : m_sources)
                if (s.seqInit && !s.bye && blocks.size() < 31)
                    blocks.emplace_back(ssrc, &s);
        packet.push_back(static_cast<std::uint8_t>(0x80 | blocks.size()));
        packet.push_back(201);
        RtpPut16(packet, static_cast<std::uint16_t>(1 + 6 * blocks.size()));
        RtpPut32(packet, m_ownSsrc);
        const auto now = std::chrono::steady_clock::now();
        for (const auto &[ssrc, s] : blocks) {
            const std::uint32_t extended = (s->cycles << 16) | s->maxSeq;
            const std::int64_t expected = std::int64_t(extended) - s->baseSeq + 1;
            const std::int64_t lost = std::max<std::int64_t>(0, expected - s->received);
            RtpPut32(packet, ssrc);
            RtpPut32(packet, static_cast<std::uint32_t>(std::min<std::int64_t>(lost, 0x7FFFFF)));
            RtpPut32(packet, extended);
            RtpPut32(packet, 0); // jitter
            RtpPut32(packet, s->lastSr);
            const auto delay = s->lastSr ? std::chrono::duration_cast<std::chrono::microseconds>(now - s->lastSrAt).count()
                                         : 0;
            RtpPut32(packet, static_cast<std::uint32_t>(delay * 65536 / 1000000));
        }
    }
    // SDES with the CNAME, as every compound packet carries.
    const std::string cname = "gb28181-preview@" + std::to_string(m_port);
    std::vector<std::uint8_t> sdes;
    RtpPut32(sdes, m_ownSsrc);
    sdes.push_back(1);
    sdes.push_back(static_cast<std::uint8_t>(cname.size()));
    sdes.insert(sdes.end(), cname.begin(), cname.end());
    sdes.push_back(0);
    while (sdes.size() % 4)
        sdes.push_back(0);
    packet.push_back(0x81);
    packet.push_back(202);
    RtpPut16(packet, static_cast<std::uint16_t>(sdes.size() / 4));
    packet.insert(packet.end(), sdes.begin(), sdes.end());
    if (bye) {
        packet.push_back(0x81);
        packet.push_back(203);
        RtpPut16(packet, 1);
        RtpPut32(packet, m_ownSsrc);
    }
    SendRtcp(packet, to, bye);
    if (!bye)
        ++m_reportsSent;
}

void CGB28181RTPSession::SendRtcp(const std::vector<std::uint8_t> &packet, const std::vector<Address> &to,
                                  bool countSends)
{
    if (!m_rtcp)
        return;
    for (const Address &a : to) {
        CCmdBuffer *buffer = CCmdBuffer::Create(packet.data(), packet.size());
        if (!buffer)
            continue;
        if (countSends) {
            std::lock_guard lk(m_sendLock);
            ++m_pendingSends;
        }
        const VResult r = m_rtcp->SendTo(buffer, a.ip.c_str(), a.port + 1);
        buffer->Release();
        if (!VSucceeded(r) && countSends) {
            std::lock_guard lk(m_sendLock);
            --m_pendingSends;
        }
    }
}

// ---- end -----------------------------------------------------------------------

void CGB28181RTPSession::CloseSockets()
{
    for (RtpEndpoint **s : {&m_rtp, &m_rtcp}) {
        if (*s) {
            (*s)->Close();
            (*s)->Release();
            *s = nullptr;
        }
    }
}

void CGB28181RTPSession::BYEDestroy(std::chrono::milliseconds maxWait, const std::string & /*reason*/)
{
    {
        std::lock_guard lk(m_queueLock);
        if (m_destroyed)
            return;
        m_destroyed = true;
    }
    // The worker stops first, so no report races the BYE and no queued
    // record is parsed any more.
    Stop();
    if (m_rtcp && maxWait.count() > 0) {
        SendReports(true);
        std::unique_lock lk(m_sendLock);
        m_sendDone.wait_for(lk, maxWait, [this] { return m_pendingSends == 0; });
    }
    m_link->Cut();
    CloseSockets();
    {
        std::lock_guard lk(m_queueLock);
        m_queue.clear();
        m_queuedBytes = 0;
    }
    std::lock_guard lk(m_parseLock);
    m_listeners.clear();
    m_psParse.reset();
    m_programStream.reset();
    m_client.reset();
}

// ---- observation ----------------------------------------------------------------

std::vector<Address> CGB28181RTPSession::Destinations() const
{
    std::lock_guard lk(m_sourceLock);
    return m_destinations;
}

std::size_t CGB28181RTPSession::QueuedBytes() const
{
    std::lock_guard lk(m_queueLock);
    return m_queuedBytes;
}

std::uint64_t CGB28181RTPSession::DroppedRecords() const
{
    std::lock_guard lk(m_queueLock);
    return m_droppedRecords;
}

std::uint64_t CGB28181RTPSession::MalformedDatagrams() const
{
    std::lock_guard lk(m_sourceLock);
    return m_malformed;
}

std::uint64_t CGB28181RTPSession::PacketsReceived() const
{
    std::lock_guard lk(m_sourceLock);
    return m_packets;
}

std::uint64_t CGB28181RTPSession::ReportsSent() const { return m_reportsSent.load(); }

void CGB28181RTPSession::SetQueueLimit(std::size_t bytes)
{
    std::lock_guard lk(m_queueLock);
    m_queueLimit = bytes;
}

void CGB28181RTPSession::HoldWakeForTest(bool hold)
{
    {
        std::lock_guard lk(m_queueLock);
        m_holdWake = hold;
    }
    if (!hold)
        Wake();
}

} // namespace gbpreview
