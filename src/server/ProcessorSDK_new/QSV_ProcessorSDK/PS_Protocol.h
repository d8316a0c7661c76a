// Command protocol of a processor connection: assembles received packets
// (header, then the body its "PackLen"/"DataLen" announces), builds a
// request's packets through the description and stamps each with a fresh
// session id and its lengths, matches answers to their waiting requests by
// session id, and abandons requests whose wait ran out.
//
// Threads: the requesting threads call EncodeCommand/EncodeCommandList/
// AbandonRequest; the connection's I/O thread calls AppendReceived,
// IsMessage, DecodeMessage and DecodeResponse. Every operation on the pending
// map or the receive state holds the object's lock exclusively.
#pragma once

#include "PS_Coder.h"
#include "PS_NativeBatch.h"
#include "PS_Status.h"
#include "PS_Utility.h"

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace psdk {

class CProtocol {
public:
    // maxBodyBytes: the most bytes a received length may announce; a larger
    // one (or a negative one) ends the connection (ExpectedLength() < 0).
    explicit CProtocol(const CCoder &coder, std::uint64_t maxBodyBytes = kDefaultMaxBody);
    virtual ~CProtocol() = default;
    CProtocol(const CProtocol &) = delete;
    CProtocol &operator=(const CProtocol &) = delete;

    static constexpr std::uint64_t kDefaultMaxBody = 64ull * 1024 * 1024;

    // Connection (re)start: empties the receive state and the pending map.
    // Requests still waiting are handed back, each completed with 4101.
    void ResetReceive(std::vector<std::pair<std::int32_t, OUT_STATUS>> *dropped = nullptr);
    // One completed receive of ExpectedLength() bytes; true when a whole
    // packet is in the receive buffer.
    bool AppendReceived(const std::uint8_t *bytes, std::size_t count);
    std::int32_t ExpectedLength() const { return expected_.load(); }
    const Packet &ReceiveBuffer() const { return receive_; }

    virtual bool IsMessage() const;
    virtual int DecodeMessage(OUT_STATUS &) { return 0; }
    virtual std::int32_t DecodeResponse(OUT_STATUS &, std::vector<OUT_STATUS> &) { return 0; }

    // The next session id (never 0 or -1).
    std::int32_t NextSessionId();
    // Test hook: sets the counter (the last id handed out).
    void SetSessionCounter(std::int32_t value) { counter_.store(value); }

protected:
    virtual void ResetPendingLocked(std::vector<std::pair<std::int32_t, OUT_STATUS>> *) {}
    std::int32_t RemainingLength(const std::uint8_t *header, std::size_t count) const;

    const CCoder &coder_;
    std::uint64_t maxBody_;
    std::atomic<std::int32_t> counter_{0};
    std::atomic<std::int32_t> expected_{0};
    bool awaitingBody_ = false;
    Packet receive_;
    SpinRWLock lock_;
};

class CCommandProtocol : public CProtocol {
public:
    using CProtocol::CProtocol;

    struct PacketWait {
        std::wstring name;
        StatusNode *node = nullptr;
    };
    struct PendingCommand {
        std::map<std::int32_t, PacketWait> packets;
        OUT_STATUS status;
        std::map<std::int32_t, StatusNode *> windowStatus;
    };

    // 0 or 1: send `bytes` (and wait unless sessionId came back 0); else a failure code.
    std::uint32_t EncodeCommand(std::int32_t &sessionId, const tagMulDataSend &request, Packet &bytes, OUT_STATUS &out,
                                bool alreadyQueued);
    std::uint32_t EncodeCommandList(std::int32_t &sessionId, const std::wstring &mode, const tagMulDataSend &request,
                                    Packet &bytes, OUT_STATUS &out);

    int DecodeMessage(OUT_STATUS &out) override;
    // The first request the received answer completes (0 when none).
    std::int32_t DecodeResponse(OUT_STATUS &out, std::vector<OUT_STATUS> &messages) override;
    // Every request the received answer completes: a native batch packet
    // answers all the requests it carries.
    void DecodeResponses(std::vector<std::pair<std::int32_t, OUT_STATUS>> &done, std::vector<OUT_STATUS> &messages);
    bool AbandonRequest(std::int32_t sessionId, OUT_STATUS &out);
    // Forgets a request without an answer (a failed native build).
    void DropRequest(std::int32_t sessionId);

    // Native packet builders (PS_NativeBatch.cpp). Result 0 built (the
    // request waits for its packet's answer under `requestId`), -1 not
    // applicable after all, else the failure code (4099, 4100, 4103).
    int BuildRgbSignalBatch(std::int32_t requestId, const tagMulDataSend &request, NativeBatch &batch,
                            const OUT_STATUS &out);
    int BuildCloseWindowBatch700(std::int32_t requestId, const tagMulDataSend &request, NativeBatch &batch,
                                 const OUT_STATUS &out);
    int BuildWindowImageBatch(std::int32_t requestId, const tagMulDataSend &request, NativeBatch &batch,
                              const OUT_STATUS &out);
    int BuildCloseWindowBatchSystem(std::int32_t requestId, const tagMulDataSend &request, NativeBatch &batch,
                                    const OUT_STATUS &out);
    int BuildSignalParameterPacket(std::int32_t requestId, const tagMulDataSend &request, NativeBatch &batch,
                                   const OUT_STATUS &out);
    int BuildIpVideoBindPacket(std::int32_t requestId, const tagMulDataSend &request, NativeBatch &batch,
                               const OUT_STATUS &out);
    int BuildEchoPositionPacket(std::int32_t requestId, const tagMulDataSend &request, NativeBatch &batch,
                                const OUT_STATUS &out, const NativeTarget &target);
    int BuildReleaseInputBatch(std::int32_t requestId, const tagMulDataSend &request, NativeBatch &batch,
                               const OUT_STATUS &out);
    int BuildCloseWindowBatch3000(std::int32_t requestId, const tagMulDataSend &request, NativeBatch &batch,
                                  const OUT_STATUS &out);
    int BuildOsdBatch(std::int32_t requestId, const tagMulDataSend &request, NativeBatch &batch, const OUT_STATUS &out);
    // Type 50000: the window joins the batch's open or close resource packet
    // with the parameters the command's "Send/MultiGroup2" element gathers
    // (-1 when the element is missing or gathers nothing usable). An opened
    // window with a "WinID" and a requester node gets its own status from the
    // packet's answer; the node must outlive the batch.
    int BuildResourceBatch(std::int32_t requestId, const tagMulDataSend &request, ResourceRun &run,
                           const OUT_STATUS &out);

    std::int32_t ReadConfigRecvTimeouts() const { return coder_.ReadConfigRecvTimeouts(); }
    std::size_t PendingCount();

protected:
    void ResetPendingLocked(std::vector<std::pair<std::int32_t, OUT_STATUS>> *dropped) override;

private:
    std::uint32_t EncodeLocked(std::int32_t &sessionId, const tagMulDataSend &request, Packet &bytes, OUT_STATUS &out,
                               bool alreadyQueued, const std::wstring *mode);
    bool CollectPackets(std::vector<EncodedPacket> &packets, Packet &bytes, PendingCommand &entry);
    std::int32_t StampHeader(Packet &packet);
    void Complete(PendingCommand &entry, OUT_STATUS &out, std::uint32_t defaultLow);
    void BuildMessages(const std::wstring &name, PendingCommand &request, std::vector<OUT_STATUS> &messages);
    void RecordWindowStatus(std::int32_t packetId, std::int32_t window, StatusNode *node);
    // Native packets: a fresh packet id, and the request's wait for it.
    std::int32_t OpenNativePacket(std::int32_t requestId, const tagMulDataSend &request, const OUT_STATUS &out,
                                  PacketRun &run, const std::wstring &name = L"default_cmd");
    void JoinNativePacket(std::int32_t requestId, const tagMulDataSend &request, const OUT_STATUS &out,
                          const PacketRun &run, const std::wstring &name = L"default_cmd");
    void RegisterNativePacket(std::int32_t requestId, std::int32_t packetId, const tagMulDataSend &request,
                              const OUT_STATUS &out, const std::wstring &name);
    void WithdrawNativePacket(std::int32_t requestId, std::int32_t packetId);
    void AddSlotEntry(std::int32_t requestId, const tagMulDataSend &request, const OUT_STATUS &out, PacketRun &run,
                      std::uint16_t code, int slot);
    int BuildWindowIdBatch(std::int32_t requestId, const tagMulDataSend &request, PacketRun &run, const OUT_STATUS &out,
                           const WindowBatchShape &shape);

    std::map<std::int32_t, PendingCommand> pending_;
};

// The protocol object of message-only connections.
class CMessageProtocol : public CProtocol {
public:
    using CProtocol::CProtocol;
    bool IsMessage() const override { return true; }
    int DecodeMessage(OUT_STATUS &out) override;
};

} // namespace psdk
