// The video decoder and the H.264 encoder with pictures made at test time:
// JPEG pictures from OpenCV, H.264 access units from the encoder itself.
#include "H264Encoder.h"
#include "VideoDecoder.h"

#include <plexa_os/SysCalls.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <cstdlib>
#include <vector>

namespace {

// Makes a JPEG of one flat BGR colour. JPEG is lossy, so a test that checks decoded colours has to
// allow a tolerance instead of exact values.
std::vector<std::uint8_t> Jpeg(int width, int height, cv::Scalar bgr)
{
    std::vector<std::uint8_t> out;
    cv::imencode(".jpg", cv::Mat(height, width, CV_8UC3, bgr), out);
    return out;
}

// A full-range YUV 4:2:0 picture of one colour.
std::vector<std::uint8_t> Yuv(int width, int height, int y, int u, int v)
{
    // One full-size luma plane plus two chroma planes of a quarter of its size. For 320 x 180 that
    // is 57600 + 14400 + 14400 = 86400 bytes. Width and height must be even, or the halved plane
    // sizes no longer add up to this total.
    std::vector<std::uint8_t> p(std::size_t(width) * height * 3 / 2);
    std::fill(p.begin(), p.begin() + std::ptrdiff_t(width) * height, std::uint8_t(y));
    auto chroma = p.begin() + std::ptrdiff_t(width) * height;
    std::fill(chroma, chroma + std::ptrdiff_t(width / 2) * (height / 2), std::uint8_t(u));
    std::fill(chroma + std::ptrdiff_t(width / 2) * (height / 2), p.end(), std::uint8_t(v));
    return p;
}

// Encodes one forced key frame, so the bytes can be decoded without any earlier picture. They are
// copied out while the local encoder still exists, so the result does not depend on its memory.
std::vector<std::uint8_t> H264KeyFrame(int width, int height, int y, int u, int v)
{
    vcodec::CH264Encoder encoder;
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and so
    // only compile in void functions.
    EXPECT_TRUE(encoder.Open(10, width, height));
    const auto picture = Yuv(width, height, y, u, v);
    vcodec::EncodedPacket packet;
    EXPECT_TRUE(encoder.Encode({true, AV_PIX_FMT_YUVJ420P, picture.data(), width, height, &packet}));
    return std::vector<std::uint8_t>(packet.data, packet.data + packet.length);
}

struct Yuv3 {
    int y, u, v;
};
// Converts BGR to full-range YUV with the JPEG (BT.601) weights; adding 0.5 before the cast rounds
// to nearest. BGR (160, 128, 0) gives Y 93, U 166, V 61. Nothing is clamped: pure red gives V 256,
// one more than a byte holds, so comparisons need some tolerance.
Yuv3 FullRange(cv::Scalar bgr)
{
    const double b = bgr[0], g = bgr[1], r = bgr[2];
    return {int(0.299 * r + 0.587 * g + 0.114 * b + 0.5), int(128 - 0.168736 * r - 0.331264 * g + 0.5 * b + 0.5),
            int(128 + 0.5 * r - 0.418688 * g - 0.081312 * b + 0.5)};
}

// The centre sample of each plane of a packed YUVJ420P picture.
Yuv3 Centre(const std::uint8_t *p, int w, int h)
{
    // The planes follow each other with no row padding. At 320 x 240, U starts at 76800 and V at
    // 96000; the centre is luma sample 120 * 320 + 160 = 38560 and chroma sample 60 * 160 + 80 =
    // 9680.
    const std::uint8_t *u = p + std::size_t(w) * h, *v = u + std::size_t(w / 2) * (h / 2);
    return {p[std::size_t(h / 2) * w + w / 2], u[std::size_t(h / 4) * (w / 2) + w / 4],
            v[std::size_t(h / 4) * (w / 2) + w / 4]};
}

// Checks the planes one by one without stopping, so a single run reports every plane that is off.
void ExpectNear(Yuv3 got, Yuv3 want, int tolerance)
{
    EXPECT_LE(std::abs(got.y - want.y), tolerance) << got.y << " vs " << want.y;
    EXPECT_LE(std::abs(got.u - want.u), tolerance) << got.u << " vs " << want.u;
    EXPECT_LE(std::abs(got.v - want.v), tolerance) << got.v << " vs " << want.v;
}

TEST(Decoder, RefusesEmptyInputAndChangesNothing)
{
    vcodec::CDecoder decoder;
    const auto jpeg = Jpeg(64, 48, {0, 0, 255});
    EXPECT_FALSE(decoder.Decode(nullptr, 100, vcodec::kCodecMjpeg));
    EXPECT_FALSE(decoder.Decode(jpeg.data(), 0, vcodec::kCodecMjpeg));
    EXPECT_EQ(decoder.CodecId(), 0) << "nothing was opened";
    EXPECT_EQ(decoder.OpenCount(), 0);
    EXPECT_EQ(decoder.Convert(), nullptr) << "no picture before a good Decode";
    ASSERT_TRUE(decoder.Decode(jpeg.data(), static_cast<int>(jpeg.size()), vcodec::kCodecMjpeg));
    // The bad calls name the other codec on purpose: a decoder that switched codecs before
    // checking its input would show up in the id and the open count below.
    EXPECT_FALSE(decoder.Decode(nullptr, 0, vcodec::kCodecH264));
    EXPECT_FALSE(decoder.Decode(jpeg.data(), -1, vcodec::kCodecH264));
    EXPECT_EQ(decoder.CodecId(), vcodec::kCodecMjpeg) << "the open decoder stays";
    EXPECT_EQ(decoder.OpenCount(), 1);
    EXPECT_NE(decoder.Convert(), nullptr) << "the picture stays";
    EXPECT_EQ(decoder.Convert(), nullptr) << "a converted picture counts as used";
    // This input is neither null nor empty, so it passes the simple argument checks and has to be
    // refused for its content.
    const std::vector<std::uint8_t> garbage(500, 0x5A);
    EXPECT_FALSE(decoder.Decode(garbage.data(), 500, vcodec::kCodecMjpeg));
}

TEST(Decoder, AlternatingCodecIdsReopenEveryCall)
{
    vcodec::CDecoder decoder;
    const auto jpeg = Jpeg(160, 120, {255, 0, 0});
    const auto h264 = H264KeyFrame(160, 120, 120, 100, 150);
    for (int i = 0; i < 4; ++i) {
        const bool even = i % 2 == 0;
        const auto &data = even ? jpeg : h264;
        EXPECT_TRUE(decoder.Decode(data.data(), static_cast<int>(data.size()),
                                   even ? vcodec::kCodecMjpeg : vcodec::kCodecH264));
        // Literal numbers pin the FFmpeg ids themselves, 7 for MJPEG and 27 for H.264.
        EXPECT_EQ(decoder.CodecId(), even ? 7 : 27);
        EXPECT_EQ(decoder.OpenCount(), i + 1);
    }
    // The loop's last pass, i = 3, used H.264, so this call repeats the id and the count stays at
    // 4.
    EXPECT_TRUE(decoder.Decode(h264.data(), static_cast<int>(h264.size()), vcodec::kCodecH264));
    EXPECT_EQ(decoder.OpenCount(), 4) << "the same id keeps the decoder";
}

TEST(Decoder, FullHdPictureFillsWholePagesAndKeepsItsColours)
{
    const cv::Scalar red(0, 0, 255), teal(160, 128, 0);
    vcodec::CDecoder decoder;
    const auto jpeg = Jpeg(1920, 1080, red);
    ASSERT_TRUE(decoder.Decode(jpeg.data(), static_cast<int>(jpeg.size()), vcodec::kCodecMjpeg));
    EXPECT_EQ(decoder.GetWidth(), 1920);
    EXPECT_EQ(decoder.GetHeight(), 1080);
    const std::uint8_t *packed = decoder.Convert();
    ASSERT_NE(packed, nullptr);
    const std::size_t needed = 3110400, page = plexa::os::PageSize();
    // Rounds up to whole pages. With 4096-byte pages, 3110400 bytes need 760 pages, or 3112960
    // bytes.
    EXPECT_EQ(decoder.PackedBufferSize(), (needed + page - 1) / page * page);
    ExpectNear(Centre(packed, 1920, 1080), FullRange(red), 6);

    const Yuv3 want = FullRange(teal);
    // The same decoder now gets another codec and a smaller picture, so planes still laid out for
    // 1920 x 1080 would give wrong centre samples.
    const auto h264 = H264KeyFrame(320, 240, want.y, want.u, want.v);
    ASSERT_TRUE(decoder.Decode(h264.data(), static_cast<int>(h264.size()), vcodec::kCodecH264));
    packed = decoder.Convert();
    ASSERT_NE(packed, nullptr);
    ExpectNear(Centre(packed, 320, 240), want, 6);
}

TEST(Encoder, OpenSizesItsBufferAndGroup)
{
    vcodec::CH264Encoder encoder;
    const auto picture = Yuv(320, 240, 100, 128, 128);
    vcodec::EncodedPacket packet;
    EXPECT_FALSE(encoder.Encode({true, AV_PIX_FMT_YUVJ420P, picture.data(), 320, 240, &packet}))
        << "no encoding before a successful Open";
    ASSERT_TRUE(encoder.Open(10, 320, 240));
    // 320 * 240 * 3 / 2, one YUV 4:2:0 picture at the opened size.
    EXPECT_EQ(encoder.WorkBufferSize(), 115200);
    EXPECT_EQ(encoder.GopSize(), 20);
    EXPECT_TRUE(encoder.Encode({true, AV_PIX_FMT_YUVJ420P, picture.data(), 320, 240, &packet}));
    EXPECT_GT(packet.length, 0);
    // A failed Open leaves no half-opened codec behind.
    EXPECT_FALSE(encoder.Open(10, 0, 240));
    // The earlier Open had succeeded, so this also shows that a failed one does not leave the
    // previous codec usable.
    EXPECT_FALSE(encoder.Encode({true, AV_PIX_FMT_YUVJ420P, picture.data(), 320, 240, &packet}));
}

TEST(Encoder, NewInputSizeRebuildsTheScalerAndRestartsTime)
{
    vcodec::CH264Encoder encoder;
    ASSERT_TRUE(encoder.Open(10, 320, 240));
    const auto big = Yuv(640, 360, 80, 128, 128), small = Yuv(320, 180, 80, 128, 128);
    vcodec::EncodedPacket packet;
    ASSERT_TRUE(encoder.Encode({true, AV_PIX_FMT_YUVJ420P, big.data(), 640, 360, &packet}));
    EXPECT_EQ(encoder.LastPts(), 0);
    ASSERT_TRUE(encoder.Encode({false, AV_PIX_FMT_YUVJ420P, big.data(), 640, 360, &packet}));
    EXPECT_EQ(encoder.LastPts(), 1);
    // Two pictures of the same size share one scaler; the smaller one below forces the second
    // build and takes the timestamp from 1 back to 0.
    EXPECT_EQ(encoder.ScalerBuilds(), 1);
    ASSERT_TRUE(encoder.Encode({false, AV_PIX_FMT_YUVJ420P, small.data(), 320, 180, &packet}));
    EXPECT_EQ(encoder.ScalerBuilds(), 2);
    EXPECT_EQ(encoder.LastPts(), 0);
}

TEST(Encoder, ForcedKeyFrameComesOutAsKeyFrame)
{
    vcodec::CH264Encoder encoder;
    ASSERT_TRUE(encoder.Open(10, 320, 240));
    vcodec::EncodedPacket packet;
    for (int i = 0; i < 5; ++i) {
        const auto picture = Yuv(320, 240, 60 + 10 * i, 128, 128);
        ASSERT_TRUE(encoder.Encode({i == 0, AV_PIX_FMT_YUVJ420P, picture.data(), 320, 240, &packet}));
        // Five pictures stay well inside the group of 20 that Open(10, ...) sets up, so no key
        // frame is due by itself after the first.
        EXPECT_EQ(packet.keyFrame, i == 0) << i;
    }
    const auto picture = Yuv(320, 240, 200, 128, 128);
    // Only the sixth picture, still inside the first group, so its key frame comes from the force
    // flag.
    ASSERT_TRUE(encoder.Encode({true, AV_PIX_FMT_YUVJ420P, picture.data(), 320, 240, &packet}));
    EXPECT_TRUE(packet.keyFrame);
    // A private copy of the packet.
    auto *copy = new vcodec::CVMSVideoData2();
    // Starts as false, so a true afterwards must have been written by the call.
    bool key = false;
    EXPECT_TRUE(encoder.EncodeToVideoData(true, AV_PIX_FMT_YUVJ420P, picture.data(), 0, 320, 240, copy, &key));
    EXPECT_TRUE(key);
    EXPECT_GT(copy->GetLength(), 0);
    // Given back through Release, not delete.
    copy->Release();
}

} // namespace
