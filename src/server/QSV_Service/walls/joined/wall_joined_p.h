// What the wall side of linked systems shares between its files: the
// translation of one road end and of a window list for the link.
#pragma once

#include "wall_joined.h"

namespace qsv {

// One road end for the link: a linked id the link claims stays; a linked id
// the resource manager knows takes the known record's id; a local signal
// takes its linked form. In the mode form a linked id nobody knows is taken
// as this master's own. False when the end cannot be given to the link.
bool TranslateLinkEnd(const INNER_ONLINE_USER_RESOURCE &user, const std::wstring &wallId, WND_SPATH_PORT &end,
                      TVK_RESOURCE_LIST &resources, bool modeForm);
// The result of a window that could not be translated: {0x1003, 0x80001}.
WndOpResultTreePtr UntranslatedWindow();

// Translates every road node of every window for the link of wall `wallId`
// (create, replace and mode windows alike): windows that pass move to
// `out`, a failed one is dropped with an untranslated result. {1, 0x10001}
// when any window failed.
template <class Window>
TVKRESULT PrepareLinkWnds(const INNER_ONLINE_USER_RESOURCE &user, const std::wstring &wallId,
                          std::list<Window> &windows, std::list<Window> &out, TVK_RESOURCE_LIST &resources,
                          std::list<WndOpResultTreePtr> &results, bool modeForm)
{
    bool failed = false;
    for (auto it = windows.begin(); it != windows.end();) {
        auto next = std::next(it);
        bool ok = true;
        for (auto &node : it->spathroad)
            if (!(ok = TranslateLinkEnd(user, wallId, node.src, resources, modeForm)))
                break;
        if (ok) {
            out.splice(out.end(), windows, it);
        } else {
            windows.erase(it);
            results.push_back(UntranslatedWindow());
            failed = true;
        }
        it = next;
    }
    return MakeMasterResult(failed ? kStatusAnyFailed : kStatusOk);
}

} // namespace qsv
