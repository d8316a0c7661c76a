// A plain start of the master as `make run` makes it (shipped configuration,
// the runtime folder's plug-ins, no demo), left idle, then stopped: its log
// files and console must hold no error line and no line written more than
// twice (time stamps aside). A peer that is simply absent or a file that is
// simply not there must not fill the log with the same line every few seconds.
//
// The idle time is PLEXA_IDLE_SECONDS (default 20 s; 300 for the long check).
#include "log_findings.h"
#include "service_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace qsvtest;
namespace fs = std::filesystem;

namespace {

constexpr int kStartMs = 30000;
constexpr int kStopMs = 30000;

int IdleSeconds()
{
    const char *v = std::getenv("PLEXA_IDLE_SECONDS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 20;
}

} // namespace

TEST(QuietRun, AnIdleDefaultRunLogsNoErrorAndNoLineOverAndOver)
{
    TempDir dir;
    ServiceProcess::PrepareDefaultRuntime(dir);
    ServiceProcess service{dir};
    const int port = LaunchOnFreePorts([&](int p) -> ServiceProcess * {
        // A try whose ports another program took logged why it failed; the
        // findings are of the run that served.
        fs::remove_all(dir.path() / "TVK_PlexaServer");
        ServiceProcess::WriteDefaultConfig(dir, p);
        return service.Start() && service.WaitForOutput("Press q or Q to exit.", kStartMs) ? &service : nullptr;
    });
    ASSERT_NE(port, 0) << service.Output();

    // Idle: the only event that may end the wait early is the master ending.
    EXPECT_FALSE(service.WaitForOutput("\x01 never written \x01", IdleSeconds() * 1000));
    ASSERT_FALSE(service.Ended()) << "the master ended while idle:\n" << service.Output();
    ASSERT_TRUE(service.Type("q"));
    EXPECT_EQ(service.WaitExit(kStopMs), 0) << service.Output();

    std::vector<fs::path> files = FilesUnder(dir.path() / "TVK_PlexaServer");
    ASSERT_FALSE(files.empty()) << "no log file under " << (dir.path() / "TVK_PlexaServer");
    files.push_back(dir.path() / "service.out"); // the console

    std::vector<LogFinding> repeated, errors;
    for (const fs::path &file : files)
        ReadLog(file, repeated, errors);
    EXPECT_TRUE(repeated.empty()) << "lines written more than twice:" << Describe(repeated);
    EXPECT_TRUE(errors.empty()) << "error lines:" << Describe(errors);
}
