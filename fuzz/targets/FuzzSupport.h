// Small helpers shared by the fuzz entries: a deterministic chunking of the
// input (so a byte stream reaches the code in the pieces a socket might
// deliver) and a check that stops the run with a clear line when an
// invariant breaks. Header-only: every entry is its own program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzsupport {

// Aborts (the fuzzer records the input) when cond is false.
inline void Check(bool cond, const char *what)
{
    if (!cond) {
        std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
        std::abort();
    }
}

// UTF-16 text for a diagnostic line (non-ASCII as '?').
inline std::string Narrow(const std::u16string &s)
{
    std::string out;
    for (char16_t c : s)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

// Chunk sizes 1..64 from a seed: the same input always splits the same way.
class Chunker {
public:
    explicit Chunker(std::uint8_t seed) : state_(0x9E3779B9u ^ (std::uint32_t(seed) * 0x01000193u)) {}
    std::size_t Next(std::size_t left)
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        const std::size_t n = 1 + state_ % 64;
        return n < left ? n : left;
    }

private:
    std::uint32_t state_;
};

} // namespace fuzzsupport
