// The image merger in process: canvas and output sizes, the order in which
// complete pictures leave, the bounds (pending pictures, canvas size, parts
// without a total size), the thinning of the output list, and the merged
// pictures its receivers get (decoded again here).
#include "VPS_MergeImages.h"
#include "VideoDecoder.h"
#include "own_picture.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A JPEG part of a picture: positioned on the grid, frame-backed.
CTVKVideoImage *Part(std::uint32_t frame, int ox, int oy, int tw, int th, int count, int w, int h,
                     cv::Scalar bgr = {40, 80, 200})
{
    // A solid colour is encoded as a real JPEG, so the merger gets bytes it can decode. cv::Mat
    // takes rows first, hence h before w.
    std::vector<std::uint8_t> jpeg;
    cv::imencode(".jpg", cv::Mat(h, w, CV_8UC3, bgr), jpeg);
    auto *image = new CTVKVideoImage();
    image->SetData(jpeg.data(), static_cast<std::int32_t>(jpeg.size()));
    VideoImageDesc &d = *image->GetDescriptor();
    // The reset comes after SetData, so whatever SetData left in the descriptor is gone and a
    // field not set below has its default value.
    d = VideoImageDesc{};
    d.format = 1;
    d.frameNumber = frame;
    d.positioned = 1;
    d.originX = static_cast<std::uint16_t>(ox);
    d.originY = static_cast<std::uint16_t>(oy);
    d.totalWidth = static_cast<std::uint16_t>(tw);
    d.totalHeight = static_cast<std::uint16_t>(th);
    d.imageWidth = d.pixelWidth = static_cast<std::uint16_t>(w);
    d.imageHeight = d.pixelHeight = static_cast<std::uint16_t>(h);
    d.partCount = static_cast<std::int8_t>(count);
    return image;
}

// Gives up the caller's reference after the push, so a test can write Push(m, Part(...)) and own
// nothing afterwards. What the merger still needs after PushImage has to be held by a reference of
// its own.
void Push(vps::CMergeImages &m, CTVKVideoImage *image)
{
    m.PushImage(image);
    image->Release();
}

// Records the merged pictures.
class Collector final : public vps::IVideoImageReceiver {
public:
    int OnVideoImage(int, IVideoImage *image) override
    {
        // Pictures arrive on the merger's thread while the test waits in WaitFor, so both sides
        // take this lock. Descriptor and bytes are copied because the image is only borrowed for
        // the call.
        std::lock_guard g(lock);
        got.push_back(*image->GetDescriptor());
        data.emplace_back(image->GetData(), image->GetData() + image->GetDataLength());
        cv.notify_all();
        return 0;
    }
    bool OnMessage(int, int, int, const void *, int) override { return true; }
    void *GetOwner() override { return this; }
    bool WaitFor(std::size_t n)
    {
        std::unique_lock g(lock);
        // Returns false when fewer than n pictures came within 30 seconds. The tests assert on it
        // before they index got and data.
        return cv.wait_for(g, std::chrono::seconds(30), [&] { return got.size() >= n; });
    }
    std::mutex lock;
    std::condition_variable cv;
    std::vector<VideoImageDesc> got;
    std::vector<std::vector<std::uint8_t>> data;
};

// tw and th are the grid in parts, w and h the size of one part in pixels. The canvas is the grid
// times the part size, for example 2 x 1920 by 1 x 1080 = 3840 x 1080; mode 1 brings that to 1920
// x 540, while mode 2 keeps it.
struct SizeCase {
    const char *name;
    int mode;
    std::vector<std::array<int, 2>> origins;
    int tw, th, w, h;
    int canvasW, canvasH, outW, outH;
};

TEST(MergeImages, CanvasAndOutputSizes)
{
    const std::vector<SizeCase> cases = {
        {"two side by side, mode 1", 1, {{0, 0}, {1, 0}}, 2, 1, 1920, 1080, 3840, 1080, 1920, 540},
        {"two side by side, mode 2", 2, {{0, 0}, {1, 0}}, 2, 1, 1920, 1080, 3840, 1080, 3840, 1080},
        {"two stacked", 1, {{0, 0}, {0, 1}}, 1, 2, 1920, 1080, 1920, 2160, 1920, 2160},
        {"three in a row", 1, {{0, 0}, {1, 0}, {2, 0}}, 3, 1, 1280, 720, 3840, 720, 1920, 360},
    };
    for (const SizeCase &c : cases) {
        SCOPED_TRACE(c.name);
        vps::CMergeImages merger(c.mode);
        auto out = std::make_shared<Collector>();
        merger.AddReceiver(out);
        for (std::uint32_t frame = 1; frame <= 2; ++frame)
            for (auto [ox, oy] : c.origins)
                Push(merger, Part(frame, ox, oy, c.tw, c.th, int(c.origins.size()), c.w, c.h));
        Push(merger, Part(3, 0, 0, c.tw, c.th, int(c.origins.size()), c.w, c.h)); // lets picture 2 leave
        // Picture 3 has only one of its parts and cannot complete, so got stays at two entries
        // while the checks below read it without the lock.
        ASSERT_TRUE(out->WaitFor(2));
        EXPECT_EQ(merger.CanvasWidth(), c.canvasW);
        EXPECT_EQ(merger.CanvasHeight(), c.canvasH);
        EXPECT_EQ(out->got[0].imageWidth, c.outW);
        EXPECT_EQ(out->got[0].imageHeight, c.outH);
        EXPECT_EQ(out->got[0].totalWidth, c.outW);
        EXPECT_EQ(out->got[0].positioned, 1u);
        EXPECT_EQ(out->got[0].format, 0u);
        EXPECT_EQ(out->got[0].frameNumber, 1u) << "the first merged picture is 1";
        EXPECT_EQ(out->got[0].keyFrame, 1u);
        EXPECT_EQ(out->got[1].frameNumber, 2u);
        EXPECT_EQ(out->got[1].keyFrame, 1u) << "every merged picture is a key frame";
        vcodec::CDecoder decoder;
        // The size is read from the stream itself as well, since the descriptor could name the
        // right size over a picture encoded at another one.
        ASSERT_TRUE(decoder.Decode(out->data[0].data(), int(out->data[0].size()), vcodec::kCodecH264));
        EXPECT_EQ(decoder.GetWidth(), c.outW);
        EXPECT_EQ(decoder.GetHeight(), c.outH);
        // Both pictures have the same size and must share one encoder.
        EXPECT_EQ(merger.EncodersMade(), 1);
    }
}

TEST(MergeImages, OutputListThinsToEveryOther)
{
    std::list<int> frames;
    for (int i = 1; i <= 31; ++i)
        frames.push_back(i);
    vps::CMergeImages::ThinOutput(frames);
    EXPECT_EQ(frames.size(), 31u) << "31 stay";
    frames.push_back(32);
    vps::CMergeImages::ThinOutput(frames);
    ASSERT_EQ(frames.size(), 16u);
    // Of 1 to 32 the odd numbers stay, 1, 3, 5 up to 31, which makes 16. The oldest entry survives
    // and the newest, 32, goes.
    int want = 1;
    for (int f : frames) {
        EXPECT_EQ(f, want);
        want += 2;
    }
}

// Returns 0 when no set is queued, which works as a marker because the tests number their pictures
// from 1. With the default timeout of 0 it does not wait.
std::uint32_t NextQueued(vps::CMergeImages &m, int timeoutMs = 0)
{
    auto set = m.TakeQueuedSet(timeoutMs);
    return set ? set->frameNumber : 0;
}

TEST(MergeImages, PicturesLeaveInFrameOrder)
{
    // With false as the second argument the test takes the finished sets itself through
    // TakeQueuedSet, so each step can be checked without waiting for a thread.
    vps::CMergeImages merger(1, false);
    Push(merger, Part(6, 0, 0, 2, 1, 2, 64, 48));
    Push(merger, Part(7, 0, 0, 2, 1, 2, 64, 48));
    Push(merger, Part(7, 1, 0, 2, 1, 2, 64, 48));
    EXPECT_EQ(NextQueued(merger), 0u) << "7 is complete but waits for 6";
    Push(merger, Part(6, 1, 0, 2, 1, 2, 64, 48));
    EXPECT_EQ(NextQueued(merger), 6u);
    EXPECT_EQ(NextQueued(merger), 0u) << "7 leaves at the next push";
    Push(merger, Part(8, 0, 0, 2, 1, 2, 64, 48));
    EXPECT_EQ(NextQueued(merger), 7u);
    // A part sent again replaces the one with the same place.
    Push(merger, Part(8, 0, 0, 2, 1, 2, 64, 48));
    // Picture 8 expects two parts. If the repeated part at 0,0 counted as a second one, the
    // picture would be complete here and leave with half of its canvas missing.
    EXPECT_EQ(NextQueued(merger), 0u);
}

TEST(MergeImages, ALostPartDoesNotStopTheEcho)
{
    vps::CMergeImages merger(1, false);
    Push(merger, Part(1, 0, 0, 2, 1, 2, 64, 48)); // its second part never comes
    std::vector<std::uint32_t> left;
    for (std::uint32_t f = 2; f <= 20; ++f) {
        Push(merger, Part(f, 0, 0, 2, 1, 2, 64, 48));
        Push(merger, Part(f, 1, 0, 2, 1, 2, 64, 48));
        EXPECT_LE(merger.PendingPictures(), vps::CMergeImages::kMaxPendingPictures);
        // The queue is emptied after each picture, so left records the order in which sets became
        // available. The loop ends at the 0 that stands for an empty queue.
        while (std::uint32_t n = NextQueued(merger))
            left.push_back(n);
    }
    ASSERT_FALSE(left.empty()) << "the pictures behind the lost part go on";
    for (std::size_t i = 1; i < left.size(); ++i)
        EXPECT_LT(left[i - 1], left[i]) << "in frame-number order";
    // 19 complete pictures are pushed, 2 to 20. The bound of 10 leaves room for pictures given up
    // or still pending when the loop ends.
    EXPECT_GE(left.size(), 10u);
}

TEST(MergeImages, WithoutSubscribersNothingIsDecodedOrEncoded)
{
    vps::CMergeImages merger(1);
    for (std::uint32_t f = 1; f <= 4; ++f) {
        Push(merger, Part(f, 0, 0, 2, 1, 2, 64, 48));
        Push(merger, Part(f, 1, 0, 2, 1, 2, 64, 48));
    }
    // The merge thread takes the four sets and drops them.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The sets are taken on another thread, so the test polls. The deadline only ends the loop;
    // the check on SetsTaken below reports a thread that fell short.
    while (merger.SetsTaken() < 4 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(merger.SetsTaken(), 4);
    EXPECT_EQ(merger.DecodedParts(), 0);
    EXPECT_EQ(merger.EncodersMade(), 0);
}

TEST(MergeImages, SetsWithoutPlaceOrTooLargeAreDropped)
{
    struct Case {
        const char *name;
        int tw, th, w, h;
        std::uint32_t lengthWord; // 0: as written
    };
    // In the third case 2 parts of 5000 pixels make a canvas 10000 wide, above 8192. The last case
    // has a valid grid and a true JPEG, but one part's length word claims far more bytes than its
    // frame holds.
    for (const Case &c : {Case{"total width 0", 0, 1, 64, 48, 0}, Case{"total height 0", 2, 0, 64, 48, 0},
                          Case{"canvas beyond 8192", 2, 1, 5000, 48, 0},
                          Case{"a length word beyond the frame", 2, 1, 64, 48, 0x7FFFFFF0u}}) {
        SCOPED_TRACE(c.name);
        vps::CMergeImages merger(1);
        auto out = std::make_shared<Collector>();
        merger.AddReceiver(out);
        CTVKVideoImage *bad = Part(1, 1, 0, c.tw, c.th, 2, c.w, c.h);
        if (c.lengthWord)
            std::memcpy(bad->Frame() + vimage::kLengthOffset, &c.lengthWord, 4);
        Push(merger, Part(1, 0, 0, c.tw, c.th, 2, c.w, c.h));
        Push(merger, bad);
        Push(merger, Part(2, 0, 0, 2, 1, 2, 64, 48)); // a good picture after it
        Push(merger, Part(2, 1, 0, 2, 1, 2, 64, 48));
        // A lone part of picture 3 gives the merger one more push after picture 2 is complete, and
        // adds no picture of its own.
        Push(merger, Part(3, 0, 0, 2, 1, 2, 64, 48));
        ASSERT_TRUE(out->WaitFor(1));
        EXPECT_EQ(out->got.size(), 1u) << "only the good picture";
        // Two parts of 64 pixels give 128: the canvas is that of the good picture, and the dropped
        // set left no size behind.
        EXPECT_EQ(merger.CanvasWidth(), 128);
    }
}

TEST(MergeImages, DataLengthsAreCheckedAgainstTheFrame)
{
    CTVKVideoImage *image = Part(1, 0, 0, 1, 1, 1, 64, 48);
    EXPECT_TRUE(vps::DataLengthFits(*image));
    const std::uint32_t capacity = image->Capacity();
    // 120 bytes of the frame lie before the data, so capacity - 120 is the longest length that
    // fits. The first word is one byte above that limit, and the last would go wrong if the sum
    // were made in a signed 32-bit integer.
    for (std::uint32_t word : {capacity - 120u + 1u, capacity, 0x7FFFFFF0u}) {
        std::memcpy(image->Frame() + vimage::kLengthOffset, &word, 4);
        EXPECT_FALSE(vps::DataLengthFits(*image)) << word;
    }
    const std::uint32_t exact = capacity - 120u;
    std::memcpy(image->Frame() + vimage::kLengthOffset, &exact, 4);
    EXPECT_TRUE(vps::DataLengthFits(*image)) << "the whole frame";
    const std::uint32_t zero = 0;
    std::memcpy(image->Frame() + vimage::kLengthOffset, &zero, 4);
    EXPECT_FALSE(vps::DataLengthFits(*image)) << "nothing to decode";
    image->Release();
}

TEST(MergeImages, PartsThatAreNotFrameBackedAreCopied)
{
    // A plug-in's own picture whose bytes it reuses after the call.
    vps::CMergeImages merger(1, false);
    pvtest::OwnPicture part;
    CTVKVideoImage *source = Part(1, 0, 0, 1, 1, 1, 64, 48);
    part.desc = *source->GetDescriptor();
    part.bytes.assign(source->GetData(), source->GetData() + source->GetDataLength());
    source->Release();
    merger.PushImage(&part);
    // Overwriting the bytes stands for the plug-in reusing its buffer. Had the merger kept only a
    // pointer, the first byte read below would be 0 and not the 0xFF every JPEG starts with.
    std::fill(part.bytes.begin(), part.bytes.end(), 0);
    auto set = merger.TakeQueuedSet(0);
    ASSERT_TRUE(set);
    IVideoImage &kept = *set->parts.begin()->second;
    // The kept part is a CTVKVideoImage although an OwnPicture was pushed, so the merger made a
    // picture of its own, with its own lifetime.
    EXPECT_NE(dynamic_cast<CTVKVideoImage *>(&kept), nullptr);
    EXPECT_EQ(kept.GetData()[0], 0xFF) << "the JPEG's own bytes were kept";
}

} // namespace
