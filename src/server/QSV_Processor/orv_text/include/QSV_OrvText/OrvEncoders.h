// The command encoders of the 600 family: each reads a command's parameters
// and appends one "<word,...>" text to a command list (or nothing when its
// guard fails). They never send.
#pragma once

#include <QSV_DriverFramework/TextCommand.h>
#include <QSV_OrvText/OrvTcpClient.h>

namespace orv {

using SystemRects = std::map<std::wstring, Rect>;

// Number reading of the parameters: missing or empty reads 0.
int32_t ReadParam(const PROC_PARAM_MAP &params, const std::wstring &key);
std::wstring TextParam(const PROC_PARAM_MAP &params, const std::wstring &key);
// The window's number inside its system's block of 200: "DevWinNo" as the
// window table gave it, else WinID - 10000; -1 outside the block.
int32_t BlockWindow(const PROC_PARAM_MAP &params);
// The device's window number: BlockWindow + (SysId - 1) x 200; -1 when the
// number is outside the block or SysId below 1 (no command is built).
int32_t DeviceWindow(const PROC_PARAM_MAP &params);

// False (nothing appended) for a window number outside its block.
bool BuildOpenCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list, const SystemRects *systems);
bool BuildMoveCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list, const SystemRects *systems);
int BuildShutCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list);
void BuildRsetCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list);
bool BuildTorbCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list);
void BuildTmodCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list);
void BuildReidCmd(drvfw::TextCommandList &list);
// "<surl,sub-channel,urlIndex,url>" with sub-channel (channel - offset) % 2;
// answers "channel". The caller checks the url with IsSafeStreamUrl first.
int32_t BuildSurlCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list);
// "<smod,channel,1>".
void BuildSmodCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list);
// False for a url that would end or split a command ('<', '>', ',', CR, LF).
bool IsSafeStreamUrl(const std::wstring &url);
// The url with any "user:password@" part shown as "***@".
std::wstring MaskUrlCredentials(const std::wstring &url);

// The 300 family: words beginning with "p", plain pixel coordinates.
bool BuildPopenCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list, const SystemRects *systems);
bool BuildPmoveCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list, const SystemRects *systems);
int BuildPshutCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list);
void BuildPrsetCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list);
bool BuildPTorbCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list);
void BuildPtmodCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list);
void BuildPreidCmd(drvfw::TextCommandList &list);

// The encoders of one family.
struct Family {
    bool p300 = false;
    bool Open(const PROC_PARAM_MAP &p, drvfw::TextCommandList &l, const SystemRects *s) const
    {
        return p300 ? BuildPopenCmd(p, l, s) : BuildOpenCmd(p, l, s);
    }
    bool Move(const PROC_PARAM_MAP &p, drvfw::TextCommandList &l, const SystemRects *s) const
    {
        return p300 ? BuildPmoveCmd(p, l, s) : BuildMoveCmd(p, l, s);
    }
    int Shut(const PROC_PARAM_MAP &p, drvfw::TextCommandList &l) const
    {
        return p300 ? BuildPshutCmd(p, l) : BuildShutCmd(p, l);
    }
    void Rset(const PROC_PARAM_MAP &p, drvfw::TextCommandList &l) const
    {
        p300 ? BuildPrsetCmd(p, l) : BuildRsetCmd(p, l);
    }
    bool Torb(const PROC_PARAM_MAP &p, drvfw::TextCommandList &l) const
    {
        return p300 ? BuildPTorbCmd(p, l) : BuildTorbCmd(p, l);
    }
    void Tmod(const PROC_PARAM_MAP &p, drvfw::TextCommandList &l) const
    {
        p300 ? BuildPtmodCmd(p, l) : BuildTmodCmd(p, l);
    }
    void Reid(drvfw::TextCommandList &l) const { p300 ? BuildPreidCmd(l) : BuildReidCmd(l); }
};
// One online system per layout entry: SysId = its key, the rectangle's size,
// one row and one column.
void AppendOnlineSystems(const OutputLayout &layout, std::list<PRO_ONLINESYS> &systems);
// Appends "<vers-...>" fields 2..5 joined by "-" for a 7-field reply.
void ReadVersionReply(const drvfw::TextCommand &command, std::wstring &version);

} // namespace orv
