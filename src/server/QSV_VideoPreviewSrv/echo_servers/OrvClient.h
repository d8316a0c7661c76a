// COrvClient: the client of the echo card of a 600-series processor. The card
// sends, on one TCP connection, frames of "<image", a comma-separated header
// (number, the four quarter inputs in hexadecimal, the data length), "{" and
// a JPEG of a two-by-two mosaic. A parser thread cuts the received bytes into
// frames, decodes each JPEG and keeps the newest 10 frames for the echo
// server's distribution thread.
//
// States (besides those of CTcpClientBase): 3 given up - no byte came for
// the idle limit; the owner replaces the client. The client is always owned
// by a shared pointer: its parser thread holds a reference for its run.
#pragma once

#include <QSV_NetworkHelper/TcpClientBase.h>

#include <opencv2/core/mat.hpp>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace echo {

struct EchoImageFrame {
    std::int32_t number = 0;
    std::int32_t dataLength = 0;
    std::array<std::int32_t, 4> quarterChannels{};
    std::vector<std::uint8_t> jpeg;
    cv::Mat image;
};

inline constexpr int kOrvGivenUp = 3;
inline constexpr std::size_t kMaxQueuedFrames = 10;
inline constexpr std::size_t kParseThreshold = 130000;
inline constexpr std::size_t kBufferBound = 1024000;

// Outcome of one parse pass over the accumulation buffer.
enum class ParseOutcome { NeedMore, Frame, HeaderError, Emptied };

// The frame parser on its own, so tests drive it without a socket: Append
// adds bytes; Parse takes at most one frame.
class OrvStreamParser {
public:
    OrvStreamParser();
    void Append(const std::uint8_t *data, std::size_t size);
    ParseOutcome Parse(EchoImageFrame &frame);
    std::size_t Size() const { return m_buffer.size(); }

    // Reads a header text ("<image,7,a,b,1f,20,5000"); false with fewer than
    // seven fields.
    static bool ReadHeader(const std::string &header, EchoImageFrame &frame);

private:
    void KeepFrom(std::size_t offset);
    std::vector<std::uint8_t> m_buffer;
};

class COrvClient : public CTcpClientBase, public std::enable_shared_from_this<COrvClient> {
public:
    COrvClient();
    ~COrvClient() override;

    // Ends the parser thread.
    void Stop();
    void SetPause(bool pause) { m_pause = pause; }
    bool Paused() const { return m_pause.load(); }

    void PushImage(const EchoImageFrame &frame);
    // The oldest frame; false (and the event reset) when none is queued.
    bool GetImage(EchoImageFrame &frame, int *count = nullptr);
    // Waits at most timeoutMs for the frames-available event.
    bool WaitFrames(int timeoutMs);
    std::size_t QueuedFrames() const;
    // Wakes a waiting distributor (at shut-down).
    void Wake();

    // Ends the connection and joins the parser thread.
    void Shutdown();

protected:
    void OnConnected() override;
    void OnDisconnected() override;

private:
    void ThreadImgDecode();

    std::atomic<bool> m_pause{false};
    std::mutex m_stopLock;
    std::condition_variable m_stopCv;
    bool m_stop = false;
    std::thread m_parser;

    mutable std::mutex m_frameLock;
    std::condition_variable m_frameCv;
    std::deque<EchoImageFrame> m_frames;
    bool m_framesAvailable = false;
    bool m_woken = false;
};

} // namespace echo
