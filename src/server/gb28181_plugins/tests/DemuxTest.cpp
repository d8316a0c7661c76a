// The program-stream demultiplexers and the frame assembly, on fixtures
// written by hand, and the simulator's packer read back with FFmpeg's
// MPEG-PS reader (a reader that is not ours).
#include "FrameAssembly.h"
#include "MediaStreamer.h"
#include "PsDemux.h"
#include "PsPacker.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using gbpreview::ProgramStream;
using gbpreview::PSParse;

// ---- hand-written program-stream pieces -----------------------------------------

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// An MPEG-2 pack header (SCR 0, mux rate 25200, no stuffing).
const Bytes kPack = {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8};
// The same with the MPEG-1 "0010" prefix.
const Bytes kMpeg1Pack = {0x00, 0x00, 0x01, 0xBA, 0x21, 0x00, 0x01, 0x00, 0x01, 0x80, 0x00, 0x01};
// A system header with one video stream.
const Bytes kSystemHeader = {0x00, 0x00, 0x01, 0xBB, 0x00, 0x09, 0x80, 0x04, 0xE1, 0x04, 0xE1, 0xFF, 0xE0, 0xE0, 0xE8};
// A program stream map naming H.264 (0x1B) for stream 0xE0 (CRC not checked by readers here).
const Bytes kMap = {0x00, 0x00, 0x01, 0xBC, 0x00, 0x0E, 0xE0, 0xFF, 0x00, 0x00, 0x00, 0x04,
                    0x1B, 0xE0, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44};

// A PES of `id` with a 5-byte PTS header, `declared` overriding its length.
Bytes Pes(std::uint8_t id, const Bytes &payload, int declared = -1, std::uint8_t flags0 = 0x80)
{
    // Eight is what follows the length field ahead of the payload: two flag bytes, the
    // header-length byte and five PTS bytes. The 25-byte kSps therefore gets 33 (0x0021). Only a
    // negative `declared` selects this, so 0 is also a usable override. The field holds 16 bits,
    // so a payload above 65527 bytes would wrap.
    const int length = declared >= 0 ? declared : static_cast<int>(payload.size()) + 8;
    // An overridden length changes only these two bytes; the whole payload is still appended,
    // which is how the cases build a PES whose header disagrees with its data.
    Bytes out = {0x00, 0x00, 0x01, id, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length),
                 flags0, 0x80, 0x05, 0x21, 0x00, 0x01, 0x00, 0x01};
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}
Bytes Video(const Bytes &payload, int declared = -1) { return Pes(0xE0, payload, declared); }
Bytes Audio(const Bytes &payload) { return Pes(0xC0, payload); }

// Elementary-stream pieces by their first NAL unit type.
Bytes Nal(std::uint8_t header, std::uint8_t fill, std::size_t n)
{
    // The four-byte start code puts `header` at index 4, the fifth byte, where PieceKind's cases
    // expect the NAL type. The result is n + 5 bytes long.
    Bytes out = {0x00, 0x00, 0x00, 0x01, header};
    out.insert(out.end(), n, fill);
    return out;
}
// The low five bits of the headers are 7 (parameter set), 1 (non-IDR slice) and 9 (delimiter).
// PSParse reports these three pieces as kinds 2, 4 and 5, so each one can be told apart in the
// expectations.
const Bytes kSps = Nal(0x67, 0x11, 20);
const Bytes kSlice = Nal(0x41, 0x22, 30);
const Bytes kAud = Nal(0x09, 0x33, 2);

struct Piece {
    int kind;
    Bytes bytes;
    // Compares kind and bytes, which lets EXPECT_EQ work on whole vectors of pieces, order
    // included.
    bool operator==(const Piece &) const = default;
};

// Callback for both demultiplexers; `user` must point to a std::vector<Piece>. The bytes are
// copied during the call, so the checks made afterwards don't depend on the demultiplexer's
// buffer. An empty piece is recorded too and counts in the comparison.
void Record(int kind, const std::uint8_t *data, std::uint32_t n, void *user)
{
    static_cast<std::vector<Piece> *>(user)->push_back({kind, Bytes(data, data + n)});
}

// One parser takes all payloads in turn, so a pack may begin in one and end in another. Nothing is
// flushed at the end: the last pack stays inside the parser and is missing from the result.
std::vector<Piece> FeedAll(const std::vector<Bytes> &payloads)
{
    std::vector<Piece> out;
    PSParse parse(&Record, &out);
    for (const Bytes &p : payloads)
        parse.Feed(p.data(), static_cast<std::uint32_t>(p.size()));
    return out;
}

// ---- PSParse -----------------------------------------------------------------------

struct PsCase {
    const char *name;
    std::vector<Bytes> payloads;
    std::vector<Piece> expected;
};

std::vector<PsCase> PsCases()
{
    const Bytes a = Cat({kPack, kSystemHeader, kMap, Video(kSps)});
    const Bytes b = Cat({kPack, Video(kSlice)});
    const Bytes c = Cat({kPack, Video(kAud)});
    // The cut falls inside the pack start code, leaving 00 00 at the end of one payload and 01 BA
    // at the start of the next.
    Bytes bHead(b.begin(), b.begin() + 2), bTail(b.begin() + 2, b.end());
    // A pack is given out only when the next pack start arrives, so most cases end with an extra
    // `a` or `b` that just closes the pack under test. With a declared length of 4000 the slice
    // still comes out as its real 35 bytes. A declared length of 4 is less than the 8 header
    // bytes, and the pack then yields an empty piece of kind 5, whereas a pack with no video PES
    // yields no piece at all.
    return {
        {"one pack waits for the next pack start", {a}, {}},
        {"two packs give the first", {a, b}, {{2, kSps}}},
        {"a pack start split 00 00 | 01 BA is found", {Cat({a, bHead}), Cat({bTail, c})}, {{2, kSps}, {4, kSlice}}},
        {"three packs in one payload", {Cat({a, b, c, a})}, {{2, kSps}, {4, kSlice}, {5, kAud}}},
        {"video then audio gives the video bytes only", {Cat({kPack, Video(kSlice), Audio(Bytes(40, 0xAA))}), a},
         {{4, kSlice}}},
        {"two video PES of one pack are joined", {Cat({kPack, Video(kSps), Video(kSlice)}), a},
         {{2, Cat({kSps, kSlice})}}},
        {"bytes before the first pack start are ignored", {Cat({Bytes(50, 0x5A), a}), b}, {{2, kSps}}},
        {"a PES length past the pack is clipped to the pack", {Cat({kPack, Video(kSlice, 4000)}), a}, {{4, kSlice}}},
        {"a PES shorter than its header adds nothing", {Cat({kPack, Video(kSlice, 4)}), a}, {{5, {}}}},
        {"a pack without a video PES gives nothing", {Cat({kPack, Audio(Bytes(10, 1))}), a}, {}},
        {"a truncated pack is not read past its end", {Cat({Bytes(kPack.begin(), kPack.begin() + 8)}), a}, {}},
    };
}

TEST(PSParseTest, Cases)
{
    for (const PsCase &c : PsCases())
        EXPECT_EQ(FeedAll(c.payloads), c.expected) << c.name;
}

TEST(PSParseTest, KindComesFromTheFifthByte)
{
    // 0x67 and 0x27 differ only above the low five bits and both give 2. An IDR slice (0x65) gives
    // 5, not the 4 of a plain slice. Pieces too short to have a fifth byte, the empty one
    // included, must give 5 without being read past their end.
    struct K {
        Bytes piece;
        int kind;
    } cases[] = {{kSps, 2}, {kSlice, 4}, {kAud, 5}, {Nal(0x65, 0, 4), 5}, {Nal(0x27, 0, 4), 2},
                 {Nal(0x40, 0, 4), 5}, {Bytes{0, 0, 1}, 5}, {Bytes{}, 5}};
    for (const K &k : cases)
        EXPECT_EQ(gbpreview::PieceKind(k.piece.data(), static_cast<std::uint32_t>(k.piece.size())), k.kind);
}

TEST(PSParseTest, AFullBufferWithoutPackStartResynchronises)
{
    std::vector<Piece> out;
    PSParse parse(&Record, &out);
    // All zeros is a demanding filler, because each position could be the beginning of a 00 00 01
    // start code. 4500 payloads of 1400 bytes make 6,300,000 bytes, so the limit is passed at the
    // 4444th and the parser has to go on accepting data after that.
    const Bytes noise(1400, 0x00);
    // 6,220,800 bytes of a stream without pack starts fill the input buffer.
    for (int i = 0; i < 4500; ++i)
        parse.Feed(noise.data(), static_cast<std::uint32_t>(noise.size()));
    EXPECT_GE(parse.Resyncs(), 1u);
    EXPECT_LT(parse.Buffered(), gbpreview::kPsInputLimit);
    const Bytes a = Cat({kPack, Video(kSps)});
    const Bytes b = Cat({kPack, Video(kSlice)});
    // After the resynchronisation the parser must work as if new: `a` is found behind the leftover
    // zeros, and `b` only closes it, so exactly one piece is expected.
    parse.Feed(a.data(), static_cast<std::uint32_t>(a.size()));
    parse.Feed(b.data(), static_cast<std::uint32_t>(b.size()));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (Piece{2, kSps}));
}

// ---- ProgramStream -----------------------------------------------------------------

struct MarkerCase {
    const char *name;
    Bytes frame;
    bool delivered;
    Piece expected;
};

TEST(ProgramStreamTest, Cases)
{
    // 60000 bytes keep each PES within its 16-bit length (60008). The 36 payloads add up to
    // 2,160,000 bytes, over the 2,097,152 of 2 MiB; the 35th is the one that crosses it.
    Bytes big(60000, 0x42);
    Bytes tooBig;
    for (int i = 0; i < 36; ++i)
        tooBig = Cat({tooBig, Video(big)});
    // Each entry is one complete frame given to a single Parse call, so no following pack is
    // needed to release it. This parser is stricter than PSParse: a PES length past the data (500
    // declared, 33 present) loses the whole frame instead of being clipped, and a PES shorter than
    // its header delivers nothing instead of an empty piece. The cut map announces 14 bytes after
    // its length field but has 8.
    const MarkerCase cases[] = {
        {"map names the stream type", Cat({kPack, kSystemHeader, kMap, Video(kSps)}), true, {0x1B, kSps}},
        {"without a map the kind is 0", Cat({kPack, Video(kSlice)}), true, {0, kSlice}},
        {"two packs of one frame are joined", Cat({kPack, Video(kSps), kPack, Video(kSlice)}), true,
         {0, Cat({kSps, kSlice})}},
        {"audio is skipped", Cat({kPack, kMap, Video(kSps), Audio(Bytes(30, 7)), Video(kSlice)}), true,
         {0x1B, Cat({kSps, kSlice})}},
        {"a pack that is not MPEG-2 drops the frame", Cat({kMpeg1Pack, Video(kSps)}), false, {}},
        {"a PES without its start code drops the frame", Cat({kPack, Bytes{0x12, 0x34, 0x56, 0x78, 0x9A}}), false, {}},
        {"a video PES without the 10 marker drops the frame", Cat({kPack, Pes(0xE0, kSps, -1, 0x40)}), false, {}},
        {"a PES running past the data drops the frame", Cat({kPack, Video(kSps, 500)}), false, {}},
        {"a map running past the data drops the frame", Cat({kPack, Bytes(kMap.begin(), kMap.begin() + 14)}), false,
         {}},
        {"a frame that does not start with a pack is dropped", Cat({Video(kSps), kPack, Video(kSlice)}), false, {}},
        {"a PES shorter than its header adds nothing", Cat({kPack, Video(kSps, 4)}), false, {}},
        {"more than 2 MiB of output drops the frame", Cat({kPack, tooBig}), false, {}},
    };
    for (const MarkerCase &c : cases) {
        std::vector<Piece> out;
        // A new parser for each case keeps a stream type learnt from one case's map out of the
        // next case.
        ProgramStream ps(&Record, &out);
        ps.Parse(c.frame.data(), static_cast<std::uint32_t>(c.frame.size()));
        if (!c.delivered) {
            EXPECT_TRUE(out.empty()) << c.name;
            continue;
        }
        // Must be an ASSERT, since out[0] is read next; a failure here also ends the remaining
        // cases.
        ASSERT_EQ(out.size(), 1u) << c.name;
        EXPECT_EQ(out[0], c.expected) << c.name;
    }
}

// ---- frame assembly ----------------------------------------------------------------

struct Delivered {
    Bytes bytes;
    std::uint32_t key;
    bool operator==(const Delivered &) const = default;
};

struct AssemblyCase {
    const char *name;
    bool markerMode;
    std::vector<Piece> pieces;
    std::vector<Delivered> expected;
};

TEST(FrameAssemblyTest, Cases)
{
    const Bytes x = {1, 2, 3}, y = {4, 5}, z = {6};
    // Outside marker mode kinds 2 and 4 begin a frame and kind 5 extends it, so a frame goes out
    // only when the next start piece comes. The key value there is 1 even for a frame begun by
    // kind 4. In marker mode it follows the piece: 1 for 0x1B, 0 for 0.
    const AssemblyCase cases[] = {
        {"the first frame goes when the second begins", false, {{2, x}, {4, y}}, {{x, 1}}},
        {"the last frame is never delivered", false, {{2, x}}, {}},
        {"kind-5 pieces before the first start piece are dropped", false, {{5, z}, {5, y}, {4, x}, {4, y}},
         {{x, 1}}},
        {"kind-5 pieces join the frame being built", false, {{2, x}, {5, y}, {5, z}, {4, x}},
         {{Cat({x, y, z}), 1}}},
        {"marker mode delivers every piece at once", true, {{0x1B, x}, {0, y}}, {{x, 1}, {y, 0}}},
    };
    for (const AssemblyCase &c : cases) {
        std::vector<Delivered> got;
        gbpreview::FrameAssembler assembler(c.markerMode, [&](IVideoImage *image) {
            const auto *desc = reinterpret_cast<const std::uint8_t *>(image->GetDescriptor());
            // `format` and `word12` start at 1 so that the checks for 0 pass only if the
            // descriptor really holds zeros. The key flag is read at byte offset 64, so the
            // descriptor must be at least 68 bytes long. memcpy avoids any alignment demand on the
            // pointer.
            std::uint32_t key = 0, format = 1, word12 = 1;
            std::memcpy(&key, desc + 64, 4);
            std::memcpy(&format, desc, 4);
            std::memcpy(&word12, desc + 12, 4);
            EXPECT_EQ(format, 0u);
            EXPECT_EQ(word12, 0u);
            got.push_back({Bytes(image->GetData(), image->GetData() + image->GetDataLength()), key});
        });
        for (const Piece &p : c.pieces)
            assembler.OnPiece(p.kind, p.bytes.data(), static_cast<std::uint32_t>(p.bytes.size()));
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(FrameAssemblyTest, WithoutListenersNoImageIsMade)
{
    int delivered = 0;
    gbpreview::FrameAssembler assembler(false, [&](IVideoImage *) { ++delivered; }, [] { return false; });
    // The counter is static and other tests create images too, so only the difference across this
    // test means anything.
    const std::uint64_t before = gbpreview::CGB28181VideoImage::Created();
    const Bytes x = {1, 2, 3};
    // The kinds run 2, 4, 2, 4, 2. Each start piece completes the frame before it, so four images
    // would be made if the last constructor argument did not answer false.
    for (int i = 0; i < 5; ++i)
        assembler.OnPiece(i % 2 ? 4 : 2, x.data(), 3);
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(gbpreview::CGB28181VideoImage::Created(), before);
    EXPECT_FALSE(assembler.Waiting()) << "frames are still assembled";
}

TEST(FrameAssemblyTest, AFrameOutgrowingTheBufferIsDroppedUntilTheNextStart)
{
    std::vector<Bytes> got;
    gbpreview::FrameAssembler assembler(false, [&](IVideoImage *image) {
        got.emplace_back(image->GetData(), image->GetData() + image->GetDataLength());
    });
    const Bytes start = {9, 9};
    // The 2-byte start plus ten chunks of 1,048,576 bytes is 10,485,762, one byte under the buffer
    // size, so it is the eleventh chunk that no longer fits.
    const Bytes chunk(1 << 20, 0x55);
    assembler.OnPiece(2, start.data(), 2);
    for (int i = 0; i < 11; ++i) // 11 MiB: past the 10,485,763-byte frame buffer
        assembler.OnPiece(5, chunk.data(), static_cast<std::uint32_t>(chunk.size()));
    EXPECT_EQ(assembler.DroppedFrames(), 1u);
    EXPECT_TRUE(assembler.Waiting());
    assembler.OnPiece(5, chunk.data(), 16); // still dropped: no start piece yet
    const Bytes next = {7};
    assembler.OnPiece(4, next.data(), 1); // starts a frame, delivers nothing
    // Closes the one-byte frame begun just before. Had anything of the oversized frame survived,
    // `got` would hold more than this single entry.
    assembler.OnPiece(4, start.data(), 2);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], next);
}

// ---- the simulator's packer, read by FFmpeg and by our parser -----------------------

struct MemoryReader {
    // Not owned: the vector must outlive the reader and stay unchanged while FFmpeg reads from it.
    const Bytes *data;
    std::size_t at = 0;
    static int Read(void *opaque, std::uint8_t *buf, int size)
    {
        auto *r = static_cast<MemoryReader *>(opaque);
        const std::size_t left = r->data->size() - r->at;
        // The end has to be reported as AVERROR_EOF; FFmpeg's read callbacks must not return 0 for
        // it.
        if (left == 0)
            return AVERROR_EOF;
        const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(size));
        std::memcpy(buf, r->data->data() + r->at, n);
        r->at += n;
        return static_cast<int>(n);
    }
};

TEST(PsPackerTest, FfmpegReadsThePackerBackAsH264)
{
    av_log_set_level(AV_LOG_ERROR);
    // Twelve frames with a key frame at every fifth index: 0, 5 and 10. That is where the three
    // key packets expected further down come from.
    const auto frames = gbsim::EncodeTestVideo(176, 144, 25, 12, 5);
    ASSERT_EQ(frames.size(), 12u);
    EXPECT_TRUE(frames[0].keyFrame);
    EXPECT_TRUE(frames[5].keyFrame);
    EXPECT_FALSE(frames[1].keyFrame);
    Bytes stream, elementary;
    gbsim::PsPackOptions options;
    options.maxPesPayload = 700; // several PES per frame
    options.audioPes = true;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        // Timestamps run on the 90 kHz MPEG clock, where 3600 ticks are one frame at 25 frames per
        // second.
        const Bytes pack = gbsim::PackAccessUnit(frames[i].bytes.data(), frames[i].bytes.size(), frames[i].keyFrame,
                                                 i * 3600, options);
        stream.insert(stream.end(), pack.begin(), pack.end());
        // The reference holds video bytes only, so any audio PES leaking into the video stream
        // would show up as a difference.
        elementary.insert(elementary.end(), frames[i].bytes.begin(), frames[i].bytes.end());
    }
    MemoryReader reader{&stream};
    // FFmpeg may free or replace this buffer, so it has to come from av_malloc and must later be
    // released through io->buffer, not through this pointer.
    auto *ioBuffer = static_cast<std::uint8_t *>(av_malloc(4096));
    AVIOContext *io = avio_alloc_context(ioBuffer, 4096, 0, &reader, &MemoryReader::Read, nullptr, nullptr);
    AVFormatContext *fmt = avformat_alloc_context();
    fmt->pb = io;
    // Naming the format skips probing, so the test can't pass through some other demuxer.
    ASSERT_EQ(avformat_open_input(&fmt, nullptr, av_find_input_format("mpeg"), nullptr), 0);
    ASSERT_GE(avformat_find_stream_info(fmt, nullptr), 0);
    int video = -1;
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            video = static_cast<int>(i);
    ASSERT_GE(video, 0);
    EXPECT_EQ(fmt->streams[video]->codecpar->codec_id, AV_CODEC_ID_H264);
    EXPECT_EQ(fmt->streams[video]->id, 0x1E0); // FFmpeg names a PS stream by its start code
    Bytes read;
    AVPacket *pkt = av_packet_alloc();
    std::size_t keyPackets = 0;
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == video) {
            // Packets are joined before comparing, so it doesn't matter how FFmpeg divides the
            // stream into packets.
            read.insert(read.end(), pkt->data, pkt->data + pkt->size);
            if (pkt->flags & AV_PKT_FLAG_KEY)
                ++keyPackets;
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    // The order matters: the format context uses `io` and, as the caller supplied it, doesn't free
    // it. The buffer goes next, while `io` can still be reached, and the context last.
    avformat_close_input(&fmt);
    av_freep(&io->buffer);
    avio_context_free(&io);
    EXPECT_EQ(read, elementary) << "the elementary stream comes back byte for byte";
    EXPECT_EQ(keyPackets, 3u);

    // Our own parser over the same stream: every frame but the last, in order.
    std::vector<Piece> pieces = FeedAll({stream});
    // The 12 packs give 11 pieces because no pack start follows the last one. Each piece must
    // equal a whole frame although the packer split frames into PES of at most 700 payload bytes
    // with audio among them.
    ASSERT_EQ(pieces.size(), frames.size() - 1);
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
        EXPECT_EQ(pieces[i].bytes, frames[i].bytes) << i;
        EXPECT_EQ(pieces[i].kind, frames[i].keyFrame ? 2 : 4) << i;
    }
}

} // namespace
