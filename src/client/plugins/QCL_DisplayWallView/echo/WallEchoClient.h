// The whole-wall echo client (CWallEchoClient): the wall view's connection
// to the preview service for the echo picture of one whole wall. It
// connects on its own thread, presents the session ticket of the login,
// pulls the wall (0x90001) and keeps the newest picture of the live image
// frames (0x90002: 80-byte descriptor, 32-bit length, the picture; JPEG
// pictures are decoded to 8-bit BGR) and the status of the pull's answer.
//
// Frames (36-byte header, body length in word 8) announcing a body above
// kMaxBodyBytes end the connection: a lying length never makes the buffer
// grow past the limit.
//
// Threads: the connection's network thread (chunks into the base's queue)
// and the client's own thread (connect, frames, pictures); every call is
// thread-safe.
#pragma once

#include <QSV_NetworkHelper/TcpClientBase.h>

#include <opencv2/core/mat.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wallview {

class CWallEchoClient : public CTcpClientBase {
public:
    static constexpr std::size_t kMaxBodyBytes = 32u << 20;
    static constexpr int kConnectBoundMs = 3000;

    CWallEchoClient();
    ~CWallEchoClient() override;

    // Connects to the service and pulls the wall (once; later calls do
    // nothing).
    void Start(const std::string &host, int port, const std::wstring &ticket, const std::wstring &wallId);

    // The newest picture and its number (0 before the first); false when
    // none came yet.
    bool LatestPicture(cv::Mat &out, std::uint64_t &number) const;
    // The status of the pull's answer (-1 before it came).
    std::int64_t PullStatus() const { return m_pullStatus.load(); }
    // The connection ended or could not be made.
    bool Failed() const { return m_failed.load(); }

    // One received block as the client's thread takes it (tests feed
    // recorded bytes); false when the stream is to be ended.
    bool Consume(const std::uint8_t *data, std::size_t size);

protected:
    void OnConnected() override {}
    void OnDisconnected() override { m_failed = true; }

private:
    void Loop(std::string host, int port, std::wstring ticket, std::wstring wallId);
    void OnFrame(std::uint32_t code, const std::uint8_t *body, std::size_t size);

    std::atomic<bool> m_running{true};
    std::atomic<bool> m_failed{false};
    std::atomic<std::int64_t> m_pullStatus{-1};
    std::vector<std::uint8_t> m_buffer; // the client's thread only
    mutable std::mutex m_lock;
    cv::Mat m_picture;
    std::uint64_t m_number = 0;
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    std::thread m_thread;
};

} // namespace wallview
