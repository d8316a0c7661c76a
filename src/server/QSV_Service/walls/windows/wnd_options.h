// The option list a processor driver receives with a window: the on-screen
// text entries (from the window's own OSD settings or from the wall's
// default-OSD parameters) and the signal-layout entries the drivers read.
// Keys compare ignoring case; a new entry goes at the end.
#pragma once

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <list>
#include <map>
#include <string>

namespace qsv {

using WndOptionList = std::list<::DEVICE_OPTION_VALUE>;

// The value of the first entry whose key equals `key` (ignoring case); with
// create, a missing entry is appended with an empty value. Null otherwise.
std::wstring *FindWndOption(const std::wstring &key, WndOptionList &list, bool create);
// Whether one of the semicolon-separated pieces equals the word (ignoring case).
bool IsInSemicolonList(const std::wstring &list, const std::wstring &word);
// "type" := the signal output's name (exact key; appended when missing).
void SetSignalTypeOption(int signalOutput, WndOptionList &list);
// "row-screen", "subChannel" (when the signal has them), "type", then
// "subRowCol" and "outport-type" (when it has them).
void CopySignalLayoutOptions(const std::map<std::wstring, std::wstring> &signalParams, int signalOutput,
                             WndOptionList &list);

// The OSD entries of a window. `osd` may be null (no settings of its own);
// `defaults` is the wall's default-OSD map; `paramFile` the window's
// parameter file; `defaultText` the text shown by default (the signal's name).
void SetWndOsdOptions(int signalOutput, const std::wstring &signalModel, const TVK_WND_OSD *osd,
                      const std::map<std::wstring, std::wstring> &defaults, WndOptionList &list,
                      const std::wstring &paramFile, const std::wstring &defaultText);
// The default-OSD step of SetWndOsdOptions.
void ApplyDefaultOsd(int signalOutput, const std::wstring &signalModel, const TVK_WND_OSD *osd,
                     const std::map<std::wstring, std::wstring> &defaults, WndOptionList &list,
                     const std::wstring &defaultText);

// The window-style command table: key (exact) -> (value, mask). A style
// command sets the flags to value OR (old AND NOT mask).
struct WndStyleCommand {
    uint32_t value = 0;
    uint32_t mask = 0;
};
// The table's entry for the key, null when the key is not a style command.
const WndStyleCommand *FindWndStyleCommand(const std::wstring &key);
// Adds a row; a key already in the table keeps its first row.
void AddWndStyleCommand(const std::wstring &key, uint32_t value, uint32_t mask);

} // namespace qsv
