// Natively built packets of the processor types 700, 3000, 3500, 5000 and
// 50000: window and signal commands that these families take faster in one
// packet per batch, or in a layout the description cannot express. The
// builders are operations of CCommandProtocol (PS_Protocol.h); this header
// holds the per-thread buffers they fill and the connection's choice of
// builder for a request.
//
// Every native packet but the type-50000 resource packet (big-endian, below)
// is little-endian and begins with its packet session id; its 4-byte length
// field counts the bytes that follow it. Each request a
// packet carries waits for that packet's answer, whether it opened the packet
// or joined it, so a failed batch is never reported as a success.
#pragma once

#include "PS_Status.h"
#include "PS_TypedValue.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace psdk {

class CCommandProtocol;
struct WindowBatchShape;

// Packets of one family back to back; the last one may still take entries.
struct PacketRun {
    Packet bytes;
    std::size_t openAt = 0; // offset of the last packet
    bool Empty() const { return bytes.empty(); }
};

// Type 50000: the windows a batch opens (or closes), one packet for all of
// them, each window an item whose attributes are its command's parameters.
struct ResourceRun {
    std::int32_t packetId = 0;
    std::vector<ValuesMap> items;
    // Where the packet goes in the batch: after this many plain packets,
    // and among the resource packets of that place by `rank` (the order of
    // their first windows).
    std::size_t before = 0;
    std::uint64_t rank = 0;
    bool Empty() const { return items.empty(); }
};

// What one thread's open batch (or one request outside a batch) collects.
struct NativeBatch {
    std::array<PacketRun, 9> rgbBySlot;  // 3000 "ARGB" parameters, slots 1..8
    std::array<PacketRun, 9> bindBySlot; // 3000 IP-video binds, slots 1..8
    PacketRun closeWindows;              // 700, 3500, 5000 and 3000 window closing
    PacketRun windowImages;              // 3500 window images shown or hidden
    std::map<int, PacketRun> signalByChannel;
    std::map<int, PacketRun> releaseBySlot;
    std::map<int, PacketRun> osdBySlot;
    ResourceRun resourceOpen;  // 50000 windows opened
    ResourceRun resourceClose; // 50000 windows closed
    std::vector<Packet> plain; // description-built packets and the echo-position packet, in request order
    std::uint64_t resourceRuns = 0; // resource packets begun, for their rank

    bool Empty() const;
    // Every packet in sending order: the native families, then the plain ones
    // with the type-50000 resource packets among them in request order.
    void Packets(std::vector<Packet> &out) const;
    void AppendTo(Packet &out) const;
};

// Facts about the connection that decide which builder applies.
struct NativeTarget {
    int processorType = 0;
    bool releaseIpBoard = false; // system option "ReleaseNoxa3000IPBoard"
    // Input device id of another processor, -1 when unknown.
    std::function<int(const std::wstring &deviceId)> inputDeviceOf;
};

enum class NativeOutcome {
    NotBuilt, // no builder applied: the description builds the request
    Continue, // native packets queued; the description builds the rest
    Done,     // native packets queued; nothing more to build
    Failed,   // `code` holds the failure
};

// Offers the request to the builders of the connection's processor type, in
// table order; a builder that continues may leave the request to the next
// one and to the description (the request's values are changed to say what
// was already sent). Outside a batch (`batchOpen` false) only the echo
// position is built natively. `code` is the failure code when Failed.
NativeOutcome OfferNativeBuilders(CCommandProtocol &protocol, const NativeTarget &target, bool batchOpen,
                                  std::int32_t &requestId, tagMulDataSend &request, NativeBatch &batch, OUT_STATUS &out,
                                  std::uint32_t &code);

// The type-50000 resource packet of `run`, big-endian: length of the rest,
// packet id, kind (2 open, 3 close), then the items as an XML document
// ("VResource" version 1, one "param" of "item"s) in UTF-8 without
// declaration or indentation. Nothing for an empty run.
void AppendResourcePacket(const ResourceRun &run, std::uint32_t kind, Packet &out);

// "M.SoftVersion" / "Main.ProtocolVersion": bits 16-23 major, 8-15 minor, 0-7 patch.
constexpr std::int32_t MakeVersion(int major, int minor, int patch) { return major << 16 | minor << 8 | patch; }

} // namespace psdk
