// Opening an RTSP video stream with FFmpeg: one sequence for every RTSP
// reader of the system. RTP goes over the RTSP connection (TCP), the socket
// time-out is 20 s. With rtspOnly (addresses that come from an operator's
// client), only RTSP and the protocols it needs are allowed
// ("rtsp,rtp,tcp,udp"): an address of another scheme, a file path or
// "concat:" is refused before FFmpeg sees it. A raised stop flag ends a
// blocked open or read at once (the demuxer's interrupt callback).
//
// Results: 1 open; -1 not opened (refused address, no connection); -2 no
// stream information; -3 no video stream; -4 no decoder; -5 the decoder
// does not open; -6 a picture size of 0.
#pragma once

#include <atomic>
#include <string>

struct AVFormatContext;
struct AVCodecContext;

namespace media {

struct RtspVideo {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    int videoStream = -1;

    RtspVideo() = default;
    RtspVideo(const RtspVideo &) = delete;
    RtspVideo &operator=(const RtspVideo &) = delete;
    ~RtspVideo() { Close(); }
    void Close();
};

// True for "rtsp://" followed by something (any case of the scheme).
bool IsRtspAddress(const std::string &url);

// Opens the stream into `video` (closed first). `stop` may be null.
int OpenRtspVideo(const std::string &url, std::atomic<bool> *stop, RtspVideo &video, bool rtspOnly);

// The address with the user name and password of its authority replaced by
// "***" (for logs).
std::string MaskAddressCredentials(const std::string &url);

} // namespace media
