// The master's system options as the client process keeps them: name width,
// models with wall echo, audio or several systems, the web address, feature
// switches, section names per resource type, restricted wall areas and named
// regular-expression lists.
//
// The client program calls InitTVKSysOption once its main frame exists, on
// its main thread: one GetSysOption request for every key, waiting at most
// kSysOptionTimeoutMs; on failure every option keeps its default or last
// value. The getters are plain reads for that thread afterwards.
#pragma once

#include <QCL_PlexaProtocolHelper/RequestRecords.h>

#include <platform/export.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

// --- Restricted areas -------------------------------------------------------------------
// A rectangle of display units, column (x) and row (y) bounds both included.
struct RESTRICTED_RECT {
    std::uint32_t begin_x = 0;
    std::uint32_t begin_y = 0;
    std::uint32_t end_x = 0;
    std::uint32_t end_y = 0;
    bool operator==(const RESTRICTED_RECT &) const = default;
    bool Contains(std::uint32_t row, std::uint32_t column) const
    {
        return begin_y <= row && row <= end_y && begin_x <= column && column <= end_x;
    }
};

// Units of a wall drawn as forbidden in its rights view.
struct WallRestrictedArea {
    std::wstring name; // the wall id; empty: every wall
    bool desktop = false;
    std::list<RESTRICTED_RECT> area;
};
using WallRestrictedAreaPtr = std::shared_ptr<WallRestrictedArea>;

namespace pugi {
class xml_node;
}
// Reads the record from its element: "name", "desktop" and "area"/"item"
// rectangles (a missing number reads as 0).
PLEXA_API void ReadWallRestrictedArea(const pugi::xml_node &element, WallRestrictedArea &area);

// --- Loading ------------------------------------------------------------------------------
inline constexpr unsigned kSysOptionTimeoutMs = 10000;

PLEXA_EXTERN_C void InitTVKSysOption();
// The explorer configuration's section "SignalSection" into g_mapSignalSection.
PLEXA_EXTERN_C void InitSignalSection();

// --- Getters ------------------------------------------------------------------------------
PLEXA_API void GetBakWallZoomRate(std::list<std::wstring> &out);
PLEXA_API void GetSupportPowerCtrlProcType(std::list<std::wstring> &out);
// Null when no list has that name (compared with case).
PLEXA_API const std::list<std::wstring> *GetTVKRegex(const std::wstring &name);
PLEXA_API std::wstring &GetWebAddr(std::wstring &out);
// The configured width when not 0, else the master's; its absolute value when
// asked.
PLEXA_EXTERN_C int GetMaxNamePixel(bool absolute);
PLEXA_EXTERN_C bool IsEnableWallMirror();
PLEXA_EXTERN_C bool IsEnableWndSignalStatus();
PLEXA_EXTERN_C bool IsCloseDesktopWndWhenSaveMode();
PLEXA_EXTERN_C bool IsExitEventTracking();
PLEXA_EXTERN_C bool IsEnableCubeMultiSelected();
// True when a text of the option occurs in the model, ignoring case; false
// for a null model.
PLEXA_EXTERN_C bool IsSupportWallEcho(const wchar_t *model);
PLEXA_EXTERN_C bool IsSupportMultiSys(const wchar_t *model);
PLEXA_EXTERN_C bool IsSupportAudioAdjust(const wchar_t *model);
// False when an entry naming the model (for every output, or for this one)
// excludes it; true for a null model.
PLEXA_EXTERN_C bool IsSupportWndParamAdjust(const wchar_t *model, int signalOutput);
PLEXA_EXTERN_C bool IsSupportSignalParamAdjust(const wchar_t *model, int signalOutput);
// -1 no or another role, 0 "REKU_PRIMARY", 1 "REKU_STANDBY".
PLEXA_EXTERN_C int GetREKUServerRole();
// The role's text in the program's language texts (the role itself without
// one); empty without a role.
PLEXA_EXTERN_C const wchar_t *GetREKUServerRoleLocalStr();
// The restricted areas of every wall.
PLEXA_API const std::list<WallRestrictedAreaPtr> &GetWallRestrictedAreas();
// The wait for a mode to be applied, milliseconds (at least 20000).
PLEXA_API std::uint32_t GetModeWaitTime();
// The processor models whose mode preview is enabled ("oid" the model,
// "value" "true").
PLEXA_API const std::list<DEVICE_OPTION_VALUE> &GetModePreviewModels();

// Section names offered per resource type code, and the signal sections of
// the explorer configuration (oid -> text), both in the language "DULUI".
PLEXA_API extern std::map<int, std::list<std::wstring>> g_mapSection;
PLEXA_API extern std::map<std::wstring, std::wstring> g_mapSignalSection;

// What the client program exports for these options.
using LockREKUVirtualIpFn = void (*)(const wchar_t *address);

// Empties the lists and model sets the client core drops at its end.
PLEXA_API void ClearSysOptionLists();
// Every option back to its default (tests).
PLEXA_API void ResetSysOptionsForTest();
// Puts one named pattern list in place as a loaded configuration would (tests).
PLEXA_API void ReplaceTVKRegex(const std::wstring &name, const std::list<std::wstring> &patterns);
