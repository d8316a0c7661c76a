// Frame assembly and the video image of the GB28181 preview (see
// FrameAssembly.h).
#include "FrameAssembly.h"

#include "GbLog.h"
#include "PsDemux.h"

namespace gbpreview {

namespace {
std::atomic<std::uint64_t> g_imagesCreated{0};
}

std::uint64_t CGB28181VideoImage::Created() { return g_imagesCreated.load(); }

CGB28181VideoImage::CGB28181VideoImage(std::uint8_t *data, std::uint32_t length, bool keyFrame)
    : m_data(data), m_length(length)
{
    m_desc.keyFrame = keyFrame ? 1 : 0;
    ++g_imagesCreated;
}

long CGB28181VideoImage::AddRef() { return ++m_refs; }

long CGB28181VideoImage::Release()
{
    const long left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

FrameAssembler::FrameAssembler(bool markerMode, Deliver deliver, std::function<bool()> hasListeners)
    : m_markerMode(markerMode), m_deliver(std::move(deliver)), m_hasListeners(std::move(hasListeners))
{
}

void FrameAssembler::OnPiece(int kind, const std::uint8_t *data, std::uint32_t length)
{
    if (length > 0 && !data)
        return;
    if (m_markerMode) {
        if (length > kFrameBufferBytes) {
            ++m_dropped;
            return;
        }
        m_frame.assign(data, data + length);
        DeliverFrame(kind != 0);
        return;
    }
    if (kind != kKindKey && kind != kKindSlice) {
        if (m_waiting)
            return;
        if (m_frame.size() + length > kFrameBufferBytes) {
            // The frame being built is dropped; assembly starts again at the
            // next start piece.
            ++m_dropped;
            GB_LOG_DEBUG(L"GB28181 frame over {0} bytes dropped", kFrameBufferBytes);
            m_frame.clear();
            m_waiting = true;
            return;
        }
        m_frame.insert(m_frame.end(), data, data + length);
        return;
    }
    if (length > kFrameBufferBytes) {
        ++m_dropped;
        m_frame.clear();
        m_waiting = true;
        return;
    }
    if (!m_waiting)
        DeliverFrame(kind != 0);
    m_waiting = false;
    m_frame.assign(data, data + length);
}

void FrameAssembler::DeliverFrame(bool keyFrame)
{
    if (!m_deliver || (m_hasListeners && !m_hasListeners()))
        return;
    auto *image = new CGB28181VideoImage(m_frame.data(), static_cast<std::uint32_t>(m_frame.size()), keyFrame);
    m_deliver(image);
    image->Release();
}

} // namespace gbpreview
