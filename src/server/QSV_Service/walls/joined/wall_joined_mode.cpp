// Modes across linked systems: what of a mode the linked systems apply is
// split off before the mode is applied here (see wall_joined.h).
#include "wall_joined.h"
#include "wall_joined_p.h"

#include <QSV_CommonHelper/EnumTables.h>

#include <utility>

namespace qsv {

namespace {

// The part of `linked` for a wall, made on first use with the mode's
// resource fields.
INTER_MODE_LINK &PartFor(INTER_MODE_MAP &linked, const std::wstring &wallId, const MODE_RESOURCE &mode)
{
    // The lookup creates the entry when it is missing, and the null `mode` marks that first use.
    // Later calls for the same wall return the part with the windows already gathered in it.
    INTER_MODE_LINK &part = linked[wallId];
    if (!part.mode) {
        part.mode = std::make_shared<MODE_RESOURCE>();
        // Assigning through the base class copies the TVK_RESOURCE fields alone. Windows and slave
        // modes stay behind and are added only once translated.
        static_cast<TVK_RESOURCE &>(*part.mode) = static_cast<const TVK_RESOURCE &>(mode);
        part.mode->wallid = wallId;
    }
    return part;
}

void AddToPart(INTER_MODE_LINK &part, std::list<MODE_WINDOW> &windows, TVK_RESOURCE_LIST &resources)
{
    // Splicing moves the windows to the end, so they keep the mode's order, and leaves both source
    // lists empty. `part.mode` must exist, so the part has to come from PartFor.
    part.mode->windows.window.splice(part.mode->windows.window.end(), windows);
    part.resources.splice(part.resources.end(), resources);
}

} // namespace

TVKRESULT SplitInterMode(const INNER_ONLINE_USER_RESOURCE &user, MODE_RESOURCE &mode, INTER_MODE_MAP &linked,
                         std::list<WndOpResultTreePtr> &results)
{
    bool failed = false;
    // A copy, because `mode.wallid` is cleared below while the window loop still needs the id.
    const std::wstring wallId = mode.wallid;
    const bool linkedWall = IsLinkedId(wallId);
    if (linkedWall) {
        // The part is made even if no window follows, so that the close settings reach the linked
        // system.
        MODE_RESOURCE &part = *PartFor(linked, wallId, mode).mode;
        part.desktopmode = mode.desktopmode;
        part.closeDesktopType = mode.closeDesktopType;
        part.ReplaceMode = mode.ReplaceMode;
        // Moved out rather than copied: the local mode keeps empty values and does not carry out
        // the same closings here.
        part.windows.closedwndtype = std::exchange(mode.windows.closedwndtype, {});
        part.windows.cleararea = std::exchange(mode.windows.cleararea, {});
        part.windows.CubeDesktop = std::exchange(mode.windows.CubeDesktop, {});
        mode.wallid.clear();
    }
    auto &windows = mode.windows.window;
    for (auto it = windows.begin(); it != windows.end();) {
        // Taken before the window moves to another list; splicing and erasing leave iterators to
        // other elements valid.
        auto next = std::next(it);
        std::list<MODE_WINDOW> one, out;
        TVK_RESOURCE_LIST resources;
        // Tested before the wall: a multi-device window follows its first hop, even in a mode of a
        // linked wall.
        if (it->type == WT_MDEVICE) {
            one.splice(one.end(), windows, it);
            failed |= ResultFailed(PrepareLinkWndsOnLink(user, one, out, resources, results, true));
            if (!out.empty())
                AddToPart(PartFor(linked, std::wstring(), mode), out, resources);
            // A window the link did not take stays in the mode, in its place.
            windows.splice(next, one);
        } else if (linkedWall) {
            one.splice(one.end(), windows, it);
            failed |= ResultFailed(PrepareLinkWnds(user, wallId, one, out, resources, results, true));
            // When the window was dropped, `out` is empty and the signals gathered for it vanish
            // with the local list.
            if (!out.empty())
                AddToPart(PartFor(linked, wallId, mode), out, resources);
        }
        it = next;
    }
    for (auto slave = mode.slaveModes.begin(); slave != mode.slaveModes.end();) {
        if (!IsLinkedId(slave->wallid)) {
            ++slave;
            continue;
        }
        std::list<MODE_WINDOW> out;
        TVK_RESOURCE_LIST resources;
        // All windows of the slave mode go by its wall, with no separate path for multi-device
        // ones. `|=` does not short-circuit, so translation runs even after an earlier failure.
        failed |=
            ResultFailed(PrepareLinkWnds(user, slave->wallid, slave->windows.window, out, resources, results, true));
        if (!out.empty())
            AddToPart(PartFor(linked, slave->wallid, mode), out, resources);
        // Erased even when none of its windows passed, so no slave mode of a linked wall remains
        // to be applied here.
        slave = mode.slaveModes.erase(slave);
    }
    return MakeMasterResult(failed ? kStatusAnyFailed : kStatusOk);
}

} // namespace qsv
