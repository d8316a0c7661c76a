// Reading back what the GB28181 link wrote: the frames of a byte stream
// (36-byte header, body of word 8's length) with their play items.
#pragma once

#include <GB28181CmdProtocol/GB28181CmdProtocol.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gbtest {

struct LinkFrame {
    std::uint32_t words[9] = {};
    std::u16string body;
    std::vector<gbproto::PlayItem> items;
};

inline std::vector<LinkFrame> ParseLinkFrames(const std::vector<std::uint8_t> &bytes)
{
    std::vector<LinkFrame> out;
    std::size_t at = 0;
    while (at + 36 <= bytes.size()) {
        LinkFrame f;
        for (int w = 0; w < 9; ++w)
            for (int b = 3; b >= 0; --b)
                f.words[w] = (f.words[w] << 8) | bytes[at + 4 * w + b];
        if (at + 36 + f.words[8] > bytes.size())
            break;
        for (std::size_t i = 0; i + 1 < f.words[8]; i += 2)
            f.body.push_back(static_cast<char16_t>(bytes[at + 36 + i] | (bytes[at + 37 + i] << 8)));
        f.items = gbproto::ReadPlayRequest(f.body.data(), f.body.size());
        out.push_back(std::move(f));
        at += 36 + f.words[8];
    }
    return out;
}

} // namespace gbtest
