// Building the commands of the exports: parameter groups (rectangle, window
// type, style flags, system, device address, option items), the channel
// texts, and the small text helpers the text-protocol side reads replies with.
#pragma once

#include <QSV_DriverFramework/DriverRecords.h>
#include <QSV_DriverFramework/ProcessorBase.h>

#include <set>
#include <string>

namespace drvfw {

// "add": only when the map has no such key; "set": replaces.
void AddParam(PROC_PARAM_MAP &params, const std::wstring &key, const std::wstring &value);
void SetParam(PROC_PARAM_MAP &params, const std::wstring &key, const std::wstring &value);

void AddRectangle(PROC_PARAM_MAP &params, const PROC_RECT &rect);
// "DSP" 2, "DNP" 3, "DAP" 4, "DVP" 6; other types add nothing.
void AddWindowType(PROC_PARAM_MAP &params, int32_t wndType);
// Nothing when the top bit is set; else "bShow" .. "bBottom" as "true"/"false".
void AddStyleFlags(PROC_PARAM_MAP &params, uint32_t flags);
// "SysId" = the processor's; then the caller's "systemId" (exact case) when given.
void SetSystem(PROC_PARAM_MAP &params, const CProcessorBase &processor, const PROC_PARAM_MAP *caller);
// "DeviceIp"; for a four-piece address "SysDevId" = third piece and, compared
// with the processor's main board, "MotherBoard"/"SlotId" ("true"/"9" on the
// main board, else "false"/fourth piece).
void SetDeviceAddress(PROC_PARAM_MAP &params, const CProcessorBase &processor, const std::wstring &address);
void AddOptionItems(PROC_PARAM_MAP &params, const PROC_OPTION_LIST &items);

// {12, 3, 7} -> "3;7;12".
std::wstring JoinChannels(const std::set<uint32_t> &channels);

// name=value pairs separated by "," (see the framework's reply texts).
void ParseKeyValueList(const std::wstring &text, PROC_PARAM_MAP &map);
// Replaces "CardMode", "VideoProtocol" and "VideoType" by their codes in the
// fixed IP-video value table (exact case); a value not in the table, or a
// missing key, becomes an empty text.
void NormalizeIpVideoParams(PROC_PARAM_MAP &params);
// Appends `format` with each "%d" replaced by the next integer and each "%s"
// by the next text; nothing else is a conversion.
void FormatText(std::wstring &out, const std::wstring &format, const std::vector<std::wstring> &args);

} // namespace drvfw
