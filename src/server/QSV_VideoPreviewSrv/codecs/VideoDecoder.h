// The video decoder of the preview service: one compressed picture (a
// motion-JPEG frame or an H.264 access unit) per call, kept as FFmpeg's
// decoded picture and, on request, converted into one packed full-range
// planar YUV 4:2:0 buffer (AV_PIX_FMT_YUVJ420P) of whole pages that the
// caller reads until the next conversion. The image merger, the echo agents
// and the window stream server each own decoders; a decoder is used by one
// thread at a time and reports failures by its results only.
#pragma once

#include <cstdint>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace vcodec {

// FFmpeg's codec ids the callers pass (AV_CODEC_ID_MJPEG, AV_CODEC_ID_H264).
inline constexpr int kCodecMjpeg = 7;
inline constexpr int kCodecH264 = 27;

class CDecoder {
public:
    CDecoder() = default;
    ~CDecoder();
    CDecoder(const CDecoder &) = delete;
    CDecoder &operator=(const CDecoder &) = delete;

    // Decodes one packet with the decoder of the codec id, reopening the
    // decoder when the id differs from the open one. False for null data, a
    // length below 1, a codec that cannot be opened, or no picture.
    bool Decode(const std::uint8_t *data, int length, int codecId);
    // The last decoded picture as packed YUVJ420P (width x height x 3 / 2
    // bytes), valid until the next Convert or Close; null before a good
    // Decode, and after a conversion until the next good Decode.
    std::uint8_t *Convert();
    int GetWidth() const;
    int GetHeight() const;
    // The decoded picture (planes and line sizes), valid until the next
    // Decode, Convert or Close; null when none.
    const AVFrame *Picture() const { return m_ready ? m_picture : nullptr; }
    void Close();

    int CodecId() const { return m_codecId; }
    std::uint32_t PackedBufferSize() const { return m_packedSize; }
    // How often a codec was opened (tests: every change of id reopens it).
    int OpenCount() const { return m_opens; }

private:
    AVCodecContext *m_context = nullptr;
    AVFrame *m_picture = nullptr;
    AVPacket *m_packet = nullptr;
    int m_codecId = 0;
    AVFrame *m_converted = nullptr;
    SwsContext *m_scaler = nullptr;
    int m_scalerWidth = 0;
    int m_scalerHeight = 0;
    int m_scalerFormat = -1;
    std::uint8_t *m_packed = nullptr;
    std::uint32_t m_packedSize = 0;
    bool m_ready = false;
    int m_opens = 0;
};

} // namespace vcodec
