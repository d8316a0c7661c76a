// The RTP receive session of one GB28181 preview instance: a thin RTP/RTCP
// receiver on the network layer's UDP sockets (RTP on the session's even
// port, RTCP on the next), with the senders kept as RTCP destinations (so
// receiver reports reach them), a bounded queue between the network thread
// and the session's worker, and the worker feeding the queued payloads in
// arrival order to the program-stream demultiplexer and the frame assembly.
//
// Intake (network thread): an RTP datagram is checked (version, CSRC list,
// extension and padding within the datagram), its sources are noted, and
// its payload is copied into a record sized to it and queued; the queue
// holds at most 16 MiB of payload, the oldest records dropped with a
// counted log line. RTCP packets are read within their lengths: a sender
// report names a source by its RTCP address, a BYE removes the source's
// destination.
//
// Worker (CMyThread, period 50 ms): a wake takes the whole queue; in pack
// mode each payload goes to PSParse, in marker-bit mode payloads are
// gathered (at most 6,220,800 bytes: a longer frame is dropped and gathering
// restarts after the next marker) and parsed by ProgramStream at the marker.
// Receiver reports go out every rtcpIntervalMs from the worker.
//
// Threads and locks: the source lock guards sources and destinations; the
// queue lock only the queue; the parse lock the parsers, listeners and frame
// assembly (the worker holds it while it processes a batch). BYEDestroy and
// the destructor come from the plug-in's callers, never from the worker.
#pragma once

#include "FrameAssembly.h"
#include "PsDemux.h"

#include <QCL_CommonHelper/MyThread.h>
#include <QSV_NetworkHelper/ServerLink.h>
#include <QSV_NetworkHelper/VIoRuntime.h>
#include <QSV_VideoImage/PreviewPluginApi.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace gblink {
class CGB28181Client;
}

namespace gbpreview {

inline constexpr int kRtpReceiveBufferBytes = 6220800;
inline constexpr int kRtcpBufferBytes = 32768;
inline constexpr std::size_t kIntakeQueueLimit = 16u << 20;
inline constexpr std::uint32_t kMarkerGatherLimit = 6220800;

// ---- RTP and RTCP wire forms ----
struct RtpHeader {
    bool marker = false;
    std::uint8_t payloadType = 0;
    std::uint16_t sequence = 0;
    std::uint32_t timestamp = 0;
    std::uint32_t ssrc = 0;
    std::vector<std::uint32_t> csrcs;
    std::size_t payloadOffset = 0;
    std::size_t payloadLength = 0;
};
// False for a datagram that is not RTP version 2 or whose CSRC list,
// extension or padding does not fit in it.
bool ParseRtp(const std::uint8_t *data, std::size_t size, RtpHeader &out);

struct RtcpPacket {
    std::uint8_t packetType = 0; // 200 SR, 201 RR, 202 SDES, 203 BYE
    std::uint8_t count = 0;
    const std::uint8_t *body = nullptr; // after the 4-byte header
    std::size_t bodyLength = 0;
};
// The packets of a compound packet, each within its length; false (and
// what was read so far) when a length runs past the datagram.
bool ParseRtcpCompound(const std::uint8_t *data, std::size_t size, std::vector<RtcpPacket> &out);

struct Address {
    std::string ip;
    int port = 0;
    bool operator==(const Address &) const = default;
};

class RtpEndpoint;

class CGB28181RTPSession : public shared::CMyThread {
public:
    CGB28181RTPSession(std::uint16_t port, bool markerMode, CVIoRuntime *runtime);
    ~CGB28181RTPSession() override;

    // Opens RTP on the port and RTCP on port + 1 (all local addresses),
    // starts the worker. 0, or a negative code with ErrorText.
    int Create();
    const std::string &ErrorText() const { return m_error; }
    std::uint16_t Port() const { return m_port; }

    // Keeps the client alive, adds the listener (once) and makes a fresh
    // demultiplexer of the session's mode.
    void AttachClient(std::shared_ptr<gblink::CGB28181Client> client, std::shared_ptr<IPluginEvent> listener);
    // Sends an RTCP BYE to every destination (waiting at most maxWait for it
    // to leave), closes the sockets and stops the worker; queued records are
    // freed, not parsed. Once.
    void BYEDestroy(std::chrono::milliseconds maxWait, const std::string &reason);

    // ---- intake (network thread; tests feed it directly) ----
    void OnRtpDatagram(const std::uint8_t *data, std::size_t size, const Address &from);
    void OnRtcpDatagram(const std::uint8_t *data, std::size_t size, const Address &from);

    // ---- observation ----
    std::vector<Address> Destinations() const;
    std::uint32_t OwnSsrc() const { return m_ownSsrc; }
    std::size_t QueuedBytes() const;
    std::uint64_t DroppedRecords() const;
    std::uint64_t MalformedDatagrams() const;
    std::uint64_t PacketsReceived() const;
    std::uint64_t ReportsSent() const;
    // Records the worker has taken from the queue and handled.
    std::uint64_t RecordsProcessed() const { return m_recordsProcessed.load(); }
    int GrantedReceiveBuffer() const { return m_grantedReceiveBuffer; }
    // Tests: the receiver-report period; a queue limit; holding the worker's
    // wake so records stay queued.
    void SetRtcpInterval(std::chrono::milliseconds interval) { m_rtcpInterval = interval; }
    void SetQueueLimit(std::size_t bytes);
    void HoldWakeForTest(bool hold);

protected:
    void OnWake() override;
    void OnTimeout(int periodMs) override;

private:
    struct Record {
        std::vector<std::uint8_t> payload;
        bool marker = false;
    };
    struct Source {
        std::optional<Address> rtp;
        std::optional<Address> rtcp;
        bool bye = false;
        bool announced = false;
        std::uint16_t baseSeq = 0;
        std::uint16_t maxSeq = 0;
        std::uint32_t cycles = 0;
        std::uint32_t received = 0;
        std::uint32_t lastSr = 0;
        std::chrono::steady_clock::time_point lastSrAt{};
        std::chrono::steady_clock::time_point lastHeard{};
        bool seqInit = false;
    };

    static void OnFrame(int kind, const std::uint8_t *data, std::uint32_t length, void *user);
    void Deliver(IVideoImage *image);
    void NoteSourceLocked(std::uint32_t ssrc, const std::optional<Address> &rtp, const std::optional<Address> &rtcp,
                          std::vector<std::string> &logLines);
    static std::optional<Address> DestinationOf(const Source &s);
    void SendReports(bool bye);
    void SendRtcp(const std::vector<std::uint8_t> &packet, const std::vector<Address> &to, bool countSends);
    void ProcessBatch(std::deque<Record> &batch);
    void CloseSockets();
    void PruneSilentSources();

    const std::uint16_t m_port;
    const bool m_markerMode;
    CVIoRuntime *const m_runtime;
    std::uint32_t m_ownSsrc = 0;
    std::string m_error;
    int m_grantedReceiveBuffer = 0;

    std::shared_ptr<CVServerLink<CGB28181RTPSession>> m_link;
    RtpEndpoint *m_rtp = nullptr;
    RtpEndpoint *m_rtcp = nullptr;
    bool m_destroyed = false;

    mutable std::mutex m_sourceLock;
    std::map<std::uint32_t, Source> m_sources;
    std::vector<Address> m_destinations;
    std::uint64_t m_malformed = 0;
    std::uint64_t m_packets = 0;

    mutable std::mutex m_queueLock;
    std::deque<Record> m_queue;
    std::size_t m_queuedBytes = 0;
    std::size_t m_queueLimit = kIntakeQueueLimit;
    std::uint64_t m_droppedRecords = 0;
    bool m_holdWake = false;

    std::mutex m_parseLock;
    std::shared_ptr<gblink::CGB28181Client> m_client;
    std::map<IPluginEvent *, std::shared_ptr<IPluginEvent>> m_listeners;
    std::shared_ptr<PSParse> m_psParse;
    std::shared_ptr<ProgramStream> m_programStream;
    FrameAssembler m_assembler;
    std::vector<std::uint8_t> m_gather;
    bool m_gatherDropping = false;

    std::chrono::milliseconds m_rtcpInterval{1000};
    std::chrono::steady_clock::time_point m_lastReport{};
    std::atomic<std::uint64_t> m_reportsSent{0};
    std::atomic<std::uint64_t> m_recordsProcessed{0};

    std::mutex m_sendLock;
    std::condition_variable m_sendDone;
    int m_pendingSends = 0;
    friend class RtpEndpoint;
};

} // namespace gbpreview
