// The framing both echo floors of the round-trip benchmark read: the
// master's packet header of nine little-endian words, word 8 the body length
// in bytes. Shared by BareEchoServer (Boost.Asio) and EpollEchoServer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bench::echo {

inline constexpr std::size_t kHeader = 36;
inline constexpr std::uint32_t kMaxBody = 64u << 20;

// The bytes of the complete packets at the start of data[0, used); false
// when a header announces a body above the bound (an unusable stream).
inline bool CompletePackets(const std::uint8_t *data, std::size_t used, std::size_t &complete)
{
    complete = 0;
    while (used - complete >= kHeader) {
        const std::uint8_t *w = data + complete + 4 * 8;
        const std::uint32_t body =
            std::uint32_t(w[0]) | std::uint32_t(w[1]) << 8 | std::uint32_t(w[2]) << 16 | std::uint32_t(w[3]) << 24;
        if (body > kMaxBody)
            return false;
        if (used - complete < kHeader + body)
            break;
        complete += kHeader + body;
    }
    return true;
}

} // namespace bench::echo
