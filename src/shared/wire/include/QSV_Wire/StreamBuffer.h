// CTVKStreamBuffer: the growable, reference-counted frame buffer every packet
// is built in, by the master's replies and broadcasts and by the client's
// requests alike, and handed to a socket without a second copy.
//
// Append grows the block at least by doubling (the need plus 4096 bytes of
// headroom at the least); once an allocation has failed (or the buffer would
// pass its size limit) every later Append returns null, so a half-built
// packet is never sent.
#pragma once

#include <platform/export.h>

#include <QSV_Wire/Packet.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include <QSV_NetworkHelper/VAsyncTypes.h>

namespace wire {

class PLEXA_API CTVKStreamBuffer final : public IBuffer {
public:
    CTVKStreamBuffer() = default;
    CTVKStreamBuffer(const CTVKStreamBuffer &) = delete;
    CTVKStreamBuffer &operator=(const CTVKStreamBuffer &) = delete;

    // The network layer's IBuffer: the creator holds one reference; a socket's
    // Send takes its own until the bytes are written.
    long AddRef() override;
    long Release() override; // the new count; the buffer frees itself at 0
    std::size_t GetBufferSize() override;
    std::uint8_t *GetBuffer() override;

    // Copies count bytes behind the bytes in use; returns where they now lie, or
    // null when the buffer has failed. The address is valid until the next Append.
    std::uint8_t *Append(const void *source, std::uint32_t count);

    bool Failed() const { return failed_; }
    std::uint32_t Capacity() const { return capacity_; }

    // Reuse of one block across packets (a session's replies): true while
    // the caller's reference is the only one, so no socket still sends from
    // it. Reset empties it for the next packet and keeps the block (no new
    // allocation, no page faulted in again), clearing a failure and the size
    // limit.
    bool Exclusive() const { return refs_.load(std::memory_order_acquire) == 1; }
    void Reset();

    // Largest block the buffer may grow to (default: what 32 bits can count).
    // Passing it counts as an allocation failure.
    void SetSizeLimit(std::uint64_t bytes) { sizeLimit_ = bytes; }
    std::uint64_t SizeLimit() const { return sizeLimit_; }

    // Makes room for `count` more bytes at once, so a large text of known
    // size is copied in without the copies of growing. False (nothing
    // changed, the buffer not failed) when the room would pass the limit or
    // cannot be had: the Append that follows then fails as it would have.
    bool Reserve(std::uint64_t count);
    // Drops the bytes behind `length` and clears a failure: a part written
    // behind a mark is taken back whole (the bytes before it stay).
    void Truncate(std::uint32_t length);

    // Writing in place (the streaming XML writer writes an answer straight
    // into the frame): Room makes room for at least `count` bytes behind the
    // bytes in use, growing at least by doubling like Append, and gives where
    // that room starts; null when the buffer has failed or cannot grow (it is
    // then failed). The room is valid until the next call that may grow the
    // buffer. Advance counts `count` bytes written there as in use (at most
    // the room there is).
    std::uint8_t *Room(std::uint64_t count);
    void Advance(std::uint32_t count);

    // Packet building: AppendHeader writes the 36 header bytes; FinishPacket sets
    // word 8 to the bytes behind the header. Both false on a failed buffer.
    bool AppendHeader(std::uint32_t marker, std::uint32_t requestId, std::uint32_t code);
    bool AppendUtf16(std::u16string_view text);
    bool FinishPacket();

private:
    ~CTVKStreamBuffer() override;
    bool Grow(std::uint64_t need, bool exact);

    std::atomic<long> refs_{1};
    std::uint8_t *data_ = nullptr;
    std::uint32_t length_ = 0;
    std::uint32_t capacity_ = 0;
    bool failed_ = false;
    std::uint64_t sizeLimit_ = 0xFFFFFFFFull;
};

// A pugixml writer that appends whatever the document serialiser produces to
// one stream buffer. Owns nothing.
class PLEXA_API xmlprotocol_string_writer : public pugi::xml_writer {
public:
    explicit xmlprotocol_string_writer(CTVKStreamBuffer *buffer) : buffer_(buffer) {}
    void write(const void *data, size_t size) override;
    bool Failed() const { return failed_; }

private:
    CTVKStreamBuffer *buffer_;
    bool failed_ = false;
};

// A pugixml writer that appends whatever the serialiser produces to a
// string of its own (the text in the encoding the save asks for).
class xml_bytes_writer final : public pugi::xml_writer {
public:
    void write(const void *data, size_t size) override { bytes.append(static_cast<const char *>(data), size); }
    std::string bytes;
};

} // namespace wire
