// Live video: 1920 x 1080 H.264 pictures decoded, converted (swscale to the
// RGB picture the video widget paints, bicubic, as the decoder converts) and
// painted by the video widget into an image of a wall window's size, against
// decoding and converting alone (the floor). Target: at least 0.8 of the
// floor. The stream is 50 pictures encoded once at start with libx264.
#include <QCL_LiveVideo/LiveVideo.h>

#include "BenchTargetsGBench.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <QApplication>
#include <QPainter>

#include <vector>

namespace {

// Both sides must stay even, because the 4:2:0 chroma planes are filled at exactly half of each.
// With a gop_size of 25, the 50 pictures span two key-frame intervals.
constexpr int kWidth = 1920, kHeight = 1080, kPictures = 50;

// One application for the whole process, made on the first call and never deleted. QApplication
// keeps references to argc and argv, so both are static, and the platform variable has to be set
// before the constructor reads it.
QApplication &App()
{
    static int argc = 1;
    static char name[] = "livevideo_bench";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

// Access units of a moving test pattern.
const std::vector<std::vector<std::uint8_t>> &Stream()
{
    // The encoding runs once, on the first call; later calls return the same units.
    static std::vector<std::vector<std::uint8_t>> units = [] {
        std::vector<std::vector<std::uint8_t>> out;
        const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
        AVCodecContext *c = avcodec_alloc_context3(codec);
        c->width = kWidth;
        c->height = kHeight;
        c->time_base = {1, 25};
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->gop_size = 25;
        // Without B-frames the packets come out in display order.
        c->max_b_frames = 0;
        av_opt_set(c->priv_data, "preset", "ultrafast", 0);
        av_opt_set(c->priv_data, "tune", "zerolatency", 0);
        avcodec_open2(c, codec, nullptr);
        AVFrame *f = av_frame_alloc();
        f->format = c->pix_fmt;
        f->width = kWidth;
        f->height = kHeight;
        av_frame_get_buffer(f, 0);
        AVPacket *p = av_packet_alloc();
        for (int i = 0; i < kPictures; ++i) {
            // The encoder may still hold a reference to the buffer of the picture sent before;
            // this gives the frame its own buffer before it is overwritten.
            av_frame_make_writable(f);
            // Luma is blocks of 60 x 60 whose pattern moves one block to the left per picture. The
            // cast wraps at 256: x = 600, y = 120, i = 3 gives (10 + 2 + 3) * 23 = 345, stored as
            // 89.
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    f->data[0][y * f->linesize[0] + x] = static_cast<std::uint8_t>((x / 60 + y / 60 + i) * 23);
            for (int y = 0; y < kHeight / 2; ++y)
                for (int x = 0; x < kWidth / 2; ++x) {
                    f->data[1][y * f->linesize[1] + x] = static_cast<std::uint8_t>(x + i * 3);
                    f->data[2][y * f->linesize[2] + x] = static_cast<std::uint8_t>(y + i * 5);
                }
            // Counted in time_base units of 1/25 s, so picture 25 stands at one second.
            f->pts = i;
            avcodec_send_frame(c, f);
            while (avcodec_receive_packet(c, p) == 0) {
                // The bytes are copied out because the unref below gives up the packet's buffer.
                out.emplace_back(p->data, p->data + p->size);
                av_packet_unref(p);
            }
        }
        // A null frame ends the input, so that packets the encoder still holds come out.
        avcodec_send_frame(c, nullptr);
        while (avcodec_receive_packet(c, p) == 0) {
            out.emplace_back(p->data, p->data + p->size);
            av_packet_unref(p);
        }
        av_packet_free(&p);
        av_frame_free(&f);
        avcodec_free_context(&c);
        return out;
    }();
    return units;
}

// Decodes and converts every picture; `paint` gets each one.
template <class Paint> std::int64_t DecodeAll(Paint &&paint)
{
    // Each call opens a new decoder, so its setup is part of the timed work in both benchmarks
    // alike.
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *c = avcodec_alloc_context3(codec);
    avcodec_open2(c, codec, nullptr);
    AVPacket *p = av_packet_alloc();
    AVFrame *f = av_frame_alloc();
    SwsContext *scaler = nullptr;
    std::int64_t pictures = 0;
    auto receive = [&] {
        while (avcodec_receive_frame(c, f) == 0) {
            // Made at the first decoded picture, when size and pixel format are known, then reused
            // for the rest.
            if (!scaler)
                scaler = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                                        f->height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
            QImage picture(f->width, f->height, QImage::Format_RGB888);
            uint8_t *planes[1] = {picture.bits()};
            // QImage pads its rows to 4 bytes, so the stride is asked for rather than computed as
            // width * 3.
            const int strides[1] = {static_cast<int>(picture.bytesPerLine())};
            sws_scale(scaler, f->data, f->linesize, 0, f->height, planes, strides);
            paint(picture);
            ++pictures;
        }
    };
    for (const auto &unit : Stream()) {
        // Allocates the zeroed padding behind the data that the decoder may read past the end of a
        // unit.
        av_new_packet(p, static_cast<int>(unit.size()));
        std::copy(unit.begin(), unit.end(), p->data);
        avcodec_send_packet(c, p);
        av_packet_unref(p);
        receive();
    }
    // A null packet starts draining; pictures the decoder holds back would otherwise be missing
    // from the count.
    avcodec_send_packet(c, nullptr);
    receive();
    sws_freeContext(scaler);
    av_frame_free(&f);
    av_packet_free(&p);
    avcodec_free_context(&c);
    return pictures;
}

// The application must exist before the widget, and the stream is encoded before the loop so that
// its cost stays untimed. Each picture is rendered synchronously inside the callback, with no
// event loop that could merge repaints.
void BM_LiveVideoDecodeConvertPaint(benchmark::State &state)
{
    App();
    Stream();
    livevideo::CVideoWnd wnd;
    wnd.resize(480, 270);
    QImage target(480, 270, QImage::Format_RGB32);
    std::int64_t pictures = 0;
    for (auto _ : state)
        pictures += DecodeAll([&](const QImage &picture) {
            wnd.SetPicture(picture);
            QPainter p(&target);
            wnd.render(&p);
        });
    // The rate is the total divided by the elapsed time: 10 iterations of 50 pictures in 2 s give
    // 250.
    state.counters["pictures_per_s"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
}

// Differs from the painted run only in the callback, so the gap between the two is the widget's
// share.
void BM_LiveVideoDecodeConvertFloor(benchmark::State &state)
{
    App();
    Stream();
    std::int64_t pictures = 0;
    for (auto _ : state)
        pictures += DecodeAll([](const QImage &picture) { benchmark::DoNotOptimize(picture.constBits()); });
    state.counters["pictures_per_s"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
}

// With real time the rate counts wall time, including work done on decoder or library threads.
BENCHMARK(BM_LiveVideoDecodeConvertPaint)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LiveVideoDecodeConvertFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The targets this program is held to (printed after the table).
const std::vector<bench::TimedPair> kTargets = {
    {"pictures a second, painted against decoded", "BM_LiveVideoDecodeConvertPaint", "BM_LiveVideoDecodeConvertFloor", bench::Bound::AtLeast, 0.8},
};

int main(int argc, char **argv) { return bench::RunBenchmarks(argc, argv, kTargets); }
