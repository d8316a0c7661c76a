// The simulated lower platform's program-stream packer (see PsPacker.h).
#include "PsPacker.h"

#include <algorithm>

namespace gbsim {

namespace {

// Appends the low 16 bits, high byte first.
void Put16(std::vector<std::uint8_t> &out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void PackHeader(std::vector<std::uint8_t> &out, std::uint64_t scr90k)
{
    // The clock is 33 bits wide and wraps after about 26.5 hours at 90 kHz.
    const std::uint64_t scr = scr90k & 0x1FFFFFFFFull;
    const std::uint32_t muxRate = 6106; // units of 50 bytes/s, about 2.4 Mbit/s (informative only)
    out.insert(out.end(), {0x00, 0x00, 0x01, 0xBA});
    // The clock is split into 3, 15 and 15 bits with a marker bit after each group, so the shifts
    // don't fall on byte borders. For 3600 the six bytes are 44 00 04 70 84 01.
    out.push_back(static_cast<std::uint8_t>(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03)));
    out.push_back(static_cast<std::uint8_t>(scr >> 20));
    out.push_back(static_cast<std::uint8_t>(((scr >> 12) & 0xF8) | 0x04 | ((scr >> 13) & 0x03)));
    out.push_back(static_cast<std::uint8_t>(scr >> 5));
    out.push_back(static_cast<std::uint8_t>(((scr << 3) & 0xF8) | 0x04)); // SCR extension 0
    out.push_back(0x01);
    // The 22-bit rate is followed by two marker bits: 6106 gives 00 5F 6B.
    out.push_back(static_cast<std::uint8_t>(muxRate >> 14));
    out.push_back(static_cast<std::uint8_t>(muxRate >> 6));
    out.push_back(static_cast<std::uint8_t>(((muxRate << 2) & 0xFC) | 0x03));
    out.push_back(0xF8); // reserved, no stuffing
}

void SystemHeader(std::vector<std::uint8_t> &out)
{
    out.insert(out.end(), {0x00, 0x00, 0x01, 0xBB});
    // Counts the bytes after this field: 6 fixed ones and two 3-byte stream entries. A further
    // entry would need 3 more.
    Put16(out, 12);
    const std::uint32_t rateBound = 6106;
    out.push_back(static_cast<std::uint8_t>(0x80 | (rateBound >> 15)));
    out.push_back(static_cast<std::uint8_t>(rateBound >> 7));
    out.push_back(static_cast<std::uint8_t>((rateBound << 1) | 0x01));
    out.push_back(0x04); // audio bound 1, not fixed, not constrained
    out.push_back(0xE1); // locks, marker, video bound 1
    out.push_back(0xFF); // no packet rate restriction, reserved
    out.insert(out.end(), {0xE0, 0xE0, 0xE8}); // video: buffer scale 1 (1024 bytes), 232 KiB
    out.insert(out.end(), {0xC0, 0xC0, 0x20}); // audio: buffer scale 0 (128 bytes)
}

void ProgramStreamMap(std::vector<std::uint8_t> &out, bool withAudio)
{
    // Bytes 4 and 5 are a placeholder for the length, filled in once the entries are known.
    std::vector<std::uint8_t> map = {0x00, 0x00, 0x01, 0xBC, 0x00, 0x00, 0xE0, 0xFF, 0x00, 0x00};
    std::vector<std::uint8_t> entries = {0x1B, 0xE0, 0x00, 0x00};
    if (withAudio)
        entries.insert(entries.end(), {0x90, 0xC0, 0x00, 0x00}); // G.711 A-law
    Put16(map, static_cast<std::uint32_t>(entries.size()));
    map.insert(map.end(), entries.begin(), entries.end());
    // Leaves out the 6 bytes up to and including the length field and adds the 4 CRC bytes still
    // to come: 16 - 6 + 4 = 14 without audio, 18 with it.
    const std::uint32_t length = static_cast<std::uint32_t>(map.size() - 6 + 4);
    map[4] = static_cast<std::uint8_t>(length >> 8);
    map[5] = static_cast<std::uint8_t>(length);
    // Must follow the length patch, since the checksum covers those bytes too.
    const std::uint32_t crc = Crc32Mpeg(map.data(), map.size());
    for (int s = 24; s >= 0; s -= 8)
        map.push_back(static_cast<std::uint8_t>(crc >> s));
    out.insert(out.end(), map.begin(), map.end());
}

void Pes(std::vector<std::uint8_t> &out, std::uint8_t streamId, const std::uint8_t *data, std::size_t n,
         std::uint64_t pts)
{
    const std::uint64_t p = pts & 0x1FFFFFFFFull;
    out.insert(out.end(), {0x00, 0x00, 0x01, streamId});
    // The 8 extra bytes are two flag bytes, the header length and the 5-byte PTS. The field has 16
    // bits, so n may be at most 65527; PackAccessUnit cuts the data to fit.
    Put16(out, static_cast<std::uint32_t>(n + 8));
    out.push_back(0x80); // '10', not scrambled
    out.push_back(0x80); // PTS only
    out.push_back(5);
    // The PTS is split 3, 15, 15 with a marker bit ending each group: 3600 gives 21 00 01 1C 21.
    out.push_back(static_cast<std::uint8_t>(0x21 | ((p >> 29) & 0x0E)));
    out.push_back(static_cast<std::uint8_t>(p >> 22));
    out.push_back(static_cast<std::uint8_t>(((p >> 14) & 0xFE) | 0x01));
    out.push_back(static_cast<std::uint8_t>(p >> 7));
    out.push_back(static_cast<std::uint8_t>(((p << 1) & 0xFE) | 0x01));
    out.insert(out.end(), data, data + n);
}

} // namespace

// Works from the highest bit down with no final inversion, so running it over a map with its CRC
// appended gives 0. Empty input returns the start value 0xFFFFFFFF.
std::uint32_t Crc32Mpeg(const std::uint8_t *data, std::size_t length)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= std::uint32_t(data[i]) << 24;
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

std::vector<std::uint8_t> PackAccessUnit(const std::uint8_t *data, std::size_t length, bool keyFrame,
                                         std::uint64_t pts90k, const PsPackOptions &options)
{
    std::vector<std::uint8_t> out;
    out.reserve(length + 64 + length / 4096);
    // The frame's PTS also serves as the pack's clock reference.
    PackHeader(out, pts90k);
    // The stream map goes before each key frame, so a receiver that joins late learns the codecs
    // where it can start decoding.
    if (keyFrame) {
        SystemHeader(out);
        ProgramStreamMap(out, options.audioPes);
    }
    // Keeps the piece size within 1 to 65527: 0 would never advance and more would overflow the
    // PES length. At the upper limit 150000 bytes split into 65527, 65527 and 18946.
    const std::size_t step = std::max<std::uint32_t>(1, std::min<std::uint32_t>(options.maxPesPayload, 65535 - 8));
    std::size_t at = 0;
    // The body runs at least once, so an empty access unit still gives one PES with no payload.
    // Pieces of one unit share its PTS.
    do {
        const std::size_t n = std::min(step, length - at);
        Pes(out, 0xE0, data + at, n, pts90k);
        at += n;
    } while (at < length);
    if (options.audioPes) {
        const std::uint8_t silence[160] = {};
        Pes(out, 0xC0, silence, sizeof silence, pts90k);
    }
    return out;
}

} // namespace gbsim
