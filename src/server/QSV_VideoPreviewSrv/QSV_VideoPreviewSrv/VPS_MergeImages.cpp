// The image merger (see VPS_MergeImages.h).
#include "VPS_MergeImages.h"

#include "H264Encoder.h"
#include "VideoDecoder.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace vps {

// What one thread keeps across pictures: the merge side (decoders per tile
// position, the canvas, the scaler and the sizes) and the send side (the
// encoder with its size, the picture counter).
class CMergeImages::Worker {
public:
    ~Worker()
    {
        if (scaler)
            sws_freeContext(scaler);
    }
    std::map<std::int32_t, std::shared_ptr<vcodec::CDecoder>> decoders;
    std::shared_ptr<Output> canvas;
    SwsContext *scaler = nullptr;
    int scalerWidth = 0;
    int scalerHeight = 0;
    int canvasWidth = 0;
    int canvasHeight = 0;
    int outputHeight = 1080;
    std::shared_ptr<vcodec::CH264Encoder> encoder;
    int encoderWidth = 0;
    int encoderHeight = 0;
    std::uint32_t counter = 0;
};

namespace {

std::int32_t PartKey(const VideoImageDesc &d) { return (std::int32_t(d.originY) << 16) | d.originX; }

// A YUVJ420P picture of width x height in a frame buffer of its own.
std::shared_ptr<FrameWtihBuffer_t> NewPicture(int width, int height)
{
    const int bytes = av_image_get_buffer_size(AV_PIX_FMT_YUVJ420P, width, height, 1);
    if (bytes <= 0)
        return nullptr;
    auto picture = std::make_shared<FrameWtihBuffer_t>();
    if (FrameWtihBuffer_t::AllocBuffer(picture->buffer, std::uint64_t(bytes) + vimage::kBodyOverhead) == 0 ||
        !picture->InitPicture(width, height, bytes))
        return nullptr;
    return picture;
}

// Copies rows x bytes of a plane to (x, y) of the target plane, clipped to
// the target's width and height.
void CopyPlane(const std::uint8_t *src, int srcStride, int rows, int bytes, std::uint8_t *dst, int dstStride,
               int dstWidth, int dstHeight, int x, int y)
{
    if (x >= dstWidth || y >= dstHeight)
        return;
    const int n = std::min(bytes, dstWidth - x);
    const int m = std::min(rows, dstHeight - y);
    for (int r = 0; r < m && n > 0; ++r)
        std::memcpy(dst + std::size_t(y + r) * dstStride + x, src + std::size_t(r) * srcStride, std::size_t(n));
}

} // namespace

CMergeImages::CMergeImages(int mode, bool run) : m_outputWidth(mode == 2 ? 3840 : 1920)
{
    if (!run)
        return;
    m_mergeThread = std::thread([this] { MergeLoop(); });
    m_sendThread = std::thread([this] { SendLoop(); });
}

CMergeImages::~CMergeImages()
{
    {
        std::lock_guard g(m_outputLock);
        m_stop = true;
    }
    m_outputCv.notify_all();
    if (m_mergeThread.joinable())
        m_mergeThread.join();
    if (m_sendThread.joinable())
        m_sendThread.join();
    std::map<CRemoteClient *, std::uint8_t> subscribers;
    {
        std::lock_guard g(m_subscriberLock);
        subscribers.swap(m_subscribers);
        m_receivers.clear();
    }
    for (auto &[connection, flag] : subscribers)
        connection->Release();
}

// ---- filing parts ------------------------------------------------------------------

void CMergeImages::PushImage(IVideoImage *image)
{
    if (!image || !image->GetDescriptor())
        return;
    // The part is kept beyond the agent's call: a frame copy unless it is
    // frame-backed already.
    CTVKVideoImage *framed = dynamic_cast<CTVKVideoImage *>(image);
    if (framed) {
        framed->AddRef();
    } else {
        framed = new CTVKVideoImage();
        if (!framed->CopyFrom(*image)) {
            framed->Release();
            return;
        }
    }
    std::shared_ptr<IVideoImage> part(framed, [](IVideoImage *i) { i->Release(); });
    const VideoImageDesc &desc = *framed->GetDescriptor();
    std::shared_ptr<PartSet> ready;
    {
        std::lock_guard g(m_imageLock);
        auto it = m_pending.find(desc.frameNumber);
        if (it == m_pending.end()) {
            // A new picture past the bound: the oldest waiting ones are
            // given up, so a lost part cannot hold the echo for ever.
            while (m_pending.size() >= kMaxPendingPictures)
                m_pending.erase(m_pending.begin());
            it = m_pending.emplace(desc.frameNumber, std::make_shared<PartSet>()).first;
            it->second->frameNumber = desc.frameNumber;
        }
        it->second->partCount = desc.partCount;
        it->second->parts[PartKey(desc)] = std::move(part);
        // Only the oldest waiting picture may leave: pictures leave in
        // frame-number order, one per push.
        auto cursor = m_pending.begin();
        if (cursor->second->partCount > 0 &&
            cursor->second->parts.size() >= static_cast<std::size_t>(cursor->second->partCount)) {
            ready = std::move(cursor->second);
            m_pending.erase(cursor);
        }
    }
    if (ready)
        m_queue.enqueue(std::move(ready));
}

std::shared_ptr<CMergeImages::PartSet> CMergeImages::TakeQueuedSet(int timeoutMs)
{
    std::shared_ptr<PartSet> set;
    m_queue.wait_dequeue_timed(set, std::int64_t(timeoutMs) * 1000);
    return set;
}

std::size_t CMergeImages::PendingPictures() const
{
    std::lock_guard g(m_imageLock);
    return m_pending.size();
}

// ---- subscribers -------------------------------------------------------------------

bool CMergeImages::AddSubscriber(CRemoteClient *connection, std::uint8_t flag)
{
    if (!connection)
        return false;
    {
        std::lock_guard g(m_subscriberLock);
        if (!m_subscribers.emplace(connection, flag).second)
            return false;
        ++m_subscriberCount;
    }
    connection->AddRef();
    return true;
}

bool CMergeImages::RemoveSubscriber(CRemoteClient *connection)
{
    bool removed = false;
    {
        std::lock_guard g(m_subscriberLock);
        removed = m_subscribers.erase(connection) > 0;
        if (removed)
            --m_subscriberCount;
    }
    if (removed)
        connection->Release();
    return false;
}

void CMergeImages::AddReceiver(std::shared_ptr<IVideoImageReceiver> receiver)
{
    if (!receiver)
        return;
    std::lock_guard g(m_subscriberLock);
    IVideoImageReceiver *key = receiver.get();
    if (m_receivers.emplace(key, std::move(receiver)).second)
        ++m_subscriberCount;
}

void CMergeImages::RemoveReceiver(IVideoImageReceiver *receiver)
{
    std::lock_guard g(m_subscriberLock);
    if (m_receivers.erase(receiver) > 0)
        --m_subscriberCount;
}

// ---- merge thread ------------------------------------------------------------------

std::shared_ptr<CMergeImages::Worker> CMergeImages::MakeWorker() { return std::make_shared<Worker>(); }

void CMergeImages::MergeLoop()
{
    Worker worker;
    while (!m_stop.load()) {
        std::shared_ptr<PartSet> set;
        if (!m_queue.wait_dequeue_timed(set, 100 * 1000) || !set)
            continue;
        ++m_setsTaken;
        if (HasNoSubscribers()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue; // nobody watches: no decoding, no encoding
        }
        std::shared_ptr<Output> frame = Merge(worker, *set);
        if (!frame)
            continue;
        {
            std::lock_guard g(m_outputLock);
            m_outputs.push_back(std::move(frame));
            ThinOutput(m_outputs);
        }
        m_outputCv.notify_one();
    }
}

std::shared_ptr<CMergeImages::Output> CMergeImages::Merge(Worker &w, const PartSet &set)
{
    for (const auto &[key, part] : set.parts) {
        const VideoImageDesc &d = *part->GetDescriptor();
        // Placement divides by the total size: a part without one has no place.
        if (d.totalWidth == 0 || d.totalHeight == 0)
            return nullptr;
    }
    if (w.canvasWidth < 1 || w.canvasHeight < 1) {
        for (const auto &[key, part] : set.parts) {
            const VideoImageDesc &d = *part->GetDescriptor();
            if (d.originY == 0)
                w.canvasWidth += d.pixelWidth;
            if (d.originX == 0)
                w.canvasHeight += d.pixelHeight;
        }
        if (w.canvasWidth > kMaxCanvasSide || w.canvasHeight > kMaxCanvasSide) {
            w.canvasWidth = w.canvasHeight = 0; // sizes the plug-in gave: refused, summed again next time
            return nullptr;
        }
        m_canvasWidthSeen = w.canvasWidth;
        m_canvasHeightSeen = w.canvasHeight;
    }
    if (w.canvasWidth < 1 || w.canvasHeight < 1)
        return nullptr;
    for (const auto &[key, part] : set.parts) {
        const VideoImageDesc &d = *part->GetDescriptor();
        std::shared_ptr<vcodec::CDecoder> &decoder = w.decoders[key];
        if (!decoder)
            decoder = std::make_shared<vcodec::CDecoder>();
        // Parts are frame-backed (PushImage): the length and data follow the
        // descriptor; a length beyond the frame is refused before decoding.
        if (!DataLengthFits(*part))
            return nullptr;
        if (!decoder->Decode(part->GetData(), part->GetDataLength(),
                             d.format == 1 ? vcodec::kCodecMjpeg : vcodec::kCodecH264))
            return nullptr;
        ++m_decodedParts;
        if (!w.canvas) {
            {
                std::lock_guard g(m_spareLock);
                if (m_spare && m_spare->frame->width == w.canvasWidth && m_spare->frame->height == w.canvasHeight)
                    w.canvas = std::move(m_spare);
                m_spare.reset();
            }
            if (!w.canvas && !(w.canvas = NewPicture(w.canvasWidth, w.canvasHeight)))
                return nullptr;
        }
        const AVFrame *picture = decoder->Picture();
        const std::uint8_t *planes[3] = {picture->data[0], picture->data[1], picture->data[2]};
        int strides[3] = {picture->linesize[0], picture->linesize[1], picture->linesize[2]};
        const int pw = picture->width, ph = picture->height;
        if (picture->format != AV_PIX_FMT_YUVJ420P && picture->format != AV_PIX_FMT_YUV420P) {
            // Other samplings (a 4:2:2 JPEG) are converted first.
            const std::uint8_t *packed = decoder->Convert();
            if (!packed)
                return nullptr;
            planes[0] = packed;
            planes[1] = packed + std::size_t(pw) * ph;
            planes[2] = planes[1] + std::size_t(pw / 2) * (ph / 2);
            strides[0] = pw;
            strides[1] = strides[2] = pw / 2;
        }
        AVFrame *canvas = w.canvas->frame;
        const int x = int(std::int64_t(d.originX) * w.canvasWidth / d.totalWidth);
        const int y = int(std::int64_t(d.originY) * w.canvasHeight / d.totalHeight);
        CopyPlane(planes[0], strides[0], ph, pw, canvas->data[0], canvas->linesize[0], w.canvasWidth,
                  w.canvasHeight, x, y);
        for (int p = 1; p < 3; ++p)
            CopyPlane(planes[p], strides[p], ph / 2, pw / 2, canvas->data[p], canvas->linesize[p],
                      w.canvasWidth / 2, w.canvasHeight / 2, x / 2, y / 2);
    }
    if (w.canvasWidth == m_outputWidth && w.canvasHeight == w.outputHeight) {
        std::shared_ptr<Output> out = std::move(w.canvas); // the next picture gets a new canvas
        return out;
    }
    if (!w.scaler || w.scalerWidth != m_outputWidth || w.scalerHeight != w.outputHeight) {
        w.outputHeight = int((std::int64_t(m_outputWidth) * w.canvasHeight / w.canvasWidth + 3) / 4 * 4);
        if (w.scaler)
            sws_freeContext(w.scaler);
        w.scaler = sws_getContext(w.canvasWidth, w.canvasHeight, AV_PIX_FMT_YUVJ420P, m_outputWidth, w.outputHeight,
                                  AV_PIX_FMT_YUVJ420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        w.scalerWidth = m_outputWidth;
        w.scalerHeight = w.outputHeight;
    }
    if (w.canvasWidth == m_outputWidth && w.canvasHeight == w.outputHeight)
        return std::move(w.canvas);
    std::shared_ptr<Output> out = NewPicture(m_outputWidth, w.outputHeight);
    if (!out)
        return nullptr;
    if (w.scaler)
        sws_scale(w.scaler, w.canvas->frame->data, w.canvas->frame->linesize, 0, w.canvasHeight, out->frame->data,
                  out->frame->linesize);
    return out;
}

// ---- send thread -------------------------------------------------------------------

void CMergeImages::SendLoop()
{
    Worker worker;
    for (;;) {
        std::shared_ptr<Output> frame;
        {
            std::unique_lock g(m_outputLock);
            m_outputCv.wait(g, [&] { return m_stop.load() || !m_outputs.empty(); });
            if (m_stop.load())
                return;
            frame = std::move(m_outputs.front());
            m_outputs.pop_front();
        }
        if (HasNoSubscribers()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        Send(worker, frame);
    }
}

void CMergeImages::Send(Worker &w, const std::shared_ptr<Output> &frame)
{
    if (!frame || !frame->frame)
        return;
    const int width = frame->frame->width, height = frame->frame->height;
    if (width <= 0 || height <= 0)
        return;
    if (!w.encoder || w.encoderWidth != width || w.encoderHeight != height) {
        w.encoder = std::make_shared<vcodec::CH264Encoder>();
        w.encoder->Open(4, width, height);
        w.encoderWidth = width;
        w.encoderHeight = height;
        ++m_encodersMade;
    }
    vcodec::EncodedPacket packet;
    if (!w.encoder->Encode({true, AV_PIX_FMT_YUVJ420P, frame->buffer.data + vimage::kBodyOverhead, width, height,
                            &packet}))
        return;
    auto *image = new CRecycleImage(nullptr, packet.length);
    VideoImageDesc *desc = image->GetDescriptor();
    if (!desc) {
        image->Release();
        return;
    }
    *desc = VideoImageDesc{};
    desc->frameNumber = ++w.counter;
    desc->imageWidth = desc->pixelWidth = desc->totalWidth = static_cast<std::uint16_t>(width);
    desc->imageHeight = desc->pixelHeight = desc->totalHeight = static_cast<std::uint16_t>(height);
    desc->positioned = 1;
    desc->keyFrame = packet.keyFrame ? 1 : 0;
    std::memcpy(image->GetData(), packet.data, static_cast<std::size_t>(packet.length));
    std::vector<CRemoteClient *> snapshot;
    {
        std::lock_guard g(m_subscriberLock);
        for (auto &[connection, flag] : m_subscribers) {
            connection->AddRef();
            snapshot.push_back(connection);
        }
    }
    for (CRemoteClient *connection : snapshot) {
        if (connection->SendVideoImage(0, image) & 0xFFFFFFFFu)
            RemoveSubscriber(connection);
        connection->Release();
    }
    {
        std::lock_guard g(m_subscriberLock);
        for (auto it = m_receivers.begin(); it != m_receivers.end();) {
            if (it->second->OnVideoImage(0, image) != 0) {
                it = m_receivers.erase(it);
                --m_subscriberCount;
            } else {
                ++it;
            }
        }
    }
    ++m_picturesSent;
    image->Release();
    std::lock_guard g(m_spareLock);
    m_spare = frame;
}

bool CMergeImages::RunOnce(Worker &worker, const std::shared_ptr<PartSet> &set)
{
    if (!set)
        return false;
    std::shared_ptr<Output> frame = Merge(worker, *set);
    if (!frame)
        return false;
    const long before = m_picturesSent.load();
    Send(worker, frame);
    return m_picturesSent.load() > before;
}

} // namespace vps
