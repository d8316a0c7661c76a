// CVTaggedBuffer: a copied block of bytes for Send that carries the
// caller's value back to OnSend (which request it was, whether it was the
// last piece of one). Created with one reference; null when out of memory.
#pragma once

#include <QSV_NetworkHelper/VAsyncTypes.h>

#include <atomic>
#include <new>
#include <vector>

class CVTaggedBuffer final : public IBuffer {
public:
    static CVTaggedBuffer *Make(const std::uint8_t *bytes, std::size_t length, void *user, bool last = true)
    {
        auto *b = new (std::nothrow) CVTaggedBuffer();
        if (!b)
            return nullptr;
        try {
            b->bytes_.assign(bytes, bytes + length);
        } catch (...) {
            delete b;
            return nullptr;
        }
        b->user_ = user;
        b->last_ = last;
        return b;
    }
    long AddRef() override { return ++refs_; }
    long Release() override
    {
        const long left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    std::size_t GetBufferSize() override { return bytes_.size(); }
    std::uint8_t *GetBuffer() override { return bytes_.empty() ? nullptr : bytes_.data(); }
    void *User() const { return user_; }
    bool Last() const { return last_; }

private:
    CVTaggedBuffer() = default;
    ~CVTaggedBuffer() override = default;
    std::atomic<long> refs_{1};
    std::vector<std::uint8_t> bytes_;
    void *user_ = nullptr;
    bool last_ = true;
};
