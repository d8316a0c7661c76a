// 64-bit result codes of the client protocol library: the module in the high
// 32 bits, the status in the low 32 bits, 0 meaning success.
#pragma once

#include <cstdint>

namespace plexa::protocol {

inline constexpr std::uint32_t kModuleProtocol = 0x50001;  // this library
inline constexpr std::uint32_t kModuleWaitError = 0x50002; // a failed wait
inline constexpr std::uint32_t kModuleNotInit = 0x10001;   // with kStatusNotInitialised

enum : std::uint32_t {
    kStatusOk = 0,
    kStatusPeerClosed = 0x1001,
    kStatusNoSocket = 0x1002,
    kStatusTimedOut = 0x1004,
    kStatusNotConnected = 0x1006,
    kStatusConnectionLost = 0x1008,
    kStatusKeepAliveFailed = 0x1009,
    kStatusNotInitialised = 0x1000,
    kStatusCancelled = 0xFFFFFFFF,
};

constexpr std::uint64_t MakeResult(std::uint32_t module, std::uint32_t status)
{
    return (std::uint64_t(module) << 32) | status;
}
constexpr std::uint32_t ResultStatus(std::uint64_t r) { return std::uint32_t(r); }
constexpr std::uint32_t ResultModule(std::uint64_t r) { return std::uint32_t(r >> 32); }

} // namespace plexa::protocol
