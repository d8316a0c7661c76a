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
// WinID + (SysId - 1) x 200 - 10000.
int32_t DeviceWindow(const PROC_PARAM_MAP &params);

void BuildOpenCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list, const SystemRects *systems);
void BuildMoveCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list, const SystemRects *systems);
int BuildShutCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list);
void BuildRsetCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list);
bool BuildTorbCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list);
void BuildTmodCmd(const PROC_PARAM_MAP &params, drvfw::TextCommandList &list);
void BuildReidCmd(drvfw::TextCommandList &list);
// Appends "<vers-...>" fields 2..5 joined by "-" for a 7-field reply.
void ReadVersionReply(const drvfw::TextCommand &command, std::wstring &version);

} // namespace orv
