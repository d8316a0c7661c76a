// Pooled video images (see VideoImage.h).
#include <QSV_VideoImage/VideoImage.h>

#include <QCL_CommonHelper/LogHelper.h>

#include <plexa_os/SysCalls.h>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
}

#include <cstring>
#include <string>

namespace {

// Builds image frames in page-granular blocks: the base image fills one buffer with header words,
// descriptor, length and data, and the recycling image gets its buffer through an owner.
// EnsureCapacity and FreeBlock are the two places that take and return pages; the code above them
// passes FrameBlock values around as plain pointer and size, so one holder at a time may free a
// block. PrepareFrame comes before payload writes, because it may replace the block. The
// high-water size is one process-wide atomic shared by all owners, while a mutex guards each
// owner's spare list.
std::atomic<std::uint32_t> g_highWater{vimage::kInitialHighWater};
std::atomic<bool> g_failAllocations{false};

// Goes through memcpy because a frame offset need not satisfy the alignment a direct 32-bit access
// would want.
void PutWord(std::uint8_t *at, std::uint32_t v) { std::memcpy(at, &v, 4); } // little-endian host
std::uint32_t GetWord(const std::uint8_t *at)
{
    std::uint32_t v = 0;
    std::memcpy(&v, at, 4);
    return v;
}

// The smallest old + k * step (k >= 1) that holds needed, kept as a monotonic
// maximum so that no larger value set by another owner is lost.
std::uint32_t RaiseHighWater(std::uint64_t needed)
{
    std::uint32_t old = g_highWater.load();
    while (old < needed) {
        // The sum runs in 64 bits so that stepping past 4 GiB is seen rather than wrapped. With
        // old at 4194304, needed 5000000 gives 8388608 and needed 20000000 gives 20971520.
        std::uint64_t next = old;
        while (next < needed)
            next += vimage::kHighWaterStep;
        // No 32-bit size fits, so the mark stays and the caller gets a value below needed;
        // CRecycleImage then falls back to an exact size.
        if (next > 0xFFFFFFFFull)
            return old;
        // On failure the exchange reloads old with the current mark, and the loop decides again
        // whether that already suffices.
        if (g_highWater.compare_exchange_weak(old, static_cast<std::uint32_t>(next)))
            return static_cast<std::uint32_t>(next);
    }
    return old;
}

} // namespace

namespace vimage {
std::uint32_t HighWaterSize() { return g_highWater.load(); }
void ResetHighWaterForTest() { g_highWater = kInitialHighWater; }
void FailFrameAllocations(bool fail) { g_failAllocations = fail; }
} // namespace vimage

IPluginObject::~IPluginObject() = default;

// ---- CTVKVideoImage ------------------------------------------------------------------

CTVKVideoImage::CTVKVideoImage() = default;

CTVKVideoImage::~CTVKVideoImage() { FreeBlock(m_block); }

long CTVKVideoImage::AddRef() { return m_refs.fetch_add(1) + 1; }

long CTVKVideoImage::Release()
{
    // The count is taken from the atomic's own result, so exactly one thread sees 0 and deletes.
    // It is kept in a local because no member may be read after the delete.
    const long left = m_refs.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

VideoImageDesc *CTVKVideoImage::GetDescriptor()
{
    return m_block.data ? reinterpret_cast<VideoImageDesc *>(m_block.data + vimage::kDescOffset) : nullptr;
}

std::uint8_t *CTVKVideoImage::GetData() { return m_block.data ? m_block.data + vimage::kDataOffset : nullptr; }

std::int32_t CTVKVideoImage::GetDataLength()
{
    return m_block.data ? static_cast<std::int32_t>(GetWord(m_block.data + vimage::kLengthOffset)) : 0;
}

void CTVKVideoImage::FreeBlock(FrameBlock &block)
{
    plexa::os::FreePages(block.data, block.capacity);
    // Clearing the descriptor of the block keeps a later free or capacity check from seeing the
    // returned pages.
    block = {};
}

std::uint32_t CTVKVideoImage::EnsureCapacity(FrameBlock &block, std::uint64_t needed)
{
    if (block.data && block.capacity >= needed)
        return block.capacity;
    // The old block goes before the new one is requested, so its contents are lost on growth, even
    // when the allocation then fails.
    FreeBlock(block);
    // One page is held back from the 32-bit limit so that rounding up still fits the capacity
    // field.
    if (needed > 0xFFFFFFFFull - plexa::os::PageSize() || g_failAllocations.load())
        return 0;
    std::size_t rounded = 0;
    // A request for 0 bytes becomes 1, giving one page. With 4096-byte pages, 1120 bytes give 4096
    // and 5000 give 8192.
    void *p = plexa::os::AllocPages(needed ? needed : 1, &rounded);
    if (!p)
        return 0;
    block.data = static_cast<std::uint8_t *>(p);
    block.capacity = static_cast<std::uint32_t>(rounded);
    return block.capacity;
}

// A negative length is refused before the block is touched. For 1000 data bytes it asks for 1120,
// writes 1084 into word 8 and 1000 into the length word; the descriptor bytes stay as they were.
bool CTVKVideoImage::PrepareFrame(std::int32_t dataLength)
{
    if (dataLength < 0)
        return false;
    if (EnsureCapacity(m_block, std::uint64_t(dataLength) + vimage::kDataOffset) == 0)
        return false;
    PutWord(m_block.data + 2 * 4, vimage::kImageFrameCode);
    PutWord(m_block.data + 8 * 4, static_cast<std::uint32_t>(dataLength) + vimage::kBodyOverhead);
    PutWord(m_block.data + vimage::kLengthOffset, static_cast<std::uint32_t>(dataLength));
    return true;
}

bool CTVKVideoImage::CopyFrom(IVideoImage &source)
{
    // Everything is read from the source before PrepareFrame. If the source is this image, its own
    // length already fits, the block stays and the pointers remain valid; memmove accepts the full
    // overlap.
    VideoImageDesc *desc = source.GetDescriptor();
    const std::int32_t length = source.GetDataLength();
    const std::uint8_t *data = source.GetData();
    if (!desc || (length > 0 && !data) || !PrepareFrame(length))
        return false;
    std::memmove(m_block.data + vimage::kDescOffset, desc, sizeof(VideoImageDesc));
    if (length > 0)
        std::memmove(m_block.data + vimage::kDataOffset, data, static_cast<std::size_t>(length));
    return true;
}

bool CTVKVideoImage::SetEncodedData(const void *data, std::int32_t length, IVideoImage &source)
{
    VideoImageDesc *desc = source.GetDescriptor();
    if (!desc || (length > 0 && !data))
        return false;
    VideoImageDesc copy = *desc; // the source may be this image
    if (!PrepareFrame(length))
        return false;
    copy.format = 0;
    std::memcpy(m_block.data + vimage::kDescOffset, &copy, sizeof copy);
    if (length > 0)
        std::memmove(m_block.data + vimage::kDataOffset, data, static_cast<std::size_t>(length));
    return true;
}

bool CTVKVideoImage::SetData(const void *data, std::int32_t length)
{
    if ((length > 0 && !data) || !PrepareFrame(length))
        return false;
    if (length > 0)
        std::memmove(m_block.data + vimage::kDataOffset, data, static_cast<std::size_t>(length));
    return true;
}

std::uint32_t CTVKVideoImage::GetFrameSize() const
{
    // Word 8 counts what follows the header, so 1084 there gives a frame of 1120 bytes.
    return m_block.data ? GetWord(m_block.data + 8 * 4) + static_cast<std::uint32_t>(vimage::kHeaderBytes) : 0;
}

// ---- CRecycleOwner / CRecycleImage ------------------------------------------------

CRecycleOwner::~CRecycleOwner()
{
    std::lock_guard g(m_lock);
    for (FrameBlock &b : m_spares)
        CTVKVideoImage::FreeBlock(b);
    m_spares.clear();
}

FrameBlock CRecycleOwner::TakeSpare()
{
    std::lock_guard g(m_lock);
    // An empty list yields a block with null data, which the image constructor takes as a sign to
    // allocate.
    if (m_spares.empty())
        return {};
    // Popping the entry hands ownership to the caller; the list would otherwise free the same
    // pages again.
    FrameBlock b = m_spares.front();
    m_spares.pop_front();
    return b;
}

void CRecycleOwner::PutBack(FrameBlock block)
{
    if (!block.data)
        return;
    std::lock_guard g(m_lock);
    // Earlier spares are freed first, so the list holds one block at most and idle memory does not
    // pile up.
    for (FrameBlock &b : m_spares)
        CTVKVideoImage::FreeBlock(b);
    m_spares.clear();
    m_spares.push_back(block);
}

CRecycleImage::CRecycleImage(std::shared_ptr<CRecycleOwner> owner, std::int32_t dataLength)
    : m_owner(std::move(owner))
{
    // A negative length leaves the image without a buffer, and its getters then answer null or 0.
    if (dataLength < 0)
        return;
    const std::uint64_t needed = std::uint64_t(dataLength) + vimage::kDataOffset;
    if (m_owner) {
        FrameBlock spare = m_owner->TakeSpare();
        const std::uint32_t high = RaiseHighWater(needed);
        // A spare made before the mark rose may be too small: 4194304 bytes are freed when 5000000
        // are needed, but are used as they are for 3000000.
        if (spare.data && spare.capacity < needed)
            FreeBlock(spare);
        if (!spare.data)
            EnsureCapacity(spare, high);
        m_block = spare;
    }
    // Reached with a short block when the mark could not be raised far enough. The exact-size
    // attempt below also serves images without an owner and a failed high-water allocation.
    if (m_block.data && m_block.capacity < needed)
        FreeBlock(m_block);
    if (!m_block.data)
        EnsureCapacity(m_block, needed);
    if (m_block.data) {
        PutWord(m_block.data + 8 * 4, static_cast<std::uint32_t>(dataLength) + vimage::kBodyOverhead);
        PutWord(m_block.data + vimage::kLengthOffset, static_cast<std::uint32_t>(dataLength));
    }
}

CRecycleImage::~CRecycleImage() = default; // the buffer is freed, not given back

// ---- FrameWtihBuffer_t ---------------------------------------------------------------

FrameWtihBuffer_t::~FrameWtihBuffer_t()
{
    // The AVFrame merely points into the buffer and holds no reference to it, so av_frame_free
    // leaves the pixels alone and they are freed separately.
    if (frame)
        av_frame_free(&frame);
    CTVKVideoImage::FreeBlock(buffer);
}

std::uint32_t FrameWtihBuffer_t::AllocBuffer(FrameBlock &block, std::uint64_t size)
{
    const std::uint32_t cap = CTVKVideoImage::EnsureCapacity(block, size);
    if (cap == 0) {
        const std::uint64_t page = plexa::os::PageSize();
        const std::uint64_t rounded = (size + page - 1) / page * page;
        LogHelper::GetInstance()->Debug(L"FrameWtihBuffer_t::AllocBuffer", __LINE__,
                                        L"@@@@@ AllocBuffer " + std::to_wstring(static_cast<long long>(rounded)));
    }
    return cap;
}

bool FrameWtihBuffer_t::InitPicture(int width, int height, std::int32_t dataLength)
{
    // Both sides must fit the descriptor's 16-bit fields.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
        return false;
    // Alignment 1 packs the rows: 1920 x 1080 needs 3110400 bytes, so the buffer must hold
    // 3110484. A negative answer means FFmpeg refuses the size.
    const int pictureBytes = av_image_get_buffer_size(AV_PIX_FMT_YUVJ420P, width, height, 1);
    if (pictureBytes < 0 || !buffer.data || buffer.capacity < std::uint64_t(pictureBytes) + vimage::kBodyOverhead)
        return false;
    if (!frame && !(frame = av_frame_alloc()))
        return false;
    if (av_image_fill_arrays(frame->data, frame->linesize, buffer.data + vimage::kBodyOverhead, AV_PIX_FMT_YUVJ420P,
                             width, height, 1) < 0)
        return false;
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUVJ420P;
    // A reused buffer may carry an older descriptor; the pixels from 84 on are left untouched.
    std::memset(buffer.data, 0, vimage::kBodyOverhead);
    VideoImageDesc desc;
    desc.format = 2;
    desc.imageWidth = desc.pixelWidth = static_cast<std::uint16_t>(width);
    desc.imageHeight = desc.pixelHeight = static_cast<std::uint16_t>(height);
    desc.scaleX = desc.scaleY = 1.0;
    // Taken from the laid-out frame: 1920 for luma and 960 for chroma at a width of 1920.
    desc.stride0 = static_cast<std::uint16_t>(frame->linesize[0]);
    desc.stride1 = static_cast<std::uint16_t>(frame->linesize[1]);
    std::memcpy(buffer.data, &desc, sizeof desc);
    PutWord(buffer.data + sizeof desc, static_cast<std::uint32_t>(dataLength));
    return true;
}

const VideoImageDesc *FrameWtihBuffer_t::Descriptor() const
{
    return buffer.data ? reinterpret_cast<const VideoImageDesc *>(buffer.data) : nullptr;
}
