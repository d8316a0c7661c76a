// Text tools of QCL_CommonHelper: Unicode conversions, validators, formatting,
// splitting, trimming, case mapping and hexadecimal text.
//
// The conversion cores decode one whole character at a time straight into the
// result, so no character can ever be split at a buffer boundary and the result
// does not depend on the input's length. A malformed or cut sequence anywhere
// empties the result: callers treat an empty result as "not convertible".
#include <QCL_CommonHelper/StringUtil.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <memory>

namespace shared {

// ============================================================================
// Unicode conversion cores
// ============================================================================
namespace {

// Written by toWideUnit and appendUtf16Units for values they cannot encode. The UTF-8 writer does
// not use it: appendUtf8 reports failure instead.
constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool isHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Strict UTF-8 decoding after the Unicode Standard's table of well-formed byte
// sequences: overlong forms, encoded surrogates, values above U+10FFFF, stray
// continuation bytes and cut sequences all fail.
template <typename Sink> bool decodeUtf8(const char *data, size_t length, Sink &&sink)
{
    // Bytes are read as unsigned, because with a signed char the values from 0x80 up would be
    // negative and miss the range tests below.
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    size_t i = 0;
    while (i < length) {
        const unsigned b0 = p[i];
        if (b0 < 0x80) {
            sink(static_cast<char32_t>(b0));
            ++i;
            continue;
        }
        // Number of continuation bytes the lead byte announces. Leads of 5- and 6-byte forms are
        // classified here too but refused below, so extra is 1 to 3 once decoding starts.
        size_t extra = 0;
        if (b0 >= 0xC0 && b0 <= 0xDF)
            extra = 1;
        else if (b0 >= 0xE0 && b0 <= 0xEF)
            extra = 2;
        else if (b0 >= 0xF0 && b0 <= 0xF7)
            extra = 3;
        else if (b0 >= 0xF8 && b0 <= 0xFB)
            extra = 4;
        else if (b0 >= 0xFC)
            extra = 5;
        else
            return false; // continuation byte without a lead byte
        // i is below length, so the subtraction cannot wrap. With E2 82 at the very end, 2 bytes
        // are left and extra is 2, so it fails. Past this test, p[i + 1] to p[i + extra] can be
        // read.
        if (length - i <= extra)
            return false; // cut off at the end
        if (b0 < 0xC2 || b0 > 0xF4)
            return false; // overlong 2-byte forms, 5- and 6-byte forms, > U+10FFFF
        // The lead byte narrows the range of the second byte only. E0 and F0 raise the lower bound
        // to shut out overlong forms, ED lowers the upper bound to shut out surrogates, and F4
        // lowers it to stop at U+10FFFF.
        unsigned lo = 0x80, hi = 0xBF;
        if (b0 == 0xE0)
            lo = 0xA0;
        else if (b0 == 0xED)
            hi = 0x9F;
        else if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F;
        const unsigned b1 = p[i + 1];
        if (b1 < lo || b1 > hi)
            return false;
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for extra 1, 2 or
        // 3. E2 82 AC goes through 0x2 and 0x82 to 0x20AC.
        char32_t cp = b0 & (0x3F >> extra);
        cp = (cp << 6) | (b1 & 0x3F);
        for (size_t k = 2; k <= extra; ++k) {
            const unsigned b = p[i + k];
            if (b < 0x80 || b > 0xBF)
                return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        sink(cp);
        i += extra + 1;
    }
    return true;
}

// Surrogate code points are written as 3-byte sequences (they can come from a
// lone surrogate in UTF-16 input); values above U+10FFFF fail.
bool appendUtf8(std::string &out, uint32_t cp)
{
    // The limits select the shortest form, so U+20AC takes the third branch and becomes E2 82 AC.
    // A failing call appends nothing but leaves the output of earlier calls in place; clearing it
    // is up to the caller.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp <= kMaxCodePoint) {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        return false;
    }
    return true;
}

// Decodes UTF-16 units (held in any unit type): pairs are joined, a high
// surrogate as the last unit fails, other lone surrogates pass through. Units
// above 0xFFFF (wide strings on Linux already hold code points) pass as they are.
template <typename Unit, typename Sink> bool decodeUtf16(const Unit *data, size_t length, Sink &&sink)
{
    for (size_t i = 0; i < length; ++i) {
        const uint32_t u = static_cast<uint32_t>(data[i]);
        if (isHighSurrogate(u)) {
            // A high surrogate in last place counts as cut input. One followed by something other
            // than a low surrogate goes to the sink alone, and the unit after it is read in its
            // own turn.
            if (i + 1 == length)
                return false;
            const uint32_t next = static_cast<uint32_t>(data[i + 1]);
            if (isLowSurrogate(next)) {
                // Each half carries ten bits: D83D DE00 gives 0xF400 + 0x200 + 0x10000 = 0x1F600.
                // The additional ++i skips the low half, which would otherwise be passed on a
                // second time.
                sink(((u - 0xD800) << 10) + (next - 0xDC00) + 0x10000);
                ++i;
                continue;
            }
        }
        sink(u);
    }
    return true;
}

// Code point to one wide unit (Linux): surrogates and values above U+10FFFF
// become U+FFFD, as they would in UTF-16.
wchar_t toWideUnit(uint32_t cp)
{
    // Covers negative elements from the int based UTF-32 texts as well: as unsigned values they
    // lie far above U+10FFFF.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > kMaxCodePoint)
        return static_cast<wchar_t>(kReplacement);
    return static_cast<wchar_t>(cp);
}

// Cannot fail, unlike appendUtf8: it adds one unit, or two for code points from 0x10000 up.
void appendUtf16Units(std::u16string &out, uint32_t cp)
{
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > kMaxCodePoint) {
        out.push_back(static_cast<char16_t>(kReplacement));
    } else if (cp >= 0x10000) {
        // Reverses the pair arithmetic of decodeUtf16: 0x1F600 less 0x10000 is 0xF600, whose upper
        // ten bits give D83D and lower ten bits DE00.
        out.push_back(static_cast<char16_t>(((cp - 0x10000) >> 10) + 0xD800));
        out.push_back(static_cast<char16_t>(((cp - 0x10000) & 0x3FF) + 0xDC00));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

} // namespace

// Writes one wide unit for each code point and no surrogate pairs, which relies on a 32-bit
// wchar_t. Null, empty and malformed input give the same empty result, so a caller that must tell
// them apart has to look at the input.
std::wstring UTF8ToUTF16(const char *utf8, size_t length)
{
    // With the length at zero, the scan and the range constructor below work on an empty range and
    // never read through the null pointer.
    if (!utf8)
        length = 0;
    // Stored texts (ids, names, settings) are mostly ASCII: the leading ASCII
    // run is widened in one pass, and only what follows it is decoded a
    // character at a time. Reading 100,000 signals converts half a million
    // such texts.
    const auto *p = reinterpret_cast<const unsigned char *>(utf8);
    size_t ascii = 0;
    while (ascii < length && p[ascii] < 0x80)
        ++ascii;
    std::wstring out(p, p + ascii);
    if (ascii == length)
        return out;
    out.reserve(length);
    // The ASCII run ends on a character boundary, since bytes below 0x80 are whole characters in
    // UTF-8, so decoding can start there. On failure the ASCII part already in out is dropped as
    // well.
    if (!decodeUtf8(utf8 + ascii, length - ascii, [&](char32_t cp) { out.push_back(static_cast<wchar_t>(cp)); }))
        out.clear();
    return out;
}

std::wstring UTF8ToUTF16(const std::string &utf8) { return UTF8ToUTF16(utf8.data(), utf8.size()); }

std::string UTF16ToUTF8(const wchar_t *text, size_t length)
{
    std::string out;
    if (!text || length == 0)
        return out;
    out.reserve(length);
    bool ok = true;
    // decodeUtf16 ignores what the sink does and cannot be stopped by it. The flag therefore
    // remembers the first failed append and turns the remaining calls into no-ops. It is read
    // again after the call, so a decoding failure and an append failure both empty the result.
    ok = decodeUtf16(text, length,
                     [&](uint32_t cp) {
                         if (ok && !appendUtf8(out, cp))
                             ok = false;
                     }) &&
         ok;
    if (!ok)
        out.clear();
    return out;
}

std::string UTF16ToUTF8(const std::wstring &text) { return UTF16ToUTF8(text.data(), text.size()); }

// One element for each code point, so the size of the result is the number of code points in the
// text.
UTF32String UTF8ToUTF32(const char *utf8, size_t length)
{
    UTF32String out;
    if (!utf8 || length == 0)
        return out;
    out.reserve(length);
    if (!decodeUtf8(utf8, length, [&](char32_t cp) { out.push_back(static_cast<int>(cp)); }))
        out.clear();
    return out;
}

UTF32String UTF8ToUTF32(const std::string &utf8) { return UTF8ToUTF32(utf8.data(), utf8.size()); }

std::string UTF32ToUTF8(const int *utf32, size_t length)
{
    std::string out;
    if (!utf32 || length == 0)
        return out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        // A negative element becomes a huge unsigned value and fails, while a surrogate value
        // passes as three bytes. One failing element empties the whole result.
        if (!appendUtf8(out, static_cast<uint32_t>(utf32[i]))) {
            out.clear();
            break;
        }
    }
    return out;
}

std::string UTF32ToUTF8(const UTF32String &utf32) { return UTF32ToUTF8(utf32.data(), utf32.size()); }

// A lone surrogate that decodeUtf16 lets through is stored as it is; it turns into U+FFFD if the
// result later goes through UTF32ToUTF16.
UTF32String UTF16ToUTF32(const wchar_t *text, size_t length)
{
    UTF32String out;
    if (!text || length == 0)
        return out;
    out.reserve(length);
    if (!decodeUtf16(text, length, [&](uint32_t cp) { out.push_back(static_cast<int>(cp)); }))
        out.clear();
    return out;
}

UTF32String UTF16ToUTF32(const std::wstring &text) { return UTF16ToUTF32(text.data(), text.size()); }

// Replaces where UTF32ToUTF8 fails: a bad element becomes U+FFFD in its own place, so the result
// has as many units as the input.
std::wstring UTF32ToUTF16(const int *utf32, size_t length)
{
    std::wstring out;
    if (!utf32 || length == 0)
        return out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i)
        out.push_back(toWideUnit(static_cast<uint32_t>(utf32[i])));
    return out;
}

std::wstring UTF32ToUTF16(const UTF32String &utf32) { return UTF32ToUTF16(utf32.data(), utf32.size()); }

std::u16string UTF8ToU16String(const std::string &utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    // decodeUtf8 has already refused surrogates and values above U+10FFFF, so no U+FFFD is put in
    // here: bad input gives an empty result.
    if (!decodeUtf8(utf8.data(), utf8.size(), [&](char32_t cp) { appendUtf16Units(out, cp); }))
        out.clear();
    return out;
}

std::string UTF16ToUTF8(const char16_t *text, size_t length)
{
    std::string out;
    if (!text || length == 0)
        return out;
    out.reserve(length);
    // Units are 16-bit, so every decoded value is at most U+10FFFF.
    if (!decodeUtf16(text, length, [&](uint32_t cp) { appendUtf8(out, cp); }))
        out.clear();
    return out;
}

std::string UTF16ToUTF8(const std::u16string &text) { return UTF16ToUTF8(text.data(), text.size()); }

// Takes each wide character as a complete code point and does not join pairs. Two wide characters
// holding D83D and DE00 therefore become two U+FFFD, not one character.
std::u16string WideToU16String(const std::wstring &text)
{
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        appendUtf16Units(out, static_cast<uint32_t>(c));
    return out;
}

std::wstring U16StringToWide(const char16_t *text, size_t length)
{
    std::wstring out;
    if (!text || length == 0)
        return out;
    // Never more code points than units: written in place (multi-megabyte
    // replies pass here), then cut to what was decoded.
    out.resize(length);
    // The sink runs at most once per unit, and once for a joined pair, so next stays within the
    // resized buffer: three units with one pair write two characters. The string must not be
    // resized while next points into it.
    wchar_t *next = out.data();
    if (!decodeUtf16(text, length, [&](uint32_t cp) { *next++ = static_cast<wchar_t>(cp); })) {
        out.clear();
        return out;
    }
    out.resize(static_cast<size_t>(next - out.data()));
    return out;
}

std::wstring U16StringToWide(const std::u16string &text) { return U16StringToWide(text.data(), text.size()); }

// ============================================================================
// Stream validators
// ============================================================================

void UTF8CreateLengthTable(unsigned table[256])
{
    // Zero marks bytes that start no character here: 0x80 to 0xBF and 0xF8 upwards.
    // ValidateUTF8Stream depends on that zero for lead and for continuation bytes.
    for (unsigned b = 0; b < 256; ++b) {
        if (b < 0x80)
            table[b] = 1;
        else if (b < 0xC0)
            table[b] = 0;
        else if (b < 0xE0)
            table[b] = 2;
        else if (b < 0xF0)
            table[b] = 3;
        else if (b < 0xF8)
            table[b] = 4;
        else
            table[b] = 0;
    }
}

namespace {
// Lets a function-local static fill the table in its constructor; afterwards it is only read.
struct Utf8LengthTable {
    unsigned values[256];
    Utf8LengthTable() { UTF8CreateLengthTable(values); }
};
} // namespace

// Checks sequence lengths, not code point values, so it is wider than decodeUtf8: ED A0 80 passes
// here, while UTF8ToUTF16 returns an empty text for it. A true result is no promise that the
// conversion succeeds.
bool ValidateUTF8Stream(const void *data, size_t length)
{
    static const Utf8LengthTable table; // thread-safe one-time set-up
    const auto *p = static_cast<const unsigned char *>(data);
    if (!p)
        return length == 0;
    size_t i = 0;
    while (i < length) {
        const unsigned n = table.values[p[i]];
        if (n == 0)
            return false;
        for (unsigned k = 1; k < n; ++k) {
            // The bound is tested first, so a sequence cut off at the end fails without a read
            // past the data.
            if (i + k >= length || table.values[p[i + k]] != 0)
                return false;
        }
        i += n;
    }
    return i == length;
}

namespace {
// Common walk of the three double-byte validators, which supply the lead and trail ranges. Bytes
// below 0x80 stand alone; others must form a pair. A trail byte can itself be below 0x80, as in
// the GBK pair 81 40, so pairs have to be consumed whole from the start of the data.
template <typename FirstOk, typename SecondOk>
bool validateDoubleByte(const void *data, size_t length, FirstOk first, SecondOk second)
{
    const auto *p = static_cast<const unsigned char *>(data);
    if (!p)
        return length == 0;
    size_t i = 0;
    while (i < length) {
        const unsigned b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        // The order counts: second may look at p[i + 1] only after the bound test has shown that
        // it exists.
        if (!first(b) || i + 1 >= length || !second(p[i + 1]))
            return false;
        i += 2;
    }
    return true;
}
} // namespace

bool ValidateGB2312Stream(const void *data, size_t length)
{
    return validateDoubleByte(
        data, length, [](unsigned b) { return b >= 0xA1 && b <= 0xE7; },
        [](unsigned b) { return b >= 0xA1 && b <= 0xFE; });
}

bool ValidateGBKStream(const void *data, size_t length)
{
    return validateDoubleByte(
        data, length, [](unsigned b) { return b >= 0x81 && b <= 0xFE; },
        [](unsigned b) { return b >= 0x40 && b <= 0xFE; });
}

bool ValidateBIG5Stream(const void *data, size_t length)
{
    return validateDoubleByte(
        data, length, [](unsigned b) { return b >= 0xA1 && b <= 0xF9; },
        [](unsigned b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE); });
}

// ============================================================================
// Formatting
// ============================================================================
namespace {
// Longest text one append may add, without the terminator. Longer texts are left out entirely
// rather than cut.
constexpr size_t kMaxFormattedChars = 65534;
} // namespace

// Formats twice, first to measure and then to write. A null format, a formatting error or a text
// over the limit leaves output as it was, and no error is reported.
void StringAppendV(std::string &output, const char *format, va_list ap)
{
    if (!format)
        return;
    // A va_list can be walked just once, so each pass uses its own copy, and ap stays for the
    // caller to end.
    va_list probe;
    va_copy(probe, ap);
    const int needed = std::vsnprintf(nullptr, 0, format, probe);
    va_end(probe);
    if (needed < 0 || static_cast<size_t>(needed) > kMaxFormattedChars)
        return;
    const size_t old = output.size();
    // The additional character is room for the terminator that vsnprintf writes; the last resize
    // cuts it off. With 3 old and 5 new characters the string grows to 9 and ends at 8. No
    // argument may point into output, since this resize can move its characters before the second
    // pass reads them.
    output.resize(old + static_cast<size_t>(needed) + 1);
    va_list again;
    va_copy(again, ap);
    const int written = std::vsnprintf(output.data() + old, static_cast<size_t>(needed) + 1, format, again);
    va_end(again);
    output.resize(written == needed ? old + static_cast<size_t>(needed) : old);
}

void StringAppendV(std::wstring &output, const wchar_t *format, va_list ap)
{
    if (!format)
        return;
    // vswprintf cannot report the size it needs: grow the work buffer up to
    // 65,536 characters, then give up.
    for (size_t capacity = 256; capacity <= kMaxFormattedChars + 2; capacity *= 2) {
        // Sizes double from 256 to 65,536, nine tries at most, each with a fresh copy of the
        // arguments. A formatting error looks the same as a small buffer, so it also runs through
        // all sizes before output is left unchanged.
        std::unique_ptr<wchar_t[]> buffer(new wchar_t[capacity]);
        va_list attempt;
        va_copy(attempt, ap);
        const int n = std::vswprintf(buffer.get(), capacity, format, attempt);
        va_end(attempt);
        if (n >= 0) {
            // The largest buffer holds up to 65,535 characters and a terminator, one more than the
            // limit, so the length still needs this test.
            if (static_cast<size_t>(n) <= kMaxFormattedChars)
                output.append(buffer.get(), static_cast<size_t>(n));
            return;
        }
    }
}

// Clearing first means that a failed format leaves an empty string, not the old text. It also
// means that no argument may point into output.
void StringPrintfV(std::string &output, const char *format, va_list ap)
{
    output.clear();
    StringAppendV(output, format, ap);
}

void StringPrintfV(std::wstring &output, const wchar_t *format, va_list ap)
{
    output.clear();
    StringAppendV(output, format, ap);
}

std::string StringPrintf(const char *format, ...)
{
    std::string out;
    va_list ap;
    va_start(ap, format);
    StringAppendV(out, format, ap);
    va_end(ap);
    return out;
}

std::wstring StringPrintf(const wchar_t *format, ...)
{
    std::wstring out;
    va_list ap;
    va_start(ap, format);
    StringAppendV(out, format, ap);
    va_end(ap);
    return out;
}

// Returns the caller's own string, so the reference is valid as long as that string is.
const std::string &StringPrintf(std::string &output, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    StringPrintfV(output, format, ap);
    va_end(ap);
    return output;
}

const std::wstring &StringPrintf(std::wstring &output, const wchar_t *format, ...)
{
    va_list ap;
    va_start(ap, format);
    StringPrintfV(output, format, ap);
    va_end(ap);
    return output;
}

void StringAppendF(std::string &output, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    StringAppendV(output, format, ap);
    va_end(ap);
}

void StringAppendF(std::wstring &output, const wchar_t *format, ...)
{
    va_list ap;
    va_start(ap, format);
    StringAppendV(output, format, ap);
    va_end(ap);
}

// ============================================================================
// Replace, split, tokenise
// ============================================================================
namespace {

template <typename S> unsigned replaceAll(const S &find, const S &replace, S &output)
{
    // An empty search text would match at pos without ever moving it, and the loop below would not
    // end.
    if (find.empty() || output.empty())
        return 0;
    // Build into a fresh string (one allocation) so replaced text is never searched again.
    S result;
    unsigned count = 0;
    size_t pos = 0;
    for (size_t hit = output.find(find); hit != S::npos; hit = output.find(find, pos)) {
        // Copies the gap before the match, then the replacement, and continues behind the match.
        // Matches therefore do not overlap: replacing "aa" by "b" in "aaa" gives "ba" and a count
        // of 1.
        result.append(output, pos, hit - pos);
        result.append(replace);
        pos = hit + find.size();
        ++count;
    }
    if (count == 0)
        return 0;
    // Adds the text after the last match. Until the swap output is only read, so the positions
    // found in it stay valid.
    result.append(output, pos, S::npos);
    output.swap(result);
    return count;
}

template <typename S> std::list<S> splitBySet(const S &input, const S &delimiters)
{
    // Every character of delimiters separates by itself, and runs of them leave no empty pieces:
    // ",a;;b" with ",;" gives "a" and "b". With no delimiters the whole input comes back as one
    // piece.
    std::list<S> out;
    size_t pos = 0;
    while (pos < input.size()) {
        const size_t start = input.find_first_not_of(delimiters, pos);
        if (start == S::npos)
            break;
        size_t end = input.find_first_of(delimiters, start);
        if (end == S::npos)
            end = input.size();
        out.push_back(input.substr(start, end - start));
        pos = end;
    }
    return out;
}

template <typename S> void splitByString(const S &input, const S &delimiter, std::vector<S> &output)
{
    // The delimiter counts as a whole: "a::b:c" with "::" gives "a" and "b:c". An empty delimiter
    // gives no pieces, where splitBySet returns the input. Because of this early clear, neither
    // input nor delimiter may be an element of output.
    output.clear();
    if (input.empty() || delimiter.empty())
        return;
    size_t pos = 0;
    for (size_t hit = input.find(delimiter); hit != S::npos; hit = input.find(delimiter, pos)) {
        // Leading or adjacent delimiters make hit equal to pos, and the empty piece is skipped.
        if (hit > pos)
            output.push_back(input.substr(pos, hit - pos));
        pos = hit + delimiter.size();
    }
    if (pos < input.size())
        output.push_back(input.substr(pos));
}

template <typename S> int tokenize(const S &input, const S &delimiters, std::list<S> &output)
{
    // Old contents go first, so the returned count covers this input alone. As in splitByString,
    // the arguments must not be elements of output.
    output.clear();
    if (delimiters.empty()) {
        if (!input.empty())
            output.push_back(input);
        return static_cast<int>(output.size());
    }
    output = splitBySet(input, delimiters);
    return static_cast<int>(output.size());
}

} // namespace

// The order is search text, replacement, then the text changed in place. The result is the number
// of replacements.
unsigned StringReplaceAll(const std::string &f, const std::string &r, std::string &o) { return replaceAll(f, r, o); }
unsigned StringReplaceAll(const std::wstring &f, const std::wstring &r, std::wstring &o) { return replaceAll(f, r, o); }

std::list<std::string> StringSplit(const std::string &input, const std::string &delimiters)
{
    return splitBySet(input, delimiters);
}
std::list<std::wstring> StringSplit(const std::wstring &input, const std::wstring &delimiters)
{
    return splitBySet(input, delimiters);
}
// The output type decides the meaning of the second argument: here it is one whole delimiter, in
// the list overloads a set of characters. "a;b" with ",;" is split by the list form but stays one
// piece here.
void StringSplit(const std::string &input, const std::string &delimiter, std::vector<std::string> &output)
{
    splitByString(input, delimiter, output);
}
void StringSplit(const std::wstring &input, const std::wstring &delimiter, std::vector<std::wstring> &output)
{
    splitByString(input, delimiter, output);
}

std::list<std::string> StringTokenize(const char *input, const char *delimiters)
{
    if (!input)
        return {};
    // Null delimiters act as an empty set, so a non-empty input is returned as a single piece.
    return splitBySet(std::string(input), std::string(delimiters ? delimiters : ""));
}
std::list<std::wstring> StringTokenize(const wchar_t *input, const wchar_t *delimiters)
{
    if (!input)
        return {};
    return splitBySet(std::wstring(input), std::wstring(delimiters ? delimiters : L""));
}
int StringTokenize(const std::string &input, const std::string &delimiters, std::list<std::string> &output)
{
    return tokenize(input, delimiters, output);
}
int StringTokenize(const std::wstring &input, const std::wstring &delimiters, std::list<std::wstring> &output)
{
    return tokenize(input, delimiters, output);
}

// ============================================================================
// Trimming and case mapping
// ============================================================================
namespace {

template <typename C> bool isTrimmed(C c)
{
    using U = std::make_unsigned_t<C>;
    // The unsigned type matters: as a signed char, a UTF-8 byte such as 0xE4 would be negative,
    // pass the <= 0x1D test and be trimmed away. The codes 0x1E and 0x1F are kept.
    const auto v = static_cast<U>(c);
    return v <= 0x1D || v == 0x20;
}

template <typename S> S &trimLeft(S &s)
{
    const auto it = std::find_if(s.begin(), s.end(), [](auto c) { return !isTrimmed(c); });
    s.erase(s.begin(), it);
    return s;
}

template <typename S> S &trimRight(S &s)
{
    const auto it = std::find_if(s.rbegin(), s.rend(), [](auto c) { return !isTrimmed(c); });
    // base() points just behind the last kept character, so "ab" with two blanks is cut from index
    // 2. If nothing is kept it equals begin() and the string becomes empty.
    s.erase(it.base(), s.end());
    return s;
}

template <typename S> void lower(S &s)
{
    // Maps ASCII letters alone, whatever the locale. Bytes of multi-byte UTF-8 characters lie
    // outside the range and stay intact, and the length does not change.
    for (auto &c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<typename S::value_type>(c + 32);
}

template <typename S> void upper(S &s)
{
    for (auto &c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<typename S::value_type>(c - 32);
}

} // namespace

std::string StringTrim(const char *input)
{
    std::string s(input ? input : "");
    // The helpers return a reference to the local s; returning by value copies the text before s
    // is destroyed.
    return trimRight(trimLeft(s));
}
std::wstring StringTrim(const wchar_t *input)
{
    std::wstring s(input ? input : L"");
    return trimRight(trimLeft(s));
}
std::string StringTrimLeft(const char *input)
{
    std::string s(input ? input : "");
    return trimLeft(s);
}
std::wstring StringTrimLeft(const wchar_t *input)
{
    std::wstring s(input ? input : L"");
    return trimLeft(s);
}
std::string StringTrimRight(const char *input)
{
    std::string s(input ? input : "");
    return trimRight(s);
}
std::wstring StringTrimRight(const wchar_t *input)
{
    std::wstring s(input ? input : L"");
    return trimRight(s);
}
// These overloads change the caller's string and return it, while the pointer overloads leave
// their input alone and return a new string.
std::string &StringTrim(std::string &input) { return trimRight(trimLeft(input)); }
std::wstring &StringTrim(std::wstring &input) { return trimRight(trimLeft(input)); }
std::string &StringTrimLeft(std::string &input) { return trimLeft(input); }
std::wstring &StringTrimLeft(std::wstring &input) { return trimLeft(input); }
std::string &StringTrimRight(std::string &input) { return trimRight(input); }
std::wstring &StringTrimRight(std::wstring &input) { return trimRight(input); }

void LowerString(std::string &text) { lower(text); }
void LowerString(std::wstring &text) { lower(text); }
void UpperString(std::string &text) { upper(text); }
void UpperString(std::wstring &text) { upper(text); }
std::string MakeLowerString(const std::string &text)
{
    std::string s(text);
    lower(s);
    return s;
}
std::wstring MakeLowerString(const std::wstring &text)
{
    std::wstring s(text);
    lower(s);
    return s;
}
std::string MakeUpperString(const std::string &text)
{
    std::string s(text);
    upper(s);
    return s;
}
std::wstring MakeUpperString(const std::wstring &text)
{
    std::wstring s(text);
    upper(s);
    return s;
}

// ============================================================================
// Hexadecimal
// ============================================================================

void BinaryToHexString(const void *data, size_t length, std::string &output)
{
    static const char kDigits[] = "0123456789abcdef";
    output.clear();
    // Null data gives an empty text whatever the length. Data must not point into output, which
    // has been cleared by now.
    if (!data)
        return;
    const auto *p = static_cast<const unsigned char *>(data);
    output.resize(length * 2);
    for (size_t i = 0; i < length; ++i) {
        // High half first: the bytes 0A FF become "0aff".
        output[2 * i] = kDigits[p[i] >> 4];
        output[2 * i + 1] = kDigits[p[i] & 0x0F];
    }
}

std::string BinaryToHexString(const void *data, size_t length)
{
    std::string out;
    BinaryToHexString(data, length, out);
    return out;
}

std::string BinaryToHexString(const std::string &data) { return BinaryToHexString(data.data(), data.size()); }

// Gives 0 to 15, or 0xFF cast to char for other characters. Where char is signed that marker is
// -1, so it has to be compared with the same cast and not with the int 0xFF.
char HexCharToInt8(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<char>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<char>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<char>(c - 'A' + 10);
    return static_cast<char>(0xFF);
}

int HexStringToBinary(const char *text, size_t length, std::string &output)
{
    output.clear();
    if (!text)
        return 0;
    // Sized for the best case and cut at the end to what was produced. An odd last digit is
    // ignored: "abc" gives the one byte 0xAB.
    output.resize(length / 2);
    size_t produced = 0;
    for (; produced < length / 2; ++produced) {
        const char hi = HexCharToInt8(text[2 * produced]);
        const char lo = HexCharToInt8(text[2 * produced + 1]);
        // Stops at the first bad pair but keeps the bytes before it: "12zz34" gives the byte 0x12
        // and returns 1. A result below length / 2 is thus the sign of a bad digit.
        if (hi == static_cast<char>(0xFF) || lo == static_cast<char>(0xFF))
            break;
        output[produced] = static_cast<char>((hi << 4) | lo);
    }
    output.resize(produced);
    return static_cast<int>(produced);
}

// Drops the count, so an early stop shows only in the size of the result.
std::string HexStringToBinary(const std::string &text)
{
    std::string out;
    HexStringToBinary(text.data(), text.size(), out);
    return out;
}

} // namespace shared
