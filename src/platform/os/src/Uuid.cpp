// UUID generation, formatting and parsing (see Uuid.h).
#include <plexa_os/Uuid.h>

#include <cstdio>
#include <cstring>
#include <sys/random.h>

namespace plexa::os {
namespace {

// Converts UUIDs between a Guid, its dashed hex text and fresh random bits. Both GuidFromString
// overloads share one Parse template, which takes each digit through HexValue and yields nullopt
// on bad input. The wide output is built from the narrow one, so the two forms can't differ.
template <class Ch> int HexValue(Ch c)
{
    if (c >= Ch('0') && c <= Ch('9'))
        return int(c - Ch('0'));
    if (c >= Ch('a') && c <= Ch('f'))
        return int(c - Ch('a')) + 10;
    if (c >= Ch('A') && c <= Ch('F'))
        return int(c - Ch('A')) + 10;
    return -1;
}

template <class Ch> std::optional<Guid> Parse(std::basic_string_view<Ch> t)
{
    // Braces count only as a pair: with just one the length is 37 and the next test refuses it.
    if (t.size() == 38 && t.front() == Ch('{') && t.back() == Ch('}'))
        t = t.substr(1, 36);
    if (t.size() != 36)
        return std::nullopt;
    unsigned char bytes[16];
    size_t b = 0;
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (t[i] != Ch('-'))
                return std::nullopt;
            ++i;
            continue;
        }
        // Pairs never straddle a dash, as each group has an even digit count; the last starts at
        // 34, so i + 1 stays in range.
        int hi = HexValue(t[i]), lo = HexValue(t[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes[b++] = static_cast<unsigned char>(hi * 16 + lo);
        i += 2;
    }
    Guid g;
    // Text order is most significant byte first: 9D 2A 7A F8 gives 0x9D2A7AF8 on any host. The
    // casts keep the shift by 24 out of signed int.
    g.Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    g.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    g.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    std::memcpy(g.Data4, bytes + 8, 8);
    return g;
}

} // namespace

Guid GenerateGuid()
{
    unsigned char r[16];
    size_t done = 0;
    while (done < sizeof r) {
        // getrandom may return fewer bytes than asked, so each pass requests only the rest.
        ssize_t n = getrandom(r + done, sizeof r - done, 0);
        if (n > 0)
            done += static_cast<size_t>(n);
    }
    Guid g;
    std::memcpy(&g, r, sizeof g);
    g.Data3 = static_cast<uint16_t>((g.Data3 & 0x0FFF) | 0x4000);  // version 4
    g.Data4[0] = static_cast<uint8_t>((g.Data4[0] & 0x3F) | 0x80); // RFC 4122 variant
    return g;
}

std::string GuidToString(const Guid &g)
{
    // 32 digits, 4 dashes and the terminating null.
    char buf[37];
    std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", g.Data1, g.Data2, g.Data3,
                  g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

std::wstring GuidToWString(const Guid &g)
{
    std::string s = GuidToString(g);
    // Widening char by char works because the text is pure ASCII.
    return std::wstring(s.begin(), s.end());
}

std::optional<Guid> GuidFromString(std::string_view text) { return Parse(text); }
std::optional<Guid> GuidFromString(std::wstring_view text) { return Parse(text); }

} // namespace plexa::os
