// The two MPEG program-stream demultiplexers of the GB28181 preview. Both
// cut RTP payloads of one session back into H.264 elementary-stream pieces
// and hand each piece, with a kind code, to the frame callback:
//  - PSParse (the default) works on the byte stream alone: it finds pack
//    starts, cuts whole packs (a pack is processed when the next pack start
//    has arrived) and gathers the video PES payloads of each pack. Kind 2
//    when the piece's fifth byte names a sequence parameter set, 4 for a
//    non-IDR slice, 5 otherwise.
//  - ProgramStream parses the program stream gathered up to an RTP marker
//    bit field by field with BitProcess; its kind is the video stream type
//    that the stream's program stream map gives (0 without a map).
// Every length read from the stream is checked against the data: a pack or
// PES that runs past it drops the frame, a PES is clipped to its pack, and
// the gathering buffers have fixed limits past which the frame is dropped.
//
// Threads: one object per session, used by the session's worker only.
#pragma once

#include <cstdint>
#include <vector>

namespace gbpreview {

// (kind code, bytes, byte count, user value).
using FrameCallback = void (*)(int kind, const std::uint8_t *data, std::uint32_t length, void *user);

inline constexpr std::uint32_t kPsInputLimit = 6220800;     // PSParse's input buffer
inline constexpr std::uint32_t kPsOutputLimit = 2097152;    // ProgramStream's output per frame

inline constexpr int kKindKey = 2;
inline constexpr int kKindSlice = 4;
inline constexpr int kKindOther = 5;

// The kind code of an elementary-stream piece (its fifth byte, masked).
int PieceKind(const std::uint8_t *data, std::uint32_t length);

// A bit reader over a byte range, most significant bit first. It reads and
// skips only what is left; asking for more marks it overrun (the missing
// bits read as 0).
class BitProcess {
public:
    BitProcess(const std::uint8_t *data, std::uint32_t bytes);
    std::uint64_t BitsLeft() const { return m_total - m_pos; }
    std::uint32_t Read(int bits); // bits <= 32
    std::uint32_t Peek(int bits) const;
    void Skip(std::uint64_t bits);
    // Copies bytes to out (at a byte boundary a plain copy); false and
    // overrun when fewer are left.
    bool CopyBytes(std::uint8_t *out, std::uint32_t count);
    bool Overrun() const { return m_overrun; }

private:
    const std::uint8_t *m_data;
    std::uint64_t m_total;
    std::uint64_t m_pos = 0;
    bool m_overrun = false;
};

class PSParse {
public:
    PSParse(FrameCallback callback, void *user);
    virtual ~PSParse();
    PSParse(const PSParse &) = delete;
    PSParse &operator=(const PSParse &) = delete;

    // Appends one RTP payload; may call the callback any number of times.
    int Feed(const std::uint8_t *data, std::uint32_t count);

    // Statistics (tests).
    std::uint64_t Resyncs() const { return m_resyncs; }
    std::uint32_t Buffered() const { return static_cast<std::uint32_t>(m_input.size()); }

private:
    void ProcessPack(std::uint32_t start, std::uint32_t length);
    void PesStep(const std::uint8_t *pes, std::uint32_t count, bool last);

    FrameCallback m_callback;
    void *m_user;
    std::vector<std::uint8_t> m_es;
    std::uint32_t m_scan = 0;
    std::vector<std::uint8_t> m_input;
    std::vector<std::uint32_t> m_packStarts;
    std::uint64_t m_resyncs = 0;
};

class ProgramStream {
public:
    ProgramStream(FrameCallback callback, void *user);
    virtual ~ProgramStream();
    ProgramStream(const ProgramStream &) = delete;
    ProgramStream &operator=(const ProgramStream &) = delete;

    // Parses one gathered frame; calls the callback at most once. False
    // when the frame was dropped.
    bool Parse(const std::uint8_t *data, std::uint32_t count);

private:
    bool ParsePack(BitProcess &bits);
    bool ParseMap(BitProcess &bits);
    bool ParsePes(BitProcess &bits);

    FrameCallback m_callback;
    void *m_user;
    std::vector<std::uint8_t> m_out;
    std::uint32_t m_outLength = 0;
    std::uint32_t m_videoStreamType = 0;
};

} // namespace gbpreview
