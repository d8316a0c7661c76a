// Reply parsers and the queries of the text-protocol client.
#include <QSV_OrvText/OrvTcpClient.h>

#include <QCL_CommonHelper/CodePage.h>
#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_DriverFramework/ConnectionString.h>
#include <QSV_DriverFramework/DriverLog.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace orv {

namespace {

// ReplyLines applies this limit after it has widened blank lines, so the spaces it adds count
// towards the 1023 characters too.
constexpr size_t kMaxParsed = 1023;
// Short and ParseOutputCardList cut a card's type text to this length, so a longer type name is
// compared and kept by its first 15 characters.
constexpr size_t kMaxField = 15;

// Numbers in device replies are read with range checks: a number that does
// not fit is a malformed reply, never a wrapped or undefined value.
//
// The leading decimal of `text` (after spaces, with a sign), as atol reads
// it: no digits is 0. False when it does not fit 32 bits.
bool ReadDecimal(const char *text, int &out)
{
    // The result is set before anything can fail, so a caller that ignores false still holds 0,
    // not an old value.
    out = 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    const bool negative = *text == '-';
    if (*text == '+' || *text == '-')
        ++text;
    const char *digits = text;
    while (*text >= '0' && *text <= '9')
        ++text;
    if (text == digits)
        return true;
    long long value = 0;
    // At most 11 digits are tried, leading zeros included, which keeps the value well inside a
    // long long. The sign can then be applied and the 32-bit range tested without overflow:
    // "-2147483648" passes, "2147483648" is refused.
    if (text - digits > 11 || std::from_chars(digits, text, value).ec != std::errc())
        return false;
    value = negative ? -value : value;
    if (value < INT_MIN || value > INT_MAX)
        return false;
    out = static_cast<int>(value);
    return true;
}

// sscanf for the few forms the replies use, with every number checked:
// literal characters match themselves, a space matches any run of spaces,
// "%d" a signed decimal that fits an int, "%X", "%4X", "%8X" and "%08X"
// hexadecimal digits (at most that many) into an unsigned. The count of
// numbers read, or -1 when one does not fit (a malformed reply).
int ScanChecked(const char *text, const char *format, std::initializer_list<void *> outs)
{
    // Each pointer in outs must match its place in the format, int for "%d" and unsigned for the
    // hexadecimal forms, because the type is lost in the void pointer and the stores below cast it
    // back.
    auto out = outs.begin();
    int read = 0;
    while (*format) {
        // A space in the format also matches no space at all, so "%d : %d" reads "0:1" as well as
        // "0 : 1".
        if (*format == ' ') {
            while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
                ++text;
            ++format;
            continue;
        }
        if (*format != '%') {
            // A mismatch ends the scan but keeps the count so far. A caller that compares with 1
            // therefore accepts a line whose number was read even when the words after it differ;
            // only literals before the last number are really required.
            if (*text != *format)
                return read;
            ++text;
            ++format;
            continue;
        }
        ++format;
        while (*text == ' ' || *text == '\t')
            ++text;
        if (*format == 'd') {
            ++format;
            const char *start = text;
            if (*text == '+' || *text == '-')
                ++text;
            const char *digits = text;
            while (*text >= '0' && *text <= '9')
                ++text;
            if (text == digits || out == outs.end())
                return read;
            int value = 0;
            // Only the sign and digits just passed over are copied out, so ReadDecimal judges
            // exactly this number. Its false means out of range here, since an empty run of digits
            // has already returned above.
            if (!ReadDecimal(std::string(start, text).c_str(), value))
                return -1;
            *static_cast<int *>(*out++) = value;
        } else {
            // The zero of "%08X" is a padding flag and not part of the width, so it is skipped
            // before the width digit is read.
            if (*format == '0')
                ++format;
            // Without a width, eight digits are the most that fit 32 bits. Digits beyond the width
            // stay in the text for the rest of the format: "%4X" on "12345" reads 1234 and leaves
            // the 5.
            size_t width = 8;
            if (*format >= '1' && *format <= '8')
                width = static_cast<size_t>(*format++ - '0');
            if (*format++ != 'X' || out == outs.end())
                return read;
            const char *digits = text;
            while (static_cast<size_t>(text - digits) < width && std::isxdigit(static_cast<unsigned char>(*text)))
                ++text;
            if (text == digits)
                return read;
            unsigned value = 0;
            if (std::from_chars(digits, text, value, 16).ec != std::errc())
                return -1;
            *static_cast<unsigned *>(*out++) = value;
        }
        ++read;
    }
    return read;
}

// The position of the first "is", or npos.
size_t IsAt(const std::string &line) { return line.find("is"); }

// Null when the offset lies beyond the end of the line, so callers must test it. An offset exactly
// at the end gives an empty string, which ReadDecimal turns into 0. The pointer is into the line
// and lives only as long as that string is unchanged.
const char *From(const std::string &line, size_t p, size_t offset)
{
    return p + offset <= line.size() ? line.c_str() + p + offset : nullptr;
}

std::wstring Short(const std::string &text) { return shared::AnsiToUTF16(text).substr(0, kMaxField); }

// Every piece of the line that ends with a comma; the rest is not read.
void ForEachCommaPiece(const std::string &line, const std::function<void(const std::string &)> &fn)
{
    // "3,5,7" yields 3 and 5 but not 7. A number cut short by the length limit of ReplyLines has
    // no comma after it, so it is not mistaken for a smaller one.
    size_t start = 0;
    for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
        fn(line.substr(start, comma - start));
}

// "3,5," -> {3, 5}; ids outside 0..999 are dropped.
bool ReadWindowIds(const std::string &line, std::vector<int> &ids)
{
    ids.clear();
    bool ok = true;
    ForEachCommaPiece(line, [&](const std::string &piece) {
        int id = 0;
        const int read = ScanChecked(piece.c_str(), "%d", {&id});
        // Only a number that does not fit makes the list fail. A piece without a number reads 0
        // items and is passed over, and the pieces after a bad one are still read.
        ok = ok && read >= 0;
        if (read == 1 && id >= 0 && id <= 999)
            ids.push_back(id);
    });
    return ok;
}

// "0 : 1,1 : 2," -> {1, 2}; a second number of 0 or less adds nothing.
bool ReadOutputPairs(const std::string &line, std::vector<int> &outputs)
{
    outputs.clear();
    bool ok = true;
    ForEachCommaPiece(line, [&](const std::string &piece) {
        int a = 0, b = 0;
        const int read = ScanChecked(piece.c_str(), "%d : %d", {&a, &b});
        ok = ok && read >= 0;
        // The first number of a pair must be there but its value is not used.
        if (read == 2 && b > 0)
            outputs.push_back(b);
    });
    return ok;
}

} // namespace

// Splits at each CR or LF and drops empty pieces. The parsers find fields by line index, so a
// blank line has to keep its place: it is first turned into a line of one space. "A\r\n\r\nB"
// gives "A", " ", "B"; without that step B would move up to index 1 and be read as another field.
std::vector<std::string> ReplyLines(const std::string &reply)
{
    std::string work;
    work.reserve(reply.size());
    for (size_t i = 0; i < reply.size();) {
        if (reply.compare(i, 4, "\r\n\r\n") == 0) {
            work += "\r\n \r\n";
            i += 4;
        } else {
            work += reply[i++];
        }
    }
    if (work.size() > kMaxParsed)
        work.resize(kMaxParsed);
    std::vector<std::string> lines;
    std::string cur;
    for (char c : work) {
        if (c == '\r' || c == '\n') {
            if (!cur.empty())
                lines.push_back(std::move(cur));
            // A moved-from string has no specified content, so it is cleared before the next line
            // is gathered.
            cur.clear();
        } else {
            cur += c;
        }
    }
    // A last line without a line end is kept, which also covers text cut at the limit.
    if (!cur.empty())
        lines.push_back(std::move(cur));
    return lines;
}

bool IsErrorReply(const std::string &reply)
{
    // The search finds "Err" anywhere but only in this spelling; the second test accepts other
    // letter cases, and only when the reply is nothing but that one line. An empty reply is not an
    // error here.
    return reply.find("Err") != std::string::npos || strcasecmp(reply.c_str(), "<Err>\r\n") == 0;
}

// Appends one card for each line between the first two lines and the last one: of five lines,
// those at index 2 and 3 are read. Cards added before a malformed line stay in the list when this
// returns false, so the list is only meaningful on true.
bool ParseCardLines(const std::string &reply, bool inputs, std::list<CARD_INFO> &cards)
{
    if (IsErrorReply(reply))
        return false;
    const auto lines = ReplyLines(reply);
    for (size_t i = 2; i + 1 < lines.size(); ++i) {
        const std::string &line = lines[i];
        std::string slot, type;
        const size_t space = line.find(' ');
        // The first word is the slot and the second the type; further words are ignored. A line of
        // a single word serves as both.
        if (space == std::string::npos) {
            slot = type = line;
        } else {
            slot = line.substr(0, space);
            const size_t end = line.find(' ', space + 1);
            type = line.substr(space + 1, end == std::string::npos ? std::string::npos : end - space - 1);
        }
        // Some device names are replaced by the names handed to Str2SignalOutput. Input and output
        // cards name the IP video type differently, "NET_E" against "IP-P", so the direction
        // decides which replacement applies.
        std::wstring wtype = Short(type);
        if (wtype == L"DVI-I")
            wtype = L"Dual-Link";
        else if (inputs && wtype == L"NET_E")
            wtype = L"IPVIDEO";
        else if (inputs && wtype == L"AUDIO_SW")
            wtype = L"AUDIO";
        else if (!inputs && wtype == L"IP-P")
            wtype = L"IPVIDEO";
        // Decimal, or hexadecimal after "0x".
        int number = 0;
        if (slot.size() > 2 && slot[0] == '0' && (slot[1] == 'x' || slot[1] == 'X')) {
            unsigned hex = 0;
            // The scan stops after eight digits, so the length test is needed: "0x000000012" has
            // nine and would otherwise be read as 1 and accepted. Ten characters are "0x" and
            // eight digits.
            if (ScanChecked(slot.c_str() + 2, "%X", {&hex}) < 0 || slot.size() > 10 || hex > 0xFFFF)
                return false;
            number = static_cast<int>(hex);
        } else if (!ReadDecimal(slot.c_str(), number) || number < 0 || number > 0xFFFF) {
            return false;
        }
        CARD_INFO card;
        // Both branches above have limited the number to 0..0xFFFF, so the narrowing loses
        // nothing.
        card.slot = static_cast<uint16_t>(number);
        card.signalOutputs.insert(Str2SignalOutput(wtype.c_str()));
        cards.push_back(card);
    }
    return true;
}

// Both numbers must be read, though the date is not kept. False covers a different text as well as
// a number out of range, and version is then left as it was.
bool ParseVersionText(const std::string &reply, std::wstring &version)
{
    int v = 0, date = 0;
    if (ScanChecked(reply.c_str(), "<The Software Version is %d, DATE is %d>", {&v, &date}) != 2)
        return false;
    version = shared::DecimalText16(v);
    return true;
}

// The line index selects the field: 1 holds window ids, 2 to 5 go to values[0] to values[3], 6
// confirms the table, 7 holds the output pairs. Lines missing at the end leave their fields
// untouched. When a number does not fit the result is false, but the table may already be partly
// filled.
bool ParseOutTable(const std::string &reply, int n, OutTableInfo &table)
{
    if (IsErrorReply(reply))
        return false;
    bool ok = true;
    const auto lines = ReplyLines(reply);
    for (size_t i = 1; i < lines.size() && i <= 7; ++i) {
        const std::string &line = lines[i];
        if (i == 1) {
            // The reader stands before "&& ok" here and in the lines below, so it runs even after
            // an earlier failure; the other way round, the first bad number would leave the
            // remaining fields unread.
            ok = ReadWindowIds(line, table.windowIds) && ok;
        } else if (i == 7) {
            ok = ReadOutputPairs(line, table.outputs) && ok;
        } else if (i <= 5) {
            const size_t p = line.find("is ");
            if (p != std::string::npos)
                ok = ReadDecimal(line.c_str() + p + 3, table.values[i - 2]) && ok;
        } else {
            int m = 0;
            const int read = ScanChecked(line.c_str(), "The current out_table for %d  is:", {&m});
            ok = ok && read >= 0;
            // The index comes from the query, not from the number in the reply, which only shows
            // that the line has the expected form.
            if (read == 1)
                table.index = n;
        }
    }
    return ok;
}

bool ParseOutTable300(const std::string &reply, int n, OutTable300 &table)
{
    if (IsErrorReply(reply))
        return false;
    bool ok = true;
    const auto lines = ReplyLines(reply);
    for (size_t i = 1; i < lines.size() && i <= 11; ++i) {
        const std::string &line = lines[i];
        if (i == 1) {
            ok = ReadWindowIds(line, table.windowIds) && ok;
        } else if (i == 11) {
            ok = ReadOutputPairs(line, table.outputs) && ok;
        } else if (i <= 8) {
            const size_t p = line.find("is ");
            if (p != std::string::npos)
                ok = ReadDecimal(line.c_str() + p + 3, table.values[i]) && ok;
        } else {
            int m = 0;
            const int read = ScanChecked(line.c_str(), "The current out_table for %d  is:", {&m});
            ok = ok && read >= 0;
            if (read == 1)
                table.index = n;
        }
    }
    return ok;
}

// Reads the lines between the first and the last and appends to cards, so a caller wanting a fresh
// list clears it first. Unlike ParseCardLines, the type is the rest of the line after the first
// space, not just the second word.
bool ParseOutputCardList(const std::string &reply, std::vector<OutputCard> &cards)
{
    if (IsErrorReply(reply))
        return false;
    const auto lines = ReplyLines(reply);
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const size_t space = lines[i].find(' ');
        if (space == std::string::npos)
            continue;
        OutputCard card;
        if (!ReadDecimal(lines[i].substr(0, space).c_str(), card.number))
            return false;
        card.type = lines[i].substr(space + 1, kMaxField);
        cards.push_back(card);
    }
    return true;
}

// Updates the record with id n, or adds one. All changes go to a copy that is stored only at the
// end, so a malformed reply leaves leds as it was.
bool ParseLedParam(const std::string &reply, int n, std::vector<LedParam> &leds)
{
    if (IsErrorReply(reply))
        return false;
    const auto lines = ReplyLines(reply);
    if (lines.empty())
        return false;
    bool ok = true;
    // -1: a number that does not fit; the reply is malformed.
    auto scan = [&ok](const char *text, const char *format, std::initializer_list<void *> outs) {
        // A line too short for the offset gives a null text and counts as nothing read, not as a
        // malformed reply.
        const int read = text ? ScanChecked(text, format, outs) : 0;
        ok = ok && read >= 0;
        return read;
    };
    auto found = std::find_if(leds.begin(), leds.end(), [n](const LedParam &l) { return l.id == n; });
    LedParam led = found != leds.end() ? *found : LedParam{};
    int id = 0;
    // A new record gets its id only through this header line; QueryOutputLayout later finds LEDs
    // by that id.
    if (scan(lines[0].c_str(), "<The %d LED parameter is:", {&id}) == 1)
        led.id = n;
    for (size_t i = 1; i < lines.size() && i <= 9; ++i) {
        const std::string &line = lines[i];
        const size_t p = IsAt(line);
        if (p == std::string::npos)
            continue;
        unsigned u = 0;
        // Both count from the "is" in the line, so the label before it may have any length.
        const char *at3 = From(line, p, 3), *at6 = From(line, p, 6);
        switch (i) {
        case 1:
            if (scan(at6, "%X", {&u}) == 1)
                led.value1 = u;
            break;
        case 2:
            // The spaces in the format match any number of spaces, so "is 0x0012" and "is  0x
            // 0012" both give 18.
            if (scan(at3, " 0x    %4X", {&u}) == 1)
                led.value2 = u;
            break;
        case 3:
            if (scan(at3, " 0x    %4X", {&u}) == 1)
                led.value3 = u;
            break;
        case 4:
            // Stored in the device's raw form; QueryOutputLayout passes x and y through
            // DecodeCoord to get pixels.
            if (scan(at6, "%8X", {&u}) == 1)
                led.x = u;
            break;
        case 5:
            if (scan(at6, "%8X", {&u}) == 1)
                led.y = u;
            break;
        case 6:
            // A decimal field without digits becomes 0, whereas a hexadecimal field that cannot be
            // read keeps its earlier value.
            if (at3)
                ok = ReadDecimal(at3, led.value6) && ok;
            break;
        case 7:
            if (at3)
                ok = ReadDecimal(at3, led.value7) && ok;
            break;
        case 8:
            if (at3)
                ok = ReadDecimal(at3, led.width) && ok;
            break;
        case 9:
            if (at3)
                ok = ReadDecimal(at3, led.height) && ok;
            break;
        }
    }
    if (!ok)
        return false;
    if (found != leds.end())
        *found = led;
    else
        leds.push_back(led);
    return true;
}

namespace {

// The lines of a window-info reply; none for a reply of one line. Line 0
// names the window: when it does, the record keeps the queried id.
std::vector<std::string> WindowInfoLines(const std::string &reply, WindowInfo &info, bool &ok)
{
    auto lines = ReplyLines(reply);
    // With no lines the callers' loops do nothing, and they report success with the record
    // unchanged.
    if (lines.size() <= 1)
        return {};
    const int queried = info.id;
    int id = 0;
    const int read = ScanChecked(lines[0].c_str(), "<The %d window is:", {&id});
    ok = read >= 0;
    if (read == 1)
        info.id = queried;
    return lines;
}

} // namespace

bool ParseWindowInfo(const std::string &reply, WindowInfo &info)
{
    if (IsErrorReply(reply))
        return false;
    bool ok = true;
    const auto lines = WindowInfoLines(reply, info, ok);
    int *decimals[] = {&info.value1, &info.cropHStart, &info.cropHWidth, &info.cropVStart, &info.cropVWidth};
    for (size_t i = 1; i < lines.size() && i <= 10; ++i) {
        const std::string &line = lines[i];
        const size_t p = IsAt(line);
        if (p == std::string::npos)
            continue;
        if (i <= 6) {
            const char *at3 = From(line, p, 3);
            if (!at3)
                continue;
            int *target = i == 1 ? &info.value1 : i == 2 ? &info.value2 : decimals[i - 2];
            ok = ReadDecimal(at3, *target) && ok;
        } else {
            const char *at6 = From(line, p, 6);
            if (!at6)
                continue;
            // At most eight characters are looked at. "80002710" is stored as it stands and later
            // decodes to 100 pixels: 0x2710 is 10000, divided by 100.
            const std::string eight = std::string(at6).substr(0, 8);
            unsigned u = 0;
            if (ScanChecked(eight.c_str(), "%08X", {&u}) != 1)
                continue;
            uint32_t *targets[] = {&info.hStart, &info.hEnd, &info.vStart, &info.vEnd};
            *targets[i - 7] = u;
        }
    }
    return ok;
}

bool ParseWindowInfo300(const std::string &reply, WindowInfo &info)
{
    if (IsErrorReply(reply))
        return false;
    bool ok = true;
    const auto lines = WindowInfoLines(reply, info, ok);
    int plain[8] = {};
    int *targets[] = {&info.value1, &info.cropHStart, &info.cropHWidth, &info.cropVStart, &info.cropVWidth,
                      &plain[0],    &plain[1],        &plain[2],        &plain[3]};
    // Marks which edges had a line, so that a short reply does not overwrite the others with the
    // zeros of plain.
    bool seen[4] = {};
    for (size_t i = 1; i < lines.size() && i <= 9; ++i) {
        const std::string &line = lines[i];
        if (IsAt(line) == std::string::npos)
            continue;
        int value = 0;
        const size_t digit = line.find_first_of("0123456789");
        if (digit != std::string::npos)
            ok = ReadDecimal(line.c_str() + digit, value) && ok;
        *targets[i - 1] = value;
        if (i >= 6)
            seen[i - 6] = true;
    }
    // Plain pixels, kept as read.
    uint32_t *positions[] = {&info.hStart, &info.hEnd, &info.vStart, &info.vEnd};
    for (int k = 0; k < 4; ++k)
        if (seen[k])
            *positions[k] = static_cast<uint32_t>(plain[k]);
    return ok;
}

// Turns a window into property items and two groups. Encoded says whether the numbers are in the
// raw form of DecodeCoord; it must match the parser that filled info, as GetWindowOptions ensures.
void DescribeWindow(const WindowInfo &info, bool encoded, PROPERTY_DESCRIPTION &description)
{
    auto pixels = [encoded](uint32_t v) { return encoded ? DecodeCoord(v) : static_cast<int32_t>(v); };
    const int32_t hs = pixels(info.hStart), he = pixels(info.hEnd), vs = pixels(info.vStart), ve = pixels(info.vEnd);
    // The edges are decoded first and then subtracted, so 100 and 500 pixels give a width of 400.
    // The crop values were read as signed numbers; the cast restores their bits, so -2147473648
    // becomes 0x80002710 and decodes to 100.
    const std::pair<const wchar_t *, int32_t> items[] = {
        {L"ORV_WinPosHStart", hs},
        {L"ORV_WinPosHWidth", he - hs},
        {L"ORV_WinPosVStart", vs},
        {L"ORV_TailorVWidth", ve - vs},
        {L"ORV_ImagTailorHStart", encoded ? DecodeCoord(uint32_t(info.cropHStart)) : info.cropHStart},
        {L"ORV_ImagTailorHWidth", encoded ? DecodeCoord(uint32_t(info.cropHWidth)) : info.cropHWidth},
        {L"ORV_ImagTailorVStart", encoded ? DecodeCoord(uint32_t(info.cropVStart)) : info.cropVStart},
        {L"ORV_ImagTailorVWidth", encoded ? DecodeCoord(uint32_t(info.cropVWidth)) : info.cropVWidth},
    };
    for (const auto &[key, value] : items)
        description.items.emplace_back(key, key, shared::DecimalText16(value), L"0", L"0", L"10000", L"int", L"hsrollbar");
    // Takes four neighbouring items from first on, so the window items must stay at 0 to 3 and the
    // crop items at 4 to 7.
    auto group = [&](const wchar_t *key, size_t first) {
        PROPERTY_GROUP g;
        g.oid = g.name = key;
        g.desc = {key, L""};
        g.associate = true;
        for (size_t i = first; i < first + 4; ++i)
            g.members.emplace_back(items[i].first, true);
        description.groups.push_back(g);
    };
    group(L"ORV_WinPosGroup", 0);
    group(L"ORV_ImagTailorGroup", 4);
}

// Only waits and parses: the command must already have been sent after a BeginReply, or an earlier
// reply could still be in the buffer. A failed wait returns its own status and parse is not
// called.
PROC_RESULT COrvTcpClient::WaitAndParse(const std::function<bool(const std::string &)> &parse)
{
    std::string reply;
    const uint32_t status = WaitReply(reply);
    if (status != 0)
        return Result(status);
    // "<Err>" and a number out of range are malformed replies, never data.
    return Result(parse(reply) ? 0 : kStatusErrReply);
}

PROC_RESULT COrvTcpClient::ParseInputCards(std::list<CARD_INFO> &cards)
{
    return WaitAndParse([&](const std::string &r) { return ParseCardLines(r, true, cards); });
}

PROC_RESULT COrvTcpClient::ParseOutputCards(std::list<CARD_INFO> &cards)
{
    return WaitAndParse([&](const std::string &r) { return ParseCardLines(r, false, cards); });
}

PROC_RESULT COrvTcpClient::ParseVersion(std::wstring &version)
{
    return WaitAndParse([&](const std::string &r) {
        if (IsErrorReply(r))
            return false;
        int v = 0, date = 0;
        // ParseVersionText answers false both for a number out of range and for another text. This
        // scan comes first to tell them apart: only the number out of range is an error.
        if (ScanChecked(r.c_str(), "<The Software Version is %d, DATE is %d>", {&v, &date}) < 0)
            return false;
        ParseVersionText(r, version); // another text leaves the version unknown
        return true;
    });
}

PROC_RESULT COrvTcpClient::GetOutTable(int n, OutTableInfo &table)
{
    std::string reply;
    const uint32_t status = Query((m_p300 ? "<pwinf," : "<winf,") + std::to_string(n) + ">", reply);
    if (status != 0)
        return Result(status);
    return Result(ParseOutTable(reply, n, table) ? 0 : kStatusErrReply);
}

PROC_RESULT COrvTcpClient::GetOutputCards(std::vector<OutputCard> &cards)
{
    std::string reply;
    const uint32_t status = Query(m_p300 ? "<pvonf>" : "<vonf>", reply);
    if (status != 0)
        return Result(status);
    return Result(ParseOutputCardList(reply, cards) ? 0 : kStatusErrReply);
}

// The result goes into m_leds, not to the caller. The list is kept between reads, and a reply that
// fails leaves the earlier record of this LED in place.
PROC_RESULT COrvTcpClient::GetLedParam(int n)
{
    std::string reply;
    const uint32_t status = Query("<rled," + std::to_string(n) + ">", reply);
    if (status != 0)
        return Result(status);
    return Result(ParseLedParam(reply, n, m_leds) ? 0 : kStatusErrReply);
}

PROC_RESULT COrvTcpClient::GetWindowInfo(int id, WindowInfo &info)
{
    std::string reply;
    const uint32_t status = Query((m_p300 ? "<pwidf," : "<widf,") + std::to_string(id) + ">", reply);
    if (status != 0)
        return Result(status);
    // Parsing works on a copy, so info changes only when the whole reply was good.
    WindowInfo read = info;
    read.id = id;
    if (!(m_p300 ? ParseWindowInfo300(reply, read) : ParseWindowInfo(reply, read)))
        return Result(kStatusErrReply);
    info = read;
    return Result(0);
}

PROC_RESULT COrvTcpClient::GetWindowOptions(int id, PROPERTY_DESCRIPTION &description)
{
    WindowInfo info;
    info.id = id;
    const PROC_RESULT result = GetWindowInfo(id, info);
    if (ProcResultStatus(result) != 0)
        return result;
    DescribeWindow(info, !m_p300, description);
    return Result(0);
}

// Answers from m_layoutCache where it can and asks the device otherwise. The 300 family's cache
// counts only if at least one rectangle has a positive width and height; for the other family any
// entry is enough.
PROC_RESULT COrvTcpClient::GetOutputLayout(OutputLayout &layout)
{
    if (m_p300) {
        bool usable = false;
        for (const auto &[k, v] : m_layoutCache) {
            layout.emplace(k, v);
            usable = usable || (v.right - v.left > 0 && v.bottom - v.top > 0);
        }
        return usable ? Result(0) : QueryOutputLayout300(layout);
    }
    if (!m_layoutCache.empty()) {
        for (const auto &[k, v] : m_layoutCache)
            layout.emplace(k, v);
        return Result(0);
    }
    return QueryOutputLayout(layout);
}

void COrvTcpClient::LayoutTimedOut(const std::string &query) const
{
    DRVFW_LOG_ERROR(L"{0}: no answer to {1}; the output layout is not read.", Model(),
                    std::wstring(query.begin(), query.end()));
}

PROC_RESULT COrvTcpClient::QueryOutputLayout300(OutputLayout &layout)
{
    m_layoutCache.clear();
    std::string reply;
    OutTable300 table;
    // Set beforehand so that the entry gets the key for table 0 even if the reply lacks the index
    // line.
    table.index = 0;
    const uint32_t status = Query("<pwinf,0>", reply);
    // A timeout returns before the card query, which would otherwise wait for the same silent
    // device.
    if (status == kStatusTimeout) {
        LayoutTimedOut("<pwinf,0>");
        return Result(status);
    }
    const bool have = status == 0 && !IsErrorReply(reply);
    if (have)
        ParseOutTable300(reply, 0, table);
    m_outputCards.clear();
    const PROC_RESULT cards = GetOutputCards(m_outputCards);
    // Left and top are read directly; right and bottom are products of two fields each. With 2 in
    // values[2] and 1920 in values[6], right is 3840.
    if (have)
        m_layoutCache[shared::DecimalText16(table.index + 1)] = Rect{
            table.values[4], table.values[5], table.values[2] * table.values[6], table.values[3] * table.values[7]};
    if (m_layoutCache.empty())
        return cards;
    for (const auto &[k, v] : m_layoutCache)
        layout.emplace(k, v);
    return Result(0);
}

// Reads in a fixed order: the tables with their windows, the output cards, then the LED of each
// card. Only after that are the rectangles built, since a table names its outputs by number and
// their positions are in m_leds.
PROC_RESULT COrvTcpClient::QueryOutputLayout(OutputLayout &layout)
{
    if (m_p300)
        return QueryOutputLayout300(layout);
    m_layoutCache.clear();
    m_tables.clear();
    // The first query that times out ends the whole read: the device is not
    // answering, and each further query would wait as long again.
    auto timedOut = [this](PROC_RESULT r, const std::string &what) {
        if (ProcResultStatus(r) != kStatusTimeout)
            return false;
        LayoutTimedOut(what);
        // Whatever the cache holds is dropped, so the next GetOutputLayout asks the device again.
        m_layoutCache.clear();
        return true;
    };
    for (int n = 0; n < 4; ++n) {
        OutTableInfo table;
        table.index = n;
        const PROC_RESULT read = GetOutTable(n, table);
        if (timedOut(read, "<winf," + std::to_string(n) + ">"))
            return read;
        // Other failures cost only this table. m_tables can therefore hold fewer than four
        // entries, and the key below is made from table.index, not from the position in the list.
        if (ProcResultStatus(read) != 0)
            continue;
        table.windows.clear();
        for (int id : table.windowIds) {
            WindowInfo w;
            w.id = id;
            const PROC_RESULT info = GetWindowInfo(id, w);
            if (timedOut(info, "<widf," + std::to_string(id) + ">"))
                return info;
            // A window that could not be read is left out of windows, though its id stays in
            // windowIds.
            if (ProcResultStatus(info) == 0)
                table.windows.push_back(w);
        }
        m_tables.push_back(std::move(table));
    }
    m_outputCards.clear();
    if (const PROC_RESULT cards = GetOutputCards(m_outputCards); timedOut(cards, "<vonf>"))
        return cards;
    // Cards of type "IP-P" are not asked for LED parameters. For the others only a timeout ends
    // the read; any other failure goes on to the next card.
    for (const auto &card : m_outputCards)
        if (strcasecmp(card.type.c_str(), "IP-P") != 0)
            if (const PROC_RESULT led = GetLedParam(card.number);
                timedOut(led, "<rled," + std::to_string(card.number) + ">"))
                return led;
    m_layoutCache.clear();
    // The rectangle of a table is the smallest one around its known outputs. Two LEDs of 1920 by
    // 1080 at (0, 0) and (1920, 0) give left 0, top 0, right 3840, bottom 1080.
    for (const auto &table : m_tables) {
        bool any = false;
        Rect r;
        for (int number : table.outputs) {
            auto led =
                std::find_if(m_leds.begin(), m_leds.end(), [number](const LedParam &l) { return l.id == number; });
            // An output without a record in m_leds is passed over; if none has one, the table adds
            // no entry to the layout.
            if (led == m_leds.end())
                continue;
            const int left = DecodeCoord(led->x), top = DecodeCoord(led->y);
            const int right = left + led->width, bottom = top + led->height;
            if (!any) {
                r = {left, top, std::max(0, right), std::max(0, bottom)};
                any = true;
            } else {
                r.left = std::min(r.left, left);
                r.top = std::min(r.top, top);
                r.right = std::max(r.right, right);
                r.bottom = std::max(r.bottom, bottom);
            }
        }
        if (any)
            m_layoutCache[shared::DecimalText16(table.index + 1)] = r;
    }
    // Nothing usable was read although no query timed out, so the caller gets a status of its own
    // instead of an empty layout marked as success.
    if (m_layoutCache.empty())
        return Result(kStatusNothing);
    // Keys count from 1, so table 0 is "1". An entry the caller already has under the same key is
    // kept, because emplace does not replace.
    for (const auto &[k, v] : m_layoutCache)
        layout.emplace(k, v);
    return Result(0);
}

} // namespace orv
