// The display outputs a processor system drives and where they sit on the
// wall, a wall's processor desktop modes, and model facts about walls, cubes
// and devices, over the local store and PRO_CONFIG.
#pragma once

#include <QCL_PlexaExplorerHelper/ProConfig.h>

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <platform/export.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>

struct WALL_CUBE_INDEX {
    std::int32_t x = 0; // column
    std::int32_t y = 0; // row
    bool operator==(const WALL_CUBE_INDEX &) const = default;
};

struct PRO_DISPLAY_DEVICE {
    std::wstring name;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t slot = 0;
    std::int32_t channel = 0;
    bool operator==(const PRO_DISPLAY_DEVICE &) const = default;
};

using DESKTOP_MODE_MAP = std::map<std::wstring, std::uint16_t>;

// A processor system's place on the wall as FormatProDisplayDev lays it out:
// the top-left and bottom-right outputs and the display devices placed.
struct PROC_INFO {
    WALL_CUBE_INDEX topLeft{-1, -1};
    WALL_CUBE_INDEX bottomRight{0, 0};
    std::list<PRO_DISPLAY_DEVICE> devices;
};

// Without devices: a grid of the record's host (".V" for a graphic-server
// model), column by column, corners untouched. With devices: one per device,
// the corners over the placed ones (coordinates compared unsigned).
PLEXA_API void GetProSysDisplayDev(const PRO_CONFIG &config, const std::list<PRO_DEVICE> &devices,
                                   std::list<PRO_DISPLAY_DEVICE> &out, WALL_CUBE_INDEX &topLeft,
                                   WALL_CUBE_INDEX &bottomRight);
// Every device takes part in the corners, -1 coordinates too.
PLEXA_API void GetProSysDisplayDev(const std::list<PRO_DEVICE> &devices, std::list<PRO_DISPLAY_DEVICE> &out,
                                   WALL_CUBE_INDEX &topLeft, WALL_CUBE_INDEX &bottomRight);
// Places the devices (positions relative to origin) on the rectangle from
// begin to end, row by row: info receives each device found at a position,
// moved to that position, and the first and last positions as corners
// (-1,-1 and 0,0 when none). text is emptied. Non-zero when the count of
// devices with both coordinates set differs from the rectangle's cells; a
// rectangle whose end lies before its begin has no cells.
PLEXA_API int FormatProDisplayDev(const WALL_CUBE_INDEX &begin, const WALL_CUBE_INDEX &end,
                                  const WALL_CUBE_INDEX &origin, const std::list<PRO_DISPLAY_DEVICE> &devices,
                                  PROC_INFO &info, std::wstring &text);
// "DesktopMode" values and "DesktopCurMode"; a close entry (0xFFFF) is added
// when any mode was listed. False without modes (map unchanged).
PLEXA_API bool GetProcessorDesktopMode(const std::list<DEVICE_OPTION_VALUE> &params, DESKTOP_MODE_MAP &modes,
                                       std::wstring &current);
// Asks the wall's first processor (3000 ms).
PLEXA_API void EnumProcessorDesktopMode(const std::wstring &wallId, DESKTOP_MODE_MAP &modes, std::wstring &current);
PLEXA_API bool IsSupportModePreview(const std::wstring &wallId);
// width and height are the wall's whenever the wall is found.
PLEXA_API bool IsLEDWall(const std::wstring &wallId, std::uint32_t &width, std::uint32_t &height);
PLEXA_API bool isCubeIPMainBoard(const BASE_CUBE_RESOURCE *cube);
PLEXA_API bool isZyloVirtual(const BASE_DEVICE_RESOURCE *device);
