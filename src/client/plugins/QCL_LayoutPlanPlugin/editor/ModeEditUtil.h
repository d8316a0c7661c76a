// What the mode editor computes from plain inputs: the Base64 text of bytes,
// a new resource id, the live windows a mode takes over (covered windows,
// windows beyond the wall, unknown, preview and mirror-copy windows left
// out), the rights tests of a window, the closed window types of the
// pre-operation boxes, the order typed into the order edit and the thumbnail
// of a drawn wall. No widget, no request: the editor and its tests call them.
#pragma once

#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <QImage>
#include <QRect>

#include <list>
#include <optional>
#include <set>
#include <utility>
#include <string>

namespace modeplugin {

// The text without blanks at either end.
std::wstring TrimBlanks(const std::wstring &text);

// Standard Base64 (padding to a multiple of four, no line breaks).
std::wstring Base64Encode(const std::string &bytes);
// A new id of a resource type ("RT_MODE." and a UUID for modes).
std::wstring MakeResourceID(int type);

// Whether a lies inside b, every edge compared inclusively.
bool RectInside(const TVK_RECT &a, const TVK_RECT &b);
// Drops every window lying inside a window that comes after it.
void DropCoveredWindows(std::list<TVK_WINDOW> &windows);
// Appends the mode window of a live window to target; false when the live
// window is not taken (unknown, a preview window, a mirror copy; processor
// application and network windows without a source, with a command, at a
// negative position or reaching beyond the wall).
bool CaptureWindowIntoMode(const TVK_WINDOW &live, std::uint32_t wallWidth, std::uint32_t wallHeight,
                           std::list<MODE_WINDOW> &target);
// The bounds live windows of a wall are captured within: an LED wall's own
// width and height, otherwise its columns and rows of units.
std::pair<std::uint32_t, std::uint32_t> CaptureBounds(const std::wstring &wallId, std::uint32_t columns,
                                                      std::uint32_t rows, std::uint32_t unitWidth,
                                                      std::uint32_t unitHeight);

// The units a window covers on a wall of unitWidth x unitHeight units
// (column + row * 256); none for a unit size of 0.
std::list<unsigned long> CoveredUnits(const TVK_RECT &rect, std::uint32_t unitWidth, std::uint32_t unitHeight);
// Whether the user may use the window's place: on an LED wall one of the
// areas holds it whole, elsewhere every unit it covers is allowed. A unit
// size of 0 allows nothing.
bool IsWindowInAllowedArea(const TVK_RECT &rect, bool ledWall, std::uint32_t unitWidth, std::uint32_t unitHeight,
                           const std::list<unsigned long> &units, const std::list<QRect> &areas);
// Whether a hop of the window's signal path starts at an allowed signal.
bool IsWindowSignalAllowed(const TVK_BASE_WINDOW &window, const std::list<std::wstring> &allowedSignals);

// The closed window types of the three close boxes (processor signal
// windows, processor application windows, display-unit windows).
std::set<std::int32_t> ClosedTypes(bool processorSignal, bool processorApp, bool cube);
// The order typed into the order edit: its leading digits (none give 0);
// nothing for an empty text.
std::optional<std::int32_t> ParseOrder(const std::wstring &text);

// The thumbnail of a drawn wall: the image scaled to a third of its width
// and height (smoothly), as JPEG in Base64; empty for an image that small.
std::wstring MakeThumbnail(const QImage &drawn);

// Whether the plug-in list (plugin_load.xml) names the central-control
// plug-in ("NERKPlugin.dll" or ".so") with a "value" attribute, whatever its
// value; false for a file that does not read. The second form reads the
// list beside the program.
bool IsNerkPluginListed(const std::wstring &pluginList);
bool IsNerkPluginListed();

} // namespace modeplugin
