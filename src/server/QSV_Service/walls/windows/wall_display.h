// One display device as a wall sees it (a display unit, a processor or one
// output channel of a processor), and the per-cell tables that say which
// device carries a window of each type on each cell of the wall's grid.
//
// Devices are always held by shared pointer: several tables and maps share
// one device. The device id a device is filed under is an owned copy, so a
// record replaced while the tables live never leaves a map keyed by a
// dangling reference.
#pragma once

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qsv {

// A rectangle in wall units (or in a device's pixels after ToDevice).
struct WallRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const WallRect &) const = default;
};

WallRect ToWallRect(const TVK_RECT &r);
TVK_RECT ToTvkRect(const WallRect &r);

struct WallDisplayDev {
    // The wall cell a per-output channel device feeds; 0 for other devices.
    int32_t cellX = 0;
    int32_t cellY = 0;
    // The wall position of the device's own point (0, 0), in wall units.
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t width = 0;
    int32_t height = 0;
    // A CUBE_RESOURCE (display units, sending boxes) or a PROCESSOR_RESOURCE.
    std::shared_ptr<BASE_DEVICE_RESOURCE> device;
    std::wstring key;
    std::wstring strsysid;
    uint32_t master = 1;
    // The device's size in its own pixels; 0 means the same as in wall units.
    uint32_t realHeight = 0;
    uint32_t realWidth = 0;

    std::shared_ptr<PROCESSOR_RESOURCE> Processor() const;
    std::shared_ptr<CUBE_RESOURCE> Cube() const;
    // The window rectangle in the device's pixels (truncated toward zero; a
    // factor with a zero in it is left out, so the value is only shifted).
    WallRect ToDevice(const WallRect &r) const;
    // Whether the rectangle lies inside the device.
    bool Fits(const WallRect &r) const;
};

using WallDevPtr = std::shared_ptr<WallDisplayDev>;
using WallCellTable = std::vector<WallDevPtr>;
using WallDevMap = std::map<std::wstring, WallDevPtr>;
// Device ids a window occupies, ordered by the id text.
using WallDevIdSet = std::set<std::wstring>;

} // namespace qsv
