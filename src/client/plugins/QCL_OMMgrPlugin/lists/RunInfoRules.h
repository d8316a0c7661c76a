// What the run-information window decides without showing anything: the
// per-wall cache of the windows it knows (filled from an enumeration and
// kept by the pushed opens, closes, replacements and clears, the deleted
// modes and walls), whether a window lies inside the display units a user
// may operate, and the device list's model and state texts.
// Not thread-safe: the window's GUI thread owns one cache.
#pragma once

#include <cstdint>
#include <functional>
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

// Which of the selected windows the user may close: each selected handle
// that `windows` holds (every window of it); the administrator closes every
// unlocked one, another user one that lies in his operable units and that
// his priority allows (`allowed`); a locked window (style bit 0x40) stays.
struct CloseDecision {
    std::set<std::uint32_t> close;
    bool permitted = true; // false: some window was outside the user's rights
    bool locked = false;   // some window was locked
    bool gone = false;     // some selected window is no longer among the wall's
};
CloseDecision DecideClosing(const std::set<std::uint32_t> &selected,
                            const std::list<std::shared_ptr<TVK_WINDOW>> &windows, bool administrator,
                            const std::function<bool(const TVK_WINDOW &)> &inOperableUnits,
                            const std::function<bool(const std::shared_ptr<TVK_WINDOW> &)> &allowed);
// What the user is told of the windows that stayed open: the three reason
// lines when some were outside his rights, then "(3)" before the locked
// text when both apply, then the gone text on a line of its own for
// selected windows the wall no longer holds (closed or moved away
// meanwhile); empty when all closed.
struct CloseTexts {
    std::wstring reason, position, priority, lockedText, goneText;
};
std::wstring UnclosedWindowsText(const CloseDecision &decision, const CloseTexts &texts);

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
