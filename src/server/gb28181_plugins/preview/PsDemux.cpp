// The program-stream demultiplexers (see PsDemux.h).
#include "PsDemux.h"

#include "GbLog.h"

#include <algorithm>
#include <cstring>

namespace gbpreview {

namespace {

constexpr std::uint8_t kPackStart[4] = {0x00, 0x00, 0x01, 0xBA};
constexpr std::uint8_t kVideoPesStart[4] = {0x00, 0x00, 0x01, 0xE0};

// Reads four bytes unconditionally, so the caller must have checked that they exist.
bool At(const std::uint8_t *p, const std::uint8_t (&code)[4]) { return std::memcmp(p, code, 4) == 0; }

std::uint32_t PsBe16(const std::uint8_t *p) { return (std::uint32_t(p[0]) << 8) | p[1]; }

} // namespace

// Expects a four-byte start code, so that the fifth byte is the H.264 NAL header with the type in
// its low five bits: 0x67 is type 7 and gives 2, 0x41 is type 1 and gives 4, 0x65 is type 5 and
// gives 5. Under five bytes nothing is read, so an empty piece may have a null pointer.
int PieceKind(const std::uint8_t *data, std::uint32_t length)
{
    if (length < 5)
        return kKindOther;
    const int type = data[4] & 0x1F;
    return type == 7 ? kKindKey : type == 1 ? kKindSlice : kKindOther;
}

// ---------------------------------------------------------------------------
// BitProcess
// ---------------------------------------------------------------------------

BitProcess::BitProcess(const std::uint8_t *data, std::uint32_t bytes) : m_data(data), m_total(std::uint64_t(bytes) * 8) {}

std::uint32_t BitProcess::Peek(int bits) const
{
    std::uint32_t value = 0;
    std::uint64_t pos = m_pos;
    for (int i = 0; i < bits; ++i, ++pos) {
        value <<= 1;
        if (pos < m_total)
            value |= (m_data[pos >> 3] >> (7 - (pos & 7))) & 1u;
    }
    return value;
}

// Past the end the result is padded with zeros and Skip sets the overrun mark, so a parser may
// read several fields and test Overrun once.
std::uint32_t BitProcess::Read(int bits)
{
    const std::uint32_t value = Peek(bits);
    Skip(static_cast<std::uint64_t>(bits));
    return value;
}

void BitProcess::Skip(std::uint64_t bits)
{
    if (bits > BitsLeft()) {
        // The mark is never cleared, and moving to the end makes BitsLeft 0, which ends loops that
        // run on it.
        m_overrun = true;
        m_pos = m_total;
        return;
    }
    m_pos += bits;
}

bool BitProcess::CopyBytes(std::uint8_t *out, std::uint32_t count)
{
    // Checked for the whole count up front, so a failed copy writes nothing to out.
    if (std::uint64_t(count) * 8 > BitsLeft()) {
        m_overrun = true;
        m_pos = m_total;
        return false;
    }
    if ((m_pos & 7) == 0) {
        std::memcpy(out, m_data + (m_pos >> 3), count);
        m_pos += std::uint64_t(count) * 8;
        return true;
    }
    for (std::uint32_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(Read(8));
    return true;
}

// ---------------------------------------------------------------------------
// PSParse
// ---------------------------------------------------------------------------

PSParse::PSParse(FrameCallback callback, void *user) : m_callback(callback), m_user(user) {}

PSParse::~PSParse() = default;

int PSParse::Feed(const std::uint8_t *data, std::uint32_t count)
{
    if (!data || count == 0)
        return 0;
    // The sum is 64-bit so that a large count cannot wrap below the limit. After the reset the
    // current payload opens the new buffer, unless it alone reaches the limit.
    if (std::uint64_t(m_input.size()) + count >= kPsInputLimit) {
        // A stream without a second pack start would fill the buffer for
        // good: empty it and resynchronise at the next pack start.
        ++m_resyncs;
        GB_LOG_DEBUG(L"PS input buffer full without a pack end; resynchronising ({0})", m_resyncs);
        m_input.clear();
        m_packStarts.clear();
        m_scan = 0;
        m_es.clear();
        if (count >= kPsInputLimit)
            return 0;
    }
    m_input.insert(m_input.end(), data, data + count);
    const std::uint32_t length = static_cast<std::uint32_t>(m_input.size());
    // Resume 4 bytes early so a start code split over two payloads is found.
    std::uint32_t from = m_scan < 5 ? 0 : m_scan - 4;
    // The bound leaves the last four bytes' position for the next call: with 100 bytes, i stops at
    // 95 and the next scan starts at 96, so no position is missed.
    for (std::uint32_t i = from; i + 4 < length; ++i) {
        if (m_input[i] == 0 && m_input[i + 1] == 0 && m_input[i + 2] == 1 && m_input[i + 3] == 0xBA) {
            if (m_packStarts.empty() || i > m_packStarts.back())
                m_packStarts.push_back(i);
        }
    }
    m_scan = length;
    if (m_packStarts.size() < 2)
        return 0;
    GB_LOG_DEBUG(L"Already Find BA");
    // Each pack ends where the next begins: starts at 0, 1400 and 3000 give packs of 1400 and 1600
    // bytes, and the bytes from 3000 on stay buffered.
    for (std::size_t k = 0; k + 1 < m_packStarts.size(); ++k)
        ProcessPack(m_packStarts[k], m_packStarts[k + 1] - m_packStarts[k]);
    // The newest pack waits for the next pack start.
    const std::uint32_t tail = m_packStarts.back();
    m_input.erase(m_input.begin(), m_input.begin() + tail);
    m_scan = static_cast<std::uint32_t>(m_input.size());
    // The kept pack now begins at offset 0, so its start is recorded again as 0 and is not
    // searched for.
    m_packStarts.assign(1, 0);
    return 0;
}

void PSParse::ProcessPack(std::uint32_t start, std::uint32_t length)
{
    const std::uint8_t *pack = m_input.data() + start;
    // Fourteen bytes are the fixed pack header, and pack[13] is read next.
    if (length < 14)
        return;
    // The result is 0 to 7, inside the 14-byte header, so the search cannot begin beyond the first
    // PES.
    std::uint32_t first = static_cast<std::uint32_t>((pack[13] - 2) & 7);
    std::uint32_t video = length;
    for (std::uint32_t i = first; i + 4 <= length; ++i) {
        if (At(pack + i, kVideoPesStart)) {
            video = i;
            break;
        }
    }
    if (video == length)
        return;
    std::vector<std::uint32_t> positions;
    // Follows the PES length fields from the first video PES: a length of 258 puts the next one 6
    // + 258 = 264 bytes on. A PES of another stream is listed too and ignored by PesStep. The
    // position is 64-bit and checked against the pack before each read.
    for (std::uint64_t pos = video; pos < length;) {
        positions.push_back(static_cast<std::uint32_t>(pos));
        if (pos + 6 > length)
            break;
        pos += std::uint64_t(PsBe16(pack + pos + 4)) + 6;
    }
    for (std::size_t k = 0; k < positions.size(); ++k) {
        const std::uint32_t end = k + 1 < positions.size() ? positions[k + 1] : length;
        // The last PES extends to the end of the pack, and its flag makes PesStep deliver, so a
        // pack with a video PES gives one callback.
        PesStep(pack + positions[k], end - positions[k], k + 1 == positions.size());
    }
}

void PSParse::PesStep(const std::uint8_t *pes, std::uint32_t count, bool last)
{
    if (count >= 9 && At(pes, kVideoPesStart)) {
        const std::uint32_t headerLength = pes[8];
        // The length field counts what follows it, including two flag bytes, the header-length
        // byte and the header itself. Length 1000 with a header of 10 leaves 1000 - 10 - 3 = 987
        // bytes, starting at byte 19. Signed, because a bad length can make it negative.
        const std::int64_t payload = std::int64_t(PsBe16(pes + 4)) - headerLength - 3;
        const std::uint64_t begin = 9 + std::uint64_t(headerLength);
        if (payload > 0 && begin < count) {
            // A PES longer than what its pack holds is clipped to the pack.
            // The gathered bytes of one pack stay below the input buffer's
            // limit, so they need no limit of their own.
            const std::uint64_t take = std::min<std::uint64_t>(std::uint64_t(payload), count - begin);
            m_es.insert(m_es.end(), pes + begin, pes + begin + take);
        }
    }
    // Reached for a non-video last PES as well, so the video bytes gathered before it are still
    // delivered. With nothing gathered, the callback gets length 0 and kind 5.
    if (!last)
        return;
    if (m_callback) {
        m_callback(PieceKind(m_es.data(), static_cast<std::uint32_t>(m_es.size())), m_es.data(),
                   static_cast<std::uint32_t>(m_es.size()), m_user);
    }
    m_es.clear();
}

// ---------------------------------------------------------------------------
// ProgramStream
// ---------------------------------------------------------------------------

ProgramStream::ProgramStream(FrameCallback callback, void *user) : m_callback(callback), m_user(user) {}

ProgramStream::~ProgramStream() = default;

bool ProgramStream::Parse(const std::uint8_t *data, std::uint32_t count)
{
    // Both are per frame: a stream type from an earlier frame's map does not carry over. m_out
    // keeps its storage, and m_outLength alone says how much of it is valid.
    m_videoStreamType = 0;
    m_outLength = 0;
    if (!data)
        return false;
    BitProcess bits(data, count);
    // A frame may hold several packs, whose video is joined into one piece. Fewer than four bytes
    // at the end are ignored.
    while (bits.BitsLeft() >= 32) {
        if (bits.Peek(32) != 0x000001BA || !ParsePack(bits)) {
            m_outLength = 0;
            return false;
        }
    }
    // A frame without video payload is still a success, just without a callback.
    if (m_outLength > 0 && m_callback)
        m_callback(static_cast<int>(m_videoStreamType), m_out.data(), m_outLength, m_user);
    return true;
}

bool ProgramStream::ParsePack(BitProcess &bits)
{
    if (bits.Read(32) != 0x000001BA || bits.Read(2) != 1)
        return false; // not an MPEG-2 pack
    // Together with the start code and the two marker bits, these fields make up the 14-byte
    // header: 32 + 2 + 46 + 22 + 7 + 3 = 112 bits. The last three bits count the stuffing bytes, 0
    // to 7, that are skipped after it.
    bits.Skip(46);
    bits.Read(22);
    bits.Skip(7);
    bits.Skip(std::uint64_t(bits.Read(3)) * 8);
    if (bits.Overrun())
        return false;
    // The system header is optional and is passed over by its own length.
    if (bits.BitsLeft() >= 32 && bits.Peek(32) == 0x000001BB) {
        bits.Read(32);
        bits.Skip(std::uint64_t(bits.Read(16)) * 8);
        if (bits.Overrun())
            return false;
    }
    while (bits.BitsLeft() >= 32) {
        const std::uint32_t code = bits.Peek(32);
        // Only peeked at, so the start code is still there for Parse to open the next pack with.
        if (code == 0x000001BA)
            return true;
        if (code == 0x000001BC) {
            if (!ParseMap(bits))
                return false;
        } else if ((code >> 8) == 0x000001) {
            if (!ParsePes(bits))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool ProgramStream::ParseMap(BitProcess &bits)
{
    if (bits.Read(32) != 0x000001BC)
        return false;
    bits.Read(16); // map length
    bits.Read(1);
    bits.Skip(2);
    bits.Read(5);
    bits.Skip(8);
    bits.Skip(std::uint64_t(bits.Read(16)) * 8);
    // Signed, since an entry whose info length exceeds the rest takes it below zero, which ends
    // the loop.
    std::int64_t left = bits.Read(16);
    while (left > 0 && !bits.Overrun()) {
        const std::uint32_t streamType = bits.Read(8);
        const std::uint32_t streamId = bits.Read(8);
        const std::uint32_t infoLength = bits.Read(16);
        bits.Skip(std::uint64_t(infoLength) * 8);
        // Ids 0xE0 to 0xEF are video streams; with several, the last entry wins. An H.264 entry of
        // type 0x1B makes the callback's kind 27.
        if (streamId >= 0xE0 && streamId <= 0xEF)
            m_videoStreamType = streamType;
        // An entry takes four bytes (type, id, info length) plus its info.
        left -= std::int64_t(infoLength) + 4;
    }
    bits.Read(32); // CRC, not checked
    return !bits.Overrun();
}

bool ProgramStream::ParsePes(BitProcess &bits)
{
    if (bits.Read(24) != 0x000001)
        return false;
    const std::uint32_t streamId = bits.Read(8);
    const std::uint32_t length = bits.Read(16);
    if (bits.Overrun())
        return false;
    // Audio and other streams are skipped by length, but one that runs past the data still drops
    // the frame.
    if (streamId < 0xE0 || streamId > 0xEF) {
        bits.Skip(std::uint64_t(length) * 8);
        return !bits.Overrun();
    }
    if (bits.Read(2) != 2)
        return false; // no "10" marker
    bits.Skip(14);
    const std::uint32_t headerLength = bits.Read(8);
    bits.Skip(std::uint64_t(headerLength) * 8);
    if (bits.Overrun())
        return false;
    const std::int64_t payload = std::int64_t(length) - headerLength - 3;
    if (payload <= 0)
        return true; // a PES shorter than its header adds nothing
    // Tested before the buffer grows, so a large length cannot cause a large allocation.
    if (std::uint64_t(m_outLength) + std::uint64_t(payload) > kPsOutputLimit) {
        GB_LOG_DEBUG(L"PS frame over {0} bytes dropped", kPsOutputLimit);
        return false;
    }
    // Grows at least twofold to avoid a resize per PES, capped at the limit: with 100000 bytes
    // held and 120000 needed it becomes 200000.
    if (m_out.size() < m_outLength + std::size_t(payload))
        m_out.resize(std::min<std::size_t>(kPsOutputLimit, std::max<std::size_t>(m_outLength + payload, m_out.size() * 2)));
    // Fails when the PES claims more bytes than the frame has left; m_outLength is then not
    // advanced and Parse drops the frame.
    if (!bits.CopyBytes(m_out.data() + m_outLength, static_cast<std::uint32_t>(payload)))
        return false;
    m_outLength += static_cast<std::uint32_t>(payload);
    return true;
}

} // namespace gbpreview
