// Processor display devices, desktop modes and model facts.
#include <QCL_PlexaExplorerHelper/ProcessorDisplays.h>

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PlexaExplorerHelper/SysOptions.h>

#include "Text_p.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaProtocolHelper/RequestApi.h>
#include <QSV_CommonHelper/Constants.h>
#include <QSV_CommonHelper/EnumTables.h>
#include <QSV_CommonHelper/ModelPredicates.h>
#include <QSV_CommonHelper/WndRoad.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

namespace {

// Places a processor's output devices on the wall grid, reads its desktop modes and answers
// questions about walls and devices. The two GetProSysDisplayDev overloads turn devices into
// display entries and find their corners; FormatProDisplayDev takes such entries, moves them to a
// target rectangle and puts them in row order. Positions are signed, with -1 for "not placed", but
// are compared unsigned. The wall questions start from the stored wall record and give a plain
// negative or empty answer when the store has none.
constexpr unsigned kDesktopModeTimeoutMs = 3000;

// Slot and channel start at 0, so they are defined even if decoding writes nothing, as for a
// device whose channel is -1.
PRO_DISPLAY_DEVICE DisplayOf(const PRO_DEVICE &d)
{
    PRO_DISPLAY_DEVICE out;
    out.name = d.ip;
    out.x = d.x;
    out.y = d.y;
    int slot = 0, channel = 0;
    DecodeDSPChannel(d.channel, &slot, &channel);
    out.slot = slot;
    out.channel = channel;
    return out;
}

// Lowers topLeft and raises bottomRight to take in (x, y), unsigned.
void Widen(const PRO_DEVICE &d, WALL_CUBE_INDEX &topLeft, WALL_CUBE_INDEX &bottomRight)
{
    // Unsigned, -1 is 4294967295: against a corner at 4 it never lowers topLeft, but it does raise
    // bottomRight to -1.
    auto lower = [](std::int32_t &a, std::int32_t b) {
        if (std::uint32_t(b) < std::uint32_t(a))
            a = b;
    };
    auto raise = [](std::int32_t &a, std::int32_t b) {
        if (std::uint32_t(b) > std::uint32_t(a))
            a = b;
    };
    lower(topLeft.x, d.x);
    lower(topLeft.y, d.y);
    raise(bottomRight.x, d.x);
    raise(bottomRight.y, d.y);
}

// Null when the wall is not found or the stored record is of another kind.
std::shared_ptr<WALL_RESOURCE> StoredWallDetail(const std::wstring &wallId)
{
    std::shared_ptr<TVK_RESOURCE> found;
    FindLocalResourceDetailByID(RT_WALL, wallId, found);
    return std::dynamic_pointer_cast<WALL_RESOURCE>(found);
}

} // namespace

void GetProSysDisplayDev(const PRO_CONFIG &config, const std::list<PRO_DEVICE> &devices,
                         std::list<PRO_DISPLAY_DEVICE> &out, WALL_CUBE_INDEX &topLeft, WALL_CUBE_INDEX &bottomRight)
{
    out.clear();
    // Without devices, the configured grid is filled with entries of one shared name, column by
    // column, and the corners stay as the caller passed them.
    if (devices.empty()) {
        const std::wstring name = config.host + (IsTirVo(config.model.c_str()) ? L".V" : L"");
        for (std::uint32_t i = 0; i < std::uint32_t(config.columns); ++i)
            for (std::uint32_t j = 0; j < std::uint32_t(config.rows); ++j)
                out.push_back({name, std::int32_t(i), std::int32_t(j), 0, 0});
        return;
    }
    bool first = true;
    for (const PRO_DEVICE &d : devices) {
        out.push_back(DisplayOf(d));
        // A device without a position is still listed but takes no part in the corners.
        if (d.x == -1 || d.y == -1)
            continue;
        // The first placed device seeds both corners, so the caller's old values do not count.
        // Devices (x 2, y 1) and (x 1, y 3) give topLeft (1, 1) and bottomRight (2, 3). If no
        // device is placed, the corners are left untouched.
        if (first) {
            topLeft = bottomRight = {d.x, d.y};
            first = false;
        } else {
            Widen(d, topLeft, bottomRight);
        }
    }
}

void GetProSysDisplayDev(const std::list<PRO_DEVICE> &devices, std::list<PRO_DISPLAY_DEVICE> &out,
                         WALL_CUBE_INDEX &topLeft, WALL_CUBE_INDEX &bottomRight)
{
    out.clear();
    if (devices.empty())
        return;
    // Here the first device seeds the corners whatever its position, and devices at -1 take part
    // as well. An empty list has returned above with the corners unchanged.
    topLeft = bottomRight = {devices.front().x, devices.front().y};
    for (const PRO_DEVICE &d : devices) {
        out.push_back(DisplayOf(d));
        Widen(d, topLeft, bottomRight);
    }
}

int FormatProDisplayDev(const WALL_CUBE_INDEX &begin, const WALL_CUBE_INDEX &end, const WALL_CUBE_INDEX &origin,
                        const std::list<PRO_DISPLAY_DEVICE> &devices, PROC_INFO &info, std::wstring &text)
{
    text.clear();
    // (row offset, column offset) from origin; the first device at a position wins.
    std::map<std::pair<std::int64_t, std::int64_t>, const PRO_DISPLAY_DEVICE *> placed;
    std::int64_t count = 0;
    for (const auto &d : devices) {
        // The offset is taken in 64 bits, so the subtraction cannot overflow. With origin (4, 2),
        // a device at x 5, y 3 is filed under row 1, column 1 and comes out one cell right of and
        // below begin.
        placed.try_emplace({std::int64_t(d.y) - origin.y, std::int64_t(d.x) - origin.x}, &d);
        // Counts devices, not distinct positions: two at the same place count twice, and one
        // outside the rectangle counts too.
        count += d.x != -1 && d.y != -1;
    }
    // 64-bit: no corner values overflow; an inverted rectangle has no cells.
    const std::int64_t rows = std::max<std::int64_t>(0, std::int64_t(end.y) - begin.y + 1);
    const std::int64_t columns = std::max<std::int64_t>(0, std::int64_t(end.x) - begin.x + 1);
    // 0 when the number of cells equals the number of placed devices, else 1. A rectangle from (0,
    // 0) to (1, 1) has 4 cells, so three placed devices give 1.
    const int result = rows * columns != count ? 1 : 0;

    info.topLeft = {-1, -1};
    info.bottomRight = {0, 0};
    info.devices.clear();
    // Row order: smaller y first, then smaller x; compared unsigned, so the
    // initial -1 is the largest.
    auto before = [](const WALL_CUBE_INDEX &a, const WALL_CUBE_INDEX &b) {
        return std::uint32_t(a.y) != std::uint32_t(b.y) ? std::uint32_t(a.y) < std::uint32_t(b.y)
                                                        : std::uint32_t(a.x) < std::uint32_t(b.x);
    };
    for (std::int64_t r = 0; r < rows; ++r)
        for (std::int64_t c = 0; c < columns; ++c) {
            const auto it = placed.find({r, c});
            if (it == placed.end())
                continue;
            // A copy, because the map points into the caller's list, which must keep its own
            // positions.
            PRO_DISPLAY_DEVICE d = *it->second;
            d.x = std::int32_t(begin.x + c);
            d.y = std::int32_t(begin.y + r);
            const WALL_CUBE_INDEX at{d.x, d.y};
            // The corners are the first and last device in row order, not a bounding box: devices
            // at x 3, y 0 and x 1, y 1 give topLeft (3, 0) and bottomRight (1, 1).
            if (before(at, info.topLeft))
                info.topLeft = at;
            if (before(info.bottomRight, at))
                info.bottomRight = at;
            info.devices.push_back(std::move(d));
        }
    return result;
}

bool GetProcessorDesktopMode(const std::list<DEVICE_OPTION_VALUE> &params, DESKTOP_MODE_MAP &modes,
                             std::wstring &current)
{
    bool any = false;
    for (const DEVICE_OPTION_VALUE &p : params) {
        if (core_text::SameNoCase(p.oid, L"DesktopMode")) {
            // The mode is keyed by its text and kept as the number that text starts with, cut to
            // 16 bits; text without a number gives 0.
            modes[p.value] = std::uint16_t(std::wcstol(p.value.c_str(), nullptr, 10));
            any = true;
        } else if (core_text::SameNoCase(p.oid, L"DesktopCurMode")) {
            current = p.value;
        }
    }
    // The entry for closing the mode is added just when there is a mode to close. A current mode
    // alone does not make the result true.
    if (any)
        modes[getLangDesc(L"DULUI", L" CloseProcessorDesktopMode")] = 0xFFFF;
    return any;
}

void EnumProcessorDesktopMode(const std::wstring &wallId, DESKTOP_MODE_MAP &modes, std::wstring &current)
{
    modes.clear();
    const auto wall = StoredWallDetail(wallId);
    if (!wall || wall->pro.empty())
        return;
    // Only a processor that lists the option is asked for it: one that has
    // no desktop modes refuses the read, and each refusal is a failure in
    // the user log that an auditor takes for a device fault.
    std::set<std::wstring> listed;
    std::wstring end;
    EnumDeviceOption(wallId, wall->pro.front().oid, RT_PROCESSOR, L"", L"Basic", listed, kDesktopModeTimeoutMs, end,
                     nullptr);
    if (!listed.count(L"DesktopMode"))
        return;
    std::list<DEVICE_OPTION_ITEM> answer;
    // The same variable served the first request; it is emptied so that nothing of that one is
    // carried into the second.
    end.clear();
    GetDeviceOption(wallId, wall->pro.front().oid, RT_PROCESSOR, L"", {L"DesktopMode"}, answer, end,
                    kDesktopModeTimeoutMs, nullptr);
    if (!answer.empty())
        GetProcessorDesktopMode(answer.front().options, modes, current);
}

bool IsSupportModePreview(const std::wstring &wallId)
{
    const auto wall = StoredWallDetail(wallId);
    if (!wall)
        return false;
    for (const WALL_PROCESSOR &p : wall->pro) {
        std::shared_ptr<TVK_RESOURCE> found;
        FindLocalResourceDetailByID(RT_PROCESSOR, p.oid, found);
        const auto processor = std::dynamic_pointer_cast<BASE_PROCESSOR_RESOURCE>(found);
        if (!processor)
            continue;
        // One processor whose model is listed with the value "true" is enough; processors the
        // store does not hold are passed over.
        for (const DEVICE_OPTION_VALUE &option : GetModePreviewModels())
            if (core_text::SameNoCase(option.oid, processor->model) && core_text::SameNoCase(option.value, L"true"))
                return true;
    }
    return false;
}

bool IsLEDWall(const std::wstring &wallId, std::uint32_t &width, std::uint32_t &height)
{
    const auto wall = StoredWallDetail(wallId);
    if (!wall)
        return false;
    // The size is handed out as soon as the wall is found, so the caller gets it even when the
    // answer is false.
    width = wall->wallwidth;
    height = wall->wallheight;
    if (wall->lsp.empty())
        return false;
    std::shared_ptr<TVK_RESOURCE> found;
    FindLocalResourceByID(RT_CUBE, wall->lsp.front().oid, found);
    const auto cube = std::dynamic_pointer_cast<BASE_CUBE_RESOURCE>(found);
    // The wall's first cube decides, by the first three characters of its id in either case:
    // "led12" counts, "LE" does not.
    return cube && cube->oid.size() >= 3 && core_text::SameNoCase(cube->oid.substr(0, 3), L"LED");
}

bool isCubeIPMainBoard(const BASE_CUBE_RESOURCE *cube)
{
    return cube && core_text::SameNoCase(cube->engine, L"TN30SCIP");
}

bool isZyloVirtual(const BASE_DEVICE_RESOURCE *device)
{
    return device && core_text::SameNoCase(device->model, MORAVIK_ZYLOVIRTUAL_MODEL);
}
