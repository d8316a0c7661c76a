// The serial line modes the system writes into control strings and device
// settings ("1048576,n,8,1", "115200,n,8,1", "9600,N,8,1"): baud, parity,
// data bits, stop bits, comma separated. One parser for the sending-box
// library's serial bridges and the client's serial dialogs, so both accept
// and refuse the same texts.
#pragma once

#include <platform/export.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace shared {

enum class SerialParity : std::uint8_t { None, Odd, Even, Mark, Space };

struct SerialLineMode {
    std::uint32_t baud = 0;
    SerialParity parity = SerialParity::None;
    std::uint8_t dataBits = 8;
    // Stop bits in tenths: 10, 15 or 20.
    std::uint8_t stopBitsTenths = 10;
    bool operator==(const SerialLineMode &) const = default;
};

// "baud,parity,data,stop": baud a positive decimal number; parity one of
// n e o m s in either case; data bits 5 to 8; stop bits 1, 1.5 or 2. Blanks
// around a field are allowed; anything else (a missing or extra field, a
// zero baud, trailing text in a field) gives nothing.
PLEXA_API std::optional<SerialLineMode> ParseSerialLineMode(std::string_view text);

} // namespace shared
