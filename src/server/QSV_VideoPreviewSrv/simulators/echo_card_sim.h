// The echo-card simulator: a TCP server on 127.0.0.1 (port 0 by default, the
// port told to the test) that streams what the echo card of a 600-series
// processor sends: "<image", the comma fields (number, the four quarter
// inputs in hexadecimal, the data length), "{", a JPEG of a 1920 x 1080
// two-by-two mosaic whose quarters carry distinct flat colours, then filler.
// The quarter inputs and the frame rate are settable, and faults can be
// switched on: refuse the first connections, drop the connection, fall
// silent, a header of its own (six fields, a length of 0, a negative or huge
// length), a stream without any marker, and frames sent split at a byte.
#pragma once

#include <opencv2/core/mat.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pvtest {

// The colours (BGR) of the mosaic's quarters: top-left, top-right,
// bottom-left, bottom-right.
inline const std::array<cv::Scalar, 4> kQuarterColours = {cv::Scalar(0, 0, 255), cv::Scalar(0, 255, 0),
                                                          cv::Scalar(255, 0, 0), cv::Scalar(0, 255, 255)};

cv::Mat MakeMosaic(int width = 1920, int height = 1080);
// The mosaic with a text in the middle of each quarter (empty texts skipped).
cv::Mat MakeLabelledMosaic(const std::array<std::string, 4> &labels, int width = 1920, int height = 1080);
std::vector<std::uint8_t> EncodeJpeg(const cv::Mat &image);
// One frame as the card sends it, padded with filler to at least padTo bytes.
std::string MakeCardFrame(int number, const std::array<int, 4> &quarters, const std::vector<std::uint8_t> &jpeg,
                          std::size_t padTo = 140000);
// The dominant colour of a picture (the mean, rounded).
cv::Scalar MeanColour(const cv::Mat &image);
bool SameColour(const cv::Scalar &a, const cv::Scalar &b, double tolerance = 40);

class EchoCardSimulator {
public:
    explicit EchoCardSimulator(int port = 0);
    ~EchoCardSimulator();
    EchoCardSimulator(const EchoCardSimulator &) = delete;
    EchoCardSimulator &operator=(const EchoCardSimulator &) = delete;

    int Port() const { return m_port; }
    // Whether the port could be bound (read before any Restart).
    bool Listening() const { return m_listen >= 0; }
    void SetQuarters(const std::array<int, 4> &quarters);
    // Sends this picture instead of the plain mosaic (the demo's labelled one).
    void SetPicture(const cv::Mat &picture);
    void SetFramesPerSecond(int fps) { m_fps = fps; }
    // Close the next n connections at once.
    void RefuseNext(int n) { m_refuse = n; }
    // Close the current connection.
    void DropConnection() { m_drop = true; }
    // Stop sending, keep the connection.
    void SetSilent(bool silent) { m_silent = silent; }
    // Send this header text (up to, without, "{") instead of the real one.
    void SetHeaderOverride(const std::string &header);
    // Send raw bytes without any marker instead of frames.
    void SetNoMarker(bool on) { m_noMarker = on; }
    // Send each frame in pieces of this many bytes (0: whole).
    void SetSplitAt(std::size_t bytes) { m_splitAt = bytes; }
    // Stops listening and listens again on the same port (a card restart).
    void Restart();

    int Accepted() const { return m_accepted.load(); }
    // Restarts done (listening again).
    int Restarts() const { return m_restarts.load(); }
    int FramesSent() const { return m_sent.load(); }
    bool Connected() const { return m_connected.load(); }

private:
    void Loop();
    bool Listen();

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_fps{10};
    std::atomic<int> m_refuse{0};
    std::atomic<bool> m_drop{false};
    std::atomic<bool> m_silent{false};
    std::atomic<bool> m_noMarker{false};
    std::atomic<bool> m_restart{false};
    std::atomic<std::size_t> m_splitAt{0};
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_restarts{0};
    std::atomic<int> m_sent{0};
    std::atomic<bool> m_connected{false};
    std::mutex m_lock;
    std::array<int, 4> m_quarters{0, 1, 2, 3};
    std::string m_header;
    std::vector<std::uint8_t> m_jpeg;
    std::thread m_thread;
};

} // namespace pvtest
