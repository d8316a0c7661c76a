// Ending the operator's client of this installation before its files go.
#pragma once

#include <chrono>
#include <filesystem>
#include <vector>

namespace purgel {

// The user's processes whose program is `program` (the install folder's
// client) get SIGTERM; those still running after `grace` get SIGKILL. A
// client of the same name run from elsewhere is left alone. The ids asked to
// end.
std::vector<long> StopInstalledClient(const std::filesystem::path &program,
                                      std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

} // namespace purgel
