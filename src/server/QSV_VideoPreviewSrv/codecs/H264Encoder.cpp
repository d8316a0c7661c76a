// The H.264 encoder (see H264Encoder.h).
#include "H264Encoder.h"

#include <plexa_os/SysCalls.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstring>

namespace vcodec {

// ---- encoded copies ------------------------------------------------------------

CVMSVideoData2::~CVMSVideoData2() { plexa::os::FreePages(m_data, m_capacity); }

// The count starts at 1 for the creator, and the destructor is private, so the object ends here
// and must not be deleted directly.
long CVMSVideoData2::Release()
{
    // The new count goes into a local because the member no longer exists once the object has
    // deleted itself.
    const long left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

// Copies the bytes into the object's own pages, which only ever grow: if a 5000-byte packet got
// 8192 bytes of pages, later packets of up to 8192 bytes reuse them. Empty or null input is
// refused and leaves the earlier copy as it was.
bool CVMSVideoData2::Assign(const std::uint8_t *data, std::int32_t length)
{
    if (length <= 0 || !data)
        return false;
    if (m_capacity < static_cast<std::size_t>(length)) {
        // The old pages are freed before the new ones are asked for, and pointer and capacity are
        // cleared, so a failed allocation leaves nothing for the destructor to free twice.
        plexa::os::FreePages(m_data, m_capacity);
        m_data = nullptr;
        m_capacity = 0;
        std::size_t rounded = 0;
        m_data = static_cast<std::uint8_t *>(plexa::os::AllocPages(static_cast<std::size_t>(length), &rounded));
        if (!m_data)
            return false;
        // The rounded size is kept rather than the length, since FreePages is given it later and
        // the next call compares against it.
        m_capacity = rounded;
    }
    std::memcpy(m_data, data, static_cast<std::size_t>(length));
    m_length = length;
    return true;
}

// ---- encoder -----------------------------------------------------------------------

CEncoder::CEncoder()
    : m_output(av_frame_alloc()), m_input(av_frame_alloc()), m_packet(av_packet_alloc())
{
}

CEncoder::~CEncoder()
{
    DropCodec();
    if (m_scaler)
        sws_freeContext(m_scaler);
    av_buffer_unref(&m_workBuffer);
    av_frame_free(&m_output);
    av_frame_free(&m_input);
    av_packet_free(&m_packet);
}

// The packet goes too, so a pointer handed out through EncodedPacket ends here.
// avcodec_free_context sets m_context to null, which is what Encode and the size getters test.
void CEncoder::DropCodec()
{
    if (m_packet)
        av_packet_unref(m_packet);
    if (m_context)
        avcodec_free_context(&m_context);
}

// These are the codec's own sizes, after the rounding to even numbers, and 0 while no codec is
// open.
int CEncoder::OutputWidth() const { return m_context ? m_context->width : 0; }
int CEncoder::OutputHeight() const { return m_context ? m_context->height : 0; }
int CEncoder::GopSize() const { return m_context ? m_context->gop_size : 0; }

// The old codec is dropped before the arguments are checked, so even a refused call ends the
// previous stream. The new context stays in a local until all steps have succeeded; each failure
// path frees it and leaves m_context null.
bool CEncoder::Open(int frameRate, int width, int height)
{
    DropCodec();
    if (!m_output || !m_input || !m_packet || frameRate <= 0 || width < 2 || height < 2)
        return false;
    // Clearing the lowest bit turns 1921x1081 into 1920x1080. The check for at least 2 above keeps
    // the result from becoming 0.
    width &= ~1;
    height &= ~1;
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec) {
        std::fputs("error avcodec_find_encoder()\n", stderr);
        return false;
    }
    AVCodecContext *context = avcodec_alloc_context3(codec);
    if (!context)
        return false;
    context->max_b_frames = 0;
    context->thread_count = 1;
    context->rc_min_rate = 100000;
    context->rc_max_rate = 1000000;
    context->bit_rate = 300000;
    context->width = width;
    context->height = height;
    // One tick of the time base is one picture, which is why Encode can simply count the
    // presentation time up by one.
    context->time_base = AVRational{1, frameRate};
    context->framerate = AVRational{frameRate, 1};
    context->dct_algo = FF_DCT_AUTO;
    // A key frame comes at least every two seconds of pictures: at 25 per second the group is 50
    // long.
    context->gop_size = 2 * frameRate;
    // These are private options of the codec found. The results are ignored, so an encoder that
    // lacks one of them still opens, with its own defaults.
    av_opt_set(context->priv_data, "preset", "superfast", 0);
    av_opt_set(context->priv_data, "tune", "zerolatency", 0);
    // A forced key frame is an IDR picture a new viewer can start with.
    av_opt_set(context->priv_data, "forced-idr", "1", 0);
    // Has to run before avcodec_open2, because the subclass sets the pixel format there and the
    // encoder reads its settings when it is opened.
    SetCodecOptions(context);
    if (avcodec_open2(context, codec, nullptr) < 0) {
        std::fputs("error avcodec_open2()\n", stderr);
        avcodec_free_context(&context);
        return false;
    }
    av_frame_unref(m_output);
    av_buffer_unref(&m_workBuffer);
    m_work = nullptr;
    m_workSize = 0;
    // Alignment 1 means planes without row padding: 1920x1080 needs 1920 * 1080 * 3 / 2 = 3110400
    // bytes.
    const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 1);
    m_workBuffer = size > 0 ? av_buffer_alloc(static_cast<std::size_t>(size)) : nullptr;
    if (!m_workBuffer) {
        std::fputs("error av_malloc()\n", stderr);
        avcodec_free_context(&context);
        return false;
    }
    m_work = m_workBuffer->data;
    m_workSize = size;
    m_context = context;
    // The scaler was built for the previous output size; the next Encode makes one for the new
    // size.
    if (m_scaler) {
        sws_freeContext(m_scaler);
        m_scaler = nullptr;
    }
    return true;
}

// Scales and converts the picture into the work buffer, sends that to the codec and takes the
// packet back at once. The result points into m_packet, so a caller who needs the bytes beyond the
// next call has to copy them, as EncodeToVideoData does.
bool CEncoder::Encode(PictureToEncode picture)
{
    // The pixel format is checked against FFmpeg's range before it is cast to the enum further
    // down.
    if (!m_context || !m_workBuffer || !picture.packet || !picture.data || picture.width <= 0 || picture.height <= 0 ||
        picture.pixelFormat < 0 || picture.pixelFormat >= AV_PIX_FMT_NB)
        return false;
    *picture.packet = {};
    av_packet_unref(m_packet);
    if (picture.width != m_sourceWidth || picture.height != m_sourceHeight || picture.pixelFormat != m_sourceFormat) {
        m_sourceWidth = picture.width;
        m_sourceHeight = picture.height;
        m_sourceFormat = picture.pixelFormat;
        if (m_scaler) {
            sws_freeContext(m_scaler);
            m_scaler = nullptr;
        }
        m_nextPts = -1;
    }
    const auto source = static_cast<AVPixelFormat>(picture.pixelFormat);
    if (!m_scaler) {
        // SWS_POINT takes the nearest source pixel, the cheapest way to scale. If no scaler can be
        // made m_scaler stays null, so the next call tries again.
        m_scaler = sws_getContext(m_sourceWidth, m_sourceHeight, source, m_context->width, m_context->height,
                                  AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
        if (!m_scaler)
            return false;
        ++m_scalerBuilds;
    }
    // A work buffer the encoder still holds is not written again.
    av_frame_unref(m_output);
    // When the encoder still holds a reference, this call puts a new buffer in m_workBuffer, so
    // m_work has to be read again afterwards.
    if (av_buffer_make_writable(&m_workBuffer) < 0)
        return false;
    m_work = m_workBuffer->data;
    // Only sets plane pointers and row lengths, copying nothing. The source rows must be packed
    // without padding, as alignment 1 says.
    if (av_image_fill_arrays(m_input->data, m_input->linesize, picture.data, source, picture.width, picture.height,
                             1) < 0 ||
        av_image_fill_arrays(m_output->data, m_output->linesize, m_work, AV_PIX_FMT_YUV420P, m_context->width,
                             m_context->height, 1) < 0)
        return false;
    // With a buffer reference on the frame, the codec can keep the picture by reference; a frame
    // without one would be copied.
    m_output->buf[0] = av_buffer_ref(m_workBuffer);
    if (!m_output->buf[0])
        return false;
    sws_scale(m_scaler, m_input->data, m_input->linesize, 0, picture.height, m_output->data, m_output->linesize);
    m_output->format = AV_PIX_FMT_YUV420P;
    m_output->width = m_context->width;
    m_output->height = m_context->height;
    m_output->key_frame = picture.forceKeyFrame ? 1 : 0;
    m_output->pict_type = picture.forceKeyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    m_output->pts = ++m_nextPts;
    const int sent = avcodec_send_frame(m_context, m_output);
    av_frame_unref(m_output); // the encoder holds its own reference
    if (sent < 0)
        return false;
    // Zero-latency tuning without B-frames: the picture's packet comes out
    // of this very call.
    if (avcodec_receive_packet(m_context, m_packet) < 0 || m_packet->size <= 0)
        return false;
    picture.packet->data = m_packet->data;
    picture.packet->length = m_packet->size;
    picture.packet->keyFrame = (m_packet->flags & AV_PKT_FLAG_KEY) != 0;
    return true;
}

// The length is not used: the bytes read follow from format, width and height, so the caller must
// supply that many. The key-frame flag is written once encoding succeeds, even if the copy then
// fails or `out` is null and the answer is false.
bool CEncoder::EncodeToVideoData(bool forceKeyFrame, int pixelFormat, const std::uint8_t *data, int /*length*/,
                                 int width, int height, CVMSVideoData2 *out, bool *keyFrame)
{
    EncodedPacket packet;
    if (!Encode({forceKeyFrame, pixelFormat, data, width, height, &packet}))
        return false;
    if (keyFrame)
        *keyFrame = packet.keyFrame;
    return out && packet.length > 0 && out->Assign(packet.data, packet.length);
}

void CH264Encoder::SetCodecOptions(AVCodecContext *context)
{
    // Must match the format Encode converts to, planar 4:2:0.
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->me_range = 16;
    context->me_subpel_quality = 7;
    // Bounds the quantiser: a lower value means finer pictures and more bytes.
    context->qmin = 3;
    context->qmax = 31;
}

} // namespace vcodec
