// The preview record of one signal (see SignalVideo.h).
#include "SignalVideo.h"

#include <QSV_NetworkHelper/VSocketIO.h>
#include <QSV_Wire/StreamBuffer.h>
#include <QCL_CommonHelper/StringUtil.h>

#include <opencv2/imgcodecs.hpp>

#include <cstring>

namespace echo {

namespace {
std::atomic<std::uint64_t> g_encodings{0};

// Writes the low byte first on any host: kFrameMarker 0x44556677 goes out as 77 66 55 44, which
// reads "wfUD".
void AppendWord(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    const std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    out.insert(out.end(), b, b + 4);
}
} // namespace

// Layout: marker, id length in bytes, id, JPEG length, JPEG. The id "AB" with a 3 byte JPEG gives
// 4 + 4 + 4 + 4 + 3 = 19 bytes, and its length field holds 4, not 2.
std::vector<std::uint8_t> BuildPreviewFrame(const std::wstring &id, const std::vector<std::uint8_t> &jpeg)
{
    const std::u16string units = shared::WideToU16String(id);
    std::vector<std::uint8_t> out;
    out.reserve(12 + units.size() * 2 + jpeg.size());
    AppendWord(out, kFrameMarker);
    AppendWord(out, static_cast<std::uint32_t>(units.size() * 2));
    for (char16_t c : units) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    AppendWord(out, static_cast<std::uint32_t>(jpeg.size()));
    out.insert(out.end(), jpeg.begin(), jpeg.end());
    return out;
}

// The device id stays empty and the matrix numbers stay -1 until one of the location setters is
// called.
SignalVideo::SignalVideo(std::wstring id, std::wstring name, int channel) : m_id(std::move(id)), m_name(std::move(name))
{
    m_location.channel = channel;
}

std::wstring SignalVideo::Name() const
{
    std::lock_guard g(m_nameLock);
    return m_name;
}

void SignalVideo::SetName(const std::wstring &name)
{
    std::lock_guard g(m_nameLock);
    m_name = name;
}

SignalVideo::~SignalVideo()
{
    // Viewers still registered give back the references taken for them.
    std::unique_lock g(m_viewerLock);
    for (CVSocketIO *v : m_viewers)
        v->Release();
    m_viewers.clear();
}

void SignalVideo::PushImage(const cv::Mat &image)
{
    std::lock_guard g(m_imageLock);
    // A cut image is a view, so while it is queued it keeps the whole decoded picture in memory;
    // the limit bounds that too.
    m_images.push_back(image);
    while (m_images.size() > kMaxQueuedImages)
        m_images.pop_front();
}

bool SignalVideo::SendFrame()
{
    {
        // Checked first so that no JPEG is encoded for nobody. The scope ends the viewer lock
        // before the image lock is taken.
        std::shared_lock v(m_viewerLock);
        if (m_viewers.empty())
            return false;
    }
    cv::Mat image;
    {
        std::lock_guard g(m_imageLock);
        if (m_images.empty())
            return false;
        // Taken off the queue under the lock but encoded after it, so PushImage does not wait for
        // the encoder.
        image = m_images.front();
        m_images.pop_front();
    }
    std::vector<std::uint8_t> jpeg;
    if (image.rows > 0) {
        jpeg.reserve(102400);
        // Counted before the attempt, so a failed encoding counts too; an image without rows skips
        // the encoder and is not counted.
        ++g_encodings;
        try {
            if (!cv::imencode(".jpg", image, jpeg))
                jpeg.clear();
        } catch (const cv::Exception &) {
            jpeg.clear(); // an unencodable picture still goes out, empty
        }
    }
    const std::vector<std::uint8_t> frame = BuildPreviewFrame(m_id, jpeg);
    auto *buffer = new wire::CTVKStreamBuffer();
    const bool built = buffer->Append(frame.data(), static_cast<std::uint32_t>(frame.size())) != nullptr;
    if (built) {
        // Read again because viewers may have come or gone during the encoding. The shared lock
        // also keeps RemoveViewer from giving back a reference while that viewer is being sent to.
        std::shared_lock v(m_viewerLock);
        for (CVSocketIO *viewer : m_viewers)
            viewer->TrySend(buffer);
    }
    // The reference held since creation is given back on both paths, built or not.
    buffer->Release();
    return built;
}

void SignalVideo::ClearImages()
{
    std::lock_guard g(m_imageLock);
    m_images.clear();
}

std::size_t SignalVideo::QueuedImages() const
{
    std::lock_guard g(m_imageLock);
    return m_images.size();
}

bool SignalVideo::AddViewer(CVSocketIO *viewer)
{
    if (!viewer)
        return false;
    std::unique_lock g(m_viewerLock);
    // The set decides whether a reference is taken, so adding a viewer twice still leaves one
    // reference for RemoveViewer or the destructor to release.
    if (!m_viewers.insert(viewer).second)
        return false;
    viewer->AddRef();
    return true;
}

bool SignalVideo::RemoveViewer(CVSocketIO *viewer)
{
    std::unique_lock g(m_viewerLock);
    if (m_viewers.erase(viewer) == 0)
        return false;
    viewer->Release();
    return true;
}

std::size_t SignalVideo::ViewerCount() const
{
    std::shared_lock g(m_viewerLock);
    return m_viewers.size();
}

bool SignalVideo::HasViewer(CVSocketIO *viewer) const
{
    std::shared_lock g(m_viewerLock);
    return m_viewers.count(viewer) != 0;
}

SignalLocation SignalVideo::Location() const
{
    std::lock_guard g(m_imageLock);
    return m_location;
}

void SignalVideo::SetLocation(const SignalLocation &location)
{
    std::lock_guard g(m_imageLock);
    m_location = location;
}

// Both fields change under one lock, so Location() cannot return a new channel with the old device
// id. Unlike MoveTo, this keeps the queued images.
void SignalVideo::SetChannel(int channel, const std::wstring &deviceId)
{
    std::lock_guard g(m_imageLock);
    m_location.channel = channel;
    m_location.deviceId = deviceId;
}

void SignalVideo::SetMatrix(int input, int output)
{
    std::lock_guard g(m_imageLock);
    m_location.matrixInput = input;
    m_location.matrixOutput = output;
}

void SignalVideo::MoveTo(int channel, const std::wstring &deviceId)
{
    std::lock_guard g(m_imageLock);
    m_location.channel = channel;
    m_location.deviceId = deviceId;
    // The queued images were cut for the previous channel and would otherwise still be sent under
    // this signal's id.
    m_images.clear();
}

std::uint64_t SignalVideo::EncodeCount() { return g_encodings.load(); }

} // namespace echo
