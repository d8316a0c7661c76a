// A simulated echo stream of an HTTP-controlled processor: an RTSP/1.0
// server on 127.0.0.1 (port 0) serving "/echovideo" with OPTIONS, DESCRIBE
// (an SDP with one H.264 track, packetization mode 1 and its parameter sets,
// optionally after an audio track listed first), SETUP (RTP/AVP/TCP
// interleaved only), PLAY, GET_PARAMETER and TEARDOWN. RTP goes over the
// RTSP connection: single NAL unit packets, FU-A fragments for larger NAL
// units. The pictures are encoded once at start (and again on a change of
// size) with the preview service's own libx264 encoder and sent in a loop
// at 25 pictures a second. By default each picture is the processor's
// mosaic: 64 tiles of 240 x 135 (8 across) in distinct flat colours, and
// the four 120 x 67 camera quarters of the camera inputs in colours of
// their own.
//
// Faults, switchable at any time: refuse (a connection is closed without a
// word), 404 on DESCRIBE, end the stream (playing connections are closed,
// now or after a number of pictures), stall (nothing more is sent, the
// connection stays), corrupt packets, another picture size (1280 x 720).
//
// One thread accepts; each connection has a reader thread and, once
// playing, a sender thread. Stop() wakes and joins all of them.
#pragma once

#include <opencv2/core/mat.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace pvtest {

class RtspEchoSimulator {
public:
    // The i-th picture of the loop, 8-bit BGR of width x height.
    using PictureSource = std::function<cv::Mat(int index, int width, int height)>;

    static constexpr int kTileWidth = 240, kTileHeight = 135, kTilesAcross = 8;
    static constexpr int kQuarterWidth = 120, kQuarterHeight = 67;

    // The colours of the default mosaic (BGR): an input's tile, and the
    // quarter (decode 0..3) of a camera input's tile.
    static cv::Vec3b TileColour(int input);
    static cv::Vec3b QuarterColour(int input, int decode);
    // The default picture: every tile, then the quarters of the camera inputs.
    static cv::Mat Mosaic(int width, int height, const std::set<int> &cameraInputs);

    RtspEchoSimulator();
    ~RtspEchoSimulator();
    RtspEchoSimulator(const RtspEchoSimulator &) = delete;
    RtspEchoSimulator &operator=(const RtspEchoSimulator &) = delete;

    // Before Start: the loop's pictures (default 25 mosaics), whether an
    // audio track (PCMU, sent as silence) is listed first, the camera
    // inputs of the default mosaic (default 3 and 7).
    void SetPictures(int count, PictureSource source);
    void SetAudioFirst(bool audioFirst) { m_audioFirst = audioFirst; }
    void SetCameraInputs(std::set<int> inputs) { m_cameraInputs = std::move(inputs); }

    // Encodes the loop and listens; false when either fails.
    bool Start(int width = 1920, int height = 1080);
    void Stop();
    int Port() const { return m_port; }
    std::string Url() const;

    // Re-encodes the loop at another size: connections that start playing
    // afterwards get it (a playing one is closed, so a client reconnects).
    bool SetSize(int width, int height);

    // Faults.
    void SetRefuse(bool on) { m_refuse = on; }
    void SetDescribeNotFound(bool on) { m_describeNotFound = on; }
    void SetStall(bool on);
    void SetCorrupt(bool on) { m_corrupt = on; }
    // Each playing connection is closed after this many pictures (0: never).
    void SetEndAfter(int pictures) { m_endAfter = pictures; }
    // Closes every playing connection now.
    void EndStream();

    // What happened: connections accepted, connections playing now,
    // pictures sent in all, the methods received in order.
    int Accepted() const { return m_accepted.load(); }
    int Playing() const { return m_playing.load(); }
    long PicturesSent() const { return m_picturesSent.load(); }
    std::vector<std::string> Methods() const;

    struct Loop;
    struct Session;

private:
    bool Encode(int width, int height);
    void AcceptLoop();
    void Serve(const std::shared_ptr<Session> &session);
    void Send(const std::shared_ptr<Session> &session);
    std::string Sdp(const Loop &loop) const;

    int m_pictures = 25;
    PictureSource m_source;
    bool m_audioFirst = false;
    std::set<int> m_cameraInputs{3, 7};

    std::atomic<bool> m_refuse{false}, m_describeNotFound{false}, m_stall{false}, m_corrupt{false};
    std::atomic<int> m_endAfter{0};
    std::atomic<int> m_accepted{0}, m_playing{0};
    std::atomic<long> m_picturesSent{0};

    mutable std::mutex m_lock; // loop, sessions, methods
    std::condition_variable m_wake;
    std::shared_ptr<const Loop> m_loop;
    std::list<std::shared_ptr<Session>> m_sessions;
    std::vector<std::string> m_methods;
    std::atomic<bool> m_stopping{false};

    struct Listener;
    std::unique_ptr<Listener> m_listener;
    int m_port = 0;
    std::thread m_acceptor;
};

} // namespace pvtest
