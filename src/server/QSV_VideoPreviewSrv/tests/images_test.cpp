// Pooled video images: frame layout, the shared high-water size of
// owner-made buffers, reference counting, copies and decoded pictures.
#include <QSV_VideoImage/VideoImage.h>

#include <plexa_os/SysCalls.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::uint32_t Word(const std::uint8_t *frame, int index)
{
    std::uint32_t v = 0;
    std::memcpy(&v, frame + index * 4, 4);
    return v;
}

struct HighWaterReset {
    HighWaterReset() { vimage::ResetHighWaterForTest(); }
    ~HighWaterReset()
    {
        vimage::ResetHighWaterForTest();
        vimage::FailFrameAllocations(false);
    }
};

TEST(PooledImages, OwnerlessEmptyImageHasOnePage)
{
    HighWaterReset reset;
    auto *image = new CRecycleImage(nullptr, 0);
    EXPECT_EQ(image->Capacity(), plexa::os::PageSize());
    EXPECT_EQ(Word(image->Frame(), 8), 84u);
    EXPECT_EQ(image->GetDataLength(), 0);
    EXPECT_EQ(image->GetFrameSize(), 120u);
    image->Release();
}

TEST(PooledImages, HighWaterSizeOfOwnerMadeImages)
{
    HighWaterReset reset;
    auto owner = std::make_shared<CRecycleOwner>();
    auto *big = new CRecycleImage(owner, 5000000);
    EXPECT_EQ(vimage::HighWaterSize(), 8388608u);
    EXPECT_EQ(big->Capacity(), 8388608u);
    EXPECT_EQ(Word(big->Frame(), 8), 5000084u);
    auto *small = new CRecycleImage(owner, 100);
    EXPECT_EQ(small->Capacity(), 8388608u) << "any spare fits any image of an owner";
    auto *ownerless = new CRecycleImage(nullptr, 100);
    EXPECT_EQ(ownerless->Capacity(), plexa::os::PageSize());
    big->Release();
    small->Release();
    ownerless->Release();
}

TEST(PooledImages, ReleaseCountsDown)
{
    auto *image = new CRecycleImage(nullptr, 10);
    EXPECT_EQ(image->AddRef(), 2);
    EXPECT_EQ(image->Release(), 1);
    EXPECT_NE(image->GetDescriptor(), nullptr) << "the image stays";
    EXPECT_EQ(image->Release(), 0);
}

TEST(PooledImages, CopyFromTakesDescriptorAndData)
{
    auto *source = new CRecycleImage(nullptr, 6);
    VideoImageDesc *d = source->GetDescriptor();
    d->format = 1;
    d->imageWidth = 640;
    d->scaleX = 0.5;
    d->partCount = 3;
    std::memcpy(source->GetData(), "abcdef", 6);
    std::memset(source->Frame() + 8, 0, 4); // a plug-in's frame need not carry the code
    auto *copy = new CTVKVideoImage();
    ASSERT_TRUE(copy->CopyFrom(*source));
    EXPECT_EQ(std::memcmp(copy->GetDescriptor(), d, 80), 0);
    EXPECT_EQ(copy->GetDataLength(), 6);
    EXPECT_EQ(std::memcmp(copy->GetData(), "abcdef", 6), 0);
    EXPECT_EQ(Word(copy->Frame(), 2), 0x90002u);
    EXPECT_EQ(Word(copy->Frame(), 8), 90u);
    ASSERT_TRUE(copy->SetEncodedData("xyz", 3, *source));
    EXPECT_EQ(copy->GetDescriptor()->format, 0u);
    EXPECT_EQ(copy->GetDescriptor()->imageWidth, 640);
    EXPECT_EQ(copy->GetDataLength(), 3);
    source->Release();
    copy->Release();
}

TEST(PooledImages, InitPictureDescribesTheFrame)
{
    FrameWtihBuffer_t picture;
    ASSERT_GT(FrameWtihBuffer_t::AllocBuffer(picture.buffer, 1920 * 1080 * 3 / 2 + 84), 0u);
    ASSERT_TRUE(picture.InitPicture(1920, 1080, 1920 * 1080 * 3 / 2));
    const VideoImageDesc *d = picture.Descriptor();
    EXPECT_EQ(d->format, 2u);
    EXPECT_EQ(d->imageWidth, 1920);
    EXPECT_EQ(d->pixelWidth, 1920);
    EXPECT_EQ(d->imageHeight, 1080);
    EXPECT_EQ(d->pixelHeight, 1080);
    EXPECT_EQ(d->scaleX, 1.0);
    EXPECT_EQ(d->scaleY, 1.0);
    EXPECT_EQ(d->stride0, 1920);
    EXPECT_EQ(picture.frame->data[0], picture.buffer.data + 84);
    FrameWtihBuffer_t tooSmall;
    ASSERT_GT(FrameWtihBuffer_t::AllocBuffer(tooSmall.buffer, 100), 0u);
    EXPECT_FALSE(tooSmall.InitPicture(1920, 1080, 0)) << "a buffer too small for the picture is refused";
}

TEST(PooledImages, RefusedAllocationLeavesNoBuffer)
{
    HighWaterReset reset;
    vimage::FailFrameAllocations(true);
    auto *image = new CRecycleImage(std::make_shared<CRecycleOwner>(), 100);
    EXPECT_EQ(image->GetDescriptor(), nullptr);
    EXPECT_EQ(image->GetData(), nullptr);
    EXPECT_EQ(image->GetDataLength(), 0);
    EXPECT_EQ(image->GetFrameSize(), 0u);
    EXPECT_FALSE(image->SetData("a", 1));
    FrameBlock block;
    EXPECT_EQ(FrameWtihBuffer_t::AllocBuffer(block, 4096), 0u);
    EXPECT_EQ(block.data, nullptr);
    image->Release();
}

} // namespace
