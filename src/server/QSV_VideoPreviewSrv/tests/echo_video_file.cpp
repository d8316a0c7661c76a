// The decoder tests' video file (see echo_video_file.h).
#include "echo_video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <memory>

namespace pvtest {

namespace {

struct Writer {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    SwsContext *converter = nullptr;
    ~Writer()
    {
        sws_freeContext(converter);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (format) {
            if (format->pb)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }
};

bool Drain(Writer &w, AVStream *video, AVFrame *frame)
{
    if (avcodec_send_frame(w.codec, frame) < 0)
        return false;
    while (avcodec_receive_packet(w.codec, w.packet) == 0) {
        av_packet_rescale_ts(w.packet, w.codec->time_base, video->time_base);
        w.packet->stream_index = video->index;
        if (av_interleaved_write_frame(w.format, w.packet) < 0)
            return false;
    }
    return true;
}

} // namespace

bool WriteEchoVideo(const std::string &path, int pictures, int width, int height,
                    const std::function<cv::Mat(int)> &picture, bool audioFirst)
{
    av_log_set_level(AV_LOG_ERROR); // the encoder's banner says nothing to the test
    Writer w;
    if (avformat_alloc_output_context2(&w.format, nullptr, "matroska", path.c_str()) < 0)
        return false;
    AVStream *audio = nullptr;
    if (audioFirst) {
        audio = avformat_new_stream(w.format, nullptr);
        audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        audio->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
        audio->codecpar->sample_rate = 8000;
        audio->codecpar->format = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&audio->codecpar->ch_layout, 1);
        audio->time_base = {1, 8000};
    }
    const AVCodec *encoder = avcodec_find_encoder_by_name("libx264");
    if (!encoder)
        return false;
    AVStream *video = avformat_new_stream(w.format, nullptr);
    w.codec = avcodec_alloc_context3(encoder);
    w.codec->width = width;
    w.codec->height = height;
    w.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    w.codec->time_base = {1, 25};
    w.codec->gop_size = 10;
    w.codec->max_b_frames = 0;
    if (w.format->oformat->flags & AVFMT_GLOBALHEADER)
        w.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(w.codec->priv_data, "preset", "ultrafast", 0);
    av_opt_set(w.codec->priv_data, "tune", "zerolatency", 0);
    if (avcodec_open2(w.codec, encoder, nullptr) < 0)
        return false;
    avcodec_parameters_from_context(video->codecpar, w.codec);
    video->time_base = w.codec->time_base;
    if (avio_open(&w.format->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(w.format, nullptr) < 0)
        return false;
    w.frame = av_frame_alloc();
    w.frame->format = AV_PIX_FMT_YUV420P;
    w.frame->width = width;
    w.frame->height = height;
    av_frame_get_buffer(w.frame, 0);
    w.packet = av_packet_alloc();
    w.converter = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                 nullptr, nullptr, nullptr);
    for (int i = 0; i < pictures; ++i) {
        if (audio) {
            AVPacket *sound = av_packet_alloc();
            av_new_packet(sound, 640); // 320 silent samples: 40 ms
            std::fill(sound->data, sound->data + 640, 0);
            sound->stream_index = audio->index;
            sound->pts = sound->dts = av_rescale_q(i, {1, 25}, audio->time_base);
            sound->duration = 320;
            av_interleaved_write_frame(w.format, sound);
            av_packet_free(&sound);
        }
        const cv::Mat bgr = picture(i);
        av_frame_make_writable(w.frame);
        const uint8_t *planes[1] = {bgr.data};
        const int strides[1] = {static_cast<int>(bgr.step[0])};
        sws_scale(w.converter, planes, strides, 0, height, w.frame->data, w.frame->linesize);
        w.frame->pts = i;
        if (!Drain(w, video, w.frame))
            return false;
    }
    if (!Drain(w, video, nullptr))
        return false;
    return av_write_trailer(w.format) == 0;
}

} // namespace pvtest
