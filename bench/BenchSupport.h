// Shared pieces of the master's benchmark programs: percentiles, the machine
// load line, a temporary runtime copy of the master with its resource
// database created by a first start, and the seeding of many signals straight
// into that database file.
#pragma once

#include "BenchTargets.h"
#include "master_client.h"
#include "service_process.h"

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// The q-quantile (0..1) of the values (reorders them).
double Percentile(std::vector<double> &values, double q);
// "load average a b c" of the machine now.
std::string LoadLine();
// Seconds of BENCH_SECONDS-like settings: the variable as a number, else fallback.
double EnvNumber(const char *name, double fallback);

// A temporary copy of the runtime folder on free loopback ports (command
// port `port`, message port `port + 1`).
class MasterRuntime {
public:
    // Copies the program, its libraries, the database plug-in and the schema
    // script, and writes the configuration files.
    bool Prepare(const std::string &extraServerItems = {});
    // Rewrites the configuration files (the start status back to "x").
    void Rewrite();
    // Starts the master once so it creates its resource database, and stops it.
    bool CreateDatabase(std::string &error);
    std::filesystem::path DbPath() const { return dir.path() / "VResource" / "VResource.db"; }
    std::filesystem::path ConfigPath() const { return dir.path() / "ServiceMgrConfig.xml"; }

    qsvtest::TempDir dir;
    int port = 0;
    std::string serverItems;
    // Items added to ServiceMgrConfig.xml (set before Prepare).
    std::string mgrItems;
};

// Starts the master and waits for its console's "Press q or Q to exit.".
bool StartAndWait(qsvtest::ServiceProcess &master, int timeoutMs = 120000);
// Starts the master and logs `client` in on its command port as the
// administrator; says on stderr what failed.
bool StartLoggedIn(qsvtest::ServiceProcess &master, int port, qsvtest::MasterClient &client);
// Types q and waits for the exit; false when it did not stop cleanly.
bool Stop(qsvtest::ServiceProcess &master);

// Writes `count` signals RT_SIGNAL.bench<i> (names "Signal <i>") in the root
// signal group into the database file, in one transaction, through the plain
// SQLite connection of the project's wrapper (it has the natural-order
// collation the name index needs).
bool SeedSignals(const std::filesystem::path &db, int count, std::string &error);

std::u16string U16(const std::string &ascii);

// Resident set ("VmRSS:") or its peak ("VmHWM:") of a process, in MiB; -1
// when it cannot be read.
double MemoryMiB(int pid, const char *field = "VmRSS:");
// Starts a process's peak ("VmHWM:") again from its resident set now, so
// that a later peak counts one phase only; false when it cannot.
bool ResetPeakMemory(int pid);

} // namespace bench
