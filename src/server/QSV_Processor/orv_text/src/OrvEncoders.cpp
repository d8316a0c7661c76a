// The 600-family command encoders (see OrvEncoders.h).
#include <QSV_OrvText/OrvEncoders.h>

#include <QCL_CommonHelper/NumberConvert.h>
#include <QSV_DriverFramework/CommandBuilders.h>
#include <QSV_DriverFramework/ConnectionString.h>
#include <QCL_CommonHelper/LogHelper.h>

#include <algorithm>

namespace orv {

namespace {

std::wstring D(int64_t v) { return shared::DecimalText16(static_cast<int32_t>(v)); }

void Append(const std::wstring &word, const std::wstring &format, const std::vector<std::wstring> &args,
            drvfw::TextCommandList &list)
{
    std::wstring text;
    drvfw::FormatText(text, format, args);
    drvfw::AppendTextCmd(word, text, list);
}

// The device rectangle fields L, T, R, B as high and low halves.
// The window rectangle L, T, R, B with the system origin added.
void Corners(const PROC_PARAM_MAP &params, const SystemRects *systems, int32_t out[4])
{
    int32_t x = ReadParam(params, L"WinX"), y = ReadParam(params, L"WinY");
    if (systems)
        if (auto it = systems->find(TextParam(params, L"SysId")); it != systems->end()) {
            x += it->second.left;
            y += it->second.top;
        }
    out[0] = x;
    out[1] = y;
    out[2] = x + ReadParam(params, L"WinW");
    out[3] = y + ReadParam(params, L"WinH");
}

void RectFields(const PROC_PARAM_MAP &params, const SystemRects *systems, std::vector<std::wstring> &args)
{
    int32_t c4[4];
    Corners(params, systems, c4);
    for (int32_t v : c4) {
        const uint32_t c = EncodeCoord(v);
        args.push_back(D(c >> 16));
        args.push_back(D(c & 0xFFFF));
    }
}

void PlainFields(const PROC_PARAM_MAP &params, const SystemRects *systems, std::vector<std::wstring> &args)
{
    int32_t c4[4];
    Corners(params, systems, c4);
    for (int32_t v : c4)
        args.push_back(D(v));
}

} // namespace

std::wstring TextParam(const PROC_PARAM_MAP &params, const std::wstring &key)
{
    auto it = params.find(key);
    return it == params.end() ? std::wstring() : it->second;
}

int32_t ReadParam(const PROC_PARAM_MAP &params, const std::wstring &key)
{
    return static_cast<int32_t>(drvfw::ParseNumberText(TextParam(params, key)));
}

int32_t BlockWindow(const PROC_PARAM_MAP &params)
{
    const int64_t n = params.count(L"DevWinNo") ? int64_t(ReadParam(params, L"DevWinNo"))
                                                : int64_t(ReadParam(params, L"WinID")) - 10000;
    return n >= 0 && n < 200 ? static_cast<int32_t>(n) : -1;
}

int32_t DeviceWindow(const PROC_PARAM_MAP &params)
{
    const int32_t n = BlockWindow(params);
    const int64_t sys = ReadParam(params, L"SysId");
    // Another system's block would name another wall's window.
    if (n < 0 || sys < 1 || sys > 0xFFFF)
        return -1;
    return static_cast<int32_t>(n + (sys - 1) * 200);
}

bool BuildOpenCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list, const SystemRects *systems)
{
    if (DeviceWindow(params) < 0)
        return false;
    std::vector<std::wstring> args{L"open",
                                   D(ReadParam(params, L"SysId") - 1),
                                   D(DeviceWindow(params)),
                                   D(ReadParam(params, L"CollectChannel")),
                                   L"0",
                                   L"0",
                                   L"0",
                                   L"0"};
    RectFields(params, systems, args);
    Append(L"open", L"<%s,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d>", args, list);
    return true;
}

bool BuildMoveCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list, const SystemRects *systems)
{
    if (DeviceWindow(params) < 0)
        return false;
    std::vector<std::wstring> args{
        L"move", D(DeviceWindow(params)), D(ReadParam(params, L"CollectChannel")), L"0", L"0", L"0", L"0"};
    RectFields(params, systems, args);
    Append(L"move", L"<%s, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d>", args, list);
    return true;
}

namespace {

int Shut(const wchar_t *word, const PROC_PARAM_MAP &params, drvfw::TextCommandList &list)
{
    const int32_t n = DeviceWindow(params);
    if (n < 0)
        return 0;
    Append(word, L"<%s,%d>", {word, D(n)}, list);
    return 1;
}

void Rset(const wchar_t *word, const PROC_PARAM_MAP &params, drvfw::TextCommandList &list)
{
    const int32_t s = ReadParam(params, L"SysId") - 1;
    if (s >= 0)
        Append(word, L"<%s,%d>", {word, D(s)}, list);
}

bool Torb(const wchar_t *word, const PROC_PARAM_MAP &params, drvfw::TextCommandList &list)
{
    const int32_t n = DeviceWindow(params);
    const std::wstring top = TextParam(params, L"WinImageSetTop");
    if (n < 0 || top.empty())
        return false;
    Append(word, L"<%s,%d,%d>", {word, D(n), ReadParam(params, L"WinImageSetTop") > 0 ? L"1" : L"0"}, list);
    return true;
}

void Tmod(const wchar_t *word, const PROC_PARAM_MAP &params, drvfw::TextCommandList &list)
{
    const std::wstring pattern = TextParam(params, L"TestPic_OutPut_Type");
    int32_t mode = 0, grid = 4, red = 0, green = 0, blue = 0;
    if (pattern == L"TEST_PIC_1") {
        mode = 1;
        grid = ReadParam(params, L"TestPic_Grid_Count");
    } else if (pattern == L"TEST_PIC_16") {
        mode = 2;
        grid = 0;
        red = ReadParam(params, L"Red");
        green = ReadParam(params, L"Green");
        blue = ReadParam(params, L"Blue");
    }
    Append(word, L"<%s,%d,%d,%d,%d,%d,%d>",
           {word, D(ReadParam(params, L"SysId") - 1), D(mode), D(grid), D(red), D(green), D(blue)}, list);
}

} // namespace

int BuildShutCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list) { return Shut(L"shut", params, list); }
void BuildRsetCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list) { Rset(L"rset", params, list); }
bool BuildTorbCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list) { return Torb(L"Torb", params, list); }
void BuildTmodCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list) { Tmod(L"tmod", params, list); }
void BuildReidCmd(drvfw::TextCommandList &list) { Append(L"reid", L"<%s>", {L"reid"}, list); }

int BuildPshutCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list) { return Shut(L"pshut", params, list); }
void BuildPrsetCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list) { Rset(L"prset", params, list); }
bool BuildPTorbCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list) { return Torb(L"pTorb", params, list); }
void BuildPtmodCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list) { Tmod(L"ptmod", params, list); }
void BuildPreidCmd(drvfw::TextCommandList &list) { Append(L"preid", L"<%s>", {L"preid"}, list); }

bool BuildPopenCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list, const SystemRects *systems)
{
    if (DeviceWindow(params) < 0)
        return false;
    std::vector<std::wstring> args{L"popen",
                                   D(ReadParam(params, L"SysId") - 1),
                                   D(DeviceWindow(params)),
                                   D(ReadParam(params, L"CollectChannel")),
                                   L"0",
                                   L"0",
                                   L"0",
                                   L"0"};
    PlainFields(params, systems, args);
    Append(L"popen", L"<%s,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d>", args, list);
    return true;
}

bool BuildPmoveCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list, const SystemRects *systems)
{
    // The window number carries no system term here.
    const int32_t n = BlockWindow(params);
    if (n < 0)
        return false;
    std::vector<std::wstring> args{
        L"pmove", D(n), D(ReadParam(params, L"CollectChannel")), L"0", L"0", L"0", L"0"};
    PlainFields(params, systems, args);
    Append(L"pmove", L"<%s, %d, %d, %d, %d, %d, %d, %d, %d, %d,%d>", args, list);
    return true;
}

bool IsSafeStreamUrl(const std::wstring &url) { return url.find_first_of(L"<>,\r\n") == std::wstring::npos; }

std::wstring MaskUrlCredentials(const std::wstring &url)
{
    const size_t scheme = url.find(L"://");
    const size_t start = scheme == std::wstring::npos ? 0 : scheme + 3;
    const size_t end = std::min(url.find_first_of(L"/?#", start), url.size());
    const size_t at = url.substr(start, end - start).rfind(L'@');
    if (at == std::wstring::npos)
        return url;
    return url.substr(0, start) + L"***" + url.substr(start + at);
}

int32_t BuildSurlCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list)
{
    const int32_t channel = ReadParam(params, L"channel");
    const int32_t offset = ReadParam(params, L"offset");
    const int32_t urlIndex = ReadParam(params, L"urlIndex");
    const std::wstring url = TextParam(params, L"url");
    // C++ keeps the sign of the dividend, as the card expects (-1 below the offset).
    const int32_t sub = static_cast<int32_t>((int64_t(channel) - offset) % 2);
    // The trace may be read by anyone with the logs: no stream credentials.
    std::wstring trace;
    drvfw::FormatText(trace, L"<%s, %d, %d, %s>", {L"surl", D(sub), D(urlIndex), MaskUrlCredentials(url)});
    LogHelper::GetInstance()->Debug(L"BuildSurlCmd", __LINE__, L"Sent: {0}", trace.substr(0, 255));
    Append(L"surl", L"<%s,%d,%d,%s>", {L"surl", D(sub), D(urlIndex), url}, list);
    return channel;
}

void BuildSmodCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list)
{
    Append(L"smod", L"<%s,%d,1>", {L"smod", D(ReadParam(params, L"channel"))}, list);
}

void ReadVersionReply(const drvfw::TextCommand &command, std::wstring &version)
{
    if (command.status != 0)
        return;
    std::list<std::wstring> fields;
    drvfw::SplitReplyFields(command, fields);
    if (fields.size() != 7)
        return;
    std::vector<std::wstring> f(fields.begin(), fields.end());
    drvfw::FormatText(version, L"%s-%s-%s-%s", {f[1], f[2], f[3], f[4]});
}

void AppendOnlineSystems(const OutputLayout &layout, std::list<PRO_ONLINESYS> &systems)
{
    for (const auto &[id, r] : layout) {
        PRO_ONLINESYS sys;
        sys.sysid = id;
        sys.width = r.right - r.left;
        sys.height = r.bottom - r.top;
        sys.row = sys.column = 1;
        systems.push_back(sys);
    }
}

} // namespace orv
