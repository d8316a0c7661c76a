// The plug-in preview agent (see VPS_PreviewAgent.h).
#include "VPS_PreviewAgent.h"

#include <QCL_CommonHelper/LogHelper.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <algorithm>
#include <cstring>

namespace vps {

namespace {

// The picture the header-aware list hands on: the image itself when it is
// frame-backed (one more reference), else a frame copy; null when no copy
// can be made. The caller releases it.
CTVKVideoImage *FrameBackedPicture(IVideoImage *image)
{
    if (!image)
        return nullptr;
    if (auto *framed = dynamic_cast<CTVKVideoImage *>(image)) {
        framed->AddRef();
        return framed;
    }
    auto *copy = new CTVKVideoImage();
    if (!copy->CopyFrom(*image)) {
        copy->Release();
        return nullptr;
    }
    return copy;
}

} // namespace

// ---- receiver lists ----------------------------------------------------------------

void CPluginEventWrapper::AddReceiver(std::shared_ptr<IVideoImageReceiver> receiver)
{
    if (!receiver)
        return;
    std::lock_guard g(m_lock);
    m_receivers.push_front(std::move(receiver));
}

std::size_t CPluginEventWrapper::ReceiverCount() const
{
    std::lock_guard g(m_lock);
    return m_receivers.size();
}

int CPluginEventWrapper::Deliver(int kind, IVideoImage *image, int /*header*/)
{
    std::lock_guard g(m_lock);
    const int count = static_cast<int>(m_receivers.size());
    m_receivers.remove_if([&](const std::shared_ptr<IVideoImageReceiver> &r) { return r->OnVideoImage(kind, image) != 0; });
    return count;
}

void CPluginEventWrapper::Message(int kind, int a, int b, void *data, int extra)
{
    std::lock_guard g(m_lock);
    m_receivers.remove_if(
        [&](const std::shared_ptr<IVideoImageReceiver> &r) { return !r->OnMessage(kind, a, b, data, extra); });
}

int CPluginEventHdrWrapper::Deliver(int kind, IVideoImage *image, int header)
{
    std::lock_guard g(m_lock);
    if (kind != 0) {
        m_receivers.remove_if(
            [&](const std::shared_ptr<IVideoImageReceiver> &r) { return r->OnVideoImage(kind, nullptr) != 0; });
        return 0;
    }
    CTVKVideoImage *picture = FrameBackedPicture(image);
    int count = static_cast<int>(m_receivers.size());
    if (header) {
        // Only the receivers that joined since the last regular picture (the
        // newest, at the front) need a header picture.
        if (m_served < count) {
            int toServe = count - m_served;
            for (auto it = m_receivers.begin(); it != m_receivers.end() && toServe > 0 && picture; --toServe) {
                if ((*it)->OnVideoImage(0, picture) != 0) {
                    it = m_receivers.erase(it);
                    --count;
                } else {
                    ++it;
                }
            }
            m_served = count;
        }
        if (picture)
            picture->Release();
        return count;
    }
    m_served = count;
    if (count > 0 && picture)
        m_receivers.remove_if(
            [&](const std::shared_ptr<IVideoImageReceiver> &r) { return r->OnVideoImage(0, picture) < 0; });
    if (picture)
        picture->Release();
    return count;
}

// ---- agent ---------------------------------------------------------------------------

CPluginPreviewAgent::CPluginPreviewAgent()
    : m_plain(std::make_shared<CPluginEventWrapper>()),
      m_hdr(std::make_shared<CPluginEventHdrWrapper>()),
      m_pool(std::make_shared<CRecycleOwner>())
{
}

long CPluginPreviewAgent::AddRef() { return ++m_refs; }

long CPluginPreviewAgent::Release()
{
    const long left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

int CPluginPreviewAgent::OnVideoImage(int kind, IVideoImage *image, int header)
{
    if (auto *framed = dynamic_cast<IIFrameVideoImage *>(image)) {
        HandleFrameImage(kind, *framed);
    } else {
        m_plain->Deliver(kind, image, 0);
        m_hdr->Deliver(kind, image, header);
    }
    return m_refs.load() > 1 ? 0 : -1;
}

void CPluginPreviewAgent::HandleFrameImage(int kind, IIFrameVideoImage &image)
{
    const VideoImageDesc *desc = image.GetDescriptor();
    if (!desc)
        return;
    if (desc->format == 0) {
        const std::int32_t length = image.GetDataLength();
        const std::uint8_t *data = image.GetData();
        if (length < 0 || (length > 0 && !data))
            return;
        auto *picture = new CRecycleImage(m_pool, length);
        VideoImageDesc *out = picture->GetDescriptor();
        if (out)
            *out = VideoImageDesc{}; // a spare buffer keeps an old descriptor
        if (out && length > 0) {
            // A packet that begins with a start code and a sequence parameter
            // set starts a key frame.
            out->keyFrame = length >= 5 && (data[4] & 0x0F) == 7 ? 1 : 0;
            std::memcpy(picture->GetData(), data, static_cast<std::size_t>(length));
        }
        m_plain->Deliver(kind, picture, 0);
        m_hdr->Deliver(kind, picture, 0);
        picture->Release();
        return;
    }
    if (desc->format == 8 || desc->format == 9)
        EncodeRaw(kind, image, *desc);
}

void CPluginPreviewAgent::EncodeRaw(int kind, IIFrameVideoImage &image, const VideoImageDesc &desc)
{
    // The pixels are read as width x height from the frame pointer: without
    // either there is nothing the scaler may read.
    const std::uint8_t *pixels = image.GetFrame();
    if (!pixels || desc.imageWidth == 0 || desc.imageHeight == 0)
        return;
    bool force = m_forceKey;
    if (!m_encoder) {
        auto encoder = std::make_shared<vcodec::CH264Encoder>();
        if (!encoder->Open(5, std::min<int>(desc.imageWidth, 1920), std::min<int>(desc.imageHeight, 1080)))
            return; // the next raw picture tries again
        m_encoder = std::move(encoder);
        force = true;
    }
    vcodec::EncodedPacket packet;
    const int format = desc.format == 9 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_RGB565LE;
    if (!m_encoder->Encode({force, format, pixels, desc.imageWidth, desc.imageHeight, &packet}))
        return;
    if (packet.keyFrame)
        m_forceKey = false;
    auto *picture = new CRecycleImage(m_pool, packet.length);
    if (VideoImageDesc *out = picture->GetDescriptor()) {
        *out = VideoImageDesc{};
        out->keyFrame = packet.keyFrame ? 1 : 0;
        std::memcpy(picture->GetData(), packet.data, static_cast<std::size_t>(packet.length));
        m_plain->Deliver(kind, picture, 0);
        m_hdr->Deliver(kind, picture, 0);
    }
    picture->Release();
}

void CPluginPreviewAgent::OnMessage(int kind, int a, int b, void *data, int extra)
{
    m_hdr->Message(kind, a, b, data, extra);
}

} // namespace vps
