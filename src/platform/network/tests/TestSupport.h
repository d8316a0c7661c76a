// Helpers shared by the network layer's tests: library start-up for the
// whole test program, a log sink that keeps lines, waiting on conditions,
// and counted buffers that show whether the library gave its references back.
#pragma once

#include <QSV_NetworkHelper/QSV_NetworkHelper.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

// Polls a condition until it holds or the time is up (conditions here are
// set by library threads; polling keeps the helper free of extra locking).
inline bool WaitFor(const std::function<bool()> &condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Log lines of the library, kept for assertions.
class LogCapture {
public:
    static LogCapture &Get()
    {
        static LogCapture capture;
        return capture;
    }
    static void Sink(VAsyncLogLevel level, const char *message)
    {
        auto &self = Get();
        std::lock_guard lk(self.mu_);
        self.lines_.push_back({level, message});
    }
    void Clear()
    {
        std::lock_guard lk(mu_);
        lines_.clear();
    }
    bool Contains(VAsyncLogLevel level, const std::string &a, const std::string &b = {}) const
    {
        std::lock_guard lk(mu_);
        for (auto &[l, text] : lines_)
            if (l == level && text.find(a) != std::string::npos && text.find(b) != std::string::npos)
                return true;
        return false;
    }
    // The first captured line of the level holding `a`; empty when none.
    std::string Line(VAsyncLogLevel level, const std::string &a) const
    {
        std::lock_guard lk(mu_);
        for (auto &[l, text] : lines_)
            if (l == level && text.find(a) != std::string::npos)
                return text;
        return {};
    }
    int Count(VAsyncLogLevel level) const
    {
        std::lock_guard lk(mu_);
        int n = 0;
        for (auto &line : lines_)
            n += line.first == level ? 1 : 0;
        return n;
    }

private:
    mutable std::mutex mu_;
    std::vector<std::pair<VAsyncLogLevel, std::string>> lines_;
};

// A buffer that counts live instances, to prove every reference came back.
class CountedBuffer final : public IBuffer {
public:
    static std::atomic<int> &Live()
    {
        static std::atomic<int> live{0};
        return live;
    }
    static CountedBuffer *Make(const std::string &bytes) { return new CountedBuffer(bytes); }

    long AddRef() override { return ++refs_; }
    long Release() override
    {
        long left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    std::size_t GetBufferSize() override { return bytes_.size(); }
    std::uint8_t *GetBuffer() override
    {
        return bytes_.empty() ? nullptr : reinterpret_cast<std::uint8_t *>(bytes_.data());
    }

private:
    explicit CountedBuffer(std::string bytes) : bytes_(std::move(bytes)) { ++Live(); }
    ~CountedBuffer() override { --Live(); }

    std::atomic<long> refs_{1};
    std::string bytes_;
};

inline std::string Text(IBuffer *buffer)
{
    return std::string(reinterpret_cast<const char *>(buffer->GetBuffer()), buffer->GetBufferSize());
}

// Sends text through a socket with a fresh counted buffer.
template <class Socket> VResult SendText(Socket &socket, const std::string &text)
{
    CountedBuffer *buffer = CountedBuffer::Make(text);
    VResult r = socket.Send(buffer);
    buffer->Release();
    return r;
}

} // namespace nettest
