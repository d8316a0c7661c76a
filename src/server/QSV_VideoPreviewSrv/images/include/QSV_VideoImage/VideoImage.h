// Pooled video images of the preview service: the reference-counted image
// interfaces that cross into the preview plug-ins, the 80-byte image
// descriptor, and the frame-backed images whose memory is the whole image
// frame as it goes on the wire (36-byte packet header with code 0x90002, the
// descriptor, a 32-bit data length, the data), so an image reaches any number
// of connections without a copy.
//
// Frame memory is page-granular, zero-filled and taken from the system
// (plexa_os AllocPages): pages of a large buffer never written cost nothing.
// This library is shared, with default visibility, so the interfaces' type
// information is one for the service and its plug-ins.
#pragma once

#include <platform/export.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

struct AVFrame;

// --- Descriptor (binary layout: crosses the wire and the plug-in boundary) -----
#pragma pack(push, 1)
struct VideoImageDesc {
    std::uint32_t format = 0; // 0 H.264, 1 JPEG, 2 YUV 4:2:0 planar, 8/9 raw (frame), 10/11 raw data
    std::uint32_t frameNumber = 0;
    std::uint16_t imageWidth = 0;
    std::uint16_t imageHeight = 0;
    std::uint32_t positioned = 0;
    std::uint32_t reserved16 = 0;
    std::uint16_t pixelWidth = 0;
    std::uint16_t pixelHeight = 0;
    std::uint16_t originX = 0;
    std::uint16_t originY = 0;
    std::uint8_t reserved28[16] = {};
    double scaleX = 0;
    double scaleY = 0;
    std::uint16_t totalWidth = 0;
    std::uint16_t totalHeight = 0;
    std::uint32_t keyFrame = 0;
    std::uint16_t stride0 = 0;
    std::uint16_t stride1 = 0;
    std::uint32_t partFrameNumber = 0;
    std::int8_t partCount = 0;
    std::uint8_t reserved77[3] = {};
};
#pragma pack(pop)
static_assert(sizeof(VideoImageDesc) == 80, "the image descriptor is 80 bytes");

namespace vimage {
inline constexpr std::uint32_t kImageFrameCode = 0x90002;
inline constexpr std::size_t kHeaderBytes = 36;
inline constexpr std::size_t kDescOffset = 36;         // descriptor inside a frame
inline constexpr std::size_t kLengthOffset = 116;      // data length inside a frame
inline constexpr std::size_t kDataOffset = 120;        // data inside a frame
inline constexpr std::uint32_t kBodyOverhead = 84;     // descriptor + length word
inline constexpr std::uint32_t kInitialHighWater = 4194304;
inline constexpr std::uint32_t kHighWaterStep = 4194304;

// The shared high-water size of owner-made buffers (only grows).
PLEXA_API std::uint32_t HighWaterSize();
// Tests: start again from 4 MiB; refuse every frame allocation while set.
PLEXA_API void ResetHighWaterForTest();
PLEXA_API void FailFrameAllocations(bool fail);
} // namespace vimage

// --- Interfaces (slot order is the contract with the plug-ins) ------------------
class PLEXA_API IPluginObject {
public:
    virtual ~IPluginObject();
    virtual long AddRef() = 0;
    virtual long Release() = 0;
};

class PLEXA_API IVideoImage : public IPluginObject {
public:
    virtual VideoImageDesc *GetDescriptor() = 0; // null without buffer
    virtual std::uint8_t *GetData() = 0;         // null without buffer
    virtual std::int32_t GetDataLength() = 0;    // 0 without buffer
};

class PLEXA_API IIFrameVideoImage : public IVideoImage {
public:
    virtual std::uint8_t *GetFrame() = 0; // raw pixels, rows packed
};

// A page-granular block: pointer and capacity (0 = none).
struct FrameBlock {
    std::uint8_t *data = nullptr;
    std::uint32_t capacity = 0;
};

// --- Frame-backed image ------------------------------------------------------------
class PLEXA_API CTVKVideoImage : public IVideoImage {
public:
    // A new image with one reference and no buffer.
    CTVKVideoImage();
    CTVKVideoImage(const CTVKVideoImage &) = delete;
    CTVKVideoImage &operator=(const CTVKVideoImage &) = delete;

    long AddRef() override;
    long Release() override;
    VideoImageDesc *GetDescriptor() override;
    std::uint8_t *GetData() override;
    std::int32_t GetDataLength() override;

    // Keeps the block when it holds `needed` bytes; otherwise frees it and
    // allocates needed rounded up to whole pages. The capacity (0: failed,
    // the block then empty).
    static std::uint32_t EnsureCapacity(FrameBlock &block, std::uint64_t needed);
    static void FreeBlock(FrameBlock &block);

    // This image becomes a frame copy of any image; false without memory.
    bool CopyFrom(IVideoImage &source);
    // The given data with the source's descriptor, whose format becomes 0.
    bool SetEncodedData(const void *data, std::int32_t length, IVideoImage &source);
    // Header words 2 and 8, length and data; the descriptor is not touched.
    bool SetData(const void *data, std::int32_t length);
    // Word 8 + 36, or 0 without buffer.
    std::uint32_t GetFrameSize() const;
    // The frame memory, header first (null without buffer).
    std::uint8_t *Frame() { return m_block.data; }
    std::uint32_t Capacity() const { return m_block.capacity; }

protected:
    ~CTVKVideoImage() override;
    bool PrepareFrame(std::int32_t dataLength); // capacity, words 2 and 8, length word

    std::atomic<std::int32_t> m_refs{1};
    FrameBlock m_block;
};

// The spare-buffer list of one agent; shared by the agent and its images.
class PLEXA_API CRecycleOwner {
public:
    CRecycleOwner() = default;
    ~CRecycleOwner();
    CRecycleOwner(const CRecycleOwner &) = delete;
    CRecycleOwner &operator=(const CRecycleOwner &) = delete;
    FrameBlock TakeSpare();
    void PutBack(FrameBlock block);

private:
    std::mutex m_lock;
    std::list<FrameBlock> m_spares;
};

// An image whose buffer comes through an owner: with an owner every buffer has
// the high-water size, so any spare fits any image; without one it is sized
// exactly (whole pages).
class PLEXA_API CRecycleImage : public CTVKVideoImage {
public:
    CRecycleImage(std::shared_ptr<CRecycleOwner> owner, std::int32_t dataLength);

protected:
    ~CRecycleImage() override;

private:
    std::shared_ptr<CRecycleOwner> m_owner;
};

// A decoded picture with its buffer: descriptor at 0, the length word at 80,
// the planar YUV picture at 84.
struct PLEXA_API FrameWtihBuffer_t {
    FrameWtihBuffer_t() = default;
    ~FrameWtihBuffer_t();
    FrameWtihBuffer_t(const FrameWtihBuffer_t &) = delete;
    FrameWtihBuffer_t &operator=(const FrameWtihBuffer_t &) = delete;

    // As CTVKVideoImage::EnsureCapacity; a refused allocation writes the
    // debug line "@@@@@ AllocBuffer <size>" and answers 0.
    static std::uint32_t AllocBuffer(FrameBlock &block, std::uint64_t size);
    // Lays a full-range planar 4:2:0 picture of width x height over the
    // buffer at 84 and writes the descriptor; the buffer must hold the
    // picture + 84 bytes. False when that is not so.
    bool InitPicture(int width, int height, std::int32_t dataLength);
    const VideoImageDesc *Descriptor() const;

    AVFrame *frame = nullptr;
    FrameBlock buffer;
};
