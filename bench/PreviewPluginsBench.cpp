// Two roads of the preview plug-ins, each against its floor in one run:
//  - the image merger: two 960 x 540 JPEG parts of one picture decoded,
//    placed on the 1920 x 540 canvas and encoded as one H.264 key frame,
//    handed to a receiver (the merge and send steps of CMergeImages on this
//    thread); floor: libavcodec decoding the same two parts and encoding one
//    1920 x 540 key frame with the same encoder settings (target 0.8);
//  - the preview agent's raw road: 1920 x 1080 BGRA screens from a plug-in
//    to H.264 pictures handed to a receiver; floor: swscale and the encoder
//    alone on the same pictures (target 0.85).
// Pictures per second on one thread, road and floor measured in turns (one
// picture each, again and again) in BENCH_REPEATS rounds (default 5, at
// least 5) of BENCH_SECONDS (default 3) each; a target holds the median of
// the rounds' ratios, printed with the lowest and highest round.
#include "BenchTargets.h"
#include "H264Encoder.h"
#include "RateSupport.h"
#include "VPS_MergeImages.h"
#include "VPS_PreviewAgent.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// A picture with detail (a flat one encodes unrealistically fast).
cv::Mat Detail(int width, int height, int shift)
{
    // The casts keep the low 8 bits, so the gradients wrap: x = 100, y = 0, shift = 0 gives 700,
    // stored as 188. A negative value wraps too: y = 0 with shift = 40 gives -40, stored as 216.
    // Different shifts therefore give different pictures of the same character.
    cv::Mat m(height, width, CV_8UC3);
    for (int y = 0; y < m.rows; ++y)
        for (int x = 0; x < m.cols; ++x)
            m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uchar>(x * 7 + y + shift), static_cast<uchar>((x ^ y) + shift),
                                              static_cast<uchar>(y * 3 - shift));
    // Softens the hard edges left where the values wrap from 255 back to 0.
    cv::GaussianBlur(m, m, cv::Size(5, 5), 0);
    return m;
}

// The encoder settings of vcodec::CH264Encoder, straight on libavcodec.
AVCodecContext *FloorEncoder(int width, int height, int rate)
{
    // Everything is set before avcodec_open2, which is where the encoder takes its settings. The
    // caller owns the returned context and frees it with avcodec_free_context.
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    AVCodecContext *c = avcodec_alloc_context3(codec);
    // Without B-frames, and with the zerolatency tune below, each picture sent gives its packet at
    // once, which FloorEncode relies on. One thread keeps the floor comparable with a road that is
    // measured on one thread.
    c->max_b_frames = 0;
    c->thread_count = 1;
    c->rc_min_rate = 100000;
    c->rc_max_rate = 1000000;
    c->bit_rate = 300000;
    c->width = width;
    c->height = height;
    // One tick is one picture, so pts simply counts up by 1. The group length of 2 * rate is two
    // seconds of pictures: 8 at rate 4, 10 at rate 5.
    c->time_base = AVRational{1, rate};
    c->framerate = AVRational{rate, 1};
    c->gop_size = 2 * rate;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->me_range = 16;
    c->me_subpel_quality = 7;
    c->qmin = 3;
    c->qmax = 31;
    av_opt_set(c->priv_data, "preset", "superfast", 0);
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    av_opt_set(c->priv_data, "forced-idr", "1", 0);
    if (avcodec_open2(c, codec, nullptr) < 0)
        std::abort();
    return c;
}

// Encodes one picture and drops the result. It expects one packet for each frame, so an encoder
// that holds the picture back counts as a failure. pts must rise from call to call on the same
// context.
bool FloorEncode(AVCodecContext *c, AVFrame *frame, AVPacket *packet, bool key, std::int64_t pts)
{
    frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    frame->pts = pts;
    if (avcodec_send_frame(c, frame) < 0 || avcodec_receive_packet(c, packet) < 0)
        return false;
    // Frees the encoded bytes but keeps the packet itself for the next call.
    av_packet_unref(packet);
    return true;
}

// The end of both roads: it only adds up the byte counts, so handing a picture on costs next to
// nothing. A null image counts as 0 bytes.
class NullReceiver final : public vps::IVideoImageReceiver {
public:
    int OnVideoImage(int, IVideoImage *image) override
    {
        bytes += image ? static_cast<std::size_t>(image->GetDataLength()) : 0;
        return 0;
    }
    bool OnMessage(int, int, int, const void *, int) override { return true; }
    void *GetOwner() override { return this; }
    std::size_t bytes = 0;
};

// Wraps pixels it does not own as a plug-in's image. The reference calls count nothing, because
// the object lives on RawRow's stack and must not be deleted by a release; the pixels have to
// outlive each use.
class RawScreen final : public IIFrameVideoImage {
public:
    long AddRef() override { return 1; }
    long Release() override { return 1; }
    VideoImageDesc *GetDescriptor() override { return &desc; }
    std::uint8_t *GetData() override { return pixels; }
    std::int32_t GetDataLength() override { return length; }
    std::uint8_t *GetFrame() override { return pixels; }
    VideoImageDesc desc{};
    std::uint8_t *pixels = nullptr;
    std::int32_t length = 0;
};

// The parts pass through the merger's own queue once, and the resulting set is then merged again
// and again, so queueing is not part of the measured road.
void MergerRow(int repeats, int seconds)
{
    // The two parts, made once.
    std::vector<std::vector<std::uint8_t>> jpegs(2);
    vps::CMergeImages merger(1, false);
    for (int i = 0; i < 2; ++i) {
        cv::imencode(".jpg", Detail(960, 540, i * 40), jpegs[static_cast<std::size_t>(i)]);
        auto *part = new CTVKVideoImage();
        part->SetData(jpegs[static_cast<std::size_t>(i)].data(), static_cast<std::int32_t>(jpegs[i].size()));
        // Origin and total size count parts, not pixels: part 0 sits at column 0 and part 1 at
        // column 1 of a 2 x 1 layout, which makes 1920 x 540 pixels. Both carry frame number 1 and
        // a part count of 2, marking them as halves of one picture.
        VideoImageDesc &d = *part->GetDescriptor();
        d = VideoImageDesc{};
        d.format = 1;
        d.frameNumber = 1;
        d.positioned = 1;
        d.originX = static_cast<std::uint16_t>(i);
        d.totalWidth = 2;
        d.totalHeight = 1;
        d.imageWidth = d.pixelWidth = 960;
        d.imageHeight = d.pixelHeight = 540;
        d.partCount = 2;
        merger.PushImage(part);
        part->Release();
    }
    // Without a complete set there is nothing to merge, so the program stops here instead of
    // measuring an empty road.
    auto set = merger.TakeQueuedSet(1000);
    if (!set)
        std::abort();
    auto receiver = std::make_shared<NullReceiver>();
    merger.AddReceiver(receiver);
    auto worker = merger.MakeWorker();

    // Floor: the two decodes and one key-frame encode of the canvas.
    const AVCodec *mjpeg = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    AVCodecContext *decoders[2] = {avcodec_alloc_context3(mjpeg), avcodec_alloc_context3(mjpeg)};
    for (AVCodecContext *d : decoders) {
        d->thread_count = 1;
        avcodec_open2(d, mjpeg, nullptr);
    }
    AVCodecContext *encoder = FloorEncoder(1920, 540, 4);
    AVFrame *decoded = av_frame_alloc();
    AVFrame *canvas = av_frame_alloc();
    // Format and size come first because av_frame_get_buffer works out the planes from them.
    canvas->format = AV_PIX_FMT_YUV420P;
    canvas->width = 1920;
    canvas->height = 540;
    av_frame_get_buffer(canvas, 0);
    {
        cv::Mat whole;
        // The same two pictures as the JPEG parts, with shifts 0 and 40, so that both encoders
        // work on like content. The canvas is filled once, so the floor does not pay for placing
        // the parts.
        cv::hconcat(Detail(960, 540, 0), Detail(960, 540, 40), whole);
        cv::Mat yuv;
        cv::cvtColor(whole, yuv, cv::COLOR_BGR2YUV_I420);
        // I420 keeps its planes one after the other: Y takes 1920 * 540 = 1,036,800 bytes, U the
        // next 960 * 270 = 259,200, and V starts at 1,296,000. They are copied plane by plane
        // because the frame's lines may be padded beyond the picture's width.
        av_image_copy_plane(canvas->data[0], canvas->linesize[0], yuv.data, 1920, 1920, 540);
        av_image_copy_plane(canvas->data[1], canvas->linesize[1], yuv.data + 1920 * 540, 960, 960, 270);
        av_image_copy_plane(canvas->data[2], canvas->linesize[2], yuv.data + 1920 * 540 + 960 * 270, 960, 960, 270);
    }
    AVPacket *packet = av_packet_alloc();
    std::int64_t pts = 0;
    std::vector<double> path, floor, ratios;
    for (int r = 0; r < repeats; ++r) {
        const auto [p, f] = bench::PerSecondInTurns([&] { merger.RunOnce(*worker, set); },
                                                    [&] {
                                                        for (int i = 0; i < 2; ++i) {
                                                            packet->data = jpegs[static_cast<std::size_t>(i)].data();
                                                            packet->size =
                                                                static_cast<int>(jpegs[static_cast<std::size_t>(i)].size());
                                                            avcodec_send_packet(decoders[i], packet);
                                                            avcodec_receive_frame(decoders[i], decoded);
                                                            av_frame_unref(decoded);
                                                        }
                                                        // The same packet receives the encoder's output
                                                        // next, so it must stop pointing at the JPEG bytes,
                                                        // which belong to the vector.
                                                        packet->data = nullptr;
                                                        packet->size = 0;
                                                        // Every floor picture is forced to be a key frame,
                                                        // and pts runs on across the rounds because the
                                                        // encoder stays open.
                                                        FloorEncode(encoder, canvas, packet, true, pts++);
                                                    },
                                                    seconds);
        path.push_back(p);
        floor.push_back(f);
        ratios.push_back(f > 0 ? p / f : 0);
    }
    // The target uses the median of the per-round ratios, which need not equal the quotient of the
    // two median rates printed below.
    const bench::Spread x = bench::SpreadOf(ratios);
    const std::string rounds = " (median of " + std::to_string(ratios.size()) + " rounds)";
    const double p = bench::Median(path), f = bench::Median(floor);
    std::printf("image merger, two 960 x 540 JPEG parts -> one 1920 x 540 H.264 key frame, %d x %d s, one thread\n",
                repeats, seconds);
    std::printf("  %-46s %9.1f pictures/s\n", "merge and send (decode, place, encode, hand on)", p);
    std::printf("  %-46s %9.1f pictures/s\n", "floor: two libavcodec decodes + one encode", f);
    std::printf("  merge / floor per round: %s\n", bench::SpreadText(x).c_str());
    bench::CheckAtLeast("ratio merge / floor" + rounds, x.median, 0.8);
    av_packet_free(&packet);
    av_frame_free(&decoded);
    av_frame_free(&canvas);
    // Taken by reference because avcodec_free_context wants the pointer's address and sets it to
    // null.
    for (AVCodecContext *&d : decoders)
        avcodec_free_context(&d);
    avcodec_free_context(&encoder);
}

void RawRow(int repeats, int seconds)
{
    // Eight different screens are shown in rotation, so the encoder meets a change at each picture
    // instead of a still one.
    constexpr int kScreens = 8;
    std::vector<cv::Mat> screens;
    for (int i = 0; i < kScreens; ++i) {
        // Declared inside the loop so that each screen gets its own buffer. push_back shares the
        // pixels, and one Mat reused for all would leave eight entries showing the last picture.
        cv::Mat bgra;
        cv::cvtColor(Detail(1920, 1080, i * 9), bgra, cv::COLOR_BGR2BGRA);
        screens.push_back(bgra);
    }
    auto *agent = new vps::CPluginPreviewAgent();
    agent->AddReceiver(std::make_shared<NullReceiver>());
    RawScreen screen;
    screen.desc.format = 9;
    screen.desc.imageWidth = 1920;
    screen.desc.imageHeight = 1080;
    screen.length = 1920 * 1080 * 4;

    AVCodecContext *encoder = FloorEncoder(1920, 1080, 5);
    // Source and target have the same size, so this only converts BGRA to YUV 4:2:0.
    SwsContext *scaler = sws_getContext(1920, 1080, AV_PIX_FMT_BGRA, 1920, 1080, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr,
                                        nullptr, nullptr);
    AVFrame *yuv = av_frame_alloc();
    yuv->format = AV_PIX_FMT_YUV420P;
    yuv->width = 1920;
    yuv->height = 1080;
    av_frame_get_buffer(yuv, 0);
    AVPacket *packet = av_packet_alloc();
    std::int64_t pts = 0;
    // Each side has its own counter, so both walk the screens in the same order: calls 0 to 7 take
    // screens 0 to 7, and call 8 takes screen 0 again.
    std::size_t next = 0, floorNext = 0;
    std::vector<double> path, floor, ratios;
    for (int r = 0; r < repeats; ++r) {
        const auto [p, f] = bench::PerSecondInTurns(
            [&] {
                // Only the pointer moves to the next screen; the description and length fit all
                // eight.
                screen.pixels = screens[next++ % kScreens].data;
                agent->OnVideoImage(0, &screen, 0);
            },
            [&] {
                const std::uint8_t *src[4] = {screens[floorNext++ % kScreens].data, nullptr, nullptr, nullptr};
                const int stride[4] = {1920 * 4, 0, 0, 0};
                // The encoder may still hold a reference to the previous picture's buffer. This
                // call then gives the frame a buffer of its own, so that scaling does not
                // overwrite a picture still in use.
                av_frame_make_writable(yuv);
                sws_scale(scaler, src, stride, 0, 1080, yuv->data, yuv->linesize);
                // Only the first picture is forced to be a key frame; later ones are left to the
                // encoder and its group length. pts is raised on a separate line because this call
                // reads it twice.
                FloorEncode(encoder, yuv, packet, pts == 0, pts);
                ++pts;
            },
            seconds);
        path.push_back(p);
        floor.push_back(f);
        ratios.push_back(f > 0 ? p / f : 0);
    }
    const bench::Spread x = bench::SpreadOf(ratios);
    const std::string rounds = " (median of " + std::to_string(ratios.size()) + " rounds)";
    const double p = bench::Median(path), f = bench::Median(floor);
    std::printf("preview agent raw road, 1920 x 1080 BGRA -> H.264, %d x %d s, one thread\n", repeats, seconds);
    std::printf("  %-46s %9.1f pictures/s\n", "agent (scale, encode, picture, hand on)", p);
    std::printf("  %-46s %9.1f pictures/s\n", "floor: swscale + encoder alone", f);
    std::printf("  raw road / floor per round: %s\n", bench::SpreadText(x).c_str());
    bench::CheckAtLeast("ratio raw road / floor" + rounds, x.median, 0.85);
    // The agent is given back through its reference count, not deleted, while the screens it was
    // shown still exist.
    agent->Release();
    sws_freeContext(scaler);
    av_frame_free(&yuv);
    av_packet_free(&packet);
    avcodec_free_context(&encoder);
}

} // namespace

int main()
{
    // BENCH_REPEATS can only raise the count: 2 still gives 5 rounds, 9 gives 9.
    const int repeats = std::max(5, bench::EnvInt("BENCH_REPEATS", 5));
    const int seconds = bench::EnvInt("BENCH_SECONDS", 3);
    av_log_set_level(AV_LOG_QUIET); // as the service does
    MergerRow(repeats, seconds);
    std::printf("\n");
    RawRow(repeats, seconds);
    return bench::Summary(0);
}
