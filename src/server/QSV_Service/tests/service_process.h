// Starts the real QSV_Service executable in the console inside a temporary
// copy of the runtime folder, with its output in a file and its standard
// input on a pipe (to type "q").
#pragma once

#include "test_support.h"

#include <string>
#include <sys/types.h>

namespace qsvtest {

class ServiceProcess {
public:
    // Copies the executable, the shared libraries and the schema script of
    // bin/ into dir.
    static void PrepareRuntime(const TempDir &dir);
    // Writes ServiceMgrConfig.xml (command port, then extraMgrItems) and
    // SERVERCONFIG.xml (extraServerItems).
    static void WriteConfig(const TempDir &dir, int port, const std::string &extraServerItems,
                            const std::string &extraMgrItems = {});

    explicit ServiceProcess(const TempDir &dir, const std::string &name = "service");
    ~ServiceProcess();

    bool Start(const std::string &extraArg = "-console");
    // True when the output holds text within the time-out.
    bool WaitForOutput(const std::string &text, int timeoutMs);
    std::string Output() const;
    bool Type(const std::string &keys);
    // The exit code, or -1000 when it did not end in time (then it is killed).
    int WaitExit(int timeoutMs);
    // Sends a signal to the running service (SIGKILL: a crash, nothing flushed).
    bool Kill(int signal);

private:
    const TempDir &m_dir;
    std::string m_outFile;
    pid_t m_pid = -1;
    int m_stdin = -1;
};

std::string ConfigValue(const std::filesystem::path &file, const std::string &key);

} // namespace qsvtest
