// CVTaggedBuffer: a copied block of bytes for Send that carries the
// caller's value back to OnSend (which request it was, whether it was the
// last piece of one). Created with one reference; null when out of memory.
// SendCopy queues one request of a connection object as such blocks.
#pragma once

#include <QSV_NetworkHelper/VAsyncTypes.h>
#include <QSV_NetworkHelper/VSocketIO.h>

#include <algorithm>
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

    // Copies `length` bytes into blocks of at most `chunkBytes` (0: one
    // block, empty for no bytes) tagged with `user`, the last one marked, and
    // queues them on `socket` together or not at all, so that the requests
    // of several threads never interleave. False when out of memory or refused.
    // notify false: no OnSend comes for these blocks (SendWithoutNotice).
    static bool SendCopy(CVSocketIO &socket, const std::uint8_t *bytes, std::size_t length, void *user,
                         std::size_t chunkBytes = 0, bool notify = true)
    {
        const std::size_t chunk = chunkBytes && chunkBytes < length ? chunkBytes : length;
        if (chunk == length) {
            // One block (a short request or answer): no list of blocks.
            IBuffer *block = Make(bytes, length, user, true);
            if (!block)
                return false;
            const bool sent = VSucceeded(notify ? socket.Send(&block, 1, 0) : socket.SendWithoutNotice(&block, 1, 0));
            block->Release();
            return sent;
        }
        std::vector<IBuffer *> blocks;
        bool ok = true;
        try {
            blocks.reserve(chunk ? (length + chunk - 1) / chunk : 1);
        } catch (...) {
            return false;
        }
        std::size_t at = 0;
        do {
            const std::size_t n = std::min(chunk, length - at);
            CVTaggedBuffer *block = Make(bytes + at, n, user, at + n == length);
            ok = block != nullptr;
            if (block)
                blocks.push_back(block);
            at += n;
        } while (at < length && ok);
        if (ok)
            ok = VSucceeded(notify ? socket.Send(blocks.data(), static_cast<unsigned>(blocks.size()), 0)
                                   : socket.SendWithoutNotice(blocks.data(), static_cast<unsigned>(blocks.size()), 0));
        for (IBuffer *block : blocks)
            block->Release();
        return ok;
    }

private:
    CVTaggedBuffer() = default;
    ~CVTaggedBuffer() override = default;
    std::atomic<long> refs_{1};
    std::vector<std::uint8_t> bytes_;
    void *user_ = nullptr;
    bool last_ = true;
};
