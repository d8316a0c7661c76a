// The simulated lower platform's MPEG program-stream packer: one pack per
// access unit (pack header; before key frames also the system header and the
// program stream map naming H.264, stream type 0x1B, for stream 0xE0), the
// access unit in video PES packets of at most 65,535 bytes each with its
// PTS. Written from the MPEG-2 systems layout, apart from the preview
// plug-in's demultiplexers; its output is checked with FFmpeg's reader.
#pragma once

#include <cstdint>
#include <vector>

namespace gbsim {

struct PsPackOptions {
    std::uint32_t maxPesPayload = 65535 - 8; // PES_packet_length at most 65,535 (3 flag bytes + PTS)
    bool audioPes = false;                   // an audio PES (0xC0) after the video, to be skipped by readers
};

// pts90k: the presentation time in 90 kHz units (33 bits are written).
std::vector<std::uint8_t> PackAccessUnit(const std::uint8_t *data, std::size_t length, bool keyFrame,
                                         std::uint64_t pts90k, const PsPackOptions &options = {});

// CRC-32/MPEG-2 of the program stream map.
std::uint32_t Crc32Mpeg(const std::uint8_t *data, std::size_t length);

} // namespace gbsim
