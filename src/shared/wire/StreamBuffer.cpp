// The frame buffer packets are assembled in.
#include <QSV_Wire/StreamBuffer.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace wire {

CTVKStreamBuffer::~CTVKStreamBuffer() { std::free(data_); }

long CTVKStreamBuffer::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

long CTVKStreamBuffer::Release()
{
    const long now = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (now == 0)
        delete this;
    return now;
}

std::size_t CTVKStreamBuffer::GetBufferSize() { return length_; }

std::uint8_t *CTVKStreamBuffer::GetBuffer() { return data_; }

// A block of at least `need` bytes (plus headroom) holding the bytes in use;
// false (nothing changed) when it would pass the limit or cannot be had.
// Unless `exact`, at least doubling: a large answer written in many small
// pieces (an enumeration of 100,000 records) would otherwise be copied once
// per 4 KiB and take time growing with the square of its size. A block of
// known size is taken exactly: doubling it would only fault in pages that
// are never written.
//
// The block is grown in place where the allocator can (realloc): a block of
// several MiB is a mapping of its own, which the kernel moves without a
// copy. A copy into a new block would have both blocks' pages resident at
// once: the profile of a 49 MiB answer showed 34 MiB of old block beside
// the 67 MiB new one at its last growth, the answer's peak.
bool CTVKStreamBuffer::Grow(std::uint64_t need, bool exact)
{
    const std::uint64_t least = need + 4096;
    const std::uint64_t ceiling = std::min<std::uint64_t>(sizeLimit_, 0xFFFFFFFFull);
    if (least > ceiling)
        return false;
    const std::uint64_t grown = exact ? least : std::min(std::max(least, std::uint64_t(capacity_) * 2), ceiling);
    // Bytes past length_ need not be kept: a block holding nothing in use
    // is given back and taken anew (realloc would copy its old bytes).
    if (length_ == 0) {
        std::free(data_);
        data_ = nullptr;
        capacity_ = 0;
    }
    auto *block = static_cast<std::uint8_t *>(std::realloc(data_, static_cast<std::size_t>(grown)));
    if (!block)
        return false;
    data_ = block;
    capacity_ = std::uint32_t(grown);
    return true;
}

std::uint8_t *CTVKStreamBuffer::Append(const void *source, std::uint32_t count)
{
    std::uint8_t *at = Room(count);
    if (!at)
        return nullptr;
    if (count)
        std::memcpy(at, source, count);
    length_ += count;
    return at;
}

bool CTVKStreamBuffer::Reserve(std::uint64_t count)
{
    if (failed_)
        return false;
    const std::uint64_t need = std::uint64_t(length_) + count;
    return need <= capacity_ || Grow(need, true);
}

void CTVKStreamBuffer::Truncate(std::uint32_t length)
{
    if (length < length_)
        length_ = length;
    failed_ = false;
}

void CTVKStreamBuffer::Reset()
{
    length_ = 0;
    failed_ = false;
    sizeLimit_ = 0xFFFFFFFFull;
}

std::uint8_t *CTVKStreamBuffer::Room(std::uint64_t count)
{
    if (failed_)
        return nullptr;
    const std::uint64_t need = std::uint64_t(length_) + count;
    if (need > capacity_ && !Grow(need, false)) {
        failed_ = true;
        return nullptr;
    }
    return data_ + length_;
}

void CTVKStreamBuffer::Advance(std::uint32_t count) { length_ += std::min(count, capacity_ - length_); }

bool CTVKStreamBuffer::AppendHeader(std::uint32_t marker, std::uint32_t requestId, std::uint32_t code)
{
    std::uint8_t bytes[kHeaderSize] = {};
    PACKET_HEADER h;
    h.marker = marker;
    h.requestId = requestId;
    h.code = code;
    h.Encode(bytes);
    return Append(bytes, kHeaderSize) != nullptr;
}

bool CTVKStreamBuffer::AppendUtf16(std::u16string_view text)
{
    if (text.empty())
        return !failed_;
    if (text.size() > 0x7FFFFFFFu) {
        failed_ = true;
        return false;
    }
    Reserve(std::uint64_t(text.size()) * 2);
    if constexpr (std::endian::native == std::endian::little)
        return Append(text.data(), std::uint32_t(text.size() * 2)) != nullptr;
    std::u16string_view rest = text;
    // Little-endian on the wire whatever the host: copy through a small staging block.
    std::uint8_t staging[4096];
    while (!rest.empty()) {
        const std::size_t n = std::min<std::size_t>(rest.size(), sizeof staging / 2);
        for (std::size_t i = 0; i < n; ++i) {
            staging[2 * i] = std::uint8_t(rest[i]);
            staging[2 * i + 1] = std::uint8_t(rest[i] >> 8);
        }
        if (!Append(staging, std::uint32_t(n * 2)))
            return false;
        rest.remove_prefix(n);
    }
    return true;
}

bool CTVKStreamBuffer::FinishPacket()
{
    if (failed_ || length_ < kHeaderSize)
        return false;
    WriteHeaderWord(data_, 8, length_ - std::uint32_t(kHeaderSize));
    return true;
}

void xmlprotocol_string_writer::write(const void *data, size_t size)
{
    if (size == 0)
        return;
    if (!buffer_ || size > 0xFFFFFFFFu || !buffer_->Append(data, std::uint32_t(size)))
        failed_ = true;
}

} // namespace wire
