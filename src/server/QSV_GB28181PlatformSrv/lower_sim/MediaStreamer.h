// The simulated lower platform's media: on an answered INVITE it streams RTP
// carrying an MPEG program stream to the address and port the offer names
// (SSRC from its "y=" line, payload type 96, payloads of at most 1400 bytes,
// the marker bit on a frame's last packet, 90 kHz timestamps), from an even
// local port whose next port takes the receiver's RTCP; it stops at BYE.
// The video is H.264 encoded at test time (libx264 through the preview
// service's encoder) from a moving test pattern, a key frame every
// keyInterval frames; the access units are kept so a test compares what
// its receiver delivers with what was sent.
//
// Threads: OnPlay and OnStop come on the simulator's network thread (under
// its lock); each stream runs on a thread of its own; RTCP arrives on the
// network layer's threads. All state is under one mutex.
#pragma once

#include "LowerPlatformSim.h"
#include "PsPacker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace gbsim {

struct AccessUnit {
    std::vector<std::uint8_t> bytes;
    bool keyFrame = false;
};

// Encodes `frames` pictures of a moving test pattern; empty on failure.
// bitRate 0 leaves the encoder's default.
std::vector<AccessUnit> EncodeTestVideo(int width, int height, int fps, int frames, int keyInterval,
                                        std::int64_t bitRate = 0);

struct MediaConfig {
    int fps = 25;
    bool loop = false;             // start again after the last frame (until BYE)
    std::size_t maxPayload = 1400; // RTP payload bytes per packet
    PsPackOptions ps;
    std::string localIp = "127.0.0.1";
};

// What the simulator observed of one stream.
struct StreamRecord {
    std::string callId;
    std::string ip;
    int port = 0;
    std::uint32_t ssrc = 0;
    int localRtpPort = 0;
    std::size_t framesSent = 0;
    std::size_t packetsSent = 0;
    std::size_t receiverReports = 0;
    std::size_t byes = 0;
    bool stopped = false; // BYE (SIP) received
    bool finished = false; // every frame sent once
};

// The SSRC and the receiver of an SDP offer; false without "m=video".
bool ParseOffer(const std::string &offer, std::string &ip, int &port, std::uint32_t &ssrc);

class MediaStreamer final : public MediaSide {
public:
    MediaStreamer(MediaConfig config, std::vector<AccessUnit> frames);
    ~MediaStreamer() override;
    MediaStreamer(const MediaStreamer &) = delete;
    MediaStreamer &operator=(const MediaStreamer &) = delete;

    void OnPlay(const std::string &callId, const std::string &offer, const std::string &answer) override;
    void OnStop(const std::string &callId) override;

    const std::vector<AccessUnit> &Frames() const { return m_frames; }
    std::vector<StreamRecord> Streams() const;
    bool WaitUntil(const std::function<bool(const std::vector<StreamRecord> &)> &condition,
                   std::chrono::milliseconds timeout) const;
    // Ends every stream and joins their threads.
    void StopAll();

    struct Shared {
        std::mutex lock;
        std::condition_variable changed;
    };
    struct Stream;

private:
    void Run(const std::shared_ptr<Stream> &stream);

    const MediaConfig m_config;
    const std::vector<AccessUnit> m_frames;
    std::shared_ptr<Shared> m_shared;
    std::vector<std::shared_ptr<Stream>> m_streams; // under m_shared->lock
    std::vector<std::thread> m_threads;
};

} // namespace gbsim
