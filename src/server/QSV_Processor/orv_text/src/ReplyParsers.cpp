// Reply parsers and the queries of the text-protocol client.
#include <QSV_OrvText/OrvTcpClient.h>

#include <QCL_CommonHelper/CodePage.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_DriverFramework/ConnectionString.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace orv {

namespace {

constexpr size_t kMaxParsed = 1023;
constexpr size_t kMaxField = 15;

// atol with saturation at the 32-bit range.
int ReadDecimal(const char *text)
{
    errno = 0;
    const long long v = std::strtoll(text, nullptr, 10);
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// The position of the first "is", or npos.
size_t IsAt(const std::string &line) { return line.find("is"); }

const char *From(const std::string &line, size_t p, size_t offset)
{
    return p + offset <= line.size() ? line.c_str() + p + offset : nullptr;
}

std::wstring Short(const std::string &text) { return shared::AnsiToUTF16(text).substr(0, kMaxField); }

// Every piece of the line that ends with a comma; the rest is not read.
void ForEachCommaPiece(const std::string &line, const std::function<void(const std::string &)> &fn)
{
    size_t start = 0;
    for (size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
        fn(line.substr(start, comma - start));
}

// "3,5," -> {3, 5}; ids outside 0..999 are dropped.
void ReadWindowIds(const std::string &line, std::vector<int> &ids)
{
    ids.clear();
    ForEachCommaPiece(line, [&](const std::string &piece) {
        int id = 0;
        if (std::sscanf(piece.c_str(), "%d", &id) == 1 && id >= 0 && id <= 999)
            ids.push_back(id);
    });
}

// "0 : 1,1 : 2," -> {1, 2}; a second number of 0 or less adds nothing.
void ReadOutputPairs(const std::string &line, std::vector<int> &outputs)
{
    outputs.clear();
    ForEachCommaPiece(line, [&](const std::string &piece) {
        int a = 0, b = 0;
        if (std::sscanf(piece.c_str(), "%d : %d", &a, &b) == 2 && b > 0)
            outputs.push_back(b);
    });
}

} // namespace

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
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        lines.push_back(std::move(cur));
    return lines;
}

bool IsErrorReply(const std::string &reply)
{
    return reply.find("Err") != std::string::npos || strcasecmp(reply.c_str(), "<Err>\r\n") == 0;
}

void ParseCardLines(const std::string &reply, bool inputs, std::list<CARD_INFO> &cards)
{
    const auto lines = ReplyLines(reply);
    for (size_t i = 2; i + 1 < lines.size(); ++i) {
        const std::string &line = lines[i];
        std::string slot, type;
        const size_t space = line.find(' ');
        if (space == std::string::npos) {
            slot = type = line;
        } else {
            slot = line.substr(0, space);
            const size_t end = line.find(' ', space + 1);
            type = line.substr(space + 1, end == std::string::npos ? std::string::npos : end - space - 1);
        }
        std::wstring wtype = Short(type);
        if (wtype == L"DVI-I")
            wtype = L"Dual-Link";
        else if (inputs && wtype == L"NET_E")
            wtype = L"IPVIDEO";
        else if (inputs && wtype == L"AUDIO_SW")
            wtype = L"AUDIO";
        else if (!inputs && wtype == L"IP-P")
            wtype = L"IPVIDEO";
        CARD_INFO card;
        card.slot = static_cast<uint16_t>(drvfw::ParseNumberText(Short(slot)));
        card.signalOutputs.insert(Str2SignalOutput(wtype.c_str()));
        cards.push_back(card);
    }
}

bool ParseVersionText(const std::string &reply, std::wstring &version)
{
    int v = 0, date = 0;
    if (std::sscanf(reply.c_str(), "<The Software Version is %d, DATE is %d>", &v, &date) != 2)
        return false;
    version = std::to_wstring(v);
    return true;
}

void ParseOutTable(const std::string &reply, int n, OutTableInfo &table)
{
    const auto lines = ReplyLines(reply);
    for (size_t i = 1; i < lines.size() && i <= 7; ++i) {
        const std::string &line = lines[i];
        if (i == 1) {
            ReadWindowIds(line, table.windowIds);
        } else if (i == 7) {
            ReadOutputPairs(line, table.outputs);
        } else if (i <= 5) {
            const size_t p = line.find("is ");
            if (p != std::string::npos)
                table.values[i - 2] = ReadDecimal(line.c_str() + p + 3);
        } else {
            int m = 0;
            if (std::sscanf(line.c_str(), "The current out_table for %d  is:", &m) == 1)
                table.index = n;
        }
    }
}

void ParseOutTable300(const std::string &reply, int n, OutTable300 &table)
{
    const auto lines = ReplyLines(reply);
    for (size_t i = 1; i < lines.size() && i <= 11; ++i) {
        const std::string &line = lines[i];
        if (i == 1) {
            ReadWindowIds(line, table.windowIds);
        } else if (i == 11) {
            ReadOutputPairs(line, table.outputs);
        } else if (i <= 8) {
            const size_t p = line.find("is ");
            if (p != std::string::npos)
                table.values[i] = ReadDecimal(line.c_str() + p + 3);
        } else {
            int m = 0;
            if (std::sscanf(line.c_str(), "The current out_table for %d  is:", &m) == 1)
                table.index = n;
        }
    }
}

void ParseOutputCardList(const std::string &reply, std::vector<OutputCard> &cards)
{
    const auto lines = ReplyLines(reply);
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const size_t space = lines[i].find(' ');
        if (space == std::string::npos)
            continue;
        OutputCard card;
        card.number = ReadDecimal(lines[i].substr(0, space).c_str());
        card.type = lines[i].substr(space + 1, kMaxField);
        cards.push_back(card);
    }
}

void ParseLedParam(const std::string &reply, int n, std::vector<LedParam> &leds)
{
    const auto lines = ReplyLines(reply);
    if (lines.empty())
        return;
    auto found = std::find_if(leds.begin(), leds.end(), [n](const LedParam &l) { return l.id == n; });
    LedParam led = found != leds.end() ? *found : LedParam{};
    int id = 0;
    if (std::sscanf(lines[0].c_str(), "<The %d LED parameter is:", &id) == 1)
        led.id = n;
    for (size_t i = 1; i < lines.size() && i <= 9; ++i) {
        const std::string &line = lines[i];
        const size_t p = IsAt(line);
        if (p == std::string::npos)
            continue;
        unsigned u = 0;
        const char *at3 = From(line, p, 3), *at6 = From(line, p, 6);
        switch (i) {
        case 1:
            if (at6 && std::sscanf(at6, "%X", &u) == 1)
                led.value1 = u;
            break;
        case 2:
            if (at3 && std::sscanf(at3, " 0x    %4X", &u) == 1)
                led.value2 = u;
            break;
        case 3:
            if (at3 && std::sscanf(at3, " 0x    %4X", &u) == 1)
                led.value3 = u;
            break;
        case 4:
            if (at6 && std::sscanf(at6, "%8X", &u) == 1)
                led.x = u;
            break;
        case 5:
            if (at6 && std::sscanf(at6, "%8X", &u) == 1)
                led.y = u;
            break;
        case 6:
            if (at3)
                led.value6 = ReadDecimal(at3);
            break;
        case 7:
            if (at3)
                led.value7 = ReadDecimal(at3);
            break;
        case 8:
            if (at3)
                led.width = ReadDecimal(at3);
            break;
        case 9:
            if (at3)
                led.height = ReadDecimal(at3);
            break;
        }
    }
    if (found != leds.end())
        *found = led;
    else
        leds.push_back(led);
}

namespace {

// The lines of a window-info reply; none for a reply of one line. Line 0
// names the window: when it does, the record keeps the queried id.
std::vector<std::string> WindowInfoLines(const std::string &reply, WindowInfo &info)
{
    auto lines = ReplyLines(reply);
    if (lines.size() <= 1)
        return {};
    const int queried = info.id;
    int id = 0;
    if (std::sscanf(lines[0].c_str(), "<The %d window is:", &id) == 1)
        info.id = queried;
    return lines;
}

} // namespace

void ParseWindowInfo(const std::string &reply, WindowInfo &info)
{
    const auto lines = WindowInfoLines(reply, info);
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
            *target = ReadDecimal(at3);
        } else {
            const char *at6 = From(line, p, 6);
            if (!at6)
                continue;
            const std::string eight = std::string(at6).substr(0, 8);
            unsigned u = 0;
            if (std::sscanf(eight.c_str(), "%08X", &u) != 1)
                continue;
            uint32_t *targets[] = {&info.hStart, &info.hEnd, &info.vStart, &info.vEnd};
            *targets[i - 7] = u;
        }
    }
}

void ParseWindowInfo300(const std::string &reply, WindowInfo &info)
{
    const auto lines = WindowInfoLines(reply, info);
    int plain[8] = {};
    int *targets[] = {&info.value1, &info.cropHStart, &info.cropHWidth, &info.cropVStart, &info.cropVWidth,
                      &plain[0],    &plain[1],        &plain[2],        &plain[3]};
    bool seen[4] = {};
    for (size_t i = 1; i < lines.size() && i <= 9; ++i) {
        const std::string &line = lines[i];
        if (IsAt(line) == std::string::npos)
            continue;
        int value = 0;
        const size_t digit = line.find_first_of("0123456789");
        if (digit != std::string::npos)
            value = ReadDecimal(line.c_str() + digit);
        *targets[i - 1] = value;
        if (i >= 6)
            seen[i - 6] = true;
    }
    // Plain pixels, kept as read.
    uint32_t *positions[] = {&info.hStart, &info.hEnd, &info.vStart, &info.vEnd};
    for (int k = 0; k < 4; ++k)
        if (seen[k])
            *positions[k] = static_cast<uint32_t>(plain[k]);
}

void DescribeWindow(const WindowInfo &info, bool encoded, PROPERTY_DESCRIPTION &description)
{
    auto pixels = [encoded](uint32_t v) { return encoded ? DecodeCoord(v) : static_cast<int32_t>(v); };
    const int32_t hs = pixels(info.hStart), he = pixels(info.hEnd), vs = pixels(info.vStart), ve = pixels(info.vEnd);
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
        description.items.emplace_back(key, key, std::to_wstring(value), L"0", L"0", L"10000", L"int", L"hsrollbar");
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

PROC_RESULT COrvTcpClient::WaitAndParse(const std::function<void(const std::string &)> &parse)
{
    std::string reply;
    const uint32_t status = WaitReply(reply);
    if (status != 0)
        return Result(status);
    parse(reply);
    return Result(0);
}

PROC_RESULT COrvTcpClient::ParseInputCards(std::list<CARD_INFO> &cards)
{
    return WaitAndParse([&](const std::string &r) { ParseCardLines(r, true, cards); });
}

PROC_RESULT COrvTcpClient::ParseOutputCards(std::list<CARD_INFO> &cards)
{
    return WaitAndParse([&](const std::string &r) { ParseCardLines(r, false, cards); });
}

PROC_RESULT COrvTcpClient::ParseVersion(std::wstring &version)
{
    return WaitAndParse([&](const std::string &r) { ParseVersionText(r, version); });
}

PROC_RESULT COrvTcpClient::GetOutTable(int n, OutTableInfo &table)
{
    std::string reply;
    const uint32_t status = Query((m_p300 ? "<pwinf," : "<winf,") + std::to_string(n) + ">", reply);
    if (status != 0)
        return Result(status);
    ParseOutTable(reply, n, table);
    return Result(IsErrorReply(reply) ? kStatusErrReply : 0);
}

PROC_RESULT COrvTcpClient::GetOutputCards(std::vector<OutputCard> &cards)
{
    std::string reply;
    const uint32_t status = Query(m_p300 ? "<pvonf>" : "<vonf>", reply);
    if (status != 0)
        return Result(status);
    ParseOutputCardList(reply, cards);
    return Result(IsErrorReply(reply) ? kStatusErrReply : 0);
}

PROC_RESULT COrvTcpClient::GetLedParam(int n)
{
    std::string reply;
    const uint32_t status = Query("<rled," + std::to_string(n) + ">", reply);
    if (status != 0)
        return Result(status);
    ParseLedParam(reply, n, m_leds);
    return Result(0);
}

PROC_RESULT COrvTcpClient::GetWindowInfo(int id, WindowInfo &info)
{
    std::string reply;
    const uint32_t status = Query((m_p300 ? "<pwidf," : "<widf,") + std::to_string(id) + ">", reply);
    if (status != 0)
        return Result(status);
    info.id = id;
    if (m_p300)
        ParseWindowInfo300(reply, info);
    else
        ParseWindowInfo(reply, info);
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

PROC_RESULT COrvTcpClient::QueryOutputLayout300(OutputLayout &layout)
{
    m_layoutCache.clear();
    std::string reply;
    OutTable300 table;
    table.index = 0;
    const uint32_t status = Query("<pwinf,0>", reply);
    const bool have = status == 0 && !IsErrorReply(reply);
    if (have)
        ParseOutTable300(reply, 0, table);
    m_outputCards.clear();
    const PROC_RESULT cards = GetOutputCards(m_outputCards);
    if (have)
        m_layoutCache[std::to_wstring(table.index + 1)] = Rect{
            table.values[4], table.values[5], table.values[2] * table.values[6], table.values[3] * table.values[7]};
    if (m_layoutCache.empty())
        return cards;
    for (const auto &[k, v] : m_layoutCache)
        layout.emplace(k, v);
    return Result(0);
}

PROC_RESULT COrvTcpClient::QueryOutputLayout(OutputLayout &layout)
{
    if (m_p300)
        return QueryOutputLayout300(layout);
    m_layoutCache.clear();
    m_tables.clear();
    for (int n = 0; n < 4; ++n) {
        OutTableInfo table;
        table.index = n;
        if (ProcResultStatus(GetOutTable(n, table)) != 0)
            continue;
        table.windows.clear();
        for (int id : table.windowIds) {
            WindowInfo w;
            w.id = id;
            if (ProcResultStatus(GetWindowInfo(id, w)) == 0)
                table.windows.push_back(w);
        }
        m_tables.push_back(std::move(table));
    }
    m_outputCards.clear();
    GetOutputCards(m_outputCards);
    for (const auto &card : m_outputCards)
        if (strcasecmp(card.type.c_str(), "IP-P") != 0)
            GetLedParam(card.number);
    m_layoutCache.clear();
    for (const auto &table : m_tables) {
        bool any = false;
        Rect r;
        for (int number : table.outputs) {
            auto led =
                std::find_if(m_leds.begin(), m_leds.end(), [number](const LedParam &l) { return l.id == number; });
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
            m_layoutCache[std::to_wstring(table.index + 1)] = r;
    }
    if (m_layoutCache.empty())
        return Result(kStatusNothing);
    for (const auto &[k, v] : m_layoutCache)
        layout.emplace(k, v);
    return Result(0);
}

} // namespace orv
