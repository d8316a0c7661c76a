// Free helpers of the wall's units (CWall, wall.h): the model text of device
// records, option values, a wall's default OSD parameters, and the wall echo
// sources and road overlap of the open's windows.
#pragma once

#include "wall_wnd_mgr.h"

#include <QSV_ResourceMgr/ResourceMgr.h>
#include <QSV_ResourceRecords/MessageRecords.h>
#include <QSV_ResourceRecords/ParamRecords.h>

#include <list>
#include <map>
#include <memory>
#include <string>

namespace qsv {

class CTVKResourceMgr;

// The model text of a device record ("" for none).
const std::wstring &ModelOf(const std::shared_ptr<BASE_DEVICE_RESOURCE> &device);
// Case-insensitive "contains" of model names.
bool ModelContains(const std::wstring &model, const std::wstring &part);
// An option value of a key (wall_params.cpp).
DEVICE_OPTION_VALUE OptionValue(const std::wstring &key, const std::wstring &value = {});
// The default OSD parameters of a wall from their stored text (the items of
// the document's "param"); `out` is cleared first, a text that is not XML
// leaves it empty.
void ParseOsdParams(const std::wstring &text, std::map<std::wstring, std::wstring> &out);

// ---- wall echo sources and the road overlap of windows (wall_echo.cpp) ----
// The resources a window-creation parameter looked up, by id (a missing
// one is kept as null, so it is not asked again); made on first use and
// shared by the parameter's holders.
using WndResourceCache = std::map<std::wstring, TVK_RESOURCE_PTR>;
WndResourceCache &ResourceCacheOf(WndCreateParmInner &param);
// Whether the first parameter's road starts at a wall echo signal (model
// "Moravik Spoll", ignoring case); wallId then names the wall its
// "wallname" names (empty when none exists). An empty list answers false
// and leaves wallId alone.
bool IsWallEchoSource(std::list<WndCreateParmInner> &params, std::wstring &wallId, CTVKResourceMgr &resources);
// Moves the candidates whose roads meet the window's road to `affected`;
// true when none is left. False for the processor window types WT_DAP and
// WT_DVP, which take nothing.
bool WndRoadTakesAllCandidates(const INNER_TVK_WINDOW &wnd, WndList &candidates, WndList &affected);

} // namespace qsv
