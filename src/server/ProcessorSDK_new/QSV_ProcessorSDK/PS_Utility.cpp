// Engine utilities: see PS_Utility.h.
#include "PS_Utility.h"

#include <QCL_CommonHelper/CodePage.h>
#include <QCL_CommonHelper/StringUtil.h>
#include <plexa_os/Paths.h>

#include <cwctype>
#include <limits>

namespace psdk {

// Splits and converts text, reads numbers, finds the folder of the protocol descriptions and files
// reported encoder URLs in a processor's record. The functions keep no state between calls, and
// odd input ends in an empty, partial or clamped result instead of an error code.
// RecordEncoderUrls builds on the others: it reads protocol numbers with ParseNumberText, compares
// encoder ids with EqualsNoCase, and holds the record's lock exclusively while it writes.
std::filesystem::path ProtocolFolder()
{
    std::filesystem::path dir = plexa::os::ModuleDir(reinterpret_cast<const void *>(&ProtocolFolder));
    if (dir.empty())
        dir = plexa::os::ExecutableDir();
    return dir / "ProcessorProtocol";
}

using namespace shared; // the text conversions

void SplitText(const std::wstring &text, const std::wstring &separator, std::vector<std::wstring> &pieces)
{
    pieces.clear();
    if (separator.empty()) {
        // An empty separator would match at every position without moving start, so the loop below
        // would never end; the whole text becomes the single piece instead.
        if (!text.empty())
            pieces.push_back(text);
        return;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::wstring::npos)
            break;
        // Leading or adjacent separators give at == start and add nothing: "a;;b" at ";" yields
        // "a" and "b".
        if (at > start)
            pieces.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    if (start < text.size())
        pieces.push_back(text.substr(start));
}

namespace {

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

} // namespace

std::int64_t ParseNumber64(const std::wstring &text)
{
    if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
        std::uint64_t value = 0;
        for (std::size_t i = 2; i < text.size(); ++i) {
            const int d = HexDigit(text[i]);
            if (d < 0)
                break;
            value = value * 16 + static_cast<unsigned>(d);
            // value is at most 0xFFFFFFFF before each step, so value * 16 + 15 cannot overflow 64
            // bits. "0x1FFFFFFFF" ends here as 4294967295.
            if (value > 0xFFFFFFFFull) {
                value = 0xFFFFFFFFull;
                break;
            }
        }
        return static_cast<std::int64_t>(value);
    }
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) {
        negative = text[i] == L'-';
        ++i;
    }
    // Accumulate the magnitude in unsigned arithmetic and clamp at the limits.
    const std::uint64_t limit = negative ? std::uint64_t(1) << 63 : (std::uint64_t(1) << 63) - 1;
    std::uint64_t magnitude = 0;
    bool clamped = false;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        const unsigned d = static_cast<unsigned>(text[i] - L'0');
        // Tested before multiplying, so magnitude never passes limit. After 922337203685477580 a
        // positive number still takes the digit 7 (quotient 922337203685477580), but 8 lowers the
        // quotient by one and clamps.
        if (magnitude > (limit - d) / 10) {
            clamped = true;
            break;
        }
        magnitude = magnitude * 10 + d;
    }
    if (clamped)
        return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    // Negating in unsigned arithmetic lets a magnitude of 2^63 become the lowest value without
    // signed overflow.
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

std::int32_t ParseNumberText(const std::wstring &text)
{
    // Wraps where ParseNumber64 clamps: "0xFFFFFFFF" gives -1 and "4294967296" gives 0.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(ParseNumber64(text))));
}

void ReplaceAll(std::wstring &text, const std::wstring &what, const std::wstring &with)
{
    if (what.empty())
        return;
    std::size_t at = 0;
    while ((at = text.find(what, at)) != std::wstring::npos) {
        text.replace(at, what.size(), with);
        // Stepping over the inserted text ends the loop even when it contains `what`, as in
        // replacing "a" by "aa".
        at += with.size();
    }
}

bool FindResultPair(const std::vector<ResultItem> &items, const std::wstring &name, std::wstring &value)
{
    for (const auto &item : items) {
        if (item.name == name) {
            value = item.value;
            return true;
        }
    }
    return false;
}

std::wstring ToWideText(const char *bytes, std::size_t count, CodePage page)
{
    if (!bytes || count == 0)
        return {};
    std::size_t n = 0;
    while (n < count && bytes[n] != 0)
        ++n;
    if (n == 0)
        return {};
    try {
        if (page == CodePage::Utf8)
            return UTF8ToUTF16(bytes, n);
        return AnsiToUTF16(bytes, n);
    } catch (...) {
        // A conversion that throws looks the same to the caller as empty input.
        return {};
    }
}

std::string FromWideText(const std::wstring &text, CodePage page)
{
    if (text.empty())
        return {};
    try {
        if (page == CodePage::Utf8)
            return UTF16ToUTF8(text);
        return UTF16ToAnsi(text);
    } catch (...) {
        return {};
    }
}

bool EqualsNoCase(const std::wstring &a, const std::wstring &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i])))
            return false;
    return true;
}

std::wstring ToUpperAscii(std::wstring text)
{
    for (auto &c : text)
        c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return text;
}

void RecordEncoderUrls(const std::vector<ResultItem> &items, const std::wstring &encoderId, ProcessorRecord *record)
{
    // The latest URL still waiting for a protocol number. A new URL replaces it, and a protocol
    // item with none waiting is skipped.
    std::wstring url;
    for (const auto &item : items) {
        if (item.name == L"DYRK_EncoderUrl") {
            url = item.value;
        } else if (item.name == L"DYRK_EncoderProtol") {
            if (!record || url.empty())
                continue;
            const int protocol = ParseNumberText(item.value) & 0xFF;
            bool matched = false;
            {
                SpinRWLockGuard guard(record->lock, true);
                // No stop at the first match: several output channels may name the same encoder,
                // and each gets the URL.
                for (auto &[key, entry] : record->signals) {
                    if (EqualsNoCase(entry.encoderId, encoderId)) {
                        entry.urlByProtocol[protocol] = url;
                        matched = true;
                    }
                }
            }
            // Cleared once recorded so that a second protocol item cannot reuse it; without a
            // match it stays for the next one.
            if (matched)
                url.clear();
        }
    }
}

std::vector<std::wstring> SplitKeepingEmpty(const std::wstring &text, wchar_t mark)
{
    std::vector<std::wstring> pieces;
    for (std::size_t at = 0;;) {
        const std::size_t next = text.find(mark, at);
        // at may equal text.size(), where substr gives "": "a." yields "a" and "", and empty text
        // yields one empty piece.
        pieces.push_back(text.substr(at, next == std::wstring::npos ? std::wstring::npos : next - at));
        if (next == std::wstring::npos)
            return pieces;
        at = next + 1;
    }
}

} // namespace psdk
