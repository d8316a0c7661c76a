// Starts a real service executable of bin/ (QSV_Service unless told another)
// in the console inside a temporary copy of the runtime folder, with its
// output in a file and its standard input on a pipe (to type "q").
#pragma once

#include "test_support.h"

#include <functional>
#include <string>
#include <vector>
#include <sys/types.h>

namespace qsvtest {

class ServiceProcess {
public:
    // Copies the executable, the shared libraries and the schema script of
    // bin/ into dir. The LED sending-box library (which the master binds
    // when it lies beside it) and its "LEDSDK_XML/" folder are copied only
    // when `withLedLibrary` is set.
    static void PrepareRuntime(const TempDir &dir, bool withLedLibrary = false);
    // The runtime folder of a plain start of the master (what `make run`
    // starts without its demo): PrepareRuntime with the LED library, the
    // device-control and PTZ plug-in folders, and the default configuration
    // files of the source tree; WriteDefaultConfig then points the default
    // command listener at 127.0.0.1:port and leaves the rest as shipped.
    static void PrepareDefaultRuntime(const TempDir &dir);
    static void WriteDefaultConfig(const TempDir &dir, int port);
    // Copies a further executable of bin/ into dir (the runtime copy then
    // runs it beside the master).
    static void CopyExecutable(const TempDir &dir, const std::string &executable);
    // Writes ServiceMgrConfig.xml (command port, then extraMgrItems) and
    // SERVERCONFIG.xml (extraServerItems).
    static void WriteConfig(const TempDir &dir, int port, const std::string &extraServerItems,
                            const std::string &extraMgrItems = {});

    // name: the output file's base name; executable: the program in dir.
    explicit ServiceProcess(const TempDir &dir, const std::string &name = "service",
                            const std::string &executable = "QSV_Service");
    ~ServiceProcess();

    bool Start(const std::string &extraArg = "-console");
    // Starts with these arguments and extra environment entries ("NAME=value").
    // An earlier run of this object that was not reaped is ended and reaped first.
    bool StartWith(const std::vector<std::string> &args, const std::vector<std::string> &extraEnv = {});
    bool Running() const { return m_pid > 0; }
    // The running service's process id (-1 when none).
    pid_t Pid() const { return m_pid; }
    // True when the output holds text within the time-out.
    // True once the output holds the text; false after the time-out, or at
    // once when the service ended without writing it.
    bool WaitForOutput(const std::string &text, int timeoutMs);
    // Whether the service has ended (or was never started); it is not reaped.
    bool Ended() const;
    // Waits (on the process's pidfd, not by polling) until the service has
    // ended, at most timeoutMs; it is not reaped. True once it has ended.
    bool WaitEnded(int timeoutMs) const;
    std::string Output() const;
    // Writes the keys to the service's standard input; false (and no
    // SIGPIPE) when the service has closed it or ended.
    bool Type(const std::string &keys);
    // The signal that ended the service when the test sent none (a crash:
    // SIGSEGV, SIGABRT, ...), 0 while it runs, after a plain exit, or once
    // the test has killed or reaped it.
    int UnaskedEndSignal() const;
    // The exit code, or -1000 when it did not end in time (it is then left
    // running: the destructor, Kill or a new start ends it).
    int WaitExit(int timeoutMs);
    // Sends a signal to the running service (SIGKILL: a crash, nothing flushed).
    bool Kill(int signal);
    // True once the service itself holds a listening TCP socket on every one
    // of the ports, within the time-out; false at once when it has ended. A
    // port a test chose free can be taken by another program before the
    // service binds it: the service then starts without that listener, and
    // a client connecting to the port reaches the other program.
    bool WaitListening(const std::vector<int> &ports, int timeoutMs);

private:
    const TempDir &m_dir;
    std::string m_outFile;
    std::string m_executable;
    pid_t m_pid = -1;
    int m_stdin = -1;
    bool m_signalled = false;
};

// Chooses a free port pair p, p+1 and calls launch(p) (writes the
// configuration, starts a service and waits for its start banner; answers the
// started service, or null when that failed, as it does when a master could
// not open its listeners) until the service holds both listeners (see
// WaitListening); one that does not is killed, and each failed try gets new
// ports. At most five tries. The port p, or 0.
int LaunchOnFreePorts(const std::function<ServiceProcess *(int port)> &launch);

std::string ConfigValue(const std::filesystem::path &file, const std::string &key);

} // namespace qsvtest
