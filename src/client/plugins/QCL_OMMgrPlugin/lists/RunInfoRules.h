// What the run-information window decides without showing anything: the
// per-wall cache of the windows it knows (filled from an enumeration and
// kept by the pushed opens, closes, replacements and clears, the deleted
// modes and walls), whether a window lies inside the display units a user
// may operate, and the device list's model and state texts.
// Not thread-safe: the window's GUI thread owns one cache.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class TVK_WINDOW;
class BASE_DEVICE_RESOURCE;
struct TVK_RECT;

namespace ommgr {

class CWallWindowCache {
public:
    using Window = std::shared_ptr<TVK_WINDOW>;

    // The wall's entry becomes a copy of each window, in the given order.
    void Refresh(const std::wstring &wallId, const std::list<TVK_WINDOW> &windows);
    // Appended to the wall's entry (made when missing); a handle already
    // held is not looked for, so one handle opened twice gives two windows.
    void Opened(const std::wstring &wallId, const Window &window);
    // The first window of the handle leaves the entry (a second one stays);
    // false when the wall has no entry or no such window.
    bool Closed(const std::wstring &wallId, std::uint32_t handle);
    // The first window of the new window's handle is replaced by it (at the
    // end of the entry); nothing when the wall has no entry.
    void Replaced(const std::wstring &wallId, const Window &window);
    // Every window of one of the types leaves the entry.
    void Cleared(const std::wstring &wallId, const std::set<std::int32_t> &types);
    // The wall's windows of the deleted mode lose their mode id (in place).
    void ModeDeleted(const std::wstring &wallId, const std::wstring &modeId);
    void WallDeleted(const std::wstring &wallId);

    bool Has(const std::wstring &wallId) const { return m_walls.count(wallId) > 0; }
    // The wall's windows sorted by handle (stable); empty without an entry.
    std::vector<Window> Build(const std::wstring &wallId) const;

private:
    std::map<std::wstring, std::list<Window>> m_walls;
};

// True when every display unit (row x 256 + column) the rectangle covers is
// in `operable`. A window ending on a unit border does not count the next
// unit; a unit size of 0 makes no window operable. 64-bit arithmetic, so
// x + w cannot wrap.
bool IsWndInOperableUnits(const TVK_RECT &rect, std::uint32_t unitWidth, std::uint32_t unitHeight,
                          const std::set<std::int32_t> &operable);

// The power unit family a codec box's control string names by its port, as
// the master picks it: 502 "XJ", 1020 "RF", 6666 "NHX", else "UnKnown".
std::wstring CodecBoxFamilyLabel(const std::wstring &ctrlstring);
// The device list's model column: the display model, else the model; for a
// codec box its family label.
std::wstring DeviceModelText(const BASE_DEVICE_RESOURCE &device);

// The online-state texts: -2 unknown, 0 offline, 1 online, any other state
// the empty text.
struct StateTexts {
    std::wstring unknown, offline, online;
};
std::wstring DeviceStateText(std::int32_t state, const StateTexts &texts);

} // namespace ommgr
