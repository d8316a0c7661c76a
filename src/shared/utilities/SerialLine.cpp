// Parser of the serial line mode texts (SerialLine.h).
#include <QCL_CommonHelper/SerialLine.h>

#include <array>

namespace shared {

namespace {

// Returns a view into the caller's characters, so it is valid only while the parsed text lives. A
// field of nothing but blanks and tabs comes back empty and fails the later checks.
std::string_view TrimSerialField(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// A whole field of decimal digits, at most 10 of them, within 32 bits.
std::optional<std::uint32_t> SerialFieldNumber(std::string_view s)
{
    // Ten digits keep the 64-bit sum below 10^10, so it cannot wrap before the 32-bit test:
    // "4294967295" passes, "4294967296" fails.
    if (s.empty() || s.size() > 10)
        return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

} // namespace

// Fields come in the order baud, parity, data bits, stop bits: "9600, N ,8,1" gives 9600, None, 8
// and 10 tenths. A field that fails ends the parse without a value, so no half-filled mode gets
// out.
std::optional<SerialLineMode> ParseSerialLineMode(std::string_view text)
{
    std::array<std::string_view, 4> fields;
    std::size_t n = 0;
    for (;;) {
        const std::size_t comma = text.find(',');
        // Tested before the store, which would otherwise write past the array.
        if (n == fields.size())
            return std::nullopt; // a fifth field
        // Without a further comma, substr(0, npos) takes the whole rest as the last field.
        fields[n++] = TrimSerialField(text.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    if (n != fields.size())
        return std::nullopt;

    SerialLineMode mode;
    const auto baud = SerialFieldNumber(fields[0]);
    if (!baud || *baud == 0)
        return std::nullopt;
    mode.baud = *baud;

    if (fields[1].size() != 1)
        return std::nullopt;
    switch (fields[1][0]) {
    case 'n': case 'N': mode.parity = SerialParity::None; break;
    case 'o': case 'O': mode.parity = SerialParity::Odd; break;
    case 'e': case 'E': mode.parity = SerialParity::Even; break;
    case 'm': case 'M': mode.parity = SerialParity::Mark; break;
    case 's': case 'S': mode.parity = SerialParity::Space; break;
    default: return std::nullopt;
    }

    const auto data = SerialFieldNumber(fields[2]);
    // The length test refuses "08", which SerialFieldNumber reads as 8.
    if (!data || fields[2].size() != 1 || *data < 5 || *data > 8)
        return std::nullopt;
    mode.dataBits = static_cast<std::uint8_t>(*data);

    // Compared as text, so "1.0" is refused; tenths let 1.5 fit an integer.
    if (fields[3] == "1")
        mode.stopBitsTenths = 10;
    else if (fields[3] == "1.5")
        mode.stopBitsTenths = 15;
    else if (fields[3] == "2")
        mode.stopBitsTenths = 20;
    else
        return std::nullopt;
    return mode;
}

} // namespace shared
