// Frame assembly of the GB28181 preview and its video image. The
// demultiplexer hands elementary-stream pieces with a kind code; in pack
// mode a piece of kind 2 or 4 starts a frame (delivering the one before) and
// kind-5 pieces are appended to the frame being built, so a frame is
// delivered when the next one begins and a stream's last frame never is; in
// marker-bit mode every piece is a whole frame, delivered at once. Each
// delivery wraps the frame buffer in a CGB28181VideoImage (no copy) and
// hands it to the deliver function; the bytes are reused once it returns.
//
// Threads: one assembler per session, used by the session's worker only.
#pragma once

#include <QSV_VideoImage/VideoImage.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace gbpreview {

inline constexpr std::uint32_t kFrameBufferBytes = 10485763;

// An image over bytes it does not own; descriptor all zero but the key-frame
// word (byte 64).
class CGB28181VideoImage final : public IVideoImage {
public:
    CGB28181VideoImage(std::uint8_t *data, std::uint32_t length, bool keyFrame);
    long AddRef() override;
    long Release() override;
    VideoImageDesc *GetDescriptor() override { return &m_desc; }
    std::uint8_t *GetData() override { return m_data; }
    std::int32_t GetDataLength() override { return static_cast<std::int32_t>(m_length); }
    // Images made so far in this process (tests).
    static std::uint64_t Created();

private:
    ~CGB28181VideoImage() override = default;
    std::atomic<long> m_refs{1};
    std::uint8_t *m_data;
    std::uint32_t m_length;
    VideoImageDesc m_desc{};
};

class FrameAssembler {
public:
    // Called with each finished image; returns before the bytes are reused.
    using Deliver = std::function<void(IVideoImage *image)>;

    // Without listeners (hasListeners false) frames are assembled but no
    // image is made.
    FrameAssembler(bool markerMode, Deliver deliver, std::function<bool()> hasListeners = {});
    void OnPiece(int kind, const std::uint8_t *data, std::uint32_t length);

    bool Waiting() const { return m_waiting; }
    std::uint32_t FrameLength() const { return static_cast<std::uint32_t>(m_frame.size()); }
    std::uint64_t DroppedFrames() const { return m_dropped; }

private:
    void DeliverFrame(bool keyFrame);

    bool m_markerMode;
    Deliver m_deliver;
    std::function<bool()> m_hasListeners;
    bool m_waiting = true;
    std::vector<std::uint8_t> m_frame;
    std::uint64_t m_dropped = 0;
};

} // namespace gbpreview
