// The run-information window's rules (see RunInfoRules.h).
#include "lists/RunInfoRules.h"

#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_ResourceRecords/ResourceRecords.h>
#include <QSV_ResourceRecords/WindowRecords.h>

#include <algorithm>
#include <cwchar>

namespace ommgr {

namespace {

// Holds the decisions behind the run-information window as plain data work, with no widget
// involved. The cache keeps one list of shared window records per wall id; a refresh or an open
// makes a wall's entry, while the other changes touch only an entry that exists. Build hands out
// those same records, so a mode id cleared in the cache is cleared for whoever still holds the
// record. The free functions keep no state: DecideClosing sorts a selection into a CloseDecision,
// and UnclosedWindowsText turns that into the message for the user.
template <class List> typename List::iterator FirstOfHandle(List &list, std::uint32_t handle)
{
    return std::find_if(list.begin(), list.end(), [handle](const auto &w) { return w && w->handle == handle; });
}

} // namespace

void CWallWindowCache::Refresh(const std::wstring &wallId, const std::list<TVK_WINDOW> &windows)
{
    // The entry is made even when `windows` is empty, so Has() is true for a wall that was read
    // and holds nothing.
    std::list<Window> &entry = m_walls[wallId];
    entry.clear();
    for (const TVK_WINDOW &w : windows)
        entry.push_back(std::make_shared<TVK_WINDOW>(w));
}

void CWallWindowCache::Opened(const std::wstring &wallId, const Window &window)
{
    // Build's sort dereferences each record unchecked, so a null must not get into an entry;
    // Replaced refuses one too.
    if (window)
        m_walls[wallId].push_back(window);
}

bool CWallWindowCache::Closed(const std::wstring &wallId, std::uint32_t handle)
{
    const auto wall = m_walls.find(wallId);
    if (wall == m_walls.end())
        return false;
    const auto it = FirstOfHandle(wall->second, handle);
    if (it == wall->second.end())
        return false;
    wall->second.erase(it);
    return true;
}

void CWallWindowCache::Replaced(const std::wstring &wallId, const Window &window)
{
    const auto wall = m_walls.find(wallId);
    if (wall == m_walls.end() || !window)
        return;
    if (const auto it = FirstOfHandle(wall->second, window->handle); it != wall->second.end())
        wall->second.erase(it);
    // Reached also when no window had the handle: on a wall with an entry, such a replacement acts
    // as an open.
    wall->second.push_back(window);
}

void CWallWindowCache::Cleared(const std::wstring &wallId, const std::set<std::int32_t> &types)
{
    const auto wall = m_walls.find(wallId);
    if (wall == m_walls.end())
        return;
    wall->second.remove_if([&types](const Window &w) { return !w || types.count(w->type) > 0; });
}

void CWallWindowCache::ModeDeleted(const std::wstring &wallId, const std::wstring &modeId)
{
    const auto wall = m_walls.find(wallId);
    if (wallId.empty() || wall == m_walls.end())
        return;
    for (const Window &w : wall->second)
        if (w && w->mode == modeId)
            w->mode.clear();
}

void CWallWindowCache::WallDeleted(const std::wstring &wallId) { m_walls.erase(wallId); }

std::vector<CWallWindowCache::Window> CWallWindowCache::Build(const std::wstring &wallId) const
{
    const auto wall = m_walls.find(wallId);
    if (wall == m_walls.end())
        return {};
    std::vector<Window> out(wall->second.begin(), wall->second.end());
    // Stable, so windows sharing a handle keep the entry's order; the first of them is the one
    // Closed and Replaced take out.
    std::stable_sort(out.begin(), out.end(), [](const Window &a, const Window &b) { return a->handle < b->handle; });
    return out;
}

bool IsWndInOperableUnits(const TVK_RECT &rect, std::uint32_t unitWidth, std::uint32_t unitHeight,
                          const std::set<std::int32_t> &operable)
{
    // A broken wall record (unit size 0) gives a restricted user nothing.
    if (unitWidth == 0 || unitHeight == 0)
        return false;
    // Gives the first and last unit a span touches. With units of 1920, start 0 and length 1920
    // end at 1920: 1920 / 1920 is 1, less 1 for the exact border, so unit 0 alone; a length of
    // 1921 reaches unit 1.
    auto range = [](std::int64_t start, std::int64_t length, std::int64_t unit, std::int64_t &first,
                    std::int64_t &last) {
        const std::int64_t end = start + length;
        first = start / unit;
        last = end / unit - (end % unit == 0 ? 1 : 0);
    };
    std::int64_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    // The cast turns a negative edge into a huge one: a left of -1 becomes 4294967295, which is
    // column 2236962 with units of 1920 and fails the column limit below.
    range(static_cast<std::uint32_t>(rect.left), rect.width, unitWidth, c0, c1);
    range(static_cast<std::uint32_t>(rect.top), rect.height, unitHeight, r0, r1);
    // Column 256 of row 0 would share the key 256 with column 0 of row 1, so columns past 0xFF are
    // refused before the lookup. The row limit keeps the key in 32 bits: 0x7FFFFF * 256 + 255 is
    // the largest std::int32_t.
    for (std::int64_t row = r0; row <= r1; ++row)
        for (std::int64_t column = c0; column <= c1; ++column)
            if (row > 0x7FFFFF || column > 0xFF || !operable.count(static_cast<std::int32_t>(row * 256 + column)))
                return false;
    return true;
}

CloseDecision DecideClosing(const std::set<std::uint32_t> &selected,
                            const std::list<std::shared_ptr<TVK_WINDOW>> &windows, bool administrator,
                            const std::function<bool(const TVK_WINDOW &)> &inOperableUnits,
                            const std::function<bool(const std::shared_ptr<TVK_WINDOW> &)> &allowed)
{
    constexpr std::uint32_t kLockedStyle = 0x40;
    CloseDecision d;
    for (std::uint32_t handle : selected) {
        bool held = false;
        for (const auto &w : windows) {
            if (!w || w->handle != handle)
                continue;
            // Set before the rights are checked, so a window that is there but refused is not
            // reported as gone.
            held = true;
            // A missing callback refuses every window of a user who is no administrator; for the
            // administrator neither callback is called. `allowed` is asked only about windows
            // inside the user's units.
            if (!administrator && (!inOperableUnits || !inOperableUnits(*w) || !allowed || !allowed(w))) {
                d.permitted = false;
                continue;
            }
            // The rights come first, so a locked window outside them counts as not permitted, not
            // as locked.
            if (w->style & kLockedStyle)
                d.locked = true;
            else
                d.close.insert(handle);
        }
        if (!held)
            d.gone = true;
    }
    return d;
}

// With reason lines A, B, C, locked text L and gone text G, all three flags give "A\nB\nC(3)L\nG";
// the gone flag alone gives "G", with no leading line break.
std::wstring UnclosedWindowsText(const CloseDecision &decision, const CloseTexts &texts)
{
    std::wstring message;
    if (!decision.permitted)
        message = texts.reason + L"\n" + texts.position + L"\n" + texts.priority;
    if (decision.locked) {
        if (!message.empty())
            message += L"(3)";
        message += texts.lockedText;
    }
    if (decision.gone) {
        if (!message.empty())
            message += L"\n";
        message += texts.goneText;
    }
    return message;
}

std::wstring CodecBoxFamilyLabel(const std::wstring &ctrlstring)
{
    const std::size_t colon = ctrlstring.rfind(L':');
    if (colon == std::wstring::npos)
        return L"UnKnown";
    const std::wstring port = ctrlstring.substr(colon + 1);
    if (port == L"502")
        return L"XJ";
    if (port == L"1020")
        return L"RF";
    if (port == L"6666")
        return L"NHX";
    return L"UnKnown";
}

std::wstring DeviceModelText(const BASE_DEVICE_RESOURCE &device)
{
    if (device.type == RT_DVS)
        return CodecBoxFamilyLabel(device.ctrlstring);
    return device.dispModel.empty() ? device.model : device.dispModel;
}

std::wstring DeviceStateText(std::int32_t state, const StateTexts &texts)
{
    switch (state) {
    case -2: return texts.unknown;
    case 0: return texts.offline;
    case 1: return texts.online;
    default: return {};
    }
}

} // namespace ommgr
