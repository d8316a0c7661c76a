// What the wall side of linked systems shares between its files: the
// translation of one road end and of a window list for the link.
#pragma once

#include "wall_joined.h"

#include <QSV_CommonHelper/EnumTables.h>

namespace qsv {

// One road end for the link: a linked id the link claims together with the
// window's place (`ownerId` of type `ownerType`: the linked wall, or the
// linked output device of a multi-device window) stays; a linked id the
// resource manager knows takes the known record's id; a local signal takes
// its linked form. In the mode form a linked id nobody knows is taken as
// this master's own. False when the end cannot be given to the link.
bool TranslateLinkEnd(const INNER_ONLINE_USER_RESOURCE &user, const std::wstring &ownerId, int ownerType,
                      WND_SPATH_PORT &end, TVK_RESOURCE_LIST &resources, bool modeForm);
// The result of a window that could not be translated: {0x1003, 0x80001}.
WndOpResultTreePtr UntranslatedWindow();

// Moves to `out`, in order, each window that `picks` chooses and
// `translates` readies for the link; a chosen window that cannot be
// translated is dropped with an untranslated result; the others stay in
// `windows`, in their places. {1, 0x10001} when any window failed.
template <class Window, class Picks, class Translates>
TVKRESULT SplitLinkWnds(std::list<Window> &windows, std::list<Window> &out, std::list<WndOpResultTreePtr> &results,
                        Picks picks, Translates translates)
{
    bool failed = false;
    for (auto it = windows.begin(); it != windows.end();) {
        auto next = std::next(it);
        if (picks(*it)) {
            if (translates(*it)) {
                out.splice(out.end(), windows, it);
            } else {
                windows.erase(it);
                results.push_back(UntranslatedWindow());
                failed = true;
            }
        }
        it = next;
    }
    return MakeMasterResult(failed ? kStatusAnyFailed : kStatusOk);
}

// Translates every road node of every window for the link of wall `wallId`
// (create, replace and mode windows alike): windows that pass move to
// `out`, a failed one is dropped with an untranslated result. {1, 0x10001}
// when any window failed.
template <class Window>
TVKRESULT PrepareLinkWnds(const INNER_ONLINE_USER_RESOURCE &user, const std::wstring &wallId,
                          std::list<Window> &windows, std::list<Window> &out, TVK_RESOURCE_LIST &resources,
                          std::list<WndOpResultTreePtr> &results, bool modeForm)
{
    return SplitLinkWnds(
        windows, out, results, [](const Window &) { return true; },
        [&](Window &w) {
            for (auto &node : w.spathroad)
                if (!TranslateLinkEnd(user, wallId, RT_WALL, node.src, resources, modeForm))
                    return false;
            return true;
        });
}

// Multi-device windows of linked systems (create and mode windows alike):
// a window whose first hop leads to a linked device has its first signal
// translated for the link and moves to `out`, or is dropped with an
// untranslated result; every other window stays in `windows`, in its place.
// {1, 0x10001} when any window failed.
template <class Window>
TVKRESULT PrepareLinkWndsOnLink(const INNER_ONLINE_USER_RESOURCE &user, std::list<Window> &windows,
                                std::list<Window> &out, TVK_RESOURCE_LIST &resources,
                                std::list<WndOpResultTreePtr> &results, bool modeForm)
{
    return SplitLinkWnds(
        windows, out, results,
        [](const Window &w) { return !w.spathroad.empty() && IsLinkedId(w.spathroad.front().dest.oid); },
        [&](Window &w) {
            WND_SPATH_NODE &first = w.spathroad.front();
            return TranslateLinkEnd(user, first.dest.oid, RT_MDEVICE, first.src, resources, modeForm);
        });
}

} // namespace qsv
