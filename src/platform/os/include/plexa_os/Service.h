// Service control: the stand-in for the Windows service control manager.
//
// Installing writes a systemd unit (owned by root, mode 0644, paths quoted,
// running as a dedicated user); removing deletes it; starting and stopping
// run systemctl with an argument list, never through a shell.
//
// Running: `RunService` takes the single-instance lock, calls the program's
// start routine, waits, and calls its stop routine exactly once. Started by
// systemd (INVOCATION_ID in the environment) it waits for SIGTERM/SIGINT;
// otherwise it runs in the console and also stops on "q" or "Q" typed on
// standard input. Signals are caught by a handler that only writes to a pipe;
// the stop routine runs on the thread that called RunService.
#pragma once

#include <cstddef>

#include <platform/export.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plexa::os {

struct ServiceDefinition {
    std::string name;                   // unit name without ".service"
    std::string description;            // Description=
    std::filesystem::path executable;   // empty: the running executable
    std::vector<std::string> arguments; // appended to ExecStart, each quoted
    std::string user = "plexa";         // the dedicated user the service runs as
    std::filesystem::path unitDir = "/etc/systemd/system";
    std::filesystem::path systemctl; // empty: /usr/bin/systemctl or /bin/systemctl
    // Create `user` as a system user when missing (needs root), and give it
    // `privateFiles`. The service programs' definitions turn it on; a test
    // system (ApplyServiceSystemForTest) keeps it only with a stand-in
    // `accountTool`.
    bool createUser = false;
    // Its home: the services keep their logs under $XDG_DATA_HOME there.
    std::filesystem::path userHome = "/var/lib/plexa";
    // Absolute path of a program standing in for both account tools (tests):
    // "<tool> getent passwd NAME" prints the passwd line or exits non-zero,
    // "<tool> useradd ARGS... NAME" creates. Empty: getpwnam and useradd.
    std::filesystem::path accountTool;
    // Files and folders with secrets or records the service keeps (relative:
    // in the state folder of the executable, StateDirOf), handed to `user` on install: files 0600,
    // folders 0700 with all they hold. Missing folders are created; missing
    // files are left for the service to create.
    std::vector<std::filesystem::path> privateFiles;
    std::vector<std::filesystem::path> privateFolders;
    // Run "systemctl daemon-reload" after writing or removing the unit.
    bool reload = true;
    // One unit this service needs (After= and Requires=); empty: none. Only a
    // unit name is accepted (IsUnitName).
    std::string dependency;
};

// The system the service programs' command line acts on, replaced by a test
// of its own build so that no test touches the real system: the unit
// folder, the systemctl program and the account tools. Set from C++ only
// (a test, or a library a test loads into a program); empty members leave
// the real system's. ApplyServiceSystemForTest puts the replacement into a
// definition; without one set it changes nothing. Under a test system an
// account is made only through the stand-in account tool: without one, no
// account is made or given anything.
struct ServiceSystemForTest {
    std::filesystem::path unitDir;
    std::filesystem::path systemctl;
    std::filesystem::path accountTool;
};
PLEXA_API void SetServiceSystemForTest(const ServiceSystemForTest &system);
PLEXA_API void ApplyServiceSystemForTest(ServiceDefinition &def);

// A systemd unit name: letters, digits, "-", "_", ".", "@", at most 254
// characters, not starting with "-" or ".".
PLEXA_API bool IsUnitName(std::string_view name);

// Result of a control operation; `message` says what failed.
struct ServiceResult {
    bool ok = false;
    std::string message;
};

// Files and folders the process creates from now on are for its user only
// (0600 and 0700), whatever umask it was started with.
PLEXA_API void KeepNewFilesPrivate();

PLEXA_API std::filesystem::path UnitFilePath(const ServiceDefinition &def);

// The account a service runs as.
struct ServiceAccount {
    std::string name;
    unsigned uid = 0;
    unsigned gid = 0;
    std::filesystem::path home;
};

// Looks up `def.user`; when missing creates it as a system user with no login
// shell and its home at `def.userHome`, and looks it up again.
PLEXA_API ServiceResult EnsureServiceAccount(const ServiceDefinition &def, ServiceAccount &account);

// Hands `def.privateFiles` and `def.privateFolders` to the account (see
// ServiceDefinition). A symbolic link among them is refused, not followed.
PLEXA_API ServiceResult GiveToAccount(const ServiceDefinition &def, const ServiceAccount &account);
// The unit text InstallService writes (exposed for tests and "-version").
PLEXA_API ServiceResult BuildUnitText(const ServiceDefinition &def, std::string &text);
PLEXA_API bool IsServiceInstalled(const ServiceDefinition &def);
PLEXA_API ServiceResult InstallService(const ServiceDefinition &def);
PLEXA_API ServiceResult RemoveService(const ServiceDefinition &def);
PLEXA_API ServiceResult StartService(const ServiceDefinition &def);
PLEXA_API ServiceResult StopService(const ServiceDefinition &def);

// Runs a program with an argument list (no shell, PATH not searched) and waits
// for it; its exit status, or -1 when it could not be started or was killed.
PLEXA_API int RunProgram(const std::filesystem::path &program, const std::vector<std::string> &args);

// Open descriptors the service may hold: LimitNOFILE= of the unit, and what
// RaiseOpenFileLimit asks for when started otherwise.
inline constexpr unsigned long long kServiceOpenFiles = 65536;

// Raises this process's soft open-file limit to `wanted`, or to the hard
// limit when that is lower. True when the soft limit is at least the smaller
// of the two afterwards; `now` (optional) gets the soft limit in force.
PLEXA_API bool RaiseOpenFileLimit(unsigned long long *now = nullptr, unsigned long long wanted = kServiceOpenFiles);

// True when systemd started this process (INVOCATION_ID is set).
PLEXA_API bool StartedBySystemd();

enum class RunMode { Console, Systemd };
enum class RunOutcome { Stopped = 0, AlreadyRunning, StartFailed };

// The exit status of a service program whose stop gave up on threads still
// inside a callback at the end of the stop's bound (the network library's
// VASYNC_GAVE_UP): it ended, but not cleanly, and logged what it left.
inline constexpr int kExitStopGaveUp = 3;

struct ServiceHooks {
    // Brings the service up; a non-zero result ends the run (stop not called).
    std::function<int()> start;
    // Brings it down; called exactly once after a successful start.
    std::function<void()> stop;
};

struct RunOptions {
    bool forceConsole = false;      // "-console"
    std::filesystem::path lockFile; // empty: no single-instance lock
    int inputFd = 0;                // where "q" is read from in the console
};

PLEXA_API RunMode ResolveRunMode(bool forceConsole);
PLEXA_API RunOutcome RunService(const ServiceHooks &hooks, const RunOptions &options = {});

// Asks a running RunService to stop, as a signal would. Async-signal-safe.
// Asked while no run waits (before one, or as one ends), it is ignored: the
// next run starts without it, and it never writes into another descriptor.
PLEXA_API void RequestServiceStop();

// Command options of a service program ("-version", "-install", "-delete",
// "-start", "-stop", "-console"): an argument selects the first of them of
// which it is a leading part, ignoring case ("-ins" installs, "-" is
// "-version"); a longer argument selects nothing.
enum class ServiceCommand { None, Version, Install, Delete, Start, Stop, Console };
PLEXA_API ServiceCommand ParseServiceCommand(std::string_view arg);

} // namespace plexa::os
