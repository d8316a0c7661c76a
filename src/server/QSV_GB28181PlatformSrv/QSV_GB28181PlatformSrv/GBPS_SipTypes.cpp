// Pure helpers of the SIP server object (see GBPS_SipTypes.h).
#include "GBPS_SipTypes.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace gbps {

// Stateless helpers that turn values into the text the SIP code sends and check or pick apart the
// text it receives. They cover play keys, PTZ command bytes, SDP editing and parsing, id checks
// and XML escaping. Results depend on the arguments alone, so no locking or call order is needed.
std::string PlayKeyPrefix(RequesterId requester)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%llx:", static_cast<unsigned long long>(requester));
    return buf;
}

// Requester 26 with channel X gives "1a:X". The colon ends the number, so a search by the prefix
// "1a:" does not match keys of requester 0x1a2.
std::string MakePlayKey(RequesterId requester, const std::string &channel) { return PlayKeyPrefix(requester) + channel; }

// Eight bytes in hex: three fixed, the command, the h, v and z speeds, then the low byte of the
// sum of the first seven. Action 1 at speed 32 gives A5 0F 01 08 00 20 00 and the sum DD.
std::string MakePtzCmd(int action, int speed, bool stop)
{
    // Keeps one byte, so each value prints as exactly two digits; a speed of 256 becomes 0.
    const unsigned s = static_cast<unsigned>(speed) & 0xFFu;
    unsigned cmd = 0, h = 0, v = 0, z = 0;
    if (stop) {
        // Actions 12 to 15 stop with 0x40, the bit their own commands share; the others stop with
        // 0. The speeds stay 0 either way.
        cmd = (action >= 12 && action <= 15) ? 0x40 : 0x00;
    } else {
        switch (action) {
        case 1: cmd = 0x08; v = s; break;
        case 2: cmd = 0x04; v = s; break;
        case 3: cmd = 0x02; h = s; break;
        case 4: cmd = 0x01; h = s; break;
        case 5: cmd = 0x0A; h = v = s; break;
        case 6: cmd = 0x09; h = v = s; break;
        case 7: cmd = 0x06; h = v = s; break;
        case 8: cmd = 0x05; h = v = s; break;
        // The speed goes into the high four bits, so only its low four count: 5 gives 0x50, 16
        // gives 0.
        case 10: cmd = 0x10; z = (s << 4) & 0xFFu; break;
        case 11: cmd = 0x20; z = (s << 4) & 0xFFu; break;
        case 12: cmd = 0x42; h = s; break;
        case 13: cmd = 0x41; h = s; break;
        case 14: cmd = 0x44; v = s; break;
        case 15: cmd = 0x48; v = s; break;
        default: break; // 9 (auto pan) and unknown actions: all zero, taken as a stop
        }
    }
    const unsigned bytes[7] = {0xA5, 0x0F, 0x01, cmd, h, v, z};
    unsigned sum = 0;
    for (unsigned b : bytes)
        sum += b;
    char out[17];
    std::snprintf(out, sizeof(out), "%02X%02X%02X%02X%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2], bytes[3],
                  bytes[4], bytes[5], bytes[6], sum & 0xFFu);
    return out;
}

// On failure `out` is left as it was. `originLine` must bring its own line end, because everything
// from "o=" up to "s=" is replaced.
int BuildAckBody(const std::string &answer, const std::string &originLine, std::string &out)
{
    const std::size_t o = answer.find("o=");
    if (o == std::string::npos)
        return -100;
    const std::size_t s = answer.find("s=", o);
    if (s == std::string::npos)
        return -200;
    out = answer.substr(0, o) + originLine + answer.substr(s);
    return 0;
}

namespace {
// The word after the last `token`: leading characters of `skip` passed over,
// then up to the next of them, all within `limit` characters of the token.
std::string WordAfterLast(const std::string &text, const std::string &token, const char *skip, std::size_t limit)
{
    const std::size_t at = text.rfind(token);
    if (at == std::string::npos)
        return {};
    const std::size_t begin = at + token.size();
    // The limit includes the leading blanks: 16 characters hold one space and the longest dotted
    // IPv4 address, 15 characters.
    const std::size_t end = std::min(text.size(), begin + limit);
    std::size_t p = begin;
    auto isSkip = [skip](char c) { return std::string_view(skip).find(c) != std::string_view::npos; };
    while (p < end && isSkip(text[p]))
        ++p;
    std::size_t q = p;
    while (q < end && !isSkip(text[q]))
        ++q;
    return text.substr(p, q - p);
}
} // namespace

void ParseSdpMedia(const std::string &sdp, std::string &port, std::string &address)
{
    port = WordAfterLast(sdp, "m=video", " \t\r\n", 8);
    address = WordAfterLast(sdp, "c=IN IP4", " \t\r\n", 16);
}

std::string CutTo(const std::string &text, std::size_t bytes) { return text.size() > bytes ? text.substr(0, bytes) : text; }

bool DecoderMediaAllowed(const std::string &address, const std::string &port, const std::string &decoderIp,
                         const std::vector<std::string> &allowed)
{
    // Digits and length are checked first, so stol below can neither throw nor overflow.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long number = std::stol(port);
    if (number < 1024 || number > 65535)
        return false;
    // Refused before the comparison, so an empty address cannot match an empty decoderIp.
    // Addresses are compared as plain text.
    if (address.empty())
        return false;
    if (address == decoderIp)
        return true;
    return std::find(allowed.begin(), allowed.end(), address) != allowed.end();
}

namespace {
// True for empty text, so each caller checks the length itself. Only ASCII digits count.
bool AllDigits(std::wstring_view id)
{
    return std::all_of(id.begin(), id.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}
} // namespace

bool IsGbDeviceId(std::wstring_view id) { return id.size() == 20 && AllDigits(id); }

bool IsGbDecoderChannel(std::wstring_view id) { return !id.empty() && id.size() <= 20 && AllDigits(id); }

bool IsGbCatalogueId(std::wstring_view id)
{
    // Accepts lengths 2, 4, 6, 8, 10 and 20; a three-digit code is refused.
    return IsGbDeviceId(id) || (id.size() >= 2 && id.size() <= 10 && id.size() % 2 == 0 && AllDigits(id));
}

// Reads the input once and writes to a separate string, so the ampersands it adds are not escaped
// again. Calling it on text already escaped would escape it twice.
std::string MansXmlText(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

} // namespace gbps
