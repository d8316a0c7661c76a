// Temporary folders of the tests, benchmarks, soak and fuzz programs that an
// interrupted run does not leave behind for good.
//
// A folder is made as <temp>/plexa-owned-<pid>-<prefix>-XXXXXX, the pid that
// of the process that made it. The first folder a process makes sweeps the
// temporary folder of those whose process is gone (an earlier run killed,
// aborted or timed out before its fixtures could remove them: a master's
// runtime copy is about 170 MB). A folder of a live process is never touched,
// whichever program or build it belongs to.
//
//   const std::filesystem::path dir = devtest::MakeOwnedTempDir("qsv_test");
//   ... std::filesystem::remove_all(dir) at the end, as before.
#pragma once

#include <filesystem>
#include <string>

namespace devtest {

// Makes a new folder as above, mode 0700; empty when it could not be made.
// prefix: letters, digits, '_' (what the folder is for, for a person
// reading the temporary folder).
std::filesystem::path MakeOwnedTempDir(const std::string &prefix);

// The sweep alone (done once per process by MakeOwnedTempDir): removes the
// owned folders in tempRoot whose owner process no longer exists; answers how
// many it removed.
int SweepOrphanedTempDirs(const std::filesystem::path &tempRoot);

} // namespace devtest
