// The packet of every client/master connection: a 36-byte header of nine
// little-endian 32-bit words followed by a UTF-16LE XML body (no BOM).
//
// Word 0 is the marker (0x8877 or 0, never checked), word 1 the request id
// (0 in pushed messages and keep-alives), word 2 the command or message code
// (1 is the keep-alive), words 3..7 are 0 and word 8 is the body length in
// BYTES. Both the master and the client cut received bytes into packets with
// CutPackets(); a body longer than the configured limit is an error that the
// caller answers by closing the connection, never by buffering it.
#pragma once

#include <platform/export.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace wire {

inline constexpr std::size_t kHeaderSize = 36;
inline constexpr std::uint32_t kPacketMarker = 0x8877;
inline constexpr std::uint32_t kKeepAliveCode = 1; // COMMAND_KEEP_LIFE
inline constexpr std::uint64_t kDefaultMaxBodyBytes = 64ull * 1024 * 1024;

// Header words in host order; Encode/Decode do the little-endian byte work.
struct PLEXA_API PACKET_HEADER {
    std::uint32_t marker = 0;
    std::uint32_t requestId = 0;
    std::uint32_t code = 0;
    std::uint32_t reserved[5] = {0, 0, 0, 0, 0};
    std::uint32_t bodyLength = 0; // bytes

    void Encode(void *dst36) const;
    static PACKET_HEADER Decode(const void *src36);
};

// One little-endian word of a header in place (index 0..8).
PLEXA_API std::uint32_t ReadHeaderWord(const void *header, unsigned index);
PLEXA_API void WriteHeaderWord(void *header, unsigned index, std::uint32_t value);

// A body made ready for the XML parser: UTF-8 text to be parsed in place,
// with its terminating NUL (pugixml's own conversion ends its text with one
// and parses it too: a document cut short keeps the same partial tree).
struct PLEXA_API Utf8Text {
    std::unique_ptr<char[]> data;
    std::size_t size = 0; // bytes of text in data; data[size] is 0
    bool blank = true;    // every code unit of the body, past a NUL too, is NUL or white space (iswspace)
    // Bytes data holds when it was made to be written into again
    // (PacketView::BodyUtf8Into); 0: not known, never reused.
    std::size_t capacity = 0;
};

// UTF-16 text as Utf8Text, in one pass: the text before its first NUL, with
// unpaired surrogates left out, as pugixml's own conversion of UTF-16 leaves
// them out (a document parsed from either is the same).
PLEXA_API Utf8Text Utf8FromUtf16(std::u16string_view text);

// A complete packet inside a received block. The body is not aligned: take its
// text with BodyText(), which copies (body bytes / 2) code units; an odd last
// byte is ignored.
struct PLEXA_API PacketView {
    PACKET_HEADER header;
    const std::uint8_t *packet = nullptr; // the 36 header bytes, then the body
    const std::uint8_t *body = nullptr;
    std::uint32_t bodyBytes = 0;

    // The view of the complete packet at `packet`: its header decoded, the
    // body as long as the header says (the caller holds that many bytes).
    static PacketView Of(const std::uint8_t *packet);

    std::size_t TotalBytes() const { return kHeaderSize + bodyBytes; }
    bool IsKeepAlive() const { return header.code == kKeepAliveCode; }
    std::u16string BodyText() const;
    // The same text into `out`, whose memory is kept (a string reused across
    // requests takes no new block for a body no longer than the last).
    void BodyTextInto(std::u16string &out) const;
    // The body's text as Utf8FromUtf16 gives it, read once from the bytes
    // (no UTF-16 copy in between); an odd last byte is ignored.
    Utf8Text BodyUtf8() const;
    // The same into `out`, whose block is written into again when it holds
    // the most the body can take (a large answer read after another into a
    // block already in memory, instead of a new one faulted in page by page).
    void BodyUtf8Into(Utf8Text &out) const;
};

enum class CutStatus {
    Ok,           // every complete packet was handed on; the rest is incomplete
    BodyTooLarge, // a header announced a body over the limit: close the connection
};

struct CutResult {
    CutStatus status = CutStatus::Ok;
    std::size_t consumed = 0;        // bytes of complete packets handled
    std::uint32_t badBodyLength = 0; // the announced length when BodyTooLarge
};

// Cuts complete packets out of `available` bytes at `data`, in order, calling
// onPacket for each one (keep-alives included: the caller decides to skip).
// Never consumes part of a packet; an incomplete tail is left for the next
// read. A header whose body length exceeds maxBodyBytes stops the cut with
// BodyTooLarge before anything is allocated for it; packets before it are
// handled and counted in `consumed`.
PLEXA_API CutResult CutPackets(const void *data, std::size_t available, std::uint64_t maxBodyBytes,
                               const std::function<void(const PacketView &)> &onPacket);

// Assembles a byte stream that arrives in arbitrary pieces: Feed() appends the
// new bytes to the unconsumed rest, cuts, and keeps only the incomplete tail.
// For code that receives bytes itself (tests, simulators); sockets of the
// network library keep the tail for the receiver instead.
class PLEXA_API StreamAssembler {
public:
    explicit StreamAssembler(std::uint64_t maxBodyBytes = kDefaultMaxBodyBytes) : maxBodyBytes_(maxBodyBytes) {}
    CutResult Feed(const void *data, std::size_t size, const std::function<void(const PacketView &)> &onPacket);
    std::size_t Pending() const { return pending_.size(); }

private:
    std::uint64_t maxBodyBytes_;
    std::string pending_;
};

// A whole packet as bytes: header (word 8 set from the body) then body.
PLEXA_API std::string EncodePacket(std::uint32_t marker, std::uint32_t requestId, std::uint32_t code,
                                   std::u16string_view body);

} // namespace wire
