// The receive buffer that OnReceive presents: a reference-counted byte block
// whose unconsumed tail is presented again with the next bytes.
//
// A callee may keep the presented buffer (AddRef) and read it later on
// another thread. The socket therefore changes a buffer only while it holds
// the only reference; when the callee kept one, the unconsumed rest moves to
// a fresh buffer and the kept one stays as it was presented.
#pragma once

#include <QSV_NetworkHelper/VAsyncTypes.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace vasync::detail {

class RecvBuffer final : public IBuffer {
public:
    static RecvBuffer *Create() { return new RecvBuffer(); }

    long AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    long Release() override
    {
        long left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }
    std::size_t GetBufferSize() override { return used_; }
    std::uint8_t *GetBuffer() override { return used_ ? bytes_.data() : nullptr; }

    bool Exclusive() const { return refs_.load(std::memory_order_acquire) == 1; }
    std::size_t Used() const { return used_; }

    // Room for at least `want` more bytes after the used part.
    std::uint8_t *Tail(std::size_t want, std::size_t &room)
    {
        if (bytes_.size() - used_ < want)
            bytes_.resize(used_ + want);
        room = bytes_.size() - used_;
        return bytes_.data() + used_;
    }
    void Commit(std::size_t n) { used_ += n; }
    std::size_t Capacity() const { return bytes_.size(); }
    // Drops the first n bytes (only while Exclusive()); once empty, a block
    // larger than keepBytes is given back.
    void Consume(std::size_t n, std::size_t keepBytes = kShrinkAbove)
    {
        if (n >= used_) {
            used_ = 0;
        } else {
            std::memmove(bytes_.data(), bytes_.data() + n, used_ - n);
            used_ -= n;
        }
        // Give back a block that grew for one large message.
        if (used_ == 0 && bytes_.size() > keepBytes)
            std::vector<std::uint8_t>().swap(bytes_);
    }
    void Assign(const std::uint8_t *data, std::size_t n)
    {
        bytes_.assign(data, data + n);
        used_ = n;
    }

    static constexpr std::size_t kShrinkAbove = 1u << 20;

private:
    RecvBuffer() = default;
    ~RecvBuffer() override = default;

    std::atomic<long> refs_{1};
    std::vector<std::uint8_t> bytes_;
    std::size_t used_ = 0;
};

} // namespace vasync::detail
