// What of the signal paths a user who does not administer devices may see:
// the processors and matrices his walls and signals reach, each with only
// the inputs fed from what he may see.
#pragma once

#include "signal_paths/SPathSheet.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace wallmgr::spath {

// What the logged-in user's rights reach.
struct UserReach {
    std::set<std::wstring> processors; // processors of the walls he may use
    std::set<std::wstring> signalIds;    // signals he may see
    // The walls' read when it failed (0: read): his walls' processors are
    // then unknown, and the sheet says so.
    std::uint64_t wallsUnread = 0;
    // The same for his wall right, which names his walls.
    std::uint64_t wallRightUnread = 0;
};

// Narrows the catalogue to what `reach` reaches: a processor of one of his
// walls and every matrix or processor feeding it (directly or through
// others), and every processor or matrix with an input fed by a signal he may
// see or by a device already kept, directly or through others. A kept
// device keeps its unconnected inputs and those fed from what is kept;
// an input fed only by something else is left out, and so are the signals
// he may not see. Changes the catalogue's copies: only for a sheet that
// never stores them.
void KeepReachable(DeviceCatalog &catalog, const UserReach &reach);

// The reach of the logged-in user as the local store and the user's rights
// hold it: the walls and signals his options and rights grant; none for the
// administrator, who sees everything. Asks the master on a store miss: run
// it on the request worker.
std::optional<UserReach> LoggedInUserReach(const std::list<std::shared_ptr<TVK_RESOURCE>> &storedSignals);

} // namespace wallmgr::spath
