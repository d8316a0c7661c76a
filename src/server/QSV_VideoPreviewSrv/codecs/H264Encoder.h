// The H.264 encoder of the preview service: opened for one output size and
// frame rate, it converts each input picture (any FFmpeg pixel format and
// size) to that size in planar YUV 4:2:0 and encodes it at once (libx264,
// no B-frames, zero-latency tuning, one thread), handing back the access
// unit with its key-frame flag. The merger, the agents and the window stream
// server each own one per stream; an encoder has no lock and is used by one
// thread at a time.
#pragma once

#include <cstdint>

struct AVBufferRef;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace vcodec {

// The encoded access unit: data in the encoder, valid until its next Encode
// or Open.
struct EncodedPacket {
    const std::uint8_t *data = nullptr;
    std::int32_t length = 0;
    bool keyFrame = false;
};

// One picture to encode: packed pixels of an FFmpeg pixel format.
struct PictureToEncode {
    bool forceKeyFrame = false;
    int pixelFormat = -1;
    const std::uint8_t *data = nullptr;
    int width = 0;
    int height = 0;
    EncodedPacket *packet = nullptr;
};

// A private copy of encoded bytes in page-granular memory.
class CVMSVideoData2 {
public:
    CVMSVideoData2() = default;
    CVMSVideoData2(const CVMSVideoData2 &) = delete;
    CVMSVideoData2 &operator=(const CVMSVideoData2 &) = delete;
    long AddRef() { return ++m_refs; }
    long Release();
    std::int32_t GetLength() const { return m_length; }
    const std::uint8_t *GetData() const { return m_data; }
    bool Assign(const std::uint8_t *data, std::int32_t length);

private:
    ~CVMSVideoData2();
    long m_refs = 1;
    std::uint8_t *m_data = nullptr;
    std::size_t m_capacity = 0;
    std::int32_t m_length = 0;
};

class CEncoder {
public:
    CEncoder();
    virtual ~CEncoder();
    CEncoder(const CEncoder &) = delete;
    CEncoder &operator=(const CEncoder &) = delete;

    virtual bool Init() { return true; }
    // True when a packet of at least one byte came out; false before a
    // successful Open, for a picture without data or size, a scaler that
    // cannot be made, or a failed encode.
    virtual bool Encode(PictureToEncode picture);
    // Encode, then a private copy of the packet in `out`.
    virtual bool EncodeToVideoData(bool forceKeyFrame, int pixelFormat, const std::uint8_t *data, int length,
                                   int width, int height, CVMSVideoData2 *out, bool *keyFrame);
    // Prepares the encoder for pictures of width x height (odd sizes are
    // taken down to even ones: 4:2:0 needs them) at the frame rate. A failed
    // Open leaves no codec: Encode answers false until an Open succeeds.
    virtual bool Open(int frameRate, int width, int height);
    virtual void SetCodecOptions(AVCodecContext *context) { (void)context; }

    int OutputWidth() const;
    int OutputHeight() const;
    std::int32_t WorkBufferSize() const { return m_workSize; }
    int GopSize() const;
    // The presentation time given to the last picture (-1 before any).
    std::int64_t LastPts() const { return m_nextPts; }
    // How often the scaler was made (tests: a change of input rebuilds it).
    int ScalerBuilds() const { return m_scalerBuilds; }

private:
    void DropCodec();

    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    AVCodecContext *m_context = nullptr;
    SwsContext *m_scaler = nullptr;
    // The work buffer is reference-counted, so the encoder takes the
    // converted picture without copying it.
    AVBufferRef *m_workBuffer = nullptr;
    std::uint8_t *m_work = nullptr;
    std::int32_t m_workSize = 0;
    int m_sourceFormat = -1;
    AVFrame *m_output = nullptr;
    AVFrame *m_input = nullptr;
    AVPacket *m_packet = nullptr;
    std::int64_t m_nextPts = -1;
    int m_scalerBuilds = 0;
};

class CH264Encoder final : public CEncoder {
public:
    ~CH264Encoder() override = default;
    void SetCodecOptions(AVCodecContext *context) override;
};

} // namespace vcodec
