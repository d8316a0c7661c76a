// The video decoder (see VideoDecoder.h).
#include "VideoDecoder.h"

#include <plexa_os/SysCalls.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace vcodec {

// Close keeps the scaler and the packet, which outlive a change of codec, so they are freed here.
CDecoder::~CDecoder()
{
    Close();
    if (m_scaler)
        sws_freeContext(m_scaler);
    if (m_packet)
        av_packet_free(&m_packet);
}

// True means a picture is waiting in m_picture for Convert. The codec stays open between calls
// with the same id, since later packets may refer to earlier pictures; packets of one stream
// therefore have to arrive in order.
bool CDecoder::Decode(const std::uint8_t *data, int length, int codecId)
{
    if (!data || length <= 0)
        return false;
    // m_codecId is set only after a successful open, so a failed one is tried afresh on the next
    // call.
    if (codecId != m_codecId || !m_context) {
        Close();
        const AVCodec *codec = avcodec_find_decoder(static_cast<AVCodecID>(codecId));
        if (!codec)
            return false;
        m_context = avcodec_alloc_context3(codec);
        m_picture = av_frame_alloc();
        if (!m_context || !m_picture) {
            // Frees whichever of the two allocations did succeed.
            Close();
            return false;
        }
        // One packet in, its picture out: no frame threads holding pictures back.
        m_context->thread_count = 1;
        m_context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        if (avcodec_open2(m_context, codec, nullptr) < 0) {
            Close();
            return false;
        }
        m_codecId = codecId;
        ++m_opens;
    }
    if (!m_packet && !(m_packet = av_packet_alloc()))
        return false;
    // Not reference-counted: FFmpeg copies the bytes into a padded buffer,
    // so the caller's data is never read past its length.
    m_packet->data = const_cast<std::uint8_t *>(data);
    m_packet->size = length;
    // The earlier picture is given up before the new packet is tried, so after a failed Decode
    // Convert returns null and not an old picture.
    av_frame_unref(m_picture);
    m_ready = false;
    const int sent = avcodec_send_packet(m_context, m_packet);
    // The packet only borrowed the caller's bytes; no pointer to them is kept past this call.
    m_packet->data = nullptr;
    m_packet->size = 0;
    if (sent < 0)
        return false;
    // Also fails when the decoder took the packet but has no picture to give yet.
    if (avcodec_receive_frame(m_context, m_picture) < 0)
        return false;
    m_ready = m_picture->width > 0 && m_picture->height > 0;
    return m_ready;
}

int CDecoder::GetWidth() const { return m_context ? m_context->width : 0; }
int CDecoder::GetHeight() const { return m_context ? m_context->height : 0; }

// Returns the picture as packed full-range 4:2:0, the Y plane first, then U and V. Each decoded
// picture converts once: a second call gives null until the next Decode succeeds. The memory
// belongs to the decoder, is overwritten by the next conversion and is freed by Close, which
// Decode also calls when the codec changes.
std::uint8_t *CDecoder::Convert()
{
    if (!m_converted && !(m_converted = av_frame_alloc()))
        return nullptr;
    const int width = GetWidth();
    const int height = GetHeight();
    if (!m_ready || width <= 0 || height <= 0 || m_picture->width != width || m_picture->height != height)
        return nullptr;
    // The scaler converts from the picture's own format (a JPEG may be
    // 4:2:2 or 4:4:4), so the packed picture keeps its colours.
    const int source = m_picture->format;
    // The scaler is kept while size and source format stay the same. After a failure the
    // remembered values are reset to 0 and -1.
    if (!m_scaler || m_scalerWidth != width || m_scalerHeight != height || m_scalerFormat != source) {
        if (m_scaler)
            sws_freeContext(m_scaler);
        m_scaler = sws_getContext(width, height, static_cast<AVPixelFormat>(source), width, height,
                                  AV_PIX_FMT_YUVJ420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        m_scalerWidth = m_scaler ? width : 0;
        m_scalerHeight = m_scaler ? height : 0;
        m_scalerFormat = m_scaler ? source : -1;
        if (!m_scaler)
            return nullptr;
    }
    // For 640x480 this is 307200 bytes of Y and 76800 each of U and V, 460800 together.
    const int needed = av_image_get_buffer_size(AV_PIX_FMT_YUVJ420P, width, height, 1);
    if (needed <= 0)
        return nullptr;
    // The buffer grows but does not shrink, so a smaller picture reuses it.
    if (!m_packed || m_packedSize < static_cast<std::uint32_t>(needed)) {
        plexa::os::FreePages(m_packed, m_packedSize);
        m_packed = nullptr;
        m_packedSize = 0;
        std::size_t rounded = 0;
        m_packed = static_cast<std::uint8_t *>(plexa::os::AllocPages(static_cast<std::size_t>(needed), &rounded));
        if (!m_packed)
            return nullptr;
        m_packedSize = static_cast<std::uint32_t>(rounded);
    }
    if (av_image_fill_arrays(m_converted->data, m_converted->linesize, m_packed, AV_PIX_FMT_YUVJ420P, width,
                             height, 1) < 0)
        return nullptr;
    sws_scale(m_scaler, m_picture->data, m_picture->linesize, 0, height, m_converted->data, m_converted->linesize);
    av_frame_unref(m_picture);
    m_ready = false;
    return m_packed;
}

// Clearing the codec id and the context makes the next Decode open a codec again. The scaler can
// stay because it depends only on picture size and format.
void CDecoder::Close()
{
    if (m_context)
        avcodec_free_context(&m_context);
    if (m_picture)
        av_frame_free(&m_picture);
    if (m_converted)
        av_frame_free(&m_converted);
    plexa::os::FreePages(m_packed, m_packedSize);
    m_packed = nullptr;
    m_packedSize = 0;
    m_codecId = 0;
    m_ready = false;
}

} // namespace vcodec
